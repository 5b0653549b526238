/*
 * Makes the pictures kept of a read sheet and loads sheet images for display. makeSheetPictures
 * encodes everything in memory: a scaled JPEG and a one-bit GIF of the whole sheet from the
 * working image, and the picture blocks cut in colour from the image file. writePictureFiles then
 * names and writes the entries marked for a file, so a sheet that fails to encode has no picture
 * file written. The cuts fit only when the image file is first brought to the scale and position
 * in which the corner marks were found. The two display loaders stand apart and share
 * loadUprightSheet.
 */
#include "reading/SheetPictures.h"

#include "platform/Errors.h"
#include "platform/RegularFile.h"
#include "platform/image/ExifOrientation.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/Picture.h"
#include "recognition/ReadingSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

constexpr int SheetJpegDpi = 72;
constexpr int SheetJpegQuality = 50;
// Only stated in the finished picture; nothing is scaled to it, unlike SheetJpegDpi, which also
// sets the size.
constexpr int PictureDpi = 100;
constexpr int BlockJpegQuality = 100;

Error pictureError(const QString& what)
{
    return errors::fileAccess(what);
}

// Looks for an empty picture first, so that a step before it that ran out of memory is told apart
// from a failed encoding.
Result<QByteArray> encode(const Picture& picture, const PictureEncoding& encoding, const QString& what)
{
    if (!picture) return pictureError(QStringLiteral("Cannot make the %1: out of memory").arg(what));
    auto bytes = picture.encode(encoding);
    if (!bytes) return pictureError(QStringLiteral("Cannot encode the %1").arg(what));
    return bytes;
}

// The image file in its own colours (first page).
Result<Picture> loadColour(const QString& path)
{
    // A missing file keeps its own error number; other load failures are reported as an invalid
    // picture.
    auto loaded = Picture::load(path, FormatDetection::ContentsOrName);
    if (loaded) return loaded;
    if (loaded.error().number == ImageErrorFileNotFound)
        return Error(ImageErrorFileNotFound,
                     QStringLiteral("The image file %1 is missing; its pictures cannot be stored").arg(path));
    return Error(ImageErrorInvalidPicture, QStringLiteral("The image file %1 cannot be read").arg(path));
}

} // namespace

SheetPictureOptions sheetPictureOptions(const ReadingSettings& settings,
                                        const ReadingTemplate& readingTemplate, const QString& dataFolder)
{
    SheetPictureOptions o;
    o.dataFolder = dataFolder;
    o.storeImages = settings.storeImages;
    // Only the value 1 asks for the sheet JPEG.
    o.saveAsJpeg = settings.saveAsJpeg == 1;
    o.blackWhiteThreshold = settings.blackWhiteThreshold;
    // Settings without a usable resolution count as 100 dpi, so the sizes below can be divided by
    // it.
    o.dpi = settings.dpi > 0 ? settings.dpi : 100;
    o.fieldEnginesNeeded = readingTemplate.ocrNeed != 0 || readingTemplate.icrNeed != 0;
    return o;
}

int sheetJpegLength(int workingPixels, double workingDpi)
{
    if (workingDpi <= 0) return workingPixels;
    // 1700 pixels at 200 dpi become 612 at 72 dpi. The lower bound keeps a very small image from
    // shrinking to nothing.
    return std::max(1, int(std::lround(workingPixels * double(SheetJpegDpi) / workingDpi)));
}

PixelRect pictureBlockRect(const TemplateRow& row, const CornerMark& topLeft, double stretchX,
                           double stretchY, double dpi)
{
    // Layout places are in 300-dpi dots; "/ 3" gives 100-dpi pixels. The
    // stretch compares the marks' spans in the working image with the
    // layout's 100-dpi spans, so it carries the working resolution already
    // (1 at 200 dpi); the size has no such measure and takes the resolution.
    const double scale = dpi / 100.0;
    PixelRect r;
    // With the mark at x 50, boxX 300 and a stretch of 1, the block starts at 50 + 100 * 2 = 250.
    // At 200 dpi a hor of 300 gives a width of 99 * 2 = 198.
    r.left = int(std::lround(topLeft.x + row.boxX / 3.0 * (1 + stretchX)));
    r.top = int(std::lround(topLeft.y + row.boxY / 3.0 * (1 + stretchY)));
    r.width = int(std::lround((row.hor / 3.0 - 1) * scale));
    r.height = int(std::lround((row.ver / 3.0 - 1) * scale));
    return r;
}

