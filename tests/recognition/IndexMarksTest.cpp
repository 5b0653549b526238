#include "recognition/IndexMarks.h"
#include "platform/image/RasterConversion.h"
#include "recognition/BlockReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vendrel;

namespace {

void square(SheetRaster& r, int left, int top, int w, int h)
{
    paintFilledRect(r, left, top, left + w - 1, top + h - 1, SheetRaster::Black);
}

IndexSearchOptions options(bool robust, int size = 7)
{
    IndexSearchOptions o;
    o.markWidth = o.markHeight = size;
    o.marginTop = o.marginBottom = o.marginLeft = o.marginRight = 10;
    o.robust = robust;
    return o;
}

} // namespace

TEST(IndexMarks, PointTestTable)
{
    struct Case
    {
        int markSize, expected;
        int px, py; // the tested pixel, relative to the mark's top-left
        MarkKind kind;
    } cases[] = {
        {7, 7, 3, 3, MarkKind::Exact},    // 7x7 against 7x7: exact at its centre
        {6, 7, 3, 3, MarkKind::Tolerant}, // one short: tolerant
        {5, 7, 2, 2, MarkKind::Tolerant},
        {4, 7, 2, 2, MarkKind::Rejected}, // 4 wide is too small
        {4, 7, 1, 1, MarkKind::Rejected},
        {10, 10, 5, 5, MarkKind::Tolerant}, // even size never passes the exact test
        {10, 10, 4, 4,
         MarkKind::Rejected}, // left-top corner: the arms towards the corner must not be shorter
    };
    for (const Case& c : cases) {
        SheetRaster r(60, 60);
        square(r, 20, 20, c.markSize, c.markSize);
        EXPECT_EQ(IndexMarkFinder::checkIndexPoint(r, 20 + c.px, 20 + c.py, Corner::LeftTop, c.expected,
                                                   c.expected),
                  c.kind)
            << c.markSize << " against " << c.expected << " at " << c.px;
    }
}

TEST(IndexMarks, SearchFindsTheMarksOfEachSizeTable)
{
    struct Case
    {
        int markSize, expected;
        bool found;
        int offset; // where the literal search stops, from the outer edge
    } cases[] = {{7, 7, true, 3}, {6, 7, true, 3}, {5, 7, true, 2}, {4, 7, false, 0}, {10, 10, true, 5}};
    for (bool robust : {false, true}) {
        for (const Case& c : cases) {
            SheetRaster r(400, 500);
            const int s = c.markSize;
            square(r, 40, 60, s, s);           // left-top
            square(r, 400 - 40 - s, 60, s, s); // right-top
            square(r, 40, 500 - 60 - s, s, s); // left-bottom
            square(r, 400 - 40 - s, 500 - 60 - s, s, s);
            const IndexMarks m = IndexMarkFinder::findIndexMarks(r, options(robust, c.expected));
            EXPECT_EQ(m.allFound(), c.found) << s << " robust " << robust;
            if (!c.found) continue;
            if (!robust) {
                EXPECT_EQ(m.at(Corner::LeftTop).x, 40 + c.offset) << s;
                EXPECT_EQ(m.at(Corner::LeftTop).y, 60 + c.offset) << s;
                EXPECT_EQ(m.at(Corner::RightBottom).x, 400 - 40 - 1 - c.offset) << s;
                EXPECT_EQ(m.at(Corner::RightBottom).y, 500 - 60 - 1 - c.offset) << s;
            }
            // The measured centre is the middle of the mark either way.
            EXPECT_NEAR(m.at(Corner::LeftTop).centreX, robust ? 40 + (s - 1) / 2.0 : 40 + c.offset, 1e-9)
                << s;
            EXPECT_NEAR(m.at(Corner::RightTop).centreY, robust ? 60 + (s - 1) / 2.0 : 60 + c.offset, 1e-9)
                << s;
        }
    }
}

