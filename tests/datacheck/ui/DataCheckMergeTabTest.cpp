// The data window's merges as the operator drives them: the merge tab's
// three frames and the data tab's duplex merge, with scripted answers.

#include "../ValueFileFixture.h"
#include "core/RunState.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/MarksMergeFrame.h"
#include "datacheck/ui/MergeFrameParts.h"
#include "support/DataDatabase.h"
#include "support/ScriptedMessages.h"

#include "export/XlsxWorkbookFile.h"
#include "platform/office/XlsxReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// The front sheet's id; the back sheet is Sheet + 1. The same number is spelled out in the SQL
// below and in the OMRVALUE_1000001 file names, so a change here must be made in those places too.
constexpr qint64 Sheet = 1000001;

// Drives a real DataCheckWindow through its controls while the questions it would put to an
// operator are answered from queues. A test fills files, answers and messages before the click
// that uses them, then reads what the window asked, opened and showed. The hooks set by wire()
// capture the fixture, so a window must not outlive it; each test keeps its window as a local.
class DataCheckMergeTabTest : public DataDatabaseTest
{
protected:
    // The base set-up runs first because the inserts need its database. It leaves two sheets with
    // an Info block 0 and two QUESTION blocks each, and tests 12 and 14 whose header rows both
    // point to the front sheet, so that each can be the other's merge destination.
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000001, 'Front'), (1000002, 'Back')");
        // The three placeholders all take the sheet id, one for each inserted block row.
        for (qint64 sheet : {Sheet, Sheet + 1})
            exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (?,0,'Info'),(?,1,'QUESTION'),"
                 "(?,2,'QUESTION')",
                 {sheet, sheet, sheet});
        for (int test : {12, 14}) {
            addTest(test, QStringLiteral("TERM %1").arg(test));
            addHeaderRow(test, QStringLiteral("Info1"), int(Sheet));
        }
    }
    // Files the file dialog gives, in turn.
    void wire(DataCheckWindow& w)
    {
        // The filter is noted before the queue is looked at, so a cancelled dialog is recorded as
        // well. An empty queue gives a null QString, which stands for the operator pressing
        // Cancel; a test cancels simply by queueing no path.
        w.askOpenFile = [this](const QString&, const QString& filter) {
            filters << filter;
            if (files.empty()) return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        };
        // An empty queue gives nullopt, the cancelled question, which is distinct from an answer
        // of empty text. The question is recorded either way, so asked also counts the cancelled
        // ones.
        w.askText = [this](const QString& prompt, const QString& title,
                           const QString& proposed) -> std::optional<QString> {
            asked << prompt + '|' + title + '|' + proposed;
            if (answers.empty()) return std::nullopt;
            const QString a = answers.front();
            answers.pop_front();
            return a;
        };
        // Only records the path, so that no test starts a spreadsheet program.
        w.openFile = [this](const QString& file) { opened << file; };
    }
    // Finds a control by object name among all descendants of the window. T must be a class the
    // control has; asking for QWidget finds a control of any kind, which is how the focus checks
    // look up buttons, lists and line edits alike.
    template <typename T> static T* child(QWidget& w, const char* name)
    {
        T* found = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Picks an entry as an operator would. Qt sends activated only for a user's choice and not for
    // setCurrentIndex, so it is emitted by hand; without it, slots tied to activated would not
    // run. The text must match exactly, and a missing entry ends this helper but not the calling
    // test.
    static void choose(QComboBox* list, const QString& text)
    {
        const int row = list->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        list->setCurrentIndex(row);
        emit list->activated(row);
    }
    static QStringList entries(const QComboBox* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    // Turns a grid's model into one string for each row with the cells joined by a bar, so a row
    // of 1001 and 10 reads "1001|10". It reads the display role, which is the text the operator
    // sees.
    static QStringList rowsOf(const QAbstractItemModel* model)
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            out << cells.join('|');
        }
        return out;
    }
    // Saves a picture of the window when VENDREL_SHOTS names a directory and does nothing
    // otherwise. The short wait lets the shown window lay itself out and paint before it is
    // grabbed. The result of the save is not checked, so a failed picture does not fail the test.
    void shoot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        w.resize(1280, 760);
        w.show();
        QTest::qWait(50);
        w.grab().save(QDir(shots).filePath(QLatin1String(name)));
    }

    ScriptedMessages messages;
    // Paths for the open-file dialogs, taken from the front, one for each dialog. Tests assign the
    // whole queue just before the clicks that use it.
    std::deque<QString> files;
    // Answers for the text questions, taken from the front in the same way.
    std::deque<QString> answers;
    QStringList asked; // prompt|title|proposed answer of each text asked
    QStringList opened;
    // The filter each open-file dialog was given, including the dialogs that were cancelled.
    QStringList filters;
};

} // namespace

