#include "shell/Backup.h"

#include "core/BackupCopy.h"
#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/Errors.h"
#include "platform/FolderWork.h"
#include "platform/RegularFile.h"
#include "platform/WholeFile.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/OutsideDatabase.h"
#include "schema/SchemaUpgrader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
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

// The names of one day's backup set: the data database's copy, the folder
// of the value databases' copies, the new set made beside them, the old
// one while the new one takes its place, and the note that says a
// replacement is under way.
struct BackupSet
{
    QString data;   // ".../DBOMR12 yyyyMMdd.mdb"
    QString values; // ".../DBOMR12 yyyyMMdd" (the folder, without a slash)

    explicit BackupSet(const QString& backupFile)
        : data(backupFile), values(QDir::cleanPath(valueDatabaseBackupFolder(backupFile)))
    {
    }
    // The data copy's name is the one stageBackupCopy writes.
    QString newData() const { return data + QStringLiteral(".tmp"); }
    QString newValues() const { return values + QStringLiteral(".tmp"); }
    QString oldData() const { return data + QStringLiteral(".old"); }
    QString oldValues() const { return values + QStringLiteral(".old"); }
    QString journal() const { return data + QStringLiteral(".replacing"); }
};

bool exists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

bool removeAll(const QString& path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) return QDir(path).removeRecursively();
    return !exists(path) || QFile::remove(path);
}

