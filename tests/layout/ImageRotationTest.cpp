#include "platform/image/ImageRotation.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetDrawing.h"
#include "platform/image/ImageFileTools.h"
#include "platform/image/Picture.h"
#include "support/TiffTags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

bool blackAt(const QImage& image, int x, int y)
{
    return (image.pixel(x, y) & 0xFFFFFF) == 0;
}

// A white picture of w x h with one black pixel at (px, py), one bit or
// 24 bits a pixel, at 300 dpi across and 200 down.
Picture fixture(int bpp, int w, int h, int px, int py)
{
    GreyImage grey{w, h, 0, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h), 255)};
    grey.row(py)[px] = 0;
    Picture picture = bpp == 1 ? Picture::oneBitFromGrey(grey, 128) : Picture::fromGrey(grey).toBits(24);
    picture.setDotsPerMetre(11811, 7874);
    return picture;
}

TEST(rotateImageFile, QuarterTurnsKeepFormatResolutionAndDepth)
{
    struct Case
    {
        const char* name;
        PictureFormat format;
        int bpp;
    } cases[] = {{"sheet.tif", PictureFormat::Tiff, 1},
                 {"sheet.png", PictureFormat::Png, 24},
                 {"sheet.bmp", PictureFormat::Bmp, 1}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(fixture(c.bpp, 40, 24, 3, 5).save(path, {c.format}).ok());

        // A quarter turn counter-clockwise: (x, y) goes to (y, width - 1 - x).
        auto turned = rotateImageFile(path, 90);
        ASSERT_TRUE(turned.ok()) << turned.error().description.toStdString();
        EXPECT_TRUE(*turned);
        EXPECT_EQ(Picture::formatOfFile(path), c.format);
        {
            const auto b = Picture::load(path);
            ASSERT_TRUE(b.ok());
            EXPECT_EQ(b->width(), 24);
            EXPECT_EQ(b->height(), 40);
            EXPECT_EQ(b->bitsPerPixel(), c.bpp);
            EXPECT_NEAR(b->dotsPerMetreX(), 11811, 40);
            EXPECT_NEAR(b->dotsPerMetreY(), 7874, 40);
            const QImage pixels = b->toImage();
            EXPECT_TRUE(blackAt(pixels, 5, 36));
            EXPECT_FALSE(blackAt(pixels, 3, 5));
        }

        // Back the other way: the image as it was.
        ASSERT_TRUE(rotateImageFile(path, -90).ok());
        const auto b = Picture::load(path);
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(b->width(), 40);
        EXPECT_EQ(b->height(), 24);
        const QImage pixels = b->toImage();
        int black = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                black += blackAt(pixels, x, y) ? 1 : 0;
        EXPECT_EQ(black, 1);
        EXPECT_TRUE(blackAt(pixels, 3, 5));
    }
}

// A grey scan: paper shading across the page and a row of printed and
// filled bubbles, whose edges are what a JPEG loses first.
GreyImage scanLikeGrey(int w, int h)
{
    GreyImage grey{w, h, 0, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = 12 + x / 18 * 18, cy = 40, dx = x - cx, dy = y - cy;
            const int r2 = dx * dx + dy * dy;
            int level = 220 + x * 20 / w;
            if (r2 <= 49) level = (x / 18) % 3 == 0 ? 50 : level;
            if (r2 > 36 && r2 <= 56) level = 40;
            grey.row(y)[x] = std::uint8_t(level);
        }
    return grey;
}

// A grey TIFF and grey and colour JPEGs turned a full circle in quarter
// turns: each turn writes a file of its own kind that other programs read
// (a grey TIFF one sample a pixel, no alpha), and the JPEG keeps its detail.
TEST(rotateImageFile, TurnedGreyTiffAndJpegStayFilesOfTheirKind)
{
    QTemporaryDir dir;
    const GreyImage grey = scanLikeGrey(160, 96);
    struct Case
    {
        const char* name;
        PictureEncoding encoding;
        int bpp;
    } cases[] = {{"grey.tif", PictureEncoding::tiff(), 8},
                 {"grey.jpg", PictureEncoding::jpeg(92), 8},
                 {"colour.jpg", PictureEncoding::jpeg(92), 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        Picture original = Picture::fromGrey(grey).toBits(c.bpp);
        original.setDotsPerMetre(7874, 7874);
        ASSERT_TRUE(original.save(path, c.encoding).ok());
        const QImage before = Picture::load(path)->toImage().convertToFormat(QImage::Format_Grayscale8);
        for (int turn = 1; turn <= 4; ++turn) {
            auto turned = rotateImageFile(path, turn % 2 ? 90 : -90);
            ASSERT_TRUE(turned.ok() && *turned);
            if (c.encoding.format == PictureFormat::Tiff) {
                EXPECT_EQ(test::tiffTag(path, 277), 1) << "SamplesPerPixel";
                EXPECT_EQ(test::tiffTag(path, 258), 8) << "BitsPerSample";
            }
            const auto b = Picture::load(path);
            ASSERT_TRUE(b.ok());
            EXPECT_EQ(b->bitsPerPixel(), c.bpp);
            EXPECT_NEAR(b->dotsPerMetreX(), 7874, 40);
        }
        const QImage after = Picture::load(path)->toImage().convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(after.size(), before.size());
        double difference = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                difference += std::abs(int(before.constScanLine(y)[x]) - int(after.constScanLine(y)[x]));
        difference /= double(before.width() * before.height());
        if (c.encoding.format == PictureFormat::Tiff)
            EXPECT_EQ(difference, 0);
        else
            EXPECT_LT(difference, 1.2) << "four turns must not wear the scan down";
    }
}

TEST(rotateImageFile, UnreadableFileIsAnError)
{
    QTemporaryDir dir;
    EXPECT_FALSE(rotateImageFile(dir.filePath("missing.tif"), 90).ok());
    QFile junk(dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image at all");
    junk.close();
    EXPECT_FALSE(rotateImageFile(junk.fileName(), 90).ok());
    EXPECT_EQ(junk.size(), 19) << "a file that is not turned stays as it was";
}

// A 4 x 2 white PCX picture: a format the image library reads but cannot write.
QByteArray pcxPicture()
{
    QByteArray header(128, '\0');
    header[0] = 0x0A;                    // manufacturer
    header[1] = 5;                       // version
    header[2] = 1;                       // run-length encoded
    header[3] = 8;                       // bits per plane
    header[8] = 3;                       // xmax
    header[10] = 1;                      // ymax
    header[12] = header[14] = char(100); // 100 dpi
    header[65] = 3;                      // colour planes
    header[66] = 4;                      // bytes per plane line
    header[68] = 1;                      // colour palette
    QByteArray data;
    for (int line = 0; line < 2 * 3; ++line)
        data.append("\xC4\xFF", 2); // four bytes of 0xFF
    return header + data;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(rotateImageFile, FileThatCannotBeWrittenBackStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.bmp"); // the name does not decide the format
    const QByteArray original = pcxPicture();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    ASSERT_TRUE(Picture::load(path).ok()) << "read";
    ASSERT_FALSE(Picture::formatOfFile(path)) << "but not one written";

    auto turned = rotateImageFile(path, 90);
    EXPECT_FALSE(turned.ok() && *turned) << "the turned picture cannot be saved as PCX";
    EXPECT_EQ(contents(path), original) << "a failed save must not destroy the scanned image";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"sheet.bmp"}))
        << "no temporary file is left behind";
}

TEST(rotateImageFile, MultiPageFileIsNotCutToItsFirstPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("batch.tif");
    QStringList pages;
    for (int page = 0; page < 3; ++page) {
        pages << dir.filePath(QStringLiteral("page%1.tif").arg(page));
        ASSERT_TRUE(fixture(1, 40, 24, page, page).save(pages.last(), PictureEncoding::tiff()).ok());
    }
    ASSERT_EQ(mergeTiffPages(pages, path).appended, 3);
    const QByteArray original = contents(path);

    EXPECT_FALSE(rotateImageFile(path, 90).ok());
    EXPECT_EQ(contents(path), original);
}

} // namespace
