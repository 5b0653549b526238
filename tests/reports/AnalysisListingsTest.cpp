/*
 * Runs listOverallPerformance and listAnswerKeys on a small score database and compares the row
 * order, the column names and selected cells, on SQLite and on PostgreSQL. SetUp opens the
 * database and fills in tests, subjects, candidates and scores; the answer key tests add their own
 * key rows through addKeyRow before they ask for a listing. The expected column names are worked
 * out from the tables as they stand in the database, so a column added to a table must turn up in
 * the listing as well. A name that several tables share is led by its table's letter.
 */
#include "reports/AnalysisListings.h"

#include "ScoreTestDatabase.h"

#include "core/Database.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

// Three candidates (one not registered), tests 11 and 12 with dates in the
// other order than their numbers, test 13 not ticked and test 14 without
// a T605TEST row.
class AnalysisListingsTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with a
        // database that did not open.
        db = std::make_unique<test::ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        db->addTest(11, "Term One", QDate(2026, 2, 10));
        db->addTest(12, "Term Two", QDate(2026, 1, 5));
        db->addTest(13, "Mock", QDate(2026, 3, 1));
        db->addSubject(1, "Algebra");
        db->addSubject(2, "Physics");
        db->addSubject(3, "Chemistry");
        // The maximum marks feed the EXMAX checks further down: 40 + 60 = 100 for test 11, and 50
        // for test 12, which has one subject.
        db->addTestSubject(11, 1, 40, 0);
        db->addTestSubject(11, 2, 60, 0);
        db->addTestSubject(12, 1, 50, 0);
        db->addTestSubject(13, 3, 30, 0);
        db->addScheme(5, "Bonus");
        db->addCandidate("201", "Ann Lee", "9-A", "Tom Lee");
        db->addCandidate("202", "Ben Ray", "9-B");
        db->addScore(11, 1, "201", 30);
        db->addScore(11, 1, "201", 4, 5); // a second scheme of the same subject
        db->addScore(11, 2, "201", 50);
        db->addScore(12, 1, "201", 45);
        db->addScore(13, 3, "201", 20);
        db->addScore(14, 1, "201", 5);
        db->addScore(11, 1, "202", 20);
        db->addScore(12, 1, "299", 10);
    }

    // "candidate/test/subject/scheme" of every row, in order.
    static QStringList keys(Recordset rs)
    {
        // The key is built from the columns of the score row (D) alone, so a row without a
        // registered candidate or without a test row still gets a complete key.
        QStringList out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(rs.text("D.STID"), rs.text("D.EXID"), rs.text("D.SUBID"), rs.text("D.QTYPEID"));
        return out;
    }

    static void expectUniqueColumnNames(const Recordset& rs)
    {
        // Names are compared in upper case because PostgreSQL folds unquoted names to lower case;
        // two names that differ only in case count as a duplicate.
        QSet<QString> seen;
        for (const QString& name : rs.fieldNames()) {
            EXPECT_FALSE(seen.contains(name.toUpper())) << name.toStdString();
            seen.insert(name.toUpper());
        }
    }

    std::unique_ptr<test::ScoreTestDatabase> db;
};

TEST_P(AnalysisListingsTest, OverallPerformanceListsScoreRowsByCandidateDateSubjectAndTest)
{
    // The order for candidate 201 is test 14 (no date), test 12 (5 January), test 11 (10
    // February), then by subject and scheme within test 11. By default SQLite sorts Null first and
    // PostgreSQL sorts it last, so the leading row of test 14 also shows that both engines give
    // the same order.
    const struct
    {
        // Subject 3 has a score in test 13 only, which is not selected, so {1, 3} gives the rows
        // of subject 1 alone.
        QList<qint64> subjects;
        QStringList expected;
    } cases[] = {
        // No ticked subject: every subject; the test without a date first.
        {{},
         {"201/14/1/0", "201/12/1/0", "201/11/1/0", "201/11/1/5", "201/11/2/0", "202/11/1/0", "299/12/1/0"}},
        {{2}, {"201/11/2/0"}},
        {{1, 3}, {"201/14/1/0", "201/12/1/0", "201/11/1/0", "201/11/1/5", "202/11/1/0", "299/12/1/0"}},
    };
    for (const auto& c : cases) {
        ResultSelection selection;
        selection.testIds = {11, 12, 14};
        selection.subjectIds = c.subjects;
        auto result = listOverallPerformance(db->conn, selection);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        EXPECT_EQ(keys(result->rows), c.expected) << c.subjects.size();
        EXPECT_FALSE(result->message);
    }
}

