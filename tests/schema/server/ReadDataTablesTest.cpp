/*
 * Checks on a PostgreSQL server the tables for read forms and online test data: their names, keys,
 * defaults and numbering, and what happens when they exist already or cannot be made. The tests
 * create tables for a suffix or test number, write rows as a station would, and read the result
 * back from the tables or the server's catalog. The two creators differ on a refusal:
 * createReadDataTables goes on with its other tables and still reports failure, while
 * createOnlineTestDataTables stops. The last test runs two connections in parallel threads, so it
 * uses a database of its own instead of the fixture.
 */
#include "ServerCatalog.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include "support/PgServer.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace vendrel;
using test::scalar;

namespace {

// The helper exec returns the Status instead of judging it, so a test can also expect a refusal.
// Its statements may put names in brackets, as SQL Server does; the queries that read back use
// PostgreSQL's double quotes.
class ReadDataTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        ASSERT_TRUE(db.ok()) << db.error.toStdString();
    }
    Status exec(const QString& sql, const QVariantList& params = {})
    {
        return database().execute(sql, db.conn, params);
    }
    test::ServerSchema db;
};

// The names of a table's keys and indexes as the server holds them, sorted.
std::string indexNames(const Connection& conn, const QString& tableLike)
{
    // The name is a LIKE pattern: it respects case, and "t600%" takes in several tables at once.
    // The lookup is limited to the current schema because the catalog lists the relations of all
    // schemas. A failed query gives an empty text, which no caller expects.
    QStringList out;
    auto rs = database().query(
        "SELECT c.relname FROM pg_class c JOIN pg_index x ON x.indexrelid = c.oid "
        "JOIN pg_class t ON t.oid = x.indrelid WHERE t.relname LIKE ? "
        "AND t.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
        "ORDER BY 1",
        conn, {tableLike});
    for (; rs.ok() && !rs->eof(); rs->moveNext())
        out << rs->value(0).toString();
    return out.join(", ").toStdString();
}

// The name of a column's default, kept as the column's comment.
QString defaultName(const Connection& conn, const QString& table, const QString& column)
{
    // The catalog compares names exactly as stored, so the caller passes the column in lower case
    // and the table in the case the server keeps. No row, a failed query and a column without a
    // comment all give an empty result.
    auto rs = database().query(
        "SELECT col_description(c.oid, a.attnum) FROM pg_class c JOIN pg_attribute a "
        "ON a.attrelid = c.oid WHERE c.relname = ? AND a.attname = ? "
        "AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())",
        conn, {table, column});
    return rs.ok() && !rs->eof() ? rs->value(0).toString() : QString();
}

