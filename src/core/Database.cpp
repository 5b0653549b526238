/*
 * Opens connections to SQLite files and to the PostgreSQL server, and runs SQL on them after
 * SqlDialect has translated it for the connection's engine. The open functions complete the
 * caller's request with the login they settle on. Reads hand out a Recordset; writes run as a
 * closure under withReopenOnce, mostly inside a TransactionGuard, so that a lost connection does
 * not apply a statement twice. New record numbers come from nextId, which is only dependable
 * inside the transaction that insertWithNextId holds around it.
 */
#include "core/Database.h"

#include "core/BranchRole.h"
#include "core/ErrorLog.h"
#include "core/MessagePresenter.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "platform/Errors.h"
#include "platform/ProgramSettingIds.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace vendrel {

QString Database::databaseFile(int kind, const QString& folder, const QString& name)
{
    // The ACE kind keeps the ".mdb" name as well: one file for the existence test and the open.
    const QString ext = kind == DbCompact ? QStringLiteral(".sdf") : QStringLiteral(".mdb");
    return withSlash(folder) + name + ext;
}

Result<Connection> Database::open(ConnectionTarget& request)
{
    const InstallSettings& inst = runState().install;
    if (request.kind == DbAccess || request.kind == DbAccessAce || request.kind == DbCompact) {
        // The file password has no meaning for SQLite files; it is still handed back as callers expect.
        if (request.password.isEmpty())
            request.password = request.kind == DbCompact ? inst.compactPassword : inst.accessPassword;
        // With an empty name the location is taken as the complete path, and folder and extension
        // play no part.
        const QString file = request.name.isEmpty()
                                 ? request.location
                                 : databaseFile(request.kind, request.folder, request.name);
        // SQLite by default creates a file it does not find, so a wrong path has to be caught
        // here, before the open.
        if (file.isEmpty() || !QFileInfo(file).isFile()) return errors::databaseFileMissing();
        QString err;
        Connection c = Connection::openSqlite(file, &err);
        if (!c.isOpen()) return Error(0, err);
        return c;
    }
    if (request.kind == DbServer) {
        bool hosted = false;
        // The whole location is compared, port included: an entry "host" does not match
        // "host,5433". An empty location is compared as it is, before the default server takes its
        // place further down.
        for (const QString& h : inst.hostedServers)
            if (h.trimmed().compare(request.location.trimmed(), Qt::CaseInsensitive) == 0) hosted = true;
        // The keys of install.ini that hold the login taken, for the message when it is missing.
        QString loginKeys;
        // On a hosted server the installation's login replaces whatever the caller put in the
        // request. On other servers the caller's login stands, and the installation's is used only
        // when user and password are both empty; a user without a password is kept as given.
        if (hosted) {
            if (request.purpose == QLatin1String("SHEET")) {
                request.user = inst.sheetUser;
                request.password = inst.sheetPassword;
                loginKeys = QStringLiteral("Credentials/SheetUser and Credentials/SheetPassword");
            } else if (request.purpose == QLatin1String("RESULT")) {
                request.user = inst.resultUser;
                request.password = inst.resultPassword;
                loginKeys = QStringLiteral("Credentials/ResultUser and Credentials/ResultPassword");
            } else {
                request.user = inst.serverUser;
                request.password = inst.serverPassword;
                loginKeys = QStringLiteral("Credentials/ServerUser and Credentials/ServerPassword");
            }
        } else if (request.user.isEmpty() && request.password.isEmpty()) {
            request.user = inst.serverUser;
            request.password = inst.serverPassword;
            loginKeys = QStringLiteral("Credentials/ServerUser and Credentials/ServerPassword");
        }
        // No login is built in: a server connection without one is not tried.
        if (request.user.trimmed().isEmpty())
            return credentialsMissing(loginKeys.isEmpty() ? QStringLiteral("the login") : loginKeys);
        // Tested before connecting, so that a missing driver gets its own error, which
        // connectionFailureMessage recognises by number.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) return errors::providerNotFound();
        QString err;
        // The default server is used for this connection only; request.location stays empty for
        // the caller.
        const QString server = request.location.trimmed().isEmpty() ? inst.defaultServer : request.location;
        Connection c =
            Connection::openPostgres(server, request.name, request.user, request.password, &err, 30,
                                     request.timeouts, ServerTls{inst.sslMode, inst.sslRootCert});
        if (c.isOpen()) return c;
        return errors::connectionFailed(err.trimmed());
    }
    return Error(-1, QStringLiteral("Unknown database kind %1").arg(request.kind));
}

