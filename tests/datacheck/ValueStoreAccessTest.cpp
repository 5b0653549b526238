// The names of a choice's value store, the order in which they are tried
// and what the operator is told when none opens, for both store kinds.

#include "datacheck/ValueStoreAccess.h"
#include "schema/server/ServerTables.h"
#include "support/PgServer.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// The file names and table suffixes expected below carry this number, as in OMRVALUE_1234001.mdb.
constexpr qint64 Sheet = 1234001;

// A choice of one test of the sheet. The entry is the text as the operator's list would give it,
// number first ("1203-MID TERM"); digits says how many of the number's last digits the series
// leaves out.
StoreChoice testWise(const QString& entry, int digits = 1)
{
    StoreChoice c;
    c.sheetId = Sheet;
    c.formType = FormType::TestWise;
    c.entryText = entry;
    c.seriesDigits = digits;
    return c;
}

QStringList files(const std::vector<StoreCandidate>& cs)
{
    QStringList out;
    for (const StoreCandidate& c : cs)
        out << c.databaseFile;
    return out;
}

QStringList suffixes(const std::vector<StoreCandidate>& cs)
{
    QStringList out;
    for (const StoreCandidate& c : cs)
        out << c.suffix;
    return out;
}

// An ASSERT in a helper leaves the helper alone, so a caller goes on after a failure here and its
// own checks then fail as well. One table is enough for the file to open as a value database in
// these tests.
void makeValueDatabase(const QString& file)
{
    QString error;
    Connection db = Connection::openSqlite(file, &error, true);
    ASSERT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, BLKNM TEXT)")));
}

} // namespace

TEST(ValueStoreNamesOfAChoice, TestSeriesAndSheetInTheirOrder)
{
    // The series is the test number without its last digits: 1203 gives 120 with one digit and 12
    // with two. A number with no more digits than that gives series 0, as 12 with two digits or 7
    // with one. The sheet's own name comes last in each case, and seriesFirst swaps just the two
    // before it.
    const struct
    {
        const char* entry;
        int digits;
        bool seriesFirst;
        QStringList files;
        QStringList suffixes;
    } cases[] = {
        {"1203-MID TERM",
         1,
         false,
         {"OMRVALUE_1234001(1203).mdb", "OMRVALUE_1234001_120.mdb", "OMRVALUE_1234001.mdb"},
         {"_1234001(1203)", "_1234001_120", "_1234001"}},
        {"1203-MID TERM",
         1,
         true,
         {"OMRVALUE_1234001_120.mdb", "OMRVALUE_1234001(1203).mdb", "OMRVALUE_1234001.mdb"},
         {"_1234001_120", "_1234001(1203)", "_1234001"}},
        {"1203-MID TERM",
         2,
         false,
         {"OMRVALUE_1234001(1203).mdb", "OMRVALUE_1234001_12.mdb", "OMRVALUE_1234001.mdb"},
         {"_1234001(1203)", "_1234001_12", "_1234001"}},
        {"12-QUIZ",
         2,
         false,
         {"OMRVALUE_1234001(12).mdb", "OMRVALUE_1234001_0.mdb", "OMRVALUE_1234001.mdb"},
         {"_1234001(12)", "_1234001_0", "_1234001"}},
        {"7-A",
         1,
         false,
         {"OMRVALUE_1234001(7).mdb", "OMRVALUE_1234001_0.mdb", "OMRVALUE_1234001.mdb"},
         {"_1234001(7)", "_1234001_0", "_1234001"}},
        // A text that does not start with a test number names test 0, never a strange file.
        {"abc-x",
         1,
         false,
         {"OMRVALUE_1234001(0).mdb", "OMRVALUE_1234001_0.mdb", "OMRVALUE_1234001.mdb"},
         {"_1234001(0)", "_1234001_0", "_1234001"}},
    };
    for (const auto& c : cases) {
        // The trace shows the entry text alone, and three cases share "1203-MID TERM"; the file
        // lists in the failure tell them apart.
        SCOPED_TRACE(c.entry);
        StoreChoice choice = testWise(QLatin1String(c.entry), c.digits);
        choice.seriesFirst = c.seriesFirst;
        auto got = storeCandidates(choice);
        ASSERT_TRUE(got) << got.error().description.toStdString();
        EXPECT_EQ(files(*got), c.files);
        EXPECT_EQ(suffixes(*got), c.suffixes);
    }
    // With no form type set, the choice has no test or series to try, so the sheet's name is the
    // one candidate.
    StoreChoice sheetWise;
    sheetWise.sheetId = Sheet;
    auto only = storeCandidates(sheetWise);
    ASSERT_TRUE(only);
    EXPECT_EQ(files(*only), QStringList{"OMRVALUE_1234001.mdb"});
}

