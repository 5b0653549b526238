#include "platform/image/ImageHeader.h"

#include "platform/RegularFile.h"
#include "platform/image/DecoderInput.h"
#include "platform/image/FormatHeaders.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/HeaderBytes.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/JpegSegments.h"
#include "platform/image/TiffMemoryClient.h"

#include <QFile>
#include <QString>

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vendrel {

namespace {

using namespace header_bytes;

Result<FrameHeader> bmpHeader(const QByteArray& b)
{
    if (b.size() < 26) return noPicture(QStringLiteral("The BMP file is cut short"));
    FrameHeader h;
    const std::uint32_t infoSize = littleEndian32(b, 14);
    if (infoSize == 12) { // OS/2 core header: unsigned 16-bit sizes
        h.width = littleEndian16(b, 18);
        h.height = littleEndian16(b, 20);
        h.bitsPerPixel = int(littleEndian16(b, 24));
    } else {
        if (b.size() < 30) return noPicture(QStringLiteral("The BMP file is cut short"));
        h.width = std::int32_t(littleEndian32(b, 18));
        const std::int64_t height = std::int32_t(littleEndian32(b, 22));
        h.height = height < 0 ? -height : height; // top-down rows
        h.bitsPerPixel = int(littleEndian16(b, 28));
        // The pixels stored as they are, or run-length coded (at best 255
        // pixels in two bytes): a header of millions of pixels over a few
        // bytes is no picture.
        const std::uint32_t compression = b.size() >= 34 ? littleEndian32(b, 30) : 0;
        const std::int64_t pixelsAt = littleEndian32(b, 10);
        const std::int64_t bits = std::clamp(h.bitsPerPixel, 1, 32);
        if (compression == 0 || compression == 3) {
            h.leastDataBytes = saturatedProduct((saturatedProduct(h.width, bits) + 31) / 32 * 4, h.height);
            h.dataBytes = std::max<std::int64_t>(std::int64_t(b.size()) - pixelsAt, 0);
        } else if (compression == 1 || compression == 2) {
            // Decoded to 8 bits a pixel, RLE4 too (RunLengthBmp.h).
            h.bitsPerPixel = 8;
            h.leastDataBytes = saturatedProduct(h.width, h.height) / 128;
            h.dataBytes = std::max<std::int64_t>(std::int64_t(b.size()) - pixelsAt, 0);
        }
    }
    h.bitsPerPixel = std::clamp(h.bitsPerPixel, 1, 32);
    return h;
}

// The first frame's descriptor: FreeImage decodes page 0 of a GIF into a
// picture of the frame's size, not of the logical screen's.
Result<FrameHeader> gifHeader(const QByteArray& b)
{
    const qsizetype size = b.size();
    if (size < 13) return noPicture(QStringLiteral("The GIF file is cut short"));
    qsizetype at = 13;
    const std::uint32_t screenFlags = byteAt(b, 10);
    if (screenFlags & 0x80) at += 3 * (qsizetype(2) << (screenFlags & 7));
    while (at < size) {
        const std::uint32_t introducer = byteAt(b, at);
        if (introducer == 0x2C) { // image descriptor
            if (at + 10 > size) break;
            FrameHeader h;
            h.width = littleEndian16(b, at + 5);
            h.height = littleEndian16(b, at + 7);
            h.bitsPerPixel = 8;
            // LZW codes at best a string of some 4,096 pixels in one 12-bit
            // code, as a full table of ever longer strings allows.
            h.leastDataBytes = saturatedProduct(h.width, h.height) / 2731;
            h.dataBytes = size - (at + 10);
            return h;
        }
        if (introducer != 0x21 || at + 2 >= size) break; // trailer, or not GIF
        // An extension: its label, then sub-blocks up to an empty one.
        at += 2;
        while (at < size && byteAt(b, at) != 0)
            at += 1 + qsizetype(byteAt(b, at));
        ++at;
    }
    return noPicture(QStringLiteral("The GIF file holds no picture"));
}

// PNG depth and colour type, as FreeImage decodes them: 16-bit samples stay
// 16-bit, grey with alpha becomes RGBA.
Result<FrameHeader> pngHeader(const QByteArray& b)
{
    if (b.size() < 8 + 8 + 13 || std::memcmp(b.constData() + 12, "IHDR", 4) != 0)
        return noPicture(QStringLiteral("The PNG file is damaged"));
    FrameHeader h;
    h.width = bigEndian32(b, 16);
    h.height = bigEndian32(b, 20);
    const int depth = int(byteAt(b, 24));
    const int colourType = int(byteAt(b, 25));
    const int sampleBits = depth > 8 ? 16 : 8;
    int channels = 1;
    switch (colourType) {
    case 2:
        channels = 3;
        break;
    case 4:
    case 6:
        channels = 4;
        break;
    default:
        channels = 1;
        break;
    }
    h.bitsPerPixel = sampleBits * channels;

    // Deflate codes at best 258 bytes in two bits: a picture needs at least
    // its filtered rows / 1032 bytes of IDAT.
    const int fileChannels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const std::int64_t rowBytes = 1 + (h.width * depth * fileChannels + 7) / 8;
    h.leastDataBytes = saturatedProduct(h.height, rowBytes) / 1032;
    for (qsizetype at = 8; at + 8 <= b.size();) {
        const std::int64_t length = bigEndian32(b, at);
        const char* type = b.constData() + at + 4;
        // What the chunk holds, not what its length says.
        if (std::memcmp(type, "IDAT", 4) == 0)
            h.dataBytes += std::min<std::int64_t>(length, b.size() - (at + 8));
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at += 12 + qsizetype(length);
    }
    return h;
}

// The codings libjpeg decodes as built here: sequential and progressive,
// Huffman or arithmetic coded. Lossless (SOF3, SOF11) and hierarchical
// (SOF5-7, SOF13-15) files end in its error, whatever their size.
bool libjpegDecodes(std::uint32_t marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

struct JpegComponent
{
    std::int64_t horizontal = 1;
    std::int64_t vertical = 1;
};

// libjpeg keeps the coefficients of the whole picture (two bytes each, in
// blocks rounded up to whole units of each component) when it cannot decode
// the picture in one pass: a progressive file, or one whose first scan does
// not hold every component.
std::int64_t jpegCoefficientBytes(std::int64_t width, std::int64_t height,
                                  const std::vector<JpegComponent>& components)
{
    std::int64_t maxH = 1, maxV = 1;
    for (const JpegComponent& c : components) {
        maxH = std::max(maxH, c.horizontal);
        maxV = std::max(maxV, c.vertical);
    }
    std::int64_t bytes = 0;
    for (const JpegComponent& c : components) {
        const std::int64_t across = (width * c.horizontal + maxH * 8 - 1) / (maxH * 8);
        const std::int64_t down = (height * c.vertical + maxV * 8 - 1) / (maxV * 8);
        const std::int64_t blocks =
            saturatedProduct((across + c.horizontal - 1) / c.horizontal * c.horizontal,
                             (down + c.vertical - 1) / c.vertical * c.vertical);
        bytes = saturatedSum(bytes, saturatedProduct(blocks, 128));
    }
    return bytes;
}

// Walks the segments up to the first scan, counting them: FreeImage keeps
// every comment of the header at a cost that grows with the square of their
// number (100,000 took it 30 s here before a pixel was decoded).
Result<FrameHeader> jpegHeader(const QByteArray& b)
{
    const qsizetype size = b.size();
    if (size < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8)
        return noPicture(QStringLiteral("The JPEG file is damaged"));
    std::optional<FrameHeader> frame;
    std::optional<QString> undecodable;
    std::vector<JpegComponent> components;
    bool progressive = false;
    bool arithmetic = false;
    bool reachedPicture = false;
    const JpegWalkEnd walked = walkJpegSegments(b, [&](const JpegSegment& s) {
        const qsizetype at = s.at;
        if (s.marker == 0xDA) { // start of scan: the picture data begins
            if (!frame || at + 5 > size) return false;
            const std::int64_t inFirstScan = byteAt(b, at + 4);
            // Arithmetic-coded files cost as much whatever their scans, as
            // measured here with libjpeg-turbo 2.1: a grey page of 10,200 x
            // 7,200 took 212 MB in one scan (a baseline one 143 MB),
            // progressive 352 MB, twice its coefficients.
            if (progressive || arithmetic || inFirstScan < std::int64_t(components.size()))
                frame->workBytes = jpegCoefficientBytes(frame->width, frame->height, components);
            if (progressive && arithmetic) frame->workBytes = saturatedProduct(frame->workBytes, 2);
            frame->dataBytes = size - at;
            reachedPicture = true;
            return true;
        }
        if (!isJpegStartOfFrame(s.marker)) return true;
        if (s.length < 8 || !holds(b, at, 2 + s.length)) return false;
        if (!libjpegDecodes(s.marker)) {
            undecodable = QStringLiteral("The JPEG file's coding (SOF%1: lossless or hierarchical) "
                                         "cannot be decoded")
                              .arg(s.marker - 0xC0);
            return false;
        }
        FrameHeader h;
        h.height = bigEndian16(b, at + 5);
        h.width = bigEndian16(b, at + 7);
        const int count = int(byteAt(b, at + 9));
        components.clear();
        // Each component: its id, its sampling factors, its table.
        for (int c = 0; c < count && 3 * c + 11 <= s.length; ++c) {
            const std::uint32_t sampling = byteAt(b, at + 11 + 3 * c);
            components.push_back(
                {std::max<std::int64_t>(sampling >> 4, 1), std::max<std::int64_t>(sampling & 15, 1)});
        }
        // Decoded straight to grey; in its colours 24 bits, CMYK 32.
        h.bitsPerPixel = 8;
        if (count >= 3) h.colourBitsPerPixel = count >= 4 ? 32 : 24;
        progressive = s.marker == 0xC2 || s.marker == 0xCA;
        arithmetic = s.marker == 0xC9 || s.marker == 0xCA;
        // Huffman coding spends a bit at least on each 8 x 8 block of
        // the first component (its DC difference). Arithmetic coding
        // (SOF9, SOF10) has no such floor: a page of one grey codes in a
        // few bytes, so only its decoding is counted.
        if (s.marker < 0xC9) h.leastDataBytes = ((h.width + 7) / 8) * ((h.height + 7) / 8) / 8;
        frame = h;
        return true;
    });
    if (reachedPicture) return *frame;
    if (undecodable) return noPicture(*undecodable);
    if (walked == JpegWalkEnd::TooManySegments)
        return noPicture(QStringLiteral("The JPEG file has more than %1 segments before its picture")
                             .arg(MaxJpegSegments));
    return noPicture(QStringLiteral("The JPEG file is damaged"));
}

// Opens the bytes with libtiff positioned on `page`; null when it cannot.
tiff_memory::Handle openTiffPage(tiff_memory::Position& memory, int page)
{
    tiff_memory::Handle tiff = tiff_memory::open(memory);
    if (tiff && !TIFFSetDirectory(tiff.get(), tdir_t(page))) tiff.reset();
    return tiff;
}

Result<FrameHeader> tiffHeader(const QByteArray& b, int page)
{
    tiff_memory::Position memory{&b};
    tiff_memory::Handle tiff = openTiffPage(memory, page);
    if (!tiff) return noPicture(QStringLiteral("The TIFF page cannot be read"));
    TIFF* t = tiff.get();
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
        return noPicture(QStringLiteral("The TIFF page has no size"));
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    // Several samples of fewer than 8 bits a pixel make FreeImage's TIFF
    // loader fail an assertion, which ends the program; no scanner writes them.
    if (bits < 8 && samples > 1)
        return noPicture(QStringLiteral("The TIFF page's pixels cannot be read (%1 samples of %2 bits)")
                             .arg(samples)
                             .arg(bits));

    // A page whose pixels are missing, or said to lie beyond the end of the
    // file, would decode into a picture of nothing, however large.
    const std::uint32_t pieces = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (pieces == 0) return noPicture(QStringLiteral("The TIFF page holds no image data"));
    const std::uint64_t fileSize = std::uint64_t(b.size());
    std::int64_t stored = 0;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(t, i, &failed);
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(t, i, &failed);
        if (failed || offset == 0 || count == 0)
            return noPicture(QStringLiteral("The TIFF page holds no image data"));
        if (offset > fileSize || count > fileSize - offset)
            return noPicture(QStringLiteral("The TIFF page's image data lies outside the file"));
        stored += std::int64_t(count);
    }

    FrameHeader h;
    h.width = width;
    h.height = height;
    float resolution = 0;
    h.statesResolution = TIFFGetField(t, TIFFTAG_XRESOLUTION, &resolution) == 1 && resolution > 0;
    resolution = 0;
    h.statesResolutionDown = TIFFGetField(t, TIFFTAG_YRESOLUTION, &resolution) == 1 && resolution > 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation) == 1) h.orientation = orientation;
    const bool plain = planar == PLANARCONFIG_CONTIG &&
                       (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
                        photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE);
    h.bitsPerPixel = int(std::clamp<std::uint32_t>(std::uint32_t(bits) * samples, 1, 256));
    h.dataBytes = stored;
    if (plain) {
        // The best each coding can do: none stores every byte, PackBits 128
        // bytes in 2, deflate 258 in two bits, LZW a 4096-byte string in one
        // 12-bit code, the fax codings a bit a row. The rest have no useful
        // bound.
        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        const std::int64_t rowBits = saturatedProduct(std::int64_t(width) * bits, samples);
        const std::int64_t raw = saturatedProduct(rowBits / 8 + (rowBits % 8 != 0), height);
        switch (compression) {
        case COMPRESSION_NONE:
            h.leastDataBytes = raw;
            break;
        case COMPRESSION_PACKBITS:
            h.leastDataBytes = raw / 64;
            break;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            h.leastDataBytes = raw / 1032;
            break;
        case COMPRESSION_LZW:
            h.leastDataBytes = raw / 2731;
            break;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            // A fax row takes a bit at least: a blank row coded against a
            // blank one above it.
            h.leastDataBytes = (std::int64_t(height) + 7) / 8;
            break;
        default:
            break;
        }
    } else {
        // FreeImage reads such a page (YCbCr, CMYK, separate planes, ...)
        // through libtiff's RGBA interface: a 32-bit raster of the whole page
        // besides the picture.
        h.bitsPerPixel = std::max(h.bitsPerPixel, 32);
        h.workBytes = saturatedProduct(saturatedProduct(width, height), 4);
    }
    return h;
}

