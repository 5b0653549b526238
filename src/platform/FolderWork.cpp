#include "platform/FolderWork.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

namespace {

int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The temporaries a writer of ours leaves when it is killed: "." + the
// target's name + "." + six letters or digits, and what SQLite and the use
// lock add to a database written under such a name, or what libzip adds to
// a package it rewrites under such a name (its own "<file>.XXXXXX"). Only
// the kinds of file the exports and merges write count, so that no hidden
// file of the user's that happens to look alike is touched.
bool isTemporaryOfOurs(const QString& name)
{
    static const QRegularExpression ours(
        QStringLiteral(
            R"(^\..+\.(xlsx|xls|dbf|dbt|mdb)\.[A-Za-z0-9]{6}(\.[A-Za-z0-9]{6}|-journal|-wal|-shm|-lock)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return ours.match(name).hasMatch();
}

} // namespace

FolderWork::FolderWork(const QString& folder) : m_fd(openFolder(folder))
{
    if (m_fd >= 0) ::flock(m_fd, LOCK_SH);
}

FolderWork::~FolderWork()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool whenNoWorkInFolder(const QString& folder, const std::function<void()>& clean)
{
    const int fd = openFolder(folder);
    if (fd < 0) return false;
    const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (idle) clean();
    ::close(fd);
    return idle;
}

void removeLeftoverExportFiles(const QString& folder)
{
    whenNoWorkInFolder(folder, [&] {
        const QDir dir(folder);
        const uid_t me = ::geteuid();
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (!isTemporaryOfOurs(name)) continue;
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            struct stat st = {};
            if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
            ::unlink(path.constData());
        }
    });
}

} // namespace vendrel
