#pragma once

#include <QString>

namespace vendrel {

// Registry values by full path ("HKEY_CURRENT_USER\Software\Brisko\GEXIDS"),
// kept in per-user QSettings: "HKEY_CURRENT_USER\Software\<Org>\<name>" is
// the value <name> of the native settings of organisation <Org>. Every
// failure is silent; a missing value reads as the empty text.
class CMA
{
public:
    void KeyCreate(const QString& Folder, const QString& Value);
    void KeyCreateDWORD(const QString& Folder, int Value);
    QString fKEYGET(const QString& Value);
    void KeyDelete(const QString& Value);
};

// The shared instance.
CMA& GCMA();

} // namespace vendrel
