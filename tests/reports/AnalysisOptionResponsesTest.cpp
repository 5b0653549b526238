/*
 * Runs searchOptionResponses, which counts how often each option was read, stores the counts in
 * QVALUE and lists the answers beside their option rows. The input comes from two places: keys,
 * options and candidates from the score database of the engine under test, and the answers read
 * from SQLite value files in a temporary folder. fillOptionTest prepares both for test 3, and a
 * test that needs other data changes the tables or files before it starts the search. A search
 * ends with rows, with a message or as stopped, and the tests check both the returned rows and the
 * REMARK texts left in QVALUE.
 */
#include "reports/AnalysisOptionResponses.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

// GoogleTest makes a new fixture object for each test, so the value files and the folder of one
// test do not reach the next. That matters here, as the tests replace files, drop a table and have
// counts written.
class OptionResponsesTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        // The trailing slash is needed because the file names are appended to this text directly.
        dataFolder = dataDir.path() + QLatin1Char('/');
        test::fillOptionTest(db->conn, dataFolder);
    }

    // Test 3 is the default because it is the one fillOptionTest prepares.
    AnalysisOptions options(QList<qint64> tests = {3}) const
    {
        AnalysisOptions o;
        o.selection.testIds = tests;
        o.dataFolder = dataFolder;
        return o;
    }

    std::unique_ptr<test::ScoreTestDatabase> db;
    QTemporaryDir dataDir;
    QString dataFolder;
};

