// Scaled-score tables: scales, the tests mapped to them, and the lookup.

#include "scoring/ScaleTables.h"
#include "ScoringFixture.h"

using namespace vendrel;
using namespace vendrel::scoring;

namespace {

using ScaleTablesTest = test::ScoringFixture;

// Entries are compared whole, and the separator goes with the entry taken off, so neither end of
// the list keeps a stray comma.
TEST(ScaleLists, TakingATestOff)
{
    EXPECT_EQ(removeTestFromList(QStringLiteral("5,7,9"), 7), QStringLiteral("5,9"));
    EXPECT_EQ(removeTestFromList(QStringLiteral("5,7"), 5), QStringLiteral("7"));
    EXPECT_EQ(removeTestFromList(QStringLiteral("5,7"), 7), QStringLiteral("5"));
    // Taking off the only entry leaves an empty list. The comparison would hold for Null and for
    // empty text alike.
    EXPECT_EQ(removeTestFromList(QStringLiteral("7"), 7), QString());
    // 7 is a digit in both entries but an entry in neither, so the list comes back as it was.
    EXPECT_EQ(removeTestFromList(QStringLiteral("17,71"), 7), QStringLiteral("17,71"));
}

// Section (in any case), raw score and criterion must all match. A miss gives 0, and so does a
// scaled score that is no number, so the result alone does not tell the two apart.
TEST(ScaleLookup, ExactRowRoundedHalfToEven)
{
    // Rows 2 and 3 share section, raw score and criterion. The rows stand in ID order, so the
    // first match is also the one with the lowest ID.
    const std::vector<ScaleValueRow> rows{{1, QStringLiteral("READING"), 20, 0, QStringLiteral("200.5")},
                                          {2, QStringLiteral("READING"), 21, 0, QStringLiteral("201.5")},
                                          {3, QStringLiteral("READING"), 21, 0, QStringLiteral("999")},
                                          {4, QStringLiteral("WRITING"), 20, 1, QStringLiteral("150")},
                                          {5, QStringLiteral("MATH"), 12.5, 0, QStringLiteral("77")},
                                          {6, QStringLiteral("MATH"), 3, 0, QStringLiteral("n/a")}};
    // 200.5 and 201.5 lie halfway and go to the even neighbours 200 and 202; rounding half up
    // would give 201 for the first.
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("reading"), 20, 0), 200);
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("READING"), 21, 0), 202); // the lowest ID wins
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("WRITING"), 20, 0), 0);   // criterion differs
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("WRITING"), 20, 1), 150);
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("READING"), 22, 0), 0);
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("MATH"), 12, 0),
              0); // a fractional raw score is never found
    // The row is found, but "n/a" starts with no number and counts as 0.
    EXPECT_EQ(findScaledScore(rows, QStringLiteral("MATH"), 3, 0), 0);
}

TEST(ScaleLookup, LeadingNumberOfTheScaledScore)
{
    const std::vector<ScaleValueRow> scale{{1, QStringLiteral("WRITING"), 10, 4, QStringLiteral("7")},
                                           {2, QStringLiteral("READING"), 10, 0, QStringLiteral("6.5")}};
    // READING at raw score 10 is found with criterion 0 only: 6.5 goes to the even 6, while
    // criterion 1 gives 0.
    struct Case
    {
        const char* section;
        qint64 raw, criterion, scaled;
    } lookups[] = {
        {"writing", 10, 4, 7}, {"Reading", 10, 0, 6}, {"READING", 10, 1, 0}, {"SPEAKING", 10, 0, 0}};
    for (const Case& c : lookups)
        EXPECT_EQ(findScaledScore(scale, QLatin1String(c.section), c.raw, c.criterion), c.scaled)
            << c.section;

    // Leading blanks are skipped and text after the number is ignored, so " 8 band" gives 8.
    // Halves go to the even side below zero too: -2.5 gives -2.
    struct Text
    {
        const char* crit4;
        qint64 scaled;
    } texts[] = {{"13.5", 14}, {"12.5", 12}, {"9abc", 9}, {" 8 band", 8}, {"abc", 0}, {"", 0}, {"-2.5", -2}};
    // The one row always matches the lookup, so a 0 here comes from the text and not from a missed
    // row.
    for (const Text& t : texts)
        EXPECT_EQ(findScaledScore({{1, QStringLiteral("S"), 1, 0, QLatin1String(t.crit4)}},
                                  QStringLiteral("S"), 1, 0),
                  t.scaled)
            << t.crit4;
}

