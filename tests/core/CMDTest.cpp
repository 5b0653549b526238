/*
 * Checks the database command layer behind GCMD(): opening connections, generating ids, running
 * statements and record sets, and reading the stored server settings. Most tests start from a
 * temporary program folder whose state supplies the paths and the log, then call GCMD() and
 * compare both the result and the arguments it writes back. The CmdEngines tests run the same
 * statements on SQLite and on PostgreSQL, so they pin behaviour that must not differ between the
 * two. Tests that need a live server outside that suite ask for it first with VENDREL_REQUIRE_PG.
 */
#include "core/CMD.h"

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

// Returns -1 when the query fails or gives no row, so a broken query can never pass for an empty
// table, which gives 0.
int count(const Connection& c, const QString& table)
{
    auto rs = GCMD().fOPENRSQ("SELECT COUNT(*) FROM " + table, c);
    return rs.ok() && !rs->eof() ? rs->value(0).toInt() : -1;
}

TEST(FSetConn, AccessFileOfTheDataFolder)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    QString folder = home.state().GDATAPATH, comp, usr, pwd, err = "old";
    // The flag starts at 7 and the reason at "old" so that the checks below prove the call
    // overwrites both, even when it finds no file.
    int flag = 7;

    // Missing file: flag 0, no message even with MSG on, empty reason.
    Connection c = GCMD().fSETCONN(DbAccess, "DBOMR12", flag, folder, comp, usr, pwd, true, err);
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(err.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());

    // The file the Part names: DBOMR12.mdb in the folder (an SQLite file).
    Connection::openSqlite(folder + "DBOMR12.mdb", nullptr, true);
    // Same call as above; what has changed is that the file now exists in the folder.
    c = GCMD().fSETCONN(DbAccess, "DBOMR12", flag, folder, comp, usr, pwd, true, err);
    ASSERT_TRUE(c.isOpen());
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(c.engine(), SqlEngine::Sqlite);
    EXPECT_EQ(c.source(), folder + "DBOMR12.mdb");
    EXPECT_EQ(pwd, "plomerikatsundogvex") << "the default file password is handed back";

    // An empty name opens the file named in COMPPATH, whatever its extension.
    Connection::openSqlite(folder + "codb.any", nullptr, true);
    QString other = folder + "codb.any";
    // A fresh variable for each open: pwd already holds the password handed back by the previous
    // call, and reusing it would pass that value in.
    QString pwd2;
    c = GCMD().fSETCONN(DbAccessAce, "", flag, folder, other, usr, pwd2, false, err);
    EXPECT_TRUE(c.isOpen());
    Connection::openSqlite(folder + "X.sdf", nullptr, true);
    QString pwd3;
    c = GCMD().fSETCONN(DbCompact, "X", flag, folder, comp, usr, pwd3, false, err);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(pwd3, "%k4!PPr8z");
}

TEST(FSetConn, ServerKindOpensPostgres)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    auto& pg = test::PgServer::instance();
    const QString dbName = pg.createDatabase();
    QString folder, server = pg.serverName(), usr = "postgres", pwd, err;
    int flag = 0;
    // For a server the COMPPATH argument carries the server name, and the folder stays empty.
    Connection c = GCMD().fSETCONN(DbServer, dbName, flag, folder, server, usr, pwd, true, err);
    ASSERT_TRUE(c.isOpen()) << err.toStdString();
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(c.isServer());
    EXPECT_EQ(usr, "postgres") << "a user name alone is kept";
    EXPECT_TRUE(pwd.isEmpty());

    // A database that does not exist: with MSG on the reason is shown, with it off it is handed back.
    QString usr2 = "postgres", pwd2;
    c = GCMD().fSETCONN(DbServer, "no_such_db", flag, folder, server, usr2, pwd2, true, err);
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains("no_such_db"));
    // Starts empty so that the text found in it can only come from the quiet call. The message
    // count must then still be 1, left from the call before.
    QString quietErr;
    c = GCMD().fSETCONN(DbServer, "no_such_db", flag, folder, server, usr2, pwd2, false, quietErr);
    EXPECT_TRUE(quietErr.contains("no_such_db"));
    EXPECT_EQ(messages.shown.size(), 1);

    // Both login values empty: the installation's default login is filled in.
    QString usr3, pwd3;
    // The returned connection is ignored: only the login written back matters here, so the test
    // does not depend on that login being accepted.
    GCMD().fSETCONN(DbServer, dbName, flag, folder, server, usr3, pwd3, false, err);
    EXPECT_EQ(usr3, "Lumet15Data");
    EXPECT_EQ(pwd3, "JWP#73(Bank)529416");
}

