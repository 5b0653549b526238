/*
 * Checks item statistics for multiple-choice tests at two levels: the arithmetic on plain inputs,
 * then the search that runs it against a database. The plain tests feed hand-built inputs to
 * computeItemStatistics, several of them derived from five candidates whose figures can be worked
 * out on paper. The database tests call searchTestStatistics and follow the same figures into the
 * report rows, the question rows, TMPQ and the VAL column of the key. Both levels expect numbers
 * such as r = 0.7515 and KR-20 = 0.6137, so fiveCandidates and the database fixture have to stay
 * in step.
 */
#include "reports/ItemStatistics.h"
#include "reports/AnalysisPerformanceCharts.h"
#include "reports/AnalysisQuestionResponses.h"
#include "reports/ItemStatisticsSearch.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QHash>
#include <QTemporaryDir>
#include <algorithm>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

// The five candidates of the fixture as plain inputs: codes per question
// and totals (the marks of the right answers).
ItemStatisticsInput fiveCandidates()
{
    // One string a candidate, one letter a question: R right, W wrong, L left open. The last two
    // candidates tie at one right answer but are right on different questions, 2 and 4, which
    // makes the choice between them visible in D.
    const QStringList codes{"RRRR", "RRWR", "RWRL", "WRLW", "WWWR"};
    ItemStatisticsInput in;
    for (int q = 1; q <= 4; ++q)
        in.questions.push_back({231, q});
    for (int c = 0; c < codes.size(); ++c) {
        const QString id = QString::number(101 + c);
        const int total = int(codes[c].count(QLatin1Char('R')));
        // Ranks of the totals 4, 3, 2, 1, 1.
        in.candidates.push_back({id, double(total), c < 3 ? c + 1 : 4});
        for (int q = 0; q < 4; ++q)
            in.responses.push_back({q + 1, id, codes[c][q]});
    }
    // 25 % of five candidates is 1.25, so the upper and the lower group hold one candidate each.
    in.sampleSizePercent = 25;
    return in;
}

TEST(ItemStatistics, FiveCandidatesGiveTheKnownIndices)
{
    const ItemStatisticsTable t = computeItemStatistics(fiveCandidates());
    ASSERT_EQ(t.rows.size(), 4u);
    // Difficulty is right / (right + wrong), without the answers left open. Question 3 has 2
    // right, 2 wrong and 1 left, which gives 2 / 4 = 0.5 and not 2 / 5.
    const double p[] = {0.6, 0.6, 0.5, 0.75};
    // D sets 101 against one of the two candidates tied at total 1. These values hold for 104, who
    // is right on question 2 (1 - 1 = 0) and wrong on question 4 (1 - 0 = 1). Taking 105 would
    // swap the two results, so a changed tie order shows up here.
    const double d[] = {1, 0, 1, 1};
    // r = (mean total of those right - mean total of those wrong) / St * sqrt(p(1 - p)). Question
    // 1 gives (3 - 1) / 1.3038 * sqrt(0.24) = 0.7515. Question 3 sets 101 and 103 against 102 and
    // 105, without 104 who left it open: (3 - 2) / 1.3038 * 0.5 = 0.3835.
    const double r[] = {0.7515, 0.4384, 0.3835, 0.5535};
    const int right[] = {3, 3, 2, 3}, wrong[] = {2, 2, 2, 1}, left[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        const ItemStatisticsRow& row = t.rows[i];
        EXPECT_EQ(row.question, int(i + 1));
        EXPECT_EQ(row.questionCount, 4);
        EXPECT_EQ(row.right, right[i]) << i;
        EXPECT_EQ(row.wrong, wrong[i]) << i;
        EXPECT_EQ(row.left, left[i]) << i;
        EXPECT_DOUBLE_EQ(row.difficulty, p[i]) << i;
        EXPECT_DOUBLE_EQ(row.discrimination, d[i]) << i;
        // The expected values are rounded to four decimals, so half a unit of the last one is the
        // closest fair tolerance.
        EXPECT_NEAR(row.pointBiserial, r[i], 5e-5) << i;
        EXPECT_EQ(row.groupSize, 1);
        EXPECT_EQ(row.candidateCount, 5);
    }
    // Question 1: right by 101, 102, 103 (totals 4, 3, 2), wrong by 104, 105 (1, 1).
    EXPECT_EQ(t.rows[0].meansText(), QStringLiteral("3.00, 1.00, 1.30,2.20, 0.24"));
    // Right answers in the upper group, right answers in the lower group, group size and
    // candidates: 1 from 101, 0 from 104, n = 1, five candidates.
    EXPECT_EQ(t.rows[0].groupsText(), QStringLiteral("1, 0, 1, 5, 0"));
    // The last figure is the sum of p(1 - p) up to this question: 0.24 + 0.24 + 0.25 + 0.1875.
    EXPECT_EQ(t.rows[3].meansText().section(QStringLiteral(", "), -1), QStringLiteral("0.92")); // S = .9175
    // KR-20 = k / (k - 1) * (1 - S / St²), where St² is the variance over n - 1. The squared
    // distances from the mean 2.2 sum to 6.8, and 6.8 / 4 = 1.7, whose root is the 1.30 in the
    // means text. That makes 4 / 3 * (1 - 0.9175 / 1.7) = 0.6137.
    ASSERT_TRUE(t.kr20);
    EXPECT_NEAR(*t.kr20, 0.6137, 5e-5);
    // Totals 4, 3, 2, 1, 1: squared frequencies 7; (25 - 7) / (25 - 25 / 5).
    ASSERT_TRUE(t.delta);
    // The 5 in 25 / 5 is k + 1, the number of different totals that four questions allow: 18 / 20
    // = 0.9.
    EXPECT_DOUBLE_EQ(*t.delta, 0.9);
}

