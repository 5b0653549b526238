/*
 * Lets an operator choose a test, edit, paste, clear or print its answer key, and copy the test
 * with or without a question paper. A test enters through onTestChosen or enterTestId, which
 * checks it and has loadKeyGrid read its rows into m_rows; grid row r shows m_rows[r]. Changes to
 * a key or a scheme go to the database first, and to m_rows and the grid after that. The commands
 * take their test from the text of m_testBox, so resetWindow, which empties it, ends the work on a
 * test.
 */
#include "marking/ui/AnswerKeyWindow.h"

#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/Language.h"
#include "core/LastSelections.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/TestSheet.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/InputBox.h"
#include "core/ui/LangCaption.h"
#include "marking/AnswerKeySheet.h"
#include "marking/QuestionDocument.h"
#include "marking/QuestionPaper.h"
#include "marking/TestCopy.h"
#include "marking/ui/MarkingWindowParts.h"
#include "platform/RegularFile.h"
#include "reports/AnalysisData.h"
#include "reports/AnalysisListings.h"
#include "reports/ReportAdapter.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace vendrel {

using namespace marking;
using namespace markingui;

namespace {

// The copy panel's bar as the observer of a copy or a paper: each report
// sets its range and value and lets the window repaint (no input is taken
// meanwhile).
class BarProgress final : public ProgressObserver
{
public:
    // The bar is borrowed, not owned, and must outlive this object. Both users make a BarProgress
    // on the stack around one long call and pass its address down.
    explicit BarProgress(QProgressBar* bar) : m_bar(bar) {}
    void progress(int done, int total, const QString&) override
    {
        // A bar of no steps would turn into a busy indicator: it is one step long, at 0.
        const int steps = std::max(total, 1);
        m_bar->setRange(0, steps);
        // With a total of 10 and 3 done the bar runs from 0 to 10 and stands at 3. With a total of
        // 0 it runs from 0 to 1 and stays at 0, whatever done says. The clamp keeps a count beyond
        // the total inside the range, since QProgressBar ignores a value outside it.
        m_bar->setValue(std::clamp(done, 0, total > 0 ? steps : 0));
        // The copy runs on the window's own thread, so the bar repaints only when events are
        // handled here. User input is left out because a click handled now could start a second
        // command in the middle of the first.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QProgressBar* m_bar;
};

// The values are the table's column indexes. The header labels in applyLanguage are a plain list
// in this same order, so a column moved here has to move there too.
enum GridColumn
{
    ColumnQuestion = 0,
    ColumnKey = 1,
    ColumnBlockType = 2,
    ColumnScheme = 3
};

// The key cell's editor: every typed character goes through the key filter
// of the question's block type (option letters become capitals).
class KeyEditor : public QLineEdit
{
public:
    // The question is copied, not referenced: the window replaces m_rows whenever the grid is
    // loaded again, and an open editor must not depend on the old list.
    KeyEditor(const KeyQuestion& question, QWidget* parent) : QLineEdit(parent), m_question(question)
    {
        // The limit also holds for insert() and for pasted text, neither of which is measured
        // anywhere else in the editor.
        setMaxLength(MaxKeyLength);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString typed = event->text();
        // Only a single printable character without Ctrl or Alt is filtered. Backspace, arrows,
        // Enter and shortcuts such as Ctrl+V go to QLineEdit unchanged, so pasted text skips the
        // filter and is judged as a whole by commitTypedKey when the edit ends.
        const bool plainCharacter = typed.size() == 1 && typed[0].isPrint() &&
                                    !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (!plainCharacter) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // The filter may hand back a different character from the one typed, or none. With none
        // nothing is inserted, and the event still counts as handled, so the refused character
        // does not travel on to the grid.
        const std::optional<QChar> passed = filterTypedKeyCharacter(m_question, typed[0]);
        if (passed) insert(QString(*passed));
        event->accept();
    }

private:
    KeyQuestion m_question;
};

// Edits the key column only; a finished edit goes to the window's check,
// after the editor has closed, so that a refusal's message does not end the
// edit a second time.
class KeyDelegate : public QStyledItemDelegate
{
public:
    KeyDelegate(AnswerKeyWindow* window, QObject* parent) : QStyledItemDelegate(parent), m_window(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        // Returning no editor is what makes a cell read-only here. The row is compared with the
        // window's list as well, because the editor needs that row's question to choose its
        // filter.
        if (index.column() != ColumnKey || index.row() >= m_window->keyRows().size()) return nullptr;
        return new KeyEditor(m_window->keyRows()[index.row()].question, parent);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const QString typed = static_cast<QLineEdit*>(editor)->text();
        // An edit that ends with the text it began with stops here, so opening and leaving a cell
        // writes nothing to the database.
        if (typed == index.data(Qt::EditRole).toString()) return;
        const int row = index.row();
        // The model is left untouched; the check runs later from the event loop. By then the
        // window may be gone, hence the guarded pointer, and the rows may have been loaded again,
        // hence the range check on the row in commitTypedKey. The row travels by number, so moving
        // to another cell meanwhile does not redirect the key.
        QPointer<AnswerKeyWindow> window(m_window);
        QMetaObject::invokeMethod(
            m_window,
            [window, row, typed] {
                if (window) window->commitTypedKey(row, typed);
            },
            Qt::QueuedConnection);
    }

private:
    AnswerKeyWindow* m_window;
};

// The small triangle that marks the cells whose click opens the scheme list.
QIcon dropDownMarker(const QColor& color)
{
    // Draws a triangle pointing down on a transparent 12 by 12 pixel ground. The caller passes the
    // palette's text colour, so the marker matches the text beside it.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    return QIcon(pixmap);
}

// The button is made without a parent; it gets one, and with it an owner, when it is added to a
// layout of the window. An ampersand in the caption marks the shortcut letter.
QPushButton* commandButton(const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(32);
    return b;
}

QLabel* wrappedLabel(const QString& name, const char* caption)
{
    auto* l = new QLabel(QString::fromUtf8(caption));
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

} // namespace

AnswerKeyWindow::AnswerKeyWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ANSWER"));
    setWindowTitle(QStringLiteral("ANSWER KEY"));
    // The questions to the operator and the opening of a file go through these three function
    // members. createCopy uses askText, browseDocument uses askDocument and createDocument uses
    // openDocument, so replacing a member changes what that method calls.
    askText = inputBox(this);
    askDocument = [this](const QString& current) {
        return QFileDialog::getOpenFileName(this, text(783, "BROWSE WORD DOCUMENT"), current,
                                            questionDocumentFilter());
    };
    openDocument = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

