#include "online/SetupLockWatch.h"

#include "core/Database.h"
#include "platform/Errors.h"

#include <QSqlDriver>

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <set>

namespace vendrel::online {

namespace {

using Clock = std::chrono::steady_clock;

// The SQL of the database layer (bound values as "?") for libpq ($1, $2, ...).
std::string numberedParameters(const QString& sql)
{
    std::string out;
    int n = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('?'))
            out += "$" + std::to_string(++n);
        else
            out += QString(c).toStdString();
    }
    return out;
}

// The connections holding a lock the set-up's connection (1st value) waits
// for, of the branches' side (2nd and 3rd, branchSideLoginCondition's); the
// 4th: how long a holder idle in its transaction is let be. A connection
// queued for the lock before the set-up's is no holder: it is let through,
// and ends by itself.
QString holdersSql()
{
    return QStringLiteral(
               "SELECT a.pid, a.usename::text, a.state LIKE 'idle in transaction%' AND clock_timestamp() - "
               "a.state_change > CAST(? AS interval) FROM pg_stat_activity a JOIN pg_roles r ON r.oid = "
               "a.usesysid WHERE a.pid IN (SELECT h.pid FROM pg_locks w JOIN pg_locks h ON h.granted AND "
               "h.pid <> w.pid AND h.locktype = w.locktype AND h.database IS NOT DISTINCT FROM w.database "
               "AND h.relation IS NOT DISTINCT FROM w.relation AND h.page IS NOT DISTINCT FROM w.page "
               "AND h.tuple IS NOT DISTINCT FROM w.tuple AND h.virtualxid IS NOT DISTINCT FROM w.virtualxid "
               "AND h.transactionid IS NOT DISTINCT FROM w.transactionid AND h.classid IS NOT DISTINCT FROM "
               "w.classid AND h.objid IS NOT DISTINCT FROM w.objid AND h.objsubid IS NOT DISTINCT FROM "
               "w.objsubid WHERE w.pid = CAST(? AS integer) AND NOT w.granted AND h.pid = ANY "
               "(pg_blocking_pids(CAST(? AS integer)))) AND ") +
           branchSideLoginCondition();
}

// The connections of the branches' side (1st and 2nd value) that hold
// anything the set-up may come to wait for (3rd: the idle grace, as above):
// a lock on a table of the exchange, or a change not yet committed (a row of
// the catalog among them: its own ALTER ROLE, a no-op GRANT to itself).
QString earlyHoldersSql()
{
    return QStringLiteral(
               "SELECT a.pid, a.usename::text, a.state LIKE 'idle in transaction%' AND clock_timestamp() - "
               "a.state_change > CAST(? AS interval) FROM pg_stat_activity a JOIN pg_roles r ON r.oid = "
               "a.usesysid WHERE a.pid <> pg_backend_pid() AND (a.backend_xid IS NOT NULL OR EXISTS "
               "(SELECT 1 FROM pg_locks l WHERE l.pid = a.pid AND l.granted AND l.locktype = 'relation' "
               "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
               "AND l.relation IN (SELECT t FROM unnest(ARRAY[to_regclass('t000master'), "
               "to_regclass('t617upload'), to_regclass('t617uploadpics'), to_regclass('t617branchrole')]) t "
               "WHERE t IS NOT NULL))) AND ") +
           branchSideLoginCondition();
}

// Whether the set-up's connection waits for a lock: the look at the lock
// table, which stops the server's lock manager a moment, only then.
const char* const WaitingSql =
    "SELECT 1 FROM pg_stat_activity WHERE pid = $1::integer AND wait_event_type = 'Lock'";

// Ends the connections of a login (1st value): first those that hold
// nothing the set-up waits for (2nd lists the holders), so that no spare is
// left to take the lock again when the holder goes, then the holders (3rd
// true). Each end is waited for (pg_terminate_backend's timeout).
const QString EndSql = QStringLiteral(
    "SELECT COUNT(*) FILTER (WHERE pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE "
    "usename = ? AND pid <> pg_backend_pid() AND (pid = ANY (CAST(? AS integer[]))) = CAST(? AS boolean)");

// "{1,2,3}"
QString pidList(const std::vector<int>& pids)
{
    QStringList list;
    for (int pid : pids)
        list << QString::number(pid);
    return QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}');
}

