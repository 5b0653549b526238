// The marks merge: test and series lists and sums from the score rows on
// both engines, the check against an operator's table, and the writing of
// the marks with bound values and counted failures.

#include "datacheck/MarksMerge.h"
#include "ValueFileFixture.h"
#include "support/DataDatabase.h"
#include "support/DatabaseFileCopies.h"
#include "support/EngineConnection.h"
#include "support/NonRegularFiles.h"
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <memory>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// One text per candidate, identifier and sum. Going through a double makes a sum print as 15
// whichever numeric type the engine returned.
QStringList shown(const std::vector<CandidateMarks>& marks)
{
    QStringList out;
    for (const CandidateMarks& m : marks)
        out << m.candidateId + QLatin1Char('=') + QString::number(m.marks.toDouble());
    return out;
}

// The parameter chooses the engine that holds tests and scores. The operator's table is in a
// SQLite file under both engines, so the expected rows are the same.
class MarksMergeTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        data = std::make_unique<DataDatabase>(GetParam());
        ASSERT_TRUE(data->ready()) << data->error.toStdString();
        // Tests 11 and 12 of series 7 on layout 231, test 13 of series 7 on
        // layout 232, test 14 without series.
        const struct
        {
            int test;
            int sheet;
            const char* series;
        } tests[] = {{11, 231, "7"}, {12, 231, "7"}, {13, 232, "7"}, {14, 231, ""}};
        for (const auto& t : tests) {
            data->addTest(t.test, QStringLiteral("TEST %1").arg(t.test));
            // The series is stored in EXTYPE of a row that addTest has to make first. Test 14 gets
            // an empty one, which keeps it out of the series list.
            data->exec("UPDATE T605TEST SET EXTYPE=? WHERE EXID=?", {QString::fromLatin1(t.series), t.test});
            // The header row is what ties a test to its layout, and a series is split by layout.
            data->addHeaderRow(t.test, QStringLiteral("Info1"), t.sheet);
        }
        // Candidate 1001 has two marks in test 11, 10 + 5 = 15, and 3 more in test 12, which makes
        // 18 for the series on layout 231. The 100 of test 13 and the 50 of test 14 are large so
        // that a sum taking in the wrong test stands out. One identifier reads like an SQL
        // condition.
        const struct
        {
            int test;
            const char* candidate;
            double mark;
        } scores[] = {{11, "1001", 10}, {11, "1001", 5}, {11, "1002", 7},   {11, "5 OR 1=1", 1},
                      {12, "1001", 3},  {12, "1003", 4}, {13, "1001", 100}, {14, "1001", 50}};
        int id = 0;
        for (const auto& s : scores)
            ASSERT_TRUE(
                data->exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (?,?,1,?,?,0)",
                           {++id, s.test, QString::fromLatin1(s.candidate), s.mark}));

        ASSERT_TRUE(dir.isValid());
        target = dir.filePath("results.accdb"); // one of our SQLite files, whatever its extension
        // In RESULTS, 1001 is free, 1002 already has marks, and 9999 and 5 have no scores; row 5
        // would be hit if "5 OR 1=1" were read as a condition or cut to its number. "Text Ids" has
        // names with blanks and text identifiers, LIMITED turns down marks of 10 or more, and
        // EMPTY has no rows.
        ASSERT_EQ(
            execInFile(
                target,
                {"CREATE TABLE RESULTS (ROLL INTEGER, NAME TEXT, MARKS REAL)",
                 "INSERT INTO RESULTS VALUES (1001,'a',NULL),(1002,'b',50),(9999,'c',NULL),(5,'five',NULL)",
                 "CREATE TABLE \"Text Ids\" (\"Roll No\" TEXT, SCORE REAL)",
                 "INSERT INTO \"Text Ids\" VALUES ('1001',NULL),('1003',2),('x',NULL)",
                 "CREATE TABLE LIMITED (ROLL INTEGER, MARKS REAL CHECK (MARKS < 10))",
                 "INSERT INTO LIMITED VALUES (1001,NULL),(1002,NULL)",
                 "CREATE TABLE EMPTY (ROLL INTEGER, MARKS REAL)"}),
            "");
    }
    QStringList targetRows(const QString& sql) const { return rowsInFile(target, sql); }
    // The file is always the fixture's target; a test that needs another one changes the request
    // afterwards.
    MarksMergeRequest request(const MarksChoice& choice, const QString& table, const QString& id,
                              const QString& marks) const
    {
        return {choice, target, table, id, marks};
    }

    std::unique_ptr<DataDatabase> data;
    QTemporaryDir dir;
    QString target;
};

} // namespace