TEST_F(ReadDataTablesTest, SheetAndTestSuffixNamesEveryObject)
{
    Status s = schema::createReadDataTables("_1234001(5)", db.conn);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    for (const char* t : {"TBLDATA_1234001(5)", "TBLPHOTOS_1234001(5)", "TBLVALUES_1234001(5)"}) {
        auto r = schema::serverTableExists(t, db.conn);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(*r) << t;
    }
    // Six names for one table: the primary key, the unique index and four plain indexes. The
    // parentheses in the suffix force quoted names, so the upper case survives.
    EXPECT_EQ(indexNames(db.conn, "TBLDATA_1234001(5)"),
              "IX_TBLDATA_1234001(5)_C1N, IX_TBLDATA_1234001(5)_DUPID, IX_TBLDATA_1234001(5)_FRMID, "
              "IX_TBLDATA_1234001(5)_SHID, IX_TBLDATA_1234001(5)_UNIQUE, PK_TBLDATA_1234001(5)");
    EXPECT_EQ(indexNames(db.conn, "TBLPHOTOS_1234001(5)"),
              "IX_TBLPHOTOS_1234001(5)_PTID, IX_TBLPHOTOS_1234001(5)_SRID, IX_TBLPHOTOS_1234001(5)_UNIQUE, "
              "PK_TBLPHOTOS_1234001(5)");
    EXPECT_EQ(indexNames(db.conn, "TBLVALUES_1234001(5)"),
              "IX_TBLVALUES_1234001(5)_BLKNM, IX_TBLVALUES_1234001(5)_QNO, IX_TBLVALUES_1234001(5)_SRID, "
              "IX_TBLVALUES_1234001(5)_UNIQUE, PK_TBLVALUES_1234001(5)");
    // TESTID and SRID have a tag that differs from the column, C1N and SID; RES has none, so its
    // default ends in the column's own name.
    EXPECT_EQ(defaultName(db.conn, "TBLDATA_1234001(5)", "testid"), "DF_TBLDATA_1234001(5)_C1N");
    EXPECT_EQ(defaultName(db.conn, "TBLPHOTOS_1234001(5)", "srid"), "DF_TBLPHOTOS_1234001(5)_SID");
    EXPECT_EQ(defaultName(db.conn, "TBLVALUES_1234001(5)", "res"), "DF_TBLVALUES_1234001(5)_RES");

    // Two suffixes side by side: the names of one never meet the other's.
    s = schema::createReadDataTables("_1234001", db.conn);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    // This suffix needs no quotes and the names come back in lower case. The pattern has no
    // wildcard at its end, so the tables of the longer suffix are not matched.
    EXPECT_EQ(indexNames(db.conn, "tbldata_1234001"),
              "ix_tbldata_1234001_c1n, ix_tbldata_1234001_dupid, ix_tbldata_1234001_frmid, "
              "ix_tbldata_1234001_shid, ix_tbldata_1234001_unique, pk_tbldata_1234001");
}

