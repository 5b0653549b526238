#pragma once

#include "designer/LayoutDocument.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QImage>

namespace vendrel {

// The page picture the gallery shows: an A4 page (taller when the grid is)
// at 96 pixels per inch, white, with the black corner marks, the bubbles
// (magenta) and writing boxes (black) of every bubble block and the
// outline of every box block in its kind's colour (OCR red, picture green,
// barcode blue, ICR cyan). Labels and pictures are not drawn.
QImage drawLayoutThumbnail(const LayoutDocument& doc);

// Pictures encoded in memory through FreeImage: the page picture as GIF
// (reduced to 256 colours), a printed picture as PNG. No file is written.
Result<QByteArray> encodeGif(const QImage& picture);
Result<QByteArray> encodePng(const QImage& picture);
// Stored picture bytes of any format FreeImage reads; a null image when
// they cannot be decoded.
QImage decodePicture(const QByteArray& bytes);

} // namespace vendrel
