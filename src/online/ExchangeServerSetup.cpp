#include "online/ExchangeServerSetup.h"

#include "core/BranchRole.h"
#include "core/Database.h"
#include "online/ExchangeQueue.h"
#include "online/SetupLockWatch.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reading/UploadQueue.h"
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
            QStringLiteral("GRANT INSERT (instid, timest, sheetid, frmid, readvals, status, sheetreadid, "
                           "station, uploadkey) ON t617upload TO %1")
                .arg(r),
            QStringLiteral("GRANT INSERT (instid, timest, sheetid, frmid, pics, status, crit1, uploadkey) ON "
                           "t617uploadpics TO %1")
                .arg(r)};
}

// The statements of the set-up; %1 is the quoted schema of the tables. The
// function pins its search path, so that no table or function a caller
// makes (a temporary one included) stands in for the server's own.
QStringList setupStatements(const QString& schema, const QString& group, const QueueBounds& bounds)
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

    // One queueing of a branch at a time, from its first statement: a
    // station reads whether another station of the branch has the form
    // waiting before it writes its own, and two stations doing that at the
    // same moment would both find none and both queue the form. The lock is
    // the branch's row of t617branchrole, which the queue's triggers take
    // too and which no branch may lock itself.
    s << QStringLiteral("CREATE OR REPLACE FUNCTION lock_branch_queue() RETURNS void LANGUAGE plpgsql "
                        "SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS $$ "
                        "BEGIN PERFORM 1 FROM %1.t617branchrole WHERE branch = %1.branch_of_session() FOR "
                        "UPDATE; END $$")
             .arg(schema)
      << QStringLiteral("REVOKE ALL ON FUNCTION lock_branch_queue() FROM PUBLIC")
      << QStringLiteral("GRANT EXECUTE ON FUNCTION lock_branch_queue() TO %1").arg(group);

    // A form sent again after a lost connection carries the key it was
    // queued with, and is not queued twice.
    for (const char* table : QueueTables)
        s << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS uploadkey varchar(50)")
                 .arg(QLatin1String(table));
    // A form's read number and station have columns of their own; earlier
    // versions kept them in CRIT2 and CRIT3, which stay reserved.
    s << QStringLiteral("ALTER TABLE t617upload ADD COLUMN IF NOT EXISTS sheetreadid varchar(50)")
      << QStringLiteral("ALTER TABLE t617upload ADD COLUMN IF NOT EXISTS station varchar(50)")
      // (A row whose number the queue refuses is not touched: the check
      // on the number would refuse the change, and the set-up removes it.)
      << QStringLiteral(
             "UPDATE t617upload SET sheetreadid = COALESCE(sheetreadid, crit2), station = "
             "COALESCE(station, crit3), crit2 = NULL, crit3 = NULL WHERE (crit2 IS NOT NULL OR crit3 "
             "IS NOT NULL) AND frmid ~ '%1'")
             .arg(QLatin1String(schema::DownloadableFormNumber));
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
    // A form the download cannot take would wait for ever, and fill its
    // branch's bound and the office's list: the queue refuses it. (Rows that
    // waited before are removed by the set-up, below.)
    s << QStringLiteral(
             "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 't617upload_formnumber' "
             "AND conrelid = 't617upload'::regclass) THEN ALTER TABLE t617upload ADD CONSTRAINT "
             "t617upload_formnumber CHECK (frmid ~ '%1') NOT VALID; END IF; END $$")
             .arg(QLatin1String(schema::DownloadableFormNumber));
    // Row numbers come from the server alone, for every login but with
    // OVERRIDING SYSTEM VALUE, which branch logins are not given.
    for (const char* table : QueueTables)
        s << QStringLiteral("ALTER TABLE %1 ALTER COLUMN id SET GENERATED ALWAYS").arg(QLatin1String(table));

    // How many forms one branch may keep waiting: the office's list of a
    // sheet holds every branch's waiting forms, and its window cannot show
    // without end. One queueing of a branch at a time (its row of
    // t617branchrole, which no branch may lock itself), so that two of its
    // stations cannot both pass the bound.
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS t617queuebound (one boolean PRIMARY KEY DEFAULT true "
                        "CHECK (one), waitingforms integer NOT NULL CHECK (waitingforms > 0))")
      << QStringLiteral("REVOKE ALL ON t617queuebound FROM PUBLIC")
      << QStringLiteral("INSERT INTO t617queuebound (waitingforms) VALUES (%1) ON CONFLICT DO NOTHING")
             .arg(DefaultWaitingForms);
    s << QStringLiteral(
             "ALTER TABLE t617queuebound ADD COLUMN IF NOT EXISTS waitingformbytes bigint NOT NULL "
             "DEFAULT %1 CHECK (waitingformbytes > 0)")
             .arg(DefaultWaitingFormBytes);
    s << QStringLiteral(
             "ALTER TABLE t617queuebound ADD COLUMN IF NOT EXISTS waitingpictures integer NOT NULL "
             "DEFAULT %1 CHECK (waitingpictures > 0)")
             .arg(DefaultWaitingPictures)
      << QStringLiteral("ALTER TABLE t617queuebound ADD COLUMN IF NOT EXISTS waitingpicturebytes bigint NOT "
                        "NULL DEFAULT %1 CHECK (waitingpicturebytes > 0)")
             .arg(DefaultWaitingPictureBytes);
    if (bounds.forms) s << QStringLiteral("UPDATE t617queuebound SET waitingforms = %1").arg(*bounds.forms);
    if (bounds.formBytes)
        s << QStringLiteral("UPDATE t617queuebound SET waitingformbytes = %1").arg(*bounds.formBytes);
    if (bounds.pictures)
        s << QStringLiteral("UPDATE t617queuebound SET waitingpictures = %1").arg(*bounds.pictures);
    if (bounds.pictureBytes)
        s << QStringLiteral("UPDATE t617queuebound SET waitingpicturebytes = %1").arg(*bounds.pictureBytes);
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS t617upload_waiting ON t617upload (instid, status)")
      // The lists of a sheet's forms read a page by these, waiting forms
      // apart from downloaded ones, whatever number of either the queue holds.
      << QStringLiteral(
             "CREATE INDEX IF NOT EXISTS t617upload_sheet_mark ON t617upload (sheetid, status, id)")
      << QStringLiteral(
             "CREATE INDEX IF NOT EXISTS t617upload_branch_sheet_mark ON t617upload (instid, sheetid, "
             "status, id)")
      << QStringLiteral(
             "CREATE OR REPLACE FUNCTION queue_bound() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET "
             "search_path = pg_catalog, %1, pg_temp AS $$ "
             "DECLARE own bigint := %1.branch_of_session(); most integer; most_bytes bigint; waiting bigint; "
             "held_bytes bigint; "
             "BEGIN "
             // Another branch's row, or one larger than the server takes, is
             // refused by the branch rule and the size check, with their words.
             "IF own IS NULL OR NEW.instid IS DISTINCT FROM own OR octet_length(NEW.readvals) > %3 THEN "
             "RETURN NEW; END IF; "
             "PERFORM 1 FROM %1.t617branchrole WHERE branch = own FOR UPDATE; "
             "SELECT waitingforms, waitingformbytes INTO most, most_bytes FROM %1.t617queuebound; "
             "IF most IS NULL THEN RETURN NEW; END IF; "
             "SELECT count(*) INTO waiting FROM (SELECT 1 FROM %1.t617upload WHERE instid = own AND status = "
             "0 LIMIT most) w; "
             "IF waiting >= most THEN RAISE EXCEPTION USING ERRCODE = '%2', MESSAGE = format('The exchange "
             "server keeps at most %s forms of one branch waiting for the download, and branch %s has that "
             "many waiting: this form stays on the station until the office has downloaded forms of the "
             "branch (or lets it keep more waiting, with prepare --waiting-forms).', most, own); END IF; "
             // The bytes of the values, so that the count of forms alone does
             // not let a branch keep gigabytes waiting on the server.
             "SELECT COALESCE(sum(octet_length(u.readvals)), 0) INTO held_bytes FROM %1.t617upload u WHERE "
             "u.instid = own AND u.status = 0; "
             "IF held_bytes + COALESCE(octet_length(NEW.readvals), 0) > most_bytes THEN RAISE EXCEPTION "
             "USING "
             "ERRCODE = '%2', MESSAGE = format('The exchange server keeps at most %s bytes of the values of "
             "one branch''s forms waiting for the download, and branch %s has %s bytes waiting: this form "
             "stays on the station until the office has downloaded forms of the branch (or lets it keep "
             "more, with prepare --waiting-form-megabytes).', most_bytes, own, held_bytes); END IF; "
             "RETURN NEW; END $$")
             .arg(schema)
             .arg(WaitingFormsBoundReached)
             .arg(schema::MaxQueuedValueBytes)
      << QStringLiteral("REVOKE ALL ON FUNCTION queue_bound() FROM PUBLIC")
      << QStringLiteral("DROP TRIGGER IF EXISTS t617upload_bound ON t617upload")
      << QStringLiteral("CREATE TRIGGER t617upload_bound BEFORE INSERT ON t617upload FOR EACH ROW EXECUTE "
                        "FUNCTION queue_bound()");
    // A branch's picture goes with a form of the branch that waits for the
    // download, and the pictures of its waiting forms are bounded as the
    // forms are (the download takes no picture: those of downloaded forms
    // stay, and count no more).
    s << QStringLiteral(
             "CREATE INDEX IF NOT EXISTS t617uploadpics_form ON t617uploadpics (instid, sheetid, frmid)")
      << QStringLiteral(
             "CREATE OR REPLACE FUNCTION picture_bound() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
             "SET "
             "search_path = pg_catalog, %1, pg_temp AS $$ "
             "DECLARE own bigint := %1.branch_of_session(); most integer; most_bytes bigint; held bigint; "
             "held_bytes bigint; form_key text; "
             "BEGIN "
             // Another branch's row, or one larger than the server takes, is
             // refused by the branch rule and the size check, with their words.
             "IF own IS NULL OR NEW.instid IS DISTINCT FROM own OR octet_length(NEW.pics) > %4 THEN RETURN "
             "NEW; END IF; "
             "PERFORM 1 FROM %1.t617branchrole WHERE branch = own FOR UPDATE; "
             // The picture takes the key of its waiting form, whatever key the
             // branch gave: withdrawn under any key, the form takes it along.
             "SELECT u.uploadkey INTO form_key FROM %1.t617upload u WHERE u.instid = own AND u.sheetid = "
             "NEW.sheetid AND u.frmid = NEW.frmid AND u.status = 0 ORDER BY u.id DESC LIMIT 1; "
             "IF NOT FOUND THEN RAISE EXCEPTION USING ERRCODE = '%2', MESSAGE = "
             "format('The exchange server takes a picture only with a form of its branch that waits for the "
             "download, and branch %s has no form %s of sheet %s waiting.', own, "
             "CASE WHEN length(NEW.frmid) > %3 THEN left(NEW.frmid, %3) || '…' ELSE NEW.frmid END, "
             "NEW.sheetid); END IF; "
             "NEW.uploadkey := form_key; "
             "SELECT waitingpictures, waitingpicturebytes INTO most, most_bytes FROM %1.t617queuebound; "
             "IF most IS NULL THEN RETURN NEW; END IF; "
             // Counted from the waiting forms, so that the pictures the
             // branch's downloaded forms left cost the count nothing.
             "SELECT count(*), COALESCE(sum(octet_length(p.pics)), 0) INTO held, held_bytes FROM (SELECT "
             "DISTINCT u.sheetid, u.frmid FROM %1.t617upload u WHERE u.instid = own AND u.status = 0) w JOIN "
             "%1.t617uploadpics p ON p.instid = own AND p.sheetid = w.sheetid AND p.frmid = w.frmid; "
             "IF held >= most OR held_bytes + COALESCE(octet_length(NEW.pics), 0) > most_bytes THEN RAISE "
             "EXCEPTION USING ERRCODE = '%2', MESSAGE = format('The exchange server keeps at most %s "
             "pictures "
             "(%s bytes) of the forms of one branch waiting for the download, and branch %s has %s pictures "
             "(%s bytes) waiting: this form stays on the station until the office has downloaded forms of "
             "the branch (or lets it keep more, with prepare --waiting-pictures or "
             "--waiting-picture-megabytes).', most, most_bytes, own, held, held_bytes); END IF; "
             "RETURN NEW; END $$")
             .arg(schema)
             .arg(WaitingFormsBoundReached)
             .arg(ShownFormNumberChars)
             .arg(schema::MaxQueuedPictureBytes)
      << QStringLiteral("REVOKE ALL ON FUNCTION picture_bound() FROM PUBLIC")
      << QStringLiteral("DROP TRIGGER IF EXISTS t617uploadpics_bound ON t617uploadpics")
      << QStringLiteral("CREATE TRIGGER t617uploadpics_bound BEFORE INSERT ON t617uploadpics FOR EACH ROW "
                        "EXECUTE FUNCTION picture_bound()");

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

