/*
 * Converts the layout's geometry from dots to twips and draws it on a SheetCanvas as lines, boxes
 * and ellipses. Colours and styles partly travel through the canvas's public fields, so what a
 * caller leaves there can affect the next drawing. drawGrid and drawIndexMarks end with a solid
 * black line set. drawGrid clears the canvas, so it has to come before the other elements.
 */
#include "layout/SheetDrawing.h"

namespace vendrel {

namespace {
const QColor kBlue(0, 0, 255);
const QColor kMagenta(255, 0, 255);
const QColor kFrameGrey(200, 200, 200);
const QColor kGridGrey(240, 240, 240);
const QColor kGridRed(255, 0, 0);

// Grid lines are placed by index rather than by adding up the step, so that
// rounding never drops the line on the grid's far border; a step of up to
// a thousandth of the spacing past the end still counts as on it.
int lineCount(double start, double step, double end)
{
    // A step of 0 or less would break the division, so it yields the one line at the start.
    // Otherwise both borders count: a span of 10 steps gives 11 lines, and still does when
    // rounding makes it 9.9995.
    if (step <= 0 || end < start) return end < start ? 0 : 1;
    return int((end - start) / step + 1e-3) + 1;
}
} // namespace

int BubbleFillKey::at(int column, int row) const
{
    // Entries lie row after row: with 5 columns, column 3 of row 2 is entry 13. Without the column
    // test, column 5 of row 0 would read the first entry of row 1. A key smaller than its block
    // leaves the remaining bubbles unfilled.
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) return 0;
    return m_entries[size_t(row) * size_t(m_columns) + size_t(column)];
}

void BubbleFillKey::set(int column, int row, int value)
{
    // Positions outside the key are ignored. Any value is stored, but drawBubbles fills for 1
    // alone.
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) return;
    m_entries[size_t(row) * size_t(m_columns) + size_t(column)] = value;
}

SheetDrawing::SheetDrawing(SheetUnits units, SheetGeometry geometry)
    : m_units(units), m_geometry(std::move(geometry))
{
}

void SheetDrawing::drawOutline(SheetCanvas& canvas, const DotBox& box) const
{
    const double x = dotsToTwips(box.x), y = dotsToTwips(box.y);
    // Passing no colour makes the canvas use its pen colour, which the caller has to set
    // beforehand.
    canvas.box({x, y}, {x + dotsToTwips(box.width), y + dotsToTwips(box.height)}, std::nullopt, false);
}

void SheetDrawing::drawFilledBox(SheetCanvas& canvas, const DotBox& box, const QColor& color) const
{
    const double x = dotsToTwips(box.x), y = dotsToTwips(box.y);
    canvas.box({x, y}, {x + dotsToTwips(box.width), y + dotsToTwips(box.height)}, color, true);
}

void SheetDrawing::drawIndexMarks(SheetCanvas& canvas, const IndexMarkStyle& style) const
{
    const SheetGeometry& g = m_geometry;
    canvas.lineStyle = SheetCanvas::SolidLine;
    const QColor mark = style.designerView ? kBlue : QColor(Qt::black);
    for (const FrameBox<double>& b : MarkFrame<double>::inDots(g).marks(style.width, style.height))
        drawFilledBox(canvas, {float(b.x), float(b.y), float(b.width), float(b.height)}, mark);

    // The marks were given their colour directly, while the frame takes the pen colour, so the
    // grey is set just before it and black is put back afterwards.
    if (style.designerView) {
        canvas.penColor = kFrameGrey;
        drawOutline(canvas, {float(g.marginLeft), float(g.marginTop), g.gridWidth, g.gridHeight});
    }
    canvas.lineStyle = SheetCanvas::SolidLine;
    canvas.penColor = Qt::black;
}

void SheetDrawing::drawGrid(SheetCanvas& canvas) const
{
    const SheetGeometry& g = m_geometry;
    canvas.clear();
    canvas.lineStyle = SheetCanvas::DottedLine;
    canvas.penColor = kGridGrey;
    if (g.spacingX > 0 && g.spacingY > 0) {
        if (g.spacingX < 40 || g.spacingY < 40) canvas.penColor = kGridRed;

        const double x0 = dotsToTwips(float(g.marginLeft));
        // The far border is summed in dots and converted once, not built from two converted
        // lengths. lineCount's tolerance takes up what rounding remains between this and the
        // repeated step.
        const double x1 = dotsToTwips(float(g.marginLeft + double(g.gridWidth)));
        const double y0 = dotsToTwips(float(g.marginTop));
        const double y1 = dotsToTwips(float(g.marginTop + double(g.gridHeight)));
        const double dx = dotsToTwips(g.spacingX);
        const double dy = dotsToTwips(g.spacingY);

        const int vertical = lineCount(x0, dx, x1);
        for (int i = 0; i < vertical; ++i) {
            const double x = x0 + i * dx;
            canvas.line({x, y0}, {x, y1});
        }
        const int horizontal = lineCount(y0, dy, y1);
        for (int i = 0; i < horizontal; ++i) {
            const double y = y0 + i * dy;
            canvas.line({x0, y}, {x1, y});
        }
    }
    canvas.lineStyle = SheetCanvas::SolidLine;
    canvas.penColor = Qt::black;
}

