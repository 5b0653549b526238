/*
 * Walks the first directory of a TIFF file held in memory, reading numbers in the byte order its
 * header names.
 */
#include "support/TiffTags.h"

#include <QByteArray>
#include <QFile>

namespace vendrel::test {

long tiffTag(const QString& path, int tag)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = file.readAll();
    const bool little = b.startsWith("II*");
    if (!little && !b.startsWith("MM\0*")) return -1;
    const auto byteAt = [&](qsizetype at) { return quint32(uchar(b[at])); };
    // Reads outside the file give 0, so a directory offset past the end yields no entries and the
    // result is -1.
    const auto u16 = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 2 > b.size()) return 0;
        return little ? byteAt(at) | byteAt(at + 1) << 8 : byteAt(at) << 8 | byteAt(at + 1);
    };
    const auto u32 = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > b.size()) return 0;
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const qsizetype directory = u32(4);
    const quint32 entries = u16(directory);
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + 12 * qsizetype(i);
        // With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22, its type at 24 and its value
        // at 30.
        if (u16(entry) != quint32(tag)) continue;
        // A short value sits in the first two bytes of the value field.
        return u16(entry + 2) == 3 ? long(u16(entry + 8)) : long(u32(entry + 8));
    }
    return -1;
}

} // namespace vendrel::test
