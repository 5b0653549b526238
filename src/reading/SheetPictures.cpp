#include "reading/SheetPictures.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

constexpr int SheetJpegDpi = 72;
constexpr int SheetJpegQuality = 50;
constexpr int PictureDpi = 100;
constexpr int BlockJpegQuality = 100;

Error pictureError(const QString& what)
{
    return Error(75, what);
}

Result<QByteArray> encode(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const QString& what)
{
    installImageMessageHandlers();
    if (!bitmap) return pictureError(QStringLiteral("Cannot make the %1: out of memory").arg(what));
    FreeImageMemory memory(FreeImage_OpenMemory());
    if (!memory || !FreeImage_SaveToMemory(format, bitmap, memory.get(), flags))
        return pictureError(QStringLiteral("Cannot encode the %1").arg(what));
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || size == 0)
        return pictureError(QStringLiteral("Cannot encode the %1").arg(what));
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The image file in its own colours (first page), 24 bits per pixel.
Result<FreeImageBitmap> loadColour(const QString& path)
{
    installImageMessageHandlers();
    if (!QFileInfo(path).isFile())
        return Error(53,
                     QStringLiteral("The image file %1 is missing; its pictures cannot be stored").arg(path));
    const QByteArray name = QFile::encodeName(path);
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(name.constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return Error(481, QStringLiteral("The image file %1 cannot be read").arg(path));
    FreeImageBitmap bitmap(FreeImage_Load(format, name.constData(), 0));
    if (!bitmap) return Error(481, QStringLiteral("The image file %1 cannot be read").arg(path));
    return bitmap;
}

} // namespace

SheetPictureOptions sheetPictureOptions(const ReadingSettings& settings,
                                        const ReadingTemplate& readingTemplate, const QString& dataFolder)
{
    SheetPictureOptions o;
    o.dataFolder = dataFolder;
    o.storeImages = settings.storeImages;
    o.saveAsJpeg = settings.saveAsJpeg == 1;
    o.blackWhiteThreshold = settings.blackWhiteThreshold;
    o.dpi = settings.dpi > 0 ? settings.dpi : 100;
    o.fieldEnginesNeeded = readingTemplate.ocrNeed != 0 || readingTemplate.icrNeed != 0;
    return o;
}

int sheetJpegLength(int workingPixels, double workingDpi)
{
    if (workingDpi <= 0) return workingPixels;
    return std::max(1, int(std::lround(workingPixels * double(SheetJpegDpi) / workingDpi)));
}

PixelRect pictureBlockRect(const TemplateRow& row, const CornerMark& topLeft, double stretchX,
                           double stretchY, double dpi)
{
    // Layout places are in 300-dpi dots; "/ 3" gives 100-dpi pixels, which
    // the working resolution scales like the block's size.
    const double scale = dpi / 100.0;
    PixelRect r;
    r.left = int(std::lround(topLeft.x + row.boxX / 3.0 * scale * (1 + stretchX)));
    r.top = int(std::lround(topLeft.y + row.boxY / 3.0 * scale * (1 + stretchY)));
    r.width = int(std::lround((row.hor / 3.0 - 1) * scale));
    r.height = int(std::lround((row.ver / 3.0 - 1) * scale));
    return r;
}

std::vector<TemplateRow> pictureBlocks(const std::vector<TemplateRow>& pageRows, bool fieldEnginesNeeded)
{
    std::vector<TemplateRow> out;
    for (const TemplateRow& row : pageRows) {
        if (row.blockType == BlockType::Picture || (row.blockType == BlockType::Ocr && !fieldEnginesNeeded))
            out.push_back(row);
    }
    return out;
}

