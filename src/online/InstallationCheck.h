#pragma once

#include "online/ExchangeServerSetup.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What an installation of several stations on one server needs, checked
// from one program folder (its install.ini and data database): the data
// database, the exchange server of program setting 56 with its branches
// and the rule that binds station logins to them, and the layout server.
// The check changes nothing; prepareServers makes what is missing.
namespace vendrel::online {

struct CheckLine
{
    enum class Kind
    {
        Fine,
        Note,   // nothing wrong, but worth knowing (made at the first start, ...)
        Problem // the installation cannot work so
    };
    Kind kind = Kind::Fine;
    QString text;
};

struct InstallationCheck
{
    std::vector<CheckLine> lines;
    bool passed() const;
    QString text() const; // one line each, "ok: ", "note: " or "PROBLEM: " in front
};

// Checks the installation of the run state's program folder (its
// install.ini already loaded). Opens the data database as start-up does,
// without making or changing it.
InstallationCheck checkInstallation();

// What the administrator's set-up made or found.
struct ServerPreparation
{
    QStringList done;
    Status failure;
};

// Makes what is missing on the servers the program folder names: the server
// data database (installation kind 1) when empty, the exchange server's
// branch list, queue and branch rule (prepareExchangeServer), and the
// layout server's tables. Station and collector logins, when named, get
// their grants (the station login at most stationConnections connections);
// bounds, where given, bound what one branch may keep waiting.
// Runs as the owner of the servers' tables. Takes the large-object makers
// from PUBLIC where its login may, and says what the server's superuser
// should take where it may not (closeLargeObjects, databasesOpenToEveryone).
ServerPreparation prepareServers(const QString& stationLogin = {}, const QString& collectorLogin = {},
                                 int stationConnections = DefaultListingConnections,
                                 const QueueBounds& bounds = {});

// Lets only the connection's own login (and the database's owner) connect
// to the server data database: CONNECT is taken from PUBLIC, so the
// branches' logins of the same server cannot reach it.
Status letOnlyItsLoginIn(const Connection& data);

// Makes (or gives a new password to) office station `office`'s own login
// (issueOfficeLogin) on the servers the program folder names, opened with
// its install.ini (the owner's).
Result<IssuedBranchCode> issueOfficeLoginOfFolder(const QString& office, const BranchCodeOptions& options);

// Opens the exchange server of program setting 56 over the run's data
// database (opened as start-up does when the run has none yet).
Result<Connection> openExchangeOfDataDatabase();

} // namespace vendrel::online
