/*
 * Turns the shown table into an export table and writes that as a workbook, XML, CSV or database
 * file. buildExportTable copies the ticked columns and, if asked, joins worksheet columns to them
 * by form number; writeSheetFile then takes the result and hands it to the writer for the
 * requested type. sheetExportFile is the common source of the target path, so the check for an
 * undeletable old file and the writing agree on it. Refused input comes back as an Error, while a
 * writer's failure comes back as text inside a normal outcome, so a caller has to look at both.
 */
#include "dataview/SheetDataExport.h"

#include "dataview/WideTable.h"
#include "export/CsvWriter.h"
#include "export/DatabaseFileWriter.h"
#include "export/WorkbookWriter.h"
#include "export/XmlWriter.h"
#include "platform/office/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vendrel {

namespace {

// Longer names make paths and server names that some file systems and the
// server cut or refuse.
constexpr int MaxExportNameLength = 200;

// Both the split into one workbook per form and the merge with a worksheet go by this column.
const QString FormColumn = QStringLiteral("FRMID");

// The merge key of a value: numbers as an export writes them, so that a
// worksheet column of numbers finds the form number "1234".
QString mergeKey(const QVariant& value)
{
    return exports::trimBlanks(exports::exportValueText(value));
}

// The COMPARE items as the workbook's row comparisons, one pair of columns
// each ("TOTAL,<>,F010,F011" compares TOTAL with F010 and with F011), kept
// only where the export table holds both columns: the definitions name the
// shown table's columns, of which only the ticked ones are exported, and the
// workbook refuses a rule on a missing column.
QString exportedComparisons(const QString& definitions, const Recordset& table)
{
    QStringList kept;
    for (const QString& item : definitions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(','));
        // An item needs a base column, an operator and at least one column to compare with; a
        // shorter one, or one whose base column is not exported, is dropped whole.
        if (parts.size() < 3 || table.fieldIndex(parts[0]) < 0) continue;
        // With F011 unticked, "TOTAL,<>,F010,F011" gives "TOTAL,<>,F010"; with both ticked it
        // gives "TOTAL,<>,F010;TOTAL,<>,F011".
        for (int i = 2; i < parts.size(); ++i)
            if (table.fieldIndex(parts[i]) >= 0)
                kept << parts[0] + QLatin1Char(',') + parts[1] + QLatin1Char(',') + parts[i];
    }
    return kept.join(QLatin1Char(';'));
}

// Keeps the given order and joins the columns with commas; the result is empty when none of them
// is exported.
QString exportedColumns(const QStringList& columns, const Recordset& table)
{
    QStringList kept;
    for (const QString& c : columns)
        if (table.fieldIndex(c) >= 0) kept << c;
    return kept.join(QLatin1Char(','));
}

