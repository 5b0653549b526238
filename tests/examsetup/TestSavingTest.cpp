// Saving a test: the checks of the entries, the identifier and series, the
// subject rows, the change detection and its question, and that a save is
// written whole or not at all.

#include "examsetup/TestSaving.h"
#include "ExamSetupFixture.h"
#include "examsetup/TestCatalog.h"
#include "examsetup/TestSeries.h"

#include <QFile>
#include <QSqlQuery>

using namespace vendrel;

namespace {

// Drives saveTest against a database with layout 231 and five subjects, and reads the tables and
// value files back to see what each save wrote, kept or removed. A typical test builds an entry
// with newTest, saves it, adds keys or marks by SQL, takes the entry back with loaded, edits it
// and saves again. The save helper supplies the context and counts in questions how often the
// mapping change had to be confirmed. GoogleTest makes a new fixture object for each test, so that
// count starts at 0 every time.
class TestSavingTest : public test::ExamSetupFixture
{
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the base one is called by hand, before the
        // layout and subjects are added.
        ExamSetupFixture::SetUp();
        // The layout has 40 question blocks beside the two named ones, so 40 is the largest total
        // of questions a test on it can have.
        addLayout(231, {"Info", "Info1"}, 40);
        for (int id = 1; id <= 5; ++id)
            addSubject(id, QString("Subject %1").arg(id));
    }
    // A new test with subjects of these question counts on layout 231.
    static TestEntry newTest(const QString& id, std::initializer_list<int> counts, qint64 layout = 231)
    {
        TestEntry e;
        e.newTest = true;
        e.testIdText = id;
        e.title = "Mid-term [90]";
        e.date = QDate(2026, 3, 14);
        if (counts.size() > 0) e.layoutId = layout;
        int i = 0;
        for (int n : counts) {
            // Subject numbers follow the row, 1 for the first; SetUp adds subjects 1 to 5, so a
            // test can name up to five counts.
            e.subjects[i].subjectId = i + 1;
            e.subjects[i].choiceEnabled = true;
            e.subjects[i].questionCount = QString::number(n);
            ++i;
        }
        // The row after the last subject is open for a choice but has no subject yet, and a save
        // must accept it like that. With five subjects there is no such row, hence the guard.
        if (i < 5) e.subjects[i].choiceEnabled = true;
        return e;
    }
    // The entry of a stored test as the window loads it.
    TestEntry loaded(qint64 id)
    {
        auto t = TestCatalog(db).loadTest(id);
        // A failed EXPECT is recorded but does not leave the function, and the lines below read
        // through both the result and the optional in it. Call this only for a test whose row is
        // in T605TEST.
        EXPECT_TRUE(t.ok() && t->has_value());
        TestEntry e;
        e.newTest = false;
        e.testIdText = QString::number(id);
        e.seriesText = (**t).series;
        e.title = (**t).title;
        e.date = (**t).date.toDate();
        e.layoutId = (**t).layoutId;
        // Both layout fields start out equal, so the layout counts as changed only when a test
        // edits layoutId afterwards.
        e.savedLayoutId = (**t).layoutId;
        int i = 0;
        for (const StoredSubject& s : (**t).subjects) {
            e.subjects[i].subjectId = s.subjectId;
            e.subjects[i].choiceEnabled = true;
            e.subjects[i].questionCount = s.questionCount.toString();
            e.subjects[i].maxMarks = s.maxMarks.toString();
            e.subjects[i].cutOff = s.cutOff.toString();
            e.subjects[i].note = s.note.toString();
            ++i;
        }
        if (i < 5) e.subjects[i].choiceEnabled = true;
        return e;
    }
    SaveOutcome save(const TestEntry& e, std::optional<bool> answer = std::nullopt)
    {
        SaveContext c;
        // The digits are read anew at each save, so a setSetting(34, ...) earlier in a test takes
        // effect on the next save.
        c.seriesDigits = readSeriesDigits(db);
        c.dataFolder = dataFolder;
        // Without an answer the question is counted and refused. A save that should not ask
        // therefore shows up twice if it does: the count is off and the outcome is Cancelled, not
        // Saved.
        c.confirmMappingChange = [this, answer] {
            ++questions;
            return answer.value_or(false);
        };
        return saveTest(db, e, c);
    }
    QList<int> startQuestions(qint64 test)
    {
        QList<int> out;
        QSqlQuery q(db.database());
        EXPECT_TRUE(runQuery(q, "SELECT STARTQ FROM T606SUBJECT WHERE EXID=? ORDER BY STARTQ", {test}));
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    int questions = 0;
};

} // namespace

