#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

namespace vendrel {

// Database kinds of fSETCONN and of the installation setting GDBKIND.
enum DbKind
{
    DbAccess = 0,
    DbServer = 1,
    DbCompact = 2,
    DbAccessAce = 10
};

// The one database-access component: connections, statements, recordsets
// and record identifiers. Access and Compact databases are SQLite files
// with the program's file names; the server kind is PostgreSQL.
//
// Values from outside reach SQL only through the params lists ("?"
// placeholders). Statements may write table names in brackets ("[T600SHEET]")
// and start with "SELECT TOP n"; both are rewritten for the engine.
class CMD
{
public:
    // Opens a database of the given kind. For kinds 0, 10 and 2 the file is
    // DBPATH + DBNM + ".mdb" (".sdf" for kind 2), or COMPPATH when DBNM is
    // empty, and must exist; for kind 1 COMPPATH is the server ("host" or
    // "host,port") and DBNM the database. mCONTRUE is 1 on success and 0 on
    // failure; on failure ERRMSG receives the reason (empty for a missing
    // file), and with MSG on a server failure is also shown.
    Connection fSETCONN(int CONTYP, const QString& DBNM, int& mCONTRUE, QString& DBPATH, QString& COMPPATH,
                        QString& usr, QString& pwd, bool MSG, QString& ERRMSG, const QString& Page = {});
    // Short form: kind, name and folder; sets GCONTRUE.
    Connection fSETCONN(int CONTYP, const QString& DBNM, const QString& DBPATH, QString* ERRMSG = nullptr);

    // Opens the shared exchange server named by program setting 602/56 when
    // SERVER is empty (filling and handing back the five values), or the
    // server given. False with ERRMSG on failure.
    bool CheckSQLConnection(Connection& CONSQL, QString& SERVER, QString& USERNM, QString& PASS,
                            QString& DBNM, QString& DBPATH, QString& ERRMSG, const QString& Page = {});

    // A client-side recordset whose edits are written by UpdateBatch.
    Result<Recordset> fOPENRS(const QString& FSQLSTR, const Connection& CONN,
                              const QVariantList& params = {});
    // A read-only recordset.
    Result<Recordset> fOPENRSQ(const QString& FSQLSTR, const Connection& CONN,
                               const QVariantList& params = {});

    // Runs one statement in a transaction of its own (a savepoint inside a
    // caller's transaction). A failure is rolled back; outside resume mode
    // it is handed back, in resume mode it is logged as "CMD-EXC" and the
    // call succeeds.
    Status fCMDEXEC(const QString& FSQLSTR, const Connection& CONN, bool ERES = false,
                    const QVariantList& params = {});

    // The largest vIDFLD of vtbl plus one (1 for an empty table or a largest
    // value of 0 or below), optionally among the rows where CRIT1 OPR1
    // CRITVAL1 (DTYP 1 number, 2 text, 3 date).
    Result<double> fGENID(const QString& vtbl, const QString& vIDFLD, const Connection& CONN,
                          const QString& CRIT1 = {}, const QString& CRITVAL1 = {},
                          const QString& OPR1 = QStringLiteral("="), int DTYP = 1);

    // Closes the recordset when open and leaves the variable empty.
    void fCLOSERS(Recordset& rs);

    // The file an Access or Compact database of that kind and name has in a folder.
    static QString databaseFile(int kind, const QString& folder, const QString& name);

    // ---- Database files ----
    // Files are SQLite files under the program's Access names. Messages go to
    // the plain message box, and only when fMSG is set.

    // Compacts the file folder + name + ".mdb" (empty folder: GDATAPATH,
    // empty name: GDBNAME) through a checked copy "<name>CPBK.tmp" that
    // replaces the file only once it is complete; a failure leaves the file
    // as it was. The caller closes its connections to the file first. The
    // password arguments are kept for callers; SQLite files have none.
    bool dbCOMPACTREPAIR(const QString& SrcPATH = {}, const QString& sDBNM = {}, bool fMSG = false,
                         const QString& dbPASSWORD = {}, bool UsePassword = false);
    // Copies SrcPATH + sDBNM + ".mdb" to DstPATH + sDBNM + " yyyyMMdd.mdb"
    // (one backup per name and day), creating DstPATH (one level) when missing.
    // False at once, without a message, when any argument is empty.
    bool dbBACKUP(const QString& SrcPATH, const QString& DstPATH, const QString& sDBNM, bool fMSG = false);
    // The backup file name dbBACKUP writes for a name on a day.
    static QString backupFileName(const QString& sDBNM, const QDate& day);
    // Creates an empty database file DBPATH/DBNM (".mdb" appended unless the
    // name ends so; empty DBPATH: GDATAPATH) and opens it. An existing file is
    // opened unchanged, or replaced by an empty one with Overwrite. No
    // connection on failure. PSWD is unused, as by every caller.
    Connection CreateAccessDB(const QString& DBNM, const QString& DBPATH = {}, bool Overwrite = false,
                              const QString& PSWD = {});

