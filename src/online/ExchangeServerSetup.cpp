#include "online/ExchangeServerSetup.h"

#include "core/BranchRole.h"
#include "core/Database.h"
#include "online/ExchangeQueue.h"
#include "online/SetupLockWatch.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>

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
    // The server holds every login to the size a real form has, far above it.
    const struct
    {
        const char* table;
        const char* column;
        qint64 most;
    } sizes[] = {{"t617upload", "readvals", schema::MaxQueuedValueBytes},
                 {"t617uploadpics", "pics", schema::MaxQueuedPictureBytes}};
    for (const auto& size : sizes)
        s << QStringLiteral(
                 "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = '%1_size' "
                 "AND conrelid = '%1'::regclass) THEN ALTER TABLE %1 ADD CONSTRAINT %1_size CHECK "
                 "(octet_length(%2) <= %3) NOT VALID; END IF; END $$")
                 .arg(QLatin1String(size.table), QLatin1String(size.column))
                 .arg(size.most);
    // Row numbers come from the server alone, for every login but with
    // OVERRIDING SYSTEM VALUE, which branch logins are not given.
    for (const char* table : QueueTables)
        s << QStringLiteral("ALTER TABLE %1 ALTER COLUMN id SET GENERATED ALWAYS").arg(QLatin1String(table));

    s << queueGrants(group);
    s << QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(ServerLockTable, group);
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

// The group of the branches' logins of the connection's exchange database.
Result<QString> branchGroupOfServer(const Connection& admin)
{
    auto exchange = oneText(admin, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    return branchGroupRoleName(*exchange);
}

// How long pg_terminate_backend waits for an ended connection to be gone.
constexpr int EndWaitMs = 5000;

// Ends every connection of a login (a branch's: the owner is a member of
// each branch's login), waiting until each is gone; gives how many.
Result<int> endConnectionsOf(const Connection& admin, const QString& role)
{
    auto ended = database().query(
        QStringLiteral("SELECT COUNT(*) FILTER (WHERE pg_terminate_backend(pid, %1)) FROM pg_stat_activity "
                       "WHERE usename = ? AND pid <> pg_backend_pid()")
            .arg(EndWaitMs),
        admin, {role});
    if (!ended) return ended.error();
    return ended->eof() ? 0 : ended->value(0).toInt();
}

// The functions that make a large object; lo_import is the server's
// superuser's alone from the start.
const char* const LargeObjectMakers[] = {"lo_creat(integer)", "lo_create(oid)", "lo_from_bytea(oid, bytea)"};

// Seconds a login's handshake may last on this server.
Result<int> authenticationTimeout(const Connection& admin)
{
    auto q = database().query(
        QStringLiteral("SELECT setting::integer FROM pg_settings WHERE name = 'authentication_timeout'"),
        admin);
    if (!q) return q.error();
    return q->eof() ? 60 : q->value(0).toInt();
}

} // namespace

QString largeObjectRevoke()
{
    QStringList functions;
    for (const char* f : LargeObjectMakers)
        functions << QLatin1String(f);
    return QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC;")
        .arg(functions.join(QStringLiteral(", ")));
}

Result<bool> closeLargeObjects(const Connection& db)
{
    const auto stillOpen = [&db]() -> Result<bool> {
        QStringList checks;
        for (const char* f : LargeObjectMakers)
            checks
                << QStringLiteral("has_function_privilege('public', '%1', 'EXECUTE')").arg(QLatin1String(f));
        auto q = database().query(QStringLiteral("SELECT ") + checks.join(QStringLiteral(" OR ")), db);
        if (!q) return q.error();
        return !q->eof() && q->value(0).toBool();
    };
    auto open = stillOpen();
    if (!open || !*open) return open;
    auto super =
        database().query(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), db);
    if (!super) return super.error();
    if (super->eof() || !super->value(0).toBool()) return true;
    QString revoke = largeObjectRevoke();
    revoke.chop(1);
    if (Status st = database().executeDirect(revoke, db); !st) return st.error();
    return stillOpen();
}

