#include "core/Database.h"

#include "core/RunState.h"
#include "platform/db/TransactionGuard.h"

#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

int count(const Connection& c, const QString& table)
{
    auto rs = database().query("SELECT COUNT(*) FROM " + table, c);
    return rs.ok() && !rs->eof() ? rs->value(0).toInt() : -1;
}

TEST(OpenDatabase, AccessFileOfTheDataFolder)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    const QString folder = home.state().GDATAPATH;

    // Missing file: a failure without description and without a message.
    ConnectionSpec spec;
    spec.kind = DbAccess;
    spec.name = "DBOMR12";
    spec.folder = folder;
    auto c = database().open(spec);
    ASSERT_FALSE(c.ok());
    EXPECT_TRUE(c.error().description.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());

    // DBOMR12.mdb in the folder (an SQLite file).
    Connection::openSqlite(folder + "DBOMR12.mdb", nullptr, true);
    c = database().open(spec);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->isOpen());
    EXPECT_EQ(c->engine(), SqlEngine::Sqlite);
    EXPECT_EQ(c->source(), folder + "DBOMR12.mdb");
    EXPECT_EQ(spec.password, "plomerikatsundogvex") << "the default file password is handed back";

    // An empty name opens the file named in location, whatever its extension.
    Connection::openSqlite(folder + "codb.any", nullptr, true);
    ConnectionSpec other;
    other.kind = DbAccessAce;
    other.folder = folder;
    other.location = folder + "codb.any";
    EXPECT_TRUE(database().open(other).ok());
    Connection::openSqlite(folder + "X.sdf", nullptr, true);
    ConnectionSpec compact;
    compact.kind = DbCompact;
    compact.name = "X";
    compact.folder = folder;
    EXPECT_TRUE(database().open(compact).ok());
    EXPECT_EQ(compact.password, "%k4!PPr8z");
    EXPECT_TRUE(database().open(DbCompact, "X", folder).ok()) << "the short form";
}

TEST(OpenDatabase, ServerKindOpensPostgres)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    auto& pg = test::PgServer::instance();
    const QString dbName = pg.createDatabase();
    ConnectionSpec spec;
    spec.kind = DbServer;
    spec.name = dbName;
    spec.location = pg.serverName();
    spec.user = "postgres";
    auto c = database().open(spec);
    ASSERT_TRUE(c.ok()) << c.error().description.toStdString();
    EXPECT_TRUE(c->isServer());
    EXPECT_EQ(spec.user, "postgres") << "a user name alone is kept";
    EXPECT_TRUE(spec.password.isEmpty());

    // A database that does not exist: the reason is handed back, and it is
    // what the operator is told; the database layer itself shows nothing.
    ConnectionSpec missing = spec;
    missing.name = "no_such_db";
    auto failed = database().open(missing);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().description.contains("no_such_db"));
    EXPECT_TRUE(Database::connectionFailureMessage(failed.error()).contains("no_such_db"));
    EXPECT_TRUE(messages.shown.isEmpty());

    // Both login values empty: the installation's default login is filled in.
    ConnectionSpec noLogin = spec;
    noLogin.user.clear();
    noLogin.password.clear();
    database().open(noLogin);
    EXPECT_EQ(noLogin.user, "Lumet15Data");
    EXPECT_EQ(noLogin.password, "JWP#73(Bank)529416");
}

TEST(OpenDatabase, FailureMessages)
{
    EXPECT_EQ(Database::connectionFailureMessage(Error(3706, "Provider cannot be found.")),
              "SQL Server Driver not installed!");
    EXPECT_EQ(Database::connectionFailureMessage(Error(-2147467259, "refused")), "refused");
    EXPECT_EQ(Database::connectionFailureMessage(Error(0, "")), "");
}

