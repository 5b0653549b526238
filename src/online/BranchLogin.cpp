/*
 * Logs into a branch on the exchange server, explains in plain words why a connection failed, and
 * counts failed logins so that further tries can be delayed. Listing the branches and finding the
 * next form number work on a connection from the caller; logIntoBranch() opens one itself and
 * hands it back in its answer. BranchLoginLockout keeps its count in an INI file, or just in
 * memory when it has no file name, and takes the current time from the caller.
 */
#include "online/BranchLogin.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/LastSelections.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "core/StationBranch.h"
#include "online/ExchangeQueue.h"
#include "platform/Errors.h"
#include "platform/ProgramSettingIds.h"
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

// There are three endings: an accepted login carries the open connection, an empty or refused code
// gives the answer as constructed, and other failures come back as an Error, so an unreachable
// server is not taken for a wrong code. An empty code does not contact the server.
Result<BranchLoginAnswer> logIntoBranch(qint64 branchId, const QString& code)
{
    BranchLoginAnswer answer;
    if (code.isEmpty()) return answer;
    const StationBranchLogin login{branchId, code};
    ConnectionTarget request;
    auto server = database().openExchangeServer(request, &login);
    if (server) {
        answer.outcome = BranchLoginAnswer::Outcome::Accepted;
        answer.connection = *server;
        return answer;
    }
    // The server says the same for a wrong code and for a branch without a
    // login, and tells nothing more; its message is the driver's.
    if (server.error().description.contains(QLatin1String("password authentication failed"))) return answer;
    return server.error();
}

// The cases are tried in turn and the first match supplies the text. An empty result means the
// failure was not recognised, so the caller has no explanation to show.
QString exchangeFailureReason(const Error& failure)
{
    const RunState& rs = runState();
    const QString& said = failure.description;
    if (said.contains(QLatin1String("password authentication failed"))) {
        if (rs.install.station && rs.stationBranchLogin)
            return QStringLiteral(
                "The server refused the branch code: the office may have given the branch a "
                "new one. Ask the office for the new code and log into the branch again.");
        return QStringLiteral(
            "The server refused the login that lists the branches (Credentials/ExchangeUser "
            "and ExchangePassword of install.ini, or the login in program setting 56).");
    }
    // Turns the message into a sentence: "credentials missing in x" becomes "Credentials missing
    // in x."
    if (said.startsWith(QLatin1String("credentials missing")))
        return said.left(1).toUpper() + said.mid(1) + '.';
    // A station's Settings are the office's to change.
    const QString settingTo =
        rs.install.station ? QStringLiteral("the office sets it") : QStringLiteral("set it in Settings");
    const QString noServer =
        QStringLiteral("No exchange server is set (program setting 56, SQL SERVER "
                       "CREDENTIALS): %1 to the exchange server (such as db.school.lan:5432).")
            .arg(settingTo);
    if (failure.number == errors::noCurrentRecord().number ||
        said == QLatin1String("SQL SERVER CREDENTIALS ARE MISSING!"))
        return noServer;
    // The value a new data database is made with names no server of the school.
    auto setting = ProgramSettings(rs.dataConnection).loginValue(settings::ExchangeServerLogin);
    if (setting && setting->has_value()) {
        // "PC1, USERNAME, PASSWORD" matches after trimming; the first item, the machine's name, is
        // not compared.
        const QStringList items = (*setting)->toString().split(QLatin1Char(','));
        if (items.size() >= 3 && items[1].trimmed() == QLatin1String("USERNAME") &&
            items[2].trimmed() == QLatin1String("PASSWORD"))
            return QStringLiteral("Program setting 56 (SQL SERVER CREDENTIALS) still holds the value a new "
                                  "data database is made "
                                  "with (this machine's name, USERNAME, PASSWORD), which names no exchange "
                                  "server of the school: "
                                  "%1 to the exchange server (such as db.school.lan:5432).")
                .arg(settingTo);
    }
    return {};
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
    // Count and time are taken together or not at all: a count of 3 without a readable time cannot
    // be aged, so it is ignored.
    if (!counted || failures <= 0 || !last.isValid()) return;
    m_failures = failures;
    m_lastFailure = last.toUTC();
}

// The count does not fade step by step: it holds in full until KeptFor has passed since the last
// failure, then reads as 0.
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
    // With a delay of 30000 ms and 12000 ms gone, 18000 remain; once the delay has passed, the
    // difference is negative and becomes 0 below.
    const qint64 left = PasswordAttempts::delayAfter(counted).count() - since;
    return std::chrono::milliseconds(std::max<qint64>(0, left));
}

int BranchLoginLockout::recordFailure(const QDateTime& now)
{
    // failures(now) must be read before the time is overwritten, or an expired count would look
    // fresh. After expiry the new count is 1.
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
    // The time is held in UTC, so its text ends in Z and reads back as the same instant whatever
    // the local zone. After clear() an empty text is written, and the constructor then starts with
    // no failures.
    writeIniValue(LockoutSection, QStringLiteral("LASTFAILURE"),
                  m_lastFailure.isValid() ? m_lastFailure.toString(Qt::ISODateWithMs) : QString(), m_file);
}

Result<qint64> nextFormNumberAfterLogin(const Connection& server, qint64 branchId)
{
    auto queued = schema::serverTableExists(QStringLiteral("T617UPLOAD"), server);
    if (!queued) return queued.error();
    // Without the upload table there are no queued forms to number after, so the first number is
    // 1.
    if (!*queued) return qint64(1);
    return nextFormNumber(server, branchId);
}

} // namespace vendrel::online
