/*
 * Runs sheets through the two stores that share the TransactionalSheetStore interface and checks
 * the rows and picture files they leave behind. The helpers build the input: a layout, a temporary
 * data folder with a scan and a working image, a read sheet, and the picture options; makeStore
 * then picks the store for an engine. After storeSheet the tests read the tables back with plain
 * SQL and list the FRMPHOTO folder, so results are judged from outside the store. A read sheet
 * points into its SheetFolder, so the folder has to live until the sheet is stored. The
 * parameterised tests run once for each engine, the others build the database they need
 * themselves.
 */
#include "core/Database.h"
#include "platform/image/ExifOrientation.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "reading/ReadSheetStores.h"
#include "schema/server/ServerTables.h"
#include "support/EngineConnection.h"
#include "support/ExifSegment.h"
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Both numbers are also written out in the table suffix "_231(12)" and in the expected rows, so a
// change here has to be carried into those texts.
constexpr qint64 Sheet = 231;
constexpr qint64 Test = 12;

// The box is measured from the corner mark in units of which three make one pixel at 100 dpi: w =
// 150 is about 50 pixels of the working image. Blocks that are not cut as pictures leave the box
// at zero.
TemplateRow row(const char* block, const char* kind, int type, int x = 0, int y = 0, int w = 0, int h = 0)
{
    TemplateRow r;
    r.sheetId = Sheet;
    r.blockId = QLatin1String(block);
    r.basicAnswer = QLatin1String(kind);
    r.blockType = type;
    r.boxX = x;
    r.boxY = y;
    r.hor = w;
    r.ver = h;
    return r;
}

// A page with header blocks, questions, a field and two picture blocks, one
// of them named without a number.
// What a JPEG file says of how it was written: its first quantisation
// table (the quality the encoder was given scales it: 50 keeps the
// standard table, whose first value is 16; 100 makes every value 1) and
// its number of colour components (3 for 24 bits per pixel).
struct JpegHeader
{
    // Holds 64 values in the order the file gives them, or stays empty when no table of 8-bit
    // values was found. Tests that index into it check the size first.
    std::vector<int> firstTable;
    int components = 0;
};

// Walks the marker segments from the start of the file up to the image data, without decoding the
// picture. A file that cannot be opened gives an empty header with 0 components, so the caller's
// expectations fail instead of the helper.
JpegHeader jpegHeaderOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    // A read past the end gives 0, so a cut-off file ends the walk without an access outside the
    // array. The cast to an unsigned byte matters because a plain char may be negative, and then
    // the comparison with 0xFF would not hold.
    const auto at = [&](qsizetype i) { return i < b.size() ? int(std::uint8_t(b.at(i))) : 0; };
    JpegHeader h;
    // The first two bytes are the start-of-image marker, which has no length field, so the walk
    // begins behind it.
    qsizetype i = 2;
    while (i + 4 <= b.size() && at(i) == 0xFF) {
        const int marker = at(i + 1);
        // The length is stored high byte first and counts its own two bytes but not the marker's
        // two. A segment with one table of 8-bit values has the bytes 00 43, which is 67: 2 for
        // the length, 1 for the table's number and 64 values; the next marker is then 2 + 67 bytes
        // on.
        const int length = at(i + 2) << 8 | at(i + 3);
        // The high half of the byte after the length gives the size of the values, 0 for single
        // bytes. Tables of two-byte values are passed over, since the loop below takes one byte
        // per value.
        if (marker == 0xDB && h.firstTable.empty() && (at(i + 4) >> 4) == 0)
            for (int k = 0; k < 64; ++k)
                h.firstTable.push_back(at(i + 5 + k));
        // A frame header has one byte of sample precision, two of height and two of width after
        // its length, which puts the component count at offset 9 from the marker.
        if (marker >= 0xC0 && marker <= 0xC2) h.components = at(i + 9);
        // After the start of scan comes compressed data that is not divided into segments with
        // lengths, so the walk cannot go on past it.
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    return h;
}

// The order of these rows is the order in which the tests expect the value rows. Question numbers
// count the QUESTION rows alone: block 4 stands last but is question 3, because blocks 3, 7 and P1
// between it and block 2 are not questions. Adding a row here changes the row counts (8 per sheet)
// in many tests.
StoreTemplate pageTemplate()
{
    StoreTemplate t;
    t.firstSheetId = Sheet;
    t.rows = {row("Info", "ROLL", 7),
              row("Info1", "TEST", 7),
              row("1", "QUESTION", 0),
              row("2", "QUESTION", 0),
              row("3", "NAME", 3),
              row("7", "PHOTO", 5, 300, 300, 150, 120),
              row("P1", "SIGN", 5, 600, 600, 90, 90),
              row("4", "QUESTION", 0)};
    return t;
}

// A data folder with a scanned sheet (grey JPEG at the working resolution).
struct SheetFolder
{
    // Has to be declared before data and scan, because members are initialised in order and both
    // paths are built from it. The folder and all in it go when this object is destroyed.
    QTemporaryDir dir;
    // Ends in a slash because file and folder names are simply appended to it.
    QString data = dir.path() + QLatin1Char('/');
    // The quotes and the space are deliberate test input: the path ends up in the FILENM column
    // and must come back unchanged, apart from being cut to its last 255 characters.
    QString scan = data + QStringLiteral("scan 'one'.jpg");
    // A page of 8.5 by 11 inches at 100 dpi, the same size in pixels as the scan written below.
    SheetRaster working{850, 1100};

    SheetFolder()
    {
        working.setDpi(100);
        // One black square, columns 100 to 299 and rows 200 to 399, on an otherwise white image.
        // The GIF test looks at a pixel inside it and one outside it.
        for (int y = 200; y < 400; ++y)
            for (int x = 100; x < 300; ++x)
                working.set(x, y, SheetRaster::Black);
        GreyImage grey;
        grey.width = 850;
        grey.height = 1100;
        grey.dpi = 100;
        grey.pixels.assign(size_t(grey.width) * size_t(grey.height), 230);
        // The scan is a checkerboard of 20 pixel squares, unlike the working image. Pixel (5, 5)
        // gives 0 + 0, even, and stays 230; pixel (25, 5) gives 1 + 0, odd, and becomes 40.
        for (int y = 0; y < grey.height; ++y)
            for (int x = 0; x < grey.width; ++x)
                if ((x / 20 + y / 20) % 2) grey.row(y)[x] = 40;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // write is recorded here and the test carries on.
        EXPECT_TRUE(saveJpeg(grey, scan));
    }

    // Sorted by name so that lists can be compared directly. The result is empty both for an empty
    // folder and for one that does not exist, so a test that cares about the difference has to ask
    // for the folder itself.
    QStringList pictures() const
    {
        return QDir(data + QStringLiteral("FRMPHOTO")).entryList(QDir::Files, QDir::Name);
    }
};

