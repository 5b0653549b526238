#include "recognition/BubbleSampling.h"

#include <algorithm>

namespace vendrel {

bool isIdentifierBlock(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1");
}

BlockBubble::BlockBubble(BlockReadContext& ctx, const TemplateRow& row) : m_ctx(ctx), m_row(row)
{
    const double w = ctx.page.bubbleWidth, h = ctx.page.bubbleHeight;
    // The inner 60 % of the bubble lies inside a printed ellipse or circle
    // with room to spare, so the printed outline never counts as a mark.
    m_innerHalfW = std::max(0.3 * w, std::min(0.5 * w, 1.5));
    m_innerHalfH = std::max(0.3 * h, std::min(0.5 * h, 1.5));
}

void BlockBubble::place(int column, int row)
{
    m_ctx.transform.map(m_row.boxX / 3.0 + m_ctx.page.hStep * (column - 1),
                        m_row.boxY / 3.0 + m_ctx.page.vStep * (row - 1), m_x, m_y);
}

int BlockBubble::measure() const
{
    const int x0 = roundEven(m_x - m_innerHalfW), y0 = roundEven(m_y - m_innerHalfH);
    const int x1 = roundEven(m_x + m_innerHalfW), y1 = roundEven(m_y + m_innerHalfH);
    const PixelCount n = m_ctx.grey && m_ctx.greyDarkLevel > 0
                             ? countDarkPixels(m_ctx.raster, *m_ctx.grey, m_ctx.greyDarkLevel, x0, y0, x1, y1)
                             : countDarkPixels(m_ctx.raster, x0, y0, x1, y1);
    return darknessPercent(n.dark, n.light);
}

BlockBubble::Rect BlockBubble::rect() const
{
    const double hw = m_ctx.page.bubbleWidth / 2, hh = m_ctx.page.bubbleHeight / 2;
    return {roundEven(m_x - hw), roundEven(m_y - hh), roundEven(m_x + hw), roundEven(m_y + hh)};
}

void BlockBubble::fill(SheetRaster::Ink ink)
{
    const Rect r = rect();
    paintFilledRect(m_ctx.raster, r.x0, r.y0, r.x1, r.y1, ink);
}

void BlockBubble::outline(SheetRaster::Ink ink)
{
    const Rect r = rect();
    paintRectOutline(m_ctx.raster, r.x0, r.y0, r.x1, r.y1, ink);
}

void BlockBubble::hatch(SheetRaster::Ink ink)
{
    const Rect r = rect();
    paintHatchedRect(m_ctx.raster, r.x0, r.y0, r.x1, r.y1, ink);
}

void BlockTallyFlags::update(BlockReadContext& ctx, const QString& blockId, int percent, bool hasCharacter)
{
    if (isIdentifierBlock(blockId) || !ctx.skewNotePending) return;
    const int thr = ctx.page.threshold;
    if (hasCharacter && !marked) {
        marked = true;
        ++ctx.tallies.nearCount;
    }
    if (percent >= thr - 5 && thr - 5 > 0 && !near5) {
        near5 = true;
        ++ctx.tallies.near5Count;
    }
    if (percent >= thr - 10 && thr - 10 > 0 && !near10) {
        near10 = true;
        ++ctx.tallies.near10Count;
    }
}

namespace {

enum class ProbableOutcome
{
    Tagged,
    Stop,
    Counted,
    Shown
};

ProbableOutcome probableOutcome(const BlockReadContext& ctx, const QString& blockId)
{
    const bool counts = !isIdentifierBlock(blockId) && ctx.settings.indicators > 0;
    if (counts && ctx.settings.probableSort == 4) return ProbableOutcome::Tagged;
    if (counts && ctx.mode == ReadMode::Auto && ctx.settings.probableSort != 0) return ProbableOutcome::Stop;
    if (counts && ctx.settings.probableSort != 0) return ProbableOutcome::Counted;
    return ProbableOutcome::Shown;
}

} // namespace

bool handleProbableBubble(BlockReadContext& ctx, const QString& blockId, BlockBubble& bubble,
                          BlockReadResult& out, bool outlineTagged)
{
    switch (probableOutcome(ctx, blockId)) {
    case ProbableOutcome::Tagged:
        out.value += QLatin1Char('#');
        ctx.tallies.addProbable(blockId);
        if (outlineTagged) bubble.outline(SheetRaster::Magenta);
        return true;
    case ProbableOutcome::Stop:
        bubble.outline(SheetRaster::Magenta);
        out.stopped = true;
        out.stopText = BlockStopText::ProbableMarked;
        return false;
    case ProbableOutcome::Counted:
        bubble.outline(SheetRaster::Magenta);
        ctx.tallies.addProbable(blockId);
        return true;
    case ProbableOutcome::Shown:
        bubble.hatch(SheetRaster::Red);
        return true;
    }
    return true;
}

bool handleColumnMultiple(BlockReadContext& ctx, const QString& blockId, const QString& columnText,
                          BlockBubble& bubble, BlockReadResult& out)
{
    if (isIdentifierBlock(blockId) || !out.multiple || columnText.isEmpty()) return true;
    if (ctx.settings.indicators > 0 && ctx.settings.multipleSort == 4) {
        out.value += QLatin1Char('#');
    } else if (ctx.settings.multipleSort != 0 && ctx.mode == ReadMode::Auto) {
        bubble.outline(SheetRaster::Blue);
        out.stopped = true;
        out.stopText = BlockStopText::MultipleMarked;
        return false;
    }
    ctx.tallies.addMultiple(blockId);
    return true;
}

} // namespace vendrel