TEST(ItemStatistics, GroupSizeRoundsHalfToEvenAndIsAtLeastOne)
{
    // The size is candidates * percent / 100, and a half goes to the even neighbour: 2.5 gives 2,
    // while 3.5 gives 4 and 7.5 gives 8. Zero percent or no candidates still gives 1, which keeps
    // the divisor of D from being zero.
    const struct
    {
        int candidates, percent, size;
    } cases[] = {{52, 27, 14}, {10, 25, 2}, {30, 25, 8}, {14, 25, 4}, {5, 25, 1}, {40, 0, 1}, {0, 25, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(discriminationGroupSize(c.candidates, c.percent), c.size)
            << c.candidates << " " << c.percent;
}

TEST(ItemStatistics, GroupsTakeExactlyNCandidatesSoDStaysWithinOne)
{
    // Ten candidates, n = 2 at 25 %. Four share the best total: TOP 2 with
    // ties would take all four into the upper group and give D = 4 / 2.
    ItemStatisticsInput in;
    in.questions.push_back({231, 1});
    for (int c = 0; c < 10; ++c) {
        const QString id = QStringLiteral("C%1").arg(c);
        // C4 and C5 have the lowest totals, 4 and 5, and both answer wrong, so the lower group
        // adds no right answer.
        const double total = c < 4 ? 9 : c;
        in.candidates.push_back({id, total, c < 4 ? 1 : 10 - c});
        in.responses.push_back({1, id, c < 4 ? QChar('R') : QChar('W')});
    }
    const ItemStatisticsTable t = computeItemStatistics(in);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].groupSize, 2);
    // D = (upperRight - lowerRight) / groupSize, here (2 - 0) / 2. As long as neither count can
    // exceed the group size, D stays between -1 and 1.
    EXPECT_EQ(t.rows[0].upperRight, 2);
    EXPECT_EQ(t.rows[0].lowerRight, 0);
    EXPECT_DOUBLE_EQ(t.rows[0].discrimination, 1.0);
}

