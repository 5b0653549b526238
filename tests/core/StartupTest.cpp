/*
 * Runs the start of the program from command line to outcome on temporary folders. A start reads
 * install.ini and the command line, checks the shipped files, finds the data database (directly,
 * through codb.mdb or on a server for a sibling start), opens it, may link a member database and
 * checks the schema. Results appear in the returned StartupOutcome, the shared run state, the
 * scripted messages and debug.log, and tests compare all four. StartupHooks replaces the creation
 * of a database and the schema check. Loops that start repeatedly clear files, messages and log
 * first, since state carries over between starts.
 */
#include "core/Startup.h"
#include "core/InstallSettingsCheck.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "platform/db/FileUseLock.h"

#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/NonRegularFiles.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace vendrel;

namespace {

// Runs statements on a new (or existing) SQLite file.
void sqliteFile(const QString& path, const QStringList& statements)
{
    // SQLite creates a missing file but not a missing folder, so the folder has to be there before
    // the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    Connection c = Connection::openSqlite(path, nullptr, true);
    // A failed assertion in a helper leaves the helper and marks the test as failed, but the
    // calling test goes on.
    ASSERT_TRUE(c.isOpen()) << path.toStdString();
    for (const QString& sql : statements) {
        // Made inside the loop so that it is gone before the connection is closed below; an open
        // query would still hold on to the connection.
        QSqlQuery q(c.database());
        ASSERT_TRUE(runQuery(q, sql)) << sql.toStdString();
    }
    c.close();
}

const QString MasterTable = QStringLiteral(
    "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(255), MSTID INTEGER, CRIT1 DOUBLE PRECISION, "
    "CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, CRIT4 VARCHAR(255), CRIT5 VARCHAR(255), CRIT6 "
    "VARCHAR(255), "
    "DT1 TIMESTAMP, DT2 TIMESTAMP, DESCR TEXT)");

// Makes the smallest database a start accepts: the master table and no rows. The folder may be
// given with or without its trailing separator.
void dataDatabase(const QString& folder, const QString& name = QStringLiteral("DBOMR12"))
{
    sqliteFile(withSlash(folder) + name + ".mdb", {MasterTable});
}

const QString BranchTable =
    QStringLiteral("CREATE TABLE TBLBRANCH (ID INTEGER, DB VARCHAR(255), RE VARCHAR(255), "
                   "DBNM VARCHAR(255), CRIT INTEGER)");

// Builds one row of the branch list. The tests use DB as the data folder, DBNM as the member
// database name, and CRIT 6 for a branch row or 1 for a member row.
QString branchRow(int id, const QString& db, const QString& re, const QString& dbnm, int crit)
{
    // A null QString becomes SQL NULL while an empty one becomes '', a difference the branch tests
    // depend on. Quotes in the text are not doubled, so it must hold none.
    auto lit = [](const QString& s) { return s.isNull() ? QStringLiteral("NULL") : "'" + s + "'"; };
    return QStringLiteral("INSERT INTO TBLBRANCH (ID, DB, RE, DBNM, CRIT) VALUES (%1, %2, %3, %4, %5)")
        .arg(id)
        .arg(lit(db), lit(re), lit(dbnm))
        .arg(crit);
}

// A program folder with the shipped files present and the operator's answers scripted.
struct StartFixture : ::testing::Test
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    // Takes the place of the resources folder, so a test can remove the manifest without touching
    // the real one.
    QTemporaryDir shipped;
    StartupHooks hooks;
    // Counts calls of the schema hook. Zero shows that a start ended, or took the sibling path,
    // before the check.
    int schemaChecks = 0;
    QString workingFolder;

    void SetUp() override
    {
        // Noted before any start, because a start changes the working folder of the whole test
        // process.
        workingFolder = QDir::currentPath();
        QFile manifest(shipped.filePath(QString::fromLatin1(ShippedManifest)));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        // A manifest must exist, but with just a note line it lists nothing, so the shipped files
        // check passes.
        manifest.write("# nothing else ships in this test\n");
        manifest.close();
        hooks.resourcesFolder = shipped.path();
        // A default result counts as passed. The tests that need a failure put their own function
        // here.
        hooks.checkSchema = [this] {
            ++schemaChecks;
            return SchemaCheckResult{};
        };
    }
    // Start-up moves into the program folder, which the test removes.
    void TearDown() override { QDir::setCurrent(workingFolder); }
    RunState& st() { return runState(); }
    // Ends in a separator, as the run state's GDATAPATH and the messages do.
    QString dataFolder() const { return home.path() + "DATA/"; }
};

} // namespace

// ---- command line ----

struct CommandLineCase
{
    // Shown when a case fails; the remaining fields are the line to parse and the run state values
    // expected from it.
    const char* name;
    const char* line;
    const char* src;
    const char* cid;
    const char* dbnm;
    const char* dbph;
    // Two servers: a single part fills both slots, so "SRVR=c" gives c and c, and a third part is
    // dropped.
    std::array<const char*, 2> srvr;
    std::array<const char*, 2> srlv;
    // The module name followed by four parameters. Slots that are not given hold "0", except the
    // name, which stays empty.
    std::array<const char*, 5> mod;
};