Result<std::vector<SheetPicture>> makeSheetPictures(const ReadSheet& sheet,
                                                    const std::vector<TemplateRow>& pageRows,
                                                    const SheetPictureOptions& options)
{
    std::vector<SheetPicture> pictures;
    const QString pictureFolder = QDir(options.dataFolder).filePath(QLatin1String(PictureFolderName));
    const bool needsWorkingImage = options.saveAsJpeg || options.storeImages == 1;
    if (needsWorkingImage && (!sheet.workingImage || sheet.workingImage->isNull()))
        return pictureError(QStringLiteral("No working image of %1 to store").arg(sheet.imagePath));
    if (options.saveAsJpeg || (options.storeImages != 0)) {
        // Created before names are chosen, so that the check for a taken name sees the folder.
        if (options.saveAsJpeg || !pictureBlocks(pageRows, options.fieldEnginesNeeded).empty()) {
            Status made = ensureFolder(pictureFolder);
            if (!made) return made.error();
        }
    }

    if (options.saveAsJpeg) {
        const SheetRaster& image = *sheet.workingImage;
        FreeImageBitmap colour = colourBitmapFromRaster(image);
        if (!colour) return pictureError(QStringLiteral("Cannot make the sheet JPEG: out of memory"));
        const int w = sheetJpegLength(image.width(), options.dpi);
        const int h = sheetJpegLength(image.height(), options.dpi);
        if (w != int(FreeImage_GetWidth(colour.get())) || h != int(FreeImage_GetHeight(colour.get())))
            colour.reset(FreeImage_Rescale(colour.get(), w, h, FILTER_BICUBIC));
        if (!colour) return pictureError(QStringLiteral("Cannot scale the sheet JPEG: out of memory"));
        setDpi(colour.get(), SheetJpegDpi);
        auto bytes = encode(colour.get(), FIF_JPEG, SheetJpegQuality, QStringLiteral("sheet JPEG"));
        if (!bytes) return bytes.error();
        pictures.push_back({SheetImagePictureCode, sheet.jpegBlockId, true, QString(), *bytes, false});
    }

    if (options.storeImages == 0) return pictures;

    if (options.storeImages == 1) {
        FreeImageBitmap bits = oneBitBitmapFromRaster(*sheet.workingImage, options.blackWhiteThreshold);
        if (!bits) return pictureError(QStringLiteral("Cannot make the sheet image: out of memory"));
        setDpi(bits.get(), PictureDpi);
        auto bytes = encode(bits.get(), FIF_GIF, GIF_DEFAULT, QStringLiteral("sheet image"));
        if (!bytes) return bytes.error();
        pictures.push_back({SheetImagePictureCode, QString(), false, QString(), *bytes, true});
    }

    const std::vector<TemplateRow> blocks = pictureBlocks(pageRows, options.fieldEnginesNeeded);
    if (blocks.empty()) return pictures;

    auto loaded = loadColour(sheet.imagePath);
    if (!loaded) return loaded.error();
    FreeImageBitmap source = std::move(*loaded);
    int fileDpi = dpiOf(source.get());
    const int working = int(std::lround(options.dpi));
    if (fileDpi <= 0) fileDpi = working;
    if (fileDpi != working) {
        const int w =
            std::max(1, int(std::lround(FreeImage_GetWidth(source.get()) * double(working) / fileDpi)));
        const int h =
            std::max(1, int(std::lround(FreeImage_GetHeight(source.get()) * double(working) / fileDpi)));
        source.reset(FreeImage_Rescale(source.get(), w, h, FILTER_BOX));
        if (!source)
            return pictureError(QStringLiteral("Cannot scale %1: out of memory").arg(sheet.imagePath));
    }
    if (FreeImage_GetBPP(source.get()) != 24) {
        source.reset(FreeImage_ConvertTo24Bits(source.get()));
        if (!source) return pictureError(QStringLiteral("Cannot convert %1").arg(sheet.imagePath));
    }
    // The marks were found on the sheet turned the right way round.
    if (sheet.halfTurned) {
        source.reset(FreeImage_Rotate(source.get(), 180.0));
        if (!source)
            return pictureError(QStringLiteral("Cannot turn %1: out of memory").arg(sheet.imagePath));
    }
    const int imageWidth = int(FreeImage_GetWidth(source.get()));
    const int imageHeight = int(FreeImage_GetHeight(source.get()));
    const CornerMark& topLeft = sheet.marks.corners[0];

    int withoutNumber = 0;
    for (const TemplateRow& row : blocks) {
        const PixelRect r = pictureBlockRect(row, topLeft, sheet.stretchX, sheet.stretchY, options.dpi);
        const int left = std::clamp(r.left, 0, imageWidth);
        const int top = std::clamp(r.top, 0, imageHeight);
        const int right = std::clamp(r.left + r.width, 0, imageWidth);
        const int bottom = std::clamp(r.top + r.height, 0, imageHeight);
        if (right <= left || bottom <= top)
            return pictureError(QStringLiteral("The picture block %1 lies outside the image %2")
                                    .arg(row.blockId, sheet.imagePath));
        FreeImageBitmap cut(FreeImage_Copy(source.get(), left, top, right, bottom));
        if (!cut) return pictureError(QStringLiteral("Cannot cut the picture block %1").arg(row.blockId));
        setDpi(cut.get(), PictureDpi);
        auto bytes = encode(cut.get(), FIF_JPEG, BlockJpegQuality,
                            QStringLiteral("picture of block %1").arg(row.blockId));
        if (!bytes) return bytes.error();
        int code = pictureCode(row.blockId, withoutNumber);
        if (code <= -5) ++withoutNumber;
        pictures.push_back({code, row.blockId, true, QString(), *bytes, options.storeImages == 1});
    }
    return pictures;
}

Status writePictureFiles(std::vector<SheetPicture>& pictures, const ReadSheet& sheet,
                         const SheetPictureOptions& options, PictureFileBatch& files)
{
    for (SheetPicture& p : pictures) {
        if (!p.toFile) continue;
        // Chosen just before writing, so that a name taken by an earlier
        // picture of the same sheet is seen as taken.
        p.filePath =
            pictureFileName({options.dataFolder, QLatin1String(PictureFolderName), sheet.storedFormId(),
                             sheet.duplicateSerial, p.blockId, QStringLiteral(".jpg")});
        Status written = files.write(p.filePath, p.bytes);
        if (!written) return written;
    }
    return Status::success();
}

Result<std::optional<QImage>> loadSheetPreview(const QString& path, int displayHeight)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::optional<QImage>();
    auto loaded = loadColour(path);
    if (!loaded) return loaded.error();
    FreeImageBitmap bitmap = std::move(*loaded);
    const int target = std::max(1, int(std::lround(displayHeight / 1.5)));
    const int height = int(FreeImage_GetHeight(bitmap.get()));
    if (height != target && height > 0) {
        const int width =
            std::max(1, int(std::lround(double(FreeImage_GetWidth(bitmap.get())) * target / double(height))));
        bitmap.reset(FreeImage_Rescale(bitmap.get(), width, target, FILTER_BOX));
    }
    if (bitmap) bitmap.reset(FreeImage_ConvertTo32Bits(bitmap.get()));
    if (!bitmap) return pictureError(QStringLiteral("Cannot show %1: out of memory").arg(path));
    const int w = int(FreeImage_GetWidth(bitmap.get()));
    const int h = int(FreeImage_GetHeight(bitmap.get()));
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // FreeImage keeps rows bottom-up; its 32-bit pixels are BGRA like Format_RGB32 on little endian.
        const BYTE* src = FreeImage_GetScanLine(bitmap.get(), h - 1 - y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = qRgb(src[4 * x + FI_RGBA_RED], src[4 * x + FI_RGBA_GREEN], src[4 * x + FI_RGBA_BLUE]);
    }
    return std::optional<QImage>(std::move(image));
}

} // namespace vendrel
