// Option-wise marks: the grid built from the key and the stored rows, the
// marks and option letters accepted, adding by question, range and list,
// and saving all or nothing.

#include "marking/OptionMarks.h"
#include "support/DataDatabase.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

class OptionMarksTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'PHYSICS', 600, 0), (2, "
             "'CHEMISTRY', 600, 0)");
        addTest(10, "Science");
        // The header rows are general blocks too: they must never count as question 0.
        addKeyRow(10, "Info", 0, 10, 0);
        addKeyRow(10, "Info1", 0, 10, 0);
        addKeyRow(10, "3", 0, 2, 2);
        addKeyRow(10, "1", 0, 4, 1);
        addKeyRow(10, "5", 0, 2, 1);
        addKeyRow(10, "7", 0, 2, 1);
        addKeyRow(10, "12", 1, 4, 1); // numeric: no option lines
    }
    void store(qint64 id, qint64 subject, qint64 qno, const QString& opt, const QString& mark)
    {
        exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (?, 10, ?, ?, ?, ?)",
             {id, subject, qno, opt, mark});
    }
    QStringList gridText()
    {
        auto lines = loadOptionMarkGrid(db, 10);
        EXPECT_TRUE(lines);
        QStringList t;
        if (lines)
            for (const OptionMarkLine& l : *lines)
                t << QStringLiteral("%1/%2/%3/%4")
                         .arg(l.subject)
                         .arg(l.questionNo ? QString::number(*l.questionNo) : QString())
                         .arg(l.option)
                         .arg(l.mark ? QString::number(*l.mark) : QString());
        return t;
    }
    QStringList storedRows()
    {
        QSqlQuery q(db.database());
        EXPECT_TRUE(runQuery(
            q, "SELECT SUBID, QNO, OPT, OPTMARK FROM QVALUE WHERE TESTID=10 ORDER BY QNO, OPT, OPTMARK"));
        QStringList t;
        while (q.next())
            t << QStringLiteral("%1/%2/%3/%4")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString());
        return t;
    }
};

} // namespace

TEST_F(OptionMarksTest, TheGridListsEveryOptionAndTheStoredRowsThatFitNoOption)
{
    store(1, 1, 1, "B", "2");
    store(2, 1, 1, "AC", "1.5"); // a combined answer
    store(3, 1, 1, "B", "9");    // a second row of one option
    store(4, 1, 40, "A", "-1");  // a question no longer in the key
    EXPECT_EQ(gridText(), (QStringList{"PHYSICS/1/A/", "PHYSICS/1/B/2", "PHYSICS/1/C/", "PHYSICS/1/D/",
                                       "PHYSICS/1/AC/1.5", "PHYSICS/1/B/9", "PHYSICS/5/A/", "PHYSICS/5/B/",
                                       "PHYSICS/7/A/", "PHYSICS/7/B/", "PHYSICS/40/A/-1", "CHEMISTRY/3/A/",
                                       "CHEMISTRY/3/B/"}));
    auto numbers = generalQuestionNumbers(db, 10);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(*numbers, (QList<qint64>{1, 3, 5, 7}));

    // Saving the grid as loaded writes the same rows back.
    const QStringList before = storedRows();
    ASSERT_TRUE(saveOptionMarks(db, 10, *loadOptionMarkGrid(db, 10)));
    EXPECT_EQ(storedRows(), before);
}

