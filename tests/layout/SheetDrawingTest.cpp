#include "layout/SheetDrawing.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetCanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;

namespace {

// Records what is drawn, with the canvas state at that moment.
class RecordingCanvas : public SheetCanvas
{
public:
    enum Kind
    {
        Clear,
        LineOp,
        BoxOp,
        EllipseOp
    };
    struct Op
    {
        Kind kind;
        QPointF a, b; // line ends, box corners, ellipse centre
        double rx = 0, ry = 0;
        QColor colour; // the colour the element is drawn in
        bool filled = false;
        int drawStyle = 0;
        int fillStyle = 0;
        QColor fillColour;
    };
    std::vector<Op> ops;

    void clear() override
    {
        ops.push_back({Clear, {}, {}, 0, 0, {}, false, lineStyle, fillStyle, fillColor});
    }
    void line(const QPointF& from, const QPointF& to) override
    {
        ops.push_back({LineOp, from, to, 0, 0, penColor, false, lineStyle, fillStyle, fillColor});
    }
    void box(const QPointF& c1, const QPointF& c2, const std::optional<QColor>& colour, bool filled) override
    {
        ops.push_back(
            {BoxOp, c1, c2, 0, 0, colour.value_or(penColor), filled, lineStyle, fillStyle, fillColor});
    }
    void ellipse(const QPointF& centre, double rx, double ry, const QColor& colour) override
    {
        ops.push_back({EllipseOp, centre, {}, rx, ry, colour, false, lineStyle, fillStyle, fillColor});
    }
    std::vector<Op> of(Kind k) const
    {
        std::vector<Op> r;
        for (const Op& op : ops)
            if (op.kind == k) r.push_back(op);
        return r;
    }
};

// At 15 twips per pixel one dot is 4.8 twips.
constexpr double kTw = 4.8;

SheetGeometry grid(int cols, int rows, float spacingH, float spacingV)
{
    SheetGeometry g;
    g.marginLeft = 100;
    g.marginTop = 80;
    g.gridColumns = cols;
    g.gridRows = rows;
    g.spacingX = spacingH;
    g.spacingY = spacingV;
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    return g;
}

SheetDrawing drawingOf(const SheetGeometry& g, float screenTwipsPerPixel = 15)
{
    return SheetDrawing(SheetUnits(screenTwipsPerPixel), g);
}

TEST(drawGrid, LinesOnEveryCellBorder)
{
    SheetDrawing drawing = drawingOf(grid(30, 40, 50, 40));
    RecordingCanvas canvas;
    drawing.drawGrid(canvas);

    ASSERT_FALSE(canvas.ops.empty());
    EXPECT_EQ(canvas.ops.front().kind, RecordingCanvas::Clear);
    std::vector<RecordingCanvas::Op> vertical, horizontal;
    for (const auto& op : canvas.of(RecordingCanvas::LineOp))
        (op.a.x() == op.b.x() ? vertical : horizontal).push_back(op);
    ASSERT_EQ(vertical.size(), 31u);
    ASSERT_EQ(horizontal.size(), 41u);

    // The outer lines lie on the grid's border, each line spans the grid.
    EXPECT_NEAR(vertical.front().a.x(), 100 * kTw, 1e-3);
    EXPECT_NEAR(vertical.back().a.x(), (100 + 30 * 50) * kTw, 1e-3);
    EXPECT_NEAR(vertical[1].a.x() - vertical[0].a.x(), 50 * kTw, 1e-3);
    EXPECT_NEAR(vertical.front().a.y(), 80 * kTw, 1e-3);
    EXPECT_NEAR(vertical.front().b.y(), (80 + 40 * 40) * kTw, 1e-3);
    EXPECT_NEAR(horizontal.back().a.y(), (80 + 40 * 40) * kTw, 1e-3);
    EXPECT_NEAR(horizontal.back().b.x(), (100 + 30 * 50) * kTw, 1e-3);

    for (const auto& op : canvas.of(RecordingCanvas::LineOp)) {
        EXPECT_EQ(op.colour, QColor(240, 240, 240));
        EXPECT_EQ(op.drawStyle, SheetCanvas::DottedLine);
    }
    EXPECT_EQ(canvas.lineStyle, SheetCanvas::SolidLine);
    EXPECT_EQ(canvas.penColor, QColor(Qt::black));
}

TEST(drawGrid, SpacingDecidesColourAndWhetherLinesAreDrawn)
{
    struct Case
    {
        float h, v;
        size_t lines;
        QColor colour;
    } cases[] = {
        {40, 40, 3 + 3, QColor(240, 240, 240)},
        {39.5f, 40, 3 + 3, QColor(255, 0, 0)}, // a spacing below 40 dots is shown in red
        {40, 12.5f, 3 + 3, QColor(255, 0, 0)},
        {0, 40, 0, QColor()}, // nothing but the clearing
        {40, -1, 0, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " x " << c.v);
        SheetDrawing drawing = drawingOf(grid(2, 2, c.h, c.v));
        RecordingCanvas canvas;
        drawing.drawGrid(canvas);
        EXPECT_EQ(canvas.of(RecordingCanvas::Clear).size(), 1u);
        const auto lines = canvas.of(RecordingCanvas::LineOp);
        EXPECT_EQ(lines.size(), c.lines);
        for (const auto& l : lines)
            EXPECT_EQ(l.colour, c.colour);
        EXPECT_EQ(canvas.lineStyle, SheetCanvas::SolidLine);
        EXPECT_EQ(canvas.penColor, QColor(Qt::black));
    }
}

TEST(drawGrid, OddSpacingKeepsTheFarBorderLine)
{
    // 199 cells of 33.33 dots: adding up the step would lose the last line.
    SheetDrawing drawing = drawingOf(grid(199, 3, 33.33f, 41.7f));
    RecordingCanvas canvas;
    drawing.drawGrid(canvas);
    size_t vertical = 0;
    for (const auto& op : canvas.of(RecordingCanvas::LineOp))
        vertical += op.a.x() == op.b.x() ? 1 : 0;
    EXPECT_EQ(vertical, 200u);
}

TEST(drawIndexMarks, MarksHalfACellOutsideTheGridCorners)
{
    const SheetGeometry g = grid(30, 40, 50, 40);
    SheetDrawing drawing = drawingOf(g);
    const double left = 100 - 25, right = 100 + 1500 + 25, top = 80 - 20, bottom = 80 + 1600 + 20;
    const QPointF centres[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};

    for (bool box : {false, true}) {
        SCOPED_TRACE(box ? "canvas" : "print");
        RecordingCanvas canvas;
        canvas.lineStyle = SheetCanvas::DottedLine;
        canvas.penColor = Qt::green;
        drawing.drawIndexMarks(canvas, {21, 15, box});
        const auto boxes = canvas.of(RecordingCanvas::BoxOp);
        ASSERT_EQ(boxes.size(), box ? 5u : 4u);
        for (int i = 0; i < 4; ++i) {
            const auto& m = boxes[size_t(i)];
            EXPECT_TRUE(m.filled);
            EXPECT_EQ(m.drawStyle, SheetCanvas::SolidLine);
            EXPECT_EQ(m.colour, box ? QColor(0, 0, 255) : QColor(Qt::black));
            EXPECT_NEAR(m.a.x(), (centres[i].x() - 10.5) * kTw, 1e-3);
            EXPECT_NEAR(m.a.y(), (centres[i].y() - 7.5) * kTw, 1e-3);
            EXPECT_NEAR(m.b.x() - m.a.x(), 21 * kTw, 1e-3);
            EXPECT_NEAR(m.b.y() - m.a.y(), 15 * kTw, 1e-3);
        }
        if (box) {
            const auto& frame = boxes[4];
            EXPECT_FALSE(frame.filled);
            EXPECT_EQ(frame.colour, QColor(200, 200, 200));
            EXPECT_NEAR(frame.a.x(), 100 * kTw, 1e-3);
            EXPECT_NEAR(frame.a.y(), 80 * kTw, 1e-3);
            EXPECT_NEAR(frame.b.x(), 1600 * kTw, 1e-3);
            EXPECT_NEAR(frame.b.y(), 1680 * kTw, 1e-3);
        }
        EXPECT_EQ(canvas.lineStyle, SheetCanvas::SolidLine);
        EXPECT_EQ(canvas.penColor, QColor(Qt::black));
    }
}

TEST(drawBubbles, ShapesAndPositions)
{
    SheetGeometry g = grid(30, 40, 50, 40);
    g.bubbleWidth = 20;
    g.bubbleHeight = 30;
    SheetDrawing drawing = drawingOf(g);
    const float sx = 1000, sy = 2000; // twips

    struct Case
    {
        int rows, cols, shape;
        size_t ellipses, boxes;
    } cases[] = {{2, 3, 0, 6, 0}, {2, 3, 1, 6, 0}, {2, 3, 2, 0, 6},
                 {2, 3, 3, 0, 0}, {0, 3, 0, 0, 0}, {2, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " shape " << c.shape);
        RecordingCanvas canvas;
        drawing.drawBubbles(canvas, {c.rows, c.cols, sx, sy}, c.shape);
        EXPECT_EQ(canvas.of(RecordingCanvas::EllipseOp).size(), c.ellipses);
        EXPECT_EQ(canvas.of(RecordingCanvas::BoxOp).size(), c.boxes);
        EXPECT_EQ(canvas.of(RecordingCanvas::LineOp).size(), 0u);
    }

    // Shape 0: an ellipse 20 dots wide and 30 high, centred in its cell; rows outer, columns inner.
    RecordingCanvas canvas;
    drawing.drawBubbles(canvas, {2, 3, sx, sy}, 0);
    const auto e = canvas.of(RecordingCanvas::EllipseOp);
    EXPECT_NEAR(e[0].rx, 10 * kTw, 1e-3);
    EXPECT_NEAR(e[0].ry, 15 * kTw, 1e-3);
    EXPECT_EQ(e[0].colour, QColor(255, 0, 255));
    EXPECT_EQ(e[0].fillStyle, SheetCanvas::NoFill);
    EXPECT_NEAR(e[0].a.x(), sx + 25 * kTw, 1e-3);
    EXPECT_NEAR(e[0].a.y(), sy + 20 * kTw, 1e-3);
    EXPECT_NEAR(e[1].a.x(), sx + 75 * kTw, 1e-3); // next column
    EXPECT_NEAR(e[3].a.y(), sy + 60 * kTw, 1e-3); // next row

    // Shape 1: a circle of the bubble height.
    RecordingCanvas circle;
    drawing.drawBubbles(circle, {1, 1, sx, sy}, 1);
    EXPECT_NEAR(circle.ops[0].rx, 15 * kTw, 1e-3);
    EXPECT_NEAR(circle.ops[0].ry, 15 * kTw, 1e-3);

    // Shape 2: a box of the bubble size centred in the cell.
    RecordingCanvas boxes;
    drawing.drawBubbles(boxes, {1, 2, sx, sy}, 2);
    EXPECT_NEAR(boxes.ops[1].a.x(), sx + (50 + 15) * kTw, 1e-3);
    EXPECT_NEAR(boxes.ops[1].a.y(), sy + 5 * kTw, 1e-3);
    EXPECT_NEAR(boxes.ops[1].b.x() - boxes.ops[1].a.x(), 20 * kTw, 1e-3);
    EXPECT_NEAR(boxes.ops[1].b.y() - boxes.ops[1].a.y(), 30 * kTw, 1e-3);
    EXPECT_FALSE(boxes.ops[1].filled);
}

TEST(drawBubbles, FillKeySelectsFilledBubbles)
{
    SheetDrawing drawing = drawingOf(grid(30, 40, 50, 40));
    BubbleFillKey key(3, 2);
    key.set(1, 0, 1); // column 1 of row 0
    key.set(2, 1, 2); // not 1: not filled

    for (int shape : {0, 2}) {
        SCOPED_TRACE(shape);
        RecordingCanvas canvas;
        drawing.drawBubbles(canvas, {2, 3, 0, 0}, shape, &key);
        ASSERT_EQ(canvas.ops.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            const bool keyed = i == 1;
            if (shape == 0) {
                EXPECT_EQ(canvas.ops[i].fillStyle, keyed ? SheetCanvas::SolidFill : SheetCanvas::NoFill) << i;
                if (keyed) {
                    EXPECT_EQ(canvas.ops[i].fillColour, QColor(Qt::black));
                }
            } else {
                EXPECT_EQ(canvas.ops[i].filled, keyed) << i; // a keyed box is a solid magenta box
            }
            EXPECT_EQ(canvas.ops[i].colour, QColor(255, 0, 255));
        }
        EXPECT_EQ(canvas.fillStyle, SheetCanvas::NoFill);
        EXPECT_EQ(canvas.fillColor, QColor(Qt::white));
    }

    // A key of zeros draws the same as none.
    BubbleFillKey zeros(3, 2);
    RecordingCanvas withZeros, without;
    drawing.drawBubbles(withZeros, {2, 3, 0, 0}, 0, &zeros);
    drawing.drawBubbles(without, {2, 3, 0, 0}, 0);
    ASSERT_EQ(withZeros.ops.size(), without.ops.size());
    for (size_t i = 0; i < without.ops.size(); ++i) {
        EXPECT_EQ(withZeros.ops[i].a, without.ops[i].a);
        EXPECT_EQ(withZeros.ops[i].fillStyle, without.ops[i].fillStyle);
    }
}

TEST(drawCellBoxes, OneBoxPerCellColouredByBlockType)
{
    SheetDrawing drawing = drawingOf(grid(30, 40, 50, 40));
    for (int type : {7, 4, 0}) {
        RecordingCanvas canvas;
        drawing.drawCellBoxes(canvas, {2, 5, 480, 960}, type);
        const auto boxes = canvas.of(RecordingCanvas::BoxOp);
        ASSERT_EQ(boxes.size(), 10u);
        for (const auto& b : boxes) {
            EXPECT_FALSE(b.filled);
            EXPECT_EQ(b.colour, type == 7 ? QColor(Qt::black) : QColor(255, 0, 255));
            EXPECT_NEAR(b.b.x() - b.a.x(), 50 * kTw, 1e-3);
            EXPECT_NEAR(b.b.y() - b.a.y(), 40 * kTw, 1e-3);
        }
        EXPECT_NEAR(boxes[6].a.x(), 480 + 50 * kTw, 1e-3); // row 1, column 1
        EXPECT_NEAR(boxes[6].a.y(), 960 + 40 * kTw, 1e-3);
    }
}

// A sheet drawn into an image of 300 pixels an inch: one dot is one pixel.
QImage sheetImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(300 / 0.0254));
    img.setDotsPerMeterY(qRound(300 / 0.0254));
    img.fill(Qt::white);
    return img;
}

