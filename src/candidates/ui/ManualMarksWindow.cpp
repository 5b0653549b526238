/*
 * Lets the operator enter, import and delete marks for one test, subject and scheme. The lists
 * build on one another: a test fills the subjects, a subject fills the schemes and its limits, and
 * a scheme fills the figures and loads the grid. The figure boxes feed the grid model, which
 * checks entries against them. Before the grid changes its choice, pending edits are saved or
 * settled with the operator. The import reads a worksheet through its own lists and then reloads
 * the same grid.
 */
#include "candidates/ui/ManualMarksWindow.h"

#include "candidates/ManualMarksChoices.h"
#include "candidates/MarksImport.h"
#include "candidates/ui/WindowPrompts.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "marking/MaximumMarks.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace vendrel {

using namespace candidates;
using namespace candidates::ui;

namespace {

// Fills a list with (bound value, shown text) pairs and leaves it without a choice.
void fillList(QComboBox* list, const ChoiceEntries& entries)
{
    // Used for lists whose handlers listen to activated, a signal that filling does not raise, so
    // no handler runs from here.
    list->clear();
    for (const auto& [value, shown] : entries)
        list->addItem(shown, value);
    // Adding to an empty combo box selects the first entry, which would pass for a choice the
    // operator never made.
    list->setCurrentIndex(-1);
}

// The member database's groups stand in for the candidates' own while
// identifiers are linked.
std::optional<MemberGroupLink> memberGroupLink()
{
    // The three link values are those that fetchMembers in the candidate window puts into the run
    // state. No link means that the candidates' own groups apply.
    const RunState& state = runState();
    if (state.memberLinkOn != 1) return std::nullopt;
    return MemberGroupLink{state.memberLinkConnection, state.GLINKMODID, state.GLINKCOLNO,
                           state.GLINKGRPMSTID};
}

// Holds the open window for openWindow. It gives a reference so that the constructor and
// destructor can set the pointer; the window is not owned by it.
ManualMarksWindow*& current()
{
    static ManualMarksWindow* window = nullptr;
    return window;
}

// The import's closing message. Empty cells and unknown members are passed
// over without a word; a mark that is no number is named, since the operator
// would otherwise never learn that a written mark was left out.
QString importClosingMessage(const MarksImportCounts& counts)
{
    // A box of a few lines stays readable; a longer list goes whole to the
    // error log, where the operator finds every row.
    constexpr int NamedInMessage = 20;
    // Rows skipped for other reasons are filtered out here and never reach the message.
    QStringList notNumbers;
    for (const SkippedMarksRow& row : counts.skipped)
        if (row.reason == MarksSkipReason::NotANumber) notNumbers << describeSkippedRow(row);
    QString message = text(1120, "MARKS IMPORTED!");
    if (notNumbers.isEmpty()) return message;
    message += QStringLiteral("\r\nNot imported, the mark is not a number:");
    // With 20 rows or fewer all are named and none is logged. With 23 rows the first 20 are named,
    // all 23 are logged and the closing line speaks of 3 more.
    for (int i = 0; i < notNumbers.size(); ++i) {
        if (notNumbers.size() > NamedInMessage)
            logError(QStringLiteral("MANUAL-IMPORT"), Error(0, QStringLiteral("Skipped ") + notNumbers[i]));
        if (i < NamedInMessage) message += QStringLiteral("\r\n") + notNumbers[i];
    }
    if (notNumbers.size() > NamedInMessage)
        message += QStringLiteral("\r\n... and %1 more (every skipped row is in the error log)")
                       .arg(notNumbers.size() - NamedInMessage);
    return message;
}

// Gives 0 when nothing is chosen, so a caller that needs a real ID must ask chosen() first.
qint64 boundId(const QComboBox* list)
{
    return list->currentIndex() < 0 ? 0 : list->currentData().toLongLong();
}

} // namespace

// The controls come before the lists and the captions that fill them. A window made later takes
// the place of an earlier one as the current window.
ManualMarksWindow::ManualMarksWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MANUAL"));
    setWindowTitle(QStringLiteral("MANUAL MARKS ENTRY"));
    current() = this;
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    buildControls();
    applyStandardFont(this);
    loadLists();
    applyLanguage();
}

