/*
 * Opens SQLite files and PostgreSQL databases and runs statements on them. The short fSETCONN and
 * CheckSQLConnection both go through the long fSETCONN, which takes missing credentials from the
 * installation settings in runState(). Statements given to fOPENRS, fOPENRSQ and fCMDEXEC are
 * first translated for the connection's engine, and fGENID builds its query on fOPENRSQ.
 * Connection failures are told by a flag or a bool with a text, statement failures by a Result or
 * Status.
 */
#include "core/CMD.h"

#include "core/CMGEN.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "platform/db/SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace vendrel {

namespace {

Error closedConnection()
{
    return Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
}

} // namespace

// The ending is always appended: the name "DATA" gives "DATA.sdf" for DbCompact and "DATA.mdb" for
// any other kind, and a name that already has its ending would get a second one.
QString CMD::databaseFile(int kind, const QString& folder, const QString& name)
{
    // The ACE kind keeps the ".mdb" name as well: one file for the existence test and the open.
    const QString ext = kind == DbCompact ? QStringLiteral(".sdf") : QStringLiteral(".mdb");
    return withSlash(folder) + name + ext;
}

Connection CMD::fSETCONN(int CONTYP, const QString& DBNM, int& mCONTRUE, QString& DBPATH, QString& COMPPATH,
                         QString& usr, QString& pwd, bool MSG, QString& ERRMSG, const QString& Page)
{
    // Cleared first, so that each early return, the unknown kind at the end included, reads as a
    // failure.
    mCONTRUE = 0;
    const InstallSettings& inst = runState().install;
    if (CONTYP == DbAccess || CONTYP == DbAccessAce || CONTYP == DbCompact) {
        // The file password has no meaning for SQLite files; it is still handed back as callers expect.
        if (pwd.isEmpty()) pwd = CONTYP == DbCompact ? inst.compactPassword : inst.accessPassword;
        const QString file = DBNM.isEmpty() ? COMPPATH : databaseFile(CONTYP, DBPATH, DBNM);
        // SQLite by default creates a file that is missing, so without this test a wrong path
        // could open as a new empty database. Since the text is empty here, callers must go by
        // mCONTRUE and not by ERRMSG.
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            ERRMSG.clear();
            return {};
        }
        mCONTRUE = 1;
        QString err;
        Connection c = Connection::openSqlite(file, &err);
        if (!c.isOpen()) {
            mCONTRUE = 0;
            ERRMSG = err;
            return {};
        }
        return c;
    }
    if (CONTYP == DbServer) {
        bool hosted = false;
        for (const QString& h : inst.hostedServers)
            if (h.trimmed().compare(COMPPATH.trimmed(), Qt::CaseInsensitive) == 0) hosted = true;
        // For a hosted server the caller's user and password are overwritten, chosen by Page,
        // which must match in exact case. The server text must equal a listed entry as a whole,
        // apart from case and outer spaces: "host,5433" does not match an entry "host".
        if (hosted) {
            if (Page == QLatin1String("SHEET")) {
                usr = inst.sheetUser;
                pwd = inst.sheetPassword;
            } else if (Page == QLatin1String("RESULT")) {
                usr = inst.resultUser;
                pwd = inst.resultPassword;
            } else {
                usr = inst.serverUser;
                pwd = inst.serverPassword;
            }
        } else if (usr.isEmpty() && pwd.isEmpty()) {
            // The defaults come in only when both values are empty: a user given without a
            // password is tried as it stands, not paired with the default password.
            usr = inst.serverUser;
            pwd = inst.serverPassword;
        }
        Error failure;
        // A missing driver is told apart before connecting, because its error number 3706 selects
        // the message shown below.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            failure =
                Error(3706, QStringLiteral("Provider cannot be found. It may not be properly installed."));
        } else {
            mCONTRUE = 1;
            QString err;
            const QString server = COMPPATH.trimmed().isEmpty() ? inst.defaultServer : COMPPATH;
            Connection c = Connection::openPostgres(server, DBNM, usr, pwd, &err, 30);
            if (c.isOpen()) return c;
            failure = Error(-2147467259, err.trimmed());
        }
        mCONTRUE = 0;
        if (MSG) {
            if (failure.number == 3706)
                PlainMsgBox(QStringLiteral("SQL Server Driver not installed!"), vbOKOnly, vbExclamation);
            else if (failure.number != 0)
                PlainMsgBox(failure.description, vbOKOnly, vbExclamation);
        } else {
            ERRMSG = failure.description;
        }
        return {};
    }
    ERRMSG = QStringLiteral("Unknown database kind %1").arg(CONTYP);
    return {};
}

