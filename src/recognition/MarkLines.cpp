#include "recognition/MarkDecisionStages.h"

#include "recognition/BubbleSampling.h"
#include "recognition/MarkDecisionSettings.h"

#include <cmath>
#include <optional>

namespace vendrel::markdecision {

namespace {

// A line through a bubble (a scanner's streak) is at most this share of
// the bubble wide; where it crosses a gap, the rest of the gap is lighter
// than this; its two crossings lie at most this many pixels apart.
constexpr double kLineWidth = 0.45;
// A fold's crease is up to 10 dots wide at 300 dpi (a third of a bubble as
// the designer prints them), half as wide again once a 200-dpi scan blurs
// it and the working resolution halves it: at any angle, where it must run
// on straight through both rings of gaps, a line is taken up to this share
// of the bubble wide. Its shadow, lighter than half its ink, is not part of
// its width.
constexpr double kCreaseWidth = 0.75;
constexpr double kLineSideInk = 0.2;
constexpr double kLineBend = 2;
// A line is inked plainly at its middle.
constexpr double kLineInk = 0.4;
// How much darker than the line alone a bubble it covers is where a fill
// lies under the line too.
constexpr double kFillOverLine = 0.1;

// The ink across a gap beside a bubble: `count` points from (x, y) on, a
// pixel apart along (dx, dy), each the ink of the pixel there.
void inkAlong(const GreyImage& grey, int paper, int black, double x, double y, double dx, double dy,
              int count, std::vector<double>& ink)
{
    ink.assign(size_t(std::max(0, count)), 0);
    const double perLevel = 1.0 / std::max(paper - black, kLeastContrast);
    for (int i = 0; i < count; ++i) {
        const int px = int(std::lround(x + i * dx)), py = int(std::lround(y + i * dy));
        if (px < 0 || py < 0 || px >= grey.width || py >= grey.height) continue;
        ink[size_t(i)] = (paper - grey.row(py)[px]) * perLevel;
    }
}

// Where a narrow line crosses a run of ink across a gap: its middle, in
// points from the run's start (-1 when there is none), and its width. A
// line is plainly inked, far narrower than the bubble, with paper on
// either side.
struct LineCrossing
{
    double middle = -1, width = 0, ink = 0;
};
LineCrossing lineInGap(const std::vector<double>& ink, double widest)
{
    const int n = int(ink.size());
    if (n < 5) return {};
    const int peak = int(std::max_element(ink.begin(), ink.end()) - ink.begin());
    if (ink[size_t(peak)] < kLineInk) return {};
    const double half = ink[size_t(peak)] / 2;
    int from = peak, to = peak;
    while (from > 0 && ink[size_t(from - 1)] >= half)
        --from;
    while (to + 1 < n && ink[size_t(to + 1)] >= half)
        ++to;
    if (from == 0 || to == n - 1 || to - from + 1 > widest) return {};
    // Paper on either side of it, over the rest of the run.
    for (int i = 0; i < n; ++i)
        if ((i < from - 1 || i > to + 1) && ink[size_t(i)] >= kLineSideInk) return {};
    double mass = 0, sum = 0;
    for (int i = from; i <= to; ++i) {
        mass += ink[size_t(i)];
        sum += ink[size_t(i)] * i;
    }
    return {sum / mass, double(to - from + 1), ink[size_t(peak)]};
}

// Where a line crosses the gap `steps` grid steps from a bubble (down: the
// gap below, negative above; across: right, negative left), in the
// picture's pixels across the line (x of a line down, y of one across).
struct GapLine
{
    double across = -1, halfWidth = 0, ink = 0;
    bool found() const { return across >= 0; }
};
GapLine lineInGapBeside(const GreyImage& grey, int black, const PageFields& page,
                        const SheetTransform& transform, const MeasuredBubble& b, bool down, double steps,
                        std::vector<double>& ink)
{
    double x = 0, y = 0;
    transform.map(b.u + (down ? 0 : steps * page.hStep), b.v + (down ? steps * page.vStep : 0), x, y);
    const double reach = down ? page.bubbleWidth / 2 : page.bubbleHeight / 2;
    const double ax = down ? 1 : 0, ay = down ? 0 : 1;
    inkAlong(grey, b.paper, black, x - reach * ax, y - reach * ay, ax, ay, int(2 * reach) + 1, ink);
    const LineCrossing at = lineInGap(ink, std::max(2.0, kLineWidth * 2 * reach));
    if (at.middle < 0) return {};
    return {(down ? x : y) - reach + at.middle, at.width / 2, at.ink};
}

// Whether any of a bubble's pixels is inked like a line's middle: only
// then is a line looked for through it.
bool crossedByInk(const std::vector<Sample>& samples, const MeasuredBubble& b)
{
    const int lineUnits = int(std::lround(kLineInk * kInkScale));
    for (size_t i = b.first; i < b.first + b.count; ++i)
        if (samples[i].raw >= lineUnits) return true;
    return false;
}

// A line at any angle is looked for in two rings of gaps round a bubble,
// the rectangles half a grid step and a step and a half out from its
// middle, where no bubble lies: it crosses the near ring on two sides of
// the bubble, passes through the bubble, and crosses the far ring where it
// runs on straight, within this many layout pixels, at least this share
// of its ink at the near ring.
constexpr double kNearRing = 0.5, kFarRing = 1.5;
constexpr double kFarRingBend = 1.5;
constexpr double kFarRingInk = 0.5;

// Ink along a ring of gaps, a picture pixel apart, each with its place on
// the layout.
struct RingPoint
{
    double u = 0, v = 0, ink = 0;
    bool acrossSide = true; // on a side that runs across (top or bottom)
};

double inkAt(const GreyImage& grey, int paper, double perLevel, const SheetTransform& transform, double u,
             double v)
{
    double x = 0, y = 0;
    transform.map(u, v, x, y);
    const int px = int(std::lround(x)), py = int(std::lround(y));
    if (px < 0 || py < 0 || px >= grey.width || py >= grey.height) return 0;
    return (paper - grey.row(py)[px]) * perLevel;
}

void inkRound(const GreyImage& grey, int paper, double perLevel, const SheetTransform& transform,
              const PageFields& page, const MeasuredBubble& b, double steps, std::vector<RingPoint>& ring)
{
    ring.clear();
    const double halfU = steps * page.hStep, halfV = steps * page.vStep;
    const double spacing = 1 / std::max(1.0, page.scale);
    // Clockwise from the top left corner.
    const double corners[5][2] = {
        {-halfU, -halfV}, {halfU, -halfV}, {halfU, halfV}, {-halfU, halfV}, {-halfU, -halfV}};
    for (int side = 0; side < 4; ++side) {
        const double u0 = corners[side][0], v0 = corners[side][1];
        const double du = corners[side + 1][0] - u0, dv = corners[side + 1][1] - v0;
        const int n = std::max(1, int(std::hypot(du, dv) / spacing));
        for (int k = 0; k < n; ++k) {
            const double u = b.u + u0 + du * k / n, v = b.v + v0 + dv * k / n;
            ring.push_back({u, v, inkAt(grey, paper, perLevel, transform, u, v), side % 2 == 0});
        }
    }
}

// Where a narrow line crosses a ring: its middle on the layout, the length
// of ring it covers (layout pixels) and its ink.
struct RingCrossing
{
    double u = 0, v = 0, length = 0, ink = 0;
    bool acrossSide = true;
};

void crossingsOf(const std::vector<RingPoint>& ring, double longest, double spacing,
                 std::vector<RingCrossing>& crossings)
{
    crossings.clear();
    const int n = int(ring.size());
    const auto at = [&](int i) -> const RingPoint& { return ring[size_t((i % n + n) % n)]; };
    for (int i = 0; i < n; ++i) {
        const double peak = ring[size_t(i)].ink;
        if (peak < kLineInk || peak <= at(i - 1).ink || peak < at(i + 1).ink) continue;
        int from = i, to = i;
        while (to - from < n && at(from - 1).ink >= peak / 2)
            --from;
        while (to - from < n && at(to + 1).ink >= peak / 2)
            ++to;
        const double length = (to - from + 1) * spacing;
        if (length > longest) continue;
        double mass = 0, u = 0, v = 0;
        for (int k = from; k <= to; ++k) {
            mass += at(k).ink;
            u += at(k).ink * at(k).u;
            v += at(k).ink * at(k).v;
        }
        crossings.push_back({u / mass, v / mass, length, peak, ring[size_t(i)].acrossSide});
        // A flat top is one crossing.
        if (to >= n) break;
        i = std::max(i, to);
    }
}

// Where a line from (u, v) along (du, dv) leaves the rectangle `halfU` by
// `halfV` round (cu, cv); whether that side runs across.
bool leaveRectangle(double cu, double cv, double halfU, double halfV, double u, double v, double du,
                    double dv, double& outU, double& outV)
{
    const double tu = du != 0 ? ((du > 0 ? cu + halfU : cu - halfU) - u) / du : 1e300;
    const double tv = dv != 0 ? ((dv > 0 ? cv + halfV : cv - halfV) - v) / dv : 1e300;
    const double t = std::min(tu, tv);
    outU = u + t * du;
    outV = v + t * dv;
    return tv <= tu;
}

// Whether a line crossing the far ring near (u, v) is there: a narrow
// peak of at least `least` ink within kFarRingBend of it along that ring's
// side. Its middle goes to (u, v).
bool lineAtFarRing(const GreyImage& grey, int paper, double perLevel, const SheetTransform& transform,
                   double spacing, double longest, double least, bool acrossSide, double& u, double& v,
                   std::vector<double>& ink)
{
    const double reach = kFarRingBend + longest;
    const int n = 2 * int(reach / spacing) + 1;
    const double su = acrossSide ? spacing : 0, sv = acrossSide ? 0 : spacing;
    const double u0 = u - su * (n / 2), v0 = v - sv * (n / 2);
    ink.resize(size_t(n));
    for (int k = 0; k < n; ++k)
        ink[size_t(k)] = inkAt(grey, paper, perLevel, transform, u0 + k * su, v0 + k * sv);
    const int middle = n / 2, bend = int(kFarRingBend / spacing);
    const int peak =
        int(std::max_element(ink.begin() + (middle - bend), ink.begin() + (middle + bend + 1)) - ink.begin());
    if (ink[size_t(peak)] < least) return false;
    int from = peak, to = peak;
    while (from > 0 && ink[size_t(from - 1)] >= ink[size_t(peak)] / 2)
        --from;
    while (to + 1 < n && ink[size_t(to + 1)] >= ink[size_t(peak)] / 2)
        ++to;
    if (from == 0 || to == n - 1 || (to - from + 1) * spacing > longest) return false;
    double mass = 0, sum = 0;
    for (int k = from; k <= to; ++k) {
        mass += ink[size_t(k)];
        sum += ink[size_t(k)] * k;
    }
    u = u0 + su * sum / mass;
    v = v0 + sv * sum / mass;
    return true;
}

// A line at any angle through a bubble, running on through both rings of
// gaps on either side of it: its two crossings of the far ring, on the
// layout, and its width across (layout pixels).
struct LayoutLine
{
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0, width = 0, ink = 0;
};
std::optional<LayoutLine> lineAtAnyAngle(const GreyImage& grey, int black, const PageFields& page,
                                         const SheetTransform& transform, const MeasuredBubble& b,
                                         std::vector<RingPoint>& ring, std::vector<RingCrossing>& near,
                                         std::vector<double>& ink)
{
    const double scale = std::max(1.0, page.scale);
    const double spacing = 1 / scale;
    const double bubbleW = page.bubbleWidth / scale, bubbleH = page.bubbleHeight / scale;
    const double smaller = std::min(bubbleW, bubbleH);
    const double widest = kCreaseWidth * smaller;
    const double perLevel = 1.0 / std::max(b.paper - black, kLeastContrast);
    inkRound(grey, b.paper, perLevel, transform, page, b, kNearRing, ring);
    // A line grazing a side covers a long stretch of it; one steeper than
    // this to the side is still looked at.
    crossingsOf(ring, 4 * widest, spacing, near);
    if (near.size() < 2) return std::nullopt;
    for (size_t i = 0; i < near.size(); ++i)
        for (size_t k = i + 1; k < near.size(); ++k) {
            const RingCrossing &a = near[i], &c = near[k];
            const double du = c.u - a.u, dv = c.v - a.v, length = std::hypot(du, dv);
            if (length < smaller) continue;
            const double ux = du / length, uy = dv / length;
            // Through the bubble: no farther from its middle than its edge across the line.
            const double edge = std::hypot(bubbleW * uy, bubbleH * ux) / 2;
            if (std::fabs((b.u - a.u) * -uy + (b.v - a.v) * ux) > edge) continue;
            // Its width across the line, from the stretch of each side it covers.
            const auto across = [&](const RingCrossing& x) {
                return x.length * (x.acrossSide ? std::fabs(uy) : std::fabs(ux));
            };
            const double width = std::max(across(a), across(c));
            if (width > widest) continue;
            const double least = kFarRingInk * std::min(a.ink, c.ink);
            LayoutLine line;
            line.width = width;
            line.ink = std::max(a.ink, c.ink);
            const double farU = kFarRing * page.hStep, farV = kFarRing * page.vStep;
            const bool firstAcross =
                leaveRectangle(b.u, b.v, farU, farV, a.u, a.v, -ux, -uy, line.u0, line.v0);
            // The stretch of a side the line covers where it crosses it, with
            // a pixel to spare at either end.
            const auto stretch = [&](bool acrossSide) {
                return 1.5 * width / std::max(0.1, acrossSide ? std::fabs(uy) : std::fabs(ux)) + 2 * spacing;
            };
            if (!lineAtFarRing(grey, b.paper, perLevel, transform, spacing, stretch(firstAcross), least,
                               firstAcross, line.u0, line.v0, ink))
                continue;
            const bool secondAcross =
                leaveRectangle(b.u, b.v, farU, farV, c.u, c.v, ux, uy, line.u1, line.v1);
            if (!lineAtFarRing(grey, b.paper, perLevel, transform, spacing, stretch(secondAcross), least,
                               secondAcross, line.u1, line.v1, ink))
                continue;
            return line;
        }
    return std::nullopt;
}

// A line is left out of a bubble: every sample it touches takes the ink of
// the nearest samples clear of it on either side, across the line (a fill
// on both sides fills it, paper on both leaves paper), and the bubble is
// measured again. A sample with nothing clear of the line across it takes
// the middle ink of the rest of the bubble; where the line covers all of
// it, its samples keep their ink and are counted (MeasuredBubble::lineHidden).
void leaveOutLine(std::vector<Sample>& samples, MeasuredBubble& b, int cell)
{
    const double nx = -b.lineDy, ny = b.lineDx;
    const double touch = b.lineHalfWidth + 0.5 * cell * (1 + std::fabs(nx) + std::fabs(ny));
    const auto distance = [&](int i, int j) {
        const double x = b.left + i * cell + (cell - 1) / 2.0, y = b.top + j * cell + (cell - 1) / 2.0;
        return (x - b.lineX) * nx + (y - b.lineY) * ny;
    };
    std::vector<Sample> own(samples.begin() + std::ptrdiff_t(b.first),
                            samples.begin() + std::ptrdiff_t(b.first + b.count));
    const auto at = [&](int i, int j) -> Sample& { return own[size_t(j) * size_t(b.columns) + size_t(i)]; };
    // The middle ink of the bubble clear of the line, for a sample with
    // nothing clear of it across the line (a steep line near the edge).
    std::vector<std::int16_t> clear;
    for (int j = 0; j < b.rows; ++j)
        for (int i = 0; i < b.columns; ++i)
            if (std::fabs(distance(i, j)) > touch) clear.push_back(at(i, j).raw);
    std::int16_t clearMiddle = 0;
    if (!clear.empty()) {
        const auto middle = clear.begin() + std::ptrdiff_t(clear.size() / 2);
        std::nth_element(clear.begin(), middle, clear.end());
        clearMiddle = *middle;
    }
    long hidden = 0, touched = 0;
    for (int j = 0; j < b.rows; ++j)
        for (int i = 0; i < b.columns; ++i) {
            const double d = distance(i, j);
            if (std::fabs(d) > touch) continue;
            ++touched;
            long sum = 0;
            int found = 0;
            for (const double side : {-1.0, 1.0}) {
                // Across the line, half a sample at a time, to the first sample clear of it.
                const double x = b.left + i * cell + (cell - 1) / 2.0,
                             y = b.top + j * cell + (cell - 1) / 2.0;
                for (double t = 0.5 * cell;; t += 0.5 * cell) {
                    const double sx = x + side * t * nx, sy = y + side * t * ny;
                    const int si = int(std::floor((sx - b.left) / cell)),
                              sj = int(std::floor((sy - b.top) / cell));
                    if (si < 0 || sj < 0 || si >= b.columns || sj >= b.rows) break;
                    if (std::fabs(distance(si, sj)) <= touch) continue;
                    sum += samples[b.first + size_t(sj) * size_t(b.columns) + size_t(si)].raw;
                    ++found;
                    break;
                }
            }
            if (found > 0)
                at(i, j).raw = std::int16_t(sum / found);
            else if (!clear.empty())
                at(i, j).raw = clearMiddle;
            else
                ++hidden;
        }
    if (touched == 0) return;
    std::copy(own.begin(), own.end(), samples.begin() + std::ptrdiff_t(b.first));
    b.lineHidden = 100.0 * double(hidden) / double(b.count);
    remeasureBubble(samples, b);
}

// The share (percent) of a bubble's samples beside the line through it,
// clear of the samples it touches by one more, that are inked plainly; -1
// where the line leaves none beside it.
double plainShareBesideLine(const std::vector<Sample>& samples, const MeasuredBubble& b, int cell)
{
    const double nx = -b.lineDy, ny = b.lineDx;
    const double clear = b.lineHalfWidth + 0.5 * cell * (std::fabs(nx) + std::fabs(ny)) + cell;
    const int plainUnits = int(std::lround(kPlainPixelInk * kInkScale));
    long beside = 0, plain = 0;
    for (int j = 0; j < b.rows; ++j)
        for (int i = 0; i < b.columns; ++i) {
            const double x = b.left + i * cell + (cell - 1) / 2.0, y = b.top + j * cell + (cell - 1) / 2.0;
            if (std::fabs((x - b.lineX) * nx + (y - b.lineY) * ny) <= clear) continue;
            ++beside;
            plain += samples[b.first + size_t(j) * size_t(b.columns) + size_t(i)].smooth >= plainUnits;
        }
    return beside > 0 ? 100.0 * double(plain) / double(beside) : -1;
}

} // namespace

// Step 2 too: a straight line through a bubble that runs on past it, a
// scanner's streak, a ruled line, a fold or a crease, which a person sees
// as a line and not as a mark, and looks past for what lies under it. Down
// or across it runs on through the gaps beside the bubble, in one place;
// where it ends inside a bubble, it runs on through the next gap beyond
// the one it crosses. At any other angle it crosses both rings of gaps
// round the bubble on either side, straight. Only bubbles with plain ink
// are looked at; each is measured again with the line left out.
bool findLines(const GreyImage& grey, int black, int cell, const PageFields& page,
               const SheetTransform& transform, SheetBubbles& sheet)
{
    std::vector<double> ink;
    std::vector<RingPoint> ring;
    std::vector<RingCrossing> near;
    const auto aligned = [](const GapLine& a, const GapLine& b) {
        return a.found() && b.found() && std::fabs(a.across - b.across) <= kLineBend;
    };
    bool any = false;
    for (MeasuredBubble& b : sheet.bubbles) {
        if (b.count == 0 || !crossedByInk(sheet.samples, b)) continue;
        for (const bool down : {true, false}) {
            const GapLine before = lineInGapBeside(grey, black, page, transform, b, down, -0.5, ink);
            const GapLine after = lineInGapBeside(grey, black, page, transform, b, down, 0.5, ink);
            GapLine line;
            if (aligned(before, after))
                line = before;
            else if (before.found() &&
                     aligned(before, lineInGapBeside(grey, black, page, transform, b, down, -1.5, ink)))
                line = before;
            else if (after.found() &&
                     aligned(after, lineInGapBeside(grey, black, page, transform, b, down, 1.5, ink)))
                line = after;
            if (!line.found()) continue;
            const double halfWidth = std::max(before.halfWidth, after.halfWidth);
            const double across =
                before.found() && after.found() ? (before.across + after.across) / 2 : line.across;
            b.lineX = down ? across : b.x;
            b.lineY = down ? b.y : across;
            b.lineDx = down ? 0 : 1;
            b.lineDy = down ? 1 : 0;
            b.lineHalfWidth = halfWidth;
            b.lineInk = std::max(before.ink, after.ink);
            break;
        }
        if (!b.hasLine()) {
            const std::optional<LayoutLine> line =
                lineAtAnyAngle(grey, black, page, transform, b, ring, near, ink);
            if (!line) continue;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            transform.map(line->u0, line->v0, x0, y0);
            transform.map(line->u1, line->v1, x1, y1);
            const double length = std::hypot(x1 - x0, y1 - y0);
            if (length <= 0) continue;
            b.lineX = x0;
            b.lineY = y0;
            b.lineDx = (x1 - x0) / length;
            b.lineDy = (y1 - y0) / length;
            b.lineHalfWidth = line->width * std::max(1.0, page.scale) / 2;
            b.lineInk = line->ink;
        }
        leaveOutLine(sheet.samples, b, cell);
        any = true;
    }
    return any;
}

// A line's own pixels, and half a pixel either side of it that the scan's
// blur darkens, are left out; what lies beside them is the bubble's own. A
// fold across a small bubble may leave a third of it or less. Where it
// leaves less than this share, nothing is told.
constexpr double kBesideLineMargin = 0.5;
constexpr double kLeastBesideLine = 0.25;

void measureBlackBesideLines(const SheetRaster& raster, const PageFields& page, SheetBubbles& sheet)
{
    for (MeasuredBubble& b : sheet.bubbles) {
        if (!b.hasLine()) continue;
        const double nx = -b.lineDy, ny = b.lineDx;
        const double clear = b.lineHalfWidth + kBesideLineMargin;
        const BubbleRect inner = innerRect(page, b.x, b.y);
        long beside = 0, dark = 0, all = 0;
        for (int y = inner.y0; y <= inner.y1; ++y)
            for (int x = inner.x0; x <= inner.x1; ++x) {
                ++all;
                if (std::fabs((x - b.lineX) * nx + (y - b.lineY) * ny) <= clear) continue;
                ++beside;
                dark += raster.isDark(x, y);
            }
        b.blackBesideLine = all > 0 && double(beside) >= kLeastBesideLine * double(all)
                                ? 100.0 * double(dark) / double(beside)
                                : -1;
    }
}

// Step 6 too: a line is not a mark. A bubble marked, but with a straight
// line through it that runs on through the gaps on either side, is judged
// by its ink beside the line: inked plainly there over setting 5's share,
// it is the mark it was; else the line alone marked it, which a person
// doubts: probable with a probable band, no mark without one.
void markLines(const SheetBubbles& sheet, int cell, const MarkDecisionSettings& settings,
               std::vector<BubbleJudgement>& judgements)
{
    const bool probableBand = settings.probableThreshold < settings.threshold;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        if (!b.hasLine() || (j.state != BubbleState::Marked && j.state != BubbleState::AboveUpper)) continue;
        const double beside = plainShareBesideLine(sheet.samples, b, cell);
        if (std::max(beside, 0.0) >= settings.threshold) continue;
        // A line as wide as the bubble (a dog-ear's crease in a small
        // bubble) leaves nothing beside it to judge by; a fill under it is
        // darker than the line alone where it crosses the gaps.
        if (beside < 0 && b.ink >= b.lineInk + kFillOverLine) continue;
        j.state = probableBand ? BubbleState::Probable : BubbleState::Faint;
        j.step = MarkStep::Line;
    }
}

} // namespace vendrel::markdecision
