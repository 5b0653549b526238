#include "recognition/MarkDecisionStages.h"

#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"

#include <cmath>

namespace vendrel::markdecision {

namespace {

// Beside a printed letter a bubble is a sure mark only when inked all
// round the letter this much (its floor beyond the letter's): the letter's
// own plain pixels vary from bubble to bubble.
constexpr double kSureFloorInk = 0.4;
// A pen's stroke: a pixel inked this much, on a bubble that is mostly paper.
constexpr double kPlainStroke = 0.55;
// A bubble inked evenly to this share of the plain level or more, with
// some of its pixels over it, is an even grey (an erasure whose grain
// lifts some pixels over the level), not a partial fill.
constexpr double kEvenGreyShare = 0.75;
// An evenly grey bubble (its lightest sixth at this share of its middle
// ink or more: a fill, an erasure, not a partial fill, a hatch or a dot)
// is judged by its ink (the ink most of it reaches), not by how many of
// its pixels the scanner's grain lifts over the plain level. On grey
// scans and faxes a light fill and an erasure measure the same from about
// 0.32 (an erasure of 0.33, a fill of 0.36) to 0.385 (fills of 0.36 run
// up to 0.385, erasures of 0.36 up to 0.38 on a fax); a fill of 0.40
// reaches 0.39 and more. Within that band a bubble alone in its question
// is a doubt, a probable mark; above it, an answer; beside a firmer mark
// of its question, an erasure.
constexpr double kEvenFloor = 0.75;
constexpr double kDoubtInk = 0.32;
constexpr double kEvenMarkInk = 0.385;

// A pen's strokes with paper between them (a hatch whose strokes lie a
// millimetre or so apart) blur at the working resolution into an even grey
// as light as an eraser's residue (a red hatch over 60 % of the bubble
// measures 0.33 to 0.42 of black where a red pen's solid fill measures
// 0.65; an orange one less than a pencil erasure). The strokes' cores tell
// them apart: the darkest pixels of a hatch reach near the ink of the
// sheet's firm fills and lie well over the grey round them, where an
// eraser leaves pencil's even grey, every pixel of it about as light as
// the rest. Such a bubble is inked by the share of the firm fills' ink it
// carries: a hatch covering 60 % of it carries 60 % of a firm fill's ink.
//  - the sheet's firm fills: the darker quarter's lower end of its evenly
//    inked bubbles, when it has a few;
//  - a stroke's core: the ink this share of a bubble's pixels stays under;
//  - it reaches this share of the firm fills' ink, and lies this much over
//    the bubble's own ink beyond what the scan's grain lifts the firm fills'
//    cores over theirs.
constexpr size_t kLeastFirmFills = 3;
constexpr double kFirmFillRank = 0.75;
constexpr double kStrokeCoreRank = 0.85;
constexpr double kStrokeCoreOfFirm = 0.5;
constexpr double kStrokeCoreOverInk = 0.08;
// Where the firm fills are a pen's hatches, a bubble that is not evenly
// grey (paper between its strokes, where an eraser's residue or a light
// fill is even) needs its strokes' cores only this much over its ink
// beyond the grain: upright strokes run along the columns of the working
// resolution, fall across two of them and keep about half their darkness
// in each (strokes 10 to 14 dots apart: 0.065 to 0.085 over the ink of
// the bubble, where most slanted hatches' lie 0.1 and more).
constexpr double kOpenHatchCoreOverInk = 0.03;

// Ink of a hue other than the print's (an orange or red pen on the magenta
// print, any coloured pen on a black one) is a pen's, never an eraser's
// residue, which is pencil's own grey: a bubble of it is a pen's fill when
// most of its pixels are coloured and it is inked at all. It counts by the
// share of the same pen's firm fills' ink it carries (an orange fill
// measures no darker than a pencil erasure of 0.3 to 0.4 once grey, and a
// hatch of it less); where the sheet has too few of them, by its firm
// fills'. A thin hatch loses much of its grey to the scan's blur (strokes
// over 45 % of an orange bubble carry a quarter of a fill's ink) but keeps
// its colour where its strokes lie: its coloured share counts, up to twice
// the share its ink tells.
constexpr double kPenHueShare = 50;
constexpr double kLeastPenInk = 0.05;
constexpr double kPenHueOfInkShare = 2;

bool isPenHueFill(const MeasuredBubble& b)
{
    return b.penHueShare >= kPenHueShare && b.ink >= kLeastPenInk;
}

// A bubble's share of plain ink: pixels inked plainly with their
// neighbours, and on a bubble that is mostly paper the strokes of a pen
// (a hatch over part of it, whose strokes and gaps average below the
// level at its edges): pixels inked plainly and clearly darker than their
// neighbourhood. An evenly grey bubble (an erasure in a grainy scan or a
// fax) has no strokes to count.
void countPlainPixelsOf(const std::vector<Sample>& samples, MeasuredBubble& b)
{
    const int plainUnits = int(std::lround(kPlainPixelInk * kInkScale));
    const int strokeUnits = int(std::lround(kPlainStroke * kInkScale));
    const int ridgeUnits = int(kStrokeRidge * kInkScale);
    const int evenUnits = int(std::lround(kEvenMarkInk * kInkScale));
    const bool onPaper = b.body < kLeastFill;
    long plain = 0, even = 0;
    for (size_t i = b.first; i < b.first + b.count; ++i) {
        const Sample s = samples[i];
        plain +=
            s.smooth >= plainUnits || (onPaper && s.raw >= strokeUnits && s.raw - s.smooth >= ridgeUnits);
        even += s.smooth >= evenUnits;
    }
    b.plainShare = 100.0 * double(plain) / double(b.count);
    b.evenShare = 100.0 * double(even) / double(b.count);
}

double withoutPrint(double share, double print)
{
    if (print <= 0) return share;
    return std::max(0.0, (share - print) / (100.0 - print) * 100.0);
}

// An evenly grey bubble at least as dark as the band where fills and
// erasures meet, away from printed letters (which no fill leaves even).
bool isEven(const MeasuredBubble& b)
{
    return b.floor >= kEvenFloor * b.ink;
}
bool isEvenGrey(const MeasuredBubble& b, bool printedPlace)
{
    return !printedPlace && b.ink >= kDoubtInk && isEven(b);
}

// Step 4, sure marks: inked plainly over setting 5's share beyond the
// print of its place. Beside a printed letter the letter's own plain
// pixels vary from bubble to bubble, and an erasure darkens the pixels
// round it: there only a bubble inked plainly all round the letter (its
// floor beyond the letter's) is sure.
bool isSureMark(const MeasuredBubble& b, double plainPercent, bool printedPlace,
                const MarkDecisionSettings& settings)
{
    // An even grey is a mark by its ink: a light fill over the band is,
    // whatever share of it the grain left under the plain level; one in
    // the band is not, whatever share the grain lifted over it.
    if (isEvenGrey(b, printedPlace)) return b.body >= kEvenMarkInk && b.evenShare >= settings.threshold;
    if (plainPercent < settings.threshold) return false;
    return !printedPlace || b.floorFill >= kSureFloorInk;
}

// Step 5 too: a bubble judged by the sheet's own levels, beside the print
// of its place. Beside a printed letter only a fill of the bubble is a
// mark; a bubble marked by its pixels alone there (a cross) is probable,
// unless its letter's spread tells that nothing lies beyond the letter
// (then the probable step asks that spread).
BubbleState groupState(const MeasuredBubble& b, int percent, bool printedPlace, const SheetInkLevels& levels,
                       const MarkDecisionSettings& settings)
{
    const bool probableBand = settings.probableThreshold < settings.threshold;
    BubbleState state = judgeBubble(percent, settings);
    if (printedPlace) {
        if (state == BubbleState::Probable) state = BubbleState::Faint;
        if (state == BubbleState::Marked && b.fill < levels.betweenLevel)
            state = probableBand && b.beyondLetter < 0 ? BubbleState::Probable : BubbleState::Faint;
    }
    return state;
}

// Step 6, probable marks: a bubble that no step made a mark but that is
// not plainly empty. Filled over most of its area, but lighter than the
// sheet's marks (between the groups); or plainly inked over a share within
// setting 6's band (a hatch over a third of the bubble) away from printed
// letters, whose own share varies by more than the band, and that is not
// an even grey (a dot or a hatch over part of it may reach half the plain
// level in its middle; an erasure's grain never makes it uneven). Without a band
// (setting 6 at setting 5) nothing is probable.
bool isProbableMark(const MeasuredBubble& b, double plainPercent, bool printedPlace,
                    const SheetInkLevels& levels, const MarkDecisionSettings& settings)
{
    if (settings.probableThreshold >= settings.threshold) return false;
    if (b.fill >= levels.betweenLevel) return true;
    if (printedPlace && b.beyondLetter >= settings.probableThreshold) return true;
    return !printedPlace && plainPercent >= settings.probableThreshold &&
           (b.ink < kEvenGreyShare * kPlainPixelInk || !isEven(b));
}

// The ink a share of a bubble's pixels stays under, and their mean.
struct RawInks
{
    double core = 0, mean = 0;
};
RawInks rawInksOf(const std::vector<Sample>& samples, const MeasuredBubble& b,
                  std::vector<std::int16_t>& scratch)
{
    scratch.clear();
    long sum = 0;
    for (size_t i = b.first; i < b.first + b.count; ++i) {
        scratch.push_back(samples[i].raw);
        sum += samples[i].raw;
    }
    const auto core = scratch.begin() + std::ptrdiff_t(kStrokeCoreRank * double(scratch.size() - 1));
    std::nth_element(scratch.begin(), core, scratch.end());
    return {inkOf(*core), inkOf(int(sum / long(b.count)))};
}

// The sheet's firm fills: their ink, and how far their cores lie over it
// (the grain of the scan at their ink: a noisy scan lifts every even
// fill's darkest pixels). No ink when the sheet has too few evenly inked bubbles.
struct FirmFills
{
    double ink = 0, grain = 0;
    bool hatched = false; // they are a pen's hatches themselves
};
// Firm fills whose cores lie this share of their ink or more over it are
// strokes with paper between them (a sheet answered all in a light
// ball-point: 0.28 and more), no pencil's grain (0.12 at most on sheets of
// light pencil).
constexpr double kHatchedFirmGrain = 0.2;
FirmFills firmFillsOf(const SheetBubbles& sheet, const SheetPrints& prints,
                      std::vector<std::int16_t>& scratch, bool penHueOnly = false)
{
    std::vector<double> inks;
    for (const MeasuredBubble& b : sheet.bubbles)
        if (b.count > 0 && prints.bodies[size_t(b.labelGroup)] <= 0 && b.ink >= kLeastFill && isEven(b) &&
            (!penHueOnly || isPenHueFill(b)))
            inks.push_back(b.ink);
    if (inks.size() < kLeastFirmFills) return {};
    FirmFills firm;
    firm.ink = percentile(std::move(inks), kFirmFillRank);
    std::vector<double> grains;
    for (const MeasuredBubble& b : sheet.bubbles)
        if (b.count > 0 && prints.bodies[size_t(b.labelGroup)] <= 0 && b.ink >= firm.ink && isEven(b))
            grains.push_back(rawInksOf(sheet.samples, b, scratch).core - b.ink);
    firm.grain = std::max(0.0, median(std::move(grains)));
    // Where they are hatches, what the scan's grain lifts is told by the
    // paper of the blank bubbles.
    if (firm.grain >= kStrokeCoreOverInk && firm.grain >= kHatchedFirmGrain * firm.ink) {
        firm.hatched = true;
        grains.clear();
        for (const MeasuredBubble& b : sheet.bubbles)
            if (b.count > 0 && prints.bodies[size_t(b.labelGroup)] <= 0 && std::abs(b.ink) < kLeastPenInk) {
                const RawInks raw = rawInksOf(sheet.samples, b, scratch);
                grains.push_back(raw.core - raw.mean);
            }
        if (!grains.empty()) firm.grain = std::min(firm.grain, std::max(0.0, median(std::move(grains))));
    }
    return firm;
}

// The share (percent) of the firm fills' ink that a bubble inked by a
// pen's strokes carries; -1 for a bubble whose darkest pixels are no pen's
// strokes (an even grey, a light fill) or that is mostly paper (an outline
// crossing its edge); where the firm fills are a light ball-point's
// hatches, an open hatch of the same pen is measured against them and
// carries half their ink or more. A dot in the middle counts by the
// share of the whole bubble it covers, as the dot test says.
double penStrokeShare(const std::vector<Sample>& samples, const MeasuredBubble& b, const FirmFills& firm,
                      std::vector<std::int16_t>& scratch)
{
    if (firm.ink <= 0 || b.count == 0 || b.dotShare >= 0 ||
        b.ink < (firm.hatched ? kLeastFill * firm.ink : kLeastFill))
        return -1;
    const RawInks raw = rawInksOf(samples, b, scratch);
    const double coreOverInk = firm.hatched && !isEven(b) ? kOpenHatchCoreOverInk : kStrokeCoreOverInk;
    if (raw.core < kStrokeCoreOfFirm * firm.ink || raw.core < b.ink + firm.grain + coreOverInk) return -1;
    return std::min(100.0, 100.0 * raw.mean / firm.ink);
}

} // namespace

void countPlainPixels(SheetBubbles& sheet)
{
    for (MeasuredBubble& b : sheet.bubbles)
        if (b.count > 0) countPlainPixelsOf(sheet.samples, b);
}

// Steps 4 and 5 for every bubble: a sure mark, else what the sheet's groups
// make of it. Without a grey picture a bubble is its share of black pixels.
void judgeBubbles(const SheetBubbles& sheet, const SheetPrints& prints, const SheetInkLevels& levels,
                  const MarkDecisionSettings& settings, bool fromGrey, bool fromOneBit,
                  std::vector<BubbleJudgement>& judgements)
{
    std::vector<std::int16_t> scratch;
    const FirmFills firm = fromGrey && !fromOneBit ? firmFillsOf(sheet, prints, scratch) : FirmFills{};
    const FirmFills firmPen =
        fromGrey && !fromOneBit ? firmFillsOf(sheet, prints, scratch, true) : FirmFills{};
    const double penInk = firmPen.ink > 0 ? firmPen.ink : firm.ink;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        const size_t place = size_t(b.labelGroup);
        j.paper = fromGrey ? b.paper : 255;
        int groupPercent = roundEven(withoutPrint(b.markShare, prints.markShares[place]));
        j.plainPercent = roundEven(withoutPrint(b.plainShare, prints.plainShares[place]));
        // A dot in the middle counts by its share of the whole bubble.
        if (fromGrey && b.dotShare >= 0 && prints.bodies[place] <= 0) {
            groupPercent = std::min(groupPercent, roundEven(b.dotShare));
            j.plainPercent = std::min(j.plainPercent, roundEven(b.dotShare));
        }
        j.percent = groupPercent;
        if (!fromGrey) {
            j.state = judgeBubble(j.percent, settings);
            j.step = MarkStep::BlackAndWhite;
            continue;
        }
        const bool printedPlace = prints.bodies[place] > 0;
        if (printedPlace && b.beyondLetter >= settings.threshold) {
            j.percent = roundEven(b.beyondLetter);
            j.plainPercent = std::max(j.plainPercent, j.percent);
            j.state = judgeBubble(j.percent, settings);
            j.step = MarkStep::SureMark;
            continue;
        }
        if (isSureMark(b, j.plainPercent, printedPlace, settings)) {
            j.percent = std::max(
                {groupPercent, j.plainPercent, isEvenGrey(b, printedPlace) ? roundEven(b.evenShare) : 0});
            j.state = judgeBubble(j.percent, settings);
            j.step = MarkStep::SureMark;
            continue;
        }
        // A pen's strokes over setting 5's share are a mark; within setting
        // 6's band at least a doubt, whatever the sheet's groups say.
        const double penShare = printedPlace ? -1 : penStrokeShare(sheet.samples, b, firm, scratch);
        if (penShare >= settings.threshold) {
            j.percent = roundEven(penShare);
            j.plainPercent = std::max(j.plainPercent, j.percent);
            j.state = judgeBubble(j.percent, settings);
            j.step = MarkStep::SureMark;
            continue;
        }
        // A fill of a pen's hue: a mark over setting 5's share, probable in
        // setting 6's band, never an erasure.
        if (!printedPlace && penInk > 0 && isPenHueFill(b)) {
            const double inkShare = 100.0 * rawInksOf(sheet.samples, b, scratch).mean / penInk;
            const double share =
                std::min(100.0, std::max(inkShare, std::min(b.penHueShare, kPenHueOfInkShare * inkShare)));
            j.percent = std::max({groupPercent, j.plainPercent, roundEven(share)});
            j.state = judgeBubble(j.percent, settings);
            j.step = j.state == BubbleState::Marked     ? MarkStep::SureMark
                     : j.state == BubbleState::Probable ? MarkStep::ProbableMark
                                                        : MarkStep::Paper;
            continue;
        }
        j.state = groupState(b, groupPercent, printedPlace, levels, settings);
        if (j.state != BubbleState::Marked && isLightSheetMark(b, printedPlace, levels)) {
            j.percent = std::max(groupPercent,
                                 roundEven(withoutPrint(b.lightMarkShare, prints.lightMarkShares[place])));
            j.state = judgeBubble(j.percent, settings);
        }
        if (j.state == BubbleState::Faint && settings.probableThreshold < settings.threshold &&
            penShare >= settings.probableThreshold) {
            j.state = BubbleState::Probable;
            j.percent = std::max(j.percent, roundEven(penShare));
        }
        j.step = j.state == BubbleState::Faint      ? MarkStep::Paper
                 : j.state == BubbleState::Probable ? MarkStep::ProbableMark
                                                    : MarkStep::SheetGroup;
    }
}

