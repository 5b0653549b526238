// The manual marks window offscreen on test 7 "UNIT TEST" with one subject of
// ten questions under one scheme (1 per correct answer, 0.25 off per
// incorrect one, 1 per cancelled one) and two stored score rows.

#include "../MarksWorkbook.h"
#include "../MemberTestDatabase.h"

#include "candidates/ui/ManualMarksWindow.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "support/DataDatabase.h"
#include "support/OpenedPages.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// Drives a real manual marks window through its named child widgets and compares the T601DATA
// table, the grid model and the captured messages with what each step should leave behind. SetUp
// fills a fresh set of rows and then opens the window; the helpers choose list entries, type into
// the grid and read the table back as text. Edits wait in the model until something saves them, so
// many tests read the table both before and after the step that should write. The run state is
// shared by the whole process, so what a test switches on there is put back in SetUp, in TearDown
// or by the test itself.
class ManualMarksWindowTest : public test::DataDatabaseTest
{
protected:
    // The base class comes first because the insert helpers write to the database it prepares. The
    // window comes last, so that it opens on data that is already there.
    void SetUp() override
    {
        test::DataDatabaseTest::SetUp();
        runState().panelPasswordProtected = 0;
        addTest(7, QStringLiteral("UNIT TEST"), {{1, 10}});
        // This row gives subject 1 the name the subject list shows; choose() finds the entry by
        // that text, so the two must agree.
        exec(QStringLiteral("INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT1) VALUES (600, 1, 'MATHS', 0)"));
        addScheme(2, QStringLiteral("NORMAL"), 1);
        exec(QStringLiteral("UPDATE T602QTYPE SET QTNEG=0.25, QTBON=1 WHERE QTYPEID=2"));
        // The last two arguments are the subject and the scheme. Ten questions at 1 mark each make
        // the maximum 10.
        for (int q = 1; q <= 10; ++q)
            addQuestion(7, q, 1, 4, 1, QStringLiteral("A"), 1, 2);
        // The two remarks differ on purpose: the later comparisons show which saves replace the
        // first one and which leave it alone.
        for (const auto& [id, stid, mark, remark] :
             {std::tuple{1, "101", 5, "DEZAZARA_7"}, std::tuple{2, "102", 6, "Manual Entry"}})
            exec(QStringLiteral(
                     "INSERT INTO T601DATA (ID, EXID, SUBID, QTYPEID, STID, MARK, CORR, INCORR, "
                     "UNATTMP, CANC, RECTYPID, REMARK) VALUES (?, 7, 1, 2, ?, ?, 0, 0, 0, 0, 0, ?)"),
                 {id, QString::fromLatin1(stid), mark, QString::fromLatin1(remark)});
        window = std::make_unique<ManualMarksWindow>();
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    // Runs after a failed assertion too. The password asker has to go because a test may have
    // installed one that refers to its own local variables, and the member link would otherwise
    // carry over into the next test.
    void TearDown() override
    {
        setPanelPasswordAsker({});
        runState().memberLinkOn = 0;
        runState().memberLinkConnection = {};
    }

    // Finds a widget by object name and type at any depth. A function that returns a value cannot
    // use ASSERT, so a missing name is reported here and the null still goes back to the caller.
    template <typename T> T* child(const char* name)
    {
        auto* c = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Saves a picture of the window (VENDREL_SHOTS names the folder).
    void shoot(const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        QApplication::processEvents();
        // Without the variable no picture is written, so an ordinary run leaves no files behind.
        if (!shots.isEmpty()) window->grab().save(shots + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
    // Picks a list entry by its exact text as an operator would. The ASSERT leaves only this
    // helper, so after a missing entry the calling test carries on with the choice not made.
    void choose(const char* list, const char* shown)
    {
        auto* combo = child<QComboBox>(list);
        const int index = combo->findText(QString::fromLatin1(shown));
        ASSERT_GE(index, 0) << shown;
        combo->setCurrentIndex(index);
        // Qt emits activated for the user's choices but not for setCurrentIndex, so it is emitted
        // by hand. It also fires when the entry was already current, which the tests that choose
        // the same test or scheme again rely on.
        emit combo->activated(index);
    }
    void chooseAll()
    {
        choose("DataCombo1_0", "UNIT TEST[7]");
        choose("DataCombo1_1", "MATHS");
        choose("DataCombo1_2", "NORMAL");
    }
    // Writes through the model as a cell editor would, without opening one. The result is the
    // model's verdict: false means the value was refused. Rows and columns count from 0, so row 1
    // is roll number 102 in the starting data.
    bool typeInGrid(int row, int column, const QString& text)
    {
        QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
        return model->setData(model->index(row, column), text);
    }
    // Gives one string per row with the fields joined by a bar, in ID order. Index 0 is therefore
    // roll number 101, index 1 is 102, and imported rows follow. CANC is not part of the string.
    QStringList stored()
    {
        return rows(
            QStringLiteral("SELECT STID, MARK, CORR, INCORR, UNATTMP, REMARK FROM T601DATA ORDER BY ID"));
    }

    // Declared before the window, so it is destroyed after it and is still there for anything the
    // window does on its way out.
    test::ScriptedMessages messages;
    std::unique_ptr<ManualMarksWindow> window;
    // The starting rows in the form stored() returns them; a comparison with this list proves that
    // a step wrote nothing.
    const QStringList before{"101|5|0|0|0|DEZAZARA_7", "102|6|0|0|0|Manual Entry"};
};

TEST_F(ManualMarksWindowTest, ChoicesFillTheFiguresAndTheGrid)
{
    chooseAll();
    const char* boxes[] = {"Text1", "Text3", "Text4", "Text5", "Text6"};
    QStringList figures;
    for (const char* box : boxes)
        figures << child<QLineEdit>(box)->text();
    // Text1 and Text3 both read 10 here, the maximum and the number of questions being equal at 1
    // mark each. The test of scheme 0 uses 2 marks per question and so tells them apart.
    EXPECT_EQ(figures, (QStringList{"10", "10", "1", "0.25", "1"})) << "MAX computed from the key";
    EXPECT_EQ(window->marksModel()->rowCount(), 3) << "two rows and the empty line";
    shoot("manual-marks");

    // The grid's columns, each a twelfth of its width; the operator edits
    // RollNo, MARK and the four counts, never the four answer lists.
    auto* grid = child<QTableView>("DataGrid1");
    QStringList captions;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        captions << grid->model()->headerData(c, Qt::Horizontal).toString();
        // Integer division, as in the window: ten columns of a twelfth each leave two twelfths of
        // the width free.
        EXPECT_EQ(grid->columnWidth(c), grid->width() / 12) << c;
        EXPECT_EQ(bool(grid->model()->flags(grid->model()->index(0, c)) & Qt::ItemIsEditable), c < 6) << c;
    }
    EXPECT_EQ(captions, (QStringList{"RollNo", "MARK", "CORR", "INCORR", "UNATTMP", "CANC", "CORRECT",
                                     "INCORRECT", "LEFT", "CANCLED"}));

    // Six correct and four incorrect use up exactly the ten questions, so both are accepted.
    // Eleven correct is more than there are questions; it is refused with one message and the 6
    // stays, as the saved row shows further down.
    EXPECT_TRUE(typeInGrid(0, ManualMarksModel::CorrectColumn, QStringLiteral("6")));
    EXPECT_TRUE(typeInGrid(0, ManualMarksModel::IncorrectColumn, QStringLiteral("4")));
    EXPECT_FALSE(typeInGrid(0, ManualMarksModel::CorrectColumn, QStringLiteral("11")));
    EXPECT_EQ(messages.texts(), QStringList{"INVALID VALUE!"});
    // Under negative marking a mark below 0 is typed like any other.
    EXPECT_TRUE(typeInGrid(1, ManualMarksModel::MarkColumn, QStringLiteral("-3")));
    // Puts the original mark back, so the saved row below still shows 6 for roll number 102.
    EXPECT_TRUE(typeInGrid(1, ManualMarksModel::MarkColumn, QStringLiteral("6")));
    EXPECT_EQ(messages.texts(), QStringList{"INVALID VALUE!"});
    EXPECT_EQ(stored(), before) << "nothing written before SAVE";
    child<QPushButton>("Command1_0")->click();
    // The mark 5 agrees with the typed counts, 6 x 1 - 4 x 0.25 = 5, so this row does not show
    // whether the counts alone would change a mark. Its remark has become Manual Entry.
    EXPECT_EQ(stored(), (QStringList{"101|5|6|4|0|Manual Entry", "102|6|0|0|0|Manual Entry"}));

    // The Delete key takes a row out of the grid; SAVE removes it from the table.
    grid->setFocus();
    // The key acts on the current cell's row, so the row of 102 is made current first.
    grid->setCurrentIndex(grid->model()->index(1, ManualMarksModel::MarkColumn));
    QTest::keyClick(grid, Qt::Key_Delete);
    // Both rows are still stored, since the deletion waits for SAVE like any other edit.
    EXPECT_EQ(stored().size(), 2);
    child<QPushButton>("Command1_0")->click();
    EXPECT_EQ(stored(), QStringList{"101|5|6|4|0|Manual Entry"});

    EXPECT_EQ(ManualMarksWindow::openWindow(), window.get()) << "one window at a time";
    // Destroying the window must also clear the pointer openWindow() hands out, or the next caller
    // would get a dead window. From here on child() cannot be used, since it goes through this
    // pointer.
    window.reset();
    EXPECT_EQ(ManualMarksWindow::openWindow(), nullptr);
}

// With the member link the groups are the member database's classes, group
// mode shows every row of the choice, and the import reads member numbers.
TEST_F(ManualMarksWindowTest, TheMemberLinkGivesGroupsAndIdentifiers)
{
    QTemporaryDir dir;
    RunState& state = runState();
    state.memberLinkConnection = Connection::openSqlite(dir.filePath("member.mdb"), nullptr, true);
    ASSERT_TRUE(state.memberLinkConnection.isOpen());
    test::fillMemberDatabase(state.memberLinkConnection);
    state.memberLinkOn = 1;
    // The window from SetUp was built without the link, so a new one is made after the link is
    // switched on. The new window is constructed before the assignment destroys the old one.
    window = std::make_unique<ManualMarksWindow>();
    window->show();
    EXPECT_TRUE(child<QCheckBox>("CheckCorvale")->isChecked());

    chooseAll();
    child<QCheckBox>("Check3")->click();
    choose("DataCombo1_3", "Grade 7");
    QStringList shown;
    for (const ManualMarkRow& row : window->marksModel()->markRows())
        shown << row.rollNo;
    // Roll numbers 101 and 102 have stored rows; 4 and 6 come in with the chosen group. No blank
    // entry follows, so markRows() leaves out the grid's empty line.
    EXPECT_EQ(shown, (QStringList{"101", "102", "4", "6"}));

    // The first column holds member numbers, not roll numbers. Number 11 ends up stored under
    // identifier 6, while 99 belongs to no member and is passed over.
    const QString path = test::writeMarksWorkbook(
        dir.path(), {{QStringLiteral("MID"), QStringLiteral("MARKS")}, {11.0, 8.0}, {99.0, 9.0}});
    ASSERT_TRUE(window->openWorkbook(path));
    choose("ComboSHEET", "MARKS");
    choose("ComboID", "MID");
    choose("ComboMARKS", "MARKS");
    child<QPushButton>("CommandIMPORT")->click();
    EXPECT_EQ(messages.texts(), QStringList{"MARKS IMPORTED!"}) << "an unknown member passes without a word";
    EXPECT_EQ(stored().last(), "6|8|0|0|0|Manual Import");
}

// Another test keeps unsaved edits without a question; every way that would
// drop them asks whether they are saved or dropped.
TEST_F(ManualMarksWindowTest, UnsavedEditsAreSavedOrDroppedAsAnswered)
{
    chooseAll();
    EXPECT_TRUE(typeInGrid(1, ManualMarksModel::MarkColumn, QStringLiteral("7")));
    // Choosing the same test again counts as a new choice: the pending 7 is written without a
    // message and the grid is emptied, down to the line for new entries.
    choose("DataCombo1_0", "UNIT TEST[7]");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(stored()[1], "102|7|0|0|0|Manual Entry");
    EXPECT_EQ(window->marksModel()->rowCount(), 0);

    chooseAll();
    EXPECT_TRUE(typeInGrid(1, ManualMarksModel::MarkColumn, QStringLiteral("9")));
    // The answer must be set before the click, because the question is asked and answered while
    // the click is still running.
    messages.answer(MessageAnswer::No);
    child<QPushButton>("Command1_3")->click(); // CLEAR
    EXPECT_EQ(messages.texts(), QStringList{"DO YOU WISH TO SAVE CHANGES?"});
    EXPECT_EQ(stored()[1], "102|7|0|0|0|Manual Entry") << "No drops the edit";
    EXPECT_EQ(window->marksModel()->rowCount(), 0);
    EXPECT_TRUE(child<QLineEdit>("Text1")->text().isEmpty());

    chooseAll();
    EXPECT_TRUE(typeInGrid(1, ManualMarksModel::MarkColumn, QStringLiteral("9")));
    messages.answer(MessageAnswer::Yes);
    // Yes writes the 9 before the reload; otherwise the grid would come back with the stored 7.
    choose("DataCombo1_2", "NORMAL"); // the scheme chosen again reloads the grid
    EXPECT_EQ(stored()[1], "102|9|0|0|0|Manual Entry");

    EXPECT_TRUE(typeInGrid(0, ManualMarksModel::MarkColumn, QStringLiteral("8")));
    // Drops the earlier questions from the record, so the check after close() sees only the one
    // that closing asked.
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    window->close();
    EXPECT_EQ(messages.texts(), QStringList{"DO YOU WISH TO SAVE CHANGES?"});
    // Saved by closing with only the mark changed, the row keeps its original remark.
    EXPECT_EQ(stored()[0], "101|8|0|0|0|DEZAZARA_7");
}

// DELETE takes every row of the choice, calculated ones included, without a
// question, and without the panel password even under protection.
TEST_F(ManualMarksWindowTest, DeleteTakesTheWholeChoiceWithoutAQuestion)
{
    // With nothing chosen the click must stop at the test; once a test is chosen it must stop at
    // the subject. Neither refusal may touch the table.
    child<QPushButton>("Command1_2")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    choose("DataCombo1_0", "UNIT TEST[7]");
    messages.shown.clear();
    child<QPushButton>("Command1_2")->click();
    EXPECT_EQ(messages.texts(), QStringList{"SELECT SUBJECT!"});
    EXPECT_EQ(stored(), before);

    choose("DataCombo1_1", "MATHS");
    choose("DataCombo1_2", "NORMAL");
    runState().panelPasswordProtected = 1;
    int asked = 0;
    // This asker both counts and refuses. If DELETE did ask for the password, the count would be 1
    // and the rows would still be there, so either check below would catch it.
    setPanelPasswordAsker([&](QWidget*) {
        ++asked;
        return false;
    });
    messages.shown.clear();
    child<QPushButton>("Command1_2")->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(asked, 0);
    // The row with the DEZAZARA_7 remark goes as well, not just the one entered by hand.
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(window->marksModel()->rowCount(), 1) << "only the empty line";
}

// Scheme 0 (the built-in BASIC_0) is chosen like any other: its figures and
// grid show, and its marks are imported and deleted.
TEST_F(ManualMarksWindowTest, SchemeZeroIsChosenLikeAnyOther)
{
    // Subject 3 gets four questions, numbered 11 to 14 after the ten of SetUp. The window is
    // already open, so these rows must be in place before the first choice below.
    addSubject(7, 3, 4);
    exec(QStringLiteral("INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT1) VALUES (600, 3, 'SCIENCE', 0)"));
    // Scheme 0 is already in the database, so it is updated here, not added.
    exec(QStringLiteral("UPDATE T602QTYPE SET QTPOS=2, QTNEG=0.5 WHERE QTYPEID=0"));
    for (int q = 11; q <= 14; ++q)
        addQuestion(7, q, 1, 4, 1, QStringLiteral("A"), 3, 0);
    choose("DataCombo1_0", "UNIT TEST[7]");
    choose("DataCombo1_1", "SCIENCE");
    choose("DataCombo1_2", "BASIC_0");
    QStringList figures;
    for (const char* box : {"Text3", "Text4", "Text5"})
        figures << child<QLineEdit>(box)->text();
    // Four questions at 2 marks would make a maximum of 8, so the 4 in Text3 is the number of
    // questions. A scheme number of 0 must not be taken for no choice, which would leave these
    // boxes without figures.
    EXPECT_EQ(figures, (QStringList{"4", "2", "0.5"}));
    EXPECT_EQ(window->marksModel()->rowCount(), 1) << "the empty line of a choice without rows";

    QTemporaryDir dir;
    ASSERT_TRUE(window->openWorkbook(test::writeMarksWorkbook(
        dir.path(), {{QStringLiteral("ROLL"), QStringLiteral("SCORE")}, {301.0, 6.0}})));
    choose("ComboSHEET", "MARKS");
    choose("ComboID", "ROLL");
    choose("ComboMARKS", "SCORE");
    child<QPushButton>("CommandIMPORT")->click();
    EXPECT_EQ(messages.texts(), QStringList{"MARKS IMPORTED!"});
    EXPECT_EQ(rows(QStringLiteral("SELECT STID, MARK FROM T601DATA WHERE QTYPEID=0")), QStringList{"301|6"});
    // The imported row and the empty line; the grid has reloaded by itself after the import.
    EXPECT_EQ(window->marksModel()->rowCount(), 2);

    messages.shown.clear();
    child<QPushButton>("Command1_2")->click();
    EXPECT_TRUE(messages.shown.isEmpty());
    // Proves that DELETE is limited to the chosen subject and scheme: the row of 301 is gone and
    // the two of subject 1 remain.
    EXPECT_EQ(stored(), before) << "the rows of scheme 2 stay";
}

// The import names the first of its five choices that is missing, in the
// window's order, and writes nothing.
TEST_F(ManualMarksWindowTest, ImportNamesTheFirstMissingChoice)
{
    QTemporaryDir dir;
    const QString path = test::writeMarksWorkbook(
        dir.path(), {{QStringLiteral("ROLL"), QStringLiteral("SCORE")}, {101.0, 7.0}});
    // Each refusal puts the focus on the control to fill.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The steps build on each other. Each one fills the control the previous refusal pointed to,
    // and the import must then stop at the next one, so the order of these entries cannot be
    // changed.
    const struct
    {
        std::function<void()> step;
        const char* said;
        const char* focus;
    } steps[] = {
        {[] {}, "Select Test First!", "DataCombo1_0"},
        {[this] { choose("DataCombo1_0", "UNIT TEST[7]"); }, "SELECT SUBJECT!", "DataCombo1_1"},
        {[this] { choose("DataCombo1_1", "MATHS"); }, "SELECT SCHEME NAME!", "DataCombo1_2"},
        {[this] { choose("DataCombo1_2", "NORMAL"); }, "BROWSE EXCEL FOR IMPORTING MARKS!", "TextFILE"},
        {[&] { ASSERT_TRUE(window->openWorkbook(path)); }, "SELECT WORKSHEET!", "ComboSHEET"},
        {[this] { choose("ComboSHEET", "MARKS"); }, "SELECT ID FIELD!", "ComboID"},
        {[this] { choose("ComboID", "ROLL"); }, "SELECT MARKS FIELD!", "ComboMARKS"},
    };
    for (const auto& s : steps) {
        s.step();
        // Cleared after the step and before the click, so that only the import's own message is
        // compared.
        messages.shown.clear();
        child<QPushButton>("CommandIMPORT")->click();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(s.said)});
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(s.focus)) << s.said;
    }
    EXPECT_EQ(stored(), before);
}

