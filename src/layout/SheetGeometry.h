#pragma once

#include "platform/Error.h"

#include <QString>

#include <array>

namespace vendrel {

class Recordset;
struct LayoutSheet;

// The geometry of the layout being drawn, in sheet dots. The designer fills
// it when it loads, starts, updates or renumbers a layout, the answer-key
// printout for the layout it prints, the SVG writer reads it; the drawing
// and the document exports of a layout take every position from it.
//
// The grid's top-left corner lies at the margins (marginLeft, marginTop); the
// grid has gridColumns x gridRows cells of spacingX x spacingY dots. The four
// corner index marks are centred half a cell outside the grid's corners.
struct SheetGeometry
{
    int sheetId = 0; // SHEETID of the layout; 0 while it is not stored
    QString title;
    int marginLeft = 0; // left margin: x of the grid's top-left corner
    int marginTop = 0;  // top margin: y of the grid's top-left corner
    int gridColumns = 0;
    int gridRows = 0;
    float spacingX = 0; // horizontal spacing (one cell)
    float spacingY = 0; // vertical spacing (one cell)
    int maxBlock = 0;
    int sheetType = 0;
    QString marginsText;                      // the layout's SHEETDPI text
    float gridWidth = 0;                      // gridColumns * spacingX
    float gridHeight = 0;                     // gridRows * spacingY
    std::array<float, 2> bubblePercent{0, 0}; // bubble width and height, percent of the spacing
    int bubbleWidth = 0;                      // bubble width: bubblePercent[0] * spacingX / 100, whole dots
    int bubbleHeight = 0;                     // bubble height: bubblePercent[1] * spacingY / 100, whole dots

    // Recomputes the grid size and the bubble size from the grid, the spacing
    // and the bubble percentages (halves of a dot go to the even neighbour).
    void deriveSizes();

    // The geometry of a stored layout row (the current row of a recordset
    // over T600SHEET, or of a built-in sheet) placed at the given margins:
    // grid size taken to whole cells and spacing to hundredths of a dot,
    // halves to the even neighbour; then deriveSizes(). A row with an
    // impossible number (validateSheet) is refused with a message naming it.
    static Result<SheetGeometry> fromSheetRecord(const Recordset& row, int marginLeft, int marginTop);
    // The same for a layout row already read.
    static Result<SheetGeometry> fromSheet(const LayoutSheet& sheet, int marginLeft, int marginTop);
};

// Rounds to the nearest whole number, an exact half to the even neighbour.
double roundHalfEven(double value);
// Rounds to the given number of decimals, an exact half to the even neighbour.
double roundHalfEven(double value, int decimals);

} // namespace vendrel
