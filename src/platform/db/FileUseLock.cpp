#include "platform/db/FileUseLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vendrel {

FileUseLock::FileUseLock(FileUseLock&& other) noexcept
    : m_fd(other.m_fd), m_taken(other.m_taken), m_errno(other.m_errno),
      m_companion(std::move(other.m_companion))
{
    other.m_fd = -1;
    other.m_taken = false;
    other.m_errno = 0;
}

FileUseLock& FileUseLock::operator=(FileUseLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_taken = other.m_taken;
        m_errno = other.m_errno;
        m_companion = std::move(other.m_companion);
        other.m_fd = -1;
        other.m_taken = false;
        other.m_errno = 0;
    }
    return *this;
}

FileUseLock::~FileUseLock()
{
    release();
}

FileUseLock FileUseLock::acquire(const QString& databaseFile, Mode mode)
{
    FileUseLock lock;
    lock.m_companion = companionOf(databaseFile);
    const QByteArray path = QFile::encodeName(lock.m_companion);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Nothing can be replaced where nothing can be created: reading goes on.
        lock.m_errno = errno;
        lock.m_taken = lock.m_errno == EROFS || lock.m_errno == EACCES;
        if (lock.m_taken) lock.m_errno = 0;
        return lock;
    }
    const int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        lock.m_errno = errno;
        ::close(fd);
        return lock;
    }
    lock.m_fd = fd;
    lock.m_taken = true;
    return lock;
}

QString FileUseLock::failure() const
{
    if (m_taken || m_errno == 0) return {};
    if (heldElsewhere())
        return QStringLiteral("%1 is locked by another program or station.").arg(m_companion);
    return QStringLiteral("Cannot use the lock file %1: %2")
        .arg(m_companion, QString::fromLocal8Bit(std::strerror(m_errno)));
}

void FileUseLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    m_fd = -1;
    m_taken = false;
}

bool removeDatabaseFileNotInUse(const QString& file)
{
    FileUseLock lock = FileUseLock::acquire(file, FileUseLock::Mode::Exclusive);
    if (!lock.held()) return false;
    if (!QFile::remove(file)) return false;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    lock.release();
    QFile::remove(FileUseLock::companionOf(file));
    return true;
}

} // namespace vendrel
