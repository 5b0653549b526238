#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <optional>

class QPainter;

namespace vendrel {

// A surface addressed in twips that the layout is drawn on: the designer's
// canvas, a block's own picture, a thumbnail, an image or the printer. It
// keeps the drawing state of such a surface: line style, pen colour, fill
// style and fill colour.
class SheetCanvas
{
public:
    // lineStyle values.
    static constexpr int SolidLine = 0;
    static constexpr int DottedLine = 2;
    // fillStyle values.
    static constexpr int SolidFill = 0;
    static constexpr int NoFill = 1;

    virtual ~SheetCanvas() = default;

    int lineStyle = SolidLine;
    QColor penColor = Qt::black;
    int fillStyle = NoFill;
    QColor fillColor = Qt::black;

    // Clears what was drawn; a background picture stays.
    virtual void clear() = 0;
    // A line in the pen colour and line style.
    virtual void line(const QPointF& from, const QPointF& to) = 0;
    // A box between two corners in the given colour (the pen colour when none):
    // outlined, or filled and outlined.
    virtual void box(const QPointF& corner1, const QPointF& corner2, const std::optional<QColor>& colour,
                     bool filled) = 0;
    // An ellipse about a centre with horizontal and vertical radii, outlined
    // in the given colour and filled as fillStyle and fillColor say.
    virtual void ellipse(const QPointF& centre, double radiusX, double radiusY, const QColor& colour) = 0;
};

// A canvas over a QPainter: one drawing serves a widget, an image, a PDF
// writer or a printer. Lines are one device pixel wide and not smoothed.
class PainterCanvas : public SheetCanvas
{
public:
    // Twips are mapped by the device's logical resolution, so that an inch of
    // the layout is an inch on a printer or an image of any resolution.
    explicit PainterCanvas(QPainter& painter);
    // Twips mapped with explicit device pixels per twip (a zoomed view).
    PainterCanvas(QPainter& painter, double pixelsPerTwipX, double pixelsPerTwipY);

    // What clear leaves: the background colour (white unless set) and picture.
    void setBackground(const QColor& colour, const QImage& picture = QImage());

    void clear() override;
    void line(const QPointF& from, const QPointF& to) override;
    void box(const QPointF& corner1, const QPointF& corner2, const std::optional<QColor>& colour,
             bool filled) override;
    void ellipse(const QPointF& centre, double radiusX, double radiusY, const QColor& colour) override;

    // Device position of a point given in twips.
    QPointF toDevice(const QPointF& twips) const;

private:
    void setPen(const QColor& colour, int style);

    QPainter& m_painter;
    double m_sx;
    double m_sy;
    QColor m_background = Qt::white;
    QImage m_picture;
};

} // namespace vendrel
