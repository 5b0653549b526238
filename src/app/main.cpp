#include "app/RegisterModules.h"
#include "app/TerminationSignal.h"
#include "core/ErrorLog.h"
#include "core/RunState.h"
#include "core/Startup.h"
#include "core/ui/DialogFolderPicker.h"
#include "core/ui/PasswordDialog.h"
#include "core/ui/WidgetMessagePresenter.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "scoring/ScoreCalculation.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <mutex>

namespace {

// Runs last before the application object goes, on every way out of main():
// the main window and the run state hold connections, and QtSql's registry
// of connections ends with the application.
struct RunStateRelease
{
    ~RunStateRelease()
    {
        delete vendrel::MainWindow::loaded();
        vendrel::releaseRunState();
    }
};

// The image libraries' messages go to debug.log; loads run on worker threads too.
void routeImageMessagesToDebugLog()
{
    static std::mutex logMutex;
    vendrel::setImageMessageSink([](const QString& message) {
        const std::lock_guard<std::mutex> lock(logMutex);
        vendrel::logError(QStringLiteral("IMAGE-MSG"), vendrel::Error(0, message));
    });
}

// Tells the operator why start-up waits while another station upgrades the
// data database; a termination request ends the wait.
class UpgradeWaitNotice : public vendrel::ProgressObserver
{
public:
    void progress(int, int, const QString& what) override
    {
        if (!m_box) {
            m_box = std::make_unique<QMessageBox>(QMessageBox::Information, vendrel::runState().appTitle,
                                                  what, QMessageBox::NoButton);
            m_box->setModal(false);
            m_box->show();
        }
        QCoreApplication::processEvents();
    }
    bool stopRequested() const override { return vendrel::terminationRequested(); }

private:
    std::unique_ptr<QMessageBox> m_box;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brisko"));
    QApplication::setApplicationName(QStringLiteral("vendrel"));
    const RunStateRelease release;
    vendrel::quitOnTerminationSignal();
    vendrel::keepFreedMemoryForReuse();

    auto state = std::make_unique<vendrel::RunState>();
    state->setProgramFolder(vendrel::defaultProgramFolder());
    QDir().mkpath(state->appPath);
    vendrel::installRunState(std::move(state));
    routeImageMessagesToDebugLog();
    vendrel::WidgetMessagePresenter presenter;
    vendrel::setMessagePresenter(&presenter);
    vendrel::DialogFolderPicker folders;
    vendrel::setFolderPicker(&folders);
    vendrel::setPanelPasswordAsker(vendrel::askPanelPassword);
    vendrel::setPanelPasswordEntryAsker(vendrel::askPanelPasswordText);
    vendrel::registerModuleWindows();

    vendrel::StartupHooks hooks;
    hooks.createDataDatabase = [](const QString& file) {
        return vendrel::schema::createUpgradedDataDatabase(file);
    };
    hooks.prepareServerDataDatabase = [](const vendrel::Connection& db) {
        return vendrel::schema::createServerDataDatabaseWhenEmpty(db).status();
    };
    hooks.checkSchema = [] {
        vendrel::schema::SchemaUpgrader upgrader;
        UpgradeWaitNotice waitNotice;
        upgrader.setLockWaitObserver(&waitNotice);
        if (upgrader.checkDatabase() && upgrader.upgrade()) return vendrel::SchemaCheckResult{};
        return vendrel::SchemaCheckResult{false, upgrader.lastMessage(), upgrader.lastMessageIcon()};
    };
    const vendrel::StartupOutcome outcome =
        vendrel::runStartup(vendrel::commandLineText(app.arguments()), hooks);
    if (outcome.kind == vendrel::StartupOutcome::EndProgram) return outcome.exitCode;
    if (vendrel::terminationRequested()) return 0;
    if (outcome.kind == vendrel::StartupOutcome::OpenStartModule) {
        // A start module the program does not know opens no window: the
        // program ends rather than run on without a window to end it.
        if (!vendrel::MainWindow::openStartModule(outcome.startModule)) return 0;
    } else
        vendrel::MainWindow::showMainWindow();
    if (vendrel::terminationRequested()) return 0;
    vendrel::scoring::tellUnfinishedCalculations(vendrel::runState().appPath, [](const QString& text) {
        vendrel::showPlainMessage(text, vendrel::MessageButtons::Ok, vendrel::MessageIcon::Warning);
    });
    return app.exec();
}
