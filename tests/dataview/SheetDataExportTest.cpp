// The sheet-data export without windows: the default ticks and the group-by
// list, the export name check, the export table with a merged worksheet,
// and each file type written from a generated store and read back.

#include "dataview/SheetDataExport.h"
#include "ViewStoreFixture.h"
#include "dataview/SheetDataView.h"
#include "export/WorkbookWriter.h"
#include "platform/office/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The positions matter more than the names. Counted from 0, FRMID is 0, FINFO 7, FINFO1 8, F001 9,
// F002 10 and SHEET_LINK 11. The ticks, the rule entries and the indices written in the tests
// below go by this order, so a column put in the middle shifts their expected results.
const QStringList ViewColumns{"FRMID",    "STN",   "C1S",    "C2S",  "C3S",  "FILENM",
                              "READTIME", "FINFO", "FINFO1", "F001", "F002", "SHEET_LINK"};

// Pairs each column with the tick at the same index. at() throws when there are fewer ticks than
// columns, so a short answer fails the test; surplus ticks would pass unnoticed.
QStringList tickedOf(const QStringList& columns, const std::vector<bool>& ticks)
{
    QStringList out;
    for (int i = 0; i < columns.size(); ++i)
        if (ticks.at(size_t(i))) out << columns[i];
    return out;
}

// Takes the recordset by value because walking it moves the cursor and some tests hold const
// tables. A Null becomes "<null>", which keeps it apart from an empty text in the comparisons.
QStringList columnTexts(Recordset rs, const QString& column)
{
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << (rs.isNull(column) ? "<null>" : rs.text(column));
    return out;
}

// A file that cannot be opened gives "<missing>" instead of an empty text, so a comparison tells a
// lost file from an empty one.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST(SheetDataExportTicks, DefaultTicksAndLayoutRulesGoByPosition)
{
    // withRule decides whether the rule's address or nullptr is handed over, so the empty rule in
    // a row without one is filler and plays no part.
    struct Case
    {
        const char* what;
        QStringList columns;
        bool server;
        ExportRule rule;
        bool withRule;
        QStringList ticked;
    };
    ExportRule from12;
    // The index counts from 0. In the wide list below F003 is at 11 and stays ticked, while F004,
    // F005 and SHEET_LINK at 12, 13 and 14 lose their ticks.
    from12.excludedFrom = 12;
    // In ViewColumns index 1 is STN, which gains a tick it lacks by default, and index 9 is F001,
    // which loses the one it has.
    ExportRule extraAndExcluded;
    extraAndExcluded.extraTicks = {1};
    extraAndExcluded.excludedTicks = {9};
    QStringList wide = ViewColumns;
    wide.removeLast();
    wide << "F003"
         << "F004"
         << "F005"
         << "SHEET_LINK"; // positions 12 to 15 after F003
    // The default behind these rows is index 0 and the indices from 8 on, less a column named
    // FINFO1 in either letter case. In the nine-column row F001 sits at 7 and stays clear, while
    // F002 at 8 is ticked. A server store ticks the whole list, with or without a rule.
    const Case cases[] = {
        {"by position", ViewColumns, false, {}, false, {"FRMID", "F001", "F002", "SHEET_LINK"}},
        {"server store", ViewColumns, true, {}, false, ViewColumns},
        // Position 7 is not ticked whatever its name; eight columns or fewer
        // give the first one only.
        {"no Info block first",
         {"FRMID", "STN", "C1S", "C2S", "C3S", "FILENM", "READTIME", "F001", "F002"},
         false,
         {},
         false,
         {"FRMID", "F002"}},
        {"eight columns",
         {"FRMID", "STN", "C1S", "C2S", "C3S", "FILENM", "READTIME", "FINFO"},
         false,
         {},
         false,
         {"FRMID"}},
        {"lower-case finfo1 stays clear",
         {"FRMID", "STN", "C1S", "C2S", "C3S", "FILENM", "READTIME", "FINFO", "finfo1", "Q1"},
         false,
         {},
         false,
         {"FRMID", "Q1"}},
        {"excluded from 12", wide, false, from12, true, {"FRMID", "F001", "F002", "F003"}},
        {"extra and excluded",
         ViewColumns,
         false,
         extraAndExcluded,
         true,
         {"FRMID", "STN", "F002", "SHEET_LINK"}},
        {"server store ignores the rule", ViewColumns, true, from12, true, ViewColumns},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            tickedOf(c.columns, defaultExportTicks(c.columns, c.server, c.withRule ? &c.rule : nullptr)),
            c.ticked)
            << c.what;
}

