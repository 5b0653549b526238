#pragma once

// A JPEG's EXIF block as phones and scan apps write it, stating how the
// stored picture is to be turned: for tests of pictures stored turned.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace vendrel::testing {

// An APP1 segment holding "Exif" and a TIFF block whose first directory has
// two entries, a description and the orientation (a SHORT), in little- or
// big-endian byte order. Its bytes: marker and length (0-3), "Exif\0\0"
// (4-9), the TIFF header (10-17), the entry count (18-19), the description
// (20-31), the orientation entry (32-43: tag, type at 34, count at 36,
// value at 40) and the next directory's offset (44-47).
inline QByteArray exifOrientationSegment(int orientation, bool bigEndian = false)
{
    QByteArray tiff;
    const auto u16 = [&](int v) {
        const char high = char((v >> 8) & 0xFF), low = char(v & 0xFF);
        tiff += bigEndian ? high : low;
        tiff += bigEndian ? low : high;
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(int(bigEndian ? v >> 16 : v & 0xFFFF));
        u16(int(bigEndian ? v & 0xFFFF : v >> 16));
    };
    tiff += bigEndian ? "MM" : "II";
    u16(42);
    u32(8);
    u16(2);
    u16(0x010E), u16(2), u32(4); // ASCII, 4 bytes, in the value field
    tiff += QByteArray("page", 4);
    u16(0x0112), u16(3), u32(1); // SHORT, one
    u16(orientation), u16(0);
    u32(0);
    const int length = 2 + 6 + int(tiff.size());
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += QByteArray("Exif\0\0", 6);
    return segment + tiff;
}

// Puts such a segment right after the start of the JPEG file at `path`.
inline bool addExifOrientation(const QString& path, int orientation, bool bigEndian = false)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() < 2) return false;
    bytes.insert(2, exifOrientationSegment(orientation, bigEndian));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

} // namespace vendrel::testing
