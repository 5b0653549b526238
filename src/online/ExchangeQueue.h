#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The upload queue on the exchange server as the upload tab sees it: the
// queued forms of a sheet, the next form number of a branch, and the
// withdrawal of queued forms. Values reach the server only as bound values.
namespace vendrel::online {

// One T617UPLOAD row.
struct QueuedFormRow
{
    qint64 rowId = 0; // ID: what the server list's items are keyed by
    qint64 branchId = 0;
    QString formId;
    QByteArray storedValues; // READVALS as stored (scrambled), its first ListedValueBytes
    qint64 status = 0;       // 0 pending, 1 downloaded
    qint64 storedBytes = 0;  // the length of READVALS
};

// How much of a form's values the list reads and shows.
inline constexpr int ListedValueBytes = 200;

// Makes the two queue tables when missing.
Status prepareUploadQueue(const Connection& server);

// How many rows the list of a sheet's queued forms reads at most: what
// waits and what was downloaded may grow far beyond what a list shows.
inline constexpr int ListedFormsPage = 10000;

// The queued forms of the sheet, a page of at most pageRows: the waiting
// ones first, in the order they were queued, then as many downloaded ones
// as the page has room for; only those of the branch when branchId is above
// 0 (a station), else every branch's.
Result<std::vector<QueuedFormRow>> listQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId,
                                                   int pageRows = ListedFormsPage);

// How many forms of the sheet wait for the download and how many were
// downloaded, as the server counts them (of the branch when branchId > 0).
struct QueuedFormCounts
{
    qint64 waiting = 0;
    qint64 downloaded = 0;
};
Result<QueuedFormCounts> countQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId);

// The lowest form number a branch station may still give a newly read form:
// one above the largest whole-number FRMID of the branch's rows, over every
// sheet layout (over every branch's rows when branchId is 0); 1 for none.
// Form numbers that are no whole number do not count.
Result<qint64> nextFormNumber(const Connection& server, qint64 branchId);

// The stored value text as the server list shows it: scrambled, with the
// control characters the scrambling gives drawn as "·", and "…" at the end
// when the list read only the start of it.
QString shownValueText(const QByteArray& storedValues, qint64 storedBytes = -1);

// Withdraws queued forms of the branch and sheet, each named by its row ID:
// its pending row and every picture row of its form go, in one transaction
// per form. Rows of other branches and downloaded rows stay. Gives the
// number of queue rows removed; the first failure stops the run.
struct ClearReport
{
    int cleared = 0;
    // Ticked rows another branch queued: the clearing takes only the
    // clearing installation's own, and says so.
    int othersKept = 0;
    Status failure; // the statement that stopped the run
};
ClearReport clearQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId,
                             const std::vector<qint64>& rowIds);

} // namespace vendrel::online
