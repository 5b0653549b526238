/*
 * Appends numbers in a stated byte order by shifts, so the bytes do not depend on the host's own
 * order. The 32-bit writers build on the 16-bit ones, and putPngChunk frames data with its length
 * and a checksum over type and data.
 */
#pragma once

// Numbers and PNG chunks written byte by byte, for the files the image tests
// make by hand.

#include <QByteArray>

#include <cstdint>

namespace vendrel::test {

inline void putLittle16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

inline void putLittle32(QByteArray& b, std::uint32_t v)
{
    putLittle16(b, v & 0xFFFF);
    putLittle16(b, v >> 16);
}

inline void putBig16(QByteArray& b, std::uint32_t v)
{
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}

inline void putBig32(QByteArray& b, std::uint32_t v)
{
    putBig16(b, v >> 16);
    putBig16(b, v & 0xFFFF);
}

inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= std::uint8_t(ch);
        // The term 0u - (crc & 1u) is all ones when the low bit is set, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void putPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    putBig32(png, std::uint32_t(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    putBig32(png, crc32(typed));
}

} // namespace vendrel::test
