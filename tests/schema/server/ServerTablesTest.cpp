/*
 * Checks how the procedures that make server tables treat existing tables, unacceptable names and
 * unsuitable connections, and whether later statements can use what they made. Tests of a refusal
 * or of Keep take a picture of the schema with schemaSnapshot or relations, make the call and
 * require the same picture afterwards. Tests of a success compare tableShape with expectedShape or
 * query the table. The fixture gives each of its tests a new schema, while the connection test
 * works on an SQLite file and an unopened connection.
 */
#include "ServerCatalog.h"

#include "core/Database.h"
#include "platform/db/Connection.h"
#include "schema/server/ServerTables.h"

#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

using namespace vendrel;
using test::scalar;

namespace {

// GoogleTest builds a new fixture for each test, so db has already made its empty schema, or set
// its error, when SetUp runs. A failed ASSERT there keeps the test body from running.
class CreateSQLTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        ASSERT_TRUE(db.ok()) << db.error.toStdString();
    }
    test::ServerSchema db;
};

TEST_F(CreateSQLTablesTest, ExistingTableIsLeftAsItIsWithoutDrop)
{
    // A table of another shape, with a row: nothing may touch it.
    test::exec(db.conn, "CREATE TABLE t609student (id bigint, stid varchar(5))");
    test::exec(db.conn, "INSERT INTO t609student VALUES (41, 'kept')");
    const std::string before = test::schemaSnapshot(db.conn);

    // Keep reports success even though the table found has only two columns and does not match the
    // definition: the existing table's shape is not an error.
    Status s = schema::createServerTable("T609STUDENT", db.conn, QString(), schema::ExistingTable::Keep);
    EXPECT_TRUE(s.ok()) << s.error().description.toStdString();
    EXPECT_EQ(test::schemaSnapshot(db.conn), before);
    // The snapshot holds the row count but no values, so the row itself is read as well.
    EXPECT_EQ(scalar(db.conn, "SELECT stid FROM t609student WHERE id = 41").toString(), "kept");
}

TEST_F(CreateSQLTablesTest, DropReplacesTheTableByAnEmptyOne)
{
    test::exec(db.conn, "CREATE TABLE t609student (id bigint, stid varchar(5))");
    test::exec(db.conn, "INSERT INTO t609student VALUES (41, 'old')");

    Status s = schema::createServerTable("T609STUDENT", db.conn, QString(), schema::ExistingTable::Replace);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    // The old row must be gone, and the shape below must be the full definition instead of the two
    // columns made above.
    EXPECT_EQ(scalar(db.conn, "SELECT COUNT(*) FROM t609student").toInt(), 0);
    EXPECT_EQ(test::tableShape(db.conn, "T609STUDENT"),
              test::expectedShape(test::expectedTable("T609STUDENT"), "T609STUDENT"));
}

TEST_F(CreateSQLTablesTest, RefusedReplacementKeepsTheOldTableAndItsRows)
{
    test::exec(db.conn, "CREATE TABLE t609student (id bigint, stid varchar(5))");
    test::exec(db.conn, "INSERT INTO t609student VALUES (41, 'old')");
    // A relation already holds the primary key's name, so the new table is refused after the drop.
    test::exec(db.conn, "CREATE TABLE pk_t609student (x int)");
    // The lock table the making queues on is the one thing a refused replacement may leave new.
    ASSERT_TRUE(ensureServerLockTable(db.conn).ok());
    const std::string before = test::schemaSnapshot(db.conn);

    Status s = schema::createServerTable("T609STUDENT", db.conn, QString(), schema::ExistingTable::Replace);
    EXPECT_FALSE(s.ok());
    // The snapshot covers both tables, t609student with one row and pk_t609student with none. It
    // can only match if the drop was undone together with the refused creation.
    EXPECT_EQ(test::schemaSnapshot(db.conn), before);
    EXPECT_EQ(scalar(db.conn, "SELECT stid FROM t609student WHERE id = 41").toString(), "old");
    // The connection is usable afterwards: the failed batch left no transaction open.
    EXPECT_EQ(db.conn.transactionDepth(), 0);
    // Making a different table, whose names do not collide, shows that the same connection still
    // accepts work.
    EXPECT_TRUE(
        schema::createServerTable("T000MASTER", db.conn, QString(), schema::ExistingTable::Keep).ok());
}

