#include "platform/db/Connection.h"

#include "platform/RegularFile.h"

#include "platform/Errors.h"

#include "platform/db/FileUseLock.h"
#include "platform/db/SqlDialect.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>

namespace vendrel {

struct Connection::Data
{
    QString name;
    SqlEngine engine = SqlEngine::None;
    QString source;
    int txDepth = 0;
    QSqlError txError; // why the last begin, commit or rollback failed
    bool closedOnPurpose = false;
    ServerTimeouts timeouts;
    std::function<Status(const Connection&)> reopenStep;
    FileUseLock inUse;
    bool removeFile = false;

    void removeCopy()
    {
        if (!removeFile) return;
        removeFile = false;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(source + QLatin1String(suffix));
    }

    ~Data()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid()) db.close();
        }
        QSqlDatabase::removeDatabase(name);
        removeCopy();
    }
};

namespace {

// The station's own time zone, in which the server gives and takes the
// times the program reads and writes (a queued form's time): a zone's name
// of the system's zone database, which the server shares; UTC when the
// station's zone has no such name.
QString stationTimeZone()
{
    static const QString zone = [] {
        const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
        return plain.match(id).hasMatch() ? id : QStringLiteral("UTC");
    }();
    return zone;
}

// The session settings the program's statements rely on, sent with the
// login: settings given at login override the defaults a login (ALTER ROLE
// ... SET, which every login may do to itself) or the database sets, so no
// login changes where the program's tables are found, whether it may
// write, how long it waits, or in which zone and style the times it writes
// are taken. libpq's quoting: the value in single quotes;
// the server splits it at blanks, a backslash keeps one.
QString pinnedSessionOptions(const ServerTimeouts& timeouts)
{
    return QStringLiteral(
               "options='-c search_path=\"$user\",public -c default_transaction_read_only=off "
               "-c default_transaction_isolation=read\\\\ committed -c standard_conforming_strings=on "
               "-c lock_timeout=%1s -c statement_timeout=%2s -c TimeZone=%3 -c DateStyle=ISO,MDY'")
        .arg(timeouts.lockWait.count())
        .arg(timeouts.statement.count())
        .arg(stationTimeZone());
}

// One of the program's own errors as a transaction error (sqlError reads it back).
QSqlError asTransactionError(const Error& e)
{
    return QSqlError(QString(), e.description, QSqlError::TransactionError, QString::number(e.number));
}

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("vendrel-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

const QString WriteLockRow = QStringLiteral("write");

// Takes a row of the lock table inside the open transaction; the row is
// made when missing (a concurrent maker's row is waited for, then taken).
bool takeLockRow(QSqlDatabase& db, const QString& key, QSqlError* error)
{
    QSqlQuery q(db);
    // The write lock, taken by every immediate transaction, goes in one
    // round trip: its key is no one's input.
    const bool written = key == WriteLockRow;
    const QString value = written ? QStringLiteral("'%1'").arg(WriteLockRow) : QStringLiteral("?");
    const QVariantList params = written ? QVariantList() : QVariantList{key};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!runQuery(
                q,
                QStringLiteral("SELECT name FROM %1 WHERE name = %2 FOR UPDATE").arg(ServerLockTable, value),
                params)) {
            *error = q.lastError();
            return false;
        }
        if (q.next()) return true;
        if (!runQuery(q,
                      QStringLiteral("INSERT INTO %1 (name) VALUES (%2) ON CONFLICT (name) DO NOTHING")
                          .arg(ServerLockTable, value),
                      params)) {
            *error = q.lastError();
            return false;
        }
    }
    *error =
        QSqlError(QString(), QStringLiteral("The row %1 of %2 could not be made.").arg(key, ServerLockTable),
                  QSqlError::TransactionError);
    return false;
}

bool isMissingTable(const QSqlError& e)
{
    return e.nativeErrorCode() == QLatin1String("42P01");
}

// A login refused the lock is told what it lacks, not just "permission denied".
QSqlError explainedLockError(const QSqlError& e)
{
    if (e.nativeErrorCode() != QLatin1String("42501")) return e;
    return asTransactionError(Error(
        -1, QStringLiteral("This login may not take the database's write lock: it needs UPDATE on %1, which "
                           "the server's set-up gives to the owner and to a collecting login (--collector).")
                .arg(ServerLockTable)));
}

