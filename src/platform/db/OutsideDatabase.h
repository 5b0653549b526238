#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace vendrel {

// SQLite files the operator chooses from outside the program (a member
// file, a target file for candidates, a marks file, a backup to restore)
// are data, never code: their own triggers would change what the program
// writes, and a view (an endless recursive query), a generated column, a
// CHECK constraint or an index on an expression would run the file's
// functions on every row read or written, as long and as large as the
// file likes.

// Opens such a file for reading and writing with keepFileCodeFromRunning,
// and refuses one that holds code of its own (refuseFileWithOwnCode), one
// that is no regular file (a pipe, a device) and one with a foreign journal
// beside it (refuseForeignJournal): for the step the operator confirmed
// that writes it. A
// file that is no SQLite database opens and fails its first statement, here
// the schema's reading. It leaves no "-lock" companion beside a file that
// had none: only a file the program's stations already share (one with a
// companion) is marked in use, so that no compaction replaces it meanwhile.
Result<Connection> openOutsideDatabase(const QString& file);

// Switches off, for every file opened or attached on the connection, what
// a file could run of its own: triggers and views do not run, functions
// named in its schema are not trusted, and defensive mode keeps statements
// from changing the schema's own records.
Status keepFileCodeFromRunning(const Connection& db);

// What of `schema` ("main", or the name a file is attached under) would
// run when its rows are read or written, each named: "view X", "trigger
// X", "virtual table X", "generated column T.C (VIRTUAL)" or "(STORED)",
// "expression index X", and "CHECK constraint of table X", "partial
// index X" or "computed default of table X" whose condition or value
// calls a function (one that only compares columns with values, or a
// plain value, runs nothing of the file's). Read from the schema's
// records without reading a row or evaluating any of it. An error when the
// schema cannot be read.
Result<QStringList> codeInSchema(const Connection& db, const QString& schema);

// A refusal naming what codeInSchema finds; success when it finds nothing.
Status refuseFileWithOwnCode(const Connection& db, const QString& schema, const QString& fileName);

// Copies a database file byte for byte to `copy`, with the rollback
// journal and the write-ahead log beside it when there are any (what SQLite
// would read with the file), and opens only the copy, where SQLite rolls
// the journal back or takes the log in; the copy is then one whole file
// without companions. The file and its companions are only read, so a file
// in a folder the program cannot write is copied as well. Nothing of the
// copy is run (keepFileCodeFromRunning); the caller checks its schema
// before reading a row. A failure removes the copy and says whether the
// file could not be read or its copy is no whole database.
Status copyOutsideDatabaseFile(const QString& file, const QString& copy);

// Removes a database file with its companions (journal, log, shared memory).
void removeDatabaseFile(const QString& file);

// Removes the private copies (OutsideDatabaseCopy) that programs of this
// user which are no longer running left in the temporary folder: each copy
// is named after the process that made it. A copy named as earlier
// versions named them, without the process, goes once it is a day old.
void removeLeftoverDatabaseCopies();

// Refuses a rollback journal beside the file that SQLite would play back into
// it but that cannot be shown to be its own: one left by another database of
// the same name (copied in beside it, or its file replaced) would write that
// database's pages over this one's. The journal must have the file's page
// size. Where it holds the file's first page as it was before the
// interrupted change, that page is on the disk unchanged, or the disk holds
// it one change later with the same page size, encoding and application;
// where it does not, the first page on the disk (which the change did not
// reach) states the size the journal says the file had before the change.
// A journal that is no hot journal (empty, zeroed, not a journal) is left
// alone, as SQLite leaves it. Nothing is written; the message names the file.
Status refuseForeignJournal(const QString& file);

// Opens a database the operator chose to read from (a member file, a target
// file or a marks file before anything is written, the source of a merge)
// without touching it: the file and its companions are copied
// (copyOutsideDatabaseFile) into a private file that goes when the
// connection closes, and only the copy is opened, read-only, after the
// same checks as openOutsideDatabase. A foreign journal is refused
// (refuseForeignJournal). The file, its "-wal", "-journal" and "-shm" stay
// byte for byte as they were, and no "-lock" is made beside it.
Result<Connection> openOutsideDatabaseCopy(const QString& file);

// A private copy of an outside database file (as copyOutsideDatabaseFile
// makes it) that lives as long as this object: for steps that read a chosen
// file through a path, such as an attach.
class OutsideDatabaseCopy
{
public:
    OutsideDatabaseCopy() = default;
    OutsideDatabaseCopy(const OutsideDatabaseCopy&) = delete;
    OutsideDatabaseCopy& operator=(const OutsideDatabaseCopy&) = delete;
    ~OutsideDatabaseCopy();

    // Copies `file` (refusing a foreign journal); the copy's path, or why not.
    Result<QString> make(const QString& file);
    QString path() const { return m_path; }
    // Hands the copy over to whoever removes it now (a connection that
    // removes its file when closed); this object no longer does.
    QString release() { return std::exchange(m_path, QString()); }

private:
    QString m_path;
};

} // namespace vendrel