// The login's note (its comment) when it exists: whether the set-up made it
// for this exchange database.
struct LoginOnServer
{
    bool exists = false;
    bool ours = false;
    QString note;
};

Result<LoginOnServer> loginOnServer(const Connection& admin, const QString& role, const QString& exchange)
{
    auto q = database().query(
        QStringLiteral(
            "SELECT COALESCE(shobj_description(oid, 'pg_authid'), '') FROM pg_roles WHERE rolname = ?"),
        admin, {role});
    if (!q) return q.error();
    if (q->eof()) return LoginOnServer{};
    const QString note = q->value(0).toString();
    return LoginOnServer{true, note == exchangeLoginMark(exchange), note};
}

Error notOurLogin(const QString& role, const QString& exchange, const QString& note)
{
    return Error(-1,
                 QStringLiteral("The login %1 exists on the server, and the set-up did not make it for the "
                                "exchange database %2 (%3): it may be another installation's, and it is "
                                "left alone. Nothing was changed. Drop or rename it on the server if "
                                "nobody uses it, then run the command again.")
                     .arg(role, exchange,
                          note.isEmpty() ? QStringLiteral("it has no note")
                                         : QStringLiteral("its note: \"%1\"").arg(note)));
}

QString markStatement(const QString& role, const QString& exchange)
{
    return QStringLiteral("COMMENT ON ROLE %1 IS '%2'")
        .arg(quoted(role),
             QString(exchangeLoginMark(exchange)).replace(QLatin1Char('\''), QStringLiteral("''")));
}