TEST_F(DataCheckMergeTabTest, TestWiseWindowMergesOneTestIntoAnother)
{
    // Only the source test has a value file here. The file of test 14 is not prepared, so reading
    // it after the merge also shows that the merge made it.
    ASSERT_TRUE(
        writeValueFile(folder + "OMRVALUE_1000001(12).mdb", Sheet, 12, {{"1001", 0, {"A", "B"}}}).isEmpty());
    DataCheckWindow w(FormType::TestWise);
    wire(w);
    EXPECT_EQ(child<QTabWidget>(w, "SSTab1")->currentIndex(), DataCheckWindow::MergeTab);
    EXPECT_TRUE(child<QRadioButton>(w, "OptMerge(0)")->isChecked());
    // The window has not been shown, so isVisible() would be false for every frame. isHidden()
    // tells whether the frame itself was hidden, which is what the merge kind decides.
    EXPECT_FALSE(child<QWidget>(w, "FraTestSrc")->isHidden());
    EXPECT_TRUE(child<QWidget>(w, "FraValueSrc")->isHidden());
    auto* sources = child<QComboBox>(w, "cmbTestMergeSrc");
    auto* destinations = child<QComboBox>(w, "cmbTestMergeDst");
    EXPECT_EQ(entries(sources), (QStringList{"14-TERM 14", "12-TERM 12"}));
    EXPECT_FALSE(destinations->isEnabled());

    auto* merge = child<QPushButton>(w, "CommandIMPORT");
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(0), "Select Source Test!");
    choose(sources, "12-TERM 12");
    EXPECT_TRUE(destinations->isEnabled());
    EXPECT_EQ(entries(destinations), QStringList{"14-TERM 14"}) << "the other tests of the sheet";
    choose(destinations, "14-TERM 14");
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(1), "Data merging successfully completed!");
    // The source rows were written for test 12. DISTINCT over C1N giving only 14 shows that the
    // rows of a test-into-test merge take the destination test's number.
    EXPECT_EQ(rowsInFile(folder + "OMRVALUE_1000001(14).mdb", "SELECT DISTINCT C1N FROM TBLDATA"),
              QStringList{"14"});

    // Value in Test: a browsed file into a test.
    child<QRadioButton>(w, "OptMerge(1)")->click();
    EXPECT_FALSE(child<QWidget>(w, "FraValueSrc")->isHidden());
    // With a file as the source there is no source test to leave out, so test 12 is back in the
    // destination list.
    EXPECT_EQ(entries(destinations), (QStringList{"14-TERM 14", "12-TERM 12"}));
    // The browsed file is the very value file that belongs to test 14. Choosing test 14 as the
    // destination therefore names the same file twice, once by path and once by test, and the
    // merge has to notice it.
    files = {folder + "OMRVALUE_1000001(14).mdb"};
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse1"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(w, "TextFILE1")->text(), folder + "OMRVALUE_1000001(14).mdb");
    choose(destinations, "14-TERM 14");
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(2), "Source and Destination files are same!");
    shoot(w, "merge-tab-test-wise.png");
}

// The merge frame of a sheet-wise window: its frames follow the kind, a
// new source test keeps a destination that still fits it, the browse
// buttons offer value databases and a cancelled dialog changes nothing, and
// a merge leaves every choice and path as it was.
TEST_F(DataCheckMergeTabTest, TheMergeFrameFollowsItsChoicesAndKeepsThemAfterAMerge)
{
    // A third test on the sheet is needed so that the source can change while the chosen
    // destination remains a different test.
    addTest(16, QStringLiteral("TERM 16"));
    addHeaderRow(16, QStringLiteral("Info1"), int(Sheet));
    // Capital letters in a.mdb and small ones in b.mdb tell afterwards which file a merged row
    // came from.
    ASSERT_TRUE(writeValueFile(folder + "a.mdb", Sheet, 12, {{"1001", 0, {"A", "B"}}}).isEmpty());
    ASSERT_TRUE(writeValueFile(folder + "b.mdb", Sheet, 14, {{"1001", 0, {"a", "b"}}}).isEmpty());
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    struct Frames
    {
        const char* option;
        QStringList shown;
    };
    // Value in Value stands first because it is the kind a sheet-wise window opens with. The loop
    // checks it without clicking, so the first pass tests the initial state and the later ones the
    // switch.
    const Frames kinds[] = {{"OptMerge(2)", {"FraValueSrc", "FraValueDst"}},
                            {"OptMerge(0)", {"FraTestSrc", "FraTestDst"}},
                            {"OptMerge(1)", {"FraValueSrc", "FraTestDst"}}};
    for (const Frames& k : kinds) {
        SCOPED_TRACE(k.option);
        if (QLatin1String(k.option) != "OptMerge(2)") child<QRadioButton>(w, k.option)->click();
        EXPECT_TRUE(child<QRadioButton>(w, k.option)->isChecked());
        QStringList shown;
        // The frames are visited in a fixed order, and the expected lists above are written in
        // that order, since the comparison of string lists depends on it.
        for (const char* frame : {"FraTestSrc", "FraValueSrc", "FraTestDst", "FraValueDst"})
            if (!child<QWidget>(w, frame)->isHidden()) shown << QLatin1String(frame);
        EXPECT_EQ(shown, k.shown);
    }

    // Test in Test: the destinations are the other tests of the source's sheet.
    child<QRadioButton>(w, "OptMerge(0)")->click();
    auto* sources = child<QComboBox>(w, "cmbTestMergeSrc");
    auto* destinations = child<QComboBox>(w, "cmbTestMergeDst");
    EXPECT_EQ(sources->currentIndex(), -1);
    EXPECT_FALSE(destinations->isEnabled());
    choose(sources, "12-TERM 12");
    EXPECT_EQ(entries(destinations), (QStringList{"16-TERM 16", "14-TERM 14"}));
    EXPECT_EQ(destinations->currentIndex(), -1);
    choose(destinations, "14-TERM 14");
    // Destination 14 differs from the new source 16, so both the choice and the list stay. The
    // list is not made again: it still holds 16, now the source itself, and still lacks 12.
    choose(sources, "16-TERM 16");
    EXPECT_EQ(destinations->currentText(), "14-TERM 14") << "a destination that still fits stays";
    EXPECT_EQ(entries(destinations), (QStringList{"16-TERM 16", "14-TERM 14"})) << "and its list too";
    // Now the source equals the chosen destination. The list is made again without 14, which
    // brings 12 back, and the choice is dropped so that the operator has to pick anew.
    choose(sources, "14-TERM 14");
    EXPECT_EQ(entries(destinations), (QStringList{"16-TERM 16", "12-TERM 12"}));
    EXPECT_EQ(destinations->currentIndex(), -1) << "the new source was the destination";
    EXPECT_TRUE(destinations->isEnabled());

    // Value in Value through the window.
    child<QRadioButton>(w, "OptMerge(2)")->click();
    auto* sourceFile = child<QLineEdit>(w, "TextFILE1");
    auto* destinationFile = child<QLineEdit>(w, "TextFILE2");
    // One path for two clicks: the first browse takes a.mdb and the second finds the queue empty,
    // which is a cancel.
    files = {folder + "a.mdb"};
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse1"), Qt::LeftButton); // cancelled
    EXPECT_EQ(sourceFile->text(), folder + "a.mdb");
    EXPECT_EQ(filters,
              (QStringList{"Microsoft Access Databases(*.mdb)", "Microsoft Access Databases(*.mdb)"}));
    auto* merge = child<QPushButton>(w, "CommandIMPORT");
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(0), "Select destination file!");
    // focusWidget() gives the child that last asked for the focus, even in a window that is not
    // shown or active, so these checks need no visible window.
    EXPECT_EQ(w.focusWidget(), child<QPushButton>(w, "CommandBrowse2"));
    files = {folder + "b.mdb"};
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse2"), Qt::LeftButton);
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(1), "Data merging successfully completed!");
    EXPECT_EQ(messages.shown.value(1).icon, MessageIcon::Warning);
    // The destination's own row stays as it was, with STN 0 and test 14. The row from a.mdb is
    // added after it with STN 900 and keeps its test number 12, unlike the test-into-test merge,
    // where the rows take the destination's number. Limiting the query to block 1 gives one line
    // for each form.
    EXPECT_EQ(rowsInFile(folder + "b.mdb",
                         "SELECT FRMID, STN, C1N, READVAL FROM TBLDATA WHERE BLKNM='1' ORDER BY ID"),
              (QStringList{"1001|0|14|a", "1001|900|12|A"}));
    // The 900 appears only in the destination; the source file's own row still has STN 0.
    EXPECT_EQ(rowsInFile(folder + "a.mdb", "SELECT STN FROM TBLDATA WHERE BLKNM='1'"), QStringList{"0"});
    EXPECT_EQ(sourceFile->text(), folder + "a.mdb");
    EXPECT_EQ(destinationFile->text(), folder + "b.mdb");
    EXPECT_TRUE(child<QRadioButton>(w, "OptMerge(2)")->isChecked());
    child<QRadioButton>(w, "OptMerge(0)")->click();
    // Going back to Test in Test shows the list last made for source 14. It is only disabled, not
    // emptied or filled again.
    EXPECT_EQ(entries(destinations), (QStringList{"16-TERM 16", "12-TERM 12"}))
        << "the list is left as it was";
    EXPECT_FALSE(destinations->isEnabled());
}

