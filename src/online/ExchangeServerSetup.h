#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

// What an administrator's login makes of an exchange server: the branch
// list (T000MASTER, branch rows with MSTID 100), the upload queue, and one
// PostgreSQL login per branch (core/BranchRole.h) whose password is the
// branch's code.
//
// On the server:
//  - each branch login belongs to the group of the database's branches,
//    which may read the branch list's numbers and names and work the queue;
//    T617BRANCHROLE says which branch each login is;
//  - row-level security on T617UPLOAD and T617UPLOADPICS, keyed on the
//    connection's own login (session_user, which nothing a connection sends
//    can change): a branch login sees, queues and withdraws only its own
//    branch's rows, and never a row it did not queue as pending; the owner
//    and a collecting login that may mark forms see every branch's rows;
//  - the queue's row numbers are the server's (GENERATED ALWAYS), and every
//    queued form carries the key the station chose for it (UPLOADKEY), one
//    row per key, so a form sent again is not queued twice.
// The objects are made or replaced in one transaction, as often as the
// set-up runs; rows stay.
namespace vendrel::online {

struct ExchangeSetupReport
{
    // The shared station login's challenge tables and functions of an older
    // set-up were found and removed.
    bool olderBranchLoginRemoved = false;
    // Logins other than the branches', the owner and collecting logins that
    // could work the queue, and may now only list the branches.
    QStringList loginsNarrowed;
    // Branch rows without a login of their own: no station can log into
    // them until the administrator enters them with the "branch" command.
    QStringList branchesWithoutLogin;
};

// Makes what is missing on the exchange server and replaces the functions
// and policies, as the owner of its tables. The connection's login must
// own the tables (or create them) and may make logins (CREATEROLE).
Result<ExchangeSetupReport> prepareExchangeServer(const Connection& admin);

// Lets a login list the branches (their numbers and names) and nothing
// more: the login a station's login window lists them with. Takes back
// what a shared station login of older installations had beyond it.
Status grantBranchListLogin(const Connection& admin, const QString& role);

// Gives a collecting installation's login every branch's queue, the marking
// of downloaded forms included.
Status grantCollectorLogin(const Connection& admin, const QString& role);

// Enters a branch (or renames it) and gives its login a new code, made here
// from the system's random source; the code is handed back, to be given to
// the branch. The server keeps only its SCRAM verifier. The branch's
// earlier code stops working at once and its open connections are ended.
struct IssuedBranchCode
{
    QString login;
    QString code;
    int connectionsEnded = 0; // -1: they could not be ended
};
Result<IssuedBranchCode> issueBranchCode(const Connection& admin, qint64 branchId, const QString& name);

// A new branch code: 20 characters of an alphabet without look-alikes
// (about 99 bits), in groups of four joined by "-".
QString newBranchCode();

} // namespace vendrel::online
