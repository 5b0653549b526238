#include "platform/image/FormatHeaders.h"

#include "platform/image/HeaderBytes.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace vendrel {

namespace {

using namespace header_bytes;

// The bytes from `at` to the end, not copied.
QByteArray tailOf(const QByteArray& b, std::int64_t at)
{
    return QByteArray::fromRawData(b.constData() + at, b.size() - qsizetype(at));
}

// ---- Photoshop -----------------------------------------------------------

enum PhotoshopMode
{
    Bitmap = 0,
    Grey = 1,
    Indexed = 2,
    Rgb = 3,
    Cmyk = 4,
    Multichannel = 7,
    Duotone = 8,
    Lab = 9,
};

// A PackBits row: literal runs (a count below 128, then count + 1 bytes)
// and repeats (257 - count copies of the next byte). The decoder copies
// each packet without asking whether it fits its row or its bytes, so a row
// is taken only when its packets lie inside its bytes and fill its row
// exactly.
bool packBitsRowFits(const QByteArray& b, std::int64_t at, std::int64_t count, std::int64_t rowBytes)
{
    std::int64_t made = 0;
    const std::int64_t end = at + count;
    while (at < end) {
        const std::uint32_t n = byteAt(b, at++);
        if (n < 128) {
            if (end - at < std::int64_t(n) + 1) return false;
            at += n + 1;
            made += n + 1;
        } else if (n > 128) {
            if (at >= end) return false;
            ++at;
            made += 257 - n;
        }
        if (made > rowBytes) return false;
    }
    return made == rowBytes;
}

// Thumbnail resources (1033, 1036): a 28-byte header, then for the JPEG
// kind a JPEG the decoder reads from there on; the raw kind is copied row by
// row by the row length its header gives, which the decoder does not check
// against the picture. Every place of the resource section where a
// thumbnail's resource could begin is looked at, not only where a reader
// walking it well would land: a section the decoder walks otherwise must not
// lead it to an unchecked one. Returns the memory the thumbnails take.
Result<std::int64_t> checkThumbnails(const QByteArray& b, std::int64_t from, std::int64_t to)
{
    // Photoshop writes one, and an old one beside it.
    constexpr int MaxThumbnails = 8;
    std::int64_t memory = 0;
    int thumbnails = 0;
    for (std::int64_t at = b.indexOf("8BIM", qsizetype(from)); at >= 0 && at < to;
         at = b.indexOf("8BIM", qsizetype(at + 1))) {
        if (!holds(b, at, 7)) break;
        const std::uint32_t id = bigEndian16(b, at + 4);
        if (id != 1033 && id != 1036) continue;
        if (++thumbnails > MaxThumbnails)
            return noPicture(QStringLiteral("The PSD file holds more than %1 thumbnails").arg(MaxThumbnails));
        const std::int64_t nameBytes = (std::int64_t(byteAt(b, at + 6)) + 2) & ~std::int64_t(1);
        const std::int64_t sizeAt = at + 6 + nameBytes;
        if (!holds(b, sizeAt, 4) || !holds(b, sizeAt + 4, 28))
            return noPicture(QStringLiteral("The PSD file's thumbnail is cut short"));
        const std::int64_t header = sizeAt + 4;
        if (bigEndian32(b, header) != 1)
            return noPicture(
                QStringLiteral("The PSD file's thumbnail is of the raw kind, which is not read"));
        const QByteArray jpeg = tailOf(b, header + 28);
        Result<FrameHeader> thumbnail = readFrameHeader(FIF_JPEG, jpeg, 0);
        if (!thumbnail)
            return noPicture(
                QStringLiteral("The PSD file's thumbnail: %1").arg(thumbnail.error().description));
        FrameHeader inColour = *thumbnail;
        inColour.bitsPerPixel = std::max(thumbnail->bitsPerPixel, thumbnail->colourBitsPerPixel);
        if (Status fits = checkDecodeBudget(inColour); !fits)
            return noPicture(QStringLiteral("The PSD file's thumbnail: %1").arg(fits.error().description));
        // Decoded, then copied into the picture.
        memory = saturatedSum(memory, saturatedProduct(decodeBytes(inColour), 2));
    }
    return memory;
}

} // namespace

