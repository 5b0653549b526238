/*
 * Draws a sheet into a word-processor document as free-standing shapes placed in points. Positions
 * start as sheet dots and pass through points() inside addShape, so the drawing methods never
 * convert units themselves. Bubbles and writing boxes share drawCells, which names each shape
 * after its block, row and column; groupBubbles later finds the bubbles by that name alone, so it
 * has to run after the blocks are drawn. Text labels are checked in full before anything is added.
 * Problems come back as a Status, and a raised stop flag ends the cell loop early.
 */
#include "layout/export/WordLayoutExport.h"

#include "layout/SheetFrame.h"
#include "layout/export/ExportLabels.h"
#include "layout/export/LayoutColors.h"

#include <array>
#include <cmath>
#include <optional>

namespace vendrel {

using office::DocxDocument;
using office::DocxGeometry;
using office::DocxParagraphAlignment;
using office::DocxShape;
using office::DocxTextAnchor;

namespace {

const QString kBlack = QStringLiteral("000000");
const QString kMagenta = QStringLiteral("FF00FF");
const QString kGrey = QStringLiteral("969696");

float inchesToPoints(float inches)
{
    // Multiplied in double and narrowed once, so that rounding to float happens only at the end.
    return float(double(inches) * 72.0);
}

float pointsToInches(float points)
{
    return float(double(points) / 72.0);
}

// A solid single line of that weight and colour.
void setLine(DocxShape& s, double weight, const QString& color)
{
    s.format.line.visible = true;
    s.format.line.weight = weight;
    s.format.line.color = color;
}

// A label item that does not convert: the conversion's error, naming the
// label, the item and its text.
Error labelItemError(const Error& e, const LabelOptions& o, LabelOptions::Slot slot, int elementIndex,
                     const char* expected)
{
    // Keeps the number of the original error, so callers can still tell the kind of failure, and
    // extends only the description.
    return Error(e.number, QStringLiteral("%1 (label %2: %3 is \"%4\", not %5)")
                               .arg(e.description, QString::number(elementIndex), LabelOptions::key(slot),
                                    o.text(slot), QLatin1String(expected)));
}

// A number of a label's property text within limits; a value outside them
// would reach the document as a negative or absurd size or colour.
Result<double> labelNumber(const LabelOptions& o, LabelOptions::Slot slot, double low, double high,
                           int elementIndex)
{
    // Both limits are allowed values themselves: a font size of exactly 1 passes, 0.5 is refused.
    const Result<double> v = o.number(slot);
    if (!v) return labelItemError(v.error(), o, slot, elementIndex, "a number");
    if (*v < low || *v > high)
        return ExportErrors::invalidCall(QStringLiteral("label %1: %2 is %3; it must be from %4 to %5")
                                             .arg(elementIndex)
                                             .arg(LabelOptions::key(slot))
                                             .arg(*v)
                                             .arg(low)
                                             .arg(high));
    return v;
}

Result<bool> labelFlag(const LabelOptions& o, LabelOptions::Slot slot, int elementIndex)
{
    // Works as labelNumber does, but without limits: the text either converts to a flag or the
    // label is refused.
    const Result<bool> v = o.flag(slot);
    if (!v) return labelItemError(v.error(), o, slot, elementIndex, "True or False");
    return v;
}

// Colours are 32-bit values, negative ones naming system colours.
constexpr double kLowestColor = -2147483648.0;
// The range takes in signed and unsigned 32-bit values, because the same colour may be written
// either way.
constexpr double kHighestColor = 4294967295.0;
// Word's largest font size and line weight, in points.
constexpr double kLargestFontSize = 1638;
constexpr double kHeaviestLine = 1584;

QString hexOf(double value)
{
    // Expects a value that labelNumber has already held within the colour limits. Numbers above
    // 2147483647 wrap to the negative number with the same 32 bits: 4294967295 becomes -1.
    return rgbToHex(qint32(std::llround(value)));
}

} // namespace

float WordLayoutExport::points(float dots) const
{
    // One inch of dots comes out as 72 points.
    return inchesToPoints(m_sheet.dotsToInches(dots));
}

DocxShape& WordLayoutExport::addShape(DocxDocument& doc, DocxGeometry geometry, float left, float top,
                                      float width, float height) const
{
    // Position and size both go from dots to points here, so callers must pass dots; a value
    // already in points would be scaled twice.
    return doc.addShape(geometry, points(left), points(top), points(width), points(height));
}

Status WordLayoutExport::setUpPage(DocxDocument& doc, const QString& paperSize, bool& stop) const
{
    const SheetGeometry& g = m_sheet.geometry();
    office::DocxPageSetup& p = doc.pageSetup();
    p.lineNumbering = false;
    // Any name other than exactly "B5" gives A4. The paper has to be set before the margins, as
    // the bottom and right ones are worked out from the page's height and width.
    p.paper = paperSize == QLatin1String("B5") ? office::DocxPaper::B5 : office::DocxPaper::A4;
    float t = m_sheet.dotsToInches(float(g.marginTop));
    float l = m_sheet.dotsToInches(float(g.marginLeft));
    // What is left of the page below the top margin and the grid, in inches. On a page 11 inches
    // high, a margin of 1 inch and a grid of 9 leave 1 inch.
    float b = pointsToInches(float(p.pageHeight())) - m_sheet.dotsToInches(float(g.marginTop) + g.gridHeight);
    float r = pointsToInches(float(p.pageWidth())) - m_sheet.dotsToInches(float(g.marginLeft) + g.gridWidth);
    // A grid larger than the paper would give a negative margin; it becomes 0 instead.
    for (float* m : {&t, &l, &b, &r})
        if (*m < 0) *m = 0;
    p.landscape = false;
    p.topMargin = inchesToPoints(t);
    p.bottomMargin = inchesToPoints(b);
    p.leftMargin = inchesToPoints(l);
    p.rightMargin = inchesToPoints(r);
    p.gutter = inchesToPoints(0);
    p.headerDistance = p.footerDistance = inchesToPoints(0.5f);
    p.sectionStartsNewPage = true;
    p.verticalAlignment = office::DocxVerticalAlignment::Top;
    p.rightToLeft = false;
    return {};
}

void WordLayoutExport::drawIndexMarks(DocxDocument& doc, const LayoutExportInput& input) const
{
    const SheetGeometry& g = m_sheet.geometry();
    // The same frame that places the corner marks in the SVG export, so both put them at the same
    // sheet positions.
    const std::array<FrameBox<float>, 4> marks =
        MarkFrame<float>::inDots(g).marks(float(input.indexMarkWidth), float(input.indexMarkHeight));
    for (int i = 0; i < 4; ++i) {
        const FrameBox<float>& m = marks[size_t(i)];
        DocxShape& mark = addShape(doc, DocxGeometry::Rectangle, m.x, m.y, m.width, m.height);
        // The names count from 1, Index_1 to Index_4, in the order in which the frame lists the
        // marks.
        mark.name = QStringLiteral("Index_%1").arg(i + 1);
        // Only the first mark is formatted here. It is then handed over as the pattern for the
        // document's default shape properties, and the other three get no formatting of their own.
        if (i == 0) {
            mark.format.fill.visible = true;
            mark.format.fill.color = kBlack;
            setLine(mark, 0.25, kBlack);
            doc.setShapesDefaultProperties(mark);
        }
    }
    // No timeline marks, whatever the input asks: they would stand a grid
    // spacing wide in the grid's first column, over the bubbles of any block
    // placed there.
}

Status WordLayoutExport::drawBubbles(DocxDocument& doc, const ExportBlockElement& block,
                                     const LayoutExportInput& input, bool& stop,
                                     ProgressObserver* progress) const
{
    // A shape code the document has no shape for leaves the block out whole.
    if (block.shape != 0 && block.shape != 1 && block.shape != 2)
        return ExportErrors::invalidCall(
            QStringLiteral("block %1: its shape code %2 is neither a circle (0) nor a box (2)")
                .arg(block.index)
                .arg(block.shape));
    // A stop during the drawing is not an error: the result is still a success, and the caller has
    // to look at the flag.
    drawCells(doc, true, block, input, stop, progress);
    return {};
}

void WordLayoutExport::drawCellBoxes(DocxDocument& doc, const ExportBlockElement& block,
                                     const LayoutExportInput& input, bool& stop,
                                     ProgressObserver* progress) const
{
    // Passing false selects whole cells instead of bubbles, the prefix X_, rectangles whatever the
    // block's shape code, and no labels.
    drawCells(doc, false, block, input, stop, progress);
}

// Shared by bubbles and writing boxes. Each cell becomes one shape that carries its own label as
// text, so a label needs no shape or alignment of its own.
void WordLayoutExport::drawCells(DocxDocument& doc, bool bubbles, const ExportBlockElement& block,
                                 const LayoutExportInput& input, bool& stop, ProgressObserver* progress) const
{
    const int rows = block.rows, columns = block.columns, shape = block.shape;
    const int labelStyle = input.labelStyle;
    const SheetGeometry& g = m_sheet.geometry();
    startProgress(progress, rows * columns);
    // The block's position is stored in twips and has to be turned into dots before the grid can
    // place cells from it.
    const CellGrid<float> cells =
        CellGrid<float>::inDots(g, m_sheet.twipsToDots(block.left), m_sheet.twipsToDots(block.top));
    // Style 1 means magenta outlines with magenta labels, 2 magenta outlines without labels, and 3
    // black outlines with grey labels.
    const bool magenta = labelStyle == 1 || labelStyle == 2;
    const bool labels = bubbles && (labelStyle == 1 || labelStyle == 3);
    // groupBubbles collects shapes by the prefix B_, so the writing boxes need a different one to
    // stay out of the group.
    const QString prefix = bubbles ? QStringLiteral("B_") : QStringLiteral("X_");
    // Shape codes 0 and 1 both give an oval; a rectangle is used for code 2 and for writing boxes.
    const DocxGeometry cellShape = bubbles && shape != 2 ? DocxGeometry::Oval : DocxGeometry::Rectangle;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Looked at before each cell. Cells drawn up to then stay in the document.
            if (stop) {
                hideProgress(progress);
                return;
            }
            const FrameBox<float> place = bubbles ? cells.bubble(r, c) : cells.cellBox(r, c);
            DocxShape& cell = addShape(doc, cellShape, place.x, place.y, place.width, place.height);
            // Block, row and column, the last two from 0: the first bubble in the fourth column of
            // block 2 is B_2_0_3.
            cell.name = prefix + QStringLiteral("%1_%2_%3").arg(block.index).arg(r).arg(c);
            // The first cell sets the look for the block: unfilled, with a line of 0.25 points. It
            // becomes the document's default here, and the remaining cells get no fill or line of
            // their own, so this has to happen before the second cell is added.
            if (r == 0 && c == 0) {
                cell.format.fill.visible = false;
                setLine(cell, 0.25, magenta ? kMagenta : kBlack);
                doc.setShapesDefaultProperties(cell);
            }
            if (labels) {
                office::DocxTextFrame& t = cell.textFrame;
                t.font.name = input.labelFontName;
                // Both size fields are set alike, so that the label has one size whichever of them
                // applies to its characters.
                t.font.size = t.font.sizeBi = input.labelFontSize;
                t.font.color = labelStyle == 1 ? kMagenta : kGrey;
                // A cell without a label gets an empty text and is still drawn.
                t.text = bubbleLabel(block.blockType, r, c, input.numericFromOne).value_or(QString());
                t.marginLeft = t.marginRight = t.marginBottom = 0;
                t.marginTop = 1;
            }
            // Counts cells from 1: with 4 columns, row 2 and column 0 report 2 * 4 + 0 + 1 = 9.
            if (progress) progress->progress(r * columns + c + 1, rows * columns, QString());
        }
    }
    hideProgress(progress);
}

