#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QVariantList>

namespace vendrel {

// Database kinds of fSETCONN and of the installation setting GDBKIND.
enum DbKind { DbAccess = 0, DbServer = 1, DbCompact = 2, DbAccessAce = 10 };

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
    bool CheckSQLConnection(Connection& CONSQL, QString& SERVER, QString& USERNM, QString& PASS, QString& DBNM,
                            QString& DBPATH, QString& ERRMSG, const QString& Page = {});

    // A client-side recordset whose edits are written by UpdateBatch.
    Result<Recordset> fOPENRS(const QString& FSQLSTR, const Connection& CONN, const QVariantList& params = {});
    // A read-only recordset.
    Result<Recordset> fOPENRSQ(const QString& FSQLSTR, const Connection& CONN, const QVariantList& params = {});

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
                          const QString& CRIT1 = {}, const QString& CRITVAL1 = {}, const QString& OPR1 = QStringLiteral("="),
                          int DTYP = 1);

    // Closes the recordset when open and leaves the variable empty.
    void fCLOSERS(Recordset& rs);

    // The file an Access or Compact database of that kind and name has in a folder.
    static QString databaseFile(int kind, const QString& folder, const QString& name);
};

// The shared instance.
CMD& GCMD();

} // namespace vendrel