struct PgResult
{
    explicit PgResult(PGresult* r) : r(r) {}
    ~PgResult() { PQclear(r); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    bool ok() const
    {
        const ExecStatusType s = PQresultStatus(r);
        return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
    }
    PGresult* r;
};

// name as an identifier or a literal of the connection's server.
std::string escaped(PGconn* conn, const std::string& name, bool identifier)
{
    char* made = identifier ? PQescapeIdentifier(conn, name.c_str(), name.size())
                            : PQescapeLiteral(conn, name.c_str(), name.size());
    if (!made) return {};
    std::string out(made);
    PQfreemem(made);
    return out;
}

// The prepared transactions of the branches' side's logins (1st and 2nd
// value, branchSideLoginCondition's), in any database of the server.
QString preparedSql()
{
    return QStringLiteral(
               "SELECT p.gid, p.database::text, p.owner::text FROM pg_prepared_xacts p JOIN pg_roles "
               "r ON r.rolname = p.owner WHERE ") +
           branchSideLoginCondition() + QStringLiteral(" ORDER BY p.prepared");
}

bool retried(const Error& e)
{
    return errors::isServerLockWait(e) || e.description.contains(QLatin1String("deadlock detected")) ||
           e.description.contains(QLatin1String("tuple concurrently updated"));
}

} // namespace

QString branchSideLoginCondition()
{
    return QStringLiteral(
        "(NOT r.rolsuper AND r.oid >= 16384 AND r.rolname <> current_user AND pg_has_role(current_user, "
        "r.oid, "
        "'USAGE') AND "
        "(pg_has_role(r.oid, (SELECT g.oid FROM pg_roles g WHERE g.rolname = ?), 'MEMBER') OR r.rolname = "
        "? OR (has_column_privilege(r.oid, to_regclass('t000master'), 'name', 'SELECT') AND NOT "
        "has_table_privilege(r.oid, to_regclass('t617upload'), 'UPDATE') AND NOT pg_has_role(r.oid, "
        "(SELECT c.relowner FROM pg_class c WHERE c.oid = to_regclass('t617upload')), 'MEMBER'))))");
}

struct SetupLockWatch::PgConnection
{
    PGconn* conn = nullptr;
    PgConnection() = default;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection()
    {
        if (conn) PQfinish(conn);
    }
    bool ok() const { return conn && PQstatus(conn) == CONNECTION_OK; }
    bool run(const std::string& sql) const
    {
        PgResult r(PQexec(conn, sql.c_str()));
        return r.ok();
    }
    std::string quoted(const std::string& name) const { return escaped(conn, name, true); }
};

