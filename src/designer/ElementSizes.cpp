/*
 * Supplies default sizes for new elements, tests typed sizes, and measures how much room a label's
 * text needs in print. The two size values change meaning with the read type, so defaults and
 * tests both branch on it: grid cells for bubble blocks, dots for box blocks. Label measuring
 * works in sheet dots from the options text alone, and the check for cut labels compares that
 * measure with each box whose Auto Size is off.
 */
#include "designer/ElementSizes.h"

#include "core/Language.h"
#include "designer/ElementTexts.h"
#include "designer/LayoutDocument.h"
#include "layout/LayoutModel.h"
#include "layout/SheetUnits.h"
#include "layout/export/ExportLabels.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace vendrel {

std::optional<ElementSize> defaultElementSize(int readType, const SheetGeometry& g)
{
    switch (readType) {
    case 0:
        return ElementSize{1, 4};
    case 1:
        return ElementSize{10, 1};
    case 2:
    case 8:
        return ElementSize{4, 4};
    case 3:
        return ElementSize{26, 30};
    case 7:
        return ElementSize{1, 10};
    case 10:
        return ElementSize{1, 32};
    case 11:
        return ElementSize{12, 4};
    case LabelElementType:
        return ElementSize{g.spacingY, 4 * g.spacingX};
    case ImageElementType:
        return ElementSize{50, 50};
    default:
        break;
    }
    // Box types are recognised by isBoxBlockType rather than listed in the switch, so they get
    // their default only after the numbered cases fail to match.
    if (isBoxBlockType(readType)) return ElementSize{4 * g.spacingY, 4 * g.spacingX};
    return std::nullopt;
}

QString SizeRefusal::message() const
{
    // Only the first part goes through the language table; the suffix with the limits is appended
    // as it is, and text number 0 skips the lookup.
    return (textNumber > 0 ? languageText(textNumber, english) : english) + suffix;
}

std::optional<SizeRefusal> checkElementSize(int readType, double first, double second, const SheetGeometry& g)
{
    if (readType == LabelElementType || readType == ImageElementType) return std::nullopt;
    const QString between = QStringLiteral("VALUE SHOULD BE BETWEEN");
    const auto range = [&](const QString& suffix, SizeBox focus) {
        return SizeRefusal{366, between, suffix, focus};
    };
    if (isBoxBlockType(readType)) {
        // The upper limit is compared in single precision, the same precision in which
        // shortestNumberText prints it in the message. The lower limit is tested on the unrounded
        // double, so 0.999 is refused.
        if (first < 1 || float(first) > g.gridHeight)
            return range(QStringLiteral(" 1-%1!").arg(shortestNumberText(g.gridHeight)), SizeBox::First);
        if (second < 1 || float(second) > g.gridWidth)
            return range(QStringLiteral(" 1-%1!").arg(shortestNumberText(g.gridWidth)), SizeBox::Second);
        return std::nullopt;
    }
    // The grid limits come before the limits of the type, so the message names the grid first: 30
    // columns of type 0 on a grid of 20 columns answer 1-20, not 1-26. A default size can be
    // refused here too when the grid is smaller than it.
    if (first < 1 || first > g.gridRows)
        return range(QStringLiteral(" 1-%1!").arg(g.gridRows), SizeBox::First);
    if (second < 1 || second > g.gridColumns)
        return range(QStringLiteral(" 1-%1!").arg(g.gridColumns), SizeBox::Second);
    switch (readType) {
    case 0:
        if (second > 26) return range(QStringLiteral(" 1-26!"), SizeBox::Second);
        break;
    case 10:
        // Exactly one side must be 1 and the other above 1: 1 x 32 and 32 x 1 pass, 1 x 1 and 2 x
        // 16 do not.
        if (!((first == 1 && second > 1) || (second == 1 && first > 1)))
            return SizeRefusal{752, QStringLiteral("VALUE SHOULD BE LIKE"), QStringLiteral(" 1x32 / 32x1!"),
                               SizeBox::Second};
        break;
    case 3:
        if (first > 42) return range(QStringLiteral(" 1-42!"), SizeBox::First);
        break;
    case 2:
    case 8:
        if (first > 8) return range(QStringLiteral(" 1-8!"), SizeBox::First);
        if (second > 8) return range(QStringLiteral(" 1-8!"), SizeBox::Second);
        break;
    case 11:
        // Values between the two named ones pass as well, such as 12.5, because the test is a
        // range on unrounded numbers.
        if (first < 12 || first > 13) return range(QStringLiteral(" 12 OR 13!"), SizeBox::First);
        if (second < 3)
            return SizeRefusal{0, QStringLiteral("NO OF COLUMNS SHOULD BE MORE THAN 2!"), QString(),
                               SizeBox::Second};
        break;
    default:
        break;
    }
    return std::nullopt;
}

