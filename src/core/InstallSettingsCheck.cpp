/*
 * Validates the values of install.ini and answers with the first one that is wrong, or with
 * success. Each key is fetched through present, which passes over missing and empty values, and
 * invalid words the message for a bad one. Numbers and the site code are tested here, the TLS
 * options by ServerTls, and the switches by installSwitch, which InstallSettings::load uses too,
 * so both agree on what a switch may say.
 */
#include "core/InstallSettingsCheck.h"

#include "core/InstallSettings.h"

#include "platform/db/Connection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vendrel {

namespace {

// The four texts go in with one arg call, so a "%1" inside the value is left as it is; chained
// calls would take it for a place marker.
QString invalid(const QString& file, const QString& key, const QString& value, const QString& allowed)
{
    return QStringLiteral("The installation file %1 has an invalid value \"%2\" for %3: %4.")
        .arg(QDir::toNativeSeparators(file), value, key, allowed);
}

} // namespace

Status checkInstallSettings(const QString& programFolder)
{
    const QString file = QDir(programFolder).filePath(QStringLiteral("install.ini"));
    const auto read = InstallFileValues::read(file);
    // Unlike load, which falls back to the defaults, this passes the read failure on.
    if (!read) return read.error();
    const InstallFileValues& ini = *read;

    // Sets value for an existing key even when it answers false, so the v shared by the checks
    // counts only after a true answer.
    auto present = [&ini](const char* key, QString& value) {
        const QString k = QString::fromLatin1(key);
        if (!ini.contains(k)) return false;
        value = ini.value(k).trimmed();
        return !value.isEmpty(); // an empty value keeps the default, as a missing key does
    };
    QString v;
    if (present("Installation/DBKIND", v)) {
        bool ok = false;
        const int kind = v.toInt(&ok);
        if (!ok || (kind != 0 && kind != 1 && kind != 2 && kind != 10))
            return Error(-1,
                         invalid(file, QStringLiteral("[Installation] DBKIND"), v,
                                 QStringLiteral("0 or 10 (data files), 1 (server) or 2 (compact files)")));
    }
    if (present("Installation/BRANCHES", v)) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < 1)
            return Error(-1, invalid(file, QStringLiteral("[Installation] BRANCHES"), v,
                                     QStringLiteral("a whole number of 1 or more")));
    }
    if (present("Installation/SITECODE", v)) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        // At most nine digits, which fit a 32-bit int: "0042" passes, a code of ten digits does
        // not.
        if (!digits.match(v).hasMatch())
            return Error(-1, invalid(file, QStringLiteral("[Installation] SITECODE"), v,
                                     QStringLiteral("digits only")));
    }
    if (present("Server/sslmode", v))
        if (auto options = ServerTls{v, {}}.connectOptions(); !options)
            return Error(
                -1, invalid(file, QStringLiteral("[Server] sslmode"), v,
                            QStringLiteral("disable, allow, prefer, require, verify-ca or verify-full")));
    if (present("Server/sslrootcert", v)) {
        if (auto options = ServerTls{{}, v}.connectOptions(); !options)
            return Error(-1, options.error().description);
        // A relative path is looked up from the working directory of the process, not from the
        // program folder.
        if (!QFileInfo(v).isFile() || !QFileInfo(v).isReadable())
            return Error(-1, invalid(file, QStringLiteral("[Server] sslrootcert"), v,
                                     QStringLiteral("the file of the certificate that signed the server's, "
                                                    "readable here")));
    }
    for (const char* key : {"READSTORE", "LINKALLOWED", "SUPERVISED", "STATION", "QTYPEONLY"}) {
        const QByteArray full = QByteArray("Installation/") + key;
        // Tests whether the optional holds an answer, not what the answer is: "0" gives a held
        // false and passes, "maybe" gives nullopt and fails.
        if (present(full.constData(), v) && !installSwitch(v))
            return Error(-1, invalid(file, QStringLiteral("[Installation] ") + QLatin1String(key), v,
                                     QStringLiteral("1 or 0 (also true/false, yes/no, on/off)")));
    }
    return {};
}

std::optional<bool> installSwitch(const QString& text)
{
    const QString t = text.trimmed().toLower();
    for (const char* on : {"1", "true", "yes", "on"})
        if (t == QLatin1String(on)) return true;
    for (const char* off : {"", "0", "false", "no", "off"})
        if (t == QLatin1String(off)) return false;
    return std::nullopt;
}

} // namespace vendrel
