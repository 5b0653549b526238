/*
 * Draws a layout's page picture in memory and converts pictures to and from encoded bytes.
 * Coordinates pass from dots to twips, and the canvas scales twips to pixels. drawLayoutThumbnail
 * sizes the white page and leaves its contents to drawLayoutElements, which takes any canvas.
 * Failed encoding comes back as an error, failed decoding as a null image.
 */
#include "designer/LayoutPictures.h"

#include "layout/SheetDrawing.h"
#include "platform/image/Picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

// A twip is 1/1440 inch, so 15 of them to a pixel give 96 pixels per inch.
constexpr double kTwipsPerPixel = 15.0;

Result<QByteArray> encoded(const Picture& picture, const PictureEncoding& encoding, const char* what)
{
    auto bytes = picture.encode(encoding);
    if (!bytes)
        return Error(-1, QStringLiteral("The picture cannot be encoded as %1.").arg(QLatin1String(what)));
    return bytes;
}

} // namespace

// Every type other than 4, 5 and 6 falls to cyan, so a box block of an unlisted type still gets a
// visible outline.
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
            // The pen colour stays on the canvas after the outline, so it is set back to black
            // below; otherwise later blocks could take over this block's colour.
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
    // A grid taller than A4 stretches the page to the grid's height plus 500 twips, about a third
    // of an inch; the width stays that of A4.
    if (gridTwips > heightTwips) heightTwips = std::round(gridTwips + 500);

    // An A4 page comes to 11909 by 16834 twips, which gives 794 by 1122 pixels.
    QImage picture(int(std::lround(widthTwips / kTwipsPerPixel)),
                   int(std::lround(heightTwips / kTwipsPerPixel)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    PainterCanvas canvas(painter, 1 / kTwipsPerPixel, 1 / kTwipsPerPixel);

    // Index marks and blocks only: labels and pictures are not drawn on it.
    drawLayoutElements(canvas, drawing, doc, false);
    // The painter must let go of the image before the image is handed to the caller.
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
    // A page of 794 by 1122 pixels gives 198.5 and 280.5, hence a tile of 198 by 280; the lower
    // bound of 1 keeps a very small picture from losing a side.
    return loaded->rescaled(quarter(loaded->width()), quarter(loaded->height()), RescaleFilter::Box)
        .toImage();
}

} // namespace vendrel
