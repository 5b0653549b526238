/*
 * Checks that a transaction lives exactly as long as its guard unless it is committed first. The
 * tests insert rows through the connection, end the guard by commit or by leaving a block, then
 * read back both the row count and the connection's transaction depth, which must agree. The
 * fixture runs them on SQLite and PostgreSQL; the last test needs two connections to one SQLite
 * file to make them compete for the write lock.
 */
#include "platform/db/TransactionGuard.h"

#include "platform/Errors.h"

#include "support/EngineConnection.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using vendrel::test::EngineDatabase;

namespace {

// Returns -1 when the count cannot be read, so that a broken query is never taken for an empty
// table.
int rows(const Connection& db)
{
    QSqlQuery q(db.database());
    if (!q.exec("SELECT COUNT(*) FROM T") || !q.next()) return -1;
    return q.value(0).toInt();
}

bool insert(const Connection& db, int v)
{
    QSqlQuery q(db.database());
    return q.exec(QStringLiteral("INSERT INTO T VALUES (%1)").arg(v));
}

class TransactionGuardTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<EngineDatabase>(GetParam());
        // An engine that cannot be reached skips its tests instead of failing them.
        if (!db->conn.isOpen()) GTEST_SKIP() << db->error.toStdString();
        QSqlQuery q(db->conn.database());
        ASSERT_TRUE(q.exec("CREATE TABLE T (A INTEGER)"));
    }
    // Made anew for each test, so table T starts out empty.
    std::unique_ptr<EngineDatabase> db;
};

TEST_P(TransactionGuardTest, CommitsOrRollsBackInItsDestructor)
{
    for (const TransactionMode mode : {TransactionMode::Deferred, TransactionMode::Immediate}) {
        {
            TransactionGuard tx(db->conn, mode);
            ASSERT_TRUE(tx.active());
            ASSERT_TRUE(insert(db->conn, 1));
        }
        EXPECT_EQ(rows(db->conn), 0) << "no commit: rolled back";
        {
            TransactionGuard tx(db->conn, mode);
            ASSERT_TRUE(insert(db->conn, 1));
            ASSERT_TRUE(tx.commit());
            EXPECT_FALSE(tx.active());
        }
        EXPECT_EQ(rows(db->conn), 1);
        EXPECT_EQ(db->conn.transactionDepth(), 0);
        // Empties the table for the second mode, which again expects 0 rows and then 1.
        QSqlQuery(db->conn.database()).exec("DELETE FROM T");
    }
}

TEST_P(TransactionGuardTest, AnInnerTransactionLeftOpenIsRolledBackWithIt)
{
    // Three things are checked after the failed commit: the guard has an error text, the depth is
    // back to 0 and neither row is left. Committing would have kept row 2, whose own transaction
    // was never ended.
    TransactionGuard tx(db->conn);
    ASSERT_TRUE(insert(db->conn, 1));
    ASSERT_TRUE(db->conn.beginTransaction()); // work that forgets to end its own
    ASSERT_TRUE(insert(db->conn, 2));
    EXPECT_TRUE(tx.innerTransactionOpen());
    EXPECT_FALSE(tx.commit());
    EXPECT_FALSE(tx.error().description.isEmpty());
    EXPECT_EQ(db->conn.transactionDepth(), 0) << "everything ended";
    EXPECT_EQ(rows(db->conn), 0);
}

TEST_P(TransactionGuardTest, InsideACallersTransactionItIsASavepoint)
{
    TransactionGuard outer(db->conn);
    ASSERT_TRUE(insert(db->conn, 1));
    {
        // Asking for Immediate inside an open transaction still works, as a nested level. Its end
        // removes row 2 and brings the depth back to 1, leaving row 1 for the outer guard to
        // commit.
        TransactionGuard inner(db->conn, TransactionMode::Immediate);
        ASSERT_TRUE(inner.active());
        ASSERT_TRUE(insert(db->conn, 2));
    }
    EXPECT_EQ(rows(db->conn), 1) << "only the inner part is undone";
    EXPECT_EQ(db->conn.transactionDepth(), 1);
    ASSERT_TRUE(outer.commit());
    EXPECT_EQ(rows(db->conn), 1);
}

TEST_P(TransactionGuardTest, AClosedConnectionCannotBegin)
{
    db->conn.close();
    TransactionGuard tx(db->conn, TransactionMode::Immediate);
    EXPECT_FALSE(tx.active());
    EXPECT_EQ(tx.error().number, errors::objectClosed().number);
    // Committing a guard that never began reports failure and does nothing else the caller has to
    // handle.
    EXPECT_FALSE(tx.commit());
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionGuardTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(vendrel::test::engineName(info.param)); });

TEST(TransactionGuardImmediate, AnotherConnectionWaitsForTheWriteLockThenGivesUp)
{
    EngineDatabase first(SqlEngine::Sqlite);
    ASSERT_TRUE(first.conn.isOpen());
    QSqlQuery(first.conn.database()).exec("CREATE TABLE T (A INTEGER)");
    // A second connection to the same file, as another station has.
    Connection second = Connection::openSqlite(first.sqliteFile, nullptr, false, false);
    ASSERT_TRUE(second.isOpen());
    // Turns off SQLite's own waiting, so the time measured below comes from the guard's retries.
    QSqlQuery(second.database()).exec("PRAGMA busy_timeout = 0");

    TransactionGuard holder(first.conn, TransactionMode::Immediate);
    ASSERT_TRUE(holder.active());
    QElapsedTimer timer;
    timer.start();
    TransactionGuard waiter(second, TransactionMode::Immediate);
    EXPECT_FALSE(waiter.active()) << "the lock stays held";
    EXPECT_GE(timer.elapsed(), 1000) << "it retried before giving up";
    EXPECT_NE(waiter.error().number, 0) << waiter.error().description.toStdString();
    EXPECT_TRUE(waiter.error().description.contains("locked")) << waiter.error().description.toStdString();
    // Lets a caller tell a busy database from other reasons for not starting.
    EXPECT_TRUE(waiter.lockHeldElsewhere());
    // A begin that failed must not count as an open level, or later transactions on this
    // connection would be taken for nested ones.
    EXPECT_EQ(second.transactionDepth(), 0);

    ASSERT_TRUE(holder.commit());
    // The inactive waiter is still in scope here and must not hinder a new guard on the same
    // connection.
    TransactionGuard next(second, TransactionMode::Immediate);
    EXPECT_TRUE(next.active()) << "free once the holder committed";
}

} // namespace
