/*
 * Checks how records become a workbook: typed cells, colours, pictures, links, splits into further
 * sheets, replaced files and progress. Many tests go through writeAndRead, while those that look
 * at the folder, watch the progress or write several recordsets call writeWorkbook themselves. The
 * colours of a source are four texts in a fixed order: field names or comparisons, items, colour
 * numbers, and highlights. When a cell is looked up, record n stands on row n + 1 of an unsplit
 * sheet, because row 1 is the header, and each further sheet starts again with a header of its
 * own.
 */
#include "export/WorkbookWriter.h"
#include "export/WorkbookRules.h"
#include "platform/office/XlsxReader.h"

#include "ExportTestSupport.h"
#include "WorkbookTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::office;
using namespace vendrel::test;

namespace {

// The colour numbers 3, 4 and 6 in the rules below come back from the file as these red, green and
// yellow fills.
constexpr unsigned Red = 0xFF0000;
constexpr unsigned Green = 0x00FF00;
constexpr unsigned Yellow = 0xFFFF00;

RecordsetField text(const char* name)
{
    return {name, FieldType::VarWChar, 50, true};
}

// A missing cell and a cell without a fill give the same empty result, so a check for no fill does
// not show that the cell exists.
std::optional<unsigned> fillOf(const XlsxSheet& sheet, int row, int column)
{
    const XlsxCell* cell = sheet.cell(row, column);
    return cell ? cell->fill : std::nullopt;
}

// Gives a real PNG of this size in pixels. The buffer writes straight into the byte array, which
// is complete once the image has been saved.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(WorkbookWriter, TextsBecomeNumbersOnlyWhenThePlainDecimalIsKeptWhole)
{
    struct Case
    {
        const char* value;
        // The type matters as much as the value: "007" is expected as a text because a number
        // would lose its zeros, while "7" is expected as a double.
        QVariant expected; // a double, a QString, or null for an empty cell
    };
    // Outer blanks are dropped before the choice is made, so " 12 " becomes 12 and " 07" the text
    // "07". Fifteen digits still become a number and sixteen stay a text, since a double keeps
    // just fifteen decimal digits for certain.
    const std::vector<Case> cases = {
        {"007", "007"},
        {"7", 7.0},
        {"A12", "A12"},
        {" A12 ", "A12"},
        {" 12 ", 12.0},
        {"   ", QVariant()},
        {"12E3", "12E3"},
        {"1,234", "1,234"},
        {"1234567890123456", "1234567890123456"},
        {"123456789012345", 123456789012345.0},
        {" 07", "07"},
        {"-3.50", -3.5},
        {"0.5", 0.5},
    };
    QList<QVariantList> rows;
    for (const Case& c : cases)
        rows.append(
            {QString::fromLatin1(c.value), QVariant(), QDate(2024, 3, 5), qlonglong(1234567890123456789)});
    WorkbookSheetSource source;
    source.records = exportTable({text("VALUE"),
                                  text("NOTHING"),
                                  {"WHEN", FieldType::Date, 8, true},
                                  {"ID", FieldType::BigInt, 8, true}},
                                 rows);
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    const XlsxSheet* sheet = w->book.sheet("Sheet1");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(1, 1), "VALUE");
    EXPECT_TRUE(sheet->cell(1, 1)->bold);
    EXPECT_EQ(sheet->cell(1, 1)->fill, 0xC0C0C0u);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Case i is record i + 1, which stands on row i + 2 under the header.
        const int row = int(i) + 2;
        const XlsxCell* cell = sheet->cell(row, 1);
        SCOPED_TRACE(cases[i].value);
        if (cases[i].expected.isNull()) {
            // A text of blanks may come back as no cell at all or as a cell without a value, and
            // both count as empty.
            EXPECT_TRUE(cell == nullptr || cell->value.isNull());
        } else {
            ASSERT_NE(cell, nullptr);
            // The type is compared on its own, so that a text of digits cannot pass for the
            // number.
            EXPECT_EQ(cell->value.metaType(), cases[i].expected.metaType());
            EXPECT_EQ(cell->value, cases[i].expected);
            if (cases[i].expected.metaType().id() == QMetaType::QString) {
                // "@" is Excel's text format, which keeps a value such as 007 a text when someone
                // edits the cell.
                EXPECT_EQ(cell->numberFormat, "@");
            }
        }
        EXPECT_EQ(sheet->cell(row, 2), nullptr) << "a Null leaves the cell empty";
        const XlsxCell* date = sheet->cell(row, 3);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->numberFormat, "dd-mmm-yyyy");
        // 1 January 2024 is day 45292, and 31 + 29 + 4 days later comes 45356.
        EXPECT_DOUBLE_EQ(date->value.toDouble(), 45356.0); // 5 March 2024 as Excel counts days
        // Nineteen digits are more than a double can hold exactly, so this integer is stored as a
        // text.
        EXPECT_EQ(sheet->text(row, 4), "1234567890123456789") << "a 19-digit identifier stays whole";
    }
}

