#pragma once

#include "platform/Error.h"
#include "reading/ReadingSessionRequest.h"

#include <QString>

namespace vendrel {

// The names a batch's choice gives its value store and reading log:
//   test 12 on sheet 231:   OMRVALUE_231(12).mdb, suffix "_231(12)", 231(12).log
//   forms on sheet 231:     OMRVALUE_231.mdb,     suffix "_231",     231.log
//   series S on sheet 231:  OMRVALUE_231_S.mdb,   suffix "_231_S",   231_S.log
struct ValueStoreNames
{
    QString databaseFile; // per-sheet value database, in the data folder
    QString sqlSuffix;    // of the server's read-data tables
    QString logFile;      // reading log, in the data folder

    QString dataTable() const { return QStringLiteral("TBLDATA") + sqlSuffix; }
    QString valuesTable() const { return QStringLiteral("TBLVALUES") + sqlSuffix; }
    QString photosTable() const { return QStringLiteral("TBLPHOTOS") + sqlSuffix; }
};

// The names for the layout `sheetId` (the base sheet) and the choice. A
// series code that is empty or holds other characters than letters, digits
// and "_" is refused: it becomes part of a file and a table name.
Result<ValueStoreNames> valueStoreNames(const ReadingSessionRequest& choice, qint64 sheetId);

} // namespace vendrel
