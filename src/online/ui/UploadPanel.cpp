/*
 * Builds the upload tab of the data-check window, with the local forms on the left and the
 * exchange server's queue on the right, and runs its buttons. A click goes through runCommand,
 * which first puts the chosen sheet into m_sheetId, where the handlers and both list loaders read
 * it. Upload, clearing and download each connect anew and afterwards reload the lists they may
 * have changed instead of editing them. Ticked server forms are handed on as row ids, ticked local
 * ones as tags. Loading the server list also renews the next form number in the run state.
 */
#include "online/ui/UploadPanel.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/StationBranch.h"
#include "core/ValueDatabaseFiles.h"
#include "core/ui/BarProgress.h"
#include "core/ui/LangCaption.h"
#include "datacheck/ValueStoreAccess.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/RecordListModel.h"
#include "online/BranchLogin.h"
#include "online/ExchangeQueue.h"
#include "online/FormDownload.h"
#include "online/FormUpload.h"
#include "platform/Errors.h"
#include "reading/UploadQueue.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <limits>

namespace vendrel {

namespace {

const QString LogTag = QStringLiteral("CHKDATA-UPLOAD");

// The forms a message box names one a line at most.
constexpr qsizetype ShownRefusals = 10;

// The window's progress bar follows the forms of a run and is empty after it.
const BarProgressOptions FormsProgress{.atEnd = BarProgressOptions::End::Empty,
                                       .events = BarProgressOptions::Events::None};

// The page of the installation's sheet data on the online service: the
// service's address is the installation's, the page and its query are fixed.
QUrl sheetDataPage()
{
    QUrl url(makerSite() + QStringLiteral("/Downloads/ShowSheetData.aspx"));
    QUrlQuery query;
    // The code goes through a number, so leading zeros fall away: "0042" is sent as cid=42. A code
    // that is not a number becomes 0.
    query.addQueryItem(QStringLiteral("cid"), QString::number(runState().install.siteCode.toInt()));
    url.setQuery(query);
    return url;
}

// Read data kept in the server's read-data tables has no value database to
// queue from or download into.
bool readDataOnServer()
{
    // A station does not count here whatever its store setting says, because it works on the data
    // connection instead of a value database (see openLocalStore).
    const RunState& rs = runState();
    return rs.install.readStore && !rs.install.station;
}

// Whether the sheet's value database is in the data folder.
bool hasValueDatabase(qint64 sheetId)
{
    // A sheet can have more than one candidate for its store, and a single existing file among
    // them is enough. A folder of the same name does not count.
    auto stores = storeCandidates({sheetId, FormType::SheetWise});
    if (!stores) return true; // let the data window say what is wrong
    const QString folder = withSlash(runState().GDATAPATH);
    for (const StoreCandidate& store : *stores)
        if (QFileInfo(folder + store.databaseFile).isFile()) return true;
    return false;
}

QString serverReadDataText()
{
    return QStringLiteral("The read data of this installation is kept in the server's read-data tables; "
                          "forms are uploaded and downloaded with value databases only.");
}

} // namespace

// Builds both lists empty; they are filled by the Search command and after the commands that
// change them. The captions written here are the English ones, and applyLanguage goes over them at
// the end, when all the controls exist.
UploadPanel::UploadPanel(DataCheckWindow& window, QWidget* parent) : QWidget(parent), m_window(window)
{
    setObjectName(QStringLiteral("UploadPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QHBoxLayout;
    // The position of a caption is its command number, the same one runCommand switches on. A new
    // command needs its place here and in the number table of applyLanguage, or buttons get each
    // other's texts.
    static const char* const captions[] = {
        "SEARCH",        "UPDATE SERVER DATA", "CLEAR SERVER DATA", "DELETE LOCAL DATA",
        "DOWNLOAD DATA", "VIEW SERVER"};
    for (int i = 0; i <= ViewServer; ++i) {
        auto* button = new QPushButton(QLatin1String(captions[i]), this);
        button->setObjectName(QStringLiteral("CommandUPLOAD(%1)").arg(i));
        // i is captured by value, since the loop is long over when the button is clicked.
        connect(button, &QPushButton::clicked, this, [this, i] { runCommand(i); });
        m_commands.push_back(button);
    }
    // The buttons are made in command order but shown in this one, so m_commands can still be
    // indexed by command while the row is arranged freely.
    for (int i : {Search, DeleteLocal, UpdateServer, ClearServer, ViewServer, Download})
        buttons->addWidget(m_commands[size_t(i)]);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    const RunState& rs = runState();
    // Hiding keeps the button in m_commands, so the indexes of the others hold at a station as
    // well.
    m_commands[Download]->setVisible(!rs.install.station);
    m_commands[ViewServer]->setVisible(InstallSettings::onlineResultFeatures(runState().appPath));

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    m_tickLocal = new QCheckBox(QStringLiteral("MY COMPUTER"), this);
    m_tickLocal->setObjectName(QStringLiteral("CheckL"));
    left->addWidget(m_tickLocal);
    m_local = new RecordListModel(this);
    m_localList = new QTableView(this);
    m_localList->setObjectName(QStringLiteral("ListViewL"));
    m_localList->setModel(m_local);
    m_localList->verticalHeader()->hide();
    m_localList->horizontalHeader()->setStretchLastSection(true);
    m_localList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_localList->setShowGrid(false);
    // The division gives 246 pixels.
    m_localList->setFixedWidth(3690 / 15); // its design width; the server list takes the rest
    left->addWidget(m_localList, 1);
    lists->addLayout(left);

    auto* right = new QVBoxLayout;
    m_tickServer = new QCheckBox(QStringLiteral("SERVER"), this);
    m_tickServer->setObjectName(QStringLiteral("CheckS"));
    // The status line stands over the server list, so that both lists run
    // down to the tab frame's foot.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("LabelMSG"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    auto* serverLine = new QHBoxLayout;
    serverLine->addWidget(m_tickServer);
    serverLine->addWidget(m_message, 1);
    right->addLayout(serverLine);
    m_serverList = new QTreeWidget(this);
    m_serverList->setObjectName(QStringLiteral("ListViewS"));
    m_serverList->setRootIsDecorated(false);
    m_serverList->setColumnCount(3);
    m_serverList->setHeaderLabels(
        {QStringLiteral("FORM NO"), QStringLiteral("DATA"), QStringLiteral("STATUS")});
    m_serverList->setColumnWidth(0, 100);
    m_serverList->header()->setStretchLastSection(false);
    m_serverList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_serverList->setColumnWidth(2, 67);
    right->addWidget(m_serverList, 1);
    lists->addLayout(right, 1);
    outer->addLayout(lists, 1);

    // clicked answers to the operator's hand alone, unlike toggled. The loaders and runCommand
    // reset these boxes with setChecked(false), which therefore does not run through the rows and
    // untick them.
    connect(m_tickLocal, &QCheckBox::clicked, this, [this](bool on) {
        if (m_local->rowCount() > 0) m_local->setAllChecked(on);
    });
    connect(m_tickServer, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < m_serverList->topLevelItemCount(); ++i)
            m_serverList->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });
    applyLanguage();
}

UploadPanel::~UploadPanel() = default;

void UploadPanel::applyLanguage()
{
    // In command order and not in numeric order: 1290 stands fourth because DELETE LOCAL DATA is
    // command 3.
    const int numbers[] = {917, 1291, 1292, 1290, 1294, 1293};
    for (int i = 0; i <= ViewServer; ++i)
        setLanguageCaption(numbers[i], m_commands[size_t(i)], QString());
    setLanguageCaption(1288, m_tickLocal, QString());
    setLanguageCaption(1289, m_tickServer, QString());
}

void UploadPanel::tell(const QString& message, MessageIcon icon)
{
    messageBox().show(message, QString(), MessageButtons::Ok, MessageDefaultButton::First, icon);
}

// The one way in for the buttons. Without a chosen sheet nothing runs, so the handlers can rely on
// m_sheetId being the sheet that was selected at the click.
void UploadPanel::runCommand(int command)
{
    QComboBox* sheets = m_window.sheetList(DataCheckWindow::UploadTab);
    if (!sheets || sheets->currentIndex() < 0) {
        tell(languageText(1226, QStringLiteral("SELECT SHEET!")), MessageIcon::Warning);
        if (sheets) sheets->setFocus();
        return;
    }
    m_sheetId = sheets->currentData().toLongLong();
    // The window has to know the sheet too: its loadDataList and deleteData are called from this
    // panel with a list but without a sheet number.
    m_window.setChosenSheet(m_sheetId);
    switch (command) {
    case Search:
        loadLocalList();
        loadUploadList();
        break;
    case UpdateServer:
        uploadForms();
        break;
    case ClearServer:
        clearServerForms();
        break;
    case DeleteLocal:
        m_window.deleteData(*m_local);
        // The box over the list is unticked only when no row is ticked any more. Rows still ticked
        // after the deletion keep it as it is.
        if (m_local->checkedCount() == 0) m_tickLocal->setChecked(false);
        break;
    case Download:
        downloadForms();
        break;
    case ViewServer:
        openAddress(sheetDataPage());
        break;
    default:
        break;
    }
}

// A failure is already on the status line and in the error log when this returns empty, so the
// callers simply leave.
std::optional<Connection> UploadPanel::connectToServer()
{
    return connectShowingStatus(m_message, openServer, LogTag);
}

// Gives the reason the operator can mend, or an empty text, on which the callers fall back to the
// failure's own description. It may open a connection and so can take a while; it is meant for the
// path after a failure.
QString UploadPanel::refusalBehind(const Error& failure) const
{
    if (QString reason = online::exchangeFailureReason(failure); !reason.isEmpty()) return reason;
    // A connection ended by the server leaves only "closed" or "cannot be
    // reached" behind; a new one says whether the login is refused now.
    if (failure.number != errors::objectClosed().number &&
        failure.number != errors::serverUnreachable({}).number)
        return {};
    // This connection is opened for its error alone. If it succeeds, the login is still accepted
    // and no refusal lies behind the failure, so the answer is empty.
    auto again = openServer();
    return again ? QString() : online::exchangeFailureReason(again.error());
}

// A station gets the data connection it already has, other installations the sheet's value
// database from the data folder. A failure is told here with the path of the file, so callers
// return without another message.
std::optional<Connection> UploadPanel::openLocalStore(qint64 sheetId)
{
    const RunState& rs = runState();
    if (rs.install.station) return rs.dataConnection;
    const QString name = sheetValueDatabaseName(sheetId);
    auto db = database().open(DbAccess, name, rs.GDATAPATH);
    if (db) return *db;
    tell(languageText(598, QStringLiteral("UNABLE TO CONNECT WITH EXTERNAL DATABASE!")) + QLatin1Char('\n') +
             Database::databaseFile(DbAccess, rs.GDATAPATH, name),
         MessageIcon::Warning);
    return std::nullopt;
}

// Asks for the value database file only where there should be one: stations and installations with
// their read data on the server go straight to the window's loader.
void UploadPanel::loadLocalList()
{
    m_tickLocal->setChecked(false);
    // A collecting installation that has read nothing of the sheet yet has
    // no value database: the download makes it. An empty list says enough.
    if (!runState().install.station && !readDataOnServer() && !hasValueDatabase(m_sheetId)) {
        m_local->clear();
        return;
    }
    m_window.loadDataList(*m_local);
    m_localList->resizeColumnsToContents();
}

// Failures go to the status line and not into a box, since this also runs as the last step of
// other commands. The list is emptied first, so a failure before the rows arrive leaves it empty
// and does not show old rows as current; a later one leaves the new rows standing.
void UploadPanel::loadUploadList()
{
    // Uploading and downloading call this under an hourglass of their own. Qt keeps override
    // cursors on a stack, so the end of this one gives back the outer hourglass, not the arrow.
    WaitCursor wait;
    m_tickServer->setChecked(false);
    m_serverList->clear();
    auto server = connectToServer();
    if (!server) return;
    RunState& rs = runState();
    // Has to come before the listing, which reads the queue's tables.
    if (Status made = online::prepareUploadQueue(*server); !made) {
        logError(LogTag, made.error(), {QStringLiteral("queue tables")});
        m_message->setText(made.error().description);
        return;
    }
    auto rows = online::listQueuedForms(*server, m_sheetId, rs.loginBranchId);
    if (!rows) {
        logError(LogTag, rows.error(), {QStringLiteral("list")});
        m_message->setText(rows.error().description);
        return;
    }
    BarProgress progress(m_window.progressBar(), nullptr, FormsProgress);
    const int total = int(rows->size());
    for (int i = 0; i < total; ++i) {
        const online::QueuedFormRow& row = (*rows)[size_t(i)];
        auto* item =
            new QTreeWidgetItem({row.formId, online::shownValueText(row.storedValues, row.storedBytes),
                                 QString::number(row.status)});
        // Keyed by the row: two branches may queue the same form number.
        item->setData(0, Qt::UserRole, row.rowId);
        item->setCheckState(0, Qt::Unchecked);
        m_serverList->addTopLevelItem(item);
        progress.progress(i + 1, total, row.formId);
    }
    // A page is read at most: the operator is told what else the queue holds.
    if (total >= online::ListedFormsPage) {
        // A queue of exactly one page gets the counts as well, because a full page alone does not
        // show whether more follows.
        auto counts = online::countQueuedForms(*server, m_sheetId, rs.loginBranchId);
        if (!counts) {
            logError(LogTag, counts.error(), {QStringLiteral("count")});
            m_message->setText(counts.error().description);
            return;
        }
        // Status 0 is waiting, and the rest of the page is counted as downloaded. If 500 rows are
        // listed, 480 of them waiting, out of 480 waiting and 900 downloaded in the queue, the
        // line says "480 of 480 waiting" and "20 of 900 downloaded".
        qint64 waitingShown = 0;
        for (const online::QueuedFormRow& row : *rows)
            waitingShown += row.status == 0 ? 1 : 0;
        m_message->setText(QStringLiteral("%1 of %2 waiting form(s) and %3 of %4 downloaded form(s) listed: "
                                          "the list shows %5 at most, the waiting ones first.")
                               .arg(waitingShown)
                               .arg(counts->waiting)
                               .arg(qint64(total) - waitingShown)
                               .arg(counts->downloaded)
                               .arg(online::ListedFormsPage));
    }
    auto next = online::nextFormNumber(*server, rs.loginBranchId);
    if (!next) {
        logError(LogTag, next.error(), {QStringLiteral("next form number")});
        m_message->setText(next.error().description);
        return;
    }
    // The server counts in 64 bits and the run state in an int. A number too large is held at
    // 2147483647, where a plain cast of 3000000000 would turn negative.
    rs.nextFormId = int(std::min<qint64>(*next, std::numeric_limits<int>::max()));
}

// Tells an empty list from a list without ticks, each with its own text number and English
// wording, so clearing and downloading can share it. An empty result means that the operator has
// been told; a returned list has at least one id.
std::optional<std::vector<qint64>> UploadPanel::tickedServerRows(int emptyNumber, const char* emptyText,
                                                                 int noneNumber, const char* noneText)
{
    if (m_serverList->topLevelItemCount() == 0) {
        tell(languageText(emptyNumber, QLatin1String(emptyText)), MessageIcon::Warning);
        return std::nullopt;
    }
    std::vector<qint64> ids;
    for (int i = 0; i < m_serverList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_serverList->topLevelItem(i);
        // Reads back the row id that loadUploadList stored with the item, not the form number the
        // operator sees.
        if (item->checkState(0) == Qt::Checked) ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    }
    if (ids.empty()) {
        tell(languageText(noneNumber, QLatin1String(noneText)), MessageIcon::Warning);
        m_serverList->setFocus();
        return std::nullopt;
    }
    return ids;
}

// Checks what can be checked locally before anything is opened, then queues the ticked forms and
// reports. The report can show success and refusals together, since single forms may be turned
// away without stopping the run.
void UploadPanel::uploadForms()
{
    if (m_local->rowCount() == 0) {
        tell(languageText(1207, QStringLiteral("NO RECORDS FOR UPLOAD!")), MessageIcon::Warning);
        return;
    }
    const QStringList tags = m_local->checkedTags();
    if (tags.isEmpty()) {
        tell(languageText(1225, QStringLiteral("SELECT RECORDS FOR UPLOAD!")), MessageIcon::Warning);
        m_localList->setFocus();
        return;
    }
    if (readDataOnServer()) {
        tell(serverReadDataText(), MessageIcon::Warning);
        return;
    }
    // Declared outside the block so that it outlives the hourglass: the block ends before the
    // message box opens. The returns inside leave the function, so past the block the report is
    // filled.
    std::optional<online::FormUploadReport> report;
    {
        WaitCursor wait;
        auto local = openLocalStore(m_sheetId);
        if (!local) return;
        auto server = connectToServer();
        if (!server) return;
        if (Status made = online::prepareUploadQueue(*server); !made) {
            tell(made.error().description, MessageIcon::Warning);
            return;
        }
        SqlUploadExchange exchange(*server, stationQueueKey());
        BarProgress progress(m_window.progressBar(), nullptr, FormsProgress);
        report =
            online::uploadForms(*local, exchange, {m_sheetId, runState().loginBranchId, tags, {}}, &progress);
        // Both lists are reloaded after a broken-off run too, because the forms queued before the
        // stop have already changed the server's side. loadUploadList makes its own connection for
        // this.
        loadLocalList();
        loadUploadList();
    }
    QStringList lines;
    // failure is a status and tests false when the run broke off; stoppedAt then names the form it
    // stopped at, and queued counts those that went before it.
    if (!report->failure) {
        logError(LogTag, report->failure.error(), {QStringLiteral("upload"), report->stoppedAt});
        // A code given anew by the office ends the branch's connection in the
        // middle of the run: what stopped it is the refused code.
        const QString refused = refusalBehind(report->failure.error());
        lines
            << QStringLiteral("The upload stopped at form %1: %2")
                   .arg(report->stoppedAt, refused.isEmpty() ? report->failure.error().description : refused)
            << QStringLiteral("%1 form(s) were queued before it; the others stay here.").arg(report->queued);
    } else {
        // Forms the queueing rules keep here (set aside, read twice, without a
        // first copy, downloaded before) stay without a word: they are still
        // in the local list. What follows names forms that could not go.
        lines << languageText(1185, QStringLiteral("DATA UPLOADING DONE SUCCESSFULLY!"));
    }
    if (report->downloaded > 0)
        lines << QStringLiteral("%1 ticked form(s) stay here: the office downloaded them before, and the "
                                "queue takes a form once.")
                     .arg(report->downloaded);
    // With 13 refused forms the box names ten and then says "... and 3 more"; with ten or fewer
    // the extra line is left out.
    for (qsizetype i = 0; i < report->notQueued.size() && i < ShownRefusals; ++i)
        lines << QStringLiteral("Not queued: ") + report->notQueued.at(i);
    if (report->notQueued.size() > ShownRefusals)
        lines << QStringLiteral("... and %1 more form(s) not queued, named in the error log.")
                     .arg(report->notQueued.size() - ShownRefusals);
    // All refused forms are logged, the ones named in the box included, so the log alone is
    // complete.
    for (const QString& form : report->notQueued)
        logError(LogTag, Error(-1, form), {QStringLiteral("not queued")});
    tell(lines.join(QLatin1Char('\n')), MessageIcon::Warning);
}

void UploadPanel::clearServerForms()
{
    const auto ids = tickedServerRows(1203, "NO RECORDS FOR CLEAR!", 1221, "SELECT RECORDS FOR CLEAR!");
    if (!ids) return;
    std::optional<Connection> server;
    {
        WaitCursor wait;
        // The local store has to open before the clearing is offered, although the clearing itself
        // is handed the server connection only. Whichever of the two fails has told the operator
        // by itself. The block ends before the question, so no hourglass stands over it.
        if (openLocalStore(m_sheetId)) server = connectToServer();
    }
    if (!server) return;
    if (!messageBox().askYesNo(languageText(1177, QStringLiteral("CLEAR UPLOADED DATA?")))) return;
    online::ClearReport report;
    {
        WaitCursor wait;
        report = online::clearQueuedForms(*server, m_sheetId, runState().loginBranchId, *ids);
    }
    // The three outcomes are tried in this order: a broken-off run first, then forms that belong
    // to branches, and plain success only when neither applies. Of 5 ticked forms with 2 queued by
    // a branch, the second message names 2 that stay and the cleared ones apart.
    if (!report.failure) {
        logError(LogTag, report.failure.error(), {QStringLiteral("clear")});
        const QString refused = refusalBehind(report.failure.error());
        tell(QStringLiteral("The clearing stopped: %1\n%2 form(s) were withdrawn before it.")
                 .arg(refused.isEmpty() ? report.failure.error().description : refused)
                 .arg(report.cleared),
             MessageIcon::Warning);
    } else if (report.othersKept > 0) {
        // The clearing takes the installation's own forms alone: success
        // would be said for forms that stay.
        tell(QStringLiteral("%1 ticked form(s) were queued by a branch and stay on the server: this "
                            "installation clears only the forms it queued itself; each branch clears its "
                            "own.\n%2 form(s) were cleared.")
                 .arg(report.othersKept)
                 .arg(report.cleared),
             MessageIcon::Warning);
    } else {
        tell(languageText(1178, QStringLiteral("DATA CLEARED SUCCESSFULLY!")), MessageIcon::Warning);
    }
    // Runs after each outcome, since a clearing that stopped halfway has withdrawn some forms too.
    loadUploadList();
}

// Copies the ticked forms into the sheet's value database and has them marked on the server. The
// copying and the marking can fail apart, which is why the report keeps them separate and the
// messages below say which of the two is missing.
void UploadPanel::downloadForms()
{
    const auto ids = tickedServerRows(1205, "NO RECORDS FOR DOWNLOAD!", 1223, "SELECT RECORDS FOR DOWNLOAD!");
    if (!ids) return;
    if (readDataOnServer()) {
        tell(serverReadDataText(), MessageIcon::Warning);
        return;
    }
    // Two layers: the optional is empty until the block has run, and the result inside it says
    // whether the download as a whole succeeded. The early returns leave the function, so the
    // optional is filled wherever it is read below.
    std::optional<Result<online::DownloadReport>> report;
    {
        WaitCursor wait;
        // The server comes before the value database, so a failed connection does not leave a new,
        // empty database behind for a sheet that had none.
        auto server = connectToServer();
        if (!server) return;
        const RunState& rs = runState();
        // The value database is made when the sheet has none yet.
        Connection valueDb = database().createAccessDatabase(sheetValueDatabaseName(m_sheetId), rs.GDATAPATH);
        if (!valueDb.isOpen()) return;
        BarProgress progress(m_window.progressBar(), nullptr, FormsProgress);
        report = online::downloadForms(*server, valueDb, rs.dataConnection,
                                       {m_sheetId, *ids, withSlash(rs.GDATAPATH), {}}, &progress);
        // Still under the hourglass, and done before the result is looked at, so the lists are
        // current behind whichever message follows.
        loadLocalList();
        loadUploadList();
    }
    if (!*report) {
        logError(LogTag, report->error(), {QStringLiteral("download")});
        const QString refused = refusalBehind(report->error());
        tell(QStringLiteral("The download stopped: %1\nNothing was copied.")
                 .arg(refused.isEmpty() ? report->error().description : refused),
             MessageIcon::Warning);
        return;
    }
    const online::DownloadReport& done = **report;
    QStringList lines{languageText(1179, QStringLiteral("DATA DOWNLOADED SUCCESSFULLY!"))};
    if (done.notPending > 0)
        lines
            << QStringLiteral("%1 ticked form(s) were no longer waiting on the server.").arg(done.notPending);
    if (done.copiedBefore > 0)
        lines << QStringLiteral("%1 ticked form(s) were downloaded before and are not copied again.")
                     .arg(done.copiedBefore);
    // However many forms a branch queued that cannot be copied, the box stays short.
    for (qsizetype i = 0; i < done.skipped.size() && i < ShownRefusals; ++i)
        lines << QStringLiteral("Not downloaded: ") + done.skipped.at(i);
    if (done.skipped.size() > ShownRefusals)
        lines << QStringLiteral("... and %1 more form(s) not downloaded, named in the error log.")
                     .arg(done.skipped.size() - ShownRefusals);
    // The log gets each skipped form, also the ones the box has already named.
    for (const QString& form : done.skipped)
        logError(LogTag, Error(-1, form), {QStringLiteral("not downloaded")});
    if (done.leftPending > 0)
        lines << QStringLiteral("%1 downloaded form(s) were being changed by their branch and could not be "
                                "marked on the server now: they still wait there until the next download "
                                "marks them; they are not copied again.")
                     .arg(done.leftPending);
    if (!done.markingFailure) {
        logError(LogTag, done.markingFailure.error(), {QStringLiteral("mark downloaded")});
        lines << QStringLiteral(
                     "The downloaded forms could not be marked on the server (%1): they still wait "
                     "there until the next download marks them; they are not copied again.")
                     .arg(done.markingFailure.error().description);
    }
    // Forms no longer waiting or downloaded before do not count against this: they are mentioned,
    // but nothing is left to do for them. Skipped forms, a failed marking or forms still waiting
    // turn the icon into a warning, although the first line of the box stays the success text.
    const bool clean = done.skipped.isEmpty() && done.markingFailure && done.leftPending == 0;
    tell(lines.join(QLatin1Char('\n')), clean ? MessageIcon::Information : MessageIcon::Warning);
}

QWidget* UploadPanelFactory::makePanel(DataCheckWindow& window) const
{
    // The window is given as the reference the panel works on, not as its Qt parent.
    return new UploadPanel(window);
}

} // namespace vendrel
