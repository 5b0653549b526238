// Deleting results: the score rows of the ticked tests, and after the
// operator agrees their reading rows in the value databases.

#include "ResultsTestData.h"

#include "core/Database.h"
#include "platform/db/FileUseLock.h"
#include "results/ResultDeletion.h"
#include "support/TempProgramFolder.h"

#include <QFileInfo>

#include <deque>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

// Answers from a script; records what was asked.
struct ScriptedQuestions : DeletionQuestions
{
    // Answer to the main question. It holds for every run until a test changes it, unlike the
    // reading answers, which are used up one by one.
    bool confirm = true;
    std::deque<bool> readingAnswers; // empty: Yes
    // Grows across runs in call order, so a test that runs the deletion twice clears it in between
    // if it wants to check the second run alone.
    QStringList asked;
    void tellNoTestSelected() override { asked << "no test"; }
    bool confirmDeletion() override
    {
        asked << "delete?";
        return confirm;
    }
    bool confirmReadingData(qint64 testId) override
    {
        asked << QStringLiteral("reading %1?").arg(testId);
        // Must come before front(), which is undefined on an empty deque.
        if (readingAnswers.empty()) return true;
        // Copied before the pop, since pop_front() destroys the element.
        const bool a = readingAnswers.front();
        readingAnswers.pop_front();
        return a;
    }
};

TEST(CandidateRestrictionTest, ReadsTheTypedList)
{
    using Sheet = CandidateRestriction::RepeatedSheet;
    // An empty text means no restriction, while " , ," is a restriction that names nobody; mixing
    // up the two would turn "delete nothing" into "delete everything". An entry such as 12_3 is
    // kept as a candidate ID and also read as sheet 3 of candidate 12. In 012_3_9 the third part
    // is ignored and the leading zero stays; 7_x has no sheet number and _4 no candidate, so
    // neither names a sheet.
    struct Case
    {
        const char* typed;
        bool restricted;
        QStringList ids;
        QList<Sheet> sheets;
    } cases[] = {
        {"", false, {}, {}},
        {"101, 102", true, {"101", "102"}, {}},
        {"101,,,,102", true, {"101", "102"}, {}},
        {" , ,", true, {}, {}},
        {"'101'", true, {"101"}, {}},
        {"12_3", true, {"12_3"}, {{"12", 3}}},
        {"012_3_9,7_x,_4", true, {"012_3_9", "7_x", "_4"}, {{"012", 3}}},
    };
    for (const Case& c : cases) {
        const CandidateRestriction r = candidateRestriction(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.restricted, c.restricted) << c.typed;
        EXPECT_EQ(r.candidateIds, c.ids) << c.typed;
        EXPECT_EQ(r.repeatedSheets, c.sheets) << c.typed;
    }
}

TEST(ValueDatabaseFilesTest, NameTheTestSheetAndSeriesFiles)
{
    // The series number is the test ID without its last seriesDigits digits: 1203 with 2 digits
    // gives 12.
    const ValueDatabaseFiles f = valueDatabaseFiles("/d/", 231, 1203, 2);
    EXPECT_EQ(f.testFile, "/d/OMRVALUE_231(1203).mdb");
    EXPECT_EQ(f.sheetFile, "/d/OMRVALUE_231.mdb");
    EXPECT_EQ(f.seriesFile, "/d/OMRVALUE_231_12.mdb");
    // An ID with no digits left after the cut belongs to series 0. That holds for 5, which is
    // shorter than the cut, and for 12, which is exactly as long.
    EXPECT_EQ(valueDatabaseFiles("/d/", 231, 5, 2).seriesFile, "/d/OMRVALUE_231_0.mdb");
    EXPECT_EQ(valueDatabaseFiles("/d/", 231, 12, 2).seriesFile, "/d/OMRVALUE_231_0.mdb");
}