TEST(ItemStatistics, WholeTestFiguresAreNotDefinedWithoutEnoughQuestions)
{
    ItemStatisticsInput one = fiveCandidates();
    one.questions.resize(1);
    const ItemStatisticsTable t = computeItemStatistics(one);
    EXPECT_FALSE(t.kr20); // k - 1 = 0
    // One question leaves the divisor of delta at 25 - 25 / 2 = 12.5, so delta exists where KR-20
    // does not.
    ASSERT_TRUE(t.delta);
    ItemStatisticsInput none = fiveCandidates();
    // Candidates and responses stay in the input, so the empty table shows that rows come from the
    // question list and not from the responses. With k = 0 the divisor of delta would be 25 - 25 /
    // 1 = 0.
    none.questions.clear();
    const ItemStatisticsTable empty = computeItemStatistics(none);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.kr20);
    EXPECT_FALSE(empty.delta);
}

TEST(ItemStatistics, QuestionWithoutAnswersHasDifficultyOneAndNoCorrelation)
{
    ItemStatisticsInput in = fiveCandidates();
    in.questions.push_back({231, 9}); // nobody answered question 9
    const ItemStatisticsTable t = computeItemStatistics(in);
    ASSERT_EQ(t.rows.size(), 5u);
    const ItemStatisticsRow& nine = t.rows[4];
    EXPECT_EQ(nine.right + nine.wrong + nine.left, 0);
    // right + wrong is 0, so there is no quotient and p is set to 1. A value between 0 and 1 would
    // add to the sum of p(1 - p) and so move KR-20.
    EXPECT_DOUBLE_EQ(nine.difficulty, 1.0);
    EXPECT_DOUBLE_EQ(nine.discrimination, 0.0);
    EXPECT_DOUBLE_EQ(nine.pointBiserial, 0.0);
    EXPECT_DOUBLE_EQ(nine.runningVariance, t.rows[3].runningVariance); // p(1 - p) = 0 adds nothing
}

TEST(ItemStatistics, SpreadAndDiscriminationOfSmallGroups)
{
    // One candidate, or equal totals everywhere, has no spread: St is 1.
    for (int candidates : {1, 3}) {
        ItemStatisticsInput in;
        in.questions.push_back({231, 1});
        for (int c = 0; c < candidates; ++c) {
            const QString id = QString::number(c);
            in.candidates.push_back({id, 5.0, 1});
            in.responses.push_back({1, id, QChar('R')});
        }
        const ItemStatisticsTable t = computeItemStatistics(in);
        ASSERT_EQ(t.rows.size(), 1u);
        // St is a divisor in the correlation. One candidate leaves n - 1 = 0 and three equal
        // totals leave a spread of 0; the fallback of 1 keeps the division defined in both cases.
        EXPECT_DOUBLE_EQ(t.rows[0].deviation, 1.0) << candidates;
    }
    // Ten candidates, n = 2: the upper two right twice, the lower two once.
    ItemStatisticsInput ten;
    ten.questions.push_back({231, 1});
    for (int c = 0; c < 10; ++c) {
        const QString id = QStringLiteral("C%1").arg(c);
        ten.candidates.push_back({id, double(c), 10 - c});
        // C9 and C8 make up the upper group and are both right; of C0 and C1 in the lower group
        // just C0 is: (2 - 1) / 2 = 0.5.
        const bool right = c >= 8 || c == 0;
        ten.responses.push_back({1, id, right ? QChar('R') : QChar('W')});
    }
    const ItemStatisticsTable t = computeItemStatistics(ten);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].groupSize, 2);
    EXPECT_DOUBLE_EQ(t.rows[0].discrimination, 0.5);
}

// Adds nothing to its base but a name of its own, under which the database tests are collected and
// instantiated for the engines at the end.
class TestStatisticsSearchTest : public test::FiveCandidatesTest
{
};

