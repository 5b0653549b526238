#pragma once

#include "platform/image/FreeImageHandles.h"
#include "platform/image/SheetRaster.h"

#include <QByteArray>
#include <QString>

namespace vendrel::test {

// A grey test picture: white with a black square of `square` pixels at
// (left, top) and a grey ramp along the bottom row.
GreyImage squareImage(int width, int height, int left, int top, int square, int dpi);

// Writes a bitmap with FreeImage; false when FreeImage refused.
bool writeBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const QString& path);
// A grey image saved in a format: 8-bit grey, or 24-bit colour when `colour`.
bool writeGrey(const GreyImage& grey, FREE_IMAGE_FORMAT format, const QString& path, bool colour = false);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace vendrel::test
