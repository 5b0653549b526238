#include "platform/image/RasterConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Rows of a one-bit view unpacked to grey (0, 255) into one reused row: a
// row is valid until the next one is asked for.
class BitRows
{
public:
    explicit BitRows(BitView view) : m_view(view), m_row(std::size_t(view.width) + 8)
    {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) {
                const bool set = (b >> (7 - i)) & 1;
                m_greys[b][i] = (set != view.zeroIsBlack) ? 0 : 255;
            }
    }
    int width() const { return m_view.width; }
    int height() const { return m_view.height; }
    const std::uint8_t* operator()(int y)
    {
        const std::uint8_t* s = m_view.row(y);
        std::uint8_t* d = m_row.data();
        for (int i = 0, bytes = (m_view.width + 7) / 8; i < bytes; ++i, d += 8)
            std::memcpy(d, m_greys[s[i]], 8);
        return m_row.data();
    }

private:
    BitView m_view;
    std::vector<std::uint8_t> m_row;
    std::uint8_t m_greys[256][8];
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

// Area-averaging rescale of `rows` (a row source: width(), height(),
// operator()(y)); `takeRow(y, greyRow)` receives each target row. The
// vertical pass runs first, over whole source rows (plain loops the compiler
// vectorises), then the horizontal pass once per target row.
template <typename Rows, typename RowSink>
void rescaleRows(Rows& rows, const RescaleTarget& target, RowSink takeRow)
{
    const int sourceWidth = rows.width(), sourceHeight = rows.height();
    const int width = target.width, height = target.height;
    const double scaleX = target.sourcePerTarget > 0 ? target.sourcePerTarget : double(sourceWidth) / width;
    const double scaleY = target.sourcePerTarget > 0 ? target.sourcePerTarget : double(sourceHeight) / height;
    // Whole k x k blocks where one target pixel spans k source pixels (the
    // sizes may differ from k times by the rounding of the last block: a
    // 300-dpi A4 page of 2480 columns is 827 at 100 dpi).
    const int k = int(std::lround(scaleX));
    auto blocksFit = [k](int source, int target) { return std::abs(source - k * target) < k; };
    if (k >= 2 && k <= 16 && std::abs(scaleX - k) < 1e-3 && std::abs(scaleY - k) < 1e-3 &&
        blocksFit(sourceWidth, width) && blocksFit(sourceHeight, height)) {
        rescaleWholeBlocks(rows, width, height, k, takeRow);
        return;
    }
    const Taps across = areaTaps(sourceWidth, width, scaleX);
    const Taps down = areaTaps(sourceHeight, height, scaleY);
    std::vector<std::uint16_t> columnSums(sourceWidth);
    std::vector<std::uint32_t> sums(width);
    std::vector<std::uint8_t> out(width);
    for (int y = 0; y < height; ++y) {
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
        for (int x = 0; x < width; ++x)
            out[x] = std::uint8_t((sums[x] + 32768u) >> 16);
        takeRow(y, out.data());
    }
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
    SheetRaster raster(grey.width, grey.height);
    for (int y = 0; y < grey.height; ++y)
        thresholdRow(grey.row(y), grey.width, threshold, raster.row(y));
    return raster;
}

SheetRaster bitsToRaster(BitView bits)
{
    if (bits.isNull()) return {};
    SheetRaster raster(bits.width, bits.height);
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

template <typename Rows>
SheetRaster rescaleRowsToRaster(Rows& rows, const RescaleTarget& target, int threshold, GreyImage* greyCopy)
{
    const int width = target.width, height = target.height;
    if (greyCopy) {
        *greyCopy = GreyImage();
        greyCopy->width = width;
        greyCopy->height = height;
        greyCopy->pixels.resize(std::size_t(width) * height);
    }
    SheetRaster raster(width, height);
    auto take = [&](int y, const std::uint8_t* row) {
        thresholdRow(row, width, threshold, raster.row(y));
        if (greyCopy) std::memcpy(greyCopy->row(y), row, std::size_t(width));
    };
    if (width == rows.width() && height == rows.height()) {
        for (int y = 0; y < height; ++y)
            take(y, rows(y));
    } else {
        rescaleRows(rows, target, take);
    }
    return raster;
}

} // namespace

SheetRaster rescaleToRaster(GreyView grey, const RescaleTarget& target, int threshold, GreyImage* greyCopy)
{
    if (grey.isNull() || target.width <= 0 || target.height <= 0) return {};
    GreyRows rows{grey};
    return rescaleRowsToRaster(rows, target, threshold, greyCopy);
}

SheetRaster rescaleToRaster(BitView bits, const RescaleTarget& target, int threshold, GreyImage* greyCopy)
{
    if (bits.isNull() || target.width <= 0 || target.height <= 0) return {};
    BitRows rows(bits);
    return rescaleRowsToRaster(rows, target, threshold, greyCopy);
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
