#include "online/ExchangeServerSetup.h"

#include "core/BranchRole.h"
#include "core/Database.h"
#include "online/ExchangeQueue.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>

#include <libpq-fe.h>

namespace vendrel::online {

namespace {

// "name" as the server quotes a name.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

Result<QString> oneText(const Connection& db, const QString& sql, const QString& what)
{
    auto q = database().query(sql, db);
    if (!q) return q.error();
    if (q->eof() || q->value(0).isNull()) return Error(-1, what);
    return q->value(0).toString();
}

// What the branch login of an older set-up left: the challenge tables and
// functions of the one shared station login.
const char* const OlderFunctions[] = {
    "branch_login_begin(bigint)",
    "branch_login_answer(bytea, bytea)",
    "branch_login_answer(bigint, bytea)",
    "branch_login_result(bytea)",
    "branch_login_result(bigint)",
    "branch_session()",
    "branch_code_check(bigint, text)",
    "branch_new_code(bigint, text)",
    "branch_set_code(bigint, text)",
    "branch_hash_clear_codes()",
    "branch_wait(integer, timestamp with time zone)",
    "branch_xor(bytea, bytea)",
    "branch_code_key(text, bytea, integer)",
    "branch_random(integer)",
};
const char* const OlderTables = "t617branchsession, t617branchlogin, t617branchcode";

const char* const QueueTables[] = {"t617upload", "t617uploadpics"};

// What the branches' group may do with the queue: read under the branch
// rule, and queue rows whose numbers the server gives. Without the ID
// column among its inserts it can neither name a row number nor override
// the server's (OVERRIDING SYSTEM VALUE), so no branch can take the numbers
// of other branches' uploads. It withdraws its forms through
// withdraw_pending_form only: a table-wide DELETE right would also let one
// branch LOCK the queue and keep every other branch and the office out.
QStringList queueGrants(const QString& quotedRole)
{
    const QString r = quotedRole;
    return {QStringLiteral("REVOKE ALL ON t000master, t617upload, t617uploadpics FROM %1").arg(r),
            QStringLiteral("GRANT SELECT (mstid, id, name) ON t000master TO %1").arg(r),
            QStringLiteral("GRANT SELECT ON t617upload, t617uploadpics TO %1").arg(r),
            QStringLiteral("GRANT INSERT (instid, timest, sheetid, frmid, readvals, status, crit1, crit2, "
                           "crit3, uploadkey) ON t617upload TO %1")
                .arg(r),
            QStringLiteral("GRANT INSERT (instid, timest, sheetid, frmid, pics, status, crit1, crit2, crit3, "
                           "uploadkey) ON t617uploadpics TO %1")
                .arg(r)};
}

// The statements of the set-up; %1 is the quoted schema of the tables. The
// function pins its search path, so that no table or function a caller
// makes (a temporary one included) stands in for the server's own.
QStringList setupStatements(const QString& schema, const QString& group)
{
    QStringList s;
    // "does not exist, skipping" of the first run is no news.
    s << QStringLiteral("SET LOCAL client_min_messages = warning");
    const char* const policies[] = {"branch_read", "branch_queue", "branch_withdraw", "branch_mark"};
    for (const char* table : QueueTables)
        for (const char* policy : policies)
            s << QStringLiteral("DROP POLICY IF EXISTS %1 ON %2")
                     .arg(QLatin1String(policy), QLatin1String(table));
    for (const char* function : OlderFunctions)
        s << QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(QLatin1String(function));
    s << QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(OlderTables));

    s << QStringLiteral("CREATE TABLE IF NOT EXISTS t617branchrole (rolname text PRIMARY KEY, "
                        "branch bigint NOT NULL UNIQUE)")
      << QStringLiteral("REVOKE ALL ON t617branchrole FROM PUBLIC");
    // The branch of the connection's own login: session_user is the login
    // the connection was opened with, which no statement can change.
    s << QStringLiteral("CREATE OR REPLACE FUNCTION branch_of_session() RETURNS bigint LANGUAGE sql STABLE "
                        "SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS $$ "
                        "SELECT r.branch FROM %1.t617branchrole r WHERE r.rolname = session_user $$")
             .arg(schema);