TEST(OpenDatabase, HostedServerTakesTheLoginOfThePurpose)
{
    test::TempProgramFolder home;
    home.writeInstallIni("[Server]\nHostedServers=sheets.example.org;10.9.9.9\n"
                         "[Credentials]\nSheetUser=sheetuser\nSheetPassword=sheetpw\n");
    ConnectionSpec spec;
    spec.kind = DbServer;
    spec.name = "X";
    spec.location = "SHEETS.example.org";
    spec.user = "me";
    spec.password = "mine";
    spec.purpose = "SHEET";
    database().open(spec);
    EXPECT_EQ(spec.user, "sheetuser");
    EXPECT_EQ(spec.password, "sheetpw");
    ConnectionSpec result = spec;
    result.user = "me";
    result.password = "mine";
    result.purpose = "RESULT";
    database().open(result);
    EXPECT_EQ(result.user, "Lumet15Result");
}

class DatabaseEngines : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::EngineDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
    }
    test::TempProgramFolder home;
    std::unique_ptr<test::EngineDatabase> db;
};

TEST_P(DatabaseEngines, NextIdFromLargestIdentifier)
{
    ASSERT_TRUE(
        database()
            .execute("CREATE TABLE T605TEST (EXID INTEGER, SHEETID INTEGER, EXNM VARCHAR(20))", db->conn)
            .ok());
    auto id = database().nextId("T605TEST", "EXID", db->conn);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, 1) << "empty table";

    database().execute("INSERT INTO T605TEST VALUES (41, 7, 'TST'), (3, 8, 'B')", db->conn);
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn), 42);
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", "8"}), 4);
    EXPECT_EQ(
        *database().nextId("T605TEST", "EXID", db->conn, {"EXNM", "TST", "=", IdCriterion::ValueKind::Text}),
        42);
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", ""}), 42)
        << "empty value: no criterion";
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", "99"}), 1);

    database().execute("DELETE FROM T605TEST", db->conn);
    database().execute("INSERT INTO T605TEST VALUES (-5, 1, 'N'), (0, 1, 'Z')", db->conn);
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn), 1) << "largest at or below 0";

    EXPECT_FALSE(database().nextId("T605TEST; DROP TABLE T605TEST", "EXID", db->conn).ok());
    EXPECT_FALSE(database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", "1", "= 1 OR 1"}).ok());
    EXPECT_FALSE(database().nextId("NO_TABLE", "EXID", db->conn).ok());
}

TEST_P(DatabaseEngines, FailedStatementIsRolledBackAndHandedBack)
{
    ASSERT_TRUE(database().execute("CREATE TABLE T1 (ID INTEGER PRIMARY KEY, V VARCHAR(10))", db->conn).ok());
    ASSERT_TRUE(database().execute("INSERT INTO T1 VALUES (1, 'a')", db->conn).ok());

    // Outside resume mode: the error reaches the caller; nothing is logged.
    const Status st = database().execute("INSERT INTO T1 VALUES (1, 'dup')", db->conn);
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(st.error().description.isEmpty());
    EXPECT_EQ(count(db->conn, "T1"), 1);
    EXPECT_TRUE(home.readText("debug.log").isEmpty());

    // The next statement runs in a fresh transaction of its own and is committed.
    ASSERT_TRUE(database().execute("INSERT INTO T1 VALUES (2, 'b')", db->conn).ok());
    EXPECT_EQ(count(db->conn, "T1"), 2);

    // Resume mode: the call succeeds, the database is unchanged, one CMD-EXC line is logged.
    EXPECT_TRUE(database().executeOrLog("CREATE TABLE T1 (X INTEGER)", db->conn).ok());
    const QStringList lines = home.readText("debug.log").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split('\t').value(1), "CMD-EXC");
    EXPECT_EQ(count(db->conn, "T1"), 2);
}

TEST_P(DatabaseEngines, StatementInsideACallersTransaction)
{
    ASSERT_TRUE(database().execute("CREATE TABLE T2 (ID INTEGER PRIMARY KEY)", db->conn).ok());
    {
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(database().execute("INSERT INTO T2 VALUES (1)", db->conn).ok());
        // A failing statement in resume mode ends only its own savepoint.
        EXPECT_TRUE(database().executeOrLog("INSERT INTO T2 VALUES (1)", db->conn).ok());
        ASSERT_TRUE(database().execute("INSERT INTO T2 VALUES (2)", db->conn).ok());
        ASSERT_TRUE(guard.commit());
    }
    EXPECT_EQ(count(db->conn, "T2"), 2);
    {
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(database().execute("INSERT INTO T2 VALUES (3)", db->conn).ok());
        // no commit
    }
    EXPECT_EQ(count(db->conn, "T2"), 2);
}