TEST(OptionMarkRules, GridMarksAndOptionKeys)
{
    const struct
    {
        const char* text;
        GridMark::Kind kind;
        double value;
    } marks[] = {{"", GridMark::Kind::Empty, 0},
                 {"999999", GridMark::Kind::Number, 999999},
                 {"-999999", GridMark::Kind::Number, -999999},
                 {"0.25", GridMark::Kind::Number, 0.25},
                 {"1000000", GridMark::Kind::Invalid, 0},
                 {"abc", GridMark::Kind::Invalid, 0},
                 {"1e9", GridMark::Kind::Invalid, 0},
                 {"1-", GridMark::Kind::Invalid, 0}};
    for (const auto& m : marks) {
        const GridMark g = checkGridMark(QString::fromLatin1(m.text));
        EXPECT_EQ(g.kind, m.kind) << m.text;
        if (g.kind == GridMark::Kind::Number) {
            EXPECT_DOUBLE_EQ(g.value, m.value) << m.text;
        }
    }
    EXPECT_EQ(acceptOptionKey("", QLatin1Char('a')), QChar(u'A'));
    EXPECT_EQ(acceptOptionKey("B", QLatin1Char('A')), std::nullopt); // letters go in increasing order
    EXPECT_EQ(acceptOptionKey("A", QLatin1Char('A')), std::nullopt); // each once
    EXPECT_EQ(acceptOptionKey("A", QLatin1Char('c')), QChar(u'C'));
}

TEST_F(OptionMarksTest, AddingChecksTheEntryInOrder)
{
    const struct
    {
        AddMarkRequest r;
        int message;
    } cases[] = {
        {{QuestionChoice::OneQuestion, {}, {}, {}, {}, "A", "1"}, 1413},
        {{QuestionChoice::Range, {}, "", "0", {}, "A", "1"}, 1414},
        {{QuestionChoice::List, {}, {}, {}, " ", "A", "1"}, 1415},
        {{QuestionChoice::OneQuestion, 1, {}, {}, {}, " ", "1"}, 1416},
        {{QuestionChoice::OneQuestion, 1, {}, {}, {}, "A", ""}, 1417},
        {{QuestionChoice::OneQuestion, 1, {}, {}, {}, "A", "abc"}, 1418},
        {{QuestionChoice::OneQuestion, 1, {}, {}, {}, "A", "1e9"}, 1418},
    };
    for (const auto& c : cases) {
        const auto problem = checkAddMarkRequest(c.r);
        ASSERT_TRUE(problem.has_value()) << c.message;
        EXPECT_EQ(problem->textNumber, c.message);
        EXPECT_FALSE(addOptionMark(db, 10, c.r));
    }
    EXPECT_TRUE(storedRows().isEmpty());
}

TEST_F(OptionMarksTest, AddingReachesTheChosenQuestionsOnly)
{
    // A range with only the upper end covers every listed number up to it;
    // question 0 does not exist, so the header rows get nothing.
    AddMarkRequest range{QuestionChoice::Range, {}, "", "5", {}, "A", "2"};
    Result<int> n = addOptionMark(db, 10, range);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 3);
    EXPECT_EQ(storedRows(), (QStringList{"1/1/A/2", "2/3/A/2", "1/5/A/2"}));

    // The list 3,05,7 adds to 3 and 7: "05" names no listed number. A stored
    // option takes the new mark instead of a second row.
    AddMarkRequest list{QuestionChoice::List, {}, {}, {}, "3,05,7", "A", "-0.5"};
    ASSERT_TRUE(addOptionMark(db, 10, list));
    EXPECT_EQ(storedRows(), (QStringList{"1/1/A/2", "2/3/A/-0.5", "1/5/A/2", "1/7/A/-0.5"}));

    // The entry panel takes marks beyond the grid's 999999.
    AddMarkRequest large{QuestionChoice::OneQuestion, 7, {}, {}, {}, "C", "1000000"};
    ASSERT_TRUE(addOptionMark(db, 10, large));
    EXPECT_TRUE(storedRows().contains("1/7/C/1000000"));
    exec("DELETE FROM QVALUE WHERE OPT='C'");

    // A stored option takes the mark as typed, a new row the number it names.
    AddMarkRequest typed{QuestionChoice::List, {}, {}, {}, "1,5", "A", "2.50"};
    exec("DELETE FROM QVALUE WHERE QNO=5");
    ASSERT_TRUE(addOptionMark(db, 10, typed));
    EXPECT_EQ(storedRows(), (QStringList{"1/1/A/2.50", "2/3/A/-0.5", "1/5/A/2.5", "1/7/A/-0.5"}));
    exec("UPDATE QVALUE SET OPTMARK='2' WHERE QNO IN (1,5)");

    // A pasted option in lower case is stored as the field would have typed it.
    AddMarkRequest one{QuestionChoice::OneQuestion, 5, {}, {}, {}, " bd ", "1"};
    ASSERT_TRUE(addOptionMark(db, 10, one));
    EXPECT_EQ(storedRows().size(), 5);
    EXPECT_TRUE(storedRows().contains("1/5/BD/1"));
}