TEST_P(OptionResponsesTest, CountsExactReadsOfFirstSheetsPerOption)
{
    NoProgress none;
    auto result = searchOptionResponses(db->conn, options(), none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    // Question 1: A by 101 and 104, B by 102, "AB" by 103 counts for
    // neither; 104's second sheet (B) is not counted. Question 2: 4 answers.
    const struct
    {
        // REMARK holds two numbers, the reads of this option and the answers of the test: "2,4"
        // means that two of four answers were A.
        int question;
        const char* option;
        const char* remark;
    } expected[] = {{1, "A", "2,4"}, {1, "B", "1,4"}, {1, "C", "0,4"}, {2, "A", "0,4"}, {2, "D", "3,4"}};
    // The listing: each first-sheet answer once per option row of its
    // question, with the option row's remark.
    Recordset rows = result->rows;
    for (const auto& e : expected) {
        rows.moveFirst();
        // Both columns have to match, because option A occurs in question 1 and in question 2.
        ASSERT_TRUE(rows.find([&e](const Recordset& r) {
            return r.value("QNO").toInt() == e.question && r.text("OPT") == QLatin1String(e.option);
        })) << e.question
            << e.option;
        EXPECT_EQ(rows.text("REMARK"), QLatin1String(e.remark)) << e.question << e.option;
    }
    // Each answer is repeated for every option of its question: four answers with three options
    // (A, B, C) and four with two (A, D) make 20 rows.
    EXPECT_EQ(rows.recordCount(), 4 * 3 + 4 * 2);
    rows.moveFirst();
    EXPECT_EQ(rows.text("OPT"), QStringLiteral("A"));
    Recordset printed = result->reportRows;
    printed.moveFirst();
    EXPECT_EQ(printed.text("OPT"), QStringLiteral("A"));
    // OPTCOUNT and RESPONSES are the two numbers of the remark "2,4" as separate columns.
    EXPECT_EQ(printed.value("OPTCOUNT").toInt(), 2);
    EXPECT_EQ(printed.value("RESPONSES").toInt(), 4);
    EXPECT_EQ(rows.text("EXNAME"), QStringLiteral("Options Test"));
    EXPECT_EQ(rows.text("SM.NAME"), QStringLiteral("Chemistry"));
    // The double mark of 103 counts for no option, yet it is listed as it was read.
    EXPECT_TRUE(rows.find(QStringLiteral("FRMID"), QStringLiteral("103")));
    EXPECT_EQ(rows.text("READVAL"), QStringLiteral("AB"));
}

// The counts are stored before the listing is made: a listing that fails
// (here for want of the candidate table) leaves them written.
TEST_P(OptionResponsesTest, CountsStayWrittenWhenTheListingFails)
{
    db->exec(QStringLiteral("DROP TABLE T609STUDENT"));
    NoProgress none;
    auto result = searchOptionResponses(db->conn, options(), none);
    // An error, a message or a closed recordset each count as a failed listing here; what matters
    // is the state of QVALUE afterwards.
    EXPECT_FALSE(result.ok() && !result->message && result->rows.isOpen());
    auto remarks = database().query(QStringLiteral("SELECT REMARK FROM QVALUE ORDER BY ID"), db->conn);
    ASSERT_TRUE(remarks.ok());
    QStringList written;
    for (; !remarks->eof(); remarks->moveNext())
        written << remarks->value(0).toString();
    EXPECT_EQ(written, (QStringList{"2,4", "1,4", "0,4", "0,4", "3,4"}));
}

// A candidate who left both questions blank is listed alike whether the
// blanks are Null (older stores) or empty text (as read now).
TEST_P(OptionResponsesTest, BlanksAsNullOrEmptyTextAreListedAlike)
{
    // This file already holds the answers of fillOptionTest. writeValueDatabase adds rows to an
    // existing file, so a test that wants only its own rows removes the file first.
    const QString file = dataFolder + QStringLiteral("OMRVALUE_300(3).mdb");
    // The null QString is stored as Null, the form that the UPDATE below turns into empty text.
    test::writeValueDatabase(file, {{"105", "1", 3, "L", QString()}, {"105", "2", 3, "L", QString()}});
    const auto listing = [&] {
        NoProgress none;
        auto result = searchOptionResponses(db->conn, options(), none);
        EXPECT_TRUE(result.ok() && !result->message);
        QStringList out;
        if (!result.ok()) return out;
        Recordset rows = result->rows;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            // Every cell is written out as name=value. A Null and an empty text both become ""
            // here, so the two listings can differ only in their rows, their order or their other
            // values.
            QStringList cells;
            for (int c = 0; c < rows.fieldCount(); ++c)
                cells << rows.fieldName(c) + "=" + rows.value(c).toString();
            out << cells.join('|');
        }
        return out;
    };
    const QStringList asNull = listing();
    {
        // Value files are SQLite databases whichever engine holds the scores, in spite of the .mdb
        // ending.
        Connection values = Connection::openSqlite(file);
        ASSERT_TRUE(values.isOpen());
        test::runSql(values, QStringLiteral("UPDATE TBLDATA SET READVAL='' WHERE READVAL IS NULL"));
        // The connection is closed before the second search opens the same file.
        values.close();
    }
    const QStringList asEmpty = listing();
    EXPECT_EQ(asEmpty, asNull);
    // Guards against two listings that agree only because both leave 105 out: three options of
    // question 1 and two of question 2 give five rows. The bar at the end of the pattern keeps a
    // longer number such as 1050 from matching.
    EXPECT_EQ(asNull.filter("FRMID=105|").size(), 5) << asNull.join('\n').toStdString();
}

