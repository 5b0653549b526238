#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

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
//
// Nothing a branch's login (or a login that lists the branches) holds keeps
// the set-up waiting: online/SetupLockWatch.h ends the connections of a
// login that holds what a step waits for, as the owner may, and the step
// goes on; every command ends within SetupLockBound of lock waits (a code
// change waits authentication_timeout more).
namespace vendrel::online {

// How many connections each branch's login may hold at once (all its
// stations together), and the login that lists the branches (every branch
// station's login window): no branch fills the server.
inline constexpr int DefaultBranchConnections = 5;
inline constexpr int DefaultListingConnections = 10;
// A station's own listing login: its login window holds one.
inline constexpr int DefaultStationConnections = 2;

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
    // Every login may still make large objects in the database (only a
    // superuser can take that from PUBLIC): see closeLargeObjects.
    bool largeObjectsOpen = false;
    // How many forms one branch may keep waiting for the download, the bytes
    // of their values, and the pictures (count and bytes) those forms may hold.
    int waitingForms = 0;
    qint64 waitingFormBytes = 0;
    int waitingPictures = 0;
    qint64 waitingPictureBytes = 0;
    // Logins named as earlier versions named them, moved to their present
    // names (the code kept), or left for the administrator: one line each.
    QStringList loginsMoved;
    // Branch and station logins whose role defaults were cleared: one line each.
    QStringList defaultsCleared;
    // Transactions the branches' side's logins had prepared and left, rolled
    // back: one line each.
    QStringList preparedRolledBack;
    // Every login may still make temporary tables in the exchange database
    // (the set-up's login does not own it).
    bool temporaryTablesOpen = false;
    // The branches' side's logins that got the bound on their temporary
    // files now; and whether the set-up's login may not set it (only the
    // server's superuser may give it that right).
    QStringList tempFileLimitSet;
    bool tempFileLimitRefused = false;
    // Logins of the branches' side that got their statement and idle
    // transaction timeouts now.
    QStringList timeoutsSet;
    // Connections of the branches' side that were idle in a transaction,
    // ended: "login (since ...)" each.
    QStringList idleInTransactionEnded;
    // Every login may still run the functions that take a resource of the
    // whole server (the lock table, the notification queue, a sleeping
    // server process) in the exchange database: only a superuser can take
    // them from PUBLIC; see closeServerWideFunctions.
    bool serverWideFunctionsOpen = false;
    // Waiting forms whose numbers the download cannot take, and pictures of
    // no form at all, removed.
    int undownloadableRemoved = 0;
    int picturesWithoutFormRemoved = 0;
};

// The functions that take a resource of the whole server, whose first
// caller can shut every other login out (the advisory locks fill the
// server's lock table), fill the notification queue or keep a server process
// for as long as it likes; the program needs none of them.
QString serverWideFunctionsRevoke();
// Takes those functions from PUBLIC in the connection's database when the
// connection's login is a superuser (only the functions' owner may); gives
// whether any is still open to every login.
Result<bool> closeServerWideFunctions(const Connection& db);
// The functions of that list every login may still run in the connection's database.
Result<QStringList> serverWideFunctionsOpen(const Connection& db);

// The connections of the branches' side idle in a transaction for more than
// a moment: "login (pid N, since ...)" each.
Result<QStringList> branchSideIdleInTransaction(const Connection& db);

// What one query of a branch's or station's login may write to temporary
// files (sorts, hashes too large for memory), in every database: the
// server's temp_file_limit, set on the login.
inline constexpr const char* BranchTempFileLimit = "64MB";
// How long one statement of a branch's or station's login may run, and how
// long it may keep a transaction open doing nothing, by the login's own
// defaults: far above what the program's work takes (it sends the same
// statement bound when it connects), and a transaction left open does not
// keep the queue's dead rows from being cleaned for long.
inline constexpr const char* BranchStatementTimeout = "30s";
inline constexpr const char* BranchIdleInTransactionTimeout = "5min";
// The defaults the set-up gives every login of the branches' side, as the
// server keeps them ("name=value"); temp_file_limit only where the set-up's
// login may set it.
QStringList branchSideOwnDefaults();
// The statement the server's superuser runs to let the set-up's login set
// that bound on the logins it makes.
QString tempFileLimitGrant(const QString& setupLogin);

// How many forms one branch may keep waiting for the download unless the
// office sets another bound: far above a school's day of reading, far below
// what would make the office's list slow.
inline constexpr int DefaultWaitingForms = 10000;
// How many bytes the values of one branch's waiting forms may take together
// unless the office sets another bound: a real form's values take a few
// kilobytes, and the count alone let a branch keep 10,000 forms of 1 MB.
inline constexpr qint64 DefaultWaitingFormBytes = qint64(256) << 20;
// How many pictures, and how many bytes of them, the forms of one branch
// waiting for the download may hold unless the office sets other bounds.
inline constexpr int DefaultWaitingPictures = 20000;
inline constexpr qint64 DefaultWaitingPictureBytes = qint64(512) << 20;

// The bounds the office sets on what one branch keeps waiting; each one not
// given stays as set before (else its default).
struct QueueBounds
{
    QueueBounds() = default;
    QueueBounds(int forms) : forms(forms) {}
    QueueBounds(std::optional<int> forms) : forms(forms) {}
    std::optional<int> forms;
    std::optional<qint64> formBytes;
    std::optional<int> pictures;
    std::optional<qint64> pictureBytes;
};

