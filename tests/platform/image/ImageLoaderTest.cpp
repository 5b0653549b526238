#include "ImageTestFiles.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "platform/image/ScanResolution.h"

#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace vendrel;

namespace {

class ImageLoaderTest : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Captures what the process writes to standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(2);
        m_file = std::tmpfile();
        dup2(fileno(m_file), 2);
    }
    QByteArray finish()
    {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        std::rewind(m_file);
        QByteArray text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, qsizetype(n));
        std::fclose(m_file);
        return text;
    }

private:
    int m_saved = -1;
    FILE* m_file = nullptr;
};

struct FormatCase
{
    const char* name;
    FREE_IMAGE_FORMAT format;
    bool colour;
    int expectedBits;
};

} // namespace

// Every format a scanner writes: loaded at 200 dpi, read at 100 dpi, the
// square lands where it should and the file's own figures come back.
TEST_F(ImageLoaderTest, LoadsEveryFormatAtTheWorkingResolution)
{
    const FormatCase cases[] = {
        {"sheet.bmp", FIF_BMP, false, 8},  {"sheet-rgb.bmp", FIF_BMP, true, 24},
        {"sheet.jpg", FIF_JPEG, false, 8}, {"sheet-rgb.jpg", FIF_JPEG, true, 24},
        {"sheet.png", FIF_PNG, false, 8},  {"sheet-rgb.png", FIF_PNG, true, 24},
        {"sheet.tif", FIF_TIFF, false, 8}, {"sheet.gif", FIF_GIF, false, 8},
    };
    const GreyImage source = test::squareImage(400, 300, 100, 60, 80, 200);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeGrey(source, c.format, file(c.name), c.colour));
        SheetLoadOptions options;
        options.workingDpi = 100;
        options.keepGreyCopy = true;
        Result<LoadedSheet> sheet = loadSheetImage(file(c.name), options);
        ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
        EXPECT_EQ(sheet->bitsPerPixel, c.expectedBits);
        EXPECT_EQ(sheet->fileWidth, 400);
        EXPECT_EQ(sheet->fileHeight, 300);
        EXPECT_EQ(sheet->pageCount, 1);
        EXPECT_EQ(imagePageCount(file(c.name)).valueOr(0), 1);
        // GIF states no resolution: read as it stands at the working resolution.
        const bool gif = c.format == FIF_GIF;
        EXPECT_EQ(sheet->fileDpi, gif ? 0 : 200);
        const int scale = gif ? 1 : 2;
        EXPECT_EQ(sheet->raster.width(), 400 / scale);
        EXPECT_EQ(sheet->raster.height(), 300 / scale);
        EXPECT_EQ(sheet->raster.dpi(), 100);
        EXPECT_EQ(sheet->greyCopy.width, sheet->raster.width());
        EXPECT_EQ(sheet->greyCopy.dpi, 100);
        const int l = 100 / scale, t = 60 / scale, s = 80 / scale;
        EXPECT_EQ(sheet->raster.ink(l + 1, t + 1), SheetRaster::Black);
        EXPECT_EQ(sheet->raster.ink(l + s - 2, t + s - 2), SheetRaster::Black);
        EXPECT_EQ(sheet->raster.ink(l - 2, t + 2), SheetRaster::White);
        EXPECT_EQ(sheet->raster.ink(l + s + 1, t + 2), SheetRaster::White);
    }
}

// The exact target size of a 200-dpi letter page read at 100 dpi.
TEST_F(ImageLoaderTest, RescalesLetterPageExactly)
{
    const GreyImage page = test::squareImage(1700, 2200, 200, 300, 100, 200);
    ASSERT_TRUE(test::writeGrey(page, FIF_PNG, file("letter.png")));
    Result<LoadedSheet> sheet = loadSheetImage(file("letter.png"), {});
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->rescaled);
    EXPECT_EQ(sheet->raster.width(), 850);
    EXPECT_EQ(sheet->raster.height(), 1100);
    EXPECT_EQ(sheet->raster.ink(100, 150), SheetRaster::Black);
    EXPECT_EQ(sheet->raster.ink(149, 199), SheetRaster::Black);
    EXPECT_EQ(sheet->raster.ink(150, 200), SheetRaster::White);
}

