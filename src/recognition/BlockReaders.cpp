#include "recognition/BlockReaders.h"

#include "recognition/BubbleSampling.h"
#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

bool isHeaderBlock(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1") ||
           blockId == QLatin1String("Info2") || blockId == QLatin1String("Info3");
}

} // namespace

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

QString SheetTallies::quotedList(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << QLatin1Char('\'') + id + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

int darknessPercent(long dark, long light)
{
    const long total = dark + light;
    if (total <= 0) return 0;
    return roundEven(100.0 * double(dark) / double(total));
}

BubbleState judgeBubble(int p, const MarkDecisionSettings& settings)
{
    if (p >= settings.threshold)
        return settings.upperThreshold == 0 || p <= settings.upperThreshold ? BubbleState::Marked
                                                                            : BubbleState::AboveUpper;
    return p >= settings.probableThreshold ? BubbleState::Probable : BubbleState::Faint;
}

BubbleState judgeBubble(int p, const PageFields& page)
{
    return judgeBubble(p, MarkDecisionSettings{.threshold = page.threshold,
                                               .upperThreshold = page.upperThreshold,
                                               .probableThreshold = page.probableThreshold});
}

namespace {

// Counts the dark pixels of the rectangle x0..x1, y0..y1 (inclusive);
// `darkInRow(y, x, length)` counts those of one row inside the raster, and
// the part of the rectangle outside the raster counts as light.
template <typename DarkInRow>
PixelCount countInRect(const SheetRaster& raster, int x0, int y0, int x1, int y1, DarkInRow darkInRow)
{
    PixelCount n;
    if (x1 < x0 || y1 < y0) return n;
    const long total = long(x1 - x0 + 1) * long(y1 - y0 + 1);
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, raster.width() - 1);
    const int cy0 = std::max(y0, 0), cy1 = std::min(y1, raster.height() - 1);
    long dark = 0;
    if (cx0 <= cx1) {
        const int len = cx1 - cx0 + 1;
        for (int y = cy0; y <= cy1; ++y)
            dark += darkInRow(y, cx0, len);
    }
    n.dark = dark;
    n.light = total - dark;
    return n;
}

} // namespace

PixelCount countDarkPixels(const SheetRaster& raster, int x0, int y0, int x1, int y1)
{
    return countInRect(raster, x0, y0, x1, y1, [&raster](int y, int x, int len) {
        long dark = 0;
        const std::uint8_t* p = raster.row(y) + x;
        const std::uint8_t* end = p + len;
        for (; p != end; ++p)
            dark += std::uint8_t(*p - SheetRaster::Black) < 2; // Black or Green
        return dark;
    });
}

PixelCount countDarkPixels(const SheetRaster& raster, const GreyImage& grey, int level, int x0, int y0,
                           int x1, int y1)
{
    if (grey.width != raster.width() || grey.height != raster.height())
        return countDarkPixels(raster, x0, y0, x1, y1);
    // A grey pixel is judged with the pixels around it (3 x 3, those inside
    // the rectangle): it is dark when most of them are below the level. So
    // the scanner's grain does not make an erasure dark in places nor a
    // light mark light, a speck of dust stays one pixel, and the printed
    // outline just outside the rectangle does not darken its edge.
    const int top = std::max(y0, 0), bottom = std::min(y1, grey.height - 1);
    return countInRect(raster, x0, y0, x1, y1, [&](int y, int x, int len) {
        long dark = 0;
        const std::uint8_t* p = raster.row(y) + x;
        const std::uint8_t* rows[3] = {grey.row(y) + x, y > top ? grey.row(y - 1) + x : nullptr,
                                       y < bottom ? grey.row(y + 1) + x : nullptr};
        const int rowCount = 1 + (rows[1] != nullptr) + (rows[2] != nullptr);
        for (int i = 0; i < len; ++i) {
            const int left = std::max(i - 1, 0), right = std::min(i + 1, len - 1);
            int below = 0;
            for (const std::uint8_t* row : rows)
                if (row)
                    for (int j = left; j <= right; ++j)
                        below += row[j] < level;
            const bool greyDark = 2 * below > rowCount * (right - left + 1);
            dark += (std::uint8_t(p[i] - SheetRaster::Black) < 2) | greyDark;
        }
        return dark;
    });
}

