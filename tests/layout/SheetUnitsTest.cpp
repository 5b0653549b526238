/*
 * Checks the conversions between sheet dots, twips, inches and screen pixels, and the grid and
 * bubble sizes of a sheet. The conversion tables test a function and its inverse from the same
 * row. SheetDrawing must give the same results as the SheetUnits it is built with. SheetGeometry
 * is filled in two ways: field by field followed by deriveSizes, or from a built-in sheet row.
 */
#include "layout/SheetUnits.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetDrawing.h"
#include "layout/SheetGeometry.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A row must hold in both directions: twips are dots × 4.8 and inchDots are inches × 300. The two
// pairs are independent, so 1 dot can stand beside 2.5 inches.
struct ConversionCase
{
    float twipsPerPixel;
    float dots;   // dotsToTwips argument and twipsToDots result
    float twips;  // dotsToTwips result and twipsToDots argument
    float inches; // inchesToDots argument and dotsToInches result
    float inchDots;
};

// A sheet is 300 dots an inch on every screen; the screen's pixel size
// scales only the designer's view of it.
TEST(SheetUnits, SheetDotsAreAThreeHundredthOfAnInchOnEveryScreen)
{
    const ConversionCase cases[] = {
        {15, 300, 1440, 1, 300},                             // the usual screen
        {12, 300, 1440, 1, 300},                             // a finer screen: still 300 dots an inch
        {15, 1, 4.8f, 2.5f, 750},                            // one dot is 4.8 twips
        {15, 0, 0, 0, 0},         {15, -50, -240, -1, -300}, // margins left of the grid are negative
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tpp " << c.twipsPerPixel << " dots " << c.dots);
        const SheetUnits u(c.twipsPerPixel);
        EXPECT_FLOAT_EQ(u.dotsToTwips(c.dots), c.twips);
        EXPECT_FLOAT_EQ(u.twipsToDots(c.twips), c.dots);
        EXPECT_FLOAT_EQ(u.inchesToDots(c.inches), c.inchDots);
        EXPECT_FLOAT_EQ(u.dotsToInches(c.inchDots), c.inches);
    }

    // Dots per screen pixel are the twips per pixel divided by the 4.8 twips of a dot: 15 / 4.8 =
    // 3.125, so 300 dots take 96 pixels; at 12 it is 2.5 and they take 120.
    const struct
    {
        float twipsPerPixel, dots, pixels;
    } view[] = {{15, 300, 96}, {12, 300, 120}, {15, 3.125f, 1}, {12, 2.5f, 1}};
    for (const auto& v : view) {
        const SheetUnits u(v.twipsPerPixel);
        EXPECT_FLOAT_EQ(u.dotsToScreenPixels(v.dots), v.pixels) << v.twipsPerPixel;
        EXPECT_FLOAT_EQ(u.screenPixelsToDots(v.pixels), v.dots) << v.twipsPerPixel;
    }
}

TEST(SheetUnits, RoundTripsAndTheDefaultDrawing)
{
    const SheetUnits u(15);
    // Two float conversions in a row may each round, hence a tolerance: 8.27 inches are 2481 dots,
    // then 11908.8 twips.
    for (float inches : {0.5f, 8.27f, 11.69f})
        EXPECT_NEAR(u.dotsToTwips(u.inchesToDots(inches)), inches * 1440, 1e-2);
    // The offscreen screen of this test program has 96 pixels an inch.
    EXPECT_FLOAT_EQ(SheetUnits::screenTwipsPerPixel(), 15.0f);
    EXPECT_FLOAT_EQ(SheetDrawing().dotsToTwips(300), 1440.0f);
    EXPECT_FLOAT_EQ(SheetDrawing(SheetUnits(12)).inchesToDots(1), 300.0f);
}

TEST(SheetGeometry, DerivedGridAndBubbleSizes)
{
    struct Case
    {
        float spacing;
        float percent;
        int bubble;
    } cases[] = {
        {60, 70, 42},  {61, 70, 43}, // 42.7 rounded
        {55, 70, 38},                // 38.5: halves to the even neighbour
        {65, 70, 46},                // 45.5
        {50, 100, 50},
    };
    for (const Case& c : cases) {
        SheetGeometry g;
        g.gridColumns = 30;
        g.gridRows = 40;
        g.spacingX = c.spacing;
        g.spacingY = c.spacing;
        g.bubblePercent = {c.percent, c.percent};
        // Has to follow the assignments above, since the grid and bubble sizes are computed from
        // them.
        g.deriveSizes();
        EXPECT_EQ(g.bubbleWidth, c.bubble) << c.spacing;
        EXPECT_EQ(g.bubbleHeight, c.bubble) << c.spacing;
        EXPECT_FLOAT_EQ(g.gridWidth, 30 * c.spacing);
        EXPECT_FLOAT_EQ(g.gridHeight, 40 * c.spacing);
    }
}

TEST(SheetGeometry, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
    // The second argument is the number of decimals. 40.125 lies midway between 40.12 and 40.13
    // and takes the even last digit; 40.135 goes up to 40.14 by the same rule.
    EXPECT_DOUBLE_EQ(roundHalfEven(40.125, 2), 40.12);
    EXPECT_DOUBLE_EQ(roundHalfEven(40.135, 2), 40.14);
    EXPECT_DOUBLE_EQ(roundHalfEven(33.333, 2), 33.33);
}

TEST(SheetGeometry, FromABuiltInSheetRow)
{
    auto rs = BuiltInLayouts::sheetRows(232);
    ASSERT_TRUE(rs.ok());
    rs->MoveFirst();
    // The margins come from the caller, not from the row: 100 and 80 return as marginLeft and
    // marginTop.
    const auto read = SheetGeometry::fromSheetRecord(*rs, 100, 80);
    ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
    const SheetGeometry& g = *read;
    EXPECT_EQ(g.sheetId, 232);
    EXPECT_EQ(g.title, "Kelvard 100 2011 A");
    EXPECT_EQ(g.marginLeft, 100);
    EXPECT_EQ(g.marginTop, 80);
    EXPECT_EQ(g.gridColumns, 22);
    EXPECT_EQ(g.gridRows, 52);
    EXPECT_FLOAT_EQ(g.spacingX, 99);
    EXPECT_FLOAT_EQ(g.spacingY, 60);
    EXPECT_EQ(g.maxBlock, 102);
    EXPECT_FLOAT_EQ(g.gridWidth, 22 * 99);
    EXPECT_EQ(g.bubbleWidth, 69);  // 70 % of 99 = 69.3
    EXPECT_EQ(g.bubbleHeight, 42); // 70 % of 60
    EXPECT_EQ(g.marginsText, "10,10,10,10;7,7;1");
}

} // namespace