TEST_P(MarksMergeTest, TestAndSeriesListsAndTheirSums)
{
    auto tests = marksTestList(data->db, false);
    ASSERT_TRUE(tests.ok()) << tests.error().description.toStdString();
    ASSERT_EQ(tests->size(), 4u);
    // The highest test number comes first, so back() further down is test 11.
    EXPECT_EQ(tests->front().text, "14-TEST 14");
    EXPECT_EQ(tests->front().bound, 14);
    auto series = marksTestList(data->db, true);
    ASSERT_TRUE(series.ok()) << series.error().description.toStdString();
    ASSERT_EQ(series->size(), 2u) << "test 14 has no series";
    // An entry is a series together with a layout, so series 7 is listed once for 232 and once for
    // 231.
    EXPECT_EQ(series->at(0).text, "7 [232]");
    EXPECT_EQ(series->at(1).text, "7 [231]");

    auto single = candidateMarks(data->db, marksChoiceOf(tests->back(), false));
    ASSERT_TRUE(single.ok()) << single.error().description.toStdString();
    // The last text is the identifier "5 OR 1=1" followed by its sum of 1.
    EXPECT_EQ(shown(*single), (QStringList{"1001=15", "1002=7", "5 OR 1=1=1"}));
    // A series sums over its tests on that layout only.
    auto summed = candidateMarks(data->db, marksChoiceOf(series->at(1), true));
    ASSERT_TRUE(summed.ok()) << summed.error().description.toStdString();
    // 1001 gets 10 + 5 from test 11 and 3 from test 12. 1003 appears because of its 4 in test 12,
    // though it has no score in test 11.
    EXPECT_EQ(shown(*summed), (QStringList{"1001=18", "1002=7", "1003=4", "5 OR 1=1=1"}));
}

TEST_P(MarksMergeTest, CheckThenMergeWithBoundValues)
{
    auto opened = MarksDatabase::open(target);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    // The reference points into what opened holds, so opened has to live as long as db is used.
    MarksDatabase& db = **opened;
    EXPECT_FALSE(db.isAccessFile());
    EXPECT_EQ(*db.tables(), (QStringList{"RESULTS", "Text Ids", "LIMITED", "EMPTY"}));
    EXPECT_EQ(*db.columns("RESULTS"), (QStringList{"ROLL", "NAME", "MARKS"}));

    // With false the number is a test and the series text stays empty. With true, as further down,
    // the number is a layout and the text names the series.
    const MarksChoice test11{false, 11, {}};
    const MarksMergeRequest results = request(test11, "RESULTS", "ROLL", "MARKS");
    EXPECT_TRUE(checkMarksChoices(results).isDone());
    MarksCheck check;
    ASSERT_TRUE(checkMarks(data->db, db, results, &check).isDone());
    // Extra identifiers are candidates with marks but no row in the table. Row 5 does not count as
    // a match for "5 OR 1=1".
    EXPECT_EQ(check.extraIds, QStringList{"5 OR 1=1"});
    ASSERT_EQ(check.existingMarks.size(), 1u);
    // Marks already there are reported as text, here 50 for 1002. The report does not stop the
    // merge, which replaces them with 7.
    EXPECT_EQ(check.existingMarks[0], (std::pair<QString, QString>{"1002", "50"}));

    auto marks = candidateMarks(data->db, test11);
    ASSERT_TRUE(marks.ok());
    MarksDatabase::Written written;
    const MergeOutcome merged = writeMarks(*marks, &db, results, &written);
    ASSERT_TRUE(merged.isDone()) << merged.message.toStdString();
    // Counts the rows that got marks, 1001 and 1002. The candidate without a row is neither
    // counted here nor listed as a failure.
    EXPECT_EQ(written.rows, 2);
    EXPECT_TRUE(written.failed.isEmpty());
    // "5 OR 1=1" is a value, not a condition: rows 9999 and 5 keep their Null.
    EXPECT_EQ(targetRows("SELECT ROLL, MARKS FROM RESULTS ORDER BY ROLL"),
              (QStringList{"5|<null>", "1001|15", "1002|7", "9999|<null>"}));

    // A text identifier column whose names need quoting.
    const MarksChoice series{true, 231, "7"};
    const MarksMergeRequest texts = request(series, "Text Ids", "Roll No", "SCORE");
    ASSERT_TRUE(checkMarks(data->db, db, texts, &check).isDone());
    // The same check object is used again and holds the new result alone: the identifier reported
    // for the first table is not listed twice.
    EXPECT_EQ(check.extraIds, (QStringList{"1002", "5 OR 1=1"}));
    auto seriesMarks = candidateMarks(data->db, series);
    ASSERT_TRUE(writeMarks(*seriesMarks, &db, texts, &written).isDone());
    EXPECT_EQ(written.rows, 2);
    // 1003 had 2 and now has its series sum of 4; x has no score and keeps its Null.
    EXPECT_EQ(targetRows("SELECT \"Roll No\", SCORE FROM \"Text Ids\" ORDER BY 1"),
              (QStringList{"1001|18", "1003|4", "x|<null>"}));
}

