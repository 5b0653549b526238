#pragma once

#include "layout/SheetCanvas.h"
#include "layout/SheetFrame.h"
#include "layout/SheetGeometry.h"
#include "layout/SheetUnits.h"

#include <QColor>

#include <vector>

namespace vendrel {

// Which bubbles of a block the answer-key printout shows filled: one entry
// per bubble, addressed by column and row, both from 0. An entry of 1 fills.
class BubbleFillKey
{
public:
    BubbleFillKey(int columns, int rows)
        : m_columns(columns), m_rows(rows), m_entries(size_t(columns > 0 && rows > 0 ? columns * rows : 0), 0)
    {
    }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // 0 outside the key.
    int at(int column, int row) const;
    void set(int column, int row, int value);

private:
    int m_columns;
    int m_rows;
    std::vector<int> m_entries;
};

// A box in sheet dots: its top-left corner and its size.
struct DotBox
{
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// How the four corner index marks are drawn.
struct IndexMarkStyle
{
    int width = 21; // dots
    int height = 21;
    // The designer's canvas: blue marks and a grey frame on the grid's
    // border; otherwise (print, thumbnail) black marks and no frame.
    bool designerView = false;
};

// The cells of a block on a canvas: rows x columns grid cells from the
// block's top-left corner, given in twips.
struct BlockCells
{
    int rows = 0;
    int columns = 0;
    float left = 0; // twips
    float top = 0;  // twips
};

// Draws the elements of a layout on a canvas: the dotted grid, the corner
// index marks, the bubbles of a bubble block, the cell boxes of a writing
// block, plain and filled boxes. It holds the geometry of the layout being
// drawn (in sheet dots of 1/300 inch) and the units (SheetUnits): a canvas is
// addressed in twips, so the screen only matters for the designer's view.
class SheetDrawing
{
public:
    explicit SheetDrawing(SheetUnits units = SheetUnits(SheetUnits::screenTwipsPerPixel()),
                          SheetGeometry geometry = {});

    const SheetUnits& units() const { return m_units; }
    float dotsToTwips(float dots) const { return m_units.dotsToTwips(dots); }
    float twipsToDots(float twips) const { return m_units.twipsToDots(twips); }
    float inchesToDots(float inches) const { return m_units.inchesToDots(inches); }
    float dotsToInches(float dots) const { return m_units.dotsToInches(dots); }

    const SheetGeometry& geometry() const { return m_geometry; }
    SheetGeometry& geometry() { return m_geometry; }
    void setGeometry(const SheetGeometry& geometry) { m_geometry = geometry; }

    // Outline of a box in the canvas's pen colour and line style.
    void drawOutline(SheetCanvas& canvas, const DotBox& box) const;
    // A box filled and outlined in that colour.
    void drawFilledBox(SheetCanvas& canvas, const DotBox& box, const QColor& color) const;
    // The four corner index marks, centred half a cell outside the grid's corners.
    void drawIndexMarks(SheetCanvas& canvas, const IndexMarkStyle& style) const;
    // Clears the canvas and draws the dotted grid, light grey or red when a
    // spacing is below 40 dots; nothing but the clearing for a spacing not above 0.
    void drawGrid(SheetCanvas& canvas) const;
    // One bubble centred in each cell, outlined in magenta: shape 0 ellipse,
    // 1 circle, 2 box, any other nothing. With a key, bubbles whose entry is
    // 1 are filled (black inside an ellipse, a solid magenta box).
    void drawBubbles(SheetCanvas& canvas, const BlockCells& cells, int shape,
                     const BubbleFillKey* fillKey = nullptr) const;
    // A box over each whole cell: black for writing boxes (block type 7),
    // magenta otherwise.
    void drawCellBoxes(SheetCanvas& canvas, const BlockCells& cells, int blockType) const;

private:
    // The block's cells in twips: its corner, the spacing and the bubble size.
    CellGrid<double> cellsInTwips(const BlockCells& cells) const;

    SheetUnits m_units;
    SheetGeometry m_geometry;
};

} // namespace vendrel
