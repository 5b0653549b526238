// The test definition window offscreen: the row rules, saving and loading
// a test through the controls, the list, and the delete commands behind
// their question.

#include "examsetup/ui/TestWindow.h"
#include "../ExamSetupFixture.h"
#include "core/Database.h"
#include "core/PanelPassword.h"

#include "shell/ModuleOpener.h"
#include "support/CursorAtMessages.h"
#include "support/OpenedPages.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vendrel;

namespace {

class TestWindowTest : public test::ExamSetupFixture
{
protected:
    void SetUp() override
    {
        ExamSetupFixture::SetUp();
        runState().install.siteCode = "1000";
        addLayout(1000001, {"Info", "Info1"}, 40);
        addSubject(1, "Maths");
        addSubject(2, "Physics");
        addSubject(3, "Biology");
        addSubject(4, "Chemistry");
    }
    template <typename T> static T* child(TestWindow& w, const QString& name)
    {
        auto* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    static void choose(QComboBox* list, const QString& text)
    {
        const int i = list->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << text.toStdString();
        list->setCurrentIndex(i);
    }
    static QStringList entries(QComboBox* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    // Title, layout and subjects with question counts, as the operator enters them.
    void enterTest(TestWindow& w, const QString& title, const QList<std::pair<QString, QString>>& subjects)
    {
        child<QLineEdit>(w, "Text1_3")->setText(title);
        choose(child<QComboBox>(w, "DataComboSheet"), "1000001-");
        for (int i = 0; i < subjects.size(); ++i) {
            choose(child<QComboBox>(w, QString("DataCombo2_%1").arg(i)), subjects[i].first);
            child<QLineEdit>(w, QString("Text3_%1").arg(i))->setText(subjects[i].second);
        }
    }
};

} // namespace

TEST_F(TestWindowTest, OpensEmptyInNewTestMode)
{
    TestWindow w;
    EXPECT_EQ(w.objectName(), "TEST");
    EXPECT_TRUE(w.newTestMode());
    EXPECT_EQ(child<QTableWidget>(w, "DataGrid1")->rowCount(), 0);
    EXPECT_TRUE(child<QLabel>(w, "DataGrid1Caption")->text().endsWith("[ TOTAL TEST: 0 ]"));
    auto* layoutCount = child<QLabel>(w, "lblQuestionsIn");
    EXPECT_EQ(layoutCount->text(), "Total Questions in Layout: 0");
    // Beside the layout's label (3885, 990 twips in the frame), the count readable whole.
    EXPECT_EQ(layoutCount->pos(), QPoint(3885 / 15, 990 / 15));
    EXPECT_LE(layoutCount->fontMetrics().horizontalAdvance("Total Questions in Layout: 9999"),
              layoutCount->width());
    EXPECT_TRUE(child<QLineEdit>(w, "Text7_0")->placeholderText().isEmpty()); // the note box has no caption
    EXPECT_FALSE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_0")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w, "DataCombo2_1")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(w, "Text3_0")->isEnabled());
    EXPECT_EQ(child<QLabel>(w, "Label1_0")->text(), "TEST TITLE [DURATION]");
    EXPECT_EQ(child<QLabel>(w, "Label4_2")->text(), "CUT OFF");
}

TEST_F(TestWindowTest, RowsOpenFromTheTopAndASubjectChangeEmptiesTheRowsBelow)
{
    TestWindow w;
    auto* row0 = child<QComboBox>(w, "DataCombo2_0");
    EXPECT_EQ(entries(row0), (QStringList{"", "Biology", "Chemistry", "Maths", "Physics"}));
    choose(row0, "Maths");
    EXPECT_TRUE(child<QLineEdit>(w, "Text3_0")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w, "DataCombo2_1")->isEnabled());
    child<QLineEdit>(w, "Text3_0")->setText("10");
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_1")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(w, "Text6_0")->isEnabled());
    EXPECT_EQ(entries(child<QComboBox>(w, "DataCombo2_1")),
              (QStringList{"", "Biology", "Chemistry", "Physics"}));
    choose(child<QComboBox>(w, "DataCombo2_1"), "Physics");
    child<QLineEdit>(w, "Text3_1")->setText("5");

    choose(row0, "Biology");
    EXPECT_TRUE(child<QLineEdit>(w, "Text3_0")->text().isEmpty());
    EXPECT_FALSE(child<QComboBox>(w, "DataCombo2_1")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_1")->currentText().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(w, "Text3_1")->text().isEmpty());

    // Key rules: no letters or signs in the identifier; a sign and a point in the cut-off.
    QTest::keyClicks(child<QLineEdit>(w, "Text1_0"), "12ab-3.'");
    EXPECT_EQ(child<QLineEdit>(w, "Text1_0")->text(), "123");
    child<QLineEdit>(w, "Text3_0")->setText("4");
    QTest::keyClicks(child<QLineEdit>(w, "Text6_0"), "-1.5x");
    EXPECT_EQ(child<QLineEdit>(w, "Text6_0")->text(), "-1.5");
}

TEST_F(TestWindowTest, SavesLoadsAndRefusesThroughTheControls)
{
    TestWindow w;
    enterTest(w, "Finals", {{"Maths", "10"}, {"Physics", "20"}, {"Biology", "5"}});
    EXPECT_EQ(child<QLabel>(w, "lblQuestionsIn")->text(), "Total Questions in Layout: 40");
    w.saveTest();
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    auto* list = child<QTableWidget>(w, "DataGrid1");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), "1");
    EXPECT_EQ(list->item(0, 4)->text(), "35");
    EXPECT_TRUE(w.newTestMode());
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_3")->text().isEmpty());
    EXPECT_EQ(count("T603ANSWER", "EXID=1"), 37);

