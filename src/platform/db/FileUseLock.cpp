#include "platform/db/FileUseLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vendrel {

FileUseLock::FileUseLock(FileUseLock&& other) noexcept : m_fd(other.m_fd), m_taken(other.m_taken)
{
    other.m_fd = -1;
    other.m_taken = false;
}

FileUseLock& FileUseLock::operator=(FileUseLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_taken = other.m_taken;
        other.m_fd = -1;
        other.m_taken = false;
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
    const QByteArray path = QFile::encodeName(companionOf(databaseFile));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Nothing can be replaced where nothing can be created: reading goes on.
        lock.m_taken = errno == EROFS || errno == EACCES;
        return lock;
    }
    const int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return lock;
    }
    lock.m_fd = fd;
    lock.m_taken = true;
    return lock;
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

} // namespace vendrel
