#pragma once

#include "core/BranchSession.h"
#include "core/PanelPassword.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <QString>

#include <chrono>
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

// The server function an administrator may give the exchange server so
// that station logins need no right to read CRIT6 (see the README):
// branch_code_check(branch bigint, code text) gives 0 for no such branch,
// 1 for a wrong code and 2 for the right one.
inline constexpr const char* BranchCodeCheckFunction = "branch_code_check";

// Compares the typed code with the branch's CRIT6 on the server, as a bound
// value, through the server function when the server has one; the code is
// never logged. An empty code never logs in.
Result<BranchCodeCheck> checkBranchCode(const Connection& server, qint64 branchId, const QString& code);

// Logs a station into its branch with the code typed: through a branch
// session when the exchange server binds station logins to branches (its
// set-up made branch_login_begin; core/BranchSession.h), which opens the
// session on this connection and gives the key for later connections;
// otherwise, on a server set up before, by checkBranchCode. An empty code
// never logs in and is not sent.
Result<BranchLoginAnswer> logIntoBranch(const Connection& server, qint64 branchId, const QString& code);

// Keeps the branch with the program folder (INSTID and INSTNM of its
// Config.ini, scrambled), for the data window to read back (stationBranchId).
void rememberBranch(const Branch& branch);

// The refused branch codes of a station, kept with its program folder (the
// section ONLINELOGIN of its Config.ini) so that neither a new login dialog
// nor a restart starts the count again. Each refusal holds back the next try
// longer (PasswordAttempts::delayAfter); from the fifth on every refusal
// closes the dialog. The count is forgotten 15 minutes after the last
// refusal, or at a successful login. Without a file the count lasts as long
// as the object.
class BranchLoginLockout
{
public:
    static constexpr int MaxFailures = PasswordAttempts::MaxFailures;
    static constexpr std::chrono::minutes KeptFor{15};

    // Reads the count kept in the file (Config.ini of the program folder).
    explicit BranchLoginLockout(QString settingsFile);

    // The refusals that count at `now`.
    int failures(const QDateTime& now) const;
    // What is left at `now` of the wait after the last refusal.
    std::chrono::milliseconds waitBeforeTry(const QDateTime& now) const;
    // Counts a refusal at `now` and keeps it; gives the refusals counted.
    int recordFailure(const QDateTime& now);
    // A successful login: nothing is held back any more.
    void clear();

private:
    void save() const;

    QString m_file;
    int m_failures = 0;
    QDateTime m_lastFailure; // UTC
};

// What a successful login sets up: the branch remembered and the station's
// next form number (nextFormId) from the branch's queued forms, 1 when the
// queue has none or does not exist yet.
Result<qint64> nextFormNumberAfterLogin(const Connection& server, qint64 branchId);

} // namespace vendrel::online
