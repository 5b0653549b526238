#include "core/RunState.h"
#include "core/ui/WidgetMessagePresenter.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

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

    QMainWindow window;
    window.setWindowTitle(vendrel::runState().appTitle);
    window.setCentralWidget(new QLabel(QObject::tr("Vendrel"), &window));
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
