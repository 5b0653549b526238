// The administrator's command for an installation of several stations on
// one server (see docs/stations.md). It works
// on the program folder named by VENDREL_HOME, as the program does:
//
//   vendrel_server_setup check
//       checks what the installation of this program folder needs, changes nothing
//   vendrel_server_setup prepare [--station LOGIN [--connections K]] [--collector LOGIN]
//                                [--waiting-forms N] [--waiting-form-megabytes M]
//                                [--waiting-pictures N]
//                                [--waiting-picture-megabytes M]
//       makes what is missing on the servers this folder names (run it with
//       the install.ini of the servers' owner), and gives the logins their
//       rights: the station login lists the branches (K connections at
//       most), the collector collects; a branch may keep N forms waiting
//       for the download at most, and N pictures of M MB with them (else
//       the bounds set before)
//   vendrel_server_setup branch ID NAME [--connections K]
//       enters a branch on the exchange server, or renames it, and gives its
//       own login a new random code (its password) and at most K connections;
//       the code is shown once, here
//   vendrel_server_setup station NAME [--connections K]
//       makes a branch station's own login for listing the branches (or
//       gives it a new password), with at most K connections; the lines for
//       that station's install.ini are shown once, here
//   vendrel_server_setup office NAME [--connections K]
//       makes an office station's own login (or gives it a new password),
//       with at most K connections: it works the data database, the layout
//       server and every branch's queue, and makes no login and changes
//       none of the set-up's tables; the lines for that station's
//       install.ini are shown once, here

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
           "                                    [--waiting-forms N] [--waiting-form-megabytes M]\n"
           "                                    [--waiting-pictures N]\n"
           "                                    [--waiting-picture-megabytes M]\n"
           "       vendrel_server_setup branch ID NAME [--connections K]\n"
           "       vendrel_server_setup station NAME [--connections K]\n"
           "       vendrel_server_setup office NAME [--connections K]\n"
           "The program folder is $VENDREL_HOME (else the per-user one).\n";
    return 2;
}

// A count (of connections, of forms), 1 or more.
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
        online::QueueBounds bounds;
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--station") && i + 1 < args.size())
                station = args[++i];
            else if (args[i] == QLatin1String("--collector") && i + 1 < args.size())
                collector = args[++i];
            else if (args[i] == QLatin1String("--connections") && i + 1 < args.size())
                connections = connectionCount(args[++i]);
            else if (args[i] == QLatin1String("--waiting-forms") && i + 1 < args.size()) {
                bounds.forms = connectionCount(args[++i]);
                if (!bounds.forms) return usage(err);
            } else if (args[i] == QLatin1String("--waiting-form-megabytes") && i + 1 < args.size()) {
                const auto megabytes = connectionCount(args[++i]);
                if (!megabytes) return usage(err);
                bounds.formBytes = qint64(*megabytes) << 20;
            } else if (args[i] == QLatin1String("--waiting-pictures") && i + 1 < args.size()) {
                bounds.pictures = connectionCount(args[++i]);
                if (!bounds.pictures) return usage(err);
            } else if (args[i] == QLatin1String("--waiting-picture-megabytes") && i + 1 < args.size()) {
                const auto megabytes = connectionCount(args[++i]);
                if (!megabytes) return usage(err);
                bounds.pictureBytes = qint64(*megabytes) << 20;
            } else
                return usage(err);
        }
        // The limit is the station login's: without one it would limit nothing.
        if (!connections || (station.isEmpty() && args.contains(QStringLiteral("--connections"))))
            return usage(err);
        const online::ServerPreparation done =
            online::prepareServers(station, collector, *connections, bounds);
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
    const bool branch = command == QLatin1String("branch") && (args.size() == 3 || args.size() == 5);
    const bool station = command == QLatin1String("station") && (args.size() == 2 || args.size() == 4);
    const bool office = command == QLatin1String("office") && (args.size() == 2 || args.size() == 4);
    if (branch || station || office) {
        qint64 id = 0;
        if (branch) {
            bool numeric = false;
            id = args[1].toLongLong(&numeric);
            if (!numeric || id <= 0) return usage(err);
        }
        const int optionAt = branch ? 3 : 2;
        online::BranchCodeOptions options;
        options.connections = branch    ? online::DefaultBranchConnections
                              : station ? online::DefaultStationConnections
                                        : online::DefaultOfficeConnections;
        if (args.size() == optionAt + 2) {
            const auto connections = connectionCount(args[optionAt + 1]);
            if (args[optionAt] != QLatin1String("--connections") || !connections) return usage(err);
            options.connections = *connections;
        }
        options.waiting = [&out](int seconds) {
            out << "The login is shut; it opens again with the new code in " << seconds
                << " s (the server's authentication_timeout), when no login begun with the earlier code can "
                   "still finish...\n";
            out.flush();
        };
        Result<online::IssuedBranchCode> code = Error(-1, QString());
        QString setupLogin; // the exchange server's login the set-up works as
        if (office) {
            code = online::issueOfficeLoginOfFolder(args[1], options);
        } else {
            auto server = online::openExchangeOfDataDatabase();
            if (!server) {
                err << "PROBLEM: the exchange server cannot be reached: " << server.error().description
                    << "\n";
                return 1;
            }
            setupLogin = server->database().userName();
            code = branch ? online::issueBranchCode(*server, id, args[2], options)
                          : online::issueStationLogin(*server, args[1], options);
        }
        if (!code) {
            err << "PROBLEM: " << code.error().description << "\n";
            return 1;
        }
        if (office) {
            out << "Office station " << args[1] << ": its own login, " << code->login << ", at most "
                << options.connections << " connection(s) at once; it works the data database, the layout "
                << "server and every branch's queue, and makes no login.\n"
                << "Put these lines in the [Credentials] section of that station's install.ini (and nowhere "
                   "else); the password is shown only now:\n";
            for (const char* key : {"Server", "Exchange", "Sheet"})
                out << key << "User=" << code->login << "\n" << key << "Password=" << code->code << "\n";
        } else if (branch)
            out << "Branch " << id << " " << args[2] << ": login " << code->login << ", code " << code->code
                << "\n"
                << "The login may hold at most " << options.connections << " connection(s) at once.\n"
                << "Give the code to the branch: it is the login's password, shown only now; the server "
                   "keeps only its check value.\n";
        else
            out << "Station " << args[1] << ": its own login for listing the branches, " << code->login
                << ", at most " << options.connections << " connection(s) at once.\n"
                << "Put these two lines in the [Credentials] section of that station's install.ini (and "
                   "nowhere else); the password is shown only now:\n"
                << "ExchangeUser=" << code->login << "\n"
                << "ExchangePassword=" << code->code << "\n";
        for (const QString& rolledBack : code->preparedRolledBack)
            out << "The prepared transaction " << rolledBack << " was rolled back: it held what the change "
                << "needed.\n";
        if (code->tempFileLimitRefused)
            out << "The login may write temporary files without bound: as the postgres user run "
                << online::tempFileLimitGrant(setupLogin) << " then run this command (or prepare) again.\n";
        for (const QString& former : code->formerLogins)
            out << "The login " << former << ", which the branch had before, no longer serves it here.\n";
        if (code->connectionsEnded > 0)
            out << code->connectionsEnded << " connection(s) opened with the earlier code were ended.\n";
        else if (code->connectionsEnded < 0)
            out << "Connections opened with the earlier code could not be ended; they end when the station "
                   "closes them.\n";
        return 0;
    }
    return usage(err);
}
