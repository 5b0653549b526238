// The rules of the designer's element panels without a window: the block
// panel's kind and type choices, Apply's tests and rebuild, block copies,
// the label and picture panels' positions and sizes, the field value map
// with its pending rows, and the output column rows of a stored layout.

#include "designer/BlockFieldMap.h"
#include "designer/BlockPanelRules.h"
#include "designer/DesignerState.h"
#include "designer/DesignerTestSupport.h"
#include "designer/ElementOptions.h"
#include "designer/OutputColumns.h"
#include "layout/SheetUnits.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vendrel {
namespace {

using test::blockAtCell;

// An A4 layout at margins 100, 100 with a 60-dot grid of 37 x 50 cells.
LayoutDocument page()
{
    // The sizes have to be derived again once the row count is changed. The tests below count on
    // the result: 50 rows and 37 columns of 60 dots make 3000 by 2220 dots, the limits that type 4
    // blocks are checked against.
    LayoutDocument doc = test::presetLayoutAt(0, 100, 100);
    doc.geometry.gridRows = 50;
    doc.geometry.deriveSizes();
    return doc;
}

// A fixed kind brings its own title, which can't be edited, and its own type list. The plain kind
// gives the loaded title back unless that title belongs to a fixed kind; then it becomes BLOCK.
// The type on show is kept when the new list has it and is replaced otherwise: 3 falls back to 1
// under KEY1, and 11 falls back to 0 under BLK.
TEST(BlockKindAndType, ChoosingAKindSetsTitleTypeListAndType)
{
    const struct
    {
        int kind;
        const char* loadedTitle;
        qint64 shownType;
        const char* title;
        bool editable;
        const char* list;
        qint64 type;
    } cases[] = {
        {BlockKind::Block, "FORM ID", 1, "BLOCK", true, "BLK", 1}, // a fixed title is no field's
        {BlockKind::Block, "SORTER", 6, "BLOCK", true, "BLK", 6},
        {BlockKind::Block, "NAME", 3, "NAME", true, "BLK", 3},      // its own title comes back
        {BlockKind::Sorter, "NAME", 3, "SORTER", false, "KEY1", 1}, // KEY1 has no 3
        {BlockKind::FormId, "NAME", 3, "FORM ID", false, "KEY", 3}, // KEY has 3
        {BlockKind::FormId, "NAME", 7, "FORM ID", false, "KEY", 1}, // nor a header
        {BlockKind::Question, "QUESTION", 11, "QUESTION", false, "QUE", 11},
        {BlockKind::Block, "QUESTION", 11, "BLOCK", true, "BLK", 0}, // BLK has no 11
    };
    for (const auto& c : cases) {
        const auto choice = chooseBlockKind(c.kind, QString::fromLatin1(c.loadedTitle), c.shownType);
        ASSERT_TRUE(choice.has_value()) << c.kind << " " << c.loadedTitle;
        EXPECT_EQ(choice->title, QString::fromLatin1(c.title)) << c.kind << " " << c.loadedTitle;
        EXPECT_EQ(choice->titleEditable, c.editable) << c.kind;
        EXPECT_EQ(choice->typeList, QString::fromLatin1(c.list)) << c.kind;
        EXPECT_EQ(choice->type, c.type) << c.kind << " " << c.loadedTitle;
    }
    // An unknown kind yields no choice at all, so a caller has to test the result before reading
    // it.
    EXPECT_FALSE(chooseBlockKind(7, QStringLiteral("NAME"), 0).has_value());
    // Titles are matched with regard to case here, so a lower-case question is an ordinary block.
    // The title test in Apply differs: it refuses sorter in small letters.
    EXPECT_EQ(blockKindOfTitle(QStringLiteral("question")), BlockKind::Block);
}

TEST(BlockKindAndType, ChoosingATypeProposesASizeAndOpensCustomValues)
{
    LayoutDocument doc = page();
    // A reference, so that the sheetId set near the end reaches the later calls; decimal below is
    // a copy and leaves this geometry as it is.
    SheetGeometry& g = doc.geometry;
    // Type 4 is sized in dots and proposes four spacings each way, 4 x 60 = 240, in place of the
    // block's present 1 by 4.
    const TypeChoice ocr = chooseBlockType(4, 0, "1", "4", g);
    EXPECT_TRUE(ocr.boxCaptions);
    EXPECT_EQ(ocr.size, std::make_pair(QStringLiteral("240"), QStringLiteral("240")));
    EXPECT_FALSE(ocr.customValues);
    const TypeChoice own = chooseBlockType(0, 0, "3", "9", g);
    EXPECT_FALSE(own.boxCaptions);
    EXPECT_EQ(own.size, std::make_pair(QStringLiteral("3"), QStringLiteral("9"))) << "the block's own size";
    EXPECT_EQ(chooseBlockType(11, 0, "3", "9", g).size,
              std::make_pair(QStringLiteral("12"), QStringLiteral("4")));
    EXPECT_FALSE(chooseBlockType(90, 0, "3", "9", g).size.has_value()) << "a label type proposes nothing";
    // A spacing with decimals proposes whole dots, which Apply takes.
    SheetGeometry decimal = g;
    decimal.spacingX = decimal.spacingY = 37.33f;
    // 4 x 37.33 is 149.32, which is proposed as 149. The same text is then put through Apply's
    // test, so that proposal and test are held to agree.
    EXPECT_EQ(chooseBlockType(4, 0, "1", "4", decimal).size,
              std::make_pair(QStringLiteral("149"), QStringLiteral("149")));
    BlockPanelValues proposed;
    proposed.title = proposed.loadedTitle = QStringLiteral("NAME");
    proposed.type = 4;
    proposed.rows = proposed.columns = QStringLiteral("149");
    proposed.x = proposed.loadedX = proposed.y = proposed.loadedY = QStringLiteral("60");
    EXPECT_FALSE(checkBlockPanel(proposed, decimal).has_value());
    // Type 45 depends on the layout's sheetId: the same call gives false here and true once the
    // number is set. With it set, type 7 opens custom values too and type 41 does not.
    EXPECT_FALSE(chooseBlockType(45, 0, "3", "9", g).customValues) << "never stored";
    g.sheetId = 1234001;
    EXPECT_TRUE(chooseBlockType(45, 0, "3", "9", g).customValues);
    EXPECT_TRUE(chooseBlockType(7, 0, "3", "9", g).customValues);
    EXPECT_FALSE(chooseBlockType(41, 0, "3", "9", g).customValues);
}

// Size limits depend on the type. Type 0 counts cells, up to 50 rows by 37 columns, and type 4
// counts dots, up to 3000 by 2220. Types 2 and 8 are held to 8, type 10 needs one side of 1 and
// the other of 32, and type 11 needs 12 or 13 rows and more than 2 columns.
TEST(BlockApply, TestsInTheirOrder)
{
    const LayoutDocument doc = page();
    const struct
    {
        int type;
        const char* rows;
        const char* columns;
        const char* title;
        // The title the block had when the panel was loaded. It matters for the reserved names:
        // info1 is refused for a block loaded as NAME but passes for one loaded as FORM ID.
        const char* loadedTitle;
        int kind;
        std::optional<BlockPanelBox> box; // none: passes
        const char* message;
    } cases[] = {
        {0, "50", "4", "NAME", "NAME", 0, {}, ""},
        {0, "51", "4", "NAME", "NAME", 0, BlockPanelBox::Rows, "VALUE SHOULD BE BETWEEN 1-50!"},
        {0, "1", "38", "NAME", "NAME", 0, BlockPanelBox::Columns, "VALUE SHOULD BE BETWEEN 1-37!"},
        {0, "0", "4", "NAME", "NAME", 0, BlockPanelBox::Rows, "VALUE SHOULD BE BETWEEN 1-50!"},
        {4, "3000", "2220", "NAME", "NAME", 0, {}, ""},
        {4, "3001", "2220", "NAME", "NAME", 0, BlockPanelBox::Rows, "VALUE SHOULD BE BETWEEN 1-3000!"},
        {4, "300", "2221", "NAME", "NAME", 0, BlockPanelBox::Columns, "VALUE SHOULD BE BETWEEN 1-2220!"},
        {10, "1", "32", "LITHO", "LITHO", 0, {}, ""},
        {10, "32", "1", "LITHO", "LITHO", 0, {}, ""},
        {10, "1", "1", "LITHO", "LITHO", 0, BlockPanelBox::Columns, "VALUE SHOULD BE LIKE 1x32 / 32x1!"},
        {10, "2", "2", "LITHO", "LITHO", 0, BlockPanelBox::Columns, "VALUE SHOULD BE LIKE 1x32 / 32x1!"},
        {11, "12", "4", "Q", "Q", 0, {}, ""},
        {11, "13", "3", "Q", "Q", 0, {}, ""},
        {11, "11", "4", "Q", "Q", 0, BlockPanelBox::Rows, "VALUE SHOULD BE BETWEEN 12 OR 13!"},
        {11, "14", "4", "Q", "Q", 0, BlockPanelBox::Rows, "VALUE SHOULD BE BETWEEN 12 OR 13!"},
        {11, "12", "2", "Q", "Q", 0, BlockPanelBox::Columns, "VALUE SHOULD BE MORE THAN 2!"},
        {2, "8", "8", "M", "M", 0, {}, ""},
        {8, "9", "8", "M", "M", 0, BlockPanelBox::Rows, "VALUE SHOULD BE BETWEEN 1-8!"},
        {2, "8", "9", "M", "M", 0, BlockPanelBox::Columns, "VALUE SHOULD BE BETWEEN 1-8!"},
        {0, "1", "4", "   ", "NAME", 0, BlockPanelBox::Title, "Invalid Block Title!"},
        {0, "1", "4", " NAME", "NAME", 0, {}, ""},
        {0, "1", "4", "AGE,SEX", "NAME", 0, BlockPanelBox::Title, "Invalid Block Title!"}, // pasted
        {0, "1", "4", "info1", "NAME", 0, BlockPanelBox::Title, "Block Title cannot be \"INFO1\"!"},
        {0, "1", "4", "Info", "NAME", 0, BlockPanelBox::Title, "Block Title cannot be \"INFO\"!"},
        {0, "1", "4", "sorter", "NAME", 0, BlockPanelBox::Title, "Block Title cannot be \"SORTER\"!"},
        {0, "1", "4", "info1", "FORM ID", 0, {}, ""}, // the former FORM ID block
        {0, "1", "4", "INFO2", "NAME", 0, {}, ""},
        {0, "1x", "4", "NAME", "NAME", 0, BlockPanelBox::Rows, "INVALID VALUE!"}, // pasted
    };
    for (const auto& c : cases) {
        BlockPanelValues v;
        v.type = c.type;
        v.rows = QString::fromLatin1(c.rows);
        v.columns = QString::fromLatin1(c.columns);
        v.title = QString::fromLatin1(c.title);
        v.loadedTitle = QString::fromLatin1(c.loadedTitle);
        v.kind = c.kind;
        // Typed and loaded positions are the same, so no case here turns on its position; that is
        // tested on its own below.
        v.x = v.loadedX = QStringLiteral("60");
        v.y = v.loadedY = QStringLiteral("60");
        const auto refusal = checkBlockPanel(v, doc.geometry);
        const std::string at = std::to_string(c.type) + " " + c.rows + "x" + c.columns + " " + c.title;
        // Both sides must agree on whether there is a refusal before either optional is read, so a
        // mismatch ends the test here.
        ASSERT_EQ(refusal.has_value(), c.box.has_value()) << at;
        if (!refusal) continue;
        EXPECT_EQ(refusal->box, *c.box) << at;
        EXPECT_EQ(refusal->message, QString::fromLatin1(c.message)) << at;
    }
}

// A position has to read as a number but is not held to the page: 9000 and -500 both pass,
// although the grid is 2220 dots wide. An empty box, a lone minus and a second decimal point are
// refused.
TEST(BlockApply, PositionBoxesTakeAnyNumber)
{
    const LayoutDocument doc = page();
    const struct
    {
        const char* x;
        const char* y;
        bool placed;
    } cases[] = {{"60", "60", true},   {"120", "-12.5", true}, {"", "60", false},
                 {"-", "60", false},   {"1.2.3", "60", false}, {"60", "abc", false},
                 {"9000", "60", true}, {"-500", "60", true},   {"60", "7000.25", true}};
    for (const auto& c : cases) {
        BlockPanelValues v;
        v.title = v.loadedTitle = QStringLiteral("NAME");
        v.rows = QStringLiteral("1");
        v.columns = QStringLiteral("4");
        // No case that passes types 0, so both axes count as changed and Apply works the edges out
        // from the typed numbers. With equal texts it would keep the stored edges, and the
        // comparison below would not test the conversion.
        v.loadedX = v.loadedY = QStringLiteral("0");
        v.x = QString::fromLatin1(c.x);
        v.y = QString::fromLatin1(c.y);
        const auto refusal = checkBlockPanel(v, doc.geometry);
        EXPECT_EQ(!refusal.has_value(), c.placed) << c.x << " " << c.y;
        if (refusal) {
            EXPECT_EQ(refusal->message, "INVALID VALUE!");
            continue;
        }
        LayoutDocument applied = doc;
        applied.blocks.push_back(blockAtCell(applied, 1, "NAME", 0, 0, 0, 1, 4));
        applyBlockPanel(applied, 0, v);
        const StoredPosition typed = pagePosition(std::atof(c.x), std::atof(c.y), true, doc.geometry);
        EXPECT_DOUBLE_EQ(applied.blocks[0].left, typed.x) << c.x;
        EXPECT_DOUBLE_EQ(applied.blocks[0].top, typed.y) << c.y;
    }
}

TEST(BlockApply, RebuildsTheBlockAndKeepsOneFormId)
{
    LayoutDocument doc = page();
    doc.blocks.push_back(blockAtCell(doc, 1, "FORM ID", 1, 0, 0, 10, 8));
    doc.blocks.push_back(blockAtCell(doc, 2, "NAME", 0, 10, 0, 1, 4));
    // Column 10, row 0 shows as 660 and 60: the boxes count cells of 60 dots from one, so (10 + 1)
    // x 60 and (0 + 1) x 60.
    const auto [x, y] = positionBoxTexts(doc.blocks[1].left, doc.blocks[1].top, true, doc.geometry);
    EXPECT_EQ(x, "660");
    EXPECT_EQ(y, "60");

    // The values stand in the order title, loaded title, kind, type, one further number, rows,
    // columns, X, Y, loaded X and loaded Y. X and Y equal their loaded texts, which tells Apply
    // that the block was not moved.
    BlockPanelValues v{QStringLiteral("FORM ID"),
                       QStringLiteral("NAME"),
                       BlockKind::FormId,
                       4,
                       0,
                       QStringLiteral("240"),
                       QStringLiteral("300"),
                       x,
                       y,
                       x,
                       y};
    ASSERT_FALSE(checkBlockPanel(v, doc.geometry).has_value());
    // Kept for an exact comparison. As the position texts are unchanged, the stored edges must
    // stay as they are and not be worked out again from the text.
    const double left = doc.blocks[1].left, top = doc.blocks[1].top;
    applyBlockPanel(doc, 1, v);
    EXPECT_EQ(doc.blocks[0].title, "BLOCK") << "the former FORM ID block";
    EXPECT_EQ(doc.blocks[1].title, "FORM ID");
    EXPECT_EQ(countBlocks(doc).formId, 1);
    // A bubble block turned into a box block keeps its place exactly.
    EXPECT_EQ(doc.blocks[1].left, left);
    EXPECT_EQ(doc.blocks[1].top, top);
    EXPECT_EQ(doc.blocks[1].rows, 240);
    EXPECT_EQ(doc.blocks[1].columns, 300);

    // X one spacing on moves a bubble block one column right.
    const auto [x0, y0] = positionBoxTexts(doc.blocks[0].left, doc.blocks[0].top, true, doc.geometry);
    BlockPanelValues moved{QStringLiteral("BLOCK"),
                           QStringLiteral("FORM ID"),
                           BlockKind::Block,
                           1,
                           0,
                           QStringLiteral("10"),
                           QStringLiteral("8"),
                           QStringLiteral("120"),
                           y0,
                           x0,
                           y0};
    // X goes from the loaded 60 to 120 while Y keeps its text, so one axis changes, and the left
    // edge has to grow by just the 60 dots between them.
    const double left0 = doc.blocks[0].left;
    applyBlockPanel(doc, 0, moved);
    EXPECT_EQ(doc.blocks[0].left, left0 + 60);
    EXPECT_EQ(countBlocks(doc).formId, 1);
    // Turning the FORM ID block into a plain one leaves the layout without one.
    BlockPanelValues plain{QStringLiteral("BLOCK"),
                           QStringLiteral("FORM ID"),
                           BlockKind::Block,
                           4,
                           0,
                           QStringLiteral("240"),
                           QStringLiteral("300"),
                           x,
                           y,
                           x,
                           y};
    // No other block takes over the mark: the former holder stays plain, and the count drops to 0.
    applyBlockPanel(doc, 1, plain);
    EXPECT_EQ(countBlocks(doc).formId, 0);
}

// SORTER passes from block to block as FORM ID does: the former SORTER
// block becomes a plain block in its place, and one SORTER stays.
TEST(BlockApply, ASorterTakesTheMarkFromTheFormerSorterBlock)
{
    LayoutDocument doc = page();
    doc.blocks.push_back(blockAtCell(doc, 1, "SORTER", 1, 0, 0, 10, 8));
    doc.blocks.push_back(blockAtCell(doc, 2, "NAME", 0, 10, 0, 10, 8));
    ASSERT_EQ(countBlocks(doc).sorter, 1);
    // A copy, not a reference, because Apply rewrites this very block and a reference would
    // compare it with itself.
    const DesignBlock former = doc.blocks[0];
    const auto [x, y] = positionBoxTexts(doc.blocks[1].left, doc.blocks[1].top, true, doc.geometry);
    const BlockPanelValues sorter{QStringLiteral("SORTER"),
                                  QStringLiteral("NAME"),
                                  BlockKind::Sorter,
                                  1,
                                  0,
                                  QStringLiteral("10"),
                                  QStringLiteral("8"),
                                  x,
                                  y,
                                  x,
                                  y};
    ASSERT_FALSE(checkBlockPanel(sorter, doc.geometry).has_value());
    applyBlockPanel(doc, 1, sorter);
    EXPECT_EQ(doc.blocks[0].title, "BLOCK");
    EXPECT_EQ(doc.blocks[0].left, former.left);
    EXPECT_EQ(doc.blocks[0].top, former.top);
    EXPECT_EQ(doc.blocks[0].rows, former.rows);
    EXPECT_EQ(doc.blocks[0].columns, former.columns);
    EXPECT_EQ(doc.blocks[1].title, "SORTER");
    EXPECT_EQ(countBlocks(doc).sorter, 1);
    EXPECT_EQ(countBlocks(doc).formId, 0);
    // Applied again on the SORTER block itself, nothing else changes.
    applyBlockPanel(doc, 1, sorter);
    // The block being applied must not be treated as a former holder. Otherwise a second Apply
    // could strip the mark it has just confirmed and leave no SORTER at all.
    EXPECT_EQ(doc.blocks[0].title, "BLOCK");
    EXPECT_EQ(countBlocks(doc).sorter, 1);
}

TEST(BlockCopiesRules, CopiesTakeTheFollowingNumbersAndTouch)
{
    LayoutDocument doc = page();
    // The blocks are one row by four columns each, in column 0 and two rows apart, so copies to
    // the right of one meet no other.
    for (int i = 1; i <= 5; ++i)
        doc.blocks.push_back(blockAtCell(doc, i, QStringLiteral("F%1").arg(i), 0, 0, 2 * i, 1, 4));
    const std::vector<DesignBlock> before = doc.blocks;
    // The block is given by its position in the vector, not by its number: 2 is F3. Its two copies
    // take the numbers 4 and 5, and F4 and F5 move up by two to 6 and 7.
    auto copies = insertBlockCopies(doc, 2, QStringLiteral("2"), CopyDirection::Right);
    ASSERT_TRUE(copies.ok()) << copies.error().description.toStdString();
    ASSERT_EQ(doc.blocks.size(), 7u);
    EXPECT_EQ(copies->lastCopy, 4u);
    // In this order stored rows can be renumbered one pair after the other. With a shift of one, 4
    // to 5 before 5 to 6 would put the rows of two blocks under 5 and then carry both on to 6.
    EXPECT_EQ(copies->renumbered, (std::vector<std::pair<int, int>>{{5, 7}, {4, 6}})); // highest first
    std::vector<int> numbers;
    for (const DesignBlock& b : doc.blocks)
        numbers.push_back(b.index);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // The step is the block's own width, 4 columns x 60 = 240 dots, so the copies start 240 and
    // 480 dots to the right and leave no gap. They keep the title F3; copying does not make titles
    // unique.
    for (int q : {1, 2}) {
        EXPECT_EQ(doc.blocks[size_t(2 + q)].left, before[2].left + 4 * 60 * q) << q;
        EXPECT_EQ(doc.blocks[size_t(2 + q)].top, before[2].top) << q;
        EXPECT_EQ(doc.blocks[size_t(2 + q)].title, "F3") << q;
    }
    // The blocks after the copies change their number but not their place on the page.
    EXPECT_EQ(doc.blocks[5].left, before[3].left);
    EXPECT_EQ(doc.blocks[5].top, before[3].top);
    EXPECT_EQ(doc.blocks[6].title, "F5");

    // A free number (block 4 removed) moves up with the others and stays free.
    LayoutDocument gap = page();
    for (int i : {1, 2, 3, 5})
        gap.blocks.push_back(blockAtCell(gap, i, QStringLiteral("G%1").arg(i), 0, 0, 2 * i, 1, 4));
    // Position 1 is G2. Its copy takes number 3, so 3 becomes 4 and 5 becomes 6, and the unused
    // number 4 turns into an unused 5.
    auto down = insertBlockCopies(gap, 1, QStringLiteral("1"), CopyDirection::Down);
    ASSERT_TRUE(down.ok()) << down.error().description.toStdString();
    QStringList gapNumbers;
    for (const DesignBlock& b : gap.blocks)
        gapNumbers << QStringLiteral("%1 %2").arg(b.index).arg(b.title);
    EXPECT_EQ(gapNumbers, (QStringList{"1 G1", "2 G2", "3 G2", "4 G3", "6 G5"}));
    EXPECT_EQ(gap.blocks[2].top, gap.blocks[1].top + 60) << "one row of 60 dots down";
    EXPECT_EQ(gap.blocks[2].left, gap.blocks[1].left);

    // A box block 600 dots high copied down three times; a FORM ID copy is a plain block.
    LayoutDocument boxes = page();
    // A type 4 block holds its size in dots, so the copies step by 600 dots and not by 600 cells
    // of 60. The block and its three copies take 2400 of the 3000 dots.
    boxes.blocks.push_back(blockAtCell(boxes, 1, "FORM ID", 4, 0, 0, 600, 240));
    ASSERT_TRUE(insertBlockCopies(boxes, 0, QStringLiteral("3"), CopyDirection::Down).ok());
    for (int q = 1; q <= 3; ++q) {
        EXPECT_EQ(boxes.blocks[size_t(q)].top, boxes.blocks[0].top + 600 * q);
        EXPECT_EQ(boxes.blocks[size_t(q)].title, "BLOCK");
    }
    EXPECT_EQ(countBlocks(boxes).formId, 1);

    // The count is taken to the nearest whole number, a half to the even one.
    for (const auto& [typed, copies] :
         {std::pair{"2.5", 2}, std::pair{"1.5", 2}, std::pair{"0.5", 0}, std::pair{" 1 ", 1}}) {
        LayoutDocument one = page();
        one.blocks.push_back(blockAtCell(one, 1, "NAME", 0, 0, 0, 1, 4));
        const bool placed = insertBlockCopies(one, 0, QString::fromLatin1(typed), CopyDirection::Down).ok();
        // 0.5 rounds to 0, and a count of 0 is refused, so the layout keeps its one block. Blanks
        // around the number do not matter.
        EXPECT_EQ(placed, copies > 0) << typed;
        EXPECT_EQ(one.blocks.size(), size_t(1 + copies)) << typed;
    }

    // Counts below 1, and counts whose copies leave the page, change nothing.
    for (const char* count : {"0", "", "-2", "x", "5"}) {
        // Of these counts, 5 alone is a usable number. It fails for room: the block and five
        // copies are 6 x 600 = 3600 dots high, over the 3000 of the grid. The copies that would
        // still fit are not placed either.
        LayoutDocument tall = page();
        tall.blocks.push_back(blockAtCell(tall, 1, "NAME", 4, 0, 0, 600, 240));
        const auto refused = insertBlockCopies(tall, 0, QString::fromLatin1(count), CopyDirection::Down);
        EXPECT_FALSE(refused.ok()) << count;
        EXPECT_EQ(tall.blocks.size(), 1u) << count;
    }
}

TEST(PrintedElementRules, PositionsAndSizesInTheirUnits)
{
    const LayoutDocument doc = page(); // margins 100, spacing 60
    // In these units a dot is 4.8 twips: 170 x 4.8 = 816, 960 / 4.8 = 200 and 300 x 4.8 = 1440.
    const SheetUnits screen(15.0f);
    // X 100 puts the left edge at 100 + 100 - 30 = 170 dots, 816 twips.
    auto placed = placeFromBoxes("100", "0", "0", "0", 500, 500, false, doc.geometry);
    ASSERT_TRUE(placed.ok());
    EXPECT_FLOAT_EQ(screen.dotsToTwips(float(placed->left)), 816);
    // Y and its loaded text are both 0, so the stored 500 is handed back unconverted. X differs
    // from its loaded 0 and is worked out from the margin, the typed number and half a spacing.
    EXPECT_EQ(placed->top, 500) << "an unchanged box keeps its edge";
    // A label 960 twips wide shows 200; 300 typed is 1440 twips.
    EXPECT_FLOAT_EQ(screen.twipsToDots(960), 200);
    // typedSize hands back the bare number and leaves the unit to the caller: a label's 300 counts
    // as dots, a picture's 150 as pixels.
    EXPECT_FLOAT_EQ(screen.dotsToTwips(float(*typedSize("300"))), 1440);
    // A picture 1500 twips wide shows 100 pixels of 15 twips; 150 is 2250 twips.
    EXPECT_EQ(1500 / 15, 100);
    EXPECT_EQ(*typedSize("150") * 15, 2250);
    for (const char* nothing : {"", "0", "abc", "-3"})
        EXPECT_FALSE(typedSize(QString::fromLatin1(nothing)).has_value()) << nothing;
    // The arrows step by one; down stops at 1 and below.
    struct Arrow
    {
        const char* text;
        bool up;
        // No value means that the arrow gives no new text. An empty box steps up to 1, as if it
        // held 0, but stepping down from it gives nothing, and neither does 0.5, which is already
        // below 1.
        std::optional<QString> after;
    };
    for (const Arrow& a :
         {Arrow{"", true, "1"}, Arrow{"200", true, "201"}, Arrow{"200", false, "199"}, Arrow{"2", false, "1"},
          Arrow{"1", false, std::nullopt}, Arrow{"", false, std::nullopt}, Arrow{"0.5", false, std::nullopt}})
        EXPECT_EQ(sizeAfterArrow(QString::fromLatin1(a.text), a.up), a.after) << a.text << " " << a.up;
}

TEST(PrintedElementRules, OptionItemsAreReadAndSetInPlace)
{
    // Items stand between bars, with the character U+00A1 between name and value. The escape takes
    // exactly four hex digits, so the 0 that follows it in ForeColor is the value.
    const QString options = QStringLiteral("|FontName\u00a1Arial|ForeColor\u00a10|AutoSize\u00a1True|");
    EXPECT_EQ(optionItem(options, "FontName"), "Arial");
    EXPECT_EQ(optionItem(options, "BackColor"), "");
    // An item that exists is changed where it stands and its neighbours keep their order. A new
    // one is added at the end, with the closing bar after it.
    EXPECT_EQ(withOptionItem(options, "ForeColor", "255"),
              "|FontName\u00a1Arial|ForeColor\u00a1255|AutoSize\u00a1True|");
    EXPECT_EQ(withOptionItem(options, "BorderStyle", "1"),
              "|FontName\u00a1Arial|ForeColor\u00a10|AutoSize\u00a1True|BorderStyle\u00a11|");
    // An empty option text needs no preparation: the opening and the closing bar are both
    // supplied.
    EXPECT_EQ(withOptionItem(QString(), "Strech", "True"), "|Strech\u00a1True|");
}

// Tests of what is stored for one layout. As they show, T000MASTER holds several sorts of row told
// apart by MSTID: 611 for field value maps with the block number in NAME, 612 for output columns,
// and 613 for custom values with the block number in ID. CRIT1 holds the layout.
class ElementPanelStorage : public test::DesignerDatabaseTest
{
protected:
    static constexpr qint64 Sheet = 1234001;
    void SetUp() override
    {
        DesignerDatabaseTest::SetUp();
        // Rows of these three sorts are cleared because several queries below read them without
        // naming the layout, and because the expected identifiers follow from the rows already
        // present.
        ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID IN (611,612,613)"));
        addSheet(Sheet);
    }
    // The title goes to DESCR, the block number to NAME, the read value to CRIT4 and the exported
    // value to CRIT5. CRIT2 and CRIT3 are written as 0, where rows started in the map leave them
    // Null.
    void addMapRow(qint64 id, qint64 sheet, const char* block, const char* title, const char* read,
                   const char* exported)
    {
        ASSERT_TRUE(data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR) "
                              "VALUES(?,?,611,?,0,0,?,?,?)",
                              {id, block, double(sheet), read, exported, title}));
    }
    BlockFieldMap mapOf(int block)
    {
        auto map = BlockFieldMap::load(data.db, Sheet, block);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On failure the test goes on with an empty map.
        EXPECT_TRUE(map.ok());
        return map.ok() ? *map : BlockFieldMap();
    }
    // Composes the map's rows for the title, then saves them together with the custom values, if
    // given. An error from composing is returned before saveBlockSettings is reached.
    Status apply(BlockFieldMap& map, const QString& title, std::optional<QString> custom = {})
    {
        auto rows = map.composed(title);
        if (!rows) return rows.error();
        return saveBlockSettings(data.db, &*rows, Sheet, map.block().toInt(), title, custom);
    }
};

