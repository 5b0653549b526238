/*
 * Finds how a picture is stored from the bytes of its file, and builds the upright picture from
 * the stored one. For a JPEG the orientation number comes from the Exif block in front of the
 * first scan, for a TIFF from the header of its first page. The number becomes a
 * PictureOrientation, and the orientedUpright overloads walk the upright picture pixel by pixel,
 * asking SourceOf where each one is stored. A missing, damaged or out-of-range number ends as
 * Upright, for which the overloads hand their input back unchanged.
 */
#include "platform/image/ExifOrientation.h"

#include "platform/image/HeaderBytes.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/JpegSegments.h"

#include <cstdint>
#include <cstring>

namespace vendrel {

using namespace header_bytes;

namespace {

constexpr std::uint32_t OrientationTag = 0x0112;
constexpr std::uint32_t ShortType = 3;

// The orientation tag of the first IFD of the TIFF structure that an EXIF
// block holds, from `begin` to `end` of the file's bytes; 0 when it is not
// there or the structure is damaged.
long exifOrientationTag(const QByteArray& b, qsizetype begin, qsizetype end)
{
    const qsizetype length = end - begin;
    // Eight bytes are the TIFF header: byte order, the number 42 and the offset of the first
    // directory. The check has to precede the reads of the first two bytes below.
    if (length < 8) return 0;
    const bool little = b[begin] == 'I' && b[begin + 1] == 'I';
    if (!little && !(b[begin] == 'M' && b[begin + 1] == 'M')) return 0;
    // Offsets in the structure count from its own start, not the file's, so both readers add
    // `begin`.
    const auto u16 = [&](qsizetype at) {
        return little ? littleEndian16(b, begin + at) : bigEndian16(b, begin + at);
    };
    const auto u32 = [&](qsizetype at) {
        return little ? littleEndian32(b, begin + at) : bigEndian32(b, begin + at);
    };
    if (u16(2) != 42) return 0;
    const std::uint32_t ifd = u32(4);
    // A directory below 8 would overlap the header. The length is at least 8 here, so subtracting
    // 2 cannot wrap, and it leaves room for the entry count.
    if (ifd < 8 || ifd > std::uint64_t(length) - 2) return 0;
    // The whole directory lies inside the block, or none of it is believed.
    const std::uint32_t entries = u16(ifd);
    // The sum is made in 64 bits because a damaged offset near the 32-bit limit would wrap. One
    // entry in a directory at 8 needs 8 + 2 + 12 = 22 bytes.
    if (std::uint64_t(ifd) + 2 + std::uint64_t(entries) * 12 > std::uint64_t(length)) return 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // An entry is 12 bytes: tag at 0, type at 2, count at 4, value at 8.
        const std::uint64_t at = std::uint64_t(ifd) + 2 + std::uint64_t(i) * 12;
        if (u16(qsizetype(at)) != OrientationTag) continue;
        // The first orientation entry decides: with another type or count the answer is 0, and no
        // later entry is tried.
        if (u16(qsizetype(at) + 2) != ShortType || u32(qsizetype(at) + 4) != 1) return 0;
        // A single short lies in the first two bytes of the value field.
        return long(u16(qsizetype(at) + 8));
    }
    return 0;
}

// Where the upright picture's pixel (x, y) is stored in a picture of
// `width` x `height` as stored.
struct SourceOf
{
    PictureOrientation orientation;
    int width, height;

