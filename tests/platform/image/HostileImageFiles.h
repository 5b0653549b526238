#pragma once

#include "platform/image/SheetRaster.h"

#include <QByteArray>

#include <cstdint>

#include <vector>

namespace vendrel::test {

// Small image files whose headers claim far more than they hold, made byte
// by byte (the image tests and the loader's fuzz target both use them).

// A 797-byte GIF: a 1 x 1 logical screen holding a 65535 x 65535 frame.
QByteArray hugeFrameGif();
// A 64 x 48 GIF whose logical screen says 65535 x 65535.
QByteArray hugeScreenGif();
// A TIFF of width x height RGBA 32-bit float samples, deflated, padded to
// `totalSize` bytes; its one strip lies within the file.
QByteArray floatRgbaTiff(int width, int height, int totalSize);
// A PNG with the given header (depth, colour type), a token of picture data
// when `withData`, and the closing chunk.
QByteArray pngClaiming(int width, int height, int depth, int colourType, bool withData = true);
// The same, whose data chunk says it holds `claimedLength` bytes.
QByteArray pngWithLongData(int width, int height, std::uint32_t claimedLength);
// Headers of a size with no picture data behind them.
QByteArray jpegClaiming(int width, int height);
QByteArray bmpClaiming(int width, int height);
QByteArray gifClaiming(int width, int height);

enum class TiffData
{
    NoStrips,    // no strip offsets or counts at all
    EmptyStrips, // strips of 0 bytes
    BeyondEnd,   // a strip said to lie past the end of the file
};
// A G4 TIFF page of width x height whose strips are missing or hollow.
QByteArray tiffWithoutData(int width, int height, TiffData kind);
// A 544-byte G4 TIFF page of 2480 x 3508 that says it has 8 one-bit samples
// a pixel, with 55 strip offsets and no strip sizes.
QByteArray bilevelTiffOfEightSamples();

// A small grey JPEG with `count` comment segments after its start.
QByteArray jpegWithComments(int count);
// A G4 TIFF page of width x height with a black square, stating `dpi`.
QByteArray g4StatingDpi(int width, int height, int dpi);

// A JPEG of width x height coded as `frameMarker` says (0xC9 arithmetic,
// 0xCA progressive arithmetic, 0xC3 lossless), of `components` components
// of which its first scan holds `inFirstScan`, with a token of scan data
// and its end marker.
QByteArray jpegCodedAs(int frameMarker, int width, int height, int components, int inFirstScan);
// Headers of formats without a signature of note, each with `dataBytes`
// bytes of pixels behind them: a TGA (type 2 as it is, 10 run-length
// coded; 8, 24 or 32 bits), a PCX (run-length coded, `planes` planes of 8
// bits), a Netpbm file ("P1" to "P6"), a PFM ("PF" colour, "Pf" grey) and a
// Radiance HDR.
QByteArray targaClaiming(int width, int height, int type, int bits, int dataBytes);
QByteArray pcxClaiming(int width, int height, int planes, int dataBytes);
QByteArray netpbmClaiming(const char* kind, int width, int height, int dataBytes);
QByteArray pfmClaiming(const char* kind, int width, int height, int dataBytes);
QByteArray hdrClaiming(int width, int height, int dataBytes);
// An uncompressed 8-bit grey TIFF of width x height, its every byte there.
QByteArray plainGreyTiff(int width, int height);

// A PNG of width x height pixels of the given depth and colour type, every
// byte of its rows 0 (black), deflated by hand (a byte, then copies of it):
// some 1.4 MB for 220 MB of rows, made at once.
QByteArray blackPng(int width, int height, int depth, int colourType);

// A sound 100 x 100 four-bit BMP whose 16 colours are the dark greys
// (0,0,0) ... (15,15,15), as it is or run-length coded (RLE4): the image
// library's rescale took such a palette for grey and read one it never made.
QByteArray fourBitBmpOfDarkGreys(bool runLength);
// `jpeg` with an Exif segment (APP1) after its start whose first directory
// claims 65,535 entries in a few bytes: the image library's Exif parsing
// read past it on every load.
QByteArray withExifClaimingEntries(const QByteArray& jpeg);
// `jpeg` with an APP0 JFXX segment after its start holding `thumbnail`,
// a JPEG the image library decodes as one of its own.
QByteArray jpegWithJfxxThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail);
// A progressive JPEG of `grey` (Qt's writer), some ten scans.
QByteArray progressiveJpeg(const GreyImage& grey);
// `jpeg` with `segment` before its `scan`th scan (1 the first).
QByteArray withSegmentBeforeScan(const QByteArray& jpeg, int scan, const QByteArray& segment);
// The Exif segment of withExifClaimingEntries, marker included.
QByteArray exifSegmentClaimingEntries();
// `jpeg` after its start: a fill byte, an empty Exif segment and that Exif
// segment without its 0xFF, which dropping the empty one alone would join
// into a segment again.
QByteArray jpegWhoseStrippingJoinsANewExif(const QByteArray& jpeg);
// An 8 KB white G4 page (1728 x 2200) whose SubIFD is a white G4
// picture of 60,000 x 60,000 (7.5 KB of data, 450 MB decoded).
QByteArray g4PageWithLargeSubIfd();
// Such a page with an Exif directory, and a 60,000 x 60,000 second page.
QByteArray g4PageWithExifAndLargeSecondPage();
// Such a page whose Photoshop resource block holds `thumbnailJpeg` as its
// thumbnail.
QByteArray g4PageWithPhotoshopThumbnail(const QByteArray& thumbnailJpeg);
// `grey` as a run-length coded BMP (RLE4 of 16 greys, or RLE8 of 256) as
// ImageMagick codes it: every padded row with its padding, at `dpi`.
QByteArray runLengthBmpOf(const GreyImage& grey, bool fourBits, int dpi);
// `grey` as an 8-bit TIFF whose photometric is WhiteIsZero, as it is or LZW
// coded with the horizontal predictor, in strips of 16 rows.
QByteArray whiteIsZeroTiff(const GreyImage& grey, int dpi, bool lzw);
// A small grey JPEG and a page-sized one.
QByteArray smallJpeg();
QByteArray pageJpeg();

// One hostile file and what the loader does with it.
struct HostileFile
{
    const char* name;
    QByteArray bytes;
    const char* refusal; // a word of the loader's refusal; null when the file is read
};
// The files above and those of FormatTestFiles.h, each refused or read
// within a second and 300 MB.
std::vector<HostileFile> hostileImageFiles();
// Scans whose data ends or goes wrong only while they are decoded: the
// loader sets each aside with what the decoder said (ImageErrorInvalidPicture).
std::vector<HostileFile> damagedScans();
// Files that crashed the image library, which every picture path reads
// (refusal null) or refuses as damaged.
std::vector<HostileFile> libraryCrashers();
// Files scanners and converters write that the image library reads wrong
// or not at all: each read, as its picture is.
std::vector<HostileFile> convertersFiles();

} // namespace vendrel::test
