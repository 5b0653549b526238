/*
 * Builds a panel that shows the marks of a chosen test, opens a destination database file,
 * compares the marks with one of its tables and writes them into it. The user's choices live in
 * the widgets, and request() gathers them afresh for each command, while m_target holds the opened
 * database. The choices build on one another: browsing fills the table list, and a table fills the
 * two column lists. Checking and merging both pass through choicesDo() before they touch the
 * database, and a merge ends by running the check again.
 */
#include "datacheck/ui/MarksMergeFrame.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/MergeFrameParts.h"
#include "datacheck/ui/MergeMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vendrel {

namespace {

// Marks the log entries for a file that does not open and for stopped checks and merges. Single
// rows refused during a merge are logged under a different tag.
const QString kLogTag = QStringLiteral("CHKDATA-MERGEMARKS");

// The view and the model have separate owners: setModel() does not take ownership, so the callers
// give the model its own parent. The name becomes the object name. Editing is off because the
// grids are filled by code and nothing typed there would be read back.
QTableView* grid(const char* name, QStandardItemModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // Row height follows the font, with 4 pixels to spare, so a larger font does not clip the
    // text.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->setAlternatingRowColors(true);
    return view;
}

// A grid's columns as designed: one column takes the grid's width less
// 350 twips; of two, the first takes half the width and the second half
// less 350 twips (15 twips a pixel).
void shareWidth(QTableView* view)
{
    // The viewport's width leaves out the frame and a visible scroll bar. The margin is an integer
    // division, 350 / 15 = 23 pixels. At a width of 400, a single column gets 377, while two
    // columns get 200 and 177. The std::max keeps a very narrow grid from asking for a negative
    // width.
    const int width = view->viewport()->width();
    const int margin = 350 / 15;
    if (view->model()->columnCount() == 1) {
        view->setColumnWidth(0, std::max(0, width - margin));
    } else if (view->model()->columnCount() == 2) {
        view->setColumnWidth(0, width / 2);
        view->setColumnWidth(1, std::max(0, width / 2 - margin));
    }
}

void tell(const QString& message)
{
    messageBox().warn(message);
}

} // namespace

// Filter text for the file dialog that browse() opens: the part before the last brackets is shown
// to the user, and the patterns inside them select the files.
QString MarksMergeFrame::marksDatabaseFilter()
{
    return QStringLiteral("Microsoft Access Databases(*.mdb;*.accdb) (*.mdb *.accdb)");
}

