#include "recognition/SheetMarkDecision.h"

#include "recognition/BubbleSampling.h"
#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vendrel {

namespace {

// A pixel inked this much (its mean with its neighbours, so that a hatch
// counts by the area it covers) is plain ink: a pen, firm pencil, or a
// light but clear pencil mark, never an eraser's residue (0.35 of black or
// less), a stain, a highlighter or a crease.
constexpr double kPlainInk = 0.4;
// A pen's stroke: a pixel inked this much, on a bubble that is mostly paper.
constexpr double kPlainStroke = 0.55;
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
// A bubble's body is the ink that this share of it reaches: all of a fill,
// but not a tick, a cross or a letter, whose strokes leave paper between them.
constexpr double kBodyShare = 0.7;
// A pixel on a stroke is at least this inked and this much darker than the
// mean of it and its neighbours.
constexpr double kLeastStrokeInk = 0.3;
constexpr double kStrokeRidge = 0.12;
// A bubble's floor is the ink all but this share of it reaches: a fill
// round a printed letter, but not the letter alone, whose strokes leave
// paper on either side.
constexpr double kFloorShare = 0.15;
// A bubble inked evenly to this share of the plain level or more, with
// some of its pixels over it, is an even grey (an erasure whose grain
// lifts some pixels over the level), not a partial fill.
constexpr double kEvenGreyShare = 0.75;
// Ink that lies about the middle of a bubble with less than this share of
// the spread (standard deviation) an even fill of the middle has, on both
// axes, and whose centre lies within this share of the middle's size of
// it, is a dot in the middle.
constexpr double kDotSpread = 0.85;
constexpr double kDotOffCentre = 0.15;
// A line through a bubble (a scanner's streak) is at most this share of
// the bubble wide; where it crosses a gap, the rest of the gap is lighter
// than this; its two crossings lie at most this many pixels apart.
constexpr double kLineWidth = 0.45;
constexpr double kLineSideInk = 0.2;
constexpr double kLineBend = 2;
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
// A body lighter than this is paper with a stain or a letter, never a fill.
constexpr double kLeastFill = 0.15;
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
// A print that gives an unfilled bubble this share of mark pixels, or this
// body, is subtracted from its bubbles; less is the scanner's grain.
constexpr double kLeastPrint = 5;
constexpr double kMostPrint = 90;
constexpr double kLeastPrintInk = 0.05;
// A place tells its print from this many bubbles, and only where its
// lighter bubbles are lighter than this share of the sheet's darkest fills.
constexpr int kLeastPlaceBubbles = 4;
constexpr double kPrintOfFill = 0.8;
// Where a letter is printed in the bubbles, a bubble's inks are compared
// with its letter's at this many points of their spread (lightest to
// darkest). A point is ink beyond the letter when it is plain ink and this
// much darker than the letter's there; the letter leaves room for ink at
// the points it is no darker than kLetterRoom, and a place whose letter
// leaves room at fewer than kLeastLetterRoom of them says nothing by it.
constexpr int kSpreadPoints = 20;
constexpr double kBeyondLetter = 0.3;
constexpr double kLetterRoom = 0.6;
constexpr int kLeastLetterRoom = 4;
// Grey levels between paper and black below which the ink scale is stretched no further.
constexpr int kLeastContrast = 40;
// Inks are kept as whole numbers: 0 paper, kInkScale black. A pixel lighter
// than the paper keeps its negative ink, so that the grain of the paper
// averages out instead of adding to every bubble.
constexpr int kInkScale = 200;
// A bubble no lighter anywhere than this is paper: below every level it is
// judged by (kLeastPrintInk).
constexpr int kPaperUnits = kInkScale / 20;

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
    double plainShare = 0;     // percent of pixels inked plainly (kPlainInk)
    double evenShare = 0;      // percent of pixels inked as an even fill that is a mark (kEvenMarkInk)
    double u = 0, v = 0;       // its centre on the layout, 100-dpi pixels
    int columns = 0, rows = 0; // its samples: rows of columns, left to right, top to bottom
    double left = 0, top = 0;  // the picture's pixel where its first sample begins
    // The share of the whole bubble (percent) that a dot in its middle
    // covers, which stays clear of the edges of what is measured; -1 for
    // ink that reaches them (a fill, a hatch, a tick), whose share of the
    // middle stands for the bubble's.
    double dotShare = -1;
    // A straight line through it that runs on through the gaps on either
    // side (a scanner's streak): where it lies, in samples across it
    // (columns of a line down, rows of a line across); none when from > to.
    int lineFrom = 1, lineTo = 0;
    bool lineDown = true;
    // Where a letter is printed in it: the share (percent) of the room its
    // letter leaves that is inked beyond the letter; -1 where that is not told.
    double beyondLetter = -1;
};