// The files are made in the reverse of the order in which they are tried: sheet, series, test.
// Each new one must win over those already there, so every step proves one place in the order.
// Made the other way round, the test's file would win from the start and the fallbacks would go
// unchecked.
TEST(ValueDatabaseOpening, FallsBackFromTestToSeriesToSheetAndNamesTheSheetFile)
{
    QTemporaryDir dir;
    StoreAccess access;
    access.dataFolder = dir.path() + QLatin1Char('/');

    // Nothing read yet: the message names the sheet's file, test-wise too.
    const QString sheetFile = access.dataFolder + QStringLiteral("OMRVALUE_1234001.mdb");
    auto none = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().number, 598);
    EXPECT_EQ(none.error().description,
              QStringLiteral("UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r") + sheetFile);
    StoreChoice sheetWise;
    sheetWise.sheetId = Sheet;
    auto noSheet = openValueStore(access, sheetWise);
    ASSERT_FALSE(noSheet);
    EXPECT_EQ(noSheet.error().number, 598);
    EXPECT_EQ(noSheet.error().description, none.error().description);

    makeValueDatabase(access.dataFolder + QStringLiteral("OMRVALUE_1234001.mdb"));
    auto sheet = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
    // The slash before the name makes the match cover the whole file name, so a longer name with
    // the same ending does not pass.
    EXPECT_TRUE(sheet->databaseFile.endsWith(QStringLiteral("/OMRVALUE_1234001.mdb")));

    makeValueDatabase(access.dataFolder + QStringLiteral("OMRVALUE_1234001_120.mdb"));
    auto series = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_TRUE(series);
    EXPECT_TRUE(series->databaseFile.endsWith(QStringLiteral("/OMRVALUE_1234001_120.mdb")));

    makeValueDatabase(access.dataFolder + QStringLiteral("OMRVALUE_1234001(1203).mdb"));
    auto test = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_TRUE(test);
    EXPECT_TRUE(test->databaseFile.endsWith(QStringLiteral("/OMRVALUE_1234001(1203).mdb")));
    // A value database keeps the plain table names, unlike the server store below, where the
    // suffix becomes part of the name.
    EXPECT_FALSE(test->isServer());
    EXPECT_EQ(test->table("TBLDATA"), QStringLiteral("TBLDATA"));
}