// Builds the controls and connects them, but leaves the test list empty until fillTestList() runs.
// The object names given here matter beyond styling, since applyLanguage() finds the controls by
// them.
MarksMergeFrame::MarksMergeFrame(DataCheckWindow& window, QWidget* parent) : QFrame(parent), m_window(window)
{
    setObjectName(QStringLiteral("FraMergeMarks"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(frameTitle("Label2(13)", "Merge Marks", this));

    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);

    // Left: the test and its marks.
    auto* left = new QVBoxLayout;
    left->addWidget(namedLabel("Label2(4)", "SELECT TEST", this));
    auto* testLine = new QHBoxLayout;
    m_tests = new QComboBox(this);
    m_tests->setObjectName(QStringLiteral("cmbTest"));
    m_tests->setMinimumWidth(180);
    m_series = new QCheckBox(QStringLiteral("SERIES"), this);
    m_series->setObjectName(QStringLiteral("chkSeries"));
    testLine->addWidget(m_tests, 1);
    testLine->addWidget(m_series);
    left->addLayout(testLine);
    m_marks = new QStandardItemModel(this);
    m_marksGrid = grid("grdMarks", m_marks, this);
    left->addWidget(m_marksGrid, 1);
    body->addLayout(left, 4);

    // Right: the database, its table and columns, the commands and the two checks.
    auto* right = new QVBoxLayout;
    auto* form = new QGridLayout;
    form->setVerticalSpacing(2);
    form->addWidget(namedLabel("Label2(5)", "BROWSE DESTINATION DATABASE", this), 0, 0, 1, 3);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("TextFile3"));
    // Read-only, so the path changes through browse() alone, which replaces m_target at the same
    // time. A typed path would name a file that was never opened.
    m_file->setReadOnly(true);
    m_browse = browseButton(QStringLiteral("CommandBrowse3"), this);
    auto* fileLine = new QHBoxLayout;
    fileLine->addWidget(m_file, 1);
    fileLine->addWidget(m_browse);
    form->addLayout(fileLine, 1, 0, 1, 3);
    form->addWidget(namedLabel("Label2(6)", "TABLE", this), 2, 0);
    form->addWidget(namedLabel("Label2(7)", "ID FIELD", this), 2, 1);
    form->addWidget(namedLabel("Label2(8)", "MARKS FIELD", this), 2, 2);
    m_tables = new QComboBox(this);
    m_tables->setObjectName(QStringLiteral("cmbTables"));
    m_idColumn = new QComboBox(this);
    m_idColumn->setObjectName(QStringLiteral("cmbIDFld"));
    m_marksColumn = new QComboBox(this);
    m_marksColumn->setObjectName(QStringLiteral("cmbMarksFld"));
    form->addWidget(m_tables, 3, 0);
    form->addWidget(m_idColumn, 3, 1);
    form->addWidget(m_marksColumn, 3, 2);
    for (int c = 0; c < 3; ++c)
        form->setColumnStretch(c, 1);
    right->addLayout(form);
    auto* commands = new QHBoxLayout;
    m_check = new QPushButton(QStringLiteral("&CHECK DATA"), this);
    m_check->setObjectName(QStringLiteral("cmdCheckMarks"));
    m_merge = new QPushButton(QStringLiteral("&MERGE MARKS"), this);
    m_merge->setObjectName(QStringLiteral("cmdMergeMarks"));
    commands->addStretch(1);
    commands->addWidget(m_check);
    commands->addWidget(m_merge);
    right->addLayout(commands);
    auto* checks = new QGridLayout;
    checks->addWidget(namedLabel("lblExtraIDs", "EXTRA IDS IN MARKS", this), 0, 0);
    checks->addWidget(namedLabel("lblExistsMarks", "MARKS ALREADY EXISTS FOR IDS", this), 0, 1);
    m_extra = new QStandardItemModel(this);
    m_existing = new QStandardItemModel(this);
    m_extraGrid = grid("grdExtraIDs", m_extra, this);
    m_existingGrid = grid("grdExistsMarks", m_existing, this);
    checks->addWidget(m_extraGrid, 1, 0);
    checks->addWidget(m_existingGrid, 1, 1);
    checks->setColumnStretch(0, 2);
    checks->setColumnStretch(1, 3);
    checks->setRowStretch(1, 1);
    right->addLayout(checks, 1);
    body->addLayout(right, 5);

    // clicked and activated are sent for the user's actions, not for changes made by code. The
    // handlers can therefore clear the lists and set the index to -1 without setting off one
    // another.
    connect(m_series, &QCheckBox::clicked, this, &MarksMergeFrame::fillTestList);
    connect(m_tests, &QComboBox::activated, this, &MarksMergeFrame::onTestChosen);
    connect(m_browse, &QPushButton::clicked, this, &MarksMergeFrame::browse);
    connect(m_tables, &QComboBox::activated, this, &MarksMergeFrame::onTableChosen);
    connect(m_check, &QPushButton::clicked, this, &MarksMergeFrame::check);
    connect(m_merge, &QPushButton::clicked, this, &MarksMergeFrame::merge);
}

MarksMergeFrame::~MarksMergeFrame() = default;

// Pairs text numbers with object names. Number 988 serves twice, for the panel's title and for the
// merge button. A control renamed in the constructor has to be renamed here too: the findChild()
// results are used without a null test.
void MarksMergeFrame::applyLanguage()
{
    applyCaptions(this, {{988, "Label2(13)"},
                         {989, "Label2(4)"},
                         {990, "Label2(5)"},
                         {991, "Label2(6)"},
                         {992, "Label2(7)"},
                         {993, "Label2(8)"},
                         {524, "chkSeries"},
                         {982, "cmdCheckMarks"},
                         {988, "cmdMergeMarks"}});
    // The two check grids' captions.
    findChild<QLabel*>(QStringLiteral("lblExtraIDs"))
        ->setText(languageText(994, QStringLiteral("EXTRA IDS IN MARKS")));
    findChild<QLabel*>(QStringLiteral("lblExistsMarks"))
        ->setText(languageText(995, QStringLiteral("MARKS ALREADY EXISTS FOR IDS")));
}