TEST_P(ElementPanelStorage, ApplyWritesTheDefaultRowUnderAnIdentifierOfItsOwn)
{
    addMapRow(7, 999001, "2", "OTHER", "x", "y"); // another layout's row
    addMapRow(3, Sheet, "5", "AGE", "1", "ONE");
    // Block 2 has no rows yet and gets one default row. Its ID is 8, one above the 7 of another
    // layout, and not one above this layout's own 3.
    BlockFieldMap free = mapOf(2);
    ASSERT_TRUE(apply(free, "GENDER", QStringLiteral("A,B")).ok());
    // With the plain title BLOCK and an empty map, Apply succeeds without writing a row; the query
    // below finds nothing for block 4.
    BlockFieldMap plain = mapOf(4);
    ASSERT_TRUE(apply(plain, "BLOCK").ok());
    EXPECT_EQ(data.rows("SELECT ID, NAME, DESCR, CRIT2, CRIT3, CRIT4, CRIT5 FROM T000MASTER WHERE MSTID=611 "
                        "AND CRIT1=? ORDER BY ID",
                        {double(Sheet)}),
              (QStringList{"3|5|AGE|0|0|1|ONE", "8|2|GENDER|0|0|0|0"}));
    EXPECT_EQ(data.rows("SELECT ID, NAME, DESCR FROM T000MASTER WHERE MSTID=613"),
              (QStringList{"2|GENDER|A,B"}));

    // Renaming renames every row; another block's title is refused and nothing is written.
    BlockFieldMap again = mapOf(2);
    ASSERT_TRUE(again.setCell(0, BlockFieldMap::ExportValue, "M").ok());
    ASSERT_TRUE(apply(again, "SEX").ok());
    BlockFieldMap taken = mapOf(2);
    // This matches AGE of block 5 once trimmed and compared without regard to case. The row read
    // below must still be SEX.
    const Status refused = apply(taken, "age ");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().description, "Duplicate Entry Not Allowed!");
    EXPECT_EQ(
        data.rows("SELECT NAME, DESCR, CRIT4, CRIT5 FROM T000MASTER WHERE MSTID=611 AND NAME='2' AND CRIT1=?",
                  {double(Sheet)}),
        (QStringList{"2|SEX|0|M"}));
}

