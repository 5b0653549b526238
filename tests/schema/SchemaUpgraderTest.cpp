// The schema check and the upgrade driver, with step tables of the tests'
// own making, on hand-made and on new data databases.

#include "schema/SchemaUpgrader.h"

#include "core/PanelPassword.h"
#include "schema/BaseSchema.h"
#include "schema/UpgradeTestSupport.h"

#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::schema;
using namespace vendrel::test::upgrade;

namespace {

// ---- Schema check ----

TEST(SchemaCheck, FirstFailingTestSelectsTheMessage)
{
    // Each case gets a database of its own, holding just the tables listed.
    struct Case
    {
        const char* name;
        QStringList tables; // CREATE TABLE statements
        QString message;    // empty: the check passes
    };
    // The column is spelled BLOCKTYPE, BlockType and blocktype on purpose: the check must find it
    // whatever the case.
    const QString full[] = {"CREATE TABLE T600BLOCK (SHEETID INTEGER, BLOCKTYPE INTEGER)",
                            "CREATE TABLE T600SHEET (SHEETID INTEGER)",
                            "CREATE TABLE T613READ (ID INTEGER, BlockType INTEGER)",
                            "CREATE TABLE T603ANSWER (ID INTEGER, blocktype INTEGER)"};
    auto old = [](const char* part) {
        return QString("THIS IS OLD DATABASE") + part + ", PLEASE UPDATE DATABASE!";
    };
    // A database with nothing but the block table still gets the sheet table message, which shows
    // that the first failure ends the check. The three column cases have all four tables and lack
    // the column in one.
    const Case cases[] = {
        {"all there, names in any case", {full[0], full[1], full[2], full[3]}, {}},
        {"no block table", {full[1], full[2], full[3]}, old(", BLOCK TABLE NOT FOUND")},
        {"no sheet table, nor later ones", {full[0]}, old(", SHEET TABLE NOT FOUND")},
        {"no read table", {full[0], full[1], full[3]}, old(", READ TABLE NOT FOUND")},
        {"block type missing in blocks",
         {"CREATE TABLE T600BLOCK (SHEETID INTEGER)", full[1], full[2], full[3]},
         old(", BLOCKTYPE FIELD NOT FOUND IN BLOCK TABLE")},
        {"block type missing in answers",
         {full[0], full[1], full[2], "CREATE TABLE T603ANSWER (ID INTEGER)"},
         old(", BLOCKTYPE FIELD NOT FOUND IN ANSWER TABLE")},
        {"block type missing in reads",
         {full[0], full[1], "CREATE TABLE T613READ (ID INTEGER)", full[3]},
         old(", BLOCKTYPE FIELD NOT FOUND IN READ TABLE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramFolder home;
        test::ScriptedMessages messages;
        test::EngineDatabase db(SqlEngine::Sqlite);
        skipSync(db.conn);
        for (const QString& sql : c.tables)
            exec(db.conn, sql);
        // checkDatabase() takes no connection and works on the one in the run state, so this has
        // to come before the call.
        home.state().dataConnection = db.conn;
        SchemaUpgrader upgrader;
        EXPECT_EQ(upgrader.checkDatabase(), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.shown.isEmpty());
        } else {
            // The checker shows nothing itself. It keeps the text and the icon for its caller, so
            // both are read from the upgrader.
            EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
            EXPECT_EQ(upgrader.lastMessage(), c.message);
            EXPECT_EQ(upgrader.lastMessageIcon(), MessageIcon::Critical);
        }
    }
}

TEST(SchemaCheck, AFailingHelperEndsTheCheckWithItsName)
{
    // The answer table is missing altogether: the column test itself fails.
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    test::EngineDatabase db(SqlEngine::Sqlite);
    exec(db.conn, "CREATE TABLE T600BLOCK (BLOCKTYPE INTEGER)");
    exec(db.conn, "CREATE TABLE T600SHEET (SHEETID INTEGER)");
    // With this table every earlier test passes, and the missing T603ANSWER is the one thing left
    // that can fail.
    exec(db.conn, "CREATE TABLE T613READ (BLOCKTYPE INTEGER)");
    home.state().dataConnection = db.conn;
    SchemaUpgrader upgrader;
    EXPECT_FALSE(upgrader.checkDatabase());
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
    // The name before the carriage return is that of the helper that failed, not of the check that
    // called it; the text after it names the table.
    EXPECT_TRUE(upgrader.lastMessage().startsWith("TERMINATING AT PROCEDURE: IsColumnExists\r"))
        << upgrader.lastMessage().toStdString();
    EXPECT_TRUE(upgrader.lastMessage().contains("T603ANSWER"));
}

// ---- Driver ----

// A step table whose steps record that they ran.
struct Recorder
{
    // Version numbers in the order in which the steps ran.
    QList<int> ran;
    StepTable table;
    // The default range begins at 11 because version 10 is the lowest the driver accepts, and ends
    // at the version this program reaches.
    explicit Recorder(int from = 11, int to = CurrentSchemaVersion)
    {
        // The steps keep a pointer to this Recorder, so it must stay in place, neither copied nor
        // moved, as long as its table is in use.
        for (int v = from; v <= to; ++v)
            table.add(v, [this, v](const Connection&) {
                ran << v;
                return Status();
            });
    }
};

// Gives the driver a small database: T000MASTER for the version row, which each test adds itself,
// and T1 for steps to write to. The connection goes into the run state, where the upgrader finds
// it.
class Driver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::EngineDatabase>(SqlEngine::Sqlite);
        ASSERT_TRUE(db->conn.isOpen());
        skipSync(conn());
        exec(conn(),
             "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(50), MSTID INTEGER, CRIT1 DOUBLE PRECISION, "
             "CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, CRIT4 VARCHAR(50), DESCR TEXT)");
        // The primary key makes a repeated step visible: inserting the same ID twice would fail.
        exec(conn(), "CREATE TABLE T1 (ID INTEGER PRIMARY KEY, V VARCHAR(20))");
        home.state().dataConnection = conn();
    }
    const Connection& conn() { return db->conn; }
    // The version is CRIT1 of row 0 in group 610. A QVariant is taken so that a Null version can
    // be written too.
    void addVersionRow(const QVariant& v)
    {
        exec(conn(), "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (0, 'DATABSE UPDATES', 610, ?)",
             {v});
    }

    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    std::unique_ptr<test::EngineDatabase> db;
};

