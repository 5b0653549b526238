/*
 * Checks how the pictures of a read sheet are named, numbered, placed, scaled and stored. Names
 * are built from the sheet's identifier, a duplicate number and a block, and depend on which files
 * already exist, so the naming tests create files between calls. The geometry tests work in pure
 * numbers, while the batch and preview tests write real files into a temporary directory. The
 * batch tests rely on scope: a batch that ends without being kept takes its files with it.
 */
#include "reading/SheetPictureFiles.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "reading/SheetPictures.h"
#include "recognition/IndexMarks.h"
#include "support/ExifSegment.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Creates a one-byte file, enough for a name to count as taken. The folder must exist already. A
// failed ASSERT leaves only this helper, not the test that called it, so the caller runs on with
// the failure recorded.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(PictureFileName, FollowsTheNamingRule)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("FRMPHOTO")));
    const QString folder = data + QStringLiteral("FRMPHOTO/");
    // Asks again on each call, so the same arguments give a different name once a file has been
    // created under the previous one.
    auto name = [&](int dup, const QString& block) {
        return pictureFileName(
            {data, QStringLiteral("FRMPHOTO"), QStringLiteral("1201"), dup, block, QStringLiteral(".jpg")});
    };
    // Duplicate number 0 adds nothing to the name; 2 adds "_2" before the block. An empty block
    // drops its hyphen too.
    EXPECT_EQ(name(0, QStringLiteral("7")), folder + QStringLiteral("1201-7.jpg"));
    EXPECT_EQ(name(2, QStringLiteral("7")), folder + QStringLiteral("1201_2-7.jpg"));
    EXPECT_EQ(name(0, QString()), folder + QStringLiteral("1201.jpg"));
    touch(folder + QStringLiteral("1201_2-7.jpg"));
    // A taken name gets a further counter between the duplicate number and the block, starting at
    // 1 and rising until a name is free: 1201_2-7, then 1201_2_1-7, then 1201_2_2-7.
    EXPECT_EQ(name(2, QStringLiteral("7")), folder + QStringLiteral("1201_2_1-7.jpg"));
    touch(folder + QStringLiteral("1201_2_1-7.jpg"));
    EXPECT_EQ(name(2, QStringLiteral("7")), folder + QStringLiteral("1201_2_2-7.jpg"));

    // The sheet image: no sub-folder, an older file of the name is deleted.
    touch(data + QStringLiteral("1201_2.gif"));
    const QString gif = pictureFileName(
        {data, QString(), QStringLiteral("1201"), 2, QString(), QStringLiteral(".gif"), false, true});
    EXPECT_EQ(gif, data + QStringLiteral("1201_2.gif"));
    // Asking for the name is what deletes the older file; nothing has been written in its place
    // yet.
    EXPECT_FALSE(QFileInfo::exists(gif));
}

TEST(PictureFileName, AnyReadIdentifierStaysInsideThePictureFolder)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QLatin1Char('/');
    const QString folder = QDir(data + QStringLiteral("FRMPHOTO")).absolutePath();
    // Path separators, a parent folder, quotes, control characters and an identifier longer than a
    // file name may be.
    const QString ids[] = {QStringLiteral("../../etc/passwd"), QStringLiteral(".."),
                           QStringLiteral("a/b\\c"),           QStringLiteral("O'Brien \"x\""),
                           QString(300, QLatin1Char('9')),     QStringLiteral("tab\there\nline")};
    for (const QString& id : ids) {
        const QString path = pictureFileName(
            {data, QStringLiteral("FRMPHOTO"), id, 3, QStringLiteral("7"), QStringLiteral(".jpg")});
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), folder) << id.toStdString();
        // The limit is counted in UTF-8 bytes, not characters. The 300 nines must be cut, and the
        // cut has to fall on the identifier: the ending "_3-7.jpg" takes 8 bytes, which leaves at
        // most 247 for it.
        EXPECT_LE(info.fileName().toUtf8().size(), 255) << id.toStdString();
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral("_3-7.jpg"))) << id.toStdString();
    }
}

