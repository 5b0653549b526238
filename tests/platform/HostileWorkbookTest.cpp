// Workbooks made to hurt their reader (HostileWorkbookFiles.h): each is
// refused with a message that names what is wrong, or read right, without
// hanging and within 300 MB; and the limits that make it so hold for the
// workbook as a whole.

#include "HostileWorkbookFiles.h"
#include "platform/ChildRun.h"

#include "platform/office/CompoundFileCheck.h"
#include "platform/office/XlsxReader.h"
#include "platform/office/ZipPackageReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::office;
using namespace vendrel::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Reads the workbook and every sheet as a table, as an import does.
Result<XlsxWorkbookContents> readAsImport(const QString& path, Status* tables)
{
    Result<XlsxWorkbookContents> book = readWorkbook(path);
    if (!book) return book;
    for (const XlsxSheet& sheet : book->sheets) {
        const Result<Recordset> rs = worksheetRecordset(sheet, true);
        if (!rs) {
            *tables = rs.error();
            break;
        }
    }
    return book;
}

} // namespace

namespace {

void expectRefusedOrRead(const std::vector<HostileWorkbook>& books)
{
    for (const HostileWorkbook& book : books) {
        SCOPED_TRACE(book.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile.xlsx"));
        writeFile(path, book.bytes());
        const ChildOutcome o = runInChild([&](ChildOutcome& outcome) {
            Status tables;
            const Result<XlsxWorkbookContents> read = readAsImport(path, &tables);
            outcome.succeeded = read.ok() && tables.ok();
            if (!read) describe(outcome, read.error());
            if (!tables) describe(outcome, tables.error());
            if (read && !read->sheets.isEmpty())
                outcome.numbers[0] = read->sheets.first().text(book.row, book.column) == book.text;
        });
        ASSERT_TRUE(o.finished) << "the read did not finish";
        // What each took, for the documented limits.
        std::printf("%-58s %6.2f s %5ld MB\n", book.name, o.seconds, o.peakGrowthKb / 1024);
        // Each takes well under a second on an idle machine; the bound here
        // tells a hang from a machine busy with other tests.
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_GE(o.peakGrowthKb, 0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        if (book.refusal) {
            EXPECT_FALSE(o.succeeded);
            EXPECT_NE(std::strstr(o.description, book.refusal), nullptr) << o.description;
        } else {
            EXPECT_TRUE(o.succeeded) << o.description;
            EXPECT_EQ(o.numbers[0], 1) << "the cell reads " << book.text.toStdString();
        }
    }
}

} // namespace

TEST(HostileWorkbooks, RefusedWithAReasonOrReadWithin300MB)
{
    expectRefusedOrRead(hostileWorkbooks());
}

TEST(HostileWorkbooks, LargePartsRefusedWithin300MB)
{
    expectRefusedOrRead(largeHostileWorkbooks());
}

// The limits count for the workbook, not for each part: two sheets that
// each fit refuse together.
TEST(XlsxReaderLimits, HoldForTheWholeWorkbook)
{
    QByteArray rows;
    for (int r = 1; r <= 600; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r) + "</v></c></row>";
    WorkbookParts parts = workbookParts(worksheet(rows));
    for (WorkbookPart& p : parts) {
        if (p.name == u"xl/workbook.xml")
            p.content.replace("</sheets>", "<sheet name=\"More\" sheetId=\"2\" r:id=\"rId9\"/></sheets>");
        if (p.name == u"xl/_rels/workbook.xml.rels")
            p.content.replace(
                "</Relationships>",
                "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                "2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>");
    }
    parts.push_back({QStringLiteral("xl/worksheets/sheet2.xml"), worksheet(rows)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.xlsx"));
    writeFile(path, xlsxPackage(parts));
    const qint64 sheetBytes = worksheet(rows).size();

    const Result<XlsxWorkbookContents> whole = readXlsxWorkbook(path, {3 * sheetBytes, 1300});
    ASSERT_TRUE(whole) << whole.error().description.toStdString();
    EXPECT_EQ(whole->sheets.size(), 2);
    EXPECT_EQ(whole->sheets[1].cell(600, 1)->value, 600.0);

    const Result<XlsxWorkbookContents> tooManyCells = readXlsxWorkbook(path, {3 * sheetBytes, 1100});
    ASSERT_FALSE(tooManyCells);
    EXPECT_TRUE(tooManyCells.error().description.contains("more than 1100 cells"))
        << tooManyCells.error().description.toStdString();
    EXPECT_TRUE(tooManyCells.error().description.contains("sheet2.xml"));

    const Result<XlsxWorkbookContents> tooMuchText =
        readXlsxWorkbook(path, {sheetBytes + sheetBytes / 2, 1'000'000});
    ASSERT_FALSE(tooMuchText);
    EXPECT_TRUE(tooMuchText.error().description.contains("sheet2.xml"))
        << tooMuchText.error().description.toStdString();
}

// A part refused for its size, its shared strings among them, leaves no
// workbook to read: the message names the part.
TEST(XlsxReaderLimits, ASharedStringsPartTooLargeRefusesTheWorkbook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.xlsx"));
    writeFile(path,
              xlsxPackage(workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                                        sharedStrings(QByteArray("<si><t>Ann</t></si>").repeated(5000)))));
    const Result<XlsxWorkbookContents> refused = readXlsxWorkbook(path, {64 * 1024, 1'000'000});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().description.contains("xl/sharedStrings.xml"))
        << refused.error().description.toStdString();
    EXPECT_TRUE(readXlsxWorkbook(path)) << "read with the usual limits";
}

// Bare cells are not kept, cells with a format are; the sheet's extent
// still counts them all.
TEST(XlsxReader, KeepsNoCellThatHoldsNothing)
{
    const QByteArray styles =
        "<?xml version=\"1.0\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts><font/><font><b/></font></fonts><cellXfs><xf fontId=\"0\"/><xf fontId=\"1\"/></cellXfs>"
        "</styleSheet>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.xlsx"));
    writeFile(path, xlsxPackage(workbookParts(
                        worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"/><c r=\"C1\" s=\"0\"/>"
                                  "<c r=\"D1\" s=\"1\"/></row><row r=\"2\"><c/><c/><c/><c/><c/></row>"),
                        {}, styles)));
    const Result<XlsxWorkbookContents> book = readXlsxWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    const XlsxSheet& s = book->sheets.first();
    EXPECT_EQ(s.cells.size(), 2);
    EXPECT_NE(s.cell(1, 1), nullptr);
    ASSERT_NE(s.cell(1, 4), nullptr) << "a bold empty cell holds its format";
    EXPECT_TRUE(s.cell(1, 4)->bold);
    EXPECT_EQ(s.lastRow, 2);
    EXPECT_EQ(s.lastColumn, 5);
}

