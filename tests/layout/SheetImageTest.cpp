/*
 * Checks the built-in layouts in two ways: by their geometry on an A4 page, and by the pixels of
 * the drawn sheet. For the first, rows are loaded into a sheet and its blocks, centred on the page
 * and compared as rectangles in dots of 1/300 inch. For the second, the drawing reports where its
 * marks and bubbles lie, and the helpers sample the image at those places. The last test covers
 * requests that must be refused with a message.
 */
#include "layout/SheetImage.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetDrawing.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;

namespace {

const int kBuiltInSheets[] = {226, 231, 232, 234, 999001};

struct BuiltIn
{
    LayoutSheet sheet;
    std::vector<LayoutBlock> blocks;
};

// Google Test's ASSERT macros return without a value and cannot be used in a function that returns
// one. Failures are recorded with EXPECT instead, and an early return leaves the blocks empty,
// which the caller must check.
BuiltIn builtIn(int sheetId)
{
    BuiltIn b;
    auto sheet = BuiltInLayouts::sheetRows(sheetId);
    EXPECT_TRUE(sheet.ok());
    if (!sheet.ok()) return b;
    EXPECT_EQ(sheet->recordCount(), 1);
    b.sheet = LayoutSheet::fromRecord(*sheet);
    auto blocks = BuiltInLayouts::blockRows(QString::number(sheetId));
    EXPECT_TRUE(blocks.ok());
    if (!blocks.ok()) return b;
    // fromRecord reads the row the cursor stands on, so the loop has to move the cursor on after
    // each block.
    for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext())
        b.blocks.push_back(LayoutBlock::fromRecord(*blocks));
    return b;
}

// Finds the pixel that contains the point, so 40.5 falls in pixel 40. The margin of 64 in each
// channel accepts slightly blended edge pixels, while isWhite demands the exact colour.
bool isBlack(const QImage& image, QPointF at)
{
    const QColor c = image.pixelColor(int(std::floor(at.x())), int(std::floor(at.y())));
    return c.red() < 64 && c.green() < 64 && c.blue() < 64;
}

bool isWhite(const QImage& image, QPointF at)
{
    return image.pixelColor(int(std::floor(at.x())), int(std::floor(at.y()))) == QColor(Qt::white);
}

// Share of black pixels in an ellipse of that size about a centre.
double blackShare(const QImage& image, QPointF centre, QSizeF size)
{
    int inside = 0, black = 0;
    const double rx = size.width() / 2, ry = size.height() / 2;
    for (int y = int(centre.y() - ry); y <= int(centre.y() + ry); ++y) {
        for (int x = int(centre.x() - rx); x <= int(centre.x() + rx); ++x) {
            const double dx = (x + 0.5 - centre.x()) / rx, dy = (y + 0.5 - centre.y()) / ry;
            // The limit of 0.8 keeps about 89 % of each radius, as the square root of 0.8 is
            // 0.894. For a 105 by 42 bubble, that leaves out some 5.5 pixels at the sides and 2.2
            // at the top and bottom.
            if (dx * dx + dy * dy > 0.8) continue; // the outline ring aside
            ++inside;
            black += isBlack(image, QPointF(x + 0.5, y + 0.5)) ? 1 : 0;
        }
    }
    // An ellipse that covers no pixel centre gives 0 instead of dividing by zero.
    return inside ? double(black) / inside : 0;
}

