#include "layout/export/LayoutDocumentExport.h"

#include "layout/LayoutModel.h"
#include "layout/export/CorelDrawing.h"
#include "layout/export/LayoutCorelExport.h"
#include "layout/export/LayoutWordExport.h"
#include "platform/office/ZipPackageWriter.h"

namespace vendrel {

LayoutExportOutcome ExportLayoutToWord(const CMOMR& omr, const LayoutExportInput& in, const QString& path,
                                       bool& fSTOP, ExportProgress* PGBAR)
{
    const LayoutWordExport word(omr);
    office::DocxDocument doc;
    const auto failed = [](const Error& e, const char* procedure) {
        ShowExportError(e, QString::fromLatin1(procedure));
        return LayoutExportOutcome::Failed;
    };
    if (Status s = word.WordPageSetup(doc, in.paperSize, fSTOP); !s)
        return failed(s.error(), "WordPageSetup");
    word.WordDrawEdges(doc, in.printText, fSTOP, in.indexWidth, in.indexHeight, in.multiIndex);
    for (const ExportElement& element : in.elements) {
        if (fSTOP) break;
        if (const auto* label = std::get_if<ExportLabelElement>(&element)) {
            const Status s =
                word.WordTextBox(doc, omr.TW2PX(label->left), omr.TW2PX(label->top), omr.TW2PX(label->width),
                                 omr.TW2PX(label->height), label->text, label->options, label->index);
            if (!s) return failed(s.error(), "WordTextBox");
            continue;
        }
        const auto& b = std::get<ExportBlockElement>(element);
        if (isBoxBlockType(b.blockType)) {
            const Status s = word.WordPrintRectangle(doc, omr.TW2PX(b.left), omr.TW2PX(b.top),
                                                     omr.TW2PX(b.width), omr.TW2PX(b.height), 0, b.index);
            if (!s) return failed(s.error(), "WordPrintRectangle");
        } else if (b.blockType == 7) {
            word.WordPrintBox(doc, b.rows, b.cols, b.left, b.top, in.printText, b.shape, 7, fSTOP, PGBAR,
                              b.index);
        } else {
            word.WordPrintBubbles(doc, b.rows, b.cols, b.left, b.top, in.printText, b.shape, b.blockType,
                                  fSTOP, PGBAR, in.oto9, in.labelFontName, in.labelFontSize, b.index);
        }
    }
    if (fSTOP) return LayoutExportOutcome::Stopped;
    if (Status s = doc.save(path); !s) return failed(s.error(), "ExportLayoutToWord");
    return LayoutExportOutcome::Written;
}

LayoutExportOutcome ExportLayoutToDrawing(const CMOMR& omr, const LayoutExportInput& in, const QString& path,
                                          bool& fSTOP, ExportProgress* PGBAR)
{
    LayoutCorelExport corel(omr);
    CorelDrawing doc;
    corel.CorelPageSetup(doc, fSTOP);
    if (!fSTOP) corel.CorelDrawEdges(doc, in.printText, fSTOP, in.indexWidth, in.indexHeight, in.multiIndex);
    for (const ExportElement& element : in.elements) {
        if (fSTOP) break;
        // Text labels are not part of the drawing.
        const auto* b = std::get_if<ExportBlockElement>(&element);
        if (!b) continue;
        if (isBoxBlockType(b->blockType)) {
            const double x = omr.TW2PX(b->left), y = omr.TW2PX(b->top);
            const double w = omr.TW2PX(b->width), h = omr.TW2PX(b->height);
            const int rect = doc.createRectangle(x, -y, x + w, -(y + h));
            CorelDrawing::Shape& s = doc.shape(rect);
            s.fill.reset();
            s.outlineWidth = LayoutCorelExport::OutlineWidth;
            s.locked = true;
        } else if (b->blockType == 7) {
            corel.CorelPrintBox(doc, b->rows, b->cols, b->left, b->top, in.printText, b->shape, 7, fSTOP,
                                PGBAR);
        } else {
            corel.CorelPrintBubbles(doc, b->rows, b->cols, b->left, b->top, in.printText, b->shape,
                                    b->blockType, fSTOP, PGBAR, in.oto9, in.labelFontName, in.labelFontSize);
        }
    }
    if (fSTOP) return LayoutExportOutcome::Stopped;
    corel.CorelFinalize(doc);
    if (Status s = office::writeFileAtomically(path, doc.toSvg()); !s) {
        ShowExportError(s.error(), QStringLiteral("ExportLayoutToDrawing"));
        return LayoutExportOutcome::Failed;
    }
    return LayoutExportOutcome::Written;
}

} // namespace vendrel
