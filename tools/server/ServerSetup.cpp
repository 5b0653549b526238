// The administrator's command for an installation of several stations on
// one server (see the README, "Several stations on one server"). It works
// on the program folder named by VENDREL_HOME, as the program does:
//
//   vendrel_server_setup check
//       checks what the installation of this program folder needs, changes nothing
//   vendrel_server_setup prepare [--station LOGIN [--connections K]] [--collector LOGIN]
//       makes what is missing on the servers this folder names (run it with
//       the install.ini of the servers' owner), and gives the logins their
//       rights: the station login lists the branches (K connections at
//       most), the collector collects
//   vendrel_server_setup branch ID NAME [--connections K]
//       enters a branch on the exchange server, or renames it, and gives its
//       own login a new random code (its password) and at most K connections;
//       the code is shown once, here

#include "core/RunState.h"
#include "online/ExchangeServerSetup.h"
#include "online/InstallationCheck.h"

#include <QCoreApplication>
#include <QTextStream>

#include <optional>

using namespace vendrel;

namespace {

int usage(QTextStream& err)
{
    err << "usage: vendrel_server_setup check\n"
           "       vendrel_server_setup prepare [--station LOGIN [--connections K]] [--collector LOGIN]\n"
           "       vendrel_server_setup branch ID NAME [--connections K]\n"
           "The program folder is $VENDREL_HOME (else the per-user one).\n";
    return 2;
}

// A count of connections, 1 or more.
std::optional<int> connectionCount(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1) return std::nullopt;
    return n;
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
        std::optional<int> connections = online::DefaultListingConnections;
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--station") && i + 1 < args.size())
                station = args[++i];
            else if (args[i] == QLatin1String("--collector") && i + 1 < args.size())
                collector = args[++i];
            else if (args[i] == QLatin1String("--connections") && i + 1 < args.size())
                connections = connectionCount(args[++i]);
            else
                return usage(err);
        }
        // The limit is the station login's: without one it would limit nothing.
        if (!connections || (station.isEmpty() && args.contains(QStringLiteral("--connections"))))
            return usage(err);
        const online::ServerPreparation done = online::prepareServers(station, collector, *connections);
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
    if (command == QLatin1String("branch") && (args.size() == 3 || args.size() == 5)) {
        bool numeric = false;
        const qint64 id = args[1].toLongLong(&numeric);
        if (!numeric || id <= 0) return usage(err);
        online::BranchCodeOptions options;
        if (args.size() == 5) {
            const auto connections = connectionCount(args[4]);
            if (args[3] != QLatin1String("--connections") || !connections) return usage(err);
            options.connections = *connections;
        }
        options.waiting = [&out](int seconds) {
            out << "The login is shut; it opens again with the new code in " << seconds
                << " s (the server's authentication_timeout), when no login begun with the earlier code can "
                   "still finish...\n";
            out.flush();
        };
        auto server = online::openExchangeOfDataDatabase();
        if (!server) {
            err << "PROBLEM: the exchange server cannot be reached: " << server.error().description << "\n";
            return 1;
        }
        auto code = online::issueBranchCode(*server, id, args[2], options);
        if (!code) {
            err << "PROBLEM: " << code.error().description << "\n";
            return 1;
        }
        out << "Branch " << id << " " << args[2] << ": login " << code->login << ", code " << code->code
            << "\n"
            << "The login may hold at most " << options.connections << " connection(s) at once.\n"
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
