#pragma once

#include "layout/CMOMR.h"
#include "layout/export/CorelDrawing.h"
#include "layout/export/ExportSupport.h"

#include <QString>

namespace vendrel {

// Draws a sheet layout into a drawing: an A4 page with the corner marks, an
// optional column of timeline marks, the bubbles and writing boxes of each
// block grouped and locked on the work layer "Layer 2", and the bubble labels
// on "Layer 1". Every coordinate is a sheet dot; a point y dots below the top
// edge lies at -y. PRINTTEXT and fSTOP as for the word-processing export.
//
// The instance keeps the work layer's name from CorelPageSetup on, so the
// page set-up runs first for every drawing.
class LayoutCorelExport
{
public:
    explicit LayoutCorelExport(const CMOMR& omr) : m_omr(omr) {}

    void CorelPageSetup(CorelDrawing& DOC, bool& fSTOP);
    // Activates the layer of that name when another one is active; a missing name changes nothing.
    void CorelActivateLayer(CorelDrawing& DOC, const QString& LYR) const;
    // The work layer becomes active and a master layer.
    void CorelFinalize(CorelDrawing& DOC) const;
    void CorelDrawEdges(CorelDrawing& DOC, int PRINTTEXT, bool& fSTOP, int IW, int IH, bool MULTIINDEX) const;
    void CorelPrintBubbles(CorelDrawing& DOC, int ROWS, int COLS, float SX, float SY, int PRINTTEXT,
                           int SHAPE, int BTYPE, bool& fSTOP, ExportProgress* PGBAR, int OTO9,
                           const QString& TLBLFN, int TLBLSZ) const;
    void CorelPrintBox(CorelDrawing& DOC, int ROWS, int COLS, float SX, float SY, int PRINTTEXT, int SHAPE,
                       int BTYPE, bool& fSTOP, ExportProgress* PGBAR) const;

    const QString& workLayerName() const { return m_workLayer; }

    // Outline width of bubbles, boxes and field rectangles, in document units.
    static constexpr double OutlineWidth = 1.043;

private:
    const CMOMR& m_omr;
    QString m_workLayer;
};

} // namespace vendrel