TEST_F(ReadDataTablesTest, StoringAFormUsesTheKeysAndDefaults)
{
    ASSERT_TRUE(schema::createReadDataTables("_1234001(5)", db.conn).ok());
    const QString data = "INSERT INTO [TBLDATA_1234001(5)] (SHID, FRMID, DUPID, TESTID, FILENM, READTIME) "
                         "VALUES (?, ?, ?, ?, ?, ?)";
    ASSERT_TRUE(exec(data, {1234001, "F1", 0, 5, "a.tif", "10:00"}).ok());
    // The new SRID, as the storage learns it.
    auto srid = scalar(db.conn, "SELECT MAX(srid) FROM \"TBLDATA_1234001(5)\" WHERE shid = 1234001 AND "
                                "frmid = 'F1' AND dupid = 0 AND testid = 5");
    // The four columns searched are those of the unique index, so at most one row fits and MAX
    // returns that row's number, here the first one given out.
    EXPECT_EQ(srid.toLongLong(), 1);

    struct Case
    {
        const char* what;
        QString sql;
        QVariantList params;
        bool accepted;
    };
    const QString values = "INSERT INTO [TBLVALUES_1234001(5)] (SRID, QNO, BLKNM, RVAL) VALUES (?, ?, ?, ?)";
    const QString photos = "INSERT INTO [TBLPHOTOS_1234001(5)] (SRID, PTID, PIC) VALUES (?, ?, ?)";
    // The order counts, since a case builds on the rows accepted before it. The second value for
    // Q1 of form 1 is refused although its QNO is 2, because the unique index covers SRID and
    // BLKNM only. No transaction is open, so a refused insert does not spoil the ones that follow.
    const Case cases[] = {
        {"same form again", data, {1234001, "F1", 0, 5, "b.tif", "10:01"}, false},
        {"read again as duplicate 1", data, {1234001, "F1", 1, 5, "b.tif", "10:01"}, true},
        {"same form for another test", data, {1234001, "F1", 0, 6, "c.tif", "10:02"}, true},
        {"first value of a block", values, {1, 1, "Q1", "A"}, true},
        {"same block of the form again", values, {1, 2, "Q1", "B"}, false},
        {"same block of another form", values, {2, 1, "Q1", "B"}, true},
        {"first picture", photos, {1, 0, QByteArray("\x00\x01\xff", 3)}, true},
        {"same picture of the form again", photos, {1, 0, QByteArray("x")}, false},
        {"next picture of the form", photos, {1, 1, QByteArray("y")}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exec(c.sql, c.params).ok(), c.accepted) << c.what;

    // A value written without RES and MRK gets 'X' and 0; a form without SHID, DUPID, TESTID gets 0.
    ASSERT_TRUE(exec("INSERT INTO [TBLVALUES_1234001(5)] (SRID, BLKNM) VALUES (?, ?)", {1, "Q2"}).ok());
    // Joining with a null gives null in SQL, so the expected text also proves that none of the
    // three columns was left null.
    EXPECT_EQ(scalar(db.conn, "SELECT res || '/' || mrk || '/' || qno FROM \"TBLVALUES_1234001(5)\" "
                              "WHERE blknm = 'Q2'")
                  .toString(),
              "X/0/0");
    ASSERT_TRUE(exec("INSERT INTO [TBLDATA_1234001(5)] (FRMID, FILENM, READTIME) VALUES (?, ?, ?)",
                     {"F9", "d.tif", "10:03"})
                    .ok());
    EXPECT_EQ(scalar(db.conn, "SELECT shid + dupid + testid FROM \"TBLDATA_1234001(5)\" WHERE frmid = 'F9'")
                  .toLongLong(),
              0);
    // The picture starts with a zero byte, so its length of 3 is given explicitly; read as a plain
    // C string it would be empty.
    EXPECT_EQ(scalar(db.conn, "SELECT pic FROM \"TBLPHOTOS_1234001(5)\" WHERE ptid = 0").toByteArray(),
              QByteArray("\x00\x01\xff", 3));
}

TEST_F(ReadDataTablesTest, ExistingTablesKeepTheirRows)
{
    ASSERT_TRUE(schema::createReadDataTables("_77", db.conn).ok());
    ASSERT_TRUE(exec("INSERT INTO TBLDATA_77 (FRMID, FILENM, READTIME) VALUES ('F', 'f', 't')").ok());
    ASSERT_TRUE(exec("INSERT INTO TBLVALUES_77 (SRID, BLKNM) VALUES (1, 'Q1')").ok());
    const std::string before = test::schemaSnapshot(db.conn);
    Status s = schema::createReadDataTables("_77", db.conn);
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(test::schemaSnapshot(db.conn), before);
}

TEST_F(ReadDataTablesTest, ARefusedTableDoesNotStopTheOtherTwo)
{
    // A relation holds the picture table's key name: that table alone is refused.
    test::exec(db.conn, "CREATE TABLE pk_tblphotos_9 (x int)");
    // Here the run goes on past the refusal. TBLVALUES_9 comes after the picture table and must
    // still exist, while the returned Status has to report the failure.
    Status s = schema::createReadDataTables("_9", db.conn);
    EXPECT_FALSE(s.ok());
    // Just the first entry spells out the pair; the bare braces after it take their type from that
    // one.
    for (auto [name, made] : {std::pair{"TBLDATA_9", true}, {"TBLPHOTOS_9", false}, {"TBLVALUES_9", true}}) {
        auto r = schema::serverTableExists(name, db.conn);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, made) << name;
    }
    EXPECT_EQ(db.conn.transactionDepth(), 0);
}

