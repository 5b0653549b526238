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
    auto q = database().query(
        QStringLiteral("SELECT QNO, OPT, REMARK FROM QVALUE WHERE TESTID=3 ORDER BY QNO, OPT"), db->conn);
    ASSERT_TRUE(q.ok());
    ASSERT_EQ(q->recordCount(), 5);
    for (const auto& e : expected) {
        ASSERT_FALSE(q->eof());
        EXPECT_EQ(q->value(0).toInt(), e.question);
        EXPECT_EQ(q->text("OPT"), QLatin1String(e.option));
        EXPECT_EQ(q->text("REMARK"), QLatin1String(e.remark)) << e.question << e.option;
        q->moveNext();
    }
    // The listing: each first-sheet answer once per option row of its question.
    Recordset rows = result->rows;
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

TEST_P(OptionResponsesTest, ChecksEveryTestBeforeWritingAnything)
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

INSTANTIATE_TEST_SUITE_P(Engines, OptionResponsesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
