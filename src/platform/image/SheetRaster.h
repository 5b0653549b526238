#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vendrel {

// A colour as the reader has always seen a pixel: 0x00BBGGRR.
using Colour = std::uint32_t;

namespace colours {
constexpr Colour Black = 0x000000;
constexpr Colour White = 0xFFFFFF;
constexpr Colour Green = 0x00FF00;
constexpr Colour Blue = 0xFF0000;
constexpr Colour Magenta = 0xFF00FF;
constexpr Colour Red = 0x0000FF;
constexpr Colour Yellow = 0x00FFFF;
// What a read outside the picture returns: lighter than any pixel.
constexpr Colour Invalid = 0xFFFFFFFF;
} // namespace colours

// An 8-bit grey image (0 black, 255 white), rows top to bottom. Owns its pixels.
struct GreyImage
{
    int width = 0;
    int height = 0;
    int dpi = 0;                      // 0 when the file did not say
    std::vector<std::uint8_t> pixels; // width * height, no padding
    // Made from a one-bit page (a fax, a halftone scan): its greys are
    // shares of black dots, whose grain is no pen's stroke.
    bool fromOneBit = false;
    // Made from a colour page: for each pixel, how strongly coloured it is
    // in a hue other than the print's (the length of its colour differences
    // from grey, 0..181; 0 for grey, black and the print's own hue). Empty
    // for a page that was grey or black and white. A pixel of the print's
    // hue that the drop-out made light, but that is black by its brightness
    // at the fixed black-and-white level (not one that follows a faded
    // page), is DroppedDark: print is mostly lighter than that, a pen of a
    // hue near the print's is not.
    std::vector<std::uint8_t> offPrintHue;
    static constexpr std::uint8_t DroppedDark = 255;

    bool isNull() const { return width <= 0 || height <= 0; }
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
    std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

namespace detail {
// Hands out bytes without clearing them, so a raster that a conversion
// writes in full is not cleared first (a pass over 8.7 MB for a 300-dpi A4
// page).
template <typename T> struct NoFillAllocator : std::allocator<T>
{
    NoFillAllocator() = default;
    template <typename U> NoFillAllocator(const NoFillAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
} // namespace detail

// The black-and-white working image of one sheet, into which the reader also
// paints its indicators. One byte per pixel holding an Ink, so sampling loops
// walk rows with plain pointers and a painted indicator is seen by a later
// sampling exactly as the old picture-based reader saw it.
class SheetRaster
{
public:
    enum Ink : std::uint8_t
    {
        White = 0,
        Black = 1,
        Green = 2,
        Blue = 3,
        Magenta = 4,
        Red = 5,
        Yellow = 6
    };

    SheetRaster() = default;
    SheetRaster(int width, int height, Ink fill = White)
        : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0),
          m_ink(std::size_t(m_width) * std::size_t(m_height), fill)
    {
    }

    // A raster whose pixels are left unset, for a conversion that writes
    // every one of them before anything reads it.
    static SheetRaster unfilled(int width, int height)
    {
        SheetRaster raster;
        raster.m_width = width > 0 ? width : 0;
        raster.m_height = height > 0 ? height : 0;
        raster.m_ink.resize(std::size_t(raster.m_width) * std::size_t(raster.m_height));
        return raster;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isNull() const { return m_width == 0 || m_height == 0; }
    int dpi() const { return m_dpi; }
    void setDpi(int dpi) { m_dpi = dpi; }

    const std::uint8_t* row(int y) const { return m_ink.data() + std::size_t(y) * std::size_t(m_width); }
    std::uint8_t* row(int y) { return m_ink.data() + std::size_t(y) * std::size_t(m_width); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // White outside the picture.
    Ink ink(int x, int y) const { return contains(x, y) ? Ink(row(y)[x]) : White; }
    // colours::Invalid outside the picture.
    Colour pixel(int x, int y) const { return contains(x, y) ? colourOf(Ink(row(y)[x])) : colours::Invalid; }
    // Black, and the green of a marked-bubble indicator, count as dark.
    static bool isDarkInk(std::uint8_t ink) { return ink == Black || ink == Green; }
    bool isDark(int x, int y) const { return contains(x, y) && isDarkInk(row(y)[x]); }
    void set(int x, int y, Ink ink)
    {
        if (contains(x, y)) row(y)[x] = ink;
    }

    static Colour colourOf(Ink ink)
    {
        static constexpr Colour table[] = {colours::White,   colours::Black, colours::Green, colours::Blue,
                                           colours::Magenta, colours::Red,   colours::Yellow};
        return ink < sizeof(table) / sizeof(table[0]) ? table[ink] : colours::White;
    }

private:
    int m_width = 0;
    int m_height = 0;
    int m_dpi = 0;
    std::vector<std::uint8_t, detail::NoFillAllocator<std::uint8_t>> m_ink;
};

} // namespace vendrel
