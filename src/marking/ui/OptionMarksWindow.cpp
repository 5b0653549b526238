/*
 * Shows one test's option marks in a grid where the operator corrects marks in place, adds a mark
 * for chosen questions or deletes lines. m_lines mirrors the grid row for row: reload fills it
 * from the database and draws the grid from it, markEdited copies accepted edits back, and
 * saveMarks stores all lines. Adding and deleting go straight to the database and then call
 * reload. m_changed marks pending edits, which block adding and raise a question on closing.
 * openFor reuses the window that is already open, and coming back to it from another child window
 * reloads it.
 */
#include "marking/ui/OptionMarksWindow.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "marking/ui/MarkingWindowParts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vendrel {

using namespace marking;
using namespace markingui;

namespace {

// The order has to match the five columns made in buildControls and the header labels set in
// applyLanguage. The first column is hidden there, yet still counts in the numbering.
enum Column
{
    SubjectIdColumn = 0,
    SubjectColumn,
    QuestionColumn,
    OptionColumn,
    MarksColumn
};

// The text a mark cell held before the edit being committed.
constexpr int kKeptMarkRole = Qt::UserRole + 1;

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3" instead of
// 0.30000000000000004, and 1.0 gives "1". A line without a mark gives an empty text, which differs
// from a mark of 0.
QString markText(const std::optional<double>& mark)
{
    return mark ? QString::number(*mark, 'g', 15) : QString();
}

// The validator matches the whole text, so it also holds for pasted input, and the patterns used
// here accept an empty field. The parent owns the validator and deletes it with the field.
QRegularExpressionValidator* keys(const char* pattern, QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), parent);
}

// Drops a typed character other than a digit, "." and "-". Only typing is
// filtered: a pasted text reaches the cell whole and is judged when the
// edit is committed, so that it is refused with a word rather than cut.
class MarkKeyFilter : public QObject
{
public:
    using QObject::QObject;
    // Backspace, arrows and shortcuts such as Ctrl+V carry no text or a control character, so they
    // pass. Returning true swallows the key: a typed "a" stops here, while "-" goes on even in the
    // middle of a number and is judged at the commit.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            if (typed.size() == 1 && typed.front().isPrint() &&
                !QStringLiteral("0123456789.-").contains(typed.front()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class MarkCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class picks the editor, so the cast checks that it really is a line edit before
    // filtering it. The filter is the editor's child and goes away with it, so repeated edits
    // leave none behind.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->installEventFilter(new MarkKeyFilter(line));
        return editor;
    }
};

// The distinct texts of one QVALUE column of the test, in text order.
QStringList usedValues(qint64 testId, const char* column)
{
    QStringList values;
    // A column name cannot be a bound parameter, so it is put into the statement itself; pass only
    // fixed names, as fillEntryLists does with "OPT" and "OPTMARK". The test id is bound. If the
    // query fails the list is empty and nothing is reported.
    auto q = database().query(QStringLiteral("SELECT DISTINCT %1 FROM QVALUE WHERE TESTID=? ORDER BY %1")
                                  .arg(QLatin1String(column)),
                              runState().dataConnection, {testId});
    if (q)
        for (; !q->eof(); q->moveNext())
            values << q->value(0).toString();
    return values;
}

// Holds the one open window, or null. It is returned by reference so that the constructor can
// enter itself and the destructor can clear the entry.
OptionMarksWindow*& openWindow()
{
    static OptionMarksWindow* window = nullptr;
    return window;
}

} // namespace

OptionMarksWindow* OptionMarksWindow::openFor(qint64 testId, QWidget* parent)
{
    if (OptionMarksWindow* open = openWindow()) {
        // An open window is switched to the new test rather than joined by a second one. The
        // reload drops edits not yet saved for the previous test, without asking, and the parent
        // argument goes unused on this path.
        open->m_testId = testId;
        open->reload();
        return open;
    }
    return new OptionMarksWindow(testId, parent);
}

OptionMarksWindow::OptionMarksWindow(qint64 testId, QWidget* parent) : QWidget(parent), m_testId(testId)
{
    openWindow() = this;
    setObjectName(QStringLiteral("OPTIONMARK"));
    setWindowTitle(QStringLiteral("OPTION-WISE MARKS"));
    // The order matters: applyLanguage looks up labels by the object names given in buildControls,
    // and reload fills the grid and lists created there.
    buildControls();
    applyStandardFont(this);
    applyLanguage();
    reload();
}

void OptionMarksWindow::buildControls()
{
    auto* outer = new QHBoxLayout(this);
    // 120 twips (8 pixels) round the window and between the grid and the
    // panel: the panel and its button bar keep that much from the right
    // edge, the grid is the width less the panel's and 360 twips and ends
    // that much above the bottom.
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->addWidget(boldLabel(QStringLiteral("ZER EVEDEZO   STEP 2 > ANSWER KEY > OPTIONWISE MARKS MAPPING"),
                              "Label1_4"));
    auto* hint = new QLabel(QStringLiteral("PRESS CTRL+DEL TO DELETE RECORDS"));
    hint->setObjectName(QStringLiteral("Label_0"));
    left->addWidget(hint);
    m_grid = new QTableWidget(0, 5);
    m_grid->setObjectName(QStringLiteral("DataGridx"));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers hold for the whole grid; it is fillGrid that limits editing to the mark
    // column by taking the editable flag from the other cells.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_grid->setColumnHidden(SubjectIdColumn, true);
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this); // Ctrl+Del also in a cell's editor
    m_grid->setItemDelegateForColumn(MarksColumn, new MarkCellDelegate(m_grid));
    left->addWidget(m_grid, 1);
    outer->addLayout(left, 1);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("FrameOP"));
    panel->setFixedWidth(320);
    auto* p = new QVBoxLayout(panel);
    p->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addStretch();
    const HelpAndClose corner = addHelpAndClose(top);
    p->addLayout(top);

    auto* form = new QGridLayout;
    m_choice = new QButtonGroup(this);
    const char* const choiceCaptions[] = {"QUESTION NO.", "QUESTION RANGE", "QUESTION NOs (Comma Separated)"};
    // The ids 0, 1 and 2 are cast to QuestionChoice in addMark and compared by number in the
    // handlers below, so the order of the captions must not change alone.
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(choiceCaptions[i]));
        option->setObjectName(QStringLiteral("optQNO_%1").arg(i));
        m_choice->addButton(option, i);
    }
    m_choice->button(0)->setChecked(true);
    m_question = new QComboBox;
    m_question->setObjectName(QStringLiteral("DataComboQNO"));
    form->addWidget(m_choice->button(0), 0, 0, 1, 4);
    form->addWidget(m_question, 1, 0, 1, 4);
    form->addWidget(m_choice->button(1), 2, 0, 1, 4);
    auto* fromLabel = new QLabel(QStringLiteral("FROM:"));
    fromLabel->setObjectName(QStringLiteral("Label7"));
    auto* toLabel = new QLabel(QStringLiteral("TO:"));
    toLabel->setObjectName(QStringLiteral("Label8"));
    m_from = new QLineEdit;
    m_from->setObjectName(QStringLiteral("txtQNOF"));
    m_from->setValidator(keys("[0-9]*", m_from));
    m_to = new QLineEdit;
    m_to->setObjectName(QStringLiteral("txtQNOT"));
    m_to->setValidator(keys("[0-9]*", m_to));
    form->addWidget(fromLabel, 3, 0);
    form->addWidget(m_from, 3, 1);
    form->addWidget(toLabel, 3, 2);
    form->addWidget(m_to, 3, 3);
    form->addWidget(m_choice->button(2), 4, 0, 1, 4);
    m_list = new QLineEdit;
    m_list->setObjectName(QStringLiteral("txtQNOS"));
    m_list->setValidator(keys("[0-9,]*", m_list));
    form->addWidget(m_list, 5, 0, 1, 4);
    auto* optionLabel = new QLabel(QStringLiteral("OPTION"));
    optionLabel->setObjectName(QStringLiteral("Label3"));
    m_option = new QComboBox;
    m_option->setObjectName(QStringLiteral("DataComboOPT"));
    m_option->setEditable(true);
    // The operator may type an option that is not in the list. NoInsert keeps Enter from adding
    // it, so the list holds only what fillEntryLists read.
    m_option->setInsertPolicy(QComboBox::NoInsert);
    // Typed keys reach the combo box, which hands them to its line edit
    // without passing the edit's event filters: both are watched.
    m_option->installEventFilter(this);
    m_option->lineEdit()->installEventFilter(this);
    auto* markLabel = new QLabel(QStringLiteral("OPTION MARK"));
    markLabel->setObjectName(QStringLiteral("Label4"));
    m_mark = new QComboBox;
    m_mark->setObjectName(QStringLiteral("DataComboOPTMARK"));
    m_mark->setEditable(true);
    m_mark->setInsertPolicy(QComboBox::NoInsert);
    m_mark->lineEdit()->installEventFilter(new MarkKeyFilter(m_mark));
    form->addWidget(optionLabel, 6, 0, 1, 2);
    form->addWidget(markLabel, 6, 2, 1, 2);
    form->addWidget(m_option, 7, 0, 1, 2);
    form->addWidget(m_mark, 7, 2, 1, 2);
    p->addLayout(form);
    auto* entryButtons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("ADD"));
    m_add->setObjectName(QStringLiteral("Command1_3"));
    m_clear = new QPushButton(QStringLiteral("&CLEAR"));
    m_clear->setObjectName(QStringLiteral("cmdClear"));
    entryButtons->addWidget(m_add);
    entryButtons->addWidget(m_clear);
    p->addLayout(entryButtons);
    p->addStretch();
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->hide();
    p->addWidget(m_progress);

    auto* buttons = new QFrame;
    buttons->setObjectName(QStringLiteral("FrameBTN"));
    auto* b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    m_save = new QPushButton(QStringLiteral("SAVE"));
    m_save->setObjectName(QStringLiteral("Command1_1"));
    m_deleteAll = new QPushButton(QStringLiteral("DELETE ALL"));
    m_deleteAll->setObjectName(QStringLiteral("Command1_2"));
    b->addWidget(m_save);
    b->addWidget(m_deleteAll);
    p->addWidget(buttons);
    outer->addWidget(panel);

    connect(m_grid, &QTableWidget::cellChanged, this, &OptionMarksWindow::markEdited);
    // Choosing a question selects the first way of naming questions. Index -1 is ignored because
    // the handlers below clear the combo box themselves, and reacting to that would undo the
    // choice they have just made.
    connect(m_question, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) m_choice->button(0)->setChecked(true);
    });
    // Typing in FROM or TO selects the range and clears the single question. With question 12
    // chosen, a "5" in FROM checks button 1 and sets the combo box to -1. An empty text is passed
    // over, so clearing the fields does not switch the choice.
    auto rangeTyped = [this](const QString& t) {
        if (t.isEmpty() || m_choice->checkedId() == 1) return;
        m_choice->button(1)->setChecked(true);
        m_question->setCurrentIndex(-1);
    };
    connect(m_from, &QLineEdit::textChanged, this, rangeTyped);
    connect(m_to, &QLineEdit::textChanged, this, rangeTyped);
    connect(m_list, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty() || m_choice->checkedId() == 2) return;
        m_choice->button(2)->setChecked(true);
        m_question->setCurrentIndex(-1);
    });
    connect(m_add, &QPushButton::clicked, this, &OptionMarksWindow::addMark);
    // The lambda drops the result of saveMarks, which only closeEvent needs.
    connect(m_save, &QPushButton::clicked, this, [this] { saveMarks(); });
    connect(m_deleteAll, &QPushButton::clicked, this, &OptionMarksWindow::deleteAll);
    connect(m_clear, &QPushButton::clicked, this, &OptionMarksWindow::clearEntry);
    connect(corner.close, &QPushButton::clicked, this, &QWidget::close);
    connect(corner.help, &QPushButton::clicked, this, [] { openHelpTopic(86); });
}

void OptionMarksWindow::applyLanguage()
{
    // Labels kept in no member are found by object name, so a name changed in buildControls must
    // be changed here too.
    setLanguageCaption(780, findChild<QLabel*>(QStringLiteral("Label1_4")), {});
    setLanguageCaption(207, findChild<QLabel*>(QStringLiteral("Label_0")), {});
    setLanguageCaption(22, m_save, {});
    setLanguageCaption(833, m_deleteAll, {});
    setLanguageCaption(708, m_clear, {});
    setLanguageCaption(819, m_choice->button(0), {});
    setLanguageCaption(956, m_choice->button(1), {});
    setLanguageCaption(899, m_choice->button(2), {});
    setLanguageCaption(897, findChild<QLabel*>(QStringLiteral("Label7")), {});
    setLanguageCaption(898, findChild<QLabel*>(QStringLiteral("Label8")), {});
    setLanguageCaption(893, findChild<QLabel*>(QStringLiteral("Label3")), {});
    setLanguageCaption(900, findChild<QLabel*>(QStringLiteral("Label4")), {});
    setLanguageCaption(497, m_add, {});
    m_grid->setHorizontalHeaderLabels({QStringLiteral("SUBID"), text(50, "SUBJECT"), text(24, "QNO"),
                                       text(893, "OPTION"), text(894, "MARKS")});
}

