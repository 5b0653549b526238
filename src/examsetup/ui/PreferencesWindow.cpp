/*
 * Shows one panel of the preferences as a modal dialog with an editable grid and the buttons that
 * suit the panel. The constructor builds the controls, creates the PreferencesModel and loads its
 * rows; the model calls back to report refusals and failures and to have a sheet's settings saved.
 * When a sheet's settings are edited, its values take the place of the general ones on the data
 * connection while the window is open, and the general ones are kept in m_generalSettings. The
 * close button, reject and a close event therefore meet in closeWindow, which saves the sheet and
 * then puts the general values back.
 */
#include "examsetup/ui/PreferencesWindow.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "core/ui/PasswordDialog.h"
#include "examsetup/ui/PreferencesModel.h"
#include "layout/SheetSettingsStore.h"
#include "reports/ReportAdapter.h"
#include "shell/ModuleOpener.h"
#include "shell/ShellActions.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace vendrel {

namespace {

// Twips to pixels at 15 twips a pixel, cut down to a whole number: 120 gives 8, 7575 gives 505,
// and 280 gives 18, not 19.
int px(int twips)
{
    return twips / 15;
}

} // namespace

PreferencesWindow::PreferencesWindow(const PreferencesRequest& request, QWidget* owner)
    : QDialog(owner), m_request(request)
{
    setObjectName(QStringLiteral("MASTER"));
    // No system menu and no caption buttons: the close button is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    resize(px(12885), px(7575));

    m_panel = panelDefinition(request.panel);
    m_choice.panel = request.panel;
    m_choice.masterIds = request.masterIds;
    m_choice.sheetId = request.sheetId;
    m_choice.supervised = runState().install.supervised;
    m_choice.station = runState().install.station;

    // The controls must exist before the font, title and visibility steps below use them.
    buildControls();
    applyStandardFont(this);
    // Taken after applyStandardFont, so that the title keeps the font it has by then and only
    // gains the weight.
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);

    const bool settingsPanel = request.panel == panels::Settings;
    QString title = m_panel ? languageText(m_panel->titleNumber, m_panel->title) : QString();
    // Only the settings panel adds a part in brackets. Kind 1 gives the test's name and the sheet
    // number, so a test "Final" on sheet 12 adds "[FINAL (12)]"; a higher kind gives the sheet's
    // name, and 0 adds nothing.
    if (settingsPanel && request.titleKind == 1)
        title += QStringLiteral("    [") + request.testName.toUpper() + QStringLiteral(" (") +
                 QString::number(request.sheetId) + QStringLiteral(")]");
    else if (settingsPanel && request.titleKind > 1)
        title += QStringLiteral("    [") + request.sheetName.toUpper() + QLatin1Char(']');
    m_title->setText(title);
    setWindowTitle(title);

    const int p = request.panel;
    m_reportGroups->setVisible(p == panels::Reports);
    m_print->setVisible(p == panels::Subjects || p == panels::TopicTags || p == panels::Reports);
    m_deleteHint->setVisible(p == panels::Subjects || p == panels::TopicTags || p == panels::Reports ||
                             p == panels::BankLocations);
    // The three extra buttons appear only when the settings panel is opened without master ids; a
    // text of blanks counts as none.
    const bool extras = settingsPanel && request.masterIds.trimmed().isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(m_deleteAll), static_cast<QWidget*>(m_changePassword),
                       static_cast<QWidget*>(m_checkSql)})
        w->setVisible(extras);

    if (settingsPanel && request.sheetId > 0) {
        // The general values come back when the window closes.
        auto snapshot = LiveSettingsSnapshot::take(runState().dataConnection);
        if (snapshot.ok()) m_generalSettings = *snapshot;
        const Status st = SheetSettingsStore(runState().dataConnection)
                              .loadSheetSettings(request.sheetId, runState().dataConnection, true);
        if (!st.ok()) logError(QStringLiteral("MASTER-FRMLOD"), st.error());
    }
    // Comes after the title has its text, because the delete hint is placed below the title's
    // final height.
    applyLanguage();
    // For a panel without a definition no model is made: the window opens with an empty grid, and
    // the methods that need the model or the panel return early.
    if (m_panel) {
        m_model = new PreferencesModel(runState().dataConnection, m_choice, *m_panel, this);
        // The model says nothing about a refusal or a failure while its callback is unset, so the
        // callbacks are in place before the grid can send an edit.
        m_model->showRefusal = [this](const ValueRefusal& r) {
            showMessage(r.messageNumber, r.english, r.suffix);
        };
        m_model->showFailure = [this](const Error& e) { showWriteFailure("MASTER-GRID", e); };
        m_model->afterSettingWritten = [this] { saveSheetSettings(); };
        m_grid->setModel(m_model);
        // setModel gives the grid a new selection model, so this connection has to be made after
        // it.
        connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { onCurrentRowChanged(current.row()); });
        loadPanel();
    }
}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::buildControls()
{
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->move(px(120), px(120));
    m_deleteHint = new QLabel(QStringLiteral("PRESS CTRL+DEL TO DELETE RECORDS"), this);
    m_deleteHint->setObjectName(QStringLiteral("lblDelete"));
    m_deleteHint->setStyleSheet(QStringLiteral("color: rgb(128,128,128)"));

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setItemDelegate(new PreferencesDelegate(m_grid));
    // Rows 280 twips high, to the nearest pixel.
    m_grid->verticalHeader()->setMinimumSectionSize(1);
    // 280 twips are 18.67 pixels: qRound makes them 19, where px would give 18.
    m_grid->verticalHeader()->setDefaultSectionSize(qRound(280 / 15.0));
    m_grid->verticalHeader()->setFixedWidth(px(300));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->setWordWrap(false);
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this); // Ctrl+Del also in a cell's editor

    m_buttons = new QFrame(this);
    m_buttons->setObjectName(QStringLiteral("FrameBTN"));
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(90));
    m_reportGroups = new QComboBox(m_buttons);
    m_reportGroups->setObjectName(QStringLiteral("DataComboLAYOUTS"));
    // Each entry carries its group's code as item data. loadPanel passes the code of the current
    // entry to the query, and chooseReportGroup ignores an entry whose code is empty.
    for (const ReportGroup& g : reportGroups())
        m_reportGroups->addItem(g.title, g.code);
    m_reportGroups->setCurrentIndex(0);
    m_checkSql = new QPushButton(QStringLiteral("CHECK SQL CONNECTION"), m_buttons);
    m_checkSql->setObjectName(QStringLiteral("cmdCHECKSQL"));
    m_changePassword = new QPushButton(QStringLiteral("&CHANGE PASSWORD"), m_buttons);
    m_changePassword->setObjectName(QStringLiteral("cmdChangePassword"));
    m_deleteAll = new QPushButton(QStringLiteral("&DELETE ALL TEST DATA"), m_buttons);
    m_deleteAll->setObjectName(QStringLiteral("CommandDELALLTEST"));
    m_print = new QPushButton(QStringLiteral("&PRINT"), m_buttons);
    m_print->setObjectName(QStringLiteral("CommandPRINT"));
    m_help = new QToolButton(m_buttons);
    m_help->setObjectName(QStringLiteral("imgHelp"));
    m_help->setText(QStringLiteral("?"));
    m_help->setToolTip(QStringLiteral("Help"));
    m_help->setAutoRaise(true);
    m_close = new QPushButton(QStringLiteral("X"), m_buttons);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setFixedWidth(px(375) + 8);
    // The order here is the order in the row. The layout gives hidden widgets no room, so the
    // buttons a panel does not use leave no gaps.
    for (QWidget* w :
         {static_cast<QWidget*>(m_reportGroups), static_cast<QWidget*>(m_checkSql),
          static_cast<QWidget*>(m_changePassword), static_cast<QWidget*>(m_deleteAll),
          static_cast<QWidget*>(m_print), static_cast<QWidget*>(m_help), static_cast<QWidget*>(m_close)})
        row->addWidget(w);

    // Enter ends a cell edit in the grid: it must never press a button.
    for (QPushButton* b : {m_checkSql, m_changePassword, m_deleteAll, m_print, m_close}) {
        // A push button in a QDialog is auto-default from the start, so it is not enough to leave
        // these flags alone.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // activated is also sent when the current entry is picked again, so choosing the same group
    // rereads its rows.
    connect(m_reportGroups, &QComboBox::activated, this, &PreferencesWindow::chooseReportGroup);
    connect(m_checkSql, &QPushButton::clicked, this, &PreferencesWindow::checkSqlConnection);
    connect(m_changePassword, &QPushButton::clicked, this, &PreferencesWindow::changePassword);
    connect(m_deleteAll, &QPushButton::clicked, this, &PreferencesWindow::deleteAllTestData);
    connect(m_print, &QPushButton::clicked, this, &PreferencesWindow::printList);
    connect(m_help, &QToolButton::clicked, this, &PreferencesWindow::showHelp);
    connect(m_close, &QPushButton::clicked, this, &PreferencesWindow::closeWindow);
}