// What a reader needs of a printed built-in layout: an A4 page holds all four
// index marks, the blocks lie between the marks without touching them, no two
// blocks overlap, and bubbles are large enough to be marked and read.
TEST(SheetImage, EachBuiltInLayoutIsARealisticA4AnswerSheet)
{
    const QSizeF page = a4PageDots();
    for (int id : kBuiltInSheets) {
        SCOPED_TRACE(id);
        const BuiltIn layout = builtIn(id);
        ASSERT_FALSE(layout.blocks.empty());
        const auto centred = centredOnA4(layout.sheet);
        ASSERT_TRUE(centred.ok()) << centred.error().description.toStdString();
        const SheetGeometry& g = *centred;
        const QSizeF mark = indexMarkSizeInDots(layout.sheet.SheetDPI);
        EXPECT_EQ(mark, QSizeF(21, 21)) << "the index mark size of the layout's SHEETDPI text";

        EXPECT_GE(g.spacingX, 40.0f) << "grid spacing below 40 dots";
        EXPECT_GE(g.spacingY, 40.0f);
        // 30 dots at 300 to the inch are 0.1 inch, or 2.54 mm.
        EXPECT_GE(g.bubbleWidth, 30) << "bubbles of at least 2.5 mm";
        EXPECT_GE(g.bubbleHeight, 30);
        EXPECT_LE(g.bubbleWidth, g.spacingX);
        EXPECT_LE(g.bubbleHeight, g.spacingY);

        // Mark centres lie half a cell outside the grid, so they are one whole cell further apart
        // than the grid is wide or high.
        const double left = g.marginLeft - g.spacingX / 2.0,
                     right = g.marginLeft + g.gridWidth + g.spacingX / 2.0;
        const double top = g.marginTop - g.spacingY / 2.0,
                     bottom = g.marginTop + g.gridHeight + g.spacingY / 2.0;
        const QRectF pageRect(QPointF(0, 0), page);
        for (QPointF c :
             {QPointF(left, top), QPointF(right, top), QPointF(left, bottom), QPointF(right, bottom)}) {
            const QRectF markRect(c.x() - mark.width() / 2, c.y() - mark.height() / 2, mark.width(),
                                  mark.height());
            EXPECT_TRUE(pageRect.contains(markRect)) << "index mark at " << c.x() << "," << c.y() << " dots";
        }

        // Inside the frame of the marks' inner edges.
        const QRectF frame(QPointF(left + mark.width() / 2, top + mark.height() / 2),
                           QPointF(right - mark.width() / 2, bottom - mark.height() / 2));
        std::vector<QRectF> rects;
        for (const LayoutBlock& b : layout.blocks) {
            const QRectF r = blockRectInDots(g, b);
            EXPECT_TRUE(frame.contains(r))
                << "block " << b.BlockID << " " << b.name.toStdString() << " at " << r.x() << "," << r.y()
                << " size " << r.width() << "x" << r.height();
            rects.push_back(r);
        }
        // Starting j after i compares each pair once. The indexes also fit layout.blocks because
        // rects was filled in the same order. Blocks that merely share an edge do not intersect.
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j]))
                    << "blocks " << layout.blocks[i].BlockID << " and " << layout.blocks[j].BlockID
                    << " overlap";
    }
}

TEST(SheetImage, DrawsMarksBubblesAndFilledBubbles)
{
    SheetImageOptions options;
    // Each entry gives block, column and row, counted from 0: {51, 7, 9} is column 7, row 9 of
    // block 51.
    options.filledBubbles = {{1, 0, 0}, {1, 3, 0}, {50, 2, 0}, {51, 7, 9}, {52, 1, 4}};
    for (int id : {226, 231}) {
        SCOPED_TRACE(id);
        // Only 231 gets the fill list. The same positions are sampled on 226, where they must hold
        // no black, so the black on 231 must come from the options.
        auto drawn = drawBuiltInSheetImage(id, id == 231 ? options : SheetImageOptions{});
        ASSERT_TRUE(drawn.ok()) << drawn.error().description.toStdString();
        const QImage& image = drawn->image;
        // A4 is 210 by 297 mm: 210 / 25.4 * 300 is 2480.3 and 297 / 25.4 * 300 is 3507.9, rounded
        // to whole pixels.
        EXPECT_EQ(image.size(), QSize(2480, 3508)) << "A4 at 300 dpi";
        EXPECT_NEAR(image.dotsPerMeterX(), 11811, 1);
        // With one pixel to the dot, the offsets below serve as both dots and pixels.
        EXPECT_DOUBLE_EQ(drawn->pixelsPerDot, 1.0);

        for (const QPointF& c : drawn->indexMarkCentres) {
            EXPECT_TRUE(isBlack(image, c)) << c.x() << "," << c.y();
            // The mark is its size and no larger.
            EXPECT_TRUE(isBlack(image, c + QPointF(9, 9)));
            // A 21-dot mark reaches 10.5 from its centre, so 9 is still inside and 13 is outside.
            EXPECT_TRUE(isWhite(image, c + QPointF(13, 0)));
            EXPECT_TRUE(isWhite(image, c - QPointF(0, 13)));
        }
        // Centres 0, 1 and 2 are top left, top right and bottom left. They lie 2250 dots apart
        // across and 3180 down.
        EXPECT_NEAR(drawn->indexMarkCentres[1].x() - drawn->indexMarkCentres[0].x(), 15 * 150, 1);
        EXPECT_NEAR(drawn->indexMarkCentres[2].y() - drawn->indexMarkCentres[0].y(), 53 * 60, 1);

        // The first bubble of block 1 lies BoxX, BoxY dots from the top-left mark's centre.
        const DrawnBlock* first = drawn->block(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->bubbleCentre(0, 0), drawn->indexMarkCentres[0] + QPointF(234, 510));
        EXPECT_EQ(first->bubbleSize, QSizeF(105, 42));

        const bool filled = id == 231;
        for (const FilledBubble& f : options.filledBubbles) {
            const DrawnBlock* b = drawn->block(f.blockId);
            ASSERT_NE(b, nullptr);
            const double share = blackShare(image, b->bubbleCentre(f.column, f.row), b->bubbleSize);
            if (filled)
                EXPECT_GT(share, 0.99) << "block " << f.blockId;
            else
                EXPECT_EQ(share, 0.0) << "block " << f.blockId;
        }
        // A neighbour of a filled bubble stays empty, with its outline drawn.
        const QPointF empty = first->bubbleCentre(1, 0);
        EXPECT_EQ(blackShare(image, empty, first->bubbleSize), 0.0);
        bool outline = false;
        // The top edge is 21 pixels above the centre of a 42-pixel bubble. Two rows either side
        // are searched, since the outline may fall on a neighbouring row.
        const int edge = int(std::lround(empty.y() - first->bubbleSize.height() / 2));
        for (int y = edge - 2; y <= edge + 2; ++y)
            outline = outline || image.pixelColor(int(empty.x()), y) == QColor(255, 0, 255);
        EXPECT_TRUE(outline) << "the bubble's magenta outline";
    }
}

