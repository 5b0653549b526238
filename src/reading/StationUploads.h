#pragma once

#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reading/UploadQueue.h"

#include <QStringList>

namespace vendrel {

// What came of queueing a station's forms after a batch.
struct StationUploadOutcome
{
    // False when the exchange server could not be reached: nothing was
    // queued, and the forms are tried again after the next batch.
    bool serverReached = false;
    // Forms that could not be queued, or the failure that stopped the queueing.
    QStringList problems;
};

// Opens the exchange server and queues the forms of the sheet read into the
// station's data database (queueReadForms).
StationUploadOutcome queueStationUploads(const Connection& dataDb, const UploadRequest& request,
                                         ProgressObserver* progress = nullptr);

} // namespace vendrel
