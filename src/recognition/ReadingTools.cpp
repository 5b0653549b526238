/*
 * Turns the typed read-again texts into numbers, and moves a sheet's index marks by the accepted
 * values. Parsing keeps no state and touches no marks, so a refused entry leaves the sheet's marks
 * and threshold as they were.
 */
#include "recognition/ReadingTools.h"

#include <cmath>
#include <limits>

namespace vendrel {

namespace {

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Texts such as "nan" can parse as numbers, and a NaN would slip through the range test below,
    // since comparisons with it are false.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v); // halves to the even neighbour
    if (r < std::numeric_limits<qint16>::min() || r > std::numeric_limits<qint16>::max()) return std::nullopt;
    return int(r);
}

} // namespace

ReadAgainEntry parseReadAgainValues(const QString& threshold, const QString& leftShift,
                                    const QString& rightShift)
{
    ReadAgainEntry entry;
    const auto thr = wholeNumber(threshold);
    const auto y1 = wholeNumber(leftShift);
    const auto y2 = wholeNumber(rightShift);
    // Only the first bad box is reported, and values stays empty unless all three parsed.
    if (!thr) {
        entry = {std::nullopt, 581, QStringLiteral("INVALID THR VALUE!"), 0};
    } else if (!y1) {
        entry = {std::nullopt, 582, QStringLiteral("INVALID Y1 VALUE!"), 1};
    } else if (!y2) {
        entry = {std::nullopt, 583, QStringLiteral("INVALID Y2 VALUE!"), 2};
    } else {
        entry.values = ReadAgainValues{*thr, *y1, *y2};
    }
    return entry;
}

void applyCustomIndex(IndexMarks& marks, int& threshold, const ReadAgainValues& values)
{
    threshold = values.threshold;
    // Unequal shifts tilt the page: 3 left and -2 right change the height difference between the
    // sides by 5.
    for (Corner c : {Corner::LeftTop, Corner::LeftBottom}) {
        marks.at(c).y += values.leftShift;
        marks.at(c).centreY += values.leftShift;
    }
    for (Corner c : {Corner::RightTop, Corner::RightBottom}) {
        marks.at(c).y += values.rightShift;
        marks.at(c).centreY += values.rightShift;
    }
}

} // namespace vendrel
