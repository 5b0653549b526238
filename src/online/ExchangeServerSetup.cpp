#include "online/ExchangeServerSetup.h"

#include "core/Database.h"
#include "online/ExchangeQueue.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

namespace vendrel::online {

namespace {

// "schema" as the server quotes a name.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The statements of the set-up; %1 is the quoted schema of the tables. The
// functions pin their search path, so that no table or function a caller
// makes (a temporary one included) stands in for the server's own.
QStringList setupStatements(const QString& schema)
{
    const QString path = QStringLiteral("SET search_path = pg_catalog, %1, pg_temp").arg(schema);
    const QString definer = QStringLiteral("SECURITY DEFINER ") + path;
    // A login that may mark forms downloaded collects every branch's forms.
    const QString collector =
        QStringLiteral("(SELECT has_table_privilege('%1.t617upload'::regclass, 'UPDATE'))").arg(schema);
    const QString session = QStringLiteral("(SELECT %1.branch_session())").arg(schema);
    QStringList s;
    // "does not exist, skipping" of the first run is no news.
    s << QStringLiteral("SET LOCAL client_min_messages = warning");
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS t617branchcode ("
                        "branch bigint PRIMARY KEY, salt bytea NOT NULL, rounds integer NOT NULL, "
                        "verifier bytea NOT NULL, failures integer NOT NULL DEFAULT 0, "
                        "last_failure timestamp with time zone, "
                        "set_at timestamp with time zone NOT NULL DEFAULT now())")
      << QStringLiteral("CREATE TABLE IF NOT EXISTS t617branchlogin ("
                        "id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, branch bigint NOT NULL, "
                        "nonce bytea NOT NULL, "
                        "issued timestamp with time zone NOT NULL DEFAULT clock_timestamp(), "
                        "outcome integer, answered_in bigint)")
      << QStringLiteral("CREATE TABLE IF NOT EXISTS t617branchsession ("
                        "pid integer PRIMARY KEY, token text NOT NULL, branch bigint NOT NULL, "
                        "opened timestamp with time zone NOT NULL DEFAULT clock_timestamp())")
      << QStringLiteral("REVOKE ALL ON t617branchcode, t617branchlogin, t617branchsession FROM PUBLIC");

    // Random bytes from the server's strong random source (no extension needed).
    s << QStringLiteral("CREATE OR REPLACE FUNCTION branch_random(n integer) RETURNS bytea "
                        "LANGUAGE plpgsql VOLATILE %1 AS $$ "
                        "DECLARE r bytea := ''::bytea; "
                        "BEGIN WHILE length(r) < n LOOP r := r || uuid_send(gen_random_uuid()); END LOOP; "
                        "RETURN substring(r FROM 1 FOR n); END $$")
             .arg(path);
    // K, as core/BranchSession.cpp derives it.
    s << QStringLiteral("CREATE OR REPLACE FUNCTION branch_code_key(code text, salt bytea, rounds integer) "
                        "RETURNS bytea LANGUAGE plpgsql IMMUTABLE STRICT %1 AS $$ "
                        "DECLARE k bytea := sha256(salt || convert_to(code, 'UTF8')); "
                        "BEGIN FOR i IN 2..rounds LOOP k := sha256(k); END LOOP; RETURN k; END $$")
             .arg(path);
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_xor(a bytea, b bytea) RETURNS bytea "
             "LANGUAGE plpgsql IMMUTABLE STRICT %1 AS $$ "
             "DECLARE r bytea := a; "
             "BEGIN IF length(a) <> length(b) THEN RETURN NULL; END IF; "
             "FOR i IN 0..length(a) - 1 LOOP r := set_byte(r, i, get_byte(a, i) # get_byte(b, i)); "
             "END LOOP; RETURN r; END $$")
             .arg(path);
    // Seconds a branch still takes no try: from the fifth wrong code on, 15
    // minutes after the last one, doubling with every further one up to a day.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_wait(failures integer, last_failure timestamp with "
             "time zone) RETURNS integer LANGUAGE sql STABLE %1 AS $$ "
             "SELECT CASE WHEN failures < 5 OR last_failure IS NULL THEN 0 ELSE greatest(0, "
             "ceil(extract(epoch FROM last_failure + least(interval '15 minutes' * "
             "(2 ^ least(failures - 5, 7)), interval '24 hours') - clock_timestamp())))::integer "
             "END $$")
             .arg(path);
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_set_code(branch_id bigint, code text) RETURNS void "
             "LANGUAGE plpgsql VOLATILE %1 AS $$ "
             "DECLARE s bytea := branch_random(16); r integer := 20000; "
             "BEGIN "
             "INSERT INTO t617branchcode AS c (branch, salt, rounds, verifier) "
             "VALUES (branch_id, s, r, sha256(branch_code_key(code, s, r))) "
             "ON CONFLICT (branch) DO UPDATE SET salt = EXCLUDED.salt, rounds = EXCLUDED.rounds, "
             "verifier = EXCLUDED.verifier, failures = 0, last_failure = NULL, set_at = now(); "
             "DELETE FROM t617branchsession t WHERE t.branch = branch_id; "
             "END $$")
             .arg(path);
    // A new code, made here: the administrator reads it as the result.
    s << QStringLiteral("CREATE OR REPLACE FUNCTION branch_new_code(branch_id bigint, branch_name text) "
                        "RETURNS text LANGUAGE plpgsql VOLATILE %1 AS $$ "
                        "DECLARE alphabet constant text := 'ABCDEFGHJKMNPQRSTUVWXYZ23456789'; "
                        "u bytea := uuid_send(gen_random_uuid()); code text := ''; "
                        "BEGIN "
                        "IF branch_id IS NULL OR branch_id = 0 THEN "
                        "RAISE EXCEPTION 'A branch needs an ID other than 0.'; END IF; "
                        "IF coalesce(btrim(branch_name), '') = '' THEN "
                        "RAISE EXCEPTION 'A branch needs a name.'; END IF; "
                        // The ten bytes of a random identifier before the 13th that carry no
                        // version bits.
                        "FOR pos IN 0..11 LOOP CONTINUE WHEN pos IN (6, 8); "
                        "code := code || substr(alphabet, get_byte(u, pos) % length(alphabet) + 1, 1); "
                        "END LOOP; "
                        "UPDATE t000master SET name = branch_name, crit6 = NULL WHERE mstid = 100 AND id = "
                        "branch_id; "
                        "IF NOT FOUND THEN INSERT INTO t000master (id, name, mstid) "
                        "VALUES (branch_id, branch_name, 100); END IF; "
                        "PERFORM branch_set_code(branch_id, code); "
                        "RETURN code; END $$")
             .arg(path);
    // Codes an older version kept in clear go over to check values.
    s << QStringLiteral("CREATE OR REPLACE FUNCTION branch_hash_clear_codes() RETURNS integer "
                        "LANGUAGE plpgsql VOLATILE %1 AS $$ "
                        "DECLARE r record; n integer := 0; "
                        "BEGIN "
                        "FOR r IN SELECT m.id, m.crit6 FROM t000master m WHERE m.mstid = 100 AND m.id <> 0 "
                        "AND m.crit6 IS NOT NULL ORDER BY m.id LOOP "
                        "IF r.crit6 <> '' THEN PERFORM branch_set_code(r.id, r.crit6); n := n + 1; END IF; "
                        "UPDATE t000master SET crit6 = NULL WHERE mstid = 100 AND id = r.id; "
                        "END LOOP; RETURN n; END $$")
             .arg(path);
    // A challenge belongs to the server process that asked for it and is
    // named by a random ticket that only that process was given: neither
    // another connection nor one that knows the ticket from a statement log
    // can answer it or take the session it opens.
    s << QStringLiteral("ALTER TABLE t617branchlogin ADD COLUMN IF NOT EXISTS pid integer, "
                        "ADD COLUMN IF NOT EXISTS ticket bytea, ADD COLUMN IF NOT EXISTS proof bytea")
      << QStringLiteral("CREATE INDEX IF NOT EXISTS t617branchlogin_ticket ON t617branchlogin (ticket)")
      // Challenges of the older set-up were numbered in turn and bound to
      // nothing: none of them is answered any more.
      << QStringLiteral("DELETE FROM t617branchlogin WHERE ticket IS NULL OR pid IS NULL");
    // Functions of the older set-up whose signatures change; the old ones
    // would otherwise stay callable beside the new.
    s << QStringLiteral("DROP FUNCTION IF EXISTS branch_login_begin(bigint)")
      << QStringLiteral("DROP FUNCTION IF EXISTS branch_login_answer(bigint, bytea)")
      << QStringLiteral("DROP FUNCTION IF EXISTS branch_login_result(bigint)");
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_login_begin(branch_id bigint) RETURNS TABLE "
             "(challenge bytea, code_salt bytea, code_rounds integer, challenge_nonce bytea, "
             "wait_seconds integer) LANGUAGE plpgsql VOLATILE %1 AS $$ "
             "DECLARE c record; "
             "BEGIN "
             "SELECT b.branch, b.salt, b.rounds, b.failures, b.last_failure INTO c FROM t617branchcode b "
             "WHERE b.branch = branch_id AND branch_id <> 0 AND EXISTS (SELECT 1 FROM t000master m "
             "WHERE m.mstid = 100 AND m.id = b.branch); "
             "IF NOT FOUND THEN RETURN; END IF; "
             "DELETE FROM t617branchlogin g WHERE g.issued < clock_timestamp() - interval '1 hour'; "
             "challenge := branch_random(32); "
             "challenge_nonce := branch_random(32); "
             "INSERT INTO t617branchlogin (branch, nonce, pid, ticket) "
             "VALUES (c.branch, challenge_nonce, pg_backend_pid(), sha256(challenge)); "
             "code_salt := c.salt; code_rounds := c.rounds; "
             "wait_seconds := branch_wait(c.failures, c.last_failure); "
             "RETURN NEXT; END $$")
             .arg(definer);
    // Takes the proof and counts it as a wrong code at once, before anything
    // judges it: whatever the caller does with its transaction, the count
    // and the answer stand or fall together, and nothing the caller can read
    // in the meantime depends on whether the code was right. Answers to one
    // branch wait for each other.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_login_answer(challenge bytea, proof bytea) RETURNS void "
             "LANGUAGE plpgsql VOLATILE %1 AS $$ "
             "DECLARE l record; c record; "
             "BEGIN "
             "SELECT g.id, g.branch, g.issued, g.answered_in INTO l FROM t617branchlogin g "
             "WHERE g.ticket = sha256(challenge) AND g.pid = pg_backend_pid() FOR UPDATE; "
             "IF NOT FOUND OR l.answered_in IS NOT NULL "
             "OR l.issued < clock_timestamp() - interval '5 minutes' THEN RETURN; END IF; "
             "SELECT b.branch, b.failures, b.last_failure INTO c FROM t617branchcode b "
             "WHERE b.branch = l.branch FOR UPDATE; "
             "IF NOT FOUND OR NOT EXISTS (SELECT 1 FROM t000master m WHERE m.mstid = 100 AND m.id = "
             "l.branch) THEN "
             "UPDATE t617branchlogin g SET outcome = 0, answered_in = txid_current() WHERE g.id = l.id; "
             "ELSIF branch_wait(c.failures, c.last_failure) > 0 THEN "
             "UPDATE t617branchlogin g SET outcome = 3, answered_in = txid_current() WHERE g.id = l.id; "
             "ELSE "
             "UPDATE t617branchcode b SET failures = b.failures + 1, last_failure = clock_timestamp() "
             "WHERE b.branch = c.branch; "
             "UPDATE t617branchlogin g SET proof = branch_login_answer.proof, answered_in = txid_current() "
             "WHERE g.id = l.id; "
             "END IF; END $$")
             .arg(definer);
    // Judges an answer committed before, once, for the process that began
    // it: a right one takes back the wrong code counted for it (with the
    // rest of the count, as a right code does) and opens the session of this
    // process under a token that only it holds.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_login_result(challenge bytea) RETURNS TABLE "
             "(login_outcome integer, wait_seconds integer) LANGUAGE plpgsql VOLATILE %1 AS $$ "
             "DECLARE l record; c record; k bytea; verdict integer; token text; "
             "BEGIN "
             "SELECT g.id, g.branch, g.nonce, g.outcome, g.proof, g.answered_in INTO l "
             "FROM t617branchlogin g WHERE g.ticket = sha256(challenge) AND g.pid = pg_backend_pid() "
             "FOR UPDATE; "
             "IF NOT FOUND OR l.answered_in IS NULL THEN "
             "login_outcome := -1; wait_seconds := 0; RETURN NEXT; RETURN; END IF; "
             "IF l.answered_in = txid_current() THEN RAISE EXCEPTION "
             "'The answer to a branch login must be committed before its outcome is read.'; END IF; "
             "DELETE FROM t617branchlogin g WHERE g.id = l.id; "
             "SELECT b.branch, b.verifier INTO c FROM t617branchcode b WHERE b.branch = l.branch FOR UPDATE; "
             "verdict := l.outcome; "
             "IF verdict IS NULL THEN "
             "k := CASE WHEN FOUND THEN branch_xor(l.proof, sha256(c.verifier || l.nonce)) END; "
             "IF k IS NOT NULL AND sha256(k) = c.verifier THEN verdict := 2; "
             "UPDATE t617branchcode b SET failures = 0, last_failure = NULL WHERE b.branch = l.branch; "
             "ELSE verdict := 1; END IF; "
             "END IF; "
             "IF verdict = 2 THEN "
             "token := encode(branch_random(32), 'hex'); "
             "DELETE FROM t617branchsession t WHERE t.pid = pg_backend_pid() "
             "OR t.opened < clock_timestamp() - interval '12 hours'; "
             "INSERT INTO t617branchsession (pid, token, branch) VALUES (pg_backend_pid(), token, l.branch); "
             "PERFORM set_config('branch_login.session', token, false); "
             "END IF; "
             "SELECT b.failures, b.last_failure INTO c FROM t617branchcode b WHERE b.branch = l.branch; "
             "login_outcome := verdict; "
             "wait_seconds := CASE WHEN FOUND THEN branch_wait(c.failures, c.last_failure) ELSE 0 END; "
             "RETURN NEXT; END $$")
             .arg(definer);
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION branch_session() RETURNS bigint LANGUAGE sql STABLE %1 AS $$ "
             "SELECT t.branch FROM t617branchsession t WHERE t.pid = pg_backend_pid() "
             "AND t.token = current_setting('branch_login.session', true) "
             "AND t.opened > clock_timestamp() - interval '12 hours' $$")
             .arg(definer);
    s << QStringLiteral(
             "REVOKE ALL ON FUNCTION branch_random(integer), branch_code_key(text, bytea, integer), "
             "branch_xor(bytea, bytea), branch_wait(integer, timestamp with time zone), "
             "branch_set_code(bigint, text), branch_new_code(bigint, text), "
             "branch_hash_clear_codes() FROM PUBLIC")
      << QStringLiteral("GRANT EXECUTE ON FUNCTION branch_login_begin(bigint), branch_login_answer(bytea, "
                        "bytea), branch_login_result(bytea), branch_session() TO PUBLIC");
    // The comparison in clear of older set-ups goes: it took the code as a
    // value of the statement, which the server's log keeps.
    s << QStringLiteral("DROP FUNCTION IF EXISTS branch_code_check(bigint, text)");

    struct Policy
    {
        const char* name;
        const char* command;
        QString rule;
        bool check; // WITH CHECK instead of USING
    };
    const QString own = QStringLiteral("instid = %1").arg(session);
    for (const char* table : {"t617upload", "t617uploadpics"}) {
        const bool forms = QLatin1String(table) == QLatin1String("t617upload");
        const Policy policies[] = {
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
        for (const Policy& p : policies) {
            s << QStringLiteral("DROP POLICY IF EXISTS %1 ON %2")
                     .arg(QLatin1String(p.name), QLatin1String(table));
            s << QStringLiteral("CREATE POLICY %1 ON %2 FOR %3 %4 (%5)")
                     .arg(QLatin1String(p.name), QLatin1String(table), QLatin1String(p.command),
                          p.check ? QStringLiteral("WITH CHECK") : QStringLiteral("USING"), p.rule);
        }
    }
    return s;
}