// The bits FreeImage holds a pixel of `stored` bits in: 1, 4, 8, 16, 24 or 32.
int heldBits(std::int64_t stored)
{
    for (int bits : {1, 4, 8, 16, 24})
        if (stored <= bits) return bits;
    return 32;
}

// Truevision TGA: its 18-byte header, an identifier, a colour map, then the
// pixels as they are or in run-length packets of at most 128 pixels each.
Result<FrameHeader> targaHeader(const QByteArray& b)
{
    if (b.size() < 18) return noPicture(QStringLiteral("The TGA file is cut short"));
    const std::int64_t idLength = byteAt(b, 0);
    const std::uint32_t imageType = byteAt(b, 2);
    const std::int64_t mapLength = littleEndian16(b, 5);
    const std::int64_t mapEntryBits = byteAt(b, 7);
    FrameHeader h;
    h.width = littleEndian16(b, 12);
    h.height = littleEndian16(b, 14);
    const std::int64_t depth = std::max<std::int64_t>(byteAt(b, 16), 1);
    h.bitsPerPixel = heldBits(depth);
    const std::int64_t pixelBytes = (depth + 7) / 8;
    const std::int64_t pixelsAt =
        18 + idLength + (byteAt(b, 1) != 0 ? mapLength * ((mapEntryBits + 7) / 8) : 0);
    h.dataBytes = std::max<std::int64_t>(b.size() - pixelsAt, 0);
    const std::int64_t pixels = saturatedProduct(h.width, h.height);
    if (imageType >= 1 && imageType <= 3)
        h.leastDataBytes = saturatedProduct(pixels, pixelBytes);
    else if (imageType >= 9 && imageType <= 11)
        h.leastDataBytes = saturatedProduct((pixels + 127) / 128, 1 + pixelBytes);
    return h;
}