// The values hold nothing for the picture blocks 7 and P1, yet the stores are expected to write a
// row for them too, from the layout. The sheet keeps a pointer to the folder's working image, so
// the folder must outlive it.
ReadSheet sheet(const SheetFolder& folder, const QString& formId, int dup = 0)
{
    ReadSheet s;
    s.sheetId = Sheet;
    s.testId = Test;
    s.formId = formId;
    s.duplicateSerial = dup;
    s.imagePath = folder.scan;
    s.fileName = QFileInfo(folder.scan).fileName();
    s.values = {{QStringLiteral("Info"), formId},
                {QStringLiteral("Info1"), QStringLiteral("12")},
                {QStringLiteral("1"), QStringLiteral("A")},
                {QStringLiteral("2"), QStringLiteral("BD")},
                {QStringLiteral("3"), QStringLiteral("O'NEIL")},
                {QStringLiteral("4"), QStringLiteral("C")}};
    s.workingImage = &folder.working;
    // Block boxes are placed from this mark: a box at x = 810 starts at column 30 + 810 / 3 = 300
    // of the 100 dpi image, and one at y = 480 at row 40 + 480 / 3 = 200.
    s.marks.corners[0].x = 30;
    s.marks.corners[0].y = 40;
    // Gives the sheet JPEG the block part of its name, as in 1201-4.jpg. Block 4 has no picture of
    // its own, so the two kinds of file do not meet under one name here.
    s.jpegBlockId = QStringLiteral("4");
    return s;
}

// A duplex layout whose back page holds question 9, and that back page of
// form 1201 read with "B".
StoreTemplate duplexTemplate()
{
    StoreTemplate t = pageTemplate();
    t.duplex = true;
    TemplateRow back = row("9", "QUESTION", 0);
    // row() puts the front page's number into each row, so the back page's number, 232, has to be
    // set afterwards.
    back.sheetId = Sheet + 1;
    t.rows.push_back(back);
    return t;
}

ReadSheet backPage(const SheetFolder& folder)
{
    ReadSheet s = sheet(folder, QStringLiteral("1201"));
    s.sheetId = Sheet + 1;
    s.backPage = true;
    // The back page has no form number of its own; the number is given in frontFormId alone, so a
    // stored 1201 can have come from nowhere else.
    s.formId.clear();
    s.frontFormId = QStringLiteral("1201");
    s.values = {{QStringLiteral("9"), QStringLiteral("B")}};
    return s;
}

// As the tests below show, storeImages 0 keeps no block pictures and no picture rows, 1 puts
// pictures into the database as well as the folder, and 2 writes block pictures to the folder
// alone. The sheet JPEG depends on the jpeg switch instead and is written even with 0.
SheetPictureOptions images(const SheetFolder& folder, int storeImages = 1, bool jpeg = true)
{
    SheetPictureOptions o;
    o.dataFolder = folder.data;
    o.storeImages = storeImages;
    o.saveAsJpeg = jpeg;
    o.dpi = 100;
    return o;
}

// Only the Postgres engine gets the ServerSheetStore here; a ValueDatabaseStore on a server
// connection has to be built directly. The suffix has to agree with the table names spelled out in
// valueRows and pictureRows.
std::unique_ptr<TransactionalSheetStore> makeStore(SqlEngine engine, const Connection& db, StoreTemplate t,
                                                   SheetPictureOptions o)
{
    if (engine == SqlEngine::Postgres)
        return std::make_unique<ServerSheetStore>(db, std::move(t), std::move(o),
                                                  ServerStoreOptions{QStringLiteral("_231(12)")});
    return std::make_unique<ValueDatabaseStore>(db, std::move(t), std::move(o));
}

// Joins the cells of each row with a bar. Null and empty text both come out as nothing between the
// bars, so a test that must tell them apart has to ask in the SQL. A failing query is reported and
// gives an empty list, since a function with a result cannot use ASSERT.
QStringList rowsOf(const Connection& db, const QString& sql)
{
    QStringList out;
    QSqlQuery q(db.database());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The value rows in the shape both stores share.
QStringList valueRows(SqlEngine engine, const Connection& db)
{
    // Names the columns so that both layouts line up: read number, sheet, form, duplicate serial,
    // test, question number, block, value, file. In TBLDATA the duplicate serial is in STN, the
    // test in C1N and the question number in STS. The engine argument picks the table layout and
    // not the connection, so Sqlite is also right for a TBLDATA kept on the server.
    if (engine == SqlEngine::Postgres)
        return rowsOf(
            db, QStringLiteral("SELECT D.SRID,D.SHID,D.FRMID,D.DUPID,D.TESTID,V.QNO,V.BLKNM,V.RVAL,D.FILENM "
                               "FROM \"TBLDATA_231(12)\" D JOIN \"TBLVALUES_231(12)\" V ON V.SRID=D.SRID "
                               "ORDER BY V.VLID"));
    return rowsOf(db, QStringLiteral("SELECT SHEETREADID,SHEETID,FRMID,STN,C1N,STS,BLKNM,READVAL,FILENM "
                                     "FROM TBLDATA ORDER BY ID"));
}

QStringList pictureRows(SqlEngine engine, const Connection& db)
{
    // Gives the read number, the picture code and the size of the picture in bytes, not its
    // content. Comparing two such lists therefore compares sizes.
    QStringList out;
    QSqlQuery q(db.database());
    const QString sql = engine == SqlEngine::Postgres
                            ? QStringLiteral("SELECT SRID,PTID,PIC FROM \"TBLPHOTOS_231(12)\" ORDER BY PHID")
                            : QStringLiteral("SELECT SHEETREADID,PICTYPE,PIC FROM TBLPHOTO ORDER BY ID");
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                   QString::number(q.value(2).toByteArray().size());
    return out;
}

// Makes the store's next insert of a value row for `block` fail.
void failOnBlock(SqlEngine engine, const Connection& db, const QString& table, const QString& column,
                 const QString& block)
{
    // The trigger stays in the database until the test drops it, and its name, "forced", is what
    // the tests drop. An ASSERT in here returns from this helper only, and the calling test goes
    // on.
    QSqlQuery q(db.database());
    if (engine == SqlEngine::Postgres) {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION forced_failure() RETURNS trigger AS $$ BEGIN "
                                          "IF NEW.%1 = '%2' THEN RAISE EXCEPTION 'forced failure'; END IF; "
                                          "RETURN NEW; END $$ LANGUAGE plpgsql")
                               .arg(column.toLower(), block)))
            << q.lastError().text().toStdString();
        // The table name is quoted, so it has to be given in the exact case the server keeps:
        // upper case for the tables of the ServerSheetStore, "tbldata" for one created without
        // quotes.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER forced BEFORE INSERT ON \"%1\" FOR EACH ROW "
                                          "EXECUTE FUNCTION forced_failure()")
                               .arg(table)))
            << q.lastError().text().toStdString();
    } else {
        // The cast lets one text comparison serve both the block names and the numeric picture
        // codes. ABORT undoes the failing insert but leaves the transaction open, so the sheet's
        // earlier rows go only if the store rolls back.
        ASSERT_TRUE(q.exec(
            QStringLiteral("CREATE TRIGGER forced BEFORE INSERT ON %1 WHEN CAST(NEW.%2 AS TEXT) = '%3' "
                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                .arg(table, column, block)))
            << q.lastError().text().toStdString();
    }
}

class SheetStoreTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // The server check stands before the connection is opened. A fatal failure in SetUp keeps the
    // test body from running, so the bodies may use engine without checking it.
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        engine = std::make_unique<EngineDatabase>(GetParam());
        ASSERT_TRUE(engine->conn.isOpen()) << engine->error.toStdString();
    }
    // Made anew for each test, so read numbers start from 1. It outlives the store, which is a
    // local variable of the test body.
    std::unique_ptr<EngineDatabase> engine;
    SqlEngine kind() const { return GetParam(); }
};

} // namespace

// Stores the same form twice, the second time with duplicate serial 2, and checks that both copies
// are kept apart in the rows and in the file names.
TEST_P(SheetStoreTest, StoresValuesAndPicturesOfEachSheet)
{
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder));
    auto first = store->storeSheet(sheet(folder, QStringLiteral("1201")));
    ASSERT_TRUE(first) << first.error().description.toStdString();
    EXPECT_EQ(*first, 1);
    auto second = store->storeSheet(sheet(folder, QStringLiteral("1201"), 2));
    ASSERT_TRUE(second) << second.error().description.toStdString();
    EXPECT_EQ(*second, 2);

    const QStringList values = valueRows(kind(), engine->conn);
    // Two sheets of eight template rows each, the picture blocks included.
    ASSERT_EQ(values.size(), 16);
    const QString file = folder.scan.right(255);
    EXPECT_EQ(values[0], QStringLiteral("1|231|1201|0|12|0|Info|1201|") + file);
    EXPECT_EQ(values[2], QStringLiteral("1|231|1201|0|12|1|1|A|") + file);
    EXPECT_EQ(values[4], QStringLiteral("1|231|1201|0|12|0|3|O'NEIL|") + file);
    EXPECT_EQ(values[5], QStringLiteral("1|231|1201|0|12|0|7||") + file); // a picture block has no value
    // Row 7 is block 4, the third QUESTION of the layout, hence question number 3. The header,
    // field and picture blocks above have 0 in that place.
    EXPECT_EQ(values[7], QStringLiteral("1|231|1201|0|12|3|4|C|") + file);
    EXPECT_EQ(values[8], QStringLiteral("2|231|1201|2|12|0|Info|1201|") + file);

    // The sheet image (0), block 7 and block P1 (never 0) per sheet.
    const QStringList pictures = pictureRows(kind(), engine->conn);
    // Three pictures for each of the two sheets. The middle part of a row is the picture code: 0
    // for the sheet image, the number of a numbered block, and -5 for P1.
    ASSERT_EQ(pictures.size(), 6);
    EXPECT_TRUE(pictures[0].startsWith(QStringLiteral("1|0|")));
    EXPECT_TRUE(pictures[1].startsWith(QStringLiteral("1|7|")));
    EXPECT_TRUE(pictures[2].startsWith(QStringLiteral("1|-5|")));
    for (const QString& p : pictures)
        EXPECT_GT(p.section(QLatin1Char('|'), 2).toInt(), 100) << p.toStdString();

    // The duplicate serial goes into the name as "_2" behind the form number, and serial 0 adds
    // nothing. The files ending in -4 are the sheet JPEGs, the others block pictures.
    EXPECT_EQ(folder.pictures(),
              (QStringList{QStringLiteral("1201-4.jpg"), QStringLiteral("1201-7.jpg"),
                           QStringLiteral("1201-P1.jpg"), QStringLiteral("1201_2-4.jpg"),
                           QStringLiteral("1201_2-7.jpg"), QStringLiteral("1201_2-P1.jpg")}));
    // No GIF is left in the data folder.
    EXPECT_TRUE(QDir(folder.data).entryList({QStringLiteral("*.gif")}, QDir::Files).isEmpty());

    // The block picture is cut at the working resolution: (150/3 - 1) x (120/3 - 1).
    auto block = loadGreyImage(folder.data + QStringLiteral("FRMPHOTO/1201-7.jpg"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->width, 49);
    EXPECT_EQ(block->height, 39);
}

// A question left blank (a null text as the reader may give it) and the
// picture blocks, which have no value of their own, are stored as empty
// text, never Null.
TEST_P(SheetStoreTest, BlankAnswersAreStoredAsEmptyText)
{
    // Block 1 gets a null text and block 2 an empty one, since QString tells the two apart and
    // binding a null QString would give a database Null.
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder, 0));
    ReadSheet blank = sheet(folder, QStringLiteral("1201"));
    for (BlockValue& v : blank.values)
        if (v.blockId == QLatin1String("1"))
            v.value = QString();
        else if (v.blockId == QLatin1String("2"))
            v.value = QStringLiteral("");
    ASSERT_TRUE(store->storeSheet(blank).ok());
    const bool server = kind() == SqlEngine::Postgres;
    const QString table = server ? QStringLiteral("\"TBLVALUES_231(12)\"") : QStringLiteral("TBLDATA");
    const QString value = server ? QStringLiteral("RVAL") : QStringLiteral("READVAL");
    // Counted in SQL because rowsOf shows Null and empty text alike.
    EXPECT_EQ(
        rowsOf(engine->conn, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(table, value)),
        QStringList{"0"});
    // A comparison with '' is not true for Null, so the four blocks appear here only if real empty
    // text was stored.
    EXPECT_EQ(rowsOf(engine->conn,
                     QStringLiteral("SELECT BLKNM FROM %1 WHERE %2='' ORDER BY BLKNM").arg(table, value)),
              (QStringList{"1", "2", "7", "P1"}));
}

