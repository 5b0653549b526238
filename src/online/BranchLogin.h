#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <vector>

// The online branch login of a reading station: the branches listed on the
// exchange server (T000MASTER rows with MSTID 100), the check of a branch
// code on the server, and the branch remembered for the data window.
namespace vendrel::online {

struct Branch
{
    qint64 id = 0;
    QString name;
};

// The branches a station may log into, by name; a row with ID 0 is never offered.
// Only ID and NAME are read: the codes stay on the server.
Result<std::vector<Branch>> listBranches(const Connection& server);

enum class BranchCodeCheck
{
    Accepted,
    UnknownBranch, // no such branch row (any more)
    WrongCode      // the code differs (letter case counts), or is empty
};

// Compares the typed code with the branch's CRIT6 on the server, as a bound
// value; the code is never logged. An empty code never logs in.
Result<BranchCodeCheck> checkBranchCode(const Connection& server, qint64 branchId, const QString& code);

// Keeps the branch in the per-user values INSTID and INSTNM, scrambled, for
// the data window to read back (stationBranchId).
void rememberBranch(const Branch& branch);

// What a successful login sets up: the branch remembered and the station's
// next form number (GNEXTFRMID) from the branch's queued forms, 1 when the
// queue has none or does not exist yet.
Result<qint64> nextFormNumberAfterLogin(const Connection& server, qint64 branchId);

} // namespace vendrel::online
