#include "app/RegisterModules.h"
#include "core/RunState.h"
#include "core/Startup.h"
#include "core/ui/DialogFolderPicker.h"
#include "core/ui/WidgetMessagePresenter.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brisko"));
    QApplication::setApplicationName(QStringLiteral("vendrel"));

    auto state = std::make_unique<vendrel::RunState>();
    state->setProgramFolder(vendrel::defaultProgramFolder());
    QDir().mkpath(state->appPath);
    vendrel::installRunState(std::move(state));
    vendrel::WidgetMessagePresenter presenter;
    vendrel::setMessagePresenter(&presenter);
    vendrel::DialogFolderPicker folders;
    vendrel::setFolderPicker(&folders);
    vendrel::registerModuleWindows();

    vendrel::StartupHooks hooks;
    hooks.createDataDatabase = [](const QString& file) { return vendrel::schema::createDataDatabase(file); };
    hooks.checkSchema = [] {
        vendrel::schema::SchemaUpgrader upgrader;
        if (upgrader.checkDatabase() && upgrader.upgrade()) return vendrel::SchemaCheckResult{};
        return vendrel::SchemaCheckResult{false, upgrader.lastMessage(), upgrader.lastMessageIcon()};
    };
    const vendrel::StartupOutcome outcome =
        vendrel::runStartup(vendrel::commandLineText(app.arguments()), hooks);
    switch (outcome.kind) {
    case vendrel::StartupOutcome::EndProgram:
        return outcome.exitCode;
    case vendrel::StartupOutcome::OpenStartModule:
        vendrel::MainWindow::openStartModule(outcome.startModule);
        break;
    case vendrel::StartupOutcome::ShowMainWindow:
        vendrel::MainWindow::showMainWindow();
        break;
    }
    return app.exec();
}