CellGrid<double> SheetDrawing::cellsInTwips(const BlockCells& cells) const
{
    // The block's corner is already in twips and is passed on unchanged; the spacing and bubble
    // size come from the geometry in dots and need converting.
    return {cells.left,
            cells.top,
            dotsToTwips(m_geometry.spacingX),
            dotsToTwips(m_geometry.spacingY),
            dotsToTwips(float(m_geometry.bubbleWidth)),
            dotsToTwips(float(m_geometry.bubbleHeight))};
}

void SheetDrawing::drawBubbles(SheetCanvas& canvas, const BlockCells& cells, int shape,
                               const BubbleFillKey* fillKey) const
{
    // An unknown shape must stop here, because the loop below would draw anything other than 2 as
    // an ellipse.
    if (shape < 0 || shape > 2) return;
    // The offsets within a cell are taken in dots and then to twips, each on its own.
    const CellGrid<double> dots = CellGrid<double>::inDots(m_geometry, 0, 0);
    const CellGrid<double> twips = cellsInTwips(cells);
    const CellGrid<double> corners =
        twips.movedBy(dotsToTwips(float(dots.bubbleInsetX())), dotsToTwips(float(dots.bubbleInsetY())));
    const CellGrid<double> centres =
        twips.movedBy(dotsToTwips(float(dots.cellWidth / 2)), dotsToTwips(float(dots.cellHeight / 2)));
    const double ry = dotsToTwips(float(dots.bubbleHeight / 2));
    // A circle takes its radius from the bubble height alone: a bubble of 30 by 20 dots has radii
    // 15 and 10 as an ellipse, but 10 and 10 as a circle.
    const double rx = shape == 0 ? dotsToTwips(float(dots.bubbleWidth / 2)) : ry;
    for (int r = 0; r < cells.rows; ++r) {
        for (int c = 0; c < cells.columns; ++c) {
            // The key takes the column first, while the cell grids below take the row first;
            // swapping them would fill the wrong bubbles.
            const bool keyed = fillKey && fillKey->at(c, r) == 1;
            if (keyed) {
                canvas.fillStyle = SheetCanvas::SolidFill;
                canvas.fillColor = Qt::black;
            }
            if (shape == 2) {
                const FramePoint<double> p = corners.cell(r, c);
                canvas.box({p.x, p.y}, {p.x + twips.bubbleWidth, p.y + twips.bubbleHeight}, kMagenta, keyed);
            } else {
                const FramePoint<double> p = centres.cell(r, c);
                canvas.ellipse(QPointF(p.x, p.y), rx, ry, kMagenta);
            }
            // The fill is switched off after each keyed bubble, otherwise the ellipses after it
            // would be filled too. Bubbles without a key entry use the fill style already on the
            // canvas, so it should be NoFill on entry.
            if (keyed) {
                canvas.fillStyle = SheetCanvas::NoFill;
                canvas.fillColor = Qt::white;
            }
        }
    }
}

void SheetDrawing::drawCellBoxes(SheetCanvas& canvas, const BlockCells& cells, int blockType) const
{
    // Only the colour depends on the block type. The line style is whatever the canvas has at the
    // time, so set it before the call.
    const QColor colour = blockType == 7 ? QColor(Qt::black) : kMagenta;
    // A cell's offset from the block is taken to twips as a whole.
    const CellGrid<double> dots = CellGrid<double>::inDots(m_geometry, 0, 0);
    const CellGrid<double> twips = cellsInTwips(cells);
    for (int r = 0; r < cells.rows; ++r) {
        for (int c = 0; c < cells.columns; ++c) {
            const FramePoint<double> offset = dots.cell(r, c);
            const double x = twips.left + dotsToTwips(float(offset.x));
            const double y = twips.top + dotsToTwips(float(offset.y));
            // Each box is as large as the grid spacing, not the bubble, and it is never filled.
            canvas.box({x, y}, {x + twips.cellWidth, y + twips.cellHeight}, colour, false);
        }
    }
}

} // namespace vendrel
