// The data view over both read-data stores: the first show's output column
// rows, one translation per value, the byte-order range, missing tables,
// the server store's copy of the field value maps and its one statement,
// and the deletion of read data.

#include "dataview/SheetDataView.h"
#include "ViewStoreFixture.h"
#include "core/Database.h"
#include "dataview/ServerDataStatement.h"
#include "dataview/SheetDataDeletion.h"
#include "layout/LayoutSettingsRows.h"
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

using namespace vendrel;
using vendrel::test::ViewStoreTest;

namespace {

// Takes the table by reference and leaves its cursor behind the last row, so a test that reads a
// single row afterwards has to call moveFirst again. A Null is told as "<null>" because several
// tests below turn on its difference from the empty text.
QStringList texts(Recordset& table, const QString& column)
{
    QStringList out;
    for (table.moveFirst(); !table.eof(); table.moveNext())
        out << (table.isNull(column) ? QStringLiteral("<null>") : table.text(column));
    return out;
}

// The layout's settings come from the fixture's data database and the readings from the store,
// which are separate connections. The defaults ask for the whole sheet without file links.
Result<ShownData> show(const test::ViewStoreFixture& f, const OpenedValueStore& store, IdRange range = {},
                       int fileLink = 0)
{
    ShowRequest request;
    request.sheetId = f.sheet;
    request.range = range;
    request.fileLink = fileLink;
    request.dataFolder = f.data.folder;
    NoProgress progress;
    return showSheetData(f.data.db, store, request, progress);
}

// Reports a failing statement and lets the test go on. The callers below ignore the result, so
// this message is what tells a broken set-up from a wrong answer of the tested code.
bool run(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    const bool ok = q.exec(sql);
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return ok;
}

// A stored picture of block 5 for the first reading (form 1001).
void storePictureOfFirstReading(const OpenedValueStore& store)
{
    // The server keeps a picture table for each sheet, with the sheet number in its name. The
    // value database has one TBLPHOTO in which SHEETID tells the sheets apart. Both rows point at
    // reading 1, so the tests call this after their first reading.
    if (store.isServer())
        run(store.db, "INSERT INTO tblphotos_231 (SRID, PTID, PIC) VALUES (1, 5, 'one')");
    else
        run(store.db, "INSERT INTO TBLPHOTO (ID, SHEETID, FRMID, STN, PICTYPE, PIC, SHEETREADID) VALUES "
                      "(1, 231, '1001', 0, 5, X'00', 1)");
}

} // namespace