TEST_P(ElementPanelStorage, MapCellsAreCheckedAgainstStoredAndPendingRows)
{
    addMapRow(1, Sheet, "5", "AGE", "1", "ONE");
    BlockFieldMap map = mapOf(2);
    ASSERT_TRUE(map.startRow("GENDER").ok());
    // While one cell of a row is empty there is no pair to compare, so the read value is taken
    // first and the test for repeats acts on the second cell.
    ASSERT_TRUE(map.setCell(0, BlockFieldMap::ReadValue, "A").ok());
    ASSERT_TRUE(map.setCell(0, BlockFieldMap::ExportValue, "1").ok());
    ASSERT_TRUE(map.startRow("GENDER").ok());
    ASSERT_TRUE(map.setCell(1, BlockFieldMap::ReadValue, "A").ok());
    EXPECT_TRUE(map.setCell(1, BlockFieldMap::ExportValue, "2").ok())
        << "the same read value, another export value";
    ASSERT_TRUE(map.startRow("GENDER").ok());
    // The leading blank counts for nothing in the comparison, yet the cell keeps it: the stored
    // row further down still has it.
    ASSERT_TRUE(map.setCell(2, BlockFieldMap::ReadValue, " A").ok());
    const Status repeated = map.setCell(2, BlockFieldMap::ExportValue, "1 ");
    ASSERT_FALSE(repeated.ok()) << "a pending pair, trimmed";
    EXPECT_EQ(repeated.error().number, 358);
    EXPECT_TRUE(map.rows()[2].exportValue.isEmpty()) << "the cell keeps its old value";
    const QString longest(255, QLatin1Char('v'));
    EXPECT_TRUE(map.setCell(2, BlockFieldMap::ExportValue, longest).ok());
    // 255 characters is the longest value taken; one more gives 387, and so does emptying a cell.
    EXPECT_EQ(map.setCell(2, BlockFieldMap::ExportValue, longest + "v").error().number, 387);
    EXPECT_EQ(map.setCell(2, BlockFieldMap::ReadValue, QString()).error().number, 387);
    EXPECT_EQ(map.startRow(" age").error().number, 358) << "another block's title";
    // This fourth row stays without values, so dropping the incomplete rows brings the map back to
    // three.
    ASSERT_TRUE(map.startRow("GENDER").ok());
    map.dropIncompleteRows();
    EXPECT_EQ(map.rows().size(), 3u);

    // Identifiers go on from the stored 1, so the three rows get 2, 3 and 4 in the order they were
    // made.
    ASSERT_TRUE(apply(map, "GENDER").ok());
    // Rows made in the map leave CRIT2 and CRIT3 Null.
    EXPECT_EQ(
        data.rows("SELECT ID, CRIT4, CRIT5, CASE WHEN CRIT2 IS NULL AND CRIT3 IS NULL THEN 1 ELSE 0 END "
                  "FROM T000MASTER WHERE MSTID=611 AND NAME='2' ORDER BY ID"),
        (QStringList{"2|A|1|1", "3|A|2|1", "4| A|" + longest + "|1"}));
    // Removing every row is written by the next Apply; a title of its own
    // then gets the default row, with CRIT2 and CRIT3 0.
    BlockFieldMap removed = mapOf(2);
    removed.removeAll();
    ASSERT_TRUE(apply(removed, "GENDER").ok());
    EXPECT_EQ(data.rows("SELECT CRIT4, CRIT5, CRIT2, CRIT3 FROM T000MASTER WHERE MSTID=611 AND NAME='2'"),
              (QStringList{"0|0|0|0"}));
}

