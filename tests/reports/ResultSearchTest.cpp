/*
 * Checks searchScores, which fills the work table TMPOMR with marks, totals, averages and ranks
 * for the chosen tests and subjects and returns the selected rows. A test stores scores in a
 * ScoreTestDatabase, sets the search options, runs the search and reads TMPOMR back through
 * workRows on the same connection. The table outlives a search, and several tests rely on that to
 * show that a refused, failed or stopped search leaves the earlier rows alone. The fixture's tests
 * run on both SQLite and Postgres; the last group calls small helper functions without a database.
 */
#include "reports/ResultSearch.h"

#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "platform/ProgramSettingIds.h"
#include "reports/ScoreWorkTable.h"
#include "support/EngineConnection.h"

#include <QDate>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace vendrel::reports {
namespace {

using test::ScoreTestDatabase;

// A row of the work table by upper-case column name.
using WorkRow = std::map<QString, QVariant>;

// Reads the work table that the given connection sees, in a fixed order so that both engines give
// the same sequence. The condition is inserted as it stands and has to bring its own WHERE. A
// failed query is recorded as a test failure and yields no rows, so callers check the size before
// they use an index.
std::vector<WorkRow> workRows(const Connection& db, const QString& where = {})
{
    std::vector<WorkRow> rows;
    auto rs =
        database().query(QStringLiteral("SELECT * FROM TMPOMR %1 ORDER BY STID, EXID, QTYPE").arg(where), db);
    if (!rs) {
        ADD_FAILURE() << rs.error().description.toStdString();
        return rows;
    }
    for (; !rs->eof(); rs->moveNext()) {
        WorkRow r;
        // Postgres folds unquoted column names to lower case; upper-casing them here lets the
        // tests use one spelling for both engines.
        for (int i = 0; i < rs->fieldCount(); ++i)
            r[rs->fieldName(i).toUpper()] = rs->value(i);
        rows.push_back(r);
    }
    return rows;
}

// Finds a candidate's row for a test, or null when there is none. Without a scheme the first match
// wins, and since workRows sorts by QTYPE that is the scheme that sorts lowest. The pointer leads
// into the vector passed in, so that vector has to stay alive and unchanged while the result is
// used.
const WorkRow* rowOf(const std::vector<WorkRow>& rows, const QString& candidate, qint64 test,
                     const QString& scheme = {})
{
    for (const WorkRow& r : rows)
        if (r.at("STID").toString() == candidate && r.at("EXID").toLongLong() == test &&
            (scheme.isEmpty() || r.at("QTYPE").toString() == scheme))
            return &r;
    return nullptr;
}

// The (candidate, test) pairs of a result set.
QSet<QString> pairsOf(Recordset rs)
{
    // As a set it shows which pairs came back but neither their order nor how often; "101/1"
    // stands for candidate 101 in test 1.
    QSet<QString> pairs;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        pairs.insert(rs.text(QStringLiteral("STID")) + QLatin1Char('/') + rs.text(QStringLiteral("EXID")));
    return pairs;
}

// Opens a fresh score database for the engine given as the test parameter. If the connection
// cannot be opened, the assertion in SetUp keeps the test body from running.
class ResultSearchTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
    }

    // Runs a search that is expected to work and turns an error into a test failure with its text.
    // Outcomes such as NoRecords or NoSubjectSelected are not errors and pass through. Tests that
    // expect an error, another connection or progress calls use searchScores directly.
    ScoreSearchResult search(const ScoreSearchOptions& o)
    {
        NoProgress none;
        auto r = searchScores(db->conn, o, none);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().description.toStdString());
        return r.ok() ? *r : ScoreSearchResult{};
    }

    // Sets the ticked tests and subjects and leaves every other option at its default.
    static ScoreSearchOptions options(QList<qint64> tests, QList<qint64> subjects)
    {
        ScoreSearchOptions o;
        o.selection.testIds = tests;
        o.selection.subjectIds = subjects;
        return o;
    }

    std::unique_ptr<ScoreTestDatabase> db;
};

// A has 40 and 30 in two tests, B has 35 in the first alone, so the table gets three rows: none is
// made for B in test 2. The total of 70 and final rank 1 are repeated on both of A's rows, while
// the rank within a test is worked out separately for each test.
TEST_P(ResultSearchTest, TotalsOverTwoTestsAndTheFinalRank)
{
    db->addSubject(1, QStringLiteral("MATHS"));
    db->addTest(1, QStringLiteral("FIRST"));
    db->addTest(2, QStringLiteral("SECOND"));
    db->addScore(1, 1, QStringLiteral("A"), 40);
    db->addScore(2, 1, QStringLiteral("A"), 30);
    db->addScore(1, 1, QStringLiteral("B"), 35);

    const ScoreSearchResult r = search(options({1, 2}, {1}));
    EXPECT_EQ(r.outcome, ScoreSearchResult::Outcome::Completed);
    EXPECT_EQ(r.rows.recordCount(), 3);
    // The number in brackets counts rows, not candidates: there are two candidates but three rows.
    EXPECT_EQ(r.progressText(false), QStringLiteral("SEARCH COMPLETE [3]"));

    const auto rows = workRows(db->conn);
    ASSERT_EQ(rows.size(), 3u);
    const WorkRow* a1 = rowOf(rows, "A", 1);
    const WorkRow* a2 = rowOf(rows, "A", 2);
    const WorkRow* b1 = rowOf(rows, "B", 1);
    ASSERT_TRUE(a1 && a2 && b1);
    EXPECT_EQ(a1->at("EXMK").toDouble(), 40);
    EXPECT_EQ(a2->at("EXMK").toDouble(), 30);
    EXPECT_EQ(a1->at("ALLEXMK").toDouble(), 70);
    EXPECT_EQ(a2->at("ALLEXMK").toDouble(), 70);
    EXPECT_EQ(b1->at("ALLEXMK").toDouble(), 35);
    // ALLEXCOUNT counts the candidates of the whole search, 2 on every row, while EXSTCOUNT below
    // counts those of the row's own test, 2 for the first and 1 for the second.
    for (const WorkRow& row : rows)
        EXPECT_EQ(row.at("ALLEXCOUNT").toInt(), 2);
    EXPECT_EQ(a1->at("EXSTCOUNT").toInt(), 2);
    EXPECT_EQ(a2->at("EXSTCOUNT").toInt(), 1);
    EXPECT_EQ(a1->at("FINRNK").toInt(), 1);
    EXPECT_EQ(a2->at("FINRNK").toInt(), 1);
    EXPECT_EQ(b1->at("FINRNK").toInt(), 2);
    EXPECT_EQ(a1->at("EXRNK").toInt(), 1);
    EXPECT_EQ(b1->at("EXRNK").toInt(), 2);
    EXPECT_EQ(a2->at("EXRNK").toInt(), 1);
    // Test 1 statistics over A (40) and B (35); positions 2 to 5 stay 0.
    EXPECT_EQ(a1->at("S1GMAX").toDouble(), 40);
    EXPECT_EQ(b1->at("S1GMIN").toDouble(), 35);
    EXPECT_DOUBLE_EQ(b1->at("S1AVG").toDouble(), 37.5);
    // With a single subject the average of the test equals that of the subject, (40 + 35) / 2.
    EXPECT_DOUBLE_EQ(b1->at("EXAVG").toDouble(), 37.5);
    EXPECT_EQ(a1->at("S2MK").toDouble(), 0);
    EXPECT_EQ(a1->at("S3GMAX").toDouble(), 0);
    // No group ranks were asked for.
    EXPECT_TRUE(a1->at("CLASSEXRNK").isNull());
    EXPECT_TRUE(a1->at("CLASSRNK").isNull());
}