TEST_P(ViewStoreTest, FirstShowMakesOutputRowsAndTranslatesEachValueOnce)
{
    auto f = makeFixture();
    // A map row here gives a block, a title, a code and an export value. The code is a value
    // itself or a length: LEN0 takes the empty value and LEN1 a filled one. In block 3, A becomes
    // 1, B becomes X, and the empty value stays because there is no LEN0 row. In block 6, M
    // becomes Male and the empty value ?, while F has no row and passes unchanged.
    f->map("3", "", "A", "1");
    f->map("3", "", "LEN1", "X");      // matches A too: the exact value wins
    f->map("4", "", "BD", QVariant()); // a matching row without export value
    f->map("6", "GENDER", "M", "Male");
    f->map("6", "GENDER", "LEN0", "?");
    // Five values for six blocks: the list starts at Info1, which gets 12, so the second value
    // belongs to block 3 and the last to block 6.
    f->read("1001", 0, {"12", "A", "BD", "O'NE", "M"});
    f->read("1001", 1, {"12", "B", "C", "K", ""});
    f->read("1002", 0, {"12", "", "D", "A B", "F"});
    auto shown = show(*f, f->open());
    ASSERT_TRUE(shown) << shown.error().description.toStdString();

    // The first show writes one output row for each block, numbered in block order. CRIT2 is 0 in
    // them, which means that the block fills a column of its own.
    EXPECT_EQ(
        f->data.rows(
            "SELECT ID, NAME, CRIT2, DESCR FROM T000MASTER WHERE MSTID=612 AND CRIT1=231 ORDER BY ID"),
        (QStringList{"1|Info|0|Info-[Info][HEADER]", "2|Info1|0|Info1-[Info1][HEADER]", "3|3|0|3-[][GENERAL]",
                     "4|4|0|4-[][GENERAL]", "5|5|0|5-[5][ALPHA NUM]", "6|6|0|6-[GENDER][NUMERIC]"}));
    Recordset& t = shown->table;
    // Seven fixed columns come first, then one for each block: F and the block number in three
    // digits, unless a map row gives a title, as GENDER does for block 6.
    EXPECT_EQ(t.fieldNames(), (QStringList{"FRMID", "STN", "C1S", "C2S", "C3S", "FILENM", "READTIME", "FINFO",
                                           "FINFO1", "F003", "F004", "F005", "GENDER"}));
    EXPECT_EQ(texts(t, "FRMID"), (QStringList{"1001", "1001", "1002"}));
    EXPECT_EQ(texts(t, "STN"), (QStringList{"0", "1", "0"}));
    EXPECT_EQ(texts(t, "C3S"), (QStringList{"1", "2", "1"}));
    EXPECT_EQ(texts(t, "F003"), (QStringList{"1", "X", ""}));
    // A map row without an export value gives Null from a value database,
    // the empty text from the server store's copy of the rows.
    EXPECT_EQ(texts(t, "F004"), (QStringList{GetParam() == SqlEngine::Postgres ? "" : "<null>", "C", "D"}));
    EXPECT_EQ(texts(t, "F005"), (QStringList{"O'NE", "K", "A B"}));
    EXPECT_EQ(texts(t, "GENDER"), (QStringList{"Male", "?", "F"}));
    // Three readings with six blocks each make 18 value rows, though the table shows three rows.
    EXPECT_EQ(shown->valueRows, 18);

    // Without any output column of its own the layout gets rows for blocks
    // that have none, and every block's row its current label (block 3's
    // stale one too). The blocks now fill the column of block 3, which has
    // none: refused.
    f->data.exec("UPDATE T000MASTER SET DESCR='stale' WHERE MSTID=612 AND CRIT1=231 AND NAME='3'");
    // CRIT2 names the block whose column a row fills. With 3 in every row nothing has a column of
    // its own any more, not even block 3. The deletion after it takes block 6's row away, so that
    // the next show has to make it again.
    f->data.exec("UPDATE T000MASTER SET CRIT2=3 WHERE MSTID=612 AND CRIT1=231");
    f->data.exec("DELETE FROM T000MASTER WHERE MSTID=612 AND CRIT1=231 AND NAME='6'");
    auto none = show(*f, f->open());
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().description.contains("COLUMN 3")) << none.error().description.toStdString();
    // The refusal comes after the output rows were brought up to date, and that work stays. Block
    // 6 has a row again, with CRIT2 0, and block 3 has a fresh label while its CRIT2 of 3 is left
    // alone.
    EXPECT_EQ(
        f->data.rows("SELECT ID, NAME, CRIT2, DESCR FROM T000MASTER WHERE MSTID=612 AND CRIT1=231 AND NAME "
                     "IN ('3','6') ORDER BY ID"),
        (QStringList{"3|3|3|3-[][GENERAL]", "6|6|0|6-[GENDER][NUMERIC]"}));
}

// Before the first value row the status line says "Refreshing....." and
// the bar stands at 0 of the value rows; then it rises by one with every
// value row, up to all of them.
TEST_P(ViewStoreTest, TheShowStartsItsBarAtZeroOfTheValueRows)
{
    auto f = makeFixture();
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    f->read("1002", 0, {"12", "A", "B", "C", "F"});
    f->read("1002", 1, {"12", "D", "B", "C", "F"});
    // Keeps each call as one text, so that the order, the numbers and the wording are compared
    // together.
    struct Steps : ProgressObserver
    {
        void progress(int done, int total, const QString& what) override
        {
            seen << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(what);
        }
        QStringList seen;
    } steps;
    ShowRequest request;
    request.sheetId = f->sheet;
    request.dataFolder = f->data.folder;
    auto shown = showSheetData(f->data.db, f->open(), request, steps);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    ASSERT_FALSE(steps.seen.isEmpty());
    const QString all = QString::number(shown->valueRows);
    // For 18 value rows the list runs from 0/18 to 18/18, nineteen calls. Comparing the whole list
    // rules out a skipped step as well as an extra call before or after.
    QStringList everyRow;
    for (int done = 0; done <= shown->valueRows; ++done)
        everyRow << QStringLiteral("%1/%2 Refreshing.....").arg(done).arg(all);
    EXPECT_EQ(steps.seen, everyRow);
    EXPECT_EQ(shown->valueRows, 18);
}