// 300 dpi read at 300, 200 and 100 dpi (a JPEG also goes through the
// reduced-size decoding on the way to 100).
TEST_F(ImageLoaderTest, JpegAtEachWorkingResolution)
{
    const GreyImage page = test::squareImage(1200, 900, 300, 150, 300, 300);
    ASSERT_TRUE(test::writeGrey(page, FIF_JPEG, file("page.jpg"), true));
    for (int working : {300, 200, 100, 75}) {
        SCOPED_TRACE(working);
        SheetLoadOptions options;
        options.workingDpi = working;
        Result<LoadedSheet> sheet = loadSheetImage(file("page.jpg"), options);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->fileDpi, 300);
        EXPECT_EQ(sheet->bitsPerPixel, 24);
        EXPECT_EQ(sheet->rescaled, working != 300);
        EXPECT_EQ(sheet->raster.width(), scaledLength(1200, 300, working));
        EXPECT_EQ(sheet->raster.height(), scaledLength(900, 300, working));
        auto at = [&](int x) { return x * working / 300; };
        EXPECT_EQ(sheet->raster.ink(at(310), at(160)), SheetRaster::Black);
        EXPECT_EQ(sheet->raster.ink(at(590), at(440)), SheetRaster::Black);
        EXPECT_EQ(sheet->raster.ink(at(290), at(160)), SheetRaster::White);
        EXPECT_EQ(sheet->raster.ink(at(610), at(440)), SheetRaster::White);
    }
}

// A file without a resolution is read at the working resolution, and says 0.
TEST_F(ImageLoaderTest, MissingResolutionCountsAsWorkingResolution)
{
    const GreyImage page = test::squareImage(300, 200, 10, 10, 20, 0);
    for (auto [name, format] :
         {std::pair{"nodpi.png", FIF_PNG}, {"nodpi.jpg", FIF_JPEG}, {"nodpi.bmp", FIF_BMP}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::writeGrey(page, format, file(name)));
        SheetLoadOptions options;
        options.workingDpi = 150;
        Result<LoadedSheet> sheet = loadSheetImage(file(name), options);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->fileDpi, 0);
        EXPECT_FALSE(sheet->rescaled);
        EXPECT_EQ(sheet->raster.width(), 300);
        EXPECT_EQ(sheet->raster.dpi(), 150);
    }
    // A TIFF page without resolution tags (FreeImage would call it 300 dpi).
    {
        TIFF* t = TIFFOpen(QFile::encodeName(file("nodpi.tif")).constData(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 32);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 32);
        std::vector<std::uint8_t> row(64, 200);
        for (int y = 0; y < 32; ++y)
            TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
        TIFFClose(t);
    }
    Result<LoadedSheet> tiff = loadSheetImage(file("nodpi.tif"), {});
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->fileDpi, 0);
    EXPECT_EQ(tiff->raster.width(), 64);
}