// The totals are 90 for A, 85 for both B and C, and 80 for D. Setting "0" gives the next free
// number after a tie, so D is third; setting "1" skips as many places as there were tied
// candidates, so D is fourth.
TEST_P(ResultSearchTest, RankingPatternSettingDecidesTheRankAfterATie)
{
    db->addSubject(1, QStringLiteral("MATHS"));
    db->addSubject(2, QStringLiteral("SCIENCE"));
    db->addTest(1, QStringLiteral("ONE"));
    // C and B tie on 85 with different subject marks.
    const struct
    {
        const char* id;
        double first, second;
    } marks[] = {{"A", 50, 40}, {"C", 45, 40}, {"B", 40, 45}, {"D", 40, 40}};
    for (const auto& m : marks) {
        db->addScore(1, 1, QString::fromLatin1(m.id), m.first);
        db->addScore(1, 2, QString::fromLatin1(m.id), m.second);
    }
    const struct
    {
        const char* setting;
        std::map<QString, int> ranks;
    } cases[] = {{"0", {{"A", 1}, {"B", 2}, {"C", 2}, {"D", 3}}},
                 {"1", {{"A", 1}, {"B", 2}, {"C", 2}, {"D", 4}}}};
    for (const auto& c : cases) {
        db->setSetting(settings::RankingPattern, QString::fromLatin1(c.setting));
        // The search takes its pattern from the options and not from the stored setting, so the
        // caller has to read the setting and pass it on.
        auto pattern = readRankPattern(db->conn);
        ASSERT_TRUE(pattern.ok());
        ScoreSearchOptions o = options({1}, {1, 2});
        o.rankPattern = *pattern;
        search(o);
        std::map<QString, int> ranks;
        for (const WorkRow& r : workRows(db->conn))
            ranks[r.at("STID").toString()] = r.at("EXRNK").toInt();
        EXPECT_EQ(ranks, c.ranks) << "setting 29 = " << c.setting;
    }
}

TEST_P(ResultSearchTest, ManyCandidatesAreAllWrittenAndRanked)
{
    // More rows than one statement writes on the server; five candidates share each total.
    constexpr int Count = 250;
    db->addSubject(1, QStringLiteral("MATHS"));
    db->addTest(1, QStringLiteral("ONE"));
    // The marks run from 0 to 49 and repeat, so 250 candidates give 50 totals shared by five each.
    // IDs are padded to three digits, as in C007.
    for (int i = 0; i < Count; ++i)
        db->addScore(1, 1, QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), i % 50);
    for (RankPattern pattern : {RankPattern::Regular, RankPattern::Skipped}) {
        ScoreSearchOptions o = options({1}, {1});
        o.rankPattern = pattern;
        const ScoreSearchResult r = search(o);
        EXPECT_EQ(r.rows.recordCount(), Count);
        const auto rows = workRows(db->conn);
        ASSERT_EQ(rows.size(), size_t(Count));
        QSet<QString> seen;
        for (const WorkRow& row : rows) {
            const int total = int(row.at("EXMK").toDouble());
            // The regular pattern numbers the totals: 49 gets rank 1 and 0 gets rank 50. The
            // skipped pattern counts the candidates ahead: 49 gets 1, 48 gets (49 - 48) * 5 + 1 =
            // 6, and 0 gets 246.
            const int expected = pattern == RankPattern::Regular ? 50 - total : (49 - total) * 5 + 1;
            EXPECT_EQ(row.at("EXRNK").toInt(), expected) << row.at("STID").toString().toStdString();
            EXPECT_EQ(row.at("EXSTCOUNT").toInt(), Count);
            seen.insert(row.at("STID").toString());
        }
        // The set catches a candidate written twice in place of another, which the row count alone
        // would miss.
        EXPECT_EQ(seen.size(), Count);
    }
}

