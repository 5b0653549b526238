// The key rules by block type: what the key grid lets through and stores,
// what a pasted line becomes, and the test-ID box.

#include "marking/KeyEntry.h"

#include <gtest/gtest.h>

using namespace vendrel::marking;

namespace {

// One call to checkTypedKey with its expected verdict. The stored field is compared only when
// accepted is true, so the nullptr in a refused row asserts nothing.
struct TypedCase
{
    KeyQuestion question;
    const char* text;
    bool accepted;
    const char* stored; // nullptr: no key (Null)
};

// One call to checkPastedKeyLine. Which meaning storedOrReason has depends on the outcome: the key
// for Store, the exact message for Reject, and unread for Skip.
struct PastedCase
{
    KeyQuestion question;
    const char* line;
    PastedKeyVerdict::Outcome outcome;
    const char* storedOrReason; // the key, the message, or nullptr for Null
};

constexpr KeyQuestion kGeneral4{blocktype::General, 4, 1};
constexpr KeyQuestion kExact4{blocktype::ExactText, 4, 1};
// In the numeric blocks the third number governs which signs may be typed: with 10 the key filter
// drops both '.' and '-', with 11 it still drops '-', and with 12 it passes both.
constexpr KeyQuestion kInteger3{blocktype::NumericInteger, 3, 10};
constexpr KeyQuestion kDecimal5{blocktype::NumericDecimal, 5, 12};
// A matrix key is written in groups joined by dashes. For the X-matrix, 4 and 3 give three groups
// of four letters (PXRX-XQXX-PQRS); for the Y-matrix, 2 and 3 give two groups of three (PQR-XXP).
constexpr KeyQuestion kXMatrix{blocktype::XMatrix, 4, 3};
constexpr KeyQuestion kYMatrix{blocktype::YMatrix, 2, 3};

} // namespace

// Typed keys are held to other rules than pasted ones, so a change shared by both paths must be
// checked against both tables. In an integer block, typing refuses "5,5" and "1,2,3" while pasting
// stores them, and typing turns "05,10" into "5,10" while pasting keeps "007,010" as it stands.
TEST(KeyEntry, TypedKeysAreCheckedAndNormalisedByBlockType)
{
    // A single number is rewritten plainly, so "007" becomes "7" and "2.50" becomes "2.5". A typed
    // range must rise, which refuses "10,5" and "5,5". Keys with "|" or "/" are stored as typed,
    // so "12|x" keeps the part that no block can read.
    const TypedCase cases[] = {
        {kGeneral4, "ABCD", true, "ABCD"},
        {kGeneral4, "bd", true, "BD"},
        {kGeneral4, "ABCDA", false, nullptr},
        {kGeneral4, "E", false, nullptr},
        {kGeneral4, "", true, nullptr},
        {kExact4, "a", true, "A"},
        {kExact4, "AB", false, nullptr},
        {kInteger3, "007", true, "7"},
        {kInteger3, "1234", false, nullptr},
        {kInteger3, "7abc", false, nullptr},
        {kInteger3, "05,10", true, "5,10"},
        {kInteger3, "10,5", false, nullptr},
        {kInteger3, "5,5", false, nullptr},
        {kInteger3, "1,2,3", false, nullptr},
        {kInteger3, "a,b", false, nullptr},
        {kInteger3, "12|15", true, "12|15"},
        // Alternatives are met by any part a block reads; none: refused.
        {kInteger3, "12|x", true, "12|x"},
        {kInteger3, "|", false, nullptr},
        {kInteger3, "x|+1", false, nullptr},
        {kInteger3, "1.2.3", false, nullptr},
        {kDecimal5, "2.50", true, "2.5"},
        {kDecimal5, "3/4", true, "3/4"},
        // A fraction over 0 counts as 0; three pieces cancel the question
        // when scored; a piece that is no number would stop the calculation.
        {kDecimal5, "3/0", true, "3/0"},
        {kDecimal5, "1/2/3", true, "1/2/3"},
        {kDecimal5, "3/", false, nullptr},
        {kDecimal5, "1,5/2", false, nullptr},
        {kDecimal5, "5,10", true, "5,10"},
        {kDecimal5, "5,10.5", true, "5,10.5"},
        // Each side of a typed range is read by its leading number.
        {kDecimal5, "5-,10", true, "5,10"},
        {kDecimal5, "1.2.3,5", true, "1.2,5"},
        {kDecimal5, "-,5", true, "0,5"},
        {kXMatrix, "PXRX-XQXX-PQRS", true, "PXRX-XQXX-PQRS"},
        {kXMatrix, "PXRX-XQXX-PQR", false, nullptr},
        {kXMatrix, "PXRXX-QXX-PQRS", false, nullptr},
        {kYMatrix, "PQR-XXP", true, "PQR-XXP"},
        {kYMatrix, "PQ-RXXP", false, nullptr},
        {{blocktype::LithoCode, 8, 10}, "anything at all", true, "anything at all"},
    };
    for (const TypedCase& c : cases) {
        // The assertions below are shared by the whole table; the trace names the row that failed.
        SCOPED_TRACE(std::string(c.text) + " in block type " + std::to_string(c.question.blockType));
        const GridKeyVerdict v = checkTypedKey(c.question, QString::fromUtf8(c.text));
        EXPECT_EQ(v.accepted, c.accepted);
        if (!c.accepted) continue;
        // An empty key must come back as a Null value. Comparing its text would not show this,
        // because a Null variant and an empty string both read as "".
        if (c.stored)
            EXPECT_EQ(v.stored.toString(), QString::fromUtf8(c.stored));
        else
            EXPECT_TRUE(v.stored.isNull());
    }
    // The key column holds 255 characters; a longer key is refused whatever the block type.
    EXPECT_FALSE(checkTypedKey({blocktype::LithoCode, 8, 10}, QString(300, QLatin1Char('1'))).accepted);
}

