// The workbook merge: which source row each destination row gets, the
// checks of the choices, and the destination rewritten in place with its
// other sheets, formats and formulas kept and its original beside it.

#include "datacheck/WorkbookMerge.h"
#include "../export/ExportTestSupport.h"
#include "../platform/ChildRun.h"
#include "../platform/HostileWorkbookFiles.h"
#include "ValueFileFixture.h"
#include "export/XlsxWorkbookFile.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/office/ZipPackageWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

using namespace vendrel;
using namespace vendrel::test;
using office::XlsxCell;
using office::XlsxSheet;

namespace {

// A worksheet in memory: rows of cells, a null QVariant for an empty cell.
XlsxSheet sheetOf(const QList<QVariantList>& rows)
{
    // List indexes count from 0, sheet rows and columns from 1, hence the + 1 in the keys. An
    // empty cell gets no entry and does not widen the sheet: a row of {"A", Empty} alone gives
    // lastColumn 1.
    XlsxSheet s;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isNull()) continue;
            XlsxCell cell;
            cell.value = rows[r][c];
            s.cells.insert(XlsxSheet::key(r + 1, c + 1), cell);
            s.lastRow = std::max(s.lastRow, r + 1);
            s.lastColumn = std::max(s.lastColumn, c + 1);
        }
    return s;
}

// Each appended row as "row:value|value", across the source's width.
QStringList shown(const AppendedRows& added)
{
    QStringList out;
    for (const auto& [row, values] : added.rows) {
        // One slot for each source column, empty until a cell fills it, so a source cell that was
        // not appended shows as nothing between two bars, as in "4:no section||1002|2025".
        QStringList cells(added.width);
        for (const AppendedCell& cell : values) {
            // The check is made twice on purpose: EXPECT records a column out of range and goes
            // on, and the if then keeps it from writing outside the list.
            EXPECT_TRUE(cell.column >= 1 && cell.column <= added.width) << cell.column;
            if (cell.column >= 1 && cell.column <= added.width)
                cells[cell.column - 1] = cell.value.toString();
        }
        out << QString::number(row) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
    }
    return out;
}

// Column numbers count from 1, and 0 means that no column is chosen. So columns(3, 1, 2, 2, 4, 3)
// compares source column C with destination A, B with B, and D with C. Each side is laid out as
// file, sheet, key, filter 1, filter 2.
WorkbookMergeRequest columns(int sourceKey, int destinationKey, int sourceFilter1 = 0,
                             int destinationFilter1 = 0, int sourceFilter2 = 0, int destinationFilter2 = 0)
{
    WorkbookMergeRequest r;
    r.source = {"s.xlsx", 0, sourceKey, sourceFilter1, sourceFilter2};
    r.destination = {"d.xlsx", 0, destinationKey, destinationFilter1, destinationFilter2};
    return r;
}

// A default QVariant is null, which sheetOf leaves out; an empty text would make a cell.
const QVariant Empty;

} // namespace

TEST(WorkbookMergeRows, KeysMatchWholeCellsLetterCaseAside)
{
    const XlsxSheet source = sheetOf({{"ID", "NAME", "GROUP"},
                                      {"ab1", "Asha", "X"},
                                      {" 1002", "Spaced", "Y"},
                                      {1003.0, "Number", "Z"},
                                      {"AB1", "Second", "W"},
                                      {"ab", "Part", "V"}});
    // Row by row: "  AB1 " is trimmed and finds "ab1" in source row 2, ahead of "AB1" in row 5.
    // "1002" does not find " 1002", as the source side is not trimmed. "1003" finds the number.
    // The empty key and "missing" find nothing, and "ID" finds the header. Row 1 gets the source's
    // header row without any match of ROLL.
    const XlsxSheet destination = sheetOf({{"ROLL", "CLASS"},
                                           {"  AB1 ", "7"},
                                           {"1002", "7"},
                                           {"1003", "8"},
                                           {Empty, "8"},
                                           {"missing", "9"},
                                           {"ID", "9"}});
    const AppendedRows added = appendedRows(source, destination, columns(1, 1));
    EXPECT_EQ(added.firstColumn, 3);
    EXPECT_EQ(added.width, 3);
    // The first source row in search order; the trimmed destination key
    // against the untrimmed source cell; numbers by their shown text; the
    // header row is found last, by a key that only it holds.
    EXPECT_EQ(shown(added),
              (QStringList{"1:ID|NAME|GROUP", "2:ab1|Asha|X", "4:1003|Number|Z", "7:ID|NAME|GROUP"}));
}

