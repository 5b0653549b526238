#include "platform/image/RasterConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace vendrel {

namespace {

// Fixed-point weights of one direction: the weights of each target pixel add
// up to 256, so a horizontal and a vertical pass together scale by 65536.
constexpr int WeightOne = 256;

// Every target pixel takes the same number of source pixels (`maxTaps`,
// unused ones weigh 0), so the inner loop has a fixed length.
struct Taps
{
    int maxTaps = 0;
    std::vector<int> first;             // first source index of each target pixel
    std::vector<std::uint16_t> weights; // maxTaps per target pixel
};

// Target pixel i spans source [i * scale, (i + 1) * scale), cut at the end of
// the source (a target pixel past it takes the last source pixel).
Taps areaTaps(int sourceLength, int targetLength, double scale)
{
    // Overlaps below this are rounding noise of the span (400 / 300 is not
    // exact in binary) and take no source pixel.
    constexpr double Slack = 1e-9;
    auto spanOf = [&](int i, double& from, double& to) {
        from = std::min(i * scale, double(sourceLength - 1));
        to = std::max(std::min(double(sourceLength), (i + 1) * scale), from + 1e-6);
    };
    auto firstOf = [&](double from) { return std::max(0, int(std::floor(from + Slack))); };
    auto lastOf = [&](double to) { return std::min(sourceLength - 1, int(std::ceil(to - Slack)) - 1); };

    Taps taps;
    // The window is as wide as the widest target pixel needs: two source
    // pixels for a span of 1.5 whose pixels line up, three otherwise.
    taps.maxTaps = 1;
    for (int i = 0; i < targetLength; ++i) {
        double from, to;
        spanOf(i, from, to);
        taps.maxTaps = std::max(taps.maxTaps, lastOf(to) - firstOf(from) + 1);
    }
    taps.maxTaps = std::min(taps.maxTaps, sourceLength);
    taps.first.resize(targetLength);
    taps.weights.assign(std::size_t(targetLength) * taps.maxTaps, 0);
    std::vector<double> exact(taps.maxTaps);
    for (int i = 0; i < targetLength; ++i) {
        double from, to;
        spanOf(i, from, to);
        // The window starts at the first covered pixel, moved left where it
        // would run past the end.
        const int first = std::clamp(firstOf(from), 0, sourceLength - taps.maxTaps);
        double total = 0;
        for (int t = 0; t < taps.maxTaps; ++t) {
            const double lo = std::max(from, double(first + t));
            const double hi = std::min(to, double(first + t + 1));
            exact[t] = hi - lo > Slack ? hi - lo : 0.0;
            total += exact[t];
        }
        std::uint16_t* w = &taps.weights[std::size_t(i) * taps.maxTaps];
        int sum = 0;
        int largest = 0;
        for (int t = 0; t < taps.maxTaps; ++t) {
            w[t] = std::uint16_t(std::lround(exact[t] / total * WeightOne));
            sum += w[t];
            if (w[t] > w[largest]) largest = t;
        }
        w[largest] = std::uint16_t(w[largest] + (WeightOne - sum));
        taps.first[i] = first;
    }
    return taps;
}

// Horizontal pass over one row of vertical sums (each already scaled by
// WeightOne, at most 255 x 256, so 16 bits hold it); the result is scaled by
// WeightOne twice.
template <int N> void resampleSumsFixed(const std::uint16_t* source, const Taps& taps, std::uint32_t* out)
{
    const int n = int(taps.first.size());
    const std::uint16_t* w = taps.weights.data();
    for (int i = 0; i < n; ++i, w += N) {
        const std::uint16_t* s = source + taps.first[i];
        std::uint32_t sum = 0;
        for (int t = 0; t < N; ++t)
            sum += std::uint32_t(s[t]) * w[t];
        out[i] = sum;
    }
}

void resampleSums(const std::uint16_t* source, const Taps& taps, std::uint32_t* out)
{
    switch (taps.maxTaps) {
    case 1:
        return resampleSumsFixed<1>(source, taps, out);
    case 2:
        return resampleSumsFixed<2>(source, taps, out);
    case 3:
        return resampleSumsFixed<3>(source, taps, out);
    case 4:
        return resampleSumsFixed<4>(source, taps, out);
    default:
        break;
    }
    const int n = int(taps.first.size());
    const std::uint16_t* w = taps.weights.data();
    for (int i = 0; i < n; ++i, w += taps.maxTaps) {
        const std::uint16_t* s = source + taps.first[i];
        std::uint32_t sum = 0;
        for (int t = 0; t < taps.maxTaps; ++t)
            sum += std::uint32_t(s[t]) * w[t];
        out[i] = sum;
    }
}

// Rows of a grey view as they stand.
struct GreyRows
{
    GreyView view;
    int width() const { return view.width; }
    int height() const { return view.height; }
    const std::uint8_t* operator()(int y) const { return view.row(y); }
};

// Rows of a one-bit view unpacked to a byte a pixel (grey 0 and 255 unless
// told otherwise) into one reused row: a row is valid until the next one is
// asked for.
class BitRows
{
public:
    explicit BitRows(BitView view, std::uint8_t dark = 0, std::uint8_t light = 255)
        : m_view(view), m_row(std::size_t(view.width) + 8)
    {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) {
                const bool set = (b >> (7 - i)) & 1;
                m_values[b][i] = (set != view.zeroIsBlack) ? dark : light;
            }
    }
    int width() const { return m_view.width; }
    int height() const { return m_view.height; }
    const std::uint8_t* operator()(int y)
    {
        const std::uint8_t* s = m_view.row(y);
        std::uint8_t* d = m_row.data();
        for (int i = 0, bytes = (m_view.width + 7) / 8; i < bytes; ++i, d += 8)
            std::memcpy(d, m_values[s[i]], 8);
        return m_row.data();
    }

private:
    BitView m_view;
    std::vector<std::uint8_t> m_row;
    std::uint8_t m_values[256][8];
};

// FreeImage's luma of an 8-bit colour (Rec. 709, in float, rounded), so a
// colour page reads as its grey conversion by FreeImage does.
inline std::uint8_t lumaOf(unsigned red, unsigned green, unsigned blue)
{
    return std::uint8_t(0.2126F * float(red) + 0.7152F * float(green) + 0.0722F * float(blue) + 0.5F);
}

