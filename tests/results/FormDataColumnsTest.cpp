// The form-data columns of the result exports: which columns a sheet's
// blocks give, how each row finds its form's values (later sheets, tests
// sharing a value database, caption columns), picture and sheet links, and
// the group code of its one layout, in a data folder whose name has an
// apostrophe.

#include "../export/ExportTestSupport.h"
#include "ResultsTestData.h"

#include "platform/db/Connection.h"
#include "platform/office/XlsxReader.h"
#include "reports/AnalysisData.h"
#include "results/FormDataColumns.h"
#include "results/ResultExport.h"
#include "support/EngineConnection.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

// One block value of a read sheet; a Null value leaves the block unread.
struct BlockValue
{
    QString block;
    QVariant value;
};

// Writes read sheets into a value database the way reading stores them:
// an "Info" row and one row per block, sharing the reading's number.
class ValueDatabaseWriter
{
public:
    explicit ValueDatabaseWriter(const QString& file)
    {
        QString why;
        m_db = Connection::openSqlite(file, &why, true, false);
        EXPECT_TRUE(m_db.isOpen()) << why.toStdString();
        run("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID VARCHAR(255), STN INTEGER, "
            "STS VARCHAR(255), C1N INTEGER, C2S VARCHAR(50), C3S VARCHAR(50), FILENM VARCHAR(255), BLKNM "
            "VARCHAR(255), READVAL VARCHAR(255), "
            "SHEETREADID INTEGER)");
        run("CREATE TABLE TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID VARCHAR(255), STN "
            "INTEGER, "
            "STS VARCHAR(255), PICTYPE INTEGER, PIC BLOB, SHEETREADID INTEGER)");
    }
    ~ValueDatabaseWriter() { m_db.close(); }

    void sheet(qint64 sheet, const QString& form, int duplicate, qint64 test, const QString& file,
               const QList<BlockValue>& blocks, const QByteArray& picture = {})
    {
        ++m_reading;
        const QString insert = "INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, FILENM, BLKNM, READVAL, "
                               "SHEETREADID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        run(insert, {sheet, form, duplicate, "0", test, file, "Info", form, m_reading});
        for (const BlockValue& b : blocks)
            if (!b.value.isNull())
                run(insert, {sheet, form, duplicate, "0", test, file, b.block, b.value, m_reading});
        // A question row of the same sheet is no form field.
        run(insert, {sheet, form, duplicate, "12", test, file, "3", "AB", m_reading});
        if (!picture.isEmpty())
            run("INSERT INTO TBLPHOTO (SHEETID, FRMID, STN, STS, PICTYPE, PIC, SHEETREADID) "
                "VALUES (?, ?, ?, '0', 7, ?, ?)",
                {sheet, form, duplicate, picture, m_reading});
    }

private:
    void run(const QString& sql, const QVariantList& params = {})
    {
        QSqlQuery q(m_db.database());
        q.prepare(sql);
        for (const QVariant& p : params)
            q.addBindValue(p);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    Connection m_db;
    qint64 m_reading = 0;
};

const QStringList ResultColumns = {"CANDIDATE ID", "CANDIDATE NAME", "FATHER", "GROUP", "OTHER", "ExID"};

class FormDataTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        ASSERT_TRUE(QDir().mkpath(dataFolder + "scans"));
        test::addSchoolResults(db);
        db.addTest(105, "DRILL");
        for (auto [test, sheet] : {std::pair{101, 231}, std::pair{102, 231}, std::pair{105, 1357001}})
            db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (?, ?, 'Info')", {test, sheet});
        const QString block =
            "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BLOCKTYPE) VALUES (?, ?, ?, ?)";
        for (auto [id, name, type] :
             {std::tuple{5, "Name", 0}, std::tuple{7, "Photo", 5}, std::tuple{8, "Pupil", 0},
              std::tuple{9, "Sec", 0}, std::tuple{10, "Candidate Name", 0}})
            db.exec(block, {231, id, name, type});
        for (auto [id, name] :
             {std::pair{81, "Term"}, std::pair{82, "Bn"}, std::pair{83, "Coy"}, std::pair{84, "Pl"}})
            db.exec(block, {1357001, id, name, 0});
        // Block 8's field title claims the CANDIDATE NAME column; block 9
        // translates A to Alpha, and its LEN1 and LEN0 rows belong to the
        // data view only.
        const QString map =
            "INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5, CRIT2, CRIT3) "
            "VALUES (?, 611, 231, ?, ?, ?, ?, 0, 0)";
        db.exec(map, {1, "8", " candidate name ", "x", "y"});
        db.exec(map, {2, "9", "Section", "A", "Alpha"});
        db.exec(map, {3, "9", "Section", "LEN1", "FILLED"});
        db.exec(map, {4, "9", "Section", "LEN0", "BLANK"});

