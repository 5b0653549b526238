/*
 * Turns the grid, bubbles, boxes and labels of a sheet layout into named shapes of a document
 * passed in by the caller, which collects the output between calls. Positions in dots, or in twips
 * first turned into dots, go through one helper that converts them to points and adds the shape.
 * Bubble and box blocks share a single cell loop and differ by a flag. Several methods format one
 * shape and make it the document's default for shapes, so the order of drawing matters. Grouping
 * finds the bubbles by name and therefore belongs after the last bubble block.
 */
#include "layout/export/LayoutWordExport.h"

#include "layout/export/ExportLabels.h"
#include "layout/export/LayoutColors.h"

#include <cmath>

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

// Multiplies in double and rounds to float once at the end, so 0.5 inch gives 36 points.
float inchesToPoints(float inches)
{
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

// The colour arrives as a double because label properties are read as numbers; it is rounded to
// the nearest whole value before conversion.
QString hexOf(double value)
{
    return RGB2HexColor(qint32(std::llround(value)));
}

} // namespace

float LayoutWordExport::points(float dots) const
{
    return inchesToPoints(m_omr.PX2IN(dots));
}

// Takes dots and converts all four lengths here, so callers must not convert beforehand. The
// returned reference is to the shape just added, and each caller finishes with it before adding
// the next one.
DocxShape& LayoutWordExport::addShape(DocxDocument& DOC, DocxGeometry geometry, float left, float top,
                                      float width, float height) const
{
    return DOC.addShape(geometry, points(left), points(top), points(width), points(height));
}

