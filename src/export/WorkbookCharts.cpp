/*
 * Adds the chart sheets of a workbook export. writeChartSheets first computes one table per group
 * field, then writes the tables as cells to "Charts Data", puts a column chart for each of them on
 * "Charts", and last adds the chart sheets drawn from the count and sum rows of the data sheet.
 * The charts refer to cell ranges, so a table's position (firstRow, column, lastRow) must be the
 * same for writeGrid and addTableChart. Plain fields use the left columns and value fields the
 * right ones on both sheets.
 */
#include "export/WorkbookInternals.h"

#include <QMap>

#include <algorithm>

namespace vendrel::exports::workbook {

namespace {

// Both names are also used in messages, and the second one in the chart ranges, so a sheet and the
// references to it cannot drift apart.
const QString ChartsSheet = QStringLiteral("Charts");
const QString ChartsDataSheet = QStringLiteral("Charts Data");
constexpr unsigned RedRgb = 0xFF0000;
// A chart of "Charts" is 3.5 by 2 inches; libxlsxwriter's default chart is
// 480 by 288 pixels at 96 dpi.
constexpr double ChartXScale = 3.5 * 96 / 480;
// The scales come to 0.7 and about 0.667, which makes a chart 336 by 192 pixels.
constexpr double ChartYScale = 2.0 * 96 / 288;
// In characters of the default font: 47.29 * 7 pixels plus 5 of padding is 336 pixels, the width
// of a chart.
constexpr double ChartCellWidth = 47.29;
// In points: 144 / 72 = 2 inches, the height of a chart.
constexpr double ChartRowHeight = 144;

// One computed table of "Charts Data": what a pivot table of the group
// field would show.
struct ChartTable
{
    int column = 0;   // 0 for plain group fields, 4 for value fields
    int firstRow = 0; // 0-based
    QString rowFieldName;
    QString caption;
    // labels, labelValues and figures run in parallel: entry i of each belongs to the same item.
    // labelValues keeps numbers as numbers for the cells.
    QStringList labels;
    QList<QVariant> labelValues;
    QList<double> figures;
    double total = 0;
    bool red = false;
    bool hasRowField() const { return !rowFieldName.isEmpty(); }
    // With a row field the table has a header, one row per label and a total row: from firstRow 2
    // with 3 labels the last row is 2 + 1 + 3 = 6. Without one it is just the caption and the
    // total below it.
    int lastRow() const { return hasRowField() ? firstRow + 1 + int(labels.size()) : firstRow + 1; }
};

// Items as a pivot table orders them: numbers first by value, then texts
// without regard to case, "(blank)" last.
bool itemBefore(const std::pair<QString, CellContent>& a, const std::pair<QString, CellContent>& b)
{
    const bool aBlank = a.second.text.isEmpty();
    const bool bBlank = b.second.text.isEmpty();
    // When just one of the two is blank, a comes first only if b is the blank one.
    if (aBlank != bBlank) return bBlank;
    const bool aNumber = a.second.type == CellContent::Number;
    const bool bNumber = b.second.type == CellContent::Number;
    // When just one of the two is a number, a comes first only if it is that number.
    if (aNumber != bNumber) return aNumber;
    if (aNumber) return a.second.number < b.second.number;
    return a.second.text.compare(b.second.text, Qt::CaseInsensitive) < 0;
}

// Adds up the column dataField in one pass over a clone, so the caller's position stays. With a
// rowField the figures are also grouped by that column's values; a negative rowField gives the
// total alone and leaves rowFieldName empty, which is what hasRowField tests.
ChartTable computeTable(const Recordset& source, int dataField, int rowField, bool count)
{
    Recordset rs = source.clone();
    const QList<RecordsetField> fields = rs.fields();
    ChartTable table;
    QHash<QString, std::pair<CellContent, double>> groups;
    QStringList order;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const CellContent data = cellContent(rs.value(dataField), fields[dataField]);
        // When counting, a row with any text adds 1 and an empty one 0. When summing, a value that
        // is not a number adds 0.
        const double figure =
            count ? (data.text.isEmpty() ? 0 : 1) : (data.type == CellContent::Number ? data.number : 0);
        table.total += figure;
        if (rowField < 0) continue;
        const CellContent item = cellContent(rs.value(rowField), fields[rowField]);
        // Values that differ only in case share a group, shown in the spelling met first: "Yes"
        // followed by "yes" gives one item "Yes" with both figures.
        const QString key = item.text.toLower();
        auto it = groups.find(key);
        if (it == groups.end()) {
            it = groups.insert(key, {item, 0});
            // A QHash has no dependable order, so the order of first appearance is kept apart; the
            // stable sort below then leaves items that compare equal in that order.
            order.append(key);
        }
        it->second += figure;
    }
    if (rowField < 0) return table;
    std::vector<std::pair<QString, CellContent>> items;
    for (const QString& key : order)
        items.emplace_back(key, groups.value(key).first);
    std::stable_sort(items.begin(), items.end(), itemBefore);
    table.rowFieldName = fields[rowField].name;
    for (const auto& [key, item] : items) {
        table.labels.append(item.text.isEmpty() ? QStringLiteral("(blank)") : item.text);
        // A number stays a number in its cell; texts use the label, so an empty item shows
        // "(blank)" in the cell too.
        table.labelValues.append(item.type == CellContent::Number ? QVariant(item.number)
                                                                  : QVariant(table.labels.last()));
        table.figures.append(groups.value(key).second);
    }
    return table;
}

// Collects the cells of the tables in a sorted map before writing any. Tables of both kinds can
// share a row (both start at row 2, in columns 0 and 4), and writing them table by table would go
// back to rows already passed.
Status writeGrid(lxw_worksheet* sheet, WorkbookFormats& formats, const QList<ChartTable>& tables)
{
    QMap<int, QMap<int, std::pair<QVariant, bool>>> grid; // row -> column -> (value, bold)
    for (const ChartTable& t : tables) {
        if (t.hasRowField()) {
            grid[t.firstRow][t.column] = {t.rowFieldName, true};
            grid[t.firstRow][t.column + 1] = {t.caption, true};
            for (qsizetype i = 0; i < t.labels.size(); ++i) {
                grid[t.firstRow + 1 + int(i)][t.column] = {t.labelValues[i], false};
                grid[t.firstRow + 1 + int(i)][t.column + 1] = {t.figures[i], false};
            }
            grid[t.lastRow()][t.column] = {QStringLiteral("Grand Total"), true};
            grid[t.lastRow()][t.column + 1] = {t.total, true};
        } else {
            grid[t.firstRow][t.column] = {t.caption, true};
            grid[t.firstRow + 1][t.column] = {t.total, false};
        }
    }
    // Row after row: the sheet is written row by row.
    for (auto row = grid.cbegin(); row != grid.cend(); ++row) {
        // The inner map is sorted as well, so the cells of a row go out from left to right.
        for (auto cell = row->cbegin(); cell != row->cend(); ++cell) {
            const auto& [value, bold] = cell.value();
            lxw_format* format = bold ? formats.cell(WorkbookFormats::Bold, 0) : nullptr;
            // Figures and totals are doubles and become number cells; captions, field names and
            // text labels become strings.
            const lxw_error e =
                value.metaType().id() == QMetaType::Double
                    ? worksheet_write_number(sheet, lxw_row_t(row.key()), lxw_col_t(cell.key()),
                                             value.toDouble(), format)
                    : worksheet_write_string(sheet, lxw_row_t(row.key()), lxw_col_t(cell.key()),
                                             value.toString().toUtf8().constData(), format);
            if (e != LXW_NO_ERROR) return workbookError(e, ChartsDataSheet);
        }
    }
    return {};
}

// libxlsxwriter copies the fill and line settings into the series, so local structs are enough.
void paintRed(lxw_chart_series* series)
{
    lxw_chart_fill fill = {};
    fill.color = RedRgb;
    lxw_chart_line line = {};
    line.color = RedRgb;
    chart_series_set_fill(series, &fill);
    chart_series_set_line(series, &line);
}

// Draws one table as a column chart and anchors it at the given cell of "Charts". The series
// refers to the cells writeGrid filled and holds no figures of its own.
Status addTableChart(lxw_workbook* workbook, lxw_worksheet* chartsSheet, const ChartTable& t, int chartRow,
                     int chartColumn)
{
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_COLUMN);
    if (!chart) return Error(1004, QStringLiteral("Cannot add a chart"));
    // The ranges are left null here and set below by row and column numbers, which avoids building
    // and quoting formula texts.
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (!series) return Error(1004, QStringLiteral("Cannot add a chart series"));
    const QByteArray dataSheet = ChartsDataSheet.toUtf8();
    if (t.hasRowField()) {
        // Leaves out the header and the "Grand Total" row, whose column would dwarf the others.
        // With firstRow 2 and 3 labels the range is rows 3 to 5.
        chart_series_set_categories(series, dataSheet.constData(), lxw_row_t(t.firstRow + 1),
                                    lxw_col_t(t.column), lxw_row_t(t.lastRow() - 1), lxw_col_t(t.column));
        chart_series_set_values(series, dataSheet.constData(), lxw_row_t(t.firstRow + 1),
                                lxw_col_t(t.column + 1), lxw_row_t(t.lastRow() - 1), lxw_col_t(t.column + 1));
        chart_series_set_name_range(series, dataSheet.constData(), lxw_row_t(t.firstRow),
                                    lxw_col_t(t.column + 1));
    } else {
        // A table without a row field gives a single column: its caption is both category and
        // series name, the total below it the value.
        chart_series_set_categories(series, dataSheet.constData(), lxw_row_t(t.firstRow), lxw_col_t(t.column),
                                    lxw_row_t(t.firstRow), lxw_col_t(t.column));
        chart_series_set_values(series, dataSheet.constData(), lxw_row_t(t.firstRow + 1), lxw_col_t(t.column),
                                lxw_row_t(t.firstRow + 1), lxw_col_t(t.column));
        chart_series_set_name_range(series, dataSheet.constData(), lxw_row_t(t.firstRow),
                                    lxw_col_t(t.column));
    }
    if (t.red) paintRed(series);
    // Without this a chart with one series shows the series name as its title.
    chart_title_off(chart);
    lxw_chart_options options = {};
    options.x_scale = ChartXScale;
    options.y_scale = ChartYScale;
    const lxw_error e =
        worksheet_insert_chart_opt(chartsSheet, lxw_row_t(chartRow), lxw_col_t(chartColumn), chart, &options);
    if (e != LXW_NO_ERROR) return workbookError(e, QStringLiteral("Chart on %1").arg(ChartsSheet));
    return {};
}

