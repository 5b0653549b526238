/*
 * Writes small recordsets to workbooks, reads them back and checks the summary rows below the
 * records, the tables computed for charts and the charts themselves. Each test fills a
 * WorkbookSheetSource whose summary holds a group field list, a list of codes, a chart switch and
 * a layout number, passes it to writeAndRead and stops at a failed outcome before it touches the
 * book. On an unsplit sheet record n stands on row n + 1, under the header, so the expected row
 * numbers follow from the number of records. Where sheets are split, the limits in the options
 * decide them as well.
 */
#include "export/WorkbookRules.h"
#include "export/WorkbookWriter.h"
#include "platform/office/XlsxReader.h"
#include "platform/office/ZipPackageReader.h"

#include "ExportTestSupport.h"
#include "WorkbookTestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::office;
using namespace vendrel::test;

namespace {

// Ten records of an identifier and five answers, A in the first six rows
// of Q1 and B in the rest, so the counts differ by column.
Recordset answers()
{
    // The border between A and B moves up one row per field: Q1 has 6 A and 4 B, Q2 has 5 and 5,
    // and Q5 has 2 A and 7 B, its last answer being Null. That one Null makes the count of filled
    // cells differ from the number of records.
    QList<QVariantList> rows;
    for (int r = 0; r < 10; ++r) {
        QVariantList row{QString::number(r + 1)};
        for (int q = 0; q < 5; ++q)
            row.append(r < 6 - q ? "A" : (r == 9 && q == 4 ? QVariant() : QVariant("B")));
        rows.append(row);
    }
    return exportTable(textFields({"ID", "Q1", "Q2", "Q3", "Q4", "Q5"}), rows);
}

// Returns the match number n, counted from 0, among the rules of this range and type, or null when
// there are fewer. The countdown stands last in the condition, so rules of another range or type
// do not use it up. The pointer leads into the sheet and must not outlive it.
const XlsxConditionalRule* ruleOn(const XlsxSheet& sheet, const QString& range, const QString& type,
                                  int n = 0)
{
    for (const XlsxConditionalRule& rule : sheet.conditionalRules) {
        if (rule.range == range && rule.type == type && n-- == 0) return &rule;
    }
    return nullptr;
}

// The XML of a chart as the package holds it.
QString chartXml(const QString& path, const XlsxDrawingObject& chart)
{
    // A package that does not open or a part that is missing gives an empty text, so a check for
    // some content fails instead of the test crashing.
    auto package = ZipPackageReader::open(path);
    if (!package) return QString();
    auto bytes = package->part(chart.chartPart);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

} // namespace

TEST(WorkbookSummary, SummaryRowsCountAndSumEachGroupColumn)
{
    WorkbookSheetSource source;
    source.records = answers();
    // The codes choose the rows: 11 the count of values, 12 their sum, 1 a count for each distinct
    // value. Ten records fill rows 2 to 11, so the four summary rows stand on 12 to 15. The list
    // says "q1" for the field Q1, and column B is found all the same.
    source.summary = {"q1,Q2,Q3,Q4,Q5", "11,12,1", false, 0};
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    const XlsxSheet& s = w->book.sheets[0];
    EXPECT_EQ(s.text(12, 1), "COUNT OF VALUES");
    EXPECT_EQ(s.cell(12, 2)->formula, "=COUNTA(B2:B11)");
    EXPECT_EQ(s.cell(12, 2)->value, 10.0);
    // Column F is Q5, whose tenth answer is Null, and COUNTA passes over empty cells.
    EXPECT_EQ(s.cell(12, 6)->value, 9.0);
    EXPECT_EQ(s.text(13, 1), "SUM OF VALUES");
    EXPECT_EQ(s.cell(13, 2)->formula, "=SUM(B2:B11)");
    EXPECT_EQ(s.text(14, 1), "COUNT OF A");
    EXPECT_EQ(s.cell(14, 2)->formula, "=COUNTIF(B2:B11,\"=A\")");
    EXPECT_EQ(s.cell(14, 2)->value, 6.0);
    EXPECT_EQ(s.cell(14, 3)->value, 5.0);
    EXPECT_EQ(s.text(15, 1), "COUNT OF B");
    // Q5 holds B in records 3 to 9, which makes 7.
    EXPECT_EQ(s.cell(15, 6)->value, 7.0);
    EXPECT_EQ(s.lastRow, 15);
    const XlsxConditionalRule* red = ruleOn(s, "B12:F12", "expression", 0);
    ASSERT_NE(red, nullptr);
    // The number of values at or below zero, plus one, is the rank of the smallest positive value.
    // The counts in row 12 are 10, 10, 10, 10 and 9, none of them at or below zero, so SMALL is
    // asked for rank 1, gives 9, and F12 turns red. B12 is relative and moves with the cell, while
    // the dollar signs hold the range still.
    EXPECT_EQ(red->formulas, QStringList{"B12=SMALL($B$12:$F$12,COUNTIF($B$12:$F$12,\"<=0\")+1)"});
    EXPECT_EQ(red->fill, 0xFF0000u);
    EXPECT_EQ(ruleOn(s, "B12:F12", "expression", 1), nullptr) << "the largest value has a top-one rule";
    const XlsxConditionalRule* green = ruleOn(s, "B12:F12", "top10");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->rank, 1);
    EXPECT_FALSE(green->bottom);
    EXPECT_FALSE(green->percent);
    EXPECT_TRUE(green->formulas.isEmpty());
    EXPECT_EQ(green->fill, 0x00FF00u);
    // In Excel the rule with the lower priority number wins. Where the values of a row are equal
    // and positive, each cell is both smallest and largest, and it shows red.
    EXPECT_LT(red->priority, green->priority);
    for (int row = 13; row <= 15; ++row) {
        const QString range = QStringLiteral("B%1:F%1").arg(row);
        EXPECT_NE(ruleOn(s, range, "expression"), nullptr) << row;
        EXPECT_NE(ruleOn(s, range, "top10"), nullptr) << row;
    }
}

