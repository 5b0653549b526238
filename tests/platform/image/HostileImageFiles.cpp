/*
 * Makes image files whose headers claim more than their bytes hold, files damaged part way, and
 * sound files with unusual contents, and gathers them in lists. Each list entry joins a
 * description, the file's bytes and either a piece of text such as "too large" or a null pointer.
 * The builders write headers by hand through the byte writers, or take a sound file from an image
 * library and change chosen bytes. Hand-made TIFFs go through tiffDirectory, which works out their
 * offsets; g4PageWith uses it to put another directory or a resource behind a page. A list
 * function builds its files anew at each call.
 */
#include "HostileImageFiles.h"

#include "ByteWriting.h"
#include "FormatTestFiles.h"
#include "ImageTestFiles.h"

#include "platform/image/ImageWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vendrel::test {

namespace {

// A classic little-endian TIFF of one page. Values of StripOffsetsAtData are
// replaced by the offset of `data`, which follows the directory and the
// values that do not fit in their entries.
constexpr std::uint32_t StripOffsetsAtData = 0xFFFFFFFFu;
// TIFF's own type numbers, written to the file as they stand. Undefined takes a path of its own in
// tiffDirectory: its first value is the count and its second fills the entry unchanged, so
// StripOffsetsAtData is not replaced there.
constexpr std::uint16_t Short = 3, Long = 4, Rational = 5, Undefined = 7;

// tiffDirectory writes entries in the order given, so a list has to be in ascending tag order, as
// TIFF requires.
struct TiffEntry
{
    std::uint16_t tag;
    std::uint16_t type;
    // A rational is two values; bytes of no type are their count and the
    // entry's value as it stands (up to four bytes, or where they lie).
    std::vector<std::uint32_t> values;
};

// A directory placed at `at` of its file, with the values that do not fit
// in their entries and then `data` after it; `next` the next directory's.
QByteArray tiffDirectory(std::uint32_t at, const std::vector<TiffEntry>& entries, const QByteArray& data,
                         std::uint32_t next = 0)
{
    // The bytes that an entry's values take. More than four do not fit the entry and go behind the
    // directory, so even a single rational, 8 bytes, goes there.
    auto valueSize = [](const TiffEntry& e) -> std::size_t {
        if (e.type == Undefined) return 0; // its value stands in its entry
        return e.type == Short ? 2 * e.values.size() : 4 * e.values.size();
    };
    // TIFF counts values, not bytes, and the two numbers of a rational count as one.
    auto count = [](const TiffEntry& e) {
        if (e.type == Undefined) return e.values[0];
        return std::uint32_t(e.type == Rational ? e.values.size() / 2 : e.values.size());
    };
    // Two bytes of entry count, 12 for each entry and four for the next directory's offset. Nine
    // entries at 8 end at 122.
    const std::uint32_t directoryEnd = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
    std::uint32_t outside = directoryEnd;
    // Sums the outlying values first, because the loop below writes the strip offset and must
    // already know where data will begin. The limit of four bytes has to match the one that moves
    // values out of their entry.
    for (const TiffEntry& e : entries)
        if (valueSize(e) > 4) outside += std::uint32_t(valueSize(e));
    const std::uint32_t dataAt = outside;

    QByteArray directory;
    putLittle16(directory, std::uint32_t(entries.size()));
    QByteArray values;
    for (const TiffEntry& e : entries) {
        putLittle16(directory, e.tag);
        putLittle16(directory, e.type);
        putLittle32(directory, count(e));
        if (e.type == Undefined) {
            putLittle32(directory, e.values[1]);
            continue;
        }
        QByteArray packed;
        for (std::uint32_t v : e.values) {
            // The placeholder is recognised by its value, so 0xFFFFFFFF cannot be given as a plain
            // number. Its entry should be Long, as a Short would keep just the low 16 bits of the
            // offset.
            const std::uint32_t value = v == StripOffsetsAtData ? dataAt : v;
            if (e.type == Short)
                putLittle16(packed, value);
            else
                putLittle32(packed, value);
        }
        if (packed.size() <= 4) {
            directory.append(packed.leftJustified(4, '\0'));
        } else {
            // Offsets count from the start of the file, which is why the caller has to pass at.
            putLittle32(directory, directoryEnd + std::uint32_t(values.size()));
            values.append(packed);
        }
    }
    putLittle32(directory, next);
    return directory + values + data;
}

QByteArray tiffFile(const std::vector<TiffEntry>& entries, const QByteArray& data)
{
    QByteArray file("II*\0", 4);
    // The header is 8 bytes long and the directory follows it; this 8 and the one passed below are
    // the same offset and have to change together.
    putLittle32(file, 8);
    return file + tiffDirectory(8, entries, data);
}

// 19 bytes: signature, screen size, flags and a colour table of black and white.
QByteArray gifHeader(int screenWidth, int screenHeight)
{
    QByteArray gif("GIF89a");
    putLittle16(gif, std::uint32_t(screenWidth));
    putLittle16(gif, std::uint32_t(screenHeight));
    gif.append(char(0x80)); // a global colour table of two entries
    gif.append('\0');
    gif.append('\0');
    gif.append(QByteArray("\0\0\0\xFF\xFF\xFF", 6));
    return gif;
}

// Writes the 10-byte descriptor of a frame at the top left corner without a colour table of its
// own. The caller adds the LZW code size and the data blocks, or leaves them out as gifClaiming
// does.
void putGifFrame(QByteArray& gif, int width, int height)
{
    gif.append(char(0x2C));
    putLittle16(gif, 0);
    putLittle16(gif, 0);
    putLittle16(gif, std::uint32_t(width));
    putLittle16(gif, std::uint32_t(height));
    gif.append('\0');
}

// Runs write on a path in a temporary directory and returns the bytes it left there, read before
// the directory is removed. If write returns false, the result is empty.
QByteArray fileBytes(const std::function<bool(const QString&)>& write)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    return write(path) ? readAll(path) : QByteArray();
}

// A sound GIF of `grey` as the image library writes it.
QByteArray gifOf(const GreyImage& grey)
{
    return fileBytes([&](const QString& path) { return writeGrey(grey, FIF_GIF, path); });
}

// Where the LZW code size byte of a GIF's first picture stands (its data
// follows), or -1.
qsizetype gifCodeSizeAt(const QByteArray& gif)
{
    if (gif.size() < 13) return -1;
    // The low three bits n stand for 2 to the power n + 1 colours of three bytes each: flags 0x80
    // give 6 bytes, 0xF7 give 768.
    const auto tableBytes = [](int flags) { return (flags & 0x80) ? 3 * (2 << (flags & 7)) : 0; };
    qsizetype at = 13 + tableBytes(std::uint8_t(gif[10]));
    // Extensions may stand before the picture. The step of 2 passes the introducer and label, the
    // inner loop the data blocks by their length bytes, and ++at the zero byte that ends them.
    while (at < gif.size() && std::uint8_t(gif[at]) == 0x21) {
        at += 2;
        while (at < gif.size() && gif[at] != 0)
            at += 1 + std::uint8_t(gif[at]);
        ++at;
    }
    // The descriptor is 10 bytes with its flags in the last, so at + 9 must lie in the file before
    // it is read.
    if (at + 10 >= gif.size() || std::uint8_t(gif[at]) != 0x2C) return -1;
    return at + 10 + tableBytes(std::uint8_t(gif[at + 9]));
}

