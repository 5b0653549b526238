/*
 * Checks what SvgLayoutExport puts into an in-memory SvgDrawing: the page and its layers, marks,
 * bubbles with labels, writing boxes, and finally the SVG text made from them. The fixture runs
 * setUpPage before each test, because the drawing calls put their shapes on the work layer it
 * activates. A stop flag is passed by reference through the calls: once set, it keeps bubbles and
 * boxes from being drawn, and a failure sets it and adds an entry to failures(). Several tests
 * build their own exporter and drawing, so that shape indices and failures start afresh.
 */
#include "layout/export/SvgLayoutExport.h"

#include "layout/export/ExportTestSupport.h"
#include "platform/OfficeTestUtil.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

using namespace vendrel;
using vendrel::test::cellBlock;
using vendrel::test::labelInput;
using vendrel::test::markInput;
using vendrel::test::RecordingProgress;
using vendrel::test::sampleLayout;
using vendrel::test::ScriptedMessages;
using Shape = SvgDrawing::Shape;
using Kind = SvgDrawing::ShapeKind;

namespace {

// The SVG text shows this colour as #000000, so the magenta part can only be checked on the CMYK
// value of the shape.
const CmykColor kMagentaBlack{0, 100, 0, 100};
const CmykColor kBlack{0, 0, 0, 100};
const CmykColor kMagenta{0, 100, 0, 0};

class SvgExport : public ::testing::Test
{
protected:
    SheetDrawing drawing = sampleLayout();
    // Must stay declared after drawing: members are initialised in declaration order, and the
    // exporter is built from it.
    SvgLayoutExport svg{drawing};
    SvgDrawing doc;
    bool stop = false;
    ScriptedMessages messages;

    void SetUp() override { svg.setUpPage(doc, stop); }

    const SvgDrawing::Layer& layer(const QString& name) const
    {
        for (const auto& l : doc.layers())
            if (l.name == name) return l;
        // A reference return has nothing to give for an absent name. Googletest turns the
        // exception into a failure of the running test.
        throw std::runtime_error("no such layer");
    }
    // The indices come out in creation order, which lets a test pair the n-th ellipse with the
    // n-th text.
    std::vector<int> shapesOfKind(Kind kind) const
    {
        std::vector<int> out;
        for (int i = 0; i < doc.shapeCount(); ++i)
            if (doc.shape(i).kind == kind) out.push_back(i);
        return out;
    }
    // Takes the position in dots and converts it to the twips a block holds. It passes the
    // fixture's stop flag, so a flag left set by an earlier call keeps this one from drawing.
    void bubbles(int rows, int cols, float x, float y, int labelStyle, int shape, int type,
                 ProgressObserver* progress = nullptr)
    {
        svg.drawBubbles(doc,
                        cellBlock(rows, cols, drawing.dotsToTwips(x), drawing.dotsToTwips(y), shape, type),
                        labelInput(labelStyle, 1, "Courier New", 5), stop, progress);
    }
};

// Takes y growing downwards from the top of the page, while the drawing grows upwards: y = 106
// with h = 28 must be stored as top -106 and bottom -134.
void expectBox(const Shape& s, double x, double y, double w, double h)
{
    EXPECT_DOUBLE_EQ(s.left, x);
    EXPECT_DOUBLE_EQ(s.top, -y);
    EXPECT_DOUBLE_EQ(s.right, x + w);
    EXPECT_DOUBLE_EQ(s.bottom, -(y + h));
}

} // namespace