    // The controls must exist before the font, the captions and the test list are applied, as
    // those steps work on the widgets made here.
    buildControls();
    applyStandardFont(this);
    // The scaled scores belong to the online result features.
    m_scaledScore->setEnabled(InstallSettings::onlineResultFeatures(runState().appPath));
    applyLanguage();
    fillTestList();
    // The window opens on the test entered last.
    const std::optional<int> last = parseTestId(lastTestId());
    // A remembered test that is no longer in the list gives index -1, and the window opens without
    // a test. setCurrentIndex does not send the activated signal that onTestChosen is connected
    // to, so the choice is passed on by a direct call.
    if (last) {
        const int index = m_testList->findData(*last);
        if (index >= 0) {
            m_testList->setCurrentIndex(index);
            onTestChosen(index);
        }
    }
}

AnswerKeyWindow::~AnswerKeyWindow() = default;

void AnswerKeyWindow::buildControls()
{
    // Both lists are addressed by fixed position, not filled in order. A position without a button
    // stays null, and the loop that connects the buttons at the end of this method tests for that.
    m_commands.fill(nullptr, 9);
    m_labels.fill(nullptr, 9);
    auto* outer = new QHBoxLayout(this);
    // 120 twips (8 pixels) round the window and between the grid and the
    // panel: the panel keeps that much from the right edge, and the grid is
    // the width less the panel's and 360 twips.
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    // The key grid with its heading.
    auto* left = new QVBoxLayout;
    m_labels[2] = new QLabel(QStringLiteral("ZER EVEDEZO   STEP 2 > ANSWER KEY PANEL"));
    m_labels[2]->setObjectName(QStringLiteral("UniLabel1_2"));
    QFont heading = m_labels[2]->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    m_labels[2]->setFont(heading);
    m_labels[3] = new QLabel(QStringLiteral("Click on Column to Change Scheme"));
    m_labels[3]->setObjectName(QStringLiteral("UniLabel1_3"));
    m_labels[3]->setAlignment(Qt::AlignRight);
    auto* headRow = new QHBoxLayout;
    // The scheme hint ends where the grid's width does, counted from the
    // window's left edge.
    headRow->setContentsMargins(0, 0, 8, 0);
    headRow->addWidget(m_labels[2], 1);
    headRow->addWidget(m_labels[3]);
    left->addLayout(headRow);

    m_grid = new QTableWidget(0, 4);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    // QTableWidget does not take ownership of a delegate, so the delegate gets the grid as its
    // parent and is deleted with it.
    m_grid->setItemDelegate(new KeyDelegate(this, m_grid));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a selected cell open its editor at once. It is also why
    // eventFilter has to hold back Ctrl and Alt letters.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_grid->verticalHeader()->hide();
    // Key presses arrive at the grid itself, while size changes of the visible area arrive at its
    // viewport, so the filter is needed on both.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this); // the columns follow the grid's width
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == ColumnScheme)
            showSchemeList(row);
        else
            hideSchemeList();
    });
    // A press on another cell changes the current cell and hides the list; the release then sends
    // cellClicked, which opens the list again if the cell is in the scheme column. The list
    // therefore ends up open after such a click.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { hideSchemeList(); });
    // A scrolled grid leaves the list under no cell: it goes.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideSchemeList(); });
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideSchemeList(); });
    left->addWidget(m_grid, 1);
    outer->addLayout(left, 1);

    // The command panel at the right.
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("FrameOP"));
    panel->setFixedWidth(300);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;

    auto* help = new QPushButton(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("imgHelp"));
    help->setFixedWidth(36);
    help->setMinimumHeight(32);
    help->setToolTip(QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [] { openHelpTopic(96); });
    m_commands[ClearWindow] = commandButton("Command1_6", "&CLEAR");
    m_close = commandButton("cmdClose", "X");
    m_close->setFixedWidth(36);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(help);
    top->addWidget(m_commands[ClearWindow]);
    top->addWidget(m_close);
    grid->addLayout(top, row++, 0, 1, 2);

    m_labels[7] = wrappedLabel(QStringLiteral("UniLabel1_7"), "1 > SELECT/ENTER TEST ID (PRESS ENTER KEY)");
    grid->addWidget(m_labels[7], row++, 0, 1, 2);
    m_testList = new QComboBox;
    m_testList->setObjectName(QStringLiteral("DataComboTest"));
    m_testList->setMinimumContentsLength(12);
    m_testBox = new QLineEdit;
    m_testBox->setObjectName(QStringLiteral("Text1_1"));
    m_testBox->setMaximumWidth(80);
    // The filter keeps characters that testIdBoxAccepts refuses from reaching the box; see
    // eventFilter.
    m_testBox->installEventFilter(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(m_testList, 1);
    choice->addWidget(m_testBox);
    grid->addLayout(choice, row++, 0, 1, 2);
    // activated is sent for a choice by the operator only, not for setCurrentIndex. fillTestList
    // and enterTestId rely on this: they move the index without entering a test by accident.
    connect(m_testList, qOverload<int>(&QComboBox::activated), this, &AnswerKeyWindow::onTestChosen);
    connect(m_testBox, &QLineEdit::returnPressed, this, &AnswerKeyWindow::enterTestId);

    m_commands[ClearAnswers] = commandButton("Command1_2", "&CLEAR ANSWERS");
    m_commands[PrintAnswers] = commandButton("Command1_1", "&PRINT ANSWERS");
    grid->addWidget(m_commands[ClearAnswers], row, 0);
    grid->addWidget(m_commands[PrintAnswers], row++, 1);
    m_printKeySheet = commandButton("CommandPRINTKEY", "PRINT &KEY SHEET");
    grid->addWidget(m_printKeySheet, row++, 1);
    m_commands[ManageTags] = commandButton("Command1_5", "&MANAGE TAGS");
    m_commands[OptionWiseMarks] = commandButton("Command1_8", "&OPTION WISE MARKS");
    // Two buttons share a grid row: the first is added at row, the second at row++, so the counter
    // moves on once the row is full.
    grid->addWidget(m_commands[ManageTags], row, 0);
    grid->addWidget(m_commands[OptionWiseMarks], row++, 1);
    m_scaledScore = commandButton("cmdScaledScore", "SCALED SCORE");
    m_commands[ScoringSchemes] = commandButton("Command1_7", "SCORING &SCHEMES");
    grid->addWidget(m_scaledScore, row, 0);
    grid->addWidget(m_commands[ScoringSchemes], row++, 1);
    m_linking = commandButton("Command3", "&QUESTION LINKING");
    grid->addWidget(m_linking, row++, 0, 1, 2);

    m_labels[6] = wrappedLabel(QStringLiteral("UniLabel1_6"), "ENTRY METHODS");
    m_labels[6]->setFont(heading);
    m_labels[1] = wrappedLabel(QStringLiteral("UniLabel1_1"),
                               "METHOD 1> Enter Answers directly into the Grid. CAPS lock should be on.");
    m_labels[4] =
        wrappedLabel(QStringLiteral("UniLabel1_4"),
                     "METHOD 2> Copy Answers from Excel File and paste directly into the Answer Key "
                     "column by placing the cursor on the grid header (CTRL+V)");
    m_labels[5] =
        wrappedLabel(QStringLiteral("UniLabel1_5"),
                     "METHOD 3> Extract Answer from a correctly filled answer sheet from Read Sheet "
                     "panel (Step 2).");
    // The heading comes first and then the three methods in their own order, which differs from
    // the order of the label positions.
    for (int i : {6, 1, 4, 5})
        grid->addWidget(m_labels[i], row++, 0, 1, 2);

    // The copy panel.
    auto* copy = new QFrame;
    copy->setObjectName(QStringLiteral("FrameShuffle"));
    copy->setFrameShape(QFrame::StyledPanel);
    auto* copyGrid = new QGridLayout(copy);
    m_labels[8] = wrappedLabel(QStringLiteral("UniLabel1_8"), "BROWSE WORD DOCUMENT");
    copyGrid->addWidget(m_labels[8], 0, 0, 1, 2);
    m_document = new QLineEdit;
    m_document->setObjectName(QStringLiteral("TextDoc"));
    m_document->setReadOnly(true);
    copyGrid->addWidget(m_document, 1, 0, 1, 2);
    m_browse = commandButton("CommandBrowse", "&BROWSE");
    m_shuffle = new QCheckBox(QStringLiteral("SHUFFLE"));
    m_shuffle->setObjectName(QStringLiteral("CheckShuffle"));
    copyGrid->addWidget(m_browse, 2, 0);
    copyGrid->addWidget(m_shuffle, 2, 1);
    m_commands[CopyTest] = commandButton("Command1_4", "COP&Y TEST");
    copyGrid->addWidget(m_commands[CopyTest], 3, 1);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(10);
    copyGrid->addWidget(m_progress, 4, 0, 1, 2);
    grid->addWidget(copy, row++, 0, 1, 2);
    // row now points past the last widget. The empty row there takes the spare height and keeps
    // the controls together at the top.
    grid->setRowStretch(row, 1);
    outer->addWidget(panel);

    // The scheme list that drops under a "MARK SCHEME" cell.
    m_schemeList = new QListWidget(this);
    // The list is a child of the window but belongs to no layout, so it can lie over the grid.
    // showSchemeList places it anew each time it opens.
    m_schemeList->setObjectName(QStringLiteral("DataList1"));
    m_schemeList->hide();
    connect(m_schemeList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row was stored as a property by showSchemeList. It is read from there rather than
        // from the grid's current cell, so the scheme goes to the row the list was opened for.
        const int row = m_schemeList->property("row").toInt();
        hideSchemeList();
        chooseScheme(row, item->data(Qt::UserRole).toInt());
    });

    // The position in m_commands is also the number runCommand switches on. It is captured by
    // value, since the loop variable is gone when a button is clicked.
    for (int i = 1; i < m_commands.size(); ++i)
        if (m_commands[i]) connect(m_commands[i], &QPushButton::clicked, this, [this, i] { runCommand(i); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_browse, &QPushButton::clicked, this, &AnswerKeyWindow::browseDocument);
    connect(m_linking, &QPushButton::clicked, this, &AnswerKeyWindow::openQuestionLinking);
    connect(m_printKeySheet, &QPushButton::clicked, this, &AnswerKeyWindow::printKeySheet);
    connect(m_scaledScore, &QPushButton::clicked, this, [this] {
        hideSchemeList();
        moduleOpener().open(modules::SCALED, {}, this);
    });
}

