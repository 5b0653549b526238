#include "core/LastSelections.h"

#include "core/Registry.h"
#include "core/RunState.h"

#include <QFile>
#include <QSettings>

#include <array>
#include <cmath>
#include <optional>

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

// The text after "=" of the section's key, trimmed; the first of its name,
// both names compared without regard to case. Nothing when the file, the
// section or the key is missing.
std::optional<QString> rawIniValue(const QString& section, const QString& key, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    bool inSection = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            inSection =
                close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(QLatin1Char(';'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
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
    QString text;
    const std::optional<QString> line = rawIniValue(section, key, file);
    if (line && !line->contains(QLatin1Char('\\'))) {
        // A value without escapes is the line's text as it stands, less a
        // pair of quotes around it: "," and ";" are part of it, as a file
        // written by hand or by another program has them.
        const bool quoted =
            line->size() >= 2 && line->startsWith(QLatin1Char('"')) && line->endsWith(QLatin1Char('"'));
        text = quoted ? line->mid(1, line->size() - 2) : *line;
    } else if (line) {
        // A value this program wrote with escapes.
        QSettings ini(file, QSettings::IniFormat);
        const QVariant v = ini.value(section + QLatin1Char('/') + key);
        text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    }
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
