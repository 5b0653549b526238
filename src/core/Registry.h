#pragma once

#include <QString>

namespace vendrel {

// Registry values by full path ("HKEY_CURRENT_USER\Software\Brisko\GEXIDS"),
// kept in per-user QSettings: "HKEY_CURRENT_USER\Software\<Org>\<name>" is
// the value <name> of the native settings of organisation <Org>. A path that
// ends in "\" names a key. Every failure is silent; a missing value reads as
// the empty text.
class Registry
{
public:
    static void setText(const QString& path, const QString& value);
    static void setNumber(const QString& path, int value);
    static QString text(const QString& path);
    // Removes a value, or a key with everything below it.
    static void remove(const QString& path);
};

} // namespace vendrel
