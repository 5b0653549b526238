#include "export/SafeFileReplace.h"

#include "platform/Errors.h"
#include "platform/FolderWork.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

} // namespace

TemporarySibling::TemporarySibling(const QString& target) : m_target(target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    removeLeftoverExportFiles(folder);
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    // Only a file whose bytes all reached the disk takes the target's name.
    if (Status synced = syncWrittenFile(m_path, m_target); !synced) return synced;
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
    return cannotWriteFile(path, why);
}

} // namespace vendrel::exports
