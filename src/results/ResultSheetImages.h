#pragma once

#include "export/SheetImageExport.h"
#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

#include <QString>

namespace vendrel::results {

// Which sheets an export of one test's question responses copies beside it.
struct BestSheetsRequest
{
    qint64 testId = 0;  // the folder is SHEETS_<test> in the data folder
    QString dataFolder; // ends with "/"
    QString siteCode;   // site 604's school layout names and ranks candidates its own way
    int count = 0;      // program setting 602/63: how many candidates; 0 or less: all
};

// Copies the scanned sheets of the export's best candidates (by "TOTR",
// identified by "STID"; at site 604 by "Total" and "Student Unique ID") as
// 100-dpi JPEG files into SHEETS_<test> of the data folder, making it when
// missing. `readRows` are the test's read rows (FRMID, FILENM, C1N,
// SHEETID). An export without those columns copies nothing.
Result<exports::SheetImageSummary> copyBestSheets(const Recordset& exportRows, const Recordset& readRows,
                                                  const BestSheetsRequest& request,
                                                  ProgressObserver& progress);

} // namespace vendrel::results
