#include "shell/Backup.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"

namespace vendrel {

BackupOutcome backupDataDatabase(const std::function<void(bool)>& setInputEnabled)
{
    RunState& rs = runState();
    BackupOutcome out;

    // Work tables; each statement on its own, a failure is logged and the next runs.
    QStringList statements{QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=0"),
                           QStringLiteral("DELETE FROM TMPOMR"), QStringLiteral("DELETE FROM TMPOMR1"),
                           QStringLiteral("DELETE FROM TMPQ")};
    if (!rs.install.station) statements << QStringLiteral("DELETE FROM TBLDATA");
    if (rs.GCONN.isOpen()) {
        for (const QString& sql : statements)
            database().executeOrLog(sql, rs.GCONN);
    }

    // The compaction needs the file to itself.
    if (rs.GCONN.isValid()) rs.GCONN.close();
    rs.GCONN = Connection();

    if (setInputEnabled) setInputEnabled(false);
    out.compacted = database().compactDatabase(rs.GDATAPATH, rs.GDBNAME, Feedback::ShowMessages);
    if (rs.GDATAPATH.isEmpty() || rs.GBACKUPPATH.isEmpty() || rs.GDBNAME.isEmpty()) {
        // backupDatabase refuses these silently; the operator must know there is no backup.
        showPlainMessage(QStringLiteral("Backup failed!\rThe backup folder is not set."));
    } else {
        out.copied =
            database().backupDatabase(rs.GDATAPATH, rs.GBACKUPPATH, rs.GDBNAME, Feedback::ShowMessages);
    }
    if (setInputEnabled) setInputEnabled(true);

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
