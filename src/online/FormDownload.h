#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The collecting installation's download of queued forms into its per-sheet
// value database, as if they had been read there: one row per block of the
// layout, the values spread over the blocks by position.
namespace vendrel::online {

// A downloaded form's local number: the branch id in front of the branch's
// form number at nine digits (12 and "345" give "12000000345"; branch 0
// keeps the form number). Nothing for a form number that is no whole number
// or does not fit nine digits.
std::optional<QString> localFormNumber(qint64 branchId, const QString& formId);

struct DownloadRequest
{
    qint64 sheetId = 0;
    // The ticked server list items, by the ID of their T617UPLOAD row: every
    // pending row of the sheet with the form number of a ticked row is
    // downloaded, whichever branch queued it.
    std::vector<qint64> rowIds;
    QString dataFolder;  // ends in "/": the FILENM of the rows written
    QString scrambleKey; // empty: the installation's key
};

struct DownloadReport
{
    int downloaded = 0;
    int notPending = 0;   // ticked rows downloaded or withdrawn meanwhile
    int copiedBefore = 0; // ticked rows an earlier run copied, still not marked
    QStringList skipped;  // "form: why", for forms that were not copied
    // Copied forms left pending on the server because their branch held
    // them (withdrawing them) at that moment: the next download marks them
    // without copying them again.
    int leftPending = 0;
    // Set when copied forms could not be marked downloaded on the server:
    // they are in the value database and still pending there, and the next
    // download marks them without copying them again.
    Status markingFailure;
};

// Copies the pending rows of the sheet with a ticked form number into the value database (its
// tables made when missing) in one transaction, then marks exactly the
// copied rows downloaded by their ID, skipping those a branch holds. The value database remembers the
// copied rows (TBLDOWNLOAD) in the same transaction until the server has
// them marked, so a run whose marking failed is mended by the next one: it
// marks them first and never copies them again. The layout's blocks come
// from the data database. A failure before the local commit writes nothing.
Result<DownloadReport> downloadForms(const Connection& server, const Connection& valueDb,
                                     const Connection& dataDb, const DownloadRequest& request,
                                     ProgressObserver* progress = nullptr);

} // namespace vendrel::online
