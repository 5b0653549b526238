#include "reports/AnalysisQuestionResponses.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

class QuestionResponsesTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        dataFolder = dataDir.path() + QLatin1Char('/');
        test::fillFiveCandidates(db->conn, dataFolder);
    }

    AnalysisOptions options() const
    {
        AnalysisOptions o;
        o.selection.testIds = {1};
        o.selection.subjectIds = {1};
        o.dataFolder = dataFolder;
        return o;
    }

    std::unique_ptr<test::ScoreTestDatabase> db;
    QTemporaryDir dataDir;
    QString dataFolder;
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
    db->exec(
        QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, CORR, CORRECT, QTYPEID) VALUES "
                       "(60, 1, 1, '101', 2, 1, '7', 1)"));
    db->exec(QStringLiteral("UPDATE T601DATA SET CORR=4, CORRECT='1,2,3,4' WHERE STID='101' AND QTYPEID=0"));
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto rows = database().query(
        QStringLiteral("SELECT STID, QS1MK, QS1COR, QS1CORIDS, ALLEXMK FROM TMPOMR1 ORDER BY STID"),
        db->conn);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->recordCount(), 5); // one per candidate and test
    EXPECT_EQ(rows->text("STID"), QStringLiteral("101"));
    EXPECT_EQ(rows->value("QS1MK").toDouble(), 6.0);
    EXPECT_EQ(rows->value("QS1COR").toInt(), 5);
    const QString list = rows->text("QS1CORIDS");
    EXPECT_TRUE(list == "1,2,3,4,7" || list == "7,1,2,3,4") << list.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, QuestionResponsesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
