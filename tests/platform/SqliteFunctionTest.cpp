/*
 * Registers a C++ callback as an SQL function on a SQLite connection and checks where and how long
 * it can be called. The inner block bounds the function's life: inside it a direct query works and
 * a view fails, and after it the same direct call fails too.
 */
#include "platform/db/BulkStatement.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Reports through ok whether a row came back, since an invalid QVariant alone does not tell a
// failed statement apart.
QVariant firstValue(const Connection& db, const QString& sql, bool* ok = nullptr)
{
    QSqlQuery q(db.database());
    const bool ran = q.exec(sql) && q.next();
    if (ok) *ok = ran;
    return ran ? q.value(0) : QVariant();
}

// A program function answers the statements of its connection while it
// lives; the file's own views cannot call it, and it is gone afterwards.
TEST(SqliteFunction, AnswersDirectStatementsOnlyAndOnlyWhileItLives)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.filePath(QStringLiteral("f.db")), nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (N INTEGER)")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES (1),(2),(3)")));
    // SQLite accepts a view naming an unknown function; the name is resolved when the view is
    // read.
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE VIEW V AS SELECT twice(N) FROM T")));
    bool ok = false;
    {
        SqliteFunction twice(db, QByteArrayLiteral("twice"), 1, [](SqliteFunction::Call& call) {
            // The rows 1, 2 and 3 take the number, text and null paths, giving 2, two and, through
            // IFNULL, a dash.
            const qint64 n = call.number(0);
            if (n == 2) return call.setText(QByteArrayView("two"));
            if (n == 3) return call.setNull();
            call.setNumber(2 * n);
        });
        ASSERT_TRUE(twice.status().ok());
        EXPECT_EQ(firstValue(db, QStringLiteral("SELECT group_concat(IFNULL(twice(N),'-'),',') FROM T")),
                  QVariant(QStringLiteral("2,two,-")));
        firstValue(db, QStringLiteral("SELECT * FROM V"), &ok);
        EXPECT_FALSE(ok);
    }
    firstValue(db, QStringLiteral("SELECT twice(1)"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(SqliteFunction(Connection(), QByteArrayLiteral("twice"), 1, {}).status().ok());
}

} // namespace