void AnswerKeyWindow::applyLanguage()
{
    // Each pair is a position in m_commands and a language text number: {2, 257} gives text 257 to
    // the button at position 2. The labels below follow the same pattern with m_labels.
    const std::pair<int, int> commands[] = {{1, 778}, {2, 257}, {4, 786}, {5, 779},
                                            {6, 708}, {7, 781}, {8, 780}};
    for (const auto& [index, number] : commands)
        setLanguageCaption(number, m_commands[index], {});
    const std::pair<int, int> labels[] = {{1, 878}, {2, 23},  {3, 776}, {4, 879},
                                          {5, 880}, {6, 782}, {7, 777}, {8, 783}};
    for (const auto& [index, number] : labels)
        setLanguageCaption(number, m_labels[index], {});
    setLanguageCaption(784, m_browse, {});
    setLanguageCaption(785, m_shuffle, {});
    setLanguageCaption(787, m_scaledScore, {});
    setLanguageCaption(29, m_linking, {});
    m_grid->setHorizontalHeaderLabels(
        {text(24, "QNo"), text(23, "ANSWER KEY"), text(26, "BLOCK TYPE"), text(27, "MARK SCHEME")});
}

QString AnswerKeyWindow::testIdText() const
{
    return m_testBox->text();
}

MessageAnswer AnswerKeyWindow::say(int number, const QString& english, MessageButtons buttons,
                                   MessageIcon icon, const QString& caption)
{
    // The first button is the default for every message shown this way, the Yes/No questions
    // included.
    return messageBox().show(languageText(number, english), caption, buttons, MessageDefaultButton::First,
                             icon);
}