// A ticked subject's position, 1 to 5, follows the ascending order of the subject IDs. Neither the
// order in which the subjects were ticked nor their names matter, and two subjects called MATHS
// must keep separate columns.
TEST_P(ResultSearchTest, SubjectsTakeTheirPositionsByIdWhateverTheirNames)
{
    db->addSubject(1, QStringLiteral("ENGLISH"));
    db->addSubject(2, QStringLiteral("PHYSICS, PART 1"));
    db->addSubject(3, QStringLiteral("MATHS"));
    db->addSubject(4, QStringLiteral("MATHS")); // a second subject of the same name
    db->addSubject(5, QStringLiteral("MUSIC")); // not ticked
    // The quotes in the name have to reach the table unchanged, and the number in the brackets
    // becomes the duration, 45.
    db->addTest(10, QStringLiteral("O'BRIEN'S QUIZ [45 MIN]"), QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    db->addTest(20, QStringLiteral("FINAL"));
    db->addTestSubject(10, 3, 50, 10, QStringLiteral("ALGEBRA 'BASICS'"));
    db->addTestSubject(10, 1, 40, 8);
    db->addTestSubject(20, 1, 30, 6);
    db->addTestSubject(20, 2, 20, 4);
    db->addTestSubject(20, 4, 10, 2);
    db->addTestSubject(20, 5, 99, 9);
    db->addScore(10, 3, QStringLiteral("S1"), 33);
    db->addScore(10, 1, QStringLiteral("S1"), 11);
    db->addScore(20, 1, QStringLiteral("S1"), 21);
    db->addScore(20, 2, QStringLiteral("S1"), 22);
    db->addScore(20, 4, QStringLiteral("S1"), 24);
    db->addScore(20, 5, QStringLiteral("S1"), 99); // subject not ticked: left out

    // The subject IDs are passed as 4, 3, 1, 2 so that positions taken from this order would give
    // wrong names and marks.
    search(options({10, 20}, {4, 3, 1, 2}));
    const auto rows = workRows(db->conn);
    ASSERT_EQ(rows.size(), 2u);
    for (const WorkRow& r : rows) {
        // The names belong to the search and not to a test, so both rows carry all four, even for
        // subjects their own test lacks. The fifth position is free and stays null.
        EXPECT_EQ(r.at("S1NM").toString(), QStringLiteral("ENGLISH"));
        EXPECT_EQ(r.at("S2NM").toString(), QStringLiteral("PHYSICS, PART 1"));
        EXPECT_EQ(r.at("S3NM").toString(), QStringLiteral("MATHS"));
        EXPECT_EQ(r.at("S4NM").toString(), QStringLiteral("MATHS"));
        EXPECT_TRUE(r.at("S5NM").isNull());
    }
    const WorkRow* t10 = rowOf(rows, "S1", 10);
    const WorkRow* t20 = rowOf(rows, "S1", 20);
    ASSERT_TRUE(t10 && t20);
    EXPECT_EQ(t10->at("EXNM").toString(), QStringLiteral("O'BRIEN'S QUIZ [45 MIN]"));
    EXPECT_EQ(t10->at("DURATION").toDouble(), 45);
    EXPECT_EQ(t10->at("EXDT").toDate(), QDate(2026, 3, 14));
    EXPECT_EQ(t20->at("DURATION").toDouble(), 0);
    // Marks by position: English 1, Physics 2, Maths 3, the second Maths 4.
    EXPECT_EQ(t10->at("QS1MK").toDouble(), 11);
    EXPECT_EQ(t10->at("QS3MK").toDouble(), 33);
    // A subject without a score leaves a mark of 0, unlike the limits and topics checked further
    // down, which stay null where the test does not have the subject.
    EXPECT_EQ(t10->at("QS2MK").toDouble(), 0);
    EXPECT_EQ(t20->at("QS1MK").toDouble(), 21);
    EXPECT_EQ(t20->at("QS2MK").toDouble(), 22);
    EXPECT_EQ(t20->at("QS4MK").toDouble(), 24);
    EXPECT_EQ(t20->at("QS3MK").toDouble(), 0);
    // 21 + 22 + 24 = 67; the 99 of the unticked subject must not be added. Test 10 has 11 + 33 =
    // 44, which makes the total over both tests 111.
    EXPECT_EQ(t20->at("EXMK").toDouble(), 67);
    EXPECT_EQ(t10->at("ALLEXMK").toDouble(), 111);
    // Each test's limits only at its own ticked subjects' positions.
    EXPECT_EQ(t10->at("S1MAX").toDouble(), 40);
    EXPECT_EQ(t10->at("S3MAX").toDouble(), 50);
    EXPECT_EQ(t10->at("S3MIN").toDouble(), 10);
    EXPECT_EQ(t10->at("TOPIC3").toString(), QStringLiteral("ALGEBRA 'BASICS'"));
    EXPECT_TRUE(t10->at("S2MAX").isNull());
    EXPECT_TRUE(t10->at("S2MIN").isNull());
    EXPECT_TRUE(t10->at("TOPIC2").isNull());
    EXPECT_TRUE(t10->at("S4MAX").isNull());
    EXPECT_EQ(t20->at("S2MAX").toDouble(), 20);
    EXPECT_EQ(t20->at("S4MAX").toDouble(), 10);
    EXPECT_TRUE(t20->at("S3MAX").isNull());
    EXPECT_TRUE(t20->at("S5MAX").isNull());
}

// X is marked under two schemes, 30 and 10, and gets a row for each. QS1MK holds the marks of the
// row's own scheme, while S1MK, EXMK and ALLEXMK hold the sum of 40 on both rows, and so the two
// rows share rank 1.
TEST_P(ResultSearchTest, CandidateScoredWithTwoSchemesHasTwoRowsAndCountsTwiceInTheMean)
{
    db->addSubject(1, QStringLiteral("MATHS"));
    db->addTest(1, QStringLiteral("ONE"));
    db->addScheme(7, QStringLiteral(" ESSAY "));
    ScoreTestDatabase::Score basic;
    basic.candidate = QStringLiteral("X");
    basic.marks = 30;
    basic.right = 6;
    basic.wrong = 2;
    basic.left = 1;
    basic.cancelled = 1;
    basic.rightList = QStringLiteral("1,2,5");
    basic.wrongList = QStringLiteral("3,4");
    basic.leftList = QStringLiteral("9");
    // A null list must stay null in the work table. The other lists gain a letter in front, so
    // "1,2,5" is stored as "R: 1,2,5".
    basic.cancelledList = QVariant(); // no list
    db->addScore(basic);
    db->addScore(1, 1, QStringLiteral("X"), 10, 7);
    db->addScore(1, 1, QStringLiteral("Y"), 20);

    search(options({1}, {1}));
    const auto rows = workRows(db->conn);
    ASSERT_EQ(rows.size(), 3u);
    // The basic scheme appears as BASIC_0, whereas a named scheme keeps its name with the blanks
    // around it.
    const WorkRow* xBasic = rowOf(rows, "X", 1, QStringLiteral("BASIC_0"));
    const WorkRow* xEssay = rowOf(rows, "X", 1, QStringLiteral(" ESSAY "));
    const WorkRow* y = rowOf(rows, "Y", 1);
    ASSERT_TRUE(xBasic && xEssay && y);
    EXPECT_EQ(xBasic->at("QS1MK").toDouble(), 30);
    EXPECT_EQ(xEssay->at("QS1MK").toDouble(), 10);
    for (const WorkRow* r : {xBasic, xEssay}) {
        EXPECT_EQ(r->at("S1MK").toDouble(), 40);
        EXPECT_EQ(r->at("EXMK").toDouble(), 40);
        EXPECT_EQ(r->at("ALLEXMK").toDouble(), 40);
        EXPECT_EQ(r->at("EXRNK").toInt(), 1);
    }
    EXPECT_EQ(y->at("EXRNK").toInt(), 2);
    // Two candidates are counted although the test has three rows: the count goes by candidate,
    // the mean below by row.
    EXPECT_EQ(y->at("EXSTCOUNT").toInt(), 2);
    // Mean over the test's rows 40, 40 and 20: X counts once per scheme.
    EXPECT_DOUBLE_EQ(y->at("S1AVG").toDouble(), 100.0 / 3);
    EXPECT_DOUBLE_EQ(y->at("EXAVG").toDouble(), 100.0 / 3);
    // Highest and lowest are taken from the summed marks, 40 and 20, and not from the 10 or 30 of
    // a single scheme.
    EXPECT_EQ(y->at("EXGMAX").toDouble(), 40);
    EXPECT_EQ(y->at("EXGMIN").toDouble(), 20);
    // Counts and question lists of the basic scheme's row.
    EXPECT_EQ(xBasic->at("QS1COR").toInt(), 6);
    EXPECT_EQ(xBasic->at("QS1INC").toInt(), 2);
    EXPECT_EQ(xBasic->at("QS1UNA").toInt(), 1);
    EXPECT_EQ(xBasic->at("QS1CAN").toInt(), 1);
    EXPECT_EQ(xBasic->at("QS1CORIDS").toString(), QStringLiteral("R: 1,2,5"));
    EXPECT_EQ(xBasic->at("QS1INCORIDS").toString(), QStringLiteral("W: 3,4"));
    EXPECT_EQ(xBasic->at("QS1LEFTIDS").toString(), QStringLiteral("L: 9"));
    EXPECT_TRUE(xBasic->at("QS1CANC").isNull());
    EXPECT_TRUE(xEssay->at("QS1CORIDS").isNull());

    // The rank list: X's two scheme rows share rank 1 and count once, so Y
    // follows at 2 under either pattern.
    for (RankPattern pattern : {RankPattern::Regular, RankPattern::Skipped}) {
        ScoreSearchOptions o = options({1}, {1});
        o.rankPattern = pattern;
        search(o);
        std::map<QString, QList<int>> ranks;
        for (const WorkRow& r : workRows(db->conn))
            ranks[r.at("STID").toString()] << r.at("EXRNK").toInt();
        // If X's rows counted as two candidates, the skipped pattern would put Y at 3.
        const std::map<QString, QList<int>> expected{{"X", {1, 1}}, {"Y", {2}}};
        EXPECT_EQ(ranks, expected) << int(pattern);
    }
}

// Candidates 101 to 104 in tests 1 and 2; 104 is not on the candidate list.
void addFilterFixture(ScoreTestDatabase& db)
{
    // Each candidate scores 10 in test 1 and 20 in test 2, eight score rows in all. 101 belongs to
    // group X'Y, 102 and 103 to group B. The equal marks keep the attention on who is selected,
    // since ranks play no part here.
    db.addSubject(1, QStringLiteral("MATHS"));
    db.addTest(1, QStringLiteral("ONE"));
    db.addTest(2, QStringLiteral("TWO"));
    db.addCandidate(QStringLiteral("101"), QStringLiteral("D'SOUZA"), QStringLiteral("X'Y"),
                    QStringLiteral("F"), QStringLiteral("555"));
    // The father's name is the four-letter text NULL, which has to remain distinct from a missing
    // value.
    db.addCandidate(QStringLiteral("102"), QStringLiteral("LEE \"JR\" \\ {II}, NULL"), QStringLiteral("B"),
                    QStringLiteral("NULL"));
    db.addCandidate(QStringLiteral("103"), QStringLiteral("KIM"), QStringLiteral("B"));
    for (const char* id : {"101", "102", "103", "104"}) {
        db.addScore(1, 1, QString::fromLatin1(id), 10);
        db.addScore(2, 1, QString::fromLatin1(id), 20);
    }
}

TEST_P(ResultSearchTest, EachFilterSelectsExactlyItsCandidates)
{
    addFilterFixture(*db);
    // Typed IDs lose their quotes and blanks, and empty parts are dropped. Typed IDs and groups
    // narrow each other: 101 and 103 were typed, group B holds 102 and 103, so 103 alone remains.
    // Candidate 104 is on no list, yet can still be found by a typed ID.
    const struct
    {
        const char* what;
        QList<qint64> tests;
        QStringList groups;
        QString typed;
        QSet<QString> expected;
    } cases[] = {
        {"one test", {1}, {}, {}, {"101/1", "102/1", "103/1", "104/1"}},
        {"a group", {1, 2}, {QStringLiteral("B")}, {}, {"102/1", "102/2", "103/1", "103/2"}},
        {"a group whose name holds a quote", {2}, {QStringLiteral("X'Y")}, {}, {"101/2"}},
        {"typed candidate IDs",
         {1, 2},
         {},
         QStringLiteral("101, 102,,103"),
         {"101/1", "101/2", "102/1", "102/2", "103/1", "103/2"}},
        {"typed ID in quotes", {2}, {}, QStringLiteral("'104'"), {"104/2"}},
        {"typed IDs and a group", {1}, {QStringLiteral("B")}, QStringLiteral("101,103"), {"103/1"}},
    };
    for (const auto& c : cases) {
        ScoreSearchOptions o = options(c.tests, {1});
        o.selection.groupNames = c.groups;
        o.selection.typedCandidateIds = c.typed;
        const ScoreSearchResult r = search(o);
        EXPECT_EQ(r.outcome, ScoreSearchResult::Outcome::Completed) << c.what;
        EXPECT_EQ(pairsOf(r.rows), c.expected) << c.what;
    }
    // The details of a candidate whose name and group hold quotes reach the table intact.
    search(options({1}, {1}));
    const auto rows = workRows(db->conn);
    const WorkRow* r101 = rowOf(rows, "101", 1);
    const WorkRow* r104 = rowOf(rows, "104", 1);
    ASSERT_TRUE(r101 && r104);
    EXPECT_EQ(r101->at("STNAME").toString(), QStringLiteral("D'SOUZA"));
    EXPECT_EQ(r101->at("CLASS").toString(), QStringLiteral("X'Y"));
    EXPECT_EQ(r101->at("FATHER").toString(), QStringLiteral("F"));
    EXPECT_EQ(r101->at("PHONE").toString(), QStringLiteral("555"));
    EXPECT_EQ(r101->at("ROLLNO").toString(), QStringLiteral("101"));
    // Quotes, backslashes, braces, commas and the word NULL are texts like any other.
    const WorkRow* r102 = rowOf(rows, "102", 1);
    ASSERT_TRUE(r102);
    EXPECT_EQ(r102->at("STNAME").toString(), QStringLiteral("LEE \"JR\" \\ {II}, NULL"));
    EXPECT_FALSE(r102->at("FATHER").isNull());
    EXPECT_EQ(r102->at("FATHER").toString(), QStringLiteral("NULL"));
    // Not on the candidate list: no details, the roll number is the ID.
    EXPECT_TRUE(r104->at("STNAME").isNull());
    EXPECT_TRUE(r104->at("CLASS").isNull());
    EXPECT_EQ(r104->at("ROLLNO").toString(), QStringLiteral("104"));
}

// The group filter works before the table is built, so 101 and 104 get no row and do not count in
// ALLEXCOUNT. Among the two left, 103 with 10 marks ranks first and 102 with 5 second. A list of
// typed IDs behaves differently: it narrows the returned rows but not the table.
TEST_P(ResultSearchTest, GroupFilterLimitsTheRowsBuiltAndTheRanks)
{
    addFilterFixture(*db);
    // 102 now has 10 and then 5 for the same test, subject and scheme. The later one replaces the
    // earlier, so the mark is 5 and not 15.
    db->addScore(1, 1, QStringLiteral("102"), 5); // a second score row of 102 in test 1: marks 5
    ScoreSearchOptions o = options({1}, {1});
    o.selection.groupNames = {QStringLiteral("B")};
    search(o);
    const auto rows = workRows(db->conn);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("STID").toString(), QStringLiteral("102"));
    EXPECT_EQ(rows[1].at("STID").toString(), QStringLiteral("103"));
    EXPECT_EQ(rows[0].at("ALLEXCOUNT").toInt(), 2);
    // The later score row of a candidate, test and subject holds the marks.
    EXPECT_EQ(rows[0].at("QS1MK").toDouble(), 5);
    EXPECT_EQ(rows[0].at("EXRNK").toInt(), 2);
    EXPECT_EQ(rows[1].at("EXRNK").toInt(), 1);
}

