#include "platform/db/Recordset.h"
#include "platform/db/TransactionGuard.h"

#include "support/EngineConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vendrel;
using vendrel::test::EngineDatabase;

namespace {

void exec(const Connection& c, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(c.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << q.lastError().text().toStdString();
}

QStringList rowsOf(const Connection& c, const QString& sql)
{
    QStringList out;
    QSqlQuery q(c.database());
    q.exec(sql);
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

class RecordsetTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<EngineDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        exec(db->conn, "CREATE TABLE T609STUDENT (STID INTEGER PRIMARY KEY, STNM VARCHAR(50) UNIQUE, "
                       "MARKS DOUBLE PRECISION)");
        exec(db->conn, "INSERT INTO T609STUDENT VALUES (1, 'Asha', 10), (2, 'Ben', 20), (3, 'Chen', 30)");
    }
    std::unique_ptr<EngineDatabase> db;
};

TEST_P(RecordsetTest, BatchOfEditsIsWrittenTogether)
{
    auto rs = Recordset::open(db->conn, "SELECT * FROM T609STUDENT ORDER BY STID");
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->fieldIndex("stnm"), 1) << "field names match whatever their case";

    rs->setValue("MARKS", 11.5);
    rs->moveLast();
    rs->deleteRow();
    rs->addNew();
    rs->setValue("STID", 4);
    rs->setValue("STNM", "Dana");
    // Nothing reaches the table before the batch is written.
    EXPECT_EQ(rowsOf(db->conn, "SELECT COUNT(*) FROM T609STUDENT WHERE STID = 3"), QStringList{"1"});

    const Status st = rs->updateBatch();
    ASSERT_TRUE(st.ok()) << st.error().description.toStdString();
    EXPECT_EQ(rowsOf(db->conn, "SELECT STID, STNM, MARKS FROM T609STUDENT ORDER BY STID"),
              (QStringList{"1|Asha|11.5", "2|Ben|20", "4|Dana|NULL"}));
    EXPECT_FALSE(rs->hasPendingChanges());
    EXPECT_EQ(rs->recordCount(), 3);
}

TEST_P(RecordsetTest, FailedBatchLeavesOldRowsWholeAndEditsPending)
{
    auto rs = Recordset::open(db->conn, "SELECT * FROM T609STUDENT ORDER BY STID");
    ASSERT_TRUE(rs.ok());
    rs->setValue("STNM", "Ada"); // fine on its own
    rs->moveNext();
    rs->deleteRow();
    rs->addNew();
    rs->setValue("STID", 5);
    rs->setValue("STNM", "Chen"); // breaks the unique name
    const Status st = rs->updateBatch();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(rowsOf(db->conn, "SELECT STID, STNM FROM T609STUDENT ORDER BY STID"),
              (QStringList{"1|Asha", "2|Ben", "3|Chen"}));
    EXPECT_TRUE(rs->hasPendingChanges());

    // The operator mends the row; the same batch then goes through.
    rs->moveLast();
    rs->setValue("STNM", "Eve");
    ASSERT_TRUE(rs->updateBatch().ok());
    EXPECT_EQ(rowsOf(db->conn, "SELECT STID, STNM FROM T609STUDENT ORDER BY STID"),
              (QStringList{"1|Ada", "3|Chen", "5|Eve"}));
}

TEST_P(RecordsetTest, CancelBatchRestoresTheLoadedRows)
{
    auto rs = Recordset::open(db->conn, "SELECT * FROM T609STUDENT ORDER BY STID");
    ASSERT_TRUE(rs.ok());
    rs->setValue("STNM", "Zed");
    rs->moveNext();
    rs->deleteRow();
    rs->addNew();
    rs->cancelBatch();
    EXPECT_FALSE(rs->hasPendingChanges());
    EXPECT_EQ(rs->recordCount(), 3);
    rs->moveFirst();
    EXPECT_EQ(rs->text("STNM"), "Asha");
}

