// The .xlsx reader on workbooks another program wrote (openpyxl), and a
// worksheet read as a recordset.

#include "platform/office/XlsxReader.h"

#include "ExportTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::office;
using namespace vendrel::test;

namespace {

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
    const XlsxSheet& s = *book->sheet("Merge list");
    EXPECT_EQ(s.text(1, 1), "Roll No");
    EXPECT_TRUE(s.cell(1, 1)->bold);
    EXPECT_EQ(s.cell(2, 1)->value, 1001.0);
    EXPECT_EQ(s.cell(2, 4)->value, true);
    EXPECT_EQ(s.cell(3, 2)->fill, 0xFFFF00u);
    EXPECT_EQ(s.cell(6, 3)->formula, "=SUM(C2:C5)");
    EXPECT_EQ(s.link(2, 2), "https://example.org/ann");
    EXPECT_EQ(book->sheet("Second")->text(2, 2), "x");

    const Result<Recordset> rs = worksheetRecordset(s, true);
    ASSERT_TRUE(rs) << rs.error().description.toStdString();
    EXPECT_EQ(rs->fieldNames(), (QStringList{"Roll No", "Name", "Score", "Passed", "Sat on", "F6"}));
    EXPECT_EQ(rs->field(0).type, FieldType::Double);
    EXPECT_EQ(rs->field(2).type, FieldType::LongText) << "numbers and texts mixed";
    EXPECT_EQ(rs->field(3).type, FieldType::Boolean);
    EXPECT_EQ(rs->field(4).type, FieldType::Date);
    ASSERT_EQ(rs->recordCount(), 4) << "the empty row is left out; the formula row stays";
    Recordset r = rs->clone();
    r.moveFirst();
    EXPECT_EQ(r.value("Score"), "72.5");
    EXPECT_EQ(r.value("Sat on").toDate(), QDate(2024, 3, 5));
    r.moveNext();
    EXPECT_EQ(r.value("Score"), "absent");
    r.moveNext();
    EXPECT_EQ(r.value("F6"), "late");
    EXPECT_TRUE(r.isNull("Sat on"));

    const Result<Recordset> raw = worksheetRecordset(s, false);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->fieldName(0), "F1");
    EXPECT_EQ(raw->recordCount(), 5);
}

TEST(XlsxReader, RefusesWhatIsNoWorkbook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no.xlsx");
    writeFileBytes(path, "plain text, no zip");
    EXPECT_FALSE(readXlsxWorkbook(path));
    EXPECT_FALSE(readXlsxWorkbook(dir.filePath("missing.xlsx")));
}