TEST_F(ReadDataTablesTest, CopiedRowsKeepTheirNumbersAndTheServerNumbersOnAfterThem)
{
    // The batch's tables and the sheet's tables have the same columns; the copy gives VLID.
    ASSERT_TRUE(schema::createReadDataTables("_B", db.conn).ok());
    ASSERT_TRUE(schema::createReadDataTables("_1234001(5)", db.conn).ok());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            exec("INSERT INTO TBLVALUES_B (SRID, BLKNM) VALUES (?, ?)", {7, QString("Q%1").arg(i)}).ok());
    ASSERT_TRUE(exec("DELETE FROM TBLVALUES_B WHERE BLKNM = 'Q0'").ok()); // numbers 2 and 3 remain
    {
        // The copy and the move of the counter are committed together, and the block ends the
        // guard before the next insert tests the result.
        TransactionGuard tx(db.conn);
        ASSERT_TRUE(exec("INSERT INTO [TBLVALUES_1234001(5)] (VLID, SRID, QNO, BLKNM, RVAL, RES, MRK) "
                         "SELECT VLID, SRID, QNO, BLKNM, RVAL, RES, MRK FROM [TBLVALUES_B]")
                        .ok());
        // PostgreSQL does not advance an identity counter for numbers given in the insert. After 2
        // and 3 are copied the counter would still start at 1 and soon run into 2; the sync moves
        // it past the highest number, so the next row gets 4.
        ASSERT_TRUE(schema::syncIdentity(db.conn, "TBLVALUES_1234001(5)", "VLID").ok());
        ASSERT_TRUE(tx.commit());
    }
    ASSERT_TRUE(exec("INSERT INTO [TBLVALUES_1234001(5)] (SRID, BLKNM) VALUES (8, 'Q1')").ok())
        << "the next number must not collide with a copied one";
    EXPECT_EQ(
        scalar(db.conn, "SELECT string_agg(vlid::text, ',' ORDER BY vlid) FROM \"TBLVALUES_1234001(5)\"")
            .toString(),
        "2,3,4");

    // The counter never moves back: after the rows are deleted it goes on from where it stood.
    ASSERT_TRUE(exec("DELETE FROM [TBLVALUES_1234001(5)]").ok());
    // The table is empty now, so its highest number can no longer tell where to go on. The sync
    // must leave the counter alone, and the new row gets a number above 4, the last one used.
    ASSERT_TRUE(schema::syncIdentity(db.conn, "TBLVALUES_1234001(5)", "VLID").ok());
    ASSERT_TRUE(exec("INSERT INTO [TBLVALUES_1234001(5)] (SRID, BLKNM) VALUES (8, 'Q1')").ok());
    EXPECT_GT(scalar(db.conn, "SELECT vlid FROM \"TBLVALUES_1234001(5)\"").toLongLong(), 4);

    // An empty table's counter still starts at 1; a column without identity is refused.
    ASSERT_TRUE(schema::syncIdentity(db.conn, "TBLDATA_B", "SRID").ok());
    ASSERT_TRUE(exec("INSERT INTO TBLDATA_B (FRMID, FILENM, READTIME) VALUES ('F', 'f', 't')").ok());
    EXPECT_EQ(scalar(db.conn, "SELECT srid FROM tbldata_b").toLongLong(), 1);
    // SHID is a plain bigint with a default and has no counter to move, so the call must report an
    // error instead of passing silently.
    EXPECT_FALSE(schema::syncIdentity(db.conn, "TBLDATA_B", "SHID").ok());
}

TEST_F(ReadDataTablesTest, OnlineTestDataTablesOfATest)
{
    Status s = schema::createOnlineTestDataTables(7, db.conn, true);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    // The table is stored in lower case but the default's name is in upper case, because it is
    // kept as comment text, which the server does not fold.
    EXPECT_EQ(defaultName(db.conn, "t6004data_7", "shid"), "DF_T6004DATA_7_SHID");
    EXPECT_EQ(defaultName(db.conn, "t6005values_7", "qtime"), "DF_T6005VALUES_7_ATIME");
    EXPECT_EQ(defaultName(db.conn, "t6006photos_7", "ptid"), "DF_T6006PHOTOS_7_PID");
    // The pattern covers all three tables of test 7, so the list also shows that they have no
    // index besides their primary keys.
    EXPECT_EQ(indexNames(db.conn, "t600%"), "pk_t6004data_7, pk_t6005values_7, pk_t6006photos_7");

    // Without a test number and without pictures: two tables, no picture table.
    s = schema::createOnlineTestDataTables(0, db.conn, false);
    // Test number 0 gives the tables their plain names without a suffix, and the last argument,
    // false, leaves out the pictures.
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    QStringList made;
    for (const char* t : {"T6004DATA", "T6005VALUES", "T6006PHOTOS"})
        if (schema::serverTableExists(t, db.conn).valueOr(false)) made << t;
    EXPECT_EQ(made.join(", ").toStdString(), "T6004DATA, T6005VALUES");

    // Text columns with the default 0 hold the text "0".
    ASSERT_TRUE(exec("INSERT INTO T6005VALUES (SRID) VALUES (1)").ok());
    // RES has no default and stays null. Without coalesce that null would turn the whole joined
    // text into null.
    EXPECT_EQ(
        scalar(db.conn, "SELECT blockid || '|' || qorder || '|' || coalesce(res, 'null') FROM t6005values")
            .toString(),
        "0|0|null");
}