// The red, green and blue of a JPEG's pixel from its luma and colour
// differences, by JFIF's conversion in libjpeg's fixed point (16 fraction
// bits): what each difference adds to the luma, looked up.
class YccToRgb
{
public:
    YccToRgb()
    {
        constexpr int One = 1 << 16, Half = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            const int d = i - 128;
            m_crToRed[std::size_t(i)] = (int(1.40200 * One + 0.5) * d + Half) >> 16;
            m_cbToBlue[std::size_t(i)] = (int(1.77200 * One + 0.5) * d + Half) >> 16;
            m_crToGreen[std::size_t(i)] = -int(0.71414 * One + 0.5) * d;
            m_cbToGreen[std::size_t(i)] = -int(0.34414 * One + 0.5) * d + Half;
        }
    }
    std::uint8_t red(int y, int cr) const { return clamped(y + m_crToRed[std::size_t(cr)]); }
    std::uint8_t green(int y, int cb, int cr) const
    {
        return clamped(y + ((m_cbToGreen[std::size_t(cb)] + m_crToGreen[std::size_t(cr)]) >> 16));
    }
    std::uint8_t blue(int y, int cb) const { return clamped(y + m_cbToBlue[std::size_t(cb)]); }

private:
    static std::uint8_t clamped(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }
    std::array<int, 256> m_crToRed{}, m_cbToBlue{}, m_crToGreen{}, m_cbToGreen{};
};

const YccToRgb& yccToRgb()
{
    static const YccToRgb table;
    return table;
}

// A pixel of a colour view as red, green, blue and its grey.
struct Rgb
{
    std::uint8_t red, green, blue, grey;
};
inline Rgb rgbOf(const ColourView& view, const std::uint8_t* p)
{
    if (view.lumaAndDifferences) {
        const YccToRgb& ycc = yccToRgb();
        return {ycc.red(p[0], p[2]), ycc.green(p[0], p[1], p[2]), ycc.blue(p[0], p[1]), p[0]};
    }
    const std::uint8_t r = p[view.red], g = p[view.green], b = p[view.blue];
    return {r, g, b, lumaOf(r, g, b)};
}

// The colour differences from grey of an 8-bit colour, as a JPEG's Cb and
// Cr have them less 128 (JFIF's weights in 16-bit fixed point).
inline int blueDifferenceOf(int red, int green, int blue)
{
    return (-11056 * red - 21712 * green + 32768 * blue + 32768) >> 16;
}
inline int redDifferenceOf(int red, int green, int blue)
{
    return (32768 * red - 27440 * green - 5328 * blue + 32768) >> 16;
}

// Which colour differences (Cb, Cr, each 0..255) are of the print's hue,
// looked up.
class PrintHueTable
{
public:
    explicit PrintHueTable(const PrintColour& print) : m_ofPrint(256 * 256)
    {
        for (int cb = 0; cb < 256; ++cb)
            for (int cr = 0; cr < 256; ++cr)
                m_ofPrint[std::size_t(cb) * 256 + std::size_t(cr)] = isOfPrintHue(print, cb - 128, cr - 128);
    }
    bool ofPrint(int cb, int cr) const { return m_ofPrint[std::size_t(cb) * 256 + std::size_t(cr)] != 0; }

private:
    std::vector<std::uint8_t> m_ofPrint;
};

// Rows of a colour view made grey into one reused row: a row is valid
// until the next one is asked for. With a print hue, a pixel of that hue
// is taken in red light and every other one by its brightness; with the
// whole red channel, every pixel in red light. In red light tinted paper
// is lighter than by its brightness (pink paper's red is near white): the
// print's pixels are taken at the paper's grey for its red, or its
// outlines would stand out from the paper as light rings.
class ColourRows
{
public:
    enum class Grey
    {
        Luma,
        RedChannel,
        PrintHueDropped
    };
    ColourRows(ColourView view, Grey how, const PrintColour& print = {})
        : m_view(view), m_how(how), m_row(std::size_t(view.width))
    {
        if (how == Grey::PrintHueDropped) m_hues.emplace(print);
        for (int v = 0; v < 256; ++v)
            m_redToGrey[std::size_t(v)] =
                how == Grey::PrintHueDropped && print.paperRed > 0 && print.paperRed != print.paperGrey
                    ? std::uint8_t(std::min(255L, std::lround(double(v) * print.paperGrey / print.paperRed)))
                    : std::uint8_t(v);
    }
    int width() const { return m_view.width; }
    int height() const { return m_view.height; }
    const std::uint8_t* operator()(int y)
    {
        const std::uint8_t* s = m_view.row(y);
        std::uint8_t* d = m_row.data();
        const int n = m_view.bytesPerPixel, r = m_view.red, g = m_view.green, b = m_view.blue;
        if (m_view.lumaAndDifferences) {
            const YccToRgb& ycc = yccToRgb();
            if (m_how == Grey::PrintHueDropped) {
                const PrintHueTable& hues = *m_hues;
                for (int x = 0; x < m_view.width; ++x, s += n)
                    d[x] = hues.ofPrint(s[1], s[2]) ? m_redToGrey[ycc.red(s[0], s[2])] : s[0];
            } else if (m_how == Grey::RedChannel) {
                for (int x = 0; x < m_view.width; ++x, s += n)
                    d[x] = ycc.red(s[0], s[2]);
            } else {
                for (int x = 0; x < m_view.width; ++x, s += n)
                    d[x] = s[0];
            }
        } else if (m_how == Grey::PrintHueDropped) {
            const PrintHueTable& hues = *m_hues;
            for (int x = 0; x < m_view.width; ++x, s += n) {
                const int cb = blueDifferenceOf(s[r], s[g], s[b]) + 128;
                const int cr = redDifferenceOf(s[r], s[g], s[b]) + 128;
                d[x] = hues.ofPrint(std::clamp(cb, 0, 255), std::clamp(cr, 0, 255))
                           ? m_redToGrey[s[r]]
                           : lumaOf(s[r], s[g], s[b]);
            }
        } else if (m_how == Grey::RedChannel) {
            for (int x = 0; x < m_view.width; ++x)
                d[x] = s[x * n + r];
        } else {
            for (int x = 0; x < m_view.width; ++x, s += n)
                d[x] = lumaOf(s[r], s[g], s[b]);
        }
        return m_row.data();
    }

private:
    ColourView m_view;
    Grey m_how;
    std::optional<PrintHueTable> m_hues;
    std::array<std::uint8_t, 256> m_redToGrey{};
    std::vector<std::uint8_t> m_row;
};