double inkOf(int v)
{
    return double(v) / kInkScale;
}

// The place of a bubble in its question, which decides the character a
// designer prints in it: general and X-matrix options by column, numeric
// digits, Y-matrix and alphanumeric rows by row.
std::pair<int, int> labelOf(const TemplateRow& row, int c, int r)
{
    switch (row.blockType) {
    case BlockType::General:
    case BlockType::XMatrix:
        return {0, c};
    case BlockType::Numeric:
        return {1, r};
    case BlockType::NumericDecimal:
        return {2, r};
    case BlockType::YMatrix:
    case BlockType::AlphaNumeric:
        return {3, r};
    default:
        return {4, 0};
    }
}

// The line of a block that forms one question, or -1.
int questionLineOf(const TemplateRow& row, int c, int r)
{
    switch (row.blockType) {
    case BlockType::General:
    case BlockType::XMatrix:
        return r;
    case BlockType::Litho:
        return -1;
    default:
        return c;
    }
}

// The paper at a corner of a bubble's grid cell, where the gaps between
// bubbles meet and nothing is printed or filled: the median grey of 3 x 3
// points round it (`step` pixels apart), which keeps the scanner's grain out.
int cornerPaper(const GreyImage& grey, double x, double y, int step)
{
    const int cx = std::clamp(int(std::lround(x)), step, grey.width - 1 - step);
    const int cy = std::clamp(int(std::lround(y)), step, grey.height - 1 - step);
    if (cx < step || cy < step) return 255; // a picture smaller than a patch
    int v[9];
    for (int j = 0; j < 3; ++j) {
        const std::uint8_t* row = grey.row(cy + (j - 1) * step);
        for (int i = 0; i < 3; ++i)
            v[3 * j + i] = row[cx + (i - 1) * step];
    }
    // The median of nine by the usual exchange network.
    const auto order = [&v](int a, int b) {
        if (v[a] > v[b]) std::swap(v[a], v[b]);
    };
    order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7), order(1, 2), order(4, 5);
    order(7, 8), order(0, 3), order(5, 8), order(4, 7), order(3, 6), order(1, 4), order(2, 5), order(4, 7);
    order(4, 2), order(6, 4), order(4, 2);
    return v[4];
}

// The paper round a bubble: the middle of its cell's four corners, so that
// a stroke or a mark across one corner does not count. A stain or a grey
// paper under the whole cell is paper too.
int paperOfCorners(int a, int b, int c, int d)
{
    int v[4] = {a, b, c, d};
    std::sort(v, v + 4);
    return (v[1] + v[2] + 1) / 2;
}

// The black of the sheet: the grey inside the index marks found (0 when none were).
int blackOf(const GreyImage& grey, const IndexMarks& marks)
{
    return std::max(0, indexMarkGrey(grey, marks));
}

// Samples the rectangle x0..x1, y0..y1 into `out` (room for all its
// pixels): each pixel's ink and the mean ink of it and its neighbours inside
// the rectangle, so that the printed outline just outside does not darken
// its edge. Pixels outside the picture are paper.
template <typename InkOfRow>
void sampleRect(int x0, int y0, int x1, int y1, int width, int height, InkOfRow inkOfRow,
                std::vector<int>& scratch, Sample* out)
{
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    const size_t n = size_t(w) * size_t(h);
    scratch.assign(2 * n, 0);
    int* ink = scratch.data();
    int* across = ink + n; // each pixel with its left and right neighbours
    const int from = std::max(0, -x0), to = std::min(w, width - x0);
    for (int j = 0; j < h; ++j) {
        const int y = y0 + j;
        if (y >= 0 && y < height && from < to)
            inkOfRow(y, x0 + from, to - from, ink + size_t(j) * size_t(w) + from);
    }
    for (int j = 0; j < h; ++j) {
        const int* row = ink + size_t(j) * size_t(w);
        int* sum = across + size_t(j) * size_t(w);
        if (w == 1) {
            sum[0] = row[0];
            continue;
        }
        sum[0] = row[0] + row[1];
        for (int i = 1; i + 1 < w; ++i)
            sum[i] = row[i - 1] + row[i] + row[i + 1];
        sum[w - 1] = row[w - 2] + row[w - 1];
    }
    // The mean of 4, 6 or 9 pixels: the sum times 36 / count, over 36 (a
    // division the compiler turns into a multiplication).
    const auto meanOf = [](int sum, int count) {
        const int scaled = sum * (36 / count);
        return std::int16_t((scaled >= 0 ? scaled + 18 : scaled - 18) / 36);
    };
    for (int j = 0; j < h; ++j) {
        const int rows = 1 + (j > 0) + (j + 1 < h);
        const int* here = across + size_t(j) * size_t(w);
        const int* above = j > 0 ? here - w : nullptr;
        const int* below = j + 1 < h ? here + w : nullptr;
        const int* own = ink + size_t(j) * size_t(w);
        Sample* o = out + size_t(j) * size_t(w);
        const auto sumAt = [&](int i) { return here[i] + (above ? above[i] : 0) + (below ? below[i] : 0); };
        if (w == 1) {
            o[0] = {std::int16_t(own[0]), meanOf(sumAt(0), rows)};
            continue;
        }
        o[0] = {std::int16_t(own[0]), meanOf(sumAt(0), rows * 2)};
        if (above && below) {
            for (int i = 1; i + 1 < w; ++i)
                o[i] = {std::int16_t(own[i]), meanOf(here[i] + above[i] + below[i], 9)};
        } else {
            for (int i = 1; i + 1 < w; ++i)
                o[i] = {std::int16_t(own[i]), meanOf(sumAt(i), rows * 3)};
        }
        o[w - 1] = {std::int16_t(own[w - 1]), meanOf(sumAt(w - 1), rows * 2)};
    }
}

