#pragma once

#include <QString>

#include <functional>

namespace vendrel {

struct BackupOutcome
{
    bool compacted = false;    // the compaction succeeded
    bool copied = false;       // the backup copy was made, with the value databases
    bool reopened = false;     // dataConnection is open again
    bool otherStation = false; // refused: another station has the data file open
    QString reopenError;       // why it is not
};

// The backup of the data database and the value databases of the data
// folder (OMRVALUE_*.mdb, which hold every read answer): closes dataConnection and
// takes the exclusive use of every one of these files; when another station
// has one open it says so and changes nothing. Otherwise it empties the
// reading templates and the report work tables (and, outside a station,
// TBLDATA), compacts the data file and copies it into the backup folder
// (GBACKUPPATH), and the value databases into the folder of the same name
// beside it ("DBOMR12 yyyyMMdd/"), then opens dataConnection again. A
// data database that is no file of the data folder (the server kind) is left
// as it is; the compaction and the copy say that its file is not found. The compaction and the copy report to
// the operator themselves; a copy that cannot even start (no backup folder) is reported here.
// setInputEnabled, when given, is called with false before the compaction and with true after the copy.
BackupOutcome backupDataDatabase(const std::function<void(bool)>& setInputEnabled = {});

// The folder beside a backup file that holds the value databases of that backup.
QString valueDatabaseBackupFolder(const QString& backupFile);

struct RestoreOutcome
{
    bool restored = false;
    bool otherStation = false; // refused: another station has one of the files open
    bool reopened = false;     // dataConnection is open again
    QString keptFile;          // where the replaced data database is kept
};

// Puts a backup back into the data folder as one set: the data database
// from backupFile and the value databases from its folder; value databases
// of the data folder that the backup does not hold are removed, so that
// the answers are again those of the day of the backup. Like the backup it
// holds the exclusive use of every file, refuses without changing anything
// while another station has one open, writes checked copies under
// temporary names before any file is replaced, tells the operator the
// outcome and opens dataConnection again. Only a data database of this
// program is put back: a backup that is empty, damaged, no SQLite file, one
// without the data tables or of a version the upgrade chain cannot take is
// refused (and said what it is not) before anything changes; the copy is
// brought to this program's version before it replaces anything. The files
// it replaces are kept, not deleted: the data database as "DBOMR12 before
// restore yyyyMMdd hhmmss.mdb" in the data folder and the value databases in
// the folder of that name beside it, a set that can itself be restored; when
// the restored database does not open they go back at once.
RestoreOutcome restoreBackup(const QString& backupFile);

// Removes what a backup, a restore, an export or a merge killed in the
// middle left, at the start, while no other program works in those
// folders: an unfinished backup set of a day is brought back to one whole
// set (the earlier one, or the new one when it had wholly taken its place);
// a restore's copies and an export's hidden temporary and journal in the
// data folder go, and so do the private database copies in the temporary
// folder of programs that are no longer running.
void removeLeftoversOfKilledWork();

} // namespace vendrel
