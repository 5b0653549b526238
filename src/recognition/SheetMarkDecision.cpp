#include "recognition/SheetMarkDecision.h"

#include "recognition/BubbleSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace vendrel {

namespace {

// A pixel inked to at least this share of the sheet's filled ink is part of
// a mark. The lightest marks of a light-pencil sheet reach about 0.85 of its
// filled ink, its erasures about half of it, a firm sheet's erasures less
// than 0.4.
constexpr double kMarkShare = 0.8;
// A bubble whose body (the greater half of it) reaches this share of the
// filled ink lies between the groups. An erasure keeps about half the ink of
// the sheet's marks or less; the margin above that is the scanner's grain.
constexpr double kBetweenShare = 0.65;
// A bubble's body is the ink that this share of it reaches: all of a fill,
// but not a tick, a cross or a letter, whose strokes leave paper between them.
constexpr double kBodyShare = 0.7;
// A pixel on a stroke is at least this inked and this much darker than the
// mean of it and its neighbours.
constexpr double kLeastStrokeInk = 0.3;
constexpr double kStrokeRidge = 0.12;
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
// Grey levels between paper and black below which the ink scale is stretched no further.
constexpr int kLeastContrast = 40;
// Inks are kept as whole numbers: 0 paper, kInkScale black. A pixel lighter
// than the paper keeps its negative ink, so that the grain of the paper
// averages out instead of adding to every bubble.
constexpr int kInkScale = 200;

struct Sample
{
    std::int16_t raw = 0;    // the pixel's own ink
    std::int16_t smooth = 0; // the mean ink of the pixel and its neighbours
};

struct MeasuredBubble
{
    double x = 0, y = 0;         // its centre
    int paper = 255;             // the grey of the paper round it
    size_t first = 0, count = 0; // its samples
    int labelGroup = 0;          // bubbles printed alike (the same place in their question)
    int question = -1;           // the question it belongs to; -1 none (litho positions)
    double body = 0;             // the ink most of it reaches: all of a fill
    double ink = 0;              // the ink half of it reaches: a fill's own ink
    double fill = 0;      // the body beyond the print of its place, as a share of what the print leaves
    double markShare = 0; // percent of pixels inked like the sheet's marks
    double markInk = 0;   // the mean ink of its mark pixels
};

double inkOf(int v)
{
    return double(v) / kInkScale;
}

std::int16_t inkUnits(double ink)
{
    return std::int16_t(std::clamp(int(std::lround(ink * kInkScale)), -kInkScale, kInkScale));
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

// The paper round a bubble: the median grey at the four corners of its grid
// cell, where the gaps between bubbles meet and nothing is printed or
// filled. A stain or a grey paper under the whole cell is paper too; the
// median keeps the scanner's grain, and a stroke across one corner, out.
int localPaper(const GreyImage& grey, double x, double y, double halfW, double halfH, double bubbleHalfW,
               double bubbleHalfH)
{
    // Square patches well clear of the bubbles round the corner (the nearest
    // outline lies about 0.7 of a bubble's half size along the diagonal).
    const double clearX = halfW - 0.71 * bubbleHalfW, clearY = halfH - 0.71 * bubbleHalfH;
    const int reach = std::max(1, int(std::lround(0.6 * std::min(clearX, clearY))));
    int histogram[256] = {};
    int n = 0;
    for (const double dy : {-halfH, halfH})
        for (const double dx : {-halfW, halfW}) {
            const int cx = int(std::lround(x + dx)), cy = int(std::lround(y + dy));
            for (int yy = std::max(0, cy - reach); yy <= std::min(grey.height - 1, cy + reach); ++yy) {
                const std::uint8_t* row = grey.row(yy);
                for (int xx = std::max(0, cx - reach); xx <= std::min(grey.width - 1, cx + reach); ++xx, ++n)
                    ++histogram[row[xx]];
            }
        }
    for (int v = 0, seen = 0; v < 256; ++v)
        if ((seen += histogram[v]) * 2 >= n && n > 0) return v;
    return 255;
}

// The black of the sheet: the grey inside the index marks found.
int blackOf(const GreyImage& grey, const IndexMarks& marks)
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
    return n > 0 ? int(sum / n) : 0;
}

// Samples the rectangle x0..x1, y0..y1: each pixel's ink and the mean ink
// of it and its neighbours inside the rectangle, so that the printed outline
// just outside does not darken its edge. Pixels outside the picture are paper.
template <typename InkAt>
void sampleRect(int x0, int y0, int x1, int y1, int width, int height, InkAt inkAt, std::vector<Sample>& out)
{
    if (x1 < x0 || y1 < y0) return;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<int> ink(size_t(w) * size_t(h), 0);
    for (int j = 0; j < h; ++j) {
        const int y = y0 + j;
        if (y < 0 || y >= height) continue;
        for (int i = 0; i < w; ++i) {
            const int x = x0 + i;
            if (x >= 0 && x < width) ink[size_t(j) * size_t(w) + size_t(i)] = inkAt(x, y);
        }
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int sum = 0, n = 0;
            for (int jj = std::max(0, j - 1); jj <= std::min(h - 1, j + 1); ++jj)
                for (int ii = std::max(0, i - 1); ii <= std::min(w - 1, i + 1); ++ii, ++n)
                    sum += ink[size_t(jj) * size_t(w) + size_t(ii)];
            out.push_back({std::int16_t(ink[size_t(j) * size_t(w) + size_t(i)]),
                           std::int16_t(std::lround(double(sum) / n))});
        }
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
                                     const SheetTransform& transform, const std::vector<TemplateRow>& rows)
{
    const SheetRaster& raster = picture.raster;
    const GreyImage* grey = picture.grey && picture.grey->width == raster.width() &&
                                    picture.grey->height == raster.height() && !picture.grey->isNull()
                                ? picture.grey
                                : nullptr;
    m_levels.fromGrey = grey != nullptr;
    const int black = grey ? blackOf(*grey, picture.marks) : 0;
    const double cellHalfW = std::max(1.0, page.hStep * transform.scaleX() / 2);
    const double cellHalfH = std::max(1.0, page.vStep * transform.scaleY() / 2);

    // 1. Every bubble: where it lies, the paper round it, its pixels.
    std::vector<MeasuredBubble> bubbles;
    std::map<std::pair<int, int>, int> labelGroups;
    std::map<std::pair<size_t, int>, int> questions;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        if (!m_blockStart.emplace(keyOf(row), bubbles.size()).second) continue; // the same block twice
        const size_t block = m_blockStart.size();
        for (int r = 1; r <= row.ver; ++r)
            for (int c = 1; c <= row.hor; ++c) {
                MeasuredBubble b;
                bubbleCentre(transform, page, row, c, r, b.x, b.y);
                if (grey)
                    b.paper = localPaper(*grey, b.x, b.y, cellHalfW, cellHalfH, page.bubbleWidth / 2,
                                         page.bubbleHeight / 2);
                b.labelGroup = labelGroups.emplace(labelOf(row, c, r), int(labelGroups.size())).first->second;
                const int line = questionLineOf(row, c, r);
                if (line >= 0)
                    b.question =
                        questions.emplace(std::make_pair(block, line), int(questions.size())).first->second;
                bubbles.push_back(b);
            }
    }
    // A cell's corners are few pixels: where the scanner's grain reaches
    // white, their median can come out lighter than the paper. No bubble's
    // paper is taken lighter than the sheet's, only darker (a stain, a shade).
    int sheetPaper = 255;
    if (grey && !bubbles.empty()) {
        std::vector<double> papers;
        for (const MeasuredBubble& b : bubbles)
            papers.push_back(b.paper);
        sheetPaper = int(median(std::move(papers)));
    }
    std::vector<Sample> samples;
    for (MeasuredBubble& b : bubbles) {
        const BubbleRect inner = innerRect(page, b.x, b.y);
        b.first = samples.size();
        if (grey) {
            const int paper = std::min(b.paper, sheetPaper);
            const double contrast = std::max(paper - black, kLeastContrast);
            std::int16_t inkOfGrey[256];
            for (int v = 0; v < 256; ++v)
                inkOfGrey[v] = inkUnits((paper - v) / contrast);
            sampleRect(
                inner.x0, inner.y0, inner.x1, inner.y1, grey->width, grey->height,
                [&](int px, int py) { return int(inkOfGrey[grey->row(py)[px]]); }, samples);
        } else {
            sampleRect(
                inner.x0, inner.y0, inner.x1, inner.y1, raster.width(), raster.height(),
                [&](int px, int py) { return SheetRaster::isDarkInk(raster.row(py)[px]) ? kInkScale : 0; },
                samples);
        }
        b.count = samples.size() - b.first;
        std::vector<double> smooth;
        smooth.reserve(b.count);
        for (size_t i = b.first; i < samples.size(); ++i)
            smooth.push_back(inkOf(samples[i].smooth));
        b.ink = median(smooth);
        b.body = percentile(std::move(smooth), 1 - kBodyShare);
    }
    m_judgements.resize(bubbles.size());
    if (bubbles.empty()) return;