// Gives each test its own folder, database, request and answers, since googletest builds a new
// fixture object per test. The default request covers test 101 with an empty candidate box, and
// the default answers are Yes, so a test sets only what it changes.
class ResultDeletionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so no test works
        // on a database that did not open.
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        test::addSchoolResults(db);
        // Near misses of candidate 12: a leading zero, a letter after it and two sheet suffixes. A
        // deletion that compared numbers or prefixes instead of whole texts would take some of
        // them along.
        for (const char* id : {"12_3", "012", "12A", "12_4", "12"})
            db.addScore(101, 1, QString::fromLatin1(id), 5);
        // The same ID in test 102, which is not in the request, shows that a deletion stays within
        // the ticked tests.
        db.addScore(102, 2, QStringLiteral("12_3"), 5);
        request.dataFolder = folder.path();
        // With two digits cut off, test 101 falls into series 1, hence the file OMRVALUE_231_1.mdb
        // used below.
        request.seriesDigits = 2;
        request.testIds = {101};
    }
    QStringList scoreIds(qint64 test)
    {
        // The pattern leaves out the IDs beginning with 10, which the school's own candidates
        // have, so the expected lists hold just the rows added in SetUp. The sort is by text: 012,
        // 12, 12A, 12_3.
        auto rs = database().query(
            "SELECT STID FROM T601DATA WHERE EXID=? AND STID NOT LIKE '10%' ORDER BY STID", db.conn, {test});
        QStringList ids;
        for (; !rs->eof(); rs->moveNext())
            ids << rs->text("STID");
        return ids;
    }
    // Counts the whole table over both tests, so an unchanged number also rules out losses in test
    // 102.
    int scoreRows()
    {
        return database().query("SELECT COUNT(*) AS N FROM T601DATA", db.conn)->value("N").toInt();
    }
    QString file(const char* name) { return folder.file(QString::fromLatin1(name)); }

    // Declared before the database, so it is destroyed after it: members go in reverse order of
    // declaration.
    test::TempProgramFolder folder;
    test::ScoreTestDatabase db{SqlEngine::Sqlite};
    DeletionRequest request;
    ScriptedQuestions questions;
    // Test, candidate and sheet number of each reading row; readSheets() gives them back as texts
    // such as 101/12/3. Candidate 12 has sheets 3 and 4 in test 101, and the last row belongs to
    // test 102.
    const QList<test::ReadSheet> sheets{
        {101, "12", 3}, {101, "012", 3}, {101, "12A", 3}, {101, "12", 4}, {102, "12", 3}};
};

} // namespace

TEST_F(ResultDeletionTest, ARepeatedSheetEntryDeletesThatSheetOfThatCandidateOnly)
{
    test::writeValueDatabase(file("OMRVALUE_231(101).mdb"), sheets);
    request.typedCandidates = "12_3";
    auto r = deleteResults(db.conn, request, questions);
    ASSERT_TRUE(r.ok()) << r.error().description.toStdString();
    // One row goes, the score stored under the ID 12_3; the score rows of 12 and 12_4 stay.
    EXPECT_EQ(r->scoreRowsDeleted, 1);
    EXPECT_EQ(scoreIds(101), (QStringList{"012", "12", "12A", "12_4"}));
    EXPECT_EQ(scoreIds(102), QStringList{"12_3"});
    // From the reading data, sheet 3 of candidate 12 in test 101 is gone. Sheet 4 stays, and so
    // does sheet 3 of the same candidate in test 102.
    const QStringList left{"101/012/3", "101/12/4", "101/12A/3", "102/12/3"};
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231(101).mdb"), "TBLDATA"), left);
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231(101).mdb"), "TBLPHOTO"), left);
    // A restricted deletion keeps the file.
    EXPECT_TRUE(QFileInfo::exists(file("OMRVALUE_231(101).mdb")));
    // The order counts as well: the general question comes first, then one for the reading data of
    // the test.
    EXPECT_EQ(questions.asked, (QStringList{"delete?", "reading 101?"}));
}