std::unique_ptr<SetupLockWatch::PgConnection> SetupLockWatch::connectTo(const std::string& database) const
{
    std::vector<const char*> keys, values;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        keys.push_back(m_keys[i].c_str());
        values.push_back(database.empty() || m_keys[i] != "dbname" ? m_values[i].c_str() : database.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    auto made = std::make_unique<PgConnection>();
    made->conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // No step of its own may wait without end on a row a holder keeps.
    if (!made->ok() || !made->run("SET lock_timeout = 3000")) return nullptr;
    return made;
}

SetupLockWatch::PgConnection* SetupLockWatch::openOwn()
{
    if (!m_own || !m_own->ok()) m_own = m_keys.empty() ? nullptr : connectTo({});
    return m_own.get();
}

void SetupLockWatch::shutAndEnd(const std::string& login, const std::function<int()>& endAll)
{
    std::lock_guard lock(m_shutMutex);
    PgConnection* own = nullptr;
    if (login != m_rotated && std::find(m_shut.begin(), m_shut.end(), login) == m_shut.end()) own = openOwn();
    bool sent = false;
    if (own) {
        const char* name[] = {login.c_str()};
        PgResult can(PQexecParams(own->conn, "SELECT rolcanlogin FROM pg_roles WHERE rolname = $1", 1,
                                  nullptr, name, nullptr, nullptr, 0));
        // Sent before the holder is ended: it waits in the queue of the
        // login's catalog row (when the holder has it) ahead of the holder's
        // next connection.
        if (can.ok() && PQntuples(can.r) == 1 && *PQgetvalue(can.r, 0, 0) == 't')
            sent = PQsendQuery(own->conn, ("ALTER ROLE " + own->quoted(login) + " NOLOGIN").c_str()) == 1;
    }
    int ended = endAll();
    if (sent) {
        bool shut = true;
        while (PGresult* r = PQgetResult(own->conn)) {
            shut = shut && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (shut) {
            m_shut.push_back(login);
            // What logged in again before the login was shut.
            ended += endAll();
        }
    }
    noteEnded(login, ended);
}

void SetupLockWatch::reopenShut()
{
    std::lock_guard lock(m_shutMutex);
    if (m_shut.empty()) return;
    PgConnection* own = openOwn();
    if (!own) return;
    std::vector<std::string> left;
    for (const std::string& login : m_shut)
        if (!own->run("ALTER ROLE " + own->quoted(login) + " LOGIN")) left.push_back(login);
    m_shut = left;
}

void SetupLockWatch::rollBackPrepared()
{
    std::lock_guard lock(m_shutMutex);
    PgConnection* own = openOwn();
    if (!own) return;
    const std::string sql = numberedParameters(preparedSql());
    const char* params[] = {m_group.c_str(), m_rotated.c_str()};
    PgResult found(PQexecParams(own->conn, sql.c_str(), 2, nullptr, params, nullptr, nullptr, 0));
    if (!found.ok()) return;
    const std::string here = PQdb(own->conn);
    for (int row = 0; row < PQntuples(found.r); ++row) {
        const std::string gid = PQgetvalue(found.r, row, 0), where = PQgetvalue(found.r, row, 1),
                          login = PQgetvalue(found.r, row, 2);
        std::unique_ptr<PgConnection> other;
        const PgConnection* target = own;
        if (where != here) {
            other = connectTo(where);
            target = other.get();
        }
        if (!target) continue;
        // Only the login that prepared it (or a superuser) may finish it:
        // the set-up's login acts as the branch's, whose member it is.
        const bool done = target->run("SET ROLE " + target->quoted(login)) &&
                          target->run("ROLLBACK PREPARED " + escaped(target->conn, gid, false));
        target->run("RESET ROLE");
        if (done) {
            std::lock_guard names(m_mutex);
            m_rolledBack << QStringLiteral("%1 of login %2 in database %3")
                                .arg(QString::fromStdString(gid), QString::fromStdString(login),
                                     QString::fromStdString(where));
        }
    }
}

QStringList SetupLockWatch::preparedRolledBack() const
{
    std::lock_guard lock(m_mutex);
    return m_rolledBack;
}

SetupLockWatch::SetupLockWatch(const Connection& admin, QString branchGroup, QString rotatedLogin)
    : m_admin(admin), m_group(branchGroup.toStdString()), m_rotated(rotatedLogin.toStdString()),
      m_deadline(Clock::now() + SetupLockBound)
{
    const QVariant handle = admin.database().driver() ? admin.database().driver()->handle() : QVariant();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    // The watch logs in as the set-up does, with the options its connection was opened with.
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (const PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val && *o->val) {
                m_keys.emplace_back(o->keyword);
                m_values.emplace_back(o->val);
            }
        PQconninfoFree(options);
    }
    m_adminPid = PQbackendPID(conn);
    if (m_keys.empty() || m_adminPid == 0) return;
    m_thread = std::thread([this] { watch(); });
}

SetupLockWatch::~SetupLockWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    reopenShut();
}

QStringList SetupLockWatch::loginsEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_loginsEnded;
}

void SetupLockWatch::watch()
{
    std::vector<const char*> keys, values;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        keys.push_back(m_keys[i].c_str());
        values.push_back(m_values[i].c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    struct Finish
    {
        PGconn* c;
        ~Finish() { PQfinish(c); }
    } finish{conn};
    if (PQstatus(conn) != CONNECTION_OK) return;

    const std::string pid = std::to_string(m_adminPid);
    const std::string idle = idleGrace().toStdString();
    const std::string holders = numberedParameters(holdersSql());
    const std::string end = numberedParameters(EndSql);
    std::map<int, Clock::time_point> heldSince;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        std::map<std::string, std::vector<int>> toEnd;
        const char* pidParam[] = {pid.c_str()};
        PgResult waiting(PQexecParams(conn, WaitingSql, 1, nullptr, pidParam, nullptr, nullptr, 0));
        if (!waiting.ok() && PQstatus(conn) != CONNECTION_OK) return;
        if (waiting.ok() && PQntuples(waiting.r) == 0)
            heldSince.clear();
        else {
            rollBackPrepared();
            const char* params[] = {idle.c_str(), pid.c_str(), pid.c_str(), m_group.c_str(),
                                    m_rotated.c_str()};
            PgResult held(PQexecParams(conn, holders.c_str(), 5, nullptr, params, nullptr, nullptr, 0));
            if (!held.ok() && PQstatus(conn) != CONNECTION_OK) return;
            std::vector<Holder> found;
            for (int row = 0; held.ok() && row < PQntuples(held.r); ++row)
                found.push_back({std::atoi(PQgetvalue(held.r, row, 0)), PQgetvalue(held.r, row, 1),
                                 *PQgetvalue(held.r, row, 2) == 't'});
            toEnd = dueToEnd(found, heldSince);
        }
        for (const auto& [login, pids] : toEnd) {
            const std::string list = pidList(pids).toStdString();
            shutAndEnd(login, [&, login = login] {
                int ended = 0;
                for (const char* holding : {"false", "true"}) {
                    const char* params[] = {login.c_str(), list.c_str(), holding};
                    PgResult done(PQexecParams(conn, end.c_str(), 3, nullptr, params, nullptr, nullptr, 0));
                    if (done.ok() && PQntuples(done.r) == 1) ended += std::atoi(PQgetvalue(done.r, 0, 0));
                }
                return ended;
            });
        }
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(15), [this] { return m_stop.load(); });
    }
}

