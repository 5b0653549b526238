// The marking statements on the server engine: schemes, tagging, option
// marks and maximum marks over the server's form of the tables.

#include "marking/MarkingSchemeStore.h"
#include "marking/MaximumMarks.h"
#include "marking/OptionMarks.h"
#include "marking/QuestionTagging.h"
#include "schema/server/ServerTables.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

// Carries one marking scheme through a server database in a single pass: it is stored, given to a
// question, overwritten by a copy from a second test, counted into the maximum marks and followed
// by option marks. The steps share the connection and its rows, and later checks rest on what
// earlier steps wrote, so their order matters. The two helpers run plain SQL to set up rows and
// read single values back.
void run(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    // A failed ASSERT returns from this helper only; the calling test records the failure and goes
    // on.
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant scalar(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    // No row gives an invalid QVariant, which toInt() turns into 0.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

TEST(ServerMarking, SchemesTaggingOptionMarksAndMaximumMarksWorkOnTheServer)
{
    VENDREL_REQUIRE_PG();
    test::EngineDatabase server(SqlEngine::Postgres);
    ASSERT_TRUE(server.conn.isOpen()) << server.error.toStdString();
    const Connection& db = server.conn;
    for (const char* table : {"T000MASTER", "T602QTYPE", "T603ANSWER", "T605TEST", "T606SUBJECT"})
        ASSERT_TRUE(schema::createServerTable(QString::fromLatin1(table), db, {}));
    run(db, "CREATE TABLE T601DATA (ID BIGINT PRIMARY KEY, EXID BIGINT, SUBID BIGINT, STID TEXT, MARK FLOAT, "
            "QTYPEID BIGINT)");
    run(db, "CREATE TABLE QVALUE (ID BIGINT PRIMARY KEY, TESTID BIGINT, SUBID BIGINT, QNO BIGINT, OPT TEXT, "
            "OPTMARK TEXT)");
    run(db, "INSERT INTO T602QTYPE (QTYPEID, QTYPE) VALUES (0, 'BASIC_0')");
    // This row names scheme 3, which the scheme table lacks. The new scheme is therefore expected
    // to get 4, not 1.
    run(db, "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1, 10, 1, 'S', 0, 3)");

    SchemeEntry entry;
    entry.baseName = QStringLiteral("SECTION A");
    entry.method = EvaluationMethod::AllRightNeeded;
    entry.markTexts = {"4", "1", "0", "", "", ""};
    Result<qint64> id = writeScheme(db, entry);
    ASSERT_TRUE(id) << id.error().description.toStdString();
    EXPECT_EQ(*id, 4);
    // The entry now clashes with its own stored row. A failed lookup falls back to None and so
    // fails the check too.
    EXPECT_EQ(findNameClash(db, entry).valueOr(NameClash::None), NameClash::OtherScheme);

    run(db, "INSERT INTO T605TEST (EXID, EXTYPE, EXDT, EXNAME) VALUES (10, '', CURRENT_DATE, 'T'), "
            "(20, '', CURRENT_DATE, 'S')");
    run(db, "INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (10, 1, 3, 1)");
    // Both tests get a header row and three questions on sheet 231, so the copy finds equal
    // layouts and pairs question with question. Only question 2 of test 20 carries the new scheme.
    for (qint64 test : {10, 20}) {
        run(db,
            "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, HOR, SUBID, QTYPEID, BLOCKTYPE) "
            "VALUES (?, 231, 'Info1', 1, 0, 0, 7)",
            {test});
        for (int q = 1; q <= 3; ++q)
            run(db,
                "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, HOR, SUBID, QTYPEID, BLOCKTYPE) "
                "VALUES (?, 231, ?, 2, 1, ?, 0)",
                {test, QString::number(q), test == 20 && q == 2 ? *id : 0});
    }
    auto listed = listQuestions(db, 10, TagKind::Scheme, QuestionKind::Options);
    ASSERT_TRUE(listed) << listed.error().description.toStdString();
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ(listed->front().text, "Q. 1 ( BASIC_0 )");
    // Question 1 gets the scheme before the copy, so the count of 1 below also proves that the
    // copy overwrites with scheme 0.
    ASSERT_TRUE(giveTag(db, 10, TagKind::Scheme, *id, {listed->front().rowId}));
    Result<CopyResult> copied = copyTagging(db, 10, 20, TagKind::Scheme);
    ASSERT_TRUE(copied) << copied.error().description.toStdString();
    EXPECT_EQ(copied->outcome, CopyOutcome::Copied);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND QTYPEID=?", {*id}).toInt(), 1);
    EXPECT_EQ(scalar(db, "SELECT BLOCKID FROM T603ANSWER WHERE EXID=10 AND QTYPEID=?", {*id}).toString(),
              "2");

    ASSERT_TRUE(calculateMaximumMarks(db, 10));
    // The copy gave question 1 the basic scheme back (full mark 0 here) and question 2 the new one.
    EXPECT_DOUBLE_EQ(scalar(db, "SELECT MAXMK FROM T606SUBJECT WHERE EXID=10").toDouble(), 4);

    // Marks option B of questions 1 and 3 with 0.5.
    AddMarkRequest add{QuestionChoice::List, {}, {}, {}, "1,3", "B", "0.5"};
    ASSERT_TRUE(addOptionMark(db, 10, add));
    auto grid = loadOptionMarkGrid(db, 10);
    ASSERT_TRUE(grid) << grid.error().description.toStdString();
    // Three questions of two options (HOR 2) make six cells; index 1 is question 1, option B.
    ASSERT_EQ(grid->size(), 6u);
    EXPECT_EQ(grid->at(1).mark, 0.5);
    (*grid)[0].mark = 2;
    ASSERT_TRUE(saveOptionMarks(db, 10, *grid));
    // Three of the six cells hold a mark: 1A with 2, 1B and 3B with 0.5. Cells without a mark
    // leave no row.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 3);
}
