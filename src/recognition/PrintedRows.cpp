#include "recognition/PrintedRows.h"

#include "recognition/SheetMarkDecision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

namespace vendrel {

namespace {

// How far a row is looked for, in row steps: from the marks' fit alone
// (nothing found yet to track) up to a little past half a row, which a band
// stretched 3 % over a fifth of the page reaches; from the rows already
// found nearby a third of a row, as neighbouring rows move together.
constexpr double kFirstReach = 0.55, kTrackedReach = 0.35;
// Where a row is first looked for, about the place the rows found above it
// predict: rows move together, by a pixel or two from one to the next.
constexpr double kNearReach = 0.15;
// Rows and blocks first looked at to tell a sheet that fits its marks.
constexpr size_t kProbeEvery = 4;
// The block's columns move less than its rows (a feeder stretches along
// the feed), and a bubble's gap to its neighbour is narrow: a quarter of a
// column step.
constexpr double kColumnReach = 0.25;
// A row counts as found when both its edges stand out from the paper just
// outside them by this much of the sheet's typical row (ink on the print, a
// highlighter over the row or a row cut off leave less), ...
constexpr double kFoundShareOfTypical = 0.3;
// ... and by at least this many grey levels per bubble edge and sample line,
// which paper noise and JPEG ringing stay below, ...
constexpr double kLeastEdgeContrast = 20;
// ... on most bubbles of the row: the print's outlines are on every bubble,
// while a pen's hatching, a printed letter or a lone mark on a drop-out
// print (whose outlines the scanner does not see) is on one.
constexpr double kSupportingBubbles = 0.6;
// The rows found must be most of the sheet's, or what was found is not the
// print (a drop-out scan shows only the marks): the marks' fit then stands.
constexpr double kFoundRowsForAShift = 0.5;
// Neighbouring rows move together: a row found further than this (a share
// of the bubble's height, at least a pixel) from the rows found round it
// followed something else, a hatch or a stain.
constexpr double kAgreementWithNeighbours = 0.15;
// Shifts below this share of the bubble's height change nothing a bubble
// reads; a sheet whose rows all lie within it is read through the marks' fit
// alone, exactly as before.
constexpr double kShiftWorthApplying = 0.12;
// A row not found whose neighbours lie this far off (a share of the bubble's
// height) would be read with its marks half outside the measured area.
constexpr double kShiftNotToGuess = 0.2;
// The sample lines across a bubble's edges: its centre and a third of the
// way out each side, where a printed ellipse's edge still runs straight
// within a pixel.
constexpr double kSampleLines[] = {-1.0 / 3, 0, 1.0 / 3};
// The lines across a row's middle where its bubbles' sides are looked at:
// within a sixth of the bubble's height of its middle an ellipse's side
// lies within a tenth of a pixel of its widest; a row taken half a bubble
// off finds the sides curved in to the bubble's top or bottom.
constexpr double kSideLines[] = {-1.0 / 6, 0, 1.0 / 6};
// How far either way of its fitted place a bubble's side is looked for (the
// columns are placed only after the rows).
constexpr int kSideReach = 2;

struct Block
{
    const TemplateRow* row = nullptr;
    size_t firstRow = 0; // its first row's place in the sheet's row shifts
    double dx = 0;
    bool dxFound = false;
};

struct RowItem
{
    int block = 0, rowInBlock = 1; // from 1
    double u = 0, v = 0;           // the row's middle in layout pixels
    double dy = 0, strength = 0;   // per bubble
    bool found = false;
};

// The darkness of the picture, 0 (paper) to 255 (black): the grey picture
// when there is one (the same size as the raster), else the raster's ink;
// outside the picture, paper. The search reads a few hundred thousand
// pixels a sheet, so a pixel is one look-up in a table of its 256 values.
class Darkness
{
public:
    Darkness(const SheetRaster& raster, const GreyImage* grey)
        : m_pixels(grey ? grey->pixels.data() : raster.row(0)), m_width(raster.width()),
          m_height(raster.height())
    {
        for (int v = 0; v < 256; ++v)
            m_of[size_t(v)] = grey ? 255 - v : SheetRaster::isDarkInk(std::uint8_t(v)) ? 255 : 0;
    }
    // The darkness summed over the columns `xs` of line y.
    template <size_t N> int acrossLine(int y, const std::array<int, N>& xs) const
    {
        if (unsigned(y) >= unsigned(m_height)) return 0;
        const std::uint8_t* line = m_pixels + size_t(y) * size_t(m_width);
        int sum = 0;
        for (const int x : xs)
            if (unsigned(x) < unsigned(m_width)) sum += m_of[line[x]];
        return sum;
    }
    // The darkness summed over the lines `ys` of column x.
    template <size_t N> int downColumn(int x, const std::array<int, N>& ys) const
    {
        if (unsigned(x) >= unsigned(m_width)) return 0;
        int sum = 0;
        for (const int y : ys)
            if (unsigned(y) < unsigned(m_height))
                sum += m_of[m_pixels[size_t(y) * size_t(m_width) + size_t(x)]];
        return sum;
    }

private:
    const std::uint8_t* m_pixels;
    int m_width, m_height;
    std::array<int, 256> m_of{};
};

// How plainly a bubble's edge shows against the paper `gap` lines outside
// it, `line(p)` being the darkness summed along line p: its top (or left)
// edge over lines p and p + 1, its bottom (or right) edge over q - 1 and q.
// Each edge is taken over two lines, as a printed line a pixel wide falls
// half on each of two lines as often as on one.
template <typename Line> int leadingEdge(const Line& line, int p, int gap)
{
    return line(p) + line(p + 1) - 2 * line(p - gap);
}
template <typename Line> int trailingEdge(const Line& line, int q, int gap)
{
    return line(q - 1) + line(q) - 2 * line(q + gap);
}

// The score of each offset from `lo` to `hi`: an edge pair (top and bottom,
// or left and right) of every bubble, each against the paper `gap` pixels
// outside it; the weaker of the two sums, so that one edge alone (a printed
// letter's bar, the side of a highlighter) never places a row. One is kept
// for the whole sheet and started again for each search, so that the few
// hundred searches of a sheet allocate nothing.
struct EdgeScores
{
    int lo = 0, hi = 0;
    double edgeFloor = 0;
    std::vector<double> near, far;
    std::vector<int> support; // bubbles with both edges over edgeFloor