// The defaults the set-up gives a login of the branches' side. A login may
// change or reset its own timeouts (and SET them in a session): check names
// a login without them, and prepare ends a connection left idle in a
// transaction whatever its timeout. temp_file_limit only a login given the
// right may set or reset, so it holds.
struct OwnDefault
{
    const char* name;
    const char* value;
    bool needsGrant; // the server's superuser must let the set-up's login set it
};
const OwnDefault OwnDefaults[] = {
    {"temp_file_limit", BranchTempFileLimit, true},
    {"statement_timeout", BranchStatementTimeout, false},
    {"idle_in_transaction_session_timeout", BranchIdleInTransactionTimeout, false},
};

QString settingText(const OwnDefault& d)
{
    return QStringLiteral("%1=%2").arg(QLatin1String(d.name), QLatin1String(d.value));
}

// The own defaults as an SQL array of texts (constants: no outside text).
QString ownDefaultsArray()
{
    QStringList texts;
    for (const OwnDefault& d : OwnDefaults)
        texts << QLatin1Char('\'') + settingText(d) + QLatin1Char('\'');
    return QStringLiteral("ARRAY[%1]::text[]").arg(texts.join(QStringLiteral(", ")));
}

} // namespace

QStringList branchSideOwnDefaults()
{
    QStringList texts;
    for (const OwnDefault& d : OwnDefaults)
        texts << settingText(d);
    return texts;
}

namespace {

// Whether the connection's login may set that bound on other logins.
Result<bool> maySetTempFileLimit(const Connection& admin)
{
    auto q = database().query(QStringLiteral("SELECT rolsuper OR has_parameter_privilege('temp_file_limit', "
                                             "'SET') FROM pg_roles WHERE rolname = current_user"),
                              admin);
    if (!q) return q.error();
    return !q->eof() && q->value(0).toBool();
}

// The statements that give the login the set-up's own defaults it lacks
// (all of them when its defaults were just reset); temp_file_limit none
// when the set-up's login may not set it (refused then tells).
Result<QStringList> ownDefaultStatements(const Connection& admin, const QString& login, bool afterReset,
                                         bool* refused)
{
    auto may = maySetTempFileLimit(admin);
    if (!may) return may.error();
    if (refused) *refused = !*may;
    QStringList statements;
    for (const OwnDefault& d : OwnDefaults) {
        if (d.needsGrant && !*may) continue;
        if (!afterReset) {
            auto has = database().query(
                QStringLiteral(
                    "SELECT EXISTS (SELECT 1 FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = "
                    "s.setrole WHERE r.rolname = ? AND s.setdatabase = 0 AND ? = ANY (s.setconfig))"),
                admin, {login, settingText(d)});
            if (!has) return has.error();
            const bool holds = !has->eof() && has->value(0).toBool();
            database().closeRecordset(*has);
            if (holds) continue;
        }
        statements << QStringLiteral("ALTER ROLE %1 SET %2 = '%3'")
                          .arg(quoted(login), QLatin1String(d.name), QLatin1String(d.value));
    }
    return statements;
}

// The role defaults of the logins the condition (on r, a pg_roles row) picks.
Result<std::vector<LoginDefault>> loginDefaults(const Connection& db, const QString& condition,
                                                const QVariantList& params)
{
    auto q = database().query(
        QStringLiteral(
            "SELECT r.rolname, COALESCE(d.datname, ''), c FROM pg_db_role_setting s JOIN pg_roles r "
            "ON r.oid = s.setrole LEFT JOIN pg_database d ON d.oid = s.setdatabase CROSS JOIN "
            "LATERAL unnest(s.setconfig) c WHERE NOT (s.setdatabase = 0 AND c = ANY (") +
            ownDefaultsArray() + QStringLiteral(")) AND (") + condition +
            QStringLiteral(") ORDER BY 1, 2, 3"),
        db, params);
    if (!q) return q.error();
    std::vector<LoginDefault> found;
    for (; !q->eof(); q->moveNext())
        found.push_back({q->value(0).toString(), q->value(1).toString(), q->value(2).toString()});
    return found;
}

// The statements that clear every role default of a login, in every
// database, and the defaults as the administrator is told them.
struct DefaultsToClear
{
    QStringList statements;
    QStringList shown;
};

Result<DefaultsToClear> defaultsToClear(const Connection& admin, const QString& role)
{
    auto found = loginDefaults(admin, QStringLiteral("r.rolname = ?"), {role});
    if (!found) return found.error();
    DefaultsToClear out;
    QStringList databases;
    for (const LoginDefault& d : *found) {
        out.shown << (d.database.isEmpty()
                          ? d.setting
                          : QStringLiteral("%1 (in database %2)").arg(d.setting, d.database));
        if (!databases.contains(d.database)) databases << d.database;
    }
    for (const QString& database : databases)
        out.statements << (database.isEmpty() ? QStringLiteral("ALTER ROLE %1 RESET ALL").arg(quoted(role))
                                              : QStringLiteral("ALTER ROLE %1 IN DATABASE %2 RESET ALL")
                                                    .arg(quoted(role), quoted(database)));
    return out;
}

} // namespace

