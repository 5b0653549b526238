/*
 * Compacts, backs up, copies and creates SQLite database files, and changes tables on an open
 * SQLite or server connection. Compacting and backing up share one path: clear a leftover
 * temporary file, write a checked copy there, give it the source's access and rename it over the
 * final name, so that a failure before the rename leaves the old file in place. Creating or
 * dropping a table and adding a column test for existence first and can be repeated; their first
 * failure is kept in m_schemaFailure for takeSchemaFailure to collect. changeColumnType only
 * returns its error.
 */
#include "core/BackupCopy.h"
#include "core/Database.h"

#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "platform/Errors.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

namespace {

// ---- Messages and errors ----

// SQLite's busy, locked, permission and read-only results mean that
// another program holds the file.
Error fileError(const Error& e)
{
    // 517 is an extended code, 5 + 2 * 256: the busy result with a detail in its upper bits. It
    // needs its own case because the number is compared whole, not by its low byte. Unlisted
    // numbers keep their own number and text.
    switch (e.number) {
    case 3:   // SQLITE_PERM
    case 5:   // SQLITE_BUSY
    case 6:   // SQLITE_LOCKED
    case 8:   // SQLITE_READONLY
    case 517: // SQLITE_BUSY_SNAPSHOT
        return errors::permissionDenied();
    default:
        return e;
    }
}

// Turns an errno value into the program's errors. Only causes without a case of their own carry
// the system's text: a full disk gives "<what> (No space left on device)". Callers pass errno
// straight after the failed call, before another call can change it.
Error systemFileError(int err, const QString& what)
{
    if (err == EACCES || err == EPERM || err == EBUSY || err == EROFS) return errors::permissionDenied();
    if (err == ENOENT) return errors::pathNotFound();
    return errors::pathAccess(
        QStringLiteral("%1 (%2)").arg(what, QString::fromLocal8Bit(std::strerror(err))));
}

// SQLite's "unable to open database file": for VACUUM INTO, the copy.
constexpr int CantOpenTarget = 14;

// Why a file cannot be made at path, as the system tells it (a folder that
// cannot be written is a denied access).
Error targetCreationError(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the attempt fail on an existing file instead of opening it, so the unlink below
    // can only remove the empty file made here.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return systemFileError(errno, path);
    ::close(fd);
    ::unlink(name.constData());
    // The file could be made after all, so the system has no reason to give and SQLite's own
    // number and wording are returned.
    return Error(CantOpenTarget, QStringLiteral("unable to open database: %1").arg(path));
}

// Removes a file; true when none is left.
bool removeFile(const QString& path)
{
    QFileInfo fi(path);
    // exists() follows links and is false for a link whose target is gone. Such a link still
    // occupies the name, so it has to be removed too.
    if (!fi.exists() && !fi.isSymLink()) return true;
    return QFile::remove(path);
}

// Writes a consistent copy of the SQLite file source to target (which must
// not exist) and checks the copy. A failed copy is removed again. A caller
// that holds the source's exclusive use lock passes markSourceInUse off.
Status checkedCopy(const QString& source, const QString& target, bool markSourceInUse = true)
{
    if (!QFileInfo(source).isFile()) return errors::fileNotFound();
    // Stays a success unless a step below stores an error. The later steps test it, so the check
    // of the copy is skipped when the copying failed.
    Status result;
    {
        QString err;
        Connection src = Connection::openSqlite(source, &err, false, markSourceInUse);
        // A source that does not open is reported as a denied access, which showCopyFailure turns
        // into the advice to close other programs.
        if (!src.isOpen()) return errors::permissionDenied();
        // The path is bound as a value, so quotes or blanks in it need no escaping. Result 14
        // alone does not say why the target could not be made, so targetCreationError tries it
        // again through the system to learn the cause.
        if (Status copied = database().executeDirect(QStringLiteral("VACUUM INTO ?"), src, {target}); !copied)
            result = copied.error().number == CantOpenTarget ? targetCreationError(target)
                                                             : fileError(copied.error());
        src.close();
    }
    if (result.ok()) {
        QString err;
        // The copy is opened afresh, so the check reads the finished file. It is not marked as in
        // use, unlike a source opened with markSourceInUse on.
        Connection copy = Connection::openSqlite(target, &err, false, false);
        if (!copy.isOpen()) {
            result = Error(-1, err);
        } else {
            {
                // SQLite answers a sound file with the single row "ok" and a damaged one with rows
                // of problems, of which the first goes into the message. No row at all also counts
                // as a failure. The inner block ends the result set before the connection is
                // closed.
                auto check = database().query(QStringLiteral("PRAGMA integrity_check"), copy);
                if (!check)
                    result = check.error();
                else if (check->eof() || check->value(0).toString() != QLatin1String("ok"))
                    result = Error(-1, QStringLiteral("The copy failed its integrity check: %1")
                                           .arg(check->eof() ? QString() : check->value(0).toString()));
            }
            copy.close();
        }
    }
    // Removes whatever stands at target after a failed copy or check, which is why the name must
    // be free beforehand. The two returns for a missing or unopened source come earlier and leave
    // target alone.
    if (!result.ok()) removeFile(target);
    return result;
}

// Gives target the permission bits and the group of model, so that a file
// replaced by a new copy keeps the access the other users of its folder had.
Status takeModeAndGroup(const QString& model, const QString& target)
{
    struct stat old
    {
    };
    const QByteArray modelPath = QFile::encodeName(model);
    const QByteArray targetPath = QFile::encodeName(target);
    if (::stat(modelPath.constData(), &old) != 0) return systemFileError(errno, model);
    struct stat now
    {
    };
    if (::stat(targetPath.constData(), &now) != 0) return systemFileError(errno, target);
    // uid_t(-1) leaves the owner as it is. The call is skipped when the group already matches, so
    // a user who may not change groups fails only where a change is needed. The error is a path
    // access and not a denied access, which systemFileError would make of EPERM.
    if (now.st_gid != old.st_gid && ::chown(targetPath.constData(), uid_t(-1), old.st_gid) != 0)
        return errors::pathAccess(QStringLiteral("%1 cannot take the group of %2 (%3)")
                                      .arg(target, model, QString::fromLocal8Bit(std::strerror(errno))));
    // After the group: changing the group may clear the set-group-ID bit.
    if (::chmod(targetPath.constData(), old.st_mode & 07777) != 0) return systemFileError(errno, target);
    return {};
}

// Moves from over to (atomically replacing it).
Status replaceFile(const QString& from, const QString& to)
{
    // rename replaces in one step only within one file system. The callers here therefore keep the
    // temporary file in the folder of the final one.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return systemFileError(errno, to);
    return {};
}

QString failureText(const char* what, const Error& e)
{
    // The description is filled in last, so a "%1" inside it is not taken for a place marker.
    // Number 14 with "Backup failed!" gives "Backup failed!", a carriage return and "[14] " before
    // the description.
    return QStringLiteral("%1\r[%2] %3").arg(QLatin1String(what)).arg(e.number).arg(e.description);
}

// Tells why a database file could not be copied: a missing source, a file
// held by another program, or anything else with its number.
void showCopyFailure(const Error& e, const QString& source, const char* deniedText, const char* failedCaption)
{
    // 53 and 70 are the Visual Basic numbers for a missing file and a denied permission, each with
    // its own wording. Other numbers are shown together with their description under
    // failedCaption.
    if (e.number == 53)
        showPlainMessage(QStringLiteral("Source File ") + source + QStringLiteral(" not found!"));
    else if (e.number == 70)
        showPlainMessage(QLatin1String(deniedText));
    else
        showPlainMessage(failureText(failedCaption, e));
}

} // namespace

