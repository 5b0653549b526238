/*
 * Turns the designer's layout input into a file on disk, as a word-processing document or as an
 * SVG drawing. Both exports run the same course: the input is checked, the page set up, the label
 * style read, the index marks drawn, the elements walked in the canvas's order and the result
 * saved. The caller's stop flag ties the steps together: it is handed to the drawing helpers, and
 * once it is up the walk ends but the save still happens. Element places arrive in twips and
 * become sheet dots before they are drawn.
 */
#include "layout/export/LayoutDocumentExport.h"

#include "layout/LayoutModel.h"
#include "layout/LayoutValidation.h"
#include "layout/export/SvgDrawing.h"
#include "layout/export/SvgLayoutExport.h"
#include "layout/export/WordLayoutExport.h"
#include "platform/office/ZipPackageWriter.h"

#include <cmath>

namespace vendrel {

namespace {

constexpr double kMaxTwips = 100 * 1440.0; // 100 inches

// Both bounds belong to the range. An infinity or a NaN fails the first test, whatever the bounds
// are.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

QString elementName(int index, const char* kind)
{
    return QStringLiteral("element %1 (%2)").arg(index).arg(QLatin1String(kind));
}

// The values come in the order of the names: left, top, width, height. The first one out of range
// ends the check, so the message names a single value. A width of 144000 twips (100 inches)
// passes, 144001 does not.
Status checkPlace(const QString& who, const float (&values)[4])
{
    static const char* const names[4] = {"left edge", "top edge", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const double v = values[i];
        // The two edges may be negative, for an element that begins left of the page's corner or
        // above it. A size needs the extra test because the range itself lets 0 in.
        const bool ok = i < 2 ? within(v, -kMaxTwips, kMaxTwips) : within(v, 0, kMaxTwips) && v > 0;
        if (!ok)
            return ExportErrors::invalidCall(
                QStringLiteral("%1: its %2 is %3 twips; it must be %4")
                    .arg(who, QLatin1String(names[i]), numberText(v),
                         i < 2 ? QStringLiteral("within 100 inches of the page")
                               : QStringLiteral("above 0 and at most 100 inches")));
    }
    return {};
}

DotBox dotBoxOfTwips(const SheetDrawing& sheet, float left, float top, float width, float height)
{
    return {sheet.twipsToDots(left), sheet.twipsToDots(top), sheet.twipsToDots(width),
            sheet.twipsToDots(height)};
}

} // namespace

// Runs before either export draws anything. The tests go from the whole sheet to the single
// element, and the first that fails decides the message.
Status validateLayoutExport(const SheetGeometry& geometry, const LayoutExportInput& input)
{
    // The geometry's own message is kept, but under the same kind of error as the other refusals
    // here.
    if (Status s = validateGeometry(geometry); !s) return ExportErrors::invalidCall(s.error().description);
    const int most = LayoutLimits::MaxIndexMarkSize;
    if (input.indexMarkWidth < 1 || input.indexMarkWidth > most || input.indexMarkHeight < 1 ||
        input.indexMarkHeight > most)
        return ExportErrors::invalidCall(
            QStringLiteral("the index mark size is %1 x %2 dots; it must be 1 to %3")
                .arg(input.indexMarkWidth)
                .arg(input.indexMarkHeight)
                .arg(most));
    if (input.labelFontSize < 1 || input.labelFontSize > 400)
        return ExportErrors::invalidCall(
            QStringLiteral("the label font size is %1 points; it must be 1 to 400").arg(input.labelFontSize));
    for (const ExportElement& element : input.elements) {
        if (const auto* label = std::get_if<ExportLabelElement>(&element)) {
            if (Status s = checkPlace(elementName(label->index, "label"),
                                      {label->left, label->top, label->width, label->height});
                !s)
                return s;
            continue;
        }
        const auto& b = std::get<ExportBlockElement>(element);
        const QString who = elementName(b.index, "block");
        if (isBoxBlockType(b.blockType)) {
            if (Status s = checkPlace(who, {b.left, b.top, b.width, b.height}); !s) return s;
            continue;
        }
        // Cell blocks take their size from the grid: only the corner and the cell counts matter.
        if (Status s = checkPlace(who, {b.left, b.top, 1, 1}); !s) return s;
        // Zero rows or columns are let through: such a block simply has no cells. Each count is
        // tested by itself, not their product.
        if (b.rows < 0 || b.rows > LayoutLimits::MaxBlockCells || b.columns < 0 ||
            b.columns > LayoutLimits::MaxBlockCells)
            return ExportErrors::invalidCall(QStringLiteral("%1: %2 rows x %3 columns; each must be 0 to %4")
                                                 .arg(who)
                                                 .arg(b.rows)
                                                 .arg(b.columns)
                                                 .arg(LayoutLimits::MaxBlockCells));
    }
    return {};
}

namespace {

// The input with the print mode as the designer's boxes stand now.
LayoutExportInput withCurrentLabelStyle(const LayoutExportInput& given)
{
    // A copy, elements included: the caller's input stays as it was, and the style found here
    // holds for the whole document even if the designer's boxes change while the elements are
    // drawn.
    LayoutExportInput input = given;
    // An empty std::function throws when it is called, hence the test; the given labelStyle then
    // stands.
    if (input.currentLabelStyle) input.labelStyle = input.currentLabelStyle();
    return input;
}

} // namespace

// Failures come in two grades. A refused input, page set-up or save ends with Failed, while
// trouble with a single element is noted and the document is still written. So Written does not
// mean that the failures list stayed empty.
LayoutExportOutcome exportLayoutToWord(const SheetDrawing& sheet, const LayoutExportInput& given,
                                       const QString& path, bool& stop, ProgressObserver* progress,
                                       QStringList* notices, std::vector<ExportFailure>* failures,
                                       ExportSteps* steps)
{
    const auto step = [steps](int count) {
        if (steps) steps->step(count);
    };
    const WordLayoutExport word(sheet);
    office::DocxDocument doc;
    // Records the error under the step it came from and hands back Failed, so that the caller can
    // return it in one expression.
    const auto failed = [failures](const Error& e, const char* procedure) {
        if (failures) failures->push_back({e, QString::fromLatin1(procedure)});
        return LayoutExportOutcome::Failed;
    };
    // What cannot be drawn is left out and named; the rest is the document.
    const auto leftOut = [notices](const QString& what, const Error& e) {
        if (notices) *notices << QStringLiteral("%1 was left out: %2").arg(what, e.description);
    };
    if (Status s = validateLayoutExport(sheet.geometry(), given); !s)
        return failed(s.error(), "ExportLayoutToWord");
    if (Status s = word.setUpPage(doc, given.paperSize, stop); !s) return failed(s.error(), "WordPageSetup");
    step(2);
    // Read after the page set-up and just before the marks, so a change of the print mode made
    // until then still counts.
    const LayoutExportInput input = withCurrentLabelStyle(given);
    word.drawIndexMarks(doc, input);
    step(2);
    for (const ExportElement& element : input.elements) {
        if (stop) break;
        if (const auto* label = std::get_if<ExportLabelElement>(&element)) {
            const Status s = word.addTextLabel(
                doc, dotBoxOfTwips(sheet, label->left, label->top, label->width, label->height), label->text,
                label->options, label->index);
            if (!s) leftOut(QStringLiteral("Label %1 \"%2\"").arg(label->index).arg(label->text), s.error());
            continue;
        }
        const auto& b = std::get<ExportBlockElement>(element);
        // The order of the tests settles the kind: field types first, then type 7 as separate
        // cells, and whatever is left goes to the bubbles.
        if (isBoxBlockType(b.blockType)) {
            const Status drawn =
                word.drawFieldOutline(doc, dotBoxOfTwips(sheet, b.left, b.top, b.width, b.height), b.index);
            if (!drawn) leftOut(QStringLiteral("Block %1").arg(b.index), drawn.error());
        } else if (b.blockType == 7) {
            word.drawCellBoxes(doc, b, input, stop, progress);
        } else if (const Status drawn = word.drawBubbles(doc, b, input, stop, progress); !drawn) {
            // A bubble block that cannot be drawn stops the export: the
            // document keeps what was drawn before it, and the failure is named.
            stop = true;
            // The Failed handed back is not passed on here: the loop ends, the save below still
            // runs, and the outcome is Written if that succeeds.
            failed(drawn.error(), "WordPrintBubbles");
            break;
        }
    }
    // A stopped export is saved too, with what was drawn before the stop.
    if (Status s = doc.save(path); !s) return failed(s.error(), "ExportLayoutToWord");
    step(1);
    return LayoutExportOutcome::Written;
}

// Unlike in the word-processing export, the drawing steps give no status back here. The
// SvgLayoutExport object gathers their failures, and they are copied to the caller after the walk.
LayoutExportOutcome exportLayoutToSvg(const SheetDrawing& sheet, const LayoutExportInput& given,
                                      const QString& path, bool& stop, ProgressObserver* progress,
                                      std::vector<ExportFailure>* failures, ExportSteps* steps)
{
    const auto step = [steps](int count) {
        if (steps) steps->step(count);
    };
    const auto failed = [failures](const Error& e) {
        if (failures) failures->push_back({e, QStringLiteral("ExportLayoutToDrawing")});
        return LayoutExportOutcome::Failed;
    };
    if (Status s = validateLayoutExport(sheet.geometry(), given); !s) return failed(s.error());
    SvgLayoutExport svg(sheet);
    SvgDrawing doc;
    svg.setUpPage(doc, stop);
    step(2);
    const LayoutExportInput input = withCurrentLabelStyle(given);
    // A stop during the page set-up skips the marks but not their two steps.
    if (!stop) svg.drawIndexMarks(doc, input, stop);
    step(2);
    // The walk goes over the block template first, which is never drawn
    // but takes its step like every block.
    if (!stop) step(1);
    for (const ExportElement& element : input.elements) {
        // Text labels are not part of the drawing, nor of its walk.
        const auto* b = std::get_if<ExportBlockElement>(&element);
        // Skipped before the stop test and before the step below, so labels do not move the
        // progress.
        if (!b) continue;
        if (stop) break;
        if (isBoxBlockType(b->blockType)) {
            const DotBox box = dotBoxOfTwips(sheet, b->left, b->top, b->width, b->height);
            const double x = box.x, y = box.y, w = box.width, h = box.height;
            // In the drawing y grows upwards from the page's top edge, hence the minus signs. A
            // box at 100, 200 that is 50 wide and 40 high runs from (100, -200) to (150, -240).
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
        // Counted also for a block that a stop cut short; the blocks after it take no step.
        step(1);
    }
    // A stop, or a drawing step that failed and so stopped the export, keeps
    // what was drawn until then: the operator gets that file and is told why.
    if (failures) failures->insert(failures->end(), svg.failures().begin(), svg.failures().end());
    // Works on the drawing itself, so it has to come before toSvg turns the drawing into text.
    svg.finish(doc);
    // A failed write is added after the failures of the drawing steps, so the caller may receive
    // both.
    if (Status s = office::writeFileAtomically(path, doc.toSvg()); !s) return failed(s.error());
    step(2);
    return LayoutExportOutcome::Written;
}

} // namespace vendrel