TEST_F(ResultDeletionTest, NothingIsDeletedUnlessTheOperatorAgrees)
{
    test::writeValueDatabase(file("OMRVALUE_231(101).mdb"), sheets);
    const int before = scoreRows();
    questions.confirm = false;
    auto r = deleteResults(db.conn, request, questions);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->ending, DeletionOutcome::Ending::Declined);
    EXPECT_EQ(scoreRows(), before);
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231(101).mdb"), "TBLDATA").size(), 5);
    // After a No the reading question is not reached.
    EXPECT_EQ(questions.asked, QStringList{"delete?"});
    request.testIds.clear();
    questions.asked.clear();
    // The scripted answer is still No, yet the ending is NoTestSelected: the missing selection is
    // noticed before the operator is asked anything.
    EXPECT_EQ(deleteResults(db.conn, request, questions)->ending, DeletionOutcome::Ending::NoTestSelected);
    EXPECT_EQ(questions.asked, QStringList{"no test"});
    EXPECT_EQ(scoreRows(), before);
}

TEST_F(ResultDeletionTest, AnEmptyBoxDeletesTheTestsOwnFileAndItsRowsOfTheSeriesFile)
{
    // All three possible files exist with the same rows, so what happens to each depends on its
    // name alone.
    test::writeValueDatabase(file("OMRVALUE_231(101).mdb"), sheets);
    test::writeValueDatabase(file("OMRVALUE_231.mdb"), sheets);
    test::writeValueDatabase(file("OMRVALUE_231_1.mdb"), sheets);
    auto r = deleteResults(db.conn, request, questions);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(
        database().query("SELECT COUNT(*) AS N FROM T601DATA WHERE EXID=101", db.conn)->value("N").toInt(),
        0);
    EXPECT_GT(
        database().query("SELECT COUNT(*) AS N FROM T601DATA WHERE EXID=102", db.conn)->value("N").toInt(),
        0);
    // The test's own file is removed whole, although it also holds a row marked as test 102.
    EXPECT_FALSE(QFileInfo::exists(file("OMRVALUE_231(101).mdb")));
    EXPECT_EQ(r->filesDeleted, QStringList{"OMRVALUE_231(101).mdb"});
    // The sheet's file is not touched while the test has one of its own.
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231.mdb"), "TBLDATA").size(), 5);
    // The series file is shared by several tests, so it stays and loses just the rows of test 101,
    // in both tables.
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231_1.mdb"), "TBLDATA"), QStringList{"102/12/3"});
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231_1.mdb"), "TBLPHOTO"), QStringList{"102/12/3"});
}

TEST_F(ResultDeletionTest, ATestsFileOpenAtAnotherStationLosesItsRowsButIsNotTakenAway)
{
    const QString own = file("OMRVALUE_231(101).mdb");
    test::writeValueDatabase(own, sheets);
    {
        // A station reading into the file holds its use lock; removing the
        // file under it would lose every sheet it stores next.
        const FileUseLock station = FileUseLock::acquire(own, FileUseLock::Mode::Shared);
        // Without the lock the rest of the block would prove nothing, as the file would simply be
        // deleted.
        ASSERT_TRUE(station.held());
        auto r = deleteResults(db.conn, request, questions);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(QFileInfo::exists(own));
        EXPECT_TRUE(r->filesDeleted.isEmpty());
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(r->skipped.size(), 1);
        EXPECT_TRUE(r->skipped.front().startsWith(
            "OMRVALUE_231(101).mdb: not deleted: it is open at another station"))
            << r->skipped.front().toStdString();
        // The rows are deleted even though the file can't be: the lock held here in shared mode
        // does not keep them from being removed.
        EXPECT_EQ(test::readSheets(own, "TBLDATA"), QStringList{"102/12/3"});
    }
    // Once no station holds it, the file goes, and its lock companion with it.
    auto r = deleteResults(db.conn, request, questions);
    ASSERT_TRUE(r.ok());
    // The score rows went in the first run, so this shows that the file is handled even when no
    // score of the test is left.
    EXPECT_EQ(r->filesDeleted, QStringList{"OMRVALUE_231(101).mdb"});
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_FALSE(QFileInfo::exists(FileUseLock::companionOf(own)));
}