// Each of the ten pairs is tried with Keep and with Replace, 20 calls in all. Replace matters most
// for "SENTINEL", which folds to the name of a table that exists and could be dropped.
TEST_F(CreateSQLTablesTest, UnknownOrHostileNamesAreRefusedBeforeAnythingIsSent)
{
    test::exec(db.conn, "CREATE TABLE sentinel (x int)");
    const std::string before = test::relations(db.conn);
    struct Case
    {
        const char* base;
        const char* suffix;
    };
    const Case cases[] = {
        {"tbldata", ""},  // base names are matched in their exact case
        {"TBLDATA ", ""}, // and exactly
        {"", ""},         // no base name
        {"SENTINEL", ""}, // a table that is not one of the eleven
        {"TBLDATA", "_1; DROP TABLE sentinel; --"},
        {"TBLDATA", "_1\"; DROP TABLE sentinel; --"},
        {"TBLDATA", "_1'x"},
        {"TBLDATA", "_1 2"},
        {"TBLDATA", "_1.sentinel"},
        {"TBLDATA", "_1234001(5)\n"},
    };
    for (const Case& c : cases) {
        // Names the pair in a failure message, since all the calls share one EXPECT_FALSE.
        SCOPED_TRACE(std::string(c.base) + " + " + c.suffix);
        for (bool drop : {false, true})
            EXPECT_FALSE(
                schema::createServerTable(c.base, db.conn, c.suffix,
                                          drop ? schema::ExistingTable::Replace : schema::ExistingTable::Keep)
                    .ok());
    }
    // The other entry points take a suffix, a number, a table name or a column name, and each must
    // refuse text that is not a plain name.
    EXPECT_FALSE(schema::createReadDataTables("_1; DROP TABLE sentinel", db.conn).ok());
    EXPECT_FALSE(schema::createOnlineTestDataTables(-3, db.conn, true).ok()) << "\"_-3\" is no table name";
    EXPECT_FALSE(schema::serverTableExists("sentinel; DROP TABLE sentinel", db.conn).ok());
    EXPECT_FALSE(schema::syncIdentity(db.conn, "sentinel", "x); DROP TABLE sentinel; --").ok());
    // One comparison after all the calls is enough: a dropped sentinel would be missing from the
    // list and a table made by mistake would be added to it.
    EXPECT_EQ(test::relations(db.conn), before);
}

TEST_F(CreateSQLTablesTest, NamesTheServerWouldShortenAreRefused)
{
    // The server keeps 63 characters of a name. One more than 53 characters of
    // table name would cut "IX_" + name + "_UNIQUE" short.
    const std::string before = test::relations(db.conn);
    // "TBLDATA" has 7 characters, the underscore 1 and the digits 46, together 54. "IX_" and
    // "_UNIQUE" add 10, which makes 64, one over the limit.
    EXPECT_FALSE(
        schema::createServerTable("TBLDATA", db.conn, "_" + QString(46, '7'), schema::ExistingTable::Keep)
            .ok());
    EXPECT_EQ(test::relations(db.conn), before);

    // One digit fewer gives 53 characters and a longest name of exactly 63, which must be
    // accepted.
    const QString suffix = "_" + QString(45, '7');
    ASSERT_EQ(("TBLDATA" + suffix).size(), 53);
    Status s = schema::createServerTable("TBLDATA", db.conn, suffix, schema::ExistingTable::Keep);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    // The names of keys and indexes are part of the shape, so one that was cut short would show
    // here.
    EXPECT_EQ(test::tableShape(db.conn, "TBLDATA" + suffix),
              test::expectedShape(test::expectedTable("TBLDATA"), "TBLDATA" + suffix));
}

// Uses TEST without the fixture because it needs no PostgreSQL schema.
TEST(ServerTablesConnection, OnlyAnOpenServerConnectionIsAccepted)
{
    // An SQLite file: the definitions are the server's, nothing is made there.
    test::EngineDatabase file(SqlEngine::Sqlite);
    ASSERT_TRUE(file.conn.isOpen()) << file.error.toStdString();
    EXPECT_FALSE(
        schema::createServerTable("T000MASTER", file.conn, QString(), schema::ExistingTable::Keep).ok());
    EXPECT_FALSE(schema::createReadDataTables("_1", file.conn).ok());
    EXPECT_FALSE(schema::createOnlineTestDataTables(0, file.conn, true).ok());
    EXPECT_FALSE(schema::createOnlineTestBaseTables(file.conn).ok());
    // sqlite_master lists whatever an SQLite file contains, so a count of 0 shows that none of the
    // refused calls left a table behind.
    auto rs = database().query("SELECT COUNT(*) FROM sqlite_master", file.conn);
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs->value(0).toInt(), 0);

    // Never opened, so the calls must return an error instead of trying to use it.
    Connection none;
    EXPECT_FALSE(schema::createServerTable("T000MASTER", none, QString(), schema::ExistingTable::Keep).ok());
    EXPECT_FALSE(schema::serverTableExists("T000MASTER", none).ok());
}