TEST(PictureCode, HeaderBlocksNumbersAndBlocksWithoutNumber)
{
    struct Case
    {
        const char* block;
        int ordinal;
        int code;
    };
    // Leading digits give the code, so "12abc" is 12. "P1" does not start with a digit and "0" is
    // not accepted as a number, so both fall back to -5 minus the ordinal: -5 for ordinal 0, -6
    // for ordinal 1. The fallback starts below -4, the last code of the Info blocks, so the two
    // ranges do not meet.
    const Case cases[] = {{"Info", 0, -1}, {"Info1", 0, -2}, {"Info2", 0, -3}, {"Info3", 0, -4},
                          {"7", 0, 7},     {"8", 0, 8},      {"12abc", 0, 12}, {"P1", 0, -5},
                          {"P2", 1, -6},   {"0", 0, -5}};
    for (const Case& c : cases)
        EXPECT_EQ(pictureCode(QLatin1String(c.block), c.ordinal), c.code) << c.block;
    // Never the sheet image's own code.
    EXPECT_NE(pictureCode(QStringLiteral("P1")), SheetImagePictureCode);
}

TEST(SheetJpeg, IsTheWorkingImageAt72Dpi)
{
    // Pixels times 72 over the working dpi: 1700 * 72 / 200 = 612. The same page width at 100 dpi,
    // 850 pixels, gives the same length.
    EXPECT_EQ(sheetJpegLength(1700, 200), 612);
    EXPECT_EQ(sheetJpegLength(2200, 200), 792);
    EXPECT_EQ(sheetJpegLength(850, 100), 612);
}

TEST(PictureBlockRect, PlaceAndSizeFollowTheWorkingResolution)
{
    TemplateRow row;
    row.boxX = 300; // one inch from the top-left mark
    row.boxY = 600;
    // Box sizes are in the same 300-per-inch units as the position: 150 is 50 pixels at 100 dpi,
    // and the expected width is one less, 49. At 200 dpi both double, to 98.
    row.hor = 150;
    row.ver = 90;
    CornerMark topLeft;
    topLeft.x = 40;
    topLeft.y = 50;
    const PixelRect at100 = pictureBlockRect(row, topLeft, 0, 0, 100);
    EXPECT_EQ(at100.left, 140);
    EXPECT_EQ(at100.top, 250);
    EXPECT_EQ(at100.width, 49);
    EXPECT_EQ(at100.height, 29);
    // A 200-dpi sheet: its marks span twice the layout's 100-dpi spans, and
    // the stretch the reader measures from them carries that.
    IndexMarks at200Marks;
    at200Marks.at(Corner::LeftTop) = {40, 50};
    at200Marks.at(Corner::RightTop) = {40 + 1600, 50};
    at200Marks.at(Corner::LeftBottom) = {40, 50 + 2100};
    at200Marks.at(Corner::RightBottom) = {40 + 1600, 50 + 2100};
    // The span of 1600 against the layout's 800 is a stretch of 1.0, so the 100-pixel offset
    // becomes 100 * (1 + 1.0) = 200, and 40 + 200 = 240. Scaling the offset by the dpi as well
    // would count the resolution twice.
    const SkewMeasure skew200 = measureSkew(at200Marks, 800, 1050, 2.0, 10);
    ASSERT_TRUE(skew200.valid);
    const PixelRect at200 = pictureBlockRect(row, topLeft, skew200.stretchX, skew200.stretchY, 200);
    EXPECT_EQ(at200.left, 240); // one inch at 200 dpi, not 100 pixels and not 400
    EXPECT_EQ(at200.top, 450);
    EXPECT_EQ(at200.width, 98);
    EXPECT_EQ(at200.height, 58);
    // Each axis has its own stretch, and it acts on the offset from the mark, not on the mark: 40
    // + 100 * 1.1 = 150 and 50 + 200 * 0.9 = 230.
    const PixelRect stretched = pictureBlockRect(row, topLeft, 0.1, -0.1, 100);
    EXPECT_EQ(stretched.left, 150);
    EXPECT_EQ(stretched.top, 230);
}

