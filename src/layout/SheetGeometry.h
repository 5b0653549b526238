#pragma once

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
// The grid's top-left corner lies at the margins (GSHMRGL, GSHMRGT); the
// grid has GSHTWD x GSHTHT cells of GBXDISTH x GBXDISTV dots. The four
// corner index marks are centred half a cell outside the grid's corners.
struct SheetGeometry
{
    int GSHID = 0;      // SHEETID of the layout; 0 while it is not stored
    QString GSHNM;      // title
    int GSHMRGL = 0;    // left margin: x of the grid's top-left corner
    int GSHMRGT = 0;    // top margin: y of the grid's top-left corner
    int GSHTWD = 0;     // grid columns
    int GSHTHT = 0;     // grid rows
    float GBXDISTH = 0; // horizontal spacing (one cell)
    float GBXDISTV = 0; // vertical spacing (one cell)
    int GMAXBLOCK = 0;
    int GSHEETTYPE = 0;
    QString GSHEETDPI;                  // the layout's SHEETDPI text
    float GGRIDWD = 0;                  // GSHTWD * GBXDISTH
    float GGRIDHT = 0;                  // GSHTHT * GBXDISTV
    std::array<float, 2> GBXWDTH{0, 0}; // bubble width and height, percent of the spacing
    int GBUBWD = 0;                     // bubble width: GBXWDTH[0] * GBXDISTH / 100, whole dots
    int GBUBHT = 0;                     // bubble height: GBXWDTH[1] * GBXDISTV / 100, whole dots

    // Recomputes the grid size and the bubble size from the grid, the spacing
    // and the bubble percentages (halves of a dot go to the even neighbour).
    void derive();

    // The geometry of a stored layout row (the current row of a recordset
    // over T600SHEET, or of a built-in sheet) placed at the given margins:
    // grid size taken to whole cells and spacing to hundredths of a dot,
    // halves to the even neighbour; then derive().
    static SheetGeometry fromSheetRow(const Recordset& row, int marginLeft, int marginTop);
    // The same for a layout row already read.
    static SheetGeometry fromSheet(const LayoutSheet& sheet, int marginLeft, int marginTop);
};

// Rounds to the nearest whole number, an exact half to the even neighbour.
double roundHalfEven(double value);
// Rounds to the given number of decimals, an exact half to the even neighbour.
double roundHalfEven(double value, int decimals);

} // namespace vendrel