QSizeF printedLabelSize(const QString& text, const QString& optionsText)
{
    const LabelOptions o = LabelOptions::parse(optionsText);
    const auto flag = [&o](LabelOptions::Slot slot) {
        const auto v = o.flag(slot);
        return v.ok() && *v;
    };
    QFont font(o.text(LabelOptions::FontName));
    const auto points = o.number(LabelOptions::FontSize);
    // A size that is missing, unreadable or not above 0 falls back to 12 points, since Qt accepts
    // only positive point sizes.
    font.setPointSizeF(points.ok() && *points > 0 ? *points : 12);
    font.setBold(flag(LabelOptions::FontBold));
    font.setItalic(flag(LabelOptions::FontItalic));
    font.setUnderline(flag(LabelOptions::FontUnderline));
    font.setStrikeOut(flag(LabelOptions::FontStrikethrough));
    font.setHintingPreference(QFont::PreferNoHinting);
    // A one-pixel image is enough, because it only lends its resolution to the font metrics: 300 /
    // 0.0254 rounds to 11811 dots per metre. Measures taken against it come out in sheet dots and
    // need no scaling. It is built once and shared by later calls.
    static const QImage sheet = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMetre = int(std::lround(SheetUnits::DotsPerInch / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    const QFontMetricsF metrics(font, &sheet);
    QFont unkerned = font;
    unkerned.setKerning(false);
    const QFontMetricsF unkernedMetrics(unkerned, &sheet);
    const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    // The advances of the letters, kerned or not (word processors differ),
    // or the ink where a letter (an italic one) reaches past its advance,
    // whichever is widest.
    const QRectF laidOut =
        metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, measured);
    // No word-wrap flag was passed, so lines break only at the text's own newlines, and the height
    // of this rectangle spans them all.
    double width = laidOut.width();
    // The advance and ink measures do not lay out line breaks, so each line is measured by itself
    // and the widest one decides.
    for (const QString& line : measured.split(QLatin1Char('\n'))) {
        width = std::max(width, unkernedMetrics.horizontalAdvance(line));
        width = std::max(width, metrics.tightBoundingRect(line).right());
    }
    // Room to spare: a word processor places letters on its own grid and
    // may print in a stand-in font a little wider than the one measured.
    width *= 1 + PrintedLabelSlack;
    // Rounding up comes after the slack: a measured width of 100.5 grows to 103.515 and is
    // returned as 104. The height gets no slack.
    return QSizeF(std::ceil(width), std::ceil(laidOut.height()));
}

QStringList labelsCutByTheirBox(const LayoutDocument& doc)
{
    QStringList lines;
    for (const DesignLabel& l : doc.labels) {
        const auto autoSize = LabelOptions::parse(l.options).flag(LabelOptions::AutoSize);
        // An Auto Size value that cannot be read counts as off, so such a label is still checked.
        if (autoSize.ok() && *autoSize) continue;
        const QSizeF needed = printedLabelSize(l.text, l.options);
        // Whole dots either way: a part of a dot is no cut.
        if (needed.width() <= std::ceil(l.width) && needed.height() <= std::ceil(l.height)) continue;
        // The operator sees only the first line of the text, cut after 40 characters, to keep the
        // message on one line; the measure above used the whole text.
        QString shown = l.text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (shown.size() > 40) shown = shown.left(40) + QStringLiteral("...");
        lines << QStringLiteral("LABEL %1 \"%2\" DOES NOT FIT ITS BOX: its text needs %3 x %4 dots, the box "
                                "is %5 x %6 with Auto Size off, and what does not fit is cut on the "
                                "printed sheet. Widen the box or tick Auto Size.")
                     .arg(l.index)
                     .arg(shown)
                     .arg(needed.width())
                     .arg(needed.height())
                     .arg(std::ceil(l.width))
                     .arg(std::ceil(l.height));
    }
    return lines;
}

} // namespace vendrel
