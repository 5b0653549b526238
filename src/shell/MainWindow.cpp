#include "shell/MainWindow.h"

#include "core/ErrorLog.h"
#include "core/LastSelections.h"
#include "core/MessageBox.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "core/ui/LangCaption.h"
#include "core/ui/PasswordDialog.h"
#include "shell/Backup.h"
#include "shell/HomeScreen.h"
#include "shell/HomeTiles.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"
#include "shell/ShellIcons.h"
#include "shell/ShellMenus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>

#ifndef VENDREL_VERSION
#define VENDREL_VERSION "0.0.0"
#endif

namespace vendrel {

namespace {

MainWindow*& current()
{
    static MainWindow* window = nullptr;
    return window;
}

// The client area: the workspace of the module windows with the home
// screen over it, both filling it.
class MainBody : public QWidget
{
public:
    MainBody(QMdiArea* mdi, HomeScreen* home, QWidget* parent) : QWidget(parent), m_mdi(mdi), m_home(home)
    {
        mdi->setParent(this);
        home->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_mdi->setGeometry(rect());
        m_home->setGeometry(rect());
    }

private:
    QMdiArea* m_mdi;
    HomeScreen* m_home;
};

// Opened maximised; without a window manager to honour that, it takes the
// screen's free area itself.
void showMaximised(QWidget* window)
{
    if (QScreen* screen = window->screen()) window->setGeometry(screen->availableGeometry());
    window->showMaximized();
}

void logStep(const char* tag, const Status& st)
{
    if (!st.ok()) logError(QString::fromLatin1(tag), st.error());
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("OMRMAIN"));
    current() = this;

    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("workspace"));
    m_mdi->setBackground(Qt::white);
    // A window that closes gives the turn back to the one it was opened
    // from (the scheme window to the tagging window, that to the answer key),
    // not to the oldest one.
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MainWindow::showActiveCaption);
    m_home = new HomeScreen;
    setCentralWidget(new MainBody(m_mdi, m_home, this));
    m_home->raise();
    // Hidden until the first activation.
    m_home->hide();

    // The home screen needs at least 15360 x 10800 twips (1024 x 720 pixels).
    setMinimumSize(MinWindowWidth / TwipsPerPixel, MinWindowHeight / TwipsPerPixel);

    connect(m_home, &HomeScreen::tileClicked, this, [this](Tile tile) {
        switch (tile) {
        case Tile::DefineTest:
            onDefineTestTile();
            break;
        case Tile::AnswerKey:
            onAnswerKeyTile();
            break;
        case Tile::ReadAnswerSheets:
            onReadAnswerSheetsTile();
            break;
        case Tile::ViewResults:
            onViewResultsTile();
            break;
        case Tile::ReadForms:
            onReadFormsTile();
            break;
        case Tile::ManageData:
            onManageDataTile();
            break;
        case Tile::QuestionBank:
            onQuestionBankTile();
            break;
        case Tile::GeneratePaper:
            onGeneratePaperTile();
            break;
        case Tile::Settings:
            onSettingsTile();
            break;
        case Tile::Support:
            onSupportTile();
            break;
        case Tile::Downloads:
            onDownloadsTile();
            break;
        case Tile::SheetDesign:
            onSheetDesignTile();
            break;
        case Tile::Scanner:
            onScannerTile();
            break;
        case Tile::Backup:
            onBackupTile();
            break;
        case Tile::QuestionBankLocations:
            onQuestionBankLocationsIcon();
            break;
        }
    });
    // A restore is rare and replaces the day's work: it sits behind the
    // Backup tile's own menu, not on a tile of its own.
    QLabel* backup = m_home->tileLabel(Tile::Backup);
    backup->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(backup, &QWidget::customContextMenuRequested, this, [this, backup](const QPoint& at) {
        QMenu menu;
        const QAction* restore = menu.addAction(QStringLiteral("Restore a Backup..."));
        if (menu.exec(backup->mapToGlobal(at)) == restore) onRestoreBackup();
    });
    connect(m_home, &HomeScreen::helpClicked, this, &MainWindow::onHelpIcon);
    connect(m_home, &HomeScreen::contactClicked, this, &MainWindow::onContactLink);

    // Child windows of every module open in the current main window.
    moduleOpener().setChildHost([](QWidget* window, const QString& name) {
        MainWindow* main = MainWindow::loaded();
        return main ? main->addModuleWindow(window, name) : false;
    });

    load();
}