void PreferencesWindow::applyLanguage()
{
    setLanguageCaption(905, m_changePassword, QStringLiteral("&CHANGE PASSWORD"));
    setLanguageCaption(904, m_checkSql, QStringLiteral("CHECK SQL CONNECTION"));
    setLanguageCaption(906, m_deleteAll, QStringLiteral("&DELETE ALL TEST DATA"));
    setLanguageCaption(452, m_print, QStringLiteral("&PRINT"));
    setLanguageCaption(207, m_deleteHint, QStringLiteral("PRESS CTRL+DEL TO DELETE RECORDS"));
    // Both labels are measured once their captions are set, since a translation can change their
    // size. The hint then goes 4 pixels below the title, and resizeEvent takes its lower edge into
    // account when placing the grid.
    m_title->adjustSize();
    m_deleteHint->adjustSize();
    m_deleteHint->move(px(120), m_title->geometry().bottom() + px(60));
}

void PreferencesWindow::loadPanel()
{
    if (!m_model) return;
    // The model keeps its own copy of the choice, so the report group picked last has to be handed
    // over before each reload.
    m_choice.reportGroup = m_reportGroups->currentData().toString();
    m_model->setChoice(m_choice);
    const Status st = m_model->reload();
    if (!st.ok()) {
        logError(QStringLiteral("MASTER-LOADPANEL"), st.error());
        messageBox().warn(st.error().description);
    }
    sizeColumns();
    // Starts on the last column of the first row. The row change this causes does not lead back
    // here through onCurrentRowChanged, because reload has already cleared the pending row.
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, m_panel->columns.size() - 1));
}

