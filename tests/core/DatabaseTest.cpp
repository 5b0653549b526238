/*
 * These tests drive the database layer behind database() against SQLite files and real PostgreSQL
 * servers. They cover how a ConnectionTarget becomes an open connection, and how open writes the
 * login it settled on back into that target. They also cover how statements run with or without a
 * transaction of their own, and how new ids are handed out between stations. The later server
 * tests kill, restart, cut off or block a server and check which error the caller hears and what
 * the table then holds. The last group reads the exchange server's login from a settings row,
 * fills its gaps from install.ini and keeps it scrambled. Failures travel as Result or Status
 * values, so a test looks at ok() before it reads a value.
 */
#include "core/Database.h"

#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "core/Scrambler.h"
#include "platform/ProgramSettingIds.h"
#include "platform/db/TransactionGuard.h"

#include "support/CuttingRelay.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace vendrel;

namespace {

// Returns -1 when the query fails, so a table that cannot be read is told apart from an empty one,
// which gives 0. The table name is joined into the SQL text as it stands, which also lets a caller
// pass a qualified name such as other.T5.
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
    ConnectionTarget request;
    // For a file kind the path is put together from folder, name and the kind's extension:
    // DbAccess with DBOMR12 looks for DBOMR12.mdb. The target is also an output, since open fills
    // in login values the caller left empty.
    request.kind = DbAccess;
    request.name = "DBOMR12";
    request.folder = folder;
    auto c = database().open(request);
    ASSERT_FALSE(c.ok());
    EXPECT_TRUE(c.error().description.isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());

    // DBOMR12.mdb in the folder (an SQLite file).
    Connection::openSqlite(folder + "DBOMR12.mdb", nullptr, true);
    c = database().open(request);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->isOpen());
    EXPECT_EQ(c->engine(), SqlEngine::Sqlite);
    EXPECT_EQ(c->source(), folder + "DBOMR12.mdb");
    EXPECT_EQ(request.password, "plomerikatsundogvex") << "the default file password is handed back";

    // An empty name opens the file named in location, whatever its extension.
    Connection::openSqlite(folder + "codb.any", nullptr, true);
    ConnectionTarget other;
    other.kind = DbAccessAce;
    other.folder = folder;
    other.location = folder + "codb.any";
    EXPECT_TRUE(database().open(other).ok());
    // DbCompact differs from the Access kinds in its extension, so the name X resolves to X.sdf,
    // and in the default password it hands back.
    Connection::openSqlite(folder + "X.sdf", nullptr, true);
    ConnectionTarget compact;
    compact.kind = DbCompact;
    compact.name = "X";
    compact.folder = folder;
    EXPECT_TRUE(database().open(compact).ok());
    EXPECT_EQ(compact.password, "%k4!PPr8z");
    // This overload takes kind, name and folder directly, so there is no target in which the
    // caller could read back what was filled in.
    EXPECT_TRUE(database().open(DbCompact, "X", folder).ok()) << "the short form";
}

TEST(OpenDatabase, ServerKindOpensPostgres)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    auto& pg = test::PgServer::instance();
    const QString dbName = pg.createDatabase();
    ConnectionTarget request;
    request.kind = DbServer;
    request.name = dbName;
    request.location = pg.serverName();
    request.user = "postgres";
    auto c = database().open(request);
    ASSERT_TRUE(c.ok()) << c.error().description.toStdString();
    EXPECT_TRUE(c->isServer());
    EXPECT_EQ(request.user, "postgres") << "a user name alone is kept";
    EXPECT_TRUE(request.password.isEmpty());
    // A statement of the data database may run for an hour; a lock another
    // station holds is waited for a minute.
    QSqlQuery settings(c->database());
    // The limits are read from the session itself with a plain QSqlQuery on the opened connection,
    // so the check sees what the server will apply. PostgreSQL reports them as text with a unit,
    // hence "1h" and "1min" rather than numbers.
    ASSERT_TRUE(
        settings.exec("SELECT current_setting('statement_timeout'), current_setting('lock_timeout')"));
    ASSERT_TRUE(settings.next());
    EXPECT_EQ(settings.value(0).toString(), "1h");
    EXPECT_EQ(settings.value(1).toString(), "1min");
    // Releases the result so that no statement stays active on this connection while the test goes
    // on to open others.
    settings.finish();

    // A database that does not exist: the reason is handed back, and it is
    // what the operator is told; the database layer itself shows nothing.
    ConnectionTarget missing = request;
    missing.name = "no_such_db";
    auto failed = database().open(missing);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().description.contains("no_such_db"));
    EXPECT_TRUE(Database::connectionFailureMessage(failed.error()).contains("no_such_db"));
    EXPECT_TRUE(messages.shown.isEmpty());

    // Both login values empty: no login is built in, so without install.ini's
    // the connection is not tried and the message names the keys.
    ConnectionTarget noLogin = request;
    // Both values have to be empty before a login is looked up. A user name without a password, as
    // in the first request of this test, counts as a login given by the caller and is left alone.
    noLogin.user.clear();
    noLogin.password.clear();
    auto refused = database().open(noLogin);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        Database::connectionFailureMessage(refused.error()),
        "credentials missing: set Credentials/ServerUser and Credentials/ServerPassword in install.ini");
    // The installation's login is filled in.
    home.writeInstallIni("[Credentials]\nServerUser=Lumet15Data\nServerPassword=JWP#73(Bank)529416\n");
    // Cleared again because open may write into its target; the lookup in install.ini happens only
    // for an empty pair.
    noLogin.user.clear();
    noLogin.password.clear();
    // The result is not checked, since whether the server accepts this login does not matter here.
    // The two values written back into the target show that install.ini was read.
    database().open(noLogin);
    EXPECT_EQ(noLogin.user, "Lumet15Data");
    EXPECT_EQ(noLogin.password, "JWP#73(Bank)529416");
}