// The listing hands over every column of its eight tables: key row (A),
// answer read (B), subject (SM), test subject (S), test (T), scheme (Q),
// option row (V) and candidate (ST), then the figures of the templates. A
// key question without its test subject is not listed.
TEST_P(OptionResponsesTest, ListsEveryColumnOfItsTablesAndOnlyKeyRowsWithTheirPartners)
{
    // Subject 4 gets a master row and a key row but no row in T606SUBJECT, so question 3 lacks
    // exactly the one partner this test is about.
    test::runSql(
        db->conn,
        QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (4, 'Botany', 600, 0)"));
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, "
                                "QTYPEID, BLOCKTYPE, BASICANS) VALUES (33, 3, 300, '3', '3', 4, 0, 0, 'A')"));
    ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb")));
    // The answer to question 3 is needed: without it the question would be missing from the
    // listing for want of answers, and the check below would prove nothing.
    test::writeValueDatabase(
        dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"),
        {{"101", "1", 3, "R", "A"}, {"104", "1", 3, "W", "B"}, {"101", "3", 3, "R", "A"}});
    NoProgress none;
    auto result = searchOptionResponses(db->conn, options(), none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    Recordset rows = result->rows;

    std::vector<std::pair<QString, QStringList>> tables;
    QHash<QString, int> uses;
    // The connection is a parameter because TBLDATA is in the value file while the other tables
    // are in the score database. The ASSERT leaves only this lambda; a table that failed would
    // then be missing from the expected names.
    const auto add = [&](const char* letter, const Connection& conn, const char* table) {
        auto empty = database().openRecordset(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table), conn);
        ASSERT_TRUE(empty.ok());
        QStringList names;
        for (const QString& name : empty->fieldNames())
            names << name.toUpper();
        for (const QString& name : names)
            ++uses[name];
        // The order of the calls below is the expected order of the columns.
        tables.emplace_back(QLatin1String(letter), names);
    };
    Connection values = Connection::openSqlite(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"));
    add("A", db->conn, "T603ANSWER");
    add("B", values, "TBLDATA");
    add("SM", db->conn, "T000MASTER");
    add("S", db->conn, "T606SUBJECT");
    add("T", db->conn, "T605TEST");
    add("Q", db->conn, "T602QTYPE");
    add("V", db->conn, "QVALUE");
    add("ST", db->conn, "T609STUDENT");
    QStringList expected;
    // The letters are given out only after all eight tables have been counted, since a later table
    // can make an earlier name ambiguous.
    for (const auto& [letter, names] : tables)
        for (const QString& name : names)
            expected << (uses[name] > 1 ? letter + '.' + name : name);
    QStringList names;
    for (const QString& name : rows.fieldNames())
        names << name.toUpper();
    EXPECT_EQ(names, expected);
    // The rows the templates print carry the figures after them.
    expected << QStringList{"OPTCOUNT",  "RESPONSES",   "CHOICEOPT", "CHOICECOUNT",
                            "CHOICEPCT", "CHOICEISKEY", "KEYCOUNT",  "KEYPCT"};
    // These names are compared as they come, without toUpper, so the report rows must already
    // carry them in upper case on both engines.
    EXPECT_EQ(result->reportRows.fieldNames(), expected);
    EXPECT_EQ(result->reportRows.recordCount(), rows.recordCount());

    // Question 1 of two candidates, three option rows each; question 3 has
    // no test subject of Botany and is left out.
    EXPECT_EQ(rows.recordCount(), 2 * 3);
    rows.moveFirst();
    EXPECT_FALSE(rows.find(QStringLiteral("BLOCKID"), QStringLiteral("3")));
    rows.moveFirst();
    // The search goes for option B although 101 answered A: the row pairs the answer read with
    // each option of the question, so READVAL is A while OPT is B.
    ASSERT_TRUE(
        rows.find([](const Recordset& r) { return r.text("FRMID") == "101" && r.text("OPT") == "B"; }));
    EXPECT_EQ(rows.text("A.ID"), "31");
    EXPECT_EQ(rows.text("ST.NAME"), "Asha Rao");
    EXPECT_EQ(rows.text("SM.NAME"), "Chemistry");
    EXPECT_EQ(rows.text("EXNAME"), "Options Test");
    EXPECT_EQ(rows.text("READVAL"), "A");
    EXPECT_EQ(rows.text("OPTMARK"), "1");
    EXPECT_EQ(rows.text("C1N"), "3");
    // The candidate who is not registered keeps his rows, without a name.
    rows.moveFirst();
    ASSERT_TRUE(rows.find(QStringLiteral("FRMID"), QStringLiteral("104")));
    EXPECT_TRUE(rows.isNull("ST.NAME"));
    EXPECT_EQ(rows.text("READVAL"), "B");
}