TEST_F(TestSavingTest, SubjectsGetRunningFirstQuestionsAndTheSkeleton)
{
    const SaveOutcome o = save(newTest("", {10, 20, 5}));
    ASSERT_EQ(o.kind, SaveOutcome::Kind::Saved)
        << o.english.toStdString() << o.error.description.toStdString();
    EXPECT_EQ(o.testId, 1); // first test of an empty table
    EXPECT_EQ(scalar("SELECT EXTYPE FROM T605TEST WHERE EXID=1").toString(), "0");
    // Each subject starts where the one before ends: 1, then 1 + 10 = 11, then 11 + 20 = 31. The
    // 35 questions give 35 key rows, and two more rows come with every skeleton checked here.
    EXPECT_EQ(startQuestions(1), (QList<int>{1, 11, 31}));
    EXPECT_EQ(count("T603ANSWER", "EXID=1"), 2 + 35);
    EXPECT_EQ(questions, 0);
}

TEST_F(TestSavingTest, SeriesFollowsTheSeriesDigits)
{
    // With two series digits the last two digits of the identifier are dropped: 1507 / 100 gives
    // 15 and 5 / 100 gives 0.
    setSetting(34, "2");
    ASSERT_EQ(save(newTest("1507", {10})).kind, SaveOutcome::Kind::Saved);
    ASSERT_EQ(save(newTest("5", {10})).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(scalar("SELECT EXTYPE FROM T605TEST WHERE EXID=1507").toString(), "15");
    EXPECT_EQ(scalar("SELECT EXTYPE FROM T605TEST WHERE EXID=5").toString(), "0");
}

TEST_F(TestSavingTest, BadEntriesAreRefusedAndNothingIsWritten)
{
    struct Case
    {
        const char* what;
        // Changes one thing in an otherwise valid entry, so the expected message can come only
        // from that change.
        std::function<void(TestEntry&)> spoil;
        int number;
        EntryField focus;
    };
    // The last case is one question over the limit: 10 + 31 = 41 on 40 blocks. The others change a
    // single field, and the message number and the field to focus are checked together, since
    // numbers such as 387 serve several fields.
    const std::vector<Case> cases{
        {"empty title", [](TestEntry& e) { e.title.clear(); }, 322, EntryField::Title},
        {"title of 1000 characters", [](TestEntry& e) { e.title = QString(1000, 'T'); }, 387,
         EntryField::Title},
        {"identifier 0", [](TestEntry& e) { e.testIdText = "0"; }, 330, EntryField::TestId},
        {"identifier with letters", [](TestEntry& e) { e.testIdText = "12a"; }, 330, EntryField::TestId},
        {"negative identifier", [](TestEntry& e) { e.testIdText = "-4"; }, 330, EntryField::TestId},
        {"huge identifier", [](TestEntry& e) { e.testIdText = "99999999999"; }, 330, EntryField::TestId},
        {"identifier with a quote", [](TestEntry& e) { e.testIdText = "1' OR '1'='1"; }, 330,
         EntryField::TestId},
        {"no layout", [](TestEntry& e) { e.layoutId.reset(); }, 374, EntryField::Layout},
        {"empty count", [](TestEntry& e) { e.subjects[1].questionCount.clear(); }, 802,
         EntryField::QuestionCount},
        {"letters in count", [](TestEntry& e) { e.subjects[1].questionCount = "ten"; }, 802,
         EntryField::QuestionCount},
        {"negative count", [](TestEntry& e) { e.subjects[0].questionCount = "-5"; }, 802,
         EntryField::QuestionCount},
        {"fractional count", [](TestEntry& e) { e.subjects[0].questionCount = "2.5"; }, 802,
         EntryField::QuestionCount},
        {"huge count", [](TestEntry& e) { e.subjects[0].questionCount = "99999999999"; }, 802,
         EntryField::QuestionCount},
        {"cut-off not a number", [](TestEntry& e) { e.subjects[0].cutOff = "1.2.3"; }, 387,
         EntryField::CutOff},
        {"huge cut-off", [](TestEntry& e) { e.subjects[0].cutOff = "1e300"; }, 387, EntryField::CutOff},
        {"note of 101 characters", [](TestEntry& e) { e.subjects[0].note = QString(101, 'n'); }, 387,
         EntryField::Note},
        {"layout without row 0", [](TestEntry& e) { e.subjects[0].subjectId.reset(); }, 803,
         EntryField::Subject},
        {"more questions than blocks", [](TestEntry& e) { e.subjects[1].questionCount = "31"; }, 804,
         EntryField::Layout},
    };
    for (const Case& c : cases) {
        // The entry is built anew for each case, so one spoiled field does not carry over into the
        // next.
        TestEntry e = newTest("77", {10, 20});
        c.spoil(e);
        const SaveOutcome o = save(e);
        EXPECT_EQ(o.kind, SaveOutcome::Kind::Refused) << c.what;
        EXPECT_EQ(o.messageNumber, c.number) << c.what;
        EXPECT_EQ(o.focus, c.focus) << c.what;
        // The whole table is counted, not just test 77, so no test may be saved before or inside
        // this loop. The two accepted saves come after it for that reason.
        EXPECT_EQ(count("T605TEST"), 0) << c.what;
        EXPECT_EQ(count("T606SUBJECT"), 0) << c.what;
    }
    // 40 blocks take a total of 35 (and 40).
    EXPECT_EQ(save(newTest("78", {20, 15})).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(save(newTest("79", {40})).kind, SaveOutcome::Kind::Saved);
}

TEST_F(TestSavingTest, QuotesAndLongTextsAreStoredAsTyped)
{
    TestEntry e = newTest("", {10});
    e.title = "O'Brien's \"final\"; DROP TABLE T605TEST; --";
    // 100 characters is the longest note tried that is accepted, as 101 are refused above. Made up
    // of quotes only, it would also show quotes being doubled in the stored text or in the length
    // check.
    e.subjects[0].note = QString(100, '\'');
    e.subjects[0].cutOff = "-1.5";
    ASSERT_EQ(save(e).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(scalar("SELECT EXNAME FROM T605TEST").toString(), e.title);
    EXPECT_EQ(scalar("SELECT NOTE FROM T606SUBJECT").toString(), e.subjects[0].note);
    EXPECT_DOUBLE_EQ(scalar("SELECT MINMK FROM T606SUBJECT").toDouble(), -1.5);
}

TEST_F(TestSavingTest, ATakenIdentifierIsRefusedAndEmptied)
{
    ASSERT_EQ(save(newTest("42", {10})).kind, SaveOutcome::Kind::Saved);
    const SaveOutcome o = save(newTest("42", {5}));
    EXPECT_EQ(o.messageNumber, 806);
    EXPECT_TRUE(o.clearTestId);
    // The count is still the first test's 10, not the 5 of the refused one, so the refusal left
    // the stored rows alone.
    EXPECT_EQ(scalar("SELECT QCOUNT FROM T606SUBJECT WHERE EXID=42").toInt(), 10);
}

TEST_F(TestSavingTest, AChangedMappingOfAKeyedTestAsksBeforeRemovingKeysAndMarks)
{
    ASSERT_EQ(save(newTest("12", {10, 20})).kind, SaveOutcome::Kind::Saved);
    // A single key is enough to make the test a keyed one; the mark and the value file added next
    // are the other data that a new mapping makes worthless.
    exec("UPDATE T603ANSWER SET BASICANS='A' WHERE EXID=12 AND BLOCKID='3'");
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK) VALUES (1, 12, 1, 'S1', 7)");
    touchFile("OMRVALUE_231(12).mdb");

    // No: nothing changes.
    TestEntry e = loaded(12);
    // The total goes from 30 to 32 questions, and the second subject moves from first question 11
    // to 13.
    e.subjects[0].questionCount = "12";
    EXPECT_EQ(save(e, false).kind, SaveOutcome::Kind::Cancelled);
    // The count runs on through the test: 1 after the refusal here, 2 after the save that is
    // confirmed below.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(scalar("SELECT QCOUNT FROM T606SUBJECT WHERE EXID=12 AND SUBID=1").toInt(), 10);
    EXPECT_EQ(count("T601DATA"), 1);
    EXPECT_EQ(count("T603ANSWER", "BASICANS='A'"), 1);

    // Yes: keys, marks and read data go, a new skeleton of 32 questions comes.
    ASSERT_EQ(save(e, true).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(count("T601DATA"), 0);
    EXPECT_EQ(count("T603ANSWER", "EXID=12"), 2 + 32);
    EXPECT_EQ(count("T603ANSWER", "BASICANS IS NOT NULL"), 0);
    EXPECT_EQ(startQuestions(12), (QList<int>{1, 13}));
    EXPECT_FALSE(fileExists("OMRVALUE_231(12).mdb"));
}

// Read series-wise, one value database holds the read sheets of every test
// of the series: a saved change of one test, and its deletion, take only
// that test's sheets and pictures; the file goes with the last of them.
TEST_F(TestSavingTest, ASeriesValueDatabaseLosesOnlyTheTestsOwnReadSheets)
{
    // One series digit puts both tests in one series, as 1507 / 10 and 1508 / 10 both give 150.
    // That is the number in the name of the shared value database below.
    setSetting(34, "1");
    ASSERT_EQ(save(newTest("1507", {10})).kind, SaveOutcome::Kind::Saved);
    ASSERT_EQ(save(newTest("1508", {10})).kind, SaveOutcome::Kind::Saved);
    const QString file = dataFolder + "OMRVALUE_231_150.mdb";
    // Opens and closes the database at each call. A connection left open could keep the file from
    // being deleted, and the last step of this test expects it to be gone.
    const auto valuesOf = [&](const QString& sql) {
        QStringList out;
        Connection values = Connection::openSqlite(file, nullptr, false, false);
        EXPECT_TRUE(values.isOpen());
        QSqlQuery q(values.database());
        EXPECT_TRUE(runQuery(q, sql));
        while (q.next())
            out << q.value(0).toString();
        values.close();
        return out;
    };
    {
        Connection values = Connection::openSqlite(file, nullptr, true, false);
        ASSERT_TRUE(values.isOpen());
        QSqlQuery q(values.database());
        ASSERT_TRUE(runQuery(q, "CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, FRMID TEXT, C1N INTEGER, "
                                "BLKNM TEXT, SHEETREADID INTEGER)"));
        // The pictures carry no test identifier. They belong to a test only through SHEETREADID,
        // which leads to the TBLDATA rows where C1N holds the test, so the pictures of a test
        // cannot be found once those rows are gone.
        ASSERT_TRUE(runQuery(q, "CREATE TABLE TBLPHOTO (ID INTEGER, SHEETID INTEGER, SHEETREADID INTEGER)"));
        // Sheets 1 and 3 of test 1507, sheet 2 of test 1508, two rows each.
        ASSERT_TRUE(runQuery(q,
                             "INSERT INTO TBLDATA VALUES (1, 231, 'A', 1507, 'Info', 1), (2, 231, 'A', 1507, "
                             "'1', 1), (3, 231, 'B', 1508, 'Info', 2), (4, 231, 'B', 1508, '1', 2), (5, "
                             "231, 'C', 1507, 'Info', 3), (6, 231, 'C', 1507, '1', 3)"));
        ASSERT_TRUE(runQuery(q, "INSERT INTO TBLPHOTO VALUES (1, 231, 1), (2, 231, 2), (3, 231, 3)"));
        values.close();
    }

    TestEntry e = loaded(1507);
    e.subjects[0].questionCount = "12";
    ASSERT_EQ(save(e, true).kind, SaveOutcome::Kind::Saved);
    ASSERT_TRUE(QFile::exists(file));
    // Sheets 1 and 3 of test 1507 went, with data rows 1, 2, 5 and 6 and pictures 1 and 3. Sheet 2
    // of test 1508 keeps rows 3 and 4 and its picture.
    EXPECT_EQ(valuesOf("SELECT ID FROM TBLDATA ORDER BY ID"), (QStringList{"3", "4"}));
    EXPECT_EQ(valuesOf("SELECT ID FROM TBLPHOTO ORDER BY ID"), (QStringList{"2"}));

    // Starts as true so that the check for false proves that deleteTest has set it.
    bool filesFailed = true;
    ASSERT_TRUE(deleteTest(db, 1508, 1, dataFolder, &filesFailed).ok());
    EXPECT_FALSE(filesFailed);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(TestSavingTest, ChangeDetectionLooksAtEveryStoredRow)
{
    ASSERT_EQ(save(newTest("12", {10, 5, 5})).kind, SaveOutcome::Kind::Saved);
    struct Case
    {
        const char* what;
        std::function<void(TestEntry&)> edit;
        bool changed;
    };
    // Only the layout, the subjects and their counts make a mapping change; title and cut-off do
    // not. A count written "05" is a change although the number is the same. The first, middle and
    // last places are not alike to a faulty loop, so edits are made in the middle row and at the
    // end as well.
    const std::vector<Case> cases{
        {"nothing", [](TestEntry&) {}, false},
        {"title and cut-off only",
         [](TestEntry& e) {
             e.title = "Other";
             e.subjects[1].cutOff = "2";
         },
         false},
        {"count written with a leading zero", [](TestEntry& e) { e.subjects[2].questionCount = "05"; }, true},
        {"count of the middle row", [](TestEntry& e) { e.subjects[1].questionCount = "6"; }, true},
        {"subject of the middle row", [](TestEntry& e) { e.subjects[1].subjectId = 5; }, true},
        {"third subject removed",
         [](TestEntry& e) {
             // Row 3 is cleared too, because loaded has opened it as the row after the third
             // subject.
             e.subjects[2] = {};
             e.subjects[3] = {};
         },
         true},
        {"fourth subject added",
         [](TestEntry& e) {
             e.subjects[3].subjectId = 4;
             e.subjects[3].questionCount = "2";
         },
         true},
        {"another layout", [](TestEntry& e) { e.layoutId = 999; }, true},
    };
    for (const Case& c : cases) {
        // Loaded afresh for each case so that the edits do not add up. mappingChanged is called
        // directly, without a save, which is why the layout 999 of the last case need not exist.
        TestEntry e = loaded(12);
        c.edit(e);
        const auto changed = mappingChanged(db, 12, e);
        // The value is read on the next line, so a failed result has to stop the test here.
        ASSERT_TRUE(changed.ok());
        EXPECT_EQ(*changed, c.changed) << c.what;
    }
}

TEST_F(TestSavingTest, AnUnchangedSaveKeepsTheKeys)
{
    ASSERT_EQ(save(newTest("12", {10})).kind, SaveOutcome::Kind::Saved);
    exec("UPDATE T603ANSWER SET BASICANS='C' WHERE EXID=12 AND BLOCKID='1'");
    TestEntry e = loaded(12);
    e.title = "Renamed";
    e.subjects[0].cutOff = "4.5";
    // No answer is passed, so if the save did ask, it would be cancelled and this line would fail.
    ASSERT_EQ(save(e).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(scalar("SELECT EXNAME FROM T605TEST WHERE EXID=12").toString(), "Renamed");
    EXPECT_DOUBLE_EQ(scalar("SELECT MINMK FROM T606SUBJECT WHERE EXID=12").toDouble(), 4.5);
    EXPECT_EQ(count("T603ANSWER", "EXID=12 AND BASICANS='C'"), 1);
}

TEST_F(TestSavingTest, ATestWithoutKeysTakesANewLayoutWithoutAQuestion)
{
    addLayout(232, {"Info1"}, 20);
    TestEntry first = newTest("12", {10});
    // Layout and subjects are cleared together, leaving a title and a date. A test without a
    // layout but with subjects is refused with 374, as the table of bad entries shows.
    first.layoutId.reset();
    first.subjects = {};
    first.subjects[0].choiceEnabled = true;
    ASSERT_EQ(save(first).kind, SaveOutcome::Kind::Saved); // the test row alone
    EXPECT_EQ(count("T603ANSWER", "EXID=12"), 0);
    TestEntry e = loaded(12);
    e.layoutId = 232;
    e.subjects[0].subjectId = 2;
    e.subjects[0].questionCount = "20";
    ASSERT_EQ(save(e).kind, SaveOutcome::Kind::Saved);
    // Layout and subjects are both new, yet nothing is asked, since the test has no keys that
    // could be lost.
    EXPECT_EQ(questions, 0);
    // All 20 question blocks of layout 232 are used. The two further rows come here as well,
    // although this layout was given one named block and layout 231 two.
    EXPECT_EQ(count("T603ANSWER", "EXID=12 AND SHEETID=232"), 2 + 20);
}

TEST_F(TestSavingTest, AFailureWritesNothing)
{
    // The answer-key table cannot be written: the test row and its subjects
    // written before the skeleton must not stay either.
    exec("CREATE TRIGGER refuse_keys BEFORE INSERT ON T603ANSWER BEGIN SELECT RAISE(ABORT, 'no keys'); END");
    const SaveOutcome o = save(newTest("", {10, 5}));
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Failed);
    EXPECT_FALSE(o.error.description.isEmpty());
    EXPECT_EQ(count("T605TEST"), 0);
    EXPECT_EQ(count("T606SUBJECT"), 0);
}

// Another station changes the layout or the mapping between the checks and
// the skeleton (a trigger stands for it): the save stops with the skeleton's
// message, but the test row, its mapping and the removal of the old keys
// and marks stay; no key row of the test and no reading-template row is left.
TEST_F(TestSavingTest, ASkeletonThatCannotBeLaidKeepsTheTestRowAndMapping)
{
    struct Case
    {
        const char* what;
        const char* otherStation; // run after each subject row is written
        bool loadedKeyedTest;     // else a new test typed as testIdText
        const char* testIdText;
        qint64 testId;
        int number;
        const char* english;
        int subjectRows;
    };
    // The entries ask for 10 + 20 = 30 questions, so the checks before the save pass on the full
    // layout. In the second case blocks 3 to 12 are left, ten questions for 30. In the third the
    // trigger removes each subject row as soon as it is written, which leaves 0 rows.
    const std::vector<Case> cases{
        {"question blocks gone, new test without identifier",
         "DELETE FROM T600BLOCK WHERE SHEETID=231 AND BLKNM='QUESTION'", false, "", 1, 807,
         "INVALID SHEET DATA [QUESTIONS NOT FOUND]!", 2},
        {"ten question blocks left, typed identifier",
         "DELETE FROM T600BLOCK WHERE SHEETID=231 AND BLKNM='QUESTION' AND BLOCKID>12", false, "12", 12, 808,
         "INVALID SHEET DATA [QUESTIONS COUNT MISMATCH]!", 2},
        {"mapping removed, loaded test with keys and marks", "DELETE FROM T606SUBJECT WHERE EXID=NEW.EXID",
         true, "12", 12, 588, "TEST DEFINITION NOT COMPLETE!", 0},
    };
    for (const Case& c : cases) {
        // Each case starts from empty tables and a new layout 231, because the trigger of the case
        // before may have removed its blocks.
        exec("DELETE FROM T605TEST");
        exec("DELETE FROM T606SUBJECT");
        exec("DELETE FROM T603ANSWER");
        exec("DELETE FROM T601DATA");
        exec("DELETE FROM T600BLOCK WHERE SHEETID=231");
        exec("DELETE FROM T600SHEET WHERE SHEETID=231");
        addLayout(231, {"Info", "Info1"}, 40);
        TestEntry e = newTest(c.testIdText, {10, 20});
        if (c.loadedKeyedTest) {
            ASSERT_EQ(save(e).kind, SaveOutcome::Kind::Saved) << c.what;
            exec("UPDATE T603ANSWER SET BASICANS='A' WHERE EXID=12");
            exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK) VALUES (1, 12, 1, 'S1', 7)");
            touchFile("OMRVALUE_231(12).mdb");
            e = loaded(12);
            // Without a changed count the save would see the same mapping and keep the keys. The
            // change makes it remove the old data and lay a new skeleton, which is the step under
            // test.
            e.subjects[0].questionCount = "12";
        }
        // The reading template of the table: it goes with the clean-up.
        exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (900, 0, 231, 'Info')");
        // Created only now, so that the first save of a keyed test goes through undisturbed. It
        // fires after the checks have passed and before the skeleton is laid, as subject rows are
        // written between the two.
        exec(QString("CREATE TRIGGER other_station AFTER INSERT ON T606SUBJECT BEGIN %1; END")
                 .arg(c.otherStation));

        const SaveOutcome o = save(e, true);
        // Dropped before the checks, or it would also fire in the first save of the next case.
        exec("DROP TRIGGER other_station");
        EXPECT_EQ(o.kind, SaveOutcome::Kind::Refused) << c.what;
        EXPECT_EQ(o.messageNumber, c.number) << c.what;
        EXPECT_EQ(o.english, c.english) << c.what;
        // Refused alone does not say whether anything was written: the bad entries above are
        // refused with empty tables, while here the test row stays. This flag tells the two apart.
        EXPECT_TRUE(o.testStored) << c.what;
        EXPECT_EQ(o.testId, c.testId) << c.what;
        EXPECT_EQ(scalar("SELECT EXNAME FROM T605TEST WHERE EXID=?", {c.testId}).toString(), "Mid-term [90]")
            << c.what;
        EXPECT_EQ(count("T606SUBJECT", "EXID=?", {c.testId}), c.subjectRows) << c.what;
        // EXID 0 is the reading template added above, so the count covers both the test's own rows
        // and that one.
        EXPECT_EQ(count("T603ANSWER", "EXID IN (0, ?)", {c.testId}), 0) << c.what;
        if (c.loadedKeyedTest) {
            EXPECT_EQ(count("T601DATA"), 0) << c.what;
            EXPECT_FALSE(fileExists("OMRVALUE_231(12).mdb")) << c.what;
        }
    }
}

// Another station deleted the loaded test meanwhile: the save writes no new
// test row for it, only its subject mapping.
TEST_F(TestSavingTest, ALoadedTestWhoseRowIsGoneGetsNoNewRow)
{
    ASSERT_EQ(save(newTest("12", {10})).kind, SaveOutcome::Kind::Saved);
    TestEntry e = loaded(12);
    e.title = "Renamed";
    // A new cut-off is no mapping change, so the save needs no question, but it still has to reach
    // the subject row.
    e.subjects[0].cutOff = "3";
    exec("DELETE FROM T605TEST WHERE EXID=12");
    ASSERT_EQ(save(e).kind, SaveOutcome::Kind::Saved);
    // The save reports success all the same, so the missing test row can be seen only by counting.
    EXPECT_EQ(count("T605TEST", "EXID=12"), 0);
    EXPECT_DOUBLE_EQ(scalar("SELECT MINMK FROM T606SUBJECT WHERE EXID=12").toDouble(), 3.0);
}
