#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

// Tables that the program creates on a server connection (the exchange
// server, the reading store, the online-test server).
//
// Names are kept as the program spells them. Plain names (T000MASTER,
// TBLDATA_1234001) are written unquoted, so the server folds them to lower
// case here and in every later statement alike; names with parentheses
// (TBLDATA_1234001(5)) are quoted exactly. The server has no named defaults:
// the name of each default (DF_<table>_<tag>) is kept as the comment of its
// column.
//
// The functions work on any open server connection, show nothing and hand
// back what failed; a name that is not a safe identifier, or that the
// server would shorten (over 63 characters), is refused before anything is
// sent.
namespace vendrel::schema {

// What createServerTable does with a table that exists already.
enum class ExistingTable
{
    Keep,   // leave it as it is
    Replace // drop it and create an empty one, in one transaction
};

// Creates one of the eleven known tables (CANDIDATE, QUESTION, T000MASTER,
// T602QTYPE, T603ANSWER, T605TEST, T606SUBJECT, T609STUDENT, TBLDATA,
// TBLPHOTOS, TBLVALUES; exact case) under the name table + suffix.
Status createServerTable(const QString& table, const Connection& db, const QString& suffix,
                         ExistingTable existing = ExistingTable::Keep);

// The read-data tables TBLDATA, TBLPHOTOS and TBLVALUES under one suffix,
// each made when missing. All three are attempted; the first failure is
// handed back.
Status createReadDataTables(const QString& suffix, const Connection& db);

// The online-test data tables T6004DATA, T6005VALUES and, with withPhotos,
// T6006PHOTOS, each made when missing; their names end in "_" and the test
// id unless it is 0. Stops at the first failure; tables made before it stay.
Status createOnlineTestDataTables(int testId, const Connection& db, bool withPhotos);

// The online-test base tables (T000MASTER, T6000BLOCK, T6000DESIGN,
// T6000SHEET, T6000QBANK, T6001TEST, T6002KEY, T6003QTYPE, T6007GROUP,
// T6008BRANCH, T6009LINKQ), each made when missing, in this order. Stops at
// the first failure; tables made before it stay.
Status createOnlineTestBaseTables(const Connection& db);

// The upload queue of read forms on the exchange server, T617UPLOAD (one
// row per queued form, its scrambled value text in READVALS) and
// T617UPLOADPICS (its picture blocks), each made when missing.
Status createUploadQueueTables(const Connection& db);

// The most a queued form may carry, which the exchange server's set-up
// makes the server enforce (a check on each queue table): a form's values
// (a real one holds a few kilobytes) and one of its pictures. One branch
// cannot fill the office's memory or time with what it queues.
inline constexpr qint64 MaxQueuedValueBytes = 1 << 20;
inline constexpr qint64 MaxQueuedPictureBytes = 16 << 20;
// The characters of a queued form's number (FRMID).
inline constexpr int MaxFormNumberChars = 50;
// The form numbers the download can take (a whole number of at most nine
// digits, blanks around it allowed), as a server regular expression: the
// set-up makes the queue refuse any other, so that no form waits for a
// download that can never take it.
inline constexpr const char* DownloadableFormNumber = "^ *[0-9]{1,9} *$";

// Takes branch `branchId`'s pending copies of form `formId` of sheet
// `sheetId` off the upload queue, with the form's pending pictures, but for
// those queued under `keptKey` (none kept when it is empty); gives how many
// form rows went. A login that may delete from the queue (the office, an
// owner) deletes; a branch's login withdraws through the server's function
// withdraw_pending_form, as it has no DELETE right there.
Result<int> withdrawPendingForm(const Connection& server, qint64 sheetId, qint64 branchId,
                                const QString& formId, const QString& keptKey = QString());

// True when a table or view of that name exists on the server connection.
Result<bool> serverTableExists(const QString& tableName, const Connection& db);

// Identity columns take given values (rows copied between tables of one kind
// keep their numbers), but the server's counter does not follow them: after
// such a copy, this moves the counter of the table's identity column past the
// largest value held, so that the next row numbered by the server does not
// collide with a copied one. It never moves the counter back.
Status syncIdentity(const Connection& db, const QString& tableName, const QString& column);

} // namespace vendrel::schema