Result<QString> currentSchema(const Connection& db)
{
    auto q = database().query(QStringLiteral("SELECT current_schema()"), db);
    if (!q) return q.error();
    if (q->eof() || q->value(0).isNull())
        return Error(-1, QStringLiteral("The login has no schema to make the exchange tables in."));
    return q->value(0).toString();
}

Status requireRole(const QString& role)
{
    if (!SqlDialect::isSafeIdentifier(role))
        return Error(-1, QStringLiteral("\"%1\" is not a login name this set-up takes (letters, digits and "
                                        "_ only).")
                             .arg(role));
    return {};
}

// What a station login may do with the queue: read and withdraw under the
// branch rule, and queue rows whose numbers the server gives. Without the
// ID column among its inserts it can neither name a row number nor override
// the server's (OVERRIDING SYSTEM VALUE), so no station can take the
// numbers of other branches' uploads.
QStringList stationQueueGrants(const QString& quotedRole)
{
    const QString r = quotedRole;
    return {QStringLiteral("REVOKE INSERT ON t617upload, t617uploadpics FROM %1").arg(r),
            QStringLiteral("GRANT SELECT, DELETE ON t617upload, t617uploadpics TO %1").arg(r),
            QStringLiteral("GRANT INSERT (instid, timest, sheetid, frmid, readvals, status, crit1, crit2, "
                           "crit3) ON t617upload TO %1")
                .arg(r),
            QStringLiteral("GRANT INSERT (instid, timest, sheetid, frmid, pics, status, crit1, crit2, crit3) "
                           "ON t617uploadpics TO %1")
                .arg(r)};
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

} // namespace

