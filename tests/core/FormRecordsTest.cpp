/*
 * Checks how combo box queries are built from criteria and how the boxes of a form are saved as
 * one table row. The statement tests compare SQL text and bound values without a database; the
 * save tests run once on SQLite and once on PostgreSQL. saveFormRecord inserts when the first box,
 * the key, is blank and otherwise updates the row of that key. After an insert it writes the new
 * key back into the caller's field list, so a list used twice changes its meaning.
 */
#include "core/FormRecords.h"
#include "core/Database.h"

#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vendrel;

namespace {

TEST(ComboStatement, CriteriaAndOrder)
{
    struct Case
    {
        QList<ComboCriterion> criteria;
        QString order;
        QString sql;
        QVariantList params;
    } cases[] = {
        {{}, "", "SELECT NAME,ID FROM T000MASTER ORDER BY NAME", {}},
        {{{"MSTID", 603, ""}}, "", "SELECT NAME,ID FROM T000MASTER WHERE MSTID = ? ORDER BY NAME", {603}},
        {{{"MSTID", 801, ""}, {"ID", 0, "<>"}},
         "ID DESC",
         "SELECT NAME,ID FROM T000MASTER WHERE MSTID = ? AND ID <> ? ORDER BY ID DESC",
         {801, 0}},
        // Criterion 2 without criterion 1: no WHERE clause at all.
        {{{"", 1, ""}, {"ID", 2, ""}}, "", "SELECT NAME,ID FROM T000MASTER ORDER BY NAME", {}},
        // An operator in lower case with blanks is still IN, and keeps its blanks.
        {{{"ID", QVariantList{1, 2, 3}, " in "}},
         "",
         "SELECT NAME,ID FROM T000MASTER WHERE ID  in  (?, ?, ?) ORDER BY NAME",
         {1, 2, 3}},
        {{{"CRIT4", "it's", "NOT IN"}},
         "",
         "SELECT NAME,ID FROM T000MASTER WHERE CRIT4 NOT IN (?) ORDER BY NAME",
         {"it's"}},
        {{ComboCriterion::inSubquery("ID", "IN", "SELECT TPID FROM T703SELECT WHERE MAPID=?", {5}),
          {"MSTID", 30, "="}},
         "",
         "SELECT NAME,ID FROM T000MASTER WHERE ID IN (SELECT TPID FROM T703SELECT WHERE MAPID=?) "
         "AND MSTID = ? ORDER BY NAME",
         {5, 30}},
    };
    for (const Case& c : cases) {
        // An empty order falls back to the shown column, NAME here. The values go into params in
        // the order of their question marks, so 801 for MSTID comes before 0 for ID.
        const BoundStatement st = comboStatement("T000MASTER", "NAME", "ID", c.criteria, c.order);
        EXPECT_EQ(st.sql, c.sql);
        EXPECT_EQ(st.params, c.params) << c.sql.toStdString();
    }
    // Five criteria at most; the source's own values come first.
    QList<ComboCriterion> six;
    // One criterion more than comboStatement uses and two more than comboDistinctStatement uses;
    // the surplus is dropped without an error.
    for (int k = 1; k <= 6; ++k)
        six << ComboCriterion{QString("C%1").arg(k), k, ""};
    // The question mark inside the subselect stands before those of the WHERE clause, so "x" has
    // to be bound first.
    const BoundStatement st = comboStatement("(SELECT * FROM T WHERE X=?) AS S", "A", "B", six, "", {"x"});
    EXPECT_EQ(st.sql,
              "SELECT A,B FROM (SELECT * FROM T WHERE X=?) AS S WHERE C1 = ? AND C2 = ? AND C3 = ? AND "
              "C4 = ? AND C5 = ? ORDER BY A");
    EXPECT_EQ(st.params, (QVariantList{"x", 1, 2, 3, 4, 5}));

    const BoundStatement d = comboDistinctStatement("QVALUE", "OPT", six);
    EXPECT_EQ(d.sql,
              "Select DISTINCT OPT from QVALUE where C1 = ? AND C2 = ? AND C3 = ? AND C4 = ? order by OPT");
}

// Gives each test its own fixture object, and with it a database on the engine under test and an
// empty student table.
class FormRecord : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        ASSERT_TRUE(database()
                        .execute("CREATE TABLE T609STUDENT (ID INTEGER PRIMARY KEY, STID VARCHAR(50), NAME "
                                 "VARCHAR(100), MARKS DOUBLE PRECISION, EXDT VARCHAR(20))",
                                 db.conn)
                        .ok());
    }
    // Reads the row back with its own query instead of relying on what saveFormRecord returned. A
    // failed query is recorded and yields a default Recordset, so the calling test goes on.
    Recordset row(int id)
    {
        auto rs = database().openRecordset("SELECT * FROM T609STUDENT WHERE ID = ?", db.conn, {id});
        EXPECT_TRUE(rs.ok());
        return rs.ok() ? *rs : Recordset();
    }
    test::EngineDatabase db{GetParam()};
};