void OptionMarksWindow::reload()
{
    // A failed load is reported and leaves the grid empty rather than showing lines of an earlier
    // state or test. Either way m_changed is reset, since whatever was edited before is gone from
    // m_lines.
    auto lines = loadOptionMarkGrid(runState().dataConnection, m_testId);
    m_lines.clear();
    if (report(lines.status(), "OPTMRK-LOAD")) m_lines = std::move(*lines);
    fillGrid();
    fillEntryLists();
    m_changed = false;
}

void OptionMarksWindow::fillGrid()
{
    // While this flag is set markEdited returns at once. Without it, putting items into the cells
    // would be taken for edits by the operator.
    m_filling = true;
    m_grid->setRowCount(int(m_lines.size()));
    for (int r = 0; r < int(m_lines.size()); ++r) {
        const OptionMarkLine& l = m_lines[size_t(r)];
        // Makes a cell that can be selected but not edited. Subject id and question number are
        // optional in a line, and a missing one shows as an empty cell rather than 0.
        auto fixed = [](const QString& t) {
            auto* item = new QTableWidgetItem(t);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            return item;
        };
        m_grid->setItem(r, SubjectIdColumn, fixed(l.subjectId ? QString::number(*l.subjectId) : QString()));
        m_grid->setItem(r, SubjectColumn, fixed(l.subject));
        m_grid->setItem(r, QuestionColumn, fixed(l.questionNo ? QString::number(*l.questionNo) : QString()));
        m_grid->setItem(r, OptionColumn, fixed(l.option));
        auto* mark = new QTableWidgetItem(markText(l.mark));
        // The starting text is kept beside the mark, so that markEdited can put it back even when
        // the first edit is refused.
        mark->setData(kKeptMarkRole, mark->text());
        mark->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(r, MarksColumn, mark);
    }
    layOutColumns();
    if (!m_lines.empty()) m_grid->setCurrentCell(0, MarksColumn);
    m_filling = false;
}

void OptionMarksWindow::fillEntryLists()
{
    auto numbers = generalQuestionNumbers(runState().dataConnection, m_testId);
    // A failed read leaves no question numbers to choose from; it is not reported here.
    m_questionNumbers = numbers ? *numbers : QList<qint64>{};
    {
        // Adding the first item to an empty combo box makes it current. Unblocked, that signal
        // would check the single-question button and take away the operator's choice of range or
        // list on each refill.
        const QSignalBlocker block(m_question);
        m_question->clear();
        for (qint64 q : m_questionNumbers)
            m_question->addItem(QString::number(q), q);
        m_question->setCurrentIndex(-1);
    }
    m_option->clear();
    m_option->addItems(usedValues(m_testId, "OPT"));
    // Filling selects the first entry, so both the index and the edit text are reset; otherwise
    // addMark would send an option or mark nobody chose.
    m_option->setCurrentIndex(-1);
    m_option->clearEditText();
    m_mark->clear();
    m_mark->addItems(usedValues(m_testId, "OPTMARK"));
    m_mark->setCurrentIndex(-1);
    m_mark->clearEditText();
}

