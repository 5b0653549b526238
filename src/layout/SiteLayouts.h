#pragma once

#include <QString>

namespace vendrel {

// Whether a layout belongs to this installation's lists: its identifier,
// written with seven digits and leading zeros, begins with 0000 (the
// built-in layouts), 0101, 0112 (shared and standard layouts) or the
// installation's four-digit site code.
inline bool layoutAvailableAtSite(qint64 sheetId, const QString& siteCode)
{
    const int prefix = QString::number(sheetId).rightJustified(7, QLatin1Char('0')).left(4).toInt();
    bool ok = false;
    const int site = siteCode.trimmed().toInt(&ok);
    return prefix == 0 || prefix == 101 || prefix == 112 || (ok && prefix == site);
}

} // namespace vendrel
