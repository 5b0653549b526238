#include "export/SafeFileReplace.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel::exports {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The names of the temporaries a writer of ours leaves when it is killed:
// "." + the target's name + "." + six letters or digits, and what SQLite
// and the use lock add to a database written under such a name, or what
// libzip adds to a package it rewrites under such a name (its own
// "<file>.XXXXXX"). Only the kinds of file the exports and merges write
// count, so that no hidden file of the user's that happens to look alike is
// touched.
bool isTemporaryOfOurs(const QString& name)
{
    static const QRegularExpression ours(
        QStringLiteral(
            R"(^\..+\.(xlsx|xls|dbf|dbt|mdb)\.[A-Za-z0-9]{6}(\.[A-Za-z0-9]{6}|-journal|-wal|-shm|-lock)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return ours.match(name).hasMatch();
}

// Removes the temporaries of ours in `folder` that no writer is using. Every
// writer holds a shared lock on the folder while its temporary exists (the
// lock goes with the process, however it ends), so when the exclusive lock
// is granted every such temporary is left over from a writer that died.
// Where the folder cannot be locked (some network file systems) nothing is
// removed.
void removeStaleTemporaries(int folderFd, const QString& folder)
{
    if (folderFd < 0 || ::flock(folderFd, LOCK_EX | LOCK_NB) != 0) return;
    const QDir dir(folder);
    const uid_t me = ::geteuid();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!isTemporaryOfOurs(name)) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st = {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
        ::unlink(path.constData());
    }
}

} // namespace

TemporarySibling::TemporarySibling(const QString& target) : m_target(target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeStaleTemporaries(m_folderFd, folder);
    // Held until the temporary is gone: it tells a later export that the
    // temporary is still being written.
    if (m_folderFd >= 0) ::flock(m_folderFd, LOCK_SH);

    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString stem =
        info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral("."));
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = stem;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        // Created as any new file is, so it has the mode the umask (or the
        // folder's default ACL) gives new files.
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st = {};
            if (::fstat(fd, &st) == 0) m_newFileMode = st.st_mode & 07777;
            ::close(fd);
            m_path = name;
            return;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    m_created = cannotWrite(target, errnoText(error));
}

TemporarySibling::~TemporarySibling()
{
    if (!m_committed && !m_path.isEmpty()) QFile::remove(m_path);
    if (m_folderFd >= 0) ::close(m_folderFd);
}

Status TemporarySibling::commit()
{
    if (!m_created) return m_created;
    const QByteArray temporary = QFile::encodeName(m_path);
    const QByteArray target = QFile::encodeName(m_target);
    // The file keeps the mode and the group of the one it replaces, so the
    // users of a shared folder keep their access; a new one has the mode
    // and group new files get.
    struct stat replaced = {};
    const bool replacing = ::stat(target.constData(), &replaced) == 0;
    const mode_t mode = replacing ? replaced.st_mode & 07777 : m_newFileMode;
    struct stat written = {};
    if (::stat(temporary.constData(), &written) != 0) return cannotWrite(m_target, errnoText(errno));
    if (replacing && written.st_gid != replaced.st_gid &&
        ::chown(temporary.constData(), uid_t(-1), replaced.st_gid) != 0)
        return cannotWrite(
            m_target,
            QStringLiteral("it cannot keep the group of the file it replaces: %1").arg(errnoText(errno)));
    // After the group: changing the group may clear the set-group-ID bit.
    if (mode != 0 &&
        ((written.st_mode & 07777) != mode || (replacing && written.st_gid != replaced.st_gid)) &&
        ::chmod(temporary.constData(), mode) != 0)
        return cannotWrite(m_target, errnoText(errno));
    // rename(2) replaces the target in one step; QFile::rename would not
    // replace an existing file.
    if (std::rename(temporary.constData(), target.constData()) != 0)
        return cannotWrite(m_target, errnoText(errno));
    m_committed = true;
    return {};
}

QString findFileIgnoringCase(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(name);
    }
    return {};
}

Error cannotWrite(const QString& path, const QString& why)
{
    return errors::pathAccess(
        QStringLiteral("cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), why));
}

} // namespace vendrel::exports