    // 2. The print of each place: what its bubbles show unfilled. A place's
    // lighter bubbles are unfilled ones (a fill only adds ink), unless the
    // place is filled nearly everywhere, which its print never is; such a
    // place takes the print of the sheet's other places.
    std::vector<std::vector<double>> groupBodies(labelGroups.size());
    std::vector<double> allBodies;
    for (const MeasuredBubble& b : bubbles) {
        groupBodies[size_t(b.labelGroup)].push_back(b.body);
        allBodies.push_back(b.body);
    }
    const double darkest = percentile(allBodies, 0.98);
    std::vector<double> printBodies(labelGroups.size(), -1), knownPrints;
    for (size_t g = 0; g < groupBodies.size(); ++g) {
        if (groupBodies[g].size() < size_t(kLeastPlaceBubbles)) continue;
        const double print = percentile(groupBodies[g], 0.2);
        if (print >= kPrintOfFill * darkest) continue;
        printBodies[g] = print;
        knownPrints.push_back(print);
    }
    const double sheetPrint = median(knownPrints);
    for (double& print : printBodies) {
        if (print < 0) print = sheetPrint;
        if (print < kLeastPrintInk) print = 0;
    }
    for (MeasuredBubble& b : bubbles) {
        const double print = printBodies[size_t(b.labelGroup)];
        b.fill = print < 1 ? (b.body - print) / (1 - print) : 0;
    }