// Marks are N 40, B 30, C 20 and A 10, which puts N first and A fourth in the test. Within the
// groups B leads A in G1 and C is alone in G2; N has no group and therefore no group rank. With
// group ranks asked for, the ranks over all tests are filled in a nested run and stay null
// otherwise.
TEST_P(ResultSearchTest, GroupRankPhasesRunAsTheSearchAsks)
{
    db->addSubject(1, QStringLiteral("MATHS"));
    db->addTest(1, QStringLiteral("ONE"));
    db->addCandidate(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("G1"));
    db->addCandidate(QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("G1"));
    db->addCandidate(QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("G2"));
    db->addScore(1, 1, QStringLiteral("A"), 10);
    db->addScore(1, 1, QStringLiteral("B"), 30);
    db->addScore(1, 1, QStringLiteral("C"), 20);
    db->addScore(1, 1, QStringLiteral("N"), 40); // no group

    const struct
    {
        bool nested;
        bool overAllTests;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        ScoreSearchOptions o = options({1}, {1});
        o.groupRanks = true;
        o.nestedRun = c.nested;
        search(o);
        const auto rows = workRows(db->conn);
        std::map<QString, const WorkRow*> by;
        // The map points into rows, which is rebuilt for each case, so both have to live inside
        // the loop.
        for (const WorkRow& r : rows)
            by[r.at("STID").toString()] = &r;
        ASSERT_EQ(by.size(), 4u);
        EXPECT_EQ(by["B"]->at("CLASSEXRNK").toInt(), 1);
        EXPECT_EQ(by["A"]->at("CLASSEXRNK").toInt(), 2);
        EXPECT_EQ(by["C"]->at("CLASSEXRNK").toInt(), 1);
        EXPECT_TRUE(by["N"]->at("CLASSEXRNK").isNull());
        EXPECT_EQ(by["N"]->at("EXRNK").toInt(), 1);
        EXPECT_EQ(by["A"]->at("EXRNK").toInt(), 4);
        if (c.overAllTests) {
            EXPECT_EQ(by["A"]->at("CLASSRNK").toInt(), 2);
            EXPECT_EQ(by["C"]->at("CLASSRNK").toInt(), 1);
            EXPECT_TRUE(by["N"]->at("CLASSRNK").isNull());
            EXPECT_EQ(by["N"]->at("FINRNK").toInt(), 1);
            EXPECT_EQ(by["A"]->at("FINRNK").toInt(), 4);
        } else {
            for (const WorkRow& r : rows) {
                EXPECT_TRUE(r.at("CLASSRNK").isNull());
                EXPECT_TRUE(r.at("FINRNK").isNull());
            }
        }
    }
}