// A few cells strewn over the sheet's far corners make no table of
// billions of values: it is refused, and quickly.
TEST(XlsxReader, RefusesASheetTooSparseForATable)
{
    XlsxSheet sheet;
    sheet.name = QStringLiteral("Strewn");
    for (int r = 1; r <= 600; ++r) {
        XlsxCell cell;
        cell.value = double(r);
        sheet.cells.insert(XlsxSheet::key(r * 1000, r == 600 ? 16384 : 1), cell);
    }
    sheet.lastRow = 600000;
    sheet.lastColumn = 16384;
    const Result<Recordset> rs = worksheetRecordset(sheet, false);
    ASSERT_FALSE(rs);
    EXPECT_TRUE(rs.error().description.contains("Strewn"));

    sheet.cells.remove(XlsxSheet::key(600000, 16384));
    sheet.lastColumn = 1;
    const Result<Recordset> column = worksheetRecordset(sheet, false);
    ASSERT_TRUE(column) << column.error().description.toStdString();
    EXPECT_EQ(column->recordCount(), 599);
}

// Anchors outside the sheet place a drawing nowhere rather than overflow.
TEST(XlsxReader, ReadsDrawingAnchorsWithinTheSheet)
{
    for (const auto& [column, expected] :
         {std::pair{"3", 4}, {"2147483647", 0}, {"-1", 0}, {"16383", 16384}}) {
        SCOPED_TRACE(column);
        const WorkbookParts parts = drawingAnchoredAt(column);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("drawn.xlsx"));
        writeFile(path, xlsxPackage(parts));
        const Result<XlsxWorkbookContents> book = readXlsxWorkbook(path);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        ASSERT_EQ(book->sheets.first().drawings.size(), 1);
        EXPECT_EQ(book->sheets.first().drawings.first().column, expected);
        EXPECT_EQ(book->sheets.first().drawings.first().row, 0) << "row 2147483647 lies outside";
    }
}