    // 3. The sheet's filled group and the levels it gives.
    double markInkRef = kFirmInk, betweenFillRef = kFirmInk;
    if (grey) {
        std::vector<double> fills;
        for (const MeasuredBubble& b : bubbles)
            if (b.fill >= kLeastFill) fills.push_back(b.fill);
        const double cut = filledGroupCut(std::move(fills));
        std::vector<double> groupFills, groupInks;
        for (const MeasuredBubble& b : bubbles)
            if (b.fill >= kLeastFill && b.fill >= cut) {
                groupFills.push_back(b.fill);
                groupInks.push_back(b.ink);
            }
        m_levels.filledBubbles = int(groupFills.size());
        if (!groupFills.empty()) {
            m_levels.filledInk = std::min(1.0, percentile(groupInks, 0.25));
            betweenFillRef = std::min(1.0, percentile(groupFills, 0.25));
            m_levels.fewLightMarks = groupFills.size() < size_t(kFewFills) && m_levels.filledInk < kLightFill;
            if (!m_levels.fewLightMarks) markInkRef = m_levels.filledInk;
        }
        m_levels.markLevel = kMarkShare * markInkRef;
        m_levels.betweenLevel = kBetweenShare * betweenFillRef;
    } else {
        m_levels.markLevel = 0.5;    // a black pixel
        m_levels.betweenLevel = 0.5; // half the bubble black beyond its print
    }

