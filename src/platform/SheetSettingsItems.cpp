/*
 * Turns a sheet's settings text into numbered items and one item back into text, and passes on the
 * global setting numbers from ProgramSettingIds.h, without keeping state.
 */
#include "platform/SheetSettingsItems.h"

#include "platform/ProgramSettingIds.h"

#include <QStringList>

namespace vendrel::SheetSettingsText {

QString globalSettingIds()
{
    QStringList ids;
    for (int id : settings::kGlobalSettingIds)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

bool isGlobalSetting(int id)
{
    return settings::isGlobalSetting(id);
}

bool isPresent(const QString& sheetOpts)
{
    return sheetOpts.contains(ItemSeparator) && sheetOpts.contains(ValueSeparator);
}

QList<Item> parse(const QString& text)
{
    QList<Item> items;
    // Splitting "¦S005¡30¦" gives an empty piece, "S005¡30" and another empty piece; the middle
    // one becomes {5, "30"}. A number that occurs twice yields two items, in text order.
    for (const QString& piece : text.split(ItemSeparator)) {
        if (piece.isEmpty() || !piece.contains(ValueSeparator)) continue;
        const QStringList parts = piece.split(ValueSeparator);
        const QString number = parts.at(0).mid(1);
        qsizetype digits = 0;
        while (digits < number.size() && number.at(digits).isDigit())
            ++digits;
        // toInt refuses other scripts' digits and overflow: then 0, no setting.
        items.append({number.left(digits).toInt(), parts.at(1)});
    }
    return items;
}

QString itemText(int id, const QString& value)
{
    return QLatin1Char('S') + QStringLiteral("%1").arg(id, 3, 10, QLatin1Char('0')) + ValueSeparator + value;
}

} // namespace vendrel::SheetSettingsText