TEST(OpenDatabase, FailureMessages)
{
    // Code 3706 is answered with a fixed text that replaces the description. The other two codes
    // here hand the description through unchanged, so an error without a description gives an
    // empty message.
    EXPECT_EQ(Database::connectionFailureMessage(Error(3706, "Provider cannot be found.")),
              "SQL Server Driver not installed!");
    EXPECT_EQ(Database::connectionFailureMessage(Error(-2147467259, "refused")), "refused");
    EXPECT_EQ(Database::connectionFailureMessage(Error(0, "")), "");
}

// A location found in the HostedServers list, compared without regard to case, changes the rule
// for logins: the purpose picks the pair of keys in install.ini, and its values replace even a
// login the caller gave. SHEET reads SheetUser and SheetPassword, while RESULT looks for
// ResultUser, which this install.ini does not set.
TEST(OpenDatabase, HostedServerTakesTheLoginOfThePurpose)
{
    test::TempProgramFolder home;
    home.writeInstallIni("[Server]\nHostedServers=sheets.example.org;10.9.9.9\n"
                         "[Credentials]\nSheetUser=sheetuser\nSheetPassword=sheetpw\n");
    ConnectionTarget request;
    request.kind = DbServer;
    request.name = "X";
    request.location = "SHEETS.example.org";
    request.user = "me";
    request.password = "mine";
    request.purpose = "SHEET";
    database().open(request);
    EXPECT_EQ(request.user, "sheetuser");
    EXPECT_EQ(request.password, "sheetpw");
    ConnectionTarget result = request;
    // The first open overwrote the login in request, and result is a copy of it, so the caller's
    // own login is put back before the second purpose is tried.
    result.user = "me";
    result.password = "mine";
    result.purpose = "RESULT";
    auto refused = database().open(result);
    // The caller's login is dropped even when the purpose has none to put in its place, so a
    // personal login is not sent to a hosted server.
    EXPECT_EQ(result.user, "") << "no built-in login";
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().description.startsWith("credentials missing: set Credentials/ResultUser"))
        << refused.error().description.toStdString();
}

// Runs each TEST_P once per engine, on a fresh database. The members' order matters: home is built
// before db and destroyed after it, so the program folder exists for as long as the connection
// does.
class DatabaseEngines : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // Opened here and not in a constructor because ASSERT macros need a function that returns
        // void. A fatal failure in SetUp also keeps the test body from running on a connection
        // that is not open.
        db = std::make_unique<test::EngineDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
    }
    test::TempProgramFolder home;
    std::unique_ptr<test::EngineDatabase> db;
};

// The next id is the largest one among the matching rows plus one, and never below 1. An
// IdCriterion narrows the rows by column, value, operator and kind of value.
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
    // Only the row (3, 8, 'B') has SHEETID 8, so the largest id is 3 and the next is 4, although
    // the whole table would give 42.
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", "8"}), 4);
    EXPECT_EQ(
        *database().nextId("T605TEST", "EXID", db->conn, {"EXNM", "TST", "=", IdCriterion::ValueKind::Text}),
        42);
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", ""}), 42)
        << "empty value: no criterion";
    // No row meets this condition, so the answer is 1, the same as for an empty table.
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", "99"}), 1);

    database().execute("DELETE FROM T605TEST", db->conn);
    database().execute("INSERT INTO T605TEST VALUES (-5, 1, 'N'), (0, 1, 'Z')", db->conn);
    // The largest of -5 and 0 is 0, which leads to 1.
    EXPECT_EQ(*database().nextId("T605TEST", "EXID", db->conn), 1) << "largest at or below 0";

    // Table names, column names and operators become part of the SQL text and cannot be bound as
    // parameters, so anything but a plain name or a known operator has to be refused. The result
    // must be a failure and not 1, which a caller would take for the first id of an empty table.
    EXPECT_FALSE(database().nextId("T605TEST; DROP TABLE T605TEST", "EXID", db->conn).ok());
    EXPECT_FALSE(database().nextId("T605TEST", "EXID", db->conn, {"SHEETID", "1", "= 1 OR 1"}).ok());
    EXPECT_FALSE(database().nextId("NO_TABLE", "EXID", db->conn).ok());
}

// A second station: its own connection to the same database.
Connection connectAgain(const test::EngineDatabase& db)
{
    // A filled sqliteFile marks the SQLite engine; otherwise the database is reached by its name
    // on the shared PostgreSQL server.
    if (!db.sqliteFile.isEmpty()) return Connection::openSqlite(db.sqliteFile);
    return test::PgServer::instance().connect(db.pgDatabase);
}