// Whether the grey picture holds only black and white at the bubbles of
// the first blocks (a few hundred pixels; a scan in grey shows its grain).
bool onlyBlackAndWhite(const GreyImage& grey, const SheetRaster& raster, const PageFields& page,
                       const SheetTransform& transform, const std::vector<TemplateRow>& rows)
{
    int looked = 0;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        for (int r = 1; r <= row.ver && looked < 400; ++r)
            for (int c = 1; c <= row.hor && looked < 400; ++c) {
                double x = 0, y = 0;
                bubbleCentre(transform, page, row, c, r, x, y);
                const BubbleRect inner = innerRect(page, x, y);
                for (int py = std::max(0, inner.y0); py <= std::min(inner.y1, raster.height() - 1); ++py)
                    for (int px = std::max(0, inner.x0); px <= std::min(inner.x1, raster.width() - 1);
                         ++px, ++looked) {
                        const std::uint8_t v = grey.row(py)[px];
                        if (v != 0 && v != 255) return false;
                    }
            }
        if (looked >= 400) break;
    }
    return true;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    const size_t k = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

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

double withoutPrint(double share, double print)
{
    if (print <= 0) return share;
    return std::max(0.0, (share - print) / (100.0 - print) * 100.0);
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

// Where each bubble lies, its place and its question; `blockStart` receives
// where each block's bubbles begin.
SheetBubbles placeBubbles(const PageFields& page, const SheetTransform& transform,
                          const std::vector<TemplateRow>& rows,
                          std::map<std::tuple<int, int, int, int, int>, size_t>& blockStart)
{
    SheetBubbles sheet;
    std::map<std::pair<int, int>, int> places;
    std::map<std::pair<size_t, int>, int> questions;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        const auto key = std::make_tuple(row.boxX, row.boxY, row.hor, row.ver, row.blockType);
        if (!blockStart.emplace(key, sheet.bubbles.size()).second) continue; // the same block twice
        const size_t block = sheet.blocks.size();
        sheet.blocks.push_back(&row);
        for (int r = 1; r <= row.ver; ++r)
            for (int c = 1; c <= row.hor; ++c) {
                MeasuredBubble b;
                bubbleCentre(transform, page, row, c, r, b.x, b.y);
                b.u = row.boxX / 3.0 + page.hStep * (c - 1);
                b.v = row.boxY / 3.0 + page.vStep * (r - 1);
                b.block = block;
                b.column = c;
                b.row = r;
                b.labelGroup = places.emplace(labelOf(row, c, r), int(places.size())).first->second;
                const int line = questionLineOf(row, c, r);
                if (line >= 0)
                    b.question =
                        questions.emplace(std::make_pair(block, line), int(questions.size())).first->second;
                sheet.bubbles.push_back(b);
            }
    }
    sheet.places = places.size();
    sheet.questions = questions.size();
    return sheet;
}