TEST_P(AnalysisListingsTest, OverallPerformanceRowsCarryTheirPartnersAndTheTestFigures)
{
    ResultSelection selection;
    selection.testIds = {11, 12};
    auto result = listOverallPerformance(db->conn, selection);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    Recordset rs = result->rows;
    expectUniqueColumnNames(rs);
    // Every column of the score row, the test, the subject, the candidate,
    // the scheme and the test subject, in that order, then the two figures.
    QStringList expected;
    // Counts how many of the six tables have each name. EXID is in D, T and SB and so becomes
    // D.EXID, T.EXID and SB.EXID, while MARK is in one table and stays as it is.
    QHash<QString, int> uses;
    const std::pair<const char*, const char*> tables[] = {{"D", "T601DATA"},   {"T", "T605TEST"},
                                                          {"S", "T000MASTER"}, {"ST", "T609STUDENT"},
                                                          {"Q", "T602QTYPE"},  {"SB", "T606SUBJECT"}};
    std::vector<QStringList> columns;
    for (const auto& [letter, table] : tables) {
        // WHERE 1=0 returns no rows but still the table's columns in their declared order.
        auto empty =
            database().openRecordset(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table), db->conn);
        ASSERT_TRUE(empty.ok());
        columns.push_back(empty->fieldNames());
        for (const QString& name : columns.back())
            ++uses[name.toUpper()];
    }
    // This has to be a second pass: whether a name gets a letter is known only once the columns of
    // all the tables have been counted.
    for (size_t t = 0; t < columns.size(); ++t)
        for (const QString& name : columns[t])
            expected << (uses[name.toUpper()] > 1 ? QLatin1String(tables[t].first) + '.' + name.toUpper()
                                                  : name.toUpper());
    expected << "EXMAX"
             << "QTCNT";
    QStringList names;
    for (const QString& name : rs.fieldNames())
        names << name.toUpper();
    EXPECT_EQ(names, expected);
    // These names are spelled out because the list above follows the schema: if a shared column
    // left one of its tables, that comparison could still pass while a template lost the name it
    // reads.
    for (const char* shared : {"D.ID", "D.EXID", "T.EXID", "SB.EXID", "D.STID", "ST.STID", "S.NAME",
                               "ST.NAME", "D.QTYPEID", "Q.QTYPEID", "D.SUBID", "SB.SUBID"})
        EXPECT_GE(rs.fieldIndex(shared), 0) << shared;

    // Scheme 5 occurs in one score row, Ann's second Algebra score in test 11, so the search
    // identifies that row.
    ASSERT_TRUE(rs.find(QStringLiteral("D.QTYPEID"), 5));
    EXPECT_EQ(rs.text("ST.NAME"), "Ann Lee");
    EXPECT_EQ(rs.text("FATHER"), "Tom Lee");
    EXPECT_EQ(rs.text("CLASS"), "9-A");
    EXPECT_EQ(rs.text("EXNAME"), "Term One");
    EXPECT_EQ(rs.text("S.NAME"), "Algebra");
    EXPECT_EQ(rs.text("MSTID"), "600");
    EXPECT_EQ(rs.text("QTYPE"), "Bonus");
    EXPECT_EQ(rs.text("Q.QTYPEID"), "5");
    EXPECT_EQ(rs.text("SB.SUBID"), "1");
    EXPECT_DOUBLE_EQ(rs.value("MARK").toDouble(), 4);
    EXPECT_DOUBLE_EQ(rs.value("MAXMK").toDouble(), 40);
    EXPECT_DOUBLE_EQ(rs.value("EXMAX").toDouble(), 100); // both subjects of test 11
    EXPECT_EQ(rs.value("QTCNT").toInt(), 2);             // two schemes of Algebra for Ann
    rs.moveFirst();
    // Ann's Physics score in test 11 is the only row of subject 2. It has a single scheme, so
    // QTCNT is 1 here against 2 for her Algebra.
    ASSERT_TRUE(rs.find(QStringLiteral("D.SUBID"), 2));
    EXPECT_EQ(rs.value("QTCNT").toInt(), 1);
    // The candidate who is not registered keeps the row, without a name.
    rs.moveFirst();
    ASSERT_TRUE(rs.find(QStringLiteral("D.STID"), QStringLiteral("299")));
    EXPECT_TRUE(rs.isNull("ST.NAME"));
    EXPECT_TRUE(rs.isNull("ST.STID"));
    EXPECT_DOUBLE_EQ(rs.value("EXMAX").toDouble(), 50);
    EXPECT_EQ(rs.text("EXNAME"), "Term Two");
}