TEST(WorkbookMergeRows, FiltersReadTheirOwnColumnsAndAnEmptyOneGivesNothing)
{
    // The key in column C: rows are pasted from column A, filters read in
    // the columns chosen for them.
    const XlsxSheet source = sheetOf({{"NAME", "SECTION", "ID", "YEAR"},
                                      {"first", "a", "1001", "2024"},
                                      {"second", "B ", "1001", "2025"},
                                      {"third", "b", "1001", "2026"},
                                      {"no section", Empty, "1002", "2025"},
                                      {"later", "c", "1002", "2025"}});
    // Row 2 pairs " b" with the source's "B ", so filter cells are trimmed on both sides and
    // compared letter case aside. Rows 3 and 5 each leave one filter cell empty, and get nothing
    // in the cases that use that filter.
    const XlsxSheet destination = sheetOf({{"ROLL", "SEC", "YR"},
                                           {"1001", " b", "2026"},
                                           {"1001", "A", Empty},
                                           {"1002", "c", "2025"},
                                           {"1001", Empty, "2025"},
                                           {"1001", "b", "2024"}});
    // Destination row 4 (1002, c) shows how an empty source filter cell counts. Key only, it takes
    // the "no section" row, the first with 1002. With filter 1 it gets nothing, although the
    // "later" row below carries both 1002 and c: the empty section in the first row with the key
    // ends the search. Filter 2 alone finds 2025 in that same first row.
    const struct
    {
        const char* what;
        WorkbookMergeRequest request;
        QStringList rows;
    } cases[] = {
        {"key only",
         columns(3, 1),
         {"1:NAME|SECTION|ID|YEAR", "2:first|a|1001|2024", "3:first|a|1001|2024", "4:no section||1002|2025",
          "5:first|a|1001|2024", "6:first|a|1001|2024"}},
        {"filter 1",
         columns(3, 1, 2, 2),
         {"1:NAME|SECTION|ID|YEAR", "2:second|B |1001|2025", "3:first|a|1001|2024", "6:second|B |1001|2025"}},
        {"filters 1 and 2", columns(3, 1, 2, 2, 4, 3), {"1:NAME|SECTION|ID|YEAR", "2:third|b|1001|2026"}},
        {"filter 2 alone",
         columns(3, 1, 0, 0, 4, 3),
         {"1:NAME|SECTION|ID|YEAR", "2:third|b|1001|2026", "4:no section||1002|2025", "5:second|B |1001|2025",
          "6:first|a|1001|2024"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(appendedRows(source, destination, c.request)), c.rows) << c.what;
}

TEST(WorkbookMergeRows, DatesAndFormulaResultsCompareByShownText)
{
    // 45292 is the day number of 2024-01-01. The two sides format it differently and still compare
    // equal, because the compared text of a date is fixed as year-month-day. The formula cell
    // takes part with its result 12.5, which equals the text "12.5" in destination row 3.
    XlsxSheet source = sheetOf({{"WHEN", "WHAT"}, {45292.0, "new year"}, {12.5, "formula"}});
    source.cells[XlsxSheet::key(2, 1)].numberFormat = QStringLiteral("dd/mm/yyyy");
    source.cells[XlsxSheet::key(3, 1)].formula = QStringLiteral("=25/2");
    XlsxSheet destination = sheetOf({{"DAY"}, {45292.0}, {"12.5"}, {45292.0}});
    destination.cells[XlsxSheet::key(2, 1)].numberFormat = QStringLiteral("d-mmm-yy");
    // The last destination row holds 45292 without a date format, so its text is "45292" and it
    // finds nothing. What is pasted is the value, not the compared text, hence 45292 rather than
    // 2024-01-01 in the rows expected below.
    EXPECT_EQ(shownCellText(&source.cells[XlsxSheet::key(2, 1)]), "2024-01-01");
    // A date matches a date however each side formats it; the plain number
    // 45292 is no date.
    EXPECT_EQ(shown(appendedRows(source, destination, columns(1, 1))),
              (QStringList{"1:WHEN|WHAT", "2:45292|new year", "3:12.5|formula"}));
}

TEST(WorkbookMergeChoices, CheckedInOrderWithTheControlConcerned)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.xlsx");
    const QString b = dir.filePath("b.xlsx");
    // Empty files are enough: "all chosen" passes with them, so these checks ask whether a file is
    // there and do not read it as a workbook.
    for (const QString& f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A second path to b.xlsx. Comparing the two paths as texts would take them for different
    // files, and the merge would then read and rewrite one and the same workbook.
    ASSERT_TRUE(QFile::link(b, dir.filePath("link.xlsx")));
    // The sides are taken by value, so a case states just the sheet and the columns, and the paths
    // are filled in here. A side left out stays as WorkbookSide makes it, which the checks take as
    // no sheet chosen.
    const auto request = [&](const QString& from, const QString& to, WorkbookSide source = {},
                             WorkbookSide destination = {}) {
        source.file = from;
        destination.file = to;
        return WorkbookMergeRequest{source, destination};
    };
    // Sheet 0 and key column 1, without filters: a source side complete enough for the checks to
    // move on to the destination.
    const WorkbookSide keyed{{}, 0, 1, 0, 0};
    using C = WorkbookChoice;
    // Each case passes the checks before its own and often fails later ones too, which is what
    // proves the order. "No source sheet" also lacks both keys and the destination's sheet, yet
    // the source's sheet is named. Filters must come in pairs: a column chosen on one side alone
    // is reported at the control of the other side, where the choice is missing.
    const struct
    {
        const char* what;
        WorkbookMergeRequest request;
        const char* message;
        C concerned;
    } cases[] = {
        {"no source", request({}, b), "SELECT SOURCE EXCEL WORKBOOK!", C::SourceFile},
        {"no destination", request(a, {}), "SELECT DESTINATION EXCEL WORKBOOK!", C::DestinationFile},
        {"source gone", request(dir.filePath("gone.xlsx"), b), "SOURCE EXCEL WORKBOOK NOT FOUND!",
         C::SourceFile},
        {"destination gone", request(a, dir.filePath("gone.xlsx")), "DESTINATION EXCEL WORKBOOK NOT FOUND!",
         C::DestinationFile},
        {"one file", request(b, b), "SOURCE & DESTINATION WORKBOOK CAN NOT BE SAME!", C::DestinationFile},
        {"one file by a link", request(dir.filePath("link.xlsx"), b),
         "SOURCE & DESTINATION WORKBOOK CAN NOT BE SAME!", C::DestinationFile},
        {"no source sheet", request(a, b), "SELECT SOURCE WORKSHEET!", C::SourceSheet},
        {"no source key", request(a, b, {{}, 0, 0, 0, 0}), "SELECT SOURCE ID COLUMN 1!", C::SourceKey},
        {"no destination sheet", request(a, b, keyed), "SELECT DESTINATION WORKSHEET!", C::DestinationSheet},
        {"no destination key", request(a, b, keyed, {{}, 0, 0, 0, 0}), "SELECT DESTINATION ID COLUMN 1!",
         C::DestinationKey},
        {"source filter 1 alone", request(a, b, {{}, 0, 1, 2, 0}, {{}, 0, 1, 0, 0}),
         "SELECT DESTINATION ID COLUMN 2!", C::DestinationFilter1},
        {"source filter 2 alone", request(a, b, {{}, 0, 1, 0, 3}, {{}, 0, 1, 0, 0}),
         "SELECT DESTINATION ID COLUMN 3!", C::DestinationFilter2},
        {"destination filter 1 alone", request(a, b, keyed, {{}, 0, 1, 2, 0}), "SELECT SOURCE ID COLUMN 2!",
         C::SourceFilter1},
        {"destination filter 2 alone", request(a, b, keyed, {{}, 0, 1, 0, 2}), "SELECT SOURCE ID COLUMN 3!",
         C::SourceFilter2},
        {"all chosen", request(a, b, {{}, 0, 1, 2, 3}, {{}, 0, 4, 5, 6}), "", C::None},
    };
    for (const auto& c : cases) {
        // Starts from None for each case, so a control named by an earlier case cannot make a
        // later one pass.
        C concerned = C::None;
        const MergeOutcome outcome = checkWorkbookChoices(c.request, &concerned);
        EXPECT_EQ(outcome.message.toStdString(), c.message) << c.what;
        EXPECT_EQ(concerned, c.concerned) << c.what;
    }
}

namespace {

// Shared ground of the file tests: a temporary folder and the paths of the two workbooks in it.
// writeWorkbooks sets both paths and writes the files; a test may then rewrite a file or point a
// path at another one, and request() builds the merge from whatever the two members name at that
// moment. So request() must come after such a change, and after the files are closed, as it reads
// their sheet names.
class WorkbookMergeFileTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A source with a key in column B and a destination with a second
    // sheet of formats and formulas before the merged one.
    void writeWorkbooks(bool protectDestination = false)
    {
        // The source holds keys 1001 and 1002 in rows 2 and 3, the destination has them in rows 4
        // and 2. Row order therefore differs on the two sides, and a merge that paired rows by
        // position would show at once.
        source = dir.filePath("marks.xlsx");
        {
            auto file = exports::XlsxWorkbookFile::create(source, {});
            ASSERT_TRUE(file.ok());
            lxw_worksheet* s = workbook_add_worksheet(file->get(), "Marks");
            // Row after row: the file is written as the rows come.
            const char* header[] = {"SUBJECT", "ROLL", "SCORE"};
            for (int c = 0; c < 3; ++c)
                worksheet_write_string(s, 0, lxw_col_t(c), header[c], nullptr);
            worksheet_write_string(s, 1, 0, "Maths", nullptr);
            worksheet_write_string(s, 1, 1, "1001", nullptr);
            worksheet_write_number(s, 1, 2, 71.5, nullptr);
            worksheet_write_string(s, 2, 0, "Maths", nullptr);
            worksheet_write_string(s, 2, 1, "1002", nullptr);
            // The formula is stored with its result 42, as nothing here calculates it; the checks
            // that look for 42 see this stored number.
            worksheet_write_formula_num(s, 2, 2, "=40+2", nullptr, 42);
            ASSERT_TRUE(file->close().ok());
        }
        // With the source above, row 2 (1002) and row 4 (1001) are filled, row 3 has no cells at
        // all, and row 5 (2000) finds no key. That is the 2 that the tests expect in rowsFilled:
        // the header row gets cells too but is not counted.
        destination = dir.filePath("class list.xlsx");
        auto file = exports::XlsxWorkbookFile::create(destination, {});
        ASSERT_TRUE(file.ok());
        lxw_format* bold = workbook_add_format(file->get());
        format_set_bold(bold);
        format_set_bg_color(bold, 0xFFFF00);
        lxw_worksheet* notes = workbook_add_worksheet(file->get(), "Notes");
        worksheet_write_string(notes, 0, 0, "Total", bold);
        worksheet_write_number(notes, 1, 0, 3, nullptr);
        worksheet_write_formula_num(notes, 2, 0, "=A2*2", nullptr, 6);
        lxw_worksheet* list = workbook_add_worksheet(file->get(), "List");
        worksheet_write_string(list, 0, 0, "ROLL", bold);
        worksheet_write_string(list, 0, 1, "NAME", bold);
        worksheet_write_string(list, 1, 0, "1002", nullptr);
        worksheet_write_string(list, 1, 1, "Ravi", nullptr);
        worksheet_write_string(list, 3, 0, "1001", nullptr);
        // A formula of the destination's own, in a row that gains cells, so that rewriting the row
        // is checked to leave it a formula.
        worksheet_write_formula_num(list, 3, 1, "=2+3", nullptr, 5);
        worksheet_write_string(list, 4, 0, "2000", nullptr);
        if (protectDestination) worksheet_protect(list, nullptr, nullptr);
        ASSERT_TRUE(file->close().ok());
    }
    // The sheets are chosen by their place in the lists the window shows.
    static int place(const QString& file, const QString& name)
    {
        // Gives 0 when the names cannot be read, so a request can still be built for a file that
        // is no workbook and the merge itself gets to report it. A name that is not in the list
        // gives -1.
        const Result<QStringList> names = workbookSheetNames(file);
        return names ? int(names->indexOf(name)) : 0;
    }
    WorkbookMergeRequest request() const
    {
        WorkbookMergeRequest r;
        // The source's key is column B (ROLL), the destination's column A, without filters.
        // Columns count from 1 here, while the sheet's place counts from 0.
        r.source = {source, place(source, "Marks"), 2, 0, 0};
        r.destination = {destination, place(destination, "List"), 1, 0, 0};
        return r;
    }
    // The package's parts as name and unpacked bytes, in the order the reader gives them. The
    // whole list is in memory when this returns, so a caller may save over the same file
    // afterwards.
    static QList<std::pair<QString, QByteArray>> parts(const QString& file)
    {
        auto zip = office::ZipPackageReader::open(file);
        EXPECT_TRUE(zip.ok());
        if (!zip) return {};
        auto all = zip->allParts();
        return all ? *all : QList<std::pair<QString, QByteArray>>{};
    }

    // The destination's "List" sheet made `sheetXml`, the source merged in
    // (two rows filled), and the sheet's XML after.
    QByteArray mergedListSheet(const QByteArray& sheetXml)
    {
        // "List" is the second sheet writeWorkbooks adds, hence sheet2.xml. The XML given must
        // hold the keys 1001 and 1002 in column A, as the count of two filled rows is checked here
        // for all callers.
        const QString part = QStringLiteral("xl/worksheets/sheet2.xml");
        office::ZipPackageWriter writer;
        for (const auto& [name, bytes] : parts(destination))
            writer.addPart(name, name == part ? sheetXml : bytes);
        EXPECT_TRUE(writer.save(destination).ok());
        WorkbookMergeReport report;
        const MergeOutcome outcome = mergeWorkbooks(request(), &report);
        EXPECT_TRUE(outcome.isDone()) << outcome.message.toStdString();
        EXPECT_EQ(report.rowsFilled, 2);
        for (const auto& [name, bytes] : parts(destination))
            if (name == part) return bytes;
        return {};
    }

    QTemporaryDir dir;
    QString source;
    QString destination;
};

} // namespace

// Reads the result twice: once through the workbook reader for texts, formulas and formats, and
// once part by part as bytes. The second catches losses that the reader would not notice, such as
// a part dropped or written anew.
TEST_F(WorkbookMergeFileTest, TheDestinationGainsTheColumnsAndKeepsTheRest)
{
    writeWorkbooks();
    const QString before = dir.filePath("before.keep");
    ASSERT_TRUE(QFile::copy(destination, before));
    WorkbookMergeReport report;
    const MergeOutcome outcome = mergeWorkbooks(request(), &report);
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(report.rowsFilled, 2);
    EXPECT_EQ(report.writtenFile, destination);
    // Saved in place: no other file is left beside the two workbooks.
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"before.keep", "class list.xlsx", "marks.xlsx"}));

    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    const XlsxSheet* list = merged->sheet("List");
    ASSERT_NE(list, nullptr);
    QStringList rows;
    // Goes over the full rectangle up to the last row and column, so the untouched row 3 shows as
    // "||||", five empty cells. The source's three columns stand at C to E, right of the
    // destination's two.
    for (int r = 1; r <= list->lastRow; ++r) {
        QStringList cells;
        for (int c = 1; c <= list->lastColumn; ++c)
            cells << list->text(r, c);
        rows << cells.join('|');
    }
    EXPECT_EQ(rows, (QStringList{"ROLL|NAME|SUBJECT|ROLL|SCORE", "1002|Ravi|Maths|1002|42", "||||",
                                 "1001|5|Maths|1001|71.5", "2000||||"}));
    EXPECT_EQ(list->cell(4, 2)->formula, "=2+3") << "the destination's formulas stay";
    EXPECT_EQ(list->cell(2, 5)->formula, "=40+2") << "a pasted formula stays a formula";
    EXPECT_TRUE(list->cell(1, 1)->bold);

    // Every other part of the package is the original's, byte for byte.
    const auto was = parts(before);
    // The parts are compared in order, so names and their sequence must be the same too. The
    // source's cells carry no formats, so even the styles part stays as it was and the List sheet
    // is the one part that differs.
    const auto after = parts(destination);
    ASSERT_EQ(was.size(), after.size());
    int changed = 0;
    for (int i = 0; i < was.size(); ++i) {
        EXPECT_EQ(was[i].first, after[i].first);
        if (was[i].second != after[i].second) {
            ++changed;
            EXPECT_EQ(after[i].first, "xl/worksheets/sheet2.xml");
        }
    }
    EXPECT_EQ(changed, 1);
}