TEST(StartupCommandLine, ParsesTheItemsAfterTheSwitch)
{
    // Finding the switch and cutting it off are separate steps: the items start at offset 6, the
    // length of "/data ", wherever the switch stands. In "xx/data SRC=S;CID=C" the rest is "a
    // SRC=S;CID=C", so the first key reads "a SRC" and is skipped while CID is found.
    const CommandLineCase cases[] = {
        {"no switch", "SRC=Q;CID=7", "", "", "", "", {"", ""}, {"", ""}, {"", "0", "0", "0", "0"}},
        {"switch in upper case",
         "/DATA SRC=Q;CID=7",
         "",
         "",
         "",
         "",
         {"", ""},
         {"", ""},
         {"", "0", "0", "0", "0"}},
        {"all keys",
         "/data SRC=Quenby;CID=42;DBNM=QDB;DBPH=/srv/q/;SRVR=alpha,beta;SRLV=one;MOD=CHK",
         "Quenby",
         "42",
         "QDB",
         "/srv/q/",
         {"alpha", "beta"},
         {"one", "one"},
         {"CHK", "0", "0", "0", "0"}},
        {"lower-case keys keep the value's case",
         "/data src=MixedCase;cid=c1;dbnm=Db",
         "MixedCase",
         "c1",
         "Db",
         "",
         {"", ""},
         {"", ""},
         {"", "0", "0", "0", "0"}},
        {"a second '=' cuts the value",
         "/data SRC=a=b;CID=x==y",
         "a",
         "x",
         "",
         "",
         {"", ""},
         {"", ""},
         {"", "0", "0", "0", "0"}},
        {"items without '=' are skipped",
         "/data junk;SRC=S;;CID;MOD=RDR",
         "S",
         "",
         "",
         "",
         {"", ""},
         {"", ""},
         {"RDR", "0", "0", "0", "0"}},
        {"the last of two equal keys wins",
         "/data SRC=first;SRC=second;SRVR=a,b;SRVR=c",
         "second",
         "",
         "",
         "",
         {"c", "c"},
         {"", ""},
         {"", "0", "0", "0", "0"}},
        {"switch anywhere; items start at the seventh character",
         "xx/data SRC=S;CID=C",
         "",
         "C",
         "",
         "",
         {"", ""},
         {"", ""},
         {"", "0", "0", "0", "0"}},
        {"MOD with five parts",
         "/data MOD=DGN,1,2,3,4",
         "",
         "",
         "",
         "",
         {"", ""},
         {"", ""},
         {"DGN", "1", "2", "3", "4"}},
        {"MOD with fewer parts fills the rest with 0",
         "/data MOD=CHK,9",
         "",
         "",
         "",
         "",
         {"", ""},
         {"", ""},
         {"CHK", "9", "0", "0", "0"}},
        {"three SRVR parts keep the first two",
         "/data SRVR=a,b,c",
         "",
         "",
         "",
         "",
         {"a", "b"},
         {"", ""},
         {"", "0", "0", "0", "0"}},
        {"too short", "/data", "", "", "", "", {"", ""}, {"", ""}, {"", "0", "0", "0", "0"}},
    };
    for (const auto& c : cases) {
        RunState st;
        // Parsing must clear old values even when the line has no switch; otherwise the word
        // "stale" would survive in the first case.
        st.siblingProduct = "stale";
        st.siblingStartModules[2] = "stale";
        parseCommandLine(QString::fromUtf8(c.line), st);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(st.siblingProduct, c.src);
        EXPECT_EQ(st.siblingClientId, c.cid);
        EXPECT_EQ(st.siblingDatabaseName, c.dbnm);
        EXPECT_EQ(st.siblingDataFolder, c.dbph);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(st.siblingServers[i], c.srvr[i]) << "SRVR slot " << i;
            EXPECT_EQ(st.siblingSrlv[i], c.srlv[i]) << "SRLV slot " << i;
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(st.siblingStartModules[i], c.mod[i]) << "MOD slot " << i;
    }
}

TEST(StartupCommandLine, ArgumentsJoinIntoOneText)
{
    // The program's own name is left out, and the other arguments are joined by one space, which
    // puts the items at the seventh character where the parser expects them.
    EXPECT_EQ(commandLineText({"vendrel"}), "");
    EXPECT_EQ(commandLineText({"vendrel", "/data", "SRC=Q;CID=1"}), "/data SRC=Q;CID=1");
    RunState st;
    parseCommandLine(commandLineText({"vendrel", "/data", "SRC=Q;CID=1"}), st);
    EXPECT_EQ(st.siblingProduct, "Q");
    EXPECT_EQ(st.siblingClientId, "1");
}

TEST_F(StartFixture, HalfASiblingCommandLineIsANormalStart)
{
    dataDatabase(dataFolder());
    // CID is missing, and without it the line does not count as a start by the sibling. The normal
    // database is opened, while the values that were given stay in the run state.
    const StartupOutcome o = runStartup("/data SRC=Quenby;DBNM=Other;MOD=RDR", hooks);
    EXPECT_EQ(o.kind, StartupOutcome::ShowMainWindow);
    EXPECT_FALSE(st().startedBySibling);
    EXPECT_EQ(st().GDBNAME, "DBOMR12");
    EXPECT_EQ(st().siblingDatabaseName, "Other") << "the values given are still kept";
    EXPECT_EQ(st().siblingStartModules[0], "RDR");
    EXPECT_EQ(schemaChecks, 1);
}

// ---- shipped files ----

