/*
 * Holds a picture as a FreeImage bitmap behind the Picture class and moves it between files,
 * stored bytes, Qt images and the program's own grey and raster types. load and decode both settle
 * the format first, then pass the bytes through one shared budget check before any pixel is
 * decoded. Conversions leave the source as it is and return a new Picture. Failure there is an
 * empty Picture, which the next conversion accepts and hands on as empty, so a chain needs testing
 * only at its end; loading and encoding report an Error instead.
 */
#include "platform/image/Picture.h"

#include "platform/RegularFile.h"
#include "platform/image/DecoderInput.h"
#include "platform/image/FreeImageConversion.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"
#include "platform/image/TiffPages.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vendrel {

// The single owner of the FreeImage handle. An empty picture has no Bitmap at all, rather than one
// with a null handle, which is why the methods below test only m_bitmap.
struct Picture::Bitmap
{
    FreeImageBitmap handle;
};

// The pointer is lent: the picture still owns it, so it must not be unloaded or kept beyond the
// picture's life. Null stands for an empty picture.
FIBITMAP* PictureAccess::bitmap(const Picture& picture)
{
    return picture.m_bitmap ? picture.m_bitmap->handle.get() : nullptr;
}

Picture PictureAccess::adopt(FreeImageBitmap bitmap)
{
    // Keeps the rule that a Bitmap is made only round a real handle.
    if (!bitmap) return {};
    return Picture(std::make_unique<Picture::Bitmap>(Picture::Bitmap{std::move(bitmap)}));
}

FreeImageBitmap PictureAccess::release(Picture&& picture)
{
    // Moving the pointer out first leaves the source a valid empty picture; the wrapper itself is
    // freed on return, after its handle has been moved on.
    std::unique_ptr<Picture::Bitmap> taken = std::move(picture.m_bitmap);
    return taken ? std::move(taken->handle) : FreeImageBitmap();
}

namespace {

FIBITMAP* handleOf(const Picture& picture)
{
    return PictureAccess::bitmap(picture);
}

// Takes ownership of a raw FreeImage result. The null that FreeImage returns on failure turns into
// an empty picture here, so callers can wrap a conversion without checking it.
Picture adopt(FIBITMAP* bitmap)
{
    return PictureAccess::adopt(FreeImageBitmap(bitmap));
}

Error unreadable(const QString& what)
{
    return Error(ImageErrorInvalidPicture, QStringLiteral("%1 cannot be read as a picture").arg(what));
}

// A bitmap without pixels, or of no size, is no picture.
bool holdsPixels(FIBITMAP* bitmap)
{
    return bitmap && FreeImage_HasPixels(bitmap) && FreeImage_GetWidth(bitmap) > 0 &&
           FreeImage_GetHeight(bitmap) > 0;
}

FREE_IMAGE_FORMAT freeImageFormat(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return FIF_BMP;
    case PictureFormat::Gif:
        return FIF_GIF;
    case PictureFormat::Jpeg:
        return FIF_JPEG;
    case PictureFormat::Png:
        return FIF_PNG;
    case PictureFormat::Tiff:
        return FIF_TIFF;
    }
    return FIF_UNKNOWN;
}

// The number's meaning depends on the format it is passed with, so it must go together with
// freeImageFormat of the same encoding.
int freeImageFlags(const PictureEncoding& encoding)
{
    switch (encoding.format) {
    case PictureFormat::Jpeg:
        // FreeImage takes the JPEG quality as the flag value itself. Clamping keeps 0 from
        // selecting its default quality and larger numbers from running into its other JPEG flag
        // bits: 0 becomes 1, and 250 becomes 100.
        return std::clamp(encoding.jpegQuality, 1, 100);
    case PictureFormat::Png:
        return encoding.pngCompression == PngCompression::Fastest ? PNG_Z_BEST_SPEED
                                                                  : PNG_Z_DEFAULT_COMPRESSION;
    case PictureFormat::Tiff:
        switch (encoding.tiffCompression) {
        case TiffCompression::Lzw:
            return TIFF_LZW;
        case TiffCompression::CcittG4:
            return TIFF_CCITTFAX4;
        case TiffCompression::Default:
            return TIFF_DEFAULT;
        }
        return TIFF_DEFAULT;
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
        return 0;
    }
    return 0;
}

} // namespace

