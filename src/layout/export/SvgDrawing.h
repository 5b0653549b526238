#pragma once

#include "layout/export/LayoutColors.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vendrel {

// A one-page vector drawing with named layers, shapes, groups and CMYK
// colours, built the way a drawing program's document is driven, and written
// as SVG. Lengths are document units; the unit is 1/300 inch, so a sheet dot
// is one unit. Shapes are given in drawing coordinates: from the drawing
// origin, with y growing upwards.
class SvgDrawing
{
public:
    static constexpr double UnitsPerInch = 300.0;
    // Height of a capital letter or digit in ems, for placing a label's
    // baseline so that it sits centred in its bubble.
    static constexpr double CapHeightPerEm = 0.7;

    struct PageSize
    {
        bool builtIn = true;
        QString name;
        double width = 0, height = 0;
    };

    enum class ShapeKind
    {
        Rectangle,
        Ellipse,
        Text
    };

    struct Shape
    {
        ShapeKind kind = ShapeKind::Rectangle;
        // Rectangle and ellipse: the corners as given; text: left and baseline in left, bottom.
        double left = 0, top = 0, right = 0, bottom = 0;
        std::optional<CmykColor> fill; // none: not filled
        double outlineWidth = 1.0;     // 0: no outline
        CmykColor outlineColor{0, 0, 0, 100};
        bool locked = false;
        // Text.
        QString text;
        QString fontName;
        double fontSize = 0; // points
        bool bold = false, italic = false;
        int alignment = 0;
        int alignedTo = -1; // the shape the text is centred on, or -1
        bool centredAcross = false, centredDown = false;
    };

    struct Group
    {
        std::vector<int> shapes;
        bool locked = false;
    };

    // A layer holds shapes and groups in drawing order (later ones on top):
    // a shape as its index, a group as -(index + 1).
    struct Layer
    {
        QString name;
        std::vector<int> items;
        bool master = false;
    };

    // A new drawing: the page sizes it offers, its layers and its first page size.
    explicit SvgDrawing(QList<PageSize> pageSizes = standardPageSizes(),
                        QStringList layerNames = {QStringLiteral("Layer 1")},
                        PageSize initialPage = standardPageSizes().value(0));
    static QList<PageSize> standardPageSizes();

    // The page and its properties.
    const QList<PageSize>& pageSizes() const { return m_pageSizes; }
    double pageWidth = 0, pageHeight = 0;
    int orientation = 0;
    bool printExportBackground = false;
    double bleed = 0;
    int background = 0;
    int unit = 1;
    int rulerHUnits = 1, rulerVUnits = 1;
    // Where the drawing origin lies, measured from the page's centre (y upwards).
    double drawingOriginX = 0, drawingOriginY = 0;

    // Layers of the page, bottom first.
    const std::vector<Layer>& layers() const { return m_layers; }
    Layer& createLayer(const QString& name);
    // Makes the layer of that name active; fails when there is none.
    Status activateLayer(const QString& name);
    const Layer& activeLayer() const { return m_layers[m_active]; }
    Layer& activeLayer() { return m_layers[m_active]; }

    // New shapes go on the active layer; each call returns the new shape's index.
    int createRectangle(double left, double top, double right, double bottom);
    int createEllipse(double left, double top, double right, double bottom);
    int createText(double left, double bottom, const QString& text, const QString& fontName, double fontSize,
                   bool bold, bool italic, int alignment);

    Shape& shape(int index) { return m_shapes[size_t(index)]; }
    const Shape& shape(int index) const { return m_shapes[size_t(index)]; }
    int shapeCount() const { return int(m_shapes.size()); }
    Group& group(int index) { return m_groups[size_t(index)]; }
    const Group& group(int index) const { return m_groups[size_t(index)]; }
    int groupCount() const { return int(m_groups.size()); }

    // Groups the shapes, which must all lie ungrouped on one layer, in the
    // place of the topmost of them; returns the group's index.
    Result<int> groupShapes(const std::vector<int>& shapes);

    // The page as an SVG document: the page is the view box, layers are
    // named layer groups, colours are shown as RGB.
    QByteArray toSvg() const;

private:
    int addShape(Shape s);

    QList<PageSize> m_pageSizes;
    std::vector<Layer> m_layers;
    size_t m_active = 0;
    std::vector<Shape> m_shapes;
    std::vector<Group> m_groups;
    std::vector<int> m_shapeLayer; // the layer each shape was created on
    std::vector<int> m_shapeGroup; // the group each shape belongs to, or -1
};

} // namespace vendrel
