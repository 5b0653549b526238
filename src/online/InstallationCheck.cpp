/*
 * Checks an installation (its settings, data database, exchange server and layout server) and
 * carries out the set-up of those servers. The check gathers one line per finding and mostly goes
 * on past a problem, while the set-up hands back its first server failure together with what was
 * done until then. Both work on the shared run state: the data database is opened first and its
 * connection kept there, because the exchange server's address is a program setting stored in it.
 * The layout server stands apart, its address and login coming from the install settings. Opening
 * helpers are shared, so check and set-up look at the same places.
 */
#include "online/InstallationCheck.h"

#include "core/BranchRole.h"
#include "core/Database.h"
#include "core/InstallSettingsCheck.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "online/BranchLogin.h"
#include "online/ExchangeServerSetup.h"
#include "online/SetupLockWatch.h"
#include "platform/Errors.h"
#include "platform/ProgramSettingIds.h"
#include "reading/UploadQueue.h"
#include "schema/BaseSchema.h"
#include "schema/UpgradeStep.h"
#include "schema/server/ServerTables.h"

#include <QFileInfo>

#include <map>

namespace vendrel::online {

namespace {

using Kind = CheckLine::Kind;

// What program setting 56 amounts to. The check and the set-up connect to an exchange server only
// for Set; None and Placeholder differ in the words shown, so that the office learns whether the
// setting is missing or was never filled in.
enum class ExchangeSetting
{
    None,        // no row, or an empty value
    Placeholder, // the value a new data database is made with
    Set
};

// A closed connection, a failed read and a missing or blank value all come out as None. Callers
// may therefore ask without testing the connection first, as prepareServers does after a
// file-based data database could not be opened.
ExchangeSetting exchangeSettingOf(const Connection& data)
{
    if (!data.isOpen()) return ExchangeSetting::None;
    auto setting = ProgramSettings(data).loginValue(settings::ExchangeServerLogin);
    if (!setting || !setting->has_value()) return ExchangeSetting::None;
    const QString text = (*setting)->toString().trimmed();
    if (text.isEmpty()) return ExchangeSetting::None;
    // The value may be a comma list. "PC1,USERNAME,PASSWORD" still has the two literal words in
    // second and third place and is a Placeholder. "db.school.lan:5432" has a single item and is
    // Set, and so is a list in which just one of the two words was replaced. The comparison is
    // case-sensitive.
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() >= 3 && items[1].trimmed() == QLatin1String("USERNAME") &&
        items[2].trimmed() == QLatin1String("PASSWORD"))
        return ExchangeSetting::Placeholder;
    return ExchangeSetting::Set;
}

// Appends to a vector it does not own, so it must not outlive that vector. The lines stand in the
// order of the calls, which is the order the user reads them in.
struct Lines
{
    std::vector<CheckLine>& out;
    void fine(const QString& t) { out.push_back({Kind::Fine, t}); }
    void note(const QString& t) { out.push_back({Kind::Note, t}); }
    void problem(const QString& t) { out.push_back({Kind::Problem, t}); }
};

// The data database as start-up finds it: the data folder of codb.mdb's
// branch row, or DATA/ of the program folder; the server's database for
// installation kind 1.
Result<Connection> openDataDatabase(RunState& st, QString* where)
{
    QString folder = st.appPath + QStringLiteral("DATA/");
    // The branch file is opened as an Access database whatever kind the data database itself is.
    // Once the file exists it decides the folder: if it cannot be opened, has no row or holds no
    // DB value, the result is an error and not a fall back to DATA/, which could point at a
    // different database.
    if (QFileInfo::exists(st.appPath + QStringLiteral("codb.mdb"))) {
        ConnectionTarget branch;
        branch.kind = DbAccess;
        branch.location = st.appPath + QStringLiteral("codb.mdb");
        auto codb = database().open(branch);
        if (!codb) return Error(-1, QStringLiteral("codb.mdb cannot be opened: ") + codb.error().description);
        // Only the first row by ID is read; further branch rows have no influence on the folder.
        auto row = database().query(QStringLiteral("SELECT DB FROM TBLBRANCH ORDER BY ID"), *codb);
        if (!row) return row.error();
        if (row->eof() || row->isNull(QStringLiteral("DB")))
            return Error(-1, QStringLiteral("codb.mdb names no data folder."));
        folder = row->text(QStringLiteral("DB"));
    }
    // The folder goes into the run state before the open below, so it is set even when that open
    // fails. The caller's description of the place is filled after this point too, which means an
    // error returned further up leaves it untouched.
    st.GDATAPATH = withSlash(folder);
    ConnectionTarget data;
    data.kind = st.install.dbKind;
    data.name = st.GDBNAME;
    data.folder = st.GDATAPATH;
    *where = data.kind == DbServer ? QStringLiteral("%1 on %2").arg(data.name, st.install.defaultServer)
                                   : Database::databaseFile(data.kind, data.folder, data.name);
    return database().open(data);
}

// Sorts the data database into missing, unopenable, empty, or holding a version that is current,
// upgradable or not taken. Once opened, the connection stays in the run state even if a problem is
// found afterwards, because checkExchange reads setting 56 through it and says nothing at all
// without it.
void checkDataDatabase(RunState& st, Lines& say)
{
    QString where;
    auto data = openDataDatabase(st, &where);
    if (!data) {
        // A missing file is normal for a new file-based installation, so it is a note and the
        // check can still pass. On a server there is no such case: each failure to open is a
        // problem there.
        if (st.install.dbKind != DbServer && data.error().number == errors::databaseFileMissing().number)
            say.note(
                QStringLiteral("Data database %1 does not exist yet: the first start makes it.").arg(where));
        else
            say.problem(
                QStringLiteral("Data database %1 cannot be opened: %2").arg(where, data.error().description));
        return;
    }
    st.dataConnection = *data;
    Status looked;
    // T600BLOCK stands for the whole set of tables. The separate status tells "the table is not
    // there", which means an empty database and gives a note, from "the look failed", which gives
    // a problem.
    const bool made = database().tableExists(QStringLiteral("T600BLOCK"), *data, &looked);
    database().takeSchemaFailure();
    if (!looked) {
        say.problem(QStringLiteral("Data database %1: %2").arg(where, looked.error().description));
        return;
    }
    if (!made) {
        say.note(
            QStringLiteral("Data database %1 is empty: the first start (or prepare) makes it.").arg(where));
        return;
    }
    if (data->isServer()) {
        // For PostgreSQL the name 'public' in this function means the rights granted to everyone,
        // not a role of that name. A new database grants CONNECT to PUBLIC by default, so this
        // line appears until the set-up has revoked it.
        auto open = database().query(
            QStringLiteral("SELECT has_database_privilege('public', current_database(), 'CONNECT')"), *data);
        if (open && !open->eof() && open->value(0).toBool())
            say.problem(QStringLiteral("Every login of the server may connect to the data database %1: run "
                                       "the set-up (prepare), which lets only its own login in.")
                            .arg(where));
    }
    auto version =
        database().query(QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0"), *data);
    // A failed query or a missing version row becomes 0. That is below 10, so it ends in the last
    // branch, together with versions newer than this program knows. From 10 up to just below the
    // current version the database is merely due for an upgrade, which is a note.
    const int at = version && !version->eof() ? version->value(0).toInt() : 0;
    if (at == schema::CurrentSchemaVersion)
        say.fine(QStringLiteral("Data database %1 is at version %2.").arg(where).arg(at));
    else if (at >= 10 && at < schema::CurrentSchemaVersion)
        say.note(QStringLiteral("Data database %1 is at version %2: the next start upgrades it to %3.")
                     .arg(where)
                     .arg(at)
                     .arg(schema::CurrentSchemaVersion));
    else
        say.problem(QStringLiteral("Data database %1 is at version %2, which this program does not take.")
                        .arg(where)
                        .arg(at));
}

// True when the server holds every table; otherwise names the first missing one.
bool holdsTables(const Connection& server, std::initializer_list<const char*> tables, const QString& kind,
                 Lines& say)
{
    // The order of the list decides which table is named, since the search ends at the first one
    // missing. A lookup that fails counts as a missing table. Callers stop on false, because their
    // later queries need the tables.
    for (const char* table : tables) {
        auto exists = schema::serverTableExists(QLatin1String(table), server);
        if (!exists || !*exists) {
            say.problem(
                QStringLiteral("The %1 server has no table %2: run the set-up (prepare) as its owner.")
                    .arg(kind, QLatin1String(table)));
            return false;
        }
    }
    return true;
}

// What the login of setting 56 may do on the exchange server.
struct LoginRights
{
    // The name the session logged in with, used in the messages. The rights below are asked for
    // the current user.
    QString login;
    bool bypassesRule = false;     // owner of the queue or superuser: sees every branch
    bool marks = false;            // UPDATE on the queue: a collecting login
    bool readsCodes = false;       // SELECT on CRIT6
    bool ruled = false;            // row-level security on both queue tables
    bool worksQueue = false;       // any right on the queue
    bool branchLogins = false;     // the set-up of one login per branch
    bool olderSetUp = false;       // the shared station login's challenge tables are still there
    bool seesBranchLogins = false; // may read which login each branch has
};

// Asks for all the rights in a single row, so the judgement in checkExchange rests on one reading
// of the catalog. Nothing is tried out on the queue: the answers come from the privilege functions
// and the catalog tables.
Result<LoginRights> rightsOf(const Connection& server)
{
    // A cast such as 't617upload'::regclass raises an error when the table does not exist, so
    // holdsTables has to run before this query. to_regclass and to_regprocedure return null
    // instead and serve for the objects that may be absent. A list such as 'SELECT, INSERT,
    // DELETE' is answered with true when any one of the rights is held, and the column functions
    // find an INSERT granted on single columns, which the table function does not see.
    auto q = database().query(
        QStringLiteral(
            "SELECT session_user, "
            "(SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user) "
            "OR pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = "
            "'t617upload'::regclass), 'MEMBER'), "
            "has_table_privilege('t617upload', 'UPDATE'), "
            "has_column_privilege('t000master', 'crit6', 'SELECT'), "
            "(SELECT bool_and(relrowsecurity) FROM pg_class WHERE oid IN ('t617upload'::regclass, "
            "'t617uploadpics'::regclass)), "
            "has_table_privilege('t617upload', 'SELECT, INSERT, DELETE') OR "
            "has_table_privilege('t617uploadpics', 'SELECT, INSERT, DELETE') OR "
            "has_any_column_privilege('t617upload', 'INSERT') OR "
            "has_any_column_privilege('t617uploadpics', 'INSERT'), "
            "to_regclass('t617branchrole') IS NOT NULL AND to_regprocedure('branch_of_session()') IS "
            "NOT NULL, "
            "to_regclass('t617branchcode') IS NOT NULL OR to_regprocedure('branch_login_begin(bigint)') "
            "IS NOT NULL, "
            "to_regclass('t617branchrole') IS NOT NULL AND has_table_privilege('t617branchrole', "
            "'SELECT')"),
        server);
    if (!q) return q.error();
    if (q->eof()) return Error(-1, QString());
    LoginRights r;
    // The indexes follow the order of the select list above. An expression added in the middle
    // shifts the ones after it, and since all but the first are booleans, a mix-up would show no
    // error.
    r.login = q->value(0).toString();
    r.bypassesRule = q->value(1).toBool();
    r.marks = q->value(2).toBool();
    r.readsCodes = q->value(3).toBool();
    r.ruled = q->value(4).toBool();
    r.worksQueue = q->value(5).toBool();
    r.branchLogins = q->value(6).toBool();
    r.olderSetUp = q->value(7).toBool();
    r.seesBranchLogins = q->value(8).toBool();
    return r;
}

// What logins of the branches' side may take on the server beyond the
// queue's bounds: temporary tables, temporary files.
void checkBranchSideSpace(const Connection& server, Lines& say)
{
    // Without the group's name the conditions below cannot be filled, so no line is added.
    auto group = branchGroupRoleName(server.database().databaseName());
    if (!group) return;
    // Asks two things at once: whether PUBLIC holds TEMPORARY, and which logins of the branches'
    // side hold it by whatever route. string_agg over no rows is null, so null in the second
    // column means that no login was found. The two bound values belong to the places inside
    // branchSideLoginCondition().
    auto temporary = database().query(
        QStringLiteral("SELECT has_database_privilege('public', current_database(), 'TEMPORARY'), (SELECT "
                       "string_agg(r.rolname, ', ' ORDER BY r.rolname) FROM pg_roles r WHERE ") +
            branchSideLoginCondition() +
            QStringLiteral(" AND has_database_privilege(r.oid, (SELECT oid FROM pg_database WHERE datname = "
                           "current_database()), 'TEMPORARY'))"),
        server, {*group, QString()});
    if (!temporary || temporary->eof()) {
        say.problem(QStringLiteral("Who may make temporary tables cannot be read: ") +
                    (temporary ? QString() : temporary.error().description));
    } else if (temporary->value(0).toBool() || !temporary->value(1).isNull()) {
        // When PUBLIC has the right, the list of names adds nothing, so the message says that
        // every login may; otherwise it names the logins that hold it.
        say.problem(QStringLiteral("Logins of the branches and stations may make temporary tables in the "
                                   "exchange database (%1): run the set-up (prepare), which takes TEMPORARY "
                                   "from PUBLIC.")
                        .arg(temporary->value(0).toBool() ? QStringLiteral("every login may")
                                                          : temporary->value(1).toString()));
    } else {
        say.fine(QStringLiteral("No branch or station login may make temporary tables."));
    }
    // Looks for logins without the exact entry "temp_file_limit=" plus the program's limit among
    // their role settings. Entries are compared as whole texts, so a login with another limit is
    // listed as well. setdatabase = 0 picks the settings that hold in every database, and the
    // group role itself is left out. The first two values fill the shared condition, the third the
    // name comparison and the fourth the entry.
    auto unbounded = database().query(
        QStringLiteral("SELECT string_agg(r.rolname, ', ' ORDER BY r.rolname) FROM pg_roles r WHERE ") +
            branchSideLoginCondition() +
            QStringLiteral(" AND r.rolname <> ? AND NOT EXISTS (SELECT 1 FROM pg_db_role_setting s WHERE "
                           "s.setrole = r.oid AND s.setdatabase = 0 AND ? = ANY (s.setconfig))"),
        server,
        {*group, QString(), *group,
         QStringLiteral("temp_file_limit=%1").arg(QLatin1String(BranchTempFileLimit))});
    if (!unbounded || unbounded->eof()) {
        say.problem(QStringLiteral("The logins' bound on temporary files cannot be read: ") +
                    (unbounded ? QString() : unbounded.error().description));
    } else if (!unbounded->value(0).isNull()) {
        say.problem(QStringLiteral("The logins %1 may write temporary files without bound: run the set-up "
                                   "(prepare); it says what the postgres user grants first when it may not "
                                   "set temp_file_limit.")
                        .arg(unbounded->value(0).toString()));
    } else {
        say.fine(QStringLiteral("Each query of a branch's or station's login writes at most %1 of temporary "
                                "files.")
                     .arg(QLatin1String(BranchTempFileLimit)));
    }
    // Keeps just the timeout entries of the set-up's defaults. The operator <@ below asks whether
    // all of them are among the login's settings, so a login with one entry missing or of a
    // different value is listed. They are joined unquoted into an array literal of the form
    // {a=1,b=2}, which is why no entry may hold a comma, a brace or a quote.
    const QStringList timeouts = branchSideOwnDefaults().filter(QStringLiteral("_timeout="));
    auto untimed = database().query(
        QStringLiteral("SELECT string_agg(r.rolname, ', ' ORDER BY r.rolname) FROM pg_roles r WHERE ") +
            branchSideLoginCondition() +
            QStringLiteral(" AND r.rolname <> ? AND NOT EXISTS (SELECT 1 FROM pg_db_role_setting s WHERE "
                           "s.setrole = r.oid AND s.setdatabase = 0 AND CAST(? AS text[]) <@ s.setconfig)"),
        server,
        {*group, QString(), *group, QLatin1Char('{') + timeouts.join(QLatin1Char(',')) + QLatin1Char('}')});
    if (!untimed || untimed->eof()) {
        say.problem(QStringLiteral("The logins' timeouts cannot be read: ") +
                    (untimed ? QString() : untimed.error().description));
    } else if (!untimed->value(0).isNull()) {
        say.problem(QStringLiteral("The logins %1 lack the set-up's bounds on a statement's time and on a "
                                   "transaction left idle (%2): run the set-up (prepare).")
                        .arg(untimed->value(0).toString(), timeouts.join(QStringLiteral(", "))));
    } else {
        say.fine(QStringLiteral("Each branch's and station's login has its statements and idle transactions "
                                "bounded (%1).")
                     .arg(timeouts.join(QStringLiteral(", "))));
    }
}

// What one login of the branches' side could take from the whole server:
// its lock table, its notification queue, a server process for as long as
// it likes; and a transaction it leaves open, which keeps the queue's dead
// rows from being cleaned.
void checkServerWideFunctions(const Connection& server, Lines& say)
{
    // Three outcomes: the question failed, some functions are open to every login, or none are.
    // The middle one comes with the complete command to run, because closing the functions takes
    // the postgres user.
    auto open = serverWideFunctionsOpen(server);
    if (!open) {
        say.problem(
            QStringLiteral("Who may run the functions that take a resource of the whole server cannot "
                           "be read: ") +
            open.error().description);
    } else if (!open->isEmpty()) {
        // At most three functions are named. With five open the message gives the number 5, the
        // first three names and then ", ...".
        say.problem(
            QStringLiteral("Every login may run %1 function(s) in the exchange database that take a "
                           "resource of the whole server (%2): one branch's login can fill the "
                           "server's lock table and shut every other login out. As the postgres user, "
                           "in database %3, run: %4")
                .arg(open->size())
                .arg(open->mid(0, 3).join(QStringLiteral(", ")) +
                         (open->size() > 3 ? QStringLiteral(", ...") : QString()),
                     server.database().databaseName(), serverWideFunctionsRevoke()));
    } else {
        say.fine(QStringLiteral("No branch or station login may take the server's lock table, notification "
                                "queue or a sleeping server process (advisory locks, pg_notify, pg_sleep)."));
    }
    // A note and not a problem, as these are databases other than the exchange database. A list
    // that cannot be read adds no line.
    auto others = databasesOpenToEveryone(server);
    if (others && !others->isEmpty())
        say.note(
            QStringLiteral("Every login may connect to the server's database(s) %1, where those functions "
                           "stay open: as the postgres user run: REVOKE CONNECT ON DATABASE %1 FROM "
                           "PUBLIC;")
                .arg(others->join(QStringLiteral(", "))));
    auto idle = branchSideIdleInTransaction(server);
    if (!idle) {
        say.problem(QStringLiteral("The connections idle in a transaction cannot be read: ") +
                    idle.error().description);
    } else {
        // One line per connection, since each of them holds its own transaction open.
        for (const QString& connection : *idle)
            say.problem(QStringLiteral("The login %1 keeps a transaction open and idle, which keeps the "
                                       "queue's old rows from being cleaned. The office ends it with "
                                       "prepare.")
                            .arg(connection));
    }
}

// "1.2 MB"
QString megabytes(qint64 bytes)
{
    // The division is done in double, so the decimal survives: 1572864 bytes divided by 1048576
    // are shown as "1.5 MB". Small amounts round down to "0.0 MB".
    return QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
}

// What each branch keeps on the exchange server against the bounds the
// office set: its waiting forms, their pictures, and every picture it left.
void checkBranchUse(const Connection& server, Lines& say)
{
    // One row per branch, put together from four lateral sums: f counts waiting forms and their
    // value bytes, w the pictures that belong to no downloaded form, a all pictures, and bad the
    // waiting forms whose number does not match the bound pattern. w includes pictures without any
    // form, as it leaves out only those whose form has a status other than 0. The table
    // t617queuebound is joined without a condition, which relies on it holding a single row. Id 0
    // is no branch and is left out.
    auto use = database().query(
        QStringLiteral(
            "SELECT m.id, m.name, b.waitingforms, b.waitingpictures, b.waitingpicturebytes, f.forms, "
            "w.pictures, w.bytes, a.pictures, a.bytes, b.waitingformbytes, f.bytes, bad.forms, bad.first "
            "FROM "
            "t000master m "
            "CROSS JOIN LATERAL (SELECT count(*) AS forms, COALESCE(sum(octet_length(u.readvals)), 0) AS "
            "bytes FROM t617upload u WHERE u.instid = m.id AND u.status = 0) f CROSS JOIN t617queuebound b "
            "CROSS JOIN LATERAL (SELECT count(*) AS "
            "pictures, COALESCE(sum(octet_length(p.pics)), 0) AS bytes FROM t617uploadpics p WHERE p.instid "
            "= m.id AND NOT EXISTS (SELECT 1 FROM t617upload u WHERE u.instid = m.id AND u.sheetid = "
            "p.sheetid AND u.frmid = p.frmid AND u.status <> 0)) w CROSS JOIN LATERAL (SELECT count(*) AS "
            "pictures, COALESCE(sum(octet_length(p.pics)), 0) AS bytes FROM t617uploadpics p WHERE p.instid "
            "= "
            "m.id) a CROSS JOIN LATERAL (SELECT count(*) AS forms, min(u.frmid) AS first FROM t617upload u "
            "WHERE u.instid = m.id AND u.status = 0 AND u.frmid !~ ?) bad "
            "WHERE m.mstid = 100 AND m.id <> 0 ORDER BY m.id"),
        server, {QLatin1String(schema::DownloadableFormNumber)});
    if (!use) {
        say.problem(QStringLiteral("What the branches keep on the exchange server cannot be read: ") +
                    use.error().description);
        return;
    }
    for (; !use->eof(); use->moveNext()) {
        // The form byte columns stand at 10 and 11, after the picture columns, so the indexes do
        // not run in the order of the names here.
        const qint64 mostForms = use->value(2).toLongLong(), mostPictures = use->value(3).toLongLong(),
                     mostBytes = use->value(4).toLongLong(), forms = use->value(5).toLongLong(),
                     pictures = use->value(6).toLongLong(), bytes = use->value(7).toLongLong(),
                     mostFormBytes = use->value(10).toLongLong(), formBytes = use->value(11).toLongLong();
        // QString::arg fills the lowest place marker still left, so the calls follow the numbers
        // and not the order of the text. %11 and %12 come early in the sentence but are filled by
        // the last call.
        const QString text =
            QStringLiteral(
                "Branch %1 %2 keeps %3 of at most %4 forms waiting, their values %11 of at most %12; "
                "its pictures of forms not downloaded %5 of at most %6, %7 of at most %8; %9 picture(s) of "
                "%10 kept in all (those of downloaded forms stay).")
                .arg(use->value(0).toString(), use->value(1).toString())
                .arg(forms)
                .arg(mostForms)
                .arg(pictures)
                .arg(mostPictures)
                .arg(megabytes(bytes), megabytes(mostBytes))
                .arg(use->value(8).toLongLong())
                .arg(megabytes(use->value(9).toLongLong()))
                .arg(megabytes(formBytes), megabytes(mostFormBytes));
        // These forms are part of the waiting count too, so they use up the branch's bound for as
        // long as they stay. One number is shown as an example, the smallest in text order.
        if (const qint64 undownloadable = use->value(12).toLongLong(); undownloadable > 0)
            say.problem(
                QStringLiteral("Branch %1 %2 keeps %3 waiting form(s) whose numbers the download cannot "
                               "take (no whole number of at most nine digits, such as \"%4\"): they "
                               "would wait for ever. The office removes them with prepare.")
                    .arg(use->value(0).toString(), use->value(1).toString())
                    .arg(undownloadable)
                    .arg(shownFormNumber(use->value(13).toString())));
        // Reaching a bound is enough, it need not be passed: 200 forms of at most 200 already
        // gives the note. Any one of the four bounds does it, even with the other three far off.
        // It is no problem of the installation, since a download makes room again.
        if (forms >= mostForms || formBytes >= mostFormBytes || pictures >= mostPictures ||
            bytes >= mostBytes)
            say.note(text + QStringLiteral(" The server takes no further form of it until the office has "
                                           "downloaded some."));
        else
            say.fine(text);
    }
}

// Works through a chain of gates: a setting, a server that answers, its tables, readable rights,
// the present set-up. Each failed gate ends the check, as the later questions would only fail for
// the same reason. After the gates the findings are independent, so one of them does not keep the
// next from being reported.
void checkExchange(const RunState& st, Lines& say)
{
    // checkDataDatabase has already said why there is no connection, so a second line would only
    // repeat it.
    if (!st.dataConnection.isOpen()) return;
    const ExchangeSetting setting = exchangeSettingOf(st.dataConnection);
    if (setting != ExchangeSetting::Set) {
        // The same text serves both kinds of installation. For a station it becomes a problem,
        // because its forms go through the exchange; a collecting installation can do without one
        // and gets a note.
        const QString text =
            setting == ExchangeSetting::None
                ? QStringLiteral("No exchange server is set (program setting 56)")
                : QStringLiteral("Program setting 56 still holds the value a new data database is made with "
                                 "(this machine's name, USERNAME, PASSWORD): no exchange server is set");
        (st.install.station ? say.problem(text + QStringLiteral(": a station sends its forms through it."))
                            : say.note(text + QLatin1Char('.')));
        return;
    }
    auto server = openExchangeOfDataDatabase();
    if (!server) {
        say.problem(QStringLiteral("The exchange server of setting 56 cannot be reached: ") +
                    server.error().description);
        return;
    }
    const QString where = server->source();
    say.fine(QStringLiteral("Exchange server %1 answers.").arg(where));
    // Has to come before the rights are asked, because rightsOf names two of these tables in a way
    // that raises an error when they do not exist.
    if (!holdsTables(*server, {"T000MASTER", "T617UPLOAD", "T617UPLOADPICS"}, QStringLiteral("exchange"),
                     say))
        return;
    auto rights = rightsOf(*server);
    if (!rights) {
        say.problem(QStringLiteral("The login's rights cannot be read: ") + rights.error().description);
        return;
    }
    // Tested before branchLogins because its advice goes further: after prepare, each branch has
    // to be entered again, which the general message below would not tell.
    if (rights->olderSetUp) {
        say.problem(QStringLiteral("The exchange server still has the shared station login of an older "
                                   "set-up: run the set-up (prepare) as its owner, then enter each branch "
                                   "again with the \"branch\" command."));
        return;
    }
    if (!rights->branchLogins) {
        say.problem(QStringLiteral("The exchange server gives branches no logins of their own: run the "
                                   "set-up (prepare) as its owner."));
        return;
    }
    // Reported without returning: the branch list and the logins can still be judged while the
    // rule is absent.
    if (!rights->ruled)
        say.problem(
            QStringLiteral("The queue tables are not under the branch rule: run the set-up (prepare)."));
    auto branches = listBranches(*server);
    if (!branches) {
        say.problem(QStringLiteral("The branch list cannot be read: ") + branches.error().description);
    } else if (branches->empty()) {
        say.problem(QStringLiteral("The exchange server lists no branch: enter them with the set-up's "
                                   "\"branch\" command."));
    } else {
        QStringList names;
        for (const Branch& b : *branches)
            names << QStringLiteral("%1 %2").arg(b.id).arg(b.name);
        say.fine(QStringLiteral("Branches: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    // A login without SELECT on t617branchrole cannot tell which branches have a login. The two
    // questions are then left out, so that a lack of rights is not reported as a fault of the
    // branches.
    if (rights->seesBranchLogins) {
        // A branch counts as having no login in three cases: it has no entry in t617branchrole,
        // the entry names a role that no longer exists, or the role exists but may not log in. The
        // join with pg_roles covers the last two.
        auto bare = database().query(
            QStringLiteral("SELECT m.id, m.name FROM t000master m WHERE m.mstid = 100 AND m.id <> 0 AND NOT "
                           "EXISTS (SELECT 1 FROM t617branchrole b JOIN pg_roles r ON r.rolname = b.rolname "
                           "WHERE b.branch = m.id AND r.rolcanlogin) ORDER BY m.id"),
            *server);
        for (; bare && !bare->eof(); bare->moveNext())
            say.problem(QStringLiteral("Branch %1 %2 has no login: enter it with the \"branch\" command.")
                            .arg(bare->value(0).toString(), bare->text("name")));
        // A login of an earlier version's name: the branch's stations look
        // for the present one.
        auto named = database().query(QStringLiteral("SELECT current_database(), b.branch, b.rolname FROM "
                                                     "t617branchrole b ORDER BY b.branch"),
                                      *server);
        for (; named && !named->eof(); named->moveNext()) {
            // The expected name is worked out from the exchange database's name and the branch
            // number, then compared with the stored one. A name that cannot be worked out adds no
            // line.
            auto present = branchRoleName(named->value(0).toString(), named->value(1).toLongLong());
            if (present && *present != named->value(2).toString())
                say.problem(
                    QStringLiteral("Branch %1 logs in as %2, a name of an earlier version; its "
                                   "stations look for %3: run the set-up (prepare), which renames the "
                                   "login or says to enter the branch again.")
                        .arg(named->value(1).toString(), named->value(2).toString(), *present));
        }
    }
    // A default a branch's or station's login set itself (ALTER ROLE ... SET)
    // that the program's login options do not override.
    auto defaults = branchSideLoginDefaults(*server, st.install.station);
    if (!defaults) {
        say.problem(QStringLiteral("The logins' role defaults cannot be read: ") +
                    defaults.error().description);
    } else {
        // Grouped so that a login with several defaults gets one line listing them all. A default
        // bound to a database is shown with that database's name, because ALTER ROLE ... RESET ALL
        // leaves such defaults in place and they need the IN DATABASE form. The map also puts the
        // logins in a fixed order.
        std::map<QString, QStringList> byLogin;
        for (const LoginDefault& d : *defaults)
            byLogin[d.login] << (d.database.isEmpty()
                                     ? d.setting
                                     : QStringLiteral("%1 in database %2").arg(d.setting, d.database));
        for (const auto& [login, settings] : byLogin)
            say.problem(QStringLiteral(
                            "The login %1 holds role defaults of its own (%2), which may keep it "
                            "from logging in or turn its work astray. The office clears them with "
                            "build/tools/vendrel_server_setup prepare (or a new code: branch N NAME, station "
                            "NAME), or as the exchange server's owner: ALTER ROLE %1 RESET ALL; "
                            "and ALTER ROLE %1 IN DATABASE <database> RESET ALL; for each database "
                            "named.")
                            .arg(login, settings.join(QStringLiteral(", "))));
    }
    // A transaction a login prepared and left holds its locks with no
    // connection to end: the set-up's steps would wait for it to the end.
    auto prepared = branchSidePreparedTransactions(*server, true);
    if (!prepared) {
        say.problem(QStringLiteral("The prepared transactions cannot be read: ") +
                    prepared.error().description);
    } else {
        // Each one is reported with its name, database and start, since one login can have left
        // several and a prepared transaction is tied to the database it was made in.
        for (const PreparedTransaction& p : *prepared)
            say.problem(
                QStringLiteral("The login %1 left a prepared transaction (%2, in database %3, since %4), "
                               "which holds what it changed until it is finished. The office rolls it "
                               "back with build/tools/vendrel_server_setup prepare.")
                    .arg(p.login, p.gid, p.database, p.since));
    }
    // Asked whatever the login may read, unlike the two checks below, which are left out for a
    // login that may not read t617branchrole.
    checkServerWideFunctions(*server, say);
    if (rights->seesBranchLogins) {
        checkBranchSideSpace(*server, say);
        checkBranchUse(*server, say);
    }
    // The two kinds of installation are judged by opposite measures: the power over the queue that
    // a collecting login needs is a problem in a station's login. For a station the widest power
    // is tested first and only the first match is reported, as an owner of the tables would meet
    // the later conditions too.
    if (st.install.station) {
        if (rights->bypassesRule)
            say.problem(
                QStringLiteral("The station login %1 owns the exchange tables or is a superuser: it sees "
                               "and changes every branch's forms. Give stations a login that only lists "
                               "the branches.")
                    .arg(rights->login));
        else if (rights->marks || rights->worksQueue)
            say.problem(QStringLiteral("The station login %1 may work the queue itself; it should only list "
                                       "the branches: run the set-up (prepare --station %1).")
                            .arg(rights->login));
        else if (rights->readsCodes)
            say.problem(QStringLiteral("The station login %1 may read CRIT6 of t000master: take it back.")
                            .arg(rights->login));
        else
            say.fine(QStringLiteral("The station login %1 only lists the branches; each branch logs in with "
                                    "its own login and code.")
                         .arg(rights->login));
    } else if (rights->bypassesRule || rights->marks) {
        // Either is enough here: owning the tables or being a superuser, or holding UPDATE on the
        // queue.
        say.fine(
            QStringLiteral("The collecting login %1 sees every branch's forms and marks them downloaded.")
                .arg(rights->login));
    } else {
        say.problem(
            QStringLiteral("The login %1 of this collecting installation may not mark forms downloaded: "
                           "grant it UPDATE on t617upload (the set-up's --collector).")
                .arg(rights->login));
    }
}

// Where the layout server is, as entered in the install settings. Both parts are trimmed, so a
// value of blanks counts as not set. The check reports a pair with one part missing, while
// prepareServers and issueOfficeLoginOfFolder go to the layout server only when both parts are
// there.
struct LayoutServerPlace
{
    QString server;
    QString database;
};

LayoutServerPlace layoutServerOf(const RunState& st)
{
    return {InstallSettings::value(st.appPath, QStringLiteral("LayoutServer/Server")).toString().trimmed(),
            InstallSettings::value(st.appPath, QStringLiteral("LayoutServer/Database")).toString().trimmed()};
}

Result<Connection> openLayoutServerOf(const RunState& st, const LayoutServerPlace& place)
{
    // Stopping here names the two settings to fill in, where an attempt with a blank user would
    // bring back a refused login from the server instead.
    if (st.install.sheetUser.trimmed().isEmpty())
        return credentialsMissing(QStringLiteral("Credentials/SheetUser and Credentials/SheetPassword"));
    ConnectionTarget target;
    target.kind = DbServer;
    target.name = place.database;
    target.location = place.server;
    target.user = st.install.sheetUser;
    target.password = st.install.sheetPassword;
    target.purpose = QStringLiteral("SHEET");
    return database().open(target);
}

void checkLayoutServer(const RunState& st, Lines& say)
{
    const LayoutServerPlace place = layoutServerOf(st);
    // Neither part set means that the installation uses no layout server, which is a valid choice
    // and therefore a note.
    if (place.server.isEmpty() && place.database.isEmpty()) {
        say.note(QStringLiteral("No layout server is set (LayoutServer/Server and LayoutServer/Database)."));
        return;
    }
    // At least one part is set at this point, so the condition holds when exactly one is missing.
    // A server "db1" without a database ends here as a problem before any connection is tried.
    if (place.server.isEmpty() || place.database.isEmpty()) {
        say.problem(
            QStringLiteral("The layout server needs both LayoutServer/Server and LayoutServer/Database."));
        return;
    }
    auto server = openLayoutServerOf(st, place);
    if (!server) {
        say.problem(QStringLiteral("The layout server %1/%2 cannot be reached: %3")
                        .arg(place.server, place.database, server.error().description));
        return;
    }
    if (!holdsTables(*server, {"T600SHEET", "T600BLOCK", "T600DESIGN", "T000MASTER"},
                     QStringLiteral("layout"), say))
        return;
    say.fine(
        QStringLiteral("Layout server %1/%2 holds the layout tables.").arg(place.server, place.database));
}

} // namespace

// Notes do not count against the installation: a new one whose data database is still to be made
// passes. A single problem anywhere in the list is enough to fail.
bool InstallationCheck::passed() const
{
    for (const CheckLine& l : lines)
        if (l.kind == Kind::Problem) return false;
    return true;
}

// Keeps the order of the lines and puts a line break between them, none after the last. The
// capitals make a problem stand out among many lines.
QString InstallationCheck::text() const
{
    QStringList out;
    for (const CheckLine& l : lines)
        out << (l.kind == Kind::Fine   ? QStringLiteral("ok: ")
                : l.kind == Kind::Note ? QStringLiteral("note: ")
                                       : QStringLiteral("PROBLEM: ")) +
                   l.text;
    return out.join(QLatin1Char('\n'));
}

// No login but the data database's own may connect to it: the branches'
// logins of the same server have no business there.
Status letOnlyItsLoginIn(const Connection& data)
{
    auto name = database().query(QStringLiteral("SELECT current_database()"), data);
    if (!name) return name.error();
    if (name->eof()) return Error(-1, QString());
    // A database name cannot be bound as a parameter in GRANT or REVOKE, so it is put into the
    // statement as a quoted identifier. Quotes inside it are doubled: form"s becomes "form""s".
    QString quoted = name->value(0).toString();
    quoted = QLatin1Char('"') + quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    // Used before and after the change, so both looks ask the same question. An empty answer
    // counts as closed.
    const auto openToEveryone = [&data]() -> Result<bool> {
        auto open = database().query(
            QStringLiteral("SELECT has_database_privilege('public', current_database(), 'CONNECT')"), data);
        if (!open) return open.error();
        return !open->eof() && open->value(0).toBool();
    };
    // Taken before, nothing is written again: a row of the catalog left
    // alone is one that no branch's open transaction can hold up.
    auto before = openToEveryone();
    if (!before) return before.error();
    if (!*before) return {};
    // The grant comes before the revoke. A login that could connect only through PUBLIC would
    // otherwise lose its own way in, and with this order there is no moment at which it has
    // neither right.
    if (Status st = database().execute(
            QStringLiteral("GRANT CONNECT ON DATABASE %1 TO CURRENT_USER").arg(quoted), data);
        !st)
        return st;
    if (Status st =
            database().execute(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(quoted), data);
        !st)
        return st;
    // PostgreSQL can answer a REVOKE that takes nothing away with a mere warning, for instance
    // when the login is not the owner. Success of the statement is therefore no proof, and the
    // right is looked up again.
    auto after = openToEveryone();
    if (!after) return after.error();
    if (*after)
        return Error(-1, QStringLiteral("CONNECT could not be taken from PUBLIC: run the set-up as the data "
                                        "database's owner."));
    return {};
}

// Opens the data database first unless the run state already has it, as the exchange server is
// named by a setting stored there. The connection is kept in the run state, and callers may count
// on it being open after a success; issueOfficeLoginOfFolder does.
Result<Connection> openExchangeOfDataDatabase()
{
    RunState& st = runState();
    if (!st.dataConnection.isOpen()) {
        QString where;
        auto data = openDataDatabase(st, &where);
        // The error keeps its number and gets the data database's place in front, so that a caller
        // who asked for the exchange server can see that the failure lay one step earlier.
        if (!data)
            return Error(data.error().number,
                         QStringLiteral("Data database %1: %2").arg(where, data.error().description));
        st.dataConnection = *data;
    }
    ConnectionTarget request;
    return database().openExchangeServer(request);
}

InstallationCheck checkInstallation()
{
    InstallationCheck check;
    // Bound to the vector inside check, so whatever the steps below say is part of the returned
    // result, also on the early return.
    Lines say{check.lines};
    RunState& st = runState();
    // Nothing further is looked at with invalid settings, because the steps below take the kind of
    // database, the station flag and the logins from them.
    if (Status valid = checkInstallSettings(st.appPath); !valid) {
        say.problem(valid.error().description);
        return check;
    }
    say.fine(QStringLiteral("%1: %2%3.")
                 .arg(InstallSettings::filePath(st.appPath),
                      st.install.dbKind == DbServer ? QStringLiteral("data database on the server")
                                                    : QStringLiteral("data database in the program folder"),
                      st.install.station ? QStringLiteral(", a branch station") : QString()));
    // The order matters for the first two: checkExchange uses the connection that
    // checkDataDatabase leaves in the run state. checkLayoutServer needs neither and runs even
    // when both found problems.
    checkDataDatabase(st, say);
    checkExchange(st, say);
    checkLayoutServer(st, say);
    return check;
}

namespace {

// What a login could leave behind in a database the set-up prepared.
void sayLargeObjects(QStringList& done, const QString& where, bool open)
{
    // The flag is the state after the attempt to close: true means that large objects are still
    // open to every login, and the sentence then carries the command for the postgres user.
    done << (open ? QStringLiteral(
                        "%1: every login that may connect may still make large objects there, which "
                        "outlast its connections (and keep its login from being dropped). As the "
                        "postgres user, in that database, run: %2")
                        .arg(where, largeObjectRevoke())
                  : QStringLiteral("%1: no login but the server's superuser may make large objects.")
                        .arg(where));
}

// Speaks about the databases of a whole server and not about the one connected to. prepareServers
// therefore calls it at most once in a run. If the list cannot be read it adds nothing and the
// set-up goes on.
void sayOpenDatabases(QStringList& done, const Connection& server)
{
    auto open = databasesOpenToEveryone(server);
    if (!open) return;
    if (open->isEmpty()) {
        done << QStringLiteral(
            "The server's databases postgres and template1 let in no login but their own.");
        return;
    }
    done << QStringLiteral(
                "Every login may still connect to the server's database(s) %1 (and leave there what "
                "every database made later copies from template1). As the postgres user run: "
                "REVOKE CONNECT ON DATABASE %2 FROM PUBLIC;")
                .arg(open->join(QStringLiteral(", ")), open->join(QStringLiteral(", ")));
}

} // namespace

// Sets up the data database, the exchange server and the layout server in this order, then renews
// the office group's rights over them. The order is needed: the exchange server comes from a
// setting in the data database, and the office rights span all three connections. Tables are made
// only in an empty database, so a further run finds them and says so. The sentences in done tell
// what happened, including steps left to someone with more rights.
ServerPreparation prepareServers(const QString& stationLogin, const QString& collectorLogin,
                                 int stationConnections, const QueueBounds& bounds)
{
    // Set once sayOpenDatabases has been called for a server, so that its sentence is not repeated
    // for the next one.
    bool serverLooked = false;
    // The servers as the owner opened them, for the office logins' rights.
    std::optional<Connection> exchangeOwner, layoutOwner;
    ServerPreparation out;
    RunState& st = runState();
    // Puts the name of the server or login in front of the error and keeps its number. The
    // returned copy also holds the sentences gathered so far, so the office sees which steps were
    // finished before the failure.
    auto fail = [&out](const QString& what, const Error& e) {
        out.failure = Error(e.number, what + QStringLiteral(": ") + e.description);
        return out;
    };
    QString where;
    auto data = openDataDatabase(st, &where);
    if (data) {
        st.dataConnection = *data;
        // A file-based data database has no tables to make here and no logins to keep out, so it
        // is only opened, for the sake of setting 56.
        if (data->isServer()) {
            auto made = schema::createServerDataDatabaseWhenEmpty(*data);
            if (!made) return fail(QStringLiteral("Data database ") + where, made.error());
            out.done << (*made ? QStringLiteral("Data database %1 made at version %2.")
                                     .arg(where)
                                     .arg(schema::CurrentSchemaVersion)
                               : QStringLiteral("Data database %1 holds its tables already.").arg(where));
            if (Status closed = letOnlyItsLoginIn(*data); !closed)
                return fail(QStringLiteral("Data database ") + where, closed.error());
            out.done << QStringLiteral("Data database %1: only its own login may connect (CONNECT taken from "
                                       "PUBLIC).")
                            .arg(where);
            // The value that comes back is not success but whether large objects are still open to
            // every login. That is reported and does not end the run, whereas an error does.
            auto largeObjects = closeLargeObjects(*data);
            if (!largeObjects) return fail(QStringLiteral("Data database ") + where, largeObjects.error());
            sayLargeObjects(out.done, QStringLiteral("Data database ") + where, *largeObjects);
            sayOpenDatabases(out.done, *data);
            serverLooked = true;
        }
    } else if (st.install.dbKind == DbServer) {
        return fail(QStringLiteral("Data database ") + where, data.error());
    }

    // Also reached when a file-based data database could not be opened, for instance because the
    // first start has not made it yet. With no open connection the answer is None, the exchange
    // part is skipped with a sentence, and the layout server is still set up.
    const ExchangeSetting exchange = exchangeSettingOf(st.dataConnection);
    if (exchange == ExchangeSetting::Placeholder) {
        out.done << QStringLiteral(
            "Program setting 56 (SQL SERVER CREDENTIALS) still holds the value a new data database is made "
            "with (this machine's name, USERNAME, PASSWORD): nothing was set up on an exchange server. Set "
            "it "
            "in Settings to the exchange server (db.school.lan:5432, the login then comes from "
            "Credentials/ExchangeUser), then run prepare again.");
    } else if (exchange == ExchangeSetting::Set) {
        auto server = openExchangeOfDataDatabase();
        if (!server) return fail(QStringLiteral("Exchange server"), server.error());
        auto prepared = prepareExchangeServer(*server, bounds);
        if (!prepared) return fail(QStringLiteral("Exchange server"), prepared.error());
        // Kept beyond this block because the office logins' rights are granted at the end, after
        // the layout server has been opened too.
        exchangeOwner = *server;
        out.done << QStringLiteral("Exchange server %1 set up: each branch logs in as a login of its own.")
                        .arg(server->source());
        out.done << prepared->loginsMoved;
        // The shift by 20 turns bytes into whole megabytes and drops the rest: 52428800 bytes are
        // shown as 50. The figures come from the result of the preparation and not from the bounds
        // passed in, so they are the ones it reports as being in force.
        out.done << QStringLiteral("A branch may keep at most %1 forms waiting for the download, their "
                                   "values %2 MB together; the server refuses its further forms until the "
                                   "office has downloaded some (prepare --waiting-forms N and "
                                   "--waiting-form-megabytes M set other bounds).")
                        .arg(prepared->waitingForms)
                        .arg(prepared->waitingFormBytes >> 20);
        out.done << QStringLiteral(
                        "The forms of a branch waiting for the download may hold at most %1 pictures "
                        "of %2 MB together; the server refuses a further picture, and one that goes "
                        "with no waiting form of the branch (prepare --waiting-pictures N and "
                        "--waiting-picture-megabytes M set other bounds).")
                        .arg(prepared->waitingPictures)
                        .arg(prepared->waitingPictureBytes >> 20);
        out.done << prepared->defaultsCleared;
        // The removals are mentioned only when something was taken away, so a repeated run on a
        // tidy queue stays short.
        if (prepared->undownloadableRemoved > 0)
            out.done << QStringLiteral(
                            "%1 waiting form(s) whose numbers the download cannot take were removed "
                            "from the queue.")
                            .arg(prepared->undownloadableRemoved);
        if (prepared->picturesWithoutFormRemoved > 0)
            out.done << QStringLiteral("%1 picture(s) that belonged to no queued form were removed.")
                            .arg(prepared->picturesWithoutFormRemoved);
        for (const QString& connection : prepared->idleInTransactionEnded)
            out.done << QStringLiteral("The connection of login %1 was idle in a transaction and was ended.")
                            .arg(connection);
        if (!prepared->timeoutsSet.isEmpty())
            out.done << QStringLiteral("The logins %1 got their bounds on a statement's time and on a "
                                       "transaction left idle.")
                            .arg(prepared->timeoutsSet.join(QStringLiteral(", ")));
        // Closing these functions takes more rights than the set-up's login may have. What stays
        // open is reported with the server, the database and the command to run there, and the run
        // goes on.
        out.done << (prepared->serverWideFunctionsOpen
                         ? QStringLiteral("Exchange server %1: every login may still take the server's lock "
                                          "table, notification queue or a sleeping server process, and one "
                                          "branch's login could shut every other login out. As the postgres "
                                          "user, in database %2, run: %3")
                               .arg(server->source(), server->database().databaseName(),
                                    serverWideFunctionsRevoke())
                         : QStringLiteral("Exchange server %1: no branch or station login may take the "
                                          "server's lock table, notification queue or a sleeping server "
                                          "process.")
                               .arg(server->source()));
        for (const QString& rolledBack : prepared->preparedRolledBack)
            out.done << QStringLiteral("The prepared transaction %1 was rolled back: it held what the "
                                       "set-up changes.")
                            .arg(rolledBack);
        if (prepared->temporaryTablesOpen)
            out.done << QStringLiteral("Exchange server %1: every login may still make temporary tables; "
                                       "as the database's owner run: REVOKE TEMPORARY ON DATABASE %2 FROM "
                                       "PUBLIC;")
                            .arg(server->source(), server->database().databaseName());
        else
            out.done << QStringLiteral("Exchange server %1: no branch or station login may make temporary "
                                       "tables.")
                            .arg(server->source());
        // PostgreSQL lets only superusers, or a role granted the right to set it, change
        // temp_file_limit. A refusal is therefore expected for an ordinary owner and is answered
        // with the grant to run first. In the other case the addition names the logins that got
        // the limit in this run, and is left out when there were none.
        if (prepared->tempFileLimitRefused)
            out.done << QStringLiteral("The branches' and stations' logins may write temporary files without "
                                       "bound: the set-up's login may not bound them. As the postgres user "
                                       "run: %1 then run prepare again.")
                            .arg(tempFileLimitGrant(server->database().userName()));
        else
            out.done << QStringLiteral("Each query of a branch's or station's login writes at most %1 of "
                                       "temporary files%2.")
                            .arg(QLatin1String(BranchTempFileLimit),
                                 prepared->tempFileLimitSet.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (set now on %1)")
                                           .arg(prepared->tempFileLimitSet.join(QStringLiteral(", "))));
        if (prepared->olderBranchLoginRemoved)
            out.done << QStringLiteral(
                "The shared station login's challenge tables and functions of the older "
                "set-up were removed: enter each branch again with the \"branch\" "
                "command, which gives it a login and a new code.");
        for (const QString& login : prepared->loginsNarrowed)
            out.done << QStringLiteral("Login %1 no longer works the queue; it may only list the branches.")
                            .arg(login);
        for (const QString& branch : prepared->branchesWithoutLogin)
            out.done << QStringLiteral("Branch %1 has no login yet: give it one with the \"branch\" command.")
                            .arg(branch);
        sayLargeObjects(out.done, QStringLiteral("Exchange server ") + server->source(),
                        prepared->largeObjectsOpen);
        if (!serverLooked) sayOpenDatabases(out.done, *server);
        serverLooked = true;
        // An empty name means that no such login was asked for, and nothing is granted. A failure
        // here comes after the exchange server has been prepared, and the sentences about that
        // work stay in the result.
        if (!stationLogin.isEmpty()) {
            if (Status granted = grantBranchListLogin(*server, stationLogin, stationConnections); !granted)
                return fail(QStringLiteral("Station login ") + stationLogin, granted.error());
            out.done << QStringLiteral("Station login %1 may list the branches (their numbers and names) and "
                                       "nothing else, with at most %2 connection(s) at once.")
                            .arg(stationLogin)
                            .arg(stationConnections);
        }
        // Separate from the station login: one run may grant both, either or neither.
        if (!collectorLogin.isEmpty()) {
            if (Status granted = grantCollectorLogin(*server, collectorLogin); !granted)
                return fail(QStringLiteral("Collecting login ") + collectorLogin, granted.error());
            out.done
                << QStringLiteral("Collecting login %1 may work every branch's queue.").arg(collectorLogin);
        }
    } else {
        out.done << QStringLiteral(
            "No exchange server is set (program setting 56): nothing to set up there.");
    }

    const LayoutServerPlace place = layoutServerOf(st);
    // A pair with one part missing is passed over without a sentence here; checkLayoutServer is
    // the one that reports it.
    if (!place.server.isEmpty() && !place.database.isEmpty()) {
        auto server = openLayoutServerOf(st, place);
        if (!server) return fail(QStringLiteral("Layout server"), server.error());
        // Stays empty when no layout server is set, and the office rights are then granted on the
        // other two servers alone.
        layoutOwner = *server;
        // The layout server holds the data database's layout tables under
        // their names and columns: it is made as a data database is.
        auto made = schema::createServerDataDatabaseWhenEmpty(*server);
        if (!made) return fail(QStringLiteral("Layout server"), made.error());
        out.done << (*made ? QStringLiteral("Layout server %1/%2 made with the layout tables.")
                           : QStringLiteral("Layout server %1/%2 holds its tables already."))
                        .arg(place.server, place.database);
        auto largeObjects = closeLargeObjects(*server);
        if (!largeObjects) return fail(QStringLiteral("Layout server"), largeObjects.error());
        sayLargeObjects(out.done, QStringLiteral("Layout server %1/%2").arg(place.server, place.database),
                        *largeObjects);
        // Every login may connect to the layout server: none makes temporary tables there.
        auto temporary = closeTemporaryTables(*server);
        if (!temporary) return fail(QStringLiteral("Layout server"), temporary.error());
        // True means that the right is still open after the attempt, as with the large objects.
        // The database name is put in double quotes because the sentence holds a statement meant
        // to be run as it stands.
        if (*temporary)
            out.done << QStringLiteral(
                            "Layout server %1/%2: every login may still make temporary tables; as "
                            "the database's owner run: REVOKE TEMPORARY ON DATABASE \"%3\" FROM PUBLIC;")
                            .arg(place.server, place.database, place.database);
        if (!serverLooked) sayOpenDatabases(out.done, *server);
    }
    // The office logins get their rights on what this run made or changed.
    if (exchangeOwner && st.dataConnection.isServer()) {
        auto offices = officeGroupExists(*exchangeOwner);
        if (!offices) return fail(QStringLiteral("Office logins"), offices.error());
        // The set-up does not bring in an office group by itself; it renews the rights only where
        // the group already exists.
        if (*offices) {
            auto group = grantOfficeGroup({st.dataConnection, *exchangeOwner, layoutOwner});
            if (!group) return fail(QStringLiteral("Office logins"), group.error());
            out.done << QStringLiteral("The office logins (group %1) may work the data database's and the "
                                       "layout server's rows and every branch's queue.")
                            .arg(*group);
        }
    }
    return out;
}

Result<IssuedBranchCode> issueOfficeLoginOfFolder(const QString& office, const BranchCodeOptions& options)
{
    RunState& st = runState();
    // Tested before anything is opened, because a data database in a file has no server logins for
    // the office to be given.
    if (st.install.dbKind != DbServer)
        return Error(-1, QStringLiteral("An office login works on a data database on the server: run the "
                                        "command on the office's program folder (DBKIND=1)."));
    auto exchange = openExchangeOfDataDatabase();
    if (!exchange)
        return Error(-1, QStringLiteral("The exchange server cannot be reached: ") +
                             exchange.error().description);
    // The data connection can be used here because openExchangeOfDataDatabase succeeded, and it
    // opens the data database first when needed. The layout server starts out absent and is added
    // below if one is set.
    OfficeServers owner{st.dataConnection, *exchange, std::nullopt};
    const LayoutServerPlace place = layoutServerOf(st);
    if (!place.server.isEmpty() && !place.database.isEmpty()) {
        auto layout = openLayoutServerOf(st, place);
        // A layout server that is set but does not answer ends the command. Going on would issue a
        // login without the rights on that server, although the installation is set to use it.
        if (!layout)
            return Error(-1, QStringLiteral("The layout server %1/%2 cannot be reached: %3")
                                 .arg(place.server, place.database, layout.error().description));
        owner.layout = *layout;
    }
    return issueOfficeLogin(owner, office, options);
}

} // namespace vendrel::online
