/*
 * Places the timeline marks and decides whether new margins may move the index marks. The decision
 * works on two measurements: markEdgeDistances turns a geometry and a paper size into millimetres
 * per edge, and movedMarksRefusal compares the result for the old margins with the one for the new
 * margins. These are free functions without shared state, and nothing is drawn or stored here.
 */
#include "layout/SheetFrame.h"

#include "layout/SheetUnits.h"

#include <QStringList>

namespace vendrel {

std::optional<std::vector<double>> timelineMarkCentres(const SheetGeometry& g)
{
    const double first = roundHalfEven(double(g.marginTop) + double(g.spacingY));
    // first and last are the tops of the second row and of the last but one. With marginTop 100,
    // spacingY 50 and gridHeight 500 they are 150 and 500, which gives eight marks with centres
    // from 175 to 525.
    const double last = roundHalfEven(double(g.marginTop) + double(g.gridHeight) - 2.0 * double(g.spacingY));
    const double step = roundHalfEven(double(g.spacingY));
    // A spacing that rounds to no whole dot would never leave the loop.
    if (step <= 0) return std::nullopt;
    std::vector<double> centres;
    for (double y = first; y <= last; y += step)
        centres.push_back(y + double(g.spacingY) / 2);
    return centres;
}

MarkEdgeDistances markEdgeDistances(const SheetGeometry& g, int indexWidth, int indexHeight,
                                    double paperWidthInches, double paperHeightInches)
{
    const auto marks = MarkFrame<double>::inDots(g).marks(indexWidth * 3.0, indexHeight * 3.0);
    const double perDot = 25.4 / SheetUnits::DotsPerInch;
    // The marks are equal in size and form a rectangle, so the top-left one settles the left and
    // top distances and the bottom-right one the other two.
    const FrameBox<double>& topLeft = marks[0];
    const FrameBox<double>& bottomRight = marks[3];
    MarkEdgeDistances d;
    d.left = topLeft.x * perDot;
    d.top = topLeft.y * perDot;
    d.right = (paperWidthInches * SheetUnits::DotsPerInch - (bottomRight.x + bottomRight.width)) * perDot;
    d.bottom = (paperHeightInches * SheetUnits::DotsPerInch - (bottomRight.y + bottomRight.height)) * perDot;
    return d;
}

std::optional<QString> movedMarksRefusal(const MarkEdgeDistances& before, const MarkEdgeDistances& after)
{
    // A hundredth of a millimetre is no printer's concern.
    constexpr double tolerance = 0.005;
    // Near the limit a tenth would round to the limit itself ("5.0 mm" for
    // 4.95 mm): two decimals there.
    const auto millimetres = [](double distance) {
        return QString::number(distance, 'f', distance < SmallestMarkEdgeMillimetres + 0.05 ? 2 : 1);
    };
    const struct
    {
        const char* edge;
        double before, after;
    } edges[] = {{"left", before.left, after.left},
                 {"top", before.top, after.top},
                 {"right", before.right, after.right},
                 {"bottom", before.bottom, after.bottom}};
    QStringList beyond;
    for (const auto& e : edges)
        if (e.after < -tolerance && e.after < e.before - tolerance)
            beyond << QStringLiteral("%1 mm beyond the %2 edge")
                          .arg(millimetres(-e.after), QLatin1String(e.edge));
    if (!beyond.isEmpty())
        return QStringLiteral("INDEX MARK OUTSIDE THE PAGE! The index marks would lie %1 of the paper.")
            .arg(beyond.join(QStringLiteral(", ")));
    // Reached only when no edge got worse beyond the paper. The second condition below lets an old
    // shortfall stand: 3.0 mm before and after passes, while 6.0 mm reduced to 4.2 mm is refused
    // as "4.20 mm".
    QStringList near;
    for (const auto& e : edges)
        if (e.after < SmallestMarkEdgeMillimetres - tolerance && e.after < e.before - tolerance)
            near << QStringLiteral("%1 mm from the %2 edge").arg(millimetres(e.after), QLatin1String(e.edge));
    if (near.isEmpty()) return std::nullopt;
    return QStringLiteral(
               "INDEX MARK TOO NEAR THE EDGE! The index marks would lie %1 of the paper. Many "
               "printers print nothing within 4 to 5 mm of the edge, and a mark printed in part is "
               "not found: keep every mark at least %2 mm inside the paper.")
        .arg(near.join(QStringLiteral(", ")))
        .arg(SmallestMarkEdgeMillimetres);
}

} // namespace vendrel
