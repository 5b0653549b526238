// Typing into the identifier boxes and cleaning OCR text.

#include "reading/IdentifierEntry.h"

#include <gtest/gtest.h>

using namespace vendrel;

// Anything but the plain letters A to Z and digits is dropped, including the accented "é", and the
// case of the letters stays as it was.
TEST(IdentifierEntry, ReplaceCharsKeepsLettersAndDigits)
{
    EXPECT_EQ(replaceChars(QStringLiteral("12-A b_7")), QStringLiteral("12Ab7"));
    EXPECT_EQ(replaceChars(QString()), QString());
    EXPECT_EQ(replaceChars(QStringLiteral("\"x'/\\;é~Z9")), QStringLiteral("xZ9"));
}

// The candidate box turns letters into capitals, drops quotes, slashes and semicolons, and holds
// 50 characters. The test box keeps digits and the double quote and holds ten, so "12345678901234"
// ends at "1234567890". Character 8 is the backspace, which takes "AB" to "A".
TEST(IdentifierEntry, TypedKeysTable)
{
    struct Case
    {
        IdentifierBox box;
        QString start;
        QString typed;
        QString result;
    };
    const QString fifty(50, QLatin1Char('7'));
    const std::vector<Case> cases = {
        {IdentifierBox::Candidate, {}, QStringLiteral("ab-12"), QStringLiteral("AB-12")},
        {IdentifierBox::Candidate, {}, QStringLiteral("a b.c_1"), QStringLiteral("A B.C_1")},
        {IdentifierBox::Candidate, {}, QStringLiteral("1'2\"3/4\\5;6"), QStringLiteral("123456")},
        {IdentifierBox::Candidate, {}, QString(500, QLatin1Char('7')), fifty},
        {IdentifierBox::Candidate, QStringLiteral("AB"), QString(QChar(8)), QStringLiteral("A")},
        {IdentifierBox::Test, {}, QStringLiteral("a1 -2.b_3"), QStringLiteral("123")},
        {IdentifierBox::Test, {}, QStringLiteral("12345678901234"), QStringLiteral("1234567890")},
        {IdentifierBox::Test, {}, QStringLiteral("1/2'"), QStringLiteral("12")},
        {IdentifierBox::Test,
         {},
         QStringLiteral("7\""),
         QStringLiteral("7\"")}, // the double quote passes this box
    };
    // The start text is what the box holds before the typing. The typed text is printed on failure
    // to tell the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(typeText(c.box, c.start, c.typed), c.result) << c.typed.toStdString();
}