TEST_F(Driver, VersionBelowTenAboveTheProgramsOrMissingIsRefused)
{
    struct Case
    {
        const char* name;
        // Two kinds of absence are kept apart: no value here means no row, while a Null QVariant
        // means a row whose CRIT1 is empty.
        std::optional<QVariant> version; // none: no version row
        const char* message;
        MessageIcon icon;
    };
    // No row and a version below 10 give the same notice with the information icon. An empty
    // version is a failure of the driver, and a version above 119 is refused with both numbers in
    // the text.
    const Case cases[] = {
        {"no version row", std::nullopt, "DATABASE NOT UPDATED WITH VIV 10 FINAL VERSION!",
         MessageIcon::Information},
        {"version 9", QVariant(9), "DATABASE NOT UPDATED WITH VIV 10 FINAL VERSION!",
         MessageIcon::Information},
        {"empty version", QVariant(QMetaType::fromType<double>()),
         "TERMINATING AT PROCEDURE: UPDATE DATABASE\r", MessageIcon::Critical},
        // A later program's database: this one names both versions.
        {"version 150", QVariant(150),
         "THE DATA DATABASE IS OF VERSION 150; THIS PROGRAM TAKES VERSIONS UP TO 119: ",
         MessageIcon::Critical},
        {"version 9999", QVariant(9999),
         "THE DATA DATABASE IS OF VERSION 9999; THIS PROGRAM TAKES VERSIONS UP TO 119: ",
         MessageIcon::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the previous case's row has to go first.
        exec(conn(), "DELETE FROM T000MASTER");
        messages.shown.clear();
        if (c.version) addVersionRow(*c.version);
        Recorder rec;
        SchemaUpgrader upgrader(&rec.table);
        EXPECT_FALSE(upgrader.upgrade());
        EXPECT_TRUE(rec.ran.isEmpty());
        EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
        // Only the beginning is compared, since some of these messages carry on with text that is
        // not fixed here.
        EXPECT_TRUE(upgrader.lastMessage().startsWith(c.message)) << upgrader.lastMessage().toStdString();
        EXPECT_EQ(upgrader.lastMessageIcon(), c.icon);
        EXPECT_EQ(rows(conn(), "SELECT * FROM T000MASTER"), c.version ? 1 : 0) << "nothing written";
    }
}

TEST_F(Driver, RunsTheStepsAboveTheVersionInOrder)
{
    struct Case
    {
        int from;
        int target;
        QList<int> ran;
        int after;
    };
    QList<int> all;
    for (int v = 11; v <= 119; ++v)
        all << v;
    // From 57 to 60 the steps 58, 59 and 60 run. From 30 to 20 the target lies below the version:
    // nothing runs, the version stays 30 and the call still succeeds.
    const Case cases[] = {
        {10, 119, all, 119}, {118, 119, {119}, 119}, {57, 60, {58, 59, 60}, 60},
        {119, 119, {}, 119}, {30, 20, {}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("from %1 to %2").arg(c.from).arg(c.target).toStdString());
        exec(conn(), "DELETE FROM T000MASTER");
        addVersionRow(c.from);
        // Every write of the version row is counted.
        exec(conn(), "DROP TABLE IF EXISTS WRITES");
        exec(conn(), "CREATE TABLE WRITES (N INTEGER)");
        // The trigger belongs to T000MASTER and so survives the dropping of WRITES between cases;
        // hence IF NOT EXISTS. It counts updates, not the insert made by addVersionRow().
        exec(conn(), "CREATE TRIGGER IF NOT EXISTS COUNT_WRITES AFTER UPDATE ON T000MASTER BEGIN "
                     "INSERT INTO WRITES VALUES (NEW.CRIT1); END");
        Recorder rec;
        EXPECT_TRUE(SchemaUpgrader(&rec.table).upgrade(c.target));
        EXPECT_EQ(rec.ran, c.ran);
        EXPECT_EQ(version(conn()), c.after);
        // Going from 57 to 60 must leave three rows, so the version is recorded after each step
        // and not once at the end.
        EXPECT_EQ(rows(conn(), "SELECT * FROM WRITES"), c.ran.size())
            << "one version record per step, none else";
        EXPECT_TRUE(messages.shown.isEmpty());
    }
}

TEST_F(Driver, TakesTheLastVersionRowAndUpdatesAll)
{
    // Two version rows, 40 first and 117 second. Had the first one counted, steps 41 to 117 would
    // have run as well.
    addVersionRow(40);
    addVersionRow(117);
    Recorder rec;
    ASSERT_TRUE(SchemaUpgrader(&rec.table).upgrade());
    EXPECT_EQ(rec.ran, (QList<int>{118, 119}));
    // Recording the version updates both rows, so they agree afterwards.
    EXPECT_EQ(rows(conn(), "SELECT * FROM T000MASTER WHERE MSTID=610 AND ID=0 AND CRIT1=119"), 2);
}

TEST_F(Driver, ARemovedVersionRowIsWrittenAgain)
{
    addVersionRow(10);
    StepTable table;
    // The step deletes the very row the driver updates after it. With no row left to update, the
    // driver has to insert one, complete with its name.
    table.add(11, [](const Connection& c) {
        return database().execute("DELETE FROM T000MASTER WHERE MSTID=610", c);
    });
    ASSERT_TRUE(SchemaUpgrader(&table).upgrade(11));
    EXPECT_EQ(
        rows(conn(),
             "SELECT * FROM T000MASTER WHERE MSTID=610 AND ID=0 AND NAME='DATABSE UPDATES' AND CRIT1=11"),
        1);
}

TEST_F(Driver, AFailedStepLeavesNothingOfItselfAndRunsAgainNextTime)
{
    addVersionRow(10);
    // Captured by reference below, so the same step table fails on the first run and succeeds on
    // the second.
    bool broken = true;
    StepTable table;
    table.add(11, [](const Connection& c) {
        return database().execute("INSERT INTO T1 VALUES (11, 'eleven')", c);
    });
    // The step inserts a row and creates a table before it fails, so the test covers the undoing
    // of both data and schema changes.
    table.add(12, [&broken](const Connection& c) -> Status {
        if (Status st = database().execute("INSERT INTO T1 VALUES (12, 'twelve')", c); !st) return st;
        if (Status st = database().execute("CREATE TABLE T12 (A INTEGER)", c); !st) return st;
        if (broken) return database().execute("INSERT INTO NOSUCHTABLE VALUES (1)", c);
        return {};
    });
    // Step 13 is there to show that nothing runs after a failure: its row must be absent from T1
    // after the first call.
    table.add(13, [](const Connection& c) {
        return database().execute("INSERT INTO T1 VALUES (13, 'thirteen')", c);
    });

    SchemaUpgrader upgrader(&table);
    EXPECT_FALSE(upgrader.upgrade(13));
    // Step 11 was committed together with its own version record, so the failure of step 12 does
    // not take it back.
    EXPECT_EQ(version(conn()), 11);
    EXPECT_EQ(rows(conn(), "SELECT * FROM T1"), 1) << "step 12 left nothing of itself";
    EXPECT_FALSE(database().tableExists("T12", conn()));
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
    EXPECT_TRUE(upgrader.lastMessage().startsWith("TERMINATING AT PROCEDURE: UPRC0012\r"))
        << upgrader.lastMessage().toStdString();
    EXPECT_TRUE(upgrader.lastMessage().contains("NOSUCHTABLE"));
    EXPECT_EQ(upgrader.lastMessageIcon(), MessageIcon::Critical);
    // A transaction left open would hold the lock and swallow the next run's changes, so the depth
    // must be back at zero.
    EXPECT_EQ(conn().transactionDepth(), 0);

    // The next start runs step 12 again from its first statement.
    broken = false;
    // Step 11 must not run again: its row is still in T1 and the primary key would refuse a second
    // one.
    EXPECT_TRUE(upgrader.upgrade(13));
    EXPECT_EQ(version(conn()), 13);
    // The rows 11, 12 and 13, one from each step.
    EXPECT_EQ(rows(conn(), "SELECT * FROM T1"), 3);
    // A successful run clears the message of the failed one before it.
    EXPECT_EQ(upgrader.lastMessage(), "");
}

// The version record of a step that ran cannot be written: the failure is the
// record's own, and the step it records is undone with it.
TEST_F(Driver, AVersionRecordThatCannotBeWrittenEndsTheUpgradeUnderItsName)
{
    addVersionRow(10);
    StepTable table;
    table.add(11, [](const Connection& c) {
        return database().execute("INSERT INTO T1 VALUES (11, 'eleven')", c);
    });
    // The trigger rejects updates of the version row alone, so the step's own insert into T1 goes
    // through and the failure comes after it.
    exec(conn(), "CREATE TRIGGER NOVERSION BEFORE UPDATE ON T000MASTER WHEN NEW.MSTID=610 "
                 "BEGIN SELECT RAISE(ABORT, 'version row locked'); END");
    SchemaUpgrader upgrader(&table);
    EXPECT_FALSE(upgrader.upgrade(11));
    // The message carries ADDUREC and not UPRC0011, so it tells a failed record from a failed
    // step.
    EXPECT_TRUE(upgrader.lastMessage().startsWith("TERMINATING AT PROCEDURE: ADDUREC\r"))
        << upgrader.lastMessage().toStdString();
    EXPECT_TRUE(upgrader.lastMessage().contains("version row locked"));
    EXPECT_EQ(upgrader.lastMessageIcon(), MessageIcon::Critical);
    EXPECT_EQ(version(conn()), 10);
    EXPECT_EQ(rows(conn(), "SELECT * FROM T1"), 0) << "the step is undone with its record";
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
}

TEST_F(Driver, AMissingStepIsAFailureOfTheDriver)
{
    addVersionRow(10);
    Recorder rec(11, 12);
    // Step 14 exists while 13 does not, so this is a gap inside the table and not simply its end.
    rec.table.add(14, [](const Connection&) { return Status(); });
    SchemaUpgrader upgrader(&rec.table);
    EXPECT_FALSE(upgrader.upgrade(14));
    // The gap is met only when its turn comes: steps 11 and 12 have run and stay recorded.
    EXPECT_EQ(rec.ran, (QList<int>{11, 12}));
    EXPECT_EQ(version(conn()), 12);
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
    EXPECT_EQ(upgrader.lastMessage(),
              "TERMINATING AT PROCEDURE: UPDATE DATABASE\rThe upgrade step UPRC0013 is missing.");
}

TEST_F(Driver, AHelperFailureEndsTheStepUnderTheHelpersName)
{
    addVersionRow(10);
    StepTable table;
    // The step passes over the helper's failure; the driver does not.
    table.add(11, [](const Connection& c) {
        // A write that succeeds before the helper fails, so that there is something to undo.
        database().execute("INSERT INTO T1 VALUES (1, 'x')", c);
        // The table does not exist, and the result is ignored. The driver therefore has to learn
        // of the failure by another way than the Status the step returns.
        database().addColumn("NOTABLE", "X", "LONG", c);
        return Status();
    });
    SchemaUpgrader upgrader(&table);
    EXPECT_FALSE(upgrader.upgrade(11));
    EXPECT_EQ(version(conn()), 10);
    EXPECT_EQ(rows(conn(), "SELECT * FROM T1"), 0);
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
    // The helper named is the column test made inside addColumn(), not the step and not
    // addColumn() itself.
    EXPECT_TRUE(upgrader.lastMessage().startsWith("TERMINATING AT PROCEDURE: IsColumnExists\r"));
}

TEST_F(Driver, AStepThatEndsTheTransactionItselfFails)
{
    addVersionRow(10);
    StepTable table;
    table.add(11, [](const Connection& c) {
        // The copy shares the transaction of the connection it was made from, so committing it
        // ends the one the driver opened around the step.
        Connection conn = c;
        conn.commitTransaction();
        return Status();
    });
    SchemaUpgrader upgrader(&table);
    EXPECT_FALSE(upgrader.upgrade(11));
    // The driver must notice that its transaction is gone and must not try to close it a second
    // time.
    EXPECT_EQ(conn().transactionDepth(), 0);
    EXPECT_EQ(version(conn()), 10) << "the version is not recorded outside the step's transaction";
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";
    EXPECT_EQ(upgrader.lastMessage(),
              "TERMINATING AT PROCEDURE: UPRC0011\rThe step ended the upgrade transaction itself.");
}

// Two connections to one file stand for two stations. The other one raises the version from 10 to
// 13 while this one is about to upgrade, so only steps 14 and 15 may run here.
TEST(DriverStations, AStepRunByAnotherStationMeanwhileIsNotRunAgain)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    test::EngineDatabase db(SqlEngine::Sqlite);
    exec(db.conn,
         "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(50), MSTID INTEGER, CRIT1 DOUBLE PRECISION)");
    exec(db.conn, "INSERT INTO T000MASTER VALUES (0, 'DATABSE UPDATES', 610, 10)");
    home.state().dataConnection = db.conn;

    // The other station holds the write lock and is running steps 11 to 13.
    std::atomic<int> stage{0};
    // The thread uses the test's locals by reference, so it has to be joined before they go out of
    // scope.
    std::thread other([&] {
        {
            // Opened inside the thread, because Qt allows an SQL connection to be used only from
            // the thread that created it.
            Connection c = Connection::openSqlite(db.sqliteFile);
            QSqlQuery q(c.database());
            // BEGIN IMMEDIATE takes the write lock at once and not at the first write, so the lock
            // is held before stage is set.
            q.exec("BEGIN IMMEDIATE");
            q.exec("UPDATE T000MASTER SET CRIT1=13 WHERE MSTID=610 AND ID=0");
            stage = 1;
            // Long enough for the upgrade below to start and meet the lock while the new version
            // is not yet committed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            q.exec("COMMIT");
            c.close();
        }
        stage = 2;
    });
    // Without this wait the upgrade could get the lock first, find version 10 and run all its
    // steps.
    while (stage == 0)
        std::this_thread::yield();

    Recorder rec(11, 15);
    const bool ok = SchemaUpgrader(&rec.table).upgrade(15);
    // Joined before the checks, since the version is read back there and the other station must
    // have finished.
    other.join();
    EXPECT_TRUE(ok) << messages.texts().join("|").toStdString();
    EXPECT_EQ(rec.ran, (QList<int>{14, 15})) << "the version is read again under the lock";
    EXPECT_EQ(version(db.conn), 15);
}

