/*
 * Builds the pictures and files that the image tests work on. Pictures are computed pixel by
 * pixel, turned into FreeImage bitmaps and saved through one shared call; raw bytes go through
 * QFile, and a file that will not open reads as empty.
 */
#include "ImageTestFiles.h"

#include "platform/image/FreeImageConversion.h"

#include <QFile>

namespace vendrel::test {

GreyImage squareImage(int width, int height, int left, int top, int square, int dpi)
{
    GreyImage g;
    g.width = width;
    g.height = height;
    g.dpi = dpi;
    g.pixels.assign(std::size_t(width) * height, 255);
    for (int y = top; y < top + square && y < height; ++y)
        for (int x = left; x < left + square && x < width; ++x)
            g.row(y)[x] = 0;
    // Drawn after the square, so the ramp wins where they overlap. At width 64 it runs from 0 at x
    // = 0 to 255 at x = 63; width 1 divides by 1, not 0.
    for (int x = 0; x < width; ++x)
        g.row(height - 1)[x] = std::uint8_t(x * 255 / std::max(1, width - 1));
    return g;
}

bool writeBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const QString& path)
{
    return bitmap && FreeImage_Save(format, bitmap, QFile::encodeName(path).constData(), flags);
}

bool writeGrey(const GreyImage& grey, FREE_IMAGE_FORMAT format, const QString& path, bool colour)
{
    FreeImageBitmap bitmap = bitmapFromGrey(grey);
    if (!bitmap) return false;
    // FreeImage gives new bitmaps a default resolution, so having none must be set explicitly.
    if (grey.dpi <= 0) {
        FreeImage_SetDotsPerMeterX(bitmap.get(), 0);
        FreeImage_SetDotsPerMeterY(bitmap.get(), 0);
    }
    if (colour) {
        FreeImageBitmap rgb(FreeImage_ConvertTo24Bits(bitmap.get()));
        return writeBitmap(rgb.get(), format, 0, path);
    }
    return writeBitmap(bitmap.get(), format, format == FIF_JPEG ? 95 : 0, path);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

} // namespace vendrel::test
