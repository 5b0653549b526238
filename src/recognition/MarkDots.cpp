#include "recognition/MarkDecisionStages.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vendrel::markdecision {

namespace {

// Ink that lies about the middle of a bubble with less than this share of
// the spread (standard deviation) an even fill of the middle has, on both
// axes, and whose centre lies within this share of the middle's size of
// it, is a dot in the middle.
constexpr double kDotSpread = 0.85;
constexpr double kDotOffCentre = 0.15;
// A dot's core (its fourth darkest pixel) is inked plainly.
constexpr double kDotCoreInk = 0.4;
// The bands beyond the middle where a fill runs on to its outline: along
// each axis from this share of the half size to the next, within the
// third share of the other half size of the axis (clear of the printed
// outline, and of where a dot under setting 5's share reaches, a pixel or
// two off the middle and blurred).
constexpr double kRingFrom = 0.66, kRingTo = 0.86, kRingAcross = 0.35;
// A dot leaves those bands as the print leaves its place's unfilled
// bubbles; ink over that by this much (percent of black) is a fill. Grainy
// pencil fills taken for dots lay 20 % and more there; dots of up to 27 %
// of the bubble 12 % at most.
constexpr double kRingFillInk = 16;

// A dot in the middle of a bubble counts by the share of the bubble it
// covers. What is measured is the bubble's middle, under half its area: a
// fill or a hatch runs on beyond it, so its share of the middle stands for
// its share of the bubble, but a dot ends inside it, and its share of the
// middle would be twice its share of the bubble. A dot is told by its ink
// lying close about the middle on both axes; its area is its ink over the
// ink of its core, which the blur of the scan does not change.
void measureDot(const std::vector<Sample>& samples, double bubbleSamples, MeasuredBubble& b)
{
    if (b.columns < 3 || b.rows < 3 || bubbleSamples <= 0) return;
    const Sample* s = samples.data() + b.first;
    int core = 0;
    {
        std::array<int, 4> darkest{}; // the fourth darkest pixel stands for the core
        for (size_t i = 0; i < b.count; ++i) {
            const int v = s[i].raw;
            if (v <= darkest[3]) continue;
            darkest[3] = v;
            for (size_t k = 3; k > 0 && darkest[k] > darkest[k - 1]; --k)
                std::swap(darkest[k], darkest[k - 1]);
        }
        core = darkest[3];
    }
    if (core < int(kDotCoreInk * kInkScale)) return;
    const int least = core / 5;
    double mass = 0, sumX = 0, sumY = 0, sumXX = 0, sumYY = 0;
    for (int j = 0; j < b.rows; ++j)
        for (int i = 0; i < b.columns; ++i) {
            const int v = s[size_t(j) * size_t(b.columns) + size_t(i)].raw;
            if (v < least) continue;
            mass += v;
            sumX += double(v) * i;
            sumY += double(v) * j;
            sumXX += double(v) * i * i;
            sumYY += double(v) * j * j;
        }
    if (mass <= 0) return;
    const double meanX = sumX / mass, meanY = sumY / mass;
    const double spreadX = sumXX / mass - meanX * meanX, spreadY = sumYY / mass - meanY * meanY;
    // The spread of ink over the whole middle, on each axis.
    const double evenX = (double(b.columns) * b.columns - 1) / 12, evenY = (double(b.rows) * b.rows - 1) / 12;
    const bool nearMiddle = std::fabs(meanX - (b.columns - 1) / 2.0) <= kDotOffCentre * b.columns &&
                            std::fabs(meanY - (b.rows - 1) / 2.0) <= kDotOffCentre * b.rows;
    if (!nearMiddle || spreadX > kDotSpread * kDotSpread * evenX || spreadY > kDotSpread * kDotSpread * evenY)
        return;
    b.dotShare = std::min(100.0, 100.0 * mass / core / bubbleSamples);
}

// The mean ink (percent) of the four bands beyond the bubble's middle.
double ringInkOf(const GreyImage& grey, int black, const PageFields& page, const MeasuredBubble& b)
{
    const double rx = page.bubbleWidth / 2.0, ry = page.bubbleHeight / 2.0;
    const double range = std::max(b.paper - black, kLeastContrast);
    long sum = 0;
    int n = 0;
    const auto add = [&](double x0, double x1, double y0, double y1) {
        const int left = std::max(0, int(std::ceil(x0))),
                  right = std::min(grey.width - 1, int(std::floor(x1)));
        const int top = std::max(0, int(std::ceil(y0))),
                  bottom = std::min(grey.height - 1, int(std::floor(y1)));
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* g = grey.row(y);
            for (int x = left; x <= right; ++x) {
                sum += std::clamp(b.paper - int(g[x]), 0, int(range));
                ++n;
            }
        }
    };
    const double acrossX = kRingAcross * rx, acrossY = kRingAcross * ry;
    add(b.x + kRingFrom * rx, b.x + kRingTo * rx, b.y - acrossY, b.y + acrossY);
    add(b.x - kRingTo * rx, b.x - kRingFrom * rx, b.y - acrossY, b.y + acrossY);
    add(b.x - acrossX, b.x + acrossX, b.y + kRingFrom * ry, b.y + kRingTo * ry);
    add(b.x - acrossX, b.x + acrossX, b.y - kRingTo * ry, b.y - kRingFrom * ry);
    return n > 0 ? 100.0 * double(sum) / double(n) / range : 0;
}

} // namespace

void measureDots(const GreyImage& grey, int black, const PageFields& page, int cell, SheetBubbles& sheet)
{
    // The whole bubble, an ellipse, in samples.
    const double bubbleSamples =
        0.25 * 3.14159265358979 * page.bubbleWidth * page.bubbleHeight / (cell * cell);
    bool anyDot = false;
    for (MeasuredBubble& b : sheet.bubbles)
        if (b.count > 0) {
            measureDot(sheet.samples, bubbleSamples, b);
            anyDot = anyDot || b.dotShare >= 0;
        }
    // What the print leaves beyond the middle is measured on every bubble,
    // where there is a dot to tell from a fill.
    if (anyDot)
        for (MeasuredBubble& b : sheet.bubbles)
            b.ringInk = ringInkOf(grey, black, page, b);
}

void keepDotsInsideTheirBands(const std::vector<double>& ringPrint, SheetBubbles& sheet)
{
    for (MeasuredBubble& b : sheet.bubbles)
        if (b.dotShare >= 0 && b.ringInk - ringPrint[size_t(b.labelGroup)] >= kRingFillInk) b.dotShare = -1;
}

} // namespace vendrel::markdecision
