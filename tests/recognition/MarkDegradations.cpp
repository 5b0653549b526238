#include "MarkDegradations.h"

#include <algorithm>
#include <cmath>

namespace vendrel::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The share of a circle's area within `t` (0..1 of its radius) either side
// of a line through its centre.
double bandShare(double t)
{
    return 2 / kPi * (std::asin(t) + t * std::sqrt(1 - t * t));
}

// The half width of the band through the centre that covers `share` of a
// circle, as a share of its radius.
double bandHalfWidth(double share)
{
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bandShare(mid) < share ? low : high) = mid;
    }
    return (low + high) / 2;
}

} // namespace

bool bubbleCentreDots(const TestLayout& layout, int blockId, int column, int row, double& x, double& y)
{
    for (const BlockRow& b : layout.blocks)
        if (b.blockId == blockId) {
            x = b.boxX + (column - 1) * layout.sheet.spacingH;
            y = b.boxY + (row - 1) * layout.sheet.spacingV;
            return true;
        }
    return false;
}

std::vector<SheetDrawing::Stroke> hatchStrokes(const TestLayout& layout, const Hatch& hatch, int level)
{
    std::vector<SheetDrawing::Stroke> lines;
    double cx = 0, cy = 0;
    if (!bubbleCentreDots(layout, hatch.blockId, hatch.column, hatch.row, cx, cy)) return lines;
    // The bubble as a unit circle: u along the strokes, v across them, in
    // units of the bubble's half sizes; strokes stay half a width inside.
    const double halfW = layout.sheet.spacingH * layout.sheet.bubbleWidth / 200.0;
    const double halfH = layout.sheet.spacingV * layout.sheet.bubbleHeight / 200.0;
    const double a = hatch.angleDeg * kPi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double band = bandHalfWidth(std::clamp(hatch.coverage, 0.0, 1.0));
    const double radius = std::min(halfW, halfH); // dots per unit across the strokes (about)
    // Strokes spread evenly from one edge of the band to the other, no
    // further apart than the spacing.
    const double inset = std::min(band, hatch.strokeDots / 2 / radius);
    const double span = 2 * (band - inset);
    const int strokes = 1 + int(std::ceil(span * radius / hatch.spacingDots - 1e-9));
    for (int k = 0; k < strokes; ++k) {
        const double v = strokes == 1 ? 0.0 : -band + inset + span * k / (strokes - 1);
        const double reach = std::sqrt(std::max(0.0, 1 - v * v)) - inset;
        if (reach <= 0) continue;
        // From (-reach, v) to (reach, v) in the turned unit circle.
        auto at = [&](double u, double& x, double& y) {
            x = cx + (u * ca - v * sa) * halfW;
            y = cy + (u * sa + v * ca) * halfH;
        };
        SheetDrawing::Stroke s{0, 0, 0, 0, level, hatch.strokeDots};
        at(-reach, s.x0, s.y0);
        at(reach, s.x1, s.y1);
        lines.push_back(s);
    }
    return lines;
}

ColourPage drawInkedSheet(const SheetDrawing& drawing, const InkLayer& print, const InkLayer& pen,
                          const std::vector<TintedStain>& tinted)
{
    const bool colouredPen = pen.colour.isValid();
    // Everything but the print and a coloured pen, on the scan's paper.
    SheetDrawing rest = drawing;
    rest.outlineLevel = 255;
    if (colouredPen) {
        rest.marks.clear();
    } else {
        rest.strokes.insert(rest.strokes.end(), pen.strokes.begin(), pen.strokes.end());
    }
    const GreyImage base = drawSheet(rest);
    // A layer alone, as ink cover on white: same place, no paper, no noise.
    auto coverOf = [&drawing](std::vector<PencilMark> marks, std::vector<SheetDrawing::Stroke> strokes,
                              int outlineLevel, std::vector<SheetDrawing::Stain> stains = {}) {
        SheetDrawing layer = drawing;
        layer.marks = std::move(marks);
        layer.strokes = std::move(strokes);
        layer.outlineLevel = outlineLevel;
        layer.labels.level = -1;
        layer.stains = std::move(stains);
        layer.missingCorners = {1, 2, 3, 4};
        layer.scan.background = 255;
        layer.scan.outside = 255;
        layer.scan.noiseSigma = 0;
        layer.scan.speckleDensity = 0;
        return drawSheet(layer);
    };
    const GreyImage printCover = coverOf({}, print.strokes, drawing.outlineLevel);
    const GreyImage penCover = colouredPen ? coverOf(drawing.marks, pen.strokes, 255) : GreyImage{};
    std::vector<GreyImage> stainCovers;
    for (const TintedStain& stain : tinted)
        stainCovers.push_back(coverOf({}, {}, 255, {stain.shape}));

    ColourPage page;
    page.width = base.width;
    page.height = base.height;
    page.rgb.resize(size_t(page.width) * size_t(page.height) * 3);
    const int printInk[3] = {print.colour.red(), print.colour.green(), print.colour.blue()};
    const int penInk[3] = {pen.colour.red(), pen.colour.green(), pen.colour.blue()};
    // Ink filters the light: each layer takes away what its colour absorbs.
    auto filter = [](std::uint8_t cover, int ink) { return 1 - (255 - cover) / 255.0 * (1 - ink / 255.0); };
    for (size_t i = 0; i < base.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            double v = base.pixels[i] * filter(printCover.pixels[i], printInk[c]);
            if (colouredPen) v *= filter(penCover.pixels[i], penInk[c]);
            for (size_t t = 0; t < tinted.size(); ++t)
                v *= filter(stainCovers[t].pixels[i], c == 0   ? tinted[t].colour.red()
                                                      : c == 1 ? tinted[t].colour.green()
                                                               : tinted[t].colour.blue());
            page.rgb[3 * i + size_t(c)] = std::uint8_t(std::lround(v));
        }
    return page;
}

GreyImage greyScanOf(const ColourPage& page)
{
    GreyImage grey;
    grey.width = page.width;
    grey.height = page.height;
    grey.pixels.resize(size_t(page.width) * size_t(page.height));
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        const double luma =
            0.299 * page.rgb[3 * i] + 0.587 * page.rgb[3 * i + 1] + 0.114 * page.rgb[3 * i + 2];
        grey.pixels[i] = std::uint8_t(std::clamp(int(std::lround(luma)), 0, 255));
    }
    return grey;
}

namespace {

template <typename Scale> void rampOver(int width, int height, const UnevenLight& light, Scale scale)
{
    const int length = light.topToBottom ? height : width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double along = double(light.topToBottom ? y : x) / std::max(1, length - 1);
            scale(size_t(y) * size_t(width) + size_t(x),
                  light.brightest + (light.darkest - light.brightest) * along);
        }
}

} // namespace

void lightUnevenly(GreyImage& page, const UnevenLight& light)
{
    rampOver(page.width, page.height, light,
             [&](size_t i, double f) { page.pixels[i] = std::uint8_t(std::lround(page.pixels[i] * f)); });
}

void lightUnevenly(ColourPage& page, const UnevenLight& light)
{
    rampOver(page.width, page.height, light, [&](size_t i, double f) {
        for (size_t c = 0; c < 3; ++c)
            page.rgb[3 * i + c] = std::uint8_t(std::lround(page.rgb[3 * i + c] * f));
    });
}

} // namespace vendrel::testing
