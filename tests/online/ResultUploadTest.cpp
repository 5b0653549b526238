// A calculated test on its way to the result server: the upload package
// built from the data and value databases, its chunked upload into
// T6010OMRDBUP on the test PostgreSQL server, the local clear afterwards,
// and the clearing of DUZ and COMBINE tests from the server.

#include "ResultFixture.h"
#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "core/ValueDatabaseFiles.h"
#include "online/ResultServer.h"
#include "online/UploadPackage.h"
#include "platform/zip/ZipArchive.h"
#include "schema/server/ServerTables.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// The calculated test in a data database of either kind.
class CalculatedTestData : protected DataDatabase
{
protected:
    explicit CalculatedTestData(SqlEngine engine) : DataDatabase(engine) {}

    // Kept out of the constructor because a fatal assertion needs a function returning void. It
    // ends only this function, so a caller with more to set up must ask HasFatalFailure.
    void prepare()
    {
        ASSERT_TRUE(ready()) << error.toStdString();
        addCalculatedTest(*this);
    }
    Result<online::UploadPackage> build(bool series = false, QList<qint64> tests = {1042})
    {
        return online::buildUploadPackage(db, {tests, series, 1, folder});
    }
    // The columns of a table of the data database, "NAME|type" of a file
    // (declared types), "NAME" of a server.
    QStringList dataColumns(const QString& table)
    {
        // PostgreSQL stores unquoted names in lower case, so the table is looked up lowered and
        // the columns are raised again to compare with the package. The order by position matters,
        // as the lists are compared entry by entry.
        if (db.isServer())
            return rowTexts(db,
                            "SELECT UPPER(column_name) FROM information_schema.columns WHERE table_name=? "
                            "ORDER BY ordinal_position",
                            {table.toLower()});
        return declaredColumns(db, table);
    }
    QStringList packageColumns(const Connection& mdb, const QString& table)
    {
        // The package is an SQLite file with declared types, which have no counterpart in the
        // server's list. For a server the type is cut off, so that "EXID|type" becomes "EXID".
        const QStringList declared = declaredColumns(mdb, table);
        if (!db.isServer()) return declared;
        QStringList names;
        for (const QString& column : declared)
            names << column.section('|', 0, 0);
        return names;
    }
    static QStringList declaredColumns(const Connection& c, const QString& table)
    {
        // One row a column in table order, the name and type joined by a bar.
        return rowTexts(c, QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table));
    }
};

// Runs each TEST_P once for every engine listed at the instantiation, with a newly filled data
// database each time.
class CalculatedTest : public ::testing::TestWithParam<SqlEngine>, protected CalculatedTestData
{
protected:
    CalculatedTest() : CalculatedTestData(GetParam()) {}
    void SetUp() override
    {
        // Only the PostgreSQL variant asks for the test server; the SQLite one does without it.
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        prepare();
    }
};