// ZSoft PCX: a 128-byte header, then each row's planes, as they are or in
// runs of at most 63 bytes coded in two.
Result<FrameHeader> pcxHeader(const QByteArray& b)
{
    if (b.size() < 128) return noPicture(QStringLiteral("The PCX file is cut short"));
    const std::int64_t bits = std::max<std::uint32_t>(byteAt(b, 3), 1);
    const std::int64_t planes = std::max<std::uint32_t>(byteAt(b, 65), 1);
    FrameHeader h;
    h.width = std::int64_t(littleEndian16(b, 8)) - std::int64_t(littleEndian16(b, 4)) + 1;
    h.height = std::int64_t(littleEndian16(b, 10)) - std::int64_t(littleEndian16(b, 6)) + 1;
    h.bitsPerPixel = heldBits(bits * planes);
    const std::int64_t lineBytes =
        planes *
        std::max<std::int64_t>(littleEndian16(b, 66), (std::max<std::int64_t>(h.width, 0) * bits + 7) / 8);
    const std::int64_t raw = saturatedProduct(lineBytes, std::max<std::int64_t>(h.height, 0));
    h.leastDataBytes = byteAt(b, 2) == 1 ? raw / 63 * 2 : raw;
    h.dataBytes = b.size() - 128;
    return h;
}

