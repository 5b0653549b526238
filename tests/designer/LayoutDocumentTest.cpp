// The layout document without a database: new layouts from the page
// presets, the position rule between page and stored positions, the bubble
// size, and old label options texts.

#include "designer/LayoutDocument.h"
#include "designer/CanvasEdits.h"
#include "designer/DesignerTestSupport.h"
#include "designer/LayoutCommands.h"
#include "designer/LayoutPictures.h"
#include "layout/export/ExportLabels.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

TEST(LayoutDocument, NewLayoutsFollowTheirPreset)
{
    const struct
    {
        int code;
        int columns, rows;
        float spacingX, spacingY;
        float gridWidth, gridHeight;
        int bubbleWidth, bubbleHeight;
        int marginLeft, marginTop; // centred on the paper, or the larger margins asked for
    } presets[] = {{0, 37, 54, 60, 60, 2220, 3240, 42, 42, 130, 134},
                   {1, 37, 47, 60, 70, 2220, 3290, 42, 49, 130, 120},
                   {2, 31, 46, 60, 60, 1860, 2760, 42, 42, 146, 138},
                   {3, 31, 40, 60, 70, 1860, 2800, 42, 49, 146, 120}};
    for (const auto& p : presets) {
        const PagePreset* preset = pagePreset(p.code);
        ASSERT_NE(preset, nullptr) << p.code;
        const LayoutDocument doc = newLayoutDocument(*preset, 100, 120);
        const SheetGeometry& g = doc.geometry;
        EXPECT_EQ(g.sheetId, 0);
        EXPECT_FALSE(doc.isStored());
        EXPECT_EQ(g.sheetType, 1);
        EXPECT_EQ(g.marginLeft, p.marginLeft) << p.code;
        EXPECT_EQ(g.marginTop, p.marginTop) << p.code;
        EXPECT_EQ(g.gridColumns, p.columns) << p.code;
        EXPECT_EQ(g.gridRows, p.rows) << p.code;
        EXPECT_FLOAT_EQ(g.spacingX, p.spacingX);
        EXPECT_FLOAT_EQ(g.spacingY, p.spacingY);
        EXPECT_FLOAT_EQ(g.gridWidth, p.gridWidth) << p.code;
        EXPECT_FLOAT_EQ(g.gridHeight, p.gridHeight) << p.code;
        EXPECT_EQ(g.bubbleWidth, p.bubbleWidth) << p.code;
        EXPECT_EQ(g.bubbleHeight, p.bubbleHeight) << p.code;
        EXPECT_EQ(doc.sheetDpiText(), "10,10,10,10;7,7;1");
        EXPECT_EQ(doc.indexWidth, 7);
        EXPECT_EQ(doc.numericStart, 1);
        EXPECT_TRUE(doc.newSheetOptions.contains(QChar(0x00A6))) << "a new layout has its own settings";
        EXPECT_TRUE(doc.blocks.empty());
    }
    EXPECT_EQ(pagePreset(1)->text, "A4 60x70 [37x47]");
    EXPECT_EQ(pagePreset(4), nullptr);
}

TEST(LayoutDocument, BubbleSizeIsSeventyPercentOfTheSpacing)
{
    const struct
    {
        float spacing;
        int bubble;
    } cases[] = {{60, 42}, {61, 43}, {70, 49}, {65, 46} /* 45.5 to even */, {75, 52} /* 52.5 */};
    for (const auto& c : cases) {
        PagePreset preset{9, {}, 10, 10, c.spacing, c.spacing};
        EXPECT_EQ(newLayoutDocument(preset, 100, 100).geometry.bubbleWidth, c.bubble) << c.spacing;
    }
}

// Bubble blocks are stored from the centre of their first cell, box blocks,
// labels and pictures from their edge.
TEST(LayoutDocument, PositionRuleBetweenPageAndStoredPositions)
{
    const LayoutDocument doc = test::presetLayoutAt(0, 100, 100);
    const struct
    {
        bool wholeCell;
        double boxX, boxY;
        double left, top;
    } cases[] = {{false, 120, 45, 190, 115},
                 {true, 120, 45, 160, 85},
                 {true, 60, 60, 100, 100},
                 {false, 30, 30, 100, 100}};
    for (const auto& c : cases) {
        const StoredPosition page = pagePosition(c.boxX, c.boxY, c.wholeCell, doc.geometry);
        EXPECT_DOUBLE_EQ(page.x, c.left);
        EXPECT_DOUBLE_EQ(page.y, c.top);
        const StoredPosition back = storedPosition(page.x, page.y, c.wholeCell, doc.geometry);
        EXPECT_DOUBLE_EQ(back.x, c.boxX);
        EXPECT_DOUBLE_EQ(back.y, c.boxY);
    }
}

// A new margin setting moves the whole layout with the grid.
TEST(LayoutDocument, MarginsMoveEveryElement)
{
    LayoutDocument doc = test::presetLayoutAt(0, 100, 100);
    doc.blocks.push_back({1, "A", 0, 0, 2, 2, 160, 220});
    doc.labels.push_back({1, "x", "", 300, 300, 50, 20});
    doc.images.push_back({1, "", QImage(), 400, 500, 20, 20});
    const StoredPosition before = storedPosition(160, 220, true, doc.geometry);
    doc.moveMargins(130, 90);
    EXPECT_DOUBLE_EQ(doc.blocks[0].left, 190);
    EXPECT_DOUBLE_EQ(doc.blocks[0].top, 210);
    EXPECT_DOUBLE_EQ(doc.labels[0].left, 330);
    EXPECT_DOUBLE_EQ(doc.images[0].top, 490);
    const StoredPosition after = storedPosition(doc.blocks[0].left, doc.blocks[0].top, true, doc.geometry);
    EXPECT_DOUBLE_EQ(after.x, before.x);
    EXPECT_DOUBLE_EQ(after.y, before.y);
}