// ---- Schema helpers ----

std::optional<Database::SchemaFailure> Database::takeSchemaFailure()
{
    std::optional<SchemaFailure> f = std::move(m_schemaFailure);
    // Moving out of an optional leaves it engaged, so without the reset schemaFailure would find a
    // failure still stored and never record the next one.
    m_schemaFailure.reset();
    return f;
}

// Passes the error back as a Status, so that callers can record and return in one statement. Later
// failures are returned too but do not replace the stored one.
Status Database::schemaFailure(const QString& procedure, const Error& error)
{
    // The first failure is the one that ends the run.
    if (!m_schemaFailure) m_schemaFailure = SchemaFailure{procedure, error};
    return error;
}

// False means either that the table is missing or that the lookup failed. Only failure tells the
// two apart, and it is set on both paths, so a caller that acts on a missing table must look at
// it.
bool Database::tableExists(const QString& table, const Connection& db, Status* failure)
{
    auto failed = [&](const Error& e) {
        const Status s = schemaFailure(QStringLiteral("IsTableExists"), e);
        if (failure) *failure = s;
        return false;
    };
    if (!db.isOpen()) return failed(errors::objectClosed());
    // Both queries ignore letter case. The server is asked about the current schema only; SQLite's
    // list is limited to tables and views, so an index of the same name does not count.
    const QString sql =
        db.isServer()
            ? QStringLiteral(
                  "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                  "AND lower(table_name) = lower(?)")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? "
                             "COLLATE NOCASE");
    auto rs = query(sql, db, {table});
    if (!rs) return failed(rs.error());
    if (failure) *failure = Status();
    return !rs->eof();
}

