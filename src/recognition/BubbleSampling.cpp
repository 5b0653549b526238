#include "recognition/BubbleSampling.h"

#include "recognition/ReadingSettings.h"

#include <algorithm>

namespace vendrel {

bool isIdentifierBlock(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1");
}

void bubbleCentre(const SheetTransform& transform, const PageFields& page, const TemplateRow& row, int column,
                  int rowInBlock, double& x, double& y)
{
    transform.map(row.boxX / 3.0 + page.hStep * (column - 1), row.boxY / 3.0 + page.vStep * (rowInBlock - 1),
                  x, y);
}

BubbleRect innerRect(const PageFields& page, double x, double y)
{
    const double w = page.bubbleWidth, h = page.bubbleHeight;
    const double halfW = std::max(0.3 * w, std::min(0.5 * w, 1.5));
    const double halfH = std::max(0.3 * h, std::min(0.5 * h, 1.5));
    return {roundEven(x - halfW), roundEven(y - halfH), roundEven(x + halfW), roundEven(y + halfH)};
}

BlockBubble::BlockBubble(BlockReadContext& ctx, const TemplateRow& row)
    : m_ctx(ctx), m_row(row), m_judged(ctx.decision ? ctx.decision->blockJudgements(row) : nullptr)
{
}

void BlockBubble::place(int column, int row)
{
    m_column = column;
    m_rowInBlock = row;
    bubbleCentre(m_ctx.transform, m_ctx.page, m_row, column, row, m_x, m_y);
}

int BlockBubble::measure() const
{
    const BubbleRect r = innerRect(m_ctx.page, m_x, m_y);
    const PixelCount n =
        m_ctx.grey && m_ctx.greyDarkLevel > 0
            ? countDarkPixels(m_ctx.raster, *m_ctx.grey, m_ctx.greyDarkLevel, r.x0, r.y0, r.x1, r.y1)
            : countDarkPixels(m_ctx.raster, r.x0, r.y0, r.x1, r.y1);
    return darknessPercent(n.dark, n.light);
}

BubbleJudgement BlockBubble::judge() const
{
    if (m_judged && m_column >= 1 && m_column <= m_row.hor && m_rowInBlock >= 1 && m_rowInBlock <= m_row.ver)
        return m_judged[size_t(m_rowInBlock - 1) * size_t(m_row.hor) + size_t(m_column - 1)];
    const int p = measure();
    return {p, judgeBubble(p, m_ctx.page)};
}

BubbleRect BlockBubble::rect() const
{
    const double hw = m_ctx.page.bubbleWidth / 2, hh = m_ctx.page.bubbleHeight / 2;
    return {roundEven(m_x - hw), roundEven(m_y - hh), roundEven(m_x + hw), roundEven(m_y + hh)};
}

void BlockBubble::fill(SheetRaster::Ink ink)
{
    const BubbleRect r = rect();
    paintFilledRect(m_ctx.raster, r.x0, r.y0, r.x1, r.y1, ink);
}

void BlockBubble::outline(SheetRaster::Ink ink)
{
    const BubbleRect r = rect();
    paintRectOutline(m_ctx.raster, r.x0, r.y0, r.x1, r.y1, ink);
}

void BlockBubble::hatch(SheetRaster::Ink ink)
{
    const BubbleRect r = rect();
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
    const bool counts = !isIdentifierBlock(blockId) && ctx.settings.indicators != Indicators::None;
    if (counts && ctx.settings.probableSort == DoubtfulMarkSort::Tag) return ProbableOutcome::Tagged;
    if (counts && ctx.mode == ReadMode::Auto && ctx.settings.probableSort != DoubtfulMarkSort::None)
        return ProbableOutcome::Stop;
    if (counts && ctx.settings.probableSort != DoubtfulMarkSort::None) return ProbableOutcome::Counted;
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
    if (ctx.settings.indicators != Indicators::None && ctx.settings.multipleSort == DoubtfulMarkSort::Tag) {
        out.value += QLatin1Char('#');
    } else if (ctx.settings.multipleSort != DoubtfulMarkSort::None && ctx.mode == ReadMode::Auto) {
        bubble.outline(SheetRaster::Blue);
        out.stopped = true;
        out.stopText = BlockStopText::MultipleMarked;
        return false;
    }
    ctx.tallies.addMultiple(blockId);
    return true;
}

} // namespace vendrel
