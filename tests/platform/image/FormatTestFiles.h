#pragma once

#include "platform/image/SheetRaster.h"

#include <QByteArray>

namespace vendrel::test {

// Files of the formats whose decoders trust their headers (Photoshop,
// OpenEXR, Sun raster, Dr. Halo CUT, X pixmap, Windows icon) and of the
// newer BMP headers, made byte by byte from a grey picture (0 black, 255
// white), and the hostile and damaged files of these formats and of scans.

// A picture without grey: white, with a black square and a black stripe.
GreyImage twoToneImage(int width, int height);
// A page hatched all over with thin lines, whose coded data is spread over
// all of it.
GreyImage hatchedImage(int width, int height);

// Whole files that read as `grey`.
// A PSD with `thumbnail` holds a resolution and a JPEG thumbnail, as
// Photoshop writes it.
QByteArray psdOf(const GreyImage& grey, bool runLength, bool cmyk = false, bool thumbnail = false);
QByteArray exrOf(const GreyImage& grey); // one channel Y of halves, scan lines as they are
QByteArray sunRasterOf(const GreyImage& grey, bool runLength);
QByteArray haloCutOf(const GreyImage& grey);
QByteArray pixmapOf(const GreyImage& grey);         // 256 grey colours, two characters a pixel
QByteArray iconOf(const GreyImage& grey, bool png); // an 8-bit bitmap, or a PNG
// A BMP whose info header has `headerSize` bytes (108: V4, 124: V5), of 8
// bits with a grey palette, 24 bits, or 32 bits in bit fields.
QByteArray bmpWithHeaderOf(const GreyImage& grey, int headerSize, int bits);
// A grey PNG followed by `chunks` text chunks of the kind `type` ("zTXt",
// "iTXt", "tEXt"), each holding `textBytes` of text (compressed for the first
// two), or, for "iCCP", one colour profile of that size.
QByteArray pngWithChunks(const GreyImage& grey, const char* type, int chunks, int textBytes);

// Hostile files, as small as shows each fault.
// A 46-byte PSD of one run-length coded row whose runs overrun the row.
QByteArray psdRunsPastTheRow();
// A 54-byte EXR whose first attribute claims more bytes than the file holds.
QByteArray exrAttributePastTheEnd();
// A PSD whose thumbnail is of the raw kind, of `width` x `height`.
QByteArray psdWithRawThumbnail(int width, int height);
// A CUT file of `rowEnds` row ends before its first run.
QByteArray haloCutRowEnds(int width, int height, int rowEnds);
// Headers of a size with no picture data behind them.
QByteArray psdHeaderOnly(int width, int height, bool cmyk);
QByteArray sunRasterHeaderOnly(int width, int height);
QByteArray haloCutHeaderOnly(int width, int height);
QByteArray pixmapHeaderOnly(int width, int height);
QByteArray iconHeaderOnly(int width, int height);

// Scans whose data ends or goes wrong while they decode: a fax page (G3 one
// dimension: compression 3; G4: 4) or an LZW page (5) whose strip holds
// `keptPercent` of its coded bytes, a G4 page of `bytes` bytes of data, a
// JPEG cut at a marker (half its data, then its end marker), a JPEG that
// lost a third of its data from the middle.
QByteArray tiffPageCutShort(int compression, const GreyImage& grey, int keptPercent);
QByteArray g4PageOfBytes(int width, int height, int bytes);
QByteArray jpegCutAtMarker(const GreyImage& grey);
QByteArray jpegWithDataLost(const GreyImage& grey);

} // namespace vendrel::test
