/*
 * Tests that sheet rows, block rows and geometries holding impossible numbers are refused with a
 * message that gives the field and its value. Each test first shows that a good value passes, then
 * runs a table of cases in which a small function spoils a fresh copy. Sheets enter through
 * SheetGeometry::fromSheet, blocks through validateLayout and drawSheetImage, and finished
 * geometries through validateGeometry. Messages are matched by fragment, so a case may leave out
 * the text before the field.
 */
#include "layout/LayoutValidation.h"
#include "layout/SheetImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vendrel;

namespace {

// A NaN makes every ordered comparison false, so a range check that only asks "too small or too
// large" would let it pass.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

LayoutSheet goodSheet()
{
    LayoutSheet s;
    s.SheetID = 1000001;
    s.BxWdth = 70;
    s.BxHght = 70;
    s.ShtWd = 30;
    s.ShtHt = 40;
    s.BxDistH = 60;
    s.BxDistV = 60;
    s.SheetDPI = "10,10,10,10;7,7;1";
    return s;
}

// The type decides the size limits: the cases below expect 1 to 999 cells for type 1 and 1 to 9999
// dots for type 4. The 4 by 10 set here lies within both.
LayoutBlock goodBlock(int type = 0)
{
    LayoutBlock b;
    b.SheetID = 1000001;
    b.BlockID = 3;
    b.name = "QUESTION";
    b.BoxX = 120;
    b.BoxY = 240;
    b.across = 4;
    b.down = 10;
    b.Blocktype = type;
    return b;
}

// Impossible sheet rows are refused with the field and the value, and never
// reach the whole-number conversions of the geometry.
TEST(LayoutValidation, SheetRowsWithImpossibleNumbers)
{
    // 3e9 and 1e12 are finite and positive but exceed the largest 32-bit int, 2147483647, so
    // checking sign and infinity alone would miss them.
    struct Case
    {
        std::function<void(LayoutSheet&)> spoil;
        const char* message;
    } cases[] = {
        {[](LayoutSheet& s) { s.BxDistH = kNan; }, "Layout 1000001: the horizontal spacing BxDistH is nan"},
        {[](LayoutSheet& s) { s.BxDistV = -20; }, "the vertical spacing BxDistV is -20"},
        {[](LayoutSheet& s) { s.BxDistV = 0; }, "BxDistV is 0"},
        {[](LayoutSheet& s) { s.BxDistH = 1e12; }, "BxDistH is 1e+12"},
        {[](LayoutSheet& s) { s.ShtWd = kInf; }, "the grid width ShtWd is inf"},
        {[](LayoutSheet& s) { s.ShtHt = -5; }, "the grid height ShtHt is -5"},
        {[](LayoutSheet& s) { s.ShtHt = 3e9; }, "ShtHt is 3000000000"},
        {[](LayoutSheet& s) { s.BxWdth = 0; }, "the bubble width BxWdth is 0"},
        {[](LayoutSheet& s) { s.BxHght = kNan; }, "the bubble height BxHght is nan"},
    };
    // If the unspoilt sheet were refused, the refusals below would prove nothing about the spoilt
    // field, so the test stops here.
    ASSERT_TRUE(validateSheet(goodSheet()).ok());
    ASSERT_TRUE(SheetGeometry::fromSheet(goodSheet(), 100, 100).ok());
    for (const Case& c : cases) {
        LayoutSheet s = goodSheet();
        c.spoil(s);
        const auto g = SheetGeometry::fromSheet(s, 100, 100);
        ASSERT_FALSE(g.ok()) << c.message;
        EXPECT_TRUE(g.error().description.contains(QLatin1String(c.message)))
            << g.error().description.toStdString();
    }
}

TEST(LayoutValidation, BlockRowsWithImpossibleNumbers)
{
    struct Case
    {
        int type;
        std::function<void(LayoutBlock&)> spoil;
        const char* message;
    } cases[] = {
        {0, [](LayoutBlock& b) { b.BoxX = kNan; },
         "Layout 1000001, block 3 (QUESTION): the position BoxX is nan"},
        {0, [](LayoutBlock& b) { b.BoxY = -1e7; }, "the position BoxY is -10000000"},
        {0, [](LayoutBlock& b) { b.across = -4; }, "the width Hor is -4"},
        {0, [](LayoutBlock& b) { b.down = 0; }, "the height Ver is 0"},
        {1, [](LayoutBlock& b) { b.down = 5000; }, "the height Ver is 5000; a block must be 1 to 999 cells"},
        {4, [](LayoutBlock& b) { b.across = 100000; },
         "the width Hor is 100000; a field must be 1 to 9999 dots"},
    };
    EXPECT_TRUE(validateBlock(goodBlock()).ok());
    LayoutBlock field = goodBlock(4);
    field.across = 600;
    field.down = 150;
    EXPECT_TRUE(validateBlock(field).ok()) << "a field is sized in dots";
    for (const Case& c : cases) {
        LayoutBlock b = goodBlock(c.type);
        c.spoil(b);
        // The good block stands first, so validation must go past it to reach the spoilt one. The
        // drawing below gets the spoilt block alone; equal messages show that the text does not
        // depend on the place in the list.
        const Status s = validateLayout(goodSheet(), {goodBlock(), b});
        ASSERT_FALSE(s.ok()) << c.message;
        EXPECT_TRUE(s.error().description.contains(QLatin1String(c.message)))
            << s.error().description.toStdString();
        // The sheet image refuses the layout with the same message.
        auto drawn = drawSheetImage(goodSheet(), {b});
        ASSERT_FALSE(drawn.ok());
        EXPECT_EQ(drawn.error().description, s.error().description);
    }
}

TEST(LayoutValidation, GeometrySetByHand)
{
    SheetGeometry g = *SheetGeometry::fromSheet(goodSheet(), 100, 100);
    EXPECT_TRUE(validateGeometry(g).ok());
    struct Case
    {
        // These changes are made after the sizes were derived, so bubbleHeight can disagree with
        // its spacing and percentage. Derived fields therefore need checks of their own.
        std::function<void(SheetGeometry&)> spoil;
        const char* message;
    } cases[] = {
        {[](SheetGeometry& g) { g.spacingX = float(kNan); }, "the horizontal spacing is nan"},
        {[](SheetGeometry& g) { g.spacingY = -3; }, "the vertical spacing is -3"},
        {[](SheetGeometry& g) { g.gridColumns = 0; }, "the number of grid columns is 0"},
        {[](SheetGeometry& g) { g.gridRows = 750; }, "the number of grid rows is 750"},
        {[](SheetGeometry& g) { g.marginLeft = -40; }, "the left margin is -40"},
        {[](SheetGeometry& g) { g.bubblePercent[0] = 400; }, "the bubble width is 400"},
        {[](SheetGeometry& g) { g.bubbleHeight = -12; }, "the bubble size is -12"},
        {[](SheetGeometry& g) { g.gridWidth = float(kInf); }, "the grid size is inf"},
        {[](SheetGeometry& g) {
             // Deriving again carries the NaN through the size computation first, and the message
             // must still name the percentage, not the derived bubble size.
             g.bubblePercent[1] = float(kNan);
             g.deriveSizes(); // no whole-number conversion of a NaN
         },
         "the bubble height is nan"},
    };
    for (const Case& c : cases) {
        SheetGeometry spoilt = g;
        c.spoil(spoilt);
        const Status s = validateGeometry(spoilt);
        ASSERT_FALSE(s.ok()) << c.message;
        EXPECT_TRUE(s.error().description.contains(QLatin1String(c.message)))
            << s.error().description.toStdString();
    }
}

} // namespace
