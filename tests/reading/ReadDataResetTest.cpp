/*
 * Checks which store of read data a reset request leads to, and what is left after the deletion.
 * Each reset takes two steps: locateReadData picks the store from the request's scope, and
 * deleteReadData gets that store together with the same request. This is run against separate
 * SQLite value files, the shared data database and a server where a store is three tables with a
 * common suffix. The stores are filled by plain SQL and counted again afterwards. Tests that use
 * the data database must let go of the run state's connection at their end, because that state
 * outlives them.
 */
#include "reading/ReadDataReset.h"
#include "BatchSheetFiles.h"
#include "core/Database.h"
#include "support/PgServer.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace vendrel;

namespace {

// Hands back the English text whatever its number, so the messages can be compared word for word.
const TextLookup English = [](int, const QString& english) { return english; };

// A value database with reads (sheet, test, read number) and one picture row per read.
void makeValueDatabase(const QString& file, const std::vector<std::tuple<qint64, qint64, qint64>>& reads)
{
    Connection db = Connection::openSqlite(file, nullptr, true);
    ASSERT_TRUE(db.isOpen());
    Database& data = database();
    ASSERT_TRUE(
        data.execute("CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, C1N INTEGER, SHEETREADID INTEGER, "
                     "READVAL TEXT)",
                     db)
            .ok());
    ASSERT_TRUE(
        data.execute("CREATE TABLE TBLPHOTO (ID INTEGER, SHEETID INTEGER, STS TEXT, SHEETREADID INTEGER)", db)
            .ok());
    int id = 0;
    for (const auto& [sheet, test, read] : reads) {
        // Two value rows for each read keep the number of reads apart from the number of rows: a
        // deletion that counted rows would report twice the expected figure.
        for (int row = 0; row < 2; ++row)
            ASSERT_TRUE(
                data.execute("INSERT INTO TBLDATA VALUES (?,?,?,?,'A')", db, {++id, sheet, test, read}).ok());
        // The picture row takes the id of the read's second value row and holds the test number as
        // text. SHEETREADID is what ties it to the read.
        ASSERT_TRUE(data.execute("INSERT INTO TBLPHOTO VALUES (?,?,?,?)", db,
                                 {id, sheet, QString::number(test), read})
                        .ok());
    }
}

// A failed query or an empty result gives -1, so a missing table can never pass for an empty one.
qint64 countOf(const QString& sql, const Connection& db)
{
    auto rs = database().query(sql, db);
    return rs && !rs->eof() ? rs->value(0).toLongLong() : -1;
}

ReadDataResetRequest byTest(qint64 sheetId, qint64 testId, int seriesDigits = 1)
{
    ReadDataResetRequest request;
    request.scope = ResetScope::Test;
    // The entry has the form the reset list offers, number, dash and name, as in "1234-MATHS". The
    // error messages repeat this text in brackets.
    request.entry = {QString::number(testId) + "-MATHS", sheetId};
    request.seriesDigits = seriesDigits;
    return request;
}

class ReadDataResetFiles : public ::testing::Test
{
protected:
    // The path ends in a slash, so the tests append file names to it directly. Every test gets a
    // new program folder and finds no store of an earlier one.
    void SetUp() override { data = program.path() + "DATA/"; }
    test::TempProgramFolder program;
    QString data;
};

} // namespace

TEST_F(ReadDataResetFiles, TheStoreOfATestIsFoundByItsSeriesDigits)
{
    struct Case
    {
        qint64 test;
        int digits;
        const char* seriesFile;
    };
    // The setting is the number of digits dropped from the end of the test number. With two digits
    // 1234 / 100 gives series 12, with one digit 1234 / 10 gives 123, and 7 / 10 gives 0, which is
    // still a series with a file of its own.
    for (const Case& c : {Case{1234, 2, "OMRVALUE_5_12.mdb"}, Case{1234, 1, "OMRVALUE_5_123.mdb"},
                          Case{7, 1, "OMRVALUE_5_0.mdb"}}) {
        SCOPED_TRACE(c.seriesFile);
        makeValueDatabase(data + c.seriesFile, {{5, c.test, 1}});
        auto store =
            locateReadData(byTest(5, c.test, c.digits), ReadStoreKind::ValueDatabases, data, {}, English);
        ASSERT_TRUE(store.ok()) << store.error().description.toStdString();
        EXPECT_EQ(store->databaseFile, data + c.seriesFile);
        // A series file can hold other tests too, so the store is marked for deletion by rows and
        // not as a whole.
        EXPECT_TRUE(store->testRowsOnly);
        // Each case must leave the folder empty: the lookup after the loop expects that no store
        // of sheet 5 is left.
        QFile::remove(data + c.seriesFile);
    }
    auto missing = locateReadData(byTest(5, 1234), ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().description, "READ DATA NOT FOUND FOR TEST [1234-MATHS]!");

    // The test's own store comes before the series' and the sheet's.
    makeValueDatabase(data + "OMRVALUE_5.mdb", {{5, 1234, 1}});
    makeValueDatabase(data + "OMRVALUE_5(1234).mdb", {{5, 1234, 1}});
    auto own = locateReadData(byTest(5, 1234), ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->databaseFile, data + "OMRVALUE_5(1234).mdb");
}