ManualMarksWindow::~ManualMarksWindow()
{
    // The check keeps an older window from removing the entry of a newer one that has replaced it.
    if (current() == this) current() = nullptr;
}

// Gives null when no window is open; it does not create one.
ManualMarksWindow* ManualMarksWindow::openWindow()
{
    return current();
}

void ManualMarksWindow::buildControls()
{
    auto* outer = new QHBoxLayout(this);
    m_model = new ManualMarksModel(this);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    // Typing on a cell starts editing at once, so marks can be entered one after another without a
    // double click.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    outer->addWidget(m_grid, 1);

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("FrameOP"));
    panel->setFixedWidth(300);
    auto* column = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("MANUAL ENTRY PANEL"));
    m_title->setObjectName(QStringLiteral("Label"));
    top->addWidget(m_title, 1);
    auto* help = helpButton();
    auto* close = closeButton();
    top->addWidget(help);
    top->addWidget(close);
    column->addLayout(top);

    const char* listCaptions[] = {"TEST", "SUBJECT", "SCHEME NAME"};
    // The first three lists have a label. The fourth, the group, has a tick in its place and stays
    // disabled until that is set.
    for (int i = 0; i < 4; ++i) {
        m_lists[i] = new QComboBox;
        m_lists[i]->setObjectName(QStringLiteral("DataCombo1_%1").arg(i));
        if (i < 3) {
            m_labels[i] = new QLabel(QString::fromLatin1(listCaptions[i]));
            m_labels[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
            column->addWidget(m_labels[i]);
        } else {
            m_groupTick = new QCheckBox(QStringLiteral("GROUP"));
            m_groupTick->setObjectName(QStringLiteral("Check3"));
            column->addWidget(m_groupTick);
            m_lists[i]->setEnabled(false);
        }
        column->addWidget(m_lists[i]);
    }

    auto* figures = new QGridLayout;
    const char* boxCaptions[] = {"MAX", "MIN", "QCNT", "PLUS", "MINUS", "BONUS"};
    // Figures stand three to a line with the caption above the box: figure 4 has its caption in
    // row 2, column 1 and its box in row 3. Their labels follow the three list labels, hence the
    // offset of 3.
    for (int i = 0; i < 6; ++i) {
        m_labels[3 + i] = new QLabel(QString::fromLatin1(boxCaptions[i]));
        m_labels[3 + i]->setObjectName(QStringLiteral("Label1_%1").arg(3 + i));
        m_boxes[i] = new QLineEdit;
        m_boxes[i]->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        figures->addWidget(m_labels[3 + i], (i / 3) * 2, i % 3);
        figures->addWidget(m_boxes[i], (i / 3) * 2 + 1, i % 3);
    }
    // The minimum mark is shown only.
    m_boxes[1]->setReadOnly(true);
    column->addLayout(figures);

    auto* buttons = new QHBoxLayout;
    m_save = commandButton("Command1_0", "&SAVE");
    m_delete = commandButton("Command1_2", "&DELETE");
    m_clear = commandButton("Command1_3", "CLEAR");
    buttons->addWidget(m_save);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_clear);
    column->addLayout(buttons);
    column->addStretch(1);
    column->addWidget(buildImportFrame());
    outer->addWidget(panel);

    connect(help, &QPushButton::clicked, this, [] {
        openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=24&TopID=179&GRP=DUZ")));
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Each handler continues the one before it. They answer to the operator's choices, not to
    // indexes set by the code.
    connect(m_lists[0], qOverload<int>(&QComboBox::activated), this, &ManualMarksWindow::onTestChosen);
    connect(m_lists[1], qOverload<int>(&QComboBox::activated), this, &ManualMarksWindow::onSubjectChosen);
    connect(m_lists[2], qOverload<int>(&QComboBox::activated), this, &ManualMarksWindow::onSchemeChosen);
    connect(m_lists[3], qOverload<int>(&QComboBox::activated), this, &ManualMarksWindow::onGroupChosen);
    connect(m_groupTick, &QCheckBox::clicked, this, &ManualMarksWindow::onGroupTicked);
    connect(m_save, &QPushButton::clicked, this, &ManualMarksWindow::saveMarks);
    connect(m_delete, &QPushButton::clicked, this, &ManualMarksWindow::deleteMarks);
    connect(m_clear, &QPushButton::clicked, this, &ManualMarksWindow::clearChoices);
    // The boxes stay editable: every entry is checked with what they hold then.
    for (QLineEdit* box : m_boxes)
        connect(box, &QLineEdit::textChanged, this, [this] { m_model->setFigures(boxFigures()); });
    // The model refuses an entry and the window tells it, so the model needs no message box of its
    // own.
    connect(m_model, &ManualMarksModel::entryRefused, this, [] { tell(text(387, "INVALID VALUE!")); });
    // The Delete key takes the current row out of the grid (normal mode); SAVE removes it from the table.
    auto* deleteRow = new QShortcut(QKeySequence::Delete, m_grid);
    // Works while the grid itself has the focus. In an open cell editor the Delete key goes on
    // deleting characters.
    deleteRow->setContext(Qt::WidgetShortcut);
    connect(deleteRow, &QShortcut::activated, this, [this] {
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid()) m_model->removeRows(current.row(), 1);
    });
}