Connection CMD::fSETCONN(int CONTYP, const QString& DBNM, const QString& DBPATH, QString* ERRMSG)
{
    // The long form writes into its path, user and password arguments; these locals take that up,
    // so the caller's folder stays unchanged. With comp empty, the server kind connects to the
    // default server.
    QString path = DBPATH, comp, usr, pwd, err;
    Connection c = fSETCONN(CONTYP, DBNM, runState().GCONTRUE, path, comp, usr, pwd, false, err);
    if (ERRMSG) *ERRMSG = err;
    return c;
}

bool CMD::CheckSQLConnection(Connection& CONSQL, QString& SERVER, QString& USERNM, QString& PASS,
                             QString& DBNM, QString& DBPATH, QString& ERRMSG, const QString& Page)
{
    const InstallSettings& inst = runState().install;
    if (SERVER.isEmpty()) {
        SERVER.clear();
        USERNM.clear();
        PASS.clear();
        DBNM.clear();
        DBPATH.clear();
        // The setting is read through GCONN, so the program's own database must be open before a
        // call with an empty SERVER.
        auto rs = fOPENRS(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=56"),
                          runState().GCONN);
        if (!rs) {
            ERRMSG = rs.error().description;
            return false;
        }
        if (rs->eof()) {
            ERRMSG = QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                    "Requested operation requires a current record.");
            return false;
        }
        const QString text = rs->text(QStringLiteral("DESCR"));
        if (text.trimmed().isEmpty()) {
            ERRMSG = QStringLiteral("SQL SERVER CREDENTIALS ARE MISSING!");
            return false;
        }
        // Items count by position (server, user, password, database, path), so none may contain a
        // comma. Fallbacks replace only items beyond the end of the list: "north,anna" takes the
        // password, database and path from the settings, while in "north,,x" the user stays empty.
        const QStringList items = text.split(QLatin1Char(','));
        const bool named = !items[0].trimmed().isEmpty();
        if (named) SERVER = items[0];
        auto item = [&](int i, const QString& fallback, QString& target) {
            if (i >= items.size())
                target = fallback;
            else if (named)
                target = items[i];
        };
        item(1, inst.exchangeUser, USERNM);
        item(2, inst.exchangePassword, PASS);
        item(3, inst.exchangeDatabase, DBNM);
        item(4, runState().GDATAPATH, DBPATH);
    }
    int flag = 0;
    QString server = SERVER;
    QString err;
    // USERNM and PASS go in by reference, so credentials that fSETCONN replaces also reach the
    // caller. CONSQL is assigned only on success and otherwise keeps its earlier connection.
    Connection c = fSETCONN(DbServer, DBNM, flag, DBPATH, server, USERNM, PASS, false, err, Page);
    if (flag == 1 && c.isOpen()) {
        CONSQL = c;
        return true;
    }
    ERRMSG = err;
    return false;
}

Result<Recordset> CMD::fOPENRS(const QString& FSQLSTR, const Connection& CONN, const QVariantList& params)
{
    return Recordset::open(CONN, SqlDialect::translate(FSQLSTR, CONN.engine()), params,
                           Recordset::Kind::ClientBatch);
}

Result<Recordset> CMD::fOPENRSQ(const QString& FSQLSTR, const Connection& CONN, const QVariantList& params)
{
    return Recordset::open(CONN, SqlDialect::translate(FSQLSTR, CONN.engine()), params,
                           Recordset::Kind::ForwardReadOnly);
}