TEST_F(ReadDataResetFiles, OnlyTheTestsReadsGoAndAnEmptiedFileIsDeleted)
{
    // A sheet store shared by two tests keeps the other test's reads.
    makeValueDatabase(data + "OMRVALUE_5.mdb", {{5, 1234, 1}, {5, 1234, 2}, {5, 99, 3}});
    auto store = locateReadData(byTest(5, 1234), ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(store.ok());
    auto deleted = deleteReadData(*store, byTest(5, 1234), {});
    ASSERT_TRUE(deleted.ok()) << deleted.error().description.toStdString();
    // The result counts reads: reads 1 and 2 of test 1234 are two, though four value rows went
    // with them.
    EXPECT_EQ(*deleted, 2);
    {
        Connection db = Connection::openSqlite(data + "OMRVALUE_5.mdb");
        // Test 99 keeps its one read, which is two value rows and one picture row.
        EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA WHERE C1N=99", db), 2);
        EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA WHERE C1N=1234", db), 0);
        EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLPHOTO", db), 1);
    }

    // The last test of a file: the file goes.
    makeValueDatabase(data + "OMRVALUE_5(1234).mdb", {{5, 1234, 1}});
    // OMRVALUE_5.mdb is still there with the reads of test 99, yet the test's own file is the one
    // found.
    store = locateReadData(byTest(5, 1234), ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(deleteReadData(*store, byTest(5, 1234), {}).ok());
    EXPECT_FALSE(QFile::exists(data + "OMRVALUE_5(1234).mdb"));

    // A file another station holds open stays, emptied.
    makeValueDatabase(data + "OMRVALUE_6.mdb", {{6, 1, 1}});
    // This connection is opened before the reset and kept across it. The deletion must still
    // report success, with the rows gone and the file left in place.
    Connection otherStation = Connection::openSqlite(data + "OMRVALUE_6.mdb");
    ReadDataResetRequest sheet;
    sheet.scope = ResetScope::Sheet;
    sheet.entry = {"6-FORM", 6};
    store = locateReadData(sheet, ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(store.ok());
    auto held = deleteReadData(*store, sheet, {});
    ASSERT_TRUE(held.ok()) << held.error().description.toStdString();
    EXPECT_TRUE(QFile::exists(data + "OMRVALUE_6.mdb"));
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA", otherStation), 0);
    // Assigning an empty connection lets go of the file.
    otherStation = Connection();
    store = locateReadData(sheet, ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(store.ok()); // found again: the file is still there
}

// By series the series' file goes whole, every test's reads in it; a file
// of the choice that will not open is named, with nothing more in the message.
TEST_F(ReadDataResetFiles, ASeriesFileGoesWholeAndOneThatWillNotOpenIsNamed)
{
    ReadDataResetRequest series;
    series.scope = ResetScope::Series;
    // A series entry names the series first and the sheet after the dash: series 12 on sheet 5.
    series.entry = {"12-5", 5};
    makeValueDatabase(data + "OMRVALUE_5_12.mdb", {{5, 1201, 1}, {5, 1202, 2}});
    auto store = locateReadData(series, ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(store.ok()) << store.error().description.toStdString();
    EXPECT_EQ(store->databaseFile, data + "OMRVALUE_5_12.mdb");
    auto deleted = deleteReadData(*store, series, {});
    ASSERT_TRUE(deleted.ok()) << deleted.error().description.toStdString();
    // One read each of tests 1201 and 1202, so both tests of the series are counted.
    EXPECT_EQ(*deleted, 2);
    EXPECT_FALSE(QFile::exists(data + "OMRVALUE_5_12.mdb"));

    // A folder under the file's name exists but cannot be opened as a database. It can be made
    // because the file of that name was deleted just before. Locating the store goes by existence
    // and still succeeds; the failure comes from deleteReadData, which has to open it.
    ASSERT_TRUE(QDir().mkpath(data + "OMRVALUE_5_12.mdb")); // there, but no database
    store = locateReadData(series, ReadStoreKind::ValueDatabases, data, {}, English);
    ASSERT_TRUE(store.ok());
    auto refused = deleteReadData(*store, series, {});
    ASSERT_FALSE(refused.ok());
    // A single carriage return, without a line feed, parts the message from the path.
    EXPECT_EQ(refused.error().description,
              "UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r" + data + "OMRVALUE_5_12.mdb");
}

TEST_F(ReadDataResetFiles, StationModeDeletesOnlyTheChosenSheetOrSeries)
{
    Connection db;
    test::makeDataDatabase(data + "DBOMR12.mdb", {}, db);
    // A fatal failure inside the helper ends just the helper, so the test has to leave by itself.
    if (HasFatalFailure()) return;
    Database& d = database();
    // Tests 121 and 122 have type 12 and test 131 has type 13, so series 12 takes in two of the
    // three.
    for (const auto& [id, type] :
         std::vector<std::pair<int, const char*>>{{121, "12"}, {122, "12"}, {131, "13"}})
        ASSERT_TRUE(d.execute("INSERT INTO T605TEST (EXID, EXNAME, EXTYPE) VALUES (?,?,?)", db,
                              {id, QStringLiteral("T%1").arg(id), type})
                        .ok());
    // The counts below are taken over the whole table, so rows that came with the new database
    // must go first.
    ASSERT_TRUE(d.execute("DELETE FROM TBLDATA", db).ok());
    ASSERT_TRUE(
        d.execute("CREATE TABLE TBLPHOTO (ID INTEGER, SHEETID INTEGER, STS TEXT, SHEETREADID INTEGER)", db)
            .ok());
    int id = 0;
    // Each read has a single row here, so counts of rows and reads agree. Test 121 was read on
    // sheets 5 and 6: a deletion by series that left out the sheet would also take read 4.
    for (const auto& [sheet, test, read] :
         std::vector<std::tuple<int, int, int>>{{5, 121, 1}, {5, 122, 2}, {5, 131, 3}, {6, 121, 4}}) {
        ASSERT_TRUE(d.execute("INSERT INTO TBLDATA (ID,SHEETID,C1N,SHEETREADID) VALUES (?,?,?,?)", db,
                              {++id, sheet, test, read})
                        .ok());
        ASSERT_TRUE(d.execute("INSERT INTO TBLPHOTO (ID,SHEETID,STS,SHEETREADID) VALUES (?,?,?,?)", db,
                              {id, sheet, QString::number(test), read})
                        .ok());
    }
    ReadDataResetRequest series;
    series.scope = ResetScope::Series;
    series.entry = {"12-5", 5};
    // The data database needs no connection to be located; the open one is handed over with the
    // deletion.
    auto store = locateReadData(series, ReadStoreKind::DataDatabase, data, {}, English);
    ASSERT_TRUE(store.ok());
    auto deleted = deleteReadData(*store, series, db);
    ASSERT_TRUE(deleted.ok()) << deleted.error().description.toStdString();
    EXPECT_EQ(*deleted, 2);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA", db), 2); // test 131 and sheet 6 stay
    // Reads 3 and 4 keep their pictures, and the full count on the next line shows that no other
    // picture is left.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLPHOTO WHERE SHEETREADID IN (3,4)", db), 2);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLPHOTO", db), 2);

    ReadDataResetRequest sheet;
    sheet.scope = ResetScope::Sheet;
    sheet.entry = {"5-FORM", 5};
    store = locateReadData(sheet, ReadStoreKind::DataDatabase, data, {}, English);
    ASSERT_TRUE(deleteReadData(*store, sheet, db).ok());
    // Of sheet 5 only read 3 was left, so read 4 on sheet 6 is the one that remains.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA", db), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA WHERE SHEETID=6", db), 1);

    // By test the test's reads of the sheet go from the data database, with
    // their pictures, and the data database stays.
    store = locateReadData(byTest(6, 121), ReadStoreKind::DataDatabase, data, {}, English);
    ASSERT_TRUE(store.ok());
    deleted = deleteReadData(*store, byTest(6, 121), db);
    ASSERT_TRUE(deleted.ok()) << deleted.error().description.toStdString();
    EXPECT_EQ(*deleted, 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLDATA", db), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM TBLPHOTO", db), 0);
    // Unlike a value file, this one must outlive its last read, since it also holds the tests and
    // their answers.
    EXPECT_TRUE(QFile::exists(data + "DBOMR12.mdb"));
    // The run state lives on after this test, so its connection is dropped before the program
    // folder goes.
    runState().dataConnection = Connection();
}

TEST_F(ReadDataResetFiles, ResetListsOfferTestsSeriesAndSheets)
{
    Connection db;
    test::makeDataDatabase(data + "DBOMR12.mdb", {}, db);
    if (HasFatalFailure()) return;
    Database& d = database();
    // Answer rows that came with the new database would add entries of their own to the lists
    // checked below.
    ASSERT_TRUE(d.execute("DELETE FROM T603ANSWER", db).ok());
    // The test without a type has to appear among the tests but must not give a series.
    for (const auto& [id, name, type] : std::vector<std::tuple<int, const char*, const char*>>{
             {121, "MATHS", "12"}, {131, "PHYSICS", "13"}, {9, "DRAFT", ""}}) {
        ASSERT_TRUE(
            d.execute("INSERT INTO T605TEST (EXID, EXNAME, EXTYPE) VALUES (?,?,?)", db, {id, name, type})
                .ok());
        ASSERT_TRUE(
            d.execute("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (?,?,'Info1')", db, {id, 231})
                .ok());
    }
    auto tests = readDataResetList(db, ResetScope::Test, "1000");
    ASSERT_TRUE(tests.ok()) << tests.error().description.toStdString();
    ASSERT_EQ(tests->size(), 3u);
    EXPECT_EQ((*tests)[0].text, "131-PHYSICS");
    // The order is 131, 121, 9, falling by number. Sorted as text, 9 would come first.
    EXPECT_EQ((*tests)[2].text, "9-DRAFT");
    EXPECT_EQ((*tests)[0].sheetId, 231);

    auto series = readDataResetList(db, ResetScope::Series, "1000");
    ASSERT_TRUE(series.ok()) << series.error().description.toStdString();
    // Types 12 and 13 give one series each, and the test with the empty type adds none.
    ASSERT_EQ(series->size(), 2u);
    EXPECT_EQ((*series)[0].text, "13-231");
    EXPECT_EQ((*series)[1].text, "12-231");

    auto sheets = readDataResetList(db, ResetScope::Sheet, "1000");
    ASSERT_TRUE(sheets.ok()) << sheets.error().description.toStdString();
    for (const ResetListEntry& entry : *sheets) {
        // The sheet number is filled up to seven digits before its first four are compared: 231
        // becomes 0000231 and so begins with 0000.
        const QString seven = QStringLiteral("%1").arg(entry.sheetId, 7, 10, QLatin1Char('0'));
        EXPECT_TRUE(QStringList({"0000", "0101", "0112", "1000"}).contains(seven.left(4))) << entry.sheetId;
    }
    runState().dataConnection = Connection();
}

TEST(ReadDataResetServer, TheServerStoreFollowsTheSeriesDigitsAndIsDroppedWhenEmpty)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder program;
    test::PgServer& pg = test::PgServer::instance();
    // A new database for this test, so the tables made below cannot clash with those of another.
    Connection server = pg.connect(pg.createDatabase());
    ASSERT_TRUE(server.isOpen());
    Database& d = database();
    // The first suffix is the store of series 12 on sheet 5, the second the own store of test 99.
    // The names stand in brackets because of the parentheses; Postgres does not know this way of
    // quoting, so execute has to translate it.
    for (const QString suffix : {"_5_12", "_5(99)"}) {
        ASSERT_TRUE(
            d.execute(QStringLiteral("CREATE TABLE [TBLDATA%1] (SRID INTEGER, TESTID INTEGER)").arg(suffix),
                      server)
                .ok());
        ASSERT_TRUE(
            d.execute(QStringLiteral("CREATE TABLE [TBLVALUES%1] (SRID INTEGER, VAL TEXT)").arg(suffix),
                      server)
                .ok());
        ASSERT_TRUE(
            d.execute(QStringLiteral("CREATE TABLE [TBLPHOTOS%1] (SRID INTEGER)").arg(suffix), server).ok());
    }
    // Only TBLDATA holds the test number. Values and pictures are tied to a test through SRID
    // alone, so the deletion must find the SRIDs before it removes the TBLDATA rows.
    for (const auto& [srid, test] : std::vector<std::pair<int, int>>{{1, 1234}, {2, 1234}, {3, 1250}}) {
        ASSERT_TRUE(d.execute("INSERT INTO [TBLDATA_5_12] VALUES (?,?)", server, {srid, test}).ok());
        ASSERT_TRUE(d.execute("INSERT INTO [TBLVALUES_5_12] VALUES (?,'A')", server, {srid}).ok());
        ASSERT_TRUE(d.execute("INSERT INTO [TBLPHOTOS_5_12] VALUES (?)", server, {srid}).ok());
    }
    // Two series digits: test 1234 belongs to series 12 on the server too.
    auto store = locateReadData(byTest(5, 1234, 2), ReadStoreKind::Server, {}, server, English);
    ASSERT_TRUE(store.ok()) << store.error().description.toStdString();
    EXPECT_EQ(store->sqlSuffix, "_5_12");
    auto deleted = deleteReadData(*store, byTest(5, 1234, 2), server);
    ASSERT_TRUE(deleted.ok()) << deleted.error().description.toStdString();
    EXPECT_EQ(*deleted, 2);
    // What stays is SRID 3, the read of test 1250, in the values as in the pictures.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM [TBLVALUES_5_12]", server), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM [TBLPHOTOS_5_12]", server), 1);

    // The last test of the store: its three tables go.
    store = locateReadData(byTest(5, 1250, 2), ReadStoreKind::Server, {}, server, English);
    // 1250 / 100 is 12 as well, so this is the same store, now holding nothing but the read of
    // this test.
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(deleteReadData(*store, byTest(5, 1250, 2), server).ok());
    EXPECT_FALSE(d.tableExists("TBLDATA_5_12", server));
    EXPECT_FALSE(d.tableExists("TBLPHOTOS_5_12", server));

    // A table name with parentheses works like any other.
    ReadDataResetRequest own = byTest(5, 99, 2);
    // 99 / 100 is 0 and there is no store _5_0, but the test has a store of its own. No row was
    // ever put into it: a store without reads is still found and dropped.
    store = locateReadData(own, ReadStoreKind::Server, {}, server, English);
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store->sqlSuffix, "_5(99)");
    ASSERT_TRUE(deleteReadData(*store, own, server).ok());
    EXPECT_FALSE(d.tableExists("TBLDATA_5(99)", server));

    // By series and by sheet the store's three tables go whole, rows and
    // all; a second reset right after finds no read data.
    ReadDataResetRequest series;
    series.scope = ResetScope::Series;
    series.entry = {"12-5", 5};
    ReadDataResetRequest sheet;
    sheet.scope = ResetScope::Sheet;
    sheet.entry = {"5-FORM", 5};
    // Each entry gives the request, the suffix expected for it and the message once the store is
    // gone. The _5_12 tables can be made again because the reset of test 1250 dropped them.
    for (const auto& [request, suffix, missing] :
         {std::tuple<ReadDataResetRequest, QString, QString>{series, "_5_12",
                                                             "READ DATA NOT FOUND FOR SERIES [12-5]!"},
          std::tuple<ReadDataResetRequest, QString, QString>{sheet, "_5",
                                                             "READ DATA NOT FOUND FOR SHEET [5-FORM]!"}}) {
        SCOPED_TRACE(suffix.toStdString());
        // The same columns will do for all three tables, since a whole store is dropped without
        // picking rows by test.
        for (const char* base : {"TBLDATA", "TBLVALUES", "TBLPHOTOS"})
            ASSERT_TRUE(
                d.execute(
                     QStringLiteral("CREATE TABLE [%1%2] (SRID INTEGER, TESTID INTEGER)").arg(base, suffix),
                     server)
                    .ok());
        ASSERT_TRUE(d.execute("INSERT INTO [TBLDATA" + suffix + "] VALUES (1,1201),(2,1202)", server).ok());
        store = locateReadData(request, ReadStoreKind::Server, {}, server, English);
        ASSERT_TRUE(store.ok()) << store.error().description.toStdString();
        EXPECT_EQ(store->sqlSuffix, suffix);
        auto gone = deleteReadData(*store, request, server);
        ASSERT_TRUE(gone.ok()) << gone.error().description.toStdString();
        // The number of reads is returned although the tables are gone, so it has to be taken
        // before they are dropped.
        EXPECT_EQ(*gone, 2);
        for (const char* base : {"TBLDATA", "TBLVALUES", "TBLPHOTOS"})
            EXPECT_FALSE(d.tableExists(QString::fromLatin1(base) + suffix, server)) << base;
        // A server store exists as long as its tables do, so a repeated reset already ends at the
        // lookup and never reaches a deletion.
        auto again = locateReadData(request, ReadStoreKind::Server, {}, server, English);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error().description, missing);
    }
}
