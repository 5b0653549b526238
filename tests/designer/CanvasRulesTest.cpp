// The canvas's rules without a window: snap, clamp and arrow steps, the
// margins an index-mark drop gives, the element bar's icons, the element
// texts (tag, tooltip, caption), question numbers, default sizes and size
// tests by read type, and the document edits of placing and removing.

#include "designer/CanvasRules.h"
#include "designer/CanvasEdits.h"
#include "designer/CanvasFrame.h"
#include "designer/ElementSizes.h"
#include "designer/ElementTexts.h"
#include "layout/SheetFrame.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// 30-dot spacing both ways, margins 100, a grid of 37 x 54 cells.
SheetGeometry thirtyDotGrid(float spacing = 30)
{
    SheetGeometry g;
    g.marginLeft = g.marginTop = 100;
    g.gridColumns = 37;
    g.gridRows = 54;
    g.spacingX = g.spacingY = spacing;
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    return g;
}

TEST(CanvasRules, SnapGoesToTheGridPositionOfTheBand)
{
    const SheetGeometry g = thirtyDotGrid();
    // One spacing is 144 twips, the margin's phase 48: 1007 goes back to
    // 912 although 1056 is nearer.
    const struct
    {
        double dropped, snapped;
    } cases[] = {{1000, 912}, {870, 912}, {1007, 912}, {1100, 1056},
                 {912, 912},  {48, 48},   {0, 48},     {-10, 48}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(snapToGrid(c.dropped, g.spacingX, g.marginLeft), c.snapped) << c.dropped;
        EXPECT_EQ(snapToGrid(QPointF(c.dropped, c.dropped), g), QPointF(c.snapped, c.snapped)) << c.dropped;
    }
    // The fraction of the edge stays.
    EXPECT_DOUBLE_EQ(snapToGrid(1000.25, g.spacingX, g.marginLeft), 912.25);
}

