#pragma once

#include "export/DatabaseFileWriter.h"
#include "export/ExportFormat.h"
#include "export/ExportText.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

namespace vendrel::exports {

// Where an export goes, whichever writer the format picks.
struct RecordsetFileTarget
{
    QString folder;   // ends with "/"
    QString fileName; // CSV and XML: the file; Access: the database file
    QString table;    // dBASE: the table (and file) name; Access: the table
};

// Writes `rs` with the writer of the export format of program setting 23:
// CSV, XML, dBASE III or IV, or a new Access database file. Excel workbooks
// have a writer of their own; asked for here, the export fails.
Result<ExportOutcome> writeRecordsetFile(const Recordset& rs, ExportFormat format,
                                         const RecordsetFileTarget& target, ProgressObserver& progress);

} // namespace vendrel::exports