MainWindow::~MainWindow()
{
    m_closing = true;
    // Module windows still open go with the window; they must not call back into it.
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        disconnect(sub, nullptr, this, nullptr);
        if (QWidget* w = sub->widget()) disconnect(w, nullptr, this, nullptr);
    }
    // The menus form lives as long as the main window.
    if (m_menus) delete m_menus.data();
    if (current() == this) current() = nullptr;
}

MainWindow* MainWindow::loaded()
{
    return current();
}

MainWindow* MainWindow::instance()
{
    if (!current()) {
        auto* window = new MainWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return current();
}

void MainWindow::showMainWindow()
{
    MainWindow* window = instance();
    showMaximised(window);
    window->activateWindow();
}

bool MainWindow::openStartModule(const QString& code)
{
    const QString c = code.toUpper();
    void (MainWindow::*tile)() = nullptr;
    if (c == QLatin1String("CHK"))
        tile = &MainWindow::onReadAnswerSheetsTile;
    else if (c == QLatin1String("RDR"))
        tile = &MainWindow::onReadFormsTile;
    else if (c == QLatin1String("DGN"))
        tile = &MainWindow::onSheetDesignTile;
    // Any other code opens nothing, and nothing is shown: the main window
    // only comes up around the module window it holds.
    if (!tile) return false;
    MainWindow* window = instance();
    if (!window->isVisible()) showMaximised(window);
    (window->*tile)();
    return true;
}

void MainWindow::showHomeScreen()
{
    if (MainWindow* window = loaded()) window->showHome();
}

void MainWindow::showHome()
{
    m_home->show();
    m_home->raise();
}

QWidget* MainWindow::body() const
{
    return m_home;
}

ShellMenus* MainWindow::menus()
{
    if (!m_menus) {
        m_menus = ShellMenus::instance();
        connect(m_menus, &ShellMenus::onDownloadSheetLayouts, this,
                [this] { downloadSheetLayouts(LayoutDownloadKind::ReplaceLocal); });
    }
    return m_menus;
}

bool MainWindow::hasModuleWindow() const
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (!sub->isHidden()) return true;
    }
    return false;
}

// ---- Loading, activation, closing ----

void MainWindow::load()
{
    RunState& rs = runState();
    showActiveCaption();
    setWindowIcon(programIcon());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The operation panel (0 in a station).
    Status failure;
    rs.GOPPANEL = loadOperationPanel(&failure);
    logStep("MAIN-FRMLOAD", failure);

    // The Jet engine's lock limit has no counterpart here: nothing to set.

    m_installTiles = installationTileStates(rs.install.station);
    m_tiles = m_installTiles;
    applyTiles();

    m_home->lblProgram->setText(QStringLiteral("Program : ") + rs.appPath);
    m_home->lblDatabase->setText(databaseStatusLine(rs.dataConnection, rs.GDATAPATH, rs.GDBNAME));
    m_home->lblVersion->setText(QStringLiteral("Release : ") + QStringLiteral(VENDREL_VERSION));
    // The site code is a number: an entry written with leading zeros shows without them.
    bool numeric = false;
    const int siteCode = rs.install.siteCode.trimmed().toInt(&numeric);
    rs.siteCodeDigits = numeric ? QString::number(siteCode) : rs.install.siteCode;
    m_home->lblCID->setText(QStringLiteral("CID : ") + rs.siteCodeDigits);
    m_home->lblOrgNm->setText(rs.GORGNAME);
}

void MainWindow::refreshHome()
{
    if (hasModuleWindow() || m_busy || m_closing) return;
    showHome();
    if (m_dataLost) {
        // The data database is gone for this run: nothing can be reloaded.
        applyTiles();
        return;
    }
    logStep("MAIN-FRMACT", loadSettings());
    setModuleAccess();
    loadLastSelections();
}

Status MainWindow::loadSettings()
{
    const Status st = vendrel::loadMainSettings(m_steps);
    // Once a run, when the folders are known.
    if (!m_leftoversRemoved) {
        m_leftoversRemoved = true;
        removeLeftoversOfKilledWork();
    }
    m_home->lblOrgNm->setText(runState().GORGNAME);
    m_home->replace();
    return st;
}

