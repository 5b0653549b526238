/*
 * Draws answer sheets and turns them into pictures that look scanned, with known content for the
 * recognition tests. A layout is built first, in dots of 1/300 inch measured from the left-top
 * mark; drawSheet then paints marks, bubbles, print, stains and pencil on an ideal white page,
 * blurs it, and samples it back through the scanner's rotation, scale, shift and feed errors,
 * adding paper tone and noise last. The random parts start from the seed in the drawing, so the
 * same drawing gives the same picture. The grey result can then be cut to black and white, by a
 * plain threshold or by dithering.
 */
#include "SheetGenerator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace vendrel::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The ideal page before scanning, one grey byte per pixel, row after row, starting as white paper.
// Shapes are laid on by darkening, so where they overlap the darkest wins and the order of
// painting does not matter.
struct Canvas
{
    int w, h;
    // Pixels per dot, below 1 for drawings under 300 dpi: 0.5 at 150 dpi.
    double dotsToPx;
    std::vector<std::uint8_t> px;
    Canvas(int w_, int h_, double d) : w(w_), h(h_), dotsToPx(d), px(size_t(w_) * size_t(h_), 255) {}
    void darken(int x, int y, int level)
    {
        // Pixels off the page are dropped here, so the drawing loops may run over the edges
        // without clipping. The level must lie in 0 to 255, since it is stored as a byte.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t& p = px[size_t(y) * size_t(w) + size_t(x)];
        p = std::uint8_t(std::min<int>(p, level));
    }
    std::uint8_t at(int x, int y) const
    {
        // Beyond the edge there is white paper; the interpolation in drawSheet may ask for the
        // neighbour one pixel past the last column or row.
        return x < 0 || y < 0 || x >= w || y >= h ? 255 : px[size_t(y) * size_t(w) + size_t(x)];
    }
    // A Gaussian blur of the given radius (pixels), rows then columns; the
    // paper beyond the edges is white.
    void blur(double sigma)
    {
        // A zero radius means no blur, and would divide by zero in the weights below.
        if (sigma <= 0) return;
        // Three sigmas to each side hold nearly the whole bell curve: a sigma of 1.2 pixels
        // reaches 4 pixels and uses 9 weights.
        const int reach = int(std::ceil(3 * sigma));
        std::vector<double> kernel(size_t(2 * reach + 1));
        double sum = 0;
        for (int i = -reach; i <= reach; ++i)
            sum += kernel[size_t(i + reach)] = std::exp(-0.5 * i * i / (sigma * sigma));
        // The weights are made to sum to 1, so an even area keeps its grey level and white paper
        // stays 255.
        for (double& k : kernel)
            k /= sum;
        // Blurs along one direction; index turns a line and a position on it into a place in px,
        // so the same code serves rows and columns.
        auto pass = [&](int lines, int length, auto index) {
            // The results wait here until the whole line is done. Written straight back, they
            // would feed already blurred pixels into their neighbours.
            std::vector<double> line(static_cast<size_t>(length), 0.0);
            for (int l = 0; l < lines; ++l) {
                for (int i = 0; i < length; ++i) {
                    double v = 0;
                    for (int j = -reach; j <= reach; ++j) {
                        const int k = i + j;
                        v += kernel[size_t(j + reach)] * (k < 0 || k >= length ? 255 : px[index(l, k)]);
                    }
                    line[size_t(i)] = v;
                }
                for (int i = 0; i < length; ++i)
                    px[index(l, i)] = std::uint8_t(std::clamp(int(std::lround(line[size_t(i)])), 0, 255));
            }
        };
        // A Gaussian splits into two one-dimensional passes, giving the two-dimensional blur,
        // apart from rounding, at a far lower cost for wide radii.
        pass(h, w, [this](int y, int x) { return size_t(y) * size_t(w) + size_t(x); });
        pass(w, h, [this](int x, int y) { return size_t(y) * size_t(w) + size_t(x); });
    }
};

