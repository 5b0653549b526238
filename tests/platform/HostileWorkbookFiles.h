#pragma once

#include <QByteArray>
#include <QString>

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
    StreamChainLoops,       // the stream's last sector points back to its first
    DirectoryAtTable,       // the directory's first sector is the allocation table
    StreamLargerThanFile,   // the stream claims a gigabyte
    DirectoryCircle,        // the stream's entry is its own left sibling
    TableOutsideFile,       // the allocation table's sector lies past the end
};
QByteArray compoundWorkbook(CompoundDamage damage);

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
