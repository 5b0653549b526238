/*
 * Draws one uneven sheet through four outputs and checks that they agree on where the index marks
 * and bubbles lie. Each helper runs one output and reduces its result to a Placed in sheet dots,
 * undoing that output's own unit and axis direction. The test then compares the lists by position
 * with centres taken from MarkFrame and CellGrid, so the order in which an output emits its shapes
 * is part of what is checked.
 */
#include "layout/SheetFrame.h"
#include "layout/export/LayoutSvgWriter.h"
#include "layout/export/SvgLayoutExport.h"
#include "layout/export/WordLayoutExport.h"

#include "layout/export/ExportTestSupport.h"
#include "support/ScriptedMessages.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vendrel;
using vendrel::test::cellBlock;
using vendrel::test::labelInput;
using vendrel::test::ScriptedMessages;

namespace {

// Centres of what an output drew, in sheet dots: the four index marks, then
// the bubbles row by row.
struct Placed
{
    std::vector<FramePoint<double>> marks;
    std::vector<FramePoint<double>> bubbles;
};

FramePoint<double> centreOf(double x, double y, double width, double height)
{
    return {x + width / 2, y + height / 2};
}

// Records the screen's marks (filled boxes) and bubbles (ellipses) in dots.
class CentreCanvas : public SheetCanvas
{
public:
    Placed placed;
    void clear() override {}
    void line(const QPointF&, const QPointF&) override {}
    void box(const QPointF& a, const QPointF& b, const std::optional<QColor>&, bool filled) override
    {
        // Unfilled boxes are not marks and are skipped. Canvas coordinates come at 4.8 to the dot:
        // a box from 480 to 576 reads back as 100 to 120, centred on 110.
        if (filled)
            placed.marks.push_back(
                centreOf(a.x() / 4.8, a.y() / 4.8, (b.x() - a.x()) / 4.8, (b.y() - a.y()) / 4.8));
    }
    void ellipse(const QPointF& centre, double, double, const QColor&) override
    {
        placed.bubbles.push_back({centre.x() / 4.8, centre.y() / 4.8});
    }
};

// An uneven grid, where an output summing in another order would show.
SheetDrawing unevenLayout()
{
    SheetDrawing drawing{SheetUnits(15.0f)};
    SheetGeometry& g = drawing.geometry();
    g.marginLeft = 110;
    g.marginTop = 150;
    g.gridColumns = 37;
    g.gridRows = 54;
    g.spacingX = 41.67f;
    g.spacingY = 43.33f;
    g.bubblePercent = {70, 70};
    // Runs after the fields above are set, so that the derived sizes belong to this grid.
    g.deriveSizes();
    return drawing;
}

constexpr int kRows = 3, kColumns = 4;

Placed onScreen(const SheetDrawing& drawing, float leftTwips, float topTwips)
{
    CentreCanvas canvas;
    // The same 21 by 15 mark size that the Word and drawing outputs get through their input.
    drawing.drawIndexMarks(canvas, {21, 15, false});
    drawing.drawBubbles(canvas, {kRows, kColumns, leftTwips, topTwips}, 0);
    return canvas.placed;
}

Placed inWord(const SheetDrawing& drawing, const ExportBlockElement& block, const LayoutExportInput& input)
{
    const WordLayoutExport word(drawing);
    office::DocxDocument doc;
    bool stop = false;
    word.drawIndexMarks(doc, input);
    // EXPECT and not ASSERT: googletest's fatal assertions return without a value, which a
    // function returning Placed cannot do.
    EXPECT_TRUE(word.drawBubbles(doc, block, input, stop, nullptr).ok());
    // Word shapes are measured in points, 72 to the inch, and the sheet has 300 dots to the inch,
    // so a shape 72 points from the edge lies at dot 300.
    const double dotsPerPoint = 300.0 / 72.0;
    Placed placed;
    for (const auto& item : doc.items()) {
        const auto* s = std::get_if<office::DocxShape>(&item);
        if (!s) continue;
        // A shape whose name does not start with Index_ counts as a bubble, so a stray shape makes
        // the bubble count in the test fail.
        const FramePoint<double> c = centreOf(s->left * dotsPerPoint, s->top * dotsPerPoint,
                                              s->width * dotsPerPoint, s->height * dotsPerPoint);
        (s->name.startsWith(QLatin1String("Index_")) ? placed.marks : placed.bubbles).push_back(c);
    }
    return placed;
}

Placed inDrawing(const SheetDrawing& drawing, const ExportBlockElement& block, const LayoutExportInput& input)
{
    SvgLayoutExport svg(drawing);
    SvgDrawing doc;
    bool stop = false;
    // Has to come first, as it sets the origin and the layer the shapes go on. The one stop flag
    // runs through the three calls, so a failure in one of them shows in the check after the last.
    svg.setUpPage(doc, stop);
    svg.drawIndexMarks(doc, input, stop);
    svg.drawBubbles(doc, block, input, stop, nullptr);
    EXPECT_FALSE(stop);
    Placed placed;
    // Reading by shape index gives creation order, which grouping the bubbles does not change.
    for (int i = 0; i < doc.shapeCount(); ++i) {
        const SvgDrawing::Shape& s = doc.shape(i);
        // Drawing coordinates grow upwards: a point y dots down lies at -y.
        const FramePoint<double> c{(s.left + s.right) / 2, -(s.top + s.bottom) / 2};
        (s.kind == SvgDrawing::ShapeKind::Ellipse ? placed.bubbles : placed.marks).push_back(c);
    }
    return placed;
}

Placed inSavedSvg(const SheetDrawing& drawing, float leftTwips, float topTwips)
{
    LayoutSvgWriter writer(SvgSheetGeometry::fromSheet(drawing.geometry()));
    bool stop = false;
    // The size differs from the 21 by 15 used elsewhere, but only centres are compared, not sizes.
    writer.addIndexMarks(7, 5);
    SvgBubbleBlock block;
    block.id = QStringLiteral("blk0");
    block.rows = kRows;
    block.columns = kColumns;
    block.leftTwips = leftTwips;
    block.topTwips = topTwips;
    EXPECT_TRUE(writer.addBubbleBlock(block, stop).ok());
    // 0.3 SVG pixels a dot.
    const auto dots = [](const QXmlStreamAttributes& a, const char* name) {
        // Cuts the two-character unit off before converting, so 30px gives 100 dots. The attribute
        // must hold at least those two characters.
        return a.value(QLatin1String(name)).chopped(2).toDouble() / 0.3;
    };
    Placed placed;
    QXmlStreamReader xml(writer.finish());
    // atEnd() also turns true on malformed XML, so the hasError() check after the loop is what
    // tells a broken document from a finished one.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("rect") &&
            a.value(QLatin1String("id")).startsWith(QLatin1String("index")))
            placed.marks.push_back(centreOf(dots(a, "x"), dots(a, "y"), dots(a, "width"), dots(a, "height")));
        else if (xml.name() == QLatin1String("ellipse"))
            placed.bubbles.push_back({dots(a, "cx"), dots(a, "cy")});
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return placed;
}

} // namespace