// Feeds the same sheets to both stores side by side and compares read numbers, rows, picture sizes
// and file names. Each store has its own folder, so the files of one cannot hide missing files of
// the other.
TEST(SheetStores, BothKindsStoreTheSameRows)
{
    VENDREL_REQUIRE_PG();
    SheetFolder liteFolder, serverFolder;
    EngineDatabase lite(SqlEngine::Sqlite), server(SqlEngine::Postgres);
    ASSERT_TRUE(lite.conn.isOpen() && server.conn.isOpen());
    auto liteStore = makeStore(SqlEngine::Sqlite, lite.conn, pageTemplate(), images(liteFolder));
    auto serverStore = makeStore(SqlEngine::Postgres, server.conn, pageTemplate(), images(serverFolder));
    // The cases cover a plain form, another form, a duplicate, an identifier with a quote and path
    // separators, and an over-long one, marked by the null pointer. The separators must not lead
    // out of the picture folder: "O'Hara/../x" is expected as "O'Hara_.._x" in the file name.
    const struct
    {
        const char* id;
        int dup;
    } sheets[] = {{"1201", 0}, {"1202", 0}, {"1201", 1}, {"O'Hara/../x", 0}, {nullptr, 0}};
    for (const auto& s : sheets) {
        // The last identifier is 300 characters long.
        const QString id = s.id ? QString::fromUtf8(s.id) : QString(300, QLatin1Char('7'));
        ReadSheet a = sheet(liteFolder, id, s.dup);
        ReadSheet b = sheet(serverFolder, id, s.dup);
        b.imagePath = a.imagePath; // FILENM alike
        auto ra = liteStore->storeSheet(a);
        auto rb = serverStore->storeSheet(b);
        ASSERT_TRUE(ra && rb);
        EXPECT_EQ(*ra, *rb);
        EXPECT_EQ(liteStore->lastPictureFiles().size(), serverStore->lastPictureFiles().size());
    }
    const QStringList liteRows = valueRows(SqlEngine::Sqlite, lite.conn);
    // Five sheets of eight rows.
    EXPECT_EQ(liteRows.size(), 40);
    EXPECT_EQ(liteRows, valueRows(SqlEngine::Postgres, server.conn));
    EXPECT_EQ(pictureRows(SqlEngine::Sqlite, lite.conn), pictureRows(SqlEngine::Postgres, server.conn));
    EXPECT_EQ(liteFolder.pictures(), serverFolder.pictures());
    EXPECT_TRUE(liteFolder.pictures().contains(QStringLiteral("O'Hara_.._x-7.jpg")));
}

// One sheet is stored first, so that the rollback has something it must leave alone. The trigger
// then stops the second sheet at block 3, the fifth row of the layout, when four of its rows would
// already have gone in.
TEST_P(SheetStoreTest, AStoreThatFailsHalfWayLeavesNoRowAndNoFile)
{
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder));
    ASSERT_TRUE(store->storeSheet(sheet(folder, QStringLiteral("1201"))));
    const QStringList valuesBefore = valueRows(kind(), engine->conn);
    const QStringList picturesBefore = pictureRows(kind(), engine->conn);
    const QStringList filesBefore = folder.pictures();

    // A value row half-way through the sheet fails.
    if (kind() == SqlEngine::Postgres)
        failOnBlock(kind(), engine->conn, QStringLiteral("TBLVALUES_231(12)"), QStringLiteral("BLKNM"),
                    QStringLiteral("3"));
    else
        failOnBlock(kind(), engine->conn, QStringLiteral("TBLDATA"), QStringLiteral("BLKNM"),
                    QStringLiteral("3"));
    auto failed = store->storeSheet(sheet(folder, QStringLiteral("1300")));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.contains(QStringLiteral("forced failure")))
        << failed.error().description.toStdString();
    // Rows are undone by the database, but files are not part of its transaction, so the store has
    // to remove what it wrote itself. Comparing with the earlier lists checks both, and that the
    // first sheet's files are kept.
    EXPECT_EQ(valueRows(kind(), engine->conn), valuesBefore);
    EXPECT_EQ(pictureRows(kind(), engine->conn), picturesBefore);
    EXPECT_EQ(folder.pictures(), filesBefore);

    // The store goes on with the next sheet.
    QSqlQuery(engine->conn.database())
        .exec(QStringLiteral("DROP TRIGGER forced") +
              (kind() == SqlEngine::Postgres ? QStringLiteral(" ON \"TBLVALUES_231(12)\"") : QString()));
    auto next = store->storeSheet(sheet(folder, QStringLiteral("1300")));
    ASSERT_TRUE(next) << next.error().description.toStdString();
    if (kind() == SqlEngine::Sqlite)
        EXPECT_EQ(*next, 2);
    else
        EXPECT_GT(*next, 1); // the server's identity does not take back a number it gave out
    // The same sheet that failed now adds its full eight rows, with nothing left over from the
    // first attempt.
    EXPECT_EQ(valueRows(kind(), engine->conn).size(), valuesBefore.size() + 8);
}

// A reading station on a server data database keeps its sheets in that
// database's TBLDATA: the rows of a sheet are run through statements
// prepared once, so after a row fails and the sheet is rolled back, the
// same statements must store the next sheet.
TEST(ValueDatabaseStore, OnTheServerAFailedRowRollsTheSheetBackAndTheNextIsStored)
{
    VENDREL_REQUIRE_PG();
    SheetFolder folder;
    EngineDatabase server(SqlEngine::Postgres);
    ASSERT_TRUE(server.conn.isOpen()) << server.error.toStdString();
    ValueDatabaseStore store(server.conn, pageTemplate(), images(folder));
    ASSERT_TRUE(store.storeSheet(sheet(folder, QStringLiteral("1201"))));
    // Sqlite is passed although the connection is Postgres, because it selects the query on
    // TBLDATA, the table this store uses on either engine.
    const QStringList valuesBefore = valueRows(SqlEngine::Sqlite, server.conn);
    ASSERT_EQ(valuesBefore.size(), 8);
    const QStringList picturesBefore = pictureRows(SqlEngine::Sqlite, server.conn);

    // (Unquoted names: the server folds them to lower case.)
    failOnBlock(SqlEngine::Postgres, server.conn, QStringLiteral("tbldata"), QStringLiteral("BLKNM"),
                QStringLiteral("3"));
    auto failed = store.storeSheet(sheet(folder, QStringLiteral("1300")));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.contains(QStringLiteral("forced failure")))
        << failed.error().description.toStdString();
    EXPECT_EQ(valueRows(SqlEngine::Sqlite, server.conn), valuesBefore);
    EXPECT_EQ(pictureRows(SqlEngine::Sqlite, server.conn), picturesBefore);

    QSqlQuery(server.conn.database()).exec(QStringLiteral("DROP TRIGGER forced ON tbldata"));
    auto next = store.storeSheet(sheet(folder, QStringLiteral("1300")));
    ASSERT_TRUE(next) << next.error().description.toStdString();
    // Exactly 2, unlike with the ServerSheetStore, whose numbers may skip after a failure: here
    // the failed sheet uses up no read number.
    EXPECT_EQ(*next, 2);
    EXPECT_EQ(valueRows(SqlEngine::Sqlite, server.conn).size(), 16);
}

TEST_P(SheetStoreTest, AFailedPictureRowFailsTheSheet)
{
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder));
    // No sheet has been stored yet, so the tables have to be made first or there would be nothing
    // to put the trigger on.
    ASSERT_TRUE(store->ensureTables());
    if (kind() == SqlEngine::Postgres)
        failOnBlock(kind(), engine->conn, QStringLiteral("TBLPHOTOS_231(12)"), QStringLiteral("PTID"),
                    QStringLiteral("7"));
    else
        failOnBlock(kind(), engine->conn, QStringLiteral("TBLPHOTO"), QStringLiteral("PICTYPE"),
                    QStringLiteral("7"));
    // The failing row is that of block 7, which follows the sheet image with code 0, so the
    // picture rows are stopped part of the way. The whole sheet must go, its value rows and files
    // included.
    auto failed = store->storeSheet(sheet(folder, QStringLiteral("1201")));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(valueRows(kind(), engine->conn).isEmpty());
    EXPECT_TRUE(pictureRows(kind(), engine->conn).isEmpty());
    EXPECT_TRUE(folder.pictures().isEmpty());
}