TEST(FSetConn, HostedServerTakesTheLoginOfThePage)
{
    test::TempProgramFolder home;
    home.writeInstallIni("[Server]\nHostedServers=sheets.example.org;10.9.9.9\n"
                         "[Credentials]\nSheetUser=sheetuser\nSheetPassword=sheetpw\n");
    // Written in capitals while the ini file has the name in lower case: the match against
    // HostedServers must ignore case.
    QString folder, server = "SHEETS.example.org", usr = "me", pwd = "mine", err;
    int flag = 0;
    // The last argument selects the login. For a hosted server it replaces even a user and
    // password the caller has filled in.
    GCMD().fSETCONN(DbServer, "X", flag, folder, server, usr, pwd, false, err, "SHEET");
    EXPECT_EQ(usr, "sheetuser");
    EXPECT_EQ(pwd, "sheetpw");
    QString usr2 = "me", pwd2 = "mine";
    // The ini file has no login for RESULT, so the user falls back to a default, and "me" is
    // replaced all the same.
    GCMD().fSETCONN(DbServer, "X", flag, folder, server, usr2, pwd2, false, err, "RESULT");
    EXPECT_EQ(usr2, "Lumet15Result");
}

// Gives each test, for each engine, its own program folder and database. As db is declared after
// home, it is destroyed first, while the folder still exists.
class CmdEngines : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::EngineDatabase>(GetParam());
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use db->conn
        // without checking it again.
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
    }
    test::TempProgramFolder home;
    std::unique_ptr<test::EngineDatabase> db;
};

TEST_P(CmdEngines, GenIdFromLargestIdentifier)
{
    ASSERT_TRUE(
        GCMD()
            .fCMDEXEC("CREATE TABLE T605TEST (EXID INTEGER, SHEETID INTEGER, EXNM VARCHAR(20))", db->conn)
            .ok());
    // The next id is the largest one in the rows that match the criterion, plus 1. With ids 41 and
    // 3 the whole table gives 42, while SHEETID 8 leaves only id 3 and gives 4. No matching row
    // gives 1, as for an empty table.
    auto id = GCMD().fGENID("T605TEST", "EXID", db->conn);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, 1) << "empty table";

    GCMD().fCMDEXEC("INSERT INTO T605TEST VALUES (41, 7, 'TST'), (3, 8, 'B')", db->conn);
    EXPECT_EQ(*GCMD().fGENID("T605TEST", "EXID", db->conn), 42);
    EXPECT_EQ(*GCMD().fGENID("T605TEST", "EXID", db->conn, "SHEETID", "8"), 4);
    EXPECT_EQ(*GCMD().fGENID("T605TEST", "EXID", db->conn, "EXNM", "TST", "=", 2), 42);
    EXPECT_EQ(*GCMD().fGENID("T605TEST", "EXID", db->conn, "SHEETID", ""), 42) << "empty value: no criterion";
    EXPECT_EQ(*GCMD().fGENID("T605TEST", "EXID", db->conn, "SHEETID", "99"), 1);

    GCMD().fCMDEXEC("DELETE FROM T605TEST", db->conn);
    GCMD().fCMDEXEC("INSERT INTO T605TEST VALUES (-5, 1, 'N'), (0, 1, 'Z')", db->conn);
    EXPECT_EQ(*GCMD().fGENID("T605TEST", "EXID", db->conn), 1) << "largest at or below 0";

    // Table names and operators are part of the SQL text and cannot be bound as parameters, so
    // malformed ones must come back as errors. A missing table must be an error too, not id 1 as
    // for an empty table.
    EXPECT_FALSE(GCMD().fGENID("T605TEST; DROP TABLE T605TEST", "EXID", db->conn).ok());
    EXPECT_FALSE(GCMD().fGENID("T605TEST", "EXID", db->conn, "SHEETID", "1", "= 1 OR 1").ok());
    EXPECT_FALSE(GCMD().fGENID("NO_TABLE", "EXID", db->conn).ok());
}