TEST_F(CreateSQLTablesTest, ExistenceTestFindsTablesAndViewsButNotIndexes)
{
    // The two names differ only in "(5)". The first is stored in its exact case, the second folded
    // to lower case, so both can exist side by side.
    ASSERT_TRUE(
        schema::createServerTable("TBLDATA", db.conn, "_1234001(5)", schema::ExistingTable::Keep).ok());
    ASSERT_TRUE(schema::createServerTable("TBLDATA", db.conn, "_1234001", schema::ExistingTable::Keep).ok());
    test::exec(db.conn, "CREATE VIEW v603 AS SELECT 1 AS x");
    struct Case
    {
        const char* name;
        bool exists;
    };
    // Plain names are found in either case, so "V603" finds the view v603. With parentheses the
    // case must match, which is why "tbldata_1234001(5)" is absent. The last two have the form of
    // key and index names, which must not count as tables.
    const Case cases[] = {
        {"TBLDATA_1234001(5)", true},  {"TBLDATA_1234001", true},         {"tbldata_1234001", true},
        {"tbldata_1234001(5)", false}, {"TBLDATA_1234001(6)", false},     {"V603", true},
        {"PK_TBLDATA_1234001", false}, {"IX_TBLDATA_1234001_C1N", false},
    };
    for (const Case& c : cases) {
        auto r = schema::serverTableExists(c.name, db.conn);
        // Asserted first because *r has a value only when the call succeeded.
        ASSERT_TRUE(r.ok()) << c.name;
        EXPECT_EQ(*r, c.exists) << c.name;
    }
}

TEST_F(CreateSQLTablesTest, LaterStatementsFindTheTablesUnderTheirNames)
{
    // The callers write the names in brackets, in the program's spelling.
    ASSERT_TRUE(
        schema::createServerTable("T000MASTER", db.conn, QString(), schema::ExistingTable::Keep).ok());
    ASSERT_TRUE(
        schema::createServerTable("T609STUDENT", db.conn, QString(), schema::ExistingTable::Keep).ok());
    // The table is still empty, so this checks that the bracketed name and the ? parameter are
    // accepted, not that a row goes away.
    EXPECT_TRUE(
        database().execute("DELETE FROM [T000MASTER] WHERE MSTID=611 AND CRIT1=?", db.conn, {5}).ok());
    EXPECT_TRUE(database()
                    .execute("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4, CRIT5, "
                             "DESCR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             db.conn, {1, "A", 611, 5, 0, 0, "x", "y", "long text"})
                    .ok());
    // T000MASTER has no primary key: the same ID and MSTID again is accepted.
    EXPECT_TRUE(
        database().execute("INSERT INTO [T000MASTER] (ID, MSTID) VALUES (?, ?)", db.conn, {1, 611}).ok());
    // Counts the full row and the short one, which share ID 1 and MSTID 611.
    EXPECT_EQ(scalar(db.conn, "SELECT COUNT(*) FROM t000master WHERE id = 1 AND mstid = 611").toInt(), 2);
    // Defaults fill what an insert leaves out.
    EXPECT_EQ(scalar(db.conn, "SELECT crit1 + crit2 + crit3 FROM t000master WHERE name IS NULL").toDouble(),
              0.0);

    // The candidate export: empty the table, insert without ID; the server numbers from 1.
    EXPECT_TRUE(database().execute("TRUNCATE TABLE T609STUDENT", db.conn).ok());
    // STID and NAME are given but no ID, so the numbers must come from the identity column.
    for (const char* id : {"S1", "S2"})
        ASSERT_TRUE(database()
                        .execute("INSERT INTO [T609STUDENT] (STID, NAME) VALUES (?, ?)", db.conn, {id, "N"})
                        .ok());
    // Each number is read together with its STID, so a wrong start or a swapped order would change
    // the text. The insert after it is one character too long, which PostgreSQL refuses instead of
    // cutting the text.
    EXPECT_EQ(
        scalar(db.conn, "SELECT string_agg(id || '=' || stid, ',' ORDER BY id) FROM t609student").toString(),
        "1=S1,2=S2");
    // Texts of T609STUDENT are 50 characters wide.
    EXPECT_FALSE(
        database()
            .execute("INSERT INTO T609STUDENT (STID, NAME) VALUES (?, ?)", db.conn, {"S3", QString(51, 'n')})
            .ok());
}

} // namespace