void AnswerKeyWindow::sayFailure(const char* tag, const Error& error)
{
    // The log entry records the test box as it stands now. Callers that also reset the window
    // therefore report the failure first, because resetWindow empties the box.
    logError(QString::fromLatin1(tag), error, {m_testBox->text()});
    messageBox().warn(error.description);
}

// ---- Test entry ----

void AnswerKeyWindow::fillTestList()
{
    // Emptying comes before the read, so a failed read leaves an empty list rather than an
    // outdated one.
    m_testList->clear();
    Result<QList<Choice>> tests = AnswerKeyStore(runState().dataConnection).tests();
    if (!tests) {
        sayFailure("ANS-LIST", tests.error());
        return;
    }
    for (const Choice& c : *tests)
        m_testList->addItem(c.text, c.id);
    // A combo box selects its first item when items are added to it while empty. Without this line
    // that test would look chosen, and enterTestId would take it for the operator's choice.
    m_testList->setCurrentIndex(-1);
}

void AnswerKeyWindow::onTestChosen(int index)
{
    if (index < 0) return;
    // The sheet belongs to the test chosen before; enterTestId sets it again if the new test has
    // one.
    m_sheetId.reset();
    const QString id = m_testList->itemData(index).toString();
    m_testBox->setText(id);
    runState().GEXIDS = id;
    saveLastSelections();
    // For a choice made in the list the index already stands on this test, so enterTestId takes
    // its short branch and loads the key.
    enterTestId();
}

// Enters the test in the box, in one or two passes. A typed identifier that is not the one chosen
// in the list is checked, selected there and handed to onTestChosen, which calls this method a
// second time; the second pass loads the key. m_testError tells openTagging whether the identifier
// was refused.
void AnswerKeyWindow::enterTestId()
{
    m_testError = false;
    const QString typed = m_testBox->text();
    if (typed.isEmpty()) return;
    // The box stays locked once a test is entered, and resetWindow is what unlocks it. An empty
    // box returned above and so stays open for typing.
    m_testBox->setEnabled(false);
    const std::optional<int> id = parseTestId(typed);
    if (!id) {
        // A number that no test can carry (0, a fraction, too many digits) names no test.
        if (isPlainNumber(typed))
            say(801, QStringLiteral("INVALID TEST ID!"));
        else
            say(854, QStringLiteral("ENTER VALID TEST ID!"));
        resetWindow();
        // This has to follow resetWindow, which sets the flag back to false; the other way round
        // the refusal would be lost to the caller.
        m_testError = true;
        return;
    }
    AnswerKeyStore store(runState().dataConnection);
    Result<bool> exists = store.testExists(*id);
    if (!exists) {
        sayFailure("ANS-TEST", exists.error());
        resetWindow();
        m_testError = true;
        return;
    }
    if (!*exists) {
        say(801, QStringLiteral("INVALID TEST ID!"));
        resetWindow();
        m_testError = true;
        return;
    }
    // The list may still stand on another test than the one typed: with 5 chosen and 7 in the box
    // this is false, and 7 is looked up in the list below.
    const bool chosenInList = m_testList->currentIndex() >= 0 && m_testList->currentData().toInt() == *id;
    if (chosenInList) {
        loadKeyGrid();
        // A test without key rows ends here: there is no cell to stand on, and its sheet is not
        // checked.
        if (m_rows.isEmpty()) return;
        // Ready for typing the first key.
        if (m_grid->currentRow() < 0) m_grid->setCurrentCell(0, ColumnKey);
        m_grid->setFocus();
        const Result<std::optional<qint64>> sheet = sheetOfTest(runState().dataConnection, *id);
        if (!sheet) {
            sayFailure("ANS-TEST", sheet.error());
            return;
        }
        // A test with no sheet has nothing to be compared with and stays loaded as it is.
        if (!sheet->has_value()) return;
        checkSheet(int(**sheet));
        return;
    }
    // Typed: choose it in the list, which enters it again from there. A test
    // made after the list was filled is found once the list is filled again.
    int index = m_testList->findData(*id);
    if (index < 0) {
        fillTestList();
        index = m_testList->findData(*id);
    }
    if (index < 0) return;
    // The index must be set before the call. onTestChosen enters the test again, and if the list
    // did not stand on it by then, that pass would come back to this point and the two methods
    // would call each other without end.
    m_testList->setCurrentIndex(index);
    onTestChosen(index);
}

void AnswerKeyWindow::checkSheet(int sheetId)
{
    // Remembered before the check; when the sheet does not fit, resetWindow drops it again
    // together with the test. A check that fails with an error keeps both the sheet and the loaded
    // key.
    m_sheetId = sheetId;
    const std::optional<int> id = parseTestId(m_testBox->text());
    if (!id) return;
    Result<SheetFit> fit = AnswerKeyStore(runState().dataConnection).checkSheetFit(*id, sheetId);
    if (!fit) {
        sayFailure("ANS-SHEET", fit.error());
        return;
    }
    if (*fit == SheetFit::DefinitionIncomplete) {
        say(588, QStringLiteral("TEST DEFINITION NOT COMPLETE!"));
        resetWindow();
    } else if (*fit == SheetFit::TooFewBlocks) {
        say(859,
            QStringLiteral("SELECTED SHEET LAYOUT NOT SUITABLE FOR THIS TEST. (BLOCKS ON SHEET LESS THAN "
                           "QUESTIONS IN TEST.)"));
        resetWindow();
    }
}

void AnswerKeyWindow::resetWindow()
{
    hideSchemeList();
    // The hourglass while the test list is read again.
    BusyCursor busy;
    // Brings the window back to having no test. The chosen document, the shuffle tick and the
    // progress bar are not touched, so they carry over to the next test. With m_gridBound false,
    // openOptionMarks knows that it has to enter a test before looking at the rows.
    m_rows.clear();
    m_gridBound = false;
    m_grid->setRowCount(0);
    m_testBox->clear();
    fillTestList();
    m_testBox->setEnabled(true);
    m_testError = false;
    m_sheetId.reset();
}

bool AnswerKeyWindow::requireTest(std::optional<int>* testId)
{
    // Checks only that the box holds a well-formed identifier, not that the test exists. The
    // caller may use testId only after true; on false the operator has already been told why.
    if (m_testBox->text().isEmpty()) {
        say(343, QStringLiteral("Select Test First!"));
        return false;
    }
    *testId = parseTestId(m_testBox->text());
    if (!*testId) {
        say(854, QStringLiteral("ENTER VALID TEST ID!"));
        return false;
    }
    return true;
}

// ---- Key grid ----

void AnswerKeyWindow::activate()
{
    hideSchemeList();
    // The settings are read here and not in the constructor, so a changed number of series digits
    // reaches createCopy the next time the window becomes active. With an empty test box
    // loadKeyGrid returns at once.
    m_settings = readAnswerKeySettings(runState().dataConnection);
    loadKeyGrid();
}

void AnswerKeyWindow::loadKeyGrid()
{
    const std::optional<int> id = parseTestId(m_testBox->text());
    if (!id) return;
    Result<QList<KeyRow>> rows = AnswerKeyStore(runState().dataConnection).gridRows(*id);
    if (!rows) {
        sayFailure("ANS-GRID", rows.error());
        return;
    }
    m_rows = *rows;
    // Set for a test without rows too: it says that the grid was read for a test, not that it has
    // anything to show.
    m_gridBound = true;
    showKeyRows();
}

void AnswerKeyWindow::showKeyRows()
{
    m_loadingGrid = true;
    // Taking all rows out also drops the current cell, so its row is noted first and restored at
    // the end if it still exists. With row 40 current and a reload that gives 30 rows, no cell is
    // current afterwards, and enterTestId then puts the cursor on the first key.
    const int current = m_grid->currentRow();
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_rows.size()));
    const QIcon dropDown = dropDownMarker(palette().color(QPalette::Text));
    for (int r = 0; r < m_rows.size(); ++r) {
        const KeyRow& k = m_rows[r];
        auto* number = new QTableWidgetItem(k.blockId);
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* key = new QTableWidgetItem(k.key.toString());
        // The key is the one editable item, in line with KeyDelegate, which opens an editor for
        // that column only.
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        auto* type = new QTableWidgetItem(blockTypeName(k.question.blockType));
        type->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* scheme = new QTableWidgetItem(dropDown, k.schemeName);
        scheme->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(r, ColumnQuestion, number);
        m_grid->setItem(r, ColumnKey, key);
        m_grid->setItem(r, ColumnBlockType, type);
        m_grid->setItem(r, ColumnScheme, scheme);
    }
    layOutColumns();
    if (current >= 0 && current < m_rows.size()) m_grid->setCurrentCell(current, ColumnKey);
    m_loadingGrid = false;
}

bool AnswerKeyWindow::commitTypedKey(int row, const QString& typed)
{
    hideSchemeList();
    if (row < 0 || row >= m_rows.size()) return false;
    // A key is judged, stored, then shown, and a failure at either of the first two steps puts the
    // old key back in the cell. m_rows changes only after the database has accepted the key, so it
    // does not run ahead of what is stored.
    const GridKeyVerdict verdict = checkTypedKey(m_rows[row].question, typed);
    QTableWidgetItem* cell = m_grid->item(row, ColumnKey);
    if (!verdict.accepted) {
        say(387, QStringLiteral("INVALID VALUE!"));
        if (cell) cell->setText(m_rows[row].key.toString());
        return false;
    }
    if (Status st = AnswerKeyStore(runState().dataConnection).storeKey(m_rows[row].id, verdict.stored); !st) {
        sayFailure("ANS-KEY", st.error());
        if (cell) cell->setText(m_rows[row].key.toString());
        return false;
    }
    m_rows[row].key = verdict.stored;
    // The cell shows the key in the form the check returned for storing, which need not be the
    // text as typed.
    if (cell) cell->setText(verdict.stored.toString());
    return true;
}

void AnswerKeyWindow::moveToNextQuestion()
{
    if (m_rows.isEmpty()) return;
    const int row = m_grid->currentRow();
    // After the last question the cursor returns to the first: with 30 rows, row 4 leads to row 5
    // and row 29 to row 0. With no current row it starts at 0.
    const int next = (row < 0 || row + 1 >= m_rows.size()) ? 0 : row + 1;
    m_grid->setCurrentCell(next, ColumnKey);
}

void AnswerKeyWindow::pasteKeyFromClipboard()
{
    hideSchemeList();
    if (m_testBox->text().isEmpty()) {
        say(343, QStringLiteral("Select Test First!"));
        return;
    }
    const std::optional<int> id = parseTestId(m_testBox->text());
    if (!id) {
        say(854, QStringLiteral("ENTER VALID TEST ID!"));
        return;
    }
    if (say(853, QStringLiteral("PASTE ANSWER KEY FROM CLIPBOARD?"), MessageButtons::YesNo,
            MessageIcon::Question, text(347, "Paste Answer Key")) != MessageAnswer::Yes)
        return;
    const QStringList lines = keyLinesOfClipboardText(QApplication::clipboard()->text());
    // The outcome can carry a message even when the call succeeds. The grid is loaded again in all
    // cases, so it shows what the database holds after the paste, whether it failed or not.
    Result<PasteOutcome> out = AnswerKeyStore(runState().dataConnection).pasteKey(*id, lines);
    if (!out)
        sayFailure("ANS-PASTE", out.error());
    else if (!out->message.isEmpty())
        showPlainMessage(out->message, MessageButtons::Ok, MessageIcon::Warning);
    loadKeyGrid();
}

