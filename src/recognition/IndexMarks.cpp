#include "recognition/IndexMarks.h"

#include "platform/image/PaperThreshold.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace vendrel {

namespace {

// How far, in marks, a solid block that stands for a mark may reach from
// where the search first meets it: the arms of an L-shaped block at a
// corner, a long bar.
constexpr int BlockReach = 12;

// The levels a blob is measured against to be taken for an index mark (or
// refused as a filled bubble). Each is a share of an area or a size unless
// it says otherwise.

// A mark's core (its rows and columns at least three quarters black) is
// solid print: a threshold leaves a speck or two white in it, a filled
// bubble's pencil leaves more.
constexpr double kCoreBlack = 0.9;
// A solid square fills its body; a ring or a stroke with the same box
// fills far less of it.
constexpr double kBodyFill = 0.72;
// The diagonal excess (diagonalExcess) that parts a square (0.6; soft
// squares of 8 pixels come down to 0.25) from an ellipse (0; filled bubbles
// stay below 0.1): kept nearer the ellipse, so a blurred small mark passes.
constexpr double kSquareDiagonalExcess = 0.15;
// The blob sizes a mark of the expected size may measure, across or down:
// from a mark thinned by a light threshold (at least 2 pixels) to one grown
// by blur and a turn.
constexpr double kLeastMarkSize = 0.6, kLeastMarkSlack = 1.0;
constexpr double kMostMarkSize = 1.35, kMostMarkSlack = 1.5;
// A mark is printed clear of other print: at most this share of the ring
// two pixels round its box is black. A blob crowded by print (a letter in a
// word, a dot of a screen) is not a mark.
constexpr double kRingBlack = 0.3;
// How much smaller than expected a mark's body may be, across or down (at
// least 2 pixels): a threshold eats into its edges, a cut takes more.
constexpr double kBodyShortfall = 0.1;
// The body's proportions against the expected mark's: a mark turned or
// blurred keeps them within a quarter; half a mark cut off by the page edge
// is at 0.5.
constexpr double kLeastProportion = 0.8, kMostProportion = 1.25;
// How much of its box a filled bubble fills: an ellipse fills pi/4 (0.785)
// of it, a rough pencil fill a little less or more; a square or a bar
// fills it whole, an L about half.
constexpr double kLeastBubbleFill = 0.6, kMostBubbleFill = 0.9;
// A solid block's outer corner holds a mark when it is this share black: a
// soft or slightly turned corner loses a few pixels of it.
constexpr double kFilledCornerSquare = 0.85;

inline bool isBlack(const SheetRaster& r, int x, int y)
{
    return r.contains(x, y) && r.row(y)[x] == SheetRaster::Black;
}

struct Arms
{
    int left = 0, right = 0, up = 0, down = 0;
};

Arms countArms(const SheetRaster& r, int x, int y, int hw, int hh)
{
    Arms a;
    for (int i = 1; i <= hw; ++i) {
        a.left += isBlack(r, x - i, y);
        a.right += isBlack(r, x + i, y);
    }
    for (int i = 1; i <= hh; ++i) {
        a.up += isBlack(r, x, y - i);
        a.down += isBlack(r, x, y + i);
    }
    return a;
}

// A black pixel with at least three black neighbours: specks of one or two
// pixels (scanner dust, noise of a grey background) are not.
bool isSolidBlack(const SheetRaster& r, int x, int y)
{
    if (!isBlack(r, x, y)) return false;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && isBlack(r, x + dx, y + dy)) ++n;
    return n >= 3;
}

// The pixels already looked at by the robust search of one corner.
class VisitMask
{
public:
    VisitMask(int x0, int y0, int x1, int y1)
        : m_x0(x0), m_y0(y0), m_w(std::max(0, x1 - x0 + 1)), m_h(std::max(0, y1 - y0 + 1)),
          m_bits(size_t(m_w) * size_t(m_h), 0)
    {
    }
    bool inside(int x, int y) const { return x >= m_x0 && y >= m_y0 && x < m_x0 + m_w && y < m_y0 + m_h; }
    bool visited(int x, int y) const { return !inside(x, y) || m_bits[idx(x, y)]; }
    void mark(int x, int y) { m_bits[idx(x, y)] = 1; }

private:
    size_t idx(int x, int y) const { return size_t(y - m_y0) * size_t(m_w) + size_t(x - m_x0); }
    int m_x0, m_y0, m_w, m_h;
    std::vector<std::uint8_t> m_bits;
};

// The first and last of a box's rows (or columns) that hold at least three
// quarters of the box's extent across in black; false when fewer than two
// do. An edge of a mark that lies half a pixel off the grid thresholds into
// a row or column of every other pixel: that is fringe, not core.
bool solidSpan(const std::vector<int>& counts, int across, int& first, int& last)
{
    first = 0;
    last = int(counts.size()) - 1;
    while (first <= last && 4 * counts[size_t(first)] < 3 * across)
        ++first;
    while (last >= first && 4 * counts[size_t(last)] < 3 * across)
        --last;
    return last - first >= 1;
}

