/*
 * Works out the sizes and places the designer canvas draws with, from a paper preset and the sheet
 * geometry. paperEdge gives the bare paper, paperOuterBox widens it by a few dots, and
 * canvasExtent takes that box into account so that its right line stays in view. The remaining
 * functions test whether an element can still be clicked, place the handle over the top-left index
 * mark and check the scroll range. Nothing is kept between calls.
 */
#include "designer/CanvasFrame.h"

#include "layout/SheetFrame.h"
#include "layout/SheetGeometry.h"
#include "layout/SheetUnits.h"

#include <algorithm>

namespace vendrel {

namespace {

// The room checks count five twips to a dot (a dot as three pixels of 15).
constexpr double kRoomTwipsPerDot = 5;
// One screen pixel of the canvas.
constexpr double kPixelTwips = 15;

} // namespace

CanvasExtent canvasExtent(PaperSize paper, const SheetGeometry& g)
{
    // Without a preset both page width and height stay 0, so the grid and margins alone decide the
    // extent.
    CanvasExtent e;
    double height = 0;
    switch (paper) {
    case PaperSize::A4:
        e.pageWidth = roundHalfEven(8.27 * SheetUnits::TwipsPerInch);
        height = roundHalfEven(11.69 * SheetUnits::TwipsPerInch + 500);
        break;
    case PaperSize::B5:
        e.pageWidth = roundHalfEven(6.93 * SheetUnits::TwipsPerInch);
        height = roundHalfEven(9.84 * SheetUnits::TwipsPerInch + 500);
        break;
    case PaperSize::None:
        break;
    }
    const double grid = SheetUnits::dotsToTwips(float(g.gridRows * double(g.spacingY)));
    // The 500 twips are not part of the test: on A4 (17334 twips high) a grid of 17000 changes
    // nothing, while one of 17400 gives 17900.
    if (grid > height) height = roundHalfEven(grid + 500);
    const double gridHeight = (double(g.gridHeight) + g.marginTop) * kRoomTwipsPerDot;
    if (height - ScrollBarTwips < gridHeight) height = gridHeight + ScrollBarTwips;
    e.height = height;
    const double gridWidth = (double(g.gridWidth) + g.marginLeft) * kRoomTwipsPerDot + ScrollBarTwips;
    // The outer box's right line is drawn a pixel wide inside the canvas.
    const QSizeF outer = paperOuterBox(paper);
    const double outerWidth = outer.isEmpty() ? 0 : outer.width() + kPixelTwips;
    e.width = std::max({e.pageWidth, outerWidth, gridWidth});
    return e;
}

bool reachableOnCanvas(double leftDots, double topDots, const QSizeF& sizeTwips, const QRectF& canvas)
{
    // The size is raised to at least a pixel because QRectF::intersects is false for a rectangle
    // without width or height. Merely touching the canvas edge does not count either.
    const QRectF element(SheetUnits::dotsToTwips(float(leftDots)), SheetUnits::dotsToTwips(float(topDots)),
                         std::max(sizeTwips.width(), kPixelTwips), std::max(sizeTwips.height(), kPixelTwips));
    return element.intersects(canvas);
}

QSizeF paperEdge(PaperSize paper)
{
    switch (paper) {
    case PaperSize::A4:
        return {8.27 * SheetUnits::TwipsPerInch, 11.69 * SheetUnits::TwipsPerInch};
    case PaperSize::B5:
        return {7.17 * SheetUnits::TwipsPerInch, 10.12 * SheetUnits::TwipsPerInch};
    case PaperSize::None:
        break;
    }
    return {};
}

QSizeF paperOuterBox(PaperSize paper)
{
    const QSizeF edge = paperEdge(paper);
    if (edge.isEmpty()) return {};
    const double extraX = (paper == PaperSize::A4 ? 4 : 3) * SheetUnits::TwipsPerDot;
    const double extraY = (paper == PaperSize::A4 ? 3 : 4) * SheetUnits::TwipsPerDot;
    return {edge.width() + extraX, edge.height() + extraY};
}

QRectF indexMarkHandle(const SheetGeometry& g, int indexWidth, int indexHeight)
{
    // With an index width of 10, a left margin of 100 and a spacing of 20 dots, the centre is at
    // 90 and the left edge at 75 dots, or 360 twips.
    const double w = indexWidth * 3, h = indexHeight * 3;
    const FramePoint<double> leftTop = MarkFrame<double>::inDots(g).markCentres()[0];
    const double left = leftTop.x - w / 2;
    const double top = leftTop.y - h / 2;
    return {SheetUnits::dotsToTwips(float(left)), SheetUnits::dotsToTwips(float(top)),
            SheetUnits::dotsToTwips(float(w)), SheetUnits::dotsToTwips(float(h))};
}

bool scrollRangeOverflows(const QSizeF& extent, const QSizeF& area, int marginLeftDots)
{
    constexpr double Largest = 32767;
    // Dividing by 3.0 keeps the fraction: 100 dots give 500 twips, where integer division would
    // give 495.
    const double down = extent.height() - area.height() + marginLeftDots / 3.0 * 15.0;
    const double across = extent.width() - area.width();
    return down > Largest || across > Largest;
}

} // namespace vendrel