// These are defaulted here, where Bitmap is complete, because unique_ptr needs the full type to
// delete it.
Picture::Picture() noexcept = default;
Picture::~Picture() = default;
Picture::Picture(Picture&& other) noexcept = default;
Picture& Picture::operator=(Picture&& other) noexcept = default;
Picture::Picture(std::unique_ptr<Bitmap> bitmap) noexcept : m_bitmap(std::move(bitmap)) {}

namespace {

// Every picture from outside is checked, before the decoder sees it, by the
// one budget of ImageHeader.h.
// A format told by the file's name alone, not by its bytes: a header that
// cannot be read says the file is no such picture.
Result<Picture> decodeWithinBudget(const QByteArray& bytes, FREE_IMAGE_FORMAT format, DecodeBudget budget,
                                   const QString& what, bool toldByName = false)
{
    // The budget also decides which working copies checkPictureBytes is told to reckon with.
    const PictureCopies copies =
        budget == DecodeBudget::Shown ? PictureCopies::ShownImage : PictureCopies::SheetGrey;
    if (toldByName && !readFrameHeader(format, bytes, 0)) return unreadable(what);
    const Result<FrameHeader> header = checkPictureBytes(bytes, copies, format);
    if (!header) {
        const int number = header.error().number;
        // Only these two errors keep their own description, and both leave as ImageErrorNoPicture.
        // Every other number becomes the general "cannot be read" error.
        if (number != ImageErrorNoPicture && number != ImageErrorNoPixels) return unreadable(what);
        return Error(ImageErrorNoPicture, QStringLiteral("%1: %2").arg(what, header.error().description));
    }
    // A second limit on top of the check above, applied to the header just read, so nothing has
    // been decoded yet if it fails.
    if (budget == DecodeBudget::LargestSheet) {
        if (Status fits = checkDecodeBudget(*header); !fits)
            return Error(ImageErrorNoPicture, QStringLiteral("%1: %2").arg(what, fits.error().description));
    }
    if (format == FIF_TIFF) {
        // As the sheet loader decodes a page: every layout it reads (a tiled
        // grey page with an alpha too), and no page the decoder said was damaged.
        QByteArray input = decoderInput(FIF_TIFF, bytes);
        // Index 0: a TIFF of several pages gives its first page only.
        Result<TiffPageDecoded> page = decodeTiffPage(input, 0, TiffPageBudget::FileTool);
        if (!page) return unreadable(what);
        return PictureAccess::adopt(std::move(page->bitmap));
    }
    Picture picture = PictureAccess::adopt(decodeDecoderInput(format, bytes));
    // A decoder may hand back a bitmap that has a header but no pixels, so a non-null handle is
    // not enough.
    if (!holdsPixels(handleOf(picture))) return unreadable(what);
    return picture;
}

} // namespace

Result<Picture> Picture::load(const QString& path, FormatDetection detection, DecodeBudget budget)
{
    installImageMessageHandlers();
    // Comes before FreeImage_GetFileType, which opens the path by name.
    if (Status regular = refuseSpecialFile(path); !regular)
        return Error(ImageErrorFileAccess, regular.error().description);
    if (!QFileInfo(path).isFile())
        return Error(ImageErrorFileNotFound, QStringLiteral("%1 does not exist").arg(path));
    const QByteArray name = QFile::encodeName(path);
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    // The contents come first; the file name is asked only when they say nothing and the caller
    // allows it. The flag goes along to decodeWithinBudget, which then asks for a readable header
    // of that format.
    const bool toldByName = format == FIF_UNKNOWN && detection == FormatDetection::ContentsOrName;
    if (toldByName) format = FreeImage_GetFIFFromFilename(name.constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return unreadable(path);
    QFile file;
    if (!openRegularFile(file, path)) return unreadable(path);
    // The header check and the decoder both work on this one copy, so a file changed meanwhile
    // cannot show them different data.
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so a partly read file is noticed only here.
    if (file.error() != QFileDevice::NoError) return unreadable(path);
    return decodeWithinBudget(bytes, format, budget, path, toldByName);
}

Result<Picture> Picture::decode(const QByteArray& bytes, DecodeBudget budget)
{
    installImageMessageHandlers();
    const QString what = QStringLiteral("The stored picture");
    if (bytes.isEmpty()) return unreadable(what);
    // The memory stream reads straight from `bytes` without copying or changing them, which is why
    // the const_cast is acceptable. It serves only to recognise the format.
    FreeImageMemory memory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())),
                                                DWORD(bytes.size())));
    if (!memory) return unreadable(what);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return unreadable(what);
    return decodeWithinBudget(bytes, format, budget, what);
}