void AnswerKeyWindow::showSchemeList(int row)
{
    if (row < 0 || row >= m_rows.size()) return;
    // The schemes are read each time the list opens, so one added meanwhile in the scheme window
    // can be chosen without loading the key again.
    Result<QList<Choice>> schemes = AnswerKeyStore(runState().dataConnection).markingSchemes();
    if (!schemes) {
        sayFailure("ANS-SCHEME", schemes.error());
        return;
    }
    m_schemeList->clear();
    for (const Choice& c : *schemes) {
        auto* item = new QListWidgetItem(c.text, m_schemeList);
        item->setData(Qt::UserRole, c.id);
        // The row's own scheme is selected beforehand, but only if the row has a scheme name; a
        // row without one opens the list with nothing selected by this loop.
        if (c.id == m_rows[row].qtypeId && !m_rows[row].schemeName.isEmpty())
            m_schemeList->setCurrentItem(item);
    }
    m_schemeList->setProperty("row", row);
    const QModelIndex index = m_grid->model()->index(row, ColumnScheme);
    // Scrolling comes before measuring, because it moves the cell. It may also set off the scroll
    // bar signals that hide the list, so it has to come before show() as well.
    m_grid->scrollTo(index);
    const QRect cell = m_grid->visualRect(index);
    const QPoint top = m_grid->viewport()->mapTo(this, cell.topLeft());
    const QPoint below = m_grid->viewport()->mapTo(this, cell.bottomLeft());
    // sizeHintForRow gives -1 for a list without rows, so 16 pixels is the least height taken for
    // a row.
    const int rowHeight = qMax(m_schemeList->sizeHintForRow(0), 16);
    const int frame = 2 * m_schemeList->frameWidth() + 2;
    // 1300 twips high, whatever the number of schemes.
    int listHeight = (1300 + 7) / 15;
    // The list drops under the cell; where the window's edge would cut it off
    // (the last rows), it opens upwards over the cell instead.
    const int roomBelow = height() - below.y() - 1;
    // For a window 600 high with the cell from 540 to 559, there are 40 pixels below and 539
    // above. The list's 87 do not fit below, so it opens upwards with its top at 540 - 1 - 87 =
    // 452.
    const int roomAbove = top.y() - 1;
    int listTop = below.y() + 1;
    if (listHeight > roomBelow && roomAbove > roomBelow) {
        listHeight = qMin(listHeight, roomAbove);
        listTop = top.y() - 1 - listHeight;
    } else {
        // Opening downwards, the list shrinks to the room there is, but not below one row and its
        // frame.
        listHeight = qMin(listHeight, qMax(roomBelow, rowHeight + frame));
    }
    m_schemeList->setGeometry(below.x(), listTop, cell.width(), listHeight);
    m_schemeList->raise();
    m_schemeList->show();
    m_schemeList->setFocus();
}

void AnswerKeyWindow::hideSchemeList()
{
    // The grid's signals are connected in buildControls before the list is made, so a call may
    // come while there is no list yet.
    if (m_schemeList && m_schemeList->isVisible()) m_schemeList->hide();
}

void AnswerKeyWindow::chooseScheme(int row, int qtypeId)
{
    if (row < 0 || row >= m_rows.size()) return;
    if (Status st = AnswerKeyStore(runState().dataConnection).setMarkingScheme(m_rows[row].id, qtypeId);
        !st) {
        sayFailure("ANS-SCHEME", st.error());
        return;
    }
    // The grid is read again rather than patched, since the cell shows the scheme's name and only
    // its number is known here.
    loadKeyGrid();
}

// ---- Commands ----

void AnswerKeyWindow::runCommand(int index)
{
    hideSchemeList();
    // The hourglass stays until the command ends, its messages included.
    BusyCursor busy;
    switch (index) {
    case PrintAnswers:
        printAnswers();
        break;
    case ClearAnswers:
        clearAnswers();
        break;
    case CopyTest:
        createCopy();
        break;
    case ManageTags:
        openTagging();
        break;
    case ClearWindow:
        resetWindow();
        break;
    case ScoringSchemes:
        moduleOpener().open(modules::QTYPE, {}, this);
        break;
    case OptionWiseMarks:
        openOptionMarks();
        break;
    default:
        break;
    }
}

void AnswerKeyWindow::printAnswers()
{
    std::optional<int> id;
    if (!requireTest(&id)) return;
    // The typed identifier counts whether or not it was entered; a test
    // without key rows previews an empty report.
    auto key = reports::listAnswerKeys(runState().dataConnection, {qint64(*id)});
    if (!key) {
        sayFailure("ANS-PRINT", key.error());
        return;
    }
    // Every key report gets an adapter of its own; the last preview stays open until the next.
    renewReportAdapter();
    const Status st = reportAdapter().printReport(
        reportOptions(runState()),
        ReportHeadings{runState().GORGNAME, QStringLiteral("0"), QStringLiteral("0")},
        QStringLiteral("6ANSWERKEY"), key->rows, PrintFlags{});
    if (!st.ok()) {
        showPlainMessage(st.error().description);
        logError(QStringLiteral("ANS-PRINT"), st.error());
    }
}