// Lists the tests anew for the state of the series box. The marks grid is cleared as well, because
// its test is no longer chosen. If the query fails, both stay empty after the message.
void MarksMergeFrame::fillTestList()
{
    m_tests->clear();
    m_marks->clear();
    const bool series = m_series->isChecked();
    auto entries = marksTestList(runState().dataConnection, series);
    if (!entries) {
        tell(entries.error().description);
        return;
    }
    for (const MarksTestEntry& e : *entries)
        m_tests->addItem(e.text, e.bound);
    // A combo box selects the first item added to it when it was empty. Going back to -1 makes the
    // user choose, and request() then gives no test until that happens.
    m_tests->setCurrentIndex(-1);
}

void MarksMergeFrame::onTestChosen()
{
    m_marks->clear();
    const MarksMergeRequest r = request();
    // Without a chosen test, request() leaves the choice unset, and the grid stays empty.
    if (!r.choice) return;
    auto marks = candidateMarks(runState().dataConnection, *r.choice);
    if (!marks) {
        tell(marks.error().description);
        return;
    }
    // clear() removed the headers along with the rows, so they are set again at each filling. The
    // columns are new too, which is why shareWidth() follows.
    m_marks->setHorizontalHeaderLabels({QStringLiteral("STID"), QStringLiteral("MARKS")});
    for (const CandidateMarks& m : *marks)
        m_marks->appendRow({new QStandardItem(m.candidateId), new QStandardItem(m.marks.toString())});
    shareWidth(m_marksGrid);
}

// Opens the destination file and offers its tables. Cancelling changes nothing. The path is shown
// before the file is opened, so after a failed opening the box holds a path while m_target is
// empty, a state that choicesDo() tests for.
void MarksMergeFrame::browse()
{
    const QString file = m_window.askOpenFile(QString(), marksDatabaseFilter());
    if (file.isEmpty()) return;
    m_file->setText(file);
    m_target.reset();
    auto opened = MarksDatabase::open(file);
    if (!opened) {
        logError(kLogTag, opened.error());
        tell(languageText(1246, QStringLiteral("Unable to open destination file!")));
        return;
    }
    m_target = std::move(*opened);
    // The table and column names belong to the previous file, so all three lists are emptied
    // before the new tables are read.
    for (QComboBox* list : {m_tables, m_idColumn, m_marksColumn})
        list->clear();
    auto tables = m_target->tables();
    if (!tables) {
        tell(tables.error().description);
        return;
    }
    m_tables->addItems(*tables);
    m_tables->setCurrentIndex(-1);
}

// Offers the same columns of the chosen table in both lists, with neither preselected, so that the
// identifier and marks columns are each a deliberate choice.
void MarksMergeFrame::onTableChosen()
{
    m_idColumn->clear();
    m_marksColumn->clear();
    if (!m_target || m_tables->currentIndex() < 0) return;
    auto columns = m_target->columns(m_tables->currentText());
    if (!columns) {
        tell(columns.error().description);
        return;
    }
    for (QComboBox* list : {m_idColumn, m_marksColumn}) {
        list->addItems(*columns);
        list->setCurrentIndex(-1);
    }
}

// Takes a snapshot of the controls. The test's key was stored as item data by fillTestList() and
// is read back here as a 64-bit number. Lists without a selection give empty texts, which are left
// for checkMarksChoices() to judge.
MarksMergeRequest MarksMergeFrame::request() const
{
    MarksMergeRequest r;
    if (m_tests->currentIndex() >= 0) {
        const MarksTestEntry entry{m_tests->currentText(), m_tests->currentData().toLongLong()};
        r.choice = marksChoiceOf(entry, m_series->isChecked());
    }
    r.file = m_file->text();
    r.table = m_tables->currentText();
    r.idColumn = m_idColumn->currentText();
    r.marksColumn = m_marksColumn->currentText();
    return r;
}

