// The picture the modules work with: what each format keeps of it, the
// window-system round trip, cutting, turning and rescaling, and what is no
// picture.
#include "HostileImageFiles.h"
#include "ImageTestFiles.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/Picture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A grey ramp across with a black pixel at (x, y).
GreyImage markedGrey(int width, int height, int x, int y, int dpi)
{
    // The ramp runs from 40 up to less than 240 (234 in the last column at width 37), so no ramp
    // pixel is ever 0.
    GreyImage grey{width, height, dpi, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            grey.row(row)[column] = std::uint8_t(40 + column * 200 / width);
    // Set after the ramp, which would otherwise overwrite it. This is the only pure black pixel,
    // so finding it shows where a picture's rows and columns ended up.
    grey.row(y)[x] = 0;
    return grey;
}

// The mask drops the alpha byte, so only the colour counts. The match is exact: near-black does
// not pass, which is why lossy or averaged pictures are compared by qGray instead.
bool blackAt(const QImage& image, int x, int y)
{
    return (image.pixel(x, y) & 0xFFFFFF) == 0;
}

} // namespace

TEST(PictureTest, EncodedPicturesComeBackAtTheirSizeDepthAndResolution)
{
    // A width of 37 fills neither whole bytes at one bit nor whole 32-bit words at eight, so row
    // padding is exercised too. The mark is off centre both ways, so a flipped picture cannot
    // pass.
    const GreyImage grey = markedGrey(37, 21, 5, 3, 200);
    struct Case
    {
        const char* name;
        // The one-bit makers pass 30, which lies between the mark's 0 and the ramp's lowest grey
        // of 40, so the mark alone turns black.
        Picture (*make)(const GreyImage&);
        PictureEncoding encoding;
        int bpp;       // as decoded
        bool keepsDpi; // the format stores a resolution
        // Chooses the pixel check below: exact black, or merely darker than the mirrored row.
        bool lossless;
    } cases[] = {
        {"grey BMP", [](const GreyImage& g) { return Picture::fromGrey(g); }, PictureEncoding::bmp(), 8, true,
         true},
        {"one-bit BMP", [](const GreyImage& g) { return Picture::oneBitFromGrey(g, 30); },
         PictureEncoding::bmp(), 1, true, true},
        {"colour PNG", [](const GreyImage& g) { return Picture::fromGrey(g).toBits(24); },
         PictureEncoding::png(PngCompression::Fastest), 24, true, true},
        {"GIF", [](const GreyImage& g) { return Picture::fromGrey(g).toBits(24).toPalette256(); },
         PictureEncoding::gif(), 8, false, true},
        {"G4 TIFF", [](const GreyImage& g) { return Picture::oneBitFromGrey(g, 30); },
         PictureEncoding::tiff(TiffCompression::CcittG4), 1, true, true},
        {"LZW TIFF", [](const GreyImage& g) { return Picture::fromGrey(g); },
         PictureEncoding::tiff(TiffCompression::Lzw), 8, true, true},
        {"grey JPEG", [](const GreyImage& g) { return Picture::fromGrey(g); }, PictureEncoding::jpeg(100), 8,
         true, false},
        {"colour JPEG", [](const GreyImage& g) { return Picture::fromGrey(g).toBits(24); },
         PictureEncoding::jpeg(50), 24, true, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = c.make(grey);
        ASSERT_TRUE(picture);
        const Result<QByteArray> bytes = picture.encode(c.encoding);
        ASSERT_TRUE(bytes.ok());
        // The name has no extension, so the format found below can come only from the file's
        // contents. Every case saves to this same path.
        const QString path = dir.filePath(QStringLiteral("picture"));
        ASSERT_TRUE(picture.save(path, c.encoding).ok());
        EXPECT_EQ(Picture::formatOfFile(path), c.encoding.format);
        const Result<Picture> loaded = Picture::load(path);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded->bitsPerPixel(), c.bpp);

        const Result<Picture> decoded = Picture::decode(*bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description.toStdString();
        EXPECT_EQ(decoded->width(), 37);
        EXPECT_EQ(decoded->height(), 21);
        EXPECT_EQ(decoded->bitsPerPixel(), c.bpp);
        EXPECT_FALSE(decoded->hasWideSamples());
        if (c.keepsDpi) {
            // BMP and PNG store dots per metre: 200 dpi becomes 7874, which converts back to
            // 199.9996, so it has to be rounded rather than cut off to give 200.
            EXPECT_EQ(decoded->dpi(), 200);
        }
        const QImage pixels = decoded->toImage();
        if (c.lossless) {
            // Row 17 is row 3 mirrored in 21 rows (21 - 1 - 3). FreeImage keeps its rows
            // bottom-up, so a missed flip would put the mark there.
            EXPECT_TRUE(blackAt(pixels, 5, 3)) << "rows count from the top";
            EXPECT_FALSE(blackAt(pixels, 5, 17));
        } else {
            // JPEG smears a single pixel, so exact black cannot be expected. Both pixels are in
            // column 5, where the ramp has the same grey of 67, which leaves the mark as the only
            // cause of a difference.
            EXPECT_LT(qGray(pixels.pixel(5, 3)), qGray(pixels.pixel(5, 17)) - 5);
        }
    }
}

// A 16-bit grey scan is told apart, and brought to 8-bit samples by a depth change.
TEST(PictureTest, WideSamplesAreToldApart)
{
    FreeImageBitmap eight = bitmapFromGrey(markedGrey(30, 20, 2, 2, 300));
    // FreeImage_ConvertToType returns a new bitmap and leaves its source alone, so each of the two
    // has its own holder.
    FreeImageBitmap wide(FreeImage_ConvertToType(eight.get(), FIT_UINT16, TRUE));
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeBitmap(wide.get(), FIF_PNG, 0, dir.filePath("wide.png")));

    const Result<Picture> picture = Picture::load(dir.filePath("wide.png"));
    ASSERT_TRUE(picture.ok());
    EXPECT_TRUE(picture->hasWideSamples());
    // The depth alone does not settle it: FreeImage also has 16-bit colour bitmaps, with 5 or 6
    // bits a channel.
    EXPECT_EQ(picture->bitsPerPixel(), 16);
    const Picture grey = picture->toBits(8);
    ASSERT_TRUE(grey);
    EXPECT_FALSE(grey.hasWideSamples());
    EXPECT_TRUE(blackAt(grey.toImage(), 2, 2));
}

