#include "platform/db/Connection.h"

#include "platform/Errors.h"

#include "platform/db/FileUseLock.h"
#include "platform/db/SqlDialect.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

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

    ~Data()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid()) db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

namespace {

// Sets the connection's limits; false (with the reason) when the server refused them.
bool applyTimeouts(QSqlDatabase& db, const ServerTimeouts& timeouts, QString* errorText)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SET lock_timeout = '%1s'").arg(timeouts.lockWait.count())) &&
        q.exec(QStringLiteral("SET statement_timeout = '%1s'").arg(timeouts.statement.count())))
        return true;
    if (errorText) *errorText = q.lastError().text();
    return false;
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
} // namespace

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

Connection Connection::openPostgres(const QString& server, const QString& database, const QString& user,
                                    const QString& password, QString* errorText, int connectTimeoutSeconds,
                                    ServerTimeouts timeouts)
{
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
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds));
        if (!db.open()) {
            if (errorText) *errorText = db.lastError().text();
            return {};
        }
        if (!applyTimeouts(db, timeouts, errorText)) {
            db.close();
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
    }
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
            QSqlQuery q(db);
            // One key for the database: "VNDL".
            if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(1447969868)"))) {
                const QSqlError e = q.lastError();
                db.rollback();
                return failed(e);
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
    QString refused;
    if (!applyTimeouts(db, d->timeouts, &refused)) {
        db.close();
        return errors::serverUnreachable(refused);
    }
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
