/*
 * Runs importMarks on small mark sheets and compares the counts it returns, and the rows then
 * found in T601DATA, with what each sheet should give. A sheet is either a workbook written to a
 * temporary folder and read back through readSheet, or cells built in memory, which can carry a
 * number format or a non-finite number. Either way it becomes a Recordset, handed to importMarks
 * with a request naming the choice and the two columns. SetUp stores rows 30 and 31 first, so
 * added rows are expected from ID 32 on. The fixture's tests run once per engine listed at the
 * end; the plain TEST needs no database and only checks how a sheet is read.
 */
#include "candidates/MarksImport.h"

#include "MarksWorkbook.h"

#include "platform/office/XlsxReader.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// The same 7, 1, 2 that stored row 30 has as EXID, SUBID and QTYPEID. Row 31 has QTYPEID 3, so an
// import with this choice must leave it alone.
const MarksChoice Choice{7, 1, 2};

// Gives the records of the MARKS sheet, the name writeMarksWorkbook uses unless told another.
Recordset readSheet(const QString& path)
{
    auto workbook = office::readXlsxWorkbook(path);
    EXPECT_TRUE(workbook.ok());
    const office::XlsxSheet* sheet = workbook->sheet(QStringLiteral("MARKS"));
    EXPECT_NE(sheet, nullptr);
    auto records = office::worksheetRecordset(*sheet, true);
    EXPECT_TRUE(records.ok());
    return *records;
}

// A sheet of these rows (the first the header), its second column's values
// in the given number format.
office::XlsxSheet sheetOf(const QList<QVariantList>& rows, const QString& secondColumnFormat = {})
{
    office::XlsxSheet sheet;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            office::XlsxCell cell;
            cell.value = rows[r][c];
            // Only data cells of the second column get the format: row 0 holds the headings and
            // column 0 the roll numbers.
            if (c == 1 && r > 0 && !secondColumnFormat.isEmpty()) cell.numberFormat = secondColumnFormat;
            // Sheet cells are keyed from 1 while the lists count from 0, so rows[0][0] goes in
            // under key(1, 1).
            sheet.cells.insert(office::XlsxSheet::key(r + 1, c + 1), cell);
        }
    // As numbering starts at 1, the number of rows is also the last row: a heading and four marks
    // give 5. The last column is fixed at 2, so a row passed in should hold two values.
    sheet.lastRow = int(rows.size());
    sheet.lastColumn = 2;
    return sheet;
}

// Puts the skipped rows into words in the order they were recorded, so one comparison checks
// candidate, reason and order together.
QStringList skippedLines(const MarksImportCounts& counts)
{
    QStringList lines;
    for (const SkippedMarksRow& row : counts.skipped)
        lines << describeSkippedRow(row);
    return lines;
}

// GoogleTest makes a new fixture object for each test and engine, and the database handle and
// folder go with it. A test can therefore count on the same two stored rows and the same next ID.
class MarksImportTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // Asked before the database is made, and only in the Postgres run, so the Sqlite run does
        // not depend on a server.
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        d = std::make_unique<test::DataDatabase>(GetParam());
        ASSERT_TRUE(d->ready()) << d->error.toStdString();
        // Row 30 has CORR 5, which an import of marks must keep while it changes MARK. Row 31 is
        // the bystander whose values must come through unchanged.
        d->exec(QStringLiteral(
            "INSERT INTO T601DATA (ID, EXID, SUBID, QTYPEID, STID, MARK, CORR, INCORR, UNATTMP, "
            "CANC, RECTYPID, REMARK) VALUES (30, 7, 1, 2, '101', 12, 5, 3, 2, 0, 0, "
            "'DEZAZARA_7'), (31, 7, 1, 3, '102', 1, 0, 0, 0, 0, 0, 'DEZAZARA_7')"));
    }
    QStringList stored()
    {
        // Sorted by ID so that the whole table can be compared as one list, each row a text with
        // bars between its columns, as in 30|2|101|12|5|0|DEZAZARA_7.
        return d->rows(QStringLiteral("SELECT ID, QTYPEID, STID, MARK, CORR, RECTYPID, REMARK FROM T601DATA "
                                      "ORDER BY ID"));
    }
    std::unique_ptr<test::DataDatabase> d;
    QTemporaryDir dir;
};