// A stroke font for the characters printed in bubbles: polylines in a box
// of width 1 and height 1, y downwards; a negative x starts a new line.
const std::vector<std::pair<double, double>>& glyph(QChar c)
{
    // Built on the first call and kept, so the references handed out stay valid. The entry (-1, 0)
    // is a break and not a point: in A it parts the two slopes from the crossbar.
    static const std::map<QChar, std::vector<std::pair<double, double>>> font = {
        {QLatin1Char('A'), {{0, 1}, {0.5, 0}, {1, 1}, {-1, 0}, {0.25, 0.55}, {0.75, 0.55}}},
        {QLatin1Char('B'),
         {{0, 0},
          {0, 1},
          {0.7, 1},
          {0.95, 0.85},
          {0.95, 0.65},
          {0.7, 0.5},
          {0, 0.5},
          {-1, 0},
          {0, 0},
          {0.65, 0},
          {0.9, 0.12},
          {0.9, 0.38},
          {0.65, 0.5}}},
        {QLatin1Char('C'),
         {{0.95, 0.15}, {0.75, 0}, {0.25, 0}, {0, 0.25}, {0, 0.75}, {0.25, 1}, {0.75, 1}, {0.95, 0.85}}},
        {QLatin1Char('D'), {{0, 0}, {0, 1}, {0.6, 1}, {0.95, 0.7}, {0.95, 0.3}, {0.6, 0}, {0, 0}}},
        {QLatin1Char('E'), {{0.95, 0}, {0, 0}, {0, 1}, {0.95, 1}, {-1, 0}, {0, 0.5}, {0.7, 0.5}}},
        {QLatin1Char('0'),
         {{0.5, 0}, {0.9, 0.2}, {1, 0.5}, {0.9, 0.8}, {0.5, 1}, {0.1, 0.8}, {0, 0.5}, {0.1, 0.2}, {0.5, 0}}},
        {QLatin1Char('1'), {{0.25, 0.2}, {0.55, 0}, {0.55, 1}, {-1, 0}, {0.25, 1}, {0.85, 1}}},
        {QLatin1Char('2'), {{0.05, 0.2}, {0.3, 0}, {0.7, 0}, {0.95, 0.25}, {0.9, 0.45}, {0, 1}, {1, 1}}},
        {QLatin1Char('3'),
         {{0.05, 0.1},
          {0.3, 0},
          {0.75, 0},
          {0.95, 0.2},
          {0.9, 0.4},
          {0.45, 0.5},
          {0.9, 0.6},
          {1, 0.8},
          {0.75, 1},
          {0.3, 1},
          {0, 0.9}}},
        {QLatin1Char('4'), {{0.7, 1}, {0.7, 0}, {0, 0.7}, {1, 0.7}}},
        {QLatin1Char('5'),
         {{0.95, 0},
          {0.1, 0},
          {0.05, 0.45},
          {0.6, 0.4},
          {0.95, 0.6},
          {0.95, 0.85},
          {0.7, 1},
          {0.25, 1},
          {0, 0.9}}},
        {QLatin1Char('6'),
         {{0.9, 0.05},
          {0.5, 0},
          {0.1, 0.25},
          {0, 0.65},
          {0.15, 0.95},
          {0.5, 1},
          {0.85, 0.9},
          {0.95, 0.7},
          {0.8, 0.5},
          {0.45, 0.45},
          {0.05, 0.6}}},
        {QLatin1Char('7'), {{0, 0}, {1, 0}, {0.4, 1}}},
        {QLatin1Char('8'),
         {{0.5, 0.5},
          {0.15, 0.35},
          {0.1, 0.15},
          {0.3, 0},
          {0.7, 0},
          {0.9, 0.15},
          {0.85, 0.35},
          {0.5, 0.5},
          {0.1, 0.68},
          {0.05, 0.85},
          {0.3, 1},
          {0.7, 1},
          {0.95, 0.85},
          {0.9, 0.68},
          {0.5, 0.5}}},
        {QLatin1Char('9'),
         {{0.95, 0.4},
          {0.55, 0.55},
          {0.15, 0.5},
          {0, 0.3},
          {0.15, 0.05},
          {0.5, 0},
          {0.85, 0.05},
          {1, 0.35},
          {0.9, 0.75},
          {0.5, 1},
          {0.1, 0.95}}},
    };
    // Characters without strokes, the null character among them, get this empty list, and the
    // callers then draw nothing.
    static const std::vector<std::pair<double, double>> none;
    const auto it = font.find(c);
    return it == font.end() ? none : it->second;
}