TEST_F(SvgExport, PageSetupGivesAnA4PageWithTheOriginAtTheTopLeft)
{
    // A4 at 300 dots to the inch: 210 mm / 25.4 × 300 = 2480.315 and 297 mm / 25.4 × 300 =
    // 3507.874.
    EXPECT_NEAR(doc.pageWidth, 2480.315, 1e-3);
    EXPECT_NEAR(doc.pageHeight, 3507.874, 1e-3);
    EXPECT_EQ(doc.unit, 5);
    EXPECT_EQ(doc.rulerHUnits, 5);
    EXPECT_EQ(doc.rulerVUnits, 5);
    EXPECT_EQ(doc.orientation, 0);
    EXPECT_TRUE(doc.printExportBackground);
    // The offset is half the page to the left and half the page up, which puts zero in the
    // top-left corner and gives points on the page a y of zero or less.
    EXPECT_DOUBLE_EQ(doc.drawingOriginX, -doc.pageWidth / 2);
    EXPECT_DOUBLE_EQ(doc.drawingOriginY, doc.pageHeight / 2);
    ASSERT_EQ(doc.layers().size(), 2u);
    EXPECT_EQ(doc.layers()[1].name, "Layer 2");
    EXPECT_EQ(doc.activeLayer().name, "Layer 2");
    EXPECT_EQ(svg.workLayerName(), "Layer 2");
    EXPECT_FALSE(stop);

    // A drawing that offers no built-in A4 keeps its page; the rest is still set.
    SvgDrawing letterOnly({{true, "Letter", 2550, 3300}, {false, "A4", 1, 1}}, {"Layer 1"},
                          {true, "Letter", 2550, 3300});
    // The A4 entry in that list is 1 by 1 and has false as its first field, so picking it by name
    // alone would show up at once as a tiny page. The origin follows the page that is kept: 3300 /
    // 2 = 1650.
    SvgLayoutExport other(drawing);
    other.setUpPage(letterOnly, stop);
    EXPECT_DOUBLE_EQ(letterOnly.pageWidth, 2550);
    EXPECT_DOUBLE_EQ(letterOnly.pageHeight, 3300);
    EXPECT_EQ(letterOnly.unit, 5);
    EXPECT_DOUBLE_EQ(letterOnly.drawingOriginY, 1650);
    EXPECT_EQ(letterOnly.activeLayer().name, "Layer 2");
}

TEST_F(SvgExport, CornerMarksAreFilledAndLocked)
{
    for (int labelStyle : {0, 1}) {
        SvgDrawing d;
        SvgLayoutExport c(drawing);
        c.setUpPage(d, stop);
        c.drawIndexMarks(d, markInput(labelStyle, 21, 15, false), stop);
        ASSERT_EQ(d.shapeCount(), 4);
        // The order is top left, top right, bottom left, bottom right. Each mark is 21 by 15
        // around its centre, so the first one starts at 70 - 10.5 = 59.5 and 130 - 7.5 = 122.5.
        const double cx[] = {70, 1930, 70, 1930}, cy[] = {130, 130, 2570, 2570};
        for (int i = 0; i < 4; ++i) {
            const Shape& s = d.shape(i);
            expectBox(s, cx[i] - 10.5, cy[i] - 7.5, 21, 15);
            EXPECT_EQ(s.fill, kMagentaBlack) << "whatever the print mode";
            EXPECT_TRUE(s.locked);
        }
        EXPECT_EQ(d.layers()[1].items.size(), 4u) << "on the work layer";
        // Corner marks are locked one by one and left ungrouped, unlike the timeline marks.
        EXPECT_EQ(d.groupCount(), 0);
    }
}

TEST_F(SvgExport, TimelineMarksBesideEveryRowButTheFirstAndLast)
{
    SheetGeometry& g = drawing.geometry();
    g.gridRows = 20;
    // The fixture's exporter was built before this change and must still draw 18 marks, so it has
    // to read the geometry when it draws and not keep an earlier copy.
    g.deriveSizes();
    svg.drawIndexMarks(doc, markInput(0, 21, 15, true), stop);
    ASSERT_EQ(doc.groupCount(), 1);
    const auto& marks = doc.group(0).shapes;
    // 20 rows less the first and the last.
    ASSERT_EQ(marks.size(), 18u);
    EXPECT_TRUE(doc.group(0).locked);
    for (size_t i = 0; i < marks.size(); ++i) {
        const Shape& s = doc.shape(marks[i]);
        // Row i + 2 (from 1) spans 150 + 40 (i + 1) to 150 + 40 (i + 2): the mark is centred on it.
        const double centre = 150 + 40 * double(i + 1) + 20;
        // For i = 0 the centre is 150 + 40 + 20 = 210, so the mark runs from 202.5 to 217.5 down
        // and from 100 to 160 across.
        expectBox(s, 100, centre - 7.5, 60, 15);
        EXPECT_EQ(s.fill, kBlack) << "black without the magenta print mode";
    }

    SvgDrawing coloured;
    SvgLayoutExport c(drawing);
    c.setUpPage(coloured, stop);
    c.drawIndexMarks(coloured, markInput(2, 21, 15, true), stop);
    EXPECT_EQ(coloured.shape(coloured.group(0).shapes[0]).fill, kMagentaBlack);

    SvgDrawing none;
    // One exporter can serve several drawings, but each new drawing needs its own page setup
    // first.
    c.setUpPage(none, stop);
    c.drawIndexMarks(none, markInput(2, 21, 15, false), stop);
    EXPECT_EQ(none.shapeCount(), 4);
    EXPECT_FALSE(stop);
}

