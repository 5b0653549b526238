/*
 * Carries out the button commands of the upload frame: run() maps a button's name to a handler.
 * The upload, the clearing and the sheet export check the ticked tests first, then work, then
 * answer with a message box. The upload builds a package from the local data, sends it through
 * sendToResultServer and may clear the local test afterwards; the clearing reaches the server
 * through the same connect(). The bars and the label belong to the window and are shared by these
 * steps, so the upload and the clearing reset them with endProgress(), while BusyWindow and m_wait
 * hold the busy state and the hourglass.
 */
#include "online/ui/ResultUploadCommands.h"

#include "core/ErrorLog.h"
#include "core/FolderPicker.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BarProgress.h"
#include "online/SheetUploadExport.h"
#include "online/UploadPackage.h"
#include "online/ui/ExchangeConnection.h"
#include "results/ui/ResultsWindow.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vendrel {

namespace {

const QString LogTag = QStringLiteral("RPT-UPLOAD");

void repaint()
{
    // Paints the bars and the label while a command keeps the event loop waiting. Clicks and keys
    // stay queued, so no second command can start in the middle of the first.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A progress bar and the progress label follow the work's reports; the
// bar appears with the first report that has something to count.
const BarProgressOptions CommandProgress{.withoutTotal = BarProgressOptions::NoTotal::KeepBar,
                                         .showOnReport = true};

// The window is busy while a command runs, and idle again however it ends.
class BusyWindow
{
public:
    explicit BusyWindow(ResultsWindow& window) : m_window(window) { m_window.setBusy(true); }
    ~BusyWindow() { m_window.setBusy(false); }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    ResultsWindow& m_window;
};

online::ResultServerLogin resultServerLogin(const results::ResultsSettings& settings)
{
    return {settings.uploadServer, settings.uploadLogin, settings.uploadPassword, settings.uploadDatabase};
}

QString formsText(qint64 forms)
{
    // 1 gives "1 form", while 0 and 12 give "0 forms" and "12 forms".
    return forms == 1 ? QStringLiteral("1 form") : QStringLiteral("%1 forms").arg(forms);
}

// A line per test the operator kept when asked: nothing of it went.
QString keptLines(const online::ServerClearReport& report)
{
    // Stays an empty text when no test was kept, which clearServer takes as the sign that the
    // plain success message is true.
    QStringList lines;
    for (const online::ClearedServerTest& test : report.tests)
        if (test.kept) lines << QStringLiteral("[%1] kept: nothing removed").arg(test.number);
    return lines.join(QStringLiteral("\r\n"));
}

// The clearing asks before it empties a COMBINE test for every installation.
class MessageBoxClearQuestions final : public online::ServerClearQuestions
{
public:
    bool emptyWholeCombineTest(const QString& testNumber, qint64 forms) override
    {
        // No is preselected, so pressing Enter without reading keeps the test. The count is put in
        // capitals to match the sentence: 12 becomes "12 FORMS".
        return messageBox().askYesNo(
            QStringLiteral("TEST [%1] HAS NO RESULTS ON THIS INSTALLATION: CLEARING IT EMPTIES ITS SERVER "
                           "TABLES, AND THE %2 THEY HOLD, OTHER INSTALLATIONS' FORMS AMONG THEM, GO WITH "
                           "THEM. CONTINUE?")
                .arg(testNumber, formsText(forms).toUpper()),
            {}, MessageBox::Preselected::No);
    }
};

// The online service's host (with its port, if any) from the installation's
// web address, which may be written with or without its scheme.
QString onlineServiceHost()
{
    // Without a scheme QUrl would take "host:8080/app" apart wrongly, so the text before the first
    // slash is cut out by hand and gives "host:8080". With a scheme the URL's authority is used,
    // which keeps the port as well.
    const QString site = makerSite();
    if (!site.contains(QStringLiteral("://"))) return site.section(QLatin1Char('/'), 0, 0);
    return QUrl(site).authority(QUrl::FullyEncoded);
}

} // namespace

// Compares the name case-sensitively with a small table and runs the handler to its end before
// returning. True means that the name was known, not that the command succeeded: failures are told
// to the operator by the handlers themselves.
bool ResultUploadCommands::run(const QString& command)
{
    const std::pair<const char*, void (ResultUploadCommands::*)()> commands[] = {
        {"cmdUploadTest", &ResultUploadCommands::uploadTestData},
        {"cmdDeleteValues", &ResultUploadCommands::clearServer},
        {"cmdExportSheets", &ResultUploadCommands::exportSheets},
        {"cmdUploadSheets", &ResultUploadCommands::openSheetUploadPage},
        {"cmdUploadValues", &ResultUploadCommands::openResultsPanel},
    };
    for (const auto& [name, handler] : commands)
        if (command == QLatin1String(name)) {
            (this->*handler)();
            return true;
        }
    return false;
}

void ResultUploadCommands::tell(const QString& message, MessageIcon icon)
{
    // The answer is the operator's turn: no hourglass over the message.
    m_wait.reset();
    messageBox().show(message, QString(), MessageButtons::Ok, MessageDefaultButton::First, icon);
}

// The bar counts on the scale of 0 to 15 that uploadTestData sets. The steps after the package
// take 7, 8, 9 and 10, and the bar jumps to its maximum when the server's part is over, so a new
// step has to fit between these numbers.
void ResultUploadCommands::showProgress(int bar, const QString& label)
{
    const ResultsWindow::UploadControls c = m_window.uploadControls();
    c.stepBar->setValue(bar);
    c.progressLabel->setText(label);
    repaint();
}

// May be called at any stage of a command: hiding a bar that never appeared changes nothing.
void ResultUploadCommands::endProgress()
{
    const ResultsWindow::UploadControls c = m_window.uploadControls();
    c.stepBar->hide();
    c.chunkBar->hide();
    c.progressLabel->clear();
}

// Reads the login from the window's settings at each call. On failure the reason is logged here
// and written to *why, which is left alone on success, so callers read it only after an empty
// result.
std::optional<Connection> ResultUploadCommands::connect(const QString& purpose, QString* why)
{
    online::ResultServerLogin login = resultServerLogin(m_window.resultsSettings());
    // An empty server name falls back to the exchange server, which the
    // window keeps for its later uploads and clearings.
    const bool fallsBack = login.server.trimmed().isEmpty();
    // fallsBack is worked out before this call because login is read again after it, for the
    // values the window keeps. By then its server name could no longer tell that the setting was
    // empty.
    auto server = online::openResultServer(login, purpose);
    if (server && fallsBack)
        m_window.keepResultServer(login.server, login.user, login.password, login.database);
    if (!server) {
        logError(LogTag, server.error(), {QStringLiteral("connect")});
        *why = server.error().description;
        return std::nullopt;
    }
    return *server;
}

// Connects, prepares the upload table and stores the file, in that order, and names each step on
// the label. A failed connection comes back as an error numbered -1 whose text joins message 604
// with the reason; connect() has logged it already, so only the later failures are logged here.
Result<qint64> ResultUploadCommands::sendToResultServer(const QString& file, qint64 test)
{
    showProgress(8, QStringLiteral("Connecting to Server...."));
    QString why;
    std::optional<Connection> server = connect(QStringLiteral("REPOMR"), &why);
    if (!server)
        return Error(-1, languageText(604, QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!")) +
                             QStringLiteral("\r\n") + why);
    showProgress(9, QStringLiteral("Checking Server Data...."));
    // The lambda lets the preparation and the upload stop early with their error, while the
    // connection is still closed in one place for every outcome.
    Result<qint64> row = [&]() -> Result<qint64> {
        if (Status ready = online::prepareResultUploadTable(*server); !ready) return ready.error();
        showProgress(10, QStringLiteral("Uploading Data...."));
        const ResultsWindow::UploadControls c = m_window.uploadControls();
        BarProgress chunks(c.chunkBar, c.progressLabel, CommandProgress);
        auto stored =
            online::uploadFileToResultServer(*server, runState().dataConnection, {test, file}, &chunks);
        // The chunk bar came up with the first report of the upload. It is hidden after success
        // and failure alike, since the step bar alone carries on from here.
        c.chunkBar->hide();
        return stored;
    }();
    server->close();
    if (!row) logError(LogTag, row.error(), {QStringLiteral("upload"), test});
    return row;
}

// Works in the order package, server, local data. Each failure up to the storing returns before
// the local clearing is reached, so the station's results are still there for another try.
void ResultUploadCommands::uploadTestData()
{
    const QList<qint64> tests = m_window.selection().tests;
    if (tests.isEmpty())
        return tell(languageText(343, QStringLiteral("Select Test First!")), MessageIcon::Warning);
    if (tests.size() > 1)
        return tell(languageText(1164, QStringLiteral("SELECT ONLY ONE TEST!")), MessageIcon::Warning);

    const ResultsWindow::UploadControls c = m_window.uploadControls();
    BusyWindow busy(m_window);
    // The hourglass is a member and not a local, so that tell() can take it down before a message
    // box. The busy state of the window lasts longer, to the end of this function.
    m_wait.emplace();
    c.stepBar->setRange(0, 15);
    c.stepBar->show();
    BarProgress steps(c.stepBar, c.progressLabel, CommandProgress);
    online::UploadPackageRequest request;
    request.testIds = tests;
    request.seriesTicked = !m_window.selection().series.isEmpty();
    // The package carries the setting as it stands, whatever the ranking makes of it.
    request.rankPattern = m_window.resultsSettings().rankPatternByte;
    request.dataFolder = runState().GDATAPATH;
    auto package = online::buildUploadPackage(runState().dataConnection, request, &steps);
    if (!package) {
        endProgress();
        // A test without calculated data is for the operator to put right, so it is told without
        // an entry in the error log; the failures below are logged first.
        if (package.error().number == online::NoCalculatedTestData)
            return tell(languageText(1129, package.error().description), MessageIcon::Warning);
        logError(LogTag, package.error(), {QStringLiteral("package")});
        // A package file that cannot be made is told by text 1171 alone; its
        // reason is in the error log.
        if (package.error().number == online::PackageNotCreated)
            return tell(languageText(1171, QStringLiteral("UNABLE TO EXPORT DATA!")), MessageIcon::Warning);
        return tell(
            QStringLiteral("ERROR#%1\r%2").arg(package.error().number).arg(package.error().description),
            MessageIcon::Critical);
    }
    // zipFailure is a status and tests false when the zipping failed. That does not stop the
    // upload: the zip's name is then expected empty, and the next line falls back to the bare
    // database file.
    if (!package->zipFailure) logError(LogTag, package->zipFailure.error(), {QStringLiteral("zip")});
    const QString file = package->zipFile.isEmpty() ? package->databaseFile : package->zipFile;

    showProgress(7, QStringLiteral("Preparing for Upload...."));
    // The selection was held to one test above, so the first test of the package is the one the
    // row is stored for. first() needs a package that lists at least one test.
    const auto stored = sendToResultServer(file, package->tests.first());
    // The bar fills after a failure too, because the work is over either way; the label says how
    // it ended.
    c.stepBar->setValue(c.stepBar->maximum());
    if (!stored) {
        const QString why = stored.error().description;
        c.progressLabel->setText(QStringLiteral("Failed to Upload!") + QStringLiteral("\r\n") + why);
        repaint();
        tell(languageText(1022, QStringLiteral("Failed to Upload!")) + QStringLiteral("\r\n") + why,
             MessageIcon::Warning);
        return endProgress();
    }
    c.progressLabel->setText(QStringLiteral("Data Successfully Uploaded."));
    repaint();
    // Only the zip counts as the package the server imports; the local data
    // goes only once the server holds all of it.
    if (!package->zipFile.isEmpty() && c.clearLocal->isChecked()) {
        // A test that cannot be cleared ends the loop and the command with an error box in place
        // of the success message, although the upload itself is already stored on the server.
        for (qint64 test : package->tests)
            if (Status s = online::clearLocalTestData(runState().dataConnection, runState().GDATAPATH, test);
                !s) {
                logError(LogTag, s.error(), {QStringLiteral("clear"), test});
                endProgress();
                return tell(QStringLiteral("ERROR#%1\r%2").arg(s.error().number).arg(s.error().description),
                            MessageIcon::Critical);
            }
        // The local data has changed under the list the window shows, so it is read again.
        m_window.loadTestList({});
    }
    // The message comes before endProgress(), so the full bar and the label stay in view behind
    // the box until the operator has answered.
    tell(languageText(1023, QStringLiteral("Data Successfully Uploaded.")), MessageIcon::Warning);
    endProgress();
}

// Unlike the upload, this takes any number of ticked tests and hands them over in one call. What
// happened to each comes back in the report, from which the closing message is put together.
void ResultUploadCommands::clearServer()
{
    const QList<qint64> tests = m_window.selection().tests;
    if (tests.isEmpty())
        return tell(languageText(343, QStringLiteral("Select Test First!")), MessageIcon::Warning);
    // Asked before the window turns busy and before the server is touched, so a No leaves
    // everything as it was.
    if (!messageBox().askYesNo(languageText(1131, QStringLiteral("CLEAR SERVER DATA FOR SELECTED TEST?"))))
        return;

    const ResultsWindow::UploadControls c = m_window.uploadControls();
    BusyWindow busy(m_window);
    m_wait.emplace();
    c.progressLabel->setText(QStringLiteral("Connecting to SQL Server ...."));
    repaint();
    QString why;
    std::optional<Connection> server = connect(QStringLiteral("RESULT"), &why);
    if (!server) {
        endProgress();
        return tell(languageText(604, QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!")) +
                        QStringLiteral("\r\n") + why,
                    MessageIcon::Warning);
    }
    // No bar is given, so the reports of the clearing show in the label alone.
    BarProgress steps(nullptr, c.progressLabel, CommandProgress);
    MessageBoxClearQuestions questions;
    const online::ServerClearReport report =
        online::clearTestsFromResultServer(*server, runState().dataConnection, tests, &questions, &steps);
    // The report holds all that the messages below need, so the connection is closed first and
    // does not stay open while a box waits for its answer.
    server->close();
    endProgress();
    // failure is a status and tests false when the clearing broke off. "Test not found" is told by
    // itself, and not logged, only when the report lists no test at all; otherwise the error is
    // logged and shown with its number.
    if (!report.failure) {
        if (report.failure.error().number == online::TestNotOnServer && report.tests.isEmpty())
            return tell(languageText(1169, QStringLiteral("TEST NOT FOUND ON SERVER!")),
                        MessageIcon::Warning);
        logError(LogTag, report.failure.error(), {QStringLiteral("clear")});
        return tell(QStringLiteral("ERROR#%1\r%2")
                        .arg(report.failure.error().number)
                        .arg(report.failure.error().description),
                    MessageIcon::Critical);
    }
    // A test the operator chose to keep is not called deleted: the closing
    // message names it, and when every test was kept it says nothing went.
    const QString kept = keptLines(report);
    if (kept.isEmpty())
        return tell(languageText(1168, QStringLiteral("TEST AND VALUES HAS BEEN DELETED FROM SERVER.")),
                    MessageIcon::Warning);
    // With tests 12 and 15 ticked and 15 kept, the heading says deleted and "[15] kept: nothing
    // removed" stands below it. With both kept, the heading says that no forms were removed,
    // followed by two such lines.
    const QString heading =
        report.clearedTests().isEmpty()
            ? QStringLiteral("NO FORMS WERE REMOVED FROM THE SERVER.")
            : languageText(1168, QStringLiteral("TEST AND VALUES HAS BEEN DELETED FROM SERVER."));
    tell(heading + QStringLiteral("\r\n") + kept, MessageIcon::Warning);
}

// Takes one test and a folder of its sheet images, and leaves an archive or, failing that, a work
// folder for the upload page. Nothing is sent from here: the closing question only offers to open
// the result.
void ResultUploadCommands::exportSheets()
{
    const QList<qint64> tests = m_window.selection().tests;
    if (tests.isEmpty())
        return tell(languageText(343, QStringLiteral("Select Test First!")), MessageIcon::Warning);
    if (tests.size() != 1)
        return tell(languageText(1164, QStringLiteral("SELECT ONLY ONE TEST!")), MessageIcon::Warning);
    const qint64 test = tests.first();
    const QString folder =
        askForFolder(&m_window, QStringLiteral("DUZ Sheets Folder for Test [%1]").arg(test));
    // A cancelled dialog stops here: no folder, nothing to export.
    if (folder.isEmpty()) return;

    const ResultsWindow::UploadControls c = m_window.uploadControls();
    c.sheetPath->setText(QDir::toNativeSeparators(folder));
    BusyWindow busy(m_window);
    m_wait.emplace();
    c.progressLabel->setText(QStringLiteral("Checking DUZ Sheets in Folder...."));
    repaint();
    BarProgress progress(c.stepBar, c.progressLabel, CommandProgress);
    auto exported = online::exportSheetsForUpload(folder, test, &progress);
    // The boxes below do not go through tell(), which would end the hourglass by itself, so it is
    // ended here.
    m_wait.reset();
    c.stepBar->hide();
    if (!exported) {
        // A folder without sheets is an ordinary answer to a wrong choice of folder and is not
        // logged; other errors are.
        if (exported.error().number != online::SheetsNotFound) logError(LogTag, exported.error(), {test});
        return tell(languageText(1167, exported.error().description), MessageIcon::Warning);
    }
    for (const QString& skipped : exported->skipped)
        logError(LogTag, Error(-1, skipped), {QStringLiteral("sheet"), test});
    // Each sheet the archive could not take is told in the archive's own box.
    if (!exported->unarchived.isEmpty())
        logError(LogTag, Error(-1, exported->archiveFailure), {QStringLiteral("archive"), test});
    // With three sheets left out of the archive the same text is shown three times, while the log
    // has a single entry for them.
    for (qsizetype i = 0; i < exported->unarchived.size(); ++i)
        showPlainMessage(exported->archiveFailure, MessageButtons::Ok, MessageIcon::Warning,
                         QStringLiteral("Error"));
    // Without an archive the work folder is what the operator is pointed to, both in the question
    // and when the folder is opened.
    const QString target = exported->archive.isEmpty() ? exported->workFolder : exported->archive;
    QString question = languageText(1166, QStringLiteral("Sheet Exported for upload, open folder?")) +
                       QStringLiteral("\r\n [") + QDir::toNativeSeparators(target) + QLatin1Char(']');
    // entries is counted as the sheets that got in, so the total is the sum of all three lists: 18
    // entries, 1 skipped and 1 unarchived give "2 of 20 sheet(s)".
    const qsizetype missed = exported->skipped.size() + exported->unarchived.size();
    if (missed > 0)
        question += QStringLiteral("\r\n%1 of %2 sheet(s) could not be added (see the error log).")
                        .arg(missed)
                        .arg(missed + exported->entries.size());
    // Yes opens the folder with the archive (or the work folder) selected.
    if (messageBox().askYesNo(question, languageText(453, QStringLiteral("EXPORT")))) showInFolder(target);
}

// Only the host and port of the installation's web address are used. A scheme or path written
// there is dropped, since the page has its own fixed path from the root of the host.
void ResultUploadCommands::openSheetUploadPage()
{
    const QString page =
        QStringLiteral("http://") + onlineServiceHost() + QStringLiteral("/Downloads/UploadFile.aspx");
    openAddress(online::sheetUploadPage(page, runState().install.siteCode));
}

// SQL Server addresses put the port after a comma, and that port is the database's and not the web
// server's. The text before the comma is therefore taken: "results,1433" gives "results".
void ResultUploadCommands::openResultsPanel()
{
    // The panel lives on the result server's web host.
    const QString host = m_window.resultsSettings().uploadServer.section(QLatin1Char(','), 0, 0).trimmed();
    const QString page = QStringLiteral("http://%1/OMRReports/ReportsPanel.aspx").arg(host);
    openAddress(online::resultsPanelPage(page, runState().install.siteCode));
}

} // namespace vendrel
