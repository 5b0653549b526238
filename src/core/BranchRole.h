#pragma once

#include "platform/Error.h"

#include <QString>

// Each branch of an exchange server logs in as a PostgreSQL login of its
// own, whose password is the branch's code: the server itself checks the
// code, knows from the login (session_user) which branch a connection
// serves, and keeps one branch's connections out of another's reach. The
// logins are named after the exchange database: its name in lower case, for
// the reader, and a short hash of its exact name, so that two installations
// on one PostgreSQL server keep theirs apart even when their databases'
// names differ only in case or in where their "_" stand.
namespace vendrel {

// The login of branch `branch` of the exchange database `exchangeDatabase`
// ("dezod15_912c5724_branch_5"); a failure when the database's name cannot
// make a login name (letters, digits and _ only, at most 63 characters).
Result<QString> branchRoleName(const QString& exchangeDatabase, qint64 branch);
// The group every branch login of the exchange database belongs to, which
// holds the branches' rights on the queue ("dezod15_912c5724_branches").
Result<QString> branchGroupRoleName(const QString& exchangeDatabase);
// The login a station lists the branches with, one of its own for each
// station ("dezod15_912c5724_station_north1"): whoever holds one station's
// install.ini can use up or change that login, and no other station's.
Result<QString> stationRoleName(const QString& exchangeDatabase, const QString& station);
// The login of an office station ("dezod15_912c5724_office_front"): it works
// the data database, collects every branch's forms and makes the program's
// own tables, but makes no login and changes none of the set-up's tables.
Result<QString> officeRoleName(const QString& exchangeDatabase, const QString& office);
// The group every office login of the exchange database belongs to, which
// holds the office's rights and owns the tables the office stations make
// ("dezod15_912c5724_offices").
Result<QString> officeGroupRoleName(const QString& exchangeDatabase);

// The names earlier versions gave a branch's login and the branches' group:
// the database's name in lower case before the ending ("dezod15_branch_5"),
// the same for two databases whose names differ in case alone.
Result<QString> formerBranchRoleName(const QString& exchangeDatabase, qint64 branch);
Result<QString> formerBranchGroupRoleName(const QString& exchangeDatabase);

// The note (the role's comment) the set-up gives every login it makes for
// the exchange database: a login of that name without it belongs to another
// installation, or was made by hand, and is never taken over. Only a login
// that may make logins can change a role's comment.
QString exchangeLoginMark(const QString& exchangeDatabase);

} // namespace vendrel