TEST(StartupSystemFiles, ManifestAndListedFilesMustBePresent)
{
    QTemporaryDir dir;
    const QString m = dir.filePath(QString::fromLatin1(ShippedManifest));
    // A missing manifest is a failure in itself and not an empty list.
    EXPECT_FALSE(checkSystemFiles(dir.path())) << "no manifest";

    // The file object closes at the end of each call, so the text is on disk before the check
    // reads it. Truncating drops the previous list.
    auto write = [&](const QByteArray& text) {
        QFile f(m);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // The note line and the blank line are skipped, so just layouts/a.json has to exist.
    write("# shipped\nlayouts/a.json\n\n");
    EXPECT_FALSE(checkSystemFiles(dir.path())) << "a listed file is missing";
    QDir(dir.path()).mkpath("layouts");
    QFile a(dir.filePath("layouts/a.json"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    // Left empty on purpose: the check is for presence and not for content.
    a.close();
    EXPECT_TRUE(checkSystemFiles(dir.path()));
    write("../outside\n");
    EXPECT_FALSE(checkSystemFiles(dir.path())) << "names outside the folder are refused";
}

TEST(StartupSystemFiles, TheShippedResourcesAreComplete)
{
    // Runs on the real resources folder, so a file listed there but not delivered makes this test
    // fail.
    EXPECT_TRUE(checkSystemFiles(QStringLiteral(VENDREL_RESOURCES_DIR)));
}

TEST_F(StartFixture, MissingShippedFilesEndTheProgram)
{
    home.writeInstallIni("[Installation]\nSupportPage=https://support.example/vendrel\n");
    // Everything else is in order, data database included, so the missing manifest alone has to
    // end the start, and before any database is opened.
    QFile::remove(shipped.filePath(QString::fromLatin1(ShippedManifest)));
    dataDatabase(dataFolder());
    const StartupOutcome o = runStartup(QString(), hooks);
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    EXPECT_NE(o.exitCode, 0);
    ASSERT_EQ(messages.shown.size(), 1);
    // The address in the message comes from SupportPage in install.ini.
    EXPECT_EQ(messages.shown[0].text, "Some system files are missing or not registered properly.\n"
                                      "Download New Setup from \nhttps://support.example/vendrel");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_FALSE(st().dataConnection.isOpen());
    EXPECT_EQ(schemaChecks, 0);
}

// ---- the data database without codb.mdb ----

TEST_F(StartFixture, WithoutBranchDatabaseTheDataFolderIsUsed)
{
    // Linking is allowed here, yet the question depends on a member database named in codb.mdb,
    // and there is no such file.
    home.writeInstallIni("[Installation]\nLINKALLOWED=1\n");
    dataDatabase(dataFolder());
    // These two are left over from an imagined earlier run; a start has to set them back to its
    // defaults.
    st().GORGNAME = "changed";
    st().nextFormId = 5;
    const StartupOutcome o = runStartup(QString(), hooks);
    ASSERT_EQ(o.kind, StartupOutcome::ShowMainWindow);
    EXPECT_TRUE(messages.shown.isEmpty()) << "no link question without codb.mdb";
    EXPECT_TRUE(st().dataConnection.isOpen());
    EXPECT_EQ(st().dataConnection.source(), dataFolder() + "DBOMR12.mdb");
    EXPECT_EQ(st().GDATAPATH, dataFolder());
    EXPECT_EQ(st().GBRANCHID, 0);
    EXPECT_TRUE(st().GLINKDBNAME.isEmpty());
    EXPECT_EQ(st().memberLinkOn, 0);
    EXPECT_FALSE(st().branchConnection.isValid());
    EXPECT_EQ(st().configIniFile, home.path() + "Config.ini");
    EXPECT_EQ(st().GORGNAME, "YOUR NAME HERE");
    EXPECT_EQ(st().nextFormId, 1);
    EXPECT_FALSE(st().todayText.isEmpty());
    // Canonical paths are compared, because a temporary folder can be reached through a symbolic
    // link and then has two spellings.
    EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath())
        << "the program folder is the working folder";
    EXPECT_EQ(schemaChecks, 1);
}

TEST_F(StartFixture, MissingDataFileWithoutCreationEndsTheProgram)
{
    // Without this hook a start cannot make a database, so a missing file is final.
    hooks.createDataDatabase = nullptr;
    const StartupOutcome o = runStartup(QString(), hooks);
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    ASSERT_EQ(messages.shown.size(), 1);
    // The operator sees the file and its place, with "\r" as the line break; the exact cause goes
    // to debug.log alone.
    EXPECT_EQ(messages.shown[0].text, "Please check data file DBOMR12\rat location " + dataFolder());
    EXPECT_TRUE(home.readText("debug.log").contains("DBOMR12.mdb does not exist."));
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(schemaChecks, 0);
}

TEST_F(StartFixture, AFreshInstallationGetsANewDataDatabase)
{
    // Removes the folder as well, so the start has to make both it and the file.
    QDir(dataFolder()).removeRecursively();
    QStringList created;
    const QString file = dataFolder() + "DBOMR12.mdb";
    hooks.createDataDatabase = [&](const QString& path) -> Status {
        created << path;
        // Made under another name while others are kept out: a second
        // program neither sees a half-made file nor gets the file's lock.
        EXPECT_FALSE(QFileInfo::exists(file));
        // A shared lock is the mildest request. That even this is refused shows the start holds
        // the file's lock exclusively while it creates.
        FileUseLock other = FileUseLock::acquire(file, FileUseLock::Mode::Shared);
        EXPECT_TRUE(other.heldElsewhere());
        sqliteFile(path, {MasterTable});
        return {};
    };
    const StartupOutcome o = runStartup(QString(), hooks);
    EXPECT_EQ(o.kind, StartupOutcome::ShowMainWindow);
    // The hook gets the temporary name, and the file takes its final name after the hook succeeds.
    // Called once, so the list has one entry.
    EXPECT_EQ(created, QStringList{file + ".new"});
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(file + ".new"));
    // The lock file that belongs to the temporary name must not be left beside the finished
    // database either.
    EXPECT_FALSE(QFileInfo::exists(file + ".new-lock"));
    EXPECT_TRUE(st().dataConnection.isOpen());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(schemaChecks, 1);

    // An existing data database is never created again.
    created.clear();
    // Starts again on the file just made; the hook would add its path to the cleared list if it
    // were called.
    runStartup(QString(), hooks);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(StartFixture, AFailedCreationIsLoggedAndEndsTheProgram)
{
    hooks.createDataDatabase = [](const QString& path) -> Status {
        // Leaves a real file behind before failing, so the clean-up after an error has something
        // to remove.
        sqliteFile(path, {}); // half made
        return Error(1, "disk full");
    };
    const StartupOutcome o = runStartup(QString(), hooks);
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Please check data file DBOMR12"));
    EXPECT_EQ(messages.texts()[0], "Please check data file DBOMR12\rat location " + dataFolder());
    // The hook's own error text goes to the log, while the operator gets the usual message about
    // the data file.
    EXPECT_TRUE(home.readText("debug.log").contains("disk full"));
    // Nothing is left that would block the next start.
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "DBOMR12.mdb"));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "DBOMR12.mdb.new"));
}

// A start that was killed while it made the data database leaves its
// temporary file (and maybe a journal) behind: the next start makes the
// database afresh and never takes the leftovers for part of it.
TEST_F(StartFixture, LeftoversOfAKilledStartAreThrownAway)
{
    QDir(dataFolder()).removeRecursively();
    const QString file = dataFolder() + "DBOMR12.mdb";
    // A valid database with a table of its own: if a start renamed or extended this file, HALFMADE
    // would turn up in the result.
    sqliteFile(file + ".new", {MasterTable, "CREATE TABLE HALFMADE (X INTEGER)"});
    // A journal left beside a new file of the same name could be applied to it by SQLite, so it
    // has to go before creation starts.
    for (const char* leftover : {".new-journal", ".new-lock"}) {
        QFile f(file + leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(512, 'j'));
    }
    QStringList foundBeside;
    hooks.createDataDatabase = [&](const QString& path) -> Status {
        // Looks at the folder at the moment of creation, which is when leftovers would do harm,
        // and not just after the start.
        foundBeside = QDir(dataFolder()).entryList({"*.new*"}, QDir::Files);
        sqliteFile(path, {MasterTable});
        return {};
    };
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow)
        << messages.texts().join("|").toStdString();
    // A lock file may be present here, since the running start can hold one for its own work; the
    // old database and journal may not.
    EXPECT_TRUE(foundBeside.isEmpty() || foundBeside == QStringList{"DBOMR12.mdb.new-lock"})
        << foundBeside.join(", ").toStdString();
    // The required table is there and the marker table is not, so the database was made anew.
    EXPECT_TRUE(database().tableExists("T000MASTER", st().dataConnection));
    EXPECT_FALSE(database().tableExists("HALFMADE", st().dataConnection));
    EXPECT_EQ(QDir(dataFolder()).entryList({"*.new*"}, QDir::Files), QStringList());
}

// A data database that appears while this program makes its own (another
// program that did not wait for the lock) is never replaced: the program
// throws its own away and opens the one that is there.
TEST_F(StartFixture, ANewDatabaseNeverReplacesOneThatAppearedMeanwhile)
{
    QDir(dataFolder()).removeRecursively();
    const QString file = dataFolder() + "DBOMR12.mdb";
    hooks.createDataDatabase = [&](const QString& path) -> Status {
        {
            // Runs inside the hook, after the start has found no file, so the final name becomes
            // taken between that look and the renaming.
            Connection other = Connection::openSqlite(file, nullptr, true, false);
            EXPECT_TRUE(other.isOpen());
            for (const QString& sql : {MasterTable, QString("CREATE TABLE OTHERS (X INTEGER)")})
                EXPECT_TRUE(QSqlQuery(other.database()).exec(sql));
            other.close();
        }
        // Each database carries a marker table, OTHERS or OURS, which tells afterwards which of
        // the two was opened.
        sqliteFile(path, {MasterTable, "CREATE TABLE OURS (X INTEGER)"});
        return {};
    };
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow)
        << messages.texts().join("|").toStdString();
    EXPECT_TRUE(database().tableExists("OTHERS", st().dataConnection));
    EXPECT_FALSE(database().tableExists("OURS", st().dataConnection));
    // The start's own database lost and must be deleted, or it would stay as a leftover.
    EXPECT_FALSE(QFileInfo::exists(file + ".new"));
}