TEST(PictureFileBatch, DiscardRemovesWhatItWrote)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("old.jpg"));
    touch(kept);
    {
        // The inner scope ends the batch before the checks, since its destructor does the
        // removing.
        PictureFileBatch files;
        ASSERT_TRUE(files.write(dir.filePath(QStringLiteral("a.jpg")), QByteArray("abc")));
        ASSERT_TRUE(files.write(dir.filePath(QStringLiteral("b.jpg")), QByteArray("def")));
        EXPECT_EQ(files.written().size(), 2);
    } // not kept
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.jpg"))));
    // The batch removes only files it wrote itself, so one that was in the folder before survives.
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left
}

// A sheet picture the disk did not take whole fails naming the file and the
// cause; no picture stands under the name and none counts as written.
TEST(PictureFileBatch, APictureCutShortOnAFullDiskIsNeverWritten)
{
    QTemporaryDir dir;
    const QByteArray bytes(6000, 'p');
    // No room at all, room for half, and one byte short of the 6000.
    for (const qint64 room : {qint64(0), qint64(3000), qint64(5999)}) {
        SCOPED_TRACE(room);
        PictureFileBatch files;
        // Declared outside the inner scope so that the result outlives the simulated full disk and
        // is checked after it is gone.
        Status written;
        {
            test::FullDisk disk(room);
            written = files.write(dir.filePath(QStringLiteral("231_7.jpg")), bytes);
        }
        ASSERT_FALSE(written) << "a cut picture was told written";
        EXPECT_TRUE(written.error().description.startsWith("Cannot write the sheet picture " +
                                                           dir.filePath(QStringLiteral("231_7.jpg")) +
                                                           ": File too large"))
            << written.error().description.toStdString();
        EXPECT_TRUE(files.written().isEmpty());
        // The directory is shared by all three rounds, so a partial or temporary file left by one
        // would also show up in the next.
        EXPECT_EQ(test::namesIn(dir.path()), QStringList{});
    }
}

TEST(SheetPreview, TwoThirdsOfTheDisplayHeight)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.jpg"));
    GreyImage scan;
    scan.width = 2480;
    scan.height = 3508;
    scan.dpi = 300;
    scan.pixels.assign(size_t(scan.width) * size_t(scan.height), 200);
    ASSERT_TRUE(saveJpeg(scan, path));
    // The result has two layers: the outer one tells whether loading failed, the inner one whether
    // there is a picture to show.
    auto preview = loadSheetPreview(path, 900);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->has_value());
    // Two thirds of 900 is a height of 600, and the width keeps the proportion: 2480 * 600 / 3508
    // is about 424.
    EXPECT_EQ((*preview)->width(), 424);
    EXPECT_EQ((*preview)->height(), 600);

    // A phone's page stored on its side is shown the way its file says it is turned.
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    // Swapping the sides keeps the pixel count, so the evenly grey buffer still fits. Orientation
    // 6 asks for a quarter turn clockwise on display, which brings the 3508 by 2480 file back to
    // upright and to the same preview size.
    std::swap(scan.width, scan.height);
    ASSERT_TRUE(saveJpeg(scan, turned));
    ASSERT_TRUE(vendrel::testing::addExifOrientation(turned, 6));
    auto upright = loadSheetPreview(turned, 900);
    ASSERT_TRUE(upright);
    ASSERT_TRUE(upright->has_value());
    EXPECT_EQ((*upright)->width(), 424);
    EXPECT_EQ((*upright)->height(), 600);

    // A missing file or an empty path is not an error: the call succeeds and holds no picture.
    auto none = loadSheetPreview(dir.filePath(QStringLiteral("gone.jpg")), 900);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    auto empty = loadSheetPreview(QString(), 900);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->has_value());
}