// As with tableExists, false covers both a missing column and a failed lookup. A missing table is
// a failure here, because the query on it cannot run.
bool Database::columnExists(const QString& table, const QString& column, const Connection& db,
                            Status* failure)
{
    auto failed = [&](const Error& e) {
        const Status s = schemaFailure(QStringLiteral("IsColumnExists"), e);
        if (failure) *failure = s;
        return false;
    };
    if (!db.isOpen()) return failed(errors::objectClosed());
    const QString tableSql = SqlDialect::ident(table);
    if (tableSql.isEmpty()) return failed(errors::invalidName(table));
    // The condition is never true, so no rows are read, but the result still carries the column
    // names. This works alike on both engines.
    auto rs = query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(tableSql), db);
    if (!rs) return failed(rs.error());
    const QString wanted = column.trimmed().toUpper();
    if (failure) *failure = Status();
    for (const QString& name : rs->fieldNames())
        if (name.toUpper() == wanted) return true;
    return false;
}

// A table that does not exist counts as dropped: st is then still a success and is returned as it
// is. After a failed lookup the same line returns the error, already recorded by tableExists.
Status Database::dropTable(const QString& table, const Connection& db)
{
    Status st;
    if (!tableExists(table, db, &st)) return st;
    const QString tableSql = SqlDialect::ident(table.trimmed());
    if (tableSql.isEmpty()) return schemaFailure(QStringLiteral("DropTable"), errors::invalidName(table));
    st = execute(QStringLiteral("DROP TABLE ") + tableSql, db);
    if (!st) return schemaFailure(QStringLiteral("DropTable"), st.error());
    return {};
}

Status Database::addColumn(const QString& table, const QString& column, const QString& accessType,
                           const Connection& db)
{
    Status st;
    // The status is tested before the answer, since a failed lookup also returns false and would
    // otherwise lead on to ALTER TABLE.
    const bool exists = columnExists(table, column, db, &st);
    if (!st) return st;
    if (exists) return {};
    const QString tableSql = SqlDialect::ident(table);
    const QString text = column.trimmed() + QLatin1Char(' ') + accessType;
    const QString def = AccessTableDefinition::sqlColumnDefinitions(text, db.engine());
    // The name and type are parsed as one definition text. The count must be exactly 1, so a type
    // text that brings in a second column is refused before the SQL is built.
    if (tableSql.isEmpty() || def.isEmpty() || !SqlDialect::isSafeIdentifier(column.trimmed()) ||
        AccessTableDefinition::definitionCount(text) != 1)
        return schemaFailure(
            QStringLiteral("AddColumn"),
            Error(-1, QStringLiteral("Invalid column definition: %1 %2").arg(column, accessType)));
    st = execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(tableSql, def), db);
    if (!st) return schemaFailure(QStringLiteral("AddColumn"), st.error());
    return {};
}

Status Database::createTable(const QString& table, const QString& accessDefinitions, const Connection& db)
{
    Status st;
    // Leaves in two cases with one status: the table exists and st is a success, or the lookup
    // failed and st holds its error. An existing table is not compared with the wanted
    // definitions.
    if (tableExists(table, db, &st) || !st) return st;
    const QString tableSql = SqlDialect::ident(table);
    const QString defs = AccessTableDefinition::sqlColumnDefinitions(accessDefinitions, db.engine());
    if (tableSql.isEmpty() || defs.isEmpty())
        return schemaFailure(
            QStringLiteral("CreateTable"),
            Error(-1, QStringLiteral("Invalid table definition: %1 (%2)").arg(table, accessDefinitions)));
    st = execute(QStringLiteral(" CREATE TABLE %1( %2 )").arg(tableSql, defs), db);
    if (!st) return schemaFailure(QStringLiteral("CreateTable"), st.error());
    return {};
}

