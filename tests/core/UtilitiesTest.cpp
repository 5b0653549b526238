/*
 * Fixes the exact results of small helpers for rounding marks, time texts, random numbers,
 * strings, files, sorting and program paths, mostly as tables of input and expected output.
 * Helpers that can fail return a result object; the tests often unwrap it with a fallback that
 * cannot be a right answer, so a failure shows up as a mismatch. Random draws are checked by their
 * bounds and by how often each outcome occurs.
 */
#include "core/Utilities.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vendrel;

namespace {

TEST(RoundMarks, CascadeOfRoundings)
{
    // Rounding goes one decimal place at a time, not straight to the whole number: 2.4445 becomes
    // 2.445, 2.45, 2.5 and then 3, while 2.4444 drops to 2.444, 2.44, 2.4 and 2. Halves go upward,
    // so -2.5 gives -2.
    struct Case
    {
        double in, out;
    } cases[] = {{2.5, 3},   {2.4445, 3}, {2.449, 3}, {2.4444, 2}, {2.44, 2}, {7.4449, 8},
                 {-2.5, -2}, {0, 0},      {3, 3},     {0.4444, 0}, {-0.3, 0}, {99.5, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(roundMarks(c.in), c.out) << c.in;
        // Negative zero compares equal to 0, so the check above cannot see it; the sign bit can.
        // An input such as -0.3 could produce it.
        EXPECT_FALSE(std::signbit(roundMarks(c.in)) && c.out == 0) << "no negative zero for " << c.in;
    }
}

TEST(ElapsedTime, Text)
{
    const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0));
    // Hours run past 24 and past two digits instead of turning into days. An end before the start,
    // or an invalid end, gives an empty text. In the milliseconds row the times count as 10:00:00
    // and 10:00:01, so 200 ms show as one second.
    struct Case
    {
        QDateTime start, end;
        QString text;
    } cases[] = {
        {t0, t0, "00:00:00"},
        {t0, t0.addSecs(1), "00:00:01"},
        {t0.addSecs(1), t0, ""},
        {t0, t0.addSecs(100 * 3600), "100:00:00"},
        {t0, t0.addSecs(123 * 3600 + 4 * 60 + 5), "123:04:05"},
        {t0, t0.addSecs(3599), "00:59:59"},
        {t0.addMSecs(900), t0.addMSecs(1100), "00:00:01"}, // each time to the whole second
        {t0, QDateTime(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedTime::text(c.start, c.end), c.text) << c.text.toStdString();
}

TEST(ElapsedTime, Remaining)
{
    const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0));
    // The estimate is the time per finished item multiplied by the items left: 60 seconds for 10
    // of 40 is 6 each, and 30 left make 180 seconds. With 300 seconds for 2 of 1, it is 150 times
    // -1, and both minutes and seconds carry the sign.
    struct Case
    {
        int seconds, done, total;
        QString text;
    } cases[] = {
        {60, 10, 40, "00:03:00"}, {60, 0, 40, "00:39:00"},   // none done counts as one
        {3700, 1, 2, "01:01:40"}, {300, 2, 1, "00:-02:-30"}, // more done than in total: a negative estimate
        {5, 2, 3, "00:00:02"},                               // 2.5 seconds, halves to even
        {7, 2, 3, "00:00:04"},                               // 3.5 seconds
        {0, 5, 5, "00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedTime::remaining(t0, t0.addSecs(c.seconds), c.done, c.total), c.text)
            << c.text.toStdString();
}

TEST(RandomNumbers, BetweenStaysInsideTheBounds)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(RandomNumbers::between(1, 1).valueOr(-1), 1);
    std::map<int, int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The fallback -1 lies outside the range, so a failed draw stops the test at the lower
        // bound check.
        const int v = RandomNumbers::between(0, 15).valueOr(-1);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 15);
        ++seen[v];
    }
    EXPECT_EQ(seen.size(), 16u) << "both bounds included";
    // This range spans 65536 values, more than a signed 16-bit number can hold; the 32001 values
    // from -16000 to 16000 still fit.
    EXPECT_FALSE(RandomNumbers::between(-32768, 32767).ok()) << "the count overflows 16 bits";
    EXPECT_TRUE(RandomNumbers::between(-16000, 16000).ok());
}

