#include "layout/export/SvgLayoutExport.h"

#include "layout/SheetGeometry.h"
#include "layout/export/ExportLabels.h"

#include <vector>

namespace vendrel {

namespace {

const CmykColor kMagentaBlack{0, 100, 0, 100};
const CmykColor kBlack{0, 0, 0, 100};
const CmykColor kMagenta{0, 100, 0, 0};

// A shape w x h whose top-left corner lies x right of and y below the origin.
struct Box
{
    double left, top, right, bottom;
};
Box placed(double x, double y, double w, double h)
{
    return {x, -y, x + w, -(y + h)};
}

void fail(const Error& e, const char* procedure, bool& stop, ExportProgress* progress)
{
    showExportError(e, QString::fromLatin1(procedure));
    stop = true;
    hideProgress(progress);
}

// Ends a block's cells: no fill, thin outlines (in `outlineColor` when
// given), one locked group. Returns false, with the export stopped, when the
// cells cannot be grouped.
bool groupBlockCells(SvgDrawing& doc, const std::vector<int>& cells, const CmykColor* outlineColor,
                     const char* procedure, bool& stop, ExportProgress* progress)
{
    for (int s : cells)
        doc.shape(s).fill.reset();
    if (cells.empty()) return true;
    const Result<int> group = doc.groupShapes(cells);
    if (!group) {
        fail(group.error(), procedure, stop, progress);
        return false;
    }
    for (int s : cells) {
        doc.shape(s).outlineWidth = SvgLayoutExport::OutlineWidth;
        if (outlineColor) doc.shape(s).outlineColor = *outlineColor;
    }
    doc.group(*group).locked = true;
    return true;
}

} // namespace

void SvgLayoutExport::setUpPage(SvgDrawing& doc, bool& stop)
{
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
    doc.drawingOriginX = -doc.pageWidth / 2;
    doc.drawingOriginY = doc.pageHeight / 2;
    doc.createLayer(QStringLiteral("Layer 2"));
    if (Status s = doc.activateLayer(QStringLiteral("Layer 2")); !s) {
        fail(s.error(), "CorelPageSetup", stop, nullptr);
        return;
    }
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

void SvgLayoutExport::drawIndexMarks(SvgDrawing& doc, const LayoutExportInput& input, bool& stop) const
{
    const int markWidth = input.indexMarkWidth, markHeight = input.indexMarkHeight;
    const SheetGeometry& g = m_sheet.geometry();
    activateLayer(doc, m_workLayer);
    const float left = float(g.marginLeft) - g.spacingX / 2;
    const float right = float(g.marginLeft) + g.gridWidth + g.spacingX / 2;
    const float top = float(g.marginTop) - g.spacingY / 2;
    const float bottom = float(g.marginTop) + g.gridHeight + g.spacingY / 2;
    const float centres[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    std::vector<int> corners;
    for (const auto& c : centres) {
        const Box b =
            placed(c[0] - float(markWidth) / 2, c[1] - float(markHeight) / 2, markWidth, markHeight);
        corners.push_back(doc.createRectangle(b.left, b.top, b.right, b.bottom));
    }
    for (int s : corners) {
        doc.shape(s).fill = kMagentaBlack;
        doc.shape(s).locked = true;
    }
    if (!input.timelineMarks) return;

    const double y0 = roundHalfEven(double(g.marginTop) + double(g.spacingY));
    const double y1 = roundHalfEven(double(g.marginTop) + double(g.gridHeight) - 2.0 * double(g.spacingY));
    const double step = roundHalfEven(double(g.spacingY));
    if (step <= 0) {
        // A spacing that rounds to no whole dot would never leave the loop.
        fail(ExportErrors::invalidCall(QStringLiteral("a vertical grid spacing of %1 dots is too small for "
                                                      "timeline marks; it must be more than half a dot")
                                           .arg(double(g.spacingY))),
             "CorelDrawEdges", stop, nullptr);
        return;
    }
    std::vector<int> timeline;
    for (double y = y0; y <= y1; y += step) {
        const double centre = y + double(g.spacingY) / 2;
        const Box b = placed(g.marginLeft, centre - double(markHeight) / 2, g.spacingX, markHeight);
        const int mark = doc.createRectangle(b.left, b.top, b.right, b.bottom);
        doc.shape(mark).fill = input.labelStyle != 0 ? kMagentaBlack : kBlack;
        timeline.push_back(mark);
    }
    if (timeline.empty()) return;
    const Result<int> group = doc.groupShapes(timeline);
    if (!group) {
        fail(group.error(), "CorelDrawEdges", stop, nullptr);
        return;
    }
    doc.group(*group).locked = true;
}

void SvgLayoutExport::drawBubbles(SvgDrawing& doc, const ExportBlockElement& block,
                                  const LayoutExportInput& input, bool& stop, ExportProgress* progress) const
{
    const int shape = block.shape, blockType = block.blockType;
    const int labelStyle = input.labelStyle;
    const SheetGeometry& g = m_sheet.geometry();
    std::vector<int> range;
    const auto drawBubble = [&](int r, int c, float cellX, float cellY) {
        const float x = cellX + (g.spacingX - float(g.bubbleWidth)) / 2;
        const float y = cellY + (g.spacingY - float(g.bubbleHeight)) / 2;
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
            const std::optional<QString> label = bubbleLabel(blockType, r, c, input.numericFromOne);
            if ((labelStyle == 1 || labelStyle == 3) && label) {
                const int text =
                    doc.createText(x, -y, *label, input.labelFontName, input.labelFontSize, false, false, 3);
                if (labelStyle == 1) doc.shape(text).fill = kMagenta;
                if (bubble < 0) {
                    fail(ExportErrors::objectNotSet(), "CorelPrintBubbles", stop, progress);
                    return false;
                }
                SvgDrawing::Shape& t = doc.shape(text);
                t.alignedTo = bubble;
                t.centredAcross = true;
                t.centredDown = true;
            }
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
    const bool magentaOutlines = labelStyle == 1 || labelStyle == 2;
    if (!groupBlockCells(doc, range, magentaOutlines ? &kMagenta : nullptr, "CorelPrintBubbles", stop,
                         progress))
        return;
    hideProgress(progress);
}

void SvgLayoutExport::drawCellBoxes(SvgDrawing& doc, const ExportBlockElement& block, bool& stop,
                                    ExportProgress* progress) const
{
    const SheetGeometry& g = m_sheet.geometry();
    std::vector<int> range;
    const auto drawBox = [&](int, int, float x, float y) {
        const Box b = placed(x, y, g.spacingX, g.spacingY);
        range.push_back(doc.createRectangle(b.left, b.top, b.right, b.bottom));
        return true;
    };
    if (!forEachCell(doc, block, stop, progress, drawBox)) return;
    if (!groupBlockCells(doc, range, nullptr, "CorelPrintBox", stop, progress)) return;
    hideProgress(progress);
}

bool SvgLayoutExport::forEachCell(SvgDrawing& doc, const ExportBlockElement& block, bool& stop,
                                  ExportProgress* progress,
                                  const std::function<bool(int r, int c, float x, float y)>& drawCell) const
{
    const SheetGeometry& g = m_sheet.geometry();
    startProgress(progress, block.rows * block.columns);
    activateLayer(doc, m_workLayer);
    const float x0 = m_sheet.twipsToDots(block.left), y0 = m_sheet.twipsToDots(block.top);
    for (int r = 0; r < block.rows; ++r) {
        for (int c = 0; c < block.columns; ++c) {
            if (stop) {
                hideProgress(progress);
                return false;
            }
            if (!drawCell(r, c, x0 + float(c) * g.spacingX, y0 + float(r) * g.spacingY)) return false;
            if (progress) progress->setValue(progress->value() + 1);
        }
    }
    return true;
}

} // namespace vendrel
