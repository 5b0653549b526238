#pragma once

#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace vendrel {

// A reading block as the designer's canvas holds it: position and size in
// twips, its rows, columns, block type and shape code, and its element index
// (which names its shapes in the word-processing document).
struct ExportBlockElement
{
    int index = 0;
    int rows = 0, columns = 0;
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
    QString paperSize; // "A4" or "B5" (word-processing document only)
    // Bubble labels and outline colours (the designer's PRINTTEXT): 0 no
    // labels, black outlines; 1 magenta labels and outlines; 2 magenta
    // outlines, no labels; 3 grey labels, black outlines.
    int labelStyle = 0;
    // The print mode as the designer's boxes stand when the document's marks
    // are drawn, where they may change while the export runs; without it
    // labelStyle holds.
    std::function<int()> currentLabelStyle;
    int indexMarkWidth = 21; // corner mark size in dots
    int indexMarkHeight = 21;
    bool timelineMarks = false; // a column of timeline marks (drawing only)
    bool numericFromOne = true; // numeric rows stand for 1 to 9, then 0
    QString labelFontName = QStringLiteral("Courier New");
    int labelFontSize = 5;
    std::vector<ExportElement> elements; // in the canvas's order
};

} // namespace vendrel