TEST_P(CalculatedTest, PackageHoldsTheTestItsKeyEveryCandidateAndTheFilesFirstReadRows)
{
    auto package = build();
    ASSERT_TRUE(package.ok()) << package.error().description.toStdString();
    EXPECT_EQ(package->tests, QList<qint64>{1042});
    ASSERT_TRUE(package->zipFailure.ok());
    EXPECT_EQ(package->databaseFile, folder + "OMR_UPLOAD_DATA.mdb");
    EXPECT_EQ(package->zipFile, folder + "OMR_UPLOAD_DATA.zip");
    // Nothing of the build is left beside the two files.
    EXPECT_EQ(QDir(folder).entryList({"OMR_UPLOAD_DATA*"}, QDir::Files),
              QStringList({"OMR_UPLOAD_DATA.mdb", "OMR_UPLOAD_DATA.zip"}));

    // The package is an SQLite file whichever engine holds the data, its .mdb name
    // notwithstanding.
    Connection mdb = Connection::openSqlite(package->databaseFile);
    ASSERT_TRUE(mdb.isOpen());
    EXPECT_EQ(rowTexts(mdb, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              QStringList({"T000MASTER", "T602QTYPE", "T603ANSWER", "T604LINKQ", "T605TEST", "T609STUDENT",
                           "TBLDATA_1042"}));
    // typeof looks at the stored value itself: RankPattern must arrive as the text 1, not as a
    // number.
    EXPECT_EQ(rowTexts(mdb, "SELECT EXID, EXNAME, RankPattern, typeof(RankPattern) FROM T605TEST"),
              QStringList{"1042|PHYSICS|1|text"});
    EXPECT_EQ(rowTexts(mdb, "SELECT EXID, BLOCKID, QTYPEID FROM T603ANSWER"),
              QStringList({"1042|Info|0", "1042|1|5", "1042|2|5", "1042|3|5"}));
    // The header row takes the built-in scheme 0; scheme 6 belongs to test 77 only.
    EXPECT_EQ(rowTexts(mdb, "SELECT QTYPEID FROM T602QTYPE"), QStringList({"0", "5"}));
    // The link of test 77, question 2 to 1, stays behind.
    EXPECT_EQ(rowTexts(mdb, "SELECT EXID, QNO, LQNO FROM T604LINKQ"), QStringList{"1042|3|1"});
    // Four names were entered, and only those that the key of 1042 uses go along: subject 1 and
    // topic 7, but not subject 2 or topic 8.
    EXPECT_EQ(rowTexts(mdb, "SELECT MSTID, ID FROM T000MASTER"), QStringList({"600|1", "603|7"}));
    EXPECT_EQ(rowTexts(mdb, "SELECT STID FROM T609STUDENT"), QStringList({"1001", "1002", "2001", "3001"}))
        << "every candidate of the installation, not only those who sat the test";
    // STN holds the copy number given to readSheet. The repeat of 1001 has 1 there and would show
    // up as 1042|1001|1 if it were copied.
    EXPECT_EQ(rowTexts(mdb, "SELECT DISTINCT C1N, FRMID, STN FROM TBLDATA_1042 ORDER BY FRMID"),
              QStringList({"1042|1001|0", "1042|1002|0", "77|2001|0"}))
        << "test 77's first rows of the shared value database go with their own test; the repeated sheet "
           "stays";
    // Two candidates with three questions each make 6. Header rows drop out by their STS of 0, and
    // test 77's rows have no C2S because that test was never calculated.
    EXPECT_EQ(rowTexts(mdb, "SELECT COUNT(*) FROM TBLDATA_1042 WHERE STS<>'0' AND C2S IS NOT NULL"),
              QStringList{"6"});

    // Columns (and from a data database file, declared types) are the installation's.
    QStringList testColumns = dataColumns("T605TEST");
    // RankPattern is the one column the package adds, and it comes last.
    testColumns << (db.isServer() ? "RankPattern" : "RankPattern|TEXT");
    EXPECT_EQ(packageColumns(mdb, "T605TEST"), testColumns);
    EXPECT_EQ(packageColumns(mdb, "T603ANSWER"), dataColumns("T603ANSWER"));
    Connection valueDb = Connection::openSqlite(folder + "OMRVALUE_231.mdb");
    // The rows' table keeps the layout of the value file on both engines, since that file is
    // SQLite in either case.
    EXPECT_EQ(declaredColumns(mdb, "TBLDATA_1042"), declaredColumns(valueDb, "TBLDATA"));
    valueDb.close();
    mdb.close();

    auto zip = ZipArchive::open(package->zipFile, ZipArchive::Mode::ReadOnly);
    ASSERT_TRUE(zip.ok());
    // The entry carries the bare file name, without the folder.
    EXPECT_EQ(zip->entryNames(), QStringList{"OMR_UPLOAD_DATA.mdb"});
}

// The series form differs from the full one in three ways checked here: a fixed list of columns,
// shifted numbers, and no rows of other tests.
TEST_P(CalculatedTest, SeriesPackageRenumbersTheRowsByTheFirstTest)
{
    auto package = build(true);
    ASSERT_TRUE(package.ok()) << package.error().description.toStdString();
    Connection mdb = Connection::openSqlite(package->databaseFile);
    EXPECT_EQ(rowTexts(mdb, "SELECT group_concat(name, ',') FROM pragma_table_info('TBLDATA_1042')"),
              QStringList{"ID,SHEETID,FRMID,STN,STS,C1N,C1S,C2N,C2S,C3N,C3S,FILENM,READTIME,BLKNM,READVAL,"
                          "SHEETREADID"});
    // Candidate 1001's first sheet: rows 101-104 of reading 11.
    EXPECT_EQ(
        rowTexts(mdb, "SELECT ID, C1N, SHEETREADID, BLKNM FROM TBLDATA_1042 WHERE FRMID='1001' ORDER BY ID"),
        QStringList({"1143|1042|1053|Info", "1144|1042|1053|1", "1145|1042|1053|2", "1146|1042|1053|3"}));
    // Filed under the first test, test 77's rows of the shared file would
    // become that test's own: they stay out.
    EXPECT_EQ(rowTexts(mdb, "SELECT DISTINCT FRMID FROM TBLDATA_1042 ORDER BY FRMID"),
              QStringList({"1001", "1002"}));
    mdb.close();
}

TEST_P(CalculatedTest, TestsWithoutCalculatedRowsAreRefusedAndNothingIsWritten)
{
    // Test 77 has read rows but was never calculated; test 555 has no key and so no value database.
    exec("INSERT INTO T605TEST (EXID,EXTYPE,EXNAME) VALUES (555,'0','EMPTY')");
    QFile earlier(folder + "OMR_UPLOAD_DATA.mdb");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier package");
    earlier.close();
    // Each unsuitable test is tried alone and then both together, so that neither hides the
    // other's case.
    for (const QList<qint64>& tests : {QList<qint64>{77}, QList<qint64>{555}, QList<qint64>{77, 555}}) {
        auto package = build(false, tests);
        ASSERT_FALSE(package.ok());
        EXPECT_EQ(package.error().number, online::NoCalculatedTestData);
        EXPECT_EQ(package.error().description, "CALCULATED TEST DATA NOT AVAILABLE FOR EXPORT!");
    }
    EXPECT_EQ(QDir(folder).entryList({"OMR_UPLOAD_DATA*"}, QDir::Files), QStringList{"OMR_UPLOAD_DATA.mdb"});
    // The size is still that of the text written above, so the file was not replaced.
    EXPECT_EQ(QFileInfo(folder + "OMR_UPLOAD_DATA.mdb").size(), 15);
    // In a mixed list the uncalculated tests are dropped without an error, and only 1042 comes
    // back.
    auto calculated = online::calculatedTests(db, folder, {77, 1042, 555});
    ASSERT_TRUE(calculated.ok());
    EXPECT_EQ(*calculated, QList<qint64>{1042});
}

TEST_P(CalculatedTest, FailedBuildLeavesWhatItWroteUntilTheNextBuild)
{
    // The series form names READTIME, which this value database lacks: the
    // build fails after the basic tables are in.
    Connection values = Connection::openSqlite(folder + "OMRVALUE_231.mdb");
    ASSERT_TRUE(values.isOpen());
    QSqlQuery q(values.database());
    // Only the value file is changed. The basic tables come from the data database, so they can
    // still be written before the failure.
    ASSERT_TRUE(q.exec("ALTER TABLE TBLDATA DROP COLUMN READTIME")) << q.lastError().text().toStdString();
    values.close();
    // This build also leaves a package and a zip in the folder, which the failing build then has
    // to clear away.
    ASSERT_TRUE(build().ok()) << "the full form copies whatever columns there are";
    auto package = build(true);
    ASSERT_FALSE(package.ok());
    EXPECT_TRUE(package.error().description.contains("READTIME"))
        << package.error().description.toStdString();
    // The earlier package and its zip went first; the half-built one stays
    // under the package's own name, nothing of the build beside it.
    EXPECT_EQ(QDir(folder).entryList({"OMR_UPLOAD_DATA*"}, QDir::Files), QStringList{"OMR_UPLOAD_DATA.mdb"});
    {
        Connection half = Connection::openSqlite(folder + "OMR_UPLOAD_DATA.mdb", nullptr, false, false);
        ASSERT_TRUE(half.isOpen());
        EXPECT_EQ(rowTexts(half, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
                  QStringList({"T000MASTER", "T602QTYPE", "T603ANSWER", "T604LINKQ", "T605TEST",
                               "T609STUDENT", "TBLDATA_1042"}));
        // The table for the rows is created before they are copied, so the failure leaves it there
        // but empty.
        EXPECT_EQ(rowTexts(half, "SELECT COUNT(*) FROM TBLDATA_1042"), QStringList{"0"});
        // Closed before the next build, because some systems refuse to replace a file that is
        // still open.
        half.close();
    }
    ASSERT_TRUE(build().ok()) << "the next build replaces it";
    EXPECT_EQ(QDir(folder).entryList({"OMR_UPLOAD_DATA*"}, QDir::Files),
              QStringList({"OMR_UPLOAD_DATA.mdb", "OMR_UPLOAD_DATA.zip"}));
}

// Goes through both endings of a clear: a value file that still holds another test's rows stays,
// and one without rows is deleted.
TEST_P(CalculatedTest, LocalClearRemovesOnlyTheTestAndAnEmptiedFile)
{
    // Test 1042 read also into its own value database, which then takes precedence.
    ASSERT_TRUE(QFile::copy(folder + "OMRVALUE_231.mdb", folder + "OMRVALUE_231(1042).mdb"));
    // Gives test 77 a result of its own; without it T601DATA would be empty afterwards and could
    // not show that other tests are spared.
    exec("INSERT INTO T601DATA (ID,EXID,SUBID,STID,MARK,QTYPEID) VALUES (900,77,1,'2001',3,6)");
    ASSERT_EQ(testValueDatabaseFile(db, folder, 1042).value(), folder + "OMRVALUE_231(1042).mdb");

    ASSERT_TRUE(online::clearLocalTestData(db, folder, 1042).ok());
    EXPECT_EQ(rowTexts(db, "SELECT DISTINCT EXID FROM T601DATA"), QStringList{"77"});
    EXPECT_TRUE(QFileInfo::exists(folder + "OMRVALUE_231(1042).mdb")) << "test 77's copied rows remain in it";

    Connection own = Connection::openSqlite(folder + "OMRVALUE_231(1042).mdb");
    ASSERT_TRUE(own.isOpen());
    EXPECT_EQ(rowTexts(own, "SELECT DISTINCT C1N FROM TBLDATA"), QStringList{"77"});
    // Removes test 77's rows by hand, so that the second clear meets a file with no rows at all.
    QSqlQuery(own.database()).exec("DELETE FROM TBLDATA");
    own.close();
    // Clearing a test that has nothing left still succeeds, and this time the file goes.
    ASSERT_TRUE(online::clearLocalTestData(db, folder, 1042).ok());
    EXPECT_FALSE(QFileInfo::exists(folder + "OMRVALUE_231(1042).mdb")) << "a value database left empty goes";
    EXPECT_TRUE(QFileInfo::exists(folder + "OMRVALUE_231.mdb"));
}

// The engine's name becomes the ending of each test's name, so a failure shows which engine it
// came from.
INSTANTIATE_TEST_SUITE_P(Engines, CalculatedTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// ---- The result server ----

class ResultServerTest : public ::testing::Test, protected CalculatedTestData
{
protected:
    // The installation's side is always SQLite here; only the result server is PostgreSQL.
    ResultServerTest() : CalculatedTestData(SqlEngine::Sqlite) {}
    void SetUp() override
    {
        prepare();
        // The assertions in prepare() return from prepare() alone, so without this line the set-up
        // would go on with half-filled data.
        if (HasFatalFailure()) return;
        VENDREL_REQUIRE_PG();
        // Each test gets an empty database, so row counts over whole tables start from nothing.
        server = PgServer::instance().connect(PgServer::instance().createDatabase("vtresult"));
        ASSERT_TRUE(server.isOpen());
    }

    QString fileOf(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Without the i / 7 term the bytes would repeat every 256, and chunks written in the wrong
        // order could pass unnoticed. With it, byte 0 is 0 while byte 256 is 36.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 7) & 0xFF);
        // The size is part of the name, so files of different sizes lie side by side in the
        // folder.
        const QString path = folder + QStringLiteral("upload_%1.zip").arg(size);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file object is closed as the function returns, so the bytes are written out before
        // the caller opens the path.
        return path;
    }

    Connection server;
};

// Records the chunk bar and label of an upload.
struct ChunkRecorder : ProgressObserver
{
    void progress(int done, int total, const QString& what) override
    {
        // The labels pile up, while bar and maximum keep only the last call's values.
        labels << what;
        bar = done;
        maximum = total;
    }
    QStringList labels;
    int bar = -1, maximum = -1;
};

TEST_F(ResultServerTest, FileGoesUpInChunksAndArrivesWhole)
{
    ASSERT_TRUE(online::prepareResultUploadTable(server).ok());
    ASSERT_TRUE(online::prepareResultUploadTable(server).ok()) << "a second check finds the table";
    const qint64 chunk = online::UploadChunkBytes;
    struct Case
    {
        qint64 size;
        QStringList labels;
    };
    // The total is the number of whole chunks plus 2: 100 bytes give 0 + 2 = 2, two chunks and 7
    // bytes give 4, three full chunks give 5.
    const Case cases[] = {
        {100, {"0/2", "1/2", "2/2"}},
        {2 * chunk + 7, {"0/4", "1/4", "2/4", "2/4", "3/4"}},
        {3 * chunk, {"0/5", "1/5", "2/5", "2/5", "3/5", "4/5"}}, // the remainder chunk is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = fileOf(c.size);
        ChunkRecorder chunks;
        auto row = online::uploadFileToResultServer(server, db, {1042, path}, &chunks);
        ASSERT_TRUE(row.ok()) << row.error().description.toStdString();
        QStringList expected;
        for (const QString& step : c.labels)
            expected << "Uploading Data...." + step;
        EXPECT_EQ(chunks.labels, expected);
        // The bar has to end full even where the last label lags behind, as with 3/4 in the second
        // case.
        EXPECT_EQ(chunks.bar, chunks.maximum);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QSqlQuery q(server.database());
        // The upload returns the OFID of its new row, so each case reads back exactly what it
        // wrote.
        ASSERT_TRUE(runQuery(q,
                             "SELECT EXID, EXNO, EXNM, FILENM, CTYPE, DLEN, DATA, UPDT IS NOT NULL FROM "
                             "T6010OMRDBUP WHERE OFID=?",
                             {*row}));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toLongLong(), 1042);
        EXPECT_EQ(q.value(1).toString(), "1042");
        // The name comes from the installation's data database; the caller passes only the number
        // and the path.
        EXPECT_EQ(q.value(2).toString(), "PHYSICS");
        EXPECT_EQ(q.value(3).toString(), QFileInfo(path).fileName());
        EXPECT_EQ(q.value(4).toString(), "application/zip");
        EXPECT_EQ(q.value(5).toLongLong(), c.size);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both contents on a mismatch.
        EXPECT_TRUE(q.value(6).toByteArray() == file.readAll()) << "DATA differs from the file";
        EXPECT_TRUE(q.value(7).toBool());
    }
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T6010OMRDBUP WHERE EXNO='1042'"), QStringList{"3"})
        << "each upload adds its own row";
}

TEST_F(ResultServerTest, FailedWriteLeavesNoRow)
{
    ASSERT_TRUE(online::prepareResultUploadTable(server).ok());
    // The server refuses the row once it grows past one chunk.
    QSqlQuery q(server.database());
    // The trigger acts on updates only and lets the first chunk pass. The upload thus fails when a
    // row has already been written, which is the case where something could be left behind.
    ASSERT_TRUE(
        q.exec("CREATE FUNCTION refuse_big() RETURNS trigger AS $$ BEGIN IF length(NEW.data) > 262144 "
               "THEN RAISE EXCEPTION 'disk full'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(
        q.exec("CREATE TRIGGER refuse_big BEFORE UPDATE ON T6010OMRDBUP FOR EACH ROW EXECUTE FUNCTION "
               "refuse_big()"));
    auto row = online::uploadFileToResultServer(server, db, {1042, fileOf(2 * online::UploadChunkBytes + 7)});
    ASSERT_FALSE(row.ok());
    EXPECT_TRUE(row.error().description.contains("disk full")) << row.error().description.toStdString();
    // A missing file and a test this installation does not know fail before anything is sent.
    EXPECT_FALSE(online::uploadFileToResultServer(server, db, {1042, folder + "missing.zip"}).ok());
    EXPECT_FALSE(online::uploadFileToResultServer(server, db, {4711, fileOf(100)}).ok());
    // The count covers all three failed uploads above.
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T6010OMRDBUP"), QStringList{"0"});
}

TEST_F(ResultServerTest, AnEmptyServerNameFallsBackToTheExchangeServer)
{
    PgServer& pg = PgServer::instance();
    const QString server127 = "127.0.0.1:" + QString::number(pg.port());
    const QString name = server.database().databaseName();

    // Setting 56 empty: its own reason, no login quoted.
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
    // A server name of blanks alone counts as empty, just like the null string used further down.
    online::ResultServerLogin none{"  ", "someone", "secret", "results"};
    auto missing = online::openResultServer(none, "REPOMR");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().description, "SQL SERVER CREDENTIALS ARE MISSING!");

    // Setting 56 naming a server: the result server is that one, and the
    // login comes back holding its values.
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, server127 + "," + pg.user() + ",," + name).ok());
    // The call writes the login it used back into this object. The user, password and database
    // given here belong to no server, so they must not be mixed with the server from setting 56.
    online::ResultServerLogin empty{QString(), "someone", "secret", "results"};
    auto fallback = online::openResultServer(empty, "REPOMR");
    ASSERT_TRUE(fallback.ok()) << fallback.error().description.toStdString();
    EXPECT_EQ(empty.server, server127);
    EXPECT_EQ(empty.user, pg.user());
    EXPECT_EQ(empty.database, name);
    fallback->close();

    // The server names the unknown role in its reason; the reason shown does not.
    online::ResultServerLogin stranger{server127, "nobody_here", "pw_Zq81", "results"};
    auto refused = online::openResultServer(stranger, "REPOMR");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().description.contains("nobody_here"))
        << refused.error().description.toStdString();
    EXPECT_FALSE(refused.error().description.contains("pw_Zq81"));

    online::ResultServerLogin named{server127, pg.user(), QString(), name};
    auto opened = online::openResultServer(named, "REPOMR");
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    opened->close();
}

