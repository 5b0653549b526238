#include "online/BranchLogin.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/LastSelections.h"
#include "core/StationBranch.h"
#include "online/ExchangeQueue.h"
#include "schema/server/ServerTables.h"

namespace vendrel::online {

Result<std::vector<Branch>> listBranches(const Connection& server)
{
    auto q = database().query(
        QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=100 AND ID<>0 ORDER BY NAME"), server);
    if (!q) return q.error();
    std::vector<Branch> branches;
    for (; !q->eof(); q->moveNext())
        branches.push_back({q->value(0).toLongLong(), q->value(1).toString()});
    return branches;
}

Result<BranchCodeCheck> checkBranchCode(const Connection& server, qint64 branchId, const QString& code)
{
    // An exchange server whose station logins may not read the codes does
    // the comparison in its own function.
    auto found =
        database().query(QStringLiteral("SELECT to_regprocedure(?) IS NOT NULL"), server,
                         {QString::fromLatin1(BranchCodeCheckFunction) + QStringLiteral("(bigint,text)")});
    if (!found) return found.error();
    if (found->eof()) return Error(-1, QString());
    const bool onServer = found->value(0).toBool();
    // The driver's message may quote the statement, never the values bound to it.
    if (onServer) {
        auto checked =
            database().query(QStringLiteral("SELECT %1(?, ?)").arg(QLatin1String(BranchCodeCheckFunction)),
                             server, {branchId, code});
        if (!checked) return checked.error();
        if (checked->eof()) return Error(-1, QString());
        const qint64 answer = checked->value(0).toLongLong();
        if (answer == 0) return BranchCodeCheck::UnknownBranch;
        return answer == 2 && !code.isEmpty() ? BranchCodeCheck::Accepted : BranchCodeCheck::WrongCode;
    }
    auto q = database().query(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN CRIT6=? THEN 1 ELSE 0 END) FROM "
                                             "T000MASTER WHERE MSTID=100 AND ID=? AND ID<>0"),
                              server, {code, branchId});
    if (!q) return q.error();
    if (q->eof() || q->value(0).toLongLong() == 0) return BranchCodeCheck::UnknownBranch;
    if (code.isEmpty()) return BranchCodeCheck::WrongCode;
    return q->value(1).toLongLong() > 0 ? BranchCodeCheck::Accepted : BranchCodeCheck::WrongCode;
}

Result<BranchLoginAnswer> logIntoBranch(const Connection& server, qint64 branchId, const QString& code)
{
    using Outcome = BranchLoginAnswer::Outcome;
    auto sessions = serverHasBranchSessions(server);
    if (!sessions) return sessions.error();
    if (*sessions) return loginToBranch(server, branchId, code);
    // A server set up before keeps working until its administrator runs the
    // set-up; till then the code travels as a value of the statement.
    logError(QStringLiteral("ONLINELOGIN"),
             Error(0, QStringLiteral("The exchange server %1 does not bind station logins to their branches: "
                                     "run scripts/server-setup prepare as the owner of its tables.")
                          .arg(server.source())));
    auto checked = checkBranchCode(server, branchId, code);
    if (!checked) return checked.error();
    BranchLoginAnswer out;
    out.outcome = *checked == BranchCodeCheck::Accepted        ? Outcome::Accepted
                  : *checked == BranchCodeCheck::UnknownBranch ? Outcome::UnknownBranch
                                                               : Outcome::WrongCode;
    return out;
}

void rememberBranch(const Branch& branch)
{
    rememberStationBranch({branch.id, branch.name});
}

namespace {

const QString LockoutSection = QStringLiteral("ONLINELOGIN");

} // namespace

BranchLoginLockout::BranchLoginLockout(QString settingsFile) : m_file(std::move(settingsFile))
{
    if (m_file.isEmpty()) return;
    bool counted = false;
    const int failures = readIniValue(LockoutSection, QStringLiteral("FAILURES"), m_file).toInt(&counted);
    const QDateTime last = QDateTime::fromString(
        readIniValue(LockoutSection, QStringLiteral("LASTFAILURE"), m_file), Qt::ISODateWithMs);
    if (!counted || failures <= 0 || !last.isValid()) return;
    m_failures = failures;
    m_lastFailure = last.toUTC();
}

int BranchLoginLockout::failures(const QDateTime& now) const
{
    if (m_failures <= 0) return 0;
    // A clock set back keeps the count rather than dropping it.
    const qint64 since = std::max<qint64>(0, m_lastFailure.msecsTo(now));
    return since < std::chrono::milliseconds(KeptFor).count() ? m_failures : 0;
}

std::chrono::milliseconds BranchLoginLockout::waitBeforeTry(const QDateTime& now) const
{
    const int counted = failures(now);
    if (counted == 0) return std::chrono::milliseconds(0);
    const qint64 since = std::max<qint64>(0, m_lastFailure.msecsTo(now));
    const qint64 left = PasswordAttempts::delayAfter(counted).count() - since;
    return std::chrono::milliseconds(std::max<qint64>(0, left));
}

int BranchLoginLockout::recordFailure(const QDateTime& now)
{
    m_failures = failures(now) + 1;
    m_lastFailure = now.toUTC();
    save();
    return m_failures;
}

void BranchLoginLockout::clear()
{
    m_failures = 0;
    m_lastFailure = QDateTime();
    save();
}

void BranchLoginLockout::save() const
{
    if (m_file.isEmpty()) return;
    writeIniValue(LockoutSection, QStringLiteral("FAILURES"), QString::number(m_failures), m_file);
    writeIniValue(LockoutSection, QStringLiteral("LASTFAILURE"),
                  m_lastFailure.isValid() ? m_lastFailure.toString(Qt::ISODateWithMs) : QString(), m_file);
}

Result<qint64> nextFormNumberAfterLogin(const Connection& server, qint64 branchId)
{
    auto queued = schema::serverTableExists(QStringLiteral("T617UPLOAD"), server);
    if (!queued) return queued.error();
    if (!*queued) return qint64(1);
    return nextFormNumber(server, branchId);
}

} // namespace vendrel::online