bool renamed(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Brings a set that a backup left unfinished back to one moment. Without
// the note the backup was still making its new copies: they go, and the
// earlier set never changed. With it the renames were under way: when both
// new copies have taken their places the old set goes, otherwise every
// file of the old set takes its place again and the new copies go.
Status finishUnfinishedBackup(const BackupSet& set)
{
    if (!exists(set.journal())) {
        removeAll(set.newData());
        removeAll(set.newValues());
        return {};
    }
    bool ok = true;
    if (!exists(set.newData()) && !exists(set.newValues())) {
        ok = removeAll(set.oldData()) && removeAll(set.oldValues());
    } else {
        const std::pair<QString, QString> kinds[] = {{set.data, set.newData()},
                                                     {set.values, set.newValues()}};
        const QString olds[] = {set.oldData(), set.oldValues()};
        for (int i = 0; i < 2; ++i) {
            const auto& [current, fresh] = kinds[i];
            // A new copy no longer under its own name has taken the current one's.
            if (!exists(fresh)) ok = removeAll(current) && ok;
            if (exists(olds[i])) ok = removeAll(current) && renamed(olds[i], current) && ok;
            ok = removeAll(fresh) && ok;
        }
    }
    (void)syncWrittenFile(QFileInfo(set.data).absolutePath(), set.data);
    if (!ok) return errors::pathAccess(set.data);
    QFile::remove(set.journal());
    return {};
}

// Puts the new set in the place of the old one. The note is on the disk
// before the first rename and goes after the last, so that a failure or a
// kill at any point is brought back to one whole set, the old or the new.
Status replaceBackupSet(const BackupSet& set)
{
    if (Status noted = writeWholeFile(set.journal(), QByteArrayLiteral("replacing\n")); !noted) return noted;
    bool ok = true;
    if (exists(set.data)) ok = renamed(set.data, set.oldData());
    if (ok && exists(set.values)) ok = renamed(set.values, set.oldValues());
    ok = ok && renamed(set.newData(), set.data) && renamed(set.newValues(), set.values);
    if (!ok) {
        const Error failed = errors::pathAccess(
            QStringLiteral("%1 (%2)").arg(set.data, QString::fromLocal8Bit(std::strerror(errno))));
        (void)finishUnfinishedBackup(set);
        return failed;
    }
    return finishUnfinishedBackup(set);
}

// Copies the value databases into the new set's folder; a failure removes
// what was copied.
Status copyValueDatabases(const QString& dataFolder, const QStringList& names, const QString& folder)
{
    removeAll(folder);
    if (!QDir().mkpath(folder)) return errors::pathAccess(folder);
    for (const QString& name : names) {
        if (Status st = Database::copyDatabaseFile(dataFolder + name, folder + QLatin1Char('/') + name);
            !st) {
            removeAll(folder);
            return st;
        }
    }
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

// What keeps a file from being put back as the data database, told by
// its first bytes (empty when they are those of an SQLite file).
QString notADataDatabase(const QString& file)
{
    QFile f;
    if (Status opened = openRegularFile(f, file); !opened)
        return QStringLiteral("it cannot be read (%1)").arg(opened.error().description);
    if (f.size() == 0) return QStringLiteral("it is empty (0 bytes)");
    const QByteArray head = f.read(32);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return {};
    const QByteArray jet = head.mid(4, 15);
    if (jet == "Standard Jet DB" || jet == "Standard ACE DB")
        return QStringLiteral("it is an Access file of another program");
    return QStringLiteral("it is no database file");
}

// Takes a database file of a backup in as a whole, checked copy under the
// name target: the backup's files (with the journal or log SQLite would
// read with them) are copied first and only that copy is opened, so the
// backup never changes, even in a folder the program cannot write; its
// schema is checked for code of its own before a row is read. Empty when
// done, else what keeps the file out ("it ..."); *noRoom tells whether it
// was the room on the disk that failed.
QString takeInBackupFile(const QString& file, const QString& target, bool* noRoom)
{
    const QString received = target + QStringLiteral("-received");
    QString refusal;
    if (Status copied = copyOutsideDatabaseFile(file, received); !copied) {
        *noRoom = isOutOfSpace(copied.error());
        refusal = QStringLiteral("it could not be copied and opened (%1)").arg(copied.error().description);
    } else {
        QString why;
        Connection db = Connection::openSqlite(received, &why, false, false);
        Status st = db.isOpen() ? keepFileCodeFromRunning(db) : Status(Error(-1, why));
        if (!st) {
            refusal =
                QStringLiteral("it cannot be read as a whole database (%1)").arg(st.error().description);
        } else if (const Result<QStringList> code = codeInSchema(db, QStringLiteral("main")); !code) {
            refusal = QStringLiteral("its tables cannot be read (%1)").arg(code.error().description);
        } else if (!code->isEmpty()) {
            refusal = QStringLiteral("it holds code of its own (%1), which no database of this program has")
                          .arg(code->join(QStringLiteral(", ")));
        }
        db.close();
        if (refusal.isEmpty())
            if (const Status whole = Database::copyDatabaseFile(received, target); !whole) {
                *noRoom = isOutOfSpace(whole.error());
                refusal = QStringLiteral("it cannot be read as a whole database (%1)")
                              .arg(whole.error().description);
            }
    }
    removeDatabaseFile(received);
    return refusal;
}

// Checks the whole copy of a backup for the tables of a data database and
// brings it to this program's version, as a start would; what it is not
// when that cannot be done (empty when it is done).
QString upgradeRestoredCopy(const QString& copy)
{
    QString why;
    Connection db = Connection::openSqlite(copy, &why, false, false);
    if (!db.isOpen()) return QStringLiteral("it does not open (%1)").arg(why);
    QStringList tables;
    {
        auto rs = database().query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), db);
        if (!rs) return QStringLiteral("its tables cannot be read (%1)").arg(rs.error().description);
        for (; !rs->eof(); rs->moveNext())
            tables << rs->value(0).toString().toUpper();
    }
    const bool hasBlocks = tables.contains(QStringLiteral("T600BLOCK"));
    QString refusal;
    if (tables.isEmpty())
        refusal = QStringLiteral("it is an empty database");
    else if (!hasBlocks && tables.contains(QStringLiteral("T007MEMBER")))
        refusal = QStringLiteral("it is a member database");
    else if (!hasBlocks && tables.contains(QStringLiteral("T609STUDENT")))
        refusal = QStringLiteral("it holds candidates only");
    if (refusal.isEmpty()) {
        schema::SchemaUpgrader upgrader;
        upgrader.setDatabase(db);
        if (!upgrader.checkDatabase())
            refusal = QStringLiteral("it lacks the tables of one (%1)").arg(upgrader.lastMessage());
        else if (!upgrader.upgrade())
            refusal = QStringLiteral("it cannot be brought to this program's version (%1)")
                          .arg(upgrader.lastMessage());
    }
    db.close();
    return refusal;
}

// A name for the kept data database that neither it nor its value folder
// already has: a second restore within the same second keeps its own set.
QString unusedKeptName(const QString& base)
{
    QString name = base + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(valueDatabaseBackupFolder(name)); ++n)
        name = base + QStringLiteral(" (%1).mdb").arg(n);
    return name;
}

// Renames done in order and undone in the reverse order: the files of a
// restore are exchanged as one set or not at all.
class FileMoves
{
public:
    void add(const QString& from, const QString& to) { m_moves.emplace_back(from, to); }

    // Every rename, or none: a failure undoes those done before it.
    Status run()
    {
        for (const auto& [from, to] : m_moves) {
            if (!renamed(from, to)) {
                const Status failed = errors::pathAccess(to);
                (void)undo();
                return failed;
            }
            ++m_done;
        }
        return {};
    }