TEST_P(DatabaseEngines, OutsideValuesOnlyAsParameters)
{
    ASSERT_TRUE(database().execute("CREATE TABLE [T3] (ID INTEGER, NM VARCHAR(100))", db->conn).ok());
    const QString hostile = "x'); DELETE FROM T3; --";
    ASSERT_TRUE(database().execute("INSERT INTO [T3] VALUES (?, ?)", db->conn, {1, hostile}).ok());
    ASSERT_TRUE(database().execute("INSERT INTO T3 VALUES (?, ?)", db->conn, {2, "ज़िला ¦ عربي"}).ok());
    auto rs = database().openRecordset("SELECT NM FROM [T3] WHERE ID = ? ORDER BY ID", db->conn, {1});
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs->text("NM"), hostile);
    rs = database().openRecordset("SELECT TOP 1 NM FROM T3 ORDER BY ID DESC", db->conn);
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->text("NM"), "ज़िला ¦ عربي");
    database().closeRecordset(*rs);
    EXPECT_FALSE(rs->isOpen());
    database().closeRecordset(*rs); // closing twice is harmless
    EXPECT_FALSE(rs->isOpen());
}

TEST_P(DatabaseEngines, ClosedConnectionIsAnError)
{
    Connection c = db->conn;
    c.close();
    EXPECT_FALSE(database().execute("SELECT 1", c).ok());
    EXPECT_FALSE(database().openRecordset("SELECT 1", c).ok());
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseEngines, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

TEST(OpenExchangeServer, CredentialsSetting)
{
    test::TempProgramFolder home;
    home.state().GCONN = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
    Connection& g = home.state().GCONN;
    ASSERT_TRUE(
        database().execute("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, DESCR TEXT)", g).ok());

    struct Case
    {
        const char* setting; // nullptr: no row
        const char* server;
        const char* user;
        const char* pass;
        const char* db;
        const char* folder; // "*" = the data folder
        const char* err;
    } cases[] = {
        {"   ", "", "", "", "", "", "SQL SERVER CREDENTIALS ARE MISSING!"},
        {"127.0.0.1:1", "127.0.0.1:1", "qorvit", "qorvit", "DEZOD15", "*", nullptr},
        {"127.0.0.1:1,me", "127.0.0.1:1", "me", "qorvit", "DEZOD15", "*", nullptr},
        // A blank server keeps every given item empty; the open then fills in the default login.
        {" ,me,pw,db,f", "", "Lumet15Data", "JWP#73(Bank)529416", "", "", nullptr},
        {" ,me", "", "", "qorvit", "DEZOD15", "*", nullptr},
    };
    for (const Case& c : cases) {
        database().execute("DELETE FROM T000MASTER", g);
        database().execute("INSERT INTO T000MASTER VALUES (56, 602, ?)", g, {QString(c.setting)});
        ConnectionSpec spec;
        auto out = database().openExchangeServer(spec);
        ASSERT_FALSE(out.ok()) << c.setting;
        EXPECT_EQ(spec.location, c.server) << c.setting;
        EXPECT_EQ(spec.user, c.user) << c.setting;
        EXPECT_EQ(spec.password, c.pass) << c.setting;
        EXPECT_EQ(spec.name, c.db) << c.setting;
        EXPECT_EQ(spec.folder, QString(c.folder) == "*" ? home.state().GDATAPATH : QString(c.folder))
            << c.setting;
        if (c.err)
            EXPECT_EQ(out.error().description, c.err);
        else
            EXPECT_FALSE(out.error().description.isEmpty()) << "the failed open gives its reason";
    }
}

TEST(OpenExchangeServer, OpensTheNamedServer)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    auto& pg = test::PgServer::instance();
    ConnectionSpec spec;
    spec.location = pg.serverName();
    spec.user = "postgres";
    spec.name = pg.createDatabase();
    auto out = database().openExchangeServer(spec);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    EXPECT_TRUE(out->isOpen());
}

} // namespace