// Target pixels that are the means of k x k source blocks, for sizes that
// are k times apart up to the last block: that block takes the source
// pixels there are (fewer than k, or k with the last source column or row
// left out). Full blocks go through a table from block sum to rounded grey.
template <typename Rows, typename RowSink>
void rescaleWholeBlocks(Rows& rows, int width, int height, int k, RowSink takeRow)
{
    const int sourceWidth = rows.width(), sourceHeight = rows.height();
    const int area = k * k;
    std::vector<std::uint8_t> greyOfSum(std::size_t(255 * area + 1));
    for (int s = 0; s <= 255 * area; ++s)
        greyOfSum[s] = std::uint8_t((s + area / 2) / area);
    const int fullColumns = std::min(width, sourceWidth / k);
    // Column sums of the block's rows first (k x 255 fits 16 bits for any
    // k this is used for), then k neighbouring column sums per target pixel.
    std::vector<std::uint16_t> columnSums(sourceWidth);
    std::vector<std::uint8_t> out(width);
    for (int y = 0; y < height; ++y) {
        const int blockRows = std::min(k, sourceHeight - y * k);
        std::uint16_t* c = columnSums.data();
        const std::uint8_t* first = rows(y * k);
        for (int x = 0; x < sourceWidth; ++x)
            c[x] = first[x];
        for (int dy = 1; dy < blockRows; ++dy) {
            const std::uint8_t* s = rows(y * k + dy);
            for (int x = 0; x < sourceWidth; ++x)
                c[x] = std::uint16_t(c[x] + s[x]);
        }
        if (blockRows == k) {
            if (k == 2) {
                for (int x = 0; x < fullColumns; ++x)
                    out[x] = greyOfSum[c[2 * x] + c[2 * x + 1]];
            } else if (k == 3) {
                for (int x = 0; x < fullColumns; ++x)
                    out[x] = greyOfSum[c[3 * x] + c[3 * x + 1] + c[3 * x + 2]];
            } else {
                for (int x = 0; x < fullColumns; ++x) {
                    std::uint32_t sum = 0;
                    for (int dx = 0; dx < k; ++dx)
                        sum += c[k * x + dx];
                    out[x] = greyOfSum[sum];
                }
            }
        }
        for (int x = blockRows == k ? fullColumns : 0; x < width; ++x) {
            std::uint32_t sum = 0;
            const int end = std::min(sourceWidth, x * k + k);
            for (int sx = x * k; sx < end; ++sx)
                sum += c[sx];
            const std::uint32_t n = std::uint32_t(blockRows * (end - x * k));
            out[x] = std::uint8_t((sum + n / 2) / n);
        }
        takeRow(y, out.data());
    }
}

// How many source pixels one target pixel spans in each direction.
struct Spans
{
    double x = 0;
    double y = 0;
};

Spans spansOf(int sourceWidth, int sourceHeight, const RescaleTarget& target)
{
    if (target.sourcePerTarget > 0)
        return {target.sourcePerTarget,
                target.sourcePerTargetDown > 0 ? target.sourcePerTargetDown : target.sourcePerTarget};
    return {double(sourceWidth) / target.width, double(sourceHeight) / target.height};
}

// k when one target pixel is a whole k x k block of source pixels, else 0.
// The sizes may differ from k times by the rounding of the last block: a
// 300-dpi A4 page of 2480 columns is 827 at 100 dpi.
int wholeBlockSpan(int sourceWidth, int sourceHeight, const RescaleTarget& target)
{
    const Spans span = spansOf(sourceWidth, sourceHeight, target);
    const int k = int(std::lround(span.x));
    auto blocksFit = [k](int source, int target) { return std::abs(source - k * target) < k; };
    if (k >= 2 && k <= 16 && std::abs(span.x - k) < 1e-3 && std::abs(span.y - k) < 1e-3 &&
        blocksFit(sourceWidth, target.width) && blocksFit(sourceHeight, target.height))
        return k;
    return 0;
}

// Area-weighted sums of `rows` (a row source: width(), height(),
// operator()(y)) for spans that are not whole blocks; `takeSums(y, sums)`
// receives each target row's sums, scaled by WeightOne twice. The vertical
// pass runs first, over whole source rows (plain loops the compiler
// vectorises), then the horizontal pass once per target row. Source values
// up to 255 keep the vertical sums within 16 bits.
template <typename Rows, typename SumSink>
void weightedSums(Rows& rows, const RescaleTarget& target, SumSink takeSums)
{
    const int sourceWidth = rows.width(), sourceHeight = rows.height();
    const Spans span = spansOf(sourceWidth, sourceHeight, target);
    const Taps across = areaTaps(sourceWidth, target.width, span.x);
    const Taps down = areaTaps(sourceHeight, target.height, span.y);
    std::vector<std::uint16_t> columnSums(sourceWidth);
    std::vector<std::uint32_t> sums(target.width);
    for (int y = 0; y < target.height; ++y) {
        const std::uint16_t* w = &down.weights[std::size_t(y) * down.maxTaps];
        std::uint16_t* c = columnSums.data();
        bool first = true;
        for (int t = 0; t < down.maxTaps; ++t) {
            const std::uint16_t wt = w[t];
            if (wt == 0) continue;
            const std::uint8_t* s = rows(down.first[y] + t);
            if (first) {
                for (int x = 0; x < sourceWidth; ++x)
                    c[x] = std::uint16_t(wt * s[x]);
                first = false;
            } else {
                for (int x = 0; x < sourceWidth; ++x)
                    c[x] = std::uint16_t(c[x] + wt * s[x]);
            }
        }
        resampleSums(c, across, sums.data());
        takeSums(y, sums.data());
    }
}

// Area-averaging rescale of `rows`; `takeRow(y, greyRow)` receives each
// target row.
template <typename Rows, typename RowSink>
void rescaleRows(Rows& rows, const RescaleTarget& target, RowSink takeRow)
{
    if (const int k = wholeBlockSpan(rows.width(), rows.height(), target)) {
        rescaleWholeBlocks(rows, target.width, target.height, k, takeRow);
        return;
    }
    std::vector<std::uint8_t> out(target.width);
    weightedSums(rows, target, [&](int y, const std::uint32_t* sums) {
        for (int x = 0; x < target.width; ++x)
            out[x] = std::uint8_t((sums[x] + 32768u) >> 16);
        takeRow(y, out.data());
    });
}

