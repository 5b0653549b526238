#pragma once

// The one walk over a JPEG's segments that the header check, the decoder's
// copy without metadata and the orientation reader share, so that all three
// see the same segments where a file is odd.

#include "platform/image/HeaderBytes.h"
#include "platform/image/ImageHeader.h"

#include <QByteArray>

#include <cstdint>

namespace vendrel::header_bytes {

// A start-of-frame marker (SOF0-SOF15), not the DHT, JPG and DAC markers
// that share their range.
inline bool isJpegStartOfFrame(std::uint32_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct JpegSegment
{
    std::uint32_t marker = 0; // the byte after 0xFF
    qsizetype at = 0;         // where its 0xFF stands
    qsizetype length = 0;     // its length field: the bytes after the marker, this field included
    qsizetype end() const { return at + 2 + length; }
};

enum class JpegWalkEnd
{
    PictureData, // the first scan (SOS) was reached and handed to the visitor
    PictureEnd,  // EOI came before any scan
    StoppedByVisitor,
    OutOfBytes,      // the file ends inside the header
    BadLength,       // a length field below 2
    TooManySegments, // more than MaxJpegSegments before the picture
};

// Walks from after SOI up to the first scan, as libjpeg does: stray bytes
// before a marker and fill bytes are passed over, and the markers that carry
// no length (TEM, RST0-7) are counted but not visited. `visit` sees every
// segment with a length, the SOS included (its length read when the file
// holds it), and returns false to stop. Callers check that the bytes of a
// segment lie inside the file before they read them; the walk does not, so
// that a segment claiming more than the file holds still reaches them.
template <class Visit> JpegWalkEnd walkJpegSegments(const QByteArray& b, Visit&& visit)
{
    const qsizetype size = b.size();
    if (size < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return JpegWalkEnd::OutOfBytes;
    qsizetype at = 2;
    for (int segments = 0;; ++segments) {
        if (segments > MaxJpegSegments) return JpegWalkEnd::TooManySegments;
        while (at < size && byteAt(b, at) != 0xFF)
            ++at;
        while (at + 1 < size && byteAt(b, at + 1) == 0xFF)
            ++at;
        if (at + 2 > size) return JpegWalkEnd::OutOfBytes;
        const std::uint32_t marker = byteAt(b, at + 1);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return JpegWalkEnd::PictureEnd;
        if (at + 4 > size) return JpegWalkEnd::OutOfBytes;
        const JpegSegment segment{marker, at, qsizetype(bigEndian16(b, at + 2))};
        if (!visit(segment)) return JpegWalkEnd::StoppedByVisitor;
        if (marker == 0xDA) return JpegWalkEnd::PictureData;
        if (segment.length < 2) return JpegWalkEnd::BadLength;
        at = segment.end();
    }
}

} // namespace vendrel::header_bytes
