#pragma once

#include "designer/LayoutDocument.h"

#include <QRectF>
#include <QSizeF>

namespace vendrel {

// The designer canvas's extent in twips for the page preset's paper and
// the layout's geometry: the paper (A4 8.27 x 11.69 in, B5 6.93 x 9.84 in)
// plus 500 twips below, or the grid plus 500 when that is taller, then made
// to hold margins and grid at 5 twips a dot with a scroll bar's room; it is
// as wide as the box drawn round the paper, whose right edge stays in view.
struct CanvasExtent
{
    double width = 0;
    double height = 0;
    double pageWidth = 0; // the preset's page width; 0 without a preset
};
constexpr double ScrollBarTwips = 255;
CanvasExtent canvasExtent(PaperSize paper, const SheetGeometry& geometry);

// Whether a label or picture with its top-left corner at that place (dots
// on the page) and of that size (twips) keeps some part on the canvas
// (twips), where a click can still reach it; off the page it may go.
bool reachableOnCanvas(double leftDots, double topDots, const QSizeF& sizeTwips, const QRectF& canvas);

// Whether the scroll range of a canvas of that extent, in an area of that
// size (twips), passes the 16-bit scroll values the window's layout pass
// was made for: down, the extent less the area plus the left margin (its
// dots at 5 twips); across, the extent less the area. The canvas scrolls
// over its whole extent all the same; such a pass is logged.
bool scrollRangeOverflows(const QSizeF& extent, const QSizeF& area, int marginLeftDots);

// The paper edge drawn on the canvas (twips from its origin): A4 8.27 x
// 11.69 in, B5 7.17 x 10.12 in; empty without paper.
QSizeF paperEdge(PaperSize paper);
// The black box drawn round the paper edge: A4 4 dots wider and 3 taller,
// B5 3 wider and 4 taller; empty without paper.
QSizeF paperOuterBox(PaperSize paper);

// The handle over the top-left index mark, twips: centred half a spacing
// left of and above the margin corner, index width x 3 by height x 3 dots.
QRectF indexMarkHandle(const SheetGeometry& geometry, int indexWidth, int indexHeight);

} // namespace vendrel