// Unlike the other schema methods it does not test for existence and does not store its failure
// for takeSchemaFailure, so the returned Status is the only report.
Status Database::changeColumnType(const QString& table, const QString& column, const QString& accessType,
                                  const Connection& db)
{
    if (!db.isOpen()) return errors::objectClosed();
    const QString tableSql = SqlDialect::ident(table.trimmed());
    const QString columnSql = SqlDialect::ident(column.trimmed());
    // An autonumber type is given an empty SQL type on purpose, so that the check below refuses it
    // along with unknown types and unusable names.
    const QString type = AccessTableDefinition::isAutoNumberType(accessType)
                             ? QString()
                             : AccessTableDefinition::sqlColumnType(accessType, db.engine());
    if (tableSql.isEmpty() || columnSql.isEmpty() || type.isEmpty())
        return Error(-1, QStringLiteral("Invalid column change: %1.%2 %3").arg(table, column, accessType));
    if (db.isServer())
        return execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING CAST(%2 AS %3)")
                           .arg(tableSql, columnSql, type),
                       db);
    // SQLite has no statement that changes a column's type, so the column is rebuilt in several
    // steps. The transaction holds them together, and the change stands only once commit has
    // succeeded.
    TransactionGuard tx(db);
    if (!tx.active()) return tx.error();
    const Status st = AccessTableDefinition::rebuildSqliteColumn(db, table.trimmed(), column.trimmed(), type);
    if (!st) return st;
    if (!tx.commit()) return tx.error();
    return {};
}

// ---- Database files ----

QString Database::backupFileName(const QString& name, const QDate& day)
{
    // The day is written year first, so the backups of one database sort by age when listed by
    // name. A second backup on the same day gets the same name.
    return name + QLatin1Char(' ') + day.toString(QStringLiteral("yyyyMMdd")).trimmed() +
           QStringLiteral(".mdb");
}

Status Database::copyDatabaseFile(const QString& source, const QString& target)
{
    Status st = checkedCopy(source, target, false);
    // The result is dropped on purpose: a complete copy stays a success even when it cannot take
    // the source's mode or group.
    if (st) (void)takeModeAndGroup(source, target);
    return st;
}

bool Database::compactDatabase(const QString& folder, const QString& name, Feedback feedback, FileUse use)
{
    const bool showMessages = feedback == Feedback::ShowMessages;
    const QString dir = withSlash(folder.isEmpty() ? runState().GDATAPATH : folder);
    const QString fileName = name.isEmpty() ? runState().GDBNAME : name;
    const QString source = dir + fileName + QStringLiteral(".mdb");
    // The temporary file lies beside the source, as the final rename needs. For a name of Stock
    // the pair is Stock.mdb and StockCPBK.tmp.
    const QString temp = dir + fileName + QStringLiteral("CPBK.tmp");

    Status st;
    FileUseLock sole;
    // A leftover from an interrupted run must go first, because checkedCopy needs a free name.
    // From here on each step runs only while st is a success, so the first error is the one shown.
    if (!removeFile(temp))
        st = errors::permissionDenied();
    else if (!QFileInfo(source).isFile())
        st = errors::fileNotFound();
    if (st && use == FileUse::TakeSole) {
        // Replacing a file that another connection still has open would send
        // that connection's later writes into the old, unlinked file.
        sole = FileUseLock::acquire(source, FileUseLock::Mode::Exclusive);
        if (!sole.held()) st = errors::permissionDenied();
    }
    // The source is not marked in use by this connection: with TakeSole, this method already holds
    // the exclusive lock itself.
    if (st) st = checkedCopy(source, temp, false);
    // Unlike in copyDatabaseFile, a failure here stops the run, because the copy is about to take
    // the place of the file other users work with.
    if (st) st = takeModeAndGroup(source, temp);
    // The file is replaced only by a complete and checked copy.
    if (st) st = replaceFile(temp, source);
    // Released only after the rename, so the lock covers copying and replacing, and before any
    // message is shown.
    sole.release();
    if (!st) {
        // Also covers a refused rename, after which the checked copy would otherwise stay behind.
        removeFile(temp);
        if (showMessages)
            showCopyFailure(st.error(), source, "Access Denied, Close all programs and try again",
                            "Compact and Repair failed!");
        return false;
    }
    if (showMessages) showPlainMessage(QStringLiteral("Compact and Repair done successfully!"));
    return true;
}

// Makes the file-local helper callable from other source files under a name of its own.
Status takeModeAndGroupOf(const QString& model, const QString& target)
{
    return takeModeAndGroup(model, target);
}