    list->setCurrentCell(0, 3);
    EXPECT_FALSE(w.newTestMode());
    EXPECT_EQ(child<QLineEdit>(w, "Text1_3")->text(), "Finals");
    EXPECT_EQ(child<QComboBox>(w, "DataCombo2_2")->currentText(), "Biology");
    EXPECT_EQ(child<QLineEdit>(w, "Text3_1")->text(), "20");
    EXPECT_TRUE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_3")->isEnabled());
    EXPECT_EQ(entries(child<QComboBox>(w, "DataCombo2_3")), (QStringList{"", "Chemistry"}));
    EXPECT_FALSE(child<QComboBox>(w, "DataCombo2_4")->isEnabled());

    // More questions than blocks: refused with its message, nothing changes.
    child<QLineEdit>(w, "Text3_1")->setText("30");
    w.saveTest();
    EXPECT_EQ(messages.texts().join('|'), "INVALID SHEET LAYOUT [QUESTIONS COUNT MISMATCH]!");
    EXPECT_EQ(scalar("SELECT SUM(QCOUNT) FROM T606SUBJECT WHERE EXID=1").toInt(), 35);
    EXPECT_FALSE(w.newTestMode()); // the entries stay
}

// Each refusal of SAVE TEST through the controls: its text as the operator
// reads it, OK and the exclamation mark, the boxes kept, nothing stored.
// The hidden date and subject boxes are filled before the checks of the
// subjects.
TEST_F(TestWindowTest, SaveRefusalsShowTheirTextAndKeepTheEntries)
{
    struct Case
    {
        const char* text;
        std::function<void(TestWindow&)> enter;
    };
    const std::vector<Case> cases{
        {"Test Title cannot be empty!",
         [&](TestWindow& w) {
             enterTest(w, "", {{"Maths", "10"}});
         }},
        {"Test No cannot be empty!",
         [&](TestWindow& w) {
             enterTest(w, "Finals", {{"Maths", "10"}});
             child<QLineEdit>(w, "Text1_0")->setText("0");
         }},
        {"Select Sheet Layout!",
         [&](TestWindow& w) {
             enterTest(w, "Finals", {{"Maths", "10"}});
             child<QComboBox>(w, "DataComboSheet")->setCurrentIndex(-1);
         }},
        {"Invalid Value of Questions!",
         [&](TestWindow& w) {
             enterTest(w, "Finals", {{"Maths", "0"}});
         }},
        {"Select Subject/Section!", [&](TestWindow& w) { enterTest(w, "Finals", {}); }},
        {"INVALID SHEET LAYOUT [QUESTIONS COUNT MISMATCH]!",
         [&](TestWindow& w) {
             enterTest(w, "Finals", {{"Maths", "30"}, {"Physics", "11"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestWindow w;
        child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2026, 3, 14));
        c.enter(w);
        messages.shown.clear();
        w.saveTest();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(messages.shown[0].caption, runState().appTitle); // no caption of its own
        EXPECT_TRUE(w.newTestMode());
        EXPECT_EQ(count("T605TEST") + count("T606SUBJECT"), 0);
        if (std::string_view(c.text) != "Test Title cannot be empty!") {
            EXPECT_EQ(child<QLineEdit>(w, "Text1_3")->text(), "Finals");
            EXPECT_EQ(child<QLineEdit>(w, "Text1_2")->text(), "14-Mar-2026");
        }
        if (std::string_view(c.text) == "Select Sheet Layout!") {
            EXPECT_EQ(child<QLineEdit>(w, "Text2_0")->text(), "1");
            EXPECT_TRUE(child<QLineEdit>(w, "Text2_1")->text().isEmpty());
        }
    }
}

// The questions of SAVE TEST and DELETE TEST as the operator reads them,
// and the date of the picker stored as the test's date.
TEST_F(TestWindowTest, SaveAndDeleteAskWithTheirTextsAndCaption)
{
    TestWindow w;
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2026, 3, 14));
    enterTest(w, "Finals", {{"Maths", "10"}});
    w.saveTest();
    ASSERT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(scalar("SELECT EXDT FROM T605TEST WHERE EXID=1").toDate(), QDate(2026, 3, 14));

    auto* list = child<QTableWidget>(w, "DataGrid1");
    list->setCurrentCell(0, 0);
    child<QLineEdit>(w, "Text3_0")->setText("12");
    messages.answer(MessageAnswer::No);
    w.saveTest();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "CHANGE IN SHEET LAYOUT OR SUBJECT MAPPING, ANSWER KEY AND MARKS WILL BE "
              "REMOVED, DO YOU WANT TO PROCEED ?");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown[0].caption, runState().appTitle);
    EXPECT_EQ(scalar("SELECT QCOUNT FROM T606SUBJECT WHERE EXID=1").toInt(), 10);

    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    w.deleteTest();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Do you want to delete this test?");
    EXPECT_EQ(messages.shown[0].caption, "Delete Test");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(count("T605TEST"), 1);
}