void thresholdRow(const std::uint8_t* grey, int width, int threshold, std::uint8_t* ink)
{
    static_assert(SheetRaster::White == 0 && SheetRaster::Black == 1, "the comparison yields the ink");
    if (threshold <= 0) {
        std::memset(ink, SheetRaster::White, std::size_t(width));
        return;
    }
    if (threshold > 255) {
        std::memset(ink, SheetRaster::Black, std::size_t(width));
        return;
    }
    // Byte against byte, so the compiler keeps sixteen or more pixels a step.
    const std::uint8_t t = std::uint8_t(threshold);
    for (int x = 0; x < width; ++x)
        ink[x] = std::uint8_t(grey[x] < t);
}

} // namespace

GreyView viewOf(const GreyImage& image)
{
    if (image.isNull()) return {};
    return {image.pixels.data(), image.width, image.height, std::ptrdiff_t(image.width)};
}

int scaledLength(int size, int fromDpi, int toDpi)
{
    if (fromDpi <= 0 || toDpi <= 0 || fromDpi == toDpi) return size;
    const long long scaled = (2LL * size * toDpi + fromDpi) / (2LL * fromDpi);
    return int(std::max(1LL, scaled));
}

SheetRaster thresholdToRaster(GreyView grey, int threshold)
{
    if (grey.isNull()) return {};
    SheetRaster raster = SheetRaster::unfilled(grey.width, grey.height);
    for (int y = 0; y < grey.height; ++y)
        thresholdRow(grey.row(y), grey.width, threshold, raster.row(y));
    return raster;
}

SheetRaster bitsToRaster(BitView bits)
{
    if (bits.isNull()) return {};
    SheetRaster raster = SheetRaster::unfilled(bits.width, bits.height);
    // Ink of each possible byte, eight pixels at a time.
    std::uint8_t inks[256][8];
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i) {
            const bool set = (b >> (7 - i)) & 1;
            inks[b][i] = (set != bits.zeroIsBlack) ? SheetRaster::Black : SheetRaster::White;
        }
    const int wholeBytes = bits.width / 8;
    const int rest = bits.width % 8;
    for (int y = 0; y < bits.height; ++y) {
        const std::uint8_t* s = bits.row(y);
        std::uint8_t* d = raster.row(y);
        for (int i = 0; i < wholeBytes; ++i, d += 8)
            std::memcpy(d, inks[s[i]], 8);
        if (rest) std::memcpy(d, inks[s[wholeBytes]], rest);
    }
    return raster;
}

GreyImage bitsToGrey(BitView bits)
{
    GreyImage grey;
    if (bits.isNull()) return grey;
    grey.width = bits.width;
    grey.height = bits.height;
    grey.pixels.resize(std::size_t(grey.width) * grey.height);
    BitRows rows(bits);
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(grey.row(y), rows(y), std::size_t(grey.width));
    return grey;
}

GreyImage rescaleGrey(GreyView grey, int width, int height)
{
    GreyImage result;
    if (grey.isNull() || width <= 0 || height <= 0) return result;
    result.width = width;
    result.height = height;
    result.pixels.resize(std::size_t(width) * height);
    if (width == grey.width && height == grey.height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(result.row(y), grey.row(y), std::size_t(width));
        return result;
    }
    GreyRows rows{grey};
    rescaleRows(rows, RescaleTarget{width, height, 0},
                [&](int y, const std::uint8_t* row) { std::memcpy(result.row(y), row, std::size_t(width)); });
    return result;
}

