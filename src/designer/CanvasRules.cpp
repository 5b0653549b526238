/*
 * Holds the arithmetic behind moving things on the designer canvas: snapping to the grid, clamping
 * to the grid area, arrow key steps and turning a dragged index mark into margins. It also reports
 * index marks that leave the paper and lays out the element bar's icons. The functions depend only
 * on their arguments and the fixed lists, so a caller combines snap and clamp in the order it
 * needs.
 */
#include "designer/CanvasRules.h"

#include "designer/DesignerLists.h"
#include "layout/SheetFrame.h"
#include "layout/SheetUnits.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vendrel {

namespace {

double twips(double dots)
{
    return SheetUnits::dotsToTwips(float(dots));
}

} // namespace

// With a spacing of 20 and a margin of 105 dots, the band is 96 twips and the phase 24. An edge at
// 500.3 goes to 504.3; one at 570 goes to 504, although the line at 600 is nearer.
double snapToGrid(double edgeTwips, float spacingDots, int marginDots)
{
    const double band = roundHalfEven(SheetUnits::dotsToTwips(spacingDots));
    // A spacing that rounds to no twips would make std::fmod divide by zero and return NaN, so the
    // edge stays where it is.
    if (band < 1) return edgeTwips;
    const double phase = std::fmod(roundHalfEven(twips(marginDots + double(spacingDots))), band);
    const double offset = std::fmod(roundHalfEven(edgeTwips), band);
    return edgeTwips - (offset - phase);
}

QPointF snapToGrid(const QPointF& p, const SheetGeometry& g)
{
    return {snapToGrid(p.x(), g.spacingX, g.marginLeft), snapToGrid(p.y(), g.spacingY, g.marginTop)};
}

QPointF clampToGridArea(const QPointF& p, const QSizeF& size, const SheetGeometry& g)
{
    double top = p.y(), left = p.x();
    if (top < twips(g.marginTop)) top = twips(g.marginTop);
    if (left < twips(g.marginLeft)) left = twips(g.marginLeft);
    const double bottom = twips(g.marginTop + double(g.gridHeight));
    const double right = twips(g.marginLeft + double(g.gridWidth));
    // A top margin of 100 and a grid height of 1000 dots put the bottom at 5280 twips, so a block
    // 600 high dropped at 5000 moves up to 4680.
    if (top + size.height() > bottom) top = bottom - size.height();
    if (left + size.width() > right) left = right - size.width();
    return {left, top};
}

KeyStep keyboardStep(const SheetGeometry& g, bool shift, bool ctrl)
{
    KeyStep step{SheetUnits::dotsToTwips(g.spacingX), SheetUnits::dotsToTwips(g.spacingY)};
    if (shift && !ctrl) {
        step.x *= 2;
        step.y *= 2;
    } else if (ctrl && !shift) {
        // A spacing of 21 dots is 100.8 twips, rounded to 101 and halved to 50. The doubled Shift
        // step keeps its fraction, 201.6.
        step.x = double(qint64(roundHalfEven(step.x)) / 2);
        step.y = double(qint64(roundHalfEven(step.y)) / 2);
    }
    return step;
}

Margins marginsFromIndexMark(const QPointF& at, const SheetGeometry& g, int indexWidth, int indexHeight)
{
    // Undoes indexMarkHandle term by term: a handle at 360 twips is 75 dots, plus 15 for half of
    // an index width of 10 and 10 for half a spacing of 20, which gives a margin of 100.
    const double left = g.spacingX / 2.0 + SheetUnits::twipsToDots(float(at.x())) + indexWidth * 3 / 2.0;
    const double top = g.spacingY / 2.0 + SheetUnits::twipsToDots(float(at.y())) + indexHeight * 3 / 2.0;
    return {int(roundHalfEven(left)), int(roundHalfEven(top))};
}

int indexMarksOffPage(const SheetGeometry& g, int indexWidth, int indexHeight, PaperSize paper)
{
    const PaperInches inches = paperInches(paper);
    const double pageWidth = inches.width * SheetUnits::DotsPerInch;
    const double pageHeight = inches.height * SheetUnits::DotsPerInch;
    const double halfWidth = indexWidth * 3 / 2.0, halfHeight = indexHeight * 3 / 2.0;
    const auto centres = MarkFrame<double>::inDots(g).markCentres();
    int off = 0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const double x = centres[size_t(row * 2 + column)].x, y = centres[size_t(row * 2 + column)].y;
            // A mark that just touches the paper's edge still counts as on it: 30 dots wide, it is
            // on the page with its centre at 15 and off at 14.
            if (x - halfWidth < 0 || y - halfHeight < 0 || x + halfWidth > pageWidth ||
                y + halfHeight > pageHeight)
                off |= 1 << (row * 2 + column);
        }
    return off;
}

std::vector<ElementBarIcon> elementBarIcons(bool questions)
{
    static const std::set<qint64> withIcon{0, 1, 2, 4, 5, 6, 10, 45, 90, 91};
    std::vector<qint64> codes;
    // The loop's reference to the entries member keeps the whole temporary list alive until the
    // loop ends.
    for (const DesignerListEntry& e :
         designerList(questions ? QStringLiteral("QUE") : QStringLiteral("BLK")).entries)
        if (withIcon.count(e.code)) codes.push_back(e.code);
    // The lists are in display order, with 45 before 5 in "BLK", so the codes need sorting here.
    std::sort(codes.begin(), codes.end());
    std::vector<ElementBarIcon> icons;
    double left = 60;
    for (qint64 code : codes) {
        icons.push_back({int(code), left});
        left += ElementBarIconSize + 60;
    }
    return icons;
}

} // namespace vendrel
