// Deleting, setting aside and stripping reads of the fixture store, on a
// value database and on the server's read-data tables.

#include "datacheck/RecordChanges.h"
#include "ReadStoreFixture.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Runs removeReads and stripValues on a store filled afresh for the test, then reads the tables
// back with plain SQL, so the outcome is judged apart from the code being tested. The helpers take
// two statements, one for the server's tables and one for the value database, and server() picks
// between them. The server keeps a read in one row and its values in a second table; the value
// database keeps one row per value and repeats the read's identity in it.
class RecordChangesTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        fixture = std::make_unique<ReadStoreFixture>(GetParam());
        // A fatal failure here keeps googletest from running the test body, so no test goes on
        // with a half-filled store.
        ASSERT_TRUE(fixture->error.isEmpty()) << fixture->error.toStdString();
    }
    bool server() const { return GetParam() == SqlEngine::Postgres; }
    // Joins the cells of a row with a bar and marks Null with a word of its own, so that a test
    // can tell it from empty text. A refused statement is recorded with EXPECT, because ASSERT
    // does not compile in a function that returns a value.
    QStringList rows(const QString& serverSql, const QString& valueSql)
    {
        QStringList out;
        QSqlQuery q(fixture->store.db.database());
        EXPECT_TRUE(q.exec(server() ? serverSql : valueSql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Read identifier, form and repeat index of every stored read.
    QStringList reads()
    {
        // DISTINCT folds the six value rows of a read into one. If a change reached some of the
        // six but not others, the read would show up twice.
        return rows(
            QStringLiteral("SELECT SRID,FRMID,DUPID FROM \"TBLDATA_231(12)\" ORDER BY SRID"),
            QStringLiteral("SELECT DISTINCT SHEETREADID,FRMID,STN FROM TBLDATA ORDER BY SHEETREADID"));
    }
    QStringList valuesOf(int readId)
    {
        return rows(
            QStringLiteral("SELECT BLKNM,RVAL FROM \"TBLVALUES_231(12)\" WHERE SRID=%1 ORDER BY VLID")
                .arg(readId),
            QStringLiteral("SELECT BLKNM,READVAL FROM TBLDATA WHERE SHEETREADID=%1 ORDER BY ID").arg(readId));
    }
    void exec(const QString& serverSql, const QString& valueSql)
    {
        QSqlQuery q(fixture->store.db.database());
        ASSERT_TRUE(q.exec(server() ? serverSql : valueSql)) << q.lastError().text().toStdString();
    }
    std::unique_ptr<ReadStoreFixture> fixture;
};

} // namespace

TEST_P(RecordChangesTest, SettingAsideRaisesTheRepeatIndexByAHundred)
{
    // A tag is form number, repeat index, read identifier and test: read 3 is form 1002 with index
    // 0 in test 12. The index goes from 0 to 100 here.
    auto once = removeReads(fixture->store, ReadStoreFixture::Sheet, {"1002;0;3;12"}, Removal::SetAside);
    ASSERT_TRUE(once) << once.error().description.toStdString();
    EXPECT_EQ(*once, 1);
    // The list holds the index it showed: 100 becomes 200.
    auto twice = removeReads(fixture->store, ReadStoreFixture::Sheet, {"1002;100;3;12"}, Removal::SetAside);
    ASSERT_TRUE(twice);
    EXPECT_EQ(reads(), (QStringList{"1|1001|0", "2|1001|1", "3|1002|200", "4|99999|0", "5|1003|0"}));
    EXPECT_EQ(valuesOf(3).size(), 6);
    // A stale tag (the index the list showed before) changes nothing.
    auto stale = removeReads(fixture->store, ReadStoreFixture::Sheet, {"1002;0;3;12"}, Removal::SetAside);
    ASSERT_TRUE(stale);
    // The index is 200 by now, so the tag with 0 finds no read. That is a success with a count of
    // 0, not an error.
    EXPECT_EQ(*stale, 0);
}

TEST_P(RecordChangesTest, DeletingRemovesTheReadWithItsValuesAndPictures)
{
    // Read 2 is about to be deleted and read 3 stays, so one picture must go and one must remain.
    // Read 4 is deleted too and has no picture.
    exec(QStringLiteral("INSERT INTO \"TBLPHOTOS_231(12)\" (SRID,PTID,PIC) VALUES "
                        "(2,0,'\\x01'::bytea),(3,0,'\\x02'::bytea)"),
         QStringLiteral("INSERT INTO TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) VALUES "
                        "(1,231,'1001',1,'12',0,x'01',2),(2,231,'1002',0,'12',0,x'02',3)"));
    auto removed = removeReads(fixture->store, ReadStoreFixture::Sheet, {"1001;1;2;12", "99999;0;4;12"},
                               Removal::Delete);
    ASSERT_TRUE(removed) << removed.error().description.toStdString();
    // The count is of reads, not of rows: the two reads hold twelve values between them.
    EXPECT_EQ(*removed, 2);
    EXPECT_EQ(reads(), (QStringList{"1|1001|0", "3|1002|0", "5|1003|0"}));
    EXPECT_TRUE(valuesOf(2).isEmpty());
    EXPECT_TRUE(valuesOf(4).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT SRID FROM \"TBLPHOTOS_231(12)\""),
                   QStringLiteral("SELECT SHEETREADID FROM TBLPHOTO")),
              QStringList{"3"});
}