namespace {

// The functions that take a resource of the whole server (see
// serverWideFunctionsRevoke). Those that only let go of an advisory lock
// are harmless and stay.
const char* const ServerWideFunctions[] = {
    "pg_advisory_lock(bigint)",
    "pg_advisory_lock(integer, integer)",
    "pg_advisory_lock_shared(bigint)",
    "pg_advisory_lock_shared(integer, integer)",
    "pg_try_advisory_lock(bigint)",
    "pg_try_advisory_lock(integer, integer)",
    "pg_try_advisory_lock_shared(bigint)",
    "pg_try_advisory_lock_shared(integer, integer)",
    "pg_advisory_xact_lock(bigint)",
    "pg_advisory_xact_lock(integer, integer)",
    "pg_advisory_xact_lock_shared(bigint)",
    "pg_advisory_xact_lock_shared(integer, integer)",
    "pg_try_advisory_xact_lock(bigint)",
    "pg_try_advisory_xact_lock(integer, integer)",
    "pg_try_advisory_xact_lock_shared(bigint)",
    "pg_try_advisory_xact_lock_shared(integer, integer)",
    "pg_notify(text, text)",
    "pg_sleep(double precision)",
    "pg_sleep_for(interval)",
    "pg_sleep_until(timestamp with time zone)",
};

// How long a connection may sit idle in a transaction before the set-up
// counts it as left open: the program's own transactions are never idle
// that long.
constexpr const char* IdleInTransactionGrace = "5 seconds";

} // namespace

QString serverWideFunctionsRevoke()
{
    QStringList functions;
    for (const char* f : ServerWideFunctions)
        functions << QLatin1String(f);
    return QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC;")
        .arg(functions.join(QStringLiteral(", ")));
}

Result<QStringList> serverWideFunctionsOpen(const Connection& db)
{
    QStringList checks;
    for (const char* f : ServerWideFunctions)
        checks << QStringLiteral("SELECT '%1' WHERE has_function_privilege('public', '%1', 'EXECUTE')")
                      .arg(QLatin1String(f));
    auto q = database().query(checks.join(QStringLiteral(" UNION ALL ")), db);
    if (!q) return q.error();
    QStringList open;
    for (; !q->eof(); q->moveNext())
        open << q->value(0).toString();
    return open;
}

Result<bool> closeServerWideFunctions(const Connection& db)
{
    auto open = serverWideFunctionsOpen(db);
    if (!open) return open.error();
    if (open->isEmpty()) return false;
    auto super =
        database().query(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), db);
    if (!super) return super.error();
    const bool superuser = !super->eof() && super->value(0).toBool();
    database().closeRecordset(*super);
    if (!superuser) return true;
    QString revoke = serverWideFunctionsRevoke();
    revoke.chop(1);
    if (Status st = database().executeDirect(revoke, db); !st) return st.error();
    open = serverWideFunctionsOpen(db);
    if (!open) return open.error();
    return !open->isEmpty();
}

namespace {

// The connections of the branches' side idle in a transaction for longer
// than the grace, "login (pid N, since ...)" each; those ended when `end`.
Result<QStringList> idleInTransaction(const Connection& db, const QString& group, bool end)
{
    auto q = database().query(
        QStringLiteral("SELECT a.usename::text, a.pid, to_char(a.state_change, 'YYYY-MM-DD HH24:MI:SS'), %1 "
                       "FROM pg_stat_activity a JOIN pg_roles r ON r.oid = a.usesysid WHERE a.pid <> "
                       "pg_backend_pid() AND a.state LIKE 'idle in transaction%' AND clock_timestamp() - "
                       "a.state_change > CAST(? AS interval) AND ")
                .arg(end ? QStringLiteral("pg_terminate_backend(a.pid, %1)").arg(EndWaitMs)
                         : QStringLiteral("true")) +
            branchSideLoginCondition() + QStringLiteral(" ORDER BY a.state_change"),
        db, {QLatin1String(IdleInTransactionGrace), group, QString()});
    if (!q) return q.error();
    QStringList found;
    for (; !q->eof(); q->moveNext())
        if (q->value(3).toBool())
            found << QStringLiteral("%1 (pid %2, since %3)")
                         .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString());
    return found;
}

} // namespace

Result<QStringList> branchSideIdleInTransaction(const Connection& db)
{
    auto group = branchGroupOfServer(db);
    if (!group) return group.error();
    return idleInTransaction(db, *group, false);
}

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

QString tempFileLimitGrant(const QString& setupLogin)
{
    return QStringLiteral("GRANT SET ON PARAMETER temp_file_limit TO %1;").arg(quoted(setupLogin));
}