// Step 1, the local paper. A cell's paper is the middle of its four
// corners, where the gaps between bubbles meet and nothing is printed or
// filled, so that a stroke across one corner does not count; a stain under
// the whole cell is paper too. A cell's corners are few pixels: where the
// scanner's grain reaches white, their middle can come out lighter than the
// paper, so no bubble's paper is taken lighter than the cells round it
// (some two inches square) give in the middle. A page lighter on one side
// or in a band changes within such a square by a few greys; one figure for
// the whole page took the lighter part's paper too dark and lost the marks
// there.
void findLocalPaper(const GreyImage& grey, const PageFields& page, const SheetTransform& transform,
                    SheetBubbles& sheet)
{
    const double cellHalfW = std::max(1.0, page.hStep * transform.scaleX() / 2);
    const double cellHalfH = std::max(1.0, page.vStep * transform.scaleY() / 2);
    // Square patches at the cell corners, well clear of the bubbles round
    // them (the nearest outline lies about 0.7 of a bubble's half size from
    // its centre along the diagonal).
    const double clearX = cellHalfW - 0.71 * page.bubbleWidth / 2,
                 clearY = cellHalfH - 0.71 * page.bubbleHeight / 2;
    const int step = std::max(1, int(std::lround(0.6 * std::min(clearX, clearY))));
    std::vector<int> corners;
    size_t first = 0;
    for (const TemplateRow* block : sheet.blocks) {
        const TemplateRow& row = *block;
        const int across = row.hor + 1;
        // Corner (i, j) lies half a step before column i + 1 and row j + 1.
        corners.assign(size_t(across) * size_t(row.ver + 1), 255);
        for (int j = 0; j <= row.ver; ++j)
            for (int i = 0; i <= row.hor; ++i) {
                double x = 0, y = 0;
                transform.map(row.boxX / 3.0 + page.hStep * (i - 0.5),
                              row.boxY / 3.0 + page.vStep * (j - 0.5), x, y);
                corners[size_t(j) * size_t(across) + size_t(i)] = cornerPaper(grey, x, y, step);
            }
        const auto at = [&](int i, int j) { return corners[size_t(j) * size_t(across) + size_t(i)]; };
        for (size_t k = first; k < first + size_t(row.hor) * size_t(row.ver); ++k) {
            MeasuredBubble& b = sheet.bubbles[k];
            const int c = b.column, r = b.row;
            b.paper = paperOfCorners(at(c - 1, r - 1), at(c, r - 1), at(c - 1, r), at(c, r));
        }
        first += size_t(row.hor) * size_t(row.ver);
    }
    // The middle of the cells in the tile of each bubble and the eight
    // round it, tiles of 0.6 inch: worked out once a tile.
    const double reach = std::max(4.0, 60 * page.scale);
    const int tilesAcross = std::max(1, int(grey.width / reach) + 1);
    const int tilesDown = std::max(1, int(grey.height / reach) + 1);
    const auto tileOf = [&](double v, int tiles) { return std::clamp(int(v / reach), 0, tiles - 1); };
    const auto indexOf = [&](const MeasuredBubble& b) {
        return size_t(tileOf(b.y, tilesDown)) * size_t(tilesAcross) + size_t(tileOf(b.x, tilesAcross));
    };
    std::vector<std::vector<int>> tilePapers(size_t(tilesAcross) * size_t(tilesDown));
    for (const MeasuredBubble& b : sheet.bubbles)
        tilePapers[indexOf(b)].push_back(b.paper);
    std::vector<int> nearPaper(tilePapers.size(), 255), near;
    for (int ty = 0; ty < tilesDown; ++ty)
        for (int tx = 0; tx < tilesAcross; ++tx) {
            if (tilePapers[size_t(ty) * size_t(tilesAcross) + size_t(tx)].empty()) continue;
            near.clear();
            for (int y = std::max(0, ty - 1); y <= std::min(tilesDown - 1, ty + 1); ++y)
                for (int x = std::max(0, tx - 1); x <= std::min(tilesAcross - 1, tx + 1); ++x) {
                    const std::vector<int>& papers = tilePapers[size_t(y) * size_t(tilesAcross) + size_t(x)];
                    near.insert(near.end(), papers.begin(), papers.end());
                }
            const auto middle = near.begin() + std::ptrdiff_t(near.size() / 2);
            std::nth_element(near.begin(), middle, near.end());
            nearPaper[size_t(ty) * size_t(tilesAcross) + size_t(tx)] = *middle;
        }
    for (MeasuredBubble& b : sheet.bubbles)
        b.paper = std::min(b.paper, nearPaper[indexOf(b)]);
}