Result<Connection> Database::open(int kind, const QString& name, const QString& folder)
{
    // The request is local, so the login that open fills in is not handed back. For the server
    // kind, the empty location and purpose lead to the default server with the general server
    // login.
    ConnectionTarget request;
    request.kind = kind;
    request.name = name;
    request.folder = folder;
    return open(request);
}

QString Database::connectionFailureMessage(const Error& error)
{
    // Only the number is compared, and this case must come first, or the error's own description
    // would be shown instead.
    if (error.number == errors::providerNotFound().number)
        return QStringLiteral("SQL Server Driver not installed!");
    // An error with number 0 gives an empty text, even when it carries a description.
    if (error.number != 0) return error.description;
    return {};
}

Result<Connection> Database::openExchangeServer(ConnectionTarget& request, const StationBranchLogin* asBranch)
{
    const InstallSettings& inst = runState().install;
    // A request that already names its server skips the program setting and keeps its own login,
    // database and folder.
    if (request.location.isEmpty()) {
        // Cleared first because the steps below do not fill every field in every case; values left
        // from an earlier use of the request must not mix with the setting.
        request.user.clear();
        request.password.clear();
        request.name.clear();
        request.folder.clear();
        auto value = ProgramSettings(runState().dataConnection).loginValue(settings::ExchangeServerLogin);
        if (!value) return value.error();
        // A lookup that failed and a setting that does not exist are separate errors; a setting
        // that exists but is blank gets a third one below.
        if (!value->has_value()) return errors::noCurrentRecord();
        const QString text = (*value)->toString();
        if (text.trimmed().isEmpty()) return Error(-1, QStringLiteral("SQL SERVER CREDENTIALS ARE MISSING!"));
        const QStringList items = text.split(QLatin1Char(','));
        const bool named = !items[0].trimmed().isEmpty();
        if (named) request.location = items[0];
        // Fallbacks apply to items missing at the end, not to blank ones: "srv,bob" takes the
        // password, database and folder from the fallbacks, while "srv,,pw" leaves the user empty
        // and ends in the missing login error below. When the first item is blank, the items
        // present are ignored and their fields stay empty.
        auto item = [&](int i, const QString& fallback, QString& target) {
            if (i >= items.size())
                target = fallback;
            else if (named)
                target = items[i];
        };
        item(1, inst.exchangeUser, request.user);
        item(2, inst.exchangePassword, request.password);
        item(3, inst.exchangeDatabase, request.name);
        item(4, runState().GDATAPATH, request.folder);
        // No login is built in: the setting or install.ini must name one.
        if (named && request.user.trimmed().isEmpty())
            return credentialsMissing(
                QStringLiteral("Credentials/ExchangeUser and Credentials/ExchangePassword (or the login in "
                               "program setting 56)"));
    }
    // A station logged into its branch connects as the branch's own login,
    // with the code its operator typed.
    const RunState& rs = runState();
    // A login passed by the caller goes before the station's own. The pointer refers to the
    // caller's object or to the run state, so nothing is copied.
    const StationBranchLogin* branch = asBranch                                      ? asBranch
                                       : rs.install.station && rs.stationBranchLogin ? &*rs.stationBranchLogin
                                                                                     : nullptr;
    if (branch) {
        // The role name is derived from the database name as well as the branch, so this has to
        // follow the step that settles request.name.
        auto role = branchRoleName(request.name, branch->branch);
        if (!role) return role.error();
        request.user = *role;
        request.password = branch->code;
    }
    // A copy is opened so that the caller's kind and timeouts stay untouched. The login alone is
    // copied back, since open may have replaced it; this happens even when the connection failed.
    ConnectionTarget server = request;
    server.kind = DbServer;
    server.timeouts = ServerTimeouts::exchange();
    auto db = open(server);
    request.user = server.user;
    request.password = server.password;
    return db;
}