TEST_P(TestStatisticsSearchTest, FillsTheStatisticsTableTheCountsAndTheReportRows)
{
    NoProgress none;
    auto result = searchTestStatistics(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    // A search can succeed and still carry a message, so both are checked before the recordsets
    // are read.
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    Recordset rows = result->reportRows;
    ASSERT_EQ(rows.recordCount(), 4);
    rows.moveFirst();
    EXPECT_EQ(rows.value("QNO").toInt(), 1);
    EXPECT_NEAR(rows.value("C3N").toDouble(), 0.7515, 5e-5);
    EXPECT_EQ(rows.text("KR20TEXT"), QStringLiteral("0.6137"));
    EXPECT_EQ(rows.text("EXNAMES"), QStringLiteral("Item Test"));
    // The question rows carry the statistics of their question.
    Recordset answers = result->rows;
    ASSERT_EQ(answers.recordCount(), 20);
    // find leaves the recordset on the matching row, and the reads after it take their values from
    // there. The row is the W in 103's RWRL.
    ASSERT_TRUE(answers.find(
        [](const Recordset& r) { return r.text("STID") == "103" && r.value("BQNO").toInt() == 2; }));
    EXPECT_EQ(answers.text("QRES"), QStringLiteral("W"));
    EXPECT_NEAR(answers.value("C3N").toDouble(), 0.4384, 5e-5);
    // Question 2 is right in the upper group (101) and in the lower one (104), hence the two
    // leading ones and D = 0.
    EXPECT_EQ(answers.text("C2S"), QStringLiteral("1, 1, 1, 5, 0"));

    // The column numbers used below follow this select list: 0 to 4 are QNO, ET and the counts, 5
    // to 9 are p, D, r, KR-20 and delta. A change of order here has to be carried into them.
    auto tmpq =
        database().query(QStringLiteral("SELECT QNO, ET, ER, EW, EL, C1N, C2N, C3N, C4N, C5N, C1S, C2S "
                                        "FROM TMPQ ORDER BY QNO"),
                         db->conn);
    ASSERT_TRUE(tmpq.ok());
    const double d[] = {1, 0, 1, 1};
    const char* counts[] = {"3,2,0", "3,2,0", "2,2,1", "3,1,1"};
    for (int q = 1; q <= 4; ++q, tmpq->moveNext()) {
        ASSERT_FALSE(tmpq->eof());
        EXPECT_EQ(tmpq->value(0).toInt(), q);
        EXPECT_EQ(tmpq->value(1).toInt(), 4);
        EXPECT_NEAR(tmpq->value(6).toDouble(), d[q - 1], 1e-6) << q;
        EXPECT_NEAR(tmpq->value(8).toDouble(), 0.6137, 5e-5);
        EXPECT_NEAR(tmpq->value(9).toDouble(), 0.9, 1e-6);
        // p, D, r, KR-20 and delta are kept as single-precision numbers.
        for (int column = 5; column <= 9; ++column) {
            const double v = tmpq->value(column).toDouble();
            // Seven significant digits must give back exactly the stored number. KR-20 is
            // 0.61372549... in double precision, so it passes only if it reads back as 0.6137255.
            EXPECT_EQ(v, QString::number(v, 'g', 7).toDouble()) << q << " " << column;
        }
        // The counts are the rows' VAL; the key keeps its own.
        answers.moveFirst();
        // Several candidates have a row with this number and the first one will do, because the
        // counts belong to the question. VAL reads right, wrong, left: question 3 has 2,2,1.
        ASSERT_TRUE(answers.find([q](const Recordset& r) { return r.value("BQNO").toInt() == q; }));
        EXPECT_EQ(answers.text("VAL"), QLatin1String(counts[q - 1])) << q;
    }
}

TEST_P(TestStatisticsSearchTest, ShuffledCopyCountsForItsMasterQuestions)
{
    // Test 2 is a copy whose sheet questions 1 to 4 are the master questions
    // 4, 3, 2, 1. Candidate 201 answers only sheet question 1 right: that
    // is a right answer to master question 4.
    test::addSecondItemTest(db->conn, dataFolder + QStringLiteral("OMRVALUE_231(2).mdb"), {4, 3, 2, 1},
                            QStringLiteral("201"), 1,
                            {{"201", "1", 2, "R", "A"},
                             {"201", "2", 2, "W", "B"},
                             {"201", "3", 2, "W", "B"},
                             {"201", "4", 2, "W", "B"}});
    AnalysisOptions o = options();
    o.selection.testIds = {1, 2};
    NoProgress none;
    auto result = searchTestStatistics(db->conn, o, {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    Recordset rows = result->reportRows;
    // Still four rows: the copy's questions are folded into their masters instead of being listed
    // again. The rows come in question order, so the first and the last are questions 1 and 4.
    ASSERT_EQ(rows.recordCount(), 4);
    rows.moveFirst();
    EXPECT_EQ(rows.value("ER").toInt(), 3); // question 1: the five's 3 right, 201's wrong
    EXPECT_EQ(rows.value("EW").toInt(), 3);
    rows.moveLast();
    EXPECT_EQ(rows.value("QNO").toInt(), 4);
    EXPECT_EQ(rows.value("ER").toInt(), 4); // question 4: the five's 3 right and 201's
    EXPECT_EQ(rows.value("EW").toInt(), 1);
    EXPECT_EQ(rows.value("CANDIDATES").toInt(), 6);
    // A question row meets the statistics of the number it bears itself:
    // the copy's sheet question 1 those of question 1, not of its master 4.
    Recordset answers = result->rows;
    ASSERT_TRUE(answers.find(
        [](const Recordset& r) { return r.value("BTESTID").toInt() == 2 && r.text("BQNO") == "1"; }));
    // Joined through its master, this row would show QNO 4 and an ER of 4.
    EXPECT_EQ(answers.value("QNO").toInt(), 1);
    EXPECT_EQ(answers.value("ER").toInt(), 3);
}

TEST_P(TestStatisticsSearchTest, TwoTestsOfASheetShareQuestionRowsAndOddNumbersAreLeftOut)
{
    // Key rows numbered 0 or not numbered at all take no part.
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, "
                                "BLOCKTYPE, BASICANS) VALUES (20, 1, 231, '5', 'X', 1, 0, 0, 'A'), "
                                "(21, 1, 231, '6', '0', 1, 0, 0, 'A')"));
    // Candidate 201 also has right answers numbered 5 and 6, like the blocks of the two key rows
    // just added. If those took part, TMPQ would hold more than four rows or other counts.
    test::addSecondItemTest(db->conn, dataFolder + QStringLiteral("OMRVALUE_231(2).mdb"), {1, 2, 3, 4},
                            QStringLiteral("201"), 1,
                            {{"201", "1", 2, "R", "A"},
                             {"201", "2", 2, "W", "B"},
                             {"201", "3", 2, "L", ""},
                             {"201", "4", 2, "W", "B"},
                             {"201", "5", 2, "R", "A"},
                             {"201", "6", 2, "R", "A"}});
    AnalysisOptions o = options();
    o.selection.testIds = {1, 2};
    NoProgress none;
    auto result = searchTestStatistics(db->conn, o, {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();

    auto tmpq =
        database().query(QStringLiteral("SELECT QNO, ET, ER, EW, EL FROM TMPQ ORDER BY QNO"), db->conn);
    ASSERT_TRUE(tmpq.ok());
    ASSERT_EQ(tmpq->recordCount(), 4);
    // The five's counts with the sixth candidate's answers added.
    const int counts[4][3] = {{4, 2, 0}, {3, 3, 0}, {2, 2, 2}, {3, 2, 1}};
    for (int q = 1; q <= 4; ++q, tmpq->moveNext()) {
        EXPECT_EQ(tmpq->value(0).toInt(), q);
        EXPECT_EQ(tmpq->value(1).toInt(), 4);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tmpq->value(2 + i).toInt(), counts[q - 1][i]) << q;
    }
    auto key = database().query(QStringLiteral("SELECT ID, VAL FROM T603ANSWER ORDER BY ID"), db->conn);
    ASSERT_TRUE(key.ok());
    QHash<qint64, QVariant> val;
    for (; !key->eof(); key->moveNext())
        val.insert(key->value(0).toLongLong(), key->value(1));
    for (int q = 1; q <= 4; ++q) {
        const QString expected =
            QStringLiteral("%1,%2,%3").arg(counts[q - 1][0]).arg(counts[q - 1][1]).arg(counts[q - 1][2]);
        EXPECT_EQ(val.value(q).toString(), expected) << q;
        // Key rows 1 to 4 and 11 to 14 must carry the same joint counts, not a separate set for
        // each test.
        EXPECT_EQ(val.value(10 + q).toString(), expected) << q;
    }
    // These checks rest on rows 20 and 21 having been inserted above, since value() gives a Null
    // for an unknown ID too.
    EXPECT_TRUE(val.value(20).isNull());
    EXPECT_TRUE(val.value(21).isNull());
}

TEST_P(TestStatisticsSearchTest, MissingValueDatabaseStopsBeforeAnythingIsRebuilt)
{
    test::runSql(db->conn, QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME) VALUES (7, 'No Data')"));
    // Test 7 uses a sheet without a value database and comes second in the selection, after a test
    // that has one. The search therefore has to look at the whole selection before it starts to
    // write.
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, "
                                "BLOCKTYPE) VALUES (70, 7, 999, '1', '1', 1, 0, 0)"));
    // A marker: a rebuild for test 1 would leave four question rows, so a count of one at the end
    // shows that TMPQ was left alone.
    test::runSql(db->conn, QStringLiteral("INSERT INTO TMPQ (QNO, ET) VALUES (42, 1)"));
    AnalysisOptions o = options();
    o.selection.testIds = {1, 7};
    NoProgress none;
    auto result = searchTestStatistics(db->conn, o, {}, none);
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result->message);
    EXPECT_EQ(result->message->number, 1150);
    EXPECT_EQ(result->messageText(), QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST [7]!"));
    auto tmpq = database().query(QStringLiteral("SELECT QNO FROM TMPQ"), db->conn);
    ASSERT_TRUE(tmpq.ok());
    EXPECT_EQ(tmpq->recordCount(), 1);
}