// The merge's own reader could share a mistake with its writer. Here openpyxl reads the workbook
// before and after the merge, and the two dumps are compared.
TEST_F(WorkbookMergeFileTest, AnIndependentReaderSeesTheSameWorkbook)
{
    writeWorkbooks();
    const auto python = pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << "python3 with openpyxl is not installed (scripts/setup installs python3-openpyxl)";
    // The copy keeps the .xlsx ending because openpyxl refuses files by their extension.
    const QString original = dir.filePath("before.xlsx");
    ASSERT_TRUE(QFile::copy(destination, original));
    WorkbookMergeReport report;
    ASSERT_TRUE(mergeWorkbooks(request(), &report).isDone());
    // Formula cells come out as their formula text, since the file is loaded without data_only.
    // Bold and fill are listed as cell coordinates, and the fill is matched as ARGB, so FFFF00
    // reads as FFFFFF00.
    const char* dump = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {}
for ws in wb.worksheets:
    out[ws.title] = [[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]
    out[ws.title + ".bold"] = [c.coordinate for row in ws.iter_rows() for c in row if c.font and c.font.b]
    out[ws.title + ".fill"] = [c.coordinate for row in ws.iter_rows() for c in row
                               if c.fill and c.fill.fgColor and c.fill.fgColor.rgb == "FFFFFF00"]
print(json.dumps(out, sort_keys=True))
)";
    QString error;
    const auto before = runPython(*python, QString::fromLatin1(dump), {original}, &error);
    ASSERT_TRUE(before.has_value()) << error.toStdString();
    const auto after = runPython(*python, QString::fromLatin1(dump), {destination}, &error);
    ASSERT_TRUE(after.has_value()) << error.toStdString();
    const QJsonObject was = QJsonDocument::fromJson(*before).object();
    const QJsonObject is = QJsonDocument::fromJson(*after).object();
    // List.bold and List.fill must be equal before and after as well: the source's header is
    // plain, so the pasted headers add no coordinate and A1 and B1 must keep theirs.
    for (const char* key : {"Notes", "Notes.bold", "Notes.fill", "List.bold", "List.fill"})
        EXPECT_EQ(is.value(key), was.value(key)) << key;
    EXPECT_EQ(is.value("Notes").toArray().at(2).toArray().at(0).toString(), "=A2*2");
    EXPECT_EQ(QJsonDocument(is.value("List").toArray()).toJson(QJsonDocument::Compact).toStdString(),
              R"([["ROLL","NAME","SUBJECT","ROLL","SCORE"],["1002","Ravi","Maths","1002","=40+2"],)"
              R"([null,null,null,null,null],["1001","=2+3","Maths","1001","71.5"],)"
              R"(["2000",null,null,null,null]])");
}

// A paste of everything: the pasted cells keep their number formats, fonts,
// fills and borders; the destination's own cells keep theirs, and a second
// merge adds no second copy of a format.
TEST_F(WorkbookMergeFileTest, PastedCellsKeepTheirFormats)
{
    // The destination from here is kept, while the source is written again below with formats. It
    // now holds 1001 alone, so one row is filled instead of two.
    writeWorkbooks();
    {
        auto file = exports::XlsxWorkbookFile::create(source, {});
        ASSERT_TRUE(file.ok());
        lxw_format* head = workbook_add_format(file->get());
        format_set_bold(head);
        format_set_italic(head);
        format_set_font_color(head, 0xC00000);
        lxw_format* day = workbook_add_format(file->get());
        format_set_num_format(day, "dd-mmm-yyyy");
        lxw_format* score = workbook_add_format(file->get());
        format_set_num_format(score, "0.000");
        format_set_bg_color(score, 0x00B0F0);
        format_set_border(score, LXW_BORDER_THIN);
        lxw_worksheet* s = workbook_add_worksheet(file->get(), "Marks");
        const char* header[] = {"SUBJECT", "ROLL", "SCORE", "DAY"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(s, 0, lxw_col_t(c), header[c], head);
        worksheet_write_string(s, 1, 0, "Maths", nullptr);
        worksheet_write_string(s, 1, 1, "1001", nullptr);
        worksheet_write_number(s, 1, 2, 71.5, score);
        worksheet_write_number(s, 1, 3, 45356, day);
        // Column E of the source has no header and no value, just a fill, a border and a number
        // format. It must still arrive at G4, which also makes the source five columns wide.
        worksheet_write_blank(s, 1, 4, score); // a format without a value
        ASSERT_TRUE(file->close().ok());
    }
    // Counts the format records in the styles part. Comparing the counts shows whether a merge
    // added formats without depending on the order in which they are stored. -1 tells that the
    // part was not found.
    const auto styleCount = [this] {
        for (const auto& [name, bytes] : parts(destination))
            if (name == "xl/styles.xml") return int(bytes.count("<xf "));
        return -1;
    };
    const int before = styleCount();
    WorkbookMergeReport report;
    ASSERT_TRUE(mergeWorkbooks(request(), &report).isDone());
    EXPECT_EQ(report.rowsFilled, 1);

    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    const XlsxSheet* list = merged->sheet("List");
    ASSERT_NE(list, nullptr);
    // Source columns A to E land in C to G, so SCORE is E4, DAY is F4 and the cell without a value
    // is G4. Row 1 sets the destination's yellow header beside pasted headers that are bold but
    // have no fill, so neither side's format may spread to the other.
    const struct
    {
        int row, column;
        const char* format;
        std::optional<unsigned> fill;
        bool bold;
    } cells[] = {{1, 1, "General", 0xFFFF00, true},     // the destination's own header
                 {1, 3, "General", std::nullopt, true}, // pasted headers
                 {1, 6, "General", std::nullopt, true}, {4, 3, "General", std::nullopt, false},
                 {4, 5, "0.000", 0x00B0F0, false},      {4, 6, "dd-mmm-yyyy", std::nullopt, false},
                 {4, 7, "0.000", 0x00B0F0, false}};
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        const XlsxCell* cell = list->cell(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->numberFormat, c.format);
        EXPECT_EQ(cell->fill, c.fill);
        EXPECT_EQ(cell->bold, c.bold);
    }
    const int once = styleCount();
    EXPECT_GT(once, before);
    // The second merge appends the same columns further right. Were its formats added without
    // looking for equal ones, the count would grow with each merge.
    ASSERT_TRUE(mergeWorkbooks(request(), &report).isDone());
    EXPECT_EQ(styleCount(), once) << "the second merge's cells take the formats the first added";

    const auto python = pythonWith("openpyxl");
    // Ends the test as passed rather than skipped, since the checks above have already run; the
    // reading by openpyxl is an addition.
    if (!python) return;
    QString error;
    // C1 is a pasted header, E4 the score, F4 the day and A1 the destination's own header. Day
    // number 45356 must read as 2024-03-05, and the colours have FF in front for the alpha part.
    const auto shown = runPython(*python, QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["List"]
c, e, f, a = ws["C1"], ws["E4"], ws["F4"], ws["A1"]
print(c.font.b, c.font.i, c.font.color.rgb, e.number_format, e.fill.fgColor.rgb, e.border.left.style,
      f.is_date, f.value.date(), a.fill.fgColor.rgb)
)"),
                                 {destination}, &error);
    ASSERT_TRUE(shown) << error.toStdString();
    EXPECT_EQ(shown->trimmed(), "True True FFC00000 0.000 FF00B0F0 thin True 2024-03-05 FFFFFF00");
}

// A pasted formula moves as a paste moves it: relative parts by the rows
// and columns between the source cell and its paste, $ parts not; texts,
// sheet names and function names stay; a reference moved off the sheet is
// #REF!.
TEST(WorkbookMergeFormulas, PastedFormulasMoveTheirRelativeReferences)
{
    // Two rows down and two columns right, C2 becomes E4, C$2 becomes E$2 and $C2 becomes $C4. One
    // row up from row 1, or one column right of XFD, there is no cell and the reference turns into
    // #REF!. LOG10 and ATAN2 look like cells but are followed by a parenthesis, and A1B is a name,
    // so all three stay. Moved references come out in capitals, as c2:c3 shows.
    const struct
    {
        const char* formula;
        int rows, columns;
        const char* moved;
    } cases[] = {{"=40+2", 2, 2, "=40+2"},
                 {"=C2*2", 2, 2, "=E4*2"},
                 {"=$C$2+C$2+$C2", 2, 2, "=$C$2+E$2+$C4"},
                 {"=SUM(C2:C3)/COUNT(c2:c3)", 1, 3, "=SUM(F3:F4)/COUNT(F3:F4)"},
                 {"=\"A1\"&C2", 0, 1, "=\"A1\"&D2"},
                 {"=Marks!C2+'My List'!B1", 1, 0, "=Marks!C3+'My List'!B2"},
                 {"=LOG10(C2)+ATAN2(A1,B1)", 0, 1, "=LOG10(D2)+ATAN2(B1,C1)"},
                 {"=IF(TRUE,A1,B1)", -1, 0, "=IF(TRUE,#REF!,#REF!)"},
                 {"=XFD1+A1", 0, 1, "=#REF!+B1"},
                 {"=Total+A1B", 3, 3, "=Total+A1B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(movedFormula(QString::fromUtf8(c.formula), c.rows, c.columns).toStdString(), c.moved);
    }
}

// Merged, a formula of a source row lands in its destination row, moved by
// the rows and columns between them, with its last result.
TEST_F(WorkbookMergeFileTest, PastedFormulasAreMovedWithTheirRows)
{
    // Writes the source again with a formula that reads its own row, which the constant =40+2 of
    // the shared source cannot show to be moved.
    writeWorkbooks();
    {
        auto file = exports::XlsxWorkbookFile::create(source, {});
        ASSERT_TRUE(file.ok());
        lxw_worksheet* s = workbook_add_worksheet(file->get(), "Marks");
        const char* header[] = {"SUBJECT", "ROLL", "SCORE", "DOUBLE"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(s, 0, lxw_col_t(c), header[c], nullptr);
        worksheet_write_string(s, 1, 0, "Maths", nullptr);
        worksheet_write_string(s, 1, 1, "1001", nullptr);
        worksheet_write_number(s, 1, 2, 71.5, nullptr);
        // 143 is the stored result of 71.5 * 2. It is expected unchanged after the move, because
        // the moved formula reads the same score in its new place.
        worksheet_write_formula_num(s, 1, 3, "=C2*2", nullptr, 143);
        ASSERT_TRUE(file->close().ok());
    }
    WorkbookMergeReport report;
    ASSERT_TRUE(mergeWorkbooks(request(), &report).isDone());
    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    // Source row 2 went to destination row 4, two columns right.
    const XlsxCell* pasted = merged->sheet("List")->cell(4, 6);
    ASSERT_NE(pasted, nullptr);
    // From D2 to F4 is two rows and two columns, so C2 becomes E4, where the row's own score was
    // pasted. Left as C2, the formula would read the SUBJECT text of another row.
    EXPECT_EQ(pasted->formula, "=E4*2");
    EXPECT_EQ(pasted->value.toDouble(), 143);
}

// A destination the merge cannot write fails it as a failing step of the
// work does: "ERROR#" with the number, the reason on the next line.
TEST_F(WorkbookMergeFileTest, AProtectedWorksheetFailsTheMergeAndIsLeftAlone)
{
    writeWorkbooks(true);
    // Taken before the merge so that the file can be compared byte for byte; a file rewritten with
    // the same contents could still differ.
    const QByteArray original = fileBytes(destination);
    WorkbookMergeReport report;
    const MergeOutcome outcome = mergeWorkbooks(request(), &report);
    EXPECT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failureText().toStdString(),
              "ERROR#1004\rThe worksheet List of class list.xlsx is protected against changes; nothing was "
              "written.");
    EXPECT_EQ(fileBytes(destination), original);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"class list.xlsx", "marks.xlsx"}));

    // A file that is no workbook fails without touching the destination.
    QFile text(source);
    // Opening for writing empties the source, which then holds plain text under its .xlsx name.
    // request() can still be built, as place() gives 0 when the sheet names cannot be read.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("ROLL,SCORE\n1001,5\n");
    text.close();
    EXPECT_TRUE(mergeWorkbooks(request(), &report).isFailed());
    EXPECT_EQ(fileBytes(destination), original);
}

