#pragma once

#include "platform/Error.h"

#include <FreeImage.h>

#include <QByteArray>

#include <cstdint>

namespace vendrel {

// The largest sheet: the largest paper a sheet is printed on at the highest
// resolution a scanner is set to. A3 (11.69 x 16.54 in) at 600 dpi is
// 7014 x 9924 pixels; 12 x 17 inches leaves room for a scanner that takes a
// margin beyond the paper and holds ledger (11 x 17 in) as well. A picture
// beyond it, as stored or once brought to the working resolution, is not a
// sheet, whatever its header says.
inline constexpr std::int64_t MaxSheetDpi = 600;
inline constexpr std::int64_t MaxSheetSide = 17 * MaxSheetDpi;                      // 10 200 pixels
inline constexpr std::int64_t MaxSheetPixels = 12 * 17 * MaxSheetDpi * MaxSheetDpi; // 73.4 million

// Memory the load of one picture may ask for: the decoded picture, the
// decoder's own work and the grey copy a colour or 16-bit picture is brought
// to. The largest sheet in 64-bit colour needs some 660 MB of it.
inline constexpr std::int64_t MaxDecodeBytes = std::int64_t(768) << 20;

// JPEG segments before the picture data. A scanner writes about ten; a
// camera with an ICC profile in pieces and its previews some dozens.
inline constexpr int MaxJpegSegments = 1000;

// What decoding one picture of a file would make, read from the file's
// header alone: the GIF frame descriptor (a frame may be far larger than the
// logical screen), TIFF width, height, bits, samples and strips, PNG depth
// and colour type, the JPEG frame header, a BMP's info header; other formats
// through FreeImage's header-only load.
struct FrameHeader
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitsPerPixel = 0;       // of the picture as FreeImage holds it once decoded
    std::int64_t workBytes = 0; // what the decoder holds besides the picture
    // The coded picture data the file holds, and the least that could code
    // a picture of this size (0 when the coding has no useful bound, as G4).
    std::int64_t dataBytes = 0;
    std::int64_t leastDataBytes = 0;
    // A TIFF page has a resolution tag (FreeImage says 300 dpi when not).
    bool statesResolution = true;
};

// The header of page `page` (a TIFF directory; page 0 of the other formats).
// An error (ImageErrorNoPicture) for a header that cannot be read, a
// picture without pixels, a TIFF page whose strips or tiles are missing or
// lie outside the file, or a JPEG with more than MaxJpegSegments segments
// before its picture data.
Result<FrameHeader> readFrameHeader(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int page);

// Refuses (ImageErrorNoPicture) a picture beyond the largest sheet, or whose
// decoding at 1 / decodeScale of its size would ask for more than
// MaxDecodeBytes ("too large"), or whose file holds less data than the least
// that could code it ("too little").
Status checkDecodeBudget(const FrameHeader& header, int decodeScale = 1);

// For the whole-file tools (turning, rescaling, splitting and joining
// files): the header of page `page` of the file is read as the loader reads
// it, and a picture whose decoding would ask for more than MaxDecodeBytes, or
// whose data is missing or too little, is refused before FreeImage sees it.
// The largest sheet does not apply: the tools also serve scans taken above
// 600 dpi. A file that cannot be read is left to the tool's own error.
Status checkImageFileBudget(const QString& path, FREE_IMAGE_FORMAT format, int page = 0);

} // namespace vendrel
