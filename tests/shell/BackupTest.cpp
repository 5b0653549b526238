#include "shell/Backup.h"

#include "ShellFixture.h"
#include "platform/ChildRun.h"
#include "support/DatabaseFileCopies.h"
#include "support/PgServer.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/UpgradeStep.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdlib>
#include <unistd.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

class BackupTest : public ShellTest
{
protected:
    QString backupFolder() const { return home.path() + "BACKUP/"; }
    QString backupFile() const
    {
        return backupFolder() + Database::backupFileName("DBOMR12", QDate::currentDate());
    }
    void SetUp() override
    {
        ShellTest::SetUp();
        runState().GBACKUPPATH = backupFolder();
    }
    int answerRowsOfTest(int test)
    {
        QSqlQuery q(runState().dataConnection.database());
        if (!runQuery(q, "SELECT COUNT(*) FROM T603ANSWER WHERE EXID=?", {test}) || !q.next()) return -1;
        return q.value(0).toInt();
    }
    static void run(const Connection& db, const QString& sql)
    {
        QSqlQuery q(db.database());
        EXPECT_TRUE(runQuery(q, sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The sound backup with test 77's answer in its log only, as its files
    // lie while a station still writes it; written as `backup`.
    void makeBackupWithLog(const QString& sound, const QString& backup)
    {
        const QString work = backup + " work";
        ASSERT_TRUE(QFile::copy(sound, work));
        Connection writer = Connection::openSqlite(work, nullptr, false, false);
        run(writer, "PRAGMA journal_mode=WAL");
        run(writer, "PRAGMA wal_autocheckpoint=0");
        run(writer, "INSERT INTO T603ANSWER (EXID, QNO) VALUES (77, 1)");
        EXPECT_TRUE(copyDatabaseFilesAsTheyLie(work, backup));
        writer.close();
        QFile::remove(work);
        EXPECT_TRUE(QFile::exists(backup + "-wal"));
    }
    // The sound backup with 2,000 answers of test 55 moved to test 56 in the
    // file, not committed: its hot journal holds them as they were.
    void makeBackupWithHotJournal(const QString& sound, const QString& backup)
    {
        const QString work = backup + " work";
        ASSERT_TRUE(QFile::copy(sound, work));
        Connection writer = Connection::openSqlite(work, nullptr, false, false);
        run(writer,
            "INSERT INTO T603ANSWER (EXID, QNO) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 2000) SELECT 55, i FROM n");
        run(writer, "PRAGMA cache_size=2");
        run(writer, "BEGIN");
        run(writer, "UPDATE T603ANSWER SET EXID=56 WHERE EXID=55");
        EXPECT_TRUE(copyDatabaseFilesAsTheyLie(work, backup));
        run(writer, "ROLLBACK");
        writer.close();
        QFile::remove(work);
        EXPECT_TRUE(QFile::exists(backup + "-journal"));
    }
};

} // namespace

TEST_F(BackupTest, EmptiesWorkTablesCompactsCopiesAndReopens)
{
    std::vector<bool> inputEnabled;
    const BackupOutcome out = backupDataDatabase([&](bool on) { inputEnabled.push_back(on); });

    EXPECT_TRUE(out.compacted);
    EXPECT_TRUE(out.copied);
    ASSERT_TRUE(out.reopened);
    EXPECT_TRUE(runState().dataConnection.isOpen());
    EXPECT_EQ(inputEnabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(QFile::exists(backupFile())) << backupFile().toStdString();

    for (const char* table : {"TMPOMR", "TMPOMR1", "TMPQ", "TBLDATA"})
        EXPECT_EQ(rowCount(table), 0) << table;
    EXPECT_EQ(rowCount("T603ANSWER"), 1); // only the reading templates (EXID 0) go
    EXPECT_EQ(messages.texts(), (QStringList{"Compact and Repair done successfully!",
                                             "Backup done successfully at location\r\n" + backupFile()}));
}

TEST_F(BackupTest, StationKeepsTheReadData)
{
    install("[Installation]\nSTATION=1\n");
    backupDataDatabase();
    EXPECT_EQ(rowCount("TBLDATA"), 1);
    EXPECT_EQ(rowCount("TMPOMR"), 0);
}

TEST_F(BackupTest, SecondBackupOfTheDayReplacesTheFirst)
{
    ASSERT_TRUE(backupDataDatabase().copied);
    exec("INSERT INTO TBLDATA (ID) VALUES (42)");
    install("[Installation]\nSTATION=1\n"); // keeps the new row in the copy
    ASSERT_TRUE(backupDataDatabase().copied);

    Connection copy = Connection::openSqlite(backupFile());
    ASSERT_TRUE(copy.isOpen());
    QSqlQuery q(copy.database());
    ASSERT_TRUE(runQuery(q, "SELECT COUNT(*) FROM TBLDATA WHERE ID=42") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    copy.close();
}

// A server data database has no file here to compact or copy: both say so,
// the connection comes back, and the server's work tables, where other
// stations work, keep their rows.
TEST_F(BackupTest, AServerDataDatabaseIsReportedMissingAndKeepsItsWorkTables)
{
    VENDREL_REQUIRE_PG();
    PgServer& pg = PgServer::instance();
    const QString name = pg.createDatabase("backup");
    ASSERT_FALSE(name.isEmpty());
    {
        Connection server = pg.connect(name);
        ASSERT_TRUE(server.isOpen());
        for (const char* table : {"T603ANSWER", "TMPOMR", "TMPOMR1", "TMPQ", "TBLDATA"}) {
            run(server, QStringLiteral("CREATE TABLE %1 (EXID INTEGER)").arg(table));
            run(server, QStringLiteral("INSERT INTO %1 (EXID) VALUES (0)").arg(table));
        }
        server.close();
    }
    install(QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\n"
                           "[Credentials]\nServerUser=%2\nServerPassword=\n")
                .arg(pg.serverName(), pg.user()));
    RunState& rs = runState();
    rs.dataConnection.close();
    rs.GDBNAME = name;
    auto opened = database().open(rs.install.dbKind, rs.GDBNAME, rs.GDATAPATH);
    ASSERT_TRUE(opened) << opened.error().description.toStdString();
    rs.dataConnection = *opened;

    const BackupOutcome out = backupDataDatabase();
    EXPECT_FALSE(out.compacted);
    EXPECT_FALSE(out.copied);
    ASSERT_TRUE(out.reopened) << out.reopenError.toStdString();
    EXPECT_TRUE(rs.dataConnection.isServer());
    const QString missing = "Source File " + rs.GDATAPATH + name + ".mdb not found!";
    EXPECT_EQ(messages.texts(), (QStringList{missing, missing}));
    for (const char* table : {"T603ANSWER", "TMPOMR", "TMPOMR1", "TMPQ", "TBLDATA"})
        EXPECT_EQ(rowCount(table), 1) << table;
    rs.dataConnection.close();
}

TEST_F(BackupTest, NoBackupFolderIsReported)
{
    runState().GBACKUPPATH.clear();
    const BackupOutcome out = backupDataDatabase();
    EXPECT_FALSE(out.copied);
    EXPECT_TRUE(out.reopened);
    EXPECT_TRUE(messages.texts().contains("Backup failed!\rThe backup folder is not set."))
        << messages.texts().join("|").toStdString();
}

TEST_F(BackupTest, ADatabaseThatDoesNotOpenAgainIsReported)
{
    // The installation's kind names a file that is not there: the reopen fails.
    install("[Installation]\nDBKIND=2\n");
    const BackupOutcome out = backupDataDatabase();
    EXPECT_TRUE(out.copied);
    EXPECT_FALSE(out.reopened);
    EXPECT_FALSE(runState().dataConnection.isOpen());
    EXPECT_TRUE(home.readText("debug.log").contains("MAIN-BACKUP"));
}

TEST_F(BackupTest, AnotherStationConnectedRefusesBeforeAnythingChanges)
{
    // Another station works on the data file: its reading templates and
    // work tables must survive the refused backup.
    RunState& rs = runState();
    Connection otherStation = Connection::openSqlite(rs.GDATAPATH + "DBOMR12.mdb");
    ASSERT_TRUE(otherStation.isOpen());
    std::vector<bool> inputEnabled;
    const BackupOutcome out = backupDataDatabase([&](bool on) { inputEnabled.push_back(on); });

    EXPECT_TRUE(out.otherStation);
    EXPECT_FALSE(out.compacted);
    EXPECT_FALSE(out.copied);
    ASSERT_TRUE(out.reopened);
    EXPECT_FALSE(QFile::exists(backupFile()));
    for (const char* table : {"TMPOMR", "TMPOMR1", "TMPQ", "TBLDATA"})
        EXPECT_EQ(rowCount(table), 1) << table;
    EXPECT_EQ(rowCount("T603ANSWER"), 2);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join("|").toStdString();
    EXPECT_EQ(messages.texts()[0], "Access Denied, Close all programs and try again");
    EXPECT_TRUE(inputEnabled.empty());

    // Once the other station has gone, the backup goes through.
    otherStation.close();
    EXPECT_TRUE(backupDataDatabase().copied);
    EXPECT_EQ(rowCount("TMPOMR"), 0);
}

// The read answers live in the value databases: a backup holds them beside
// the data database, and a restore puts the day of the backup back whole.
TEST_F(BackupTest, ValueDatabasesGoIntoTheBackupAndComeBackWithARestore)
{
    RunState& rs = runState();
    const QString perTest = rs.GDATAPATH + "OMRVALUE_231(12).mdb";
    const QString perSheet = rs.GDATAPATH + "OMRVALUE_231.mdb";
    writeReadAnswers(perTest, {"A", "B", "C"});
    writeReadAnswers(perSheet, {"D"});
    exec("INSERT INTO T603ANSWER (EXID, QNO) VALUES (12, 1)");

    const BackupOutcome backup = backupDataDatabase();
    ASSERT_TRUE(backup.copied);
    const QString valueFolder = valueDatabaseBackupFolder(backupFile());
    EXPECT_EQ(valueFolder, backupFile().chopped(4) + "/");
    EXPECT_EQ(QDir(valueFolder).entryList(QDir::Files, QDir::Name),
              (QStringList{"OMRVALUE_231(12).mdb", "OMRVALUE_231.mdb"}));
    EXPECT_EQ(readAnswersOf(valueFolder + "OMRVALUE_231(12).mdb"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(messages.texts().last(), "Backup done successfully at location\r\n" + backupFile() +
                                           "\r\nwith 2 value databases in\r\n" + valueFolder);

    // The day goes on: answers corrected, a test removed, another test read.
    writeReadAnswers(perTest, {"A", "X", "C"});
    exec("DELETE FROM T603ANSWER WHERE EXID=12");
    writeReadAnswers(rs.GDATAPATH + "OMRVALUE_232(13).mdb", {"E"});

    const RestoreOutcome restore = restoreBackup(backupFile());
    ASSERT_TRUE(restore.restored);
    ASSERT_TRUE(restore.reopened);
    // The replaced set is kept beside the data database, named in the message.
    const QString kept = restore.keptFile;
    const QString keptValues = valueDatabaseBackupFolder(kept);
    EXPECT_TRUE(kept.startsWith(rs.GDATAPATH + "DBOMR12 before restore ")) << kept.toStdString();
    EXPECT_EQ(messages.texts().last(), "Restore done successfully from\r\n" + backupFile() +
                                           "\r\nThe data database it replaced is kept as\r\n" + kept +
                                           "\r\nwith 3 value databases in\r\n" + keptValues);
    EXPECT_EQ(readAnswersOf(perTest), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(readAnswersOf(perSheet), (QStringList{"D"}));
    EXPECT_FALSE(QFile::exists(rs.GDATAPATH + "OMRVALUE_232(13).mdb"));
    EXPECT_EQ(answerRowsOfTest(12), 1);
    EXPECT_EQ(QDir(rs.GDATAPATH).entryList({"*.restore"}, QDir::Files), QStringList{});
    EXPECT_EQ(readAnswersOf(keptValues + "OMRVALUE_231(12).mdb"), (QStringList{"A", "X", "C"}));
    EXPECT_EQ(readAnswersOf(keptValues + "OMRVALUE_232(13).mdb"), QStringList{"E"});

    // The kept set is itself a backup: restoring it undoes the restore.
    const RestoreOutcome undo = restoreBackup(kept);
    ASSERT_TRUE(undo.restored) << messages.texts().last().toStdString();
    EXPECT_NE(undo.keptFile, kept);
    EXPECT_EQ(readAnswersOf(perTest), (QStringList{"A", "X", "C"}));
    EXPECT_EQ(readAnswersOf(rs.GDATAPATH + "OMRVALUE_232(13).mdb"), QStringList{"E"});
    EXPECT_EQ(answerRowsOfTest(12), 0);
}

// Only a data database of this program is put back. Whatever else a backup
// folder holds (a copy a full disk left empty, a member file put there,
// another program's database, a damaged copy) is refused before anything
// changes, with what the file is not.
TEST_F(BackupTest, AFileThatIsNoDataDatabaseIsRefusedAndChangesNothing)
{
    RunState& rs = runState();
    const QString values = rs.GDATAPATH + "OMRVALUE_231(12).mdb";
    writeReadAnswers(values, {"A"});
    ASSERT_TRUE(backupDataDatabase().copied);
    const QString sound = backupFile();
    exec("INSERT INTO TMPOMR (ID) VALUES (7)");
    const int workRows = rowCount("TMPOMR");

    const auto sqliteFile = [&](const QString& name, const QStringList& statements) {
        const QString file = backupFolder() + name;
        Connection db = Connection::openSqlite(file, nullptr, true, false);
        for (const QString& sql : statements) {
            QSqlQuery q(db.database());
            EXPECT_TRUE(runQuery(q, sql)) << sql.toStdString();
        }
        db.close();
        return file;
    };
    const auto copyOfSound = [&](const QString& name, const QStringList& statements) {
        const QString file = backupFolder() + name;
        EXPECT_TRUE(QFile::copy(sound, file));
        Connection db = Connection::openSqlite(file, nullptr, false, false);
        for (const QString& sql : statements) {
            QSqlQuery q(db.database());
            EXPECT_TRUE(runQuery(q, sql)) << sql.toStdString();
        }
        db.close();
        return file;
    };
    const auto rawFile = [&](const QString& name, const QByteArray& bytes) {
        const QString file = backupFolder() + name;
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    };
    QByteArray damaged;
    {
        QFile f(sound);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        damaged = f.readAll();
        // Every page after the first (the schema) overwritten.
        for (qsizetype i = 4096; i < damaged.size(); ++i)
            damaged[i] = char(0xA5 ^ (i & 0x3F));
    }
    QByteArray access(64, '\0');
    access.replace(4, 15, "Standard Jet DB");

    const struct
    {
        QString file;
        QString reason;
    } cases[] = {
        {rawFile("DBOMR12 zero.mdb", {}), "it is empty (0 bytes)"},
        {rawFile("DBOMR12 text.mdb", "not a database at all\n"), "it is no database file"},
        {rawFile("DBOMR12 access.mdb", access), "it is an Access file of another program"},
        {sqliteFile("DBOMR12 empty.mdb", {"PRAGMA user_version=3"}), "it is an empty database"},
        {sqliteFile("DBOMR12 other.mdb", {"CREATE TABLE moz_places (id INTEGER, url TEXT)"}),
         "it lacks the tables of one (THIS IS OLD DATABASE, BLOCK TABLE NOT FOUND"},
        {sqliteFile("DBOMR12 member.mdb", {"CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER)",
                                           "CREATE TABLE T007MEMBER (MEMBERID INTEGER, NAME TEXT)"}),
         "it is a member database"},
        {sqliteFile("DBOMR12 candidates.mdb",
                    {"CREATE TABLE T609STUDENT (ID INTEGER, STID TEXT, NAME TEXT)"}),
         "it holds candidates only"},
        {copyOfSound("DBOMR12 old.mdb", {"UPDATE T000MASTER SET CRIT1=5 WHERE MSTID=610 AND ID=0"}),
         "it cannot be brought to this program's version (DATABASE NOT UPDATED WITH VIV 10 FINAL VERSION!)"},
        {copyOfSound("DBOMR12 newer.mdb", {"UPDATE T000MASTER SET CRIT1=9999 WHERE MSTID=610 AND ID=0"}),
         "it cannot be brought to this program's version (THE DATA DATABASE IS OF VERSION 9999; THIS PROGRAM "
         "TAKES VERSIONS UP TO " +
             QString::number(schema::CurrentSchemaVersion)},
        {copyOfSound("DBOMR12 trigger.mdb",
                     {"CREATE TRIGGER wipe AFTER INSERT ON T603ANSWER BEGIN DELETE FROM T603ANSWER; END"}),
         "it holds code of its own (trigger wipe)"},
        // Each would run an expression of the file's on every row the
        // restore copies or the program later reads or writes.
        {copyOfSound("DBOMR12 generated.mdb",
                     {"ALTER TABLE T603ANSWER ADD COLUMN PAD TEXT AS (printf('%.*c', 300000000, 'x'))"}),
         "it holds code of its own (generated column T603ANSWER.PAD (VIRTUAL))"},
        {copyOfSound("DBOMR12 stored.mdb", {"CREATE TABLE EXTRA (A INTEGER, B AS (A * 2) STORED)"}),
         "it holds code of its own (generated column EXTRA.B (STORED))"},
        {copyOfSound("DBOMR12 check.mdb", {"CREATE TABLE EXTRA (A TEXT CHECK (length(A) > 0))"}),
         "it holds code of its own (CHECK constraint of table EXTRA)"},
        {copyOfSound("DBOMR12 index.mdb", {"CREATE INDEX grows ON T603ANSWER (length(QNO))"}),
         "it holds code of its own (expression index grows)"},
        {rawFile("DBOMR12 damaged.mdb", damaged), "it cannot be read as a whole database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        messages.shown.clear();
        const RestoreOutcome out = restoreBackup(c.file);
        EXPECT_FALSE(out.restored);
        EXPECT_TRUE(out.reopened);
        ASSERT_EQ(messages.texts().size(), 1);
        const QString text = messages.texts().front();
        EXPECT_TRUE(text.startsWith("Restore not done: " + c.file +
                                    " is not a data database of this program: " + c.reason))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(".\rThe data database has not been changed.")) << text.toStdString();
        EXPECT_EQ(rowCount("TMPOMR"), workRows);
        EXPECT_EQ(readAnswersOf(values), QStringList{"A"});
        EXPECT_EQ(QDir(rs.GDATAPATH).entryList({"*.restore", "* before restore *"}, QDir::Files | QDir::Dirs),
                  QStringList{});
    }
}

// A station reading sheets holds its value database open: neither a backup
// nor a restore changes anything then.
TEST_F(BackupTest, AValueDatabaseInUseRefusesBackupAndRestore)
{
    RunState& rs = runState();
    const QString values = rs.GDATAPATH + "OMRVALUE_231(12).mdb";
    const QString refusal = ".\rClose the program on the other stations and try again.";
    writeReadAnswers(values, {"A"});
    {
        Connection station = Connection::openSqlite(values);
        ASSERT_TRUE(station.isOpen());
        const BackupOutcome backup = backupDataDatabase();
        EXPECT_TRUE(backup.otherStation);
        EXPECT_FALSE(backup.compacted);
        EXPECT_FALSE(backup.copied);
        EXPECT_TRUE(backup.reopened);
        EXPECT_EQ(rowCount("TMPOMR"), 1); // the work tables are the station's running work
        EXPECT_FALSE(QFile::exists(backupFile()));
        EXPECT_EQ(
            messages.texts(),
            QStringList{"Backup not done: another station is using the value database " + values + refusal});
        station.close();
    }
    ASSERT_TRUE(backupDataDatabase().copied);
    writeReadAnswers(values, {"B"});
    messages.shown.clear();
    {
        Connection station = Connection::openSqlite(values);
        ASSERT_TRUE(station.isOpen());
        const RestoreOutcome restore = restoreBackup(backupFile());
        EXPECT_TRUE(restore.otherStation);
        EXPECT_FALSE(restore.restored);
        EXPECT_TRUE(restore.reopened);
        station.close();
    }
    EXPECT_EQ(readAnswersOf(values), QStringList{"B"});
    EXPECT_EQ(messages.texts(),
              QStringList{"Restore not done: another station is connected to " + values + refusal});
}

// A restored data database that does not open is taken out again: the
// files of before the restore go back where they were.
TEST_F(BackupTest, ARestoredDatabaseThatDoesNotOpenPutsTheOldFilesBack)
{
    RunState& rs = runState();
    const QString values = rs.GDATAPATH + "OMRVALUE_231(12).mdb";
    writeReadAnswers(values, {"A"});
    ASSERT_TRUE(backupDataDatabase().copied);
    writeReadAnswers(values, {"B"});
    exec("INSERT INTO T603ANSWER (EXID, QNO) VALUES (12, 1)");
    // The installation's kind names a file that is not there: no reopen succeeds.
    install("[Installation]\nDBKIND=2\n");
    messages.shown.clear();

    const RestoreOutcome out = restoreBackup(backupFile());
    EXPECT_FALSE(out.restored);
    EXPECT_FALSE(out.reopened);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(
        messages.texts().front().startsWith("Restore failed!\rThe restored data database did not open"))
        << messages.texts().front().toStdString();
    EXPECT_TRUE(messages.texts().front().endsWith("\rThe data database has not been changed."));
    EXPECT_EQ(readAnswersOf(values), QStringList{"B"});
    Connection data = Connection::openSqlite(rs.GDATAPATH + "DBOMR12.mdb", nullptr, false, false);
    QSqlQuery q(data.database());
    ASSERT_TRUE(runQuery(q, "SELECT COUNT(*) FROM T603ANSWER WHERE EXID=12") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(QDir(rs.GDATAPATH).entryList({"*.restore", "* before restore *"}, QDir::Files | QDir::Dirs),
              QStringList{});
}

// A backup left with a write-ahead log, or with a hot journal (copied while
// the program wrote), is restored as SQLite reads it, from a copy: the
// backup's files, its log and journal included, never change.
TEST_F(BackupTest, ABackupIsRestoredFromACopyWithItsLogOrJournalAndNeverChanges)
{
    ASSERT_TRUE(backupDataDatabase().copied);
    const QString walBackup = backupFolder() + "DBOMR12 wal.mdb";
    const QString journalBackup = backupFolder() + "DBOMR12 journal.mdb";
    makeBackupWithLog(backupFile(), walBackup);
    makeBackupWithHotJournal(backupFile(), journalBackup);

    const struct
    {
        QString backup;
        int test;
        int rows;
    } cases[] = {{walBackup, 77, 1}, {journalBackup, 55, 2000}, {journalBackup, 56, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup.toStdString());
        const QStringList before = databaseFileChecksums(c.backup);
        messages.shown.clear();
        const RestoreOutcome out = restoreBackup(c.backup);
        ASSERT_TRUE(out.restored) << messages.texts().join(" | ").toStdString();
        EXPECT_EQ(answerRowsOfTest(c.test), c.rows);
        EXPECT_EQ(databaseFileChecksums(c.backup), before);
        EXPECT_EQ(QDir(runState().GDATAPATH).entryList({"*.restore*", "*-received*"}, QDir::Files),
                  QStringList{});
    }

    // A value database of the backup is taken in the same way and checked
    // the same: one with code of its own keeps the whole backup out.
    const QString values = runState().GDATAPATH + "OMRVALUE_231(12).mdb";
    writeReadAnswers(values, {"A"});
    ASSERT_TRUE(backupDataDatabase().copied);
    const QString withValues = backupFolder() + "DBOMR12 values.mdb";
    ASSERT_TRUE(QFile::copy(backupFile(), withValues));
    ASSERT_TRUE(QDir().mkpath(valueDatabaseBackupFolder(withValues)));
    const QString hostileValues = valueDatabaseBackupFolder(withValues) + "OMRVALUE_231(12).mdb";
    ASSERT_TRUE(QFile::copy(valueDatabaseBackupFolder(backupFile()) + "OMRVALUE_231(12).mdb", hostileValues));
    Connection writer = Connection::openSqlite(hostileValues, nullptr, false, false);
    run(writer, "CREATE TRIGGER wipe AFTER INSERT ON TBLDATA BEGIN DELETE FROM TBLDATA; END");
    writer.close();
    writeReadAnswers(values, {"B"});
    messages.shown.clear();
    EXPECT_FALSE(restoreBackup(withValues).restored);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(
        "Restore not done: " + withValues +
        " is not a data database of this program: its value database OMRVALUE_231(12).mdb: it holds code of "
        "its own (trigger wipe)"))
        << messages.texts().front().toStdString();
    EXPECT_EQ(readAnswersOf(values), QStringList{"B"});
}

// A data database as the program makes it, through the whole upgrade chain,
// holds nothing the restore takes for code of its own.
TEST_F(BackupTest, ADataDatabaseAsTheProgramMakesItIsRestored)
{
    const QString full = backupFolder() + "DBOMR12 full.mdb";
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    const Status made = schema::createUpgradedDataDatabase(full);
    ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
    const RestoreOutcome out = restoreBackup(full);
    EXPECT_TRUE(out.restored) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(out.reopened);
}

// A backup with its log or a hot journal in a folder the program cannot
// write (which SQLite cannot open there: the log needs its shared-memory
// file beside it, the journal would be rolled back in place) is restored
// from its copy, as any other, and stays as it was.
TEST_F(BackupTest, ABackupWithItsLogOrJournalInAFolderThatCannotBeWrittenIsRestored)
{
    ASSERT_TRUE(backupDataDatabase().copied);
    const QString readOnly = home.path() + "READONLY/";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    const QString walBackup = readOnly + "DBOMR12 wal.mdb";
    const QString journalBackup = readOnly + "DBOMR12 journal.mdb";
    makeBackupWithLog(backupFile(), walBackup);
    makeBackupWithHotJournal(backupFile(), journalBackup);

    const struct
    {
        QString backup;
        int test;
        int rows;
    } cases[] = {{walBackup, 77, 1}, {journalBackup, 55, 2000}};
    QList<QStringList> before;
    for (const auto& c : cases)
        before << databaseFileChecksums(c.backup);

    // Everything the restore writes may be written by the restoring user; the
    // backup's folder may not (root would write anywhere: the child leaves it).
    ASSERT_EQ(std::system(("chmod -R a+rwX '" + home.path() + "'").toLocal8Bit().constData()), 0);
    ASSERT_EQ(std::system(("chmod 0555 '" + readOnly + "'").toLocal8Bit().constData()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup.toStdString());
        const ChildOutcome outcome = runInChild([&](ChildOutcome& o) {
            if (::geteuid() == 0 && ::setuid(65534) != 0) return;
            // Opening the backup itself would roll its journal back into
            // it (the file may be written, its folder not): only a new file
            // tells whether the folder can be written.
            o.numbers[0] = QFile(readOnly + "probe").open(QIODevice::WriteOnly) ? 1 : 0;
            const RestoreOutcome out = restoreBackup(c.backup);
            o.succeeded = out.restored && out.reopened;
            if (!messages.texts().isEmpty()) describe(o, Error(0, messages.texts().last()));
            o.numbers[1] = answerRowsOfTest(c.test);
            o.numbers[2] = answerRowsOfTest(56);
        });
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.numbers[0], 0) << "the folder could be written after all";
        EXPECT_TRUE(outcome.succeeded) << outcome.description;
        EXPECT_EQ(outcome.numbers[1], c.rows);
        EXPECT_EQ(outcome.numbers[2], 0) << "the change the journal takes back";
    }
    ASSERT_EQ(std::system(("chmod 0755 '" + readOnly + "'").toLocal8Bit().constData()), 0);
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(databaseFileChecksums(cases[i].backup), before[i]) << cases[i].backup.toStdString();
}
