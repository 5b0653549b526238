// Each branch logs into the exchange server as a PostgreSQL login of its
// own, with its code as the password: the set-up, the login window's
// route, what one branch's login can reach of another's (nothing), the data
// database closed to them, a new code, and the queue's key against doubles.

#include "ExchangeFixture.h"
#include "core/BranchRole.h"
#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "online/BranchLogin.h"
#include "online/ExchangeQueue.h"
#include "online/ExchangeServerSetup.h"
#include "online/FormUpload.h"
#include "online/InstallationCheck.h"
#include "reading/UploadQueue.h"
#include "schema/server/ServerTables.h"
#include "support/CuttingRelay.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

using Outcome = online::BranchLoginAnswer::Outcome;

const QString ListPassword = QStringLiteral("list, pw; \"#'");

class BranchLoginsTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        admin = exchangeServer("vtbl");
        ASSERT_TRUE(admin.isOpen());
        name = admin.database().databaseName();
        lister = "vt_list_" + name;
        collector = "vt_coll_" + name;
        ASSERT_TRUE(schema::createServerTable("T000MASTER", admin, {}).ok());
        // Branches as an older set-up kept them: a code in clear in CRIT6.
        run(admin, "INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT6) VALUES (100, 5, 'NORTH', 'Ab12'), "
                   "(100, 13, 'SOUTH', NULL), (602, 5, 'SETTING', 'Ab12')");
        for (const QString& role : {lister, collector})
            run(admin, "CREATE ROLE " + role + " LOGIN PASSWORD 'pw'");
        run(admin, "ALTER ROLE " + lister + " PASSWORD '" + QString(ListPassword).replace("'", "''") + "'");
        auto prepared = online::prepareExchangeServer(admin);
        ASSERT_TRUE(prepared.ok()) << prepared.error().description.toStdString();
        report = *prepared;
        ASSERT_TRUE(online::grantBranchListLogin(admin, lister).ok());
        ASSERT_TRUE(online::grantCollectorLogin(admin, collector).ok());
        for (qint64 branch : {5, 13}) {
            auto issued = online::issueBranchCode(admin, branch, branch == 5 ? "NORTH" : "SOUTH");
            ASSERT_TRUE(issued.ok()) << issued.error().description.toStdString();
            codes[branch] = issued->code;
            roles[branch] = issued->login;
        }
        // The station's setting 56 names the server and the login that lists
        // the branches; its password is install.ini's.
        ASSERT_TRUE(
            ProgramSettings(db)
                .setLoginText(56,
                              QStringLiteral("127.0.0.1:%1,%2").arg(PgServer::instance().port()).arg(lister))
                .ok());
        runState().install.exchangePassword = ListPassword;
        runState().install.exchangeDatabase = name;
        stationDb = valueDatabase(stationDir.path() + "/DBOMR12.mdb");
    }

    Connection login(const QString& role, const QString& password)
    {
        return Connection::openPostgres(PgServer::instance().serverName(), name, role, password, nullptr, 10,
                                        ServerTimeouts::exchange());
    }

    // The login window's route: the branch's own login with the code typed.
    Connection branchIn(qint64 branch)
    {
        auto answer = online::logIntoBranch(branch, codes[branch]);
        EXPECT_TRUE(answer.ok()) << (answer ? "" : answer.error().description.toStdString());
        EXPECT_TRUE(answer && answer->outcome == Outcome::Accepted) << "branch " << branch;
        return answer && answer->outcome == Outcome::Accepted ? answer->connection : Connection();
    }

    Connection admin;
    QString name, lister, collector;
    std::map<qint64, QString> codes, roles;
    online::ExchangeSetupReport report;
    QTemporaryDir stationDir;
    Connection stationDb;
};