namespace {

// A histogram of about 65,000 pixels of a page, every step-th pixel of
// every step-th row.
class PageSample
{
public:
    PageSample(int width, int height)
        : m_step(std::max(1, int(std::lround(std::sqrt(double(width) * height / 65536.0)))))
    {
    }
    void take(int y, const std::uint8_t* row, int width)
    {
        if (y % m_step != 0) return;
        for (int x = m_step / 2; x < width; x += m_step)
            ++m_counts[row[x]];
    }
    // The grey below which `share` of the sampled pixels lie.
    int quantile(double share) const
    {
        std::uint64_t total = 0;
        for (std::uint32_t c : m_counts)
            total += c;
        const double wanted = share * double(total);
        std::uint64_t below = 0;
        for (int g = 0; g < 256; ++g) {
            below += m_counts[std::size_t(g)];
            if (double(below) > wanted) return g;
        }
        return 255;
    }

private:
    int m_step;
    std::array<std::uint32_t, 256> m_counts{};
};

template <typename Rows>
SheetRaster rescaleRowsToRaster(Rows& rows, const RescaleTarget& target, int threshold, GreyImage* greyCopy,
                                PageLevels* followPage = nullptr)
{
    const int width = target.width, height = target.height;
    if (greyCopy) {
        *greyCopy = GreyImage();
        greyCopy->width = width;
        greyCopy->height = height;
        greyCopy->pixels.resize(std::size_t(width) * height);
    }
    SheetRaster raster = SheetRaster::unfilled(width, height);
    PageSample sample(width, height);
    auto take = [&](int y, const std::uint8_t* row) {
        thresholdRow(row, width, threshold, raster.row(y));
        if (greyCopy) std::memcpy(greyCopy->row(y), row, std::size_t(width));
        if (followPage) sample.take(y, row, width);
    };
    if (width == rows.width() && height == rows.height()) {
        for (int y = 0; y < height; ++y)
            take(y, rows(y));
    } else {
        rescaleRows(rows, target, take);
    }
    if (!followPage) return raster;
    *followPage = thresholdForPage(sample.quantile(0.5), sample.quantile(0.002), threshold);
    if (!followPage->followedPage) return raster;
    if (greyCopy) return thresholdToRaster(viewOf(*greyCopy), followPage->threshold);
    return rescaleRowsToRaster(rows, target, followPage->threshold, nullptr);
}

// The rows of a source that hands each over once.
struct SourceRows
{
    GreyRowSource& source;
    int width() const { return source.width(); }
    int height() const { return source.height(); }
    const std::uint8_t* operator()(int y) { return source.row(y); }
};

// The grey of a box of `n` source pixels of which `dark` are black: the
// rounded mean of black 0 and white 255, as the grey rescale gives it.
int greyOfBox(int dark, int n)
{
    return (255 * (n - dark) + n / 2) / n;
}

// The fewest dark pixels of a box of `n` whose grey is below the threshold;
// n + 1 when no count makes the box black. The grey falls as the count
// rises, so a box is black exactly when it has at least this many.
int fewestDarkForBlack(int n, int threshold)
{
    for (int dark = 0; dark <= n; ++dark)
        if (greyOfBox(dark, n) < threshold) return dark;
    return n + 1;
}

// Counts of one group (eight target pixels, k bytes of each of `rowCount`
// source rows `stride` apart) for every group of a target row.
template <int K>
void countGroupsFixed(const std::uint8_t* rows, std::size_t stride, const std::uint64_t* counted,
                      std::uint64_t* words, int groups)
{
    for (int j = 0; j < groups; ++j, rows += K) {
        std::uint64_t sum = 0;
        for (int r = 0; r < K; ++r)
            for (int p = 0; p < K; ++p)
                sum += counted[p * 256 + rows[std::size_t(r) * stride + std::size_t(p)]];
        words[j] = sum;
    }
}

void countGroups(const std::uint8_t* rows, std::size_t stride, int rowCount, const std::uint64_t* counted,
                 int k, std::uint64_t* words, int groups)
{
    if (rowCount == k) {
        switch (k) {
        case 2:
            return countGroupsFixed<2>(rows, stride, counted, words, groups);
        case 3:
            return countGroupsFixed<3>(rows, stride, counted, words, groups);
        case 4:
            return countGroupsFixed<4>(rows, stride, counted, words, groups);
        default:
            break;
        }
    }
    for (int j = 0; j < groups; ++j, rows += k) {
        std::uint64_t sum = 0;
        for (int r = 0; r < rowCount; ++r)
            for (int p = 0; p < k; ++p)
                sum += counted[p * 256 + rows[std::size_t(r) * stride + std::size_t(p)]];
        words[j] = sum;
    }
}

// Dark pixels of a one-bit picture counted per k x k block straight from its
// bits (sizes as for rescaleWholeBlocks: the last block takes the source
// pixels there are). Eight target pixels take k bytes of each source row; a
// table for each of those k bytes gives how many of its dark bits fall in
// each of the eight target pixels, one count a byte of a 64-bit word, so a
// block row of eight target pixels is counted with k x k lookups.
// `takeCounts(y, darkCounts, blockRows)` receives each target row's counts:
// bytes while a block's count fits one (k up to 15), else 16-bit counts
// summed from words of at most 255 / k rows.
template <typename CountSink>
void countDarkInBlocks(BitView bits, int width, int height, int k, CountSink takeCounts)
{
    static_assert(std::endian::native == std::endian::little, "byte i of a word holds count i");
    const int groups = (width + 7) / 8;
    const std::size_t stride = std::size_t(groups) * std::size_t(k);
    std::vector<std::uint64_t> counted(std::size_t(k) * 256);
    for (int p = 0; p < k; ++p)
        for (int b = 0; b < 256; ++b) {
            std::uint64_t counts = 0;
            for (int i = 0; i < 8; ++i)
                if (bool((b >> (7 - i)) & 1) != bits.zeroIsBlack)
                    counts += std::uint64_t(1) << (8 * ((8 * p + i) / k));
            counted[std::size_t(p) * 256 + std::size_t(b)] = counts;
        }
    // The block's source rows are copied into whole groups; bits past the
    // picture's width (the row's padding, and groups past its end) count as
    // white.
    const std::uint8_t white = bits.zeroIsBlack ? 0xFF : 0x00;
    std::vector<std::uint8_t> rows(stride * std::size_t(k), white);
    const std::size_t rowBytes = (std::size_t(bits.width) + 7) / 8;
    const std::size_t copied = std::min(rowBytes, stride);
    const int lastBits = bits.width % 8;
    const bool padded = copied == rowBytes && lastBits != 0;
    const std::uint8_t picture = std::uint8_t(0xFF00 >> lastBits); // the last byte's bits inside the picture

    std::vector<std::uint64_t> words(static_cast<std::size_t>(groups));
    const auto* wordCounts = reinterpret_cast<const std::uint8_t*>(words.data());
    const bool countsFitBytes = k * k <= 255;
    const int rowsPerWord = 255 / k;
    std::vector<std::uint16_t> wideCounts(countsFitBytes ? 0 : std::size_t(groups) * 8);
    for (int y = 0; y < height; ++y) {
        const int blockRows = std::min(k, bits.height - y * k);
        for (int dy = 0; dy < blockRows; ++dy) {
            std::uint8_t* row = rows.data() + std::size_t(dy) * stride;
            std::memcpy(row, bits.row(y * k + dy), copied);
            if (padded) row[copied - 1] = std::uint8_t((row[copied - 1] & picture) | (white & ~picture));
        }
        if (countsFitBytes) {
            countGroups(rows.data(), stride, blockRows, counted.data(), k, words.data(), groups);
            takeCounts(y, wordCounts, blockRows);
            continue;
        }
        std::fill(wideCounts.begin(), wideCounts.end(), std::uint16_t(0));
        for (int first = 0; first < blockRows; first += rowsPerWord) {
            countGroups(rows.data() + std::size_t(first) * stride, stride,
                        std::min(rowsPerWord, blockRows - first), counted.data(), k, words.data(), groups);
            for (std::size_t x = 0; x < wideCounts.size(); ++x)
                wideCounts[x] = std::uint16_t(wideCounts[x] + wordCounts[x]);
        }
        takeCounts(y, wideCounts.data(), blockRows);
    }
}

// Whole k x k blocks of a one-bit picture: a target pixel is black when its
// block's rounded mean grey is below the threshold, which its dark count
// tells without the grey.
SheetRaster countBlocksToRaster(BitView bits, const RescaleTarget& target, int k, int threshold,
                                GreyImage* greyCopy)
{
    const int width = target.width;
    const int fullColumns = std::min(width, bits.width / k);
    const int area = k * k;
    const int blackFromFull = fewestDarkForBlack(area, threshold);
    std::vector<std::uint8_t> greyOfFull(std::size_t(area) + 1);
    for (int dark = 0; dark <= area; ++dark)
        greyOfFull[std::size_t(dark)] = std::uint8_t(greyOfBox(dark, area));
    SheetRaster raster = SheetRaster::unfilled(width, target.height);
    countDarkInBlocks(bits, width, target.height, k, [&](int y, const auto* dark, int blockRows) {
        using Count = std::remove_cv_t<std::remove_pointer_t<decltype(dark)>>;
        std::uint8_t* ink = raster.row(y);
        std::uint8_t* grey = greyCopy ? greyCopy->row(y) : nullptr;
        int x = 0;
        if (blockRows == k) {
            // Same-width operands, so the comparison runs many pixels a step.
            const Count blackFrom = Count(blackFromFull);
            for (; x < fullColumns; ++x)
                ink[x] = std::uint8_t(dark[x] >= blackFrom);
            if (grey)
                for (int i = 0; i < fullColumns; ++i)
                    grey[i] = greyOfFull[dark[i]];
        }
        // The short blocks at the end of the picture.
        int n = 0, blackFrom = 0;
        for (; x < width; ++x) {
            const int boxPixels = blockRows * (std::min(bits.width, x * k + k) - x * k);
            if (boxPixels != n) {
                n = boxPixels;
                blackFrom = fewestDarkForBlack(n, threshold);
            }
            ink[x] = std::uint8_t(dark[x] >= blackFrom);
            if (grey) grey[x] = std::uint8_t(greyOfBox(dark[x], n));
        }
    });
    return raster;
}

// Spans that are not whole blocks: each target pixel counts its dark pixels
// weighted by how much of each the pixel covers (the area weights of the
// grey rescale, so the grey it makes of them is the same).
SheetRaster countAreasToRaster(BitView bits, const RescaleTarget& target, int threshold, GreyImage* greyCopy)
{
    const int width = target.width;
    BitRows darkRows(bits, 1, 0);
    SheetRaster raster = SheetRaster::unfilled(width, target.height);
    std::vector<std::uint8_t> greyRow(static_cast<std::size_t>(width));
    constexpr std::uint32_t WholeArea = WeightOne * WeightOne;
    weightedSums(darkRows, target, [&](int y, const std::uint32_t* dark) {
        for (int x = 0; x < width; ++x)
            greyRow[x] = std::uint8_t((255u * (WholeArea - dark[x]) + WholeArea / 2) >> 16);
        thresholdRow(greyRow.data(), width, threshold, raster.row(y));
        if (greyCopy) std::memcpy(greyCopy->row(y), greyRow.data(), std::size_t(width));
    });
    return raster;
}

} // namespace