// Each connection builds a TMPOMR of its own that hides the stored table of the same name. Two
// stations can therefore search different tests at the same time: the first goes on seeing its
// four rows of test 1 after the second has built two rows of test 2.
TEST_P(ResultSearchTest, EachStationKeepsItsOwnWorkTable)
{
    addFilterFixture(*db);
    Connection other = db->secondConnection();
    ASSERT_TRUE(other.isOpen());
    search(options({1}, {1}));
    ASSERT_EQ(workRows(db->conn).size(), 4u);

    // The other station builds its own table and leaves this one alone.
    NoProgress none;
    ScoreSearchOptions o = options({2}, {1});
    o.selection.groupNames = {QStringLiteral("B")};
    auto theirs = searchScores(other, o, none);
    ASSERT_TRUE(theirs.ok()) << theirs.error().description.toStdString();
    EXPECT_EQ(workRows(other).size(), 2u);
    const auto mine = workRows(db->conn);
    ASSERT_EQ(mine.size(), 4u);
    for (const WorkRow& r : mine)
        EXPECT_EQ(r.at("EXID").toInt(), 1);
    // The data database's own table holds a copy of the last build, the
    // other station's.
    Connection third = db->secondConnection();
    // The third connection has run no search and so has no table of its own; the same name leads
    // it to the stored table.
    const auto shared = workRows(third);
    ASSERT_EQ(shared.size(), 2u);
    for (const WorkRow& r : shared)
        EXPECT_EQ(r.at("EXID").toInt(), 2);
    third.close();
    other.close();
}