void MainWindow::setModuleAccess()
{
    const RunState& rs = runState();
    m_tiles = m_installTiles;
    applyModuleAccess(m_tiles, rs.install.supervised, rs.install.station, m_steps);
    applyTiles();
    applyLanguage();
}

void MainWindow::applyTiles()
{
    for (std::size_t i = 0; i < TileCount; ++i) {
        const Tile t = static_cast<Tile>(i);
        m_home->setTileEnabled(t, m_tiles[i] && !(m_dataLost && tileNeedsDatabase(t)));
    }
}

void MainWindow::applyLanguage()
{
    for (const HomeCaption& c : homeCaptions()) {
        if (auto* label = m_home->findChild<QLabel*>(QString::fromLatin1(c.control)))
            setLanguageCaption(c.text, label, QString::fromUtf8(c.english));
    }
    m_home->replace();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate) refreshHome();
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    // The active module window first, then every other window; a window
    // that will not close does not keep the program alive.
    if (QMdiSubWindow* active = m_mdi->activeSubWindow()) active->close();
    m_mdi->closeAllSubWindows();
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        sub->hide();
        sub->deleteLater();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
    }
    if (m_menus) m_menus->close();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeHomeScreen();
}

// A window restored from its icon is placed for the size it has now, which
// may have changed while it was minimised.
void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) placeHomeScreen();
}

void MainWindow::placeHomeScreen()
{
    // A minimised window changes nothing.
    if (width() <= 0 || isMinimized()) return;
    // The arithmetic works on the outer size, frame included.
    const QSize outer = frameGeometry().size().isValid() ? frameGeometry().size() : size();
    const TwipSize window = clampWindowSize({pixelsToTwips(outer.width()), pixelsToTwips(outer.height())});
    m_home->placeFor(window);
}

// ---- Module windows ----

bool MainWindow::addModuleWindow(QWidget* window, const QString& name)
{
    if (!window) return false;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Module windows fill the workspace without a frame of their own: no
    // title bar to move them by, no buttons to shrink or close them; each
    // closes with its own Close command.
    QMdiSubWindow* sub = m_mdi->addSubWindow(window, Qt::SubWindow | Qt::FramelessWindowHint);
    sub->setObjectName(QStringLiteral("child_") + name);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMdiSubWindow> guard(sub);
    // A module window closes itself with its own Close command: its frame goes with it.
    connect(window, &QObject::destroyed, this, [guard] {
        if (guard) guard->close();
    });
    connect(sub, &QObject::destroyed, this,
            [this] { QMetaObject::invokeMethod(this, &MainWindow::childWindowGone, Qt::QueuedConnection); });
    // A window's own caption (the designer's unsaved mark among them) has no
    // frame to show it: the main window's title carries it.
    connect(window, &QWidget::windowTitleChanged, this, &MainWindow::showActiveCaption);
    m_home->hide();
    sub->showMaximized();
    return true;
}

void MainWindow::showActiveCaption()
{
    const QString app = runState().appTitle;
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    const QString child = active && active->widget() ? active->widget()->windowTitle() : QString();
    setWindowTitle(child.isEmpty() ? app : app + QStringLiteral(" - [") + child + QLatin1Char(']'));
}

void MainWindow::childWindowGone()
{
    if (m_closing || hasModuleWindow()) return;
    // Closing the last module window brings the home screen back.
    refreshHome();
}

bool MainWindow::openChild(const QString& name, const QVariantMap& properties, const char* tag)
{
    if (!moduleOpener().hasWindow(name)) {
        ModuleOpener::tellNotAvailable();
        return false;
    }
    m_home->hide();
    const OpenResult r = moduleOpener().open(name, properties, this);
    if (r.ok()) return true;
    logError(QString::fromLatin1(tag), Error(0, QStringLiteral("The module window did not open.")), {name});
    if (!hasModuleWindow()) showHome();
    return false;
}

bool MainWindow::askPassword(int passType)
{
    PasswordDialog dialog(this);
    dialog.passwordKind = passType;
    dialog.exec();
    return dialog.loginAccepted();
}

