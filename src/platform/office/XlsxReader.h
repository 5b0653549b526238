#pragma once

#include "platform/Error.h"
#include "platform/db/Recordset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace vendrel::office {

// What an .xlsx workbook holds, as far as the program reads workbooks back:
// the cells with their values, formulas (with the result the writer cached),
// number formats, fills and bold fonts, the hyperlinks, the conditional
// formats, row heights and column widths, and the pictures and charts placed
// on each sheet. Rows and columns count from 1, as the sheet shows them.

struct XlsxCell
{
    // A QString, a double or a bool; null for a cell without a value.
    QVariant value;
    // "=COUNTA(B2:B11)"; empty for a plain value.
    QString formula;
    // "General", "@", "dd-mmm-yyyy" ...
    QString numberFormat = QStringLiteral("General");
    // The solid fill as 0xRRGGBB, when the cell has one.
    std::optional<unsigned> fill;
    bool bold = false;
    // The cell's format: its index among the workbook's cell formats (0 for
    // a .xls workbook's cells).
    int styleIndex = 0;

    QString text() const { return value.toString(); }
};

struct XlsxConditionalRule
{
    QString range; // "B12:F12"
    QString type;  // "expression", "cellIs", "top10" ...
    QString op;    // "greaterThan" ... for cellIs
    QStringList formulas;
    std::optional<unsigned> fill; // 0xRRGGBB
    int priority = 0;
    int rank = 0;         // top10: how many values
    bool bottom = false;  // top10: the smallest rather than the largest
    bool percent = false; // top10: rank is a percentage
};

// A picture or a chart on a sheet: the cell of its top left corner and its
// size in points; for a chart, the chart part and the colours its series
// are filled with (0xRRGGBB, in series order; none for the default).
struct XlsxDrawingObject
{
    bool isChart = false;
    int row = 0;
    int column = 0;
    double widthPoints = 0;
    double heightPoints = 0;
    // Where a cell-anchored object ends: the cell (1-based, as row and
    // column) and how far into it, in EMU; 0 for an absolute anchor.
    int endRow = 0;
    int endColumn = 0;
    qint64 endRowOffset = 0;
    qint64 endColumnOffset = 0;
    QString chartPart;
    QList<std::optional<unsigned>> seriesFills;
    QStringList seriesValues; // the series' value references ("'Charts Data'!$B$4:$B$5")
    bool hasTitle = false;
    QString titleText; // the chart title's own text; empty for none or a bare reference
};

struct XlsxSheet
{
    QString name;
    bool isChartSheet = false;
    QHash<quint64, XlsxCell> cells;
    QHash<quint64, QString> links; // hyperlink targets by cell
    QList<XlsxConditionalRule> conditionalRules;
    QHash<int, double> rowHeights;   // points, rows whose height was set
    QHash<int, double> columnWidths; // characters, columns whose width was set
    QList<XlsxDrawingObject> drawings;
    int lastRow = 0;
    int lastColumn = 0;

    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    // The cell, or nullptr when the sheet has nothing there.
    const XlsxCell* cell(int row, int column) const;
    // The value's text; empty for a missing cell.
    QString text(int row, int column) const;
    QString link(int row, int column) const { return links.value(key(row, column)); }
};

struct XlsxWorkbookContents
{
    QList<XlsxSheet> sheets; // in workbook order
    // The workbook counts its days from 1904. Its dates are kept in the
    // 1900 count all the same (a date cell's value is the day number of every
    // other workbook's date); a value written back into it goes the other way.
    bool date1904 = false;
    // The first sheet of that name; two sheets may carry one name.
    const XlsxSheet* sheet(const QString& name) const;
    QStringList sheetNames() const;
    // The worksheets (chart sheets left out), as a window lists them to
    // choose one by its place: the one at `position` from 0, or nullptr.
    const XlsxSheet* worksheet(int position) const;
    QStringList worksheetNames() const;
};

// What reading one workbook may take, whatever its parts say: the bytes
// all its parts inflate to together, the things kept (cells with something
// in them, shared texts, styles, links, rules, drawings), and what those
// cost in memory (a cell some 160 bytes, a text 48 and two a character).
struct XlsxReadLimits
{
    qint64 xmlBytes = 256 * 1024 * 1024;
    qint64 items = 4'000'000;
    // 0: as the file's size allows (documentMemoryBudget).
    qint64 memoryBytes = 0;
};

// Reads the whole workbook. Fails for a file that is no .xlsx package (an
// encrypted workbook among them: it says so), for one whose parts cannot be
// read whole (damaged, cut off, a zip bomb, beyond the limits: the message
// names the part), for a sheet reaching beyond the format's last row or
// column, and for a text of more than a million characters (no cell holds
// one). A number cell whose text is no finite number ("nan", "inf",
// "1e400") keeps that text as its value. A workbook of the 1904 date system
// has its dates brought to the 1900 count; a date cell written as its ISO
// text (t="d") is kept as a date. Cells holding nothing (no value, formula
// or format) are not kept.
Result<XlsxWorkbookContents> readXlsxWorkbook(const QString& path, const XlsxReadLimits& limits = {});