Result<Recordset> Database::openRecordset(const QString& sql, const Connection& db,
                                          const QVariantList& params)
{
    return Recordset::open(db, SqlDialect::translate(sql, db.engine()), params, Recordset::Kind::ClientBatch);
}

Result<Recordset> Database::query(const QString& sql, const Connection& db, const QVariantList& params)
{
    // Rows can be read once, from first to last, which is enough for a single value as in nextId;
    // openRecordset is the one for edits.
    return Recordset::open(db, SqlDialect::translate(sql, db.engine()), params,
                           Recordset::Kind::ForwardReadOnly);
}

Status Database::execute(const QString& sql, const Connection& db, const QVariantList& params)
{
    // A statement in a transaction of its own that could not begin reached
    // no server: after a restart it is sent again on the connection opened anew.
    const std::function<Status()> attempt = [&] { return executeOnce(sql, db, params); };
    return withReopenOnce(db, attempt);
}

Status Database::executeOnce(const QString& sql, const Connection& db, const QVariantList& params)
{
    // Tested inside the attempt, so a repeated run looks at the connection's state anew.
    if (!db.isOpen()) return errors::objectClosed();
    Connection conn = db;
    // The query outlives the rollback: the server cannot free a prepared
    // statement inside a transaction that has already failed.
    QSqlQuery q(conn.database());
    // Declared after q, because C++ destroys locals in reverse order and the guard must go first.
    TransactionGuard tx(conn);
    Error failure;
    bool failed = false;
    if (!runQuery(q, SqlDialect::translate(sql, conn.engine()), params)) {
        // Read at once, while q still holds the error of this statement.
        failure = statementError(q.lastError(), conn);
        failed = true;
    }
    // Some drivers refuse to commit while a query is still active, so the query ends before the
    // transaction does.
    q.finish();
    if (!tx.active()) return failed ? Status(failure) : Status();
    if (failed) {
        tx.rollback();
        return failure;
    }
    if (!tx.commit()) return tx.error();
    return {};
}

Status Database::executeDirect(const QString& sql, const Connection& db, const QVariantList& params)
{
    return executeDirectCountingRows(sql, db, params).status();
}

Result<int> Database::executeDirectCountingRows(const QString& sql, const Connection& db,
                                                const QVariantList& params)
{
    const auto run = [&](QSqlQuery& q) -> Result<int> {
        if (!runQuery(q, SqlDialect::translate(sql, db.engine()), params))
            return statementError(q.lastError(), db);
        // Qt gives -1 when the driver cannot tell the number of rows.
        return q.numRowsAffected();
    };
    // Inside a caller's transaction nothing is sent again: the transaction
    // went with the connection, and the caller's guard says so.
    const bool alone = db.isServer() && db.transactionDepth() == 0;
    const std::function<Result<int>()> attempt = [&]() -> Result<int> {
        if (!db.isOpen()) return errors::objectClosed();
        // The query outlives the rollback: the server cannot free a prepared
        // statement inside a transaction that has already failed.
        QSqlQuery q(db.database());
        // Here the caller's transaction, or SQLite's own autocommit, decides when the change
        // becomes final.
        if (!alone) return run(q);
        // Alone on the server the statement runs in a transaction of its
        // own: a connection lost before the commit leaves nothing written,
        // so it may be sent again; one lost while committing is reported,
        // never repeated.
        TransactionGuard tx(db);
        if (!tx.active()) return tx.error();
        Result<int> rows = run(q);
        q.finish();
        // Leaving without a commit lets the guard undo the statement; tx is destroyed before q.
        if (!rows) return rows;
        if (!tx.commit()) return tx.error();
        return rows;
    };
    return withReopenOnce(db, attempt);
}

Status Database::executeOrLog(const QString& sql, const Connection& db, const QVariantList& params)
{
    // The failed statement has already been rolled back by execute. Since success is returned in
    // either case, callers cannot learn from the status whether the row was written.
    const Status st = execute(sql, db, params);
    if (!st) ErrorLog::write(QStringLiteral("CMD-EXC"), st.error());
    return {};
}