void PreferencesWindow::sizeColumns()
{
    if (!m_model || !m_panel) return;
    // Widths in twips of the grid's width inside its frame, as the panel
    // lays them out: with the row selectors' 300 twips they add up to it.
    const int gridTwips = std::max(0, m_grid->width() - 2 * m_grid->frameWidth()) * 15;
    m_grid->horizontalHeader()->setMinimumSectionSize(0);
    // A grid 802 pixels wide with a frame of 1 pixel has 800 inside, which is 12000 twips; a
    // column that asks for 3000 of them gets 200 pixels.
    for (int c = 0; c < m_panel->columns.size(); ++c)
        m_grid->setColumnWidth(c, std::max(0, px(m_panel->columns[c].width(gridTwips))));
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->horizontalHeader()->setTextElideMode(Qt::ElideRight);
}

// Moving between the cells of the pending row keeps it, so its key fields can be filled in one
// after the other. A change to a different row, or to no row at all (-1), rereads the panel.
void PreferencesWindow::onCurrentRowChanged(int row)
{
    // A new row left before it was saved is dropped, half filled or not.
    if (m_model && m_model->pendingNewRow() >= 0 && row != m_model->pendingNewRow()) loadPanel();
}

void PreferencesWindow::chooseReportGroup(int index)
{
    if (index < 0 || m_reportGroups->itemData(index).toString().isEmpty()) return;
    loadPanel();
}