// Writes either one workbook per form or a single one with colours, links and summary. A writer
// failure ends the work at once and is returned in the outcome; in the per-form case the workbooks
// finished before it stay on the disk and stay counted.
Result<SheetFileOutcome> writeWorkbooks(const Recordset& table, const SheetFileExport& request,
                                        ProgressObserver& progress)
{
    exports::WorkbookOptions options;
    options.openPassword = request.openPassword;
    SheetFileOutcome outcome;
    const ExportRule* rule = request.rule;
    if (rule && rule->perFormWorkbooks) {
        // One workbook per form, each with the rows of its form and nothing else.
        QStringList forms;
        QSet<QString> seen;
        // The table is const, so the rows are walked on a clone. Forms are gathered in the order
        // of their first row, which is also the order the files are written in.
        Recordset walk = table.clone();
        for (walk.moveFirst(); !walk.eof(); walk.moveNext()) {
            const QString form = walk.text(FormColumn);
            if (seen.contains(form)) continue;
            seen.insert(form);
            // The form number becomes part of a file name.
            if (Status s = checkExportName(request.name + QLatin1Char('_') + form); !s)
                return Error(s.error().number,
                             QStringLiteral("Form %1: %2").arg(form, s.error().description));
            forms << form;
        }
        // Every combined name has passed its check by now, so an unusable form number fails the
        // export before the first file exists. The length limit applies to the whole: a name of
        // 196 characters with form 1234 makes 196 + 1 + 4 = 201 and is refused.
        for (const QString& form : forms) {
            exports::WorkbookSheetSource sheet;
            sheet.records = table.clone();
            // The filter holds `form` by reference, which is sound because the sheet does not
            // outlive this turn of the loop. Only the records are set, so colours, links and
            // summary of the request do not reach per-form workbooks.
            sheet.records.setFilter([&form](const Recordset& r) { return r.text(FormColumn) == form; });
            const QString file =
                request.dataFolder + request.name + QLatin1Char('_') + form + QStringLiteral(".xlsx");
            auto written = exports::writeWorkbook({sheet}, file, options, progress);
            if (!written) {
                outcome.writerFailure = exports::writerFailureText(written.error());
                return outcome;
            }
            outcome.notes << written->notes;
            // The outcome names the last workbook written; `files` tells how many there are.
            outcome.file = file;
            ++outcome.files;
        }
        return outcome;
    }
    exports::WorkbookSheetSource sheet;
    sheet.records = table.clone();
    // Fixed rules replace the COMPARE comparisons and the link columns together: neither is passed
    // on when a rule brings its own fields, values and colours.
    if (rule && rule->fixedWorkbookRules) {
        sheet.colours.fields = (*rule->fixedWorkbookRules)[0];
        sheet.colours.values = (*rule->fixedWorkbookRules)[1];
        sheet.colours.colours = (*rule->fixedWorkbookRules)[2];
    } else {
        const QString comparisons = exportedComparisons(request.compareDefinitions, table);
        // Under a file link without comparisons the fields and colours both stay empty, and only
        // the link columns below take effect.
        if (!comparisons.isEmpty() || request.fileLink != 0) {
            sheet.colours.fields = comparisons;
            if (!comparisons.isEmpty()) sheet.colours.colours = QStringLiteral("3");
        }
        if (request.fileLink != 0) sheet.linkFields = exportedColumns(request.linkColumns, table);
    }
    sheet.summary.groupFields = request.groupFields;
    // Summary codes are passed on only together with group fields; without a grouping they are
    // blanked.
    sheet.summary.summaryCodes = request.groupFields.isEmpty() ? QString() : request.summaryCodes;
    sheet.summary.charts = request.charts;
    sheet.summary.sheetLayoutId = int(request.sheetId);
    const QString file = sheetExportFile(SheetExportType::Excel, request.dataFolder, request.name);
    auto written = exports::writeWorkbook({sheet}, file, options, progress);
    if (!written) {
        outcome.writerFailure = exports::writerFailureText(written.error());
        return outcome;
    }
    outcome.notes = written->notes;
    // With nothing to write, the outcome keeps its notes but has an empty file name and a count of
    // 0, and that is not reported as a failure.
    if (written->outcome == exports::ExportOutcome::Written) {
        outcome.file = file;
        outcome.files = 1;
    }
    return outcome;
}

} // namespace

// Refusals raised in this code carry -1 and show their text alone. A positive number goes in
// front, separated by a carriage return: 3265 gives "ERROR#3265", the return, then the
// description.
QString unexpectedFailureText(const Error& error)
{
    if (error.number <= 0) return error.description;
    return QStringLiteral("ERROR#%1\r%2").arg(error.number).arg(error.description);
}

// A server store ticks everything and ignores the rule. Otherwise the ticks go by position, so the
// columns must come in the order of the shown table; a rule's indexes count from 0 in that same
// order.
std::vector<bool> defaultExportTicks(const QStringList& columns, bool serverStore, const ExportRule* rule)
{
    std::vector<bool> ticks(size_t(columns.size()), serverStore);
    if (serverStore) return ticks;
    for (int i = 0; i < columns.size(); ++i) {
        // The first column (FRMID), and every column after the seven fixed
        // ones and the form-number block (FINFO) but FINFO1.
        bool ticked = i == 0 || (i > 7 && columns[i].toUpper() != QLatin1String("FINFO1"));
        if (rule && rule->excludes(i)) ticked = false;
        // Extra ticks are applied after the exclusions, so a column that is in both ends up
        // ticked.
        if (rule && std::find(rule->extraTicks.begin(), rule->extraTicks.end(), i) != rule->extraTicks.end())
            ticked = true;
        ticks[size_t(i)] = ticked;
    }
    return ticks;
}

