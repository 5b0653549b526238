#include "core/InstallSettings.h"

#include "core/ErrorLog.h"
#include "core/InstallSettingsCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/stat.h>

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
        target = installSwitch(ini.value(k).toString()).value_or(false);
    };
    number("Installation/DBKIND", s.dbKind);
    flag("Installation/READSTORE", s.readStore);
    number("Installation/BRANCHES", s.branches);
    text("Installation/SITECODE", s.siteCode);
    flag("Installation/LINKALLOWED", s.linkAllowed);
    flag("Installation/SUPERVISED", s.supervised);
    flag("Installation/QTYPEONLY", s.scoredSchemesOnly);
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

QString InstallSettings::filePath(const QString& programFolder)
{
    return iniPath(programFolder);
}

bool InstallSettings::warnIfReadableByOthers(const QString& programFolder)
{
    struct stat st
    {
    };
    const QString file = iniPath(programFolder);
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0) return false;
    logError(QStringLiteral("MAIN-INSTALL"),
             Error(0, QStringLiteral("%1 holds logins and can be read by group or others (mode %2): "
                                     "make it readable by its owner only (chmod 600)")
                          .arg(file)
                          .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'))));
    return true;
}

Error credentialsMissing(const QString& key)
{
    return Error(-1, QStringLiteral("credentials missing: set %1 in install.ini").arg(key));
}

} // namespace vendrel
