/*
 * Turns the judged bubbles of one template block into its text value, while painting the findings
 * into the sheet raster and adding to the sheet's tallies. Each reader walks its block with a
 * BlockBubble: place() sets the position, judge() classifies it, and the result decides the
 * character and the paint. Judging comes before painting because measure() counts pixels in the
 * same raster that the paint changes. Doubtful and multiple marks go by the settings and the read
 * mode; when they end the read, the result returns at once with stopped and stopText set and the
 * value as far as it got.
 */
#include "recognition/BlockReaders.h"

#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetMarkDecision.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vendrel {

namespace {

// Wider than isIdentifierBlock: Info2 and Info3 too give up a numeric read at the second mark in a
// column, yet their probable bubbles are tallied like those of an ordinary block.
bool isHeaderBlock(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1") ||
           blockId == QLatin1String("Info2") || blockId == QLatin1String("Info3");
}

} // namespace

// Called per bubble, not per block, so a block with two probable bubbles raises the count by two
// and stands in the list twice.
void SheetTallies::addProbable(const QString& blockId)
{
    ++probableCount;
    probableBlocks << blockId;
}

void SheetTallies::addMultiple(const QString& blockId)
{
    ++multipleCount;
    multipleBlocks << blockId;
}

// Q1 and Q2 become 'Q1','Q2'; an empty list gives an empty string.
QString SheetTallies::quotedList(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << QLatin1Char('\'') + id + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

// These blocks are exempt from the probable and multiple tallies, from tagging and from stopping
// the read; a probable bubble in them is just hatched red.
bool isIdentifierBlock(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1");
}

// Without a sheet-wide decision m_judged is null, and judge() then measures each bubble itself.
BlockBubble::BlockBubble(BlockReadContext& ctx, const TemplateRow& row)
    : m_ctx(ctx), m_row(row), m_judged(ctx.decision ? ctx.decision->blockJudgements(row) : nullptr)
{
}

// Column and row count from 1. Must be called before measuring, judging or painting, which all
// work from the centre computed here.
void BlockBubble::place(int column, int row)
{
    m_column = column;
    m_rowInBlock = row;
    bubbleCentre(m_ctx.transform, m_ctx.page, m_row, column, row, m_x, m_y);
}

int BlockBubble::measure() const
{
    const BubbleRect r = innerRect(m_ctx.page, m_x, m_y);
    // The grey picture is used when there is one and its dark level is above zero; otherwise the
    // raster alone decides what is dark.
    const PixelCount n =
        m_ctx.grey && m_ctx.greyDarkLevel > 0
            ? countDarkPixels(m_ctx.raster, *m_ctx.grey, m_ctx.greyDarkLevel, r.x0, r.y0, r.x1, r.y1)
            : countDarkPixels(m_ctx.raster, r.x0, r.y0, r.x1, r.y1);
    return darknessPercent(n.dark, n.light);
}

BubbleJudgement BlockBubble::judge() const
{
    // The judgements lie row by row, so with 5 columns the bubble at column 3, row 2 is entry 1 *
    // 5 + 2 = 7. A position outside the block would index past the table and is measured instead.
    if (m_judged && m_column >= 1 && m_column <= m_row.hor && m_rowInBlock >= 1 && m_rowInBlock <= m_row.ver)
        return m_judged[size_t(m_rowInBlock - 1) * size_t(m_row.hor) + size_t(m_column - 1)];
    const int p = measure();
    return {p, judgeBubble(p, m_ctx.decisionSettings)};
}

// The full bubble, used for painting; measure() takes innerRect instead. A width of 20 around x =
// 100 spans 90 to 110.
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

// The flags live as long as one block's read, so each of the three counters rises at most once per
// block however many bubbles qualify.
void BlockTallyFlags::update(BlockReadContext& ctx, const QString& blockId, int percent, bool hasCharacter)
{
    if (isIdentifierBlock(blockId) || !ctx.skewNotePending) return;
    const int thr = ctx.decisionSettings.threshold;
    if (hasCharacter && !marked) {
        marked = true;
        ++ctx.tallies.nearCount;
    }
    // With a threshold of 40, a bubble of 36 percent sets both near5 and near10, one of 32 percent
    // just near10. Marked bubbles pass these tests as well. The check for a positive limit keeps a
    // low threshold from counting blank bubbles.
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

// The order of the tests matters: Tag is looked at before the mode, so a tagged bubble does not
// stop an Auto read. Identifier blocks, and every block under Indicators::None, fall through to
// Shown, which neither tallies nor stops.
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

// Returns false when the read must end; the caller then hands back `out` unchanged. A tag is
// appended to the value here, before the caller adds the bubble's own character, so '#' stands at
// the place of the doubtful bubble.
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

// Called after a mark's character was added to the column text; false ends the read. Tagging needs
// indicators but stopping does not: with Indicators::None, a Tag setting stops an Auto read.
// Whatever does not stop is tallied, even when multipleSort is None.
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

// Reads line by line, a letter per marked column, with the lines joined by '-'. Marks at column 2
// of the first line and column 4 of the second give "B-D"; a blank first line gives "-D", so the
// lines keep their places.
BlockReadResult readGeneralBlock(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    BlockBubble b(ctx, row);
    BlockTallyFlags flags;
    const bool identifier = isIdentifierBlock(row.blockId);
    for (int r = 1; r <= row.ver; ++r) {
        // Emptied for each line so that a double mark is sought within one line; after the read it
        // holds the marks of the last line.
        out.lineMarks.clear();
        if (r > 1) out.value += QLatin1Char('-');
        for (int c = 1; c <= row.hor; ++c) {
            QString ch;
            b.place(c, r);
            const BubbleJudgement judged = b.judge();
            const int p = judged.percent;
            switch (judged.state) {
            case BubbleState::Marked:
                b.fill(SheetRaster::Green);
                // Info1 gives digits instead of letters: column 1 is "0" when digitStart is 0,
                // otherwise "1". In other blocks a mark past column 26 is painted but has no
                // letter.
                if (row.blockId == QLatin1String("Info1"))
                    ch = QString::number(ctx.page.digitStart != 0 ? c : c - 1);
                else if (c <= 26)
                    ch = QChar(QLatin1Char(char('A' + c - 1)));
                break;
            case BubbleState::AboveUpper:
                break;
            case BubbleState::Probable:
                if (!handleProbableBubble(ctx, row.blockId, b, out, true)) return out;
                break;
            case BubbleState::Faint:
                if (ctx.settings.indicators == Indicators::Diagnostic) b.hatch(SheetRaster::Yellow);
                break;
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
            // The character is appended further down, so lineMarks still holds just the earlier
            // marks of the line. With A and C marked, a stopped read returns "A" and any other
            // "AC". Identifier blocks set `multiple` but neither stop nor tally.
            if (!out.lineMarks.isEmpty() && !ch.isEmpty()) {
                out.multiple = true;
                if (!identifier) {
                    // Here a Tag setting merely keeps the Auto read from stopping; no '#' is added
                    // for a double mark.
                    const bool tagged = ctx.settings.indicators != Indicators::None &&
                                        ctx.settings.multipleSort == DoubtfulMarkSort::Tag;
                    if (ctx.settings.multipleSort != DoubtfulMarkSort::None && ctx.mode == ReadMode::Auto &&
                        !tagged) {
                        b.outline(SheetRaster::Blue);
                        out.stopped = true;
                        out.stopText = BlockStopText::MultipleMarked;
                        return out;
                    }
                    ctx.tallies.addMultiple(row.blockId);
                }
            }
            out.value += ch;
            out.lineMarks += ch;
        }
    }
    return out;
}

// Gives one binary digit per bubble, row by row, so the value has hor * ver digits, as lithoNumber
// expects of a bit string. Doubtful bubbles neither stop the read nor enter the probable tally.
BlockReadResult readLithoBlock(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    BlockBubble b(ctx, row);
    BlockTallyFlags flags;
    for (int r = 1; r <= row.ver; ++r) {
        for (int c = 1; c <= row.hor; ++c) {
            QString ch;
            b.place(c, r);
            const BubbleJudgement judged = b.judge();
            const int p = judged.percent;
            switch (judged.state) {
            case BubbleState::Marked:
                b.fill(SheetRaster::Green);
                ch = QStringLiteral("1");
                break;
            case BubbleState::AboveUpper:
                break;
            case BubbleState::Probable:
                // The same digit as a blank bubble, but being non-empty it makes flags.update
                // count the block as one with a character.
                ch = QStringLiteral("0");
                b.hatch(SheetRaster::Red);
                break;
            case BubbleState::Faint:
                if (ctx.settings.indicators == Indicators::Diagnostic) {
                    b.hatch(SheetRaster::Yellow);
                    ch = QStringLiteral("0");
                }
                break;
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
            out.value += ch.isEmpty() ? QStringLiteral("0") : ch;
        }
    }
    return out;
}

// Gives one character per bubble and a '-' between groups; a group is a column for YMatrix and a
// row otherwise. In a row of four with the second bubble marked, the group reads "XQXX".
BlockReadResult readMatrixBlock(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    BlockBubble b(ctx, row);
    BlockTallyFlags flags;
    const bool columnsOuter = row.blockType == BlockType::YMatrix;
    const int outer = columnsOuter ? row.hor : row.ver;
    const int inner = columnsOuter ? row.ver : row.hor;
    for (int i = 1; i <= outer; ++i) {
        for (int j = 1; j <= inner; ++j) {
            const int c = columnsOuter ? i : j;
            const int r = columnsOuter ? j : i;
            // Equals the position within the group in both directions, so the letter depends on
            // the inner index alone.
            const int letterIndex = columnsOuter ? r : c;
            QString ch;
            b.place(c, r);
            const BubbleJudgement judged = b.judge();
            const int p = judged.percent;
            if (judged.state == BubbleState::Marked) {
                b.fill(SheetRaster::Green);
                // Code 79 + 1 is 'P' and 79 + 11 is 'Z'; the third bubble of a group gives 'R'.
                // Later positions have no letter and fall back to "X".
                if (letterIndex <= 11) ch = QChar(QLatin1Char(char(79 + letterIndex)));
            } else if (judged.state != BubbleState::Faint) {
                // Probable, or darker than the upper limit.
                if (!handleProbableBubble(ctx, row.blockId, b, out, false)) return out;
            } else if (ctx.settings.indicators == Indicators::Diagnostic) {
                b.hatch(SheetRaster::Yellow);
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
            out.value += ch.isEmpty() ? QStringLiteral("X") : ch;
        }
        out.value += QLatin1Char('-');
    }
    // Drops the separator after the last group; a block without groups has none to drop.
    if (!out.value.isEmpty()) out.value.chop(1);
    return out;
}

namespace {

QString numericCharacter(const TemplateRow& row, int c, int r, int digitStart)
{
    // Rows 3 to 12 carry the digits 0 to 9, so row 7 gives "4"; rows beyond 13 give nothing.
    // digitStart plays no part in this layout.
    if (row.blockType == BlockType::NumericDecimal) {
        if (r == 1) return QStringLiteral("/");
        if (r == 2) return QStringLiteral(".");
        if (r >= 3 && r <= 12) return QString::number(r - 3);
        if (r == 13) return QStringLiteral("-");
        return {};
    }
    if (row.ver == 1) return QString::number(digitStart != 0 ? c : c - 1);
    // With several columns each one is a place of a longer number, so a row must give a single
    // character; a lone column may give a whole number such as "11".
    const bool wide = row.hor > 1;
    if (digitStart != 0) {
        if (r <= 9) return QString::number(r);
        // Row 10 closes a 1 to 9 column with "0"; just a single column that is not a question
        // reads it as "10".
        if (r == 10) return row.isQuestion() || wide ? QStringLiteral("0") : QStringLiteral("10");
        if (r == 11) return wide ? QStringLiteral("-") : QStringLiteral("11");
        return wide ? QString() : QString::number(r);
    }
    if (r == 1) return QStringLiteral("0");
    if (r <= 10) return QString::number(r - 1);
    if (r == 11) return wide ? QStringLiteral("-") : QStringLiteral("10");
    return wide ? QString() : QString::number(r - 1);
}

// What a column of a numeric block holds once read.
enum class ColumnInk
{
    Blank,
    Doubtful, // a probable bubble, or one darker than the upper limit, and no mark
    Marked
};

// Whether the columns of an identifier lost a digit: a doubtful column, or
// a blank one with marked columns on both sides. Blank columns before the
// first mark are the leading-zero rule's, those after the last the length
// settings'.
bool identifierDigitLost(const std::vector<ColumnInk>& columns)
{
    if (std::find(columns.begin(), columns.end(), ColumnInk::Doubtful) != columns.end()) return true;
    const auto first = std::find(columns.begin(), columns.end(), ColumnInk::Marked);
    // A wholly blank identifier has lost no digit.
    if (first == columns.end()) return false;
    // base() of the reverse iterator points one past the last mark, so the search covers first to
    // last mark. Blank, marked, blank, marked is a loss; marked, blank is not.
    const auto afterLast = std::find(columns.rbegin(), columns.rend(), ColumnInk::Marked).base();
    return std::find(first, afterLast, ColumnInk::Blank) != afterLast;
}

} // namespace

// Tells what a bubble stands for without reading the sheet. It has to agree with the characters
// readGeneralBlock and numericCharacter give, and it leaves out the idReplacements that
// readNumericBlock applies to Info.
QString bubbleCharacter(const TemplateRow& row, const PageFields& page, int column, int rowInBlock)
{
    switch (row.blockType) {
    case BlockType::General:
        if (row.blockId == QLatin1String("Info1"))
            return QString::number(page.digitStart != 0 ? column : column - 1);
        return column <= 26 ? QString(QChar(QLatin1Char(char('A' + column - 1)))) : QString();
    case BlockType::Numeric:
    case BlockType::NumericDecimal:
        return numericCharacter(row, column, rowInBlock, page.digitStart);
    default:
        return {};
    }
}

// Info keeps its zeros for 1 and for 3 upwards, is padded for 2 and stripped for 0. Other blocks
// keep theirs for a nonzero setting, except questions, which are stripped whatever the setting.
QString applyLeadingZeroRule(const QString& value, const TemplateRow& row, int leadingZero)
{
    const bool info = row.blockId == QLatin1String("Info");
    if (info && leadingZero == 1) return value.trimmed();
    if (info && leadingZero == 2) {
        const QString t = value.trimmed();
        // With six columns "123" becomes "000123"; a value already as long as the block is wide
        // stays as it is.
        return t.size() >= row.hor ? t : QString(row.hor - t.size(), QLatin1Char('0')) + t;
    }
    if ((!info && leadingZero != 0 && !row.isQuestion()) || (info && leadingZero >= 3))
        return value.trimmed();
    // Keeps a blank field blank; the last line would otherwise turn it into "0".
    if (value.isEmpty()) return value;
    int first = 0;
    while (first < value.size() && value.at(first) == QLatin1Char('0'))
        ++first;
    // "0012" becomes "12", while "000" keeps one zero so that a marked zero is not lost.
    return first == value.size() ? QStringLiteral("0") : value.mid(first);
}

// Reads column by column and joins the marked characters. A blank column adds nothing to the
// value, so its place cannot be told from the text; `columns` keeps that knowledge for digitLost.
BlockReadResult readNumericBlock(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    // Must come before the vector is sized, since a negative hor would turn into a huge size_t.
    if (row.hor <= 0 || row.ver <= 0) return out;
    BlockBubble b(ctx, row);
    BlockTallyFlags flags;
    const bool header = isHeaderBlock(row.blockId);
    const bool doubleMarkBlock = ctx.doubleMarkBlocks.contains(row.blockId);
    std::vector<ColumnInk> columns(size_t(row.hor), ColumnInk::Blank);
    for (int c = 1; c <= row.hor; ++c) {
        QString columnText;
        ColumnInk& column = columns[size_t(c - 1)];
        for (int r = 1; r <= row.ver; ++r) {
            QString ch;
            b.place(c, r);
            const BubbleJudgement judged = b.judge();
            const int p = judged.percent;
            if (judged.state == BubbleState::Marked) {
                // A mark overrides an earlier doubtful bubble of the column, and a later doubtful
                // one does not take it back, so the outcome is the same in either order.
                column = ColumnInk::Marked;
                b.fill(SheetRaster::Green);
                if (header && !columnText.isEmpty()) {
                    // The identifier checks tell a double mark from a blank
                    // column by the marks of the column read last.
                    out.value.clear();
                    // Two characters here mean a double mark, none a blank column. This return
                    // passes by the leading-zero rule, which could otherwise fill the cleared
                    // value with zeros.
                    out.lineMarks = columnText + numericCharacter(row, c, r, ctx.page.digitStart);
                    return out;
                }
                bool replaced = false;
                if (row.blockId == QLatin1String("Info")) {
                    for (const IdReplacement& rep : ctx.settings.idReplacements) {
                        // The first entry for the column decides. If its list is too short for the
                        // row, the ordinary character is used; an empty replacement counts as one
                        // and gives no character.
                        if (rep.column == 0 || rep.column != c) continue;
                        if (r <= rep.values.size()) {
                            ch = rep.values.at(r - 1);
                            replaced = true;
                        }
                        break;
                    }
                }
                if (!replaced) ch = numericCharacter(row, c, r, ctx.page.digitStart);
                if (!columnText.isEmpty() && !ch.isEmpty()) out.multiple = true;
                out.value += ch;
                columnText += ch;
                if (!handleColumnMultiple(ctx, row.blockId, columnText, b, out)) return out;
                if (doubleMarkBlock) break; // the rest of the column is not read
            } else if (judged.state != BubbleState::Faint) {
                // Probable, or darker than the upper limit.
                if (column == ColumnInk::Blank) column = ColumnInk::Doubtful;
                if (!handleProbableBubble(ctx, row.blockId, b, out, false)) return out;
            } else if (ctx.settings.indicators == Indicators::Diagnostic) {
                b.hatch(SheetRaster::Yellow);
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
        }
        // Overwritten by each column, so after a full read it holds the text of the last one.
        out.lineMarks = columnText;
    }
    // In a one-row block the columns are the choices of one digit, not its places.
    if (isIdentifierBlock(row.blockId) && row.ver > 1) out.digitLost = identifierDigitLost(columns);
    // Comes last because it may strip or pad the value; the lost-digit check works on the columns
    // and is not affected by it.
    out.value = applyLeadingZeroRule(out.value, row, ctx.settings.leadingZero);
    return out;
}

// Reads the digits as binary, the rightmost worth 1: "1011" gives 8 + 2 + 1 = "11". Any character
// but '0' counts as a set bit, and an empty string gives "0".
QString lithoNumber(const QString& digits)
{
    double sum = 0, bit = 1;
    for (int i = digits.size() - 1; i >= 0; --i, bit *= 2)
        if (digits.at(i) != QLatin1Char('0')) sum += bit;
    // Fifteen significant digits print whole numbers below 10^15 in full; larger ones come out in
    // exponent form, 2^50 as "1.12589990684262e+15".
    return QString::number(sum, 'g', 15);
}

} // namespace vendrel