// Offers the ticked columns that belong to a block. A tick list shorter than the column list is
// allowed: the columns beyond its end count as unticked.
QStringList groupByColumns(const QStringList& columns, const std::vector<bool>& ticks)
{
    QStringList out;
    for (int i = 0; i < columns.size() && size_t(i) < ticks.size(); ++i)
        if (ticks[size_t(i)] && !isNonBlockColumn(columns[i])) out << columns[i];
    return out;
}

// A blank name has its own message number, so it can be told from an unusable one, which gets -1
// and a reason. The first reason found is the one reported.
Status checkExportName(const QString& name)
{
    if (exports::trimBlanks(name).isEmpty())
        return Error(SheetExportMessage::EnterExportName, QStringLiteral("ENTER THE EXPORT FILE NAME!"));
    QString why;
    // The name is joined directly to the data folder, so a separator could lead the file out of
    // it. The ".." test looks anywhere in the name, which means "a..b" is refused as well.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        why = QStringLiteral("it may not hold \"/\" or \"\\\"");
    else if (name.contains(QLatin1String("..")))
        why = QStringLiteral("it may not hold \"..\"");
    else if (std::any_of(name.begin(), name.end(),
                         [](QChar c) { return c.category() == QChar::Other_Control; }))
        why = QStringLiteral("it may not hold control characters");
    else if (name.size() > MaxExportNameLength)
        why = QStringLiteral("it may have at most %1 characters").arg(MaxExportNameLength);
    if (why.isEmpty()) return {};
    return Error(-1, QStringLiteral("The export name cannot be used as a file or table name: %1.").arg(why));
}

namespace {

// The merge workbook, read by its name as such workbooks have always been
// opened; a workbook that cannot be read is the panel's "UNABLE TO CONNECT!".
Result<office::XlsxWorkbookContents> openMergeWorkbook(const QString& path)
{
    auto book = office::readWorkbookByName(path);
    if (!book) return Error(SheetExportMessage::UnableToConnect, book.error().description);
    return book;
}

} // namespace

Result<QStringList> mergeWorkbookSheets(const QString& path)
{
    auto book = openMergeWorkbook(path);
    if (!book) return book.error();
    return book->worksheetNames();
}

// Opens the workbook again instead of keeping it from mergeWorkbookSheets, so a sheet number
// chosen from that list may no longer exist, and then gives INVALID SHEET.
Result<Recordset> mergeWorksheet(const QString& path, int sheet)
{
    auto book = openMergeWorkbook(path);
    if (!book) return book.error();
    const office::XlsxSheet* found = book->worksheet(sheet);
    if (!found) return Error(SheetExportMessage::InvalidSheet, QStringLiteral("INVALID SHEET!"));
    return office::worksheetRecordset(*found, true);
}