TEST_P(ViewStoreTest, RangeComparesFormNumbersByteByByte)
{
    auto f = makeFixture();
    // The numbers differ in length and one is a letter, so comparing them as numbers or by a
    // language's sorting rules would give other ranges than comparing their bytes.
    for (const char* form : {"100", "1000", "20", "199", "99", "a"})
        f->read(QString::fromLatin1(form), 0, {"12", "A", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    struct Case
    {
        IdRange range;
        QStringList forms;
    };
    // As bytes, 1000 lies between 100 and 199 because it starts with 100 and is longer, and 20
    // lies above 199 because 2 follows 1. An empty end leaves that side open. From A on only a is
    // left: digits come before capitals and capitals before small letters, whereas a language's
    // order may put a before A.
    const Case cases[] = {{{"100", "199"}, {"100", "1000", "199"}},
                          {{"100", ""}, {"100", "1000", "20", "199", "99", "a"}},
                          {{"", "199"}, {"100", "1000", "199"}},
                          {{"A", ""}, {"a"}},
                          {{"", ""}, {"100", "1000", "20", "199", "99", "a"}}};
    for (const Case& c : cases) {
        auto shown = show(*f, store, c.range);
        ASSERT_TRUE(shown) << c.range.from.toStdString() << ".." << c.range.to.toStdString();
        QStringList forms = texts(shown->table, "FRMID");
        EXPECT_EQ(forms, c.forms) << c.range.from.toStdString() << ".." << c.range.to.toStdString();
        EXPECT_EQ(shown->range, c.range);
    }
    // As a text 2000 comes after 2, so no form can lie between them. The ends are not swapped, and
    // a show without rows is an error with its own number, not an empty table.
    auto nothing = show(*f, store, {"2000", "2"});
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().number, DataViewMessage::NoRecordsFound);
}

TEST_P(ViewStoreTest, AStoreMissingATableIsToldNotShown)
{
    auto f = makeFixture();
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    if (onServer()) {
        // The readings' own table is still there. The show has to notice the missing values table
        // and refuse, instead of showing readings with empty answers.
        run(f->server, "DROP TABLE tblvalues_231");
        auto shown = show(*f, store);
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.error().number, DataViewMessage::DataNotRead);
    } else {
        // Without a picture table the readings show, with empty picture columns.
        run(store.db, "DROP TABLE TBLPHOTO");
        // Type 5 turns block 5 into a picture block. Without one the layout would have no picture
        // column that could come out empty.
        f->data.exec("UPDATE T600BLOCK SET BLOCKTYPE=5 WHERE SHEETID=231 AND BLOCKID=5");
        auto shown = show(*f, store);
        ASSERT_TRUE(shown) << shown.error().description.toStdString();
        EXPECT_EQ(texts(shown->table, "F005"), QStringList{"<null>"});
    }
}

TEST_P(ViewStoreTest, PicturesComeFromTheSameReading)
{
    auto f = makeFixture();
    f->data.exec("UPDATE T600BLOCK SET BLOCKTYPE=5 WHERE SHEETID=231 AND BLOCKID=5");
    f->read("1001", 0, {"12", "A", "B", "", "M"});
    f->read("1002", 0, {"12", "A", "B", "", "M"});
    const OpenedValueStore store = f->open();
    // Both pictures belong to reading 2, which is form 1002. Number 0 stands for no block of the
    // layout and must not turn up in F005. Form 1001 has no picture, so matching by block number
    // alone would put the picture in its row too.
    if (onServer())
        run(store.db, "INSERT INTO tblphotos_231 (SRID, PTID, PIC) VALUES (2, 5, 'two'), (2, 0, 'sheet')");
    else
        run(store.db, "INSERT INTO TBLPHOTO (ID, SHEETID, FRMID, STN, PICTYPE, PIC, SHEETREADID) VALUES "
                      "(1, 231, '1002', 0, 5, X'74776F', 2), (2, 231, '1002', 0, 0, X'00', 2)");
    auto shown = show(*f, store);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    shown->table.moveFirst();
    EXPECT_TRUE(shown->table.isNull("F005"));
    shown->table.moveNext();
    EXPECT_EQ(shown->table.value("F005").toByteArray(), QByteArray("two"));

    // With links on, F005 holds the path of a picture file in place of the bytes, made of the form
    // number and the block number. Form 1001 gets a path too, though no picture is stored for it.
    auto linked = show(*f, store, {}, 3);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->linkColumns, (QStringList{"F005", "SHEET_LINK"}));
    EXPECT_EQ(texts(linked->table, "F005"),
              (QStringList{f->data.folder + "FRMPHOTO/1001-5.jpg", f->data.folder + "FRMPHOTO/1002-5.jpg"}));
    EXPECT_EQ(texts(linked->table, "SHEET_LINK"),
              (QStringList{f->data.folder + "scans/231_1001.jpg", f->data.folder + "scans/231_1002.jpg"}));
}

TEST_P(ViewStoreTest, RefusedSettingsNameTheBlocksBeforeAnyRow)
{
    auto f = makeFixture();
    // The two titles differ only in letter case and still count as the same column name, so the
    // show refuses them. A reading is added below so that the error cannot be the one for missing
    // data.
    f->map("3", "Name", "A", "1");
    f->map("5", "NAME", "B", "2");
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    auto shown = show(*f, f->open());
    ASSERT_FALSE(shown);
    EXPECT_TRUE(shown.error().description.contains("block 5")) << shown.error().description.toStdString();
    EXPECT_TRUE(shown.error().description.contains("block 3")) << shown.error().description.toStdString();
}