    // ---- Schema helpers ----
    // A missing (invalid) connection means GCONN. Names are checked as SQL
    // identifiers. Column types are written as in the Access dialect
    // ("TEXT(50)", "MEMO", "LONG", "DOUBLE", "AUTOINCREMENT", ...) and mapped
    // by sqlColumnType for the engine.
    //
    // Their failures are fatal for the code that runs them: a failure is
    // recorded (takeSchemaFailure: the schema check and the upgrade driver end
    // the run with "TERMINATING AT PROCEDURE: " and the helper's name) and
    // returned; the helpers show nothing themselves.

    // True when a table or view of that name exists. A failure (closed
    // connection) gives false and fills *failure when given.
    bool IsTableExists(const QString& sTABLE_NAME, const Connection& PCONN = {}, Status* failure = nullptr);
    // True when the table has the column; names compared without regard to
    // case, the column name trimmed. A missing table is a failure (false).
    bool IsColumnExists(const QString& sTABLE_NAME, const QString& sCOLUMN_NAME, const Connection& PCONN = {},
                        Status* failure = nullptr);
    // Drops the table when it exists.
    Status DropTable(const QString& sTABLE_NAME, const Connection& PCONN = {});
    // Adds the column when the table lacks it ("TEXT(5)", "MEMO", ...).
    Status AddColumn(const QString& sTABLE_NAME, const QString& sCOLUMN_NAME,
                     const QString& sCOLUMN_TYPE_SIZE, const Connection& PCONN = {});
    // Creates the table from Access column definitions ("ID LONG NOT NULL,
    // NAME TEXT(50), CONSTRAINT PK PRIMARY KEY (ID)") when it does not exist.
    Status CreateTable(const QString& sTABLE_NAME, const QString& sCOLUMN_DEF, const Connection& PCONN = {});
    // "ALTER TABLE t ALTER COLUMN c <type>" of the Access dialect: changes
    // the type of an existing column, keeping its values (converted), its
    // place, the other columns, keys and indexes (SQLite rebuilds the table).
    Status AlterColumn(const QString& sTABLE_NAME, const QString& sCOLUMN_NAME,
                       const QString& sCOLUMN_TYPE_SIZE, const Connection& PCONN = {});

    // The SQL type that both engines take for an Access column type:
    // TEXT(n) -> VARCHAR(n), MEMO -> TEXT, IMAGE/LONGBINARY -> BLOB/BYTEA,
    // SINGLE -> REAL, DOUBLE -> DOUBLE PRECISION, LONG -> INTEGER,
    // AUTOINCREMENT/COUNTER -> an engine-numbered integer key, DATETIME ->
    // TIMESTAMP, YESNO -> SMALLINT, ... Types already portable pass through.
    // Empty for an unknown type.
    static QString sqlColumnType(const QString& accessType, SqlEngine engine);
    // A comma-separated list of Access column definitions and table
    // constraints with every type mapped by sqlColumnType; empty when a
    // definition is malformed or names an unknown type.
    static QString sqlColumnDefinitions(const QString& accessDefs, SqlEngine engine);

    // The failure of a schema helper since the last call, if any: which
    // helper failed and why. Taking it clears it.
    struct SchemaFailure
    {
        QString procedure;
        Error error;
    };
    std::optional<SchemaFailure> takeSchemaFailure();

private:
    Status schemaFailure(const QString& procedure, const Error& error);
    std::optional<SchemaFailure> m_schemaFailure;
};

// The shared instance.
CMD& GCMD();

} // namespace vendrel
