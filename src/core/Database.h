#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vendrel {

struct StationBranchLogin;

// Database kinds of the installation setting GDBKIND and of ConnectionTarget.
enum DbKind
{
    DbAccess = 0,
    DbServer = 1,
    DbCompact = 2,
    DbAccessAce = 10
};

// Where a database is and how to log in to it.
struct ConnectionTarget
{
    int kind = DbAccess; // a DbKind
    // The database: a file name without extension in folder, or the
    // server's database.
    QString name;
    QString folder;
    // The file itself when name is empty; for the server kind the server
    // ("host" or "host,port"; empty: the installation's default server).
    QString location;
    // Server login. Filled in from the installation settings (and handed
    // back) when both are empty or the server is one the installation hosts.
    QString user;
    QString password;
    // What a hosted server is opened for: "SHEET" and "RESULT" take their own logins.
    QString purpose;
    // How long the server connection waits for locks and statements.
    ServerTimeouts timeouts = ServerTimeouts::dataDatabase();
};

// The condition of Database::nextId: only rows where column op value count.
struct IdCriterion
{
    enum class ValueKind
    {
        Number = 1,
        Text = 2,
        Date = 3
    };
    QString column; // empty: no condition
    QString value;  // empty: no condition
    QString op = QStringLiteral("=");
    ValueKind kind = ValueKind::Number;
};

// Whether a file operation tells the operator how it went.
enum class Feedback
{
    Quiet,
    ShowMessages
};

// Who holds a database file's exclusive use (FileUseLock) during a file
// operation: the operation takes it itself, or the caller already holds it
// (and the operation must not ask for it again).
enum class FileUse
{
    TakeSole,
    CallerHoldsSole
};

// The one database-access component: connections, statements, recordsets
// and record identifiers. Access and Compact databases are SQLite files
// with the program's file names; the server kind is PostgreSQL.
//
// Values from outside reach SQL only through the params lists ("?"
// placeholders). Statements may write table names in brackets ("[T600SHEET]")
// and start with "SELECT TOP n"; both are rewritten for the engine.
class Database
{
public:
    // Opens a database. For the file kinds the file is folder + name +
    // ".mdb" (".sdf" for DbCompact), or location when name is empty, and
    // must exist: a missing file fails with errors::databaseFileMissing (no
    // description). The server kind fails with errors::providerNotFound when
    // the driver is missing and with errors::connectionFailed otherwise.
    Result<Connection> open(ConnectionTarget& request);
    // Short form: a database of that kind, name and folder.
    Result<Connection> open(int kind, const QString& name, const QString& folder);
    // What the operator is told when a server connection fails ("" for none).
    static QString connectionFailureMessage(const Error& error);

    // Opens the shared exchange server. When request.location is empty, the
    // server, login, database and folder come from program setting 56
    // ("server,user,password,database,folder") and are handed back in request.
    // A station logged into its branch (or asBranch, when given) logs in as
    // the branch's own login with its code (core/BranchRole.h).
    Result<Connection> openExchangeServer(ConnectionTarget& request,
                                          const StationBranchLogin* asBranch = nullptr);

    // A client-side recordset whose edits are written by updateBatch.
    Result<Recordset> openRecordset(const QString& sql, const Connection& db,
                                    const QVariantList& params = {});
    // A read-only, forward-only recordset.
    Result<Recordset> query(const QString& sql, const Connection& db, const QVariantList& params = {});

    // Runs one statement in a transaction of its own (a savepoint inside a
    // caller's transaction). A failure is rolled back and handed back. On a
    // server connection lost while committing the outcome is unknown
    // (errors::outcomeUnknown): the statement is not sent again.
    Status execute(const QString& sql, const Connection& db, const QVariantList& params = {});
    // Runs one statement with no savepoint of its own: as one step of the
    // caller's transaction (whose guard rolls it back with the rest), or on
    // an SQLite file where no transaction may be open (ATTACH, DETACH,
    // VACUUM). Alone on a server it is committed as execute commits, so
    // that a lost connection never runs it twice. A failure is handed back.
    Status executeDirect(const QString& sql, const Connection& db, const QVariantList& params = {});
    // As executeDirect, giving the number of rows the statement inserted, changed or deleted.
    Result<int> executeDirectCountingRows(const QString& sql, const Connection& db,
                                          const QVariantList& params = {});
    // As execute, but a failure is only logged as "CMD-EXC" and the call succeeds.
    Status executeOrLog(const QString& sql, const Connection& db, const QVariantList& params = {});

    // The largest idColumn of table plus one (1 for an empty table or a
    // largest value of 0 or below), optionally among the rows that meet where.
    // Alone it is only a guess: another station may take the same number
    // before this one writes its row. A new row takes its number through
    // insertWithNextId.
    Result<double> nextId(const QString& table, const QString& idColumn, const Connection& db,
                          const IdCriterion& where = {});
    // Takes the next identifier and writes the row with it in one
    // transaction that holds the database's write lock from the read of the
    // largest value to the commit, so that two stations never write the
    // same number: insert receives the number and writes the row. Inside a
    // caller's transaction the lock is the caller's: that transaction must
    // have begun as TransactionMode::Immediate. Gives the number written.
    Result<double> insertWithNextId(const QString& table, const QString& idColumn, const Connection& db,
                                    const IdCriterion& where, const std::function<Status(double)>& insert);