    // A branch takes its own pending copies of a form off the queue (to
    // withdraw it, or to queue it anew under another key), with the form's
    // pending pictures; a copy under the kept key stays.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION withdraw_pending_form(sheet bigint, form text, kept_key text) "
             "RETURNS integer LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS "
             "$$ "
             "DECLARE own bigint := %1.branch_of_session(); gone integer := 0; "
             "BEGIN "
             "IF own IS NULL THEN RETURN 0; END IF; "
             "DELETE FROM %1.t617upload WHERE sheetid = sheet AND instid = own AND status = 0 AND frmid = "
             "form "
             "AND (kept_key IS NULL OR uploadkey IS NULL OR uploadkey <> kept_key); "
             "GET DIAGNOSTICS gone = ROW_COUNT; "
             "DELETE FROM %1.t617uploadpics WHERE sheetid = sheet AND instid = own AND status = 0 "
             "AND frmid = form AND (kept_key IS NULL OR uploadkey IS NULL OR uploadkey <> kept_key); "
             "RETURN gone; END $$")
             .arg(schema)
      << QStringLiteral("REVOKE ALL ON FUNCTION withdraw_pending_form(bigint, text, text) FROM PUBLIC")
      << QStringLiteral("GRANT EXECUTE ON FUNCTION withdraw_pending_form(bigint, text, text) TO %1")
             .arg(group);

    // A form sent again after a lost connection carries the key it was
    // queued with, and is not queued twice.
    for (const char* table : QueueTables)
        s << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS uploadkey varchar(50)")
                 .arg(QLatin1String(table));
    s << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS t617upload_uploadkey ON t617upload "
                        "(instid, frmid, uploadkey)")
      << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS t617uploadpics_uploadkey ON t617uploadpics "
                        "(instid, frmid, uploadkey, crit1)");
    // Row numbers come from the server alone, for every login but with
    // OVERRIDING SYSTEM VALUE, which branch logins are not given.
    for (const char* table : QueueTables)
        s << QStringLiteral("ALTER TABLE %1 ALTER COLUMN id SET GENERATED ALWAYS").arg(QLatin1String(table));

    s << queueGrants(group);
    s << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, group);

    // A login that may mark forms downloaded collects every branch's forms.
    const QString collector =
        QStringLiteral("(SELECT has_table_privilege('%1.t617upload'::regclass, 'UPDATE'))").arg(schema);
    const QString own = QStringLiteral("instid = (SELECT %1.branch_of_session())").arg(schema);
    struct Policy
    {
        const char* name;
        const char* command;
        QString rule;
        bool check; // WITH CHECK instead of USING
    };
    for (const char* table : QueueTables) {
        const bool forms = QLatin1String(table) == QLatin1String("t617upload");
        const Policy rules[] = {
            {"branch_read", "SELECT", own + QStringLiteral(" OR ") + collector, false},
            {"branch_queue", "INSERT", QStringLiteral("(%1 AND status = 0) OR %2").arg(own, collector), true},
            // Pictures go with their form, whatever became of its row.
            {"branch_withdraw", "DELETE",
             (forms ? QStringLiteral("(%1 AND status = 0)").arg(own) : own) + QStringLiteral(" OR ") +
                 collector,
             false},
            {"branch_mark", "UPDATE", collector, false},
        };
        s << QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(QLatin1String(table));
        for (const Policy& p : rules)
            s << QStringLiteral("CREATE POLICY %1 ON %2 FOR %3 %4 (%5)")
                     .arg(QLatin1String(p.name), QLatin1String(table), QLatin1String(p.command),
                          p.check ? QStringLiteral("WITH CHECK") : QStringLiteral("USING"), p.rule);
    }
    return s;
}

Status requireRole(const QString& role)
{
    if (!SqlDialect::isSafeIdentifier(role))
        return Error(-1, QStringLiteral("\"%1\" is not a login name this set-up takes (letters, digits and "
                                        "_ only).")
                             .arg(role));
    return {};
}

Status runAll(const Connection& db, const QStringList& statements)
{
    TransactionGuard tx(db);
    if (!tx.active()) return tx.error();
    for (const QString& sql : statements)
        if (Status st = database().executeDirect(sql, db); !st) return st;
    if (!tx.commit()) return tx.error();
    return {};
}

