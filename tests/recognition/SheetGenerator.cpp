#include "SheetGenerator.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vendrel::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Canvas
{
    int w, h;
    double dotsToPx;
    std::vector<std::uint8_t> px;
    Canvas(int w_, int h_, double d) : w(w_), h(h_), dotsToPx(d), px(size_t(w_) * size_t(h_), 255) {}
    void darken(int x, int y, int level)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t& p = px[size_t(y) * size_t(w) + size_t(x)];
        p = std::uint8_t(std::min<int>(p, level));
    }
    std::uint8_t at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= w || y >= h ? 255 : px[size_t(y) * size_t(w) + size_t(x)];
    }
    // A Gaussian blur of the given radius (pixels), rows then columns; the
    // paper beyond the edges is white.
    void blur(double sigma)
    {
        if (sigma <= 0) return;
        const int reach = int(std::ceil(3 * sigma));
        std::vector<double> kernel(size_t(2 * reach + 1));
        double sum = 0;
        for (int i = -reach; i <= reach; ++i)
            sum += kernel[size_t(i + reach)] = std::exp(-0.5 * i * i / (sigma * sigma));
        for (double& k : kernel)
            k /= sum;
        auto pass = [&](int lines, int length, auto index) {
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
        pass(h, w, [this](int y, int x) { return size_t(y) * size_t(w) + size_t(x); });
        pass(w, h, [this](int x, int y) { return size_t(y) * size_t(w) + size_t(x); });
    }
};

} // namespace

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
    auto block = [&](int id, const char* name, int col, int row, int hor, int ver, int type) {
        addBlock(l, id, QString::fromLatin1(name), int((col + 1) * l.sheet.spacingH),
                 int((row + 1) * l.sheet.spacingV), hor, ver, type);
    };
    for (int q = 0; q < questions; ++q)
        block(q + 1, "QUESTION", 2 + 10 * (q / 50), 14 + q % 50, 5, 1, BlockType::General);
    block(201, "Info", 2, 1, 8, 10, BlockType::Numeric);
    block(202, "Info1", 14, 1, 2, 10, BlockType::Numeric);
    return l;
}

GreyImage drawSheet(const SheetDrawing& d)
{
    const TestLayout& l = d.layout;
    const double k = d.dpi / 300.0; // dots to pixels
    const int W = int(std::lround(l.paperWidth * k)), H = int(std::lround(l.paperHeight * k));
    Canvas ideal(W, H, k);

    auto fillRect = [&](double cx, double cy, double w, double h, int level) {
        const int x0 = int(std::floor((cx - w / 2) * k)), x1 = int(std::ceil((cx + w / 2) * k)) - 1;
        const int y0 = int(std::floor((cy - h / 2) * k)), y1 = int(std::ceil((cy + h / 2) * k)) - 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                ideal.darken(x, y, level);
    };
    // Marks: indexWidth x indexHeight (100-dpi pixels) printed at 3 dots each.
    const double spanW = (l.sheet.gridColumns + 1) * l.sheet.spacingH;
    const double spanH = (l.sheet.gridRows + 1) * l.sheet.spacingV;
    const auto geometry = pageGeometryFromSheet(l.sheet);
    const double markW = geometry->indexWidth * 3.0, markH = geometry->indexHeight * 3.0;
    const double corners[4][2] = {{l.markLeft, l.markTop},
                                  {l.markLeft + spanW, l.markTop},
                                  {l.markLeft, l.markTop + spanH},
                                  {l.markLeft + spanW, l.markTop + spanH}};
    for (int c = 0; c < 4; ++c)
        if (std::find(d.missingCorners.begin(), d.missingCorners.end(), c + 1) == d.missingCorners.end())
            fillRect(corners[c][0], corners[c][1], markW, markH, 0);

    const double bw = l.sheet.spacingH * l.sheet.bubbleWidth / 100.0;
    const double bh = l.sheet.spacingV * l.sheet.bubbleHeight / 100.0;
    auto bubbleCentre = [&](const BlockRow& b, int c, int r, double& x, double& y) {
        x = l.markLeft + b.boxX + (c - 1) * l.sheet.spacingH;
        y = l.markTop + b.boxY + (r - 1) * l.sheet.spacingV;
    };
    // Ellipse outlines, about 2 dots thick... at least one pixel.
    const double ring = std::max(2.5, 1.2 / k);
    for (const BlockRow& b : l.blocks) {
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
                        const double dx = ((x + 0.5) / k - cx) / (bw / 2),
                                     dy = ((y + 0.5) / k - cy) / (bh / 2);
                        const double rr = std::sqrt(dx * dx + dy * dy);
                        const double band = ring / std::min(bw, bh) * 2;
                        if (std::fabs(rr - 1) <= band / 2) ideal.darken(x, y, d.outlineLevel);
                    }
            }
    }
    for (const PencilMark& m : d.marks) {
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
                    if (dx * dx + dy * dy > 1.0) continue;
                    if ((ux - (cx - bw / 2)) / bw > m.coverage) continue;
                    ideal.darken(x, y, m.level);
                }
        }
    }
    for (const auto& s : d.strokes) {
        const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        const int steps = std::max(1, int(len * k * 2));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double x = l.markLeft + s.x0 + t * (s.x1 - s.x0), y = l.markTop + s.y0 + t * (s.y1 - s.y0);
            // A thin line darkens a few pixels below its path, a broad one a square round it.
            const int thick = std::max(1, int(s.width * k + 0.5));
            const bool broad = s.width > 2;
            const int x0 = int(x * k) - (broad ? thick / 2 : 0), y0 = int(y * k) - (broad ? thick / 2 : 0);
            for (int dy = 0; dy < thick; ++dy)
                for (int dx = 0; dx < (broad ? thick : 1); ++dx)
                    ideal.darken(x0 + dx, y0 + dy, s.level);
        }
    }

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
    const double sx = d.scan.shiftXmm / 25.4 * d.dpi, sy = d.scan.shiftYmm / 25.4 * d.dpi;
    std::mt19937 rng(d.scan.seed);
    std::normal_distribution<double> noise(0.0, d.scan.noiseSigma > 0 ? d.scan.noiseSigma : 1.0);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (int y = 0; y < H; ++y) {
        std::uint8_t* row = out.pixels.data() + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            // image = centre + s * R * (paper - centre) + shift  =>  paper = R^-1 (image - centre - shift) /
            // s + centre
            const double ix = x - cx - sx, iy = y - cy - sy;
            const double px = (ca * ix + sa * iy) / d.scan.scale + cx;
            const double py = (-sa * ix + ca * iy) / d.scan.scale + cy;
            const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
            const double fx = px - x0, fy = py - y0;
            if (px < 0 || py < 0 || px > W - 1 || py > H - 1) {
                row[x] = std::uint8_t(d.scan.outside);
                continue;
            }
            double v = (1 - fx) * (1 - fy) * ideal.at(x0, y0) + fx * (1 - fy) * ideal.at(x0 + 1, y0) +
                       (1 - fx) * fy * ideal.at(x0, y0 + 1) + fx * fy * ideal.at(x0 + 1, y0 + 1);
            v = v * d.scan.background / 255.0;
            if (d.scan.noiseSigma > 0) v += noise(rng);
            if (d.scan.speckleDensity > 0 && uni(rng) < d.scan.speckleDensity) v = 0;
            row[x] = std::uint8_t(std::clamp(int(std::lround(v)), 0, 255));
        }
    }
    return out;
}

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
