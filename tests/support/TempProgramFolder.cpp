/*
 * Installs a new run state that points at a temporary folder with a DATA subfolder, and keeps the
 * one it replaces. The destructor swaps that one back before the member m_dir deletes the folder.
 */
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>

namespace vendrel::test {

TempProgramFolder::TempProgramFolder()
{
    auto state = std::make_unique<RunState>();
    state->setProgramFolder(m_dir.path());
    state->GDATAPATH = state->appPath + QStringLiteral("DATA/");
    QDir().mkpath(state->GDATAPATH);
    m_previous = installRunState(std::move(state));
}

TempProgramFolder::~TempProgramFolder()
{
    installRunState(std::move(m_previous));
}

QString TempProgramFolder::path() const
{
    return withSlash(m_dir.path());
}

QString TempProgramFolder::readText(const QString& name) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

void TempProgramFolder::writeInstallIni(const QString& content)
{
    QFile f(file(QStringLiteral("install.ini")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content.toUtf8());
    // Closing flushes the text to disk first; otherwise the load below could read an empty or
    // partial file.
    f.close();
    runState().install = InstallSettings::load(path());
}

void putInstallIni(const QString& programFolder, const char* content)
{
    const QString ini = programFolder + QStringLiteral("install.ini");
    // Removed even when new content follows, so nullptr leaves no file behind. The folder must end
    // in a slash, as the name is simply appended.
    QFile::remove(ini);
    if (!content) return;
    QFile f(ini);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
}

} // namespace vendrel::test
