/*
 * Holds the built-in texts a sheet's settings start from and takes a stored margins text apart.
 * The fallback text is also the pattern for that split: its number of parts decides how many parts
 * come back.
 */
#include "layout/SheetSettingsText.h"

namespace vendrel::SheetSettingsText {

QString defaultSheetOpts()
{
    return QStringLiteral("\u00A6S001\u00A11\u00A6S005\u00A130\u00A6S006\u00A10,15\u00A6S007\u00A10"
                          "\u00A6S013\u00A10\u00A6S024\u00A10\u00A6S025\u00A110\u00A6S030\u00A11"
                          "\u00A6S032\u00A1A,B\u00A6S036\u00A10\u00A6S037\u00A10\u00A6S038\u00A10"
                          "\u00A6S039\u00A10\u00A6S040\u00A10\u00A6S042\u00A1128\u00A6S043\u00A11"
                          "\u00A6S047\u00A1100\u00A6S051\u00A10\u00A6S052\u00A10\u00A6S053\u00A11"
                          "\u00A6S057\u00A10\u00A6S058\u00A10\u00A6S059\u00A10,0,0,0"
                          "\u00A6S060\u00A160,60,60,60,60,60,60,60\u00A6S062\u00A10\u00A6S064\u00A13"
                          "\u00A6S065\u00A13\u00A6S071\u00A1100\u00A6S072\u00A1100\u00A6S074\u00A10"
                          "\u00A6S075\u00A17,7,7,7,7,7,7,7\u00A6S076\u00A10,0,0,0,0,0,0,0\u00A6");
}

QString defaultSheetDpi()
{
    return QStringLiteral("10,10,10,10;7,7;1");
}

QString fallbackSheetDpi()
{
    return QStringLiteral("1,1,1,1;7,7;1");
}

bool isPresentSheetDpi(const QString& sheetDpi)
{
    return sheetDpi.contains(QLatin1Char(';'));
}

QStringList sheetDpiParts(const QString& sheetDpi)
{
    QStringList parts = sheetDpi.split(QLatin1Char(';'));
    const QStringList fallback = fallbackSheetDpi().split(QLatin1Char(';'));
    // The size grows with each append, so the index moves on by itself: "10,10,10,10;7,7" has two
    // parts and gains fallback part 2, "1".
    while (parts.size() < fallback.size())
        parts.append(fallback.at(parts.size()));
    // Parts beyond the third are dropped.
    parts = parts.mid(0, fallback.size());
    // An empty part counts as a missing one: "" as the index-search margins
    // would leave the reader no margins at all.
    for (int i = 0; i < parts.size(); ++i)
        if (parts.at(i).trimmed().isEmpty()) parts[i] = fallback.at(i);
    return parts;
}

} // namespace vendrel::SheetSettingsText