// Each kind's checks of the merge of read data stop with the control they
// send the focus to, and write nothing.
TEST_F(DataCheckMergeTabTest, TheReadDataChecksSendTheFocusToTheirControl)
{
    ASSERT_TRUE(writeValueFile(folder + "a.mdb", Sheet, 12, {{"1001", 0, {"A", "B"}}}).isEmpty());
    // The bytes before any click, compared at the end to show that no stopped merge touched the
    // file.
    const QByteArray source = fileBytes(folder + "a.mdb");
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    // The cases build on one another in one window, so their order matters. For example, the a.mdb
    // browsed as the source in the fourth case is still set in the fifth, which is why that one
    // asks for the destination file and not the source; the last case then browses the same a.mdb
    // as the destination.
    const struct
    {
        std::function<void()> before;
        const char* message;
        const char* focus;
    } checks[] = {
        {[&] { child<QRadioButton>(w, "OptMerge(0)")->click(); }, "Select Source Test!", "cmbTestMergeSrc"},
        {[&] { choose(child<QComboBox>(w, "cmbTestMergeSrc"), "12-TERM 12"); }, "Select destination test!",
         "cmbTestMergeDst"},
        {[&] { child<QRadioButton>(w, "OptMerge(1)")->click(); }, "Select source file!", "CommandBrowse1"},
        {[&] {
             files = {folder + "a.mdb"};
             QTest::mouseClick(child<QPushButton>(w, "CommandBrowse1"), Qt::LeftButton);
         },
         "Select destination test!", "cmbTestMergeDst"},
        {[&] { child<QRadioButton>(w, "OptMerge(2)")->click(); }, "Select destination file!",
         "CommandBrowse2"},
        {[&] {
             files = {folder + "a.mdb"};
             QTest::mouseClick(child<QPushButton>(w, "CommandBrowse2"), Qt::LeftButton);
         },
         "Source and Destination files are same!", "CommandBrowse1"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.message);
        c.before();
        // Cleared after the preparing step, so that the comparison sees only what the merge click
        // itself says.
        messages.shown.clear();
        QTest::mouseClick(child<QPushButton>(w, "CommandIMPORT"), Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_EQ(w.focusWidget(), child<QWidget>(w, c.focus));
    }
    EXPECT_EQ(fileBytes(folder + "a.mdb"), source);
    // A merge into a test writes a file named OMRVALUE_ and the sheet; none may appear when the
    // checks stop it.
    EXPECT_EQ(QDir(folder).entryList({"OMRVALUE_*"}, QDir::Files), QStringList{});
}

TEST_F(DataCheckMergeTabTest, DataTabMergesTheSecondSideFromTheBlockAnswered)
{
    // Front and back both hold form 7 but with different letters, a and b against x and y, so each
    // value in the merged file shows the side it came from.
    ASSERT_TRUE(
        writeValueFile(folder + "OMRVALUE_1000001.mdb", Sheet, 0, {{"7", 0, {"a", "b"}}}, false).isEmpty());
    ASSERT_TRUE(writeValueFile(folder + "OMRVALUE_1000002.mdb", Sheet + 1, 0, {{"7", 0, {"x", "y"}}}, false)
                    .isEmpty());
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    EXPECT_TRUE(child<QRadioButton>(w, "OptMerge(2)")->isChecked()) << "sheet-wise: Value in Value";
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(DataCheckWindow::DataTab);
    auto* duplex = child<QPushButton>(w, "cmdMergeData");
    QTest::mouseClick(duplex, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(0), "SELECT FIRST SHEET FROM DUPLEX SHEET!");
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_EQ(w.focusWidget(), child<QWidget>(w, "DataComboSHEET(1)"));

    choose(child<QComboBox>(w, "DataComboSHEET(1)"), "1000001-Front");
    // One block on the back: from block 2 on it reaches the front's last block.
    exec("DELETE FROM T600BLOCK WHERE SHEETID=1000002 AND BLOCKID=2");
    // "abc" is no block number, so the window asks whether to enter it again. The scripted Yes
    // brings the question up a second time, and that one takes "2". The back's block 1 then lands
    // on the front's block 2.
    answers = {"abc", "2"};
    messages.answer(MessageAnswer::Yes); // enter again
    QTest::mouseClick(duplex, Qt::LeftButton);
    EXPECT_EQ(messages.texts().mid(1), (QStringList{"INVALID STARTING BLOCK NO., DO YOU WANT TO ENTER AGAIN?",
                                                    "SHEET DATA MERGING DONE."}));
    EXPECT_EQ(messages.shown.value(1).icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown.value(2).icon, MessageIcon::Information);
    // The second question proposes 1 again and not the refused "abc".
    EXPECT_EQ(asked, QStringList(2, "ENTER THE STARTING BLOCK NO. ON FIRST SHEET FOR SECOND SHEET:|"
                                    "STARTING BLOCK NO.|1"));
    // Block 1 keeps the front's a, while in block 2 the back's x has taken the place of b. Two
    // rows in all show that the old value was replaced and not joined by a second one.
    EXPECT_EQ(rowsInFile(folder + "OMRVALUE_1000001.mdb",
                         "SELECT BLKNM, READVAL FROM TBLDATA WHERE BLKNM IN ('1','2') ORDER BY ID"),
              (QStringList{"1|a", "2|x"}));

    // A cancelled answer, then No: nothing more happens.
    messages.answer(MessageAnswer::No);
    // The answers queue is now empty, so this text question is cancelled. That leads to the same
    // enter-again question, and No ends it: one message more than the three before, with no second
    // merge reported.
    QTest::mouseClick(duplex, Qt::LeftButton);
    EXPECT_EQ(messages.texts().size(), 4);
    shoot(w, "data-tab-duplex.png");
}

TEST_F(DataCheckMergeTabTest, MarksAreCheckedAndWrittenIntoTheChosenTable)
{
    // The marks are summed by student over the subjects of test 12: 1001 has 8 + 2 = 10, 1002 has
    // 6 and 1003 has 1.
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1,12,1,'1001',8,0),"
         "(2,12,2,'1001',2,0),(3,12,1,'1002',6,0),(4,12,1,'1003',1,0)");
    const QString target = folder + "marks.mdb";
    // The table covers the three cases of the check: 1001 is there without a mark, 1002 already
    // has the mark 3, and 1003 is missing.
    ASSERT_EQ(execInFile(target, {"CREATE TABLE STUDENTS (ROLL INTEGER, TOTAL REAL)",
                                  "INSERT INTO STUDENTS VALUES (1001, NULL), (1002, 3)"}),
              "");
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(DataCheckWindow::MergeTab);
    choose(child<QComboBox>(w, "cmbTest"), "12-TERM 12");
    EXPECT_EQ(rowsOf(child<QTableView>(w, "grdMarks")->model()),
              (QStringList{"1001|10", "1002|6", "1003|1"}));

    auto* check = child<QPushButton>(w, "cmdCheckMarks");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(0), "Browse the file!");
    files = {target};
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse3"), Qt::LeftButton);
    EXPECT_EQ(entries(child<QComboBox>(w, "cmbTables")), QStringList{"STUDENTS"});
    choose(child<QComboBox>(w, "cmbTables"), "STUDENTS");
    choose(child<QComboBox>(w, "cmbIDFld"), "ROLL");
    // The ID field is chosen for the marks as well, on purpose, to reach the check that the two
    // must differ.
    choose(child<QComboBox>(w, "cmbMarksFld"), "ROLL");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(1), "ID and Marks field can not be same!");
    choose(child<QComboBox>(w, "cmbMarksFld"), "TOTAL");
    QTest::mouseClick(check, Qt::LeftButton);
    // 1003 has marks but no row in the table, so it is extra. Only 1002 counts as having a mark
    // already, because 1001's TOTAL is NULL.
    EXPECT_EQ(rowsOf(child<QTableView>(w, "grdExtraIDs")->model()), QStringList{"1003"});
    EXPECT_EQ(rowsOf(child<QTableView>(w, "grdExistsMarks")->model()), QStringList{"1002|3"});

    messages.answer(MessageAnswer::Yes);
    QTest::mouseClick(child<QPushButton>(w, "cmdMergeMarks"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().mid(2), (QStringList{"MERGE MARKS DATA?", "DONE!"}));
    // The lists are made again after the merge and show what the table now holds: 10 written for
    // 1001, and 6 in place of the earlier 3 for 1002. The merge adds no rows, so 1003 remains
    // extra.
    EXPECT_EQ(rowsOf(child<QTableView>(w, "grdExistsMarks")->model()), (QStringList{"1001|10", "1002|6"}));
    EXPECT_EQ(rowsOf(child<QTableView>(w, "grdExtraIDs")->model()), QStringList{"1003"});
    shoot(w, "merge-tab.png");
}

// A row the table refuses is passed over: the others are written, the
// operator is told which, and each refusal is logged as any passed-over
// statement is. The browse offers the Access files under the name the
// operator knows.
TEST_F(DataCheckMergeTabTest, AMarksRowTheTableRefusesIsLoggedAndTheOthersWritten)
{
    // The log is written under appPath. Pointing it at the test's folder lets the end of this test
    // read debug.log there.
    runState().appPath = folder;
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1,12,1,'1001',8,0),"
         "(2,12,2,'1001',2,0),(3,12,1,'1002',6,0)");
    const QString target = folder + "limited.mdb";
    // The CHECK lets only totals under 9 in. 1001 has 8 + 2 = 10 and is refused, while 1002 with 6
    // passes, so one merge meets both outcomes.
    ASSERT_EQ(execInFile(target, {"CREATE TABLE LIMITED (ROLL INTEGER, TOTAL REAL CHECK (TOTAL < 9))",
                                  "INSERT INTO LIMITED VALUES (1001, NULL), (1002, NULL)"}),
              "");
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    w.resize(1280, 760);
    w.show();
    // The column widths checked below come from the grids' viewports, which have their real size
    // only once the window is laid out on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(DataCheckWindow::MergeTab);
    choose(child<QComboBox>(w, "cmbTest"), "12-TERM 12");
    files = {target};
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse3"), Qt::LeftButton);
    choose(child<QComboBox>(w, "cmbTables"), "LIMITED");
    choose(child<QComboBox>(w, "cmbIDFld"), "ROLL");
    choose(child<QComboBox>(w, "cmbMarksFld"), "TOTAL");
    messages.answer(MessageAnswer::Yes);
    QTest::mouseClick(child<QPushButton>(w, "cmdMergeMarks"), Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join('|').toStdString();
    // Only the beginning is compared, since what follows the candidate's number is the reason
    // given for the refusal.
    EXPECT_TRUE(messages.texts()[1].startsWith("1 of 2 candidates' marks could not be written:\r\n1001: "))
        << messages.texts()[1].toStdString();
    // COALESCE shows an empty total as a dash, so 1001's refused mark is seen to have left NULL
    // behind.
    EXPECT_EQ(rowsInFile(target, "SELECT ROLL, COALESCE(TOTAL, '-') FROM LIMITED ORDER BY ROLL"),
              (QStringList{"1001|-", "1002|6"}));
    // The check run after the merge lists the written row; its grids share
    // their widths as designed.
    auto* extra = child<QTableView>(w, "grdExtraIDs");
    auto* existing = child<QTableView>(w, "grdExistsMarks");
    EXPECT_EQ(rowsOf(existing->model()), QStringList{"1002|6"});
    EXPECT_EQ(extra->model()->rowCount(), 0);
    ASSERT_GT(existing->viewport()->width(), 100);
    // 350 / 15 is integer division and gives 23 pixels. The single column takes the full viewport
    // less 23; with two columns the first takes half and the second half less 23. For a viewport
    // of 401 that is 200 and 177.
    EXPECT_EQ(extra->columnWidth(0), extra->viewport()->width() - 350 / 15);
    EXPECT_EQ(existing->columnWidth(0), existing->viewport()->width() / 2);
    EXPECT_EQ(existing->columnWidth(1), existing->viewport()->width() / 2 - 350 / 15);
    QFile log(folder + "debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only lines naming the refused candidate are kept. Exactly one must remain, so the refusal is
    // logged once and not again by the check that follows the merge.
    const QStringList logged = QString::fromUtf8(log.readAll()).split('\n').filter("1001: ");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("\tCMD-EXC\t")) << logged[0].toStdString();

    ASSERT_EQ(filters.size(), 1);
    QFileDialog dialog;
    // Qt's own dialog is forced because a native one has no child widgets; fileTypeCombo and
    // listView below are the names of widgets inside Qt's dialog.
    dialog.setOptions(fileDialogOptions(filters[0]) | QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filters[0]);
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(entries(types), QStringList{"Microsoft Access Databases(*.mdb;*.accdb)"});
    // It offers the Access files of a folder and nothing else.
    ASSERT_TRUE(QDir(folder).mkpath("pick"));
    for (const char* name : {"a.mdb", "b.accdb", "c.txt"}) {
        QFile f(folder + "pick/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dialog.setDirectory(folder + "pick");
    auto* view = dialog.findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    // Counts only enabled entries, since a file dialog may list files that do not match as
    // disabled ones instead of hiding them. The names are sorted so that the comparison does not
    // depend on the order of the view.
    const auto offered = [view] {
        QStringList names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
            const QModelIndex i = view->model()->index(r, 0, view->rootIndex());
            if (view->model()->flags(i) & Qt::ItemIsEnabled) names << i.data().toString();
        }
        names.sort();
        return names;
    };
    // Qt reads the directory in the background, so the entries arrive some time after
    // setDirectory(). The wait ends when two are there; the further 100 ms give a wrongly offered
    // c.txt time to turn up before the exact comparison.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered().size() >= 2; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(offered(), (QStringList{"a.mdb", "b.accdb"}));
}

// The marks frame's test list follows its SERIES box, and is made again
// each time the merge tab is chosen; a series sums its tests' marks.
TEST_F(DataCheckMergeTabTest, TheMarksTestListFollowsTheSeriesBoxAndTheTab)
{
    runState().panelPasswordProtected = 0; // the check tab is chosen without a password
    // Giving both tests the same EXTYPE on the same sheet makes them one series, listed as "2
    // [1000001]": the type, then the sheet id.
    exec("UPDATE T605TEST SET EXTYPE='2' WHERE EXID IN (12, 14)");
    // 1001 has marks in both tests, 8 and 3, and 1002 only in test 14. The series must therefore
    // give 11 and 6, and a student who missed one of the tests still appears.
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1,12,1,'1001',8,0),"
         "(2,14,1,'1001',3,0),(3,14,1,'1002',6,0)");
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    auto* tabs = child<QTabWidget>(w, "SSTab1");
    auto* tests = child<QComboBox>(w, "cmbTest");
    auto* series = child<QCheckBox>(w, "chkSeries");
    EXPECT_EQ(entries(tests), (QStringList{"14-TERM 14", "12-TERM 12"}));
    QTest::mouseClick(series, Qt::LeftButton);
    EXPECT_EQ(entries(tests), QStringList{"2 [1000001]"});
    EXPECT_EQ(tests->currentIndex(), -1);
    w.resize(1280, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    choose(tests, "2 [1000001]");
    auto* marks = child<QTableView>(w, "grdMarks");
    EXPECT_EQ(rowsOf(marks->model()), (QStringList{"1001|11", "1002|6"}));
    // Half the grid's width, and half less 350 twips (15 a pixel).
    const int width = marks->viewport()->width();
    ASSERT_GT(width, 100);
    EXPECT_EQ(marks->columnWidth(0), width / 2);
    EXPECT_EQ(marks->columnWidth(1), width / 2 - 350 / 15);
    shoot(w, "merge-tab-series.png");
    // Clearing the box puts the single tests back and empties the marks grid, because the marks of
    // the series belong to no entry of the new list.
    QTest::mouseClick(series, Qt::LeftButton);
    EXPECT_EQ(entries(tests), (QStringList{"14-TERM 14", "12-TERM 12"}));
    EXPECT_EQ(child<QTableView>(w, "grdMarks")->model()->rowCount(), 0);

    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    // The test is added while another tab is in front. The list still has two entries until the
    // merge tab is chosen again, which shows that the change of tab is what makes it anew.
    addTest(16, QStringLiteral("TERM 16"));
    addHeaderRow(16, QStringLiteral("Info1"), int(Sheet));
    EXPECT_EQ(entries(tests).size(), 2);
    tabs->setCurrentIndex(DataCheckWindow::MergeTab);
    EXPECT_EQ(entries(tests), (QStringList{"16-TERM 16", "14-TERM 14", "12-TERM 12"}));
}