// A bubble's share of plain ink: pixels inked plainly with their
// neighbours, and on a bubble that is mostly paper the strokes of a pen
// (a hatch over part of it, whose strokes and gaps average below the
// level at its edges): pixels inked plainly and clearly darker than their
// neighbourhood. An evenly grey bubble (an erasure in a grainy scan or a
// fax) has no strokes to count.
void countPlainPixels(const std::vector<Sample>& samples, MeasuredBubble& b)
{
    const int plainUnits = int(std::lround(kPlainInk * kInkScale));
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
    if (core < int(kPlainInk * kInkScale)) return;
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

// Step 2, measure: each bubble's samples, its body and ink, its share of
// plain ink. Above 100 dpi the grey is taken in cells of `cell` x `cell`
// pixels, each the mean of its pixels: about the pixels of a 100-dpi
// picture, whose sizes the levels here are set for (a stroke a cell wide).
// Without a grey picture a bubble is its share of black pixels.
void measureBubbles(const SheetRaster& raster, const GreyImage* grey, int black, int cell,
                    const PageFields& page, SheetBubbles& sheet)
{
    std::vector<Sample>& samples = sheet.samples;
    if (grey) {
        const BubbleRect r = innerRect(page, 0, 0);
        samples.reserve(sheet.bubbles.size() * size_t((r.x1 - r.x0) / cell + 2) *
                        size_t((r.y1 - r.y0) / cell + 2));
    }
    std::vector<int> sampleScratch;
    std::vector<std::int16_t> smooth;
    std::array<std::uint16_t, 64> counts{};
    for (MeasuredBubble& b : sheet.bubbles) {
        const BubbleRect inner = innerRect(page, b.x, b.y);
        b.first = samples.size();
        if (!grey) {
            const PixelCount n = countDarkPixels(raster, inner.x0, inner.y0, inner.x1, inner.y1);
            if (n.dark + n.light == 0) continue;
            b.markShare = 100.0 * double(n.dark) / double(n.dark + n.light);
            b.plainShare = b.markShare;
            b.body = b.ink = b.markShare / 100;
            b.markInk = n.dark > 0 ? 1 : 0;
            continue;
        }
        const int cols = (inner.x1 - inner.x0 + 1) / cell, rows = (inner.y1 - inner.y0 + 1) / cell;
        if (cols <= 0 || rows <= 0) continue;
        const int left = inner.x0 + (inner.x1 - inner.x0 + 1 - cols * cell) / 2;
        const int top = inner.y0 + (inner.y1 - inner.y0 + 1 - rows * cell) / 2;
        b.columns = cols;
        b.rows = rows;
        b.left = left;
        b.top = top;
        samples.resize(b.first + size_t(cols) * size_t(rows));
        const int paper = b.paper;
        // Ink units per grey level of a cell's sum, in 1/65536.
        const long perLevel =
            std::lround(65536.0 * kInkScale / std::max(paper - black, kLeastContrast) / (cell * cell));
        const long paperSum = long(paper) * cell * cell;
        sampleRect(
            0, 0, cols - 1, rows - 1, cols, rows,
            [&](int j, int i, int length, int* ink) {
                const int gy = top + j * cell;
                for (int k = 0; k < length; ++k) {
                    const int gx = left + (i + k) * cell;
                    long sum = 0, inside = 0;
                    for (int dy = 0; dy < cell; ++dy) {
                        const int y = gy + dy;
                        if (y < 0 || y >= grey->height) continue;
                        const std::uint8_t* g = grey->row(y);
                        for (int dx = 0; dx < cell; ++dx) {
                            const int x = gx + dx;
                            if (x >= 0 && x < grey->width) {
                                sum += g[x];
                                ++inside;
                            }
                        }
                    }
                    sum += (long(cell) * cell - inside) * paper; // outside the picture: paper
                    const long units = ((paperSum - sum) * perLevel + 32768) >> 16;
                    ink[k] = int(std::clamp<long>(units, -kInkScale, kInkScale));
                }
            },
            sampleScratch, samples.data() + b.first);
        b.count = samples.size() - b.first;
        if (b.count == 0) continue;
        // Blank paper, the most of every sheet, needs no ordering: every
        // level it is compared with lies above its lightest ink.
        int darkest = -kInkScale, lightest = kInkScale;
        long sum = 0;
        for (size_t i = b.first; i < samples.size(); ++i) {
            const int v = samples[i].smooth;
            darkest = std::max(darkest, v);
            lightest = std::min(lightest, v);
            sum += v;
        }
        if (darkest < kPaperUnits) {
            b.floor = b.body = b.ink = inkOf(int(sum / long(b.count)));
            continue;
        }
        const size_t n = b.count;
        const size_t floorRank = size_t(kFloorShare * double(n));
        const size_t mostRank = std::min(n - 1, size_t((1 - kBodyShare) * double(n))), halfRank = n / 2;
        if (darkest - lightest < int(counts.size())) {
            // Most bubbles span a narrow range of inks: count them.
            std::fill(counts.begin(), counts.end(), 0);
            for (size_t i = b.first; i < samples.size(); ++i)
                ++counts[size_t(samples[i].smooth - lightest)];
            size_t seen = 0;
            bool floorFound = false, bodyFound = false;
            for (size_t v = 0; v < counts.size(); ++v) {
                seen += counts[v];
                if (!floorFound && seen > floorRank) {
                    b.floor = inkOf(lightest + int(v));
                    floorFound = true;
                }
                if (!bodyFound && seen > mostRank) {
                    b.body = inkOf(lightest + int(v));
                    bodyFound = true;
                }
                if (seen > halfRank) {
                    b.ink = inkOf(lightest + int(v));
                    break;
                }
            }
            continue;
        }
        smooth.clear();
        for (size_t i = b.first; i < samples.size(); ++i)
            smooth.push_back(samples[i].smooth);
        const auto lightEnd = smooth.begin() + std::ptrdiff_t(floorRank);
        std::nth_element(smooth.begin(), lightEnd, smooth.end());
        b.floor = inkOf(*lightEnd);
        const auto most = smooth.begin() + std::ptrdiff_t(mostRank);
        std::nth_element(lightEnd, most, smooth.end());
        b.body = inkOf(*most);
        const auto half = smooth.begin() + std::ptrdiff_t(halfRank);
        std::nth_element(most, half, smooth.end());
        b.ink = inkOf(*half);
    }
    // The whole bubble, an ellipse, in samples.
    const double bubbleSamples =
        0.25 * 3.14159265358979 * page.bubbleWidth * page.bubbleHeight / (cell * cell);
    for (MeasuredBubble& b : sheet.bubbles)
        if (b.count > 0 && grey) {
            countPlainPixels(samples, b);
            measureDot(samples, bubbleSamples, b);
        }
}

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
    if (ink[size_t(peak)] < kPlainInk) return {};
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
        if (b.count == 0 || b.plainShare < kLeastPrint) continue;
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

// Step 3, the print of each place: the ink its bubbles show unfilled, of
// one measure of a bubble (its body, its floor). A place's lighter bubbles
// are unfilled ones (a fill only adds ink), unless the place is filled
// nearly everywhere, which its print never is; such a place takes the
// print of the sheet's other places.
template <typename InkOf> std::vector<double> findPlacePrints(const SheetBubbles& sheet, InkOf inkOf)
{
    std::vector<std::vector<double>> groupInks(sheet.places);
    std::vector<double> allInks;
    for (const MeasuredBubble& b : sheet.bubbles) {
        groupInks[size_t(b.labelGroup)].push_back(inkOf(b));
        allInks.push_back(inkOf(b));
    }
    const double darkest = percentile(allInks, 0.98);
    std::vector<double> prints(sheet.places, -1), knownPrints;
    for (size_t g = 0; g < groupInks.size(); ++g) {
        if (groupInks[g].size() < size_t(kLeastPlaceBubbles)) continue;
        const double print = percentile(groupInks[g], 0.2);
        if (print >= kPrintOfFill * darkest) continue;
        prints[g] = print;
        knownPrints.push_back(print);
    }
    const double sheetPrint = median(knownPrints);
    for (double& print : prints) {
        if (print < 0) print = sheetPrint;
        if (print < kLeastPrintInk) print = 0;
    }
    return prints;
}

// Ink beyond a print: what a fill of this ink over the print leaves, as ink
// filters the light (a fill of 0.5 over a print of 0.4 gives 0.7).
double beyondPrint(double ink, double print)
{
    return print < 1 ? (ink - print) / (1 - print) : 0;
}

// Step 3 too: each bubble's fill, its body beyond the print of its place,
// and its floor beyond the print; returns the print bodies.
std::vector<double> findPrintBodies(SheetBubbles& sheet)
{
    const std::vector<double> bodies = findPlacePrints(sheet, [](const MeasuredBubble& b) { return b.body; });
    const std::vector<double> floors =
        findPlacePrints(sheet, [](const MeasuredBubble& b) { return b.floor; });
    for (MeasuredBubble& b : sheet.bubbles) {
        b.fill = beyondPrint(b.body, bodies[size_t(b.labelGroup)]);
        b.floorFill = beyondPrint(b.floor, floors[size_t(b.labelGroup)]);
    }
    return bodies;
}

// Step 3 too: the share of a measure (mark pixels, plain pixels) that the
// print gives an unfilled bubble of each place; `filled` tells the bubbles
// that are filled, or nearly, which say nothing of the print.
template <typename ShareOf, typename IsFilled>
std::vector<double> findPrintShares(const SheetBubbles& sheet, ShareOf shareOf, IsFilled filled)
{
    std::vector<std::vector<double>> groupShares(sheet.places);
    std::vector<double> allShares;
    for (const MeasuredBubble& b : sheet.bubbles) {
        if (filled(b)) continue;
        groupShares[size_t(b.labelGroup)].push_back(shareOf(b));
        allShares.push_back(shareOf(b));
    }
    auto printShareOf = [](const std::vector<double>& shares) {
        const double share = median(shares);
        return share < kLeastPrint ? 0 : std::min(share, kMostPrint);
    };
    std::vector<double> printShares(sheet.places, printShareOf(allShares));
    for (size_t g = 0; g < printShares.size(); ++g)
        if (groupShares[g].size() >= 3) printShares[g] = printShareOf(groupShares[g]);
    return printShares;
}

// Step 3 too, where a letter is printed in the bubbles. A letter is its
// own shape wherever in the bubble it lies, and it lies a pixel this way
// or that from bubble to bubble, so a place's print is the spread of inks
// its bubbles show, lightest to darkest, not their pixels one by one: the
// middle of its bubbles' spreads. A bubble's ink beyond its letter is the
// share of the room the letter leaves (the points of its spread where the
// letter is light) at which the bubble is inked plainly and far darker
// than the letter: a pen's oval or a pencil fill over or beside the
// letter, not the letter itself, an erasure or the scanner's grain.
void findInkBeyondLetters(SheetBubbles& sheet, const std::vector<double>& printBodies)
{
    using Spread = std::array<std::int16_t, kSpreadPoints>;
    std::vector<Spread> spreads(sheet.bubbles.size());
    std::vector<std::vector<size_t>> placeBubbles(sheet.places);
    std::vector<std::int16_t> inks;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.count == 0 || printBodies[size_t(b.labelGroup)] <= 0) continue;
        inks.resize(b.count);
        for (size_t k = 0; k < b.count; ++k)
            inks[k] = sheet.samples[b.first + k].raw;
        std::sort(inks.begin(), inks.end());
        for (int k = 0; k < kSpreadPoints; ++k)
            spreads[i][size_t(k)] = inks[std::min(b.count - 1, size_t((k + 0.5) * double(b.count) / kSpreadPoints))];
        placeBubbles[size_t(b.labelGroup)].push_back(i);
    }
    const int plainUnits = int(std::lround(kPlainInk * kInkScale));
    const int beyondUnits = int(std::lround(kBeyondLetter * kInkScale));
    const int roomUnits = int(std::lround(kLetterRoom * kInkScale));
    std::vector<std::int16_t> atPoint;
    for (const std::vector<size_t>& bubbles : placeBubbles) {
        if (bubbles.size() < size_t(kLeastPlaceBubbles)) continue;
        Spread letter{};
        for (int k = 0; k < kSpreadPoints; ++k) {
            atPoint.clear();
            for (const size_t i : bubbles)
                atPoint.push_back(spreads[i][size_t(k)]);
            const auto middle = atPoint.begin() + std::ptrdiff_t(atPoint.size() / 2);
            std::nth_element(atPoint.begin(), middle, atPoint.end());
            letter[size_t(k)] = *middle;
        }
        int room = 0;
        for (const std::int16_t v : letter)
            room += v <= roomUnits;
        if (room < kLeastLetterRoom) continue;
        for (const size_t i : bubbles) {
            int beyond = 0;
            for (int k = 0; k < kSpreadPoints; ++k) {
                const int own = spreads[i][size_t(k)], print = letter[size_t(k)];
                beyond += print <= roomUnits && own >= plainUnits && own - print >= beyondUnits;
            }
            sheet.bubbles[i].beyondLetter = 100.0 * beyond / room;
        }
    }
}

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
    levels.plainLevel = kPlainInk;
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
    if (!groupFills.empty() && !levels.fewLightMarks && levels.filledInk < kPlainInk)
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
    return !printedPlace || b.floorFill >= kPlainInk;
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