TEST_F(StartFixture, AnEmptyDataFileCountsAsMissing)
{
    // Left by a start that was killed while it made the file.
    QFile empty(dataFolder() + "DBOMR12.mdb");
    // Opening for writing is enough to create the file with 0 bytes. SQLite would accept such a
    // file as a database without tables, so the start has to look at the size itself.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    int created = 0;
    hooks.createDataDatabase = [&created](const QString& path) -> Status {
        ++created;
        sqliteFile(path, {MasterTable});
        return {};
    };
    EXPECT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow)
        << messages.texts().join("|").toStdString();
    EXPECT_EQ(created, 1);
    // The created database has to replace the empty file, although a file of that name was already
    // there.
    EXPECT_GT(QFileInfo(dataFolder() + "DBOMR12.mdb").size(), 0);
}

TEST_F(StartFixture, AMissingDataFolderThatCannotBeMadeIsNamed)
{
    // A file where the DATA folder should be.
    QDir(dataFolder()).removeRecursively();
    // A plain file under the folder's name makes creating the folder impossible, for root as well.
    QFile blocker(home.path() + "DATA");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Reports success without making anything, so the failure has to come from the folder and not
    // from the hook.
    hooks.createDataDatabase = [](const QString&) -> Status { return {}; };
    EXPECT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::EndProgram);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "Please check data file DBOMR12\rat location " + dataFolder());
    EXPECT_TRUE(
        home.readText("debug.log").contains("The folder " + dataFolder().chopped(1) + " cannot be created."));
}

TEST_F(StartFixture, DataFileFailuresTellTheirCause)
{
    // make puts something unusable under the given path; cause is the part of the log line that
    // follows the file's name.
    struct Case
    {
        const char* name;
        std::function<void(const QString& file)> make;
        // Decides the route to the file. An empty file in the DATA folder would be replaced by a
        // new database, so that case can be seen just at a branch.
        bool branch; // reached through codb.mdb (no new database is made there)
        QString cause;
    };
    QList<Case> cases = {
        {"not a database",
         [](const QString& file) {
             QFile f(file);
             f.open(QIODevice::WriteOnly);
             // 4096 bytes without the header that starts each SQLite file, so the file exists and
             // has a size but is no database.
             f.write(QByteArray(4096, 'x'));
         },
         false, "is not a database."},
        {"a folder under the file's name", [](const QString& file) { QDir().mkpath(file); }, false,
         "is not a file but a folder"},
        {"an empty file at a branch",
         [](const QString& file) {
             QFile f(file);
             f.open(QIODevice::WriteOnly);
         },
         true, "is empty (0 bytes)."},
    };
    // Opened for writing, as every data database is; root writes any file.
    if (::geteuid() != 0)
        cases.append({"a read-only file",
                      [](const QString& file) {
                          // A complete database whose only problem is the missing write
                          // permission.
                          sqliteFile(file, {MasterTable});
                          QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
                      },
                      false, "cannot be written to."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home.path() + (c.branch ? "BRE/" : "DATA/");
        // Clears what the previous case put there, be it a file or a folder under the file's name.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // A codb.mdb left from a branch case would send a later start to the branch folder instead
        // of DATA.
        QFile::remove(home.file("codb.mdb"));
        QFile::remove(home.file("debug.log"));
        if (c.branch) sqliteFile(home.file("codb.mdb"), {BranchTable, branchRow(1, folder, "r", "", 6)});
        c.make(folder + "DBOMR12.mdb");
        messages.shown.clear();
        // Creating is not the answer to a damaged file. If the start tried it, this error would be
        // logged in place of the cause.
        hooks.createDataDatabase = [](const QString&) -> Status { return Error(-1, "not expected"); };
        EXPECT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::EndProgram);
        ASSERT_EQ(messages.texts().size(), 1);
        const QString text = messages.texts()[0];
        // The operator gets the same text whatever went wrong.
        EXPECT_EQ(text, "Please check data file DBOMR12\rat location " + folder);
        const QString log = home.readText("debug.log");
        // The log entry names the place in the program, the full path and the cause, so the
        // failures can be told apart there.
        EXPECT_TRUE(log.contains("MAIN-OPENDB") && log.contains(folder + "DBOMR12.mdb " + c.cause))
            << log.toStdString();
    }
    EXPECT_EQ(schemaChecks, 0);
}