// An .xls is not rewritten in place. The result goes to a new .xlsx named after it, and
// writtenFile is how the caller learns that name, so the checks below read from there and not from
// destination.
TEST_F(WorkbookMergeFileTest, AnOldXlsDestinationBecomesANewWorkbookBesideIt)
{
    writeWorkbooks();
    const auto python = pythonWith("xlwt");
    if (!python) GTEST_SKIP() << "python3 with xlwt is not installed (scripts/setup installs python3-xlwt)";
    // The key 1001 is written as a text and 1002 as a number, to have both kinds on the .xls side.
    // The second sheet holds a date, which checks that sheets the merge does not touch are copied
    // with their number formats.
    const char* writeXls = R"py(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("List")
for c, h in enumerate(["ROLL", "NAME"]):
    ws.write(0, c, h)
ws.write(1, 0, "1001"); ws.write(1, 1, "Asha")
ws.write(2, 0, 1002); ws.write(2, 1, "Ravi")
wb.add_sheet("Dates").write(0, 0, datetime.date(2024, 3, 5), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
wb.save(sys.argv[1])
)py";
    // request() now takes this file: it looks up "List" in the .xls and leaves the source as
    // writeWorkbooks made it.
    destination = dir.filePath("old list.xls");
    QString error;
    ASSERT_TRUE(runPython(*python, QString::fromLatin1(writeXls), {destination}, &error))
        << error.toStdString();
    const QByteArray original = fileBytes(destination);

    WorkbookMergeReport report;
    const MergeOutcome outcome = mergeWorkbooks(request(), &report);
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(QFileInfo(report.writtenFile).fileName(), "old list-merged.xlsx");
    EXPECT_EQ(fileBytes(destination), original) << "the .xls stays as it was";

    auto merged = office::readXlsxWorkbook(report.writtenFile);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    EXPECT_EQ(merged->sheetNames(), (QStringList{"List", "Dates"}));
    const XlsxSheet* list = merged->sheet("List");
    // The number key 1002 finds the text key "1002" by its shown text.
    EXPECT_EQ(list->text(2, 4), "1001");
    // The old sheet has two columns, so SUBJECT, ROLL and SCORE stand in 3, 4 and 5. Row 3 shows
    // 42, the stored result of the source's formula.
    EXPECT_EQ(list->text(2, 5), "71.5");
    EXPECT_EQ(list->text(3, 5), "42");
    EXPECT_EQ(list->text(1, 3), "SUBJECT");
    const XlsxCell* date = merged->sheet("Dates")->cell(1, 1);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(shownCellText(date), "2024-03-05") << "values keep their number formats";
}

// The sheet's cells end at column A, but its header is merged over A to C. New columns placed at B
// would lie under the merged cell, where their headers do not show.
TEST_F(WorkbookMergeFileTest, NewColumnsStartRightOfAMergedHeader)
{
    writeWorkbooks();
    const auto python = pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << "python3 with openpyxl is not installed (scripts/setup installs python3-openpyxl)";
    // A header cell merged over three columns whose other cells are not in the file.
    const char* writeMerged = R"py(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "List"
ws["A1"] = "ROLL"
ws.merge_cells("A1:C1")
ws["A2"] = "1001"
wb.save(sys.argv[1])
)py";
    destination = dir.filePath("merged.xlsx");
    QString error;
    ASSERT_TRUE(runPython(*python, QString::fromLatin1(writeMerged), {destination}, &error))
        << error.toStdString();
    WorkbookMergeReport report;
    ASSERT_TRUE(mergeWorkbooks(request(), &report).isDone());
    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    const XlsxSheet* list = merged->sheet("List");
    // SUBJECT starts at D, right of the merged range, so SCORE is in column F (6) of the row with
    // key 1001.
    EXPECT_EQ(list->text(1, 4), "SUBJECT");
    EXPECT_EQ(list->text(2, 6), "71.5");
}

// The reverse order is the worst case for a search row by row: the first destination key stands in
// the last source row. Summed over all keys that is 50,000 * 50,001 / 2, about 1.25 billion
// comparisons, so a merge that searched the sheet anew for each row would take very long here.
TEST_F(WorkbookMergeFileTest, FiftyThousandRowsASideAreJoined)
{
    constexpr int Rows = 50000;
    source = dir.filePath("big source.xlsx");
    destination = dir.filePath("big list.xlsx");
    // The source in the reverse order of the destination, every key once.
    for (const bool isSource : {true, false}) {
        auto file = exports::XlsxWorkbookFile::create(isSource ? source : destination, {});
        ASSERT_TRUE(file.ok());
        lxw_worksheet* s = workbook_add_worksheet(file->get(), isSource ? "Marks" : "List");
        worksheet_write_string(s, 0, 0, isSource ? "SCORE" : "ROLL", nullptr);
        worksheet_write_string(s, 0, 1, isSource ? "ROLL" : "NAME", nullptr);
        for (int r = 1; r <= Rows; ++r) {
            // In the source, row 1 of the data has key 50000 and the last one key 1; the
            // destination counts up. The source writes its keys as numbers and the destination as
            // texts, so they meet by their shown text.
            const int key = isSource ? Rows + 1 - r : r;
            if (isSource) {
                worksheet_write_number(s, lxw_row_t(r), 0, key % 100, nullptr);
                worksheet_write_number(s, lxw_row_t(r), 1, 100000 + key, nullptr);
            } else {
                worksheet_write_string(s, lxw_row_t(r), 0, QByteArray::number(100000 + key).constData(),
                                       nullptr);
                worksheet_write_string(s, lxw_row_t(r), 1, "name", nullptr);
            }
        }
        ASSERT_TRUE(file->close().ok());
    }
    WorkbookMergeReport report;
    const MergeOutcome outcome = mergeWorkbooks(request(), &report);
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(report.rowsFilled, Rows);
    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok());
    const XlsxSheet* list = merged->sheet("List");
    // The first, a middle and the last data row. Row 25001 has key 25000, so it must show 125000
    // in the pasted ROLL column and 0, which is 25000 % 100, in SCORE before it.
    for (const int row : {2, 25001, Rows + 1}) {
        const int key = row - 1;
        EXPECT_EQ(list->text(row, 4), QString::number(100000 + key)) << row;
        EXPECT_EQ(list->text(row, 3), QString::number(key % 100)) << row;
    }
}

namespace {

const char* const SpreadsheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The cells of a worksheet part as a namespace-aware reader sees them:
// "A1=value" for each cell element in the spreadsheet namespace, and
// "stray <name>" for any element of the part in no namespace.
QStringList cellsInNamespace(const QByteArray& sheetXml)
{
    QStringList out;
    QXmlStreamReader xml(sheetXml);
    // Kept from the latest cell element, so that a value or text found inside it can be put beside
    // its cell. Formula elements are passed over: a formula cell shows here with its stored
    // result.
    QString reference;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // An element without a namespace is what a cell written without the sheet's prefix would
        // be. It is listed rather than dropped, so that the comparison of the lists fails and
        // names it.
        if (xml.namespaceUri().isEmpty()) {
            out << QStringLiteral("stray ") + xml.qualifiedName().toString();
            continue;
        }
        if (xml.namespaceUri() != QLatin1String(SpreadsheetNamespace)) continue;
        // name() is the name without its prefix, so <x:c> and <c> are treated alike once the
        // namespace has been checked.
        if (xml.name() == u"c") reference = xml.attributes().value("r").toString();
        if (xml.name() == u"v" || xml.name() == u"t") out << reference + '=' + xml.readElementText();
    }
    // A malformed part also ends the loop, and without this check it would look like a sheet with
    // fewer cells.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

} // namespace

// Some generators bind the spreadsheet namespace to a prefix; the cells the
// merge adds must be in that namespace too, or readers see none of them.
TEST_F(WorkbookMergeFileTest, CellsAddedToAPrefixedSheetAreInItsNamespace)
{
    writeWorkbooks();
    const QByteArray prefixed =
        QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<x:worksheet xmlns:x=")") +
        SpreadsheetNamespace +
        R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:dimension ref="A1:B4"/><x:sheetData>