// Place i swaps with a place from i to the last, both ends of that range at
// half the weight: of three items, 0 stays with 1/4, goes to 1 with 1/2 and
// to 2 with 1/4; then 1 stays or swaps with 2 at even odds.
TEST(RandomNumbers, ShuffleWeighsTheRangesEndsHalf)
{
    RandomNumbers::seed(20240301);
    // Each share is the product of two steps: 213 needs the swap of the first two places (1/2) and
    // then no swap (1/2), giving 0.25; 321 needs the swap with the last place (1/4) and then no
    // swap, giving 0.125.
    const std::map<QString, double> expected = {{"123", 0.125}, {"132", 0.125}, {"213", 0.25},
                                                {"231", 0.25},  {"321", 0.125}, {"312", 0.125}};
    std::map<QString, int> counts;
    const int rounds = 8000;
    for (int i = 0; i < rounds; ++i) {
        QVariantList a{1, 2, 3};
        ASSERT_TRUE(RandomNumbers::shuffle(a).ok());
        counts[a[0].toString() + a[1].toString() + a[2].toString()]++;
    }
    ASSERT_EQ(counts.size(), expected.size());
    // The expected counts are 1000 or 2000 of 8000, with 200 allowed either way. An even shuffle
    // would give about 1333 for every order and fall outside both bands, so replacing the
    // algorithm with one breaks this test.
    for (const auto& [order, share] : expected) {
        EXPECT_GT(counts[order], rounds * share - 200) << order.toStdString();
        EXPECT_LT(counts[order], rounds * share + 200) << order.toStdString();
    }
}

TEST(RandomNumbers, ShuffleSecondArrayFollows)
{
    QVariantList one{42};
    ASSERT_TRUE(RandomNumbers::shuffle(one).ok());
    EXPECT_EQ(one, QVariantList{42});

    QVariantList a, b;
    for (int i = 0; i < 20; ++i) {
        a << i;
        b << QString("q%1").arg(i);
    }
    // The second list may be longer than the first; its surplus elements keep their places.
    b << "extra";
    ASSERT_TRUE(RandomNumbers::shuffle(a, &b).ok());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(b[i].toString(), QString("q%1").arg(a[i].toInt()));
    EXPECT_EQ(b[20], "extra");

    QVariantList shortList{1};
    // The copy is taken after the first shuffle. For it to match later, the length has to be
    // checked before the first swap.
    QVariantList before = a;
    EXPECT_FALSE(RandomNumbers::shuffle(a, &shortList).ok());
    EXPECT_EQ(a, before) << "nothing changes when the second array is too short";
}

TEST(TextHelpers, FileExtensionAndRemoveCharacters)
{
    // The extension is whatever follows the last dot, without regard to folder separators, as the
    // last row shows.
    struct Ext
    {
        const char* name;
        const char* ext;
    } exts[] = {
        {"photo", ""}, {"IMG.JPG", "JPG"}, {"a.b.jpg", "jpg"}, {"scan.", ""}, {"C:\\x.y\\file", "y\\file"}};
    for (const Ext& e : exts)
        EXPECT_EQ(fileExtension(e.name), e.ext) << e.name;

    // The classes are bits that can be combined, and 0 removes nothing. Underscore counts as
    // punctuation, while spaces and accented letters such as É stay under all three classes.
    struct Rm
    {
        QString in;
        int classes;
        QString out;
    } rms[] = {
        {"A-1 b_2", Digits | Punctuation, "A b"},
        {"A-1 b_2", Letters, "-1 _2"},
        {"A-1 b_2", 0, "A-1 b_2"},
        {QString::fromUtf8("Éa1!~ ü"), Digits | Letters | Punctuation, QString::fromUtf8("É ü")},
        {"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", Punctuation, ""},
    };
    for (const Rm& r : rms)
        EXPECT_EQ(removeCharacters(r.in, r.classes), r.out) << r.in.toStdString();
}

