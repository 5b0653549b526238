#include "platform/image/RunLengthBmp.h"

#include "platform/image/HeaderBytes.h"
#include "platform/image/ImageHeader.h"

#include <algorithm>
#include <cstring>

namespace vendrel {

namespace {

using namespace header_bytes;

constexpr std::uint32_t Rle8 = 1, Rle4 = 2;

// Pixels written into the rows of a bottom-up picture, row by row; each
// row's pixels past its width are dropped.
class RowWriter
{
public:
    RowWriter(FIBITMAP* bitmap, int width, int height) : m_bitmap(bitmap), m_width(width), m_height(height) {}
    bool done() const { return m_row >= m_height; }
    void put(std::uint8_t index)
    {
        if (m_x >= m_width) return; // past the row's end: cut
        if (!done()) FreeImage_GetScanLine(m_bitmap, m_row)[m_x] = index;
        ++m_x;
    }
    void endRow()
    {
        m_row = std::min(m_row + 1, m_height);
        m_x = 0;
    }
    void move(int across, int down)
    {
        m_x = std::min(m_x + across, m_width);
        m_row = std::min(m_row + down, m_height);
    }
    // The rows were all reached: the last one ended, or the end of the
    // bitmap stood at or after its pixels.
    bool complete(bool endOfBitmap) const { return done() || (endOfBitmap && m_row == m_height - 1); }

private:
    FIBITMAP* m_bitmap;
    int m_width, m_height;
    int m_row = 0; // from the bottom
    int m_x = 0;
};

} // namespace

bool isRunLengthBmp(const QByteArray& b)
{
    if (!holds(b, 0, 54) || !b.startsWith("BM") || littleEndian32(b, 14) != 40) return false;
    const std::uint32_t compression = littleEndian32(b, 30);
    const std::uint32_t bits = littleEndian16(b, 28);
    return (compression == Rle8 && bits == 8) || (compression == Rle4 && bits == 4);
}

FreeImageBitmap decodeRunLengthBmp(const QByteArray& b)
{
    if (!isRunLengthBmp(b)) return {};
    const std::int64_t width = std::int32_t(littleEndian32(b, 18));
    const std::int64_t height = std::int32_t(littleEndian32(b, 22));
    const bool four = littleEndian32(b, 30) == Rle4;
    // Run-length coded rows stand bottom-up; the sizes were checked against
    // the decoding budget with the header (ImageHeader.h).
    if (width <= 0 || height <= 0 || width > MaxSheetSide * 4 || height > MaxSheetSide * 4) return {};
    FreeImageBitmap bitmap(FreeImage_Allocate(int(width), int(height), 8));
    if (!bitmap) return {};
    FIBITMAP* dib = bitmap.get();
    // The palette: the colours used (all the depth allows when 0), of four
    // bytes each, after the header; those the file does not hold stay black.
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    const std::int64_t pixelsAt = littleEndian32(b, 10);
    std::int64_t colours = littleEndian32(b, 46);
    if (colours == 0 || colours > (four ? 16 : 256)) colours = four ? 16 : 256;
    for (std::int64_t i = 0; i < colours && holds(b, 54 + 4 * i, 4) && 54 + 4 * i + 4 <= pixelsAt; ++i) {
        palette[i].rgbBlue = std::uint8_t(byteAt(b, qsizetype(54 + 4 * i)));
        palette[i].rgbGreen = std::uint8_t(byteAt(b, qsizetype(55 + 4 * i)));
        palette[i].rgbRed = std::uint8_t(byteAt(b, qsizetype(56 + 4 * i)));
    }
    for (int y = 0; y < int(height); ++y)
        std::memset(FreeImage_GetScanLine(dib, y), 0, FreeImage_GetPitch(dib));
    FreeImage_SetDotsPerMeterX(dib, littleEndian32(b, 38));
    FreeImage_SetDotsPerMeterY(dib, littleEndian32(b, 42));

    RowWriter rows(dib, int(width), int(height));
    const qsizetype size = b.size();
    qsizetype at = qsizetype(std::clamp<std::int64_t>(pixelsAt, 0, size));
    bool endOfBitmap = false;
    while (!rows.done() && at + 2 <= size) {
        const std::uint32_t count = byteAt(b, at), value = byteAt(b, at + 1);
        at += 2;
        if (count > 0) { // a run of one colour, or of two alternating
            for (std::uint32_t i = 0; i < count; ++i)
                rows.put(std::uint8_t(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value));
            continue;
        }
        if (value == 0) {
            rows.endRow();
        } else if (value == 1) {
            endOfBitmap = true;
            break;
        } else if (value == 2) {
            if (at + 2 > size) break;
            rows.move(int(byteAt(b, at)), int(byteAt(b, at + 1)));
            at += 2;
        } else { // `value` pixels as they are, padded to a whole word
            const qsizetype bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > size) break;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint32_t byte = byteAt(b, at + (four ? i / 2 : i));
                rows.put(std::uint8_t(four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte));
            }
            at += bytes + (bytes % 2);
        }
    }
    if (!rows.complete(endOfBitmap)) return {};
    return bitmap;
}

} // namespace vendrel