TEST(WorkbookSummary, GroupValuesSortAsTextsMeetOnceAndMatchOnlyThemselves)
{
    WorkbookSheetSource source;
    // Five records fill rows 2 to 6, so the summary begins on row 7. The empty text and the Null
    // get no row, and A"B and a"b share one, which leaves six distinct values.
    source.records = exportTable(textFields({"ID", "Q1", "Q2"}), {{"1", "9", "A\"B"},
                                                                  {"2", "10", "*"},
                                                                  {"3", "a\"b", "x"},
                                                                  {"4", "", "?"},
                                                                  {"5", QVariant(), "A\"B"}});
    source.summary = {"Q1,Q2", "1,2", false, 0};
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    const XlsxSheet& s = w->book.sheets[0];
    // Ascending text order: "*" "10" "9" "?" "A\"B" "x".
    const QStringList labels = {"COUNT OF *",    "COUNT OF 10", "COUNT OF 9", "COUNT OF ?",
                                "COUNT OF A\"B", "COUNT OF x",  "SUM OF *"};
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(s.text(7 + i, 1), labels[i]) << i;
    // COUNTIF reads * and ? as wildcards, and a tilde before them makes them plain characters.
    // Without it "=*" would count the five texts of column C instead of one, and "=?" its three
    // texts of a single character.
    EXPECT_EQ(s.cell(7, 3)->formula, "=COUNTIF(C2:C6,\"=~*\")");
    EXPECT_EQ(s.cell(7, 3)->value, 1.0);
    EXPECT_EQ(s.cell(10, 3)->formula, "=COUNTIF(C2:C6,\"=~?\")");
    // A quote inside a text of a formula is written twice, or the text would end after the A.
    EXPECT_EQ(s.cell(11, 3)->formula, "=COUNTIF(C2:C6,\"=A\"\"B\")");
    EXPECT_EQ(s.cell(11, 3)->value, 2.0);
    EXPECT_EQ(s.cell(11, 2)->value, 1.0) << "a\"b counts as A\"B without regard to case";
    EXPECT_EQ(s.cell(9, 2)->value, 1.0);
    // The six counts take rows 7 to 12 and the sums follow from 13 in the same order, so row 14 is
    // the sum for "10". It comes to 10 because the text "10" was written as a number.
    EXPECT_EQ(s.cell(14, 2)->formula, "=SUMIF(B2:B6,\"=10\")");
    EXPECT_EQ(s.cell(14, 2)->value, 10.0);
}

TEST(WorkbookSummary, TallyLayoutsCountRecordsWithOneFilledCell)
{
    QList<QVariantList> rows;
    for (int r = 0; r < 10; ++r) {
        QVariantList row{QString::number(r + 1), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
        // Each field gets a mark from two records, A from records 1 and 6, B from 2 and 7, and so
        // on. The second mark of record 1 gives C a third.
        row[1 + r % 5] = "X";
        if (r == 0) row[3] = "X"; // two marks: counted nowhere
        rows.append(row);
    }
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"ID", "A", "B", "C", "D", "E"}), rows);
    // With a layout number other than 0 here, the sheet gets an INVALID column after the records
    // and one TOTAL row, in place of the rows that codes 1 and 12 ask for elsewhere.
    source.summary = {"A,B,C,D,E", "1,12", false, 101041};
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    const XlsxSheet& s = w->book.sheets[0];
    EXPECT_EQ(s.text(1, 7), "INVALID");
    EXPECT_EQ(s.cell(2, 7)->formula, "=COUNTA(B2:F2)");
    EXPECT_EQ(s.cell(2, 7)->value, 2.0);
    EXPECT_EQ(s.cell(3, 7)->value, 1.0);
    EXPECT_EQ(s.text(12, 1), "TOTAL");
    // Both conditions must hold on the same row: the field's cell is filled and column G holds
    // exactly 1. Field A is marked in records 1 and 6, but record 1 has 2 in column G, so A counts
    // 1. Field B keeps both of its marks.
    EXPECT_EQ(s.cell(12, 3)->formula, "=COUNTIFS(C2:C11,\"<>\",G2:G11,\"=1\")");
    EXPECT_EQ(s.cell(12, 2)->value, 1.0) << "the record with two marks is not counted";
    EXPECT_EQ(s.cell(12, 3)->value, 2.0);
    EXPECT_EQ(s.lastRow, 12) << "no summary rows of the codes";
    const XlsxConditionalRule* invalid = ruleOn(s, "G2:G11", "cellIs");
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->op, "greaterThan");
    EXPECT_EQ(invalid->formulas, QStringList{"1"});
    EXPECT_EQ(ruleOn(s, "B12:F12", "expression"), nullptr) << "the total row marks only its largest value";
    const XlsxConditionalRule* largest = ruleOn(s, "B12:F12", "top10");
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->rank, 1);
    EXPECT_FALSE(largest->bottom);
    EXPECT_EQ(largest->fill, 0x00FF00u);
}