// The question pass of each question-response kind moves the bar from 0 to
// the number of questions, one step a question, and adds no caption of its
// own to the window's progress line.
TEST_P(TestStatisticsSearchTest, TheQuestionPassStepsTheBarOnceAQuestion)
{
    // Keeps the reported steps in call order, and the captions that are not empty, for the checks
    // below.
    struct Recording final : ProgressObserver
    {
        void progress(int done, int total, const QString& what) override
        {
            steps.push_back({done, total});
            if (!what.isEmpty()) texts << what;
        }
        std::vector<std::pair<int, int>> steps;
        QStringList texts;
    };
    using Search = Result<AnalysisResult> (*)(const Connection&, const AnalysisOptions&, const QuestionRange&,
                                              ProgressObserver&);
    const std::pair<const char*, Search> kinds[] = {{"question response", &searchQuestionResponses},
                                                    {"test performance", &searchTestPerformance},
                                                    {"test statistics", &searchTestStatistics}};
    // Four questions make five calls, because the bar is first set to 0 of 4.
    const std::vector<std::pair<int, int>> questionSteps{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    for (const auto& [name, search] : kinds) {
        SCOPED_TRACE(name);
        Recording seen;
        auto result = search(db->conn, options(), {}, seen);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        // std::search wants the five steps as one unbroken run. Other phases may report before or
        // after it, but a foreign step between two questions fails the test.
        EXPECT_NE(
            std::search(seen.steps.begin(), seen.steps.end(), questionSteps.begin(), questionSteps.end()),
            seen.steps.end());
        EXPECT_FALSE(seen.texts.contains(QStringLiteral("ITEM STATISTICS...")))
            << seen.texts.join('|').toStdString();
    }
}

// Each TEST_P above runs once on SQLite and once on PostgreSQL. The engine name becomes the last
// part of the test name, so it has to be unique and free of blanks and dashes.
INSTANTIATE_TEST_SUITE_P(Engines, TestStatisticsSearchTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
