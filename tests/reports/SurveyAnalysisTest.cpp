#include "reports/SurveyAnalysis.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

class SurveyAnalysisTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        dataFolder = dataDir.path() + QLatin1Char('/');
        test::fillSurvey(db->conn, dataFolder);
    }

    // "question option: count (R/W/L T P)" per row.
    QStringList summary(const QStringList& groups)
    {
        AnalysisOptions o;
        o.selection.testIds = {21};
        o.selection.groupNames = groups;
        o.dataFolder = dataFolder;
        NoProgress none;
        auto result = searchSurveyAnalysis(db->conn, o, none);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description.toStdString());
        if (!result.ok()) return {};
        EXPECT_FALSE(result->message) << result->messageText().toStdString();
        QStringList out;
        Recordset rs = result->rows;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out.append(QStringLiteral("%1 %2: %3 (%4/%5/%6 %7 %8)")
                           .arg(rs.text("QNO"), (rs.isNull("OPT") ? QStringLiteral("Blank") : rs.text("OPT")),
                                rs.text("OPTSTCNT"), rs.text("RCNT"), rs.text("WCNT"), rs.text("LCNT"),
                                rs.text("EXSTCNT"), QString::number(rs.value("P").toDouble(), 'f', 2)));
        return out;
    }

    std::unique_ptr<test::ScoreTestDatabase> db;
    QTemporaryDir dataDir;
    QString dataFolder;
};

TEST_P(SurveyAnalysisTest, CountsAnswersOptionsAndBlanksPerQuestion)
{
    // Cancelled (304, question 1) and unscored (301, question 2) answers
    // count as right; "AB" counts for A and for B and is no blank.
    EXPECT_EQ(summary({}),
              (QStringList{"1 Blank: 1 (2/1/1 4 0.67)", "1 A: 2 (2/1/1 4 0.67)", "1 B: 1 (2/1/1 4 0.67)",
                           "1 C: 1 (2/1/1 4 0.67)", "1 D: 0 (2/1/1 4 0.67)", "2 Blank: 0 (3/1/0 4 0.75)",
                           "2 A: 0 (3/1/0 4 0.75)", "2 B: 3 (3/1/0 4 0.75)", "2 C: 0 (3/1/0 4 0.75)",
                           "2 D: 1 (3/1/0 4 0.75)"}));
    // Class S-1: 301 and 302 only.
    const QStringList s1 = summary({"S-1"});
    ASSERT_EQ(s1.size(), 10);
    EXPECT_EQ(s1[1], QStringLiteral("1 A: 2 (1/1/0 2 0.50)"));
    EXPECT_EQ(s1[7], QStringLiteral("2 B: 2 (2/0/0 2 1.00)"));
    auto tmpq = database().query(QStringLiteral("SELECT COUNT(*) FROM TMPQ WHERE EXID=21"), db->conn);
    ASSERT_TRUE(tmpq.ok());
    EXPECT_EQ(tmpq->value(0).toInt(), 10);
    // The result set's columns, in their order, and nothing else.
    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    NoProgress none;
    auto result = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_TRUE(result.ok() && !result->message);
    EXPECT_EQ(
        result->rows.fieldNames(),
        (QStringList{"EXID",    "SHEETID", "EXNAME", "EXDT",  "QNO",   "OPT",  "OPTN", "KEY",  "OPTSTCNT",
                     "EXSTCNT", "SUBID",   "SUBNM",  "TAGID", "TAGNM", "QCNT", "RCNT", "WCNT", "LCNT",
                     "P",       "D",       "rPBS",   "Dlt",   "rTest", "XS",   "NS"}));
    // p, D, r, delta and KR-20 are single-precision numbers in TMPQ and in
    // the rows: question 1's p of 2/3 is 0.6666667.
    auto figures = database().query(
        QStringLiteral("SELECT QT, QR, QW, TT, TR FROM TMPQ WHERE EXID=21 AND QNO=1 AND C1N=0"), db->conn);
    ASSERT_TRUE(figures.ok());
    ASSERT_FALSE(figures->eof());
    EXPECT_EQ(figures->value(0).toDouble(), 0.6666667);
    for (int c = 0; c < 5; ++c) {
        const double v = figures->value(c).toDouble();
        EXPECT_EQ(v, QString::number(v, 'g', 7).toDouble()) << c << " " << v;
    }
}