TEST(SheetDataExportTicks, GroupByListNeverHoldsNonBlockColumns)
{
    // "finfo1" and "Sheet_Link" check that names are filtered without regard to letter case. TOTAL
    // is a column without an F number, which may still be grouped by.
    const QStringList columns = ViewColumns + QStringList{"finfo1", "Sheet_Link", "TOTAL"};
    const std::vector<bool> all(size_t(columns.size()), true);
    EXPECT_EQ(groupByColumns(columns, all), (QStringList{"F001", "F002", "TOTAL"}));
    // A column must be both ticked and a block column. FRMID is ticked here and still left out;
    // F002 is a block column but has no tick.
    std::vector<bool> some(size_t(columns.size()), false);
    some[9] = true; // F001
    some[0] = true; // FRMID
    EXPECT_EQ(groupByColumns(columns, some), QStringList{"F001"});
}

TEST(SheetDataExportName, RefusesNamesThatAreNoFileOrTableName)
{
    // Blanks around a name and quotes inside it are accepted, while a path separator, two dots in
    // a row, a tab or blanks alone are refused. For the length the cases fix 200 characters as
    // accepted and 300 as refused; the limit lies somewhere between and is not pinned down.
    const struct
    {
        QString name;
        bool accepted;
    } cases[] = {
        {"SHEET DATA 231", true},
        {" spaced ", true},
        {"it's \"quoted\"", true},
        {QString(200, 'a'), true},
        {"", false},
        {"   ", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {"x..y", false},
        {"tab\there", false},
        {QString(300, 'a'), false},
    };
    for (const auto& c : cases) {
        const Status s = checkExportName(c.name);
        EXPECT_EQ(s.ok(), c.accepted) << c.name.toStdString();
        if (!s.ok()) {
            EXPECT_FALSE(s.error().description.isEmpty());
        }
    }
    EXPECT_EQ(checkExportName("  ").error().number, SheetExportMessage::EnterExportName);
}

TEST(SheetDataExportTable, MergesTheFirstWorksheetRowOfEachFormNumber)
{
    // Form 1234 appears twice, so both its rows must find the same worksheet row. The apostrophe
    // in 77'8 would break a search text put together with quotes, and 999 has no partner in either
    // worksheet.
    const Recordset shown =
        test::memoryTable({"FRMID", "STN", "F001"},
                          {{"1234", "0", "A"}, {"77'8", "0", "B"}, {"1234", "1", "C"}, {"999", "0", "D"}});
    // ROLL is a Double while FRMID is a text, so the match works only if 1234.0 is read as "1234",
    // without decimals.
    QList<RecordsetField> sheetFields{{"ROLL", FieldType::Double, 8, true},
                                      {"NAME", FieldType::VarWChar, 255, true}};
    Recordset sheet = Recordset::inMemory(sheetFields);
    // "Second" repeats the key 1234 and must lose to "Asha", the first row with that key. The row
    // with the empty key must match no form.
    for (const QVariantList& row :
         QList<QVariantList>{{1234.0, "Asha"}, {QString(), "Nobody"}, {1234.0, "Second"}}) {
        sheet.addNew();
        sheet.setValue(0, row[0]);
        sheet.setValue(1, row[1]);
    }
    sheet.addNew();
    sheet.setValue(0, QVariant()); // a key of nothing matches nothing
    sheet.setValue(1, "Null key");
    ASSERT_TRUE(sheet.updateBatch());
    Recordset quoted = Recordset::inMemory(
        {{"ROLL", FieldType::VarWChar, 255, true}, {"NAME", FieldType::VarWChar, 255, true}});
    quoted.addNew();
    // The shown form number has no blanks around it, so the key has to be trimmed before it is
    // compared.
    quoted.setValue(0, " 77'8 ");
    quoted.setValue(1, "Quote");
    ASSERT_TRUE(quoted.updateBatch());

    NoProgress progress;
    // The key column is asked for as "roll" though the field is ROLL: it is found whatever its
    // letter case.
    auto built = buildExportTable(shown, {"FRMID", "F001"}, MergeSource{sheet, "roll"}, progress);
    ASSERT_TRUE(built) << built.error().description.toStdString();
    // The worksheet's fields follow the ticked columns, the key included, each with XL before its
    // name. That keeps them apart from shown columns.
    EXPECT_EQ(built->fieldNames(), (QStringList{"FRMID", "F001", "XLROLL", "XLNAME"}));
    // In the order shown, 1234 gives Asha, 77'8 nothing, 1234 Asha again and 999 nothing. Rows
    // without a partner stay in the table with Null, so the merge does not change the row count.
    EXPECT_EQ(columnTexts(*built, "XLNAME"), (QStringList{"Asha", "<null>", "Asha", "<null>"}));
    // Field 2 is XLROLL: a merged field keeps the worksheet's type instead of becoming a text.
    EXPECT_EQ(built->field(2).type, FieldType::Double);

    auto byQuote = buildExportTable(shown, {"FRMID"}, MergeSource{quoted, "ROLL"}, progress);
    ASSERT_TRUE(byQuote);
    EXPECT_EQ(columnTexts(*byQuote, "XLNAME"), (QStringList{"<null>", "Quote", "<null>", "<null>"}));

    auto none = buildExportTable(shown, {}, std::nullopt, progress);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().number, SheetExportMessage::NoFieldsTicked);
}

