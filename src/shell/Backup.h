#pragma once

#include <QString>

#include <functional>

namespace vendrel {

struct BackupOutcome
{
    bool compacted = false;    // the compaction succeeded
    bool copied = false;       // the backup copy was made
    bool reopened = false;     // GCONN is open again
    bool otherStation = false; // refused: another station has the data file open
    QString reopenError;       // why it is not
};

// The backup of the data database: closes GCONN and takes the data file's
// exclusive use; when another station has the file open it says so and
// changes nothing. Otherwise it empties the reading templates and the report
// work tables (and, outside a station, TBLDATA), compacts the file and
// copies it into the backup folder (GBACKUPPATH), then opens GCONN again. A
// data database that is no file of the data folder (the server kind) is left
// as it is; the compaction and the copy say that its file is not found. The compaction and the copy report to
// the operator themselves; a copy that cannot even start (no backup folder) is reported here.
// setInputEnabled, when given, is called with false before the compaction and with true after the copy.
BackupOutcome backupDataDatabase(const std::function<void(bool)>& setInputEnabled = {});

} // namespace vendrel
