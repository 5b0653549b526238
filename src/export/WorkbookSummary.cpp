/*
 * Works out the summary of an export and writes it below the records on the last data sheet, as
 * formulas that carry their computed results along. Before any record is written,
 * summaryGroupValues and summaryRowCount tell the sheet writer how many rows to hold free. In the
 * tally layout the writer then calls writeTallyHeader per sheet and writeTallyRowFormula per
 * record. writeSummaryRows comes last: it walks the records once for the cached figures, then
 * builds formulas over the sheet segments of the layout.
 */
#include "export/WorkbookInternals.h"

#include "platform/office/XlsxReader.h"

#include <algorithm>
#include <vector>

namespace vendrel::exports::workbook {

namespace {

constexpr int Red = 3;
constexpr int Green = 4;

// The group columns (0-based, field order) of a recordset.
QList<int> groupColumns(const Recordset& rs, const QSet<QString>& groupFields)
{
    // The field name is upper-cased before the lookup, so groupFields must hold upper-case names.
    // The indexes come out ascending, and writeSummaryRows relies on that when it takes first()
    // and last() as the outer columns.
    QList<int> columns;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        if (groupFields.contains(rs.fieldName(c).toUpper())) columns.append(c);
    }
    return columns;
}

// The distinct values of the group columns (compared without case, kept
// as first met), in ascending text order: "10" before "9".
QStringList groupValues(const Recordset& source, const QList<int>& columns)
{
    Recordset rs = source.clone();
    QStringList values;
    QSet<QString> seen;
    const QList<RecordsetField> fields = rs.fields();
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        for (int c : columns) {
            const CellContent content = cellContent(rs.value(c), fields[c]);
            // Nulls, blank strings and pictures have no text and form no group. One seen set
            // serves all group columns: "Yes" in one and "yes" in the next give a single value,
            // "Yes".
            if (content.text.isEmpty()) continue;
            const QString key = content.text.toLower();
            if (seen.contains(key)) continue;
            seen.insert(key);
            values.append(content.text);
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

struct ColumnFigures
{
    int nonEmpty = 0;
    double sum = 0;
    int onlyFilled = 0; // tally: records whose one filled cell is this one
    // Keyed by the lower-case cell text: first is the number of records with that text, second the
    // sum of their numbers.
    QHash<QString, std::pair<int, double>> perValue;
};

QString joined(const QStringList& pieces, const QString& separator)
{
    return pieces.join(separator);
}

Status addConditional(lxw_worksheet* sheet, int firstRow, int firstColumn, int lastRow, int lastColumn,
                      lxw_conditional_format& format)
{
    const lxw_error e =
        worksheet_conditional_format_range(sheet, lxw_row_t(firstRow), lxw_col_t(firstColumn),
                                           lxw_row_t(lastRow), lxw_col_t(lastColumn), &format);
    if (e != LXW_NO_ERROR) return workbookError(e, QStringLiteral("Conditional format"));
    return {};
}

// The rules of one summary row: its smallest value above 0 red (an
// expression), its largest green (a top-one rule).
Status markRow(lxw_worksheet* sheet, WorkbookFormats& formats, int row, int firstColumn, int lastColumn,
               bool markSmallest)
{
    // cellReference and columnLetters count from 1, hence the +1. For row 10 and columns 2 to 4,
    // first is C11 and absolute is $C$11:$E$11. first stays relative so that the rule moves on to
    // D11 and E11 for the next cells, while the range must stay fixed for all of them.
    const QString first = office::cellReference(row + 1, firstColumn + 1);
    const QString absolute = QStringLiteral("$%1$%2:$%3$%2")
                                 .arg(office::columnLetters(firstColumn + 1))
                                 .arg(row + 1)
                                 .arg(office::columnLetters(lastColumn + 1));
    // With 0, 5 and 3 in the row, COUNTIF finds one value of 0 or less, so SMALL asks for the 2nd
    // smallest and gives 3. If no value is above 0, SMALL is asked for more values than exist; its
    // error matches no cell and nothing turns red.
    if (markSmallest) {
        // The smallest value above 0 is the one after every value of 0 or
        // less: no array formula, which not every spreadsheet program
        // evaluates as such inside a conditional format.
        const QByteArray smallest = (QLatin1Char('=') + first + QStringLiteral("=SMALL(") + absolute +
                                     QStringLiteral(",COUNTIF(") + absolute + QStringLiteral(",\"<=0\")+1)"))
                                        .toUtf8();
        lxw_conditional_format red = {};
        red.type = LXW_CONDITIONAL_TYPE_FORMULA;
        red.value_string = const_cast<char*>(smallest.constData());
        red.format = formats.conditionalFill(Red);
        if (Status s = addConditional(sheet, row, firstColumn, row, lastColumn, red); !s) return s;
    }
    lxw_conditional_format green = {};
    green.type = LXW_CONDITIONAL_TYPE_TOP;
    green.value = 1;
    green.format = formats.conditionalFill(Green);
    return addConditional(sheet, row, firstColumn, row, lastColumn, green);
}

// cached is stored as the formula's result, which a program can show when it opens the file
// without recalculating, so it has to agree with what the formula yields.
Status writeFormula(lxw_worksheet* sheet, int row, int column, const QString& formula, double cached)
{
    const lxw_error e = worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(column),
                                                    formula.toUtf8().constData(), nullptr, cached);
    if (e != LXW_NO_ERROR)
        return workbookError(e,
                             QStringLiteral("Formula in %1").arg(office::cellReference(row + 1, column + 1)));
    return {};
}

} // namespace

QStringList summaryGroupValues(const Recordset& rs, const WorkbookSummaryRules& rules)
{
    const SummaryCodes codes = parseSummaryCodes(rules.summaryCodes);
    if (isTallyLayout(rules.sheetLayoutId) || !(codes.countPerValue || codes.sumPerValue)) return {};
    return groupValues(rs, groupColumns(rs, parseGroupFields(rules.groupFields)));
}

int summaryRowCount(const WorkbookSummaryRules& rules, const QStringList& groupValues)
{
    if (isTallyLayout(rules.sheetLayoutId)) return 1;
    const SummaryCodes codes = parseSummaryCodes(rules.summaryCodes);
    // This sum must equal the number of rows writeSummaryRows appends. With all four codes on and
    // 3 group values it is 1 + 1 + 3 * 2 = 8.
    return (codes.countOfValues ? 1 : 0) + (codes.sumOfValues ? 1 : 0) +
           int(groupValues.size()) * ((codes.countPerValue ? 1 : 0) + (codes.sumPerValue ? 1 : 0));
}

void writeTallyHeader(lxw_worksheet* sheet, int fieldCount, WorkbookFormats& formats, bool styled)
{
    worksheet_write_string(sheet, 0, lxw_col_t(fieldCount), "INVALID",
                           styled ? formats.cell(WorkbookFormats::Header, 0) : nullptr);
}

Status writeTallyRowFormula(lxw_worksheet* sheet, int row, int fieldCount, int filledCells)
{
    // The count starts at column B, so the first field is left out and a single field leaves
    // nothing to count. With 5 fields, row index 4 gets =COUNTA(B5:E5) in column F. filledCells
    // has to count the same cells.
    if (fieldCount < 2) return {};
    const QString formula =
        QStringLiteral("=COUNTA(B%1:%2%1)").arg(QString::number(row + 1), office::columnLetters(fieldCount));
    return writeFormula(sheet, row, fieldCount, formula, filledCells);
}

Result<SummaryPlacement> writeSummaryRows(WorkbookFormats& formats, const Recordset& source,
                                          const WorkbookSummaryRules& rules, const QStringList& values,
                                          const DataSheetLayout& layout)
{
    Recordset rs = source.clone();
    const QList<RecordsetField> fields = rs.fields();
    const int fieldCount = int(fields.size());
    const QList<int> columns = groupColumns(rs, parseGroupFields(rules.groupFields));
    const bool tally = isTallyLayout(rules.sheetLayoutId);
    const SummaryCodes codes = parseSummaryCodes(rules.summaryCodes);
    SummaryPlacement placement;
    if (!columns.isEmpty()) {
        placement.firstGroupColumn = columns.first();
        placement.lastGroupColumn = columns.last();
    }

    std::vector<bool> isGroupColumn(size_t(fieldCount), false);
    for (int c : columns)
        isGroupColumn[size_t(c)] = true;
    // The figures every formula caches, over all records of all data sheets.
    QHash<int, ColumnFigures> figures;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // The tally needs every cell of the record; the other summaries only the group columns.
        QList<CellContent> contents(fieldCount);
        // filled skips column 0, as the COUNTA range of the tally does. Without the tally it
        // covers just the group columns and feeds onlyFilled, which the tally alone reads.
        int filled = 0;
        for (int c = 0; c < fieldCount; ++c) {
            if (!tally && !isGroupColumn[size_t(c)]) continue;
            contents[c] = cellContent(rs.value(c), fields[c]);
            if (c > 0 && !contents[c].text.isEmpty()) ++filled;
        }
        for (int c : columns) {
            const CellContent& content = contents[c];
            if (content.text.isEmpty()) continue;
            ColumnFigures& f = figures[c];
            ++f.nonEmpty;
            const double number = content.type == CellContent::Number ? content.number : 0;
            f.sum += number;
            auto& perValue = f.perValue[content.text.toLower()];
            ++perValue.first;
            perValue.second += number;
            // With columns B, C and D as group columns, a record filled in C alone has filled == 1
            // and counts for C; one filled in B and C has 2 and counts for neither. The COUNTIFS
            // formula below tests the same two conditions.
            if (filled == 1) ++f.onlyFilled;
        }
    }