void PreferencesWindow::deleteCurrentRow()
{
    if (!m_model || !m_panel || m_choice.panel == panels::Settings) return;
    const int row = m_grid->currentIndex().row();
    // The question comes before the look at the row: a Yes with no current row, or on the empty
    // last line, deletes nothing.
    if (messageBox().askYesNo(languageText(835, QStringLiteral("Do you want to delete?"))) && row >= 0 &&
        !m_model->isNewRowLine(row)) {
        // The status tells of a delete that failed, inUse of one that was refused, so a good
        // status alone does not mean that the row is gone.
        std::optional<ValueRefusal> inUse;
        const Status st =
            deletePanelRow(runState().dataConnection, m_choice, m_model->rowValues(row), &inUse);
        if (!st.ok()) {
            logError(QStringLiteral("MASTER-DELETE"), st.error());
            messageBox().warn(st.error().description);
        } else if (inUse) {
            showMessage(inUse->messageNumber, inUse->english);
        }
    }
    // Runs after a No as well, so a pending new row is dropped here whatever the answer.
    loadPanel();
}

void PreferencesWindow::deleteAllTestData()
{
    if (!messageBox().askYesNo(
            languageText(832, QStringLiteral("All test data including answer keys and test "
                                             "definition will be erased, continue?")),
            languageText(833, QStringLiteral("DELETE ALL"))))
        return;
    // The namespace is needed: the bare name would find this method, which takes no connection.
    const Status st = vendrel::deleteAllTestData(runState().dataConnection);
    if (!st.ok()) {
        logError(QStringLiteral("MASTER-DELALL"), st.error());
        messageBox().warn(st.error().description);
        return;
    }
    showMessage(834, QStringLiteral("ALL TEST DATA DELETED!"));
}