// A column of numbers and text reads as text; numbers in it still count.
TEST_P(MarksImportTest, WritesMarksAndSkipsRowsWithoutAMark)
{
    // writeMarksWorkbook writes no cell for a null value, so these rows have a real gap and not an
    // empty text.
    const QVariant none;
    const QString path =
        test::writeMarksWorkbook(dir.path(), {
                                                 {QStringLiteral("ROLL"), QStringLiteral("SCORE")},
                                                 {101.0, 40.0},                  // stored row: mark only
                                                 {102.0, 30.0},                  // new row
                                                 {none, 20.0},                   // no roll number
                                                 {103.0, none},                  // no mark
                                                 {104.0, QStringLiteral("abc")}, // not a number
                                                 {105.0, 100.5},                 // above MAX: stored
                                                 {QStringLiteral("102"), 35.0},  // the later row wins
                                                 {QStringLiteral("R7"), QStringLiteral("45")},
                                                 {106.0, -7.0}, // negative marking: a mark
                                                 {QStringLiteral("107"), QStringLiteral("-3")},
                                             });
    MarksImportRequest request;
    request.choice = Choice;
    request.idColumn = QStringLiteral("ROLL");
    request.marksColumn = QStringLiteral("SCORE");
    auto counts = importMarks(d->db, readSheet(path), request);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    // Ten data rows less three skipped. Roll 102 counts twice, first with 30 and then with 35, but
    // ends as the single row 32, so seven writes leave one updated row and five new ones.
    EXPECT_EQ(counts->written, 7);
    // Row 30 takes the mark 40 and keeps its CORR and REMARK; only added rows are marked Manual
    // Import.
    EXPECT_EQ(stored(), (QStringList{"30|2|101|40|5|0|DEZAZARA_7", "31|3|102|1|0|0|DEZAZARA_7",
                                     "32|2|102|35|0|0|Manual Import", "33|2|105|100.5|0|0|Manual Import",
                                     "34|2|R7|45|0|0|Manual Import", "35|2|106|-7|0|0|Manual Import",
                                     "36|2|107|-3|0|0|Manual Import"}));
    // Every row passed over is kept with its cells and why.
    EXPECT_EQ(skippedLines(*counts),
              (QStringList{"(no candidate): mark 20", "103: no mark", "104: \"abc\" is not a number"}));
}

// Marks that were given a time format (0.5 shows as 12:00:00) are imported
// as the numbers they are, as the marks window reads a sheet.
TEST_P(MarksImportTest, MarksInATimeFormatAreTheirNumbers)
{
    // The last row holds a text that merely looks like a time. It has no number behind it, so it
    // must be skipped even when time cells are read as numbers.
    const office::XlsxSheet sheet = sheetOf({{QStringLiteral("ROLL"), QStringLiteral("SCORE")},
                                             {301.0, 0.5},
                                             {302.0, 0.75},
                                             {303.0, 1.25},
                                             {304.0, QStringLiteral("12:00:00")}},
                                            QStringLiteral("hh:mm:ss"));
    // Shows that the format does take effect on this sheet when time cells are not asked for as
    // numbers; without that, the numbers checked below would prove little.
    auto asShown = office::worksheetRecordset(sheet, true);
    ASSERT_TRUE(asShown.ok());
    EXPECT_EQ(asShown->value(1).toString(), "12:00:00") << "an import of candidates shows the time";
    auto records = office::worksheetRecordset(sheet, true, office::TimeCells::AsNumbers);
    ASSERT_TRUE(records.ok());
    MarksImportRequest request;
    request.choice = Choice;
    request.idColumn = QStringLiteral("ROLL");
    request.marksColumn = QStringLiteral("SCORE");
    auto counts = importMarks(d->db, *records, request);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    EXPECT_EQ(counts->written, 3);
    EXPECT_EQ(skippedLines(*counts), (QStringList{"304: \"12:00:00\" is not a number"}));
    // The first two entries are the rows SetUp stored, so mid(2) leaves only the added ones.
    EXPECT_EQ(stored().mid(2),
              (QStringList{"32|2|301|0.5|0|0|Manual Import", "33|2|302|0.75|0|0|Manual Import",
                           "34|2|303|1.25|0|0|Manual Import"}));
}

// Whatever time format a marks column was given (as Excel, LibreOffice and
// the Python writers name them), its marks are the numbers the cells hold.
TEST(MarksImportSheet, EveryTimeFormatGivesTheMarksTheirNumbers)
{
    // Upper case, hours in brackets, AM/PM, a bracketed prefix and fractional seconds all have to
    // be known as time formats, not just the plain hh:mm.
    for (const char* format : {"hh:mm:ss", "hh:mm", "h:mm", "HH:MM", "[h]:mm", "h:mm AM/PM",
                               "[$-409]h:mm AM/PM;@", "[$-F400]h:mm:ss\\ AM/PM", "mm:ss.0"}) {
        // Names the format in a failure message, since the checks are the same on each pass.
        SCOPED_TRACE(format);
        const office::XlsxSheet sheet =
            sheetOf({{QStringLiteral("ROLL"), QStringLiteral("SCORE")}, {301.0, 0.5}, {302.0, 7.0}},
                    QLatin1String(format));
        auto records = office::worksheetRecordset(sheet, true, office::TimeCells::AsNumbers);
        ASSERT_TRUE(records.ok());
        EXPECT_EQ(records->value(1).typeId(), QMetaType::Double)
            << records->value(1).toString().toStdString();
        EXPECT_EQ(records->value(1).toDouble(), 0.5);
    }
}