TEST_P(CmdEngines, FailedStatementIsRolledBackAndHandedBack)
{
    ASSERT_TRUE(GCMD().fCMDEXEC("CREATE TABLE T1 (ID INTEGER PRIMARY KEY, V VARCHAR(10))", db->conn).ok());
    ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO T1 VALUES (1, 'a')", db->conn).ok());

    // Outside resume mode: the error reaches the caller; nothing is logged.
    const Status st = GCMD().fCMDEXEC("INSERT INTO T1 VALUES (1, 'dup')", db->conn);
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(st.error().description.isEmpty());
    EXPECT_EQ(count(db->conn, "T1"), 1);
    EXPECT_TRUE(home.readText("debug.log").isEmpty());

    // The next statement runs in a fresh transaction of its own and is committed.
    ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO T1 VALUES (2, 'b')", db->conn).ok());
    EXPECT_EQ(count(db->conn, "T1"), 2);

    // Resume mode: the call succeeds, the database is unchanged, one CMD-EXC line is logged.
    EXPECT_TRUE(GCMD().fCMDEXEC("CREATE TABLE T1 (X INTEGER)", db->conn, true).ok());
    // Log lines end in CR LF and their fields are separated by tabs; the kind of entry is the
    // second field.
    const QStringList lines = home.readText("debug.log").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split('\t').value(1), "CMD-EXC");
    EXPECT_EQ(count(db->conn, "T1"), 2);
}

TEST_P(CmdEngines, StatementInsideACallersTransaction)
{
    ASSERT_TRUE(GCMD().fCMDEXEC("CREATE TABLE T2 (ID INTEGER PRIMARY KEY)", db->conn).ok());
    {
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO T2 VALUES (1)", db->conn).ok());
        // A failing statement in resume mode ends only its own savepoint.
        EXPECT_TRUE(GCMD().fCMDEXEC("INSERT INTO T2 VALUES (1)", db->conn, true).ok());
        ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO T2 VALUES (2)", db->conn).ok());
        ASSERT_TRUE(guard.commit());
    }
    EXPECT_EQ(count(db->conn, "T2"), 2);
    {
        // The guard leaves its scope without a commit, so row 3 is undone although its own
        // statement succeeded, and the count stays at 2.
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO T2 VALUES (3)", db->conn).ok());
        // no commit
    }
    EXPECT_EQ(count(db->conn, "T2"), 2);
}