// The container check passes a sound compound file and names the damage
// of a broken one.
TEST(CompoundFileCheck, PassesASoundFileAndNamesTheDamage)
{
    const QByteArray sound = compoundWorkbook(CompoundDamage::None);
    const Result<QStringList> streams = checkCompoundFile(sound);
    ASSERT_TRUE(streams) << streams.error().description.toStdString();
    EXPECT_EQ(*streams, QStringList{QStringLiteral("Workbook")});

    const std::pair<CompoundDamage, const char*> cases[] = {
        {CompoundDamage::StreamChainLoops, "loops"},
        {CompoundDamage::DirectoryAtTable, "allocation table"},
        {CompoundDamage::StreamLargerThanFile, "larger than the file"},
        {CompoundDamage::DirectoryCircle, "circle"},
        {CompoundDamage::TableOutsideFile, "outside the file"},
    };
    for (const auto& [damage, words] : cases) {
        SCOPED_TRACE(words);
        const Result<QStringList> checked = checkCompoundFile(compoundWorkbook(damage));
        ASSERT_FALSE(checked);
        EXPECT_TRUE(checked.error().description.contains(QLatin1String(words)))
            << checked.error().description.toStdString();
    }
    // Every cut of a sound file loses part of its stream, and is refused.
    for (qsizetype size = 0; size < sound.size(); size += 97)
        EXPECT_FALSE(checkCompoundFile(QByteArrayView(sound.constData(), size))) << size;
}

// A cell shows one way for every reader of workbooks: a date in a column
// that also holds texts reaches an import as the date the merge shows, not
// as its day number; numbers a sheet cannot hold stay the text they are.
TEST(XlsxReader, ShowsACellOneWayForImportsAndMerges)
{
    const QByteArray styles =
        "<?xml version=\"1.0\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    // Column A: a header, then a date, a text, a number, a boolean, a date
    // beyond the year 9999 and the odd numbers; column B: dates only.
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>WHEN</t></is></c>"
        "<c r=\"B1\" s=\"1\"><v>45296</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45296</v></c><c r=\"B2\" s=\"2\"><v>45296.5</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>late</t></is></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>12.5</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" s=\"1\"><v>3000000</v></c></row>"
        "<row r=\"7\"><c r=\"A7\"><v>nan</v></c></row>"
        "<row r=\"8\"><c r=\"A8\"><v>-inf</v></c></row>"
        "<row r=\"9\"><c r=\"A9\"><v>1e400</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shown.xlsx"));
    writeFile(path, xlsxPackage(workbookParts(worksheet(rows), {}, styles)));
    const Result<XlsxWorkbookContents> book = readXlsxWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    const XlsxSheet& sheet = book->sheets.first();

    const Result<Recordset> table = worksheetRecordset(sheet, true);
    ASSERT_TRUE(table) << table.error().description.toStdString();
    EXPECT_EQ(table->fieldName(1), "2024-01-05") << "a date header shows as the merge shows it";
    EXPECT_EQ(table->field(0).type, FieldType::LongText);
    Recordset r = table->clone();
    const struct
    {
        int row;
        const char* shown;
    } cases[] = {{2, "2024-01-05"}, {3, "late"}, {4, "12.5"}, {5, "TRUE"},
                 {6, "3000000"},    {7, "nan"},  {8, "-inf"}, {9, "1e400"}};
    r.moveFirst();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_FALSE(r.eof());
        EXPECT_EQ(r.value(0).toString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(shownCellText(sheet.cell(c.row, 1)), QString::fromLatin1(c.shown)) << "the merge's text";
        r.moveNext();
    }
    EXPECT_EQ(sheet.cell(7, 1)->value.metaType().id(), QMetaType::QString) << "no number, no empty cell";
    EXPECT_EQ(shownCellText(sheet.cell(2, 2)), "2024-01-05 12:00:00");
    EXPECT_EQ(table->field(1).type, FieldType::Date) << "a column of dates stays a date column";
}