Status makeLockTable(QSqlDatabase& db, bool ownTransaction)
{
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name text PRIMARY KEY)").arg(ServerLockTable),
        // Nobody else may take these locks, whatever default rights the schema gives.
        QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(ServerLockTable),
        QStringLiteral("INSERT INTO %1 (name) VALUES ('%2') ON CONFLICT (name) DO NOTHING")
            .arg(ServerLockTable, WriteLockRow)};
    if (ownTransaction && !db.transaction()) return sqlError(db.lastError());
    QSqlQuery q(db);
    for (const QString& sql : statements) {
        if (q.exec(sql)) continue;
        const QSqlError e = q.lastError();
        if (ownTransaction) db.rollback();
        // Another station made it at the same moment: it is there now. The
        // server says so as a taken name of the table, of its row type
        // ("type ... already exists") or of its key's index.
        const QString code = e.nativeErrorCode();
        if (ownTransaction && (code == QLatin1String("23505") || code == QLatin1String("42P07") ||
                               code == QLatin1String("42710")))
            return {};
        return sqlError(e);
    }
    if (ownTransaction && !db.commit()) return sqlError(db.lastError());
    return {};
}
} // namespace

Status ensureServerLockTable(const Connection& db)
{
    if (!db.isServer()) return {};
    if (!db.isOpen()) return errors::objectClosed();
    QSqlDatabase raw = db.database();
    {
        QSqlQuery q(raw);
        if (!runQuery(q, QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {ServerLockTable}))
            return statementError(q.lastError(), db);
        if (q.next() && q.value(0).toBool()) return {};
    }
    return makeLockTable(raw, db.transactionDepth() == 0);
}

Status lockServerRow(const Connection& db, const QString& key)
{
    if (!db.isServer()) return {};
    if (db.transactionDepth() == 0)
        return Error(-1, QStringLiteral("A lock row is taken inside a transaction only."));
    QSqlDatabase raw = db.database();
    QSqlError failure;
    if (takeLockRow(raw, key, &failure)) return {};
    return statementError(explainedLockError(failure), db);
}

bool runQuery(QSqlQuery& query, const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) return query.exec(sql);
    if (!query.prepare(sql)) return false;
    for (const QVariant& p : params)
        query.addBindValue(p);
    return query.exec();
}

Result<QStringList> sqliteColumnNames(const Connection& db, const QString& table)
{
    QSqlQuery q(db.database());
    if (!runQuery(q, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
        return sqlError(q.lastError());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    if (q.lastError().isValid()) return sqlError(q.lastError());
    return names;
}

Error sqlError(const QSqlError& e)
{
    // The server's own codes for the limits every connection sets.
    if (e.nativeErrorCode() == QLatin1String("55P03")) return errors::serverLockWait();
    if (e.nativeErrorCode() == QLatin1String("57014")) return errors::serverStatementTimeout();
    bool ok = false;
    int n = e.nativeErrorCode().toInt(&ok);
    QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    // The server driver ends its text with the error's code in parentheses,
    // empty when the connection broke: the code is given on its own.
    const QString codeTail = QLatin1Char('(') + e.nativeErrorCode() + QLatin1Char(')');
    text = text.trimmed();
    if (text.endsWith(codeTail)) text.chop(codeTail.size());
    // The server quotes the statement's line after its message: the
    // operator is told what failed, not shown the SQL.
    if (const int quoted = text.indexOf(QLatin1String("\nLINE ")); quoted > 0) text.truncate(quoted);
    if (!ok) {
        n = -1;
        if (!e.nativeErrorCode().isEmpty()) text = e.nativeErrorCode() + QStringLiteral(": ") + text;
    }
    return Error(n, text.trimmed());
}

Error statementError(const QSqlError& e, const Connection& db)
{
    Error error = sqlError(e);
    if (!error.description.isEmpty()) return error;
    if (!db.isOpen()) return errors::connectionLost();
    return Error(error.number, QStringLiteral("The database gave no reason for the failure."));
}

Status readyForUse(const Connection& db)
{
    if (auto reopened = db.reopenIfDropped(Connection::DropCheck::OnlyIfClosed); !reopened)
        return reopened.error();
    if (!db.isOpen()) return errors::objectClosed();
    return {};
}

void splitHostPort(const QString& server, QString* host, int* port)
{
    QString s = server.trimmed();
    *port = 0;
    int sep = s.lastIndexOf(QLatin1Char(','));
    if (sep < 0) sep = s.lastIndexOf(QLatin1Char(':'));
    if (sep > 0) {
        bool ok = false;
        int p = s.mid(sep + 1).trimmed().toInt(&ok);
        if (ok) {
            *port = p;
            s = s.left(sep).trimmed();
        }
    }
    *host = s;
}

Connection Connection::openSqlite(const QString& filePath, QString* errorText, bool createIfMissing,
                                  bool markInUse)
{
    if (!createIfMissing && !QFileInfo::exists(filePath)) {
        if (errorText) *errorText = QStringLiteral("File not found: %1").arg(filePath);
        return {};
    }
    // A pipe would keep the open waiting and a device would be read without
    // end; neither is a database.
    if (Status regular = refuseSpecialFile(filePath); !regular) {
        if (errorText) *errorText = regular.error().description;
        return {};
    }
    auto data = std::make_shared<Data>();
    if (markInUse && filePath != QLatin1String(":memory:")) {
        // A compaction holds the file for a few seconds at most: wait for it.
        // Any other failure (a missing or unusable folder) is reported at once.
        for (int attempt = 0; attempt < 200; ++attempt) {
            data->inUse = FileUseLock::acquire(filePath, FileUseLock::Mode::Shared);
            if (data->inUse.held() || !data->inUse.heldElsewhere()) break;
            QThread::msleep(50);
        }
        if (!data->inUse.held()) {
            if (errorText)
                *errorText =
                    data->inUse.heldElsewhere()
                        ? QStringLiteral("The file %1 is being replaced by another station; try again.")
                              .arg(filePath)
                        : data->inUse.failure();
            return {};
        }
    }
    data->name = nextConnectionName();
    data->engine = SqlEngine::Sqlite;
    data->source = filePath;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), data->name);
        db.setDatabaseName(filePath);
        // Several stations may share one data folder: wait for a lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            if (errorText) *errorText = db.lastError().text();
            return {};
        }
        SqlDialect::prepareConnection(db, SqlEngine::Sqlite);
    }
    Connection c;
    c.d = std::move(data);
    return c;
}