TEST_P(ResultSearchTest, StationTableKeepsTheStoredTablesColumnOrder)
{
    // The question-response preparation copies the work table by column
    // position into TMPOMR1, which has the stored table's order.
    const auto columnsOf = [](const Connection& c) {
        // The condition 1=0 matches nothing, so the query returns the column names without reading
        // a row.
        QStringList names;
        auto rs = database().query(QStringLiteral("SELECT * FROM TMPOMR WHERE 1=0"), c);
        if (!rs) {
            ADD_FAILURE() << rs.error().description.toStdString();
            return names;
        }
        for (int i = 0; i < rs->fieldCount(); ++i)
            names << rs->fieldName(i).toUpper();
        return names;
    };
    // The order of the calls matters: before prepare() the name TMPOMR means the stored table,
    // afterwards the station's own. Read the other way round, the same table would be compared
    // with itself.
    const QStringList stored = columnsOf(db->conn);
    ASSERT_TRUE(ScoreWorkTable::prepare(db->conn).ok());
    const QStringList own = columnsOf(db->conn);
    EXPECT_EQ(own, stored);
    EXPECT_EQ(own, ScoreWorkTable::columnNames());
    // Fixed positions, counted from 0. A column added or moved ahead of them shifts the copy that
    // goes by position, even where both tables still agree.
    EXPECT_EQ(own.indexOf(QStringLiteral("QS1MK")), 30);
    EXPECT_EQ(own.indexOf(QStringLiteral("QS1CORIDS")), 50);
}

// Goes through the ways a search can end without a result and what each does to the table left by
// the first search. No ticked subject or more than five leave it alone, an empty selection leaves
// the rows just built, and a test without scores empties it.
TEST_P(ResultSearchTest, NoSubjectChangesNothingAndAnEmptySelectionSaysSo)
{
    addFilterFixture(*db);
    search(options({1}, {1}));
    const ScoreSearchResult noSubject = search(options({1}, {}));
    EXPECT_EQ(noSubject.outcome, ScoreSearchResult::Outcome::NoSubjectSelected);
    ASSERT_TRUE(noSubject.message().has_value());
    EXPECT_EQ(noSubject.message()->number, 1155);
    EXPECT_EQ(workRows(db->conn).size(), 4u);

    ScoreSearchOptions o = options({1}, {1});
    // No candidate has the ID 999, so the selection is empty although the build itself found four
    // rows.
    o.selection.typedCandidateIds = QStringLiteral("999");
    const ScoreSearchResult none = search(o);
    EXPECT_EQ(none.outcome, ScoreSearchResult::Outcome::NoRecords);
    ASSERT_TRUE(none.message().has_value());
    EXPECT_EQ(none.message()->number, 700);
    EXPECT_EQ(none.message()->defaultText, QStringLiteral("NO RECORDS FOUND!"));
    EXPECT_TRUE(none.progressText(false).isEmpty());
    EXPECT_TRUE(none.rows.isOpen());
    EXPECT_EQ(none.rows.recordCount(), 0);
    // The table holds the rows built; only the selection was empty.
    EXPECT_EQ(workRows(db->conn).size(), 4u);

    // More than five subjects have no positions: refused, the table kept.
    NoProgress quiet;
    // Too many subjects come back as an error and not as an outcome, which is why searchScores is
    // called directly: the helper would report it as a test failure.
    auto tooMany = searchScores(db->conn, options({1}, {1, 2, 3, 4, 5, 6}), quiet);
    EXPECT_FALSE(tooMany.ok());
    EXPECT_EQ(workRows(db->conn).size(), 4u);

    // Test 77 does not exist. In contrast to the empty selection above nothing can be built here,
    // so the earlier rows are replaced by none.
    const ScoreSearchResult noScores = search(options({77}, {1}));
    EXPECT_EQ(noScores.outcome, ScoreSearchResult::Outcome::NoRecords);
    EXPECT_TRUE(workRows(db->conn).empty());
}

