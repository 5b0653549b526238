// Marking schemes: names and methods, the marks a box accepts, and the
// scheme table's saving and deleting with their refusals.

#include "marking/MarkingSchemeStore.h"
#include "support/DataDatabase.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

// Leaves the id unset, which makes the entry a new scheme; a test that edits one sets the id
// itself. The default marks fill the first three boxes, because an empty FullNegative or Bonus is
// refused, and leave the last three empty, which is allowed and counts as 0.
SchemeEntry entry(const QString& base, EvaluationMethod method,
                  std::array<QString, 6> marks = {"4", "1", "0", "", "", ""})
{
    SchemeEntry e;
    e.baseName = base;
    e.method = method;
    e.markTexts = marks;
    return e;
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class MarkingSchemeStoreTest : public test::DataDatabaseTest
{
};

} // namespace

TEST(MarkingSchemeRules, NamesCarryTheMethodDigitAndLoadBackToIt)
{
    EXPECT_EQ(schemeName(QStringLiteral("  SECTION A "), EvaluationMethod::Proportional), "SECTION A_2");
    // Whatever followed a "_" is dropped: the stored name has one suffix only.
    EXPECT_EQ(schemeName(QStringLiteral("SECTION A_1"), EvaluationMethod::AllRightNeeded), "SECTION A_3");
    // The method is read from "_" and a digit: 0 is AnyWrongIsWrongOneMark, 1 AnyWrongIsWrong, 2
    // Proportional and 3 AllRightNeeded. Any other ending falls back to method 0, so a name from
    // elsewhere still loads.
    const struct
    {
        const char* name;
        EvaluationMethod method;
    } cases[] = {
        {"SECTION A_2", EvaluationMethod::Proportional},
        {"A_0", EvaluationMethod::AnyWrongIsWrongOneMark},
        {"B_3", EvaluationMethod::AllRightNeeded},
        {"NO SUFFIX", EvaluationMethod::AnyWrongIsWrongOneMark}, // stored by other means
        {"ODD_7", EvaluationMethod::AnyWrongIsWrongOneMark},     // a digit above 3 must not fail
        {"NAME3", EvaluationMethod::AnyWrongIsWrongOneMark},     // a digit without "_"
        {"", EvaluationMethod::AnyWrongIsWrongOneMark},
    };
    for (const auto& c : cases)
        EXPECT_EQ(methodOfSchemeName(QString::fromLatin1(c.name)), c.method) << c.name;
}

