#pragma once

#include "platform/image/FreeImageHandles.h"

#include <QByteArray>

namespace vendrel {

// Whether `bytes` are a BMP of the 40-byte info header whose pixels are
// run-length coded (RLE8, or RLE4).
bool isRunLengthBmp(const QByteArray& bytes);

// A run-length coded BMP of the 40-byte info header decoded here, as an
// 8-bit picture of its palette. FreeImage refuses files that other readers
// take: ImageMagick codes each row's padding bytes too, so its rows run on
// past the picture's width. A run beyond a row's end is cut there, as those
// readers cut it; pixels the runs skip (a delta, an early row end) keep
// palette colour 0. Null for a header without sound sizes, and for data that
// end, or break off, before the end-of-bitmap code leaves a row undecoded.
FreeImageBitmap decodeRunLengthBmp(const QByteArray& bytes);

} // namespace vendrel