// The first search must run before the trigger is made, because it creates the station's table
// that the trigger is attached to. The second search then fails on its first insert, and the four
// rows of test 1 have to be there again. That holds only if clearing the old rows and writing the
// new ones are undone together.
TEST_P(ResultSearchTest, RefusedWriteIsReportedAndKeepsTheLastResult)
{
    addFilterFixture(*db);
    search(options({1}, {1}));
    const auto before = workRows(db->conn);
    ASSERT_EQ(before.size(), 4u);
    if (GetParam() == SqlEngine::Postgres) {
        db->exec(QStringLiteral("CREATE FUNCTION pg_temp.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
        // The trigger belongs to the station's temporary table and not to the stored one, so it is
        // the build itself that is refused.
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON pg_temp.tmpomr FOR EACH ROW EXECUTE "
                                "FUNCTION pg_temp.refuse()"));
    } else {
        db->exec(QStringLiteral(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON TMPOMR BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    NoProgress none;
    auto r = searchScores(db->conn, options({2}, {1}), none);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().description.contains(QStringLiteral("refused")))
        << r.error().description.toStdString();
    const auto after = workRows(db->conn);
    ASSERT_EQ(after.size(), 4u);
    // The failed search asked for test 2, so a row with that number would mean that part of the
    // write had stayed.
    for (const WorkRow& row : after)
        EXPECT_EQ(row.at("EXID").toInt(), 1);
}

// Records what the search reports.
class RecordingProgress : public ProgressObserver
{
public:
    void progress(int done, int total, const QString& what) override
    {
        EXPECT_LE(done, total);
        // Progress may stand still but never go back, also across a change of phase.
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        // Repeated reports of the same phase are kept as one text, so the list shows the sequence
        // of phases.
        if (texts.isEmpty() || texts.last() != what) texts << what;
        // Counts the calls down and asks for a stop on the last of them; 3 means the third call.
        // The default of 0 never stops.
        if (stopAfter > 0 && --stopAfter == 0) stop = true;
    }
    bool stopRequested() const override { return stop; }
    int lastDone = 0, lastTotal = 0;
    int stopAfter = 0;
    bool stop = false;
    QStringList texts;
};

TEST_P(ResultSearchTest, ProgressCoversTheBuildAndStopLeavesTheTableAsItWas)
{
    addFilterFixture(*db);
    ScoreSearchOptions o = options({1, 2}, {1});
    o.groupRanks = true;
    RecordingProgress seen;
    auto done = searchScores(db->conn, o, seen);
    ASSERT_TRUE(done.ok());
    // The total is the eight score rows, four candidates in two tests, plus a fixed share of 200
    // for the later steps. The last report stands at 168 of these 208.
    EXPECT_EQ(seen.lastTotal, 8 + 200);
    // Eight score rows, the totals (40), four rank phases (80) and the selection (40).
    EXPECT_EQ(seen.lastDone, 8 + 40 + 80 + 40);
    EXPECT_EQ(seen.texts, (QStringList{"SEARCHING...", "CALCULATING...", "RANKING PHASE 1...",
                                       "RANKING PHASE 2...", "RANKING PHASE 3...", "RANKING PHASE 4..."}));

    RecordingProgress stopping;
    // A stop is not an error: the call succeeds with the outcome Stopped. The search for test 2
    // would have left four rows, so the eight still there are those of the first search.
    stopping.stopAfter = 3;
    auto stopped = searchScores(db->conn, options({2}, {1}), stopping);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped->outcome, ScoreSearchResult::Outcome::Stopped);
    EXPECT_EQ(workRows(db->conn).size(), 8u);
}

// With a member link the details come from the member database instead of the candidate list. The
// candidate ID is turned into a member number first: "00123" becomes 123 and "123_2" becomes 1232.
// The link carries the module 2 and the group kind 243, which the members' MODID and the group's
// MSTID have to match.
TEST_P(ResultSearchTest, MemberLinkGivesTheDetailsAndDropsTheUnderscoresOfAnId)
{
    QTemporaryDir dir;
    QString error;
    Connection members = Connection::openSqlite(dir.filePath(QStringLiteral("members.mdb")), &error, true);
    ASSERT_TRUE(members.isOpen()) << error.toStdString();
    // Members 123 and 1232 fit the link. Member 77 points to a group of kind 99 and member 88
    // belongs to module 3, so neither may give any details.
    for (const char* sql :
         {"CREATE TABLE T007MEMBER (REFID INTEGER, NAME TEXT, FNM TEXT, MCODE TEXT, MODID INTEGER, PH1 TEXT, "
          "C1N INTEGER, C2N INTEGER, C3N INTEGER)",
          "CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER)",
          "INSERT INTO T000MASTER VALUES (5, 'SECTION ''A''', 243), (6, 'OTHER KIND', 99)",
          "INSERT INTO T007MEMBER VALUES (123, 'ASHA', 'RAVI', 'R-123', 2, '9000', 0, 0, 5)",
          "INSERT INTO T007MEMBER VALUES (1232, 'MEERA', 'DEV', 'R-1232', 2, '1', 0, 0, 5)",
          "INSERT INTO T007MEMBER VALUES (77, 'NO GROUP', 'X', 'R-77', 2, '2', 0, 0, 6)",
          "INSERT INTO T007MEMBER VALUES (88, 'OTHER MODULE', 'X', 'R-88', 3, '3', 0, 0, 5)"})
        ASSERT_TRUE(database().execute(QString::fromLatin1(sql), members).ok()) << sql;

    db->addSubject(1, QStringLiteral("MATHS"));
    db->addTest(1, QStringLiteral("ONE"));
    for (const char* id : {"00123", "123_2", "77", "88"})
        db->addScore(1, 1, QString::fromLatin1(id), 10);
    // This entry in the candidate list must be passed over: with the link in use 123_2 is shown as
    // MEERA, not as LOCAL NAME.
    db->addCandidate(QStringLiteral("123_2"), QStringLiteral("LOCAL NAME"), QStringLiteral("LOCAL"));

    ScoreSearchOptions o = options({1}, {1});
    o.memberLink = MemberLink{members, 2, 3, 243};
    search(o);
    const auto rows = workRows(db->conn);
    ASSERT_EQ(rows.size(), 4u);
    const WorkRow* asha = rowOf(rows, "00123", 1);
    ASSERT_TRUE(asha);
    EXPECT_EQ(asha->at("STNAME").toString(), QStringLiteral("ASHA"));
    EXPECT_EQ(asha->at("FATHER").toString(), QStringLiteral("RAVI"));
    EXPECT_EQ(asha->at("ROLLNO").toString(), QStringLiteral("R-123"));
    EXPECT_EQ(asha->at("CLASS").toString(), QStringLiteral("SECTION 'A'"));
    EXPECT_EQ(asha->at("PHONE").toString(), QStringLiteral("9000"));
    // "123_2" is member 1232.
    const WorkRow* meera = rowOf(rows, "123_2", 1);
    ASSERT_TRUE(meera);
    EXPECT_EQ(meera->at("STNAME").toString(), QStringLiteral("MEERA"));
    EXPECT_EQ(meera->at("ROLLNO").toString(), QStringLiteral("R-1232"));
    // No member for a member without a group row, or one of another module:
    // every detail empty, the roll number too.
    for (const char* id : {"77", "88"}) {
        const WorkRow* r = rowOf(rows, QString::fromLatin1(id), 1);
        ASSERT_TRUE(r) << id;
        for (const char* column : {"STNAME", "FATHER", "ROLLNO", "CLASS", "PHONE"})
            EXPECT_TRUE(r->at(QString::fromLatin1(column)).isNull()) << id << " " << column;
    }
    members.close();
}

// In the option-wise list the value of the option read on the sheet is added to the stored marks.
// P read B for question 1, worth 2, and A for question 2, worth 5, so the marks 10 and 20 become
// 12 and 25. A plain list and a nested run leave the stored marks as they are.
TEST_P(ResultSearchTest, OptionWiseListAddsTheMarksOfExactlyTheOptionRead)
{
    QTemporaryDir dataDir;
    const QString dataFolder = dataDir.path() + QLatin1Char('/');
    db->addSubject(1, QStringLiteral("MATHS"));
    db->addSubject(2, QStringLiteral("SCIENCE"));
    db->addTest(5, QStringLiteral("OPTIONS"));
    // Questions 1 (subject 1) and 2 (subject 2) on sheet 231, basic scheme.
    db->exec(
        QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, SUBID, QTYPEID, BLOCKTYPE, BASICANS) "
                       "VALUES (5, 231, '1', 1, 0, 0, 'A'), (5, 231, '2', 2, 0, 0, 'C')"));
    // Each row gives an option of a question its value: for question 1 B is worth 2 and C is worth
    // 1, for question 2 A is worth 5.
    db->exec(QStringLiteral("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES "
                            "(1, 5, 1, 1, 'B', '2'), (2, 5, 1, 1, 'C', '1'), (3, 5, 2, 2, 'A', '5')"));
    for (const char* id : {"P", "Q", "R"})
        db->addScore(5, 1, QString::fromLatin1(id), 10);
    db->addScore(5, 2, QStringLiteral("P"), 20);

    QString error;
    // The search is told only the data folder and finds the file by its name, which is made of
    // sheet 231 and test 5.
    Connection values =
        Connection::openSqlite(dataFolder + QStringLiteral("OMRVALUE_231(5).mdb"), &error, true);
    ASSERT_TRUE(values.isOpen()) << error.toStdString();
    ASSERT_TRUE(
        database()
            .execute(QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, FRMID TEXT, STN "
                                    "INTEGER, STS TEXT, C1N INTEGER, READVAL TEXT)"),
                     values)
            .ok());
    // ' B ' counts as B once the blanks are gone. 'BC' is neither B nor C and adds nothing, so Q
    // stays at 10. The row marked Info belongs to no question, and R's reading carries test 6 in
    // C1N, so these add nothing either.
    ASSERT_TRUE(database()
                    .execute(QStringLiteral("INSERT INTO TBLDATA (FRMID, STS, C1N, READVAL) VALUES "
                                            "('P', '1', 5, ' B '), ('P', '2', 5, 'A'), ('Q', '1', 5, 'BC'), "
                                            "('P', 'Info', 5, 'B'), ('R', '1', 6, 'B')"),
                             values)
                    .ok());
    values.close();

    const struct
    {
        ScoreListKind kind;
        bool nested;
        double p1, p2, q1, r1;
    } cases[] = {{ScoreListKind::OptionWise, false, 12, 25, 10, 10},
                 {ScoreListKind::Plain, false, 10, 20, 10, 10},
                 {ScoreListKind::OptionWise, true, 10, 20, 10, 10}};
    for (const auto& c : cases) {
        ScoreSearchOptions o = options({5}, {1, 2});
        o.kind = c.kind;
        o.nestedRun = c.nested;
        o.dataFolder = dataFolder;
        search(o);
        const auto rows = workRows(db->conn);
        const WorkRow* p = rowOf(rows, "P", 5);
        const WorkRow* q = rowOf(rows, "Q", 5);
        const WorkRow* r = rowOf(rows, "R", 5);
        ASSERT_TRUE(p && q && r);
        EXPECT_EQ(p->at("QS1MK").toDouble(), c.p1) << int(c.kind) << c.nested;
        EXPECT_EQ(p->at("QS2MK").toDouble(), c.p2) << int(c.kind) << c.nested;
        EXPECT_EQ(q->at("QS1MK").toDouble(), c.q1) << int(c.kind) << c.nested;
        EXPECT_EQ(r->at("QS1MK").toDouble(), c.r1) << int(c.kind) << c.nested;
        // The test total has to include the added values, 12 + 25 = 37, so they must be in place
        // before the totals are worked out.
        EXPECT_EQ(p->at("EXMK").toDouble(), c.p1 + c.p2);
    }
}

