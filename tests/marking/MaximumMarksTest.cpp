// Maximum marks of a test's subjects from its key and schemes.

#include "marking/MaximumMarks.h"
#include "support/DataDatabase.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

class MaximumMarksTest : public test::DataDatabaseTest
{
protected:
    double maxOf(qint64 test, qint64 subject)
    {
        return scalar("SELECT MAXMK FROM T606SUBJECT WHERE EXID=? AND SUBID=?", {test, subject}).toDouble();
    }
    void questions(qint64 test, int from, int count, qint64 subject, qint64 scheme)
    {
        for (int q = from; q < from + count; ++q)
            addKeyRow(test, QString::number(q), 0, 4, subject, scheme);
    }
};

} // namespace

TEST_F(MaximumMarksTest, EachQuestionCountsItsSchemesFullMarkPerSubject)
{
    // Deductions and partial marks never change the maximum.
    exec("INSERT INTO T602QTYPE (QTYPEID, QTYPE, QTPOS, QTNEG, QTBON, PQTPOS, PQTNEG, PQTBON) "
         "VALUES (1, 'FOUR_1', 4, 1, 2, 3, 1, 5), (2, 'HALF_0', 0.5, 0, 0, 0, 0, 0)");
    addScheme(3, "ONE_0", 1);
    addTest(10, "T", {{1, 50}, {2, 5}, {3, 0}});
    addKeyRow(10, "Info1", 7, 1, 1); // a header row is no question, whatever subject it carries
    questions(10, 1, 40, 1, 1);
    questions(10, 41, 10, 1, 3);
    questions(10, 51, 3, 2, 2);
    questions(10, 54, 2, 2, 1); // the scheme of subject 1 counts again for subject 2
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, MAXMK) VALUES (11, 1, 1, 77)");

    ASSERT_TRUE(calculateMaximumMarks(db, 10));
    EXPECT_DOUBLE_EQ(maxOf(10, 1), 170);
    EXPECT_DOUBLE_EQ(maxOf(10, 2), 9.5);
    EXPECT_DOUBLE_EQ(maxOf(10, 3), 0);
    EXPECT_DOUBLE_EQ(maxOf(11, 1), 77); // another test is not touched
    ASSERT_TRUE(calculateMaximumMarks(db, 10));
    EXPECT_DOUBLE_EQ(maxOf(10, 1), 170);
}

TEST_F(MaximumMarksTest, AnAttemptLimitCountsOnlyTheQuestionsThatAreScored)
{
    addScheme(1, "TOP5_0", 1);
    addScheme(2, "BEST TOP20_1", 2);
    addScheme(3, "STOP_1", 1);
    addTest(10, "T", {{1, 10}, {2, 14}});
    questions(10, 1, 10, 1, 1);  // 10 questions, 5 scored
    questions(10, 11, 4, 2, 2);  // limit above the count
    questions(10, 15, 10, 2, 3); // "STOP" sets no limit
    ASSERT_TRUE(calculateMaximumMarks(db, 10));
    EXPECT_DOUBLE_EQ(maxOf(10, 1), 5);
    EXPECT_DOUBLE_EQ(maxOf(10, 2), 18);
}

TEST_F(MaximumMarksTest, AMissingSchemeStopsAtItsSubjectAndKeepsTheSubjectsBeforeIt)
{
    addScheme(1, "ONE_0", 1);
    addTest(10, "T", {{1, 2}, {2, 1}, {3, 2}});
    questions(10, 1, 2, 1, 1);
    questions(10, 3, 1, 2, 9);
    questions(10, 4, 2, 3, 1);
    exec("UPDATE T606SUBJECT SET MAXMK=33 WHERE EXID=10");
    const Status st = calculateMaximumMarks(db, 10);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().description.contains("9"));
    EXPECT_DOUBLE_EQ(maxOf(10, 1), 2);
    EXPECT_DOUBLE_EQ(maxOf(10, 2), 33);
    EXPECT_DOUBLE_EQ(maxOf(10, 3), 33);
}
