#include "layout/SheetFrame.h"

namespace vendrel {

std::optional<std::vector<double>> timelineMarkCentres(const SheetGeometry& g)
{
    const double first = roundHalfEven(double(g.marginTop) + double(g.spacingY));
    const double last = roundHalfEven(double(g.marginTop) + double(g.gridHeight) - 2.0 * double(g.spacingY));
    const double step = roundHalfEven(double(g.spacingY));
    // A spacing that rounds to no whole dot would never leave the loop.
    if (step <= 0) return std::nullopt;
    std::vector<double> centres;
    for (double y = first; y <= last; y += step)
        centres.push_back(y + double(g.spacingY) / 2);
    return centres;
}

} // namespace vendrel