// A scan whose file does not know its resolution: a whole standard paper
// at a usual scanner resolution tells it; anything else gives no guess.
TEST(ScanResolution, FromThePaperSizeOnlyWhenItIsPlain)
{
    struct Case
    {
        const char* what;
        int stated, width, height, expected;
    } cases[] = {
        {"A4 at 300, no resolution", 0, 2480, 3508, 300},
        {"A4 at 300, turned", 0, 3508, 2480, 300},
        {"A4 at 300, a few rows trimmed by the feeder", 0, 2480, 3440, 300},
        {"A4 at 200", 0, 1654, 2339, 200},
        {"letter at 150", 0, 1275, 1650, 150},
        {"legal at 300", 0, 2550, 4200, 300},
        {"A5 at 240", 0, 1399, 1985, 240},
        {"A5 at 300 is also A3 at 150: no guess", 0, 1748, 2480, 0},
        {"A5 at 600 is also A3 at 300: no guess", 0, 3496, 4961, 0},
        {"A4 at 300 calling itself 72 dpi", 72, 2480, 3508, 300},
        {"A4 at 300 calling itself 96 dpi", 96, 2480, 3508, 300},
        {"a stated resolution is believed", 200, 2480, 3508, 200},
        {"a true 96-dpi A4 keeps 96", 96, 794, 1123, 96},
        {"a crop of a page: no guess", 0, 2000, 3000, 0},
        {"a photograph: no guess", 0, 3024, 4032, 0},
        {"no pixels", 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanResolution(c.stated, c.width, c.height), c.expected) << c.what;
}

// A stated resolution the page's size contradicts, weighed against the
// layout's corner marks (a span of 7.2 x 10.5 in, as on an A4 form).
TEST(ScanResolution, AStatedResolutionThePageContradictsIsNotBelieved)
{
    const MarkSpan a4Form{7.2, 10.5};
    struct Case
    {
        const char* what;
        int stated, width, height;
        MarkSpan layout;
        int expected;
    } cases[] = {
        {"a 200-dpi A4 tagged 300: too small for the marks", 300, 1654, 2339, a4Form, 200},
        {"a 200-dpi A4 tagged 72", 72, 1654, 2339, a4Form, 200},
        {"a 200-dpi A4 without a tag", 0, 1654, 2339, a4Form, 200},
        {"a 200-dpi A4 tagged 100: larger than any sheet", 100, 1654, 2339, {}, 200},
        {"a 300-dpi A4 tagged 300", 300, 2480, 3508, a4Form, 300},
        {"a 300-dpi A4 tagged 200 holds the marks: believed", 200, 2480, 3508, a4Form, 200},
        {"an A3 scan at 300 of the form: believed", 300, 3508, 4961, a4Form, 300},
        {"a crop at 300 that holds the marks: believed", 300, 2300, 3300, a4Form, 300},
        {"a crop at 300 tagged 600: of the layout's size at 300", 600, 2300, 3300, a4Form, 300},
        {"a crop of no paper size tagged 72, the layout unknown", 72, 1600, 2250, {}, 72},
        {"a crop of no paper size tagged 72: of the layout's size at 200", 72, 1600, 2250, a4Form, 200},
        {"a page too small for the marks at any resolution keeps its tag", 300, 500, 700, a4Form, 300},
        {"a small form on A4 at 300, tagged 300", 300, 2480, 3508, {5.0, 7.0}, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanResolution(c.stated, c.width, c.height, c.layout), c.expected) << c.what;
}

// The 300-dpi A4 page without a resolution is brought to the working
// resolution like one that states it.
TEST_F(ImageLoaderTest, PaperSizeGivesTheMissingResolution)
{
    const GreyImage page = test::squareImage(2480, 3508, 300, 600, 150, 0);
    for (auto [name, format] : {std::pair{"a4.png", FIF_PNG}, {"a4.jpg", FIF_JPEG}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::writeGrey(page, format, file(name)));
        Result<LoadedSheet> sheet = loadSheetImage(file(name), {});
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->fileDpi, 0);
        EXPECT_EQ(sheet->scanDpi, 300);
        EXPECT_TRUE(sheet->rescaled);
        EXPECT_EQ(sheet->raster.width(), scaledLength(2480, 300, 100));
        EXPECT_EQ(sheet->raster.height(), scaledLength(3508, 300, 100));
        EXPECT_EQ(sheet->raster.ink(110, 210), SheetRaster::Black);
        EXPECT_EQ(sheet->raster.ink(95, 210), SheetRaster::White);
    }
}

// A one-bit G4 page at the working resolution goes through unchanged; at
// another resolution it is averaged and thresholded.
TEST_F(ImageLoaderTest, G4MultiPageTiff)
{
    std::vector<SheetRaster> pages;
    for (int p = 0; p < 3; ++p) {
        SheetRaster page(600, 400);
        page.setDpi(200);
        for (int y = 50; y < 90; ++y)
            for (int x = 100 * (p + 1); x < 100 * (p + 1) + 40; ++x)
                page.set(x, y, SheetRaster::Black);
        pages.push_back(page);
    }
    ASSERT_TRUE(saveG4Tiff({&pages[0], &pages[1], &pages[2]}, file("multi.tif")).ok());
    Result<int> count = imagePageCount(file("multi.tif"));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 3);

    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        SheetLoadOptions same;
        same.workingDpi = 200;
        same.page = p;
        same.keepGreyCopy = true;
        Result<LoadedSheet> sheet = loadSheetImage(file("multi.tif"), same);
        ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
        EXPECT_EQ(sheet->bitsPerPixel, 1);
        EXPECT_EQ(sheet->pageCount, 3);
        EXPECT_FALSE(sheet->rescaled);
        for (int y = 0; y < 400; y += 7)
            for (int x = 0; x < 600; x += 3)
                ASSERT_EQ(sheet->raster.ink(x, y), pages[p].ink(x, y)) << x << "," << y;
        EXPECT_EQ(sheet->greyCopy.row(60)[100 * (p + 1) + 5], 0);
        EXPECT_EQ(sheet->greyCopy.row(10)[10], 255);

        SheetLoadOptions half = same;
        half.workingDpi = 100;
        Result<LoadedSheet> small = loadSheetImage(file("multi.tif"), half);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->raster.width(), 300);
        EXPECT_EQ(small->raster.ink(50 * (p + 1) + 5, 30), SheetRaster::Black);
        EXPECT_EQ(small->raster.ink(50 * (p + 1) - 2, 30), SheetRaster::White);
    }
    SheetLoadOptions beyond;
    beyond.page = 3;
    Result<LoadedSheet> none = loadSheetImage(file("multi.tif"), beyond);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().number, ImageErrorNoPage);
}