QString SetupLockWatch::idleGrace()
{
    return QString::number(qint64(IdleHolderGrace.count())) + QStringLiteral(" milliseconds");
}

std::map<std::string, std::vector<int>>
SetupLockWatch::dueToEnd(const std::vector<Holder>& holders,
                         std::map<int, Clock::time_point>& heldSince) const
{
    const Clock::time_point now = Clock::now();
    std::map<int, Clock::time_point> seen;
    std::map<std::string, std::vector<int>> toEnd;
    for (const Holder& h : holders) {
        const auto first = heldSince.find(h.pid);
        seen[h.pid] = first == heldSince.end() ? now : first->second;
        if (h.login == m_rotated || h.idleInTransaction || now - seen[h.pid] >= HolderGrace)
            toEnd[h.login].push_back(h.pid);
    }
    heldSince = std::move(seen);
    return toEnd;
}

void SetupLockWatch::noteEnded(const std::string& login, int ended)
{
    if (login == m_rotated) m_rotatedEnded += ended;
    std::lock_guard names(m_mutex);
    if (ended > 0 && !m_loginsEnded.contains(QString::fromStdString(login)))
        m_loginsEnded << QString::fromStdString(login);
}

Status SetupLockWatch::endHoldersFirst()
{
    const QString group = QString::fromStdString(m_group), rotated = QString::fromStdString(m_rotated);
    std::map<int, Clock::time_point> heldSince;
    // The holders of the first look are waited for: one that logs in again
    // meanwhile queues behind the step's locks, which are taken at once.
    std::set<int> first;
    bool looked = false;
    rollBackPrepared();
    for (;;) {
        auto held = database().query(earlyHoldersSql(), m_admin, {idleGrace(), group, rotated});
        if (!held) return held.error();
        std::vector<Holder> found;
        for (; !held->eof(); held->moveNext()) {
            const int pid = held->value(0).toInt();
            if (!looked) first.insert(pid);
            if (first.count(pid))
                found.push_back({pid, held->value(1).toString().toStdString(), held->value(2).toBool()});
        }
        looked = true;
        database().closeRecordset(*held);
        if (found.empty()) return {};
        if (Clock::now() >= m_deadline) return errors::serverLockWait();
        for (const auto& [login, pids] : dueToEnd(found, heldSince)) {
            shutAndEnd(login, [&, login = login, pids = pids] {
                int ended = 0;
                for (const bool holding : {false, true}) {
                    auto done = database().query(EndSql, m_admin,
                                                 {QString::fromStdString(login), pidList(pids), holding});
                    if (done && !done->eof()) ended += done->value(0).toInt();
                }
                return ended;
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

Status SetupLockWatch::run(const std::function<Status()>& step)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        const qint64 wait = std::max<qint64>(100, left.count());
        // The step waits in the lock's queue while the watch ends the
        // holders: a place it kept is one no reconnecting holder takes.
        for (const QString& set : {QStringLiteral("SET lock_timeout = %1").arg(wait),
                                   QStringLiteral("SET statement_timeout = %1").arg(wait + 30000)})
            if (Status st = database().executeDirect(set, m_admin); !st) return st;
        rollBackPrepared();
        Status done = step();
        // Back to what the connection was opened with.
        for (const char* reset : {"RESET lock_timeout", "RESET statement_timeout"})
            database().executeDirect(QLatin1String(reset), m_admin);
        // The logins shut while the step waited may log in again.
        reopenShut();
        if (done.ok() || !retried(done.error()) || Clock::now() >= m_deadline) return done;
    }
}

} // namespace vendrel::online
