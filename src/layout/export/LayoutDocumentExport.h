#pragma once

#include "layout/SheetDrawing.h"
#include "layout/export/ExportSupport.h"
#include "layout/export/LayoutExportInput.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel {

enum class LayoutExportOutcome
{
    Written, // the document is in the file (a stopped one with what was drawn)
    Failed   // the input was refused or the file not written: no file
};

// Checks the geometry and the input before anything is drawn: the geometry
// as validateGeometry does; index marks 1 to 999 dots; a label font size of
// 1 to 400 points; every element's position within 100 inches of the page's
// corner, its size above 0 and at most 100 inches (a bubble or writing-box
// block's cells 0 to 999 across and down instead). The message names the
// element by its index and kind, and the value.
Status validateLayoutExport(const SheetGeometry& geometry, const LayoutExportInput& input);

// Both exports refuse what validateLayoutExport refuses, with that message,
// and write no file.
//
// Field blocks (isBoxBlockType: OCR, picture, barcode, ICR) are drawn as one
// rectangle of the block's own size, writing boxes (type 7) cell by cell,
// every other block as bubbles.

// Writes the layout as a .docx to `path`, with the geometry and units of
// `sheet`. The stop flag is tested before every element and every cell; a
// stop saves what was drawn until then, a failure leaves no file under
// `path` (a file already there stays).
// An element that cannot be drawn (a label whose look does not convert, a
// block of an unknown shape) is left out of a document that is written all
// the same, and named in `notices`. The document's marks are the four
// corner marks alone: the input's timelineMarks is the drawing's only.
// What failed is added to `failures` for the caller to tell the operator.
// `steps` takes two steps after the page is set up, two after the index
// marks and one after the document is saved; the elements take none.
LayoutExportOutcome exportLayoutToWord(const SheetDrawing& sheet, const LayoutExportInput& input,
                                       const QString& path, bool& stop, ProgressObserver* progress = nullptr,
                                       QStringList* notices = nullptr,
                                       std::vector<ExportFailure>* failures = nullptr,
                                       ExportSteps* steps = nullptr);

// Writes the layout as an SVG drawing to `path`, in the same way, but a
// drawing step that fails stops the export as the operator's stop does: the
// drawing so far is saved and the failure added to `failures`.
// `steps` takes two steps after the page is set up, two after the index
// marks, one for the block template and one after every block (the walk
// takes the blocks alone), and two after the drawing is saved.
LayoutExportOutcome exportLayoutToSvg(const SheetDrawing& sheet, const LayoutExportInput& input,
                                      const QString& path, bool& stop, ProgressObserver* progress = nullptr,
                                      std::vector<ExportFailure>* failures = nullptr,
                                      ExportSteps* steps = nullptr);

} // namespace vendrel