// The layout loses its question blocks between the checks and the skeleton
// (another station; a trigger stands for it): the save stops with the
// skeleton's message and keeps every entry. A test that took the next
// number is edited from then on, so saving again updates it; a typed
// number stays typed, so saving again finds it taken.
TEST_F(TestWindowTest, ASaveStoppedAtTheSkeletonKeepsTheTestAndTheEntries)
{
    exec("CREATE TABLE kept_blocks AS SELECT * FROM T600BLOCK WHERE SHEETID=1000001");
    const auto otherStationRemovesTheQuestions = [&] {
        exec("CREATE TRIGGER other_station AFTER INSERT ON T606SUBJECT BEGIN DELETE FROM T600BLOCK WHERE "
             "SHEETID=1000001 AND BLKNM='QUESTION'; END");
    };
    const auto layoutMended = [&] {
        exec("DROP TRIGGER other_station");
        exec("DELETE FROM T600BLOCK WHERE SHEETID=1000001");
        exec("INSERT INTO T600BLOCK SELECT * FROM kept_blocks");
    };
    TestWindow w;
    auto* testId = child<QLineEdit>(w, "Text1_0");
    auto* list = child<QTableWidget>(w, "DataGrid1");

    enterTest(w, "Finals", {{"Maths", "10"}, {"Physics", "20"}});
    otherStationRemovesTheQuestions();
    w.saveTest();
    EXPECT_EQ(messages.texts().join('|'), "INVALID SHEET DATA [QUESTIONS NOT FOUND]!");
    EXPECT_EQ(testId->text(), "1");
    EXPECT_FALSE(w.newTestMode());
    EXPECT_EQ(child<QLineEdit>(w, "Text1_3")->text(), "Finals");
    EXPECT_EQ(child<QComboBox>(w, "DataCombo2_1")->currentText(), "Physics");
    EXPECT_EQ(child<QLineEdit>(w, "Text3_1")->text(), "20");
    EXPECT_EQ(list->rowCount(), 0); // no refresh
    EXPECT_EQ(count("T605TEST", "EXID=1") + count("T606SUBJECT", "EXID=1"), 3);
    EXPECT_EQ(count("T603ANSWER", "EXID=1"), 0);

    layoutMended();
    messages.shown.clear();
    w.saveTest();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count("T605TEST"), 1);
    EXPECT_EQ(count("T603ANSWER", "EXID=1"), 2 + 30);
    EXPECT_TRUE(w.newTestMode());
    EXPECT_EQ(list->rowCount(), 1);

    QTest::keyClicks(testId, "12");
    enterTest(w, "Resit", {{"Maths", "5"}});
    otherStationRemovesTheQuestions();
    w.saveTest();
    EXPECT_EQ(messages.texts().join('|'), "INVALID SHEET DATA [QUESTIONS NOT FOUND]!");
    EXPECT_TRUE(w.newTestMode());
    EXPECT_EQ(testId->text(), "12");
    EXPECT_EQ(count("T605TEST", "EXID=12"), 1);
    layoutMended();
    messages.shown.clear();
    w.saveTest();
    EXPECT_EQ(messages.texts().join('|'), "TEST ID ALREADY IN USE!");
    EXPECT_TRUE(testId->text().isEmpty());
}

// Deleting a test and removing its mapping ask their question only, also
// while the panel password protects the answer-key window.
TEST_F(TestWindowTest, DeletingAndRemovingAMappingAskTheirQuestionOnly)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '1', 'A'), (13, '1', 'B')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 5, 1), (13, 1, 5, 1)");
    runState().panelPasswordProtected = 1;
    TestWindow w;
    int asked = 0;
    setPanelPasswordAsker([&](QWidget*) {
        ++asked;
        return false;
    });
    w.deleteTest();
    EXPECT_EQ(messages.texts().join('|'), "Select Test First!");
    auto* list = child<QTableWidget>(w, "DataGrid1");
    list->setCurrentCell(1, 0); // test 12: newest first
    ASSERT_EQ(child<QLineEdit>(w, "Text1_0")->text(), "12");

    messages.answer(MessageAnswer::No);
    w.deleteTest();
    EXPECT_EQ(count("T605TEST"), 2);
    EXPECT_EQ(child<QLineEdit>(w, "Text1_0")->text(), "12"); // still loaded

    messages.answer(MessageAnswer::Yes);
    w.deleteTest();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count("T605TEST", "EXID=12"), 0);
    EXPECT_EQ(count("T605TEST", "EXID=13") + count("T606SUBJECT", "EXID=13"), 2);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_TRUE(w.newTestMode());

    // Removing the mapping of test 13 keeps the test, listed with 0 questions.
    list->setCurrentCell(0, 0);
    messages.answer(MessageAnswer::No);
    w.removeMapping();
    EXPECT_EQ(count("T606SUBJECT", "EXID=13"), 1); // No changes nothing
    EXPECT_EQ(child<QLineEdit>(w, "Text1_0")->text(), "13");
    messages.answer(MessageAnswer::Yes);
    w.removeMapping();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count("T605TEST", "EXID=13"), 1);
    EXPECT_EQ(count("T606SUBJECT"), 0);
    EXPECT_EQ(list->item(0, 4)->text(), "0");
    setPanelPasswordAsker({});
}

