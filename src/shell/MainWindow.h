#pragma once

#include "platform/db/Connection.h"
#include "shell/MainSettings.h"
#include "shell/ModuleOpener.h"

#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMenu;

namespace vendrel {

class HomeScreen;
class ShellMenus;

// The main window: the one parent of every module window (they open as
// child windows of its workspace) and, in its body, the home screen with the
// module tiles. Closing it closes every other window and ends the program.
// The home screen's database line: "Database : ", the data folder and the
// database's name, for a database file and a server database alike.
QString databaseStatusLine(const Connection& data, const QString& dataFolder, const QString& name);

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The program's main window, loaded (created) when it is not.
    static MainWindow* instance();
    // The main window when it is loaded, else null.
    static MainWindow* loaded();

    // Loads the main window when needed and shows it maximised (a normal start).
    static void showMainWindow();
    // Loads and shows the main window and opens a start module as its tile
    // would: "CHK" answer-sheet reading, "RDR" form reading, "DGN" sheet
    // design (any letter case). Any other code opens and shows nothing, not
    // even the main window, and gives false.
    static bool openStartModule(const QString& code);
    // Shows the home screen again; module windows call it from their Close command.
    static void showHomeScreen();

    // Runs the form-reader Read Sheets tile (with the online branch login
    // first in station mode); returns 0.
    int readFormsAfterLogin();
    // Sets the captions of the group headings and tiles in the current language.
    void applyLanguage();

    // The activation of the window: with no module window open it shows the
    // home screen and reloads the program settings, the tiles and the
    // remembered selections.
    void refreshHome();

    // The tiles.
    void onDefineTestTile();       // Define Test
    void onAnswerKeyTile();        // Answer Key
    void onReadAnswerSheetsTile(); // Read Sheets (answer sheets)
    void onViewResultsTile();      // View Results
    void onReadFormsTile();        // Read Sheets (forms)
    void onManageDataTile();       // Manage Data
    void onQuestionBankTile();     // Question Bank
    void onGeneratePaperTile();    // Generate Paper
    void onSettingsTile();         // Settings
    void onSupportTile();          // Support
    void onDownloadsTile();        // Downloads
    void onSheetDesignTile();      // Sheet Design
    void onScannerTile();          // Scanner
    void onBackupTile();           // Backup
    // The Backup tile's own menu (right button): "Restore a Backup...".
    void onRestoreBackup();
    void onQuestionBankLocationsIcon();
    void onHelpIcon();
    void onContactLink();

    // The home screen body (hidden while a module window is open).
    QWidget* body() const;
    HomeScreen* home() const { return m_home; }
    QMdiArea* workspace() const { return m_mdi; }
    // The hidden menus form that owns the popup menus.
    ShellMenus* menus();

    // True while a module window is open in the workspace.
    bool hasModuleWindow() const;
    // The supervised-mode module lists as last loaded.
    const ModuleSteps& moduleSteps() const { return m_steps; }
    // True after a backup could not open the data database again: the tiles
    // that need the database stay disabled for the rest of the run.
    bool dataConnectionLost() const { return m_dataLost; }

    // Asks the operator, then puts the backup back (the data database and
    // the value databases of its day) and reloads the home screen.
    void restoreBackupFrom(const QString& backupFile);

    // Takes a module window into the workspace as a maximised child window.
    bool addModuleWindow(QWidget* window, const QString& name);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Places the home screen for the window's outer size (not while minimised).
    void placeHomeScreen();
    void load();
    Status loadSettings();
    void setModuleAccess();
    void applyTiles();
    // Opens a module window as a child; a failure is logged under the tile's tag.
    bool openChild(const QString& name, const QVariantMap& properties, const char* tag);
    void showHome();
    bool askPassword(int passType);
    bool stationLogin();
    // The installation's own layouts from the layout server: the station's
    // Sheet Design keeps the local layouts the server lacks, the support
    // menu's entry replaces them all.
    enum class LayoutDownloadKind
    {
        KeepLocal,
        ReplaceLocal
    };
    void downloadSheetLayouts(LayoutDownloadKind kind);
    OpenResult showMasterSettings(int masterType);
    void qbankTile(int menuIndex, Tile tile);
    void popupUnder(QMenu* menu, Tile tile);
    void childWindowGone();
    // The title names the module window in front, as a maximised child's
    // frame would if it had one.
    void showActiveCaption();
    // After a backup or a restore that could not open the data database again.
    void dataDatabaseLost(const QString& after);

    HomeScreen* m_home = nullptr;
    QMdiArea* m_mdi = nullptr;
    QPointer<ShellMenus> m_menus;
    ModuleSteps m_steps;
    TileStates m_installTiles{};
    TileStates m_tiles{};
    bool m_dataLost = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_leftoversRemoved = false; // what killed work left was removed (once a run)
};

} // namespace vendrel