    explicit EdgeScores(double edgeFloor_) : edgeFloor(edgeFloor_) {}
    void start(int lo_, int hi_)
    {
        lo = lo_;
        hi = hi_;
        near.assign(size_t(hi - lo + 1), 0.0);
        far.assign(size_t(hi - lo + 1), 0.0);
        support.assign(size_t(hi - lo + 1), 0);
    }
    // `profile(p)`: the darkness summed over the sample lines at position
    // p along the search; the edges at `first` and `second` (first < second).
    template <typename Profile> void addBubble(int first, int second, int gap, Profile profile)
    {
        const int from = first + lo - gap, to = second + hi + gap;
        m_line.resize(size_t(to - from + 1));
        // Only the lines about the two edges are read: a bubble's middle
        // takes no part.
        const int nearTo = first + hi + 1, farFrom = second + lo - 1;
        for (int p = from; p <= to; ++p) {
            if (p > nearTo && p < farFrom) p = farFrom;
            m_line[size_t(p - from)] = profile(p);
        }
        auto line = [&](int p) { return m_line[size_t(p - from)]; };
        for (int d = lo; d <= hi; ++d) {
            const int n = leadingEdge(line, first + d, gap);
            const int f = trailingEdge(line, second + d, gap);
            near[size_t(d - lo)] += n;
            far[size_t(d - lo)] += f;
            support[size_t(d - lo)] += std::min(n, f) >= edgeFloor;
        }
    }
    double at(int d) const { return std::min(near[size_t(d - lo)], far[size_t(d - lo)]); }
    // The best offset, refined between pixels; nothing when it lies at an end
    // of the search (the true place may lie beyond).
    bool best(double& offset, double& score, int& bubbles) const
    {
        int bestD = lo;
        for (int d = lo + 1; d <= hi; ++d)
            if (at(d) > at(bestD)) bestD = d;
        score = at(bestD);
        bubbles = support[size_t(bestD - lo)];
        if (bestD == lo || bestD == hi) return false;
        const double a = at(bestD - 1), b = at(bestD), c = at(bestD + 1);
        const double curve = a - 2 * b + c;
        offset = bestD + (curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0);
        return true;
    }

private:
    std::vector<int> m_line;
};

// Rows are listed down the page: the rows round one lie within this many
// places of it in the list (a few rows of every column of blocks).
constexpr size_t kNeighbourWindow = 24;

// The median shift of the (up to) `count` (at most 6) found rows nearest
// to (u, v) among items[from, to), leaving out item `skip`; `any` says
// whether one was found.
double nearbyShift(const std::vector<RowItem>& items, size_t from, size_t to, size_t skip, double u, double v,
                   size_t count, bool& any)
{
    constexpr size_t kMost = 6;
    count = std::min(count, kMost);
    std::array<std::pair<double, double>, kMost> near{}; // squared distance, shift; nearest first
    size_t held = 0;
    for (size_t i = from; i < std::min(to, items.size()); ++i) {
        if (i == skip || !items[i].found) continue;
        const double du = items[i].u - u, dv = items[i].v - v;
        const std::pair<double, double> candidate{du * du + dv * dv, items[i].dy};
        if (held == count && candidate.first >= near[held - 1].first) continue;
        size_t at = held < count ? held++ : held - 1;
        while (at > 0 && near[at - 1].first > candidate.first) {
            near[at] = near[at - 1];
            --at;
        }
        near[at] = candidate;
    }
    any = held > 0;
    if (held == 0) return 0;
    std::array<double, kMost> shifts{};
    for (size_t i = 0; i < held; ++i)
        shifts[i] = near[i].second;
    std::sort(shifts.begin(), shifts.begin() + long(held));
    return shifts[held / 2];
}

size_t windowStart(size_t i)
{
    return i > kNeighbourWindow ? i - kNeighbourWindow : 0;
}

} // namespace

PrintedRowSearch findPrintedRows(const SheetRaster& raster, const GreyImage* grey, const PageFields& page,
                                 const SheetTransform& transform, const std::vector<TemplateRow>& rows)
{
    PrintedRowSearch out;
    const Darkness dark(
        raster, grey && grey->width == raster.width() && grey->height == raster.height() ? grey : nullptr);
    const double halfW = page.bubbleWidth / 2, halfH = page.bubbleHeight / 2;
    const double rowStep = page.vStep * transform.scaleY(), columnStep = page.hStep * transform.scaleX();
    if (halfW < 1.5 || halfH < 1.5 || rowStep < 4 || columnStep < 4) return out; // too small to see edges
    const int gapY = std::max(2, int(std::lround(0.2 * halfH)));
    const int gapX = std::max(2, int(std::lround(0.2 * halfW)));

    std::vector<Block> blocks;
    // A block listed again (the same place, size and kind) is searched once;
    // the places seen are kept sorted.
    using BlockPlace = std::tuple<int, int, int, int, int>;
    std::vector<BlockPlace> seen;
    std::vector<RowItem> items;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        const BlockPlace place{row.boxX, row.boxY, row.hor, row.ver, row.blockType};
        const auto at = std::lower_bound(seen.begin(), seen.end(), place);
        if (at != seen.end() && *at == place) continue;
        seen.insert(at, place);
        const int b = int(blocks.size());
        blocks.push_back({&row, items.size(), 0, false});
        for (int r = 1; r <= row.ver; ++r)
            items.push_back({b, r, row.boxX / 3.0 + page.hStep * (row.hor - 1) / 2,
                             row.boxY / 3.0 + page.vStep * (r - 1)});
    }
    if (items.empty()) return out;
    // Each block row's shift down, the rows of a block together (in the
    // order they were listed, before the rows are sorted down the page).
    std::vector<double> rowDy(items.size(), 0.0);
    // Down the page, each row tracked from the rows found above it.
    std::stable_sort(items.begin(), items.end(), [](const RowItem& a, const RowItem& b) {
        return std::tie(a.v, a.u) < std::tie(b.v, b.u);
    });

    const double edgeFloor = kLeastEdgeContrast * double(std::size(kSampleLines));
    const int nearReach = std::max(2, int(std::lround(kNearReach * rowStep)));
    EdgeScores scores(edgeFloor);
    // How plainly a row's bubbles show their left and right sides with the
    // row `dy` pixels down: the darkest pixel near each side against the
    // paper just outside it, summed over the row. The paper is taken no
    // further out than halfway to the next bubble of the row: bubbles
    // closely spaced (a few pixels apart at the reading resolution) would
    // otherwise have it on the neighbour's side, dark exactly where the row
    // truly lies, and the row's own place would show its sides the least.
    const int sideToPaper = std::min(kSideReach + gapX, std::max(1, int(std::floor(columnStep / 2 - halfW))));
    auto sidesAt = [&](const TemplateRow& row, int rowInBlock, double dy) {
        int sum = 0;
        for (int c = 1; c <= row.hor; ++c) {
            double x = 0, y = 0;
            transform.mapByMarks(row.boxX / 3.0 + page.hStep * (c - 1),
                                 row.boxY / 3.0 + page.vStep * (rowInBlock - 1), x, y);
            for (const double k : kSideLines) {
                const std::array<int, 1> line{int(std::floor(y + dy + k * halfH + 0.5))};
                for (const int side : {-1, 1}) {
                    const int edge = int(std::floor(x + side * halfW + 0.5));
                    int darkest = 0;
                    for (int e = -kSideReach; e <= kSideReach; ++e)
                        darkest = std::max(darkest, dark.downColumn(edge + e, line));
                    sum += darkest - dark.downColumn(edge + side * sideToPaper, line);
                }
            }
        }
        return sum;
    };
    // Where bubble `c` of a block's row lies by the marks' fit, (x, y), and
    // the columns across it on which its top and bottom are looked for.
    auto bubbleColumns = [&](const TemplateRow& row, int rowInBlock, int c, double& x, double& y) {
        transform.mapByMarks(row.boxX / 3.0 + page.hStep * (c - 1),
                             row.boxY / 3.0 + page.vStep * (rowInBlock - 1), x, y);
        std::array<int, std::size(kSampleLines)> columns{};
        for (size_t k = 0; k < std::size(kSampleLines); ++k)
            columns[k] = int(std::floor(x + kSampleLines[k] * halfW + 0.5));
        return columns;
    };
    // One row's search about `centre` over `reach` pixels either way.
    auto searchRow = [&](const RowItem& item, int centre, int reach, double& dy, double& strength) {
        const TemplateRow& row = *blocks[size_t(item.block)].row;
        scores.start(centre - reach, centre + reach);
        for (int c = 1; c <= row.hor; ++c) {
            double x = 0, y = 0;
            const auto columns = bubbleColumns(row, item.rowInBlock, c, x, y);
            scores.addBubble(int(std::floor(y - halfH + 0.5)), int(std::floor(y + halfH + 0.5)), gapY,
                             [&](int p) { return dark.acrossLine(p, columns); });
        }
        double score = 0;
        int supporting = 0;
        const bool peak = scores.best(dy, score, supporting);
        strength = score / row.hor;
        const bool found = peak && strength >= edgeFloor && supporting >= kSupportingBubbles * row.hor;
        if (!found || std::fabs(dy - centre) <= nearReach) return found;
        // Found away from where it was looked for. Dark printed letters in
        // faint outlines (a two-colour print scanned grey) pair a letter's
        // bar with the next row's outline into a top and a bottom as plain
        // as the row's own; only the row's own place shows its sides too.
        return sidesAt(row, item.rowInBlock, dy) >= sidesAt(row, item.rowInBlock, centre);
    };
    // One block's columns about `centre` over `reach` pixels either way, at
    // its rows' places; a block found must stand out by `typical` too.
    auto searchColumns = [&](const Block& block, int centre, int reach, double typical, double& dx) {
        const TemplateRow& row = *block.row;
        scores.start(centre - reach, centre + reach);
        for (int r = 1; r <= row.ver; ++r)
            for (int c = 1; c <= row.hor; ++c) {
                double x = 0, y = 0;
                transform.mapByMarks(row.boxX / 3.0 + page.hStep * (c - 1),
                                     row.boxY / 3.0 + page.vStep * (r - 1), x, y);
                y += rowDy[block.firstRow + size_t(r - 1)];
                std::array<int, std::size(kSampleLines)> lines{};
                for (size_t k = 0; k < std::size(kSampleLines); ++k)
                    lines[k] = int(std::floor(y + kSampleLines[k] * halfH + 0.5));
                scores.addBubble(int(std::floor(x - halfW + 0.5)), int(std::floor(x + halfW + 0.5)), gapX,
                                 [&](int p) { return dark.downColumn(p, lines); });
            }
        double score = 0;
        int supporting = 0;
        const bool peak = scores.best(dx, score, supporting);
        const double strength = score / (row.hor * row.ver);
        return peak && strength >= edgeFloor && strength >= kFoundShareOfTypical * typical &&
               supporting >= kSupportingBubbles * row.hor * row.ver;
    };
    // A row its neighbours put off its fitted place, where the whole-row
    // search found no clear peak: looked at once more at that place, each
    // bubble's top and bottom on their own within a pixel of it. The
    // whole-row search holds the bubble's printed height; a page stretched
    // in the feed and blurred by the scan (thin outlines on tinted paper,
    // spread over two or three lines) shows a bubble up to a pixel taller,
    // its top found at one offset and its bottom at the next, and a row of
    // two bubbles then misses one. A row whose outlines are not there (cut
    // off, covered, not printed) shows no edge on most of its bubbles.
    auto outlinesShowAt = [&](const RowItem& item, double dy, double typical) {
        const TemplateRow& row = *blocks[size_t(item.block)].row;
        const int shift = int(std::lround(dy));
        double sum = 0;
        int supporting = 0;
        for (int c = 1; c <= row.hor; ++c) {
            double x = 0, y = 0;
            const auto columns = bubbleColumns(row, item.rowInBlock, c, x, y);
            const auto line = [&](int p) { return dark.acrossLine(p, columns); };
            const int first = int(std::floor(y - halfH + 0.5)) + shift;
            const int second = int(std::floor(y + halfH + 0.5)) + shift;
            int top = std::numeric_limits<int>::min(), bottom = top;
            for (int e = -1; e <= 1; ++e) {
                top = std::max(top, leadingEdge(line, first + e, gapY));
                bottom = std::max(bottom, trailingEdge(line, second + e, gapY));
            }
            const int edge = std::min(top, bottom);
            sum += edge;
            supporting += edge >= edgeFloor;
        }
        const double strength = sum / row.hor;
        return supporting >= kSupportingBubbles * row.hor && strength >= edgeFloor &&
               strength >= kFoundShareOfTypical * typical;
    };
    // The plainness of a row's top and bottom, per bubble, with the row
    // exactly `d` pixels down.
    auto rowEdgesAt = [&](const RowItem& item, int d) {
        const TemplateRow& row = *blocks[size_t(item.block)].row;
        scores.start(d, d);
        for (int c = 1; c <= row.hor; ++c) {
            double x = 0, y = 0;
            const auto columns = bubbleColumns(row, item.rowInBlock, c, x, y);
            scores.addBubble(int(std::floor(y - halfH + 0.5)), int(std::floor(y + halfH + 0.5)), gapY,
                             [&](int p) { return dark.acrossLine(p, columns); });
        }
        return scores.at(d) / row.hor;
    };
    std::vector<bool> atMarks(blocks.size(), false), judgedAgainstMarks(blocks.size(), false);
    // Whether block `b`'s rows, together, show their outlines where the
    // marks put them, plainly and more so than at the shifts they hold.
    auto showsAtTheMarksPlace = [&](size_t b, double typical) {
        double atShift = 0, atFit = 0;
        int count = 0;
        for (const RowItem& item : items) {
            if (size_t(item.block) != b) continue;
            atShift += rowEdgesAt(item, int(std::lround(item.dy)));
            atFit += rowEdgesAt(item, 0);
            ++count;
        }
        if (count == 0) return false;
        atFit /= count;
        atShift /= count;
        return atFit > atShift && atFit >= edgeFloor && atFit >= kFoundShareOfTypical * typical;
    };
    const int columnReach = std::max(1, int(std::lround(kColumnReach * columnStep)));
    const double worth = std::max(1.0, kShiftWorthApplying * page.bubbleHeight);
    // A sheet whose rows lie where the marks put them, as nearly all do, is
    // told from every fourth row and block alone: each found there, close to its
    // fitted place. A shift too small to read wrong may build up between
    // such rows, no more.
    {
        bool fits = true;
        for (size_t i = 0; i < items.size() && fits; i += kProbeEvery) {
            double dy = 0;
            fits = searchRow(items[i], 0, nearReach, dy, items[i].strength) && std::fabs(dy) < worth / 2;
        }
        for (size_t b = 0; b < blocks.size() && fits; b += kProbeEvery) {
            double dx = 0;
            fits = searchColumns(blocks[b], 0, std::min(columnReach, 2), 0, dx) && std::fabs(dx) < worth / 2;
        }
        if (fits) return out;
    }
    // The rows found must come to most of the sheet's (below); once too many
    // are missed for that, the rest are not searched: the marks' fit stands
    // whatever they would show (a drop-out scan, whose outlines are gone).
    const auto tooFewFound = [&](size_t found) {
        return double(found) < kFoundRowsForAShift * double(items.size());
    };
    size_t missed = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        RowItem& item = items[i];
        bool tracked = false;
        const double predicted =
            nearbyShift(items, windowStart(i), i, items.size(), item.u, item.v, 3, tracked);
        const int centre = int(std::lround(predicted));
        double dy = 0;
        // Most rows lie within a pixel or two of the rows found above them:
        // the wider search only where they do not.
        item.found = tracked && searchRow(item, centre, nearReach, dy, item.strength);
        if (!item.found)
            item.found =
                searchRow(item, centre, int(std::lround((tracked ? kTrackedReach : kFirstReach) * rowStep)),
                          dy, item.strength);
        item.dy = item.found ? dy : predicted;
        if (!item.found && tooFewFound(items.size() - ++missed)) {
            out.printNotFound = true;
            return out;
        }
    }

    // Against the sheet's typical row: weaker rows are not taken as found.
    std::vector<double> strengths;
    for (const RowItem& item : items)
        if (item.found) strengths.push_back(item.strength);
    if (strengths.size() < 3) { // no print to go by (a drop-out scan): the marks' fit stands
        out.printNotFound = true;
        return out;
    }
    std::nth_element(strengths.begin(), strengths.begin() + long(strengths.size() / 2), strengths.end());
    const double typical = strengths[strengths.size() / 2];
    for (RowItem& item : items)
        if (item.found && item.strength < kFoundShareOfTypical * typical) item.found = false;
    // Rows that disagree with the rows found round them.
    std::vector<bool> agrees(items.size(), true);
    const double agreement = std::max(1.0, kAgreementWithNeighbours * page.bubbleHeight);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].found) continue;
        bool any = false;
        const double around =
            nearbyShift(items, windowStart(i), i + kNeighbourWindow + 1, i, items[i].u, items[i].v, 6, any);
        agrees[i] = !any || std::fabs(items[i].dy - around) <= agreement;
    }
    size_t found = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].found = items[i].found && agrees[i];
        found += items[i].found;
    }
    if (tooFewFound(found)) {
        out.printNotFound = true;
        return out;
    }

    // A row not found lies as the rows found round it.
    const auto takeNeighboursShifts = [&] {
        for (size_t i = 0; i < items.size(); ++i) {
            RowItem& item = items[i];
            if (item.found || atMarks[size_t(item.block)]) continue;
            bool any = false;
            item.dy = nearbyShift(items, windowStart(i), i + kNeighbourWindow + 1, i, item.u, item.v, 3, any);
        }
    };
    const auto lostWhereTaken = [&](const RowItem& item) {
        return !item.found && !atMarks[size_t(item.block)] &&
               std::fabs(item.dy) >= kShiftNotToGuess * page.bubbleHeight &&
               !outlinesShowAt(item, item.dy, typical);
    };
    // A block with such a row is judged as a whole against the marks' place
    // before the sheet is given up: where its rows, summed, show their top
    // and bottom more plainly at the marks' place than at the shifts found
    // and taken, the shift was the search's, not the print's. Bubbles packed
    // a few pixels apart with a dark digit inside and an outline the scan
    // nearly drops pair the digit's top with the next row's top outline
    // into a row a gap lower; the rows whose digits do not pair so are found
    // where the marks put them, and the rows between inherit the false
    // shift and show nothing there. A block truly moved shows its rows at
    // their shift and not at the marks' place.
    // A block so placed lends its rows to no neighbour: the rows round it
    // take their shifts again.
    for (;;) {
        takeNeighboursShifts();
        const auto next = std::find_if(items.begin(), items.end(), [&](const RowItem& item) {
            return !judgedAgainstMarks[size_t(item.block)] && lostWhereTaken(item);
        });
        if (next == items.end()) break;
        const int b = next->block;
        judgedAgainstMarks[size_t(b)] = true;
        if (!showsAtTheMarksPlace(size_t(b), typical)) continue;
        atMarks[size_t(b)] = true;
        for (RowItem& item : items)
            if (item.block == b) {
                item.found = false;
                item.dy = 0;
            }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        RowItem& item = items[i];
        if (item.found) ++out.rowsFound;
        if (!out.lost && lostWhereTaken(item)) {
            out.lost = true;
            out.lostBlock = blocks[size_t(item.block)].row->blockId;
        }
        rowDy[blocks[size_t(item.block)].firstRow + size_t(item.rowInBlock - 1)] = item.dy;
        if (std::fabs(item.dy) > std::fabs(out.largestDy)) out.largestDy = item.dy;
    }

    // Each block's columns, at its rows' places, tracked from the blocks
    // already placed (in the same order down the page).
    std::vector<size_t> order;
    for (const RowItem& item : items)
        if (item.rowInBlock == 1) order.push_back(size_t(item.block));
    std::vector<RowItem> placed; // one per block, for the prediction
    for (const size_t b : order) {
        Block& block = blocks[b];
        const TemplateRow& row = *block.row;
        const double u = row.boxX / 3.0 + page.hStep * (row.hor - 1) / 2;
        const double v = row.boxY / 3.0 + page.vStep * (row.ver - 1) / 2;
        bool tracked = false;
        const double predicted =
            nearbyShift(placed, windowStart(placed.size()), placed.size(), placed.size(), u, v, 3, tracked);
        const int centre = int(std::lround(predicted));
        double dx = 0;
        block.dxFound = (tracked && searchColumns(block, centre, std::min(columnReach, 2), typical, dx)) ||
                        searchColumns(block, centre, columnReach, typical, dx);
        block.dx = block.dxFound ? dx : predicted;
        RowItem p;
        p.u = u;
        p.v = v;
        p.dy = block.dx;
        p.found = block.dxFound;
        placed.push_back(p);
    }
    // A block whose columns were not found lies as the blocks found round
    // it, above and below: the first blocks down the page have none placed
    // before them to go by, and the marks' fit alone may put their bubbles
    // a column's gap off.
    for (size_t k = 0; k < order.size(); ++k) {
        Block& block = blocks[order[k]];
        if (!block.dxFound) {
            bool any = false;
            const double around = nearbyShift(placed, windowStart(k), k + kNeighbourWindow + 1, k,
                                              placed[k].u, placed[k].v, 3, any);
            if (any) block.dx = around;
        }
        if (std::fabs(block.dx) > std::fabs(out.largestDx)) out.largestDx = block.dx;
    }

    if (std::fabs(out.largestDy) < worth && std::fabs(out.largestDx) < worth) return out;
    std::vector<LocalShifts::Area> areas;
    for (const Block& block : blocks) {
        const TemplateRow& row = *block.row;
        LocalShifts::Area a;
        a.u0 = row.boxX / 3.0 - page.hStep / 2;
        a.u1 = row.boxX / 3.0 + page.hStep * (row.hor - 0.5);
        a.v0 = row.boxY / 3.0 - page.vStep / 2;
        a.v1 = row.boxY / 3.0 + page.vStep * (row.ver - 0.5);
        a.firstRowV = row.boxY / 3.0;
        a.rowStep = page.vStep > 0 ? page.vStep : 1;
        a.rowDy.assign(rowDy.begin() + std::ptrdiff_t(block.firstRow),
                       rowDy.begin() + std::ptrdiff_t(block.firstRow + size_t(row.ver)));
        a.dx = block.dx;
        areas.push_back(std::move(a));
    }
    out.shifts = std::make_shared<LocalShifts>(std::move(areas), page.vStep);
    return out;
}

