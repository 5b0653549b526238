/*
 * Keeps the single run state behind a static pointer, creates it on demand, and derives the
 * program's folders from one base path. Releasing it closes the connections before the object is
 * destroyed; a later call of runState() would make a fresh one.
 */
#include "core/RunState.h"

#include <QDir>
#include <QStandardPaths>

namespace vendrel {

namespace {
std::unique_ptr<RunState>& holder()
{
    static std::unique_ptr<RunState> state;
    return state;
}
} // namespace

QString withSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

void RunState::setProgramFolder(const QString& folder)
{
    // cleanPath drops a closing slash and withSlash puts one back, so the names below can be
    // appended directly.
    appPath = withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    configIniFile = appPath + QStringLiteral("Config.ini");
    reportsFolder = appPath + QStringLiteral("REPORTS/");
    resourceFolder = appPath + QStringLiteral("RESOURCE/");
    install = InstallSettings::load(appPath);
}

void RunState::closeConnections()
{
    languageRows.close();
    for (Connection* db :
         {&dataConnection, &branchConnection, &memberLinkConnection, &questionBankConnection}) {
        db->close();
        *db = Connection();
    }
}

void releaseRunState()
{
    auto& h = holder();
    if (!h) return;
    h->closeConnections();
    h.reset();
}

RunState& runState()
{
    auto& h = holder();
    if (!h) {
        // The state is in the holder before its folder is set, so a nested runState() call finds
        // it instead of creating another.
        h = std::make_unique<RunState>();
        h->setProgramFolder(defaultProgramFolder());
    }
    return *h;
}

// The previous state comes back with its connections still open; closing them is up to the caller.
std::unique_ptr<RunState> installRunState(std::unique_ptr<RunState> state)
{
    auto old = std::move(holder());
    holder() = std::move(state);
    return old;
}

QString defaultProgramFolder()
{
    const QByteArray env = qgetenv("VENDREL_HOME");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share/vendrel");
    return dir;
}

} // namespace vendrel
