#include "platform/image/ImageFileTools.h"

#include "platform/RegularFile.h"
#include "platform/image/DecoderInput.h"
#include "platform/image/ExifOrientation.h"
#include "platform/image/FreeImageConversion.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"
#include "platform/image/TiffPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vendrel {

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// The format from the file's contents; FIF_UNKNOWN when it is none the
// library reads.
FREE_IMAGE_FORMAT formatOf(const QString& path)
{
    installImageMessageHandlers();
    // The library's own open would wait on a pipe and read a device without end.
    if (fileKindOf(path) != FileKind::Regular) return FIF_UNKNOWN;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(nativePath(path).constData(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return FIF_UNKNOWN;
    return format;
}

// The page as it lies upright, with its resolution (across and down
// exchanged by a quarter turn); null when the library cannot turn it.
FreeImageBitmap uprightPage(FIBITMAP* page, PictureOrientation orientation)
{
    using O = PictureOrientation;
    FreeImageBitmap upright;
    switch (orientation) {
    case O::Upright:
    case O::Mirrored:
    case O::MirroredUpsideDown:
        upright.reset(FreeImage_Clone(page));
        break;
    case O::HalfTurn:
        upright.reset(FreeImage_Rotate(page, 180, nullptr));
        break;
    case O::QuarterTurnRight:
    case O::Transposed:
        upright.reset(FreeImage_Rotate(page, -90, nullptr));
        break;
    case O::QuarterTurnLeft:
    case O::Transversed:
        upright.reset(FreeImage_Rotate(page, 90, nullptr));
        break;
    }
    if (!upright) return {};
    bool flipped = true;
    if (orientation == O::Mirrored || orientation == O::Transposed || orientation == O::Transversed)
        flipped = FreeImage_FlipHorizontal(upright.get());
    else if (orientation == O::MirroredUpsideDown)
        flipped = FreeImage_FlipVertical(upright.get());
    if (!flipped || FreeImage_GetBPP(upright.get()) != FreeImage_GetBPP(page)) return {};
    const bool quarter = turnsAQuarter(orientation);
    const unsigned across = FreeImage_GetDotsPerMeterX(page), down = FreeImage_GetDotsPerMeterY(page);
    FreeImage_SetDotsPerMeterX(upright.get(), quarter ? down : across);
    FreeImage_SetDotsPerMeterY(upright.get(), quarter ? across : down);
    return upright;
}

// The library writes no orientation tag, and a JPEG's copy for it holds no
// EXIF block: a page stored turned or mirrored (a scan app's or a phone's)
// is written turned upright, so that it reads as it read in its own file.
// Null when the page lies upright already; nothing when it cannot be turned.
std::optional<FreeImageBitmap> uprightForWriting(FIBITMAP* page, PictureOrientation orientation)
{
    if (orientation == PictureOrientation::Upright) return FreeImageBitmap();
    FreeImageBitmap upright = uprightPage(page, orientation);
    if (!upright) return std::nullopt;
    return upright;
}

Error writeFailure(const QString& path, const QString& why)
{
    return Error(ImageErrorFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, why));
}

// A TIFF written page by page under a temporary name beside the target
// and renamed over it on commit; the library itself would delete the
// target before writing its replacement. Appended pages are compressed
// into a cache at once, so the caller may release each page after it.
class TiffPageWriter
{
public:
    explicit TiffPageWriter(const QString& target)
        : m_target(target),
          m_temporary(QFileInfo(target).absoluteDir().filePath(
              QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".XXXXXX")))
    {
        if (!m_temporary.open()) {
            m_failure = m_temporary.errorString();
            return;
        }
        m_temporary.close();
        m_output = FreeImage_OpenMultiBitmap(FIF_TIFF, nativePath(m_temporary.fileName()).constData(), TRUE,
                                             FALSE, FALSE, 0);
        if (!m_output) m_failure = QStringLiteral("cannot create the TIFF file");
    }
    ~TiffPageWriter()
    {
        // Not committed: the pages are dropped with the temporary file.
        if (m_output) FreeImage_CloseMultiBitmap(m_output, 0);
    }
    TiffPageWriter(const TiffPageWriter&) = delete;
    TiffPageWriter& operator=(const TiffPageWriter&) = delete;

    void append(FIBITMAP* page)
    {
        if (m_output) FreeImage_AppendPage(m_output, page);
    }

    Status commit(int flags)
    {
        if (!m_output) return writeFailure(m_target, m_failure);
        ImageMessageCapture capture;
        const bool closed = FreeImage_CloseMultiBitmap(std::exchange(m_output, nullptr), flags);
        const QString temporaryPath = m_temporary.fileName();
        if (!closed || QFileInfo(temporaryPath).size() == 0)
            return writeFailure(m_target, capture.messages().isEmpty()
                                              ? QStringLiteral("the pages could not be written")
                                              : capture.messages().join(QStringLiteral("; ")));
        if (QFile::exists(m_target)) m_temporary.setPermissions(QFile::permissions(m_target));
        if (std::rename(nativePath(temporaryPath).constData(), nativePath(m_target).constData()) != 0)
            return writeFailure(m_target, QString::fromLocal8Bit(std::strerror(errno)));
        m_temporary.setAutoRemove(false);
        return Status::success();
    }

private:
    QString m_target;
    QTemporaryFile m_temporary;
    FIMULTIBITMAP* m_output = nullptr;
    QString m_failure;
};

// Halves to the even number, as the rounding of the resizing rule wants.
int roundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

// The bitmap at the deepest colour depth, not above its own, that the
// format can store; null when there is none.
FreeImageBitmap storableDepth(FREE_IMAGE_FORMAT format, FreeImageBitmap bitmap)
{
    const unsigned own = FreeImage_GetBPP(bitmap.get());
    if (FreeImage_FIFSupportsExportBPP(format, int(own))) return bitmap;
    for (const unsigned depth : {32u, 24u, 16u, 15u, 8u, 4u, 1u}) {
        if (depth > own || !FreeImage_FIFSupportsExportBPP(format, int(depth))) continue;
        FIBITMAP* converted = nullptr;
        switch (depth) {
        case 32:
            converted = FreeImage_ConvertTo32Bits(bitmap.get());
            break;
        case 24:
            converted = FreeImage_ConvertTo24Bits(bitmap.get());
            break;
        case 16:
            converted = FreeImage_ConvertTo16Bits565(bitmap.get());
            break;
        case 15:
            converted = FreeImage_ConvertTo16Bits555(bitmap.get());
            break;
        case 8:
            converted = FreeImage_ConvertTo8Bits(bitmap.get());
            break;
        case 4:
            converted = FreeImage_ConvertTo4Bits(bitmap.get());
            break;
        default:
            converted = FreeImage_Threshold(bitmap.get(), 128);
            break;
        }
        if (converted) {
            const unsigned dpmX = FreeImage_GetDotsPerMeterX(bitmap.get());
            const unsigned dpmY = FreeImage_GetDotsPerMeterY(bitmap.get());
            FreeImage_SetDotsPerMeterX(converted, dpmX);
            FreeImage_SetDotsPerMeterY(converted, dpmY);
            return FreeImageBitmap(converted);
        }
    }
    return {};
}

// Whether page `page` of a TIFF file has a resolution tag: the library
// gives a page without one 300 dpi, which is no resolution the file states.
bool tiffPageStatesResolution(const QByteArray& bytes, int page)
{
    const Result<FrameHeader> header = readFrameHeader(FIF_TIFF, bytes, page);
    return !header || header->statesResolution;
}

QByteArray fileBytes(const QString& path)
{
    QFile file;
    return openRegularFile(file, path) ? file.readAll() : QByteArray();
}

// One page rescaled from its stated resolution; null when it is to be left
// alone (no resolution stated, or already the wanted one) or failed.
FreeImageBitmap rescaledPage(FIBITMAP* page, const ResizeOptions& options, bool* leftAlone,
                             bool statesResolution = true)
{
    *leftAlone = false;
    const int dpi = statesResolution ? int(FreeImage_GetDotsPerMeterX(page) * 0.0254 + 0.5) : 0;
    if (dpi <= 0 || dpi == options.dotsPerInch) {
        *leftAlone = true;
        return {};
    }
    const double percent = double(options.dotsPerInch) * 100.0 / dpi;
    const int width = int(FreeImage_GetWidth(page));
    const int height = int(FreeImage_GetHeight(page));
    const int newWidth = std::max(1, roundHalfEven(roundHalfEven(width * percent) / 100.0));
    const int newHeight = std::max(1, roundHalfEven(roundHalfEven(height * percent) / 100.0));
    const unsigned depth = FreeImage_GetBPP(page);
    FreeImageBitmap result(newWidth == width && newHeight == height
                               ? FreeImage_Clone(page)
                               : rescaledBitmap(page, newWidth, newHeight, FILTER_BICUBIC).release());
    if (!result) return {};
    if (depth == 1 && FreeImage_GetBPP(result.get()) != 1) {
        const int threshold = options.oneBitThreshold < 1 ? 180 : options.oneBitThreshold;
        FreeImageBitmap oneBit(FreeImage_Threshold(result.get(), BYTE(std::min(threshold, 255))));
        if (!oneBit) return {};
        result = std::move(oneBit);
    }
    setDpi(result.get(), options.dotsPerInch);
    return result;
}

} // namespace