// REMOVE MAPPING through the window: its rows and every layout's reading
// template go, a value database held open is named once (OK, exclamation)
// after them, then the list is built again, the window is cleared and the
// title box has the focus; loaded again, the test has no layout.
TEST_F(TestWindowTest, RemovingAMappingNamesAHeldFileThenClearsTheWindow)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '0', 'Mid'), (13, '0', 'Other')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 5, 1), (13, 1, 5, 1)");
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 12, 1000001, '1'), "
         "(2, 0, 1000001, '1'), (3, 0, 231, '1'), (4, 13, 1000001, '1')");
    exec("INSERT INTO T604LINKQ (EXID, QNO, LQNO) VALUES (12, 2, 1), (13, 2, 1)");
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID) VALUES (1, 12, 1, 'S'), (2, 13, 1, 'S')");
    exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO) VALUES (1, 12, 1, 1), (2, 13, 1, 1)");
    const QString held = dataFolder + "OMRVALUE_1000001(12).mdb";
    Connection open = Connection::openSqlite(held, nullptr, true);
    ASSERT_TRUE(open.isOpen());

    TestWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* list = child<QTableWidget>(w, "DataGrid1");
    list->setCurrentCell(1, 0); // test 12: newest first
    ASSERT_EQ(child<QLineEdit>(w, "Text1_0")->text(), "12");
    ASSERT_TRUE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    EXPECT_EQ(child<QPushButton>(w, "cmdRemove")->text(), "REMOVE MAPPING");
    list->setFocus();

    messages.answer(MessageAnswer::Yes);
    w.removeMapping();
    ASSERT_EQ(messages.texts(), (QStringList{"DO YOU WANT TO DELETE MAPPING FOR TEST?",
                                             "UNBALE TO DELETE EXTRACTED DATA FILE!"}));
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_EQ(count("T605TEST"), 2);
    for (const char* table : {"T606SUBJECT", "T603ANSWER", "T604LINKQ", "T601DATA"})
        EXPECT_EQ(count(table, "EXID=12"), 0) << table;
    EXPECT_EQ(count("QVALUE", "TESTID=12"), 0);
    EXPECT_EQ(count("T603ANSWER", "EXID=0"), 0) << "the reading template of every layout";
    EXPECT_EQ(count("T603ANSWER", "EXID=13") + count("T604LINKQ", "EXID=13") + count("T601DATA", "EXID=13") +
                  count("QVALUE", "TESTID=13") + count("T606SUBJECT", "EXID=13"),
              5)
        << "the other test keeps everything";

    EXPECT_TRUE(w.newTestMode());
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_0")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(w, "Text1_3"));
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 0)->text(), "12");
    EXPECT_EQ(list->item(1, 4)->text(), "0") << "listed with 0 questions";

    list->setCurrentCell(1, 0);
    EXPECT_EQ(child<QComboBox>(w, "DataComboSheet")->currentIndex(), -1);
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_0")->currentText().isEmpty());
    EXPECT_FALSE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    open.close();
}

// Read series-wise, a series' value database holds the read sheets of all
// its tests: removing one test's mapping takes only that test's sheets, so
// the plain question is asked and the other tests keep theirs.
TEST_F(TestWindowTest, RemovingAMappingKeepsTheReadSheetsOfTheSeriesOtherTests)
{
    setSetting(34, "1");
    runState().panelPasswordProtected = 0; // no panel password
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (1201, '120', 'MID TERM'), (1202, '120', ''), "
         "(1203, '120', 'FINAL'), (1301, '130', 'OTHER')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (1201, 1, 5, 1), (1202, 1, 5, 1), "
         "(1203, 1, 5, 1), (1301, 1, 5, 1)");
    const auto valueDatabase = [&](const QString& name, const QList<int>& tests) {
        QString why;
        Connection values = Connection::openSqlite(dataFolder + name, &why, true, false);
        ASSERT_TRUE(values.isOpen()) << why.toStdString();
        ASSERT_TRUE(
            database()
                .execute(QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER, FRMID TEXT, C1N INTEGER)"), values)
                .ok());
        for (int test : tests)
            ASSERT_TRUE(
                database()
                    .execute(QStringLiteral("INSERT INTO TBLDATA (ID, FRMID, C1N) VALUES (1, '7', ?)"),
                             values, {test})
                    .ok());
        values.close();
    };
    valueDatabase("OMRVALUE_231_120.mdb", {1203, 1201, 1203});
    valueDatabase("OMRVALUE_232_120.mdb", {1202});
    valueDatabase("OMRVALUE_231_130.mdb", {1301});
    TestWindow w;
    auto* list = child<QTableWidget>(w, "DataGrid1");
    const auto load = [&](const char* id) {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == QLatin1String(id)) list->setCurrentCell(r, 0);
        ASSERT_EQ(child<QLineEdit>(w, "Text1_0")->text(), id);
    };

    const auto testsIn = [&](const QString& name) {
        QList<int> tests;
        Connection values = Connection::openSqlite(dataFolder + name, nullptr, false, false);
        EXPECT_TRUE(values.isOpen()) << name.toStdString();
        auto rs = database().query(QStringLiteral("SELECT C1N FROM TBLDATA ORDER BY C1N"), values);
        EXPECT_TRUE(rs.ok());
        for (; rs && !rs->eof(); rs->moveNext())
            tests << rs->value(0).toInt();
        values.close();
        return tests;
    };

    load("1203");
    messages.answer(MessageAnswer::Yes);
    w.removeMapping();
    EXPECT_EQ(messages.texts(), QStringList{"DO YOU WANT TO DELETE MAPPING FOR TEST?"});
    EXPECT_EQ(count("T606SUBJECT", "EXID=1203"), 0);
    EXPECT_EQ(testsIn("OMRVALUE_231_120.mdb"), (QList<int>{1201}));
    EXPECT_EQ(testsIn("OMRVALUE_232_120.mdb"), (QList<int>{1202}));
    EXPECT_EQ(testsIn("OMRVALUE_231_130.mdb"), (QList<int>{1301}));

    // A series read by this test alone: the file goes with its last reads.
    load("1301");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    w.removeMapping();
    EXPECT_EQ(messages.texts().value(0), "DO YOU WANT TO DELETE MAPPING FOR TEST?");
    EXPECT_FALSE(fileExists("OMRVALUE_231_130.mdb"));
}

