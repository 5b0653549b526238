#include "recognition/MarkDecisionStages.h"

#include "recognition/MarkDecisionSettings.h"

#include <cmath>

namespace vendrel::markdecision {

namespace {

// A pixel inked to at least this share of the sheet's filled ink is part of
// a mark. The lightest marks of a light-pencil sheet reach about 0.85 of its
// filled ink, its erasures about half of it, a firm sheet's erasures less
// than 0.4.
constexpr double kMarkShare = 0.8;
// On a sheet of light pencil, whose marks run from about 0.2 to nearly
// twice that, a quarter of its marks can lie far enough over its lightest
// that these fall short of kMarkShare of them. A bubble filled like the
// sheet's marks whose own ink reaches this share of the sheet's filled ink
// is one of its marks, its pixels counted from this share of the lightest
// filled bubble's ink. An erasure keeps at most 0.6 of the filled ink and
// seldom fills its bubble evenly enough to count as filled.
constexpr double kLightMarkOfFilled = 0.7;
constexpr double kLightestMarkShare = 0.85;
// A bubble filled beyond its print to this share of the sheet's fills, but
// not marked, lies between the groups. An erasure keeps about half the ink
// of the sheet's marks or less; the margin above that is the scanner's grain.
constexpr double kBetweenShare = 0.65;
// A pixel on a stroke (kStrokeRidge darker than its neighbourhood) counts
// as a mark pixel when it is at least this inked.
constexpr double kLeastStrokeInk = 0.3;
// The ink a sheet is judged by when it has no filled group of its own (only
// crosses, or nothing): a firm pencil mark.
constexpr double kFirmInk = 0.8;
// Two groups of fills are told apart when the darker is this much darker;
// closer than that they are one sheet's varying pressure.
constexpr double kGroupRatio = 1.6;
// Fewer light fills than this do not stand for the sheet's ink: they are
// probable marks, not the level all marks are judged by.
constexpr int kFewFills = 4;
constexpr double kLightFill = 0.5;
// A mark in a question with less than this share of the ink of the
// question's firmest mark is what an eraser left beside the answer.
constexpr double kQuestionInkShare = 0.5;
// A sheet whose filled group is lighter than this is a sheet of light
// pencil, whose lightest marks set a level of their own.
constexpr double kLightSheetInk = 0.4;

// Where the filled group begins among the fills (the bubbles filled
// kLeastFill or more): where the fills split into two clearly apart groups
// (marks and erasures, marks and stains), at the darker one unless it is
// only a few against many; otherwise at the lightest fill.
double filledGroupCut(std::vector<double> fills)
{
    std::sort(fills.begin(), fills.end());
    const size_t n = fills.size();
    if (n < 2) return 0;
    // The split with the largest variance between the two groups.
    std::vector<double> prefix(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + fills[i];
    size_t best = 1;
    double bestScore = -1;
    for (size_t k = 1; k < n; ++k) {
        const double m0 = prefix[k] / double(k), m1 = (prefix[n] - prefix[k]) / double(n - k);
        const double score = double(k) * double(n - k) * (m1 - m0) * (m1 - m0);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    const double lower = prefix[best] / double(best), upper = (prefix[n] - prefix[best]) / double(n - best);
    const size_t upperCount = n - best;
    if (upper >= kGroupRatio * lower && upperCount >= std::max<size_t>(2, best / 3)) return fills[best];
    return 0;
}

} // namespace

// Step 5, the sheet's groups: the sheet's filled group and the levels it gives.
SheetInkLevels findSheetGroups(const SheetBubbles& sheet, bool fromGrey)
{
    SheetInkLevels levels;
    levels.fromGrey = fromGrey;
    if (!fromGrey) {
        levels.markLevel = 0.5;    // a black pixel
        levels.betweenLevel = 0.5; // half the bubble black beyond its print
        levels.plainLevel = 0.5;
        return levels;
    }
    levels.plainLevel = kPlainPixelInk;
    double markInkRef = kFirmInk, betweenFillRef = kFirmInk;
    std::vector<double> fills;
    for (const MeasuredBubble& b : sheet.bubbles)
        if (b.fill >= kLeastFill) fills.push_back(b.fill);
    const double cut = filledGroupCut(std::move(fills));
    std::vector<double> groupFills, groupInks;
    for (const MeasuredBubble& b : sheet.bubbles)
        if (b.fill >= kLeastFill && b.fill >= cut) {
            groupFills.push_back(b.fill);
            groupInks.push_back(b.ink);
        }
    levels.filledBubbles = int(groupFills.size());
    if (!groupFills.empty()) {
        levels.filledInk = std::min(1.0, percentile(groupInks, 0.25));
        betweenFillRef = std::min(1.0, percentile(groupFills, 0.25));
        levels.fewLightMarks = groupFills.size() < size_t(kFewFills) && levels.filledInk < kLightFill;
        if (!levels.fewLightMarks) markInkRef = levels.filledInk;
    }
    levels.markLevel = kMarkShare * markInkRef;
    levels.betweenLevel = kBetweenShare * betweenFillRef;
    if (!groupFills.empty() && !levels.fewLightMarks && levels.filledInk < kLightSheetInk)
        levels.lightMarkLevel =
            std::min(levels.markLevel, kLightestMarkShare * percentile(std::move(groupInks), 0));
    return levels;
}

// Step 5 too: each bubble's share of pixels inked like the sheet's marks.
void countGroupMarkPixels(const SheetInkLevels& levels, SheetBubbles& sheet)
{
    const int markUnits = std::max(1, int(std::ceil(levels.markLevel * kInkScale)));
    const int ownUnits = markUnits * 3 / 5;
    const int strokeUnits = std::max(markUnits / 2, int(kLeastStrokeInk * kInkScale));
    const int ridgeUnits = int(kStrokeRidge * kInkScale);
    const int lightUnits = levels.lightMarkLevel > 0
                               ? std::max(1, int(std::ceil(levels.lightMarkLevel * kInkScale)))
                               : kInkScale + 1;
    const int lightOwnUnits = lightUnits * 3 / 5;
    for (MeasuredBubble& b : sheet.bubbles) {
        if (b.count == 0) continue;
        // Strokes are told on paper only: the grain of a dithered or noisy
        // erasure is as uneven as a stroke's edge.
        const bool onPaper = b.body < kLeastFill;
        long marked = 0, inkSum = 0, lightMarked = 0;
        for (size_t i = b.first; i < b.first + b.count; ++i) {
            const Sample s = sheet.samples[i];
            lightMarked += s.smooth >= lightUnits && s.raw >= lightOwnUnits;
            // Inked like the sheet's marks with its neighbours, and inked
            // itself (a light pixel beside a printed letter is not); or on a
            // stroke (a tick, a cross) that the working resolution has thinned
            // to a pixel: clearly darker than its neighbourhood.
            const bool isMark = (s.smooth >= markUnits && s.raw >= ownUnits) ||
                                (onPaper && s.raw >= strokeUnits && s.raw - s.smooth >= ridgeUnits);
            if (isMark) {
                ++marked;
                inkSum += s.smooth;
            }
        }
        b.markShare = 100.0 * double(marked) / double(b.count);
        b.markInk = marked > 0 ? inkOf(int(inkSum / marked)) : 0;
        b.lightMarkShare = 100.0 * double(lightMarked) / double(b.count);
    }
}

// Step 5 too: on a sheet of light pencil, a bubble filled like its marks
// and inked near them is one of its marks, however far its darker marks
// run beyond it.
bool isLightSheetMark(const MeasuredBubble& b, bool printedPlace, const SheetInkLevels& levels)
{
    return levels.lightMarkLevel > 0 && !printedPlace && b.fill >= levels.betweenLevel &&
           b.ink >= kLightMarkOfFilled * levels.filledInk;
}

// Step 5 too: a mark far lighter than its question's firmest mark is an
// erasure beside the answer, probable with a probable band and no mark
// without one; a sure mark stays, whatever lies beside it.
void markErasures(const SheetBubbles& sheet, const MarkDecisionSettings& settings,
                  std::vector<BubbleJudgement>& judgements)
{
    std::vector<double> firmest(sheet.questions, 0);
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.question >= 0 && judgements[i].state == BubbleState::Marked)
            firmest[size_t(b.question)] = std::max(firmest[size_t(b.question)], b.markInk);
    }
    const bool probableBand = settings.probableThreshold < settings.threshold;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        if (b.question < 0 || j.state != BubbleState::Marked || j.step == MarkStep::SureMark) continue;
        if (b.markInk < kQuestionInkShare * firmest[size_t(b.question)]) {
            j.state = probableBand ? BubbleState::Probable : BubbleState::Faint;
            j.step = MarkStep::Erasure;
        }
    }
}

} // namespace vendrel::markdecision