namespace {

// A sheet answered in part by a light hand holds several light even fills
// over the band, alone in their questions; its fills as light as the band
// (0.36 of black and more, evenly or a little off the bubble's middle) are
// the same hand's, alone or beside a firmer mark (a second answer), where
// the sheet's erasures lie far below them: what its eraser leaves is told
// by the greys beside firmer marks under the band. Where they reach up
// near the band, such a fill may be either, and stays a doubt.
//  - a light hand: this many even fills from the band to this ink;
//  - an erasure: a grey of at least kLeastFill beside a firmer mark;
//  - the sheet's erasures stay under this share of a fill's ink, and the
//    fill reaches this ink (a fill of 0.36 measures 0.355 and more).
constexpr int kLeastLightHandFills = 3;
constexpr double kLightHandInk = 0.5;
constexpr double kLightHandErasureShare = 0.75;
constexpr double kLeastLightHandFill = 0.345;

// A bubble filled like a light hand's fills: the ink half of it reaches
// at least as dark as theirs, most of it inked (a pencil's fill a little
// off the bubble's middle leaves paper at one edge, which no erasure
// needs), no dot, no pen's hue, away from printed letters.
bool isLightHandFill(const MeasuredBubble& b, bool printedPlace)
{
    return !printedPlace && b.count > 0 && b.dotShare < 0 && !isPenHueFill(b) &&
           b.ink >= kLeastLightHandFill && b.ink < kLightHandInk && b.body >= kLeastFill;
}

// The ink the sheet's erasures reach where the sheet holds a light hand's
// fills (0 where it has no erasure); -1 where it holds no light hand.
double lightHandErasureReach(const SheetBubbles& sheet, const SheetPrints& prints,
                             const std::vector<BubbleJudgement>& judgements,
                             const std::vector<double>& firmest)
{
    int lightFills = 0;
    double erasures = 0;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.question < 0 || b.count == 0 || isPenHueFill(b) ||
            !isEvenGrey(b, prints.bodies[size_t(b.labelGroup)] > 0))
            continue;
        const bool besideFirmer = firmest[size_t(b.question)] > b.ink;
        if (judgements[i].state == BubbleState::Marked && b.body >= kEvenMarkInk && b.ink < kLightHandInk &&
            !besideFirmer)
            ++lightFills;
    }
    if (lightFills < kLeastLightHandFills) return -1;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.question < 0 || b.count == 0 || judgements[i].state == BubbleState::Marked ||
            judgements[i].step == MarkStep::Line || b.ink < kLeastFill || b.ink >= kDoubtInk)
            continue;
        if (firmest[size_t(b.question)] > b.ink) erasures = std::max(erasures, b.ink);
    }
    return erasures;
}

} // namespace

