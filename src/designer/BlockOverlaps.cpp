#include "designer/BlockOverlaps.h"

#include <QRectF>
#include <QStringList>

#include <cmath>

namespace vendrel {

namespace {

// Less than this much shared ground is a rounding of positions, not an overlap.
constexpr double kSmallestOverlapDots = 1.0;

QRectF readArea(const DesignBlock& b, const SheetGeometry& g)
{
    const QRectF whole(b.left, b.top, b.width(g), b.height(g));
    if (b.isBoxBlock() || b.blockType == 7) return whole;
    // Bubbles are centred in their cells: the gap between cell and bubble
    // is no part of what is read.
    const double gapX = (g.spacingX - g.bubbleWidth) / 2.0, gapY = (g.spacingY - g.bubbleHeight) / 2.0;
    return whole.adjusted(gapX, gapY, -gapX, -gapY);
}

// The block's name as the operator sees it, with its cell on the grid.
QString blockName(const DesignBlock& b, const SheetGeometry& g)
{
    const int column = int(std::lround((b.left - g.marginLeft) / g.spacingX)) + 1;
    const int row = int(std::lround((b.top - g.marginTop) / g.spacingY)) + 1;
    return QStringLiteral("%1 (block %2, column %3, row %4)")
        .arg(b.title, QString::number(b.index), QString::number(column), QString::number(row));
}

} // namespace

std::vector<BlockOverlap> overlappingBlocks(const LayoutDocument& doc)
{
    std::vector<BlockOverlap> out;
    const SheetGeometry& g = doc.geometry;
    std::vector<QRectF> areas;
    areas.reserve(doc.blocks.size());
    for (const DesignBlock& b : doc.blocks)
        areas.push_back(readArea(b, g));
    for (size_t i = 0; i < doc.blocks.size(); ++i)
        for (size_t j = i + 1; j < doc.blocks.size(); ++j) {
            const QRectF shared = areas[i].intersected(areas[j]);
            if (shared.width() >= kSmallestOverlapDots && shared.height() >= kSmallestOverlapDots)
                out.push_back({&doc.blocks[i], &doc.blocks[j]});
        }
    return out;
}

QString overlapQuestion(const LayoutDocument& doc, const std::vector<BlockOverlap>& overlaps)
{
    QStringList pairs;
    for (const BlockOverlap& o : overlaps)
        pairs << blockName(*o.first, doc.geometry) + QStringLiteral(" and ") +
                     blockName(*o.second, doc.geometry);
    return QStringLiteral("These blocks overlap, so that one mark would be read for both:\r\n") +
           pairs.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nSave the layout all the same?");
}

} // namespace vendrel
