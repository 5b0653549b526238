/*
 * Draws the layout canvas as graphics items: reading blocks, labels, pictures, question numbers
 * and the sheet behind them. The scene is measured in twips, so the constructors turn dots, pixels
 * or grid counts into twips, and the paint methods either let SheetDrawing work in twips or scale
 * the painter by CanvasTwipsPerPixel to work in pixels. Label looks come from the options text,
 * read through small helpers that supply a fallback for missing values. The sheet item must be
 * given its geometry through setSheet before it paints anything.
 */
#include "designer/ui/CanvasItems.h"

#include "designer/CanvasFrame.h"
#include "designer/ElementSizes.h"
#include "designer/ElementTexts.h"
#include "designer/LayoutPictures.h"
#include "layout/SheetCanvas.h"
#include "layout/SheetDrawing.h"
#include "layout/export/ExportLabels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace vendrel {

namespace {

double twips(double dots)
{
    return SheetUnits::dotsToTwips(float(dots));
}

// A colour stored as the number 0x00BBGGRR; system colours (negative) and
// texts that are no number give the fallback.
QColor storedColour(const LabelOptions& options, LabelOptions::Slot slot, const QColor& fallback)
{
    const auto value = options.number(slot);
    if (!value || *value < 0 || *value > 0xFFFFFF) return fallback;
    // The range check comes first, so the cast sees only 0 to 0xFFFFFF. The lowest byte is red:
    // 0x0080FF gives red 255, green 128 and blue 0, an orange.
    const auto bgr = quint32(*value);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A slot that yields no value counts as switched off.
bool flagOf(const LabelOptions& options, LabelOptions::Slot slot)
{
    const auto value = options.flag(slot);
    return value && *value;
}

QFont labelFont(const LabelOptions& options)
{
    QFont font(options.text(LabelOptions::FontName));
    // Without a number the size is 12 points, which gives 12 * 96 / 72 = 16 pixels. The lower
    // bound of 1 below is needed because QFont does not accept a pixel size of 0.
    const double points = options.number(LabelOptions::FontSize).valueOr(12);
    // Points at 96 pixels an inch, the canvas's scale.
    font.setPixelSize(std::max(1, int(std::lround(points * 96 / 72))));
    font.setBold(flagOf(options, LabelOptions::FontBold));
    font.setItalic(flagOf(options, LabelOptions::FontItalic));
    font.setUnderline(flagOf(options, LabelOptions::FontUnderline));
    font.setStrikeOut(flagOf(options, LabelOptions::FontStrikethrough));
    return font;
}

Qt::Alignment labelAlignment(const LabelOptions& options)
{
    // The codes count from 2064 in steps of 4 for each row down, with the remainder as the place
    // across. 2073 gives 9, so 9 % 4 = 1 is centred and 9 / 4 = 2 is at the bottom. Remainder 3
    // has no place across and would read past the array, so it falls back to left and top, as a
    // code out of range does.
    const int code = int(options.number(LabelOptions::CaptionAlignment).valueOr(2064)) - 2064;
    if (code < 0 || code > 10 || code % 4 == 3) return Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment across[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const Qt::Alignment down[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    return across[code % 4] | down[code / 4];
}

// Texts on the canvas are drawn in screen pixels from a point in twips.
void drawPixelText(QPainter* painter, const QPointF& atTwips, const QFont& font, const QString& text)
{
    painter->save();
    painter->translate(atTwips);
    painter->scale(CanvasTwipsPerPixel, CanvasTwipsPerPixel);
    painter->setFont(font);
    painter->setPen(Qt::black);
    // drawText takes the baseline, so the ascent is added to make the given point the top left
    // corner of the text.
    painter->drawText(QPointF(0, QFontMetricsF(font).ascent()), text);
    painter->restore();
}

QFont captionFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(8); // 6 points
    return font;
}

} // namespace

// Rows and columns mean two things: for a box block they are its height and width in dots, for the
// others they count grid steps. A bubble block of 5 rows and 10 columns is 10 horizontal spacings
// wide and 5 vertical ones high.
BlockItem::BlockItem(int position, const DesignBlock& block, const SheetGeometry& geometry)
    : CanvasElementItem(CanvasElementKind::Block, position), m_block(block), m_geometry(geometry),
      m_size(block.isBoxBlock() ? QSizeF(twips(block.columns), twips(block.rows))
                                : QSizeF(block.columns * double(SheetUnits::dotsToTwips(geometry.spacingX)),
                                         block.rows * double(SheetUnits::dotsToTwips(geometry.spacingY)))),
      m_caption(blockCaption(block.title, block.index))
{
    setToolTip(blockToolTip(block.index, block.title, block.blockType, block.shape));
}

void BlockItem::setSelectedOutline(bool on)
{
    if (m_selected == on) return;
    m_selected = on;
    // The outline is drawn within the item's area, so a repaint is enough and the geometry does
    // not change.
    update();
}

void BlockItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF area = boundingRect();
    painter->fillRect(area, Qt::white);
    SheetDrawing drawing(SheetUnits(float(CanvasTwipsPerPixel)), m_geometry);
    PainterCanvas canvas(*painter, 1, 1);
    if (m_block.isBoxBlock()) {
        const QColor colour = boxBlockColour(m_block.blockType);
        canvas.box({0, 0}, {area.width() - 11, area.height() - 11}, colour, false);
    } else {
        // The cells start at 0, 0 because the painter's origin is already the item's own corner.
        const BlockCells cells{m_block.rows, m_block.columns, 0, 0};
        if (m_block.blockType == 7)
            drawing.drawCellBoxes(canvas, cells, 7);
        else
            drawing.drawBubbles(canvas, cells, m_block.shape);
    }
    // Drawn after the cells, so that they do not cover the caption.
    drawPixelText(painter, QPointF(10, 10), captionFont(), m_caption);
    if (m_selected) {
        QPen dashed(Qt::black, 0, Qt::DashLine);
        // A cosmetic pen keeps its width on screen at any zoom instead of growing with the twips
        // scale.
        dashed.setCosmetic(true);
        painter->setPen(dashed);
        painter->setBrush(Qt::NoBrush);
        // Right and bottom are drawn in by one canvas pixel, so the line stays within the bounds
        // and is erased along with the item.
        painter->drawRect(area.adjusted(0, 0, -CanvasTwipsPerPixel, -CanvasTwipsPerPixel));
    }
}

LabelItem::LabelItem(int position, const DesignLabel& label)
    : CanvasElementItem(CanvasElementKind::Label, position), m_label(label),
      m_size(twips(label.width), twips(label.height))
{
    setToolTip(elementToolTip(label.index, QStringLiteral("LABEL"), LabelElementType));
}

void LabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const LabelOptions options = LabelOptions::parse(m_label.options);
    painter->save();
    // From here on units are pixels, which the font size and border weight are given in; the area
    // is divided back to match.
    painter->scale(CanvasTwipsPerPixel, CanvasTwipsPerPixel);
    const QRectF area(QPointF(), m_size / CanvasTwipsPerPixel);
    if (options.text(LabelOptions::BackStyle).trimmed() == QLatin1String("1"))
        painter->fillRect(area, storedColour(options, LabelOptions::BackColor, Qt::white));
    painter->setFont(labelFont(options));
    painter->setPen(storedColour(options, LabelOptions::ForeColor, Qt::black));
    painter->drawText(area, int(labelAlignment(options)), m_label.text);
    if (options.text(LabelOptions::BorderStyle).trimmed() == QLatin1String("1")) {
        // The border takes its weight from the ToolTipMaxWidth slot and its colour from
        // ToolTipForeColor. The weight is at least 1.
        const double weight = std::max(1.0, options.number(LabelOptions::ToolTipMaxWidth).valueOr(1));
        QPen border(storedColour(options, LabelOptions::ToolTipForeColor, Qt::black), weight);
        border.setJoinStyle(Qt::MiterJoin);
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle shrinks by half the weight: a border of 4
        // is inset by 2 and stays inside the label.
        painter->drawRect(area.adjusted(weight / 2, weight / 2, -weight / 2, -weight / 2));
    }
    painter->restore();
}