Status LayoutWordExport::WordPageSetup(DocxDocument& DOC, const QString& PSIZE, bool& fSTOP) const
{
    const SheetGeometry& g = m_omr.geometry();
    office::DocxPageSetup& p = DOC.pageSetup();
    p.lineNumbering = false;
    // The paper is set before the bottom and right margins are worked out, because those read the
    // page size back from this same setup.
    p.paper = PSIZE == QLatin1String("B5") ? office::DocxPaper::B5 : office::DocxPaper::A4;
    float t = m_omr.PX2IN(float(g.GSHMRGT));
    float l = m_omr.PX2IN(float(g.GSHMRGL));
    // The bottom margin is what remains of the page height below the grid: page height less top
    // margin less grid height. The right margin follows the same way from the width.
    float b = pointsToInches(float(p.pageHeight())) - m_omr.PX2IN(float(g.GSHMRGT) + g.GGRIDHT);
    float r = pointsToInches(float(p.pageWidth())) - m_omr.PX2IN(float(g.GSHMRGL) + g.GGRIDWD);
    // A grid reaching past the page edge would give a negative margin; it becomes 0 instead.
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

void LayoutWordExport::WordDrawEdges(DocxDocument& DOC, int PRINTTEXT, bool& fSTOP, int IW, int IH,
                                     bool MULTIINDEX) const
{
    const SheetGeometry& g = m_omr.geometry();
    // The centres lie half a cell outside the grid on both axes. With a left margin of 100 dots
    // and cells 20 wide, the left centres are at 90; a mark 10 wide then starts at 85.
    const float left = float(g.GSHMRGL) - g.GBXDISTH / 2;
    const float right = float(g.GSHMRGL) + g.GGRIDWD + g.GBXDISTH / 2;
    const float top = float(g.GSHMRGT) - g.GBXDISTV / 2;
    const float bottom = float(g.GSHMRGT) + g.GGRIDHT + g.GBXDISTV / 2;
    const struct
    {
        float x, y;
    } centres[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int i = 0; i < 4; ++i) {
        DocxShape& mark = addShape(DOC, DocxGeometry::Rectangle, centres[i].x - float(IW) / 2,
                                   centres[i].y - float(IH) / 2, float(IW), float(IH));
        mark.name = QStringLiteral("Index_%1").arg(i + 1);
        // Only the first mark is formatted. The other three get no fill or line here and rely on
        // the defaults taken from it, so this must happen before the second mark is added.
        if (i == 0) {
            mark.format.fill.visible = true;
            mark.format.fill.color = kBlack;
            setLine(mark, 0.25, kBlack);
            DOC.setShapesDefaultProperties(mark);
        }
    }
}

void LayoutWordExport::WordPrintBubbles(DocxDocument& DOC, int ROWS, int COLS, float SX, float SY,
                                        int PRINTTEXT, int SHAPE, int BTYPE, bool& fSTOP,
                                        ExportProgress* PGBAR, int OTO9, const QString& TLBLFN, int TLBLSZ,
                                        int Index) const
{
    printCells(DOC, true, ROWS, COLS, SX, SY, PRINTTEXT, SHAPE, BTYPE, fSTOP, PGBAR, OTO9, TLBLFN, TLBLSZ,
               Index);
}

void LayoutWordExport::WordPrintBox(DocxDocument& DOC, int ROWS, int COLS, float SX, float SY, int PRINTTEXT,
                                    int SHAPE, int BTYPE, bool& fSTOP, ExportProgress* PGBAR, int Index) const
{
    // The label arguments are placeholders: the shared loop writes labels for bubbles only, and it
    // ignores SHAPE for boxes as well.
    printCells(DOC, false, ROWS, COLS, SX, SY, PRINTTEXT, SHAPE, BTYPE, fSTOP, PGBAR, 0, QString(), 0, Index);
}

void LayoutWordExport::printCells(DocxDocument& DOC, bool bubbles, int ROWS, int COLS, float SX, float SY,
                                  int PRINTTEXT, int SHAPE, int BTYPE, bool& fSTOP, ExportProgress* PGBAR,
                                  int OTO9, const QString& TLBLFN, int TLBLSZ, int Index) const
{
    const QString procedure = bubbles ? QStringLiteral("WordPrintBubbles") : QStringLiteral("WordPrintBox");
    const SheetGeometry& g = m_omr.geometry();
    startProgress(PGBAR, ROWS * COLS);
    // A box is as large as its cell, so neighbouring boxes touch; a bubble has its own smaller or
    // larger size and is centred in the cell below.
    const float w = bubbles ? float(g.GBUBWD) : g.GBXDISTH;
    const float h = bubbles ? float(g.GBUBHT) : g.GBXDISTV;
    const float x0 = m_omr.TW2PX(SX);
    const float y0 = m_omr.TW2PX(SY);
    const bool magenta = PRINTTEXT == 1 || PRINTTEXT == 2;
    const bool labels = bubbles && (PRINTTEXT == 1 || PRINTTEXT == 3);
    const QString prefix = bubbles ? QStringLiteral("B_") : QStringLiteral("X_");
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            // A stop takes effect between cells: those already drawn stay in the document, and the
            // progress indicator is hidden on this path too.
            if (fSTOP) {
                hideProgress(PGBAR);
                return;
            }
            float left = x0 + float(c) * g.GBXDISTH;
            float top = y0 + float(r) * g.GBXDISTV;
            DocxGeometry geometry = DocxGeometry::Rectangle;
            if (bubbles) {
                // Half the difference goes on each side: a bubble 14 dots wide in a cell of 20
                // starts 3 dots in.
                left += (g.GBXDISTH - w) / 2;
                top += (g.GBXDISTV - h) / 2;
                if (SHAPE == 0 || SHAPE == 1) {
                    geometry = DocxGeometry::Oval;
                } else if (SHAPE != 2) {
                    // No shape was added, so there is nothing to name.
                    ShowExportError(ExportErrors::objectNotSet(), procedure);
                    // Setting the caller's flag makes later blocks that receive it stop at their
                    // first cell. An unknown SHAPE is met at the first cell, so nothing of this
                    // block is added; a block without cells never reports it.
                    fSTOP = true;
                    hideProgress(PGBAR);
                    return;
                }
            }
            DocxShape& cell = addShape(DOC, geometry, left, top, w, h);
            // Index 3, row 0, column 1 gives "B_3_0_1" for a bubble. WordFinalize selects by the
            // "B_" prefix, so changing it here alone would leave the bubbles ungrouped.
            cell.name = prefix + QStringLiteral("%1_%2_%3").arg(Index).arg(r).arg(c);
            // Outline and fill are set on the first cell and made the default for the rest of the
            // block. This also replaces defaults left by the index marks or an earlier block, such
            // as a solid fill.
            if (r == 0 && c == 0) {
                cell.format.fill.visible = false;
                setLine(cell, 0.25, magenta ? kMagenta : kBlack);
                DOC.setShapesDefaultProperties(cell);
            }
            // Text settings are written on every labelled cell rather than left to the defaults,
            // since the character changes with row and column; a cell without a label gets empty
            // text.
            if (labels) {
                office::DocxTextFrame& t = cell.textFrame;
                t.font.name = TLBLFN;
                t.font.size = t.font.sizeBi = TLBLSZ;
                t.font.color = PRINTTEXT == 1 ? kMagenta : kGrey;
                t.text = bubbleLabel(BTYPE, r, c, OTO9 != 0).value_or(QString());
                t.marginLeft = t.marginRight = t.marginBottom = 0;
                t.marginTop = 1;
            }
            if (PGBAR) PGBAR->setValue(PGBAR->value() + 1);
        }
    }
    hideProgress(PGBAR);
}