// Netpbm: "P1" to "P6", then width, height and (but for bitmaps) the largest
// sample, as numbers between blanks and comments; the samples follow as
// text (each a digit at least, and for grey and colour a blank after it) or
// as bytes after one blank.
Result<FrameHeader> netpbmHeader(const QByteArray& b)
{
    const qsizetype size = b.size();
    if (size < 3 || byteAt(b, 0) != 'P' || byteAt(b, 1) < '1' || byteAt(b, 1) > '6')
        return noPicture(QStringLiteral("The PNM file is damaged"));
    const int kind = int(byteAt(b, 1) - '0');
    const bool bitmap = kind == 1 || kind == 4;
    std::int64_t numbers[3] = {0, 0, 1};
    qsizetype at = 2;
    for (int n = 0; n < (bitmap ? 2 : 3); ++n) {
        for (;;) {
            while (at < size && std::isspace(int(byteAt(b, at))))
                ++at;
            if (at < size && byteAt(b, at) == '#') {
                while (at < size && byteAt(b, at) != '\n' && byteAt(b, at) != '\r')
                    ++at;
                continue;
            }
            break;
        }
        if (at >= size || !std::isdigit(int(byteAt(b, at))))
            return noPicture(QStringLiteral("The PNM file is damaged"));
        std::int64_t value = 0;
        for (; at < size && std::isdigit(int(byteAt(b, at))); ++at)
            value = std::min<std::int64_t>(value * 10 + (byteAt(b, at) - '0'), std::int64_t(1) << 40);
        numbers[n] = value;
    }
    FrameHeader h;
    h.width = numbers[0];
    h.height = numbers[1];
    const bool wide = numbers[2] > 255;
    const std::int64_t samples = kind == 3 || kind == 6 ? 3 : 1;
    h.bitsPerPixel = bitmap ? 1 : int(samples * (wide ? 16 : 8));
    const std::int64_t pixels = saturatedProduct(h.width, h.height);
    h.dataBytes = std::max<std::int64_t>(size - (at + 1), 0);
    switch (kind) {
    case 1:
        h.leastDataBytes = pixels;
        break;
    case 2:
    case 3:
        h.leastDataBytes =
            std::max<std::int64_t>(saturatedProduct(saturatedProduct(pixels, samples), 2) - 1, 0);
        break;
    case 4:
        h.leastDataBytes = saturatedProduct((h.width + 7) / 8, h.height);
        break;
    default:
        h.leastDataBytes = saturatedProduct(saturatedProduct(pixels, samples), wide ? 2 : 1);
        break;
    }
    return h;
}