// Copies the shown rows in their order, keeping each one whether or not the worksheet has a match
// for it. The ticked columns come first in the order given, followed by all worksheet columns.
// Both sources are cloned, so the caller's recordsets keep their position.
Result<Recordset> buildExportTable(const Recordset& shown, const QStringList& tickedColumns,
                                   const std::optional<MergeSource>& merge, ProgressObserver& progress)
{
    QList<RecordsetField> fields;
    std::vector<int> sourceColumns;
    for (const QString& name : tickedColumns) {
        const int index = shown.fieldIndex(name);
        if (index < 0) return Error(-1, QStringLiteral("The shown table has no column %1.").arg(name));
        RecordsetField f = shown.field(index);
        // The export columns are all made nullable, so an empty value fits even where the shown
        // column would not allow it.
        f.nullable = true;
        fields << f;
        sourceColumns.push_back(index);
    }
    // This is tested before the merge columns are added, so a worksheet alone does not make an
    // export.
    if (fields.isEmpty())
        return Error(SheetExportMessage::NoFieldsTicked,
                     QStringLiteral("FIELD(S) ARE NOT SELECTED FOR EXPORT!"));

    // The merge rows by form number, the first row of a key winning: one
    // pass over the worksheet instead of a search per shown row.
    QHash<QString, int> mergeRowOfKey;
    Recordset sheet;
    // The worksheet columns start behind the ticked ones: with 3 ticked and 2 from the worksheet,
    // the ticked ones are 0 to 2 and the worksheet's 3 and 4.
    const int firstMergeColumn = int(fields.size());
    if (merge) {
        sheet = merge->rows.clone();
        const int idColumn = sheet.fieldIndex(merge->idColumn);
        if (idColumn < 0)
            return Error(SheetExportMessage::SelectIdColumn,
                         QStringLiteral("The worksheet has no column %1.").arg(merge->idColumn));
        for (const RecordsetField& f : sheet.fields()) {
            RecordsetField column = f;
            // The prefix keeps worksheet columns apart from shown ones of the same name: a
            // worksheet's FRMID becomes XLFRMID. The ID column was looked up above by its name
            // without the prefix.
            column.name = QStringLiteral("XL") + f.name;
            column.nullable = true;
            fields << column;
        }
        for (sheet.moveFirst(); !sheet.eof(); sheet.moveNext()) {
            const QString key = mergeKey(sheet.value(idColumn));
            if (!mergeRowOfKey.contains(key)) mergeRowOfKey.insert(key, sheet.absolutePosition());
        }
    }

    Recordset table = Recordset::inMemory(fields);
    Recordset source = shown.clone();
    const int total = source.recordCount();
    int done = 0;
    // The form number is read from the shown table and not from the export table, so the merge
    // works with FRMID unticked. If the shown table has no such column, the worksheet columns stay
    // unfilled.
    const int formColumn = source.fieldIndex(FormColumn);
    // The bar runs over the shown rows from 0, a step for each row copied.
    progress.progress(0, total, QString());
    for (source.moveFirst(); !source.eof(); source.moveNext()) {
        table.addNew();
        for (size_t i = 0; i < sourceColumns.size(); ++i)
            table.setValue(int(i), source.value(sourceColumns[i]));
        if (merge && formColumn >= 0) {
            const auto match = mergeRowOfKey.constFind(mergeKey(source.value(formColumn)));
            // The stored position leads straight back to the worksheet row; one row may serve
            // several readings of the same form. Without a match the worksheet columns keep what
            // addNew gave them.
            if (match != mergeRowOfKey.constEnd()) {
                sheet.setAbsolutePosition(*match);
                for (int c = 0; c < sheet.fieldCount(); ++c)
                    table.setValue(firstMergeColumn + c, sheet.value(c));
            }
        }
        progress.progress(++done, total, QString());
    }
    if (Status s = table.updateBatch(); !s) return s.error();
    // Adding rows leaves the position at the end, so the table is set back to its first row for
    // whoever reads it next.
    table.moveFirst();
    return table;
}

// Folder and name are joined as they stand, so the folder must end with its separator. A server
// table has no file and gives an empty string.
QString sheetExportFile(SheetExportType type, const QString& dataFolder, const QString& name)
{
    switch (type) {
    case SheetExportType::Xml:
        return dataFolder + name + QStringLiteral(".xml");
    case SheetExportType::Access:
        return exports::databaseFilePath({dataFolder, name, QStringLiteral("FRMDATA")});
    case SheetExportType::Csv:
        return dataFolder + name + QStringLiteral(".csv");
    case SheetExportType::ServerTable:
        return QString();
    case SheetExportType::Excel:
        break;
    }
    // The ".xls" name is only the starting point: workbookFileName settles the path the workbook
    // really gets.
    return exports::workbookFileName(dataFolder + name + QStringLiteral(".xls"), dataFolder);
}

