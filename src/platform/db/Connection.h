#pragma once

#include "platform/Error.h"
#include "platform/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

namespace vendrel {

// The SQL engine behind a connection. The Access and Compact files of the
// program are SQLite files; the server kind is PostgreSQL.
enum class SqlEngine
{
    None,
    Sqlite,
    Postgres
};

// How long a server connection waits for a lock another connection holds
// (lock_timeout) and lets one statement run (statement_timeout): nothing
// another login holds keeps this one waiting without end. The exchange
// server answers small statements; the data database also runs a test's
// calculation, which may take up to the hour a command is given there, and
// its transactions wait for each other's write lock.
struct ServerTimeouts
{
    std::chrono::seconds lockWait{60};
    std::chrono::seconds statement{3600};

    static ServerTimeouts dataDatabase() { return {}; }
    static ServerTimeouts exchange() { return {std::chrono::seconds(5), std::chrono::seconds(30)}; }
};

// How a server connection is protected on the network: libpq's sslmode
// (empty: libpq's default) and the file of the certificate authority the
// server's certificate must come from (sslrootcert). With TLS required
// (require, verify-ca, verify-full) the connection also requires SCRAM with
// channel binding: a server that asks for the password in clear, or that
// does not hold the login's check value, is refused before the password
// (or anything derived from it) is sent.
struct ServerTls
{
    QString mode;
    QString rootCertificate;

    bool required() const;
    // The libpq connection options, or the reason they cannot be given.
    Result<QString> connectOptions() const;
};

// A shared handle on one open database connection. Copies refer to the same
// connection; close() closes it for every copy.
class Connection
{
public:
    Connection() = default;

    // Opens (or creates, when createIfMissing) an SQLite file. Unless
    // markInUse is off, the connection marks the file as in use (FileUseLock)
    // for as long as it is open, so that no station replaces it meanwhile.
    static Connection openSqlite(const QString& filePath, QString* errorText = nullptr,
                                 bool createIfMissing = false, bool markInUse = true);
    // Opens a PostgreSQL database. The host may carry a port as "host,port" or
    // "host:port". The timeouts are set on the connection, and again whenever
    // it is opened again.
    static Connection openPostgres(const QString& host, const QString& database, const QString& user,
                                   const QString& password, QString* errorText = nullptr,
                                   int connectTimeoutSeconds = 30,
                                   ServerTimeouts timeouts = ServerTimeouts::dataDatabase(),
                                   const ServerTls& tls = {});

    bool isValid() const { return d != nullptr; }
    bool isOpen() const;
    SqlEngine engine() const;
    bool isServer() const { return engine() == SqlEngine::Postgres; }
    QSqlDatabase database() const;
    QString name() const;
    // The file of an SQLite connection, or "host/database" of a server
    // connection ("host:port/database" when a port was given).
    QString source() const;
    void close();
    // The connection's file is a private copy: it goes, with its companions,
    // when the connection is closed or its last copy goes.
    void removeFileWhenClosed() const;

    // Transactions nest: the outermost is a real transaction, inner ones are
    // savepoints, so a statement that runs "in a transaction of its own"
    // inside a caller's transaction can fail alone without ending the
    // caller's.
    //
    // With immediate, an outermost transaction takes the database's write
    // lock at once (SQLite "BEGIN IMMEDIATE"; on the server the "write" row
    // of the database's lock table, see lockServerRow), so that two stations
    // cannot both read and then write the same state. Inside a transaction it
    // is an ordinary savepoint.
    bool beginTransaction(bool immediate = false);
    bool commitTransaction();
    bool rollbackTransaction();
    int transactionDepth() const;
    // Why the last begin, commit or rollback failed. A commit sent when the
    // connection broke off gives errors::outcomeUnknown, one whose connection
    // was gone before errors::lostBeforeCommit (as sqlError reads them).
    QSqlError transactionError() const;

