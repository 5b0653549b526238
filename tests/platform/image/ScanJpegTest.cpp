// A scanned sheet as a small JPEG: the new size and resolution, the depth
// JPEG holds, and a scan that cannot be read.
#include "ImageTestFiles.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/Picture.h"
#include "platform/image/ScanJpeg.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A light page with a dark band across its top fifth.
GreyImage page(int width, int height, int dpi)
{
    // The sheet is filled with paper of 230 first, so the loop below has only the band to draw.
    GreyImage grey{width, height, dpi,
                   std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 230)};
    // The division rounds down: 330 rows give a band of 66, and the 3 rows of the smallest case
    // give none.
    for (int y = 0; y < height / 5; ++y)
        std::fill_n(grey.row(y), width, std::uint8_t(20));
    return grey;
}

// Each value picks one conversion in scan(), so a new kind needs its own case there and a row in
// the table of the first test.
enum class Kind
{
    OneBit,
    FourBitGrey,
    Grey,
    Colour,
    Colour32,
    Colour16,   // 5-5-5 colour
    WideGrey,   // 16-bit samples
    WideColour, // 16-bit samples, three channels
};

// The page becomes an 8-bit bitmap first and the other depths, one-bit apart, are converted from
// it, so that each kind shows the same picture. The test asserts on the result before it uses it.
FreeImageBitmap scan(Kind kind, const GreyImage& grey)
{
    FreeImageBitmap eight = bitmapFromGrey(grey);
    switch (kind) {
    case Kind::OneBit:
        // A threshold of 128 lies between the band's 20 and the paper's 230, so the two stay apart
        // in one bit.
        return oneBitBitmapFromGrey(grey, 128);
    case Kind::FourBitGrey:
        return FreeImageBitmap(FreeImage_ConvertTo4Bits(eight.get()));
    case Kind::Grey:
        return eight;
    case Kind::Colour:
        return FreeImageBitmap(FreeImage_ConvertTo24Bits(eight.get()));
    case Kind::Colour32:
        return FreeImageBitmap(FreeImage_ConvertTo32Bits(eight.get()));
    case Kind::Colour16:
        return FreeImageBitmap(FreeImage_ConvertTo16Bits555(eight.get()));
    case Kind::WideGrey:
        return FreeImageBitmap(FreeImage_ConvertToType(eight.get(), FIT_UINT16, TRUE));
    case Kind::WideColour: {
        // Made 24-bit first, so that three channels exist before they are widened to 16 bits each.
        FreeImageBitmap colour(FreeImage_ConvertTo24Bits(eight.get()));
        return FreeImageBitmap(FreeImage_ConvertToType(colour.get(), FIT_RGB16, TRUE));
    }
    }
    return {};
}

// What is read back from a written file. The zeros and the false stay when the picture does not
// load.
struct Jpeg
{
    std::optional<PictureFormat> format;
    int width = 0, height = 0, bpp = 0, dpi = 0;
    bool darkTop = false; // the band is still dark and the page light
};

// The format is asked for apart from the pixels, so a file that does not load still reports it,
// and the size expectations then fail on 0.
Jpeg jpegAt(const QString& path)
{
    Jpeg jpeg;
    jpeg.format = Picture::formatOfFile(path);
    const auto picture = Picture::load(path);
    if (!picture) return jpeg;
    jpeg.width = picture->width();
    jpeg.height = picture->height();
    jpeg.bpp = picture->bitsPerPixel();
    jpeg.dpi = picture->dpi();
    const QImage pixels = picture->toImage();
    // One pixel in the middle of the first row and one of the last are enough. The limits of 80
    // and 180 leave room around 20 and 230 for what JPEG compression changes.
    jpeg.darkTop = qGray(pixels.pixel(jpeg.width / 2, 0)) < 80 &&
                   qGray(pixels.pixel(jpeg.width / 2, jpeg.height - 1)) > 180;
    return jpeg;
}

ScanJpegOptions at(int dpi, LengthRounding rounding = LengthRounding::NearestPixel)
{
    ScanJpegOptions options;
    options.dpi = dpi;
    options.rounding = rounding;
    return options;
}

} // namespace