// A 4000 x 4000 GIF whose LZW stream is 40 blocks of random bytes.
QByteArray gifOfRandomCodes()
{
    QByteArray gif = gifHeader(4000, 4000);
    putGifFrame(gif, 4000, 4000);
    gif.append(char(8));
    // A fixed seed makes the file the same in every run. The bytes come from the top of state, as
    // the low bits of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    for (int block = 0; block < 40; ++block) {
        gif.append(char(255));
        for (int i = 0; i < 255; ++i) {
            state = state * 1103515245u + 12345u;
            gif.append(char(state >> 24));
        }
    }
    gif.append('\0');
    gif.append(char(0x3B));
    return gif;
}

// A sound GIF whose LZW code size byte says `codeSize`.
QByteArray gifOfCodeSize(int codeSize)
{
    QByteArray gif = gifOf(hatchedImage(64, 48));
    // If no picture is found, the GIF goes out unchanged.
    if (const qsizetype at = gifCodeSizeAt(gif); at >= 0) gif[at] = char(codeSize);
    return gif;
}

// A sound GIF whose LZW data stops after a third of its blocks: a block
// terminator and the trailer follow.
QByteArray gifEndingEarly()
{
    const QByteArray gif = gifOf(hatchedImage(600, 800));
    qsizetype at = gifCodeSizeAt(gif);
    if (at < 0) return gif;
    qsizetype blocks = 0;
    // Counts the data blocks, stepping by their length bytes up to the zero byte that ends them.
    for (++at; at < gif.size() && gif[at] != 0; at += 1 + std::uint8_t(gif[at]))
        ++blocks;
    // Walks the first third of the blocks again, so that the cut falls between two blocks: of 30
    // blocks 10 stay. The block structure remains whole and just the codes end early.
    qsizetype cut = gifCodeSizeAt(gif) + 1;
    for (qsizetype b = 0; b < blocks / 3; ++b)
        cut += 1 + std::uint8_t(gif[cut]);
    return gif.left(cut) + QByteArray("\0\x3B", 2);
}

// A 64 x 48 8-bit palette TIFF without its ColorMap tag.
QByteArray paletteTiffWithoutColours()
{
    const std::vector<TiffEntry> entries = {
        {256, Long, {64}},
        {257, Long, {48}},
        {258, Short, {8}},
        {259, Short, {1}},
        {262, Short, {3}}, // palette
        {273, Long, {StripOffsetsAtData}},
        {277, Short, {1}},
        {278, Long, {48}},
        {279, Long, {64 * 48}},
    };
    // The pixel data is complete, with every seventh pixel 1 and the others 0. Photometric 3 makes
    // them indices into a colour map, and no entry supplies one.
    QByteArray data(64 * 48, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 7 == 0 ? 1 : 0);
    return tiffFile(entries, data);
}

} // namespace

// The 19 bytes of header, 10 of descriptor, the code size, three blocks of 255 and two closing
// bytes make 797. The screen says 1 x 1, so the frame's own size is where the large claim stands.
QByteArray hugeFrameGif()
{
    QByteArray gif = gifHeader(1, 1);
    putGifFrame(gif, 65535, 65535);
    gif.append(char(2)); // LZW code size
    for (int block = 0; block < 3; ++block) {
        gif.append(char(254));
        gif.append(QByteArray(254, char(0x4C))); // codes without end
    }
    gif.append('\0');
    gif.append(char(0x3B));
    return gif;
}

QByteArray hugeScreenGif()
{
    QByteArray gif = fileBytes(
        [](const QString& path) { return writeGrey(squareImage(64, 48, 8, 8, 16, 0), FIF_GIF, path); });
    // Bytes 6 to 9 are the screen's width and height. All FF makes both 65,535 and leaves the
    // frame's size as it was.
    if (gif.size() > 10)
        for (int i = 6; i <= 9; ++i)
            gif[i] = char(0xFF);
    return gif;
}

// The header claims 16 bytes a pixel, so 20,000 x 20,000 means 6.4 GB of samples behind a strip of
// a few bytes.
QByteArray floatRgbaTiff(int width, int height, int totalSize)
{
    const std::vector<TiffEntry> entries = {
        {256, Long, {std::uint32_t(width)}},
        {257, Long, {std::uint32_t(height)}},
        {258, Short, {32, 32, 32, 32}},
        {259, Short, {8}}, // deflate
        {262, Short, {2}}, // RGB
        {273, Long, {StripOffsetsAtData}},
        {277, Short, {4}},
        {278, Long, {std::uint32_t(height)}},
        {279, Long, {0}}, // filled in below
        {284, Short, {1}},
        {338, Short, {2}},          // unassociated alpha
        {339, Short, {3, 3, 3, 3}}, // IEEE floating point
    };
    // A trial file without data measures the header: 158 bytes to the directory's end and 16 of
    // outlying values, 174. A totalSize of 262 thus leaves 88 bytes for the strip. The least is
    // 16, so a totalSize below 190 gives a longer file than asked for.
    const int dataSize = std::max(16, totalSize - int(tiffFile(entries, QByteArray()).size()));
    std::vector<TiffEntry> withCount = entries;
    // Index 8 is the byte count, tag 279, so an entry added before it would shift this. The count
    // stays inside its entry, so the size measured above still holds.
    withCount[8].values = {std::uint32_t(dataSize)};
    // A zlib stream header and then bytes that go nowhere.
    QByteArray data("\x78\x9C", 2);
    data.append(QByteArray(dataSize - 2, char(0x63)));
    return tiffFile(withCount, data);
}