// The steps build on each other: later ones count on the scales, identifiers and test lists left
// by earlier ones.
TEST_F(ScaleTablesTest, CreateMapClearAndDelete)
{
    const ScaleTables scales(db());
    auto a = scales.createScale(QStringLiteral(" A "));
    auto b = scales.createScale(QStringLiteral("B"));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, 1);
    EXPECT_EQ(*b, 2);
    // A name is stored with its outer blanks, although a name of blanks alone is refused further
    // down.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT NAME FROM T000MASTER WHERE MSTID=801 ORDER BY ID")),
              (QStringList{" A ", "B"}));
    EXPECT_EQ(scales.createScale(QStringLiteral("B")).error().description,
              QStringLiteral("Duplicate Value!"));
    // The next identifier follows the largest scale's, whatever lies between.
    exec(db(),
         QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(5,'E',801,0,0,0)"));
    // 3 and 4 are free, yet 6 is given: gaps are not filled.
    EXPECT_EQ(*scales.createScale(QStringLiteral("F")), 6);
    exec(db(), QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=801 AND ID>2"));
    EXPECT_EQ(scales.createScale(QStringLiteral("   ")).error().description,
              QStringLiteral("INVALID VALUE!"));

    // A test belongs to one scale at a time. Mapping 7 to the second scale takes it off the first,
    // whose list goes from "5,7,9" to "5,9".
    ASSERT_TRUE(scales.mapTests(*a, {5, 7, 9}).ok());
    ASSERT_TRUE(scales.mapTests(*b, {7}).ok());
    EXPECT_EQ(*scales.mappedTests(*a), QStringLiteral("5,9"));
    EXPECT_EQ(*scales.mappedTests(*b), QStringLiteral("7"));
    // New tests are appended in the order mapped, not sorted, hence "7,3".
    ASSERT_TRUE(scales.mapTests(*b, {3}).ok());
    EXPECT_EQ(*scales.mappedTests(*b), QStringLiteral("7,3"));
    ASSERT_TRUE(scales.mapTests(*b, {7}).ok()); // already on it: moves to the end
    EXPECT_EQ(*scales.mappedTests(*b), QStringLiteral("3,7"));
    EXPECT_EQ(scales.scaleOfTest(9)->value_or(0), *a);
    // A test on no scale is a success holding an empty optional, not an error.
    EXPECT_FALSE(scales.scaleOfTest(4)->has_value());

    // 3 and 7 are the second scale's whole list; once emptied it is stored as Null rather than as
    // empty text.
    ASSERT_TRUE(scales.clearTests({3, 7}).ok());
    EXPECT_TRUE(
        scalar(db(), QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=801 AND ID=?"), {*b}).isNull());

    // A value row points to its scale through CRIT3. Its ID may equal a scale's, as here, because
    // the two kinds of row differ in MSTID.
    exec(db(),
         QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) "
                        "VALUES(1,'READING',802,20,0,?,'200.5')"),
         {*a});
    // Value rows block the deletion and survive the refusal. Mapped tests do not block it: 5 and 9
    // are still on the scale when it is deleted below, and 5 then has no scale.
    EXPECT_FALSE(scales.deleteScale(*a).ok());
    auto values = scales.valueRows(*a);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(findScaledScore(*values, QStringLiteral("READING"), 20, 0), 200);
    ASSERT_TRUE(scales.clearScores(*a).ok());
    ASSERT_TRUE(scales.deleteScale(*a).ok());
    EXPECT_FALSE(scales.scaleOfTest(5)->has_value());
}

// An empty text means the entry is accepted. The length limit includes 50 itself, and a raw score
// may have a fraction.
TEST(ScaleEntries, RefusedWithTheirMessages)
{
    EXPECT_EQ(checkScaleEntry(ScaleColumn::Section, QString()),
              QStringLiteral("INVALID VALUE, EMPTY SUBMISSION"));
    EXPECT_EQ(checkScaleEntry(ScaleColumn::Section, QString(51, QLatin1Char('S'))),
              QStringLiteral("INVALID VALUE, LENGTH SHOULD NOT BE MORE THAN 50"));
    EXPECT_TRUE(checkScaleEntry(ScaleColumn::Section, QString(50, QLatin1Char('S'))).isEmpty());
    EXPECT_EQ(checkScaleEntry(ScaleColumn::RawScore, QStringLiteral("12a")),
              QStringLiteral("INVALID VALUE, ENTER ONLY NUMERIC VALUE!"));
    EXPECT_TRUE(checkScaleEntry(ScaleColumn::RawScore, QStringLiteral("12.5")).isEmpty());
}

TEST_F(ScaleTablesTest, ValueRowsAndTheTestList)
{
    const ScaleTables scales(db());
    const qint64 a = *scales.createScale(QStringLiteral("A"));
    addTest(12, 231, {QStringLiteral("A")});
    addTest(15, 231, {QStringLiteral("A")});
    // Test 20 has a name but no key, so the list below holds two tests and not three.
    exec(db(), QStringLiteral("INSERT INTO T605TEST(EXID,EXNAME) VALUES(20,'NO KEY')"));
    ASSERT_TRUE(scales.mapTests(a, {12}).ok());
    auto tests = scales.tests();
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 2u);
    EXPECT_EQ((*tests)[0].caption(), QStringLiteral("15 [TEST 15]"));
    EXPECT_FALSE((*tests)[0].scaleId.has_value());
    EXPECT_EQ((*tests)[1].scaleName, QStringLiteral("A"));

    // ID 0 asks for a new row, and the result carries the ID it was given; passing that ID back
    // changes the row in place.
    auto first = scales.saveValueRow(a, {0, QStringLiteral("READING"), 20, 0, QStringLiteral("200.5")});
    auto second = scales.saveValueRow(a, {0, QStringLiteral("READING"), 21, 0, QStringLiteral("210")});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*second, *first + 1);
    // A scaled score that is no number is refused on saving, although the lookup would read it as
    // 0.
    EXPECT_FALSE(scales.saveValueRow(a, {0, QStringLiteral("READING"), 22, 0, QStringLiteral("x")}).ok());
    ASSERT_TRUE(
        scales.saveValueRow(a, {*second, QStringLiteral("READING"), 21, 0, QStringLiteral("211")}).ok());
    ASSERT_TRUE(scales.deleteValueRow(*first).ok());
    // Had the second save added a row instead of changing one, the older 210 would be found first.
    EXPECT_EQ(findScaledScore(*scales.valueRows(a), QStringLiteral("READING"), 21, 0), 211);
    EXPECT_EQ(findScaledScore(*scales.valueRows(a), QStringLiteral("READING"), 20, 0), 0);
}

} // namespace
