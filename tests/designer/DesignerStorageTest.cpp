// The designer window's reads and writes on both engines: its settings
// with a layout's own options, the gallery's rows and the layout list, and
// the property panel's update in one transaction.

#include "designer/DesignerSettings.h"
#include "designer/DesignerTestSupport.h"
#include "designer/LayoutGallery.h"
#include "designer/LayoutPictures.h"
#include "designer/LayoutProperties.h"

namespace vendrel {
namespace {

using test::DesignerDatabaseTest;

// Each test here runs once per SQL engine. The base fixture empties the layout tables, and the
// tests put rows in place with plain SQL through addSheet, addBlock and the helpers below. The
// designer's loading and updating functions then work on data.db, and their results, or the rows
// read back, are compared with literal values. Within a test the steps build on each other:
// settings and rows changed early stay in force for the later checks.
class DesignerStorage : public DesignerDatabaseTest
{
protected:
    // This is an UPDATE, so it changes a row that is already there and cannot bring back one a
    // test has deleted.
    void setSetting(int id, const QString& value)
    {
        ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?", {value, id}));
    }
    // The sheet row must exist first, so call addSheet before this.
    void setThumbnail(qint64 id, const QByteArray& bytes)
    {
        ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHTIMG1=? WHERE SHEETID=?", {bytes, id}));
    }
    // It returns a value, so it cannot use ASSERT_TRUE, which needs a void function. A failed
    // encoding is recorded by EXPECT_TRUE and yields an empty array.
    static QByteArray pagePicture()
    {
        auto gif = encodeGif(drawLayoutThumbnail(newLayoutDocument(*pagePreset(0), 100, 100)));
        EXPECT_TRUE(gif.ok());
        return gif.ok() ? *gif : QByteArray();
    }
};

TEST_P(DesignerStorage, SettingsAndALayoutsOwnOptions)
{
    // A face without a size gets 5, and a margin text without a comma gives 100,100 whatever its
    // number. In "abc,60.5" the part that is no number becomes 0 and 60.5 becomes 60.
    const struct
    {
        const char* face;
        const char* margin;
        const char* fontName;
        int fontSize, left, top;
    } cases[] = {{"Arial", "50,60", "Courier New", 5, 50, 60},
                 {"Arial,7", "70", "Arial", 7, 100, 100},
                 {"Times New Roman,9", "abc,60.5", "Times New Roman", 9, 0, 60},
                 {"Courier New,5", "80.5, 90", "Courier New", 5, 80, 90}};
    for (const auto& c : cases) {
        setSetting(35, QString::fromLatin1(c.face));
        setSetting(41, QString::fromLatin1(c.margin));
        auto s = loadDesignerSettings(data.db);
        ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
        EXPECT_EQ(s->labelFontName, QString::fromLatin1(c.fontName)) << c.face;
        EXPECT_EQ(s->labelFontSize, c.fontSize) << c.face;
        EXPECT_EQ(s->marginLeft, c.left) << c.margin;
        EXPECT_EQ(s->marginTop, c.top) << c.margin;
    }

    // A layout's item 41 wins over the program's; one without options keeps them.
    setSetting(41, "50,60");
    addSheet(1234001);
    addSheet(1234002);
    // Items are framed by ¦, with ¡ between the number and the value. Both characters lie outside
    // ASCII, hence fromUtf8.
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETOPTS=? WHERE SHEETID=1234001",
                          {QString::fromUtf8("¦S035¡Arial,7¦S041¡80,90¦S052¡1¦")}));
    // The loop's last case left font "Courier New,5" in force, so Arial below can only come from
    // the layout's own options.
    const DesignerSettings program = *loadDesignerSettings(data.db);
    auto own = withLayoutOptions(program, data.db, 1234001);
    ASSERT_TRUE(own.ok()) << own.error().description.toStdString();
    EXPECT_EQ(own->marginLeft, 80);
    EXPECT_EQ(own->marginTop, 90);
    EXPECT_EQ(own->labelFontName, "Arial");
    EXPECT_EQ(own->exportType, 1);
    EXPECT_EQ(withLayoutOptions(program, data.db, 1234002)->marginLeft, 50);
    EXPECT_EQ(withLayoutOptions(program, data.db, 0)->marginTop, 60);
    // A layout's own margin with a bad part is an error, whereas the program's setting "abc,60.5"
    // above was read with 0 in its place.
    EXPECT_FALSE(withSheetOptions(program, QString::fromUtf8("¦S041¡80,x¦")).ok());

    // A size that is no number, and a missing row, are named.
    setSetting(35, "Arial,big");
    auto bad = loadDesignerSettings(data.db);
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().description.contains("35")) << bad.error().description.toStdString();
    ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=54"));
    // Item 35 is made valid again so that the deleted row 54 is the one fault left to report.
    setSetting(35, "Arial,7");
    auto missing = loadDesignerSettings(data.db);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().description.contains("602/54")) << missing.error().description.toStdString();
}