namespace {

// Another station's connection holding the write lock (as inside a long
// upgrade step) for the given time, from a thread of its own.
class LockHolder
{
public:
    // Returns only once the lock is taken, so whatever the test does next is sure to meet it.
    LockHolder(const QString& file, int milliseconds)
    {
        m_thread = std::thread([this, file, milliseconds] {
            Connection c = Connection::openSqlite(file);
            {
                // The query lives in a block of its own so that it is gone before the connection
                // is closed.
                QSqlQuery q(c.database());
                q.exec("BEGIN IMMEDIATE");
                m_holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                q.exec("COMMIT");
            }
            c.close();
        });
        while (!m_holding)
            std::this_thread::yield();
    }
    // Waits for the rest of the holding time. A test that leaves the scope early therefore still
    // finds the file unlocked afterwards.
    ~LockHolder() { m_thread.join(); }

private:
    // Set by the thread and polled by the constructor, hence atomic.
    std::atomic<bool> m_holding{false};
    std::thread m_thread;
};

} // namespace

TEST(DriverStations, AStationWaitsForAnotherStationsUpgradeAndSaysSo)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    test::EngineDatabase db(SqlEngine::Sqlite);
    exec(db.conn,
         "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(50), MSTID INTEGER, CRIT1 DOUBLE PRECISION)");
    exec(db.conn, "INSERT INTO T000MASTER VALUES (0, 'DATABSE UPDATES', 610, 10)");
    // A short busy wait: the other station keeps the lock far longer than the
    // transaction guard's own retries (12 of 50 + 200 ms).
    exec(db.conn, "PRAGMA busy_timeout = 50");
    home.state().dataConnection = db.conn;

    {
        // The guard's own retries last about 12 x 250 = 3000 ms. Holding the lock for 5000 ms
        // means the upgrade can succeed only if it goes on waiting after the guard has given up.
        LockHolder other(db.sqliteFile, 5000);
        Recorder rec(11, 12);
        StopFlag wait;
        SchemaUpgrader upgrader(&rec.table);
        // The observer is what makes the difference between the two halves of this test: with one
        // the upgrader keeps waiting and reports it, without one it gives up.
        upgrader.setLockWaitObserver(&wait);
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(upgrader.upgrade(12)) << upgrader.lastMessage().toStdString();
        // Less than the 5000 ms of the lock, because the lock was taken shortly before the timer
        // started.
        EXPECT_GE(timer.elapsed(), 4000) << "it waited for the other station";
        EXPECT_EQ(rec.ran, (QList<int>{11, 12}));
        EXPECT_EQ(wait.lastWhat, SchemaUpgrader::anotherStationUpgradingText()) << "the operator is told";
        // The observer must have been called with progress at least once during the wait.
        EXPECT_GE(wait.lastDone, 1);
        EXPECT_EQ(version(db.conn), 12);
    }
    {
        // Nobody to tell: it gives up after the guard's wait and says why.
        LockHolder other(db.sqliteFile, 4500);
        // The database is at version 12 by now, so step 13 would be due; that it did not run is
        // due to the lock alone.
        Recorder rec(13, 13);
        SchemaUpgrader upgrader(&rec.table);
        EXPECT_FALSE(upgrader.upgrade(13));
        EXPECT_EQ(upgrader.lastMessage(), "TERMINATING AT PROCEDURE: UPDATE DATABASE\r" +
                                              SchemaUpgrader::anotherStationUpgradingText());
        EXPECT_TRUE(rec.ran.isEmpty());
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

// ---- New data databases ----

TEST(NewDataDatabase, HoldsTheBaseSchemaAtVersionTen)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    // Despite its extension the file is an SQLite database and is opened as one below.
    const QString file = home.state().GDATAPATH + "DBOMR12.mdb";
    ASSERT_TRUE(createDataDatabase(file).ok());
    EXPECT_FALSE(createDataDatabase(file).ok()) << "an existing file is never replaced";

    home.state().dataConnection = Connection::openSqlite(file);
    const Connection& c = home.state().dataConnection;
    // A fresh base must pass the check that a normal start makes before upgrading.
    EXPECT_TRUE(SchemaUpgrader().checkDatabase());
    // Version 10 is the lowest the driver accepts, so the whole chain from step 11 on can run on
    // this file.
    EXPECT_EQ(version(c), 10);
    for (const char* table :
         {"T000MASTER", "T600SHEET", "T600BLOCK", "T601DATA", "T602QTYPE", "T603ANSWER", "T605TEST",
          "T606SUBJECT", "T609STUDENT", "T612PART", "T613READ", "QVALUE", "TMPOMR", "TMPOMR1"})
        EXPECT_TRUE(database().tableExists(table, c)) << table;
    // Made by the steps, so absent from the base.
    for (const char* table :
         {"T604LINKQ", "TMPQ", "CANDIDATE", "QUESTION", "TBLDATA", "T600OTHER", "T600DESIGN"})
        EXPECT_FALSE(database().tableExists(table, c)) << table;
    EXPECT_FALSE(database().columnExists("T603ANSWER", "TAGID", c));
    EXPECT_EQ(setting(c, 602, 21).crit4, "10,10,10,10");
    EXPECT_EQ(setting(c, 602, 1).crit4, "1");
    EXPECT_EQ(value(c, "SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=0").toString(), "BASIC_0");
    // The score work table keeps its columns where the copy into TMPOMR1 expects them.
    auto rs = database().query("SELECT * FROM TMPOMR", c);
    ASSERT_TRUE(rs.ok());
    const QStringList cols = rs->fieldNames();
    // Positions count from 0, so this is the 31st column. value() gives an empty string beyond the
    // end, so a table with too few columns fails the comparison and does not crash.
    EXPECT_EQ(cols.value(30), "QS1MK");
    EXPECT_EQ(cols.value(50), "QS1CORIDS");
    EXPECT_EQ(cols.value(69), "QS5CANC");
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(NewDataDatabase, AFileThatCannotBeMadeIsNotLeftBehind)
{
    test::TempProgramFolder home;
    // The folder does not exist, so the file cannot be opened for writing.
    const QString file = home.path() + "NOFOLDER/DBOMR12.mdb";
    EXPECT_FALSE(createDataDatabase(file).ok());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Everything a database holds: each table's and index's statement, and each
// table's rows in a fixed order, as text.
QStringList contentsOf(const Connection& c)
{
    QStringList out;
    QSqlQuery objects(c.database());
    // Sorted by type and name, so the order in which two databases created their objects does not
    // matter.
    EXPECT_TRUE(objects.exec("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    QStringList tables;
    while (objects.next()) {
        out << objects.value(0).toString() + " " + objects.value(1).toString() + ": " +
                   objects.value(2).toString();
        // Names are collected first and the rows read afterwards, which puts all statements ahead
        // of all rows in the list.
        if (objects.value(0).toString() == "table") tables << objects.value(1).toString();
    }
    for (const QString& table : tables) {
        QSqlQuery rows(c.database());
        EXPECT_TRUE(rows.exec("SELECT * FROM \"" + table + "\""));
        QStringList lines;
        while (rows.next()) {
            QStringList values;
            // Null is written as a word of its own, since it would otherwise look the same as
            // empty text.
            for (int i = 0; i < rows.record().count(); ++i)
                values << (rows.value(i).isNull() ? QString("<null>") : rows.value(i).toString());
            lines << table + " | " + values.join(" | ");
        }
        // A SELECT without ORDER BY promises no order, so the lines are sorted before two
        // databases are compared.
        lines.sort();
        out << lines;
    }
    return out;
}

// Made whole in one go, a new data database holds exactly what the base
// schema and the upgrade chain of a normal start make of it: the same tables,
// columns, indexes and rows. The panel password's hash has a salt of its own
// each time, so it is compared by the password it accepts.
TEST(NewDataDatabase, MadeWholeItHoldsWhatTheUpgradeChainMakes)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    // Two files take two routes to the same version: this one is made in one call, the other gets
    // the base schema and then the upgrade chain.
    const QString whole = home.state().GDATAPATH + "whole.mdb";
    const QString stepwise = home.state().GDATAPATH + "stepwise.mdb";
    ASSERT_TRUE(createUpgradedDataDatabase(whole).ok());
    // Nothing is left beside the file: no journal, no lock companion.
    EXPECT_EQ(QDir(home.state().GDATAPATH).entryList(QDir::Files).filter("whole"), QStringList{"whole.mdb"});
    ASSERT_TRUE(createDataDatabase(stepwise).ok());
    home.state().dataConnection = Connection::openSqlite(stepwise);
    {
        SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.checkDatabase());
        ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
    }
    const Connection made = Connection::openSqlite(whole);
    ASSERT_TRUE(made.isOpen());
    EXPECT_EQ(version(made), CurrentSchemaVersion);
    const Connection& upgraded = home.state().dataConnection;
    const QString passwordRow = "SELECT CRIT4 FROM T000MASTER WHERE MSTID=610 AND ID=0";
    // Both hashes must accept the default password before they are overwritten below.
    EXPECT_TRUE(verifyPassword(defaultPanelPassword(), value(made, passwordRow).toString()));
    EXPECT_TRUE(verifyPassword(defaultPanelPassword(), value(upgraded, passwordRow).toString()));
    // Both hashes are replaced by the same word, as their salts would make the contents differ.
    // This has to happen after the password checks and before the contents are read.
    for (const Connection* c : {&made, &upgraded})
        exec(*c, "UPDATE T000MASTER SET CRIT4='hash' WHERE MSTID=610 AND ID=0");

    const QStringList expected = contentsOf(upgraded);
    const QStringList actual = contentsOf(made);
    // Guards against a comparison that proves nothing: two empty lists would be equal too.
    EXPECT_GT(expected.size(), 100);
    EXPECT_EQ(actual.size(), expected.size());
    // Stops at the shorter list, as the sizes may differ, and reports just the first difference,
    // because one extra line shifts everything after it.
    for (int i = 0; i < std::min(actual.size(), expected.size()); ++i)
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "first difference:\n  made whole: " << actual[i].toStdString()
                          << "\n  upgraded:   " << expected[i].toStdString();
            break;
        }
    EXPECT_TRUE(messages.shown.isEmpty());
}

// A step that fails ends the making; no file is left that a start could take
// for a data database.
TEST(NewDataDatabase, AFailedStepLeavesNoFile)
{
    test::TempProgramFolder home;
    Recorder rec;
    // Adding a step under a number already in the table replaces it, so step 57 now fails and the
    // others still only record that they ran.
    rec.table.add(57, [](const Connection&) { return Status(Error(-1, "no room left")); });
    const QString file = home.state().GDATAPATH + "DBOMR12.mdb";
    const Status made = createUpgradedDataDatabase(file, &rec.table);
    ASSERT_FALSE(made.ok());
    // The returned error carries the same text the upgrader would give, with the failed step's
    // name in front.
    EXPECT_TRUE(made.error().description.startsWith("TERMINATING AT PROCEDURE: UPRC0057\r"))
        << made.error().description.toStdString();
    EXPECT_TRUE(made.error().description.contains("no room left"));
    // Steps 11 to 56 make 46 entries; the replaced step 57 records nothing.
    EXPECT_EQ(rec.ran.size(), 57 - 11) << "the steps before it ran";
    // The 46 steps before the failure succeeded, and still the file as a whole has to go.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(createUpgradedDataDatabase(home.state().GDATAPATH + "NOFOLDER/DBOMR12.mdb").ok());
}

} // namespace
