#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// The four program settings the data window keeps while it is open.
struct DataCheckSettings
{
    int formIdLength = 0; // required length of the Info and Info2 values
    int sorterLength = 0; // required length of the Info1 and Info3 values
    int seriesDigits = 1; // trailing digits of a test identifier that follow its series
    int fileLink = 0;     // which file links the data export writes

    // "Invalid Key Length" has something to check only when a length is set.
    bool keyLengthSet() const { return formIdLength > 0 || sorterLength > 0; }
};

// Reads the settings 7, 13, 34 and 61. A value that is missing or not a
// whole number from 0 to 255 counts as 0 (34: as 1, its seeded value).
Result<DataCheckSettings> loadDataCheckSettings(const Connection& dataDb);

// The branch identifier a station logged in with (stationBranch: kept with
// the program folder); 0 when it has none.
int stationBranchId();

} // namespace vendrel