// Two tests of one sheet without value databases of their own share the
// sheet's: each counts and lists only its own rows. A read value counts for
// an option only as it stands (" B" for none). The bar runs from 0 to each
// test's option rows in turn.
TEST_P(OptionResponsesTest, TestsOfOneSheetShareItsValueDatabaseAndEachHasItsOwnBar)
{
    // With the file of test 3 gone, the search falls back to OMRVALUE_300.mdb, the file for the
    // whole sheet.
    ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb")));
    test::runSql(db->conn, QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME) VALUES (6, 'Retake')"));
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T606SUBJECT (EXID, SUBID, MAXMK, MINMK) VALUES (6, 3, 2, 0)"));
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, "
                                "QTYPEID, BLOCKTYPE, BASICANS) VALUES (61, 6, 300, '1', '1', 3, 0, 0, 'B')"));
    test::runSql(db->conn, QStringLiteral("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES "
                                          "(61, 6, 3, 1, 'A', '0'), (62, 6, 3, 1, 'B', '2')"));
    // The third value of a row is the test it belongs to; it is all that keeps the answers of
    // tests 3 and 6 apart in this file. Candidate 101 has an answer in each.
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300.mdb"), {{"101", "1", 3, "R", "A"},
                                                                               {"102", "1", 3, "R", "A"},
                                                                               {"101", "1", 6, "R", "B"},
                                                                               {"105", "1", 6, "W", "A"},
                                                                               {"106", "1", 6, "R", "B"},
                                                                               {"107", "1", 6, "R", " B"}});
    struct Bar : ProgressObserver
    {
        void progress(int done, int total, const QString&) override
        {
            // Keeps each report as "done/total", so that the order and the restart for the second
            // test can be compared as one text.
            steps << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList steps;
    } bar;
    auto result = searchOptionResponses(db->conn, options({3, 6}), bar);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    // Test 3 has five option rows and test 6 has two; each test starts with a report of 0 done.
    EXPECT_EQ(bar.steps.join(' ').toStdString(), "0/5 1/5 2/5 3/5 4/5 5/5 0/2 1/2 2/2");

    auto remarks = database().query(QStringLiteral("SELECT ID, REMARK FROM QVALUE ORDER BY ID"), db->conn);
    ASSERT_TRUE(remarks.ok());
    QStringList stored;
    for (; !remarks->eof(); remarks->moveNext())
        stored << remarks->value(0).toString() + "=" + remarks->value(1).toString();
    // In test 6 A was read once (105) and B twice (101 and 106); the " B" of 107 adds to the four
    // answers but to no option. The second number belongs to the test, not the question: rows 4
    // and 5 are options of question 2, which nobody answered here, and still get "0,2".
    EXPECT_EQ(stored.join(' ').toStdString(), "1=2,2 2=0,2 3=0,2 4=0,2 5=0,2 61=1,4 62=2,4");

    QStringList listed;
    Recordset rows = result->rows;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext())
        listed << rows.text("A.EXID") + ":" + rows.text("FRMID") + ":" + rows.text("OPT");
    // Rows are ordered by test, then option, then candidate. Test 3 gives 2 x 3 rows for question
    // 1 and none for the unanswered question 2; test 6 gives 4 x 2.
    EXPECT_EQ(
        listed.join(' ').toStdString(),
        "3:101:A 3:102:A 3:101:B 3:102:B 3:101:C 3:102:C 6:101:A 6:105:A 6:106:A 6:107:A 6:101:B 6:105:B "
        "6:106:B 6:107:B");
}

TEST_P(OptionResponsesTest, ChecksEveryTestFirst)
{
    // Test 4 reads the sheet-wide value database but has no option marks;
    // test 5 has no value database.
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300.mdb"), {{"101", "1", 4, "R", "A"}});
    // Test 5 is on sheet 301, for which the folder has neither a file of its own nor one for the
    // sheet.
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, SUBID, QTYPEID, "
                                "BLOCKTYPE) VALUES (40, 4, 300, '1', 3, 0, 0), (50, 5, 301, '1', 3, 0, 0)"));
    const struct
    {
        // The order matters: the first test in the list that fails a check is the one the message
        // names. An empty list is turned down before any test is looked at.
        QList<qint64> tests;
        int number;
        const char* text;
    } cases[] = {{{3, 4}, 1151, "OPTION SCORE RECORDS NOT FOUND FOR TEST [4]!"},
                 {{3, 5}, 1139, "EXTRACTED DATA NOT FOUND FOR TEST [5]!"},
                 // Each test is checked whole before the next one.
                 {{4, 5}, 1151, "OPTION SCORE RECORDS NOT FOUND FOR TEST [4]!"},
                 {{5, 4}, 1139, "EXTRACTED DATA NOT FOUND FOR TEST [5]!"},
                 {{}, 343, "Select Test First!"}};
    for (const auto& c : cases) {
        NoProgress none;
        auto result = searchOptionResponses(db->conn, options(c.tests), none);
        ASSERT_TRUE(result.ok());
        ASSERT_TRUE(result->message);
        EXPECT_EQ(result->message->number, c.number);
        EXPECT_EQ(result->messageText(), QLatin1String(c.text));
        // Test 3 is complete and comes first in two of the cases, so a search that counted test by
        // test would already have written its remarks. None may be set, which shows that all
        // checks come before the first write.
        auto remarks =
            database().query(QStringLiteral("SELECT ID FROM QVALUE WHERE REMARK IS NOT NULL"), db->conn);
        ASSERT_TRUE(remarks.ok());
        EXPECT_EQ(remarks->recordCount(), 0);
    }
}

TEST_P(OptionResponsesTest, TestsSharingASheetDatabaseCountOnlyTheirOwnRows)
{
    // Tests 4 and 6 read the sheet-wide database; test 4 has only a header row there.
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300.mdb"), {{"101", "Info", 4, "", "101"},
                                                                               {"101", "1", 6, "R", "A"},
                                                                               {"102", "1", 6, "W", "AB"},
                                                                               {"103", "1", 6, "R", "A"},
                                                                               {"103", "1", 6, "W", "B", 1}});
    // Both tests get the same key for question 1. Their rows differ only in ID (40 and 60) and in
    // test number.
    for (int test : {4, 6})
        test::runSql(
            db->conn,
            QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, "
                           "BLOCKTYPE, BASICANS) VALUES (?, ?, 300, '1', '1', 3, 0, 0, 'A')"),
            {test * 10, test});
    // Each test needs option rows of its own, or the search would end with message 1151 before
    // counting.
    test::runSql(db->conn, QStringLiteral("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES "
                                          "(40, 4, 3, 1, 'A', '1'), (41, 4, 3, 1, 'B', '0'), "
                                          "(60, 6, 3, 1, 'A', '1'), (61, 6, 3, 1, 'B', '0')"));
    NoProgress none;
    auto result = searchOptionResponses(db->conn, options({4, 6}), none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    auto remarks = database().query(
        QStringLiteral("SELECT ID, REMARK FROM QVALUE WHERE TESTID IN (4, 6) ORDER BY ID"), db->conn);
    ASSERT_TRUE(remarks.ok());
    QStringList found;
    for (; !remarks->eof(); remarks->moveNext())
        found << remarks->value(0).toString() + QLatin1Char('=') + remarks->value(1).toString();
    // Test 4 has only the header row, which is no answer: "0,0". For test 6, A was read for 101
    // and 103 out of three answers; the "AB" of 102 is one of the three but counts for neither
    // option, and the second row of 103 is left out altogether.
    EXPECT_EQ(found, QStringList({"40=0,0", "41=0,0", "60=2,3", "61=0,3"}));
}

