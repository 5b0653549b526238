#include "reports/AnalysisQuestionResponses.h"
#include "reports/AnalysisPerformanceCharts.h"
#include "reports/ItemStatisticsSearch.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

class QuestionResponsesTest : public test::FiveCandidatesTest
{
};

TEST_P(QuestionResponsesTest, OneRowPerCandidateAndQuestionWithTheCountsOfTheQuestion)
{
    const struct
    {
        QuestionRange range;
        int rows;
        int firstQuestion;
    } cases[] = {{{}, 20, 1}, {{2, 3}, 10, 2}, {{4, 4}, 5, 4}, {{0, 3}, 20, 1}};
    for (const auto& c : cases) {
        NoProgress none;
        auto result = searchQuestionResponses(db->conn, options(), c.range, none);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        ASSERT_FALSE(result->message) << result->messageText().toStdString();
        Recordset rows = result->rows;
        EXPECT_EQ(rows.recordCount(), c.rows) << c.range.first << "-" << c.range.last;
        rows.moveFirst();
        EXPECT_EQ(rows.text("STID"), QStringLiteral("101"));
        EXPECT_EQ(rows.value("BQNO").toInt(), c.firstQuestion);
    }
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok());
    Recordset rows = result->rows;
    // 104 answered question 3 left (WRLW) and holds 1 mark in all.
    ASSERT_TRUE(
        rows.find([](const Recordset& r) { return r.text("STID") == "104" && r.text("BLOCKID") == "3"; }));
    EXPECT_EQ(rows.text("QRES"), QStringLiteral("L"));
    EXPECT_EQ(rows.text("BQNO"), QStringLiteral("3"));
    EXPECT_EQ(rows.text("BSTID"), QStringLiteral("104"));
    EXPECT_EQ(rows.value("BTESTID").toInt(), 1);
    EXPECT_EQ(rows.text("VAL"), QStringLiteral("2,2,1"));
    EXPECT_EQ(rows.value("ALLEXMK").toDouble(), 1.0);
    EXPECT_EQ(rows.text("S.NAME"), QStringLiteral("Physics"));
    EXPECT_EQ(rows.value("O.EXID").toInt(), 1);
    EXPECT_EQ(rows.value("A.EXID").toInt(), 1);
}

// Every column of the candidate's row, the key row, its scheme, subject and
// tag, a name two of them share led by the table's letter; then the read
// row's columns, with the statistics row for the test statistics.
TEST_P(QuestionResponsesTest, RowsCarryEveryColumnOfTheirTablesNamedAsTheQueryNamesThem)
{
    auto columnsOf = [this](const char* table) {
        auto rs = database().query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(QLatin1String(table)),
                                   db->conn);
        QStringList names;
        if (rs.ok())
            for (const QString& name : rs->fieldNames())
                names << name.toUpper();
        return names;
    };
    const QStringList master = columnsOf("T000MASTER");
    QStringList expected;
    for (const auto& [letter, table] : {std::pair{"O", "TMPOMR1"}, {"A", "T603ANSWER"}, {"Q", "T602QTYPE"}})
        for (const QString& c : columnsOf(table)) {
            const bool shared = (c == "EXID" && QLatin1String(letter) != QLatin1String("Q")) ||
                                (c == "QTYPE" && QLatin1String(letter) != QLatin1String("A")) ||
                                (c == "QTYPEID" && QLatin1String(letter) != QLatin1String("O")) ||
                                (c == "ID" && QLatin1String(letter) == QLatin1String("A"));
            expected << (shared ? QLatin1String(letter) + QLatin1Char('.') + c : c);
        }
    for (const char* letter : {"S", "T"})
        for (const QString& c : master)
            expected << QLatin1String(letter) + QLatin1Char('.') + c;
    expected << "QRES"
             << "BTESTID"
             << "BSTID"
             << "BQNO"
             << "BVALU";
    NoProgress none;
    auto plain = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(plain.ok()) << plain.error().description.toStdString();
    EXPECT_EQ(plain->rows.fieldNames(), expected + QStringList{"C3S"});

    auto statistics = searchTestStatistics(db->conn, options(), {2, 3}, none);
    ASSERT_TRUE(statistics.ok()) << statistics.error().description.toStdString();
    Recordset rows = statistics->rows;
    EXPECT_EQ(rows.recordCount(), 10); // the range holds for the statistics too
    QStringList withStatistics = expected;
    withStatistics.replace(withStatistics.indexOf("SHEETID"), "DT.SHEETID");
    for (const QString& c : columnsOf("TMPQ"))
        withStatistics << (c == "SHEETID" || c == "C3S" ? "TQ." + c : c);
    EXPECT_EQ(rows.fieldNames(), withStatistics + QStringList{"B.C3S"});
    rows.moveFirst();
    EXPECT_EQ(rows.value("QNO").toInt(), 2);
    EXPECT_EQ(rows.text("B.C3S"), QStringLiteral("1"));
}

// The candidate-and-test table is made when the data database has none,
// and the group-rank box ranks within the groups in the nested score search
// too: in the test and over all tests.
TEST_P(QuestionResponsesTest, MissingCandidateTestTableIsMadeAndGroupRanksAreFilled)
{
    db->exec(QStringLiteral("DROP TABLE TMPOMR1"));
    db->exec(QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (1, '101', 'A', '9-A'), "
                            "(2, '102', 'B', '9-B'), (3, '103', 'C', '9-A'), (4, '104', 'D', '9-B'), "
                            "(5, '105', 'E', '9-A')"));
    for (const bool groupRanks : {false, true}) {
        SCOPED_TRACE(groupRanks);
        AnalysisOptions o = options();
        o.groupRanks = groupRanks;
        NoProgress none;
        auto result = searchQuestionResponses(db->conn, o, {}, none);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        ASSERT_FALSE(result->message) << result->messageText().toStdString();
        auto rows = database().query(
            QStringLiteral("SELECT STID, CLASSEXRNK, CLASSRNK, FINRNK FROM TMPOMR1 ORDER BY STID"), db->conn);
        ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
        QStringList ranks;
        for (; !rows->eof(); rows->moveNext())
            ranks << QStringLiteral("%1:%2/%3/%4")
                         .arg(rows->text("STID"), rows->text("CLASSEXRNK"), rows->text("CLASSRNK"),
                              rows->text("FINRNK"));
        // Marks 4, 3, 2, 1, 1: 9-A holds 101, 103, 105 and 9-B 102, 104.
        if (groupRanks)
            EXPECT_EQ(ranks, (QStringList{"101:1/1/1", "102:1/1/2", "103:2/2/3", "104:2/2/4", "105:3/3/4"}));
        else
            EXPECT_EQ(ranks, (QStringList{"101://1", "102://2", "103://3", "104://4", "105://4"}));
    }
}

// A search that selects no row (a typed candidate nobody is) says so and
// still leaves the candidate-and-test table emptied and made again.
// Typed IDs that match nobody select no row of the work table, which still
// holds every candidate: the operator is told, and the questions of all of
// them are compiled all the same.
TEST_P(QuestionResponsesTest, NoRowsSelectedToldAndTheCandidateTestTableStillCompiled)
{
    db->exec(QStringLiteral("INSERT INTO TMPOMR1 (STID, EXID) VALUES ('old', 9)"));
    AnalysisOptions o = options();
    o.selection.typedCandidateIds = QStringLiteral("999");
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, o, {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    EXPECT_FALSE(result->message) << result->messageText().toStdString();
    ASSERT_TRUE(result->notice);
    EXPECT_EQ(result->notice->text(), QStringLiteral("NO RECORDS FOUND!"));
    EXPECT_EQ(result->rows.recordCount(), 20); // five candidates, four questions
    auto rows = database().query(QStringLiteral("SELECT STID FROM TMPOMR1 ORDER BY STID"), db->conn);
    ASSERT_TRUE(rows.ok());
    QStringList ids;
    for (; !rows->eof(); rows->moveNext())
        ids << rows->text("STID");
    EXPECT_EQ(ids, (QStringList{"101", "102", "103", "104", "105"}));
}

TEST_P(QuestionResponsesTest, NoSubjectOrNoScoreRowEndsTheSearch)
{
    db->exec(QStringLiteral("INSERT INTO TMPOMR1 (STID, EXID) VALUES ('old', 9)"));
    AnalysisOptions noSubject = options();
    noSubject.selection.subjectIds.clear();
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, noSubject, {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_TRUE(result->message);
    EXPECT_EQ(result->message->number, 1155);
    EXPECT_EQ(result->rows.recordCount(), 0);

    db->exec(QStringLiteral("DELETE FROM T601DATA"));
    result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_TRUE(result->message);
    EXPECT_EQ(result->message->number, 700);
    EXPECT_EQ(result->rows.recordCount(), 0);
    auto left = database().query(QStringLiteral("SELECT STID FROM TMPOMR1"), db->conn);
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(left->recordCount(), 0);
}

TEST_P(QuestionResponsesTest, TwoTestsSharingTheSheetDatabaseReadEachRowOnce)
{
    // Test 2 of the same sheet has no test-wise database: its rows, with
    // candidate 101 again, are in the sheet-wide one beside test 1's.
    test::addSecondItemTest(db->conn, dataFolder + QStringLiteral("OMRVALUE_231.mdb"), {1, 2, 3, 4},
                            QStringLiteral("101"), 2,
                            {{"101", "1", 2, "R", "A"},
                             {"101", "2", 2, "R", "A"},
                             {"101", "3", 2, "W", "B"},
                             {"101", "4", 2, "W", "B"}});
    AnalysisOptions o = options();
    o.selection.testIds = {1, 2};
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, o, {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    EXPECT_EQ(result->rows.recordCount(), 24); // 20 of test 1, 4 of test 2
    auto rows =
        database().query(QStringLiteral("SELECT EXID FROM TMPOMR1 WHERE STID='101' ORDER BY EXID"), db->conn);
    ASSERT_TRUE(rows.ok());
    QStringList tests;
    for (; !rows->eof(); rows->moveNext())
        tests << rows->text("EXID");
    EXPECT_EQ(tests, (QStringList{"1", "2"}));
}

TEST_P(QuestionResponsesTest, CandidateTestTableAddsTheSchemeRowsAndJoinsTheirLists)
{
    db->addScheme(1, QStringLiteral("NEGATIVE"));
    // A second scheme row of candidate 101: 2 marks, question 7 right.
    db->exec(QStringLiteral(
        "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, CORR, CORRECT, CANC, CANCLED, QTYPEID) "
        "VALUES (60, 1, 1, '101', 2, 1, '7', 1, '9', 1)"));
    db->exec(QStringLiteral("UPDATE T601DATA SET CORR=4, CORRECT='1,2,3,4' WHERE STID='101' AND QTYPEID=0"));
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto rows = database().query(
        QStringLiteral(
            "SELECT STID, QS1MK, QS1COR, QS1CORIDS, QS1CAN, QS1CANC, ALLEXMK FROM TMPOMR1 ORDER BY STID"),
        db->conn);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->recordCount(), 5); // one per candidate and test
    EXPECT_EQ(rows->text("STID"), QStringLiteral("101"));
    EXPECT_EQ(rows->value("QS1MK").toDouble(), 6.0);
    EXPECT_EQ(rows->value("QS1COR").toInt(), 5);
    EXPECT_EQ(rows->value("QS1CAN").toInt(), 1); // the cancelled counts are added too
    EXPECT_EQ(rows->text("QS1CANC"), QStringLiteral("9"));
    const QString list = rows->text("QS1CORIDS");
    EXPECT_TRUE(list == "1,2,3,4,7" || list == "7,1,2,3,4") << list.toStdString();
}

// Compiling the candidate-test table moves the progress from 0 to the
// number of work-table rows, one step a row.
TEST_P(QuestionResponsesTest, CandidateTestTableStepsThroughEveryWorkTableRow)
{
    class Steps : public ProgressObserver
    {
    public:
        void progress(int done, int total, const QString& what) override
        {
            if (what.isEmpty()) seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList seen;
    } steps;
    auto result = searchQuestionResponses(db->conn, options(), {}, steps);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto count = database().query(QStringLiteral("SELECT COUNT(*) FROM TMPOMR"), db->conn);
    ASSERT_TRUE(count.ok());
    const int rows = count->value(0).toInt();
    ASSERT_GT(rows, 1);
    QStringList expected;
    for (int i = 0; i <= rows; ++i)
        expected << QStringLiteral("%1/%2").arg(i).arg(rows);
    // The question pass follows with a bar of its own, from 0.
    EXPECT_EQ(steps.seen.mid(0, expected.size()), expected);
    ASSERT_GT(steps.seen.size(), expected.size());
    EXPECT_TRUE(steps.seen[expected.size()].startsWith(QStringLiteral("0/")))
        << steps.seen.join(' ').toStdString();
}

// A scheme row with an empty list ("R: " in the work table) adds no empty
// entry: a list "1,4," would name a question that does not exist.
TEST_P(QuestionResponsesTest, CandidateTestTableJoinsNoEmptyListEntry)
{
    db->addScheme(1, QStringLiteral("NEGATIVE"));
    db->exec(QStringLiteral(
        "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, CORR, CORRECT, CANC, CANCLED, QTYPEID) "
        "VALUES (60, 1, 1, '101', 0, 0, '', 0, NULL, 1)"));
    db->exec(QStringLiteral("UPDATE T601DATA SET CORR=4, CORRECT='1,2,3,4' WHERE STID='101' AND QTYPEID=0"));
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto rows = database().query(QStringLiteral("SELECT QS1CORIDS FROM TMPOMR1 WHERE STID='101'"), db->conn);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->recordCount(), 1);
    EXPECT_EQ(rows->text("QS1CORIDS"), QStringLiteral("1,2,3,4"));
}

TEST_P(QuestionResponsesTest, PerformanceAppendsTheChartFiguresAndNamesTheBestFive)
{
    db->exec(QStringLiteral("DELETE FROM T602QTYPE WHERE QTYPEID=0"));
    db->exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID, QTYPE, QTPOS) VALUES (0, 'BASIC', 1)"));
    // Questions 3 and 4 carry topic tag 7 "Optics".
    db->exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (7, 'Optics', 603, 0)"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=7 WHERE EXID=1 AND BLOCKID IN ('3','4')"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=0 WHERE EXID=1 AND BLOCKID IN ('1','2')"));
    NoProgress none;
    auto result = searchTestPerformance(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    // counts; topic maximum, top candidate's and average topic marks; the
    // question's average; the marks of 101, 102, 103, 104, 105.
    const char* lists[] = {"3,2,0,2,2,1.2,0.6,1,1,1,0,0", "3,2,0,2,2,1.2,0.6,1,1,0,1,0",
                           "2,2,1,2,2,1,0.4,1,0,1,0,0", "3,1,1,2,2,1,0.6,1,1,0,0,1"};
    Recordset questionRows = result->rows;
    for (int q = 1; q <= 4; ++q) {
        int rowsOfQuestion = 0;
        for (questionRows.moveFirst(); !questionRows.eof(); questionRows.moveNext()) {
            if (questionRows.value("BQNO").toInt() != q) continue;
            ++rowsOfQuestion;
            EXPECT_EQ(questionRows.text("VAL"), QLatin1String(lists[q - 1])) << q;
        }
        EXPECT_EQ(rowsOfQuestion, 5) << q;
    }
    Recordset rows = result->reportRows; // a row per candidate and test
    ASSERT_EQ(rows.recordCount(), 5);
    rows.moveFirst();
    EXPECT_EQ(rows.text("QS1CANC"), QStringLiteral("101,,4"));
    EXPECT_EQ(rows.text("QS4CANC"), QStringLiteral("104,,1"));
    EXPECT_EQ(rows.text("QS5CANC"), QStringLiteral("105,,1"));
    EXPECT_EQ(rows.text("TOPIC1"), QStringLiteral("Optics"));
    EXPECT_EQ(result->rows.recordCount(), 20);
}

TEST_P(QuestionResponsesTest, PerformanceLeavesOutFiguresNobodyHasAndPlacesNobodyTakes)
{
    db->exec(QStringLiteral("DELETE FROM T602QTYPE WHERE QTYPEID=0"));
    db->exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID, QTYPE, QTPOS) VALUES (0, 'BASIC', 1)"));
    // Tag 6 has no name row: the subject names no topic although tag 7 is named.
    db->exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (7, 'Optics', 603, 0)"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=6 WHERE EXID=1 AND BLOCKID='1'"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=0 WHERE EXID=1 AND BLOCKID='2'"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=7 WHERE EXID=1 AND BLOCKID IN ('3','4')"));
    // Three scored candidates; the top one, 101, has no read row in the tagged topic.
    db->exec(QStringLiteral("DELETE FROM T601DATA WHERE STID IN ('104','105')"));
    const QString file = dataFolder + QStringLiteral("OMRVALUE_231.mdb");
    ASSERT_TRUE(QFile::remove(file));
    const QStringList codes{"RR", "RRWR", "RWRL", "WRLW", "WWWR"};
    std::vector<test::ReadRow> read;
    for (int c = 0; c < codes.size(); ++c)
        for (int q = 0; q < codes[c].size(); ++q)
            read.push_back({QString::number(101 + c), QString::number(q + 1), 1, QString(codes[c][q]), "A"});
    test::writeValueDatabase(file, read);

    NoProgress none;
    auto result = searchTestPerformance(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    // Questions 3 and 4: no top candidate's topic marks and no marks of 101
    // among the best candidates' marks.
    const char* lists[] = {"3,2,0,1,1,0.6,0.6,1,1,1", "3,2,0,1,1,0.6,0.6,1,1,0", "1,2,1,2,0.75,0.25,0,1",
                           "2,1,1,2,0.75,0.5,1,0"};
    auto key = database().query(QStringLiteral("SELECT BLOCKID, VAL FROM T603ANSWER WHERE EXID=1"), db->conn);
    ASSERT_TRUE(key.ok());
    int seen = 0;
    for (; !key->eof(); key->moveNext(), ++seen) {
        const int q = key->value(0).toInt();
        ASSERT_TRUE(q >= 1 && q <= 4);
        EXPECT_EQ(key->value(1).toString(), QLatin1String(lists[q - 1])) << q;
    }
    EXPECT_EQ(seen, 4);
    Recordset rows = result->reportRows;
    ASSERT_EQ(rows.recordCount(), 3);
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        EXPECT_EQ(rows.text("QS1CANC"), QStringLiteral("101,,2"));
        EXPECT_EQ(rows.text("QS3CANC"), QStringLiteral("103,,2"));
        EXPECT_TRUE(rows.value("QS4CANC").isNull());
        EXPECT_TRUE(rows.value("QS5CANC").isNull());
        EXPECT_TRUE(rows.text("TOPIC1").isEmpty()) << rows.text("TOPIC1").toStdString();
    }
}

TEST_P(QuestionResponsesTest, RowsCarryTheTopicAndTheDifficultyOfTheirQuestion)
{
    db->exec(
        QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (7, 'Mechanics', 603, 0), "
                       "(8, 'Optics', 603, 0)"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=7 WHERE BLOCKID IN ('1','2')"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=8 WHERE BLOCKID='3'"));
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=0 WHERE BLOCKID='4'"));
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    Recordset rows = result->reportRows;
    // Candidate 104 answered W R L W; the questions' counts come from
    // 101 RRRR, 102 RRWR, 103 RWRL, 104 WRLW, 105 WWWR.
    const struct
    {
        int question;
        const char* topic;
        int right, wrong, left;
        double share;
        int order; // hardest first, equal shares by number
        int mineRight, mineWrong, mineLeft;
    } cases[] = {{1, "Mechanics", 3, 2, 0, 60, 2, 0, 1, 0},
                 {2, "Mechanics", 3, 2, 0, 60, 3, 1, 0, 0},
                 {3, "Optics", 2, 2, 1, 40, 1, 0, 0, 1},
                 {4, "(no topic)", 3, 1, 1, 60, 4, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        ASSERT_TRUE(rows.find([&](const Recordset& r) {
            return r.text("STID") == "104" && r.value("QNO").toInt() == c.question;
        }));
        EXPECT_EQ(rows.text("TOPICNM"), QLatin1String(c.topic));
        EXPECT_EQ(rows.value("RIGHTCNT").toInt(), c.right);
        EXPECT_EQ(rows.value("WRONGCNT").toInt(), c.wrong);
        EXPECT_EQ(rows.value("LEFTCNT").toInt(), c.left);
        EXPECT_DOUBLE_EQ(rows.value("RIGHTPCT").toDouble(), c.share);
        EXPECT_EQ(rows.value("DIFFORDER").toInt(), c.order);
        EXPECT_EQ(rows.value("QRIGHT").toInt(), c.mineRight);
        EXPECT_EQ(rows.value("QWRONG").toInt(), c.mineWrong);
        EXPECT_EQ(rows.value("QLEFT").toInt(), c.mineLeft);
        EXPECT_DOUBLE_EQ(rows.value("QMARK").toDouble(), c.mineRight);
    }
    // Every candidate's row of a question carries the same place.
    int placesOfQuestion3 = 0;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext())
        if (rows.value("QNO").toInt() == 3) placesOfQuestion3 += rows.value("DIFFORDER").toInt();
    EXPECT_EQ(placesOfQuestion3, 5);
}

TEST_P(QuestionResponsesTest, StopEndsTheRowsOfTheCandidates)
{
    NoProgress none;
    auto result = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    auto values = readValueRows(*findValueDatabases(db->conn, dataFolder, {1}));
    ASSERT_TRUE(values.ok());
    StopFlag stopped;
    stopped.stop();
    auto rows = questionResponseRows(db->conn, options(), {}, *values, false, &stopped);
    ASSERT_TRUE(rows.ok());
    EXPECT_FALSE(rows->isOpen());
    auto all = questionResponseRows(db->conn, options(), {}, *values, false, &none);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->recordCount(), 20);
}

// The left joins keep a key row whose scheme is gone (its scheme columns
// empty); a question of a subject that is not ticked and a candidate
// without read rows give no row; questions come by number, 10 after 4.
TEST_P(QuestionResponsesTest, RowsKeepKeysWithoutSchemeAndLeaveOutUntickedSubjectsAndUnreadCandidates)
{
    NoProgress none;
    ASSERT_TRUE(searchQuestionResponses(db->conn, options(), {}, none).ok()); // fills TMPOMR1
    db->exec(
        QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (2, 'Chemistry', 600, 0)"));
    db->exec(QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, "
                            "BLOCKTYPE, BASICANS) VALUES (5, 1, 231, '5', '5', 2, 0, 0, 'A'), "
                            "(10, 1, 231, '10', '10', 1, 99, 0, 'A')"));
    auto read = readValueRows(*findValueDatabases(db->conn, dataFolder, {1}));
    ASSERT_TRUE(read.ok());
    std::vector<ValueRow> values;
    for (const ValueRow& v : *read)
        if (v.candidateId != QLatin1String("102")) values.push_back(v);
    for (const char* question : {"5", "10"})
        values.push_back({QStringLiteral("101"), 0, QString::fromLatin1(question), 1, QStringLiteral("R"),
                          QStringLiteral("1"), QStringLiteral("A"), QString()});
    auto rows = questionResponseRows(db->conn, options(), {}, values, false, &none);
    ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
    QStringList seen;
    for (rows->moveFirst(); !rows->eof(); rows->moveNext())
        if (rows->text("STID") != QLatin1String("103") && rows->text("STID") != QLatin1String("104") &&
            rows->text("STID") != QLatin1String("105"))
            seen << rows->text("STID") + QLatin1Char(':') + rows->text("BQNO") + QLatin1Char(':') +
                        rows->text("Q.QTYPEID");
    EXPECT_EQ(seen, (QStringList{"101:1:0", "101:2:0", "101:3:0", "101:4:0", "101:10:"}));
    EXPECT_EQ(rows->recordCount(), 4 * 4 + 1);
    rows->moveFirst();
    ASSERT_TRUE(rows->find([](const Recordset& r) { return r.text("BQNO") == "10"; }));
    EXPECT_TRUE(rows->value("Q.QTYPE").isNull());
    EXPECT_EQ(rows->value("A.QTYPEID").toInt(), 99);
    EXPECT_EQ(rows->text("S.NAME"), QStringLiteral("Physics"));
}

// A search's rows are its own: a later search that rewrites the key's VAL
// and the candidate-and-test table leaves them as they were. The
// performance search's chart lists and best candidates stay in the tables
// until the next question-response search puts the three counts and the
// cancelled lists back.
TEST_P(QuestionResponsesTest, ResultRowsOutliveTheWorkTablesTheNextSearchRewrites)
{
    auto storedVal = [this] {
        auto rs = database().query(QStringLiteral("SELECT VAL FROM T603ANSWER WHERE EXID=1 AND BLOCKID='1'"),
                                   db->conn);
        return rs.ok() && !rs->eof() ? rs->value(0).toString() : QStringLiteral("?");
    };
    auto bestOfFirst = [this] {
        auto rs = database().query(QStringLiteral("SELECT QS1CANC FROM TMPOMR1 WHERE STID='101'"), db->conn);
        return rs.ok() && !rs->eof() ? rs->value(0) : QVariant(QStringLiteral("?"));
    };
    auto valOfFirstRow = [](Recordset rows) {
        rows.moveFirst();
        return rows.text("VAL");
    };
    NoProgress none;
    auto responses = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(responses.ok()) << responses.error().description.toStdString();
    EXPECT_EQ(storedVal(), QStringLiteral("3,2,0"));
    EXPECT_TRUE(bestOfFirst().isNull());

    auto performance = searchTestPerformance(db->conn, options(), {}, none);
    ASSERT_TRUE(performance.ok()) << performance.error().description.toStdString();
    const QString chart = storedVal();
    EXPECT_TRUE(chart.startsWith(QStringLiteral("3,2,0,"))) << chart.toStdString();
    EXPECT_EQ(bestOfFirst().toString(), QStringLiteral("101,,4"));
    EXPECT_EQ(valOfFirstRow(responses->rows), QStringLiteral("3,2,0"));

    auto again = searchQuestionResponses(db->conn, options(), {}, none);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(storedVal(), QStringLiteral("3,2,0"));
    EXPECT_TRUE(bestOfFirst().isNull()) << bestOfFirst().toString().toStdString();
    EXPECT_EQ(valOfFirstRow(performance->rows), chart);
    Recordset best = performance->reportRows;
    best.moveFirst();
    EXPECT_EQ(best.text("QS1CANC"), QStringLiteral("101,,4"));
}