// Runs every TEST_P above once for each engine and puts the engine's name into the test name, so a
// failure shows which of the two it came from.
INSTANTIATE_TEST_SUITE_P(Engines, ResultSearchTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

// The first pair of brackets decides and its number must come first: "[90 MIN]" gives 90, "[MIN
// 30]" gives 0. Blanks between digits are skipped, so "[ 1 20 ]" gives 120 and the later [5] is
// ignored. A missing bracket on either side gives 0.
TEST(ResultSearchPieces, DurationIsTheNumberInSquareBrackets)
{
    const struct
    {
        const char* name;
        double duration;
    } cases[] = {{"PHYSICS [90]", 90},
                 {"PHYSICS [90 MIN]", 90},
                 {"PHYSICS", 0},
                 {"PHYSICS [90", 0},
                 {"PHYSICS 90]", 0},
                 {"MOCK [ 1 20 ] [5]", 120},
                 {"CHEMISTRY [MIN 30]", 0},
                 {"", 0},
                 {"BIO [45.5]", 45.5}};
    for (const auto& c : cases)
        EXPECT_EQ(durationInTestName(QString::fromLatin1(c.name)), c.duration) << c.name;
}

// The list drops quotes, blanks and empty parts. A member key loses its underscores and then its
// leading zeros, so "0_012_345" becomes 12345, while a plain "0" keeps its one digit.
TEST(ResultSearchPieces, TypedCandidateIdsAndMemberKeys)
{
    EXPECT_EQ(typedCandidateIdList(QStringLiteral("101, 102,,103")), (QStringList{"101", "102", "103"}));
    EXPECT_EQ(typedCandidateIdList(QStringLiteral("'7' , ,,,,,8,")), (QStringList{"7", "8"}));
    EXPECT_TRUE(typedCandidateIdList(QStringLiteral("  ")).isEmpty());
    EXPECT_EQ(memberKeyOfCandidate(QStringLiteral("00123")), QStringLiteral("123"));
    EXPECT_EQ(memberKeyOfCandidate(QStringLiteral(" 123 ")), QStringLiteral("123"));
    EXPECT_EQ(memberKeyOfCandidate(QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(memberKeyOfCandidate(QStringLiteral("123_2")), QStringLiteral("1232"));
    EXPECT_EQ(memberKeyOfCandidate(QStringLiteral("0_012_345")), QStringLiteral("12345"));
}

// Kinds "0" and "1" take the score table path by themselves, kind "3" only when the flag is set. A
// search on that path may start without a ticked test; kind "8" needs at least one and otherwise
// gets message 343.
TEST(ResultSearchPieces, OnlyOtherKindsNeedATickedTest)
{
    EXPECT_TRUE(takesScoreTablePath(QStringLiteral("0"), false));
    EXPECT_TRUE(takesScoreTablePath(QStringLiteral("1"), false));
    EXPECT_TRUE(takesScoreTablePath(QStringLiteral("3"), true));
    EXPECT_FALSE(takesScoreTablePath(QStringLiteral("3"), false));
    EXPECT_FALSE(checkTestsTicked(QStringLiteral("0"), false, 0).has_value());
    EXPECT_FALSE(checkTestsTicked(QStringLiteral("8"), false, 1).has_value());
    const auto missing = checkTestsTicked(QStringLiteral("8"), false, 0);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->number, 343);
    EXPECT_EQ(missing->defaultText, QStringLiteral("Select Test First!"));
}

} // namespace
} // namespace vendrel::reports
