/*
 * Loads real OCR models and has them read images drawn in memory, so the checks cover the
 * recognizer together with the engine behind it. A model has to be loaded before its read call
 * gives anything: without one, the printed read returns empty text and the hand print read returns
 * -1. Tests build their own recognizers, so no loaded model carries over from one to the next.
 * Printed results are mostly compared after filtering to ASCII letters and digits, while hand
 * print results are compared as character codes.
 */
#include "platform/ocr/TesseractRecognizer.h"

#include "../../recognition/fields/TestImages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

using namespace vendrel;
namespace ti = vendrel::testimages;

namespace {

// Keeps what the engine read to the characters a printed field keeps.
QString lettersAndDigits(const QString& text)
{
    // The limit of 128 drops accented and non-Latin letters, which isLetterOrNumber() accepts.
    // Spaces go too, so "KX 9203 MP" becomes "KX9203MP" and the engine's spacing cannot decide a
    // comparison.
    QString out;
    for (QChar c : text)
        if (c.isLetterOrNumber() && c.unicode() < 128) out.append(c);
    return out;
}

TEST(HandPrintCharacterSet, byMode)
{
    // Listed mode drops commas, blanks, control characters and repeats but keeps the order of
    // first appearance: "Y, N ,Y" gives "YN". A list that leaves nothing, such as ",,,", falls
    // back to the ten digits. AnyCharacter ignores its list and gives an empty set.
    struct Case
    {
        HandPrintMode mode;
        const char* list;
        const char* expected;
    } cases[] = {
        {HandPrintMode::Digits, "", "0123456789"},
        {HandPrintMode::Letters, "", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {HandPrintMode::LettersAndDigits, "",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
        {HandPrintMode::AnyCharacter, "A,B", ""},
        {HandPrintMode::Listed, "A,B,C", "ABC"},
        {HandPrintMode::Listed, "0,1,2,3,4,5,6,7,8,9", "0123456789"},
        {HandPrintMode::Listed, "Y, N ,Y", "YN"},
        {HandPrintMode::Listed, "", "0123456789"},
        {HandPrintMode::Listed, ",,,", "0123456789"},
        {HandPrintMode::Listed, "A,\t,\x01,B", "AB"},
        {HandPrintMode::Listed, "+,-,/", "+-/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handPrintCharacterSet(c.mode, QString::fromLatin1(c.list)), QString::fromLatin1(c.expected))
            << c.list;
}

TEST(TesseractRecognizer, aMissingModelFolderIsAnErrorNamingTheSettingAndTheFolder)
{
    QTemporaryDir empty;
    // Three ways to have no model: a folder that exists but is empty, one that does not exist, and
    // a null path.
    for (const QString& folder :
         {empty.path(), empty.filePath(QStringLiteral("no-such-folder")), QString()}) {
        TesseractRecognizer recognizer(folder);
        const Status printed = recognizer.loadPrintedText();
        // Stops the test if loading succeeds, because the next lines read the error.
        ASSERT_FALSE(printed.ok());
        EXPECT_TRUE(printed.error().description.contains(QString::fromLatin1(OcrModelFolderSetting)));
        // The quotes are part of the text looked for, so the null path must still show up as a
        // pair of quotes with nothing between them.
        EXPECT_TRUE(printed.error().description.contains(QLatin1Char('"') + folder + QLatin1Char('"')))
            << printed.error().description.toStdString();
        EXPECT_FALSE(recognizer.printedTextLoaded());
        EXPECT_FALSE(recognizer.loadHandPrint(HandPrintModel::General).ok());
        EXPECT_FALSE(recognizer.handPrintModel().has_value());
        // Nothing loaded: nothing is read, nothing fails.
        const GreyImage line = ti::text(QStringLiteral("AB12"), ti::testFont(20));
        EXPECT_TRUE(recognizer.readPrintedLine(line).isEmpty());
        EXPECT_EQ(recognizer.readHandPrintedCharacter(line, HandPrintMode::Digits, {}), -1);
    }
}

TEST(TesseractRecognizer, theDefaultModelFolderHoldsTheEnglishModel)
{
    // Needs the English model installed in the default folder; on a machine without it this test
    // fails rather than skips.
    TesseractRecognizer recognizer;
    EXPECT_EQ(recognizer.modelFolder(), QString::fromLatin1(DefaultOcrModelFolder));
    ASSERT_TRUE(recognizer.loadPrintedText().ok());
    EXPECT_TRUE(recognizer.printedTextLoaded());
    recognizer.freePrintedText();
    EXPECT_FALSE(recognizer.printedTextLoaded());
}

TEST(TesseractRecognizer, loadingPutsTheCallersLocaleBack)
{
    // setlocale() returns null and changes nothing when the locale is not installed.
    const char* before = std::setlocale(LC_ALL, "C.UTF-8");
    if (!before) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
    // A null second argument only queries. The name is copied into a string because a later
    // setlocale() call may overwrite the buffer the pointer refers to.
    const std::string expected = std::setlocale(LC_ALL, nullptr);
    {
        TesseractRecognizer recognizer;
        ASSERT_TRUE(recognizer.loadPrintedText().ok());
        EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), expected);
    }
    // The locale belongs to the whole process, so it goes back to "C", the one a program starts
    // with, for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

class PrintedLine : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PrintedLine, isReadBack)
{
    TesseractRecognizer recognizer;
    ASSERT_TRUE(recognizer.loadPrintedText().ok());
    // 100 dpi, as the working image: capitals about 13 pixels high.
    const QString line = QString::fromLatin1(GetParam());
    const GreyImage field = ti::text(line, ti::testFont(18));
    EXPECT_EQ(lettersAndDigits(recognizer.readPrintedLine(field)), lettersAndDigits(line));
}

INSTANTIATE_TEST_SUITE_P(DigitsAndCapitals, PrintedLine,
                         ::testing::Values("AB12CD34", "ROLL 4071", "KX 9203 MP", "7531902468"),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so the filter also removes the space: "ROLL 4071" is named
                             // ROLL4071.
                             return lettersAndDigits(QString::fromLatin1(info.param)).toStdString();
                         });

TEST(TesseractRecognizer, anEmptyOrBlackFieldReadsNoText)
{
    TesseractRecognizer recognizer;
    ASSERT_TRUE(recognizer.loadPrintedText().ok());
    ASSERT_TRUE(recognizer.loadHandPrint(HandPrintModel::General).ok());
    // Filtered, so a stray mark or line break from the engine is tolerated on a full-size field;
    // only a letter or digit fails.
    EXPECT_EQ(lettersAndDigits(recognizer.readPrintedLine(ti::blank(200, 30))), QString());
    EXPECT_EQ(lettersAndDigits(recognizer.readPrintedLine(ti::blank(200, 30, 100, 0))), QString());
    // Unfiltered: for a null image or one of 2 x 2 pixels the result must be completely empty.
    EXPECT_TRUE(recognizer.readPrintedLine(GreyImage{}).isEmpty());
    EXPECT_TRUE(recognizer.readPrintedLine(ti::blank(2, 2, 100, 0)).isEmpty());
    EXPECT_EQ(recognizer.readHandPrintedCharacter(ti::blank(30, 30), HandPrintMode::Digits, {}), -1);
    // A black box is all frame: no character inside it.
    EXPECT_EQ(recognizer.readHandPrintedCharacter(ti::blank(30, 30, 100, 0), HandPrintMode::Digits, {}), -1);
    EXPECT_EQ(recognizer.readHandPrintedCharacter(GreyImage{}, HandPrintMode::Digits, {}), -1);
}

struct HandPrintCase
{
    // Both the character drawn in the box and the code expected back.
    char character;
    HandPrintMode mode;
    const char* list;
};

class HandPrintedCharacter : public ::testing::TestWithParam<HandPrintCase>
{
};

TEST_P(HandPrintedCharacter, isReadInItsBox)
{
    const HandPrintCase c = GetParam();
    TesseractRecognizer recognizer;
    ASSERT_TRUE(recognizer.loadHandPrint(HandPrintModel::General).ok());
    // A box of a quarter inch at 100 dpi with a black frame, as a scanner sees
    // a box printed in black.
    const GreyImage box = ti::handPrintBox(29, QLatin1Char(c.character), ti::testFont(20, true), 0);
    EXPECT_EQ(recognizer.readHandPrintedCharacter(box, c.mode, QString::fromLatin1(c.list)),
              int(c.character));
}

INSTANTIATE_TEST_SUITE_P(Boxes, HandPrintedCharacter,
                         ::testing::Values(HandPrintCase{'A', HandPrintMode::Letters, ""},
                                           HandPrintCase{'K', HandPrintMode::Letters, ""},
                                           HandPrintCase{'R', HandPrintMode::LettersAndDigits, ""},
                                           HandPrintCase{'7', HandPrintMode::Digits, ""},
                                           HandPrintCase{'3', HandPrintMode::Digits, ""},
                                           HandPrintCase{'5', HandPrintMode::LettersAndDigits, ""},
                                           HandPrintCase{'B', HandPrintMode::Listed, "A,B,C"},
                                           HandPrintCase{'N', HandPrintMode::Listed, "Y,N"}),
                         [](const auto& info) {
                             // Names must be unique within the suite. The list is not part of the
                             // name, so two cases with the same mode and character would clash.
                             return "mode" + std::to_string(int(info.param.mode)) + "_" +
                                    info.param.character;
                         });

TEST(TesseractRecognizer, theNumericModelReadsDigitsOnly)
{
    TesseractRecognizer recognizer;
    ASSERT_TRUE(recognizer.loadHandPrint(HandPrintModel::Numeric).ok());
    EXPECT_EQ(recognizer.handPrintModel(), HandPrintModel::Numeric);
    const GreyImage box = ti::handPrintBox(29, QLatin1Char('8'), ti::testFont(20, true), 0);
    // The mode asks for letters, yet the digit is expected: with the numeric model loaded, the
    // mode does not rule digits out.
    EXPECT_EQ(recognizer.readHandPrintedCharacter(box, HandPrintMode::Letters, {}), int('8'));
    const GreyImage letter = ti::handPrintBox(29, QLatin1Char('W'), ti::testFont(20, true), 0);
    const int code = recognizer.readHandPrintedCharacter(letter, HandPrintMode::Letters, {});
    // Which digit a W resembles is left open; either no character or some digit passes, but a
    // letter does not.
    EXPECT_TRUE(code == -1 || (code >= '0' && code <= '9')) << code;
}

} // namespace
