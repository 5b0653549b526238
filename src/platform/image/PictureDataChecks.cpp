/*
 * Walks the raw bytes of a GIF's first image and of a TIFF page's directory, and returns a phrase
 * naming the damage found. Where the structure leading up to the checked data cannot be followed,
 * both checks return an empty string, so an empty answer does not prove a file well formed. For a
 * GIF, a bit reader hands out codes of varying width while the check adds up string lengths until
 * the image's pixel count is reached. For a TIFF, the directory chain is followed to the page and
 * its tags are scanned.
 */
#include "platform/image/PictureDataChecks.h"

#include "platform/image/HeaderBytes.h"

#include <array>
#include <cstdint>

namespace vendrel {

using namespace header_bytes;

namespace {

// The bytes of a colour table whose flags byte is `flags`.
qsizetype colourTableBytes(std::uint32_t flags)
{
    // The low three bits give the entry count as a power of two: flags 0x87 mean 2 << 7 = 256
    // entries of 3 bytes, 768 in all.
    return (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0;
}

// The LZW data of a GIF picture, code by code, across its sub-blocks.
class GifCodes
{
public:
    GifCodes(const QByteArray& b, qsizetype at) : m_b(b), m_at(at) {}

    // The next code of `bits` bits; false at the end of the data.
    bool next(int bits, std::uint32_t* code)
    {
        // Codes ignore sub-block borders, so leftover bits stay in the buffer while the next
        // length byte is read.
        while (m_bitCount < bits) {
            if (m_blockLeft == 0) {
                if (m_at >= m_b.size()) return false;
                m_blockLeft = byteAt(m_b, m_at++);
                if (m_blockLeft == 0) return false; // the block terminator
            }
            if (m_at >= m_b.size()) return false;
            // Codes are packed from the low bit up, so a new byte goes above the bits still
            // waiting.
            m_buffer |= byteAt(m_b, m_at++) << m_bitCount;
            m_bitCount += 8;
            --m_blockLeft;
        }
        *code = m_buffer & ((1u << bits) - 1);
        m_buffer >>= bits;
        m_bitCount -= bits;
        return true;
    }

private:
    // Held by reference: the bytes must outlive the reader.
    const QByteArray& m_b;
    qsizetype m_at;
    std::uint32_t m_blockLeft = 0;
    std::uint32_t m_buffer = 0;
    int m_bitCount = 0;
};

} // namespace

QString gifDataDamage(const QByteArray& b)
{
    const qsizetype size = b.size();
    if (size < 13) return {};
    qsizetype at = 13 + colourTableBytes(byteAt(b, 10));
    // To the first image descriptor, past the extensions.
    while (at < size && byteAt(b, at) != 0x2C) {
        if (byteAt(b, at) != 0x21 || at + 2 >= size) return {};
        at += 2;
        while (at < size && byteAt(b, at) != 0)
            at += 1 + qsizetype(byteAt(b, at));
        // Steps over the zero length that ends the extension's sub-blocks.
        ++at;
    }
    if (!holds(b, at, 10)) return {};
    // 64 bits, since 65535 x 65535 exceeds a signed 32-bit integer.
    const std::int64_t pixels = std::int64_t(littleEndian16(b, at + 5)) * littleEndian16(b, at + 7);
    at += 10 + colourTableBytes(byteAt(b, at + 9));
    if (!holds(b, at, 1)) return QStringLiteral("its picture data is missing");
    const int minimumSize = int(byteAt(b, at));
    if (minimumSize < 2 || minimumSize > 8)
        return QStringLiteral("its LZW code size is %1, not 2 to 8").arg(minimumSize);

    const std::uint32_t clear = 1u << minimumSize;
    const std::uint32_t end = clear + 1;
    std::array<std::uint16_t, 4096> lengths{}; // the length of each table entry's string
    // Codes below the clear code stand for one pixel each and have no stored length.
    const auto lengthOf = [&](std::uint32_t code) { return code < clear ? 1 : int(lengths[code]); };
    int codeSize = minimumSize + 1;
    std::uint32_t nextCode = clear + 2;
    std::int64_t previous = -1;
    std::int64_t decoded = 0;
    GifCodes codes(b, at + 1);
    while (decoded < pixels) {
        std::uint32_t code = 0;
        if (!codes.next(codeSize, &code) || code == end)
            return QStringLiteral("its picture data ends after %1 of %2 pixels").arg(decoded).arg(pixels);
        if (code == clear) {
            codeSize = minimumSize + 1;
            nextCode = clear + 2;
            // The first code after a clear has no predecessor, so it must be a single pixel and
            // adds no table entry.
            previous = -1;
            continue;
        }
        int length = 0;
        if (previous < 0 ? code < clear : code < nextCode)
            length = lengthOf(code);
        else if (previous >= 0 && code == nextCode)
            length = lengthOf(std::uint32_t(previous)) + 1;
        else
            return QStringLiteral("its picture data holds a code no decoder can read after %1 of %2 pixels")
                .arg(decoded)
                .arg(pixels);
        // The new entry is the previous string plus one pixel. With a minimum size of 2, entries
        // start at 6; once 7 is filled, nextCode is 8 and codes widen from 3 to 4 bits. A full
        // table stays as it is until a clear.
        if (previous >= 0 && nextCode < lengths.size()) {
            lengths[nextCode] = std::uint16_t(std::min(lengthOf(std::uint32_t(previous)) + 1, 65535));
            if (++nextCode == (1u << codeSize) && codeSize < 12) ++codeSize;
        }
        decoded += length;
        previous = code;
    }
    return {};
}

QString tiffPageDamage(const QByteArray& b, int page)
{
    if (!holds(b, 0, 8) || page < 0) return {};
    const bool little = b.startsWith("II");
    if (!little && !b.startsWith("MM")) return {};
    const auto read16 = [&](qsizetype at) { return little ? littleEndian16(b, at) : bigEndian16(b, at); };
    const auto read32 = [&](qsizetype at) { return little ? littleEndian32(b, at) : bigEndian32(b, at); };
    if (read16(2) != 42) return {}; // BigTIFF: no scanner writes it
    std::int64_t directory = read32(4);
    for (int p = 0;; ++p) {
        if (!holds(b, directory, 2)) return {};
        const std::int64_t entries = read16(qsizetype(directory));
        // Twelve bytes per entry, then the four-byte offset of the next directory.
        if (!holds(b, directory + 2, 12 * entries + 4)) return {};
        if (p == page) break;
        directory = read32(qsizetype(directory + 2 + 12 * entries));
    }
    const qsizetype first = qsizetype(directory) + 2;
    const std::int64_t entries = read16(qsizetype(directory));
    std::int64_t photometric = -1;
    bool colourMap = false;
    for (std::int64_t i = 0; i < entries; ++i) {
        const qsizetype e = first + qsizetype(12 * i);
        const std::uint32_t tag = read16(e);
        // A 16-bit value fills the first two bytes of the four-byte field: read as 32 bits in a
        // big-endian file, 3 would become 196608.
        if (tag == 262) photometric = read16(e + 2) == 4 ? read32(e + 8) : read16(e + 8);
        if (tag == 320) colourMap = true;
    }
    if (photometric == 3 && !colourMap) return QStringLiteral("a palette page without its colour map");
    return {};
}

} // namespace vendrel
