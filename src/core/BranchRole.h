#pragma once

#include "platform/Error.h"

#include <QString>

// Each branch of an exchange server logs in as a PostgreSQL login of its
// own, whose password is the branch's code: the server itself checks the
// code, knows from the login (session_user) which branch a connection
// serves, and keeps one branch's connections out of another's reach. The
// logins are named after the exchange database, so that two installations
// on one PostgreSQL server keep theirs apart.
namespace vendrel {

// The login of branch `branch` of the exchange database `exchangeDatabase`
// ("dezod15_branch_5"); a failure when the database's name cannot make a
// login name (letters, digits and _ only, at most 63 characters in all).
Result<QString> branchRoleName(const QString& exchangeDatabase, qint64 branch);
// The group every branch login of the exchange database belongs to, which
// holds the branches' rights on the queue ("dezod15_branches").
Result<QString> branchGroupRoleName(const QString& exchangeDatabase);
// The login a station lists the branches with, one of its own for each
// station ("dezod15_station_north1"): whoever holds one station's
// install.ini can use up or change that login, and no other station's.
Result<QString> stationRoleName(const QString& exchangeDatabase, const QString& station);

} // namespace vendrel