TEST_P(ElementPanelStorage, CopiesTakeTheSettingsRowsOfTheBlocksTheyShift)
{
    addMapRow(1, Sheet, "4", "FOUR", "a", "b");
    addMapRow(2, Sheet, "5", "FIVE", "a", "b");
    addMapRow(3, Sheet, "3", "THREE", "a", "b");
    addMapRow(4, 999001, "4", "OTHER", "a", "b");
    ASSERT_TRUE(data.exec(
        "INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) VALUES(5,'FIVE',613,?,0,0,'X')",
        {double(Sheet)}));
    // Neither 6 nor 7 is itself moved, so the order of the pairs makes no difference here. Block 3
    // is not in the list, and block 4 of layout 999001 shares the number but not CRIT1, so both
    // keep their rows.
    ASSERT_TRUE(moveBlockSettingsRows(data.db, Sheet, {{4, 6}, {5, 7}}).ok());
    EXPECT_EQ(data.rows("SELECT DESCR, NAME, CRIT1 FROM T000MASTER WHERE MSTID=611 ORDER BY ID"),
              (QStringList{"FOUR|6|1234001", "FIVE|7|1234001", "THREE|3|1234001", "OTHER|4|999001"}));
    EXPECT_EQ(data.rows("SELECT ID FROM T000MASTER WHERE MSTID=613"), (QStringList{"7"}));
}

