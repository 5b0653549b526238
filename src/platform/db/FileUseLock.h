#pragma once

#include <QString>

#include <cerrno>

namespace vendrel {

// Marks a database file as in use by this connection, across processes and
// stations: every open SQLite connection holds a shared lock on the file's
// "-lock" companion, and whoever must replace the file (compaction) needs
// the exclusive lock. SQLite's own locks are held only during a transaction,
// so without this an idle station would keep writing into a file that
// compaction had already replaced, and its changes would be lost.
//
// The companion file is separate from the database so that these locks never
// meet SQLite's byte-range locks on the database itself (network file
// systems emulate whole-file locks with byte-range locks).
class FileUseLock
{
public:
    enum class Mode
    {
        Shared,
        Exclusive
    };

    FileUseLock() = default;
    FileUseLock(FileUseLock&& other) noexcept;
    FileUseLock& operator=(FileUseLock&& other) noexcept;
    FileUseLock(const FileUseLock&) = delete;
    FileUseLock& operator=(const FileUseLock&) = delete;
    ~FileUseLock();

    // Takes the lock without waiting. A folder where the companion cannot be
    // created (read-only media) gives a lock that holds nothing but counts as
    // taken, so that reading such a database still works.
    static FileUseLock acquire(const QString& databaseFile, Mode mode);

    bool held() const { return m_taken; }
    // Not taken because another connection or station holds the lock in a
    // mode that excludes this one: worth waiting for. Any other failure
    // (a missing folder, no permission, ...) will not go away by waiting.
    bool heldElsewhere() const { return m_errno == EWOULDBLOCK; }
    // Why the lock was not taken (empty when it was).
    QString failure() const;
    void release();

    static QString companionOf(const QString& databaseFile) { return databaseFile + QStringLiteral("-lock"); }

private:
    int m_fd = -1;
    bool m_taken = false;
    int m_errno = 0;     // errno of the failed open or flock
    QString m_companion; // the companion file, for failure()
};

// Removes a database file unless a connection of any station holds it (a
// file taken away under a station that reads into it loses what that station
// writes next); its SQLite companions and its "-lock" companion go with it.
bool removeDatabaseFileNotInUse(const QString& file);

} // namespace vendrel