// A key row of a test: header or question, subject, tag and scheme.
void addKeyRow(test::ScoreTestDatabase& db, qint64 test, const QString& block, const QVariant& key,
               qint64 subject, qint64 tag, qint64 scheme)
{
    // The values are bound in the order of the columns, scheme before tag, while the function
    // takes the tag before the scheme. No ID is passed, so the order of the calls is what sets the
    // key row order.
    db.exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, SUBID, QTYPEID, "
                           "BLOCKTYPE, TAGID) VALUES (?, 231, ?, ?, ?, ?, 0, ?)"),
            {test, block, key, subject, scheme, tag});
}

TEST_P(AnalysisListingsTest, AnswerKeysListEveryKeyRowInKeyRowOrderWithItsNames)
{
    // Topic tags and subjects live in the same table, told apart by MSTID: 603 for this tag, 600
    // for the subjects.
    db->exec(
        QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (7, 'Kinematics', 603, 0)"));
    // The rows of tests 12 and 11 are added alternately, so a listing sorted by test or by
    // question would not match the expected order 12, 11, 11, 12, 11.
    addKeyRow(*db, 12, "Info", {}, 0, 0, 0);
    addKeyRow(*db, 11, "Info", {}, 0, 0, 0);
    addKeyRow(*db, 11, "1", "A", 1, 7, 5);
    addKeyRow(*db, 12, "1", "D", 1, 0, 0);
    addKeyRow(*db, 11, "2", "BC", 2, 0, 0);
    // Test 13 is not asked for, so its key row must not appear; it would also be a second row with
    // the answer A.
    addKeyRow(*db, 13, "1", "A", 3, 0, 0);

    auto result = listAnswerKeys(db->conn, {11, 12, 15}); // 15 has no key
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    Recordset rs = result->rows;
    expectUniqueColumnNames(rs);
    QStringList rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        rows << QStringLiteral("%1:%2=%3|%4|%5|%6")
                    .arg(rs.text("A.EXID"), rs.text("BLOCKID"), rs.text("BASICANS"), rs.text("S.NAME"),
                         rs.text("G.NAME"), rs.text("EXNAME"));
    // The header rows have subject 0 and tag 0, which match no master row: they stay in the
    // listing with empty names.
    EXPECT_EQ(rows.join('\n').toStdString(),
              QStringList({"12:Info=|||Term Two", "11:Info=|||Term One", "11:1=A|Algebra|Kinematics|Term One",
                           "12:1=D|Algebra||Term Two", "11:2=BC|Physics||Term One"})
                  .join('\n')
                  .toStdString());
    rs.moveFirst();
    ASSERT_TRUE(rs.find(QStringLiteral("BASICANS"), QStringLiteral("A")));
    EXPECT_EQ(rs.text("QTYPE"), "Bonus");
    EXPECT_DOUBLE_EQ(rs.value("MAXMK").toDouble(), 40);
    // Each partner's own columns, also those the shipped template does not print.
    EXPECT_EQ(rs.text("S.MSTID"), "600");
    // S and G read the same table; 600 against 603 shows that each has its own row of it.
    EXPECT_EQ(rs.text("G.MSTID"), "603");
    EXPECT_EQ(rs.text("G.ID"), "7");
    EXPECT_EQ(rs.text("S.ID"), "1");
    EXPECT_EQ(rs.text("T.EXID"), "11");
    EXPECT_EQ(rs.text("SB.EXID"), "11");
    EXPECT_EQ(rs.text("SB.SUBID"), "1");
    EXPECT_EQ(rs.text("Q.QTYPEID"), "5");
    EXPECT_EQ(rs.text("A.QTYPEID"), "5");
    // The names of the subject and the tag come as S.NAME and G.NAME, not under names of their
    // own.
    EXPECT_EQ(rs.fieldIndex("SUBNM"), -1);
    EXPECT_EQ(rs.fieldIndex("TAGNM"), -1);

    // A test without a key gives an open recordset with no rows, not an error.
    auto none = listAnswerKeys(db->conn, {15});
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->rows.isOpen());
    EXPECT_EQ(none->rows.recordCount(), 0);
    for (const char* column :
         {"A.ID", "A.EXID", "BLOCKID", "BASICANS", "S.NAME", "G.NAME", "QTYPE", "EXNAME"})
        EXPECT_GE(none->rows.fieldIndex(column), 0) << column; // the template still finds its columns
}