// Reads the cell values of a BIFF .xls workbook (Excel 5 to 2003) into the
// same contents: the worksheets in workbook order with the values their
// records hold (a formula's as last calculated) and the number formats of
// numbers, so that dates are day numbers with a date format, as an .xlsx
// workbook holds them. Fills, links and drawings are not read. Every record
// is checked against the bytes there are; the workbook's cells and texts
// take from one budget as in readXlsxWorkbook. Fails for a
// password-protected, damaged or too large file (it says which).
Result<XlsxWorkbookContents> readXlsWorkbook(const QString& path);

// Reads a workbook of either kind, told apart by its content, not its name
// (an .xlsx saved as ".xls" is read all the same).
Result<XlsxWorkbookContents> readWorkbook(const QString& path);

// Reads a workbook the operator named, told apart by its name as the
// program has always opened such workbooks: a name ending in "xlsx" (any
// case) is read as an .xlsx workbook, any other name as an .xls (BIFF)
// workbook, so a macro workbook (.xlsm) or an .xlsx named ".xls" fails.
Result<XlsxWorkbookContents> readWorkbookByName(const QString& path);

// What a window lists of a workbook of either kind before it reads it
// whole. The worksheets' names in workbook order (chart sheets left out):
// of an .xlsx only its workbook part is read.
Result<QStringList> readWorksheetNames(const QString& path);
// The texts row 1 shows (shownCellText) in each used column of the
// worksheet at `position` (from 0, among the worksheets), each cut to
// `maxChars` characters: of an .xlsx only that worksheet is read, and of it
// only row 1 kept (the other rows walked for the columns they use), with the
// shared texts kept cut as well; so a row 1 of some megabytes of text lists
// in little memory.
Result<QStringList> readHeaderRow(const QString& path, int position, int maxChars);

// The number format a workbook of either kind means by a built-in format
// number (14 -> "mm-dd-yy"); "General" for one that is not built in.
QString builtInNumberFormat(int id);

// A date of a workbook counting its days from 1904 in the 1900 count the
// readers keep every date in (1,462 days later, and in that calendar, which
// holds a 29 February 1900, a day less before March 1900); and back, for a
// date pasted into such a workbook.
double serialFrom1904(double serial1904);
double serialTo1904(double serial1900);

// Whether a number format shows a date: a day or year part outside quoted
// texts, escapes and bracketed colours or conditions.
bool isDateFormat(const QString& format);
// Whether a number format shows a time: hours or seconds outside quoted
// texts and escapes, or an elapsed time in brackets ([h], [mm], [ss]).
bool isTimeFormat(const QString& format);
// Whether a number format shows the month alone ("mmmm", "mmm"): an m
// outside quoted texts with no year, day, hour or second beside it.
bool isMonthFormat(const QString& format);

// The text a cell shows, one way for every reader of workbooks (imports,
// merges, column lists): texts as they are, numbers in up to 15 significant
// digits, dates (numbers from 0 to the year 9999 in a date format) as
// yyyy-MM-dd with the time (HH:mm:ss) when there is one, numbers in a time
// format without a date as HH:mm:ss (the time of day; in an elapsed format
// such as [h]:mm all the hours; a time before 0 with its sign), each time
// with the second's fraction its format shows ("mm:ss.0": 00:01:00.5); a
// date before 30 December 1899 (a negative number in a date format) as
// yyyy-MM-dd; a number in a format of the month alone ("mmmm", "mmm") as
// that format shows the month (March, Mar); TRUE and FALSE; empty for no
// cell or no value. Dates follow the workbook's 1900 calendar: day 1 is
// 1 January 1900 and day 60 its 29 February ("1900-02-29").
QString shownCellText(const XlsxCell* cell);

// How a table takes a number in a time format: as the time it shows, or
// as the number it is (marks that were given a time format).
enum class TimeCells
{
    AsText,
    AsNumbers,
};

// A worksheet as an in-memory recordset, as imports and merges read a
// workbook: with headerRow the first row names the columns (a blank name
// becomes "F" and the column number), otherwise the columns are F1, F2 ...
// and every row is a record. A column of numbers only is a Double column, of
// dates only a Date column, of true/false only a Boolean column; any other
// column (times, months and dates before 1899-12-30 or on the 1900
// calendar's 29 February among them) is text, each cell as shownCellText
// shows it; with TimeCells::AsNumbers a time counts as the number it is.
// Rows without any
// value or formula are left out. Fails for a sheet so sparse that its rows
// times its columns are far more values than it holds cells (more than 16
// values a cell, once past two million values), or more than eight million.
Result<Recordset> worksheetRecordset(const XlsxSheet& sheet, bool headerRow,
                                     TimeCells times = TimeCells::AsText);

// The cells of a sheet (below its header row when it has one) holding a
// date before 30 December 1899: shown and imported as the text of their
// date, which the import says.
int datesBeforeDayZero(const XlsxSheet& sheet, bool headerRow);

// "B12" -> (12, 2); nothing for a text that is no cell reference.
std::optional<std::pair<int, int>> parseCellReference(QStringView reference);
// (12, 2) -> "B12".
QString cellReference(int row, int column);
// 2 -> "B".
QString columnLetters(int column);

} // namespace vendrel::office
