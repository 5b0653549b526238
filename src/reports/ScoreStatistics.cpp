/*
 * Reduces a list of marks to its summary figures and finds where a top-n cut falls when rows tie
 * at the boundary. The functions share no state and read only their arguments.
 */
#include "reports/ScoreStatistics.h"

#include <algorithm>
#include <cmath>

namespace vendrel::reports {

MarkSummary summarizeMarks(std::span<const double> marks)
{
    MarkSummary s;
    s.count = int(marks.size());
    if (marks.empty()) return s;
    // Starting from the first mark rather than 0 keeps the highest right when all marks are
    // negative.
    double highest = marks.front();
    double lowest = marks.front();
    for (double m : marks) {
        s.sum += m;
        highest = std::max(highest, m);
        lowest = std::min(lowest, m);
    }
    const double mean = s.sum / double(marks.size());
    s.mean = mean;
    s.highest = highest;
    s.lowest = lowest;
    if (marks.size() >= 2) {
        // Two passes: the deviations from the mean, not the difference of
        // two large sums, so that totals far from 0 lose no precision.
        double squares = 0;
        for (double m : marks)
            squares += (m - mean) * (m - mean);
        // For 2, 4 and 6 the mean is 4, the squares add up to 8, and 8 / 2 gives a deviation of 2.
        s.standardDeviation = std::sqrt(squares / double(marks.size() - 1));
    }
    return s;
}

double deviationOrOne(const MarkSummary& summary)
{
    if (!summary.standardDeviation || *summary.standardDeviation == 0) return 1.0;
    return *summary.standardDeviation;
}

int topWithTiesCount(int rowCount, int n, const std::function<bool(int a, int b)>& sameSortValues)
{
    if (n <= 0 || rowCount <= 0) return 0;
    if (n >= rowCount) return rowCount;
    int kept = n;
    // Row n - 1 is the n-th, counting from 0. With n = 2 and values 90, 80, 80, 70, kept grows to
    // 3 and stops at the 70.
    while (kept < rowCount && sameSortValues(n - 1, kept))
        ++kept;
    return kept;
}

} // namespace vendrel::reports