// The marks file is only read until the operator agrees to the merge: one
// another program still has open (its log and shared memory beside it) is
// checked and left byte for byte, with nothing made beside it; the merge
// then writes the file itself, and a second check sees what it wrote. A
// pipe, a device, a socket or a folder is refused by name at once.
TEST_P(MarksMergeTest, TheMarksFileIsOnlyReadUntilTheMergeWrites)
{
    // The counter gives each special file a path of its own, since the earlier ones stay in the
    // folder.
    int made = 0;
    for (const SpecialFile& special : specialFiles()) {
        SCOPED_TRACE(special.name);
        const QString path = dir.filePath(QStringLiteral("special-%1.mdb").arg(++made));
        ASSERT_TRUE(special.make(path));
        auto refused = MarksDatabase::open(path);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().description.contains(specialFileRefusal(path, special)))
            << refused.error().description.toStdString();
    }

    // This connection stays open to the end of the test. Closing the last connection to a database
    // in WAL mode normally copies the log into the main file and removes it, and the case under
    // test would be gone.
    Connection writer = Connection::openSqlite(target, nullptr, false, false);
    QSqlQuery q(writer.database());
    ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
    // Without automatic checkpoints the update stays in the log and does not move into the main
    // file by itself.
    ASSERT_TRUE(q.exec("PRAGMA wal_autocheckpoint=0"));
    ASSERT_TRUE(q.exec("UPDATE RESULTS SET MARKS=60 WHERE ROLL=1001"));
    // Ends the statement, so the writer is idle and holds no lock when the merge comes to write.
    q.finish();
    const QStringList before = databaseFileChecksums(target);
    ASSERT_FALSE(before[2].isEmpty()) << "the change is in the log";
    // System entries are included so that the pipes and sockets made above are listed too, and a
    // file newly made beside the database would change the list.
    const QStringList files =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    auto opened = MarksDatabase::open(target);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    const MarksChoice test11{false, 11, {}};
    const MarksMergeRequest results = request(test11, "RESULTS", "ROLL", "MARKS");
    MarksCheck check;
    ASSERT_TRUE(checkMarks(data->db, **opened, results, &check).isDone());
    // 1001 has its 60 in the log alone and 1002 its 50 in the main file. Reading the main file by
    // itself would find one row.
    ASSERT_EQ(check.existingMarks.size(), 2u) << "the row changed in the log is read";
    EXPECT_EQ(databaseFileChecksums(target), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), files);

    auto marks = candidateMarks(data->db, test11);
    ASSERT_TRUE(marks.ok());
    MarksDatabase::Written written;
    // The object that was opened for the check does the writing as well; the other program's idle
    // connection does not stand in its way.
    ASSERT_TRUE(writeMarks(*marks, opened->get(), results, &written).isDone());
    EXPECT_EQ(written.rows, 2);
    EXPECT_EQ(targetRows("SELECT ROLL, MARKS FROM RESULTS WHERE ROLL IN (1001, 1002) ORDER BY ROLL"),
              (QStringList{"1001|15", "1002|7"}));
    ASSERT_TRUE(checkMarks(data->db, **opened, results, &check).isDone());
    ASSERT_EQ(check.existingMarks.size(), 2u);
    // The check now reports 15 and not the earlier 60, so it reads the file again and does not
    // answer from what it saw before the merge.
    EXPECT_EQ(check.existingMarks[0], (std::pair<QString, QString>{"1001", "15"}));
    writer.close();
}