TEST_P(SheetStoreTest, AReadOnlyPictureFolderFailsTheSheetWithAClearMessage)
{
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder));
    // This first sheet also makes the FRMPHOTO folder, whose permissions are then changed.
    ASSERT_TRUE(store->storeSheet(sheet(folder, QStringLiteral("1201"))));
    const QStringList valuesBefore = valueRows(kind(), engine->conn);
    const QString photos = folder.data + QStringLiteral("FRMPHOTO");
    if (geteuid() == 0) {
        // Root writes into any folder of its own file system; a folder of
        // the kernel's sysfs takes no file from anyone.
        ASSERT_TRUE(QDir(photos).removeRecursively());
        ASSERT_TRUE(QFile::link(QStringLiteral("/sys"), photos));
    } else {
        // Reading and entering stay allowed, so the folder can still be listed afterwards; only
        // the making of new files is refused.
        ASSERT_TRUE(QFile::setPermissions(photos, QFile::ReadOwner | QFile::ExeOwner));
    }
    auto failed = store->storeSheet(sheet(folder, QStringLiteral("1202")));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.startsWith(QStringLiteral("Cannot write the sheet picture ")))
        << failed.error().description.toStdString();
    EXPECT_EQ(valueRows(kind(), engine->conn), valuesBefore);
    // The three files are those of the first sheet. The write permission is given back so that the
    // temporary folder can be deleted at the end. As root the folder is a link to /sys by now, so
    // its listing would say nothing.
    if (geteuid() != 0) {
        EXPECT_EQ(folder.pictures().size(), 3);
        QFile::setPermissions(photos, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// With storeImages 2 the block pictures are cut from the scan file, so a sheet whose scan is gone
// cannot be stored completely. The store has to refuse it and leave neither value rows nor picture
// rows, rather than keep the values without their pictures.
TEST_P(SheetStoreTest, AMissingImageFileIsReportedNotStored)
{
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder, 2, false));
    ReadSheet s = sheet(folder, QStringLiteral("1201"));
    ASSERT_TRUE(QFile::remove(folder.scan));
    auto failed = store->storeSheet(s);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.contains(QStringLiteral("missing")));
    EXPECT_TRUE(valueRows(kind(), engine->conn).isEmpty());
    EXPECT_TRUE(pictureRows(kind(), engine->conn).isEmpty());
}

// With storeImages 2 no picture reaches the database, not even the sheet image. The sheet JPEG is
// switched off, so the folder holds the two block pictures alone.
TEST_P(SheetStoreTest, FolderOnlyKeepsBlockPicturesOutOfTheDatabase)
{
    SheetFolder folder;
    auto store = makeStore(kind(), engine->conn, pageTemplate(), images(folder, 2, false));
    ASSERT_TRUE(store->storeSheet(sheet(folder, QStringLiteral("1201"))));
    EXPECT_TRUE(pictureRows(kind(), engine->conn).isEmpty());
    EXPECT_EQ(folder.pictures(), (QStringList{QStringLiteral("1201-7.jpg"), QStringLiteral("1201-P1.jpg")}));
}

// The engine's name becomes the ending of the test name, so it may hold letters, digits and
// underscores only and has to differ between the engines.
INSTANTIATE_TEST_SUITE_P(Engines, SheetStoreTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// The picture rows of the value database name the sheet as its value rows
// do, numbered on from the table's largest ID (the sheet image first, then
// each block); the sheet image is a two-colour GIF of the working image and
// a block picture a JPEG that states 100 dpi.
TEST(ValueDatabaseStore, PictureRowsCarryTheSheetAndThePicturesAreAsStored)
{
    SheetFolder folder;
    EngineDatabase lite(SqlEngine::Sqlite);
    ValueDatabaseStore store(lite.conn, pageTemplate(), images(folder, 1, false));
    // The tables must exist before the row with ID 40 can be put in by hand. That row also carries
    // read number 9, while the new sheet is expected to get 1: the number does not follow from
    // TBLPHOTO.
    ASSERT_TRUE(store.ensureTables());
    {
        QSqlQuery q(lite.conn.database());
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) "
                                  "VALUES (40,231,'900',0,'12',0,X'00',9)")))
            << q.lastError().text().toStdString();
    }
    // The sheet image goes from memory to its row: a file of its name in
    // the data folder (a scan kept there under the form's number) stays.
    const QString sameName = folder.data + QStringLiteral("1201_2.gif");
    {
        QFile kept(sameName);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("GIF89a scan");
    }
    ASSERT_TRUE(store.storeSheet(sheet(folder, QStringLiteral("1201"), 2)));
    {
        QFile kept(sameName);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("GIF89a scan"));
    }
    // The IDs go on from 40. STS holds the test number in this table, whereas in TBLDATA it holds
    // the question number; STN is the duplicate serial in both.
    EXPECT_EQ(
        rowsOf(lite.conn, QStringLiteral("SELECT ID,SHEETID,FRMID,STN,STS,PICTYPE,SHEETREADID FROM TBLPHOTO "
                                         "WHERE ID>40 ORDER BY ID")),
        (QStringList{QStringLiteral("41|231|1201|2|12|0|1"), QStringLiteral("42|231|1201|2|12|7|1"),
                     QStringLiteral("43|231|1201|2|12|-5|1")}));

    QSqlQuery q(lite.conn.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT PIC FROM TBLPHOTO WHERE ID=41")));
    ASSERT_TRUE(q.next());
    const QByteArray gif = q.value(0).toByteArray();
    // The first four bytes are common to both versions of the format, GIF87a and GIF89a.
    ASSERT_TRUE(gif.startsWith("GIF8"));
    QImage sheetImage;
    ASSERT_TRUE(sheetImage.loadFromData(gif, "GIF"));
    EXPECT_EQ(sheetImage.size(), QSize(850, 1100));
    QSet<QRgb> colours;
    // Looks at each seventh pixel in both directions, 122 by 158 of them, which is plenty to hit
    // the black square. The mask drops the alpha byte, so the colours compare as plain RGB.
    for (int y = 0; y < sheetImage.height(); y += 7)
        for (int x = 0; x < sheetImage.width(); x += 7)
            colours.insert(sheetImage.pixel(x, y) & 0xffffff);
    EXPECT_EQ(colours, (QSet<QRgb>{0x000000, 0xffffff}));
    EXPECT_EQ(sheetImage.pixel(150, 300) & 0xffffff, 0x000000u); // the black square of the working image
    EXPECT_EQ(sheetImage.pixel(500, 600) & 0xffffff, 0xffffffu);

    QImage block(folder.data + QStringLiteral("FRMPHOTO/1201_2-7.jpg"));
    ASSERT_FALSE(block.isNull());
    // QImage keeps the resolution in whole dots per metre, so 100 dpi is held as 3937. Times
    // 0.0254 that is 99.9998, which has to be rounded before the comparison.
    EXPECT_EQ(std::lround(block.dotsPerMeterX() * 0.0254), 100);
    EXPECT_EQ(std::lround(block.dotsPerMeterY() * 0.0254), 100);
    // A block picture is a colour JPEG of the best quality.
    const JpegHeader blockHeader = jpegHeaderOf(folder.data + QStringLiteral("FRMPHOTO/1201_2-7.jpg"));
    // Three components although the scan itself is grey: the block picture is written as a colour
    // file.
    EXPECT_EQ(blockHeader.components, 3);
    EXPECT_EQ(blockHeader.firstTable, std::vector<int>(64, 1));
}

