#include "shell/Backup.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "platform/db/FileUseLock.h"

#include <QFileInfo>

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

} // namespace

BackupOutcome backupDataDatabase(const std::function<void(bool)>& setInputEnabled)
{
    RunState& rs = runState();
    BackupOutcome out;
    const QString dataFile = withSlash(rs.GDATAPATH) + rs.GDBNAME + QStringLiteral(".mdb");

    // The compaction needs the file to itself.
    if (rs.GCONN.isValid()) rs.GCONN.close();
    rs.GCONN = Connection();

    // Whether another station works on the file is learnt before anything
    // changes: its reading templates and work tables are its running work.
    FileUseLock sole;
    const bool isFile = !rs.GDBNAME.isEmpty() && QFileInfo(dataFile).isFile();
    if (isFile) {
        sole = FileUseLock::acquire(dataFile, FileUseLock::Mode::Exclusive);
        out.otherStation = !sole.held();
    }
    if (out.otherStation) {
        showPlainMessage(
            QStringLiteral("Backup not done: another station is connected to the data database ") + dataFile +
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
            out.copied = database().backupDatabase(rs.GDATAPATH, rs.GBACKUPPATH, rs.GDBNAME,
                                                   Feedback::ShowMessages, use);
        }
        if (setInputEnabled) setInputEnabled(true);
    }
    sole.release();

    auto reopened = database().open(rs.install.dbKind, rs.GDBNAME, rs.GDATAPATH);
    rs.GCONN = reopened ? *reopened : Connection();
    out.reopened = rs.GCONN.isOpen();
    if (!out.reopened) {
        const QString error = reopened ? QString() : reopened.error().description;
        out.reopenError = error;
        logError(QStringLiteral("MAIN-BACKUP"),
                 Error(0, error.isEmpty() ? QStringLiteral("data database not opened") : error),
                 {rs.GDATAPATH, rs.GDBNAME});
    }
    return out;
}

} // namespace vendrel
