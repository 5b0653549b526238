/*
 * Checks the block readers, and the pixel helpers beneath them, against sheets drawn in memory. A
 * test inks bubbles on a Grid, sets thresholds, mode and sort settings, then reads one block
 * through a context built from that Grid. The reader returns text and stop flags, paints on the
 * same raster and adds to the same tallies, so assertions can look at all three. Settings must be
 * in place before the context is built, because the decision thresholds are derived from them at
 * that moment. The table tests make a new Grid for each case, since paint and counts would
 * otherwise carry over.
 */
#include "recognition/BlockReaders.h"

#include "BubbleGridSheet.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vendrel;

namespace {

// The sheet of the block tests: 200 layout pixels between the marks.
struct Grid : vendrel::testing::BubbleGridSheet
{
    // The base class adds 100 pixels, so the raster is 300 by 300. Column 27 is the last that
    // fits: its centre is 20 + 10 + 260 = 290 and its bubble ends at 294, while column 28 would
    // reach 304.
    Grid() : BubbleGridSheet(200) {}

    // Builds a new context on each call, so changed settings take effect on the next read, while
    // ink and tallies stay from earlier reads. The context leaves skewNotePending false; tests of
    // the threshold tallies therefore call the readers directly with their own context.
    BlockReadResult read(const TemplateRow& r)
    {
        BlockReadContext ctx = context();
        switch (r.blockType) {
        case BlockType::General:
            return readGeneralBlock(ctx, r);
        case BlockType::Litho:
            return readLithoBlock(ctx, r);
        case BlockType::XMatrix:
        case BlockType::YMatrix:
            return readMatrixBlock(ctx, r);
        // Numeric and NumericDecimal both arrive here, as would a type that has no case above.
        default:
            return readNumericBlock(ctx, r);
        }
    }
};

} // namespace

TEST(BubbleMeasure, PercentAndDecisionTable)
{
    EXPECT_EQ(darknessPercent(61, 139), 30); // 30.5 to the even neighbour
    EXPECT_EQ(darknessPercent(63, 137), 32); // 31.5
    // An area without pixels must give 0 and not divide by zero.
    EXPECT_EQ(darknessPercent(0, 0), 0);
    MarkDecisionSettings p;
    struct Case
    {
        // Limits are inclusive: 30 at threshold 30 is marked, 90 at upper limit 90 is still marked
        // and 91 is not, and 15 at probable limit 15 is probable while 14 is faint. An upper limit
        // of 0 means no limit, or the first row could not be marked. With the probable limit equal
        // to the threshold there is no probable band, so 29 is faint.
        int thr, upper, probable, percent;
        BubbleState state;
    } cases[] = {
        {30, 0, 30, 30, BubbleState::Marked},   {31, 0, 31, 30, BubbleState::Faint},
        {30, 90, 30, 90, BubbleState::Marked},  {30, 90, 30, 91, BubbleState::AboveUpper},
        {30, 0, 15, 20, BubbleState::Probable}, {30, 0, 15, 14, BubbleState::Faint},
        {30, 0, 15, 15, BubbleState::Probable}, {30, 0, 30, 29, BubbleState::Faint},
    };
    for (const Case& c : cases) {
        p.threshold = c.thr;
        p.upperThreshold = c.upper;
        p.probableThreshold = c.probable;
        EXPECT_EQ(judgeBubble(c.percent, p), c.state)
            << c.thr << "/" << c.upper << "/" << c.probable << " " << c.percent;
    }
}

TEST(BubbleMeasure, CountsDarkAndGreenInsideAndLightOutside)
{
    SheetRaster r(10, 10);
    paintFilledRect(r, 0, 0, 1, 9, SheetRaster::Black);
    paintFilledRect(r, 2, 0, 2, 9, SheetRaster::Green);
    paintFilledRect(r, 3, 0, 3, 9, SheetRaster::Red);
    // The area is 6 columns by 10 rows, 60 pixels. Black columns 0 and 1 and green column 2 give
    // 30 dark; red column 3 and the two columns left of the image give 30 light. Green has to
    // count as dark because readers paint marked bubbles green and may sample them again.
    const PixelCount n = countDarkPixels(r, -2, 0, 3, 9); // two columns outside the image
    EXPECT_EQ(n.dark, 30);
    EXPECT_EQ(n.light, 30);
}