// A refusal is an empty optional and must stay distinct from the mark 0: an empty box gives 0.0,
// while "abc" gives no value. The upper limit is exact, so 50.0000001 is refused and not rounded
// to 50.
TEST(MarkingSchemeRules, AMarkIsAPlainNumberFromZeroToFifty)
{
    const struct
    {
        const char* text;
        std::optional<double> mark;
    } cases[] = {
        {"50", 50.0}, {"0.25", 0.25}, {"0", 0.0},    {"", 0.0},          {" 12 ", 12.0},
        {".5", 0.5},  {"60", {}},     {"50.5", {}},  {"-1", {}},         {"abc", {}},
        {"1e9", {}},  {"12abc", {}},  {"1.2.3", {}}, {"50.0000001", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMark(QString::fromLatin1(c.text)), c.mark) << '"' << c.text << '"';
}

TEST(MarkingSchemeRules, MethodsDecideWhichMarksCountAndTheAttemptLimitComesFromTheName)
{
    EXPECT_TRUE(fieldsOf(EvaluationMethod::AnyWrongIsWrongOneMark).sixthIsFault);
    EXPECT_FALSE(fieldsOf(EvaluationMethod::AnyWrongIsWrongOneMark).partialMarks);
    EXPECT_TRUE(fieldsOf(EvaluationMethod::Proportional).partialMarks);
    EXPECT_FALSE(fieldsOf(EvaluationMethod::AllRightNeeded).sixthMark);

    // Marks a method locks are stored as 0 whatever the boxes hold.
    SchemeEntry e = entry("A", EvaluationMethod::AllRightNeeded, {"4", "1", "0", "2", "3", "5"});
    // All right needed keeps the first three marks; the 2, 3 and 5 in the locked boxes become 0.
    EXPECT_EQ(marksOf(e), (std::array<double, 6>{4, 1, 0, 0, 0, 0}));
    e.method = EvaluationMethod::AnyWrongIsWrongOneMark;
    // The fourth and fifth marks are still locked, but the sixth box counts again, as the fault
    // mark that sixthIsFault announces.
    EXPECT_EQ(marksOf(e), (std::array<double, 6>{4, 1, 0, 0, 0, 5}));
    e.method = EvaluationMethod::AnyWrongIsWrong;
    EXPECT_EQ(marksOf(e), (std::array<double, 6>{4, 1, 0, 2, 3, 5}));

    // The limit is the number after TOP, in either case and with or without a blank. It is rounded
    // with halves going to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and a minus sign is
    // ignored. 0 means no limit; "STOP_1" gives 0, so the method digit is not taken for one.
    const std::pair<const char*, int> limits[] = {{"TOP5_0", 5},   {"BEST TOP10_2", 10}, {"STOP_1", 0},
                                                  {"MRKANS_0", 0}, {"top 3_1", 3},       {"TOP2.5_0", 2},
                                                  {"TOP3.5_0", 4}, {"TOP-4_0", 4},       {"A_0", 0}};
    for (const auto& [name, limit] : limits)
        EXPECT_EQ(attemptLimitOf(QString::fromLatin1(name)), limit) << name;
}

// checkSchemeEntry reports one problem at a time, with the index of the mark box concerned or -1
// for the name. Where FullNegative and Bonus are both empty, the earlier box is the one reported.
TEST(MarkingSchemeRules, EntriesAreCheckedInTheWindowsOrder)
{
    using K = EntryProblem::Kind;
    // The last three boxes may stay empty, but a mark written there is still held to the limit, as
    // the 50.5 in PartialNegative shows. An apostrophe or a name of 200 characters is refused,
    // while brackets may stand in a name.
    const struct
    {
        SchemeEntry e;
        std::optional<K> kind;
        int field;
    } cases[] = {
        {entry("", EvaluationMethod::AnyWrongIsWrong), K::Empty, -1},
        {entry("A", EvaluationMethod::AnyWrongIsWrong, {"4", "", "", "", "", ""}), K::Empty, FullNegative},
        {entry("A", EvaluationMethod::AnyWrongIsWrong, {"4", "1", "", "", "", ""}), K::Empty, Bonus},
        {entry("A", EvaluationMethod::AnyWrongIsWrong, {"60", "1", "0", "", "", ""}), K::MarkOutOfRange,
         FullMark},
        {entry("A", EvaluationMethod::AnyWrongIsWrong, {"4", "1", "0", "", "50.5", ""}), K::MarkOutOfRange,
         PartialNegative},
        {entry("A'B", EvaluationMethod::AnyWrongIsWrong), K::InvalidName, -1},
        {entry("SAY \"HI\"", EvaluationMethod::AnyWrongIsWrong),
         {},
         -1}, // a double quote may stand in a name
        {entry(QString(200, QLatin1Char('N')), EvaluationMethod::AnyWrongIsWrong), K::InvalidName, -1},
        {entry("PART (B) [2]", EvaluationMethod::AnyWrongIsWrong, {"50", "0.25", "0", "", "", ""}), {}, -1},
    };
    for (const auto& c : cases) {
        const auto problem = checkSchemeEntry(c.e);
        // Both sides must agree on whether there is a problem before either optional is read
        // below.
        ASSERT_EQ(problem.has_value(), c.kind.has_value()) << c.e.baseName.left(20).toStdString();
        if (problem) {
            EXPECT_EQ(problem->kind, *c.kind) << c.e.baseName.left(20).toStdString();
            EXPECT_EQ(problem->field, c.field) << c.e.baseName.left(20).toStdString();
        }
    }
}

TEST_F(MarkingSchemeStoreTest, ANewSchemeTakesTheNameWithItsMethodAndTheNextIdentifier)
{
    Result<qint64> id = writeScheme(
        db, entry("SECTION A", EvaluationMethod::Proportional, {"4", "1", "0.25", "2", "0.5", "1"}));
    ASSERT_TRUE(id) << id.error().description.toStdString();
    EXPECT_EQ(*id, 1); // the data database holds only the basic scheme 0
    auto schemes = listSchemes(db);
    ASSERT_TRUE(schemes);
    ASSERT_EQ(schemes->size(), 2u);
    // The list starts with the basic scheme, so the new one is second.
    const MarkingScheme& s = schemes->at(1);
    EXPECT_EQ(s.name, "SECTION A_2");
    EXPECT_EQ(s.marks, (std::array<double, 6>{4, 1, 0.25, 2, 0.5, 1}));
    EXPECT_EQ(methodOfSchemeName(s.name), EvaluationMethod::Proportional);

    // Editing it to method 1 rewrites the same row; no row is added.
    SchemeEntry edit =
        entry("SECTION A", EvaluationMethod::AnyWrongIsWrong, {"4", "1", "0", "2", "0.5", "0"});
    edit.id = 1;
    // The fallback is a value the test does not expect, so a failed query cannot pass for the
    // right answer. The clash checks in the next test choose theirs the same way.
    ASSERT_EQ(findNameClash(db, edit).valueOr(NameClash::OtherScheme), NameClash::None);
    ASSERT_TRUE(writeScheme(db, edit));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE").toInt(), 2);
    // The method is part of the stored name, so changing only the method renames the row from
    // "SECTION A_2" to "SECTION A_1".
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=1").toString(), "SECTION A_1");
}

TEST_F(MarkingSchemeStoreTest, NameClashesRefuseANewSchemeAndLetAConfirmedEditThrough)
{
    addScheme(1, "A_0", 1);
    addScheme(2, "B_0", 2);
    SchemeEntry again = entry("A", EvaluationMethod::AnyWrongIsWrongOneMark);
    again.id = 1;
    // SameScheme means that the entry keeps the name its own row already has.
    EXPECT_EQ(findNameClash(db, again).valueOr(NameClash::None), NameClash::SameScheme);

    // A new scheme under another scheme's name is refused; an edit that the
    // operator confirmed takes the name, and both rows carry it.
    SchemeEntry fresh = entry("A", EvaluationMethod::AnyWrongIsWrongOneMark);
    EXPECT_EQ(findNameClash(db, fresh).valueOr(NameClash::None), NameClash::OtherScheme);
    EXPECT_FALSE(writeScheme(db, fresh));
    // Still one row: the refused scheme was not written.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPE='A_0'").toInt(), 1);
    SchemeEntry rename = entry("A", EvaluationMethod::AnyWrongIsWrongOneMark);
    rename.id = 2;
    // findNameClash only reports; writeScheme lets this edit through, so asking the operator is
    // left to the caller in between.
    EXPECT_EQ(findNameClash(db, rename).valueOr(NameClash::None), NameClash::OtherScheme);
    EXPECT_TRUE(writeScheme(db, rename));
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=2").toString(), "A_0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPE='A_0'").toInt(), 2);

    // An edit of a scheme another station deleted meanwhile fails instead of writing nothing silently.
    exec("DELETE FROM T602QTYPE WHERE QTYPEID=2");
    SchemeEntry gone = entry("C", EvaluationMethod::AnyWrongIsWrongOneMark);
    gone.id = 2;
    EXPECT_FALSE(writeScheme(db, gone));
    // The basic scheme and scheme 1 remain, so the failed edit did not add its row back.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE").toInt(), 2);
}

// The next identifier must lie above every number still named by schemes, scores or keys, or old
// rows would be taken for rows of the new scheme. Here the highest are 2 in the schemes, 7 in the
// scores and 4 in the keys, so the new scheme gets 8.
TEST_F(MarkingSchemeStoreTest, ANewSchemeNeverTakesTheNumberOfOldScoresOrKeys)
{
    addScheme(1, "A_0", 1);
    addScheme(2, "B_0", 1);
    // Score rows of a scheme deleted long ago (number 7), and a template
    // question still naming a missing scheme 4.
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1, 10, 1, 'S1', 12, 7)");
    addKeyRow(0, "1", 0, 4, 1, 4);
    Result<qint64> id = writeScheme(db, entry("NEW", EvaluationMethod::AnyWrongIsWrongOneMark));
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 8);
}

