#include "core/LastSelections.h"

#include "core/Registry.h"
#include "core/RunState.h"

#include <QSettings>

#include <array>
#include <cmath>

namespace vendrel {

namespace {

const QString kUserKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\");

QString firstId(const QString& ids)
{
    return ids.section(QLatin1Char(','), 0, 0);
}

QString lastId(QString& variable, const char* name)
{
    if (variable.isEmpty()) variable = Registry::text(kUserKey + QLatin1String(name));
    return firstId(variable);
}

std::array<std::pair<const char*, QString*>, 5> selections(RunState& s)
{
    return {{{"GEXIDS", &s.GEXIDS},
             {"GSHIDS", &s.GSHIDS},
             {"GSRNMS", &s.GSRNMS},
             {"GEXNMS", &s.GEXNMS},
             {"GSHNMS", &s.GSHNMS}}};
}

} // namespace

QString lastTestId()
{
    return lastId(runState().GEXIDS, "GEXIDS");
}

QString lastSheetId()
{
    return lastId(runState().GSHIDS, "GSHIDS");
}

void saveLastSelections()
{
    for (const auto& [name, variable] : selections(runState()))
        Registry::setText(kUserKey + QLatin1String(name), *variable);
}

void loadLastSelections()
{
    for (const auto& [name, variable] : selections(runState()))
        *variable = Registry::text(kUserKey + QLatin1String(name));
}

QString readIniValue(const QString& section, const QString& key, const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    const QVariant v = ini.value(section + QLatin1Char('/') + key);
    // An unquoted value with commas, as an editor may leave it, reads as a list.
    QString text =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
    // The profile reader's buffer holds 255 characters with the closing NUL.
    return text.left(254);
}

bool writeIniValue(const QString& section, const QString& key, const QString& value, const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(section + QLatin1Char('/') + key, value);
    ini.sync();
    return true;
}

double binaryToNumber(const QString& text)
{
    double result = 0;
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = text.at(n - 1 - k);
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) result += std::ldexp(1.0, int(k));
    }
    return result;
}

} // namespace vendrel
