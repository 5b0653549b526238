#include "reading/StationUploads.h"

#include "core/Database.h"
#include "core/StationBranch.h"

namespace vendrel {

namespace {

// The server's word for a login it refuses: the branch's code is no longer
// the one the office gave it last.
bool codeRefused(const Error& failure)
{
    return failure.description.contains(QLatin1String("password authentication failed"));
}

const QString RefusedCode = QStringLiteral(
    "the server refused the branch code: the office may have given the branch a new one. Ask the office for "
    "the new code and log into the branch again; the forms wait here until then.");

} // namespace

StationUploadOutcome queueStationUploads(const Connection& dataDb, const UploadRequest& request,
                                         ProgressObserver* progress)
{
    ConnectionTarget serverRequest;
    auto server = database().openExchangeServer(serverRequest);
    if (!server) return {false, codeRefused(server.error()) ? QStringList{RefusedCode} : QStringList{}};
    SqlUploadExchange exchange(*server, stationQueueKey());
    auto report = queueReadForms(dataDb, exchange, request, progress);
    StationUploadOutcome outcome{true, report ? report->failures : QStringList{report.error().description}};
    // A new code ends the branch's connection in the middle of the run: the
    // forms fail as "closed" or "cannot be reached", and a new connection
    // tells whether the code is what stopped them.
    if (!outcome.problems.isEmpty()) {
        auto again = database().openExchangeServer(serverRequest);
        if (!again && codeRefused(again.error())) outcome.problems.prepend(RefusedCode);
    }
    return outcome;
}

} // namespace vendrel
