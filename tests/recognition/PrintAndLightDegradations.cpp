/*
 * Applies light, scale and corner-block changes to test pages. The light helpers change a drawn
 * page in place, while fitting and turning return a new one; page.dpi must be set wherever
 * millimetres or inches are turned into pixels. The two mark helpers edit a SheetDrawing instead,
 * so they must run before it is drawn.
 */
#include "PrintAndLightDegradations.h"

#include <algorithm>
#include <cmath>

namespace vendrel::testing {

namespace {

void scaleLight(GreyImage& page, int x, int y, double light)
{
    std::uint8_t& p = page.row(y)[x];
    p = std::uint8_t(std::clamp(int(std::lround(p * light)), 0, 255));
}

} // namespace

void addEdgeShadow(GreyImage& page, PageEdge edge, int darkest, int bandInner, double bandMm, double fadeMm)
{
    const double perMm = page.dpi / 25.4;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            int fromEdge = 0;
            switch (edge) {
            case PageEdge::Left:
                fromEdge = x;
                break;
            case PageEdge::Right:
                fromEdge = page.width - 1 - x;
                break;
            case PageEdge::Top:
                fromEdge = y;
                break;
            case PageEdge::Bottom:
                fromEdge = page.height - 1 - y;
                break;
            }
            const double mm = fromEdge / perMm;
            double light = 255;
            if (mm <= bandMm) {
                // Straight line across the band: from 110 to 125 over 15 mm, the light at 7.5 mm
                // is 117.5.
                light = darkest + (bandInner - darkest) * mm / bandMm;
            } else if (mm < bandMm + fadeMm) {
                // t runs from 0 to 1 across the fade; halfway, a light of 125 has risen to 190.
                // With fadeMm 0 this branch is not reached, so nothing is divided by zero.
                const double t = (mm - bandMm) / fadeMm;
                light = bandInner + (255 - bandInner) * t * t * (3 - 2 * t); // smooth rise
            }
            if (light < 255) scaleLight(page, x, y, light / 255);
        }
}

void addUnevenLight(GreyImage& page, int leftLight, int rightLight, bool downwards)
{
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // max keeps a page one pixel long from dividing by zero; that pixel gets leftLight.
            const double t = downwards ? double(y) / std::max(1, page.height - 1)
                                       : double(x) / std::max(1, page.width - 1);
            scaleLight(page, x, y, (leftLight + (rightLight - leftLight) * t) / 255);
        }
}

GreyImage fittedToLetter(const GreyImage& a4, int paper)
{
    GreyImage letter;
    letter.dpi = a4.dpi;
    letter.width = int(std::lround(8.5 * a4.dpi));
    letter.height = int(std::lround(11.0 * a4.dpi));
    letter.pixels.assign(size_t(letter.width) * size_t(letter.height), std::uint8_t(paper));
    // The tighter side sets the scale. A 1240 x 1754 page at 150 dpi gets min(1.028, 0.941) on
    // 1275 x 1650, which leaves about 54 pixels of paper left and right.
    const double scale = std::min(double(letter.width) / a4.width, double(letter.height) / a4.height);
    const double offsetX = (letter.width - a4.width * scale) / 2,
                 offsetY = (letter.height - a4.height * scale) / 2;
    for (int y = 0; y < letter.height; ++y)
        for (int x = 0; x < letter.width; ++x) {
            // Working back from the target pixel to its source point leaves no holes; the halves
            // line up pixel centres.
            const double sx = (x + 0.5 - offsetX) / scale - 0.5, sy = (y + 0.5 - offsetY) / scale - 0.5;
            if (sx < 0 || sy < 0 || sx > a4.width - 1 || sy > a4.height - 1) continue;
            // Keeps x0 + 1 and y0 + 1 on the page: in the last column fx becomes 1 instead. The
            // page must be at least 2 x 2.
            const int x0 = std::min(int(sx), a4.width - 2), y0 = std::min(int(sy), a4.height - 2);
            const double fx = sx - x0, fy = sy - y0;
            const double v = (1 - fx) * (1 - fy) * a4.row(y0)[x0] + fx * (1 - fy) * a4.row(y0)[x0 + 1] +
                             (1 - fx) * fy * a4.row(y0 + 1)[x0] + fx * fy * a4.row(y0 + 1)[x0 + 1];
            letter.row(y)[x] = std::uint8_t(std::lround(v));
        }
    return letter;
}

GreyImage turnedQuarter(const GreyImage& page)
{
    GreyImage turned;
    turned.dpi = page.dpi;
    turned.width = page.height;
    turned.height = page.width;
    turned.pixels.resize(page.pixels.size());
    // The top-left pixel goes to the right end of the top row, the bottom-left one to its left
    // end.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            turned.row(x)[page.height - 1 - y] = page.row(y)[x];
    return turned;
}

void replaceLeftTopMark(SheetDrawing& drawing, CornerBlock shape, double length, double thickness)
{
    const auto geometry = pageGeometryFromSheet(drawing.layout.sheet);
    const double left = -geometry->indexWidth * 3.0 / 2, top = -geometry->indexHeight * 3.0 / 2;
    // Left in, a 30 dot mark would stick out below a bar 21 dots thick.
    drawing.missingCorners.push_back(1);
    // Broad strokes paint a square of their width about each point of the path.
    const double half = thickness / 2;
    drawing.strokes.push_back({left + half, top + half, left + length - half, top + half, 0, thickness});
    if (shape == CornerBlock::L)
        drawing.strokes.push_back({left + half, top + half, left + half, top + length - half, 0, thickness});
}

void replaceLeftTopMarkWithNotchedL(SheetDrawing& drawing, double size, double notch, double coverage)
{
    const auto geometry = pageGeometryFromSheet(drawing.layout.sheet);
    const double left = -geometry->indexWidth * 3.0 / 2, top = -geometry->indexHeight * 3.0 / 2;
    drawing.missingCorners.push_back(1);
    // The two patches share an edge but do not overlap. Size 88 with notch 43 gives 88 x 45 dots,
    // then 45 x 43 below it; notch must be smaller than size.
    drawing.patches.push_back({left, top, left + size, top + size - notch, coverage});
    drawing.patches.push_back({left, top + size - notch, left + size - notch, top + size, coverage});
}

} // namespace vendrel::testing
