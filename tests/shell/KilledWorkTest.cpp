// A full disk or a kill in the middle of a backup or a restore: the backup
// of the day stays one whole set, the operator is told what happened, and
// what killed work left is removed at the next start.

#include "shell/Backup.h"

#include "ShellFixture.h"
#include "support/FullDisk.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "platform/FolderWork.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class KilledWorkTest : public ShellTest
{
protected:
    QString backupFolder() const { return home.path() + "BACKUP/"; }
    QString backupFile() const
    {
        return backupFolder() + Database::backupFileName("DBOMR12", QDate::currentDate());
    }
    QString valueFolder() const { return valueDatabaseBackupFolder(backupFile()); }
    QString values() const { return runState().GDATAPATH + "OMRVALUE_231(12).mdb"; }
    void SetUp() override
    {
        ShellTest::SetUp();
        runState().GBACKUPPATH = backupFolder();
    }
    // A value database of some megabytes, larger than the data database.
    void writeLargeValues(const QStringList& answers)
    {
        writeReadAnswers(values(), answers);
        Connection db = Connection::openSqlite(values(), nullptr, false);
        QSqlQuery q(db.database());
        ASSERT_TRUE(runQuery(q, "CREATE TABLE IF NOT EXISTS PAD (X BLOB)"));
        ASSERT_TRUE(runQuery(q, "INSERT INTO PAD VALUES (randomblob(3000000))"));
        q.finish();
        db.close();
    }
    // The bytes of the backup of the day: its data database and each value copy.
    QMap<QString, QByteArray> backupSet() const
    {
        QMap<QString, QByteArray> set{{"data", bytesOf(backupFile())}};
        for (const QString& name : QDir(valueFolder()).entryList(QDir::Files))
            set.insert(name, bytesOf(valueFolder() + name));
        return set;
    }
    QStringList backupFolderNames() const { return namesIn(backupFolder()); }
    QStringList setNames() const
    {
        QStringList names{QFileInfo(backupFile()).fileName(),
                          QFileInfo(QDir::cleanPath(valueFolder())).fileName()};
        names.sort();
        return names;
    }
};

} // namespace

// The disk fills while the value databases are copied: the day's earlier
// backup stays as it was, data database and value databases alike, and
// nothing of the new copies is left.
TEST_F(KilledWorkTest, AFullDiskDuringTheValueCopiesLeavesTheEarlierBackupOfTheDay)
{
    writeLargeValues({"A", "B"});
    ASSERT_TRUE(backupDataDatabase().copied) << messages.texts().join(" | ").toStdString();
    const QMap<QString, QByteArray> earlier = backupSet();
    ASSERT_EQ(earlier.size(), 2);

    exec("INSERT INTO T603ANSWER (EXID, QNO) VALUES (12, 1)");
    writeLargeValues({"X", "Y", "Z"});
    messages.shown.clear();
    const qint64 dataSize = QFileInfo(runState().GDATAPATH + "DBOMR12.mdb").size();
    BackupOutcome out;
    {
        FullDisk disk(dataSize * 2 + 256 * 1024);
        out = backupDataDatabase();
    }
    EXPECT_TRUE(out.compacted);
    EXPECT_FALSE(out.copied);
    EXPECT_TRUE(out.reopened);
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().startsWith("Backup failed!\rThe value databases were not copied to " +
                                                   valueFolder()))
        << messages.texts().last().toStdString();
    EXPECT_EQ(backupSet(), earlier) << "the backup of the day is a mix of two moments";
    EXPECT_EQ(backupFolderNames(), setNames());
}

// A backup killed while it copies the value databases (the file size limit
// ends it): the earlier set stands; the next start removes the new copies.
TEST_F(KilledWorkTest, ABackupKilledDuringTheValueCopiesLeavesTheEarlierSet)
{
    writeLargeValues({"A"});
    ASSERT_TRUE(backupDataDatabase().copied);
    const QMap<QString, QByteArray> earlier = backupSet();
    exec("INSERT INTO T603ANSWER (EXID, QNO) VALUES (12, 1)");
    writeLargeValues({"B"});
    const qint64 dataSize = QFileInfo(runState().GDATAPATH + "DBOMR12.mdb").size();
    // The child must find no connection of ours holding the files.
    runState().dataConnection.close();
    runState().dataConnection = Connection();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit room{rlim_t(dataSize * 2 + 256 * 1024), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &room);
        backupDataDatabase();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the backup was not killed";

    EXPECT_EQ(backupSet(), earlier);
    EXPECT_NE(backupFolderNames(), setNames()) << "the killed backup left nothing to clean";
    removeLeftoversOfKilledWork();
    EXPECT_EQ(backupFolderNames(), setNames());
    EXPECT_EQ(backupSet(), earlier);
}