TEST_P(OptionResponsesTest, RowsNameTheMostChosenOptionAgainstTheKey)
{
    // 105 reads B for question 1: A and B are then read twice each, of the
    // test's five answers.
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"), {{"105", "1", 3, "W", "B"}});
    const struct
    {
        // Only the key of question 1 changes from case to case, so the second case still uses the
        // key that fillOptionTest gave question 2.
        const char* key; // of question 1
        int question;
        // Options with equal counts are joined by a comma, and the choice agrees with the key when
        // the key is one of them: with A and B at two reads each, key A gives "Yes" and key C
        // gives "No".
        const char* choice;
        int count;
        // The share is taken from the five answers of the test: 2 of 5 is 40 and 3 of 5 is 60,
        // even for question 2, which 105 did not answer.
        double share;
        const char* isKey;
        // Null and 0 mean different things: C is an option of question 1 that nobody chose, so its
        // count is 0, while E is not among its options and has no count at all.
        QVariant keyCount;
        QVariant keyShare;
    } cases[] = {{"A", 1, "A,B", 2, 40, "Yes", 2, 40.0},
                 {"A", 2, "D", 3, 60, "Yes", 3, 60.0},
                 {"C", 1, "A,B", 2, 40, "No", 0, 0.0},
                 {"E", 1, "A,B", 2, 40, "No", QVariant(), QVariant()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.question));
        test::runSql(db->conn,
                     QStringLiteral("UPDATE T603ANSWER SET BASICANS=? WHERE EXID=3 AND BLOCKID='1'"),
                     {QString::fromLatin1(c.key)});
        NoProgress none;
        auto result = searchOptionResponses(db->conn, options(), none);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        Recordset rows = result->reportRows;
        int rowsOfQuestion = 0;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            if (rows.value("QNO").toInt() != c.question) continue;
            ++rowsOfQuestion; // every row of the question carries the same choice
            EXPECT_EQ(rows.text("CHOICEOPT"), QLatin1String(c.choice));
            EXPECT_EQ(rows.value("CHOICECOUNT").toInt(), c.count);
            EXPECT_DOUBLE_EQ(rows.value("CHOICEPCT").toDouble(), c.share);
            EXPECT_EQ(rows.text("CHOICEISKEY"), QLatin1String(c.isKey));
            // Null is compared separately because toInt gives 0 for a Null, which would make key E
            // look the same as key C.
            EXPECT_EQ(rows.value("KEYCOUNT").isNull(), c.keyCount.isNull());
            EXPECT_EQ(rows.value("KEYCOUNT").toInt(), c.keyCount.toInt());
            EXPECT_DOUBLE_EQ(rows.value("KEYPCT").toDouble(), c.keyShare.toDouble());
        }
        // The checks in the loop are skipped when no row belongs to the question, so without this
        // line an empty listing would pass.
        EXPECT_GT(rowsOfQuestion, 0);
    }
}

// Stops from the moment it has seen a number of progress reports.
class StopAfterReports : public ProgressObserver
{
public:
    explicit StopAfterReports(int reports) : m_reports(reports) {}
    void progress(int, int, const QString&) override { ++m_seen; }
    // Once true this stays true, because m_seen only grows. With 0 reports it is true before the
    // search has done anything.
    bool stopRequested() const override { return m_seen >= m_reports; }

private:
    int m_reports;
    int m_seen = 0;
};

TEST_P(OptionResponsesTest, StopListsNothing)
{
    // Six hundred further candidates read C for question 1: enough answers
    // for the loops over them to look at Stop on the way.
    std::vector<test::ReadRow> many;
    // The numbers 1000 to 1599 are all different and clear of the candidates already in the file,
    // so each row is one more answer.
    for (int i = 0; i < 600; ++i)
        many.push_back({QString::number(1000 + i), "1", 3, "W", "C"});
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"), many);
    const struct
    {
        // 0 asks to stop from the start, 2 and 5 while the search is under way, and 1000 is more
        // reports than the search makes, so that case runs to its end.
        int reports; // progress reports before Stop; five option rows give five
        bool stopped;
    } cases[] = {{0, true}, {2, true}, {5, true}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reports);
        StopAfterReports observer(c.reports);
        auto result = searchOptionResponses(db->conn, options(), observer);
        // Stopping is not an error: the result is ok, has stopped set and leaves its rows closed.
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        EXPECT_EQ(result->stopped, c.stopped);
        EXPECT_EQ(result->rows.isOpen(), !c.stopped);
        if (!c.stopped) {
            Recordset rows = result->rows;
            rows.moveFirst();
            // The full run comes after the stopped ones and must give complete counts whatever
            // those left in QVALUE. The first row is option A of question 1: still two reads, now
            // out of 4 + 600 answers.
            EXPECT_EQ(rows.text("REMARK"), QStringLiteral("2,604"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OptionResponsesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             // The engine's name becomes part of the test name, so it has to be
                             // unique and made up of letters, digits and underscores.
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
