#include "reports/AnalysisQuestionResponses.h"
#include "reports/AnalysisPerformanceCharts.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

class QuestionResponsesTest : public test::FiveCandidatesTest
{
};

TEST_P(QuestionResponsesTest, OneRowPerCandidateAndQuestionWithTheCountsOfTheQuestion)
{
    const struct
    {
        QuestionRange range;
        int rows;
        int firstQuestion;
    } cases[] = {{{}, 20, 1}, {{2, 3}, 10, 2}, {{4, 4}, 5, 4}, {{0, 3}, 20, 1}};
    for (const auto& c : cases) {
        NoProgress none;
        auto result = searchQuestionResponses(db->conn, options(), c.range, none);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        ASSERT_FALSE(result->message) << result->messageText().toStdString();
        Recordset rows = result->rows;
        EXPECT_EQ(rows.recordCount(), c.rows) << c.range.first << "-" << c.range.last;
        rows.moveFirst();
        EXPECT_EQ(rows.text("STID"), QStringLiteral("101"));
        EXPECT_EQ(rows.value("QNO").toInt(), c.firstQuestion);
    }
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok());
    Recordset rows = result->rows;
    // 104 answered question 3 left (WRLW) and holds 1 mark in all.
    ASSERT_TRUE(
        rows.find([](const Recordset& r) { return r.text("STID") == "104" && r.value("QNO").toInt() == 3; }));
    EXPECT_EQ(rows.text("QRES"), QStringLiteral("L"));
    EXPECT_EQ(rows.text("VAL"), QStringLiteral("2,2,1"));
    EXPECT_EQ(rows.value("ALLEXMK").toDouble(), 1.0);
    EXPECT_EQ(rows.text("SUBNM"), QStringLiteral("Physics"));
}

TEST_P(QuestionResponsesTest, CandidateTestTableAddsTheSchemeRowsAndJoinsTheirLists)
{
    db->addScheme(1, QStringLiteral("NEGATIVE"));
    // A second scheme row of candidate 101: 2 marks, question 7 right.
    db->exec(QStringLiteral(
        "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, CORR, CORRECT, CANC, CANCLED, QTYPEID) "
        "VALUES (60, 1, 1, '101', 2, 1, '7', 1, '9', 1)"));
    db->exec(QStringLiteral("UPDATE T601DATA SET CORR=4, CORRECT='1,2,3,4' WHERE STID='101' AND QTYPEID=0"));
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto rows = database().query(
        QStringLiteral(
            "SELECT STID, QS1MK, QS1COR, QS1CORIDS, QS1CAN, QS1CANC, ALLEXMK FROM TMPOMR1 ORDER BY STID"),
        db->conn);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->recordCount(), 5); // one per candidate and test
    EXPECT_EQ(rows->text("STID"), QStringLiteral("101"));
    EXPECT_EQ(rows->value("QS1MK").toDouble(), 6.0);
    EXPECT_EQ(rows->value("QS1COR").toInt(), 5);
    EXPECT_EQ(rows->value("QS1CAN").toInt(), 1); // the cancelled counts are added too
    EXPECT_EQ(rows->text("QS1CANC"), QStringLiteral("9"));
    const QString list = rows->text("QS1CORIDS");
    EXPECT_TRUE(list == "1,2,3,4,7" || list == "7,1,2,3,4") << list.toStdString();
}

TEST_P(QuestionResponsesTest, PerformanceAppendsTheChartFiguresAndNamesTheBestFive)
{
    db->exec(QStringLiteral("DELETE FROM T602QTYPE WHERE QTYPEID=0"));
    db->exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID, QTYPE, QTPOS) VALUES (0, 'BASIC', 1)"));
    // Questions 3 and 4 carry topic tag 7 "Optics".
    db->exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (7, 'Optics', 603, 0)"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=7 WHERE EXID=1 AND BLOCKID IN ('3','4')"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=0 WHERE EXID=1 AND BLOCKID IN ('1','2')"));
    NoProgress none;
    auto result = searchTestPerformance(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    // counts; topic maximum, top candidate's and average topic marks; the
    // question's average; the marks of 101, 102, 103, 104, 105.
    const char* lists[] = {"3,2,0,2,2,1.2,0.6,1,1,1,0,0", "3,2,0,2,2,1.2,0.6,1,1,0,1,0",
                           "2,2,1,2,2,1,0.4,1,0,1,0,0", "3,1,1,2,2,1,0.6,1,1,0,0,1"};
    for (int q = 1; q <= 4; ++q) {
        auto key =
            database().query(QStringLiteral("SELECT VAL, BOXX FROM T603ANSWER WHERE EXID=1 AND BLOCKID=?"),
                             db->conn, {QString::number(q)});
        ASSERT_TRUE(key.ok());
        EXPECT_EQ(key->text("VAL"), QLatin1String(lists[q - 1])) << q;
        EXPECT_EQ(key->value("BOXX").toInt(), 0);
    }
    Recordset rows = result->rows;
    ASSERT_EQ(rows.recordCount(), 5);
    rows.moveFirst();
    EXPECT_EQ(rows.text("QS1CANC"), QStringLiteral("101,,4"));
    EXPECT_EQ(rows.text("QS4CANC"), QStringLiteral("104,,1"));
    EXPECT_EQ(rows.text("QS5CANC"), QStringLiteral("105,,1"));
    EXPECT_EQ(rows.text("TOPIC1"), QStringLiteral("Optics"));
    EXPECT_EQ(result->questionRows.recordCount(), 20);
}

TEST(ChartNumbers, RoundHalfToEvenWithoutTrailingZeros)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{5, "5"},     {2.5, "2.5"},      {-0.25, "-0.25"}, {0.125, "0.12"},
                 {2.2, "2.2"}, {1.0 / 3, "0.33"}, {0, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(chartNumber(c.value), QLatin1String(c.text)) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Engines, QuestionResponsesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
