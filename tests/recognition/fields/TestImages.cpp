/*
 * Builds synthetic greyscale pages for tests: text lines, framed character boxes and barcodes are
 * rendered as separate images, which can be pasted onto a blank sheet and then degraded to
 * resemble a scan. Qt drawing goes through a QImage that fromQImage turns into a GreyImage, while
 * barcodes are written straight into one. Level 0 is black and 255 is white throughout. Text and
 * box rendering use QFont and QPainter, so a QGuiApplication must exist first.
 */
#include "TestImages.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace vendrel::testimages {

GreyImage blank(int width, int height, int dpi, std::uint8_t level)
{
    GreyImage g;
    g.width = width;
    g.height = height;
    g.dpi = dpi;
    g.pixels.assign(std::size_t(width) * std::size_t(height), level);
    return g;
}

GreyImage fromQImage(const QImage& image, int dpi)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Copying goes row by row because QImage pads each scanline to a multiple of four bytes: a
    // 5-pixel row occupies 8, so one block copy would skew the picture.
    GreyImage g = blank(grey.width(), grey.height(), dpi);
    for (int y = 0; y < g.height; ++y)
        std::copy_n(grey.constScanLine(y), g.width, g.row(y));
    return g;
}

// Overwrites without blending, so the white background of a part also erases what lay beneath it.
// Pixels falling outside the sheet are dropped, which makes negative or overhanging positions
// valid.
void paste(GreyImage& sheet, const GreyImage& part, int x, int y)
{
    for (int py = 0; py < part.height; ++py)
        for (int px = 0; px < part.width; ++px)
            if (x + px >= 0 && y + py >= 0 && x + px < sheet.width && y + py < sheet.height)
                sheet.row(y + py)[x + px] = part.row(py)[px];
}

void fill(GreyImage& image, int x, int y, int width, int height, std::uint8_t level)
{
    // Clipping the loop bounds keeps writes inside the image: x = -2 with width 5 fills columns 0
    // to 2.
    for (int py = std::max(0, y); py < std::min(image.height, y + height); ++py)
        for (int px = std::max(0, x); px < std::min(image.width, x + width); ++px)
            image.row(py)[px] = level;
}

GreyImage scanned(const GreyImage& image, double noiseSigma, int jpegQuality, unsigned seed)
{
    // A fixed seed replays the same noise sequence, so a test sees the same image on each run with
    // the same standard library.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noiseSigma);
    QImage blurred(image.width, image.height, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height; ++y) {
        uchar* out = blurred.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            // Averages the 3x3 neighbourhood, dividing by the neighbours actually present (4 in a
            // corner of a larger image) so that borders don't darken. One black pixel among eight
            // white ones gives 2040 / 9, or 227 before noise.
            int sum = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
                    sum += image.row(sy)[sx];
                    ++n;
                }
            out[x] = uchar(std::clamp(int(std::lround(double(sum) / n + noise(random))), 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    blurred.save(&buffer, "JPG", jpegQuality);
    QImage back;
    back.loadFromData(jpeg, "JPG");
    // If the JPEG can't be decoded, the blurred and noisy image is returned without compression
    // artefacts.
    return fromQImage(back.isNull() ? blurred : back, image.dpi);
}

QFont testFont(int pixelSize, bool handLike)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    if (handLike) {
        font.setBold(true);
        font.setStyle(QFont::StyleOblique);
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

GreyImage text(const QString& line, const QFont& font, int dpi)
{
    const QFontMetrics metrics(font);
    const int margin = 6;
    QImage image(metrics.horizontalAdvance(line) + 2 * margin, metrics.height() + 2 * margin,
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, not the top edge, hence the added ascent.
    painter.drawText(margin, margin + metrics.ascent(), line);
    painter.end();
    return fromQImage(image, dpi);
}

GreyImage handPrintBox(int side, QChar character, const QFont& font, std::uint8_t frameLevel)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(frameLevel, frameLevel, frameLevel));
    // A one-pixel outline extends one pixel beyond the given width and height, so side - 1 keeps
    // the right and bottom edges inside the image.
    painter.drawRect(0, 0, side - 1, side - 1);
    // A null character yields an empty box with just its frame.
    if (!character.isNull()) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(character));
    }
    painter.end();
    return fromQImage(image, 100);
}

std::string symbologyName(Symbology symbology)
{
    switch (symbology) {
    case Symbology::Code39:
        return "Code39";
    case Symbology::Code128:
        return "Code128";
    case Symbology::ITF:
        return "ITF";
    case Symbology::QRCode:
        return "QRCode";
    case Symbology::EAN13:
        return "EAN13";
    }
    return "unknown";
}

GreyImage barcode(Symbology symbology, const std::string& content, int module, int height)
{
    using F = ZXing::BarcodeFormat;
    const F format = symbology == Symbology::Code39    ? F::Code39
                     : symbology == Symbology::Code128 ? F::Code128
                     : symbology == Symbology::ITF     ? F::ITF
                     : symbology == Symbology::EAN13   ? F::EAN13
                                                       : F::QRCode;
    const bool square = symbology == Symbology::QRCode;
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(10).encode(content, 0, 0);
    const int rows = square ? matrix.height() * module : height;
    GreyImage g = blank(matrix.width() * module, rows);
    for (int y = 0; y < rows; ++y) {
        // Linear codes repeat matrix row 0 over the requested height; QR codes ignore height and
        // scale both axes. With module 3, pixels 0 to 2 read matrix column 0.
        const int my = square ? y / module : 0;
        for (int x = 0; x < g.width; ++x)
            g.row(y)[x] = matrix.get(x / module, my) ? 0 : 255;
    }
    return g;
}

} // namespace vendrel::testimages