Result<FrameHeader> photoshopHeader(const QByteArray& b)
{
    const QString cutShort = QStringLiteral("The PSD file is cut short");
    if (!holds(b, 0, 26) || std::memcmp(b.constData(), "8BPS", 4) != 0)
        return noPicture(QStringLiteral("The PSD file is damaged"));
    const std::uint32_t version = bigEndian16(b, 4);
    if (version != 1 && version != 2)
        return noPicture(
            QStringLiteral("The PSD file's version (%1) is not one the decoder reads").arg(version));
    const std::int64_t channels = bigEndian16(b, 12);
    const std::int64_t height = bigEndian32(b, 14);
    const std::int64_t width = bigEndian32(b, 18);
    const std::int64_t depth = bigEndian16(b, 22);
    const std::uint32_t mode = bigEndian16(b, 24);
    if (channels < 1 || channels > 56)
        return noPicture(
            QStringLiteral("The PSD file says it has %1 channels; the format has 1 to 56").arg(channels));
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return noPicture(
            QStringLiteral("The PSD file's depth (%1 bits a channel) is not one the format has").arg(depth));
    switch (mode) {
    case Bitmap:
    case Grey:
    case Indexed:
    case Rgb:
    case Cmyk:
    case Multichannel:
    case Duotone:
    case Lab:
        break;
    default:
        return noPicture(
            QStringLiteral("The PSD file's colour mode (%1) is not one the decoder reads").arg(mode));
    }
    if ((mode == Bitmap) != (depth == 1) || (mode == Indexed && depth != 8))
        return noPicture(QStringLiteral("The PSD file's colour mode (%1) and depth (%2 bits) do not agree")
                             .arg(mode)
                             .arg(depth));
    const bool colour = mode == Rgb || mode == Cmyk || mode == Lab || (mode == Multichannel && channels >= 3);
    if ((mode == Rgb || mode == Cmyk || mode == Lab) && channels < 3)
        return noPicture(QStringLiteral("The PSD file's colour picture has %1 channels").arg(channels));
    const std::int64_t largest = version == 1 ? 30000 : 300000;
    if (width > largest || height > largest)
        return noPicture(QStringLiteral("The image is too large (%1 x %2): beyond what the format holds")
                             .arg(width)
                             .arg(height));

    // The colour mode data (a palette), the image resources and the layers,
    // each section after its length; then the composite picture.
    std::int64_t at = 26;
    if (!holds(b, at, 4) || !holds(b, at + 4, bigEndian32(b, at))) return noPicture(cutShort);
    at += 4 + std::int64_t(bigEndian32(b, at));
    if (!holds(b, at, 4) || !holds(b, at + 4, bigEndian32(b, at))) return noPicture(cutShort);
    const std::int64_t resources = at + 4;
    at = resources + std::int64_t(bigEndian32(b, at));
    Result<std::int64_t> thumbnails = checkThumbnails(b, resources, at);
    if (!thumbnails) return thumbnails.error();
    const std::int64_t lengthBytes = version == 1 ? 4 : 8;
    if (!holds(b, at, lengthBytes)) return noPicture(cutShort);
    const std::uint64_t layers = version == 1 ? bigEndian32(b, at) : bigEndian64(b, at);
    if (layers > std::uint64_t(b.size()) || !holds(b, at + lengthBytes, std::int64_t(layers)))
        return noPicture(cutShort);
    at += lengthBytes + std::int64_t(layers);
    if (!holds(b, at, 2)) return noPicture(cutShort);
    const std::uint32_t compression = bigEndian16(b, at);
    at += 2;
    if (compression > 1 || (compression == 1 && depth > 16))
        return noPicture(
            QStringLiteral("The PSD file's picture is coded in a way the decoder does not read (%1)")
                .arg(compression));

    FrameHeader h;
    h.width = width;
    h.height = height;
    // The decoder makes grey modes one channel and colour modes three or
    // four (a multichannel picture of three as CMYK), and reads that many.
    const std::int64_t made = colour ? (mode == Multichannel ? 4 : std::min<std::int64_t>(channels, 4)) : 1;
    const std::int64_t read = std::min(channels, made);
    const std::int64_t pixels = saturatedProduct(width, height);
    h.bitsPerPixel = int(depth * made);
    h.workBytes = saturatedSum(*thumbnails, saturatedProduct(saturatedProduct(channels, height), 6));
    if (mode == Cmyk || (mode == Multichannel && colour)) {
        // Made RGB with an alpha channel, whose copy without it comes out
        // while the first is still held.
        if (channels <= 4) {
            h.bitsPerPixel = int(depth * 3);
            h.workBytes = saturatedSum(h.workBytes, saturatedProduct(pixels, depth * 4 / 8));
        }
    }
    if (depth == 32) // floats, brought to eight bits a sample before grey
        h.workBytes = saturatedSum(h.workBytes, saturatedProduct(pixels, h.bitsPerPixel / 32));

    const std::int64_t rowBytes = depth == 1 ? (width + 7) / 8 : saturatedProduct(width, depth / 8);
    if (compression == 0) {
        h.leastDataBytes = saturatedProduct(saturatedProduct(rowBytes, height), read);
        h.dataBytes = std::int64_t(b.size()) - at;
        return h;
    }
    // Run-length coded: a length for every row of every channel, then the
    // rows; those the decoder reads are walked whole.
    const std::int64_t countBytes = version == 1 ? 2 : 4;
    const std::int64_t counts = at;
    if (!holds(b, counts, saturatedProduct(saturatedProduct(channels, height), countBytes)))
        return noPicture(QStringLiteral("The file holds too little picture data for its size (%1 x %2)")
                             .arg(width)
                             .arg(height));
    std::int64_t row = counts + channels * height * countBytes;
    for (std::int64_t c = 0; c < read; ++c) {
        for (std::int64_t y = 0; y < height; ++y) {
            const std::int64_t entry = counts + (c * height + y) * countBytes;
            const std::int64_t count = version == 1 ? bigEndian16(b, entry) : bigEndian32(b, entry);
            if (!holds(b, row, count))
                return noPicture(
                    QStringLiteral("The file holds too little picture data for its size (%1 x %2)")
                        .arg(width)
                        .arg(height));
            if (!packBitsRowFits(b, row, count, rowBytes))
                return noPicture(
                    QStringLiteral("The PSD file is damaged: row %1 of channel %2 does not make its %3 bytes")
                        .arg(y + 1)
                        .arg(c + 1)
                        .arg(rowBytes));
            row += count;
        }
    }
    return h;
}