TEST_P(ViewStoreTest, DefinitionsFollowTheBlockNumbers)
{
    auto f = makeFixture();
    // The rows are entered for blocks 5, 3 and 12 and must come out by block number, so ID of
    // block 3 stands before NAME of block 5 in the merges.
    f->map("5", "NAME", "MERGE", "F002,F003");
    f->map("3", "ID", "MERGE", "F004");
    f->map("12", "TOTAL", "COMPARE", "F010,F011");
    f->map("Info", "SUM", "ADD", "F003,F004");
    auto settings = LayoutSettingsRows::load(f->data.db, 231);
    ASSERT_TRUE(settings);
    const LayoutDefinitions definitions = layoutDefinitions(*settings);
    // Merges and adds are written as title=columns, with a semicolon between two merges. A
    // comparison puts the operator <> between its title and its columns, all parted by commas.
    EXPECT_EQ(definitions.merges, "ID=F004;NAME=F002,F003");
    EXPECT_EQ(definitions.adds, "SUM=F003,F004");
    EXPECT_EQ(definitions.compares, "TOTAL,<>,F010,F011");
}

TEST_P(ViewStoreTest, RepeatValuesKeepTheirLengthAndMergesJoinTheRow)
{
    auto f = makeFixture();
    // Sixty characters, so that a cut in the repeat column C1S would show.
    const QString longName(60, QLatin1Char('N'));
    f->map("6", "GENDER", "MERGE", "F003,F004");
    f->read("1001", 0, {"12", "A", "B", longName, "M"});
    ASSERT_TRUE(show(*f, f->open())); // makes the output rows
    // CRIT4 of an output row names a block whose value is repeated in C1S, here block 5. The row
    // to change exists only after a first show, which is why this test shows twice.
    f->data.exec("UPDATE T000MASTER SET CRIT4='5' WHERE MSTID=612 AND CRIT1=231 AND NAME='6'");
    auto shown = show(*f, f->open());
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    EXPECT_EQ(texts(shown->table, "C1S"), QStringList{longName});
    // The merge joins A and B without a separator and takes the place of M, the value that was
    // read for block 6.
    EXPECT_EQ(texts(shown->table, "GENDER"), QStringList{"AB"});
}

TEST_P(ViewStoreTest, ALayoutsFixedServerViewReplacesTheTableOnTheServerOnly)
{
    auto f = makeFixture();
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    f->read("1002", 0, {"12", "A", "B", "C", "M"});
    LayoutRule rule;
    // PostgreSQL does not take square brackets as quotes around a name, so the show has to adapt
    // this text before it can run there.
    rule.fixedServerView = "SELECT FRMID, DUPID FROM [TBLDATA_231] ORDER BY SRID DESC";
    // The rule table is one instance for the whole process. The rule is taken out before the first
    // ASSERT, since a failing ASSERT leaves the test at once and the rule would then change the
    // shows of later tests.
    LayoutRuleTable::instance().add({231}, rule);
    auto shown = show(*f, f->open());
    LayoutRuleTable::instance().remove(231);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    EXPECT_EQ(shown->fixedView, onServer());
    // The fixed view sorts by SRID downwards, so the second reading comes first. The value
    // database passes the rule over and keeps its own order.
    const QStringList order = onServer() ? QStringList{"1002", "1001"} : QStringList{"1001", "1002"};
    EXPECT_EQ(texts(shown->table, "FRMID"), order);
    // The view selects two columns; the normal table has seven fixed ones and one for each of the
    // six blocks.
    EXPECT_EQ(shown->table.fieldCount(), onServer() ? 2 : 13);
}

TEST_P(ViewStoreTest, ALayoutRuleOfTheTableComputesInPlaceOfTheDefinitions)
{
    auto f = makeFixture();
    f->map("6", "GENDER", "MERGE", "F003,F004");
    f->read("1001", 0, {"12", "4", "3", "x", "M"});
    LayoutRule rule;
    // The members are 4, 3, x and the 12 of Info1. The x adds nothing but still counts as a
    // member: (4 + 3 + 0 + 12) / 4 = 4.75. The MERGE definition would have given 43, so this value
    // also proves that the rule comes first.
    rule.derived = {
        {DerivedComputation::Kind::GroupAverage, "GENDER", {"F003", "F004", "F005", "FINFO1"}, {}}};
    // One rule is entered for two sheets, and each number has to be removed by itself; the last
    // check sees to it that 232 is gone as well.
    LayoutRuleTable::instance().add({231, 232}, rule);
    auto shown = show(*f, f->open());
    LayoutRuleTable::instance().remove(231);
    LayoutRuleTable::instance().remove(232);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    EXPECT_EQ(texts(shown->table, "GENDER"), QStringList{"4.75"});
    EXPECT_EQ(LayoutRuleTable::instance().ruleOf(232), nullptr);
}

