/*
 * Works out where a field lies in the working image and copies, turns, outlines or thresholds its
 * pixels. Both rectangle functions divide sheet dots by 3 to get 100-dpi units and then scale
 * these to the working resolution. cutField, rotatedField and thresholded return a new image and
 * leave their source alone, while drawFieldOutline writes into the raster it is given.
 */
#include "recognition/fields/FieldGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vendrel::fields {

namespace {

// Halves to the even neighbour, as every conversion of the reader does.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

} // namespace

QRect fieldRectangle(const FieldPlacement& p, FieldCut cut)
{
    // The lower a block lies, the further the skew moves it sideways: blockY 1000 with slopeX 0.01
    // and no stretch shifts it by 10 pixels.
    const double fx = p.blockX + p.blockY * p.slopeX * (1 + p.stretchY);
    const double fy = p.blockY + p.blockX * p.slopeY * (1 + p.stretchX);
    const double margin = cut == FieldCut::Inside ? 2 : cut == FieldCut::WithFrame ? -2 : -10;
    const double left = fx + margin * p.scale;
    const double top = fy + margin * p.scale;
    // The margin comes off both sides, hence twice: 300 dots at scale 2 give (100 - 4) * 2 = 192
    // pixels inside and (100 + 4) * 2 = 208 with the frame.
    const double width = (p.width / 3.0 - 2 * margin) * p.scale;
    const double height = (p.height / 3.0 - 2 * margin) * p.scale;
    return QRect(roundEven(left), roundEven(top), roundEven(width), roundEven(height));
}

QRect pictureBlockRectangle(const PictureBlockPlacement& p)
{
    // Positions in sheet dots are turned into pixels of the working
    // resolution, as the sizes are, so that a block is found at any resolution.
    const double scale = p.dpi / 100.0;
    // The corner is already in pixels, so only the distance from it is scaled and stretched: 300
    // dots at 200 dpi with a deviation of 0.01 add 202 pixels.
    const double left = p.cornerX + p.boxX / 3.0 * scale * (1 + p.deviationX);
    const double top = p.cornerY + p.boxY / 3.0 * scale * (1 + p.deviationY);
    const double width = (p.width / 3.0 - 1) * scale;
    const double height = (p.height / 3.0 - 1) * scale;
    return QRect(roundEven(left), roundEven(top), roundEven(width), roundEven(height));
}

GreyImage cutField(const GreyImage& image, const QRect& rect)
{
    GreyImage out;
    if (rect.width() <= 0 || rect.height() <= 0) return out;
    out.width = rect.width();
    out.height = rect.height();
    out.dpi = image.dpi;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    const QRect inside = rect.intersected(QRect(0, 0, image.width, image.height));
    if (inside.isEmpty() || image.pixels.size() < std::size_t(image.width) * std::size_t(image.height))
        return out;
    // Subtracting the corner of rect turns image positions into positions in the cut: when rect
    // starts at x = -3, image column 0 lands in column 3 and columns 0 to 2 stay white.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        std::copy_n(image.row(y) + inside.left(), inside.width(),
                    out.row(y - rect.top()) + (inside.left() - rect.left()));
    return out;
}

GreyImage rotatedField(const GreyImage& field, int degrees)
{
    if (degrees <= 0 || field.isNull()) return field;
    if (degrees == 270) degrees = -90;
    // A remainder keeps its sign in C++, so -90 % 360 is -90; adding 360 before the second
    // remainder makes it 270 again.
    const int quarter = ((degrees % 360) + 360) % 360;
    const int w = field.width, h = field.height;
    if (quarter % 90 == 0) {
        if (quarter == 0) return field;
        GreyImage out;
        out.dpi = field.dpi;
        out.width = quarter == 180 ? w : h;
        out.height = quarter == 180 ? h : w;
        out.pixels.resize(field.pixels.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int nx = x, ny = y;
                if (quarter == 90) { // counter-clockwise
                    // In a field 4 wide and 3 high the top right pixel (3, 0) goes to (0, 0), the
                    // top left of the turned field.
                    nx = y;
                    ny = w - 1 - x;
                } else if (quarter == 180) {
                    nx = w - 1 - x;
                    ny = h - 1 - y;
                } else { // 270 counter-clockwise = 90 clockwise
                    nx = h - 1 - y;
                    ny = x;
                }
                out.row(ny)[nx] = field.row(y)[x];
            }
        }
        return out;
    }
    // Any other angle: nearest pixel of the source for each pixel of a field
    // large enough to hold the turned one.
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    GreyImage out;
    out.dpi = field.dpi;
    // The absolute values keep the size positive where the cosine or sine is negative. A field of
    // 100 by 50 turned by 30 degrees needs 112 by 94 pixels.
    out.width = int(std::ceil(std::abs(w * c) + std::abs(h * s)));
    out.height = int(std::ceil(std::abs(w * s) + std::abs(h * c)));
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    const double cx = w / 2.0, cy = h / 2.0, ox = out.width / 2.0, oy = out.height / 2.0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Inverse of a counter-clockwise turn (y downwards).
            const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
            // Looking back from each target pixel into the source leaves no gaps in the turned
            // field. floor takes -0.3 to -1, outside the field, where a plain cast would give
            // column 0.
            const int sx = int(std::floor(c * dx - s * dy + cx));
            const int sy = int(std::floor(s * dx + c * dy + cy));
            if (sx >= 0 && sy >= 0 && sx < w && sy < h) out.row(y)[x] = field.row(sy)[sx];
        }
    }
    return out;
}

void drawFieldOutline(SheetRaster& working, const QRect& rect, SheetRaster::Ink ink)
{
    if (rect.width() < 0 || rect.height() < 0) return;
    const int left = rect.left(), top = rect.top();
    // These lie one past QRect's own right and bottom: a rectangle 10 wide from x = 5 is drawn
    // from 5 to 15.
    const int right = left + rect.width(), bottom = top + rect.height();
    const int x0 = std::max(left, 0), x1 = std::min(right, working.width() - 1);
    const int y0 = std::max(top, 0), y1 = std::min(bottom, working.height() - 1);
    for (int x = x0; x <= x1; ++x) {
        working.set(x, top, ink);
        working.set(x, bottom, ink);
    }
    for (int y = y0; y <= y1; ++y) {
        working.set(left, y, ink);
        working.set(right, y, ink);
    }
}

GreyImage thresholded(const GreyImage& image, int threshold)
{
    GreyImage out = image;
    for (std::uint8_t& p : out.pixels)
        p = p < threshold ? 0 : 255;
    return out;
}

} // namespace vendrel::fields