// DUZ test 1042 (server EXID d) and COMBINE test 1043 (server EXID c), each
// with forms of candidate 1001 (this installation) and 9001 (another one).
class ServerClearTest : public ResultServerTest
{
protected:
    void SetUp() override
    {
        ResultServerTest::SetUp();
        // The base set-up may have ended early, and the statements below need its open server
        // connection.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(schema::createOnlineTestBaseTables(server).ok());
        // The type is stored in lower case here and must still be treated as DUZ.
        duz = serverTest("1042", "duz");
        combine = serverTest("1043", "COMBINE");
        other = serverTest("1044", "COMBINE");
        for (qint64 e : {duz, combine, other}) {
            // The data tables bear the server's own EXID in their names, not the test number, so
            // later checks build names from duz, combine and other.
            ASSERT_TRUE(schema::createOnlineTestDataTables(int(e), server, true).ok());
            for (const char* table : {"T6007GROUP", "T6008BRANCH", "T6009LINKQ"})
                run(QStringLiteral("INSERT INTO %1 (EXID) VALUES (%2)").arg(QLatin1String(table)).arg(e));
            run(QStringLiteral("INSERT INTO T6002KEY (EXID, BLOCKID) VALUES (%1, '1')").arg(e));
            for (const char* form : {"1001", "9001"}) {
                const QString e_ = QString::number(e);
                // The form row comes first: the values and photos rows below pick up their SRID
                // from it.
                run("INSERT INTO T6004DATA_" + e_ + " (FRMID, EXID) VALUES ('" + form + "', " + e_ + ")");
                run("INSERT INTO T6005VALUES_" + e_ + " (SRID) SELECT SRID FROM T6004DATA_" + e_ +
                    " WHERE FRMID='" + form + "'");
                run("INSERT INTO T6006PHOTOS_" + e_ +
                    " (SRID, PIC) SELECT SRID, '\\x00'::bytea FROM T6004DATA_" + e_ + " WHERE FRMID='" +
                    form + "'");
            }
        }
        // An extra table that also bears the test's EXID; only the DUZ test has one at first, and
        // clearing has to drop it.
        run(QStringLiteral("CREATE TABLE xTBLDATA%1x (ID INT)").arg(duz));
        // Local results decide which forms count as this installation's. Test 1042 has them from
        // the calculation, 1043 gets one for candidate 1001 here, and 1044 has none.
        exec("INSERT INTO T601DATA (ID,EXID,SUBID,STID,MARK,QTYPEID) VALUES (901,1043,1,'1001',2,5)");
    }

