/*
 * Checks which pictures count as blank fields: those with at most ten black pixels, or with one
 * colour only. Drawn boxes, clean, speckled or written on, go straight to isBlankField, while
 * countFieldPixels shows the counts. The last test saves such boxes to a temporary folder and asks
 * the same question of the files.
 */
#include "recognition/fields/BlankFieldTest.h"
#include "recognition/fields/FieldPicture.h"

#include "TestImages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::fields;
namespace ti = vendrel::testimages;

namespace {

// A hand-print box of 31 pixels with a frame printed in a light drop-out
// colour, as the layouts print them.
GreyImage emptyBox()
{
    return ti::handPrintBox(31, QChar(), ti::testFont(20), 200);
}

GreyImage withSpecks(GreyImage box, int specks, std::uint8_t level = 60)
{
    // Specks lie five to a row, four pixels apart from (5, 5), so no two touch. The eleventh (i =
    // 10) falls on row 13, column 5. Nothing checks the bounds: a 31-pixel box has room for 35.
    for (int i = 0; i < specks; ++i)
        box.row(5 + (i / 5) * 4)[5 + (i % 5) * 4] = level;
    return box;
}

TEST(BlankFieldTest, emptySoiledAndWrittenBoxes)
{
    const int threshold = 100; // the default of settings 71 and 72
    EXPECT_TRUE(isBlankField(emptyBox(), threshold)) << "an empty box: its light frame drops out";
    EXPECT_TRUE(isBlankField(withSpecks(emptyBox(), 6), threshold)) << "a lightly soiled box";
    GreyImage greyed = emptyBox();
    ti::fill(greyed, 4, 4, 20, 20, 150);
    EXPECT_TRUE(isBlankField(greyed, threshold)) << "a grey smudge lighter than the threshold";
    const GreyImage written = ti::handPrintBox(31, QLatin1Char('7'), ti::testFont(20, true), 200);
    EXPECT_FALSE(isBlankField(written, threshold)) << "a written box";
}

TEST(BlankFieldTest, tenBlackPixelsAreBlankElevenAreNot)
{
    EXPECT_TRUE(isBlankField(withSpecks(emptyBox(), 10), 100));
    EXPECT_FALSE(isBlankField(withSpecks(emptyBox(), 11), 100));
    const BlankFieldCounts counts = countFieldPixels(withSpecks(emptyBox(), 11), 100);
    EXPECT_EQ(counts.black, 11);
    // The box's light frame and its paper both count as other, 961 - 11 = 950 pixels, so there are
    // two colours, not three.
    EXPECT_EQ(counts.other, 31 * 31 - 11);
    EXPECT_EQ(counts.colours, 2);
}

TEST(BlankFieldTest, allWhiteAllBlackAndThresholdOff)
{
    EXPECT_TRUE(isBlankField(ti::blank(40, 20), 100));
    // All 800 pixels are black, far over the limit of ten, yet a picture of a single colour is
    // blank.
    EXPECT_TRUE(isBlankField(ti::blank(40, 20, 100, 0), 100)) << "no white pixel";
    EXPECT_EQ(countFieldPixels(ti::blank(40, 20, 100, 0), 100).colours, 1);
    EXPECT_FALSE(isBlankField(ti::blank(40, 20), 0)) << "threshold 0 turns the test off";
    EXPECT_FALSE(isBlankField(ti::blank(40, 20, 100, 0), 0));
    // The threshold decides what is black: specks of 60 are black at 100, not at 50.
    EXPECT_FALSE(isBlankField(withSpecks(emptyBox(), 20), 100));
    EXPECT_TRUE(isBlankField(withSpecks(emptyBox(), 20), 50));
    EXPECT_TRUE(isBlankField(GreyImage{}, 100)) << "no picture at all counts nothing";
}

TEST(BlankFieldTest, ofASavedPicture)
{
    QTemporaryDir folder;
    const QString empty = folder.filePath(QStringLiteral("empty.jpg"));
    const QString written = folder.filePath(QStringLiteral("written.jpg"));
    ASSERT_TRUE(saveFieldPicture(emptyBox(), empty, 100).ok());
    ASSERT_TRUE(
        saveFieldPicture(ti::handPrintBox(31, QLatin1Char('4'), ti::testFont(20, true), 200), written, 100)
            .ok());
    EXPECT_TRUE(isBlankFieldPicture(empty, 100));
    EXPECT_FALSE(isBlankFieldPicture(written, 100));
    EXPECT_FALSE(isBlankFieldPicture(empty, 0));
    // A file that gives no picture is not blank, unlike the empty GreyImage above, which is.
    EXPECT_FALSE(isBlankFieldPicture(folder.filePath(QStringLiteral("missing.jpg")), 100))
        << "a missing file";
    const QString garbage = folder.filePath(QStringLiteral("garbage.jpg"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing flushes the bytes to disk before the file is read back.
    f.close();
    EXPECT_FALSE(isBlankFieldPicture(garbage, 100)) << "a file that cannot be read";
    const GreyImage loaded = loadFieldPicture(written);
    EXPECT_EQ(loaded.width, 31);
    EXPECT_EQ(loaded.dpi, 100);
}

} // namespace
