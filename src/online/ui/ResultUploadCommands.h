#pragma once

#include "core/MessagePresenter.h"
#include "online/ResultServer.h"
#include "online/ui/ExchangeConnection.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "results/ui/ResultUploadRunner.h"

#include <QString>

#include <optional>

namespace vendrel {

class ResultsWindow;

// The upload frame of the results window: upload of the ticked calculated
// test to the result server, clearing tests there, the sheet images for the
// upload page, and the online pages. Each command reads the window's ticked tests and
// settings at the moment of the click.
class ResultUploadCommands
{
public:
    explicit ResultUploadCommands(ResultsWindow& window) : m_window(window) {}

    // Runs the command a button names; false for an unknown name.
    bool run(const QString& command);

private:
    void uploadTestData();
    // Stores the file on the result server as the test's upload; the row's OFID.
    Result<qint64> sendToResultServer(const QString& file, qint64 test);
    void clearServer();
    void exportSheets();
    void openSheetUploadPage();
    void openResultsPanel();
    // The result server of setting 66; on failure *why says so.
    std::optional<Connection> connect(const QString& purpose, QString* why);
    void tell(const QString& message, MessageIcon icon);
    void showProgress(int bar, const QString& label);
    void endProgress();

    ResultsWindow& m_window;
    std::optional<WaitCursor> m_wait; // while a command works
};

// The frame's commands for the results windows; the program installs it as
// their ResultUploadRunner.
class OnlineResultUploads final : public ResultUploadRunner
{
public:
    bool run(ResultsWindow& window, const QString& command) const override
    {
        return ResultUploadCommands(window).run(command);
    }
};

} // namespace vendrel