// The whole road from a value database: the show, the export table and each writer.
class SheetFileExportTest : public ::testing::Test
{
protected:
    // Block 3 gets the title ANSWER and a comparison with F004, the column of block 4. Only form
    // 200 holds different answers there, A and B, and the colour tests rely on that. When an
    // assertion fails here, gtest does not run the test's body, so the tests can count on a filled
    // member shown.
    void SetUp() override
    {
        fixture = std::make_unique<test::ViewStoreFixture>(SqlEngine::Sqlite, 231, test::twoQuestionLayout());
        ASSERT_TRUE(fixture->error.isEmpty()) << fixture->error.toStdString();
        fixture->map("3", "ANSWER", "COMPARE", "F004");
        fixture->read("100", 0, {"12", "A", "A"});
        fixture->read("200", 0, {"12", "A", "B"});
        fixture->read("300", 0, {"12", "C", "C"});
        ShowRequest request;
        request.sheetId = 231;
        request.fileLink = SheetLinks;
        request.dataFolder = fixture->data.folder;
        NoProgress progress;
        auto result = showSheetData(fixture->data.db, fixture->open(), request, progress);
        ASSERT_TRUE(result) << result.error().description.toStdString();
        shown = std::move(*result);
    }
    // Uses EXPECT because ASSERT returns without a value and would not compile in a function with
    // a result. On failure the caller gets an empty Recordset and goes on, with the reason already
    // reported.
    Recordset exportTable(const QStringList& columns) const
    {
        NoProgress progress;
        auto built = buildExportTable(shown.table, columns, std::nullopt, progress);
        EXPECT_TRUE(built) << built.error().description.toStdString();
        return built ? *built : Recordset();
    }
    // Sets no rule. A test that needs one stores the address of its own ExportRule in the request,
    // so that object has to live until writeSheetFile has returned.
    SheetFileExport request(SheetExportType type) const
    {
        SheetFileExport r;
        r.type = type;
        r.name = "SHEET DATA 231";
        r.dataFolder = fixture->data.folder;
        r.sheetId = 231;
        r.compareDefinitions = shown.compareDefinitions;
        r.linkColumns = shown.linkColumns;
        r.fileLink = SheetLinks;
        return r;
    }

    std::unique_ptr<test::ViewStoreFixture> fixture;
    ShownData shown;
};