// A refusal is a successful Result that carries the reason as its verdict; an error in the Result
// would mean that the check itself failed. Callers must therefore look at the verdict and not only
// at the Result.
TEST_F(MarkingSchemeStoreTest, DeletingIsRefusedForTheBasicSchemeAndSchemesInUse)
{
    addScheme(1, "USED BY KEY_0", 1);
    addScheme(2, "USED BY SCORES_0", 1);
    addScheme(3, "FREE_0", 1);
    addTest(10, "T");
    addKeyRow(10, "5", 0, 4, 1, 1);
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1, 10, 1, 'S1', 12, 2)");
    // One scheme for each verdict: 0 is the basic one, 1 is named by the key row, 2 by the score
    // row and 3 by nothing.
    const std::pair<qint64, DeletionCheck> cases[] = {{0, DeletionCheck::BasicScheme},
                                                      {1, DeletionCheck::UsedByQuestions},
                                                      {2, DeletionCheck::UsedByScores},
                                                      {3, DeletionCheck::Allowed}};
    for (const auto& [id, verdict] : cases) {
        Result<DeletionCheck> r = deleteScheme(db, id);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, verdict) << id;
    }
    // Of the four schemes only number 3 is gone, so the refusals deleted nothing.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE").toInt(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPEID=3").toInt(), 0);
}
