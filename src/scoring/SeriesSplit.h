#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>

#include <optional>

namespace vendrel::scoring {

struct SeriesSplitReport
{
    QList<qint64> testsWritten; // per-test value databases made anew
    // A per-test file that could not be made (its old file in use by another
    // station, a failed read or write): the split stopped there, and the
    // calculation ends with it.
    std::optional<Error> failure;
};

// Splits the value database of a series (OMRVALUE_<sheet>_<series>.mdb) into
// per-test value databases (OMRVALUE_<sheet>(<test>).mdb) with the test's
// read rows and pictures, for every test the series file holds, replacing
// the files made before. Each is written under a temporary name and then
// renamed over the old one, so a failure never leaves a half-written file.
// A series without a layout, a missing series file or one that does not
// open is skipped.
SeriesSplitReport splitSeriesDatabase(const Connection& db, const QString& dataFolder, const QString& series);

} // namespace vendrel::scoring
