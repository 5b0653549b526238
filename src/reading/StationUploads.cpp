#include "reading/StationUploads.h"

#include "core/Database.h"
#include "core/StationBranch.h"

namespace vendrel {

StationUploadOutcome queueStationUploads(const Connection& dataDb, const UploadRequest& request,
                                         ProgressObserver* progress)
{
    ConnectionTarget serverRequest;
    auto server = database().openExchangeServer(serverRequest);
    if (!server) return {};
    SqlUploadExchange exchange(*server, stationQueueKey());
    auto report = queueReadForms(dataDb, exchange, request, progress);
    return {true, report ? report->failures : QStringList{report.error().description}};
}

} // namespace vendrel
