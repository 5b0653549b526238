// The .xlsx reader on workbooks another program wrote (openpyxl), and a
// worksheet read as a recordset.

#include "platform/office/XlsxReader.h"

#include "ExportTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::office;
using namespace vendrel::test;

namespace {

// Rows as the reader counts them: 1 the headings, 2 Ann, 3 Bo, 4 the empty append, 5 the second
// Ann, 6 nothing but the formula in C6. Column F has no heading and only "late" in F5, so it shows
// what becomes of a column without a name. The script saves to the path it gets as its first
// argument.
const char* const WriteWorkbook = R"py(
import sys, datetime, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Merge list"
ws.append(["Roll No", "Name", "Score", "Passed", "Sat on", None])
ws.append([1001, "Ann", 72.5, True, datetime.datetime(2024, 3, 5), None])
ws.append([1002, "Bo", "absent", False, datetime.datetime(2024, 3, 6), None])
ws.append([])
ws.append([1004, "Ann", 61, True, None, "late"])
ws["A1"].font = Font(bold=True)
ws["B3"].fill = PatternFill("solid", fgColor="FFFF00")
ws["C6"] = "=SUM(C2:C5)"
ws["B2"].hyperlink = "https://example.org/ann"
wb.create_sheet("Second")["B2"] = "x"
wb.save(sys.argv[1])
)py";

} // namespace

TEST(XlsxReader, ReadsAWorkbookAnotherProgramWrote)
{
    // The skip leaves the test here, so python is dereferenced below only when an interpreter with
    // the module was found.
    const auto python = pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << "python3 with openpyxl is not installed (scripts/setup installs python3-openpyxl)";
    QTemporaryDir dir;
    const QString path = dir.filePath("merge.xlsx");
    QString error;
    ASSERT_TRUE(runPython(*python, WriteWorkbook, {path}, &error)) << error.toStdString();

    const Result<XlsxWorkbookContents> book = readXlsxWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    EXPECT_EQ(book->sheetNames(), (QStringList{"Merge list", "Second"}));
    // s refers into book, so book has to outlive each use of s, the recordset calls below
    // included.
    const XlsxSheet& s = *book->sheet("Merge list");
    EXPECT_EQ(s.text(1, 1), "Roll No");
    EXPECT_TRUE(s.cell(1, 1)->bold);
    // Cells are addressed row first, then column, both from 1: (2, 1) is A2, (6, 3) is C6. Whole
    // numbers come back as doubles too, hence 1001.0.
    EXPECT_EQ(s.cell(2, 1)->value, 1001.0);
    EXPECT_EQ(s.cell(2, 4)->value, true);
    EXPECT_EQ(s.cell(3, 2)->fill, 0xFFFF00u);
    // The formula keeps its leading equals sign, just as the script wrote it.
    EXPECT_EQ(s.cell(6, 3)->formula, "=SUM(C2:C5)");
    EXPECT_EQ(s.link(2, 2), "https://example.org/ann");
    EXPECT_EQ(book->sheet("Second")->text(2, 2), "x");

    // True takes the first row as field names; false, further down, makes that row a record.
    const Result<Recordset> rs = worksheetRecordset(s, true);
    ASSERT_TRUE(rs) << rs.error().description.toStdString();
    // The column without a heading is named F and its position counted from 1, so the sixth
    // becomes F6.
    EXPECT_EQ(rs->fieldNames(), (QStringList{"Roll No", "Name", "Score", "Passed", "Sat on", "F6"}));
    EXPECT_EQ(rs->field(0).type, FieldType::Double);
    // One text among the numbers ("absent" in C3) is enough to turn the whole column into text,
    // which is why 72.5 is expected as "72.5" below.
    EXPECT_EQ(rs->field(2).type, FieldType::LongText) << "numbers and texts mixed";
    EXPECT_EQ(rs->field(3).type, FieldType::Boolean);
    EXPECT_EQ(rs->field(4).type, FieldType::Date);
    // Worksheet rows 2, 3, 5 and 6 make the four records. The moves below count on this number, so
    // a wrong one ends the test here.
    ASSERT_EQ(rs->recordCount(), 4) << "the empty row is left out; the formula row stays";
    // The moves change the current record, so they are made on a copy that isn't const.
    Recordset r = rs->clone();
    r.moveFirst();
    EXPECT_EQ(r.value("Score"), "72.5");
    EXPECT_EQ(r.value("Sat on").toDate(), QDate(2024, 3, 5));
    r.moveNext();
    EXPECT_EQ(r.value("Score"), "absent");
    r.moveNext();
    // The third record is worksheet row 5, because the empty row 4 gave no record.
    EXPECT_EQ(r.value("F6"), "late");
    EXPECT_TRUE(r.isNull("Sat on"));

    const Result<Recordset> raw = worksheetRecordset(s, false);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->fieldName(0), "F1");
    // The four records from above and the heading row; the empty row is left out here too.
    EXPECT_EQ(raw->recordCount(), 5);
}