TEST_P(ElementPanelStorage, OutputColumnsFollowTheTemplateAndKeepTheirSettings)
{
    // The last argument decides the word in the label: blocks with 0 come out as GENERAL, those
    // with 1 as NUMERIC. Info and Info1 have the highest numbers here but are expected first,
    // listed by title where the others are listed by number.
    addBlock(Sheet, 1, "Q1", 60, 60, 4, 1, 0);
    addBlock(Sheet, 2, "Q2", 60, 120, 4, 1, 0);
    addBlock(Sheet, 3, "Q3", 60, 180, 4, 1, 1);
    addBlock(Sheet, 4, "Info", 300, 60, 8, 10, 1);
    addBlock(Sheet, 5, "Info1", 600, 60, 4, 10, 1);
    // The template of the layout opened last takes the place of any other.
    ASSERT_TRUE(data.exec("DELETE FROM T603ANSWER"));
    ASSERT_TRUE(data.exec("INSERT INTO T603ANSWER(ID,EXID,SHEETID,BLOCKID) VALUES(1,0,999001,'1')"));

    auto rows = prepareOutputColumns(data.db, Sheet);
    ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
    EXPECT_EQ(data.rows("SELECT ID, NAME, DESCR, CRIT2, CRIT3 FROM T000MASTER WHERE MSTID=612 ORDER BY ID"),
              (QStringList{"1|Info|Info-[Info][NUMERIC]|0|0", "2|Info1|Info1-[Info1][NUMERIC]|0|0",
                           "3|1|1-[1][GENERAL]|0|0", "4|2|2-[2][GENERAL]|0|0", "5|3|3-[3][NUMERIC]|0|0"}));
    // Row 4 is the column of block 2. Field 0 lands in CRIT2 and field 2 in CRIT5, as the query
    // below shows, while CRIT4 and CRIT6 stay Null.
    ASSERT_TRUE(rows->setOutputColumnField(4, "2", 0, "7").ok());
    ASSERT_TRUE(rows->setOutputColumnField(4, "2", 2, "R2").ok());
    ASSERT_TRUE(rows->save(data.db).ok());

    // Block 2 gets a field title after its column exists. The second call has to make the label
    // anew with GENDER in it and still keep the 7 and the R2.
    addMapRow(1, Sheet, "2", "GENDER", "M", "MALE");
    ASSERT_TRUE(prepareOutputColumns(data.db, Sheet).ok());
    EXPECT_EQ(
        data.rows("SELECT DESCR, CRIT2, CRIT4, CRIT5, CRIT6 FROM T000MASTER WHERE MSTID=612 AND NAME='2'"),
        (QStringList{"2-[GENDER][GENERAL]|7|<null>|R2|<null>"}));
    // The template has one row for each output column, in the same order, and the row of layout
    // 999001 is gone.
    EXPECT_EQ(data.rows("SELECT SHEETID, BLOCKID FROM T603ANSWER ORDER BY ID"),
              (QStringList{"1234001|Info", "1234001|Info1", "1234001|1", "1234001|2", "1234001|3"}));
}