struct Box
{
    int minX, minY, maxX, maxY;
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

// The box of a blob's body: its box without the rows and columns less than
// a quarter black at its edges, the fringe a blur or a turn grows along a
// mark's sides or the tip of a small ellipse.
Box bodyBox(const Box& box, const std::vector<int>& rows, const std::vector<int>& columns)
{
    int top = 0, bottom = box.height() - 1, left = 0, right = box.width() - 1;
    while (top < bottom && 4 * rows[size_t(top)] < box.width())
        ++top;
    while (bottom > top && 4 * rows[size_t(bottom)] < box.width())
        --bottom;
    while (left < right && 4 * columns[size_t(left)] < box.height())
        ++left;
    while (right > left && 4 * columns[size_t(right)] < box.height())
        --right;
    return {box.minX + left, box.minY + top, box.minX + right, box.minY + bottom};
}

// How much further a blob's pixels reach out along its diagonals than
// along its axes: the kurtosis of their spread along the two diagonals less
// that along the two axes, in units of the expected mark's width across and
// its height down (so a bar mark counts as the square it is drawn in). A
// square spreads flat across (kurtosis 1.8) and peaked along its diagonals
// (2.4): 0.6, whatever its size and within a few degrees of turn. An ellipse
// of any size, proportions or turn spreads the same way in every direction:
// 0. Every pixel counts alike, so a ragged or blurred edge, a notched corner
// or a speck moves it little.
double diagonalExcess(const std::vector<std::pair<int, int>>& pixels, int markW, int markH)
{
    double meanX = 0, meanY = 0;
    for (const auto& [x, y] : pixels) {
        meanX += x;
        meanY += y;
    }
    meanX /= double(pixels.size());
    meanY /= double(pixels.size());
    const double perX = 1.0 / std::max(1, markW), perY = 1.0 / std::max(1, markH);
    std::array<double, 4> second{}, fourth{};
    for (const auto& [x, y] : pixels) {
        const double u = (x - meanX) * perX, v = (y - meanY) * perY;
        const std::array<double, 4> along{u, v, u + v, u - v};
        for (size_t k = 0; k < along.size(); ++k) {
            const double p2 = along[k] * along[k];
            second[k] += p2;
            fourth[k] += p2 * p2;
        }
    }
    std::array<double, 4> kurtosis{};
    for (size_t k = 0; k < kurtosis.size(); ++k) {
        if (second[k] <= 0) return 0;
        kurtosis[k] = fourth[k] * double(pixels.size()) / (second[k] * second[k]);
    }
    return (kurtosis[2] + kurtosis[3] - kurtosis[0] - kurtosis[1]) / 2;
}

// The body of a blob in its box when the blob is a solid square: its core
// box (the rows and columns at least three quarters black) nearly all
// black, its pixels most of its body's, and spread like a square's rather
// than an ellipse's. A filled bubble fills most of its core box too.
std::optional<Box> squareBody(const SheetRaster& r, const Box& box,
                              const std::vector<std::pair<int, int>>& pixels, int markW, int markH)
{
    std::vector<int> rows(size_t(box.height()), 0), columns(size_t(box.width()), 0);
    for (int y = box.minY; y <= box.maxY; ++y)
        for (int x = box.minX; x <= box.maxX; ++x)
            if (isBlack(r, x, y)) {
                ++rows[size_t(y - box.minY)];
                ++columns[size_t(x - box.minX)];
            }
    int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
    if (!solidSpan(rows, box.width(), y0, y1) || !solidSpan(columns, box.height(), x0, x1))
        return std::nullopt;
    long black = 0;
    for (int y = box.minY + y0; y <= box.minY + y1; ++y)
        for (int x = box.minX + x0; x <= box.minX + x1; ++x)
            black += isBlack(r, x, y);
    if (double(black) < kCoreBlack * (x1 - x0 + 1) * (y1 - y0 + 1)) return std::nullopt;
    const Box body = bodyBox(box, rows, columns);
    if (double(pixels.size()) < kBodyFill * body.width() * body.height()) return std::nullopt;
    if (diagonalExcess(pixels, markW, markH) < kSquareDiagonalExcess) return std::nullopt;
    return body;
}

// A blob that may be an index mark: its centre and the size of its body.
struct MarkBlob
{
    double centreX = 0, centreY = 0;
    int width = 0, height = 0;
};

// The blob of black pixels (4-connected) through a point, explored up to a
// pixel budget, when it looks like an index mark of the expected size.
std::optional<MarkBlob> markBlob(const SheetRaster& r, int x, int y, int markW, int markH, VisitMask& mask)
{
    const int budget = 4 * std::max(1, markW) * std::max(1, markH) + 16;
    std::vector<std::pair<int, int>> stack{{x, y}}, pixels;
    mask.mark(x, y);
    double sx = 0, sy = 0;
    Box box{x, y, x, y};
    bool tooLarge = false;
    while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        if (!tooLarge) pixels.emplace_back(px, py);
        sx += px;
        sy += py;
        box.minX = std::min(box.minX, px);
        box.maxX = std::max(box.maxX, px);
        box.minY = std::min(box.minY, py);
        box.maxY = std::max(box.maxY, py);
        if (int(pixels.size()) > budget) tooLarge = true; // keep marking the blob so it is not tried again
        static const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : d) {
            const int nx = px + s[0], ny = py + s[1];
            if (!isBlack(r, nx, ny)) continue;
            if (!mask.inside(nx, ny)) {
                tooLarge = true; // runs out of the searched area: not a mark of the expected size
                continue;
            }
            if (mask.visited(nx, ny)) continue;
            mask.mark(nx, ny);
            stack.push_back({nx, ny});
        }
    }
    if (tooLarge) return std::nullopt;
    auto sizeFits = [](int measured, int expected) {
        return measured >= std::max(2.0, kLeastMarkSize * expected - kLeastMarkSlack) &&
               measured <= kMostMarkSize * expected + kMostMarkSlack;
    };
    if (!sizeFits(box.width(), markW) || !sizeFits(box.height(), markH)) return std::nullopt;
    // Solid and square: a filled bubble is not a mark.
    const std::optional<Box> body = squareBody(r, box, pixels, markW, markH);
    if (!body) return std::nullopt;
    // Isolated: the ring two pixels round the blob is mostly white.
    int ring = 0, ringBlack = 0;
    for (int yy = box.minY - 2; yy <= box.maxY + 2; ++yy)
        for (int xx = box.minX - 2; xx <= box.maxX + 2; ++xx) {
            if (xx >= box.minX && xx <= box.maxX && yy >= box.minY && yy <= box.maxY) continue;
            ++ring;
            ringBlack += isBlack(r, xx, yy);
        }
    if (ringBlack > kRingBlack * ring) return std::nullopt;
    const double area = double(pixels.size());
    return MarkBlob{sx / area, sy / area, body->width(), body->height()};
}

// Whether a mark's body is near its expected size and proportions, with a
// pixel or two to spare for blur: half a mark that the page edge cut off
// (about as tall as a mark but half as wide), or a smaller square, is not
// the mark. Blur or a turn grows every side of a mark by the same pixel or
// two whatever its size, which on a bar six pixels high is a third of its
// height: the growth both sides share is taken off before the proportions
// are compared. A cut shrinks one side only, and shares none.
bool nearExpectedSize(const MarkBlob& blob, int markW, int markH)
{
    auto shortfall = [](int expected) { return std::max(2.0, kBodyShortfall * expected); };
    if (blob.width < markW - shortfall(markW) || blob.height < markH - shortfall(markH)) return false;
    constexpr int MostBlurGrowth = 2;
    const int growth = std::clamp(std::min(blob.width - markW, blob.height - markH), 0, MostBlurGrowth);
    const double proportion = (double(blob.width - growth) / markW) / (double(blob.height - growth) / markH);
    return proportion >= kLeastProportion && proportion <= kMostProportion;
}

// Whether a blob (its pixels and box) is shaped like a filled bubble: an
// ellipse (as far out along its diagonals as along its axes, in units of
// the expected mark) that fills about as much of its box as an ellipse
// does. A square or a bar fills its box; an L-shaped block fills half of it
// and reaches out along its arms.
bool shapedLikeBubble(const std::vector<std::pair<int, int>>& pixels, const Box& box, int markW, int markH)
{
    const double fill = double(pixels.size()) / (double(box.width()) * box.height());
    return fill >= kLeastBubbleFill && fill <= kMostBubbleFill &&
           std::abs(diagonalExcess(pixels, markW, markH)) < kSquareDiagonalExcess;
}

// Whether the blob of black pixels (4-connected) through a point is shaped
// like a filled bubble (shapedLikeBubble).
bool looksLikeFilledBubble(const SheetRaster& r, int x, int y, int markW, int markH)
{
    // A bubble is a few marks across at most: a blob that leaves this
    // square is something larger.
    const int reach = 4 * std::max({1, markW, markH});
    VisitMask mask(x - reach, y - reach, x + reach, y + reach);
    std::vector<std::pair<int, int>> stack{{x, y}}, pixels;
    mask.mark(x, y);
    Box box{x, y, x, y};
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        pixels.emplace_back(px, py);
        box = {std::min(box.minX, px), std::min(box.minY, py), std::max(box.maxX, px),
               std::max(box.maxY, py)};
        static const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : d) {
            const int nx = px + s[0], ny = py + s[1];
            if (!isBlack(r, nx, ny)) continue;
            if (!mask.inside(nx, ny)) return false;
            if (mask.visited(nx, ny)) continue;
            mask.mark(nx, ny);
            stack.emplace_back(nx, ny);
        }
    }
    return shapedLikeBubble(pixels, box, markW, markH);
}

// Whether a block is an L with its notch towards the page: the quarter of
// its box at the sheet's corner solid, the quarter across from it towards
// the page's middle nearly empty. A thick L (arms half its size, as some
// programs print at one corner) fills as much of its box as an ellipse,
// and as evenly along its diagonals; a filled bubble fills no quarter of
// its box whole and leaves none empty.
bool notchedTowardsPage(const std::vector<std::pair<int, int>>& pixels, const Box& box, Corner corner)
{
    const int midX = box.minX + box.width() / 2, midY = box.minY + box.height() / 2;
    const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
    const bool bottom = corner == Corner::LeftBottom || corner == Corner::RightBottom;
    long outer = 0, inner = 0;
    for (const auto& [x, y] : pixels) {
        const bool eastHalf = x >= midX, southHalf = y >= midY;
        if (eastHalf == right && southHalf == bottom) ++outer;
        if (eastHalf != right && southHalf != bottom) ++inner;
    }
    const double outerArea = double(right ? box.maxX - midX + 1 : midX - box.minX) *
                             double(bottom ? box.maxY - midY + 1 : midY - box.minY);
    const double innerArea = double(right ? midX - box.minX : box.maxX - midX + 1) *
                             double(bottom ? midY - box.minY : box.maxY - midY + 1);
    // Solid within the raggedness a threshold leaves on a printed edge;
    // empty but for the fringe of the arms' inner edges.
    constexpr double kSolidQuarter = 0.9, kEmptyQuarter = 0.25;
    return outerArea > 0 && innerArea > 0 && outer >= kSolidQuarter * outerArea &&
           inner <= kEmptyQuarter * innerArea;
}