TEST(XlsxReader, RefusesWhatIsNoWorkbook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no.xlsx");
    writeFileBytes(path, "plain text, no zip");
    EXPECT_FALSE(readXlsxWorkbook(path));
    // Nothing was written under this name: a file that can't be opened has to give a failed
    // result, as the text without a zip container does.
    EXPECT_FALSE(readXlsxWorkbook(dir.filePath("missing.xlsx")));
}

namespace {

// An Excel 97-2003 workbook: the kind an older office still sends.
const char* const WriteBiffWorkbook = R"py(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Candidates")
for c, h in enumerate(["ROLL", "NAME", "GROUP", "BORN"]):
    ws.write(0, c, h)
ws.write(1, 0, 1001); ws.write(1, 1, "Ayşe O'Neil"); ws.write(1, 2, 7)
ws.write(1, 3, datetime.date(2009, 4, 1), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
ws.write(2, 0, 1002); ws.write(2, 1, "Bo");          ws.write(2, 2, "7B")
ws.write(4, 0, 1004)
wb.add_sheet("Other").write(1, 1, 2.5)
wb.save(sys.argv[1])
)py";

} // namespace

// Tables of candidates and marks still arrive as .xls; they read into the
// same contents as an .xlsx, whatever the file is called.
TEST(XlsReader, ReadsABiffWorkbookByItsContent)
{
    const auto python = pythonWith("xlwt");
    if (!python) GTEST_SKIP() << "python3 with xlwt is not installed (scripts/setup installs python3-xlwt)";
    QTemporaryDir dir;
    const QString path = dir.filePath("candidates.xlsx"); // misnamed on purpose
    QString error;
    ASSERT_TRUE(runPython(*python, WriteBiffWorkbook, {path}, &error)) << error.toStdString();

    const Result<XlsxWorkbookContents> book = readWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    EXPECT_EQ(book->sheetNames(), (QStringList{"Candidates", "Other"}));
    // xlwt counts rows and columns from 0 and the reader from 1, so the script's write(1, 1, 2.5)
    // is cell (2, 2) here.
    EXPECT_EQ(book->sheet("Other")->cell(2, 2)->value, 2.5);
    const XlsxSheet& s = *book->sheet("Candidates");
    EXPECT_EQ(s.text(2, 2), QString::fromUtf8("Ayşe O'Neil"));

    const Result<Recordset> rs = worksheetRecordset(s, true);
    ASSERT_TRUE(rs) << rs.error().description.toStdString();
    EXPECT_EQ(rs->fieldNames(), (QStringList{"ROLL", "NAME", "GROUP", "BORN"}));
    EXPECT_EQ(rs->field(0).type, FieldType::Double);
    EXPECT_EQ(rs->field(2).type, FieldType::LongText) << "7 and 7B mixed: every cell as text";
    // An .xls stores a date as a plain number; the cell's number format is what tells BORN from a
    // column of numbers.
    EXPECT_EQ(rs->field(3).type, FieldType::Date);
    // The script writes rows 0, 1, 2 and 4: the headings and three records, with row 3 never
    // written.
    ASSERT_EQ(rs->recordCount(), 3) << "the empty row is left out";
    Recordset r = rs->clone();
    r.moveFirst();
    EXPECT_EQ(r.value("GROUP"), "7");
    EXPECT_EQ(r.value("BORN").toDate(), QDate(2009, 4, 1));
    r.moveNext();
    EXPECT_EQ(r.value("GROUP"), "7B");
    r.moveNext();
    EXPECT_EQ(r.value("ROLL"), 1004.0);
    EXPECT_TRUE(r.isNull("NAME")) << "an empty cell is Null";

    const Result<Recordset> raw = worksheetRecordset(s, false);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->fieldNames(), (QStringList{"F1", "F2", "F3", "F4"}));
    EXPECT_EQ(raw->recordCount(), 4) << "with headings off the heading row is a record";
}