bool near(QRgb p, const QColor& c)
{
    return p == c.rgb();
}

void drawSheetImageChecks(float screenTwipsPerPixel);

// A 300-dpi image of the sheet is the same on the usual screen (15 twips
// per pixel) and on a finer one (12): the screen never scales a sheet drawn
// for print or reading.
TEST(PainterCanvas, SheetImageShowsMarksAndKeyedBubblesOnEveryScreen)
{
    for (float screen : {15.0f, 12.0f}) {
        SCOPED_TRACE(screen);
        drawSheetImageChecks(screen);
    }
}

void drawSheetImageChecks(float screenTwipsPerPixel)
{
    SheetGeometry g = grid(10, 8, 40, 40);
    g.marginLeft = 60;
    g.marginTop = 50;
    g.deriveSizes(); // bubbles 28 x 28
    SheetDrawing drawing = drawingOf(g, screenTwipsPerPixel);
    QImage img = sheetImage(600, 500);
    {
        QPainter p(&img);
        PainterCanvas canvas(p);
        drawing.drawIndexMarks(canvas, {21, 21, false});
        BubbleFillKey key(4, 2);
        key.set(2, 1, 1);
        // The block's top-left grid cell is column 1, row 2 of the grid.
        drawing.drawBubbles(canvas, {2, 4, drawing.dotsToTwips(60 + 40), drawing.dotsToTwips(50 + 80)}, 0,
                            &key);
    }

    // Corner marks, black, centred half a cell outside the grid: (40, 30), (480, 30), (40, 390), (480, 390).
    for (QPoint c : {QPoint(40, 30), QPoint(480, 30), QPoint(40, 390), QPoint(480, 390)}) {
        EXPECT_TRUE(near(img.pixel(c), Qt::black)) << c.x() << "," << c.y();
        EXPECT_TRUE(near(img.pixel(c + QPoint(8, 8)), Qt::black));
        EXPECT_TRUE(near(img.pixel(c + QPoint(14, 0)), Qt::white)); // outside the 21-dot mark
        EXPECT_TRUE(near(img.pixel(c + QPoint(0, -14)), Qt::white));
    }
    // Bubble centres: cell (c, r) of the block is centred at (120 + 40c, 150 + 40r).
    EXPECT_TRUE(near(img.pixel(120 + 80, 150 + 40), Qt::black)) << "keyed bubble filled";
    EXPECT_TRUE(near(img.pixel(120, 150), Qt::white)) << "unkeyed bubble empty";
    EXPECT_TRUE(near(img.pixel(120 + 120, 150 + 40), Qt::white));
    // The magenta outline 14 dots left of an unkeyed bubble's centre.
    bool outline = false;
    for (int dx = -15; dx <= -13; ++dx)
        outline = outline || near(img.pixel(120 + dx, 150), QColor(255, 0, 255));
    EXPECT_TRUE(outline);
    // Nothing outside the block and the marks.
    EXPECT_TRUE(near(img.pixel(300, 300), Qt::white));
}

