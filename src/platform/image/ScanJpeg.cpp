/*
 * Turns a scan into a small JPEG in one pass: load, rescale if the resolution differs, bring to a
 * depth the encoder takes, save. One bitmap handle is handed from step to step, and a step that
 * fails leaves it null, which ends the pass with an error before anything is saved.
 */
#include "platform/image/ScanJpeg.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/Picture.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

int rescaledLength(int length, int fromDpi, int toDpi, LengthRounding rounding)
{
    // Halves go to the even number here: 5 pixels from 200 to 100 dpi are 250 hundredths, then 2
    // pixels, where the other rounding gives 3.
    if (rounding == LengthRounding::ThroughHundredths) {
        const double hundredths = std::nearbyint(double(length) * toDpi * 100.0 / fromDpi);
        return std::max(1, int(std::nearbyint(hundredths / 100.0)));
    }
    return std::max(1, int(std::lround(double(length) * toDpi / fromDpi)));
}

// The depths the JPEG encoder takes: 8-bit grey and 24-bit colour.
FreeImageBitmap toJpegDepth(FreeImageBitmap bitmap)
{
    const unsigned bpp = FreeImage_GetBPP(bitmap.get());
    const FREE_IMAGE_COLOR_TYPE colours = FreeImage_GetColorType(bitmap.get());
    // Must come before the next test, which would make this palette 24-bit colour.
    if (bpp == 8 && colours == FIC_MINISWHITE)
        return FreeImageBitmap(FreeImage_ConvertToGreyscale(bitmap.get()));
    if (bpp == 4 || (bpp == 8 && colours != FIC_MINISBLACK) || bpp >= 32)
        return FreeImageBitmap(FreeImage_ConvertTo24Bits(bitmap.get()));
    if (bpp == 16 || bpp == 15) return FreeImageBitmap(FreeImage_ConvertTo8Bits(bitmap.get()));
    return bitmap;
}

} // namespace

Status writeScanJpeg(const QString& source, const QString& target, const ScanJpegOptions& options)
{
    Result<Picture> loaded = Picture::load(source);
    if (!loaded) return Error(-1, QStringLiteral("no readable image"));
    FreeImageBitmap bitmap = PictureAccess::release(std::move(*loaded));
    const int statedDpi = dpiOf(bitmap.get());
    const int dpi = statedDpi > 0 ? statedDpi : options.unstatedDpi;
    // Read before the rescale, so that the one-bit test below asks about the scan as loaded.
    const unsigned depth = FreeImage_GetBPP(bitmap.get());
    if (dpi != options.dpi) {
        const int width =
            rescaledLength(int(FreeImage_GetWidth(bitmap.get())), dpi, options.dpi, options.rounding);
        const int height =
            rescaledLength(int(FreeImage_GetHeight(bitmap.get())), dpi, options.dpi, options.rounding);
        bitmap = rescaledBitmap(bitmap.get(), width, height, FILTER_BOX);
        if (!bitmap) return Error(-1, QStringLiteral("could not be rescaled"));
        setDpi(bitmap.get(), options.dpi);
    }
    if (depth == 1) bitmap.reset(FreeImage_ConvertToGreyscale(bitmap.get()));
    // Skipped when the grey conversion gave null, so that both failures meet in the check below.
    if (bitmap) bitmap = toJpegDepth(std::move(bitmap));
    if (!bitmap) return Error(-1, QStringLiteral("could not be converted"));
    // At least 1, because FreeImage takes a quality flag of 0 as its default quality.
    return saveBitmapFile(bitmap.get(), FIF_JPEG, std::clamp(options.quality, 1, 100), target);
}

} // namespace vendrel