bool MainWindow::stationLogin()
{
    const std::optional<QVariant> ok = moduleOpener().run(modules::ONLINELOGIN_ShowLogin, {}, this);
    return ok && ok->toBool();
}

OpenResult MainWindow::showMasterSettings(int masterType)
{
    PreferencesRequest request;
    request.panel = masterType;
    request.size = QSize(qRound(0.75 * width()), qRound(0.75 * frameGeometry().height()));
    return openPreferences(request, this);
}

void MainWindow::popupUnder(QMenu* menu, Tile tile)
{
    if (!menu) return;
    QWidget* label = m_home->tileLabel(tile);
    QWidget* panel = m_home->tilePanel(tile);
    const QPoint at(label->mapToGlobal(QPoint(0, 0)).x(), panel->mapToGlobal(QPoint(0, panel->height())).y());
    menu->popup(at);
}

QString databaseStatusLine(const Connection& data, const QString& dataFolder, const QString& name)
{
    // A server database is named the same way: the line has always shown the
    // data folder and the name, whatever kind of database they lead to.
    Q_UNUSED(data);
    return QStringLiteral("Database : ") + dataFolder + name;
}

// ---- Tiles ----

void MainWindow::onDefineTestTile()
{
    openChild(modules::TEST, {}, "MAIN-IMGTST");
}

