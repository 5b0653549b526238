#pragma once

#include "export/ExportText.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

namespace vendrel::exports {

// Where the database-file export puts a recordset: a table of an Access
// database file, which the program keeps as an SQLite file under the Access
// name.
struct DatabaseTableTarget
{
    QString folder;   // ends with "/"
    QString fileName; // ".mdb" is added unless it already ends so (any case)
    QString table;
    // Start from a new, empty file (an existing one is replaced); otherwise
    // the existing file is kept and changed.
    bool replaceFile = true;
    // Keep an existing table and add the rows to it, by column position;
    // otherwise an existing table is dropped and made again.
    bool append = false;
};

// The Access column type of a recordset column: SMALLINT, INTEGER, REAL,
// FLOAT, MONEY, DATETIME, BIT, BYTE, LONG, LONGBINARY, TEXT(n) up to 255
// characters, else MEMO (also for kinds Access has no type for).
QString accessColumnType(const RecordsetField& field);

// The file the target names.
QString databaseFilePath(const DatabaseTableTarget& target);

// Writes the rows of `rs` into the target table, columns named as the
// recordset's with "." as "_", texts without leading and trailing blanks.
// The file is changed as a copy beside it that replaces it only once every
// row is in, so a failure leaves the old file as it was. No rows:
// NothingToWrite and no file.
Result<ExportOutcome> writeDatabaseTable(const Recordset& rs, const DatabaseTableTarget& target,
                                         ProgressObserver& progress);

} // namespace vendrel::exports
