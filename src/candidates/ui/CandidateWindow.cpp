/*
 * Keeps a searchable list of candidates and a set of record boxes in step with the candidate
 * table. Rows pass from the database into a list model, then through a filter model into the view;
 * a row the operator picks fills the boxes, and typing in the boxes feeds the filter. Hidden box 0
 * decides whether a save changes a record or adds one. The remembered group steers loading,
 * printing, the workbook and group deletion. Changes to the table end in reloadLists, which reads
 * groups and rows afresh. Fetching members needs a successful connect first, because that call
 * creates the source the fetch reads.
 */
#include "candidates/ui/CandidateWindow.h"

#include "candidates/CandidateOutput.h"
#include "candidates/MemberFetch.h"
#include "candidates/ui/WindowPrompts.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/Registry.h"
#include "core/RunState.h"
#include "core/ui/BarProgress.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "export/WorkbookWriter.h"
#include "platform/ProgramSettingIds.h"
#include "reports/ReportAdapter.h"
#include "reports/ReportTemplateFiles.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vendrel {

using namespace candidates;
using namespace candidates::ui;

namespace {

} // namespace

// The order matters: the controls must exist before the font, the labels and the lists can reach
// them, and the heading is enlarged after the standard font so that it grows from that font and is
// not overwritten by it. A heading of 9 points becomes 13.
CandidateWindow::CandidateWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CANDIDATE"));
    setWindowTitle(QStringLiteral("CANDIDATE RECORDS"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    buildControls();
    applyStandardFont(this);
    // Once, not at each load: the settings window's return loads again.
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    m_heading->setFont(bold);
    loadSettings();
    reloadLists();
}

CandidateWindow::~CandidateWindow() = default;

// ---- Controls ------------------------------------------------------------------

void CandidateWindow::buildControls()
{
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_heading = new QLabel(QStringLiteral("CANDIDATE RECORDS PANEL"));
    m_heading->setObjectName(QStringLiteral("Label_0"));
    top->addWidget(m_heading, 1);
    auto* help = helpButton();
    auto* close = closeButton();
    top->addWidget(help);
    top->addWidget(close);
    outer->addLayout(top);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* above = new QHBoxLayout;
    m_hint = new QLabel(QStringLiteral("Click on the column header to change record display order"));
    m_hint->setObjectName(QStringLiteral("Label_1"));
    above->addWidget(m_hint, 1, Qt::AlignBottom);
    auto* groupFrame = new QWidget;
    groupFrame->setObjectName(QStringLiteral("fraGroup"));
    auto* group = new QHBoxLayout(groupFrame);
    group->setContentsMargins(0, 0, 0, 0);
    m_groupLabel = new QLabel(QStringLiteral("FILTER GROUP"));
    m_groupLabel->setObjectName(QStringLiteral("Label1_5"));
    m_groups = new QComboBox;
    m_groups->setObjectName(QStringLiteral("DataComboGroup"));
    m_groups->setMinimumWidth(200);
    group->addWidget(m_groupLabel);
    group->addWidget(m_groups);
    above->addWidget(groupFrame);
    left->addLayout(above);

    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("DataGrid1Caption"));
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setStyleSheet(QStringLiteral("background:#dfe6ee; padding:3px; font-weight:bold"));
    left->addWidget(m_count);
    // The view shows the filter, never the model itself, so row numbers coming from the view are
    // filter rows. Both models belong to the window and are deleted with it.
    m_model = new CandidateListModel(this);
    m_filter = new CandidateFilterModel(this);
    m_filter->setSourceModel(m_model);
    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("DataGrid1"));
    m_list->setModel(m_filter);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    m_list->horizontalHeader()->setSortIndicatorShown(false);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    // Hidden after setModel, because the header has no columns to hide until a model is set. The
    // column stays in the model, where onRowChanged reads the record's key from it.
    m_list->setColumnHidden(CandidateListModel::IdColumn, true);
    m_list->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(m_list, 1);
    body->addLayout(left, 1);
    body->addWidget(buildRecordPanel());
    outer->addLayout(body, 1);

    connect(help, &QPushButton::clicked, this, [] {
        openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=24&TopID=87&GRP=DUZ")));
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The activated signal comes from the operator's choice alone, so reloadLists can refill the
    // list and set its index without starting another load from here.
    connect(m_groups, qOverload<int>(&QComboBox::activated), this, [this] {
        m_rememberedGroup = m_groups->currentData().toString();
        loadCandidateList();
    });
    // The selection model is the one setModel created above. Setting another model on the view
    // later would create a new one and leave this connection behind.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onRowChanged(current); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CandidateWindow::onHeaderClicked);
}

QWidget* CandidateWindow::buildRecordPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("FrameOP"));
    panel->setFixedWidth(380);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 0, 0, 0);

    auto* labelsRow = new QHBoxLayout;
    labelsRow->addStretch();
    m_labelsButton = commandButton("Image2", "FIELD LABELS...");
    m_labelsButton->setToolTip(QStringLiteral("Change the field labels (setting 48)"));
    m_labelsButton->setFlat(true);
    labelsRow->addWidget(m_labelsButton);
    layout->addLayout(labelsRow);

    // Caption names as the window has always had them, in field order.
    static const char* captionNames[] = {"Label1_3", "Label1_0", "Label1_1", "Label1_2", "Label1_4"};
    // Indexed by box, with the hidden key first, whereas the caption names are indexed by field
    // and so lie one place lower.
    static const char* tags[] = {"ID-D1", "STID-D2", "NAME-D2", "FATHER-D2", "CLASS-D2", "PHONE-D2"};
    auto* form = new QGridLayout;
    form->setVerticalSpacing(2);
    // Runs one past the field count because box 0 is the key: box n shows field n - 1. Caption and
    // box take two grid rows per field, so box 3 has its caption in row 4 and its edit in row 5.
    for (int box = 0; box <= CandidateFieldCount; ++box) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Text1_%1").arg(box));
        edit->setProperty("tag", QString::fromLatin1(tags[box]));
        m_boxes[box] = edit;
        if (box == 0) {
            // The edited record's key: kept, never shown.
            edit->hide();
            layout->addWidget(edit);
            continue;
        }
        auto* caption = new QLabel;
        caption->setObjectName(QString::fromLatin1(captionNames[box - 1]));
        // The candidate ID, the name and the group are what a record is found by.
        if (box == 1 || box == 2 || box == 4) caption->setStyleSheet(QStringLiteral("color:#c00000"));
        m_captions[box - 1] = caption;
        form->addWidget(caption, (box - 1) * 2, 0);
        form->addWidget(edit, (box - 1) * 2 + 1, 0);
        // No length limit on the box itself: a chosen row longer than the
        // limit must reach the box whole, or its save would cut the stored text.
        edit->installEventFilter(this);
        // The textEdited signal is raised by typing and not by setText, so filling the boxes from
        // a chosen row, or clearing them, starts no search.
        connect(edit, &QLineEdit::textEdited, this, [this, box] { onBoxEdited(box); });
        // Enter raises no focus change, so the length has to be checked here before the save.
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (!keptInOverlongBox()) saveRecord();
        });
    }
    layout->addLayout(form);
    layout->addSpacing(6);

    m_save = commandButton("Command1_0", "&SUBMIT");
    m_delete = commandButton("Command1_1", "&DELETE");
    m_delete->setEnabled(false);
    m_print = commandButton("Command1_3", "&LIST");
    m_deleteAll = commandButton("Command1_7", "DELETE &ALL");
    m_clear = commandButton("Command1_8", "CL&EAR");
    m_import = commandButton("Command1_4", "&IMPORT CANDIDATE NAMES FROM EXCEL");
    m_export = commandButton("Command1_2", "E&XPORT TO EXCEL");
    m_exportSql = commandButton("CMDSQL", "EXPORT TO S&QL");
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_save, 0, 0);
    buttons->addWidget(m_delete, 0, 1);
    buttons->addWidget(m_print, 0, 2);
    buttons->addWidget(m_deleteAll, 1, 0, 1, 2);
    buttons->addWidget(m_clear, 1, 2);
    buttons->addWidget(m_import, 2, 0, 1, 3);
    auto* exports = new QHBoxLayout;
    exports->addWidget(m_export);
    exports->addWidget(m_exportSql);
    buttons->addLayout(exports, 3, 0, 1, 3);
    layout->addLayout(buttons);
    // The copy goes to the server of the read-data tables: only such installations offer it.
    m_exportSql->setVisible(runState().install.readStore);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(10);
    // The hidden bar keeps its place in the layout, so the frame below does not jump when a task
    // shows and hides it.
    auto policy = m_progress->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(policy);
    m_progress->hide();
    layout->addWidget(m_progress);

    layout->addWidget(buildMemberFrame());
    layout->addStretch();

    // A button does nothing while the box it would take the focus from is too long.
    const auto onClick = [this](QPushButton* button, auto action) {
        // The action is copied into the connection, since the helper and its arguments are gone by
        // the time a button is clicked.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (!keptInOverlongBox()) action();
        });
    };
    onClick(m_save, [this] { saveRecord(); });
    onClick(m_delete, [this] { deleteRecord(); });
    onClick(m_print, [this] { printList(); });
    onClick(m_deleteAll, [this] { deleteGroupOrAll(); });
    // The reload drops the search and the sort and the boxes are emptied after it. The chosen
    // group stays.
    onClick(m_clear, [this] {
        reloadLists();
        clearEntry();
    });
    onClick(m_import, [this] { moduleOpener().open(QStringLiteral("IMPORT"), {}, this); });
    onClick(m_export, [this] { exportWorkbook(); });
    onClick(m_exportSql, [this] { copyToServer(); });
    connect(m_labelsButton, &QPushButton::clicked, this, &CandidateWindow::openFieldLabels);
    return panel;
}