void AnswerKeyWindow::printKeySheet()
{
    hideSchemeList();
    std::optional<int> id;
    if (!requireTest(&id)) return;
    const RunState& run = runState();
    // Only a starting value, as a Result has to hold something; the block below replaces it on
    // every path.
    Result<Recordset> rows = Error(-1, QString());
    {
        markingui::BusyCursor busy;
        // Three steps follow one another: drawing the pages, making the report rows and putting
        // them in a recordset. The first error is carried through the later steps, so one test
        // after the block covers all three. The block also ends the hourglass before a message or
        // the preview appears.
        auto pages = marking::drawAnswerKeySheet(run.dataConnection, *id);
        auto sheet = pages
                         ? marking::keySheetReportRows(run.dataConnection, *id, *pages,
                                                       withSlash(run.GDATAPATH) + QStringLiteral("KEYSHEET/"))
                         : Result<marking::KeySheetRows>(pages.error());
        rows =
            sheet ? reports::memoryRecordset(sheet->columns, sheet->rows) : Result<Recordset>(sheet.error());
    }
    if (!rows) {
        sayFailure("ANS-PRINTKEY", rows.error());
        return;
    }
    renewReportAdapter();
    const Status st = reportAdapter().printReport(
        reportOptions(run), ReportHeadings{run.GORGNAME, QStringLiteral("0"), QStringLiteral("0")},
        QStringLiteral("6KEYSHEET"), *rows, PrintFlags{});
    if (!st.ok()) {
        showPlainMessage(st.error().description);
        logError(QStringLiteral("ANS-PRINTKEY"), st.error());
    }
}

void AnswerKeyWindow::clearAnswers()
{
    std::optional<int> id;
    if (!requireTest(&id)) return;
    if (say(351, QStringLiteral("Do you want to clear the answers?"), MessageButtons::YesNo) !=
        MessageAnswer::Yes)
        return;
    if (Status st = AnswerKeyStore(runState().dataConnection).clearAnswers(*id); !st) {
        sayFailure("ANS-CLEAR", st.error());
        return;
    }
    loadKeyGrid();
}

void AnswerKeyWindow::openTagging()
{
    if (m_testBox->text().isEmpty()) {
        say(343, QStringLiteral("Select Test First!"));
        return;
    }
    // The test is entered again even if the grid already shows it, so an identifier that was typed
    // but not entered is checked before the tagging window gets it.
    enterTestId();
    // Both tests are needed. A refused identifier sets m_testError, but a sheet that does not fit
    // resets the window without setting it, and that case shows only in the empty m_rows.
    if (m_testError || m_rows.isEmpty()) return;
    moduleOpener().open(modules::QMAP, {{QStringLiteral("TextTEST"), m_testBox->text()}}, this);
}

void AnswerKeyWindow::openOptionMarks()
{
    if (m_testBox->text().isEmpty()) {
        say(343, QStringLiteral("Select Test First!"));
        return;
    }
    // Unlike openTagging, this enters the test only when the grid has not been read for one. A
    // test that was read and has no rows goes on to the message at the end.
    if (!m_gridBound) enterTestId();
    if (!m_rows.isEmpty()) {
        moduleOpener().open(modules::OPTIONMARK, {{QStringLiteral("Tag"), m_testBox->text()}}, this);
        return;
    }
    say(858, QStringLiteral("CREATE BLANK ANSWER KEY!"));
}

void AnswerKeyWindow::openQuestionLinking()
{
    hideSchemeList();
    if (m_testBox->text().isEmpty()) {
        say(343, QStringLiteral("Select Test First!"));
        return;
    }
    PreferencesRequest request;
    request.panel = 5;
    request.masterIds = m_testBox->text();
    // Three quarters of this window each way: 1200 by 800 gives 900 by 600.
    request.size = QSize(int(width() * 0.75), int(height() * 0.75));
    openPreferences(request, this);
}

// ---- Copy of a test and its question paper ----