// Two tests of one sheet: a best candidate's marks go to the question of
// that number in both tests, so 101, who sat both, gives two entries to
// each; the topic and average entries stay per test.
TEST_P(QuestionResponsesTest, PerformanceMarksOfTestsOfOneSheetReachTheQuestionsOfBoth)
{
    db->exec(QStringLiteral("DELETE FROM T602QTYPE WHERE QTYPEID=0"));
    db->exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID, QTYPE, QTPOS) VALUES (0, 'BASIC', 1)"));
    test::addSecondItemTest(db->conn, dataFolder + QStringLiteral("OMRVALUE_231(2).mdb"), {1, 2, 3, 4},
                            QStringLiteral("101"), 3,
                            {{"101", "1", 2, "R", "A"},
                             {"101", "2", 2, "R", "A"},
                             {"101", "3", 2, "R", "A"},
                             {"101", "4", 2, "W", "B"}});
    db->exec(QStringLiteral("UPDATE T603ANSWER SET TAGID=0"));
    // An identifier block of the key gets no figures and gives no row.
    db->exec(QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, SUBID, QTYPEID, BLOCKTYPE, "
                            "TAGID, VAL, BOXX) VALUES (30, 1, 231, 'Info', 1, 0, 5, 0, 'id', 7)"));
    AnalysisOptions o = options();
    o.selection.testIds = {1, 2};
    NoProgress none;
    auto result = searchTestPerformance(db->conn, o, {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    auto key = database().query(
        QStringLiteral("SELECT EXID, VAL FROM T603ANSWER WHERE BLOCKID='3' ORDER BY EXID"), db->conn);
    ASSERT_TRUE(key.ok());
    QStringList lists;
    for (; !key->eof(); key->moveNext())
        lists << key->value(0).toString() + QLatin1Char(':') +
                     key->value(1).toString().section(QLatin1Char(','), 3);
    // Topic maximum, the top candidate's topic marks, the topic average and
    // the question average of the row's own test; then 101 (test 1 and
    // test 2), 102, 103, 104, 105.
    EXPECT_EQ(lists, (QStringList{"1:4,4,2.2,0.4,1,1,0,1,0,0", "2:4,3,3,1,1,1,0,1,0,0"}));
    auto info = database().query(QStringLiteral("SELECT VAL, BOXX FROM T603ANSWER WHERE ID=30"), db->conn);
    ASSERT_TRUE(info.ok() && !info->eof());
    EXPECT_EQ(info->value(0).toString(), QStringLiteral("id"));
    EXPECT_EQ(info->value(1).toInt(), 7);
    Recordset rows = result->rows;
    rows.moveFirst();
    EXPECT_FALSE(rows.find([](const Recordset& r) { return r.text("BLOCKID") == QLatin1String("Info"); }));
    EXPECT_EQ(rows.recordCount(), 5 * 4 + 4);
    Recordset candidates = result->reportRows;
    candidates.moveFirst();
    EXPECT_EQ(candidates.text("QS1CANC"), QStringLiteral("101,,7"));
}

// The chart figures of the performance search move neither the bar nor
// the progress line: it reports the same steps as the question response.
TEST_P(QuestionResponsesTest, PerformanceFiguresAddNoProgressStepOfTheirOwn)
{
    class Steps : public ProgressObserver
    {
    public:
        void progress(int value, int maximum, const QString& what) override
        {
            const QString step = QStringLiteral("%1/%2 %3").arg(value).arg(maximum).arg(what);
            if (steps.isEmpty() || steps.last() != step) steps << step;
        }
        QStringList steps;
    } responses, performance;
    ASSERT_TRUE(searchQuestionResponses(db->conn, options(), {}, responses).ok());
    ASSERT_TRUE(searchTestPerformance(db->conn, options(), {}, performance).ok());
    EXPECT_GT(responses.steps.size(), 3);
    EXPECT_EQ(performance.steps, responses.steps);
}

TEST(ChartNumbers, RoundHalfToEvenWithoutTrailingZeros)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{5, "5"},     {2.5, "2.5"},      {-0.25, "-0.25"}, {0.125, "0.12"},
                 {2.2, "2.2"}, {1.0 / 3, "0.33"}, {0, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(chartNumber(c.value), QLatin1String(c.text)) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Engines, QuestionResponsesTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