    const DataSegment& last = layout.last();
    lxw_worksheet* sheet = last.sheet;
    // nextRow is the row after the last record on the last sheet. That sheet may hold no more than
    // its header, when the one before it filled up with the final record.
    int row = layout.nextRow;
    auto rangesOf = [&](int column) {
        QStringList ranges;
        for (const DataSegment& segment : layout.segments) {
            // An empty segment runs from row index 1 to 0 and would read C2:C1, taking in the
            // header, so it is left out.
            if (!segment.empty()) ranges.append(segmentRange(segment, column, last.sheetName));
        }
        return ranges;
    };

    if (tally) {
        worksheet_write_string(sheet, lxw_row_t(row), 0, "TOTAL", nullptr);
        for (int c : columns) {
            QStringList pieces;
            for (const DataSegment& segment : layout.segments) {
                if (segment.empty()) continue;
                // A COUNTIFS range cannot span several sheets, so each segment gets its own term
                // and the terms are added. Both ranges go through one arg call, so a "%2" inside a
                // sheet name is not taken for a placeholder.
                pieces.append(QStringLiteral("COUNTIFS(%1,\"<>\",%2,\"=1\")")
                                  .arg(segmentRange(segment, c, last.sheetName),
                                       segmentRange(segment, fieldCount, last.sheetName)));
            }
            if (pieces.isEmpty()) continue;
            if (Status s = writeFormula(sheet, row, c, QLatin1Char('=') + joined(pieces, QStringLiteral("+")),
                                        figures.value(c).onlyFilled);
                !s)
                return s.error();
        }
        // The rule goes on each data sheet's own tally column: a count above 1 means that the
        // record is filled in more than one cell beyond its first.
        for (const DataSegment& segment : layout.segments) {
            if (segment.empty() || fieldCount < 2) continue;
            lxw_conditional_format red = {};
            red.type = LXW_CONDITIONAL_TYPE_CELL;
            red.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN;
            red.value = 1;
            red.format = formats.conditionalFill(Red);
            if (Status s = addConditional(segment.sheet, segment.firstRow, fieldCount, segment.lastRow,
                                          fieldCount, red);
                !s)
                return s.error();
        }
        if (!columns.isEmpty()) {
            if (Status s = markRow(sheet, formats, row, placement.firstGroupColumn, placement.lastGroupColumn,
                                   false);
                !s)
                return s.error();
        }
        placement.countRow = row;
        placement.countLabel = QStringLiteral("TOTAL");
        return placement;
    }

