#include "app/RegisterModules.h"

#include "datacheck/ui/DataCheckWindow.h"
#include "reading/ui/ReadingWindow.h"
#include "shell/ModuleOpener.h"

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
// the operator that it is not available. Of the modules with windows only
// reading and data checking are built so far (tests, answer keys, results,
// settings, designer and online login are not).
void registerModuleWindows()
{
    using namespace vendrel;
    moduleOpener().registerWindow(
        modules::OMRFORM, WindowMode::Child, [](const QVariantMap& p, QWidget* owner) -> QWidget* {
            const int type = p.value(QStringLiteral("READERTYPE")).toInt();
            if (type != int(ReaderType::AnswerSheets) && type != int(ReaderType::Forms)) return nullptr;
            return new ReadingWindow(ReaderType(type), owner);
        });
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
}
