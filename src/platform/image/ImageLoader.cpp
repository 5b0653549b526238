#include "platform/image/ImageLoader.h"

#include "platform/RegularFile.h"
#include "platform/image/DecoderInput.h"
#include "platform/image/FreeImageConversion.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/ImageMessages.h"
#include "platform/image/JpegDecoder.h"
#include "platform/image/PictureDataChecks.h"
#include "platform/image/RasterConversion.h"
#include "platform/image/ScanResolution.h"
#include "platform/image/TiffPages.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>

namespace vendrel {

namespace {

// What FreeImage puts in place of a resolution a file does not state.
constexpr unsigned FreeImageDefaultDpm = 2835;      // 72 dpi: JPEG, PNG, GIF
constexpr unsigned FreeImageTiffDefaultDpm = 11811; // 300 dpi: TIFF

Error noPicture(const QString& why)
{
    return Error(ImageErrorNoPicture, why);
}

Error noPixels()
{
    return Error(ImageErrorNoPixels, QStringLiteral("The image has no pixels"));
}

// A page whose decoder said its data is missing or corrupt: what it said.
Error damagedPicture(const QString& format, const QString& report)
{
    return Error(ImageErrorInvalidPicture, QStringLiteral("The %1 file is damaged (%2)").arg(format, report));
}

Result<QByteArray> readImageFile(const QString& path)
{
    QFile file;
    if (!QFileInfo::exists(path))
        return Error(ImageErrorFileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (Status opened = openRegularFile(file, path); !opened)
        return Error(ImageErrorFileAccess, opened.error().description);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error(ImageErrorFileAccess,
                     QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    if (bytes.isEmpty())
        return Error(ImageErrorInvalidPicture, QStringLiteral("Invalid picture: the file is empty"));
    return bytes;
}

std::uint32_t littleEndian32(const QByteArray& b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint32_t bigEndian32(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// FreeImage reads an uncompressed BMP cut short without complaint (the rest
// stays black); such a file is damaged.
bool bmpIsCutShort(const QByteArray& b)
{
    if (b.size() < 54) return true;
    const std::uint32_t pixelsAt = littleEndian32(b, 10);
    const std::uint32_t headerSize = littleEndian32(b, 14);
    if (headerSize < 40) return false; // old OS/2 headers: leave them to FreeImage
    const std::int64_t width = std::int32_t(littleEndian32(b, 18));
    std::int64_t height = std::int32_t(littleEndian32(b, 22));
    const int bitCount = std::uint8_t(b[28]) | std::uint8_t(b[29]) << 8;
    const std::uint32_t compression = littleEndian32(b, 30);
    if (compression != 0 && compression != 3) return false; // run-length coded: sizes unknown here
    if (height < 0) height = -height;
    const std::int64_t rowBytes = (width * bitCount + 31) / 32 * 4;
    return std::int64_t(b.size()) < std::int64_t(pixelsAt) + rowBytes * height;
}

// Whether a PNG has a pHYs chunk (FreeImage says 72 dpi when it has not).
bool pngStatesDensity(const QByteArray& b)
{
    qsizetype at = 8;
    while (at + 8 <= b.size()) {
        const std::uint32_t length = bigEndian32(b, at);
        const char* type = b.constData() + at + 4;
        if (std::memcmp(type, "pHYs", 4) == 0) return true;
        if (std::memcmp(type, "IDAT", 4) == 0) return false;
        at += 12 + qsizetype(length);
    }
    return false;
}

// One decoded page and everything it depends on. Members are released in
// reverse order: the picture before the bytes.
struct DecodedPage
{
    QByteArray bytes;
    FreeImageMemory memory;
    FreeImageBitmap ownBitmap;
    FIBITMAP* image = nullptr;
    // A JPEG decoded row by row while it is rescaled (image stays null).
    std::unique_ptr<JpegDecoder> jpeg;
    bool jpegColour = false;

    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    int decodeScale = 1; // the JPEG was decoded at 1 / decodeScale of its size
    int fileDpi = 0;
    // The vertical resolution the file states where it differs from the
    // horizontal one (a fax's 204 x 98 dpi); 0 when it does not.
    int fileDpiDown = 0;
    int scanDpi = 0;                      // fileDpi, or what the paper size tells when the file does not know
    JpegDensity jpegDensity;              // what a JPEG's own JFIF segment states
    bool tiffStatesResolutionDown = true; // the TIFF page has a vertical resolution tag
    int bitsPerPixel = 0;
    int pageCount = 1;
    bool tiffStatesResolution = true; // the TIFF page has a resolution tag
    int fileWidth = 0;
    int fileHeight = 0;
    PictureOrientation orientation = PictureOrientation::Upright; // as the file says
};

void rewind(FIMEMORY* memory)
{
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
}

// The largest JPEG decoding scale (1/2, 1/4, 1/8) that keeps the picture at
// or above the working resolution; 1 when none does.
int jpegScaleFor(int fileDpi, int workingDpi)
{
    if (fileDpi <= 0 || workingDpi <= 0) return 1;
    for (int scale : {8, 4, 2})
        if (fileDpi >= scale * workingDpi) return scale;
    return 1;
}

// Below this a stated resolution is no scan's: a picture that states 2 dpi
// would be blown up fifty times to the working resolution.
constexpr int MinStatedDpi = 50;

// The horizontal and vertical resolutions the file states; {0, 0} when it
// states none, the vertical one the horizontal when it states no other.
std::pair<int, int> statedDpi(const DecodedPage& d, FIBITMAP* header)
{
    unsigned across = FreeImage_GetDotsPerMeterX(header), down = FreeImage_GetDotsPerMeterY(header);
    bool downStated = true;
    switch (d.format) {
    case FIF_GIF:
        return {0, 0}; // GIF has no resolution
    case FIF_JPEG:
        // The decoder's stream carries no JFIF segment: the file's own says.
        if (!d.jpegDensity.stated()) return {0, 0};
        across = d.jpegDensity.acrossDpm;
        down = d.jpegDensity.downDpm;
        break;
    case FIF_PNG:
        if (across == FreeImageDefaultDpm && !pngStatesDensity(d.bytes)) return {0, 0};
        break;
    case FIF_TIFF:
        if (across == FreeImageTiffDefaultDpm && !d.tiffStatesResolution) return {0, 0};
        downStated = d.tiffStatesResolutionDown;
        break;
    default:
        break;
    }
    const auto dpi = [](unsigned dpm) { return int(std::lround(dpm * 0.0254)); };
    const int horizontal = dpi(across), vertical = dpi(down);
    if (horizontal < MinStatedDpi) return {0, 0};
    return {horizontal, downStated && vertical >= MinStatedDpi ? vertical : horizontal};
}

// Sets the page's stated resolutions from its bitmap's header.
void takeStatedDpi(DecodedPage& d, FIBITMAP* header)
{
    const auto [across, down] = statedDpi(d, header);
    d.fileDpi = across;
    d.fileDpiDown = down != across ? down : 0;
}

// The page's height in pixels of its horizontal resolution: a page whose
// rows stand farther apart than its columns is as tall as that.
int heightAtDpiAcross(const DecodedPage& d)
{
    if (d.fileDpi <= 0 || d.fileDpiDown <= 0) return d.fileHeight;
    return int(std::lround(double(d.fileHeight) * d.fileDpi / d.fileDpiDown));
}

// The least resolution at which a page of width x height pixels is no
// larger than the largest sheet (MaxSheetSide, MaxSheetPixels at
// MaxSheetDpi).
int leastDpiOfLargestSheet(int width, int height)
{
    const double longest = double(std::max(width, height)) * MaxSheetDpi / MaxSheetSide;
    const double byArea = std::sqrt(double(width) * height / MaxSheetPixels) * MaxSheetDpi;
    return int(std::ceil(std::max(longest, byArea) - 1e-9));
}

// The resolution its rows are read at: scanDpi, in the ratio of the file's
// two resolutions where they differ.
int scanDpiDown(const DecodedPage& d)
{
    if (d.scanDpi <= 0 || d.fileDpi <= 0 || d.fileDpiDown <= 0) return d.scanDpi;
    return int(std::lround(double(d.scanDpi) * d.fileDpiDown / d.fileDpi));
}

// The resolution to read the page at, judged on the page as it lies upright.
int uprightScanResolution(const DecodedPage& d, MarkSpan layoutMarks, int knownScanDpi)
{
    if (knownScanDpi > 0) return knownScanDpi;
    const bool quarter = turnsAQuarter(d.orientation);
    const int height = heightAtDpiAcross(d);
    return scanResolution(d.fileDpi, quarter ? height : d.fileWidth, quarter ? d.fileWidth : height,
                          layoutMarks);
}

// Loads page `page`; a JPEG above `workingDpi` (when given) is decoded at a
// reduced scale that stays at or above it. The resolution it is read at
// weighs the file's own against the page's size and the layout's marks.
Result<std::unique_ptr<DecodedPage>> decodePage(const QString& path, int page, int workingDpi,
                                                MarkSpan layoutMarks = {}, bool wantColour = false,
                                                bool rowByRow = false, int knownScanDpi = 0,
                                                bool keepPages = false)
{
    installImageMessageHandlers();
    auto d = std::make_unique<DecodedPage>();
    Result<QByteArray> bytes = readImageFile(path);
    if (!bytes) return bytes.error();
    d->bytes = std::move(*bytes);
    d->memory.reset(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(d->bytes.data()), DWORD(d->bytes.size())));
    if (!d->memory) return Error(ImageErrorFileAccess, QStringLiteral("Out of memory"));
    d->format = FreeImage_GetFileTypeFromMemory(d->memory.get(), 0);
    if (d->format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(d->format))
        return Error(ImageErrorInvalidPicture, QStringLiteral("Invalid picture: unrecognised image format"));
    // Read before the decoder's stream drops the segments that hold them.
    if (d->format == FIF_JPEG) {
        d->orientation = jpegExifOrientation(d->bytes);
        d->jpegDensity = jpegDensity(d->bytes);
    }
    // The file's header is checked as the file holds it (a JPEG's segments
    // are counted before the stream built for the decoder leaves them out).
    QByteArray fileBytes = d->bytes;
    // What every path hands the decoder.
    if (QByteArray input = decoderInput(d->format, d->bytes); input.constData() != d->bytes.constData()) {
        d->memory.reset();
        d->bytes = std::move(input);
        d->memory.reset(
            FreeImage_OpenMemory(reinterpret_cast<BYTE*>(d->bytes.data()), DWORD(d->bytes.size())));
        if (!d->memory) return Error(ImageErrorFileAccess, QStringLiteral("Out of memory"));
    }
    if (page < 0) return Error(ImageErrorNoPage, QStringLiteral("Subscript out of range: page %1").arg(page));

    ImageMessageCapture capture;
    rewind(d->memory.get());
    if (d->format == FIF_TIFF) {
        fileBytes = QByteArray(); // only the thumbnails' tags differ
        d->memory.reset();        // the page is decoded from the bytes alone
        d->pageCount = tiffPageCountOf(d->bytes);
        Result<TiffPageDecoded> decoded = decodeTiffPage(d->bytes, page, TiffPageBudget::Sheet);
        if (!decoded) return decoded.error();
        d->tiffStatesResolution = decoded->header.statesResolution;
        d->tiffStatesResolutionDown = decoded->header.statesResolutionDown;
        d->orientation = orientationFromTag(decoded->header.orientation);
        d->ownBitmap = std::move(decoded->bitmap);
        d->image = d->ownBitmap.get();
    } else {
        if (page > 0)
            return Error(ImageErrorNoPage,
                         QStringLiteral("Subscript out of range: page %1 of 1").arg(page + 1));
        const Result<FrameHeader> header = readFrameHeader(d->format, fileBytes, 0);
        fileBytes = QByteArray();
        if (!header) return header.error();
        if (Status budget = checkDecodeBudget(*header); !budget) return budget.error();
        if (d->format == FIF_BMP && bmpIsCutShort(d->bytes))
            return noPicture(QStringLiteral("The BMP file is cut short"));
        if (d->format == FIF_GIF)
            if (const QString damage = gifDataDamage(d->bytes); !damage.isEmpty())
                return damagedPicture(QStringLiteral("GIF"), damage);
        int flags = 0;
        if (d->format == FIF_JPEG) {
            // The header's segments were counted: FreeImage may read them all.
            FreeImageBitmap info(FreeImage_LoadFromMemory(FIF_JPEG, d->memory.get(), FIF_LOAD_NOPIXELS));
            rewind(d->memory.get());
            if (!info) return noPicture(QStringLiteral("The JPEG file is damaged"));
            d->fileWidth = int(FreeImage_GetWidth(info.get()));
            d->fileHeight = int(FreeImage_GetHeight(info.get()));
            d->bitsPerPixel = int(FreeImage_GetBPP(info.get()));
            // Grey straight from the decoder is the fast way; a colour page
            // whose print may be a drop-out colour must be seen in colour,
            // and so must a CMYK page, which libjpeg brings to no grey.
            const bool cmyk = header->colourBitsPerPixel > 24;
            if ((!wantColour && !cmyk) || d->bitsPerPixel <= 8) flags = JPEG_GREYSCALE;
            takeStatedDpi(*d, info.get());
            d->scanDpi = uprightScanResolution(*d, layoutMarks, knownScanDpi);
            const int scale = jpegScaleFor(std::min(d->scanDpi, scanDpiDown(*d)), workingDpi);
            if (!(flags & JPEG_GREYSCALE) && header->colourBitsPerPixel > header->bitsPerPixel) {
                // A colour page whose print may be a drop-out colour is
                // decoded whole in its colours, at the scale found.
                FrameHeader inColour = *header;
                inColour.bitsPerPixel = header->colourBitsPerPixel;
                if (Status budget = checkDecodeBudget(inColour, scale); !budget) return budget.error();
            }
            if (scale > 1) {
                flags |= (std::max(d->fileWidth, d->fileHeight) / scale) << 16;
                d->decodeScale = scale;
            }
            if (rowByRow) {
                auto decoder = std::make_unique<JpegDecoder>(d->bytes);
                if (decoder->supported()) {
                    d->jpegColour = !(flags & JPEG_GREYSCALE) && decoder->components() == 3;
                    const Status started =
                        decoder->start(scale, d->jpegColour ? JpegDecoder::Output::LumaAndDifferences
                                                            : JpegDecoder::Output::Grey);
                    if (!started) return started.error();
                    if (decoder->width() <= 0 || decoder->height() <= 0) return noPixels();
                    d->jpeg = std::move(decoder);
                    return d;
                }
            }
        }
        const qsizetype before = capture.messages().size();
        d->ownBitmap = decodeBitmap(d->format, d->bytes, flags);
        d->image = d->ownBitmap.get();
        if (!d->image) return noPicture(QStringLiteral("The image cannot be decoded"));
        // libjpeg only warns about a file cut short or data it cannot
        // decode, and fills the rest grey.
        if (const QString damage = capture.damageReported(before); !damage.isEmpty())
            return damagedPicture(QLatin1String(FreeImage_GetFormatFromFIF(d->format)), damage);
    }
    if (!FreeImage_HasPixels(d->image) || FreeImage_GetWidth(d->image) == 0 ||
        FreeImage_GetHeight(d->image) == 0)
        return noPixels();
    if (d->format != FIF_JPEG) {
        d->fileWidth = int(FreeImage_GetWidth(d->image));
        d->fileHeight = int(FreeImage_GetHeight(d->image));
        d->bitsPerPixel = int(FreeImage_GetBPP(d->image));
        takeStatedDpi(*d, d->image);
        d->scanDpi = uprightScanResolution(*d, layoutMarks, knownScanDpi);
    }
    if (!keepPages || d->pageCount < 2) {
        // A single picture no longer needs the file's bytes: give them back
        // before the working picture is made.
        d->memory.reset();
        d->bytes = QByteArray();
    }
    return d;
}

// The grey rows of a JPEG as its decoder gives them, the last few kept for
// a rescale that takes a row again. A failure of the data leaves white
// rows and is told by failure().
class JpegGreyRows : public GreyRowSource
{
public:
    explicit JpegGreyRows(JpegDecoder& decoder)
        : m_decoder(decoder), m_rows(std::size_t(Kept) * std::size_t(decoder.width()))
    {
    }
    int width() const override { return m_decoder.width(); }
    int height() const override { return m_decoder.height(); }
    const std::uint8_t* row(int y) override
    {
        while (m_last < y && m_last + 1 < height()) {
            ++m_last;
            std::uint8_t* into = slot(m_last);
            if (m_failure.ok()) m_failure = m_decoder.readRow(into);
            if (!m_failure.ok()) std::memset(into, 255, std::size_t(width()));
        }
        return slot(std::clamp(y, std::max(0, m_last - Kept + 1), m_last));
    }
    const Status& failure() const { return m_failure; }

private:
    static constexpr int Kept = 16;
    std::uint8_t* slot(int y) { return m_rows.data() + std::size_t(y % Kept) * std::size_t(width()); }

    JpegDecoder& m_decoder;
    std::vector<std::uint8_t> m_rows;
    int m_last = -1;
    Status m_failure;
};

// The whole colour picture of a JPEG: a page must be looked at as a whole
// before it is known how its colours become grey.
using ColourPicture = std::vector<std::uint8_t, detail::NoFillAllocator<std::uint8_t>>;

Result<ColourPicture> jpegColourPicture(JpegDecoder& decoder)
{
    const std::size_t rowBytes = std::size_t(decoder.width()) * std::size_t(decoder.bytesPerPixel());
    ColourPicture picture(rowBytes * std::size_t(decoder.height())); // every row is decoded into
    for (int y = 0; y < decoder.height(); ++y)
        if (Status row = decoder.readRow(picture.data() + std::size_t(y) * rowBytes); !row)
            return row.error();
    return picture;
}

// The working pictures as the file says the page is to be seen.
void turnUpright(LoadedSheet& sheet, PictureOrientation orientation)
{
    sheet.orientation = orientation;
    if (orientation == PictureOrientation::Upright) return;
    sheet.raster = orientedUpright(sheet.raster, orientation);
    sheet.greyCopy = orientedUpright(sheet.greyCopy, orientation);
}

} // namespace

Result<LoadedSheet> loadSheetImage(const QString& path, const SheetLoadOptions& options)
{
    const int working = options.workingDpi > 0 ? options.workingDpi : 100;
    Result<std::unique_ptr<DecodedPage>> decoded =
        decodePage(path, options.page, options.reducedJpegDecode ? working : 0, options.layoutMarks,
                   options.dropOutColour, true, options.knownScanDpi, options.checkOtherPages);
    if (!decoded) return decoded.error();
    DecodedPage& d = **decoded;

    // A page of no known resolution is read at the working one, unless it
    // would then be larger than the largest sheet: then at the least at
    // which it is not, so that its marks are sought at every scale on one
    // copy reduced to a sheet's size (the whole page at the working
    // resolution could be 36 times that), and loaded again once at the
    // scale they show.
    if (d.scanDpi <= 0) {
        const int fitting = leastDpiOfLargestSheet(d.fileWidth, heightAtDpiAcross(d));
        if (fitting > working) d.scanDpi = fitting;
    }
    LoadedSheet sheet;
    sheet.levels.threshold = options.threshold;
    sheet.fileDpi = d.fileDpi;
    sheet.scanDpi = d.scanDpi;
    sheet.bitsPerPixel = d.bitsPerPixel;
    sheet.pageCount = d.pageCount;
    sheet.fileWidth = d.fileWidth;
    sheet.fileHeight = d.fileHeight;
    const int dpi = d.scanDpi > 0 ? d.scanDpi : working;
    const int dpiDown = d.scanDpi > 0 ? scanDpiDown(d) : working;
    sheet.rescaled = dpi != working || dpiDown != working;
    const int width = scaledLength(d.fileWidth, dpi, working);
    const int height = scaledLength(d.fileHeight, dpiDown, working);
    // A file may state a resolution far below the working one.
    if (std::int64_t(width) > MaxSheetSide || std::int64_t(height) > MaxSheetSide ||
        std::int64_t(width) * height > MaxSheetPixels)
        return noPicture(
            QStringLiteral("The image is too large at %1 dpi (%2 x %3)").arg(working).arg(width).arg(height));
    GreyImage* greyCopy = options.keepGreyCopy ? &sheet.greyCopy : nullptr;
    // The decoded picture's pixels per working pixel, from the resolutions.
    const RescaleTarget target{width, height, double(dpi) / d.decodeScale / working,
                               double(dpiDown) / d.decodeScale / working};

    PageLevels* followPage = options.followPage ? &sheet.levels : nullptr;
    bool oneBit = false;
    if (d.jpeg && !d.jpegColour) {
        JpegGreyRows rows(*d.jpeg);
        sheet.raster = rescaleToRaster(rows, target, options.threshold, greyCopy, followPage);
        if (!rows.failure()) return rows.failure().error();
        if (Status end = d.jpeg->finish(); !end) return end.error();
    } else if (d.jpeg) {
        Result<ColourPicture> picture = jpegColourPicture(*d.jpeg);
        if (!picture) return picture.error();
        if (Status end = d.jpeg->finish(); !end) return end.error();
        ColourView colour;
        colour.top = picture->data();
        colour.width = d.jpeg->width();
        colour.height = d.jpeg->height();
        colour.stride = std::ptrdiff_t(colour.width) * 3;
        colour.lumaAndDifferences = true;
        const PrintColour print = printColourOf(colour);
        sheet.colourDropped = print.dropOut;
        sheet.raster = rescaleToRaster(colour, print, target, options.threshold, greyCopy, followPage);
        if (greyCopy) greyCopy->offPrintHue = offPrintHueOf(colour, print, width, height, options.threshold);
    } else if (const BitView bits = bitView(d.image); !bits.isNull()) {
        oneBit = true;
        if (bits.width == width && bits.height == height) {
            sheet.raster = bitsToRaster(bits);
            if (greyCopy) *greyCopy = bitsToGrey(bits);
        } else {
            sheet.raster = rescaleToRaster(bits, target, options.threshold, greyCopy);
        }
    } else if (const ColourView colour = options.dropOutColour ? colourView(d.image) : ColourView{};
               !colour.isNull()) {
        const PrintColour print = printColourOf(colour);
        sheet.colourDropped = print.dropOut;
        sheet.raster = rescaleToRaster(colour, print, target, options.threshold, greyCopy, followPage);
        if (greyCopy) greyCopy->offPrintHue = offPrintHueOf(colour, print, width, height, options.threshold);
    } else {
        Result<GreyPixels> grey = greyPixelsOf(d.image);
        if (!grey) return noPicture(grey.error().description);
        if (!grey->copy.isNull()) {
            // The 16-bit picture is no longer needed once it is grey.
            d.ownBitmap.reset();
            d.image = nullptr;
        }
        sheet.raster = rescaleToRaster(grey->view, target, options.threshold, greyCopy, followPage);
    }
    if (sheet.raster.isNull()) return noPixels();
    sheet.raster.setDpi(working);
    if (greyCopy) {
        greyCopy->dpi = working;
        greyCopy->fromOneBit = oneBit;
    }
    turnUpright(sheet, d.orientation);
    if (options.checkOtherPages && d.format == FIF_TIFF && d.pageCount > 1) {
        d.ownBitmap.reset();
        d.image = nullptr;
        const std::vector<std::uint64_t> chain = tiffDirectoryChain(d.bytes);
        for (int other = 0; other < d.pageCount; ++other) {
            if (other == options.page) continue;
            const Result<TiffPageDecoded> page =
                decodeTiffPage(d.bytes, other, TiffPageBudget::Sheet, &chain);
            if (!page) sheet.damagedPages.push_back(page.error());
        }
    }
    return sheet;
}

Result<GreyImage> loadGreyImage(const QString& path, int page)
{
    Result<std::unique_ptr<DecodedPage>> decoded = decodePage(path, page, 0);
    if (!decoded) return decoded.error();
    Result<GreyImage> grey = greyFromBitmap((*decoded)->image);
    if (!grey) return noPicture(grey.error().description);
    grey->dpi = (*decoded)->fileDpi;
    return grey;
}

Result<int> imagePageCount(const QString& path)
{
    installImageMessageHandlers();
    Result<QByteArray> bytes = readImageFile(path);
    if (!bytes) return bytes.error();
    FreeImageMemory memory(
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes->data()), DWORD(bytes->size())));
    if (!memory) return Error(ImageErrorFileAccess, QStringLiteral("Out of memory"));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return Error(ImageErrorInvalidPicture, QStringLiteral("Invalid picture: unrecognised image format"));
    if (format != FIF_TIFF) return 1;
    const int pages = tiffPageCountOf(decoderInput(FIF_TIFF, *bytes));
    if (pages <= 0) return noPicture(QStringLiteral("The TIFF file is damaged"));
    return pages;
}

bool keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks below 32 MB (glibc's upper limit for this setting) come from the
    // heap, and up to 256 MB of freed heap stays with the process.
    const bool fromHeap = mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) == 1;
    return fromHeap && kept;
#else
    return false;
#endif
}

} // namespace vendrel