// The character printed in a bubble (column c, row r from 1), as the designer prints it.
QChar bubbleCharacter(const BlockRow& b, int c, int r)
{
    // General blocks are lettered by column, whatever the row, so column 3 is C. Numeric blocks
    // are numbered by row, whatever the column, with 0 in row 10.
    switch (b.blockType) {
    case BlockType::General:
        return QChar(char16_t('A' + c - 1));
    case BlockType::Numeric:
        return r <= 9 ? QChar(char16_t('0' + r)) : QLatin1Char('0');
    default:
        return QChar();
    }
}

// Darkens the pixels within `width / 2` dots of the segment (x0, y0)-(x1, y1) (dots).
void drawSegment(Canvas& canvas, double x0, double y0, double x1, double y1, double width, int level)
{
    const double k = canvas.dotsToPx, half = width / 2;
    // The pixel box round the segment, widened by half the stroke and rounded outwards, so that no
    // pixel of the stroke is missed; the distance test below does the exact cut.
    const int px0 = int(std::floor((std::min(x0, x1) - half) * k)),
              px1 = int(std::ceil((std::max(x0, x1) + half) * k));
    const int py0 = int(std::floor((std::min(y0, y1) - half) * k)),
              py1 = int(std::ceil((std::max(y0, y1) + half) * k));
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px) {
            // Pixels are judged by their centre, taken back to dots.
            const double ux = (px + 0.5) / k, uy = (py + 0.5) / k;
            // The nearest point on the segment, held between its ends, which makes the ends round.
            // For (0, 0)-(10, 0) and a pixel at (13, 4), t is cut from 1.3 to 1 and the distance
            // is 5. A segment of no length becomes a dot.
            const double t = len2 > 0 ? std::clamp(((ux - x0) * dx + (uy - y0) * dy) / len2, 0.0, 1.0) : 0.0;
            if (std::hypot(ux - (x0 + t * dx), uy - (y0 + t * dy)) <= half) canvas.darken(px, py, level);
        }
}

} // namespace

// Appends a block whose first bubble has its centre x, y dots from the left-top mark. The sheet id
// is copied from the layout at this moment, so it has to be set before the first call.
void addBlock(TestLayout& layout, int id, const QString& name, int x, int y, int hor, int ver, int type)
{
    BlockRow b;
    b.sheetId = layout.sheet.sheetId;
    b.blockId = id;
    b.name = name;
    b.boxX = x;
    b.boxY = y;
    b.hor = hor;
    b.ver = ver;
    b.blockType = type;
    layout.blocks.push_back(b);
}

// Questions stand in columns of 50, ten grid steps apart, below the two number blocks. Question 73
// gets grid column 12 and row 36, hence x = 13 * 50 = 650 and y = 37 * 40 = 1480. Up to 200
// questions fit: number 201 would share its id with Info and stand past the right-hand marks.
TestLayout answerSheetLayout(int questions)
{
    TestLayout l;
    l.sheet.sheetId = 7001;
    l.sheet.sheetName = QStringLiteral("Generated answer sheet");
    l.sheet.bubbleWidth = 70;
    l.sheet.bubbleHeight = 70;
    l.sheet.gridColumns = 42;
    l.sheet.gridRows = 78;
    l.sheet.spacingH = 50;
    l.sheet.spacingV = 40;
    l.sheet.sheetDpi = QStringLiteral("10,10,10,10;7,7;1");
    // Grid columns and rows count from 0, and the first lies one spacing in from the mark, which
    // is why 1 is added.
    auto block = [&](int id, const char* name, int col, int row, int hor, int ver, int type) {
        addBlock(l, id, QString::fromLatin1(name), int((col + 1) * l.sheet.spacingH),
                 int((row + 1) * l.sheet.spacingV), hor, ver, type);
    };
    for (int q = 0; q < questions; ++q)
        block(q + 1, "QUESTION", 2 + 10 * (q / 50), 14 + q % 50, 5, 1, BlockType::General);
    // These ids stay the same however few questions there are, so tests can mark the number blocks
    // without knowing the count.
    block(201, "Info", 2, 1, 8, 10, BlockType::Numeric);
    block(202, "Info1", 14, 1, 2, 10, BlockType::Numeric);
    return l;
}