<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>ROLL</x:t></x:is></x:c><x:c r="B1" t="inlineStr"><x:is><x:t>NAME</x:t></x:is></x:c></x:row>
<x:row r="2"><x:c r="A2"><x:v>1002</x:v></x:c></x:row>
<x:row r="4"><x:c r="A4"><x:v>1001</x:v></x:c><x:c r="B4" t="inlineStr"><x:is><x:t>Asha</x:t></x:is></x:c></x:row>
</x:sheetData></x:worksheet>)";
    // The keys are numbers here, and row 2 has no cell in column B. The dimension covers A1:B4, so
    // the new columns still start at C in each row, and C2 directly follows A2 in the list
    // expected below.
    const QByteArray sheet = mergedListSheet(prefixed);
    EXPECT_EQ(cellsInNamespace(sheet),
              (QStringList{"A1=ROLL", "B1=NAME", "C1=SUBJECT", "D1=ROLL", "E1=SCORE", "A2=1002", "C2=Maths",
                           "D2=1002", "E2=42", "A4=1001", "B4=Asha", "C4=Maths", "D4=1001", "E4=71.5"}));

    const auto python = pythonWith("openpyxl");
    if (!python) return;
    QString error;
    const auto shown = runPython(*python, QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["List"]
print("|".join("" if c.value is None else str(c.value) for row in ws.iter_rows() for c in row))
)"),
                                 {destination}, &error);
    ASSERT_TRUE(shown) << error.toStdString();
    EXPECT_EQ(shown->trimmed(),
              "ROLL|NAME|SUBJECT|ROLL|SCORE|1002||Maths|1002|=40+2||||||1001|Asha|Maths|1001|71.5");
}

// A sheet's rows may stand out of order: each row gets its cells once, in
// its own element, and no row is written twice.
TEST_F(WorkbookMergeFileTest, RowsOutOfOrderGetTheirCellsOnce)
{
    writeWorkbooks();
    const QByteArray shuffled = QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns=")") + SpreadsheetNamespace +
                                R"("><sheetData>
<row r="4"><c r="A4"><v>1001</v></c></row>
<row r="1"><c r="A1" t="inlineStr"><is><t>ROLL</t></is></c></row>
<row r="2"><c r="A2"><v>1002</v></c></row>
</sheetData></worksheet>)";
    const QByteArray sheet = mergedListSheet(shuffled);
    // The closing quote belongs to the text counted, so that row 1 is not also found in a row 10.
    for (const char* row : {"<row r=\"1\"", "<row r=\"2\"", "<row r=\"4\""})
        EXPECT_EQ(sheet.count(row), 1) << row << " in " << sheet.toStdString();
    // The rows stay in the file's own order, 4, 1, 2. The sheet has just one column, so the pasted
    // cells start at B.
    EXPECT_EQ(cellsInNamespace(sheet),
              (QStringList{"A4=1001", "B4=Maths", "C4=1001", "D4=71.5", "A1=ROLL", "B1=SUBJECT", "C1=ROLL",
                           "D1=SCORE", "A2=1002", "B2=Maths", "C2=1002", "D2=42"}));
}

// Two sheets may carry one name: the one chosen by its place is merged
// into, whatever the name; a sheet's part named with "./" or "../", from
// the package's root or climbing above it, is found as the reader finds it.
TEST_F(WorkbookMergeFileTest, TheSheetIsChosenByItsPlaceAndItsPartResolved)
{
    // A relative target is resolved from xl/, the folder of the workbook part.
    // "../xl/worksheets/sheet1.xml" goes up once and back in; "../../../" climbs past the root,
    // where the extra steps count for nothing; a leading slash starts at the root. All four must
    // come out as the plain part names under xl/worksheets.
    const std::pair<QByteArray, QByteArray> targets[] = {
        {"../xl/worksheets/sheet1.xml", "./worksheets/sheet2.xml"},
        {"../../../xl/worksheets/sheet1.xml", "/xl/./worksheets/../worksheets/sheet2.xml"},
    };
    for (const auto& [notesTarget, listTarget] : targets) {
        SCOPED_TRACE(listTarget.toStdString());
        writeWorkbooks();
        office::ZipPackageWriter writer;
        QByteArray notesBefore;
        // The pair is taken by value, because the bytes of some parts are changed before they are
        // written back.
        for (auto [name, bytes] : parts(destination)) {
            if (name == "xl/workbook.xml") bytes.replace("name=\"Notes\"", "name=\"List\"");
            if (name == "xl/_rels/workbook.xml.rels") {
                bytes.replace("Target=\"worksheets/sheet1.xml\"", "Target=\"" + notesTarget + "\"");
                bytes.replace("Target=\"worksheets/sheet2.xml\"", "Target=\"" + listTarget + "\"");
            }
            if (name == "xl/worksheets/sheet1.xml") notesBefore = bytes;
            writer.addPart(name, bytes);
        }
        ASSERT_TRUE(writer.save(destination).ok());
        EXPECT_EQ(*workbookSheetNames(destination), (QStringList{"List", "List"}));
        EXPECT_EQ(*workbookHeaderTexts(destination, 0), QStringList{"Total"});
        EXPECT_EQ(*workbookHeaderTexts(destination, 1), (QStringList{"ROLL", "NAME"}));

        // request() looks "List" up by name and so gets the first of the two, place 0. The place
        // is set by hand to mean the second sheet.
        WorkbookMergeRequest second = request();
        second.destination.sheet = 1;
        WorkbookMergeReport report;
        const MergeOutcome outcome = mergeWorkbooks(second, &report);
        ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
        EXPECT_EQ(report.rowsFilled, 2);
        auto merged = office::readXlsxWorkbook(destination);
        ASSERT_TRUE(merged) << merged.error().description.toStdString();
        EXPECT_EQ(merged->sheets[1].text(1, 3), "SUBJECT") << "the second sheet got the columns";
        EXPECT_EQ(merged->sheets[1].text(4, 5), "71.5");
        for (const auto& [name, bytes] : parts(destination))
            if (name == "xl/worksheets/sheet1.xml") {
                // The first sheet's part must be the same to the byte, so cells written into the
                // wrong sheet would show here even if the right one had them as well.
                EXPECT_EQ(bytes, notesBefore) << "the first is left alone";
            }
        QFile::remove(destination);
    }
}

// A number cell whose text is no finite number ("nan", "-inf", "1e400")
// is pasted as that text, never as a number another program shows as 0.
TEST_F(WorkbookMergeFileTest, NumbersNoSheetCanHoldArePastedAsTheirText)
{
    writeWorkbooks();
    office::ZipPackageWriter writer;
    for (auto [name, bytes] : parts(source)) {
        if (name == "xl/worksheets/sheet1.xml") {
            // replace() does nothing when the text is not found, so the stored numbers are checked
            // first; otherwise the merge would run on an unchanged source and the test would say
            // nothing.
            ASSERT_TRUE(bytes.contains("<v>71.5</v>") && bytes.contains("<v>42</v>"));
            bytes.replace("<v>71.5</v>", "<v>nan</v>").replace("<v>42</v>", "<v>-1e400</v>");
        }
        writer.addPart(name, bytes);
    }
    ASSERT_TRUE(writer.save(source).ok());
    WorkbookMergeReport report;
    const MergeOutcome outcome = mergeWorkbooks(request(), &report);
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(report.rowsFilled, 2);
    QByteArray sheet;
    for (const auto& [name, bytes] : parts(destination))
        if (name == "xl/worksheets/sheet2.xml") sheet = bytes;
    // The score of 1001 goes to E4 and that of 1002 to E2. The helper lists values and inline
    // texts alike, so the check below it makes sure that nan is not stored as a number's value.
    EXPECT_TRUE(cellsInNamespace(sheet).contains("E4=nan")) << sheet.toStdString();
    EXPECT_TRUE(cellsInNamespace(sheet).contains("E2=-1e400")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<v>nan</v>"));

    const auto python = pythonWith("openpyxl");
    if (!python) return;
    QString error;
    // data_only makes openpyxl give stored results instead of formulas, and repr puts quotes
    // around texts, so a number in either cell would print without them.
    const auto shown = runPython(*python, QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], data_only=True)["List"]
print(repr(ws["E2"].value), repr(ws["E4"].value))
)"),
                                 {destination}, &error);
    ASSERT_TRUE(shown) << error.toStdString();
    EXPECT_EQ(shown->trimmed(), "'-1e400' 'nan'") << "texts, not numbers";
}

// Each merge saves the workbook in place, so a second one appends the
// source's columns again, right of the first's; no other file is kept.
TEST_F(WorkbookMergeFileTest, EachMergeSavesTheWorkbookInPlace)
{
    writeWorkbooks();
    // A mode that differs from the usual 0644 of new files, so that one taken from a newly made
    // file would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
    const QByteArray original = fileBytes(destination);
    WorkbookMergeReport first;
    ASSERT_TRUE(mergeWorkbooks(request(), &first).isDone());
    const QByteArray once = fileBytes(destination);
    EXPECT_NE(once, original);
    WorkbookMergeReport second;
    // request() is built anew and reads the merged workbook. The key is still column A, so the
    // second merge fills the same rows as the first.
    ASSERT_TRUE(mergeWorkbooks(request(), &second).isDone());

    EXPECT_EQ(first.writtenFile, destination);
    EXPECT_EQ(second.writtenFile, destination);
    EXPECT_NE(fileBytes(destination), once) << "the second merge appended the columns again";
    auto twice = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(twice.ok()) << twice.error().description.toStdString();
    const XlsxSheet* list = twice->sheet("List");
    ASSERT_NE(list, nullptr);
    QStringList rowOne, rowFour;
    for (int c = 1; c <= list->lastColumn; ++c) {
        rowOne << list->text(1, c);
        rowFour << list->text(4, c);
    }
    // Two columns of the destination's own and three from each merge make eight. The pasted ROLL
    // columns are data like the others and do not become the key.
    EXPECT_EQ(rowOne.join('|'), "ROLL|NAME|SUBJECT|ROLL|SCORE|SUBJECT|ROLL|SCORE")
        << "the second merge's columns stand right of the first's";
    EXPECT_EQ(rowFour.join('|'), "1001|5|Maths|1001|71.5|Maths|1001|71.5");
    struct stat merged = {};
    // Rewriting through a temporary file gives the new file its own mode unless the old one is
    // carried over; this reads what stands on disk after both merges.
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &merged), 0);
    EXPECT_EQ(merged.st_mode & 0777, 0640u) << "the merged workbook keeps the mode of the one it replaced";
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"class list.xlsx", "marks.xlsx"}));
}

