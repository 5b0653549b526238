// A margin line let go over the sheet picture: the margins it leaves and the
// SHEETDPI text they are stored in.

#include "reading/SheetMargins.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

TEST(SheetMargins, ALineLetGoSetsOnlyItsOwnMargin)
{
    // Picture 850 x 1100; margins in force left 10, right 20, top 30, bottom 40.
    const Margins before{10, 20, 30, 40};
    struct Case
    {
        const char* what;
        MarginUpdate update;
        Margins after;
    } cases[] = {
        {"left line at 25", {25, 0, 0, 0}, {25, 20, 30, 40}},
        {"left line dragged out to the left", {-7, 0, 0, 0}, {1, 20, 30, 40}},
        {"left line let go at 0 changes nothing", {0, 0, 0, 0}, before},
        {"right line at 800", {0, 800, 0, 0}, {10, 50, 30, 40}},
        {"right line past the right edge", {0, 870, 0, 0}, {10, 1, 30, 40}},
        {"right line at or left of 0 changes nothing", {0, -5, 0, 0}, before},
        {"top line at 60", {0, 0, 60, 0}, {10, 20, 60, 40}},
        {"bottom line at 1000", {0, 0, 0, 1000}, {10, 20, 30, 100}},
        {"bottom line below the picture", {0, 0, 0, 1200}, {10, 20, 30, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marginsAfterDrag(before, c.update, 850, 1100), c.after) << c.what;
}

TEST(SheetMargins, TheFirstPagesMarginsAreStoredInItsSheetRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection db = Connection::openSqlite(dir.filePath("data.mdb"), nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("CREATE TABLE T600SHEET (SHEETID INTEGER, SHEETDPI TEXT)"));
    ASSERT_TRUE(q.exec("INSERT INTO T600SHEET VALUES (7, '10,10,10,10;7,7;1'), (8, '10,10,10,10;9,9;0')"));

    SheetRow sheet;
    sheet.sheetId = 7;
    sheet.sheetDpi = "10,10,10,10;7,7;1";
    PageGeometry page;
    page.indexWidth = 7;
    page.indexHeight = 7;
    page.digitStart = 1;
    // Pixels at a working resolution of 150: 45 px = 30 hundredths; 16 px =
    // 10.67 -> 11; 14 px = 9.33 -> 9.
    setPageMargins(page, Margins{14, 16, 45, 150}, 150);
    EXPECT_EQ(sheetDpiText(page), "30,100,9,11;7,7;1");
    ASSERT_TRUE(storeSheetMargins(db, 7, page).ok());

    ASSERT_TRUE(q.exec("SELECT SHEETID, SHEETDPI FROM T600SHEET ORDER BY SHEETID"));
    ASSERT_TRUE(q.next());
    sheet.sheetDpi = q.value(1).toString();
    EXPECT_EQ(sheet.sheetDpi, "30,100,9,11;7,7;1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), "10,10,10,10;9,9;0") << "the other sheet keeps its text";

    // The text reads back as the same margins when the sheet is loaded again.
    sheet.spacingH = 30;
    sheet.spacingV = 30;
    sheet.gridColumns = 10;
    sheet.gridRows = 10;
    auto again = pageGeometryFromSheet(sheet);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->marginTop, 30);
    EXPECT_EQ(again->marginBottom, 100);
    EXPECT_EQ(again->marginLeft, 9);
    EXPECT_EQ(again->marginRight, 11);

    // A built-in layout has no row: nothing is written, and that is no error.
    EXPECT_TRUE(storeSheetMargins(db, 231, page).ok());
}