// What a stored sheet leaves by settings 30 and 51 and its layout: the
// picture codes of its rows in the value database, the files in the picture
// folder (none: the folder is not made) and whether the folder exists. An
// OCR block is cut as a picture only where no engine reads it; the sheet
// JPEG takes the plain name of a block it shares its block part with.
TEST(ValueDatabaseStore, WhatASheetLeavesBySettingsAndLayoutTable)
{
    StoreTemplate withoutPictures;
    withoutPictures.firstSheetId = Sheet;
    withoutPictures.rows = {row("Info", "ROLL", 7), row("1", "QUESTION", 0)};
    StoreTemplate withOcr = withoutPictures;
    // Type 4 is the OCR block; it has the same box as block 7 of the usual page, so it can be cut
    // as a picture.
    withOcr.rows.push_back(row("9", "NAME", 4, 300, 300, 150, 120));
    struct Case
    {
        // The texts name the case in a failure. The codes are the expected PICTYPE values in row
        // order, and jpegBlock has an effect only where jpeg is true, which is the last case.
        const char* what;
        StoreTemplate page;
        int storeImages;
        bool jpeg, enginesNeeded;
        const char* jpegBlock;
        QStringList codes, files;
        bool folderMade;
    };
    // In the last case the sheet JPEG and the picture of block 7 both ask for 1201-7.jpg. The JPEG
    // gets that name and the block picture moves to 1201_1-7.jpg, so neither overwrites the other.
    const Case cases[] = {
        {"nothing kept", pageTemplate(), 0, false, false, "4", {}, {}, false},
        {"the sheet image alone: no picture blocks", withoutPictures, 1, false, false, "1", {"0"}, {}, false},
        {"an OCR block no engine reads", withOcr, 1, false, false, "9", {"0", "9"}, {"1201-9.jpg"}, true},
        {"an OCR block an engine reads", withOcr, 1, false, true, "9", {"0"}, {}, false},
        {"the sheet JPEG named after block 7",
         pageTemplate(),
         2,
         true,
         false,
         "7",
         {},
         QStringList{"1201-7.jpg", "1201-P1.jpg", "1201_1-7.jpg"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Folder and database are new for each case, since a picture folder made by an earlier
        // case would spoil the check for its absence.
        SheetFolder folder;
        EngineDatabase lite(SqlEngine::Sqlite);
        SheetPictureOptions o = images(folder, c.storeImages, c.jpeg);
        o.fieldEnginesNeeded = c.enginesNeeded;
        ValueDatabaseStore store(lite.conn, c.page, o);
        ASSERT_TRUE(store.ensureTables());
        ReadSheet s = sheet(folder, QStringLiteral("1201"));
        s.jpegBlockId = QString::fromLatin1(c.jpegBlock);
        ASSERT_TRUE(store.storeSheet(s));
        EXPECT_EQ(rowsOf(lite.conn, QStringLiteral("SELECT PICTYPE FROM TBLPHOTO ORDER BY ID")), c.codes);
        EXPECT_EQ(folder.pictures(), c.files);
        // Asked separately because pictures() is empty for a missing folder too.
        EXPECT_EQ(QFileInfo::exists(folder.data + QStringLiteral("FRMPHOTO")), c.folderMade);
    }
}

// The sheet JPEG is scaled to 72 dpi whatever the working resolution: 1700 / 200 is 8.5 inches,
// times 72 gives 612, and 2200 / 200 is 11 inches, giving 792.
TEST(SheetJpegFile, A200DpiSheetGivesA612By792Jpeg)
{
    SheetFolder folder;
    SheetRaster working(1700, 2200);
    working.setDpi(200);
    EngineDatabase lite(SqlEngine::Sqlite);
    SheetPictureOptions o = images(folder, 0, true);
    // Has to agree with the resolution of the working image set above, because images() fills in
    // 100.
    o.dpi = 200;
    ValueDatabaseStore store(lite.conn, pageTemplate(), o);
    ReadSheet s = sheet(folder, QStringLiteral("1201"));
    s.workingImage = &working;
    ASSERT_TRUE(store.storeSheet(s));
    // With storeImages 0 the sheet JPEG is the only file, so the first entry of the list is sure
    // to be it.
    ASSERT_EQ(store.lastPictureFiles().size(), 1);
    auto jpeg = loadGreyImage(store.lastPictureFiles().first());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 612);
    EXPECT_EQ(jpeg->height, 792);
    EXPECT_EQ(jpeg->dpi, 72);
    EXPECT_TRUE(store.lastPictureFiles().first().endsWith(QStringLiteral("FRMPHOTO/1201-4.jpg")));
    // In colour, at quality 50.
    const JpegHeader header = jpegHeaderOf(store.lastPictureFiles().first());
    EXPECT_EQ(header.components, 3);
    ASSERT_EQ(header.firstTable.size(), 64u);
    EXPECT_EQ(header.firstTable[0], 16);
    EXPECT_EQ(header.firstTable[1], 11);
}

// A picture block is cut from the file as the reader read it: at the
// resolution the reader took it at (a file that states none is read at the
// 300 dpi its paper size shows), turned as its file says, so the block holds
// what the marks placed it on, not a part of the file taken as 100 dpi and
// as stored.
TEST(SheetPictures, ABlockIsCutFromTheFileAsTheReaderReadIt)
{
    SheetFolder folder;
    // A page of 8.5 by 11 inches at 300 dpi. No resolution is set, so the saved file states none,
    // which the loop below makes sure of.
    GreyImage upright;
    upright.width = 2550;
    upright.height = 3300;
    upright.pixels.assign(size_t(upright.width) * size_t(upright.height), 240);
    for (int y = 600; y < 1200; ++y) // 200 to 400 at 100 dpi
        for (int x = 900; x < 1500; ++x)
            upright.row(y)[x] = 10;
    const QString plain = folder.data + QStringLiteral("no resolution.jpg");
    ASSERT_TRUE(saveJpeg(upright, plain));
    // Stored as a phone stores it, to be turned a quarter to the right.
    const QString phone = folder.data + QStringLiteral("phone.jpg");
    // The pixels are turned left and the Exif value 6 asks the viewer to turn them a quarter to
    // the right, which brings the page upright again.
    ASSERT_TRUE(saveJpeg(orientedUpright(upright, PictureOrientation::QuarterTurnLeft), phone));
    ASSERT_TRUE(vendrel::testing::addExifOrientation(phone, 6));
    // A precondition of the cases: as neither file states a resolution, the one used for cutting
    // depends on scanDpi in the read sheet.
    for (const QString& path : {plain, phone}) {
        auto stated = loadGreyImage(path);
        ASSERT_TRUE(stated);
        ASSERT_EQ(stated->dpi, 0);
    }

    StoreTemplate page;
    page.firstSheetId = Sheet;
    // At 100 dpi: left 30 + 810 / 3 = 300, top 40 + 480 / 3 = 200, 99 by 99.
    page.rows = {row("Info", "ROLL", 7), row("7", "PHOTO", 5, 810, 480, 300, 300)};
    struct Case
    {
        QString path;
        int scanDpi;
        PictureOrientation orientation;
        bool onTheSquare;
    };
    // In the last case the file is used as stored, where the square turned left lies in columns
    // 600 to 1199 and rows 1050 to 1649. The block is cut from about column 900 and row 600 and
    // ends near row 900, so it holds paper only.
    const Case cases[] = {
        {plain, 300, PictureOrientation::Upright, true},
        {plain, 0, PictureOrientation::Upright, false}, // taken as 100 dpi: paper above the square
        {phone, 300, PictureOrientation::QuarterTurnRight, true},
        {phone, 300, PictureOrientation::Upright, false}, // as stored: the square lies elsewhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 dpi, orientation %3")
                         .arg(QFileInfo(c.path).fileName())
                         .arg(c.scanDpi)
                         .arg(int(c.orientation))
                         .toStdString());
        // The cases share one folder and one form number, so the picture of the case before is
        // removed first and each starts without a 1201-7.jpg.
        QDir(folder.data + QStringLiteral("FRMPHOTO")).removeRecursively();
        EngineDatabase lite(SqlEngine::Sqlite);
        ValueDatabaseStore store(lite.conn, page, images(folder, 2, false));
        ReadSheet s = sheet(folder, QStringLiteral("1201"));
        s.imagePath = c.path;
        s.scanDpi = c.scanDpi;
        s.orientation = c.orientation;
        ASSERT_TRUE(store.storeSheet(s));
        ASSERT_EQ(store.lastPictureFiles().size(), 1);
        auto cut = loadGreyImage(store.lastPictureFiles().first());
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->width, 99);
        EXPECT_EQ(cut->height, 99);
        // The square has the grey value 10 and the paper 240. The limits 40 and 200 leave room for
        // JPEG losses, while a block that lies half on the square would average about 125 and fail
        // either way.
        double sum = 0;
        for (unsigned char p : cut->pixels)
            sum += p;
        const double mean = sum / double(cut->pixels.size());
        if (c.onTheSquare)
            EXPECT_LT(mean, 40);
        else
            EXPECT_GT(mean, 200);
    }
}

