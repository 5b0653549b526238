#include "recognition/MarkDecisionStages.h"

#include "recognition/MarkDecisionSettings.h"

#include <cmath>

namespace vendrel::markdecision {

namespace {

// A line through a bubble (a scanner's streak) is at most this share of
// the bubble wide; where it crosses a gap, the rest of the gap is lighter
// than this; its two crossings lie at most this many pixels apart.
constexpr double kLineWidth = 0.45;
constexpr double kLineSideInk = 0.2;
constexpr double kLineBend = 2;
// A line is inked plainly at its middle.
constexpr double kLineInk = 0.4;
// Only a bubble with this share (percent) of plain ink or more is looked at.
constexpr double kLeastPlainShare = 5;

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
    double middle = -1, width = 0;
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
    return {sum / mass, double(to - from + 1)};
}

// Where a line crosses the gap `steps` grid steps from a bubble (down: the
// gap below, negative above; across: right, negative left), in the
// picture's pixels across the line (x of a line down, y of one across).
struct GapLine
{
    double across = -1, halfWidth = 0;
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
    return {(down ? x : y) - reach + at.middle, at.width / 2};
}

} // namespace

// Step 2 too: a straight line through a bubble that runs on through the
// gaps beside it, down (through the gaps above and below) or across (left
// and right), in one place: a scanner's streak or a ruled line, which a
// person sees as a line and not as a mark. Where the line ends inside a
// bubble, it runs on through the next gap beyond the one it crosses. Only
// bubbles with plain ink are looked at.
void findLines(const GreyImage& grey, int black, int cell, const PageFields& page,
               const SheetTransform& transform, SheetBubbles& sheet)
{
    std::vector<double> ink;
    const auto aligned = [](const GapLine& a, const GapLine& b) {
        return a.found() && b.found() && std::fabs(a.across - b.across) <= kLineBend;
    };
    for (MeasuredBubble& b : sheet.bubbles) {
        if (b.count == 0 || b.plainShare < kLeastPlainShare) continue;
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
            const double start = down ? b.left : b.top;
            const int samples = down ? b.columns : b.rows;
            // The samples the line touches, and one more on either side for
            // the neighbours every sample is measured with.
            const int from = int(std::floor((across - halfWidth - start) / cell)) - 1;
            const int to = int(std::floor((across + halfWidth - start) / cell)) + 1;
            if (to < 0 || from >= samples) continue;
            b.lineFrom = std::max(0, from);
            b.lineTo = std::min(samples - 1, to);
            b.lineDown = down;
            break;
        }
    }
}

// Step 6 too: a line is not a mark. A bubble marked, but with a straight
// line through it that runs on through the gaps on either side, is judged
// by its ink beside the line: inked plainly there over setting 5's share,
// it is the mark it was; else the line alone marked it, which a person
// doubts: probable with a probable band, no mark without one.
void markLines(const SheetBubbles& sheet, const MarkDecisionSettings& settings,
               std::vector<BubbleJudgement>& judgements)
{
    const bool probableBand = settings.probableThreshold < settings.threshold;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        if (b.lineFrom > b.lineTo || (j.state != BubbleState::Marked && j.state != BubbleState::AboveUpper))
            continue;
        if (plainShareBesideLine(sheet.samples, b) >= settings.threshold) continue;
        j.state = probableBand ? BubbleState::Probable : BubbleState::Faint;
        j.step = MarkStep::Line;
    }
}

} // namespace vendrel::markdecision