PageLevels thresholdForPage(int paper, int ink, int fixedThreshold)
{
    // Paper this close to the threshold breaks up into specks under a
    // scanner's noise; ink must stand this far from the paper to be ink.
    constexpr int PaperNoise = 24, LeastContrast = 64;
    PageLevels levels{paper, ink, fixedThreshold, false};
    const bool blackened = paper < fixedThreshold + PaperNoise;
    const bool bleached = ink >= fixedThreshold;
    if ((!blackened && !bleached) || paper - ink < LeastContrast) return levels;
    levels.threshold = std::clamp(int(std::lround(ink + (paper - ink) * fixedThreshold / 255.0)), 1, 255);
    levels.followedPage = levels.threshold != fixedThreshold;
    return levels;
}

SheetRaster rescaleToRaster(GreyView grey, const RescaleTarget& target, int threshold, GreyImage* greyCopy,
                            PageLevels* followPage)
{
    if (grey.isNull() || target.width <= 0 || target.height <= 0) return {};
    GreyRows rows{grey};
    return rescaleRowsToRaster(rows, target, threshold, greyCopy, followPage);
}

SheetRaster rescaleToRaster(GreyRowSource& source, const RescaleTarget& target, int threshold,
                            GreyImage* greyCopy, PageLevels* followPage)
{
    if (source.width() <= 0 || source.height() <= 0 || target.width <= 0 || target.height <= 0) return {};
    SourceRows rows{source};
    // The source cannot be read again: a page that may follow its levels
    // keeps its grey to threshold once more.
    GreyImage ownCopy;
    if (followPage && !greyCopy) greyCopy = &ownCopy;
    return rescaleRowsToRaster(rows, target, threshold, greyCopy, followPage);
}

namespace {

// The hue of a pixel's colour differences in whole degrees, 0..359.
int hueDegrees(int blueDifference, int redDifference)
{
    const double degrees =
        std::atan2(double(redDifference), double(blueDifference)) * 180.0 / 3.14159265358979;
    return (int(std::lround(degrees)) + 360) % 360;
}

// Pixels less coloured than this (the length of their colour differences)
// have no hue: paper, pencil, black and grey print, the faint fringe of a
// line.
constexpr int LeastChroma = 10;
// A pixel within this angle of the print's hue is of the print. Magenta and
// red lie 45 degrees apart, pink between them, orange and blue farther; a
// scanner renders magenta paler and pinker, some 30 degrees from a red pen,
// whose thin strokes (a hatch) shift a few degrees more where the scan's
// colour is blurred: 22 degrees lost them.
constexpr double PrintHueAngle = 15;

} // namespace

bool isOfPrintHue(const PrintColour& print, int blueDifference, int redDifference)
{
    if (!print.dropOut) return false;
    blueDifference -= print.paperBlueDifference;
    redDifference -= print.paperRedDifference;
    const std::int64_t length2 =
        std::int64_t(blueDifference) * blueDifference + std::int64_t(redDifference) * redDifference;
    if (length2 < std::int64_t(LeastChroma) * LeastChroma) return false;
    const std::int64_t dot = std::int64_t(blueDifference) * print.blueDifference +
                             std::int64_t(redDifference) * print.redDifference;
    if (dot <= 0) return false;
    static const double cos2 = std::pow(std::cos(PrintHueAngle * 3.14159265358979 / 180.0), 2);
    // dot = |pixel| * 256 * cos(angle)
    return double(dot) * double(dot) >= cos2 * double(length2) * 65536.0;
}

