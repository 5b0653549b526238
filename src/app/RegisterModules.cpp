#include "app/RegisterModules.h"

#include "candidates/ui/CandidateImportWindow.h"
#include "candidates/ui/CandidateWindow.h"
#include "candidates/ui/ManualMarksWindow.h"
#include "core/RunState.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/ui/DataViewPanel.h"
#include "designer/LayoutDownload.h"
#include "designer/ui/DesignerWindow.h"
#include "designer/ui/MessageBoxLayoutOperator.h"
#include "examsetup/ui/PreferencesWindow.h"
#include "examsetup/ui/TestWindow.h"
#include "marking/ui/AnswerKeyWindow.h"
#include "marking/ui/MarkingSchemeWindow.h"
#include "marking/ui/OptionMarksWindow.h"
#include "marking/ui/QuestionTagWindow.h"
#include "online/ui/BranchLoginDialog.h"
#include "online/ui/ResultUploadCommands.h"
#include "online/ui/UploadPanel.h"
#include "platform/report/ui/WindowReportPresenter.h"
#include "reading/ui/ReadingWindow.h"
#include "results/ui/ResultsWindow.h"
#include "scoring/ui/ScaledScoreWindow.h"
#include "shell/Extension.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"

#include <memory>

// Each module that has windows registers them here, by the names of
// shell/ModuleOpener.h, with a factory that applies the caller's
// properties, for example:
//
//     moduleOpener().registerWindow(modules::OMRFORM, WindowMode::Child,
//                                   [](const QVariantMap& p, QWidget* owner) -> QWidget* {
//                                       auto* w = new OMRFORM(owner);
//                                       w->READERTYPE = p.value(QStringLiteral("READERTYPE")).toInt();
//                                       return w;
//                                   });
//
// A module that is not built into this version has no entry: its tile tells
// the operator that it is not available. What a module adds to another
// module's window (a tab, the commands of a frame) is installed as that
// window's extension (shell/Extension.h) under the interface the window
// declares.
void registerModuleWindows()
{
    using namespace vendrel;
    moduleOpener().registerWindow(
        modules::OMRFORM, WindowMode::Child, [](const QVariantMap& p, QWidget* owner) -> QWidget* {
            const int type = p.value(QStringLiteral("READERTYPE")).toInt();
            if (type != int(ReaderType::AnswerSheets) && type != int(ReaderType::Forms)) return nullptr;
            return new ReadingWindow(ReaderType(type), owner);
        });
    moduleOpener().registerWindow(
        modules::TEST, WindowMode::Child,
        [](const QVariantMap&, QWidget* owner) -> QWidget* { return new TestWindow(owner); });
    moduleOpener().registerWindow(
        modules::MASTER, WindowMode::Modal, [](const QVariantMap& p, QWidget* owner) -> QWidget* {
            return new PreferencesWindow(PreferencesRequest::fromProperties(p), owner);
        });

    moduleOpener().registerWindow(modules::DESIGN, WindowMode::Child,
                                  [](const QVariantMap&, QWidget* owner) -> QWidget* {
                                      auto* window = new DesignerWindow(owner);
                                      if (window->opened()) return window;
                                      delete window;
                                      return nullptr;
                                  });

    moduleOpener().registerWindow(
        modules::ANSWER, WindowMode::Child,
        [](const QVariantMap&, QWidget* owner) -> QWidget* { return new AnswerKeyWindow(owner); });

    // Marking schemes, question tagging and option-wise marks; the last two
    // work on the test the caller names (TextTEST and Tag, as the answer-key
    // window sets them, or EXID) and open for none without one.
    const auto testOf = [](const QVariantMap& p, const char* property, bool* ok) {
        const QVariant value = p.contains(QLatin1String(property)) ? p.value(QLatin1String(property))
                                                                   : p.value(QStringLiteral("EXID"));
        return value.toString().trimmed().toLongLong(ok);
    };
    moduleOpener().registerWindow(
        modules::QTYPE, WindowMode::Child,
        [](const QVariantMap&, QWidget* owner) -> QWidget* { return new MarkingSchemeWindow(owner); });
    moduleOpener().registerWindow(
        modules::QMAP, WindowMode::Child, [testOf](const QVariantMap& p, QWidget* owner) -> QWidget* {
            bool ok = false;
            const qint64 test = testOf(p, "TextTEST", &ok);
            return ok && test > 0 ? QuestionTagWindow::openFor(test, owner) : nullptr;
        });
    moduleOpener().registerWindow(
        modules::OPTIONMARK, WindowMode::Child, [testOf](const QVariantMap& p, QWidget* owner) -> QWidget* {
            bool ok = false;
            const qint64 test = testOf(p, "Tag", &ok);
            return ok && test > 0 ? OptionMarksWindow::openFor(test, owner) : nullptr;
        });
    moduleOpener().registerWindow(
        modules::REPOMR, WindowMode::Child,
        [](const QVariantMap&, QWidget* owner) -> QWidget* { return new ResultsWindow(owner); });
    moduleOpener().registerWindow(
        QStringLiteral("CANDIDATE"), WindowMode::Child,
        [](const QVariantMap&, QWidget* owner) -> QWidget* { return new CandidateWindow(owner); });
    // Candidate import: one window at a time; opening it again brings it forward.
    moduleOpener().registerWindow(QStringLiteral("IMPORT"), WindowMode::Child,
                                  [](const QVariantMap&, QWidget* owner) -> QWidget* {
                                      if (CandidateImportWindow* open = CandidateImportWindow::openWindow())
                                          return open;
                                      return new CandidateImportWindow(owner);
                                  });
    // Manual marks: one window at a time; opening it again brings it forward.
    moduleOpener().registerWindow(QStringLiteral("MANUAL"), WindowMode::Child,
                                  [](const QVariantMap&, QWidget* owner) -> QWidget* {
                                      if (ManualMarksWindow* open = ManualMarksWindow::openWindow())
                                          return open;
                                      return new ManualMarksWindow(owner);
                                  });

    // Scaled scores: one window at a time; opening it again brings it forward.
    moduleOpener().registerWindow(modules::SCALED, WindowMode::Child,
                                  [](const QVariantMap&, QWidget* owner) -> QWidget* {
                                      if (ScaledScoreWindow* open = ScaledScoreWindow::openWindow())
                                          return open;
                                      return new ScaledScoreWindow(owner);
                                  });
    // Reports preview in the report windows and draw their charts with Qt Charts.
    report::installReportWindows();

    // One data window at a time: a second caller brings the open one forward,
    // in the mode it was opened with.
    moduleOpener().registerWindow(modules::CHECKDATA, WindowMode::Child,
                                  [](const QVariantMap& p, QWidget* owner) -> QWidget* {
                                      if (DataCheckWindow* open = DataCheckWindow::openWindow()) return open;
                                      const int type = p.value(QStringLiteral("FORMTYPE")).toInt();
                                      if (type != int(FormType::SheetWise) && type != int(FormType::TestWise))
                                          return nullptr;
                                      return new DataCheckWindow(FormType(type), owner);
                                  });

    // The online exchange of read forms: a station's branch login before the
    // form-reading and manage-data tiles, and the data window's upload tab.
    moduleOpener().registerOperation(modules::ONLINELOGIN_ShowLogin, [](const QVariantMap&, QWidget* owner) {
        return QVariant(showBranchLogin(owner));
    });
    Extension<UploadTabFactory>::install(std::make_unique<UploadPanelFactory>());
    // The results window's upload frame: calculated tests to the result
    // server, sheet images for the upload page and the online pages.
    Extension<ResultUploadRunner>::install(std::make_unique<OnlineResultUploads>());

    // The data window's data view tab.
    Extension<DataViewTabFactory>::install(std::make_unique<DataViewPanelFactory>());

    // The installation's own layouts from the layout server, without the
    // designer: the station's Sheet Design tile keeps the other local
    // layouts, the support menu's download replaces them all.
    const auto downloadOwnLayouts = [](LocalLayouts local) {
        const RunState& state = runState();
        DownloadRequest request;
        request.source = LayoutSource::Own;
        request.siteCode = state.install.siteCode.toInt();
        request.local = local;
        MessageBoxLayoutOperator who;
        return QVariant(downloadLayouts(state.dataConnection, LayoutServerSettings::load(state.appPath),
                                        request, who) == ExchangeOutcome::Done);
    };
    moduleOpener().registerOperation(modules::DESIGN_DownloadSheetLayouts,
                                     [downloadOwnLayouts](const QVariantMap&, QWidget*) {
                                         return downloadOwnLayouts(LocalLayouts::Keep);
                                     });
    moduleOpener().registerOperation(modules::DESIGN_DownloadAllSheetLayouts,
                                     [downloadOwnLayouts](const QVariantMap&, QWidget*) {
                                         return downloadOwnLayouts(LocalLayouts::ReplaceAll);
                                     });
}