TEST(WorkbookRules, PlainDecimalsOfFifteenSignificantDigits)
{
    // Zeros before the first other digit do not count as significant: 0.000123456789012345 has
    // fifteen such digits and passes, and one digit more fails. A leading plus and a trailing
    // point are accepted, but exponents, inner blanks, needless leading zeros and digits outside
    // ASCII are not. A sign or a point without a digit is no number either.
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"0.000123456789012345", 0.000123456789012345},
        {"0.0001234567890123456", std::nullopt},
        {"100.000", 100.0},
        {"1e5", std::nullopt},
        {"+5", 5.0},
        {"7.", 7.0},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"0", 0.0},
        {"-007", std::nullopt},
        {"1 000", std::nullopt},
        {"\xef\xbc\x91\xef\xbc\x92", std::nullopt}, // full-width digits
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(plainDecimal(QString::fromUtf8(text)), expected) << text;
}

TEST(WorkbookWriter, FileNamesAlwaysEndInX)
{
    // The folder is used here where no name is given; a name with a path keeps its own folder. The
    // ending is compared without regard to case, so ".XLSX" stays as it is and gets no second
    // ending.
    EXPECT_EQ(workbookFileName("", "/data/"), "/data/EXPORTDATA.xlsx");
    EXPECT_EQ(workbookFileName("/data/a.xls", "/x/"), "/data/a.xlsx");
    EXPECT_EQ(workbookFileName("/data/a.xlsx", "/x/"), "/data/a.xlsx");
    EXPECT_EQ(workbookFileName("/data/a.XLSX", "/x/"), "/data/a.XLSX");
}