    Status undo()
    {
        Status st;
        for (; m_done > 0; --m_done) {
            const auto& [from, to] = m_moves[m_done - 1];
            if (!renamed(to, from) && st) st = errors::pathAccess(from);
        }
        return st;
    }

private:
    static bool renamed(const QString& from, const QString& to)
    {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    std::vector<std::pair<QString, QString>> m_moves;
    size_t m_done = 0;
};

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
        // What the compaction meets with the file in another station's use.
        showPlainMessage(QStringLiteral("Access Denied, Close all programs and try again"));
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
            const QString backupFile =
                withSlash(rs.GBACKUPPATH) + Database::backupFileName(rs.GDBNAME, QDate::currentDate());
            const BackupSet set(backupFile);
            // Held while the new copies exist, so that no start of another
            // program takes them for the leftovers of a killed backup.
            std::optional<FolderWork> working;
            if (QFileInfo(rs.GBACKUPPATH).isDir()) working.emplace(rs.GBACKUPPATH);
            (void)finishUnfinishedBackup(set);
            QString stagedData;
            if (valueNames.isEmpty()) {
                out.copied = database().backupDatabase(rs.GDATAPATH, rs.GBACKUPPATH, rs.GDBNAME,
                                                       Feedback::ShowMessages, use);
            } else if (const Status staged =
                           stageBackupCopy(rs.GDATAPATH, rs.GBACKUPPATH, rs.GDBNAME, use, &stagedData);
                       !staged) {
                // One message tells of the whole set; this one says at least
                // that there is no backup.
                logError(QStringLiteral("MAIN-BACKUP"), staged.error(), {backupFile});
                showPlainMessage(QStringLiteral("Backup failed!\r") + backupFile);
            } else {
                if (!working) working.emplace(rs.GBACKUPPATH);
                // The new data copy and value copies are made whole beside the
                // earlier set of the day and replace it together.
                const QString valueFolder = valueDatabaseBackupFolder(backupFile);
                Status values = copyValueDatabases(dataFolder, valueNames, set.newValues());
                if (values)
                    values = replaceBackupSet(set);
                else
                    removeAll(set.newData());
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
    // A file that is no data database is refused before the data database is
    // even closed: a backup a full disk left empty, or a member file put
    // into the backup folder, would otherwise replace the installation's data.
    if (const QString why = notADataDatabase(backupFile); !why.isEmpty()) {
        showPlainMessage(QStringLiteral("Restore not done: ") + backupFile +
                         QStringLiteral(" is not a data database of this program: ") + why +
                         QStringLiteral(".\rThe data database has not been changed."));
        out.reopened = rs.dataConnection.isOpen(); // it was never closed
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
        locks.clear();
        out.reopened = reopenDataDatabase(rs, nullptr);
        return out;
    }

    // Whole copies under temporary names first, the data database brought
    // to this program's version: a failure on the way leaves every file as it was.
    // Held while the copies exist, so that no start of another program
    // takes them for the leftovers of a killed restore.
    const FolderWork working(dataFolder);
    const QString suffix = QStringLiteral(".restore");
    const QString restoredData = dataFile + suffix;
    bool noRoom = false;
    QString refusal = takeInBackupFile(backupFile, restoredData, &noRoom);
    if (refusal.isEmpty()) {
        refusal = upgradeRestoredCopy(restoredData);
        noRoom = isOutOfSpace(Error(0, refusal));
    }
    // The restored files keep the mode and group of those they replace, so
    // the other users of a shared data folder keep their access; a value
    // database the folder does not hold yet takes the data database's.
    if (refusal.isEmpty()) (void)takeModeAndGroupOf(dataFile, restoredData);
    for (qsizetype i = 0; refusal.isEmpty() && i < backedUp.size(); ++i) {
        const QString restored = dataFolder + backedUp[i] + suffix;
        if (const QString why = takeInBackupFile(valueFolder + backedUp[i], restored, &noRoom);
            !why.isEmpty())
            refusal = QStringLiteral("its value database %1: %2").arg(backedUp[i], why);
        else
            (void)takeModeAndGroupOf(
                QFileInfo::exists(dataFolder + backedUp[i]) ? dataFolder + backedUp[i] : dataFile, restored);
    }
    Status st;

    // The replaced files are kept beside the data database, as a set the
    // same restore can put back, until the restored one has opened and for good.
    const QString keptFile =
        unusedKeptName(dataFolder + rs.GDBNAME + QStringLiteral(" before restore ") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hhmmss")));
    const QString keptValues = valueDatabaseBackupFolder(keptFile);
    FileMoves moves;
    if (st && refusal.isEmpty()) {
        moves.add(dataFile, keptFile);
        if (!present.isEmpty() && !QDir().mkpath(keptValues)) st = errors::pathAccess(keptValues);
        for (const QString& name : present)
            moves.add(dataFolder + name, keptValues + name);
        moves.add(restoredData, dataFile);
        for (const QString& name : backedUp)
            moves.add(dataFolder + name + suffix, dataFolder + name);
        if (st) st = moves.run();
    }
    QFile::remove(restoredData);
    for (const QString& name : backedUp)
        QFile::remove(dataFolder + name + suffix);
    if (!st || !refusal.isEmpty()) {
        if (!present.isEmpty()) QDir().rmdir(keptValues);
        locks.clear();
        out.reopened = reopenDataDatabase(rs, nullptr);
        if (!refusal.isEmpty() && noRoom)
            showPlainMessage(
                QStringLiteral("Restore not done: there is not enough space to restore ") + backupFile +
                QStringLiteral(" into ") + dataFolder + QStringLiteral(" (") + refusal +
                QStringLiteral(").\rMake room on the disk and try again. The data database has not "
                               "been changed."));
        else if (!refusal.isEmpty())
            showPlainMessage(QStringLiteral("Restore not done: ") + backupFile +
                             QStringLiteral(" is not a data database of this program: ") + refusal +
                             QStringLiteral(".\rThe data database has not been changed."));
        else
            showPlainMessage(
                QStringLiteral("Restore failed!\r[%1] %2\rThe data database has not been changed.")
                    .arg(st.error().number)
                    .arg(st.error().description));
        return out;
    }
    // The answers read after the backup went with the rest of that day's
    // work into the kept folder; their lock companions stay with nothing.
    for (const QString& name : present)
        if (!backedUp.contains(name)) QFile::remove(FileUseLock::companionOf(dataFolder + name));
    locks.clear();

    QString why;
    out.reopened = reopenDataDatabase(rs, &why);
    if (!out.reopened) {
        // The files of before the restore go back where they were.
        rs.dataConnection = Connection();
        const Status undone = moves.undo();
        if (undone) QDir().rmdir(keptValues);
        QFile::remove(restoredData);
        for (const QString& name : backedUp)
            QFile::remove(dataFolder + name + suffix);
        out.reopened = undone && reopenDataDatabase(rs, nullptr);
        showPlainMessage(
            QStringLiteral("Restore failed!\rThe restored data database did not open: ") + why +
            (undone ? QStringLiteral("\rThe data database has not been changed.")
                    : QStringLiteral("\rThe data database of before the restore is kept as\r\n") + keptFile));
        return out;
    }
    out.restored = true;
    out.keptFile = keptFile;
    QString text = QStringLiteral("Restore done successfully from\r\n") + backupFile +
                   QStringLiteral("\r\nThe data database it replaced is kept as\r\n") + keptFile;
    if (!present.isEmpty())
        text += QStringLiteral("\r\nwith %1 value databases in\r\n").arg(present.size()) + keptValues;
    showPlainMessage(text);
    return out;
}

void removeLeftoversOfKilledWork()
{
    const RunState& rs = runState();
    removeLeftoverDatabaseCopies();
    if (!rs.GDATAPATH.isEmpty()) removeLeftoverExportFiles(rs.GDATAPATH);
    // A restore's copies and what SQLite keeps beside them.
    static const QRegularExpression restoreCopy(
        QStringLiteral(R"(\.mdb\.restore(-received)?(-journal|-wal|-shm|-lock)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!rs.GDATAPATH.isEmpty()) {
        const QDir data(rs.GDATAPATH);
        whenNoWorkInFolder(rs.GDATAPATH, [&] {
            for (const QString& name : data.entryList(QDir::Files | QDir::Hidden))
                if (restoreCopy.match(name).hasMatch()) QFile::remove(data.filePath(name));
        });
    }
    if (rs.GBACKUPPATH.isEmpty() || rs.GDBNAME.isEmpty()) return;
    // The sets of the days whose backup left a new copy, an old one or the note.
    const QRegularExpression unfinished(QStringLiteral(R"(^(%1 \d{8})(\.mdb)?\.(tmp|old|replacing)$)")
                                            .arg(QRegularExpression::escape(rs.GDBNAME)),
                                        QRegularExpression::CaseInsensitiveOption);
    const QDir backups(rs.GBACKUPPATH);
    whenNoWorkInFolder(rs.GBACKUPPATH, [&] {
        QSet<QString> days;
        for (const QString& name : backups.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (const QRegularExpressionMatch m = unfinished.match(name); m.hasMatch())
                days.insert(m.captured(1));
        for (const QString& day : days) {
            const BackupSet set(backups.filePath(day + QStringLiteral(".mdb")));
            if (const Status finished = finishUnfinishedBackup(set); !finished)
                logError(QStringLiteral("MAIN-BACKUP"), finished.error(), {set.data});
        }
    });
}

} // namespace vendrel
