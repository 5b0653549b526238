/*
 * Maps Windows-style registry paths onto per-user QSettings stores and reads, writes and removes
 * values there. A path is first split into a settings object, a list of groups and a value name;
 * the groups are then entered one by one, matching names without regard to letter case. Writing
 * creates missing groups, while reading and removing stop at the first missing one.
 */
#include "core/Registry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <memory>

namespace vendrel {

namespace {

// Where a registry path lives among the per-user settings files.
struct RegistryLocation
{
    std::unique_ptr<QSettings> settings;
    QStringList keys; // sub-keys below the settings' root
    QString name;     // value name; empty for the key's default value
    bool isKey = false;
};

// A key has one unnamed default value; QSettings needs a name for it.
const QString kDefaultValueName = QStringLiteral("(Default)");

// Brings the short and long root names to one spelling, so that both reach the same store; an
// unknown root gives an empty text, which locate refuses.
QString rootName(const QString& root)
{
    const QString r = root.toUpper();
    if (r == QLatin1String("HKCU") || r == QLatin1String("HKEY_CURRENT_USER"))
        return QStringLiteral("HKEY_CURRENT_USER");
    if (r == QLatin1String("HKLM") || r == QLatin1String("HKEY_LOCAL_MACHINE"))
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    if (r == QLatin1String("HKCR") || r == QLatin1String("HKEY_CLASSES_ROOT"))
        return QStringLiteral("HKEY_CLASSES_ROOT");
    if (r == QLatin1String("HKU") || r == QLatin1String("HKEY_USERS")) return QStringLiteral("HKEY_USERS");
    if (r == QLatin1String("HKCC") || r == QLatin1String("HKEY_CURRENT_CONFIG"))
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    return {};
}

// The organisation and root names become file names of the settings: they
// must stay inside the settings folder.
bool safeFileComponent(const QString& s)
{
    return !s.isEmpty() && !s.contains(QLatin1Char('/')) && s != QLatin1String(".") &&
           s != QLatin1String("..");
}

// Splits a path and picks its store. HKCU\Software\Org\Sub\Val gives the settings of Org, the keys
// [Sub] and the name Val. HKCU\Software\Val has too few parts for an organisation, so it goes to
// the shared store of its root with the keys [Software].
bool locate(const QString& path, RegistryLocation& loc)
{
    QStringList parts = path.split(QLatin1Char('\\'));
    const QString root = rootName(parts.takeFirst());
    if (root.isEmpty() || parts.isEmpty()) return false;
    // A closing backslash leaves an empty last part after the split; that is allowed for a key
    // only.
    loc.isKey = path.endsWith(QLatin1Char('\\'));
    loc.name = parts.takeLast();
    if (loc.isKey)
        loc.name.clear();
    else if (loc.name.isEmpty())
        return false;
    for (const QString& k : parts)
        if (k.isEmpty()) return false;

    if (root == QLatin1String("HKEY_CURRENT_USER") && parts.size() >= 2 &&
        parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0) {
        if (!safeFileComponent(parts[1])) return false;
        loc.settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, parts[1]);
        loc.keys = parts.mid(2);
    } else {
        loc.settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                   QStringLiteral("vendrel-registry"), root);
        loc.keys = parts;
    }
    return true;
}

// Registry names ignore letter case: an existing spelling wins.
QString existingSpelling(const QStringList& present, const QString& name)
{
    for (const QString& p : present)
        if (p.compare(name, Qt::CaseInsensitive) == 0) return p;
    return {};
}

// Enters the sub-keys; with create false, fails on the first missing one.
bool enterKeys(QSettings& s, const QStringList& keys, bool create)
{
    for (const QString& k : keys) {
        QString spelled = existingSpelling(s.childGroups(), k);
        if (spelled.isEmpty()) {
            if (!create) return false;
            spelled = k;
        }
        s.beginGroup(spelled);
    }
    return true;
}

// Must run after enterKeys, because childKeys lists the current group only. An empty name, as a
// key path has, stands for the key's default value.
QString valueKey(QSettings& s, const QString& name)
{
    const QString wanted = name.isEmpty() ? kDefaultValueName : name;
    const QString spelled = existingSpelling(s.childKeys(), wanted);
    return spelled.isEmpty() ? wanted : spelled;
}

void writeValue(const QString& path, const QVariant& value)
{
    RegistryLocation loc;
    if (!locate(path, loc)) return;
    QSettings& s = *loc.settings;
    // With create true this cannot fail, so the result is not looked at.
    enterKeys(s, loc.keys, true);
    s.setValue(valueKey(s, loc.name), value);
    s.sync();
}

} // namespace

void Registry::setText(const QString& path, const QString& value)
{
    writeValue(path, value);
}

void Registry::setNumber(const QString& path, int value)
{
    writeValue(path, value);
}

QString Registry::text(const QString& path)
{
    RegistryLocation loc;
    if (!locate(path, loc)) return {};
    QSettings& s = *loc.settings;
    if (!enterKeys(s, loc.keys, false)) return {};
    const QVariant v = s.value(valueKey(s, loc.name));
    // QSettings reads an unquoted INI value with commas as a list; joining the items makes it one
    // text again, so a,b reads as "a, b".
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void Registry::remove(const QString& path)
{
    RegistryLocation loc;
    if (!locate(path, loc)) return;
    QSettings& s = *loc.settings;
    if (loc.isKey) {
        if (loc.keys.isEmpty()) {
            // No keys are left when the path names the store's own root, such as HKCU\Software\Org
            // with a closing backslash; the whole store is emptied.
            s.clear();
        } else {
            // Stops at the parent, since a group is removed by name from outside: for the keys A
            // and B it enters A and removes B.
            if (!enterKeys(s, loc.keys.mid(0, loc.keys.size() - 1), false)) return;
            const QString last = existingSpelling(s.childGroups(), loc.keys.last());
            // This return matters: QSettings::remove with an empty name deletes everything in the
            // current group. The value branch below returns for the same reason.
            if (last.isEmpty()) return;
            s.remove(last);
        }
    } else {
        if (!enterKeys(s, loc.keys, false)) return;
        const QString key = existingSpelling(s.childKeys(), loc.name);
        if (key.isEmpty()) return;
        s.remove(key);
    }
    s.sync();
}

} // namespace vendrel
