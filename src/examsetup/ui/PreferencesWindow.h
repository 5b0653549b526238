#pragma once

#include "examsetup/PreferenceEditing.h"
#include "examsetup/PreferencePanels.h"
#include "shell/PreferencesRequest.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

namespace vendrel {

class PreferencesModel;

// The preferences window (MASTER), modal: one panel of program settings or
// of a master list in one grid, every accepted value stored at once. On a
// sheet's settings the sheet's values are loaded into the settings rows
// while the window is open, saved into the sheet after each value, and the
// general values come back when it closes.
class PreferencesWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PreferencesWindow(const PreferencesRequest& request, QWidget* owner = nullptr);
    ~PreferencesWindow() override;

    PreferencesModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }
    // Commands.
    void closeWindow();
    void deleteAllTestData();
    void checkSqlConnection();
    void deleteCurrentRow(); // Ctrl+Del
    void chooseReportGroup(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void applyLanguage();
    void loadPanel();
    void sizeColumns();
    void onCurrentRowChanged(int row);
    void showWriteFailure(const char* tag, const Error& error);
    void printList();
    void showHelp();
    void changePassword();
    void showMessage(int number, const QString& english, const QString& suffix = {});
    void saveSheetSettings();

    PreferencesRequest m_request;
    std::optional<PanelDefinition> m_panel;
    PanelChoice m_choice;
    std::optional<LiveSettingsSnapshot> m_generalSettings;
    bool m_closing = false;

    PreferencesModel* m_model = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_deleteHint = nullptr;
    QTableView* m_grid = nullptr;
    QFrame* m_buttons = nullptr;
    QPushButton* m_checkSql = nullptr;
    QPushButton* m_changePassword = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_print = nullptr;
    QComboBox* m_reportGroups = nullptr;
    QToolButton* m_help = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace vendrel