TEST(WorkbookSummary, SpilledRecordsAreCountedOnEverySheet)
{
    WorkbookSheetSource source;
    source.records = answers();
    source.summary = {"Q1,Q2,Q3,Q4,Q5", "11,1", false, 0};
    WorkbookOptions options;
    options.sheetRowLimit = 8; // three summary rows and the header leave four records a sheet
    const auto w = writeAndRead(source, options);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    ASSERT_EQ(w->book.sheetNames(), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    const XlsxSheet& last = w->book.sheets[2];
    EXPECT_EQ(last.text(4, 1), "COUNT OF VALUES");
    // COUNTA takes several ranges in one call but COUNTIF just one, so the formula for A below
    // adds up one call per sheet: 4 + 2 + 0 = 6. The range on the formula's own sheet carries no
    // sheet name.
    EXPECT_EQ(last.cell(4, 2)->formula, "=COUNTA(Sheet1!B2:B5,Sheet2!B2:B5,B2:B3)");
    EXPECT_EQ(last.cell(4, 2)->value, 10.0);
    EXPECT_EQ(last.cell(5, 2)->formula,
              "=COUNTIF(Sheet1!B2:B5,\"=A\")+COUNTIF(Sheet2!B2:B5,\"=A\")+COUNTIF(B2:B3,\"=A\")");
    EXPECT_EQ(last.cell(5, 2)->value, 6.0);
}

TEST(WorkbookSummary, SheetsFullOfLinksEndAtTheirLastRecord)
{
    WorkbookSheetSource source;
    source.records = answers();
    source.linkFields = "Q1";
    source.summary = {"Q2", "11", false, 0};
    WorkbookOptions options;
    // Here the links split the sheets and not the row limit. Each record has a link in Q1, so the
    // sheets hold 4, 4 and 2 records, and the range on a full sheet must end at row 5.
    options.linksPerSheet = 4;
    const auto w = writeAndRead(source, options);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    ASSERT_EQ(w->book.sheetNames(), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(w->book.sheets[2].cell(4, 3)->formula, "=COUNTA(Sheet1!C2:C5,Sheet2!C2:C5,C2:C3)");
    EXPECT_EQ(w->book.sheets[2].cell(4, 3)->value, 10.0);
}

TEST(WorkbookCharts, ComputedTablesAndChartsStandWherePivotsWould)
{
    QList<QVariantList> rows;
    for (int r = 0; r < 6; ++r)
        rows.append({QString::number(r + 1), r < 4 ? "A" : "B", QString::number(r + 1), r < 3 ? "C" : "D"});
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"ID", "Q1", "Q1 VAL", "Q2"}), rows);
    // "Q1 VAL" is a value field: its numbers are summed for each value of its base field Q1. With
    // the chart switch on, the record sheet is called Data and the chart sheets follow it.
    source.summary = {"Q1,Q1 VAL,Q2", "2", true, 0};
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    ASSERT_EQ(w->book.sheetNames(), (QStringList{"Data", "Charts", "Charts Data"}));
    const XlsxSheet& data = *w->book.sheet("Charts Data");
    // Tables of plain fields stand in columns A and B, those of value fields in E and F, and both
    // begin on row 3.
    EXPECT_EQ(data.text(3, 1), "Q1");
    EXPECT_EQ(data.text(3, 2), "Sum of Q1");
    EXPECT_EQ(data.text(4, 1), "A");
    EXPECT_EQ(data.text(6, 1), "Grand Total");
    EXPECT_EQ(data.text(3, 5), "Q1");
    EXPECT_EQ(data.text(3, 6), "Sum of Q1 VAL");
    EXPECT_EQ(data.cell(4, 6)->value, 10.0); // 1 + 2 + 3 + 4
    EXPECT_EQ(data.cell(5, 6)->value, 11.0);
    EXPECT_EQ(data.cell(6, 6)->value, 21.0);
    // The Q1 table takes rows 3 to 6, and rows 7 and 8 stay empty.
    EXPECT_EQ(data.text(9, 1), "Q2") << "the next table after two empty rows";
    const XlsxSheet& charts = *w->book.sheet("Charts");
    ASSERT_EQ(charts.drawings.size(), 3);
    // Plain group fields down the first column, value fields in the second.
    const QList<std::pair<int, int>> cells{{1, 1}, {2, 1}, {1, 2}};
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const XlsxDrawingObject& chart = charts.drawings[i];
        EXPECT_EQ(std::pair(chart.row, chart.column), cells[i]) << "chart " << i;
        // A chart of 3.5 by 2 inches fills its cell of 144 points by 47.29
        // characters to the edge, and no further.
        EXPECT_EQ(std::pair(chart.endRow, chart.endColumn), std::pair(chart.row + 1, chart.column + 1))
            << "chart " << i;
        EXPECT_EQ(chart.endRowOffset, 0) << "chart " << i;
        EXPECT_EQ(chart.endColumnOffset, 0) << "chart " << i;
    }
    // The cells each chart covers, end cell included where it reaches into it.
    const auto lastCovered = [](int end, qint64 offset) { return offset > 0 ? end : end - 1; };
    // Two charts overlap only where both their rows and their columns meet. The chart at (1,1)
    // ends at row 2 with offset 0, so the last row it covers is 1 and the chart at (2,1) does not
    // meet it.
    for (qsizetype i = 0; i < charts.drawings.size(); ++i) {
        for (qsizetype j = i + 1; j < charts.drawings.size(); ++j) {
            const XlsxDrawingObject& a = charts.drawings[i];
            const XlsxDrawingObject& b = charts.drawings[j];
            const bool rowsMeet = a.row <= lastCovered(b.endRow, b.endRowOffset) &&
                                  b.row <= lastCovered(a.endRow, a.endRowOffset);
            const bool columnsMeet = a.column <= lastCovered(b.endColumn, b.endColumnOffset) &&
                                     b.column <= lastCovered(a.endColumn, a.endColumnOffset);
            EXPECT_FALSE(rowsMeet && columnsMeet) << "charts " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(charts.drawings[0].seriesFills, QList<std::optional<unsigned>>{std::nullopt});
    EXPECT_EQ(charts.drawings[2].seriesFills, QList<std::optional<unsigned>>{0xFF0000u});
    // The series ends at row 5 and so leaves out the Grand Total on row 6. The sheet name is
    // quoted because it contains a space.
    EXPECT_EQ(charts.drawings[2].seriesValues, QStringList{"'Charts Data'!$F$4:$F$5"});
    // Two inches at 72 points an inch are 144 points.
    EXPECT_DOUBLE_EQ(charts.rowHeights.value(1), 144);
    EXPECT_DOUBLE_EQ(charts.rowHeights.value(2), 144);
    EXPECT_NEAR(charts.columnWidths.value(1), 47.29, 1);
    EXPECT_NEAR(charts.columnWidths.value(2), 47.29, 1);
}

TEST(WorkbookCharts, CountOfValuesGetsItsChartSheetAndSpilledRecordsCountWhole)
{
    WorkbookSheetSource source;
    source.records = answers();
    source.summary = {"Q1,Q2,Q3,Q4,Q5", "11", true, 0};
    WorkbookOptions options;
    options.sheetRowLimit = 7;
    const auto w = writeAndRead(source, options);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    // Five records a sheet: the tenth fills the second sheet, so a third
    // begins, and the summary row stands on it under its header.
    ASSERT_EQ(w->book.sheetNames(),
              (QStringList{"Data", "Data2", "Data3", "Charts", "Charts Data", "Count of Values"}));
    EXPECT_EQ(w->book.sheet("Data3")->text(2, 1), "COUNT OF VALUES");
    const XlsxSheet& tables = *w->book.sheet("Charts Data");
    // With code 11 alone a table has no row field, just a header over one count. It takes rows 3
    // and 4, and after two empty rows the next one begins on row 7.
    EXPECT_EQ(tables.text(3, 1), "Count of Q1");
    EXPECT_EQ(tables.cell(4, 1)->value, 10.0) << "records on both data sheets";
    EXPECT_EQ(tables.text(7, 1), "Count of Q2");
    EXPECT_EQ(tables.cell(8, 5 - 4)->value, 10.0);
    const XlsxSheet& chart = *w->book.sheet("Count of Values");
    EXPECT_TRUE(chart.isChartSheet);
    ASSERT_EQ(chart.drawings.size(), 1);
    EXPECT_TRUE(chart.drawings[0].hasTitle);
    EXPECT_EQ(chart.drawings[0].titleText, "COUNT OF VALUES") << "a title with text of its own";
    // The series must name the sheet that holds the summary row, which is Data3 and not the first
    // data sheet.
    EXPECT_EQ(chart.drawings[0].seriesValues, QStringList{"Data3!$B$2:$F$2"});

    // The sum without the count: row n + 2 holds "SUM OF VALUES", and the chart says so.
    source.summary = {"Q1,Q2,Q3,Q4,Q5", "12", true, 0};
    // This write uses the default options, so the ten records stay on one sheet and the summary
    // row is row 12. The first workbook stays open to checks through w, which has a folder of its
    // own.
    const auto s = writeAndRead(source);
    ASSERT_TRUE(s->outcome) << s->outcome.error().description.toStdString();
    EXPECT_EQ(s->book.sheet("Data")->text(12, 1), "SUM OF VALUES");
    const XlsxSheet& sums = *s->book.sheet("Sum of Values");
    ASSERT_EQ(sums.drawings.size(), 1);
    EXPECT_EQ(sums.drawings[0].titleText, "SUM OF VALUES");
    EXPECT_EQ(sums.drawings[0].seriesValues, QStringList{"Data!$B$12:$F$12"});
    EXPECT_EQ(sums.drawings[0].seriesFills, QList<std::optional<unsigned>>{0xFF0000u});
    const XlsxSheet& last = *w->book.sheet("Data3");
    ASSERT_NE(last.cell(2, 2), nullptr);
    EXPECT_EQ(last.cell(2, 2)->value, 10.0) << "the count takes both full sheets";
}

TEST(WorkbookCharts, NoChartsWithoutSummaryCodes)
{
    WorkbookSheetSource source;
    source.records = answers();
    // The chart switch is on but there are no codes, so the sheet keeps the name Sheet1 and ends
    // with the tenth record on row 11.
    source.summary = {"Q1", "", true, 0};
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    EXPECT_EQ(w->book.sheetNames(), QStringList{"Sheet1"});
    EXPECT_EQ(w->book.sheets[0].lastRow, 11);
}

TEST(WorkbookCharts, TallyTotalsAndValueFieldsWhoseBaseComesLater)
{
    QList<QVariantList> rows;
    // P is marked where r is odd and Q where it is even, so each record has exactly one mark and
    // none is invalid.
    for (int r = 0; r < 6; ++r)
        rows.append({QString::number(r + 1), r % 2 ? "X" : QVariant(), r % 2 ? QVariant() : "X",
                     r % 3 ? "A" : "B", QString::number(r)});
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"ID", "P", "Q", "Q1", "Q1 VAL"}), rows);
    // A tally layout with charts: the count chart plots the TOTAL row.
    source.summary = {"P,Q", "11", true, 1640003};
    {
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        // Six records end on row 7, which puts the total on row 8.
        EXPECT_EQ(w->book.sheet("Data")->text(8, 1), "TOTAL");
        const XlsxSheet& chart = *w->book.sheet("Count of Values");
        ASSERT_EQ(chart.drawings.size(), 1);
        EXPECT_EQ(chart.drawings[0].seriesValues, QStringList{"Data!$B$8:$C$8"});
        // The title follows the label of the plotted row, although the chart sheet is still called
        // Count of Values.
        EXPECT_EQ(chart.drawings[0].titleText, "TOTAL");
    }
    // The base field Q1 of "Q1 VAL" stands last in the group fields.
    source.summary = {"Q1 VAL,P,Q1", "1", true, 0};
    {
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& tables = *w->book.sheet("Charts Data");
        EXPECT_EQ(tables.text(3, 5), "Q1") << "Q1 is the row field of Q1 VAL";
        EXPECT_EQ(tables.text(3, 6), "Sum of Q1 VAL");
        EXPECT_EQ(tables.text(4, 5), "A");
        // Q1 is A where r is 1, 2, 4 or 5, and Q1 VAL holds r. The value field is summed even
        // though code 1 makes the plain field P a count.
        EXPECT_EQ(tables.cell(4, 6)->value, 1.0 + 2 + 4 + 5);
        EXPECT_EQ(tables.text(3, 1), "P");
        EXPECT_EQ(tables.text(3, 2), "Count of P");
        // The three records without a mark in P form a row of their own, after X on row 4.
        EXPECT_EQ(tables.text(5, 1), "(blank)");
        EXPECT_EQ(tables.text(6, 1), "Grand Total");
        // Q1 serves twice, as row field of the value table and as a plain field with its own
        // table.
        EXPECT_EQ(tables.text(9, 1), "Q1") << "the next table after two empty rows";
    }
}