std::vector<TemplateRow> pictureBlocks(const std::vector<TemplateRow>& pageRows, bool fieldEnginesNeeded)
{
    std::vector<TemplateRow> out;
    for (const TemplateRow& row : pageRows) {
        // An OCR block is kept as a picture only when no field engine is needed. The rows stay in
        // their order, which decides the codes of blocks without a number.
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
    // The blocks are cut from the image file, so the working image may be absent when neither
    // option asks for it. This one check covers both places below that dereference it.
    const bool needsWorkingImage = options.saveAsJpeg || options.storeImages == 1;
    if (needsWorkingImage && (!sheet.workingImage || sheet.workingImage->isNull()))
        return pictureError(QStringLiteral("No working image of %1 to store").arg(sheet.imagePath));
    // The folder is made only for a sheet JPEG or for at least one picture block; a sheet with the
    // GIF alone creates none.
    if (options.saveAsJpeg || (options.storeImages != 0)) {
        // Created before names are chosen, so that the check for a taken name sees the folder.
        if (options.saveAsJpeg || !pictureBlocks(pageRows, options.fieldEnginesNeeded).empty()) {
            Status made = ensureFolder(pictureFolder);
            if (!made) return made.error();
        }
    }

    if (options.saveAsJpeg) {
        const SheetRaster& image = *sheet.workingImage;
        Picture colour = Picture::fromRaster(image);
        if (!colour) return pictureError(QStringLiteral("Cannot make the sheet JPEG: out of memory"));
        const int w = sheetJpegLength(image.width(), options.dpi);
        const int h = sheetJpegLength(image.height(), options.dpi);
        if (w != colour.width() || h != colour.height())
            colour = colour.rescaled(w, h, RescaleFilter::Bicubic);
        if (!colour) return pictureError(QStringLiteral("Cannot scale the sheet JPEG: out of memory"));
        // Set after the scaling, so that the resolution stated matches the new size.
        colour.setDpi(SheetJpegDpi);
        auto bytes = encode(colour, PictureEncoding::jpeg(SheetJpegQuality), QStringLiteral("sheet JPEG"));
        if (!bytes) return bytes.error();
        pictures.push_back({SheetImagePictureCode, sheet.jpegBlockId, true, QString(), *bytes, false});
    }

    // Ends before the image file is opened; the list then holds the sheet JPEG or nothing.
    if (options.storeImages == 0) return pictures;

    // Value 1 adds the one-bit image of the whole sheet; another value that is not 0 goes straight
    // on to the blocks.
    if (options.storeImages == 1) {
        Picture bits = Picture::oneBitFromRaster(*sheet.workingImage, options.blackWhiteThreshold);
        if (!bits) return pictureError(QStringLiteral("Cannot make the sheet image: out of memory"));
        bits.setDpi(PictureDpi);
        auto bytes = encode(bits, PictureEncoding::gif(), QStringLiteral("sheet image"));
        if (!bytes) return bytes.error();
        pictures.push_back({SheetImagePictureCode, QString(), false, QString(), *bytes, true});
    }

    const std::vector<TemplateRow> blocks = pictureBlocks(pageRows, options.fieldEnginesNeeded);
    // Without blocks the image file need not be decoded again.
    if (blocks.empty()) return pictures;

    // The blocks keep the file's own colours, so they come from the file and not from the working
    // image.
    auto loaded = loadColour(sheet.imagePath);
    if (!loaded) return loaded.error();
    Picture source = std::move(*loaded);
    // The file is cut at the resolution the marks were found at, which is
    // not the one it states when it states none or one its paper denies.
    int fileDpi = sheet.scanDpi > 0 ? sheet.scanDpi : source.dpi();
    const int working = int(std::lround(options.dpi));
    // When neither the reading nor the file gives a resolution, the file is taken to be at the
    // working one already and is not scaled.
    if (fileDpi <= 0) fileDpi = working;
    if (fileDpi != working) {
        // A 300 dpi file of 2550 by 3300 pixels becomes 1700 by 2200 at 200 dpi, the scale in
        // which the blocks are placed.
        const int w = std::max(1, int(std::lround(source.width() * double(working) / fileDpi)));
        const int h = std::max(1, int(std::lround(source.height() * double(working) / fileDpi)));
        source = source.rescaled(w, h, RescaleFilter::Box);
        if (!source)
            return pictureError(QStringLiteral("Cannot scale %1: out of memory").arg(sheet.imagePath));
    }
    // Both sides were scaled by the same factor, so a quarter turn at this point still gives the
    // right size.
    if (sheet.orientation != PictureOrientation::Upright) {
        source = Picture::fromImage(orientedUpright(source.toImage(), sheet.orientation));
        if (!source)
            return pictureError(QStringLiteral("Cannot turn %1: out of memory").arg(sheet.imagePath));
    }
    // Checked after the turn above, so whatever depth fromImage leaves is brought to 24 bits
    // before the cut.
    if (source.bitsPerPixel() != 24) {
        source = source.toBits(24);
        if (!source) return pictureError(QStringLiteral("Cannot convert %1").arg(sheet.imagePath));
    }
    // The marks were found on the sheet turned the right way round.
    if (sheet.halfTurned) {
        source = source.turnedHalf();
        if (!source)
            return pictureError(QStringLiteral("Cannot turn %1: out of memory").arg(sheet.imagePath));
    }
    // Measured after the turns, since a quarter turn swaps width and height.
    const int imageWidth = source.width();
    const int imageHeight = source.height();
    const CornerMark& topLeft = sheet.marks.corners[0];

    int withoutNumber = 0;
    for (const TemplateRow& row : blocks) {
        const PixelRect r = pictureBlockRect(row, topLeft, sheet.stretchX, sheet.stretchY, options.dpi);
        // The right edge is counted from the unclamped left, so a block that sticks out is trimmed
        // and not shifted: a left of -10 with a width of 100 gives 0 to 90.
        const int left = std::clamp(r.left, 0, imageWidth);
        const int top = std::clamp(r.top, 0, imageHeight);
        const int right = std::clamp(r.left + r.width, 0, imageWidth);
        const int bottom = std::clamp(r.top + r.height, 0, imageHeight);
        // A block with nothing inside the image fails the whole call, and the pictures made so far
        // are dropped with it.
        if (right <= left || bottom <= top)
            return pictureError(QStringLiteral("The picture block %1 lies outside the image %2")
                                    .arg(row.blockId, sheet.imagePath));
        Picture cut = source.cut(left, top, right, bottom);
        if (!cut) return pictureError(QStringLiteral("Cannot cut the picture block %1").arg(row.blockId));
        cut.setDpi(PictureDpi);
        auto bytes = encode(cut, PictureEncoding::jpeg(BlockJpegQuality),
                            QStringLiteral("picture of block %1").arg(row.blockId));
        if (!bytes) return bytes.error();
        // The count goes up only for codes from -5 down, so the header blocks use up no place:
        // blocks Sig, Info and Logo get -5, -1 and -6.
        int code = pictureCode(row.blockId, withoutNumber);
        if (code <= -5) ++withoutNumber;
        pictures.push_back({code, row.blockId, true, QString(), *bytes, options.storeImages == 1});
    }
    return pictures;
}

// Fills in filePath in the caller's list for the entries it writes. The first failure ends the
// loop; files written before it stay noted in the batch, whose discard() removes them.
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

namespace {

// The sheet's image upright, the way the file says it is turned, at the
// height asked (0: its own size).
Result<std::optional<QImage>> loadUprightSheet(const QString& path, int targetHeight)
{
    if (Status regular = refuseSpecialFile(path); !regular) return pictureError(regular.error().description);
    // An absent file is no error here and gives an empty optional, whereas a path refused above or
    // a file that cannot be decoded is reported.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::optional<QImage>();
    auto loaded = loadColour(path);
    if (!loaded) return loaded.error();
    Picture picture = std::move(*loaded);
    // Shown as the reader read it: upright, the way the file says it is turned.
    if (QFile file; openRegularFile(file, path)) {
        // The file is read a second time just for its orientation. If it cannot be opened for
        // that, the picture is shown as it is stored.
        const PictureOrientation orientation = orientationOfFileBytes(file.readAll());
        if (orientation != PictureOrientation::Upright)
            picture = Picture::fromImage(orientedUpright(picture.toImage(), orientation));
        if (!picture) return pictureError(QStringLiteral("Cannot turn %1: out of memory").arg(path));
    }
    // Taken after the turn, because the height asked for is that of the upright sheet.
    const int height = picture.height();
    if (targetHeight > 0 && height != targetHeight && height > 0) {
        // The width follows the height: 1700 by 2200 pixels at a target height of 733 gives a
        // width of 566.
        const int width =
            std::max(1, int(std::lround(double(picture.width()) * targetHeight / double(height))));
        picture = picture.rescaled(width, targetHeight, RescaleFilter::Box);
    }
    QImage image = picture.toImage();
    if (image.isNull()) return pictureError(QStringLiteral("Cannot show %1: out of memory").arg(path));
    // Gives callers one pixel format, whatever depth the file had.
    image = image.convertToFormat(QImage::Format_RGB32);
    return std::optional<QImage>(std::move(image));
}

} // namespace

Result<std::optional<QImage>> loadSheetPreview(const QString& path, int displayHeight)
{
    // A display height of 1100 asks for 733 pixels. The lower bound matters, since 0 would mean
    // the sheet's own size.
    return loadUprightSheet(path, std::max(1, int(std::lround(displayHeight / 1.5))));
}

Result<std::optional<QImage>> loadSheetAtItsSize(const QString& path)
{
    return loadUprightSheet(path, 0);
}

} // namespace vendrel