Status LayoutWordExport::WordPrintRectangle(DocxDocument& DOC, float left, float top, float width,
                                            float height, int PRINTTEXT, int Index) const
{
    DocxShape& rect = addShape(DOC, DocxGeometry::Rectangle, left, top, width, height);
    rect.name = QStringLiteral("RECT_%1").arg(Index);
    // Formatted directly without touching the document's defaults, so drawing a field outline does
    // not affect shapes added later.
    rect.format.fill.visible = false;
    setLine(rect, 0.25, kBlack);
    return {};
}

Status LayoutWordExport::WordTextBox(DocxDocument& DOC, float left, float top, float width, float height,
                                     const QString& TXT, const QString& OPTS, int Index) const
{
    using O = LabelOptions;
    const LabelOptions o = LabelOptions::parse(OPTS);
    // The box is added before its properties are read, so an error returned further down leaves it
    // in the document, partly formatted.
    DocxShape& box = addShape(DOC, DocxGeometry::Rectangle, left, top, width, height);
    box.name = QStringLiteral("TextBox%1").arg(Index);

    // Only the exact text "0" means transparent; with anything else BackColor must be readable or
    // the call fails. BorderStyle works the same way for the border.
    if (o.text(O::BackStyle) == QLatin1String("0")) {
        box.format.fill.visible = false;
    } else {
        const Result<double> back = o.number(O::BackColor);
        if (!back) return back.error();
        box.format.fill.color = hexOf(*back);
        box.format.fill.visible = true;
    }
    if (o.text(O::BorderStyle) == QLatin1String("0")) {
        box.format.line.visible = false;
    } else {
        // The border's weight and colour come from the two ToolTip properties, despite their
        // names.
        const Result<double> weight = o.number(O::ToolTipMaxWidth);
        if (!weight) return weight.error();
        const Result<double> color = o.number(O::ToolTipForeColor);
        if (!color) return color.error();
        setLine(box, float(*weight), hexOf(*color));
    }
    DOC.setShapesDefaultProperties(box);

    office::DocxTextFrame& t = box.textFrame;
    t.marginLeft = t.marginRight = t.marginTop = t.marginBottom = 0;
    t.text = TXT;
    t.font.name = o.text(O::FontName);
    const Result<double> size = o.number(O::FontSize);
    if (!size) return size.error();
    t.font.size = t.font.sizeBi = float(*size);
    const Result<double> fore = o.number(O::ForeColor);
    if (!fore) return fore.error();
    // A negative colour value is not converted but written as black.
    t.font.color = *fore < 0 ? kBlack : hexOf(*fore);
    const Result<bool> bold = o.flag(O::FontBold);
    const Result<bool> italic = o.flag(O::FontItalic);
    const Result<bool> underline = o.flag(O::FontUnderline);
    const Result<bool> strike = o.flag(O::FontStrikethrough);
    // All four flags are checked before one is applied; the first failure in this order is
    // returned.
    for (const Result<bool>* f : {&bold, &italic, &underline, &strike})
        if (!*f) return f->error();
    t.font.bold = *bold;
    t.font.italic = *italic;
    t.font.underline = *underline;
    t.font.strikethrough = *strike;

    // 2064 + 4 * vertical (top, middle, bottom) + horizontal (left, centre, right).
    const double code = leadingNumber(o.text(O::CaptionAlignment));
    const int step = int(code) - 2064;
    // Code 2069 gives step 5: 5 % 4 = 1 is centre and 5 / 4 = 1 is middle. Steps 3 and 7 have no
    // horizontal meaning and are rejected, as are fractions and values out of range, which also
    // keeps both table indexes within bounds. A rejected code leaves alignment and anchor as they
    // were.
    if (code == std::floor(code) && step >= 0 && step <= 10 && step % 4 <= 2) {
        static const DocxParagraphAlignment across[] = {
            DocxParagraphAlignment::Left, DocxParagraphAlignment::Center, DocxParagraphAlignment::Right};
        static const DocxTextAnchor down[] = {DocxTextAnchor::Top, DocxTextAnchor::Middle,
                                              DocxTextAnchor::Bottom};
        t.alignment = across[step % 4];
        t.anchor = down[step / 4];
    }
    return {};
}

Status LayoutWordExport::WordFinalize(DocxDocument& DOC) const
{
    QStringList names;
    for (const QString& name : DOC.shapeNames())
        if (name.startsWith(QLatin1String("B_"))) names << name;
    // With fewer than two bubbles there is nothing to group, and that counts as success.
    if (names.size() < 2) return {};
    return DOC.groupShapes(names);
}

} // namespace vendrel
