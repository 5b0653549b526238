#pragma once

#include "candidates/MemberDatabase.h"
#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"

#include <QString>

// The candidate fetch from the online member server: the connection to the
// site's member database there and the copy of its members into T609STUDENT.
namespace vendrel::candidates {

// The per-user value that remembers the last member server connected to.
inline const QString MemberServerRegistryValue =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\SQL SERVER");

// The member database of a site on the member server: the site code as a
// number followed by "CORVALE" ("0042" gives "42CORVALE").
QString memberDatabaseName(const QString& siteCode);

// True when the installation hosts this server (install.ini
// Server/HostedServers): only those get the installation's login.
bool isHostedServer(const QString& server);

struct MemberServerLogin
{
    QString server; // "host" or "host,port"
    QString user;   // for a server the installation does not host
    QString password;
};

// Opens the site's member database. A hosted server is opened with the
// installation's login; any other only with the login the operator gives
// (refused, without trying, when none is given).
Result<Connection> openMemberServer(const MemberServerLogin& login, const QString& siteCode);

struct FetchCounts
{
    int added = 0;
    int updated = 0;
};

// Writes the members into T609STUDENT in one transaction that holds the
// write lock: a member whose identifier a candidate holds updates that
// candidate's name, father, group and phone; any other becomes a candidate
// with the next ID. On failure the members before the failing one stay
// written and the error is returned.
Result<FetchCounts> storeMembers(const Connection& db, const std::vector<MemberRecord>& members,
                                 ProgressObserver& progress);

} // namespace vendrel::candidates