TEST_P(CmdEngines, OutsideValuesOnlyAsParameters)
{
    // Neither the square brackets here nor TOP further down is PostgreSQL syntax, so the SQL text
    // has to be adapted before it runs. [T3] and T3 must also reach the same table.
    ASSERT_TRUE(GCMD().fCMDEXEC("CREATE TABLE [T3] (ID INTEGER, NM VARCHAR(100))", db->conn).ok());
    // Pasted into the statement, this text would end the literal and start a DELETE; bound as a
    // parameter it must come back unchanged.
    const QString hostile = "x'); DELETE FROM T3; --";
    ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO [T3] VALUES (?, ?)", db->conn, false, {1, hostile}).ok());
    ASSERT_TRUE(GCMD().fCMDEXEC("INSERT INTO T3 VALUES (?, ?)", db->conn, false, {2, "ज़िला ¦ عربي"}).ok());
    auto rs = GCMD().fOPENRS("SELECT NM FROM [T3] WHERE ID = ? ORDER BY ID", db->conn, {1});
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs->text("NM"), hostile);
    // Descending order puts ID 2 first, so the single row must be the one with the non-Latin text,
    // which also checks that it survives the round trip.
    rs = GCMD().fOPENRS("SELECT TOP 1 NM FROM T3 ORDER BY ID DESC", db->conn);
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->text("NM"), "ज़िला ¦ عربي");
    GCMD().fCLOSERS(*rs);
    EXPECT_FALSE(rs->isOpen());
    GCMD().fCLOSERS(*rs); // closing twice is harmless
    EXPECT_FALSE(rs->isOpen());
}

TEST_P(CmdEngines, ClosedConnectionIsAnError)
{
    Connection c = db->conn;
    c.close();
    EXPECT_FALSE(GCMD().fCMDEXEC("SELECT 1", c).ok());
    EXPECT_FALSE(GCMD().fOPENRS("SELECT 1", c).ok());
}

// The generator puts the engine's name into the test name; GoogleTest requires these names to be
// unique and free of special characters.
INSTANTIATE_TEST_SUITE_P(Engines, CmdEngines, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

TEST(CheckSQLConnection, CredentialsSetting)
{
    test::TempProgramFolder home;
    // CheckSQLConnection gets no connection for its settings, so the T000MASTER table is created
    // on the GCONN of the program state, where it looks them up.
    home.state().GCONN = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
    Connection& g = home.state().GCONN;
    ASSERT_TRUE(GCMD().fCMDEXEC("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, DESCR TEXT)", g).ok());

    struct Case
    {
        const char* setting; // nullptr: no row
        const char* server;
        const char* user;
        const char* pass;
        const char* db;
        const char* folder; // "*" = the data folder
        // nullptr where the reason comes from the failed open: its wording is not fixed, so it is
        // only checked for not being empty.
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
        GCMD().fCMDEXEC("DELETE FROM T000MASTER", g);
        // The row is replaced for each case, so exactly one setting is stored when the call reads
        // it.
        GCMD().fCMDEXEC("INSERT INTO T000MASTER VALUES (56, 602, ?)", g, false, {QString(c.setting)});
        Connection out;
        // Declared inside the loop so that each case starts with empty values; filled ones would
        // carry over from the case before.
        QString server, user, pass, dbnm, folder, err;
        // No case reaches a usable server, so the call must return false each time; the point is
        // what it writes into the arguments.
        EXPECT_FALSE(GCMD().CheckSQLConnection(out, server, user, pass, dbnm, folder, err)) << c.setting;
        EXPECT_EQ(server, c.server) << c.setting;
        EXPECT_EQ(user, c.user) << c.setting;
        EXPECT_EQ(pass, c.pass) << c.setting;
        EXPECT_EQ(dbnm, c.db) << c.setting;
        // The data folder's path is known only at run time, so the table holds "*" and it is
        // resolved here.
        EXPECT_EQ(folder, QString(c.folder) == "*" ? home.state().GDATAPATH : QString(c.folder)) << c.setting;
        if (c.err)
            EXPECT_EQ(err, c.err);
        else
            EXPECT_FALSE(err.isEmpty()) << "the failed open gives its reason";
    }
}

TEST(CheckSQLConnection, OpensTheNamedServer)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    auto& pg = test::PgServer::instance();
    // Server, user and database are given by the caller and no T000MASTER row is created, so the
    // open has to work from these values alone.
    QString server = pg.serverName(), user = "postgres", pass, dbnm = pg.createDatabase(), folder, err;
    Connection out;
    ASSERT_TRUE(GCMD().CheckSQLConnection(out, server, user, pass, dbnm, folder, err)) << err.toStdString();
    EXPECT_TRUE(out.isOpen());
}

} // namespace
