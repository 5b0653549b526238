/*
 * Checks against a PostgreSQL server how the base tables of the online tests are made. The tests
 * first put obstacles, older tables or rows into a schema, then call createOnlineTestBaseTables
 * and compare what the server holds with the list of names, the expected shapes or a snapshot
 * taken before. Together they fix these rules: an existing table is left alone, a repeated run
 * succeeds without changes, and the first refusal ends the run but keeps the tables already made.
 */
#include "ServerCatalog.h"

#include "core/Database.h"
#include "schema/server/ServerTables.h"

#include "support/PgServer.h"

#include <gtest/gtest.h>

using namespace vendrel;
using test::scalar;

namespace {

// The order matters: existing() reports in it, and the test of a refusal relies on the tables
// before T6000SHEET being made first.
const QStringList baseTables = {"T000MASTER", "T6000BLOCK",  "T6000DESIGN", "T6000SHEET",
                                "T6000QBANK", "T6001TEST",   "T6002KEY",    "T6003QTYPE",
                                "T6007GROUP", "T6008BRANCH", "T6009LINKQ"};

class OnlineBaseTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The schema object is a member, so it is built before SetUp runs and can report trouble
        // only through ok(). A fatal failure here keeps the test body from running.
        VENDREL_REQUIRE_PG();
        ASSERT_TRUE(db.ok()) << db.error.toStdString();
    }
    // The base tables that exist, in their order.
    std::string existing()
    {
        QStringList out;
        // A lookup that fails counts as a missing table, so it shows up as a gap in the compared
        // list.
        for (const QString& t : baseTables)
            if (schema::serverTableExists(t, db.conn).valueOr(false)) out << t;
        return out.join(", ").toStdString();
    }
    test::ServerSchema db;
};

TEST_F(OnlineBaseTablesTest, OnlyTheMissingTablesAreMade)
{
    // Two tables exist already, one of them in another shape and with a row.
    test::exec(db.conn, "CREATE TABLE t6001test (exid bigint, exno varchar(9))");
    test::exec(db.conn, "INSERT INTO t6001test VALUES (5, 'local')");
    ASSERT_TRUE(
        schema::createServerTable("T000MASTER", db.conn, QString(), schema::ExistingTable::Keep).ok());
    // The shape is taken after the hand-made table exists and before the run, so the later
    // comparison would notice a column added to it or the table being replaced.
    const std::string oldTest = test::tableShape(db.conn, "T6001TEST");

    Status s = schema::createOnlineTestBaseTables(db.conn);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    EXPECT_EQ(existing(), baseTables.join(", ").toStdString());
    EXPECT_EQ(test::tableShape(db.conn, "T6001TEST"), oldTest);
    EXPECT_EQ(scalar(db.conn, "SELECT exno FROM t6001test WHERE exid = 5").toString(), "local");
    EXPECT_EQ(test::tableShape(db.conn, "T6002KEY"),
              test::expectedShape(test::expectedTable("T6002KEY"), "T6002KEY"));
}

TEST_F(OnlineBaseTablesTest, ASecondRunChangesNothing)
{
    ASSERT_TRUE(schema::createOnlineTestBaseTables(db.conn).ok());
    ASSERT_TRUE(schema::createOnlineTestDataTables(0, db.conn, true).ok());
    ASSERT_TRUE(schema::createReadDataTables("_1234001(5)", db.conn).ok());
    test::exec(db.conn, "INSERT INTO t6000sheet (sheetid, sheetnm) VALUES (1, 'S')");
    test::exec(db.conn,
               "INSERT INTO \"TBLDATA_1234001(5)\" (frmid, filenm, readtime) VALUES ('F', 'f', 't')");
    // Taken after the rows are in, so both snapshots describe tables in use and the second run
    // must cope with filled ones.
    const std::string before = test::schemaSnapshot(db.conn);
    const std::string relationsBefore = test::relations(db.conn);

    EXPECT_TRUE(schema::createOnlineTestBaseTables(db.conn).ok());
    EXPECT_TRUE(schema::createOnlineTestDataTables(0, db.conn, true).ok());
    EXPECT_TRUE(schema::createReadDataTables("_1234001(5)", db.conn).ok());
    EXPECT_TRUE(
        schema::createServerTable("T000MASTER", db.conn, QString(), schema::ExistingTable::Keep).ok());
    EXPECT_TRUE(
        schema::createServerTable("TBLDATA", db.conn, "_1234001(5)", schema::ExistingTable::Keep).ok());
    EXPECT_EQ(test::schemaSnapshot(db.conn), before);
    EXPECT_EQ(test::relations(db.conn), relationsBefore);
}

