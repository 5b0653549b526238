#include "core/Scrambler.h"

#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

TEST(Scramble, ExclusiveOrWithARepeatingKey)
{
    test::TempProgramFolder home;
    EXPECT_EQ(Scrambler::scramble("", "key"), "");

    // One letter: every character is combined with it ("a" ^ "A" = 0x20).
    EXPECT_EQ(Scrambler::scramble("aaa", "A"), QString(3, QChar(0x20)));
    // Three letters: the fourth character takes the key's first again.
    const QString out = Scrambler::scramble("0000", "abc");
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].unicode(), '0' ^ 'a');
    EXPECT_EQ(out[1].unicode(), '0' ^ 'b');
    EXPECT_EQ(out[2].unicode(), '0' ^ 'c');
    EXPECT_EQ(out[3].unicode(), '0' ^ 'a');
    // A character equal to its key character becomes code 0 and stays.
    EXPECT_EQ(Scrambler::scramble("xbz", "abc"), QString("\x19") + QChar(0) + QString("\x19"));

    // Codes above 127 are those of the Windows-1252 code page, both ways:
    // "é" (0xE9) ^ "a" (0x61) = 0x88, which is "ˆ" (U+02C6).
    EXPECT_EQ(Scrambler::scramble(QString::fromUtf8("é"), "a"), QString(QChar(0x02C6)));
    EXPECT_EQ(Scrambler::scramble(QString(QChar(0x02C6)), "a"), QString::fromUtf8("é"));
    // A character outside the code page counts as "?".
    EXPECT_EQ(Scrambler::scramble(QString::fromUtf8("ह"), "a"), QString(QChar('?' ^ 'a')));
}

TEST(Scramble, TwiceGivesTheTextBack)
{
    test::TempProgramFolder home;
    const QString texts[] = {"2024", "12,#,A,,B", QString::fromUtf8("Branch São Tomé €5"), "x"};
    const QString keys[] = {"", "k", "abc", "a long key of many letters"};
    for (const QString& t : texts)
        for (const QString& k : keys)
            EXPECT_EQ(Scrambler::scramble(Scrambler::scramble(t, k), k), t)
                << t.toStdString() << " / " << k.toStdString();
}

TEST(Scramble, EmptyKeyTakesTheInstallationKey)
{
    test::TempProgramFolder home;
    const QString builtIn = Scrambler::installationKey();
    ASSERT_EQ(builtIn.size(), 9);
    for (QChar c : builtIn)
        EXPECT_TRUE(c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    EXPECT_EQ(Scrambler::scramble("2024", ""), Scrambler::scramble("2024", builtIn));
    EXPECT_NE(Scrambler::scramble("2024", ""), "2024");

    home.writeInstallIni("[Online]\nScrambleKey=zz\n");
    EXPECT_EQ(Scrambler::installationKey(), "zz");
    EXPECT_EQ(Scrambler::scramble("2024", ""), Scrambler::scramble("2024", "zz"));
}

TEST(DigitsToLetters, PairsCarryTheHexDigits)
{
    // "2024" is 32 30 32 34: the second letter of each pair lies the digit above the first (0 as 10).
    const QString s = Scrambler::digitsToLetters("2024");
    ASSERT_EQ(s.size(), 16);
    const int digits[] = {3, 2, 3, 10, 3, 2, 3, 4};
    for (int i = 0; i < 8; ++i) {
        const QChar first = s[2 * i], second = s[2 * i + 1];
        EXPECT_GE(first, QLatin1Char('A'));
        EXPECT_LE(first, QLatin1Char('K'));
        EXPECT_EQ(second.unicode() - first.unicode(), digits[i]) << i;
    }
    const QString seven = Scrambler::digitsToLetters("7");
    ASSERT_EQ(seven.size(), 4);
    EXPECT_EQ(seven[1].unicode() - seven[0].unicode(), 3);
    EXPECT_EQ(seven[3].unicode() - seven[2].unicode(), 7);
    const QString zero = Scrambler::digitsToLetters("0");
    EXPECT_EQ(zero[3].unicode() - zero[2].unicode(), 10);
}

TEST(DigitsToLetters, RoundTripWhateverLettersWereDrawn)
{
    QSet<QString> forms;
    for (int i = 0; i < 50; ++i) {
        const QString s = Scrambler::digitsToLetters("2024");
        forms.insert(s);
        auto back = Scrambler::lettersToDigits(s);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, "2024");
    }
    EXPECT_GT(forms.size(), 40) << "the letters are drawn at random";
    for (const char* n : {"", "0", "1000", "9876543210"})
        EXPECT_EQ(Scrambler::lettersToDigits(Scrambler::digitsToLetters(n)).valueOr("x"), n);
    // A text it cannot have made.
    EXPECT_FALSE(Scrambler::lettersToDigits("ABC").ok());
    EXPECT_FALSE(Scrambler::lettersToDigits("BA").ok()) << "a pair with a falling second letter";
    EXPECT_FALSE(Scrambler::lettersToDigits("AZ").ok()) << "a difference above 15";
}

} // namespace