TEST_F(OptionMarksTest, SavingIsAllOrNothingAndDropsLinesWithoutAMark)
{
    store(1, 1, 1, "A", "3");
    store(2, 1, 1, "B", "1");
    const QStringList before = storedRows();
    auto lines = loadOptionMarkGrid(db, 10);
    ASSERT_TRUE(lines);
    // The store refuses the option "Z": the save must fail without losing the stored rows.
    exec("CREATE TRIGGER REFUSE_Z BEFORE INSERT ON QVALUE WHEN NEW.OPT='Z' BEGIN SELECT RAISE(ABORT, "
         "'refused'); END");
    auto bad = *lines;
    bad.push_back({1, "PHYSICS", 1, "Z", 1.0});
    EXPECT_FALSE(saveOptionMarks(db, 10, bad));
    EXPECT_EQ(storedRows(), before);

    // Emptying the mark of option B removes its row; new marks are written.
    for (OptionMarkLine& l : *lines) {
        if (l.questionNo == 1 && l.option == "B") l.mark.reset();
        if (l.questionNo == 3 && l.option == "B") l.mark = 4;
    }
    ASSERT_TRUE(saveOptionMarks(db, 10, *lines));
    EXPECT_EQ(storedRows(), (QStringList{"1/1/A/3", "2/3/B/4"}));

    ASSERT_TRUE(deleteOptionMark(db, 10, {2, "CHEMISTRY", 3, "B", {}}));
    EXPECT_EQ(storedRows(), QStringList{"1/1/A/3"});
    ASSERT_TRUE(deleteAllOptionMarks(db, 10));
    EXPECT_TRUE(storedRows().isEmpty());
}

// A question number that two key rows carry (one a subject) gets a stored
// row each from ADD; each of its option lines takes a row of its own, so a
// save writes the same two rows back rather than one more at every save.
TEST_F(OptionMarksTest, AQuestionNumberOfTwoSubjectsKeepsOneRowEachThroughSaves)
{
    addKeyRow(10, "5", 0, 2, 2);
    // The question list names 5 once for each of its key rows.
    EXPECT_EQ(*generalQuestionNumbers(db, 10), (QList<qint64>{1, 3, 5, 5, 7}));
    AddMarkRequest one{QuestionChoice::OneQuestion, 5, {}, {}, {}, "A", "3"};
    ASSERT_TRUE(addOptionMark(db, 10, one));
    EXPECT_EQ(storedRows(), (QStringList{"1/5/A/3", "2/5/A/3"}));
    EXPECT_EQ(gridText().filter("/5/"),
              (QStringList{"PHYSICS/5/A/3", "PHYSICS/5/B/", "CHEMISTRY/5/A/3", "CHEMISTRY/5/B/"}));
    for (int save = 0; save < 2; ++save)
        ASSERT_TRUE(saveOptionMarks(db, 10, *loadOptionMarkGrid(db, 10)));
    EXPECT_EQ(storedRows(), (QStringList{"1/5/A/3", "2/5/A/3"}));
    // ADD on an option with stored rows changes the first of them only.
    AddMarkRequest range{QuestionChoice::Range, {}, "5", "5", {}, "A", "4"};
    ASSERT_TRUE(addOptionMark(db, 10, range));
    EXPECT_EQ(storedRows(), (QStringList{"2/5/A/3", "1/5/A/4"})); // (listed by mark)
}
