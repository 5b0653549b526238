#include "designer/CanvasFrame.h"

#include "layout/SheetFrame.h"
#include "layout/SheetGeometry.h"
#include "layout/SheetUnits.h"

#include <algorithm>

namespace vendrel {

namespace {

// The room checks count five twips to a dot (a dot as three pixels of 15).
constexpr double kRoomTwipsPerDot = 5;

} // namespace

CanvasExtent canvasExtent(PaperSize paper, const SheetGeometry& g)
{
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
    if (grid > height) height = roundHalfEven(grid + 500);
    const double gridHeight = (double(g.gridHeight) + g.marginTop) * kRoomTwipsPerDot;
    if (height - ScrollBarTwips < gridHeight) height = gridHeight + ScrollBarTwips;
    e.height = height;
    const double gridWidth = (double(g.gridWidth) + g.marginLeft) * kRoomTwipsPerDot + ScrollBarTwips;
    e.width = std::max({e.pageWidth, paperEdge(paper).width(), gridWidth});
    return e;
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

QRectF indexMarkHandle(const SheetGeometry& g, int indexWidth, int indexHeight)
{
    const double w = indexWidth * 3, h = indexHeight * 3;
    const FramePoint<double> leftTop = MarkFrame<double>::inDots(g).markCentres()[0];
    const double left = leftTop.x - w / 2;
    const double top = leftTop.y - h / 2;
    return {SheetUnits::dotsToTwips(float(left)), SheetUnits::dotsToTwips(float(top)),
            SheetUnits::dotsToTwips(float(w)), SheetUnits::dotsToTwips(float(h))};
}

} // namespace vendrel