// The merge finds a candidate's row as the check does (blanks around and
// letter case aside), so a candidate the check does not list as missing
// gets its marks; one without a row is named.
TEST_P(MarksMergeTest, MergeFindsTheRowsTheCheckFindsAndNamesTheRest)
{
    // One identifier has a blank in front, the other a blank behind and a lower-case "or", so an
    // exact comparison would find neither.
    ASSERT_EQ(
        execInFile(target, {"CREATE TABLE PADDED (ROLL TEXT, MARKS REAL)",
                            "INSERT INTO PADDED VALUES (' 1001',NULL),('5 or 1=1 ',NULL),('9999',NULL)"}),
        "");
    auto opened = MarksDatabase::open(target);
    ASSERT_TRUE(opened.ok());
    const MarksChoice test11{false, 11, {}};
    const MarksMergeRequest padded = request(test11, "PADDED", "ROLL", "MARKS");
    MarksCheck check;
    ASSERT_TRUE(checkMarks(data->db, **opened, padded, &check).isDone());
    EXPECT_EQ(check.extraIds, QStringList{"1002"});

    auto marks = candidateMarks(data->db, test11);
    ASSERT_TRUE(marks.ok());
    MarksDatabase::Written written;
    ASSERT_TRUE(writeMarks(*marks, opened->get(), padded, &written).isDone());
    EXPECT_EQ(written.rows, 2);
    EXPECT_TRUE(written.failed.isEmpty());
    // The candidate without a row is the one the check listed as extra. It is kept apart from the
    // failures, which are writes the table turned down.
    EXPECT_EQ(written.unmatched, QStringList{"1002"});
    // The identifiers keep their blanks and letter case; the looser comparison is for finding the
    // row, and the marks are all that is written.
    EXPECT_EQ(targetRows("SELECT ROLL, MARKS FROM PADDED ORDER BY ROLL"),
              (QStringList{" 1001|15", "5 or 1=1 |1", "9999|<null>"}));
}

TEST_P(MarksMergeTest, FailedRowsAreCountedAndTheRestWritten)
{
    auto opened = MarksDatabase::open(target);
    ASSERT_TRUE(opened.ok());
    const MarksChoice test11{false, 11, {}};
    auto marks = candidateMarks(data->db, test11);
    MarksDatabase::Written written;
    // The outcome is done although a row failed, so a caller has to look at the failed list to
    // learn of it. The 15 for 1001 breaks the limit of 10, while the 7 for 1002 is written and
    // stays.
    ASSERT_TRUE(
        writeMarks(*marks, opened->get(), request(test11, "LIMITED", "ROLL", "MARKS"), &written).isDone());
    EXPECT_EQ(written.rows, 1);
    ASSERT_EQ(written.failed.size(), 1) << "15 breaks the table's check";
    // A failure starts with the candidate's identifier and a colon, so the operator can tell whose
    // marks are missing.
    EXPECT_TRUE(written.failed[0].startsWith("1001: ")) << written.failed[0].toStdString();
    EXPECT_EQ(targetRows("SELECT ROLL, MARKS FROM LIMITED ORDER BY ROLL"),
              (QStringList{"1001|<null>", "1002|7"}));
}

// A marks cell holding an empty text is not empty (Null) to the check: its
// row is listed among the marks already there.
TEST_P(MarksMergeTest, AnEmptyTextCountsAsMarksAlreadyThere)
{
    ASSERT_EQ(execInFile(target, {"CREATE TABLE TYPED (ROLL INTEGER, MARKS TEXT)",
                                  "INSERT INTO TYPED VALUES (1001,''),(1002,NULL)"}),
              "");
    auto opened = MarksDatabase::open(target);
    ASSERT_TRUE(opened.ok());
    MarksCheck check;
    ASSERT_TRUE(
        checkMarks(data->db, **opened, request({false, 11, {}}, "TYPED", "ROLL", "MARKS"), &check).isDone());
    ASSERT_EQ(check.existingMarks.size(), 1u);
    EXPECT_EQ(check.existingMarks[0], (std::pair<QString, QString>{"1001", ""}));
}