// The chunks have true lengths and checksums, so a reader gets past the framing to the size
// claimed in the header. withData adds an IDAT of six bytes; without it IEND follows IHDR at once.
QByteArray pngClaiming(int width, int height, int depth, int colourType, bool withData)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    putBig32(header, std::uint32_t(width));
    putBig32(header, std::uint32_t(height));
    header.append(char(depth));
    header.append(char(colourType));
    header.append(QByteArray(3, '\0'));
    putPngChunk(png, "IHDR", header);
    if (withData) putPngChunk(png, "IDAT", QByteArray("\x78\x9C\x63\x60\x00\x00", 6));
    putPngChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray blackPng(int width, int height, int depth, int colourType)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Each row has a filter byte before its pixels, which are packed and rounded up to whole
    // bytes: ten pixels of one bit take 1 + 2 = 3. The 64-bit arithmetic keeps large sizes from
    // overflowing.
    const std::uint64_t rowBytes = 1 + (std::uint64_t(width) * depth * channels + 7) / 8;
    const std::uint64_t raw = rowBytes * std::uint64_t(height);
    // A deflate block of the fixed codes: a literal 0, then copies of 258
    // bytes at distance 1, the rest as literals, the end of the block.
    QByteArray stream("\x78\x01", 2);
    std::uint64_t bits = 0;
    int bitCount = 0;
    // Codes collect in bits from the low end and leave as whole bytes, so at most seven bits wait
    // between calls.
    const auto put = [&](std::uint32_t value, int count) { // LSB first
        bits |= std::uint64_t(value) << bitCount;
        bitCount += count;
        while (bitCount >= 8) {
            stream.append(char(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    const auto putCode = [&](std::uint32_t code, int count) { // Huffman codes go MSB first
        std::uint32_t reversed = 0;
        for (int i = 0; i < count; ++i)
            reversed |= ((code >> i) & 1u) << (count - 1 - i);
        put(reversed, count);
    };
    put(1, 1);        // the last block
    put(1, 2);        // fixed codes
    // Zeros are all the picture needs, since the filter byte for no filter and the black samples
    // are both 0.
    putCode(0x30, 8); // literal 0
    // A copy yields 258 zeros for 13 bits. At 100 x 100 in 8-bit grey, raw is 10,100: one literal,
    // 39 copies and 37 literals, 821 bits or 103 bytes. height has to be at least 1, since raw - 1
    // is unsigned.
    const std::uint64_t copies = (raw - 1) / 258, rest = (raw - 1) % 258;
    for (std::uint64_t i = 0; i < copies; ++i) {
        putCode(0xC5, 8); // length 258
        putCode(0, 5);    // distance 1
    }
    for (std::uint64_t i = 0; i < rest; ++i)
        putCode(0x30, 8);
    putCode(0, 7); // end of block
    // Fills up the last byte, since the checksum that follows has to start on a byte boundary.
    if (bitCount > 0) put(0, 8 - bitCount);
    // Adler-32 of zeros: the sum stays 1, the sum of sums counts the bytes.
    putBig32(stream, std::uint32_t((raw % 65521) << 16 | 1));

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    putBig32(header, std::uint32_t(width));
    putBig32(header, std::uint32_t(height));
    header.append(char(depth));
    header.append(char(colourType));
    header.append(QByteArray(3, '\0'));
    putPngChunk(png, "IHDR", header);
    putPngChunk(png, "IDAT", stream);
    putPngChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray pngWithLongData(int width, int height, std::uint32_t claimedLength)
{
    QByteArray png = pngClaiming(width, height, 16, 6);
    // The length field is the four bytes before the type. The chunk's checksum does not cover it,
    // so it still fits the six bytes of data after the change. A claim of 16,252,934 reaches far
    // past the end of this 63-byte file.
    const qsizetype data = png.indexOf("IDAT") - 4;
    QByteArray length;
    putBig32(length, claimedLength);
    png.replace(data, 4, length);
    return png;
}

// 27 bytes: a frame header for one 8-bit component, height before width, a scan header, and the
// end marker where coded data would start. The segment lengths count themselves, 11 for the frame
// and 8 for the scan.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg.append("\xFF\xC0", 2);
    putBig16(jpeg, 11);
    jpeg.append(char(8));
    putBig16(jpeg, std::uint32_t(height));
    putBig16(jpeg, std::uint32_t(width));
    jpeg.append(QByteArray("\x01\x01\x11\x00", 4)); // one component
    jpeg.append("\xFF\xDA", 2);
    putBig16(jpeg, 8);
    jpeg.append(QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// The 54 bytes are the file header of 14 and the info header of 40. The size fields state this
// truthfully, and the pixels would start just where the file ends. 11,811 pixels a metre are 300
// dpi.
QByteArray bmpClaiming(int width, int height)
{
    QByteArray bmp("BM");
    putLittle32(bmp, 54);
    putLittle32(bmp, 0);
    putLittle32(bmp, 54); // pixels at
    putLittle32(bmp, 40);
    putLittle32(bmp, std::uint32_t(width));
    putLittle32(bmp, std::uint32_t(height));
    putLittle16(bmp, 1);
    putLittle16(bmp, 24);
    putLittle32(bmp, 0); // no compression
    putLittle32(bmp, 0);
    putLittle32(bmp, 11811);
    putLittle32(bmp, 11811);
    putLittle32(bmp, 0);
    putLittle32(bmp, 0);
    return bmp;
}

QByteArray gifClaiming(int width, int height)
{
    QByteArray gif = gifHeader(width, height);
    putGifFrame(gif, width, height);
    // The trailer follows the descriptor at once, with no code size and no data blocks, which
    // makes 30 bytes.
    gif.append(char(0x3B));
    return gif;
}

QByteArray tiffWithoutData(int width, int height, TiffData kind)
{
    const std::uint32_t rowsPerStrip = 64;
    // Rounds up: 3,508 rows take 55 strips and 20,000 rows take 313.
    const std::uint32_t strips = (std::uint32_t(height) + rowsPerStrip - 1) / rowsPerStrip;
    std::vector<TiffEntry> entries = {
        {256, Long, {std::uint32_t(width)}},
        {257, Long, {std::uint32_t(height)}},
        {258, Short, {1}},
        {259, Short, {4}}, // CCITT G4
        {262, Short, {0}},
    };
    // kind decides what the strip tags say: offsets of 8 with counts of 0, offsets of 1,000,000
    // with counts of 4,096, or no such tags at all. Offsets are added before tag 277 and counts
    // after 278, to keep the tags ascending.
    if (kind == TiffData::EmptyStrips) entries.push_back({273, Long, std::vector<std::uint32_t>(strips, 8)});
    if (kind == TiffData::BeyondEnd)
        entries.push_back({273, Long, std::vector<std::uint32_t>(strips, 1'000'000)});
    entries.push_back({277, Short, {1}});
    entries.push_back({278, Long, {rowsPerStrip}});
    if (kind == TiffData::EmptyStrips) entries.push_back({279, Long, std::vector<std::uint32_t>(strips, 0)});
    if (kind == TiffData::BeyondEnd) entries.push_back({279, Long, std::vector<std::uint32_t>(strips, 4096)});
    entries.push_back({282, Rational, {300, 1}});
    entries.push_back({283, Rational, {300, 1}});
    entries.push_back({296, Short, {2}});
    return tiffFile(entries, QByteArray());
}

QByteArray bilevelTiffOfEightSamples()
{
    // As the fuzzer left it: its directory also holds a few entries of no
    // known tag, and the strips' offsets past the first are 0 or 8.
    return QByteArray::fromBase64(
        "SUkqAAgAAAAMAAABBAABAAAAsAkAAAEBBAABAAAAtA0AAAIBAwABAAAAAQAAAAMBAwABAAAABAAAAAYBAwABAAAAAAAAABEB"
        "BAA3AAAAngAAABUBAwABAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgA"
        "AAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAgAAAAIAAAACAAAAAgA"
        "AAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAA////zwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==");
}

QByteArray jpegWithComments(int count)
{
    const QByteArray jpeg = fileBytes(
        [](const QString& path) { return writeGrey(squareImage(64, 48, 8, 8, 16, 100), FIF_JPEG, path); });
    if (jpeg.size() < 2) return jpeg;
    QByteArray comments;
    comments.reserve(qsizetype(count) * 4);
    // An empty comment takes four bytes, its length of 2 covering just the length field itself.
    // 100,000 of them put 400,000 bytes between the start marker and the rest of the JPEG.
    for (int i = 0; i < count; ++i)
        comments.append("\xFF\xFE\x00\x02", 4);
    return jpeg.left(2) + comments + jpeg.mid(2);
}

// frameMarker picks the coding process, and inFirstScan says how many components the one scan
// names. When that is fewer than components, the other planes are announced and never come. No
// entropy table is defined, and the coded data is 64 zero bytes.
QByteArray jpegCodedAs(int frameMarker, int width, int height, int components, int inFirstScan)
{
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg.append("\xFF\xDB", 2); // one quantisation table of ones
    // The length counts itself, one table number and 64 values. By the same rule a frame header of
    // three components states 8 + 9 = 17.
    putBig16(jpeg, 67);
    jpeg.append('\0');
    jpeg.append(QByteArray(64, char(1)));
    jpeg.append(char(0xFF));
    jpeg.append(char(frameMarker));
    putBig16(jpeg, std::uint32_t(8 + 3 * components));
    jpeg.append(char(8));
    putBig16(jpeg, std::uint32_t(height));
    putBig16(jpeg, std::uint32_t(width));
    jpeg.append(char(components));
    for (int c = 1; c <= components; ++c) {
        jpeg.append(char(c));
        jpeg.append(char(0x11));
        jpeg.append('\0');
    }
    jpeg.append("\xFF\xDA", 2);
    putBig16(jpeg, std::uint32_t(6 + 2 * inFirstScan));
    jpeg.append(char(inFirstScan));
    for (int c = 1; c <= inFirstScan; ++c) {
        jpeg.append(char(c));
        jpeg.append('\0');
    }
    // A progressive file's first scan holds DC coefficients alone, so its band is 0 to 0; the
    // others cover 0 to 63.
    const bool progressive = frameMarker == 0xC2 || frameMarker == 0xCA;
    jpeg.append(progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3F\x00", 3));
    jpeg.append(QByteArray(64, '\0'));
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// A header of 18 bytes, the data and a footer of 26, so dataBytes 18 gives a file of 62. The
// arguments are written as given and not matched to each other: the caller decides whether the
// data is enough, as 640 * 480 bytes are for a grey picture of that size.
QByteArray targaClaiming(int width, int height, int type, int bits, int dataBytes)
{
    QByteArray tga;
    tga.append('\0');                // no identifier
    tga.append('\0');                // no colour map
    tga.append(char(type));          // 2 true colour, 3 grey, 10 and 11 run-length coded
    tga.append(QByteArray(5, '\0')); // colour map
    tga.append(QByteArray(4, '\0')); // origin
    putLittle16(tga, std::uint32_t(width));
    putLittle16(tga, std::uint32_t(height));
    tga.append(char(bits));
    tga.append(char(bits == 32 ? 8 : 0)); // alpha bits
    tga.append(QByteArray(dataBytes, '\0'));
    // The TGA 2.0 footer: the file says what it is.
    putLittle32(tga, 0);
    putLittle32(tga, 0);
    tga.append("TRUEVISION-XFILE.", 17);
    tga.append('\0');
    return tga;
}

QByteArray pcxClaiming(int width, int height, int planes, int dataBytes)
{
    QByteArray pcx;
    pcx.append(char(0x0A)); // ZSoft
    pcx.append(char(5));    // version 3.0
    pcx.append(char(1));    // run-length coded
    pcx.append(char(8));    // bits a plane
    putLittle16(pcx, 0);
    putLittle16(pcx, 0);
    // The window's corners are inclusive, hence the - 1.
    putLittle16(pcx, std::uint32_t(width - 1));
    putLittle16(pcx, std::uint32_t(height - 1));
    putLittle16(pcx, 300);
    putLittle16(pcx, 300);
    pcx.append(QByteArray(48, '\0')); // palette
    pcx.append('\0');
    pcx.append(char(planes));
    // The bytes in one plane's row, rounded up to an even number: 203 becomes 204.
    putLittle16(pcx, std::uint32_t(width + (width & 1)));
    putLittle16(pcx, 1);
    // Fills the header to the 128 bytes after which PCX data begins.
    pcx.append(QByteArray(128 - pcx.size(), '\0'));
    // 0xC1 announces a run of one, and the next byte, 0xC1 again, is its value. Two data bytes
    // therefore decode to a single byte.
    pcx.append(QByteArray(dataBytes, char(0xC1))); // runs of one byte
    return pcx;
}

QByteArray netpbmClaiming(const char* kind, int width, int height, int dataBytes)
{
    // P1 and P4 are bitmaps, whose header has no line for the greatest value.
    const bool bitmap = kind[1] == '1' || kind[1] == '4';
    QByteArray pnm = QByteArray(kind) + "\n# made by hand\n" + QByteArray::number(width) + ' ' +
                     QByteArray::number(height) + '\n';
    if (!bitmap) pnm += "255\n";
    const bool text = kind[1] <= '3';
    // Text data is digits without spaces, so P2 and P3 see one number, while P1 takes each digit
    // as a pixel.
    pnm.append(text ? QByteArray(dataBytes, '0') : QByteArray(dataBytes, '\0'));
    return pnm;
}

// The negative scale says that the floats are little-endian. A pixel takes 12 bytes in a PF file
// and 4 in a Pf file, so 16 bytes hold one whole pixel or four.
QByteArray pfmClaiming(const char* kind, int width, int height, int dataBytes)
{
    QByteArray pfm =
        QByteArray(kind) + '\n' + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n-1.0\n";
    pfm.append(QByteArray(dataBytes, '\0'));
    return pfm;
}

QByteArray hdrClaiming(int width, int height, int dataBytes)
{
    // The empty line ends the header, and the size line after it gives the height first.
    QByteArray hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + QByteArray::number(height) + " +X " +
                     QByteArray::number(width) + '\n';
    hdr.append(QByteArray(dataBytes, '\0'));
    return hdr;
}

QByteArray plainGreyTiff(int width, int height)
{
    // One byte of mid grey for each pixel, so the data is complete and the shape alone is unusual.
    // The product is taken in 32 bits and has to stay within them.
    const std::uint32_t bytes = std::uint32_t(width) * std::uint32_t(height);
    const std::vector<TiffEntry> entries = {
        {256, Long, {std::uint32_t(width)}},
        {257, Long, {std::uint32_t(height)}},
        {258, Short, {8}},
        {259, Short, {1}}, // as it is
        {262, Short, {1}}, // black is zero
        {273, Long, {StripOffsetsAtData}},
        {277, Short, {1}},
        {278, Long, {std::uint32_t(height)}},
        {279, Long, {bytes}},
    };
    return tiffFile(entries, QByteArray(qsizetype(bytes), char(0x80)));
}

// Saves a sheet with a black block, from a quarter to half of each side, through saveG4Tiff, with
// dpi as its resolution. A save that is not ok gives an empty array.
QByteArray g4StatingDpi(int width, int height, int dpi)
{
    return fileBytes([&](const QString& path) {
        SheetRaster page(width, height);
        page.setDpi(dpi);
        for (int y = height / 4; y < height / 2; ++y)
            for (int x = width / 4; x < width / 2; ++x)
                page.set(x, y, SheetRaster::Black);
        return saveG4Tiff(page, path).ok();
    });
}

// Some descriptions state a size in bytes that follows from the builder, so a change to a header
// changes them too. The claims are large against the data: 3,000 x 4,000 pixels of 16-bit RGBA
// need 96 MB, and the PNG holds six bytes. Some files with all their data, such as the 640 x 480
// TGA, stand beside them with a null text.
std::vector<HostileFile> hostileImageFiles()
{
    return {
        {"797-byte GIF, 1 x 1 screen, 65535 x 65535 frame", hugeFrameGif(), "too large"},
        {"G4 page with an Exif directory, whose 60,000 x 60,000 second page is no thumbnail of it",
         g4PageWithExifAndLargeSecondPage(), nullptr},
        {"GIF with a 65535 x 65535 screen and a 64 x 48 frame", hugeScreenGif(), nullptr},
        {"262-byte TIFF, 20000 x 20000 RGBA float", floatRgbaTiff(20000, 20000, 262), "too large"},
        {"TIFF 7000 x 9000 RGBA float: within the sheet, beyond the memory", floatRgbaTiff(7000, 9000, 262),
         "MB to decode"},
        {"16-bit RGBA PNG claiming 20000 x 20000", pngClaiming(20000, 20000, 16, 6), "too large"},
        {"16-bit RGBA PNG of 3000 x 4000 with a token of data", pngClaiming(3000, 4000, 16, 6), "too little"},
        {"16-bit RGBA PNG of 3000 x 4000 whose data chunk claims 16 MB",
         pngWithLongData(3000, 4000, 16'252'934), "too little"},
        {"16-bit RGBA PNG of 7000 x 9000: within the sheet, beyond the memory",
         pngClaiming(7000, 9000, 16, 6), "MB to decode"},
        {"PNG header 20000 x 20000, no data", pngClaiming(20000, 20000, 8, 0, false), "too large"},
        // Its least data in bytes would pass 63 bits.
        {"16-bit RGBA PNG claiming 2147483647 x 2147483647", pngClaiming(2147483647, 2147483647, 16, 6),
         "too large"},
        {"JPEG header 20000 x 20000, no data", jpegClaiming(20000, 20000), "too large"},
        {"BMP header 20000 x 20000, no data", bmpClaiming(20000, 20000), "too large"},
        {"GIF header 20000 x 20000, no data", gifClaiming(20000, 20000), "too large"},
        {"BMP header 16000 x 16000, no data", bmpClaiming(16000, 16000), "too large"},
        {"BMP header 65535 x 65535, no data", bmpClaiming(65535, 65535), "too large"},
        {"JPEG header 65535 x 65535, no data", jpegClaiming(65535, 65535), "too large"},
        {"TIFF 65535 x 65535 RGBA float", floatRgbaTiff(65535, 65535, 262), "too large"},
        // Within the sheet and the memory, but no file this small holds them.
        {"BMP header 4000 x 3000, no data", bmpClaiming(4000, 3000), "too little"},
        {"JPEG header 5000 x 4000, no data", jpegClaiming(5000, 4000), "too little"},
        {"G4 TIFF 20000 x 20000, strip beyond the end", tiffWithoutData(20000, 20000, TiffData::BeyondEnd),
         "outside the file"},
        {"TIFF without image data", tiffWithoutData(2480, 3508, TiffData::NoStrips), "TIFF"},
        {"TIFF with empty strips", tiffWithoutData(2480, 3508, TiffData::EmptyStrips), "no image data"},
        {"JPEG with 100,000 comment segments", jpegWithComments(100000), "segments"},
        {"G4 TIFF stating 2 dpi", g4StatingDpi(248, 351, 2), nullptr},
        {"G4 TIFF of eight one-bit samples a pixel", bilevelTiffOfEightSamples(), "samples"},
        // Arithmetic coding has no least data; a first scan of one colour
        // component of three makes libjpeg keep every coefficient (384 MB).
        {"5,000-byte class: arithmetic JPEG 8000 x 8000, one component a scan",
         jpegCodedAs(0xC9, 8000, 8000, 3, 1), "MB to decode"},
        {"progressive arithmetic colour JPEG 8000 x 8000", jpegCodedAs(0xCA, 8000, 8000, 3, 1),
         "MB to decode"},
        {"Huffman JPEG 8000 x 8000, one component a scan, no data", jpegCodedAs(0xC0, 8000, 8000, 3, 1),
         "MB to decode"},
        {"lossless JPEG 10000 x 7000", jpegCodedAs(0xC3, 10000, 7000, 1, 1), "cannot be decoded"},
        {"hierarchical JPEG 2000 x 2000", jpegCodedAs(0xC5, 2000, 2000, 1, 1), "cannot be decoded"},
        {"62-byte TGA 5000 x 5000 grey", targaClaiming(5000, 5000, 3, 8, 18), "too little"},
        {"TGA 4000 x 4000 24-bit", targaClaiming(4000, 4000, 2, 24, 84), "too little"},
        {"run-length TGA 5000 x 5000 grey", targaClaiming(5000, 5000, 11, 8, 1000), "too little"},
        {"run-length TGA 20000 x 20000", targaClaiming(20000, 20000, 10, 32, 100), "too large"},
        {"PCX 5000 x 5000 grey", pcxClaiming(5000, 5000, 1, 2), "too little"},
        {"PCX 4000 x 4000 24-bit", pcxClaiming(4000, 4000, 3, 2), "too little"},
        {"PGM 5000 x 5000, bytes", netpbmClaiming("P5", 5000, 5000, 10), "too little"},
        {"PGM 5000 x 5000, text", netpbmClaiming("P2", 5000, 5000, 10), "too little"},
        {"PPM 4000 x 4000, bytes", netpbmClaiming("P6", 4000, 4000, 10), "too little"},
        {"PPM 4000 x 4000, text", netpbmClaiming("P3", 4000, 4000, 10), "too little"},
        {"PBM 5000 x 6000, bits", netpbmClaiming("P4", 5000, 6000, 10), "too little"},
        {"PBM 5000 x 6000, text", netpbmClaiming("P1", 5000, 6000, 10), "too little"},
        {"PFM 3000 x 3000 colour", pfmClaiming("PF", 3000, 3000, 16), "too little"},
        {"PFM 2000 x 2000 grey", pfmClaiming("Pf", 2000, 2000, 16), "too little"},
        {"PFM 7000 x 7000 colour", pfmClaiming("PF", 7000, 7000, 16), "MB to decode"},
        {"HDR 2000 x 2000", hdrClaiming(2000, 2000, 16), "too little"},
        {"HDR 7000 x 7000", hdrClaiming(7000, 7000, 16), "MB to decode"},
        {"TIFF 1 x 100,000, every byte there", plainGreyTiff(1, 100000), "too large"},
        {"TGA 640 x 480 grey, every byte there", targaClaiming(640, 480, 3, 8, 640 * 480), nullptr},
        {"PGM 640 x 480, every byte there", netpbmClaiming("P5", 640, 480, 640 * 480), nullptr},
        // Faults the decoders would act on: a crash (the PSD's rows, the CUT
        // file's rows), a hang (the EXR attribute), gigabytes or a blank page
        // of a few bytes.
        {"46-byte PSD whose runs overrun their row", psdRunsPastTheRow(), "damaged"},
        {"54-byte EXR whose attribute claims more than the file holds", exrAttributePastTheEnd(), "claims"},
        {"PSD whose thumbnail is of the raw kind", psdWithRawThumbnail(60000, 60000), "raw kind"},
        {"40-byte CMYK PSD header of 8,000 x 6,000", psdHeaderOnly(8000, 6000, true), "MB to decode"},
        {"PSD header of 4,000 x 3,000 grey, no data", psdHeaderOnly(4000, 3000, false), "too little"},
        {"PSD of no channel",
         [] {
             QByteArray psd = psdHeaderOnly(64, 64, false);
             // Byte 13 is the low byte of the channel count, after the signature (4), version (2),
             // zeros (6) and the count's high byte, so the count goes from 1 to 0.
             psd[13] = '\0';
             return psd;
         }(),
         "channels"},
        {"Sun raster header of 4,000 x 3,000, no data", sunRasterHeaderOnly(4000, 3000), "too little"},
        {"Sun raster of 70,000 x 1", sunRasterHeaderOnly(70000, 1), "too large"},
        {"XPM of 4,000 x 3,000 with one row", pixmapHeaderOnly(4000, 3000), "too little"},
        {"icon of a 4,000 x 3,000 bitmap, no data", iconHeaderOnly(4000, 3000), "too little"},
        {"G4 TIFF of 2,480 x 3,508 with 1 byte of data", g4PageOfBytes(2480, 3508, 1), "too little"},
        // The chunks libpng inflated for nothing (6.8 s and 63 s before).
        {"780 KB: 8 x 8 PNG with 100 text chunks of 8 MB inflated",
         pngWithChunks(twoToneImage(8, 8), "zTXt", 100, 8 << 20), nullptr},
        {"7.8 MB: 8 x 8 PNG with 1,000 text chunks of 8 MB inflated",
         pngWithChunks(twoToneImage(8, 8), "zTXt", 1000, 8 << 20), nullptr},
        {"BMP of the V5 header, 24 bits", bmpWithHeaderOf(twoToneImage(64, 48), 124, 24), nullptr},
        {"BMP of the V4 header, 8 bits", bmpWithHeaderOf(twoToneImage(64, 48), 108, 8), nullptr},
    };
}

QByteArray fourBitBmpOfDarkGreys(bool runLength)
{
    const int side = 100;
    // 100 pixels of 4 bits are 400 bits, 13 words or 52 bytes: 50 of pixels and 2 of padding.
    const int rowBytes = ((side * 4 + 31) / 32) * 4;
    QByteArray pixels;
    for (int y = 0; y < side; ++y) {
        if (runLength) {
            // Two runs a row, of colours 15 and 3 alternating, then the end of the row.
            for (int run = 0; run < 2; ++run) {
                // The second byte of a run holds two indices that alternate, so 50 pixels of 0xF3
                // are 15, 3, 15, 3 and so on. Two runs fill the row's 100 pixels exactly.
                pixels.append(char(side / 2));
                pixels.append(char(run == 0 ? 0xF3 : 0x3F));
            }
            pixels.append('\0');
            pixels.append('\0');
        } else {
            QByteArray row(rowBytes, '\0');
            // Two pixels a byte, the left one in the high half. The indices move on by one from
            // row to row, and all sixteen occur in each.
            for (int x = 0; x < side / 2; ++x)
                row[x] = char(((x + y) % 16) << 4 | ((x + y + 7) % 16));
            pixels.append(row);
        }
    }
    if (runLength) pixels.append(QByteArray("\0\1", 2)); // the end of the picture
    // File header, info header and 16 palette entries of four bytes: 118.
    const std::uint32_t pixelsAt = 14 + 40 + 16 * 4;
    QByteArray bmp("BM");
    putLittle32(bmp, pixelsAt + std::uint32_t(pixels.size()));
    putLittle32(bmp, 0);
    putLittle32(bmp, pixelsAt);
    putLittle32(bmp, 40);
    putLittle32(bmp, side);
    putLittle32(bmp, side);
    putLittle16(bmp, 1);
    putLittle16(bmp, 4);
    putLittle32(bmp, runLength ? 2 : 0); // BI_RLE4 or BI_RGB
    putLittle32(bmp, std::uint32_t(pixels.size()));
    putLittle32(bmp, 11811); // 300 dpi
    putLittle32(bmp, 11811);
    putLittle32(bmp, 16);
    putLittle32(bmp, 0);
    // Entry i is grey i, so neighbouring colours differ by one level and the lightest is 15 of
    // 255.
    for (int i = 0; i < 16; ++i) {
        bmp.append(QByteArray(3, char(i)));
        bmp.append('\0');
    }
    return bmp + pixels;
}

// 65,535 entries would take 786,420 bytes, and 960 are there. Each of the 80 claims 0x40000000
// values of four bytes, 4 GiB, a product that is 0 in 32-bit arithmetic. jpeg has to begin with
// its two-byte start marker, as the segment goes right after it.
QByteArray withExifClaimingEntries(const QByteArray& jpeg)
{
    QByteArray exif("Exif\0\0", 6);
    exif.append("II*\0", 4);
    putLittle32(exif, 8);     // the first directory
    putLittle16(exif, 65535); // its entries: far more than follow
    for (int i = 0; i < 80; ++i) {
        putLittle16(exif, 0x0112 + std::uint32_t(i)); // tag
        putLittle16(exif, 4);                         // LONG
        putLittle32(exif, 0x40000000u);               // count
        putLittle32(exif, 0x7FFFFFF0u);               // offset far outside
    }
    QByteArray segment("\xFF\xE1", 2);
    // The length counts itself but not the marker: 976 bytes of data give 978.
    putBig16(segment, std::uint32_t(exif.size() + 2));
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

QByteArray smallJpeg()
{
    return fileBytes(
        [](const QString& path) { return writeGrey(squareImage(64, 48, 8, 8, 16, 100), FIF_JPEG, path); });
}

QByteArray pageJpeg()
{
    return fileBytes([](const QString& path) { return writeGrey(hatchedImage(1240, 1754), FIF_JPEG, path); });
}

namespace {

// The length counts itself, hence the + 2. The field has 16 bits, so data may hold at most 65,533
// bytes; more would wrap to a small length.
QByteArray jpegSegment(std::uint32_t marker, const QByteArray& data)
{
    QByteArray segment;
    segment.append(char(0xFF));
    segment.append(char(marker));
    putBig16(segment, std::uint32_t(data.size() + 2));
    return segment + data;
}

// The G4 data of a white page `height` rows high: each row one bit (its
// one change at the end, as in the white row above it), then the end of
// the data.
QByteArray whiteG4Rows(int height)
{
    // 2,200 rows are 275 bytes of FF.
    QByteArray rows((height + 7) / 8, char(0xFF));
    // Clears the bits past the last row: 10 rows leave C0 in the second byte.
    if (height % 8) rows.back() = char(0xFF << (8 - height % 8));
    return rows + QByteArray("\x00\x10\x01", 3);
}

// Tags for a picture of one strip. stripBytes has to be the size of the data handed to
// tiffDirectory with them, since that fills in the offset but not the count.
std::vector<TiffEntry> whiteG4Entries(std::uint32_t width, std::uint32_t height, std::uint32_t stripBytes)
{
    return {
        {256, Long, {width}},
        {257, Long, {height}},
        {258, Short, {1}},
        {259, Short, {4}}, // CCITT G4
        {262, Short, {0}}, // white is zero
        {273, Long, {StripOffsetsAtData}},
        {277, Short, {1}},
        {278, Long, {height}},
        {279, Long, {stripBytes}},
    };
}

// A page of 1728 x 2200 white fax rows with one more tag (`tag`, `type`,
// `values`), and after it what `appended(at)` makes to stand at `at`; a
// value AppendedAt is that offset. `nextPage(at)` gives the next page's
// offset (0: none).
constexpr std::uint32_t AppendedAt = 0xFFFFFFFEu;
// Builds the page twice. The offset of what is appended depends on the page's length, but the
// length does not depend on the offset, which fills fields of four bytes. So the first build
// measures with 0, and the second writes the true offset.
QByteArray g4PageWith(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values,
                      const std::function<QByteArray(std::uint32_t at)>& appended,
                      const std::function<std::uint32_t(std::uint32_t at)>& nextPage)
{
    const QByteArray rows = whiteG4Rows(2200);
    const std::vector<TiffEntry> entries = whiteG4Entries(1728, 2200, std::uint32_t(rows.size()));
    const auto build = [&](std::uint32_t at) {
        std::vector<TiffEntry> all = entries;
        std::vector<std::uint32_t> v = values;
        for (std::uint32_t& x : v)
            if (x == AppendedAt) x = at;
        all.push_back({tag, type, v});
        // The extra tag may belong anywhere among the others, and tiffDirectory does not sort.
        std::sort(all.begin(), all.end(),
                  [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
        QByteArray file("II*\0", 4);
        putLittle32(file, 8);
        // While measuring, at is 0, so nextPage is not asked before the offset is known.
        file += tiffDirectory(8, all, rows, at ? nextPage(at) : 0);
        // TIFF directories start at even offsets, so the page is padded before its size is taken.
        // With an extra value that fits its entry, ten entries and 278 bytes of rows end at 412.
        if (file.size() % 2) file.append('\0');
        return file;
    };
    const std::uint32_t at = std::uint32_t(build(0).size());
    return build(at) + appended(at);
}

// A directory of a white G4 picture of side x side at `at`.
QByteArray whiteG4DirectoryAt(std::uint32_t at, std::uint32_t side)
{
    // At a side of 60,000 the rows take 7,503 bytes for 3.6 billion pixels.
    const QByteArray rows = whiteG4Rows(int(side));
    return tiffDirectory(at, whiteG4Entries(side, side, std::uint32_t(rows.size())), rows);
}

} // namespace

QByteArray jpegWithJfxxThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail)
{
    // The code 0x10 after the name says that the thumbnail is a JPEG. It shares one segment with
    // these six bytes, so it may hold at most 65,527.
    QByteArray data("JFXX\0\x10", 6);
    data.append(thumbnail);
    return jpeg.left(2) + jpegSegment(0xE0, data) + jpeg.mid(2);
}

QByteArray progressiveJpeg(const GreyImage& grey)
{
    QImage image(grey.width, grey.height, QImage::Format_Grayscale8);
    // Copied row by row, since QImage aligns its scan lines to four bytes; a single copy would
    // shift the rows at a width such as 203.
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(image.scanLine(y), grey.row(y), std::size_t(grey.width));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// Walks the segments after the start marker, counting scan headers from 1, and inserts segment
// directly before the chosen header, behind the tables that precede it. With fewer scans the
// result is empty: the walk stops at the end marker, where fewer than four bytes are left.
QByteArray withSegmentBeforeScan(const QByteArray& jpeg, int scan, const QByteArray& segment)
{
    qsizetype at = 2;
    int scans = 0;
    while (at + 4 <= jpeg.size()) {
        const std::uint32_t marker = std::uint8_t(jpeg[at + 1]);
        if (marker == 0xDA && ++scans == scan) return jpeg.left(at) + segment + jpeg.mid(at);
        // The length counts itself, so this step reaches the next segment or, after a scan header,
        // the coded data.
        at += 2 + (std::uint8_t(jpeg[at + 2]) << 8 | std::uint8_t(jpeg[at + 3]));
        if (marker == 0xDA) { // past the scan's coded data to the next marker
            // In coded data an FF byte is followed by 00, and a restart marker is FF with D0 to
            // D7. An FF before any other byte is the next marker to stop at.
            while (at + 1 < jpeg.size() &&
                   !(std::uint8_t(jpeg[at]) == 0xFF && std::uint8_t(jpeg[at + 1]) != 0 &&
                     (std::uint8_t(jpeg[at + 1]) < 0xD0 || std::uint8_t(jpeg[at + 1]) > 0xD7)))
                ++at;
        }
    }
    return {};
}

QByteArray exifSegmentClaimingEntries()
{
    // A bare start marker stands in for the JPEG and is taken off again, which leaves the segment
    // alone.
    const QByteArray withExif = withExifClaimingEntries(QByteArray("\xFF\xD8", 2));
    return withExif.mid(2);
}

QByteArray jpegWhoseStrippingJoinsANewExif(const QByteArray& jpeg)
{
    // A fill byte, an Exif segment of nothing, then the body of another Exif
    // segment without its 0xFF: dropping the first segment alone joins the
    // fill byte to that body.
    const QByteArray empty = jpegSegment(0xE1, QByteArray("Exif\0\0", 6));
    // The empty segment is 10 bytes: FF E1 00 08 and six of name. Cut out, it leaves the FF before
    // it next to the E1 after it, the start of a complete Exif segment.
    return jpeg.left(2) + QByteArray(1, char(0xFF)) + empty + exifSegmentClaimingEntries().mid(1) +
           jpeg.mid(2);
}

QByteArray g4PageWithLargeSubIfd()
{
    // Tag 330 points at the large directory and the next page's offset is 0, so a reader gets
    // there through the tag and not by turning pages.
    return g4PageWith(
        330, Long, {AppendedAt}, [](std::uint32_t at) { return whiteG4DirectoryAt(at, 60000); },
        [](std::uint32_t) { return 0u; });
}

QByteArray g4PageWithExifAndLargeSecondPage()
{
    // The Exif directory, of one entry of no consequence, and the second
    // page after it.
    const auto exifAt = [](std::uint32_t at) {
        QByteArray exif = tiffDirectory(at, {{0x9000, Undefined, {4, 0x30333230}}}, {}); // version "0230"
        if (exif.size() % 2) exif.append('\0');
        return exif;
    };
    // Both functions call exifAt with the same offset, so the next-page offset is just where the
    // large page was put. The Exif directory is 18 bytes; after a page that ends at 412, the
    // second begins at 430.
    return g4PageWith(
        34665, Long, {AppendedAt},
        [&](std::uint32_t at) {
            const QByteArray exif = exifAt(at);
            return exif + whiteG4DirectoryAt(at + std::uint32_t(exif.size()), 60000);
        },
        [&](std::uint32_t at) { return at + std::uint32_t(exifAt(at).size()); });
}

QByteArray g4PageWithPhotoshopThumbnail(const QByteArray& thumbnailJpeg)
{
    QByteArray resource("8BIM");
    putBig16(resource, 1036);
    putBig16(resource, 0); // no name, padded
    QByteArray thumbnail;
    // Kind 1 (JPEG), 64 x 48, 192 bytes a row, 9,216 when decoded, and the size of the JPEG
    // itself.
    for (std::uint32_t v : {1u, 64u, 48u, 64u * 3, 64u * 3 * 48, std::uint32_t(thumbnailJpeg.size())})
        putBig32(thumbnail, v);
    putBig16(thumbnail, 24);
    putBig16(thumbnail, 1);
    thumbnail.append(thumbnailJpeg);
    if (thumbnail.size() % 2) thumbnail.append('\0');
    // Written after the padding, so this size counts the padding byte, unlike the JPEG's size
    // above.
    putBig32(resource, std::uint32_t(thumbnail.size()));
    resource.append(thumbnail);
    // Undefined takes a count and a place: the resource's bytes stand at AppendedAt, right after
    // the page, and no other page follows.
    return g4PageWith(
        34377, Undefined, {std::uint32_t(resource.size()), AppendedAt},
        [&](std::uint32_t) { return resource; }, [](std::uint32_t) { return 0u; });
}

QByteArray runLengthBmpOf(const GreyImage& grey, bool fourBits, int dpi)
{
    // Each padded row, its padding too, as runs of at most 255 pixels of
    // one value, then the row's end; the picture's end after the last row.
    const int bits = fourBits ? 4 : 8;
    // A row of 203 pixels pads to 204 bytes and 204 pixels at 8 bits, and to 104 bytes and 208
    // pixels at 4 bits.
    const int rowBytes = (grey.width * bits + 31) / 32 * 4;
    const int rowPixels = rowBytes * 8 / bits;
    const auto index = [&](int x, int y) {
        // Padding counts as white, so it joins a white run at the row's end.
        const int v = x < grey.width ? grey.row(y)[x] : 255;
        // Dividing by 17 maps 0 to 255 onto 0 to 15 and rounds down: 200 becomes 11, which the
        // palette shows as 187.
        return fourBits ? v / 17 : v;
    };
    QByteArray pixels;
    for (int y = grey.height - 1; y >= 0; --y) {
        for (int x = 0; x < rowPixels;) {
            int run = 1;
            while (x + run < rowPixels && run < 255 && index(x + run, y) == index(x, y))
                ++run;
            pixels.append(char(run));
            // Times 17 puts the index in both halves of the byte, 15 giving FF, so the two
            // alternating pixels of the run are alike.
            pixels.append(char(fourBits ? index(x, y) * 17 : index(x, y)));
            x += run;
        }
        pixels.append(QByteArray(2, '\0'));
    }
    pixels.append(QByteArray("\0\1", 2));
    const int colours = fourBits ? 16 : 256;
    const std::uint32_t pixelsAt = 14 + 40 + 4 * std::uint32_t(colours);
    // Rounded to whole pixels a metre: 100 dpi is 3,937.
    const std::uint32_t dpm = std::uint32_t(dpi / 0.0254 + 0.5);
    QByteArray bmp("BM");
    putLittle32(bmp, pixelsAt + std::uint32_t(pixels.size()));
    putLittle32(bmp, 0);
    putLittle32(bmp, pixelsAt);
    putLittle32(bmp, 40);
    putLittle32(bmp, std::uint32_t(grey.width));
    putLittle32(bmp, std::uint32_t(grey.height));
    putLittle16(bmp, 1);
    putLittle16(bmp, std::uint32_t(bits));
    putLittle32(bmp, fourBits ? 2 : 1); // BI_RLE4, BI_RLE8
    putLittle32(bmp, std::uint32_t(pixels.size()));
    putLittle32(bmp, dpm);
    putLittle32(bmp, dpm);
    putLittle32(bmp, std::uint32_t(colours));
    putLittle32(bmp, 0);
    for (int i = 0; i < colours; ++i) {
        bmp.append(QByteArray(3, char(fourBits ? i * 17 : i)));
        bmp.append('\0');
    }
    return bmp + pixels;
}

// The samples are inverted and the photometric says that 0 is white, so a reader that honours the
// tag gets grey back and one that ignores it gets a negative.
QByteArray whiteIsZeroTiff(const GreyImage& grey, int dpi, bool lzw)
{
    return fileBytes([&](const QString& path) {
        TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
        if (!t) return false;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, grey.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, grey.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
        // The predictor tag belongs to codecs such as LZW, so an uncompressed file must not set
        // it.
        if (lzw) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // The 150 rows of the page in convertersFiles make ten strips, the last of six rows.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<std::uint8_t> row(std::size_t(grey.width));
        for (int y = 0; y < grey.height; ++y) {
            for (int x = 0; x < grey.width; ++x)
                row[std::size_t(x)] = std::uint8_t(255 - grey.row(y)[x]);
            TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
        }
        TIFFClose(t);
        return true;
    });
}

std::vector<HostileFile> convertersFiles()
{
    // 203 is a multiple of neither 4 nor 8, so both BMP depths have padding: one pixel at 8 bits
    // and five at 4.
    const GreyImage page = twoToneImage(203, 150);
    return {
        {"8-bit RLE8 BMP, its rows' padding coded", runLengthBmpOf(page, false, 100), nullptr},
        {"4-bit RLE4 BMP, its rows' padding coded", runLengthBmpOf(page, true, 100), nullptr},
        {"8-bit TIFF whose photometric is WhiteIsZero", whiteIsZeroTiff(page, 100, false), nullptr},
        {"8-bit LZW TIFF whose photometric is WhiteIsZero, strips of 16 rows",
         whiteIsZeroTiff(page, 100, true), nullptr},
    };
}

// The same Exif directory is carried to several places: a JPEG's own segment, a JFIF thumbnail,
// the gap before a second scan and a Photoshop thumbnail in a TIFF.
std::vector<HostileFile> libraryCrashers()
{
    return {
        {"100 x 100 4-bit BMP of 16 dark greys", fourBitBmpOfDarkGreys(false), nullptr},
        {"100 x 100 RLE4 BMP of 16 dark greys", fourBitBmpOfDarkGreys(true), nullptr},
        {"small JPEG whose Exif directory claims 65,535 entries", withExifClaimingEntries(smallJpeg()),
         nullptr},
        {"page JPEG whose Exif directory claims 65,535 entries", withExifClaimingEntries(pageJpeg()),
         nullptr},
        {"JPEG whose JFIF thumbnail carries that Exif directory",
         jpegWithJfxxThumbnail(pageJpeg(), withExifClaimingEntries(smallJpeg())), nullptr},
        {"progressive JPEG with that Exif directory between its scans",
         withSegmentBeforeScan(progressiveJpeg(hatchedImage(600, 800)), 2, exifSegmentClaimingEntries()),
         nullptr},
        {"JPEG whose Exif segment, dropped, joins a fill byte to another",
         jpegWhoseStrippingJoinsANewExif(pageJpeg()), "damaged"},
        {"G4 page with a 60,000 x 60,000 SubIFD", g4PageWithLargeSubIfd(), nullptr},
        {"G4 page whose Photoshop thumbnail carries that Exif directory",
         g4PageWithPhotoshopThumbnail(withExifClaimingEntries(smallJpeg())), nullptr},
    };
}

std::vector<HostileFile> damagedScans()
{
    // The TIFF and JPEG cases share this page, so they differ in coding and damage alone.
    // Compressions 4 and 3 turn it into one bit a pixel, and 5, LZW, keeps 8.
    const GreyImage page = hatchedImage(600, 800);
    return {
        {"4000 x 4000 GIF of random LZW codes", gifOfRandomCodes(), "damaged"},
        {"GIF of LZW code size 0", gifOfCodeSize(0), "damaged"},
        {"GIF of LZW code size 12", gifOfCodeSize(12), "damaged"},
        {"GIF whose LZW data stops after a third", gifEndingEarly(), "damaged"},
        {"palette TIFF without its colour map", paletteTiffWithoutColours(), "damaged"},
        {"G4 page cut short", tiffPageCutShort(4, page, 50), "damaged"},
        {"G3 page cut short", tiffPageCutShort(3, page, 50), "damaged"},
        {"LZW page cut short", tiffPageCutShort(5, page, 60), "damaged"},
        {"JPEG cut at a marker", jpegCutAtMarker(page), "damaged"},
        {"JPEG that lost a third of its data", jpegWithDataLost(page), "damaged"},
    };
}

} // namespace vendrel::test
