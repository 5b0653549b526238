// Workbooks read by readers that share nothing with the writer: openpyxl
// for the package, msoffcrypto-tool for the encryption.

#include "export/WorkbookWriter.h"
#include "platform/office/XlsxReader.h"

#include "ExportTestSupport.h"
#include "WorkbookTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

// Sheet names, then per sheet its cells (value, formula text or number
// format, fill), hyperlinks, conditional-format formulas and charts.
const char* const OpenpyxlDump = R"(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}, "links": {}, "rules": {}, "charts": {}}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and c.fill.fgColor.rgb in (None, "00000000"):
                continue
            v = c.value
            if isinstance(v, datetime.datetime):
                v = v.strftime("%d-%b-%Y")
            fill = c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None
            cells[c.coordinate] = [v, c.number_format, fill]
            if c.hyperlink is not None:
                out["links"].setdefault(ws.title, {})[c.coordinate] = c.hyperlink.target
    out["cells"][ws.title] = cells
    out["rules"][ws.title] = [[str(r.sqref), f] for r in ws.conditional_formatting for rule in r.rules
                              for f in rule.formula]
    out["charts"][ws.title] = len(ws._charts)
print(json.dumps(out))
)";

// Tries a wrong password first, then loads the right one and decrypts into memory with the
// integrity check on. The first two cells are read from that copy. At the end openpyxl is given
// the file itself, which must fail because it is still encrypted.
const char* const DecryptAndRead = R"(
import io, json, sys, msoffcrypto, openpyxl
path, password = sys.argv[1], sys.argv[2]
out = {}
with open(path, "rb") as f:
    office = msoffcrypto.OfficeFile(f)
    out["encrypted"] = office.is_encrypted()
    try:
        office.load_key(password="not the password", verify_password=True)
        out["wrong"] = "opened"
    except Exception as e:
        out["wrong"] = "refused"
    office.load_key(password=password, verify_password=True)
    plain = io.BytesIO()
    office.decrypt(plain, verify_integrity=True)
wb = openpyxl.load_workbook(plain)
out["A1"] = wb.active["A1"].value
out["A2"] = wb.active["A2"].value
try:
    openpyxl.load_workbook(path)
    out["without"] = "opened"
except Exception:
    out["without"] = "refused"
print(json.dumps(out))
)";

// Runs a script and parses the JSON object it prints. A script that fails records its error and
// gives an empty object, so the checks after it fail too instead of crashing.
QJsonObject dump(const QString& python, const char* script, const QStringList& args)
{
    QString error;
    const auto out = runPython(python, QString::fromUtf8(script), args, &error);
    EXPECT_TRUE(out) << error.toStdString();
    return out ? QJsonDocument::fromJson(*out).object() : QJsonObject();
}

// Gives the cell's value, number format and fill, in that order. A cell the script left out gives
// an empty array.
QJsonArray cellOf(const QJsonObject& read, const char* sheet, const char* cell)
{
    return read["cells"].toObject()[sheet].toObject()[cell].toArray();
}

} // namespace