// The marks frame's checks stop in turn with the control they send the
// focus to; an empty table, a test without marks and a merge answered No
// write nothing; a database without tables leaves the lists empty.
TEST_F(DataCheckMergeTabTest, TheMarksChecksStopInTurnAndWriteNothing)
{
    // Only test 12 gets marks. Test 14 stays without any, for the case of a test with no records
    // further down.
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1,12,1,'1001',8,0)");
    const QString target = folder + "marks.mdb";
    ASSERT_EQ(execInFile(target, {"CREATE TABLE STUDENTS (ROLL INTEGER, TOTAL REAL)",
                                  "INSERT INTO STUDENTS VALUES (1001, NULL)",
                                  "CREATE TABLE NOBODY (ROLL INTEGER, TOTAL REAL)"}),
              "");
    const QString noTables = folder + "none.mdb";
    // Creating a table and dropping it leaves a real database file that holds no tables, so it
    // opens without an error and simply has nothing to list.
    ASSERT_EQ(execInFile(noTables, {"CREATE TABLE T (X INTEGER)", "DROP TABLE T"}), "");
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    auto* tests = child<QComboBox>(w, "cmbTest");
    auto* tables = child<QComboBox>(w, "cmbTables");
    auto* ids = child<QComboBox>(w, "cmbIDFld");
    auto* marks = child<QComboBox>(w, "cmbMarksFld");
    auto* check = child<QPushButton>(w, "cmdCheckMarks");
    auto* merge = child<QPushButton>(w, "cmdMergeMarks");
    // Each case adds one choice to those before it and so reaches the next check: test, file,
    // table, ID field, marks field, then the two fields against each other. The order of the array
    // is the order in which the window checks.
    const struct
    {
        std::function<void()> before;
        const char* message;
        const char* focus;
    } checks[] = {
        {[] {}, "Select Test First!", "cmbTest"},
        {[&] { choose(tests, "12-TERM 12"); }, "Browse the file!", "CommandBrowse3"},
        {[&] {
             files = {target};
             QTest::mouseClick(child<QPushButton>(w, "CommandBrowse3"), Qt::LeftButton);
             // The tables come in the order they were created, not by name.
             EXPECT_EQ(entries(tables), (QStringList{"STUDENTS", "NOBODY"}));
         },
         "Select Table!", "cmbTables"},
        {[&] { choose(tables, "STUDENTS"); }, "Select ID field!", "cmbIDFld"},
        {[&] { choose(ids, "ROLL"); }, "Select Marks field!", "cmbMarksFld"},
        {[&] { choose(marks, "ROLL"); }, "ID and Marks field can not be same!", "cmbMarksFld"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.message);
        c.before();
        messages.shown.clear();
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_EQ(w.focusWidget(), child<QWidget>(w, c.focus));
    }
    // The merge stops at the same checks.
    messages.shown.clear();
    // The last case left ROLL chosen for both fields, so the merge stops there first. With the
    // test then taken away both faults exist at once, and the message about the test shows that it
    // is checked before the fields.
    QTest::mouseClick(merge, Qt::LeftButton);
    tests->setCurrentIndex(-1);
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), (QStringList{"ID and Marks field can not be same!", "Select Test First!"}));
    EXPECT_EQ(w.focusWidget(), tests);

    choose(tests, "12-TERM 12");
    choose(marks, "TOTAL");
    // Taken once all choices are valid. The merge answered No and the later merge without records
    // are both held against these bytes.
    const QByteArray before = fileBytes(target);
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"MERGE MARKS DATA?"});
    EXPECT_EQ(fileBytes(target), before);

    // The fields are picked again after the change of table. NOBODY has the right columns but no
    // rows, so every earlier check passes and the check reports that nothing was found.
    choose(tables, "NOBODY");
    choose(ids, "ROLL");
    choose(marks, "TOTAL");
    messages.shown.clear();
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS FOUND!"});
    // Test 14 has no marks, so the grid is emptied. Check and merge both say so, and the merge
    // stops before it would ask its question.
    choose(tests, "14-TERM 14");
    EXPECT_EQ(child<QTableView>(w, "grdMarks")->model()->rowCount(), 0);
    messages.shown.clear();
    QTest::mouseClick(check, Qt::LeftButton);
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              (QStringList{"RECORDS NOT FOUND FOR THE TEST!", "RECORDS NOT FOUND FOR THE TEST!"}));
    EXPECT_EQ(fileBytes(target), before);

    files = {noTables};
    messages.shown.clear();
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse3"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    // The lists still held the tables and fields of marks.mdb, so counts of nothing show that a
    // new file clears the old choices even when it has no tables of its own.
    for (QComboBox* list : {tables, ids, marks})
        EXPECT_EQ(list->count(), 0) << list->objectName().toStdString();
}