// Returns true when the choices pass and a database is open. Otherwise it shows one message and
// moves the focus to the control concerned. check() and merge() rely on it before they use
// m_target.
bool MarksMergeFrame::choicesDo(const MarksMergeRequest& r)
{
    const MergeOutcome checked = checkMarksChoices(r);
    if (checked.isDone() && m_target) return true;
    if (checked.isDone()) {
        // The file did not open at its browse.
        tell(languageText(1246, QStringLiteral("Unable to open destination file!")));
        m_browse->setFocus();
        return false;
    }
    tell(checked.message);
    QWidget* focus = m_marksColumn;
    // The message's text number also tells which choice failed: 1233, for instance, puts the focus
    // on the table list. A number not listed here leaves it on the marks column, the starting
    // value.
    switch (checked.textNumber) {
    case 343:
        focus = m_tests;
        break;
    case 1174:
        focus = m_browse;
        break;
    case 1233:
        focus = m_tables;
        break;
    case 1121:
        focus = m_idColumn;
        break;
    default:
        break;
    }
    focus->setFocus();
    return false;
}

// Fills the two grids from a comparison of the test's marks with the chosen table. The old results
// are cleared before the comparison, so a stopped check leaves empty grids instead of outdated
// ones. It returns true once both grids are filled.
bool MarksMergeFrame::check()
{
    const MarksMergeRequest r = request();
    if (!choicesDo(r)) return false;
    m_extra->clear();
    m_existing->clear();
    MarksCheck found;
    MergeOutcome outcome;
    {
        // The inner block ends the busy cursor's life before a message can be shown.
        BusyCursor busy;
        outcome = checkMarks(runState().dataConnection, *m_target, r, &found);
    }
    if (!outcome.isDone()) {
        showMergeStop(outcome, kLogTag);
        return false;
    }
    m_extra->setHorizontalHeaderLabels({QStringLiteral("STID")});
    for (const QString& id : found.extraIds)
        m_extra->appendRow(new QStandardItem(id));
    // The headings are the names of the columns chosen in the destination table, so they vary with
    // the choice.
    m_existing->setHorizontalHeaderLabels({r.idColumn, r.marksColumn});
    for (const auto& [id, marks] : found.existingMarks)
        m_existing->appendRow({new QStandardItem(id), new QStandardItem(marks)});
    shareWidth(m_extraGrid);
    shareWidth(m_existingGrid);
    return true;
}

// Reads the marks again from the data connection instead of taking them from the grid, and asks
// before anything is written. An empty test ends here, before the question.
void MarksMergeFrame::merge()
{
    const MarksMergeRequest r = request();
    if (!choicesDo(r)) return;
    auto marks = candidateMarks(runState().dataConnection, *r.choice);
    if (!marks) {
        showMergeStop(MergeOutcome::failed(marks.error()), kLogTag);
        return;
    }
    if (marks->empty()) {
        tell(languageText(1214, QStringLiteral("RECORDS NOT FOUND FOR THE TEST!")));
        return;
    }
    if (!messageBox().askYesNo(languageText(1202, QStringLiteral("MERGE MARKS DATA?")))) return;
    MarksDatabase::Written written;
    MergeOutcome outcome;
    {
        BusyCursor busy;
        outcome = writeMarks(*marks, m_target.get(), r, &written);
    }
    if (!outcome.isDone()) {
        showMergeStop(outcome, kLogTag);
        return;
    }
    QString done = languageText(530, QStringLiteral("DONE!"));
    // Rows can fail one by one although the run as a whole is done. With 12 failures among 40
    // marks, the message says "12 of 40" and lists the first 10, while the log receives all 12.
    if (!written.failed.isEmpty()) {
        // Say which candidates did not get their marks, the first few by name.
        done = QStringLiteral("%1 of %2 candidates' marks could not be written:\r\n%3")
                   .arg(written.failed.size())
                   .arg(marks->size())
                   .arg(written.failed.mid(0, 10).join(QStringLiteral("\r\n")));
        // Each refused row is logged as any statement whose failure is
        // passed over.
        for (const QString& failure : written.failed)
            logError(QStringLiteral("CMD-EXC"), Error(-1, failure));
    }
    // Candidates without a row in the table change nothing; the check run
    // below lists them in its grid of extra identifiers.
    tell(done);
    // Runs after the message is closed and refills both grids from the table as it stands after
    // the writing. Its result is not needed, as check() shows its own messages.
    check();
}

} // namespace vendrel