TEST_F(ResultDeletionTest, TheSheetsFileLosesTheTestsRowsAndStays)
{
    test::writeValueDatabase(file("OMRVALUE_231.mdb"), sheets);
    // Blanks around an entry are cut and empty entries dropped, which leaves 101 and 12.
    request.typedCandidates = "101, 12 ,,";
    ASSERT_TRUE(deleteResults(db.conn, request, questions).ok());
    // A plain ID matches the whole text only, so 12_3 and 12_4 keep their score rows. In the
    // reading data it covers both sheets of candidate 12, as the next check shows.
    EXPECT_EQ(scoreIds(101), (QStringList{"012", "12A", "12_3", "12_4"}));
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231.mdb"), "TBLDATA"),
              (QStringList{"101/012/3", "101/12A/3", "102/12/3"}));

    request.typedCandidates.clear();
    ASSERT_TRUE(deleteResults(db.conn, request, questions).ok());
    // Even an unrestricted deletion leaves this file in place, since it serves the sheet and here
    // still holds a row of test 102.
    EXPECT_TRUE(QFileInfo::exists(file("OMRVALUE_231.mdb")));
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231.mdb"), "TBLDATA"), QStringList{"102/12/3"});
}

TEST_F(ResultDeletionTest, OnlyCommasDeleteNothingAndNoToTheReadingQuestionKeepsTheReadingData)
{
    test::writeValueDatabase(file("OMRVALUE_231(101).mdb"), sheets);
    const int before = scoreRows();
    request.typedCandidates = " , ,";
    ASSERT_TRUE(deleteResults(db.conn, request, questions).ok());
    EXPECT_EQ(scoreRows(), before);
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231(101).mdb"), "TBLDATA").size(), 5);
    EXPECT_TRUE(QFileInfo::exists(file("OMRVALUE_231(101).mdb")));

    request.typedCandidates.clear();
    // The main question is still answered Yes, so the scores go and the reading data alone is
    // spared.
    questions.readingAnswers = {false};
    ASSERT_TRUE(deleteResults(db.conn, request, questions).ok());
    EXPECT_TRUE(scoreIds(101).isEmpty());
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231(101).mdb"), "TBLDATA").size(), 5);
}

TEST_F(ResultDeletionTest, ATestWithoutAKeyLosesItsScoresWithoutAReadingQuestion)
{
    // Takes away just the key rows. The scores and the value file are still there, so the missing
    // reading question can be put down to the missing key.
    db.exec("DELETE FROM T603ANSWER WHERE EXID=101");
    test::writeValueDatabase(file("OMRVALUE_231(101).mdb"), sheets);
    ASSERT_TRUE(deleteResults(db.conn, request, questions).ok());
    EXPECT_TRUE(scoreIds(101).isEmpty());
    EXPECT_EQ(questions.asked, QStringList{"delete?"});
    EXPECT_TRUE(QFileInfo::exists(file("OMRVALUE_231(101).mdb")));
}

// With the reading data kept on the server, the command deletes the score
// rows only: no reading question, and no value file in the data folder is
// opened or taken away.
TEST_F(ResultDeletionTest, WithTheServerReadingStoreOnlyTheScoreRowsGo)
{
    test::writeValueDatabase(file("OMRVALUE_231(101).mdb"), sheets);
    // The one difference from the default request; the value file is there on purpose, to show
    // that it is left alone.
    request.readDataOnServer = true;
    auto r = deleteResults(db.conn, request, questions);
    ASSERT_TRUE(r.ok()) << r.error().description.toStdString();
    EXPECT_EQ(r->ending, DeletionOutcome::Ending::Done);
    EXPECT_TRUE(scoreIds(101).isEmpty());
    EXPECT_EQ(scoreIds(102), QStringList{"12_3"});
    EXPECT_EQ(questions.asked, QStringList{"delete?"});
    EXPECT_TRUE(r->filesDeleted.isEmpty());
    // Checks the rows as well as the file: an untouched file still holds all five.
    EXPECT_EQ(test::readSheets(file("OMRVALUE_231(101).mdb"), "TBLDATA").size(), 5);
}
