// The copy of a test: the proposed identifier, the answer read as an
// identifier, the shuffle groups, and the copy itself with its keys, source
// numbers, option marks and links following the shuffled questions.

#include "marking/TestCopy.h"
#include "marking/KeyEntry.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vendrel;
using namespace vendrel::marking;
using vendrel::test::texts;

namespace {

// A shuffle that reverses: predictable orders for the checks below.
void reverseOrder(QVariantList& list)
{
    std::reverse(list.begin(), list.end());
}

class TestCopyTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override { ASSERT_TRUE(data.ready()) << data.error.toStdString(); }

    // Source 12301: questions 1-3 one group, 4-5 a second (another subject),
    // 6 alone (another block type); option marks on question 4, a link 1-4.
    void makeSource()
    {
        data.addTest(12301, "Physics");
        data.exec("UPDATE T605TEST SET EXDT=? WHERE EXID=12301", {QDate(2026, 3, 1)});
        data.addSubject(12301, 1, 3);
        data.addSubject(12301, 2, 3);
        data.addHeaderRow(12301, "Info");
        data.addHeaderRow(12301, "Info1");
        const char* keys[] = {"A", "B", "C", "D", "AB"};
        for (int q = 1; q <= 5; ++q)
            data.addQuestion(12301, q, blocktype::General, 4, 1, QVariant(keys[q - 1]), q <= 3 ? 1 : 2);
        data.addQuestion(12301, 6, blocktype::NumericInteger, 3, 10, QVariant("42"), 2);
        data.exec("UPDATE T603ANSWER SET TAGID=NULL WHERE EXID=12301 AND BLOCKID='2'");
        data.exec("UPDATE T603ANSWER SET TAGID=9 WHERE EXID=12301 AND BLOCKID='1'");
        data.exec("INSERT INTO QVALUE (ID,TESTID,SUBID,QNO,OPT,OPTMARK) VALUES (1,12301,2,4,'A','2'),"
                  "(2,12301,2,4,'B','0.5')");
        data.exec("INSERT INTO T604LINKQ (EXID,QNO,LQNO) VALUES (12301,1,4)");
    }

    test::DataDatabase data{GetParam()};
};

} // namespace

TEST_P(TestCopyTest, ProposalTakesTheNextFreeNumberOfTheSeries)
{
    data.addTest(12301, "S");
    data.addTest(12302, "S");
    data.addTest(12303, "S");
    EXPECT_EQ(*proposeNewTestId(data.db, 12301, 2), 12304);
    // A source no longer than the series digits: the largest identifier plus one.
    data.addTest(45, "T");
    EXPECT_EQ(*proposeNewTestId(data.db, 45, 2), 12304);
    // A full series: the largest plus one as well.
    data.addTest(12399, "S");
    EXPECT_EQ(*proposeNewTestId(data.db, 12399, 2), 12400);
    EXPECT_EQ(testSeries(12304, 2), "123");
    EXPECT_EQ(testSeries(45, 2), "0");
}

TEST_P(TestCopyTest, AnswerIsReadAsAWholeNumberWithHalvesToEven)
{
    const std::pair<const char*, qint64> cases[] = {{"12.5", 12}, {"13.5", 14},      {"7abc", 7},
                                                    {"abc", 0},   {"", 0},           {"-4", 0},
                                                    {"1e99", 1},  {"99999999999", 0}};
    for (const auto& [answer, expected] : cases)
        EXPECT_EQ(newTestIdFromAnswer(answer), expected) << answer;
}

TEST_P(TestCopyTest, GroupsOfOneStayPairsSwapAndLargerGroupsTakeTheShufflersOrder)
{
    const QList<CopyQuestion> questions = {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 2, 0, 0},
                                           {5, 2, 0, 0}, {6, 2, 0, 1}, {7, 2, 5, 1}, {8, 2, 5, 1}};
    EXPECT_EQ(placedSourceQuestions(questions, false, reverseOrder), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(placedSourceQuestions(questions, true, reverseOrder), (QList<int>{3, 2, 1, 5, 4, 6, 8, 7}));
}