// The reader's picture of a G4 page is the one the same page gives as a grey
// file, at a whole-number and at a fractional span, and so is the grey copy
// kept for light marks: the rounded mean of each box's black and white.
TEST_F(ImageLoaderTest, G4PageReadsAsItsGreyFileDoes)
{
    SheetRaster page(1001, 1403); // odd width: the last box of a row is short
    page.setDpi(300);
    std::uint32_t state = 88172645u;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const bool inBubble = (x / 40 + y / 30) % 3 == 0;
            if ((inBubble && state % 100 < 60) || x % 97 == 3 || y % 89 == 7)
                page.set(x, y, SheetRaster::Black);
        }
    GreyImage grey;
    grey.width = page.width();
    grey.height = page.height();
    grey.dpi = 300;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            grey.pixels.push_back(page.ink(x, y) == SheetRaster::Black ? 0 : 255);
    ASSERT_TRUE(saveG4Tiff(page, file("page.tif")).ok());
    ASSERT_TRUE(test::writeGrey(grey, FIF_PNG, file("page.png")));

    for (int working : {100, 200}) {
        SCOPED_TRACE(working);
        SheetLoadOptions options;
        options.workingDpi = working;
        options.keepGreyCopy = true;
        Result<LoadedSheet> fromBits = loadSheetImage(file("page.tif"), options);
        Result<LoadedSheet> fromGrey = loadSheetImage(file("page.png"), options);
        ASSERT_TRUE(fromBits && fromGrey);
        EXPECT_EQ(fromBits->bitsPerPixel, 1);
        EXPECT_EQ(fromGrey->bitsPerPixel, 8);
        ASSERT_EQ(fromBits->raster.width(), fromGrey->raster.width());
        ASSERT_EQ(fromBits->raster.height(), fromGrey->raster.height());
        int otherInk = 0, black = 0;
        for (int y = 0; y < fromBits->raster.height(); ++y)
            for (int x = 0; x < fromBits->raster.width(); ++x) {
                otherInk += fromBits->raster.ink(x, y) != fromGrey->raster.ink(x, y);
                black += fromBits->raster.ink(x, y) == SheetRaster::Black;
            }
        EXPECT_EQ(otherInk, 0);
        EXPECT_GT(black, 0);
        EXPECT_TRUE(fromBits->greyCopy.pixels == fromGrey->greyCopy.pixels);
        EXPECT_EQ(fromBits->greyCopy.dpi, working);
    }
}

TEST_F(ImageLoaderTest, GreyImageAtFileResolution)
{
    const GreyImage page = test::squareImage(120, 80, 5, 5, 10, 300);
    ASSERT_TRUE(test::writeGrey(page, FIF_PNG, file("grey.png")));
    Result<GreyImage> grey = loadGreyImage(file("grey.png"));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->dpi, 300);
    EXPECT_EQ(grey->pixels, page.pixels);
}