// The read sheet brings a value for block 9 alone, so the Info and Info1 rows have to be made by
// the store, from the front form number and the test. They carry the back page's sheet number 232,
// and block 9 is question 1 because questions are counted per page.
TEST(ValueDatabaseStore, BackPageOfADuplexSheetCarriesTheFrontHeaders)
{
    SheetFolder folder;
    EngineDatabase lite(SqlEngine::Sqlite);
    StoreTemplate t = duplexTemplate();
    ValueDatabaseStore store(lite.conn, t, images(folder, 0, false));
    const ReadSheet s = backPage(folder);
    ASSERT_TRUE(store.storeSheet(s));
    // The empty table's first row is ID 1; the header rows take their own.
    EXPECT_EQ(rowsOf(lite.conn,
                     QStringLiteral("SELECT ID,SHEETID,FRMID,STS,BLKNM,READVAL FROM TBLDATA ORDER BY ID")),
              (QStringList{QStringLiteral("1|232|1201|0|Info|1201"), QStringLiteral("2|232|1201|0|Info1|12"),
                           QStringLiteral("3|232|1201|1|9|B")}));
    // Without DUPLEX no header rows are added.
    t.duplex = false;
    // A second, empty database, so that the rows of the duplex run do not mix with these.
    EngineDatabase other(SqlEngine::Sqlite);
    ValueDatabaseStore plain(other.conn, t, images(folder, 0, false));
    ASSERT_TRUE(plain.storeSheet(s));
    EXPECT_EQ(rowsOf(other.conn, QStringLiteral("SELECT BLKNM FROM TBLDATA")),
              QStringList{QStringLiteral("9")});
}

// On the server the back page's sheet row carries the front page's form and
// test: its value rows are those of its own template, no header rows added.
TEST(ServerSheetStore, ABackPageGetsNoHeaderRowsItsTemplateLacks)
{
    VENDREL_REQUIRE_PG();
    SheetFolder folder;
    EngineDatabase server(SqlEngine::Postgres);
    ASSERT_TRUE(server.conn.isOpen());
    StoreTemplate t = duplexTemplate();
    auto store = makeStore(SqlEngine::Postgres, server.conn, t, images(folder, 0, false));
    const ReadSheet s = backPage(folder);
    ASSERT_TRUE(store->storeSheet(s));
    // One row is the whole result: the sheet row gives 232, 1201 and 12, and the front page's
    // blocks, though part of the same template, add nothing.
    EXPECT_EQ(rowsOf(server.conn, QStringLiteral("SELECT D.SHID,D.FRMID,D.TESTID,V.QNO,V.BLKNM,V.RVAL FROM "
                                                 "\"TBLDATA_231(12)\" D JOIN \"TBLVALUES_231(12)\" V ON "
                                                 "V.SRID=D.SRID ORDER BY V.VLID")),
              QStringList{QStringLiteral("232|1201|12|1|9|B")});
}

TEST(ValueDatabaseStore, ALongPathKeepsItsLast255Characters)
{
    SheetFolder folder;
    EngineDatabase lite(SqlEngine::Sqlite);
    ValueDatabaseStore store(lite.conn, pageTemplate(), images(folder, 0, false));
    ReadSheet s = sheet(folder, QStringLiteral("1201"));
    // The path is 1 + 290 + 6 = 297 characters long, so 42 are cut from its start and the file
    // name at the end is kept. No such file exists, which does no harm as no pictures are asked
    // for.
    s.imagePath = QStringLiteral("/") + QString(290, QLatin1Char('d')) + QStringLiteral("/x.jpg");
    ASSERT_TRUE(store.storeSheet(s));
    const QStringList files = rowsOf(lite.conn, QStringLiteral("SELECT DISTINCT FILENM FROM TBLDATA"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0], s.imagePath.right(255));
}

