/*
 * Checks the JPEG, one-bit BMP and G4 TIFF writers by saving small computed pictures into a
 * temporary folder and reading them back. Pixels are probed at places whose colour is known from
 * the drawing, along with resolution and bit depth. The failure tests then check that a save that
 * cannot finish reports it and leaves no partial file behind.
 */
#include "ImageTestFiles.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"

#include "support/FullDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Black covers 10 to 29 both ways and green covers x 50 to 69, y 40 to 59. The tests below probe
// these coordinates, so moving a square means changing their expectations too.
SheetRaster paintedSheet()
{
    SheetRaster raster(120, 80);
    raster.setDpi(100);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            raster.set(x, y, SheetRaster::Black);
    for (int y = 40; y < 60; ++y)
        for (int x = 50; x < 70; ++x)
            raster.set(x, y, SheetRaster::Green);
    return raster;
}

} // namespace

TEST(ImageWriterTest, JpegKeepsPictureAndResolution)
{
    QTemporaryDir dir;
    const GreyImage grey = test::squareImage(200, 100, 20, 20, 40, 150);
    // The second option is a resolution: 0 keeps the picture's own 150, while the 200 given
    // further down replaces the sheet's 100.
    ASSERT_TRUE(saveJpeg(grey, dir.filePath("grey.jpg"), {85, 0}).ok());
    Result<GreyImage> back = loadGreyImage(dir.filePath("grey.jpg"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dpi, 150);
    // The square spans 20 to 59, so (40, 40) is well inside it, and (150, 80) is plain background
    // above the ramp in row 99. The margins allow for JPEG loss.
    EXPECT_LT(back->row(40)[40], 30);
    EXPECT_GT(back->row(80)[150], 225);

    const SheetRaster painted = paintedSheet();
    ASSERT_TRUE(saveJpeg(painted, dir.filePath("painted.jpg"), {100, 200}).ok());
    FreeImageBitmap colour(
        FreeImage_Load(FIF_JPEG, QFile::encodeName(dir.filePath("painted.jpg")).constData(), 0));
    ASSERT_TRUE(colour);
    EXPECT_EQ(FreeImage_GetBPP(colour.get()), 24u);
    EXPECT_EQ(dpiOf(colour.get()), 200);
    RGBQUAD green;
    // FreeImage counts rows from the bottom, so row 50 of 80 from the top is 29 here, in the
    // middle of the green square.
    FreeImage_GetPixelColor(colour.get(), 60, unsigned(80 - 1 - 50), &green);
    EXPECT_GT(green.rgbGreen, 200);
    // White would also pass the green check; only the low red value tells the two apart.
    EXPECT_LT(green.rgbRed, 60);
    // A picture without a resolution is saved without one.
    GreyImage noDpi = grey;
    noDpi.dpi = 0;
    ASSERT_TRUE(saveJpeg(noDpi, dir.filePath("nodpi.jpg")).ok());
    Result<GreyImage> noDpiBack = loadGreyImage(dir.filePath("nodpi.jpg"));
    ASSERT_TRUE(noDpiBack);
    EXPECT_EQ(noDpiBack->dpi, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // no temporary files left
}

TEST(ImageWriterTest, OneBitBmpAtGivenResolution)
{
    QTemporaryDir dir;
    // The sheet itself says 100 dpi, so reading back 300 shows that the argument wins.
    ASSERT_TRUE(saveOneBitBmp(paintedSheet(), dir.filePath("raster.bmp"), 300).ok());
    Result<LoadedSheet> sheet = loadSheetImage(dir.filePath("raster.bmp"), {300, 128, false, 0});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->bitsPerPixel, 1);
    EXPECT_EQ(sheet->fileDpi, 300);
    EXPECT_EQ(sheet->raster.ink(15, 15), SheetRaster::Black);
    EXPECT_EQ(sheet->raster.ink(60, 50), SheetRaster::White); // green is light for the threshold
    EXPECT_EQ(sheet->raster.ink(100, 70), SheetRaster::White);

    // This picture has no resolution of its own, so the 120 read back can only come from the
    // argument.
    const GreyImage grey = test::squareImage(64, 32, 4, 4, 8, 0);
    ASSERT_TRUE(saveOneBitBmp(grey, dir.filePath("grey.bmp"), 120, 128).ok());
    Result<LoadedSheet> fromGrey = loadSheetImage(dir.filePath("grey.bmp"), {120, 128, false, 0});
    ASSERT_TRUE(fromGrey);
    EXPECT_EQ(fromGrey->fileDpi, 120);
    EXPECT_EQ(fromGrey->raster.ink(5, 5), SheetRaster::Black);
    // The ramp in row 31 is 63 * 255 / 63 = 255 at its right end and 0 at its left, on either side
    // of the threshold of 128.
    EXPECT_EQ(fromGrey->raster.ink(63, 31), SheetRaster::White); // ramp end
    EXPECT_EQ(fromGrey->raster.ink(0, 31), SheetRaster::Black);  // ramp start
}

TEST(ImageWriterTest, G4TiffRoundTripsAndReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.tif");
    // These bytes are no TIFF, so the load below succeeds only if the save really replaced them.
    test::writeAll(path, QByteArray("old contents"));
    const SheetRaster page = paintedSheet();
    ASSERT_TRUE(saveG4Tiff(page, path).ok());
    Result<LoadedSheet> sheet = loadSheetImage(path, {100, 128, false, 0});
    ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
    EXPECT_EQ(sheet->bitsPerPixel, 1);
    EXPECT_EQ(sheet->fileDpi, 100);
    EXPECT_EQ(sheet->raster.ink(10, 10), SheetRaster::Black);
    // One pixel left of the square's edge, which catches a picture shifted sideways by a single
    // pixel.
    EXPECT_EQ(sheet->raster.ink(9, 10), SheetRaster::White);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("sheet.tif")});
}