TEST(WorkbookWriter, ColourRulesFillCellsRowsAndHighlights)
{
    // Value colours: a blank MC1 or MC3 turns its cell and the FRMID cell red.
    {
        WorkbookSheetSource source;
        source.records = exportTable(textFields({"FRMID", "MC1", "MC3", "Q"}), {{"1", QVariant(), "B", "x"},
                                                                                {"2", "  ", "C", "x"},
                                                                                {"3", "A", "B", "x"},
                                                                                {"4", "A", QVariant(), "x"},
                                                                                {"5", "NULL", "D", "x"}});
        // The first three texts run in parallel: MC1 goes with the item "NULL" and colour 3, MC3
        // with "null" and colour 3. The item stands for a missing value, a blank one and the text
        // NULL itself.
        source.colours = {"MC1,MC3", "NULL,null", "3,3", ""};
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& s = w->book.sheets[0];
        EXPECT_EQ(fillOf(s, 2, 2), Red);
        EXPECT_EQ(fillOf(s, 2, 1), Red) << "the FRMID cell follows";
        EXPECT_EQ(fillOf(s, 3, 2), Red) << "blank counts as Null";
        // Record 3 has both fields filled, so neither its own cells nor its FRMID cell takes a
        // colour.
        EXPECT_EQ(fillOf(s, 4, 1), std::nullopt);
        EXPECT_EQ(fillOf(s, 4, 2), std::nullopt);
        EXPECT_EQ(fillOf(s, 5, 3), Red) << "a lower-case null item matches too";
        EXPECT_EQ(fillOf(s, 5, 1), Red);
        EXPECT_EQ(fillOf(s, 6, 2), Red) << "the text NULL equals the item";
        EXPECT_EQ(fillOf(s, 2, 4), std::nullopt);
    }
    // Row comparisons: "<>" is yellow whatever the colour; "=" takes it, Null equals Null.
    {
        WorkbookSheetSource source;
        source.records =
            exportTable(textFields({"Marks", "DUZ", "A", "B"}),
                        {{"5", "6", "x", "y"}, {"5", "5", QVariant(), QVariant()}, {"5", "5", "a", "b"}});
        // Comparisons are separated by semicolons, each made of a field, an operator and a field,
        // and the one colour number serves the list. A match fills the whole row. Record 1 differs
        // in Marks and DUZ and turns yellow, record 2 has Null in both A and B and turns red, and
        // record 3 matches neither rule.
        source.colours = {"Marks,<>,DUZ;A,=,B", "", "3", ""};
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& s = w->book.sheets[0];
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(fillOf(s, 2, c), Yellow) << c;
            EXPECT_EQ(fillOf(s, 3, c), Red) << c;
            EXPECT_EQ(fillOf(s, 4, c), std::nullopt) << c;
        }
    }
    // Highlights: row 0 is the header, column 0 the first field.
    {
        QList<QVariantList> rows;
        for (int i = 1; i <= 8; ++i)
            rows.append({QString::number(i), "b", "c"});
        WorkbookSheetSource source;
        source.records = exportTable(textFields({"A", "B", "C"}), rows);
        // Each highlight is a row, a column and a colour number. "5,2,4" is record 5 and the third
        // field, so sheet row 6, column 3, in green.
        source.colours.highlights = "0,0,4;5,2,4;7,0,6";
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& s = w->book.sheets[0];
        EXPECT_EQ(fillOf(s, 1, 1), Green);
        // A header cell without a highlight keeps its grey.
        EXPECT_EQ(fillOf(s, 1, 2), 0xC0C0C0u);
        EXPECT_EQ(fillOf(s, 6, 3), Green);
        EXPECT_EQ(fillOf(s, 8, 1), Yellow);
        EXPECT_EQ(fillOf(s, 8, 2), std::nullopt);

        // Three records a sheet: record 5 is the second sheet's second
        // record, record 7 the third sheet's first; the header's colour
        // stays on the first sheet.
        WorkbookOptions options;
        options.sheetRowLimit = 4;
        const auto split = writeAndRead(source, options);
        ASSERT_TRUE(split->outcome) << split->outcome.error().description.toStdString();
        ASSERT_EQ(split->book.sheets.size(), 3);
        EXPECT_EQ(fillOf(split->book.sheets[0], 1, 1), Green);
        EXPECT_EQ(fillOf(split->book.sheets[1], 3, 3), Green);
        EXPECT_EQ(fillOf(split->book.sheets[2], 2, 1), Yellow);
        // Row 3 of the third sheet is record 8, which no highlight names.
        EXPECT_EQ(fillOf(split->book.sheets[2], 3, 3), std::nullopt);
        // The header of a continuing sheet has neither the highlight nor the grey of the first.
        EXPECT_EQ(fillOf(split->book.sheets[1], 1, 1), std::nullopt);
    }
}