TEST_F(DataCheckMergeTabTest, AMarksFileThatDoesNotOpenSaysOnlyThat)
{
    const QString notADatabase = folder + "notes.mdb";
    {
        // The inner block closes the file, so its text is on the disk before the window tries to
        // open it.
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(DataCheckWindow::MergeTab);
    files = {notADatabase};
    QTest::mouseClick(child<QPushButton>(w, "CommandBrowse3"), Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Unable to open destination file!"});
    EXPECT_TRUE(entries(child<QComboBox>(w, "cmbTables")).isEmpty());
}

TEST_F(DataCheckMergeTabTest, WorkbooksAreJoinedOnTheChosenColumns)
{
    // Writes a small workbook with one sheet of text cells, the first row being the header. The
    // writer counts rows and columns from 0, while the reader used below counts from 1. The file
    // is complete only after close(), so its result is checked as well.
    const auto workbook = [](const QString& path, const char* sheet, const QList<QStringList>& rows) {
        auto file = exports::XlsxWorkbookFile::create(path, {});
        ASSERT_TRUE(file.ok());
        lxw_worksheet* s = workbook_add_worksheet(file->get(), sheet);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(s, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(),
                                       nullptr);
        ASSERT_TRUE(file->close().ok());
    };
    // The two workbooks list the students in opposite order, so a merge that copied row by row
    // without comparing the IDs would give the wrong scores.
    workbook(folder + "scores.xlsx", "Scores", {{"ROLL", "SCORE"}, {"1002", "61"}, {"1001", "70"}});
    workbook(folder + "list.xlsx", "List", {{"ID", "NAME"}, {"1001", "Asha"}, {"1002", "Ravi"}});
    QByteArray scoresBefore, listBefore;
    for (auto [name, kept] : {std::pair{"scores.xlsx", &scoresBefore}, std::pair{"list.xlsx", &listBefore}}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        *kept = f.readAll();
    }
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(DataCheckWindow::MergeTab);
    files = {folder + "scores.xlsx", folder + "list.xlsx"};
    QTest::mouseClick(child<QPushButton>(w, "cmdBrowseExcelFile1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(w, "cmdBrowseExcelFile2"), Qt::LeftButton);
    choose(child<QComboBox>(w, "ComSheet1"), "Scores");
    choose(child<QComboBox>(w, "ComSheet2"), "List");
    // Browsing and choosing sheets read the workbooks and write nothing.
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(folder + "scores.xlsx"), scoresBefore);
    EXPECT_EQ(bytes(folder + "list.xlsx"), listBefore);
    EXPECT_EQ(entries(child<QComboBox>(w, "ComIDCol2S")), (QStringList{"ROLL", "SCORE"}));
    choose(child<QComboBox>(w, "ComIDCol1S"), "ROLL");
    auto* merge = child<QPushButton>(w, "cmdMergeExcel");
    // Only the source half of the first ID pair is chosen, so the merge asks for the other half
    // and does nothing more.
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts().value(0), "SELECT DESTINATION ID COLUMN 1!");
    choose(child<QComboBox>(w, "ComIDCol1D"), "ID");
    messages.answer(MessageAnswer::Yes);
    // The bar follows the destination row by row.
    QList<int> steps;
    QObject::connect(child<QProgressBar>(w, "ProgressBar1"), &QProgressBar::valueChanged,
                     [&steps](int value) { steps << value; });
    QTest::mouseClick(merge, Qt::LeftButton);
    // The bar counts sheet rows, header included: the two data rows of the destination are rows 2
    // and 3, so those are the values sent.
    EXPECT_EQ(steps, (QList<int>{2, 3}));
    EXPECT_TRUE(
        messages.texts().value(1).startsWith("EXCEL WORKBOOKS MERGED, DO YOU WANT OPEN MERGED WORKBOOK?\r"));
    EXPECT_EQ(opened, QStringList{folder + "list.xlsx"});
    auto merged = office::readXlsxWorkbook(folder + "list.xlsx");
    ASSERT_TRUE(merged.ok());
    // The source's two columns are added after ID and NAME, which puts SCORE in column 4. Row 2 is
    // 1001 with 70 and row 3 is 1002 with 61, matched by ID although the source has them the other
    // way round.
    EXPECT_EQ(merged->sheet("List")->text(2, 4), "70");
    EXPECT_EQ(merged->sheet("List")->text(3, 4), "61");
    EXPECT_EQ(child<QProgressBar>(w, "ProgressBar1")->value(), 3);
    EXPECT_EQ(bytes(folder + "scores.xlsx"), scoresBefore);
}

// The workbook frame through its controls: a cancelled browse changes
// nothing, a browse that fails keeps the new path and the earlier lists,
// each check puts the focus on its control, and a destination holding only
// its header gets the source's header, the question and a bar set back to
// nothing; its failure to write is told as a failure.
TEST_F(DataCheckMergeTabTest, TheWorkbookFrameThroughCancelsFailuresChecksAndAHeaderOnlyDestination)
{
    const auto workbook = [](const QString& path, const char* sheet, const QList<QStringList>& rows,
                             bool protect = false) {
        auto file = exports::XlsxWorkbookFile::create(path, {});
        ASSERT_TRUE(file.ok());
        lxw_worksheet* s = workbook_add_worksheet(file->get(), sheet);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(s, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(),
                                       nullptr);
        // Protects the sheet without a password, which is enough for the merge to refuse to write
        // into it.
        if (protect) worksheet_protect(s, nullptr, nullptr);
        ASSERT_TRUE(file->close().ok());
    };
    const QString scores = folder + "scores.xlsx";
    const QString header = folder + "header.xlsx";
    const QString locked = folder + "locked.xlsx";
    const QString junk = folder + "junk.xlsx";
    workbook(scores, "Scores", {{"ROLL", "SCORE"}, {"1001", "70"}});
    workbook(header, "Only", {{"ID", "NAME"}});
    workbook(locked, "Shut", {{"ID", "NAME"}, {"1001", "Asha"}}, true);
    {
        // Plain text under a workbook's name, to make the reading fail although the file exists
        // and passes the filter.
        QFile text(junk);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("ID,NAME\n");
    }
    DataCheckWindow w(FormType::SheetWise);
    wire(w);
    child<QTabWidget>(w, "SSTab1")->setCurrentIndex(DataCheckWindow::MergeTab);
    auto* sourcePath = child<QLineEdit>(w, "txtExcelFile1");
    auto* sourceSheets = child<QComboBox>(w, "ComSheet1");
    auto* browseSource = child<QPushButton>(w, "cmdBrowseExcelFile1");
    auto* browseDestination = child<QPushButton>(w, "cmdBrowseExcelFile2");
    auto* merge = child<QPushButton>(w, "cmdMergeExcel");

    files = {scores};
    QTest::mouseClick(browseSource, Qt::LeftButton);
    EXPECT_EQ(filters.value(0), "Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)");
    {
        // The window's dialog lists it under its name as written.
        QFileDialog dialog;
        // The filter ends in a second pair of brackets with the patterns that Qt matches by. The
        // dialog lists only the name before it, so the operator sees the extensions once.
        dialog.setOptions(fileDialogOptions(filters.value(0)) | QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter(filters.value(0));
        auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->itemText(0), "Microsoft Excel Workbooks (*.xls;*.xlsx)");
    }
    choose(sourceSheets, "Scores");
    const QStringList scoreColumns{"ROLL", "SCORE"};
    for (const char* list : {"ComIDCol1S", "ComIDCol2S", "ComIDCol3S"})
        EXPECT_EQ(entries(child<QComboBox>(w, list)), scoreColumns) << list;

    // Cancelled: nothing moves.
    files.clear();
    QTest::mouseClick(browseSource, Qt::LeftButton);
    EXPECT_EQ(sourcePath->text(), scores);
    EXPECT_EQ(entries(sourceSheets), QStringList{"Scores"});
    EXPECT_EQ(entries(child<QComboBox>(w, "ComIDCol1S")), scoreColumns);
    EXPECT_TRUE(messages.shown.isEmpty());

    // A file that is no workbook: the path is taken, the lists stay.
    files = {junk};
    QTest::mouseClick(browseSource, Qt::LeftButton);
    EXPECT_EQ(sourcePath->text(), junk);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts().value(0).startsWith("ERROR#")) << messages.texts().value(0).toStdString();
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Critical);
    // The path now names junk.xlsx while the sheets and columns are still those of scores.xlsx,
    // since the lists change only once a workbook has been read.
    EXPECT_EQ(entries(sourceSheets), QStringList{"Scores"});
    EXPECT_EQ(entries(child<QComboBox>(w, "ComIDCol3S")), scoreColumns);

    // Each check in turn, with the control it sends the focus to.
    const struct
    {
        std::function<void()> before;
        const char* message;
        const char* focus;
    } checks[] = {
        {[] {}, "SELECT DESTINATION EXCEL WORKBOOK!", "txtExcelFile2"},
        {[&] {
             files = {junk};
             QTest::mouseClick(browseDestination, Qt::LeftButton);
             // Browsing the junk file as the destination shows an error of its own, which is not
             // what this case looks at.
             messages.shown.clear();
         },
         "SOURCE & DESTINATION WORKBOOK CAN NOT BE SAME!", "txtExcelFile2"},
        {[&] {
             files = {scores, header};
             QTest::mouseClick(browseSource, Qt::LeftButton);
             QTest::mouseClick(browseDestination, Qt::LeftButton);
             EXPECT_TRUE(entries(child<QComboBox>(w, "ComIDCol1S")).isEmpty()) << "a new workbook's columns";
         },
         "SELECT SOURCE WORKSHEET!", "ComSheet1"},
        {[&] { choose(sourceSheets, "Scores"); }, "SELECT SOURCE ID COLUMN 1!", "ComIDCol1S"},
        {[&] { choose(child<QComboBox>(w, "ComIDCol1S"), "ROLL"); }, "SELECT DESTINATION WORKSHEET!",
         "ComSheet2"},
        {[&] { choose(child<QComboBox>(w, "ComSheet2"), "Only"); }, "SELECT DESTINATION ID COLUMN 1!",
         "ComIDCol1D"},
        {[&] {
             // The third pair has a source column but no destination column. The second pair is
             // left empty on both sides and raises no message, so a pair may be left out but not
             // half filled.
             choose(child<QComboBox>(w, "ComIDCol1D"), "ID");
             choose(child<QComboBox>(w, "ComIDCol3S"), "SCORE");
         },
         "SELECT DESTINATION ID COLUMN 3!", "ComIDCol3D"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.message);
        c.before();
        messages.shown.clear();
        QTest::mouseClick(merge, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_EQ(w.focusWidget(), child<QWidget>(w, c.focus));
    }

    // Filter 2 alone; a destination of a header only.
    choose(child<QComboBox>(w, "ComIDCol3D"), "NAME");
    auto* bar = child<QProgressBar>(w, "ProgressBar1");
    // The bar is put at 7 of 10 beforehand, so that the 1 and the 0 found after the merge can only
    // have been set by it. With no data rows in the destination, the bar makes no steps.
    bar->setMaximum(10);
    bar->setValue(7);
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              QStringList{"EXCEL WORKBOOKS MERGED, DO YOU WANT OPEN MERGED WORKBOOK?\r" + header});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Question);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 0);
    auto merged = office::readXlsxWorkbook(header);
    ASSERT_TRUE(merged.ok());
    // The destination had two columns, so the source's headings land in columns 3 and 4 of its
    // header row even though there was no row to match.
    EXPECT_EQ(merged->sheet("Only")->text(1, 3), "ROLL");
    EXPECT_EQ(merged->sheet("Only")->text(1, 4), "SCORE");

    // A destination the merge cannot write into.
    files = {locked};
    // Only the destination side is chosen again; the source workbook, its sheet and its ID columns
    // stay from the merge before.
    QTest::mouseClick(browseDestination, Qt::LeftButton);
    choose(child<QComboBox>(w, "ComSheet2"), "Shut");
    choose(child<QComboBox>(w, "ComIDCol1D"), "ID");
    choose(child<QComboBox>(w, "ComIDCol3D"), "NAME");
    messages.shown.clear();
    QTest::mouseClick(merge, Qt::LeftButton);
    EXPECT_EQ(
        messages.texts(),
        QStringList{"ERROR#1004\rThe worksheet Shut of locked.xlsx is protected against changes; nothing "
                    "was written."});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Critical);
    // The failure ends with its one message: the question about opening the merged workbook is not
    // asked and nothing is opened.
    EXPECT_TRUE(opened.isEmpty());
}