// With the member link the identifier column holds member numbers, stored
// under the member's candidate identifier; unknown members are skipped.
TEST_P(MarksImportTest, MemberNumbersAreStoredUnderTheirCandidate)
{
    const QString path = test::writeMarksWorkbook(
        dir.path(),
        {{QStringLiteral("MID"), QStringLiteral("MARKS")}, {9001.0, 50.0}, {9002.0, 60.0}, {9003.0, 70.0}});
    MarksImportRequest request;
    request.choice = Choice;
    request.idColumn = QStringLiteral("MID");
    request.marksColumn = QStringLiteral("MARKS");
    // Keys are texts, so the number cell 9001.0 has to be looked up as "9001". That member leads
    // to candidate 101, whose row 30 goes from 12 to 50; 9003 leads to 555, which has no row yet
    // and becomes row 32; 9002 has no entry and is skipped.
    request.memberReferenceIds = QHash<QString, QString>{{QStringLiteral("9001"), QStringLiteral("101")},
                                                         {QStringLiteral("9003"), QStringLiteral("555")}};
    auto counts = importMarks(d->db, readSheet(path), request);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->written, 2);
    EXPECT_EQ(skippedLines(*counts), QStringList{"9002: no member has this number (mark 60)"});
    EXPECT_EQ(stored(), (QStringList{"30|2|101|50|5|0|DEZAZARA_7", "31|3|102|1|0|0|DEZAZARA_7",
                                     "32|2|555|70|0|0|Manual Import"}));

    // A column the sheet does not have writes nothing.
    request.marksColumn = QStringLiteral("SCORE");
    EXPECT_FALSE(importMarks(d->db, readSheet(path), request).ok());
    // Still rows 30 and 31 and the one added for 555.
    EXPECT_EQ(stored().size(), 3);
}

// Number cells hold whatever the file says; a mark must still be a finite
// number. Below 0 is a mark.
TEST_P(MarksImportTest, NumberCellsOutsideTheMarksAreSkipped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<QVariantList> rows = {{QStringLiteral("ROLL"), QStringLiteral("SCORE")},
                                      {201.0, nan},
                                      {202.0, -inf},
                                      {203.0, inf},
                                      {204.0, -5.0},
                                      {205.0, 0.0},
                                      {206.0, 100.0}};
    // Built in memory so that NaN and the infinities reach worksheetRecordset as they are, with no
    // workbook writer in between.
    office::XlsxSheet sheet;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            office::XlsxCell cell;
            cell.value = rows[r][c];
            sheet.cells.insert(office::XlsxSheet::key(r + 1, c + 1), cell);
        }
    sheet.lastRow = int(rows.size());
    sheet.lastColumn = 2;
    auto records = office::worksheetRecordset(sheet, true);
    ASSERT_TRUE(records.ok());
    MarksImportRequest request;
    request.choice = Choice;
    request.idColumn = QStringLiteral("ROLL");
    request.marksColumn = QStringLiteral("SCORE");
    auto counts = importMarks(d->db, *records, request);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    EXPECT_EQ(counts->written, 3);
    // Asserted before the loop, which would pass without checking anything on an empty list.
    ASSERT_EQ(counts->skipped.size(), 3);
    for (const SkippedMarksRow& row : counts->skipped)
        EXPECT_EQ(row.reason, MarksSkipReason::NotANumber) << row.candidate.toStdString();
    // Row 30 keeps its mark 12 because the sheet does not name 101. A 0 is stored like any other
    // mark and not taken for a missing one.
    EXPECT_EQ(stored(), (QStringList{"30|2|101|12|5|0|DEZAZARA_7", "31|3|102|1|0|0|DEZAZARA_7",
                                     "32|2|204|-5|0|0|Manual Import", "33|2|205|0|0|0|Manual Import",
                                     "34|2|206|100|0|0|Manual Import"}));
}

// The lambda names each run after its engine, so a failure shows which database it came from.
// GoogleTest needs these names to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Engines, MarksImportTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
