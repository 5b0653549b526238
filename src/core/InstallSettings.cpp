/*
 * Turns install.ini in the program folder into the typed settings of the installation.
 * InstallFileValues::read fetches the text under a size limit and parse splits it into a hash of
 * "Section/Key" texts; load then copies the keys it knows over the built-in defaults, while value
 * looks up a single key. The file is read afresh on each of these calls, nothing is cached. load
 * passes over an unreadable file and over texts that are no number, so checkInstallSettings has to
 * run first for such mistakes to be reported.
 */
#include "core/InstallSettings.h"

#include "core/ErrorLog.h"
#include "core/InstallSettingsCheck.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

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
    // A file that cannot be read was refused by the check before; its defaults hold.
    const InstallFileValues ini =
        InstallFileValues::read(iniPath(programFolder)).valueOr(InstallFileValues());
    // Tests for the key, not for a non-empty text: a key with nothing after "=" replaces the
    // default with an empty text.
    auto text = [&ini](const char* key, QString& target) {
        const QString k = QString::fromLatin1(key);
        if (ini.contains(k)) target = ini.value(k);
    };
    // Keeps the default unless the whole text is an integer: a missing key gives a null text,
    // which fails toInt just as "two" or "1.5" does.
    auto number = [&ini](const char* key, int& target) {
        bool ok = false;
        const int v = ini.value(QString::fromLatin1(key)).trimmed().toInt(&ok);
        if (ok) target = v;
    };
    auto flag = [&ini](const char* key, bool& target) {
        const QString k = QString::fromLatin1(key);
        if (!ini.contains(k)) return;
        // A text that is no switch counts as off here, since load has no way to report it.
        target = installSwitch(ini.value(k)).value_or(false);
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
    // Empty parts are dropped, so "a;;b;" gives two servers; blanks around a name stay in it.
    if (ini.contains(QStringLiteral("Server/HostedServers")))
        s.hostedServers =
            ini.value(QStringLiteral("Server/HostedServers")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    text("Server/sslmode", s.sslMode);
    text("Server/sslrootcert", s.sslRootCert);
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
    const auto ini = InstallFileValues::read(iniPath(programFolder));
    // An unreadable file and a missing key both give the fallback, but a key with an empty value
    // gives that empty text.
    if (!ini || !ini->contains(key)) return fallback;
    return ini->value(key);
}

bool InstallSettings::onlineResultFeatures(const QString& programFolder)
{
    // Compared as a number, unlike the switches in load: "true" converts to 0 and counts as off.
    return value(programFolder, QStringLiteral("Online/ResultFeatures"), 1).toInt() == 1;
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
    // Looks at the read bits alone: mode 0640 warns, 0600 and 0620 do not.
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

namespace vendrel {

Result<InstallFileValues> InstallFileValues::read(const QString& file)
{
    if (fileKindOf(file) == FileKind::Missing) return InstallFileValues();
    const Result<QString> text = readTextFile(file, MaxInstallFileBytes);
    if (!text)
        return Error(
            -1, QStringLiteral("The installation file cannot be read: %1").arg(text.error().description));
    return parse(*text);
}

InstallFileValues InstallFileValues::parse(const QString& text)
{
    InstallFileValues out;
    QString section = QStringLiteral("General");
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A header without its closing bracket is not recognised; having no "=", it is skipped,
        // and the keys below it still go to the section before.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" (-1) and lines that begin with it (0), which would have no key.
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // The length test keeps a lone quote, which both starts and ends the value, from being
        // stripped as a pair.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            const QString quoted = value.mid(1, value.size() - 2);
            value.clear();
            for (qsizetype i = 0; i < quoted.size(); ++i) {
                const QChar c = quoted.at(i);
                // Any other backslash stays, so "C:\data" keeps its text while "a\\b" becomes a\b.
                // The ++i steps over the escaped character, so it cannot start an escape of its
                // own.
                if (c == QLatin1Char('\\') && i + 1 < quoted.size() &&
                    (quoted.at(i + 1) == QLatin1Char('"') || quoted.at(i + 1) == QLatin1Char('\\')))
                    value += quoted.at(++i);
                else
                    value += c;
            }
        }
        // An empty value is an empty text, not a missing one.
        if (value.isNull()) value = QStringLiteral("");
        // A key given twice in a section keeps its last value. Keys keep their case, so lookups
        // must spell them exactly.
        out.m_values.insert(section + QLatin1Char('/') + key, value);
    }
    return out;
}

} // namespace vendrel