TEST(WorkbookIndependentReaders, OpenpyxlReadsCellsColoursLinksSummariesAndCharts)
{
    const auto python = pythonWith("openpyxl");
    // The reader is an optional tool, so a machine without it skips the test and does not fail it.
    if (!python)
        GTEST_SKIP() << "python3 with openpyxl is not installed (scripts/setup installs python3-openpyxl)";
    QTemporaryDir dir;
    NoProgress none;

    // Cells, value colours and links.
    WorkbookSheetSource cells;
    // Each column tries one conversion: text that may look like a number, a null to be coloured, a
    // date, and a path to be linked.
    cells.records = exportTable({{"ID", FieldType::VarWChar, 10, true},
                                 {"MC1", FieldType::VarWChar, 10, true},
                                 {"WHEN", FieldType::Date, 8, true},
                                 {"SHEET_LINK", FieldType::VarWChar, 99, true}},
                                {{"007", QVariant(), QDate(2024, 3, 5), "/data/S/1.jpg"},
                                 {" 12 ", "A", QDate(2024, 3, 6), QVariant()}});
    // NULL as the value matches a null field: B2, empty in the first record, must come out red.
    cells.colours = {"MC1", "NULL", "3", ""};
    cells.linkFields = "SHEET_LINK";
    const QString cellsPath = dir.filePath("cells.xlsx");
    ASSERT_TRUE(writeWorkbook({cells}, cellsPath, {}, none));
    const QJsonObject c = dump(*python, OpenpyxlDump, {cellsPath});
    EXPECT_EQ(c["sheets"].toArray(), (QJsonArray{"Sheet1"}));
    // A leading zero keeps "007" as text, with the text format "@"; " 12 " in the row below
    // becomes the number 12.
    EXPECT_EQ(cellOf(c, "Sheet1", "A2"), (QJsonArray{"007", "@", QJsonValue()}));
    EXPECT_EQ(cellOf(c, "Sheet1", "A3")[0].toDouble(), 12.0);
    // The cell has no value and is in the dump only because of its fill. The colour is written as
    // alpha, red, green, blue.
    EXPECT_EQ(cellOf(c, "Sheet1", "B2")[2], "FFFF0000");
    // The script formats the date itself, so this line checks the stored date and the next one the
    // number format the workbook gives it.
    EXPECT_EQ(cellOf(c, "Sheet1", "C2")[0], "05-Mar-2024");
    EXPECT_EQ(cellOf(c, "Sheet1", "C2")[1], "dd-mmm-yyyy");
    // The plain path in the record must become a file URL.
    EXPECT_EQ(c["links"].toObject()["Sheet1"].toObject()["D2"], "file:///data/S/1.jpg");

    // Summary rows with their colour rules, and the chart sheets.
    QList<QVariantList> rows;
    // Q1 is B for r = 0, 3, 6 and 9 and A for the other six; Q2 alternates, with five of each.
    for (int r = 0; r < 10; ++r)
        rows.append({QString::number(r), r % 3 ? "A" : "B", r % 2 ? "A" : "B"});
    WorkbookSheetSource summary;
    summary.records = exportTable(textFields({"ID", "Q1", "Q2"}), rows);
    summary.summary = {"Q1,Q2", "11,12,1", true, 0};
    const QString summaryPath = dir.filePath("summary.xlsx");
    ASSERT_TRUE(writeWorkbook({summary}, summaryPath, {}, none));
    const QJsonObject s = dump(*python, OpenpyxlDump, {summaryPath});
    EXPECT_EQ(s["sheets"].toArray(),
              (QJsonArray{"Data", "Charts", "Charts Data", "Count of Values", "Sum of Values"}));
    // The header is row 1 and the ten records fill rows 2 to 11, so the summary starts in row 12
    // and its formulas span exactly the records.
    EXPECT_EQ(cellOf(s, "Data", "B12")[0], "=COUNTA(B2:B11)");
    EXPECT_EQ(cellOf(s, "Data", "C14")[0], "=COUNTIF(C2:C11,\"=A\")");
    // COUNTIF counts the entries that are zero or less, and SMALL takes the one after them, so the
    // rule marks the smallest count above zero. Both columns count 10 here, which makes it
    // SMALL(..., 1) = 10. B12 without dollar signs moves along with the cell being tested.
    EXPECT_TRUE(s["rules"].toObject()["Data"].toArray().contains(
        QJsonArray{"B12:C12", "B12=SMALL($B$12:$C$12,COUNTIF($B$12:$C$12,\"<=0\")+1)"}));
    // One chart for each of the two summarised fields.
    EXPECT_EQ(s["charts"].toObject()["Charts"].toInt(), 2);
    EXPECT_EQ(cellOf(s, "Charts Data", "A3")[0], "Q1");
    EXPECT_EQ(cellOf(s, "Charts Data", "B3")[0], "Count of Q1");
}

// Two things are checked: that the file can be read with its password and not without it, and that
// no readable copy touches the folder during the export.
TEST(WorkbookIndependentReaders, AnEncryptedWorkbookOpensOnlyWithItsPassword)
{
    const auto python = pythonWith("msoffcrypto, openpyxl");
    if (!python)
        GTEST_SKIP() << "python3 with msoffcrypto-tool and openpyxl is not installed (scripts/setup installs "
                        "python3-msoffcrypto-tool and python3-openpyxl)";
    QTemporaryDir dir;
    // Nothing of the workbook is in its folder while it is written: the
    // plain package never reaches the disk, not even under a temporary name.
    struct FolderWatch : ProgressObserver
    {
        QString folder;
        QStringList seen;
        int calls = 0;
        void progress(int, int, const QString&) override
        {
            // Counted apart from the listings, because an empty list would also result if progress
            // were never called.
            ++calls;
            seen << folderEntries(folder);
        }
    } none;
    // Must be set before the export starts, as the listings are taken during it.
    none.folder = dir.path();
    QList<QVariantList> rows;
    // Enough rows for a package of several 4096-byte segments.
    for (int r = 0; r < 3000; ++r)
        rows.append({QStringLiteral("name %1").arg(r)});
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"NAME"}), rows);
    WorkbookOptions options;
    options.openPassword = "Op3n sesame!";
    const QString path = dir.filePath("locked.xlsx");
    const auto written = writeWorkbook({source}, path, options, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    // At least one report per record shows that the folder was looked at throughout the writing.
    EXPECT_GE(none.calls, 3000);
    // The listing includes dot files, so a hidden temporary would be seen as well.
    EXPECT_TRUE(none.seen.isEmpty()) << none.seen.join(' ').toStdString();
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"locked.xlsx"});
    // An encrypted workbook is a compound file around the encrypted package, not a zip archive, so
    // a plain xlsx reader has nothing to open.
    EXPECT_FALSE(office::readXlsxWorkbook(path)) << "our reader sees no package either";
    const QJsonObject read = dump(*python, DecryptAndRead, {path, options.openPassword});
    EXPECT_TRUE(read["encrypted"].toBool());
    EXPECT_EQ(read["wrong"], "refused");
    EXPECT_EQ(read["A1"], "NAME");
    // Row 1 holds the field name, so the first record is in A2.
    EXPECT_EQ(read["A2"], "name 0");
    EXPECT_EQ(read["without"], "refused");
}
