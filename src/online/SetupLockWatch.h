#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The set-up's steps (prepare, a branch's or a station's login and code)
// change rows of the catalog and tables that the branches' and stations'
// logins can hold in a transaction they leave open (a no-op GRANT to
// themselves, their own ALTER ROLE, a read of the queue), and re-take the
// moment they are let go, from spare connections or by logging in again.
//
// While the set-up runs, a second connection of its login watches the
// set-up's own connection: when a step waits for a lock, the connections
// holding that lock (not those merely queued before it) are looked up, and
// when one belongs to a branch's login or a login that only lists the
// branches, every connection of that login is ended, idle ones first, so
// none is left to take the lock again; the step, already queued, gets it.
// An honest connection (one busy with a statement, or between two of its
// statements) is given HolderGrace before it is ended; a connection of the
// login whose code is being changed is ended at once. Nobody else's
// connection is touched.
//
// A login that logs in again the moment it is ended would take the lock
// again before the step gets it: so the login is shut (NOLOGIN) before its
// connections are ended, the shutting queued on its catalog row ahead of
// any new holder, and opened again once the step is done.
//
// A transaction a login of the branches' side prepared (PREPARE
// TRANSACTION, where the server allows it) outlives its connection and
// holds its locks until someone finishes it: the watch rolls it back, as
// the administrator acting as that login (only its owner or a superuser
// may).
namespace vendrel::online {

inline constexpr std::chrono::milliseconds IdleHolderGrace{200};
inline constexpr std::chrono::seconds HolderGrace{3};
// What every step of one set-up command may wait for locks, all together.
inline constexpr std::chrono::seconds SetupLockBound{60};

// The condition, on a pg_roles row r, of a login of the branches' side that
// the set-up's login may end: a member of the branches' group (1st bound
// value), the login whose code changes (2nd), or a login that may only list
// the branches (a station's listing login); never a superuser, a role the
// server itself made (pg_read_all_data and the like, which a superuser is a
// member of), the set-up's own login, or one the set-up's login is no
// member of.
QString branchSideLoginCondition();

class SetupLockWatch
{
public:
    // branchGroup: the group of the branches' logins; rotatedLogin: the
    // login whose code changes (may be empty).
    SetupLockWatch(const Connection& admin, QString branchGroup, QString rotatedLogin);
    ~SetupLockWatch();
    SetupLockWatch(const SetupLockWatch&) = delete;
    SetupLockWatch& operator=(const SetupLockWatch&) = delete;

    // How many connections of the rotated login the watch ended.
    int rotatedLoginEnded() const { return m_rotatedEnded; }
    // Logins whose connections the watch ended, for the administrator.
    QStringList loginsEnded() const;
    // Prepared transactions the watch rolled back, one line each.
    QStringList preparedRolledBack() const;

    // Before a step takes its locks: waits for the connections of the
    // branches' side that hold a lock on a table of the exchange or a change
    // not yet committed (a row of the catalog among them) to let go, and
    // ends them by the same rules as a holder the step waits for (idle in
    // their transaction after IdleHolderGrace, busy after HolderGrace), all
    // in the same time. A step that takes its locks right after holds none
    // while it waits, and keeps nobody else waiting; a holder that logs in
    // again meanwhile finds the step's locks queued before its own.
    // serverLockWait once the command's bound is used up.
    Status endHoldersFirst();

    // Runs a step as often as it runs into a lock wait, a deadlock or a
    // catalog row changed under it, until SetupLockBound is used up; the
    // step's connection waits for a lock as long as the bound leaves.
    Status run(const std::function<Status()>& step);

private:
    using Clock = std::chrono::steady_clock;
    struct Holder
    {
        int pid = 0;
        std::string login;
        bool idleInTransaction = false;
    };
    void watch();
    static QString idleGrace();
    // The holders due to be ended, by login; heldSince keeps when each was first seen.
    std::map<std::string, std::vector<int>> dueToEnd(const std::vector<Holder>& holders,
                                                     std::map<int, Clock::time_point>& heldSince) const;
    void noteEnded(const std::string& login, int ended);
    // Shuts the login (when it may log in) and then ends its connections
    // through endAll, so that none comes back; the shutting waits in the
    // queue of the login's catalog row while the holder is ended.
    void shutAndEnd(const std::string& login, const std::function<int()>& endAll);
    // Lets the logins shut by shutAndEnd log in again.
    void reopenShut();
    // Rolls back the prepared transactions of the branches' side's logins.
    void rollBackPrepared();
    // The watch's connection for shutting, opening and rolling back (under
    // m_shutMutex), opened on first use; connectTo opens one to another
    // database of the server as the set-up's login.
    struct PgConnection;
    PgConnection* openOwn();
    std::unique_ptr<PgConnection> connectTo(const std::string& database) const;

    Connection m_admin;
    std::vector<std::string> m_keys, m_values;
    int m_adminPid = 0;
    std::string m_group, m_rotated;
    std::chrono::steady_clock::time_point m_deadline;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rotatedEnded{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QStringList m_loginsEnded;
    QStringList m_rolledBack;
    std::mutex m_shutMutex;
    std::unique_ptr<PgConnection> m_own;
    std::vector<std::string> m_shut;
    std::thread m_thread;
};

} // namespace vendrel::online