TEST_F(SvgExport, SpacingOfHalfADotOrLessEndsWithAMessage)
{
    // 0.5 is exact in binary, so the case on the limit is not decided by rounding.
    const struct
    {
        float spacing;
        bool refused;
    } cases[] = {{0.5f, true}, {0.25f, true}, {0.0f, true}, {0.51f, false}};
    for (const auto& c : cases) {
        SheetGeometry& g = drawing.geometry();
        g.spacingY = c.spacing;
        g.gridRows = 20;
        g.deriveSizes();
        SvgDrawing d;
        // A fresh flag for each case, since one left set by a refused spacing would carry over
        // into the next.
        bool flag = false;
        SvgLayoutExport e(drawing);
        e.setUpPage(d, flag);
        e.drawIndexMarks(d, markInput(1, 21, 15, true), flag);
        EXPECT_EQ(flag, c.refused) << c.spacing;
        if (c.refused) {
            ASSERT_EQ(e.failures().size(), 1u);
            const QString text = e.failures()[0].text();
            // Only the start, the procedure name and one phrase are pinned, which leaves the rest
            // of the message free to change.
            EXPECT_TRUE(text.startsWith("Error 5 (")) << text.toStdString();
            EXPECT_TRUE(text.contains("timeline marks"));
            EXPECT_TRUE(text.endsWith(") in procedure CorelDrawEdges"));
            // The corner marks are drawn before the spacing is refused, and the failure does not
            // take them back.
            EXPECT_EQ(d.shapeCount(), 4) << "the corner marks stay";
        } else {
            EXPECT_TRUE(e.failures().empty());
            EXPECT_GT(d.shapeCount(), 4);
        }
    }
}