TEST(GeneralBlock, FourRowsFiveColumnsByModeTable)
{
    struct Case
    {
        ReadMode mode;
        // Only automatic mode together with multipleSort 1 stops the sheet. With 0 or 4 automatic
        // mode reads on like alert mode, and the block is counted once.
        int indicators, multipleSort;
        const char* value;
        bool stopped;
        int multipleCount;
    } cases[] = {
        {ReadMode::Alert, 1, 0, "B--AD-E", false, 1},
        {ReadMode::Auto, 1, 1, "B--A", true, 0},
        {ReadMode::Auto, 1, 4, "B--AD-E", false, 1},
        {ReadMode::Auto, 1, 0, "B--AD-E", false, 1},
    };
    for (const Case& c : cases) {
        Grid g;
        g.mode = c.mode;
        g.settings.indicators = c.indicators;
        g.settings.multipleSort = c.multipleSort;
        // Row 1 gives B, row 2 nothing, row 3 A and D, row 4 E. Joined with a dash between rows
        // this is "B--AD-E", where the double dash is the empty second row. The stopped case ends
        // at the second mark of row 3 and keeps what was read so far, "B--A".
        g.mark(2, 1);
        g.mark(1, 3);
        g.mark(4, 3);
        g.mark(5, 4);
        const BlockReadResult res = g.read(Grid::row("12", BlockType::General, 5, 4));
        EXPECT_EQ(res.value, QString::fromLatin1(c.value)) << int(c.mode) << " " << c.multipleSort;
        EXPECT_EQ(res.stopped, c.stopped);
        EXPECT_TRUE(res.multiple);
        // A stop comes before the count: res.multiple is set but the tally stays 0.
        EXPECT_EQ(g.tallies.multipleCount, c.multipleCount);
        if (c.stopped) {
            EXPECT_EQ(res.stopText, BlockStopText::MultipleMarked);
            // This is the left edge of column 4 in row 3, the second mark, whose outline shows the
            // operator where reading stopped.
            EXPECT_EQ(g.raster.ink(Grid::centre(4) - 4, Grid::centre(3)), SheetRaster::Blue);
        } else {
            EXPECT_EQ(SheetTallies::quotedList(g.tallies.multipleBlocks), QStringLiteral("'12'"));
            // marked bubbles are painted green and sample as dark again
            EXPECT_EQ(g.raster.ink(Grid::centre(2), Grid::centre(1)), SheetRaster::Green);
        }
    }
}

TEST(GeneralBlock, TaggedProbableBubble)
{
    Grid g;
    g.thresholds(30, 0, 15);
    g.settings.probableSort = 4;
    g.mark(2, 1);
    g.probable(3, 2);
    g.mark(1, 3);
    g.mark(4, 3);
    g.mark(5, 4);
    const BlockReadResult res = g.read(Grid::row("12", BlockType::General, 5, 4));
    // The "#" stands where row 2 would have its letter; column 3 does not add a C.
    EXPECT_EQ(res.value, QStringLiteral("B-#-AD-E"));
    EXPECT_EQ(SheetTallies::quotedList(g.tallies.probableBlocks), QStringLiteral("'12'"));
    EXPECT_EQ(g.raster.ink(Grid::centre(3) - 4, Grid::centre(2) - 4), SheetRaster::Magenta);
}

TEST(GeneralBlock, ProbableBubbleStopsTheSheetInAutomaticMode)
{
    Grid g;
    g.mode = ReadMode::Auto;
    g.thresholds(30, 0, 15);
    // Setting value 1 stops only in automatic mode; the alert-mode cases further down use the same
    // value and merely count the bubble.
    g.settings.probableSort = 1;
    g.probable(3, 1);
    const BlockReadResult res = g.read(Grid::row("7", BlockType::General, 5, 1));
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(res.stopText, BlockStopText::ProbableMarked);
    // the same bubble in "Info" is only shown (red hatch) and never stops the sheet
    Grid h;
    h.mode = ReadMode::Auto;
    h.thresholds(30, 0, 15);
    h.settings.probableSort = 1;
    h.probable(3, 1);
    const BlockReadResult info = h.read(Grid::row("Info", BlockType::General, 5, 1));
    EXPECT_FALSE(info.stopped);
    EXPECT_EQ(h.tallies.probableCount, 0);
    EXPECT_EQ(h.raster.ink(Grid::centre(3) - 4, Grid::centre(1) - 4), SheetRaster::Red);
}

TEST(GeneralBlock, TestIdentifierDigitsByDigitStart)
{
    // In this identifier block columns give digits and not letters, counted from digitStart:
    // column 4 is "4" when counting from 1 and "3" when counting from 0.
    for (int start : {1, 0}) {
        Grid g;
        g.page.digitStart = start;
        g.mark(4, 1);
        EXPECT_EQ(g.read(Grid::row("Info1", BlockType::General, 10, 1)).value,
                  start ? QStringLiteral("4") : QStringLiteral("3"));
        Grid two;
        two.page.digitStart = start;
        // Automatic mode with multipleSort 1 would stop an ordinary general block at the second
        // mark. Here columns 2 and 5 are simply both read, as "25" or "14", with no stop and no
        // count.
        two.settings.multipleSort = 1;
        two.mode = ReadMode::Auto;
        two.mark(2, 1);
        two.mark(5, 1);
        const BlockReadResult res = two.read(Grid::row("Info1", BlockType::General, 10, 1));
        EXPECT_EQ(res.value, start ? QStringLiteral("25") : QStringLiteral("14"));
        EXPECT_FALSE(res.stopped);
        EXPECT_EQ(two.tallies.multipleCount, 0);
    }
}

