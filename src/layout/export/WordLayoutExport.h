#pragma once

#include "layout/SheetDrawing.h"
#include "layout/export/ExportSupport.h"
#include "layout/export/LayoutExportInput.h"
#include "platform/Error.h"
#include "platform/office/DocxDocument.h"

#include <QString>

namespace vendrel {

// Writes a sheet layout into a word-processing document: page set-up, corner
// marks, bubbles, writing boxes, field rectangles and text labels as named
// floating shapes. Positions come from the geometry and units of the layout
// service; lengths are computed in dots and converted to points once.
//
// labelStyle: 0 no labels, black outlines; 1 magenta labels and outlines;
// 2 magenta outlines, no labels; 3 grey labels, black outlines.
// stop is the caller's stop flag: tested before every cell, set on failure.
class WordLayoutExport
{
public:
    explicit WordLayoutExport(const SheetDrawing& sheet) : m_sheet(sheet) {}

    // A4 unless paperSize is exactly "B5"; margins so that the text area is the grid.
    Status setUpPage(office::DocxDocument& doc, const QString& paperSize, bool& stop) const;
    // The four black corner marks "Index_1" to "Index_4" of the input's
    // size in dots, and nothing else: the document has no timeline marks,
    // whatever the input's timelineMarks says. Their formatting becomes the
    // document's default.
    void drawIndexMarks(office::DocxDocument& doc, const LayoutExportInput& input) const;
    // One oval (shape 0, 1) or rectangle (shape 2) per cell of the block,
    // named "B_<index>_<r>_<c>", labelled as the input's labelStyle says.
    // Any other shape code draws nothing and is an error naming the block.
    Status drawBubbles(office::DocxDocument& doc, const ExportBlockElement& block,
                       const LayoutExportInput& input, bool& stop, ProgressObserver* progress) const;
    // One rectangle over each whole cell, named "X_<index>_<r>_<c>".
    void drawCellBoxes(office::DocxDocument& doc, const ExportBlockElement& block,
                       const LayoutExportInput& input, bool& stop, ProgressObserver* progress) const;
    // The outline of a field block, "RECT_<elementIndex>", in dots.
    Status drawFieldOutline(office::DocxDocument& doc, const DotBox& box, int elementIndex) const;
    // A text label "TextBox<elementIndex>" in dots, styled by its property
    // text. An item that does not convert is an error naming the label and
    // the item, and adds nothing.
    Status addTextLabel(office::DocxDocument& doc, const DotBox& box, const QString& labelText,
                        const QString& optionsText, int elementIndex) const;
    // Groups every shape whose name begins with "B_" when there are two or more.
    Status groupBubbles(office::DocxDocument& doc) const;

    // A length in dots as the document's points: InchesToPoints(dotsToInches(v)).
    float points(float dots) const;

private:
    void drawCells(office::DocxDocument& doc, bool bubbles, const ExportBlockElement& block,
                   const LayoutExportInput& input, bool& stop, ProgressObserver* progress) const;
    office::DocxShape& addShape(office::DocxDocument& doc, office::DocxGeometry geometry, float left,
                                float top, float width, float height) const;

    const SheetDrawing& m_sheet;
};

} // namespace vendrel