std::vector<QRect> fieldBlockAreas(const std::vector<TemplateRow>& rows, const SheetTransform& transform,
                                   double reach)
{
    std::vector<QRect> areas;
    for (const TemplateRow& row : rows) {
        if (isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        // Field blocks give their size in sheet dots, as their place.
        const double u0 = row.boxX / 3.0, v0 = row.boxY / 3.0, u1 = (row.boxX + row.hor) / 3.0,
                     v1 = (row.boxY + row.ver) / 3.0;
        double left = 0, top = 0, right = 0, bottom = 0;
        bool first = true;
        for (const auto& [u, v] :
             {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u0, v1}, std::pair{u1, v1}}) {
            double x = 0, y = 0;
            transform.mapByMarks(u, v, x, y);
            left = first ? x : std::min(left, x);
            right = first ? x : std::max(right, x);
            top = first ? y : std::min(top, y);
            bottom = first ? y : std::max(bottom, y);
            first = false;
        }
        areas.emplace_back(QPoint(int(std::floor(left - reach)), int(std::floor(top - reach))),
                           QPoint(int(std::ceil(right + reach)), int(std::ceil(bottom + reach))));
    }
    return areas;
}

double inkBetweenColumns(const SheetRaster& raster, const GreyImage* grey, const PageFields& page,
                         const SheetTransform& transform, const std::vector<TemplateRow>& rows)
{
    const Darkness dark(
        raster, grey && grey->width == raster.width() && grey->height == raster.height() ? grey : nullptr);
    // A pixel this much darker than the paper of its line is ink: well
    // above a scan's grain and a JPEG's ringing, below any print.
    constexpr int kInkOverPaper = 50;
    // Each line is read a pixel either side too, the lightest of the three
    // counting: a column a pixel off its place keeps its outlines out.
    const std::vector<QRect> fields =
        fieldBlockAreas(rows, transform, std::max(page.bubbleWidth, page.bubbleHeight));
    const auto inField = [&](int x, int y) {
        return std::any_of(fields.begin(), fields.end(), [&](const QRect& f) { return f.contains(x, y); });
    };
    std::vector<int> line;
    long inked = 0, read = 0;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlockType(row.blockType) || row.hor < 2 || row.ver <= 0) continue;
        for (int c = 1; c < row.hor; ++c)
            for (int r = 1; r <= row.ver; ++r) {
                const double u = row.boxX / 3.0 + page.hStep * (c - 0.5);
                const double v = row.boxY / 3.0 + page.vStep * (r - 1);
                double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                transform.mapByMarks(u, v - page.vStep / 2, x0, y0);
                transform.mapByMarks(u, v + page.vStep / 2, x1, y1);
                const int n = std::max(1, int(std::lround(std::hypot(x1 - x0, y1 - y0))));
                line.clear();
                for (int k = 0; k < n; ++k) {
                    const int x = int(std::lround(x0 + (x1 - x0) * k / n)),
                              y = int(std::lround(y0 + (y1 - y0) * k / n));
                    if (inField(x, y)) continue;
                    const std::array<int, 1> ys{y};
                    line.push_back(std::min(
                        {dark.downColumn(x - 1, ys), dark.downColumn(x, ys), dark.downColumn(x + 1, ys)}));
                }
                if (line.empty()) continue;
                std::vector<int> sorted = line;
                std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
                const int paper = sorted[sorted.size() / 2];
                for (const int d : line)
                    inked += d - paper >= kInkOverPaper;
                read += long(line.size());
            }
    }
    return read > 0 ? double(inked) / double(read) : 0;
}

} // namespace vendrel