TEST_F(SvgExport, BubblesAreGroupedLockedAndLabelledOnTheirOwnLayer)
{
    RecordingProgress progress;
    bubbles(2, 2, 400, 100, 1, 0, 0, &progress);
    const auto ellipses = shapesOfKind(Kind::Ellipse);
    const auto texts = shapesOfKind(Kind::Text);
    ASSERT_EQ(ellipses.size(), 4u);
    ASSERT_EQ(texts.size(), 4u);
    // A bubble 100 + 6 dots below the top edge lies at -106.
    expectBox(doc.shape(ellipses[0]), 409, 106, 42, 28);
    // Cells are 60 by 40 and bubbles 42 by 28, which leaves 9 dots at each side and 6 above and
    // below. The first bubble of the block at 400, 100 thus starts at 409, 106, and the last, one
    // cell further each way, at 469, 146.
    expectBox(doc.shape(ellipses[3]), 469, 146, 42, 28);
    for (int e : ellipses) {
        EXPECT_FALSE(doc.shape(e).fill.has_value());
        EXPECT_DOUBLE_EQ(doc.shape(e).outlineWidth, 1.043);
        EXPECT_EQ(doc.shape(e).outlineColor, kMagenta);
    }
    ASSERT_EQ(doc.groupCount(), 1);
    // The group holds the ellipses alone; the labels stay outside it on the other layer.
    EXPECT_EQ(doc.group(0).shapes, ellipses);
    EXPECT_TRUE(doc.group(0).locked);
    // A layer lists a group as -(index + 1), so group 0 appears as -1 and cannot be confused with
    // shape 0.
    EXPECT_EQ(layer("Layer 2").items, std::vector<int>{-1}) << "the group on the work layer";
    EXPECT_EQ(layer("Layer 1").items, texts) << "the labels on Layer 1";
    // Placing the labels needs Layer 1, so the work layer has to be active again afterwards or
    // later shapes would land among the labels.
    EXPECT_EQ(doc.activeLayer().name, "Layer 2");
    // Letters follow the column and start again in each row.
    const QString expected[] = {"A", "B", "A", "B"};
    for (size_t i = 0; i < texts.size(); ++i) {
        const Shape& t = doc.shape(texts[i]);
        EXPECT_EQ(t.text, expected[i]);
        EXPECT_EQ(t.fill, kMagenta);
        EXPECT_EQ(t.fontName, "Courier New");
        EXPECT_DOUBLE_EQ(t.fontSize, 5);
        EXPECT_EQ(t.alignedTo, ellipses[i]);
        EXPECT_TRUE(t.centredAcross && t.centredDown);
    }
    // The stored position is only the bubble's top-left corner. Centring is kept as flags and
    // worked out when the SVG is written.
    EXPECT_DOUBLE_EQ(doc.shape(texts[0]).left, 409);
    EXPECT_DOUBLE_EQ(doc.shape(texts[0]).bottom, -106);
    EXPECT_EQ(progress.maximum, 4);
    EXPECT_EQ(progress.current, 4);
    EXPECT_FALSE(progress.visible);
}