Result<ExchangeSetupReport> prepareExchangeServer(const Connection& admin)
{
    if (!admin.isServer()) return Error(-1, QStringLiteral("The exchange server is a PostgreSQL database."));
    auto schema = currentSchema(admin);
    if (!schema) return schema.error();
    ExchangeSetupReport report;
    TransactionGuard tx(admin);
    if (!tx.active()) return tx.error();
    if (Status made = schema::createServerTable(QStringLiteral("T000MASTER"), admin, {}); !made)
        return made.error();
    if (Status made = prepareUploadQueue(admin); !made) return made.error();
    for (const QString& sql : setupStatements(quoted(*schema)))
        if (Status st = database().executeDirect(sql, admin); !st) return st.error();
    // Row numbers come from the server alone, for every login but with
    // OVERRIDING SYSTEM VALUE, which station logins are not given.
    for (const char* table : {"t617upload", "t617uploadpics"})
        if (Status st =
                database().executeDirect(QStringLiteral("ALTER TABLE %1 ALTER COLUMN id SET GENERATED ALWAYS")
                                             .arg(QLatin1String(table)),
                                         admin);
            !st)
            return st.error();
    // Station logins an older set-up let insert whole rows keep what they
    // need and lose the row numbers: a login that may queue but not mark.
    auto inserting = database().query(
        QStringLiteral("SELECT DISTINCT r.rolname FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
                       "JOIN pg_roles r ON r.oid = a.grantee WHERE c.oid IN ('t617upload'::regclass, "
                       "'t617uploadpics'::regclass) AND a.privilege_type = 'INSERT' AND a.grantee <> "
                       "c.relowner AND NOT has_table_privilege(a.grantee, c.oid, 'UPDATE') ORDER BY 1"),
        admin);
    if (!inserting) return inserting.error();
    QStringList narrowed;
    for (; !inserting->eof(); inserting->moveNext())
        narrowed << inserting->value(0).toString();
    for (const QString& role : narrowed)
        for (const QString& sql : stationQueueGrants(quoted(role)))
            if (Status st = database().executeDirect(sql, admin); !st) return st.error();
    auto hashed = database().query(QStringLiteral("SELECT branch_hash_clear_codes()"), admin);
    if (!hashed) return hashed.error();
    report.codesHashed = hashed->eof() ? 0 : hashed->value(0).toInt();
    auto bare = database().query(
        QStringLiteral(
            "SELECT m.id, m.name FROM t000master m WHERE m.mstid = 100 AND m.id <> 0 AND NOT EXISTS "
            "(SELECT 1 FROM t617branchcode b WHERE b.branch = m.id) ORDER BY m.id"),
        admin);
    if (!bare) return bare.error();
    for (; !bare->eof(); bare->moveNext())
        report.branchesWithoutCode << QStringLiteral("%1 %2").arg(bare->value(0).toString(),
                                                                  bare->text("name"));
    if (!tx.commit()) return tx.error();
    return report;
}

Status grantStationLogin(const Connection& admin, const QString& role)
{
    if (Status ok = requireRole(role); !ok) return ok;
    const QString r = quoted(role.toLower());
    return runAll(admin,
                  QStringList{QStringLiteral("REVOKE ALL ON t000master, t617upload, t617uploadpics "
                                             "FROM %1")
                                  .arg(r),
                              QStringLiteral("GRANT SELECT (mstid, id, name) ON t000master TO %1").arg(r)}
                      << stationQueueGrants(r));
}

Status grantCollectorLogin(const Connection& admin, const QString& role)
{
    if (Status ok = requireRole(role); !ok) return ok;
    const QString r = quoted(role.toLower());
    return runAll(admin, {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON t000master, t617upload, "
                                         "t617uploadpics TO %1")
                              .arg(r)});
}

Result<QString> issueBranchCode(const Connection& admin, qint64 branchId, const QString& name)
{
    auto q = database().query(QStringLiteral("SELECT branch_new_code(?, ?)"), admin, {branchId, name});
    if (!q) return q.error();
    if (q->eof() || q->value(0).isNull()) return Error(-1, QStringLiteral("The server made no code."));
    return q->value(0).toString();
}

} // namespace vendrel::online
