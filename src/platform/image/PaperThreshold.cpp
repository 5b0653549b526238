#include "platform/image/PaperThreshold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vendrel {

namespace {

// The running lightest (or darkest) grey over windows of 2 * reach + 1
// pixels along a line, positions beyond its ends left out: prefix and
// suffix extremes of blocks as long as the window (van Herk, Gil and
// Werman), three comparisons a pixel whatever the reach.
template <typename Pick>
void runningExtreme(const std::uint8_t* in, std::ptrdiff_t inStep, int n, int reach, std::uint8_t neutral,
                    Pick pick, std::vector<std::uint8_t>& prefix, std::vector<std::uint8_t>& suffix,
                    std::uint8_t* out, std::ptrdiff_t outStep)
{
    const int k = 2 * reach + 1;
    const int padded = n + 2 * reach;
    const int blocks = (padded + k - 1) / k;
    const int length = blocks * k;
    prefix.assign(std::size_t(length), neutral);
    suffix.assign(std::size_t(length), neutral);
    auto at = [&](int i) { // padded position i
        const int j = i - reach;
        return j >= 0 && j < n ? in[j * inStep] : neutral;
    };
    for (int b = 0; b < length; b += k) {
        std::uint8_t running = neutral;
        for (int i = b; i < b + k; ++i)
            prefix[std::size_t(i)] = running = pick(running, at(i));
        running = neutral;
        for (int i = b + k - 1; i >= b; --i)
            suffix[std::size_t(i)] = running = pick(running, at(i));
    }
    for (int j = 0; j < n; ++j) // the window [j, j + k - 1] in padded positions
        out[j * outStep] = pick(suffix[std::size_t(j)], prefix[std::size_t(j + k - 1)]);
}

// One pass of a running extreme over the rows, then over the columns, of a
// width x height picture, into `out`.
template <typename Pick>
void extremeFilter(const std::uint8_t* in, int width, int height, int reach, std::uint8_t neutral, Pick pick,
                   std::uint8_t* out)
{
    std::vector<std::uint8_t> across(std::size_t(width) * std::size_t(height));
    std::vector<std::uint8_t> prefix, suffix;
    for (int y = 0; y < height; ++y)
        runningExtreme(in + std::size_t(y) * std::size_t(width), 1, width, reach, neutral, pick, prefix,
                       suffix, across.data() + std::size_t(y) * std::size_t(width), 1);
    for (int x = 0; x < width; ++x)
        runningExtreme(across.data() + x, width, height, reach, neutral, pick, prefix, suffix, out + x,
                       width);
}

PixelBox clipped(PixelBox box, int width, int height)
{
    return {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, width - 1),
            std::min(box.y1, height - 1)};
}

} // namespace

GreyImage paperAround(GreyView grey, PixelBox box, int reach)
{
    GreyImage paper;
    if (grey.isNull()) return paper;
    box = clipped(box, grey.width, grey.height);
    if (box.empty()) return paper;
    reach = std::max(reach, 1);
    // The closing needs the grey a reach beyond the box on every side.
    const PixelBox around =
        clipped({box.x0 - reach, box.y0 - reach, box.x1 + reach, box.y1 + reach}, grey.width, grey.height);
    const int w = around.x1 - around.x0 + 1, h = around.y1 - around.y0 + 1;
    std::vector<std::uint8_t> source(std::size_t(w) * std::size_t(h)), lightest(source.size()),
        closed(source.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(source.data() + std::size_t(y) * std::size_t(w), grey.row(around.y0 + y) + around.x0,
                    std::size_t(w));
    const auto lighter = [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); };
    const auto darker = [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); };
    extremeFilter(source.data(), w, h, reach, std::uint8_t(0), lighter, lightest.data());
    extremeFilter(lightest.data(), w, h, reach, std::uint8_t(255), darker, closed.data());

    paper.width = box.x1 - box.x0 + 1;
    paper.height = box.y1 - box.y0 + 1;
    paper.pixels.resize(std::size_t(paper.width) * std::size_t(paper.height));
    for (int y = 0; y < paper.height; ++y)
        std::memcpy(paper.row(y),
                    closed.data() + std::size_t(box.y0 - around.y0 + y) * std::size_t(w) +
                        (box.x0 - around.x0),
                    std::size_t(paper.width));
    return paper;
}

SheetRaster thresholdToLocalPaper(GreyView grey, int threshold, int reach, const std::vector<PixelBox>& boxes)
{
    if (grey.isNull()) return {};
    // Darker than this there is no paper to tell a mark from: a scanner's
    // black bed or lid, a fold's deep shadow.
    constexpr int LeastPaper = 64;
    SheetRaster raster(grey.width, grey.height, SheetRaster::White);
    for (PixelBox box : boxes) {
        box = clipped(box, grey.width, grey.height);
        const GreyImage paper = paperAround(grey, box, reach);
        if (paper.isNull()) continue;
        for (int y = 0; y < paper.height; ++y) {
            const std::uint8_t* g = grey.row(box.y0 + y) + box.x0;
            const std::uint8_t* p = paper.row(y);
            std::uint8_t* ink = raster.row(box.y0 + y) + box.x0;
            for (int x = 0; x < paper.width; ++x)
                ink[x] = p[x] >= LeastPaper && int(g[x]) * 255 < threshold * int(p[x]) ? SheetRaster::Black
                                                                                       : SheetRaster::White;
        }
    }
    return raster;
}

} // namespace vendrel