// Damaged, empty and missing files are errors, never a crash or a picture.
// Data a decoder found missing while decoding is an invalid picture, whose
// description the batch shows; a file refused before decoding has no picture.
TEST_F(ImageLoaderTest, DamagedFilesGiveErrors)
{
    const GreyImage page = test::squareImage(300, 300, 10, 10, 50, 100);
    ASSERT_TRUE(test::writeGrey(page, FIF_JPEG, file("good.jpg"), true));
    ASSERT_TRUE(test::writeGrey(page, FIF_PNG, file("good.png")));
    ASSERT_TRUE(test::writeGrey(page, FIF_BMP, file("good.bmp")));
    ASSERT_TRUE(test::writeGrey(page, FIF_GIF, file("good.gif")));
    SheetRaster oneBit(300, 300);
    oneBit.setDpi(100);
    ASSERT_TRUE(saveG4Tiff(oneBit, file("good.tif")).ok());
    auto cut = [&](const QString& from, const QString& to, double part) {
        const QByteArray bytes = test::readAll(file(from));
        test::writeAll(file(to), bytes.left(qsizetype(bytes.size() * part)));
    };
    cut("good.jpg", "cut.jpg", 0.5);
    cut("good.jpg", "header-only.jpg", 0.02);
    cut("good.png", "cut.png", 0.5);
    cut("good.bmp", "cut.bmp", 0.5);
    cut("good.gif", "cut.gif", 0.5);
    cut("good.tif", "cut.tif", 0.3);
    test::writeAll(file("empty.jpg"), QByteArray());
    QByteArray noise(5000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    test::writeAll(file("noise.jpg"), noise);
    test::writeAll(file("text.tif"), QByteArray("not an image at all"));
    // A JPEG header announcing a picture of zero rows.
    QByteArray zero = test::readAll(file("good.jpg"));
    const qsizetype sof = zero.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    zero[sof + 5] = 0;
    zero[sof + 6] = 0;
    test::writeAll(file("zero-size.jpg"), zero);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    const std::pair<const char*, int> cases[] = {
        {"missing.jpg", ImageErrorFileNotFound}, {"empty.jpg", ImageErrorInvalidPicture},
        {"noise.jpg", ImageErrorInvalidPicture}, {"text.tif", ImageErrorInvalidPicture},
        {"cut.jpg", ImageErrorInvalidPicture},   {"header-only.jpg", ImageErrorNoPicture},
        {"zero-size.jpg", ImageErrorNoPixels},   {"cut.png", ImageErrorNoPicture},
        {"cut.bmp", ImageErrorNoPicture},        {"cut.gif", ImageErrorInvalidPicture},
        {"cut.tif", ImageErrorNoPicture},        {"folder", ImageErrorFileAccess},
    };
    for (const auto& [name, number] : cases) {
        SCOPED_TRACE(name);
        Result<LoadedSheet> sheet = loadSheetImage(file(name), {});
        ASSERT_FALSE(sheet);
        EXPECT_EQ(sheet.error().number, number) << sheet.error().description.toStdString();
        EXPECT_FALSE(sheet.error().description.isEmpty());
        EXPECT_FALSE(loadGreyImage(file(name)));
    }
    for (const char* good : {"good.jpg", "good.png", "good.bmp", "good.gif", "good.tif"})
        EXPECT_TRUE(loadSheetImage(file(good), {})) << good;
}

// TIFF files make libtiff talk ("unknown tag" and the like); none of it may
// reach the console, and the sink hears the rest.
TEST_F(ImageLoaderTest, LibraryMessagesNeverReachTheConsole)
{
    QStringList heard;
    setImageMessageSink([&](const QString& m) { heard.append(m); });
    // A page with a private tag libtiff does not know.
    {
        TIFF* t = TIFFOpen(QFile::encodeName(file("tagged.tif")).constData(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        static const TIFFFieldInfo privateTag[] = {
            {65000, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char*>("PrivateTag")}};
        TIFFMergeFieldInfo(t, privateTag, 1);
        TIFFSetField(t, 65000, 42u);
        std::vector<std::uint8_t> row(16, 90);
        for (int y = 0; y < 16; ++y)
            TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
        TIFFClose(t);
    }
    test::writeAll(file("cut.tif"), test::readAll(file("tagged.tif")).left(20));

    StderrCapture console;
    Result<LoadedSheet> tagged = loadSheetImage(file("tagged.tif"), {});
    Result<LoadedSheet> damaged = loadSheetImage(file("cut.tif"), {});
    const QByteArray printed = console.finish();
    setImageMessageSink(nullptr);

    ASSERT_TRUE(tagged) << tagged.error().description.toStdString();
    EXPECT_EQ(tagged->raster.ink(3, 3), SheetRaster::Black);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
    EXPECT_FALSE(heard.isEmpty());
    for (const QString& m : heard)
        EXPECT_FALSE(m.contains(QStringLiteral("TIFFFieldWithTag"))) << m.toStdString();
}

// A small file whose header announces billions of pixels is refused before
// any memory is asked for.
TEST_F(ImageLoaderTest, HugeAnnouncedSizeIsRefused)
{
    const GreyImage page = test::squareImage(64, 48, 4, 4, 8, 100);
    ASSERT_TRUE(test::writeGrey(page, FIF_JPEG, file("small.jpg")));
    ASSERT_TRUE(test::writeGrey(page, FIF_GIF, file("small.gif")));
    ASSERT_TRUE(test::writeGrey(page, FIF_BMP, file("small.bmp")));

    QByteArray jpeg = test::readAll(file("small.jpg"));
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) { // height and width 60000
        jpeg[sof + i] = char(0xEA);
        jpeg[sof + i + 1] = char(0x60);
    }
    test::writeAll(file("huge.jpg"), jpeg);

    // The frame, not the logical screen, is what FreeImage decodes.
    QByteArray gif = test::readAll(file("small.gif"));
    const qsizetype frame = gif.indexOf(QByteArray("\x2C\0\0\0\0", 5));
    ASSERT_GT(frame, 0);
    for (int i = 5; i <= 8; ++i)
        gif[frame + i] = char(0xFF);
    test::writeAll(file("huge.gif"), gif);

    QByteArray bmp = test::readAll(file("small.bmp"));
    bmp[18 + 2] = char(0x01); // width 64 + 65536
    bmp[22 + 2] = char(0x01); // height 48 + 65536
    test::writeAll(file("huge.bmp"), bmp);

    // A picture of sensible size that says it has 50 dpi: 10 400 pixels wide
    // at 100 dpi, wider than the largest sheet.
    GreyImage lowDpi = test::squareImage(5200, 8, 4, 4, 2, 50);
    ASSERT_TRUE(test::writeGrey(lowDpi, FIF_PNG, file("fifty-dpi.png")));

    for (const char* name : {"huge.jpg", "huge.gif", "huge.bmp", "fifty-dpi.png"}) {
        SCOPED_TRACE(name);
        Result<LoadedSheet> sheet = loadSheetImage(file(name), {});
        ASSERT_FALSE(sheet);
        EXPECT_EQ(sheet.error().number, ImageErrorNoPicture);
        EXPECT_TRUE(sheet.error().description.contains(QStringLiteral("too large")))
            << sheet.error().description.toStdString();
    }
}

// Files cut at any length give an error, or (when only trailing bytes that
// hold no pixels were lost) exactly the whole picture.
TEST_F(ImageLoaderTest, CutAtAnyLengthNeverGivesAPartPicture)
{
    const GreyImage page = test::squareImage(240, 160, 20, 20, 60, 100);
    SheetRaster oneBit = thresholdToRaster(viewOf(page), 128);
    oneBit.setDpi(100);
    ASSERT_TRUE(saveG4Tiff(oneBit, file("whole.tif")).ok());
    ASSERT_TRUE(test::writeGrey(page, FIF_JPEG, file("whole.jpg")));
    ASSERT_TRUE(test::writeGrey(page, FIF_PNG, file("whole.png")));
    ASSERT_TRUE(test::writeGrey(page, FIF_BMP, file("whole.bmp")));
    ASSERT_TRUE(test::writeGrey(page, FIF_GIF, file("whole.gif")));
    for (const char* name : {"whole.tif", "whole.jpg", "whole.png", "whole.bmp", "whole.gif"}) {
        const QByteArray bytes = test::readAll(file(name));
        Result<LoadedSheet> whole = loadSheetImage(file(name), {});
        ASSERT_TRUE(whole) << name;
        for (int step = 1; step < 24; ++step) {
            const qsizetype length = bytes.size() * step / 24;
            SCOPED_TRACE(QStringLiteral("%1 cut to %2 of %3")
                             .arg(QLatin1String(name))
                             .arg(length)
                             .arg(bytes.size())
                             .toStdString());
            test::writeAll(file("cut"), bytes.left(length));
            Result<LoadedSheet> sheet = loadSheetImage(file("cut"), {});
            if (!sheet) continue;
            ASSERT_EQ(sheet->raster.width(), whole->raster.width());
            ASSERT_EQ(sheet->raster.height(), whole->raster.height());
            for (int y = 0; y < whole->raster.height(); ++y)
                ASSERT_EQ(std::memcmp(sheet->raster.row(y), whole->raster.row(y),
                                      std::size_t(whole->raster.width())),
                          0)
                    << "row " << y;
        }
    }
}

TEST(ImageMemoryTest, CLibraryTakesTheMemorySettings)
{
    EXPECT_TRUE(keepFreedMemoryForReuse());
}

// Without the reduced decoding a JPEG at a third of its resolution is exactly
// the block average of the whole picture; with it, the same size and nearly
// the same picture.
TEST_F(ImageLoaderTest, ReducedJpegDecodingKeepsSizeAndPicture)
{
    const GreyImage page = test::squareImage(601, 450, 100, 90, 150, 300);
    ASSERT_TRUE(test::writeGrey(page, FIF_JPEG, file("third.jpg")));
    Result<GreyImage> whole = loadGreyImage(file("third.jpg"));
    ASSERT_TRUE(whole);
    GreyImage expected;
    rescaleToRaster(viewOf(*whole), RescaleTarget{200, 150, 3.0}, 128, &expected);

    SheetLoadOptions options;
    options.keepGreyCopy = true;
    options.reducedJpegDecode = false;
    Result<LoadedSheet> full = loadSheetImage(file("third.jpg"), options);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->greyCopy.pixels, expected.pixels);

    options.reducedJpegDecode = true;
    Result<LoadedSheet> reduced = loadSheetImage(file("third.jpg"), options);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->greyCopy.width, 200);
    ASSERT_EQ(reduced->greyCopy.height, 150);
    long difference = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        difference += std::abs(int(reduced->greyCopy.pixels[i]) - int(expected.pixels[i]));
    EXPECT_LT(double(difference) / double(expected.pixels.size()), 3.0);
    EXPECT_EQ(reduced->raster.ink(60, 50), SheetRaster::Black);
    EXPECT_EQ(reduced->raster.ink(20, 20), SheetRaster::White);
}