TEST_P(ElementPanelStorage, ALayoutWithoutHeaderBlocksGetsNoNewOutputColumns)
{
    addBlock(Sheet, 1, "Q1", 60, 60, 4, 1, 0);
    // The layout has a block but neither Info nor Info1, so no column is made for it. This row,
    // put in by hand, shows that existing columns are still listed, with their label left alone.
    ASSERT_TRUE(data.exec(
        "INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) VALUES(9,'1',612,?,0,0,'old')",
        {double(Sheet)}));
    auto rows = prepareOutputColumns(data.db, Sheet);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->outputColumns().size(), 1u) << "the rows that exist are listed";
    EXPECT_EQ(rows->outputColumns()[0].label, "old");
    addSheet(1234002);
    // An empty layout is a success with an empty list, so a caller cannot take ok() to mean that
    // there are columns.
    auto none = prepareOutputColumns(data.db, 1234002);
    ASSERT_TRUE(none.ok()) << "a layout without blocks";
    EXPECT_TRUE(none->outputColumns().empty());
}

// Each storage test runs once per engine, so the SQL above has to be accepted by both. Queries
// that return several rows need their ORDER BY, since neither engine promises an order without it.
INSTANTIATE_TEST_SUITE_P(Engines, ElementPanelStorage,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
