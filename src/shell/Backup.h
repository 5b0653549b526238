#pragma once

#include <QString>

#include <functional>

namespace vendrel {

struct BackupOutcome
{
    bool compacted = false; // the compaction succeeded
    bool copied = false;    // the backup copy was made
    bool reopened = false;  // GCONN is open again
    QString reopenError;    // why it is not
};

// The backup of the data database: empties the reading templates and the
// report work tables (and, outside a station, TBLDATA), closes GCONN,
// compacts the file and copies it into the backup folder (GBACKUPPATH), then
// opens GCONN again. The compaction and the copy report to the operator
// themselves; a copy that cannot even start (no backup folder) is reported
// here. setInputEnabled, when given, is called with false before the
// compaction and with true after the copy.
BackupOutcome backupDataDatabase(const std::function<void(bool)>& setInputEnabled = {});

} // namespace vendrel