// ---- OpenEXR ---------------------------------------------------------------

namespace {

struct ExrChannel
{
    QByteArray name;
    int pixelType = 1; // 0 unsigned int, 1 half, 2 float
    std::int64_t xSampling = 1;
    std::int64_t ySampling = 1;
};

// A NUL-terminated text of at most `longest` characters at `at`; `at` moved
// past its NUL. Nothing when the file ends first or the text is longer.
std::optional<QByteArray> exrText(const QByteArray& b, std::int64_t& at, std::int64_t longest)
{
    const qsizetype end = b.indexOf('\0', qsizetype(at));
    if (end < 0 || end - at > longest) return std::nullopt;
    QByteArray text = b.mid(qsizetype(at), end - qsizetype(at));
    at = end + 1;
    return text;
}

std::optional<QList<ExrChannel>> exrChannels(const QByteArray& b, std::int64_t at, std::int64_t end,
                                             std::int64_t longest)
{
    QList<ExrChannel> channels;
    const QByteArray list = b.left(qsizetype(end)); // no name may run past the attribute
    for (;;) {
        std::optional<QByteArray> name = exrText(list, at, longest);
        if (!name) return std::nullopt;
        if (name->isEmpty()) return channels;
        if (!holds(list, at, 16)) return std::nullopt;
        ExrChannel c;
        c.name = *name;
        c.pixelType = int(littleEndian32(b, at));
        c.xSampling = std::int32_t(littleEndian32(b, at + 8));
        c.ySampling = std::int32_t(littleEndian32(b, at + 12));
        if (c.pixelType < 0 || c.pixelType > 2 || c.xSampling < 1 || c.ySampling < 1) return std::nullopt;
        channels.append(c);
        at += 16;
    }
}

// Scan lines a chunk holds under each compression (none, RLE, ZIPS, ZIP,
// PIZ, PXR24, B44, B44A, DWAA, DWAB); 0 for a compression not known.
std::int64_t exrLinesPerChunk(std::uint32_t compression)
{
    static constexpr std::int64_t lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression < std::size(lines) ? lines[compression] : 0;
}

// The least the compression can code `raw` bytes in: none stores them, RLE
// 128 bytes in 2 at best, PIZ (Huffman over wavelets) a bit a 16-bit value,
// and those ending in deflate 258 bytes in two bits.
std::int64_t exrLeastCoded(std::uint32_t compression, std::int64_t raw)
{
    switch (compression) {
    case 0:
        return raw;
    case 1:
        return raw / 64;
    case 4:
        return raw / 16;
    default:
        return raw / 1032;
    }
}

} // namespace