// Each case writes its scan, converts it and measures the JPEG read back. A side is its pixels x
// asked dpi / scan dpi: 330 x 72 / 300 = 79.2 gives 79, and 5 x 100 / 2000 = 0.25 still gives 1.
TEST(ScanJpegTest, ScansBecomeJpegsOfTheirPrintedSizeInADepthJpegHolds)
{
    struct Case
    {
        const char* name;
        Kind kind;
        FREE_IMAGE_FORMAT format;
        int width, height, dpi; // of the scan; dpi 0 states none
        ScanJpegOptions options;
        int jpegWidth, jpegHeight, jpegBpp, jpegDpi; // jpegDpi 0: whatever the JPEG says of none
    } cases[] = {
        {"one-bit G4 at 300 dpi", Kind::OneBit, FIF_TIFF, 2550, 330, 300, at(72), 612, 79, 8, 72},
        {"colour at the resolution asked for", Kind::Colour, FIF_BMP, 144, 72, 72, at(72), 144, 72, 24, 72},
        {"grey stating none, taken at 100", Kind::Grey, FIF_BMP, 500, 250, 0, at(72), 360, 180, 8, 72},
        {"grey stating none, kept", Kind::Grey, FIF_BMP, 300, 50, 0, at(100), 300, 50, 8, 0},
        {"4-bit grey rescaled", Kind::FourBitGrey, FIF_BMP, 600, 60, 200, at(100), 300, 30, 24, 100},
        {"4-bit grey at its resolution", Kind::FourBitGrey, FIF_BMP, 60, 20, 100, at(100), 60, 20, 24, 100},
        {"32-bit colour", Kind::Colour32, FIF_PNG, 400, 200, 200, at(100), 200, 100, 24, 100},
        {"16-bit colour", Kind::Colour16, FIF_BMP, 210, 50, 100, at(100), 210, 50, 8, 100},
        {"16-bit grey samples", Kind::WideGrey, FIF_PNG, 300, 70, 300, at(72), 72, 17, 8, 72},
        {"16-bit colour samples", Kind::WideColour, FIF_TIFF, 330, 70, 200, at(100), 165, 35, 24, 100},
        // 1006 x 72 / 96 = 754.5: away from zero to the nearest pixel,
        // to the even one through hundredths.
        {"a half, to the nearest pixel", Kind::Grey, FIF_BMP, 1006, 34, 96, at(72), 755, 26, 8, 72},
        {"a half, through hundredths", Kind::Grey, FIF_BMP, 1006, 34, 96,
         at(72, LengthRounding::ThroughHundredths), 754, 26, 8, 72},
        {"smaller than a pixel", Kind::Colour, FIF_PNG, 5, 3, 2000, at(100), 1, 1, 24, 100},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension, so it tells writeScanJpeg nothing of the format. All cases
        // share these two paths.
        const QString source = dir.filePath(QStringLiteral("scan"));
        const QString target = dir.filePath(QStringLiteral("scan.jpg"));
        FreeImageBitmap bitmap = scan(c.kind, page(c.width, c.height, c.dpi));
        ASSERT_TRUE(bitmap);
        // Set after the conversion, so the file states the table's resolution whatever the
        // conversion carried over.
        setDpi(bitmap.get(), c.dpi);
        // Group 4 fax compression holds one-bit pixels only, so the other kinds pass no flag.
        ASSERT_TRUE(
            test::writeBitmap(bitmap.get(), c.format, c.kind == Kind::OneBit ? TIFF_CCITTFAX4 : 0, source));

        const Status written = writeScanJpeg(source, target, c.options);
        // This has to stop the test: the target may still hold the JPEG of the case before, which
        // would be measured instead.
        ASSERT_TRUE(written.ok()) << written.error().description.toStdString();
        const Jpeg jpeg = jpegAt(target);
        EXPECT_EQ(jpeg.format, PictureFormat::Jpeg);
        EXPECT_EQ(jpeg.width, c.jpegWidth);
        EXPECT_EQ(jpeg.height, c.jpegHeight);
        EXPECT_EQ(jpeg.bpp, c.jpegBpp);
        if (c.jpegDpi) {
            EXPECT_EQ(jpeg.dpi, c.jpegDpi);
        }
        // The 1 x 1 JPEG has the same pixel at top and bottom, so it cannot be dark and light at
        // once.
        if (c.jpegHeight >= 10) {
            EXPECT_TRUE(jpeg.darkTop);
        }
    }
}

// A grey palette that runs from white to black holds the page's paper at 0:
// the JPEG, whose grey runs the other way, must show it light all the same.
TEST(ScanJpegTest, APaletteFromWhiteToBlackIsNotTurnedNegative)
{
    const GreyImage grey = page(200, 100, 200);
    FreeImageBitmap bitmap = bitmapFromGrey(grey);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    // Entry i now shows 255 - i. The pixels are turned over too, so the page looks as before:
    // paper of 230 is stored as 25, and entry 25 shows 230.
    for (int i = 0; i < 256; ++i)
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(255 - i);
    for (int y = 0; y < grey.height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < grey.width; ++x)
            line[x] = BYTE(255 - line[x]);
    }
    // Without this the test could pass on an ordinary palette and prove nothing.
    ASSERT_EQ(FreeImage_GetColorType(bitmap.get()), FIC_MINISWHITE);
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeBitmap(bitmap.get(), FIF_TIFF, TIFF_LZW, dir.filePath("white.tif")));

    // At 200 the page keeps its size, at 100 it is halved, so both ways through the conversion are
    // tried.
    for (int dpi : {200, 100}) {
        SCOPED_TRACE(dpi);
        ASSERT_TRUE(writeScanJpeg(dir.filePath("white.tif"), dir.filePath("white.jpg"), at(dpi)).ok());
        const Jpeg jpeg = jpegAt(dir.filePath("white.jpg"));
        EXPECT_EQ(jpeg.bpp, 8);
        EXPECT_TRUE(jpeg.darkTop);
    }
}

TEST(ScanJpegTest, AScanThatCannotBeReadWritesNothing)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("sheet.jpg");
    // An older JPEG stands at the target first, so the test shows that a failure neither empties
    // nor replaces it.
    test::writeAll(target, "the JPEG of an earlier export");
    // The first letters are those of a little-endian TIFF, so this source fails differently from
    // the one that does not exist.
    test::writeAll(dir.filePath("broken.tif"), "II*\0 not a TIFF after all");
    for (const QString& source : {dir.filePath("broken.tif"), dir.filePath("missing.tif")}) {
        const Status written = writeScanJpeg(source, target, at(72));
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(test::readAll(target), "the JPEG of an earlier export");
    }
}