// One line of text at `at` (up to a line feed), `at` moved past it.
QByteArray textLine(const QByteArray& b, qsizetype& at)
{
    const qsizetype end = b.indexOf('\n', at);
    const QByteArray line = b.mid(at, end < 0 ? -1 : end - at);
    at = end < 0 ? b.size() : end + 1;
    return line.trimmed();
}

// Portable float map: "PF" (colour) or "Pf" (grey), the size and the scale
// on lines of text, then every sample as a 4-byte float. FreeImage makes a
// picture of floats, and the loader a 24-bit copy of it before its grey.
Result<FrameHeader> pfmHeader(const QByteArray& b)
{
    qsizetype at = 0;
    const QByteArray kind = textLine(b, at);
    if (kind != "PF" && kind != "Pf") return noPicture(QStringLiteral("The PFM file is damaged"));
    QByteArray sizeText = textLine(b, at);
    const QList<QByteArray> sizes = sizeText.simplified().split(' ');
    bool wideOk = false, highOk = false;
    FrameHeader h;
    if (sizes.size() == 2) {
        h.width = sizes[0].toLongLong(&wideOk);
        h.height = sizes[1].toLongLong(&highOk);
    }
    if (!wideOk || !highOk) return noPicture(QStringLiteral("The PFM file is damaged"));
    textLine(b, at); // the scale and byte order
    const std::int64_t samples = kind == "PF" ? 3 : 1;
    h.bitsPerPixel = int(32 * samples);
    const std::int64_t pixels = saturatedProduct(h.width, h.height);
    h.workBytes = saturatedProduct(pixels, samples);
    h.leastDataBytes = saturatedProduct(saturatedProduct(pixels, samples), 4);
    h.dataBytes = b.size() - at;
    return h;
}