void ManualMarksWindow::applyLanguage()
{
    setLanguageCaption(1009, m_title, {});
    // In the order of m_labels, as are the box texts below, which start at label 3. A changed
    // order would put captions on the wrong controls.
    const int listTexts[] = {14, 179, 54};
    for (int i = 0; i < 3; ++i)
        setLanguageCaption(listTexts[i], m_labels[i], {});
    setLanguageCaption(51, m_groupTick, {});
    const int boxTexts[] = {1420, 1421, 1011, 56, 57, 58};
    for (int i = 0; i < 6; ++i)
        setLanguageCaption(boxTexts[i], m_labels[3 + i], {});
    setLanguageCaption(22, m_save, {});
    setLanguageCaption(80, m_delete, {});
    setLanguageCaption(708, m_clear, {});
    // Follows the numbering of the import labels, which is not their order on the panel.
    const int importTexts[] = {977, 992, 993, 974, 1012};
    for (int i = 0; i < 5; ++i)
        setLanguageCaption(importTexts[i], m_importLabels[i], {});
    setLanguageCaption(1318, m_memberIds, {});
    setLanguageCaption(490, m_import, {});
}

QWidget* ManualMarksWindow::buildImportFrame()
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    const char* captions[] = {"SELECT WORKSHEET", "ID FIELD", "MARKS FIELD", "BROWSE EXCEL WORKBOOK",
                              "IMPORT FROM EXCEL"};
    for (int i = 0; i < 5; ++i) {
        m_importLabels[i] = new QLabel(QString::fromLatin1(captions[i]));
        m_importLabels[i]->setObjectName(QStringLiteral("LabelIMP_%1").arg(i));
    }
    m_workbookPath = new QLineEdit;
    m_workbookPath->setObjectName(QStringLiteral("TextFILE"));
    // Filled by openWorkbook alone, so the path shown always belongs to an attempt to open that
    // very file.
    m_workbookPath->setReadOnly(true);
    auto* browse = commandButton("CommandBrowse", "...");
    browse->setFixedWidth(32);
    m_sheets = new QComboBox;
    m_sheets->setObjectName(QStringLiteral("ComboSHEET"));
    m_idColumns = new QComboBox;
    m_idColumns->setObjectName(QStringLiteral("ComboID"));
    m_marksColumns = new QComboBox;
    m_marksColumns->setObjectName(QStringLiteral("ComboMARKS"));
    m_memberIds = new QCheckBox(QStringLiteral("LINK IDS WITH CORVALE"));
    m_memberIds->setObjectName(QStringLiteral("CheckCorvale"));
    // Without the member link the tick is both hidden and off, and importMarks then asks for no
    // member references.
    m_memberIds->setChecked(runState().memberLinkOn == 1);
    m_memberIds->setVisible(runState().memberLinkOn == 1);
    m_import = commandButton("CommandIMPORT", "&IMPORT");

    // Placed by meaning and not by index: the frame's title is label 4, the browse line label 3,
    // and the three list captions follow as 0, 1 and 2.
    column->addWidget(m_importLabels[4]);
    column->addWidget(m_importLabels[3]);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_workbookPath, 1);
    pathRow->addWidget(browse);
    column->addLayout(pathRow);
    column->addWidget(m_importLabels[0]);
    column->addWidget(m_sheets);
    column->addWidget(m_importLabels[1]);
    column->addWidget(m_idColumns);
    column->addWidget(m_importLabels[2]);
    column->addWidget(m_marksColumns);
    column->addWidget(m_memberIds);
    column->addWidget(m_import);

    connect(browse, &QPushButton::clicked, this, &ManualMarksWindow::browseWorkbook);
    connect(m_sheets, qOverload<int>(&QComboBox::activated), this, &ManualMarksWindow::onSheetChosen);
    // One column is never both the identifier and the marks column.
    connect(m_idColumns, qOverload<int>(&QComboBox::activated), this, [this] {
        // Setting the index raises no activated signal, so the two handlers cannot call each other
        // in turn.
        if (m_marksColumns->currentText() == m_idColumns->currentText()) m_marksColumns->setCurrentIndex(-1);
    });
    connect(m_marksColumns, qOverload<int>(&QComboBox::activated), this, [this] {
        if (m_idColumns->currentText() == m_marksColumns->currentText()) m_idColumns->setCurrentIndex(-1);
    });
    connect(m_import, &QPushButton::clicked, this, &ManualMarksWindow::importMarks);
    return frame;
}

// Empties the sheet and column lists together, since the columns belong to the chosen sheet.
void ManualMarksWindow::clearImportLists()
{
    for (QComboBox* list : {m_sheets, m_idColumns, m_marksColumns}) {
        list->clear();
        list->setCurrentIndex(-1);
    }
}

void ManualMarksWindow::browseWorkbook()
{
    // Listed under its name as written; the patterns after it are applied.
    const QString path = QFileDialog::getOpenFileName(
        this, {}, {}, QStringLiteral("Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"), nullptr,
        QFileDialog::HideNameFilterDetails);
    // Cancelling the dialog leaves the workbook opened before, with its lists, in use.
    if (path.isEmpty()) return;
    openWorkbook(path);
}

// Replaces the open workbook and gives false when it cannot be read. The old lists and the old
// workbook go before the reading, so a failure leaves nothing of either file to import from.
bool ManualMarksWindow::openWorkbook(const QString& path)
{
    m_workbookPath->setText(path);
    clearImportLists();
    m_workbook.reset();
    auto workbook = office::readWorkbookByName(path);
    if (!workbook) {
        logError(QStringLiteral("MANUAL-WORKBOOK"), workbook.error());
        tell(text(1118, "INVALID EXCEL WORKBOOK!"));
        m_workbookPath->clear();
        return false;
    }
    m_workbook = std::move(*workbook);
    m_sheets->addItems(m_workbook->worksheetNames());
    // The first sheet would otherwise count as chosen although its columns were never read.
    m_sheets->setCurrentIndex(-1);
    return true;
}

void ManualMarksWindow::onSheetChosen()
{
    // Emptied before the sheet is looked up, so that columns of the former sheet cannot stay when
    // the new one fails to read.
    m_idColumns->clear();
    m_marksColumns->clear();
    // By its place in the list: two sheets may carry one name.
    const office::XlsxSheet* sheet = m_workbook ? m_workbook->worksheet(m_sheets->currentIndex()) : nullptr;
    if (!sheet) return;
    // A sheet chosen from the list always exists, so whatever stops its
    // reading is an error of its own, told with its number and reason.
    auto records = office::worksheetRecordset(*sheet, true, office::TimeCells::AsNumbers);
    if (!reportTrappedError(records.status(), "MANUAL-WORKBOOK")) return;
    m_idColumns->addItems(records->fieldNames());
    m_marksColumns->addItems(records->fieldNames());
    // Both columns must be picked by hand; left alone, both lists would start on the same first
    // field.
    m_idColumns->setCurrentIndex(-1);
    m_marksColumns->setCurrentIndex(-1);
}

void ManualMarksWindow::importMarks()
{
    const MarksChoice choice = currentChoice();
    // The checks stand in the order in which the operator works down the panel, and the first one
    // missing is told and given the focus. Hence, when the subject is asked for, a test is already
    // chosen.
    const struct
    {
        bool missing;
        QWidget* focus;
        int number;
        const char* message;
    } checks[] = {
        {!chosen(1), m_lists[0], 343, "Select Test First!"},
        {!chosen(2), m_lists[1], 803, "SELECT SUBJECT!"},
        {!chosen(3), m_lists[2], 1124, "SELECT SCHEME NAME!"},
        {m_workbookPath->text().isEmpty(), m_workbookPath, 1115, "BROWSE EXCEL FOR IMPORTING MARKS!"},
        {m_sheets->currentIndex() < 0, m_sheets, 977, "SELECT WORKSHEET!"},
        {m_idColumns->currentIndex() < 0, m_idColumns, 1121, "SELECT ID FIELD!"},
        {m_marksColumns->currentIndex() < 0, m_marksColumns, 1122, "SELECT MARKS FIELD!"},
    };
    for (const auto& check : checks) {
        if (!check.missing) continue;
        tell(text(check.number, check.message));
        check.focus->setFocus();
        return;
    }
    const office::XlsxSheet* sheet = m_workbook ? m_workbook->worksheet(m_sheets->currentIndex()) : nullptr;
    if (!sheet) return;
    // Read anew from the workbook held in memory, because onSheetChosen keeps the field names and
    // not the records.
    auto records = office::worksheetRecordset(*sheet, true, office::TimeCells::AsNumbers);
    if (!reportFailure(records.status(), "MANUAL-IMPORT")) return;
    // A sheet without records ends here, before the unsaved edits of the grid are touched.
    if (records->recordCount() <= 0) {
        tell(text(700, "NO RECORDS FOUND!"));
        return;
    }
    // The import makes the grid's unsaved edits permanent with its own rows.
    if (m_model->hasUnsavedEdits() && !reportFailure(m_model->save(), "MANUAL-SAVE")) return;

    const RunState& state = runState();
    MarksImportRequest request;
    request.choice = choice;
    request.idColumn = m_idColumns->currentText();
    request.marksColumn = m_marksColumns->currentText();
    // A failed read of the references stops the import; going on without them would treat the
    // sheet's identifiers as unlinked ones.
    if (m_memberIds->isChecked()) {
        auto members = memberReferenceIds(state.memberLinkConnection, state.GLINKMODID);
        if (!reportFailure(members.status(), "MANUAL-IMPORT")) return;
        request.memberReferenceIds = *members;
    }
    BusyCursor busy;
    // The qualified name is needed: inside this class importMarks alone means the member function.
    auto counts = candidates::importMarks(state.dataConnection, *records, request);
    if (!reportFailure(counts.status(), "MANUAL-IMPORT")) return;
    // The reload brings the imported marks into the grid before the closing message appears over
    // it.
    loadMarksGrid();
    tell(importClosingMessage(*counts));
}

void ManualMarksWindow::loadLists()
{
    const ManualMarksChoices choices(runState().dataConnection);
    auto tests = choices.tests();
    // Without tests there is nothing to enter marks for, so the groups are not read either.
    // Failing groups leave just their own list empty.
    if (!reportFailure(tests.status(), "MANUAL-LOAD")) return;
    fillList(m_lists[0], *tests);
    auto groups = choices.groups(memberGroupLink());
    if (reportFailure(groups.status(), "MANUAL-LOAD")) fillList(m_lists[3], *groups);
}

// Lists without a choice give 0. The result is fit for use once chosen(3) holds.
MarksChoice ManualMarksWindow::currentChoice() const
{
    return {boundId(m_lists[0]), boundId(m_lists[1]), boundId(m_lists[2])};
}

// True when the first so many lists have a choice: chosen(2) asks for test and subject, chosen(3)
// for the scheme as well.
bool ManualMarksWindow::chosen(int lists) const
{
    for (int i = 0; i < lists; ++i)
        if (m_lists[i]->currentIndex() < 0) return false;
    return true;
}

// Box 1, the minimum mark, is left out here because it is for display and takes no part in the
// figures.
MarkFigures ManualMarksWindow::boxFigures() const
{
    MarkFigures figures;
    figures.maxMark = leadingNumber(m_boxes[0]->text());
    figures.questionCount = leadingNumber(m_boxes[2]->text());
    figures.plus = leadingNumber(m_boxes[3]->text());
    figures.minus = leadingNumber(m_boxes[4]->text());
    figures.bonus = leadingNumber(m_boxes[5]->text());
    return figures;
}

// Tells whether the caller may go on. It gives false only when a wanted save failed. An answer of
// no gives true, and the edits are then lost with what the caller does next.
bool ManualMarksWindow::settleUnsavedEdits()
{
    if (!m_model->hasUnsavedEdits()) return true;
    if (!ask(text(1117, "DO YOU WISH TO SAVE CHANGES?"))) return true;
    BusyCursor busy;
    return reportFailure(m_model->save(), "MANUAL-SAVE");
}

// Takes the rows of the former choice out of the grid, so nothing can be entered under it while
// the next choice is incomplete.
void ManualMarksWindow::detachGrid()
{
    m_model->clear();
}

void ManualMarksWindow::onTestChosen()
{
    // Another test keeps the edits made so far, without a question.
    if (m_model->hasUnsavedEdits() && !reportFailure(m_model->save(), "MANUAL-SAVE")) return;
    detachGrid();
    if (!chosen(1)) return;
    const qint64 test = boundId(m_lists[0]);
    const Connection& db = runState().dataConnection;
    // The calculation comes before the subjects are read, and its failure ends the step.
    if (!reportFailure(marking::calculateMaximumMarks(db, test), "MANUAL-TEST")) return;
    auto subjects = ManualMarksChoices(db).subjects(test);
    // The refilled subject list has no choice, so chosen(3) fails until subject and scheme are
    // picked again, even though the scheme list still shows its entries.
    if (reportFailure(subjects.status(), "MANUAL-TEST")) fillList(m_lists[1], *subjects);
}

void ManualMarksWindow::onSubjectChosen()
{
    if (!settleUnsavedEdits()) return;
    detachGrid();
    if (!chosen(2)) return;
    const MarksChoice choice = currentChoice();
    const ManualMarksChoices choices(runState().dataConnection);
    auto limits = choices.subjectLimits(choice.testId, choice.subjectId);
    if (!reportFailure(limits.status(), "MANUAL-SUBJECT")) return;
    // Where no limits are found, both boxes keep what they hold. Setting the maximum raises
    // textChanged and so reaches the model at once.
    if (*limits) {
        m_boxes[0]->setText((*limits)->maxMark);
        m_boxes[1]->setText((*limits)->minMark);
    }
    auto schemes = choices.schemes(choice.testId, choice.subjectId);
    if (reportFailure(schemes.status(), "MANUAL-SUBJECT")) fillList(m_lists[2], *schemes);
    // The question count belongs to a scheme, and none is chosen at this point.
    m_boxes[2]->clear();
}

void ManualMarksWindow::onSchemeChosen()
{
    if (!settleUnsavedEdits()) return;
    detachGrid();
    if (!chosen(3)) return;
    const MarksChoice choice = currentChoice();
    const ManualMarksChoices choices(runState().dataConnection);
    auto count = choices.questionCount(choice);
    if (!reportFailure(count.status(), "MANUAL-SCHEME")) return;
    // Fetched for test, subject and scheme together, whereas the marks below depend on the scheme
    // alone.
    m_boxes[2]->setText(QString::number(*count));
    auto marks = choices.schemeMarks(choice.schemeId);
    if (!reportFailure(marks.status(), "MANUAL-SCHEME")) return;
    if (*marks) {
        m_boxes[3]->setText((*marks)->plus);
        m_boxes[4]->setText((*marks)->minus);
        m_boxes[5]->setText((*marks)->bonus);
    }
    // Comes last because loading passes the figures in the boxes to the model, and they must
    // already be those of this scheme.
    loadMarksGrid();
}

void ManualMarksWindow::onGroupChosen()
{
    if (!settleUnsavedEdits()) return;
    detachGrid();
    // A group may be picked before the scheme; it then takes effect when the scheme loads the
    // grid.
    if (chosen(3)) loadMarksGrid();
}

void ManualMarksWindow::onGroupTicked()
{
    m_lists[3]->setEnabled(m_groupTick->isChecked());
    // Either way the former group is dropped. The grid is not reloaded here, so the tick shows its
    // effect with the next load.
    m_lists[3]->setCurrentIndex(-1);
}

std::optional<MarksGroup> ManualMarksWindow::chosenGroup()
{
    // A group left in the list counts only while the tick is set. No value means a load without a
    // group.
    if (!m_groupTick->isChecked() || m_lists[3]->currentIndex() < 0) return std::nullopt;
    const QVariant group = m_lists[3]->currentData();
    MarksGroup chosen;
    // With the member link on, the entries of the group list are member groups, so their roll
    // numbers must come from the member database and not from the candidate table.
    if (const auto link = memberGroupLink()) {
        auto rollNumbers = ManualMarksChoices::memberGroupRollNumbers(*link, group);
        if (!reportFailure(rollNumbers.status(), "MANUAL-GROUP")) return std::nullopt;
        chosen.rollNumbers = *rollNumbers;
        // Set for member groups alone; a group of the candidates' own keeps the default.
        chosen.rowsOfGroupOnly = false;
    } else {
        auto rollNumbers = groupRollNumbers(runState().dataConnection, group.toString());
        if (!reportFailure(rollNumbers.status(), "MANUAL-GROUP")) return std::nullopt;
        chosen.rollNumbers = *rollNumbers;
    }
    return chosen;
}

void ManualMarksWindow::loadMarksGrid()
{
    // Callers such as the deletion and the import reach this with a full choice; the check covers
    // the rest.
    if (!chosen(3)) return;
    const MarksChoice choice = currentChoice();
    // Given before the load so that the model has the current figures when the rows arrive.
    m_model->setFigures(boxFigures());
    if (!reportFailure(m_model->load(runState().dataConnection, choice, chosenGroup()), "MANUAL-GRID"))
        return;
    layOutGridColumns();
    // The first mark becomes current, so the operator can start typing right away.
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, ManualMarksModel::MarkColumn));
}

void ManualMarksWindow::layOutGridColumns()
{
    // Every shown column a twelfth of the grid's width, as the window has
    // always laid them out.
    const int width = m_grid->viewport()->width() / 12;
    // A grid 960 wide gives columns of 80; the division drops any remainder. Before a load this
    // may find no columns and does nothing.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, width);
}

void ManualMarksWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutGridColumns();
}

void ManualMarksWindow::saveMarks()
{
    // Nothing loaded means nothing to save, and the click passes without a message.
    if (!m_model->isLoaded()) return;
    BusyCursor busy;
    // Off during the save so that a second click cannot start another one, and on again whether or
    // not it succeeded.
    m_save->setEnabled(false);
    reportFailure(m_model->save(), "MANUAL-SAVE");
    m_save->setEnabled(true);
}

void ManualMarksWindow::deleteMarks()
{
    const struct
    {
        int list, number;
        const char* message;
    } required[] = {
        {0, 343, "Select Test First!"}, {1, 803, "SELECT SUBJECT!"}, {2, 1124, "SELECT SCHEME NAME!"}};
    for (const auto& r : required) {
        // The table runs through the lists in order, so the first check that fails points at the
        // very list that lacks a choice.
        if (chosen(r.list + 1)) continue;
        tell(text(r.number, r.message));
        m_lists[r.list]->setFocus();
        return;
    }
    // Every row of the choice goes, calculated ones too, without a question:
    // the command names what it does.
    const MarksChoice choice = currentChoice();
    const Connection& db = runState().dataConnection;
    BusyCursor busy;
    // Goes by test, subject and scheme. A chosen group does not limit it, so rows the grid does
    // not show are deleted too.
    if (!reportFailure(deleteChoiceRows(db, choice), "MANUAL-DELETE")) return;
    loadMarksGrid();
}

void ManualMarksWindow::clearChoices()
{
    // A failed save stops the clearing, and the grid keeps its edits.
    if (!settleUnsavedEdits()) return;
    // Drops the choices but not the entries. The group list and its tick stay as they are.
    for (int i = 0; i < 3; ++i)
        m_lists[i]->setCurrentIndex(-1);
    for (QLineEdit* box : m_boxes)
        box->clear();
    m_workbookPath->clear();
    clearImportLists();
    detachGrid();
}

void ManualMarksWindow::closeEvent(QCloseEvent* event)
{
    // When the wanted save fails the window stays open, as closing it would lose the edits.
    if (!settleUnsavedEdits()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace vendrel