TEST(ReadFileBytes, BytesOrOneZero)
{
    QTemporaryDir dir;
    const QByteArray zero(1, '\0');
    // A missing file is a success with a single zero byte, not an error; the fallback "x" keeps
    // the two apart.
    EXPECT_EQ(readFileBytes(dir.filePath("missing.jpg")).valueOr("x"), zero);
    EXPECT_EQ(readFileBytes(dir.path()).valueOr("x"), zero) << "a folder is no file";
    QFile empty(dir.filePath("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(readFileBytes(dir.filePath("empty")).valueOr("x"), zero);

    // The pattern contains zero bytes and line-end codes, so reading that stops at a zero or
    // translates line ends would not return the same 1000 bytes.
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < 1000; ++i)
        bytes[i] = char(i % 251);
    QFile f(dir.filePath("photo.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_EQ(readFileBytes(dir.filePath("photo.bin")).valueOr("x"), bytes);

    // A file that exists but cannot be opened is an error, unlike a missing one. The expectation
    // runs only if opening really fails for the current user.
    f.setPermissions(QFileDevice::Permissions());
    // (A user who may read anything can open it all the same.)
    if (!f.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(readFileBytes(dir.filePath("photo.bin")).ok());
    }
}

TEST(SortRange, VariantOrder)
{
    QVariantList texts{"b", "a", "C"};
    ASSERT_TRUE(sortRange(texts, 0, 2).ok());
    EXPECT_EQ(texts, (QVariantList{"C", "a", "b"}));

    QVariantList numbers{10, 2.5, -1, 2, 100, 3};
    ASSERT_TRUE(sortRange(numbers, 0, 5).ok());
    EXPECT_EQ(numbers, (QVariantList{-1, 2, 2.5, 3, 10, 100}));

    QVariantList mixed{"10", 9, "9", 1};
    ASSERT_TRUE(sortRange(mixed, 0, 3).ok());
    EXPECT_EQ(mixed, (QVariantList{1, 9, "10", "9"})) << "numbers before texts, texts by character codes";

    // Both indexes are zero-based and inclusive: 1 to 3 covers the values 4, 3, 2 and leaves the
    // outer 5 and 1 alone.
    QVariantList part{5, 4, 3, 2, 1};
    ASSERT_TRUE(sortRange(part, 1, 3).ok());
    EXPECT_EQ(part, (QVariantList{5, 2, 3, 4, 1})) << "only the given range";

    QVariantList many;
    for (int i = 0; i < 500; ++i)
        many << (i * 7919) % 1009;
    ASSERT_TRUE(sortRange(many, 0, int(many.size()) - 1).ok());
    for (qsizetype i = 1; i < many.size(); ++i)
        ASSERT_LE(many[i - 1].toInt(), many[i].toInt());

    QVariantList bad{1, QVariant::fromValue(QStringList{"x"}), 3};
    EXPECT_FALSE(sortRange(bad, 0, 2).ok()) << "elements that cannot be compared";
    EXPECT_FALSE(sortRange(texts, 0, 3).ok()) << "index beyond the array";
}

} // namespace

TEST(ProgramFolderPaths, StoredRelativeWhenInsideAndResolvedAgainstTheProgramFolder)
{
    const QString program = "/opt/vendrel/";
    struct Case
    {
        const char* folder;
        const char* stored;
    };
    // Being inside requires a match up to a slash, which is why vendrel2 stays absolute. The
    // program folder itself becomes "./", and an ending slash is kept or left off as given.
    // Relative and empty paths pass unchanged.
    const Case cases[] = {
        {"/opt/vendrel/RESOURCE/", "RESOURCE/"},
        {"/opt/vendrel/DATA/BACKUP", "DATA/BACKUP"},
        {"/opt/vendrel", "./"},
        {"/opt/vendrel2/RESOURCE/", "/opt/vendrel2/RESOURCE/"}, // a neighbour, not inside
        {"/srv/backups/", "/srv/backups/"},
        {"RESOURCE/", "RESOURCE/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeToProgramFolder(c.folder, program), c.stored) << c.folder;

    // The program folder differs from the one above: a relative stored path follows the program to
    // wherever it now lies. The result gets an ending slash if it lacks one, but an empty path
    // stays empty and does not become the program folder.
    EXPECT_EQ(resolveInProgramFolder("RESOURCE/", "/home/op/vendrel/"), "/home/op/vendrel/RESOURCE/");
    EXPECT_EQ(resolveInProgramFolder("DATA/BACKUP", "/home/op/vendrel/"), "/home/op/vendrel/DATA/BACKUP/");
    EXPECT_EQ(resolveInProgramFolder("./", "/home/op/vendrel/"), "/home/op/vendrel/");
    EXPECT_EQ(resolveInProgramFolder("/srv/backups", "/home/op/vendrel/"), "/srv/backups/");
    EXPECT_EQ(resolveInProgramFolder("", "/home/op/vendrel/"), "");
}