TEST_F(SheetFileExportTest, WorkbookHasCompareColoursLinksAndSummaries)
{
    // The yellow row checked below follows from this definition, ANSWER differing from F004.
    // Testing it first keeps a wrong definition from looking like a fault of the writer.
    ASSERT_EQ(shown.compareDefinitions, "ANSWER,<>,F004");
    const Recordset rows = exportTable({"FRMID", "ANSWER", "F004", "SHEET_LINK"});
    SheetFileExport r = request(SheetExportType::Excel);
    r.groupFields = "ANSWER";
    r.summaryCodes = "11";
    NoProgress progress;
    auto written = writeSheetFile(rows, r, progress);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    // The name is joined straight to the folder, so the folder's text must end with its separator.
    EXPECT_EQ(written->file, fixture->data.folder + "SHEET DATA 231.xlsx");
    auto book = office::readXlsxWorkbook(written->file);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    EXPECT_EQ(sheet.text(1, 1), "FRMID");
    // Row 1 holds the headings, so the second reading, form 200, is in row 3.
    EXPECT_EQ(sheet.text(3, 1), "200");
    // 200 answered A and B: its row is yellow, the others are not filled.
    for (int column = 1; column <= 4; ++column) {
        ASSERT_TRUE(sheet.cell(3, column));
        EXPECT_EQ(sheet.cell(3, column)->fill, std::optional<unsigned>(0xFFFF00)) << column;
        EXPECT_FALSE(sheet.cell(2, column) && sheet.cell(2, column)->fill) << column;
    }
    EXPECT_TRUE(sheet.link(2, 4).endsWith("231_100.jpg")) << sheet.link(2, 4).toStdString();
    bool countRow = false;
    // The headings and three forms take rows 1 to 4, so summaries can start at row 5 at the
    // earliest. Everything from there on is searched, because the test does not fix the cell that
    // holds COUNT.
    for (int row = 5; row <= sheet.lastRow; ++row)
        for (int c = 1; c <= sheet.lastColumn; ++c)
            countRow = countRow || sheet.text(row, c).contains("COUNT");
    EXPECT_TRUE(countRow);
}

// A layout's fixed workbook rules stand in for the COMPARE rows and the
// file links: only their value colour is painted, no link is made, and the
// summaries are those of the general export.
TEST_F(SheetFileExportTest, FixedWorkbookRulesReplaceComparisonsAndLinks)
{
    ExportRule fixed;
    // The first entry names the column and the second the value to look for in it, here the C that
    // form 300 holds.
    fixed.fixedWorkbookRules = std::array<QString, 3>{"ANSWER", "C", "3"};
    SheetFileExport r = request(SheetExportType::Excel);
    r.rule = &fixed;
    r.groupFields = "ANSWER";
    r.summaryCodes = "11";
    NoProgress progress;
    auto written = writeSheetFile(exportTable({"FRMID", "ANSWER", "F004", "SHEET_LINK"}), r, progress);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    auto book = office::readXlsxWorkbook(written->file);
    ASSERT_TRUE(book) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    // Settles which form stands in which row, so that the fills below are checked on the right
    // ones.
    ASSERT_EQ(sheet.text(3, 1), "200");
    ASSERT_EQ(sheet.text(4, 1), "300");
    // 200's differing answers are not yellow; 300's C is red with its FRMID.
    for (int column = 1; column <= 4; ++column)
        EXPECT_FALSE(sheet.cell(3, column) && sheet.cell(3, column)->fill) << column;
    EXPECT_EQ(sheet.cell(4, 2)->fill, std::optional<unsigned>(0xFF0000));
    EXPECT_EQ(sheet.cell(4, 1)->fill, std::optional<unsigned>(0xFF0000));
    // F004 of form 300 holds C as well and stays unfilled: the rule looks at its named column and
    // paints that cell and the form number, not the whole row.
    EXPECT_FALSE(sheet.cell(4, 3) && sheet.cell(4, 3)->fill);
    EXPECT_TRUE(sheet.link(2, 4).isEmpty()) << sheet.link(2, 4).toStdString();
    // The path is still written, as plain cell text.
    EXPECT_TRUE(sheet.text(2, 4).endsWith("231_100.jpg")) << sheet.text(2, 4).toStdString();
    bool countRow = false;
    for (int row = 5; row <= sheet.lastRow; ++row)
        for (int c = 1; c <= sheet.lastColumn; ++c)
            countRow = countRow || sheet.text(row, c).contains("COUNT");
    EXPECT_TRUE(countRow);
}