    // 4. Each bubble's share of mark pixels.
    const int markUnits = std::max(1, int(std::ceil(m_levels.markLevel * kInkScale)));
    const int ownUnits = markUnits * 3 / 5;
    const int strokeUnits = std::max(markUnits / 2, int(kLeastStrokeInk * kInkScale));
    const int ridgeUnits = int(kStrokeRidge * kInkScale);
    for (MeasuredBubble& b : bubbles) {
        if (b.count == 0) continue;
        // Strokes are told on paper only: the grain of a dithered or noisy
        // erasure is as uneven as a stroke's edge.
        const bool onPaper = b.body < kLeastFill;
        long marked = 0, inkSum = 0;
        for (size_t i = b.first; i < b.first + b.count; ++i) {
            const Sample s = samples[i];
            // Inked like the sheet's marks with its neighbours, and inked
            // itself (a light pixel beside a printed letter is not); or on a
            // stroke (a tick, a cross) that the working resolution has thinned
            // to a pixel: clearly darker than its neighbourhood.
            const bool isMark = grey ? (s.smooth >= markUnits && s.raw >= ownUnits) ||
                                           (onPaper && s.raw >= strokeUnits && s.raw - s.smooth >= ridgeUnits)
                                     : s.raw > 0;
            if (isMark) {
                ++marked;
                inkSum += s.smooth;
            }
        }
        b.markShare = 100.0 * double(marked) / double(b.count);
        b.markInk = marked > 0 ? inkOf(int(inkSum / marked)) : 0;
    }

    // 5. The share of mark pixels the print gives an unfilled bubble of each place.
    std::vector<std::vector<double>> groupShares(labelGroups.size());
    std::vector<double> allShares;
    for (const MeasuredBubble& b : bubbles) {
        if (b.fill >= m_levels.betweenLevel) continue; // filled, or nearly
        groupShares[size_t(b.labelGroup)].push_back(b.markShare);
        allShares.push_back(b.markShare);
    }
    auto printShareOf = [](const std::vector<double>& shares) {
        const double share = median(shares);
        return share < kLeastPrint ? 0 : std::min(share, kMostPrint);
    };
    const double sheetPrintShare = printShareOf(allShares);
    std::vector<double> printShares(labelGroups.size(), sheetPrintShare);
    for (size_t g = 0; g < printShares.size(); ++g)
        if (groupShares[g].size() >= 3) printShares[g] = printShareOf(groupShares[g]);

    // 6. The decision.
    const bool probableBand = page.probableThreshold < page.threshold;
    for (size_t i = 0; i < bubbles.size(); ++i) {
        const MeasuredBubble& b = bubbles[i];
        BubbleJudgement& j = m_judgements[i];
        j.percent = roundEven(withoutPrint(b.markShare, printShares[size_t(b.labelGroup)]));
        j.state = judgeBubble(j.percent, page);
        if (grey && printBodies[size_t(b.labelGroup)] > 0) {
            // Beside a printed letter an erasure darkens the same pixels a
            // fill does, and the letter's own share varies from bubble to
            // bubble by more than the probable band: only a fill of the
            // bubble is sure to be a mark, and a bubble marked by its pixels
            // alone (a cross) is probable.
            if (j.state == BubbleState::Probable) j.state = BubbleState::Faint;
            if (j.state == BubbleState::Marked && b.fill < m_levels.betweenLevel)
                j.state = probableBand ? BubbleState::Probable : BubbleState::Faint;
        }
        if (j.state == BubbleState::Marked || j.state == BubbleState::AboveUpper) continue;
        // Filled over most of its area, but lighter than the sheet's marks.
        if (grey && b.fill >= m_levels.betweenLevel)
            j.state = probableBand ? BubbleState::Probable : BubbleState::Faint;
    }

    // 7. A mark far lighter than its question's firmest mark is an erasure beside the answer.
    if (!grey) return;
    std::vector<double> firmest(questions.size(), 0);
    for (size_t i = 0; i < bubbles.size(); ++i)
        if (bubbles[i].question >= 0 && m_judgements[i].state == BubbleState::Marked)
            firmest[size_t(bubbles[i].question)] =
                std::max(firmest[size_t(bubbles[i].question)], bubbles[i].markInk);
    for (size_t i = 0; i < bubbles.size(); ++i) {
        const MeasuredBubble& b = bubbles[i];
        if (b.question < 0 || m_judgements[i].state != BubbleState::Marked) continue;
        if (b.markInk < kQuestionInkShare * firmest[size_t(b.question)])
            m_judgements[i].state = probableBand ? BubbleState::Probable : BubbleState::Faint;
    }
}

} // namespace vendrel