TEST_P(RecordChangesTest, ARefusedStatementChangesNothing)
{
    // The trigger refuses read 4, the second tag of the call. Read 2 comes first and is not
    // refused itself, so finding it afterwards shows that the call is undone as a whole.
    exec(QStringLiteral(
             "CREATE FUNCTION forced_failure() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'forced'; END "
             "$$ LANGUAGE plpgsql; CREATE TRIGGER forced BEFORE DELETE ON \"TBLDATA_231(12)\" FOR EACH ROW "
             "WHEN (OLD.SRID = 4) EXECUTE FUNCTION forced_failure()"),
         QStringLiteral("CREATE TRIGGER forced BEFORE DELETE ON TBLDATA WHEN OLD.SHEETREADID = 4 BEGIN "
                        "SELECT RAISE(ABORT, 'forced'); END"));
    const QStringList before = reads();
    auto removed = removeReads(fixture->store, ReadStoreFixture::Sheet, {"1001;1;2;12", "99999;0;4;12"},
                               Removal::Delete);
    ASSERT_FALSE(removed);
    EXPECT_EQ(reads(), before);
    // On the server the values lie in their own table, so reads() alone would not show that they
    // were lost.
    EXPECT_EQ(valuesOf(2).size(), 6);
}

TEST_P(RecordChangesTest, StrippingChangesQuestionValuesOnly)
{
    // Qt's SQLite driver takes one statement per exec, so a CASE sets the Null and the texts
    // together there.
    exec(QStringLiteral(
             "UPDATE \"TBLVALUES_231(12)\" SET RVAL='A12B34' WHERE SRID=1 AND BLKNM IN ('1','3','Info'); "
             "UPDATE \"TBLVALUES_231(12)\" SET RVAL=NULL WHERE SRID=1 AND BLKNM='2'"),
         QStringLiteral("UPDATE TBLDATA SET READVAL=CASE WHEN BLKNM='2' THEN NULL ELSE 'A12B34' END "
                        "WHERE SHEETREADID=1 AND BLKNM IN ('1','2','3','Info')"));
    auto stripped =
        stripValues(fixture->store, ReadStoreFixture::Sheet, {"1001;0;1;12"}, Strip::Digits1234, {}, {});
    ASSERT_TRUE(stripped) << stripped.error().description.toStdString();
    EXPECT_EQ(*stripped, 1);
    // Question 1 stripped; the Null of question 2 stays; the field 3 and the Info block keep theirs.
    EXPECT_EQ(valuesOf(1), (QStringList{"Info|A12B34", "Info1|12", "1|AB", "2|<null>", "3|A12B34", "4|M"}));

    // A text, limited to a chosen block.
    auto text = stripValues(fixture->store, ReadStoreFixture::Sheet, {"1002;0;3;12", "1003;0;5;12"},
                            Strip::Text, QStringLiteral("D"), QStringLiteral("1"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, 1); // only read 5 has a D in question 1
    // Read 3 has its D in question 2, outside the chosen block 1.
    EXPECT_EQ(valuesOf(3)[3], QStringLiteral("2|D"));
    // Stripping the whole value leaves empty text, not Null.
    EXPECT_EQ(valuesOf(5)[2], QStringLiteral("1|"));
    // An empty text changes nothing.
    auto none = stripValues(fixture->store, ReadStoreFixture::Sheet, {"1002;0;3;12"}, Strip::Text, {}, {});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0);
}

TEST(StrippedValue, Cases)
{
    EXPECT_EQ(strippedValue(QStringLiteral("A12B34"), Strip::Digits1234, {}), QStringLiteral("AB"));
    EXPECT_EQ(strippedValue(QStringLiteral("5678"), Strip::Digits1234, {}), QStringLiteral("5678"));
    EXPECT_TRUE(strippedValue(QString(), Strip::Digits1234, {}).isNull());
    // The text is matched by case, so the capital A stays. The check kinds, in contrast, find
    // texts whatever their case.
    EXPECT_EQ(strippedValue(QStringLiteral("abAB"), Strip::Text, QStringLiteral("a")), QStringLiteral("bAB"));
    EXPECT_EQ(strippedValue(QStringLiteral("x y"), Strip::Text, QString()), QStringLiteral("x y"));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordChangesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });
