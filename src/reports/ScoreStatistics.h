#pragma once

#include <QList>

#include <functional>
#include <optional>
#include <span>

namespace vendrel::reports {

// The aggregates of the result compilation that neither SQLite nor
// PostgreSQL computes the way the earlier engine did (its sample standard
// deviation of fewer than two values is Null; its TOP n keeps the rows tied
// with the n-th), computed here once for every report that needs them.

// Count, sum, mean, highest, lowest and sample standard deviation of a set of
// marks. An empty set has count 0 and no mean, highest or lowest.
struct MarkSummary
{
    int count = 0;
    double sum = 0;
    std::optional<double> mean;
    std::optional<double> highest;
    std::optional<double> lowest;
    // Sample (n - 1) standard deviation; none for fewer than two marks.
    std::optional<double> standardDeviation;
};

MarkSummary summarizeMarks(std::span<const double> marks);
inline MarkSummary summarizeMarks(const QList<double>& marks)
{
    return summarizeMarks(std::span<const double>(marks.constData(), size_t(marks.size())));
}

// The standard deviation the item statistics divide by: the sample standard
// deviation, or 1 when it is missing (fewer than two marks) or 0, so that no
// figure is divided by zero.
double deviationOrOne(const MarkSummary& summary);

// How many of rowCount rows, already in the order of the query, a "TOP n"
// keeps: the first n and every following row whose sort values equal those
// of the n-th (sameSortValues(a, b) compares rows a and b by the ORDER BY
// columns). All rows when n is at least the row count; none for n <= 0.
int topWithTiesCount(int rowCount, int n, const std::function<bool(int a, int b)>& sameSortValues);

} // namespace vendrel::reports