TEST(XlsReader, ReadsAnXlsxCalledXlsAndRefusesTheRest)
{
    const auto python = pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << "python3 with openpyxl is not installed (scripts/setup installs python3-openpyxl)";
    QTemporaryDir dir;
    // The reverse of the misnamed file above: the bytes of an .xlsx under the name of an .xls.
    const QString xlsx = dir.filePath("merge.xls");
    QString error;
    ASSERT_TRUE(runPython(*python, WriteWorkbook, {xlsx}, &error)) << error.toStdString();
    const Result<XlsxWorkbookContents> book = readWorkbook(xlsx);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    EXPECT_EQ(book->sheet("Merge list")->text(2, 2), "Ann");

    // A compound file that holds no workbook (the head of one, then nothing).
    const QString fake = dir.filePath("fake.xls");
    // The 8 signature bytes and 504 zeros make 512 bytes, the size of a compound file's header.
    writeFileBytes(fake, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    const Result<XlsxWorkbookContents> refused = readWorkbook(fake);
    ASSERT_FALSE(refused);
    // The wording shows that the file was taken for a compound file and refused for what it lacks,
    // not for a general failure to read.
    EXPECT_TRUE(refused.error().description.contains("no Excel workbook"));
    EXPECT_FALSE(readWorkbook(dir.filePath("missing.xls")));
    const QString text = dir.filePath("plain.xls");
    writeFileBytes(text, "plain text");
    EXPECT_FALSE(readWorkbook(text));
}

// A workbook the operator names is read by the end of its name: "xlsx" in any
// case as an .xlsx, any other name as an .xls, which an .xlsx (or a macro
// workbook) is not.
TEST(XlsReader, AWorkbookNamedByTheOperatorIsReadByItsName)
{
    const auto python = pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << "python3 with openpyxl is not installed (scripts/setup installs python3-openpyxl)";
    QTemporaryDir dir;
    // This name is none of those in the table, so the remove in the loop can't delete the source
    // of the copies.
    const QString made = dir.filePath("made.xlsx");
    QString error;
    ASSERT_TRUE(runPython(*python, WriteWorkbook, {made}, &error)) << error.toStdString();
    // Every case gets the same bytes, so the name alone decides whether reading succeeds.
    const struct
    {
        const char* name;
        bool read;
    } cases[] = {{"book.xlsx", true},  {"BOOK.XLSX", true}, {"book.XlSx", true},
                 {"book.xlsm", false}, {"book.xls", false}, {"book", false}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // QFile::copy doesn't overwrite. Where the file system ignores case, book.xlsx and
        // BOOK.XLSX are one file, and the second copy would fail without this.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(made, path));
        const Result<XlsxWorkbookContents> book = readWorkbookByName(path);
        EXPECT_EQ(bool(book), c.read) << c.name;
        // A refused workbook has no contents to look at, and the remaining cases still have to
        // run.
        if (book) {
            EXPECT_EQ(book->sheet("Merge list")->text(2, 2), "Ann") << c.name;
        }
    }
}

namespace {

// Shared texts that fill several records (so that texts are split over
// CONTINUE records, some a byte a character and some two), booleans,
// numbers written as RK and as doubles, and dates counted from 1904.
const char* const WriteLongBiffWorkbook = R"py(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
wb.dates_1904 = True
ws = wb.add_sheet("Texts")
for r in range(3000):
    ws.write(r, 0, "row %d %s" % (r, u"\u00fc" * (r % 7) + u"\u03a9" * (r % 3) + "x" * (r % 40)))
    ws.write(r, 1, r * -1.25)
    ws.write(r, 2, r % 2 == 0)
    ws.write(r, 3, r)
ws.write(0, 4, datetime.date(2024, 1, 5), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
wb.add_sheet("Second").write(0, 0, "second")
wb.save(sys.argv[1])
)py";

} // namespace

TEST(XlsReader, ReadsTextsSplitOverRecordsBooleansNumbersAnd1904Dates)
{
    const auto python = pythonWith("xlwt");
    if (!python) GTEST_SKIP() << "python3 with xlwt is not installed (scripts/setup installs python3-xlwt)";
    QTemporaryDir dir;
    const QString path = dir.filePath("long.xls");
    QString error;
    ASSERT_TRUE(runPython(*python, WriteLongBiffWorkbook, {path}, &error)) << error.toStdString();

    const Result<XlsxWorkbookContents> book = readWorkbook(path);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    EXPECT_EQ(book->sheetNames(), (QStringList{"Texts", "Second"}));
    const XlsxSheet& s = book->sheets.first();
    for (int r = 0; r < 3000; ++r) {
        // Builds the text by the script's own rule. Row 8 gives one ü (8 % 7), two Ω (8 % 3) and
        // eight x (8 % 40). Where r % 3 is 0 there is no Ω and each character fits in one byte;
        // the other rows need two.
        const QString text = QStringLiteral("row %1 ").arg(r) + QString(r % 7, QChar(0x00FC)) +
                             QString(r % 3, QChar(0x03A9)) + QString(r % 40, QLatin1Char('x'));
        // An assertion, so that one slip in the shared texts stops at the first wrong row instead
        // of reporting thousands.
        ASSERT_EQ(s.text(r + 1, 1), text) << "row " << r;
        // Multiples of 1.25 are exact in binary, so plain equality holds: row 3 is -3.75.
        ASSERT_EQ(s.cell(r + 1, 2)->value, r * -1.25) << "row " << r;
        ASSERT_EQ(s.cell(r + 1, 3)->value, r % 2 == 0) << "row " << r;
        ASSERT_EQ(s.cell(r + 1, 4)->value, double(r)) << "row " << r;
    }
    // Days counted from 1904 are 1462 fewer than those counted from 1900, so ignoring the
    // workbook's setting would give 2020-01-04. The text is year first although the cell's own
    // format is dd/mm/yyyy.
    EXPECT_EQ(shownCellText(s.cell(1, 5)), "2024-01-05") << "a 1904 date reads as the day it is";
    EXPECT_EQ(book->sheets[1].text(1, 1), "second");
}