// The literal search ends a scan line once the black pixels it rejected
// reach the expected height less 2: a dark object between the window's edge
// and the mark hides the mark on the lines it crosses, and the mark is taken
// on the first line it does not cross.
TEST(IndexMarks, ADarkObjectBeforeTheMarkHidesItOnItsLinesTable)
{
    struct Case
    {
        const char* what;
        int objectTop, objectHeight, objectWidth;
        int scanOrder; // 1 row by row, 0 column by column
        int x, y;      // the point taken, (0, 0) none
        MarkKind kind;
    } cases[] = {
        {"no object", 0, 0, 0, 1, 43, 63, MarkKind::Exact},
        {"object of 5 on the mark's first four rows", 60, 4, 5, 1, 43, 64, MarkKind::Tolerant},
        {"object of 4: too few to end the line", 60, 4, 4, 1, 43, 63, MarkKind::Exact},
        {"columns scanned: the object lies on other lines", 60, 4, 5, 0, 43, 63, MarkKind::Exact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetRaster r(400, 500);
        square(r, 40, 60, 7, 7);
        if (c.objectWidth > 0) square(r, 15, c.objectTop, c.objectWidth, c.objectHeight);
        IndexSearchOptions o = options(false);
        o.scanVertical[0] = c.scanOrder;
        const CornerMark m = IndexMarkFinder::findIndexMarks(r, o).at(Corner::LeftTop);
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
        if (c.x != 0) {
            EXPECT_EQ(m.kind, c.kind);
        }
    }
    // A point taken in column 0 counts as not found.
    SheetRaster edge(400, 500);
    square(edge, 0, 60, 7, 7);
    IndexSearchOptions o = options(false);
    o.marginLeft = 0;
    o.markWidth = 1;
    const CornerMark atEdge = IndexMarkFinder::findIndexMarks(edge, o).at(Corner::LeftTop);
    EXPECT_EQ(atEdge.x, 0);
    EXPECT_EQ(atEdge.y, 63);
    EXPECT_FALSE(atEdge.found());
}

// With an expected height of 2 or less the rejected blacks already reach
// "height less 2" before the first one: a line ends at its first pixel that
// is not black, so a small mark is met only on lines that start on it.
TEST(IndexMarks, ALowExpectedHeightEndsEachLineAtItsFirstWhitePixelTable)
{
    struct Case
    {
        const char* what;
        int expected; // expected mark width and height
        int markLeft; // the 3 x 3 mark's left column; the window starts at column 10
        int x, y;     // the point taken, (0, 0) none
    } cases[] = {
        {"expected 2, mark on the window's first column", 2, 10, 11, 61},
        {"expected 2, mark two columns in: every line ends before it", 2, 12, 0, 0},
        {"expected 3, one rejected black before a white ends a line", 3, 12, 13, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetRaster r(400, 500);
        square(r, c.markLeft, 60, 3, 3);
        IndexSearchOptions o = options(false, c.expected);
        o.scanVertical[0] = 1; // row by row: each line starts at the window's left edge
        const CornerMark m = IndexMarkFinder::findIndexMarks(r, o).at(Corner::LeftTop);
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
    }
}

TEST(IndexMarks, AMissingCornerIsReportedAndTheOthersAreStillFound)
{
    SheetRaster r(400, 500);
    square(r, 40, 60, 7, 7);
    square(r, 353, 60, 7, 7);
    square(r, 353, 433, 7, 7);
    const IndexMarks m = IndexMarkFinder::findIndexMarks(r, options(true));
    EXPECT_FALSE(m.allFound());
    EXPECT_TRUE(m.at(Corner::LeftTop).found());
    EXPECT_TRUE(m.at(Corner::RightTop).found());
    EXPECT_FALSE(m.at(Corner::LeftBottom).found());
    EXPECT_TRUE(m.at(Corner::RightBottom).found());
    EXPECT_EQ(m.missingCorners(), QStringLiteral("3"));
    IndexMarks cleared = m;
    cleared.clear();
    EXPECT_EQ(cleared.missingCorners(), QStringLiteral("1,2,3,4"));
}

TEST(IndexMarks, RobustSearchIgnoresSpecksStrayObjectsAndABlackEdge)
{
    SheetRaster r(400, 500);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, 399), y(0, 499);
    for (int i = 0; i < 3000; ++i) // one- and two-pixel specks
        r.set(x(rng), y(rng), SheetRaster::Black);
    paintFilledRect(r, 0, 0, 14, 499, SheetRaster::Black);    // the scanner's dark edge down the left side
    paintFilledRect(r, 20, 70, 29, 70, SheetRaster::Black);   // a pencil dash left of the mark
    paintFilledRect(r, 30, 120, 60, 150, SheetRaster::Black); // a large blot in the window
    square(r, 40, 60, 7, 7);
    square(r, 353, 60, 7, 7);
    square(r, 40, 433, 7, 7);
    square(r, 353, 433, 7, 7);
    IndexSearchOptions o = options(true);
    o.marginLeft = 0; // the window starts on the dark edge
    const IndexMarks m = IndexMarkFinder::findIndexMarks(r, o);
    ASSERT_TRUE(m.allFound());
    EXPECT_NEAR(m.at(Corner::LeftTop).centreX, 43, 0.6);
    EXPECT_NEAR(m.at(Corner::LeftTop).centreY, 63, 0.6);
    EXPECT_NEAR(m.at(Corner::RightBottom).centreX, 356, 0.6);
    EXPECT_NEAR(m.at(Corner::LeftBottom).centreY, 436, 0.6);

    // The plain search stops at the dark edge on every line.
    const IndexMarks plain = IndexMarkFinder::findIndexMarks(r, [&] {
        IndexSearchOptions p = o;
        p.robust = false;
        return p;
    }());
    EXPECT_FALSE(plain.at(Corner::LeftTop).found() && std::abs(plain.at(Corner::LeftTop).x - 43) <= 3);
}

TEST(IndexMarks, SearchWindows)
{
    SheetRaster r(1000, 1200);
    IndexSearchOptions o = options(false);
    o.marginLeft = 10;
    o.marginRight = 20;
    o.marginTop = 30;
    o.marginBottom = 40;
    const SearchWindow lt = IndexMarkFinder::searchWindow(r, Corner::LeftTop, o);
    EXPECT_EQ(lt.xStart, 10);
    EXPECT_EQ(lt.xEnd, 10 + 194);
    EXPECT_EQ(lt.yEnd, 30 + 226);
    const SearchWindow rb = IndexMarkFinder::searchWindow(r, Corner::RightBottom, o);
    EXPECT_EQ(rb.xStart, 980);
    EXPECT_EQ(rb.xEnd, 980 - 194);
    EXPECT_EQ(rb.yStart, 1160);
    o.searchWindow[0] = 30;
    EXPECT_EQ(IndexMarkFinder::searchWindow(r, Corner::LeftTop, o).xEnd, 40);
    EXPECT_EQ(IndexMarkFinder::searchWindow(r, Corner::LeftTop, o).yEnd, 30 + 226);
    o.searchWindow[0] = 0;
    o.marginLeft = 600;
    o.marginRight = 600;
    EXPECT_TRUE(IndexMarkFinder::searchWindow(r, Corner::LeftTop, o).empty());
}

namespace {

IndexMarks marksAt(int ltx, int lty, int rtx, int rty, int lbx, int lby, int rbx, int rby)
{
    IndexMarks m;
    const int v[4][2] = {{ltx, lty}, {rtx, rty}, {lbx, lby}, {rbx, rby}};
    for (int i = 0; i < 4; ++i)
        m.corners[size_t(i)] = {v[i][0], v[i][1], MarkKind::Exact, double(v[i][0]), double(v[i][1])};
    return m;
}

} // namespace

TEST(SkewCheck, ToleranceTable)
{
    struct Case
    {
        int maxSkew;
        double scale;
        int driftLeft, driftRight;
        const char* details;
    } cases[] = {
        {10, 2.0, 20, 0, ""},
        {10, 2.0, 21, 0, "LEFT-X:21"},
        {10, 2.0, -25, 30, "LEFT-X:-25, RIGHT-X:30"},
        {10, 1.0, 10, -10, ""},
        {10, 1.0, 0, -11, "RIGHT-X:-11"},
    };
    for (const Case& c : cases) {
        const IndexMarks m = marksAt(100, 100, 1700, 100, 100 + c.driftLeft, 2200, 1700 + c.driftRight, 2200);
        const SkewMeasure s = measureSkew(m, 800, 1050, c.scale, c.maxSkew);
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(s.details, QString::fromLatin1(c.details)) << c.driftLeft << " " << c.driftRight;
    }
    const SkewMeasure top =
        measureSkew(marksAt(100, 100, 900, 112, 100, 1150, 900, 1150), 800, 1050, 1.0, 10);
    EXPECT_EQ(top.details, QStringLiteral("TOP-Y:12"));
    EXPECT_NEAR(top.stretchX, 0.0, 1e-12);
    EXPECT_EQ(top.spanY, (1038 + 1050) / 2);
}

// The spans, drifts and means are integer halves that drop the remainder
// (towards 0, a negative drift too); the stretches and slopes divide by
// them. Values worked out by hand.
TEST(SkewCheck, SpansStretchesDriftsAndSlopesTable)
{
    struct Case
    {
        const char* what;
        int marks[8]; // ltx, lty, rtx, rty, lbx, lby, rbx, rby
        double scale;
        int spans[2], drifts[4];       // x, y; left, right, top, bottom
        double stretches[2];           // x, y
        double slopesX[3], slopesY[3]; // left, middle, right; top, middle, bottom
    } cases[] = {
        // 200 dpi: spans (1601 + 1587) \ 2 and (2107 + 2101) \ 2; mx = 0,
        // my = 6; (0 - 7) \ 2 = -3.
        {"200 dpi, sides drifting apart",
         {100, 100, 1701, 103, 107, 2201, 1694, 2210},
         2.0,
         {1594, 2104},
         {7, -7, 3, 9},
         {(1594 - 800) / 800.0, (2104 - 1050) / 1050.0},
         {3 / 4208.0, 0, -3 / 4208.0},
         {4 / 3188.0, 6 / 3188.0, 7 / 3188.0}},
        // 100 dpi: odd sums of spans (1601 \ 2 = 800, 2101 \ 2 = 1050); mx =
        // -9 \ 2 = -4, not -5; (-4 - 5) \ 2 = -4; my = 3 \ 2 = 1.
        {"100 dpi, odd sums",
         {50, 60, 850, 61, 45, 1110, 846, 1112},
         1.0,
         {800, 1050},
         {-5, -4, 1, 2},
         {0, 0},
         {-4 / 1050.0, -4 / 1050.0, -4 / 1050.0},
         {1 / 800.0, 1 / 800.0, 1 / 800.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int* m = c.marks;
        const SkewMeasure s =
            measureSkew(marksAt(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]), 800, 1050, c.scale, 10);
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(s.spanX, c.spans[0]);
        EXPECT_EQ(s.spanY, c.spans[1]);
        EXPECT_EQ(s.driftLeft, c.drifts[0]);
        EXPECT_EQ(s.driftRight, c.drifts[1]);
        EXPECT_EQ(s.driftTop, c.drifts[2]);
        EXPECT_EQ(s.driftBottom, c.drifts[3]);
        EXPECT_DOUBLE_EQ(s.stretchX, c.stretches[0]);
        EXPECT_DOUBLE_EQ(s.stretchY, c.stretches[1]);
        EXPECT_DOUBLE_EQ(s.slopeXLeft, c.slopesX[0]);
        EXPECT_DOUBLE_EQ(s.slopeXMiddle, c.slopesX[1]);
        EXPECT_DOUBLE_EQ(s.slopeXRight, c.slopesX[2]);
        EXPECT_DOUBLE_EQ(s.slopeYTop, c.slopesY[0]);
        EXPECT_DOUBLE_EQ(s.slopeYMiddle, c.slopesY[1]);
        EXPECT_DOUBLE_EQ(s.slopeYBottom, c.slopesY[2]);
        EXPECT_TRUE(s.details.isEmpty()) << s.details.toStdString(); // every drift within 10 x scale
    }
}

TEST(SkewCheck, MarksOnOneLineAreNotAMeasurableSheet)
{
    EXPECT_FALSE(measureSkew(marksAt(100, 100, 100, 100, 100, 900, 100, 900), 800, 1050, 1.0, 10).valid);
}

TEST(SheetTransform, FollowsEachCornerAndGivesTheLeftSlopeLeftOfTheMiddle)
{
    // Left marks drift 8 px over the height, right marks 24 px.
    const IndexMarks m = marksAt(100, 100, 900, 100, 108, 1150, 924, 1150);
    const SheetTransform t(m, 800, 1050);
    double x, y;
    t.map(0, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 100);
    t.map(800, 1050, x, y);
    EXPECT_DOUBLE_EQ(x, 924);
    EXPECT_DOUBLE_EQ(y, 1150);
    // A block at a quarter of the width drifts as the left-hand slope says:
    // three quarters of the left drift and a quarter of the right (the mean
    // of the left drift and the middle drift), not as the right-hand slope.
    double x0, x1, y0;
    t.map(200, 0, x0, y0);
    t.map(200, 1050, x1, y0);
    const SkewMeasure s = measureSkew(m, 800, 1050, 1.0, 100);
    EXPECT_NEAR(x1 - x0, 0.75 * 8 + 0.25 * 24, 1e-9);
    EXPECT_NEAR((x1 - x0) / 1050, s.slopeXLeft, 1e-12);
    EXPECT_GT(std::abs(s.slopeXRight - s.slopeXLeft), 0.005);
}

TEST(IndexMarks, AFilledBubbleIsNotTakenForAMissingMark)
{
    SheetRaster r(400, 500);
    // a filled 12 x 9 ellipse where the left-top mark should be
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const double dx = (x - 5.5) / 6.0, dy = (y - 4.0) / 4.5;
            if (dx * dx + dy * dy <= 1.0) r.set(40 + x, 60 + y, SheetRaster::Black);
        }
    EXPECT_FALSE(IndexMarkFinder::findIndexMarks(r, options(true)).at(Corner::LeftTop).found());
    EXPECT_TRUE(IndexMarkFinder::findIndexMarks(r, options(false)).at(Corner::LeftTop).found());
}

TEST(IndexMarks, FilledBubblesOfEachSizeAreNotMarksAndTurnedSquaresAre)
{
    // Each shape alone by the left-top corner, at sizes a mark of 8 to 12
    // pixels is searched with.
    for (int size : {8, 9, 10, 11, 12})
        for (double turn : {0.0, 2.0, 4.0}) {
            SCOPED_TRACE(::testing::Message() << size << " px, turned " << turn);
            const double a = turn * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
            SheetRaster markImage(400, 500), bubbleImage(400, 500);
            for (int y = -size; y <= size; ++y)
                for (int x = -size; x <= size; ++x) {
                    // pixel centres against the shape about (60, 80)
                    const double u = c * x + s * y, v = -s * x + c * y;
                    if (std::abs(u) < size / 2.0 && std::abs(v) < size / 2.0)
                        markImage.set(60 + x, 80 + y, SheetRaster::Black);
                    const double ex = x / (size / 2.0 + 1), ey = y / (size * 0.4 + 1);
                    if (ex * ex + ey * ey <= 1.0) bubbleImage.set(60 + x, 80 + y, SheetRaster::Black);
                }
            IndexSearchOptions o = options(true);
            o.markWidth = o.markHeight = size;
            EXPECT_TRUE(IndexMarkFinder::findIndexMarks(markImage, o).at(Corner::LeftTop).found());
            EXPECT_FALSE(IndexMarkFinder::findIndexMarks(bubbleImage, o).at(Corner::LeftTop).found());
        }
}

// What a soft scan makes of a mark at the working resolution: a ragged row
// of a few pixels along one side, a corner bitten off, a pixel lost from
// each side. Each must stay a mark; a filled bubble of the same size, cut
// or whole, must not become one.
TEST(IndexMarks, SoftMarksPassAndBubblesDoNotTable)
{
    enum Shape
    {
        FringeBelow,   // two dark pixels of the blurred edge under the square, whose
                       // bottom-right pixel a slight turn took
        FringeAbove,   // a broken row of the edge over it
        NotchedCorner, // three pixels of one corner gone
        ShrunkByOne,   // a pixel lost on each side
        Bubble,        // a filled ellipse as wide as the mark
        CutBubble,     // that ellipse with its top row gone
    };
    struct Case
    {
        Shape shape;
        bool mark;
    } cases[] = {{FringeBelow, true}, {FringeAbove, true}, {NotchedCorner, true},
                 {ShrunkByOne, true}, {Bubble, false},     {CutBubble, false}};
    for (int size : {8, 10, 14})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << size << " px, shape " << int(c.shape));
            SheetRaster r(400, 500);
            const int left = 50, top = 70;
            if (c.shape == Bubble || c.shape == CutBubble) {
                const double radius = size / 2.0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const double u = (x + 0.5 - radius) / radius, v = (y + 0.5 - radius) / radius;
                        if (u * u + v * v <= 1.0 && !(c.shape == CutBubble && y == 0))
                            r.set(left + x, top + y, SheetRaster::Black);
                    }
            } else {
                const int inset = c.shape == ShrunkByOne ? 1 : 0;
                square(r, left + inset, top + inset, size - 2 * inset, size - 2 * inset);
            }
            switch (c.shape) {
            case FringeBelow:
                r.set(left + size - 4, top + size, SheetRaster::Black);
                r.set(left + size - 3, top + size, SheetRaster::Black);
                r.set(left + size - 1, top + size - 1, SheetRaster::White);
                break;
            case FringeAbove:
                for (int x = 2; x < size - 2; x += 2)
                    r.set(left + x, top - 1, SheetRaster::Black);
                r.set(left + size / 2 + 1, top - 1, SheetRaster::Black);
                break;
            case NotchedCorner:
                r.set(left, top, SheetRaster::White);
                r.set(left + 1, top, SheetRaster::White);
                r.set(left, top + 1, SheetRaster::White);
                break;
            default:
                break;
            }
            IndexSearchOptions o = options(true, size);
            const IndexMarks m = IndexMarkFinder::findIndexMarks(r, o);
            EXPECT_EQ(m.at(Corner::LeftTop).found(), c.mark);
            if (c.mark) {
                EXPECT_NEAR(m.at(Corner::LeftTop).centreX, left + (size - 1) / 2.0, 0.6);
                EXPECT_NEAR(m.at(Corner::LeftTop).centreY, top + (size - 1) / 2.0, 0.6);
            }
        }
}

