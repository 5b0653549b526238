#include "export/WorkbookPictures.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/ImageMessages.h"

#include <algorithm>

namespace vendrel::exports {

namespace {
// A picture without a resolution of its own is shown at the screen's 96 dpi,
// three quarters of a point per pixel.
constexpr int PictureDpi = 96;
constexpr double PointsPerPixel = 72.0 / PictureDpi;
} // namespace

std::optional<PreparedPicture> preparePicture(const QByteArray& bytes)
{
    installImageMessageHandlers();
    auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
    FreeImageMemory in(FreeImage_OpenMemory(data, DWORD(bytes.size())));
    if (!in) return std::nullopt;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(in.get(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return std::nullopt;
    const Result<FrameHeader> header = readFrameHeader(format, bytes, 0);
    if (!header || !checkDecodeBudget(*header)) return std::nullopt;
    FreeImageBitmap bitmap(FreeImage_LoadFromMemory(format, in.get(), 0));
    if (!bitmap || FreeImage_GetWidth(bitmap.get()) == 0 || FreeImage_GetHeight(bitmap.get()) == 0)
        return std::nullopt;
    const unsigned bpp = FreeImage_GetBPP(bitmap.get());
    if (FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP ||
        (bpp != 8 && bpp != 24 && bpp != 32 && bpp != 1)) {
        FreeImageBitmap converted(FreeImage_ConvertTo24Bits(bitmap.get()));
        if (!converted) return std::nullopt;
        bitmap = std::move(converted);
    }
    setDpi(bitmap.get(), PictureDpi);
    FreeImageMemory out(FreeImage_OpenMemory());
    if (!out || !FreeImage_SaveToMemory(FIF_PNG, bitmap.get(), out.get(), PNG_Z_BEST_SPEED))
        return std::nullopt;
    BYTE* pngData = nullptr;
    DWORD pngSize = 0;
    if (!FreeImage_AcquireMemory(out.get(), &pngData, &pngSize) || pngSize == 0) return std::nullopt;

    PreparedPicture picture;
    picture.png = QByteArray(reinterpret_cast<const char*>(pngData), qsizetype(pngSize));
    const double width = FreeImage_GetWidth(bitmap.get()) * PointsPerPixel;
    const double height = FreeImage_GetHeight(bitmap.get()) * PointsPerPixel;
    picture.scale = height > MaxPictureHeightPoints ? MaxPictureHeightPoints / height : 1.0;
    picture.widthPoints = width * picture.scale;
    picture.heightPoints = height * picture.scale;
    picture.columnWidth = std::max(1.0, (picture.widthPoints - 4) / 5.25);
    return picture;
}

} // namespace vendrel::exports
