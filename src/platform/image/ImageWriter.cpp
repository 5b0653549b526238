/*
 * Saves sheet pictures as JPEG, one-bit BMP or CCITT G4 TIFF. The JPEG and BMP functions build a
 * FreeImage bitmap, set its resolution and hand it to saveBitmapFile, which encodes it in memory
 * before it opens the target. TIFF pages go row by row through libtiff into a temporary file that
 * takes the target's name at the end. Both routes keep an ImageMessageCapture alive while the
 * library works, so that a failure can be returned with the library's own words.
 */
#include "platform/image/ImageWriter.h"

#include "platform/WholeFile.h"
#include "platform/image/FreeImageConversion.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vendrel {

namespace {

Error writeError(const QString& path, const QString& why)
{
    return Error(ImageErrorFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, why));
}

} // namespace

Status saveBitmapFile(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const QString& path)
{
    installImageMessageHandlers();
    // A conversion that came out null in a caller becomes an error here.
    if (!bitmap) return writeError(path, QStringLiteral("no image"));
    FreeImageMemory memory(FreeImage_OpenMemory());
    if (!memory) return writeError(path, QStringLiteral("out of memory"));
    // It must exist before the encoder runs, since messages are stored only in a capture that is
    // alive when they are raised.
    ImageMessageCapture capture;
    if (!FreeImage_SaveToMemory(format, bitmap, memory.get(), flags))
        return writeError(path, capture.messages().isEmpty()
                                    ? QStringLiteral("the image could not be encoded")
                                    : capture.messages().join(QStringLiteral("; ")));
    // The pointer will refer to the memory stream's own buffer: it is not freed here, and the
    // stream must outlive the write below.
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size))
        return writeError(path, QStringLiteral("out of memory"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return writeError(path, file.errorString());
    // A short write counts as a failure. Returning without the commit makes QSaveFile discard what
    // it wrote, and the file at the path stays as it was.
    if (file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        return writeError(path, file.errorString());
    return commitWholeFile(file);
}

namespace {

int jpegFlags(const JpegSaveOptions& options)
{
    // FreeImage takes the JPEG quality as a number in the save flags, where 0 means its default.
    // The clamp therefore turns 0 into 1, and 150 into 100.
    return std::clamp(options.quality, 1, 100);
}

} // namespace

Status saveJpeg(const GreyImage& grey, const QString& path, const JpegSaveOptions& options)
{
    FreeImageBitmap bitmap = bitmapFromGrey(grey);
    // The 24-bit copy is made from the grey bitmap before reset releases that one.
    if (options.trueColour && bitmap) bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.get()));
    // With a dpi of 0 or less the bitmap keeps the resolution the conversion gave it.
    if (options.dpi > 0) setDpi(bitmap.get(), options.dpi);
    return saveBitmapFile(bitmap.get(), FIF_JPEG, jpegFlags(options), path);
}

Status saveJpeg(const SheetRaster& raster, const QString& path, const JpegSaveOptions& options)
{
    FreeImageBitmap bitmap = colourBitmapFromRaster(raster);
    if (options.dpi > 0) setDpi(bitmap.get(), options.dpi);
    return saveBitmapFile(bitmap.get(), FIF_JPEG, jpegFlags(options), path);
}

Status saveOneBitBmp(const SheetRaster& raster, const QString& path, int dpi)
{
    FreeImageBitmap bitmap = oneBitBitmapFromRaster(raster);
    setDpi(bitmap.get(), dpi);
    return saveBitmapFile(bitmap.get(), FIF_BMP, BMP_DEFAULT, path);
}

Status saveOneBitBmp(const GreyImage& grey, const QString& path, int dpi, int threshold)
{
    FreeImageBitmap bitmap = oneBitBitmapFromGrey(grey, threshold);
    setDpi(bitmap.get(), dpi);
    return saveBitmapFile(bitmap.get(), FIF_BMP, BMP_DEFAULT, path);
}

Status saveG4Tiff(const std::vector<const SheetRaster*>& pages, const QString& path)
{
    installImageMessageHandlers();
    // The whole list is checked before a file is created, so one null or empty page anywhere in it
    // stops the save with nothing written.
    if (pages.empty()) return writeError(path, QStringLiteral("no page"));
    for (const SheetRaster* page : pages)
        if (!page || page->isNull()) return writeError(path, QStringLiteral("empty page"));

    // libtiff writes by name: a temporary file beside the target, renamed
    // over it once every page is written.
    const QFileInfo target(path);
    // It has to be in the target's directory because a rename cannot cross file systems.
    QTemporaryFile temporary(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX")));
    if (!temporary.open()) return writeError(path, temporary.errorString());
    const QString temporaryPath = temporary.fileName();
    // Closing keeps the file and its name for libtiff to open. Until automatic removal is turned
    // off at the end, every early return deletes it.
    temporary.close();

    ImageMessageCapture capture;
    struct TiffCloser
    {
        void operator()(TIFF* t) const { TIFFClose(t); }
    };
    // Declared after the temporary file and the capture, so on an early return the TIFF is closed
    // before the file is removed and while messages can still be captured.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(temporaryPath).constData(), "w"));
    if (!tiff) return writeError(path, QStringLiteral("cannot create the TIFF file"));
    std::vector<std::uint8_t> line;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const SheetRaster& page = *pages[p];
        TIFF* t = tiff.get();
        // The tags belong to the current directory and TIFFWriteDirectory starts an empty one, so
        // each page sets all of its own. They must be set before the page's first row is written.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(page.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(page.height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The whole page is a single strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(page.height()));
        if (page.dpi() > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(page.dpi()));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(page.dpi()));
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // Page numbers count from 0: the second of three pages is stored as 1 of 3.
        if (pages.size() > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, std::uint16_t(p), std::uint16_t(pages.size()));
        }
        // Min-is-white: a set bit is black.
        line.assign(std::size_t((page.width() + 7) / 8), 0);
        for (int y = 0; y < page.height(); ++y) {
            // The loop below only sets bits, so black pixels of the row before would remain
            // without this.
            std::fill(line.begin(), line.end(), std::uint8_t(0));
            const std::uint8_t* s = page.row(y);
            // The leftmost pixel is the highest bit. For x = 10 the byte is 10 >> 3 = 1 and the
            // mask 0x80 >> 2 = 0x20. A grey of 127 sets the bit, 128 leaves it white. A row 10
            // pixels wide takes (10 + 7) / 8 = 2 bytes, whose last 6 bits stay 0.
            for (int x = 0; x < page.width(); ++x)
                if (greyOfInk(SheetRaster::Ink(s[x])) < 128)
                    line[std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
            if (TIFFWriteScanline(t, line.data(), std::uint32_t(y), 0) < 0)
                return writeError(path, capture.messages().join(QStringLiteral("; ")));
        }
        if (!TIFFWriteDirectory(t)) return writeError(path, capture.messages().join(QStringLiteral("; ")));
    }
    // Closes the file, so that libtiff has written out everything before the sync and the rename.
    tiff.reset();
    if (Status s = syncWrittenFile(temporaryPath, path); !s) return s;
    // QTemporaryFile creates its file for the owner alone; the saved TIFF is to be readable by
    // group and others too.
    QFile::setPermissions(temporaryPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(temporaryPath).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return writeError(path, QStringLiteral("cannot rename the temporary file"));
    // Turned off only after the rename has succeeded, so a failed one still removes the temporary
    // file.
    temporary.setAutoRemove(false);
    return Status::success();
}

} // namespace vendrel