TEST_F(BranchLoginsTest, EachBranchLogsInAsItsOwnLoginWithItsCode)
{
    EXPECT_EQ(report.branchesWithoutLogin, (QStringList{"5 NORTH", "13 SOUTH"}));
    EXPECT_EQ(rowTexts(admin, "SELECT ID, CRIT6 FROM T000MASTER ORDER BY MSTID, ID"),
              (QStringList{"5|<null>", "13|<null>", "5|Ab12"}))
        << "the clear code went, only from branch rows";
    const QRegularExpression shape("^([A-HJKMNP-Z2-9]{4}-){4}[A-HJKMNP-Z2-9]{4}$");
    for (const auto& [branch, code] : codes)
        EXPECT_TRUE(shape.match(code).hasMatch()) << code.toStdString();
    EXPECT_NE(codes[5], codes[13]);
    EXPECT_TRUE(
        QRegularExpression("^" + name.toLower() + "_[0-9a-f]{8}_branch_5$").match(roles[5]).hasMatch())
        << roles[5].toStdString();
    EXPECT_EQ(rowTexts(admin,
                       "SELECT rolname, rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname "
                       "LIKE ? AND rolcanlogin ORDER BY rolname",
                       {name.toLower() + "%\\_branch\\_%"}),
              (QStringList{roles[13] + "|true", roles[5] + "|true"}))
        << "the server keeps only the SCRAM verifier";

    const struct
    {
        qint64 branch;
        QString code;
        Outcome outcome;
    } cases[] = {
        {5, codes[5], Outcome::Accepted},
        {13, codes[13], Outcome::Accepted},
        {5, codes[5].toLower(), Outcome::WrongCode},
        {5, codes[13], Outcome::WrongCode}, // another branch's code
        {5, "Ab12", Outcome::WrongCode},    // the code of before
        {5, "", Outcome::WrongCode},
        {99, codes[5], Outcome::WrongCode}, // no such branch
    };
    for (const auto& c : cases) {
        auto answer = online::logIntoBranch(c.branch, c.code);
        ASSERT_TRUE(answer.ok()) << c.branch << ": " << answer.error().description.toStdString();
        EXPECT_EQ(answer->outcome, c.outcome) << c.branch << " '" << c.code.toStdString() << "'";
        if (answer->outcome == Outcome::Accepted) {
            EXPECT_EQ(rowTexts(answer->connection, "SELECT session_user, branch_of_session()"),
                      QStringList{roles[c.branch] + "|" + QString::number(c.branch)});
        }
    }

    // The list the window shows comes from a login that reads numbers and names and nothing else.
    Connection list = login(lister, ListPassword);
    ASSERT_TRUE(list.isOpen());
    auto branches = online::listBranches(list);
    ASSERT_TRUE(branches.ok()) << branches.error().description.toStdString();
    ASSERT_EQ(branches->size(), 2u);
    for (const char* sql :
         {"SELECT CRIT6 FROM T000MASTER", "SELECT * FROM T617UPLOAD", "SELECT * FROM t617branchrole",
          "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '7', 0)"})
        EXPECT_TRUE(tryRun(list, sql).contains("permission denied")) << sql;

    // Run again, with forms queued meanwhile: nothing lost, every branch has its login.
    queueRow(admin, 5, 231, "1", "1");
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_TRUE(again->branchesWithoutLogin.isEmpty()) << again->branchesWithoutLogin.join(',').toStdString();
    EXPECT_FALSE(again->olderBranchLoginRemoved);
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"1"});
    EXPECT_EQ(online::logIntoBranch(5, codes[5])->outcome, Outcome::Accepted);
}