        {
            ValueDatabaseWriter shared(dataFolder + "OMRVALUE_231.mdb");
            const QString scan = dataFolder + "scans/img001.tif";
            shared.sheet(231, "1001", 0, 101, scan,
                         {{"5", "ASHA"}, {"7", ""}, {"8", "Asha Rao"}, {"9", "A"}, {"10", "second name"}},
                         "JPEG-1001");
            shared.sheet(231, "1001", 0, 102, scan, {{"5", "ASHA AGAIN"}, {"7", ""}, {"9", "B"}});
            shared.sheet(231, "1203", 0, 101, scan, {{"5", "FIRST"}, {"7", ""}, {"9", ""}});
            shared.sheet(231, "1203", 2, 101, scan, {{"5", "SECOND"}, {"7", ""}}, "JPEG-1203-2");
        }
        {
            ValueDatabaseWriter drill(dataFolder + "OMRVALUE_1357001(105).mdb");
            drill.sheet(1357001, "1001", 0, 105, dataFolder + "scans/img009.tif",
                        {{"81", "2"}, {"82", QVariant()}, {"83", "7"}, {"84", "3"}});
            drill.sheet(1357001, "1002", 0, 105, dataFolder + "scans/img010.tif",
                        {{"81", "1"}, {"82", "4"}, {"83", "5"}, {"84", "12"}});
        }
        // The renamed scans: 1001 of test 101 by test, 1203_2 by sheet.
        for (const char* name : {"101_1001.tif", "231_1203_2.tif"}) {
            QFile f(dataFolder + "scans/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    static Recordset resultTable(const QList<QVariantList>& rows)
    {
        QList<RecordsetField> fields;
        for (const QString& name : ResultColumns)
            fields << RecordsetField{name, FieldType::VarWChar, 255, true};
        return test::exportTable(fields, rows);
    }

    FormDataTable attach(const Recordset& table, const QList<qint64>& tests, int fileLinks,
                         const QString& testColumn = {})
    {
        NoProgress progress;
        auto widened = withFormData(db.conn, table,
                                    {tests, dataFolder, fileLinks, "CANDIDATE ID", testColumn}, progress);
        EXPECT_TRUE(widened.ok()) << (widened ? "" : widened.error().description.toStdString());
        return widened ? *widened : FormDataTable();
    }

    // An export of tests 101 and 102 over subjects 1 and 2 with their form
    // data, as the results window asks for it.
    ResultExportRequest exportOfBothTests(const char* type, const char* caption) const
    {
        ResultExportRequest r;
        r.exportType = QString::fromLatin1(type);
        r.exportTypeCaption = QString::fromLatin1(caption);
        r.searchRows = test::searchScores(db.conn, dataFolder, {101, 102}, {1, 2});
        r.tests = {101, 102};
        r.subjects = {1, 2};
        r.dataFolder = dataFolder;
        r.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
        r.formData = true;
        return r;
    }

    // "column=value" of the named columns in every row.
    static QStringList valuesOf(Recordset rows, const QStringList& columns)
    {
        QStringList out;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            QStringList values;
            for (const QString& c : columns)
                values << rows.text(c);
            out << values.join('|');
        }
        return out;
    }

    test::TempProgramFolder folder;
    test::ScoreTestDatabase db{GetParam()};
    QString dataFolder = folder.state().GDATAPATH + "St. Mary's/";
};

TEST_P(FormDataTest, ColumnsComeOncePerSheetWhateverTheOrderOfTheTests)
{
    // Tests 101 and 102 share sheet 231 but are not consecutive.
    const FormDataTable widened = attach(resultTable({{"1001"}}), {101, 105, 102}, 3);
    EXPECT_EQ(widened.rows.fieldNames(),
              ResultColumns + QStringList({"NAME_005", "PHOTO_007", "SECTION_009", "CANDIDATE NAME_010",
                                           "SHEET_LINK", "TERM_081", "BN_082", "COY_083", "PL_084", "GRP"}));
    EXPECT_EQ(widened.linkColumns, (QStringList{"PHOTO_007", "SHEET_LINK"}));
    // A test without a value database adds nothing.
    const FormDataTable none = attach(resultTable({{"1001"}}), {103, 999}, 3);
    EXPECT_EQ(none.rows.fieldNames(), ResultColumns);
    EXPECT_EQ(none.rows.recordCount(), 1);
}

TEST_P(FormDataTest, EachFileLinkSettingGivesItsColumnsAndValues)
{
    const Recordset table = resultTable({{"1001", "", "", "", "", "101"},
                                         {"1203_2", "", "", "", "", "101"},
                                         {"1203", "", "", "", "", "101"}});
    const QString photos = dataFolder + "FRMPHOTO/";
    const QString scans = dataFolder + "scans/";
    struct Case
    {
        int fileLinks;
        QStringList links;
        QStringList photoAndSheet; // per row
    } cases[] = {
        {0, {}, {"JPEG-1001|", "JPEG-1203-2|", "|"}},
        {1, {"PHOTO_007"}, {photos + "1001-7.jpg|", photos + "1203_2-7.jpg|", photos + "1203-7.jpg|"}},
        {2,
         {"SHEET_LINK"},
         // 1203 has neither renamed scan: the name by test stands.
         {"JPEG-1001|" + scans + "101_1001.tif", "JPEG-1203-2|" + scans + "231_1203_2.tif",
          "|" + scans + "101_1203.tif"}},
        {3,
         {"PHOTO_007", "SHEET_LINK"},
         {photos + "1001-7.jpg|" + scans + "101_1001.tif",
          photos + "1203_2-7.jpg|" + scans + "231_1203_2.tif",
          photos + "1203-7.jpg|" + scans + "101_1203.tif"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileLinks);
        const FormDataTable widened = attach(table, {101}, c.fileLinks, "ExID");
        EXPECT_EQ(widened.linkColumns, c.links);
        const int photo = widened.rows.fieldIndex("PHOTO_007");
        ASSERT_GE(photo, 0);
        const bool bytes = c.fileLinks == 0 || c.fileLinks == 2;
        EXPECT_EQ(widened.rows.field(photo).type, bytes ? FieldType::LongBinary : FieldType::VarWChar);
        EXPECT_EQ(widened.rows.fieldIndex("SHEET_LINK") >= 0, c.fileLinks >= 2);
        EXPECT_EQ(valuesOf(widened.rows, {"PHOTO_007", "SHEET_LINK"}), c.photoAndSheet);
        // A later sheet's form number finds that sheet only.
        EXPECT_EQ(valuesOf(widened.rows, {"NAME_005"}), (QStringList{"ASHA", "SECOND", "FIRST"}));
    }
}

TEST_P(FormDataTest, RowsFindTheirFormsValues)
{
    const Recordset table = resultTable({{"1001", "Given", "", "", "", "101"},
                                         {"1001", "Given", "", "", "", "102"},
                                         {"1999", "Nobody", "", "", "", "101"},
                                         {"1203", "Given", "", "", "", "101"}});
    const QStringList columns{"CANDIDATE NAME", "NAME_005", "SECTION_009", "CANDIDATE NAME_010"};
    // With the test column each row takes its own test's sheet; a block
    // titled like a caption column fills that column; A translates, B and
    // an empty value are exported as read (no LEN1/LEN0 rule); a form
    // without sheets keeps its row as it was.
    EXPECT_EQ(valuesOf(attach(table, {101, 102}, 0, "ExID").rows, columns),
              (QStringList{"Asha Rao|ASHA|Alpha|second name", "Given|ASHA AGAIN|B|", "Nobody|||",
                           "Given|FIRST||"}));
    // Without it, each test gives its own reads, whatever order the tests
    // were ticked in: the later test's key rows come later, so 102's values
    // are written over 101's, and a block only 101 read keeps its value.
    EXPECT_EQ(valuesOf(attach(table, {101, 102}, 0).rows, columns).first(),
              "Asha Rao|ASHA AGAIN|B|second name");
    EXPECT_EQ(valuesOf(attach(table, {102, 101}, 0).rows, columns).first(),
              "Asha Rao|ASHA AGAIN|B|second name");
}

// The rows are filled test by test, the bar starting again for each test
// with a value database; a test without one gets no pass.
TEST_P(FormDataTest, TheBarRunsOverTheRowsOncePerTest)
{
    struct Steps : ProgressObserver
    {
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList seen;
    } steps;
    auto widened = withFormData(db.conn, resultTable({{"1001"}, {"1203"}}),
                                {{101, 103, 102}, dataFolder, 0, "CANDIDATE ID", {}}, steps);
    ASSERT_TRUE(widened.ok()) << widened.error().description.toStdString();
    EXPECT_EQ(steps.seen, (QStringList{"0/2", "1/2", "2/2", "0/2", "1/2", "2/2"}));
}

TEST_P(FormDataTest, GroupCodeOfItsLayout)
{
    const FormDataTable widened = attach(resultTable({{"1001"}, {"1002"}, {"1003"}}), {105}, 0);
    EXPECT_EQ(valuesOf(widened.rows, {"TERM_081", "BN_082", "COY_083", "PL_084", "GRP"}),
              (QStringList{"2||7|3|20703", "1|4|5|12|14512", "||||"}));
}

TEST_P(FormDataTest, ATestSummaryCarriesTheFormDataIntoItsWorkbook)
{
    ResultExportRequest r = exportOfBothTests("4", "EXCEL- Test Summary");
    ASSERT_EQ(r.searchRows.recordCount(), 40 + 27);
    r.format = ExportFormat::Excel;
    r.fileLinks = 1;
    NoProgress progress;
    auto out = exportResults(db.conn, r, progress);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    ASSERT_EQ(out->ending, ResultExportOutcome::Ending::Written);
    auto book = office::readXlsxWorkbook(out->file);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    QStringList header;
    for (int c = 20; c <= sheet.lastColumn; ++c)
        header << sheet.text(1, c);
    EXPECT_EQ(header,
              (QStringList{"Percentage", "NAME_005", "PHOTO_007", "SECTION_009", "CANDIDATE NAME_010"}));
    // 1001's rows of tests 101 and 102, then 1002's of 101.
    EXPECT_EQ(sheet.text(2, 2), "Asha Rao");
    EXPECT_EQ(sheet.text(2, 21), "ASHA");
    EXPECT_EQ(sheet.text(2, 22), dataFolder + "FRMPHOTO/1001-7.jpg");
    EXPECT_EQ(sheet.text(3, 21), "ASHA AGAIN");
    EXPECT_EQ(sheet.text(3, 23), "B");
    EXPECT_EQ(sheet.text(4, 1), "1002");
    EXPECT_EQ(sheet.text(4, 21), "");

    // Not ticked: no form-data columns.
    r.formData = false;
    auto plain = exportResults(db.conn, r, progress);
    ASSERT_TRUE(plain.ok());
    auto plainBook = office::readXlsxWorkbook(plain->file);
    ASSERT_TRUE(plainBook.ok());
    EXPECT_EQ(plainBook->sheets.at(0).lastColumn, 20);
}

// The candidate summary has one row per candidate over the ticked tests,
// so its form data take no test column: each test's own reads, the later
// test's values over the earlier's (1001 was read for 101, then for 102).
TEST_P(FormDataTest, ACandidateSummaryTakesEachTestsOwnReadsTheLaterOverTheEarlier)
{
    ResultExportRequest r = exportOfBothTests("3", "EXCEL- Candidate Summary");
    r.format = ExportFormat::Excel;
    r.fileLinks = 0;
    NoProgress progress;
    auto out = exportResults(db.conn, r, progress);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    ASSERT_EQ(out->ending, ResultExportOutcome::Ending::Written);
    auto book = office::readXlsxWorkbook(out->file);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    const auto columnOf = [&](const QString& name) {
        for (int c = 1; c <= sheet.lastColumn; ++c)
            if (sheet.text(1, c) == name) return c;
        return 0;
    };
    int row1001 = 0;
    for (int row = 2; row <= sheet.lastRow; ++row)
        if (sheet.text(row, 1) == "1001") row1001 = row;
    ASSERT_GT(row1001, 0);
    ASSERT_GT(columnOf("NAME_005"), 0);
    EXPECT_EQ(sheet.text(row1001, columnOf("NAME_005")), "ASHA AGAIN");
    EXPECT_EQ(sheet.text(row1001, columnOf("SECTION_009")), "B");
    EXPECT_EQ(sheet.text(row1001, columnOf("CANDIDATE NAME_010")), "second name");

    // Site 753's summary of answer counts takes the same form data after
    // its own eight columns, by its candidate column.
    r.siteCode = "753";
    auto counts = exportResults(db.conn, r, progress);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    ASSERT_EQ(counts->ending, ResultExportOutcome::Ending::Written);
    auto countBook = office::readXlsxWorkbook(counts->file);
    ASSERT_TRUE(countBook.ok()) << countBook.error().description.toStdString();
    const office::XlsxSheet& countSheet = countBook->sheets.at(0);
    EXPECT_EQ(countSheet.text(1, 8), "No. of Questions Marked Multiple");
    EXPECT_EQ(countSheet.text(1, 9), "NAME_005");
    int count1001 = 0;
    for (int row = 2; row <= countSheet.lastRow; ++row)
        if (countSheet.text(row, 1) == "1001") count1001 = row;
    ASSERT_GT(count1001, 0);
    EXPECT_EQ(countSheet.text(count1001, 9), "ASHA AGAIN");
}

TEST_P(FormDataTest, AFormDataFailureAfterTheTableWritesNoFile)
{
    // Test 102's own value database holds a block the layout does not have
    // and no field title names: the summary is built, its form data fails.
    {
        ValueDatabaseWriter own(dataFolder + "OMRVALUE_231(102).mdb");
        own.sheet(231, "1001", 0, 102, dataFolder + "scans/img002.tif", {{"6", "LOST"}});
    }
    ResultExportRequest r = exportOfBothTests("3", "CSV- Candidate Summary");
    NoProgress progress;
    auto out = exportResults(db.conn, r, progress);
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error().description.contains("Block 6 of sheet 231"))
        << out.error().description.toStdString();
    EXPECT_TRUE(QDir(dataFolder).entryList({"CANDIDATE SUMMARY*"}, QDir::Files).isEmpty());
    // Without the form data the same summary is written.
    r.formData = false;
    auto plain = exportResults(db.conn, r, progress);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->ending, ResultExportOutcome::Ending::Written);
}

