/*
 * Checks mark summaries and the tie rule for top rows against figures worked out by hand. Two
 * tests pass lists of marks to summarizeMarks, one of them handing its result on to
 * deviationOrOne. The third gives topWithTiesCount a row count, a limit and a callback that
 * compares two rows by position.
 */
#include "reports/ScoreStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vendrel::reports {
namespace {

struct SummaryCase
{
    std::vector<double> marks;
    double mean, highest, lowest;
    double deviation; // NAN: none
};

TEST(ScoreStatistics, MeanDeviationHighestAndLowestOfKnownSets)
{
    const SummaryCase cases[] = {
        // Sample standard deviation: squares 9+1+1+1+0+0+4+16 = 32 over 7.
        {{2, 4, 4, 4, 5, 5, 7, 9}, 5.0, 9, 2, std::sqrt(32.0 / 7.0)},
        {{90, 85, 85, 80}, 85.0, 90, 80, std::sqrt(50.0 / 3.0)},
        {{-1.5, 2.5}, 0.5, 2.5, -1.5, std::sqrt(8.0)},
        {{7, 7, 7}, 7.0, 7, 7, 0.0},
        // Large totals close together keep their precision.
        {{1e9 + 1, 1e9 + 2, 1e9 + 3}, 1e9 + 2, 1e9 + 3, 1e9 + 1, 1.0},
        // One mark has no sample deviation.
        {{42}, 42.0, 42, 42, NAN},
    };
    for (const SummaryCase& c : cases) {
        const MarkSummary s = summarizeMarks(std::span<const double>(c.marks));
        SCOPED_TRACE(testing::PrintToString(c.marks));
        EXPECT_EQ(s.count, int(c.marks.size()));
        // The ASSERT ends the test here, because the lines below dereference these optionals.
        ASSERT_TRUE(s.mean && s.highest && s.lowest);
        EXPECT_DOUBLE_EQ(*s.mean, c.mean);
        EXPECT_DOUBLE_EQ(*s.highest, c.highest);
        EXPECT_DOUBLE_EQ(*s.lowest, c.lowest);
        // NAN compares unequal even to itself, so the missing deviation needs its own branch.
        if (std::isnan(c.deviation)) {
            EXPECT_FALSE(s.standardDeviation.has_value());
        } else {
            ASSERT_TRUE(s.standardDeviation.has_value());
            EXPECT_NEAR(*s.standardDeviation, c.deviation, 1e-9);
        }
    }
}

TEST(ScoreStatistics, EmptySetHasNoFiguresAndTheDivisorFallsBackToOne)
{
    const MarkSummary empty = summarizeMarks(std::span<const double>());
    EXPECT_EQ(empty.count, 0);
    EXPECT_FALSE(empty.mean || empty.highest || empty.lowest || empty.standardDeviation);
    EXPECT_EQ(deviationOrOne(empty), 1.0);
    // A deviation of zero falls back to 1 just as a missing one does. For 1 and 3 the squares are
    // 1+1 over 1, giving the root of 2.
    EXPECT_EQ(deviationOrOne(summarizeMarks(QList<double>{5, 5})), 1.0);
    EXPECT_NEAR(deviationOrOne(summarizeMarks(QList<double>{1, 3})), std::sqrt(2.0), 1e-12);
}

TEST(ScoreStatistics, TopKeepsTheRowsTiedWithTheLastOne)
{
    // Totals in the order of the query, best first.
    const std::vector<double> totals{95, 90, 90, 90, 80, 70};
    const auto same = [&](int a, int b) { return totals[size_t(a)] == totals[size_t(b)]; };
    struct
    {
        // TOP 2 ends on the first 90, and the two further 90s tie with it, so 4 rows stay. A limit
        // of 10 stops at the 6 rows there are, and 0 or less keeps none.
        int n, kept;
    } cases[] = {{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 5}, {6, 6}, {10, 6}, {0, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(topWithTiesCount(int(totals.size()), c.n, same), c.kept) << "TOP " << c.n;
    EXPECT_EQ(topWithTiesCount(0, 3, same), 0);
}

} // namespace
} // namespace vendrel::reports
