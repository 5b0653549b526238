#include "online/InstallationCheck.h"

#include "core/BranchSession.h"
#include "core/Database.h"
#include "core/InstallSettingsCheck.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "online/BranchLogin.h"
#include "online/ExchangeServerSetup.h"
#include "platform/Errors.h"
#include "platform/ProgramSettingIds.h"
#include "schema/BaseSchema.h"
#include "schema/UpgradeStep.h"
#include "schema/server/ServerTables.h"

#include <QFileInfo>

namespace vendrel::online {

namespace {

using Kind = CheckLine::Kind;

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
    if (QFileInfo::exists(st.appPath + QStringLiteral("codb.mdb"))) {
        ConnectionTarget branch;
        branch.kind = DbAccess;
        branch.location = st.appPath + QStringLiteral("codb.mdb");
        auto codb = database().open(branch);
        if (!codb) return Error(-1, QStringLiteral("codb.mdb cannot be opened: ") + codb.error().description);
        auto row = database().query(QStringLiteral("SELECT DB FROM TBLBRANCH ORDER BY ID"), *codb);
        if (!row) return row.error();
        if (row->eof() || row->isNull(QStringLiteral("DB")))
            return Error(-1, QStringLiteral("codb.mdb names no data folder."));
        folder = row->text(QStringLiteral("DB"));
    }
    st.GDATAPATH = withSlash(folder);
    ConnectionTarget data;
    data.kind = st.install.dbKind;
    data.name = st.GDBNAME;
    data.folder = st.GDATAPATH;
    *where = data.kind == DbServer ? QStringLiteral("%1 on %2").arg(data.name, st.install.defaultServer)
                                   : Database::databaseFile(data.kind, data.folder, data.name);
    return database().open(data);
}

void checkDataDatabase(RunState& st, Lines& say)
{
    QString where;
    auto data = openDataDatabase(st, &where);
    if (!data) {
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
    auto version =
        database().query(QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0"), *data);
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
    QString login;
    bool bypassesRule = false; // owner of the queue or superuser: sees every branch
    bool marks = false;        // UPDATE on the queue: a collecting login
    bool readsCodes = false;   // SELECT on CRIT6
    bool ruled = false;        // row-level security on both queue tables
    bool numbersRows = false;  // may give the queue's row numbers itself
};

Result<LoginRights> rightsOf(const Connection& server)
{
    auto q = database().query(
        QStringLiteral("SELECT current_user, "
                       "(SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user) "
                       "OR pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = "
                       "'t617upload'::regclass), "
                       "'MEMBER'), "
                       "has_table_privilege('t617upload', 'UPDATE'), "
                       "has_column_privilege('t000master', 'crit6', 'SELECT'), "
                       "(SELECT bool_and(relrowsecurity) FROM pg_class WHERE oid IN ('t617upload'::regclass, "
                       "'t617uploadpics'::regclass)), "
                       "has_column_privilege('t617upload', 'id', 'INSERT') OR "
                       "has_column_privilege('t617uploadpics', 'id', 'INSERT')"),
        server);
    if (!q) return q.error();
    if (q->eof()) return Error(-1, QString());
    return LoginRights{q->value(0).toString(), q->value(1).toBool(), q->value(2).toBool(),
                       q->value(3).toBool(),   q->value(4).toBool(), q->value(5).toBool()};
}

void checkExchange(const RunState& st, Lines& say)
{
    if (!st.dataConnection.isOpen()) return;
    auto setting = ProgramSettings(st.dataConnection).loginValue(settings::ExchangeServerLogin);
    if (!setting || !setting->has_value() || (*setting)->toString().trimmed().isEmpty()) {
        (st.install.station ? say.problem(QStringLiteral("No exchange server is set (program setting 56): a "
                                                         "station sends its forms through it."))
                            : say.note(QStringLiteral("No exchange server is set (program setting 56).")));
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
    if (!holdsTables(*server, {"T000MASTER", "T617UPLOAD", "T617UPLOADPICS"}, QStringLiteral("exchange"),
                     say))
        return;
    auto sessions = serverHasBranchSessions(*server);
    if (!sessions || !*sessions) {
        say.problem(
            QStringLiteral("The exchange server does not bind station logins to their branches: run the "
                           "set-up (prepare) as its owner."));
        return;
    }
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
    auto rights = rightsOf(*server);
    if (!rights) {
        say.problem(QStringLiteral("The login's rights cannot be read: ") + rights.error().description);
        return;
    }
    if (!rights->ruled)
        say.problem(
            QStringLiteral("The queue tables are not under the branch rule: run the set-up (prepare)."));
    if (st.install.station) {
        if (rights->bypassesRule)
            say.problem(
                QStringLiteral("The station login %1 owns the exchange tables or is a superuser: it sees "
                               "and changes every branch's forms. Give stations a login of their own.")
                    .arg(rights->login));
        else if (rights->marks)
            say.problem(QStringLiteral("The station login %1 may mark forms downloaded, which makes it a "
                                       "collecting login that sees every branch: take UPDATE on t617upload "
                                       "back from it.")
                            .arg(rights->login));
        else if (rights->numbersRows)
            say.problem(QStringLiteral("The station login %1 may choose the queue's row numbers and so block "
                                       "other branches' uploads: run the set-up (prepare).")
                            .arg(rights->login));
        else if (rights->readsCodes)
            say.problem(QStringLiteral("The station login %1 may read CRIT6 of t000master: take it back.")
                            .arg(rights->login));
        else
            say.fine(QStringLiteral("The station login %1 works only the forms of the branch it logs into.")
                         .arg(rights->login));
    } else if (rights->bypassesRule || rights->marks) {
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
    if (place.server.isEmpty() && place.database.isEmpty()) {
        say.note(QStringLiteral("No layout server is set (LayoutServer/Server and LayoutServer/Database)."));
        return;
    }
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

bool InstallationCheck::passed() const
{
    for (const CheckLine& l : lines)
        if (l.kind == Kind::Problem) return false;
    return true;
}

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

Result<Connection> openExchangeOfDataDatabase()
{
    RunState& st = runState();
    if (!st.dataConnection.isOpen()) {
        QString where;
        auto data = openDataDatabase(st, &where);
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
    Lines say{check.lines};
    RunState& st = runState();
    if (Status valid = checkInstallSettings(st.appPath); !valid) {
        say.problem(valid.error().description);
        return check;
    }
    say.fine(QStringLiteral("%1: %2%3.")
                 .arg(InstallSettings::filePath(st.appPath),
                      st.install.dbKind == DbServer ? QStringLiteral("data database on the server")
                                                    : QStringLiteral("data database in the program folder"),
                      st.install.station ? QStringLiteral(", a branch station") : QString()));
    checkDataDatabase(st, say);
    checkExchange(st, say);
    checkLayoutServer(st, say);
    return check;
}

ServerPreparation prepareServers(const QString& stationLogin, const QString& collectorLogin)
{
    ServerPreparation out;
    RunState& st = runState();
    auto fail = [&out](const QString& what, const Error& e) {
        out.failure = Error(e.number, what + QStringLiteral(": ") + e.description);
        return out;
    };
    QString where;
    auto data = openDataDatabase(st, &where);
    if (data) {
        st.dataConnection = *data;
        if (data->isServer()) {
            auto made = schema::createServerDataDatabaseWhenEmpty(*data);
            if (!made) return fail(QStringLiteral("Data database ") + where, made.error());
            out.done << (*made ? QStringLiteral("Data database %1 made at version %2.")
                                     .arg(where)
                                     .arg(schema::CurrentSchemaVersion)
                               : QStringLiteral("Data database %1 holds its tables already.").arg(where));
        }
    } else if (st.install.dbKind == DbServer) {
        return fail(QStringLiteral("Data database ") + where, data.error());
    }

    const bool exchangeSet = st.dataConnection.isOpen() && [&] {
        auto setting = ProgramSettings(st.dataConnection).loginValue(settings::ExchangeServerLogin);
        return setting && setting->has_value() && !(*setting)->toString().trimmed().isEmpty();
    }();
    if (exchangeSet) {
        auto server = openExchangeOfDataDatabase();
        if (!server) return fail(QStringLiteral("Exchange server"), server.error());
        auto prepared = prepareExchangeServer(*server);
        if (!prepared) return fail(QStringLiteral("Exchange server"), prepared.error());
        out.done << QStringLiteral("Exchange server %1 set up.").arg(server->source());
        if (prepared->codesHashed > 0)
            out.done << QStringLiteral("%1 branch code(s) kept in clear are now kept as check values only.")
                            .arg(prepared->codesHashed);
        for (const QString& branch : prepared->branchesWithoutCode)
            out.done << QStringLiteral("Branch %1 has no code yet: give it one with the \"branch\" command.")
                            .arg(branch);
        if (!stationLogin.isEmpty()) {
            if (Status granted = grantStationLogin(*server, stationLogin); !granted)
                return fail(QStringLiteral("Station login ") + stationLogin, granted.error());
            out.done << QStringLiteral("Station login %1 may work the queue of the branch it logs into.")
                            .arg(stationLogin);
        }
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
    if (!place.server.isEmpty() && !place.database.isEmpty()) {
        auto server = openLayoutServerOf(st, place);
        if (!server) return fail(QStringLiteral("Layout server"), server.error());
        // The layout server holds the data database's layout tables under
        // their names and columns: it is made as a data database is.
        auto made = schema::createServerDataDatabaseWhenEmpty(*server);
        if (!made) return fail(QStringLiteral("Layout server"), made.error());
        out.done << (*made ? QStringLiteral("Layout server %1/%2 made with the layout tables.")
                           : QStringLiteral("Layout server %1/%2 holds its tables already."))
                        .arg(place.server, place.database);
    }
    return out;
}

} // namespace vendrel::online
