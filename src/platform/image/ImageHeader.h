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

// Memory the decoding of one picture from outside may ask for, whatever
// decodes it (the sheet loader, a designer's or a question document's
// picture): the decoded picture, the decoder's own work and the copies made
// of it (the grey copy a colour or 16-bit sheet is brought to, the window's
// copy of a picture shown). So the largest page the loader takes stays
// within 300 MB: the largest sheet in grey or 16-bit grey, in 24-bit colour
// up to 67 million pixels.
inline constexpr std::int64_t MaxDecodeBytes = std::int64_t(256) << 20;

// JPEG segments before the picture data. A scanner writes about ten; a
// camera with an ICC profile in pieces and its previews some dozens.
inline constexpr int MaxJpegSegments = 1000;

// What decoding one picture of a file would make, read from the file's
// header alone: the GIF frame descriptor (a frame may be far larger than the
// logical screen), TIFF width, height, bits, samples and strips, PNG depth
// and colour type, the JPEG frame header and its first scan, a BMP's info
// header, the TGA, PCX, Netpbm, PFM and Radiance headers, and the formats of
// FormatHeaders.h (PSD, OpenEXR, Sun raster, Dr. Halo CUT, XPM, icons); the
// other formats through FreeImage's header-only load.
struct FrameHeader
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitsPerPixel = 0; // of the picture as FreeImage holds it once decoded
    // A colour JPEG, which the sheet loader decodes to grey, decoded in its
    // colours (24); 0 when that is bitsPerPixel.
    int colourBitsPerPixel = 0;
    std::int64_t workBytes = 0; // what the decoder holds besides the picture
    // The coded picture data the file holds, and the least that could code
    // a picture of this size (0 when the coding has no useful bound, as G4).
    std::int64_t dataBytes = 0;
    std::int64_t leastDataBytes = 0;
    // A TIFF page has a resolution tag (FreeImage says 300 dpi when not).
    bool statesResolution = true;
    bool statesResolutionDown = true; // and a vertical one
    // A TIFF page's Orientation tag (1 when it has none; ExifOrientation.h).
    int orientation = 1;
    // The format's name when only the decoder's own header load read the
    // size (JNG, Photo CD, camera raw, WebP, JPEG XR): nothing of the data
    // behind it was checked, so it is no sheet (checkDecodeBudget).
    const char* sizeOnlyFormat = nullptr;
};

// The header of page `page` (a TIFF directory; page 0 of the other formats).
// An error (ImageErrorNoPicture) for a header that cannot be read, a
// picture without pixels, a TIFF page whose strips or tiles are missing or
// lie outside the file, a JPEG with more than MaxJpegSegments segments
// before its picture data or of a coding libjpeg does not decode (lossless,
// hierarchical).
Result<FrameHeader> readFrameHeader(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int page);

// Refuses (ImageErrorNoPicture) a picture beyond the largest sheet, or whose
// decoding at 1 / decodeScale of its size would ask for more than
// MaxDecodeBytes ("too large"), or whose file holds less data than the least
// that could code it ("too little"), or of a format whose data no check
// here reads (sizeOnlyFormat: "not read as a sheet").
Status checkDecodeBudget(const FrameHeader& header, int decodeScale = 1);

// The memory decoding the picture whole takes: its pixels at its depth and
// what the decoder holds besides.
std::int64_t decodeBytes(const FrameHeader& header);

// What a picture is decoded for, besides the picture itself.
enum class PictureCopies
{
    SheetGrey,  // a sheet: a grey copy of a colour or 16-bit picture
    ShownImage, // a picture to show: its 32-bit copies for the window (two at once)
};

// The one check of a picture held in memory before it is decoded: its
// format told by its bytes, its header read, and what decoding it in its
// colours would hold, with the copies made of it, checked against
// MaxDecodeBytes and the largest sheet, as the loader checks a page (and with the loader's
// messages: "The image is too large (W x H, N MB to decode)", "too little
// picture data"). Errors: ImageErrorInvalidPicture for bytes of no format
// the decoder reads, ImageErrorNoPicture for a refusal.
// A format told otherwise (by a file's name) is given as `format`.
Result<FrameHeader> checkPictureBytes(const QByteArray& bytes, PictureCopies copies,
                                      FREE_IMAGE_FORMAT format = FIF_UNKNOWN);

// The bytes of a picture held in memory as every decoder here is handed
// them, whatever decodes it (FreeImage, or Qt's readers for a question's
// picture): a BMP of the newer headers made one of the classic header, a
// PNG without its text chunks and any colour profile over 256 KB
// (DecoderInput.h). Bytes of no known format come back as they are.
QByteArray pictureBytesForDecoding(const QByteArray& bytes);

// For the whole-file tools (turning, rescaling, splitting and joining
// files): the header of page `page` of the file is read as the loader reads
// it, and a picture whose decoding would ask for more than MaxDecodeBytes, or
// whose data is missing or too little, is refused before FreeImage sees it.
// The largest sheet does not apply: the tools also serve scans taken above
// 600 dpi. A file that cannot be read is left to the tool's own error.
Status checkImageFileBudget(const QString& path, FREE_IMAGE_FORMAT format, int page = 0);

// The whole-file tools' check of a header read already: the memory its
// decoding would take, and data missing or too little.
Status checkFileToolBudget(const FrameHeader& header);

} // namespace vendrel
