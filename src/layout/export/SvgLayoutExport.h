#pragma once

#include "layout/SheetDrawing.h"
#include "layout/SheetFrame.h"
#include "layout/export/ExportSupport.h"
#include "layout/export/LayoutExportInput.h"
#include "layout/export/SvgDrawing.h"

#include <QString>

#include <functional>
#include <vector>

namespace vendrel {

// Draws a sheet layout into a drawing: an A4 page with the corner marks, an
// optional column of timeline marks, the bubbles and writing boxes of each
// block grouped and locked on the work layer "Layer 2", and the bubble labels
// on "Layer 1". Every coordinate is a sheet dot; a point y dots below the top
// edge lies at -y. labelStyle and stop as for the word-processing export.
//
// The instance keeps the work layer's name from setUpPage on, so the
// page set-up runs first for every drawing.
class SvgLayoutExport
{
public:
    explicit SvgLayoutExport(const SheetDrawing& sheet) : m_sheet(sheet) {}

    void setUpPage(SvgDrawing& doc, bool& stop);
    // Activates the layer of that name when another one is active; a missing name changes nothing.
    void activateLayer(SvgDrawing& doc, const QString& layerName) const;
    // The work layer becomes active and a master layer.
    void finish(SvgDrawing& doc) const;
    // The four corner marks of the input's size, and with timelineMarks a
    // column of timeline marks along the grid's left edge.
    void drawIndexMarks(SvgDrawing& doc, const LayoutExportInput& input, bool& stop);
    // One ellipse (shape 0, 1) or rectangle (shape 2) per cell of the block,
    // grouped and locked, with labels as the input's labelStyle says.
    void drawBubbles(SvgDrawing& doc, const ExportBlockElement& block, const LayoutExportInput& input,
                     bool& stop, ProgressObserver* progress);
    // One rectangle over each whole cell of the block, grouped and locked.
    void drawCellBoxes(SvgDrawing& doc, const ExportBlockElement& block, bool& stop,
                       ProgressObserver* progress);

    // The steps that failed, in order. A failure sets the stop flag and
    // hides the progress indicator; the caller tells the operator.
    const std::vector<ExportFailure>& failures() const { return m_failures; }

    const QString& workLayerName() const { return m_workLayer; }

    // Outline width of bubbles, boxes and field rectangles, in document units.
    static constexpr double OutlineWidth = 1.043;

private:
    // Walks the cells of the block row by row on the work layer, the progress
    // counting them; `drawCell(cells, r, c)` draws cell (r, c) of the block's
    // cells in dots and returns false when it stopped the export.
    // Returns false when the export stopped (progress hidden).
    bool forEachCell(SvgDrawing& doc, const ExportBlockElement& block, bool& stop, ProgressObserver* progress,
                     const std::function<bool(const CellGrid<float>& cells, int r, int c)>& drawCell) const;

    // Records the failure and stops the export.
    void fail(const Error& error, const char* procedure, bool& stop, ProgressObserver* progress);
    // Ends a block's cells: no fill, thin outlines (in `outlineColor` when
    // given), one locked group. Returns false, with the export stopped, when
    // the cells cannot be grouped.
    bool groupBlockCells(SvgDrawing& doc, const std::vector<int>& cells, const CmykColor* outlineColor,
                         const char* procedure, bool& stop, ProgressObserver* progress);

    const SheetDrawing& m_sheet;
    QString m_workLayer;
    std::vector<ExportFailure> m_failures;
};

} // namespace vendrel
