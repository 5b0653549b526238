/*
 * Gives each row its place among the rows of its group, the highest first key leading. A list of
 * row indexes is sorted by group, keys and candidate, and one walk over it hands out the ranks, so
 * the results stand in input order. The walk compares a row only with the one before it and so
 * depends on the sort to put equal entries side by side. The pattern, read from a program setting,
 * decides how far the rank moves after a tie.
 */
#include "reports/Ranking.h"

#include "core/ProgramSettings.h"
#include "platform/ProgramSettingIds.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vendrel::reports {

namespace {

// Sums such as 0.1 + 0.2 and 0.3 become the same number here. Rounding first keeps the sort order
// consistent, which comparing with a tolerance would not.
double comparable(double key)
{
    return std::round(key * 1e6) / 1e6;
}

} // namespace

RankPattern rankPatternFromSetting(int value)
{
    return value == 1 ? RankPattern::Skipped : RankPattern::Regular;
}

Result<RankPattern> readRankPattern(const Connection& db)
{
    Status failure;
    // The default 0 means Regular, so a failed read shows only in failure.
    const int value = ProgramSettings(db).number(settings::RankingPattern, 0, &failure);
    if (!failure) return failure.error();
    return rankPatternFromSetting(value);
}

std::vector<std::optional<int>> rankInGroups(const std::vector<RankInput>& rows, RankPattern pattern)
{
    std::vector<std::optional<int>> ranks(rows.size());
    // Each ranked row's group as a number, and its keys made comparable.
    QHash<QString, int> groupNumbers;
    std::vector<int> groupOf(rows.size(), -1);
    std::vector<std::vector<double>> keysOf(rows.size());
    std::vector<size_t> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const RankInput& r = rows[i];
        if (!r.inGroup) continue;
        auto group = groupNumbers.constFind(r.group);
        if (group == groupNumbers.constEnd()) group = groupNumbers.insert(r.group, int(groupNumbers.size()));
        groupOf[i] = *group;
        keysOf[i].resize(r.keys.size());
        std::transform(r.keys.begin(), r.keys.end(), keysOf[i].begin(), comparable);
        order.push_back(i);
    }
    // A missing key counts as 0, which lets rows with key lists of different lengths be compared.
    const auto keyAt = [&](size_t row, size_t k) { return k < keysOf[row].size() ? keysOf[row][k] : 0.0; };
    const auto sameKeys = [&](size_t a, size_t b) {
        const size_t n = std::max(keysOf[a].size(), keysOf[b].size());
        for (size_t k = 0; k < n; ++k)
            if (keyAt(a, k) != keyAt(b, k)) return false;
        return true;
    };
    // By group; within it the highest keys first; rows that tie on every key
    // stay together per candidate, so that one candidate counts once.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (groupOf[a] != groupOf[b]) return groupOf[a] < groupOf[b];
        const size_t n = std::max(keysOf[a].size(), keysOf[b].size());
        for (size_t k = 0; k < n; ++k)
            if (keyAt(a, k) != keyAt(b, k)) return keyAt(a, k) > keyAt(b, k);
        return rows[a].candidate < rows[b].candidate;
    });
    int rank = 0;
    int tieCounter = 1;
    std::optional<size_t> previous;
    for (size_t row : order) {
        if (previous && groupOf[row] != groupOf[*previous]) previous.reset(); // every group from 1
        if (!previous) {
            rank = 1;
            tieCounter = 1;
        } else if (rows[row].candidate == rows[*previous].candidate && sameKeys(row, *previous)) {
            // The same candidate and keys again: one entry of the ranking.
        } else if (keyAt(row, 0) != keyAt(*previous, 0)) {
            // With 90, 85, 85, 80 and Skipped, the second 85 raises the counter to 2, so 80 gets 2
            // + 2 = 4. With Regular the counter stays 1 and 80 gets 3.
            rank += tieCounter;
            tieCounter = 1;
        } else if (pattern == RankPattern::Skipped && rows[row].candidate != rows[*previous].candidate) {
            ++tieCounter;
        }
        previous = row;
        ranks[row] = rank;
    }
    return ranks;
}

} // namespace vendrel::reports
