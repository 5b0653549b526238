// The administrator's command for an installation of several stations on
// one server (see the README, "Several stations on one server"). It works
// on the program folder named by VENDREL_HOME, as the program does:
//
//   vendrel_server_setup check
//       checks what the installation of this program folder needs, changes nothing
//   vendrel_server_setup prepare [--station LOGIN] [--collector LOGIN]
//       makes what is missing on the servers this folder names (run it with
//       the install.ini of the servers' owner), and gives the logins their
//       rights: the station login lists the branches, the collector collects
//   vendrel_server_setup branch ID NAME
//       enters a branch on the exchange server, or renames it, and gives its
//       own login a new random code (its password); the code is shown once, here

#include "core/RunState.h"
#include "online/ExchangeServerSetup.h"
#include "online/InstallationCheck.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace vendrel;

namespace {

int usage(QTextStream& err)
{
    err << "usage: vendrel_server_setup check\n"
           "       vendrel_server_setup prepare [--station LOGIN] [--collector LOGIN]\n"
           "       vendrel_server_setup branch ID NAME\n"
           "The program folder is $VENDREL_HOME (else the per-user one).\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brisko"));
    QCoreApplication::setApplicationName(QStringLiteral("vendrel"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage(err);

    auto state = std::make_unique<RunState>();
    state->setProgramFolder(defaultProgramFolder());
    installRunState(std::move(state));
    struct Release
    {
        ~Release() { releaseRunState(); }
    } release;
    out << "Program folder " << runState().appPath << "\n";

    const QString command = args[0];
    if (command == QLatin1String("check") && args.size() == 1) {
        const online::InstallationCheck check = online::checkInstallation();
        out << check.text() << "\n";
        return check.passed() ? 0 : 1;
    }
    if (command == QLatin1String("prepare")) {
        QString station, collector;
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--station") && i + 1 < args.size())
                station = args[++i];
            else if (args[i] == QLatin1String("--collector") && i + 1 < args.size())
                collector = args[++i];
            else
                return usage(err);
        }
        const online::ServerPreparation done = online::prepareServers(station, collector);
        for (const QString& line : done.done)
            out << line << "\n";
        if (!done.failure) {
            err << "PROBLEM: " << done.failure.error().description << "\n";
            return 1;
        }
        const online::InstallationCheck check = online::checkInstallation();
        out << check.text() << "\n";
        return check.passed() ? 0 : 1;
    }
    if (command == QLatin1String("branch") && args.size() == 3) {
        bool numeric = false;
        const qint64 id = args[1].toLongLong(&numeric);
        if (!numeric || id <= 0) return usage(err);
        auto server = online::openExchangeOfDataDatabase();
        if (!server) {
            err << "PROBLEM: the exchange server cannot be reached: " << server.error().description << "\n";
            return 1;
        }
        auto code = online::issueBranchCode(*server, id, args[2]);
        if (!code) {
            err << "PROBLEM: " << code.error().description << "\n";
            return 1;
        }
        out << "Branch " << id << " " << args[2] << ": login " << code->login << ", code " << code->code
            << "\n"
            << "Give the code to the branch: it is the login's password, shown only now; the server keeps "
               "only its check value.\n";
        if (code->connectionsEnded > 0)
            out << code->connectionsEnded << " connection(s) opened with the earlier code were ended.\n";
        else if (code->connectionsEnded < 0)
            out << "Connections opened with the earlier code could not be ended; they end when the station "
                   "closes them.\n";
        return 0;
    }
    return usage(err);
}