// A relationship's target names a part of the package whatever its dots
// and slashes: never one above the package's root.
TEST(PackagePartNames, TargetsResolveInsideThePackage)
{
    const struct
    {
        const char* folder;
        const char* target;
        const char* part;
    } cases[] = {
        {"xl/", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/worksheets/", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"xl/", "./worksheets//sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/", "/xl/./worksheets/../worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/", "../../../../etc/passwd", "etc/passwd"},
        {"word/", "/../../media/image1.png", "media/image1.png"},
        {"xl/", "..", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePart(QString::fromLatin1(c.folder), QString::fromLatin1(c.target)), c.part)
            << c.target;
}

// Both sheets of a workbook whose targets climb above the root or start
// from it read from the parts those targets resolve to.
TEST(XlsxReader, ReadsSheetsWhoseTargetsClimbOrStartFromTheRoot)
{
    const std::vector<HostileWorkbook> books = hostileWorkbooks();
    const auto climbing = std::find_if(books.begin(), books.end(), [](const HostileWorkbook& b) {
        return std::string_view(b.name) == "sheets named from the root and above it";
    });
    ASSERT_NE(climbing, books.end());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("climbing.xlsx"));
    writeFile(path, climbing->bytes());
    const Result<XlsxWorkbookContents> book = readWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    ASSERT_EQ(book->sheets.size(), 2);
    EXPECT_EQ(book->sheets[0].text(1, 1), "1");
    EXPECT_EQ(book->sheets[1].text(1, 1), "2");
}

// A BIFF workbook whose sheet claims the whole sheet holds only the cells
// its records hold, and a workbook of many such sheets reads quickly.
TEST(XlsReader, TrustsTheCellsASheetHoldsNotItsClaimedSize)
{
    std::vector<BiffSheet> sheets;
    for (int i = 0; i < 5; ++i)
        sheets.push_back({"Claim" + QByteArray::number(i),
                          dimensions(65536, 256) + textRecord(0, 0, 0) + numberRecord(65535, 255, i)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("claims.xls"));
    writeFile(path, biffWorkbook(sheets, {QStringLiteral("Ann")}));
    const Result<XlsxWorkbookContents> book = readWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    ASSERT_EQ(book->sheets.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const XlsxSheet& s = book->sheets[i];
        EXPECT_EQ(s.name, QStringLiteral("Claim%1").arg(i));
        EXPECT_EQ(s.cells.size(), 2);
        EXPECT_EQ(s.text(1, 1), "Ann");
        EXPECT_EQ(s.cell(65536, 256)->value, double(i));
        EXPECT_EQ(s.lastRow, 65536);
        EXPECT_EQ(s.lastColumn, 256);
    }
}

// A workbook stream of less than 4,096 bytes is kept among the compound
// file's small streams: it reads as from whole sectors.
TEST(XlsReader, ReadsAWorkbookKeptAsASmallStream)
{
    const QByteArray stream =
        biffStreamOf({{"Small", textRecord(0, 0, 0) + numberRecord(2, 3, -7.25)}}, {QStringLiteral("Ann")});
    ASSERT_LT(stream.size(), 4096);
    const QByteArray file = smallStreamCompoundFile(stream);
    const Result<QByteArray> read = readCompoundStream(file, QStringLiteral("workbook"));
    ASSERT_TRUE(read) << read.error().description.toStdString();
    EXPECT_EQ(*read, stream);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.xls"));
    writeFile(path, file);
    const Result<XlsxWorkbookContents> book = readWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    EXPECT_EQ(book->sheets.first().name, "Small");
    EXPECT_EQ(book->sheets.first().text(1, 1), "Ann");
    EXPECT_EQ(book->sheets.first().cell(3, 4)->value, -7.25);
}

// A formula's text result stands in the STRING record after it, and after
// the record the formula starts (a shared formula, an array, a data table);
// any other record between them ends the wait, so no text lands in a cell
// that is not the formula's.
TEST(XlsReader, KeepsAFormulasTextAcrossTheRecordsItStarts)
{
    const QString ann = QStringLiteral("Ann");
    const struct
    {
        const char* name;
        QByteArray records;
        const char* a2; // what the formula's cell A2 shows
    } cases[] = {
        {"FORMULA, STRING", textFormulaRecord(1, 0) + stringRecord(ann), "Ann"},
        {"FORMULA, SHRFMLA, STRING",
         textFormulaRecord(1, 0) + formulaFollowerRecord(FormulaFollower::SharedFormula, 1, 0) +
             stringRecord(ann),
         "Ann"},
        {"FORMULA, ARRAY, STRING",
         textFormulaRecord(1, 0) + formulaFollowerRecord(FormulaFollower::ArrayFormula, 1, 0) +
             stringRecord(ann),
         "Ann"},
        {"FORMULA, TABLE, STRING",
         textFormulaRecord(1, 0) + formulaFollowerRecord(FormulaFollower::DataTable, 1, 0) +
             stringRecord(ann),
         "Ann"},
        {"FORMULA, NUMBER, STRING", textFormulaRecord(1, 0) + numberRecord(5, 5, 1) + stringRecord(ann), ""},
        {"STRING alone", stringRecord(ann), ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("formula.xls"));
        QFile::remove(path);
        // A filled-down formula: the first cell's text after its shared
        // formula, the next cell's after its own formula.
        writeFile(path, biffWorkbook({{"Data", c.records + textFormulaRecord(2, 0) +
                                                   stringRecord(QStringLiteral("Bob"))}},
                                     {ann}));
        const Result<XlsxWorkbookContents> book = readWorkbook(path);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        const XlsxSheet& sheet = book->sheets.first();
        EXPECT_EQ(shownCellText(sheet.cell(2, 1)), QString::fromLatin1(c.a2));
        EXPECT_EQ(shownCellText(sheet.cell(3, 1)), "Bob");
        const Result<Recordset> table = worksheetRecordset(sheet, false);
        ASSERT_TRUE(table) << table.error().description.toStdString();
    }
}

// Dates follow the workbook's date system: the day numbers of a 1904
// workbook are brought to the 1900 count every other workbook's are kept
// in (the format's cells only: a plain number stays what it is), and a date
// written as its text is a date.
TEST(XlsxReader, DatesFollowTheWorkbooksDateSystem)
{
    const struct
    {
        const char* name;
        WorkbookParts parts;
        const char* shown;   // A1 as imports and merges show it
        const char* plainB1; // B1, the same number without a date format
        bool date1904;
    } cases[] = {
        {"1904, said as 1", date1904Workbook("43834"), "2024-01-05", "43834", true},
        {"1904, said as true", date1904Workbook("43834", "true"), "2024-01-05", "43834", true},
        {"1904 with a time", date1904Workbook("43834.5"), "2024-01-05 12:00:00", "43834.5", true},
        {"1900, said as 0", date1904Workbook("45296", "0"), "2024-01-05", "45296", false},
        {"1900, said as false", date1904Workbook("45296", "false"), "2024-01-05", "45296", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("dates.xlsx"));
        QFile::remove(path);
        writeFile(path, xlsxPackage(c.parts));
        const Result<XlsxWorkbookContents> book = readWorkbook(path);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        EXPECT_EQ(book->date1904, c.date1904);
        EXPECT_EQ(shownCellText(book->sheets.first().cell(1, 1)), c.shown);
        EXPECT_EQ(shownCellText(book->sheets.first().cell(1, 2)), c.plainB1);
    }

    const struct
    {
        const char* written;
        const char* shown; // a text that is no date stays that text
    } texts[] = {
        {"2024-01-05", "2024-01-05"},
        {"2024-01-05T00:00:00", "2024-01-05"},
        {"2024-01-05T10:30:00Z", "2024-01-05 10:30:00"},
        {"2024-01-05T10:30:00.000+02:00", "2024-01-05 10:30:00"},
        {"2024-02-30", "2024-02-30"},
        {"1850-01-01", "1850-01-01"},
        {"not a date", "not a date"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.written);
        const QString path = dir.filePath(QStringLiteral("texts.xlsx"));
        QFile::remove(path);
        writeFile(path, xlsxPackage(workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>" +
                                                            QByteArray(t.written) + "</v></c></row>"))));
        const Result<XlsxWorkbookContents> book = readWorkbook(path);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        EXPECT_EQ(shownCellText(book->sheets.first().cell(1, 1)), t.shown);
    }
    // A column of such dates is a date column for an import.
    const QString path = dir.filePath(QStringLiteral("column.xlsx"));
    writeFile(path, xlsxPackage(workbookParts(
                        worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Born</t></is></c></row>"
                                  "<row r=\"2\"><c r=\"A2\" t=\"d\"><v>2024-01-05</v></c></row>"))));
    const Result<XlsxWorkbookContents> book = readWorkbook(path);
    ASSERT_TRUE(book);
    const Result<Recordset> table = worksheetRecordset(book->sheets.first(), true);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->field(0).type, FieldType::Date);
    EXPECT_EQ(table->value(0).toDate(), QDate(2024, 1, 5));
}

