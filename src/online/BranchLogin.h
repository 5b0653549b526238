#pragma once

#include "core/PanelPassword.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <vector>

// The online branch login of a reading station: the branches listed on the
// exchange server (T000MASTER rows with MSTID 100), the login as the
// branch's own server login, and the branch remembered for the data window.
namespace vendrel::online {

struct Branch
{
    qint64 id = 0;
    QString name;
};

// The branches a station may log into, by name; a row with ID 0 is never
// offered. Only ID and NAME are read, which is all the login that lists
// them (Credentials/ExchangeUser of a station) may read.
Result<std::vector<Branch>> listBranches(const Connection& server);

struct BranchLoginAnswer
{
    enum class Outcome
    {
        Accepted,
        WrongCode // the server refused the branch's login with this code (or the branch has none)
    };
    Outcome outcome = Outcome::WrongCode;
    Connection connection; // the branch's own connection, when accepted
};

// Logs a station into its branch: opens the exchange server of program
// setting 56 as the branch's own login (core/BranchRole.h) with the code
// typed, which the server checks as the login's password. An empty code is
// a wrong one, and is not sent. A failure other than a refused code (the
// server cannot be reached) is handed back as a failure.
Result<BranchLoginAnswer> logIntoBranch(qint64 branchId, const QString& code);

// Why a station could not open the exchange server, for the operator, when
// the reason is one the operator or the office can mend: a branch code the
// server refused (the office gave the branch a new one), the listing login
// refused, a login or program setting 56 missing. Empty for another failure.
QString exchangeFailureReason(const Error& failure);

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