std::optional<PictureFormat> Picture::formatOfFile(const QString& path)
{
    installImageMessageHandlers();
    if (fileKindOf(path) != FileKind::Regular) return std::nullopt;
    switch (FreeImage_GetFileType(QFile::encodeName(path).constData(), 0)) {
    case FIF_BMP:
        return PictureFormat::Bmp;
    case FIF_GIF:
        return PictureFormat::Gif;
    case FIF_JPEG:
        return PictureFormat::Jpeg;
    case FIF_PNG:
        return PictureFormat::Png;
    case FIF_TIFF:
        return PictureFormat::Tiff;
    // A format outside these five gives no value, even where FreeImage recognises it.
    default:
        return std::nullopt;
    }
}

Picture Picture::fromImage(const QImage& image)
{
    installImageMessageHandlers();
    if (image.isNull()) return {};
    // Qt's ARGB32 lies in memory as the decoder's BGRA on this platform.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // FreeImage copies the pixels, so `argb` may go when the function returns. The final TRUE says
    // the first row is the top one, as in Qt; without it the picture would stand upside down.
    return adopt(FreeImage_ConvertFromRawBits(const_cast<BYTE*>(argb.constBits()), argb.width(),
                                              argb.height(), int(argb.bytesPerLine()), 32, FI_RGBA_RED_MASK,
                                              FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE));
}

Picture Picture::fromGrey(const GreyImage& grey)
{
    return PictureAccess::adopt(bitmapFromGrey(grey));
}

Picture Picture::fromRaster(const SheetRaster& raster)
{
    return PictureAccess::adopt(colourBitmapFromRaster(raster));
}

Picture Picture::oneBitFromRaster(const SheetRaster& raster, int threshold)
{
    return PictureAccess::adopt(oneBitBitmapFromRaster(raster, threshold));
}

Picture Picture::oneBitFromGrey(const GreyImage& grey, int threshold)
{
    return PictureAccess::adopt(oneBitBitmapFromGrey(grey, threshold));
}

int Picture::width() const
{
    return m_bitmap ? int(FreeImage_GetWidth(handleOf(*this))) : 0;
}

int Picture::height() const
{
    return m_bitmap ? int(FreeImage_GetHeight(handleOf(*this))) : 0;
}

int Picture::bitsPerPixel() const
{
    return m_bitmap ? int(FreeImage_GetBPP(handleOf(*this))) : 0;
}

bool Picture::hasWideSamples() const
{
    // FIT_BITMAP covers the ordinary bitmaps of 1 to 32 bits a pixel; 16-bit and floating-point
    // samples have image types of their own.
    return m_bitmap && FreeImage_GetImageType(handleOf(*this)) != FIT_BITMAP;
}

int Picture::dpi() const
{
    return dpiOf(handleOf(*this));
}

void Picture::setDpi(int dpi)
{
    // The qualifier is needed: a plain setDpi would find this method and not the function that
    // takes a bitmap.
    vendrel::setDpi(handleOf(*this), dpi);
}

unsigned Picture::dotsPerMetreX() const
{
    return m_bitmap ? FreeImage_GetDotsPerMeterX(handleOf(*this)) : 0;
}

unsigned Picture::dotsPerMetreY() const
{
    return m_bitmap ? FreeImage_GetDotsPerMeterY(handleOf(*this)) : 0;
}

void Picture::setDotsPerMetre(unsigned x, unsigned y)
{
    if (!m_bitmap) return;
    FreeImage_SetDotsPerMeterX(handleOf(*this), x);
    FreeImage_SetDotsPerMeterY(handleOf(*this), y);
}

