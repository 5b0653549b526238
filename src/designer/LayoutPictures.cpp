#include "designer/LayoutPictures.h"

#include "layout/SheetDrawing.h"
#include "layout/export/ExportLabels.h"
#include "layout/export/LayoutColors.h"
#include "platform/image/FreeImageHandles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vendrel {

namespace {

constexpr double kTwipsPerPixel = 15.0;

// A 32-bit FreeImage bitmap holding the picture's pixels (Qt's ARGB32 lies
// in memory as FreeImage's BGRA on this platform).
FreeImageBitmap bitmapOf(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    return FreeImageBitmap(FreeImage_ConvertFromRawBits(
        const_cast<BYTE*>(argb.constBits()), argb.width(), argb.height(), int(argb.bytesPerLine()), 32,
        FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE));
}

Result<QByteArray> saveToMemory(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const char* what)
{
    const Error failed(-1, QStringLiteral("The picture cannot be encoded as %1.").arg(QLatin1String(what)));
    if (!bitmap) return failed;
    FreeImageMemory memory(FreeImage_OpenMemory());
    if (!memory || !FreeImage_SaveToMemory(format, bitmap, memory.get(), flags)) return failed;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || size == 0) return failed;
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Stored picture bytes of any format FreeImage reads, as loaded; none when
// they cannot be decoded.
FreeImageBitmap loadFromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return FreeImageBitmap(nullptr);
    FreeImageMemory memory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())),
                                                DWORD(bytes.size())));
    if (!memory) return FreeImageBitmap(nullptr);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return FreeImageBitmap(nullptr);
    return FreeImageBitmap(FreeImage_LoadFromMemory(format, memory.get(), 0));
}

QImage imageOf(FIBITMAP* bitmap)
{
    const int w = int(FreeImage_GetWidth(bitmap)), h = int(FreeImage_GetHeight(bitmap));
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull()) return {};
    // FreeImage keeps the bottom row first.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), FreeImage_GetScanLine(bitmap, h - 1 - y), size_t(w) * 4);
    return out;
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
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l.text);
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
    FreeImageBitmap colour = bitmapOf(picture);
    FreeImageBitmap rgb(colour ? FreeImage_ConvertTo24Bits(colour.get()) : nullptr);
    // GIF holds at most 256 colours.
    FreeImageBitmap indexed(rgb ? FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT) : nullptr);
    return saveToMemory(indexed.get(), FIF_GIF, GIF_DEFAULT, "GIF");
}

Result<QByteArray> encodePng(const QImage& picture)
{
    if (picture.isNull()) return Error(-1, QStringLiteral("There is no picture to encode."));
    FreeImageBitmap bitmap = bitmapOf(picture);
    return saveToMemory(bitmap.get(), FIF_PNG, PNG_Z_DEFAULT_COMPRESSION, "PNG");
}

QImage decodePicture(const QByteArray& bytes)
{
    FreeImageBitmap loaded = loadFromBytes(bytes);
    FreeImageBitmap colour(loaded ? FreeImage_ConvertTo32Bits(loaded.get()) : nullptr);
    return colour ? imageOf(colour.get()) : QImage();
}

QImage decodeThumbnail(const QByteArray& bytes)
{
    FreeImageBitmap loaded = loadFromBytes(bytes);
    if (!loaded) return {};
    // A quarter of each side, to the nearest pixel (halves to the even one),
    // rescaled before the colour conversion, which then has a sixteenth of
    // the pixels to convert.
    const auto quarter = [](unsigned side) { return std::max(1, int(std::nearbyint(side * 25 / 100.0))); };
    FreeImageBitmap small(FreeImage_Rescale(loaded.get(), quarter(FreeImage_GetWidth(loaded.get())),
                                            quarter(FreeImage_GetHeight(loaded.get())), FILTER_BOX));
    FreeImageBitmap colour(small ? FreeImage_ConvertTo32Bits(small.get()) : nullptr);
    return colour ? imageOf(colour.get()) : QImage();
}

} // namespace vendrel
