/*
 * Draws a layout's grid, corner marks, bubbles and cell boxes onto a SheetCanvas. The geometry is
 * held in dots in m_geometry and converted with PX2TW on the way to the canvas, so it must be set
 * before the calls that read it. The block methods take a corner already in twips and add
 * converted offsets to it. Pen, line style and fill are state of the canvas shared by successive
 * calls: DrawGrid and DrawEdge end with a solid black pen, and PrintBubble takes back the fill it
 * sets.
 */
#include "layout/CMOMR.h"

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
    // A step that cannot advance still gives one line at the start; leaving here also keeps the
    // division below from a zero divisor.
    if (step <= 0 || end < start) return end < start ? 0 : 1;
    // From 0 to 200 in steps of 50: 4.001 is cut to 4, plus 1 gives five lines. A quotient rounded
    // down to 3.9999 still gives five.
    return int((end - start) / step + 1e-3) + 1;
}
} // namespace

void CMOMR::DrawRect(SheetCanvas& SRC, float X, float Y, float W, float h) const
{
    const double x = PX2TW(X), y = PX2TW(Y);
    SRC.Box({x, y}, {x + PX2TW(W), y + PX2TW(h)}, std::nullopt, false);
}

void CMOMR::DrawFillRect(SheetCanvas& SRC, float X, float Y, float W, float h, const QColor& C) const
{
    const double x = PX2TW(X), y = PX2TW(Y);
    SRC.Box({x, y}, {x + PX2TW(W), y + PX2TW(h)}, C, true);
}

void CMOMR::DrawEdge(SheetCanvas& SRC, bool BOX, int IW, int IH) const
{
    const SheetGeometry& g = m_geometry;
    SRC.DrawStyle = SheetCanvas::vbSolid;
    const QColor mark = BOX ? kBlue : QColor(Qt::black);

    // With a margin of 100, a spacing of 50 and a grid 1000 wide, the mark centres lie at 75 and
    // 1125; a mark 20 wide then spans 65 to 85 on the left.
    const double left = g.GSHMRGL - g.GBXDISTH / 2.0;
    const double right = g.GSHMRGL + double(g.GGRIDWD) + g.GBXDISTH / 2.0;
    const double top = g.GSHMRGT - g.GBXDISTV / 2.0;
    const double bottom = g.GSHMRGT + double(g.GGRIDHT) + g.GBXDISTV / 2.0;
    const double centres[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (const auto& c : centres)
        DrawFillRect(SRC, float(c[0] - IW / 2.0), float(c[1] - IH / 2.0), float(IW), float(IH), mark);

    if (BOX) {
        // DrawRect passes no colour of its own, so the frame gets its grey from the pen.
        SRC.ForeColor = kFrameGrey;
        DrawRect(SRC, float(g.GSHMRGL), float(g.GSHMRGT), g.GGRIDWD, g.GGRIDHT);
    }
    SRC.DrawStyle = SheetCanvas::vbSolid;
    SRC.ForeColor = Qt::black;
}

void CMOMR::DrawGrid(SheetCanvas& SRC) const
{
    const SheetGeometry& g = m_geometry;
    SRC.Cls();
    SRC.DrawStyle = SheetCanvas::vbDot;
    SRC.ForeColor = kGridGrey;
    if (g.GBXDISTH > 0 && g.GBXDISTV > 0) {
        if (g.GBXDISTH < 40 || g.GBXDISTV < 40) SRC.ForeColor = kGridRed;

        // Both ends are converted before counting, so lineCount compares start, step and end in
        // the same unit.
        const double x0 = PX2TW(float(g.GSHMRGL));
        const double x1 = PX2TW(float(g.GSHMRGL + double(g.GGRIDWD)));
        const double y0 = PX2TW(float(g.GSHMRGT));
        const double y1 = PX2TW(float(g.GSHMRGT + double(g.GGRIDHT)));
        const double dx = PX2TW(g.GBXDISTH);
        const double dy = PX2TW(g.GBXDISTV);

        const int vertical = lineCount(x0, dx, x1);
        for (int i = 0; i < vertical; ++i) {
            const double x = x0 + i * dx;
            SRC.Line({x, y0}, {x, y1});
        }
        const int horizontal = lineCount(y0, dy, y1);
        for (int i = 0; i < horizontal; ++i) {
            const double y = y0 + i * dy;
            SRC.Line({x0, y}, {x1, y});
        }
    }
    SRC.DrawStyle = SheetCanvas::vbSolid;
    SRC.ForeColor = Qt::black;
}

void CMOMR::PrintBubble(SheetCanvas& SRC, int ROWS, int COLS, float SX, float SY, int SHAPE,
                        const BubbleFillKey* FILLKEY) const
{
    const SheetGeometry& g = m_geometry;
    // An unknown shape leaves before any canvas state is touched.
    if (SHAPE < 0 || SHAPE > 2) return;
    const double cellW = PX2TW(g.GBXDISTH);
    const double cellH = PX2TW(g.GBXDISTV);
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            // The key may be smaller than the block: cells outside it read as 0 and stay unfilled.
            const bool keyed = FILLKEY && FILLKEY->at(c, r) == 1;
            if (keyed) {
                SRC.FillStyle = SheetCanvas::vbFSSolid;
                SRC.FillColor = Qt::black;
            }
            if (SHAPE == 2) {
                // A bubble 30 wide in a spacing of 50 leaves 10 dots on either side, so the one in
                // column 2 starts 110 dots right of SX.
                const double x = SX + PX2TW(float((g.GBXDISTH - g.GBUBWD) / 2.0)) + c * cellW;
                const double y = SY + PX2TW(float((g.GBXDISTV - g.GBUBHT) / 2.0)) + r * cellH;
                SRC.Box({x, y}, {x + PX2TW(float(g.GBUBWD)), y + PX2TW(float(g.GBUBHT))}, kMagenta, keyed);
            } else {
                const QPointF centre(SX + PX2TW(float(g.GBXDISTH / 2.0)) + c * cellW,
                                     SY + PX2TW(float(g.GBXDISTV / 2.0)) + r * cellH);
                const double ry = PX2TW(float(g.GBUBHT / 2.0));
                // A circle takes its radius from the bubble height alone; the width counts only
                // for ellipse and box.
                const double rx = SHAPE == 0 ? PX2TW(float(g.GBUBWD / 2.0)) : ry;
                SRC.Ellipse(centre, rx, ry, kMagenta);
            }
            // Undone after each keyed bubble, since the next one may be unkeyed and would
            // otherwise be drawn with the solid fill.
            if (keyed) {
                SRC.FillStyle = SheetCanvas::vbFSTransparent;
                SRC.FillColor = Qt::white;
            }
        }
    }
}

void CMOMR::PrintBOX(SheetCanvas& SRC, int ROWS, int COLS, float SX, float SY, int BTYPE) const
{
    const SheetGeometry& g = m_geometry;
    const QColor colour = BTYPE == 7 ? QColor(Qt::black) : kMagenta;
    const double w = PX2TW(g.GBXDISTH);
    const double h = PX2TW(g.GBXDISTV);
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            const double x = SX + PX2TW(float(c * double(g.GBXDISTH)));
            const double y = SY + PX2TW(float(r * double(g.GBXDISTV)));
            SRC.Box({x, y}, {x + w, y + h}, colour, false);
        }
    }
}

} // namespace vendrel