TEST(CanvasRules, BlocksAreHeldInsideTheGridArea)
{
    const SheetGeometry g = thirtyDotGrid(); // area 480..5808 across, 480..8256 down
    const QSizeF small(576, 144), tall(576, 9000);
    const struct
    {
        QPointF at;
        QSizeF size;
        QPointF held;
    } cases[] = {
        {{1000, 1000}, small, {1000, 1000}},
        {{100, -5000}, small, {480, 480}},
        {{99999, 99999}, small, {5232, 8112}},
        {{1000, 1000}, tall, {1000, 7776 + 480 - 9000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampToGridArea(c.at, c.size, g), c.held) << c.at.x() << "," << c.at.y();
}

TEST(CanvasRules, PositionsShownAfterADrop)
{
    const SheetGeometry g = thirtyDotGrid();
    // 960 twips are 200 dots: bubble blocks are shown from a whole spacing
    // past the margin, box blocks, labels and images from half a spacing.
    const struct
    {
        int type;
        double x;
    } blocks[] = {{0, 130}, {1, 130}, {7, 130}, {4, 115}, {5, 115}, {6, 115}, {41, 115}, {45, 115}};
    for (const auto& c : blocks) {
        DesignBlock b;
        b.blockType = c.type;
        EXPECT_DOUBLE_EQ(storedPosition(960 / 4.8, 960 / 4.8, !b.isBoxBlock(), g).x, c.x) << c.type;
    }
    // An image at 960, and a label dropped at 1000 that snaps to 912.
    EXPECT_DOUBLE_EQ(storedPosition(960 / 4.8, 0, false, g).x, 115);
    EXPECT_DOUBLE_EQ(storedPosition(snapToGrid(1000, g.spacingX, g.marginLeft) / 4.8, 0, false, g).x, 105);
}

TEST(CanvasRules, ArrowStepsByModifier)
{
    const struct
    {
        float spacing;
        bool shift, ctrl;
        double step;
    } cases[] = {{30, false, false, 144}, {30, true, false, 288}, {30, false, true, 72},
                 {30, true, true, 144},   {31, false, true, 74},  {31, false, false, 148.8f}};
    for (const auto& c : cases) {
        const KeyStep step = keyboardStep(thirtyDotGrid(c.spacing), c.shift, c.ctrl);
        EXPECT_DOUBLE_EQ(step.x, c.step) << c.spacing << c.shift << c.ctrl;
        EXPECT_DOUBLE_EQ(step.y, c.step) << c.spacing << c.shift << c.ctrl;
    }
}

TEST(CanvasRules, IndexMarkDropGivesTheMarginsBack)
{
    const SheetGeometry g = thirtyDotGrid();
    // Halves go to the even neighbour: 100.5 is 100, 75.5 is 76.
    const struct
    {
        double left;
        int margin;
    } cases[] = {{360, 100}, {240, 76}, {400, 109}};
    for (const auto& c : cases)
        EXPECT_EQ(marginsFromIndexMark(QPointF(c.left, c.left), g, 7, 7), (Margins{c.margin, c.margin}))
            << c.left;
    // The inverse of where the handle is placed.
    for (int margin : {60, 100, 250}) {
        SheetGeometry moved = g;
        moved.marginLeft = moved.marginTop = margin;
        EXPECT_EQ(marginsFromIndexMark(indexMarkHandle(moved, 7, 7).topLeft(), moved, 7, 7),
                  (Margins{margin, margin}));
    }
}

// However the margins change (a drag, a typed setting), the marks may not
// leave the paper nor come closer than 5 mm to an edge; marks that lie so
// already may stay, but come no closer. Distances in millimetres.
TEST(CanvasRules, OneEdgeRuleForMovedMarks)
{
    const MarkEdgeDistances clear{10, 10, 10, 10};
    const auto with = [](MarkEdgeDistances d, double left, double bottom) {
        d.left = left;
        d.bottom = bottom;
        return d;
    };
    const struct
    {
        const char* what;
        MarkEdgeDistances before, after;
        const char* refusal; // the message's start; none: allowed
        const char* names;
    } cases[] = {
        {"further in", clear, with(clear, 6, 5), nullptr, ""},
        {"a hundredth short of 5 mm", clear, with(clear, 4.996, 10), nullptr, ""},
        {"near the left edge", clear, with(clear, 4.9, 10), "INDEX MARK TOO NEAR THE EDGE!",
         "4.90 mm from the left edge"},
        {"near the limit", clear, with(clear, 4.95, 10), "INDEX MARK TOO NEAR THE EDGE!",
         "lie 4.95 mm from the left edge"},
        {"near two edges", clear, with(clear, 3, 1.24), "INDEX MARK TOO NEAR THE EDGE!",
         "3.00 mm from the left edge, 1.24 mm from the bottom edge"},
        {"on the edge", clear, with(clear, 0, 10), "INDEX MARK TOO NEAR THE EDGE!", "0.00 mm"},
        {"beyond the edge", clear, with(clear, 4, -0.1), "INDEX MARK OUTSIDE THE PAGE!",
         "lie 0.10 mm beyond the bottom edge of the paper"},
        {"an old layout's near marks stay", with(clear, 3.8, 10), with(clear, 3.8, 8), nullptr, ""},
        {"and may move away", with(clear, 3.8, 10), with(clear, 4.5, 10), nullptr, ""},
        {"but come no closer", with(clear, 3.8, 10), with(clear, 3.7, 10), "INDEX MARK TOO NEAR THE EDGE!",
         "3.70 mm from the left edge"},
        {"marks off a short paper come back", with(clear, 10, -40), with(clear, 10, -30), nullptr, ""},
        {"but go no further", with(clear, 10, -40), with(clear, 10, -41), "INDEX MARK OUTSIDE THE PAGE!",
         "41.0 mm beyond the bottom edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> refusal = movedMarksRefusal(c.before, c.after);
        ASSERT_EQ(refusal.has_value(), c.refusal != nullptr) << refusal.value_or(QString()).toStdString();
        if (!refusal) continue;
        EXPECT_TRUE(refusal->startsWith(QLatin1String(c.refusal))) << refusal->toStdString();
        EXPECT_TRUE(refusal->contains(QLatin1String(c.names))) << refusal->toStdString();
    }

    // The distances of a layout's marks: 21-dot marks half a 30-dot cell
    // outside the grid, on A4 (2481 x 3507 dots).
    SheetGeometry g = thirtyDotGrid(); // grid 1110 x 1620 dots
    g.marginLeft = 100;
    g.marginTop = 200;
    const MarkEdgeDistances d = markEdgeDistances(g, 7, 7, 8.27, 11.69);
    const double mm = 25.4 / 300;
    EXPECT_NEAR(d.left, (100 - 15 - 10.5) * mm, 1e-9);
    EXPECT_NEAR(d.top, (200 - 15 - 10.5) * mm, 1e-9);
    EXPECT_NEAR(d.right, (2481 - (100 + 1110 + 15 + 10.5)) * mm, 1e-9);
    EXPECT_NEAR(d.bottom, (3507 - (200 + 1620 + 15 + 10.5)) * mm, 1e-9);
}

TEST(CanvasRules, IndexMarksOffThePage)
{
    SheetGeometry g = thirtyDotGrid(); // grid 1110 x 1620 dots
    EXPECT_EQ(indexMarksOffPage(g, 7, 7, PaperSize::A4), 0);
    g.marginLeft = 10; // left marks centred at -5
    EXPECT_EQ(indexMarksOffPage(g, 7, 7, PaperSize::A4), 0b0101);
    g.marginLeft = 1400; // right marks past 2481 dots
    EXPECT_EQ(indexMarksOffPage(g, 7, 7, PaperSize::A4), 0b1010);
    g.marginLeft = 100;
    g.marginTop = 1700; // bottom marks past B5's 3036 dots, not A4's 3507
    EXPECT_EQ(indexMarksOffPage(g, 7, 7, PaperSize::A4), 0);
    EXPECT_EQ(indexMarksOffPage(g, 7, 7, PaperSize::B5), 0b1100);
}

TEST(CanvasRules, ElementBarIconsOfEachChoice)
{
    std::vector<int> types;
    std::vector<double> lefts;
    for (const ElementBarIcon& icon : elementBarIcons(true)) {
        types.push_back(icon.blockType);
        lefts.push_back(icon.left);
    }
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 4, 45}));
    EXPECT_EQ(lefts, (std::vector<double>{60, 825, 1590, 2355, 3120}));
    types.clear();
    for (const ElementBarIcon& icon : elementBarIcons(false))
        types.push_back(icon.blockType);
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 4, 5, 6, 10, 45, 90, 91}));
}

