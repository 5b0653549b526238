#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace vendrel {

// The settings fixed per installation, read from "install.ini" in the
// program folder at start-up. A missing file or key gives the safe default:
// SQLite data files, one branch, site code 1000, nothing online.
//
// Credentials that earlier versions built into the program live here with
// the same default values, so that an installation can change them.
struct InstallSettings
{
    int dbKind = 0; // GDBKIND: 0 and 10 Access (SQLite files), 1 server (PostgreSQL), 2 Compact (SQLite)
    bool readStore = false; // GREADSTORE: read data in server tables instead of per-sheet files
    int branches = 1;       // GBRANCHES
    QString siteCode = QStringLiteral("1000"); // GSITECODE
    bool linkAllowed = false;                  // GLINKALLOWED
    bool supervised = false;                   // GSUPERVISED
    bool station = false;                      // GSTATION
    QString supportPage = QStringLiteral("https://vendrel.example.org/support");

    // Server connections.
    QString defaultServer = QStringLiteral("127.0.0.1"); // used when a server connection names none
    QStringList hostedServers;                           // the maker's hosted exchange servers
    QString accessPassword = QStringLiteral("plomerikatsundogvex");
    QString compactPassword = QStringLiteral("%k4!PPr8z");
    QString serverUser = QStringLiteral("Lumet15Data");
    QString serverPassword = QStringLiteral("JWP#73(Bank)529416");
    QString sheetUser = QStringLiteral("Lumet15Sheet");
    QString sheetPassword = QStringLiteral("XQT@84{Slate}925146");
    QString resultUser = QStringLiteral("Lumet15Result");
    QString resultPassword = QStringLiteral("KVZ$62[Ledger]481925");
    QString exchangeUser = QStringLiteral("qorvit");
    QString exchangePassword = QStringLiteral("qorvit");
    QString exchangeDatabase = QStringLiteral("DEZOD15");
    QString siblingUser = QStringLiteral("dmseel53yzsi");
    QString siblingPassword = QStringLiteral("QBX#528461#VorK7p");

    // Reads "install.ini" of the program folder; keys missing from the file keep their defaults.
    static InstallSettings load(const QString& programFolder);
    // Any other key of the file (for settings that later modules add).
    static QVariant value(const QString& programFolder, const QString& key, const QVariant& fallback = {});
};

} // namespace vendrel