void MainWindow::onAnswerKeyTile()
{
    if (!moduleOpener().hasWindow(modules::ANSWER)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    if (runState().panelPasswordProtected != 0 && !askPassword(0)) return;
    openChild(modules::ANSWER, {}, "MAIN-IMGANS");
}

void MainWindow::onReadAnswerSheetsTile()
{
    openChild(modules::OMRFORM, {{QStringLiteral("READERTYPE"), 1}}, "MAIN-IMGRDR");
}

void MainWindow::onViewResultsTile()
{
    // With the read data on the server the results window does not open;
    // the home screen stays as it is.
    if (runState().install.readStore) return;
    openChild(modules::REPOMR, {}, "MAIN-IMGREP");
}

void MainWindow::onReadFormsTile()
{
    if (!moduleOpener().hasWindow(modules::OMRFORM)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    if (runState().install.station && !stationLogin()) return;
    openChild(modules::OMRFORM, {{QStringLiteral("READERTYPE"), 2}}, "MAIN-IMGRDR");
}

void MainWindow::onManageDataTile()
{
    if (!moduleOpener().hasWindow(modules::CHECKDATA)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    if (runState().install.station && !stationLogin()) return;
    openChild(modules::CHECKDATA, {{QStringLiteral("FORMTYPE"), 0}}, "MAIN-IMGRDR");
}

void MainWindow::qbankTile(int menuIndex, Tile tile)
{
    const int locations = menus()->openQuestionBank(LocationChoice::First);
    if (locations < 2) return;
    popupUnder(menus()->questionBankMenu(menuIndex), tile);
}

void MainWindow::onQuestionBankTile()
{
    qbankTile(0, Tile::QuestionBank);
}

void MainWindow::onGeneratePaperTile()
{
    qbankTile(4, Tile::GeneratePaper);
}

void MainWindow::onSettingsTile()
{
    if (!moduleOpener().hasWindow(modules::MASTER)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    if (runState().install.supervised && !askPassword(1)) return;
    showMasterSettings(0);
    // Changed settings take effect at once.
    if (!hasModuleWindow()) showHome();
    if (m_dataLost) return;
    logStep("MAIN-LBLABT", loadSettings());
    setModuleAccess();
    loadLastSelections();
}

void MainWindow::onSupportTile()
{
    ShellMenus* m = menus();
    m->translateSupportMenu();
    if (runState().GOPPANEL == 1) {
        // Stays disabled for the rest of the run.
        for (int index : {21, 22, 23})
            if (QAction* a = m->supportAction(index)) a->setEnabled(false);
    }
    popupUnder(m->settingsMenu(17), Tile::Support);
}

void MainWindow::onDownloadsTile()
{
    ShellMenus* m = menus();
    m->translateDownloadMenu();
    popupUnder(m->settingsMenu(16), Tile::Downloads);
}

void MainWindow::onSheetDesignTile()
{
    if (runState().install.station)
        downloadSheetLayouts(LayoutDownloadKind::KeepLocal);
    else
        openChild(modules::DESIGN, {}, "MAIN-IMGDGN");
}

void MainWindow::downloadSheetLayouts(LayoutDownloadKind kind)
{
    const bool replaceAll = kind == LayoutDownloadKind::ReplaceLocal;
    const QString operation =
        replaceAll ? modules::DESIGN_DownloadAllSheetLayouts : modules::DESIGN_DownloadSheetLayouts;
    if (!moduleOpener().hasOperation(operation)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    // The support menu's download empties the local layouts first: the
    // question says so, since a layout designed here and never uploaded is
    // then gone.
    const QString question =
        replaceAll ? QStringLiteral("Sheet layouts will be downloaded from the server,\r\n"
                                    "The sheet layouts on this computer will be replaced by them.\r\n"
                                    "Do you want to continue?")
                   : QStringLiteral("Sheet layouts will be downloaded from the server,\r\n"
                                    "Do you want to continue?");
    const MessageAnswer answer = showPlainMessage(question, MessageButtons::YesNo, MessageIcon::Question);
    if (answer != MessageAnswer::Yes) return;
    QLabel* msg = m_home->lblMsg;
    msg->setText(QStringLiteral(" Downloading Sheet Layouts, Please Wait ... ... ... "));
    msg->adjustSize();
    msg->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!moduleOpener().run(operation, {}, this))
        logError(QStringLiteral("MAIN-IMGDGN"),
                 Error(0, QStringLiteral("The sheet layouts were not downloaded.")));
    QApplication::restoreOverrideCursor();
    msg->clear();
    msg->hide();
}

void MainWindow::onScannerTile()
{
    // Like the help and contact links, a scan program that does not start
    // is passed over in silence.
    startScanProgram(scanProgram(), nullptr);
}

void MainWindow::onBackupTile()
{
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // While the database is away no input reaches the home screen.
    const BackupOutcome out =
        backupDataDatabase([this](bool enabled) { centralWidget()->setEnabled(enabled); });
    QApplication::restoreOverrideCursor();
    m_busy = false;
    if (!out.reopened) dataDatabaseLost(QStringLiteral("the backup"));
}

void MainWindow::onRestoreBackup()
{
    const RunState& rs = runState();
    // Qt's filters split at blanks: "?" stands for the blank before the date.
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Restore a Backup"), rs.GBACKUPPATH,
                                     QStringLiteral("Backups (%1?*.mdb)").arg(rs.GDBNAME));
    if (!file.isEmpty()) restoreBackupFrom(file);
}

void MainWindow::restoreBackupFrom(const QString& backupFile)
{
    if (!messageBox().askYesNo(
            QStringLiteral("The tests, keys, results and read answers will be those of the "
                           "backup\r\n%1\r\nWork done after that backup is lost. Restore it?")
                .arg(backupFile),
            {}, MessageBox::Preselected::No))
        return;
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    centralWidget()->setEnabled(false);
    const RestoreOutcome out = restoreBackup(backupFile);
    centralWidget()->setEnabled(true);
    QApplication::restoreOverrideCursor();
    m_busy = false;
    if (!out.reopened) return dataDatabaseLost(QStringLiteral("the restore"));
    // The restored database brings its own settings, tiles and selections.
    refreshHome();
}

void MainWindow::dataDatabaseLost(const QString& after)
{
    const RunState& rs = runState();
    // Without its database the program can do nothing further: keep every
    // tile that needs it disabled and say so.
    m_dataLost = true;
    applyTiles();
    showPlainMessage(
        QStringLiteral("The data database could not be opened again after %1.\r\nPlease check data file ")
                .arg(after) +
            rs.GDBNAME + QStringLiteral("\rat location ") + rs.GDATAPATH +
            QStringLiteral("\r\nClose the program and start it again once the file is available."),
        MessageButtons::Ok, MessageIcon::Critical);
}

void MainWindow::onQuestionBankLocationsIcon()
{
    showMasterSettings(7);
}

void MainWindow::onHelpIcon()
{
    openAddress(helpPageUrl());
}

void MainWindow::onContactLink()
{
    openAddress(supportPageUrl());
}

int MainWindow::readFormsAfterLogin()
{
    onReadFormsTile();
    return 0;
}

} // namespace vendrel
