// The questions at the start of a batch: the default test of forms and the
// AUTO ID start, answered from a script.

#include "reading/BatchQuestions.h"
#include "core/MessagePresenter.h"
#include "support/ScriptedMessages.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace vendrel;

namespace {

// The input box: answers taken in turn (nothing = Cancel); what it was asked is kept.
struct ScriptedInput
{
    // An entry of nullopt is a scripted Cancel. A queue that has run out answers the same, so a
    // question asked too often shows up as a wrong count and not as a crash.
    std::deque<std::optional<QString>> answers;
    QStringList asked; // "title|prompt|proposal"
    AskText box()
    {
        // The callback holds a pointer to this object, so the ScriptedInput must outlive every use
        // of it; the tests keep it in a local variable.
        return [this](const QString& prompt, const QString& title, const QString& proposal) {
            // The prompt arrives before the title but is stored after it. The question is noted
            // before an answer is sought, so a cancelled one counts too.
            asked << title + "|" + prompt + "|" + proposal;
            std::optional<QString> a;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            return a;
        };
    }
};

} // namespace

TEST(BatchQuestions, TheDefaultTestIsAskedUntilItIsATestOrTheOperatorGivesUp)
{
    struct Case
    {
        const char* what;
        std::deque<std::optional<QString>> typed;
        // Cancel in the input box does not end the batch by itself: it leads to this question just
        // as an invalid entry does, and only No ends it.
        std::vector<MessageAnswer> questionAnswers; // to "INVALID TEST ID, ..."
        // The entry is read leniently: " -7x" gives 7, with the space, the sign and the trailing
        // letter dropped. nullopt means that the batch was given up.
        std::optional<qint64> test;
        int asked;
    } cases[] = {
        {"a number", {QString("12")}, {}, 12, 1},
        {"a negative number counts by its size", {QString(" -7x")}, {}, 7, 1},
        {"empty, asked again, then a number", {QString(""), QString("3")}, {MessageAnswer::Yes}, 3, 2},
        {"Cancel and no more asking ends the batch", {std::nullopt}, {MessageAnswer::No}, std::nullopt, 1},
        {"letters are no test", {QString("abc")}, {MessageAnswer::No}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        test::ScriptedMessages messages;
        for (MessageAnswer a : c.questionAnswers)
            messages.answer(a);
        // Installed last, so the program's message box would land here: the
        // questions must reach the operator they were handed instead.
        test::ScriptedMessages programBox;
        // The typed answers are copied, because the box removes each one as it hands it out and
        // the table row is const.
        ScriptedInput input{c.typed, {}};
        EXPECT_EQ(askDefaultTest(44, input.box(), messages.asker()), c.test) << c.what;
        EXPECT_TRUE(programBox.shown.isEmpty()) << c.what;
        // ASSERT, as first() on an empty list is not allowed.
        ASSERT_EQ(input.asked.size(), c.asked) << c.what;
        EXPECT_EQ(input.asked.first(), "Test ID|Enter the Default Test ID:|44") << c.what;
        // Equal numbers mean that each scripted answer was used and no further question was put.
        EXPECT_EQ(size_t(messages.shown.size()), c.questionAnswers.size()) << c.what;
        for (const auto& shown : messages.shown) {
            EXPECT_EQ(shown.text, "INVALID TEST ID, DO YOU WANT TO ENTER AGAIN?") << c.what;
            EXPECT_EQ(shown.buttons, MessageButtons::YesNo) << c.what;
            EXPECT_EQ(shown.defaultButton, MessageDefaultButton::First) << c.what;
            EXPECT_EQ(shown.icon, MessageIcon::Question) << c.what;
        }
    }
}

// Logic handed no one to answer its questions must not take a default for
// an answer: an invalid entry ends the batch instead of asking forever.
TEST(BatchQuestions, WithoutAnOperatorToAskAnInvalidEntryEndsTheBatch)
{
    ScriptedInput input{{QString("abc")}, {}};
    EXPECT_EQ(askDefaultTest(44, input.box(), AskOperator()), std::nullopt);
    // Asked once only: without an operator there is no second round.
    EXPECT_EQ(input.asked.size(), 1);

    ScriptedInput low{{QString("50")}, {}};
    // 50 lies below the next free number 1201, which would normally raise a question. With nobody
    // to put it to, the start comes back as cancelled, which is a regular result and not an error.
    auto start = askAutoIdStart([]() -> Result<qint64> { return qint64(1201); }, low.box(), AskOperator());
    ASSERT_TRUE(start.ok());
    EXPECT_TRUE(start->cancelled);
    EXPECT_EQ(low.asked.size(), 1);
}

TEST(BatchQuestions, TheProposedTestIsTheLatestKeyOfTheSheet)
{
    // Declared before the connection and the query so that it is destroyed after them, when the
    // database file is no longer open.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection db = Connection::openSqlite(dir.filePath("data.mdb"), nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("CREATE TABLE T603ANSWER (ID INTEGER, EXID INTEGER, SHEETID INTEGER)"));
    // In sheet 300 the row with the highest ID has EXID 0, which does not count as a test, so 9 is
    // expected. The 40 belongs to sheet 301 and must not leak in.
    ASSERT_TRUE(q.exec("INSERT INTO T603ANSWER VALUES (1, 5, 300), (2, 9, 300), (3, 0, 300), (4, 40, 301)"));
    EXPECT_EQ(*latestKeyTestOfSheet(db, 300), 9);
    EXPECT_EQ(*latestKeyTestOfSheet(db, 302), 0) << "a sheet without key rows proposes 0";
}

TEST(BatchQuestions, AnAutoIdStartBelowTheNextFreeNumberIsAskedAbout)
{
    // Compared as a whole, so the line breaks must stay single carriage returns and the wording
    // must match to the letter.
    const QString invalid = "INVALID STARTING NUMBER OF AUTO ID!\r\rPRESS [YES] IF YOU WANT TO ENTER AGAIN.\r"
                            "PRESS [NO] TO CONTINUE WITH DEFAULT NUMBER.\rPRESS [CANCEL] TO CANCEL READING.";
    struct Case
    {
        const char* what;
        std::deque<std::optional<QString>> typed;
        std::vector<MessageAnswer> questionAnswers;
        bool cancelled;
        // Checked only when the batch goes on; the 0 in the cancelled row is never compared. A
        // fraction is rounded to the nearest whole number, 1500.6 to 1501.
        qint64 start;
    } cases[] = {
        {"at the next free number", {QString("1201")}, {}, false, 1201},
        {"above it, rounded", {QString("1500.6")}, {}, false, 1501},
        {"below it, typed again", {QString("50"), QString("2000")}, {MessageAnswer::Yes}, false, 2000},
        {"below it, default numbering", {QString("50")}, {MessageAnswer::No}, false, 50},
        {"Cancel in the box, then Cancel", {std::nullopt}, {MessageAnswer::Cancel}, true, 0},
    };
    for (const Case& c : cases) {
        test::ScriptedMessages messages;
        for (MessageAnswer a : c.questionAnswers)
            messages.answer(a);
        ScriptedInput input{c.typed, {}};
        int lookups = 0;
        const auto nextFree = [&]() -> Result<qint64> {
            // Counted to show that the number is looked up afresh for each showing of the box:
            // typing 50, then 2000, takes two lookups.
            ++lookups;
            return qint64(1201);
        };
        test::ScriptedMessages programBox;
        auto start = askAutoIdStart(nextFree, input.box(), messages.asker());
        ASSERT_TRUE(start.ok()) << c.what;
        EXPECT_TRUE(programBox.shown.isEmpty()) << c.what << ": asked through the program's message box";
        EXPECT_EQ(start->cancelled, c.cancelled) << c.what;
        if (!c.cancelled) {
            EXPECT_EQ(start->start, c.start) << c.what;
        }
        EXPECT_EQ(input.asked.first(), "AUTO ID|ENTER THE STARTING NUMBER OF AUTO ID :|1201") << c.what;
        EXPECT_EQ(lookups, input.asked.size()) << c.what << ": the next free number is found again each time";
        // ASSERT, so that a missing or extra question stops the test here, before the text of the
        // first one is compared.
        ASSERT_EQ(size_t(messages.shown.size()), c.questionAnswers.size()) << c.what;
        if (!messages.shown.isEmpty()) {
            EXPECT_EQ(messages.shown.first().text, invalid) << c.what;
            EXPECT_EQ(messages.shown.first().buttons, MessageButtons::YesNoCancel) << c.what;
            EXPECT_EQ(messages.shown.first().icon, MessageIcon::Question) << c.what;
        }
    }
}

TEST(BatchQuestions, AFailedLookupOfTheNextNumberIsAnError)
{
    ScriptedInput input;
    test::ScriptedMessages messages;
    // The lookup supplies the number the box proposes, so when it fails the error is passed on and
    // the box must not open at all.
    auto start = askAutoIdStart([]() -> Result<qint64> { return Error(-1, "store gone"); }, input.box(),
                                messages.asker());
    ASSERT_FALSE(start.ok());
    EXPECT_TRUE(input.asked.isEmpty());
}