TEST(PainterCanvas, OneDrawingServesDevicesOfAnyResolution)
{
    // The same marks on images of 150, 300 and 600 pixels an inch (a screen, a
    // scan, a printer): a mark's centre is always at the same inch.
    SheetGeometry g = grid(10, 8, 40, 40);
    g.marginLeft = 60;
    g.marginTop = 50;
    g.deriveSizes();
    SheetDrawing drawing = drawingOf(g);
    for (int dpi : {150, 300, 600}) {
        SCOPED_TRACE(dpi);
        const double scale = dpi / 300.0; // device pixels per dot
        QImage img(int(600 * scale), int(500 * scale), QImage::Format_RGB32);
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PainterCanvas canvas(p);
            drawing.drawIndexMarks(canvas, {21, 21, true});
        }
        for (QPointF c : {QPointF(40, 30), QPointF(480, 390)}) {
            const QPoint centre = (c * scale).toPoint();
            EXPECT_TRUE(near(img.pixel(centre), QColor(0, 0, 255))) << c.x();
            EXPECT_TRUE(near(img.pixel(((c + QPointF(14, 0)) * scale).toPoint()), Qt::white));
        }
        // The grey frame on the grid's left border, half-way down.
        EXPECT_TRUE(near(img.pixel((QPointF(60, 200) * scale).toPoint()), QColor(200, 200, 200)));
    }

    // An explicit scale on a device of another resolution gives the same picture.
    QImage screen(600, 500, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter p(&screen);
        PainterCanvas canvas(p, 1 / 4.8, 1 / 4.8); // one dot per pixel
        drawing.drawIndexMarks(canvas, {21, 21, true});
    }
    EXPECT_TRUE(near(screen.pixel(40, 30), QColor(0, 0, 255)));
    EXPECT_TRUE(near(screen.pixel(54, 30), Qt::white));
}

TEST(PainterCanvas, GridDrawnOnAnImageClearsItFirst)
{
    SheetGeometry g = grid(4, 3, 40, 40);
    SheetDrawing drawing = drawingOf(g);
    QImage img = sheetImage(400, 300);
    img.fill(Qt::blue);
    {
        QPainter p(&img);
        PainterCanvas canvas(p);
        drawing.drawGrid(canvas);
    }
    EXPECT_TRUE(near(img.pixel(5, 5), Qt::white));
    // A vertical grid line at x = 100 + 40 from y = 80 to 200: dotted, so some of its pixels are grey.
    int grey = 0;
    for (int y = 80; y <= 200; ++y)
        grey += near(img.pixel(140, y), QColor(240, 240, 240)) ? 1 : 0;
    EXPECT_GT(grey, 20);
    EXPECT_LT(grey, 121);
    EXPECT_TRUE(near(img.pixel(120, 120), Qt::white)); // inside a cell
}

} // namespace
