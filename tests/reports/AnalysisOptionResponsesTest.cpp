#include "reports/AnalysisOptionResponses.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

class OptionResponsesTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        dataFolder = dataDir.path() + QLatin1Char('/');
        test::fillOptionTest(db->conn, dataFolder);
    }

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
    // Question 1: A by 101 and 104, B by 102 (" B "), "AB" by 103 counts for
    // neither; 104's second sheet (B) is not counted. Question 2: 4 answers.
    const struct
    {
        int question;
        const char* option;
        const char* remark;
    } expected[] = {{1, "A", "2,4"}, {1, "B", "1,4"}, {1, "C", "0,4"}, {2, "A", "0,4"}, {2, "D", "3,4"}};
    // The listing: each first-sheet answer once per option row of its
    // question, with the option row's remark.
    Recordset rows = result->rows;
    for (const auto& e : expected) {
        rows.moveFirst();
        ASSERT_TRUE(rows.find([&e](const Recordset& r) {
            return r.value("QNO").toInt() == e.question && r.text("OPT") == QLatin1String(e.option);
        })) << e.question
            << e.option;
        EXPECT_EQ(rows.text("REMARK"), QLatin1String(e.remark)) << e.question << e.option;
    }
    EXPECT_EQ(rows.recordCount(), 4 * 3 + 4 * 2);
    rows.moveFirst();
    EXPECT_EQ(rows.text("OPT"), QStringLiteral("A"));
    EXPECT_EQ(rows.value("OPTCOUNT").toInt(), 2);
    EXPECT_EQ(rows.value("RESPONSES").toInt(), 4);
    EXPECT_EQ(rows.text("EXNAME"), QStringLiteral("Options Test"));
    EXPECT_EQ(rows.text("SUBNM"), QStringLiteral("Chemistry"));
    EXPECT_TRUE(rows.find(QStringLiteral("STID"), QStringLiteral("103")));
    EXPECT_EQ(rows.text("READVAL"), QStringLiteral("AB"));
}

// A candidate who left both questions blank is listed alike whether the
// blanks are Null (older stores) or empty text (as read now).
TEST_P(OptionResponsesTest, BlanksAsNullOrEmptyTextAreListedAlike)
{
    const QString file = dataFolder + QStringLiteral("OMRVALUE_300(3).mdb");
    test::writeValueDatabase(file, {{"105", "1", 3, "L", QString()}, {"105", "2", 3, "L", QString()}});
    const auto listing = [&] {
        NoProgress none;
        auto result = searchOptionResponses(db->conn, options(), none);
        EXPECT_TRUE(result.ok() && !result->message);
        QStringList out;
        if (!result.ok()) return out;
        Recordset rows = result->rows;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            QStringList cells;
            for (int c = 0; c < rows.fieldCount(); ++c)
                cells << rows.fieldName(c) + "=" + rows.value(c).toString();
            out << cells.join('|');
        }
        return out;
    };
    const QStringList asNull = listing();
    {
        Connection values = Connection::openSqlite(file);
        ASSERT_TRUE(values.isOpen());
        test::runSql(values, QStringLiteral("UPDATE TBLDATA SET READVAL='' WHERE READVAL IS NULL"));
        values.close();
    }
    const QStringList asEmpty = listing();
    EXPECT_EQ(asEmpty, asNull);
    EXPECT_EQ(asNull.filter("STID=105|").size(), 5) << asNull.join('\n').toStdString();
}

TEST_P(OptionResponsesTest, ChecksEveryTestFirst)
{
    // Test 4 reads the sheet-wide value database but has no option marks;
    // test 5 has no value database.
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300.mdb"), {{"101", "1", 4, "R", "A"}});
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, SUBID, QTYPEID, "
                                "BLOCKTYPE) VALUES (40, 4, 300, '1', 3, 0, 0), (50, 5, 301, '1', 3, 0, 0)"));
    const struct
    {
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
    for (int test : {4, 6})
        test::runSql(
            db->conn,
            QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, "
                           "BLOCKTYPE, BASICANS) VALUES (?, ?, 300, '1', '1', 3, 0, 0, 'A')"),
            {test * 10, test});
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
    EXPECT_EQ(found, QStringList({"40=0,0", "41=0,0", "60=2,3", "61=0,3"}));
}

TEST_P(OptionResponsesTest, RowsNameTheMostChosenOptionAgainstTheKey)
{
    // 105 reads B for question 1: A and B are then read twice each, of the
    // test's five answers.
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"), {{"105", "1", 3, "W", "B"}});
    const struct
    {
        const char* key; // of question 1
        int question;
        const char* choice;
        int count;
        double share;
        const char* isKey;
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
        Recordset rows = result->rows;
        int rowsOfQuestion = 0;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            if (rows.value("QNO").toInt() != c.question) continue;
            ++rowsOfQuestion; // every row of the question carries the same choice
            EXPECT_EQ(rows.text("CHOICEOPT"), QLatin1String(c.choice));
            EXPECT_EQ(rows.value("CHOICECOUNT").toInt(), c.count);
            EXPECT_DOUBLE_EQ(rows.value("CHOICEPCT").toDouble(), c.share);
            EXPECT_EQ(rows.text("CHOICEISKEY"), QLatin1String(c.isKey));
            EXPECT_EQ(rows.value("KEYCOUNT").isNull(), c.keyCount.isNull());
            EXPECT_EQ(rows.value("KEYCOUNT").toInt(), c.keyCount.toInt());
            EXPECT_DOUBLE_EQ(rows.value("KEYPCT").toDouble(), c.keyShare.toDouble());
        }
        EXPECT_GT(rowsOfQuestion, 0);
    }
}

// Stops from the moment it has seen a number of progress reports.
class StopAfterReports : public ProgressObserver
{
public:
    explicit StopAfterReports(int reports) : m_reports(reports) {}
    void progress(int, int, const QString&) override { ++m_seen; }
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
    for (int i = 0; i < 600; ++i)
        many.push_back({QString::number(1000 + i), "1", 3, "W", "C"});
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"), many);
    const struct
    {
        int reports; // progress reports before Stop; five option rows give five
        bool stopped;
    } cases[] = {{0, true}, {2, true}, {5, true}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reports);
        StopAfterReports observer(c.reports);
        auto result = searchOptionResponses(db->conn, options(), observer);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        EXPECT_EQ(result->stopped, c.stopped);
        EXPECT_EQ(result->rows.isOpen(), !c.stopped);
        if (!c.stopped) {
            Recordset rows = result->rows;
            rows.moveFirst();
            EXPECT_EQ(rows.text("REMARK"), QStringLiteral("2,604"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OptionResponsesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