bool ServerTls::required() const
{
    const QString m = mode.trimmed();
    return m == QLatin1String("require") || m == QLatin1String("verify-ca") ||
           m == QLatin1String("verify-full");
}

Result<QString> ServerTls::connectOptions() const
{
    QStringList options;
    const QString m = mode.trimmed();
    if (!m.isEmpty()) {
        static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                       QStringLiteral("prefer"),    QStringLiteral("require"),
                                       QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
        if (!modes.contains(m))
            return Error(
                -1,
                QStringLiteral("\"%1\" is no sslmode (one of %2).").arg(m, modes.join(QStringLiteral(", "))));
        options << QStringLiteral("sslmode=") + m;
    }
    const QString root = rootCertificate.trimmed();
    if (!root.isEmpty()) {
        // The driver reads ";" as the end of an option.
        if (root.contains(QLatin1Char(';')))
            return Error(-1, QStringLiteral("The certificate file's name %1 holds a \";\", which the server "
                                            "driver cannot pass on: rename the file.")
                                 .arg(root));
        QString quoted = root;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        options << QStringLiteral("sslrootcert='%1'").arg(quoted);
    }
    if (required()) options << QStringLiteral("channel_binding=require");
    return options.join(QLatin1Char(' '));
}

Connection Connection::openPostgres(const QString& server, const QString& database, const QString& user,
                                    const QString& password, QString* errorText, int connectTimeoutSeconds,
                                    ServerTimeouts timeouts, const ServerTls& tls)
{
    auto tlsOptions = tls.connectOptions();
    if (!tlsOptions) {
        if (errorText) *errorText = tlsOptions.error().description;
        return {};
    }
    auto data = std::make_shared<Data>();
    data->name = nextConnectionName();
    data->engine = SqlEngine::Postgres;
    data->timeouts = timeouts;
    QString host;
    int port = 0;
    splitHostPort(server, &host, &port);
    if (host.isEmpty()) host = QStringLiteral("127.0.0.1");
    // Two servers of one host differ by their port alone.
    data->source =
        (port > 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host) + QLatin1Char('/') + database;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), data->name);
        db.setHostName(host);
        if (port > 0) db.setPort(port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        QString options =
            QStringLiteral("connect_timeout=%1 ").arg(connectTimeoutSeconds) + pinnedSessionOptions(timeouts);
        if (!tlsOptions->isEmpty()) options += QLatin1Char(' ') + *tlsOptions;
        db.setConnectOptions(options);
        if (!db.open()) {
            if (errorText) *errorText = db.lastError().text();
            return {};
        }
        SqlDialect::prepareConnection(db, SqlEngine::Postgres);
    }
    Connection c;
    c.d = std::move(data);
    return c;
}

bool Connection::isOpen() const
{
    return d && QSqlDatabase::database(d->name, false).isOpen();
}

SqlEngine Connection::engine() const
{
    return d ? d->engine : SqlEngine::None;
}

QSqlDatabase Connection::database() const
{
    return d ? QSqlDatabase::database(d->name, false) : QSqlDatabase();
}

