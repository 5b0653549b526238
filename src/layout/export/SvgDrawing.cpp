/*
 * Keeps a one-page drawing in memory as flat lists of layers, shapes and groups, and turns it into
 * SVG text on request. The create calls all go through addShape, which puts the shape on the layer
 * active at that moment, so activateLayer has to come before the shapes meant for a layer.
 * Everything is addressed by index, so a shape can still be restyled through shape() after it was
 * grouped. toSvg changes nothing in the drawing: it hands the layers, bottom first, to SvgWriter,
 * which turns drawing coordinates into page coordinates and writes the elements.
 */
#include "layout/export/SvgDrawing.h"

#include "layout/export/ExportSupport.h"
#include "platform/office/DocxDocument.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

const QString nsSvg = QStringLiteral("http://www.w3.org/2000/svg");
const QString nsInkscape = QStringLiteral("http://www.inkscape.org/namespaces/inkscape");
const QString nsSodipodi = QStringLiteral("http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd");

// Example: mm(210) is 210 / 25.4 * 300, about 2480.3 units, the width of A4.
constexpr double mm(double millimetres)
{
    return millimetres / 25.4 * SvgDrawing::UnitsPerInch;
}

QString num(double v)
{
    // Rounding leftovers around zero become a plain 0, which also keeps "-0" and values such as
    // 1e-13 out of the attributes.
    if (std::abs(v) < 1e-9) v = 0;
    return QString::number(v, 'g', 10);
}

QString colour(const CmykColor& c)
{
    return QLatin1Char('#') + rgbToHex(c.toRgb());
}

// Writes one layer after another to a stream that toSvg has already opened. It holds only
// references, so the drawing and the stream must outlive it.
class SvgWriter
{
public:
    SvgWriter(const SvgDrawing& d, QXmlStreamWriter& x) : doc(d), w(x) {}

    void layer(const SvgDrawing::Layer& l, int number)
    {
        w.writeStartElement(nsSvg, "g");
        w.writeAttribute("id", QStringLiteral("layer%1").arg(number));
        w.writeAttribute(nsInkscape, "groupmode", "layer");
        w.writeAttribute(nsInkscape, "label", office::xmlSafeText(l.name));
        for (int item : l.items) {
            // Undoes the coding of Layer::items: 4 is shape 4, -1 is group 0 and -3 is group 2.
            // The shift by one is needed because group 0 could not be told from shape 0 by its
            // sign.
            if (item >= 0)
                shape(doc.shape(item));
            else
                group(doc.group(-item - 1));
        }
        w.writeEndElement();
    }

private:
    const SvgDrawing& doc;
    QXmlStreamWriter& w;

    // The origin is measured from the page's centre, SVG's from the top-left corner, hence the
    // half page. On a new Letter drawing, 2550 units wide, the origin is -1275 and x(0) gives 0.
    double x(double v) const { return doc.pageWidth / 2 + doc.drawingOriginX + v; }
    // Subtracts because SVG's y grows downwards. With the origin at the page's top edge
    // (drawingOriginY = pageHeight / 2) this comes down to -v, so a point at -200 lies 200 units
    // below the top.
    double y(double v) const { return doc.pageHeight / 2 - (doc.drawingOriginY + v); }

    void group(const SvgDrawing::Group& g)
    {
        w.writeStartElement(nsSvg, "g");
        if (g.locked) w.writeAttribute(nsSodipodi, "insensitive", "true");
        for (int s : g.shapes)
            shape(doc.shape(s));
        w.writeEndElement();
    }

    // Writes attributes into the start tag that is still open, so it has to run after the element
    // was started and before any characters or child elements.
    void paint(const SvgDrawing::Shape& s)
    {
        w.writeAttribute("fill", s.fill ? colour(*s.fill) : QStringLiteral("none"));
        if (s.outlineWidth > 0) {
            w.writeAttribute("stroke", colour(s.outlineColor));
            w.writeAttribute("stroke-width", num(s.outlineWidth));
        } else {
            w.writeAttribute("stroke", "none");
        }
        if (s.locked) w.writeAttribute(nsSodipodi, "insensitive", "true");
    }

    void shape(const SvgDrawing::Shape& s)
    {
        // The corners may come in either order. Sorting them first keeps width, height and radii
        // from turning negative, which SVG does not allow.
        const double left = x(std::min(s.left, s.right)), right = x(std::max(s.left, s.right));
        // The larger drawing y is the upper edge on the page. With the origin at the page's top
        // edge, top -200 and bottom -230 become 200 and 230, a height of 30.
        const double top = y(std::max(s.top, s.bottom)), bottom = y(std::min(s.top, s.bottom));
        switch (s.kind) {
        case SvgDrawing::ShapeKind::Rectangle:
            w.writeEmptyElement(nsSvg, "rect");
            w.writeAttribute("x", num(left));
            w.writeAttribute("y", num(top));
            w.writeAttribute("width", num(right - left));
            w.writeAttribute("height", num(bottom - top));
            paint(s);
            break;
        case SvgDrawing::ShapeKind::Ellipse:
            w.writeEmptyElement(nsSvg, "ellipse");
            w.writeAttribute("cx", num((left + right) / 2));
            w.writeAttribute("cy", num((top + bottom) / 2));
            w.writeAttribute("rx", num((right - left) / 2));
            w.writeAttribute("ry", num((bottom - top) / 2));
            paint(s);
            break;
        case SvgDrawing::ShapeKind::Text:
            text(s);
            break;
        }
    }

