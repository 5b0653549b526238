/*
 * Draws the printed parts of an answer sheet into a CorelDRAW document: corner marks, timeline
 * marks, bubbles with their labels, and boxes. CorelPageSetup has to run first, because it sets
 * the page and origin and stores the name of the work layer that the drawing methods and
 * CorelFinalize activate. Positions come from the sheet geometry, measured down from the top, and
 * are flipped by placed for the document. Failures go through fail, which raises fSTOP for the
 * caller and for the cell loops to see.
 */
#include "layout/export/LayoutCorelExport.h"

#include "layout/SheetGeometry.h"
#include "layout/export/ExportLabels.h"

#include <vector>

namespace vendrel {

namespace {

// The components stand in the order cyan, magenta, yellow, black, each in percent.
const CmykColor kMagentaBlack{0, 100, 0, 100};
const CmykColor kBlack{0, 0, 0, 100};
const CmykColor kMagenta{0, 100, 0, 0};

// A shape w x h whose top-left corner lies x right of and y below the origin.
struct Box
{
    double left, top, right, bottom;
};
// The document's y axis points up, so distances down the sheet become negative: x 10, y 20, w 30,
// h 40 gives left 10, top -20, right 40, bottom -60.
Box placed(double x, double y, double w, double h)
{
    return {x, -y, x + w, -(y + h)};
}

void fail(const Error& e, const char* procedure, bool& fSTOP, ExportProgress* PGBAR)
{
    ShowExportError(e, QString::fromLatin1(procedure));
    fSTOP = true;
    hideProgress(PGBAR);
}

} // namespace

void LayoutCorelExport::CorelPageSetup(CorelDrawing& DOC, bool& fSTOP)
{
    // The page keeps its size when the document lists no built-in A4.
    for (const CorelDrawing::PageSize& size : DOC.pageSizes()) {
        if (size.builtIn && size.name == QLatin1String("A4")) {
            DOC.pageHeight = size.height;
            DOC.pageWidth = size.width;
            break;
        }
    }
    DOC.orientation = 0;
    DOC.printExportBackground = true;
    DOC.bleed = 0;
    DOC.background = 0;
    DOC.unit = 5; // pixels: one sheet dot per unit
    DOC.rulerHUnits = DOC.rulerVUnits = 5;
    // Moves the origin from the page centre to its top-left corner, which placed relies on. The
    // page size must already be set, since both offsets are half of it.
    DOC.drawingOriginX = -DOC.pageWidth / 2;
    DOC.drawingOriginY = DOC.pageHeight / 2;
    DOC.createLayer(QStringLiteral("Layer 2"));
    if (Status s = DOC.activateLayer(QStringLiteral("Layer 2")); !s) {
        fail(s.error(), "CorelPageSetup", fSTOP, nullptr);
        return;
    }
    // Stored only after the activation succeeded; the other methods find their layer by this name.
    m_workLayer = DOC.activeLayer().name;
}

void LayoutCorelExport::CorelActivateLayer(CorelDrawing& DOC, const QString& LYR) const
{
    if (DOC.activeLayer().name != LYR) (void)DOC.activateLayer(LYR);
}

void LayoutCorelExport::CorelFinalize(CorelDrawing& DOC) const
{
    // The master flag is set on whichever layer is active, so the work layer has to be activated
    // first.
    CorelActivateLayer(DOC, m_workLayer);
    DOC.activeLayer().master = true;
}

void LayoutCorelExport::CorelDrawEdges(CorelDrawing& DOC, int PRINTTEXT, bool& fSTOP, int IW, int IH,
                                       bool MULTIINDEX) const
{
    const SheetGeometry& g = m_omr.geometry();
    CorelActivateLayer(DOC, m_workLayer);
    // The corner marks are centred half a cell outside the grid. With a left margin of 100, a
    // spacing of 40 and a grid width of 800, the centres lie at 80 and 920.
    const float left = float(g.GSHMRGL) - g.GBXDISTH / 2;
    const float right = float(g.GSHMRGL) + g.GGRIDWD + g.GBXDISTH / 2;
    const float top = float(g.GSHMRGT) - g.GBXDISTV / 2;
    const float bottom = float(g.GSHMRGT) + g.GGRIDHT + g.GBXDISTV / 2;
    const float centres[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    std::vector<int> corners;
    for (const auto& c : centres) {
        const Box b = placed(c[0] - float(IW) / 2, c[1] - float(IH) / 2, IW, IH);
        corners.push_back(DOC.createRectangle(b.left, b.top, b.right, b.bottom));
    }
    for (int s : corners) {
        DOC.shape(s).fill = kMagentaBlack;
        DOC.shape(s).locked = true;
    }
    if (!MULTIINDEX) return;

    // The first and last grid rows get no mark. With a top margin of 100, a spacing of 40 and a
    // grid height of 400, y runs from 140 to 420 and gives eight marks for the ten rows.
    const double y0 = roundHalfEven(double(g.GSHMRGT) + double(g.GBXDISTV));
    const double y1 = roundHalfEven(double(g.GSHMRGT) + double(g.GGRIDHT) - 2.0 * double(g.GBXDISTV));
    // Half to even means that a spacing of exactly 0.5 rounds to 0 and is refused below.
    const double step = roundHalfEven(double(g.GBXDISTV));
    if (step <= 0) {
        // A spacing that rounds to no whole dot would never leave the loop.
        fail(ExportErrors::invalidCall(QStringLiteral("a vertical grid spacing of %1 dots is too small for "
                                                      "timeline marks; it must be more than half a dot")
                                           .arg(double(g.GBXDISTV))),
             "CorelDrawEdges", fSTOP, nullptr);
        return;
    }
    std::vector<int> timeline;
    for (double y = y0; y <= y1; y += step) {
        // Here y is the top of a row, so half a spacing leads to its middle: 140 becomes 160.
        const double centre = y + double(g.GBXDISTV) / 2;
        const Box b = placed(g.GSHMRGL, centre - double(IH) / 2, g.GBXDISTH, IH);
        const int mark = DOC.createRectangle(b.left, b.top, b.right, b.bottom);
        DOC.shape(mark).fill = PRINTTEXT != 0 ? kMagentaBlack : kBlack;
        timeline.push_back(mark);
    }
    // A grid too short for inner rows leaves the list empty, and there is nothing to group.
    if (timeline.empty()) return;
    const Result<int> group = DOC.groupShapes(timeline);
    if (!group) {
        fail(group.error(), "CorelDrawEdges", fSTOP, nullptr);
        return;
    }
    DOC.group(*group).locked = true;
}

// Draws one bubble per cell and collects the shape numbers, then formats, groups and locks them
// after the loops. PRINTTEXT 1 gives magenta labels and outlines, 2 magenta outlines without
// labels, and 3 labels without the magenta; 0 draws bubbles alone.
void LayoutCorelExport::CorelPrintBubbles(CorelDrawing& DOC, int ROWS, int COLS, float SX, float SY,
                                          int PRINTTEXT, int SHAPE, int BTYPE, bool& fSTOP,
                                          ExportProgress* PGBAR, int OTO9, const QString& TLBLFN,
                                          int TLBLSZ) const
{
    const SheetGeometry& g = m_omr.geometry();
    std::vector<int> range;
    startProgress(PGBAR, ROWS * COLS);
    CorelActivateLayer(DOC, m_workLayer);
    const float x0 = m_omr.TW2PX(SX), y0 = m_omr.TW2PX(SY);
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            // Tested before each cell, so a stop takes effect at the next one. Bubbles drawn until
            // then stay in the document, ungrouped.
            if (fSTOP) {
                hideProgress(PGBAR);
                return;
            }
            // Centres the bubble in its cell: a spacing of 40 and a bubble width of 30 leave 5 on
            // the left.
            const float x = x0 + float(c) * g.GBXDISTH + (g.GBXDISTH - float(g.GBUBWD)) / 2;
            const float y = y0 + float(r) * g.GBXDISTV + (g.GBXDISTV - float(g.GBUBHT)) / 2;
            const Box b = placed(x, y, g.GBUBWD, g.GBUBHT);
            int bubble = -1; // a shape code outside 0 to 2 draws nothing
            if (SHAPE == 0 || SHAPE == 1)
                bubble = DOC.createEllipse(b.left, b.top, b.right, b.bottom);
            else if (SHAPE == 2)
                bubble = DOC.createRectangle(b.left, b.top, b.right, b.bottom);

            if (PRINTTEXT != 0) {
                // Labels are created on a layer of their own, apart from the bubbles. The work
                // layer is activated again below, before the next cell's bubble is drawn.
                if (Status s = DOC.activateLayer(QStringLiteral("Layer 1")); !s) {
                    fail(s.error(), "CorelPrintBubbles", fSTOP, PGBAR);
                    return;
                }
                const std::optional<QString> label = bubbleLabel(BTYPE, r, c, OTO9 != 0);
                if ((PRINTTEXT == 1 || PRINTTEXT == 3) && label) {
                    // The bubble's top-left corner is only a starting place; the alignment
                    // settings below centre the text on the bubble.
                    const int text = DOC.createArtisticText(x, -y, *label, TLBLFN, TLBLSZ, false, false, 3);
                    if (PRINTTEXT == 1) DOC.shape(text).fill = kMagenta;
                    if (bubble < 0) {
                        fail(ExportErrors::objectNotSet(), "CorelPrintBubbles", fSTOP, PGBAR);
                        return;
                    }
                    CorelDrawing::Shape& t = DOC.shape(text);
                    t.alignedTo = bubble;
                    t.centredAcross = true;
                    t.centredDown = true;
                }
                CorelActivateLayer(DOC, m_workLayer);
            }
            // Without labels this is where an unknown shape code ends the export, at the first
            // cell.
            if (bubble < 0) {
                fail(ExportErrors::objectNotSet(), "CorelPrintBubbles", fSTOP, PGBAR);
                return;
            }
            range.push_back(bubble);
            if (PGBAR) PGBAR->setValue(PGBAR->value() + 1);
        }
    }
    for (int s : range)
        DOC.shape(s).fill.reset();
    // The list is empty when ROWS or COLS is zero or below; grouping is then skipped.
    if (!range.empty()) {
        const Result<int> group = DOC.groupShapes(range);
        if (!group) {
            fail(group.error(), "CorelPrintBubbles", fSTOP, PGBAR);
            return;
        }
        // The shape numbers are still used to reach the single bubbles after they have been
        // grouped.
        for (int s : range) {
            DOC.shape(s).outlineWidth = OutlineWidth;
            if (PRINTTEXT == 1 || PRINTTEXT == 2) DOC.shape(s).outlineColor = kMagenta;
        }
        DOC.group(*group).locked = true;
    }
    hideProgress(PGBAR);
}

// Walks the cells as CorelPrintBubbles does, but draws each whole cell as a rectangle, with no
// label and no colour set for the outline.
void LayoutCorelExport::CorelPrintBox(CorelDrawing& DOC, int ROWS, int COLS, float SX, float SY,
                                      int PRINTTEXT, int SHAPE, int BTYPE, bool& fSTOP,
                                      ExportProgress* PGBAR) const
{
    const SheetGeometry& g = m_omr.geometry();
    std::vector<int> range;
    startProgress(PGBAR, ROWS * COLS);
    CorelActivateLayer(DOC, m_workLayer);
    const float x0 = m_omr.TW2PX(SX), y0 = m_omr.TW2PX(SY);
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            if (fSTOP) {
                hideProgress(PGBAR);
                return;
            }
            // Each box is exactly one spacing wide and high, so neighbours share an edge: with a
            // spacing of 40 the first column spans 0 to 40 from the block's left side, the second
            // 40 to 80.
            const Box b =
                placed(x0 + float(c) * g.GBXDISTH, y0 + float(r) * g.GBXDISTV, g.GBXDISTH, g.GBXDISTV);
            range.push_back(DOC.createRectangle(b.left, b.top, b.right, b.bottom));
            if (PGBAR) PGBAR->setValue(PGBAR->value() + 1);
        }
    }
    // Clearing the fill leaves only the outlines, so the boxes do not cover what lies beneath
    // them.
    for (int s : range)
        DOC.shape(s).fill.reset();
    if (!range.empty()) {
        const Result<int> group = DOC.groupShapes(range);
        if (!group) {
            fail(group.error(), "CorelPrintBox", fSTOP, PGBAR);
            return;
        }
        for (int s : range)
            DOC.shape(s).outlineWidth = OutlineWidth;
        DOC.group(*group).locked = true;
    }
    hideProgress(PGBAR);
}

} // namespace vendrel