void AnswerKeyWindow::browseDocument()
{
    const QString chosen = askDocument(m_document->text());
    // A cancelled dialog gives an empty name, and the document chosen earlier stays.
    if (chosen.isEmpty()) return;
    // An old binary document cannot be read: say so now rather than after the copy.
    if (Status regular = refuseSpecialFile(chosen); !regular) {
        showPlainMessage(regular.error().description, MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    QFile file;
    // A .docx file is a zip archive, and these four bytes open a zip archive that has entries. The
    // length is given explicitly so that the comparison covers exactly four bytes; a shorter file
    // fails it.
    if (openRegularFile(file, chosen) && file.read(4) != QByteArray("PK\x03\x04", 4)) {
        showPlainMessage(
            chosen + QStringLiteral(" is not a .docx document (an old .doc must first be saved as .docx)."),
            MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    m_document->setText(chosen);
}

void AnswerKeyWindow::createCopy()
{
    if (m_testBox->text().isEmpty()) {
        say(343, QStringLiteral("Select Test First!"));
        m_testList->setFocus();
        return;
    }
    const std::optional<int> source = parseTestId(m_testBox->text());
    if (!source) {
        say(854, QStringLiteral("ENTER VALID TEST ID!"));
        return;
    }
    const Connection& db = runState().dataConnection;
    if (Status staged = stageCopyRows(db, *source); !staged) {
        sayFailure("ANS-COPY", staged.error());
        return;
    }
    Result<qint64> proposal = proposeNewTestId(db, *source, m_settings.seriesDigits);
    if (!proposal) {
        sayFailure("ANS-COPY", proposal.error());
        return;
    }
    const std::optional<QString> answer = askText(QStringLiteral("Enter New Test ID:"),
                                                  QStringLiteral("Copy Test"), QString::number(*proposal));
    // A cancelled question gives no answer, which becomes an empty text and then the identifier 0.
    // copyTest refuses that as InvalidNewId, so cancelling ends in the invalid test message below
    // with no copy made.
    const qint64 newId = newTestIdFromAnswer(answer.value_or(QString()));

    // The bar follows the shuffle, question by question; a refused copy
    // leaves it as it was.
    const QString document = m_document->text();
    // Settled before the copy. If the chosen document no longer exists, the test is copied without
    // a paper and the plain message is shown.
    const bool withPaper = !document.isEmpty() && QFileInfo::exists(document);
    BarProgress bar(m_progress);
    // The request is filled by position, so these values depend on the order of the fields in
    // TestCopyRequest: source, new identifier, shuffle, series digits, observer.
    Result<TestCopyOutcome> copied =
        copyTest(db, {*source, newId, m_shuffle->isChecked(), m_settings.seriesDigits, &bar});
    if (!copied) {
        sayFailure("ANS-COPY", copied.error());
        return;
    }
    // A refusal is an answer, not an error: it is shown but not logged. The window is not reset,
    // so the source test stays chosen and the operator can try another identifier.
    switch (copied->refusal) {
    case TestCopyOutcome::Refusal::InvalidNewId:
    case TestCopyOutcome::Refusal::NoSourceTest:
        say(801, QStringLiteral("INVALID TEST ID!"));
        return;
    case TestCopyOutcome::Refusal::NewIdExists:
        say(846, QStringLiteral("New Test ID Already Exists!"));
        return;
    case TestCopyOutcome::Refusal::None:
        break;
    }
    if (withPaper)
        createDocument(newId);
    else
        say(847, QStringLiteral("COPY CREATED!"));
    // Filling the list again as part of the reset makes the new test available for choosing.
    resetWindow();
}

void AnswerKeyWindow::createDocument(qint64 testId)
{
    // Every way out of this method returns to createCopy, which resets the window. The copy is
    // already stored by now, so none of the outcomes here undoes it.
    const QString copyCaption = text(767, "COPY");
    // The bar follows the scan of the document, then the questions placed.
    BarProgress bar(m_progress);
    Result<QuestionPaperOutcome> paper =
        buildQuestionPaper(runState().dataConnection, m_document->text(), testId, &bar);
    if (!paper) {
        // The copy itself is stored; only its paper could not be made.
        logError(QStringLiteral("ANS-DOC"), paper.error(), {QString::number(testId)});
        messageBox().warn(languageText(847, QStringLiteral("COPY CREATED!")) + QStringLiteral("\n") +
                              paper.error().description,
                          copyCaption);
        return;
    }
    if (paper->noQuestionsInDocument) {
        say(850, QStringLiteral("QUESTIONS NOT FOUND IN WORD DOCUMENT!"), MessageButtons::Ok,
            MessageIcon::Warning, copyCaption);
        return;
    }
    if (say(848, QStringLiteral("DOCUMENT CREATED, DO YOU WANT OPEN DOCUMENT?"), MessageButtons::YesNo,
            MessageIcon::Question, copyCaption) == MessageAnswer::Yes)
        openDocument(paper->paperFile);
    // Shown whether or not the operator had the document opened, as the closing confirmation of
    // both the copy and the paper.
    say(849, QStringLiteral("COPY OF TEST AND DOCUMENT CREATED!"), MessageButtons::Ok, MessageIcon::Warning,
        copyCaption);
}

// ---- Events ----

void AnswerKeyWindow::layOutColumns()
{
    // The question number a tenth of the grid, the key half less 300 twips
    // (20 pixels), the block type a tenth and the scheme three tenths; the
    // rows are not read again.
    const int width = m_grid->viewport()->width();
    // A viewport 800 wide gives 80, 380, 80 and 240, together 780, which leaves the 20 pixels free
    // at the right. The key column's width stops at 0, since below 40 pixels the subtraction would
    // make it negative.
    m_grid->setColumnWidth(ColumnQuestion, width / 10);
    m_grid->setColumnWidth(ColumnKey, std::max(0, width / 2 - 20));
    m_grid->setColumnWidth(ColumnBlockType, width / 10);
    m_grid->setColumnWidth(ColumnScheme, width * 3 / 10);
}

bool AnswerKeyWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows an event and returning false lets it go on to its widget. The resize
    // case does its work and falls through, so the viewport still handles its own resize.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) layOutColumns();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_testBox) {
            const QString typed = key->text();
            // Only single printable characters are tested, so Backspace, Enter and Ctrl shortcuts
            // pass. Pasted text is not filtered here; enterTestId finds out whether it is an
            // identifier.
            if (typed.size() == 1 && typed[0].isPrint() && !(key->modifiers() & Qt::ControlModifier) &&
                !testIdBoxAccepts(typed[0]))
                return true;
        } else if (watched == m_grid) {
            // Enter on the numeric keypad carries the keypad modifier, which is masked out so that
            // both keys act alike. With Shift, Ctrl or Alt held the key is not treated as a move.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                hideSchemeList();
                if (m_grid->viewport()->isAncestorOf(QApplication::focusWidget())) {
                    // Enter in the key editor: the editor's entry is finished first.
                    QMetaObject::invokeMethod(this, &AnswerKeyWindow::moveToNextQuestion,
                                              Qt::QueuedConnection);
                    // The move is queued and the key press is let through, so the cursor does not
                    // leave the cell while the editor is still dealing with Enter.
                    return false;
                }
                moveToNextQuestion();
                return true;
            }
            // Reached while the grid itself has the keyboard. In an open key editor Ctrl+V pastes
            // into that one key instead. The modifier must be Ctrl alone; with Shift added the
            // press falls to the test below and is swallowed.
            if (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
                pasteKeyFromClipboard();
                return true;
            }
            // Other Ctrl and Alt letters (Ctrl+Shift+V ...) must not start an edit of the key cell.
            if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && key->key() >= Qt::Key_A &&
                key->key() <= Qt::Key_Z)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AnswerKeyWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The connection is made at the first show because the window has its MDI frame as parent only
    // after it was put there, which is later than the constructor. Later shows return here, so the
    // signal is not connected twice.
    if (m_activationHooked) return;
    m_activationHooked = true;
    // Each time the window becomes the active child window again (after the
    // scheme or tagging window, say), the settings and the key are read again.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    // The signal reports every change of state, such as maximizing. Only the step
                    // from inactive to active counts, so the key is not read again for the others.
                    if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) activate();
                });
    }
    // The first show loads the settings and the key itself, which also covers a window that does
    // not stand in an MDI frame.
    activate();
}

void AnswerKeyWindow::mousePressEvent(QMouseEvent* event)
{
    // A press on a bare part of the window closes the list. Presses on the grid's cells and the
    // command buttons do not come through here and hide it in their own handlers.
    hideSchemeList();
    QWidget::mousePressEvent(event);
}

} // namespace vendrel
