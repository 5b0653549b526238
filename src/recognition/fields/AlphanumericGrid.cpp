/*
 * Turns the marked bubbles of a letter, digit and sign grid into text. The reader walks the block
 * column by column and each column from the top row down, appending the symbol of a marked row and
 * passing doubtful bubbles to a shared helper. A helper that answers false ends the block at once,
 * and the value gathered so far is returned untrimmed.
 */
#include "recognition/fields/AlphanumericGrid.h"

#include "recognition/ReadingSettings.h"
#include "recognition/SheetMarkDecision.h"
#include "recognition/fields/FieldValues.h"

namespace vendrel::fields {

QString alphanumericSymbol(int row)
{
    if (row >= 1 && row <= 26) return QString(QChar(char16_t('A' + row - 1)));
    if (row >= 27 && row <= 36) return QString(QChar(char16_t('0' + row - 27)));
    static const char tail[] = {'.', '-', '_', '@', ',', '/'};
    // Row 37 takes entry 0 and row 42 entry 5, the last of the six, so the bounds and the table
    // must change together.
    if (row >= 37 && row <= 42) return QString(QLatin1Char(tail[row - 37]));
    return {};
}

BlockReadResult readAlphanumericGrid(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    BlockBubble bubble(ctx, row);
    BlockTallyFlags tallies;
    const bool doubleMark = ctx.doubleMarkBlocks.contains(row.blockId);
    for (int c = 1; c <= row.hor; ++c) {
        QString columnText;
        QString character;
        for (int r = 1; r <= row.ver; ++r) {
            character.clear();
            bubble.place(c, r);
            const BubbleJudgement judged = bubble.judge();
            const int p = judged.percent;
            const BubbleState state = judged.state;
            if (state == BubbleState::Marked) {
                bubble.fill(SheetRaster::Green);
                character = alphanumericSymbol(r);
                // columnText holds only this column's earlier symbols, so the second one sets the
                // flag; a marked row past 42 has no symbol and cannot set it.
                if (!columnText.isEmpty() && !character.isEmpty()) out.multiple = true;
                out.value += character;
                columnText += character;
                if (!handleColumnMultiple(ctx, row.blockId, columnText, bubble, out)) return out;
                // An ordinary block takes the top-most mark of a column.
                if (!doubleMark) break;
            } else if (state == BubbleState::Probable || state == BubbleState::AboveUpper) {
                // A bubble darker than the upper limit counts as probable here; a
                // tagged one keeps no outline in this block.
                if (!handleProbableBubble(ctx, row.blockId, bubble, out, false)) return out;
            } else if (ctx.settings.indicators == Indicators::Diagnostic) {
                bubble.hatch(SheetRaster::Yellow);
            }
            // In an ordinary block the break above skips this call for a marked bubble, so the
            // last argument is true only in a double-mark block.
            tallies.update(ctx, row.blockId, p, !character.isEmpty());
        }
        if (character.isEmpty() && columnText.isEmpty()) out.value += QLatin1Char(' ');
    }
    out.value = trimSpaces(out.value);
    return out;
}

} // namespace vendrel::fields
