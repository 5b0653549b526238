/*
 * Opens connections to the exchange server for the windows, either with the station's branch login
 * as the run state holds it or with that login set aside for one call. connectShowingStatus wraps
 * such an opener with a status label and the error log, and WaitCursor ties the hourglass to a
 * scope.
 */
#include "online/ui/ExchangeConnection.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/RunState.h"
#include "online/BranchLogin.h"

#include <QApplication>
#include <QLabel>

#include <utility>

namespace vendrel {

Result<Connection> openExchangeServerOfSettings()
{
    ConnectionTarget request;
    return database().openExchangeServer(request);
}

Result<Connection> openExchangeListingOfSettings()
{
    // Without the branch the station logged into: the login of setting 56
    // (or install.ini) is the one that lists the branches.
    RunState& rs = runState();
    // The branch login sits in the shared run state, so it is taken out before the opening and put
    // back whether that succeeds or not; a return between the two would lose it.
    const std::optional<StationBranchLogin> loggedIn = std::exchange(rs.stationBranchLogin, std::nullopt);
    ConnectionTarget request;
    auto opened = database().openExchangeServer(request);
    rs.stationBranchLogin = loggedIn;
    return opened;
}

std::optional<Connection> connectShowingStatus(QLabel* status, const ExchangeServerOpener& open,
                                               const QString& logTag)
{
    status->setText(languageText(1090, QStringLiteral("Connecting with server")) +
                    QStringLiteral(" . . . ."));
    // Paints the label before open() blocks this thread; clicks and keys stay queued, so none can
    // start another command from in here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto server = open();
    if (!server) {
        logError(logTag, server.error(), {QStringLiteral("connect")});
        // What the operator can mend is said with it.
        const QString reason = online::exchangeFailureReason(server.error());
        status->setText(languageText(1245, QStringLiteral("Unable to connect!")) +
                        (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
        return std::nullopt;
    }
    status->clear();
    return *server;
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace vendrel
