#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace vendrel {

// The formats pictures are written in. More are read (PCX, TGA and the
// others the decoder knows); a picture is loaded by what its bytes say.
enum class PictureFormat
{
    Bmp,
    Gif,
    Jpeg,
    Png,
    Tiff
};

enum class PngCompression
{
    Default, // zlib's default level
    Fastest  // zlib's fastest level: larger files, written sooner
};

enum class TiffCompression
{
    Default, // CCITT Group 4 for one bit per pixel, LZW for the rest
    Lzw,
    CcittG4
};

// A format and the choices of its encoder.
struct PictureEncoding
{
    PictureFormat format = PictureFormat::Png;
    int jpegQuality = 75; // 1..100
    PngCompression pngCompression = PngCompression::Default;
    TiffCompression tiffCompression = TiffCompression::Default;

    static PictureEncoding jpeg(int quality) { return {PictureFormat::Jpeg, quality}; }
    static PictureEncoding png(PngCompression compression = PngCompression::Default)
    {
        return {PictureFormat::Png, 75, compression};
    }
    static PictureEncoding gif() { return {PictureFormat::Gif}; }
    static PictureEncoding bmp() { return {PictureFormat::Bmp}; }
    static PictureEncoding tiff(TiffCompression compression = TiffCompression::Default)
    {
        return {PictureFormat::Tiff, 75, PngCompression::Default, compression};
    }
};

enum class RescaleFilter
{
    Box,    // the mean of the pixels each new pixel covers
    Bicubic // smooth, for pictures people look at
};

// How a file's format is told.
enum class FormatDetection
{
    Contents,       // by its bytes alone
    ContentsOrName, // by its bytes, else by its extension (formats without a signature)
};

// What a picture from outside is checked against before it is decoded
// (ImageHeader.h: one budget for every decode): the memory its decoding
// would hold with the window's copies of a picture to show, or, for a
// sheet, the largest sheet and the memory with its grey copy.
enum class DecodeBudget
{
    Shown,
    LargestSheet
};

// A picture of any depth the decoder knows: one, four or eight bits with a
// palette, 15-, 16-, 24- or 32-bit colour, and wider samples. Owns its
// pixels; moved, never copied. Every operation that makes a picture returns
// a new one, null when it could not be made (out of memory, or a depth the
// operation does not take). Rows are counted from the top.
class Picture
{
public:
    Picture() noexcept;
    ~Picture();
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The first picture (page) of a file at its own depth, a scan unless
    // told otherwise. Errors: ImageErrorFileNotFound for no such file,
    // ImageErrorInvalidPicture for a format the decoder does not know or a
    // picture it cannot decode, ImageErrorNoPicture for one beyond the
    // budget (refused before anything is decoded).
    static Result<Picture> load(const QString& path, FormatDetection detection = FormatDetection::Contents,
                                DecodeBudget budget = DecodeBudget::LargestSheet);
    // A picture held in memory (a stored field, a picture to show), format
    // by its bytes; the errors of load.
    static Result<Picture> decode(const QByteArray& bytes, DecodeBudget budget = DecodeBudget::Shown);
    // The format of a file by its bytes; nothing for one not written here.
    static std::optional<PictureFormat> formatOfFile(const QString& path);

    // A window-system picture as 32 bits, its alpha kept.
    static Picture fromImage(const QImage& image);
    // A grey image as 8-bit grey; its resolution when it has one.
    static Picture fromGrey(const GreyImage& grey);
    // A raster in its inks' colours, 24 bits.
    static Picture fromRaster(const SheetRaster& raster);
    // One bit per pixel, black where the grey is below `threshold` (for a
    // raster: the grey of each ink's colour).
    static Picture oneBitFromRaster(const SheetRaster& raster, int threshold = 128);
    static Picture oneBitFromGrey(const GreyImage& grey, int threshold);

    bool isNull() const { return !m_bitmap; }
    explicit operator bool() const { return !isNull(); }
    int width() const;
    int height() const;
    int bitsPerPixel() const;
    // Samples of 16 or 32 bits or floating point (16-bit grey or colour
    // scans, scientific pictures), not the palette, grey and colour pixels of
    // at most 8 bits a sample that every format here holds.
    bool hasWideSamples() const;

    // The horizontal resolution in dots per inch, rounded; 0 when none.
    int dpi() const;
    // Both resolutions; 0 or less states none.
    void setDpi(int dpi);
    unsigned dotsPerMetreX() const;
    unsigned dotsPerMetreY() const;
    void setDotsPerMetre(unsigned x, unsigned y);

    Picture rescaled(int width, int height, RescaleFilter filter) const;
    // Depth changes: grey (palette colours by their brightness; one bit and
    // a grey palette as grey), a palette of 4 or 8 bits, 24- or 32-bit colour.
    Picture toGrey() const;
    Picture toBits(int bitsPerPixel) const; // 4, 8, 24 or 32
    // A 24-bit picture reduced to its best 256 colours (what GIF holds).
    Picture toPalette256() const;
    // Turned by half a turn.
    Picture turnedHalf() const;
    // The pixels from (left, top) up to, not including, (right, bottom).
    Picture cut(int left, int top, int right, int bottom) const;
    // The pixels as a window-system picture (ARGB32; alpha 255 where the
    // picture has none).
    QImage toImage() const;

    Result<QByteArray> encode(const PictureEncoding& encoding) const;
    // Written through a temporary file that replaces `path` only once
    // complete: a failed save leaves whatever was there.
    Status save(const QString& path, const PictureEncoding& encoding) const;

private:
    struct Bitmap;
    explicit Picture(std::unique_ptr<Bitmap> bitmap) noexcept;
    std::unique_ptr<Bitmap> m_bitmap;
    friend struct PictureAccess; // the library's own code, over the decoder's bitmap
};

} // namespace vendrel
