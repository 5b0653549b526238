#pragma once

// The stages of the mark decision, which SheetMarkDecision.cpp calls in
// order: measure (MarkMeasure.cpp: where each bubble lies, its paper, its
// samples and inks), dots (MarkDots.cpp), lines (MarkLines.cpp), the print
// of each place and its letters (MarkPrints.cpp), the sheet's own groups
// (MarkSheetGroups.cpp) and the judgement: sure, probable and doubtful
// marks (MarkJudgement.cpp). A level one stage uses is that stage's own
// constant, in its file; what is here is what every stage means by a
// bubble and its ink. Only the decision's own files include this.

#include "recognition/SheetMarkDecision.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace vendrel {

struct MarkDecisionSettings;

namespace markdecision {

// Inks are kept as whole numbers: 0 paper, kInkScale black. A pixel lighter
// than the paper keeps its negative ink, so that the grain of the paper
// averages out instead of adding to every bubble.
constexpr int kInkScale = 200;
// Grey levels between paper and black below which the ink scale is stretched no further.
constexpr int kLeastContrast = 40;
// A body lighter than this is paper with a stain or a letter, never a fill.
constexpr double kLeastFill = 0.15;
// A pixel on a stroke (a pen's line, a tick) is this much darker than the
// mean of it and its neighbours.
constexpr double kStrokeRidge = 0.12;
// A pixel inked this much with its neighbours (so that a hatch counts by
// the area it covers) is plain ink: a pen, firm pencil, or a light but
// clear pencil mark, never an eraser's residue (0.35 of black or less), a
// stain, a highlighter or a crease. Every bubble's plain share counts such
// pixels (countPlainPixels), and the sure-mark, probable, print and line
// steps all read that share: this level is what "plain" means to each of
// them, apart from the level any one step asks a bubble to reach.
constexpr double kPlainPixelInk = 0.4;

struct Sample
{
    std::int16_t raw = 0;    // the pixel's own ink
    std::int16_t smooth = 0; // the mean ink of the pixel and its neighbours
};

struct MeasuredBubble
{
    double x = 0, y = 0;         // its centre
    int paper = 255;             // the grey of the paper round it
    size_t block = 0;            // its block, in the order measured
    int column = 1, row = 1;     // its place in the block, from 1
    size_t first = 0, count = 0; // its samples
    int labelGroup = 0;          // bubbles printed alike (the same place in their question)
    int question = -1;           // the question it belongs to; -1 none (litho positions)
    double body = 0;             // the ink most of it reaches: all of a fill
    double ink = 0;              // the ink half of it reaches: a fill's own ink
    double floor = 0;            // the ink all but its lightest sixth reach: a fill's, beside a letter
    double floorFill = 0;        // the floor beyond the print of its place
    double fill = 0;           // the body beyond the print of its place, as a share of what the print leaves
    double markShare = 0;      // percent of pixels inked like the sheet's marks
    double markInk = 0;        // the mean ink of its mark pixels
    double lightMarkShare = 0; // percent of pixels inked like a light-pencil sheet's lightest marks
    double plainShare = 0;     // percent of pixels inked plainly (countPlainPixels)
    double evenShare = 0;      // percent of pixels inked as an even fill that is a mark (countPlainPixels)
    double penHueShare = 0;    // percent of pixels coloured in a hue not the print's (measurePenHues)
    // percent of pixels of the print's hue, made light by the drop-out, that
    // are black by their brightness at setting 42's level (measurePenHues)
    double droppedDarkShare = 0;
    double blackShare = 0;     // percent of pixels black on the black-and-white picture (setting 42's level)
    double u = 0, v = 0;       // its centre on the layout, 100-dpi pixels
    int columns = 0, rows = 0; // its samples: rows of columns, left to right, top to bottom
    double left = 0, top = 0;  // the picture's pixel where its first sample begins
    // The share of the whole bubble (percent) that a dot in its middle
    // covers, which stays clear of the edges of what is measured; -1 for
    // ink that reaches them (a fill, a hatch, a tick), whose share of the
    // middle stands for the bubble's.
    double dotShare = -1;
    // The mean ink (percent) of the bands beyond its middle, inside its
    // outline, on its four sides, where a fill runs on and a dot does not;
    // measured only on a sheet where some bubble holds a dot.
    double ringInk = 0;
    // A straight line through it that runs on past it (a fold, a crease, a
    // scanner's streak), in the picture's pixels: a point of it, its
    // direction (a unit vector) and its half width; none below 0. Its
    // samples were measured again without it (findLines), but for
    // `lineHidden` of them (percent), where it covers all of the bubble.
    double lineX = 0, lineY = 0, lineDx = 0, lineDy = 1, lineHalfWidth = -1;
    double lineHidden = 0;
    double lineInk = 0; // the line's own ink where it crosses the gaps beside the bubble
    // The share (percent) of the bubble clear of the line that is black on
    // the black-and-white picture; -1 without a line, or where it leaves
    // too little of the bubble beside it to tell.
    double blackBesideLine = -1;
    bool hasLine() const { return lineHalfWidth >= 0; }
    // Where a letter is printed in it: the share (percent) of the room its
    // letter leaves that is inked beyond the letter; -1 where that is not told.
    double beyondLetter = -1;
};

inline double inkOf(int v)
{
    return double(v) / kInkScale;
}

// What the steps share: every bubble of the sheet and the pixels measured.
struct SheetBubbles
{
    std::vector<MeasuredBubble> bubbles;
    std::vector<Sample> samples;
    std::vector<const TemplateRow*> blocks; // each block measured, in order
    size_t places = 0;                      // bubbles printed alike (labelGroup)
    size_t questions = 0;
};

// The print of each place, of each measure.
struct SheetPrints
{
    const std::vector<double>& bodies; // the body an unfilled bubble shows
    const std::vector<double>& markShares;
    const std::vector<double>& plainShares;
    const std::vector<double>& lightMarkShares;
};

inline double percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    const size_t k = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// Measure (MarkMeasure.cpp).

// Where each bubble lies, its place and its question; `blockStart` receives
// where each block's bubbles begin.
SheetBubbles placeBubbles(const PageFields& page, const SheetTransform& transform,
                          const std::vector<TemplateRow>& rows,
                          std::map<std::tuple<int, int, int, int, int>, size_t>& blockStart);
// The black of the sheet: the grey inside the index marks found (0 when none were).
int blackOf(const GreyImage& grey, const IndexMarks& marks);
// Whether the grey picture holds only black and white at the bubbles of
// the first blocks (a few hundred pixels; a scan in grey shows its grain).
bool onlyBlackAndWhite(const GreyImage& grey, const SheetRaster& raster, const PageFields& page,
                       const SheetTransform& transform, const std::vector<TemplateRow>& rows);
// Step 1: the paper round each bubble.
void findLocalPaper(const GreyImage& grey, const PageFields& page, const SheetTransform& transform,
                    SheetBubbles& sheet);
// Step 2: each bubble's samples, its body, ink and floor.
void measureBubbles(const SheetRaster& raster, const GreyImage* grey, int black, int cell,
                    const PageFields& page, SheetBubbles& sheet);
// The pictures a bubble's firm black is counted on, where it is asked for.
struct FirmBlackPictures
{
    const SheetRaster& raster;
    const GreyImage& grey;
    int blackLevel = 0; // setting 42's level
    const PageFields& page;
    int black = 0; // the black of the sheet (blackOf)
};
// The percent of a bubble's inner rectangle black on the black-and-white
// picture and darker on the grey than setting 42's level, and inked
// plainly over the paper round the bubble: a faded page's picture is made
// black and white at a level that follows its paper, above setting 42's,
// where a light erasure's pixels turn black too, and a deep shadow over
// the page (a hand's) is black on it and darker than setting 42's level
// with no ink at all. Only a light, uneven bubble that may be a firm fill
// asks for it.
double firmBlackShareOf(const FirmBlackPictures& pictures, const MeasuredBubble& b);
// A bubble's smoothed inks, body, ink and floor again from its samples' own inks.
void remeasureBubble(std::vector<Sample>& samples, MeasuredBubble& b);

// Each bubble's share of pixels coloured in a hue other than the print's
// (MeasuredBubble::penHueShare), from a colour page's GreyImage::offPrintHue;
// none where the paper round it is as coloured (a stain, not a pen). And
// its share of pixels of the print's hue that are black by their
// brightness (MeasuredBubble::droppedDarkShare).
void measurePenHues(const GreyImage& grey, const PageFields& page, int cell, SheetBubbles& sheet);

// Dots (MarkDots.cpp): a dot in the middle of a bubble, by the share of the
// whole bubble it covers (MeasuredBubble::dotShare), and what lies beyond
// its middle (MeasuredBubble::ringInk).
void measureDots(const GreyImage& grey, int black, const PageFields& page, int cell, SheetBubbles& sheet);
// A grainy fill whose ink gathers about the middle by chance is no dot: it
// runs on beyond the middle, over what the print of its place leaves there
// (`ringPrint`, findPrintShares of MeasuredBubble::ringInk).
void keepDotsInsideTheirBands(const std::vector<double>& ringPrint, SheetBubbles& sheet);

// Lines (MarkLines.cpp).

// A straight line through a bubble that runs on through the gaps beside
// it, at any angle; each bubble it crosses is measured again without it.
// Returns whether any was found.
bool findLines(const GreyImage& grey, int black, int cell, const PageFields& page,
               const SheetTransform& transform, SheetBubbles& sheet);
// Each lined bubble's black share clear of its line
// (MeasuredBubble::blackBesideLine), on the black-and-white picture.
void measureBlackBesideLines(const SheetRaster& raster, const PageFields& page, SheetBubbles& sheet);
// A bubble marked only by such a line is doubted.
void markLines(const SheetBubbles& sheet, int cell, const MarkDecisionSettings& settings,
               std::vector<BubbleJudgement>& judgements);

// The print (MarkPrints.cpp).

// Each bubble's fill and floor beyond the print of its place; returns the
// print bodies, one a place (0 where nothing is printed).
std::vector<double> findPrintBodies(SheetBubbles& sheet);
// The share of a measure (a percent of MeasuredBubble) that the print gives
// an unfilled bubble of each place; bubbles filled `filledFrom` or more
// say nothing of the print.
std::vector<double> findPrintShares(const SheetBubbles& sheet, double MeasuredBubble::*share,
                                    double filledFrom);
// Where a letter is printed in the bubbles: each bubble's ink beyond it
// (MeasuredBubble::beyondLetter).
void findInkBeyondLetters(SheetBubbles& sheet, const std::vector<double>& printBodies);

// The sheet's groups (MarkSheetGroups.cpp).

SheetInkLevels findSheetGroups(const SheetBubbles& sheet, bool fromGrey);
// Each bubble's share of pixels inked like the sheet's marks.
void countGroupMarkPixels(const SheetInkLevels& levels, SheetBubbles& sheet);
// On a sheet of light pencil, a bubble filled and inked like its marks.
bool isLightSheetMark(const MeasuredBubble& b, bool printedPlace, const SheetInkLevels& levels);
// A mark far lighter than its question's firmest mark is an erasure.
void markErasures(const SheetBubbles& sheet, const MarkDecisionSettings& settings,
                  std::vector<BubbleJudgement>& judgements);

// The judgement (MarkJudgement.cpp).

// Each bubble's share of plain ink (MeasuredBubble::plainShare, evenShare).
void countPlainPixels(SheetBubbles& sheet);
// Steps 4 and 5 for every bubble: a sure mark, else the sheet's groups.
// A grey picture made from a one-bit page has no pen strokes to tell: its
// grain is the dots' (GreyImage::fromOneBit).
void judgeBubbles(const SheetBubbles& sheet, const SheetPrints& prints, const SheetInkLevels& levels,
                  const MarkDecisionSettings& settings, bool fromGrey, bool fromOneBit,
                  std::vector<BubbleJudgement>& judgements);
// Step 6: an even grey in the band where light fills and erasures meet.
void markDoubts(const SheetBubbles& sheet, const SheetPrints& prints, const MarkDecisionSettings& settings,
                std::vector<BubbleJudgement>& judgements);
// A firm fill is a mark whatever pen made it: a bubble black on the
// black-and-white picture over setting 5's share beyond the print of its
// place (beside a line through it, clear of the line), and inked beyond the
// band where light fills and erasures meet. The hatch, stain, line and
// erasure rules may doubt it, never drop it. On a colour page, a pen's
// pixels the drop-out took for print (its hue near the print's) count
// where they are black by their brightness: a fill of them is a mark, and
// one in the band between setting 6's and 5's shares a doubt. Not on a
// picture that was black and white before it was grey (a dithered fax's
// black pixels are its greys).
void keepFirmFills(const SheetBubbles& sheet, const SheetPrints& prints,
                   const std::vector<double>& blackPrint, const std::vector<double>& droppedDarkPrint,
                   const FirmBlackPictures& pictures, const MarkDecisionSettings& settings,
                   std::vector<BubbleJudgement>& judgements);
// Step 6: a bubble no step made a mark, but not plainly empty.
void markProbable(const SheetBubbles& sheet, const SheetPrints& prints, const SheetInkLevels& levels,
                  const MarkDecisionSettings& settings, std::vector<BubbleJudgement>& judgements);

} // namespace markdecision
} // namespace vendrel
