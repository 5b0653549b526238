// A test saved, changed and deleted on a server data database: the same
// statements as on the file databases, and the server's identity counter of
// the answer-key rows kept past the numbers the skeleton gives.

#include "core/Database.h"
#include "examsetup/TestSaving.h"
#include "schema/server/ServerTables.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Takes one test through its whole life on a PostgreSQL database: saved, saved again with a
// changed mapping, then deleted. SetUp lays down the tables and layout 231, and the test body
// works through saveTest and deleteTest on the same connection, reading the rows back with count.
// The steps build on one another: the second save needs the keys set after the first, and the
// deletion needs the rows both have left. A failed ASSERT directly in SetUp keeps the test body
// from running.
class ServerDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        ASSERT_TRUE(server.conn.isOpen()) << server.error.toStdString();
        for (const char* table : {"T000MASTER", "T603ANSWER", "T605TEST", "T606SUBJECT"})
            ASSERT_TRUE(schema::createServerTable(table, server.conn, QString()).ok()) << table;
        const std::pair<const char*, const char*> others[] = {
            {"T600SHEET", "SHEETID LONG NOT NULL, SHEETNM TEXT(255)"},
            {"T600BLOCK",
             "SHEETID LONG, BLOCKID LONG, BLKNM TEXT(255), BOXX DOUBLE, BOXY DOUBLE, HOR LONG, VER "
             "LONG, BLOCKTYPE LONG"},
            {"T601DATA", "ID LONG NOT NULL, EXID LONG, SUBID LONG, STID TEXT(50)"},
            {"T604LINKQ", "EXID LONG NOT NULL, QNO LONG NOT NULL, LQNO LONG NOT NULL"},
            {"QVALUE", "ID LONG NOT NULL, TESTID LONG, SUBID LONG, QNO LONG"},
            {"TMPOMR", "STID TEXT(50), EXID LONG"},
            {"TMPOMR1", "STID TEXT(50), EXID LONG"}};
        for (const auto& [table, columns] : others)
            ASSERT_TRUE(database().createTable(table, columns, server.conn).ok()) << table;
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (231, 'A')");
        exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
             "(231, 1, 'Info1', 1, 1, 10, 4, 1)");
        // Blocks 2 to 31 make 30 question blocks. The first save uses 5 + 20 + 4 = 29 of them and
        // the second 5 + 20 + 5 = 30, so the second fills the layout exactly.
        for (int b = 2; b <= 31; ++b)
            exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
                 "(231, ?, 'QUESTION', ?, 5, 4, 1, 0)",
                 {b, 10 * b});
    }
    void exec(const QString& sql, const QVariantList& params = {})
    {
        QSqlQuery q(server.conn.database());
        ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << q.lastError().text().toStdString();
    }
    qint64 count(const QString& where)
    {
        QSqlQuery q(server.conn.database());
        // A statement that fails gives -1, which no expected count equals, so an error cannot pass
        // for an empty table.
        if (!runQuery(q, "SELECT COUNT(*) FROM " + where) || !q.next()) return -1;
        return q.value(0).toLongLong();
    }
    test::EngineDatabase server{SqlEngine::Postgres};
};

} // namespace

TEST_F(ServerDatabaseTest, SavesChangesAndDeletesATest)
{
    TestEntry e;
    e.title = "Server test";
    e.date = QDate(2026, 5, 1);
    e.layoutId = 231;
    for (int i = 0; i < 3; ++i) {
        e.subjects[i].subjectId = i + 1;
        e.subjects[i].choiceEnabled = true;
        e.subjects[i].questionCount = QString::number(i == 1 ? 20 : i == 0 ? 5 : 4);
    }
    SaveContext context;
    context.seriesDigits = 1;
    context.confirmMappingChange = [] { return true; };
    const SaveOutcome first = saveTest(server.conn, e, context);
    ASSERT_EQ(first.kind, SaveOutcome::Kind::Saved) << first.error.description.toStdString();
    EXPECT_EQ(first.testId, 1);
    // First questions run on from the counts before them: 1, then 1 + 5 = 6, then 6 + 20 = 26.
    EXPECT_EQ(count("T606SUBJECT WHERE EXID=1 AND STARTQ IN (1, 6, 26)"), 3);
    EXPECT_EQ(count("T603ANSWER WHERE EXID=1"), 2 + 29);

    // The keyed test gets a new mapping: its rows are laid down anew.
    exec("UPDATE T603ANSWER SET BASICANS='A' WHERE EXID=1");
    e.newTest = false;
    e.testIdText = "1";
    // The saved layout equals the chosen one, so the raised question count is the only change to
    // the mapping.
    e.savedLayoutId = 231;
    e.subjects[2].questionCount = "5";
    ASSERT_EQ(saveTest(server.conn, e, context).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(count("T603ANSWER WHERE EXID=1"), 2 + 30);
    EXPECT_EQ(count("T603ANSWER WHERE BASICANS IS NOT NULL"), 0);

    // A row numbered by the server after the skeleton does not collide.
    exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (0, 231, 'Info')");

    // A search of this run left its rows in the connection's own TMPOMR and
    // a copy in the data database's.
    exec("INSERT INTO TMPOMR (STID, EXID) VALUES ('S', 1)");
    // PostgreSQL looks in the session's temporary schema first, so from here on the plain name
    // TMPOMR means this table and hides the one filled just before.
    exec("CREATE TEMPORARY TABLE TMPOMR (STID VARCHAR(50), EXID BIGINT)");
    exec("INSERT INTO TMPOMR (STID, EXID) VALUES ('S', 1)");

    bool filesFailed = true;
    ASSERT_TRUE(deleteTest(server.conn, 1, 1, QString(), &filesFailed).ok());
    EXPECT_EQ(count("T605TEST"), 0);
    EXPECT_EQ(count("T603ANSWER"), 0);
    EXPECT_EQ(count("T606SUBJECT"), 0);
    EXPECT_EQ(count("TMPOMR"), 0) << "the search's own rows";
    // With the temporary table gone the plain name reaches the shared table again, so the same
    // count now checks the other set of rows.
    exec("DROP TABLE pg_temp.TMPOMR");
    EXPECT_EQ(count("TMPOMR"), 0) << "the data database's rows";
}
