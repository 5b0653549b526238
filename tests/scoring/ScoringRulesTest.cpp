/*
 * Pins the marking rules from the single question upwards, on plain values and without a database.
 * Tables of RuleCase drive scoreQuestion through one parameterised test, and the scheme name is
 * parsed by readSchemeName on the way, so a broken name rule also shows up as a wrong mark. The
 * group tests then check what depends on order and neighbours: attempt limits, linked questions,
 * totals and question lists. The last tests cover the candidate filter, the joining of totals and
 * the minimum applied to a stored mark.
 */
#include "scoring/ScoringRules.h"
#include "scoring/CandidateFilter.h"
#include "scoring/GroupScoring.h"

#include <gtest/gtest.h>

namespace vendrel::scoring {
namespace {

struct RuleCase
{
    const char* what;
    int blockType;
    const char* schemeName;
    SchemeValues scheme;
    const char* key;
    const char* read;
    const char* code; // "" no outcome
    double mark;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RuleCase;
// otherwise a failing case is shown as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.what << " key '" << c.key << "' read '" << c.read << "'";
}

// Holds no state. Each table runs under its own prefix, such as Options/QuestionRules, so the
// plain TEST further down can use the suite name QuestionRules without a clash of fixtures.
class QuestionRules : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(QuestionRules, GiveCodeAndMark)
{
    const RuleCase& c = GetParam();
    const QuestionScore s =
        scoreQuestion(QuestionInput{QString::fromUtf8(c.key), c.blockType, QString::fromUtf8(c.read),
                                    readSchemeName(QString::fromUtf8(c.schemeName)), c.scheme});
    EXPECT_EQ(s.code().toStdString(), std::string(c.code));
    EXPECT_DOUBLE_EQ(s.mark, c.mark);
}

constexpr int kOpt = blocktype::Options;
constexpr int kInt = blocktype::NumericInteger;
constexpr int kDec = blocktype::NumericDecimal;
constexpr int kX = blocktype::XMatrix;
constexpr int kY = blocktype::YMatrix;
constexpr int kIcr = blocktype::HandPrintedCharacter;

// QTPOS, QTNEG, QTBON, PQTPOS, PQTNEG, PQTBON
constexpr SchemeValues kWhole{1, 0.25, 0, 0, 0, 0};
// PQTBON changes its meaning with the method. Under method 0 its 0.5 is a deduction, taken for a
// blank or for more than one mark on a one-option key, while a single wrong mark still costs
// QTNEG, 0.25.
constexpr SchemeValues kFault{1, 0.25, 0, 0, 0, 0.5};
// With no part values, a part of the key earns the whole 3 under method 1 but 0 under method 2.
constexpr SchemeValues kThree{3, 1, 0, 0, 0, 0};
// A part earns 0.5 for each right option, so AB against ABC gives 2 x 0.5 = 1.
constexpr SchemeValues kThreeHalf{3, 1, 0, 0.5, 0, 0};
// Under method 1 this PQTBON pays by share: AB against ABC gives 3 x 2/3 = 2.
constexpr SchemeValues kThreeShare{3, 1, 0, 0, 0, 1};
constexpr SchemeValues kNumeric{4, 1, 2, 0, 0, 0};
// Under method 2 an item earns 2, costs 1 when wrong and pays 1 as a bonus when its key group has
// no letter. The deductions within one question stop at QTNEG, 2.
constexpr SchemeValues kMatrix{8, 2, 3, 2, 1, 1};

// Method 0 accepts the whole key or one option of it: key AB takes AB, A and B, but AC is wrong.
// Methods 1 and 2 accept a part and compare the whole key as text, so CA against AC is only a
// part, 2 x 0.5 = 1 and not 3. Method 3 wants exactly the key's text, so the same CA costs 1. The
// sign * counts as a mark: beside B it makes two and costs 0.5 under kFault, alone it costs 0.25.
// Methods 4, 7 and 9 and a name without a digit give no outcome.
INSTANTIATE_TEST_SUITE_P(
    Options, QuestionRules,
    ::testing::Values(RuleCase{"m0 right", kOpt, "BASIC_0", kWhole, "B", "B", "R", 1},
                      RuleCase{"m0 wrong", kOpt, "BASIC_0", kWhole, "B", "A", "W", -0.25},
                      RuleCase{"m0 two marks", kOpt, "BASIC_0", kWhole, "B", "AB", "W", -0.25},
                      RuleCase{"m0 blank", kOpt, "BASIC_0", kWhole, "B", "", "L", 0},
                      RuleCase{"m0 fault blank", kOpt, "BASIC_0", kFault, "B", "", "L", -0.5},
                      RuleCase{"m0 fault two marks", kOpt, "BASIC_0", kFault, "B", "AB", "W", -0.5},
                      RuleCase{"m0 fault same twice", kOpt, "BASIC_0", kFault, "B", "BB", "W", -0.5},
                      RuleCase{"m0 fault one wrong", kOpt, "BASIC_0", kFault, "B", "A", "W", -0.25},
                      RuleCase{"m0 two-option key, both", kOpt, "BASIC_0", kWhole, "AB", "AB", "R", 1},
                      RuleCase{"m0 two-option key, one", kOpt, "BASIC_0", kWhole, "AB", "B", "R", 1},
                      RuleCase{"m0 two-option key, outside", kOpt, "BASIC_0", kWhole, "AB", "AC", "W", -0.25},
                      RuleCase{"m0 doubtful sign", kOpt, "BASIC_0", kWhole, "B", "*", "W", -0.25},
                      RuleCase{"m1 whole", kOpt, "PART_1", kThree, "ABC", "ABC", "R", 3},
                      RuleCase{"m1 part, no part values", kOpt, "PART_1", kThree, "ABC", "AB", "R", 3},
                      RuleCase{"m1 part per option", kOpt, "PART_1", kThreeHalf, "ABC", "AB", "R", 1},
                      RuleCase{"m1 share of whole", kOpt, "PART_1", kThreeShare, "ABC", "AB", "R", 2},
                      RuleCase{"m1 outside option", kOpt, "PART_1", kThree, "ABC", "ABD", "W", -1},
                      RuleCase{"m1 blank", kOpt, "PART_1", kThree, "ABC", "", "L", 0},
                      RuleCase{"m1 other order is partial", kOpt, "PART_1", kThreeHalf, "AC", "CA", "R", 1},
                      RuleCase{"m2 part without part mark", kOpt, "PART_2", kThree, "ABC", "AB", "R", 0},
                      RuleCase{"m2 other order is partial", kOpt, "PART_2", kThreeHalf, "AC", "CA", "R", 1},
                      RuleCase{"m3 other order", kOpt, "EXACT_3", kThree, "AC", "CA", "W", -1},
                      RuleCase{"m3 right", kOpt, "EXACT_3", kThree, "A", "A", "R", 3},
                      RuleCase{"m3 extra", kOpt, "EXACT_3", kThree, "A", "AB", "W", -1},
                      RuleCase{"m3 blank", kOpt, "EXACT_3", kThree, "A", "", "L", 0},
                      RuleCase{"m0 two-option key, other one", kOpt, "BASIC_0", kWhole, "AB", "A", "R", 1},
                      RuleCase{"m0 fault, sign beside a mark", kOpt, "BASIC_0", kFault, "B", "B*", "W", -0.5},
                      RuleCase{"m0 fault, lone sign", kOpt, "BASIC_0", kFault, "B", "*", "W", -0.25},
                      RuleCase{"m1 sign beside a hit", kOpt, "PART_1", kThreeHalf, "ABC", "A*", "W", -1},
                      RuleCase{"m2 sign", kOpt, "PART_2", kThreeHalf, "ABC", "*", "W", -1},
                      RuleCase{"m2 blank", kOpt, "PART_2", kThreeHalf, "ABC", "", "L", 0},
                      RuleCase{"m2 whole", kOpt, "PART_2", kThreeHalf, "ABC", "ABC", "R", 3},
                      RuleCase{"m3 key holding the sign", kOpt, "EXACT_3", kThree, "A*", "A*", "R", 3},
                      RuleCase{"method 4: nothing", kOpt, "ODD_4", kThree, "A", "A", "", 0},
                      RuleCase{"method 9: nothing", kOpt, "ODD_9", kThree, "A", "B", "", 0},
                      RuleCase{"method 7: nothing", kOpt, "ODD_7", kThree, "A", "A", "", 0},
                      RuleCase{"no digit: nothing", kOpt, "ODD", kThree, "A", "A", "", 0},
                      RuleCase{"empty key cancels", kOpt, "BASIC_0", kNumeric, "", "A", "C", 2}));

// A plain key compares as a number, so 07 and 7.0 match 7, but the alternatives of 7|9 compare as
// text and 09 fails. Both ends of a range count. A fraction is rounded to two places, halves to
// even: 1/8 is 0.125 and becomes 0.12, 3/8 is 0.375 and becomes 0.38. A zero divisor gives 0. A
// blank read is settled before the key: against 1/2/3 it is left, while the read 5 makes that key
// cancel the question for 2.
INSTANTIATE_TEST_SUITE_P(
    Numbers, QuestionRules,
    ::testing::Values(RuleCase{"7", kInt, "BASIC_0", kNumeric, "7", "7", "R", 4},
                      RuleCase{"07", kInt, "BASIC_0", kNumeric, "7", "07", "R", 4},
                      RuleCase{"7.0", kInt, "BASIC_0", kNumeric, "7", "7.0", "R", 4},
                      RuleCase{"8", kInt, "BASIC_0", kNumeric, "7", "8", "W", -1},
                      RuleCase{"7a", kInt, "BASIC_0", kNumeric, "7", "7a", "W", -1},
                      RuleCase{"lone minus", kInt, "BASIC_0", kNumeric, "7", "-", "W", -1},
                      RuleCase{"blank", kInt, "BASIC_0", kNumeric, "7", "", "L", 0},
                      // A lone sign is wrong even where the alternatives name it.
                      RuleCase{"lone minus, key naming it", kInt, "BASIC_0", kNumeric, "7|-", "-", "W", -1},
                      RuleCase{"lone point, key naming it", kDec, "BASIC_0", kNumeric, "7|.", ".", "W", -1},
                      RuleCase{"lone bar, key naming it", kInt, "BASIC_0", kNumeric, "7|||9", "|", "W", -1},
                      RuleCase{"lone slash", kDec, "BASIC_0", kNumeric, "0", "/", "W", -1},
                      RuleCase{"alternative", kInt, "BASIC_0", kNumeric, "7|9", "9", "R", 4},
                      RuleCase{"alternative as text", kInt, "BASIC_0", kNumeric, "7|9", "09", "W", -1},
                      RuleCase{"range low end", kInt, "BASIC_0", kNumeric, "10,20", "10", "R", 4},
                      RuleCase{"range high end", kInt, "BASIC_0", kNumeric, "10,20", "20", "R", 4},
                      RuleCase{"range above", kInt, "BASIC_0", kNumeric, "10,20", "20.5", "W", -1},
                      RuleCase{"range below", kInt, "BASIC_0", kNumeric, "10,20", "9.99", "W", -1},
                      RuleCase{"fraction read", kDec, "BASIC_0", kNumeric, "0.5", "2/4", "R", 4},
                      RuleCase{"fraction read wrong", kDec, "BASIC_0", kNumeric, "0.5", "1/3", "W", -1},
                      RuleCase{"third in cents", kDec, "BASIC_0", kNumeric, "0.33", "1/3", "R", 4},
                      RuleCase{"third is not 0.333", kDec, "BASIC_0", kNumeric, "0.333", "1/3", "W", -1},
                      RuleCase{"eighth to even", kDec, "BASIC_0", kNumeric, "0.12", "1/8", "R", 4},
                      RuleCase{"eighth not up", kDec, "BASIC_0", kNumeric, "0.13", "1/8", "W", -1},
                      RuleCase{"three eighths", kDec, "BASIC_0", kNumeric, "0.38", "3/8", "R", 4},
                      RuleCase{"fraction key", kDec, "BASIC_0", kNumeric, "1/2", "0.5", "R", 4},
                      RuleCase{"zero divisor", kDec, "BASIC_0", kNumeric, "0", "3/0", "R", 4},
                      RuleCase{"three pieces read", kDec, "BASIC_0", kNumeric, "0", "1/2/3", "W", -1},
                      RuleCase{"three-piece key cancels", kDec, "BASIC_0", kNumeric, "1/2/3", "5", "C", 2},
                      RuleCase{"three-piece key, blank", kDec, "BASIC_0", kNumeric, "1/2/3", "", "L", 0},
                      RuleCase{"comma and slash key", kDec, "BASIC_0", kNumeric, "1,5/2", "1", "", 0}));

// Method 2 goes group by group. Two right and one wrong give 2 + 2 - 1 = 3; three wrong would cost
// 3 but are capped at 2. A key group without a letter adds its bonus: 3 x 2 + 1 = 7. A read equal
// to the key takes the full 8 even with two groups, where the items alone would give 4. A key with
// no letter at all cancels even if the read is blank too. With MRKANS the read is the mark, so the
// empty key there does not cancel.
INSTANTIATE_TEST_SUITE_P(
    MatrixAndText, QuestionRules,
    ::testing::Values(RuleCase{"blank", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "XXXXX-XXXXX-XXXXX-XXXXX", "L", 0},
                      RuleCase{"empty read", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX", "", "L", 0},
                      RuleCase{"key without letter", kX, "M_2", kMatrix, "XXXXX-XXXXX-XXXXX-XXXXX",
                               "PXXXX-XXXXX-XXXXX-XXXXX", "C", 3},
                      RuleCase{"m1 equal", kX, "M_1", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXRXX-XXXSX", "R", 8},
                      RuleCase{"m3 other", kX, "M_3", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXRXX-XXXXT", "W", -2},
                      RuleCase{"m2 all equal", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXRXX-XXXSX", "R", 8},
                      RuleCase{"m2 two right one wrong", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXXXX-PXXXX", "W", 3},
                      RuleCase{"m2 deduction capped", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "QXXXX-XPXXX-XXXXX-PXXXX", "W", -2},
                      RuleCase{"m2 all wrong", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "QXXXX-XPXXX-XXXSX-XXRXX", "W", -2},
                      RuleCase{"m2 one right three wrong", kX, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XPXXX-XXXSX-XXRXX", "W", 0},
                      RuleCase{"m2 bonus item", kX, "M_2", kMatrix, "PXXXX-XXXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXRXX-XXXSX", "R", 7},
                      RuleCase{"m0 nothing", kX, "M_0", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXRXX-XXXSX", "", 0},
                      RuleCase{"m4 nothing", kX, "M_4", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "QXXXX-XQXXX-XXRXX-XXXSX", "", 0},
                      RuleCase{"m9 nothing", kY, "M_9", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXRXX-XXXSX", "", 0},
                      // Exact text takes no evaluation method.
                      RuleCase{"text under method 2", kIcr, "T_2", kMatrix, "7", "7", "R", 8},
                      RuleCase{"Y-matrix alike", kY, "M_2", kMatrix, "PXXXX-XQXXX-XXRXX-XXXSX",
                               "PXXXX-XQXXX-XXXXX-PXXXX", "W", 3},
                      // Nine places: "X" is also the ninth place's letter, yet an all-"X"
                      // read stays unanswered.
                      RuleCase{"nine places blank", kX, "M_2", kMatrix, "PXXXXXXXX-XQXXXXXXX",
                               "XXXXXXXXX-XXXXXXXXX", "L", 0},
                      RuleCase{"nine places right", kX, "M_2", kMatrix, "PXXXXXXXX-XQXXXXXXX",
                               "PXXXXXXXX-XQXXXXXXX", "R", 8},
                      RuleCase{"nine places blank, whole answer", kX, "M_1", kMatrix, "PXXXXXXXX-XQXXXXXXX",
                               "XXXXXXXXX-XXXXXXXXX", "L", 0},
                      RuleCase{"nine places key without letter", kX, "M_3", kMatrix, "XXXXXXXXX-XXXXXXXXX",
                               "XXXXXXXXX-XXXXXXXXX", "C", 3},
                      RuleCase{"text right", kIcr, "T_0", kMatrix, "A", "A", "R", 8},
                      RuleCase{"text case", kIcr, "T_0", kMatrix, "A", "a", "W", -2},
                      RuleCase{"text blank", kIcr, "T_0", kMatrix, "A", "", "L", 0},
                      RuleCase{"unknown block type", 10, "T_0", kMatrix, "A", "A", "", 0},
                      RuleCase{"marks from sheet", kOpt, "MRKANS_0", kMatrix, "", "3.5", "R", 3.5}));

// What cannot be scored is said, so that the calculation ends with it;
// everything else is scored without a failure.
TEST(QuestionRules, KeysAndReadsThatCannotBeScoredSaySo)
{
    const auto failure = [](int blockType, const char* scheme, const char* key, const char* read) {
        return scoreQuestion(QuestionInput{QString::fromUtf8(key), blockType, QString::fromUtf8(read),
                                           readSchemeName(QString::fromUtf8(scheme)), kMatrix})
            .failure;
    };
    EXPECT_EQ(failure(kDec, "BASIC_0", "a,b", "1"), QStringLiteral("The key \"a,b\" is not a number"));
    EXPECT_EQ(failure(kDec, "BASIC_0", "x/2", "0.5"), QStringLiteral("The key \"x/2\" is not a number"));
    EXPECT_EQ(failure(kX, "M_2", "PXXXX-XQXXX-XXRXX-XXXSX", "PXXXX-XQXXX"),
              QStringLiteral("The read value \"PXXXX-XQXXX\" has fewer groups than the key "
                             "\"PXXXX-XQXXX-XXRXX-XXXSX\""));
    // A blank, a read that is no number and a lone sign are settled without turning the key into
    // numbers, so its bad range goes unreported.
    for (const char* read : {"", "A", "-"})
        EXPECT_TRUE(failure(kDec, "BASIC_0", "a,b", read).isEmpty()) << read;
    // Method 1 compares the answer as a whole, not group by group, so a read with too few groups
    // is no obstacle.
    EXPECT_TRUE(failure(kX, "M_1", "PXXXX-XQXXX-XXRXX-XXXSX", "PXXXX-XQXXX").isEmpty());
    EXPECT_TRUE(failure(kDec, "BASIC_0", "10,20", "15").isEmpty());
}

TEST(SchemeNames, GiveMethodLimitAndMarksFromSheet)
{
    // The method is the digit after the underscore, the limit the number after TOP. The next name
    // shows that case does not matter and that TOP may follow another word.
    const auto top = readSchemeName(QStringLiteral("TOP5_0"));
    EXPECT_EQ(top.method, 0);
    EXPECT_EQ(top.attemptLimit, 5);
    const auto best = readSchemeName(QStringLiteral("best top10_2"));
    EXPECT_EQ(best.method, 2);
    EXPECT_EQ(best.attemptLimit, 10);
    // STOP sets no limit, which shows as 0.
    EXPECT_EQ(readSchemeName(QStringLiteral("STOP_1")).attemptLimit, 0);
    EXPECT_EQ(readSchemeName(QStringLiteral("TOP2.5_1")).attemptLimit, 2); // halves to even
    EXPECT_TRUE(readSchemeName(QStringLiteral("MrkAns_0")).marksFromSheet);
    // MRKANS counts only at the start of the name, in either case.
    EXPECT_FALSE(readSchemeName(QStringLiteral("X_MRKANS_0")).marksFromSheet);
    // A missing method is kept apart from method 0, which is a real one: the ODD row above gets no
    // outcome, while BASIC_0 is scored.
    EXPECT_FALSE(readSchemeName(QString()).method.has_value());
}

TEST(MarkText, UsesAPointAndNoTrailingZeros)
{
    EXPECT_EQ(markText(1), QStringLiteral("1"));
    EXPECT_EQ(markText(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(markText(-0.25), QStringLiteral("-0.25"));
    // Minus zero is a distinct double that could otherwise be written with its sign.
    EXPECT_EQ(markText(-0.0), QStringLiteral("0"));
    EXPECT_TRUE(markText(1.0 / 3).startsWith(QStringLiteral("0.33333333333333")));
}

GroupQuestion question(int number, const char* key, const char* read, int blockType = kOpt)
{
    return GroupQuestion{
        QString::number(number), QString::fromUtf8(key), blockType, QString::fromUtf8(read), {}};
}

TEST(GroupScoring, AttemptLimitEndsTheGroupAfterTheLastCountedAttempt)
{
    // Questions 1-3 and 5-9 answered, 4 left: TOP5 scores 1 to 6.
    std::vector<GroupQuestion> qs;
    for (int n = 1; n <= 9; ++n)
        qs.push_back(question(n, "A", n == 4 ? "" : "A"));
    // Question 4 is blank and uses up no attempt, so the fifth attempt is question 6.
    const ScoredGroup g = scoreGroup(qs, readSchemeName(QStringLiteral("TOP5_0")), kWhole, Pass::First);
    EXPECT_EQ(g.totals.right, 5);
    EXPECT_EQ(g.totals.left, 1);
    EXPECT_EQ(g.totals.rightList, QStringLiteral("1,2,3,5,6"));
    EXPECT_EQ(g.totals.leftList, QStringLiteral("4"));
    // Past the limit a question has no score at all, not even as left; i < 6 stands for questions
    // 1 to 6.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(g.questions[i].has_value(), i < 6) << "question " << i + 1;
}

TEST(GroupScoring, CancelledQuestionIsNoAttemptAndNotScoredAfterTheLimit)
{
    const SchemeValues s{1, 0, 0.5, 0, 0, 0};
    // Question 2 is cancelled without using an attempt, so question 3 is the second and reaches
    // the limit. Question 4 has an empty key as well, but comes too late to be paid. The total is
    // 1 + 0.5 + 1 = 2.5.
    const ScoredGroup g =
        scoreGroup({question(1, "A", "A"), question(2, "", "B"), question(3, "A", "A"), question(4, "", "B")},
                   readSchemeName(QStringLiteral("TOP2_0")), s, Pass::First);
    EXPECT_EQ(g.totals.cancelledList, QStringLiteral("2"));
    EXPECT_EQ(g.totals.rightList, QStringLiteral("1,3"));
    EXPECT_FALSE(g.questions[3].has_value());
    EXPECT_DOUBLE_EQ(g.totals.mark, 2.5);
}

TEST(GroupScoring, MarksReadFromTheSheet)
{
    // Keys and scheme marks are left aside: the total is 7 + 0 + 3.5 = 10.5, and both the blank
    // read and the question without a key count as right.
    const ScoredGroup g = scoreGroup({question(1, "A", "7"), question(2, "A", ""), question(3, "", "3.5")},
                                     readSchemeName(QStringLiteral("MRKANS_0")), kWhole, Pass::First);
    EXPECT_EQ(g.totals.right, 3);
    EXPECT_DOUBLE_EQ(g.totals.mark, 10.5);
    EXPECT_EQ(g.totals.rightList, QStringLiteral("1,2,3"));
}

TEST(GroupScoring, NumericRightWrongLeftTotalThree)
{
    // The marks are 4 for the right answer, -1 for the wrong one and 0 for the blank. The last
    // question is numbered 12 although it stands third, so the list must hold numbers, not
    // positions.
    const ScoredGroup g =
        scoreGroup({question(1, "5", "5", kInt), question(2, "5", "6", kInt), question(12, "5", "", kInt)},
                   readSchemeName(QStringLiteral("BASIC_0")), SchemeValues{4, 1, 0, 0, 0, 0}, Pass::First);
    EXPECT_DOUBLE_EQ(g.totals.mark, 3);
    EXPECT_EQ(g.totals.right, 1);
    EXPECT_EQ(g.totals.wrong, 1);
    EXPECT_EQ(g.totals.left, 1);
    EXPECT_EQ(g.totals.leftList, QStringLiteral("12"));
}

// Item by item (method 2): after earlier questions worth 20, a question of
// one right item and three wrong ones earns 2 and loses the capped 2: its
// mark is 0, the total stays 20, and it is both right and wrong.
TEST(GroupScoring, AMatrixQuestionWhoseDeductionEatsItsGainLeavesTheTotal)
{
    const char* key = "PXXXX-XQXXX-XXRXX-XXXSX";
    // Questions 1 and 2 equal the key for 8 each, and question 3 has two right items and two blank
    // ones for 4, which makes the 20.
    const ScoredGroup g = scoreGroup({question(1, key, key, kX), question(2, key, key, kX),
                                      question(3, key, "PXXXX-XQXXX-XXXXX-XXXXX", kX),
                                      question(4, key, "PXXXX-XPXXX-XXSXX-XXXRX", kX)},
                                     readSchemeName(QStringLiteral("M_2")), kMatrix, Pass::First);
    // Reading an empty optional is undefined, so the test stops here if either score is absent.
    ASSERT_TRUE(g.questions[2].has_value());
    ASSERT_TRUE(g.questions[3].has_value());
    EXPECT_DOUBLE_EQ(g.questions[2]->mark, 4);
    EXPECT_DOUBLE_EQ(g.questions[3]->mark, 0);
    // Both flags are set, but code() gives one letter and W wins. The lists below go by the flags,
    // so question 4 stands in both.
    EXPECT_TRUE(g.questions[3]->right && g.questions[3]->wrong);
    EXPECT_EQ(g.questions[3]->code(), QStringLiteral("W"));
    EXPECT_DOUBLE_EQ(g.totals.mark, 20);
    EXPECT_EQ(g.totals.rightList, QStringLiteral("1,2,3,4"));
    EXPECT_EQ(g.totals.wrongList, QStringLiteral("4"));
}

TEST(GroupScoring, LinkedQuestionCountsOnlyAfterARightBase)
{
    std::vector<GroupQuestion> qs{question(8, "A", "A"), question(9, "A", "A"), question(10, "A", "A")};
    // Question 9 matches its key, yet is forced wrong because its base was left.
    qs[0].baseCode = QStringLiteral("R");
    qs[1].baseCode = QStringLiteral("L");
    // qs[2]: the base has no code: scored like any other question
    const ScoredGroup g = scoreGroup(qs, readSchemeName(QStringLiteral("BASIC_0")), kWhole, Pass::Linked);
    EXPECT_EQ(g.totals.rightList, QStringLiteral("8,10"));
    EXPECT_EQ(g.totals.wrongList, QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(g.totals.mark, 2); // no deduction for the forced wrong
}

TEST(GroupScoring, CountsBeyondSixteenBits)
{
    // 40000 is above 32767, the highest value of a signed 16-bit integer, so a counter that narrow
    // would fail here.
    std::vector<GroupQuestion> qs;
    for (int n = 1; n <= 40000; ++n)
        qs.push_back(question(n, "A", "A"));
    const ScoredGroup g = scoreGroup(qs, readSchemeName(QStringLiteral("BASIC_0")), kWhole, Pass::First);
    EXPECT_EQ(g.totals.right, 40000);
    EXPECT_DOUBLE_EQ(g.totals.mark, 40000);
    EXPECT_TRUE(g.totals.rightList.endsWith(QStringLiteral(",39999,40000")));
}

TEST(CandidateLists, TypedIdsAndOneFormForSheetsAndScoreRows)
{
    const struct
    {
        const char* typed;
        QStringList ids;
    } typedCases[] = {
        {" 101 , 102,,,103 ", {"101", "102", "103"}},
        {"1,,,,,,,,2", {"1", "2"}},      // eight commas fold into one
        {"1,,,,,,,,,2", {"1", "", "2"}}, // nine leave an empty ID
        {",'104',", {"", "104", ""}},    // a comma at either end
        {"   ", {""}},                   // blanks alone
    };
    for (const auto& c : typedCases)
        EXPECT_EQ(parseCandidateIds(QLatin1String(c.typed)), c.ids) << c.typed;
    CandidateFilter f;
    f.typed = QSet<QString>{QStringLiteral("1045")};
    f.alreadyScored = {QStringLiteral("1045_3")};
    // Copy 0 has the plain identity 1045, so the score row of copy 3 does not hold it back.
    EXPECT_TRUE(f.takesSheet(QStringLiteral("1045"), 0));
    EXPECT_FALSE(f.takesSheet(QStringLiteral("1045"), 3)); // scored as 1045_3
    f.alreadyScored = {QStringLiteral("1045")};
    EXPECT_FALSE(f.takesSheet(QStringLiteral("1045"), 3)); // its candidate holds a score row
    f.alreadyScored = {QStringLiteral("1045_3")};
    EXPECT_FALSE(f.takesSheet(QStringLiteral("1046"), 0));
    EXPECT_TRUE(f.coversScoreRow(QStringLiteral("1045")));
    EXPECT_TRUE(f.coversScoreRow(QStringLiteral("1045_3")));
    // A score row belongs to a typed ID if it is that ID alone or the ID with an underscore and a
    // number. A common beginning, as in 10453, is not enough.
    EXPECT_FALSE(f.coversScoreRow(QStringLiteral("10453")));
    EXPECT_FALSE(f.coversScoreRow(QStringLiteral("1045_x")));
    // Without typed IDs the filter limits nothing.
    EXPECT_TRUE(CandidateFilter{}.coversScoreRow(QStringLiteral("anything")));
}

TEST(GroupTotals, LinkedPassExtendsLists)
{
    GroupTotals first;
    first.rightList = QStringLiteral("1,2");
    first.right = 2;
    GroupTotals linked;
    linked.rightList = QStringLiteral("9");
    linked.right = 1;
    // The order matters: first is changed in place, the linked numbers go behind its own and the
    // counts add up, 2 + 1 = 3.
    first.append(linked);
    EXPECT_EQ(first.rightList, QStringLiteral("1,2,9"));
    EXPECT_EQ(first.right, 3);
    // An empty list on either side must not leave a stray comma.
    EXPECT_EQ(joinLists(QStringLiteral("1,2"), {}), QStringLiteral("1,2"));
    EXPECT_EQ(joinLists({}, QStringLiteral("9")), QStringLiteral("9"));
}

TEST(ScoreRowValues, SheetIdentityAndMinimumMarks)
{
    // Copy 0 adds nothing to the ID. This form has to agree with the one the candidate filter
    // looks for among scored sheets.
    EXPECT_EQ(sheetIdentity(QStringLiteral("1045"), 0), QStringLiteral("1045"));
    EXPECT_EQ(sheetIdentity(QStringLiteral("1045"), 3), QStringLiteral("1045_3"));
    const struct
    {
        // The first part switches the minimum on with 1, the second is the minimum itself: "1,5"
        // stores a total of 3 as 5 and leaves 7 alone, while "0,5" keeps the 3. With no second
        // part, as in "1", nothing is raised and -2 stays.
        const char* setting;
        double total, stored;
    } cases[] = {{"1,0", -2.5, 0}, {"1,0", 0, 0}, {"1,0", 0.25, 0.25}, {"0,0", -2.5, -2.5}, {"1,5", 5, 5},
                 {"1,5", 7, 7},    {"1,5", 3, 5}, {"0,5", 3, 3},       {"1", -2, -2}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MinimumMarks::fromSetting(QString::fromUtf8(c.setting)).apply(c.total), c.stored)
            << c.setting << " " << c.total;
}

} // namespace
} // namespace vendrel::scoring