// insertWithNextId takes the number and calls the writer within one transaction, so a second
// station has to wait until the first has committed. Starting from 7, this station gets 8 and the
// other 9. If both could read the table at once, both would take 8, and the count of distinct ids
// would be 2 instead of 3.
TEST_P(DatabaseEngines, TwoStationsNeverTakeTheSameNextId)
{
    ASSERT_TRUE(database().execute("CREATE TABLE T605TEST (EXID INTEGER, EXNM VARCHAR(20))", db->conn).ok());
    ASSERT_TRUE(database().execute("INSERT INTO T605TEST VALUES (7, 'OLD')", db->conn).ok());

    // The other station, in a thread of its own, asks for its number while
    // this one has taken its number and not yet written the row.
    std::atomic<bool> otherAsking{false};
    // Filled by the other thread and read only after join, which makes its write visible here. It
    // is optional because there is no result until that station has finished.
    std::optional<Result<double>> otherId;
    std::thread otherStation;
    auto writeRow = [](const Connection& c, double id, const char* name) {
        return database().execute("INSERT INTO T605TEST VALUES (?, ?)", c, {id, QString(name)});
    };
    const Result<double> ownId =
        database().insertWithNextId("T605TEST", "EXID", db->conn, {}, [&](double id) {
            // The thread opens its own connection inside itself, because a Qt SQL connection may
            // be used only from the thread that created it.
            otherStation = std::thread([&] {
                Connection other = connectAgain(*db);
                otherAsking = true;
                otherId = database().insertWithNextId("T605TEST", "EXID", other, {},
                                                      [&](double id2) { return writeRow(other, id2, "B"); });
                other.close();
            });
            while (!otherAsking)
                std::this_thread::yield();
            // The flag says only that the other station is about to ask. The pause gives it time
            // to reach the point where it must wait, so that the two really overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return writeRow(db->conn, id, "A");
        });
    // The join has to come after insertWithNextId has returned. The other station waits for this
    // one's commit, so joining inside the writer would leave each waiting for the other.
    otherStation.join();

    ASSERT_TRUE(ownId.ok()) << ownId.error().description.toStdString();
    ASSERT_TRUE(otherId && otherId->ok());
    EXPECT_EQ(*ownId, 8);
    EXPECT_EQ(**otherId, 9);
    auto rs = database().query("SELECT COUNT(DISTINCT EXID), COUNT(*) FROM T605TEST", db->conn);
    ASSERT_TRUE(rs.ok() && !rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 3);
    EXPECT_EQ(rs->value(1).toInt(), 3);

    // A failed write leaves no row and hands the failure back.
    const Result<double> failed =
        database().insertWithNextId("T605TEST", "EXID", db->conn, {}, [&](double id) {
            // The row is really written before the writer reports a failure, so the unchanged
            // count of 3 proves a rollback and not merely a skipped insert.
            if (Status s = writeRow(db->conn, id, "C"); !s) return s;
            return Status(Error(-1, "refused"));
        });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(count(db->conn, "T605TEST"), 3);
}

TEST_P(DatabaseEngines, FailedStatementIsRolledBackAndHandedBack)
{
    ASSERT_TRUE(database().execute("CREATE TABLE T1 (ID INTEGER PRIMARY KEY, V VARCHAR(10))", db->conn).ok());
    ASSERT_TRUE(database().execute("INSERT INTO T1 VALUES (1, 'a')", db->conn).ok());

    // Outside resume mode: the error reaches the caller; nothing is logged.
    const Status st = database().execute("INSERT INTO T1 VALUES (1, 'dup')", db->conn);
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(st.error().description.isEmpty());
    // One row left means the duplicate changed nothing, and the query itself shows that the
    // connection still answers after the failure.
    EXPECT_EQ(count(db->conn, "T1"), 1);
    EXPECT_TRUE(home.readText("debug.log").isEmpty());

    // The next statement runs in a fresh transaction of its own and is committed.
    ASSERT_TRUE(database().execute("INSERT INTO T1 VALUES (2, 'b')", db->conn).ok());
    EXPECT_EQ(count(db->conn, "T1"), 2);

    // Resume mode: the call succeeds, the database is unchanged, one CMD-EXC line is logged.
    EXPECT_TRUE(database().executeOrLog("CREATE TABLE T1 (X INTEGER)", db->conn).ok());
    // The log ends its lines with CR LF and separates fields with tabs, the second field being the
    // code. A size of exactly 1 also shows that the failed execute further up wrote no line.
    const QStringList lines = home.readText("debug.log").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split('\t').value(1), "CMD-EXC");
    EXPECT_EQ(count(db->conn, "T1"), 2);
}

// With a TransactionGuard open, execute nests inside it through a savepoint. The duplicate insert
// is therefore undone alone and rows 1 and 2 are both committed. Without the savepoint PostgreSQL
// would refuse every later statement of the transaction after the first error.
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
        // The guard leaves its scope without a commit, and its destructor rolls back. Row 3
        // disappears although its own execute succeeded, so the count stays at 2.
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(database().execute("INSERT INTO T2 VALUES (3)", db->conn).ok());
        // no commit
    }
    EXPECT_EQ(count(db->conn, "T2"), 2);
}