Result<QStringList> databasesOpenToEveryone(const Connection& db)
{
    auto q = database().query(
        QStringLiteral("SELECT datname FROM pg_database WHERE datname IN ('postgres', 'template1') AND "
                       "has_database_privilege('public', oid, 'CONNECT') ORDER BY datname"),
        db);
    if (!q) return q.error();
    QStringList open;
    for (; !q->eof(); q->moveNext())
        open << q->value(0).toString();
    return open;
}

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
    const std::function<Status()> attempt = [&]() -> Status {
        report = {};
        TransactionGuard tx(admin);
        if (!tx.active()) return tx.error();
        if (Status made = schema::createServerTable(QStringLiteral("T000MASTER"), admin, {}); !made)
            return made.error();
        if (Status made = prepareUploadQueue(admin); !made) return made.error();
        // The office's own locks: a table on which no branch has any right.
        if (Status made = ensureServerLockTable(admin); !made) return made.error();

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
            if (Status st = database().executeDirect(
                    QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(*group)), admin);
                !st)
                return refusedLogins(st.error());
        for (const QString& sql : setupStatements(quoted(*schema), quoted(*group)))
            if (Status st = database().executeDirect(sql, admin); !st) return st.error();

        // Any other login that could work the queue (the shared station login
        // of older set-ups) keeps only the branch list.
        auto others = database().query(
            QStringLiteral(
                "SELECT DISTINCT r.rolname FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
                "JOIN pg_roles r ON r.oid = a.grantee WHERE c.oid IN ('t617upload'::regclass, "
                "'t617uploadpics'::regclass) AND a.grantee <> c.relowner AND r.rolname <> ? AND NOT "
                "has_table_privilege(a.grantee, c.oid, 'UPDATE') ORDER BY 1"),
            admin, {*group});
        if (!others) return others.error();
        for (; !others->eof(); others->moveNext())
            report.loginsNarrowed << others->value(0).toString();
        for (const QString& role : report.loginsNarrowed)
            if (Status st = database().executeDirect(
                    QStringLiteral("REVOKE ALL ON t617upload, t617uploadpics FROM %1").arg(quoted(role)),
                    admin);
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
            report.branchesWithoutLogin
                << QStringLiteral("%1 %2").arg(bare->value(0).toString(), bare->text("name"));
        if (!tx.commit()) return tx.error();
        return {};
    };
    {
        SetupLockWatch watch(admin, *group, QString());
        if (Status done = watch.run(attempt); !done) return done.error();
    }
    auto largeObjects = closeLargeObjects(admin);
    if (!largeObjects) return largeObjects.error();
    report.largeObjectsOpen = *largeObjects;
    return report;
}

Status grantBranchListLogin(const Connection& admin, const QString& role, int connections)
{
    if (Status ok = requireRole(role); !ok) return ok;
    if (connections < 1) return Error(-1, QStringLiteral("A login needs at least one connection."));
    const QString r = quoted(role.toLower());
    auto group = branchGroupOfServer(admin);
    if (!group) return group.error();
    const std::function<Status()> grant = [&]() -> Status {
        QStringList statements{
            QStringLiteral("REVOKE ALL ON t000master, t617upload, t617uploadpics, %1 FROM %2")
                .arg(ServerLockTable, r),
            QStringLiteral("GRANT SELECT (mstid, id, name) ON t000master TO %1").arg(r),
            QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT %2").arg(r).arg(connections)};
        // The owner may end its connections when they hold up the set-up.
        auto member = database().query(QStringLiteral("SELECT pg_has_role(current_user, ?, 'USAGE')"), admin,
                                       {role.toLower()});
        if (!member) return member.error();
        if (member->eof() || !member->value(0).toBool())
            statements << QStringLiteral("GRANT %1 TO CURRENT_USER").arg(r);
        return runAll(admin, statements);
    };
    SetupLockWatch watch(admin, *group, QString());
    Status done = watch.run(grant);
    return done ? done : Status(refusedLogins(done.error()));
}

Status grantCollectorLogin(const Connection& admin, const QString& role)
{
    if (Status ok = requireRole(role); !ok) return ok;
    const QString r = quoted(role.toLower());
    auto group = branchGroupOfServer(admin);
    if (!group) return group.error();
    const std::function<Status()> grant = [&] {
        return runAll(admin,
                      {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON t000master, t617upload, "
                                      "t617uploadpics TO %1")
                           .arg(r),
                       // It takes the office's locks as the owner does.
                       QStringLiteral("GRANT SELECT, INSERT, UPDATE ON %1 TO %2").arg(ServerLockTable, r)});
    };
    SetupLockWatch watch(admin, *group, QString());
    return watch.run(grant);
}