// Stores form 1201 twice and form 1202 once. The reading tables keep each of the three sheets,
// while the online tables are to hold one row for each form and test, with the later reading of
// 1201 in place of the first.
TEST(ServerSheetStore, OnlineTestModeKeepsOneOnlineRowPerFormAndTest)
{
    VENDREL_REQUIRE_PG();
    SheetFolder folder;
    EngineDatabase server(SqlEngine::Postgres);
    ASSERT_TRUE(server.conn.isOpen());
    // The online tables are made here, and the key is filled in before the first sheet, since its
    // rows decide which questions get an online value row.
    ASSERT_TRUE(schema::createOnlineTestBaseTables(server.conn));
    QSqlQuery q(server.conn.database());
    // The online key of test 12: questions 1 and 2 of blocks "1" and "2"; no row for the header blocks.
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO T6002KEY (EXID,SHID,BLOCKID,QNO,ANSKEY,QBID,TID1) VALUES "
                              "(12,231,'1',1,'A',5,9),(12,231,'2',2,'C',6,0),(13,231,'4',3,'C',0,0)")))
        << q.lastError().text().toStdString();
    // The last option switches the online mode on; makeStore leaves it out, so the store is built
    // directly.
    ServerSheetStore store(server.conn, pageTemplate(), images(folder, 0, false),
                           ServerStoreOptions{QStringLiteral("_231(12)"), true});
    ASSERT_TRUE(store.storeSheet(sheet(folder, QStringLiteral("1201"))));
    auto again = store.storeSheet(sheet(folder, QStringLiteral("1201"), 1));
    ASSERT_TRUE(again) << again.error().description.toStdString();
    ASSERT_TRUE(store.storeSheet(sheet(folder, QStringLiteral("1202"))));

    // Form 1201 shows serial 1, that of the second reading.
    EXPECT_EQ(rowsOf(server.conn,
                     QStringLiteral("SELECT FRMID,DUPID,EXID,SHID,LOGINCNT FROM T6004DATA ORDER BY SRID")),
              (QStringList{QStringLiteral("1201|1|12|231|0"), QStringLiteral("1202|0|12|231|0")}));
    EXPECT_EQ(rowsOf(server.conn, QStringLiteral("SELECT COUNT(*) FROM T6004DATA WHERE READTIME IS NULL "
                                                 "OR FINTIME <> READTIME")),
              QStringList{QStringLiteral("0")});
    // The answer key, QBID and TID1 come from the key table and the reading from the sheet, which
    // is put in both RVAL and PRVALS. Block 4 was read as well, but its key row belongs to test
    // 13, so it has no row here.
    EXPECT_EQ(
        rowsOf(server.conn,
               QStringLiteral("SELECT D.FRMID,V.BLOCKID,V.QNO,V.QORDER,V.ANSKEY,V.RVAL,V.PRVALS,"
                              "V.QBID,V.TID1 FROM T6005VALUES V JOIN T6004DATA D ON D.SRID=V.SRID "
                              "ORDER BY V.VLID")),
        (QStringList{QStringLiteral("1201|1|1|1|A|A|A|5|9"), QStringLiteral("1201|2|2|2|C|BD|BD|6|0"),
                     QStringLiteral("1202|1|1|1|A|A|A|5|9"), QStringLiteral("1202|2|2|2|C|BD|BD|6|0")}));

    // Every value row of the reading store is unjudged ("X", 0); the online
    // rows start unmarked and untimed, and carry the sheet row's file and time.
    EXPECT_EQ(rowsOf(server.conn, QStringLiteral("SELECT DISTINCT RES,MRK FROM \"TBLVALUES_231(12)\"")),
              QStringList{QStringLiteral("X|0")});
    EXPECT_EQ(
        rowsOf(server.conn,
               QStringLiteral("SELECT DISTINCT COALESCE(RES,'null'),MRK,EXTMRK,QTIME,QSTATUS,QTID,TID2,TID5 "
                              "FROM T6005VALUES")),
        QStringList{QStringLiteral("null|0|0|0|0|0|0|0")});
    // The join goes by form and serial, so 1201 meets its second sheet row and not the first, and
    // its file and time are compared with that one. The serial is cast because the online table
    // keeps it as text, and the read time because the two columns differ in type.
    EXPECT_EQ(
        rowsOf(server.conn,
               QStringLiteral("SELECT O.FRMID,O.FILENM=D.FILENM,O.READTIME=CAST(D.READTIME AS TIMESTAMP),"
                              "O.MYEMK,O.MYFMK,O.MYPRTILE,COALESCE(O.DTERRTAG,'null') FROM T6004DATA O "
                              "JOIN \"TBLDATA_231(12)\" D ON D.FRMID=O.FRMID AND "
                              "CAST(D.DUPID AS VARCHAR(255))=O.DUPID ORDER BY O.SRID")),
        (QStringList{QStringLiteral("1201|true|true|0|0|0|null"),
                     QStringLiteral("1202|true|true|0|0|0|null")}));
}

TEST(ValueDatabaseStore, OlderTablesGainTheReadNumberAndSheetsWithoutInfoShareNumberOne)
{
    SheetFolder folder;
    EngineDatabase lite(SqlEngine::Sqlite);
    QSqlQuery q(lite.conn.database());
    // A table as described by the test's name: it has the other columns but no SHEETREADID, which
    // the store has to add before it can write.
    ASSERT_TRUE(q.exec(
        QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                       "STN INTEGER, STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, "
                       "C3N INTEGER, C3S TEXT, FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT)")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TBLDATA (ID,SHEETID,FRMID,BLKNM,READVAL) VALUES "
                                      "(7,231,'old','1','A')")));
    StoreTemplate t;
    t.firstSheetId = Sheet;
    // The page has no Info block, so both sheets get read number 1. The other values of the read
    // sheet have no row in this layout and are left out.
    t.rows = {row("1", "QUESTION", 0), row("2", "QUESTION", 0)};
    ValueDatabaseStore store(lite.conn, t, images(folder, 0, false));
    auto first = store.storeSheet(sheet(folder, QStringLiteral("1201")));
    auto second = store.storeSheet(sheet(folder, QStringLiteral("1202")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 1);
    // The old row keeps its ID and has no read number, shown as nothing after the last bar. New
    // rows go on from the largest ID, 7, so two sheets of two questions take 8 to 11.
    EXPECT_EQ(
        rowsOf(lite.conn, QStringLiteral("SELECT ID,FRMID,STS,SHEETREADID FROM TBLDATA ORDER BY ID")),
        (QStringList{QStringLiteral("7|old||"), QStringLiteral("8|1201|1|1"), QStringLiteral("9|1201|2|1"),
                     QStringLiteral("10|1202|1|1"), QStringLiteral("11|1202|2|1")}));
    // The picture table is made as well, although no pictures are stored.
    EXPECT_TRUE(database().tableExists(QStringLiteral("TBLPHOTO"), lite.conn));
}