// The output has the size of the unturned page, so whatever rotation, scale or shift moves past
// its edges is cut off.
GreyImage drawSheet(const SheetDrawing& d)
{
    const TestLayout& l = d.layout;
    const double k = d.dpi / 300.0; // dots to pixels
    const int W = int(std::lround(l.paperWidth * k)), H = int(std::lround(l.paperHeight * k));
    Canvas ideal(W, H, k);

    // Takes centre and size in dots and darkens each pixel the rectangle touches: at 150 dpi, 3 to
    // 7 dots is 1.5 to 3.5 pixels and fills pixels 1 to 3.
    auto fillRect = [&](double cx, double cy, double w, double h, int level) {
        const int x0 = int(std::floor((cx - w / 2) * k)), x1 = int(std::ceil((cx + w / 2) * k)) - 1;
        const int y0 = int(std::floor((cy - h / 2) * k)), y1 = int(std::ceil((cy + h / 2) * k)) - 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                ideal.darken(x, y, level);
    };
    // Marks: indexWidth x indexHeight (100-dpi pixels) printed at 3 dots each.
    const double spanW = (l.sheet.gridColumns + 1) * l.sheet.spacingH;
    // The marks stand one spacing outside the first and last grid lines, hence one step more than
    // the grid has rows.
    const double spanH = (l.sheet.gridRows + 1) * l.sheet.spacingV;
    const auto geometry = pageGeometryFromSheet(l.sheet);
    const double markW = geometry->indexWidth * 3.0, markH = geometry->indexHeight * 3.0;
    // The order left-top, right-top, left-bottom, right-bottom is a rule: missingCorners counts it
    // from 1, markOffsets from 0.
    const double corners[4][2] = {{l.markLeft, l.markTop},
                                  {l.markLeft + spanW, l.markTop},
                                  {l.markLeft, l.markTop + spanH},
                                  {l.markLeft + spanW, l.markTop + spanH}};
    // A rectangle of paper dots (x0..x1, y0..y1), solid or as a screen of
    // round dots anchored to the paper.
    auto printPatch = [&](double x0, double y0, double x1, double y1, double coverage) {
        if (coverage >= 1) {
            fillRect((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, 0);
            return;
        }
        // One dot per square cell, its area the wanted share of the cell: a period of 10 at
        // coverage 0.5 gives a radius of about 4. Above about 0.785 the dots outgrow their cells
        // and are cut at the borders, so the ink falls short of the share.
        const double period = d.halftonePeriodDots, radius = period * std::sqrt(coverage / kPi);
        for (int y = int(std::floor(y0 * k)); y <= int(std::ceil(y1 * k)) - 1; ++y)
            for (int x = int(std::floor(x0 * k)); x <= int(std::ceil(x1 * k)) - 1; ++x) {
                const double ux = (x + 0.5) / k, uy = (y + 0.5) / k;
                // The loops are rounded outwards, so pixels whose centre lies outside the patch
                // are left out here.
                if (ux < x0 || ux > x1 || uy < y0 || uy > y1) continue;
                const double cx = (std::floor(ux / period) + 0.5) * period,
                             cy = (std::floor(uy / period) + 0.5) * period;
                if (std::hypot(ux - cx, uy - cy) <= radius) ideal.darken(x, y, 0);
            }
    };
    for (int c = 0; c < 4; ++c)
        if (std::find(d.missingCorners.begin(), d.missingCorners.end(), c + 1) == d.missingCorners.end()) {
            // An offset moves the mark alone; the bubbles keep their places, as they are measured
            // from the nominal left-top corner.
            const double mx = corners[c][0] + d.markOffsets[c][0], my = corners[c][1] + d.markOffsets[c][1];
            printPatch(mx - markW / 2, my - markH / 2, mx + markW / 2, my + markH / 2, d.markCoverage);
        }
    for (const SheetDrawing::Patch& p : d.patches)
        printPatch(l.markLeft + p.x0, l.markTop + p.y0, l.markLeft + p.x1, l.markTop + p.y1, p.coverage);

    // Bubble sizes are percentages of the spacing: 70 % of 50 by 40 dots is a bubble of 35 by 28.
    const double bw = l.sheet.spacingH * l.sheet.bubbleWidth / 100.0;
    const double bh = l.sheet.spacingV * l.sheet.bubbleHeight / 100.0;
    // Columns and rows count from 1, so column 1, row 1 is the block's own origin.
    auto bubbleCentre = [&](const BlockRow& b, int c, int r, double& x, double& y) {
        x = l.markLeft + b.boxX + (c - 1) * l.sheet.spacingH;
        y = l.markTop + b.boxY + (r - 1) * l.sheet.spacingV;
    };
    // Ellipse outlines, about 2 dots thick... at least one pixel.
    const double ring = std::max(2.5, 1.2 / k);
    for (const BlockRow& b : l.blocks) {
        // Blocks of other types have no bubbles to outline.
        if (b.blockType != BlockType::General && b.blockType != BlockType::Numeric &&
            b.blockType != BlockType::NumericDecimal && b.blockType != BlockType::Litho &&
            b.blockType != BlockType::XMatrix && b.blockType != BlockType::YMatrix)
            continue;
        for (int r = 1; r <= b.ver; ++r)
            for (int c = 1; c <= b.hor; ++c) {
                double cx, cy;
                bubbleCentre(b, c, r, cx, cy);
                const int x0 = int((cx - bw / 2 - ring) * k) - 1, x1 = int((cx + bw / 2 + ring) * k) + 1;
                const int y0 = int((cy - bh / 2 - ring) * k) - 1, y1 = int((cy + bh / 2 + ring) * k) + 1;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        // The offset from the centre is measured in half-axes, so the bubble's
                        // edge lies at 1 in either direction.
                        const double dx = ((x + 0.5) / k - cx) / (bw / 2),
                                     dy = ((y + 0.5) / k - cy) / (bh / 2);
                        if (d.squareBubbles) {
                            // Distance from the square's edge, in dots.
                            const double ex = (std::fabs(dx) - 1) * bw / 2, ey = (std::fabs(dy) - 1) * bh / 2;
                            // Negative inside the square and positive outside; the larger value
                            // belongs to the side that decides.
                            const double edge = std::max(ex, ey);
                            if (std::fabs(edge) <= ring / 2) ideal.darken(x, y, d.outlineLevel);
                            continue;
                        }
                        const double rr = std::sqrt(dx * dx + dy * dy);
                        // The ring's thickness in half-axes of the shorter side. At 100 dpi it is
                        // 3.6 dots, for a height of 28 a band of 0.257; along the 35-dot width the
                        // same band is 4.5 dots thick.
                        const double band = ring / std::min(bw, bh) * 2;
                        if (std::fabs(rr - 1) <= band / 2) ideal.darken(x, y, d.outlineLevel);
                    }
            }
    }
    // A negative level switches the printed characters off; the row numbers below follow the same
    // rule.
    if (d.labels.level >= 0)
        for (const BlockRow& b : l.blocks)
            for (int r = 1; r <= b.ver; ++r)
                for (int c = 1; c <= b.hor; ++c) {
                    const auto& strokes = glyph(bubbleCharacter(b, c, r));
                    if (strokes.empty()) continue;
                    double cx, cy;
                    bubbleCentre(b, c, r, cx, cy);
                    const double gh = d.labels.height * bh, gw = 0.7 * gh;
                    const double left = cx - gw / 2, top = cy - gh / 2;
                    // Each pair of neighbouring points is a stroke, unless either one is a break.
                    // The six entries of A make five pairs, two touch the break, and three strokes
                    // remain.
                    for (size_t i = 1; i < strokes.size(); ++i) {
                        const auto [ax, ay] = strokes[i - 1];
                        const auto [bx, by] = strokes[i];
                        if (ax < 0 || bx < 0) continue; // a new line starts
                        drawSegment(ideal, left + ax * gw, top + ay * gh, left + bx * gw, top + by * gh,
                                    d.labels.strokeDots, d.labels.level);
                    }
                }
    if (d.rowNumbers.level >= 0)
        for (const BlockRow& b : l.blocks) {
            // Row numbers belong to question rows, here General blocks with at least two bubbles.
            if (b.blockType != BlockType::General || b.hor < 2) continue;
            const QString text = QString::number(b.blockId);
            const double gh = d.rowNumbers.height * bh, gw = 0.6 * gh, advance = gw + 0.25 * gh;
            // Needed in advance so that a number before its row ends at the gap: two digits take 2
            // * 0.85 + 0.3 = 2 times the digit height.
            const double width = text.size() * advance + 0.3 * gh; // the digits and the full stop
            double cx, cy;
            bubbleCentre(b, d.rowNumbers.afterRow ? b.hor : 1, 1, cx, cy);
            const double gap = d.rowNumbers.gapSteps * l.sheet.spacingH;
            double left = d.rowNumbers.afterRow ? cx + gap : cx - gap - width;
            const double top = cy - gh / 2;
            for (const QChar ch : text) {
                const auto& strokes = glyph(ch);
                for (size_t i = 1; i < strokes.size(); ++i) {
                    const auto [ax, ay] = strokes[i - 1];
                    const auto [bx, by] = strokes[i];
                    if (ax < 0 || bx < 0) continue;
                    drawSegment(ideal, left + ax * gw, top + ay * gh, left + bx * gw, top + by * gh,
                                d.rowNumbers.strokeDots, d.rowNumbers.level);
                }
                left += advance;
            }
            // The full stop: a segment of almost no length, which drawSegment turns into a round
            // dot, set on the digits' base line after the last of them.
            drawSegment(ideal, left, top + gh - d.rowNumbers.strokeDots / 2, left + 0.01,
                        top + gh - d.rowNumbers.strokeDots / 2, 1.3 * d.rowNumbers.strokeDots,
                        d.rowNumbers.level);
        }
    for (const SheetDrawing::Stain& st : d.stains) {
        const double cx = l.markLeft + st.x, cy = l.markTop + st.y, reach = st.radius + st.rimDots;
        for (int y = int((cy - reach) * k); y <= int((cy + reach) * k); ++y)
            for (int x = int((cx - reach) * k); x <= int((cx + reach) * k); ++x) {
                const double dist = std::hypot((x + 0.5) / k - cx, (y + 0.5) / k - cy);
                // The rim darkest at the circle, fading over its width to either side.
                const double fromRim = std::fabs(dist - st.radius) / (st.rimDots / 2);
                // The fading is quadratic, from rimLevel on the circle to paper white at half the
                // rim's width: a rim of 155 is 180 halfway out, 155 + 100 * 0.25.
                if (fromRim <= 1)
                    ideal.darken(x, y,
                                 int(std::lround(st.rimLevel + (255 - st.rimLevel) * fromRim * fromRim)));
                if (dist < st.radius) ideal.darken(x, y, st.insideLevel);
            }
    }
    for (const PencilMark& m : d.marks) {
        // Marks find their block by id, and one whose id is not in the layout draws nothing.
        for (const BlockRow& b : l.blocks) {
            if (b.blockId != m.blockId) continue;
            double cx, cy;
            bubbleCentre(b, m.column, m.row, cx, cy);
            const int x0 = int((cx - bw / 2) * k) - 1, x1 = int((cx + bw / 2) * k) + 1;
            const int y0 = int((cy - bh / 2) * k) - 1, y1 = int((cy + bh / 2) * k) + 1;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double ux = (x + 0.5) / k, uy = (y + 0.5) / k;
                    const double dx = (ux - cx) / (bw / 2), dy = (uy - cy) / (bh / 2);
                    // The filling has the same shape as the printed outline, square or ellipse.
                    if (d.squareBubbles ? std::max(std::fabs(dx), std::fabs(dy)) > 1.0
                                        : dx * dx + dy * dy > 1.0)
                        continue;
                    // Coverage fills from the left: 0.4 leaves the right-hand 60 % of the bubble's
                    // width blank.
                    if ((ux - (cx - bw / 2)) / bw > m.coverage) continue;
                    if (m.speckle > 0) {
                        // The grain: a speck of paper per cell of the paper, the same
                        // cells on every draw of the sheet.
                        const auto cell = [&](double v) {
                            // Cells are measured in dots of paper, so the grain keeps its size and
                            // place at any drawing resolution.
                            return std::int64_t(std::floor(v / m.speckleDots));
                        };
                        // Hashing the cell with the seed, where a random stream could have been
                        // used, gives the pixels of one cell the same answer whatever the order of
                        // drawing.
                        std::uint64_t h = std::uint64_t(cell(ux)) * 0x9E3779B97F4A7C15ull ^
                                          std::uint64_t(cell(uy)) * 0xC2B2AE3D27D4EB4Full ^ d.scan.seed;
                        h ^= h >> 29;
                        h *= 0xBF58476D1CE4E5B9ull;
                        h ^= h >> 32;
                        // The last four decimal digits of the hash serve as a share from 0 to
                        // 0.9999: a speckle of 0.2 leaves out cells with 0 to 1999.
                        if (double(h % 10000) / 10000.0 < m.speckle) continue;
                    }
                    ideal.darken(x, y, m.level);
                }
        }
    }
    for (const auto& s : d.strokes) {
        const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        // Two steps per pixel of length leave no gaps in the line. At least one step is kept, so a
        // stroke of no length does not divide by zero.
        const int steps = std::max(1, int(len * k * 2));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double x = l.markLeft + s.x0 + t * (s.x1 - s.x0), y = l.markTop + s.y0 + t * (s.y1 - s.y0);
            // A thin line darkens a few pixels below its path, a broad one a square round it.
            const int thick = std::max(1, int(s.width * k + 0.5));
            const bool broad = s.width > 2;
            // A broad stroke is centred on its path: 150 dots at 150 dpi is 75 pixels, starting 37
            // before the point.
            const int x0 = int(x * k) - (broad ? thick / 2 : 0), y0 = int(y * k) - (broad ? thick / 2 : 0);
            for (int dy = 0; dy < thick; ++dy)
                for (int dx = 0; dx < (broad ? thick : 1); ++dx)
                    ideal.darken(x0 + dx, y0 + dy, s.level);
        }
    }

    // Blurring comes after the last ink and before the scan, so print and pencil soften together
    // while the noise added later stays sharp.
    ideal.blur(d.scan.blurDots * k);

    // The scan: rotation about the page centre, scale, shift; sampled back
    // from the ideal page with bilinear interpolation.
    GreyImage out;
    out.width = W;
    out.height = H;
    out.dpi = d.dpi;
    out.pixels.assign(size_t(W) * size_t(H), 255);
    const double a = d.scan.rotationDeg * kPi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cx = W / 2.0, cy = H / 2.0;
    // Millimetres to pixels: 2 mm at 300 dpi is about 23.6.
    const double sx = d.scan.shiftXmm / 25.4 * d.dpi, sy = d.scan.shiftYmm / 25.4 * d.dpi;
    std::mt19937 rng(d.scan.seed);
    // The distribution needs a positive sigma, so 1 stands in when there is no noise; nothing is
    // drawn from it then.
    std::normal_distribution<double> noise(0.0, d.scan.noiseSigma > 0 ? d.scan.noiseSigma : 1.0);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    // The paper's row that a row of the feeder's slipped output shows.
    const double bandTop = d.scan.bandTopDots * k, bandBottom = d.scan.bandBottomDots * k;
    const double stretch = d.scan.bandStretch;
    // A wandering feed: the paper's row at image row y moves by the
    // integral of the scale's wander, 0 at the top of the page.
    const double wanderPeriod = d.scan.wanderPeriodDots * k, phase = d.scan.wanderPhase;
    // The scale swings by wanderScale to either side of 1. With 0.01 over a period of 628 pixels
    // and phase 0, the row half a period down shows paper about 2 pixels higher up. The early
    // return also keeps an unset period out of the division.
    auto unwandered = [&](double y) {
        if (d.scan.wanderScale == 0) return y;
        const double w = 2 * kPi / wanderPeriod;
        return y + d.scan.wanderScale / w * (std::cos(w * y + phase) - std::cos(phase));
    };
    // Undoes the feeder's slip after the wander. With a band of 100 to 200 stretched by 1.5, image
    // row 175 shows paper row 150, the band ends at 250, and row 300 shows 250; rows above 100 are
    // unmoved and the parts join without a jump.
    auto unstretched = [&](double y) {
        y = unwandered(y);
        if (stretch == 1.0 || y <= bandTop) return y;
        const double bandEnd = bandTop + (bandBottom - bandTop) * stretch;
        return y < bandEnd ? bandTop + (y - bandTop) / stretch : y - (bandEnd - bandBottom);
    };
    // Going from each output pixel back to the paper gives it exactly one value; moving paper
    // pixels forwards would leave holes under rotation.
    for (int y = 0; y < H; ++y) {
        std::uint8_t* row = out.pixels.data() + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            // image = centre + s * R * (paper - centre) + shift  =>  paper = R^-1 (image - centre - shift) /
            // s + centre
            const double ix = x - cx - sx, iy = y - cy - sy;
            const double px = (ca * ix + sa * iy) / d.scan.scale + cx;
            // The feed errors act on the row after the rotation is undone, so they run along the
            // paper's height and leave the column as it is.
            const double py = unstretched((-sa * ix + ca * iy) / d.scan.scale + cy);
            const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
            const double fx = px - x0, fy = py - y0;
            // Pixels that show no paper take the platen's grey, without background tone or noise.
            // They use no random numbers either, so turning the page also shifts the noise
            // pattern.
            if (px < 0 || py < 0 || px > W - 1 || py > H - 1) {
                row[x] = std::uint8_t(d.scan.outside);
                continue;
            }
            // The four neighbours are weighted by nearness: with fx = 0.25 and fy = 0 the left
            // pixel counts 0.75 and the right one 0.25.
            double v = (1 - fx) * (1 - fy) * ideal.at(x0, y0) + fx * (1 - fy) * ideal.at(x0 + 1, y0) +
                       (1 - fx) * fy * ideal.at(x0, y0 + 1) + fx * fy * ideal.at(x0 + 1, y0 + 1);
            // Scaling tints the paper and leaves black as it is: at a background of 235, white
            // becomes 235, a pencil level of 40 about 37, and 0 stays 0.
            v = v * d.scan.background / 255.0;
            if (d.scan.noiseSigma > 0) v += noise(rng);
            // Set after the noise, so a speck is fully black.
            if (d.scan.speckleDensity > 0 && uni(rng) < d.scan.speckleDensity) v = 0;
            // Without the clamp, noise that lifts a pixel to 260 would wrap round to 4 and turn it
            // nearly black.
            row[x] = std::uint8_t(std::clamp(int(std::lround(v)), 0, 255));
        }
    }
    return out;
}

// Floyd-Steinberg dithering: each pixel becomes black or white and hands its rounding error to
// neighbours not yet visited, so areas keep their average grey as a density of dots.
SheetRaster ditheredImage(const GreyImage& image)
{
    SheetRaster r(image.width, image.height);
    r.setDpi(image.dpi);
    // Pixel x has its carried error at index x + 1. The spare slot at each end takes what falls
    // off the page, so the edges need no special case.
    std::vector<double> line(size_t(image.width) + 2, 0), next(size_t(image.width) + 2, 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.row(y);
        std::uint8_t* dst = r.row(y);
        // After the swap this buffer still holds the errors of the row just finished.
        std::fill(next.begin(), next.end(), 0.0);
        for (int x = 0; x < image.width; ++x) {
            const double v = src[x] + line[size_t(x) + 1];
            const bool black = v < 128;
            dst[x] = black ? SheetRaster::Black : SheetRaster::White;
            // A value of 100 turns black and passes on 100, of which 43.75 goes to the right; 200
            // turns white and passes on -55. The four shares add up to 16/16.
            const double error = v - (black ? 0 : 255);
            line[size_t(x) + 2] += error * 7 / 16;
            next[size_t(x)] += error * 3 / 16;
            next[size_t(x) + 1] += error * 5 / 16;
            next[size_t(x) + 2] += error * 1 / 16;
        }
        std::swap(line, next);
    }
    return r;
}

// A pixel equal to the threshold is white, so 0 gives a blank page and 256 a black one. The
// resolution is carried over to the raster.
SheetRaster thresholdImage(const GreyImage& image, int threshold)
{
    SheetRaster r(image.width, image.height);
    r.setDpi(image.dpi);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.row(y);
        std::uint8_t* dst = r.row(y);
        for (int x = 0; x < image.width; ++x)
            dst[x] = src[x] < threshold ? SheetRaster::Black : SheetRaster::White;
    }
    return r;
}

} // namespace vendrel::testing
