#include "platform/image/DecoderInput.h"

#include "platform/RegularFile.h"
#include "platform/image/HeaderBytes.h"
#include "platform/image/JpegSegments.h"
#include "platform/image/RunLengthBmp.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <set>

namespace vendrel {

namespace {

using namespace header_bytes;

void putLittle32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QByteArray bmpWithClassicHeader(const QByteArray& b)
{
    if (!holds(b, 0, 54) || !b.startsWith("BM")) return b;
    const std::int64_t infoSize = littleEndian32(b, 14);
    if (infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) return b;
    const std::int64_t pixelsAt = littleEndian32(b, 10);
    const std::int64_t headersEnd = 14 + infoSize;
    if (!holds(b, 0, headersEnd) || pixelsAt < headersEnd) return b;
    // Bit fields: the red, green and blue masks stand in the newer header,
    // and after the 40-byte one.
    const bool bitFields = littleEndian32(b, 30) == 3;
    const std::int64_t masks = bitFields ? 12 : 0;
    QByteArray classic;
    classic.reserve(b.size());
    classic.append(b.constData(), 14 + 40);
    if (bitFields) classic.append(b.constData() + 14 + 40, 12);
    classic.append(b.constData() + headersEnd, b.size() - qsizetype(headersEnd));
    putLittle32(classic, 14, 40);
    putLittle32(classic, 10, std::uint32_t(pixelsAt - infoSize + 40 + masks));
    putLittle32(classic, 2, std::uint32_t(classic.size()));
    return classic;
}

bool isTextChunk(const char* type)
{
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
           std::memcmp(type, "iTXt", 4) == 0;
}

// The PNG from `from` on with the chunks libpng would inflate for nothing
// left out; the bytes as they are when none is.
QByteArray pngWithoutText(const QByteArray& b, qsizetype from)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1A\n";
    if (!holds(b, from, 8) || std::memcmp(b.constData() + from, signature, 8) != 0) return b;
    QByteArray kept;
    qsizetype copiedTo = 0; // b is copied up to here into kept
    qsizetype at = from + 8;
    while (holds(b, at, 12)) {
        const std::int64_t length = bigEndian32(b, at);
        const char* type = b.constData() + at + 4;
        const std::int64_t chunk = 12 + length;
        if (!holds(b, at, chunk)) break; // cut short: the decoder says so
        const bool dropped =
            isTextChunk(type) || (std::memcmp(type, "iCCP", 4) == 0 && length > MaxKeptProfileBytes);
        if (dropped) {
            if (kept.isNull()) kept.reserve(b.size());
            kept.append(b.constData() + copiedTo, at - copiedTo);
            copiedTo = at + qsizetype(chunk);
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at += qsizetype(chunk);
    }
    if (kept.isNull()) return b;
    kept.append(b.constData() + copiedTo, b.size() - copiedTo);
    return kept;
}

// The tags through which the image library decodes a picture besides the
// page asked for, as the page's thumbnail: the page's SubIFDs (the first
// decoded whole, however large), an Exif directory (after which the file's
// second page is decoded) and a Photoshop resource block (its JPEG preview).
bool leadsToThumbnail(std::uint32_t tag)
{
    return tag == 330 || tag == 34665 || tag == 34377;
}

// Directory entries read of one TIFF, beyond any file a scanner writes (a
// page has some twenty): directories that overlap could make the walk
// below quadratic in the file's size.
constexpr std::uint64_t MaxTiffEntriesWalked = std::uint64_t(1) << 22;

// The TIFF with the tags of leadsToThumbnail made of no type, in every
// directory of its chain: libtiff then ignores them, and nothing but the
// page asked for is decoded. Empty, so that nothing is decoded, for a chain
// of more entries than MaxTiffEntriesWalked; the bytes as they are when
// they are no TIFF or hold no such tag.
QByteArray tiffWithoutThumbnails(const QByteArray& b)
{
    if (!holds(b, 0, 16)) return b;
    const bool little = b.startsWith("II");
    if (!little && !b.startsWith("MM")) return b;
    const auto u16 = [&](qsizetype at) { return little ? littleEndian16(b, at) : bigEndian16(b, at); };
    const auto u32 = [&](qsizetype at) { return little ? littleEndian32(b, at) : bigEndian32(b, at); };
    const auto u64 = [&](qsizetype at) { return little ? littleEndian64(b, at) : bigEndian64(b, at); };
    const std::uint32_t version = u16(2);
    if (version != 42 && version != 43) return b;
    const bool bigTiff = version == 43;
    const std::int64_t countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12,
                       nextBytes = bigTiff ? 8 : 4;
    std::uint64_t directory = bigTiff ? u64(8) : u32(4);
    std::uint64_t walked = 0;
    std::set<std::uint64_t> seen;
    QByteArray patched;
    while (directory != 0 && directory <= std::uint64_t(b.size())) {
        if (!seen.insert(directory).second) break; // a loop
        const std::int64_t at = std::int64_t(directory);
        if (!holds(b, at, countBytes)) break;
        const std::uint64_t entries = bigTiff ? u64(at) : u16(at);
        const std::int64_t first = at + countBytes;
        if (entries > std::uint64_t(b.size()) ||
            !holds(b, first, std::int64_t(entries) * entryBytes + nextBytes))
            break; // libtiff cannot read it either
        walked += entries + 1;
        if (walked > MaxTiffEntriesWalked) return {};
        for (std::uint64_t i = 0; i < entries; ++i) {
            const qsizetype entry = qsizetype(first + std::int64_t(i) * entryBytes);
            if (!leadsToThumbnail(u16(entry))) continue;
            if (patched.isNull()) patched = QByteArray(b.constData(), b.size());
            patched[entry + 2] = 0;
            patched[entry + 3] = 0;
        }
        const qsizetype next = qsizetype(first + std::int64_t(entries) * entryBytes);
        directory = bigTiff ? u64(next) : u32(next);
    }
    return patched.isNull() ? b : patched;
}

// What libjpeg decides the colours of a frame from, before its first scan:
// a JFIF or an Adobe segment, and the frame's components.
struct JpegColourMarkers
{
    bool jfif = false;
    bool adobe = false;
    std::uint32_t adobeTransform = 0;
    int components = 0;
    std::uint32_t ids[3] = {0, 0, 0};
};

void noteColourMarker(const QByteArray& b, const JpegSegment& s, JpegColourMarkers& m)
{
    const qsizetype data = s.at + 4;
    if (s.marker == 0xE0 && s.length >= 2 + 14 && std::memcmp(b.constData() + data, "JFIF\0", 5) == 0)
        m.jfif = true;
    if (s.marker == 0xEE && s.length >= 2 + 12 && std::memcmp(b.constData() + data, "Adobe", 5) == 0) {
        m.adobe = true;
        m.adobeTransform = byteAt(b, data + 11);
    }
    if (isJpegStartOfFrame(s.marker) && s.length >= 8) {
        m.components = int(byteAt(b, data + 5));
        for (int c = 0; c < 3 && c < m.components && 8 + 3 * c < s.length; ++c)
            m.ids[c] = byteAt(b, data + 6 + 3 * c);
    }
}

// The Adobe segment the built stream needs for libjpeg to take the frame's
// colours as it would have from the file's own segments: three components
// are YCbCr after a JFIF segment, as an Adobe one says otherwise, and as
// their ids say without either; four are CMYK unless an Adobe segment says
// YCCK (and the image library reads CMYK inverted after one). Empty when the
// components' ids alone say what the file did.
QByteArray adobeSegmentFor(const JpegColourMarkers& m)
{
    int transform = -1;
    if (m.components == 3) {
        const bool idsSayRgb = m.ids[0] == 'R' && m.ids[1] == 'G' && m.ids[2] == 'B';
        const bool rgb = !m.jfif && (m.adobe ? m.adobeTransform == 0 : idsSayRgb);
        if (rgb != idsSayRgb) transform = rgb ? 0 : 1;
    } else if (m.components == 4 && m.adobe) {
        transform = m.adobeTransform == 0 ? 0 : 2;
    }
    if (transform < 0) return {};
    static constexpr char segment[] = {'\xFF', '\xEE', 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0};
    return QByteArray(segment, sizeof segment) + char(transform);
}

// The segments libjpeg needs to decode a frame and its scans.
bool neededForDecoding(std::uint32_t marker)
{
    return isJpegStartOfFrame(marker) || marker == 0xC4 /* DHT */ || marker == 0xCC /* DAC */ ||
           marker == 0xDB /* DQT */ || marker == 0xDD /* DRI */ || marker == 0xDA /* SOS */;
}

// Where the entropy-coded data from `at` ends: at the first 0xFF that is
// neither a stuffed zero nor a restart marker.
qsizetype entropyDataEnd(const QByteArray& b, qsizetype at)
{
    const qsizetype size = b.size();
    while (at < size) {
        const void* found = std::memchr(b.constData() + at, 0xFF, std::size_t(size - at));
        if (!found) return size;
        at = static_cast<const char*>(found) - b.constData();
        if (at + 1 >= size) return at;
        const std::uint32_t next = byteAt(b, at + 1);
        if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return at;
        at += 2;
    }
    return size;
}

// The JPEG as a stream built here: its start, the segments of its frame and
// scans and each scan's entropy-coded data, in the file's order, and its
// end; no application segment (Exif, a JFIF thumbnail, IPTC, profiles,
// whatever stands between two scans of a progressive file), no comment, no
// stray byte between segments, so nothing the image library would parse is
// handed on but an Adobe segment written here (adobeSegmentFor). Only whole
// segments are written, each from its own marker, so no two pieces of the
// file can join into a segment of their own. A segment that claims more
// bytes than the file holds ends the stream there (a needed one with what
// the file holds of it), so that the decoder says the file is damaged.
QByteArray jpegStreamForDecoding(const QByteArray& b)
{
    const qsizetype size = b.size();
    if (size < 2 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return b; // libjpeg reads no further
    QByteArray body;
    body.reserve(size);
    JpegColourMarkers colour;
    bool scanReached = false;
    qsizetype at = 2;
    for (;;) {
        while (at < size && byteAt(b, at) != 0xFF)
            ++at;
        while (at + 1 < size && byteAt(b, at + 1) == 0xFF)
            ++at;
        if (at + 2 > size) break;
        const std::uint32_t marker = byteAt(b, at + 1);
        if (marker == 0xD9) {
            body.append("\xFF\xD9", 2);
            break;
        }
        // Markers without a length: a stray start, TEM, restarts outside a scan.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) break;
        const JpegSegment segment{marker, at, qsizetype(bigEndian16(b, at + 2))};
        if (segment.length < 2) break;
        const bool whole = segment.end() <= size;
        if (neededForDecoding(marker)) body.append(b.constData() + at, std::min(segment.end(), size) - at);
        if (!whole) break;
        if (!scanReached) noteColourMarker(b, segment, colour);
        at = segment.end();
        if (marker == 0xDA) {
            scanReached = true;
            const qsizetype dataEnd = entropyDataEnd(b, at);
            body.append(b.constData() + at, dataEnd - at);
            at = dataEnd;
        }
    }
    return QByteArray("\xFF\xD8", 2) + adobeSegmentFor(colour) + body;
}

} // namespace

JpegDensity jpegDensity(const QByteArray& bytes)
{
    JpegDensity density;
    walkJpegSegments(bytes, [&](const JpegSegment& s) {
        if (s.marker != 0xE0 || s.length < 2 + 14 || !holds(bytes, s.at, 2 + s.length) ||
            std::memcmp(bytes.constData() + s.at + 4, "JFIF\0", 5) != 0)
            return true;
        const qsizetype data = s.at + 4;
        const std::uint32_t units = byteAt(bytes, data + 7);
        const std::uint32_t across = bigEndian16(bytes, data + 8), down = bigEndian16(bytes, data + 10);
        // As the image library sets them from what libjpeg read.
        if (units == 1)
            density = {unsigned(across / 0.0254 + 0.5), unsigned(down / 0.0254 + 0.5)};
        else if (units == 2)
            density = {across * 100, down * 100};
        else
            density = {};
        return true;
    });
    return density;
}

QByteArray decoderInput(FREE_IMAGE_FORMAT format, const QByteArray& bytes)
{
    switch (format) {
    case FIF_BMP:
        return bmpWithClassicHeader(bytes);
    case FIF_PNG:
        return pngWithoutText(bytes, 0);
    case FIF_JPEG:
        return jpegStreamForDecoding(bytes);
    case FIF_TIFF:
        return tiffWithoutThumbnails(bytes);
    case FIF_ICO:
        // The icon's first picture, where the decoder reads it.
        if (!holds(bytes, 0, 6 + 16)) return bytes;
        return pngWithoutText(bytes, qsizetype(littleEndian32(bytes, 6 + 12)));
    default:
        return bytes;
    }
}

FreeImageBitmap decodeBitmap(FREE_IMAGE_FORMAT format, const QByteArray& input, int flags)
{
    if (input.isEmpty()) return {};
    if (format == FIF_BMP && isRunLengthBmp(input)) return decodeRunLengthBmp(input);
    // The memory stream only reads the bytes.
    FreeImageMemory memory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(input.constData())),
                                                DWORD(input.size())));
    if (!memory) return {};
    return FreeImageBitmap(FreeImage_LoadFromMemory(format, memory.get(), flags));
}

FreeImageBitmap decodeDecoderInput(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int flags)
{
    FreeImageBitmap bitmap = decodeBitmap(format, decoderInput(format, bytes), flags);
    if (bitmap && format == FIF_JPEG) {
        if (const JpegDensity density = jpegDensity(bytes); density.stated()) {
            FreeImage_SetDotsPerMeterX(bitmap.get(), density.acrossDpm);
            FreeImage_SetDotsPerMeterY(bitmap.get(), density.downDpm);
        }
    }
    return bitmap;
}

FreeImageBitmap loadDecoderInput(FREE_IMAGE_FORMAT format, const QString& path)
{
    QFile file;
    if (!openRegularFile(file, path)) return {};
    return decodeDecoderInput(format, file.readAll());
}

} // namespace vendrel
