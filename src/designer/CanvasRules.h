#pragma once

#include "designer/LayoutDocument.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace vendrel {

// The canvas's rules of movement, in twips on the canvas (a sheet dot is
// 4.8 twips). Every length is converted from dots as a single-precision
// number, as the canvas holds it.

// The snap of one axis: the edge goes to the grid position k*D + R of the
// D-wide band it lies in, D being one spacing in whole twips and R the
// margin's phase (the margin plus one spacing, modulo D). Not always the
// nearest grid line, and the fraction of the edge stays.
double snapToGrid(double edgeTwips, float spacingDots, int marginDots);
QPointF snapToGrid(const QPointF& topLeftTwips, const SheetGeometry& geometry);

// A block's top-left corner held inside the grid area: not above or left
// of the margins, then not past the grid's bottom or right edge (tested
// last, so a block larger than the area ends on its far edge).
QPointF clampToGridArea(const QPointF& topLeftTwips, const QSizeF& sizeTwips, const SheetGeometry& geometry);

// The step of an arrow key in twips: one spacing; with Shift two; with Ctrl
// the spacing in whole twips halved (integer division); both or other
// modifiers: one spacing.
struct KeyStep
{
    double x = 0, y = 0;
};
KeyStep keyboardStep(const SheetGeometry& geometry, bool shift, bool ctrl);

// The margins (whole dots, halves to even) that put the top-left index mark
// where its handle's top-left corner lies: the inverse of indexMarkHandle.
struct Margins
{
    int left = 0, top = 0;
    friend bool operator==(const Margins&, const Margins&) = default;
};
Margins marginsFromIndexMark(const QPointF& handleTopLeftTwips, const SheetGeometry& geometry, int indexWidth,
                             int indexHeight);

// The corner index marks (bit 0 left top, 1 right top, 2 left bottom, 3
// right bottom) that do not lie wholly on the paper (A4 without one).
int indexMarksOffPage(const SheetGeometry& geometry, int indexWidth, int indexHeight, PaperSize paper);

// The icons of the element bar for the BLOCK or QUESTION choice: the read
// types of its list that have an icon, in ascending order, 60 twips apart
// from 60 twips, 705 twips wide, at the top 420.
struct ElementBarIcon
{
    int blockType = 0;
    double left = 0; // twips
};
constexpr double ElementBarIconTop = 420;
constexpr double ElementBarIconSize = 705;
std::vector<ElementBarIcon> elementBarIcons(bool questions);

} // namespace vendrel
