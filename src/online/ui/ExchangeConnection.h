#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace vendrel {

using ExchangeServerOpener = std::function<Result<Connection>()>;

// The exchange server of program setting 56, as the windows open it.
Result<Connection> openExchangeServerOfSettings();
// The same server as the login that lists the branches, never a branch's.
Result<Connection> openExchangeListingOfSettings();

// Opens the exchange server while the status line says "Connecting with
// server", painted before the connection may keep the window waiting. On
// failure the line says "Unable to connect!", followed by the reason when it
// is one the operator can mend (online::exchangeFailureReason), and the
// failure goes to the error log under logTag; on success the line is cleared.
std::optional<Connection> connectShowingStatus(QLabel* status, const ExchangeServerOpener& open,
                                               const QString& logTag);

// The hourglass while a scope's work runs.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace vendrel
