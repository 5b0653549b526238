#include "layout/export/LayoutDocumentExport.h"

#include "layout/LayoutModel.h"
#include "layout/export/SvgDrawing.h"
#include "layout/export/SvgLayoutExport.h"
#include "layout/export/WordLayoutExport.h"
#include "platform/office/ZipPackageWriter.h"

namespace vendrel {

namespace {

DotBox dotBoxOfTwips(const SheetDrawing& sheet, float left, float top, float width, float height)
{
    return {sheet.twipsToDots(left), sheet.twipsToDots(top), sheet.twipsToDots(width),
            sheet.twipsToDots(height)};
}

} // namespace

LayoutExportOutcome exportLayoutToWord(const SheetDrawing& sheet, const LayoutExportInput& input,
                                       const QString& path, bool& stop, ExportProgress* progress)
{
    const WordLayoutExport word(sheet);
    office::DocxDocument doc;
    const auto failed = [](const Error& e, const char* procedure) {
        showExportError(e, QString::fromLatin1(procedure));
        return LayoutExportOutcome::Failed;
    };
    if (Status s = word.setUpPage(doc, input.paperSize, stop); !s) return failed(s.error(), "WordPageSetup");
    word.drawIndexMarks(doc, input, stop);
    for (const ExportElement& element : input.elements) {
        if (stop) break;
        if (const auto* label = std::get_if<ExportLabelElement>(&element)) {
            const Status s = word.addTextLabel(
                doc, dotBoxOfTwips(sheet, label->left, label->top, label->width, label->height), label->text,
                label->options, label->index);
            if (!s) return failed(s.error(), "WordTextBox");
            continue;
        }
        const auto& b = std::get<ExportBlockElement>(element);
        if (isBoxBlockType(b.blockType)) {
            const Status s =
                word.drawFieldOutline(doc, dotBoxOfTwips(sheet, b.left, b.top, b.width, b.height), b.index);
            if (!s) return failed(s.error(), "WordPrintRectangle");
        } else if (b.blockType == 7) {
            word.drawCellBoxes(doc, b, input, stop, progress);
        } else {
            word.drawBubbles(doc, b, input, stop, progress);
        }
    }
    if (stop) return LayoutExportOutcome::Stopped;
    if (Status s = doc.save(path); !s) return failed(s.error(), "ExportLayoutToWord");
    return LayoutExportOutcome::Written;
}

LayoutExportOutcome exportLayoutToSvg(const SheetDrawing& sheet, const LayoutExportInput& input,
                                      const QString& path, bool& stop, ExportProgress* progress)
{
    SvgLayoutExport svg(sheet);
    SvgDrawing doc;
    svg.setUpPage(doc, stop);
    if (!stop) svg.drawIndexMarks(doc, input, stop);
    for (const ExportElement& element : input.elements) {
        if (stop) break;
        // Text labels are not part of the drawing.
        const auto* b = std::get_if<ExportBlockElement>(&element);
        if (!b) continue;
        if (isBoxBlockType(b->blockType)) {
            const DotBox box = dotBoxOfTwips(sheet, b->left, b->top, b->width, b->height);
            const double x = box.x, y = box.y, w = box.width, h = box.height;
            const int rect = doc.createRectangle(x, -y, x + w, -(y + h));
            SvgDrawing::Shape& s = doc.shape(rect);
            s.fill.reset();
            s.outlineWidth = SvgLayoutExport::OutlineWidth;
            s.locked = true;
        } else if (b->blockType == 7) {
            svg.drawCellBoxes(doc, *b, stop, progress);
        } else {
            svg.drawBubbles(doc, *b, input, stop, progress);
        }
    }
    if (stop) return LayoutExportOutcome::Stopped;
    svg.finish(doc);
    if (Status s = office::writeFileAtomically(path, doc.toSvg()); !s) {
        showExportError(s.error(), QStringLiteral("ExportLayoutToDrawing"));
        return LayoutExportOutcome::Failed;
    }
    return LayoutExportOutcome::Written;
}

} // namespace vendrel