TEST_F(TestWindowTest, HeaderClicksSortAndTheSubjectEditorOpensOnTheSubjectList)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (5, '0', 'Beta'), (9, '0', 'Alpha'), (7, '0', "
         "'Gamma')");
    TestWindow w;
    auto* list = child<QTableWidget>(w, "DataGrid1");
    auto ids = [list] {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, 0)->text();
        return out.join(',');
    };
    EXPECT_EQ(ids(), "9,7,5"); // newest first
    QHeaderView* head = list->horizontalHeader();
    emit head->sectionClicked(3);
    EXPECT_EQ(ids(), "9,5,7"); // by title, ascending
    emit head->sectionClicked(3);
    EXPECT_EQ(ids(), "7,5,9");
    emit head->sectionClicked(3);
    EXPECT_EQ(ids(), "9,5,7");
    emit head->sectionClicked(0);
    EXPECT_EQ(ids(), "5,7,9");
    EXPECT_TRUE(w.newTestMode()); // sorting loads no test
    // A resize builds the list again, newest first, and loads no test either.
    w.resize(w.width() - 40, w.height() - 40);
    QCoreApplication::sendPostedEvents();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(), "9,7,5");
    EXPECT_FALSE(head->isSortIndicatorShown());
    EXPECT_TRUE(w.newTestMode());

    // The subject editor: the preferences window on its subject panel, then a cleared window.
    QVariantMap asked;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&asked](const QVariantMap& p, QWidget*) -> QWidget* {
                                      asked = p;
                                      return nullptr;
                                  });
    list->setCurrentCell(0, 0);
    ASSERT_FALSE(w.newTestMode());
    QTest::mouseClick(child<QToolButton>(w, "imgAddEdit"), Qt::LeftButton);
    moduleOpener().unregister(modules::MASTER);
    EXPECT_EQ(asked.value("MASTERTYPE").toInt(), 1);
    EXPECT_EQ(asked.value("MASTERXSHID").toInt(), 0);
    EXPECT_TRUE(asked.value("MASTERIDS").toString().isEmpty());
    EXPECT_EQ(asked.value("fType").toInt(), 0);
    EXPECT_TRUE(w.newTestMode());
}

