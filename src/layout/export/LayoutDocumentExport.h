#pragma once

#include "layout/CMOMR.h"
#include "layout/export/ExportSupport.h"

#include <QString>

#include <variant>
#include <vector>

namespace vendrel {

// A reading block as the designer's canvas holds it: position and size in
// twips, its rows, columns, block type and shape code, and its element index.
struct ExportBlockElement
{
    int index = 0;
    int rows = 0, cols = 0;
    int blockType = 0;
    int shape = 0;
    float left = 0, top = 0, width = 0, height = 0; // twips
};

// A printed text label of the canvas: position and size in twips, its text,
// its property text and its element index.
struct ExportLabelElement
{
    int index = 0;
    float left = 0, top = 0, width = 0, height = 0; // twips
    QString text;
    QString options;
};

using ExportElement = std::variant<ExportBlockElement, ExportLabelElement>;

// What the designer hands to a document export.
struct LayoutExportInput
{
    QString paperSize;   // "A4" or "B5" (word-processing document only)
    int printText = 0;   // PRINTTEXT
    int indexWidth = 21; // corner mark size in dots
    int indexHeight = 21;
    bool multiIndex = false; // timeline marks (drawing only)
    int oto9 = 1;            // numeric rows stand for 1 to 9, then 0
    QString labelFontName = QStringLiteral("Courier New");
    int labelFontSize = 5;
    std::vector<ExportElement> elements; // in the canvas's order
};

enum class LayoutExportOutcome
{
    Written, // the whole document is in the file
    Stopped, // the stop flag was set (by the operator or a failed drawing step): no file
    Failed   // a step or the writing failed, shown to the operator: no file
};

// Field blocks (isBoxBlockType: OCR, picture, barcode, ICR) are drawn as one
// rectangle of the block's own size, writing boxes (type 7) cell by cell,
// every other block as bubbles.

// Writes the layout as a .docx to `path`, with the geometry and units of
// `omr`. The stop flag is tested before every element and every cell; a stop
// or a failure leaves no file under `path` (a file already there stays).
LayoutExportOutcome ExportLayoutToWord(const CMOMR& omr, const LayoutExportInput& input, const QString& path,
                                       bool& fSTOP, ExportProgress* PGBAR = nullptr);

// Writes the layout as a drawing (SVG) to `path`, in the same way.
LayoutExportOutcome ExportLayoutToDrawing(const CMOMR& omr, const LayoutExportInput& input,
                                          const QString& path, bool& fSTOP, ExportProgress* PGBAR = nullptr);

} // namespace vendrel
