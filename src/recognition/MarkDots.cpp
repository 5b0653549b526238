#include "recognition/MarkDecisionStages.h"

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

} // namespace

void measureDots(const PageFields& page, int cell, SheetBubbles& sheet)
{
    // The whole bubble, an ellipse, in samples.
    const double bubbleSamples =
        0.25 * 3.14159265358979 * page.bubbleWidth * page.bubbleHeight / (cell * cell);
    for (MeasuredBubble& b : sheet.bubbles)
        if (b.count > 0) measureDot(sheet.samples, bubbleSamples, b);
}

} // namespace vendrel::markdecision