void PreferencesWindow::checkSqlConnection()
{
    // Only the kind of the target is set; the other fields keep their defaults. The connection is
    // opened just to see whether that works and is closed at once.
    ConnectionTarget exchange;
    exchange.kind = DbServer;
    auto conn = database().openExchangeServer(exchange);
    if (conn.ok()) {
        conn->close();
        showMessage(831, QStringLiteral("SQL CONNECTION SUCCESSFUL!"));
    } else {
        messageBox().warn(languageText(604, QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!")) +
                          QLatin1Char('\n') + conn.error().description);
    }
}

void PreferencesWindow::changePassword()
{
    PasswordDialog dialog(this, PasswordDialog::Face::Change);
    // Must be set before exec, which returns only when the dialog has been closed.
    dialog.passwordKind = 0;
    dialog.exec();
}

void PreferencesWindow::printList()
{
    if (!m_model) return;
    const int p = m_choice.panel;
    QString report, listTitle;
    if (p == panels::Subjects) {
        report = QStringLiteral("6SUBJECT");
        listTitle = QStringLiteral("LIST OF ALL SUBJECTS");
    } else if (p == panels::TopicTags) {
        report = QStringLiteral("6TOPIC");
        listTitle = QStringLiteral("LIST OF ALL TOPICS");
    } else if (p == panels::Reports) {
        report = QStringLiteral("00REPORTS");
        listTitle = QStringLiteral("LIST OF ALL REPORTS");
    } else {
        // The panels handled above are the ones for which the constructor shows the print button.
        // A further printable panel needs an entry in both places.
        return;
    }
    // Printed through the shared report adapter, with the rows now in the grid.
    PrintFlags flags;
    flags.directPrint = false;
    flags.printButtons = true;
    flags.exportButton = true;
    const Status st = reportAdapter().printReport(
        reportOptions(runState()),
        ReportHeadings{runState().GORGNAME, listTitle, QStringLiteral("All Records")}, report,
        m_model->recordset(), flags);
    if (!st.ok()) {
        showPlainMessage(st.error().description);
        logError(QStringLiteral("MASTER-PRINT"), st.error());
    }
}

void PreferencesWindow::showHelp()
{
    if (!m_panel) return;
    QString query = QStringLiteral("/webinfo/Help.aspx?ModuleId=%1").arg(m_panel->helpModuleId);
    // The topic is added only when the panel has one; without it the address names the module
    // alone.
    if (m_panel->helpTopicId) query += QStringLiteral("&TopID=%1").arg(m_panel->helpTopicId);
    openAddress(makerPage(query + QStringLiteral("&GRP=DUZ")));
}

void PreferencesWindow::showMessage(int number, const QString& english, const QString& suffix)
{
    // Number 0 stands for a message without an entry in the language table, so its English text is
    // used as it is. The suffix is added after the lookup and is never translated.
    messageBox().warn((number != 0 ? languageText(number, english) : english) + suffix);
}

void PreferencesWindow::saveSheetSettings()
{
    // A sheet number of 0 or less means that the general settings themselves are being edited. The
    // model has already written those, and there is no sheet to copy them to.
    if (m_choice.panel != panels::Settings || m_request.sheetId <= 0) return;
    const Status st = SheetSettingsStore(runState().dataConnection)
                          .saveSheetSettings(m_request.sheetId, runState().dataConnection, true);
    if (!st.ok()) logError(QStringLiteral("MASTER-SHEETSAVE"), st.error());
}

void PreferencesWindow::showWriteFailure(const char* tag, const Error& error)
{
    // The engine's words go to the log; the operator reads the program's.
    logError(QString::fromLatin1(tag), error);
    messageBox().warn(
        QStringLiteral("THE CHANGE COULD NOT BE SAVED. THE PROGRAM'S LOG (debug.log) HOLDS WHY."));
}

void PreferencesWindow::closeWindow()
{
    // Lets the closing work run only once. A second pass would come after the general values are
    // back and would save them as the sheet's own.
    if (m_closing) return;
    m_closing = true;
    if (m_choice.panel == panels::Settings && m_request.sheetId > 0) {
        // The sheet is saved while the connection still holds its values; after the restore they
        // would be gone from there.
        saveSheetSettings();
        if (m_generalSettings) {
            const Status st = m_generalSettings->restore(runState().dataConnection);
            if (!st.ok()) logError(QStringLiteral("MASTER-RESTORE"), st.error());
        }
    }
    // The base class is called directly, and accept rather than reject, because reject is
    // overridden to come back to this method.
    QDialog::accept();
}

// QDialog calls this for Escape. Without the override the window would go away with the sheet's
// values still in place of the general ones.
void PreferencesWindow::reject()
{
    closeWindow();
}

void PreferencesWindow::closeEvent(QCloseEvent* event)
{
    // The first close event is turned down and closeWindow does the closing instead. Once
    // m_closing is set, an event goes on to QDialog, so the two do not call each other without
    // end.
    if (!m_closing) {
        event->ignore();
        closeWindow();
        return;
    }
    QDialog::closeEvent(event);
}

void PreferencesWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    // Measured at each resize, since the visible buttons and their translated captions decide the
    // width. The row then sits 8 pixels from the right edge.
    m_buttons->adjustSize();
    m_buttons->move(w - m_buttons->width() - px(120), px(120));
    // The grid starts 8 pixels below the hint or the buttons, whichever reaches lower. In a window
    // 859 by 505 with top at 60 it becomes 843 wide and 439 high.
    const int top = std::max(m_deleteHint->geometry().bottom(), m_buttons->geometry().bottom()) + px(120);
    // A window too low for the grid leaves it as it was, so its height never becomes negative.
    if (h - top - px(100) < 0) return;
    m_grid->setGeometry(px(120), top, w - px(240), h - top - px(100));
    sizeColumns();
}

void PreferencesWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The load in the constructor sized the columns before the window was shown, when the grid did
    // not yet have its final width.
    sizeColumns();
}

bool PreferencesWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the grid and on its viewport. Returning true ends the key press here, so
    // that neither the grid nor an open editor acts on it as well.
    if (isRowDeleteKey(m_grid, this, watched, event)) {
        deleteCurrentRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vendrel