// A solid block at a corner that may stand for its mark (an L-shaped block,
// a bar, a square of another size): a blob of black pixels (4-connected)
// through a point that stays within BlockReach marks of it and off the
// picture's edge (a page border, a shadow made black, a black lid are
// larger) and is not shaped like a filled bubble. Its mark is the centre
// of the mark-sized square in its outer corner when it fills that square,
// else the first point of it that passes the arm test in the window's scan
// order (as the plain search takes a solid mark). Every pixel of the blob
// is marked as looked at.
std::optional<CornerMark> solidBlockMark(const SheetRaster& r, int x, int y, Corner corner,
                                         const SearchWindow& win, bool rowByRow, const IndexSearchOptions& o,
                                         VisitMask& mask)
{
    const int reach = BlockReach * std::max({1, o.markWidth, o.markHeight});
    std::vector<std::pair<int, int>> stack{{x, y}}, pixels;
    mask.mark(x, y);
    Box box{x, y, x, y};
    bool tooLarge = false;
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        pixels.emplace_back(px, py);
        box = {std::min(box.minX, px), std::min(box.minY, py), std::max(box.maxX, px),
               std::max(box.maxY, py)};
        if (std::abs(px - x) > reach || std::abs(py - y) > reach || px == 0 || py == 0 ||
            px == r.width() - 1 || py == r.height() - 1)
            tooLarge = true; // still explored, so that no pixel of it is tried again
        static const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : d) {
            const int nx = px + s[0], ny = py + s[1];
            if (!isBlack(r, nx, ny) || mask.visited(nx, ny)) continue;
            mask.mark(nx, ny);
            stack.emplace_back(nx, ny);
        }
    }
    if (tooLarge || (shapedLikeBubble(pixels, box, o.markWidth, o.markHeight) &&
                     !notchedTowardsPage(pixels, box, corner)))
        return std::nullopt;
    // The mark-sized square in the block's outer corner, when the block
    // fills it: where the plain search takes a solid square, and unmoved
    // by a soft or slightly turned corner, at which the arm test may pass
    // only further along an arm.
    const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
    const bool bottom = corner == Corner::LeftBottom || corner == Corner::RightBottom;
    const int squareX0 = right ? box.maxX - o.markWidth + 1 : box.minX;
    const int squareY0 = bottom ? box.maxY - o.markHeight + 1 : box.minY;
    int filled = 0;
    for (int sy = squareY0; sy < squareY0 + o.markHeight; ++sy)
        for (int sx = squareX0; sx < squareX0 + o.markWidth; ++sx)
            filled += isBlack(r, sx, sy);
    if (filled >= kFilledCornerSquare * o.markWidth * o.markHeight) {
        const double cx = squareX0 + (o.markWidth - 1) / 2.0, cy = squareY0 + (o.markHeight - 1) / 2.0;
        const int px = int(std::lround(cx)), py = int(std::lround(cy));
        const MarkKind kind = IndexMarkFinder::checkIndexPoint(r, px, py, corner, o.markWidth, o.markHeight);
        return CornerMark{px, py, kind == MarkKind::Exact ? kind : MarkKind::Tolerant, cx, cy};
    }
    // Otherwise the first point of the block that passes the arm test, in
    // the window's scan order.
    const int xFirst = win.xStep > 0 ? box.minX : box.maxX, yFirst = win.yStep > 0 ? box.minY : box.maxY;
    const int columns = box.width(), rows = box.height();
    const int lines = rowByRow ? rows : columns, length = rowByRow ? columns : rows;
    for (int line = 0; line < lines; ++line)
        for (int i = 0; i < length; ++i) {
            const int px = xFirst + (rowByRow ? i : line) * win.xStep;
            const int py = yFirst + (rowByRow ? line : i) * win.yStep;
            if (!isBlack(r, px, py)) continue;
            const MarkKind kind =
                IndexMarkFinder::checkIndexPoint(r, px, py, corner, o.markWidth, o.markHeight);
            if (kind != MarkKind::Rejected) return CornerMark{px, py, kind, double(px), double(py)};
        }
    return std::nullopt;
}

} // namespace

bool IndexMarks::allFound() const
{
    for (const CornerMark& c : corners)
        if (c.x == 0 || c.y == 0) return false;
    return true;
}

QString IndexMarks::missingCorners() const
{
    QStringList out;
    for (int i = 0; i < 4; ++i)
        if (corners[size_t(i)].x < 1 || corners[size_t(i)].y < 1) out << QString::number(i + 1);
    return out.join(QLatin1Char(','));
}

MarkKind IndexMarkFinder::checkIndexPoint(const SheetRaster& r, int x, int y, Corner corner, int markWidth,
                                          int markHeight)
{
    const int hw = markWidth / 2, hh = markHeight / 2;
    const Arms a = countArms(r, x, y, hw, hh);
    if (a.left >= hw && a.right >= hw && a.up >= hh && a.down >= hh) return MarkKind::Exact;
    if (a.left >= hw - 1 && a.right >= hw - 1 && a.up >= hh - 1 && a.down >= hh - 1) {
        bool towards = false;
        switch (corner) {
        case Corner::LeftTop:
            towards = a.left >= a.right && a.up >= a.down;
            break;
        case Corner::RightTop:
            towards = a.right >= a.left && a.up >= a.down;
            break;
        case Corner::LeftBottom:
            towards = a.left >= a.right && a.down >= a.up;
            break;
        case Corner::RightBottom:
            towards = a.right >= a.left && a.down >= a.up;
            break;
        }
        if (towards) return MarkKind::Tolerant;
    }
    return MarkKind::Rejected;
}

SearchWindow IndexMarkFinder::searchWindow(const SheetRaster& raster, Corner corner,
                                           const IndexSearchOptions& o)
{
    const int W = raster.width(), H = raster.height();
    const int c = int(corner);
    const int cw = o.searchWindow[size_t(2 * c - 2)], ch = o.searchWindow[size_t(2 * c - 1)];
    const int w = cw < 1 ? (W - o.marginLeft - o.marginRight) / 5 : cw;
    const int h = ch < 1 ? (H - o.marginTop - o.marginBottom) / 5 : ch;
    SearchWindow win;
    const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
    const bool bottom = corner == Corner::LeftBottom || corner == Corner::RightBottom;
    win.xStart = right ? W - o.marginRight : o.marginLeft;
    win.xStep = right ? -1 : 1;
    win.xEnd = win.xStart + win.xStep * w;
    win.yStart = bottom ? H - o.marginBottom : o.marginTop;
    win.yStep = bottom ? -1 : 1;
    win.yEnd = win.yStart + win.yStep * h;
    return win;
}

SearchWindow IndexMarkFinder::wideSearchWindow(const SheetRaster& raster, Corner corner,
                                               const IndexSearchOptions& o, int shift)
{
    const SearchWindow win = searchWindow(raster, corner, o);
    if (win.empty() || raster.isNull()) return win;
    const double centreX = raster.width() / 2.0, centreY = raster.height() / 2.0;
    double x0 = std::min(win.xStart, win.xEnd), x1 = std::max(win.xStart, win.xEnd);
    double y0 = std::min(win.yStart, win.yEnd), y1 = std::max(win.yStart, win.yEnd);
    auto widened = [shift](double from, double to, double centre, double& low, double& high) {
        low = std::min(centre + SmallestPrintScale * (from - centre),
                       centre + LargestPrintScale * (from - centre));
        high =
            std::max(centre + SmallestPrintScale * (to - centre), centre + LargestPrintScale * (to - centre));
        low -= shift;
        high += shift;
    };
    widened(x0, x1, centreX, x0, x1);
    widened(y0, y1, centreY, y0, y1);
    const int left = std::max(0, int(std::floor(x0))),
              right = std::min(raster.width() - 1, int(std::ceil(x1)));
    const int top = std::max(0, int(std::floor(y0))),
              bottom = std::min(raster.height() - 1, int(std::ceil(y1)));
    SearchWindow wide = win;
    wide.xStart = win.xStep > 0 ? left : right;
    wide.xEnd = win.xStep > 0 ? right : left;
    wide.yStart = win.yStep > 0 ? top : bottom;
    wide.yEnd = win.yStep > 0 ? bottom : top;
    return wide;
}

IndexMarks IndexMarkFinder::findIndexMarks(const SheetRaster& raster, const IndexSearchOptions& o)
{
    IndexMarks marks;
    for (int c = 1; c <= 4; ++c) {
        const Corner corner = Corner(c);
        marks.at(corner) = findCornerMark(raster, corner, searchWindow(raster, corner, o), o);
    }
    return marks;
}

CornerMark IndexMarkFinder::findCornerMark(const SheetRaster& raster, Corner corner, const SearchWindow& win,
                                           const IndexSearchOptions& o)
{
    CornerMark mark;
    if (win.empty()) return mark;
    const int c = int(corner);
    const bool rowByRow = o.scanVertical[size_t(c - 1)] == 1;
    const int lines = rowByRow ? std::abs(win.yEnd - win.yStart) + 1 : std::abs(win.xEnd - win.xStart) + 1;
    const int length = rowByRow ? std::abs(win.xEnd - win.xStart) + 1 : std::abs(win.yEnd - win.yStart) + 1;
    auto pixelAt = [&](int line, int i, int& x, int& y) {
        x = rowByRow ? win.xStart + i * win.xStep : win.xStart + line * win.xStep;
        y = rowByRow ? win.yStart + line * win.yStep : win.yStart + i * win.yStep;
    };

    if (!o.robust && !o.solidBlocks) {
        for (int line = 0; line < lines && mark.x == 0 && mark.y == 0; ++line) {
            int rejected = 0;
            for (int i = 0; i < length; ++i) {
                int x, y;
                pixelAt(line, i, x, y);
                if (isBlack(raster, x, y)) {
                    const MarkKind kind = checkIndexPoint(raster, x, y, corner, o.markWidth, o.markHeight);
                    if (kind != MarkKind::Rejected &&
                        !(o.refuseFilledBubbles &&
                          looksLikeFilledBubble(raster, x, y, o.markWidth, o.markHeight))) {
                        mark = {x, y, kind, double(x), double(y)};
                        break;
                    }
                    mark = {};
                    ++rejected;
                } else if (rejected >= o.markHeight - 2) {
                    break;
                }
            }
        }
        return mark;
    }

    // Robust search and the search for solid blocks: the same windows and
    // scan order, with specks ignored and every candidate looked at as a
    // whole blob.
    const int pad = o.solidBlocks ? BlockReach * std::max(o.markWidth, o.markHeight) + 4
                                  : 2 * std::max(o.markWidth, o.markHeight) + 4;
    VisitMask mask(std::min(win.xStart, win.xEnd) - pad, std::min(win.yStart, win.yEnd) - pad,
                   std::max(win.xStart, win.xEnd) + pad, std::max(win.yStart, win.yEnd) + pad);
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            int x, y;
            pixelAt(line, i, x, y);
            if (!raster.contains(x, y) || raster.row(y)[x] != SheetRaster::Black || mask.visited(x, y))
                continue;
            if (!isSolidBlack(raster, x, y)) continue;
            if (o.solidBlocks) {
                if (const std::optional<CornerMark> block =
                        solidBlockMark(raster, x, y, corner, win, rowByRow, o, mask))
                    return *block;
                continue;
            }
            const std::optional<MarkBlob> blob = markBlob(raster, x, y, o.markWidth, o.markHeight, mask);
            if (!blob) continue;
            if (!nearExpectedSize(*blob, o.markWidth, o.markHeight)) continue;
            const int px = int(std::lround(blob->centreX)), py = int(std::lround(blob->centreY));
            // Exact when the arms of a pixel near its centre reach the
            // expected size; tolerant otherwise.
            MarkKind kind = MarkKind::Tolerant;
            for (int dy = -1; dy <= 1 && kind != MarkKind::Exact; ++dy)
                for (int dx = -1; dx <= 1 && kind != MarkKind::Exact; ++dx)
                    if (checkIndexPoint(raster, px + dx, py + dy, corner, o.markWidth, o.markHeight) ==
                        MarkKind::Exact)
                        kind = MarkKind::Exact;
            return {px, py, kind, blob->centreX, blob->centreY};
        }
    }
    return mark;
}

SkewMeasure measureSkew(const IndexMarks& m, double expectedWidth, double expectedHeight, double scale,
                        int maximumSkew)
{
    SkewMeasure s;
    const CornerMark& lt = m.at(Corner::LeftTop);
    const CornerMark& rt = m.at(Corner::RightTop);
    const CornerMark& lb = m.at(Corner::LeftBottom);
    const CornerMark& rb = m.at(Corner::RightBottom);
    s.spanX = ((rt.x - lt.x) + (rb.x - lb.x)) / 2;
    s.spanY = ((rb.y - rt.y) + (lb.y - lt.y)) / 2;
    s.driftLeft = lb.x - lt.x;
    s.driftRight = rb.x - rt.x;
    s.driftTop = rt.y - lt.y;
    s.driftBottom = rb.y - lb.y;
    s.valid = s.spanX > 0 && s.spanY > 0 && expectedWidth > 0 && expectedHeight > 0 && scale > 0;
    if (!s.valid) return s;
    s.stretchX = (s.spanX - expectedWidth) / expectedWidth;
    s.stretchY = (s.spanY - expectedHeight) / expectedHeight;
    const int mx = (s.driftLeft + s.driftRight) / 2;
    const int my = (s.driftTop + s.driftBottom) / 2;
    s.slopeXLeft = ((mx + s.driftLeft) / 2) / (scale * s.spanY);
    s.slopeXMiddle = mx / (scale * s.spanY);
    s.slopeXRight = ((mx + s.driftRight) / 2) / (scale * s.spanY);
    s.slopeYTop = ((my + s.driftTop) / 2) / (scale * s.spanX);
    s.slopeYMiddle = my / (scale * s.spanX);
    s.slopeYBottom = ((my + s.driftBottom) / 2) / (scale * s.spanX);

    const double tolerance = maximumSkew * scale;
    QStringList parts;
    if (std::abs(s.driftLeft) > tolerance) parts << QStringLiteral("LEFT-X:%1").arg(s.driftLeft);
    if (std::abs(s.driftRight) > tolerance) parts << QStringLiteral("RIGHT-X:%1").arg(s.driftRight);
    if (std::abs(s.driftTop) > tolerance) parts << QStringLiteral("TOP-Y:%1").arg(s.driftTop);
    if (std::abs(s.driftBottom) > tolerance) parts << QStringLiteral("BOTTOM-Y:%1").arg(s.driftBottom);
    s.details = parts.join(QStringLiteral(", "));
    return s;
}

namespace {

struct Point
{
    double x, y;
};

Point centreOf(const IndexMarks& m, Corner c)
{
    return {m.at(c).centreX, m.at(c).centreY};
}

double distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Scanners and printers stretch a page by a percent or two; a span off the
// layout's by more is a wrong mark, or a page at another scale.
constexpr double kSpanTolerance = 0.06;

// Opposite sides of a sheet's marks differ by this share, and 3 pixels of a
// grid step, at most.
constexpr double kSideTolerance = 0.015;

// Whether four marks stand as a rectangle's corners, of about `w` x `h`
// pixels: opposite sides alike (within what a feed stretches a page by, or
// a grid step), and each corner a right angle within `tolerance` pixels of
// drift of one side along the other.
bool standAsRectangle(const IndexMarks& m, double w, double h, double tolerance)
{
    const Point lt = centreOf(m, Corner::LeftTop), rt = centreOf(m, Corner::RightTop),
                lb = centreOf(m, Corner::LeftBottom), rb = centreOf(m, Corner::RightBottom);
    if (std::abs(distance(lt, rt) - distance(lb, rb)) > kSideTolerance * w + 3 ||
        std::abs(distance(lt, lb) - distance(rt, rb)) > kSideTolerance * h + 3)
        return false;
    auto drift = [](Point corner, Point along, Point across) {
        const double ux = along.x - corner.x, uy = along.y - corner.y;
        const double vx = across.x - corner.x, vy = across.y - corner.y;
        const double u = std::hypot(ux, uy);
        return u > 0 ? std::abs(ux * vx + uy * vy) / u : 0.0;
    };
    return drift(lt, rt, lb) <= tolerance && drift(rt, lt, rb) <= tolerance &&
           drift(lb, rb, lt) <= tolerance && drift(rb, lb, rt) <= tolerance;
}

} // namespace