// A bad value has to stop the start before a database is opened, with a text that names the file
// and the key.
TEST_F(StartFixture, InvalidInstallationValuesAreNamed)
{
    dataDatabase(dataFolder());
    struct Case
    {
        const char* ini;
        const char* key; // empty: the values are valid
    };
    // Values that look nearly right: a number outside the known ones, a word, a count of 0, a
    // letter among digits, an unknown switch word, 2 for a switch. The valid row stands last,
    // because it opens the data connection that the refused rows expect to be closed.
    const Case cases[] = {
        {"[Installation]\nDBKIND=7\n", "[Installation] DBKIND"},
        {"[Installation]\nDBKIND=access\n", "[Installation] DBKIND"},
        {"[Installation]\nBRANCHES=0\n", "[Installation] BRANCHES"},
        {"[Installation]\nSITECODE=10a\n", "[Installation] SITECODE"},
        {"[Installation]\nSUPERVISED=maybe\n", "[Installation] SUPERVISED"},
        {"[Installation]\nQTYPEONLY=2\n", "[Installation] QTYPEONLY"},
        {"[Installation]\nDBKIND=10\nBRANCHES=1\nSITECODE=0042\nSTATION=off\nREADSTORE=\nQTYPEONLY=1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        home.writeInstallIni(c.ini);
        // The log grows from start to start, so an old entry could satisfy the check of the next
        // case.
        QFile::remove(home.file("debug.log"));
        messages.shown.clear();
        const StartupOutcome o = runStartup(QString(), hooks);
        // An empty key marks the valid row: leading zeros in SITECODE, "off" and an empty switch
        // are accepted.
        if (!*c.key) {
            EXPECT_EQ(o.kind, StartupOutcome::ShowMainWindow) << messages.texts().join("|").toStdString();
            continue;
        }
        EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
        ASSERT_EQ(messages.texts().size(), 1);
        const QString text = messages.texts()[0];
        EXPECT_TRUE(text.contains(home.file("install.ini")) && text.contains(c.key)) << text.toStdString();
        EXPECT_TRUE(home.readText("debug.log").contains(c.key));
        EXPECT_FALSE(st().dataConnection.isOpen());
    }
}

// install.ini as editors save it is read in full; one that cannot be read
// (no file, too large, an encoding that is no UTF-8 or UTF-16 with its mark)
// ends the start with a message naming it, never a start on the defaults.
TEST_F(StartFixture, AnInstallFileIsReadAsEditorsSaveItOrEndsTheStart)
{
    dataDatabase(dataFolder());
    const QString ini = home.file("install.ini");
    // Two settings on separate lines ended by CR LF, so the checks can show that the file was read
    // beyond its first entry.
    const QString text = QStringLiteral("[Installation]\r\nSITECODE=1234\r\nQTYPEONLY=1\r\n");
    // Writes the mark and then two bytes for each character. "[" is 0x005B: 5B 00 in little-endian
    // order and 00 5B in big-endian order.
    const auto utf16 = [&text](bool littleEndian) {
        QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            out += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1}
                                : QByteArray{&high, 1} + QByteArray{&low, 1};
        }
        return out;
    };
    // Returns a function that writes the given bytes. The content is copied into it because the
    // argument is gone when the case runs; the path is a reference to a local that lasts for the
    // whole test.
    const auto bytes = [&ini](const QByteArray& content) {
        return [&ini, content] {
            QFile f(ini);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
    };
    struct Case
    {
        // A std::string, because the names of the special files are added at run time.
        std::string name;
        std::function<bool()> make;
        QString refusal; // empty: read, with site code 1234
    };
    // The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to be
    // recognised first. The lone byte FC in the Latin-1 text cannot occur in UTF-8. The large file
    // is valid text plus 1024*1024 semicolons, 44 + 1048576 bytes, so just its size is wrong.
    std::vector<Case> cases = {
        {"UTF-8", bytes(text.toUtf8()), {}},
        {"UTF-8 with its mark", bytes("\xEF\xBB\xBF" + text.toUtf8()), {}},
        {"UTF-16 little-endian", bytes(utf16(true)), {}},
        {"UTF-16 big-endian", bytes(utf16(false)), {}},
        {"UTF-16 without its mark", bytes(utf16(true).mid(2)),
         "UTF-16 little-endian without its byte-order mark"},
        {"UTF-32", bytes(QByteArray("\xFF\xFE\0\0[\0\0\0", 8)), "UTF-32 little-endian"},
        {"Latin-1", bytes("[Installation]\nSITECODE=1234\nNAME=Sch\xFCle\n"), "is no UTF-8"},
        {"larger than 1 MB", bytes(text.toUtf8() + QByteArray(1024 * 1024, ';')), "is larger than 1 MB"},
    };
    // Adds files that are not regular ones. Each is copied into its function, since the loop
    // variable does not last until the case runs.
    for (const test::SpecialFile& special : test::specialFiles())
        cases.push_back({special.name, [&ini, special] { return special.make(ini); },
                         test::specialFileRefusal(ini, special)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a folder, a file or a pipe under this name; each kind
        // needs its own removal, and the call that does not fit has no effect.
        QDir(ini).removeRecursively();
        QFile::remove(ini);
        QFile::remove(ini + ".pipe");
        ASSERT_TRUE(c.make());
        // Otherwise the check for a closed data connection after a refusal would see the
        // connection of an earlier case.
        st().closeConnections(); // a start of an earlier case opened them
        QFile::remove(home.file("debug.log"));
        messages.shown.clear();
        const StartupOutcome o = runStartup(QString(), hooks);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(o.kind, StartupOutcome::ShowMainWindow) << messages.texts().join("|").toStdString();
            // Both settings must arrive. Falling back to the defaults would also reach the main
            // window, so the outcome alone proves nothing.
            EXPECT_EQ(st().install.siteCode, "1234");
            EXPECT_TRUE(st().install.scoredSchemesOnly);
            continue;
        }
        EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
        ASSERT_EQ(messages.texts().size(), 1);
        const QString shown = messages.texts()[0];
        // The message names the file and the reason; the same reason is looked for in the log
        // below.
        EXPECT_TRUE(shown.contains(ini) && shown.contains(c.refusal)) << shown.toStdString();
        EXPECT_TRUE(home.readText("debug.log").contains(c.refusal));
        EXPECT_FALSE(st().dataConnection.isOpen());
    }
    // The last case may have left something that is no plain file, so it is removed here and not
    // left to the clean-up of the folder.
    QDir(ini).removeRecursively();
    QFile::remove(ini);
}