TEST_F(SheetFileExportTest, EachFileTypeIsWrittenAndReadBack)
{
    const Recordset rows = exportTable({"FRMID", "ANSWER"});
    NoProgress progress;
    auto csv = writeSheetFile(rows, request(SheetExportType::Csv), progress);
    ASSERT_TRUE(csv) << csv.error().description.toStdString();
    // Every line ends in CR LF, the last one too, and values without a comma or a quote are
    // written bare.
    EXPECT_EQ(fileText(csv->file), "FRMID,ANSWER\r\n100,A\r\n200,A\r\n300,C\r\n");

    auto xml = writeSheetFile(rows, request(SheetExportType::Xml), progress);
    ASSERT_TRUE(xml) << xml.error().description.toStdString();
    // White space is stripped so that indentation and line breaks do not matter. What is fixed is
    // one DATA element for a row, with the column names as its elements.
    EXPECT_TRUE(fileText(xml->file)
                    .remove(QRegularExpression("\\s"))
                    .contains("<DATA><FRMID>200</FRMID><ANSWER>A</ANSWER></DATA>"))
        << fileText(xml->file).toStdString() << fileText(xml->file).toStdString();

    auto access = writeSheetFile(rows, request(SheetExportType::Access), progress);
    ASSERT_TRUE(access) << access.error().description.toStdString();
    EXPECT_EQ(access->file, fixture->data.folder + "SHEET DATA 231.mdb");
    QString error;
    // The .mdb file is opened as an SQLite database here, and its rows are in the table FRMDATA,
    // not in one named after the export.
    Connection db = Connection::openSqlite(access->file, &error);
    ASSERT_TRUE(db.isOpen()) << error.toStdString();
    EXPECT_EQ(test::rowTexts(db, "SELECT FRMID, ANSWER FROM FRMDATA"),
              (QStringList{"100|A", "200|A", "300|C"}));
}

TEST_F(SheetFileExportTest, AFailingWriterKeepsTheOldFile)
{
    NoProgress progress;
    // A column no XML element can be named after.
    const Recordset unnamed = test::memoryTable({"FRMID", "?!"}, {{"1", "x"}});
    const QString xmlFile = sheetExportFile(SheetExportType::Xml, fixture->data.folder, "SHEET DATA 231");
    {
        // The inner block closes the file before the export starts, so its text is on disk and no
        // open handle stands in the writer's way.
        QFile old(xmlFile);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The writer's failure is told as "Error", its number and the reason.
    auto xml = writeSheetFile(unnamed, request(SheetExportType::Xml), progress);
    // The call itself succeeds. A failing writer is told through writerFailure, with files at 0,
    // and not as the Result's error, so a caller that tests only the Result would miss it.
    ASSERT_TRUE(xml) << xml.error().description.toStdString();
    EXPECT_EQ(xml->files, 0);
    EXPECT_TRUE(xml->writerFailure.startsWith("Error ")) << xml->writerFailure.toStdString();
    EXPECT_TRUE(xml->writerFailure.contains("?!")) << xml->writerFailure.toStdString();
    EXPECT_FALSE(xml->csvFailure.has_value()) << "only the CSV writer's failure is logged";
    EXPECT_EQ(fileText(xmlFile), "old");

    // A CSV file that cannot be written (a folder in its place); its
    // failure is kept for the log as well.
    const QString csvFile = sheetExportFile(SheetExportType::Csv, fixture->data.folder, "SHEET DATA 231");
    // The folder gets a child so that it cannot be removed as an empty one to make room for the
    // file.
    ASSERT_TRUE(QDir().mkpath(csvFile + "/inside"));
    auto csv = writeSheetFile(exportTable({"FRMID", "ANSWER"}), request(SheetExportType::Csv), progress);
    ASSERT_TRUE(csv) << csv.error().description.toStdString();
    EXPECT_EQ(csv->files, 0);
    EXPECT_TRUE(csv->writerFailure.startsWith("Error ")) << csv->writerFailure.toStdString();
    ASSERT_TRUE(csv->csvFailure.has_value());
    EXPECT_TRUE(QFileInfo(csvFile).isDir());

    // A layout whose fixed workbook rules name a column the export lacks.
    ExportRule broken;
    // The first entry may also be a whole comparison, with the value left empty. NOSUCH is not
    // among the exported columns, so the writer must fail, and its reason must name that column.
    broken.fixedWorkbookRules = std::array<QString, 3>{"NOSUCH,<>,FRMID", "", "3"};
    SheetFileExport r = request(SheetExportType::Excel);
    r.rule = &broken;
    const QString book = sheetExportFile(SheetExportType::Excel, fixture->data.folder, r.name);
    {
        QFile old(book);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    auto workbook = writeSheetFile(exportTable({"FRMID", "ANSWER"}), r, progress);
    ASSERT_TRUE(workbook) << workbook.error().description.toStdString();
    EXPECT_EQ(workbook->files, 0);
    EXPECT_TRUE(workbook->writerFailure.startsWith("Error ")) << workbook->writerFailure.toStdString();
    EXPECT_TRUE(workbook->writerFailure.contains("NOSUCH")) << workbook->writerFailure.toStdString();
    EXPECT_EQ(fileText(book), "old");
}

TEST_F(SheetFileExportTest, PerFormWorkbooksGiveOneFilePerForm)
{
    ExportRule perForm;
    perForm.perFormWorkbooks = true;
    SheetFileExport r = request(SheetExportType::Excel);
    r.rule = &perForm;
    NoProgress progress;
    Recordset rows = exportTable({"FRMID", "ANSWER"});
    auto written = writeSheetFile(rows, r, progress);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    // The three readings have three different form numbers. Each book takes the export name, an
    // underscore and its form number as its file name.
    EXPECT_EQ(written->files, 3);
    for (const char* form : {"100", "200", "300"}) {
        auto book = office::readXlsxWorkbook(fixture->data.folder + "SHEET DATA 231_" + form + ".xlsx");
        ASSERT_TRUE(book) << form;
        EXPECT_EQ(book->sheets.at(0).text(2, 1), form);
        // The headings and one row; a third row would mean that another form's reading got into
        // the book.
        EXPECT_EQ(book->sheets.at(0).lastRow, 2);
    }
}

TEST(SheetDataExportTable, ABrokenMergeWorkbookOrAMissingWorksheetIsAnError)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.xlsx");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first four bytes are the ZIP signature, so a look at the start of the file is not
        // enough to refuse it; the error has to come from reading its contents.
        f.write("PK\x03\x04 not really a workbook");
    }
    auto sheets = mergeWorkbookSheets(broken);
    ASSERT_FALSE(sheets);
    EXPECT_FALSE(sheets.error().description.isEmpty());
    EXPECT_FALSE(mergeWorksheet(broken, 0));

    const QString book = dir.filePath("names.xlsx");
    exports::WorkbookSheetSource sheet;
    sheet.records = test::memoryTable({"ROLL", "NAME"}, {{"1", "A"}});
    NoProgress progress;
    ASSERT_TRUE(exports::writeWorkbook({sheet}, book, {}, progress));
    EXPECT_EQ(*mergeWorkbookSheets(book), QStringList{"Sheet1"});
    // Worksheets count from 0, so 1 asks for the second sheet of a book that has one.
    auto missing = mergeWorksheet(book, 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, SheetExportMessage::InvalidSheet);
}

