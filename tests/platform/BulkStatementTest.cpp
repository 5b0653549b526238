/*
 * Reads one SELECT over a temporary SQLite file twice, through a forward-only QSqlQuery and
 * through a BulkStatement, and compares the two results cell by cell. Both readers advance in step
 * on the same connection, and the ORDER BY is what pairs their rows.
 */
#include "platform/db/BulkStatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A streamed row gives each value as the driver's own query does, so that
// code reading a query either way sees the same values.
TEST(BulkStatement, ValuesOfAStreamedRowAreTheDriversValues)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.filePath(QStringLiteral("v.db")), nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery setup(db.database());
    ASSERT_TRUE(setup.exec(QStringLiteral("CREATE TABLE T (ID INTEGER, N, R REAL, S TEXT, B BLOB, Z TEXT)")));
    ASSERT_TRUE(setup.prepare(QStringLiteral("INSERT INTO T VALUES (?,?,?,?,?,?)")));
    // N has no declared type, so SQLite keeps what each row binds: an integer beyond 32 bits, a
    // text that looks like a number, and a null.
    const QVariantList rows[] = {
        {1, qlonglong(1) << 40, 2.5, QStringLiteral("ज़िला"), QByteArray("\x00\x01x", 3), QVariant()},
        {2, QStringLiteral("12"), -0.0, QString(""), QByteArray(""), QStringLiteral("")},
        {3, QVariant(), 1e300, QStringLiteral("a'b"), QVariant(), QStringLiteral("0")},
    };
    for (const QVariantList& row : rows) {
        for (int i = 0; i < row.size(); ++i)
            setup.bindValue(i, row[i]);
        ASSERT_TRUE(setup.exec()) << setup.lastError().text().toStdString();
    }
    setup.finish();

    const QString select = QStringLiteral("SELECT ID, N, R, S, B, Z FROM T ORDER BY ID");
    QSqlQuery driver(db.database());
    driver.setForwardOnly(true);
    ASSERT_TRUE(driver.exec(select));
    BulkStatement streamed(db, select);
    ASSERT_TRUE(streamed.start({}).ok());
    int count = 0;
    while (streamed.next()) {
        // A surplus streamed row stops the test here; a surplus driver row shows after the loop.
        ASSERT_TRUE(driver.next());
        ++count;
        for (int c = 0; c < 6; ++c) {
            const QVariant want = driver.value(c), got = streamed.value(c);
            SCOPED_TRACE(testing::Message() << "row " << count << " column " << c);
            EXPECT_EQ(got.isNull(), want.isNull());
            // Checked besides the value because QVariant can call numbers of different types
            // equal.
            EXPECT_EQ(got.typeId(), want.typeId());
            EXPECT_EQ(got, want);
            EXPECT_EQ(got.toString(), want.toString());
        }
    }
    // next() returning false does not tell the end of the rows from an error, so failure() is
    // asked.
    EXPECT_TRUE(streamed.failure().ok());
    EXPECT_FALSE(driver.next());
    EXPECT_EQ(count, 3);
}

} // namespace