void OptionMarksWindow::markEdited(int row, int column)
{
    // Rows of the grid and indexes of m_lines must agree, which holds as long as the grid is not
    // sorted or changed without m_lines.
    if (m_filling || column != MarksColumn || row < 0 || row >= int(m_lines.size())) return;
    QTableWidgetItem* item = m_grid->item(row, column);
    const GridMark mark = checkGridMark(item->text());
    if (mark.kind == GridMark::Kind::Invalid) {
        tell(text(387, "INVALID VALUE!"));
        // Setting the text raises cellChanged again, so the flag keeps this method from handling
        // its own correction. The line in m_lines was not touched and still fits the text put
        // back.
        m_filling = true;
        item->setText(item->data(kKeptMarkRole).toString());
        m_filling = false;
        m_changed = true;
        return;
    }
    // Emptying a cell is allowed and stores no mark. After an edit from 1 to 2.5 the line holds
    // 2.5.
    m_lines[size_t(row)].mark =
        mark.kind == GridMark::Kind::Number ? std::optional<double>(mark.value) : std::nullopt;
    // Changing the item's data under this role raises cellChanged as well, hence the flag. The
    // accepted text becomes the one to return to: after 2.5 is accepted, a refused entry brings
    // back 2.5 and not the mark first loaded.
    m_filling = true;
    item->setData(kKeptMarkRole, item->text());
    m_filling = false;
    // An emptied mark leaves the changed flag as it was: a save still removes
    // the option's stored row, but closing does not ask for it.
    if (mark.kind == GridMark::Kind::Number) m_changed = true;
}

void OptionMarksWindow::addMark()
{
    // A successful add ends in reload, which would throw away pending grid edits, so they have to
    // be saved first.
    if (m_changed) {
        tell(text(1412, "SOME CHANGES NOT SAVED!"));
        return;
    }
    AddMarkRequest request;
    // checkedId is -1 when no button is checked; max turns that into 0, the single question.
    request.choice = QuestionChoice(std::max(0, m_choice->checkedId()));
    // The question stays unset when none is chosen, leaving it to checkAddMarkRequest to object.
    // All the other fields are handed over as text whichever choice is active.
    if (m_question->currentIndex() >= 0) request.question = m_question->currentData().toLongLong();
    request.fromText = m_from->text();
    request.toText = m_to->text();
    request.listText = m_list->text();
    request.optionText = m_option->currentText();
    request.markText = m_mark->currentText();
    // Nothing is written until the request passes. The problem found names a field, which gets the
    // focus after the message so that the operator can correct it at once.
    if (const auto problem = checkAddMarkRequest(request)) {
        tell(languageText(problem->textNumber, problem->english));
        QWidget* focus = nullptr;
        switch (problem->focus) {
        case AddMarkProblem::Field::QuestionList:
            focus = m_question;
            break;
        case AddMarkProblem::Field::From:
            focus = m_from;
            break;
        case AddMarkProblem::Field::List:
            focus = m_list;
            break;
        case AddMarkProblem::Field::Option:
            focus = m_option;
            break;
        case AddMarkProblem::Field::Mark:
            focus = m_mark;
            break;
        }
        focus->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result<int> added = addOptionMark(runState().dataConnection, m_testId, request);
    // The normal cursor returns before report, which may open a message.
    QApplication::restoreOverrideCursor();
    if (!report(added.status(), "OPTMRK-ADD")) return;
    // The question range and list stay for the next option.
    reload();
}

bool OptionMarksWindow::saveMarks()
{
    // False means nothing was stored, and closeEvent then keeps the window open.
    if (m_lines.empty()) {
        tell(text(1419, "NO RECORDS TO SAVE!"));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_progress->setRange(0, int(m_lines.size()));
    m_progress->setValue(0);
    m_progress->show();
    // All lines go to the save, not just the edited ones, and an emptied mark goes as a missing
    // value.
    const Status st = saveOptionMarks(runState().dataConnection, m_testId, m_lines);
    m_progress->hide();
    QApplication::restoreOverrideCursor();
    // On failure m_changed and the lines stay as they are, so the operator can save again.
    if (!report(st, "OPTMRK-SAVE")) return false;
    // The grid stays as saved; only the entry lists take the stored values.
    m_changed = false;
    fillEntryLists();
    if (!m_lines.empty()) m_grid->setCurrentCell(0, MarksColumn);
    return true;
}

// A No or a failed delete leaves grid and pending edits alone. The reload comes before the closing
// message, so the grid is already up to date while that is shown.
void OptionMarksWindow::deleteAll()
{
    if (!ask(text(1410, "DELETE ALL OPTIONS & MARKS?"))) return;
    if (!report(deleteAllOptionMarks(runState().dataConnection, m_testId), "OPTMRK-DELETE")) return;
    reload();
    tell(text(1411, "ALL OPTIONS & MARKS DELETED!"));
}

// The chosen way of naming questions stays checked: the handlers ignore both index -1 and empty
// texts. The grid and its pending edits are not touched.
void OptionMarksWindow::clearEntry()
{
    m_question->setCurrentIndex(-1);
    m_from->clear();
    m_to->clear();
    m_list->clear();
    m_option->clearEditText();
    m_mark->clearEditText();
}

void OptionMarksWindow::deleteCurrentLine()
{
    // The current row is -1 when the grid is empty, so the key then does nothing.
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_lines.size())) return;
    if (!ask(text(1103, "DELETE THIS RECORD?"))) return;
    if (!report(deleteOptionMark(runState().dataConnection, m_testId, m_lines[size_t(row)]), "OPTMRK-DELETE"))
        return;
    // Reading everything again keeps m_lines and the rows in step, but it also drops unsaved marks
    // in the other lines and returns to the first row.
    reload();
}