// Spaces around the word and letter case are ignored, and an empty text means off. An unknown text
// gives no value at all, so the caller can refuse it instead of taking it for off.
TEST(InstallSwitch, OnOffTextsAndNothingElse)
{
    const struct
    {
        const char* text;
        std::optional<bool> expected;
    } cases[] = {{"1", true},      {" Yes ", true}, {"ON", true},   {"true", true},
                 {"0", false},     {"", false},     {"off", false}, {"No", false},
                 {"FALSE", false}, {"2", {}},       {"maybe", {}},  {"1 0", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(installSwitch(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST_F(StartFixture, AFailedSchemaCheckEndsTheProgram)
{
    dataDatabase(dataFolder());
    // Replaces the counting hook of the fixture. The text and the icon of this result have to
    // reach the message box unchanged.
    hooks.checkSchema = [] {
        return SchemaCheckResult{false, "THIS IS OLD DATABASE", MessageIcon::Critical};
    };
    messages.shown.clear();
    EXPECT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::EndProgram);
    // Checked before last() is used, which needs a list with at least one entry.
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().text, "THIS IS OLD DATABASE");
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Critical);
    EXPECT_EQ(messages.shown.last().buttons, MessageButtons::Ok);
}

// ---- the branch database ----

TEST_F(StartFixture, TheBranchRowGivesTheDataFolder)
{
    const QString branchData = home.path() + "BR2/";
    dataDatabase(branchData);
    // Row 4 is inserted first and has CRIT 6, row 2 comes later with CRIT 1. Taking row 2 shows
    // that neither insertion order nor CRIT decides when there is one branch.
    sqliteFile(home.file("codb.mdb"), {BranchTable, branchRow(4, branchData + "x/", "r", "late", 6),
                                       branchRow(2, branchData, "r", "MEMBERS", 1)});
    bool createCalled = false;
    // The branch folder already has its database, so a call here would mean the start looked in
    // the wrong place.
    hooks.createDataDatabase = [&createCalled](const QString&) -> Status {
        createCalled = true;
        return {};
    };
    const StartupOutcome o = runStartup(QString(), hooks);
    ASSERT_EQ(o.kind, StartupOutcome::ShowMainWindow) << messages.texts().join("|").toStdString();
    // One branch: the lowest ID whatever its CRIT.
    EXPECT_EQ(st().GDATAPATH, branchData);
    EXPECT_EQ(st().GBRANCHID, 2);
    // Taken from the chosen row even though linking is off; the name alone does not open a link.
    EXPECT_EQ(st().GLINKDBNAME, "MEMBERS");
    EXPECT_TRUE(st().branchConnection.isOpen());
    EXPECT_EQ(st().dataConnection.source(), branchData + "DBOMR12.mdb");
    EXPECT_EQ(st().memberLinkOn, 0) << "the link is not allowed by default";
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(createCalled);
}

TEST_F(StartFixture, SeveralBranchesTakeOnlyBranchRows)
{
    // With more than one branch, CRIT counts: row 1 has the lower ID but CRIT 1, so it is passed
    // over for row 5 with CRIT 6.
    home.writeInstallIni("[Installation]\nBRANCHES=3\n");
    const QString branchData = home.path() + "B6/";
    dataDatabase(branchData);
    sqliteFile(home.file("codb.mdb"), {BranchTable, branchRow(1, home.path() + "nowhere/", "r", "M", 1),
                                       branchRow(5, branchData, "r", "", 6)});
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
    EXPECT_EQ(st().GBRANCHID, 5);
    EXPECT_EQ(st().GDATAPATH, branchData);
}

TEST_F(StartFixture, BranchDatabaseFailures)
{
    const QString dataPathMissing = QStringLiteral("Data path entry not found in CODB.MDB !");
    const QString branchData = home.path() + "BR/";
    // This database is sound, so in the cases that name its folder the fault can lie only in the
    // row.
    dataDatabase(branchData);
    struct Case
    {
        const char* name;
        QStringList statements;
        QString message;
    };
    // A missing table, a missing row and a Null in DB or RE all end in the same message. The last
    // case gets as far as the folder and reports the data file instead.
    const QList<Case> cases = {
        {"no branch row", {BranchTable}, dataPathMissing},
        {"no TBLBRANCH at all", {"CREATE TABLE OTHER (X INTEGER)"}, dataPathMissing},
        {"Null DB", {BranchTable, branchRow(1, QString(), "r", "", 6)}, dataPathMissing},
        {"Null RE", {BranchTable, branchRow(1, branchData, QString(), "", 6)}, dataPathMissing},
        {"several branches, no CRIT 6 row",
         {BranchTable, branchRow(1, branchData, "r", "", 1)},
         dataPathMissing},
        {"data file missing at the branch folder",
         {BranchTable, branchRow(1, home.path() + "EMPTY/", "r", "", 6)},
         "Please check data file DBOMR12\rat location " + home.path() + "EMPTY/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sqliteFile adds to an existing file, so without this the second CREATE TABLE TBLBRANCH
        // would fail.
        QFile::remove(home.file("codb.mdb"));
        sqliteFile(home.file("codb.mdb"), c.statements);
        // Just the case whose name begins with "several" runs with two branches. The others write
        // an empty file, so that the setting does not carry over into the last case.
        home.writeInstallIni(QString(c.name).startsWith("several") ? "[Installation]\nBRANCHES=2\n" : "");
        messages.shown.clear();
        int created = 0;
        // Claims success without making a file; the counter shows whether the start would have
        // tried.
        hooks.createDataDatabase = [&created](const QString&) -> Status {
            ++created;
            return {};
        };
        const StartupOutcome o = runStartup(QString(), hooks);
        EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(created, 0) << "a branch's data database is never created";
    }
    EXPECT_EQ(schemaChecks, 0);
}

TEST_F(StartFixture, AnUnopenableBranchDatabaseEndsTheProgram)
{
    // The DATA folder holds a good database, so falling back to it would reach the main window. An
    // unusable codb.mdb must end the start instead.
    dataDatabase(dataFolder());
    const QString codb = home.file("codb.mdb");
    const QString notFound = "File CODB.MDB not found in " + home.path() + " !";
    // Both cases show the same message, and the cause tells them apart in the log.
    struct Case
    {
        const char* name;
        std::function<void()> make;
        QString cause; // written to debug.log, not shown
    };
    const QList<Case> cases = {
        {"a folder under the name", [&] { QDir(home.path()).mkpath("codb.mdb"); },
         codb + " is not a file but a folder"},
        // An Access file of an older installation: not taken for a branch
        // database that lacks its data path entry.
        {"an Access file",
         [&] {
             QFile f(codb);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The length is given because the text contains zero bytes: 4 + 15 + 1 = 20 bytes of
             // header, filled up with 2028 zeros to 2048.
             f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2028, '\0'));
         },
         "The file " + codb + " is not a database."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a folder and the second a file, so both kinds of removal are
        // needed before the next one is made.
        QDir(codb).removeRecursively();
        QFile::remove(codb);
        QFile::remove(home.file("debug.log"));
        c.make();
        messages.shown.clear();
        const StartupOutcome o = runStartup(QString(), hooks);
        EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
        EXPECT_EQ(messages.texts(), QStringList{notFound});
        const QString log = home.readText("debug.log");
        EXPECT_TRUE(log.contains("MAIN-BRANCH") && log.contains(c.cause)) << log.toStdString();
    }
    EXPECT_EQ(schemaChecks, 0);
}

// ---- the sibling member database ----

namespace {

// settingsRow is the list of values for C5, C6 and C7, for example "5, 0, 7"; an empty text leaves
// the settings row out.
void memberDatabase(const QString& file, const QString& settingsRow)
{
    QStringList statements = {
        "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(50), MSTID INTEGER, A INTEGER, B INTEGER, "
        "C5 INTEGER, C6 INTEGER, C7 INTEGER)"};
    if (!settingsRow.isEmpty())
        statements << "INSERT INTO T000MASTER VALUES (9, 'LINK', 2, 0, 0, " + settingsRow + ")";
    // A second row with the same ID but MSTID 3. Reading 11, 12 or 13 would mean that the group
    // was ignored.
    statements << "INSERT INTO T000MASTER VALUES (9, 'OTHER', 3, 0, 0, 11, 12, 13)";
    sqliteFile(file, statements);
}

// One branch whose data folder BR/ holds the member database MEMBERS with
// the given settings row, and linking allowed; gives the data folder.
QString oneBranchWithMembers(test::TempProgramFolder& home, const QString& settingsRow)
{
    // Linking is off by default, so without this setting no question would appear.
    home.writeInstallIni("[Installation]\nLINKALLOWED=1\n");
    const QString branchData = home.path() + "BR/";
    dataDatabase(branchData);
    memberDatabase(branchData + "MEMBERS.mdb", settingsRow);
    // The branch row names the member database in DBNM, and the file itself lies in the branch's
    // data folder.
    sqliteFile(home.file("codb.mdb"), {BranchTable, branchRow(1, branchData, "r", "MEMBERS", 6)});
    return branchData;
}

} // namespace

TEST_F(StartFixture, LinkQuestionYesOpensTheMemberDatabase)
{
    const QString branchData = oneBranchWithMembers(home, "5, 0, 7");
    // Prepared before the start, because the question is asked and answered within runStartup.
    messages.answer(MessageAnswer::Yes);
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
    ASSERT_EQ(messages.shown.size(), 1);
    // The path is shown without the file extension.
    EXPECT_EQ(messages.shown[0].text, "LINK WITH CORVALE ?\r\rDATABASE: " + branchData + "MEMBERS");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(st().memberLinkOn, 1);
    EXPECT_TRUE(st().memberLinkConnection.isOpen());
    EXPECT_EQ(st().GLINKMODID, 5);
    // C6 is 0 in the settings row, which is not above zero, so the default 3 applies, while 5 and
    // 7 are taken as they stand.
    EXPECT_EQ(st().GLINKCOLNO, 3);
    EXPECT_EQ(st().GLINKGRPMSTID, 7);
    EXPECT_EQ(schemaChecks, 1);
}

TEST_F(StartFixture, LinkQuestionNoLeavesTheLinkOff)
{
    const QString branchData = oneBranchWithMembers(home, "5, 6, 7");
    // With No the database is not opened at all: the connection is not merely closed but was never
    // made valid.
    messages.answer(MessageAnswer::No);
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(st().memberLinkOn, 0);
    EXPECT_FALSE(st().memberLinkConnection.isValid());
}

TEST_F(StartFixture, AMemberDatabaseThatCannotBeOpenedLeavesTheLinkOff)
{
    home.writeInstallIni("[Installation]\nLINKALLOWED=1\n");
    const QString branchData = home.path() + "BR/";
    dataDatabase(branchData);
    sqliteFile(home.file("codb.mdb"), {BranchTable, branchRow(1, branchData, "r", "CORV", 6)});
    const QString member = branchData + "CORV.mdb";
    // Each case makes the member file unusable in another way. None of them may stop the program,
    // since linking is optional.
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    QList<Case> cases = {
        {"missing", [] {}},
        // SQLite would open any file and fail only at its first query.
        {"not a database",
         [&] {
             QFile f(member);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         }},
    };
    // Opened for writing, as every database is; root writes any file.
    if (::geteuid() != 0)
        cases.append({"read-only", [&] {
                          // A proper member database, so the missing write permission is its
                          // single problem.
                          memberDatabase(member, "");
                          QFile(member).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
                      }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the first case as well: "missing" makes nothing and relies on the file being
        // gone.
        QFile::remove(member);
        c.make();
        messages.shown.clear();
        // The answer is used up by a start, so each round needs its own.
        messages.answer(MessageAnswer::Yes);
        ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
        // First the link question, then the failure; the start still goes on to the main window.
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_EQ(messages.texts()[1], "Please check file CORVALE Database!");
        EXPECT_EQ(st().memberLinkOn, 0);
        EXPECT_FALSE(st().memberLinkConnection.isOpen());
    }
}

TEST_F(StartFixture, SeveralBranchesFindTheMemberRowOfTheBranch)
{
    home.writeInstallIni("[Installation]\nLINKALLOWED=1\nBRANCHES=2\n");
    const QString branchData = home.path() + "BR/";
    dataDatabase(branchData);
    // An empty settings text leaves out the settings row, so the defaults are checked along with
    // the search.
    memberDatabase(branchData + "CORV.mdb", "");
    // The member row: CRIT 1, the same DB, the ID one below the branch row.
    sqliteFile(home.file("codb.mdb"),
               {BranchTable, branchRow(6, branchData, "r", "CORV", 1), branchRow(7, branchData, "r", "x", 6),
                branchRow(6, home.path() + "other/", "r", "WRONG", 1),
                branchRow(1, branchData, "r", "FAR", 1)});
    messages.answer(MessageAnswer::Yes);
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow)
        << messages.texts().join("|").toStdString();
    // Row 7 is the branch with CRIT 6, so the member row must have ID 7 - 1 = 6, CRIT 1 and the
    // same DB. WRONG has the ID but another DB, FAR has the DB but ID 1, so CORV alone fits.
    EXPECT_EQ(st().GBRANCHID, 7);
    EXPECT_EQ(st().GLINKDBNAME, "CORV");
    EXPECT_EQ(st().memberLinkOn, 1);
    // No settings row: the defaults.
    EXPECT_EQ(st().GLINKMODID, 2);
    EXPECT_EQ(st().GLINKCOLNO, 3);
    EXPECT_EQ(st().GLINKGRPMSTID, 243);
}

TEST_F(StartFixture, SeveralBranchesWithoutMemberRowStop)
{
    home.writeInstallIni("[Installation]\nLINKALLOWED=1\nBRANCHES=2\n");
    const QString branchData = home.path() + "BR/";
    dataDatabase(branchData);
    // The member row has ID 5, but for branch 7 it would have to be 6. The same DB and CRIT 1 are
    // not enough.
    sqliteFile(home.file("codb.mdb"), {BranchTable, branchRow(7, branchData, "r", "x", 6),
                                       branchRow(5, branchData, "r", "TWO BELOW", 1)});
    const StartupOutcome o = runStartup(QString(), hooks);
    // Unlike a member file that cannot be opened, a missing member row ends the program, and it
    // does so without asking the link question.
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    EXPECT_EQ(messages.texts(), QStringList{"CORVALE ACTIVE BUT NO CORRESPONDING CORVALE DATABASE"});
    EXPECT_EQ(schemaChecks, 0);
}

TEST(StartupLinkSettings, ValuesNotAboveZeroTakeTheDefaults)
{
    struct Case
    {
        const char* row; // empty: no settings row
        int mod, col, grp;
    };
    // Each of the three values falls back by itself: "5, 0, 7" gives 5, 3 and 7. Null and negative
    // numbers are treated like 0, and without a row all three are defaults.
    const Case cases[] = {
        {"0, 0, 0", 2, 3, 243},    {"NULL, NULL, NULL", 2, 3, 243},
        {"-1, -4, -9", 2, 3, 243}, {"5, 0, 7", 5, 3, 7},
        {"", 2, 3, 243},           {"12, 4, 300", 12, 4, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        QTemporaryDir dir;
        memberDatabase(dir.filePath("m.mdb"), c.row);
        RunState st;
        // A value that is neither a default nor in a row, so a field the function did not set is
        // noticed.
        st.GLINKMODID = st.GLINKCOLNO = st.GLINKGRPMSTID = -99;
        st.memberLinkConnection = Connection::openSqlite(dir.filePath("m.mdb"));
        readMemberLinkSettings(st);
        EXPECT_EQ(st.GLINKMODID, c.mod);
        EXPECT_EQ(st.GLINKCOLNO, c.col);
        EXPECT_EQ(st.GLINKGRPMSTID, c.grp);
        // Closed while the folder still exists, because dir removes the file when the round ends.
        st.memberLinkConnection.close();
    }
}

// ---- a start by the sibling product ----

namespace {

// Makes a server database with the master table and returns its name. The language is both the
// text of the language row and, unquoted in the second statement, the number in CRIT1, so it must
// be a plain number. A null text leaves out both rows.
QString siblingDatabase(const QString& language)
{
    auto& pg = test::PgServer::instance();
    const QString name = pg.createDatabase("sib");
    Connection c = pg.connect(name);
    QSqlQuery q(c.database());
    EXPECT_TRUE(runQuery(q, MasterTable));
    if (!language.isNull()) {
        EXPECT_TRUE(runQuery(q, "INSERT INTO T000MASTER (ID, MSTID, DESCR) VALUES (5, 6000, ?)", {language}));
        EXPECT_TRUE(runQuery(q, "INSERT INTO T000MASTER (ID, MSTID, CRIT1, CRIT2, DESCR) VALUES (1, 5000, " +
                                    language + ", 7, 'seven')"));
    }
    // Closed before the start opens the database on a connection of its own.
    c.close();
    return name;
}

} // namespace

TEST_F(StartFixture, SiblingStartOpensItsServerDatabaseAndStartModule)
{
    VENDREL_REQUIRE_PG();
    auto& pg = test::PgServer::instance();
    // The folder passed as DBPH is checked before the server is contacted, so it has to exist.
    QDir().mkpath(home.path() + "quenby");
    home.writeInstallIni("[Installation]\nREADSTORE=1\nLINKALLOWED=1\n[Credentials]\nSiblingUser=" +
                         pg.user() + "\nSiblingPassword=\n");
    // A codb.mdb in the folder plays no part in such a start.
    sqliteFile(home.file("codb.mdb"), {BranchTable});
    // A stored language of 2 is used as it is; a negative one and a missing row both count as 0.
    struct Case
    {
        QString language; // null: no language row
        int expected;
    };
    const QList<Case> cases = {{"2", 2}, {"-3", 0}, {QString(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const QString db = siblingDatabase(c.language);
        messages.shown.clear();
        schemaChecks = 0;
        // A comma separates the two servers in SRVR, so the comma inside the server's own name is
        // replaced by a colon before it goes on the line.
        const StartupOutcome o =
            runStartup("/data SRC=Quenby;CID=77;DBNM=" + db + ";DBPH=" + home.path() +
                           "quenby/;SRVR=" + pg.serverName().replace(',', ':') + ",second;MOD=rdr",
                       hooks);
        ASSERT_EQ(o.kind, StartupOutcome::OpenStartModule) << messages.texts().join("|").toStdString();
        // The module name keeps the case it was typed in; "rdr" does not become "RDR".
        EXPECT_EQ(o.startModule, "rdr");
        EXPECT_TRUE(st().startedBySibling);
        EXPECT_TRUE(st().dataConnection.isServer());
        EXPECT_EQ(st().GDBNAME, db);
        EXPECT_EQ(st().GDATAPATH, home.path() + "quenby/");
        EXPECT_EQ(st().GBRANCHID, 0);
        // install.ini says READSTORE=1, so this start has to override the setting after reading
        // it.
        EXPECT_FALSE(st().install.readStore) << "the read-data store counts as off";
        EXPECT_EQ(st().GLANGUAGE, c.expected);
        EXPECT_EQ(st().memberLinkOn, 0);
        EXPECT_EQ(schemaChecks, 0) << "no schema check in such a start";
        EXPECT_TRUE(messages.shown.isEmpty());
        // The text row was written with CRIT1 equal to the language, so one record is found for 2.
        // With the other cases the language is 0 and there is nothing to compare.
        if (c.expected == 2) {
            EXPECT_EQ(st().languageRows.recordCount(), 1) << "the texts of that language are loaded";
        }
        // The next round opens another database, so this connection must not stay open beside it.
        st().dataConnection.close();
    }
}

TEST_F(StartFixture, SiblingDatabaseThatCannotBeOpenedEndsTheProgram)
{
    VENDREL_REQUIRE_PG();
    auto& pg = test::PgServer::instance();
    // The login is valid, so the missing database is what makes the connection fail.
    home.writeInstallIni("[Credentials]\nSiblingUser=" + pg.user() + "\nSiblingPassword=\n");
    const QString server = pg.serverName().replace(',', ':');
    const StartupOutcome o =
        runStartup("/data SRC=Quenby;CID=77;DBNM=no_such_database;SRVR=" + server, hooks);
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    ASSERT_FALSE(messages.shown.isEmpty());
    // The connection's own message comes first.
    EXPECT_EQ(messages.shown.last().text,
              "Unable to connection with Quenby Database(no_such_database) on Server(" + server + ")!");
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Information);
    EXPECT_GE(messages.shown.size(), 2);
}

TEST_F(StartFixture, TheCommandLineDataFolderMustBeAFolder)
{
    QFile file(home.file("plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // One path does not exist and the other is a plain file; both are refused with the same
    // message.
    for (const QString& folder : {home.path() + "no-such-folder/", home.file("plain.txt")}) {
        SCOPED_TRACE(folder.toStdString());
        messages.shown.clear();
        const StartupOutcome o =
            runStartup("/data SRC=Quenby;CID=77;DBNM=quenby;DBPH=" + folder + ";SRVR=127.0.0.1:1", hooks);
        EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
        // Neither a login nor a reachable server is given, so going on to connect would add or
        // change a message. A single one shows that the folder is checked first.
        ASSERT_EQ(messages.texts().size(), 1) << "no connection is tried";
        EXPECT_EQ(messages.texts()[0],
                  "The data folder named on the command line (DBPH) does not exist or is not a folder:\r" +
                      folder);
        EXPECT_FALSE(st().dataConnection.isValid());
    }
}

TEST_F(StartFixture, SupervisedModeWithoutItsPasswordDoesNotStart)
{
    home.writeInstallIni("[Installation]\nSUPERVISED=1\n");
    // The data database is in place, so the missing password is the only reason to stop.
    dataDatabase(dataFolder());
    const StartupOutcome o = runStartup(QString(), hooks);
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Supervised mode needs a supervisor password.\rSet "
                                      "Security/SupervisorPassword in " +
                                          home.path() + "install.ini.");
    EXPECT_TRUE(home.readText("debug.log").contains("Security/SupervisorPassword"));
    EXPECT_EQ(schemaChecks, 0);

    // Adding the setting is all that changes, and the same fixture then starts normally.
    home.writeInstallIni("[Installation]\nSUPERVISED=1\n[Security]\nSupervisorPassword=Boss#1\n");
    EXPECT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
}

TEST_F(StartFixture, AnInstallFileOthersCanReadIsLogged)
{
    dataDatabase(dataFolder());
    // The file holds a password, which is why its permissions matter to the start.
    home.writeInstallIni("[Credentials]\nServerPassword=secret\n");
    const QString ini = home.path() + "install.ini";
    // Set by hand, because the permissions of a newly written file depend on the umask of the
    // process.
    ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
    EXPECT_FALSE(home.readText("debug.log").contains("install.ini")) << "owner only: no warning";

    // Owner read and write, group read, others read: 6, 4, 4, which is the "mode 644" expected in
    // the log.
    ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Lets the second start open the data database again from a closed state.
    st().dataConnection.close();
    ASSERT_EQ(runStartup(QString(), hooks).kind, StartupOutcome::ShowMainWindow);
    // The first start left no entry naming the file, so what is found here comes from the second
    // one.
    const QString log = home.readText("debug.log");
    EXPECT_TRUE(log.contains("MAIN-INSTALL")) << log.toStdString();
    EXPECT_TRUE(log.contains("mode 644")) << log.toStdString();
    EXPECT_TRUE(messages.shown.isEmpty()) << "a warning in the log, the program starts";
}

TEST_F(StartFixture, SiblingStartWithoutItsLoginSaysWhichKeyIsMissing)
{
    // The line is a complete sibling start, but install.ini has no login. That has to be reported
    // by key name and not as a failed connection to the server.
    const StartupOutcome o = runStartup("/data SRC=Quenby;CID=77;DBNM=SIB;SRVR=127.0.0.1:1", hooks);
    EXPECT_EQ(o.kind, StartupOutcome::EndProgram);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(
        messages.shown[0].text,
        "credentials missing: set Credentials/SiblingUser and Credentials/SiblingPassword in install.ini");
}
