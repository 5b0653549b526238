#include "recognition/fields/AlphanumericGrid.h"

#include <algorithm>

namespace vendrel::fields {

namespace {

bool isIdentifierBlock(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1");
}

// One bubble of the grid, placed and measured as the bubble blocks of the
// recognition engine place and measure theirs: the centre through the sheet
// transform, the darkness of the inner part of the bubble, the indicators
// over the whole bubble.
class GridBubble
{
public:
    GridBubble(BlockReadContext& ctx, const TemplateRow& row) : m_ctx(ctx), m_row(row)
    {
        const double w = ctx.page.bubbleWidth, h = ctx.page.bubbleHeight;
        m_innerHalfW = std::max(0.3 * w, std::min(0.5 * w, 1.5));
        m_innerHalfH = std::max(0.3 * h, std::min(0.5 * h, 1.5));
    }

    void place(int column, int row)
    {
        m_ctx.transform.map(m_row.boxX / 3.0 + m_ctx.page.hStep * (column - 1),
                            m_row.boxY / 3.0 + m_ctx.page.vStep * (row - 1), m_x, m_y);
    }

    int measure() const
    {
        const int x0 = roundEven(m_x - m_innerHalfW), y0 = roundEven(m_y - m_innerHalfH);
        const int x1 = roundEven(m_x + m_innerHalfW), y1 = roundEven(m_y + m_innerHalfH);
        const PixelCount n =
            m_ctx.grey && m_ctx.greyDarkLevel > 0
                ? countDarkPixels(m_ctx.raster, *m_ctx.grey, m_ctx.greyDarkLevel, x0, y0, x1, y1)
                : countDarkPixels(m_ctx.raster, x0, y0, x1, y1);
        return darknessPercent(n.dark, n.light);
    }

    void fill(SheetRaster::Ink ink) { paintFilledRect(m_ctx.raster, x0(), y0(), x1(), y1(), ink); }
    void outline(SheetRaster::Ink ink) { paintRectOutline(m_ctx.raster, x0(), y0(), x1(), y1(), ink); }
    void hatch(SheetRaster::Ink ink) { paintHatchedRect(m_ctx.raster, x0(), y0(), x1(), y1(), ink); }

private:
    int x0() const { return roundEven(m_x - m_ctx.page.bubbleWidth / 2); }
    int y0() const { return roundEven(m_y - m_ctx.page.bubbleHeight / 2); }
    int x1() const { return roundEven(m_x + m_ctx.page.bubbleWidth / 2); }
    int y1() const { return roundEven(m_y + m_ctx.page.bubbleHeight / 2); }

    BlockReadContext& m_ctx;
    const TemplateRow& m_row;
    double m_innerHalfW = 1, m_innerHalfH = 1;
    double m_x = 0, m_y = 0;
};

// The threshold tallies of the block, counted while a skew note waits.
struct Tallies
{
    bool marked = false, near5 = false, near10 = false;

    void update(BlockReadContext& ctx, const QString& blockId, int percent, bool hasCharacter)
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
};

// A probable bubble (or one darker than the upper limit): tagged "#" (no
// outline in this block), stops the sheet in automatic mode, counted, or
// only shown. Returns false when the sheet stops.
bool handleProbable(BlockReadContext& ctx, const QString& blockId, GridBubble& bubble, BlockReadResult& out)
{
    const bool counts = !isIdentifierBlock(blockId) && ctx.settings.indicators > 0;
    if (counts && ctx.settings.probableSort == 4) {
        out.value += QLatin1Char('#');
        ctx.tallies.addProbable(blockId);
        return true;
    }
    if (counts && ctx.mode == ReadMode::Auto && ctx.settings.probableSort != 0) {
        bubble.outline(SheetRaster::Magenta);
        out.stopped = true;
        out.stopText = BlockStopText::ProbableMarked;
        return false;
    }
    if (counts && ctx.settings.probableSort != 0) {
        bubble.outline(SheetRaster::Magenta);
        ctx.tallies.addProbable(blockId);
        return true;
    }
    bubble.hatch(SheetRaster::Red);
    return true;
}

QString trimSpaces(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString alphanumericSymbol(int row)
{
    if (row >= 1 && row <= 26) return QString(QChar(char16_t('A' + row - 1)));
    if (row >= 27 && row <= 36) return QString(QChar(char16_t('0' + row - 27)));
    static const char tail[] = {'.', '-', '_', '@', ',', '/'};
    if (row >= 37 && row <= 42) return QString(QLatin1Char(tail[row - 37]));
    return {};
}

BlockReadResult readAlphanumericGrid(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    GridBubble bubble(ctx, row);
    Tallies tallies;
    const bool doubleMark = ctx.doubleMarkBlocks.contains(row.blockId);
    const bool identifier = isIdentifierBlock(row.blockId);
    for (int c = 1; c <= row.hor; ++c) {
        QString columnText;
        QString character;
        for (int r = 1; r <= row.ver; ++r) {
            character.clear();
            bubble.place(c, r);
            const int p = bubble.measure();
            const BubbleState state = judgeBubble(p, ctx.page);
            if (state == BubbleState::Marked) {
                bubble.fill(SheetRaster::Green);
                character = alphanumericSymbol(r);
                if (!columnText.isEmpty() && !character.isEmpty()) out.multiple = true;
                out.value += character;
                columnText += character;
                if (out.multiple && !columnText.isEmpty() && !identifier) {
                    if (ctx.settings.indicators > 0 && ctx.settings.multipleSort == 4) {
                        out.value += QLatin1Char('#');
                    } else if (ctx.settings.multipleSort != 0 && ctx.mode == ReadMode::Auto) {
                        bubble.outline(SheetRaster::Blue);
                        out.stopped = true;
                        out.stopText = BlockStopText::MultipleMarked;
                        return out;
                    }
                    ctx.tallies.addMultiple(row.blockId);
                }
                // An ordinary block takes the top-most mark of a column.
                if (!doubleMark) break;
            } else if (state == BubbleState::Probable || state == BubbleState::AboveUpper) {
                if (!handleProbable(ctx, row.blockId, bubble, out)) return out;
            } else if (ctx.settings.indicators == 2) {
                bubble.hatch(SheetRaster::Yellow);
            }
            tallies.update(ctx, row.blockId, p, !character.isEmpty());
        }
        if (character.isEmpty() && columnText.isEmpty()) out.value += QLatin1Char(' ');
    }
    out.value = trimSpaces(out.value);
    return out;
}

} // namespace vendrel::fields