TEST_F(ReadDataTablesTest, OnlineTestDataTablesStopAtTheFirstRefusal)
{
    // The name of the second table's key is taken. The first table must then remain and the third
    // must not be tried, unlike with the read-data tables.
    test::exec(db.conn, "CREATE TABLE pk_t6005values_3 (x int)");
    Status s = schema::createOnlineTestDataTables(3, db.conn, true);
    EXPECT_FALSE(s.ok());
    for (auto [name, made] :
         {std::pair{"T6004DATA_3", true}, {"T6005VALUES_3", false}, {"T6006PHOTOS_3", false}}) {
        auto r = schema::serverTableExists(name, db.conn);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, made) << name;
    }
    // The existing table is kept and the rest made once the obstacle is gone.
    test::exec(db.conn, "INSERT INTO t6004data_3 (frmid) VALUES ('kept')");
    test::exec(db.conn, "DROP TABLE pk_t6005values_3");
    // The same call finishes the work: it passes over T6004DATA_3 with its row and makes the two
    // tables still lacking.
    ASSERT_TRUE(schema::createOnlineTestDataTables(3, db.conn, true).ok());
    EXPECT_EQ(scalar(db.conn, "SELECT frmid FROM t6004data_3").toString(), "kept");
    EXPECT_TRUE(schema::serverTableExists("T6006PHOTOS_3", db.conn).valueOr(false));
}

} // namespace

namespace {

// Two stations reading the first sheets of new tests at the same moment:
// both make the tests' read-data tables, and neither fails because the other
// made them first. Each round is a new test, both stations starting at once.
TEST(ReadDataTablesRace, TwoStationsMakingATestsTablesAtOnceBothSucceed)
{
    VENDREL_REQUIRE_PG();
    // A separate database lets both threads connect to the same place and see each other's tables.
    const QString name = test::PgServer::instance().createDatabase("vtrace");
    ASSERT_FALSE(name.isEmpty());
    constexpr int rounds = 12;
    // A thread writes only to its own row of the array and the results are read after both joins,
    // so no lock is needed. An empty text means success.
    std::array<std::array<QString, rounds>, 2> failures;
    std::atomic<int> ready{0};
    const auto station = [&](int which) {
        const Connection db = test::PgServer::instance().connect(name);
        for (int round = 0; round < rounds; ++round) {
            // Both begin the round together.
            ready.fetch_add(1);
            // Each station adds 1 per round, so round 0 starts when the count reaches 2 and round
            // 1 when it reaches 4. Neither can run ahead, because the count for the next round
            // needs the other as well.
            while (ready.load() < 2 * (round + 1))
                std::this_thread::yield();
            const QString suffix = QStringLiteral("_231(%1)").arg(round + 1);
            // A station without a connection records an error for the round but keeps counting,
            // otherwise the other one would wait forever.
            const Status made = db.isOpen() ? schema::createReadDataTables(suffix, db)
                                            : Status(Error(-1, QStringLiteral("no connection")));
            if (!made) failures[which][round] = made.error().description;
        }
    };
    std::thread first(station, 0);
    std::thread second(station, 1);
    first.join();
    second.join();
    for (int which = 0; which < 2; ++which)
        for (int round = 0; round < rounds; ++round)
            EXPECT_TRUE(failures[which][round].isEmpty()) << "station " << which + 1 << ", test " << round + 1
                                                          << ": " << failures[which][round].toStdString();
    const Connection db = test::PgServer::instance().connect(name);
    // Twelve rounds with three tables each must leave 36. The pattern picks out names with
    // parentheses, which the server keeps in upper case.
    EXPECT_EQ(
        scalar(db, "SELECT COUNT(*) FROM pg_class WHERE relkind = 'r' AND relname LIKE 'TBL%(%)'").toInt(),
        3 * rounds);
}

} // namespace