// Every row carries its key row's test, sheet, answer, subject and tag,
// K over every numbered key block of the test (a block of another kind
// too, which gives no rows of its own), and the test's spread, mean and
// running sum of p(1 - p). The totals are 1, 1, 0, 1: mean 0.75, sd 0.50;
// p is 2/3 and then 3/4, so the sum is 0.22 and then 0.41.
TEST_P(SurveyAnalysisTest, RowsCarryTheKeyRowAndTheTestFigures)
{
    test::runSql(db->conn, QStringLiteral(
                               "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (5, 'Mood', 603, 0)"));
    test::runSql(db->conn, QStringLiteral("UPDATE T603ANSWER SET TAGID=5 WHERE ID=62"));
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, HOR, SUBID, QTYPEID, "
                                "BLOCKTYPE, BASICANS, TAGID) VALUES (63, 21, 400, '3', 1, 1, 0, 2, "
                                "'7', 0), (64, 21, 400, 'Info1', 4, 1, 0, 0, NULL, 0)"));
    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    NoProgress none;
    auto result = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    Recordset rs = result->rows;
    EXPECT_EQ(rs.recordCount(), 10); // questions 1 and 2 only
    QStringList rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        rows << QStringList{rs.text("EXID"),
                            rs.text("SHEETID"),
                            rs.text("EXNAME"),
                            rs.text("EXDT"),
                            rs.text("QNO"),
                            rs.text("OPTN"),
                            rs.text("KEY"),
                            rs.text("SUBID"),
                            rs.text("SUBNM"),
                            rs.text("TAGID"),
                            rs.text("TAGNM"),
                            rs.text("QCNT"),
                            rs.text("XS").section(QStringLiteral(", "), 2, 3)}
                    .join(QLatin1Char('|'));
    QStringList expected;
    for (int option = 0; option <= 4; ++option)
        expected << QStringLiteral("21|400|Opinion Poll|01/07/2026|1|%1|A|1|Physics|0||3|0.50,0.75, 0.22")
                        .arg(option);
    for (int option = 0; option <= 4; ++option)
        expected << QStringLiteral("21|400|Opinion Poll|01/07/2026|2|%1|B|1|Physics|5|Mood|3|0.50,0.75, 0.41")
                        .arg(option);
    EXPECT_EQ(rows, expected);
}

// The texts the rows write between quotes are empty, never Null: the tag
// name of a question without a tag, the key of a question without one.
TEST_P(SurveyAnalysisTest, MissingTextsAreWrittenEmpty)
{
    test::runSql(db->conn, QStringLiteral("UPDATE T603ANSWER SET BASICANS=NULL WHERE ID=62"));
    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    NoProgress none;
    auto result = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto rows = database().query(
        QStringLiteral("SELECT QNO, C2S, C3S, C4S, C5S, C6S FROM TMPQ WHERE EXID=21"), db->conn);
    ASSERT_TRUE(rows.ok());
    int seen = 0;
    for (; !rows->eof(); rows->moveNext(), ++seen)
        for (int c = 1; c <= 5; ++c)
            EXPECT_FALSE(rows->value(c).isNull()) << "question " << rows->value(0).toInt() << " column " << c;
    EXPECT_EQ(seen, 10);
    auto tagless = database().query(
        QStringLiteral("SELECT COUNT(*) FROM TMPQ WHERE EXID=21 AND QNO=2 AND C4S='' AND C6S=''"), db->conn);
    ASSERT_TRUE(tagless.ok());
    EXPECT_EQ(tagless->value(0).toInt(), 5);
}

// Only a read of nothing is a blank: a read of blanks counts for no
// option and as no blank; an option is found anywhere in the read.
TEST_P(SurveyAnalysisTest, OnlyAnEmptyReadIsABlank)
{
    test::runSql(db->conn, QStringLiteral("DELETE FROM T603ANSWER WHERE ID=62"));
    const QString file = dataFolder + QStringLiteral("OMRVALUE_400.mdb");
    ASSERT_TRUE(QFile::remove(file));
    test::writeValueDatabase(file, {{"301", "0", 21, "", "301", 0, "Info"},
                                    {"301", "1", 21, "R", "", 0, "Q1"},
                                    {"302", "1", 21, "R", " ", 0, "Q1"},
                                    {"303", "1", 21, "R", " c", 0, "Q1"},
                                    {"304", "1", 21, "R", "A", 0, "Q1"}});
    const QStringList rows = summary({});
    ASSERT_EQ(rows.size(), 5) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows.mid(0, 4).join(QLatin1Char(';')).remove(QRegularExpression(QStringLiteral(" \\(.*?\\)"))),
              QStringLiteral("1 Blank: 1;1 A: 1;1 B: 0;1 C: 1"));
}

// A table that cannot be written ends the search with the database's
// error rather than rows that were never stored.
TEST_P(SurveyAnalysisTest, AWorkTableThatCannotBeWrittenEndsTheSearchWithItsError)
{
    test::runSql(db->conn, QStringLiteral("DROP TABLE TMPQ"));
    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    NoProgress none;
    auto result = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().description.contains(QStringLiteral("TMPQ"), Qt::CaseInsensitive))
        << result.error().description.toStdString();
}

TEST_P(SurveyAnalysisTest, DuplicateSheetsCountAndOneCandidateHasAUnitSpread)
{
    // A second sheet of 301 and five more candidates: ten sheets in all.
    std::vector<test::ReadRow> more;
    const auto addSheet = [&](const char* id, int duplicate) {
        more.push_back({id, "0", 21, "", id, duplicate, "Info"});
        more.push_back({id, "1", 21, "R", "A", duplicate, "Q1"});
        more.push_back({id, "2", 21, "R", "B", duplicate, "Q2"});
    };
    addSheet("301", 1);
    for (const char* id : {"305", "306", "307", "308", "309"})
        addSheet(id, 0);
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_400.mdb"), more);

    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    o.sampleSizePercent = 25;
    NoProgress none;
    auto all = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_TRUE(all.ok()) << all.error().description.toStdString();
    Recordset rs = all->rows;
    ASSERT_TRUE(rs.find([](const Recordset& r) { return r.text("QNO") == "1" && r.text("OPT") == "A"; }));
    EXPECT_EQ(rs.value("EXSTCNT").toInt(), 10);
    EXPECT_EQ(rs.value("OPTSTCNT").toInt(), 8); // 301 twice, 302's AB, the five
    EXPECT_EQ(rs.value("RCNT").toInt(), 8);
    EXPECT_TRUE(rs.text("NS").endsWith(QStringLiteral(", 2, 10"))) << rs.text("NS").toStdString();

    // Class S-2 holds 303 alone: no spread, so sd is 1.
    o.selection.groupNames = {QStringLiteral("S-2")};
    auto one = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_TRUE(one.ok()) << one.error().description.toStdString();
    Recordset single = one->rows;
    ASSERT_GT(single.recordCount(), 0);
    single.moveFirst();
    EXPECT_EQ(single.value("EXSTCNT").toInt(), 1);
    EXPECT_EQ(single.text("XS").section(QStringLiteral(", "), 2, 2).section(QLatin1Char(','), 0, 0),
              QStringLiteral("1.00"))
        << single.text("XS").toStdString();
}

TEST_P(SurveyAnalysisTest, TestWithoutGeneralQuestionsSaysSoAndKeepsTheTable)
{
    test::runSql(db->conn, QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME) VALUES (22, 'Empty')"));
    test::runSql(db->conn, QStringLiteral("INSERT INTO TMPQ (QNO, ET) VALUES (42, 1)"));
    AnalysisOptions o;
    o.selection.testIds = {22};
    o.dataFolder = dataFolder;
    NoProgress none;
    auto result = searchSurveyAnalysis(db->conn, o, none);
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result->message);
    EXPECT_EQ(result->message->number, 1142);
    auto tmpq = database().query(QStringLiteral("SELECT QNO FROM TMPQ"), db->conn);
    ASSERT_TRUE(tmpq.ok());
    EXPECT_EQ(tmpq->recordCount(), 1);
}

// The search ends before TMPQ is touched without a ticked test and when a
// test with general questions has no value database.
TEST_P(SurveyAnalysisTest, ChecksTheTestsBeforeEmptyingTheTable)
{
    test::runSql(db->conn, QStringLiteral("INSERT INTO TMPQ (QNO, ET) VALUES (42, 1)"));
    const struct
    {
        QList<qint64> tests;
        bool valueDatabase;
        int number;
        const char* text;
    } cases[] = {{{}, true, 343, "Select Test First!"},
                 {{21}, false, 1150, "OMRVALUE DATABASE NOT FOUND FOR TEST [21]!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.valueDatabase) {
            ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("OMRVALUE_400.mdb")));
        }
        AnalysisOptions o;
        o.selection.testIds = c.tests;
        o.dataFolder = dataFolder;
        NoProgress none;
        auto result = searchSurveyAnalysis(db->conn, o, none);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        ASSERT_TRUE(result->message);
        EXPECT_EQ(result->message->number, c.number);
        EXPECT_EQ(result->messageText(), QLatin1String(c.text));
        EXPECT_FALSE(result->rows.isOpen());
        auto tmpq = database().query(QStringLiteral("SELECT QNO FROM TMPQ"), db->conn);
        ASSERT_TRUE(tmpq.ok());
        EXPECT_EQ(tmpq->recordCount(), 1);
    }
}

// Stops from the moment it is asked for the second time.
class StopOnSecondAsk : public ProgressObserver
{
public:
    bool stopRequested() const override { return ++m_asked >= 2; }

private:
    mutable int m_asked = 0;
};

// The progress line names each step: the check, the start, the test's
// totals and every option of every question; the bar, set to the number of
// questions, rises by one as each question is done.
TEST_P(SurveyAnalysisTest, ProgressNamesEachStepAndTheBarRisesOnceAQuestion)
{
    class Recorded : public ProgressObserver
    {
    public:
        void progress(int value, int maximum, const QString& what) override
        {
            if (texts.isEmpty() || texts.last() != what) texts << what;
            const QString step = QStringLiteral("%1/%2").arg(value).arg(maximum);
            if (steps.isEmpty() || steps.last() != step) steps << step;
        }
        QStringList texts;
        QStringList steps;
    } seen;
    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    auto result = searchSurveyAnalysis(db->conn, o, seen);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    EXPECT_EQ(seen.texts,
              (QStringList{"Checking.....", "Starting.....", "[21] Getting Total Count .....",
                           "[21] Question Count [1/2][0].....", "[21] Question Count [1/2][1].....",
                           "[21] Question Count [1/2][2].....", "[21] Question Count [1/2][3].....",
                           "[21] Question Count [1/2][4].....", "[21] Question Count [2/2][0].....",
                           "[21] Question Count [2/2][1].....", "[21] Question Count [2/2][2].....",
                           "[21] Question Count [2/2][3].....", "[21] Question Count [2/2][4]....."}));
    ASSERT_FALSE(seen.steps.isEmpty());
    EXPECT_EQ(seen.steps.mid(seen.steps.indexOf(QStringLiteral("0/2"))), (QStringList{"0/2", "1/2", "2/2"}))
        << seen.steps.join(QLatin1Char(' ')).toStdString();
}

TEST_P(SurveyAnalysisTest, StopIsSeenWhileTheAnswersOfOneQuestionAreCounted)
{
    // One question, answered on twelve hundred further sheets: looking at
    // Stop once per question would not see it before the end.
    test::runSql(db->conn, QStringLiteral("DELETE FROM T603ANSWER WHERE ID=62"));
    std::vector<test::ReadRow> many;
    for (int i = 0; i < 1200; ++i)
        many.push_back({QString::number(5000 + i), "1", 21, "R", "A", 0, "Q1"});
    test::writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_400.mdb"), many);
    test::runSql(db->conn, QStringLiteral("INSERT INTO TMPQ (QNO, ET) VALUES (42, 1)"));
    AnalysisOptions o;
    o.selection.testIds = {21};
    o.dataFolder = dataFolder;
    StopOnSecondAsk observer;
    auto result = searchSurveyAnalysis(db->conn, o, observer);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    EXPECT_TRUE(result->stopped);
    EXPECT_FALSE(result->rows.isOpen());
    auto tmpq = database().query(QStringLiteral("SELECT QNO FROM TMPQ"), db->conn);
    ASSERT_TRUE(tmpq.ok());
    EXPECT_EQ(tmpq->recordCount(), 1); // the table as it was
}

INSTANTIATE_TEST_SUITE_P(Engines, SurveyAnalysisTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
