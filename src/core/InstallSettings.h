#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/Error.h"

namespace vendrel {

// The settings fixed per installation, read from "install.ini" in the
// program folder at start-up. A missing file or key gives the safe default:
// SQLite data files, one branch, site code 1000, nothing online.
//
// Server logins and the supervisor password live only here (no built-in
// values), so the file should be readable by its owner alone.
struct InstallSettings
{
    int dbKind = 0; // GDBKIND: 0 and 10 Access (SQLite files), 1 server (PostgreSQL), 2 Compact (SQLite)
    bool readStore = false; // GREADSTORE: read data in server tables instead of per-sheet files
    int branches = 1;       // GBRANCHES
    QString siteCode = QStringLiteral("1000"); // GSITECODE
    bool linkAllowed = false;                  // GLINKALLOWED
    bool supervised = false;                   // GSUPERVISED
    bool scoredSchemesOnly = false;            // GQTYPEONLY: questions of scheme 0 are not scored
    bool station = false;                      // GSTATION
    QString supportPage = QStringLiteral("https://vendrel.example.org/support");

    // Server connections.
    QString defaultServer = QStringLiteral("127.0.0.1"); // used when a server connection names none
    QStringList hostedServers;                           // the maker's hosted exchange servers
    QString accessPassword = QStringLiteral("plomerikatsundogvex");
    QString compactPassword = QStringLiteral("%k4!PPr8z");
    // TLS of every server connection ([Server] sslmode and sslrootcert, as
    // libpq names them); with TLS required the login also requires SCRAM
    // with channel binding (ServerTls).
    QString sslMode;
    QString sslRootCert;
    // Server logins have no built-in values: a connection that needs one and
    // finds it missing says which key to set (credentialsMissing).
    QString serverUser;
    QString serverPassword;
    QString sheetUser;
    QString sheetPassword;
    QString resultUser;
    QString resultPassword;
    QString exchangeUser;
    QString exchangePassword;
    QString exchangeDatabase = QStringLiteral("DEZOD15");
    QString siblingUser;
    QString siblingPassword;

    // Reads "install.ini" of the program folder; keys missing from the file keep their defaults.
    static InstallSettings load(const QString& programFolder);
    // Any other key of the file (for settings that later modules add).
    static QVariant value(const QString& programFolder, const QString& key, const QVariant& fallback = {});
    // GONLINEOK: the online result features are on (Online/ResultFeatures = 1,
    // which installations are configured with).
    static bool onlineResultFeatures(const QString& programFolder);
    // The file itself.
    static QString filePath(const QString& programFolder);
    // Writes a warning to the error log when the file can be read by its
    // group or by others (it holds logins); true when it warned.
    static bool warnIfReadableByOthers(const QString& programFolder);
};

// The keys and values of an install.ini. A value is the text after the
// first "=" as it stands, only the blanks around it dropped: commas,
// semicolons, backslashes and quotes inside belong to it (a login, a
// password, "host,port"). A value wholly wrapped in double quotes loses
// them, and inside such a value \" and \\ stand for " and \. Keys are
// "Section/Key" (a key before any section is "General/Key"); lines that
// begin with ";" or "#" are comments.
class InstallFileValues
{
public:
    // No installation's settings come near this; a larger file is refused.
    static constexpr qint64 MaxInstallFileBytes = 1024 * 1024;

    // An empty set when the file does not exist; a failure when it exists
    // but cannot be read: no regular file (a pipe, a device, a folder),
    // larger than MaxInstallFileBytes, or saved in an encoding other than
    // UTF-8 and UTF-16 with its byte-order mark.
    static Result<InstallFileValues> read(const QString& file);
    // The values of a text as a file would hold it.
    static InstallFileValues parse(const QString& text);

    bool contains(const QString& key) const { return m_values.contains(key); }
    // The value, or a null text when the key is missing.
    QString value(const QString& key) const { return m_values.value(key); }

private:
    QHash<QString, QString> m_values;
};

// The failure of a connection whose login is not set: "credentials missing"
// and the install.ini key that holds it.
Error credentialsMissing(const QString& key);

} // namespace vendrel