namespace {

// A login of the branches' side whose code the set-up makes: a branch's
// (its password is the branch's code) or a station's listing login.
struct LoginToIssue
{
    QString exchange; // the exchange database
    QString group;    // the branches' group
    QString login;
    int connections = 1;
    std::function<void(int)> waiting;
    // What else the transaction that sets the new code writes, after the
    // login is made (or changed): its rights and rows.
    std::function<Status()> write;
};

// Gives a login a new code. A login made before is shut (NOLOGIN) first,
// every connection of it ended (its own transactions on its catalog row
// the set-up's watch ends as they come, and a login that is shut cannot
// come back), then it gets the new code and stays shut until a login that
// began its handshake with the earlier code can no longer finish it (the
// server's authentication_timeout after the new code); then it may log in
// again.
Result<IssuedBranchCode> issueLoginCode(const Connection& admin, const LoginToIssue& what)
{
    IssuedBranchCode issued{what.login, newBranchCode(), 0, 0};
    auto verifier = scramVerifier(admin, issued.login, issued.code);
    if (!verifier) return verifier.error();
    auto exists = roleExists(admin, issued.login);
    if (!exists) return exists.error();
    const QString r = quoted(issued.login);
    SetupLockWatch watch(admin, what.group, issued.login);
    int ended = 0;
    bool endFailed = false;
    const auto endAll = [&] {
        const Result<int> count = endConnectionsOf(admin, issued.login);
        if (count)
            ended += *count;
        else
            endFailed = true;
    };
    const auto report = [&] { issued.connectionsEnded = endFailed ? -1 : ended + watch.rotatedLoginEnded(); };
    // Once the login is shut, a failure leaves it shut: the administrator
    // is told to run the command again.
    const auto shutFailure = [&](const Error& e) {
        const Error refused = refusedLogins(e);
        if (!*exists) return refused;
        return Error(refused.number,
                     refused.description +
                         QStringLiteral(" The login %1 stays shut until this command is run again.")
                             .arg(issued.login));
    };

    if (*exists) {
        // Nobody logs in with it while its code changes. Its connections are
        // ended right before, so that none holds its catalog row; one that
        // logs in again meanwhile and takes it is ended by the watch while
        // this waits in the row's queue, ahead of any later taker.
        endAll();
        if (Status st = watch.run([&] {
                return database().executeDirect(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(r), admin);
            });
            !st)
            return refusedLogins(st.error());
        endAll();
    }

    const std::function<Status()> write = [&]() -> Status {
        TransactionGuard tx(admin);
        if (!tx.active()) return tx.error();
        if (Status st = database().executeDirect(
                (*exists ? QStringLiteral("ALTER ROLE %1 NOLOGIN PASSWORD '%2' CONNECTION LIMIT %3")
                         : QStringLiteral("CREATE ROLE %1 NOLOGIN PASSWORD '%2' CONNECTION LIMIT %3"))
                    .arg(r, *verifier)
                    .arg(what.connections),
                admin);
            !st)
            return st;
        // What is granted already is not granted again: a catalog row left
        // alone is one no open transaction of a branch can hold up.
        auto has = database().query(
            QStringLiteral("SELECT pg_has_role(current_user, r.oid, 'USAGE'), EXISTS (SELECT 1 FROM "
                           "pg_database d CROSS JOIN LATERAL aclexplode(d.datacl) a WHERE d.datname = "
                           "current_database() AND a.grantee = r.oid AND a.privilege_type = 'CONNECT') "
                           "FROM pg_roles r WHERE r.rolname = ?"),
            admin, {issued.login});
        if (!has) return has.error();
        const bool known = !has->eof();
        QStringList statements;
        // Its connections may be ended by the administrator.
        if (!known || !has->value(0).toBool())
            statements << QStringLiteral("GRANT %1 TO CURRENT_USER").arg(r);
        if (!known || !has->value(1).toBool())
            statements << QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(quoted(what.exchange), r);
        database().closeRecordset(*has);
        for (const QString& sql : statements)
            if (Status st = database().executeDirect(sql, admin); !st) return st;
        if (Status st = what.write(); !st) return st;
        if (!tx.commit()) return tx.error();
        return {};
    };
    if (Status st = watch.run(write); !st) return shutFailure(st.error());

    if (*exists) {
        // A login that began its handshake with the earlier code read that
        // code's check value when it began, and the server lets it finish
        // for authentication_timeout; while the login is shut, finishing
        // gets it nothing. So it stays shut until no such handshake is left.
        // (The server shows no connection in its handshake: none can be
        // ended sooner.) Meanwhile any connection that got in just before
        // the shutting and shows up only now is ended too.
        auto timeout = authenticationTimeout(admin);
        if (!timeout) return shutFailure(timeout.error());
        issued.waitedSeconds = *timeout + 1;
        if (what.waiting) what.waiting(issued.waitedSeconds);
        QDeadlineTimer until(std::chrono::seconds(issued.waitedSeconds));
        while (!until.hasExpired()) {
            QThread::msleep(quint64(std::min<qint64>(250, std::max<qint64>(1, until.remainingTime()))));
            endAll();
        }
    }
    // Open again, with the new code set once more: a connection of the old
    // code ended above may have changed it (a login may change its own).
    endAll();
    if (Status st = watch.run([&] {
            return database().executeDirect(
                QStringLiteral("ALTER ROLE %1 LOGIN PASSWORD '%2' CONNECTION LIMIT %3")
                    .arg(r, *verifier)
                    .arg(what.connections),
                admin);
        });
        !st)
        return shutFailure(st.error());
    report();
    return issued;
}

// The exchange database and its branches' group role, once `prepare` has
// set the server up for branch logins.
struct PreparedExchange
{
    QString exchange;
    QString group;
};

Result<PreparedExchange> preparedExchange(const Connection& admin)
{
    auto exchange = oneText(admin, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    auto group = branchGroupRoleName(*exchange);
    if (!group) return group.error();
    auto prepared = oneText(admin, QStringLiteral("SELECT to_regclass('t617branchrole')::text"),
                            QStringLiteral("The exchange server is not set up for branch logins: run "
                                           "scripts/server-setup prepare first."));
    if (!prepared) return prepared.error();
    return PreparedExchange{*exchange, *group};
}

} // namespace

Result<IssuedBranchCode> issueBranchCode(const Connection& admin, qint64 branchId, const QString& name,
                                         const BranchCodeOptions& options)
{
    if (branchId <= 0) return Error(-1, QStringLiteral("A branch needs a number above 0."));
    if (name.trimmed().isEmpty()) return Error(-1, QStringLiteral("A branch needs a name."));
    if (options.connections < 1)
        return Error(-1, QStringLiteral("A branch's login needs at least one connection."));
    auto server = preparedExchange(admin);
    if (!server) return server.error();
    auto role = branchRoleName(server->exchange, branchId);
    if (!role) return role.error();

    LoginToIssue what{server->exchange, server->group, *role, options.connections, options.waiting, {}};
    what.write = [&]() -> Status {
        auto renamed = database().executeDirectCountingRows(
            QStringLiteral("UPDATE t000master SET name = ?, crit6 = NULL WHERE mstid = 100 AND id = ?"),
            admin, {name, branchId});
        if (!renamed) return renamed.error();
        if (*renamed == 0)
            if (Status st = database().executeDirect(
                    QStringLiteral("INSERT INTO t000master (id, name, mstid) VALUES (?, ?, 100)"), admin,
                    {branchId, name});
                !st)
                return st;
        auto member = database().query(QStringLiteral("SELECT pg_has_role(?, ?, 'MEMBER')"), admin,
                                       {*role, server->group});
        if (!member) return member.error();
        const bool inGroup = !member->eof() && member->value(0).toBool();
        database().closeRecordset(*member);
        if (!inGroup)
            if (Status st = database().executeDirect(
                    QStringLiteral("GRANT %1 TO %2").arg(quoted(server->group), quoted(*role)), admin);
                !st)
                return st;
        return database().executeDirect(
            QStringLiteral("INSERT INTO t617branchrole (rolname, branch) VALUES (?, ?) ON CONFLICT "
                           "(rolname) DO UPDATE SET branch = EXCLUDED.branch"),
            admin, {*role, branchId});
    };
    return issueLoginCode(admin, what);
}

Result<IssuedBranchCode> issueStationLogin(const Connection& admin, const QString& station,
                                           const BranchCodeOptions& options)
{
    if (options.connections < 1) return Error(-1, QStringLiteral("A login needs at least one connection."));
    auto server = preparedExchange(admin);
    if (!server) return server.error();
    auto role = stationRoleName(server->exchange, station);
    if (!role) return role.error();
    const QString login = *role;
    LoginToIssue what{server->exchange, server->group, login, options.connections, options.waiting, {}};
    what.write = [&]() -> Status {
        auto lists = database().query(
            QStringLiteral("SELECT has_column_privilege(?, 't000master', 'name', 'SELECT')"), admin, {login});
        if (!lists) return lists.error();
        const bool granted = !lists->eof() && lists->value(0).toBool();
        database().closeRecordset(*lists);
        if (granted) return {};
        return database().executeDirect(
            QStringLiteral("GRANT SELECT (mstid, id, name) ON t000master TO %1").arg(quoted(login)), admin);
    };
    return issueLoginCode(admin, what);
}

} // namespace vendrel::online