// 16-bit grey and 48- or 64-bit colour scans read as their 8-bit copies do:
// the same black and white, the same grey copy.
TEST_F(ImageLoaderTest, SixteenBitSamplesReadAsTheirEightBitCopies)
{
    // A colour page: a dark square on a tinted ground with a colour ramp, so
    // that the luma of every channel counts.
    const int width = 400, height = 300;
    FreeImageBitmap colour(FreeImage_Allocate(width, height, 24));
    ASSERT_TRUE(colour);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(colour.get(), height - 1 - y);
        for (int x = 0; x < width; ++x, row += 3) {
            const bool square = x >= 100 && x < 180 && y >= 60 && y < 140;
            row[FI_RGBA_RED] = BYTE(square ? 20 : (x * 255 / (width - 1)));
            row[FI_RGBA_GREEN] = BYTE(square ? 30 : 200 - (y % 50));
            row[FI_RGBA_BLUE] = BYTE(square ? 10 : (x + y) % 256);
        }
    }
    setDpi(colour.get(), 200);
    FreeImageBitmap grey(FreeImage_ConvertToGreyscale(colour.get()));
    ASSERT_TRUE(grey);
    setDpi(grey.get(), 200);

    // Each 8-bit sample v becomes 257 v, as a scanner's 16-bit sample would.
    auto widened = [&](FIBITMAP* eight, FREE_IMAGE_TYPE type) {
        FreeImageBitmap wide(FreeImage_AllocateT(type, width, height));
        for (int y = 0; y < height; ++y) {
            const BYTE* s = FreeImage_GetScanLine(eight, y);
            if (type == FIT_UINT16) {
                auto* d = reinterpret_cast<WORD*>(FreeImage_GetScanLine(wide.get(), y));
                for (int x = 0; x < width; ++x)
                    d[x] = WORD(s[x] * 257);
            } else if (type == FIT_RGB16) {
                auto* d = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(wide.get(), y));
                for (int x = 0; x < width; ++x, s += 3)
                    d[x] = {WORD(s[FI_RGBA_RED] * 257), WORD(s[FI_RGBA_GREEN] * 257),
                            WORD(s[FI_RGBA_BLUE] * 257)};
            } else {
                auto* d = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(wide.get(), y));
                for (int x = 0; x < width; ++x, s += 3)
                    d[x] = {WORD(s[FI_RGBA_RED] * 257), WORD(s[FI_RGBA_GREEN] * 257),
                            WORD(s[FI_RGBA_BLUE] * 257), WORD(0xFFFF)};
            }
        }
        setDpi(wide.get(), 200);
        return wide;
    };
    ASSERT_TRUE(test::writeBitmap(colour.get(), FIF_PNG, 0, file("rgb8.png")));
    ASSERT_TRUE(test::writeBitmap(grey.get(), FIF_PNG, 0, file("grey8.png")));

    struct Case
    {
        const char* name;
        FREE_IMAGE_FORMAT format;
        FREE_IMAGE_TYPE type;
        const char* eightBitCopy;
        int bits;
    } cases[] = {
        {"rgb16.tif", FIF_TIFF, FIT_RGB16, "rgb8.png", 48},
        {"rgb16.png", FIF_PNG, FIT_RGB16, "rgb8.png", 48},
        {"rgba16.png", FIF_PNG, FIT_RGBA16, "rgb8.png", 64},
        {"grey16.tif", FIF_TIFF, FIT_UINT16, "grey8.png", 16},
        {"grey16.png", FIF_PNG, FIT_UINT16, "grey8.png", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeImageBitmap wide = widened(c.type == FIT_UINT16 ? grey.get() : colour.get(), c.type);
        ASSERT_TRUE(wide);
        ASSERT_TRUE(test::writeBitmap(wide.get(), c.format, 0, file(c.name)));
        for (int working : {100, 200}) {
            SCOPED_TRACE(working);
            SheetLoadOptions options;
            options.workingDpi = working;
            options.keepGreyCopy = true;
            Result<LoadedSheet> sixteen = loadSheetImage(file(c.name), options);
            Result<LoadedSheet> eight = loadSheetImage(file(c.eightBitCopy), options);
            ASSERT_TRUE(sixteen) << sixteen.error().description.toStdString();
            ASSERT_TRUE(eight);
            EXPECT_EQ(sixteen->bitsPerPixel, c.bits);
            EXPECT_EQ(sixteen->fileDpi, 200);
            ASSERT_EQ(sixteen->raster.width(), width * working / 200);
            ASSERT_EQ(sixteen->raster.height(), eight->raster.height());
            int otherInk = 0;
            for (int y = 0; y < eight->raster.height(); ++y)
                for (int x = 0; x < eight->raster.width(); ++x)
                    otherInk += sixteen->raster.ink(x, y) != eight->raster.ink(x, y);
            EXPECT_EQ(otherInk, 0);
            EXPECT_TRUE(sixteen->greyCopy.pixels == eight->greyCopy.pixels);
            EXPECT_EQ(sixteen->raster.ink(140 * working / 200, 100 * working / 200), SheetRaster::Black);
        }
        Result<GreyImage> asGrey = loadGreyImage(file(c.name));
        Result<GreyImage> copyAsGrey = loadGreyImage(file(c.eightBitCopy));
        ASSERT_TRUE(asGrey && copyAsGrey);
        EXPECT_TRUE(asGrey->pixels == copyAsGrey->pixels);
    }
}

// A format whose picture size FreeImage cannot tell without decoding is
// refused before decoding; the scanner formats never are.
TEST_F(ImageLoaderTest, FormatWithoutAReadableSizeIsRefused)
{
    test::writeAll(file("mark.xbm"), QByteArray("#define mark_width 8\n#define mark_height 2\n"
                                                "static unsigned char mark_bits[] = { 0x0f, 0xf0 };\n"));
    Result<LoadedSheet> sheet = loadSheetImage(file("mark.xbm"), {});
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().number, ImageErrorNoPicture);
    EXPECT_TRUE(sheet.error().description.contains(QStringLiteral("XBM")))
        << sheet.error().description.toStdString();
}

// A JPEG is decoded row by row while it is rescaled; the rescale may leave
// its last row (451 rows at 300 dpi make 150 at 100), which is decoded all
// the same: the file loads at full and at reduced scale, and cut anywhere
// it gives an error or the whole picture, never a part.
TEST_F(ImageLoaderTest, JpegDecodedRowByRowIsReadToItsEnd)
{
    const GreyImage page = test::squareImage(601, 451, 100, 90, 150, 300);
    ASSERT_TRUE(test::writeGrey(page, FIF_JPEG, file("rows.jpg")));
    const QByteArray bytes = test::readAll(file("rows.jpg"));
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        SheetLoadOptions options;
        options.reducedJpegDecode = reduced;
        Result<LoadedSheet> whole = loadSheetImage(file("rows.jpg"), options);
        ASSERT_TRUE(whole) << whole.error().description.toStdString();
        EXPECT_EQ(whole->raster.height(), 150);
        for (int step = 12; step < 48; ++step) {
            test::writeAll(file("cut.jpg"), bytes.left(bytes.size() * step / 48));
            Result<LoadedSheet> cut = loadSheetImage(file("cut.jpg"), options);
            if (!cut) continue;
            for (int y = 0; y < whole->raster.height(); ++y)
                ASSERT_EQ(
                    std::memcmp(cut->raster.row(y), whole->raster.row(y), std::size_t(whole->raster.width())),
                    0)
                    << "cut at " << step << "/48, row " << y;
        }
    }
}

namespace {

// An answer sheet as the designer prints it, scanned in colour at 300 dpi
// and fed a little askew: black corner marks, a candidate-number block of
// 7 x 10 bubbles and 30 questions of five whose outlines are a hairline
// (one dot) in the print colour, the school's crest in soft colour (an inch
// square) and a black box; each question answered and each digit column
// filled in the mark colour, or ticked with a pen.
struct PrintedSheet
{
    QColor print = Qt::black;
    QColor mark = QColor(40, 40, 40); // pencil
    bool answered = true;
    bool ticked = false;
};

QImage colourScanOf(const PrintedSheet& sheet)
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    const int dotsPerMetre = qRound(300 / 0.0254);
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    // Fed a little askew, as a sheet is.
    p.translate(1240, 1754);
    p.rotate(0.4);
    p.translate(-1240, -1754);
    for (const QPoint corner : {QPoint(120, 120), QPoint(2336, 120), QPoint(120, 3364), QPoint(2336, 3364)})
        p.fillRect(QRect(corner, QSize(24, 24)), Qt::black);
    p.fillRect(QRect(2000, 400, 300, 300), QColor(200, 220, 180)); // the school's crest
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(QRect(300, 2300, 1200, 120)); // a box to write the name in
    std::vector<QPointF> bubbles, answers;
    for (int column = 0; column < 7; ++column)
        for (int row = 0; row < 10; ++row) {
            bubbles.emplace_back(400 + 60 * column, 400 + 60 * row);
            if (row == (column * 3 + 1) % 10) answers.push_back(bubbles.back());
        }
    for (int question = 0; question < 30; ++question)
        for (int option = 0; option < 5; ++option) {
            bubbles.emplace_back(1000 + 660 * (question / 15) + 60 * option, 1060 + 60 * (question % 15));
            if (option == question % 5) answers.push_back(bubbles.back());
        }
    p.setPen(QPen(sheet.print, 1));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& b : bubbles)
        p.drawEllipse(b, 22, 22);
    if (!sheet.answered) return page;
    p.setPen(sheet.ticked ? QPen(sheet.mark, 4) : QPen(Qt::NoPen));
    p.setBrush(sheet.ticked ? QBrush(Qt::NoBrush) : QBrush(sheet.mark));
    for (const QPointF& a : answers) {
        if (sheet.ticked)
            p.drawPolyline(QPolygonF{a + QPointF(-16, 0), a + QPointF(-4, 14), a + QPointF(18, -18)});
        else
            p.drawEllipse(a, 20, 20);
    }
    return page;
}

} // namespace

// A colour page is read in red light when its print is in a drop-out
// colour, however much is filled in on it (pencil marks, a picture); a page
// printed in black is read by its brightness, whatever colour its marks are.
TEST_F(ImageLoaderTest, DropOutPrintIsToldByItsLineWorkNotByWhatIsFilledIn)
{
    const QColor magenta(255, 0, 255), red(200, 30, 40);
    struct Case
    {
        const char* name;
        PrintedSheet sheet;
        bool dropped;
    } cases[] = {
        {"magenta print, blank", {magenta, {}, false}, true},
        {"magenta print, every question answered in pencil", {magenta}, true},
        {"black print, answered in pencil", {}, false},
        {"black print, answered in red pen", {Qt::black, red}, false},
        {"black print, ticked in red pen", {Qt::black, red, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("colour.jpg"));
        QImageWriter writer(path, "jpg");
        writer.setQuality(80);
        ASSERT_TRUE(writer.write(colourScanOf(c.sheet))) << writer.errorString().toStdString();
        const auto loaded = loadSheetImage(path, {});
        ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
        EXPECT_EQ(loaded->colourDropped, c.dropped);
    }
}
