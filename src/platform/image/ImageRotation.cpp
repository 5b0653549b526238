#include "platform/image/ImageRotation.h"

#include "platform/RegularFile.h"
#include "platform/image/DecoderInput.h"
#include "platform/image/FreeImageConversion.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/TiffPages.h"

#include <QFile>

#include <algorithm>

namespace vendrel {

namespace {

constexpr int turnedJpegQuality = 95;

// Pages of a file in a format that can hold several; 1 for any other file.
// A TIFF's are counted by its chain of directories, a damaged page too,
// which the image library's count stops at.
int pageCount(FREE_IMAGE_FORMAT fif, const QByteArray& path)
{
    if (fif != FIF_TIFF && fif != FIF_GIF && fif != FIF_ICO) return 1;
    if (fif == FIF_TIFF) {
        QFile file;
        return openRegularFile(file, QFile::decodeName(path)) ? std::max(tiffPageCountOf(file.readAll()), 1)
                                                              : 1;
    }
    MultiPageBitmap multi(FreeImage_OpenMultiBitmap(fif, path.constData(), FALSE, TRUE, TRUE, 0));
    return multi ? multi.pageCount() : 1;
}

// The picture to be turned and saved again. A JPEG is decoded with the
// library's accurate transform, not its fast one: every turn is a
// generation of the scan, and the fast transform's error would add up.
FreeImageBitmap loadForTurning(FREE_IMAGE_FORMAT fif, const QString& fileName)
{
    QFile file;
    if (!openRegularFile(file, fileName)) return {};
    return decodeDecoderInput(fif, file.readAll(), fif == FIF_JPEG ? JPEG_ACCURATE : 0);
}

} // namespace

Result<bool> rotateImageFile(const QString& fileName, double angle)
{
    if (Status regular = refuseSpecialFile(fileName); !regular) return Error(75, regular.error().description);
    const QByteArray path = QFile::encodeName(fileName);
    // The format is recognised from the file's contents, its name only as a last resort.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.constData(), 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path.constData());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        return Error(321, QStringLiteral("Invalid file format: ") + fileName);

    // Only the first page would be turned and saved, dropping the others.
    if (const int pages = pageCount(fif, path); pages > 1)
        return Error(
            5, QStringLiteral("The image file holds %1 pages; split it before turning it: ").arg(pages) +
                   fileName);

    if (Status budget = checkImageFileBudget(fileName, fif); !budget)
        return Error(budget.error().number, budget.error().description + QStringLiteral(": ") + fileName);
    FreeImageBitmap source = loadForTurning(fif, fileName);
    if (!source) return Error(53, QStringLiteral("File not found or unreadable: ") + fileName);
    // The library turns no 4-bit picture: its colours are kept in 8 bits.
    if (FreeImage_GetBPP(source.get()) == 4) {
        FreeImageBitmap eightBits(FreeImage_ConvertTo8Bits(source.get()));
        if (!eightBits) return Error(5, QStringLiteral("The image cannot be turned: ") + fileName);
        source = std::move(eightBits);
    }
    const unsigned dpmX = FreeImage_GetDotsPerMeterX(source.get());
    const unsigned dpmY = FreeImage_GetDotsPerMeterY(source.get());
    const unsigned bpp = FreeImage_GetBPP(source.get());
    if (fif == FIF_TIFF) dropTiffPageTransparency(source.get());

    FreeImageBitmap turned(FreeImage_Rotate(source.get(), angle, nullptr));
    source.reset();
    if (!turned) return Error(5, QStringLiteral("The image cannot be turned: ") + fileName);
    FreeImage_SetDotsPerMeterX(turned.get(), dpmX);
    FreeImage_SetDotsPerMeterY(turned.get(), dpmY);

    if (FreeImage_GetBPP(turned.get()) != bpp) {
        FreeImageBitmap converted;
        switch (bpp) {
        case 1:
            converted.reset(FreeImage_Threshold(turned.get(), 128));
            break;
        case 8:
            converted.reset(FreeImage_ConvertTo8Bits(turned.get()));
            break;
        case 24:
            converted.reset(FreeImage_ConvertTo24Bits(turned.get()));
            break;
        case 32:
            converted.reset(FreeImage_ConvertTo32Bits(turned.get()));
            break;
        default:
            break;
        }
        if (converted) turned = std::move(converted);
    }
    // The library's lossless JPEG turn is not built on this platform: the
    // turned scan is encoded again, at a quality that keeps what the
    // reader measures (the library's default would lose a third of the file).
    const int flags = fif == FIF_JPEG ? turnedJpegQuality : 0;
    // Saved through a temporary file, so that a save that fails (a format
    // the library only reads, a full disk) leaves the scan whole.
    return saveBitmapFile(turned.get(), fif, flags, fileName).ok();
}

} // namespace vendrel