TEST(SheetImage, OtherResolutionsScaleTheWholeSheet)
{
    const SheetImageOptions options{200, {{1, 2, 0}}};
    auto drawn = drawBuiltInSheetImage(232, options);
    ASSERT_TRUE(drawn.ok()) << drawn.error().description.toStdString();
    EXPECT_EQ(drawn->image.size(), QSize(1654, 2339));
    // Sizes shrink by 200 / 300: the 21-dot mark becomes 14 pixels, and the 2277 dots between the
    // marks become 1518.
    EXPECT_NEAR(drawn->indexMarkSize.width(), 14, 1e-9);
    EXPECT_NEAR(drawn->indexMarkCentres[1].x() - drawn->indexMarkCentres[0].x(), 23 * 99 * 2.0 / 3.0, 1e-6);
    for (const QPointF& c : drawn->indexMarkCentres)
        EXPECT_TRUE(isBlack(drawn->image, c));
    // Bubble centres and sizes are reported in pixels of this image, so they need no scaling
    // before sampling. Column 1, next to the filled column 2, must stay empty.
    const DrawnBlock* b = drawn->block(1);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(blackShare(drawn->image, b->bubbleCentre(2, 0), b->bubbleSize), 0.99);
    EXPECT_EQ(blackShare(drawn->image, b->bubbleCentre(1, 0), b->bubbleSize), 0.0);
}

TEST(SheetImage, RefusesWhatCannotBeDrawn)
{
    // Most cases change one thing in an otherwise valid request: the block, the column, the row,
    // the resolution or the layout number. NaN stands beside 20 because it is neither below 50 nor
    // above 1200.
    struct Case
    {
        int sheet;
        SheetImageOptions options;
        const char* message;
    } cases[] = {
        {226, {300, {{53, 0, 0}}}, "no block 53"},
        {226, {300, {{1, 4, 0}}}, "no bubble at column 4, row 0"},
        {226, {300, {{1, 0, -1}}}, "no bubble at column 0, row -1"},
        {226, {300, {{51, 0, 0}}}, "has no bubbles to fill"},   // an OCR field
        {999001, {300, {{1, 0, 0}}}, "has no bubbles to fill"}, // writing boxes
        {226, {20, {}}, "50 to 1200 dots per inch"},
        {226, {std::nan(""), {}}, "50 to 1200 dots per inch"},
        {235, {}, "no built-in layout 235"},
        {0, {}, "no built-in layout 0"},
    };
    for (const Case& c : cases) {
        auto drawn = drawBuiltInSheetImage(c.sheet, c.options);
        ASSERT_FALSE(drawn.ok()) << c.message;
        EXPECT_TRUE(drawn.error().description.contains(QLatin1String(c.message)))
            << drawn.error().description.toStdString();
    }

    // The spacing is left unset and is reported as 0. With no blocks passed, the refusal can only
    // come from the sheet itself.
    LayoutSheet flat;
    flat.SheetID = 7;
    flat.ShtWd = 10;
    flat.ShtHt = 10;
    auto none = drawSheetImage(flat, {});
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().description.contains(QLatin1String("BxDistH is 0")))
        << none.error().description.toStdString();
}

} // namespace