TEST(PictureTest, WindowSystemPicturesKeepTheirPixelsAndAlpha)
{
    QImage image(9, 6, QImage::Format_ARGB32);
    // Each channel follows its own formula, so swapped channels would show. Nothing leaves the
    // range of a byte: red and green reach 200, blue falls to 120 and alpha to 95.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 25, y * 40, 200 - x * 10, 255 - x * 20));
    const Picture picture = Picture::fromImage(image);
    EXPECT_EQ(picture.bitsPerPixel(), 32);
    EXPECT_EQ(picture.toImage(), image);

    const Result<QByteArray> png = picture.encode(PictureEncoding::png());
    ASSERT_TRUE(png.ok());
    const Result<Picture> decoded = Picture::decode(*png);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->toImage(), image);

    // Without alpha, the window-system picture is opaque.
    const QImage opaque = Picture::fromImage(image).toBits(24).toImage();
    // The source pixel here has alpha 195. Its colours come through as they were, not blended with
    // a background, and only the alpha changes.
    EXPECT_EQ(opaque.pixel(3, 2), qRgba(75, 80, 170, 255));
    EXPECT_TRUE(Picture::fromImage(QImage()).isNull());
}

TEST(PictureTest, CutTurnAndRescaleCountRowsFromTheTop)
{
    const Picture picture = Picture::fromGrey(markedGrey(40, 30, 6, 4, 100)).toBits(24);

    // The arguments are left, top, right and bottom, the last two exclusive: 14 - 4 = 10 wide and
    // 9 - 2 = 7 high. The mark at (6, 4) moves to (2, 2).
    const Picture cut = picture.cut(4, 2, 14, 9);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut.width(), 10);
    EXPECT_EQ(cut.height(), 7);
    EXPECT_TRUE(blackAt(cut.toImage(), 2, 2));

    const Picture turned = picture.turnedHalf();
    ASSERT_TRUE(turned);
    // A half turn takes (x, y) to (width - 1 - x, height - 1 - y), here (33, 25).
    EXPECT_TRUE(blackAt(turned.toImage(), 40 - 1 - 6, 30 - 1 - 4));
    EXPECT_FALSE(blackAt(turned.toImage(), 6, 4));

    for (RescaleFilter filter : {RescaleFilter::Box, RescaleFilter::Bicubic}) {
        const Picture half = picture.rescaled(20, 15, filter);
        ASSERT_TRUE(half);
        EXPECT_EQ(half.width(), 20);
        EXPECT_EQ(half.height(), 15);
        EXPECT_EQ(half.bitsPerPixel(), 24);
        // Halving takes the mark to (3, 2), and 12 is that row mirrored in 15. The mark is
        // averaged with its neighbours, by Box to about 55 against 72, so it is only darker, no
        // longer black.
        EXPECT_LT(qGray(half.toImage().pixel(3, 2)), qGray(half.toImage().pixel(3, 12)))
            << "the mark stays on top";
    }
    // A target without area gives a null picture, not a failure of another kind.
    EXPECT_TRUE(picture.rescaled(0, 15, RescaleFilter::Box).isNull());

    // A moved picture leaves nothing behind.
    Picture moved = Picture::fromGrey(markedGrey(4, 4, 1, 1, 0));
    Picture taker = std::move(moved);
    // The language promises nothing about a moved-from object of a class like this, so being null
    // with width 0 is Picture's own rule.
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(taker.width(), 4);
    EXPECT_EQ(moved.width(), 0);
}

