#pragma once

#include "export/ExportText.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

namespace vendrel::exports {

// The file name the CSV export takes in the data folder when none is given.
inline const QString DefaultCsvFileName = QStringLiteral("EXPORTDATA.csv");

// Writes the rows of `rs` (its view, in order; its own position stays) as
// comma-separated text to `path`, replacing an existing file only once the
// new one is complete. UTF-8 (no byte-order mark), lines ended by CR LF,
// a header of the column names, then one line per row: Null and binary
// values empty, dates as exportDateText, texts through spreadsheetSafeText,
// other values as exportValueText. A name or value holding a
// comma, a double quote, CR or LF is enclosed in double quotes with its
// quotes doubled (RFC 4180). No rows: NothingToWrite and no file.
Result<ExportOutcome> writeCsv(const Recordset& rs, const QString& path, ProgressObserver& progress);

// One CSV field as the writer writes it.
QString csvField(const QString& text);

} // namespace vendrel::exports