TEST_P(ViewStoreTest, DeletingARangeTakesFormNumbersByBytes)
{
    auto f = makeFixture();
    for (const char* form : {"100", "1000", "20", "199"})
        f->read(QString::fromLatin1(form), 0, {"12", "A", "B", "C", "M"});
    // Form 100 now has two readings. With 1000 and 199 the range therefore covers four readings,
    // while 20 lies above 199 as a text and survives.
    f->read("100", 1, {"12", "A", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    DeletionScope scope;
    scope.sheetId = 231;
    scope.range = {"100", "199"};
    auto preview = previewDeletion(store, scope);
    ASSERT_TRUE(preview) << preview.error().description.toStdString();
    EXPECT_EQ(preview->readings, 4);
    EXPECT_FALSE(preview->pictures);
    // The last argument says that pictures are to go as well. The tables stay even then, because
    // the scope is a range and not the whole sheet.
    auto done = deleteSheetData(store, scope, true);
    ASSERT_TRUE(done) << done.error().description.toStdString();
    EXPECT_FALSE(done->tablesDropped);
    auto left = show(*f, store);
    ASSERT_TRUE(left);
    EXPECT_EQ(texts(left->table, "FRMID"), QStringList{"20"});
}

TEST_P(ViewStoreTest, DeletingOneReadingKeepsTheFormsOtherReadings)
{
    auto f = makeFixture();
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    f->read("1001", 1, {"12", "D", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    DeletionScope scope;
    scope.sheetId = 231;
    // The key is the form number together with STN, so the reading with STN 0 of the same form is
    // not touched.
    scope.reading = ReadingKey{"1001", 1};
    ASSERT_TRUE(deleteSheetData(store, scope, false));
    auto left = show(*f, store);
    ASSERT_TRUE(left);
    EXPECT_EQ(texts(left->table, "STN"), QStringList{"0"});
    EXPECT_EQ(texts(left->table, "F003"), QStringList{"A"});

    // A repeat row (block 4 again in block 3's column) names its reading:
    // deleting by it takes every row of that reading.
    f->read("1001", 2, {"12", "E", "F", "C", "M"});
    f->data.exec("UPDATE T000MASTER SET CRIT2=3 WHERE MSTID=612 AND CRIT1=231 AND NAME='4'");
    auto repeated = show(*f, store);
    ASSERT_TRUE(repeated) << repeated.error().description.toStdString();
    // Each reading now gives two rows, the second with block 4's value in F003: A and B for STN 0,
    // E and F for STN 2.
    ASSERT_EQ(texts(repeated->table, "STN"), (QStringList{"0", "0", "2", "2"}));
    ASSERT_EQ(texts(repeated->table, "F003"), (QStringList{"A", "B", "E", "F"}));
    // The calls of texts above left the cursor at the end, so it has to go back to the first row
    // before it can step to the second.
    repeated->table.moveFirst();
    repeated->table.moveNext(); // the repeat row of 1001/0
    // Both rows of a reading carry the same FRMID and STN, so the key taken from the repeat row
    // finds the whole reading. What is left are the two rows of STN 2.
    scope.reading = ReadingKey{repeated->table.value(QStringLiteral("FRMID")),
                               repeated->table.value(QStringLiteral("STN")).toLongLong()};
    ASSERT_TRUE(deleteSheetData(store, scope, false));
    auto afterRepeat = show(*f, store);
    ASSERT_TRUE(afterRepeat);
    EXPECT_EQ(texts(afterRepeat->table, "STN"), (QStringList{"2", "2"}));
}

TEST_P(ViewStoreTest, DeletingTheWholeSheetWithPictures)
{
    auto f = makeFixture();
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    f->read("1002", 0, {"12", "A", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    storePictureOfFirstReading(store);
    // The picture files the reading wrote for block 5, and one of another sheet's form.
    ASSERT_TRUE(QDir(f->data.folder).mkpath("FRMPHOTO"));
    // Empty files will do, as only their existence is tested. No reading has form 7777, so its
    // file must outlive the deletion of the whole sheet.
    for (const char* name : {"FRMPHOTO/1001-5.jpg", "FRMPHOTO/1002-5.jpg", "FRMPHOTO/7777-5.jpg"}) {
        QFile file(f->data.folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DeletionScope scope;
    scope.sheetId = 231;
    scope.dataFolder = f->data.folder;
    // Picture files are looked for by these block numbers below dataFolder. With the list empty
    // the preview reports no files, although they are still on disk.
    scope.pictureBlocks = {"5"};
    auto preview = previewDeletion(store, scope);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->readings, 2);
    EXPECT_TRUE(preview->pictures);
    EXPECT_TRUE(preview->pictureFiles) << "the picture files go with the pictures";
    scope.pictureBlocks.clear();
    EXPECT_FALSE(previewDeletion(store, scope)->pictureFiles) << "stored pictures alone";
    scope.pictureBlocks = {"5"};
    auto done = deleteSheetData(store, scope, true);
    ASSERT_TRUE(done) << done.error().description.toStdString();
    // When the whole sheet goes with its pictures, the server drops the sheet's three tables. The
    // value database's tables serve more than one sheet, so there the rows are deleted and the
    // tables remain.
    EXPECT_EQ(done->tablesDropped, onServer());
    EXPECT_FALSE(QFile::exists(f->data.folder + "FRMPHOTO/1001-5.jpg"));
    EXPECT_FALSE(QFile::exists(f->data.folder + "FRMPHOTO/1002-5.jpg"));
    EXPECT_TRUE(QFile::exists(f->data.folder + "FRMPHOTO/7777-5.jpg"));
    if (onServer()) {
        for (const char* table : {"TBLDATA_231", "TBLVALUES_231", "TBLPHOTOS_231"})
            EXPECT_FALSE(database().tableExists(QString::fromLatin1(table), store.db)) << table;
    } else {
        EXPECT_EQ(database().query("SELECT COUNT(*) FROM TBLDATA", store.db)->value(0).toInt(), 0);
        EXPECT_EQ(database().query("SELECT COUNT(*) FROM TBLPHOTO", store.db)->value(0).toInt(), 0);
    }
}

// A range with only its upper end takes every form up to it as a text. The
// answer No to the picture question: the readings go, their pictures stay,
// and on the server the layout's three tables stay too.
TEST_P(ViewStoreTest, DeletingWithoutThePicturesKeepsThemAndTheTables)
{
    auto f = makeFixture();
    for (const char* form : {"1001", "1002", "099"})
        f->read(QString::fromLatin1(form), 0, {"12", "A", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    storePictureOfFirstReading(store);
    DeletionScope scope;
    scope.sheetId = 231;
    // As texts, 099 comes before 1000 and 1001 after it, so one reading is hit. The stored picture
    // belongs to form 1001, outside the range, so the preview must not report it.
    scope.range = {"", "1000"};
    auto preview = previewDeletion(store, scope);
    ASSERT_TRUE(preview) << preview.error().description.toStdString();
    EXPECT_EQ(preview->readings, 1);
    EXPECT_FALSE(preview->pictures);
    ASSERT_TRUE(deleteSheetData(store, scope, false));
    auto left = show(*f, store);
    ASSERT_TRUE(left) << left.error().description.toStdString();
    EXPECT_EQ(texts(left->table, "FRMID"), (QStringList{"1001", "1002"}));

    // Both ends empty mean the whole sheet, so the picture of form 1001 counts now.
    scope.range = {};
    preview = previewDeletion(store, scope);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->pictures);
    auto done = deleteSheetData(store, scope, false);
    ASSERT_TRUE(done) << done.error().description.toStdString();
    EXPECT_FALSE(done->tablesDropped);
    // One picture and no reading must be left: the picture outlives the reading it belongs to.
    const char* pictures =
        onServer() ? "SELECT COUNT(*) FROM TBLPHOTOS_231" : "SELECT COUNT(*) FROM TBLPHOTO";
    const char* readings = onServer() ? "SELECT COUNT(*) FROM TBLDATA_231" : "SELECT COUNT(*) FROM TBLDATA";
    EXPECT_EQ(database().query(QString::fromLatin1(pictures), store.db)->value(0).toInt(), 1);
    EXPECT_EQ(database().query(QString::fromLatin1(readings), store.db)->value(0).toInt(), 0);
}

TEST_P(ViewStoreTest, AFailedDeletionChangesNothing)
{
    auto f = makeFixture();
    f->read("1001", 0, {"12", "A", "B", "C", "M"});
    const OpenedValueStore store = f->open();
    storePictureOfFirstReading(store);
    // The trigger makes the deletion fail at the table of readings. Whatever the deletion has
    // removed by then must come back, which works only if all its steps are in one transaction.
    if (onServer()) {
        run(store.db,
            "CREATE FUNCTION refuse_delete() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; "
            "END $$ LANGUAGE plpgsql");
        run(store.db, "CREATE TRIGGER refuse BEFORE DELETE ON tbldata_231 FOR EACH ROW EXECUTE FUNCTION "
                      "refuse_delete()");
    } else {
        run(store.db,
            "CREATE TRIGGER refuse BEFORE DELETE ON TBLDATA BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    DeletionScope scope;
    scope.sheetId = 231;
    auto done = deleteSheetData(store, scope, true);
    ASSERT_FALSE(done);
    const QString pictures =
        onServer() ? "SELECT COUNT(*) FROM tblphotos_231" : "SELECT COUNT(*) FROM TBLPHOTO";
    // Value rows are counted, six for the one reading. On the server they have a table of their
    // own; in the value database they are the rows of TBLDATA.
    const QString values = onServer() ? "SELECT COUNT(*) FROM tblvalues_231" : "SELECT COUNT(*) FROM TBLDATA";
    EXPECT_EQ(database().query(pictures, store.db)->value(0).toInt(), 1);
    EXPECT_EQ(database().query(values, store.db)->value(0).toInt(), 6);
}

// Runs each TEST_P above once for each store and puts the store into the test's name. Where the
// two differ, the tests choose their expectation with onServer or GetParam.
INSTANTIATE_TEST_SUITE_P(Stores, ViewStoreTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return info.param == SqlEngine::Postgres ? std::string("Server")
                                                                      : std::string("ValueDatabase");
                         });

// ---- The server store's copy of the maps and its one statement ----------------------

class ServerStatementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the fixture, which already works on the server.
        VENDREL_REQUIRE_PG();
        // The block numbers jump from 4 to 7, so a label made from a block's place in the list
        // would differ from one made from its number: block 7 is the fifth entry.
        f = std::make_unique<test::ViewStoreFixture>(
            SqlEngine::Postgres, 231,
            std::vector<test::ViewStoreFixture::Block>{{1, "Info", 7},
                                                       {2, "Info1", 7},
                                                       {3, "QUESTION", 0},
                                                       {4, "QUESTION", 0},
                                                       {7, "BLOCK", 0},
                                                       {8, "NAME", 3},
                                                       {9, "SURNAME", 3},
                                                       {10, "PHOTO", 5}});
        ASSERT_TRUE(f->error.isEmpty()) << f->error.toStdString();
    }
    std::unique_ptr<test::ViewStoreFixture> f;
};

TEST_F(ServerStatementTest, CopiesTheMapsInOneBoundTransaction)
{
    f->map("3", "", "A", "it's");
    f->map("3", "", "LEN0", QVariant());
    // Reads the copy on the server, not the layout's own rows, so its answer changes only with a
    // show.
    auto copied = [&] {
        return test::rowTexts(f->server, "SELECT ID, NAME, CRIT4, CRIT5, DESCR, CRIT2 FROM t000master "
                                         "WHERE MSTID=611 AND CRIT1=231 ORDER BY ID");
    };
    f->read("1001", 0, {"12", "A", "", "", "X", "Y"});
    ASSERT_TRUE(show(*f, f->open()));
    // The apostrophe arrives unharmed, as it does when values are bound and not pasted into the
    // SQL. The Null export value of row 2 arrives as the empty text.
    EXPECT_EQ(copied(), (QStringList{"1|3|A|it's||0", "2|3|LEN0|||0"}));
    // The row is deleted in the layout's database only. It has to vanish from the server with the
    // next show, so the copy replaces the earlier rows and does not just add to them.
    f->data.exec("DELETE FROM T000MASTER WHERE MSTID=611 AND ID=2");
    ASSERT_TRUE(show(*f, f->open()));
    EXPECT_EQ(copied(), QStringList{"1|3|A|it's||0"});
    // A row holding Nulls arrives with 0 in the numbers and empty texts.
    f->data.exec("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME) VALUES (7, 611, 231, '4')");
    ASSERT_TRUE(show(*f, f->open()));
    EXPECT_EQ(test::rowTexts(f->server, "SELECT ID FROM t000master WHERE MSTID=611 AND CRIT1=231 AND CRIT2=0 "
                                        "AND CRIT3=0 AND CRIT4='' AND CRIT5='' AND DESCR='' ORDER BY ID"),
              (QStringList{"7"}));
}

// Whether the maps' table could be made on the server is not tested: when the
// server refuses it (a type of that name stands in its way), the copy goes on
// and fails at its deletion, whose reason the show hands back.
TEST_F(ServerStatementTest, ARefusedMapTableIsNotTestedAndTheDeletionFails)
{
    f->map("3", "", "A", "x");
    f->read("1001", 0, {"12", "A", "", "", "X", "Y"});
    // The table has to go first, since in PostgreSQL a table and a composite type of the same name
    // cannot exist in one schema.
    ASSERT_TRUE(database().execute(QStringLiteral("DROP TABLE IF EXISTS t000master"), f->server).ok());
    ASSERT_TRUE(database().execute(QStringLiteral("CREATE TYPE t000master AS (x INTEGER)"), f->server).ok());
    auto shown = show(*f, f->open());
    ASSERT_FALSE(shown);
    const std::string reason = shown.error().description.toStdString();
    // A deletion that runs into the type says that it is a composite type. "already exists" would
    // be the answer to the refused CREATE TABLE, so its absence shows that this earlier failure
    // was not the one handed back.
    EXPECT_NE(reason.find("is a composite type"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("already exists"), std::string::npos) << reason;
}

TEST_F(ServerStatementTest, LabelsAndRowsMatchTheWindowsTable)
{
    f->map("4", "", "B", "bee");
    f->map("4", "", "LEN1", "some");
    f->map("4", "", "LEN0", QVariant()); // a Null export value: the empty text in both
    f->map("8", "Name", "LEN1", "given");
    f->map("9", "Name ", "Z", "zed"); // the window refuses the pair; the statement still labels it
    // The six values go to blocks 2, 3, 4, 7, 8 and 9, starting at Info1; the picture block gets
    // none.
    f->read("1001", 0, {"12", "A", "B", "7", "N", "Z"});
    f->read("1001", 1, {"12", "C", "", "", "", ""});
    f->read("1002", 0, {"12", "", "CD", "7", "", "Q"});

    auto statement = buildServerDataStatement(f->data.db, 231, 3, f->data.folder, "_231");
    ASSERT_TRUE(statement) << statement.error().description.toStdString();
    // QUESTION blocks are counted as Q1 and Q2, while block 7 takes its own number. Map titles
    // come next, and the trailing blank is enough to make "Name " a label of its own. PHOTO has no
    // map row and keeps its block name.
    EXPECT_EQ(statement->labels, (QStringList{"Q1", "Q2", "B7", "Name", "Name ", "PHOTO"}));
    EXPECT_EQ(statement->linkColumns, (QStringList{"PHOTO", "SHEET_LINK"}));

    // Block 9 gets its own title so that the window can show the layout too.
    f->data.exec("UPDATE T000MASTER SET DESCR='Surname' WHERE MSTID=611 AND NAME='9'");
    auto again = buildServerDataStatement(f->data.db, 231, 3, f->data.folder, "_231");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->labels, (QStringList{"Q1", "Q2", "B7", "Name", "Surname", "PHOTO"}));
    // A file name without a folder gives no link, in the window and on the server.
    run(f->server, "UPDATE tbldata_231 SET FILENM='IMG01' WHERE FRMID='1002'");
    auto shown = show(*f, f->open(), {}, 3);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    // The statement's text and its parameters belong together and must come from the same result.
    auto rows = Recordset::open(f->server, again->sql, again->params);
    ASSERT_TRUE(rows) << rows.error().description.toStdString() << "\n" << again->sql.toStdString();
    // Each pair holds the window's column and then the statement's label for the same block or
    // field. Whole columns are compared, so the order of the rows has to agree as well.
    const QStringList pairs[] = {{"F003", "Q1"},
                                 {"F004", "Q2"},
                                 {"F007", "B7"},
                                 {"Name", "Name"},
                                 {"Surname", "Surname"},
                                 {"F010", "PHOTO"},
                                 {"SHEET_LINK", "SHEET_LINK"},
                                 {"FRMID", "FRMID"},
                                 {"STN", "DUPID"}};
    for (const QStringList& pair : pairs)
        EXPECT_EQ(texts(*rows, pair[1]), texts(shown->table, pair[0])) << pair[0].toStdString();
    // B has a row of its own and gives bee, and the empty value meets LEN0, whose Null is told as
    // the empty text. CD has two characters and still gets the value of LEN1, so that code also
    // covers longer values.
    EXPECT_EQ(texts(*rows, "Q2"), (QStringList{"bee", "", "some"}));
    EXPECT_EQ(texts(*rows, "SHEET_LINK").last(), "<null>");

    // Duplicate titles take the block number.
    f->data.exec("UPDATE T000MASTER SET DESCR='Name' WHERE MSTID=611 AND NAME='9'");
    auto twice = buildServerDataStatement(f->data.db, 231, 0, f->data.folder, "_231");
    ASSERT_TRUE(twice);
    // The first block with the title keeps it bare; the later one gets an underscore and its block
    // number. With the link setting at 0 the statement names no link columns, not even PHOTO.
    EXPECT_EQ(twice->labels, (QStringList{"Q1", "Q2", "B7", "Name", "Name_9", "PHOTO"}));
    EXPECT_TRUE(twice->linkColumns.isEmpty());

    // A title of blanks is no title: the block's name labels it.
    f->data.exec("UPDATE T000MASTER SET DESCR='   ' WHERE MSTID=611 AND NAME='9'");
    auto blank = buildServerDataStatement(f->data.db, 231, 0, f->data.folder, "_231");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->labels, (QStringList{"Q1", "Q2", "B7", "Name", "SURNAME", "PHOTO"}));
}