// SAVE TEST and DELETE TEST show the hourglass from the click to their end,
// while their messages wait too.
TEST_F(TestWindowTest, SaveAndDeleteShowTheHourglassUntilTheyEnd)
{
    test::CursorAtMessages spy;
    TestWindow w;
    w.deleteTest();
    w.saveTest();
    EXPECT_EQ(spy.texts(), (QStringList{"Select Test First!", "Test Title cannot be empty!"}));
    EXPECT_EQ(spy.shapes, (QList<int>{int(Qt::WaitCursor), int(Qt::WaitCursor)}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Only layouts with question blocks of this site and the standard ranges are offered.
TEST_F(TestWindowTest, LayoutListOffersQuestionLayoutsOfThisSiteAndTheStandardRanges)
{
    addLayout(101005, {"Info"}, 3);  // written 0101005: standard range 101
    addLayout(123, {"Info"}, 2);     // written 0000123: range 0
    addLayout(2000001, {"Info"}, 5); // another site
    addLayout(1000002, {"Info"}, 0); // no question block
    TestWindow w;
    EXPECT_EQ(entries(child<QComboBox>(w, "DataComboSheet")),
              (QStringList{"1000001-Layout 1000001", "101005-Layout 101005", "123-Layout 123"}));
    EXPECT_EQ(child<QComboBox>(w, "DataComboSheet")->currentIndex(), -1);
    choose(child<QComboBox>(w, "DataComboSheet"), "101005-");
    EXPECT_EQ(child<QLabel>(w, "lblQuestionsIn")->text(), "Total Questions in Layout: 3");
}

// A box left with a value it cannot take says so and keeps the focus; the
// title keeps it once more after a blank typed last.
TEST_F(TestWindowTest, LeavingABoxChecksItsValue)
{
    TestWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    choose(child<QComboBox>(w, "DataCombo2_0"), "Maths");
    child<QLineEdit>(w, "Text3_0")->setText("4");
    auto* elsewhere = child<QLineEdit>(w, "Text1_0");
    struct Case
    {
        const char* box;
        QString text;
        bool refused;
    };
    const QList<Case> cases{
        {"Text6_0", "1.5", false},
        {"Text6_0", "-2", false},
        {"Text6_0", "1.5.2", true},
        {"Text6_0", "-", true},
        {"Text7_0", QString(100, 'n'), false},
        {"Text7_0", QString(101, 'n'), true},
        {"Text1_3", QString(255, 't'), false},
        {"Text1_3", QString(256, 't'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text.left(8).toStdString());
        messages.shown.clear();
        auto* box = child<QLineEdit>(w, c.box);
        QTest::mouseClick(box, Qt::LeftButton);
        box->setText(c.text);
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        QTest::qWait(30);
        EXPECT_EQ(messages.texts(), c.refused ? QStringList{"INVALID VALUE!"} : QStringList{});
        EXPECT_EQ(QApplication::focusWidget(), c.refused ? static_cast<QWidget*>(box) : elsewhere);
        box->clear();
        QTest::mouseClick(elsewhere, Qt::LeftButton);
    }

    messages.shown.clear();
    auto* title = child<QLineEdit>(w, "Text1_3");
    QTest::mouseClick(title, Qt::LeftButton);
    QTest::keyClicks(title, "Finals ");
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QTest::qWait(30);
    EXPECT_EQ(QApplication::focusWidget(), title);
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QTest::qWait(30);
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
    EXPECT_TRUE(messages.texts().isEmpty());
}

// A test without subject or key rows loads empty; one with five subjects
// fills every row and opens no further one; changing row 0 empties the rest.
TEST_F(TestWindowTest, LoadingTestsWithNoneAndWithFiveSubjects)
{
    addSubject(5, "Zoology");
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (3, '0', 'Bare'), (4, '0', 'Full')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ, MAXMK, MINMK, NOTE) VALUES "
         "(4, 2, 5, 1, 10, 4, 'first'), (4, 1, 5, 6, NULL, NULL, NULL), (4, 3, 5, 11, NULL, NULL, NULL), "
         "(4, 4, 5, 16, NULL, NULL, NULL), (4, 5, 5, 21, NULL, 2.5, 'last')");
    exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (4, 1000001, '3')");
    TestWindow w;
    auto* list = child<QTableWidget>(w, "DataGrid1");
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 4)->text(), "0");
    EXPECT_TRUE(w.newTestMode()); // building the list loads nothing

    list->setCurrentCell(1, 0); // test 3
    EXPECT_FALSE(w.newTestMode());
    EXPECT_EQ(child<QLineEdit>(w, "Text1_3")->text(), "Bare");
    EXPECT_FALSE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    EXPECT_EQ(child<QComboBox>(w, "DataComboSheet")->currentIndex(), -1);
    EXPECT_EQ(child<QLabel>(w, "lblQuestionsIn")->text(), "Total Questions in Layout: 0");
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_0")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_0")->currentText().isEmpty());
    EXPECT_FALSE(child<QComboBox>(w, "DataCombo2_1")->isEnabled());

    list->setCurrentCell(0, 0); // test 4
    EXPECT_TRUE(child<QPushButton>(w, "cmdRemove")->isEnabled());
    EXPECT_EQ(child<QComboBox>(w, "DataComboSheet")->currentText(), "1000001-Layout 1000001");
    QStringList shown;
    for (int i = 0; i < 5; ++i)
        shown << child<QComboBox>(w, QString("DataCombo2_%1").arg(i))->currentText() + ":" +
                     child<QLineEdit>(w, QString("Text3_%1").arg(i))->text() + ":" +
                     child<QLineEdit>(w, QString("Text6_%1").arg(i))->text() + ":" +
                     child<QLineEdit>(w, QString("Text7_%1").arg(i))->text();
    EXPECT_EQ(shown, (QStringList{"Physics:5:4:first",
                                  "Maths:5::", "Biology:5::", "Chemistry:5::", "Zoology:5:2.5:last"}));
    EXPECT_EQ(child<QLineEdit>(w, "Text5_0")->text(), "10");
    EXPECT_EQ(entries(child<QComboBox>(w, "DataCombo2_4")), (QStringList{"", "Zoology"}));

    choose(child<QComboBox>(w, "DataCombo2_0"), "Maths");
    for (int i = 1; i < 5; ++i) {
        EXPECT_FALSE(child<QComboBox>(w, QString("DataCombo2_%1").arg(i))->isEnabled()) << i;
        EXPECT_TRUE(child<QComboBox>(w, QString("DataCombo2_%1").arg(i))->currentText().isEmpty()) << i;
        EXPECT_TRUE(child<QLineEdit>(w, QString("Text3_%1").arg(i))->text().isEmpty()) << i;
    }
    EXPECT_TRUE(child<QLineEdit>(w, "Text6_0")->text().isEmpty());
    child<QLineEdit>(w, "Text3_0")->setText("8");
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_1")->isEnabled());
    EXPECT_EQ(entries(child<QComboBox>(w, "DataCombo2_1")),
              (QStringList{"", "Biology", "Chemistry", "Physics", "Zoology"}));
}

// A stored subject that is no longer in the subject list loads into its
// row without a name; its count and the rows after it load as stored.
TEST_F(TestWindowTest, ASubjectGoneFromTheListLoadsWithoutAName)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (6, '0', 'Orphan')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ, MAXMK, MINMK, NOTE) VALUES "
         "(6, 9, 5, 1, NULL, NULL, NULL), (6, 2, 7, 6, NULL, NULL, NULL)");
    TestWindow w;
    child<QTableWidget>(w, "DataGrid1")->setCurrentCell(0, 0);
    ASSERT_EQ(child<QLineEdit>(w, "Text1_3")->text(), "Orphan");
    QStringList shown;
    for (int i = 0; i < 2; ++i)
        shown << child<QComboBox>(w, QString("DataCombo2_%1").arg(i))->currentText() + ":" +
                     child<QLineEdit>(w, QString("Text3_%1").arg(i))->text() + ":" +
                     child<QLineEdit>(w, QString("Text2_%1").arg(i))->text() + ":" +
                     QString::number(child<QComboBox>(w, QString("DataCombo2_%1").arg(i))->count());
    EXPECT_EQ(shown, (QStringList{":5:9:5", "Physics:7:2:5"}));
    // Choosing a listed subject in its place: the next row offers the others.
    choose(child<QComboBox>(w, "DataCombo2_0"), "Maths");
    EXPECT_TRUE(child<QComboBox>(w, "DataCombo2_1")->currentText().isEmpty());
    EXPECT_EQ(entries(child<QComboBox>(w, "DataCombo2_1")),
              (QStringList{"", "Biology", "Chemistry", "Physics"}));
}