Status copyAsLzwTiff(const QString& source, const QString& target)
{
    const FREE_IMAGE_FORMAT format = formatOf(source);
    if (format == FIF_UNKNOWN)
        return Error(ImageErrorInvalidPicture,
                     QStringLiteral("Not an image file the program reads: ") + source);
    if (Status budget = checkImageFileBudget(source, format); !budget)
        return Error(budget.error().number, budget.error().description + QStringLiteral(": ") + source);
    ImageMessageCapture capture;
    FreeImageBitmap image = loadDecoderInput(format, source);
    if (!image) return Error(ImageErrorNoPicture, QStringLiteral("The image could not be loaded: ") + source);
    if (format == FIF_TIFF) dropTiffPageTransparency(image.get());
    const PictureOrientation orientation = orientationOfFileBytes(fileBytes(source));
    const std::optional<FreeImageBitmap> upright = uprightForWriting(image.get(), orientation);
    if (!upright)
        return Error(
            ImageErrorNoPicture,
            QStringLiteral("The image cannot be turned %1: %2").arg(orientationText(orientation), source));
    return saveBitmapFile(*upright ? upright->get() : image.get(), FIF_TIFF, TIFF_LZW, target);
}

Result<ResizeOutcome> resizeImageFile(const QString& source, const QString& target,
                                      const ResizeOptions& options)
{
    const FREE_IMAGE_FORMAT format = formatOf(source);
    if (format == FIF_UNKNOWN) return ResizeOutcome::Unreadable;

    // A multi-page TIFF keeps every page: loading it whole would keep only
    // the first.
    if (format == FIF_TIFF && tiffPageCount(source) > 1) {
        QByteArray bytes = decoderInput(FIF_TIFF, fileBytes(source));
        const std::vector<std::uint64_t> chain = tiffDirectoryChain(bytes);
        TiffPageWriter output(target);
        bool anyResized = false;
        for (int p = 0; p < int(chain.size()); ++p) {
            // A page that cannot be read whole leaves the file as it is.
            const Result<TiffPageDecoded> page = decodeTiffPage(bytes, p, TiffPageBudget::FileTool, &chain);
            if (!page) return ResizeOutcome::Unreadable;
            dropTiffPageTransparency(page->bitmap.get());
            const std::optional<FreeImageBitmap> upright =
                uprightForWriting(page->bitmap.get(), orientationFromTag(page->header.orientation));
            if (!upright)
                return Error(ImageErrorNoPicture,
                             QStringLiteral("Page %1 of %2 cannot be turned upright").arg(p + 1).arg(source));
            FIBITMAP* const uprightPicture = *upright ? upright->get() : page->bitmap.get();
            bool leftAlone = false;
            FreeImageBitmap resized =
                rescaledPage(uprightPicture, options, &leftAlone, page->header.statesResolution);
            if (leftAlone) {
                output.append(uprightPicture);
                continue;
            }
            if (!resized)
                return Error(ImageErrorNoPicture,
                             QStringLiteral("Page %1 of %2 could not be rescaled").arg(p + 1).arg(source));
            anyResized = true;
            output.append(resized.get());
        }
        if (!anyResized) return ResizeOutcome::LeftAlone;
        if (Status written = output.commit(0); !written.ok()) return written.error();
        return ResizeOutcome::Resized;
    }

    if (!checkImageFileBudget(source, format)) return ResizeOutcome::Unreadable;
    ImageMessageCapture capture;
    FreeImageBitmap image = loadDecoderInput(format, source);
    if (!image) return ResizeOutcome::Unreadable;
    if (format == FIF_TIFF) dropTiffPageTransparency(image.get());
    const QByteArray bytes = fileBytes(source);
    const bool statesResolution = format != FIF_TIFF || tiffPageStatesResolution(bytes, 0);
    std::optional<FreeImageBitmap> upright = uprightForWriting(image.get(), orientationOfFileBytes(bytes));
    if (!upright)
        return Error(ImageErrorNoPicture, QStringLiteral("The image cannot be turned upright: ") + source);
    if (*upright) image = std::move(*upright);
    bool leftAlone = false;
    FreeImageBitmap resized = rescaledPage(image.get(), options, &leftAlone, statesResolution);
    image.reset();
    if (leftAlone) return ResizeOutcome::LeftAlone;
    if (!resized)
        return Error(ImageErrorNoPicture, QStringLiteral("The image could not be rescaled: ") + source);
    FreeImageBitmap storable = storableDepth(format, std::move(resized));
    if (!storable)
        return Error(ImageErrorFileAccess,
                     QStringLiteral("The format of %1 cannot store the image").arg(source));
    if (Status written = saveBitmapFile(storable.get(), format, 0, target); !written.ok())
        return written.error();
    return ResizeOutcome::Resized;
}