namespace {

// Whether the file at the path could be deleted: its folder lets entries
// go and the file itself is not made immutable or append-only (which even
// the superuser's delete respects).
bool removable(const QFileInfo& old)
{
    // A real directory is not something a file delete can clear away. A link to one passes, since
    // only the link would go.
    if (old.isDir() && !old.isSymLink()) return false;
    const QByteArray folder = QFile::encodeName(old.absolutePath());
    // On Linux, deleting an entry takes write and search permission on its folder, not on the file
    // itself.
    if (::access(folder.constData(), W_OK | X_OK) != 0) return false;
    if (old.isSymLink()) return true; // the link goes, not what it names
    // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer, O_NOFOLLOW
    // refuses a link, and O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(old.absoluteFilePath()).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true; // unreadable, yet its folder lets it go
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    // Not every file system supports these flags. When they cannot be read, the permission on the
    // folder decides alone and the file counts as removable.
    return !known || (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
}

} // namespace

// Only tests whether an old file could go; nothing is deleted here. Database files and server
// tables are passed without a look.
Status checkOldExportFile(SheetExportType type, const QString& dataFolder, const QString& name)
{
    if (type != SheetExportType::Excel && type != SheetExportType::Xml && type != SheetExportType::Csv)
        return {};
    const Error denied(-1, QStringLiteral("Access Denied, Close all programs and try again!"));
    // A workbook also deletes the earlier export's file under the ".xls" name.
    if (type == SheetExportType::Excel) {
        const QFileInfo earlier(dataFolder + name + QStringLiteral(".xls"));
        // A directory under the ".xls" name is no obstacle here, because only a file or a link
        // counts.
        if ((earlier.isFile() || earlier.isSymLink()) && !removable(earlier)) return denied;
    }
    const QFileInfo old(sheetExportFile(type, dataFolder, name));
    // exists() follows links and is false for one whose target is gone, so links are asked about
    // separately. A directory at the final path is denied, as removable refuses it.
    if ((old.exists() || old.isSymLink()) && !removable(old)) return denied;
    return {};
}

// Checks the name again itself, so it does not rely on the caller having done so. The workbook
// type branches off early because it may produce several files and notes; the others write one
// file each.
Result<SheetFileOutcome> writeSheetFile(const Recordset& exportTable, const SheetFileExport& request,
                                        ProgressObserver& progress)
{
    if (Status s = checkExportName(request.name); !s) return s.error();
    if (request.type == SheetExportType::Excel) return writeWorkbooks(exportTable, request, progress);
    const QString file = sheetExportFile(request.type, request.dataFolder, request.name);
    // The starting value is never read: each case either assigns a result or returns.
    Result<exports::ExportOutcome> written = exports::ExportOutcome::NothingToWrite;
    switch (request.type) {
    case SheetExportType::Xml:
        written = exports::writeXml(exportTable, file, progress);
        break;
    case SheetExportType::Csv:
        written = exports::writeCsv(exportTable, file, progress);
        break;
    case SheetExportType::Access:
        // The same three parts go into databaseFilePath in sheetExportFile; they must stay alike,
        // or the outcome would name a different file from the one written.
        written = exports::writeDatabaseTable(
            exportTable, {request.dataFolder, request.name, QStringLiteral("FRMDATA")}, progress);
        break;
    default:
        return Error(-1, QStringLiteral("A server table is no file."));
    }
    SheetFileOutcome outcome;
    if (!written) {
        outcome.writerFailure = exports::writerFailureText(written.error());
        // CSV failures are also kept as the Error itself, so the caller has its number as well as
        // the text.
        if (request.type == SheetExportType::Csv) outcome.csvFailure = written.error();
        return outcome;
    }
    // An export with nothing to write returns without a failure and with `files` at 0, which is
    // how a caller tells it from a written file.
    if (*written == exports::ExportOutcome::Written) {
        outcome.file = file;
        outcome.files = 1;
    }
    return outcome;
}

} // namespace vendrel