    void run(const QString& sql)
    {
        QSqlQuery q(server.database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    qint64 serverTest(const QString& number, const QString& type)
    {
        QSqlQuery q(server.database());
        // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value.
        // If the insert fails, the result is 0.
        EXPECT_TRUE(runQuery(q,
                             "INSERT INTO T6001TEST (EXNO, EXSTDT, EXENDT, EXTYPE, EXNM) VALUES (?, "
                             "'2026-12-01', '2026-12-31', ?, 'ONLINE') RETURNING EXID",
                             {number, type}))
            << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    QStringList forms(qint64 e, const char* table)
    {
        // Finds the forms through the SRID. A values or photos row whose form row is gone falls
        // out of the join and is not listed, so the result shows only rows still attached to a
        // form.
        return rowTexts(server,
                        QStringLiteral("SELECT d.FRMID FROM %1_%2 t JOIN T6004DATA_%2 d ON d.SRID=t.SRID "
                                       "ORDER BY 1")
                            .arg(QLatin1String(table))
                            .arg(e));
    }
    bool tableThere(const QString& name) { return schema::serverTableExists(name, server).value(); }

    qint64 duz = 0, combine = 0, other = 0;
};

TEST_F(ServerClearTest, DuzTestGoesWholeCombineTestLosesOnlyThisInstallationsForms)
{
    // The labels the window shows, in the order the steps come.
    struct Labels : ProgressObserver
    {
        void progress(int, int, const QString& what) override
        {
            // Calls without a label just move the bar and are left out.
            if (!what.isEmpty()) seen << what;
        }
        QStringList seen;
    } steps;
    // 5555 is not on the server. Beside known tests that is no failure; it simply has no entry in
    // the report.
    const auto report = online::clearTestsFromResultServer(server, db, {1042, 1043, 5555}, nullptr, &steps);
    // All but the last label belong to the first test's full removal. The COMBINE test adds a
    // single step, because only its forms go.
    EXPECT_EQ(steps.seen,
              (QStringList{"Checking Test Details ....", "Deleting Test Values ....", "Deleting Mapping ....",
                           "Deleting Mapping ....", "Deleting LinkedQ Data ....", "Deleting Key Data ....",
                           "Deleting Test Definitions ....", "Deleting Test Values ...."}));
    ASSERT_TRUE(report.failure.ok()) << report.failure.error().description.toStdString();
    EXPECT_EQ(report.clearedTests(), QStringList({"1042", "1043"}));
    ASSERT_EQ(report.tests.size(), 2);
    EXPECT_EQ(report.tests[0].formsRemoved, 2) << "both forms of the DUZ test went with its tables";
    EXPECT_EQ(report.tests[1].formsRemoved, 1);
    EXPECT_EQ(report.formsRemoved(), 3);

    const QString d = QString::number(duz);
    for (const QString& table :
         {"T6004DATA_" + d, "T6005VALUES_" + d, "T6006PHOTOS_" + d, "xTBLDATA" + d + "x"})
        EXPECT_FALSE(tableThere(table)) << table.toStdString();
    // The rows of the DUZ test are gone from the shared tables, while those of both COMBINE tests
    // remain, in the order they were created.
    for (const char* table : {"T6001TEST", "T6002KEY", "T6007GROUP", "T6008BRANCH", "T6009LINKQ"})
        EXPECT_EQ(
            rowTexts(server, QStringLiteral("SELECT EXID FROM %1 ORDER BY 1").arg(QLatin1String(table))),
            QStringList({QString::number(combine), QString::number(other)}))
            << table;

    // COMBINE: the other installation's form 9001 and the test's definition stay.
    EXPECT_EQ(rowTexts(server, QStringLiteral("SELECT FRMID FROM T6004DATA_%1").arg(combine)),
              QStringList{"9001"});
    EXPECT_EQ(forms(combine, "T6005VALUES"), QStringList{"9001"});
    EXPECT_EQ(forms(combine, "T6006PHOTOS"), QStringList{"9001"});
    // Test 1044 has no local results here: nothing of it is touched.
    EXPECT_EQ(rowTexts(server, QStringLiteral("SELECT FRMID FROM T6004DATA_%1 ORDER BY 1").arg(other)),
              QStringList({"1001", "9001"}));
}

// The operator's answers to the clearing's question, and what was asked.
struct ScriptedClearQuestions : online::ServerClearQuestions
{
    bool answer = false;
    QStringList asked;
    bool emptyWholeCombineTest(const QString& testNumber, qint64 forms) override
    {
        // Records the number with the count of forms, as in 1044:2, so a test sees what the
        // operator was told.
        asked << QStringLiteral("%1:%2").arg(testNumber).arg(forms);
        return answer;
    }
};

// A COMBINE test of which this installation has no results is emptied
// whole, every installation's forms with it, only once the operator agrees
// to the count; its definition and key stay.
TEST_F(ServerClearTest, CombineTestWithoutLocalResultsIsEmptiedOnlyWhenTheOperatorAgrees)
{
    ScriptedClearQuestions questions;
    // Without anyone to ask, the test is kept just as after a No. The casts give both entries the
    // same type, which the list needs.
    for (online::ServerClearQuestions* asking : {static_cast<online::ServerClearQuestions*>(nullptr),
                                                 static_cast<online::ServerClearQuestions*>(&questions)}) {
        const auto kept = online::clearTestsFromResultServer(server, db, {1044}, asking, nullptr);
        ASSERT_TRUE(kept.failure.ok()) << kept.failure.error().description.toStdString();
        ASSERT_EQ(kept.tests.size(), 1);
        EXPECT_TRUE(kept.tests[0].kept);
        EXPECT_EQ(kept.formsRemoved(), 0);
        EXPECT_TRUE(kept.clearedTests().isEmpty());
        EXPECT_EQ(forms(other, "T6005VALUES"), QStringList({"1001", "9001"})) << "No keeps everything";
    }
    // Two runs but one question: the run with a null pointer had no one to put it to.
    EXPECT_EQ(questions.asked, QStringList{"1044:2"});

    // Made only now, after the refused runs, so that the agreed clearing has such a table to drop.
    run(QStringLiteral("CREATE TABLE xTBLDATA%1x (ID INT)").arg(other));
    questions.answer = true;
    const auto emptied = online::clearTestsFromResultServer(server, db, {1044}, &questions, nullptr);
    ASSERT_TRUE(emptied.failure.ok()) << emptied.failure.error().description.toStdString();
    EXPECT_EQ(emptied.clearedTests(), QStringList{"1044"});
    EXPECT_EQ(emptied.formsRemoved(), 2);
    const QString o = QString::number(other);
    // Unlike those of a DUZ test, the tables themselves stay and are merely emptied; a dropped
    // table would make this query fail.
    for (const QString& table : {"T6004DATA_" + o, "T6005VALUES_" + o, "T6006PHOTOS_" + o})
        EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM " + table), QStringList{"0"}) << table.toStdString();
    EXPECT_FALSE(tableThere("xTBLDATA" + o + "x"));
    for (const char* table : {"T6001TEST", "T6002KEY", "T6007GROUP", "T6008BRANCH", "T6009LINKQ"})
        EXPECT_EQ(
            rowTexts(
                server,
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EXID=%2").arg(QLatin1String(table)).arg(other)),
            QStringList{"1"})
            << table;

    // Empty already: nothing to ask, 0 forms removed.
    questions.asked.clear();
    const auto again = online::clearTestsFromResultServer(server, db, {1044}, &questions, nullptr);
    ASSERT_TRUE(again.failure.ok());
    // With no forms left there is nothing to lose, so no question comes, yet the test is still
    // reported as cleared.
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(again.clearedTests(), QStringList{"1044"});
    EXPECT_EQ(again.formsRemoved(), 0);

    // The other tests are untouched; unknown tests are told.
    EXPECT_EQ(rowTexts(server, QStringLiteral("SELECT FRMID FROM T6004DATA_%1 ORDER BY 1").arg(combine)),
              QStringList({"1001", "9001"}));
    // When none of the numbers is on the server, the call fails, in contrast to the unknown number
    // among known ones in the test above.
    const auto unknown = online::clearTestsFromResultServer(server, db, {5555, 6666}, &questions, nullptr);
    ASSERT_FALSE(unknown.failure.ok());
    EXPECT_EQ(unknown.failure.error().number, online::TestNotOnServer);
    EXPECT_TRUE(tableThere(QStringLiteral("T6004DATA_%1").arg(duz)));
}

TEST_F(ServerClearTest, FailureInsideATestRollsItBack)
{
    // A key row the server refuses to delete stops the DUZ test's clearing.
    run("CREATE FUNCTION keep_keys() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'keys are locked'; END $$ "
        "LANGUAGE plpgsql");
    // Keys are deleted after the values, the mapping and the links, so the error strikes when much
    // of the test is already gone. PostgreSQL can undo dropped tables within a transaction, which
    // is what the checks below rely on.
    run("CREATE TRIGGER keep_keys BEFORE DELETE ON T6002KEY FOR EACH ROW EXECUTE FUNCTION keep_keys()");
    const auto report = online::clearTestsFromResultServer(server, db, {1042}, nullptr, nullptr);
    ASSERT_FALSE(report.failure.ok());
    EXPECT_TRUE(report.clearedTests().isEmpty());
    EXPECT_TRUE(tableThere(QStringLiteral("T6004DATA_%1").arg(duz))) << "the drops were rolled back";
    EXPECT_TRUE(tableThere(QStringLiteral("xTBLDATA%1x").arg(duz)));
    // A mapping row deleted before the error is back as well.
    EXPECT_EQ(rowTexts(server, QStringLiteral("SELECT COUNT(*) FROM T6007GROUP WHERE EXID=%1").arg(duz)),
              QStringList{"1"});
}

} // namespace

namespace {

// Runs an action once the chunk bar reaches a step.
struct AtChunkStep : ProgressObserver
{
    AtChunkStep(int step, std::function<void()> action) : step(step), action(std::move(action)) {}
    void progress(int done, int, const QString&) override
    {
        // The action is taken out before it is called, so it runs at most once even if the bar
        // reports the same step again.
        if (done == step && action) std::exchange(action, nullptr)();
    }
    int step;
    std::function<void()> action;
};

} // namespace

// The connection is ended while the chunks go up: the upload fails, saying
// why, and the server holds no row (none begun on a new connection either).
TEST_F(ResultServerTest, AConnectionLostMidUploadLeavesNoRow)
{
    ASSERT_TRUE(online::prepareResultUploadTable(server).ok());
    // Notes the server process behind the upload's own connection, which is the one to be ended.
    QSqlQuery pid(server.database());
    ASSERT_TRUE(runQuery(pid, "SELECT pg_backend_pid()") && pid.next());
    const qint64 backend = pid.value(0).toLongLong();
    // Releases the query, so the connection is free of it when the upload begins.
    pid.finish();
    // The order to end the process comes over a second connection, since it must outlast the
    // first.
    Connection admin = PgServer::instance().connect(QStringLiteral("postgres"));
    // Three chunks and 5 bytes make a total of 5 steps, so step 3 falls in the middle of the
    // upload.
    AtChunkStep cut(3, [&] {
        QSqlQuery q(admin.database());
        EXPECT_TRUE(runQuery(q, "SELECT pg_terminate_backend(?)", {backend}));
    });
    auto row =
        online::uploadFileToResultServer(server, db, {1042, fileOf(3 * online::UploadChunkBytes + 5)}, &cut);
    ASSERT_FALSE(row.ok());
    EXPECT_FALSE(row.error().description.isEmpty());
    // The old connection is dead, so the count needs a new one. Qt still knows the database name,
    // and the new session sees only what was committed.
    Connection check = PgServer::instance().connect(server.database().databaseName());
    EXPECT_EQ(rowTexts(check, "SELECT COUNT(*) FROM T6010OMRDBUP"), QStringList{"0"});
}