TEST_P(FormRecord, InsertsWithTheNextIdentifierThenUpdates)
{
    // Blanks alone in the key box still mean a new record. The 4 passed with these five boxes
    // counts those after the key.
    QList<FormField> f{{"ID-D1", "  "},
                       {"STID-D2", "A-7"},
                       {"NAME-D2", "Asha"},
                       {"MARKS-D1", "12abc"},
                       {"EXDT-D3", "2024-03-01"}};
    auto saved = saveFormRecord("T609STUDENT", f, 4, db.conn);
    ASSERT_TRUE(saved.ok()) << saved.error().description.toStdString();
    EXPECT_EQ(f[0].text, "1") << "the key box shows the new identifier (1 for an empty table)";
    EXPECT_EQ(saved->value("NAME").toString(), "Asha");
    Recordset r = row(1);
    EXPECT_EQ(r.text("STID"), "A-7");
    // The number at the start of "12abc" is kept and the rest dropped.
    EXPECT_EQ(r.value("MARKS").toDouble(), 12);
    EXPECT_EQ(r.text("EXDT"), "2024-03-01");

    // The first save wrote 1 into this box; left there, the next save would update row 1 instead
    // of inserting.
    f[0].text = "";
    f[2].text = "Ravi";
    saved = saveFormRecord("T609STUDENT", f, 4, db.conn);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(f[0].text, "2") << "largest identifier plus one";

    // Update row 1: number texts, an empty text, an empty date.
    struct Case
    {
        QString marks;
        double stored;
    } cases[] = {{"abc", 0}, {"1 234", 1234}, {"7.5", 7.5}, {"", 7.5}, {"\n3\t4", 34}};
    // The order of the cases matters: the empty marks text leaves the 7.5 stored by the case
    // before it. Blanks, tabs and breaks inside a number are skipped, so "1 234" is stored as
    // 1234, while a text without a number gives 0.
    for (const Case& c : cases) {
        QList<FormField> u{
            {"ID-D1", " 1 "}, {"STID-D2", ""}, {"NAME-D2", "Asha K"}, {"MARKS-D1", c.marks}, {"EXDT-D3", ""}};
        auto updated = saveFormRecord("T609STUDENT", u, 4, db.conn);
        ASSERT_TRUE(updated.ok()) << updated.error().description.toStdString();
        Recordset r1 = row(1);
        EXPECT_EQ(r1.value("MARKS").toDouble(), c.stored) << c.marks.toStdString();
        // A null QString equals "" in Qt, so the comparison below could not tell a Null from an
        // empty text.
        EXPECT_FALSE(r1.value("STID").isNull()) << "an empty text box stores the empty text";
        EXPECT_EQ(r1.text("STID"), "");
        EXPECT_EQ(r1.text("NAME"), "Asha K");
        // EXDT is a text column like STID, so the different treatment of an empty box does not
        // follow from the column type.
        EXPECT_EQ(r1.text("EXDT"), "2024-03-01") << "an empty date box keeps the stored date";
    }
    EXPECT_EQ(row(2).text("NAME"), "Ravi");
}

TEST_P(FormRecord, FailuresReachTheCaller)
{
    // A filled key box asks for an update, so a missing row is an error and no reason to insert
    // one.
    QList<FormField> missing{{"ID-D1", "99"}, {"STID-D2", "x"}};
    EXPECT_EQ(saveFormRecord("T609STUDENT", missing, 1, db.conn).error().number, 3021)
        << "no row of that key";

    QList<FormField> injected{{"ID-D1", "1 OR 1=1"}, {"STID-D2", "x"}};
    EXPECT_FALSE(saveFormRecord("T609STUDENT", injected, 1, db.conn).ok());

    // Six boxes, key included, against the five columns of the table.
    QList<FormField> tooMany{{"ID-D1", ""}, {"A-D2", "1"}, {"B-D2", "2"},
                             {"C-D2", "3"}, {"D-D2", "4"}, {"E-D2", "5"}};
    EXPECT_FALSE(saveFormRecord("T609STUDENT", tooMany, 5, db.conn).ok()) << "more boxes than columns";
    // Covers the three failed saves above together: a row written before the error was found would
    // be counted here.
    auto count = database().query("SELECT COUNT(*) FROM T609STUDENT", db.conn);
    EXPECT_EQ(count->value(0).toInt(), 0) << "nothing saved";

    // A table name cannot be bound as a value and has to stand in the SQL text itself.
    QList<FormField> badTable{{"ID-D1", ""}};
    EXPECT_FALSE(saveFormRecord("T609; DROP TABLE X", badTable, 0, db.conn).ok());
}

TEST_P(FormRecord, TwoStationsSavingNewRecordsNeverClash)
{
    // Two stations save new records at once, each on its own connection:
    // every save must get a number of its own.
    constexpr int PerStation = 12;
    // Runs on its own thread and opens its connection there; an empty sqliteFile means the
    // PostgreSQL run. Failures are only counted, and the test thread judges them after both joins.
    auto station = [this](std::atomic<int>* failures) {
        Connection c = db.sqliteFile.isEmpty() ? test::PgServer::instance().connect(db.pgDatabase)
                                               : Connection::openSqlite(db.sqliteFile);
        for (int i = 0; i < PerStation; ++i) {
            QList<FormField> f{{"ID-D1", ""}, {"STID-D2", "S"}};
            if (!saveFormRecord("T609STUDENT", f, 1, c).ok()) ++*failures;
        }
        c.close();
    };
    std::atomic<int> failures{0};
    std::thread first(station, &failures);
    std::thread second(station, &failures);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // Two stations with 12 saves each must give 24 distinct numbers, and a maximum of 24 shows
    // that they run from 1 without a gap.
    auto rs = database().query("SELECT COUNT(DISTINCT ID), MAX(ID) FROM T609STUDENT", db.conn);
    ASSERT_TRUE(rs.ok() && !rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 2 * PerStation);
    EXPECT_EQ(rs->value(1).toInt(), 2 * PerStation);
}

INSTANTIATE_TEST_SUITE_P(Engines, FormRecord, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
