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

struct Taps
{
    int maxTaps = 0;
    std::vector<int> first;             // first source index of each target pixel
    std::vector<int> count;             // number of source pixels it takes
    std::vector<std::uint16_t> weights; // maxTaps per target pixel
};

Taps areaTaps(int sourceLength, int targetLength)
{
    Taps taps;
    const double scale = double(sourceLength) / double(targetLength);
    taps.maxTaps = int(std::ceil(scale)) + 1;
    taps.first.resize(targetLength);
    taps.count.resize(targetLength);
    taps.weights.assign(std::size_t(targetLength) * taps.maxTaps, 0);
    std::vector<double> exact(taps.maxTaps);
    for (int i = 0; i < targetLength; ++i) {
        const double from = i * scale;
        const double to = std::min(double(sourceLength), (i + 1) * scale);
        int first = std::min(int(std::floor(from)), sourceLength - 1);
        int last = std::max(first, std::min(int(std::ceil(to)) - 1, sourceLength - 1));
        // Pixels touched by less than a rounding error add nothing.
        while (last > first && to - last < 1e-9)
            --last;
        const int n = std::min(last - first + 1, taps.maxTaps);
        double total = 0;
        for (int t = 0; t < n; ++t) {
            const double lo = std::max(from, double(first + t));
            const double hi = std::min(to, double(first + t + 1));
            exact[t] = std::max(0.0, hi - lo);
            total += exact[t];
        }
        std::uint16_t* w = &taps.weights[std::size_t(i) * taps.maxTaps];
        int sum = 0;
        int largest = 0;
        for (int t = 0; t < n; ++t) {
            w[t] = std::uint16_t(std::lround(exact[t] / total * WeightOne));
            sum += w[t];
            if (w[t] > w[largest]) largest = t;
        }
        w[largest] = std::uint16_t(w[largest] + (WeightOne - sum));
        taps.first[i] = first;
        taps.count[i] = n;
    }
    return taps;
}

void resampleRow(const std::uint8_t* source, const Taps& taps, std::uint32_t* out)
{
    const int n = int(taps.first.size());
    const std::uint16_t* w = taps.weights.data();
    for (int i = 0; i < n; ++i, w += taps.maxTaps) {
        const std::uint8_t* s = source + taps.first[i];
        std::uint32_t sum = 0;
        for (int t = 0, c = taps.count[i]; t < c; ++t)
            sum += std::uint32_t(s[t]) * w[t];
        out[i] = sum;
    }
}

// Target pixels that are the mean of whole k x k source blocks: sums through
// a table from block sum to rounded grey.
template <typename RowSink>
void rescaleWholeBlocks(GreyView grey, int width, int height, int k, RowSink takeRow)
{
    const int area = k * k;
    std::vector<std::uint8_t> greyOfSum(std::size_t(255 * area + 1));
    for (int s = 0; s <= 255 * area; ++s)
        greyOfSum[s] = std::uint8_t((s + area / 2) / area);
    std::vector<std::uint32_t> sums(width);
    std::vector<std::uint8_t> out(width);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < k; ++dy) {
            const std::uint8_t* s = grey.row(y * k + dy);
            std::uint32_t* a = sums.data();
            if (k == 2) {
                for (int x = 0; x < width; ++x, s += 2)
                    a[x] += std::uint32_t(s[0]) + s[1];
            } else if (k == 3) {
                for (int x = 0; x < width; ++x, s += 3)
                    a[x] += std::uint32_t(s[0]) + s[1] + s[2];
            } else {
                for (int x = 0; x < width; ++x)
                    for (int dx = 0; dx < k; ++dx)
                        a[x] += *s++;
            }
        }
        for (int x = 0; x < width; ++x)
            out[x] = greyOfSum[sums[x]];
        takeRow(y, out.data());
    }
}

// Area-averaging rescale; `takeRow(y, greyRow)` receives each target row.
template <typename RowSink> void rescaleRows(GreyView grey, int width, int height, RowSink takeRow)
{
    if (grey.width % width == 0 && grey.height % height == 0 && grey.width / width == grey.height / height) {
        rescaleWholeBlocks(grey, width, height, grey.width / width, takeRow);
        return;
    }
    const Taps across = areaTaps(grey.width, width);
    const Taps down = areaTaps(grey.height, height);
    // The last two resampled source rows are kept: neighbouring target rows
    // share their boundary rows.
    std::vector<std::uint32_t> cache[2] = {std::vector<std::uint32_t>(width),
                                           std::vector<std::uint32_t>(width)};
    int cachedRow[2] = {-1, -1};
    int nextSlot = 0;
    auto resampled = [&](int sourceRow) -> const std::uint32_t* {
        for (int c = 0; c < 2; ++c)
            if (cachedRow[c] == sourceRow) return cache[c].data();
        const int slot = nextSlot;
        nextSlot ^= 1;
        resampleRow(grey.row(sourceRow), across, cache[slot].data());
        cachedRow[slot] = sourceRow;
        return cache[slot].data();
    };
    std::vector<std::uint32_t> sums(width);
    std::vector<std::uint8_t> out(width);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const std::uint16_t* w = &down.weights[std::size_t(y) * down.maxTaps];
        for (int t = 0; t < down.count[y]; ++t) {
            const std::uint32_t* h = resampled(down.first[y] + t);
            const std::uint32_t wt = w[t];
            std::uint32_t* a = sums.data();
            for (int x = 0; x < width; ++x)
                a[x] += wt * h[x];
        }
        for (int x = 0; x < width; ++x)
            out[x] = std::uint8_t((sums[x] + 32768u) >> 16);
        takeRow(y, out.data());
    }
}

void thresholdRow(const std::uint8_t* grey, int width, int threshold, std::uint8_t* ink)
{
    const int t = threshold;
    for (int x = 0; x < width; ++x)
        ink[x] = grey[x] < t ? SheetRaster::Black : SheetRaster::White;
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
    const SheetRaster raster = bitsToRaster(bits);
    grey.width = bits.width;
    grey.height = bits.height;
    grey.pixels.resize(std::size_t(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* s = raster.row(y);
        std::uint8_t* d = grey.row(y);
        for (int x = 0; x < grey.width; ++x)
            d[x] = s[x] == SheetRaster::Black ? 0 : 255;
    }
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
    rescaleRows(grey, width, height,
                [&](int y, const std::uint8_t* row) { std::memcpy(result.row(y), row, std::size_t(width)); });
    return result;
}

SheetRaster rescaleToRaster(GreyView grey, int width, int height, int threshold, GreyImage* greyCopy)
{
    if (grey.isNull() || width <= 0 || height <= 0) return {};
    if (greyCopy) {
        *greyCopy = GreyImage();
        greyCopy->width = width;
        greyCopy->height = height;
        greyCopy->pixels.resize(std::size_t(width) * height);
    }
    SheetRaster raster(width, height);
    if (width == grey.width && height == grey.height) {
        for (int y = 0; y < height; ++y) {
            thresholdRow(grey.row(y), width, threshold, raster.row(y));
            if (greyCopy) std::memcpy(greyCopy->row(y), grey.row(y), std::size_t(width));
        }
        return raster;
    }
    rescaleRows(grey, width, height, [&](int y, const std::uint8_t* row) {
        thresholdRow(row, width, threshold, raster.row(y));
        if (greyCopy) std::memcpy(greyCopy->row(y), row, std::size_t(width));
    });
    return raster;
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