TEST(ElementTexts, TagsTooltipsAndCaptions)
{
    EXPECT_EQ(blockTag(BlockTagValues{149.32f, 149.32f, 4, 2, 3, "BLOCK"}), "149.32,149.32,4,0,3,BLOCK");
    EXPECT_EQ(blockTag(DesignBlock{12, "QUESTION", 0, 2, 1, 4, 0, 0}), "1,4,0,2,12,QUESTION");
    EXPECT_EQ(blockTag(DesignBlock{3, "NAME", 5, 0, 150, 300, 0, 0}), "150,300,5,0,3,NAME");

    const struct
    {
        int index;
        const char* title;
        int type, shape;
        const char* tip;
    } tips[] = {{12, "QUESTION", 0, 0, "12 - [QUESTION][DUZ GENERAL][CIRCLE]"},
                {4, "NAME", 3, 2, "4 - [NAME][DUZ ALPHA NUMERIC][BOX]"},
                {5, "BLOCK", 7, 2, "5 - [BLOCK][HEADER]"},
                {6, "BLOCK", 4, 0, "6 - [BLOCK][OCR]"},
                {7, "QUESTION", 11, 0, "7 - [QUESTION][DUZ NUMERIC DECIMAL][CIRCLE]"},
                {9, "QUESTION", 1, 0, "9 - [QUESTION][DUZ NUMERIC INTEGER][CIRCLE]"},
                {10, "NAME", 1, 0, "10 - [NAME][DUZ NUMERIC][CIRCLE]"},
                {8, "BLOCK", 77, 5, "8 - [BLOCK][77][5]"}};
    for (const auto& t : tips)
        EXPECT_EQ(blockToolTip(t.index, t.title, t.type, t.shape), t.tip);
    EXPECT_EQ(elementToolTip(2, "BLOCK", 90), "2 - [BLOCK][LABEL]");
    EXPECT_EQ(elementToolTip(1, "BLOCK", 91), "1 - [BLOCK][IMAGE]");

    const struct
    {
        const char* title;
        int index;
        const char* caption;
    } captions[] = {{"BLOCK", 3, "B3"},   {"QUESTION", 12, "Q12"}, {"FORM ID", 1, "F1"}, {"SORTER", 2, "S2"},
                    {"NAME", 4, "NAM-4"}, {"Block", 5, "Blo-5"},   {"AB", 7, "AB-7"},    {"", 7, "-7"}};
    for (const auto& c : captions)
        EXPECT_EQ(blockCaption(c.title, c.index), c.caption);
}

