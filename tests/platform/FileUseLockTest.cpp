/*
 * Checks how FileUseLock tells a lock that is held elsewhere, which may come free, from one that
 * can't be made at all, and that Connection::openSqlite acts on the difference by not waiting in
 * the second case.
 */
#include "platform/db/FileUseLock.h"
#include "platform/db/Connection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

TEST(FileUseLock, ALockHeldElsewhereIsWorthWaitingFor)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("DBOMR12.mdb");
    // Both locks are asked for by this one process, so the test also needs two requests within a
    // process to exclude each other.
    FileUseLock exclusive = FileUseLock::acquire(file, FileUseLock::Mode::Exclusive);
    ASSERT_TRUE(exclusive.held());
    FileUseLock shared = FileUseLock::acquire(file, FileUseLock::Mode::Shared);
    EXPECT_FALSE(shared.held());
    EXPECT_TRUE(shared.heldElsewhere());
    EXPECT_TRUE(shared.failure().contains("another program or station"));
}

TEST(FileUseLock, AMissingFolderIsReportedWithItsCause)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("missing/DBOMR12.mdb");
    FileUseLock lock = FileUseLock::acquire(file, FileUseLock::Mode::Shared);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.heldElsewhere());
    EXPECT_TRUE(lock.failure().contains("No such file or directory")) << lock.failure().toStdString();
}

TEST(FileUseLock, OpeningInAMissingFolderFailsAtOnceWithTheCause)
{
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    QString error;
    Connection c = Connection::openSqlite(dir.filePath("missing/DBOMR12.mdb"), &error, true);
    EXPECT_FALSE(c.isOpen());
    // The bound is in milliseconds and leaves room for a slow machine, yet a wait of two seconds
    // or more fails.
    EXPECT_LT(timer.elapsed(), 2000) << "no wait for a lock nobody holds";
    EXPECT_FALSE(error.contains("another station")) << error.toStdString();
    EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();
}
