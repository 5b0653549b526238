/*
 * Turns an image file in place through FreeImage: load, rotate, restore resolution and bit depth,
 * then save under the same name in the format that was recognised. Failures before the save return
 * an error; the outcome of the save itself is the returned flag.
 */
#include "layout/CMOMR.h"

#include <QFile>

#include <FreeImage.h>

#include <memory>

namespace vendrel {

namespace {
// Frees a bitmap on each return path; unique_ptr does not call it for a null pointer.
struct BitmapDeleter
{
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;
} // namespace

Result<bool> CMOMR::RotateImageFile(const QString& fileName, double angle) const
{
    const QByteArray path = QFile::encodeName(fileName);
    // The format is recognised from the file's contents, its name only as a last resort.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.constData(), 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path.constData());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        return Error(321, QStringLiteral("Invalid file format: ") + fileName);

    Bitmap source(FreeImage_Load(fif, path.constData(), 0));
    if (!source) return Error(53, QStringLiteral("File not found or unreadable: ") + fileName);
    // Read now, because the source is released before these values are put on the turned bitmap.
    const unsigned dpmX = FreeImage_GetDotsPerMeterX(source.get());
    const unsigned dpmY = FreeImage_GetDotsPerMeterY(source.get());
    const unsigned bpp = FreeImage_GetBPP(source.get());

    Bitmap turned(FreeImage_Rotate(source.get(), angle, nullptr));
    source.reset();
    if (!turned) return Error(5, QStringLiteral("The image cannot be turned: ") + fileName);
    FreeImage_SetDotsPerMeterX(turned.get(), dpmX);
    FreeImage_SetDotsPerMeterY(turned.get(), dpmY);

    // Brings the turned bitmap back to the source's depth. For 1 bit, brightness below 128 becomes
    // 0 and the rest 1. A depth without a case leaves converted null, and the turned bitmap is
    // saved as it is.
    if (FreeImage_GetBPP(turned.get()) != bpp) {
        Bitmap converted;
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
    return FreeImage_Save(fif, turned.get(), path.constData(), 0) != 0;
}

} // namespace vendrel
