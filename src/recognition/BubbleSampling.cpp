#include "recognition/BubbleSampling.h"

#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

void bubbleCentre(const SheetTransform& transform, const PageFields& page, const TemplateRow& row, int column,
                  int rowInBlock, double& x, double& y)
{
    transform.map(row.boxX / 3.0 + page.hStep * (column - 1), row.boxY / 3.0 + page.vStep * (rowInBlock - 1),
                  x, y);
}

BubbleRect innerRect(const PageFields& page, double x, double y)
{
    const double w = page.bubbleWidth, h = page.bubbleHeight;
    const double halfW = std::max(0.3 * w, std::min(0.5 * w, 1.5));
    const double halfH = std::max(0.3 * h, std::min(0.5 * h, 1.5));
    return {roundEven(x - halfW), roundEven(y - halfH), roundEven(x + halfW), roundEven(y + halfH)};
}

int darknessPercent(long dark, long light)
{
    const long total = dark + light;
    if (total <= 0) return 0;
    return roundEven(100.0 * double(dark) / double(total));
}

BubbleState judgeBubble(int p, const MarkDecisionSettings& settings)
{
    if (p >= settings.threshold)
        return settings.upperThreshold == 0 || p <= settings.upperThreshold ? BubbleState::Marked
                                                                            : BubbleState::AboveUpper;
    return p >= settings.probableThreshold ? BubbleState::Probable : BubbleState::Faint;
}

namespace {

// Counts the dark pixels of the rectangle x0..x1, y0..y1 (inclusive);
// `darkInRow(y, x, length)` counts those of one row inside the raster, and
// the part of the rectangle outside the raster counts as light.
template <typename DarkInRow>
PixelCount countInRect(const SheetRaster& raster, int x0, int y0, int x1, int y1, DarkInRow darkInRow)
{
    PixelCount n;
    if (x1 < x0 || y1 < y0) return n;
    const long total = long(x1 - x0 + 1) * long(y1 - y0 + 1);
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, raster.width() - 1);
    const int cy0 = std::max(y0, 0), cy1 = std::min(y1, raster.height() - 1);
    long dark = 0;
    if (cx0 <= cx1) {
        const int len = cx1 - cx0 + 1;
        for (int y = cy0; y <= cy1; ++y)
            dark += darkInRow(y, cx0, len);
    }
    n.dark = dark;
    n.light = total - dark;
    return n;
}

} // namespace

PixelCount countDarkPixels(const SheetRaster& raster, int x0, int y0, int x1, int y1)
{
    return countInRect(raster, x0, y0, x1, y1, [&raster](int y, int x, int len) {
        long dark = 0;
        const std::uint8_t* p = raster.row(y) + x;
        const std::uint8_t* end = p + len;
        for (; p != end; ++p)
            dark += std::uint8_t(*p - SheetRaster::Black) < 2; // Black or Green
        return dark;
    });
}

PixelCount countDarkPixels(const SheetRaster& raster, const GreyImage& grey, int level, int x0, int y0,
                           int x1, int y1)
{
    if (grey.width != raster.width() || grey.height != raster.height())
        return countDarkPixels(raster, x0, y0, x1, y1);
    // A grey pixel is judged with the pixels around it (3 x 3, those inside
    // the rectangle): it is dark when most of them are below the level. So
    // the scanner's grain does not make an erasure dark in places nor a
    // light mark light, a speck of dust stays one pixel, and the printed
    // outline just outside the rectangle does not darken its edge.
    const int top = std::max(y0, 0), bottom = std::min(y1, grey.height - 1);
    return countInRect(raster, x0, y0, x1, y1, [&](int y, int x, int len) {
        long dark = 0;
        const std::uint8_t* p = raster.row(y) + x;
        const std::uint8_t* rows[3] = {grey.row(y) + x, y > top ? grey.row(y - 1) + x : nullptr,
                                       y < bottom ? grey.row(y + 1) + x : nullptr};
        const int rowCount = 1 + (rows[1] != nullptr) + (rows[2] != nullptr);
        for (int i = 0; i < len; ++i) {
            const int left = std::max(i - 1, 0), right = std::min(i + 1, len - 1);
            int below = 0;
            for (const std::uint8_t* row : rows)
                if (row)
                    for (int j = left; j <= right; ++j)
                        below += row[j] < level;
            const bool greyDark = 2 * below > rowCount * (right - left + 1);
            dark += (std::uint8_t(p[i] - SheetRaster::Black) < 2) | greyDark;
        }
        return dark;
    });
}

namespace {

// How far from this sheet's paper towards its ink a grey pixel must lie to be
// pencil. An erasure leaves about 0.12 of the way and the lightest pencil an
// operator's sheet is filled with about 0.25: the level sits between the two
// with room for a scanner's noise on either side.
constexpr double GreyMarkShare = 0.19;

} // namespace

int greyMarkLevel(const GreyImage& grey, const IndexMarks& marks)
{
    if (grey.isNull()) return 0;
    long histogram[256] = {};
    long samples = 0;
    for (int y = 0; y < grey.height; y += 4) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width; x += 4, ++samples)
            ++histogram[row[x]];
    }
    int paper = 255;
    for (long seen = 0, v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen * 2 >= samples) {
            paper = int(v);
            break;
        }
    }
    const int ink = indexMarkGrey(grey, marks);
    if (ink < 0 || paper - ink < 60) return 0;
    return paper - int(std::lround(GreyMarkShare * (paper - ink)));
}

int indexMarkGrey(const GreyImage& grey, const IndexMarks& marks)
{
    long sum = 0, n = 0;
    for (const CornerMark& c : marks.corners) {
        if (!c.found()) continue;
        const int cx = int(std::lround(c.centreX)), cy = int(std::lround(c.centreY));
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (x >= 0 && y >= 0 && x < grey.width && y < grey.height) {
                    sum += grey.row(y)[x];
                    ++n;
                }
    }
    return n > 0 ? int(sum / n) : -1;
}

void paintFilledRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink)
{
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, raster.width() - 1);
    const int cy0 = std::max(y0, 0), cy1 = std::min(y1, raster.height() - 1);
    if (cx0 > cx1) return;
    for (int y = cy0; y <= cy1; ++y)
        std::fill(raster.row(y) + cx0, raster.row(y) + cx1 + 1, std::uint8_t(ink));
}

void paintRectOutline(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink)
{
    for (int x = x0; x <= x1; ++x) {
        raster.set(x, y0, ink);
        raster.set(x, y1, ink);
    }
    for (int y = y0; y <= y1; ++y) {
        raster.set(x0, y, ink);
        raster.set(x1, y, ink);
    }
}

void paintHatchedRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink)
{
    // A diagonal cross every fourth pixel: the pixels where x + y or x - y is
    // a multiple of 4, written straight into the rows.
    const int cx0 = std::max(x0 + 1, 0), cx1 = std::min(x1 - 1, raster.width() - 1);
    const int cy0 = std::max(y0 + 1, 0), cy1 = std::min(y1 - 1, raster.height() - 1);
    for (int y = cy0; y <= cy1 && cx0 <= cx1; ++y) {
        std::uint8_t* row = raster.row(y);
        const int phases[2] = {((-y) % 4 + 4) % 4, y % 4};
        for (int phase : phases) {
            int x = cx0 + ((phase - cx0 % 4) + 4) % 4;
            for (; x <= cx1; x += 4)
                row[x] = std::uint8_t(ink);
        }
    }
    paintRectOutline(raster, x0, y0, x1, y1, ink);
}

} // namespace vendrel