TEST_P(DatabaseEngines, DirectStatementBelongsToTheCallersTransaction)
{
    ASSERT_TRUE(database().execute("CREATE TABLE T4 (ID INTEGER PRIMARY KEY)", db->conn).ok());
    {
        TransactionGuard guard(db->conn);
        // PostgreSQL does not know square brackets around a name, so this statement passes on both
        // engines only because the layer translates it. The same holds for statements run through
        // executeDirect and execute.
        ASSERT_TRUE(database().executeDirect("INSERT INTO [T4] VALUES (?)", db->conn, {1}).ok());
        EXPECT_EQ(db->conn.transactionDepth(), 1) << "no savepoint of its own";
        // no commit: the guard takes the statement back with it
    }
    EXPECT_EQ(count(db->conn, "T4"), 0);
    {
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(database().executeDirect("INSERT INTO T4 VALUES (?)", db->conn, {2}).ok());
        ASSERT_TRUE(guard.commit());
    }
    // With no guard open the statement stands on its own and is kept without a separate commit by
    // the caller.
    ASSERT_TRUE(database().executeDirect("INSERT INTO T4 VALUES (3)", db->conn).ok());
    EXPECT_EQ(count(db->conn, "T4"), 2);

    const Status dup = database().executeDirect("INSERT INTO T4 VALUES (3)", db->conn);
    ASSERT_FALSE(dup.ok());
    EXPECT_FALSE(dup.error().description.isEmpty());
    EXPECT_EQ(count(db->conn, "T4"), 2);

    // The rows a change touched, none when its condition meets no row.
    const struct
    {
        // The entries build on each other and must keep their order. The table holds 2 and 3, the
        // update makes them 12 and 13, no row has 99, and the last entry removes 12.
        const char* sql;
        QVariantList params;
        int rows;
    } changes[] = {
        {"UPDATE T4 SET ID=ID+10", {}, 2},
        {"DELETE FROM T4 WHERE ID=?", {99}, 0},
        {"DELETE FROM T4 WHERE ID=?", {12}, 1},
    };
    for (const auto& c : changes) {
        auto rows = database().executeDirectCountingRows(c.sql, db->conn, c.params);
        ASSERT_TRUE(rows.ok()) << c.sql;
        EXPECT_EQ(*rows, c.rows) << c.sql;
    }
    // A missing table is a failure and not a count of 0, which would read as a change that met no
    // row.
    EXPECT_FALSE(database().executeDirectCountingRows("DELETE FROM T4X", db->conn).ok());
}

// SQLite refuses VACUUM inside a transaction, and DETACH as well, so such statements need
// executeDirect, which opens none for them. The same VACUUM fails through execute and succeeds
// directly.
TEST(DirectStatement, AttachesDetachesAndVacuumsOutsideAnyTransaction)
{
    test::TempProgramFolder home;
    const QString other = home.state().GDATAPATH + "other.mdb";
    {
        Connection o = Connection::openSqlite(other, nullptr, true, false);
        ASSERT_TRUE(database().execute("CREATE TABLE T5 (ID INTEGER)", o).ok());
        ASSERT_TRUE(database().execute("INSERT INTO T5 VALUES (7)", o).ok());
        // Closed before the file is attached, so the second connection does not share it with the
        // first.
        o.close();
    }
    Connection c = Connection::openSqlite(home.state().GDATAPATH + "main.mdb", nullptr, true, false);
    ASSERT_TRUE(c.isOpen());
    ASSERT_TRUE(database().executeDirect("ATTACH DATABASE ? AS other", c, {other}).ok());
    EXPECT_EQ(count(c, "other.T5"), 1);
    ASSERT_TRUE(database().executeDirect("DETACH DATABASE other", c).ok());
    // The count of -1 comes from a failed query: after DETACH the name other no longer leads to a
    // database.
    EXPECT_EQ(count(c, "other.T5"), -1);

    EXPECT_FALSE(database().execute("VACUUM", c).ok()) << "a statement with a transaction of its own";
    EXPECT_TRUE(database().executeDirect("VACUUM", c).ok());
}

// Text that would end the statement if it were joined into the SQL comes back character for
// character when bound. The test also mixes [T3] with T3 on purpose: PostgreSQL folds bare names
// to lower case but keeps quoted ones as written, so the translation must lead both spellings to
// one table.
TEST_P(DatabaseEngines, OutsideValuesOnlyAsParameters)
{
    ASSERT_TRUE(database().execute("CREATE TABLE [T3] (ID INTEGER, NM VARCHAR(100))", db->conn).ok());
    const QString hostile = "x'); DELETE FROM T3; --";
    ASSERT_TRUE(database().execute("INSERT INTO [T3] VALUES (?, ?)", db->conn, {1, hostile}).ok());
    ASSERT_TRUE(database().execute("INSERT INTO T3 VALUES (?, ?)", db->conn, {2, "ज़िला ¦ عربي"}).ok());
    auto rs = database().openRecordset("SELECT NM FROM [T3] WHERE ID = ? ORDER BY ID", db->conn, {1});
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs->text("NM"), hostile);
    // Neither engine knows TOP, so the layer has to turn it into a limit that each understands.
    // Sorted downwards by ID, the single row is number 2, whose text also checks that characters
    // outside ASCII survive the round trip.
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
    // A closed connection has to come back as a failed result from all three ways of running SQL,
    // so callers need no check of their own before each call.
    EXPECT_FALSE(database().execute("SELECT 1", c).ok());
    EXPECT_FALSE(database().executeDirect("SELECT 1", c).ok());
    EXPECT_FALSE(database().openRecordset("SELECT 1", c).ok());
}

