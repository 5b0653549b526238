#pragma once

#include "designer/LayoutDocument.h"
#include "layout/SheetDrawing.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QImage>

namespace vendrel {

// The page picture the gallery shows: an A4 page (taller when the grid is)
// at 96 pixels per inch, white, with the black corner marks, the bubbles
// (magenta) and writing boxes (black) of every bubble block and the
// outline of every box block in its kind's colour (OCR red, picture green,
// barcode blue, ICR cyan); no label or picture.
QImage drawLayoutThumbnail(const LayoutDocument& doc);

// The outline colour of a box block's kind: OCR red, picture green,
// barcode blue, hand-printed characters cyan.
QColor boxBlockColour(int blockType);

// The index marks and the reading blocks of the layout on a canvas: bubbles
// and writing boxes of bubble blocks, outlines of box blocks in their kind's
// colour. designerView draws the marks as the designer's canvas shows them.
void drawLayoutElements(SheetCanvas& canvas, const SheetDrawing& drawing, const LayoutDocument& doc,
                        bool designerView);

// Pictures encoded in memory through FreeImage: the page picture as GIF
// (reduced to 256 colours), a printed picture as PNG. No file is written.
Result<QByteArray> encodeGif(const QImage& picture);
Result<QByteArray> encodePng(const QImage& picture);
// Stored picture bytes of any format FreeImage reads; a null image when
// they cannot be decoded.
QImage decodePicture(const QByteArray& bytes);
// The gallery's tile picture: the stored page picture decoded from memory
// and reduced to a quarter of each side with a box filter; a null image
// when it cannot be decoded.
QImage decodeThumbnail(const QByteArray& bytes);

} // namespace vendrel