// The import panel: workbook, sheet, two distinct columns; the grid's unsaved
// edits are made permanent with the imported marks, without a question.
// The help button opens the window's own help page on the maker's web host.
TEST_F(ManualMarksWindowTest, TheHelpButtonOpensTheWindowsHelpPage)
{
    // Takes the page that would otherwise open in a browser and records its address.
    test::OpenedPages pages;
    const QString saved = runState().install.supportPage;
    runState().install.supportPage = QStringLiteral("https://vendrel.example.org/support");
    child<QPushButton>("imgHelp")->click();
    // Put back right after the click, ahead of the checks, because TearDown does not restore this
    // setting.
    runState().install.supportPage = saved;
    // The host is kept from the support page, while its path is replaced by that of the help page.
    EXPECT_EQ(
        pages.opened,
        QList<QUrl>{QUrl("https://vendrel.example.org/webinfo/Help.aspx?ModuleId=24&TopID=179&GRP=DUZ")});
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Opened, the window gives its controls the program's standard font.
TEST_F(ManualMarksWindowTest, OpeningGivesTheControlsTheStandardFont)
{
    // One control of each kind is enough to sample the window: list, label, text box, button and
    // grid.
    for (const char* name : {"DataCombo1_0", "Label1_0", "Text1", "TextFILE", "CommandBrowse", "DataGrid1"}) {
        auto* control = child<QWidget>(name);
        ASSERT_NE(control, nullptr) << name;
        // QFont::family() gives the family that was asked for, not the one the system found, so
        // this holds on a machine without that font.
        EXPECT_EQ(control->font().family(), "MS Sans Serif") << name;
        EXPECT_EQ(control->font().pointSize(), 8) << name;
    }
}

// The browse button asks for an existing workbook in the file dialog; the
// one picked fills the path and the sheet list, a link by its own name; a
// cancelled dialog changes nothing and the working folder stays.
// A worksheet the reader cannot take as a table is told as "ERROR#", its
// number and the reason, critical; the two column lists stay empty.
TEST_F(ManualMarksWindowTest, ASheetThatCannotBeReadIsToldAsAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(window->openWorkbook(test::writeSparseWorkbook(dir.path())));
    // A readable sheet is chosen first so that the column lists are filled; only then does their
    // being empty after the failed sheet show that they were cleared.
    choose("ComboSHEET", "Good");
    EXPECT_EQ(child<QComboBox>("ComboID")->count(), 5);
    messages.shown.clear();
    choose("ComboSHEET", "Sparse");
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    // The carriage return puts the reason on a line of its own below the error number.
    EXPECT_TRUE(messages.shown[0].text.contains("\rThe sheet Sparse"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(child<QComboBox>("ComboID")->count(), 0);
    EXPECT_EQ(child<QComboBox>("ComboMARKS")->count(), 0);
}

TEST_F(ManualMarksWindowTest, BrowseOpensTheWorkbookPickedInTheDialog)
{
    QTemporaryDir dir;
    const QString real = test::writeMarksWorkbook(
        dir.path(), {{QStringLiteral("ROLL"), QStringLiteral("SCORE")}, {101.0, 7.0}}, "real.xlsx");
    const QString link = dir.filePath("link.xlsx");
    // The link and its target have different names, so the path check below shows whether the
    // window kept the picked name or resolved it.
    ASSERT_TRUE(QFile::link(real, link));
    const QString workingFolder = QDir::currentPath();
    // Clicks the browse button and acts as the operator in the dialog. A file name is picked and
    // accepted; an empty one cancels.
    const auto browse = [&](const QString& file) {
        QStringList filters;
        QString shownFilter;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        // The click does not return until the dialog closes, so the timer is set beforehand and
        // fires inside the dialog's own event loop. The captured locals stay alive because
        // browse() is still waiting on the click.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            // This is the object name of the filter list inside Qt's own dialog; a native dialog
            // has no such child, and shownFilter would then stay empty.
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                shownFilter = types->currentText();
            mode = dialog->fileMode();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QFileInfo(file).absolutePath());
            dialog->selectFile(QFileInfo(file).fileName());
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        child<QPushButton>("CommandBrowse")->click();
        EXPECT_EQ(filters, QStringList{"Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"});
        // The dialog shows the filter without its last pair of brackets, which is why the patterns
        // appear twice in the full filter: the first pair is there to be read.
        EXPECT_EQ(shownFilter, "Microsoft Excel Workbooks (*.xls;*.xlsx)");
        EXPECT_EQ(mode, QFileDialog::ExistingFile);
    };
    browse(link);
    EXPECT_EQ(child<QLineEdit>("TextFILE")->text(), link);
    auto* sheets = child<QComboBox>("ComboSHEET");
    ASSERT_EQ(sheets->count(), 1);
    EXPECT_EQ(sheets->itemText(0), "MARKS");
    EXPECT_EQ(QDir::currentPath(), workingFolder);
    // Cancelling must leave the path and the sheet list from the first pick as they were.
    browse(QString());
    EXPECT_EQ(child<QLineEdit>("TextFILE")->text(), link);
    EXPECT_EQ(sheets->count(), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(ManualMarksWindowTest, ImportsTheChosenColumnsOfAWorksheet)
{
    QTemporaryDir dir;
    const QString path = test::writeMarksWorkbook(
        dir.path(), {{QStringLiteral("ROLL"), QStringLiteral("NAME"), QStringLiteral("SCORE")},
                     {101.0, QStringLiteral("Ravi"), 7.0},
                     {103.0, QStringLiteral("Tara"), 9.5},
                     {104.0, QStringLiteral("Dev"), 12.0},
                     {105.0, QStringLiteral("Sam"), -2.5}});
    const QString headerOnly = test::writeMarksWorkbook(
        dir.path(), {{QStringLiteral("ROLL"), QStringLiteral("SCORE")}}, "empty.xlsx");
    QFile junk(dir.path() + QStringLiteral("/junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a workbook");
    junk.close();

    child<QPushButton>("CommandIMPORT")->click();
    // A file that is no workbook is refused with a message, and its path must not appear in the
    // box.
    EXPECT_FALSE(window->openWorkbook(junk.fileName()));
    EXPECT_TRUE(child<QLineEdit>("TextFILE")->text().isEmpty());
    EXPECT_EQ(messages.texts(), (QStringList{"Select Test First!", "INVALID EXCEL WORKBOOK!"}));

    chooseAll();
    ASSERT_TRUE(window->openWorkbook(path));
    messages.shown.clear();
    child<QPushButton>("CommandIMPORT")->click();
    choose("ComboSHEET", "MARKS");
    choose("ComboID", "ROLL");
    // Taking ROLL for the marks while it is still the identifier clears the identifier list, so
    // the later choice wins and the identifier has to be chosen again.
    choose("ComboMARKS", "ROLL");
    EXPECT_EQ(child<QComboBox>("ComboID")->currentIndex(), -1) << "one column is never both";
    choose("ComboID", "ROLL");
    choose("ComboMARKS", "SCORE");

    // Roll number 102 is not in the workbook, so its typed 3 can only reach the table if the
    // import saves pending edits too.
    EXPECT_TRUE(typeInGrid(1, ManualMarksModel::MarkColumn, QStringLiteral("3")));
    child<QPushButton>("CommandIMPORT")->click();
    EXPECT_EQ(messages.texts(), (QStringList{"SELECT WORKSHEET!", "MARKS IMPORTED!"}));
    // The existing row of 101 gets the new mark and keeps its remark; 103 to 105 are new rows
    // marked Manual Import. Neither the 12 above the maximum of 10 nor the negative mark is held
    // back.
    EXPECT_EQ(stored(), (QStringList{"101|7|0|0|0|DEZAZARA_7", "102|3|0|0|0|Manual Entry",
                                     "103|9.5|0|0|0|Manual Import", "104|12|0|0|0|Manual Import",
                                     "105|-2.5|0|0|0|Manual Import"}))
        << "a mark above MAX is stored as it is";
    EXPECT_EQ(window->marksModel()->rowCount(), 6) << "the grid shows the imported rows";

    // CLEAR afterwards empties the workbook's path and its three lists, asks
    // nothing and leaves the imported marks stored.
    messages.shown.clear();
    // No question comes up because the import has already saved the typed 3, leaving nothing
    // pending.
    child<QPushButton>("Command1_3")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(child<QLineEdit>("TextFILE")->text().isEmpty());
    for (const char* list : {"ComboSHEET", "ComboID", "ComboMARKS"})
        EXPECT_EQ(child<QComboBox>(list)->count(), 0) << list;
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM T601DATA")), QStringList{"5"});
    chooseAll();
    ASSERT_TRUE(window->openWorkbook(path));

    // Marks that are no numbers are named: the box the first twenty, the
    // error log every row. Empty cells pass without a word.
    QList<QVariantList> notNumbers{{QStringLiteral("ROLL"), QStringLiteral("SCORE")}, {200.0, QVariant()}};
    // 201 to 223 makes 23 bad rows, three more than the box names. The row of 200 has an empty
    // mark and must appear in neither list nor count.
    for (int roll = 201; roll <= 223; ++roll)
        notNumbers.append({double(roll), QStringLiteral("absent")});
    ASSERT_TRUE(window->openWorkbook(test::writeMarksWorkbook(dir.path(), notNumbers, "absent.xlsx")));
    choose("ComboSHEET", "MARKS");
    choose("ComboID", "ROLL");
    choose("ComboMARKS", "SCORE");
    messages.shown.clear();
    child<QPushButton>("CommandIMPORT")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    const QStringList lines = messages.texts()[0].split(QStringLiteral("\r\n"));
    // Two heading lines, twenty named rows and the closing count: 2 + 20 + 1 = 23. That it equals
    // the number of bad rows is chance.
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], "MARKS IMPORTED!");
    EXPECT_EQ(lines[1], "Not imported, the mark is not a number:");
    EXPECT_EQ(lines[2], "201: \"absent\" is not a number");
    EXPECT_EQ(lines[21], "220: \"absent\" is not a number");
    EXPECT_EQ(lines[22], "... and 3 more (every skipped row is in the error log)");
    // appPath is joined without a slash, so it has to end with one.
    QFile log(runState().appPath + QStringLiteral("debug.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // 201 is named in the box as well, but 223 lies beyond the first twenty and can be found only
    // in the log.
    for (const char* row :
         {"Skipped 201: \"absent\" is not a number", "Skipped 223: \"absent\" is not a number"})
        EXPECT_TRUE(logged.contains(row)) << row;
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM T601DATA")), QStringList{"5"});

    // A sheet with headings but no rows gets a message of its own instead of the one for a
    // finished import.
    ASSERT_TRUE(window->openWorkbook(headerOnly));
    choose("ComboSHEET", "MARKS");
    choose("ComboID", "ROLL");
    choose("ComboMARKS", "SCORE");
    messages.shown.clear();
    child<QPushButton>("CommandIMPORT")->click();
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS FOUND!"});
}

} // namespace