TEST(PictureTest, WhatIsNoPictureIsAnError)
{
    QTemporaryDir dir;
    const Result<Picture> missing = Picture::load(dir.filePath("missing.png"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().number, ImageErrorFileNotFound);

    test::writeAll(dir.filePath("junk.png"), "not a picture at all");
    const Result<Picture> junk = Picture::load(dir.filePath("junk.png"), FormatDetection::ContentsOrName);
    ASSERT_FALSE(junk.ok());
    EXPECT_EQ(junk.error().number, ImageErrorInvalidPicture);
    // The .png name does not count here: formatOfFile finds no format in these contents.
    EXPECT_FALSE(Picture::formatOfFile(dir.filePath("junk.png")));

    EXPECT_FALSE(Picture::decode(QByteArray()).ok());
    // The signature is a valid GIF one, so this has to fail after the format is recognised, unlike
    // the empty input above.
    EXPECT_FALSE(Picture::decode("GIF89a but nothing after").ok());

    // A stored field is checked against the largest sheet before the
    // decoder is asked for a 65535 x 65535 frame.
    const Result<Picture> huge = Picture::decode(test::hugeFrameGif(), DecodeBudget::LargestSheet);
    ASSERT_FALSE(huge.ok());
    // The number differs from the junk file's, so callers can tell the two refusals apart. At one
    // byte a pixel such a frame would take about 4 GB.
    EXPECT_EQ(huge.error().number, ImageErrorNoPicture);

    const Picture none;
    EXPECT_FALSE(none.encode(PictureEncoding::png()).ok());
    EXPECT_FALSE(none.save(dir.filePath("none.png"), PictureEncoding::png()).ok());
    // A refused save must not leave even an empty file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
}
