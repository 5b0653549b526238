#pragma once

#include "candidates/CandidateRecords.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/report/ReportDocument.h"

#include <QDateTime>
#include <QString>

#include <vector>

// The candidate list put out of the program: the printed list, the
// workbook export's table and file name, and the copy to the exchange server.
namespace vendrel {
class ProgressObserver;
}

namespace vendrel::candidates {

// The report the printed list takes.
inline const QString CandidateListReport = QStringLiteral("6STUDENT");

// The printed list's rows: every column of T609STUDENT for a group (every
// candidate for an empty group), in candidate-ID order.
Result<Recordset> candidatePrintRows(const Connection& db, const QString& group);
// Its headings: the organisation, "LIST OF RECORDS", and "All Records" or
// "Selected Records [<group>]".
report::ReportHeadings candidateListHeadings(const QString& organisation, const QString& group);

// The workbook of the export: "CANDIDATE ddMMyy HHmm.xlsx" in the data folder.
QString candidateExportFileName(const QDateTime& when);
// The export's table: the five fields of a group's candidates in
// candidate-ID order, named by the field labels (ID left out), held in memory.
Result<Recordset> candidateExportTable(const Connection& db, const QString& group, const FieldLabels& labels);
// Writes the export's table to the workbook file, locked with the open
// password unless it is empty. What the writer had to change on the way is
// logged under "CAND-EXPORT".
Status writeCandidateWorkbook(const Recordset& table, const QString& file, const QString& openPassword,
                              ProgressObserver& progress);

// Replaces T609STUDENT of a server connection (made there when missing) by
// these rows, in their order, in one transaction: the table is emptied and
// refilled, or left as it was when any row is refused (a value longer than
// the server's 50 characters). Rows without candidate ID or name are left
// out; the server numbers the rows itself.
Status copyCandidatesToServer(const Connection& server, const std::vector<CandidateRow>& rows);

} // namespace vendrel::candidates
