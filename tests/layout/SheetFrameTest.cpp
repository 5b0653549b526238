#include "layout/SheetFrame.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A 30 x 40 grid of 50 x 40 dot cells at (100, 80), bubbles 70 %: 35 x 28 dots.
SheetGeometry sampleGeometry(float spacingX = 50, float spacingY = 40)
{
    SheetGeometry g;
    g.marginLeft = 100;
    g.marginTop = 80;
    g.gridColumns = 30;
    g.gridRows = 40;
    g.spacingX = spacingX;
    g.spacingY = spacingY;
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    return g;
}

template <typename Real> void expectMarks(const char* precision)
{
    SCOPED_TRACE(precision);
    const MarkFrame<Real> frame = MarkFrame<Real>::inDots(sampleGeometry());
    // Half a cell outside each corner of the 1500 x 1600 dot grid.
    const double centres[4][2] = {{75, 60}, {1625, 60}, {75, 1700}, {1625, 1700}};
    const auto found = frame.markCentres();
    const auto marks = frame.marks(21, 15);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(found[i].x, centres[i][0]) << i;
        EXPECT_DOUBLE_EQ(found[i].y, centres[i][1]) << i;
        EXPECT_DOUBLE_EQ(marks[i].x, centres[i][0] - 10.5) << i;
        EXPECT_DOUBLE_EQ(marks[i].y, centres[i][1] - 7.5) << i;
        EXPECT_DOUBLE_EQ(marks[i].width, 21) << i;
        EXPECT_DOUBLE_EQ(marks[i].height, 15) << i;
    }
}

} // namespace

TEST(MarkFrame, MarksAreCentredHalfACellOutsideTheGridCorners)
{
    expectMarks<double>("double");
    expectMarks<float>("float");
}

TEST(CellGrid, CellsStepByTheSpacingAndBubblesSitInTheirMiddle)
{
    const CellGrid<double> cells = CellGrid<double>::inDots(sampleGeometry(), 300, 200);
    const struct
    {
        int row, column;
        double cellX, cellY;
    } cases[] = {{0, 0, 300, 200}, {0, 4, 500, 200}, {3, 0, 300, 320}, {2, 7, 650, 280}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
        const FramePoint<double> cell = cells.cell(c.row, c.column);
        EXPECT_DOUBLE_EQ(cell.x, c.cellX);
        EXPECT_DOUBLE_EQ(cell.y, c.cellY);
        const FrameBox<double> box = cells.cellBox(c.row, c.column);
        EXPECT_DOUBLE_EQ(box.x, c.cellX);
        EXPECT_DOUBLE_EQ(box.width, 50);
        EXPECT_DOUBLE_EQ(box.height, 40);
        // A 35 x 28 bubble leaves 7.5 and 6 dots of the cell on each side.
        const FrameBox<double> bubble = cells.bubble(c.row, c.column);
        EXPECT_DOUBLE_EQ(bubble.x, c.cellX + 7.5);
        EXPECT_DOUBLE_EQ(bubble.y, c.cellY + 6);
        EXPECT_DOUBLE_EQ(bubble.width, 35);
        EXPECT_DOUBLE_EQ(bubble.height, 28);
        const FramePoint<double> centre = cells.centre(c.row, c.column);
        EXPECT_DOUBLE_EQ(centre.x, c.cellX + 25);
        EXPECT_DOUBLE_EQ(centre.y, c.cellY + 20);
        // Moved by the inset, the cells are the bubbles.
        const FramePoint<double> corner =
            cells.movedBy(cells.bubbleInsetX(), cells.bubbleInsetY()).cell(c.row, c.column);
        EXPECT_DOUBLE_EQ(corner.x, bubble.x);
        EXPECT_DOUBLE_EQ(corner.y, bubble.y);
    }
}

TEST(timelineMarkCentres, OneMarkPerRowBetweenTheFirstAndTheLast)
{
    // 40 rows of 40 dots from 80: marks from row 2 (y 120) to row 39 (y 1600), centred in their row.
    const auto even = timelineMarkCentres(sampleGeometry());
    ASSERT_TRUE(even.has_value());
    ASSERT_EQ(even->size(), 38u);
    EXPECT_DOUBLE_EQ(even->front(), 140);
    EXPECT_DOUBLE_EQ(even->back(), 1620);

    // An uneven spacing steps by whole dots from a whole dot and is centred by the true spacing.
    const SheetGeometry uneven = sampleGeometry(50, 41.67f);
    const auto stepped = timelineMarkCentres(uneven);
    ASSERT_TRUE(stepped.has_value());
    ASSERT_EQ(stepped->size(), 37u); // 122, 164, ... up to 1663
    EXPECT_DOUBLE_EQ(stepped->front(), 122 + double(uneven.spacingY) / 2);
    EXPECT_DOUBLE_EQ((*stepped)[1] - stepped->front(), 42);

    // A spacing that rounds to no whole dot has none.
    EXPECT_FALSE(timelineMarkCentres(sampleGeometry(50, 0.4f)).has_value());
}
