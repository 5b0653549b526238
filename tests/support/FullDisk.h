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
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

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

// `write` (returning a Status-like value naming its failure) has written
// `file` whole once. With no room, half its size and one byte too few it
// must fail naming the file, and leave the folder's names and an earlier
// file of that name as they were: what a full disk may never cost.
template <typename Write> void expectCutWritesLeaveTheEarlierFile(const QString& file, Write write)
{
    const qint64 size = QFileInfo(file).size();
    ASSERT_GT(size, 0);
    const QByteArray earlier = "the earlier file";
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(earlier);
    }
    const QString folder = QFileInfo(file).absolutePath();
    const QStringList namesBefore = namesIn(folder);
    for (const qint64 room : {qint64(0), size / 2, size - 1}) {
        SCOPED_TRACE(room);
        auto written = [&] {
            FullDisk disk(room);
            return write();
        }();
        ASSERT_FALSE(written.ok()) << "a cut file was told written";
        EXPECT_TRUE(written.error().description.contains(file)) << written.error().description.toStdString();
        EXPECT_EQ(namesIn(folder), namesBefore);
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), earlier);
    }
}

} // namespace vendrel::test
