#include "shell/Backup.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/Errors.h"
#include "platform/db/FileUseLock.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace vendrel {

namespace {

// Empties the work tables through a connection that does not mark the file
// as in use (the caller holds its exclusive use); each statement on its own,
// a failure is logged and the next runs.
void emptyWorkTables(const QString& dataFile, bool station)
{
    QStringList statements{QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=0"),
                           QStringLiteral("DELETE FROM TMPOMR"), QStringLiteral("DELETE FROM TMPOMR1"),
                           QStringLiteral("DELETE FROM TMPQ")};
    if (!station) statements << QStringLiteral("DELETE FROM TBLDATA");
    QString error;
    Connection db = Connection::openSqlite(dataFile, &error, false, false);
    if (!db.isOpen()) {
        logError(QStringLiteral("MAIN-BACKUP"), Error(0, error), {dataFile});
        return;
    }
    for (const QString& sql : statements)
        database().executeOrLog(sql, db);
    db.close();
}

// The value databases of a folder: per sheet "OMRVALUE_231.mdb" and per test
// "OMRVALUE_231(12).mdb".
QStringList valueDatabaseNames(const QString& folder)
{
    if (folder.isEmpty()) return {};
    return QDir(folder).entryList({valueDatabaseWildcard()}, QDir::Files, QDir::Name);
}

// Takes the exclusive use of each file; the first that another station
// holds ends it, and is named in *busyFile.
bool takeSoleUse(const QStringList& files, std::vector<FileUseLock>& locks, QString* busyFile)
{
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) continue;
        FileUseLock lock = FileUseLock::acquire(file, FileUseLock::Mode::Exclusive);
        if (!lock.held()) {
            *busyFile = file;
            return false;
        }
        locks.push_back(std::move(lock));
    }
    return true;
}

// Copies the value databases into a folder of their own, as one set: the
// copies are made in a temporary folder, and only when all are whole does
// it replace a backup of the same day.
Status backUpValueDatabases(const QString& dataFolder, const QStringList& names, const QString& target)
{
    const QString temp = QDir::cleanPath(target) + QStringLiteral(".tmp/");
    QDir(temp).removeRecursively();
    if (!QDir().mkpath(temp)) return errors::pathAccess(temp);
    for (const QString& name : names) {
        if (Status st = Database::copyDatabaseFile(dataFolder + name, temp + name); !st) {
            QDir(temp).removeRecursively();
            return st;
        }
    }
    QDir(target).removeRecursively();
    if (!QDir().rename(QDir::cleanPath(temp), QDir::cleanPath(target))) return errors::pathAccess(target);
    return {};
}

// Opens dataConnection again; false (logged, with the reason in *why) when it does not open.
bool reopenDataDatabase(RunState& rs, QString* why)
{
    auto opened = database().open(rs.install.dbKind, rs.GDBNAME, rs.GDATAPATH);
    rs.dataConnection = opened ? *opened : Connection();
    const bool reopened = rs.dataConnection.isOpen();
    if (!reopened) {
        const QString error = opened ? QString() : opened.error().description;
        if (why) *why = error;
        logError(QStringLiteral("MAIN-BACKUP"),
                 Error(0, error.isEmpty() ? QStringLiteral("data database not opened") : error),
                 {rs.GDATAPATH, rs.GDBNAME});
    }
    return reopened;
}

} // namespace

QString valueDatabaseBackupFolder(const QString& backupFile)
{
    QString folder = backupFile;
    if (folder.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) folder.chop(4);
    return folder + QLatin1Char('/');
}