TEST(ImageWriterTest, FailedSaveReportsAndLeavesNothing)
{
    QTemporaryDir dir;
    // The parent folders are never created, so the three saves into them have nowhere to write.
    const QString missingFolder = dir.filePath("no/such/folder/x");
    const SheetRaster page = paintedSheet();
    EXPECT_FALSE(saveG4Tiff(page, missingFolder + ".tif").ok());
    EXPECT_FALSE(saveJpeg(page, missingFolder + ".jpg").ok());
    EXPECT_FALSE(saveOneBitBmp(page, missingFolder + ".bmp", 100).ok());
    // Here the folder exists and the picture is what is wrong: an empty one must be refused
    // without creating its file.
    EXPECT_FALSE(saveG4Tiff(SheetRaster(), dir.filePath("empty.tif")).ok());
    EXPECT_FALSE(saveJpeg(GreyImage(), dir.filePath("empty.jpg")).ok());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// A picture the disk did not take whole is never told saved: the writer
// fails naming the file and the cause, and the earlier picture of the name
// stays, with no temporary file beside it. Each writer runs once with room
// to learn its file's size, then with no room, half and all but one byte.
TEST(ImageWriterTest, APictureCutShortOnAFullDiskIsNeverPutInPlace)
{
    QTemporaryDir dir;
    const GreyImage grey = test::squareImage(400, 300, 20, 20, 40, 150);
    SheetRaster noisy(400, 300);
    noisy.setDpi(200);
    // Scattered dots keep the G4 file from shrinking to almost nothing. In row 0 the black pixels
    // are x = 0, 2, 5 and 8 of every 11, and each row down shifts the pattern.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if ((x * 7 + y * 13) % 11 < 4) noisy.set(x, y, SheetRaster::Black);
    struct Writer
    {
        const char* name;
        std::function<Status(const QString&)> save;
    };
    // The lambdas hold grey and noisy by reference, so both must outlive this list.
    const std::vector<Writer> writers{
        {"JPEG",
         [&](const QString& path) {
             return saveJpeg(grey, path, {95, 0});
         }},
        {"one-bit BMP", [&](const QString& path) { return saveOneBitBmp(noisy, path, 200); }},
        {"G4 TIFF of two pages",
         [&](const QString& path) {
             return saveG4Tiff({&noisy, &noisy}, path);
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // A folder for each writer keeps its files apart from the others', since all use the same
        // file name.
        const QString folder = dir.filePath(writer.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + "/sheet.pic";
        // This first save, made with room, is the earlier picture that the cut saves must leave in
        // place. A failed ASSERT ends the whole test, so later writers are then not tried.
        ASSERT_TRUE(writer.save(target));
        ASSERT_GT(QFileInfo(target).size(), 1000);
        test::expectCutWritesLeaveTheEarlierFile(target, [&] { return writer.save(target); });
    }
}