    // Closes the recordset when open and leaves the variable empty.
    void closeRecordset(Recordset& rs);

    // The file an Access or Compact database of that kind and name has in a folder.
    static QString databaseFile(int kind, const QString& folder, const QString& name);

    // ---- Database files ----
    // Files are SQLite files under the program's Access names. With
    // Feedback::ShowMessages the operator is told the outcome through the
    // plain message box.

    // Compacts the file folder + name + ".mdb" (empty folder: the data
    // folder, empty name: the data database's) through a checked copy
    // "<name>CPBK.tmp" that replaces the file only once it is complete; a
    // failure leaves the file as it was. The caller closes its connections
    // to the file first. The new file gets the old file's mode and group, so
    // that the other users of a shared data folder keep their access.
    bool compactDatabase(const QString& folder = {}, const QString& name = {},
                         Feedback feedback = Feedback::Quiet, FileUse use = FileUse::TakeSole);
    // Copies sourceFolder + name + ".mdb" to targetFolder + name + " yyyyMMdd.mdb"
    // (one backup per name and day), creating targetFolder (one level) when
    // missing. False at once, without a message, when any argument is empty.
    // The copy gets the mode and group of the database file.
    bool backupDatabase(const QString& sourceFolder, const QString& targetFolder, const QString& name,
                        Feedback feedback = Feedback::Quiet, FileUse use = FileUse::TakeSole);
    // The backup file name backupDatabase writes for a name on a day.
    static QString backupFileName(const QString& name, const QDate& day);
    // Writes a consistent, checked copy of the SQLite file source to target
    // (which must not exist), with the source's mode and group; a failed
    // copy is removed again. The caller holds the source's exclusive use.
    static Status copyDatabaseFile(const QString& source, const QString& target);
    // Creates an empty database file folder/name (".mdb" appended unless the
    // name ends so; empty folder: the data folder) and opens it. An existing
    // file is opened unchanged, or replaced by an empty one with overwrite.
    // No connection on failure (after a message).
    Connection createAccessDatabase(const QString& name, const QString& folder = {}, bool overwrite = false);

    // ---- Schema helpers ----
    // Each works on the connection it is given; a closed or missing one is a
    // failure, never the data database in its place. Names are checked as SQL
    // identifiers. Column types are written as in the Access
    // dialect ("TEXT(50)", "MEMO", "LONG", "DOUBLE", "AUTOINCREMENT", ...)
    // and mapped by AccessTableDefinition for the engine.
    //
    // Their failures are fatal for the code that runs them: a failure is
    // recorded (takeSchemaFailure: the schema check and the upgrade driver end
    // the run with "TERMINATING AT PROCEDURE: " and the helper's old
    // procedure name) and returned; the helpers show nothing themselves.

    // True when a table or view of that name exists. A failure (closed
    // connection) gives false and fills *failure when given.
    bool tableExists(const QString& table, const Connection& db, Status* failure = nullptr);
    // True when the table has the column; names compared without regard to
    // case, the column name trimmed. A missing table is a failure (false).
    bool columnExists(const QString& table, const QString& column, const Connection& db,
                      Status* failure = nullptr);
    // Drops the table when it exists.
    Status dropTable(const QString& table, const Connection& db);
    // Adds the column when the table lacks it ("TEXT(5)", "MEMO", ...).
    Status addColumn(const QString& table, const QString& column, const QString& accessType,
                     const Connection& db);
    // Creates the table from Access column definitions ("ID LONG NOT NULL,
    // NAME TEXT(50), CONSTRAINT PK PRIMARY KEY (ID)") when it does not exist.
    Status createTable(const QString& table, const QString& accessDefinitions, const Connection& db);
    // "ALTER TABLE t ALTER COLUMN c <type>" of the Access dialect: changes
    // the type of an existing column, keeping its values (converted), its
    // place, the other columns, keys and indexes (SQLite rebuilds the table).
    Status changeColumnType(const QString& table, const QString& column, const QString& accessType,
                            const Connection& db);

    // The failure of a schema helper since the last call, if any: which
    // helper failed (by the procedure name the log shows) and why. Taking it clears it.
    struct SchemaFailure
    {
        QString procedure;
        Error error;
    };
    std::optional<SchemaFailure> takeSchemaFailure();

private:
    Status executeOnce(const QString& sql, const Connection& db, const QVariantList& params);
    Status schemaFailure(const QString& procedure, const Error& error);
    std::optional<SchemaFailure> m_schemaFailure;
};

// The shared instance.
Database& database();

} // namespace vendrel