Status CMD::fCMDEXEC(const QString& FSQLSTR, const Connection& CONN, bool ERES, const QVariantList& params)
{
    Connection conn = CONN;
    Error failure;
    bool failed = false;
    if (!conn.isOpen()) {
        failure = closedConnection();
        failed = true;
    } else {
        QSqlDatabase db = conn.database();
        // If no transaction can be started, the statement still runs, but then there is neither a
        // commit nor a rollback below.
        const bool inTransaction = conn.beginTransaction();
        // The query outlives the rollback: the server cannot free a prepared
        // statement inside a transaction that has already failed.
        QSqlQuery q(db);
        const QString sql = SqlDialect::translate(FSQLSTR, conn.engine());
        if (!runQuery(q, sql, params)) {
            failure = sqlError(q.lastError());
            failed = true;
        }
        q.finish();
        if (inTransaction) {
            if (failed) {
                conn.rollbackTransaction();
            } else if (!conn.commitTransaction()) {
                // A failed commit counts as a failure of the statement. The driver's own rollback
                // runs only at depth 0, since at any greater depth it would also undo the caller's
                // outer transaction.
                failure = sqlError(db.lastError());
                failed = true;
                if (conn.transactionDepth() == 0) db.rollback();
            }
        }
    }
    if (!failed) return {};
    if (ERES) {
        GCMGEN().ErrorLog(QStringLiteral("CMD-EXC"), &failure);
        return {};
    }
    return failure;
}

// Nothing is reserved: a second call before the new row is inserted gives the same number again.
Result<double> CMD::fGENID(const QString& vtbl, const QString& vIDFLD, const Connection& CONN,
                           const QString& CRIT1, const QString& CRITVAL1, const QString& OPR1, int DTYP)
{
    // Names cannot be bound as parameters and end up in the SQL text, so they must pass ident,
    // whose empty result means a rejected name.
    const QString table = SqlDialect::ident(vtbl);
    const QString column = SqlDialect::ident(vIDFLD);
    if (table.isEmpty() || column.isEmpty())
        return Error(-1, QStringLiteral("Invalid table or column name: %1.%2").arg(vtbl, vIDFLD));
    QString sql = QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table);
    QVariantList params;
    // With either the column or its value empty, the filter is dropped without an error and the
    // maximum covers the whole table.
    if (!CRIT1.isEmpty() && !CRITVAL1.isEmpty()) {
        const QString crit = SqlDialect::ident(CRIT1);
        // The operator also becomes part of the SQL text, hence the fixed list; a blank one counts
        // as "=".
        static const QStringList operators{QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral(">"),
                                           QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
        const QString op = OPR1.trimmed().isEmpty() ? QStringLiteral("=") : OPR1.trimmed();
        if (crit.isEmpty() || !operators.contains(op))
            return Error(-1, QStringLiteral("Invalid criterion: %1 %2").arg(CRIT1, OPR1));
        QVariant value;
        // DTYP decides the type that is bound: "007" is compared as the number 7 with kind 1 and
        // as the text "007" with kind 2.
        switch (DTYP) {
        case 1: {
            bool ok = false;
            const double v = CRITVAL1.trimmed().toDouble(&ok);
            if (!ok) return Error(13, QStringLiteral("Type mismatch: %1").arg(CRITVAL1));
            value = v;
            break;
        }
        case 2:
            value = CRITVAL1;
            break;
        case 3: {
            QDateTime dt = QDateTime::fromString(CRITVAL1, Qt::ISODate);
            if (!dt.isValid()) dt = QDateTime(QDate::fromString(CRITVAL1, Qt::ISODate), QTime(0, 0));
            if (!dt.isValid()) return Error(13, QStringLiteral("Type mismatch: %1").arg(CRITVAL1));
            value = dt;
            break;
        }
        default:
            return Error(-1, QStringLiteral("Unknown value kind %1").arg(DTYP));
        }
        sql += QStringLiteral(" WHERE %1 %2 ?").arg(crit, op);
        params << value;
    }
    auto rs = fOPENRSQ(sql, CONN, params);
    if (!rs) return rs.error();
    // MAX over no rows gives one row holding NULL, so the null test, not eof, catches the empty
    // table. A maximum of 41 gives 42; NULL, 0 and -5 all give 1. As a double, the result is exact
    // for whole numbers up to 2^53.
    double result = 1;
    if (!rs->eof()) {
        const QVariant v = rs->value(0);
        if (!v.isNull() && v.toDouble() > 0) result = v.toDouble() + 1;
    }
    fCLOSERS(*rs);
    return result;
}

void CMD::fCLOSERS(Recordset& rs)
{
    rs.close();
    rs = Recordset();
}

// The instance is made on the first call and shared by all callers, and with it the schema failure
// it remembers until that is taken.
CMD& GCMD()
{
    static CMD instance;
    return instance;
}

} // namespace vendrel