double SpanRatios::disagreement() const
{
    const double larger = std::max(across, down);
    return larger > 0 ? std::abs(across - down) / larger : 0;
}

SpanRatios spanRatios(const IndexMarks& m, double expectedWidth, double expectedHeight, double scale)
{
    const double w = expectedWidth * scale, h = expectedHeight * scale;
    if (!m.allFound() || w <= 0 || h <= 0) return {};
    const Point lt = centreOf(m, Corner::LeftTop), rt = centreOf(m, Corner::RightTop),
                lb = centreOf(m, Corner::LeftBottom), rb = centreOf(m, Corner::RightBottom);
    return {(distance(lt, rt) + distance(lb, rb)) / (2 * w), (distance(lt, lb) + distance(rt, rb)) / (2 * h)};
}

namespace {

// Whether the four marks' sides are the layout's (w x h pixels), or the page
// was printed smaller or larger as a whole.
bool sidesOfTheLayout(const IndexMarks& m, double w, double h)
{
    const Point lt = centreOf(m, Corner::LeftTop), rt = centreOf(m, Corner::RightTop),
                lb = centreOf(m, Corner::LeftBottom), rb = centreOf(m, Corner::RightBottom);
    const double top = distance(lt, rt), bottom = distance(lb, rb), left = distance(lt, lb),
                 right = distance(rt, rb);
    auto spansAsLaidOut = [&] {
        for (double side : {top, bottom})
            if (std::abs(side - w) > kSpanTolerance * w) return false;
        for (double side : {left, right})
            if (std::abs(side - h) > kSpanTolerance * h) return false;
        return true;
    };
    // A page printed smaller or larger as a whole: across and down at one
    // scale, give or take what a scanner's feed stretches a page by.
    auto printedAtOneScale = [&] {
        constexpr double kOneScale = 0.025, kRounding = 0.005;
        const double across = (top + bottom) / (2 * w), down = (left + right) / (2 * h);
        const double k = (across + down) / 2;
        return std::abs(across - down) <= kOneScale && k >= SmallestPrintScale - kRounding &&
               k <= LargestPrintScale + kRounding;
    };
    return spansAsLaidOut() || printedAtOneScale();
}

} // namespace

bool marksFormLayoutRectangle(const IndexMarks& m, double expectedWidth, double expectedHeight, double scale,
                              int maximumSkew)
{
    const double w = expectedWidth * scale, h = expectedHeight * scale;
    if (w <= 0 || h <= 0) return false;
    if (!sidesOfTheLayout(m, w, h)) return false;
    return standAsRectangle(m, w, h, std::max(2.0, maximumSkew * scale));
}

bool marksFormSkewedLayoutRectangle(const IndexMarks& m, double expectedWidth, double expectedHeight,
                                    double scale, int maximumSkew)
{
    const double w = expectedWidth * scale, h = expectedHeight * scale;
    if (!m.allFound() || w <= 0 || h <= 0 || !sidesOfTheLayout(m, w, h)) return false;
    const double reach = SkewedMarksReach * std::max(2.0, maximumSkew * scale);
    const Point lt = centreOf(m, Corner::LeftTop), rt = centreOf(m, Corner::RightTop),
                lb = centreOf(m, Corner::LeftBottom), rb = centreOf(m, Corner::RightBottom);
    // Where the other three put the fourth: a shift of one mark, which no
    // turn of the page makes.
    if (std::hypot((rb.x - rt.x) - (lb.x - lt.x), (rb.y - rt.y) - (lb.y - lt.y)) > reach) return false;
    // Each corner's angle off square, as the pixels a mark at the end of
    // the shorter side lies off the square.
    auto offSquare = [](Point corner, Point along, Point across) {
        const double ux = along.x - corner.x, uy = along.y - corner.y;
        const double vx = across.x - corner.x, vy = across.y - corner.y;
        const double u = std::hypot(ux, uy), v = std::hypot(vx, vy);
        return u > 0 && v > 0 ? std::abs(ux * vx + uy * vy) / (u * v) * std::min(u, v) : 0.0;
    };
    if (std::abs(distance(lt, rt) - distance(lb, rb)) > kSideTolerance * w + 3 + reach ||
        std::abs(distance(lt, lb) - distance(rt, rb)) > kSideTolerance * h + 3 + reach)
        return false;
    return offSquare(lt, rt, lb) <= reach && offSquare(rt, lt, rb) <= reach &&
           offSquare(lb, rb, lt) <= reach && offSquare(rb, lb, rt) <= reach;
}

double printScale(const IndexMarks& m, double expectedWidth, double expectedHeight, double scale)
{
    const SpanRatios r = spanRatios(m, expectedWidth, expectedHeight, scale);
    return r.across > 0 && r.down > 0 ? (r.across + r.down) / 2 : 1;
}

namespace {

// The robust search of each corner's quarter of the page inside the
// margins, in corner order; with `allOrNone`, no corner is sought once one
// had no mark.
IndexMarks searchQuarters(const SheetRaster& image, IndexSearchOptions search, bool allOrNone)
{
    search.robust = true;
    IndexMarks marks;
    const int innerWidth = image.width() - search.marginLeft - search.marginRight;
    const int innerHeight = image.height() - search.marginTop - search.marginBottom;
    if (innerWidth < 2 || innerHeight < 2) return marks;
    for (int c = 1; c <= 4; ++c) {
        const Corner corner = Corner(c);
        const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
        const bool bottom = corner == Corner::LeftBottom || corner == Corner::RightBottom;
        SearchWindow quarter;
        quarter.xStart = right ? image.width() - search.marginRight : search.marginLeft;
        quarter.xStep = right ? -1 : 1;
        quarter.xEnd = quarter.xStart + quarter.xStep * (innerWidth / 2);
        quarter.yStart = bottom ? image.height() - search.marginBottom : search.marginTop;
        quarter.yStep = bottom ? -1 : 1;
        quarter.yEnd = quarter.yStart + quarter.yStep * (innerHeight / 2);
        marks.at(corner) = IndexMarkFinder::findCornerMark(image, corner, quarter, search);
        if (allOrNone && !marks.at(corner).found()) return {};
    }
    return marks;
}

} // namespace

IndexMarks findMarksInQuarters(const SheetRaster& image, IndexSearchOptions search)
{
    return searchQuarters(image, search, false);
}

FileScales fileScalesFor(int readAtDpi, int workingDpi)
{
    const int readAt = readAtDpi > 0 ? readAtDpi : workingDpi;
    if (readAt <= 0) return {};
    return {std::min(SmallestFileScale, double(LeastScanDpi) / readAt),
            std::max(LargestFileScale, double(MostScanDpi) / readAt)};
}