// Step 5 too: on a sheet of light pencil, a bubble filled like its marks
// and inked near them is one of its marks, however far its darker marks
// run beyond it.
bool isLightSheetMark(const MeasuredBubble& b, bool printedPlace, const SheetInkLevels& levels)
{
    return levels.lightMarkLevel > 0 && !printedPlace && b.fill >= levels.betweenLevel &&
           b.ink >= kLightMarkOfFilled * levels.filledInk;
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
           (b.ink < kEvenGreyShare * kPlainInk || !isEven(b));
}

// The print of each place, of each measure.
struct SheetPrints
{
    const std::vector<double>& bodies; // the body an unfilled bubble shows
    const std::vector<double>& markShares;
    const std::vector<double>& plainShares;
    const std::vector<double>& lightMarkShares;
};

// Steps 4 and 5 for every bubble: a sure mark, else what the sheet's groups
// make of it. Without a grey picture a bubble is its share of black pixels.
void judgeBubbles(const SheetBubbles& sheet, const SheetPrints& prints, const SheetInkLevels& levels,
                  const MarkDecisionSettings& settings, bool fromGrey,
                  std::vector<BubbleJudgement>& judgements)
{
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
        j.state = groupState(b, groupPercent, printedPlace, levels, settings);
        if (j.state != BubbleState::Marked && isLightSheetMark(b, printedPlace, levels)) {
            j.percent = std::max(groupPercent,
                                 roundEven(withoutPrint(b.lightMarkShare, prints.lightMarkShares[place])));
            j.state = judgeBubble(j.percent, settings);
        }
        j.step = j.state == BubbleState::Faint      ? MarkStep::Paper
                 : j.state == BubbleState::Probable ? MarkStep::ProbableMark
                                                    : MarkStep::SheetGroup;
    }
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

