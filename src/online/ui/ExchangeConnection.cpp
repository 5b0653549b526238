#include "online/ui/ExchangeConnection.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"

#include <QApplication>
#include <QLabel>

namespace vendrel {

Result<Connection> openExchangeServerOfSettings()
{
    ConnectionTarget request;
    return database().openExchangeServer(request);
}

std::optional<Connection> connectShowingStatus(QLabel* status, const ExchangeServerOpener& open,
                                               const QString& logTag)
{
    status->setText(languageText(1090, QStringLiteral("Connecting with server")) +
                    QStringLiteral(" . . . ."));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto server = open();
    if (!server) {
        logError(logTag, server.error(), {QStringLiteral("connect")});
        status->setText(languageText(1245, QStringLiteral("Unable to connect!")));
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