MarksAtScale findMarksAtAnyScale(const SheetRaster& raster, const IndexSearchOptions& options,
                                 const LayoutRectangle& layout, FileScales scales)
{
    // A mark of another size than the page's spans show is not the page's:
    // the marks and their spans scale together.
    constexpr double kSizeFollowsSpans = 0.2;
    const int markW = std::max(1, options.markWidth), markH = std::max(1, options.markHeight);
    const double w = layout.expectedWidth * layout.scale, h = layout.expectedHeight * layout.scale;
    MarksAtScale first;
    if (w <= 0 || h <= 0) return first;
    // Two marks in their windows as far apart as the layout has them, of a
    // page whose windows hold fewer than four (a corner torn off, say), show
    // the page at the working scale: nothing is sought at another. Four that
    // do not fit together may be a sheet of another layout.
    IndexSearchOptions robust = options;
    robust.robust = true;
    const IndexMarks inWindows = IndexMarkFinder::findIndexMarks(raster, robust);
    auto asLaidOut = [&](Corner a, Corner b, double expected) {
        return inWindows.at(a).found() && inWindows.at(b).found() &&
               std::abs(distance(centreOf(inWindows, a), centreOf(inWindows, b)) - expected) <=
                   kSpanTolerance * expected;
    };
    if (!inWindows.allFound() && (asLaidOut(Corner::LeftTop, Corner::RightTop, w) ||
                                  asLaidOut(Corner::LeftBottom, Corner::RightBottom, w) ||
                                  asLaidOut(Corner::LeftTop, Corner::LeftBottom, h) ||
                                  asLaidOut(Corner::RightTop, Corner::RightBottom, h)))
        return first;
    // Mark widths a tenth apart (a pixel at least): the robust search takes
    // a mark within about that of the size it is told.
    int lastWidth = 0;
    first.sought = true;
    // The last size a little beyond the largest scale: the search takes a
    // mark within about a tenth of the size it is told.
    for (double k = scales.smallest; k <= scales.largest * 1.05; k *= 1.1) {
        IndexSearchOptions sized = options;
        sized.markWidth = std::max(2, int(std::lround(k * markW)));
        if (sized.markWidth == lastWidth) continue;
        lastWidth = sized.markWidth;
        const double sizeScale = double(sized.markWidth) / markW;
        sized.markHeight = std::max(2, int(std::lround(sizeScale * markH)));
        // Most sizes are no mark's: the first corner without one ends the size.
        const IndexMarks four = searchQuarters(raster, sized, true);
        if (!four.allFound()) continue;
        if (marksFormLayoutRectangle(four, layout.expectedWidth, layout.expectedHeight, layout.scale,
                                     layout.maximumSkew))
            continue;
        const SpanRatios ratios = spanRatios(four, layout.expectedWidth, layout.expectedHeight, layout.scale);
        const double larger = std::max(ratios.across, ratios.down),
                     smaller = std::min(ratios.across, ratios.down);
        if (sizeScale > larger * (1 + kSizeFollowsSpans) || sizeScale < smaller * (1 - kSizeFollowsSpans))
            continue;
        const double tolerance = std::max(2.0, layout.maximumSkew * layout.scale * sizeScale);
        if (!standAsRectangle(four, w * ratios.across, h * ratios.down, tolerance)) continue;
        MarksAtScale at{four, ratios, true};
        if (at.oneScale()) return at;
        if (!first.found()) first = at;
    }
    return first;
}

std::vector<Corner> marksInsideMargins(const SheetRaster& raster, const IndexSearchOptions& options,
                                       const LayoutRectangle& layout, const IndexMarks& found)
{
    // Four marks whose spans agree within this are the page's own: a feed
    // stretches a page by less, and nothing else is sought.
    constexpr double kOwnMarksAgreement = 0.01;
    const bool foundFits =
        found.allFound() && marksFormLayoutRectangle(found, layout.expectedWidth, layout.expectedHeight,
                                                     layout.scale, layout.maximumSkew);
    const double foundDisagreement =
        foundFits
            ? spanRatios(found, layout.expectedWidth, layout.expectedHeight, layout.scale).disagreement()
            : 0;
    if (foundFits && foundDisagreement <= kOwnMarksAgreement) return {};
    IndexSearchOptions robust = options;
    robust.robust = true;
    // Each corner's window reaching out to the picture's edges; a mark found
    // there counts when its centre lies inside a margin.
    std::array<CornerMark, 4> inMargin{};
    bool any = false;
    for (int c = 1; c <= 4; ++c) {
        const Corner corner = Corner(c);
        SearchWindow window = IndexMarkFinder::searchWindow(raster, corner, options);
        if (window.empty()) continue;
        window.xStart = window.xStep > 0 ? 0 : raster.width() - 1;
        window.yStart = window.yStep > 0 ? 0 : raster.height() - 1;
        const CornerMark mark = IndexMarkFinder::findCornerMark(raster, corner, window, robust);
        if (!mark.found()) continue;
        const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
        const bool bottom = corner == Corner::LeftBottom || corner == Corner::RightBottom;
        const bool inside = (right ? mark.centreX > raster.width() - options.marginRight
                                   : mark.centreX < options.marginLeft) ||
                            (bottom ? mark.centreY > raster.height() - options.marginBottom
                                    : mark.centreY < options.marginTop);
        if (!inside) continue;
        inMargin[size_t(c - 1)] = mark;
        any = true;
    }
    if (!any) return {};
    double best = foundFits ? foundDisagreement / 2 : std::numeric_limits<double>::infinity();
    std::vector<Corner> inside;
    // Every choice of margin marks in place of the windows' marks.
    for (unsigned choice = 1; choice < 16; ++choice) {
        IndexMarks four = found;
        std::vector<Corner> taken;
        bool complete = true;
        for (int c = 1; c <= 4 && complete; ++c) {
            if (!(choice & (1u << (c - 1)))) continue;
            const CornerMark& mark = inMargin[size_t(c - 1)];
            complete = mark.found();
            four.at(Corner(c)) = mark;
            taken.push_back(Corner(c));
        }
        if (!complete || !four.allFound() ||
            !marksFormLayoutRectangle(four, layout.expectedWidth, layout.expectedHeight, layout.scale,
                                      layout.maximumSkew))
            continue;
        const double disagreement =
            spanRatios(four, layout.expectedWidth, layout.expectedHeight, layout.scale).disagreement();
        if (disagreement < best) {
            best = disagreement;
            inside = taken;
        }
    }
    return inside;
}

namespace {

// How far a feeder may shift a sheet beyond where its windows expect it.
constexpr double WideShiftMillimetres = 3.0;

// A halftone screen's gaps are at most this share of a mark's side at any
// resolution a sheet is read at (a screen coarser than that would not print
// a mark of that size as grey): closing them reaches that far.
constexpr double kHalftoneGapsPerMark = 8.0;

// The marks of `marks` whose ink on `source` (the page before its gaps
// were closed or blurred) spans at least the smallest mark the point test
// takes, 2 hw - 1 across and 2 hh - 1 down: a halftone screen spreads its
// dots over the whole mark, while a small solid square, which closing and
// blurring grow too, keeps its own size there. The ink is looked for a
// pixel beyond the expected mark round the mark's centre.
IndexMarks marksOfTheirOwnSize(const IndexMarks& marks, const SheetRaster& source,
                               const IndexSearchOptions& o)
{
    const int leastW = 2 * (o.markWidth / 2) - 1, leastH = 2 * (o.markHeight / 2) - 1;
    const int reachX = o.markWidth / 2 + 1, reachY = o.markHeight / 2 + 1;
    IndexMarks out = marks;
    for (CornerMark& c : out.corners) {
        if (!c.found()) continue;
        const int cx = int(std::lround(c.centreX)), cy = int(std::lround(c.centreY));
        int left = cx + reachX + 1, right = cx - reachX - 1, top = cy + reachY + 1, bottom = cy - reachY - 1;
        for (int y = cy - reachY; y <= cy + reachY; ++y)
            for (int x = cx - reachX; x <= cx + reachX; ++x)
                if (isBlack(source, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right - left + 1 < leastW || bottom - top + 1 < leastH) c = CornerMark{};
    }
    return out;
}

// A copy of `grey` with each of `boxes` blurred by a square of `reach`
// either way (a mean along rows, then along columns); the rest as it was.
GreyImage blurredInBoxes(const GreyImage& grey, const std::vector<PixelBox>& boxes, int reach)
{
    GreyImage out = grey;
    for (const PixelBox& b : boxes) {
        const int x0 = std::max(0, b.x0), y0 = std::max(0, b.y0);
        const int x1 = std::min(grey.width - 1, b.x1), y1 = std::min(grey.height - 1, b.y1);
        if (x1 < x0 || y1 < y0) continue;
        const int w = x1 - x0 + 1;
        std::vector<std::uint8_t> across(size_t(w) * size_t(y1 - y0 + 1)); // rows blurred, from the original
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int sum = 0, n = 0;
                for (int k = std::max(0, x - reach); k <= std::min(grey.width - 1, x + reach); ++k, ++n)
                    sum += grey.row(y)[k];
                across[size_t(y - y0) * size_t(w) + size_t(x - x0)] = std::uint8_t(sum / std::max(1, n));
            }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int sum = 0, n = 0;
                for (int k = std::max(y0, y - reach); k <= std::min(y1, y + reach); ++k, ++n)
                    sum += across[size_t(k - y0) * size_t(w) + size_t(x - x0)];
                out.row(y)[x] = std::uint8_t(sum / std::max(1, n));
            }
    }
    return out;
}