Result<bool> closeTemporaryTables(const Connection& db)
{
    const QString look = QStringLiteral(
        "SELECT has_database_privilege('public', d.oid, 'TEMPORARY'), pg_has_role(current_user, d.datdba, "
        "'MEMBER'), d.datname FROM pg_database d WHERE d.datname = current_database()");
    auto q = database().query(look, db);
    if (!q) return q.error();
    if (q->eof() || !q->value(0).toBool()) return false;
    const bool owner = q->value(1).toBool();
    const QString name = q->value(2).toString();
    database().closeRecordset(*q);
    if (!owner) return true;
    if (Status st = database().executeDirect(
            QStringLiteral("REVOKE TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(quoted(name)), db);
        !st)
        return st.error();
    auto again = database().query(look, db);
    if (!again) return again.error();
    return !again->eof() && again->value(0).toBool();
}

Result<std::vector<PreparedTransaction>> branchSidePreparedTransactions(const Connection& db, bool ownToo)
{
    auto group = branchGroupOfServer(db);
    if (!group) return group.error();
    auto q = database().query(
        QStringLiteral(
            "SELECT p.gid, p.owner::text, p.database::text, to_char(p.prepared, 'YYYY-MM-DD "
            "HH24:MI:SS') FROM pg_prepared_xacts p JOIN pg_roles r ON r.rolname = p.owner WHERE (") +
            branchSideLoginCondition() +
            QStringLiteral(" OR (CAST(? AS boolean) AND r.rolname = current_user)) ORDER BY p.prepared"),
        db, {*group, QString(), ownToo});
    if (!q) return q.error();
    std::vector<PreparedTransaction> found;
    for (; !q->eof(); q->moveNext())
        found.push_back(
            {q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), q->value(3).toString()});
    return found;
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

namespace {

// Takes the exchange's tables (those that exist) for the set-up's
// transaction, waiting a moment only: what holds them longer was to be let
// go of before (endHoldersFirst), and the transaction is tried again. While
// the set-up waits in their queue, the office's and the branches' work
// waits behind it: never longer than that moment.
Status takeExchangeLocks(const Connection& admin)
{
    auto tables = database().query(
        QStringLiteral("SELECT string_agg(t::text, ', ') FROM unnest(ARRAY[to_regclass('t000master'), "
                       "to_regclass('t617upload'), to_regclass('t617uploadpics'), "
                       "to_regclass('t617branchrole')]) t WHERE t IS NOT NULL"),
        admin);
    if (!tables) return tables.error();
    const QString list = tables->eof() ? QString() : tables->value(0).toString();
    database().closeRecordset(*tables);
    if (list.isEmpty()) return {};
    auto saved = oneText(admin, QStringLiteral("SELECT current_setting('lock_timeout')"), QString());
    if (!saved) return saved.error();
    if (Status st = database().executeDirect(QStringLiteral("SET LOCAL lock_timeout = 500"), admin); !st)
        return st;
    if (Status st = database().executeDirect(
            QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(list), admin);
        !st)
        return st;
    auto back =
        database().query(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), admin, {*saved});
    return back ? Status() : Status(back.error());
}

// The other databases of the server whose names are this one's in another
// case: earlier versions gave their logins the same names.
Result<QString> databasesNamedAlike(const Connection& admin)
{
    auto q = database().query(
        QStringLiteral("SELECT COALESCE(string_agg(datname, ', ' ORDER BY datname), '') FROM pg_database "
                       "WHERE lower(datname) = lower(current_database()) AND datname <> current_database()"),
        admin);
    if (!q) return q.error();
    return q->eof() ? QString() : q->value(0).toString();
}

// Logins named as earlier versions named them (the database's name in
// lower case before the ending) get their present names, their codes kept
// (a SCRAM check value does not depend on the name), unless another
// database of the server has the same name in lower case: then the login
// may be that one's, and it is left, and the administrator told.
Status moveFormerLogins(const Connection& admin, const QString& exchange, const QString& group,
                        QStringList& said, QStringList& rolledBack)
{
    auto prepared =
        oneText(admin, QStringLiteral("SELECT (to_regclass('t617branchrole') IS NOT NULL)::text"), QString());
    if (!prepared) return prepared.error();
    auto formerGroup = formerBranchGroupRoleName(exchange);
    if (*prepared != QLatin1String("true") || !formerGroup) return {};
    const std::function<Status()> move = [&]() -> Status {
        said.clear();
        auto alike = databasesNamedAlike(admin);
        if (!alike) return alike.error();
        TransactionGuard tx(admin);
        if (!tx.active()) return tx.error();
        QStringList statements;
        auto present = loginOnServer(admin, group, exchange);
        auto before = loginOnServer(admin, *formerGroup, exchange);
        if (!present) return present.error();
        if (!before) return before.error();
        if (!present->exists && before->exists) {
            if (alike->isEmpty()) {
                statements
                    << QStringLiteral("ALTER ROLE %1 RENAME TO %2").arg(quoted(*formerGroup), quoted(group))
                    << markStatement(group, exchange);
                said << QStringLiteral("The branches' group %1 is now named %2.").arg(*formerGroup, group);
            } else {
                said << QStringLiteral(
                            "The branches' group %1 is named as earlier versions named it, and the "
                            "exchange database(s) %2 of this server would name theirs alike: it is "
                            "left to them, and this database's branches get a group of their own.")
                            .arg(*formerGroup, *alike);
            }
        }
        auto rows = database().query(QStringLiteral("SELECT b.rolname, b.branch FROM t617branchrole b JOIN "
                                                    "pg_roles r ON r.rolname = b.rolname ORDER BY b.branch"),
                                     admin);
        if (!rows) return rows.error();
        std::vector<std::pair<QString, qint64>> logins;
        for (; !rows->eof(); rows->moveNext())
            logins.emplace_back(rows->value(0).toString(), rows->value(1).toLongLong());
        database().closeRecordset(*rows);
        for (const auto& [login, branch] : logins) {
            auto former = formerBranchRoleName(exchange, branch);
            auto name = branchRoleName(exchange, branch);
            if (!former || !name || login != *former) continue;
            if (!alike->isEmpty()) {
                said << QStringLiteral(
                            "Branch %1: its login %2 is named as earlier versions named it, and the "
                            "exchange database(s) %3 of this server would name theirs alike: enter "
                            "the branch again with the \"branch\" command, which gives it a login of "
                            "this database alone (%4) and a new code.")
                            .arg(branch)
                            .arg(login, *alike, *name);
                continue;
            }
            auto taken = loginOnServer(admin, *name, exchange);
            if (!taken) return taken.error();
            if (taken->exists) {
                said << QStringLiteral("Branch %1: its login %2 cannot be named %3, which another login has: "
                                       "enter the branch again with the \"branch\" command.")
                            .arg(branch)
                            .arg(login, *name);
                continue;
            }
            statements << QStringLiteral("ALTER ROLE %1 RENAME TO %2").arg(quoted(login), quoted(*name))
                       << markStatement(*name, exchange);
            if (Status st = database().executeDirect(
                    QStringLiteral("UPDATE t617branchrole SET rolname = ? WHERE rolname = ?"), admin,
                    {*name, login});
                !st)
                return st;
            said << QStringLiteral(
                        "Branch %1: its login %2 is now named %3, its code unchanged; the branch's "
                        "stations log in under the new name once they run this version.")
                        .arg(branch)
                        .arg(login, *name);
        }
        for (const QString& sql : statements)
            if (Status st = database().executeDirect(sql, admin); !st) return refusedLogins(st.error());
        if (!tx.commit()) return tx.error();
        return {};
    };
    // The branches' logins are members of the group under its former name.
    SetupLockWatch watch(admin, *formerGroup, QString());
    const Status moved = watch.run(move);
    rolledBack << watch.preparedRolledBack();
    return moved;
}

// Shuts a branch's or station's login, ends its connections, clears every
// role default it holds and opens it again (a login shut before stays
// shut); the line for the administrator.
Result<QString> clearLoginDefaults(const Connection& admin, const QString& group, const QString& login)
{
    auto can = database().query(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = ?"), admin,
                                {login});
    if (!can) return can.error();
    const bool opened = !can->eof() && can->value(0).toBool();
    database().closeRecordset(*can);
    SetupLockWatch watch(admin, group, login);
    int ended = 0;
    const auto endAll = [&] { ended += std::max(0, endConnectionsOf(admin, login).valueOr(0)); };
    if (opened) {
        endAll();
        if (Status st = watch.run([&] {
                return database().executeDirect(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(quoted(login)),
                                                admin);
            });
            !st)
            return refusedLogins(st.error());
        endAll();
    }
    QStringList shown;
    const Status cleared = watch.run([&]() -> Status {
        auto clear = defaultsToClear(admin, login);
        if (!clear) return clear.error();
        shown = clear->shown;
        QStringList statements = clear->statements;
        auto bound = ownDefaultStatements(admin, login, !statements.isEmpty(), nullptr);
        if (!bound) return bound.error();
        statements << *bound;
        if (opened) statements << QStringLiteral("ALTER ROLE %1 LOGIN").arg(quoted(login));
        return runAll(admin, statements);
    });
    if (!cleared)
        return Error(
            cleared.error().number,
            refusedLogins(cleared.error()).description +
                (opened ? QStringLiteral(" The login %1 stays shut until the set-up is run again.").arg(login)
                        : QString()));
    return QStringLiteral("Login %1 held role defaults of its own, now cleared: %2 (%3 connection(s) of it "
                          "ended).")
        .arg(login, shown.join(QStringLiteral(", ")))
        .arg(ended + watch.rotatedLoginEnded());
}

} // namespace

Result<std::vector<LoginDefault>> branchSideLoginDefaults(const Connection& db, bool ownToo)
{
    auto group = branchGroupOfServer(db);
    if (!group) return group.error();
    return loginDefaults(db,
                         QStringLiteral("(%1 OR (CAST(? AS boolean) AND r.rolname = current_user))")
                             .arg(branchSideLoginCondition()),
                         {*group, QString(), ownToo});
}

Result<ExchangeSetupReport> prepareExchangeServer(const Connection& admin, const QueueBounds& bounds)
{
    if (!admin.isServer()) return Error(-1, QStringLiteral("The exchange server is a PostgreSQL database."));
    if ((bounds.forms && *bounds.forms < 1) || (bounds.formBytes && *bounds.formBytes < 1) ||
        (bounds.pictures && *bounds.pictures < 1) || (bounds.pictureBytes && *bounds.pictureBytes < 1))
        return Error(-1, QStringLiteral("Each bound on what a branch may keep waiting is 1 or more."));
    auto schema = oneText(admin, QStringLiteral("SELECT current_schema()"),
                          QStringLiteral("The login has no schema to make the exchange tables in."));
    if (!schema) return schema.error();
    auto exchange = oneText(admin, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    auto group = branchGroupRoleName(*exchange);
    if (!group) return group.error();
    ExchangeSetupReport report;
    if (Status moved =
            moveFormerLogins(admin, *exchange, *group, report.loginsMoved, report.preparedRolledBack);
        !moved)
        return moved.error();
    SetupLockWatch watch(admin, *group, QString());
    const std::function<Status()> attempt = [&]() -> Status {
        report.olderBranchLoginRemoved = false;
        report.loginsNarrowed.clear();
        report.branchesWithoutLogin.clear();
        if (Status free = watch.endHoldersFirst(); !free) return free;
        TransactionGuard tx(admin);
        if (!tx.active()) return tx.error();
        if (Status locked = takeExchangeLocks(admin); !locked) return locked;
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

        auto hasGroup = loginOnServer(admin, *group, *exchange);
        if (!hasGroup) return hasGroup.error();
        if (hasGroup->exists && !hasGroup->ours) return notOurLogin(*group, *exchange, hasGroup->note);
        if (!hasGroup->exists)
            for (const QString& sql : {QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(*group)),
                                       markStatement(*group, *exchange)})
                if (Status st = database().executeDirect(sql, admin); !st) return refusedLogins(st.error());
        for (const QString& sql : setupStatements(quoted(*schema), quoted(*group), bounds))
            if (Status st = database().executeDirect(sql, admin); !st) return st.error();
        // Forms that waited before the queue refused numbers the download
        // cannot take, and pictures that outlived their forms.
        auto undownloadable = database().executeDirectCountingRows(
            QStringLiteral("DELETE FROM t617upload WHERE status = 0 AND frmid !~ '%1'")
                .arg(QLatin1String(schema::DownloadableFormNumber)),
            admin);
        if (!undownloadable) return undownloadable.error();
        report.undownloadableRemoved = std::max(0, *undownloadable);
        auto formless = database().executeDirectCountingRows(
            QStringLiteral("DELETE FROM t617uploadpics p WHERE NOT EXISTS (SELECT 1 FROM t617upload u WHERE "
                           "u.sheetid = p.sheetid AND u.instid = p.instid AND u.frmid = p.frmid)"),
            admin);
        if (!formless) return formless.error();
        report.picturesWithoutFormRemoved = std::max(0, *formless);
        auto bound = database().query(
            QStringLiteral("SELECT waitingforms, waitingpictures, waitingpicturebytes, waitingformbytes FROM "
                           "t617queuebound"),
            admin);
        if (!bound) return bound.error();
        if (!bound->eof()) {
            report.waitingForms = bound->value(0).toInt();
            report.waitingPictures = bound->value(1).toInt();
            report.waitingPictureBytes = bound->value(2).toLongLong();
            report.waitingFormBytes = bound->value(3).toLongLong();
        }
        database().closeRecordset(*bound);
        // A temporary table is space a login takes outside every bound.
        auto temporary = closeTemporaryTables(admin);
        if (!temporary) return temporary.error();
        report.temporaryTablesOpen = *temporary;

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
    if (Status done = watch.run(attempt); !done) return done.error();
    // Defaults a login set itself (a library that stops its login, a zone,
    // row security off) go, in every database.
    auto defaults = branchSideLoginDefaults(admin);
    if (!defaults) return defaults.error();
    QStringList holding;
    for (const LoginDefault& d : *defaults)
        if (!holding.contains(d.login)) holding << d.login;
    for (const QString& login : holding) {
        auto cleared = clearLoginDefaults(admin, *group, login);
        if (!cleared) return cleared.error();
        report.defaultsCleared << *cleared;
    }
    // Every login of the branches' side holds the set-up's own defaults:
    // temporary files within the bound, statements and idle transactions
    // within their timeouts.
    auto may = maySetTempFileLimit(admin);
    if (!may) return may.error();
    report.tempFileLimitRefused = !*may;
    auto sideLogins =
        database().query(QStringLiteral("SELECT r.rolname FROM pg_roles r WHERE ") +
                             branchSideLoginCondition() + QStringLiteral(" AND r.rolname <> ? ORDER BY 1"),
                         admin, {*group, QString(), *group});
    if (!sideLogins) return sideLogins.error();
    QStringList logins;
    for (; !sideLogins->eof(); sideLogins->moveNext())
        logins << sideLogins->value(0).toString();
    database().closeRecordset(*sideLogins);
    for (const QString& login : logins) {
        auto statements = ownDefaultStatements(admin, login, false, nullptr);
        if (!statements) return statements.error();
        if (statements->isEmpty()) continue;
        if (Status st = watch.run([&] { return runAll(admin, *statements); }); !st) return st.error();
        if (statements->filter(QStringLiteral(" SET temp_file_limit ")).size() > 0)
            report.tempFileLimitSet << login;
        if (statements->filter(QStringLiteral("_timeout ")).size() > 0) report.timeoutsSet << login;
    }
    // A connection of the branches' side left idle in a transaction keeps
    // the queue's dead rows from being cleaned (and may hold locks): ended.
    auto idle = idleInTransaction(admin, *group, true);
    if (!idle) return idle.error();
    report.idleInTransactionEnded = *idle;
    auto serverWide = closeServerWideFunctions(admin);
    if (!serverWide) return serverWide.error();
    report.serverWideFunctionsOpen = *serverWide;
    auto largeObjects = closeLargeObjects(admin);
    if (!largeObjects) return largeObjects.error();
    report.largeObjectsOpen = *largeObjects;
    report.preparedRolledBack << watch.preparedRolledBack();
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
        database().closeRecordset(*member);
        // Its queries' temporary files are bounded, as every branch's.
        auto bound = ownDefaultStatements(admin, role.toLower(), false, nullptr);
        if (!bound) return bound.error();
        return runAll(admin, statements << *bound);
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
    // The role defaults the login gets once every earlier one is cleared;
    // when unset, the branches' side's bounds (ownDefaultStatements).
    std::function<QStringList()> ownDefaults;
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
    auto found = loginOnServer(admin, issued.login, what.exchange);
    if (!found) return found.error();
    // Another installation's login of that name is never taken over.
    if (found->exists && !found->ours) return notOurLogin(issued.login, what.exchange, found->note);
    const bool existed = found->exists;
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
        if (!existed) return refused;
        return Error(refused.number,
                     refused.description +
                         QStringLiteral(" The login %1 stays shut until this command is run again.")
                             .arg(issued.login));
    };

    if (existed) {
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
                (existed ? QStringLiteral("ALTER ROLE %1 NOLOGIN PASSWORD '%2' CONNECTION LIMIT %3")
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
        if (!found->ours) statements << markStatement(issued.login, what.exchange);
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

    if (existed) {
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
    // code ended above may have changed it (a login may change its own), and
    // without any role default it set itself, in any database (a library
    // that does not load keeps every login out; a zone, a timeout or row
    // security turn its work astray).
    endAll();
    if (Status st = watch.run([&]() -> Status {
            auto clear = defaultsToClear(admin, issued.login);
            if (!clear) return clear.error();
            // Its queries' temporary files are bounded, as every branch's.
            auto bound = what.ownDefaults
                             ? Result<QStringList>(what.ownDefaults())
                             : ownDefaultStatements(admin, issued.login, !clear->statements.isEmpty(),
                                                    &issued.tempFileLimitRefused);
            if (!bound) return bound.error();
            return runAll(admin,
                          clear->statements
                              << *bound
                              << QStringLiteral("ALTER ROLE %1 LOGIN PASSWORD '%2' CONNECTION LIMIT %3")
                                     .arg(r, *verifier)
                                     .arg(what.connections));
        });
        !st)
        return shutFailure(st.error());
    report();
    issued.preparedRolledBack = watch.preparedRolledBack();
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
                                           "build/tools/vendrel_server_setup prepare first."));
    if (!prepared) return prepared.error();
    auto made = loginOnServer(admin, *group, *exchange);
    if (!made) return made.error();
    if (!made->exists || !made->ours)
        return Error(-1,
                     QStringLiteral("The exchange server has no group %1 of its branches' logins, as this "
                                    "version names it: run build/tools/vendrel_server_setup prepare first.")
                         .arg(*group));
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

    LoginToIssue what{server->exchange, server->group, *role, options.connections, options.waiting, {}, {}};
    QStringList formerLogins;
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
        // A login the branch had under another name (an earlier version's,
        // which another database's branch may share) serves it no more here.
        auto before = database().query(
            QStringLiteral(
                "SELECT b.rolname, r.oid IS NOT NULL FROM t617branchrole b LEFT JOIN pg_roles r ON "
                "r.rolname = b.rolname WHERE b.branch = ? AND b.rolname <> ?"),
            admin, {branchId, *role});
        if (!before) return before.error();
        QStringList gone;
        for (; !before->eof(); before->moveNext())
            if (before->value(1).toBool()) gone << before->value(0).toString();
        database().closeRecordset(*before);
        if (Status st = database().executeDirect(
                QStringLiteral("DELETE FROM t617branchrole WHERE branch = ? AND rolname <> ?"), admin,
                {branchId, *role});
            !st)
            return st;
        for (const QString& login : gone)
            if (Status st = database().executeDirect(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM %2")
                                                         .arg(quoted(server->exchange), quoted(login)),
                                                     admin);
                !st)
                return st;
        formerLogins = gone;
        return database().executeDirect(
            QStringLiteral("INSERT INTO t617branchrole (rolname, branch) VALUES (?, ?) ON CONFLICT "
                           "(rolname) DO UPDATE SET branch = EXCLUDED.branch"),
            admin, {*role, branchId});
    };
    auto issued = issueLoginCode(admin, what);
    if (issued) issued->formerLogins = formerLogins;
    return issued;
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
    LoginToIssue what{server->exchange, server->group, login, options.connections, options.waiting, {}, {}};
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

namespace {

// The rights of the office logins' group on a database the office works as
// its own (the data database, the layout server): its rows, not its tables.
QStringList officeDataGrants(const QString& schema, const QString& group)
{
    return {
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, group),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2")
            .arg(schema, group),
        QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(schema, group),
        // Tables a later version's upgrade makes are the office's to work too.
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT, INSERT, UPDATE, DELETE ON "
                       "TABLES TO %2")
            .arg(schema, group),
        QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT USAGE, SELECT, UPDATE ON SEQUENCES "
                       "TO %2")
            .arg(schema, group)};
}

