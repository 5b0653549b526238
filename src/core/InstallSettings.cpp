#include "core/InstallSettings.h"

#include <QDir>
#include <QSettings>

namespace vendrel {

namespace {
QString iniPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("install.ini"));
}
} // namespace

InstallSettings InstallSettings::load(const QString& programFolder)
{
    InstallSettings s;
    QSettings ini(iniPath(programFolder), QSettings::IniFormat);
    auto text = [&ini](const char* key, QString& target) {
        const QString k = QString::fromLatin1(key);
        if (ini.contains(k)) target = ini.value(k).toString();
    };
    auto number = [&ini](const char* key, int& target) {
        const QString k = QString::fromLatin1(key);
        bool ok = false;
        const int v = ini.value(k).toString().trimmed().toInt(&ok);
        if (ok) target = v;
    };
    auto flag = [&ini](const char* key, bool& target) {
        const QString k = QString::fromLatin1(key);
        if (!ini.contains(k)) return;
        const QString v = ini.value(k).toString().trimmed().toLower();
        target = v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") ||
                 v == QLatin1String("on");
    };
    number("Installation/DBKIND", s.dbKind);
    flag("Installation/READSTORE", s.readStore);
    number("Installation/BRANCHES", s.branches);
    text("Installation/SITECODE", s.siteCode);
    flag("Installation/LINKALLOWED", s.linkAllowed);
    flag("Installation/SUPERVISED", s.supervised);
    flag("Installation/STATION", s.station);
    text("Installation/SupportPage", s.supportPage);

    text("Server/DefaultServer", s.defaultServer);
    if (ini.contains(QStringLiteral("Server/HostedServers")))
        s.hostedServers = ini.value(QStringLiteral("Server/HostedServers"))
                              .toString()
                              .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    text("Credentials/AccessPassword", s.accessPassword);
    text("Credentials/CompactPassword", s.compactPassword);
    text("Credentials/ServerUser", s.serverUser);
    text("Credentials/ServerPassword", s.serverPassword);
    text("Credentials/SheetUser", s.sheetUser);
    text("Credentials/SheetPassword", s.sheetPassword);
    text("Credentials/ResultUser", s.resultUser);
    text("Credentials/ResultPassword", s.resultPassword);
    text("Credentials/ExchangeUser", s.exchangeUser);
    text("Credentials/ExchangePassword", s.exchangePassword);
    text("Credentials/ExchangeDatabase", s.exchangeDatabase);
    text("Credentials/SiblingUser", s.siblingUser);
    text("Credentials/SiblingPassword", s.siblingPassword);
    return s;
}

QVariant InstallSettings::value(const QString& programFolder, const QString& key, const QVariant& fallback)
{
    QSettings ini(iniPath(programFolder), QSettings::IniFormat);
    return ini.value(key, fallback);
}

} // namespace vendrel
