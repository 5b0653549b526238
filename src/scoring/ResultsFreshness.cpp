/*
 * Decides from file metadata whether a test's results can still be taken as current without
 * scoring again. settledValueFileStamp() yields a stamp fit for keeping, remember() stores it per
 * test with the file name and the text describing key and settings, and known() holds only while
 * all three are equal. The entries live in process memory behind one mutex, so they start empty
 * with each run.
 */
#include "scoring/ResultsFreshness.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <time.h>

namespace vendrel::scoring {

namespace {

struct RememberedResults
{
    QString file;
    ValueFileStamp stamp;
    QString judgedWith;
};

std::mutex rememberedLock;

// The caller must hold rememberedLock for as long as it uses the reference, as nothing is locked
// here.
QHash<qint64, RememberedResults>& remembered()
{
    static QHash<qint64, RememberedResults> tests;
    return tests;
}

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The kernel dates a file change by this coarse clock.
qint64 coarseNow()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

} // namespace

std::optional<ValueFileStamp> valueFileStamp(const QString& file)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return std::nullopt;
    ValueFileStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modified = nanoseconds(st.st_mtim);
    struct stat log = {};
    // Without a log the size stays -1, so a log that appears, even an empty one, changes the
    // stamp.
    if (::stat(QFile::encodeName(file + QStringLiteral("-wal")).constData(), &log) == 0) {
        stamp.logSize = qint64(log.st_size);
        stamp.logModified = nanoseconds(log.st_mtim);
    }
    return stamp;
}

std::optional<ValueFileStamp> settledValueFileStamp(const QString& file)
{
    const std::optional<ValueFileStamp> first = valueFileStamp(file);
    if (!first) return std::nullopt;
    const qint64 latest = std::max(first->modified, first->logModified);
    // The clock must be strictly past the newest time, because a write in the same tick would get
    // an equal time. A file dated well into the future runs out the 50 waits and gets no stamp.
    for (int waited = 0; coarseNow() <= latest; ++waited) {
        if (waited == 50) return std::nullopt; // a clock that does not move
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::optional<ValueFileStamp> second = valueFileStamp(file);
    if (second != first) return std::nullopt;
    return second;
}

void CurrentResults::remember(qint64 test, const QString& file, const ValueFileStamp& stamp,
                              const QString& judgedWith)
{
    const std::lock_guard hold(rememberedLock);
    // Replaces the test's earlier entry, so one test has one file and stamp at most.
    remembered().insert(test, RememberedResults{file, stamp, judgedWith});
}

bool CurrentResults::known(qint64 test, const QString& file, const ValueFileStamp& stamp,
                           const QString& judgedWith)
{
    const std::lock_guard hold(rememberedLock);
    const auto it = remembered().constFind(test);
    return it != remembered().constEnd() && it->file == file && it->stamp == stamp &&
           it->judgedWith == judgedWith;
}

void CurrentResults::forget(qint64 test)
{
    const std::lock_guard hold(rememberedLock);
    remembered().remove(test);
}

} // namespace vendrel::scoring
