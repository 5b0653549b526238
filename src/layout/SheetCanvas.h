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
    // DrawStyle values.
    static constexpr int vbSolid = 0;
    static constexpr int vbDot = 2;
    // FillStyle values.
    static constexpr int vbFSSolid = 0;
    static constexpr int vbFSTransparent = 1;

    virtual ~SheetCanvas() = default;

    int DrawStyle = vbSolid;
    QColor ForeColor = Qt::black;
    int FillStyle = vbFSTransparent;
    QColor FillColor = Qt::black;

    // Clears what was drawn; a background picture stays.
    virtual void Cls() = 0;
    // A line in the pen colour and line style.
    virtual void Line(const QPointF& from, const QPointF& to) = 0;
    // A box between two corners in the given colour (the pen colour when none):
    // outlined, or filled and outlined.
    virtual void Box(const QPointF& corner1, const QPointF& corner2, const std::optional<QColor>& colour,
                     bool filled) = 0;
    // An ellipse about a centre with horizontal and vertical radii, outlined
    // in the given colour and filled as FillStyle and FillColor say.
    virtual void Ellipse(const QPointF& centre, double radiusX, double radiusY, const QColor& colour) = 0;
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

    // What Cls leaves: the background colour (white unless set) and picture.
    void setBackground(const QColor& colour, const QImage& picture = QImage());

    void Cls() override;
    void Line(const QPointF& from, const QPointF& to) override;
    void Box(const QPointF& corner1, const QPointF& corner2, const std::optional<QColor>& colour,
             bool filled) override;
    void Ellipse(const QPointF& centre, double radiusX, double radiusY, const QColor& colour) override;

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