// Every chart is a clustered column chart. The charts of the computed tables
// have no title; a value field's row field is its base also when the group
// list spells the base in another case, and the field itself when the base
// is no group field; the count and sum charts take the header texts as
// categories, the row's label as name and read their labels upward, the sum
// on row n + 3 when the count stands above it.
TEST(WorkbookCharts, ColumnChartsOfEveryTableAndBothSummaryRows)
{
    QList<QVariantList> rows;
    for (int r = 0; r < 4; ++r)
        rows.append(
            {QString::number(r + 1), r < 3 ? "A" : "B", QString::number(r + 1), QString::number(10 * r)});
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"ID", "Q1", "q1 VAL", "Q2 VAL"}), rows);
    source.summary = {"Q1,q1 VAL,Q2 VAL", "11,12,2", true, 0};
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    // This has to hold before the sheets are looked up by name and dereferenced below.
    ASSERT_EQ(w->book.sheetNames(),
              (QStringList{"Data", "Charts", "Charts Data", "Count of Values", "Sum of Values"}));

    const XlsxSheet& tables = *w->book.sheet("Charts Data");
    EXPECT_EQ(tables.text(3, 1), "Q1");
    // With codes 11, 12 and 2 together the plain field is counted, whereas code 2 alone gave "Sum
    // of Q1" above.
    EXPECT_EQ(tables.text(3, 2), "Count of Q1");
    EXPECT_EQ(tables.text(3, 5), "Q1") << "the base found whatever its case in the group list";
    EXPECT_EQ(tables.text(3, 6), "Sum of q1 VAL");
    EXPECT_EQ(tables.text(4, 5), "A");
    EXPECT_EQ(tables.cell(4, 6)->value, 6.0);
    EXPECT_EQ(tables.text(6, 5), "Grand Total");
    // The second value table after two empty rows, its own field as row field.
    EXPECT_EQ(tables.text(9, 5), "Q2 VAL");
    EXPECT_EQ(tables.text(9, 6), "Sum of Q2 VAL");
    // Q2 VAL has the four values 0, 10, 20 and 30 on rows 10 to 13, so its total of 60 falls on
    // row 14.
    EXPECT_EQ(tables.text(14, 5), "Grand Total");
    EXPECT_EQ(tables.cell(14, 6)->value, 60.0);

    const XlsxSheet& charts = *w->book.sheet("Charts");
    ASSERT_EQ(charts.drawings.size(), 3);
    QList<std::pair<int, int>> at;
    for (const XlsxDrawingObject& chart : charts.drawings) {
        at.append({chart.row, chart.column});
        EXPECT_FALSE(chart.hasTitle) << chart.row << "," << chart.column;
    }
    // Value charts fill the second column from its own top, so the second of them stands at (2,2)
    // although (2,1) is empty.
    EXPECT_EQ(at, (QList<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 2}}));
    EXPECT_EQ(charts.drawings[2].seriesValues, QStringList{"'Charts Data'!$F$10:$F$13"});
    EXPECT_EQ(charts.drawings[2].seriesFills, QList<std::optional<unsigned>>{0xFF0000u});

    QList<const XlsxDrawingObject*> all;
    for (const XlsxDrawingObject& chart : charts.drawings)
        all.append(&chart);
    // The value call returns a copy, which the reference keeps alive to the end of the test, so
    // its address can go into the list. A sheet without a chart gives a default object and failed
    // checks, not an index out of range.
    const XlsxDrawingObject& count = w->book.sheet("Count of Values")->drawings.value(0);
    const XlsxDrawingObject& sum = w->book.sheet("Sum of Values")->drawings.value(0);
    all << &count << &sum;
    for (const XlsxDrawingObject* chart : all) {
        const QString xml = chartXml(w->path, *chart);
        SCOPED_TRACE(chart->chartPart.toStdString());
        EXPECT_TRUE(xml.contains("<c:barDir val=\"col\"/>")) << xml.left(400).toStdString();
        EXPECT_TRUE(xml.contains("<c:grouping val=\"clustered\"/>"));
    }
    // Four records: the count on row 6, the sum on row 7.
    EXPECT_EQ(count.seriesValues, QStringList{"Data!$B$6:$D$6"});
    EXPECT_EQ(sum.seriesValues, QStringList{"Data!$B$7:$D$7"});
    EXPECT_EQ(w->book.sheet("Data")->text(7, 1), "SUM OF VALUES");
    for (const auto& [chart, label] : {std::pair{&count, "Data!$A$6"}, std::pair{&sum, "Data!$A$7"}}) {
        const QString xml = chartXml(w->path, *chart);
        // The header reference may be written as numbers or as strings, and either is accepted.
        // The dollar signs are escaped because a bare one would mean the end of the text.
        static const QRegularExpression headers(
            QStringLiteral("<c:cat><c:(num|str)Ref><c:f>Data!\\$B\\$1:\\$D\\$1</c:f>"));
        EXPECT_TRUE(xml.contains(headers)) << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("<c:tx><c:strRef><c:f>%1</c:f>").arg(label)))
            << xml.toStdString();
        // The angle counts in 60,000ths of a degree, so -5400000 is a turn of -90 degrees.
        EXPECT_TRUE(xml.contains("rot=\"-5400000\"")) << "labels read upward";
        EXPECT_TRUE(chart->hasTitle);
    }
}