TEST(IndexMarks, FoundMarksMustFormTheLayoutsRectangleTable)
{
    // Layout spans 800 x 1050 at 100 dpi, read at 100 dpi (scale 1).
    struct Case
    {
        const char* name;
        IndexMarks marks;
        int maximumSkew;
        bool rectangle;
    } cases[] = {
        {"as laid out", marksAt(100, 100, 900, 100, 100, 1150, 900, 1150), 10, true},
        {"turned 2 degrees", marksAt(100, 100, 900, 128, 63, 1149, 863, 1177), 10, true},
        {"2 % larger", marksAt(100, 100, 916, 100, 100, 1171, 916, 1171), 10, true},
        {"5 % smaller", marksAt(100, 100, 860, 100, 100, 1098, 860, 1098), 10, true},
        {"10 % larger", marksAt(100, 100, 980, 100, 100, 1255, 980, 1255), 60, false},
        {"left-top a bubble's step inside", marksAt(117, 113, 900, 100, 100, 1150, 900, 1150), 60, false},
        {"right-bottom a bubble's step inside", marksAt(100, 100, 900, 100, 100, 1150, 883, 1137), 60, false},
        {"sheared within the tolerance", marksAt(100, 100, 900, 100, 108, 1150, 908, 1150), 10, true},
        {"sheared beyond the tolerance", marksAt(100, 100, 900, 100, 115, 1150, 915, 1150), 10, false},
        {"sheared, with setting 25 at 60", marksAt(100, 100, 900, 100, 115, 1150, 915, 1150), 60, true},
        // Printed smaller or larger as a whole about the page's centre (500, 625).
        {"printed at 94 %", marksAt(124, 131, 876, 131, 124, 1118, 876, 1118), 10, true},
        {"printed at 90 %", marksAt(140, 153, 860, 153, 140, 1098, 860, 1098), 10, true},
        {"printed at 103 %", marksAt(88, 84, 912, 84, 88, 1166, 912, 1166), 10, true},
        {"printed at 88 %", marksAt(148, 163, 852, 163, 148, 1087, 852, 1087), 60, false},
        {"93 % across, as laid out down", marksAt(128, 100, 872, 100, 128, 1150, 872, 1150), 60, false},
        {"printed at 94 %, turned 1 degree", marksAt(124, 131, 876, 144, 107, 1118, 859, 1131), 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marksFormLayoutRectangle(c.marks, 800, 1050, 1.0, c.maximumSkew), c.rectangle) << c.name;
}

// Four marks that miss the layout's rectangle only by a skew beyond the
// tolerance are the sheet's own, to be told skewed; a mark further out of
// line than twice the tolerance is something else.
TEST(IndexMarks, SkewedMarksOfTheLayoutTable)
{
    // Layout spans 800 x 1050 at 100 dpi, read at 100 dpi, setting 25 at 10.
    struct Case
    {
        const char* name;
        IndexMarks marks;
        bool skewedLayout;
    } cases[] = {
        {"right-bottom 12 left", marksAt(100, 100, 900, 100, 100, 1150, 888, 1150), true},
        {"left-bottom 20 low", marksAt(100, 100, 900, 100, 100, 1170, 900, 1150), true},
        {"right-top 18 right and 5 high", marksAt(100, 100, 918, 95, 100, 1150, 900, 1150), true},
        {"sheared beyond the tolerance", marksAt(100, 100, 900, 100, 115, 1150, 915, 1150), true},
        {"right-bottom 21 left", marksAt(100, 100, 900, 100, 100, 1150, 879, 1150), false},
        {"left-top a bubble's step inside", marksAt(117, 113, 900, 100, 100, 1150, 900, 1150), false},
        {"sheared 30, beyond twice the tolerance", marksAt(100, 100, 900, 100, 130, 1150, 930, 1150), false},
        {"10 % larger", marksAt(100, 100, 980, 100, 100, 1255, 980, 1255), false},
        {"one corner missing", marksAt(100, 100, 900, 100, 100, 1150, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marksFormSkewedLayoutRectangle(c.marks, 800, 1050, 1.0, 10), c.skewedLayout) << c.name;
}

// The marks the reader takes on a page, drawn at the working resolution:
// the layout's four mark centres at (100, 100), (900, 100), (100, 1150) and
// (900, 1150), spans 800 x 1050, scale 1. Each row draws the corners as a
// scan may show them; the row says whether the four are taken and where
// the left-top one lies.
TEST(IndexMarks, LayoutMarksOfEachShapeTable)
{
    enum Shape
    {
        Squares,           // 7 x 7 as laid out
        RaggedSquares,     // an edge half a pixel off the grid: every other pixel of a row and a column
        BlurredBars,       // 20 x 6 laid out, each side a pixel longer (21 x 8 with the blur)
        LBlockAtLeftTop,   // an L with arms 30 long and 7 thick in place of the left-top square
        LBlockByBlackEdge, // the same L, with the picture's left edge black 20 pixels in (a scanner's bed)
        LBlockUnderABar,   // a thicker L (9) under a printed bar 6 high across its window
        BarsForSquares,    // 20 x 7 bars printed where 7 x 7 squares were laid out
        BubbleForCutMark,  // the left-top mark cut off, a filled bubble beside its place
        SquareOffItsPlace, // the left-top square a bubble's step inside
    };
    struct Case
    {
        const char* name;
        Shape shape;
        bool taken;
    } cases[] = {
        {"squares", Squares, true},
        {"ragged squares", RaggedSquares, true},
        {"blurred bars", BlurredBars, true},
        {"an L at the left-top", LBlockAtLeftTop, true},
        {"an L beside a black edge", LBlockByBlackEdge, true},
        {"an L under a printed bar", LBlockUnderABar, true},
        {"bars where squares were laid out", BarsForSquares, true},
        {"a filled bubble beside a cut-off mark", BubbleForCutMark, false},
        {"a square off its place", SquareOffItsPlace, false},
    };
    const int centres[4][2] = {{100, 100}, {900, 100}, {100, 1150}, {900, 1150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRaster r(1000, 1250);
        int markW = 7, markH = 7;
        for (int i = 0; i < 4; ++i) {
            const int cx = centres[i][0], cy = centres[i][1];
            const bool right = i == 1 || i == 3;
            switch (c.shape) {
            case Squares:
                square(r, cx - 3, cy - 3, 7, 7);
                break;
            case RaggedSquares:
                square(r, cx - 3, cy - 3, 7, 7);
                for (int k = 0; k < 7; k += 2) {
                    r.set(cx + 4, cy - 3 + k, SheetRaster::Black);
                    r.set(cx - 3 + k, cy + 4, SheetRaster::Black);
                }
                break;
            case BlurredBars:
                markW = 20;
                markH = 6;
                square(r, cx - 10, cy - 4, 21, 8);
                break;
            case LBlockByBlackEdge:
                if (i == 0) square(r, 0, 0, 20, 1250);
                [[fallthrough]];
            case LBlockAtLeftTop:
                if (i == 0) {
                    square(r, cx - 3, cy - 3, 30, 7);
                    square(r, cx - 3, cy - 3, 7, 30);
                } else {
                    square(r, cx - 3, cy - 3, 7, 7);
                }
                break;
            case LBlockUnderABar:
                if (i == 0) {
                    square(r, cx - 3, cy - 3, 40, 9);
                    square(r, cx - 3, cy - 3, 9, 40);
                    square(r, 10, cy - 14, 190, 6);
                } else {
                    square(r, cx - 3, cy - 3, 7, 7);
                }
                break;
            case BarsForSquares:
                // The outer side edge where the square's would be.
                square(r, right ? cx + 3 - 19 : cx - 3, cy - 3, 20, 7);
                break;
            case BubbleForCutMark:
            case SquareOffItsPlace:
                if (i != 0) {
                    square(r, cx - 3, cy - 3, 7, 7);
                } else if (c.shape == SquareOffItsPlace) {
                    square(r, cx + 14, cy + 10, 7, 7);
                } else {
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 12; ++x) {
                            const double dx = (x - 5.5) / 6.0, dy = (y - 4.0) / 4.5;
                            if (dx * dx + dy * dy <= 1.0) r.set(cx + 8 + x, cy + 6 + y, SheetRaster::Black);
                        }
                }
                break;
            }
        }
        IndexSearchOptions o = options(true);
        o.markWidth = markW;
        o.markHeight = markH;
        const IndexMarks m = findLayoutMarks(r, o, {800, 1050, 1.0, 10});
        EXPECT_EQ(m.allFound(), c.taken);
        if (c.taken) {
            EXPECT_NEAR(m.at(Corner::LeftTop).centreX, 100, 1.0);
            EXPECT_NEAR(m.at(Corner::LeftTop).centreY, 100, 1.0);
        }
    }
}

// A sheet printed smaller or larger as a whole: the four squares of the
// layout above, scaled about the picture's centre, searched in windows of 60
// pixels from margin lines 50 pixels in (which hold the marks at 100 %).
// Where some lie beyond their windows they are looked for further, and the
// four are taken when they form the layout's rectangle at one scale.
TEST(IndexMarks, MarksOfASheetPrintedAtAnotherScaleTable)
{
    struct Case
    {
        const char* name;
        double across, down;
        bool taken;
    } cases[] = {
        {"as laid out", 1.0, 1.0, true},
        {"97 %", 0.97, 0.97, true},
        {"94 %", 0.94, 0.94, true},
        {"90 %", 0.90, 0.90, true},
        {"103 %", 1.03, 1.03, true},
        {"85 %", 0.85, 0.85, false},
        {"93 % across only", 0.93, 1.0, false},
    };
    const int centres[4][2] = {{100, 100}, {900, 100}, {100, 1150}, {900, 1150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRaster r(1000, 1250);
        IndexMarks expected;
        for (int i = 0; i < 4; ++i) {
            const double x = 500 + c.across * (centres[i][0] - 500), y = 625 + c.down * (centres[i][1] - 625);
            square(r, int(std::lround(x)) - 3, int(std::lround(y)) - 3, 7, 7);
            expected.corners[size_t(i)].centreX = std::lround(x);
            expected.corners[size_t(i)].centreY = std::lround(y);
        }
        IndexSearchOptions o = options(true);
        o.marginTop = o.marginBottom = o.marginLeft = o.marginRight = 50;
        o.searchWindow = {60, 60, 60, 60, 60, 60, 60, 60};
        const IndexMarks m = findLayoutMarks(r, o, {800, 1050, 1.0, 10});
        EXPECT_EQ(m.allFound(), c.taken);
        if (!c.taken || !m.allFound()) continue;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(m.corners[size_t(i)].centreX, expected.corners[size_t(i)].centreX, 1.0) << i;
            EXPECT_NEAR(m.corners[size_t(i)].centreY, expected.corners[size_t(i)].centreY, 1.0) << i;
        }
        EXPECT_NEAR(printScale(m, 800, 1050, 1.0), (c.across + c.down) / 2, 0.005);
    }
}

// The grey page under a lid left open along its left edge: the paper there
// falls to 115, which the page's one threshold (128) makes black, and the
// two left marks with it. Against the paper round them they are marks.
TEST(IndexMarks, MarksInAShadowAreFoundAgainstTheirOwnPaper)
{
    GreyImage grey;
    grey.width = 1000;
    grey.height = 1250;
    grey.pixels.assign(size_t(grey.width) * size_t(grey.height), 245);
    const int centres[4][2] = {{100, 100}, {900, 100}, {100, 1150}, {900, 1150}};
    std::mt19937 rng(3);
    std::normal_distribution<double> grain(0, 4);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            double light = x < 130 ? 115 + x * 0.1 : std::min(245.0, 128 + (x - 130) * 4.0);
            for (const auto& c : centres)
                if (std::abs(x - c[0]) <= 3 && std::abs(y - c[1]) <= 3) light *= 0.1;
            grey.row(y)[x] = std::uint8_t(std::clamp(int(std::lround(light + grain(rng))), 0, 255));
        }
    const SheetRaster raster = thresholdToRaster(viewOf(grey), 128);
    const IndexSearchOptions o = options(true);
    const LayoutRectangle layout{800, 1050, 1.0, 10};
    EXPECT_FALSE(findLayoutMarks(raster, o, layout).allFound());
    const IndexMarks m = findLayoutMarks(raster, o, layout, {&grey, 128});
    ASSERT_TRUE(m.allFound());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.corners[size_t(i)].centreX, centres[i][0], 1.0) << i;
        EXPECT_NEAR(m.corners[size_t(i)].centreY, centres[i][1], 1.0) << i;
    }
}

