/*
 * Checks recordsets that load the rows of a query, gather edits in memory and write them as one
 * batch. The fixture opens a database for the engine under test and seeds three students, and each
 * parameterised test runs once on SQLite and once on Postgres. Tests edit through the recordset's
 * cursor and then call updateBatch, while exec and rowsOf go to the same connection directly, so
 * the table itself proves what was or was not written. The tests at the end need no database:
 * letters builds a recordset in memory and names lists its rows, to check null rules and how
 * copies and clones share them.
 */
#include "platform/db/Recordset.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include "support/EngineConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vendrel;
using vendrel::test::EngineDatabase;

namespace {

// A failed ASSERT leaves only this helper, so a calling test body runs on with the failure
// recorded. ASSERT also needs a function returning void, which is why rowsOf has none.
void exec(const Connection& c, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(c.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << q.lastError().text().toStdString();
}

// Gives one string per row with the columns joined by a bar, such as "2|Ben|20". SQL nulls become
// the word NULL, so they differ from empty texts. A query that fails gives an empty list, which
// then fails the caller's comparison.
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
    // A fatal failure here, including one inside exec, makes GoogleTest skip the test body, so
    // tests can rely on an open connection and the three rows.
    void SetUp() override
    {
        db = std::make_unique<EngineDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        // FailedBatchLeavesOldRowsWholeAndEditsPending depends on STNM being unique, and
        // BatchOfEditsIsWrittenTogether on MARKS accepting null.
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

    // An opened recordset stands on its first row, so this edits Asha without a move.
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
    // Asha's 10 became 11.5, row 3 is gone, and Dana's MARKS was never set and is therefore stored
    // as NULL.
    EXPECT_EQ(rowsOf(db->conn, "SELECT STID, STNM, MARKS FROM T609STUDENT ORDER BY STID"),
              (QStringList{"1|Asha|11.5", "2|Ben|20", "4|Dana|NULL"}));
    EXPECT_FALSE(rs->hasPendingChanges());
    // Three rows loaded, less one deleted, plus one added.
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
    // The clash is with row 3, which still holds "Chen". The edit of row 1 and the deletion of row
    // 2 would succeed alone, so finding both undone shows that the batch is written whole or not
    // at all.
    const Status st = rs->updateBatch();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(rowsOf(db->conn, "SELECT STID, STNM FROM T609STUDENT ORDER BY STID"),
              (QStringList{"1|Asha", "2|Ben", "3|Chen"}));
    EXPECT_TRUE(rs->hasPendingChanges());

    // The operator mends the row; the same batch then goes through.
    rs->moveLast();
    // The added row sits at the end, so moveLast reaches it. Only its name changes; the pending
    // edit of row 1 and the deletion of row 2 are still in the batch and take effect now.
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
    // One edit, one deletion and one added row without values are pending here, so the cancel has
    // to undo each kind of change.
    rs->cancelBatch();
    EXPECT_FALSE(rs->hasPendingChanges());
    EXPECT_EQ(rs->recordCount(), 3);
    rs->moveFirst();
    EXPECT_EQ(rs->text("STNM"), "Asha");
}

TEST_P(RecordsetTest, RowChangedByAnotherStationIsNotOverwritten)
{
    // Without a primary key there is no single column by which an update could find its row again.
    exec(db->conn, "CREATE TABLE NOKEY (A INTEGER, B VARCHAR(10))");
    exec(db->conn, "INSERT INTO NOKEY VALUES (1, 'x')");
    auto rs = Recordset::open(db->conn, "SELECT * FROM NOKEY");
    ASSERT_TRUE(rs.ok());
    // Plays the other station: the table changes after the recordset has loaded 'x'. The recordset
    // then edits A, not B, so the clash must be noticed even though the two changes touch
    // different columns.
    exec(db->conn, "UPDATE NOKEY SET B = 'y'");
    rs->setValue("A", 2);
    EXPECT_FALSE(rs->updateBatch().ok());
    EXPECT_EQ(rowsOf(db->conn, "SELECT A, B FROM NOKEY"), QStringList{"1|y"});
}

TEST_P(RecordsetTest, FindFilterAndSort)
{
    auto rs = Recordset::open(db->conn, "SELECT STID, STNM, MARKS FROM T609STUDENT ORDER BY STID");
    ASSERT_TRUE(rs.ok());
    // The match ignores case: "ben" finds "Ben".
    EXPECT_TRUE(rs->find("STNM", "ben"));
    EXPECT_EQ(rs->value("STID").toInt(), 2);
    EXPECT_FALSE(rs->find("STNM", "Asha")) << "Find searches forward from the current row";
    // A search without a hit leaves the cursor at EOF instead of on the row where it began.
    EXPECT_TRUE(rs->eof());

    rs->setFilter([](const Recordset& r) { return r.value("MARKS").toDouble() >= 20; });
    EXPECT_EQ(rs->recordCount(), 2);
    rs->sort("MARKS DESC");
    // Sorting puts the cursor on the first row of the new order, so no moveFirst is needed: Chen
    // has 30 and Ben 20.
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
    // No seeded row has an STID above 100, so the recordset opens empty yet still knows its
    // columns and takes new rows.
    auto rs = Recordset::open(db->conn, "SELECT * FROM T609STUDENT WHERE STID > 100");
    ASSERT_TRUE(rs.ok());
    int id = 100;
    for (const QString& t : texts) {
        rs->addNew();
        // The five texts get the ids 101 to 105, so the ordered read below returns them in the
        // order of the list.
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
        // The guard must outlive updateBatch and end before the count below: the batch may not
        // commit the caller's transaction, and leaving this block undoes Ivy's row.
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

// A read that fails after some rows were delivered is a failure, not a
// shorter result: the error of the row that could not be read, and of a
// connection that is gone part-way through a streamed result.
TEST_P(RecordsetTest, AReadThatFailsPartWayIsAnError)
{
    // Produces the numbers 1 to 20000 without a table, enough rows for a failure at 5000 to come
    // in the middle of the result.
    const QString rows = "WITH RECURSIVE G(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM G WHERE N < 20000) ";
    struct Case
    {
        const char* what;
        QString sql;
        bool postgresOnly;
    };
    // The first case takes ABS of the lowest 64-bit integer, whose positive counterpart does not
    // fit in 64 bits. The second has the Postgres session end itself, using functions SQLite
    // lacks.
    const Case cases[] = {
        {"a value the engine cannot compute at row 5000",
         rows + "SELECT N, CASE WHEN N = 5000 THEN ABS(-9223372036854775807 - 1) ELSE N END FROM G", false},
        {"the connection ended by the server at row 5000",
         rows + "SELECT N, CASE WHEN N = 5000 THEN pg_terminate_backend(pg_backend_pid()) END FROM G", true},
    };
    for (const Case& c : cases) {
        if (c.postgresOnly && GetParam() != SqlEngine::Postgres) continue;
        // Each case gets its own database, because the second one destroys its connection and db
        // is still needed for the full read at the end.
        EngineDatabase own(GetParam());
        ASSERT_TRUE(own.conn.isOpen()) << own.error.toStdString();
        for (const auto kind : {Recordset::Kind::ForwardReadOnly, Recordset::Kind::ClientBatch}) {
            auto rs = Recordset::open(own.conn, c.sql, {}, kind);
            // The row count is asked for only when the open succeeded, since a failed result holds
            // no recordset.
            EXPECT_FALSE(rs.ok()) << c.what << ": " << (rs.ok() ? rs->recordCount() : 0) << " rows";
            if (!rs.ok()) {
                EXPECT_FALSE(rs.error().description.isEmpty()) << c.what;
            }
            if (c.postgresOnly) break; // the connection is gone
        }
    }
    // The whole result when nothing fails.
    auto whole = Recordset::open(db->conn, rows + "SELECT N FROM G");
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->recordCount(), 20000);
}

TEST_P(RecordsetTest, ColumnKindsAndSizesOfAQuery)
{
    exec(db->conn, "CREATE TABLE KINDS (I INTEGER, S SMALLINT, B BIGINT, D DOUBLE PRECISION, V VARCHAR(50), "
                   "C CHAR(3), T TEXT, N NUMERIC(10,2), W TIMESTAMP, P " +
                       SqlDialect::blobType(GetParam()) + ", O BOOLEAN)");
    exec(db->conn, "INSERT INTO KINDS (I) VALUES (1)");
    auto rs = Recordset::open(db->conn, "SELECT K.*, I + 1 AS NEXTI FROM KINDS K");
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    const QList<RecordsetField> expected{{"I", FieldType::Integer, 4, true},
                                         {"S", FieldType::SmallInt, 2, true},
                                         {"B", FieldType::BigInt, 8, true},
                                         {"D", FieldType::Double, 8, true},
                                         {"V", FieldType::VarWChar, 50, true},
                                         {"C", FieldType::WChar, 3, true},
                                         {"T", FieldType::LongText, UnlimitedFieldSize, true},
                                         {"N", FieldType::Numeric, 10, true},
                                         {"W", FieldType::Date, 8, true},
                                         {"P", FieldType::LongBinary, UnlimitedFieldSize, true},
                                         {"O", FieldType::Boolean, 2, true},
                                         {"NEXTI", FieldType::Integer, 4, true}};
    ASSERT_EQ(rs->fieldCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const RecordsetField f = rs->field(i);
        // Postgres folds unquoted names to lower case, hence the upper-casing before the
        // comparison.
        EXPECT_EQ(f.name.toUpper(), expected[i].name);
        EXPECT_EQ(int(f.type), int(expected[i].type)) << expected[i].name.toStdString();
        EXPECT_EQ(f.definedSize, expected[i].definedSize) << expected[i].name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordsetTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(vendrel::test::engineName(info.param)); });

} // namespace

namespace {

// Returns the rows 1/a, 2/b, 3/c and 4/d, already committed, with the cursor on "a". ID refuses
// nulls and NAME accepts them.
Recordset letters()
{
    Recordset rs =
        Recordset::inMemory({{"ID", FieldType::Integer, 4, false}, {"NAME", FieldType::VarWChar, 10, true}});
    for (int i = 0; i < 4; ++i) {
        rs.addNew();
        rs.setValue(0, i + 1);
        rs.setValue(1, QString(QChar('a' + i)));
        EXPECT_TRUE(rs.updateBatch());
    }
    rs.moveFirst();
    return rs;
}

// Taking the recordset by value does not protect the caller's position: copies share one cursor,
// so the caller's is at EOF afterwards and needs a move before the next edit.
QStringList names(Recordset rs)
{
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.text("NAME");
    return out;
}

} // namespace

TEST(InMemoryRecordset, RowsAreCommittedWithoutAConnectionAndNullRulesHold)
{
    Recordset rs = letters();
    EXPECT_TRUE(rs.isInMemory());
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(rs.field(1), (RecordsetField{"NAME", FieldType::VarWChar, 10, true}));

    rs.addNew();
    rs.setValue("NAME", "e");
    const Status refused = rs.updateBatch();
    ASSERT_FALSE(refused);
    // ID was left unset though it may not be null, and the error has to name that field.
    EXPECT_TRUE(refused.error().description.contains("ID"));
    EXPECT_TRUE(rs.hasPendingChanges());
    rs.cancelBatch();
    EXPECT_EQ(names(rs), (QStringList{"a", "b", "c", "d"}));

    rs.moveFirst();
    rs.deleteRow();
    // deleteRow moves on to the following row, so after "a" is deleted this renames "b".
    rs.setValue("NAME", "B");
    ASSERT_TRUE(rs.updateBatch());
    EXPECT_EQ(names(rs), (QStringList{"B", "c", "d"}));
}

TEST(RecordsetClone, OwnPositionOverTheSameRows)
{
    Recordset rs = letters();
    rs.moveNext();
    rs.moveNext(); // on "c"
    Recordset copy = rs;
    Recordset clone = rs.clone();
    // A clone starts on the first row even though its source stands on "c".
    EXPECT_EQ(clone.text("NAME"), "a");
    clone.moveLast();
    EXPECT_EQ(rs.text("NAME"), "c");
    copy.moveFirst();
    EXPECT_EQ(rs.text("NAME"), "a") << "copies share one position";

    // Edits through either are seen by both; rows added join the other's view, deleted ones leave it.
    clone.setValue("NAME", "D");
    rs.addNew();
    rs.setValue(0, 5);
    rs.setValue(1, "e");
    ASSERT_TRUE(rs.updateBatch());
    EXPECT_EQ(names(clone), (QStringList{"a", "b", "c", "D", "e"}));
    clone.moveFirst();
    clone.moveNext();
    clone.deleteRow(); // "b"
    EXPECT_EQ(clone.text("NAME"), "c");
    rs.moveFirst();
    rs.moveNext();
    EXPECT_EQ(rs.text("NAME"), "c");
    // Five rows less the deleted "b"; the deletion counts for the other handle before any
    // updateBatch.
    EXPECT_EQ(rs.recordCount(), 4);

    // Order and filter stay with the handle.
    clone.sort("NAME DESC");
    EXPECT_EQ(names(clone), (QStringList{"e", "D", "c", "a"}));
    EXPECT_EQ(names(rs), (QStringList{"a", "c", "D", "e"}));
    rs.setFilter("NAME", "c");
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(clone.recordCount(), 4);
}