// The filter sees one character and the question, never the text typed so far. It can therefore
// drop or capitalise a character, but length, order and repeats are left to checkTypedKey.
TEST(KeyEntry, TheKeyFilterPassesOnlyWhatTheBlockTypeTakes)
{
    struct FilterCase
    {
        KeyQuestion question;
        char typed;
        char expected; // 0: dropped
    };
    // The letters a matrix takes start at P and are as many as one group is long: P to S for
    // groups of four, so 't' is dropped, and P to R for groups of three, so 's' is dropped. X and
    // the dash pass as well. A litho-code character keeps its case, unlike an option letter.
    const FilterCase cases[] = {
        {kGeneral4, 'b', 'B'},
        {kGeneral4, 'e', 0},
        {kExact4, 'z', 'Z'},
        {kExact4, '7', '7'},
        {kExact4, '-', 0},
        {kXMatrix, 'p', 'P'},
        {kXMatrix, 's', 'S'},
        {kXMatrix, 't', 0},
        {kXMatrix, 'x', 'X'},
        {kXMatrix, '-', '-'},
        {kYMatrix, 'r', 'R'},
        {kYMatrix, 's', 0},
        {kInteger3, '.', 0},
        {kInteger3, '-', 0},
        {{blocktype::NumericInteger, 3, 12}, '.', '.'},
        {{blocktype::NumericInteger, 3, 12}, '-', '-'},
        {{blocktype::NumericInteger, 3, 11}, '-', 0},
        {kInteger3, '|', '|'},
        {kInteger3, 'a', 0},
        {kDecimal5, '/', '/'},
        {{blocktype::Ocr, 3, 10}, '|', 0},
        {{blocktype::IcrDigits, 3, 10}, ',', 0},
        {{blocktype::LithoCode, 3, 10}, 'q', 'q'},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.typed) + " in block type " + std::to_string(c.question.blockType));
        const std::optional<QChar> got = filterTypedKeyCharacter(c.question, QLatin1Char(c.typed));
        // A dropped character is an empty optional, not a zero character. Where a character is
        // expected, value_or turns an unexpected drop into a plain mismatch instead of reading an
        // empty optional.
        if (c.expected == 0)
            EXPECT_FALSE(got.has_value());
        else
            EXPECT_EQ(got.value_or(QChar()), QLatin1Char(c.expected));
    }
}

// A pasted line has a third outcome beside storing and refusing: block types without a pasted key,
// here the litho code and type 3, are skipped even when the line is empty. An empty line stores
// Null in a general or numeric block, but is refused for a matrix because its length is wrong.
TEST(KeyEntry, PastedLinesFollowTheStorageRules)
{
    using O = PastedKeyVerdict::Outcome;
    // The message shows which check failed first. For the X-matrix the whole length comes first, 3
    // x 4 letters + 2 dashes = 14; "PXRXX-QXX-PQRS" has 14 characters but groups of 5, 3 and 4, so
    // the row length is named; only then are the letters judged. "ABCDE" likewise reports its
    // length, not the E. An integer block rounds halves to the even neighbour: 12.5 gives 12 and
    // 13.5 gives 14.
    const PastedCase cases[] = {
        {kGeneral4, "bd", O::Store, "BD"},
        {kGeneral4, " c ", O::Store, "C"},
        {kGeneral4, "AA", O::Store, "AA"},
        {kGeneral4, "", O::Store, nullptr},
        {kGeneral4, "Z", O::Reject, "INVALID GENERAL BLOCK KEY !"},
        {kGeneral4, "ABCDE", O::Reject, "INVALID GENERAL BLOCK KEY LENGTH !"},
        {kGeneral4, "A\tB", O::Reject, "INVALID GENERAL BLOCK KEY !"},
        // Only blanks are trimmed: the tab of an empty workbook column beside
        // the key stays and is no option letter.
        {kGeneral4, "A\t", O::Reject, "INVALID GENERAL BLOCK KEY !"},
        {kExact4, "7\t", O::Reject, "INVALID GENERAL BLOCK KEY LENGTH !"},
        {kXMatrix, "\tpxrx-xqxx-pqrs", O::Reject, "INVALID MATRIX BLOCK KEY LENGTH !"},
        {kExact4, "d", O::Store, "D"},
        {kExact4, "7", O::Store, "7"},
        {kExact4, "12", O::Reject, "INVALID GENERAL BLOCK KEY LENGTH !"},
        {kExact4, "E", O::Reject, "INVALID GENERAL BLOCK KEY !"},
        {kInteger3, "12.5", O::Store, "12"},
        {kInteger3, "13.5", O::Store, "14"},
        {kInteger3, "007", O::Store, "7"},
        {kInteger3, "-3", O::Store, "-3"},
        {kInteger3, "1/2", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "5|6", O::Store, "5|6"},
        {kInteger3, "3,7", O::Store, "3,7"},
        {kInteger3, "007,010", O::Store, "007,010"},
        {kInteger3, "a,b", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "7,3", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "5,5", O::Store, "5,5"},
        {kInteger3, "1,2,3", O::Store, "1,2,3"},
        {kInteger3, "+1,5", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "x|", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "12|x", O::Store, "12|x"},
        {kInteger3, "1e9", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "1\t2", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kInteger3, "", O::Store, nullptr},
        {kDecimal5, "2.50", O::Store, "2.5"},
        {kDecimal5, "1/2", O::Store, "1/2"},
        {kDecimal5, "1/0", O::Store, "1/0"},
        {kDecimal5, "1/2/3", O::Store, "1/2/3"},
        {kDecimal5, "3/x", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kDecimal5, "1,5/2", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kDecimal5, " 2,5 ", O::Store, "2,5"},
        {kDecimal5, "abc", O::Reject, "INVALID NUMERIC BLOCK KEY !"},
        {kXMatrix, "pxrx-xqxx-pqrs", O::Store, "PXRX-XQXX-PQRS"},
        {kXMatrix, "PXRX-XQXX", O::Reject, "INVALID MATRIX BLOCK KEY LENGTH !"},
        {kXMatrix, "PXRXX-QXX-PQRS", O::Reject, "INVALID MATRIX-ROW KEY LENGTH !"},
        {kXMatrix, "PXRA-XQXX-PQRS", O::Reject, "INVALID MATRIX-ROW KEY !"},
        {kXMatrix, "", O::Reject, "INVALID MATRIX BLOCK KEY LENGTH !"},
        {kYMatrix, "pqr-xxp", O::Store, "PQR-XXP"},
        {kYMatrix, "PQRX-XP", O::Reject, "INVALID MATRIX-COL KEY LENGTH !"},
        {kYMatrix, "PQR-XXA", O::Reject, "INVALID MATRIX-COL KEY !"},
        {{blocktype::LithoCode, 8, 10}, "whatever", O::Skip, nullptr},
        {{3, 8, 10}, "", O::Skip, nullptr},
    };
    for (const PastedCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.line + "\" in block type " + std::to_string(c.question.blockType));
        const PastedKeyVerdict v = checkPastedKeyLine(c.question, QString::fromUtf8(c.line));
        // A wrong outcome ends the test here, because the checks below read storedOrReason by the
        // expected outcome and would compare a key with a message.
        ASSERT_EQ(int(v.outcome), int(c.outcome)) << v.reason.toStdString();
        if (c.outcome == O::Reject) {
            EXPECT_EQ(v.reason, QString::fromUtf8(c.storedOrReason));
        }
        // A Skip row reaches neither branch: its outcome is all that is checked.
        if (c.outcome == O::Store) {
            if (c.storedOrReason)
                EXPECT_EQ(v.stored.toString(), QString::fromUtf8(c.storedOrReason));
            else
                EXPECT_TRUE(v.stored.isNull());
        }
    }
}

