#pragma once

#include "core/MessagePresenter.h"
#include "datacheck/ui/DataWindowTabs.h"
#include "online/ui/ExchangeConnection.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace vendrel {

class DataCheckWindow;
class RecordListModel;

// The upload tab of the data window: the sheet's local forms
// ("MY COMPUTER") beside the upload queue on the exchange server ("SERVER").
// A branch station queues, withdraws and deletes forms here; the collecting
// installation also downloads them. Every command works on the sheet chosen
// in the tab's list at the moment of the click.
class UploadPanel : public QWidget
{
    Q_OBJECT
public:
    // The command buttons, by their index.
    enum Command
    {
        Search = 0,
        UpdateServer = 1,
        ClearServer = 2,
        DeleteLocal = 3,
        Download = 4,
        ViewServer = 5
    };

    explicit UploadPanel(DataCheckWindow& window, QWidget* parent = nullptr);
    ~UploadPanel() override;

    void runCommand(int command);

    // Opens the exchange server (program setting 56 unless a test gives its own).
    ExchangeServerOpener openServer = openExchangeServerOfSettings;

private:
    void applyLanguage();
    // Fills the local list with every read of the sheet, nothing ticked.
    void loadLocalList();
    // Fills the server list from the queue and sets nextFormId.
    void loadUploadList();
    void uploadForms();
    void clearServerForms();
    void downloadForms();
    // The sheet's local store for an upload or a clearing; tells why on failure.
    std::optional<Connection> openLocalStore(qint64 sheetId);
    // The exchange server, with "Connecting with server" while it opens.
    std::optional<Connection> connectToServer();
    // The refused login behind a failure of a run, as the operator mends it
    // ("" when the login is not what failed).
    QString refusalBehind(const Error& failure) const;
    // The ticked server items' rows; nothing, after telling the operator,
    // when the list is empty or nothing is ticked.
    std::optional<std::vector<qint64>> tickedServerRows(int emptyNumber, const char* emptyText,
                                                        int noneNumber, const char* noneText);
    void tell(const QString& message, MessageIcon icon);

    DataCheckWindow& m_window;
    qint64 m_sheetId = 0;
    std::vector<QPushButton*> m_commands;
    QCheckBox* m_tickLocal = nullptr;
    QCheckBox* m_tickServer = nullptr;
    RecordListModel* m_local = nullptr;
    QTableView* m_localList = nullptr;
    QTreeWidget* m_serverList = nullptr;
    QLabel* m_message = nullptr;
};

// Makes the upload tab's panel for the data windows; the program installs it
// as their UploadTabFactory.
class UploadPanelFactory final : public UploadTabFactory
{
public:
    QWidget* makePanel(DataCheckWindow& window) const override;
};

} // namespace vendrel