// A chart sheet of one summary row across the group columns, the header
// texts as categories and the row's label as name and title. The title is
// written as text: a title that only refers to the label cell carries no
// text of its own here (the sheet is written row by row, so the cell's value
// cannot be cached), and LibreOffice then shows "Chart Title".
Status addSummaryChartSheet(lxw_workbook* workbook, const QString& name, const DataSheetLayout& layout,
                            const SummaryPlacement& placement, int row, const QString& label, bool red)
{
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_COLUMN);
    if (!chart) return Error(1004, QStringLiteral("Cannot add a chart"));
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (!series) return Error(1004, QStringLiteral("Cannot add a chart series"));
    // The summary rows stand on the last data sheet of the layout, so the ranges point there.
    const QByteArray dataSheet = layout.last().sheetName.toUtf8();
    // Row 0 of the data sheet holds the header texts.
    chart_series_set_categories(series, dataSheet.constData(), 0, lxw_col_t(placement.firstGroupColumn), 0,
                                lxw_col_t(placement.lastGroupColumn));
    chart_series_set_values(series, dataSheet.constData(), lxw_row_t(row),
                            lxw_col_t(placement.firstGroupColumn), lxw_row_t(row),
                            lxw_col_t(placement.lastGroupColumn));
    // Column 0 of the summary row is where the series takes its name from; the title below gets
    // the same label as text.
    chart_series_set_name_range(series, dataSheet.constData(), lxw_row_t(row), 0);
    chart_title_set_name(chart, label.toUtf8().constData());
    if (red) paintRed(series);
    lxw_chart_font upward = {};
    // Turns the header texts to read from bottom to top, which leaves room for many group columns
    // side by side.
    upward.rotation = -90;
    chart_axis_set_num_font(chart->x_axis, &upward);
    lxw_chartsheet* chartsheet = workbook_add_chartsheet(workbook, name.toUtf8().constData());
    if (!chartsheet) return Error(1004, QStringLiteral("Cannot add the chart sheet %1").arg(name));
    const lxw_error e = chartsheet_set_chart(chartsheet, chart);
    if (e != LXW_NO_ERROR) return workbookError(e, name);
    return {};
}

} // namespace