// Step 6 too, the band where a light fill and an erasure measure the
// same: an even grey there is a doubt, the only mark of its question
// (however firm the sheet's other answers) or beside a firmer one (an
// answer changed, or a second answer made with a lighter hand: the paper
// does not tell which). Probable with a probable band; without one the
// sheet's settings leave no doubt to route, and it is no mark.
void markDoubts(const SheetBubbles& sheet, const SheetPrints& prints, const MarkDecisionSettings& settings,
                std::vector<BubbleJudgement>& judgements)
{
    std::vector<double> firmest(sheet.questions, 0);
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.question >= 0 && judgements[i].state == BubbleState::Marked)
            firmest[size_t(b.question)] = std::max(firmest[size_t(b.question)], b.ink);
    }
    // Beside a mark of a pen's hue, a grey without its hue under the band
    // is what an eraser left: the pen's fill, however light its grey, says
    // nothing of how firm it is.
    std::vector<bool> penMarked(sheet.questions, false);
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.question >= 0 && judgements[i].state == BubbleState::Marked && isPenHueFill(b))
            penMarked[size_t(b.question)] = true;
    }
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        if (b.question < 0 || !penMarked[size_t(b.question)] || j.step == MarkStep::SureMark ||
            j.step == MarkStep::Line || isPenHueFill(b) || b.ink < kLeastPenInk || b.ink >= kDoubtInk)
            continue;
        j.state = BubbleState::Faint;
        j.step = MarkStep::Erasure;
    }
    const bool probableBand = settings.probableThreshold < settings.threshold;
    const double lightHandErasures = lightHandErasureReach(sheet, prints, judgements, firmest);
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        if ((j.state != BubbleState::Faint && j.state != BubbleState::Probable) || j.step == MarkStep::Line)
            continue;
        const bool printedPlace = prints.bodies[size_t(b.labelGroup)] > 0;
        if (lightHandErasures >= 0 && isLightHandFill(b, printedPlace) &&
            lightHandErasures <= kLightHandErasureShare * b.ink) {
            j.state = BubbleState::Marked;
            j.step = MarkStep::SheetGroup;
            j.percent = std::max({j.percent, j.plainPercent, settings.threshold});
            continue;
        }
        if (j.state != BubbleState::Faint) continue;
        if (!isEvenGrey(b, printedPlace) || b.body >= kEvenMarkInk || isPenHueFill(b)) continue;
        const bool besideFirmer = b.question >= 0 && firmest[size_t(b.question)] > b.ink;
        if (!probableBand) {
            if (besideFirmer) j.step = MarkStep::Erasure;
            continue;
        }
        j.state = BubbleState::Probable;
        j.step = besideFirmer ? MarkStep::Erasure : MarkStep::ProbableMark;
        j.percent = std::max({j.percent, j.plainPercent, settings.probableThreshold});
    }
}

