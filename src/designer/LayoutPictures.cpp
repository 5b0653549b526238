#include "designer/LayoutPictures.h"

#include "layout/SheetDrawing.h"
#include "layout/export/ExportLabels.h"
#include "layout/export/LayoutColors.h"
#include "platform/image/Picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

constexpr double kTwipsPerPixel = 15.0;

Result<QByteArray> encoded(const Picture& picture, const PictureEncoding& encoding, const char* what)
{
    auto bytes = picture.encode(encoding);
    if (!bytes)
        return Error(-1, QStringLiteral("The picture cannot be encoded as %1.").arg(QLatin1String(what)));
    return bytes;
}

// Labels and pictures as printed, on a picture of 96 pixels an inch:
// pictures at their pixel size, labels in their font, colour and alignment.
void drawPrintedElements(QPainter& painter, const LayoutDocument& doc)
{
    const double pixelsPerDot = 96.0 / SheetUnits::DotsPerInch;
    for (const DesignImage& i : doc.images)
        if (!i.picture.isNull())
            painter.drawImage(QRectF(i.left * pixelsPerDot, i.top * pixelsPerDot, i.width, i.height),
                              i.picture);
    for (const DesignLabel& l : doc.labels) {
        const LabelOptions o = LabelOptions::parse(l.options);
        QFont font(o.text(LabelOptions::FontName));
        const double size = o.number(LabelOptions::FontSize).valueOr(12.0);
        font.setPixelSize(std::max(1, int(std::lround(size * 96.0 / 72.0))));
        font.setBold(o.flag(LabelOptions::FontBold).valueOr(false));
        font.setItalic(o.flag(LabelOptions::FontItalic).valueOr(false));
        painter.setFont(font);
        const double fore = o.number(LabelOptions::ForeColor).valueOr(0.0);
        painter.setPen(fore < 0 ? QColor(Qt::black)
                                : QColor(QString(QLatin1Char('#') + rgbToHex(qint32(fore)))));
        const QRectF area(l.left * pixelsPerDot, l.top * pixelsPerDot, l.width * pixelsPerDot,
                          l.height * pixelsPerDot);
        // One line per typed line, as the exports print it: a screen font's
        // letters may run wider than the box, and wrapping them pushed the
        // line's end (a row of underscores) onto a line of its own.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, l.text);
    }
}

} // namespace

QColor boxBlockColour(int blockType)
{
    switch (blockType) {
    case 4:
        return QColor(255, 0, 0);
    case 5:
        return QColor(0, 255, 0);
    case 6:
        return QColor(0, 0, 255);
    default:
        return QColor(0, 255, 255);
    }
}

void drawLayoutElements(SheetCanvas& canvas, const SheetDrawing& drawing, const LayoutDocument& doc,
                        bool designerView)
{
    drawing.drawIndexMarks(canvas, IndexMarkStyle{doc.indexWidth * 3, doc.indexHeight * 3, designerView});
    for (const DesignBlock& b : doc.blocks) {
        if (b.isBoxBlock()) {
            canvas.penColor = boxBlockColour(b.blockType);
            drawing.drawOutline(canvas, DotBox{float(b.left), float(b.top), float(b.columns), float(b.rows)});
            canvas.penColor = Qt::black;
            continue;
        }
        const BlockCells cells{b.rows, b.columns, SheetUnits::dotsToTwips(float(b.left)),
                               SheetUnits::dotsToTwips(float(b.top))};
        if (b.blockType == 7)
            drawing.drawCellBoxes(canvas, cells, 7);
        else
            drawing.drawBubbles(canvas, cells, b.shape);
    }
}

QImage drawLayoutThumbnail(const LayoutDocument& doc)
{
    const SheetGeometry& g = doc.geometry;
    SheetDrawing drawing(SheetUnits(float(kTwipsPerPixel)), g);
    double widthTwips = std::round(8.27 * SheetUnits::TwipsPerInch);
    double heightTwips = std::round(11.69 * SheetUnits::TwipsPerInch);
    const double gridTwips = SheetUnits::dotsToTwips(float(g.gridRows * double(g.spacingY)));
    if (gridTwips > heightTwips) heightTwips = std::round(gridTwips + 500);

    QImage picture(int(std::lround(widthTwips / kTwipsPerPixel)),
                   int(std::lround(heightTwips / kTwipsPerPixel)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    PainterCanvas canvas(painter, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel);

    drawLayoutElements(canvas, drawing, doc, false);
    drawPrintedElements(painter, doc);
    painter.end();
    return picture;
}

Result<QByteArray> encodeGif(const QImage& picture)
{
    if (picture.isNull()) return Error(-1, QStringLiteral("There is no picture to encode."));
    // GIF holds at most 256 colours.
    return encoded(Picture::fromImage(picture).toBits(24).toPalette256(), PictureEncoding::gif(), "GIF");
}

Result<QByteArray> encodePng(const QImage& picture)
{
    if (picture.isNull()) return Error(-1, QStringLiteral("There is no picture to encode."));
    return encoded(Picture::fromImage(picture), PictureEncoding::png(), "PNG");
}

QImage decodePicture(const QByteArray& bytes)
{
    auto loaded = Picture::decode(bytes);
    return loaded ? loaded->toImage() : QImage();
}

QImage decodeThumbnail(const QByteArray& bytes)
{
    auto loaded = Picture::decode(bytes);
    if (!loaded) return {};
    // A quarter of each side, to the nearest pixel (halves to the even one),
    // rescaled before the colour conversion, which then has a sixteenth of
    // the pixels to convert.
    const auto quarter = [](int side) { return std::max(1, int(std::nearbyint(side * 25 / 100.0))); };
    return loaded->rescaled(quarter(loaded->width()), quarter(loaded->height()), RescaleFilter::Box)
        .toImage();
}

} // namespace vendrel
