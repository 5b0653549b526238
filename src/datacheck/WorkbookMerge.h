#pragma once

#include "datacheck/MergeOutcome.h"
#include "platform/office/XlsxReader.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace vendrel {

// The worksheets of a workbook, in workbook order (chart sheets left out):
// a worksheet is chosen by its place in this list, from 0, as two sheets
// may carry one name.
Result<QStringList> workbookSheetNames(const QString& file);
// The column list of the worksheet at that place: the shown text of row 1
// in each of its used columns, column 1 first (an empty text for an empty
// header cell), each cut to kListedHeaderChars characters. Neither list
// reads more of the workbook than it shows (office::readWorksheetNames,
// office::readHeaderRow).
inline constexpr int kListedHeaderChars = 255;
Result<QStringList> workbookHeaderTexts(const QString& file, int sheet);

// Keys are compared by the text a cell shows, as the imports show it.
using office::shownCellText;

// One side of a workbook merge: the file, the worksheet (its place among
// the workbook's worksheets, from 0; -1 when not chosen), and its key
// column and two filter columns (sheet column numbers, 0 when not chosen).
struct WorkbookSide
{
    QString file;
    int sheet = -1;
    int key = 0;
    int filter1 = 0;
    int filter2 = 0;
};

struct WorkbookMergeRequest
{
    WorkbookSide source;
    WorkbookSide destination;
};

// The control a refused choice concerns.
enum class WorkbookChoice
{
    None,
    SourceFile,
    DestinationFile,
    SourceSheet,
    SourceKey,
    SourceFilter1,
    SourceFilter2,
    DestinationSheet,
    DestinationKey,
    DestinationFilter1,
    DestinationFilter2
};

// The choices, in the order the frame checks them; a filter chosen on one
// side only is refused, whichever side it is.
MergeOutcome checkWorkbookChoices(const WorkbookMergeRequest& request, WorkbookChoice* concerned);

// What the merge appends to the destination worksheet: the source's header
// row in row 1, and in each destination row whose key finds a source row
// that passes the filters, that row; all right of the destination's used
// columns, from its first column on. Keyed by destination row; each row
// holds only the source cells that have a value or a format, so one
// far-right cell costs one entry, not a row of empty ones.
struct AppendedCell
{
    int column = 0; // the source column, from 1
    QVariant value;
    bool isDate = false; // a day number in a date format (in the 1900 count)
    int style = 0;       // the source cell's format (XlsxCell::styleIndex)
    QString numberFormat = QStringLiteral("General");
    QString formula; // "=C2*2" as the source holds it; empty for a plain value
    int sourceRow = 0;
};

// A formula pasted `rows` rows down and `columns` columns right, as a paste
// moves it: its relative references move with it, the parts marked with $
// stay, and a reference moved off the sheet becomes #REF!. Texts in quotes
// and function names are left alone.
QString movedFormula(const QString& formula, int rows, int columns);
struct AppendedRows
{
    int firstColumn = 0;                     // the destination's first new column
    int width = 0;                           // the source's used columns
    std::map<int, QList<AppendedCell>> rows; // cells in column order
};
// Source keys are indexed once. A key matches a whole source key cell,
// letter case aside; the destination key is trimmed, the source key not.
// Filters compare both sides trimmed and letter case aside, each in its own
// column; an empty filter cell on either side gives the row nothing.
AppendedRows appendedRows(const office::XlsxSheet& source, const office::XlsxSheet& destination,
                          const WorkbookMergeRequest& request,
                          const std::function<void(int row)>& progress = {});

struct WorkbookMergeReport
{
    int rowsFilled = 0;  // destination rows that got a source row
    QString writtenFile; // the merged workbook
};

// Joins the workbooks after checkWorkbookChoices passed. The destination
// .xlsx is changed by rewriting only its worksheet's XML, so its other
// sheets, formats and formulas stay; the new file replaces it through a
// temporary file, its other parts copied without being unpacked, so the
// workbook is saved in place and a failure leaves it as it was.
// A worksheet protected against changes, or one without room right of its
// columns for the source's, fails the merge and is left as it was. An old
// .xls destination cannot be rewritten: it stays as it is, and its sheets'
// values with the appended cells become "<name>-merged.xlsx" beside it.
MergeOutcome mergeWorkbooks(const WorkbookMergeRequest& request, WorkbookMergeReport* report,
                            const std::function<void(int row, int rows)>& progress = {});

} // namespace vendrel
