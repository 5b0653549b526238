#include "layout/SheetUnits.h"
#include "layout/CMOMR.h"
#include "layout/SheetGeometry.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

struct ConversionCase
{
    float twipsPerPixel;
    float dots;   // PX2TW argument and TW2PX result
    float twips;  // PX2TW result and TW2PX argument
    float inches; // IN2PX argument and PX2IN result
    float inchDots;
};

TEST(SheetUnits, ConversionsAtTheScreensPixelSize)
{
    const ConversionCase cases[] = {
        {15, 300, 1440, 1, 300},                             // the usual screen: 300 dots an inch
        {12, 375, 1440, 1, 375},                             // a finer screen: 375 dots an inch
        {15, 1, 4.8f, 2.5f, 750},                            // one dot is 4.8 twips
        {15, 0, 0, 0, 0},         {15, -50, -240, -1, -300}, // margins left of the grid are negative
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tpp " << c.twipsPerPixel << " dots " << c.dots);
        const SheetUnits u(c.twipsPerPixel);
        EXPECT_FLOAT_EQ(u.PX2TW(c.dots), c.twips);
        EXPECT_FLOAT_EQ(u.TW2PX(c.twips), c.dots);
        EXPECT_FLOAT_EQ(u.IN2PX(c.inches), c.inchDots);
        EXPECT_FLOAT_EQ(u.PX2IN(c.inchDots), c.inches);
    }
}

TEST(SheetUnits, RoundTripsAndTheSharedInstance)
{
    const SheetUnits u(15);
    for (float inches : {0.5f, 8.27f, 11.69f})
        EXPECT_NEAR(u.PX2TW(u.IN2PX(inches)), inches * 1440, 1e-2);
    // No screen in this test program: the usual 15 twips per pixel.
    EXPECT_FLOAT_EQ(SheetUnits::screenTwipsPerPixelX(), 15.0f);
    EXPECT_FLOAT_EQ(GCMOMR().PX2TW(300), 1440.0f);
    EXPECT_FLOAT_EQ(CMOMR(SheetUnits(12)).IN2PX(1), 375.0f);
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
        g.GSHTWD = 30;
        g.GSHTHT = 40;
        g.GBXDISTH = c.spacing;
        g.GBXDISTV = c.spacing;
        g.GBXWDTH = {c.percent, c.percent};
        g.derive();
        EXPECT_EQ(g.GBUBWD, c.bubble) << c.spacing;
        EXPECT_EQ(g.GBUBHT, c.bubble) << c.spacing;
        EXPECT_FLOAT_EQ(g.GGRIDWD, 30 * c.spacing);
        EXPECT_FLOAT_EQ(g.GGRIDHT, 40 * c.spacing);
    }
}

TEST(SheetGeometry, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
    EXPECT_DOUBLE_EQ(roundHalfEven(40.125, 2), 40.12);
    EXPECT_DOUBLE_EQ(roundHalfEven(40.135, 2), 40.14);
    EXPECT_DOUBLE_EQ(roundHalfEven(33.333, 2), 33.33);
}

TEST(SheetGeometry, FromABuiltInSheetRow)
{
    auto rs = GCMOMR().fSHEET(232);
    ASSERT_TRUE(rs.ok());
    rs->moveFirst();
    const SheetGeometry g = SheetGeometry::fromSheetRow(*rs, 100, 80);
    EXPECT_EQ(g.GSHID, 232);
    EXPECT_EQ(g.GSHNM, "Kelvard 100 2011 A");
    EXPECT_EQ(g.GSHMRGL, 100);
    EXPECT_EQ(g.GSHMRGT, 80);
    EXPECT_EQ(g.GSHTWD, 750);
    EXPECT_EQ(g.GSHTHT, 1055);
    EXPECT_FLOAT_EQ(g.GBXDISTH, 33);
    EXPECT_FLOAT_EQ(g.GBXDISTV, 20);
    EXPECT_EQ(g.GMAXBLOCK, 102);
    EXPECT_FLOAT_EQ(g.GGRIDWD, 750 * 33);
    EXPECT_EQ(g.GBUBWD, 4); // 12 % of 33 = 3.96
    EXPECT_EQ(g.GBUBHT, 2); // 10 % of 20
}

} // namespace
