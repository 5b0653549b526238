/*
 * Carries out the SheetCanvas calls on a QPainter, scaling twips to device pixels on the way. Line
 * style, pen colour and fill are read from the public fields at each call, so a change affects
 * only what is drawn afterwards. The painter is held by reference and must outlive the canvas.
 */
#include "layout/SheetCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace vendrel {

namespace {
double pixelsPerTwip(int logicalDpi)
{
    // An inch has 1440 twips. Without a usable resolution, 96 dpi is assumed, which makes a pixel
    // 15 twips.
    return logicalDpi > 0 ? logicalDpi / 1440.0 : 96.0 / 1440.0;
}
} // namespace

PainterCanvas::PainterCanvas(QPainter& painter)
    : m_painter(painter), m_sx(pixelsPerTwip(painter.device() ? painter.device()->logicalDpiX() : 0)),
      m_sy(pixelsPerTwip(painter.device() ? painter.device()->logicalDpiY() : 0))
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

PainterCanvas::PainterCanvas(QPainter& painter, double pixelsPerTwipX, double pixelsPerTwipY)
    : m_painter(painter), m_sx(pixelsPerTwipX), m_sy(pixelsPerTwipY)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void PainterCanvas::setBackground(const QColor& colour, const QImage& picture)
{
    // Nothing is painted here; the new background shows at the next clear().
    m_background = colour;
    m_picture = picture;
}

QPointF PainterCanvas::toDevice(const QPointF& twips) const
{
    return {twips.x() * m_sx, twips.y() * m_sy};
}

void PainterCanvas::setPen(const QColor& colour, int style)
{
    QPen pen(colour);
    pen.setWidth(0); // cosmetic: one device pixel whatever the scale
    pen.setCosmetic(true);
    pen.setStyle(style == DottedLine ? Qt::DotLine : Qt::SolidLine);
    m_painter.setPen(pen);
}

void PainterCanvas::clear()
{
    const QPaintDevice* device = m_painter.device();
    if (!device) return;
    // Resetting the transform makes the fill cover the whole device in its own pixels, and
    // restore() gives the caller's transform back.
    m_painter.save();
    m_painter.resetTransform();
    m_painter.fillRect(QRect(0, 0, device->width(), device->height()), m_background);
    if (!m_picture.isNull()) m_painter.drawImage(QPoint(0, 0), m_picture);
    m_painter.restore();
}

void PainterCanvas::line(const QPointF& from, const QPointF& to)
{
    setPen(penColor, lineStyle);
    m_painter.drawLine(toDevice(from), toDevice(to));
}

void PainterCanvas::box(const QPointF& corner1, const QPointF& corner2, const std::optional<QColor>& colour,
                        bool filled)
{
    const QColor c = colour.value_or(penColor);
    // Normalizing lets the two corners come in either order.
    const QRectF r = QRectF(toDevice(corner1), toDevice(corner2)).normalized();
    if (filled) m_painter.fillRect(r, c);
    setPen(c, lineStyle);
    // drawRect would also fill with the painter's current brush, so an outline needs the brush
    // removed first.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(r);
}

void PainterCanvas::ellipse(const QPointF& centre, double radiusX, double radiusY, const QColor& colour)
{
    setPen(colour, lineStyle);
    if (fillStyle == SolidFill)
        m_painter.setBrush(fillColor);
    else
        m_painter.setBrush(Qt::NoBrush);
    m_painter.drawEllipse(toDevice(centre), radiusX * m_sx, radiusY * m_sy);
    m_painter.setBrush(Qt::NoBrush);
}

} // namespace vendrel