// The server streams a statement's rows (the driver does so for a statement
// without bound values): a server killed part-way ends the rows as the last
// one does, and the read must be a failure, never the rows that came first.
TEST(ServerRead, RowsCutByAServerKillAreAFailure)
{
    test::TempProgramFolder home;
    // A server of its own, because this test kills it; the shared PgServer has to stay up for the
    // other tests.
    test::PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(server.createDatabase("vtcut")) << server.error().toStdString();
    const Connection db = server.connect("vtcut");
    ASSERT_TRUE(db.isOpen());
    // A row every 2 ms, each large enough for the server to send it on at once.
    const QString slowRows = "SELECT g, repeat('x', 2000) FROM generate_series(1, 3000) g "
                             "WHERE pg_sleep(0.002) IS NOT NULL";
    std::thread killer([&server] {
        // 3000 rows at 2 ms each take at least 6 seconds, so a kill after 1 second lands well
        // inside the stream, after some 500 rows at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(server.kill());
    });
    const auto started = std::chrono::steady_clock::now();
    auto rows = database().query(slowRows, db);
    const auto took = std::chrono::steady_clock::now() - started;
    // The thread holds a reference to server and reports through EXPECT, so it has to end before
    // the results are judged and before server goes out of scope.
    killer.join();
    EXPECT_FALSE(rows.ok()) << (rows.ok() ? rows->recordCount() : 0) << " of 3000 rows as a success";
    if (!rows.ok()) {
        EXPECT_FALSE(rows.error().description.isEmpty());
    }
    // The limit lies a little under the killer's 1000 ms because that thread starts before the
    // clock is read, so the measured time can be slightly shorter than its sleep.
    EXPECT_GT(took, std::chrono::milliseconds(900)) << "the kill came while the rows came";
}

// A server restarted between two actions of a station: the next action
// opens the connection again and works; a server that stays away is said
// to be out of reach, action after action, until it is back.
TEST(ServerRestart, TheNextActionOpensTheConnectionAgain)
{
    test::TempProgramFolder home;
    test::PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(server.createDatabase("vtrestart")) << server.error().toStdString();
    // This one connection is used through all the restarts below. The test never opens it again
    // itself, so each recovery is the work of the database layer.
    const Connection db = server.connect("vtrestart");
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(database().execute("CREATE TABLE T1 (ID INTEGER, NAME VARCHAR(20))", db).ok());
    ASSERT_TRUE(database().execute("INSERT INTO T1 VALUES (1, 'one')", db).ok());

    // Each kind of action the program takes first after the restart.
    const struct
    {
        const char* what;
        // Each action folds its outcome into a Status, so the loops can treat all kinds alike.
        // Each also leaves T1 with its single row, which allows any number of repeats.
        std::function<Status()> action;
    } actions[] = {
        {"a read",
         [&] {
             auto q = database().query("SELECT NAME FROM T1 WHERE ID=1", db);
             if (!q) return Status(q.error());
             return q->eof() || q->value(0).toString() != "one" ? Status(Error(-1, "wrong row")) : Status();
         }},
        {"a client recordset", [&] { return database().openRecordset("SELECT * FROM T1", db).status(); }},
        {"a statement", [&] { return database().execute("UPDATE T1 SET NAME='one' WHERE ID=1", db); }},
        {"a statement of the caller's",
         [&] { return database().executeDirect("UPDATE T1 SET NAME='one' WHERE ID=1", db); }},
        {"a numbered insert",
         [&] {
             return database()
                 .insertWithNextId("T1", "ID", db, {},
                                   [&](double id) {
                                       // The writer deletes the row with the new id instead of
                                       // inserting one. The number is taken as usual, but no such
                                       // row exists, so the table stays as it was.
                                       return database().executeDirect("DELETE FROM T1 WHERE ID=?", db, {id});
                                   })
                 .status();
         }},
        {"a transaction",
         [&] {
             // The guard's begin is the first thing to meet the broken connection, so this is
             // where it must be opened again. A failed begin shows as an inactive guard that
             // carries the error.
             TransactionGuard tx(db);
             if (!tx.active()) return Status(tx.error());
             if (Status st = database().executeDirect("INSERT INTO T1 VALUES (2, 'two')", db); !st) return st;
             if (Status st = database().executeDirect("DELETE FROM T1 WHERE ID=2", db); !st) return st;
             return tx.commit() ? Status() : Status(tx.error());
         }},
    };
    for (const auto& a : actions) {
        // Restarted before each entry, so that every kind of action gets its turn as the first one
        // after the break. The second call then runs on the connection that is already open again.
        ASSERT_TRUE(server.restart()) << server.error().toStdString();
        const Status st = a.action();
        EXPECT_TRUE(st.ok()) << a.what << ": " << (st ? "" : st.error().description.toStdString());
        EXPECT_TRUE(a.action().ok()) << a.what << ", again";
    }
    // Exactly one row is left, which rules out an action that was repeated after a restart and
    // left its insert behind.
    EXPECT_EQ(database().query("SELECT COUNT(*) FROM T1", db)->value(0).toInt(), 1);

    // Away for good: every action says so, none says the object is closed.
    ASSERT_TRUE(server.kill());
    // Two rounds, because the first failure may leave the connection in another state than it
    // found it. The message has to stay the same when the next action starts from a connection
    // that is already closed.
    for (int round = 0; round < 2; ++round)
        for (const auto& a : actions) {
            const Status st = a.action();
            ASSERT_FALSE(st.ok()) << a.what;
            EXPECT_TRUE(st.error().description.startsWith("The database server cannot be reached"))
                << a.what << ": " << st.error().description.toStdString();
            EXPECT_FALSE(st.error().description.contains("object is closed")) << a.what;
        }
    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    for (const auto& a : actions)
        EXPECT_TRUE(a.action().ok()) << a.what << " once the server is back";
}

