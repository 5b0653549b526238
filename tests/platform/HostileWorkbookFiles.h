#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::test {

// Workbooks that attack their reader, made in code: .xlsx packages from
// their parts, and .xls compound files sector by sector. The workbook
// reader's tests and its fuzz targets share them.

struct WorkbookPart
{
    QString name;
    QByteArray content;
};
using WorkbookParts = std::vector<WorkbookPart>;

// The parts of a one-sheet workbook ("Data") around the given worksheet
// XML; a shared-strings or styles part with a relationship to it when given.
WorkbookParts workbookParts(const QByteArray& sheetXml, const QByteArray& sharedStrings = {},
                            const QByteArray& styles = {});
// The parts of a workbook of these worksheets ("Data1", "Data2" ...).
WorkbookParts sheetsParts(const std::vector<QByteArray>& sheetXmls);
// The package with the part's headers claiming that it inflates to `size` bytes.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& part, quint32 size);
// A worksheet holding the given <sheetData> content.
QByteArray worksheet(const QByteArray& sheetData, const QByteArray& beforeData = {},
                     const QByteArray& afterData = {});
// Shared strings holding the given <si> items.
QByteArray sharedStrings(const QByteArray& items);
// The parts packed into an .xlsx (a zip archive).
QByteArray xlsxPackage(const WorkbookParts& parts);

// A compound file holding one stream, "Workbook", of 4096 bytes: a BIFF8
// workbook of one sheet, "Data", whose A1 reads "Ann" and B1 2.5. Laid out
// in 512-byte sectors: the allocation table in sector 0, the directory in
// 1, the stream in 2 to 9.
enum class CompoundDamage
{
    None,
    StreamChainLoops,     // the stream's last sector points back to its first
    DirectoryAtTable,     // the directory's first sector is the allocation table
    StreamLargerThanFile, // the stream claims a gigabyte
    DirectoryCircle,      // the stream's entry is its own left sibling
    TableOutsideFile,     // the allocation table's sector lies past the end
};
QByteArray compoundWorkbook(CompoundDamage damage);

// One sheet of a BIFF8 workbook: its name and its records between its BOF
// and EOF; the offset its entry names, when not where it begins.
struct BiffSheet
{
    QByteArray name;
    QByteArray records;
    quint32 offset = 0;
};
// A BIFF8 workbook of these sheets, with these shared texts, in a compound
// file of its own; its cell formats 16 on have the built-in number formats
// given (21 "h:mm:ss", 46 "[h]:mm:ss", 14 a date ...).
QByteArray biffWorkbook(const std::vector<BiffSheet>& sheets, const QStringList& texts,
                        const std::vector<quint16>& cellFormats = {});
// The stream in a compound file, as its "Workbook".
QByteArray compoundFile(QByteArray stream);
// The workbook stream of a BIFF8 workbook of these sheets.
QByteArray biffStreamOf(const std::vector<BiffSheet>& sheets, const QStringList& texts);
// A stream of less than 4,096 bytes in a compound file, as its "Workbook",
// kept as small streams are: in 64-byte sectors of the root's own stream.
QByteArray smallStreamCompoundFile(const QByteArray& stream);
// Records of a sheet: a number or a shared text at (row, column) from 0,
// and the claim of a sheet's size.
QByteArray numberRecord(quint16 row, quint16 column, double value, quint16 xf = 15);
QByteArray textRecord(quint16 row, quint16 column, quint32 sharedText);
QByteArray dimensions(quint32 rows, quint16 columns);
// A formula at (row, column) whose result is a text, held by the STRING
// record that follows it (and the records between them).
QByteArray textFormulaRecord(quint16 row, quint16 column);
// What may come between such a formula and its text: the shared formula
// (SHRFMLA) a filled-down formula starts, an array formula (ARRAY), a data
// table (TABLE); and the STRING record itself.
enum class FormulaFollower
{
    SharedFormula,
    ArrayFormula,
    DataTable
};
QByteArray formulaFollowerRecord(FormulaFollower kind, quint16 row, quint16 column);
QByteArray stringRecord(const QString& text);

// A one-sheet workbook of the 1904 date system: its A1 holds the day number
// `value` in the date format "yyyy-mm-dd", written as the 1904 count holds it.
WorkbookParts date1904Workbook(const QByteArray& value, const QByteArray& date1904 = "1");

// One hostile workbook and what the reader does with it: refused with an
// error naming `refusal`, or read, when `refusal` is null, so that the first
// sheet's cell (row, column) reads `text`.
struct HostileWorkbook
{
    const char* name;
    WorkbookParts parts; // an .xlsx made of these parts ...
    QByteArray file;     // ... or this file as it is
    const char* refusal;
    int row = 0, column = 0;
    QString text;

    QByteArray bytes() const { return parts.empty() ? file : xlsxPackage(parts); }
};
// Each is refused or read within a second and 300 MB.
std::vector<HostileWorkbook> hostileWorkbooks();
// The same for those whose parts inflate to 64 MiB from a few hundred
// kilobytes (they take seconds to make).
std::vector<HostileWorkbook> largeHostileWorkbooks();

// A workbook whose sheet holds a drawing anchored at the given column text.
WorkbookParts drawingAnchoredAt(const QByteArray& column);

} // namespace vendrel::test