// Radiance HDR: lines of text up to an empty one, the size line ("-Y 480 +X
// 640" and the other orientations), then each row of 4-byte pixels as they
// are or, between 8 and 32,767 pixels wide, run-length coded per component
// (at most 127 bytes in two, after a 4-byte row header). FreeImage makes a
// picture of three floats a pixel.
Result<FrameHeader> hdrHeader(const QByteArray& b)
{
    qsizetype at = 0;
    const QByteArray magic = textLine(b, at);
    if (!magic.startsWith("#?")) return noPicture(QStringLiteral("The HDR file is damaged"));
    for (int lines = 0;; ++lines) {
        if (at >= b.size() || lines > 1000) return noPicture(QStringLiteral("The HDR file is damaged"));
        if (textLine(b, at).isEmpty()) break;
    }
    const QList<QByteArray> parts = textLine(b, at).simplified().split(' ');
    if (parts.size() != 4) return noPicture(QStringLiteral("The HDR file is damaged"));
    bool firstOk = false, secondOk = false;
    const std::int64_t first = parts[1].toLongLong(&firstOk);
    const std::int64_t second = parts[3].toLongLong(&secondOk);
    if (!firstOk || !secondOk) return noPicture(QStringLiteral("The HDR file is damaged"));
    FrameHeader h;
    const bool rowsFirst = parts[0].endsWith('Y');
    h.height = rowsFirst ? first : second;
    h.width = rowsFirst ? second : first;
    h.bitsPerPixel = 96;
    const std::int64_t pixels = saturatedProduct(h.width, h.height);
    h.workBytes = saturatedProduct(pixels, 3);
    const std::int64_t rowBytes = h.width >= 8 && h.width <= 0x7FFF ? 4 + 4 * 2 * ((h.width + 126) / 127)
                                                                    : saturatedProduct(h.width, 4);
    h.leastDataBytes = saturatedProduct(rowBytes, h.height);
    h.dataBytes = b.size() - at;
    return h;
}