TEST_F(SvgExport, PrintModesDecideLabelsAndColours)
{
    const struct
    {
        int labelStyle;
        int texts;
        CmykColor outline;
        CmykColor text;
    } cases[] = {// Labels over black outlines keep the default text colour (black), where the
                 // Word document prints them grey.
                 {0, 0, kBlack, kBlack},
                 {2, 0, kMagenta, kBlack},
                 {3, 2, kBlack, kBlack},
                 {1, 2, kMagenta, kMagenta}};
    // Styles 1 and 3 print labels, styles 1 and 2 use magenta outlines, and only style 1 colours
    // the text too. For the styles without labels the text colour in the table is never compared.
    for (const auto& c : cases) {
        SvgDrawing d;
        SvgLayoutExport e(drawing);
        e.setUpPage(d, stop);
        // Shape 2 gives rectangles, which is why whatever is not a text must be one.
        e.drawBubbles(d, cellBlock(1, 2, 0, 0, 2, 2), labelInput(c.labelStyle, 1, "Arial", 6), stop, nullptr);
        int texts = 0;
        for (int i = 0; i < d.shapeCount(); ++i) {
            const Shape& s = d.shape(i);
            if (s.kind == Kind::Text) {
                ++texts;
                EXPECT_EQ(s.fill, c.text) << c.labelStyle;
            } else {
                EXPECT_EQ(s.kind, Kind::Rectangle);
                EXPECT_EQ(s.outlineColor, c.outline) << c.labelStyle;
            }
        }
        EXPECT_EQ(texts, c.texts) << c.labelStyle;
        EXPECT_FALSE(stop);
    }

    // A litho-code block has no labels and draws without failure.
    bubbles(2, 3, 0, 0, 1, 1, 10);
    // Style 1 labels the other blocks, so it is the block type 10 that suppresses the labels here.
    EXPECT_TRUE(shapesOfKind(Kind::Text).empty());
    EXPECT_EQ(shapesOfKind(Kind::Ellipse).size(), 6u);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(SvgExport, StopFlagAlreadySetDrawsNothing)
{
    RecordingProgress progress;
    stop = true;
    bubbles(3, 3, 0, 0, 1, 0, 0, &progress);
    svg.drawCellBoxes(doc, cellBlock(2, 2, 0, 0, 0, 7), stop, &progress);
    EXPECT_EQ(doc.shapeCount(), 0);
    EXPECT_EQ(doc.groupCount(), 0);
    EXPECT_FALSE(progress.visible);

    stop = false;
    // Raises the flag from inside the progress callback, as a cancel during drawing would. Two of
    // the four bubbles are then drawn and stay, while the grouping and locking that follow a whole
    // block are skipped.
    progress.onValue = [&](int v) { stop = v == 2; };
    bubbles(2, 2, 0, 0, 0, 0, 0, &progress);
    EXPECT_EQ(doc.shapeCount(), 2);
    EXPECT_EQ(doc.groupCount(), 0) << "a stopped block stays ungrouped";
    EXPECT_FALSE(doc.shape(0).locked);
}

TEST_F(SvgExport, FailuresNameTheProcedureAndSetTheStopFlag)
{
    RecordingProgress progress;
    // Shape 5 is not one the exporter can draw, and it fails before anything is added to the
    // drawing. The progress display must be hidden on this path too.
    bubbles(1, 2, 0, 0, 0, 5, 0, &progress);
    EXPECT_TRUE(stop);
    EXPECT_FALSE(progress.visible);
    EXPECT_EQ(doc.shapeCount(), 0);
    ASSERT_EQ(svg.failures().size(), 1u);
    EXPECT_EQ(svg.failures()[0].text(),
              "Error 91 (Object variable or With block variable not set) in procedure CorelPrintBubbles");
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller tells the operator";

    // Without a layer "Layer 1" the labels cannot be placed.
    SvgDrawing bare(SvgDrawing::standardPageSizes(), {"Background"});
    SvgLayoutExport e(drawing);
    bool flag = false;
    e.setUpPage(bare, flag);
    e.drawBubbles(bare, cellBlock(1, 1, 0, 0, 0, 0), labelInput(2, 1, "Arial", 5), flag, nullptr);
    EXPECT_TRUE(flag);
    ASSERT_EQ(e.failures().size(), 1u);
    EXPECT_EQ(e.failures()[0].text(), "Error 9 (Subscript out of range) in procedure CorelPrintBubbles");
    // The failure above left the flag set, which would both stop the next call from drawing and
    // fail the check after it.
    flag = false;
    e.drawBubbles(bare, cellBlock(1, 1, 0, 0, 0, 0), labelInput(0, 1, "Arial", 5), flag, nullptr);
    EXPECT_FALSE(flag) << "without labels the layer is not needed";
}

TEST_F(SvgExport, WritingBoxesAreWholeCellsInTheDefaultColour)
{
    svg.drawCellBoxes(doc, cellBlock(2, 3, drawing.dotsToTwips(200), drawing.dotsToTwips(300), 2, 7), stop,
                      nullptr);
    ASSERT_EQ(doc.shapeCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const Shape& s = doc.shape(i);
        // Boxes run row by row in three columns: i = 4 is column 1, row 1, so it starts at 200 +
        // 60 = 260 and 300 + 40 = 340. They fill the cell, without the inset a bubble has.
        expectBox(s, 200 + 60 * (i % 3), 300 + 40 * (i / 3), 60, 40);
        EXPECT_FALSE(s.fill.has_value());
        EXPECT_DOUBLE_EQ(s.outlineWidth, 1.043);
        EXPECT_EQ(s.outlineColor, kBlack);
    }
    ASSERT_EQ(doc.groupCount(), 1);
    EXPECT_TRUE(doc.group(0).locked);
}

TEST_F(SvgExport, LayersAreActivatedByNameAndFinalizeMakesAMasterLayer)
{
    svg.activateLayer(doc, "Layer 1");
    EXPECT_EQ(doc.activeLayer().name, "Layer 1");
    svg.activateLayer(doc, "No Such Layer");
    EXPECT_EQ(doc.activeLayer().name, "Layer 1") << "a missing name changes nothing";
    // Layer 1 is active at this point, so finish() has to return to the work layer itself before
    // making it the master.
    svg.finish(doc);
    EXPECT_EQ(doc.activeLayer().name, "Layer 2");
    EXPECT_TRUE(layer("Layer 2").master);
    EXPECT_FALSE(layer("Layer 1").master);
}

TEST_F(SvgExport, SvgShowsThePageLayersAndShapes)
{
    svg.drawIndexMarks(doc, markInput(1, 21, 15, false), stop);
    bubbles(1, 2, 400, 100, 1, 0, 1);
    // New shapes go on the active layer, so this puts the extra text after the two bubble labels
    // on Layer 1, where it is read back as texts[2].
    svg.activateLayer(doc, "Layer 1");
    doc.createText(0, -50, QString("x\x03y"), QString("Cour\x07ier"), 5, false, false, 0);
    // Has to be called before the parsed document is declared, because that local name hides the
    // fixture's exporter for the rest of the test.
    svg.finish(doc);
    QString error;
    const vendrel::test::XmlNode svg = vendrel::test::parseXml(doc.toSvg(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(svg.name, "svg");
    EXPECT_EQ(svg.ns, "http://www.w3.org/2000/svg");
    EXPECT_EQ(svg.attr("width"), "210mm");
    EXPECT_EQ(svg.attr("height"), "297mm");
    EXPECT_TRUE(svg.attr("viewBox").startsWith("0 0 2480.31"));
    const QString inkscape = "http://www.inkscape.org/namespaces/inkscape";
    ASSERT_EQ(svg.children.size(), 2u);
    // Layers are written in their own order, so child 0 holds the labels and child 1 the marks and
    // bubbles.
    EXPECT_EQ(svg.children[0].attr(inkscape, "label"), "Layer 1");
    EXPECT_EQ(svg.children[1].attr(inkscape, "label"), "Layer 2");
    EXPECT_EQ(svg.children[0].attr(inkscape, "groupmode"), "layer");

    const auto rects = svg.children[1].findAll("rect");
    ASSERT_EQ(rects.size(), 4u);
    // The SVG has its origin at the top left with y growing downwards, so the stored top of -122.5
    // is written as 122.5.
    EXPECT_EQ(rects[0]->attr("x"), "59.5");
    EXPECT_EQ(rects[0]->attr("y"), "122.5");
    EXPECT_EQ(rects[0]->attr("width"), "21");
    EXPECT_EQ(rects[0]->attr("fill"), "#000000");
    const auto ellipses = svg.children[1].findAll("ellipse");
    ASSERT_EQ(ellipses.size(), 2u);
    // An SVG ellipse is given by centre and radii: the bubble at 409, 106 of 42 by 28 has its
    // centre at 409 + 21 = 430 and 106 + 14 = 120.
    EXPECT_EQ(ellipses[0]->attr("cx"), "430");
    EXPECT_EQ(ellipses[0]->attr("cy"), "120");
    EXPECT_EQ(ellipses[0]->attr("rx"), "21");
    EXPECT_EQ(ellipses[0]->attr("ry"), "14");
    EXPECT_EQ(ellipses[0]->attr("stroke"), "#FF00FF");
    EXPECT_EQ(ellipses[0]->attr("stroke-width"), "1.043");
    EXPECT_EQ(ellipses[0]->attr("fill"), "none");
    const auto texts = svg.children[0].findAll("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2]->text, "xy") << "characters XML cannot hold are dropped";
    EXPECT_EQ(texts[2]->attr("font-family"), "Courier");
    EXPECT_EQ(texts[2]->attr("y"), "50");
    EXPECT_EQ(texts[0]->text, "1") << "numeric row 0 reads 1";
    // The baseline checked next is 120 + 0.7 × 20.8333 / 2 = 127.2917, where 20.8333 is 5 points ×
    // 300 / 72.
    EXPECT_EQ(texts[0]->attr("x"), "430") << "centred on its bubble";
    // Its baseline half a capital's height (0.7 em of 5 points, 20.83 units)
    // below the bubble's centre.
    EXPECT_EQ(texts[0]->attr("y"), "127.2916667");
    EXPECT_FALSE(texts[0]->attributes.hasAttribute("dominant-baseline"));
    EXPECT_EQ(texts[0]->attr("fill"), "#FF00FF");
}