Picture Picture::rescaled(int width, int height, RescaleFilter filter) const
{
    if (!m_bitmap || width < 1 || height < 1) return {};
    // release gives up the handle that adopt takes over, so it has one owner throughout.
    return adopt(rescaledBitmap(handleOf(*this), width, height,
                                filter == RescaleFilter::Box ? FILTER_BOX : FILTER_BICUBIC)
                     .release());
}

Picture Picture::toGrey() const
{
    return m_bitmap ? adopt(FreeImage_ConvertToGreyscale(handleOf(*this))) : Picture();
}

Picture Picture::toBits(int bitsPerPixel) const
{
    if (!m_bitmap) return {};
    switch (bitsPerPixel) {
    case 4:
        return adopt(FreeImage_ConvertTo4Bits(handleOf(*this)));
    case 8:
        // A true-colour picture becomes grey here; toPalette256 is the way to eight bits that
        // keeps colour.
        return adopt(FreeImage_ConvertTo8Bits(handleOf(*this)));
    case 24:
        return adopt(FreeImage_ConvertTo24Bits(handleOf(*this)));
    case 32:
        return adopt(FreeImage_ConvertTo32Bits(handleOf(*this)));
    default:
        return {};
    }
}

Picture Picture::toPalette256() const
{
    return m_bitmap ? adopt(FreeImage_ColorQuantize(handleOf(*this), FIQ_WUQUANT)) : Picture();
}

Picture Picture::turnedHalf() const
{
    // A half turn moves whole pixels, so the size stays and no values are blended.
    return m_bitmap ? adopt(FreeImage_Rotate(handleOf(*this), 180.0)) : Picture();
}

// Coordinates count from the top left, with right and bottom excluded: cut(10, 20, 110, 70) gives
// 100 x 50 pixels. A box reaching outside the picture gives an empty one.
Picture Picture::cut(int left, int top, int right, int bottom) const
{
    return m_bitmap ? adopt(FreeImage_Copy(handleOf(*this), left, top, right, bottom)) : Picture();
}

QImage Picture::toImage() const
{
    // Wider samples (a 16-bit or floating-point scan) are shown as the
    // reader takes them: the library makes no 32-bit copy of them.
    const Picture eightBits =
        hasWideSamples() ? adopt(eightBitSamples(handleOf(*this)).release()) : Picture();
    // eightBits is also empty for an ordinary picture, so the sample width is asked again to tell
    // a failed reduction from one that was not needed.
    if (hasWideSamples() && !eightBits) return {};
    const Picture colour = (eightBits ? eightBits : *this).toBits(32);
    if (!colour) return {};
    const int w = colour.width(), h = colour.height();
    QImage out(w, h, QImage::Format_ARGB32);
    // QImage is null when its memory cannot be had, and scanLine would then have no rows to give.
    if (out.isNull()) return {};
    // The decoder keeps the bottom row first; its 32-bit pixels are Qt's ARGB32 in memory.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), FreeImage_GetScanLine(handleOf(colour), h - 1 - y), std::size_t(w) * 4);
    return out;
}

Result<QByteArray> Picture::encode(const PictureEncoding& encoding) const
{
    installImageMessageHandlers();
    const Error failed(ImageErrorFileAccess, QStringLiteral("The picture cannot be encoded"));
    if (!m_bitmap) return failed;
    FreeImageMemory memory(FreeImage_OpenMemory());
    if (!memory || !FreeImage_SaveToMemory(freeImageFormat(encoding.format), handleOf(*this), memory.get(),
                                           freeImageFlags(encoding)))
        return failed;
    // `data` will point into the memory stream's own buffer, which goes with `memory`, so the
    // QByteArray returned must be a deep copy.
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || size == 0) return failed;
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

Status Picture::save(const QString& path, const PictureEncoding& encoding) const
{
    // Uses the same format and flags as encode, so one PictureEncoding means the same for a file
    // as for stored bytes.
    return saveBitmapFile(handleOf(*this), freeImageFormat(encoding.format), freeImageFlags(encoding), path);
}

} // namespace vendrel