// Which rule wins where several match, and what never matches: a value in
// another case, a field name in another case or naming no field, an
// operator other than "=" and "<>"; highlight positions round to the
// nearest whole number.
TEST(WorkbookWriter, LaterRulesWinAndOnlyExactNamesValuesAndOperatorsMatch)
{
    {
        WorkbookSheetSource source;
        source.records = exportTable(textFields({"FRMID", "MC1", "MC3"}),
                                     {{"1", "A", "x"}, {"2", "a", "x"}, {"3", QVariant(), "x"}});
        // MC1 "A" matches both of its items: the later (yellow) one stays;
        // "mc1", "NOSUCH" and "GONE" name no field of the records, so
        // GONE's missing value and colour are never asked for.
        source.colours = {"MC1,MC1,mc1,NOSUCH,GONE", "A,A,NULL,NULL", "3,6,4,x", ""};
        // The colour "x" is no number, yet the write succeeds, because a rule is skipped as soon
        // as its field is not found. The same lists would fail if NOSUCH were a field of the
        // records.
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& s = w->book.sheets[0];
        EXPECT_EQ(fillOf(s, 2, 2), Yellow);
        EXPECT_EQ(fillOf(s, 2, 1), Yellow) << "the FRMID cell takes the later colour too";
        EXPECT_EQ(fillOf(s, 3, 2), std::nullopt) << "\"a\" is not \"A\"";
        EXPECT_EQ(fillOf(s, 4, 2), std::nullopt) << "no item of that exact name asks for Null";
        EXPECT_EQ(fillOf(s, 4, 1), std::nullopt);
    }
    {
        WorkbookSheetSource source;
        source.records = exportTable(textFields({"A", "B", "C"}),
                                     {{"1", "1", "2"}, {"1", "2", "1"}, {"1", "1", "1"}, {"5", "6", "7"}});
        // Row 1: "=" then "<>" both match, the later yellow stays; row 2:
        // "<>" then "=" on A,C, the later red stays; row 3: only "=";
        // row 4: "<>" only. "==" and "!=" never colour.
        source.colours = {"A,==,B;A,!=,C;A,=,B;A,<>,C;B,<>,C;A,=,C", "", "3", ""};
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& s = w->book.sheets[0];
        // A comparison colours the whole row, so the three columns must agree. Record n is sheet
        // row n + 1.
        for (int c = 1; c <= 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(fillOf(s, 2, c), Yellow);
            EXPECT_EQ(fillOf(s, 3, c), Red);
            EXPECT_EQ(fillOf(s, 4, c), Red);
            EXPECT_EQ(fillOf(s, 5, c), Yellow);
        }

        WorkbookSheetSource odd;
        odd.records = source.records;
        // The double comma makes the third rule four parts long, with an empty one in the middle.
        // That fails the whole write, whereas a rule of three parts with an unknown operator is
        // passed over without an error.
        odd.colours = {"A,==,B;A,!=,C;A,=,,B", "", "3", ""};
        const auto none = writeAndRead(odd);
        ASSERT_FALSE(none->outcome) << "a rule of four parts is no rule";
        odd.colours = {"A,==,B;A,!=,C", "", "3", ""};
        const auto plain = writeAndRead(odd);
        ASSERT_TRUE(plain->outcome) << plain->outcome.error().description.toStdString();
        for (int r = 2; r <= 5; ++r)
            for (int c = 1; c <= 3; ++c)
                EXPECT_EQ(fillOf(plain->book.sheets[0], r, c), std::nullopt) << r << "," << c;
    }
    {
        WorkbookSheetSource source;
        source.records = exportTable(textFields({"A", "B", "C"}), {{"1", "b", "c"}, {"2", "b", "c"}});
        // The positions are rounded before they are used: 1.4 and 1.6 become record 1 and column
        // 2, which is sheet cell (2, 3), and 2.3 and 0.4 become record 2 and column 0, which is
        // sheet cell (3, 1).
        source.colours.highlights = "1.4,1.6,4;2.3,0.4,6";
        const auto w = writeAndRead(source);
        ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
        const XlsxSheet& s = w->book.sheets[0];
        EXPECT_EQ(fillOf(s, 2, 3), Green) << "row 1.4 is record 1, column 1.6 the third field";
        EXPECT_EQ(fillOf(s, 3, 1), Yellow) << "row 2.3 is record 2, column 0.4 the first field";
        EXPECT_EQ(fillOf(s, 2, 2), std::nullopt);
    }
}

TEST(WorkbookWriter, MalformedRulesAndPasswordsFailBeforeAnyFile)
{
    struct Case
    {
        WorkbookColourRules colours;
        QString password;
        // The text that the error must quote, so that a user can find the bad part of the rule.
        QString named;
    };
    // The cases cover rules with too few parts, colour numbers out of range such as 0 and 99, a
    // field B without an item of its own, a highlight on row 9 when there are two records, and a
    // password with a letter outside ASCII.
    const std::vector<Case> cases = {
        {{"", "", "", "5,2"}, "", "\"5,2\""},         {{"x,y,z", "", "3", ""}, "", "\"x,y,z\""},
        {{"A,<>", "", "3", ""}, "", "\"A,<>\""},      {{"A,=,B", "", "0", ""}, "", "\"0\""},
        {{"A", "NULL", "99", ""}, "", "A,99"},        {{"A,B", "NULL", "3", ""}, "", "\"B\""},
        {{"", "", "", "1,1,0"}, "", "\"1,1,0\""},     {{"", "", "", "9,0,3"}, "", "\"9,0,3\""},
        {{}, QString::fromUtf8("pässword"), "ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        QTemporaryDir dir;
        WorkbookSheetSource source;
        source.records = exportTable(textFields({"A", "B"}), {{"1", "2"}, {"3", "4"}});
        source.colours = c.colours;
        WorkbookOptions options;
        options.openPassword = c.password;
        NoProgress none;
        const auto written = writeWorkbook({source}, dir.filePath("out.xlsx"), options, none);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().description.contains(c.named))
            << written.error().description.toStdString();
        // The folder must be empty, which also rules out a temporary file left by the failed
        // write.
        EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
    }
}

