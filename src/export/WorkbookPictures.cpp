/*
 * Turns the raw bytes of a picture into PNG data plus the size it takes in a sheet; a failed
 * decode, conversion or encode ends in an empty result.
 */
#include "export/WorkbookPictures.h"

#include "platform/image/Picture.h"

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
    auto decoded = Picture::decode(bytes, DecodeBudget::LargestSheet);
    if (!decoded) return std::nullopt;
    Picture source = std::move(*decoded);
    const int bpp = source.bitsPerPixel();
    // Wide samples and depths other than 1, 8, 24 or 32 bits are brought to 24 bits before
    // encoding.
    if (source.hasWideSamples() || (bpp != 8 && bpp != 24 && bpp != 32 && bpp != 1)) {
        source = source.toBits(24);
        if (!source) return std::nullopt;
    }
    source.setDpi(PictureDpi);
    auto png = source.encode(PictureEncoding::png(PngCompression::Fastest));
    if (!png) return std::nullopt;

    PreparedPicture picture;
    picture.png = std::move(*png);
    const double width = source.width() * PointsPerPixel;
    const double height = source.height() * PointsPerPixel;
    // Only the height sets the scale: 1200 x 800 pixels are 900 x 600 points, so the scale is 2/3
    // and the result 600 x 400.
    picture.scale = height > MaxPictureHeightPoints ? MaxPictureHeightPoints / height : 1.0;
    picture.widthPoints = width * picture.scale;
    picture.heightPoints = height * picture.scale;
    picture.columnWidth = std::max(1.0, (picture.widthPoints - 4) / 5.25);
    return picture;
}

} // namespace vendrel::exports
