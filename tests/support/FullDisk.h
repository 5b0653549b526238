#pragma once

// A disk that takes at most `room` bytes into any one file while this
// lives: the process's file size limit (RLIMIT_FSIZE), which any user may
// lower and raise again, so a test needs neither root nor a mount. A write
// past it fails part way with EFBIG, as a write to a full disk fails with
// ENOSPC: a writer meets the same short write or failed flush. SIGXFSZ is
// ignored meanwhile, so that the write fails instead of the process ending.
// Make the test's own databases and files before, as they cannot grow
// either.

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace vendrel::test {

class FullDisk
{
public:
    explicit FullDisk(qint64 room)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = std::min<rlim_t>(rlim_t(room), m_before.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_before = {};
    void (*m_handler)(int) = SIG_DFL;
};

// Every name in a folder, hidden ones too, sorted: what a failed write must
// leave as it found it.
inline QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace vendrel::test