TEST(WorkbookWriter, TheOldFilesGoOnlyOnceAWholeWorkbookStands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xlsx");
    // The old files hold plain words and no workbook, so any change to them shows in a simple
    // comparison of bytes.
    writeFileBytes(path, "old");
    writeFileBytes(dir.filePath("out.xls"), "older");
    QList<QVariantList> rows;
    for (int i = 0; i < 50; ++i)
        rows.append({QString::number(i)});
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"A"}), rows);
    // The observer ends the export long before the fifty records are written, so the write fails
    // halfway. The old files must still have their bytes, and no partial file may stand beside
    // them.
    StopAfter stop(10);
    const auto stopped = writeWorkbook({source}, path, {}, stop);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(readFileBytes(path), "old");
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"out.xls", "out.xlsx"}));

    NoProgress none;
    WorkbookSheetSource empty;
    empty.records = exportTable(textFields({"A"}), {});
    const auto nothing = writeWorkbook({empty}, path, {}, none);
    // A source without records is a success with an outcome of its own, not an error. It must not
    // replace the old workbook with an empty one.
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->outcome, ExportOutcome::NothingToWrite);
    EXPECT_EQ(readFileBytes(path), "old");
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"out.xls", "out.xlsx"}));

    // A whole workbook replaces the file of its name and the one of the
    // ".xls" name the export asked for; another name's file stays.
    writeFileBytes(dir.filePath("other.xls"), "other");
    const auto written = writeWorkbook({source}, path, {}, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    EXPECT_EQ(written->outcome, ExportOutcome::Written);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"other.xls", "out.xlsx"}));
    EXPECT_NE(readFileBytes(path), "old");
}

TEST(WorkbookWriter, PicturesAreScaledToFourHundredPointsAndBadBytesLeaveTheCellEmpty)
{
    WorkbookSheetSource source;
    // The four records cover a picture that is too tall, one that fits, bytes that are no picture,
    // and a Null.
    source.records = exportTable({text("ID"), {"PHOTO", FieldType::LongBinary, UnlimitedFieldSize, true}},
                                 {{"1", pngBytes(200, 800)},
                                  {"2", pngBytes(40, 20)},
                                  {"3", QByteArray("not a picture at all")},
                                  {"4", QVariant()}});
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    // The note names the cell by sheet and address: record 3 stands on row 4, and PHOTO is column
    // B. The Null of record 4 is an ordinary empty value and gets no note.
    EXPECT_EQ(w->outcome->notes, QStringList{"Sheet1!B4: the bytes are no picture"});
    const XlsxSheet& s = w->book.sheets[0];
    ASSERT_EQ(s.drawings.size(), 2);
    // 800 pixels are 600 points at 96 dpi: shown 400 high, proportions kept.
    EXPECT_EQ(s.drawings[0].row, 2);
    EXPECT_EQ(s.drawings[0].column, 2);
    EXPECT_NEAR(s.drawings[0].heightPoints, 400, 1);
    // 200 by 800 pixels are 150 by 600 points, and the factor 400/600 brings them to 100 by 400.
    EXPECT_NEAR(s.drawings[0].widthPoints, 100, 1);
    // The row grows to the height of its picture. Excel allows rows of up to 409 points, so 400
    // still fits.
    EXPECT_DOUBLE_EQ(s.rowHeights.value(2), 400);
    // 20 pixels are 15 points, and a picture below the limit is not enlarged.
    EXPECT_NEAR(s.drawings[1].heightPoints, 15, 1);
    // The column is as wide as its last picture ((30 points - 4) / 5.25 =
    // 4.95 characters, stored with the cell padding), not its widest
    // ((100 - 4) / 5.25 = 18.3).
    EXPECT_GT(s.columnWidths.value(2), 4.9);
    EXPECT_LT(s.columnWidths.value(2), 6);
    EXPECT_EQ(s.cell(4, 2), nullptr);
    EXPECT_EQ(s.cell(5, 2), nullptr);
}