// A number in a time format is a time, shown as the program shows times
// (HH:mm:ss; an elapsed format counts all its hours), in .xlsx and .xls
// alike; with a date it is a date and time. A date before day 0 shows as
// its date and makes its column text. Letters in quotes, escapes and colour
// brackets make no time.
TEST(XlsxReader, NumbersInATimeFormatAreTimes)
{
    const struct
    {
        const char* format; // a format code, or a built-in format's number
        int builtIn;
        const char* value;
        const char* shown;
    } cases[] = {
        {"hh:mm:ss", 0, "0.5", "12:00:00"},
        {"hh:mm:ss", 0, "0.270833333333333", "06:30:00"},
        {"hh:mm:ss", 0, "1.5", "12:00:00"},
        {"[h]:mm", 0, "1.5", "36:00:00"},
        {"[hh]:mm:ss", 0, "2.75", "66:00:00"},
        {"h:mm:ss AM/PM", 0, "0.75", "18:00:00"},
        {"yyyy-mm-dd hh:mm", 0, "45296.5", "2024-01-05 12:00:00"},
        {"yyyy-mm-dd", 0, "-18260", "1850-01-01"},
        {"0\" hours\"", 0, "0.5", "0.5"},
        {"[Red]0.00", 0, "0.5", "0.5"},
        {"0\\s", 0, "0.5", "0.5"},
        {nullptr, 20, "0.25", "06:00:00"},                 // h:mm
        {nullptr, 21, "0.75", "18:00:00"},                 // h:mm:ss
        {nullptr, 45, "0.000694444444444444", "00:01:00"}, // mm:ss
        {nullptr, 46, "2.25", "54:00:00"},                 // [h]:mm:ss
        {nullptr, 22, "45296.25", "2024-01-05 06:00:00"},
        // The second's fraction the format shows, a time before 0 with its
        // sign, the month as its format shows it, and the days of the 1900
        // calendar, which holds a 29 February 1900.
        {nullptr, 47, "0.000700231481481481", "00:01:00.5"}, // mm:ss.0
        {"[h]:mm:ss.00", 0, "1.0000005787037", "24:00:00.05"},
        {"yyyy-mm-dd hh:mm:ss.000", 0, "45296.5000057870370", "2024-01-05 12:00:00.500"},
        {"hh:mm:ss", 0, "-0.25", "-06:00:00"},
        {"[h]:mm:ss", 0, "-1.5", "-36:00:00"},
        {"mmmm", 0, "45000", "March"},
        {"mmm", 0, "45000", "Mar"},
        {"\"month \"mm", 0, "45000", "month 03"},
        {"yyyy-mm-dd", 0, "1", "1900-01-01"},
        {"yyyy-mm-dd", 0, "59", "1900-02-28"},
        {"yyyy-mm-dd", 0, "60", "1900-02-29"},
        {"yyyy-mm-dd hh:mm", 0, "60.5", "1900-02-29 12:00:00"},
        {"yyyy-mm-dd", 0, "61", "1900-03-01"},
    };
    QTemporaryDir dir;
    for (const bool in1904 : {false, true}) {
        QByteArray formats, xfs = "<xf numFmtId=\"0\"/>", cells;
        int column = 0;
        for (const auto& c : cases) {
            ++column;
            int id = c.builtIn;
            if (c.format) {
                id = 163 + column;
                formats += "<numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" +
                           QByteArray(c.format).replace("\"", "&quot;") + "\"/>";
            }
            xfs += "<xf numFmtId=\"" + QByteArray::number(id) + "\"/>";
            cells += "<c r=\"" + office::cellReference(1, column).toLatin1() + "\" s=\"" +
                     QByteArray::number(column) + "\"><v>" + c.value + "</v></c>";
        }
        const QByteArray styles =
            "<?xml version=\"1.0\"?><styleSheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>" +
            formats + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
        WorkbookParts parts = workbookParts(worksheet("<row r=\"1\">" + cells + "</row>"), {}, styles);
        if (in1904)
            for (WorkbookPart& p : parts)
                if (p.name == u"xl/workbook.xml")
                    p.content.replace("<sheets>", "<workbookPr date1904=\"1\"/><sheets>");
        const QString path = dir.filePath(QStringLiteral("times%1.xlsx").arg(in1904));
        writeFile(path, xlsxPackage(parts));
        const Result<XlsxWorkbookContents> book = readWorkbook(path);
        ASSERT_TRUE(book) << book.error().description.toStdString();
        ASSERT_EQ(book->date1904, in1904);
        column = 0;
        for (const auto& c : cases) {
            ++column;
            SCOPED_TRACE(std::string(c.format ? c.format : "built-in") + " " + c.value);
            const double serial = QByteArray(c.value).toDouble();
            // A 1904 workbook's dates (and months) are 1,462 days later in
            // the 1900 count shown; its times are the times they are.
            const bool isDate = QByteArray(c.shown).contains('-') && !QByteArray(c.shown).startsWith('-');
            if (in1904 && (isDate || office::isMonthFormat(QString::fromLatin1(c.format ? c.format : "")))) {
                const XlsxCell* cell = book->sheets.first().cell(1, column);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->value.toDouble(), serial + 1462);
                continue;
            }
            EXPECT_EQ(shownCellText(book->sheets.first().cell(1, column)), c.shown);
        }
    }

    // In .xls: the same built-in formats, and a column of times (and of an
    // early date) imported as their text.
    const std::vector<quint16> builtIns = {21, 46, 14, 14};
    const QByteArray records = numberRecord(0, 0, 0.5, 16) + numberRecord(0, 1, 1.5, 17) +
                               numberRecord(0, 2, 45296, 18) + numberRecord(0, 3, -18260, 19) +
                               numberRecord(1, 0, 0.25, 16) + numberRecord(1, 1, 0.5, 17) +
                               numberRecord(1, 2, 45297, 18) + numberRecord(1, 3, 45297, 19);
    const QString xls = dir.filePath(QStringLiteral("times.xls"));
    writeFile(xls, biffWorkbook({{"Data", records}}, {}, builtIns));
    const Result<XlsxWorkbookContents> book = readWorkbook(xls);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    const XlsxSheet& sheet = book->sheets.first();
    EXPECT_EQ(shownCellText(sheet.cell(1, 1)), "12:00:00");
    EXPECT_EQ(shownCellText(sheet.cell(1, 2)), "36:00:00");
    EXPECT_EQ(shownCellText(sheet.cell(1, 3)), "2024-01-05");
    EXPECT_EQ(shownCellText(sheet.cell(1, 4)), "1850-01-01");
    EXPECT_EQ(office::datesBeforeDayZero(sheet, false), 1);
    EXPECT_EQ(office::datesBeforeDayZero(sheet, true), 0) << "a header is no date of the import";
    const Result<Recordset> table = worksheetRecordset(sheet, false);
    ASSERT_TRUE(table) << table.error().description.toStdString();
    EXPECT_EQ(table->field(0).type, FieldType::LongText) << "times are their text";
    EXPECT_EQ(table->field(2).type, FieldType::Date);
    EXPECT_EQ(table->field(3).type, FieldType::LongText) << "an early date makes its column text";
    Recordset rows = table->clone();
    rows.moveFirst();
    EXPECT_EQ(rows.value(0).toString(), "12:00:00");
    EXPECT_EQ(rows.value(1).toString(), "36:00:00");
    EXPECT_EQ(rows.value(3).toString(), "1850-01-01");
    rows.moveNext();
    EXPECT_EQ(rows.value(0).toString(), "06:00:00");
    EXPECT_EQ(rows.value(3).toString(), "2024-01-06") << "the dates beside it as the text they show";
}

// A part named by a percent-encoded target ("my%20pic.png") is the part of
// that name; an encoded slash makes no folder, and dots stay inside.
TEST(PackagePartNames, PercentEscapesAreDecoded)
{
    const struct
    {
        const char* target;
        const char* part;
    } cases[] = {
        {"media/my%20pic.png", "word/media/my pic.png"},
        {"media/%C3%A9t%C3%A9.png", "word/media/\xC3\xA9t\xC3\xA9.png"},
        {"media/100%25.png", "word/media/100%.png"},
        {"%2E%2E/%2E%2E/%2E%2E/etc/passwd", "etc/passwd"},
        {"media/a%2Fb.png", "word/media/a/b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePart(QStringLiteral("word/"), QString::fromLatin1(c.target)),
                  QString::fromUtf8(c.part))
            << c.target;
}