// The black of `raster` inside `boxes` closed over gaps up to 2 * reach
// pixels wide (a square closing: black where any black lies within reach,
// then only where all within reach is black); white elsewhere. Outlines of
// solid shapes keep their place; a screen of dots becomes the solid shape
// it prints.
SheetRaster closedOverGaps(const SheetRaster& raster, const std::vector<PixelBox>& boxes, int reach)
{
    SheetRaster out(raster.width(), raster.height());
    for (const PixelBox& wanted : boxes) {
        // Worked on a margin wider, so that the box's own edges close as inside it.
        const int x0 = std::max(0, wanted.x0 - reach), y0 = std::max(0, wanted.y0 - reach);
        const int x1 = std::min(raster.width() - 1, wanted.x1 + reach);
        const int y1 = std::min(raster.height() - 1, wanted.y1 + reach);
        if (x1 < x0 || y1 < y0) continue;
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        std::vector<std::uint8_t> a(size_t(w) * size_t(h)), b(a.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a[size_t(y) * size_t(w) + size_t(x)] = raster.row(y0 + y)[x0 + x] == SheetRaster::Black;
        // One pass of a square of `reach` either way, along rows then columns:
        // `grow` takes any black (dilation), otherwise every black (erosion).
        auto pass = [&](const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, bool grow,
                        bool alongRows) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    bool any = false, all = true;
                    for (int k = -reach; k <= reach; ++k) {
                        const int xx = alongRows ? x + k : x, yy = alongRows ? y : y + k;
                        const bool black = xx >= 0 && yy >= 0 && xx < w && yy < h &&
                                           from[size_t(yy) * size_t(w) + size_t(xx)];
                        any = any || black;
                        all = all && black;
                    }
                    to[size_t(y) * size_t(w) + size_t(x)] = grow ? any : all;
                }
        };
        pass(a, b, true, true);
        pass(b, a, true, false);
        pass(a, b, false, true);
        pass(b, a, false, false);
        for (int y = std::max(y0, wanted.y0); y <= std::min(y1, wanted.y1); ++y)
            for (int x = std::max(x0, wanted.x0); x <= std::min(x1, wanted.x1); ++x)
                if (a[size_t(y - y0) * size_t(w) + size_t(x - x0)]) out.set(x, y, SheetRaster::Black);
    }
    return out;
}

// The candidates for each corner's mark, in the order they are to be
// preferred, and the first four that form the layout's rectangle.
class CornerCandidates
{
public:
    explicit CornerCandidates(const LayoutRectangle& layout) : m_layout(layout) {}

    // `asFound`: the robust search's marks in their own windows. A mark
    // found again by another search, within half a pixel, is the same one.
    void add(const IndexMarks& marks, bool asFound = false)
    {
        for (size_t i = 0; i < 4; ++i) {
            const CornerMark& c = marks.corners[i];
            if (!c.found()) continue;
            auto& list = m_lists[i];
            const bool known = std::any_of(list.begin(), list.end(), [&](const Candidate& k) {
                return std::abs(k.mark.centreX - c.centreX) < kSamePlace &&
                       std::abs(k.mark.centreY - c.centreY) < kSamePlace;
            });
            if (!known) list.push_back({c, asFound});
        }
    }

    // The four with the fewest and nearest stand-ins (the lowest sum of
    // places in the lists; of those, the first in corner order) that form
    // the rectangle. Four with a stand-in must also form a parallelogram
    // within a few pixels: a turn or a scale moves the four marks alike,
    // while a stand-in that is not the mark (a point on a printed rule, a
    // letter) lies off it, if within the skew tolerance.
    std::optional<IndexMarks> rectangle() const
    {
        for (const auto& list : m_lists)
            if (list.empty()) return std::nullopt;
        const size_t most = m_lists[0].size() + m_lists[1].size() + m_lists[2].size() + m_lists[3].size() - 4;
        for (size_t total = 0; total <= most; ++total)
            for (size_t a = 0; a < m_lists[0].size() && a <= total; ++a)
                for (size_t b = 0; b < m_lists[1].size() && a + b <= total; ++b)
                    for (size_t c = 0; c < m_lists[2].size() && a + b + c <= total; ++c) {
                        const size_t d = total - a - b - c;
                        if (d >= m_lists[3].size()) continue;
                        const std::array<const Candidate*, 4> four = {&m_lists[0][a], &m_lists[1][b],
                                                                      &m_lists[2][c], &m_lists[3][d]};
                        IndexMarks m;
                        bool asFound = true;
                        for (size_t i = 0; i < 4; ++i) {
                            m.corners[i] = four[i]->mark;
                            asFound = asFound && four[i]->asFound;
                        }
                        if (marksFormLayoutRectangle(m, m_layout.expectedWidth, m_layout.expectedHeight,
                                                     m_layout.scale, m_layout.maximumSkew) &&
                            (asFound || formsParallelogram(m)))
                            return m;
                    }
        return std::nullopt;
    }

private:
    static constexpr double kSamePlace = 0.5;

    struct Candidate
    {
        CornerMark mark;
        bool asFound = false;
    };

    bool formsParallelogram(const IndexMarks& m) const
    {
        const double gapX = m.at(Corner::LeftTop).centreX + m.at(Corner::RightBottom).centreX -
                            m.at(Corner::RightTop).centreX - m.at(Corner::LeftBottom).centreX;
        const double gapY = m.at(Corner::LeftTop).centreY + m.at(Corner::RightBottom).centreY -
                            m.at(Corner::RightTop).centreY - m.at(Corner::LeftBottom).centreY;
        const double sides = (m_layout.expectedWidth + m_layout.expectedHeight) * m_layout.scale / 2;
        // A few pixels, or a share of the sides for a large picture: what
        // rounding and a scanner's uneven feed leave between true marks.
        constexpr double kLeastGapPixels = 3.0, kGapPerSide = 0.004;
        return std::hypot(gapX, gapY) <= std::max(kLeastGapPixels, kGapPerSide * sides);
    }

    const LayoutRectangle& m_layout;
    std::array<std::vector<Candidate>, 4> m_lists;
};

} // namespace