BackupOutcome backupDataDatabase(const std::function<void(bool)>& setInputEnabled)
{
    RunState& rs = runState();
    BackupOutcome out;
    const QString dataFile = withSlash(rs.GDATAPATH) + rs.GDBNAME + QStringLiteral(".mdb");

    // The compaction needs the file to itself.
    if (rs.dataConnection.isValid()) rs.dataConnection.close();
    rs.dataConnection = Connection();

    // Whether another station works on the file is learnt before anything
    // changes: its reading templates and work tables are its running work.
    FileUseLock sole;
    const bool isFile = !rs.GDBNAME.isEmpty() && QFileInfo(dataFile).isFile();
    if (isFile) {
        sole = FileUseLock::acquire(dataFile, FileUseLock::Mode::Exclusive);
        out.otherStation = !sole.held();
    }
    // The value databases hold every read answer: a station reading sheets
    // has one open, and the backup waits for it as for the data database.
    const QString dataFolder = withSlash(rs.GDATAPATH);
    const QStringList valueNames = valueDatabaseNames(rs.GDATAPATH);
    QStringList valueFiles;
    for (const QString& name : valueNames)
        valueFiles << dataFolder + name;
    std::vector<FileUseLock> valueLocks;
    QString busyValueFile;
    if (!out.otherStation) out.otherStation = !takeSoleUse(valueFiles, valueLocks, &busyValueFile);
    if (out.otherStation && busyValueFile.isEmpty()) {
        showPlainMessage(
            QStringLiteral("Backup not done: another station is connected to the data database ") + dataFile +
            QStringLiteral(".\rClose the program on the other stations and try again."));
    } else if (out.otherStation) {
        showPlainMessage(QStringLiteral("Backup not done: another station is using the value database ") +
                         busyValueFile +
                         QStringLiteral(".\rClose the program on the other stations and try again."));
    } else {
        if (isFile) emptyWorkTables(dataFile, rs.install.station);
        const FileUse use = sole.held() ? FileUse::CallerHoldsSole : FileUse::TakeSole;
        if (setInputEnabled) setInputEnabled(false);
        out.compacted = database().compactDatabase(rs.GDATAPATH, rs.GDBNAME, Feedback::ShowMessages, use);
        if (rs.GDATAPATH.isEmpty() || rs.GBACKUPPATH.isEmpty() || rs.GDBNAME.isEmpty()) {
            // backupDatabase refuses these silently; the operator must know there is no backup.
            showPlainMessage(QStringLiteral("Backup failed!\rThe backup folder is not set."));
        } else {
            const Feedback dataFeedback = valueNames.isEmpty() ? Feedback::ShowMessages : Feedback::Quiet;
            out.copied =
                database().backupDatabase(rs.GDATAPATH, rs.GBACKUPPATH, rs.GDBNAME, dataFeedback, use);
            const QString backupFile =
                withSlash(rs.GBACKUPPATH) + Database::backupFileName(rs.GDBNAME, QDate::currentDate());
            if (!valueNames.isEmpty() && !out.copied) {
                // Quiet above so that one message tells of the whole set; this
                // one says at least that there is no backup.
                showPlainMessage(QStringLiteral("Backup failed!\r") + backupFile);
            } else if (!valueNames.isEmpty()) {
                const QString valueFolder = valueDatabaseBackupFolder(backupFile);
                const Status values = backUpValueDatabases(dataFolder, valueNames, valueFolder);
                out.copied = values.ok();
                if (values.ok()) {
                    showPlainMessage(
                        QStringLiteral("Backup done successfully at location\r\n") + backupFile +
                        QStringLiteral("\r\nwith %1 value databases in\r\n").arg(valueNames.size()) +
                        valueFolder);
                } else {
                    logError(QStringLiteral("MAIN-BACKUP"), values.error(), {valueFolder});
                    showPlainMessage(
                        QStringLiteral("Backup failed!\rThe value databases were not copied to ") +
                        valueFolder +
                        QStringLiteral("\r[%1] %2")
                            .arg(values.error().number)
                            .arg(values.error().description));
                }
            }
        }
        if (setInputEnabled) setInputEnabled(true);
    }
    valueLocks.clear();
    sole.release();

    out.reopened = reopenDataDatabase(rs, &out.reopenError);
    return out;
}

RestoreOutcome restoreBackup(const QString& backupFile)
{
    RunState& rs = runState();
    RestoreOutcome out;
    const QString dataFolder = withSlash(rs.GDATAPATH);
    const QString dataFile = dataFolder + rs.GDBNAME + QStringLiteral(".mdb");
    const QString valueFolder = valueDatabaseBackupFolder(backupFile);
    const QStringList backedUp = valueDatabaseNames(valueFolder);
    const QStringList present = valueDatabaseNames(rs.GDATAPATH);
    if (rs.GDATAPATH.isEmpty() || rs.GDBNAME.isEmpty() || !QFileInfo(backupFile).isFile()) {
        showPlainMessage(QStringLiteral("Restore failed!\rSource File ") + backupFile +
                         QStringLiteral(" not found!"));
        return out;
    }

    if (rs.dataConnection.isValid()) rs.dataConnection.close();
    rs.dataConnection = Connection();
    // Every file that is replaced or removed, the data database first.
    QStringList files{dataFile};
    for (const QString& name : present + backedUp)
        if (!files.contains(dataFolder + name)) files << dataFolder + name;
    std::vector<FileUseLock> locks;
    QString busyFile;
    out.otherStation = !takeSoleUse(files, locks, &busyFile);
    if (out.otherStation) {
        showPlainMessage(QStringLiteral("Restore not done: another station is connected to ") + busyFile +
                         QStringLiteral(".\rClose the program on the other stations and try again."));
    } else {
        // Whole copies under temporary names first: a failure on the way
        // leaves every file as it was.
        const QString suffix = QStringLiteral(".restore");
        std::vector<std::pair<QString, QString>> moves{{dataFile + suffix, dataFile}};
        for (const QString& name : backedUp)
            moves.emplace_back(dataFolder + name + suffix, dataFolder + name);
        Status st = Database::copyDatabaseFile(backupFile, moves.front().first);
        for (size_t i = 0; st && i < backedUp.size(); ++i)
            st = Database::copyDatabaseFile(valueFolder + backedUp[i], moves[i + 1].first);
        for (const auto& move : moves) {
            if (!st) {
                QFile::remove(move.first);
            } else if (std::rename(QFile::encodeName(move.first).constData(),
                                   QFile::encodeName(move.second).constData()) != 0) {
                st = errors::pathAccess(move.second);
                QFile::remove(move.first);
            }
        }
        // Answers read after the backup belong to tests the restored data
        // database may not know: they go with the rest of that day's work.
        for (const QString& name : present) {
            if (!st || backedUp.contains(name)) continue;
            QFile::remove(dataFolder + name);
            QFile::remove(FileUseLock::companionOf(dataFolder + name));
        }
        out.restored = st.ok();
        if (st)
            showPlainMessage(QStringLiteral("Restore done successfully from\r\n") + backupFile);
        else
            showPlainMessage(QStringLiteral("Restore failed!\r[%1] %2")
                                 .arg(st.error().number)
                                 .arg(st.error().description));
    }
    locks.clear();
    out.reopened = reopenDataDatabase(rs, nullptr);
    return out;
}

} // namespace vendrel
