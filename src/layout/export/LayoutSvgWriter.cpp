/*
 * Builds an SVG page as text, piece by piece, in pixels at 90 to the inch. Each add operation
 * forms its elements in a fragment of its own and appends the text to the shared body only when it
 * is complete, so a stopped or failed one leaves no trace there. The order of the calls is the
 * painting order, later pieces lying over earlier ones. The end of the first style sheet is
 * remembered, because finish slips the background picture in at that place. Finishing also adds
 * the page header, empties the body and works a single time.
 */
#include "layout/export/LayoutSvgWriter.h"

#include "layout/export/ExportLabels.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <cmath>

namespace vendrel {

namespace {

const QString kCR = QStringLiteral("\r");
constexpr double kDotsToPixels = 0.3; // 90 / 300

// Rounds to the given significant digits and writes the value as a plain
// decimal: what a shortest decimal form gives within the page's range, and
// no exponent outside it either.
QString plainNumber(double value, int significantDigits)
{
    // SVG has no notation for an infinity or a NaN, so such a value becomes 0.
    if (!std::isfinite(value)) return QStringLiteral("0");
    // The shortest form already, unless it took an exponent.
    QString text = QString::number(value, 'g', significantDigits);
    // The 'g' format drops trailing zeros by itself. A tiny negative value can come out as "-0",
    // which is written as plain 0.
    if (!text.contains(QLatin1Char('e'))) return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    // The magnitude is taken from the rounded value, since rounding can add a digit: 9999999.6 at
    // 7 digits becomes 1e+07, whose magnitude is 7 and not 6.
    const double rounded = QString::number(value, 'g', significantDigits).toDouble();
    if (rounded == 0) return QStringLiteral("0");
    const int magnitude = int(std::floor(std::log10(std::fabs(rounded))));
    // Decimals are counted so that the significant digits survive: 0.00001234567 has magnitude -5,
    // and 7 - 1 + 5 gives 11 decimals. A large value would give a negative count, which is held at
    // 0.
    const int decimals = std::max(0, significantDigits - 1 - magnitude);
    text = QString::number(rounded, 'f', decimals);
    // Zeros may be cut only behind a decimal point; without this test 10000000 would shrink to 1.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Converts dots at 300 to the inch and rounds to a whole pixel, a half going to the even
// neighbour: 25 dots are 7.5 and give 8, 15 dots are 4.5 and give 4. The result is 16 bits wide.
qint16 roundedPixels(double dots)
{
    return qint16(roundHalfEven(dots * kDotsToPixels));
}

QString px(const QString& number)
{
    return number + QStringLiteral("px");
}

// A fragment of the document built by its own stream writer, so that a
// block stopped half-way is simply dropped.
class Fragment
{
public:
    // The stream writer holds a pointer to the text of this same object and writes into it as it
    // goes.
    Fragment() : m_xml(&m_text) {}
    QXmlStreamWriter& xml() { return m_xml; }
    // Ends an open start tag as any content does, so an element's attributes have to be written
    // before it.
    void cr() { m_xml.writeCharacters(kCR); }
    // Values are written as given: the public operations clear what
    // callers hand in (xmlSafeText); what the writer forms itself is safe.
    void attribute(const QString& name, const QString& value) { m_xml.writeAttribute(name, value); }
    void callerAttribute(const QString& name, const QString& value) { attribute(name, xmlSafeText(value)); }
    // Leaves an empty value out altogether, so that what the style sheet or the enclosing group
    // sets still applies.
    void optionalAttribute(const QString& name, const QString& value)
    {
        if (!value.isEmpty()) attribute(name, value);
    }
    void paint(const SvgPaint& p)
    {
        optionalAttribute(QStringLiteral("fill"), xmlSafeText(p.fill));
        optionalAttribute(QStringLiteral("stroke"), xmlSafeText(p.stroke));
        optionalAttribute(QStringLiteral("stroke-width"), xmlSafeText(p.strokeWidth));
    }
    // Leaves the group open; whoever starts it has to call end once its children are written.
    void startGroup(const QString& id, const QString& cssClass)
    {
        m_xml.writeStartElement(QStringLiteral("g"));
        attribute(QStringLiteral("id"), id);
        attribute(QStringLiteral("class"), cssClass);
        cr();
    }
    // Adds the unit to the four numbers but leaves the element open, so that paint attributes can
    // still follow, as addRect does. The caller ends it.
    void rect(const QString& id, const QString& x, const QString& y, const QString& w, const QString& h)
    {
        m_xml.writeStartElement(QStringLiteral("rect"));
        attribute(QStringLiteral("id"), id);
        attribute(QStringLiteral("x"), px(x));
        attribute(QStringLiteral("y"), px(y));
        attribute(QStringLiteral("width"), px(w));
        attribute(QStringLiteral("height"), px(h));
    }
    // Ends the open element and, with a line break, writes one after it.
    void end(bool lineBreak = true)
    {
        m_xml.writeEndElement();
        if (lineBreak) cr();
    }
    // Complete only when each started element has been ended; until then closing tags are lacking.
    const QString& text() const { return m_text; }

private:
    // Has to stay declared before the writer: members are initialised in this order, and the
    // writer is given the address of this string.
    QString m_text;
    QXmlStreamWriter m_xml;
};

// The id of a cell: the block's id, a word, the row, "c" and the column.
QString cellId(const QString& blockId, const QString& word, int row, int column)
{
    // Rows and columns count from 0 as in the loops: block "b3" with the word "r", row 0 and
    // column 2 gives "b3r0c2". The word "tr" keeps the id of a cell's character apart from that of
    // its bubble.
    return blockId + word + QString::number(row) + QLatin1Char('c') + QString::number(column);
}

QString style(const QString& cssClass, const QString& rule)
{
    return kCR + QLatin1Char('.') + cssClass + QStringLiteral(" {") + rule + QStringLiteral(" }");
}

// A font size in points as a length of the page's own units (90 to the
// inch). Written in points, renderers disagree: librsvg turns a point into
// pixels at the dots per inch it renders at and then scales the page's units
// on top, so at 300 dpi its letters came out three times too big and spilled
// over the bubbles; a unit-less length means the same everywhere.
QString fontSizeInPageUnits(double points)
{
    // The default label size of 5 points becomes 6.25px.
    return plainNumber(points * 90.0 / 72.0, 7) + QStringLiteral("px");
}

QString textStyle(const QString& cssClass, const QString& colour, const QString& font, int size)
{
    // The three values go in with a single arg call, so a percent sign followed by a digit in the
    // font name is not taken for a place to fill.
    return style(cssClass, QStringLiteral("fill: %1; font-family:%2; font-size:%3;")
                               .arg(colour, font, fontSizeInPageUnits(size)));
}

// The class of a bubble block's character group: magenta only where the
// characters print in the drop-out colour, black in every other mode.
QString characterClass(BubblePrintMode mode)
{
    return mode == BubblePrintMode::MagentaWithCharacters ? QStringLiteral("gtxtmgt")
                                                          : QStringLiteral("gtxtblk");
}

Error tooManyCells()
{
    return Error(6, QStringLiteral("Overflow"));
}

// The cell count a progress indicator takes: a 16-bit product.
Status startCells(ProgressObserver* progress, int rows, int columns)
{
    // Without an observer nothing is counted, so the limit does not apply either.
    if (!progress) return {};
    // Multiplied in 64 bits, so that the product cannot wrap before it is tested. 181 x 181 cells
    // make 32761 and pass, 182 x 182 make 33124 and are refused.
    const qint64 cells = qint64(rows) * qint64(columns);
    if (cells > 32767 || cells < -32768) return tooManyCells();
    startProgress(progress, int(cells));
    return {};
}

void step(ProgressObserver* progress, int done, int total)
{
    if (progress) progress->progress(done, total, QString());
}

// Gives an empty array when the picture cannot be encoded; both callers test for that before they
// write an image element.
QByteArray pngBytes(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return {};
    return bytes;
}

} // namespace

// Margins and bubble sizes become whole pixels, while the spacing and the grid size keep their
// fractions. A spacing is multiplied by the cell number, so rounding it would add up: 25 dots are
// 7.5 pixels, and with 8 instead the twentieth step would be 10 pixels off.
SvgSheetGeometry SvgSheetGeometry::fromSheet(const SheetGeometry& g)
{
    SvgSheetGeometry s;
    s.sheetId = qint32(g.sheetId);
    s.title = g.title;
    s.marginLeft = roundedPixels(g.marginLeft);
    s.marginTop = roundedPixels(g.marginTop);
    s.spacingX = float(double(g.spacingX) * kDotsToPixels);
    s.spacingY = float(double(g.spacingY) * kDotsToPixels);
    s.gridWidth = float(double(g.gridWidth) * kDotsToPixels);
    s.gridHeight = float(double(g.gridHeight) * kDotsToPixels);
    s.bubbleWidth = roundedPixels(g.bubbleWidth);
    s.bubbleHeight = roundedPixels(g.bubbleHeight);
    return s;
}

QString svgNumber(float value)
{
    return plainNumber(double(value), 7);
}

QString svgNumber(double value)
{
    return plainNumber(value, 15);
}

// A cell without a label gives an empty string, not an error.
QString svgBubbleCharacter(int blockType, int row, int column, bool numericFromOne)
{
    return bubbleLabel(blockType, row, column, numericFromOne).value_or(QString());
}

// A scale of 0, a negative one or a NaN fails the comparison and is replaced by 15 twips to the
// pixel, which keeps the division in twipsToPixels from running into zero.
LayoutSvgWriter::LayoutSvgWriter(const SvgSheetGeometry& geometry, float twipsPerPixel)
    : m_geometry(geometry), m_twipsPerPixel(twipsPerPixel > 0 ? twipsPerPixel : 15.0f)
{
}

// The corner comes from the block, the spacing and the bubble size from the sheet. The grid is
// held in double, and its results are narrowed to float only when a coordinate is written.
CellGrid<double> LayoutSvgWriter::cellsAt(float leftTwips, float topTwips) const
{
    const SvgSheetGeometry& g = m_geometry;
    return {double(twipsToPixels(leftTwips)),
            double(twipsToPixels(topTwips)),
            double(g.spacingX),
            double(g.spacingY),
            double(g.bubbleWidth),
            double(g.bubbleHeight)};
}

float LayoutSvgWriter::twipsToPixels(float twips) const
{
    // The division gives screen pixels, and 0.9375 is 90 / 96, the step from 96 to the inch to the
    // page's 90. At 15 twips to the pixel, 1440 twips (one inch) are 96 and then 90.
    return float(double(twips) * 0.9375 / double(m_twipsPerPixel));
}

// Writes each class twice, once in black and once in magenta, so that the blocks choose their
// colour by class name alone. The names here have to match those the groups are started with.
void LayoutSvgWriter::addStyles(const QString& fontName, int fontSize)
{
    const QString font = xmlSafeText(fontName);
    const QString rules =
        style(QStringLiteral("gidxblk"),
              QStringLiteral("fill: #000000; stroke: #000000; stroke-width: .3px;")) +
        style(QStringLiteral("gboxblk"), QStringLiteral("fill: none; stroke: #000000; stroke-width: .3px;")) +
        style(QStringLiteral("gbblblk"), QStringLiteral("fill: none; stroke: #000000; stroke-width: .3px;")) +
        textStyle(QStringLiteral("gtxtblk"), QStringLiteral("#000000"), font, fontSize) +
        style(QStringLiteral("gidxmgt"),
              QStringLiteral("fill: #FF00FF; stroke: #FF00FF; stroke-width: .3px;")) +
        style(QStringLiteral("gboxmgt"), QStringLiteral("fill: none; stroke: #FF00FF; stroke-width: .3px;")) +
        style(QStringLiteral("gbblmgt"), QStringLiteral("fill: none; stroke: #FF00FF; stroke-width: .3px;")) +
        textStyle(QStringLiteral("gtxtmgt"), QStringLiteral("#FF00FF"), font, fontSize);
    Fragment f;
    f.xml().writeStartElement(QStringLiteral("defs"));
    f.cr();
    f.xml().writeStartElement(QStringLiteral("style"));
    f.attribute(QStringLiteral("type"), QStringLiteral("text/css"));
    f.xml().writeCharacters(rules);
    f.cr();
    f.end();
    f.xml().writeEndElement();
    m_body += f.text();
    // Marks the place behind the closed defs element where finish puts the background. A second
    // style sheet does not move it.
    if (m_afterStyles < 0) m_afterStyles = m_body.size();
    m_body += kCR;
}

void LayoutSvgWriter::addIndexMarks(float width, float height)
{
    const SvgSheetGeometry& g = m_geometry;
    // The size is scaled from 96 to 90 pixels an inch and then made smaller by the line width of
    // .3px, because a stroke lies half outside its edge. A width of 20 gives 18.75 - 0.3 = 18.45,
    // which paints 18.75 wide. A width of 0 or less is passed on unchanged.
    const float w = width > 0 ? float(double(width) * 0.9375 - 0.3) : width;
    const float h = height > 0 ? float(double(height) * 0.9375 - 0.3) : height;
    const MarkFrame<double> frame{double(g.marginLeft), double(g.marginTop), double(g.gridWidth),
                                  double(g.gridHeight), double(g.spacingX),  double(g.spacingY)};
    const std::array<FrameBox<double>, 4> marks = frame.marks(w, h);

    Fragment f;
    f.startGroup(QStringLiteral("gIndexs"), QStringLiteral("gidxblk"));
    // The ids count from 1, in the order in which the frame hands out its marks: index1 to index4.
    for (size_t i = 0; i < marks.size(); ++i) {
        f.rect(QStringLiteral("index%1").arg(i + 1), svgNumber(float(marks[i].x)),
               svgNumber(float(marks[i].y)), svgNumber(w), svgNumber(h));
        f.end();
    }
    f.end();
    m_body += f.text();
}

// The coordinates are ready-made text and get only the unit added, so they have to be plain
// numbers in page pixels. All strings are cleared for XML before they reach the document.
void LayoutSvgWriter::addRect(const QString& id, const QString& x, const QString& y, const QString& width,
                              const QString& height, const SvgPaint& paint)
{
    Fragment f;
    f.rect(xmlSafeText(id), xmlSafeText(x), xmlSafeText(y), xmlSafeText(width), xmlSafeText(height));
    f.paint(paint);
    f.end();
    m_body += f.text();
}

// An empty font name, font size, paint value or style leaves its attribute out. The style
// parameter hides the helper function of the same name within this body.
void LayoutSvgWriter::addText(const QString& id, const QString& text, const QString& x, const QString& y,
                              const QString& fontName, const QString& fontSize, const SvgPaint& paint,
                              const QString& style)
{
    Fragment f;
    f.xml().writeStartElement(QStringLiteral("text"));
    f.callerAttribute(QStringLiteral("id"), id);
    f.callerAttribute(QStringLiteral("x"), px(x));
    f.callerAttribute(QStringLiteral("y"), px(y));
    if (!fontName.isEmpty()) f.callerAttribute(QStringLiteral("font-family"), fontName);
    if (!fontSize.isEmpty()) {
        bool number = false;
        const double points = fontSize.toDouble(&number);
        // A plain number is taken as points and converted, so "12" becomes 15px. Other text cannot
        // be converted and is written with "pt" behind it.
        f.callerAttribute(QStringLiteral("font-size"),
                          number ? fontSizeInPageUnits(points) : fontSize + QStringLiteral("pt"));
    }
    f.paint(paint);
    f.optionalAttribute(QStringLiteral("style"), xmlSafeText(style));
    f.xml().writeCharacters(xmlSafeText(text));
    f.end();
    m_body += f.text();
}

// Returns false, with the body unchanged, when there is no picture, when a side rounds to 0 or
// when the PNG cannot be made.
bool LayoutSvgWriter::addImage(const QString& id, const QImage& picture, const QString& x, const QString& y,
                               double width96, double height96)
{
    // The sizes come in pixels at 96 to the inch: 200 become 187.5 and are rounded to 188.
    const int w = int(roundHalfEven(width96 * 90.0 / 96.0));
    const int h = int(roundHalfEven(height96 * 90.0 / 96.0));
    if (picture.isNull() || w <= 0 || h <= 0) return false;
    // One pixel format whatever the picture was held in, so that a picture
    // reloaded from its stored PNG writes the same document.
    QImage scaled = picture.convertToFormat(QImage::Format_ARGB32)
                        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // PNG states its resolution per metre: 90 / 0.0254 is about 3543.3, stored as 3543.
    const int dotsPerMetre = int(std::lround(90.0 / 0.0254));
    scaled.setDotsPerMeterX(dotsPerMetre);
    scaled.setDotsPerMeterY(dotsPerMetre);
    const QByteArray png = pngBytes(scaled);
    if (png.isEmpty()) return false;

    Fragment f;
    f.xml().writeStartElement(QStringLiteral("image"));
    f.callerAttribute(QStringLiteral("id"), id);
    f.callerAttribute(QStringLiteral("x"), px(x));
    f.callerAttribute(QStringLiteral("y"), px(y));
    f.attribute(QStringLiteral("width"), px(QString::number(w)));
    f.attribute(QStringLiteral("height"), px(QString::number(h)));
    f.attribute(QStringLiteral("xlink:href"),
                QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    f.end();
    m_body += f.text();
    return true;
}

// Draws the cells as touching rectangles, each as wide and high as the spacing. With no rows or
// columns the group is still written, but empty.
Status LayoutSvgWriter::addCellBlock(const QString& id, int rows, int columns, float leftTwips,
                                     float topTwips, bool& stop, ProgressObserver* progress)
{
    // A refused count also raises the stop flag, so that a caller who looks at the flag alone ends
    // too. The progress display is taken down on every way out of this method.
    if (Status started = startCells(progress, rows, columns); !started) {
        stop = true;
        hideProgress(progress);
        return started;
    }
    const SvgSheetGeometry& g = m_geometry;
    const CellGrid<double> cells = cellsAt(leftTwips, topTwips);
    const QString safeId = xmlSafeText(id);
    const QString width = svgNumber(g.spacingX), height = svgNumber(g.spacingY);
    Fragment f;
    f.startGroup(safeId, QStringLiteral("gboxblk"));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Tested before every cell. The fragment is thrown away on return, so a stopped block
            // is missing as a whole, and a stop counts as success because the caller already knows
            // of it.
            if (stop) {
                hideProgress(progress);
                return {};
            }
            const FramePoint<double> corner = cells.cell(r, c);
            f.rect(cellId(safeId, QStringLiteral("r"), r, c), svgNumber(float(corner.x)),
                   svgNumber(float(corner.y)), width, height);
            f.end();
            // Cells are counted from 1 along the rows: with 3 columns, row 1 and column 2 give 1 *
            // 3 + 2 + 1 = 6.
            step(progress, r * columns + c + 1, rows * columns);
        }
    }
    f.end();
    m_body += f.text();
    hideProgress(progress);
    return {};
}

// Fills two groups in a single pass over the cells, one for the outlines and one for the
// characters, and appends them in that order so that the characters lie on top. A stop or a
// refused count drops both.
Status LayoutSvgWriter::addBubbleBlock(const SvgBubbleBlock& b, bool& stop, ProgressObserver* progress)
{
    if (Status started = startCells(progress, b.rows, b.columns); !started) {
        stop = true;
        hideProgress(progress);
        return started;
    }
    const SvgSheetGeometry& g = m_geometry;
    // The mode is split into two independent questions, whether the outlines are magenta and
    // whether characters are printed; a mode that matches neither test gives black outlines
    // without characters.
    const bool magenta =
        b.mode == BubblePrintMode::MagentaWithCharacters || b.mode == BubblePrintMode::Magenta;
    const bool characters =
        b.mode == BubblePrintMode::MagentaWithCharacters || b.mode == BubblePrintMode::Characters;
    const CellGrid<double> cells = cellsAt(b.leftTwips, b.topTwips);
    // The bubbles are placed from their own corners and centres, not from the cells'.
    const CellGrid<double> corners = cells.movedBy(cells.bubbleInsetX(), cells.bubbleInsetY());
    const CellGrid<double> centres = cells.movedBy(cells.cellWidth / 2, cells.cellHeight / 2);

    const QString id = xmlSafeText(b.id);
    // Divided by 2.0 and not by 2, so that an odd size keeps its half: a bubble 7 pixels wide has
    // a radius of 3.5.
    const QString radiusX = px(svgNumber(g.bubbleWidth / 2.0)), radiusY = px(svgNumber(g.bubbleHeight / 2.0));

    Fragment bubbles, texts;
    bubbles.startGroup(id, magenta ? QStringLiteral("gbblmgt") : QStringLiteral("gbblblk"));
    texts.startGroup(id + QLatin1Char('t'), characterClass(b.mode));
    for (int r = 0; r < b.rows; ++r) {
        for (int c = 0; c < b.columns; ++c) {
            if (stop) {
                hideProgress(progress);
                return {};
            }
            const QString bubbleId = cellId(id, QStringLiteral("r"), r, c);
            const FramePoint<double> centre = centres.cell(r, c);
            const float cx = float(centre.x), cy = float(centre.y);
            // Stays 0, 0 for a shape code other than 0, 1 and 2, which draws no outline but still
            // gets its line break and text element.
            float bubbleX = 0, bubbleY = 0;
            if (b.shape == 0 || b.shape == 1) {
                bubbles.xml().writeStartElement(QStringLiteral("ellipse"));
                bubbles.attribute(QStringLiteral("id"), bubbleId);
                bubbles.attribute(QStringLiteral("cx"), px(svgNumber(cx)));
                bubbles.attribute(QStringLiteral("cy"), px(svgNumber(cy)));
                bubbles.attribute(QStringLiteral("rx"), radiusX);
                bubbles.attribute(QStringLiteral("ry"), radiusY);
                bubbles.end(false);
                bubbleX = cx;
                bubbleY = cy;
            } else if (b.shape == 2) {
                // An ellipse is placed by its centre but a rectangle by its corner, hence the
                // second grid.
                const FramePoint<double> corner = corners.cell(r, c);
                bubbleX = float(corner.x);
                bubbleY = float(corner.y);
                bubbles.rect(bubbleId, svgNumber(bubbleX), svgNumber(bubbleY), svgNumber(int(g.bubbleWidth)),
                             svgNumber(int(g.bubbleHeight)));
                bubbles.end(false);
            }
            bubbles.cr();

            QString character;
            float tx = bubbleX, ty = bubbleY;
            if (characters) {
                character = svgBubbleCharacter(b.blockType, r, c, b.numericFromOne);
                // SVG places text by its left end and its baseline, so the character is moved half
                // a font size left of the centre and as much below it. With size 5 and a centre at
                // 100, 200 it starts at 97.5, 202.5.
                tx = float(centre.x - b.fontSize / 2.0);
                ty = float(centre.y + b.fontSize / 2.0);
            }
            // Written even when the mode prints no characters, with empty content and at the
            // bubble's own position, so that each cell has its text element and id in every mode.
            texts.xml().writeStartElement(QStringLiteral("text"));
            texts.attribute(QStringLiteral("id"), cellId(id, QStringLiteral("tr"), r, c));
            texts.attribute(QStringLiteral("x"), px(svgNumber(tx)));
            texts.attribute(QStringLiteral("y"), px(svgNumber(ty)));
            texts.xml().writeCharacters(character);
            texts.end();
            step(progress, r * b.columns + c + 1, b.rows * b.columns);
        }
    }
    bubbles.end(false);
    texts.end(false);
    m_body += bubbles.text();
    m_body += kCR;
    m_body += texts.text();
    m_body += kCR;
    hideProgress(progress);
    return {};
}

QByteArray LayoutSvgWriter::finish(const QImage& background)
{
    // The body is given up at the end of the first call, so a second one returns an empty array
    // instead of a page without content.
    if (m_finished) return {};
    m_finished = true;
    QString image;
    if (!background.isNull() && background.width() > 0) {
        // The background as wide as the page: each side p percent of its
        // size, p = the page's width in percent of the picture's.
        const double percent = PageWidth * 100.0 / background.width();
        // Both sides use the same percentage, so the picture keeps its proportions up to rounding.
        // A picture twice as wide as the page has 50 percent, and a height of 2100 becomes 1050.
        const int w = int(roundHalfEven(roundHalfEven(percent * background.width()) / 100.0));
        const int h = int(roundHalfEven(roundHalfEven(percent * background.height()) / 100.0));
        // A very flat picture can round to a height of 0 and is not scaled then. With no PNG the
        // page is written without a background.
        const QByteArray png =
            w > 0 && h > 0
                ? pngBytes(background.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                : QByteArray();
        if (!png.isEmpty())
            image =
                QStringLiteral("\r\n<image id=\"image%1\" x=\"0px\" y=\"0px\" width=\"%2px\" height=\"%3px\" "
                               "xlink:href=\"data:image/png;base64,%4\" />")
                    .arg(m_geometry.sheetId)
                    .arg(w)
                    .arg(h)
                    .arg(QString::fromLatin1(png.toBase64()));
    }
    // The page is A4 in millimetres, drawn in pixels at 90 an inch: a page
    // given in pixels alone prints at 96 an inch, 93.75 % of the paper.
    const QString header =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
                       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                       "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n"
                       "<svg id=\"%1\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
                       "xmlns=\"http://www.w3.org/2000/svg\"  xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                       "width=\"210mm\" height=\"297mm\" viewBox=\"0 0 744.09448 1052.3622\" "
                       "version=\"1.1\">\r\n")
            .arg(m_geometry.sheetId);
    // The background goes right after the style sheet, behind everything else.
    const qsizetype split = image.isEmpty() ? m_body.size() : std::max<qsizetype>(0, m_afterStyles);
    // With no picture the whole body counts as the first part. With a picture but no style sheet
    // the place is held at 0, right behind the header.
    QByteArray out = header.toUtf8();
    out.reserve(out.size() + m_body.size() * 3 / 2 + image.size() + 16);
    // The body is cut before it is encoded, because the place was counted in characters of the
    // string and not in UTF-8 bytes.
    out += QStringView(m_body).left(split).toUtf8();
    out += image.toUtf8();
    out += QStringView(m_body).mid(split).toUtf8();
    out += "</svg>";
    // Frees the text as well, which can be large when pictures are embedded.
    m_body.clear();
    m_body.squeeze();
    return out;
}

} // namespace vendrel