// A connection that breaks while a change is on its way: broken before the
// server saw the statement, the change is sent again on the connection
// opened anew and written once; broken after the server committed but
// before its answer came, the change is written once and the caller hears
// that its outcome is unknown, never that it failed and never a second copy.
TEST(ServerCommit, AChangeCutOffOnItsWayIsWrittenOnceAndNeverRepeatedBlind)
{
    test::TempProgramFolder home;
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString name = pg.createDatabase("vtcommit");
    // Connects straight to the server and not through the relay, so the rows can be counted
    // whatever happens to the connection under test.
    const Connection admin = pg.connect(name);
    ASSERT_TRUE(database().execute("CREATE TABLE T1 (ID INTEGER, NAME VARCHAR(20))", admin).ok());
    test::CuttingRelay relay(pg.port());
    ASSERT_TRUE(relay.ok());
    const Connection db = Connection::openPostgres(relay.serverName(), name, pg.user(), {}, nullptr, 10);
    ASSERT_TRUE(db.isOpen());

    using Cut = test::CuttingRelay::Cut;
    const struct
    {
        const char* what;
        std::function<Status(int id)> change;
    } changes[] = {
        {"a statement in its own transaction",
         [&](int id) { return database().execute("INSERT INTO T1 VALUES (?, 'row')", db, {id}); }},
        {"a statement alone",
         [&](int id) { return database().executeDirect("INSERT INTO T1 VALUES (?, 'row')", db, {id}); }},
        {"a transaction of the caller's",
         [&](int id) {
             TransactionGuard tx(db);
             if (!tx.active()) return Status(tx.error());
             if (Status st = database().executeDirect("INSERT INTO T1 VALUES (?, 'row')", db, {id}); !st)
                 return st;
             return tx.commit() ? Status() : Status(tx.error());
         }},
    };
    const auto rows = [&](int id) {
        return database().query("SELECT COUNT(*) FROM T1 WHERE ID=?", admin, {id})->value(0).toInt();
    };
    int id = 0;
    for (const auto& c : changes) {
        ++id;
        // The server receives the COMMIT and carries it out, but its answer is held back. From the
        // client's side this looks the same as a commit that never arrived, which is why the error
        // must say that the outcome is unknown.
        relay.cutAt("COMMIT", Cut::AfterTheServersAnswer);
        const Status lost = c.change(id);
        // Without this check a relay that never met the text would let the change pass
        // undisturbed, and the test would prove nothing.
        ASSERT_TRUE(relay.cut()) << c.what;
        ASSERT_FALSE(lost.ok()) << c.what << ": reported written although its answer never came";
        EXPECT_TRUE(errors::isOutcomeUnknown(lost.error()))
            << c.what << ": " << lost.error().description.toStdString();
        EXPECT_EQ(rows(id), 1) << c.what << ": the server's commit stands, and only once";
        EXPECT_TRUE(database().query("SELECT 1", db).ok()) << c.what << ": the next action opens it again";
        // Counted a second time because the query before it opened the connection again; a change
        // sent once more at that moment would show as 2 rows.
        EXPECT_EQ(rows(id), 1) << c.what;

        ++id;
        // A new id keeps this half apart from the first: the first entry uses 1 and 2, the next 3
        // and 4. The INSERT is cut off before the server sees it, so nothing can have been written
        // and sending it again cannot make a second copy.
        relay.cutAt("INSERT INTO", Cut::BeforeTheServer);
        const Status sent = c.change(id);
        ASSERT_TRUE(relay.cut()) << c.what;
        // This entry is recognised by its text, so the wording here and in the table above must
        // stay the same. The layer cannot repeat a caller's transaction, because it does not know
        // what else the caller did in it.
        if (QLatin1String(c.what) == QLatin1String("a transaction of the caller's")) {
            // A caller's transaction went with the connection: it says so, and the caller decides.
            ASSERT_FALSE(sent.ok());
            EXPECT_EQ(rows(id), 0) << c.what;
        } else {
            EXPECT_TRUE(sent.ok()) << c.what << ": "
                                   << (sent ? std::string() : sent.error().description.toStdString());
            EXPECT_EQ(rows(id), 1) << c.what << ": sent again once the connection was open again";
        }
    }
}