// The gallery shows the site's layouts and those of the prefixes 101 and
// 112 that have a page picture, newest first; the list shows them all.
TEST_P(DesignerStorage, GalleryAndListRows)
{
    // 1234002 gets no picture and so tests the picture rule. 1000001 and 231 do get one, so only
    // their prefixes can keep them out.
    for (qint64 id : {1234001, 1234002, 101005, 112003, 1000001, 231})
        addSheet(id, QStringLiteral("L%1").arg(id));
    const QByteArray picture = pagePicture();
    for (qint64 id : {1234001, 101005, 112003, 1000001, 231})
        setThumbnail(id, picture);
    // The two QUESTION blocks make QUE:2 and NAME alone makes BLK:1. Info, Info1 and the block
    // with a NULL name count in neither.
    addBlock(1234001, 1, "QUESTION", 60, 60, 4, 10, 0);
    addBlock(1234001, 2, "QUESTION", 400, 60, 4, 10, 0);
    addBlock(1234001, 3, "Info", 800, 60, 6, 10, 1);
    addBlock(1234001, 4, "Info1", 1200, 60, 2, 10, 1);
    addBlock(1234001, 5, "NAME", 60, 1200, 20, 26, 3);
    addBlock(1234001, 6, QVariant(), 60, 2400, 1, 1, 0);
    ASSERT_TRUE(
        data.exec("UPDATE T600SHEET SET DTCREAT='03.12.2026 14:05:00', UPTM2=NULL WHERE SHEETID=1234001"));

    auto gallery = loadGalleryEntries(data.db, 1234);
    ASSERT_TRUE(gallery.ok()) << gallery.error().description.toStdString();
    std::vector<qint64> ids;
    for (const GalleryEntry& e : *gallery)
        ids.push_back(e.sheetId);
    EXPECT_EQ(ids, (std::vector<qint64>{1234001, 112003, 101005}));
    const GalleryEntry& first = gallery->front();
    EXPECT_EQ(first.thumbnail, picture);
    EXPECT_EQ(tileCaption(first), "1234001-L1234001\r\n( QUE:2    BLK:1 )");
    EXPECT_EQ(tileStamps(first), "CREATED : 03.12.2026 14:05:00\r\nMODIFIED : n/a\r\nUPLOADED : n/a\r\n"
                                 "DOWNLOADED : n/a");
    EXPECT_FALSE(decodeThumbnail(first.thumbnail).isNull());
    EXPECT_EQ(decodeThumbnail(first.thumbnail).width(), 198); // 794 / 4 = 198.5, to even
    EXPECT_TRUE(decodeThumbnail(QByteArray("GIF89a broken")).isNull());

    auto list = loadLayoutList(data.db, 1234);
    ASSERT_TRUE(list.ok());
    QStringList texts;
    for (const LayoutListEntry& e : *list)
        texts << e.text;
    EXPECT_EQ(texts,
              (QStringList{"1234002-L1234002", "1234001-L1234001", "112003-L112003", "101005-L101005"}));

    // Stored with type 0, and only now, so that it does not appear in the list compared above.
    addSheet(1234003, "Old", 0);
    EXPECT_TRUE(*isDuplicableLayout(data.db, 1234001));
    EXPECT_FALSE(*isDuplicableLayout(data.db, 1234003));
}

// Apply stores the block positions and the sheet row together; a failure
// on the way leaves both as they were.
TEST_P(DesignerStorage, LayoutUpdateInOneTransaction)
{
    addSheet(1234001, "Before");
    addBlock(1234001, 1, "NAME", 120, 180, 4, 10, 0);
    addBlock(1234001, 2, "CODE", 300, 180, 4, 10, 0);
    LayoutProperties p;
    p.title = "After";
    // 60.125 is exact in a float and lies halfway between two hundredths; it is expected back as
    // 60.12, the even neighbour.
    p.spacingX = 60.125f;
    p.spacingY = 70;
    p.columns = 38;
    p.rows = 45;
    p.bubbleWidth = 65;
    p.bubbleHeight = 60;
    p.indexWidth = 9;
    p.indexHeight = 8;
    p.numericStart = 1;

    const QString before = data.rows("SELECT SHEETNM, SHTWD, SHEETDPI FROM T600SHEET").join(";");
    // Block 1 is valid and block 2 is not, so finding 120|180 unchanged shows that the good
    // position was not kept on its own.
    ASSERT_FALSE(
        updateLayoutProperties(data.db, 1234001, p, {{1, 0, "240", "360"}, {2, 0, "abc", "1"}}).ok());
    EXPECT_EQ(data.rows("SELECT BOXX, BOXY FROM T600BLOCK ORDER BY BLOCKID"),
              (QStringList{"120|180", "300|180"}));
    EXPECT_EQ(data.rows("SELECT SHEETNM, SHTWD, SHEETDPI FROM T600SHEET").join(";"), before);

    // Block 2 is not in this list and must keep its stored 300|180.
    const Status st = updateLayoutProperties(data.db, 1234001, p, {{1, 0, "240", "360.5"}});
    ASSERT_TRUE(st.ok()) << st.error().description.toStdString();
    EXPECT_EQ(data.rows("SELECT BOXX, BOXY FROM T600BLOCK ORDER BY BLOCKID"),
              (QStringList{"240|360.5", "300|180"}));
    // In SHEETDPI the middle pair 9,8 is the index width and height, and the last 1 is
    // numericStart. The leading 10,10,10,10 is as addSheet stored it.
    EXPECT_EQ(data.rows("SELECT SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, SHEETTYPE, SHEETDPI "
                        "FROM T600SHEET"),
              (QStringList{"After|65|60|38|45|60.12|70|1|10,10,10,10;9,8;1"}));
}

// The engine given here reaches the fixture's database through GetParam(), and its name becomes
// the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Engines, DesignerStorage, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