// A sound sheet file stands beside the broken test file, so going on to the next candidate would
// succeed. The opening must fail all the same: a file that exists but cannot be used ends the
// search, else the operator would work on the sheet's readings believing them the test's.
TEST(ValueDatabaseOpening, AFileThatIsNoValueDatabaseIsReportedNotSkipped)
{
    const struct
    {
        const char* what;
        QByteArray content;
    } cases[] = {{"zero bytes", QByteArray()},
                 {"not a database", QByteArray("this is not SQLite at all\n", 26)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        StoreAccess access;
        access.dataFolder = dir.path() + QLatin1Char('/');
        makeValueDatabase(access.dataFolder + QStringLiteral("OMRVALUE_1234001.mdb"));
        QFile broken(access.dataFolder + QStringLiteral("OMRVALUE_1234001(1203).mdb"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(c.content);
        broken.close();
        auto opened = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().number, 598);
        EXPECT_TRUE(opened.error().description.contains(QStringLiteral("OMRVALUE_1234001(1203).mdb")))
            << opened.error().description.toStdString();
    }
}

TEST(ServerStoreOpening, FindsTheFirstSuffixWithTablesAndReportsNone)
{
    VENDREL_REQUIRE_PG();
    PgServer& server = PgServer::instance();
    const QString name = server.createDatabase(QStringLiteral("dcopen"));
    Connection db = server.connect(name);
    ASSERT_TRUE(db.isOpen());
    StoreAccess access;
    access.kind = ValueStoreKind::Server;
    // Each opening gets the same connection, held by the lambda, so tables made through db between
    // the openings are seen by the next one.
    access.openServer = [db]() -> Result<Connection> { return db; };

    auto none = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().number, 1091);
    EXPECT_EQ(none.error().description, QStringLiteral("READ DATA NOT FOUND FOR TEST [1203]!"));
    StoreChoice sheetWise;
    sheetWise.sheetId = Sheet;
    auto noSheet = openValueStore(access, sheetWise);
    ASSERT_FALSE(noSheet);
    EXPECT_EQ(noSheet.error().description, QStringLiteral("READ DATA NOT FOUND!"));

    // As with the files, the series' tables are made before the test's, so the last opening shows
    // that the test's suffix is tried first.
    ASSERT_TRUE(schema::createReadDataTables(QStringLiteral("_1234001_120"), db));
    auto series = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_TRUE(series) << series.error().description.toStdString();
    EXPECT_EQ(series->suffix, QStringLiteral("_1234001_120"));
    // The suffix goes inside the brackets with the name. A suffix such as _1234001(1203) holds
    // parentheses, which an unquoted table name may not.
    EXPECT_EQ(series->table("TBLVALUES"), QStringLiteral("[TBLVALUES_1234001_120]"));

    ASSERT_TRUE(schema::createReadDataTables(QStringLiteral("_1234001(1203)"), db));
    auto test = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_TRUE(test);
    EXPECT_EQ(test->suffix, QStringLiteral("_1234001(1203)"));
}

// The opener's own error text is put on a second line below the fixed message, and its number -1
// gives way to 604.
TEST(ServerStoreOpening, AServerThatIsDownIsAMessageNotAnEnd)
{
    StoreAccess access;
    access.kind = ValueStoreKind::Server;
    access.openServer = []() -> Result<Connection> {
        return Error(-1, QStringLiteral("SQL SERVER CREDENTIALS ARE MISSING!"));
    };
    auto opened = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().number, 604);
    EXPECT_EQ(opened.error().description,
              QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!"));

    // A server call that gives no open connection and no error, and no way
    // to the server at all: the message alone.
    access.openServer = []() -> Result<Connection> { return Connection(); };
    // The first pass keeps the opener that gives a closed connection, the second takes the opener
    // away. Neither has a reason to add, so the message must end without a line break or an empty
    // second line.
    for (bool withOpener : {true, false}) {
        if (!withOpener) access.openServer = nullptr;
        auto silent = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
        ASSERT_FALSE(silent) << withOpener;
        EXPECT_EQ(silent.error().number, 604) << withOpener;
        EXPECT_EQ(silent.error().description, QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!"))
            << withOpener;
    }
}

// For this kind the choice's test and sheet pick no file: the connection given as dataDb is the
// store, shown by both having the same database name.
TEST(StationStore, IsTheDataDatabaseItself)
{
    QTemporaryDir dir;
    Connection data = Connection::openSqlite(dir.path() + QStringLiteral("/DBOMR12.mdb"), nullptr, true);
    StoreAccess access;
    access.kind = ValueStoreKind::DataDatabase;
    access.dataDb = data;
    auto opened = openValueStore(access, testWise(QStringLiteral("1203-MID TERM")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->db.database().databaseName(), data.database().databaseName());
}
