#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <optional>

namespace vendrel {

// The number of series digits (setting 34): 0 when the row is missing, Null,
// not a whole number or outside 0..255.
int readSeriesDigits(const Connection& db);

// The series of a test: its identifier without the last seriesDigits digits,
// or "0" when the identifier has no more digits than that. 1507 with 2
// digits is "15"; 5 with 2 digits is "0".
QString testSeries(qint64 testId, int seriesDigits);

// A test identifier typed by the operator: blanks are ignored and the rest
// must be digits forming a whole number from 1 to 2147483647. Nothing for
// anything else (empty, letters, a sign, a fraction, too large).
std::optional<qint64> parseTestId(const QString& typed);

} // namespace vendrel
