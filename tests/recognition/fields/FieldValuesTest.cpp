/*
 * Checks how raw engine results become stored values and how picture files get their names. The
 * first tests run tables of codes, thresholds and texts through the conversion functions. The
 * fixture at the end builds paths in a temporary folder, where files already present change the
 * outcome.
 */
#include "recognition/fields/FieldValues.h"
#include "recognition/fields/FieldPicture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::fields;

namespace {

TEST(HandPrintValue, fromTheEngineCode)
{
    // Codes 32 to 126 become their character, with letters in upper case (97 gives A). Other codes
    // from 0 up become X and the decimal number, so 0x416 gives X1046, and negative codes give XX.
    const std::pair<int, const char*> cases[] = {
        {97, "A"}, {57, "9"},  {65, "A"},     {10, "X10"}, {200, "X200"}, {-1, "XX"}, {-5, "XX"},
        {32, " "}, {126, "~"}, {127, "X127"}, {0, "X0"},   {31, "X31"},   {122, "Z"}, {0x416, "X1046"},
    };
    for (const auto& [code, value] : cases)
        EXPECT_EQ(handPrintValue(code), QString::fromLatin1(value)) << code;
}

TEST(BarcodeThresholds, threeTriesWithTheirLimits)
{
    // The first try is held to 0..255. The second is 10 more, or 250 if that passes 255. The third
    // is the second less 20, or 5 if that is not above zero. So 246 gives 256, hence 250, then
    // 230; and 10 gives 20, then 0, hence 5.
    const std::pair<int, std::array<int, 3>> cases[] = {
        {128, {128, 138, 118}}, {250, {250, 250, 230}}, {0, {0, 10, 5}},        {1, {1, 11, 5}},
        {246, {246, 250, 230}}, {245, {245, 255, 235}}, {255, {255, 250, 230}}, {300, {255, 250, 230}},
        {-4, {0, 10, 5}},       {10, {10, 20, 5}},      {11, {11, 21, 1}},      {12, {12, 22, 2}},
    };
    for (const auto& [first, tries] : cases)
        EXPECT_EQ(barcodeThresholds(first), tries) << first;
}

TEST(FieldTexts, nullsBlanksAndCharacters)
{
    // The text is cut at the first NUL and then trimmed, so a leading NUL leaves nothing.
    EXPECT_EQ(textBeforeNull(QStringLiteral("ABC") + QChar(0) + QChar(0) + QStringLiteral("  ")), "ABC");
    EXPECT_EQ(textBeforeNull(QStringLiteral("  AB C  ")), "AB C");
    EXPECT_EQ(textBeforeNull(QString(QChar(0)) + QStringLiteral("ABC")), "");
    EXPECT_EQ(textBeforeNull(QString()), "");

    EXPECT_EQ(lettersAndDigitsOnly(QStringLiteral("Ab 12-3.x_y")), "Ab123xy");
    // Only ASCII counts here: accented and Cyrillic letters are dropped like punctuation.
    EXPECT_EQ(lettersAndDigitsOnly(QStringLiteral("ÄÖ\u00e9\u0416 7")), "7");

    // This filter removes only the characters listed below and keeps spaces and dots; fileNameSafe
    // drops those too, so no "../" survives it.
    EXPECT_EQ(withoutFileNameCharacters(QStringLiteral("12/34")), "1234");
    EXPECT_EQ(withoutFileNameCharacters(QStringLiteral("'\"%/\\:*?><|")), "");
    EXPECT_EQ(withoutFileNameCharacters(QStringLiteral("A B.C-D")), "A B.C-D");

    EXPECT_EQ(fileNameSafe(QStringLiteral("../../etc/passwd")), "etcpasswd");
    EXPECT_EQ(fileNameSafe(QStringLiteral("AB_12-x y\t\n'\";")), "AB_12-xy");
}

// What a barcode or a text engine hands back: control characters and the
// invisible characters that change how a text shows are dropped, the rest
// (letters of any script among them) stays.
TEST(FieldTexts, controlAndDirectionCharactersAreDropped)
{
    // The order of steps matters. The cut at NUL comes before controls are dropped, or the text
    // behind it would join on as 1234. Trimming comes after, or the spaces inside the outer
    // controls would remain.
    const struct
    {
        const char* what;
        QString read;
        QString value;
    } cases[] = {
        {"GS1 group separator", QStringLiteral("0104\u001D1234"), QStringLiteral("01041234")},
        {"line end and tab", QStringLiteral("AB12\r\n\t"), QStringLiteral("AB12")},
        {"C1 control", QStringLiteral("12\u008534"), QStringLiteral("1234")},
        {"right-to-left override", QStringLiteral("\u202E12345\u202C"), QStringLiteral("12345")},
        {"isolates and marks", QStringLiteral("\u2067AB\u2069\u200F\u200E\u061C7"), QStringLiteral("AB7")},
        {"zero-width space and joiner", QStringLiteral("12\u200B3\u200D4\uFEFF"), QStringLiteral("1234")},
        {"tag characters beyond the first plane",
         QStringLiteral("99") + QString::fromUcs4(U"\U000E0041\U000E0042"), QStringLiteral("99")},
        {"spaces left at the ends once controls go", QStringLiteral(" \u0007 AB C \u001B "),
         QStringLiteral("AB C")},
        {"text after a NUL still goes", QStringLiteral("12") + QChar(0) + QStringLiteral("\u202E34"),
         QStringLiteral("12")},
        {"letters of other scripts stay", QStringLiteral("\u05D0\u05D1 12 \u0416"),
         QStringLiteral("\u05D0\u05D1 12 \u0416")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textBeforeNull(c.read), c.value) << c.what;
}

TEST(FieldTexts, hostileTextStaysSafe)
{
    QString hostile;
    for (int i = 0; i < 5000; ++i)
        hostile.append(QChar(i % 200 + 1));
    hostile.append(QStringLiteral("'\"/\\"));
    const QString safe = fileNameSafe(hostile);
    for (QChar c : safe)
        EXPECT_TRUE(c.isLetterOrNumber() || c == '_' || c == '-');
    const QString kept = lettersAndDigitsOnly(hostile);
    // Without this check the loop below would pass on an empty result.
    EXPECT_FALSE(kept.isEmpty());
    for (QChar c : kept)
        EXPECT_TRUE(c.unicode() < 128 && c.isLetterOrNumber());
    EXPECT_FALSE(withoutFileNameCharacters(hostile).contains(QLatin1Char('/')));
}

// Each test gets its own folder, so files made by one cannot take names from another.
class PictureFileNames : public ::testing::Test
{
protected:
    QTemporaryDir dataFolder;
    PictureFileName name(const QString& id, int serial, const QString& block)
    {
        PictureFileName n;
        n.dataFolder = dataFolder.path() + QLatin1Char('/');
        n.folder = QString::fromLatin1(PhotoFolderName);
        n.identifier = id;
        n.duplicateSerial = serial;
        n.blockName = block;
        n.extension = QStringLiteral(".jpg");
        n.chooseFree = true;
        return n;
    }
    // The folder name is spelled out here, so a change to PhotoFolderName makes the tests fail.
    QString in(const QString& file) const { return dataFolder.path() + QStringLiteral("/FRMPHOTO/") + file; }
    void touch(const QString& path)
    {
        // QFile does not create missing folders, so the path is made first. A failed assertion
        // below ends only this helper, not the calling test.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(PictureFileNames, areBuiltFromIdentifierSerialAndBlock)
{
    // Serial 0 adds no suffix, and an empty block name drops the hyphen as well.
    EXPECT_EQ(pictureFilePath(name("1001", 0, "7")), in("1001-7.jpg"));
    EXPECT_EQ(pictureFilePath(name("1001", 2, "7")), in("1001_2-7.jpg"));
    EXPECT_EQ(pictureFilePath(name("", 0, "Info")), in("-Info.jpg")) << "a field read before the identifier";
    EXPECT_EQ(pictureFilePath(name("1001", 0, "")), in("1001.jpg"));
    // Read from the sheet: reduced to what a file name may safely hold.
    EXPECT_EQ(pictureFilePath(name("../../x y", 0, "A/B")), in("xy-AB.jpg"));
    // A separator is added where the data folder does not end in one.
    PictureFileName noSlash = name("5", 0, "B");
    noSlash.dataFolder = dataFolder.path();
    noSlash.folder = QStringLiteral("FRMPHOTO");
    EXPECT_EQ(pictureFilePath(noSlash), in("5-B.jpg"));
}

TEST_F(PictureFileNames, takeTheFirstFreeNumberOrOverwrite)
{
    touch(in("1001-7.jpg"));
    touch(in("1001_1-7.jpg"));
    // Both 1001-7 and 1001_1-7 are taken, so the search goes on to _2.
    EXPECT_EQ(pictureFilePath(name("1001", 0, "7")), in("1001_2-7.jpg"));
    PictureFileName asBuilt = name("1001", 0, "7");
    asBuilt.chooseFree = false;
    EXPECT_EQ(pictureFilePath(asBuilt), in("1001-7.jpg"));
    EXPECT_TRUE(QFile::exists(in("1001-7.jpg")));
    // With overwrite set, asking for the path also deletes the file found there, so the call is
    // more than a query.
    asBuilt.overwrite = true;
    EXPECT_EQ(pictureFilePath(asBuilt), in("1001-7.jpg"));
    EXPECT_FALSE(QFile::exists(in("1001-7.jpg")));
}

} // namespace