Result<bool> roleExists(const Connection& db, const QString& role)
{
    auto q = database().query(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"), db, {role});
    if (!q) return q.error();
    return !q->eof() && q->value(0).toLongLong() > 0;
}

// The SCRAM verifier of a password, made by the server's own client library
// as psql's \password makes it: only the verifier reaches the server.
Result<QString> scramVerifier(const Connection& db, const QString& role, const QString& password)
{
    const QVariant handle = db.database().driver() ? db.database().driver()->handle() : QVariant();
    // The driver names the type by its struct (pg_conn*) or by its typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return Error(-1, QStringLiteral("The server connection gives no PostgreSQL handle (%1).")
                             .arg(QString::fromLatin1(handle.typeName())));
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    char* made = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.toUtf8().constData(),
                                       "scram-sha-256");
    if (!made)
        return Error(-1, QStringLiteral("The code could not be made into a check value: %1")
                             .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    const QString verifier = QString::fromLatin1(made);
    PQfreemem(made);
    // It goes into the statement as a literal: nothing but its own characters.
    static const QRegularExpression shape(
        QStringLiteral("^SCRAM-SHA-256\\$[0-9]+:[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$"));
    if (!shape.match(verifier).hasMatch())
        return Error(-1, QStringLiteral("The client library made a check value of an unknown form."));
    return verifier;
}

Error refusedLogins(const Error& e)
{
    if (e.description.contains(QLatin1String("permission denied to create role")) ||
        e.description.contains(QLatin1String("permission denied to alter role")))
        return Error(e.number,
                     QStringLiteral("The exchange server's owner may not make logins: give it "
                                    "CREATEROLE (ALTER ROLE ... CREATEROLE, as the postgres user). ") +
                         e.description);
    return e;
}

} // namespace

QString newBranchCode()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < 20; ++i) {
        if (i > 0 && i % 4 == 0) code += QLatin1Char('-');
        code += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    }
    return code;
}

Result<ExchangeSetupReport> prepareExchangeServer(const Connection& admin)
{
    if (!admin.isServer()) return Error(-1, QStringLiteral("The exchange server is a PostgreSQL database."));
    auto schema = oneText(admin, QStringLiteral("SELECT current_schema()"),
                          QStringLiteral("The login has no schema to make the exchange tables in."));
    if (!schema) return schema.error();
    auto exchange = oneText(admin, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    auto group = branchGroupRoleName(*exchange);
    if (!group) return group.error();
    ExchangeSetupReport report;
    TransactionGuard tx(admin);
    if (!tx.active()) return tx.error();
    if (Status made = schema::createServerTable(QStringLiteral("T000MASTER"), admin, {}); !made)
        return made.error();
    if (Status made = prepareUploadQueue(admin); !made) return made.error();

    auto older = database().query(
        QStringLiteral(
            "SELECT to_regclass('t617branchcode') IS NOT NULL OR to_regclass('t617branchlogin') IS "
            "NOT NULL OR to_regprocedure('branch_login_begin(bigint)') IS NOT NULL OR "
            "to_regprocedure('branch_session()') IS NOT NULL"),
        admin);
    if (!older) return older.error();
    report.olderBranchLoginRemoved = !older->eof() && older->value(0).toBool();

    auto hasGroup = roleExists(admin, *group);
    if (!hasGroup) return hasGroup.error();
    if (!*hasGroup)
        if (Status st =
                database().executeDirect(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(*group)), admin);
            !st)
            return refusedLogins(st.error());
    for (const QString& sql : setupStatements(quoted(*schema), quoted(*group)))
        if (Status st = database().executeDirect(sql, admin); !st) return st.error();

    // Any other login that could work the queue (the shared station login
    // of older set-ups) keeps only the branch list.
    auto others = database().query(
        QStringLiteral("SELECT DISTINCT r.rolname FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
                       "JOIN pg_roles r ON r.oid = a.grantee WHERE c.oid IN ('t617upload'::regclass, "
                       "'t617uploadpics'::regclass) AND a.grantee <> c.relowner AND r.rolname <> ? AND NOT "
                       "has_table_privilege(a.grantee, c.oid, 'UPDATE') ORDER BY 1"),
        admin, {*group});
    if (!others) return others.error();
    for (; !others->eof(); others->moveNext())
        report.loginsNarrowed << others->value(0).toString();
    for (const QString& role : report.loginsNarrowed)
        if (Status st = database().executeDirect(
                QStringLiteral("REVOKE ALL ON t617upload, t617uploadpics FROM %1").arg(quoted(role)), admin);
            !st)
            return st.error();
    // Codes older versions kept in clear are no logins: they go.
    if (Status st = database().executeDirect(
            QStringLiteral("UPDATE t000master SET crit6 = NULL WHERE mstid = 100 AND crit6 IS NOT NULL"),
            admin);
        !st)
        return st.error();

    auto bare = database().query(
        QStringLiteral(
            "SELECT m.id, m.name FROM t000master m WHERE m.mstid = 100 AND m.id <> 0 AND NOT EXISTS "
            "(SELECT 1 FROM t617branchrole b JOIN pg_roles r ON r.rolname = b.rolname "
            "WHERE b.branch = m.id AND r.rolcanlogin) ORDER BY m.id"),
        admin);
    if (!bare) return bare.error();
    for (; !bare->eof(); bare->moveNext())
        report.branchesWithoutLogin << QStringLiteral("%1 %2").arg(bare->value(0).toString(),
                                                                   bare->text("name"));
    if (!tx.commit()) return tx.error();
    return report;
}

Status grantBranchListLogin(const Connection& admin, const QString& role)
{
    if (Status ok = requireRole(role); !ok) return ok;
    const QString r = quoted(role.toLower());
    return runAll(admin,
                  {QStringLiteral("REVOKE ALL ON t000master, t617upload, t617uploadpics FROM %1").arg(r),
                   QStringLiteral("GRANT SELECT (mstid, id, name) ON t000master TO %1").arg(r)});
}

Status grantCollectorLogin(const Connection& admin, const QString& role)
{
    if (Status ok = requireRole(role); !ok) return ok;
    const QString r = quoted(role.toLower());
    return runAll(admin, {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON t000master, t617upload, "
                                         "t617uploadpics TO %1")
                              .arg(r)});
}

Result<IssuedBranchCode> issueBranchCode(const Connection& admin, qint64 branchId, const QString& name)
{
    if (branchId <= 0) return Error(-1, QStringLiteral("A branch needs a number above 0."));
    if (name.trimmed().isEmpty()) return Error(-1, QStringLiteral("A branch needs a name."));
    auto exchange = oneText(admin, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    auto role = branchRoleName(*exchange, branchId);
    if (!role) return role.error();
    auto group = branchGroupRoleName(*exchange);
    if (!group) return group.error();
    auto prepared = oneText(admin, QStringLiteral("SELECT to_regclass('t617branchrole')::text"),
                            QStringLiteral("The exchange server is not set up for branch logins: run "
                                           "scripts/server-setup prepare first."));
    if (!prepared) return prepared.error();

    IssuedBranchCode issued{*role, newBranchCode(), 0};
    auto verifier = scramVerifier(admin, issued.login, issued.code);
    if (!verifier) return verifier.error();
    auto exists = roleExists(admin, issued.login);
    if (!exists) return exists.error();

    TransactionGuard tx(admin);
    if (!tx.active()) return tx.error();
    auto renamed = database().executeDirectCountingRows(
        QStringLiteral("UPDATE t000master SET name = ?, crit6 = NULL WHERE mstid = 100 AND id = ?"), admin,
        {name, branchId});
    if (!renamed) return renamed.error();
    if (*renamed == 0)
        if (Status st = database().executeDirect(
                QStringLiteral("INSERT INTO t000master (id, name, mstid) VALUES (?, ?, 100)"), admin,
                {branchId, name});
            !st)
            return st.error();
    const QString r = quoted(issued.login);
    const QStringList statements{
        (*exists ? QStringLiteral("ALTER ROLE %1 WITH LOGIN PASSWORD '%2'")
                 : QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'"))
            .arg(r, *verifier),
        QStringLiteral("GRANT %1 TO %2").arg(quoted(*group), r),
        // Its connections may be ended by the administrator when its code changes.
        QStringLiteral("GRANT %1 TO CURRENT_USER").arg(r),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(quoted(*exchange), r),
    };
    for (const QString& sql : statements)
        if (Status st = database().executeDirect(sql, admin); !st) return refusedLogins(st.error());
    if (Status st = database().executeDirect(
            QStringLiteral("INSERT INTO t617branchrole (rolname, branch) VALUES (?, ?) ON CONFLICT (rolname) "
                           "DO UPDATE SET branch = EXCLUDED.branch"),
            admin, {issued.login, branchId});
        !st)
        return st.error();
    if (!tx.commit()) return tx.error();

    // What the old code opened ends with it.
    auto ended = database().query(
        QStringLiteral("SELECT COUNT(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity "
                       "WHERE usename = ? AND pid <> pg_backend_pid()"),
        admin, {issued.login});
    // The code stands even when they cannot be ended: it is handed back.
    issued.connectionsEnded = !ended ? -1 : ended->eof() ? 0 : ended->value(0).toInt();
    return issued;
}

} // namespace vendrel::online