    void operator()(int x, int y, int& sx, int& sy) const
    {
        switch (orientation) {
        case PictureOrientation::Mirrored:
            sx = width - 1 - x, sy = y;
            return;
        case PictureOrientation::HalfTurn:
            sx = width - 1 - x, sy = height - 1 - y;
            return;
        case PictureOrientation::MirroredUpsideDown:
            sx = x, sy = height - 1 - y;
            return;
        case PictureOrientation::Transposed:
            sx = y, sy = x;
            return;
        // For a stored 3 x 2 picture, upright (0, 0) comes from stored (0, 1): the bottom left
        // corner moves to the top left, a clockwise turn.
        case PictureOrientation::QuarterTurnRight:
            sx = y, sy = height - 1 - x;
            return;
        case PictureOrientation::Transversed:
            sx = width - 1 - y, sy = height - 1 - x;
            return;
        case PictureOrientation::QuarterTurnLeft:
            sx = width - 1 - y, sy = x;
            return;
        case PictureOrientation::Upright:
            break;
        }
        // Also reached by a value that matches no case, so sx and sy are set whatever the
        // orientation.
        sx = x, sy = y;
    }
};

// Copies the pixels of a picture of `width` x `height` into its upright
// form, whose rows `uprightRow` hands out.
template <typename SourceRow, typename UprightRow>
void copyUpright(int width, int height, PictureOrientation orientation, SourceRow sourceRow,
                 UprightRow uprightRow)
{
    // The loops run over the upright size. With a quarter turn x stays below the stored height and
    // y below the stored width, which keeps the swapped coordinates inside the stored picture.
    const bool quarter = turnsAQuarter(orientation);
    const int w = quarter ? height : width, h = quarter ? width : height;
    const SourceOf source{orientation, width, height};
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = uprightRow(y);
        for (int x = 0; x < w; ++x) {
            int sx = 0, sy = 0;
            source(x, y, sx, sy);
            // Copies one byte per pixel; pictures with wider pixels need a loop of their own.
            out[x] = sourceRow(sy)[sx];
        }
    }
}

} // namespace

PictureOrientation orientationFromTag(long value)
{
    // Both 0, the answer for a missing tag, and 9 give Upright; the range check keeps such numbers
    // out of the cast.
    return value >= 1 && value <= 8 ? PictureOrientation(value) : PictureOrientation::Upright;
}

PictureOrientation jpegExifOrientation(const QByteArray& file)
{
    PictureOrientation found = PictureOrientation::Upright;
    walkJpegSegments(file, [&](const JpegSegment& s) {
        // The length counts its own two bytes but not the two of the marker, hence 2 + length.
        // Returning false ends the walk, here at the first scan or at a segment the file cuts
        // short.
        if (s.marker == 0xDA || s.length < 2 || !holds(file, s.at, 2 + s.length)) return false;
        const qsizetype data = s.at + 4;
        if (s.marker != 0xE1 || s.end() - data < 6 ||
            std::memcmp(file.constData() + data, "Exif\0\0", 6) != 0)
            return true;
        // The TIFF structure starts behind the six bytes of "Exif\0\0". The walk ends with this
        // block even when its tag is unusable.
        found = orientationFromTag(exifOrientationTag(file, data + 6, s.end()));
        return false;
    });
    return found;
}

PictureOrientation orientationOfFileBytes(const QByteArray& file)
{
    if (file.startsWith("\xFF\xD8")) return jpegExifOrientation(file);
    // The length of 4 is given because the signatures hold a zero byte, at which a plain C string
    // would end.
    if (file.startsWith(QByteArray("II*\0", 4)) || file.startsWith(QByteArray("MM\0*", 4))) {
        const Result<FrameHeader> header = readFrameHeader(FIF_TIFF, file, 0);
        if (header) return orientationFromTag(header->orientation);
    }
    return PictureOrientation::Upright;
}

bool turnsAQuarter(PictureOrientation orientation)
{
    // Relies on the order of the enumerators: the four that swap width and height in SourceOf must
    // stand from Transposed on, the others before it.
    return int(orientation) >= int(PictureOrientation::Transposed);
}

SheetRaster orientedUpright(const SheetRaster& raster, PictureOrientation orientation)
{
    if (orientation == PictureOrientation::Upright || raster.isNull()) return raster;
    const bool quarter = turnsAQuarter(orientation);
    SheetRaster upright = SheetRaster::unfilled(quarter ? raster.height() : raster.width(),
                                                quarter ? raster.width() : raster.height());
    upright.setDpi(raster.dpi());
    // Each pixel of the new raster is written here, so nothing depends on what it held before.
    copyUpright(
        raster.width(), raster.height(), orientation, [&](int y) { return raster.row(y); },
        [&](int y) { return upright.row(y); });
    return upright;
}

