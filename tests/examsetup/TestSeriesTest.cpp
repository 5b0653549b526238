// Test series and typed test identifiers.

#include "examsetup/TestSeries.h"
#include "ExamSetupFixture.h"

using namespace vendrel;

// Tables of inputs and expected results pin down how a test identifier splits into a series and
// its trailing digits, and which typed texts count as identifiers. The last test reads the digit
// count from the database, so it alone needs the fixture.
TEST(TestSeries, IsTheIdentifierWithoutItsSeriesDigits)
{
    struct Case
    {
        qint64 id;
        int digits;
        const char* series;
    } cases[] = {{1507, 2, "15"}, {5, 2, "0"},      {12, 2, "0"},    {1234, 1, "123"},
                 {7, 1, "0"},     {1203, 1, "120"}, {123, 0, "123"}, {123456, 3, "123"}};
    // With 2 digits, 1507 gives 1507 / 100 = "15", while 5 gives "0", not an empty text.
    for (const Case& c : cases)
        EXPECT_EQ(testSeries(c.id, c.digits), QString(c.series)) << c.id << " " << c.digits;
}

TEST(TestSeries, TypedIdentifiersAreWholeNumbersAboveZero)
{
    // Spaces are dropped even between digits; 2147483647 is the largest identifier accepted,
    // though the result is 64 bits wide.
    struct Case
    {
        QString typed;
        std::optional<qint64> id;
    } cases[] = {{"12", 12},
                 {" 1 2 ", 12},
                 {"2147483647", 2147483647},
                 {"2147483648", std::nullopt},
                 {"99999999999999999999", std::nullopt},
                 {"0", std::nullopt},
                 {"", std::nullopt},
                 {"   ", std::nullopt},
                 {"-5", std::nullopt},
                 {"1.5", std::nullopt},
                 {"12abc", std::nullopt},
                 {"1'; DROP TABLE T605TEST; --", std::nullopt},
                 {"\"7\"", std::nullopt},
                 {QString(1000, '9'), std::nullopt}};
    // The cut keeps the 1000-digit case from flooding a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(parseTestId(c.typed), c.id) << c.typed.left(40).toStdString();
}

class SeriesDigitsTest : public test::ExamSetupFixture
{
};

TEST_F(SeriesDigitsTest, ReadsSettingThirtyFourOrZero)
{
    EXPECT_EQ(readSeriesDigits(db), 1); // the upgrade chain's value
    // Text that is no number, or a negative one, reads as 0.
    for (const auto& [value, digits] :
         {std::pair{"2", 2}, std::pair{"abc", 0}, std::pair{"-1", 0}, std::pair{"3", 3}}) {
        setSetting(34, value);
        EXPECT_EQ(readSeriesDigits(db), digits) << value;
    }
    exec("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=34");
    EXPECT_EQ(readSeriesDigits(db), 0);
}