Status WordLayoutExport::drawFieldOutline(DocxDocument& doc, const DotBox& box, int elementIndex) const
{
    // Fill and line are set on this shape itself and the document's defaults are left alone, so
    // outlines do not affect how other shapes look.
    DocxShape& rect = addShape(doc, DocxGeometry::Rectangle, box.x, box.y, box.width, box.height);
    rect.name = QStringLiteral("RECT_%1").arg(elementIndex);
    rect.format.fill.visible = false;
    setLine(rect, 0.25, kBlack);
    return {};
}

// Works in two phases: first the option texts are converted, and the first one that fails ends the
// call; then the box is added and filled from the converted values.
Status WordLayoutExport::addTextLabel(DocxDocument& doc, const DotBox& area, const QString& labelText,
                                      const QString& optionsText, int elementIndex) const
{
    using O = LabelOptions;
    const LabelOptions o = LabelOptions::parse(optionsText);
    // Every item is converted before the shape is added: a label that
    // cannot be drawn leaves nothing of itself in the document.
    std::optional<QString> fill, line;
    double lineWeight = 0;
    // Only the exact text "0" means no background. The colour is read only when it is needed, so a
    // bad colour on an unfilled label does no harm.
    if (o.text(O::BackStyle) != QLatin1String("0")) {
        const Result<double> back = labelNumber(o, O::BackColor, kLowestColor, kHighestColor, elementIndex);
        if (!back) return back.error();
        fill = hexOf(*back);
    }
    if (o.text(O::BorderStyle) != QLatin1String("0")) {
        // The border's weight is read from the slot ToolTipMaxWidth and its colour from
        // ToolTipForeColor; the names of the slots do not tell this. A weight of 0 is accepted.
        const Result<double> weight = labelNumber(o, O::ToolTipMaxWidth, 0, kHeaviestLine, elementIndex);
        if (!weight) return weight.error();
        const Result<double> color =
            labelNumber(o, O::ToolTipForeColor, kLowestColor, kHighestColor, elementIndex);
        if (!color) return color.error();
        lineWeight = *weight;
        line = hexOf(*color);
    }
    // The lower limit is 1 point, so a size of 0 is refused instead of giving text that cannot be
    // seen.
    const Result<double> size = labelNumber(o, O::FontSize, 1, kLargestFontSize, elementIndex);
    if (!size) return size.error();
    const Result<double> fore = labelNumber(o, O::ForeColor, kLowestColor, kHighestColor, elementIndex);
    if (!fore) return fore.error();
    const Result<bool> bold = labelFlag(o, O::FontBold, elementIndex);
    const Result<bool> italic = labelFlag(o, O::FontItalic, elementIndex);
    const Result<bool> underline = labelFlag(o, O::FontUnderline, elementIndex);
    const Result<bool> strike = labelFlag(o, O::FontStrikethrough, elementIndex);
    // All four flags are converted by now, but only the first failure in this order is reported.
    for (const Result<bool>* f : {&bold, &italic, &underline, &strike})
        if (!*f) return f->error();

    DocxShape& box = addShape(doc, DocxGeometry::Rectangle, area.x, area.y, area.width, area.height);
    box.name = QStringLiteral("TextBox%1").arg(elementIndex);
    // fill and line hold a value only when the label asked for a background or a border, so their
    // presence decides what is visible.
    box.format.fill.visible = fill.has_value();
    if (fill) box.format.fill.color = *fill;
    if (line)
        setLine(box, float(lineWeight), *line);
    else
        box.format.line.visible = false;
    doc.setShapesDefaultProperties(box);

    office::DocxTextFrame& t = box.textFrame;
    t.marginLeft = t.marginRight = t.marginTop = t.marginBottom = 0;
    // A label sized to its text prints as typed, one line per line, its box
    // growing where a word processor's letters run wider. A label sized by
    // hand keeps its box, as the canvas draws it: a box grown over the
    // bubbles below would hide them, so what does not fit is cut.
    const Result<bool> autoSize = o.flag(O::AutoSize);
    // A flag that does not convert counts as not sized to the text. Unlike the items above, it
    // does not refuse the label.
    t.wrapsInShape = !(autoSize && *autoSize);
    // The opposite of wrapping: a box either wraps its text and keeps its size, or grows with
    // unwrapped text.
    t.growsWithText = !t.wrapsInShape;
    t.text = labelText;
    t.font.name = o.text(O::FontName);
    t.font.size = t.font.sizeBi = float(*size);
    // A negative number names a system colour and not an RGB value, so the text is printed black.
    t.font.color = *fore < 0 ? kBlack : hexOf(*fore);
    t.font.bold = *bold;
    t.font.italic = *italic;
    t.font.underline = *underline;
    t.font.strikethrough = *strike;

    // 2064 + 4 * vertical (top, middle, bottom) + horizontal (left, centre, right).
    const double code = leadingExportNumber(o.text(O::CaptionAlignment));
    // The range is tested before the conversion to int, so a very large number cannot overflow.
    // Codes outside it give -1, which the next test turns away.
    const int step = code >= 2064 && code <= 2074 ? int(code) - 2064 : -1;
    // Steps 3 and 7 fall between the groups of three and have no horizontal place, and fractions
    // are no codes at all. The text frame then keeps the alignment it came with.
    if (code == std::floor(code) && step >= 0 && step <= 10 && step % 4 <= 2) {
        static const DocxParagraphAlignment across[] = {
            DocxParagraphAlignment::Left, DocxParagraphAlignment::Center, DocxParagraphAlignment::Right};
        static const DocxTextAnchor down[] = {DocxTextAnchor::Top, DocxTextAnchor::Middle,
                                              DocxTextAnchor::Bottom};
        // Example: 2069 is step 5; 5 % 4 = 1 is centre and 5 / 4 = 1 is middle.
        t.alignment = across[step % 4];
        t.anchor = down[step / 4];
    }
    return {};
}

// Puts the bubbles of all blocks into one group. Index marks, writing boxes, field outlines and
// labels have other prefixes and stay outside.
Status WordLayoutExport::groupBubbles(DocxDocument& doc) const
{
    QStringList names;
    for (const QString& name : doc.shapeNames())
        if (name.startsWith(QLatin1String("B_"))) names << name;
    // A group needs at least two members, so a document with no bubble or a single one is left as
    // it is and counts as a success.
    if (names.size() < 2) return {};
    return doc.groupShapes(names);
}

} // namespace vendrel