// Every column of the key row, the test, the subject, the topic tag, the
// marking scheme and the test subject, in that order, each table's columns
// in their own order; a name two tables share is led by the table's letter.
TEST_P(AnalysisListingsTest, AnswerKeysCarryEveryColumnOfTheirSixTables)
{
    // One key row is enough, since the column names do not depend on the number of rows.
    addKeyRow(*db, 11, "1", "A", 1, 0, 5);
    auto result = listAnswerKeys(db->conn, {11});
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    const QStringList names = result->rows.fieldNames();

    // T000MASTER is listed twice, as S and as G, so each of its names counts at least two uses and
    // always takes a letter.
    const struct
    {
        const char* letter;
        const char* table;
    } tables[] = {{"A", "T603ANSWER"}, {"T", "T605TEST"},  {"S", "T000MASTER"},
                  {"G", "T000MASTER"}, {"Q", "T602QTYPE"}, {"SB", "T606SUBJECT"}};
    QList<QStringList> declared;
    QHash<QString, int> uses;
    for (const auto& t : tables) {
        auto rs = Recordset::open(db->conn, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(t.table));
        ASSERT_TRUE(rs.ok());
        QStringList columns;
        for (const QString& n : rs->fieldNames())
            columns << n.toUpper();
        // Without this check a table that reported no columns would drop out of both sides of the
        // comparison unnoticed.
        ASSERT_FALSE(columns.isEmpty()) << t.table;
        for (const QString& n : columns)
            ++uses[n];
        declared << columns;
    }
    QStringList expected;
    for (qsizetype i = 0; i < declared.size(); ++i)
        for (const QString& n : declared[i])
            expected << (uses[n] > 1 ? QStringLiteral("%1.%2").arg(tables[i].letter, n) : n);
    QStringList got;
    for (const QString& n : names)
        got << n.toUpper();
    EXPECT_EQ(got.join(' ').toStdString(), expected.join(' ').toStdString());
    // The names the shared ones take, as the templates read them.
    for (const char* column : {"A.ID", "A.EXID", "A.SUBID", "A.QTYPEID", "T.EXID", "S.ID", "S.NAME",
                               "S.MSTID", "G.ID", "G.NAME", "Q.QTYPEID", "SB.EXID", "SB.SUBID"})
        EXPECT_TRUE(got.contains(QLatin1String(column))) << column;
    for (const char* column : {"BLOCKID", "BASICANS", "EXNAME", "EXDT", "QTYPE", "MAXMK"})
        EXPECT_TRUE(got.contains(QLatin1String(column))) << column;
    // The test's date comes as a date, as the listings of the other kinds give it.
    Recordset rs = result->rows;
    rs.moveFirst();
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("EXDT").toDate(), QDate(2026, 2, 10));
}

INSTANTIATE_TEST_SUITE_P(Engines, AnalysisListingsTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres), [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique within the suite.
                             return info.param == SqlEngine::Sqlite ? std::string("Sqlite")
                                                                    : std::string("Postgres");
                         });

} // namespace
} // namespace vendrel::reports
