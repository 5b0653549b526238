#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

// What an administrator's login makes of an exchange server: the branch
// list (T000MASTER, branch rows with MSTID 100), the upload queue, and the
// branch sessions that bind each station login to the branch whose code it
// gave (see core/BranchSession.h).
//
// On the server:
//  - T617BRANCHCODE keeps each branch's code as a salt, a number of rounds
//    and the check value sha256(K); the code itself is kept nowhere. New
//    codes are made by the server (branch_new_code) and given to the
//    administrator as a query result, which no statement log holds;
//  - wrong codes are counted per branch: from the fifth on, the branch takes
//    no try for 15 minutes after each, the wait doubling up to a day; a
//    right code or a new code ends the count;
//  - T617BRANCHSESSION binds a connection (its server process and a random
//    token only that process holds) to a branch for 12 hours;
//  - row-level security on T617UPLOAD and T617UPLOADPICS: a login that may
//    not mark forms downloaded (no UPDATE on T617UPLOAD) sees, queues and
//    withdraws only the rows of its session's branch, and never a row it
//    did not queue as pending; the owner and a collecting login that may
//    mark forms see every branch's rows.
// The objects are made or replaced in one transaction, as often as the
// set-up runs; rows stay.
namespace vendrel::online {

struct ExchangeSetupReport
{
    // Branch rows whose code was kept in clear in CRIT6 (as older versions
    // kept it): now kept only as check values, CRIT6 emptied.
    int codesHashed = 0;
    // Branch rows without a code: no station can log into them until the
    // administrator gives them one (branch_new_code).
    QStringList branchesWithoutCode;
};

// Makes what is missing on the exchange server and replaces the functions
// and policies, as the owner of its tables. The connection's login must
// own the tables (or create them).
Result<ExchangeSetupReport> prepareExchangeServer(const Connection& admin);

// Gives a station login what it needs and nothing more: the branch list
// without its codes, and the queue tables under the branch rule. Takes back
// what a login of older installations had beyond it.
Status grantStationLogin(const Connection& admin, const QString& role);

// Gives a collecting installation's login every branch's queue, the marking
// of downloaded forms included.
Status grantCollectorLogin(const Connection& admin, const QString& role);

// Enters a branch (or renames it) with a new code made by the server; the
// code is handed back, to be given to the branch. Its earlier code and the
// sessions opened with it end.
Result<QString> issueBranchCode(const Connection& admin, qint64 branchId, const QString& name);

} // namespace vendrel::online
