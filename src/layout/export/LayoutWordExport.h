#pragma once

#include "layout/CMOMR.h"
#include "layout/export/ExportSupport.h"
#include "platform/Error.h"
#include "platform/office/DocxDocument.h"

#include <QString>

namespace vendrel {

// Writes a sheet layout into a word-processing document: page set-up, corner
// marks, bubbles, writing boxes, field rectangles and text labels as named
// floating shapes. Positions come from the geometry and units of the layout
// service; lengths are computed in dots and converted to points once.
//
// PRINTTEXT: 0 no labels, black outlines; 1 magenta labels and outlines;
// 2 magenta outlines, no labels; 3 grey labels, black outlines.
// fSTOP is the caller's stop flag: tested before every cell, set on failure.
class LayoutWordExport
{
public:
    explicit LayoutWordExport(const CMOMR& omr) : m_omr(omr) {}

    // A4 unless PSIZE is exactly "B5"; margins so that the text area is the grid.
    Status WordPageSetup(office::DocxDocument& DOC, const QString& PSIZE, bool& fSTOP) const;
    // The four black corner marks "Index_1" to "Index_4", IW x IH dots; their
    // formatting becomes the document's default.
    void WordDrawEdges(office::DocxDocument& DOC, int PRINTTEXT, bool& fSTOP, int IW, int IH,
                       bool MULTIINDEX) const;
    // One oval (SHAPE 0, 1) or rectangle (SHAPE 2) per cell of a block whose
    // top-left corner is at (SX, SY) twips, named "B_<Index>_<r>_<c>".
    void WordPrintBubbles(office::DocxDocument& DOC, int ROWS, int COLS, float SX, float SY, int PRINTTEXT,
                          int SHAPE, int BTYPE, bool& fSTOP, ExportProgress* PGBAR, int OTO9,
                          const QString& TLBLFN, int TLBLSZ, int Index) const;
    // One rectangle over each whole cell, named "X_<Index>_<r>_<c>".
    void WordPrintBox(office::DocxDocument& DOC, int ROWS, int COLS, float SX, float SY, int PRINTTEXT,
                      int SHAPE, int BTYPE, bool& fSTOP, ExportProgress* PGBAR, int Index) const;
    // The outline of a field block, "RECT_<Index>", in dots.
    Status WordPrintRectangle(office::DocxDocument& DOC, float left, float top, float width, float height,
                              int PRINTTEXT, int Index) const;
    // A text label "TextBox<Index>" in dots, styled by its property text OPTS.
    Status WordTextBox(office::DocxDocument& DOC, float left, float top, float width, float height,
                       const QString& TXT, const QString& OPTS, int Index) const;
    // Groups every shape whose name begins with "B_" when there are two or more.
    Status WordFinalize(office::DocxDocument& DOC) const;

    // A length in dots as the document's points: InchesToPoints(PX2IN(v)).
    float points(float dots) const;

private:
    void printCells(office::DocxDocument& DOC, bool bubbles, int ROWS, int COLS, float SX, float SY,
                    int PRINTTEXT, int SHAPE, int BTYPE, bool& fSTOP, ExportProgress* PGBAR, int OTO9,
                    const QString& TLBLFN, int TLBLSZ, int Index) const;
    office::DocxShape& addShape(office::DocxDocument& DOC, office::DocxGeometry geometry, float left,
                                float top, float width, float height) const;

    const CMOMR& m_omr;
};

} // namespace vendrel