// The reader's whole search, also through its views of the grey page
// (against the local paper, and with a halftone screen's gaps closed or
// blurred, which grow a small square too): solid squares of 5 and 6 pixels
// are taken for 7-pixel marks, as the point test takes them; one of 4 or 3
// is never a mark, however the views grow it.
TEST(IndexMarks, TheReadersSearchTakesNoMarkThePointTestRefusesTable)
{
    const int centres[4][2] = {{100, 100}, {900, 100}, {100, 1150}, {900, 1150}};
    struct Case
    {
        int size;
        bool found;
    } cases[] = {{7, true}, {6, true}, {5, true}, {4, false}, {3, false}};
    for (const Case& c : cases) {
        for (const bool withGrey : {false, true}) {
            SCOPED_TRACE(std::to_string(c.size) + (withGrey ? " with the grey page" : " black and white"));
            SheetRaster r(1000, 1250);
            GreyImage grey;
            grey.width = r.width();
            grey.height = r.height();
            grey.pixels.assign(size_t(grey.width) * size_t(grey.height), 245);
            for (const auto& centre : centres) {
                const int left = centre[0] - c.size / 2, top = centre[1] - c.size / 2;
                square(r, left, top, c.size, c.size);
                for (int y = top; y < top + c.size; ++y)
                    for (int x = left; x < left + c.size; ++x)
                        grey.row(y)[x] = 10;
            }
            const IndexMarks m =
                findLayoutMarks(r, options(true), {800, 1050, 1.0, 10}, {withGrey ? &grey : nullptr, 128});
            EXPECT_EQ(m.allFound(), c.found);
            if (c.found && m.allFound()) EXPECT_NEAR(m.at(Corner::LeftTop).centreX, 100, 1.0);
        }
    }
}
