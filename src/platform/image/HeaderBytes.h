#pragma once

// What the header readers of ImageHeader.cpp and FormatHeaders.cpp share:
// numbers read from a file's bytes, and sizes multiplied without overflow.

#include "platform/Error.h"
#include "platform/image/ImageLoader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>

namespace vendrel::header_bytes {

// Sizes read from a header may claim 2^32 x 2^32 pixels of many bits, whose
// products pass 63 bits: they stop at the largest value, which no budget
// allows.
inline std::int64_t saturatedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::int64_t>::max() : product;
}

inline std::int64_t saturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

inline Error noPicture(const QString& why)
{
    return Error(ImageErrorNoPicture, why);
}

// The readers below take `at` inside the bytes; callers check the length.
inline std::uint32_t byteAt(const QByteArray& b, qsizetype at)
{
    return std::uint8_t(b[at]);
}

inline std::uint32_t littleEndian16(const QByteArray& b, qsizetype at)
{
    return byteAt(b, at) | byteAt(b, at + 1) << 8;
}

inline std::uint32_t littleEndian32(const QByteArray& b, qsizetype at)
{
    return littleEndian16(b, at) | littleEndian16(b, at + 2) << 16;
}

inline std::uint64_t littleEndian64(const QByteArray& b, qsizetype at)
{
    return std::uint64_t(littleEndian32(b, at)) | std::uint64_t(littleEndian32(b, at + 4)) << 32;
}

inline std::uint32_t bigEndian16(const QByteArray& b, qsizetype at)
{
    return byteAt(b, at) << 8 | byteAt(b, at + 1);
}

inline std::uint32_t bigEndian32(const QByteArray& b, qsizetype at)
{
    return bigEndian16(b, at) << 16 | bigEndian16(b, at + 2);
}

inline std::uint64_t bigEndian64(const QByteArray& b, qsizetype at)
{
    return std::uint64_t(bigEndian32(b, at)) << 32 | bigEndian32(b, at + 4);
}

// Whether `count` bytes from `at` lie inside the bytes.
inline bool holds(const QByteArray& b, std::int64_t at, std::int64_t count)
{
    return at >= 0 && count >= 0 && at <= std::int64_t(b.size()) && count <= std::int64_t(b.size()) - at;
}

} // namespace vendrel::header_bytes
