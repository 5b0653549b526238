/*
 * Reads and rewrites the options text of labels and pictures, and interprets sizes typed into
 * their panels. Single items are found by splitting at the bars and comparing the part before the
 * value mark. The two stored forms rebuild the whole text from the items they know, so they bring
 * any input to one fixed layout. The size functions return nothing when the caller has no new
 * value to take.
 */
#include "designer/ElementOptions.h"

#include "designer/LayoutProperties.h"
#include "layout/export/ExportLabels.h"
#include "platform/db/SqlDialect.h"

#include <QStringList>

namespace vendrel {

namespace {

const QChar kValueMark(0x00A1);

} // namespace

QString optionItem(const QString& options, const QString& name)
{
    for (const QString& item : options.split(QLatin1Char('|'))) {
        const qsizetype mark = item.indexOf(kValueMark);
        // The name must match in full and in letter case, and the first match wins. Pieces without
        // a mark, such as the empty ones outside the outer bars, are passed over.
        if (mark >= 0 && item.left(mark) == name) return item.mid(mark + 1);
    }
    return QString();
}

QString withOptionItem(const QString& options, const QString& name, const QString& value)
{
    QStringList items = options.split(QLatin1Char('|'));
    const QString item = name + kValueMark + value;
    for (QString& it : items)
        if (it.indexOf(kValueMark) >= 0 && it.left(it.indexOf(kValueMark)) == name) {
            // Only the first item of that name is replaced, the same one optionItem reads, so a
            // later duplicate stays in the text without effect on that lookup.
            it = item;
            return items.join(QLatin1Char('|'));
        }
    // Items stand between bars: "|A¡1|B¡2|".
    QString out = options.isEmpty() ? QStringLiteral("|") : options;
    // A text without its closing bar gets one first: "A¡1" with B set to 2 becomes "A¡1|B¡2|".
    if (!out.endsWith(QLatin1Char('|'))) out += QLatin1Char('|');
    return out + item + QLatin1Char('|');
}

QString storedLabelOptions(const QString& options)
{
    const LabelOptions o = LabelOptions::parse(options);
    QString out;
    for (int i = 0; i < LabelOptions::SlotCount; ++i) {
        const auto slot = LabelOptions::Slot(i);
        QString value = o.text(slot);
        const bool boolean = slot == LabelOptions::FontBold || slot == LabelOptions::FontItalic ||
                             slot == LabelOptions::FontStrikethrough || slot == LabelOptions::FontUnderline ||
                             slot == LabelOptions::AutoSize;
        // Booleans are written True or False; a text that is none stays as it was.
        if (const auto flag = o.flag(slot); boolean && flag.ok())
            value = *flag ? QStringLiteral("True") : QStringLiteral("False");
        out += QLatin1Char('|') + LabelOptions::key(slot) + kValueMark + value;
    }
    return out + QLatin1Char('|');
}

bool stretchedPicture(const QString& options)
{
    return optionItem(options, QStringLiteral("Strech"))
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QString storedImageOptions(const QString& options)
{
    // Built from nothing, so items other than these two are dropped, and a missing FileName is
    // written with an empty value.
    return QStringLiteral("|Strech") + kValueMark +
           (stretchedPicture(options) ? QStringLiteral("True") : QStringLiteral("False")) +
           QStringLiteral("|FileName") + kValueMark + optionItem(options, QStringLiteral("FileName")) +
           QLatin1Char('|');
}

std::optional<double> typedSize(const QString& text)
{
    const double v = SqlDialect::leadingNumberSkippingBlanks(text);
    if (v > 0) return v;
    return std::nullopt;
}

std::optional<QString> sizeAfterArrow(const QString& text, bool up)
{
    const double v = SqlDialect::leadingNumberSkippingBlanks(text);
    if (up) return panelNumberText(v + 1);
    // The test is on the old value, so 1.5 goes down to 0.5 while 1 stays; the result is thus
    // above 0 and typedSize would accept it.
    if (v > 1) return panelNumberText(v - 1);
    return std::nullopt;
}

} // namespace vendrel
