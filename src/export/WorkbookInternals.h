#pragma once

// What the workbook writer shares between its data sheets, its summary
// rows and its chart sheets. Not part of the export library's interface.

#include "export/WorkbookRules.h"
#include "export/WorkbookWriter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <xlsxwriter.h>

namespace vendrel::exports::workbook {

// What a record's value becomes in its cell.
struct CellContent
{
    enum Type
    {
        Empty,
        Number,
        Text,
        Date,
        Boolean,
        Picture
    };
    Type type = Empty;
    double number = 0;
    QString text; // the text a formula's criterion compares with
    QDateTime date;
    bool boolean = false;
    QByteArray bytes;
};

CellContent cellContent(const QVariant& value, const RecordsetField& field);

// The cell formats of one workbook, made once per kind and fill colour.
class WorkbookFormats
{
public:
    enum Kind
    {
        General,
        Text,
        Date,
        Link,
        Header,
        Bold
    };
    explicit WorkbookFormats(lxw_workbook* workbook) : m_workbook(workbook) {}
    // A cell format; colourIndex 0 for no fill.
    lxw_format* cell(Kind kind, int colourIndex);
    // The fill of a conditional format.
    lxw_format* conditionalFill(int colourIndex);

private:
    lxw_workbook* m_workbook;
    QHash<int, lxw_format*> m_cells;
    QHash<int, lxw_format*> m_conditional;
};

// libxlsxwriter's colour for 0xRRGGBB (its 0 means "no colour").
lxw_color_t lxwColour(unsigned rgb);

// Where the records of one source stand: one segment per data sheet.
struct DataSegment
{
    QString sheetName;
    lxw_worksheet* sheet = nullptr;
    int firstRow = 0; // 0-based sheet rows of its first and last record
    int lastRow = -1;
    bool empty() const { return lastRow < firstRow; }
};

struct DataSheetLayout
{
    QList<DataSegment> segments;
    // The row under the last record on the last data sheet (0-based).
    int nextRow = 1;
    const DataSegment& last() const { return segments.last(); }
};

// The group columns and summary rows the chart sheets plot.
struct SummaryPlacement
{
    int firstGroupColumn = -1; // 0-based; -1 when no field is a group field
    int lastGroupColumn = -1;
    int countRow = -1;  // "COUNT OF VALUES" (or "TOTAL" of a tally), 0-based; -1 when none
    int sumRow = -1;    // "SUM OF VALUES"
    QString countLabel; // what the count row's first cell says
};

// The rows the summary will take under the records (to keep room on the
// last sheet).
int summaryRowCount(const WorkbookSummaryRules& rules, const QStringList& groupValues);
// The group values the per-value summary rows need (none when the codes ask
// for no such rows), sorted as their labels are.
QStringList summaryGroupValues(const Recordset& rs, const WorkbookSummaryRules& rules);

// The single-choice tally's per-record formula cell and header.
void writeTallyHeader(lxw_worksheet* sheet, int fieldCount, WorkbookFormats& formats, bool styled);
Status writeTallyRowFormula(lxw_worksheet* sheet, int row, int fieldCount, int filledCells);

// The summary rows (or the tally's total row) under the records.
Result<SummaryPlacement> writeSummaryRows(WorkbookFormats& formats, const Recordset& rs,
                                          const WorkbookSummaryRules& rules, const QStringList& groupValues,
                                          const DataSheetLayout& layout);

// The sheets "Charts", "Charts Data", "Count of Values" and "Sum of Values".
Status writeChartSheets(lxw_workbook* workbook, WorkbookFormats& formats, const Recordset& rs,
                        const WorkbookSummaryRules& rules, const DataSheetLayout& layout,
                        const SummaryPlacement& placement);

// A range of records in formula form, qualified by its sheet when it lies
// on another sheet than `onSheet`: "B2:B11", "Sheet1!B2:B65531".
QString segmentRange(const DataSegment& segment, int column, const QString& onSheet);

Error workbookError(lxw_error error, const QString& what);

} // namespace vendrel::exports::workbook