TEST_P(RecordsetTest, RowChangedByAnotherStationIsNotOverwritten)
{
    exec(db->conn, "CREATE TABLE NOKEY (A INTEGER, B VARCHAR(10))");
    exec(db->conn, "INSERT INTO NOKEY VALUES (1, 'x')");
    auto rs = Recordset::open(db->conn, "SELECT * FROM NOKEY");
    ASSERT_TRUE(rs.ok());
    exec(db->conn, "UPDATE NOKEY SET B = 'y'");
    rs->setValue("A", 2);
    EXPECT_FALSE(rs->updateBatch().ok());
    EXPECT_EQ(rowsOf(db->conn, "SELECT A, B FROM NOKEY"), QStringList{"1|y"});
}

TEST_P(RecordsetTest, FindFilterAndSort)
{
    auto rs = Recordset::open(db->conn, "SELECT STID, STNM, MARKS FROM T609STUDENT ORDER BY STID");
    ASSERT_TRUE(rs.ok());
    EXPECT_TRUE(rs->find("STNM", "ben"));
    EXPECT_EQ(rs->value("STID").toInt(), 2);
    EXPECT_FALSE(rs->find("STNM", "Asha")) << "Find searches forward from the current row";
    EXPECT_TRUE(rs->eof());

    rs->setFilter([](const Recordset& r) { return r.value("MARKS").toDouble() >= 20; });
    EXPECT_EQ(rs->recordCount(), 2);
    rs->sort("MARKS DESC");
    EXPECT_EQ(rs->text("STNM"), "Chen");
    rs->moveNext();
    EXPECT_EQ(rs->text("STNM"), "Ben");
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    EXPECT_TRUE(rs->value("STNM").isNull()) << "no current row at EOF";
    rs->clearFilter();
    EXPECT_EQ(rs->recordCount(), 3);
}

TEST_P(RecordsetTest, AwkwardTextsRoundTrip)
{
    const QStringList texts{"O'Brien; DROP TABLE T609STUDENT; --", "\"quoted\"", "नमस्ते ¦S062¡1", "عربي",
                            QString()};
    auto rs = Recordset::open(db->conn, "SELECT * FROM T609STUDENT WHERE STID > 100");
    ASSERT_TRUE(rs.ok());
    int id = 100;
    for (const QString& t : texts) {
        rs->addNew();
        rs->setValue("STID", ++id);
        rs->setValue("STNM", t.isNull() ? QVariant() : QVariant(t));
    }
    ASSERT_TRUE(rs->updateBatch().ok());
    auto back = Recordset::open(db->conn, "SELECT STNM FROM T609STUDENT WHERE STID > 100 ORDER BY STID");
    ASSERT_TRUE(back.ok());
    for (const QString& t : texts) {
        ASSERT_FALSE(back->eof());
        if (t.isNull())
            EXPECT_TRUE(back->value("STNM").isNull());
        else
            EXPECT_EQ(back->text("STNM"), t);
        back->moveNext();
    }
}

TEST_P(RecordsetTest, BatchInsideACallersTransactionRollsBackWithIt)
{
    {
        TransactionGuard guard(db->conn);
        ASSERT_TRUE(guard.active());
        auto rs = Recordset::open(db->conn, "SELECT * FROM T609STUDENT");
        ASSERT_TRUE(rs.ok());
        rs->addNew();
        rs->setValue("STID", 9);
        rs->setValue("STNM", "Ivy");
        ASSERT_TRUE(rs->updateBatch().ok());
        // no commit: the guard rolls back
    }
    EXPECT_EQ(rowsOf(db->conn, "SELECT COUNT(*) FROM T609STUDENT"), QStringList{"3"});
}

TEST_P(RecordsetTest, QueryErrorIsReturned)
{
    auto rs = Recordset::open(db->conn, "SELECT * FROM NO_SUCH_TABLE");
    ASSERT_FALSE(rs.ok());
    EXPECT_FALSE(rs.error().description.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordsetTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(vendrel::test::engineName(info.param)); });

} // namespace