TEST(LayoutDocument, OldPositionalLabelOptionsAreNamed)
{
    const QString named = QString::fromUtf8("|FontName¡Arial|FontBold¡False|FontSize¡8.25|");
    EXPECT_EQ(namedLabelOptions(named), named);
    EXPECT_EQ(namedLabelOptions(""), "");
    EXPECT_EQ(namedLabelOptions(QString::fromUtf8("Times|True|False|10")),
              QString::fromUtf8("|FontName¡Times|FontBold¡True|FontItalic¡False|FontSize¡10|"));
    // A text mixing both keeps the named items; positions past AutoSize are dropped.
    EXPECT_EQ(namedLabelOptions(QString::fromUtf8("Times|ForeColor¡255|||||||||||||x|")),
              QString::fromUtf8("|FontName¡Times|ForeColor¡255|"));
}

// A new label's options read back every item they were written with, and a
// label the version before stored with "%1" for "¡" after some names is
// read by those names (its size, colour and style come back).
TEST(LayoutDocument, NewLabelOptionsAndTheirOlderBrokenFormRead)
{
    const LabelOptions fresh = LabelOptions::parse(newLabelOptions());
    EXPECT_EQ(fresh.text(LabelOptions::FontName), "Times New Roman");
    EXPECT_EQ(fresh.text(LabelOptions::FontSize), "12");
    EXPECT_EQ(fresh.text(LabelOptions::BackColor), "16777215");
    EXPECT_EQ(fresh.text(LabelOptions::BackStyle), "1");
    EXPECT_EQ(fresh.text(LabelOptions::AutoSize), "True");
    EXPECT_FALSE(newLabelOptions().contains(QLatin1Char('%')));
    EXPECT_EQ(namedLabelOptions(newLabelOptions()), newLabelOptions());

    const QString broken = QString::fromUtf8(
        "|FontName¡Times New Roman|FontSize%112|BackColor%116777215|BackStyle%11|AutoSize¡True|");
    const LabelOptions read = LabelOptions::parse(namedLabelOptions(broken));
    EXPECT_EQ(read.text(LabelOptions::FontName), "Times New Roman");
    EXPECT_EQ(read.text(LabelOptions::FontSize), "12");
    EXPECT_EQ(read.text(LabelOptions::BackColor), "16777215");
    EXPECT_EQ(read.text(LabelOptions::BackStyle), "1");
    EXPECT_EQ(read.text(LabelOptions::AutoSize), "True");
    // Every slot the Word export converts converts.
    EXPECT_TRUE(read.number(LabelOptions::FontSize).ok());
    EXPECT_TRUE(read.flag(LabelOptions::FontItalic).ok());
    EXPECT_TRUE(read.flag(LabelOptions::FontStrikethrough).ok());
    // A bare value that only looks like such a name stays positional.
    EXPECT_EQ(namedLabelOptions(QString::fromUtf8("Size%112|True")),
              QString::fromUtf8("|FontName¡Size%112|FontBold¡True|"));
}

TEST(LayoutDocument, ProposedCopyTitle)
{
    EXPECT_EQ(proposedCopyTitle("1234005-Exam A", 1234005), "Exam A Copy");
    EXPECT_EQ(proposedCopyTitle("1234005-Exam 1234005-B", 1234005), "Exam B Copy");
    EXPECT_EQ(proposedCopyTitle("112001-Standard", 112001), "Standard Copy");
}

// The page picture: A4 at 96 pixels per inch, taller when the grid is;
// box blocks outlined in their kind's colour, bubbles in magenta.
TEST(LayoutDocument, PagePictureShowsTheBlocks)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    const struct
    {
        int type;
        QColor colour;
    } boxes[] = {
        {4, QColor(255, 0, 0)}, {5, QColor(0, 255, 0)}, {6, QColor(0, 0, 255)}, {42, QColor(0, 255, 255)}};
    int index = 0;
    for (const auto& b : boxes) {
        DesignBlock block{++index, "FIELD", b.type, 0, 300, 600, 300, 300.0 + index * 600};
        doc.blocks.push_back(block);
    }
    doc.blocks.push_back({9, "AGE", 1, 0, 10, 1, 2000, 1000});
    const QImage page = drawLayoutThumbnail(doc);
    ASSERT_EQ(page.size(), QSize(794, 1122));
    index = 0;
    for (const auto& b : boxes) {
        // The left edge of each box, half-way down: 300 dots = 96 pixels.
        const int y = int((300.0 + ++index * 600 + 150) * 0.32);
        EXPECT_EQ(page.pixelColor(96, y), b.colour) << b.type;
    }
    // A bubble of the numeric block: the top of the first bubble's outline.
    bool magenta = false;
    for (int y = int(1000 * 0.32); y < int(1060 * 0.32) && !magenta; ++y)
        magenta = page.pixelColor(int(2030 * 0.32), y) == QColor(255, 0, 255);
    EXPECT_TRUE(magenta);

    doc.geometry.gridRows = 60; // 3,600 dots: twelve inches
    doc.geometry.deriveSizes();
    EXPECT_EQ(drawLayoutThumbnail(doc).height(), 1185); // (17,280 + 500 twips) / 15
}

} // namespace