QGroupBox* CandidateWindow::buildMemberFrame()
{
    m_memberFrame = new QGroupBox(QStringLiteral("IMPORT CANDIDATES FROM ONLINE CORVALE"));
    m_memberFrame->setObjectName(QStringLiteral("FrameOCorvale"));
    auto* grid = new QGridLayout(m_memberFrame);
    m_server = new QLineEdit;
    m_server->setObjectName(QStringLiteral("TextSQLSERVER"));
    // The box's own label stays hidden: only the tool tip names it.
    m_server->setToolTip(QStringLiteral("SERVER NAME / IP OF ONLINE CORVALE"));
    m_serverUser = new QLineEdit;
    m_serverUser->setObjectName(QStringLiteral("txtMemberUser"));
    m_serverUser->setPlaceholderText(QStringLiteral("LOGIN"));
    m_serverUser->setToolTip(QStringLiteral("Login of a server that this installation does not host"));
    m_serverPassword = new QLineEdit;
    m_serverPassword->setObjectName(QStringLiteral("txtMemberPassword"));
    m_serverPassword->setPlaceholderText(QStringLiteral("PASSWORD"));
    m_serverPassword->setEchoMode(QLineEdit::Password);
    m_students = new QRadioButton(QStringLiteral("Students"));
    m_students->setObjectName(QStringLiteral("optMemTYpe_0"));
    m_students->setChecked(true);
    m_enquiries = new QRadioButton(QStringLiteral("Enquiries"));
    m_enquiries->setObjectName(QStringLiteral("optMemTYpe_1"));
    m_connect = commandButton("Command1_5", "&CONNECT");
    auto* branchLabel = new QLabel(QStringLiteral("BRANCH"));
    branchLabel->setObjectName(QStringLiteral("Label3"));
    m_branches = new QComboBox;
    m_branches->setObjectName(QStringLiteral("DataComboBRANCH"));
    m_allBranches = new QCheckBox(QStringLiteral("ALL"));
    m_allBranches->setObjectName(QStringLiteral("CheckALL"));
    m_fetch = commandButton("Command1_6", "I&MPORT");

    grid->addWidget(m_server, 0, 0, 1, 3);
    grid->addWidget(m_serverUser, 1, 0, 1, 2);
    grid->addWidget(m_serverPassword, 1, 2);
    grid->addWidget(m_students, 2, 0);
    grid->addWidget(m_enquiries, 2, 1);
    grid->addWidget(m_connect, 2, 2);
    grid->addWidget(branchLabel, 3, 0);
    grid->addWidget(m_branches, 3, 1);
    grid->addWidget(m_allBranches, 3, 2);
    grid->addWidget(m_fetch, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // Branch list, ALL tick and import button stay off until connectMemberServer has read the
    // branches.
    enableMemberImport(false);

    connect(m_connect, &QPushButton::clicked, this, &CandidateWindow::connectMemberServer);
    connect(m_fetch, &QPushButton::clicked, this, &CandidateWindow::fetchMembers);
    return m_memberFrame;
}

// Runs at the start and again after the field labels were changed, so whatever it sets must bear
// being set twice. It also puts the remembered server name back into its box.
void CandidateWindow::loadSettings()
{
    // The remembered name is the last server that a connection was opened to; without one the
    // installation's default server is offered.
    const QString remembered = Registry::text(MemberServerRegistryValue);
    m_server->setText(remembered.isEmpty() ? runState().install.defaultServer : remembered);
    // The same labels go to the captions, the list's headers and, through m_labels, the duplicate
    // message and the exported workbook.
    m_labels = readFieldLabels(runState().dataConnection);
    for (int f = 0; f < CandidateFieldCount; ++f)
        m_captions[f]->setText(m_labels[f]);
    m_model->setLabels(m_labels);
    applyLanguage();
}

void CandidateWindow::applyLanguage()
{
    setLanguageCaption(958, m_heading, {});
    setLanguageCaption(959, m_hint, {});
    setLanguageCaption(963, m_groupLabel, {});
    setLanguageCaption(116, m_save, {});
    setLanguageCaption(80, m_delete, {});
    setLanguageCaption(964, m_print, {});
    setLanguageCaption(833, m_deleteAll, {});
    setLanguageCaption(708, m_clear, {});
    setLanguageCaption(965, m_import, {});
    setLanguageCaption(966, m_export, {});
    setLanguageCaption(1088, m_exportSql, {});
    setLanguageCaption(967, m_memberFrame, {});
    setLanguageCaption(968, m_students, {});
    setLanguageCaption(969, m_enquiries, {});
    setLanguageCaption(970, m_connect, {});
    // This label has no field of its own and is found by the object name given in
    // buildMemberFrame; the two names must stay equal.
    setLanguageCaption(52, findChild<QLabel*>(QStringLiteral("Label3")), {});
    setLanguageCaption(275, m_allBranches, {});
    setLanguageCaption(490, m_fetch, {});
}

// ---- Lists ---------------------------------------------------------------------

QString CandidateWindow::chosenGroup() const
{
    // Taken from the remembered value and not from the combo box, which has no current entry when
    // the group is missing from the list or the groups could not be read.
    return m_rememberedGroup;
}

void CandidateWindow::reloadLists()
{
    // Copied before the list is emptied and used afterwards to find the same group again among the
    // new entries.
    const QString kept = chosenGroup();
    auto groups = loadGroups(runState().dataConnection);
    // Emptied before the result is checked, so a failed read leaves no outdated groups to choose
    // from.
    m_groups->clear();
    if (reportFailure(groups.status(), "CAND-GROUPS")) {
        for (const GroupEntry& g : *groups)
            m_groups->addItem(g.caption, g.bound);
        // The remembered group stays chosen through every reload; one that is
        // gone (its rows deleted) still chooses the list, which is then empty.
        m_groups->setCurrentIndex(m_groups->findData(kept));
    }
    // Runs even when the groups could not be read; the remembered group still limits the rows.
    loadCandidateList();
}

void CandidateWindow::loadCandidateList()
{
    auto rows = loadCandidates(runState().dataConnection, chosenGroup());
    // A failed read is told and then treated as an empty result, so the rows of a former group do
    // not stay on show under the new one.
    if (!reportFailure(rows.status(), "CAND-LIST")) rows = std::vector<CandidateRow>{};
    // Set for the rest of the method and put back on leaving it. Without it, a row that becomes
    // current during the refill would overwrite the boxes.
    const QScopedValueRollback<bool> changing(m_listChanging, true);
    // The former search and sort are dropped before the new rows arrive, and the header's arrow
    // goes with them.
    m_filter->reset();
    m_list->horizontalHeader()->setSortIndicatorShown(false);
    m_model->setRows(std::move(*rows));
    // Counts the model's rows, not the filter's, so the caption gives the size of the loaded group
    // and does not shrink while the operator searches.
    m_count->setText(text(676, "Records") + QLatin1Char(':') + QString::number(m_model->rowCount()));
    layOutColumns();
}

void CandidateWindow::layOutColumns()
{
    // The shares of the list's width that the fields have always had; the
    // last field takes what is left (about a quarter), so the list never
    // scrolls sideways.
    static constexpr double shares[CandidateFieldCount - 1] = {0.10, 0.25, 0.20, 0.20};
    // The viewport leaves out the scroll bar and the frame. With a width of 600 the four shares
    // give 60, 150, 120 and 120, and the stretched last column fills the remaining 150.
    const int width = m_list->viewport()->width();
    for (int f = 0; f < CandidateFieldCount - 1; ++f)
        m_list->setColumnWidth(CandidateListModel::FirstFieldColumn + f, int(width * shares[f]));
}

void CandidateWindow::onHeaderClicked(int column)
{
    const QScopedValueRollback<bool> changing(m_listChanging, true);
    // The filter decides the direction and hands it back; the header only displays it, since the
    // view's own sorting is not switched on.
    const Qt::SortOrder order = m_filter->toggleSort(column);
    m_list->horizontalHeader()->setSortIndicatorShown(true);
    m_list->horizontalHeader()->setSortIndicator(column, order);
}

// Copies the chosen row into the boxes, the hidden key included, which turns the next save into a
// change of that record and makes deletion possible.
void CandidateWindow::onRowChanged(const QModelIndex& current)
{
    // An invalid index means that no row is current any more; the boxes then keep what they hold.
    if (!current.isValid() || m_listChanging) return;
    // Model columns and boxes share one numbering, column 0 being the key, so ColumnCount must not
    // exceed the number of boxes. The values are read through the filter because the row number
    // counts its sorted and searched rows.
    for (int column = 0; column < CandidateListModel::ColumnCount; ++column)
        m_boxes[column]->setText(m_filter->index(current.row(), column).data().toString());
    m_delete->setEnabled(true);
}

// Turns the typed texts into the list's search. Box 0 is left alone, so typing over a chosen row
// still edits that record until the entry is cleared.
void CandidateWindow::onBoxEdited(int box)
{
    if (box == 1) {
        // The candidate ID takes no quote, wildcard or punctuation, and upper case only.
        QLineEdit* id = m_boxes[1];
        const QString kept = candidateIdKeyText(id->text());
        if (kept != id->text()) {
            // Worked out before setText, which moves the cursor to the end. If a quote typed into
            // ABC gives AB'C with the cursor at 3, one character is dropped and the cursor goes to
            // 3 - (4 - 3) = 2, where it was before.
            const int cursor = id->cursorPosition() - (id->text().size() - kept.size());
            id->setText(kept);
            id->setCursorPosition(std::max(0, cursor));
        }
    }
    CandidateFilterModel::SearchTexts search;
    // The search counts fields from 0 and skips the key box, so search[0] holds the candidate ID.
    for (int f = 0; f < CandidateFieldCount; ++f)
        search[f] = m_boxes[f + 1]->text();
    // This load also drops a sort chosen by header click, which a mere emptying of the filter
    // would not have to do.
    if (std::all_of(search.begin(), search.end(), [](const QString& t) { return t.isEmpty(); })) {
        // The last search text emptied: the list comes afresh from the table.
        loadCandidateList();
        return;
    }
    // A search can remove the current row and make another one current. Without the flag that row
    // would be copied into the boxes and replace the text being typed.
    const QScopedValueRollback<bool> changing(m_listChanging, true);
    m_filter->setSearch(search);
}

// Watches the focus of the visible boxes so that a text over the length limit is refused when its
// box is left. It observes only: the events go on to their normal handling.
bool CandidateWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The search starts after the hidden key box, and the distance from the beginning gives the
    // box number used elsewhere.
    const auto box = std::find(m_boxes.begin() + 1, m_boxes.end(), watched);
    if (box == m_boxes.end()) return QWidget::eventFilter(watched, event);
    const int index = int(box - m_boxes.begin());
    if (event->type() == QEvent::FocusIn) {
        m_lastFocusedBox = index;
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Losing the focus to a message or another window is no leaving of the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Marks a refusal as pending until the timer runs, so that keptInOverlongBox does not
            // tell the same thing a second time in between.
            m_leavingBox = index;
            // Put off until the event loop is reached again, because a message opened inside the
            // focus change would itself move the focus while that change is still under way.
            QTimer::singleShot(0, this, [this, index] {
                m_leavingBox = 0;
                refuseOverlongBox(index);
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gives true when the box was too long, after telling so and returning the focus to it. A text of
// exactly the maximum length passes.
bool CandidateWindow::refuseOverlongBox(int box)
{
    QLineEdit* edit = m_boxes[box];
    if (edit->text().size() <= MaxFieldLength) return false;
    // The box is the one being left, whether or not its focus comes back as an
    // event: a window that is not reactivated after the message sends none.
    m_lastFocusedBox = box;
    tell(text(813, "STRING LENGTH") + QStringLiteral(" > ") + QString::number(MaxFieldLength));
    // Set after the message is closed, so that the operator is back in the box that needs
    // shortening.
    edit->setFocus();
    return true;
}

// Asked before a button's action or Enter's save: true means that the last focused box is too long
// and the action must not run.
bool CandidateWindow::keptInOverlongBox()
{
    // Zero stands for no box focused yet. The last box is remembered because a click on a button
    // has already taken the focus away from it.
    if (m_lastFocusedBox <= 0 || m_boxes[m_lastFocusedBox]->text().size() <= MaxFieldLength) return false;
    // A box that has just lost the focus says so once its focus-out is
    // handled; otherwise (Enter in the box, or a window whose focus did not
    // come back after the last message) it says so now.
    if (m_leavingBox != m_lastFocusedBox) refuseOverlongBox(m_lastFocusedBox);
    return true;
}

void CandidateWindow::clearEntry()
{
    // Takes in the hidden key box, which is what makes the next save add a record. Clearing raises
    // no textEdited, so the list's search stays as it was until a reload.
    for (QLineEdit* box : m_boxes)
        box->clear();
    m_delete->setEnabled(false);
}

// ---- Records -------------------------------------------------------------------

void CandidateWindow::saveRecord()
{
    // Adds a record or changes the chosen one in three steps: required texts, use of the candidate
    // ID, then the save. On each early return the boxes keep their text for correction.
    BusyCursor busy;
    // Box 1, the candidate ID, and box 2 must be filled; the other fields may stay empty.
    for (int box : {1, 2}) {
        if (m_boxes[box]->text().isEmpty()) {
            tell(text(855, "EMPTY SUBMISSION!"));
            m_boxes[box]->setFocus();
            return;
        }
    }
    CandidateEntry entry;
    bool ok = false;
    // An empty key box does not convert, so the entry keeps no ID and is saved as new. A key box
    // holding 17 makes it a change of record 17.
    const qint64 edited = m_boxes[0]->text().trimmed().toLongLong(&ok);
    if (ok) entry.id = edited;
    for (int f = 0; f < CandidateFieldCount; ++f)
        entry.texts[f] = m_boxes[f + 1]->text();

    const QString taken =
        text(449, "DUPLICATE") + QLatin1Char(' ') + m_labels[CandidateIdField] + QLatin1Char('!');
    // The entry's own key goes along, so that an ID found in the record being edited can be told
    // from one found in another record.
    auto use = candidateIdUse(runState().dataConnection, entry.texts[CandidateIdField], entry.id);
    if (!reportFailure(use.status(), "CAND-SAVE")) return;
    if (*use == IdUse::OtherRecord) {
        // Another record holds the ID: saving would leave two rows with it.
        if (!entry.id) tell(text(881, "DUPLICATE RECORDS!"));
        tell(taken);
        m_boxes[1]->setFocus();
        return;
    }
    // The question is asked when the ID belongs to the record being edited. An ID not yet in use
    // is saved without it.
    if (*use == IdUse::SameRecord && !ask(text(870, "RECORD ALREADY EXISTS, DO YOU WANT TO CHANGE?"))) return;
    auto saved = saveCandidate(runState().dataConnection, entry);
    // The save can still report the ID as taken after the check above has passed, and this is told
    // in the same words and not as a general failure.
    if (!saved && saved.error().number == CandidateIdTaken) {
        tell(taken);
        return;
    }
    if (!reportFailure(saved.status(), "CAND-SAVE")) return;
    // The groups are read again along with the rows, since the saved record may carry a group that
    // the list did not have.
    clearEntry();
    reloadLists();
}

void CandidateWindow::deleteRecord()
{
    bool ok = false;
    // Goes by the hidden key, not by the visible candidate ID, which may have been typed over
    // since the row was chosen. Without a chosen record nothing happens and nothing is asked.
    const qint64 id = m_boxes[0]->text().trimmed().toLongLong(&ok);
    if (!ok || !ask(text(1103, "DELETE THIS RECORD?"))) return;
    BusyCursor busy;
    // After a failure the boxes keep the record, so the operator can try again.
    if (!reportFailure(deleteCandidate(runState().dataConnection, id), "CAND-DELETE")) return;
    reloadLists();
    clearEntry();
}

void CandidateWindow::deleteGroupOrAll()
{
    // Taken once, so that the question and the deletion concern the same group. An empty group
    // stands for the whole table. A search typed into the boxes does not narrow the deletion: rows
    // it hides go too.
    const QString group = chosenGroup();
    if (!ask(group.isEmpty() ? text(1105, "DELETE ALL RECORDS?") : text(1104, "DELETE FILTER RECORDS?")))
        return;
    BusyCursor busy;
    if (!reportFailure(deleteCandidates(runState().dataConnection, group), "CAND-DELETEALL")) return;
    reloadLists();
    clearEntry();
    tell(text(1106, "ALL RECORDS DELETED!"));
}

void CandidateWindow::openFieldLabels()
{
    PreferencesRequest request;
    request.panel = 0;
    request.masterIds = QString::number(settings::CandidateFieldCaptions);
    // Three quarters of this window's size: 800 by 600 gives 600 by 450.
    request.size = size() * 3 / 4;
    openPreferences(request, this);
    // Labels come first, so the headers are right when the list is loaded below.
    loadSettings();
    // Must precede reloadLists, which reads the remembered group. Afterwards the list shows the
    // candidates of all groups.
    m_rememberedGroup.clear();
    reloadLists();
}

// ---- Output --------------------------------------------------------------------

void CandidateWindow::printList()
{
    BusyCursor busy;
    const QString group = chosenGroup();
    // Read from the table by group, so the search and the sort on the screen have no effect on the
    // printed list.
    auto rows = candidatePrintRows(runState().dataConnection, group);
    if (!reportFailure(rows.status(), "CAND-LIST")) return;
    PrintFlags flags;
    const Status shown = reportAdapter().printReport(reportOptions(runState()),
                                                     candidateListHeadings(runState().GORGNAME, group),
                                                     CandidateListReport, *rows, flags);
    // A printing failure is logged and shown with its bare description, unlike the database
    // failures above it.
    if (!shown) {
        logError(QStringLiteral("CAND-PRINT"), shown.error());
        showPlainMessage(shown.error().description);
    }
}

void CandidateWindow::exportWorkbook()
{
    BusyCursor busy;
    // Covers the chosen group whatever is being searched, with the current field labels for its
    // columns.
    auto table = candidateExportTable(runState().dataConnection, chosenGroup(), m_labels);
    if (!reportFailure(table.status(), "CAND-EXPORT")) return;
    // A group without candidates gives no workbook and asks nothing.
    if (table->recordCount() == 0) return;
    const QString file =
        withSlash(runState().GDATAPATH) + candidateExportFileName(QDateTime::currentDateTime());
    // With protection on, the workbook is locked with the panel password.
    auto password = exportOpenPassword(QString(), this);
    if (!reportFailure(password.status(), "CAND-EXPORT")) return;
    {
        // Lives in its own block so that it has ended before the question about opening the file
        // appears.
        BarProgress progress(
            m_progress, nullptr,
            {.atStart = BarProgressOptions::Start::ShowEmpty, .atEnd = BarProgressOptions::End::Hide});
        // The writer's failure is told as the workbook writer tells it, in the plain box.
        if (const Status written = writeCandidateWorkbook(*table, file, *password, progress); !written) {
            showPlainMessage(exports::writerFailureText(written.error()));
            return;
        }
    }
    if (ask(text(1107, "CANDIDATE NAMES EXPORTED, DO YOU WANT OPEN FILE?") + QStringLiteral("\r[") + file +
            QLatin1Char(']')))
        openAddress(QUrl::fromLocalFile(file));
}

void CandidateWindow::copyToServer()
{
    // The button is hidden on other installations, but the method is public and can be called
    // without it.
    if (!runState().install.readStore) return;
    BusyCursor busy;
    ConnectionTarget connection;
    connection.purpose = QStringLiteral("CANDIDATE");
    auto server = database().openExchangeServer(connection);
    // No server means nothing was copied; the general text is followed by the server's own reason.
    if (!server) {
        tell(text(604, "UNABLE TO CONNECT WITH SQL SERVER!") + QStringLiteral("\r\n") +
             server.error().description);
        return;
    }
    // The rows as the list shows them: the search and the sort in force.
    if (!reportFailure(copyCandidatesToServer(*server, m_filter->shownRows()), "CAND-SQL")) return;
    tell(text(1102, "RECORDS EXPORTED!"));
}

// ---- Member server -------------------------------------------------------------

void CandidateWindow::enableMemberImport(bool on)
{
    // These three belong together: a branch or the ALL tick has meaning only while an import is
    // possible.
    m_allBranches->setEnabled(on);
    m_branches->setEnabled(on);
    m_fetch->setEnabled(on);
}

void CandidateWindow::connectMemberServer()
{
    BusyCursor busy;
    // The former connection and its branches go first, so a failed attempt cannot leave the window
    // importing from the server used before.
    m_members.reset();
    m_branches->clear();
    enableMemberImport(false);
    // Trimming serves this check alone; the name is passed on and remembered as typed.
    if (m_server->text().trimmed().isEmpty()) {
        tell(text(1108, "ENTER SERVER IP / NAME!"));
        m_server->setFocus();
        return;
    }
    auto db = openMemberServer({m_server->text(), m_serverUser->text(), m_serverPassword->text()},
                               runState().install.siteCode);
    if (!db) {
        logError(QStringLiteral("CAND-CONNECT"), db.error());
        // Some failures have a message of their own; an empty one falls back to the general text.
        const QString reason = Database::connectionFailureMessage(db.error());
        tell(reason.isEmpty() ? text(604, "UNABLE TO CONNECT WITH SQL SERVER!") : reason);
        return;
    }
    // Remembered once the connection has been opened, so a mistyped name does not replace a good
    // one.
    Registry::setText(MemberServerRegistryValue, m_server->text());
    m_members = std::make_unique<ConnectionMemberSource>(*db);
    auto branches = memberBranches(*m_members);
    // The import controls are still off at this point and stay so when the branches cannot be
    // read.
    if (!reportFailure(branches.status(), "CAND-BRANCHES")) return;
    for (const MemberBranch& b : *branches)
        m_branches->addItem(b.name, b.id);
    // A filled combo box selects its first entry by itself. Taking that away forces a deliberate
    // choice of a branch or of ALL.
    m_branches->setCurrentIndex(-1);
    enableMemberImport(true);
}

void CandidateWindow::fetchMembers()
{
    // Set by connectMemberServer; without a source there is nothing to read from.
    if (!m_members) return;
    if (m_branches->currentIndex() < 0 && !m_allBranches->isChecked()) {
        tell(text(1109, "SELECT BRANCH!"));
        m_branches->setFocus();
        return;
    }
    BusyCursor busy;
    MemberQuery query;
    query.module = m_students->isChecked() ? StudentModule : EnquiryModule;
    // With ALL ticked the branch keeps its default value, and a branch still chosen in the list is
    // ignored.
    if (!m_allBranches->isChecked()) query.branch = m_branches->currentData().toLongLong();
    // Whatever stops the fetch is shown as "ERROR#", its number and reason.
    auto selection = readMembers(*m_members, query);
    if (!reportTrappedError(selection.status(), "CAND-FETCH")) return;
    // The link values stay for the rest of the run, for every later reader of the member database.
    RunState& run = runState();
    // Kept before the members are stored and even when none were found. The manual marks window
    // builds its member group link from these three values.
    run.GLINKMODID = selection->link.module;
    run.GLINKCOLNO = selection->link.classColumn;
    run.GLINKGRPMSTID = selection->link.classGroup;
    // An empty selection writes nothing and shows no progress bar.
    if (!selection->members.empty()) {
        BarProgress progress(
            m_progress, nullptr,
            {.atStart = BarProgressOptions::Start::ShowEmpty, .atEnd = BarProgressOptions::End::Hide});
        reportTrappedError(storeMembers(run.dataConnection, selection->members, progress).status(),
                           "CAND-FETCH");
    }
    // Runs after a failed store too, so the list shows what the table holds at that moment.
    reloadLists();
}

// ---- Events --------------------------------------------------------------------

void CandidateWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Rows added meanwhile elsewhere (the import window) show at each activation.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !m_activationHooked) {
        // A window can be shown many times; without this flag each showing would add one more
        // connection and thus one more reload per activation. Outside a sub window no hook is
        // made, and the next showing looks again.
        m_activationHooked = true;
        connect(sub, &QMdiSubWindow::aboutToActivate, this, &CandidateWindow::reloadLists);
    }
    // The operator starts by typing a candidate ID, to find or to add one.
    m_boxes[1]->setFocus();
    // The viewport gets its real width with the showing, so the shares taken during construction
    // are worked out anew.
    layOutColumns();
}

void CandidateWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Column widths are fixed pixels and would keep the old shares if they were not set again.
    layOutColumns();
}

} // namespace vendrel