PrintColour printColourOf(ColourView page)
{
    PrintColour print;
    if (page.isNull()) return print;
    const int step = std::max(1, int(std::lround(std::sqrt(double(page.width) * page.height / 65536.0))));
    // The paper: the median brightness of a sample, and the median of each
    // channel.
    std::array<std::uint32_t, 256> lumas{}, reds{}, greens{}, blues{};
    std::uint32_t sampled = 0;
    for (int y = step / 2; y < page.height; y += step) {
        const std::uint8_t* row = page.row(y);
        for (int x = step / 2; x < page.width; x += step, ++sampled) {
            const Rgb p = rgbOf(page, row + std::ptrdiff_t(x) * page.bytesPerPixel);
            ++lumas[p.grey];
            ++reds[p.red];
            ++greens[p.green];
            ++blues[p.blue];
        }
    }
    const auto median = [&](const std::array<std::uint32_t, 256>& counts) {
        std::uint32_t below = 0;
        int level = 0;
        while (level < 255 && (below += counts[std::size_t(level)]) <= sampled / 2)
            ++level;
        return level;
    };
    const int paper = median(lumas);
    // Paper too little coloured to have a hue is grey: each channel at its
    // brightness, and every measure below as on white paper. Tinted paper's
    // channels are its own: pink paper is darker in green and blue than in
    // red, and ink is what lies well below the paper in a channel.
    int paperRed = paper, paperGreen = paper, paperBlue = paper;
    {
        const int r = median(reds), g = median(greens), b = median(blues);
        const int blueDifference = blueDifferenceOf(r, g, b), redDifference = redDifferenceOf(r, g, b);
        if (blueDifference * blueDifference + redDifference * redDifference >= LeastChroma * LeastChroma) {
            paperRed = r;
            paperGreen = g;
            paperBlue = b;
            print.paperBlueDifference = blueDifference;
            print.paperRedDifference = redDifference;
        }
    }
    print.paperRed = paperRed;
    print.paperGrey = paper;
    // Ink: a channel well below the paper's. Drop-out colour: the red
    // channel near the paper's while the green one falls well below its
    // own (red, orange, pink, magenta); black, grey or blue ink, and a
    // scanner's fringe along black print, are dark in red too.
    const int inked = std::max(40, paper / 5), lightRed = paperRed * 3 / 5;
    auto isInk = [&](const Rgb& p) {
        return std::max({paperRed - p.red, paperGreen - p.green, paperBlue - p.blue}) >= inked;
    };
    auto isDropOut = [&](const Rgb& p) {
        return p.red >= lightRed && (paperGreen - p.green) - (paperRed - p.red) >= inked;
    };
    // A form's print is lines and letters; a pen's or a pencil's mark, a
    // corner mark and a printed picture are filled. A pixel whose
    // neighbours this far away are all inked too lies inside a fill and
    // says nothing of the print's colour: the line work alone is weighed,
    // or a fully answered sheet with thin drop-out outlines and a picture
    // would pass for one printed in black.
    const int reach = std::max(2, std::min(page.width, page.height) / 500);
    auto pixel = [&](int x, int y) {
        return rgbOf(page, page.row(y) + std::ptrdiff_t(x) * page.bytesPerPixel);
    };
    auto insideFill = [&](int x, int y, auto&& ofIt) {
        if (x < reach || y < reach || x + reach >= page.width || y + reach >= page.height) return false;
        return ofIt(pixel(x - reach, y)) && ofIt(pixel(x + reach, y)) && ofIt(pixel(x, y - reach)) &&
               ofIt(pixel(x, y + reach));
    };
    // A pixel of a thin line has paper on both sides of it across the line:
    // the outline of an empty bubble, a letter's stroke. The rim of a pen's
    // fill has paper on one side only, and the hue is told from the thin
    // lines alone, so that a sheet answered in a red pen over many bubbles
    // does not lend the print the pen's hue.
    auto isPaper = [&](int x, int y) { return !isInk(pixel(x, y)); };
    auto onThinLine = [&](int x, int y) {
        const int across = 2 * reach;
        if (x < across || y < across || x + across >= page.width || y + across >= page.height) return false;
        return (isPaper(x - across, y) && isPaper(x + across, y)) ||
               (isPaper(x, y - across) && isPaper(x, y + across));
    };
    // The hues of the drop-out line work, in degrees: red pen strokes on a
    // magenta print are a few beside the print's many.
    std::array<std::uint32_t, 360> hues{}, thinHues{};
    std::uint32_t thinLines = 0;
    std::int64_t ink = 0, printed = 0, covered = 0;
    for (int y = step / 2; y < page.height; y += step)
        for (int x = step / 2; x < page.width; x += step) {
            const Rgb p = pixel(x, y);
            if (!isInk(p)) continue;
            ++covered;
            if (!isDropOut(p)) {
                if (!insideFill(x, y, isInk)) ++ink;
            } else if (!insideFill(x, y, isDropOut)) {
                ++ink;
                ++printed;
                const std::size_t hue = std::size_t(
                    hueDegrees(blueDifferenceOf(p.red, p.green, p.blue) - print.paperBlueDifference,
                               redDifferenceOf(p.red, p.green, p.blue) - print.paperRedDifference));
                ++hues[hue];
                if (onThinLine(x, y)) {
                    ++thinHues[hue];
                    ++thinLines;
                }
            }
        }
    // The print of a drop-out form is much of the line work on it, and more
    // than specks: over a third on the designer's "Two Color" sheet answered
    // in pencil (hairline outlines, no letters), three quarters and more
    // with its letters in the bubbles; under a sixth for answers filled or
    // ticked in red pen on a form printed in black.
    // A page mostly covered in colour (a photograph, a coloured ground) has
    // no paper for a print to stand on: it is no form, and goes by brightness.
    constexpr double ShareOfInk = 0.3, ShareOfPage = 0.002;
    print.dropOut = printed >= ShareOfInk * double(ink) && printed >= ShareOfPage * double(sampled) &&
                    2 * covered <= std::int64_t(sampled);
    if (!print.dropOut) return print;
    // The print's hue: the busiest 20 degrees of the thin line work's hues
    // (of all the line work where too little of it is thin to tell), and
    // the mean of the hues within them.
    constexpr std::uint32_t LeastThinLines = 50;
    if (thinLines >= LeastThinLines) hues = thinHues;
    int best = 0;
    std::uint32_t bestCount = 0;
    for (int h = 0; h < 360; ++h) {
        std::uint32_t count = 0;
        for (int k = -10; k <= 10; ++k)
            count += hues[std::size_t((h + k + 360) % 360)];
        if (count > bestCount) {
            bestCount = count;
            best = h;
        }
    }
    double sumX = 0, sumY = 0;
    for (int k = -10; k <= 10; ++k) {
        const int h = (best + k + 360) % 360;
        const double radians = h * 3.14159265358979 / 180.0;
        sumX += hues[std::size_t(h)] * std::cos(radians);
        sumY += hues[std::size_t(h)] * std::sin(radians);
    }
    const double length = std::hypot(sumX, sumY);
    if (length <= 0) {
        print.dropOut = false;
        return print;
    }
    print.blueDifference = int(std::lround(256 * sumX / length));
    print.redDifference = int(std::lround(256 * sumY / length));
    return print;
}