    enum class Kind
    {
        CountAll,
        SumAll,
        CountValue,
        SumValue
    };
    struct SummaryRow
    {
        Kind kind;
        QString label;
        QString value;
    };
    QList<SummaryRow> summaryRows;
    if (codes.countOfValues) summaryRows.append({Kind::CountAll, QStringLiteral("COUNT OF VALUES"), {}});
    if (codes.sumOfValues) summaryRows.append({Kind::SumAll, QStringLiteral("SUM OF VALUES"), {}});
    if (codes.countPerValue) {
        for (const QString& g : values)
            summaryRows.append({Kind::CountValue, QStringLiteral("COUNT OF ") + g, g});
    }
    if (codes.sumPerValue) {
        for (const QString& g : values)
            summaryRows.append({Kind::SumValue, QStringLiteral("SUM OF ") + g, g});
    }

    for (const SummaryRow& summary : summaryRows) {
        if (summary.kind == Kind::CountAll) {
            placement.countRow = row;
            placement.countLabel = summary.label;
        }
        if (summary.kind == Kind::SumAll) placement.sumRow = row;
        // If the first column is itself a group column, its cell is needed for the formula and the
        // row gets no label on the sheet.
        if (!columns.contains(0)) {
            const lxw_error e =
                worksheet_write_string(sheet, lxw_row_t(row), 0, summary.label.toUtf8().constData(), nullptr);
            if (e != LXW_NO_ERROR) return workbookError(e, QStringLiteral("Summary label"));
        }
        for (int c : columns) {
            const QStringList ranges = rangesOf(c);
            if (ranges.isEmpty()) continue;
            const ColumnFigures f = figures.value(c);
            const auto perValue = f.perValue.value(summary.value.toLower());
            QString formula;
            double cached = 0;
            switch (summary.kind) {
            case Kind::CountAll:
                formula = QStringLiteral("=COUNTA(%1)").arg(joined(ranges, QStringLiteral(",")));
                cached = f.nonEmpty;
                break;
            case Kind::SumAll:
                formula = QStringLiteral("=SUM(%1)").arg(joined(ranges, QStringLiteral(",")));
                cached = f.sum;
                break;
            case Kind::CountValue:
            case Kind::SumValue: {
                // COUNTIF and SUMIF take a single range, unlike COUNTA and SUM above, which makes
                // one term per segment. SUMIF without a third argument adds the matching cells
                // themselves: "5" found three times gives 15, as perValue.second does.
                const QString function =
                    summary.kind == Kind::CountValue ? QStringLiteral("COUNTIF") : QStringLiteral("SUMIF");
                QStringList pieces;
                for (const QString& range : ranges)
                    pieces.append(
                        QStringLiteral("%1(%2,%3)").arg(function, range, exactCriterion(summary.value)));
                formula = QLatin1Char('=') + joined(pieces, QStringLiteral("+"));
                cached = summary.kind == Kind::CountValue ? perValue.first : perValue.second;
                break;
            }
            }
            if (Status s = writeFormula(sheet, row, c, formula, cached); !s) return s.error();
        }
        if (!columns.isEmpty()) {
            if (Status s =
                    markRow(sheet, formats, row, placement.firstGroupColumn, placement.lastGroupColumn, true);
                !s)
                return s.error();
        }
        ++row;
    }
    return placement;
}

} // namespace vendrel::exports::workbook