Status grantOfficeData(const Connection& owner, const QString& group)
{
    auto schema = oneText(owner, QStringLiteral("SELECT current_schema()"),
                          QStringLiteral("The login has no schema its tables are in."));
    if (!schema) return schema.error();
    auto name = oneText(owner, QStringLiteral("SELECT current_database()"), QString());
    if (!name) return name.error();
    // The office takes the database's write lock as the owner does.
    if (Status made = ensureServerLockTable(owner); !made) return made;
    return runAll(
        owner,
        QStringList{QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(quoted(*name), quoted(group))}
            << officeDataGrants(quoted(*schema), quoted(group)));
}

} // namespace

Result<bool> officeGroupExists(const Connection& exchangeOwner)
{
    auto exchange = oneText(exchangeOwner, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    auto group = officeGroupRoleName(*exchange);
    if (!group) return group.error();
    auto found = loginOnServer(exchangeOwner, *group, *exchange);
    if (!found) return found.error();
    return found->exists && found->ours;
}

Result<QString> grantOfficeGroup(const OfficeServers& owner)
{
    auto exchange = oneText(owner.exchange, QStringLiteral("SELECT current_database()"), QString());
    if (!exchange) return exchange.error();
    auto group = officeGroupRoleName(*exchange);
    if (!group) return group.error();
    auto found = loginOnServer(owner.exchange, *group, *exchange);
    if (!found) return found.error();
    if (found->exists && !found->ours) return notOurLogin(*group, *exchange, found->note);
    const QString g = quoted(*group);
    if (!found->exists)
        if (Status made = runAll(owner.exchange, {QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(g),
                                                  markStatement(*group, *exchange)});
            !made)
            return refusedLogins(made.error());
    // On the exchange server: the collecting login's rights, and the
    // program's own tables (a test's read store, the exports) in a schema of
    // the group's, the first of its search path ("$user"). Never the
    // exchange's own schema: a function the set-up runs as the owner would
    // find there what an office login put in it.
    if (Status granted = grantCollectorLogin(owner.exchange, *group); !granted) return granted.error();
    auto schema =
        database().query(QStringLiteral("SELECT to_regnamespace(?) IS NOT NULL"), owner.exchange, {*group});
    if (!schema) return schema.error();
    const bool schemaMade = !schema->eof() && schema->value(0).toBool();
    database().closeRecordset(*schema);
    QStringList statements{QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(quoted(*exchange), g)};
    if (!schemaMade) statements << QStringLiteral("CREATE SCHEMA %1").arg(g);
    statements << QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %1").arg(g);
    if (Status granted = runAll(owner.exchange, statements); !granted) return granted.error();
    if (Status granted = grantOfficeData(owner.data, *group); !granted) return granted.error();
    if (owner.layout)
        if (Status granted = grantOfficeData(*owner.layout, *group); !granted) return granted.error();
    return *group;
}

Result<IssuedBranchCode> issueOfficeLogin(const OfficeServers& owner, const QString& office,
                                          const BranchCodeOptions& options)
{
    if (options.connections < 1) return Error(-1, QStringLiteral("A login needs at least one connection."));
    auto server = preparedExchange(owner.exchange);
    if (!server) return server.error();
    auto role = officeRoleName(server->exchange, office);
    if (!role) return role.error();
    auto group = grantOfficeGroup(owner);
    if (!group) return group.error();
    const QString login = *role;
    LoginToIssue what{server->exchange, server->group, login, options.connections, options.waiting, {}, {}};
    const Connection& admin = owner.exchange;
    what.write = [&]() -> Status {
        auto member =
            database().query(QStringLiteral("SELECT pg_has_role(?, ?, 'MEMBER')"), admin, {login, *group});
        if (!member) return member.error();
        const bool inGroup = !member->eof() && member->value(0).toBool();
        database().closeRecordset(*member);
        if (inGroup) return {};
        return database().executeDirect(QStringLiteral("GRANT %1 TO %2").arg(quoted(*group), quoted(login)),
                                        admin);
    };
    // Every office login works as the group: what one office station makes,
    // every other may replace.
    what.ownDefaults = [&] {
        return QStringList{QStringLiteral("ALTER ROLE %1 SET role = '%2'").arg(quoted(login), *group)};
    };
    return issueLoginCode(admin, what);
}

} // namespace vendrel::online