TEST(WorkbookWriter, LinksBecomeHyperlinksAndAFullSheetContinuesOnANewOne)
{
    WorkbookSheetSource source;
    source.records =
        exportTable(textFields({"ID", "SHEET_LINK", "link"}), {{"1", "/data/SHEETS_7/1.jpg", "/x/1"},
                                                               {"2", "https://example.org/a b", "/x/2"},
                                                               {"3", QVariant(), "/x/3"},
                                                               {"4", "/data/SHEETS_7/4.jpg", "/x/4"}});
    // The third field is called "link", which does not match LINK, so its cells stay plain texts.
    source.linkFields = "SHEET_LINK,LINK";
    WorkbookOptions options;
    // Records 1 and 2 each bring one link and fill the first sheet. Record 3 has none but follows
    // them in order, so it opens the second sheet.
    options.linksPerSheet = 2;
    const auto w = writeAndRead(source, options);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    ASSERT_EQ(w->book.sheetNames(), (QStringList{"Sheet1", "Sheet2"}));
    const XlsxSheet& first = w->book.sheets[0];
    // A plain path becomes a file address while the cell still shows the path. An address that
    // already has a scheme keeps it, and its blank is written as %20.
    EXPECT_EQ(first.link(2, 2), "file:///data/SHEETS_7/1.jpg");
    EXPECT_EQ(first.text(2, 2), "/data/SHEETS_7/1.jpg");
    EXPECT_EQ(first.link(3, 2), "https://example.org/a%20b");
    EXPECT_TRUE(first.link(2, 3).isEmpty()) << "link field names compare with their case";
    EXPECT_EQ(first.lastRow, 3);
    const XlsxSheet& second = w->book.sheets[1];
    EXPECT_EQ(second.text(1, 2), "SHEET_LINK");
    EXPECT_FALSE(second.cell(1, 2)->bold) << "a continuing sheet has a plain header";
    EXPECT_TRUE(second.link(2, 2).isEmpty()) << "a Null link gets none";
    EXPECT_EQ(second.text(2, 1), "3");
    EXPECT_EQ(second.link(3, 2), "file:///data/SHEETS_7/4.jpg");
}

TEST(WorkbookWriter, RowsBeyondTheSheetLimitContinueOnNewSheets)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 7; ++i)
        rows.append({QString::number(i)});
    WorkbookSheetSource source;
    source.name = "Marks";
    source.records = exportTable(textFields({"N"}), rows);
    WorkbookOptions options;
    // The limit counts the header, so a sheet takes three records, and seven records split as 3, 3
    // and 1.
    options.sheetRowLimit = 4;
    const auto w = writeAndRead(source, options);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    ASSERT_EQ(w->book.sheetNames(), (QStringList{"Marks", "Marks2", "Marks3"}));
    EXPECT_EQ(w->book.sheets[0].lastRow, 4);
    EXPECT_EQ(w->book.sheets[2].cell(2, 1)->value, 7.0);

    // A last record that fills its sheet begins the next one all the same:
    // it holds the plain header only.
    rows.removeLast();
    // Six records fill two sheets exactly. The third then has nothing under its header, which is
    // why its last row is 1.
    source.records = exportTable(textFields({"N"}), rows);
    const auto exact = writeAndRead(source, options);
    ASSERT_TRUE(exact->outcome) << exact->outcome.error().description.toStdString();
    ASSERT_EQ(exact->book.sheetNames(), (QStringList{"Marks", "Marks2", "Marks3"}));
    EXPECT_EQ(exact->book.sheets[1].cell(4, 1)->value, 6.0);
    EXPECT_EQ(exact->book.sheets[2].text(1, 1), "N");
    EXPECT_EQ(exact->book.sheets[2].lastRow, 1);
}

