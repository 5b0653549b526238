#pragma once

#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::scoring {

struct SeriesSplitReport
{
    QList<qint64> testsWritten; // per-test value databases made anew
    QStringList notices;        // why something was skipped
};

// Splits the value database of a series (OMRVALUE_<sheet>_<series>.mdb) into
// per-test value databases (OMRVALUE_<sheet>(<test>).mdb) with the test's
// read rows and pictures. A per-test file is made only when it is missing or
// older than the series file; it is written under a temporary name and then
// renamed over the old one, so a failure never leaves a half-written file.
// A series without a layout, a missing series file or one that does not
// open is skipped.
SeriesSplitReport splitSeriesDatabase(const Connection& db, const QString& dataFolder, const QString& series);

} // namespace vendrel::scoring