    void text(const SvgDrawing::Shape& s)
    {
        double tx = x(s.left), ty = y(s.bottom);
        // Alignment 3 is the one value that centres the text on its x; other values leave SVG's
        // default, where the text starts there.
        bool middle = s.alignment == 3;
        // The target is looked up when writing, not when the text was made, so the label follows
        // later changes to the shape it is centred on. An axis without its centred flag keeps the
        // text's own position.
        if (s.alignedTo >= 0) {
            const SvgDrawing::Shape& target = doc.shape(s.alignedTo);
            if (s.centredAcross) {
                tx = x((target.left + target.right) / 2);
                middle = true;
            }
            if (s.centredDown) {
                // The baseline goes half a capital's height below the
                // centre, so that the letter or digit sits in the middle.
                // (dominant-baseline would say so too, but renderers such as
                // Qt's ignore it.)
                const double fontUnits = s.fontSize / 72.0 * SvgDrawing::UnitsPerInch;
                // Added after y() has flipped the axis, so it moves the baseline down the page.
                // For 12 point text, fontUnits is 50 and the shift is 0.7 * 50 / 2 = 17.5 units.
                ty = y((target.top + target.bottom) / 2) + SvgDrawing::CapHeightPerEm * fontUnits / 2;
            }
        }
        w.writeStartElement(nsSvg, "text");
        w.writeAttribute("x", num(tx));
        w.writeAttribute("y", num(ty));
        w.writeAttribute("font-family", office::xmlSafeText(s.fontName));
        // Points to document units.
        w.writeAttribute("font-size", num(s.fontSize / 72.0 * SvgDrawing::UnitsPerInch));
        if (s.bold) w.writeAttribute("font-weight", "bold");
        if (s.italic) w.writeAttribute("font-style", "italic");
        if (middle) w.writeAttribute("text-anchor", "middle");
        paint(s);
        w.writeCharacters(office::xmlSafeText(s.text));
        w.writeEndElement();
    }
};

// A rectangle or ellipse with the corners as given.
SvgDrawing::Shape boxShape(SvgDrawing::ShapeKind kind, double left, double top, double right, double bottom)
{
    SvgDrawing::Shape s;
    s.kind = kind;
    s.left = left;
    s.top = top;
    s.right = right;
    s.bottom = bottom;
    return s;
}

} // namespace

QList<SvgDrawing::PageSize> SvgDrawing::standardPageSizes()
{
    // The order matters: the constructor's default first page is entry 0, here Letter with 2550 by
    // 3300 units.
    return {{true, QStringLiteral("Letter"), 8.5 * UnitsPerInch, 11 * UnitsPerInch},
            {true, QStringLiteral("A4"), mm(210), mm(297)},
            {true, QStringLiteral("A5"), mm(148), mm(210)},
            {true, QStringLiteral("B5 (JIS)"), mm(182), mm(257)}};
}

SvgDrawing::SvgDrawing(QList<PageSize> pageSizes, QStringList layerNames, PageSize initialPage)
    : pageWidth(initialPage.width), pageHeight(initialPage.height), m_pageSizes(std::move(pageSizes))
{
    // There is at least one layer from here on, which activeLayer() relies on: m_active starts at
    // 0 and is used without a check.
    if (layerNames.isEmpty()) layerNames << QStringLiteral("Layer 1");
    for (const QString& name : layerNames)
        m_layers.push_back(Layer{name, {}, false});
    // The origin starts at the page's bottom-left corner.
    drawingOriginX = -pageWidth / 2;
    drawingOriginY = -pageHeight / 2;
}

// Does not make the new layer active. The returned reference points into a vector and may dangle
// after the next createLayer.
SvgDrawing::Layer& SvgDrawing::createLayer(const QString& name)
{
    m_layers.push_back(Layer{name, {}, false});
    return m_layers.back();
}

Status SvgDrawing::activateLayer(const QString& name)
{
    for (size_t i = 0; i < m_layers.size(); ++i) {
        // With duplicate names the first, lowest layer wins. When no name matches, the active
        // layer stays as it was.
        if (m_layers[i].name == name) {
            m_active = i;
            return {};
        }
    }
    return ExportErrors::subscriptOutOfRange();
}