TEST_P(FormDataTest, QuestionResponsesCarryFormDataAndCopyTheBestSheets)
{
    // Question 12 of test 101, keyed A; every fixture form answered AB.
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, HOR, BLOCKTYPE) "
            "VALUES (101, 231, '12', 'A', 4, 0)");
    QImage scan(120, 80, QImage::Format_Grayscale8);
    scan.fill(200);
    ASSERT_TRUE(scan.save(dataFolder + "scans/101_1001.tif", "PNG"));

    ResultExportRequest r;
    r.exportTypeCaption = "EXCEL- Question Response";
    r.tests = {101};
    r.format = ExportFormat::Excel;
    r.dataFolder = dataFolder;
    r.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
    r.formData = true;
    r.fileLinks = 1;
    r.exportSheets = true;
    for (const char* type : {"11", "12", "14"}) {
        SCOPED_TRACE(type);
        QDir(dataFolder + "SHEETS_101").removeRecursively();
        r.exportType = type;
        NoProgress progress;
        auto out = exportResults(db.conn, r, progress);
        ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
        ASSERT_EQ(out->ending, ResultExportOutcome::Ending::Written);
        auto book = office::readXlsxWorkbook(out->file);
        ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
        const office::XlsxSheet& sheet = book->sheets.at(0);
        QStringList header;
        for (int c = 1; c <= sheet.lastColumn; ++c)
            header << sheet.text(1, c);
        EXPECT_EQ(header,
                  (QStringList{"STID", "STNAME", "Q12", "TOTR", "TOTW", "TOTL", "NAME_005", "PHOTO_007",
                               "CANDIDATE NAME_008", "SECTION_009", "CANDIDATE NAME_010"}));
        // Block 8's title names no column of this table: it gets its own.
        // The answer-key row and the summary rows belong to no form.
        QStringList formValues;
        for (int row = 2; row <= sheet.lastRow; ++row)
            formValues << sheet.text(row, 1) + "|" + sheet.text(row, 7) + "|" + sheet.text(row, 8);
        EXPECT_EQ(formValues.mid(0, 4),
                  (QStringList{"0||", "1001|ASHA|" + dataFolder + "FRMPHOTO/1001-7.jpg",
                               "1203|FIRST|" + dataFolder + "FRMPHOTO/1203-7.jpg",
                               "1203_2|SECOND|" + dataFolder + "FRMPHOTO/1203_2-7.jpg"}));
        EXPECT_EQ(formValues.mid(4), QStringList(7, "0||"));
        // The largest INCORRECT count keeps its highlight beside the new columns.
        const office::XlsxCell* incorrect = sheet.cell(11, 3);
        ASSERT_NE(incorrect, nullptr);
        EXPECT_EQ(sheet.text(11, 2), "INCORRECT");
        EXPECT_EQ(incorrect->fill, 0x00FF00u);

        // 1001's scan is copied; 1203_2 is found by its later sheet, whose
        // renamed scan is no image; 1203 has no scan.
        EXPECT_EQ(QDir(dataFolder + "SHEETS_101").entryList(QDir::Files), QStringList{"101_1001.jpg"});
        EXPECT_EQ(out->notes.filter("231_1203_2.tif").size(), 1) << out->notes.join('\n').toStdString();
    }

    // Only the question-level types copy sheets: the test summary (type 4),
    // the box still ticked, is written without them.
    QDir(dataFolder + "SHEETS_101").removeRecursively();
    ResultExportRequest summaryRequest = exportOfBothTests("4", "EXCEL- Test Summary");
    summaryRequest.format = ExportFormat::Excel;
    summaryRequest.exportSheets = true;
    NoProgress progress;
    auto summary = exportResults(db.conn, summaryRequest, progress);
    ASSERT_TRUE(summary.ok()) << summary.error().description.toStdString();
    ASSERT_EQ(summary->ending, ResultExportOutcome::Ending::Written) << summary->message.toStdString();
    EXPECT_FALSE(QDir(dataFolder + "SHEETS_101").exists());
}