TEST(ElementTexts, QuestionsAreNumberedByElementNumber)
{
    std::vector<DesignBlock> blocks{{5, "QUESTION", 0, 0, 1, 4, 0, 0},
                                    {1, "QUESTION", 0, 0, 1, 4, 900, 900},
                                    {3, "BLOCK", 0, 0, 1, 4, 0, 0},
                                    {2, "QUESTION", 0, 0, 1, 4, 0, 0},
                                    {4, "Question", 0, 0, 1, 4, 0, 0}};
    using Numbers = std::vector<std::pair<int, int>>;
    EXPECT_EQ(questionNumbers(blocks), (Numbers{{1, 1}, {2, 2}, {5, 3}}));
    blocks.erase(blocks.begin() + 3); // block 2
    EXPECT_EQ(questionNumbers(blocks), (Numbers{{1, 1}, {5, 2}}));
}

TEST(ElementSizes, DefaultsByReadType)
{
    const SheetGeometry g = thirtyDotGrid();
    const struct
    {
        int type;
        float first, second;
    } cases[] = {{0, 1, 4},     {1, 10, 1},     {2, 4, 4},      {8, 4, 4},     {3, 26, 30},
                 {7, 1, 10},    {10, 1, 32},    {11, 12, 4},    {4, 120, 120}, {5, 120, 120},
                 {6, 120, 120}, {41, 120, 120}, {45, 120, 120}, {90, 30, 120}, {91, 50, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(defaultElementSize(c.type, g), (ElementSize{c.first, c.second})) << c.type;
    EXPECT_FALSE(defaultElementSize(9, g).has_value());
}

TEST(ElementSizes, SizeTestsByReadType)
{
    const SheetGeometry g = thirtyDotGrid(); // 37 x 54 cells, 1110 x 1620 dots
    const struct
    {
        int type;
        double first, second;
        const char* message; // nullptr: accepted
        SizeBox focus;
    } cases[] = {
        {0, 1, 30, "VALUE SHOULD BE BETWEEN 1-26!", SizeBox::Second},
        {0, 1, 38, "VALUE SHOULD BE BETWEEN 1-37!", SizeBox::Second},
        {0, 55, 4, "VALUE SHOULD BE BETWEEN 1-54!", SizeBox::First},
        {0, 1.4, 4, nullptr, SizeBox::First},
        {0, 0.6, 4, "VALUE SHOULD BE BETWEEN 1-54!", SizeBox::First},
        {10, 1, 1, "VALUE SHOULD BE LIKE 1x32 / 32x1!", SizeBox::Second},
        {10, 2, 2, "VALUE SHOULD BE LIKE 1x32 / 32x1!", SizeBox::Second},
        {10, 1, 20, nullptr, SizeBox::First},
        {10, 20, 1, nullptr, SizeBox::First},
        {11, 14, 4, "VALUE SHOULD BE BETWEEN 12 OR 13!", SizeBox::First},
        {11, 12, 2, "NO OF COLUMNS SHOULD BE MORE THAN 2!", SizeBox::Second},
        {11, 13, 3, nullptr, SizeBox::First},
        {2, 9, 4, "VALUE SHOULD BE BETWEEN 1-8!", SizeBox::First},
        {2, 8, 9, "VALUE SHOULD BE BETWEEN 1-8!", SizeBox::Second},
        {3, 43, 30, "VALUE SHOULD BE BETWEEN 1-42!", SizeBox::First},
        {4, 120, 1111, "VALUE SHOULD BE BETWEEN 1-1110!", SizeBox::Second},
        {4, 120, 1110, nullptr, SizeBox::First},
        {45, 1621, 100, "VALUE SHOULD BE BETWEEN 1-1620!", SizeBox::First},
        {90, 0, 0, nullptr, SizeBox::First},
        {91, -3, 99999, nullptr, SizeBox::First},
    };
    for (const auto& c : cases) {
        const auto refusal = checkElementSize(c.type, c.first, c.second, g);
        if (!c.message) {
            EXPECT_FALSE(refusal.has_value()) << c.type << " " << c.first << "x" << c.second;
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << c.type << " " << c.first << "x" << c.second;
        EXPECT_EQ(refusal->message(), c.message) << c.type;
        EXPECT_EQ(refusal->focus, c.focus) << c.type << " " << c.first << "x" << c.second;
    }
    // A grid width with decimals is named as its shortest text.
    SheetGeometry odd = g;
    odd.spacingX = 30.5f;
    odd.deriveSizes();
    EXPECT_EQ(checkElementSize(4, 10, 2000, odd)->message(), "VALUE SHOULD BE BETWEEN 1-1128.5!");
}

TEST(CanvasEdits, PlacingAndRemovingKeepCountersAndTheLastBlock)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    DesignerState state;
    EXPECT_EQ(placeElement(doc, state, 0, "QUESTION", {200, 300}),
              (CanvasElementRef{CanvasElementKind::Block, 0}));
    placeElement(doc, state, 4, "BLOCK", {200, 300});
    EXPECT_EQ(state.lastBlockIndex, 2);
    EXPECT_EQ(doc.blocks[1].rows, 240); // four spacings of 60 dots
    EXPECT_EQ(blockTag(doc.blocks[1]), "240,240,4,0,2,BLOCK");

    // Labels and images have numbers of their own; the bar counts them
    // under the chosen title and moves the newest block index on.
    state.isSaved = true;
    EXPECT_EQ(placeElement(doc, state, 90, "BLOCK", {0, 300}),
              (CanvasElementRef{CanvasElementKind::Label, 0}));
    EXPECT_EQ(placeElement(doc, state, 91, "BLOCK", {0, 300}),
              (CanvasElementRef{CanvasElementKind::Image, 0}));
    EXPECT_FALSE(state.isSaved);
    EXPECT_EQ(doc.labels[0].text, "LABEL1");
    EXPECT_EQ(doc.labels[0].height, 60);
    EXPECT_EQ(doc.images[0].width, 50);
    EXPECT_EQ(state.lastBlockIndex, 3);
    EXPECT_EQ(state.counts.questions, 1);
    EXPECT_EQ(state.counts.blocks, 3);
    EXPECT_EQ(nextBlockIndex(doc), 3);
    placeElement(doc, state, 90, "QUESTION", {0, 300});
    EXPECT_EQ(state.counts.questions, 2);

    // A block counted again keeps what the bar added.
    placeElement(doc, state, 0, "BLOCK", {200, 300});
    EXPECT_EQ(state.lastBlockIndex, 3);
    EXPECT_EQ(state.counts.blocks, 4);
    removeElement(doc, state, {CanvasElementKind::Block, 2});
    EXPECT_EQ(state.counts.blocks, 3);
    EXPECT_EQ(state.lastBlockIndex, 2);
    // Removing a label lowers no counter.
    removeElement(doc, state, {CanvasElementKind::Label, 0});
    EXPECT_EQ(state.counts.blocks, 3);
    // Removing a block other than the newest leaves the last index.
    removeElement(doc, state, {CanvasElementKind::Block, 0});
    EXPECT_EQ(state.counts.questions, 1); // the label placed as a question stays counted
    EXPECT_EQ(state.lastBlockIndex, 2);
    removeElement(doc, state, {CanvasElementKind::Block, 0});
    EXPECT_EQ(state.lastBlockIndex, 1);
    EXPECT_EQ(state.counts.blocks, 2);
    EXPECT_TRUE(doc.blocks.empty());
    EXPECT_EQ(doc.images.size(), 1u);
}

// A deleted block lowers one counter by its exact title: ID and TID go to
// 0, QUE goes down while above 0 and BLK otherwise, never below 0; the
// counters may differ from the blocks (Apply on the block panel keeps them).
TEST(CanvasEdits, ADeletedBlockLowersTheCounterOfItsTitle)
{
    const struct
    {
        const char* what;
        std::vector<const char*> titles; // the first is deleted
        BlockCounts before;
        BlockCounts after;
    } cases[] = {
        {"question", {"QUESTION", "QUESTION"}, {0, 0, 0, 2}, {0, 0, 0, 1}},
        {"question while QUE is 0", {"QUESTION"}, {0, 0, 1, 0}, {0, 0, 0, 0}},
        {"block while BLK is 0", {"NAME"}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"other letters are a block", {"Question", "QUESTION"}, {0, 0, 1, 1}, {0, 0, 0, 1}},
        {"form identifier", {"FORM ID", "NAME"}, {1, 0, 1, 0}, {0, 0, 1, 0}},
        {"test identifier", {"SORTER"}, {0, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
        int index = 0;
        for (const char* title : c.titles)
            doc.blocks.push_back({++index, QString::fromLatin1(title), 0, 0, 1, 4, 200, 100.0 * index});
        DesignerState state;
        state.counts = c.before;
        state.recountKeepingBlocksAndQuestions(doc);
        removeElement(doc, state, {CanvasElementKind::Block, 0});
        EXPECT_EQ(state.counts.formId, c.after.formId);
        EXPECT_EQ(state.counts.sorter, c.after.sorter);
        EXPECT_EQ(state.counts.blocks, c.after.blocks);
        EXPECT_EQ(state.counts.questions, c.after.questions);
    }
}

TEST(CanvasEdits, ElementsByNumberAndPlaceholderColours)
{
    LayoutDocument doc;
    doc.blocks = {{4, "BLOCK", 0, 0, 1, 4, 0, 0}, {9, "BLOCK", 0, 0, 1, 4, 0, 0}};
    EXPECT_EQ(elementWithNumber(doc, CanvasElementKind::Block, 9),
              (CanvasElementRef{CanvasElementKind::Block, 1}));
    EXPECT_FALSE(elementWithNumber(doc, CanvasElementKind::Block, 5).has_value());
    EXPECT_EQ(elementNumber(doc, {CanvasElementKind::Block, 0}), 4);
    EXPECT_EQ(elementNumber(doc, {CanvasElementKind::Label, 0}), -1);

    QRandomGenerator random(7);
    QColor first;
    for (int i = 0; i < 50; ++i) {
        const QColor c = placeholderColour(random);
        for (int part : {c.red(), c.green(), c.blue()}) {
            EXPECT_GE(part, 150);
            EXPECT_LE(part, 240);
        }
        if (i == 0)
            first = c;
        else if (c != first)
            first = QColor(); // two draws differ
    }
    EXPECT_FALSE(first.isValid());
    const QImage placeholder = imagePlaceholder(3, 50, 40, QColor(200, 210, 220));
    EXPECT_EQ(placeholder.size(), QSize(50, 40));
    EXPECT_EQ(placeholder.pixelColor(45, 35), QColor(200, 210, 220));
    // "IMG" and the number, in black at the top left corner.
    int inked = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x)
            if (qGray(placeholder.pixel(x, y)) < 100) ++inked;
    EXPECT_GT(inked, 10);
    EXPECT_NE(placeholder, imagePlaceholder(4, 50, 40, QColor(200, 210, 220)));
}

} // namespace