// A data database without its tests', subjects' and layouts' tables opens
// the window with empty lists, says nothing, and the window still closes.
TEST_F(TestWindowTest, ADamagedDatabaseLeavesTheListsEmptyAndTheWindowClosable)
{
    for (const char* table : {"T605TEST", "T606SUBJECT", "T600SHEET"})
        exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    exec("DELETE FROM T000MASTER WHERE MSTID=600");
    TestWindow w;
    w.show();
    EXPECT_EQ(child<QTableWidget>(w, "DataGrid1")->rowCount(), 0);
    EXPECT_EQ(child<QComboBox>(w, "DataComboSheet")->count(), 0);
    EXPECT_EQ(entries(child<QComboBox>(w, "DataCombo2_0")), QStringList{""});
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    child<QPushButton>(w, "cmdClose")->click();
    EXPECT_FALSE(w.isVisible());
}

// What each box lets through as it is typed.
TEST_F(TestWindowTest, EachBoxSwallowsItsRefusedCharacters)
{
    TestWindow w;
    choose(child<QComboBox>(w, "DataCombo2_0"), "Maths");
    child<QLineEdit>(w, "Text3_0")->setText("1");
    struct Case
    {
        const char* box;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"Text1_0", "1 2\"a.,_3", "1 2\"3"},
        {"Text3_0", "2x-5.", "25"},
        {"Text5_0", "1'0/", "10"},
        {"Text6_0", "-0.5%a", "-0.5"},
        {"Text7_0", "it's \"ok\"", "its \"ok\""},
        {"Text1_3", "Pupil's test", "Pupils test"},
    };
    for (const Case& c : cases) {
        auto* box = child<QLineEdit>(w, c.box);
        box->clear();
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.kept) << c.box;
    }
}

// The right mouse button on a subject list or on the subject column's head
// opens the subject list editor too, and the window is cleared after it.
TEST_F(TestWindowTest, RightClickOnASubjectListOrItsHeadOpensTheSubjectEditor)
{
    TestWindow w;
    w.show();
    int opened = 0;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&opened](const QVariantMap& p, QWidget*) -> QWidget* {
                                      opened += p.value("MASTERTYPE").toInt();
                                      return nullptr;
                                  });
    for (const char* target : {"DataCombo2_0", "Label4_0"}) {
        child<QLineEdit>(w, "Text1_3")->setText("typed");
        QTest::mouseClick(w.findChild<QWidget*>(target), Qt::RightButton);
        QTest::qWait(20);
        EXPECT_TRUE(child<QLineEdit>(w, "Text1_3")->text().isEmpty()) << target;
    }
    moduleOpener().unregister(modules::MASTER);
    EXPECT_EQ(opened, 2);
}

TEST_F(TestWindowTest, BecomingActiveAgainPutsTheFocusInTheTitle)
{
    // As a child of the main window: another child is worked in, then this
    // one is chosen again; the operator goes on typing in the title, not in
    // the box left last.
    QMdiArea area;
    area.resize(1200, 900);
    auto* w = new TestWindow;
    QMdiSubWindow* sub = area.addSubWindow(w);
    auto* otherBox = new QLineEdit;
    QMdiSubWindow* other = area.addSubWindow(otherBox);
    area.show();
    QApplication::setActiveWindow(&area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    area.setActiveSubWindow(sub);
    QApplication::processEvents();
    auto* title = child<QLineEdit>(*w, "Text1_3");
    auto* date = child<QLineEdit>(*w, "Text1_0");
    auto* list = child<QTableWidget>(*w, "DataGrid1");
    for (QWidget* left : {static_cast<QWidget*>(date), static_cast<QWidget*>(list)}) {
        SCOPED_TRACE(left->objectName().toStdString());
        left->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), left);
        area.setActiveSubWindow(other);
        otherBox->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), otherBox);
        area.setActiveSubWindow(sub);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), title);
    }
    // A message answered while the window stays the active child (as after
    // a refused value) leaves the focus where it was.
    list->setFocus();
    QApplication::processEvents();
    QDialog message(&area);
    QTimer::singleShot(50, &message, &QDialog::accept);
    message.exec();
    QApplication::setActiveWindow(&area); // as the desktop gives the main window back its activation
    QApplication::processEvents();
    QWidget* const after = QApplication::focusWidget();
    EXPECT_EQ(after, list) << (after ? after->objectName().toStdString() : "none");
}