TEST(GeneralBlock, ColumnsBeyondTheAlphabetAndGreenPixels)
{
    Grid g;
    // Thirty columns need more width than the default raster has: column 30 is centred at 320 and
    // ends at 324. Replacing the raster discards its ink, so this has to come before the marks.
    g.raster = SheetRaster(400, 100);
    g.mark(27, 1);
    g.mark(1, 1, SheetRaster::Green); // painted by an earlier pass
    const BlockReadResult res = g.read(Grid::row("3", BlockType::General, 30, 1));
    EXPECT_EQ(res.value, QStringLiteral("A"));
    // Column 27 has no letter and adds nothing to the text, yet it is a marked bubble and is
    // painted like one.
    EXPECT_EQ(g.raster.ink(Grid::centre(27), Grid::centre(1)), SheetRaster::Green);
}

// What a general block reads, paints and counts for each bubble state: a
// marked bubble green; a probable one by setting 64 (tagged: "#" and a
// magenta outline; counted: the outline; otherwise a red hatch); a faint one
// hatched yellow only with the indicators at 2; one darker than the upper
// limit neither read nor painted.
TEST(GeneralBlock, PaintsAndCountsEachBubbleByItsStateTable)
{
    struct Case
    {
        const char* what;
        const char* block;
        int indicators, probableSort, upper;
        const char* value;
        // Column 2 is probed at its centre because a marked bubble is filled. Columns 3 and 4 are
        // probed at their top left corner, which belongs to both the outline and the hatch; the
        // ink of a probable bubble does not reach it, so white there means nothing was painted.
        SheetRaster::Ink markCentre, probableCorner, faintCorner;
        int probableCount;
    } cases[] = {
        {"tagged", "12", 1, 4, 0, "B#", SheetRaster::Green, SheetRaster::Magenta, SheetRaster::White, 1},
        {"counted", "12", 1, 1, 0, "B", SheetRaster::Green, SheetRaster::Magenta, SheetRaster::White, 1},
        {"not sorted: shown", "12", 1, 0, 0, "B", SheetRaster::Green, SheetRaster::Red, SheetRaster::White,
         0},
        {"indicators off: tagging needs them", "12", 0, 4, 0, "B", SheetRaster::Green, SheetRaster::Red,
         SheetRaster::White, 0},
        {"diagnostic: faint ones hatched", "12", 2, 0, 0, "B", SheetRaster::Green, SheetRaster::Red,
         SheetRaster::Yellow, 0},
        {"above the upper limit: left alone", "12", 1, 1, 90, "", SheetRaster::Black, SheetRaster::Magenta,
         SheetRaster::White, 1},
        {"the candidate identifier is never tagged or counted", "Info", 1, 4, 0, "B", SheetRaster::Green,
         SheetRaster::Red, SheetRaster::White, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        // With probable limit 15 and threshold 30 the 20 % bubble in column 3 is probable. A fully
        // inked mark measures 100 %, so an upper limit of 90 puts it above the limit.
        g.thresholds(30, c.upper, 15);
        g.settings.indicators = c.indicators;
        g.settings.probableSort = c.probableSort;
        g.mark(2, 1);
        g.probable(3, 1);
        const BlockReadResult res = g.read(Grid::row(c.block, BlockType::General, 5, 1));
        EXPECT_EQ(res.value, QString::fromLatin1(c.value));
        EXPECT_FALSE(res.stopped);
        EXPECT_EQ(g.raster.ink(Grid::centre(2), Grid::centre(1)), c.markCentre);
        EXPECT_EQ(g.raster.ink(Grid::centre(3) - 4, Grid::centre(1) - 4), c.probableCorner);
        EXPECT_EQ(g.raster.ink(Grid::centre(4) - 4, Grid::centre(1) - 4), c.faintCorner);
        EXPECT_EQ(g.tallies.probableCount, c.probableCount);
        EXPECT_EQ(SheetTallies::quotedList(g.tallies.probableBlocks),
                  c.probableCount ? QStringLiteral("'%1'").arg(QString::fromLatin1(c.block)) : QString());
    }
}

// The tallies behind a skew note's threshold lines count blocks, not
// bubbles, and only while a note waits; the identifier blocks never count.
namespace {

// The threshold tallies a skew note waits on count each block once, in
// general and numeric blocks alike, and never the test identifier.
void checkThresholdTallies(int blockType)
{
    struct Case
    {
        const char* what;
        const char* block;
        bool notePending, marks;
        // The 20 % bubble lies ten points under the threshold of 30 and is enough for near10Count
        // alone. The other two counters rise only in the row with marks. Two marks still give 1
        // and not 2, because the block is what is counted.
        int near, near5, near10;
    } cases[] = {
        {"two marks and a probable bubble", "12", true, true, 1, 1, 1},
        {"a bubble at 20 % alone", "12", true, false, 0, 0, 1},
        {"the test identifier", "Info1", true, true, 0, 0, 0},
        {"no note waiting", "12", false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.thresholds(30, 0, 15);
        // The two marks share neither a row nor a column. A general block looks for multiple marks
        // along a row and a numeric one down a column, so the same drawing has no multiple mark in
        // either.
        if (c.marks) {
            g.mark(1, 1);
            g.mark(4, 2);
        }
        g.probable(3, 1);
        // Taken after thresholds(), which only changes the settings; a context made earlier would
        // still carry the old decision limits. Counts made through it are visible in g.tallies.
        BlockReadContext ctx = g.context();
        ctx.skewNotePending = c.notePending;
        const TemplateRow row = Grid::row(c.block, blockType, 5, 2);
        if (blockType == BlockType::General)
            readGeneralBlock(ctx, row);
        else
            readNumericBlock(ctx, row);
        EXPECT_EQ(g.tallies.nearCount, c.near);
        EXPECT_EQ(g.tallies.near5Count, c.near5);
        EXPECT_EQ(g.tallies.near10Count, c.near10);
    }
}

} // namespace

TEST(GeneralBlock, ThresholdTalliesCountBlocksWhileASkewNoteWaitsTable)
{
    checkThresholdTallies(BlockType::General);
}

TEST(NumericBlock, ThresholdTalliesCountBlocksWhileASkewNoteWaitsTable)
{
    checkThresholdTallies(BlockType::Numeric);
}

TEST(GeneralBlock, AnEmptyGridReadsOnlyItsRowSeparators)
{
    Grid g;
    g.mark(1, 1);
    // Three rows have two separators between them, and these are written even though there is no
    // column to read.
    EXPECT_EQ(g.read(Grid::row("12", BlockType::General, 0, 3)).value, QStringLiteral("--"));
    EXPECT_EQ(g.read(Grid::row("12", BlockType::General, 3, 0)).value, QString());
}

TEST(LithoBlock, BitsAndNumberTable)
{
    struct Case
    {
        int hor, ver;
        // Bits are written row by row from the left, the first being the highest. Columns 2, 7 and
        // 8 give 01000011, which is 64 + 2 + 1 = 67. In the 4 by 2 grid the rows 0001 and 1000
        // join to 00011000, which is 16 + 8 = 24, with no separator between them.
        std::vector<std::pair<int, int>> marks; // column, row
        const char* digits;
        const char* number;
    } cases[] = {
        {8, 1, {{2, 1}, {7, 1}, {8, 1}}, "01000011", "67"},
        {8, 1, {}, "00000000", "0"},
        {4, 2, {{4, 1}, {1, 2}}, "00011000", "24"},
    };
    for (const Case& c : cases) {
        Grid g;
        for (auto [col, r] : c.marks)
            g.mark(col, r);
        const BlockReadResult res = g.read(Grid::row("40", BlockType::Litho, c.hor, c.ver));
        EXPECT_EQ(res.value, QString::fromLatin1(c.digits));
        EXPECT_EQ(lithoNumber(res.value), QString::fromLatin1(c.number));
    }
    // The conversion does not need eight digits: 0101 is 4 + 1 = 5.
    EXPECT_EQ(lithoNumber(QStringLiteral("0101")), QStringLiteral("5"));
}

TEST(MatrixBlock, XAndYTable)
{
    struct Case
    {
        int type;
        // The X type writes one group per row and takes the letter from the column, P to S for
        // columns 1 to 4. The Y type writes one group per column and takes the letter from the
        // row, so the mark in column 1, row 2 is P in the first text and Q in the second.
        const char* value;
    } cases[] = {{BlockType::XMatrix, "XQXX-PXXS-XXXX"}, {BlockType::YMatrix, "XQX-PXX-XXX-XQX"}};
    for (const Case& c : cases) {
        Grid g;
        g.mark(2, 1);
        g.mark(1, 2);
        g.mark(4, 2);
        const BlockReadResult res = g.read(Grid::row("50", c.type, 4, 3));
        EXPECT_EQ(res.value, QString::fromLatin1(c.value));
        // Row 2 holds two marks, which would be a multiple mark in a general block.
        EXPECT_FALSE(res.multiple);
    }
    Grid tagged;
    tagged.thresholds(30, 0, 15);
    tagged.settings.probableSort = 4;
    tagged.probable(1, 1);
    // The tag is added in front of the position's "X" and does not replace it, so two columns give
    // three characters. Code that finds a column by its place in the text must allow for this.
    EXPECT_EQ(tagged.read(Grid::row("51", BlockType::XMatrix, 2, 1)).value, QStringLiteral("#XX"));
    EXPECT_EQ(tagged.tallies.probableCount, 1);
}

// Every litho position gives one digit whatever its bubble holds: a probable
// bubble is a hatched 0 and is never tagged, counted or stopped on; one
// darker than the upper limit is an unpainted 0.
TEST(LithoBlock, PositionsByBubbleStateTable)
{
    struct Case
    {
        const char* what;
        ReadMode mode;
        int indicators, probableSort, upper;
        const char* digits;
        // Probed at columns 1, 2 and 3, which hold a full mark, a 20 % bubble and no ink.
        SheetRaster::Ink markCentre, probableCorner, faintCorner;
    } cases[] = {
        {"alert", ReadMode::Alert, 1, 4, 0, "1000", SheetRaster::Green, SheetRaster::Red, SheetRaster::White},
        {"automatic, probable marks sorted", ReadMode::Auto, 1, 1, 0, "1000", SheetRaster::Green,
         SheetRaster::Red, SheetRaster::White},
        {"diagnostic", ReadMode::Alert, 2, 0, 0, "1000", SheetRaster::Green, SheetRaster::Red,
         SheetRaster::Yellow},
        {"above the upper limit", ReadMode::Alert, 1, 0, 90, "0000", SheetRaster::Black, SheetRaster::Red,
         SheetRaster::White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.mode = c.mode;
        g.thresholds(30, c.upper, 15);
        g.settings.indicators = c.indicators;
        // The second case is the one that would stop a general or matrix block: automatic mode
        // with probableSort 1. A litho block must go on, as dropping a position would shift the
        // bits after it.
        g.settings.probableSort = c.probableSort;
        g.mark(1, 1);
        g.probable(2, 1);
        const BlockReadResult res = g.read(Grid::row("40", BlockType::Litho, 4, 1));
        EXPECT_EQ(res.value, QString::fromLatin1(c.digits));
        EXPECT_FALSE(res.stopped);
        EXPECT_EQ(g.tallies.probableCount, 0);
        EXPECT_EQ(g.raster.ink(Grid::centre(1), Grid::centre(1)), c.markCentre);
        EXPECT_EQ(g.raster.ink(Grid::centre(2) - 4, Grid::centre(1) - 4), c.probableCorner);
        EXPECT_EQ(g.raster.ink(Grid::centre(3) - 4, Grid::centre(1) - 4), c.faintCorner);
    }
}

// An X-matrix row of 12 columns, marked in columns 1 and 12 with a probable
// bubble in column 2: the twelfth column has no letter, several marks are
// no multiple mark, and a probable bubble (or one darker than the upper
// limit) follows setting 64.
TEST(MatrixBlock, ProbableBubblesAndColumnsBeyondTheLettersTable)
{
    struct Case
    {
        const char* what;
        ReadMode mode;
        int indicators, probableSort, upper;
        // Twelve columns give twelve characters, and the tagged row has a thirteenth for its "#".
        // The stopped row ends at "P" because the probable bubble in column 2 ends the read before
        // its own "X" is written.
        const char* value;
        bool stopped;
        SheetRaster::Ink markCorner, probableCorner, faintCorner;
        // Counts bubbles, not blocks: with the upper limit at 90 the full marks in columns 1 and
        // 12 join the one in column 2 and make 3. A stop leaves it at 0.
        int probableCount;
    } cases[] = {
        {"tagged", ReadMode::Alert, 1, 4, 0, "P#XXXXXXXXXXX", false, SheetRaster::Green, SheetRaster::White,
         SheetRaster::White, 1},
        {"counted", ReadMode::Alert, 1, 1, 0, "PXXXXXXXXXXX", false, SheetRaster::Green, SheetRaster::Magenta,
         SheetRaster::White, 1},
        {"not sorted: shown", ReadMode::Alert, 1, 0, 0, "PXXXXXXXXXXX", false, SheetRaster::Green,
         SheetRaster::Red, SheetRaster::White, 0},
        {"diagnostic", ReadMode::Alert, 2, 0, 0, "PXXXXXXXXXXX", false, SheetRaster::Green, SheetRaster::Red,
         SheetRaster::Yellow, 0},
        {"automatic: the sheet stops", ReadMode::Auto, 1, 1, 0, "P", true, SheetRaster::Green,
         SheetRaster::Magenta, SheetRaster::White, 0},
        {"above the upper limit: probable too", ReadMode::Alert, 1, 1, 90, "XXXXXXXXXXXX", false,
         SheetRaster::Magenta, SheetRaster::Magenta, SheetRaster::White, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.mode = c.mode;
        g.thresholds(30, c.upper, 15);
        g.settings.indicators = c.indicators;
        g.settings.probableSort = c.probableSort;
        g.mark(1, 1);
        g.probable(2, 1);
        g.mark(12, 1);
        const BlockReadResult res = g.read(Grid::row("51", BlockType::XMatrix, 12, 1));
        EXPECT_EQ(res.value, QString::fromLatin1(c.value));
        EXPECT_EQ(res.stopped, c.stopped);
        if (c.stopped) {
            EXPECT_EQ(res.stopText, BlockStopText::ProbableMarked);
        }
        EXPECT_FALSE(res.multiple);
        EXPECT_EQ(g.tallies.multipleCount, 0);
        EXPECT_EQ(g.tallies.probableCount, c.probableCount);
        EXPECT_EQ(g.raster.ink(Grid::centre(1) - 4, Grid::centre(1) - 4), c.markCorner);
        EXPECT_EQ(g.raster.ink(Grid::centre(2) - 4, Grid::centre(1) - 4), c.probableCorner);
        EXPECT_EQ(g.raster.ink(Grid::centre(3) - 4, Grid::centre(1) - 4), c.faintCorner);
        // Column 12 is read as "X" for want of a letter but is still painted as marked. A stopped
        // read never gets that far, and under an upper limit the bubble is not marked at all.
        if (!c.stopped && !c.upper) {
            EXPECT_EQ(g.raster.ink(Grid::centre(12), Grid::centre(1)), SheetRaster::Green);
        }
    }
}

// While a skew note waits, a litho position's "0" (a probable bubble, or a
// faint one with the indicators at 2) is a character and counts its block
// as marked; a matrix position's "X" is not. The candidate block is never
// counted, nor is its probable bubble.
TEST(LithoBlock, ThresholdTalliesOfLithoAndMatrixBlocksTable)
{
    struct Case
    {
        const char* what;
        const char* block;
        int type, indicators;
        bool probable;
        // A faint bubble without ink is 30 points from the threshold, so showing it raises
        // nearCount but not near10Count. The probable bubble at 20 % raises near10Count in both
        // the litho and the matrix block, though only the matrix block adds it to probableCount.
        int near, near5, near10, probableCount;
    } cases[] = {
        {"litho, a probable bubble", "40", BlockType::Litho, 1, true, 1, 0, 1, 0},
        {"litho, faint bubbles only", "40", BlockType::Litho, 1, false, 0, 0, 0, 0},
        {"litho, faint bubbles shown", "40", BlockType::Litho, 2, false, 1, 0, 0, 0},
        {"x-matrix, a probable bubble", "51", BlockType::XMatrix, 1, true, 0, 0, 1, 1},
        {"y-matrix, faint bubbles shown", "51", BlockType::YMatrix, 2, false, 0, 0, 0, 0},
        {"x-matrix of the candidate", "Info", BlockType::XMatrix, 1, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.thresholds(30, 0, 15);
        g.settings.indicators = c.indicators;
        g.settings.probableSort = 2;
        if (c.probable) g.probable(2, 1);
        BlockReadContext ctx = g.context();
        ctx.skewNotePending = true;
        const TemplateRow row = Grid::row(c.block, c.type, 4, 1);
        if (c.type == BlockType::Litho)
            readLithoBlock(ctx, row);
        else
            readMatrixBlock(ctx, row);
        EXPECT_EQ(g.tallies.nearCount, c.near);
        EXPECT_EQ(g.tallies.near5Count, c.near5);
        EXPECT_EQ(g.tallies.near10Count, c.near10);
        EXPECT_EQ(g.tallies.probableCount, c.probableCount);
    }
}

TEST(MatrixBlock, WithoutRowsOrColumnsReadsNothing)
{
    Grid g;
    g.mark(1, 1);
    // Unlike the general block, a matrix block with an empty dimension writes no separators
    // either.
    EXPECT_EQ(g.read(Grid::row("51", BlockType::XMatrix, 4, 0)).value, QString());
    EXPECT_EQ(g.read(Grid::row("51", BlockType::YMatrix, 0, 3)).value, QString());
}

TEST(NumericBlock, DigitsAndLeadingZerosTable)
{
    struct Case
    {
        const char* id;
        // With digitStart 0 rows 1, 4, 10 and 2 are 0, 3, 9 and 1. leadingZero 0 drops the first
        // zero and gives "391"; 1 keeps it. Value 2 also fills unmarked columns: marks for 7 and 5
        // in the last two of four columns give "0075", and no marks give "0000". A grid with a
        // single row takes the digit from the column instead, so column 7 is "6".
        int type, hor, ver, digitStart, leadingZero;
        // A "QUESTION" row overrides two rules: leading zeros go even with leadingZero 1, and row
        // 10 of a single column counted from 1 reads as "0" and not "10".
        bool question;
        // Pairs are column, then row. In a 12-row grid of two columns row 11 is the minus sign. In
        // the 13-row decimal grid row 2 is the point and row 8 is 5. In the identifier blocks two
        // marks in one column empty the whole value, even when the other column is clear.
        std::vector<std::pair<int, int>> marks;
        const char* value;
    } cases[] = {
        {"9", BlockType::Numeric, 4, 10, 0, 0, false, {{1, 1}, {2, 4}, {3, 10}, {4, 2}}, "391"},
        {"9", BlockType::Numeric, 4, 10, 0, 1, false, {{1, 1}, {2, 4}, {3, 10}, {4, 2}}, "0391"},
        {"9", BlockType::Numeric, 4, 10, 0, 1, true, {{1, 1}, {2, 4}, {3, 10}, {4, 2}}, "391"},
        {"Info", BlockType::Numeric, 4, 10, 0, 2, false, {{3, 8}, {4, 6}}, "0075"},
        {"Info", BlockType::Numeric, 4, 10, 0, 2, false, {}, "0000"},
        {"9", BlockType::Numeric, 1, 12, 1, 0, false, {{1, 10}}, "10"},
        {"9", BlockType::Numeric, 1, 12, 1, 0, true, {{1, 10}}, "0"},
        {"9", BlockType::Numeric, 1, 12, 1, 0, false, {{1, 12}}, "12"},
        {"9", BlockType::Numeric, 2, 12, 1, 0, false, {{1, 11}, {2, 3}}, "-3"},
        {"9", BlockType::Numeric, 10, 1, 0, 0, false, {{7, 1}}, "6"},
        {"9", BlockType::NumericDecimal, 3, 13, 1, 0, false, {{1, 3}, {2, 2}, {3, 8}}, ".5"},
        {"9", BlockType::NumericDecimal, 1, 13, 1, 0, false, {{1, 2}}, "."},
        {"Info", BlockType::Numeric, 3, 10, 1, 0, false, {{1, 1}, {2, 3}, {2, 5}}, ""},
        {"Info1", BlockType::Numeric, 2, 10, 1, 0, false, {{1, 1}, {1, 3}, {2, 5}}, ""},
        {"Info3", BlockType::Numeric, 2, 10, 1, 0, false, {{1, 2}, {2, 3}, {2, 5}}, ""},
    };
    for (const Case& c : cases) {
        Grid g;
        g.page.digitStart = c.digitStart;
        g.settings.leadingZero = c.leadingZero;
        for (auto [col, r] : c.marks)
            g.mark(col, r);
        TemplateRow row = Grid::row(c.id, c.type, c.hor, c.ver);
        if (c.question) row.basicAnswer = QStringLiteral("QUESTION");
        EXPECT_EQ(g.read(row).value, QString::fromLatin1(c.value)) << c.id << " " << c.value;
    }
}

TEST(NumericBlock, MultipleMarksTaggedAndDoubleMarkBlocks)
{
    Grid g;
    g.page.digitStart = 0;
    g.settings.multipleSort = 4;
    g.mark(1, 3);
    g.mark(1, 5);
    g.mark(2, 8);
    const BlockReadResult res = g.read(Grid::row("9", BlockType::Numeric, 2, 10));
    // Column 1 reads 2 and 4 and is tagged. The tag also follows the 7 of column 2, which has a
    // single mark, and multipleCount is 2, so tagging does not end with the column that holds the
    // double mark.
    EXPECT_EQ(res.value, QStringLiteral("24#7#"));
    EXPECT_TRUE(res.multiple);
    EXPECT_EQ(g.tallies.multipleCount, 2);

    Grid d;
    d.page.digitStart = 0;
    // For a block on this list the first mark of a column is taken and the second ignored: rows 3
    // and 5 give only "2".
    d.doubleMarkBlocks = {QStringLiteral("9")};
    d.mark(1, 3);
    d.mark(1, 5);
    EXPECT_EQ(d.read(Grid::row("9", BlockType::Numeric, 1, 10)).value, QStringLiteral("2"));

    Grid a;
    a.page.digitStart = 0;
    a.mode = ReadMode::Auto;
    // As in a general block, sort value 1 in automatic mode stops the sheet at a multiple mark.
    a.settings.multipleSort = 1;
    a.mark(1, 3);
    a.mark(1, 5);
    const BlockReadResult stopped = a.read(Grid::row("9", BlockType::Numeric, 1, 10));
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.stopText, BlockStopText::MultipleMarked);
}

// What a numeric block paints on the sheet the operator sees: a marked
// bubble green, a probable one by setting 65 (tagged: "#" and no paint;
// counted: a magenta outline; else a red hatch, also with the indicators
// off), a faint one hatched yellow only with the indicators at 2. A bubble
// darker than the upper limit is not marked and goes the probable way; the
// identifier blocks never tag or count a probable bubble.
TEST(NumericBlock, PaintsEachBubbleByItsStateTable)
{
    struct Case
    {
        const char* what;
        int indicators, probableSort;
        const char* value;
        SheetRaster::Ink probableCorner, faintCorner;
        int probableCount;
        // These last three fields have defaults so that most table rows can leave them out. They
        // must stay at the end, since the rows are filled by position.
        int upper = 0;
        const char* block = "9";
        SheetRaster::Ink markCorner = SheetRaster::Green;
    } cases[] = {
        {"shown", 1, 0, "2", SheetRaster::Red, SheetRaster::White, 0},
        {"shown, faint ones too", 2, 0, "2", SheetRaster::Red, SheetRaster::Yellow, 0},
        {"tagged", 1, 4, "2#", SheetRaster::White, SheetRaster::White, 1},
        {"counted", 1, 1, "2", SheetRaster::Magenta, SheetRaster::White, 1},
        {"indicators off: tagging needs them", 0, 4, "2", SheetRaster::Red, SheetRaster::White, 0},
        {"above the upper limit: probable, shown", 1, 0, "", SheetRaster::Red, SheetRaster::White, 0, 90, "9",
         SheetRaster::Red},
        {"above the upper limit: probable, tagged", 1, 4, "##", SheetRaster::White, SheetRaster::White, 2, 90,
         "9", SheetRaster::Black},
        {"the candidate identifier is never tagged", 1, 4, "2", SheetRaster::Red, SheetRaster::White, 0, 0,
         "Info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.page.digitStart = 1;
        g.thresholds(30, c.upper, 15);
        g.settings.indicators = c.indicators;
        g.settings.probableSort = c.probableSort;
        // Row 2 is digit 2 when counted from 1. With the upper limit at 90 this mark is handled as
        // probable like the one in column 2, which is why the tagged case reads "##" and counts 2
        // while the ink stays black.
        g.mark(1, 2);
        g.probable(2, 3);
        const BlockReadResult res = g.read(Grid::row(c.block, BlockType::Numeric, 3, 10));
        EXPECT_EQ(res.value, QString::fromLatin1(c.value));
        EXPECT_EQ(g.raster.ink(Grid::centre(1) - 4, Grid::centre(2) - 4), c.markCorner);
        EXPECT_EQ(g.raster.ink(Grid::centre(2) - 4, Grid::centre(3) - 4), c.probableCorner);
        EXPECT_EQ(g.raster.ink(Grid::centre(3) - 4, Grid::centre(1) - 4), c.faintCorner);
        EXPECT_EQ(g.tallies.probableCount, c.probableCount);
    }
}

TEST(NumericBlock, IdentifierReplacementColumns)
{
    for (auto [row, expected] : {std::pair{2, "B"}, std::pair{5, "5"}}) {
        Grid g;
        // Replaces the digits of column 1 by the list entry of the marked row: row 2 gives "B".
        // Row 5 lies past the three entries and falls back to its digit.
        g.settings.idReplacements[0] = {1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}};
        g.mark(1, row);
        EXPECT_EQ(g.read(Grid::row("Info", BlockType::Numeric, 1, 10)).value, QString::fromLatin1(expected));
    }
}

// Settings 36, 37 and 38 are tried in that order and the first that names
// the column is the only one that applies, its list short or not; only the
// candidate block is replaced.
TEST(NumericBlock, TheFirstReplacementOfAColumnAppliesOnlyToTheCandidateBlockTable)
{
    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QStringList xyzw{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                           QStringLiteral("W")};
    struct Case
    {
        const char* what;
        const char* block;
        // The array index follows the setting order, 36 first. Each entry names a column, counted
        // from 1, and the texts for its rows from the top.
        std::array<IdReplacement, 3> replacements;
        int column, row; // the one mark (digit start 1)
        const char* value;
    } cases[] = {
        {"37 names column 2", "Info", {IdReplacement{1, abc}, IdReplacement{2, xyzw}, {}}, 2, 3, "AZ"},
        {"36 and 37 name column 1: 36's list is too short, 37 is not tried",
         "Info",
         {IdReplacement{1, abc}, IdReplacement{1, xyzw}, {}},
         1,
         4,
         "41"},
        {"an empty list falls back to the digits", "Info", {IdReplacement{1, {}}, {}, {}}, 1, 2, "21"},
        {"38 alone", "Info", {IdReplacement{}, IdReplacement{}, IdReplacement{2, xyzw}}, 2, 1, "1X"},
        {"the test block keeps its digits", "Info1", {IdReplacement{1, abc}, {}, {}}, 1, 2, "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.page.digitStart = 1;
        g.settings.idReplacements = c.replacements;
        g.mark(c.column, c.row);
        // Both columns are filled so that the text has two characters and shows which of them was
        // replaced. In the first case this mark becomes "A" through setting 36 while row 3 of
        // column 2 becomes "Z" through 37.
        g.mark(c.column == 1 ? 2 : 1, 1); // the other column: row 1, digit 1
        EXPECT_EQ(g.read(Grid::row(c.block, BlockType::Numeric, 2, 10)).value, QString::fromLatin1(c.value));
    }
}

TEST(BubbleMeasure, HatchIsADiagonalCrossInsideAnOutline)
{
    SheetRaster r(20, 20);
    paintHatchedRect(r, 2, 3, 12, 11, SheetRaster::Yellow);
    // Runs over the whole raster and not just the rectangle, so paint that spills outside fails as
    // well.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The left and right edges are tested first, then the top and bottom; the corners
            // belong to both.
            const bool border =
                (x == 2 || x == 12) && y >= 3 && y <= 11 ? true : (y == 3 || y == 11) && x >= 2 && x <= 12;
            const bool inside = x > 2 && x < 12 && y > 3 && y < 11;
            // The diagonals are four pixels apart and anchored to the image origin, not to the
            // rectangle. Pixel (4, 4) is on both, with sum 8 and difference 0, while (5, 4) is on
            // neither, with sum 9 and difference 1. Moving the rectangle therefore changes the
            // pattern inside it.
            const bool cross = (x + y) % 4 == 0 || ((x - y) % 4 + 4) % 4 == 0;
            const bool expected = border || (inside && cross);
            EXPECT_EQ(r.ink(x, y) == SheetRaster::Yellow, expected) << x << "," << y;
        }
}
