/*
 * Checks how candidates are placed by their marks within a group, under two patterns that differ
 * in the rank following a tie. Table rows are turned into the ranking's input, ranked once per
 * pattern, and flattened to plain integers so that one comparison covers a whole case. Separate
 * tests cover rows outside a group, empty input and the choice of pattern from a stored number.
 */
#include "reports/Ranking.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vendrel::reports {
namespace {

struct Row
{
    const char* candidate;
    const char* group;
    std::vector<double> keys;
};

// Leaves inGroup at its default, under which a row takes part in the ranking. The result keeps the
// order of the rows, not of the marks.
std::vector<std::optional<int>> rank(const std::vector<Row>& rows, RankPattern pattern)
{
    std::vector<RankInput> input;
    for (const Row& r : rows) {
        RankInput in;
        in.candidate = QString::fromLatin1(r.candidate);
        in.group = QString::fromLatin1(r.group);
        in.keys = r.keys;
        input.push_back(in);
    }
    return rankInGroups(input, pattern);
}

// A row without a rank becomes -1. Real ranks start at 1, so a missing one fails the comparison
// instead of passing for a rank.
std::vector<int> values(const std::vector<std::optional<int>>& ranks)
{
    std::vector<int> v;
    for (const auto& r : ranks)
        v.push_back(r.value_or(-1));
    return v;
}

struct RankCase
{
    const char* what;
    std::vector<Row> rows;
    std::vector<int> regular; // ranks in row order
    std::vector<int> skipped;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RankCase; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const RankCase& c, std::ostream* os)
{
    *os << c.what;
}

class RankCases : public ::testing::TestWithParam<RankCase>
{
};

TEST_P(RankCases, RegularAndSkippedPatterns)
{
    const RankCase& c = GetParam();
    EXPECT_EQ(values(rank(c.rows, RankPattern::Regular)), c.regular) << c.what;
    EXPECT_EQ(values(rank(c.rows, RankPattern::Skipped)), c.skipped) << c.what;
}

// Only the first key decides a tie. For 90, 85, 85, 80 both patterns give 1, 2, 2, then Regular
// goes on with 3 and Skipped with 4. The skip counts candidates, not rows: A twice and B once at
// 70 put C at 3. As doubles, 0.1 + 0.2 is slightly above 0.3, so an exact comparison would break
// that tie.
INSTANTIATE_TEST_SUITE_P(
    Ranking, RankCases,
    ::testing::Values(RankCase{"four totals with a tie, given out of order",
                               {{"C", "", {85}}, {"A", "", {90}}, {"D", "", {80}}, {"B", "", {85}}},
                               {2, 1, 3, 2},
                               {2, 1, 4, 2}},
                      RankCase{"a top total of 0 ranks 1",
                               {{"A", "", {0}}, {"B", "", {0}}, {"C", "", {-2}}},
                               {1, 1, 2},
                               {1, 1, 3}},
                      RankCase{"a single candidate", {{"A", "", {12.5}}}, {1}, {1}},
                      RankCase{"equal totals share a rank whatever the subject marks that order them",
                               {{"A", "", {50, 20, 30}}, {"B", "", {50, 30, 20}}, {"C", "", {40, 40, 0}}},
                               {1, 1, 2},
                               {1, 1, 3}},
                      RankCase{"one candidate's rows with the same keys count once toward the skip",
                               {{"A", "", {70}}, {"A", "", {70}}, {"B", "", {70}}, {"C", "", {60}}},
                               {1, 1, 1, 2},
                               {1, 1, 1, 3}},
                      RankCase{"a group ending on a tie does not shift the next group",
                               {{"A", "t1", {9}}, {"B", "t1", {9}}, {"C", "t2", {5}}, {"D", "t2", {4}}},
                               {1, 1, 1, 2},
                               {1, 1, 1, 2}},
                      RankCase{"totals that differ only by the rounding of their sums tie",
                               {{"A", "", {0.1 + 0.2}}, {"B", "", {0.3}}, {"C", "", {0.2}}},
                               {1, 1, 2},
                               {1, 1, 3}}),
    [](const ::testing::TestParamInfo<RankCase>& info) { return "case" + std::to_string(info.index); });

TEST(Ranking, RowsOutsideEveryGroupGetNoRankAndAnEmptySetRanksNothing)
{
    std::vector<RankInput> input(3);
    input[0].candidate = QStringLiteral("A");
    input[0].keys = {10};
    input[1].candidate = QStringLiteral("B");
    input[1].keys = {20};
    // B has the highest key but stands outside the group, so A still gets 1. C gets 2 even under
    // Skipped, as B takes no place.
    input[1].inGroup = false;
    input[2].candidate = QStringLiteral("C");
    input[2].keys = {5};
    const auto ranks = rankInGroups(input, RankPattern::Skipped);
    ASSERT_EQ(ranks.size(), 3u);
    EXPECT_EQ(ranks[0], 1);
    EXPECT_FALSE(ranks[1].has_value());
    EXPECT_EQ(ranks[2], 2);
    EXPECT_TRUE(rankInGroups({}, RankPattern::Regular).empty());
}

TEST(Ranking, SettingValueNamesThePattern)
{
    EXPECT_EQ(rankPatternFromSetting(0), RankPattern::Regular);
    EXPECT_EQ(rankPatternFromSetting(1), RankPattern::Skipped);
    // A number other than 0 and 1 falls back to Regular.
    EXPECT_EQ(rankPatternFromSetting(2), RankPattern::Regular);
}

} // namespace
} // namespace vendrel::reports