// The workspace activates another window while this one is being destroyed,
// after its members are gone: the connection must not outlive them.
OptionMarksWindow::~OptionMarksWindow()
{
    disconnect(m_activation);
    // Without this openFor would hand out a deleted window. The comparison leaves the entry alone
    // if it belongs to another window.
    if (openWindow() == this) openWindow() = nullptr;
}

void OptionMarksWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The hook waits for the first show because the window has no sub-window around it while it is
    // being constructed. The flag prevents a second connection on later shows, which would reload
    // twice.
    if (m_activationHooked || !sub || !sub->mdiArea()) return;
    m_activationHooked = true;
    m_lastActive = sub->mdiArea()->activeSubWindow();
    // Coming back to this window from another child window reads the grid and
    // the lists again, dropping unsaved edits; a message box over the window
    // is no return.
    m_activation =
        connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* active) {
            // A null activation does not overwrite m_lastActive. So this window, null, this window
            // gives no reload, while this window, another one, this window does.
            if (!active) return;
            const bool returned = active == sub && m_lastActive && m_lastActive != sub;
            m_lastActive = active;
            if (returned) reload();
        });
}

void OptionMarksWindow::closeEvent(QCloseEvent* event)
{
    // The conditions run from left to right: without changes nothing is asked, and only a Yes
    // starts the save. A No closes the window and loses the edits.
    if (m_changed && ask(text(1117, "DO YOU WISH TO SAVE CHANGES?")) && !saveMarks()) {
        // A failed save keeps the window and its edits.
        event->ignore();
        return;
    }
    event->accept();
}

void OptionMarksWindow::layOutColumns()
{
    // The subject half of the grid, the question a tenth, the option three
    // tenths and the mark a tenth less 300 twips (20 pixels).
    const int width = m_grid->viewport()->width();
    // A viewport 1000 pixels wide gives 500, 100, 300 and 80. Below 200 pixels the last term would
    // be negative, as 15 - 20 at a width of 150, so it is held at 0.
    m_grid->setColumnWidth(SubjectColumn, width / 2);
    m_grid->setColumnWidth(QuestionColumn, width / 10);
    m_grid->setColumnWidth(OptionColumn, width * 3 / 10);
    m_grid->setColumnWidth(MarksColumn, std::max(0, width / 10 - 20));
}

bool OptionMarksWindow::eventFilter(QObject* watched, QEvent* event)
{
    // This comes first so that the delete key is used up here and does not also reach the grid or
    // an open cell editor.
    if (isRowDeleteKey(m_grid, this, watched, event)) {
        deleteCurrentLine();
        return true;
    }
    // The widths depend on the viewport, so they are set again at each of its resizes. The event
    // itself still goes on to the base class.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) layOutColumns();
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_option || watched == m_option->lineEdit()) {
        const QString typed = key->text();
        if (typed.size() != 1 || !typed[0].isPrint()) return false; // Backspace, Tab, Enter, arrows pass
        QLineEdit* edit = m_option->lineEdit();
        // acceptOptionKey decides from the present text and the typed character, and it is the
        // character it returns that is inserted. It goes to the end wherever the cursor stood, and
        // a selection is dropped instead of replaced.
        if (const auto accepted = acceptOptionKey(edit->text(), typed[0])) {
            edit->end(false);
            edit->insert(QString(*accepted));
        }
        // The key is used up whether or not it was accepted; passed on, the combo box would enter
        // it a second time or let a refused one in.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vendrel
