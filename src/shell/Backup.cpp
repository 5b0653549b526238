#include "shell/Backup.h"

#include "core/CMD.h"
#include "core/CMGEN.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"

namespace vendrel {

BackupOutcome BackupDataDatabase(const std::function<void(bool)>& setInputEnabled)
{
    RunState& rs = runState();
    CMD& cmd = GCMD();
    BackupOutcome out;

    // Work tables; each statement on its own, a failure is logged and the next runs.
    QStringList statements{QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=0"),
                           QStringLiteral("DELETE FROM TMPOMR"), QStringLiteral("DELETE FROM TMPOMR1"),
                           QStringLiteral("DELETE FROM TMPQ")};
    if (!rs.install.station) statements << QStringLiteral("DELETE FROM TBLDATA");
    if (rs.GCONN.isOpen()) {
        for (const QString& sql : statements)
            cmd.fCMDEXEC(sql, rs.GCONN, true);
    }

    // The compaction needs the file to itself.
    if (rs.GCONN.isValid()) rs.GCONN.close();
    rs.GCONN = Connection();

    if (setInputEnabled) setInputEnabled(false);
    out.compacted = cmd.dbCOMPACTREPAIR(rs.GDATAPATH, rs.GDBNAME, true, QString(), true);
    if (rs.GDATAPATH.isEmpty() || rs.GBACKUPPATH.isEmpty() || rs.GDBNAME.isEmpty()) {
        // dbBACKUP refuses these silently; the operator must know there is no backup.
        PlainMsgBox(QStringLiteral("Backup failed!\rThe backup folder is not set."));
    } else {
        out.copied = cmd.dbBACKUP(rs.GDATAPATH, rs.GBACKUPPATH, rs.GDBNAME, true);
    }
    if (setInputEnabled) setInputEnabled(true);

    QString error;
    rs.GCONN = cmd.fSETCONN(rs.install.dbKind, rs.GDBNAME, rs.GDATAPATH, &error);
    out.reopened = rs.GCONTRUE == 1 && rs.GCONN.isOpen();
    if (!out.reopened) {
        out.reopenError = error;
        ErrorLog(QStringLiteral("MAIN-BACKUP"),
                 Error(0, error.isEmpty() ? QStringLiteral("data database not opened") : error),
                 {rs.GDATAPATH, rs.GDBNAME});
    }
    return out;
}

} // namespace vendrel