Status stageBackupCopy(const QString& sourceFolder, const QString& targetFolder, const QString& name,
                       FileUse use, QString* staged)
{
    const QString source = withSlash(sourceFolder) + name + QStringLiteral(".mdb");
    // The name ends in ".mdb.tmp" and lies in the target folder, so the caller can rename it to
    // the backup without leaving the file system. It is handed out before any work is done, so the
    // caller knows it after a failure too.
    const QString temp = withSlash(targetFolder) + Database::backupFileName(name, QDate::currentDate()) +
                         QStringLiteral(".tmp");
    *staged = temp;
    Status st;
    if (!QFileInfo(targetFolder).isDir()) {
        // One level only: a missing parent is a failure.
        const QString parent = QFileInfo(QDir::cleanPath(targetFolder)).path();
        if (!QFileInfo(parent).isDir())
            st = errors::pathNotFound();
        else if (!QDir().mkdir(targetFolder))
            st = errors::pathAccess();
    }
    if (st && !removeFile(temp)) st = errors::permissionDenied();
    // The source is marked in use only for TakeSole; with another setting the copy is made without
    // marking it.
    if (st) st = checkedCopy(source, temp, use == FileUse::TakeSole);
    // The copy is readable by whoever could read the data file; where the
    // group cannot be given, the copy keeps the operator's own.
    if (st) (void)takeModeAndGroup(source, temp);
    if (!st) removeFile(temp);
    return st;
}

bool Database::backupDatabase(const QString& sourceFolder, const QString& targetFolder, const QString& name,
                              Feedback feedback, FileUse use)
{
    const bool showMessages = feedback == Feedback::ShowMessages;
    // Missing arguments end the run without a message, even when messages are wanted. There is no
    // fallback to the run state's folder and name, as compactDatabase has.
    if (sourceFolder.isEmpty() || targetFolder.isEmpty() || name.isEmpty()) return false;
    const QString source = withSlash(sourceFolder) + name + QStringLiteral(".mdb");
    const QString target = withSlash(targetFolder) + backupFileName(name, QDate::currentDate());
    QString temp;
    Status st = stageBackupCopy(sourceFolder, targetFolder, name, use, &temp);
    // An earlier backup of the day is replaced only by a complete copy.
    if (st) st = replaceFile(temp, target);
    if (!st) {
        // stageBackupCopy has already cleaned up after its own failures. This call matters when
        // the rename fails, and does no harm when the file is gone.
        removeFile(temp);
        if (showMessages)
            showCopyFailure(st.error(), source, "Access Denied, Close all programs and try again.",
                            "Backup failed!");
        return false;
    }
    if (showMessages) showPlainMessage(QStringLiteral("Backup done successfully at location\r\n") + target);
    return true;
}

// Opens an existing file unless overwrite is set, in which case it is removed and made anew.
// Failures while removing or creating show a message; a failure of the final open only returns an
// unopened connection.
Connection Database::createAccessDatabase(const QString& name, const QString& folder, bool overwrite)
{
    if (name.isEmpty()) return {};
    const QString dir = folder.isEmpty() ? runState().GDATAPATH : folder;
    QString fileName = name;
    // The ending is compared without regard to case, so "Stock.MDB" stays as it is and "Stock"
    // becomes "Stock.mdb".
    if (fileName.right(4).toUpper() != QLatin1String(".MDB")) fileName += QStringLiteral(".mdb");
    QString path = withSlash(dir) + fileName;

    auto failed = [](const Error& e) {
        showPlainMessage(QStringLiteral("Error %1\r%2").arg(e.number).arg(e.description));
        return Connection();
    };
    const bool exists = QFileInfo::exists(path);
    if (exists && overwrite && !QFile::remove(path)) return failed(errors::permissionDenied());
    if (!exists || overwrite) {
        QString err;
        Connection created = Connection::openSqlite(path, &err, true);
        if (!created.isOpen()) return failed(errors::connectionFailed(err));
        // Writes the file header, so that the new file is a database file from the start.
        const Status written = executeDirect(QStringLiteral("PRAGMA user_version = 0"), created);
        created.close();
        if (!written) return failed(written.error());
    }
    // The connection used for creating is closed by now. The one returned comes from open(),
    // whether the file is new or was there before.
    ConnectionTarget request;
    request.location = path;
    auto opened = open(request);
    return opened ? *opened : Connection();
}

} // namespace vendrel