    // A server connection that the server dropped (a restart, a pulled
    // cable) while no transaction was open on it is opened again, with the
    // same login, and the step set by setReopenStep runs on it. With
    // DropCheck::Probe an open connection is asked whether it still answers;
    // with OnlyIfClosed only one the driver closed counts as dropped. Gives
    // true when the connection was opened again, false when it was not
    // dropped (or is no server connection, was closed on purpose or is inside
    // a transaction), and errors::serverUnreachable when it could not be
    // opened again.
    enum class DropCheck
    {
        OnlyIfClosed,
        Probe
    };
    Result<bool> reopenIfDropped(DropCheck check) const;
    // What a reopened connection must do before it is used again (open a
    // session the old one held).
    void setReopenStep(std::function<Status(const Connection&)> step) const;

    bool operator==(const Connection& o) const { return d == o.d; }

private:
    enum class TransactionEnd
    {
        Commit,
        Rollback
    };
    bool endTransaction(TransactionEnd end);

    struct Data;
    std::shared_ptr<Data> d;
};

// Runs attempt; when it fails on a server connection that turns out to have
// been dropped outside any transaction, opens the connection again once and
// runs attempt again. A connection that cannot be opened again gives
// errors::serverUnreachable instead of the attempt's failure. The attempt
// must be one that a dropped connection leaves undone (a read, or a write
// in a transaction of its own): a failure whose outcome is unknown
// (errors::outcomeUnknown) is handed back, never tried again.
template <typename R> R withReopenOnce(const Connection& conn, const std::function<R()>& attempt)
{
    if (auto closed = conn.reopenIfDropped(Connection::DropCheck::OnlyIfClosed); !closed)
        return R(closed.error());
    R first = attempt();
    if (first.ok() || !conn.isServer() || conn.transactionDepth() > 0 ||
        errors::isOutcomeUnknown(first.error()))
        return first;
    auto reopened = conn.reopenIfDropped(Connection::DropCheck::Probe);
    if (!reopened) return R(reopened.error());
    return *reopened ? attempt() : first;
}

// For an action about to use the connection: a server connection that the
// driver closed when the server dropped it is opened again (once), and a
// connection that is not open fails (errors::objectClosed, or
// errors::serverUnreachable when opening it again failed).
Status readyForUse(const Connection& db);

// The lock table of a server database. Each row is a lock that a
// transaction takes with SELECT ... FOR UPDATE and holds until it ends:
// "write" is the database's write lock (every immediate transaction takes
// it), other rows guard one piece of work (the making of one table). The
// server lets only logins with UPDATE on the table take a row, and the
// table's maker gives that to nobody: a branch's login, which could take any
// advisory lock it liked, cannot hold these and keep the office waiting.
inline const QString ServerLockTable = QStringLiteral("t000writelock");

// Makes the lock table when the database has none yet (with its "write"
// row), in a transaction of its own unless one is open; as the login that
// makes the database's tables.
Status ensureServerLockTable(const Connection& db);

// Takes the row `key` of the lock table for the rest of the connection's
// open transaction, waiting at most the connection's lock timeout; a
// missing row is made first. A login without UPDATE on the table is refused.
Status lockServerRow(const Connection& db, const QString& key);

// Runs one statement on a query, binding params to its "?" placeholders.
// Statements without values are run directly: the server cannot prepare DDL.
bool runQuery(QSqlQuery& query, const QString& sql, const QVariantList& params = {});

// The driver's error as the program's error value.
Error sqlError(const QSqlError& e);
// The error of a statement that failed on the connection: the driver's, or,
// where the driver gives no reason, that the connection is gone (it closes
// a connection the server has dropped) or that none was given.
Error statementError(const QSqlError& e, const Connection& db);

// The column names of an SQLite table in their order; none for a table that
// does not exist.
Result<QStringList> sqliteColumnNames(const Connection& db, const QString& table);

// Parses "host", "host,port" or "host:port"; port 0 when none is given.
void splitHostPort(const QString& server, QString* host, int* port);

} // namespace vendrel
