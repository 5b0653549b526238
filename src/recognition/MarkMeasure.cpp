#include "recognition/MarkDecisionStages.h"

#include <array>
#include <cmath>

namespace vendrel::markdecision {

namespace {

// A bubble's body is the ink that this share of it reaches: all of a fill,
// but not a tick, a cross or a letter, whose strokes leave paper between them.
constexpr double kBodyShare = 0.7;
// A bubble's floor is the ink all but this share of it reaches: a fill
// round a printed letter, but not the letter alone, whose strokes leave
// paper on either side.
constexpr double kFloorShare = 0.15;
// A bubble no lighter anywhere than this is paper: below every level a
// bubble is judged by.
constexpr int kPaperUnits = kInkScale / 20;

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

// A bubble's body, ink and floor from its samples' smoothed inks. Blank
// paper, the most of every sheet, needs no ordering: every level it is
// compared with lies above its lightest ink.
void measureInkLevels(const std::vector<Sample>& samples, MeasuredBubble& b,
                      std::vector<std::int16_t>& smooth, std::array<std::uint16_t, 64>& counts)
{
    int darkest = -kInkScale, lightest = kInkScale;
    long sum = 0;
    for (size_t i = b.first; i < b.first + b.count; ++i) {
        const int v = samples[i].smooth;
        darkest = std::max(darkest, v);
        lightest = std::min(lightest, v);
        sum += v;
    }
    if (darkest < kPaperUnits) {
        b.floor = b.body = b.ink = inkOf(int(sum / long(b.count)));
        return;
    }
    const size_t n = b.count;
    const size_t floorRank = size_t(kFloorShare * double(n));
    const size_t mostRank = std::min(n - 1, size_t((1 - kBodyShare) * double(n))), halfRank = n / 2;
    if (darkest - lightest < int(counts.size())) {
        // Most bubbles span a narrow range of inks: count them.
        std::fill(counts.begin(), counts.end(), 0);
        for (size_t i = b.first; i < b.first + b.count; ++i)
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
        return;
    }
    smooth.clear();
    for (size_t i = b.first; i < b.first + b.count; ++i)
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

} // namespace

SheetBubbles placeBubbles(const PageFields& page, const SheetTransform& transform,
                          const std::vector<TemplateRow>& rows,
                          std::map<std::tuple<int, int, int, int, int>, size_t>& blockStart)
{
    SheetBubbles sheet;
    std::size_t bubbleCount = 0;
    for (const TemplateRow& row : rows)
        if (isBubbleBlockType(row.blockType) && row.hor > 0 && row.ver > 0)
            bubbleCount += std::size_t(row.hor) * std::size_t(row.ver);
    sheet.bubbles.reserve(bubbleCount);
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

double firmBlackShareOf(const FirmBlackPictures& pictures, const MeasuredBubble& b)
{
    if (b.blackShare <= 0) return 0;
    const SheetRaster& raster = pictures.raster;
    const GreyImage& grey = pictures.grey;
    const BubbleRect r = innerRect(pictures.page, b.x, b.y);
    const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, std::min(raster.width(), grey.width) - 1);
    const int y0 = std::max(r.y0, 0), y1 = std::min(r.y1, std::min(raster.height(), grey.height) - 1);
    if (x1 < x0 || y1 < y0) return 0;
    // Plain ink over the paper round the bubble, as the grey's inks are counted.
    const int plainDark =
        int(std::lround(kPlainPixelInk * std::max(b.paper - pictures.black, kLeastContrast)));
    const int level = std::min(pictures.blackLevel, b.paper - plainDark + 1);
    long firm = 0;
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* ink = raster.row(y);
        const std::uint8_t* g = grey.row(y);
        for (int x = x0; x <= x1; ++x)
            firm += std::uint8_t(ink[x] - SheetRaster::Black) < 2 && g[x] < level; // Black or Green
    }
    return 100.0 * double(firm) / double((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Step 2, measure: each bubble's samples, its body, ink and floor. Above 100 dpi the grey is taken in cells
// of `cell` x `cell` pixels, each the mean of its pixels: about the pixels of a 100-dpi picture, whose sizes
// the levels here are set for (a stroke a cell wide). Without a grey picture a bubble is its share of black
// pixels.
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
        if (const PixelCount n = countDarkPixels(raster, inner.x0, inner.y0, inner.x1, inner.y1);
            n.dark + n.light > 0) {
            b.blackShare = 100.0 * double(n.dark) / double(n.dark + n.light);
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
        measureInkLevels(samples, b, smooth, counts);
    }
}

// Ink of a hue other than the print's is a pen's (pencil, an eraser's
// residue, black print and black pen have none): a pixel is coloured when
// its colour differences from grey reach this length, well over what a
// scanner's grain gives a grey pixel, and under what a pen's hatch over
// half a bubble leaves once blurred (an orange or red one some 40, a green
// one 20). Where most bubbles are coloured, the paper is: hue tells nothing.
constexpr int kPenChroma = 16;
constexpr double kTintedPaperShare = 50;
// A pen's ink stops at the outline it fills (a fill runs over it by a
// pixel or so); a stain of a tinted liquid (coffee, tea) lies on the paper
// round the bubble as on the bubble, or its rim crosses the bubble and the
// paper beside it. Where the paper midway to a neighbouring bubble, on any
// side, is coloured this share as often as the bubble is (a pale rim's
// colour fades at its edges), its colour is the paper's, and tells no pen.
constexpr double kTintedRoundShare = 0.25;

bool isPenHue(std::uint8_t offPrintHue)
{
    return offPrintHue >= kPenChroma && offPrintHue != GreyImage::DroppedDark;
}

// The largest share (percent) of coloured pixels on one side of the
// rectangle midway between a bubble and its neighbours.
double colouredRoundShare(const GreyImage& grey, const MeasuredBubble& b, double halfStepX, double halfStepY)
{
    const int x0 = int(std::lround(b.x - halfStepX)), x1 = int(std::lround(b.x + halfStepX));
    const int y0 = int(std::lround(b.y - halfStepY)), y1 = int(std::lround(b.y + halfStepY));
    const auto side = [&](int fromX, int fromY, int dx, int dy, int length) {
        long coloured = 0, all = 0;
        for (int k = 0; k <= length; ++k) {
            const int x = fromX + k * dx, y = fromY + k * dy;
            if (x < 0 || y < 0 || x >= grey.width || y >= grey.height) continue;
            coloured += isPenHue(grey.offPrintHue[size_t(y) * size_t(grey.width) + size_t(x)]);
            ++all;
        }
        return all > 0 ? 100.0 * double(coloured) / double(all) : 0.0;
    };
    return std::max({side(x0, y0, 1, 0, x1 - x0), side(x0, y1, 1, 0, x1 - x0), side(x0, y0, 0, 1, y1 - y0),
                     side(x1, y0, 0, 1, y1 - y0)});
}

void measurePenHues(const GreyImage& grey, const PageFields& page, int cell, SheetBubbles& sheet)
{
    if (grey.offPrintHue.size() != grey.pixels.size() || sheet.bubbles.empty()) return;
    std::vector<double> shares;
    shares.reserve(sheet.bubbles.size());
    for (MeasuredBubble& b : sheet.bubbles) {
        if (b.count == 0) continue;
        const int x0 = std::max(0, int(b.left)), y0 = std::max(0, int(b.top));
        const int x1 = std::min(grey.width, int(b.left) + b.columns * cell);
        const int y1 = std::min(grey.height, int(b.top) + b.rows * cell);
        long coloured = 0, droppedDark = 0, all = 0;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* hue = grey.offPrintHue.data() + size_t(y) * size_t(grey.width);
            for (int x = x0; x < x1; ++x) {
                coloured += isPenHue(hue[x]);
                droppedDark += hue[x] == GreyImage::DroppedDark;
            }
            all += std::max(0, x1 - x0);
        }
        b.penHueShare = all > 0 ? 100.0 * double(coloured) / double(all) : 0;
        b.droppedDarkShare = all > 0 ? 100.0 * double(droppedDark) / double(all) : 0;
        shares.push_back(b.penHueShare);
        if (b.penHueShare > 0 &&
            colouredRoundShare(grey, b, page.hStep * page.scale / 2, page.vStep * page.scale / 2) >=
                kTintedRoundShare * b.penHueShare)
            b.penHueShare = 0;
    }
    if (median(std::move(shares)) < kTintedPaperShare) return;
    for (MeasuredBubble& b : sheet.bubbles)
        b.penHueShare = 0;
}

int blackOf(const GreyImage& grey, const IndexMarks& marks)
{
    return std::max(0, indexMarkGrey(grey, marks));
}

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

void remeasureBubble(std::vector<Sample>& samples, MeasuredBubble& b)
{
    if (b.count == 0 || b.columns <= 0 || b.rows <= 0) return;
    std::vector<int> scratch;
    std::vector<Sample> raw(samples.begin() + std::ptrdiff_t(b.first),
                            samples.begin() + std::ptrdiff_t(b.first + b.count));
    sampleRect(
        0, 0, b.columns - 1, b.rows - 1, b.columns, b.rows,
        [&](int j, int i, int length, int* ink) {
            for (int k = 0; k < length; ++k)
                ink[k] = raw[size_t(j) * size_t(b.columns) + size_t(i + k)].raw;
        },
        scratch, samples.data() + b.first);
    std::vector<std::int16_t> smooth;
    std::array<std::uint16_t, 64> counts{};
    measureInkLevels(samples, b, smooth, counts);
}

} // namespace vendrel::markdecision