IndexMarks findLayoutMarks(const SheetRaster& raster, const IndexSearchOptions& options,
                           const LayoutRectangle& layout, const MarkSearchGrey& grey)
{
    IndexSearchOptions robust = options;
    robust.robust = true;
    const IndexMarks found = IndexMarkFinder::findIndexMarks(raster, robust);
    CornerCandidates candidates(layout);
    candidates.add(found, true);
    if (found.allFound() && marksFormLayoutRectangle(found, layout.expectedWidth, layout.expectedHeight,
                                                     layout.scale, layout.maximumSkew))
        return found;
    // Four marks of a page read at another resolution than it was scanned
    // at stand as a rectangle at one scale. Stand-ins whose spans do not
    // agree as theirs do are something else (the inner corners of a black
    // bed round a small page): the page's marks are sought at its own scale
    // instead (findMarksAtAnyScale).
    const SpanRatios foundRatios =
        spanRatios(found, layout.expectedWidth, layout.expectedHeight, layout.scale);
    const bool atAnotherScale =
        found.allFound() && foundRatios.disagreement() <= OneScaleAgreement &&
        standAsRectangle(found, layout.expectedWidth * layout.scale * foundRatios.across,
                         layout.expectedHeight * layout.scale * foundRatios.down,
                         std::max(2.0, layout.maximumSkew * layout.scale));
    auto taken = [&](const IndexMarks& m) {
        return atAnotherScale && spanRatios(m, layout.expectedWidth, layout.expectedHeight, layout.scale)
                                         .disagreement() > OneScaleAgreement
                   ? IndexMarks{}
                   : m;
    };
    IndexSearchOptions plain = options;
    plain.robust = false;
    plain.refuseFilledBubbles = true;
    IndexSearchOptions blocks = plain;
    blocks.solidBlocks = true;
    // A solid block gives the plain search's point unless a larger dark
    // object hid it or stood in for it: its point comes first.
    candidates.add(IndexMarkFinder::findIndexMarks(raster, blocks));
    candidates.add(IndexMarkFinder::findIndexMarks(raster, plain));
    if (auto m = candidates.rectangle()) return taken(*m);

    const int shift = int(std::lround(WideShiftMillimetres / 25.4 * 100 * layout.scale));
    auto wideMarks = [&](const SheetRaster& page, const IndexSearchOptions& o) {
        IndexMarks marks;
        for (int c = 1; c <= 4; ++c)
            marks.at(Corner(c)) = IndexMarkFinder::findCornerMark(
                page, Corner(c), IndexMarkFinder::wideSearchWindow(page, Corner(c), o, shift), o);
        return marks;
    };
    const bool greyFits =
        grey.grey && grey.grey->width == raster.width() && grey.grey->height == raster.height();
    // The wide windows (which hold the plain ones) and a mark round them.
    const int pad = 2 * std::max(options.markWidth, options.markHeight) + 4;
    std::vector<PixelBox> boxes;
    for (int c = 1; c <= 4; ++c) {
        const SearchWindow w = IndexMarkFinder::wideSearchWindow(raster, Corner(c), options, shift);
        if (w.empty()) continue;
        boxes.push_back({std::min(w.xStart, w.xEnd) - pad, std::min(w.yStart, w.yEnd) - pad,
                         std::max(w.xStart, w.xEnd) + pad, std::max(w.yStart, w.yEnd) + pad});
    }
    SheetRaster local;
    if (greyFits) {
        // The page's own black and white against its local paper.
        local = thresholdToLocalPaper(viewOf(*grey.grey), grey.threshold,
                                      std::max(options.markWidth, options.markHeight), boxes);
        candidates.add(IndexMarkFinder::findIndexMarks(local, robust));
        candidates.add(IndexMarkFinder::findIndexMarks(local, blocks));
        if (auto m = candidates.rectangle()) return taken(*m);
    }
    candidates.add(wideMarks(raster, robust));
    if (greyFits) candidates.add(wideMarks(local, robust));
    if (auto m = candidates.rectangle()) return taken(*m);
    candidates.add(wideMarks(raster, blocks));
    if (greyFits) candidates.add(wideMarks(local, blocks));
    if (auto m = candidates.rectangle()) return taken(*m);
    // Marks printed in grey halftone (a screen of dots) threshold into
    // dots, which no search takes for a solid mark: the same black and white
    // with the gaps between the dots closed, in the windows only.
    const int gapReach =
        std::max(1, int(std::lround(std::min(options.markWidth, options.markHeight) / kHalftoneGapsPerMark)));
    // First the black and white closed over the gaps (a dark screen at a
    // resolution that keeps its dots apart); then, on the grey page, the
    // screen blurred over its gaps to its mean grey, which is lighter than
    // black (a screen of 40 % is 150 on white paper) and so taken as dark
    // halfway from the threshold to the paper.
    std::vector<SheetRaster> halftoneViews;
    halftoneViews.push_back(closedOverGaps(greyFits ? local : raster, boxes, gapReach));
    if (greyFits) {
        const GreyImage blurred = blurredInBoxes(*grey.grey, boxes, gapReach);
        halftoneViews.push_back(
            closedOverGaps(thresholdToLocalPaper(viewOf(blurred), (grey.threshold + 255) / 2,
                                                 std::max(options.markWidth, options.markHeight), boxes),
                           boxes, gapReach));
    }
    // The ink the marks were made from, before any gap was closed: on the
    // grey page, all that is halfway darker than the paper round it, so a
    // mark of light toner or of a light screen shows its whole extent.
    SheetRaster lightInk;
    if (greyFits)
        lightInk = thresholdToLocalPaper(viewOf(*grey.grey), (grey.threshold + 255) / 2,
                                         std::max(options.markWidth, options.markHeight), boxes);
    const SheetRaster& unclosed = greyFits ? lightInk : raster;
    for (const SheetRaster& view : halftoneViews) {
        const auto add = [&](const IndexMarks& found) {
            candidates.add(marksOfTheirOwnSize(found, unclosed, options));
        };
        add(IndexMarkFinder::findIndexMarks(view, robust));
        add(IndexMarkFinder::findIndexMarks(view, blocks));
        if (auto m = candidates.rectangle()) return taken(*m);
        add(wideMarks(view, robust));
        add(wideMarks(view, blocks));
        if (auto m = candidates.rectangle()) return taken(*m);
    }
    // Four found that no other candidates mend: the page's own marks when
    // only a skew beyond the tolerance keeps them from the layout's
    // rectangle; the skew test then tells the sheet skewed.
    if (found.allFound() && marksFormSkewedLayoutRectangle(found, layout.expectedWidth, layout.expectedHeight,
                                                           layout.scale, layout.maximumSkew))
        return found;
    return found.allFound() ? IndexMarks{} : found;
}

SheetTransform::SheetTransform(const IndexMarks& m, double expectedWidth, double expectedHeight)
{
    const CornerMark& lt = m.at(Corner::LeftTop);
    const CornerMark& rt = m.at(Corner::RightTop);
    const CornerMark& lb = m.at(Corner::LeftBottom);
    const CornerMark& rb = m.at(Corner::RightBottom);
    m_invW = expectedWidth > 0 ? 1.0 / expectedWidth : 0;
    m_invH = expectedHeight > 0 ? 1.0 / expectedHeight : 0;
    m_x0 = lt.centreX;
    m_y0 = lt.centreY;
    m_xu = rt.centreX - lt.centreX;
    m_yu = rt.centreY - lt.centreY;
    m_xv = lb.centreX - lt.centreX;
    m_yv = lb.centreY - lt.centreY;
    m_xuv = rb.centreX - rt.centreX - lb.centreX + lt.centreX;
    m_yuv = rb.centreY - rt.centreY - lb.centreY + lt.centreY;
}

LocalShifts::LocalShifts(std::vector<Area> areas, double binHeight)
    : m_binHeight(binHeight > 0 ? binHeight : 1), m_areas(std::move(areas))
{
    if (m_areas.empty()) return;
    double top = m_areas.front().v0, bottom = m_areas.front().v1;
    for (const Area& a : m_areas) {
        top = std::min(top, a.v0);
        bottom = std::max(bottom, a.v1);
    }
    m_firstBinV = std::floor(top / m_binHeight) * m_binHeight;
    // Bins finer than a layout allows (a page is a few hundred rows) would
    // only cost memory: they are widened instead.
    m_binHeight = std::max(m_binHeight, (bottom - m_firstBinV) / 4096);
    m_bins.resize(size_t((bottom - m_firstBinV) / m_binHeight) + 1);
    for (size_t i = 0; i < m_areas.size(); ++i) {
        const size_t first = size_t((m_areas[i].v0 - m_firstBinV) / m_binHeight);
        const size_t last = std::min(m_bins.size() - 1, size_t((m_areas[i].v1 - m_firstBinV) / m_binHeight));
        for (size_t b = first; b <= last; ++b)
            m_bins[b].push_back(int(i));
    }
}

void LocalShifts::adjust(double u, double v, double& x, double& y) const
{
    const double bin = std::floor((v - m_firstBinV) / m_binHeight);
    if (bin < 0 || bin >= double(m_bins.size())) return;
    for (const int i : m_bins[size_t(bin)]) {
        const Area& a = m_areas[size_t(i)];
        if (u < a.u0 || u > a.u1 || v < a.v0 || v > a.v1) continue;
        x += a.dx;
        if (a.rowDy.empty()) return;
        const double at = std::clamp((v - a.firstRowV) / a.rowStep, 0.0, double(a.rowDy.size() - 1));
        const size_t below = size_t(at);
        const double part = at - double(below);
        y += below + 1 < a.rowDy.size() ? a.rowDy[below] * (1 - part) + a.rowDy[below + 1] * part
                                        : a.rowDy[below];
        return;
    }
}

} // namespace vendrel