// The box is guarded twice: testIdBoxAccepts judges single characters and parseTestId the whole
// text. Blanks pass both, since " 45 " is read as 45. Zero gives no test ID, although its digit
// may be typed.
TEST(KeyEntry, TestIdBoxTakesOnlyWholeNumbers)
{
    EXPECT_EQ(parseTestId("12301"), std::optional<int>(12301));
    EXPECT_EQ(parseTestId(" 45 "), std::optional<int>(45));
    // The last text is all digits but lies above 2147483647, the largest 32-bit int, so it must
    // give no value instead of a wrapped number.
    for (const char* bad : {"", "0", "0 OR 1=1", "12;DELETE", "-5", "1.5", "abc", "99999999999"})
        EXPECT_FALSE(parseTestId(QString::fromUtf8(bad)).has_value()) << bad;
    // Looping over a std::string leaves out the closing zero byte, which a loop over the literal
    // itself would also visit.
    for (char c : std::string("aZ.-+'=;,()|"))
        EXPECT_FALSE(testIdBoxAccepts(QLatin1Char(c))) << c;
    for (char c : std::string("0123456789 "))
        EXPECT_TRUE(testIdBoxAccepts(QLatin1Char(c))) << c;
}

// leadingNumber reads as far as the text is a number and gives 0 when it does not start with one,
// so its 0 cannot tell "abc" from "0". Code that must refuse such text has to check it separately.
TEST(KeyEntry, NumbersAreReadFromTheirLeadingPartAndWrittenPlainly)
{
    EXPECT_DOUBLE_EQ(leadingNumber("7abc"), 7);
    EXPECT_DOUBLE_EQ(leadingNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(leadingNumber("-2.5x"), -2.5);
    EXPECT_EQ(plainNumberText(2.5), "2.5");
    EXPECT_EQ(plainNumberText(7), "7");
    // Negative zero equals 0 but is commonly printed as "-0", which would end up in a stored key.
    EXPECT_EQ(plainNumberText(-0.0), "0");
    // Ten significant digits must survive; a default six-digit format would write 1.23457e+06.
    EXPECT_EQ(plainNumberText(1234567.125), "1234567.125");
    EXPECT_EQ(blockTypeName(43), "OCR");
    EXPECT_EQ(blockTypeName(41), "OTHER");
}

TEST(KeyEntry, BlockTypesAreNamedAsTheKeyGridShowsThem)
{
    // The OCR types are not a range: 43 and 45 are OCR, while 42 and 44 beside them are OTHER.
    // Unknown and negative numbers also fall to OTHER.
    const std::pair<int, const char*> names[] = {
        {0, "GENERAL"},
        {1, "NUMERIC INTEGER"},
        {2, "X-MATRIX"},
        {4, "OCR"},
        {43, "OCR"},
        {45, "OCR"},
        {8, "Y-MATRIX"},
        {10, "LITHO-CODE"},
        {11, "NUMERIC DECIMAL"},
        {3, "OTHER"},
        {5, "OTHER"},
        {6, "OTHER"},
        {7, "OTHER"},
        {42, "OTHER"},
        {44, "OTHER"},
        {-1, "OTHER"},
    };
    for (const auto& [type, name] : names)
        EXPECT_EQ(blockTypeName(type), name) << type;
}
