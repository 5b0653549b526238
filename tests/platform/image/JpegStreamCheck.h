#pragma once

// The check of what a JPEG is handed to the image library as, shared by the
// image tests and the loader's fuzz target.

#include "platform/image/DecoderInput.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace vendrel::test {

namespace jpeg_stream {

inline std::uint32_t byteAt(const QByteArray& b, qsizetype at)
{
    return std::uint8_t(b[at]);
}

// The markers of a stream as the decoder meets them, read strictly: every
// piece after the start stands where the one before ended (no stray or fill
// byte between), and a scan's coded data holds no 0xFF but a stuffed zero or
// a restart. Empty with `fault` set when the stream is not so. A segment
// that runs past the end may close the stream.
inline std::vector<std::uint32_t> strictMarkers(const QByteArray& b, std::string& fault)
{
    std::vector<std::uint32_t> markers;
    if (b.size() < 2 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) {
        fault = "no start";
        return {};
    }
    qsizetype at = 2;
    while (at < b.size()) {
        if (at + 2 > b.size() || byteAt(b, at) != 0xFF) {
            fault = "a stray byte at " + std::to_string(at);
            return {};
        }
        const std::uint32_t marker = byteAt(b, at + 1);
        markers.push_back(marker);
        if (marker == 0xD9) {
            if (at + 2 != b.size()) fault = "bytes after the end";
            return markers;
        }
        if (at + 4 > b.size()) return markers;
        at += 2 + (byteAt(b, at + 2) << 8 | byteAt(b, at + 3));
        if (marker != 0xDA) continue;
        while (at < b.size()) {
            if (byteAt(b, at) != 0xFF) {
                ++at;
                continue;
            }
            if (at + 1 >= b.size()) break;
            const std::uint32_t next = byteAt(b, at + 1);
            if (next != 0x00 && (next < 0xD0 || next > 0xD7)) break;
            at += 2;
        }
    }
    return markers;
}

inline bool neededMarker(std::uint32_t m)
{
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC8;
    return frame || m == 0xDA || m == 0xDB || m == 0xDD || m == 0xD9;
}

} // namespace jpeg_stream

// Why the stream decoderInput makes of `jpeg` is not one of the segments
// decoding needs alone (an Adobe segment second at most), read strictly, or
// not handed on as it is when made again; empty when it is.
inline std::string builtJpegStreamFault(const QByteArray& jpeg)
{
    using namespace jpeg_stream;
    const QByteArray built = decoderInput(FIF_JPEG, jpeg);
    std::string fault;
    const std::vector<std::uint32_t> markers = strictMarkers(built, fault);
    if (!fault.empty()) return fault;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const bool adobe =
            markers[i] == 0xEE && i == 0 && built.mid(6, 5) == "Adobe" && byteAt(built, 5) == 14;
        if (!neededMarker(markers[i]) && !adobe)
            return "marker " + std::to_string(markers[i]) + " at " + std::to_string(i);
    }
    if (decoderInput(FIF_JPEG, built) != built) return "made again, it changes";
    return {};
}

} // namespace vendrel::test