TEST_P(MarksMergeTest, RefusalsBeforeAnyWrite)
{
    auto opened = MarksDatabase::open(target);
    ASSERT_TRUE(opened.ok());
    MarksDatabase& db = **opened;
    const MarksChoice test11{false, 11, {}};
    // Each request lacks one part or, in the last case, names one column for both uses, and is
    // otherwise complete. The text number therefore shows which rule refused it.
    const struct
    {
        const char* what;
        MarksMergeRequest request;
        int text;
    } choices[] = {
        {"no test", {std::nullopt, target, "RESULTS", "ROLL", "MARKS"}, 343},
        {"no file", {test11, {}, "RESULTS", "ROLL", "MARKS"}, 1174},
        {"no table", {test11, target, {}, "ROLL", "MARKS"}, 1233},
        {"no identifier column", {test11, target, "RESULTS", {}, "MARKS"}, 1121},
        {"no marks column", {test11, target, "RESULTS", "ROLL", {}}, 1122},
        {"one column twice", {test11, target, "RESULTS", "ROLL", "ROLL"}, 1195},
    };
    for (const auto& c : choices)
        EXPECT_EQ(checkMarksChoices(c.request).textNumber, c.text) << c.what;

    MarksCheck check;
    // Test 99 has no scores, so there is nothing to merge; the EMPTY table below has no rows to
    // receive marks. The two cases have different texts.
    EXPECT_EQ(
        checkMarks(data->db, db, request({false, 99, {}}, "RESULTS", "ROLL", "MARKS"), &check).textNumber,
        1214);
    EXPECT_EQ(checkMarks(data->db, db, request(test11, "EMPTY", "ROLL", "MARKS"), &check).textNumber, 700);
    // Names that are not the table's are refused, not written into a statement.
    const MergeOutcome badColumn =
        checkMarks(data->db, db, request(test11, "RESULTS", "ROLL", "MARKS\" = 0 --"), &check);
    EXPECT_TRUE(badColumn.isRefused());
    EXPECT_TRUE(badColumn.message.contains("no column")) << badColumn.message.toStdString();

    // A file with an Access header is never written.
    const QString access = dir.filePath("marks.mdb");
    QFile fake(access);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    QByteArray page(4096, '\0');
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end: 4 bytes and the 15 of "Standard Jet DB" make 19.
    page.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    fake.write(page);
    fake.close();
    EXPECT_FALSE(MarksDatabase::open(access).ok()) << "this page is no readable Access file";
    auto marks = candidateMarks(data->db, test11);
    MarksDatabase::Written written;
    MarksMergeRequest intoAccess = request(test11, "RESULTS", "ROLL", "MARKS");
    // The request names the Access file while db is still the open SQLite one. The refusal goes by
    // the request's file, and the count below shows that nothing went into db instead.
    intoAccess.file = access;
    const MergeOutcome refused = writeMarks(*marks, &db, intoAccess, &written);
    EXPECT_TRUE(refused.isRefused());
    EXPECT_TRUE(refused.message.contains("Access")) << refused.message.toStdString();
    EXPECT_EQ(written.rows, 0);
    EXPECT_EQ(targetRows("SELECT COUNT(*) FROM RESULTS WHERE ROLL=1001 AND MARKS IS NULL"), QStringList{"1"});

    EXPECT_FALSE(MarksDatabase::open(dir.filePath("missing.mdb")).ok());

    // A marks file whose table is a view over an endless query, whose
    // trigger would rewrite what is merged, or whose own expressions would
    // run on every row read or merged is refused before it is read.
    const char* const results = "CREATE TABLE RESULTS (ROLL TEXT, MARKS REAL)";
    // The third field is the part of the refusal that names the offending object. The fixture's
    // own file has a CHECK too, MARKS < 10, and opens in the other tests; the one here calls a
    // function, abs, as the refused index does with round.
    const struct
    {
        const char* name;
        std::vector<const char*> statements;
        const char* named;
    } hostileFiles[] = {
        {"view.mdb",
         {"CREATE VIEW RESULTS AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
          "FROM r) SELECT n AS ROLL, n AS MARKS FROM r"},
         "view RESULTS"},
        {"trigger.mdb",
         {results, "CREATE TRIGGER wipe AFTER UPDATE ON RESULTS BEGIN DELETE FROM RESULTS; END"},
         "trigger wipe"},
        {"generated.mdb",
         {"CREATE TABLE RESULTS (ROLL TEXT, MARKS REAL, NOTE AS (printf('%.*c', 300000000, ROLL)) VIRTUAL)"},
         "generated column RESULTS.NOTE (VIRTUAL)"},
        {"check.mdb",
         {"CREATE TABLE RESULTS (ROLL TEXT, MARKS REAL CHECK (abs(MARKS) < 1000))"},
         "CHECK constraint of table RESULTS"},
        {"index.mdb",
         {results, "CREATE INDEX rounded ON RESULTS (round(MARKS))"},
         "expression index rounded"},
    };
    for (const auto& c : hostileFiles) {
        SCOPED_TRACE(c.name);
        // The block ends the query and the connection that made the file, so the refusal that
        // follows is due to what the file contains and not to another open handle.
        const QString file = dir.filePath(c.name);
        {
            Connection hostile = Connection::openSqlite(file, nullptr, true, false);
            QSqlQuery q(hostile.database());
            for (const char* sql : c.statements)
                ASSERT_TRUE(q.exec(sql)) << sql;
            hostile.close();
        }
        auto refused = MarksDatabase::open(file);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().description.contains(QStringLiteral("code of its own (") + c.named))
            << refused.error().description.toStdString();
        // A refused file must not leave a lock file beside it.
        EXPECT_FALSE(QFile::exists(file + "-lock"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MarksMergeTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });
