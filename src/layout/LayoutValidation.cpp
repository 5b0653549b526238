/*
 * Compares the numbers of a sheet row, a block row or a computed geometry with LayoutLimits and
 * answers with a Status. The first value out of range ends a check, so a caller learns of one
 * problem at a time. validateLayout joins the sheet and block checks, while validateGeometry works
 * by itself on the numbers that drawing uses. No state is kept between calls, so the checks can
 * run in any order.
 */
#include "layout/LayoutValidation.h"

#include <cmath>

namespace vendrel {

namespace L = LayoutLimits;

namespace {

// Both ends count as inside, so a caller that needs a value strictly above 0 has to add its own
// test. NaN and the infinities are refused whatever the limits are.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

QString layoutName(qint64 sheetId)
{
    return QStringLiteral("Layout %1").arg(sheetId);
}

// The name is filled in last: a chained arg() also replaces markers that an earlier argument
// brought in, so a block name containing "%1" would be altered if it came before the numbers.
QString blockName(const LayoutBlock& b)
{
    return QStringLiteral("Layout %1, block %2 (%3)").arg(b.SheetID).arg(b.BlockID).arg(b.name);
}

// The four texts go in through one arg() call, which leaves any percent sign inside a block name
// as it is. Every refusal carries the code -1, so only the message tells them apart.
Error refused(const QString& who, const QString& what, double value, const QString& rule)
{
    return Error(-1, QStringLiteral("%1: %2 is %3; %4.").arg(who, what, numberText(value), rule));
}

} // namespace

QString numberText(double value)
{
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Ten significant digits keep messages short: 199.5 prints as it is and 1e12 as "1e+12". A
    // value that misses a limit only beyond the tenth digit therefore prints like the limit
    // itself.
    return QString::number(value, 'g', 10);
}

Status validateSheet(const LayoutSheet& s)
{
    const QString who = layoutName(s.SheetID);
    // The message speaks of whole cells, but the test allows half a cell at each end: 0.5 and
    // 199.5 pass, 0.4 and 199.6 are refused.
    const QString cells = QStringLiteral("it must be from 1 to %1 cells").arg(L::MaxGridCells);
    // Grid sizes are taken to whole cells; a half cell over the limit rounds to it.
    if (!within(s.ShtWd, 0.5, L::MaxGridCells + 0.5))
        return refused(who, QStringLiteral("the grid width ShtWd"), s.ShtWd, cells);
    if (!within(s.ShtHt, 0.5, L::MaxGridCells + 0.5))
        return refused(who, QStringLiteral("the grid height ShtHt"), s.ShtHt, cells);
    const QString spacing = QStringLiteral("it must be above 0 and at most %1 dots").arg(L::MaxSpacing);
    // within() accepts its low end, so the second condition is what refuses a spacing of exactly
    // 0.
    if (!within(s.BxDistH, 0, L::MaxSpacing) || s.BxDistH <= 0)
        return refused(who, QStringLiteral("the horizontal spacing BxDistH"), s.BxDistH, spacing);
    if (!within(s.BxDistV, 0, L::MaxSpacing) || s.BxDistV <= 0)
        return refused(who, QStringLiteral("the vertical spacing BxDistV"), s.BxDistV, spacing);
    const QString percent = QStringLiteral("it must be from 1 to %1 percent").arg(L::MaxBubblePercent);
    if (!within(s.BxWdth, 1, L::MaxBubblePercent))
        return refused(who, QStringLiteral("the bubble width BxWdth"), s.BxWdth, percent);
    if (!within(s.BxHght, 1, L::MaxBubblePercent))
        return refused(who, QStringLiteral("the bubble height BxHght"), s.BxHght, percent);
    return {};
}

Status validateBlock(const LayoutBlock& b)
{
    const QString who = blockName(b);
    const QString position = QStringLiteral("it must lie within -%1 to %1 dots").arg(L::MaxPosition);
    if (!within(b.BoxX, -L::MaxPosition, L::MaxPosition))
        return refused(who, QStringLiteral("the position BoxX"), b.BoxX, position);
    if (!within(b.BoxY, -L::MaxPosition, L::MaxPosition))
        return refused(who, QStringLiteral("the position BoxY"), b.BoxY, position);
    // The block type decides the unit of across and down as well as their limit. A size of 1200
    // passes for a field, where it means dots, and is refused for a bubble block, where it means
    // cells and the limit is 999.
    const bool field = isBoxBlockType(b.Blocktype);
    const int most = field ? L::MaxFieldSize : L::MaxBlockCells;
    const QString size = field ? QStringLiteral("a field must be 1 to %1 dots").arg(most)
                               : QStringLiteral("a block must be 1 to %1 cells").arg(most);
    if (b.across < 1 || b.across > most) return refused(who, QStringLiteral("the width Hor"), b.across, size);
    if (b.down < 1 || b.down > most) return refused(who, QStringLiteral("the height Ver"), b.down, size);
    return {};
}

// The sheet is checked before the blocks, so a bad grid is reported ahead of a bad block. An empty
// block list passes once the sheet does.
Status validateLayout(const LayoutSheet& sheet, const std::vector<LayoutBlock>& blocks)
{
    if (Status s = validateSheet(sheet); !s) return s;
    for (const LayoutBlock& b : blocks)
        if (Status s = validateBlock(b); !s) return s;
    return {};
}

Status validateGeometry(const SheetGeometry& g)
{
    const QString who = layoutName(g.sheetId);
    const QString cells = QStringLiteral("it must be from 1 to %1 cells").arg(L::MaxGridCells);
    // The counts get no half-cell allowance as in validateSheet: they are compared with 1 and 199
    // directly.
    if (g.gridColumns < 1 || g.gridColumns > L::MaxGridCells)
        return refused(who, QStringLiteral("the number of grid columns"), g.gridColumns, cells);
    if (g.gridRows < 1 || g.gridRows > L::MaxGridCells)
        return refused(who, QStringLiteral("the number of grid rows"), g.gridRows, cells);
    const QString spacing = QStringLiteral("it must be above 0 and at most %1 dots").arg(L::MaxSpacing);
    if (!within(g.spacingX, 0, L::MaxSpacing) || g.spacingX <= 0)
        return refused(who, QStringLiteral("the horizontal spacing"), g.spacingX, spacing);
    if (!within(g.spacingY, 0, L::MaxSpacing) || g.spacingY <= 0)
        return refused(who, QStringLiteral("the vertical spacing"), g.spacingY, spacing);
    const QString percent = QStringLiteral("it must be from 1 to %1 percent").arg(L::MaxBubblePercent);
    if (!within(g.bubblePercent[0], 1, L::MaxBubblePercent))
        return refused(who, QStringLiteral("the bubble width"), g.bubblePercent[0], percent);
    if (!within(g.bubblePercent[1], 1, L::MaxBubblePercent))
        return refused(who, QStringLiteral("the bubble height"), g.bubblePercent[1], percent);
    // Margins may be 0, unlike the spacing. The grid size tested after them has to be above 0 and
    // may reach 199 * 999 = 198801 dots, the widest grid the other limits permit.
    const QString margin = QStringLiteral("it must be from 0 to %1 dots").arg(L::MaxMargin);
    if (g.marginLeft < 0 || g.marginLeft > L::MaxMargin)
        return refused(who, QStringLiteral("the left margin"), g.marginLeft, margin);
    if (g.marginTop < 0 || g.marginTop > L::MaxMargin)
        return refused(who, QStringLiteral("the top margin"), g.marginTop, margin);
    // The derived sizes (a geometry may be set by hand).
    if (!within(g.gridWidth, 0, L::MaxGridCells * L::MaxSpacing) || g.gridWidth <= 0 ||
        !within(g.gridHeight, 0, L::MaxGridCells * L::MaxSpacing) || g.gridHeight <= 0)
        return refused(
            who, QStringLiteral("the grid size"), std::isfinite(g.gridWidth) ? g.gridHeight : g.gridWidth,
            QStringLiteral("it must be above 0 and at most %1 dots").arg(L::MaxGridCells * L::MaxSpacing));
    // One message serves both sides, so the value shown is the width if that is out of range and
    // the height otherwise: 12 by 1200 reports 1200. A size of 0 is accepted.
    if (g.bubbleWidth < 0 || g.bubbleWidth > L::MaxSpacing || g.bubbleHeight < 0 ||
        g.bubbleHeight > L::MaxSpacing)
        return refused(who, QStringLiteral("the bubble size"),
                       g.bubbleWidth < 0 || g.bubbleWidth > L::MaxSpacing ? g.bubbleWidth : g.bubbleHeight,
                       QStringLiteral("it must be from 0 to %1 dots").arg(L::MaxSpacing));
    return {};
}

} // namespace vendrel