TEST(SheetDataExportTable, FiftyThousandShownRowsMergeInOnePass)
{
    QList<QVariantList> rows, sheetRows;
    // An even i gets a worksheet row named N and i, an odd one has no partner. Searching 25000
    // worksheet rows for each of 50000 shown rows could take 1.25 billion comparisons, so the
    // merge has to look its keys up. No time limit is asserted: a slow merge shows as a slow test.
    for (int i = 0; i < 50000; ++i) {
        rows << QVariantList{QString::number(100000 + i), "A"};
        if (i % 2 == 0) sheetRows << QVariantList{QString::number(100000 + i), QStringLiteral("N%1").arg(i)};
    }
    const Recordset shown = test::memoryTable({"FRMID", "F001"}, rows);
    const Recordset sheet = test::memoryTable({"ROLL", "NAME"}, sheetRows);
    StopFlag progress;
    auto built = buildExportTable(shown, {"FRMID", "F001"}, MergeSource{sheet, "ROLL"}, progress);
    ASSERT_TRUE(built) << built.error().description.toStdString();
    EXPECT_EQ(built->recordCount(), 50000);
    // The progress counts shown rows, not worksheet rows, and must reach the last one.
    EXPECT_EQ(progress.lastDone, 50000);
    Recordset r = built->clone();
    // Positions count from 1, so 49999 is the row made with i = 49998, which is even and has a
    // partner. The next row, i = 49999, is odd and holds Null.
    r.setAbsolutePosition(49999);
    EXPECT_EQ(r.text("XLNAME"), "N49998");
    r.moveNext();
    EXPECT_TRUE(r.isNull("XLNAME"));
}