// What a dishonest branch could do through a shared login: read another
// branch's statements with their values, end its connection, read or queue
// its rows, or hold the data database. Its own login reaches none of it.
TEST_F(BranchLoginsTest, ABranchsLoginReachesNothingOfAnotherBranch)
{
    const qint64 southForm = queueRow(admin, 13, 231, "900", "900,07,A");
    Connection north = branchIn(5);
    Connection south = branchIn(13);
    ASSERT_TRUE(north.isOpen() && south.isOpen());
    // South's station in the middle of queueing a form, its values in the statement.
    QSqlDatabase southRaw = south.database();
    ASSERT_TRUE(southRaw.transaction());
    run(south, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (13, 231, '901', "
               "'SECRET-VALUES', 0)");
    const QString southPid = rowTexts(south, "SELECT pg_backend_pid()").value(0);

    const QStringList seen = rowTexts(
        north, "SELECT COALESCE(query, '<null>') FROM pg_stat_activity WHERE usename = ?", {roles[13]});
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& q : seen)
        EXPECT_FALSE(q.contains("SECRET")) << q.toStdString();
    EXPECT_FALSE(tryRun(north, "SELECT pg_terminate_backend(?)", {southPid.toLongLong()}).isEmpty())
        << "ending another branch's connection is refused";
    EXPECT_EQ(rowTexts(south, "SELECT 1"), QStringList{"1"}) << "south's connection goes on";
    southRaw.rollback();

    const struct
    {
        const char* what;
        QString sql;
        const char* refusal;
    } refused[] = {
        {"queue as another branch",
         "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '7', 0)",
         "row-level security"},
        {"queue as downloaded",
         "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '8', 1)",
         "row-level security"},
        {"a picture for another branch",
         "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '7', 0)",
         "row-level security"},
        {"its own row number",
         "INSERT INTO T617UPLOAD (ID, INSTID, SHEETID, FRMID, STATUS) OVERRIDING SYSTEM VALUE VALUES (99999, "
         "5, "
         "231, '7', 0)",
         "permission denied"},
        {"the counter moved", "SELECT setval(pg_get_serial_sequence('t617upload', 'id'), 99999)",
         "permission denied"},
        {"mark forms downloaded", "UPDATE T617UPLOAD SET STATUS=1", "permission denied"},
        {"read the codes", "SELECT CRIT6 FROM T000MASTER", "permission denied"},
        {"read the branch logins", "SELECT * FROM t617branchrole", "permission denied"},
        {"become another branch", "SET ROLE " + roles[13], "permission denied"},
        {"be another login", "SET SESSION AUTHORIZATION " + roles[13], "permission denied"},
        {"turn off the branch rule", "ALTER TABLE T617UPLOAD DISABLE ROW LEVEL SECURITY", "must be owner"},
        {"make a login", "CREATE ROLE vt_mine LOGIN", "permission denied"},
        {"delete past the withdrawal", "DELETE FROM T617UPLOAD", "permission denied"},
        {"lock every other branch out of the queue",
         "DO $$ BEGIN LOCK TABLE T617UPLOAD IN ACCESS EXCLUSIVE MODE; END $$", "permission denied"},
        {"hold the pictures", "DO $$ BEGIN LOCK TABLE T617UPLOADPICS IN SHARE MODE; END $$",
         "permission denied"},
    };
    for (const auto& r : refused)
        EXPECT_TRUE(tryRun(north, r.sql).contains(r.refusal))
            << r.what << ": " << tryRun(north, r.sql).toStdString();

    // A table of its own under the name of the server's: no branch makes
    // temporary tables, and the server's functions would not read it.
    EXPECT_TRUE(tryRun(north, "CREATE TEMP TABLE t617branchrole (rolname text, branch bigint)")
                    .contains("permission denied to create temporary tables"));
    EXPECT_EQ(rowTexts(north, "SELECT branch_of_session()"), QStringList{"5"});
    EXPECT_EQ(rowTexts(north, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
    const auto cleared = online::clearQueuedForms(north, 231, 13, {southForm});
    ASSERT_TRUE(cleared.failure.ok());
    EXPECT_EQ(cleared.cleared, 0);
    EXPECT_EQ(rowTexts(north, "SELECT withdraw_pending_form(231, '900', NULL)"), QStringList{"0"});
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD WHERE INSTID=13"), QStringList{"1"});

    // The data database of the same server lets in its own login only.
    PgServer& pg = PgServer::instance();
    const QString data = pg.createDatabase("vtdata");
    {
        const Connection owner = pg.connect(data);
        ASSERT_TRUE(online::letOnlyItsLoginIn(owner).ok());
    }
    QString refusal;
    for (const auto& [who, password] : {std::pair{roles[5], codes[5]}, std::pair{lister, ListPassword}}) {
        refusal.clear();
        EXPECT_FALSE(Connection::openPostgres(pg.serverName(), data, who, password, &refusal, 10).isOpen())
            << who.toStdString();
        EXPECT_TRUE(refusal.contains("permission denied for database")) << refusal.toStdString();
    }
    EXPECT_TRUE(pg.connect(data).isOpen()) << "its own login";

    // The collecting login sees every branch and marks forms.
    Connection collecting = login(collector, "pw");
    EXPECT_EQ(rowTexts(collecting, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"1"});
    run(collecting, "UPDATE T617UPLOAD SET STATUS=1 WHERE INSTID=13");
}

// A branch withdraws its forms as the station's CLEAR does, through the
// server's function: its pending form and the pending pictures of each
// ticked form go, a downloaded row stays, another branch's form is untouched.
TEST_F(BranchLoginsTest, ABranchWithdrawsItsOwnFormsThroughTheServer)
{
    const qint64 pending = queueRow(admin, 5, 231, "1", "1");
    const qint64 taken = queueRow(admin, 5, 231, "2", "2", 1);
    const qint64 other = queueRow(admin, 13, 231, "1", "1");
    for (const auto& [branch, form] : {std::pair{5, "1"}, {5, "2"}, {13, "1"}})
        run(admin,
            "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS, CRIT1) VALUES (?, 231, ?, "
            "'p', 0, "
            "'5')",
            {branch, form});
    Connection north = branchIn(5);
    ASSERT_TRUE(north.isOpen());
    const auto report = online::clearQueuedForms(north, 231, 5, {pending, taken, other});
    ASSERT_TRUE(report.failure.ok()) << report.failure.error().description.toStdString();
    EXPECT_EQ(report.cleared, 1);
    EXPECT_EQ(rowTexts(admin, "SELECT ID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{QString("%1|1").arg(taken), QString("%1|0").arg(other)}));
    EXPECT_EQ(rowTexts(admin, "SELECT INSTID, FRMID FROM T617UPLOADPICS"), QStringList{"13|1"});
}

// A new code replaces the old one at once: the old one opens nothing more,
// the connections it opened are ended, the new one logs in.
TEST_F(BranchLoginsTest, ANewCodeReplacesTheOldOneAtOnce)
{
    queueRow(admin, 5, 231, "40", "40,07,A");
    const QString old = codes[5];
    RunState& rs = runState();
    rs.install.station = true;
    rs.stationBranchLogin = StationBranchLogin{5, old};
    ConnectionTarget request;
    auto station = database().openExchangeServer(request);
    ASSERT_TRUE(station.ok()) << station.error().description.toStdString();
    EXPECT_EQ(online::listQueuedForms(*station, 231, 5)->size(), 1u);

    auto issued = online::issueBranchCode(admin, 5, "NORTH");
    ASSERT_TRUE(issued.ok()) << issued.error().description.toStdString();
    EXPECT_NE(issued->code, old);
    EXPECT_EQ(issued->connectionsEnded, 1);
    EXPECT_EQ(online::logIntoBranch(5, old)->outcome, Outcome::WrongCode);
    auto listed = online::listQueuedForms(*station, 231, 5);
    ASSERT_FALSE(listed.ok()) << "the open connection of the old code ended, and is not opened again with it";
    EXPECT_TRUE(listed.error().description.startsWith("The database server cannot be reached"))
        << listed.error().description.toStdString();
    auto fresh = online::logIntoBranch(5, issued->code);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh->outcome, Outcome::Accepted);
    EXPECT_EQ(online::listQueuedForms(fresh->connection, 231, 5)->size(), 1u);
    rs.install.station = false;
    rs.stationBranchLogin.reset();
}

// An exchange server of the set-up before: one shared station login that
// logged into branches through challenge tables and functions. The set-up
// run again removes them, takes the queue from that login and says so.
TEST_F(BranchLoginsTest, TheSetUpRunAgainRemovesTheSharedStationLogin)
{
    run(admin, "CREATE TABLE t617branchcode (branch bigint PRIMARY KEY, verifier bytea)");
    run(admin, "CREATE TABLE t617branchlogin (id bigint, branch bigint)");
    run(admin, "CREATE FUNCTION branch_login_begin(branch_id bigint) RETURNS integer LANGUAGE sql AS $$ "
               "SELECT 1 $$");
    run(admin, "CREATE FUNCTION branch_session() RETURNS bigint LANGUAGE sql AS $$ SELECT 5::bigint $$");
    const QString shared = "vt_shared_" + name;
    run(admin, "CREATE ROLE " + shared + " LOGIN PASSWORD 'pw'");
    run(admin, "GRANT SELECT, DELETE ON t617upload, t617uploadpics TO " + shared);
    run(admin, "GRANT INSERT (instid, sheetid, frmid, status) ON t617upload TO " + shared);

    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_TRUE(again->olderBranchLoginRemoved);
    EXPECT_EQ(again->loginsNarrowed, QStringList{shared});
    EXPECT_EQ(rowTexts(admin,
                       "SELECT to_regclass('t617branchcode') IS NULL, to_regclass('t617branchlogin') IS "
                       "NULL, to_regprocedure('branch_login_begin(bigint)') IS NULL, "
                       "to_regprocedure('branch_session()') IS NULL"),
              QStringList{"true|true|true|true"});
    EXPECT_EQ(rowTexts(admin,
                       "SELECT has_table_privilege(?, 't617upload', 'SELECT'), "
                       "has_any_column_privilege(?, 't617upload', 'INSERT')",
                       {shared, shared}),
              QStringList{"false|false"});
    EXPECT_EQ(online::logIntoBranch(5, codes[5])->outcome, Outcome::Accepted) << "branch logins go on";
}

// A form whose commit was cut off after the server wrote it: the station
// looks for it by its key and reports it queued, once; a form cut off
// before it reached the server stays with the station for the next run.
TEST_F(BranchLoginsTest, AFormSentOnceMoreIsQueuedOnce)
{
    PgServer& pg = PgServer::instance();
    CuttingRelay relay(pg.port());
    ASSERT_TRUE(relay.ok());
    const Connection north = Connection::openPostgres(relay.serverName(), name, roles[5], codes[5], nullptr,
                                                      10, ServerTimeouts::exchange());
    ASSERT_TRUE(north.isOpen());
    SqlUploadExchange exchange(north);
    for (int form = 101; form <= 103; ++form)
        storeForm(stationDb, 231, QString::number(form), 0, form, exampleValues(QString::number(form)),
                  {{4, "photo"}});

    relay.cutAt("COMMIT", CuttingRelay::Cut::AfterTheServersAnswer);
    auto sent = online::uploadForms(stationDb, exchange, {231, 5, {"101;0;101;7"}, {}});
    ASSERT_TRUE(relay.cut());
    ASSERT_TRUE(sent.failure.ok()) << sent.failure.error().description.toStdString();
    EXPECT_EQ(sent.queued, 1);

    relay.cutAt("INSERT INTO T617UPLOADPICS", CuttingRelay::Cut::BeforeTheServer);
    sent = online::uploadForms(stationDb, exchange, {231, 5, {"102;0;102;7"}, {}});
    ASSERT_TRUE(relay.cut());
    EXPECT_FALSE(sent.failure.ok()) << "cut off before it reached the server: a failure, the form stays here";
    sent = online::uploadForms(stationDb, exchange, {231, 5, {"102;0;102;7", "103;0;103;7"}, {}});
    ASSERT_TRUE(sent.failure.ok()) << sent.failure.error().description.toStdString();
    EXPECT_EQ(sent.queued, 2);

    EXPECT_EQ(rowTexts(admin, "SELECT FRMID, COUNT(*) FROM T617UPLOAD GROUP BY FRMID ORDER BY FRMID"),
              (QStringList{"101|1", "102|1", "103|1"}));
    EXPECT_EQ(rowTexts(admin, "SELECT FRMID, COUNT(*) FROM T617UPLOADPICS GROUP BY FRMID ORDER BY FRMID"),
              (QStringList{"101|1", "102|1", "103|1"}));
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(DISTINCT UPLOADKEY) FROM T617UPLOAD"), QStringList{"3"});
    EXPECT_EQ(rowTexts(stationDb, "SELECT COUNT(*) FROM TBLDATA"), QStringList{"0"});
    // The same key twice keeps one row.
    run(north,
        "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS, UPLOADKEY) SELECT INSTID, SHEETID, FRMID, "
        "0, UPLOADKEY FROM T617UPLOAD WHERE FRMID='103' ON CONFLICT DO NOTHING");
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD WHERE FRMID='103'"), QStringList{"1"});
}

} // namespace