namespace {

// How far from this sheet's paper towards its ink a grey pixel must lie to be
// pencil. An erasure leaves about 0.12 of the way and the lightest pencil an
// operator's sheet is filled with about 0.25: the level sits between the two
// with room for a scanner's noise on either side.
constexpr double GreyMarkShare = 0.19;

} // namespace

int greyMarkLevel(const GreyImage& grey, const IndexMarks& marks)
{
    if (grey.isNull()) return 0;
    long histogram[256] = {};
    long samples = 0;
    for (int y = 0; y < grey.height; y += 4) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width; x += 4, ++samples)
            ++histogram[row[x]];
    }
    int paper = 255;
    for (long seen = 0, v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen * 2 >= samples) {
            paper = int(v);
            break;
        }
    }
    const int ink = indexMarkGrey(grey, marks);
    if (ink < 0 || paper - ink < 60) return 0;
    return paper - int(std::lround(GreyMarkShare * (paper - ink)));
}

int indexMarkGrey(const GreyImage& grey, const IndexMarks& marks)
{
    long sum = 0, n = 0;
    for (const CornerMark& c : marks.corners) {
        if (!c.found()) continue;
        const int cx = int(std::lround(c.centreX)), cy = int(std::lround(c.centreY));
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (x >= 0 && y >= 0 && x < grey.width && y < grey.height) {
                    sum += grey.row(y)[x];
                    ++n;
                }
    }
    return n > 0 ? int(sum / n) : -1;
}

void paintFilledRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink)
{
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, raster.width() - 1);
    const int cy0 = std::max(y0, 0), cy1 = std::min(y1, raster.height() - 1);
    if (cx0 > cx1) return;
    for (int y = cy0; y <= cy1; ++y)
        std::fill(raster.row(y) + cx0, raster.row(y) + cx1 + 1, std::uint8_t(ink));
}

void paintRectOutline(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink)
{
    for (int x = x0; x <= x1; ++x) {
        raster.set(x, y0, ink);
        raster.set(x, y1, ink);
    }
    for (int y = y0; y <= y1; ++y) {
        raster.set(x0, y, ink);
        raster.set(x1, y, ink);
    }
}

void paintHatchedRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink)
{
    // A diagonal cross every fourth pixel: the pixels where x + y or x - y is
    // a multiple of 4, written straight into the rows.
    const int cx0 = std::max(x0 + 1, 0), cx1 = std::min(x1 - 1, raster.width() - 1);
    const int cy0 = std::max(y0 + 1, 0), cy1 = std::min(y1 - 1, raster.height() - 1);
    for (int y = cy0; y <= cy1 && cx0 <= cx1; ++y) {
        std::uint8_t* row = raster.row(y);
        const int phases[2] = {((-y) % 4 + 4) % 4, y % 4};
        for (int phase : phases) {
            int x = cx0 + ((phase - cx0 % 4) + 4) % 4;
            for (; x <= cx1; x += 4)
                row[x] = std::uint8_t(ink);
        }
    }
    paintRectOutline(raster, x0, y0, x1, y1, ink);
}

BlockReadResult readGeneralBlock(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    BlockBubble b(ctx, row);
    BlockTallyFlags flags;
    const bool identifier = isIdentifierBlock(row.blockId);
    for (int r = 1; r <= row.ver; ++r) {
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
                if (ctx.settings.indicators == 2) b.hatch(SheetRaster::Yellow);
                break;
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
            if (!out.lineMarks.isEmpty() && !ch.isEmpty()) {
                out.multiple = true;
                if (!identifier) {
                    const bool tagged = ctx.settings.indicators > 0 && ctx.settings.multipleSort == 4;
                    if (ctx.settings.multipleSort != 0 && ctx.mode == ReadMode::Auto && !tagged) {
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
                ch = QStringLiteral("0");
                b.hatch(SheetRaster::Red);
                break;
            case BubbleState::Faint:
                if (ctx.settings.indicators == 2) {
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
            const int letterIndex = columnsOuter ? r : c;
            QString ch;
            b.place(c, r);
            const BubbleJudgement judged = b.judge();
            const int p = judged.percent;
            if (judged.state == BubbleState::Marked) {
                b.fill(SheetRaster::Green);
                if (letterIndex <= 11) ch = QChar(QLatin1Char(char(79 + letterIndex)));
            } else if (judged.state != BubbleState::Faint) {
                // Probable, or darker than the upper limit.
                if (!handleProbableBubble(ctx, row.blockId, b, out, false)) return out;
            } else if (ctx.settings.indicators == 2) {
                b.hatch(SheetRaster::Yellow);
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
            out.value += ch.isEmpty() ? QStringLiteral("X") : ch;
        }
        out.value += QLatin1Char('-');
    }
    if (!out.value.isEmpty()) out.value.chop(1);
    return out;
}

namespace {

QString numericCharacter(const TemplateRow& row, int c, int r, int digitStart)
{
    if (row.blockType == BlockType::NumericDecimal) {
        if (r == 1) return QStringLiteral("/");
        if (r == 2) return QStringLiteral(".");
        if (r >= 3 && r <= 12) return QString::number(r - 3);
        if (r == 13) return QStringLiteral("-");
        return {};
    }
    if (row.ver == 1) return QString::number(digitStart != 0 ? c : c - 1);
    const bool wide = row.hor > 1;
    if (digitStart != 0) {
        if (r <= 9) return QString::number(r);
        if (r == 10) return row.isQuestion() || wide ? QStringLiteral("0") : QStringLiteral("10");
        if (r == 11) return wide ? QStringLiteral("-") : QStringLiteral("11");
        return wide ? QString() : QString::number(r);
    }
    if (r == 1) return QStringLiteral("0");
    if (r <= 10) return QString::number(r - 1);
    if (r == 11) return wide ? QStringLiteral("-") : QStringLiteral("10");
    return wide ? QString() : QString::number(r - 1);
}

} // namespace

QString applyLeadingZeroRule(const QString& value, const TemplateRow& row, int leadingZero)
{
    const bool info = row.blockId == QLatin1String("Info");
    if (info && leadingZero == 1) return value.trimmed();
    if (info && leadingZero == 2) {
        const QString t = value.trimmed();
        return t.size() >= row.hor ? t : QString(row.hor - t.size(), QLatin1Char('0')) + t;
    }
    if ((!info && leadingZero != 0 && !row.isQuestion()) || (info && leadingZero >= 3))
        return value.trimmed();
    if (value.isEmpty()) return value;
    int first = 0;
    while (first < value.size() && value.at(first) == QLatin1Char('0'))
        ++first;
    return first == value.size() ? QStringLiteral("0") : value.mid(first);
}

BlockReadResult readNumericBlock(BlockReadContext& ctx, const TemplateRow& row)
{
    BlockReadResult out;
    if (row.hor <= 0 || row.ver <= 0) return out;
    BlockBubble b(ctx, row);
    BlockTallyFlags flags;
    const bool header = isHeaderBlock(row.blockId);
    const bool doubleMarkBlock = ctx.doubleMarkBlocks.contains(row.blockId);
    for (int c = 1; c <= row.hor; ++c) {
        QString columnText;
        for (int r = 1; r <= row.ver; ++r) {
            QString ch;
            b.place(c, r);
            const BubbleJudgement judged = b.judge();
            const int p = judged.percent;
            if (judged.state == BubbleState::Marked) {
                b.fill(SheetRaster::Green);
                if (header && !columnText.isEmpty()) {
                    // The identifier checks tell a double mark from a blank
                    // column by the marks of the column read last.
                    out.value.clear();
                    out.lineMarks = columnText + numericCharacter(row, c, r, ctx.page.digitStart);
                    return out;
                }
                bool replaced = false;
                if (row.blockId == QLatin1String("Info")) {
                    for (const IdReplacement& rep : ctx.settings.idReplacements) {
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
                if (!handleProbableBubble(ctx, row.blockId, b, out, false)) return out;
            } else if (ctx.settings.indicators == 2) {
                b.hatch(SheetRaster::Yellow);
            }
            flags.update(ctx, row.blockId, p, !ch.isEmpty());
        }
        out.lineMarks = columnText;
    }
    out.value = applyLeadingZeroRule(out.value, row, ctx.settings.leadingZero);
    return out;
}

QString lithoNumber(const QString& digits)
{
    double sum = 0, bit = 1;
    for (int i = digits.size() - 1; i >= 0; --i, bit *= 2)
        if (digits.at(i) != QLatin1Char('0')) sum += bit;
    return QString::number(sum, 'g', 15);
}

} // namespace vendrel
