#pragma once

#include "layout/SheetGeometry.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vendrel {

// Where the index marks and the cells of a layout lie: the one rule that the
// screen, the sheet images, both SVG documents and the Word document draw
// by. Each output gives the lengths in its own unit (sheet dots, twips, SVG
// pixels) and its own arithmetic (Real: float for the drawing and Word
// documents, double elsewhere); the sums are formed here in that type, in
// the same order for every output, so that none of them moves by a bit when
// the rule is shared.

template <typename Real> struct FramePoint
{
    Real x = 0;
    Real y = 0;
};

// A box by its top-left corner and its size.
template <typename Real> struct FrameBox
{
    Real x = 0;
    Real y = 0;
    Real width = 0;
    Real height = 0;
};

// The grid of a layout and its four corner index marks, each centred half a
// cell diagonally outside a corner of the grid. Corners come in the order
// top-left, top-right, bottom-left, bottom-right.
template <typename Real> struct MarkFrame
{
    Real gridLeft = 0; // the grid's top-left corner
    Real gridTop = 0;
    Real gridWidth = 0;
    Real gridHeight = 0;
    Real spacingX = 0; // one cell
    Real spacingY = 0;

    // The frame of a geometry in sheet dots.
    static MarkFrame inDots(const SheetGeometry& g)
    {
        return {Real(g.marginLeft), Real(g.marginTop), Real(g.gridWidth),
                Real(g.gridHeight), Real(g.spacingX),  Real(g.spacingY)};
    }

    std::array<FramePoint<Real>, 4> markCentres() const
    {
        const Real left = gridLeft - spacingX / 2;
        const Real right = gridLeft + gridWidth + spacingX / 2;
        const Real top = gridTop - spacingY / 2;
        const Real bottom = gridTop + gridHeight + spacingY / 2;
        return {{{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
    }

    // The four marks of that size, centred on markCentres().
    std::array<FrameBox<Real>, 4> marks(Real width, Real height) const
    {
        std::array<FrameBox<Real>, 4> out;
        const std::array<FramePoint<Real>, 4> centres = markCentres();
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {centres[i].x - width / 2, centres[i].y - height / 2, width, height};
        return out;
    }
};

// The cells of a block: cell (row, column), both from 0, lies `column`
// cells right of and `row` cells below the first one. A bubble is centred
// in its cell.
template <typename Real> struct CellGrid
{
    Real left = 0; // the first cell's top-left corner
    Real top = 0;
    Real cellWidth = 0; // one grid spacing
    Real cellHeight = 0;
    Real bubbleWidth = 0;
    Real bubbleHeight = 0;

    // The cells of a block whose first cell's corner lies at (left, top)
    // dots on a sheet of that geometry.
    static CellGrid inDots(const SheetGeometry& g, Real left, Real top)
    {
        return {left, top, Real(g.spacingX), Real(g.spacingY), Real(g.bubbleWidth), Real(g.bubbleHeight)};
    }

    FramePoint<Real> cell(int row, int column) const
    {
        return {left + Real(column) * cellWidth, top + Real(row) * cellHeight};
    }
    FrameBox<Real> cellBox(int row, int column) const
    {
        const FramePoint<Real> c = cell(row, column);
        return {c.x, c.y, cellWidth, cellHeight};
    }
    // The gap between a cell's edge and its bubble's.
    Real bubbleInsetX() const { return (cellWidth - bubbleWidth) / 2; }
    Real bubbleInsetY() const { return (cellHeight - bubbleHeight) / 2; }
    // The bubble of a cell, placed from the cell's corner.
    FrameBox<Real> bubble(int row, int column) const
    {
        const FramePoint<Real> c = cell(row, column);
        return {c.x + bubbleInsetX(), c.y + bubbleInsetY(), bubbleWidth, bubbleHeight};
    }
    // The same cells with their corners moved: moved by the bubble inset
    // its cells are the bubbles' corners, by half a cell their centres.
    CellGrid movedBy(Real dx, Real dy) const
    {
        CellGrid moved = *this;
        moved.left = left + dx;
        moved.top = top + dy;
        return moved;
    }
    // Centre of a cell (and of its bubble).
    FramePoint<Real> centre(int row, int column) const
    {
        return movedBy(cellWidth / 2, cellHeight / 2).cell(row, column);
    }
};

// The vertical centres, in dots, of the timeline marks along the grid's left
// edge: one per grid row from the second to the last but one, stepped by the
// spacing taken to whole dots. None when the spacing rounds to no whole dot.
std::optional<std::vector<double>> timelineMarkCentres(const SheetGeometry& geometry);

// Many printers print nothing within 4 to 5 mm of the paper's edge, and a
// corner mark printed in part is found in the wrong place or not at all:
// the marks' outer edges keep at least this far inside the paper.
constexpr double SmallestMarkEdgeMillimetres = 5.0;

// How far the corner marks' outer edges lie inside each edge of the paper,
// in millimetres; below 0 where they reach beyond it. Marks of
// indexWidth x indexHeight units of three dots.
struct MarkEdgeDistances
{
    double left = 0, top = 0, right = 0, bottom = 0;
};
MarkEdgeDistances markEdgeDistances(const SheetGeometry& geometry, int indexWidth, int indexHeight,
                                    double paperWidthInches, double paperHeightInches);

// The one rule for new margins, however they are given: nothing when the
// marks may lie where they would, else the message that refuses them. A
// mark may not leave the paper ("INDEX MARK OUTSIDE THE PAGE!" naming the
// edges and how far beyond them), nor come
// closer than SmallestMarkEdgeMillimetres to an edge; a mark beyond the
// paper or near its edge already may stay so, but come no closer.
std::optional<QString> movedMarksRefusal(const MarkEdgeDistances& before, const MarkEdgeDistances& after);

} // namespace vendrel