// Formats this file does not parse: FreeImage's header-only load, where the
// format has one.
Result<FrameHeader> freeImageHeader(FREE_IMAGE_FORMAT format, const QByteArray& b)
{
    if (!FreeImage_FIFSupportsNoPixels(format))
        return noPicture(
            QStringLiteral("Unsupported picture format (%1): its size cannot be read before decoding")
                .arg(QLatin1String(FreeImage_GetFormatFromFIF(format))));
    // A stream opened over the bytes only reads them.
    FreeImageMemory memory(
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(b.constData())), DWORD(b.size())));
    if (!memory) return Error(ImageErrorFileAccess, QStringLiteral("Out of memory"));
    FreeImageBitmap header(FreeImage_LoadFromMemory(format, memory.get(), FIF_LOAD_NOPIXELS));
    if (!header) return noPicture(QStringLiteral("The image cannot be decoded"));
    FrameHeader h;
    h.width = FreeImage_GetWidth(header.get());
    h.height = FreeImage_GetHeight(header.get());
    h.bitsPerPixel = int(FreeImage_GetBPP(header.get()));
    h.sizeOnlyFormat = FreeImage_GetFormatFromFIF(format);
    return h;
}

} // namespace

Result<FrameHeader> readFrameHeader(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int page)
{
    switch (format) {
    case FIF_BMP:
        return bmpHeader(bytes);
    case FIF_GIF:
        return gifHeader(bytes);
    case FIF_PNG:
        return pngHeader(bytes);
    case FIF_JPEG:
        return jpegHeader(bytes);
    case FIF_TIFF:
        return tiffHeader(bytes, page);
    case FIF_TARGA:
        return targaHeader(bytes);
    case FIF_PCX:
        return pcxHeader(bytes);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return netpbmHeader(bytes);
    case FIF_PFM:
        return pfmHeader(bytes);
    case FIF_HDR:
        return hdrHeader(bytes);
    case FIF_PSD:
        return photoshopHeader(bytes);
    case FIF_EXR:
        return openExrHeader(bytes);
    case FIF_RAS:
        return sunRasterHeader(bytes);
    case FIF_CUT:
        return haloCutHeader(bytes);
    case FIF_XPM:
        return pixmapHeader(bytes);
    case FIF_ICO:
        return iconHeader(bytes);
    default:
        return freeImageHeader(format, bytes);
    }
}

namespace {

std::int64_t pixelsAtScale(const FrameHeader& header, int decodeScale)
{
    const std::int64_t scale = std::max(decodeScale, 1);
    return saturatedProduct((header.width + scale - 1) / scale, (header.height + scale - 1) / scale);
}

std::int64_t decodeBytesAtScale(const FrameHeader& header, int decodeScale)
{
    return saturatedSum(saturatedProduct(pixelsAtScale(header, decodeScale), header.bitsPerPixel) / 8,
                        header.workBytes);
}

Status checkDecodeMemory(const FrameHeader& header, int decodeScale,
                         PictureCopies copies = PictureCopies::SheetGrey)
{
    const std::int64_t width = header.width, height = header.height;
    if (width <= 0 || height <= 0)
        return Error(ImageErrorNoPixels, QStringLiteral("The image has no pixels"));
    const std::int64_t pixels = pixelsAtScale(header, decodeScale);
    std::int64_t bytes = decodeBytesAtScale(header, decodeScale);
    if (copies == PictureCopies::ShownImage)
        bytes = saturatedSum(bytes, saturatedProduct(pixels, 8)); // its 32-bit copy and the window's
    else if (header.bitsPerPixel != 1 && header.bitsPerPixel != 8)
        bytes = saturatedSum(bytes, pixels); // its grey copy
    if (bytes > MaxDecodeBytes)
        return noPicture(QStringLiteral("The image is too large (%1 x %2, %3 MB to decode)")
                             .arg(width)
                             .arg(height)
                             .arg(bytes >> 20));
    if (header.dataBytes < header.leastDataBytes)
        return noPicture(QStringLiteral("The file holds too little picture data for its size (%1 x %2)")
                             .arg(width)
                             .arg(height));
    return Status::success();
}

} // namespace