// The bar counts the records of every sheet: 0 of all before the first is
// written, then one step a record; a workbook of no records reports nothing.
TEST(WorkbookWriter, TheBarStartsAtZeroAndStepsOnceARecord)
{
    class Steps : public ProgressObserver
    {
    public:
        void progress(int done, int total, const QString&) override
        {
            // Keeps each call as done/total, so that a repeated, missing or misplaced step shows
            // in one comparison of lists.
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList seen;
    } steps;
    QTemporaryDir dir;
    WorkbookSheetSource first, second;
    first.records = exportTable(textFields({"N"}), {{"1"}, {"2"}, {"3"}});
    second.name = "More";
    second.records = exportTable(textFields({"N"}), {{"4"}, {"5"}});
    // The total is 3 + 2 records over both sheets. The second sheet goes on from 3/5 and does not
    // start with a zero of its own.
    const auto written = writeWorkbook({first, second}, dir.filePath("bar.xlsx"), {}, steps);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    EXPECT_EQ(steps.seen, (QStringList{"0/5", "1/5", "2/5", "3/5", "4/5", "5/5"}));

    steps.seen.clear();
    WorkbookSheetSource empty;
    empty.records = exportTable(textFields({"N"}), {});
    // The recorder was cleared before this call, so an empty list afterwards means that not even
    // 0/0 was reported.
    ASSERT_TRUE(writeWorkbook({empty}, dir.filePath("none.xlsx"), {}, steps));
    EXPECT_TRUE(steps.seen.isEmpty());
}

TEST(WorkbookWriter, SixtyFiveThousandFiveHundredThirtyLinksFillASheet)
{
    QList<QVariantList> rows;
    // One record more than Excel allows hyperlinks on a sheet, which is 65,530. The default
    // options are used, so this checks the limit that applies when no option sets another.
    for (int i = 0; i < 65531; ++i)
        rows.append({QStringLiteral("/s/%1.jpg").arg(i)});
    WorkbookSheetSource source;
    source.records = exportTable(textFields({"SHEET_LINK"}), rows);
    source.linkFields = "SHEET_LINK";
    const auto w = writeAndRead(source);
    ASSERT_TRUE(w->outcome) << w->outcome.error().description.toStdString();
    ASSERT_EQ(w->book.sheetNames(), (QStringList{"Sheet1", "Sheet2"}));
    EXPECT_EQ(w->book.sheets[0].links.size(), 65530);
    // 65,530 records and the header make 65,531 rows. The path with number 65530, counted from 0,
    // is therefore the first record of the second sheet.
    EXPECT_EQ(w->book.sheets[0].lastRow, 65531);
    EXPECT_EQ(w->book.sheets[1].link(2, 1), "file:///s/65530.jpg");
}

TEST(WorkbookWriter, NamedSheetsFromSeveralRecordsetsWithWidthsFromTheirTexts)
{
    WorkbookSheetSource candidates;
    candidates.name = "Candidates";
    candidates.records = exportTable(textFields({"ID", "NAME"}), {{"1", "A rather long candidate name"}});
    WorkbookSheetSource marks;
    marks.name = "Marks";
    marks.records = exportTable(textFields({"ID", "MARK"}), {{"1", "7"}, {"2", "9"}});
    QTemporaryDir dir;
    const QString path = dir.filePath("two.xlsx");
    NoProgress none;
    // Several sources become sheets of one workbook, in the order they are passed in.
    const auto written = writeWorkbook({candidates, marks}, path, {}, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    const auto book = readXlsxWorkbook(path);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheetNames(), (QStringList{"Candidates", "Marks"}));
    EXPECT_EQ(book->sheet("Marks")->cell(3, 2)->value, 9.0);
    const XlsxSheet& first = *book->sheet("Candidates");
    // The name is 28 characters long, so a narrower column would cut it off.
    EXPECT_GT(first.columnWidths.value(2), 28.0) << "wide enough for the name";
    EXPECT_LT(first.columnWidths.value(1), 8.0) << "narrow for the short header and identifiers";

    // Excel compares sheet names without regard to case, so "candidates" clashes with
    // "Candidates". The error quotes the name that came second.
    marks.name = "candidates";
    const auto clash = writeWorkbook({candidates, marks}, path, {}, none);
    ASSERT_FALSE(clash);
    EXPECT_TRUE(clash.error().description.contains("\"candidates\""))
        << clash.error().description.toStdString();
    // Square brackets are not allowed in a sheet name, because references use them around workbook
    // names.
    marks.name = "Marks [final]";
    EXPECT_FALSE(writeWorkbook({candidates, marks}, path, {}, none));
    // The contents in book were read before the two refused writes. Reading the file again and
    // finding the same sheets shows that neither write replaced it.
    EXPECT_EQ(book->sheetNames(), readXlsxWorkbook(path)->sheetNames()) << "the old workbook stays";
}