Result<double> Database::nextId(const QString& table, const QString& idColumn, const Connection& db,
                                const IdCriterion& where)
{
    // Placeholders can stand for values but not for names, so table and column go into the SQL
    // text and must pass ident first; an empty result means the name was refused.
    const QString tableSql = SqlDialect::ident(table);
    const QString column = SqlDialect::ident(idColumn);
    if (tableSql.isEmpty() || column.isEmpty())
        return errors::invalidName(table + QLatin1Char('.') + idColumn);
    QString sql = QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, tableSql);
    QVariantList params;
    if (!where.column.isEmpty() && !where.value.isEmpty()) {
        const QString crit = SqlDialect::ident(where.column);
        // The operator also becomes part of the SQL text, so only these six are accepted. A blank
        // one counts as "=".
        static const QStringList operators{QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">"),
                                           QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
        const QString op = where.op.trimmed().isEmpty() ? QStringLiteral("=") : where.op.trimmed();
        if (crit.isEmpty() || !operators.contains(op))
            return Error(-1, QStringLiteral("Invalid criterion: %1 %2").arg(where.column, where.op));
        QVariant value;
        switch (where.kind) {
        case IdCriterion::ValueKind::Number: {
            bool ok = false;
            const double v = where.value.trimmed().toDouble(&ok);
            if (!ok) return errors::typeMismatch(where.value);
            value = v;
            break;
        }
        case IdCriterion::ValueKind::Text:
            value = where.value;
            break;
        case IdCriterion::ValueKind::Date: {
            QDateTime dt = QDateTime::fromString(where.value, Qt::ISODate);
            // A date without a time counts from midnight, so "2024-03-05" is compared as that day
            // at 00:00.
            if (!dt.isValid()) dt = QDateTime(QDate::fromString(where.value, Qt::ISODate), QTime(0, 0));
            if (!dt.isValid()) return errors::typeMismatch(where.value);
            value = dt;
            break;
        }
        // Reached when a number outside the enum was cast to ValueKind.
        default:
            return Error(-1, QStringLiteral("Unknown value kind %1").arg(int(where.kind)));
        }
        sql += QStringLiteral(" WHERE %1 %2 ?").arg(crit, op);
        params << value;
    }
    auto rs = query(sql, db, params);
    if (!rs) return rs.error();
    // MAX over no rows still returns one row, holding NULL, so the null test and not eof detects
    // an empty table. A largest value of 41 gives 42; NULL, 0 and -3 all give 1.
    double result = 1;
    if (!rs->eof()) {
        const QVariant v = rs->value(0);
        if (!v.isNull() && v.toDouble() > 0) result = v.toDouble() + 1;
    }
    // Closed before returning, so that insertWithNextId does not write and commit with this read
    // still open.
    closeRecordset(*rs);
    return result;
}

Result<double> Database::insertWithNextId(const QString& table, const QString& idColumn, const Connection& db,
                                          const IdCriterion& where,
                                          const std::function<Status(double)>& insert)
{
    // A connection that is not ready is reported before any transaction begins or number is read.
    if (Status ready = readyForUse(db); !ready) return ready.error();
    // With a transaction that locks only at its first write, two stations could both read 41 and
    // both write 42. Immediate mode makes the second wait before it reads.
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    auto id = nextId(table, idColumn, db, where);
    if (!id) return id.error();
    // The callback must write through the same db, or its row would lie outside this transaction.
    // When it fails, the function returns without a commit and the number is free again.
    if (Status written = insert(*id); !written) return written.error();
    if (!tx.commit()) return tx.error();
    // The number is handed out only after the commit, so a caller never receives one whose row was
    // not stored.
    return *id;
}

void Database::closeRecordset(Recordset& rs)
{
    rs.close();
    // Assigning a fresh Recordset also drops what the closed one still referred to.
    rs = Recordset();
}

Database& database()
{
    // Built on the first call and shared from then on, so a failure kept in m_schemaFailure is
    // seen by whoever asks next through database().
    static Database instance;
    return instance;
}

} // namespace vendrel