Result<FrameHeader> openExrHeader(const QByteArray& b)
{
    const QString damaged = QStringLiteral("The EXR file is damaged");
    if (!holds(b, 0, 8) || littleEndian32(b, 0) != 20000630) return noPicture(damaged);
    const std::uint32_t version = littleEndian32(b, 4);
    const bool tiled = version & 0x200;
    if (version & (0x800 | 0x1000))
        return noPicture(QStringLiteral("The EXR file holds several parts or deep data, which are not read"));
    const std::int64_t longest = (version & 0x400) ? 255 : 31;

    std::optional<QList<ExrChannel>> channels;
    std::optional<std::uint32_t> compression;
    std::int64_t window[4] = {0, 0, -1, -1};
    bool hasWindow = false;
    std::int64_t tileWidth = 0, tileHeight = 0;
    std::int64_t previewPixels = 0;
    std::int64_t at = 8;
    for (;;) {
        std::optional<QByteArray> name = exrText(b, at, longest);
        if (!name) return noPicture(QStringLiteral("The EXR file is cut short"));
        if (name->isEmpty()) break;
        std::optional<QByteArray> type = exrText(b, at, longest);
        if (!type || !holds(b, at, 4)) return noPicture(QStringLiteral("The EXR file is cut short"));
        const std::int64_t size = std::int32_t(littleEndian32(b, at));
        at += 4;
        if (size < 0 || !holds(b, at, size))
            return noPicture(QStringLiteral("The EXR file's attribute \"%1\" claims %2 bytes; %3 are left")
                                 .arg(QString::fromLatin1(name->left(40)))
                                 .arg(size)
                                 .arg(std::int64_t(b.size()) - at));
        if (*name == "channels" && *type == "chlist") {
            channels = exrChannels(b, at, at + size, longest);
            if (!channels) return noPicture(damaged);
        } else if (*name == "compression" && size >= 1) {
            compression = byteAt(b, at);
        } else if (*name == "dataWindow" && size >= 16) {
            for (int i = 0; i < 4; ++i)
                window[i] = std::int32_t(littleEndian32(b, at + 4 * i));
            hasWindow = true;
        } else if (*name == "tiles" && size >= 9) {
            tileWidth = littleEndian32(b, at);
            tileHeight = littleEndian32(b, at + 4);
        } else if (*name == "preview" && size >= 8) {
            previewPixels = saturatedProduct(littleEndian32(b, at), littleEndian32(b, at + 4));
            if (saturatedProduct(previewPixels, 4) != size - 8) return noPicture(damaged);
        }
        at += size;
    }
    if (!channels || channels->isEmpty() || !compression || !hasWindow) return noPicture(damaged);
    const std::int64_t linesPerChunk = exrLinesPerChunk(*compression);
    if (linesPerChunk == 0)
        return noPicture(
            QStringLiteral("The EXR file's compression (%1) is not one the decoder reads").arg(*compression));
    if (tiled && (tileWidth < 1 || tileHeight < 1)) return noPicture(damaged);

    FrameHeader h;
    h.width = window[2] - window[0] + 1;
    h.height = window[3] - window[1] + 1;
    if (h.width <= 0 || h.height <= 0) return h; // no pixels: the budget says so
    // The decoder makes floats of one channel (Y), three (RGB) or four (RGBA).
    bool alpha = false;
    std::int64_t fileBytes = 0; // of a pixel in the file
    for (const ExrChannel& c : *channels) {
        alpha = alpha || c.name == "A";
        fileBytes += (c.pixelType == 1 ? 2 : 4);
    }
    const std::int64_t made = channels->size() <= 2 ? 1 : (channels->size() >= 4 && alpha ? 4 : 3);
    h.bitsPerPixel = int(32 * made);
    const std::int64_t pixels = saturatedProduct(h.width, h.height);
    // The decoder places the picture by the window's first row times the
    // row's bytes in 32 bits: a window starting above row 0, or so far down
    // that the product passes 32 bits, would be written outside the picture.
    if (window[1] < 0 ||
        saturatedProduct(window[1], saturatedProduct(h.width, 4 * made)) >= (std::int64_t(1) << 32))
        return noPicture(
            QStringLiteral("The EXR file's picture starts at row %1, which the decoder cannot place")
                .arg(window[1]));

    const std::int64_t chunks = tiled ? saturatedProduct((h.width + tileWidth - 1) / tileWidth,
                                                         (h.height + tileHeight - 1) / tileHeight)
                                      : (h.height + linesPerChunk - 1) / linesPerChunk;
    const std::int64_t raw = saturatedProduct(pixels, fileBytes);
    // The chunk offset table, each chunk's own header (its row, or tile
    // place and level, and its size), and the pixels coded.
    h.leastDataBytes =
        saturatedSum(saturatedProduct(chunks, tiled ? 28 : 16), exrLeastCoded(*compression, raw));
    h.dataBytes = std::int64_t(b.size()) - at;
    const std::int64_t chunkRows = tiled ? tileHeight : linesPerChunk;
    const std::int64_t chunkBytes = saturatedProduct(
        saturatedProduct(chunkRows, tiled ? std::min(tileWidth, h.width) : h.width), fileBytes);
    h.workBytes = saturatedSum(saturatedProduct(chunks, 8), saturatedProduct(chunkBytes, 2));
    // Brought to eight bits a sample before grey; the preview and its copy.
    h.workBytes = saturatedSum(h.workBytes, saturatedProduct(pixels, made));
    h.workBytes = saturatedSum(h.workBytes, saturatedProduct(previewPixels, 8));
    // Luminance and chroma go through a half-float RGBA buffer of 16 rows.
    h.workBytes = saturatedSum(h.workBytes, saturatedProduct(h.width, 16 * 8 * 2));
    return h;
}

// ---- Sun raster ------------------------------------------------------------

Result<FrameHeader> sunRasterHeader(const QByteArray& b)
{
    if (!holds(b, 0, 32) || bigEndian32(b, 0) != 0x59A66A95u)
        return noPicture(QStringLiteral("The Sun raster file is cut short or damaged"));
    FrameHeader h;
    h.width = bigEndian32(b, 4);
    h.height = bigEndian32(b, 8);
    const std::int64_t depth = bigEndian32(b, 12);
    const std::uint32_t type = bigEndian32(b, 20);
    const std::uint32_t mapType = bigEndian32(b, 24);
    const std::int64_t mapLength = bigEndian32(b, 28);
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return noPicture(
            QStringLiteral("The Sun raster file's depth (%1 bits) is not one the decoder reads").arg(depth));
    if (type > 5)
        return noPicture(
            QStringLiteral("The Sun raster file's type (%1) is not one the decoder reads").arg(type));
    // The decoder counts rows and columns in 16 bits: beyond, it loops for ever.
    if (h.width > 0xFFFF || h.height > 0xFFFF)
        return noPicture(QStringLiteral("The image is too large (%1 x %2)").arg(h.width).arg(h.height));
    const std::int64_t mapRead = mapType == 1 || mapType == 2 ? mapLength : 0;
    if (!holds(b, 32, mapRead)) return noPicture(QStringLiteral("The Sun raster file is cut short"));
    h.bitsPerPixel = int(depth);
    // Rows padded to 16 bits; run-length coding makes at best 256 bytes of 3.
    const std::int64_t rowBytes = depth == 1 ? (h.width + 7) / 8 : h.width * (depth / 8);
    const std::int64_t raw = saturatedProduct(rowBytes + (rowBytes & 1), h.height);
    h.leastDataBytes = type == 2 ? raw * 3 / 256 : raw;
    h.dataBytes = std::int64_t(b.size()) - 32 - mapRead;
    return h;
}

// ---- Dr. Halo CUT -----------------------------------------------------------

Result<FrameHeader> haloCutHeader(const QByteArray& b)
{
    // Width and height in 16 bits, then 4 bytes the decoder passes over.
    if (!holds(b, 0, 8)) return noPicture(QStringLiteral("The CUT file is cut short"));
    FrameHeader h;
    h.width = littleEndian16(b, 0);
    h.height = littleEndian16(b, 2);
    h.bitsPerPixel = 8;
    if (h.width == 0 || h.height == 0) return h;
    // The decoder writes each run where its row pointer stands and steps the
    // pointer a row down at every row end, without asking where it is.
    const std::int64_t size = b.size();
    const std::int64_t pixels = h.width * h.height;
    std::int64_t filled = 0, column = 0, rowEnds = 0;
    std::int64_t at = 8;
    while (filled < pixels) {
        if (at >= size)
            return noPicture(QStringLiteral("The file holds too little picture data for its size (%1 x %2)")
                                 .arg(h.width)
                                 .arg(h.height));
        std::int64_t count = byteAt(b, at++);
        if (count == 0) {
            column = 0;
            if (++rowEnds >= h.height)
                return noPicture(
                    QStringLiteral("The CUT file is damaged: it holds more rows than its %1").arg(h.height));
            at += 2;
            continue;
        }
        const bool repeat = count & 0x80;
        count &= 0x7F;
        if (column + count > h.width)
            return noPicture(QStringLiteral("The CUT file is damaged: a run passes the end of its row"));
        if (!holds(b, at, repeat ? 1 : count))
            return noPicture(QStringLiteral("The file holds too little picture data for its size (%1 x %2)")
                                 .arg(h.width)
                                 .arg(h.height));
        at += repeat ? 1 : count;
        column += count;
        filled += count;
    }
    return h;
}