// A backup killed at any step of putting its new set in place is brought
// back to one set at the next start: the earlier one, until both new
// copies have taken their places.
TEST_F(KilledWorkTest, AnUnfinishedBackupIsOneWholeSetAfterTheNextStart)
{
    struct Step
    {
        const char* name;
        bool earlierSet;
        bool note;
        int renamesDone;      // old data aside, old values aside, new data in, new values in
        const char* expected; // "old", "new" or "none"
    };
    const Step steps[] = {
        {"killed while copying", true, false, 0, "old"},
        {"note written", true, true, 0, "old"},
        {"old data moved aside", true, true, 1, "old"},
        {"old value folder moved aside", true, true, 2, "old"},
        {"new data in place", true, true, 3, "old"},
        {"new value folder in place", true, true, 4, "new"},
        {"first of the day, new data in place", false, true, 3, "none"},
        {"first of the day, all in place", false, true, 4, "new"},
    };
    const QString data = backupFile();
    const QString folder = QDir::cleanPath(valueFolder());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QDir(backupFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder + ".tmp"));
        putFile(data + ".tmp", "new data");
        putFile(folder + ".tmp/OMRVALUE_1.mdb", "new values");
        if (step.earlierSet) {
            ASSERT_TRUE(QDir().mkpath(folder));
            putFile(data, "old data");
            putFile(folder + "/OMRVALUE_1.mdb", "old values");
            putFile(folder + "/OMRVALUE_2.mdb", "old values 2");
        }
        if (step.note) putFile(data + ".replacing", "replacing\n");
        const std::pair<QString, QString> renames[] = {{data, data + ".old"},
                                                       {folder, folder + ".old"},
                                                       {data + ".tmp", data},
                                                       {folder + ".tmp", folder}};
        for (int i = 0; i < step.renamesDone; ++i) {
            if (QFileInfo::exists(renames[i].first)) {
                ASSERT_TRUE(QDir().rename(renames[i].first, renames[i].second));
            }
        }

        {
            // Another program's backup at work in the folder: nothing is touched.
            const QStringList before = backupFolderNames();
            const FolderWork working(backupFolder());
            removeLeftoversOfKilledWork();
            EXPECT_EQ(backupFolderNames(), before);
        }
        removeLeftoversOfKilledWork();
        const QString expected = step.expected;
        if (expected == "none") {
            EXPECT_EQ(backupFolderNames(), QStringList{});
            continue;
        }
        EXPECT_EQ(backupFolderNames(), setNames());
        EXPECT_EQ(bytesOf(data), expected + " data");
        EXPECT_EQ(bytesOf(folder + "/OMRVALUE_1.mdb"), expected + " values");
        EXPECT_EQ(QFileInfo::exists(folder + "/OMRVALUE_2.mdb"), expected == "old");
    }
}

// A restore on a full disk says that the room is lacking, not that the
// sound backup is damaged, and changes nothing.
TEST_F(KilledWorkTest, ARestoreOnAFullDiskSaysThereIsNoRoom)
{
    writeReadAnswers(values(), {"A"});
    ASSERT_TRUE(backupDataDatabase().copied);
    writeReadAnswers(values(), {"B"});
    const QByteArray dataBefore = bytesOf(runState().GDATAPATH + "DBOMR12.mdb");
    messages.shown.clear();
    RestoreOutcome out;
    {
        FullDisk disk(4096);
        out = restoreBackup(backupFile());
    }
    EXPECT_FALSE(out.restored);
    EXPECT_TRUE(out.reopened);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(
        messages.texts().front().startsWith("Restore not done: there is not enough space to restore " +
                                            backupFile() + " into " + runState().GDATAPATH))
        << messages.texts().front().toStdString();
    EXPECT_FALSE(messages.texts().front().contains("is not a data database"))
        << messages.texts().front().toStdString();
    EXPECT_TRUE(messages.texts().front().endsWith("The data database has not been changed."));
    EXPECT_EQ(readAnswersOf(values()), QStringList{"B"});
    EXPECT_EQ(bytesOf(runState().GDATAPATH + "DBOMR12.mdb"), dataBefore);
    EXPECT_EQ(QDir(runState().GDATAPATH).entryList({"*.restore*"}, QDir::Files), QStringList{});
}

// The restored files keep the mode of those they replace, so that the other
// users of a shared data folder keep their access.
TEST_F(KilledWorkTest, RestoredFilesKeepTheModeOfThoseTheyReplace)
{
    const QString dataFile = runState().GDATAPATH + "DBOMR12.mdb";
    writeReadAnswers(values(), {"A"});
    ASSERT_TRUE(backupDataDatabase().copied);
    runState().dataConnection.close();
    ASSERT_EQ(::chmod(QFile::encodeName(dataFile).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(values()).constData(), 0664), 0);
    ASSERT_TRUE(restoreBackup(backupFile()).restored) << messages.texts().last().toStdString();
    EXPECT_EQ(modeOf(dataFile), mode_t(0644));
    EXPECT_EQ(modeOf(values()), mode_t(0664));
}

// What a restore, an export or a merge killed in the middle left goes at
// the next start; a file of the operator's that only looks alike stays, and
// so does the database copy of a program still running.
TEST_F(KilledWorkTest, LeftoversOfKilledWorkGoAtTheNextStart)
{
    const QString data = runState().GDATAPATH;
    const QStringList leftovers{"DBOMR12.mdb.restore",          "DBOMR12.mdb.restore-journal",
                                "DBOMR12.mdb.restore-received", "OMRVALUE_231(12).mdb.restore",
                                ".marks.xlsx.Ab3dE9",           ".OUT.mdb.x7Yq2P-journal"};
    const QStringList kept{"notes.restore.txt", ".marks.xlsx.swp", "OMRVALUE_231(12).mdb"};
    for (const QString& name : leftovers + kept)
        putFile(data + name, "bytes");

    // A copy of a program that ended, and one of this running program.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString endedCopy = QDir::temp().filePath(QString("vendrel-read-%1-Ab12Cd.db").arg(ended));
    const QString runningCopy = QDir::temp().filePath(QString("vendrel-read-%1-Ef34Gh.db").arg(::getpid()));
    putFile(endedCopy, "copy");
    putFile(endedCopy + "-journal", "journal");
    putFile(runningCopy, "copy");

    removeLeftoversOfKilledWork();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(data + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(data + name)) << name.toStdString();
    EXPECT_FALSE(QFile::exists(endedCopy));
    EXPECT_FALSE(QFile::exists(endedCopy + "-journal"));
    EXPECT_TRUE(QFile::exists(runningCopy));
    QFile::remove(runningCopy);
}