TEST_F(TestWindowTest, TheHelpImageOpensTheWindowsHelpPage)
{
    // The window's own help page of the maker's site is handed to the
    // desktop, without a word from the program.
    test::OpenedPages pages;
    TestWindow w;
    QTest::mouseClick(child<QToolButton>(w, "imgHelp"), Qt::LeftButton);
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_EQ(pages.opened[0].toString(),
              "https://vendrel.example.org/webinfo/Help.aspx?ModuleId=21&TopID=113&GRP=DUZ");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(TestWindowTest, TheTestListTakesTheRoomBesideTheEntryFrame)
{
    // The list with its caption stands where it was drawn (6480, 600 twips)
    // and grows with the window: the window's width less the entry frame's
    // and 360 twips, its height less the frame's top and 240 twips.
    TestWindow w;
    w.show();
    auto* frame = child<QFrame>(w, "FrameTest");
    auto* caption = child<QLabel>(w, "DataGrid1Caption");
    auto* list = child<QTableWidget>(w, "DataGrid1");
    for (const QSize size : {QSize(1280, 900), QSize(1024, 720)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        const int width = size.width() - frame->width() - 360 / 15;
        const int height = size.height() - frame->y() - 240 / 15;
        EXPECT_EQ(caption->geometry().topLeft(), QPoint(6480 / 15, 600 / 15));
        EXPECT_EQ(caption->width(), width);
        EXPECT_EQ(list->x(), 6480 / 15);
        EXPECT_EQ(list->width(), width);
        EXPECT_EQ(list->y(), caption->geometry().bottom() + 1);
        EXPECT_EQ(list->geometry().bottom() + 1 - caption->y(), height);
        EXPECT_EQ(child<QFrame>(w, "FrameBTN")->x(),
                  size.width() - child<QFrame>(w, "FrameBTN")->width() - 120 / 15);
    }
}

// The rules of one subject row as the operator works down it: a subject
// opens its count and note, a count its maximum and cut-off and the next
// row; emptying the count closes the row's own boxes but not the next row;
// a new maximum empties the cut-off; another subject empties the note.
// A loaded test shows its stored date in the picker and as text.
TEST_F(TestWindowTest, EachRowBoxOpensAndEmptiesTheBoxesAfterIt)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXDT, EXNAME) VALUES (6, '0', '2026-03-09', 'Dated')");
    TestWindow w;
    auto* note = child<QLineEdit>(w, "Text7_0");
    auto* count = child<QLineEdit>(w, "Text3_0");
    auto* maximum = child<QLineEdit>(w, "Text5_0");
    auto* cutOff = child<QLineEdit>(w, "Text6_0");
    auto* next = child<QComboBox>(w, "DataCombo2_1");
    EXPECT_FALSE(note->isEnabled());
    choose(child<QComboBox>(w, "DataCombo2_0"), "Maths");
    EXPECT_TRUE(note->isEnabled());
    EXPECT_FALSE(maximum->isEnabled());
    count->setText("10");
    EXPECT_TRUE(maximum->isEnabled());
    EXPECT_TRUE(cutOff->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    cutOff->setText("4");
    maximum->setText("20");
    EXPECT_TRUE(cutOff->text().isEmpty());
    cutOff->setText("4");
    note->setText("first");
    count->clear();
    EXPECT_FALSE(maximum->isEnabled());
    EXPECT_FALSE(cutOff->isEnabled());
    EXPECT_TRUE(maximum->text().isEmpty());
    EXPECT_TRUE(cutOff->text().isEmpty());
    EXPECT_TRUE(next->isEnabled()); // emptying a count does not close the next row
    EXPECT_EQ(note->text(), "first");
    choose(child<QComboBox>(w, "DataCombo2_0"), "Physics");
    EXPECT_TRUE(note->text().isEmpty());
    EXPECT_FALSE(next->isEnabled());

    child<QTableWidget>(w, "DataGrid1")->setCurrentCell(0, 0);
    EXPECT_EQ(child<QDateEdit>(w, "DTPicker1")->date(), QDate(2026, 3, 9));
    EXPECT_EQ(child<QLineEdit>(w, "Text1_2")->text(), "09-Mar-2026");
}

// A value database another program holds open stays: a save that changes
// the mapping goes on without a word, DELETE TEST says so once, after the
// test's rows are gone.
TEST_F(TestWindowTest, AValueDatabaseHeldOpenIsNamedOnlyByTheDelete)
{
    TestWindow w;
    enterTest(w, "Finals", {{"Maths", "10"}});
    w.saveTest();
    ASSERT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    const QString held = dataFolder + "OMRVALUE_1000001(1).mdb";
    Connection open = Connection::openSqlite(held, nullptr, true);
    ASSERT_TRUE(open.isOpen());
    auto* list = child<QTableWidget>(w, "DataGrid1");

    list->setCurrentCell(0, 0);
    child<QLineEdit>(w, "Text3_0")->setText("12");
    messages.answer(MessageAnswer::Yes);
    w.saveTest();
    EXPECT_EQ(messages.texts(), QStringList{"CHANGE IN SHEET LAYOUT OR SUBJECT MAPPING, ANSWER KEY AND MARKS "
                                            "WILL BE REMOVED, DO YOU WANT TO PROCEED ?"});
    EXPECT_EQ(scalar("SELECT QCOUNT FROM T606SUBJECT WHERE EXID=1").toInt(), 12);

    messages.shown.clear();
    list->setCurrentCell(0, 0);
    messages.answer(MessageAnswer::Yes);
    w.deleteTest();
    ASSERT_EQ(messages.texts(),
              (QStringList{"Do you want to delete this test?", "UNBALE TO DELETE EXTRACTED DATA FILE!"}));
    EXPECT_EQ(messages.shown[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown[1].caption, runState().appTitle);
    EXPECT_EQ(count("T605TEST") + count("T606SUBJECT") + count("T603ANSWER", "EXID=1"), 0);
    EXPECT_TRUE(QFile::exists(held));
    open.close();
}