// The only place where shapes are added. m_shapes, m_shapeLayer and m_shapeGroup grow together, so
// one index fits all three. Growing m_shapes can move the shapes, so a reference from shape() must
// not be kept across a create call.
int SvgDrawing::addShape(Shape s)
{
    m_shapes.push_back(std::move(s));
    const int index = int(m_shapes.size()) - 1;
    activeLayer().items.push_back(index);
    m_shapeLayer.push_back(int(m_active));
    m_shapeGroup.push_back(-1);
    return index;
}

int SvgDrawing::createRectangle(double left, double top, double right, double bottom)
{
    return addShape(boxShape(ShapeKind::Rectangle, left, top, right, bottom));
}

int SvgDrawing::createEllipse(double left, double top, double right, double bottom)
{
    return addShape(boxShape(ShapeKind::Ellipse, left, top, right, bottom));
}

int SvgDrawing::createText(double left, double bottom, const QString& text, const QString& fontName,
                           double fontSize, bool bold, bool italic, int alignment)
{
    Shape s;
    s.kind = ShapeKind::Text;
    // A text has no extent here: both corners fall on the start of its baseline.
    s.left = s.right = left;
    s.top = s.bottom = bottom;
    s.text = text;
    s.fontName = fontName;
    s.fontSize = fontSize;
    s.bold = bold;
    s.italic = italic;
    s.alignment = alignment;
    // Set explicitly because a plain Shape is unfilled with an outline of 1 unit; the text would
    // otherwise be drawn as hollow letters.
    s.fill = CmykColor{0, 0, 0, 100};
    s.outlineWidth = 0;
    return addShape(s);
}

Result<int> SvgDrawing::groupShapes(const std::vector<int>& shapes)
{
    if (shapes.empty()) return ExportErrors::objectNotSet();
    // Every shape knows its layer and group, so the check and the regrouping
    // take one pass over the shapes and one over the layer.
    const int layer =
        shapes.front() >= 0 && shapes.front() < shapeCount() ? m_shapeLayer[size_t(shapes.front())] : -1;
    std::vector<char> chosen(m_shapes.size(), 0);
    for (int s : shapes) {
        // The tests run left to right, so the lookups are reached only with a valid index. A first
        // shape out of range leaves layer at -1 but is refused here, before layer is used as an
        // index. A shape listed twice is refused through chosen. Up to this point nothing has been
        // changed, so a refusal leaves the drawing intact.
        if (s < 0 || s >= shapeCount() || m_shapeLayer[size_t(s)] != layer || m_shapeGroup[size_t(s)] >= 0 ||
            chosen[size_t(s)])
            return ExportErrors::invalidCall(QStringLiteral("the shapes cannot be grouped"));
        chosen[size_t(s)] = 1;
    }
    Group g;
    const int index = int(m_groups.size());
    auto& items = m_layers[size_t(layer)].items;
    std::vector<int> kept;
    // Cannot wrap below zero: the shapes are distinct, ungrouped and on this layer, so the layer
    // has at least as many items.
    kept.reserve(items.size() - shapes.size() + 1);
    // Walks the layer instead of the caller's list, so the group keeps the drawing order. Items
    // {0, 1, 2, 3} with shapes {2, 0} chosen become {1, -1, 3} for the first group, which then
    // holds {0, 2}.
    for (int item : items) {
        if (item >= 0 && chosen[size_t(item)]) {
            g.shapes.push_back(item);
            // The group takes the place of the topmost of its shapes.
            if (g.shapes.size() == shapes.size()) kept.push_back(-(index + 1));
        } else {
            kept.push_back(item);
        }
    }
    items = std::move(kept);
    for (int s : g.shapes)
        m_shapeGroup[size_t(s)] = index;
    m_groups.push_back(std::move(g));
    return index;
}

QByteArray SvgDrawing::toSvg() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Declared before the root element is started, so that the declarations land on it and the
    // later elements and attributes use these prefixes.
    w.writeDefaultNamespace(nsSvg);
    w.writeNamespace(nsInkscape, QStringLiteral("inkscape"));
    w.writeNamespace(nsSodipodi, QStringLiteral("sodipodi"));
    w.writeStartElement(nsSvg, "svg");
    w.writeAttribute("version", "1.1");
    // The size in millimetres together with the view box in units fixes the scale: Letter comes
    // out as 215.9mm by 279.4mm over "0 0 2550 3300", so one unit prints as 1/300 inch.
    w.writeAttribute("width", num(pageWidth / UnitsPerInch * 25.4) + QStringLiteral("mm"));
    w.writeAttribute("height", num(pageHeight / UnitsPerInch * 25.4) + QStringLiteral("mm"));
    w.writeAttribute("viewBox", QStringLiteral("0 0 %1 %2").arg(num(pageWidth), num(pageHeight)));
    SvgWriter svg(*this, w);
    int number = 1;
    // SVG paints later elements over earlier ones, so writing the layers in list order puts the
    // last one on top.
    for (const Layer& l : m_layers)
        svg.layer(l, number++);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace vendrel
