/*
 * Checks the arithmetic that turns layout measures, in dots of 1/300 inch, into pixel rectangles
 * on a scanned page, and what is done with them: cutting a field out, turning it upright and
 * outlining it on the raster. The expected numbers are worked out by hand, so a changed margin or
 * rounding rule shows up here.
 */
#include "recognition/fields/FieldGeometry.h"

#include "TestImages.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::fields;
namespace ti = vendrel::testimages;

namespace {

TEST(FieldRectangle, insideForPrintedTextAndBarcodesWithFrameForBoxes)
{
    FieldPlacement p;
    p.blockX = 100;
    p.blockY = 200;
    p.width = 300; // one inch: 100 pixels at 100 dpi
    p.height = 90;
    p.scale = 1;
    // The field is 100 by 30 pixels. Inside moves each edge in by 2 (100 - 4 = 96), WithFrame
    // moves it out by 2 (104), and WithQuietZone out by 10 (120).
    EXPECT_EQ(fieldRectangle(p, FieldCut::Inside), QRect(102, 202, 96, 26));
    EXPECT_EQ(fieldRectangle(p, FieldCut::WithFrame), QRect(98, 198, 104, 34));
    EXPECT_EQ(fieldRectangle(p, FieldCut::WithQuietZone), QRect(90, 190, 120, 50));
    // Margins grow with the scale, 2 to 4 and 10 to 20, but the block position is already in
    // scaled pixels, so it is doubled by hand.
    p.scale = 2;
    p.blockX = 200;
    p.blockY = 400;
    EXPECT_EQ(fieldRectangle(p, FieldCut::Inside), QRect(204, 404, 192, 52));
    EXPECT_EQ(fieldRectangle(p, FieldCut::WithQuietZone), QRect(180, 380, 240, 100));
}

TEST(FieldRectangle, followsTheSkewOfThePage)
{
    FieldPlacement p;
    p.blockX = 100;
    p.blockY = 200;
    p.width = 300;
    p.height = 90;
    p.slopeX = 0.01;
    p.slopeY = -0.02;
    // The stretch acts only on the slope term; the size stays 96 by 26.
    p.stretchX = 0.5;
    p.stretchY = 0;
    // FX = 100 + 200 * 0.01 = 102; FY = 200 + 100 * -0.02 * 1.5 = 197.
    EXPECT_EQ(fieldRectangle(p, FieldCut::Inside), QRect(104, 199, 96, 26));
}

TEST(FieldRectangle, roundsHalvesToEven)
{
    FieldPlacement p;
    p.blockX = 0.5;
    p.blockY = 1.5;
    p.width = 27;
    p.height = 27;
    p.scale = 1.5; // 2 * 1.5 = 3: left 3.5 → 4, top 4.5 → 4; (9 - 4) * 1.5 = 7.5 → 8
    // The top edge decides: rounding halves up would turn 4.5 into 5, while 3.5 and 7.5 go up
    // under either rule.
    EXPECT_EQ(fieldRectangle(p, FieldCut::Inside), QRect(4, 4, 8, 8));
}

TEST(PictureBlockRectangle, fromTheFirstIndexMark)
{
    PictureBlockPlacement p;
    p.cornerX = 20;
    p.cornerY = 30;
    p.boxX = 300;
    p.boxY = 600;
    p.width = 303;
    p.height = 153;
    // 300 dots are 100 pixels, added to the corner at 20. The size comes out one pixel short of
    // 303 / 3 = 101 and 153 / 3 = 51.
    EXPECT_EQ(pictureBlockRectangle(p), QRect(120, 230, 100, 50));
    p.dpi = 200;
    p.deviationX = 0.01;
    // The corner is in pixels and is not rescaled: 20 + 200, plus 2 for the deviation, gives 222.
    EXPECT_EQ(pictureBlockRectangle(p), QRect(222, 430, 200, 100));
}

TEST(CutField, copiesUnscaledAndIsWhiteOutsideTheImage)
{
    GreyImage sheet = ti::blank(50, 40);
    ti::fill(sheet, 10, 10, 5, 5, 0);
    const GreyImage cut = cutField(sheet, QRect(8, 8, 10, 10));
    ASSERT_EQ(cut.width, 10);
    ASSERT_EQ(cut.height, 10);
    EXPECT_EQ(cut.row(2)[2], 0);
    EXPECT_EQ(cut.row(1)[1], 255);
    // Only the top left 5 by 5 pixels of this cut lie on the black sheet; the rest is filled with
    // white.
    const GreyImage outside = cutField(ti::blank(50, 40, 100, 0), QRect(45, 35, 10, 10));
    EXPECT_EQ(outside.row(0)[0], 0);
    EXPECT_EQ(outside.row(9)[9], 255);
    EXPECT_TRUE(cutField(sheet, QRect(0, 0, 0, 5)).isNull());
    EXPECT_TRUE(cutField(sheet, QRect(0, 0, -3, 5)).isNull());
    // A cut wholly off the sheet still has its full size, whereas an empty or negative rectangle
    // gives a null image.
    EXPECT_EQ(cutField(sheet, QRect(-100, -100, 4, 4)).pixels, std::vector<std::uint8_t>(16, 255));
}

TEST(RotatedField, byTheReadAngle)
{
    // 3 x 2 with a black pixel at the top right.
    GreyImage field = ti::blank(3, 2);
    field.row(0)[2] = 0;
    auto blackAt = [](const GreyImage& g) {
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.row(y)[x] == 0) return QPoint(x, y);
        // No expected point is (-1, -1), so a lost pixel fails the comparison.
        return QPoint(-1, -1);
    };
    EXPECT_EQ(blackAt(rotatedField(field, 0)), QPoint(2, 0));
    // A negative angle leaves the field as it is.
    EXPECT_EQ(blackAt(rotatedField(field, -90)), QPoint(2, 0));
    const GreyImage ccw = rotatedField(field, 90);
    EXPECT_EQ(QSize(ccw.width, ccw.height), QSize(2, 3));
    EXPECT_EQ(blackAt(ccw), QPoint(0, 0));
    EXPECT_EQ(blackAt(rotatedField(field, 180)), QPoint(0, 1));
    const GreyImage cw = rotatedField(field, 270);
    EXPECT_EQ(QSize(cw.width, cw.height), QSize(2, 3));
    EXPECT_EQ(blackAt(cw), QPoint(1, 2));
    // A slanted turn enlarges the picture, and the new corners must be white, or they would read
    // as ink.
    const GreyImage tilted = rotatedField(ti::blank(40, 20), 45);
    EXPECT_GT(tilted.width, 40);
    EXPECT_EQ(std::count(tilted.pixels.begin(), tilted.pixels.end(), 255), qsizetype(tilted.pixels.size()));
}

TEST(DrawFieldOutline, drawsTheFourSidesInside)
{
    SheetRaster working(30, 30);
    drawFieldOutline(working, QRect(5, 6, 10, 8), SheetRaster::Blue);
    EXPECT_EQ(working.ink(5, 6), SheetRaster::Blue);
    // The right and bottom sides lie at x + width and y + height, one pixel beyond QRect's own
    // right() and bottom().
    EXPECT_EQ(working.ink(15, 14), SheetRaster::Blue);
    EXPECT_EQ(working.ink(10, 14), SheetRaster::Blue);
    EXPECT_EQ(working.ink(10, 10), SheetRaster::White);
    EXPECT_EQ(working.ink(16, 10), SheetRaster::White);
    drawFieldOutline(working, QRect(25, 25, 20, 20), SheetRaster::Green); // partly outside: no harm
    EXPECT_EQ(working.ink(25, 29), SheetRaster::Green);
}

} // namespace