std::vector<std::uint8_t> offPrintHueOf(ColourView page, const PrintColour& print, int width, int height,
                                        int threshold)
{
    std::vector<std::uint8_t> hue;
    if (page.isNull() || width <= 0 || height <= 0) return hue;
    hue.resize(std::size_t(width) * std::size_t(height));
    // The length of each pair of colour differences (Cb, Cr), 0 where it is
    // the print's hue; DroppedDark there (no length reaches it) marks the
    // print's hue until the pixel's brightness is known.
    constexpr std::uint8_t OfPrint = GreyImage::DroppedDark;
    std::vector<std::uint8_t> lengthOf(256 * 256);
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr)
            lengthOf[std::size_t(cb) * 256 + std::size_t(cr)] =
                isOfPrintHue(print, cb - 128, cr - 128)
                    ? OfPrint
                    : std::uint8_t(std::lround(std::hypot(double(cb - 128), double(cr - 128))));
    std::vector<int> sourceX(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        sourceX[std::size_t(x)] = std::min(page.width - 1, int((2LL * x + 1) * page.width / (2LL * width)));
    const int n = page.bytesPerPixel, r = page.red, g = page.green, b = page.blue;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row =
            page.row(std::min(page.height - 1, int((2LL * y + 1) * page.height / (2LL * height))));
        std::uint8_t* out = hue.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::ptrdiff_t(sourceX[std::size_t(x)]) * n;
            int cb = 0, cr = 0, luma = 0;
            if (page.lumaAndDifferences) {
                luma = p[0];
                cb = p[1];
                cr = p[2];
            } else {
                luma = lumaOf(p[r], p[g], p[b]);
                cb = std::clamp(blueDifferenceOf(p[r], p[g], p[b]) + 128, 0, 255);
                cr = std::clamp(redDifferenceOf(p[r], p[g], p[b]) + 128, 0, 255);
            }
            const std::uint8_t length = lengthOf[std::size_t(cb) * 256 + std::size_t(cr)];
            out[x] = length != OfPrint ? length : luma < threshold ? GreyImage::DroppedDark : 0;
        }
    }
    return hue;
}

ColourToGrey colourToGreyFor(ColourView page)
{
    return printColourOf(page).dropOut ? ColourToGrey::DropOut : ColourToGrey::Luma;
}

SheetRaster rescaleToRaster(ColourView colour, ColourToGrey how, const RescaleTarget& target, int threshold,
                            GreyImage* greyCopy, PageLevels* followPage)
{
    if (colour.isNull() || target.width <= 0 || target.height <= 0) return {};
    if (how == ColourToGrey::DropOut) {
        if (const PrintColour print = printColourOf(colour); print.dropOut)
            return rescaleToRaster(colour, print, target, threshold, greyCopy, followPage);
    }
    ColourRows rows(colour,
                    how == ColourToGrey::DropOut ? ColourRows::Grey::RedChannel : ColourRows::Grey::Luma);
    return rescaleRowsToRaster(rows, target, threshold, greyCopy, followPage);
}

SheetRaster rescaleToRaster(ColourView colour, const PrintColour& print, const RescaleTarget& target,
                            int threshold, GreyImage* greyCopy, PageLevels* followPage)
{
    if (colour.isNull() || target.width <= 0 || target.height <= 0) return {};
    ColourRows rows(colour, print.dropOut ? ColourRows::Grey::PrintHueDropped : ColourRows::Grey::Luma,
                    print);
    return rescaleRowsToRaster(rows, target, threshold, greyCopy, followPage);
}

SheetRaster rescaleToRaster(BitView bits, const RescaleTarget& target, int threshold, GreyImage* greyCopy)
{
    if (bits.isNull() || target.width <= 0 || target.height <= 0) return {};
    if (target.width == bits.width && target.height == bits.height) {
        BitRows rows(bits);
        return rescaleRowsToRaster(rows, target, threshold, greyCopy);
    }
    if (greyCopy) {
        *greyCopy = GreyImage();
        greyCopy->width = target.width;
        greyCopy->height = target.height;
        greyCopy->pixels.resize(std::size_t(target.width) * target.height);
    }
    if (const int k = wholeBlockSpan(bits.width, bits.height, target))
        return countBlocksToRaster(bits, target, k, threshold, greyCopy);
    return countAreasToRaster(bits, target, threshold, greyCopy);
}

QImage toQImage(const SheetRaster& raster)
{
    if (raster.isNull()) return {};
    QImage image(raster.width(), raster.height(), QImage::Format_RGB32);
    QRgb rgbOfInk[256];
    for (int i = 0; i < 256; ++i) {
        const Colour c = SheetRaster::colourOf(SheetRaster::Ink(i));
        rgbOfInk[i] = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    for (int y = 0; y < raster.height(); ++y) {
        const std::uint8_t* s = raster.row(y);
        QRgb* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < raster.width(); ++x)
            d[x] = rgbOfInk[s[x]];
    }
    if (raster.dpi() > 0) {
        const int dpm = int(std::lround(raster.dpi() / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }
    return image;
}

QImage toQImage(const GreyImage& grey)
{
    if (grey.isNull()) return {};
    QImage image(grey.width, grey.height, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(image.scanLine(y), grey.row(y), std::size_t(grey.width));
    if (grey.dpi > 0) {
        const int dpm = int(std::lround(grey.dpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }
    return image;
}

GreyImage greyFromQImage(const QImage& image)
{
    GreyImage grey;
    if (image.isNull()) return grey;
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    grey.width = g.width();
    grey.height = g.height();
    grey.dpi = int(std::lround(g.dotsPerMeterX() * 0.0254));
    grey.pixels.resize(std::size_t(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(grey.row(y), g.constScanLine(y), std::size_t(grey.width));
    return grey;
}

} // namespace vendrel
