#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vendrel::scoring {

// What a value database file holds as far as a write to it can tell: the
// file itself (device and inode), its size and modification time, and the
// same of its write-ahead log when it has one. Taken with stat() alone: a
// file opened and closed by this process would drop the locks SQLite holds
// on it.
struct ValueFileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 logSize = -1; // -1: no log
    qint64 logModified = 0;

    bool operator==(const ValueFileStamp&) const = default;
};

// The stamp of the file as it is now; nothing for a missing file.
std::optional<ValueFileStamp> valueFileStamp(const QString& file);

// The stamp once the clock that dates file changes has passed its times
// (a few milliseconds at most), so that any later write gives another
// stamp even when it leaves the size alone; nothing when the file changed
// meanwhile.
std::optional<ValueFileStamp> settledValueFileStamp(const QString& file);

// The tests whose results were known to match their read data and key while
// the value database had a certain settled stamp: the calculation of every
// sheet of a test, and a check that found its results current, record it.
// While the file keeps that stamp and the key and settings are the same, the
// test need not be scored again to know its results are current. Shared by
// the program's windows; safe from any thread.
class CurrentResults
{
public:
    // `judgedWith`: the key and the settings the results were scored with.
    static void remember(qint64 test, const QString& file, const ValueFileStamp& stamp,
                         const QString& judgedWith);
    static bool known(qint64 test, const QString& file, const ValueFileStamp& stamp,
                      const QString& judgedWith);
    static void forget(qint64 test);
};

} // namespace vendrel::scoring
