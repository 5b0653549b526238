#include "shell/Backup.h"

#include "ShellFixture.h"

#include "core/Database.h"
#include "core/RunState.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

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
    EXPECT_TRUE(messages.texts()[0].startsWith("Backup not done: another station is connected"))
        << messages.texts()[0].toStdString();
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
    EXPECT_EQ(messages.texts().last(), "Restore done successfully from\r\n" + backupFile());
    EXPECT_EQ(readAnswersOf(perTest), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(readAnswersOf(perSheet), (QStringList{"D"}));
    EXPECT_FALSE(QFile::exists(rs.GDATAPATH + "OMRVALUE_232(13).mdb"));
    QSqlQuery q(rs.dataConnection.database());
    ASSERT_TRUE(runQuery(q, "SELECT COUNT(*) FROM T603ANSWER WHERE EXID=12") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(QDir(rs.GDATAPATH).entryList({"*.restore"}, QDir::Files), QStringList{});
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