// The screen, the drawing, the Word document and the saved SVG put the
// corner marks and the bubbles of a block where the one geometry says.
TEST(SharedGeometry, EveryOutputPlacesMarksAndBubblesAlike)
{
    ScriptedMessages messages;
    const SheetDrawing drawing = unevenLayout();
    const SheetGeometry& g = drawing.geometry();
    // The block's first cell: the grid's cell of column 3, row 2.
    const double left = g.marginLeft + 3 * double(g.spacingX), top = g.marginTop + 2 * double(g.spacingY);
    // Left is 110 + 3 × 41.67 = 235.01 dots and top is 150 + 2 × 43.33 = 236.66. The outputs get
    // them as float twips, while the expected grid keeps the double values.
    const float leftTwips = drawing.dotsToTwips(float(left)), topTwips = drawing.dotsToTwips(float(top));
    const ExportBlockElement block = cellBlock(kRows, kColumns, leftTwips, topTwips);
    LayoutExportInput input = labelInput(0);
    input.indexMarkWidth = 21;
    input.indexMarkHeight = 15;

    const auto marks = MarkFrame<double>::inDots(g).markCentres();
    const CellGrid<double> cells = CellGrid<double>::inDots(g, left, top);

    const struct
    {
        // The four outputs run while this array is built, so a failed check inside a helper is
        // reported without the output's name that SCOPED_TRACE adds later.
        const char* output;
        Placed placed;
    } outputs[] = {{"screen", onScreen(drawing, leftTwips, topTwips)},
                   {"Word", inWord(drawing, block, input)},
                   {"drawing", inDrawing(drawing, block, input)},
                   {"saved SVG", inSavedSvg(drawing, leftTwips, topTwips)}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.output);
        // Guards the indexing below. When it fails the test ends, and the outputs after this one
        // are not compared.
        ASSERT_EQ(o.placed.marks.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            // The tolerance of 0.002 dots leaves room for float twips and for numbers written as
            // text, yet is far below any visible shift.
            EXPECT_NEAR(o.placed.marks[i].x, marks[i].x, 2e-3) << "mark " << i;
            EXPECT_NEAR(o.placed.marks[i].y, marks[i].y, 2e-3) << "mark " << i;
        }
        ASSERT_EQ(o.placed.bubbles.size(), size_t(kRows * kColumns));
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const FramePoint<double> expected = cells.centre(r, c);
                // Bubbles must come row by row: row 1, column 2 is entry 1 × 4 + 2 = 6.
                const FramePoint<double>& found = o.placed.bubbles[size_t(r * kColumns + c)];
                EXPECT_NEAR(found.x, expected.x, 2e-3) << "row " << r << ", column " << c;
                EXPECT_NEAR(found.y, expected.y, 2e-3) << "row " << r << ", column " << c;
            }
        }
    }
}