QString Connection::name() const
{
    return d ? d->name : QString();
}

QString Connection::source() const
{
    return d ? d->source : QString();
}

void Connection::close()
{
    if (d) {
        d->closedOnPurpose = true;
        QSqlDatabase db = QSqlDatabase::database(d->name, false);
        if (db.isValid()) db.close();
        d->txDepth = 0;
        d->inUse.release();
        d->removeCopy();
    }
}

void Connection::removeFileWhenClosed() const
{
    if (d && d->engine == SqlEngine::Sqlite) d->removeFile = true;
}

bool Connection::beginTransaction(bool immediate)
{
    if (!isOpen()) return false;
    QSqlDatabase db = database();
    d->txError = QSqlError();
    // The statements run on queries of their own: their error is kept, as
    // the driver's own error only tells about its own begin and commit.
    auto failed = [this](const QSqlError& e) {
        d->txError = e;
        return false;
    };
    if (d->txDepth == 0 && immediate && d->engine == SqlEngine::Sqlite) {
        // The driver only sends BEGIN, COMMIT and ROLLBACK: the begin can be our own.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return failed(q.lastError());
    } else if (d->txDepth == 0) {
        if (!db.transaction()) return failed(db.lastError());
        if (immediate && d->engine == SqlEngine::Postgres) {
            QSqlError e;
            if (!takeLockRow(db, WriteLockRow, &e)) {
                db.rollback();
                // A database no station has written to yet gets its lock
                // table first (the first start makes an empty one whole).
                if (!isMissingTable(e)) return failed(explainedLockError(e));
                if (Status made = makeLockTable(db, true); !made)
                    return failed(asTransactionError(made.error()));
                if (!db.transaction()) return failed(db.lastError());
                if (!takeLockRow(db, WriteLockRow, &e)) {
                    db.rollback();
                    return failed(explainedLockError(e));
                }
            }
        }
    } else {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SAVEPOINT vsp%1").arg(d->txDepth))) return failed(q.lastError());
    }
    ++d->txDepth;
    return true;
}

bool Connection::commitTransaction()
{
    return endTransaction(TransactionEnd::Commit);
}

bool Connection::rollbackTransaction()
{
    return endTransaction(TransactionEnd::Rollback);
}

bool Connection::endTransaction(TransactionEnd end)
{
    if (!d || d->txDepth == 0) return false;
    const bool commit = end == TransactionEnd::Commit;
    d->txError = QSqlError();
    --d->txDepth;
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        // The transaction went with the connection.
        if (commit) d->txError = asTransactionError(errors::lostBeforeCommit());
        return false;
    }
    if (d->txDepth == 0) {
        if (commit ? db.commit() : db.rollback()) return true;
        d->txError = db.lastError();
        // A commit that the connection broke off may have reached the
        // server or not: the caller is told so, never that nothing was written.
        if (commit && !db.isOpen()) d->txError = asTransactionError(errors::outcomeUnknown());
        return false;
    }
    const QString savepoint = QStringLiteral("SAVEPOINT vsp%1").arg(d->txDepth);
    QSqlQuery q(db);
    const bool ok =
        q.exec((commit ? QStringLiteral("RELEASE ") : QStringLiteral("ROLLBACK TO ")) + savepoint);
    if (!ok) d->txError = q.lastError();
    if (!commit) {
        QSqlQuery release(db);
        release.exec(QStringLiteral("RELEASE ") + savepoint);
    }
    return ok;
}

Result<bool> Connection::reopenIfDropped(DropCheck check) const
{
    if (!d || d->engine != SqlEngine::Postgres || d->closedOnPurpose || d->txDepth > 0) return false;
    QSqlDatabase db = database();
    if (!db.isValid()) return false;
    if (db.isOpen()) {
        if (check == DropCheck::OnlyIfClosed) return false;
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1"))) return false;
    }
    db.close();
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const QString why = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        return errors::serverUnreachable(why.section(QLatin1Char('\n'), 0, 0));
    }
    // Opened again with the options it was first opened with: the same limits.
    SqlDialect::prepareConnection(db, SqlEngine::Postgres);
    if (d->reopenStep)
        if (Status st = d->reopenStep(*this); !st) return st.error();
    return true;
}

void Connection::setReopenStep(std::function<Status(const Connection&)> step) const
{
    if (d) d->reopenStep = std::move(step);
}

QSqlError Connection::transactionError() const
{
    return d ? d->txError : QSqlError();
}

int Connection::transactionDepth() const
{
    return d ? d->txDepth : 0;
}

} // namespace vendrel