// The share (percent) of a bubble's samples beside the line through it
// that are inked plainly.
double plainBesideLine(const std::vector<Sample>& samples, const MeasuredBubble& b)
{
    const int plainUnits = int(std::lround(kPlainInk * kInkScale));
    long beside = 0, plain = 0;
    for (int j = 0; j < b.rows; ++j)
        for (int i = 0; i < b.columns; ++i) {
            const int across = b.lineDown ? i : j;
            if (across >= b.lineFrom && across <= b.lineTo) continue;
            ++beside;
            plain += samples[b.first + size_t(j) * size_t(b.columns) + size_t(i)].smooth >= plainUnits;
        }
    return beside > 0 ? 100.0 * double(plain) / double(beside) : 0;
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
        if (plainBesideLine(sheet.samples, b) >= settings.threshold) continue;
        j.state = probableBand ? BubbleState::Probable : BubbleState::Faint;
        j.step = MarkStep::Line;
    }
}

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
    const bool probableBand = settings.probableThreshold < settings.threshold;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        BubbleJudgement& j = judgements[i];
        if (j.state != BubbleState::Faint || j.step == MarkStep::Line) continue;
        if (!isEvenGrey(b, prints.bodies[size_t(b.labelGroup)] > 0) || b.body >= kEvenMarkInk) continue;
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

} // namespace