// Nothing another connection holds keeps a connection waiting without end:
// a lock held, the database's write lock held, a statement that runs on.
TEST(ServerTimeouts, AWaitThatRunsOutEndsInAMessageThatSaysWhy)
{
    test::TempProgramFolder home;
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString name = pg.createDatabase("vtwait");
    const Connection holder = pg.connect(name);
    ASSERT_TRUE(database().execute("CREATE TABLE T1 (ID INTEGER)", holder).ok());
    // The two limits are kept short so the test ends quickly. The limit for a lock must be the
    // shorter one; otherwise a blocked statement would run into the statement limit first and give
    // the wrong message.
    const Connection db = Connection::openPostgres(pg.serverName(), name, pg.user(), {}, nullptr, 10,
                                                   {std::chrono::seconds(1), std::chrono::seconds(2)});
    ASSERT_TRUE(db.isOpen());
    // The lock table has to exist before the holder begins its transaction, because its row is
    // locked below and other connections must be able to see it.
    ASSERT_TRUE(ensureServerLockTable(holder).ok());
    QSqlDatabase held = holder.database();
    // Begun on the Qt connection and left open through the whole loop, since PostgreSQL keeps both
    // locks until the transaction ends.
    ASSERT_TRUE(held.transaction());
    QSqlQuery lock(held);
    // ACCESS EXCLUSIVE is the one mode that also blocks plain reads, which the entry "a read of
    // it" depends on.
    ASSERT_TRUE(lock.exec("LOCK TABLE T1 IN ACCESS EXCLUSIVE MODE"));
    ASSERT_TRUE(lock.exec("SELECT name FROM t000writelock WHERE name = 'write' FOR UPDATE"));
    // FOR UPDATE locks only rows it finds. With an empty result nothing would be held, and the
    // write lock entry would not have to wait.
    ASSERT_TRUE(lock.next()) << "the write lock's row";

    const struct
    {
        const char* what;
        std::function<Status()> wait;
        QString message;
    } waits[] = {
        {"a locked table", [&] { return database().execute("INSERT INTO T1 VALUES (1)", db); },
         errors::serverLockWait().description},
        {"a read of it", [&] { return database().query("SELECT * FROM T1", db).status(); },
         errors::serverLockWait().description},
        {"the write lock",
         [&] {
             // Immediate mode asks for the write lock when the guard begins, so the wait and its
             // failure happen in the constructor and show as an inactive guard.
             TransactionGuard tx(db, TransactionMode::Immediate);
             return tx.active() ? Status() : Status(tx.error());
         },
         errors::serverLockWait().description},
        {"a statement that runs on", [&] { return database().query("SELECT pg_sleep(30)", db).status(); },
         errors::serverStatementTimeout().description},
    };
    for (const auto& w : waits) {
        const auto started = std::chrono::steady_clock::now();
        const Status st = w.wait();
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(st.ok()) << w.what;
        EXPECT_EQ(st.error().description, w.message) << w.what;
        // The bound lies well above both limits but under the 30 seconds of pg_sleep, so staying
        // below it shows that a limit ended the statement.
        EXPECT_LT(took, std::chrono::seconds(15)) << w.what;
        EXPECT_TRUE(database().query("SELECT 1", db).ok()) << w.what << ": the connection goes on";
    }
    // Frees the table and the write lock's row together, so the insert that timed out in the loop
    // can now go through.
    held.rollback();
    EXPECT_TRUE(database().execute("INSERT INTO T1 VALUES (1)", db).ok()) << "once the holder let go";
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseEngines, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

TEST(OpenExchangeServer, CredentialsSetting)
{
    test::TempProgramFolder home;
    home.state().dataConnection = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
    Connection& g = home.state().dataConnection;
    ASSERT_TRUE(
        database().execute("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, DESCR TEXT)", g).ok());
    home.writeInstallIni("[Credentials]\nExchangeUser=qorvit\nExchangePassword=qorvit\n"
                         "ServerUser=Lumet15Data\nServerPassword=JWP#73(Bank)529416\n");

    // A case gives the stored setting and the values the target must hold afterwards. The setting
    // is a comma list of server, user, password, database and folder. Items that are not given
    // take defaults: the login from the Exchange keys of install.ini, a fixed database name and
    // the data folder.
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
    // A blank server empties the items that were given, not the defaults of the missing ones. With
    // " ,me,pw,db,f" user and password both end up empty, so the open fills in the ServerUser
    // pair. With " ,me" only the user is emptied; the default password stays, the pair is not
    // wholly empty, and no login is filled in.
    for (const Case& c : cases) {
        database().execute("DELETE FROM T000MASTER", g);
        database().execute("INSERT INTO T000MASTER VALUES (56, 602, ?)", g, {QString(c.setting)});
        ConnectionTarget request;
        auto out = database().openExchangeServer(request);
        // No case is meant to connect. What counts is how the setting was split up and completed
        // in request before the attempt failed.
        ASSERT_FALSE(out.ok()) << c.setting;
        EXPECT_EQ(request.location, c.server) << c.setting;
        EXPECT_EQ(request.user, c.user) << c.setting;
        EXPECT_EQ(request.password, c.pass) << c.setting;
        EXPECT_EQ(request.name, c.db) << c.setting;
        EXPECT_EQ(request.folder, QString(c.folder) == "*" ? home.state().GDATAPATH : QString(c.folder))
            << c.setting;
        if (c.err)
            EXPECT_EQ(out.error().description, c.err);
        else
            EXPECT_FALSE(out.error().description.isEmpty()) << "the failed open gives its reason";
    }
}

TEST(OpenExchangeServer, LoginsAreKeptScrambledAndNeverBuiltIn)
{
    test::TempProgramFolder home;
    home.writeInstallIni("[Online]\nScrambleKey=k3y-of-this-site\n");
    home.state().dataConnection = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
    Connection& g = home.state().dataConnection;
    ASSERT_TRUE(
        database().execute("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, DESCR TEXT)", g).ok());
    // Reads the column directly, past the settings code that would unscramble it, so the checks
    // see what is really stored.
    auto stored = [&](int id) {
        auto rs = database().query("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?", g, {id});
        return rs.ok() && !rs->eof() ? rs->value(0).toString() : QString("<none>");
    };
    // Rows an older version wrote in clear.
    ASSERT_TRUE(
        database().execute("INSERT INTO T000MASTER VALUES (56, 602, '127.0.0.1:1,sa,S3cret!,EXDB')", g).ok());
    ASSERT_TRUE(database()
                    .execute("INSERT INTO T000MASTER VALUES (66, 602, 'up.example.org,uploader,Pw66')", g)
                    .ok());

    // Read once: used as it is and written back scrambled.
    ConnectionTarget request;
    EXPECT_FALSE(database().openExchangeServer(request).ok()); // nobody listens on port 1
    EXPECT_EQ(request.user, "sa");
    EXPECT_EQ(request.password, "S3cret!");
    EXPECT_TRUE(stored(56).startsWith("SCRAMBLED:")) << stored(56).toStdString();
    EXPECT_FALSE(stored(56).contains("S3cret!"));
    // The next read gives the same login from the scrambled row.
    ConnectionTarget again;
    // A fresh target, so the login can only have come from the row that is now scrambled.
    database().openExchangeServer(again);
    EXPECT_EQ(again.user, "sa");
    EXPECT_EQ(again.password, "S3cret!");

    // Every login row still in clear is scrambled; the key of install.ini reads it back.
    ProgramSettings settings(g);
    // Opening the exchange server rewrote only its own row 56. Row 66 was not read by that call
    // and is still in clear until this one goes over the stored logins.
    ASSERT_TRUE(settings.protectStoredLogins().ok());
    EXPECT_TRUE(stored(66).startsWith("SCRAMBLED:"));
    EXPECT_EQ(Scrambler::unprotectText(stored(66), "k3y-of-this-site"), "up.example.org,uploader,Pw66");
    // A wrong key does not give the original text back, so the stored value depends on the site's
    // ScrambleKey.
    EXPECT_NE(Scrambler::unprotectText(stored(66), "another key"), "up.example.org,uploader,Pw66");
    auto upload = settings.loginValue(settings::UploadServerLogin);
    // Two levels have to be checked: the Result says whether the read worked, and the optional
    // inside it whether the setting has a value.
    ASSERT_TRUE(upload.ok() && upload->has_value());
    EXPECT_EQ((*upload)->toString(), "up.example.org,uploader,Pw66");
    ASSERT_TRUE(settings.setLoginText(settings::UploadServerLogin, "h,ü-user,pässword").ok());
    EXPECT_EQ((*settings.loginValue(settings::UploadServerLogin))->toString(), "h,ü-user,pässword");

    // A setting without a login and no install.ini login: the message names the keys.
    ASSERT_TRUE(database().execute("UPDATE T000MASTER SET DESCR='127.0.0.1:1' WHERE ID=56", g).ok());
    ConnectionTarget noLogin;
    auto refused = database().openExchangeServer(noLogin);
    ASSERT_FALSE(refused.ok());
    // The message names the Exchange keys and not the general ServerUser pair, so the operator is
    // led to the entries this connection uses.
    EXPECT_TRUE(refused.error().description.startsWith(
        "credentials missing: set Credentials/ExchangeUser and Credentials/ExchangePassword"))
        << refused.error().description.toStdString();
}

TEST(OpenExchangeServer, OpensTheNamedServer)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    auto& pg = test::PgServer::instance();
    ConnectionTarget request;
    // The location is given in the target, so no stored setting is needed: this test has neither a
    // data connection nor a T000MASTER table.
    request.location = pg.serverName();
    request.user = "postgres";
    request.name = pg.createDatabase();
    auto out = database().openExchangeServer(request);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    EXPECT_TRUE(out->isOpen());
}

} // namespace