// Needs the data sheets' layout and the placement of the summary rows, so it comes after those are
// settled. It stops at the first failure and returns it, leaving the sheets added up to then in
// the workbook.
Status writeChartSheets(lxw_workbook* workbook, WorkbookFormats& formats, const Recordset& rs,
                        const WorkbookSummaryRules& rules, const DataSheetLayout& layout,
                        const SummaryPlacement& placement)
{
    const QSet<QString> groupFields = parseGroupFields(rules.groupFields);
    const SummaryCodes codes = parseSummaryCodes(rules.summaryCodes);
    // Either per-value code breaks the tables down by value; otherwise a table is a single total.
    const bool rowFields = codes.countPerValue || codes.sumPerValue;
    // Applies to plain fields only. When both counting and summing are asked for, counting wins.
    const bool countPlain = codes.countPerValue || codes.countOfValues;

    QList<ChartTable> plainTables;
    QList<ChartTable> valueTables;
    // The two kinds are stacked independently, each from the third row of the sheet down.
    int plainRow = 2;
    int valueRow = 2;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        const QString name = rs.fieldName(c);
        if (!groupFields.contains(name.toUpper())) continue;
        // The ending " VAL" marks a value field: it is summed whatever the codes say, and drawn in
        // red on the right.
        if (!name.toUpper().endsWith(QLatin1String(" VAL"))) {
            ChartTable t = computeTable(rs, c, rowFields ? c : -1, countPlain);
            t.caption = (countPlain ? QStringLiteral("Count of ") : QStringLiteral("Sum of ")) + name;
            t.column = 0;
            t.firstRow = plainRow;
            // Leaves two empty rows between tables: one with 3 labels fills rows 2 to 6, and the
            // next starts at 9.
            plainRow = t.lastRow() + 3;
            plainTables.append(t);
        } else {
            QString base = name;
            base.remove(QStringLiteral(" VAL"));
            int candidate = c;
            // A value field is broken down by the field it belongs to: "GRADE VAL" by the values
            // of "GRADE". When that field is not a group field or not in the recordset, it is
            // broken down by its own values.
            if (groupFields.contains(base.toUpper()) && rs.fieldIndex(base) >= 0)
                candidate = rs.fieldIndex(base);
            ChartTable t = computeTable(rs, c, rowFields ? candidate : -1, false);
            t.caption = QStringLiteral("Sum of ") + name;
            t.column = 4;
            t.firstRow = valueRow;
            t.red = true;
            valueRow = t.lastRow() + 3;
            valueTables.append(t);
        }
    }

    lxw_worksheet* chartsSheet = workbook_add_worksheet(workbook, ChartsSheet.toUtf8().constData());
    // Sheets appear in the order they are added, so the data follows the charts it feeds.
    lxw_worksheet* dataSheet = workbook_add_worksheet(workbook, ChartsDataSheet.toUtf8().constData());
    if (!chartsSheet || !dataSheet) return Error(1004, QStringLiteral("Cannot add the chart sheets"));
    if (Status s = writeGrid(dataSheet, formats, plainTables + valueTables); !s) return s;

    // Charts are anchored when the file is closed, from the row heights the
    // library then knows; a sheet written row by row has forgotten them by
    // then and a chart would span some ten default rows over the charts
    // below it. Every row of this sheet is therefore as tall as a chart.
    worksheet_set_default_row(chartsSheet, ChartRowHeight, LXW_FALSE);
    // Chart i of either kind sits in row i, so the longer list decides how many rows are needed: 3
    // plain and 5 value tables take 5 rows.
    const int chartRows = int(std::max(plainTables.size(), valueTables.size()));
    for (int r = 0; r < chartRows; ++r) {
        if (worksheet_set_row(chartsSheet, lxw_row_t(r), ChartRowHeight, nullptr) != LXW_NO_ERROR)
            return Error(1004, QStringLiteral("Cannot size the rows of %1").arg(ChartsSheet));
    }
    // A column is widened only when it gets charts.
    if (!plainTables.isEmpty()) worksheet_set_column(chartsSheet, 0, 0, ChartCellWidth, nullptr);
    if (!valueTables.isEmpty()) worksheet_set_column(chartsSheet, 1, 1, ChartCellWidth, nullptr);
    for (qsizetype i = 0; i < plainTables.size(); ++i) {
        if (Status s = addTableChart(workbook, chartsSheet, plainTables[i], int(i), 0); !s) return s;
    }
    for (qsizetype i = 0; i < valueTables.size(); ++i) {
        if (Status s = addTableChart(workbook, chartsSheet, valueTables[i], int(i), 1); !s) return s;
    }

    // Without a group column on the data sheet there is no range to draw, and the summary chart
    // sheets are left out; this is no failure.
    if (placement.firstGroupColumn < 0) return {};
    // A negative row means that the data sheet has no such summary row, so the code alone is not
    // enough to ask for the chart. The same holds for the sum below.
    if (codes.countOfValues && placement.countRow >= 0) {
        if (Status s = addSummaryChartSheet(workbook, QStringLiteral("Count of Values"), layout, placement,
                                            placement.countRow, placement.countLabel, false);
            !s)
            return s;
    }
    if (codes.sumOfValues && placement.sumRow >= 0) {
        // The title is a fixed text here, while the count chart takes its label from the
        // placement.
        if (Status s = addSummaryChartSheet(workbook, QStringLiteral("Sum of Values"), layout, placement,
                                            placement.sumRow, QStringLiteral("SUM OF VALUES"), true);
            !s)
            return s;
    }
    return {};
}

} // namespace vendrel::exports::workbook