// The black share (percent) the letter of a place may give its unfilled
// bubbles for a fill there to be told on the black-and-white picture: a
// thin letter the scan greys (6 % or less on 300-dpi sheets; a large letter
// in a square bubble 14 to 18 %, where speckled pencil fills showed 35 points
// beyond it), not a bold black one (23 to 45 % at 116 dpi, where an unfilled
// bubble showed up to 26 points more than its place's, as the letter fell on
// the pixels).
constexpr double kMostLetterBlack = 20;

// The share (percent) of a bubble, beyond its place's print, that a pen of
// a hue near the print's must darken on the colour page for its pixels the
// drop-out took for print to count towards a fill: more than the scanner's
// grain along the print leaves.
constexpr double kLeastDroppedDark = 5;

void keepFirmFills(const SheetBubbles& sheet, const SheetPrints& prints,
                   const std::vector<double>& blackPrint, const std::vector<double>& droppedDarkPrint,
                   const FirmBlackPictures& pictures, const MarkDecisionSettings& settings,
                   std::vector<BubbleJudgement>& judgements)
{
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        // A line running on through the bubble blackens it without a pen:
        // only what lies beside it counts. A dot counts by the share of the
        // whole bubble it covers, and an even grey in the band where a light
        // fill and an erasure measure the same is for the doubt steps,
        // however the grain falls about the black-and-white level. A grainy
        // fill lighter than that band as a whole (pencil that left the
        // paper's grain in specks) is still black where the lead lay: its
        // black counts as far as it is black by setting 42's own level
        // (where the page's level follows a faded page above it, a light
        // erasure's pixels are black too). A letter's place
        // counts beyond the black its letter gives the unfilled bubbles of
        // that place, where that is little: a letter black on the
        // black-and-white picture covers more or less of it as it falls on
        // the pixels.
        // On a colour page, a pen whose hue lies near the print's is taken
        // out with the print and left light on the grey, but what of it is
        // darker than setting 42's level is black all the same (the print,
        // mostly lighter, leaves the same in each bubble of its place): it
        // counts beside the black the picture keeps, and where the grey's
        // ink is light it counts alone (that black may be an erasure's
        // where the page's level follows a faded page).
        const size_t place = size_t(b.labelGroup);
        const double droppedDark =
            b.hasLine() || (prints.bodies[place] > 0 && droppedDarkPrint[place] > kMostLetterBlack)
                ? 0
                : withoutPrint(b.droppedDarkShare, droppedDarkPrint[place]);
        const bool nearPrintHue = droppedDark >= kLeastDroppedDark;
        const bool light = b.ink < kEvenMarkInk;
        if ((j.state != BubbleState::Faint && j.state != BubbleState::Probable) || b.count == 0 ||
            b.dotShare >= 0 || (light && isEven(b) && !nearPrintHue) ||
            (b.hasLine() && b.blackBesideLine < 0) ||
            (prints.bodies[place] > 0 && blackPrint[place] > kMostLetterBlack))
            continue;
        const double blackSeen = b.hasLine() ? b.blackBesideLine : b.blackShare;
        double black = blackSeen;
        if (light) {
            // The firm black is counted on the pictures only where it can
            // decide: it is at most what is seen, so a bubble whose seen
            // black stays under the share stays under it all the same.
            if (nearPrintHue)
                black = 0;
            else if (roundEven(withoutPrint(blackSeen, blackPrint[place])) >= settings.threshold)
                black = std::min(blackSeen, firmBlackShareOf(pictures, b));
        }
        const int share =
            roundEven(withoutPrint(black, blackPrint[place]) + (nearPrintHue ? droppedDark : 0));
        if (share < settings.threshold) {
            // Such a pen's thin strokes are black along their middles alone:
            // in the band between setting 6's and 5's shares it is a doubt,
            // never paper.
            if (nearPrintHue && j.state == BubbleState::Faint && j.step != MarkStep::Line &&
                settings.probableThreshold < settings.threshold && share >= settings.probableThreshold) {
                j.state = BubbleState::Probable;
                j.step = MarkStep::ProbableMark;
                j.percent = std::max(j.percent, share);
            }
            continue;
        }
        j.percent = std::max(j.percent, share);
        j.plainPercent = std::max(j.plainPercent, share);
        j.state = judgeBubble(j.percent, settings);
        j.step = MarkStep::SureMark;
    }
}

// Step 6 for every bubble that no step made a mark: probable when it is not
// plainly empty.
void markProbable(const SheetBubbles& sheet, const SheetPrints& prints, const SheetInkLevels& levels,
                  const MarkDecisionSettings& settings, std::vector<BubbleJudgement>& judgements)
{
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        BubbleJudgement& j = judgements[i];
        if (j.state != BubbleState::Faint || j.step == MarkStep::Erasure || j.step == MarkStep::Line)
            continue;
        const MeasuredBubble& b = sheet.bubbles[i];
        if (isProbableMark(b, j.plainPercent, prints.bodies[size_t(b.labelGroup)] > 0, levels, settings)) {
            j.state = BubbleState::Probable;
            j.step = MarkStep::ProbableMark;
            j.percent = std::max(j.percent, j.plainPercent);
        }
    }
}

} // namespace vendrel::markdecision
