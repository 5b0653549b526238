#include "platform/image/DecoderInput.h"

#include "platform/image/HeaderBytes.h"
#include "platform/image/JpegSegments.h"

#include <QFile>

#include <cstring>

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

// A JPEG without its Exif and IPTC segments (APP1, APP13), up to its first
// scan: FreeImage parses their directories on every load and trusts the
// entry counts they state, and the program takes nothing from them. A
// segment that claims more bytes than the file holds ends what is handed
// on, so that the decoder says the file is damaged. The bytes as they are
// when there is no such segment.
QByteArray jpegWithoutMetadata(const QByteArray& b)
{
    QByteArray kept;
    qsizetype copiedTo = 0; // b is copied up to here into kept
    walkJpegSegments(b, [&](const JpegSegment& s) {
        if (s.marker != 0xE1 && s.marker != 0xED) return true;
        if (kept.isNull()) kept.reserve(b.size());
        kept.append(b.constData() + copiedTo, s.at - copiedTo);
        copiedTo = holds(b, s.at, 2 + s.length) ? s.end() : b.size();
        return true;
    });
    if (kept.isNull()) return b;
    kept.append(b.constData() + copiedTo, b.size() - copiedTo);
    return kept;
}

} // namespace

QByteArray decoderInput(FREE_IMAGE_FORMAT format, const QByteArray& bytes)
{
    switch (format) {
    case FIF_BMP:
        return bmpWithClassicHeader(bytes);
    case FIF_PNG:
        return pngWithoutText(bytes, 0);
    case FIF_JPEG:
        return jpegWithoutMetadata(bytes);
    case FIF_ICO:
        // The icon's first picture, where the decoder reads it.
        if (!holds(bytes, 0, 6 + 16)) return bytes;
        return pngWithoutText(bytes, qsizetype(littleEndian32(bytes, 6 + 12)));
    default:
        return bytes;
    }
}

FreeImageBitmap loadDecoderInput(FREE_IMAGE_FORMAT format, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = decoderInput(format, file.readAll());
    if (bytes.isEmpty()) return {};
    FreeImageMemory memory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
    if (!memory) return {};
    return FreeImageBitmap(FreeImage_LoadFromMemory(format, memory.get(), 0));
}

} // namespace vendrel