int tiffPageCount(const QString& path)
{
    // Every page the chain of directories holds, a damaged one too; no page
    // is decoded.
    installImageMessageHandlers();
    if (formatOf(path) != FIF_TIFF) return 0;
    return tiffPageCountOf(fileBytes(path));
}

TiffSplit splitTiffPages(const QString& source, const std::function<QString(int page)>& pageTarget)
{
    TiffSplit split;
    if (formatOf(source) != FIF_TIFF) return split;
    QByteArray bytes = decoderInput(FIF_TIFF, fileBytes(source));
    const std::vector<std::uint64_t> chain = tiffDirectoryChain(bytes);
    split.pages = int(chain.size());
    for (int p = 0; p < split.pages; ++p) {
        // A page that cannot be read whole is named and never written: a
        // picture of what the decoder made of it would be read as a sheet.
        const Result<TiffPageDecoded> page = decodeTiffPage(bytes, p, TiffPageBudget::FileTool, &chain);
        if (!page) {
            split.failures << QStringLiteral("%1: %2").arg(source, page.error().description);
            continue;
        }
        dropTiffPageTransparency(page->bitmap.get());
        const PictureOrientation orientation = orientationFromTag(page->header.orientation);
        const std::optional<FreeImageBitmap> upright = uprightForWriting(page->bitmap.get(), orientation);
        if (!upright) {
            split.failures << QStringLiteral("Page %1 of %2 cannot be turned %3")
                                  .arg(p + 1)
                                  .arg(source, orientationText(orientation));
            continue;
        }
        const Status written =
            saveBitmapFile(*upright ? upright->get() : page->bitmap.get(), FIF_TIFF, TIFF_LZW, pageTarget(p));
        if (!written.ok()) split.failures << written.error().description;
    }
    return split;
}

TiffMerge mergeTiffPages(const QStringList& sources, const QString& target,
                         const std::function<void(int done)>& afterEachFile)
{
    TiffMerge merge;
    std::optional<TiffPageWriter> output;
    int done = 0;
    for (const QString& source : sources) {
        if (done > 0 && afterEachFile) afterEachFile(done);
        ++done;
        if (formatOf(source) != FIF_TIFF) {
            ++merge.skipped;
            continue;
        }
        QByteArray bytes = decoderInput(FIF_TIFF, fileBytes(source));
        // A page that cannot be read whole is not joined as a picture of
        // what the decoder made of it.
        const Result<TiffPageDecoded> page = tiffPageCountOf(bytes) == 1
                                                 ? decodeTiffPage(bytes, 0, TiffPageBudget::FileTool)
                                                 : Result<TiffPageDecoded>(Error(ImageErrorNoPage, source));
        if (!page) {
            ++merge.skipped;
            continue;
        }
        dropTiffPageTransparency(page->bitmap.get());
        const std::optional<FreeImageBitmap> upright =
            uprightForWriting(page->bitmap.get(), orientationFromTag(page->header.orientation));
        if (!upright) {
            ++merge.skipped;
            continue;
        }
        if (!output) output.emplace(target);
        output->append(*upright ? upright->get() : page->bitmap.get());
        ++merge.appended;
    }
    if (done > 0 && afterEachFile) afterEachFile(done);
    if (output) merge.written = output->commit(TIFF_LZW);
    return merge;
}

} // namespace vendrel