TEST_P(FormDataTest, OptionWiseScoresCarryFormData)
{
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, HOR, BLOCKTYPE, SUBID) "
            "VALUES (101, 231, '12', 'A', 4, 0, 1)");
    auto search = reports::memoryRecordset(
        {"A.EXID", "FRMID", "ST.NAME", "QNO", "OPT", "OPTMARK", "READVAL", "SM.NAME"},
        {{101, "1001", "Given", 12, QVariant(), QVariant(), "A", "PHYSICS"},
         {101, "1203_2", "Later", 12, QVariant(), QVariant(), "B", "PHYSICS"}});
    ASSERT_TRUE(search.ok());
    ResultExportRequest r;
    r.exportType = "41";
    r.exportTypeCaption = "CSV- Option Wise Score";
    r.searchRows = *search;
    r.tests = {101};
    r.dataFolder = dataFolder;
    r.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
    r.formData = true;
    r.fileLinks = 1;
    NoProgress progress;
    auto out = exportResults(db.conn, r, progress);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    ASSERT_EQ(out->ending, ResultExportOutcome::Ending::Written);
    QFile file(out->file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("TOTAL,NAME_005,PHOTO_007,SECTION_009,CANDIDATE NAME_010"))
        << lines[0].toStdString();
    // Block 8's field title claims the CANDIDATE NAME column of the form's row.
    EXPECT_TRUE(lines[1].startsWith("1001,Asha Rao,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",ASHA," + dataFolder + "FRMPHOTO/1001-7.jpg,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("1203_2,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(",SECOND,")) << lines[2].toStdString();
}

// The topic export's form data hang on its candidate column, whatever the
// caption calls it; the file written takes them after the topic columns.
TEST_P(FormDataTest, TopicScoresCarryFormDataOnTheirCandidateColumn)
{
    db.exec(
        "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (21, 'GRAMMAR', 603, 0, 0, 0)");
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, HOR, BLOCKTYPE, TAGID) "
            "VALUES (101, 231, '12', 'A', 4, 0, 21)");
    ResultExportRequest r;
    r.exportType = "15";
    r.exportTypeCaption = "CSV- Topic Wise Score";
    r.tests = {101};
    r.dataFolder = dataFolder;
    r.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
    r.formData = true;
    r.fileLinks = 1;
    for (const QString& caption : {QString(), QStringLiteral("ROLL")}) {
        SCOPED_TRACE(caption.toStdString());
        r.captions = caption.isEmpty() ? QStringList() : QStringList{caption};
        NoProgress progress;
        auto out = exportResults(db.conn, r, progress);
        ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
        ASSERT_EQ(out->ending, ResultExportOutcome::Ending::Written) << out->message.toStdString();
        EXPECT_TRUE(QFileInfo(out->file).fileName().startsWith("TOPIC WISE SCORE(101) 141226 0905"))
            << out->file.toStdString();
        EXPECT_EQ(out->question, "CSV- TOPIC WISE SCORE EXPORTED, DO YOU WANT OPEN FILE?");
        QFile file(out->file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines =
            QString::fromUtf8(file.readAll()).split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.takeFirst(), (caption.isEmpty() ? "CANDIDATE ID" : caption) +
                                         ",GRAMMAR,NAME_005,PHOTO_007,CANDIDATE NAME_008,SECTION_009,"
                                         "CANDIDATE NAME_010");
        // Each form its own reads: 1203_2 read no sections and no names.
        QStringList formColumns;
        for (const QString& line : lines) {
            const QStringList cells = line.split(',');
            formColumns << cells.value(0) + "|" + cells.mid(2).join('|');
        }
        EXPECT_EQ(formColumns,
                  (QStringList{"1001|ASHA|" + dataFolder + "FRMPHOTO/1001-7.jpg|Asha Rao|Alpha|second name",
                               "1203|FIRST|" + dataFolder + "FRMPHOTO/1203-7.jpg|||",
                               "1203_2|SECOND|" + dataFolder + "FRMPHOTO/1203_2-7.jpg|||"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FormDataTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
