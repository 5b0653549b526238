#include "reading/KeySheetFile.h"

#include "core/Language.h"
#include "platform/image/ImageLoader.h"
#include "reading/BatchReader.h"
#include "reading/KeyReading.h"
#include "reading/ReadingLog.h"
#include "reading/SheetFileNames.h"
#include "reading/ValueStoreNames.h"
#include "recognition/SheetOrientation.h"

#include <QDir>

#include <optional>

namespace vendrel {

Result<KeySheetFileOutcome> readKeySheetFile(ReadingRun& run, const Connection& dataDb,
                                             const KeySheetFileRequest& request, ReadingOperator& who,
                                             const KeySheetObserver& observer)
{
    const ReadingSession& session = run.session();
    auto names = valueStoreNames(session.request, session.sheetId);
    if (!names) return names.error();
    // A data database on a server leaves nothing in the data folder before
    // the first read: the log makes it, as the value store of a batch does.
    QDir().mkpath(request.dataFolder);
    ReadingLog log(request.dataFolder + names->logFile);
    QString shownFolder = request.folder;
    if (shownFolder.size() > 1 && shownFolder.endsWith(QLatin1Char('/'))) shownFolder.chop(1);
    Status logged = log.writeHeader(shownFolder);
    if (logged) logged = log.writeReading(request.folder + request.name);
    if (!logged)
        return Error(logged.error().number,
                     QStringLiteral("Reading stopped: the reading log cannot be written.\r\n%1\r\nThe key "
                                    "sheet was not read and keeps its name: read it again once the log can "
                                    "be written.")
                         .arg(logged.error().description));
    // The sheet's issue goes to the log before the file takes its issue's name.
    const auto logIssue = [&log](KeySheetFileOutcome& outcome) {
        if (outcome.issueText.isEmpty()) return;
        if (Status st = log.writeLine(outcome.issueText); !st) outcome.logFailure = st.error().description;
    };

    SheetLoadOptions load = sheetLoadOptions(session.settings, session.pageFields(session.sheetId));
    auto sheet = loadSheetImage(request.folder + request.name, load);
    if (!sheet) {
        // The same issue as in a reading batch: listed and counted, the file renamed.
        const QString issue = unreadableFileIssue(languageText(615, QStringLiteral("UNREADABLE FILE")),
                                                  request.name, sheet.error());
        KeySheetFileOutcome unreadable{BatchIssue::UnreadableFile, issue, {}, {}};
        logIssue(unreadable);
        if (auto renamed = renameByIssue(request.folder, request.name, BatchIssue::UnreadableFile, issue);
            !renamed)
            unreadable.renameFailure = renamed.error().description;
        return unreadable;
    }
    // What cannot be loaded reads empty; said once, when loaded.
    if (Status loaded = run.loadFieldEngines(); !loaded.ok() && who.notify) who.notify(loaded.error());

    AutoModePrompt automatic(who.prompt);
    OperatorPrompt& prompt =
        request.mode == ReadMode::Auto || !who.prompt ? static_cast<OperatorPrompt&>(automatic) : *who.prompt;
    SheetReader reader(prompt, run.fieldReader(request.dataFolder));
    KeyReadingRequest key;
    key.testId = session.testId;
    key.sheetId = session.sheetId;
    key.read.settings = &session.settings;
    key.read.page = session.pageFields(session.sheetId);
    key.read.mode = request.mode;
    key.read.fileName = request.name;
    key.read.texts = [](int number, const QString& english) { return languageText(number, english); };
    auto readLoaded = [&] {
        key.read.grey = sheet->greyCopy.isNull() ? nullptr : &sheet->greyCopy;
        if (observer.sheetInWork) observer.sheetInWork(sheet->raster, false);
        // The display keeps the sheet as it came unless the read indicators
        // are on or a skew note waits, and the rows were all read.
        std::optional<SheetRaster> unpainted;
        if (observer.sheetInWork) unpainted = sheet->raster;
        auto read = readAnswerKey(dataDb, reader, sheet->raster, key);
        if (observer.sheetInWork) {
            const bool plain = unpainted && read && !read->paintedShown;
            if (plain && read->halfTurned) turnHalf(*unpainted);
            // Ended early with the indicators on: the marks stay ringed.
            if (plain && session.settings.indicators != Indicators::None)
                paintIndexPointRings(*unpainted, read->marks);
            observer.sheetInWork(plain ? *unpainted : sheet->raster, true);
        }
        return read;
    };
    auto read = readLoaded();
    // A key sheet read at another resolution than it was scanned at, whose
    // marks show the one, is read again at that.
    if (read) {
        if (const int dpi = resolutionFromMarks(*sheet, *read, int(session.settings.dpi)); dpi > 0) {
            load.knownScanDpi = dpi;
            if (auto again = loadSheetImage(request.folder + request.name, load)) {
                sheet = std::move(again);
                read = readLoaded();
            }
        }
    }
    if (!read) return read.error();

    KeySheetFileOutcome outcome{read->issueCode, read->issueText, {}, {}};
    if (read->issueCode != IssueCode::None) {
        logIssue(outcome);
        // A failed key sheet gets its issue prefix; the old key stays whole.
        if (auto renamed = renameByIssue(request.folder, request.name, read->issueCode, read->issueText);
            !renamed)
            outcome.renameFailure = renamed.error().description;
    }
    return outcome;
}

} // namespace vendrel