GreyImage orientedUpright(const GreyImage& grey, PictureOrientation orientation)
{
    if (orientation == PictureOrientation::Upright || grey.isNull()) return grey;
    const bool quarter = turnsAQuarter(orientation);
    GreyImage upright;
    upright.width = quarter ? grey.height : grey.width;
    upright.height = quarter ? grey.width : grey.height;
    upright.dpi = grey.dpi;
    upright.fromOneBit = grey.fromOneBit;
    // Sized before any row is handed out. Both factors are widened first, so that the product is
    // not computed in int.
    upright.pixels.resize(std::size_t(upright.width) * std::size_t(upright.height));
    copyUpright(
        grey.width, grey.height, orientation, [&](int y) { return grey.row(y); },
        [&](int y) { return upright.row(y); });
    // The hue plane is turned along when it has one entry per pixel; with any other size it is not
    // copied, as the row arithmetic below would not fit it.
    if (grey.offPrintHue.size() == grey.pixels.size()) {
        upright.offPrintHue.resize(upright.pixels.size());
        const auto rowOf = [](auto& plane, int width, int y) {
            return plane.data() + std::size_t(y) * width;
        };
        copyUpright(
            grey.width, grey.height, orientation,
            [&](int y) { return rowOf(grey.offPrintHue, grey.width, y); },
            [&](int y) { return rowOf(upright.offPrintHue, upright.width, y); });
    }
    return upright;
}

QImage orientedUpright(const QImage& image, PictureOrientation orientation)
{
    if (orientation == PictureOrientation::Upright || image.isNull()) return image;
    // In this format each pixel is one 32-bit QRgb, which the row casts below count on. A turned
    // picture therefore comes back as ARGB32 whatever format it had.
    const QImage stored = image.convertToFormat(QImage::Format_ARGB32);
    const bool quarter = turnsAQuarter(orientation);
    QImage upright(quarter ? stored.height() : stored.width(), quarter ? stored.width() : stored.height(),
                   QImage::Format_ARGB32);
    // QImage is null when its memory cannot be allocated, so a caller can get a null picture from
    // a valid one.
    if (upright.isNull()) return upright;
    // The two resolutions change places with the axes: 8000 across and 4000 down become 4000
    // across and 8000 down after a quarter turn.
    upright.setDotsPerMeterX(quarter ? stored.dotsPerMeterY() : stored.dotsPerMeterX());
    upright.setDotsPerMeterY(quarter ? stored.dotsPerMeterX() : stored.dotsPerMeterY());
    const SourceOf source{orientation, stored.width(), stored.height()};
    for (int y = 0; y < upright.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(upright.scanLine(y));
        for (int x = 0; x < upright.width(); ++x) {
            int sx = 0, sy = 0;
            source(x, y, sx, sy);
            out[x] = reinterpret_cast<const QRgb*>(stored.constScanLine(sy))[sx];
        }
    }
    return upright;
}

QString orientationText(PictureOrientation orientation)
{
    // The words name what orientedUpright does to the stored picture. Upright leaves the switch
    // and gives an empty text.
    switch (orientation) {
    case PictureOrientation::Upright:
        break;
    case PictureOrientation::Mirrored:
        return QStringLiteral("mirrored left to right");
    case PictureOrientation::HalfTurn:
        return QStringLiteral("turned 180 degrees");
    case PictureOrientation::MirroredUpsideDown:
        return QStringLiteral("mirrored top to bottom");
    case PictureOrientation::Transposed:
        return QStringLiteral("mirrored across its diagonal");
    case PictureOrientation::QuarterTurnRight:
        return QStringLiteral("turned 90 degrees clockwise");
    case PictureOrientation::Transversed:
        return QStringLiteral("mirrored across its other diagonal");
    case PictureOrientation::QuarterTurnLeft:
        return QStringLiteral("turned 90 degrees counter-clockwise");
    }
    return {};
}

} // namespace vendrel