// ---- X pixmap --------------------------------------------------------------

Result<FrameHeader> pixmapHeader(const QByteArray& b)
{
    const QString damaged = QStringLiteral("The XPM file is damaged");
    // As the decoder reads it: the first string after the opening brace.
    const qsizetype brace = b.indexOf('{');
    const qsizetype open = brace < 0 ? -1 : b.indexOf('"', brace);
    const qsizetype close = open < 0 ? -1 : b.indexOf('"', open + 1);
    if (close < 0) return noPicture(damaged);
    const QList<QByteArray> numbers = b.mid(open + 1, close - open - 1).simplified().split(' ');
    std::int64_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = i < numbers.size() ? numbers[i].toInt(&ok) : 0;
        if (!ok || values[i] <= 0) return noPicture(damaged);
    }
    FrameHeader h;
    h.width = values[0];
    h.height = values[1];
    const std::int64_t colours = values[2], perPixel = values[3];
    h.bitsPerPixel = colours > 256 ? 24 : 8;
    // A colour's string, then a string of width x characters for each row,
    // each between its quotes.
    h.dataBytes = std::int64_t(b.size()) - (close + 1);
    h.leastDataBytes =
        saturatedSum(saturatedProduct(std::min(colours, h.dataBytes), perPixel + 2),
                     saturatedProduct(h.height, saturatedSum(saturatedProduct(h.width, perPixel), 2)));
    // The decoder keeps a colour (and any pixel string it does not know)
    // in a map, some hundred bytes each.
    const std::int64_t strings = std::max<std::int64_t>(h.dataBytes, 0) / perPixel;
    h.workBytes = saturatedProduct(strings, perPixel + 96);
    return h;
}

// ---- Windows icons ---------------------------------------------------------

Result<FrameHeader> iconHeader(const QByteArray& b)
{
    if (!holds(b, 0, 6 + 16) || littleEndian16(b, 0) != 0 || littleEndian16(b, 2) != 1 ||
        littleEndian16(b, 4) == 0)
        return noPicture(QStringLiteral("The icon file is cut short or damaged"));
    const std::int64_t at = littleEndian32(b, 6 + 12);
    if (!holds(b, at, 8)) return noPicture(QStringLiteral("The icon file is cut short"));
    const QByteArray picture = tailOf(b, at);
    if (picture.startsWith("\x89PNG\r\n\x1A\n")) {
        Result<FrameHeader> png = readFrameHeader(FIF_PNG, picture, 0);
        if (!png) return noPicture(QStringLiteral("The icon's picture: %1").arg(png.error().description));
        return png;
    }
    // A bitmap: its info header (whatever size it says, the decoder reads
    // 40 bytes), the palette, the colour rows and the mask rows, at twice
    // the picture's height together.
    if (!holds(picture, 0, 40)) return noPicture(QStringLiteral("The icon file is cut short"));
    FrameHeader h;
    h.width = std::int32_t(littleEndian32(picture, 4));
    h.height = std::int32_t(littleEndian32(picture, 8)) / 2;
    const std::int64_t bits = littleEndian16(picture, 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return noPicture(QStringLiteral("The icon's depth (%1 bits) is not one the decoder reads").arg(bits));
    h.bitsPerPixel = int(bits);
    if (h.width <= 0 || h.height <= 0) return h;
    const std::int64_t palette = bits <= 8 ? (std::int64_t(4) << bits) : 0;
    h.leastDataBytes = saturatedProduct((saturatedProduct(h.width, bits) + 31) / 32 * 4, h.height);
    h.dataBytes = std::int64_t(picture.size()) - 40 - palette;
    return h;
}

} // namespace vendrel
