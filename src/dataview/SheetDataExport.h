#pragma once

#include "dataview/LayoutRules.h"
#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vendrel {

// Messages of the sheet-data export, by language text number.
namespace SheetExportMessage {
inline constexpr int NoRecordsFound = 700;    // "NO RECORDS FOUND!"
inline constexpr int BrowseMergeFile = 1173;  // "BROWSE EXCEL FILE FOR MERGE!"
inline constexpr int SelectWorksheet = 1219;  // "SELECT EXCEL WORKSHEET!"
inline constexpr int SelectIdColumn = 1220;   // "SELECT ID MATCH FIELD!"
inline constexpr int EnterExportName = 1192;  // "ENTER THE EXPORT FILE NAME!"
inline constexpr int NoFieldsTicked = 1194;   // "FIELD(S) ARE NOT SELECTED FOR EXPORT!" (and "... SUMMARY!")
inline constexpr int UnableToConnect = 1245;  // "UNABLE TO CONNECT!"
inline constexpr int InvalidSheet = 1119;     // "INVALID SHEET!"
inline constexpr int Exported = 1235;         // "SHEET DATA EXPORTED!"
inline constexpr int ExportedOpenFile = 1236; // "SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?"
inline constexpr int Formatting = 1093;       // "Formating"
inline constexpr int Exporting = 1094;        // "Exporting"
inline constexpr int ServerUnreachable = 604; // "UNABLE TO CONNECT WITH SQL SERVER!"
inline constexpr int MissingColumns = 1100;   // "SOME FIELDS ARE NOT FOUND IN SQL TABLE, CONTINUE?"
inline constexpr int DataExported = 1101;     // "DATA EXPORTED."
} // namespace SheetExportMessage

// What the operator is told of an unexpected failure: "ERROR#", the
// number and the description on its own line, or the description alone
// for a failure without a number of its own.
QString unexpectedFailureText(const Error& error);

// The file types of the export panel, by their stored numbers.
enum class SheetExportType
{
    Excel = 0,
    Xml = 1,
    Access = 2,
    Csv = 3,
    ServerTable = 4
};

// The ticks of the field list when the panel fills it: on the server
// reading store every column; otherwise the first column and every column
// after position 7 (the seven fixed columns and the form-number block come
// first) but one named FINFO1 in any case. A layout's export rule adds and
// removes positions.
std::vector<bool> defaultExportTicks(const QStringList& columns, bool serverStore, const ExportRule* rule);

// The columns the summaries may group by: the ticked ones that are not
// non-block columns, in list order.
QStringList groupByColumns(const QStringList& columns, const std::vector<bool>& ticks);

// The export name becomes a file or table name: refused (with a message
// that says why) when blank, or holding "/", "\", "..", a control character
// or more than 200 characters. Blanks around it are kept.
Status checkExportName(const QString& name);

// The worksheets of a merge workbook (an .xlsx when its name ends in
// "xlsx", in any case, otherwise an .xls), in workbook order (chart sheets
// left out). Error 1245 (UnableToConnect) for a workbook that cannot be read.
Result<QStringList> mergeWorkbookSheets(const QString& path);
// The worksheet at that place (from 0) in that list, its first row naming
// the columns: by place, as two sheets may carry one name. Error 1245 as
// above; error 1119 for a worksheet the workbook does not hold.
Result<Recordset> mergeWorksheet(const QString& path, int sheet);

// What the export merges in: the worksheet's rows and its column holding
// the form number.
struct MergeSource
{
    Recordset rows;
    QString idColumn;
};

// The export table: the ticked columns of the shown table (with its types
// and sizes, nullable) in its row order, then one "XL" column per worksheet
// column, filled from the first worksheet row whose ID column holds the
// row's form number (compared as texts, blanks around them ignored); rows
// without one keep Null there.
Result<Recordset> buildExportTable(const Recordset& shown, const QStringList& tickedColumns,
                                   const std::optional<MergeSource>& merge, ProgressObserver& progress);

struct SheetFileExport
{
    SheetExportType type = SheetExportType::Excel;
    QString name;       // the export name, checked
    QString dataFolder; // ends in "/"
    qint64 sheetId = 0;
    // Excel only.
    QString groupFields;  // "F001,F002"
    QString summaryCodes; // "1,11"
    bool charts = false;
    QString compareDefinitions;
    QStringList linkColumns;
    int fileLink = 0; // program setting 602/61
    QString openPassword;
    const ExportRule* rule = nullptr;
};

struct SheetFileOutcome
{
    QString file;      // the file written (the last one of per-form workbooks)
    int files = 0;     // files written
    QStringList notes; // what a workbook left out, for the log
    // A writer that failed: the text for the system's plain message box
    // (writerFailureText); nothing more is said.
    QString writerFailure;
    // A CSV writer's failure, logged under "CMD-EXPCSV" before its message.
    std::optional<Error> csvFailure;
};

// The file an export of that type and name writes.
QString sheetExportFile(SheetExportType type, const QString& dataFolder, const QString& name);

// Whether the file an export of that type and name replaces can go (the
// workbook, XML and CSV types; a workbook's earlier ".xls" file too): not
// where a folder stands in its place, its folder keeps it or the file is
// made immutable. The refusal is the operator's message.
Status checkOldExportFile(SheetExportType type, const QString& dataFolder, const QString& name);

// Writes the export table to the file of its type in the data folder: a
// workbook (with colour rules, links and summaries, or as the layout's rule
// says), an XML file, a database file with the table FRMDATA, or a CSV
// file. An old file is replaced only by a complete new one.
Result<SheetFileOutcome> writeSheetFile(const Recordset& exportTable, const SheetFileExport& request,
                                        ProgressObserver& progress);

} // namespace vendrel