TEST_P(TestCopyTest, RandomShuffleKeepsAGroupsQuestionsAndVariesBetweenCopies)
{
    QList<CopyQuestion> questions;
    for (int q = 1; q <= 8; ++q)
        questions.append({q, 1, 0, 0});
    QSet<QList<int>> orders;
    for (int i = 0; i < 20; ++i) {
        QList<int> placed = placedSourceQuestions(questions, true, randomShuffler());
        orders.insert(placed);
        std::sort(placed.begin(), placed.end());
        EXPECT_EQ(placed, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // Copies made one after the other do not repeat one order.
    EXPECT_GT(orders.size(), 10);
}

TEST_P(TestCopyTest, CopyMovesKeysWithTheirQuestionsAndLeavesMarksAndLinksBehind)
{
    makeSource();
    Result<TestCopyOutcome> out = copyTest(data.db, {12301, 12304, true, 2}, reverseOrder);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    ASSERT_EQ(out->refusal, TestCopyOutcome::Refusal::None);
    EXPECT_EQ(out->placedQuestions, (QList<int>{3, 2, 1, 5, 4, 6}));

    EXPECT_EQ(texts(data.column("SELECT EXTYPE FROM T605TEST WHERE EXID=12304")), QStringList{"123"});
    EXPECT_EQ(texts(data.column("SELECT EXNAME FROM T605TEST WHERE EXID=12304")), QStringList{"Physics"});
    EXPECT_EQ(data.column("SELECT EXDT FROM T605TEST WHERE EXID=12304").value(0).toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(texts(data.column("SELECT QCOUNT FROM T606SUBJECT WHERE EXID=12304 ORDER BY SUBID")),
              (QStringList{"3", "3"}));

    // Position-bound columns stay; the key and the source number move.
    EXPECT_EQ(texts(data.column("SELECT BLOCKID FROM T603ANSWER WHERE EXID=12304 ORDER BY ID")),
              (QStringList{"Info", "Info1", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(texts(data.column(
                  "SELECT MQNO FROM T603ANSWER WHERE EXID=12304 AND BLOCKID NOT LIKE 'Info%' ORDER BY ID")),
              (QStringList{"3", "2", "1", "5", "4", "6"}));
    EXPECT_EQ(texts(data.column("SELECT BASICANS FROM T603ANSWER WHERE EXID=12304 ORDER BY ID")),
              (QStringList{"<null>", "<null>", "C", "B", "A", "AB", "D", "42"}));
    EXPECT_EQ(texts(data.column(
                  "SELECT SUBID FROM T603ANSWER WHERE EXID=12304 AND BLOCKID NOT LIKE 'Info%' ORDER BY ID")),
              (QStringList{"1", "1", "1", "2", "2", "2"}));
    // A topic tag stays with the position; a missing one becomes 0.
    EXPECT_EQ(texts(data.column("SELECT TAGID FROM T603ANSWER WHERE EXID=12304 AND BLOCKID IN ('1','2')")),
              (QStringList{"9", "0"}));

    // Source question 4 (key D) now stands at 5. The source's option marks
    // and its link 1-4 stay with the source: the copy has none.
    EXPECT_EQ(texts(data.column("SELECT BASICANS FROM T603ANSWER WHERE EXID=12304 AND BLOCKID='5'")),
              QStringList{"D"});
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM QVALUE WHERE TESTID=12304").value(0).toInt(), 0);
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM T604LINKQ WHERE EXID=12304").value(0).toInt(), 0);
    // The source is untouched.
    EXPECT_EQ(texts(data.column("SELECT BASICANS FROM T603ANSWER WHERE EXID=12301 AND BLOCKID='1'")),
              QStringList{"A"});
    EXPECT_EQ(texts(data.column("SELECT QNO FROM QVALUE WHERE TESTID=12301")), (QStringList{"4", "4"}));
    EXPECT_EQ(texts(data.column("SELECT QNO || '-' || LQNO FROM T604LINKQ WHERE EXID=12301")),
              QStringList{"1-4"});
}

TEST_P(TestCopyTest, CopyWithoutShuffleKeepsEveryQuestionInPlace)
{
    makeSource();
    Result<TestCopyOutcome> out = copyTest(data.db, {12301, 7, false, 2}, reverseOrder);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(texts(data.column(
                  "SELECT MQNO FROM T603ANSWER WHERE EXID=7 AND BLOCKID NOT LIKE 'Info%' ORDER BY ID")),
              (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(texts(data.column(
                  "SELECT BASICANS FROM T603ANSWER WHERE EXID=7 AND BLOCKID NOT LIKE 'Info%' ORDER BY ID")),
              (QStringList{"A", "B", "C", "D", "AB", "42"}));
    EXPECT_EQ(texts(data.column("SELECT EXTYPE FROM T605TEST WHERE EXID=7")), QStringList{"0"});
}

// The source's working rows: one a question in ID order with its shuffle
// group, number, key, block type, subject and scheme; a made copy removes
// them and its own.
TEST_P(TestCopyTest, WorkingRowsOfTheSourceGoWithTheCopyMade)
{
    makeSource();
    ASSERT_TRUE(stageCopyRows(data.db, 12301).ok());
    ASSERT_TRUE(stageCopyRows(data.db, 12301).ok()); // laid down again, not twice
    EXPECT_EQ(texts(data.column("SELECT BLOCKID FROM T613READ WHERE SHEETID=12301 ORDER BY ID")),
              (QStringList{"1", "1", "1", "2", "2", "3"}));
    EXPECT_EQ(texts(data.column("SELECT VAL FROM T613READ WHERE SHEETID=12301 ORDER BY ID")),
              (QStringList{"A", "B", "C", "D", "AB", "42"}));
    EXPECT_EQ(
        data.column("SELECT COUNT(*) FROM T613READ WHERE SHEETID=12301 AND BOXX=BOXY AND HOR IS NOT NULL")
            .value(0)
            .toInt(),
        6);
    ASSERT_TRUE(copyTest(data.db, {12301, 12310, true, 2}, reverseOrder).ok());
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM T613READ").value(0).toInt(), 0);
}

// The shuffle reports each question it passes: from 0 to the six questions.
// A plain copy reports nothing.
TEST_P(TestCopyTest, TheShuffleReportsEachQuestionItPasses)
{
    struct Steps : ProgressObserver
    {
        QStringList seen;
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
    };
    makeSource();
    Steps plain, shuffled;
    ASSERT_TRUE(copyTest(data.db, {12301, 7, false, 2, &plain}, reverseOrder).ok());
    EXPECT_TRUE(plain.seen.isEmpty());
    ASSERT_TRUE(copyTest(data.db, {12301, 8, true, 2, &shuffled}, reverseOrder).ok());
    EXPECT_EQ(shuffled.seen, (QStringList{"0/6", "1/6", "2/6", "3/6", "4/6", "5/6", "6/6"}));
}

TEST_P(TestCopyTest, RefusedCopiesWriteNothing)
{
    makeSource();
    data.addTest(12302, "Taken");
    const auto rowCount = [this] {
        return data.column("SELECT COUNT(*) FROM T603ANSWER").value(0).toInt() +
               data.column("SELECT COUNT(*) FROM T605TEST").value(0).toInt() +
               data.column("SELECT COUNT(*) FROM QVALUE").value(0).toInt();
    };
    const int before = rowCount();
    using R = TestCopyOutcome::Refusal;
    EXPECT_EQ(copyTest(data.db, {12301, 12302, true, 2})->refusal, R::NewIdExists);
    EXPECT_EQ(copyTest(data.db, {12301, 0, true, 2})->refusal, R::InvalidNewId);
    EXPECT_EQ(copyTest(data.db, {55555, 12305, true, 2})->refusal, R::NoSourceTest);
    EXPECT_EQ(rowCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, TestCopyTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });
