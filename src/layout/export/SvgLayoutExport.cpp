/*
 * Turns sheet geometry into shapes of an SvgDrawing. setUpPage moves the origin to the page's
 * top-left corner and remembers the work layer, on which the later steps rely. Blocks go through
 * forEachCell, which hands each cell to a small drawing function that collects shape indexes, and
 * then through groupBlockCells, which styles, groups and locks them. Errors meet in fail, which
 * records them and raises the caller's stop flag; what was drawn before a failure stays in the
 * drawing.
 */
#include "layout/export/SvgLayoutExport.h"

#include "layout/SheetFrame.h"
#include "layout/export/ExportLabels.h"

#include <vector>

namespace vendrel {

namespace {

const CmykColor kMagentaBlack{0, 100, 0, 100};
const CmykColor kBlack{0, 0, 0, 100};
const CmykColor kMagenta{0, 100, 0, 0};
// The grey of the characters printed over black bubbles (RGB 150, 150, 150),
// as the Word document prints them.

// A shape w x h whose top-left corner lies x right of and y below the origin.
struct Box
{
    double left, top, right, bottom;
};
// Sheet positions count downwards and drawing positions upwards, so both y values are negated and
// top is the larger one. placed(100, 200, 20, 30) gives left 100, top -200, right 120, bottom
// -230.
Box placed(double x, double y, double w, double h)
{
    return {x, -y, x + w, -(y + h)};
}

} // namespace

void SvgLayoutExport::fail(const Error& error, const char* procedure, bool& stop, ProgressObserver* progress)
{
    // The procedure name is kept with the error so that the failed step can be told from the list
    // of failures.
    m_failures.push_back({error, QString::fromLatin1(procedure)});
    stop = true;
    hideProgress(progress);
}

bool SvgLayoutExport::groupBlockCells(SvgDrawing& doc, const std::vector<int>& cells,
                                      const CmykColor* outlineColor, const char* procedure, bool& stop,
                                      ProgressObserver* progress)
{
    for (int s : cells)
        doc.shape(s).fill.reset();
    // A block without cells is no error. It has to return here because groupShapes refuses an
    // empty list.
    if (cells.empty()) return true;
    const Result<int> group = doc.groupShapes(cells);
    if (!group) {
        fail(group.error(), procedure, stop, progress);
        return false;
    }
    // The members keep their own indexes inside the group, so they can still be styled one by one.
    for (int s : cells) {
        doc.shape(s).outlineWidth = SvgLayoutExport::OutlineWidth;
        // A null colour leaves the outline at the black that a new Shape starts with.
        if (outlineColor) doc.shape(s).outlineColor = *outlineColor;
    }
    doc.group(*group).locked = true;
    return true;
}

void SvgLayoutExport::setUpPage(SvgDrawing& doc, bool& stop)
{
    // Takes the first built-in size named A4. When the drawing offers none, the page keeps the
    // size it had.
    for (const SvgDrawing::PageSize& size : doc.pageSizes()) {
        if (size.builtIn && size.name == QLatin1String("A4")) {
            doc.pageHeight = size.height;
            doc.pageWidth = size.width;
            break;
        }
    }
    doc.orientation = 0;
    doc.printExportBackground = true;
    doc.bleed = 0;
    doc.background = 0;
    doc.unit = 5; // pixels: one sheet dot per unit
    doc.rulerHUnits = doc.rulerVUnits = 5;
    // Puts the origin on the page's top-left corner, so that a sheet dot x, y is simply the
    // drawing point x, -y. It is worked out from the page size and so has to follow the choice of
    // A4 above.
    doc.drawingOriginX = -doc.pageWidth / 2;
    doc.drawingOriginY = doc.pageHeight / 2;
    // The new layer lies above the existing ones and does not become active by itself, hence the
    // call that follows.
    doc.createLayer(QStringLiteral("Layer 2"));
    if (Status s = doc.activateLayer(QStringLiteral("Layer 2")); !s) {
        fail(s.error(), "CorelPageSetup", stop, nullptr);
        return;
    }
    // Remembered only after the layer was activated. The other steps switch back to this name; if
    // it were empty, they would draw on whatever layer happened to be active.
    m_workLayer = doc.activeLayer().name;
}

void SvgLayoutExport::activateLayer(SvgDrawing& doc, const QString& layerName) const
{
    if (doc.activeLayer().name != layerName) (void)doc.activateLayer(layerName);
}

void SvgLayoutExport::finish(SvgDrawing& doc) const
{
    activateLayer(doc, m_workLayer);
    doc.activeLayer().master = true;
}

void SvgLayoutExport::drawIndexMarks(SvgDrawing& doc, const LayoutExportInput& input, bool& stop)
{
    const int markWidth = input.indexMarkWidth, markHeight = input.indexMarkHeight;
    const SheetGeometry& g = m_sheet.geometry();
    activateLayer(doc, m_workLayer);
    std::vector<int> corners;
    // The frame supplies the positions for marks of this size, in dots, which are drawing units
    // here too.
    for (const FrameBox<float>& m : MarkFrame<float>::inDots(g).marks(float(markWidth), float(markHeight))) {
        const Box b = placed(m.x, m.y, markWidth, markHeight);
        corners.push_back(doc.createRectangle(b.left, b.top, b.right, b.bottom));
    }
    for (int s : corners) {
        doc.shape(s).fill = kMagentaBlack;
        // The corner marks are locked one by one and stay ungrouped, unlike the timeline marks
        // below, which are locked as a group.
        doc.shape(s).locked = true;
    }
    if (!input.timelineMarks) return;

    // No value means that the grid's spacing is too fine for timeline marks. The corner marks are
    // already drawn by then and remain.
    const std::optional<std::vector<double>> centres = timelineMarkCentres(g);
    if (!centres) {
        fail(ExportErrors::timelineTooFine(double(g.spacingY)), "CorelDrawEdges", stop, nullptr);
        return;
    }
    std::vector<int> timeline;
    for (const double centre : *centres) {
        // The centre is the middle of the mark, so half the height is taken off to get its top. A
        // centre at 300 and a height of 20 give a mark from -290 to -310, one grid spacing wide.
        const Box b = placed(g.marginLeft, centre - double(markHeight) / 2, g.spacingX, markHeight);
        const int mark = doc.createRectangle(b.left, b.top, b.right, b.bottom);
        doc.shape(mark).fill = input.labelStyle != 0 ? kMagentaBlack : kBlack;
        timeline.push_back(mark);
    }
    // Without this an empty list would reach groupShapes and be reported as a failure.
    if (timeline.empty()) return;
    const Result<int> group = doc.groupShapes(timeline);
    if (!group) {
        fail(group.error(), "CorelDrawEdges", stop, nullptr);
        return;
    }
    doc.group(*group).locked = true;
}

void SvgLayoutExport::drawBubbles(SvgDrawing& doc, const ExportBlockElement& block,
                                  const LayoutExportInput& input, bool& stop, ProgressObserver* progress)
{
    const int shape = block.shape, blockType = block.blockType;
    const int labelStyle = input.labelStyle;
    const SheetGeometry& g = m_sheet.geometry();
    std::vector<int> range;
    // Draws one cell and returns false after reporting a failure, which ends the walk. The bubble
    // goes on the work layer and its label on "Layer 1", so the active layer is switched back and
    // forth within each cell.
    const auto drawBubble = [&](const CellGrid<float>& cells, int r, int c) {
        const FrameBox<float> place = cells.bubble(r, c);
        const float x = place.x, y = place.y;
        const Box b = placed(x, y, g.bubbleWidth, g.bubbleHeight);
        int bubble = -1; // a shape code outside 0 to 2 draws nothing
        if (shape == 0 || shape == 1)
            bubble = doc.createEllipse(b.left, b.top, b.right, b.bottom);
        else if (shape == 2)
            bubble = doc.createRectangle(b.left, b.top, b.right, b.bottom);

        if (labelStyle != 0) {
            if (Status s = doc.activateLayer(QStringLiteral("Layer 1")); !s) {
                fail(s.error(), "CorelPrintBubbles", stop, progress);
                return false;
            }
            // There may be no label for a cell; the bubble is then drawn without text.
            const std::optional<QString> label = bubbleLabel(blockType, r, c, input.numericFromOne);
            if ((labelStyle == 1 || labelStyle == 3) && label) {
                // The position given here is provisional: with both centred flags set below, the
                // writer takes x and y from the bubble instead.
                const int text =
                    doc.createText(x, -y, *label, input.labelFontName, input.labelFontSize, false, false, 3);
                // Only the magenta print mode colours the characters; the
                // others keep the drawing's default text colour.
                if (labelStyle == 1) doc.shape(text).fill = kMagenta;
                if (bubble < 0) {
                    fail(ExportErrors::objectNotSet(), "CorelPrintBubbles", stop, progress);
                    return false;
                }
                // Fetched after the last create call for this cell, since adding a shape can move
                // the stored ones.
                SvgDrawing::Shape& t = doc.shape(text);
                t.alignedTo = bubble;
                t.centredAcross = true;
                t.centredDown = true;
            }
            // The next bubble must land on the work layer again; groupShapes refuses shapes from
            // different layers.
            activateLayer(doc, m_workLayer);
        }
        if (bubble < 0) {
            fail(ExportErrors::objectNotSet(), "CorelPrintBubbles", stop, progress);
            return false;
        }
        range.push_back(bubble);
        return true;
    };
    if (!forEachCell(doc, block, stop, progress, drawBubble)) return;
    // Styles 1 and 2 draw the bubbles in magenta, and 1 and 3 print labels. Style 2 therefore
    // gives magenta bubbles without characters, style 3 black bubbles with them.
    const bool magentaOutlines = labelStyle == 1 || labelStyle == 2;
    if (!groupBlockCells(doc, range, magentaOutlines ? &kMagenta : nullptr, "CorelPrintBubbles", stop,
                         progress))
        return;
    hideProgress(progress);
}

void SvgLayoutExport::drawCellBoxes(SvgDrawing& doc, const ExportBlockElement& block, bool& stop,
                                    ProgressObserver* progress)
{
    std::vector<int> range;
    const auto drawBox = [&](const CellGrid<float>& cells, int r, int c) {
        const FrameBox<float> cell = cells.cellBox(r, c);
        const Box b = placed(cell.x, cell.y, cell.width, cell.height);
        range.push_back(doc.createRectangle(b.left, b.top, b.right, b.bottom));
        return true;
    };
    // On false the progress is already hidden and the cells drawn so far stay ungrouped.
    if (!forEachCell(doc, block, stop, progress, drawBox)) return;
    if (!groupBlockCells(doc, range, nullptr, "CorelPrintBox", stop, progress)) return;
    hideProgress(progress);
}

bool SvgLayoutExport::forEachCell(
    SvgDrawing& doc, const ExportBlockElement& block, bool& stop, ProgressObserver* progress,
    const std::function<bool(const CellGrid<float>&, int r, int c)>& drawCell) const
{
    startProgress(progress, block.rows * block.columns);
    activateLayer(doc, m_workLayer);
    // The block's position is stored in twips, while the grid works in dots.
    const CellGrid<float> cells = CellGrid<float>::inDots(m_sheet.geometry(), m_sheet.twipsToDots(block.left),
                                                          m_sheet.twipsToDots(block.top));
    for (int r = 0; r < block.rows; ++r) {
        for (int c = 0; c < block.columns; ++c) {
            // Checked before each cell, so a stop raised during the walk takes effect at the next
            // cell.
            if (stop) {
                hideProgress(progress);
                return false;
            }
            if (!drawCell(cells, r, c)) return false;
            if (progress)
                progress->progress(r * block.columns + c + 1, block.rows * block.columns, QString());
        }
    }
    // The progress is left showing on success, because the caller still has to group the cells and
    // hides it afterwards.
    return true;
}

} // namespace vendrel