TEST_F(OnlineBaseTablesTest, IdentityTablesNumberFromOneAndKeylessTablesTakeDuplicates)
{
    ASSERT_TRUE(schema::createOnlineTestBaseTables(db.conn).ok());
    // Runs the same insert twice. An identity table must number the rows 1 and 2, and a keyless
    // table must end with a count of 2.
    auto run = [&](const QString& sql) {
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(database().execute(sql, db.conn).ok()) << sql.toStdString();
    };
    run("INSERT INTO T6001TEST (EXNO, EXSTDT, EXENDT, EXTYPE, EXNM) VALUES ('1', now(), now(), 'DUZ', 'T')");
    run("INSERT INTO T6002KEY (BLOCKID) VALUES ('B1')");
    run("INSERT INTO T6003QTYPE (QTNAME) VALUES ('Q')");
    EXPECT_EQ(scalar(db.conn, "SELECT string_agg(exid::text, ',' ORDER BY exid) FROM t6001test").toString(),
              "1,2");
    EXPECT_EQ(scalar(db.conn, "SELECT string_agg(aid::text, ',' ORDER BY aid) FROM t6002key").toString(),
              "1,2");
    EXPECT_EQ(scalar(db.conn, "SELECT string_agg(qtid::text, ',' ORDER BY qtid) FROM t6003qtype").toString(),
              "1,2");

    run("INSERT INTO T000MASTER (ID, MSTID) VALUES (1, 1)");
    run("INSERT INTO T6000BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (1, 1, 'B')");
    run("INSERT INTO T6000DESIGN (SHEETID, BLOCKID, BLKNM) VALUES (1, 1, 'B')");
    run("INSERT INTO T6000QBANK (QNO, QID) VALUES (1, 1)");
    run("INSERT INTO T6007GROUP (ExID, BatchNo) VALUES (1, 1)");
    run("INSERT INTO T6008BRANCH (ExID, BranchID) VALUES (1, 1)");
    run("INSERT INTO T6009LINKQ (EXID, QNO) VALUES (1, 1)");
    for (const char* t :
         {"t000master", "t6000block", "t6000design", "t6000qbank", "t6007group", "t6008branch", "t6009linkq"})
        EXPECT_EQ(scalar(db.conn, QString("SELECT COUNT(*) FROM ") + t).toInt(), 2) << t;

    // The layout table has a key: the same SHEETID twice is refused.
    EXPECT_TRUE(
        database().execute("INSERT INTO T6000SHEET (SHEETID, SHEETNM) VALUES (1, 'A')", db.conn).ok());
    EXPECT_FALSE(
        database().execute("INSERT INTO T6000SHEET (SHEETID, SHEETNM) VALUES (1, 'B')", db.conn).ok());
}

TEST_F(OnlineBaseTablesTest, StopsAtTheFirstRefusal)
{
    // In PostgreSQL tables and indexes share one set of names per schema, so this table blocks the
    // index behind the key of T6000SHEET. The three tables before it have no key and are not
    // affected.
    test::exec(db.conn, "CREATE TABLE pk_t6000sheet (x int)");
    EXPECT_FALSE(schema::createOnlineTestBaseTables(db.conn).ok());
    EXPECT_EQ(existing(), "T000MASTER, T6000BLOCK, T6000DESIGN");
    // The refusal must not leave a transaction open on the connection, or later statements would
    // run inside it.
    EXPECT_EQ(db.conn.transactionDepth(), 0);
}

} // namespace
