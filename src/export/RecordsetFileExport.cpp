/*
 * Picks the writer for an export format and hands its result, success or failure, back unchanged.
 * CSV and XML get one full path, while dBASE and Access get the folder and the names separately.
 */
#include "export/RecordsetFileExport.h"

#include "export/CsvWriter.h"
#include "export/DbaseWriter.h"
#include "export/XmlWriter.h"

#include <QDir>

namespace vendrel::exports {

Result<ExportOutcome> writeRecordsetFile(const Recordset& rs, ExportFormat format,
                                         const RecordsetFileTarget& target, ProgressObserver& progress)
{
    switch (format) {
    case ExportFormat::Csv:
        return writeCsv(rs, QDir(target.folder).filePath(target.fileName), progress);
    case ExportFormat::Xml:
        return writeXml(rs, QDir(target.folder).filePath(target.fileName), progress);
    case ExportFormat::DBase3:
        // dBASE ignores target.fileName: the writer derives its file names from the table name.
        return writeDbase(rs, target.folder, target.table, DbaseVersion::Three, progress);
    case ExportFormat::DBase4:
        return writeDbase(rs, target.folder, target.table, DbaseVersion::Four, progress);
    case ExportFormat::Access:
        return writeDatabaseTable(rs, {target.folder, target.fileName, target.table, true, false}, progress);
    case ExportFormat::Excel:
        break;
    }
    // Reached for Excel, and also for a number outside the enumeration that was cast to
    // ExportFormat.
    return Error(-1, QStringLiteral("Excel workbooks are not written by the recordset file writers."));
}

} // namespace vendrel::exports