// Makes what is missing on the exchange server and replaces the functions
// and policies, as the owner of its tables. The connection's login must
// own the tables (or create them) and may make logins (CREATEROLE).
//
// Before it takes the queue's locks it waits for the branches' side to let
// go of what it would wait for, ending the holders (SetupLockWatch::
// endHoldersFirst): the office and the honest branches wait for its own
// short transaction alone. It moves logins named by earlier versions to
// their present names, bounds the forms one branch may keep waiting and
// the pictures of those forms (bounds, else the bounds set before, else the
// defaults: the server refuses a branch's form or picture above them, and a
// picture of no form of the branch that waits), and clears every role default
// a branch or station login set itself (shut, connections ended, cleared,
// opened again).
Result<ExchangeSetupReport> prepareExchangeServer(const Connection& admin, const QueueBounds& bounds = {});

// A role default (ALTER ROLE ... SET) a branch's or station's login holds.
struct LoginDefault
{
    QString login;
    QString database; // empty: in every database
    QString setting;  // "name=value"
};
// The role defaults of the branches' side's logins (branch logins of the
// connection's exchange database and listing logins), and of the
// connection's own login when ownToo.
Result<std::vector<LoginDefault>> branchSideLoginDefaults(const Connection& db, bool ownToo = false);

// Lets a login list the branches (their numbers and names) and nothing
// more: the login a station's login window lists them with. Takes back
// what a shared station login of older installations had beyond it, limits
// its connections, and lets the owner end them (a membership in it).
Status grantBranchListLogin(const Connection& admin, const QString& role,
                            int connections = DefaultListingConnections);

// Gives a collecting installation's login every branch's queue, the marking
// of downloaded forms included.
Status grantCollectorLogin(const Connection& admin, const QString& role);

// Enters a branch (or renames it) and gives its login a new code, made here
// from the system's random source; the code is handed back, to be given to
// the branch. The server keeps only its SCRAM verifier.
//
// The login of a branch entered before is shut (NOLOGIN) first and its
// connections ended; then it gets the new code, and stays shut until a
// login that began its handshake with the earlier code can no longer
// finish it (the server's authentication_timeout after the new code); then
// every role default it holds is cleared, in every database, and it may log
// in again, with at most `connections` connections at once. A login of that
// name that the set-up did not make for this exchange database (another
// installation's) is left alone: the command fails and names it.
struct BranchCodeOptions
{
    int connections = DefaultBranchConnections;
    // Told how many seconds the change waits before the login opens again.
    std::function<void(int seconds)> waiting;
};
struct IssuedBranchCode
{
    QString login;
    QString code;
    int connectionsEnded = 0; // -1: they could not be ended
    int waitedSeconds = 0;
    // Logins the branch had before under another name (an earlier
    // version's), which serve it no more on this exchange database.
    QStringList formerLogins;
    // Transactions of the branches' side's logins that kept the change
    // waiting, rolled back: one line each.
    QStringList preparedRolledBack;
    // The set-up's login may not bound the login's temporary files.
    bool tempFileLimitRefused = false;
};
Result<IssuedBranchCode> issueBranchCode(const Connection& admin, qint64 branchId, const QString& name,
                                         const BranchCodeOptions& options = {});

// Makes (or gives a new password to) a station's own listing login,
// stationRoleName: it may list the branches' numbers and names and nothing
// more, with at most `connections` connections (default
// DefaultStationConnections). The password is made as a branch's code is,
// changed as a branch's code is, and handed back for the station's
// install.ini (Credentials/ExchangeUser and ExchangePassword).
Result<IssuedBranchCode> issueStationLogin(const Connection& admin, const QString& station,
                                           const BranchCodeOptions& options);

// The functions that make large objects, which outlast the connection that
// made them (one copied into template1 enters every new database, and keeps
// the login that owns it from being dropped). Takes them from PUBLIC in the
// connection's database when the login may (only a superuser may); gives
// whether every login may still make them there.
Result<bool> closeLargeObjects(const Connection& db);
// The statement that takes them from PUBLIC, for the administrator.
QString largeObjectRevoke();

// Takes the making of temporary tables in the connection's database from
// PUBLIC where its login may (the database's owner); gives whether every
// login may still make them there.
Result<bool> closeTemporaryTables(const Connection& db);

// A transaction a login prepared (PREPARE TRANSACTION) and nobody finished.
struct PreparedTransaction
{
    QString gid;
    QString login;
    QString database;
    QString since; // when it was prepared
};
// Those of the branches' side's logins (and the connection's own when
// ownToo), in every database of the server.
Result<std::vector<PreparedTransaction>> branchSidePreparedTransactions(const Connection& db,
                                                                        bool ownToo = false);

// Of the server's own databases postgres and template1, those every login
// may still connect to.
Result<QStringList> databasesOpenToEveryone(const Connection& db);

// An office station's login: the office's work on the data database and
// the layout server (their rows), every branch's queue on the exchange
// server (as a collecting login) and the program's own tables there, in a
// schema of the office logins' group; no login, no right on the set-up's
// tables beyond their rows. Each login works as the group (its role
// default), so the tables one office station makes are every office
// station's. The servers are given as their owner opened them.
inline constexpr int DefaultOfficeConnections = 10;
struct OfficeServers
{
    Connection data;
    Connection exchange;
    std::optional<Connection> layout;
};
// Whether the exchange server has the office logins' group (made by an
// earlier "office" command).
Result<bool> officeGroupExists(const Connection& exchangeOwner);
// Makes the office logins' group when missing and gives it its rights on
// the three servers (again: tables made since get theirs); gives its name.
Result<QString> grantOfficeGroup(const OfficeServers& owner);
// Makes (or gives a new password to) the office login of office station
// `office`, as issueStationLogin does a station's.
Result<IssuedBranchCode> issueOfficeLogin(const OfficeServers& owner, const QString& office,
                                          const BranchCodeOptions& options);

// A new branch code: 20 characters of an alphabet without look-alikes
// (about 99 bits), in groups of four joined by "-".
QString newBranchCode();

} // namespace vendrel::online