// Gives nullopt for a label without the AutoSize flag, whose size does not follow from its text.
std::optional<QSizeF> labelTextSize(const DesignLabel& label)
{
    const LabelOptions options = LabelOptions::parse(label.options);
    if (!flagOf(options, LabelOptions::AutoSize)) return std::nullopt;
    // The size its text takes in print, which every export draws the box at.
    return printedLabelSize(label.text, label.options);
}

// Picture sizes are in canvas pixels, not in dots like those of labels, hence the different
// factor.
ImageItem::ImageItem(int position, const DesignImage& image)
    : CanvasElementItem(CanvasElementKind::Image, position), m_image(image),
      m_size(image.width * CanvasTwipsPerPixel, image.height * CanvasTwipsPerPixel)
{
    setToolTip(elementToolTip(image.index, QStringLiteral("IMAGE"), ImageElementType));
}

void ImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF area = boundingRect();
    if (!m_image.picture.isNull()) {
        painter->drawImage(area, m_image.picture);
        return;
    }
    // Without a picture, a grey area with the image's number marks its place.
    painter->fillRect(area, QColor(0xDD, 0xDD, 0xDD));
    drawPixelText(painter, QPointF(15, 15), captionFont(), QStringLiteral("IMG%1").arg(m_image.index));
}

