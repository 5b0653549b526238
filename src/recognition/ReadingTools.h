#pragma once

#include "recognition/IndexMarks.h"
#include "recognition/SheetReader.h"

#include <QString>

#include <optional>

namespace vendrel {

// What "RE-READ" makes of the three typed values: the values, or the
// message for the first box that does not hold a number.
struct ReadAgainEntry
{
    std::optional<ReadAgainValues> values;
    int messageNumber = 0; // 581 THR, 582 Y1, 583 Y2
    QString message;       // English text of that message
    int field = -1;        // 0 THR, 1 Y1, 2 Y2: the box to focus
};

// Checks the read-again panel's boxes in the order THR, Y1, Y2. A value is
// a decimal number (blanks around it allowed), rounded to the nearest whole
// number; one that does not fit the 16-bit fields counts as not a number.
ReadAgainEntry parseReadAgainValues(const QString& threshold, const QString& leftShift,
                                    const QString& rightShift);

// The custom index: the threshold to read with, and the left marks moved
// down by Y1 and the right marks by Y2 (negative: up), before the skew test.
void applyCustomIndex(IndexMarks& marks, int& threshold, const ReadAgainValues& values);

} // namespace vendrel