namespace {

Status checkLargestSheet(const FrameHeader& header)
{
    const std::int64_t width = header.width, height = header.height;
    if (width > MaxSheetSide || height > MaxSheetSide || saturatedProduct(width, height) > MaxSheetPixels)
        return noPicture(QStringLiteral("The image is too large (%1 x %2)").arg(width).arg(height));
    return Status::success();
}

} // namespace

Status checkDecodeBudget(const FrameHeader& header, int decodeScale)
{
    if (header.sizeOnlyFormat)
        return noPicture(
            QStringLiteral("A picture in the %1 format is not read as a sheet: its data cannot be "
                           "checked before it is decoded")
                .arg(QLatin1String(header.sizeOnlyFormat)));
    if (Status fits = checkLargestSheet(header); !fits) return fits;
    return checkDecodeMemory(header, decodeScale);
}

std::int64_t decodeBytes(const FrameHeader& header)
{
    if (header.width <= 0 || header.height <= 0) return header.workBytes;
    return decodeBytesAtScale(header, 1);
}

Result<FrameHeader> checkPictureBytes(const QByteArray& bytes, PictureCopies copies, FREE_IMAGE_FORMAT format)
{
    const Error unknown(ImageErrorInvalidPicture,
                        QStringLiteral("Invalid picture: unrecognised image format"));
    if (bytes.isEmpty()) return unknown;
    if (format == FIF_UNKNOWN) {
        FreeImageMemory memory(FreeImage_OpenMemory(
            reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())), DWORD(bytes.size())));
        if (!memory) return Error(ImageErrorFileAccess, QStringLiteral("Out of memory"));
        format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    }
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return unknown;
    Result<FrameHeader> header = readFrameHeader(format, bytes, 0);
    if (!header) return header;
    // Decoded whole in its colours, not to grey as the sheet loader takes a JPEG.
    FrameHeader inColour = *header;
    inColour.bitsPerPixel = std::max(header->bitsPerPixel, header->colourBitsPerPixel);
    // The largest page holds for every picture from outside: no picture
    // shown or printed on a sheet is larger than the sheet.
    if (Status fits = checkLargestSheet(inColour); !fits) return fits.error();
    if (Status fits = checkDecodeMemory(inColour, 1, copies); !fits) return fits.error();
    return header;
}

QByteArray pictureBytesForDecoding(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return bytes;
    FreeImageMemory memory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())),
                                                DWORD(bytes.size())));
    if (!memory) return bytes;
    return decoderInput(FreeImage_GetFileTypeFromMemory(memory.get(), 0), bytes);
}

Status checkImageFileBudget(const QString& path, FREE_IMAGE_FORMAT format, int page)
{
    if (Status regular = refuseSpecialFile(path); !regular) return regular;
    QFile file;
    if (!openRegularFile(file, path)) return Status::success();
    const QByteArray bytes = file.readAll();
    const Result<FrameHeader> header = readFrameHeader(format, bytes, page);
    if (!header) return header.error();
    return checkFileToolBudget(*header);
}

Status checkFileToolBudget(const FrameHeader& header)
{
    return checkDecodeMemory(header, 1);
}

} // namespace vendrel