QuestionNumberItem::QuestionNumberItem(int blockNumber, int questionNumber)
    : QGraphicsSimpleTextItem(QString::number(questionNumber)), m_blockNumber(blockNumber)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11); // 8.25 points
    setFont(font);
    setScale(CanvasTwipsPerPixel);
}

// boundingRect does not include the item's scale, so it is multiplied here. For a block at left
// 300, top 600 and height 400, a number of 150 by 200 twips goes to 150, 700: touching the block's
// left edge and centred on its height.
void QuestionNumberItem::placeBeside(const QRectF& block)
{
    const QSizeF size = boundingRect().size() * CanvasTwipsPerPixel;
    setPos(block.left() - size.width(), block.top() + block.height() / 2 - size.height() / 2);
}

void SheetBackgroundItem::setSheet(const SheetGeometry& geometry, int indexWidth, int indexHeight,
                                   PaperSize paper, const QRectF& extent)
{
    // Qt requires this call before the bounds change, or the scene would keep looking for the item
    // at its old extent.
    prepareGeometryChange();
    m_geometry = geometry;
    m_indexWidth = indexWidth;
    m_indexHeight = indexHeight;
    m_paper = paper;
    m_extent = extent;
    m_shown = !extent.isEmpty();
    update();
}

// A null picture takes the trace away, as paint then skips it. The extent stays the same, so a
// repaint is enough.
void SheetBackgroundItem::setTracePicture(const QImage& picture)
{
    m_trace = picture;
    update();
}

namespace {

// The grid as SheetDrawing draws it, without clearing the whole device.
class WithoutClearing : public SheetCanvas
{
public:
    explicit WithoutClearing(PainterCanvas& inner) : m_inner(inner) {}
    // Clearing would wipe out the white ground and the trace picture painted before the grid.
    void clear() override {}
    void line(const QPointF& a, const QPointF& b) override
    {
        // The drawing code sets styles on this wrapper, so they are copied to the inner canvas
        // before the call; otherwise it would draw with its own old ones.
        m_inner.lineStyle = lineStyle;
        m_inner.penColor = penColor;
        m_inner.line(a, b);
    }
    void box(const QPointF& a, const QPointF& b, const std::optional<QColor>& c, bool filled) override
    {
        m_inner.lineStyle = lineStyle;
        m_inner.box(a, b, c, filled);
    }
    void ellipse(const QPointF& centre, double rx, double ry, const QColor& colour) override
    {
        m_inner.fillStyle = fillStyle;
        m_inner.fillColor = fillColor;
        m_inner.ellipse(centre, rx, ry, colour);
    }

private:
    PainterCanvas& m_inner;
};

} // namespace

void SheetBackgroundItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (!m_shown) return;
    painter->save();
    const QRectF exposed = option->exposedRect.intersected(m_extent);
    painter->setClipRect(exposed);
    painter->fillRect(exposed, Qt::white);
    // The order makes the layers: the trace lies on the white ground and under the grid, paper
    // outlines and index marks. It is drawn at one picture pixel to a canvas pixel, not stretched
    // to the sheet.
    if (!m_trace.isNull()) {
        painter->save();
        painter->scale(CanvasTwipsPerPixel, CanvasTwipsPerPixel);
        painter->drawImage(QPointF(0, 0), m_trace);
        painter->restore();
    }
    SheetDrawing drawing(SheetUnits(float(CanvasTwipsPerPixel)), m_geometry);
    PainterCanvas canvas(*painter, 1, 1);
    WithoutClearing grid(canvas);
    drawing.drawGrid(grid);
    // The grid leaves its last line style and colour on the shared canvas, so both are set again
    // for what follows.
    canvas.lineStyle = SheetCanvas::SolidLine;
    canvas.penColor = Qt::black;
    const QSizeF edge = paperEdge(m_paper), outer = paperOuterBox(m_paper);
    // A paper without an edge size gets no outlines.
    if (!edge.isEmpty()) {
        canvas.box({0, 0}, {outer.width(), outer.height()}, QColor(Qt::black), false);
        canvas.box({0, 0}, {edge.width(), edge.height()}, QColor(255, 0, 255), false);
    }
    drawing.drawIndexMarks(canvas, IndexMarkStyle{m_indexWidth * 3, m_indexHeight * 3, true});
    painter->restore();
}

} // namespace vendrel