bool isBubbleBlockType(int type)
{
    return type == BlockType::General || type == BlockType::Numeric || type == BlockType::NumericDecimal ||
           type == BlockType::Litho || type == BlockType::XMatrix || type == BlockType::YMatrix ||
           type == BlockType::AlphaNumeric;
}

SheetMarkDecision::BlockKey SheetMarkDecision::keyOf(const TemplateRow& row)
{
    return {row.boxX, row.boxY, row.hor, row.ver, row.blockType};
}

const BubbleJudgement* SheetMarkDecision::blockJudgements(const TemplateRow& row) const
{
    const auto it = m_blockStart.find(keyOf(row));
    return it == m_blockStart.end() ? nullptr : m_judgements.data() + it->second;
}

SheetMarkDecision::SheetMarkDecision(const Picture& picture, const PageFields& page,
                                     const MarkDecisionSettings& settings, const SheetTransform& transform,
                                     const std::vector<TemplateRow>& rows)
{
    const SheetRaster& raster = picture.raster;
    const GreyImage* grey = picture.grey && picture.grey->width == raster.width() &&
                                    picture.grey->height == raster.height() && !picture.grey->isNull()
                                ? picture.grey
                                : nullptr;
    // A black-and-white file's grey copy holds nothing the raster does not.
    if (grey && onlyBlackAndWhite(*grey, raster, page, transform, rows)) grey = nullptr;
    const int black = grey ? blackOf(*grey, picture.marks) : 0;
    const int cell = std::max(1, int(page.scale + 0.25));

    SheetBubbles sheet = placeBubbles(page, transform, rows, m_blockStart);
    m_judgements.resize(sheet.bubbles.size());
    // 1. The local paper; 2. measure.
    if (grey) findLocalPaper(*grey, page, transform, sheet);
    measureBubbles(raster, grey, black, cell, page, sheet);
    if (grey) findLines(*grey, black, cell, page, transform, sheet);
    if (sheet.bubbles.empty()) {
        m_levels = findSheetGroups(sheet, grey != nullptr);
        return;
    }
    // 3. The print of each place, and 5. the sheet's groups, whose mark
    // pixels the print is counted out of too.
    const std::vector<double> printBodies = findPrintBodies(sheet);
    if (grey) findInkBeyondLetters(sheet, printBodies);
    m_levels = findSheetGroups(sheet, grey != nullptr);
    if (grey) countGroupMarkPixels(m_levels, sheet);
    const auto nearlyFilled = [this](const MeasuredBubble& b) { return b.fill >= m_levels.betweenLevel; };
    const std::vector<double> markPrint = findPrintShares(
        sheet, [](const MeasuredBubble& b) { return b.markShare; }, nearlyFilled);
    const std::vector<double> plainPrint = findPrintShares(
        sheet, [](const MeasuredBubble& b) { return b.plainShare; }, nearlyFilled);

    // 4. Sure marks, else 5. the sheet's groups and its erasures; 6. probable marks.
    const std::vector<double> lightMarkPrint = findPrintShares(
        sheet, [](const MeasuredBubble& b) { return b.lightMarkShare; }, nearlyFilled);
    const SheetPrints prints{printBodies, markPrint, plainPrint, lightMarkPrint};
    judgeBubbles(sheet, prints, m_levels, settings, grey != nullptr, m_judgements);
    if (!grey) return;
    markLines(sheet, settings, m_judgements);
    markErasures(sheet, settings, m_judgements);
    markDoubts(sheet, prints, settings, m_judgements);
    markProbable(sheet, prints, m_levels, settings, m_judgements);
}

} // namespace vendrel
