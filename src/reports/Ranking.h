#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace vendrel::reports {

// How the rank goes on after a tie.
enum class RankPattern
{
    Regular, // dense: 90, 85, 85, 80 rank 1, 2, 2, 3
    Skipped  // competition: 90, 85, 85, 80 rank 1, 2, 2, 4
};

// The pattern a setting value names: 1 is skipped, anything else regular.
RankPattern rankPatternFromSetting(int value);
// The pattern of the data database's setting 602/29 (regular when the row is
// missing or not a number).
Result<RankPattern> readRankPattern(const Connection& db);

// One row to be ranked: the candidate it belongs to, the group it is ranked
// in, and its keys. keys[0] decides the rank (highest first); the further
// keys only order the rows that share a rank (also highest first).
struct RankInput
{
    QString candidate;
    // Rows with the same group text are ranked together, every group from 1.
    QString group;
    // False for a row that no group takes (a grouping value that is Null):
    // it gets no rank.
    bool inGroup = true;
    std::vector<double> keys;
};

// Ranks every group of rows. Rows of one candidate with the same keys are
// one entry (they share the rank and count once toward a skip); equal first
// keys share a rank. Gives each input row its rank, or none when it is in no
// group. Keys are compared to the sixth decimal, so that two totals that
// differ only by the rounding of their sums rank alike.
std::vector<std::optional<int>> rankInGroups(const std::vector<RankInput>& rows, RankPattern pattern);

} // namespace vendrel::reports