namespace {

// A part of `size` zero bytes for libzip, made as it is read.
struct Zeros
{
    zip_uint64_t size = 0;
    // How many of the bytes have been handed out since the source was last opened; it never passes
    // size, as each read is cut to what is left.
    zip_uint64_t given = 0;
};

// The callback libzip calls for each step on the part. The state pointer is the caller's Zeros,
// which must live until the archive is closed, because libzip reads its sources at that point and
// not when they are added.
zip_int64_t zerosSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* zeros = static_cast<Zeros*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Starting again from 0 lets the source be opened and read more than once.
        zeros->given = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // The last read is cut to the rest, and after it n is 0, which libzip takes as the end of
        // the data.
        const zip_uint64_t n = std::min(length, zeros->size - zeros->given);
        std::memset(data, 0, n);
        zeros->given += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Only the size is marked as known; libzip works out the other fields itself. The return
        // value is the length of the structure filled in.
        st->valid = ZIP_STAT_SIZE;
        st->size = zeros->size;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_SUPPORTS:
        // The list of supported commands ends with -1. Seeking is not among them, so the part can
        // be read from front to back only.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// The address space the process has mapped, in bytes.
rlim_t mappedBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    return 0;
}

} // namespace

// A workbook may carry large parts the merge has no business with (pictures,
// embedded files): they are copied as they are stored, never unpacked into
// memory. The merge runs in a child process whose address space is far
// smaller than such a part.
TEST_F(WorkbookMergeFileTest, PartsTheMergeDoesNotChangeAreNeverUnpacked)
{
    writeWorkbooks();
    // 256 MiB, twice what the child below may add to its address space, so unpacking the part
    // whole cannot succeed there.
    constexpr zip_uint64_t PartSize = zip_uint64_t(256) << 20;
    {
        int code = 0;
        zip_t* zip = zip_open(QFile::encodeName(destination).constData(), 0, &code);
        ASSERT_NE(zip, nullptr) << code;
        // Must outlive zip_close, which is when the part is read and compressed; it is declared in
        // the same block for that reason.
        Zeros zeros{PartSize};
        zip_source_t* part = zip_source_function(zip, zerosSource, &zeros);
        ASSERT_NE(part, nullptr);
        ASSERT_GE(zip_file_add(zip, "xl/embeddings/large.bin", part, 0), 0);
        ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
    }
    // The zeros deflate to a small fraction of their size. The file itself thus easily fits the
    // child's limit, and just the unpacked part does not.
    ASSERT_LT(QFileInfo(destination).size(), 4 << 20);

    // The limit is set in a child because it would bind the rest of the test run as well. The
    // child leaves through _exit, so neither the test framework's ending nor the temporary
    // folder's removal runs in it while the parent still needs the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit counts from what the process has mapped already, as the child inherits the
        // parent's address space; a fixed number could be passed before the merge began.
        const rlimit limit{mappedBytes() + (rlim_t(128) << 20), mappedBytes() + (rlim_t(128) << 20)};
        ::setrlimit(RLIMIT_AS, &limit);
        // 3 stands until the merge returns or throws. The parent reads the codes: 0 done, 1
        // refused or failed, 2 an exception such as a failed allocation.
        int status = 3;
        try {
            WorkbookMergeReport report;
            status = mergeWorkbooks(request(), &report).isDone() ? 0 : 1;
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the merge died of signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the merge failed, 2: it ran out of memory";

    // libzip is asked directly, because reading the part's size from the archive's directory
    // unpacks nothing.
    zip_stat_t st;
    int code = 0;
    zip_t* raw = zip_open(QFile::encodeName(destination).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(zip_stat(raw, "xl/embeddings/large.bin", 0, &st), 0);
    EXPECT_EQ(st.size, PartSize);
    // Nothing was changed, so the archive is let go without writing.
    zip_discard(raw);
    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    EXPECT_EQ(merged->sheet("List")->text(4, 5), "71.5");
}

// One cell far right in the source makes the source 16,384 columns wide; a
// matched row costs its cells with values, not 16,384 entries. Twenty
// thousand such rows would need gigabytes; the child process gets 128 MiB.
TEST(WorkbookMergeRows, AFarRightCellCostsOnlyItself)
{
    constexpr int Rows = 20000;
    XlsxSheet source;
    XlsxSheet destination;
    // Sets a cell and widens the sheet's bounds to cover it, as sheetOf does. Both sheets are
    // built before the fork, so they do not count against what the child may add.
    const auto put = [](XlsxSheet& sheet, int row, int column, const QVariant& value) {
        sheet.cells[XlsxSheet::key(row, column)].value = value;
        sheet.lastRow = std::max(sheet.lastRow, row);
        sheet.lastColumn = std::max(sheet.lastColumn, column);
    };
    put(source, 1, 1, "ROLL");
    put(source, 1, 2, "MARK");
    put(source, 1, 16384, "NOTE");
    put(destination, 1, 1, "ID");
    for (int r = 2; r <= Rows + 1; ++r) {
        put(source, r, 1, QString::number(100000 + r));
        put(source, r, 2, double(r % 100));
        // Writes the keys from the bottom up: r = 2 goes to row 20001 and r = 20001 to row 2. Each
        // destination row then matches a source row far from its own place.
        put(destination, Rows + 3 - r, 1, QString::number(100000 + r));
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{mappedBytes() + (rlim_t(128) << 20), mappedBytes() + (rlim_t(128) << 20)};
        ::setrlimit(RLIMIT_AS, &limit);
        ::alarm(60);
        int status = 3;
        try {
            const AppendedRows added = appendedRows(source, destination, columns(1, 1));
            // Compares a row's cells one by one, column and value, and their number first. A row
            // padded with empty cells up to the width would fail on that number.
            const auto cellsAre = [&](int row, const QList<std::pair<int, QVariant>>& expected) {
                const auto found = added.rows.find(row);
                if (found == added.rows.end() || found->second.size() != expected.size()) return false;
                for (int i = 0; i < expected.size(); ++i)
                    if (found->second[i].column != expected[i].first ||
                        found->second[i].value != expected[i].second)
                        return false;
                return true;
            };
            // Destination row 2 holds the last source row's key.
            const bool right =
                added.width == 16384 && added.firstColumn == 2 && int(added.rows.size()) == Rows + 1 &&
                cellsAre(1, {{1, "ROLL"}, {2, "MARK"}, {16384, "NOTE"}}) &&
                cellsAre(2, {{1, QString::number(100000 + Rows + 1)}, {2, double((Rows + 1) % 100)}});
            // The result is compared in the child, as the appended rows live in its memory and the
            // exit code is all the parent gets. Row 2 must hold key 120001 and mark 1, and the
            // rows number 20,001 with the header.
            status = right ? 0 : 1;
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The alarm set in the child ends it by a signal, so a search that takes too long is told
    // apart here from one that gives wrong rows.
    ASSERT_TRUE(WIFEXITED(status)) << "the rows died of signal " << WTERMSIG(status)
                                   << " (SIGALRM: over a minute)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong cells appended, 2: out of memory";
}

// A far-right source cell lands in its column as far as the worksheet
// reaches (XFD); one that would fall beyond it refuses the merge, and the
// destination stays as it was.
TEST_F(WorkbookMergeFileTest, SourceColumnsFitUpToTheLastColumnOrAreRefused)
{
    writeWorkbooks();
    const QByteArray original = fileBytes(destination);
    // The source is pasted right of the destination's two columns: 16382 + 2 = 16384, the column
    // XFD, is the last that fits, and 16383 + 2 = 16385 is one too many.
    const struct
    {
        int farColumn; // the destination has two columns
        bool fits;
    } cases[] = {{16382, true}, {16383, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.farColumn);
        // Puts the destination back to two columns for each case, since a merge that succeeded
        // would have widened it and shifted the limit.
        writeFileBytes(destination, original);
        {
            auto file = exports::XlsxWorkbookFile::create(source, {});
            ASSERT_TRUE(file.ok());
            lxw_worksheet* s = workbook_add_worksheet(file->get(), "Marks");
            worksheet_write_string(s, 0, 0, "SUBJECT", nullptr);
            worksheet_write_string(s, 0, 1, "ROLL", nullptr);
            // libxlsxwriter counts columns from 0, hence the - 1. This one header cell sets the
            // width of the whole source; the data row stops at column B.
            worksheet_write_string(s, 0, lxw_col_t(c.farColumn - 1), "NOTE", nullptr);
            worksheet_write_string(s, 1, 0, "Maths", nullptr);
            worksheet_write_string(s, 1, 1, "1001", nullptr);
            ASSERT_TRUE(file->close().ok());
        }
        WorkbookMergeReport report;
        const MergeOutcome outcome = mergeWorkbooks(request(), &report);
        if (!c.fits) {
            EXPECT_TRUE(outcome.isFailed());
            // The same number as for a protected sheet: a destination that cannot take the cells
            // is one kind of failure, and the message tells which. XFC in it is the source's
            // column 16383.
            EXPECT_EQ(outcome.errorNumber, 1004);
            EXPECT_EQ(
                outcome.message.toStdString(),
                "The source's columns up to XFC do not fit right of column B of the worksheet List, which "
                "ends at column XFD; nothing was written.");
            // Both the bytes and the folder are checked, so a refusal may neither touch the file
            // nor leave a temporary one behind.
            EXPECT_EQ(fileBytes(destination), original);
            EXPECT_EQ(folderEntries(dir.path()), (QStringList{"class list.xlsx", "marks.xlsx"}));
            continue;
        }
        ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
        auto merged = office::readXlsxWorkbook(destination);
        ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
        const XlsxSheet* list = merged->sheet("List");
        EXPECT_EQ(list->lastColumn, 16384);
        EXPECT_EQ(list->text(1, 16384), "NOTE");
        EXPECT_EQ(list->text(4, 3), "Maths");
        EXPECT_EQ(list->text(4, 4), "1001");
    }
}

// A merge killed while libzip writes the new package leaves the destination
// as it was and only temporaries of ours beside it, which the next merge
// into the folder removes (and nothing that merely looks alike). The child
// is stopped by the file-size limit as soon as it writes more than a MiB,
// which only the package's rewrite does: the destination carries 4 MiB
// stored as they are.
TEST_F(WorkbookMergeFileTest, AMergeKilledWhileWritingLeavesNothingTheNextOneKeeps)
{
    writeWorkbooks();
    {
        int code = 0;
        zip_t* zip = zip_open(QFile::encodeName(destination).constData(), 0, &code);
        ASSERT_NE(zip, nullptr) << code;
        // Random bytes with a fixed seed, the same in each run. The array must live until
        // zip_close, as the last argument of zip_source_buffer, 0, leaves it in our hands and it
        // is read only then.
        QByteArray noise(4 << 20, Qt::Uninitialized);
        QRandomGenerator generator(65);
        generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        zip_source_t* part = zip_source_buffer(zip, noise.constData(), zip_uint64_t(noise.size()), 0);
        ASSERT_NE(part, nullptr);
        const zip_int64_t index = zip_file_add(zip, "xl/media/noise.bin", part, 0);
        ASSERT_GE(index, 0);
        // Stored without compression, so that copying the part writes all 4 MiB and the child is
        // sure to cross its limit in the middle of the package.
        ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
    }
    const QByteArray original = fileBytes(destination);
    // The first has the six characters at its end but no dot in front; the second has the dot but
    // a three-letter ending. Both must outlast the cleaning, which may go by the full pattern
    // alone.
    const QStringList lookalikes{"class list.xlsx.Ab3dE9", ".class list.xlsx.swp"};
    for (const QString& name : lookalikes)
        writeFileBytes(dir.filePath(name), "someone else's");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ also dumps core; with this limit at 0 no core file can
        // turn up among the files counted below.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // An ignored signal would pass to the child, and the write would then fail with an error
        // that the merge could handle. With the default action the process is killed on the spot,
        // with no chance to clean up.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit oneMiB{rlim_t(1) << 20, rlim_t(1) << 20};
        ::setrlimit(RLIMIT_FSIZE, &oneMiB);
        WorkbookMergeReport report;
        ::_exit(mergeWorkbooks(request(), &report).isDone() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure that the kill happened. A merge that ended by itself, well or not, would leave
    // nothing to clean, and the rest of the test would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        << "the merge was not stopped while writing";

    EXPECT_EQ(fileBytes(destination), original);
    QStringList leftOver;
    // The temporaries begin with a dot, and so does one of the lookalikes, which is taken out by
    // name.
    for (const QString& name : folderEntries(dir.path()))
        if (name.startsWith('.') && !lookalikes.contains(name)) leftOver << name;
    // The package opened under a temporary name, and libzip's new one beside it.
    ASSERT_EQ(leftOver.size(), 2) << leftOver.join(", ").toStdString();
    // The shorter name comes first in the sorted folder list, as the second is the first with six
    // more characters behind another dot.
    EXPECT_TRUE(QRegularExpression(R"(^\.class list\.xlsx\.[A-Za-z0-9]{6}$)").match(leftOver[0]).hasMatch())
        << leftOver[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\.class list\.xlsx\.[A-Za-z0-9]{6}\.[A-Za-z0-9]{6}$)")
                    .match(leftOver[1])
                    .hasMatch())
        << leftOver[1].toStdString();

    WorkbookMergeReport report;
    // Run in this process and without the limits, this merge must both succeed and remove the two
    // leftovers.
    ASSERT_TRUE(mergeWorkbooks(request(), &report).isDone());
    QStringList expected = lookalikes;
    expected << "class list.xlsx"
             << "marks.xlsx";
    // folderEntries gives the names in sorted order, so the expected list is sorted to match.
    expected.sort();
    EXPECT_EQ(folderEntries(dir.path()), expected);
    auto merged = office::readXlsxWorkbook(destination);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    EXPECT_EQ(merged->sheet("List")->text(4, 5), "71.5");
}

namespace {

// The source the limit cases merge from: a key column and NAME, one row.
QString writeNamesSource(const QTemporaryDir& dir)
{
    // Row 1 is the header and row 2 has key 7, so a destination with 7 in A2 gets one row filled.
    // Merged into a sheet with one column, the key lands in B and NAME in C, which is why the
    // cases below look for "Ann" at row 2, column 3. An empty path tells that the file was not
    // written in full.
    const QString source = dir.filePath(QStringLiteral("names.xlsx"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly)) return {};
    const QByteArray package = xlsxPackage(workbookParts(
        worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>NAME</t></is></c>"
                  "</row><row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>Ann</t></is>"
                  "</c></row>")));
    return f.write(package) == package.size() ? source : QString();
}

} // namespace

// An .xls destination of many small sheets: its merged copy is written
// within the memory the workbook may take, or refused before it starts,
// and either way within 10 s and 300 MB.
TEST(WorkbookMergeLimits, AnXlsOfManySheetsIsCopiedWithinItsBudget)
{
    QTemporaryDir dir;
    const QString source = writeNamesSource(dir);
    ASSERT_FALSE(source.isEmpty());
    // The largest case is there for the refusal: it must come before the copy is begun, so it too
    // has to keep within the time and the memory.
    const struct
    {
        int sheets;
        bool written;
    } cases[] = {{3000, true}, {10000, true}, {30000, false}};
    for (const auto& [count, written] : cases) {
        SCOPED_TRACE(count);
        std::vector<BiffSheet> sheets;
        // The sheet merged into holds 1 and 7 in column A, and 7 matches the source. Each further
        // sheet has its own index in A1, so the last one tells whether the sheets arrived complete
        // and in order.
        sheets.push_back({"List", numberRecord(0, 0, 1) + numberRecord(1, 0, 7)});
        for (int i = 1; i < count; ++i)
            sheets.push_back({"S" + QByteArray::number(i), numberRecord(0, 0, i)});
        const QString destination = dir.filePath(QStringLiteral("sheets%1.xls").arg(count));
        {
            QFile f(destination);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(biffWorkbook(sheets, {QStringLiteral("Ann")}));
        }
        WorkbookMergeRequest request;
        request.source = {source, 0, 1, 0, 0};
        request.destination = {destination, 0, 1, 0, 0};
        // Run in a child, so that the time and the growth of memory belong to this merge alone.
        // What the checks need is put into outcome, since the report lives in the child.
        const ChildOutcome o = runInChild([&](ChildOutcome& outcome) {
            WorkbookMergeReport report;
            const MergeOutcome merged = mergeWorkbooks(request, &report);
            outcome.succeeded = merged.isDone();
            describe(outcome, Error(0, merged.message));
            outcome.numbers[0] = report.rowsFilled;
        });
        ASSERT_TRUE(o.finished) << "the merge did not finish";
        std::printf("%d sheets: %.2f s %ld MB %s\n", count, o.seconds, o.peakGrowthKb / 1024, o.description);
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        const QString copy = dir.filePath(QStringLiteral("sheets%1-merged.xlsx").arg(count));
        EXPECT_EQ(o.succeeded, written) << o.description;
        if (!o.succeeded) {
            // The refusal must give memory as its reason, and no copy may be left, not even one
            // begun.
            EXPECT_NE(std::strstr(o.description, "MB of memory"), nullptr) << o.description;
            EXPECT_FALSE(QFileInfo::exists(copy));
            continue;
        }
        EXPECT_EQ(o.numbers[0], 1);
        const Result<office::XlsxWorkbookContents> merged = office::readWorkbook(copy);
        ASSERT_TRUE(merged) << merged.error().description.toStdString();
        EXPECT_EQ(merged->sheets.size(), count);
        EXPECT_EQ(merged->sheets.first().text(2, 3), "Ann");
        // For 3000 sheets the last one is S2999 and must hold 2999.
        EXPECT_EQ(merged->sheets.last().text(1, 1), QString::number(count - 1));
    }
}

// Dates are pasted in the destination's own date system: a 1904 workbook
// takes a date 1,462 days short of the 1900 count, a plain number as it is.
TEST(WorkbookMergeLimits, DatesArePastedInTheDestinationsDateSystem)
{
    // The 1904 system counts from a later day, so the same date has a smaller number: 45296 - 1462
    // = 43834. Pasted without the change, 45296 would show as a day four years later.
    const struct
    {
        const char* system;
        double pastedDate;
    } cases[] = {{"1", 43834}, {"0", 45296}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.xlsx"));
        const QString destination = dir.filePath(QStringLiteral("destination.xlsx"));
        // The ASSERT is allowed in this lambda because it returns nothing; a failure leaves the
        // lambda and not the test.
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // Each holds 2024-01-05 in A1 (a date format) and a plain number in B1.
        write(source, xlsxPackage(date1904Workbook("45296", "0")));
        write(destination,
              xlsxPackage(date1904Workbook(c.pastedDate == 43834 ? "43834" : "45296", c.system)));
        // Both workbooks are used through row 1, the header row, which is pasted without a match
        // of keys. The source's A1 and B1 therefore land in C1 and D1.
        WorkbookMergeRequest request;
        request.source = {source, 0, 1, 0, 0};
        request.destination = {destination, 0, 1, 0, 0};
        WorkbookMergeReport report;
        const MergeOutcome merged = mergeWorkbooks(request, &report);
        ASSERT_TRUE(merged.isDone()) << merged.message.toStdString();
        const Result<office::XlsxWorkbookContents> book = office::readWorkbook(destination);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        const XlsxSheet& sheet = book->sheets.first();
        EXPECT_EQ(shownCellText(sheet.cell(1, 1)), "2024-01-05") << "the destination's own date";
        EXPECT_EQ(shownCellText(sheet.cell(1, 3)), "2024-01-05") << "the pasted date, in its format";
        // The same 45296 as the date, but without a date format: the number format decides whether
        // a value is moved to the other count.
        EXPECT_EQ(sheet.cell(1, 4)->value.toDouble(), 45296) << "the pasted plain number";
        // As stored: the day number of the destination's own count.
        auto zip = office::ZipPackageReader::open(destination);
        ASSERT_TRUE(zip);
        const auto xml = zip->part(QStringLiteral("xl/worksheets/sheet1.xml"));
        ASSERT_TRUE(xml);
        // Takes the stored text of C1 from the XML, whatever attributes the cell has. The reader
        // above turns the number into a date and so could hide a wrong count that it makes up for
        // itself.
        const QRegularExpression pasted(QStringLiteral(R"(<c r="C1"[^>]*><v>([^<]*)</v>)"));
        EXPECT_EQ(pasted.match(QString::fromUtf8(*xml)).captured(1).toDouble(), c.pastedDate)
            << "the pasted date";
    }
}

// A destination of a megabyte or so whose one worksheet part inflates to
// 60 or 100 MB (content the reader keeps nothing of, as an extension list
// may hold): the merge reads and rewrites the part as it streams, so it
// takes little more than reading the workbook, and every byte of the part
// is kept.
TEST(WorkbookMergeLimits, ADestinationWithALargeSheetIsMergedWithinItsBudget)
{
    QTemporaryDir dir;
    const QString source = writeNamesSource(dir);
    ASSERT_FALSE(source.isEmpty());
    for (const int megabytes : {60, 100}) {
        SCOPED_TRACE(megabytes);
        // Units of 128 bytes, each with digits of its own: deflated some
        // forty times, as a real sheet's XML is at best.
        QByteArray extension = "<extLst><ext uri=\"{7D4C6E1A-0000-4000-8000-000000000001}\">";
        const QByteArray filler(100, 'x');
        // A fixed seed gives the same content in each run. The arithmetic wraps at 32 bits, as
        // unsigned numbers do, and the lowest 8 bits are dropped because they repeat after few
        // steps in such a generator.
        std::uint32_t seed = 12345;
        while (extension.size() < qsizetype(megabytes) * 1024 * 1024) {
            seed = seed * 1103515245u + 12345u;
            extension += "<p v=\"" + QByteArray::number((seed >> 8) % 100000) + "\">" + filler + "</p>";
        }
        extension += "</ext></extLst>";
        // The sheet has just two cells. Nearly all of its bytes stand after the rows, so the merge
        // has to carry them along behind the part it changes.
        const QByteArray sheetXml = worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                              "<row r=\"2\"><c r=\"A2\"><v>7</v></c></row>",
                                              {}, extension);
        const QString destination = dir.filePath(QStringLiteral("large%1.xlsx").arg(megabytes));
        {
            QFile f(destination);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xlsxPackage(workbookParts(sheetXml)));
        }
        const qint64 fileSize = QFileInfo(destination).size();
        // Keeps the case what it is meant to be: a file that looks harmless by its size and
        // unfolds into far more.
        ASSERT_LT(fileSize, 4 * 1024 * 1024) << "a small file";
        WorkbookMergeRequest request;
        request.source = {source, 0, 1, 0, 0};
        request.destination = {destination, 0, 1, 0, 0};
        const ChildOutcome o = runInChild(
            [&](ChildOutcome& outcome) {
                WorkbookMergeReport report;
                const MergeOutcome merged = mergeWorkbooks(request, &report);
                outcome.succeeded = merged.isDone();
                describe(outcome, Error(0, merged.message));
                outcome.numbers[0] = report.rowsFilled;
            },
            60); // a hang guard: the budget is checked below
        ASSERT_TRUE(o.finished) << "the merge did not finish";
        // The time the merge may take is measured against reading the same
        // workbook and compressing its sheet once on the same machine: a
        // merge that held the part or walked it more than once would take
        // many times as long (about three times is what it takes).
        const ChildOutcome readAndWrite = runInChild([&](ChildOutcome& outcome) {
            outcome.succeeded = bool(office::readWorkbook(destination)) && !qCompress(sheetXml).isEmpty();
        });
        ASSERT_TRUE(readAndWrite.finished && readAndWrite.succeeded) << "the workbook could not be read";
        std::printf(
            "%.2f MB file, %d MB sheet: %.2f s %ld MB (reading it and compressing its sheet: %.2f s)\n",
            double(fileSize) / (1024 * 1024), megabytes, o.seconds, o.peakGrowthKb / 1024,
            readAndWrite.seconds);
        // Relative to the machine, with a second to spare for short times: if reading and
        // compressing take 2 s, the merge may take up to 11 s.
        EXPECT_LT(o.seconds, 5 * readAndWrite.seconds + 1.0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        ASSERT_TRUE(o.succeeded) << o.description;
        EXPECT_EQ(o.numbers[0], 1);
        const Result<office::XlsxWorkbookContents> merged = office::readWorkbook(destination);
        ASSERT_TRUE(merged) << merged.error().description.toStdString();
        EXPECT_EQ(merged->sheets.first().text(2, 3), "Ann");
        auto zip = office::ZipPackageReader::open(destination);
        ASSERT_TRUE(zip);
        const Result<QByteArray> part = zip->part(QStringLiteral("xl/worksheets/sheet1.xml"));
        ASSERT_TRUE(part);
        // The last 4096 bytes of the extension are looked for, as a stream cut short would lose
        // its end first. The size may not shrink either, since the merge just adds cells.
        EXPECT_TRUE(part->contains(extension.right(4096))) << "the sheet's own content is kept";
        EXPECT_GE(part->size(), sheetXml.size());
    }
}

// The merge window lists a workbook's sheets and a sheet's header texts
// without holding its rows: a destination whose row 1 is 81 MB of texts
// (16,384 cells of some 5,000 characters) lists its sheet and its columns,
// each text cut to what a list shows, within the budget (343 MB before).
TEST(WorkbookMergeLimits, TheListsOfALargeRowOneStayWithinTheBudget)
{
    QTemporaryDir dir;
    QByteArray row = "<row r=\"1\">";
    std::uint32_t seed = 12345;
    QString firstText;
    for (int column = 1; column <= 16384; ++column) {
        QByteArray text;
        // Each step adds one to five digits and 100 letters, so a text ends up between 4,900 and
        // 5,004 characters. Over 16,384 columns that is at least 80,281,600 bytes, which the
        // ASSERT after the loop relies on.
        while (text.size() < 4900) {
            seed = seed * 1103515245u + 12345u;
            text += QByteArray::number((seed >> 8) % 100000) + QByteArray(100, 'x');
        }
        if (column == 1) firstText = QString::fromLatin1(text);
        row += "<c r=\"" + office::cellReference(1, column).toLatin1() + "\" t=\"inlineStr\"><is><t>" + text +
               "</t></is></c>";
    }
    row += "</row>";
    ASSERT_GT(row.size(), 80000000);
    const QString destination = dir.filePath(QStringLiteral("wide.xlsx"));
    {
        QFile f(destination);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xlsxPackage(workbookParts(worksheet(row + "<row r=\"2\"><c r=\"A2\"><v>7</v></c></row>"))));
    }
    const qint64 fileSize = QFileInfo(destination).size();
    // Both lists are read in the child and reduced to numbers there: how many sheets and headers,
    // whether the first header is its cell's text cut short, and the longest header.
    const ChildOutcome o = runInChild([&](ChildOutcome& outcome) {
        const Result<QStringList> sheets = workbookSheetNames(destination);
        const Result<QStringList> headers = workbookHeaderTexts(destination, 0);
        outcome.succeeded = sheets.ok() && headers.ok();
        if (!sheets) describe(outcome, sheets.error());
        if (!headers) describe(outcome, headers.error());
        if (!sheets || !headers) return;
        outcome.numbers[0] = int(sheets->size());
        outcome.numbers[1] = int(headers->size());
        outcome.numbers[2] = headers->first() == firstText.left(kListedHeaderChars);
        // All texts are far longer than the limit, so the longest header must reach it exactly. A
        // shorter one would mean that more was cut than needed, a longer one that some header was
        // not cut.
        int longest = 0;
        for (const QString& h : *headers)
            longest = std::max(longest, int(h.size()));
        outcome.numbers[3] = longest;
    });
    ASSERT_TRUE(o.finished) << "the lists did not finish";
    std::printf("%.2f MB file, row 1 of %lld MB: %.2f s %ld MB\n", double(fileSize) / (1024 * 1024),
                (long long)(row.size() >> 20), o.seconds, o.peakGrowthKb / 1024);
    EXPECT_LT(o.seconds, 10.0);
    EXPECT_LT(o.peakGrowthKb, 300 * 1024);
    ASSERT_TRUE(o.succeeded) << o.description;
    EXPECT_EQ(o.numbers[0], 1);
    EXPECT_EQ(o.numbers[1], 16384);
    EXPECT_EQ(o.numbers[2], 1) << "a header reads as its cell, cut";
    EXPECT_EQ(o.numbers[3], kListedHeaderChars);
}

// Merged cells keep the new columns right of them only over the rows that
// get cells: a range merged across the sheet's whole width on a row the
// merge does not touch leaves the merge possible; one over the written rows
// that reaches the last column refuses it, naming the range.
TEST(WorkbookMergeLimits, MergedCellsMoveTheNewColumnsOnlyOverTheRowsWritten)
{
    QTemporaryDir dir;
    const QString source = writeNamesSource(dir);
    ASSERT_FALSE(source.isEmpty());
    // The merge writes rows 1 and 2. With the range on row 5 the new columns start at B and NAME
    // is in C (3). The range C2:E2 pushes them to F, so NAME is in G (7). The last two ranges
    // cross row 2 up to column XFD, which leaves no column to start from.
    const struct
    {
        const char* merged;
        int nameColumn; // where the source's NAME lands; 0: refused
    } cases[] = {
        {"A5:XFD5", 3},       // below the rows written
        {"C2:E2", 7},         // over a row written
        {"A1:XFD1048576", 0}, // over every row, to the last column
        {"B2:XFD2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.merged);
        const QString destination = dir.filePath(QStringLiteral("merged.xlsx"));
        QFile::remove(destination);
        {
            QFile f(destination);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xlsxPackage(workbookParts(worksheet(
                "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>7</v></c></row>", {},
                "<mergeCells count=\"1\"><mergeCell ref=\"" + QByteArray(c.merged) + "\"/></mergeCells>"))));
        }
        WorkbookMergeRequest request;
        request.source = {source, 0, 1, 0, 0};
        request.destination = {destination, 0, 1, 0, 0};
        WorkbookMergeReport report;
        const MergeOutcome merged = mergeWorkbooks(request, &report);
        if (c.nameColumn == 0) {
            EXPECT_FALSE(merged.isDone());
            // The range must be named, because it is the one thing the operator can change to make
            // the merge possible.
            EXPECT_TRUE(merged.message.contains(QLatin1String(c.merged))) << merged.message.toStdString();
            continue;
        }
        ASSERT_TRUE(merged.isDone()) << merged.message.toStdString();
        const Result<office::XlsxWorkbookContents> book = office::readWorkbook(destination);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        EXPECT_EQ(book->sheets.first().text(2, c.nameColumn), "Ann");
    }
}
