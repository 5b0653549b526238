#include "ImageTestFiles.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/RasterConversion.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

GreyImage ramp(int width, int height)
{
    GreyImage g;
    g.width = width;
    g.height = height;
    g.pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g.row(y)[x] = std::uint8_t((x + y * width) % 256);
    return g;
}

// A generated one-bit page in rows padded to whole 32-bit words as FreeImage
// keeps them, with stray bits in the padding. Areas of the page are empty,
// sparsely dotted, half dotted and solid, crossed by one-pixel lines, so the
// boxes of a rescale see every count from none to all.
struct OneBitPage
{
    std::vector<std::uint8_t> bytes;
    BitView view;

    OneBitPage(int width, int height, bool zeroIsBlack)
    {
        const std::ptrdiff_t stride = (width + 31) / 32 * 4;
        bytes.assign(std::size_t(stride) * height, 0);
        std::uint32_t state = 2463534242u + std::uint32_t(width * 7 + height);
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bytes.data() + y * stride;
            for (int x = 0; x < stride * 8; ++x) {
                bool dark;
                if (x >= width) {
                    dark = next() % 2; // padding
                } else {
                    const std::uint32_t percent = (x / 37 + y / 53) % 4 * 100 / 3; // 0, 33, 66, 100
                    dark = next() % 100 < percent || x % 61 == 5 || y % 47 == 11;
                }
                if (dark != zeroIsBlack) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
        }
        view = BitView{bytes.data(), width, height, stride, zeroIsBlack};
    }
};

} // namespace

// Dark exactly where FreeImage_Threshold makes a pixel black, at every grey
// and for thresholds around the usual 128.
TEST(RasterConversionTest, ThresholdFollowsFreeImageRule)
{
    const GreyImage grey = ramp(256, 1);
    for (int threshold : {0, 1, 127, 128, 129, 255}) {
        const SheetRaster raster = thresholdToRaster(viewOf(grey), threshold);
        FreeImageBitmap bitmap = bitmapFromGrey(grey);
        FreeImageBitmap reference(FreeImage_Threshold(bitmap.get(), BYTE(threshold)));
        const BitView bits = bitView(reference.get());
        ASSERT_FALSE(bits.isNull());
        const SheetRaster expected = bitsToRaster(bits);
        for (int x = 0; x < 256; ++x) {
            EXPECT_EQ(raster.ink(x, 0), expected.ink(x, 0)) << "grey " << x << " threshold " << threshold;
            EXPECT_EQ(raster.ink(x, 0) == SheetRaster::Black, x < threshold);
        }
    }
}

TEST(RasterConversionTest, ScaledLengthRoundsAndKeepsUnknownResolutions)
{
    EXPECT_EQ(scaledLength(1700, 200, 100), 850);
    EXPECT_EQ(scaledLength(2480, 300, 100), 827);
    EXPECT_EQ(scaledLength(2480, 300, 200), 1653);
    EXPECT_EQ(scaledLength(850, 100, 200), 1700);
    EXPECT_EQ(scaledLength(1700, 0, 100), 1700);
    EXPECT_EQ(scaledLength(1, 300, 100), 1);
}

// Whole 2 x 2 blocks: each target pixel is the rounded mean of its block.
TEST(RasterConversionTest, HalvingAveragesBlocks)
{
    const GreyImage grey = ramp(1700, 2200);
    const GreyImage half = rescaleGrey(viewOf(grey), 850, 1100);
    ASSERT_EQ(half.width, 850);
    ASSERT_EQ(half.height, 1100);
    for (int y : {0, 1, 549, 1099})
        for (int x : {0, 7, 423, 849}) {
            const int sum = grey.row(2 * y)[2 * x] + grey.row(2 * y)[2 * x + 1] + grey.row(2 * y + 1)[2 * x] +
                            grey.row(2 * y + 1)[2 * x + 1];
            EXPECT_EQ(half.row(y)[x], (sum + 2) / 4) << x << "," << y;
        }
}

// With the span of the resolutions (3 source pixels a target pixel), the
// last block takes the source pixels there are, whatever the sizes.
TEST(RasterConversionTest, LastBlockTakesThePixelsThereAre)
{
    const std::uint8_t columns[] = {0, 0, 0, 90, 90, 90, 200, 220, 60, 255};
    for (int width : {8, 9, 10}) {
        SCOPED_TRACE(width);
        GreyImage grey;
        grey.width = width;
        grey.height = 3;
        for (int y = 0; y < 3; ++y)
            grey.pixels.insert(grey.pixels.end(), columns, columns + width);
        GreyImage small;
        rescaleToRaster(viewOf(grey), RescaleTarget{3, 1, 3.0}, 128, &small);
        ASSERT_EQ(small.width, 3);
        EXPECT_EQ(small.row(0)[0], 0);
        EXPECT_EQ(small.row(0)[1], 90);
        EXPECT_EQ(small.row(0)[2], width == 8 ? 210 : 160); // (200+220)/2, or (200+220+60)/3; 255 is left out
    }
    // A 300-dpi A4 page at 100 dpi: 2480 x 3508 to 827 x 1169.
    GreyImage page;
    page.width = 2480;
    page.height = 3508;
    page.pixels.assign(std::size_t(2480) * 3508, 255);
    for (int y = 0; y < 3508; ++y)
        page.row(y)[2479] = 0;
    GreyImage small;
    rescaleToRaster(viewOf(page), RescaleTarget{827, 1169, 3.0}, 128, &small);
    EXPECT_EQ(small.row(500)[826], 128); // one black column of two: (255 + 0) / 2 rounded
    EXPECT_EQ(small.row(500)[825], 255);
}

// Spans that are not whole numbers keep the geometry of the resolutions:
// 3 : 2 puts target pixel 2j over source 3j and half of 3j + 1.
TEST(RasterConversionTest, SpanOfTheResolutionsKeepsItsGeometry)
{
    GreyImage grey;
    grey.width = 301; // not a multiple of 3
    grey.height = 2;
    grey.pixels.assign(std::size_t(301) * 2, 255);
    for (int y = 0; y < 2; ++y)
        grey.row(y)[297] = 0; // inside target 198 (source 297 and half of 298)
    GreyImage scaled;
    rescaleToRaster(viewOf(grey), RescaleTarget{201, 1, 1.5}, 128, &scaled);
    ASSERT_EQ(scaled.width, 201);
    EXPECT_EQ(scaled.row(0)[198], 85); // 255 x 0.5 / 1.5
    EXPECT_EQ(scaled.row(0)[197], 255);
    EXPECT_EQ(scaled.row(0)[199], 255);
    EXPECT_EQ(scaled.row(0)[200], 255); // source 300 alone
}

// Uneven ratios keep flat areas flat and split an edge by its covered area.
TEST(RasterConversionTest, UnevenRatioAveragesCoveredArea)
{
    GreyImage grey;
    grey.width = 9;
    grey.height = 3;
    grey.pixels.assign(27, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            grey.row(y)[x] = 0;                               // left third black
    const GreyImage scaled = rescaleGrey(viewOf(grey), 6, 2); // 1.5 : 1
    ASSERT_EQ(scaled.width, 6);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(scaled.row(y)[0], 0);
        EXPECT_EQ(scaled.row(y)[1], 0);
        EXPECT_EQ(scaled.row(y)[2], 255);
        EXPECT_EQ(scaled.row(y)[5], 255);
    }
    grey.row(0)[3] = grey.row(1)[3] = grey.row(2)[3] = 0; // edge inside target pixel 2 (source 3..4.5)
    const GreyImage edge = rescaleGrey(viewOf(grey), 6, 2);
    EXPECT_NEAR(edge.row(0)[2], 85, 1); // one of one and a half pixels black
}

TEST(RasterConversionTest, RescaleToRasterThresholdsTheRoundedGrey)
{
    const GreyImage grey = ramp(300, 300);
    GreyImage copy;
    const SheetRaster raster = rescaleToRaster(viewOf(grey), 100, 100, 128, &copy);
    ASSERT_EQ(raster.width(), 100);
    ASSERT_EQ(copy.width, 100);
    EXPECT_EQ(copy.pixels, rescaleGrey(viewOf(grey), 100, 100).pixels);
    int dark = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            EXPECT_EQ(raster.ink(x, y) == SheetRaster::Black, copy.row(y)[x] < 128);
            dark += raster.ink(x, y) == SheetRaster::Black;
        }
    EXPECT_GT(dark, 0);
    EXPECT_LT(dark, 100 * 100);
}

TEST(RasterConversionTest, UpscalingKeepsAnEdge)
{
    const GreyImage grey = test::squareImage(50, 50, 10, 10, 20, 50);
    const SheetRaster raster = rescaleToRaster(viewOf(grey), 100, 100, 128);
    EXPECT_EQ(raster.ink(19, 19), SheetRaster::White);
    EXPECT_EQ(raster.ink(20, 20), SheetRaster::Black);
    EXPECT_EQ(raster.ink(59, 59), SheetRaster::Black);
    EXPECT_EQ(raster.ink(60, 60), SheetRaster::White);
}

// A one-bit page is rescaled by counting its dark pixels straight from the
// bits; the result must be what its grey picture (black 0, white 255) gives
// through the grey rescale, pixel for pixel: the same black and white and the
// same grey copy, so the same dark count behind every target pixel. Sizes
// that are not whole multiples of the span leave a short last box (or spare
// source pixels), odd widths end inside a byte, and the whole-number spans,
// the fractional ones and the widest whole block each take their own route.
TEST(RasterConversionTest, OneBitCountsMatchTheGreyRescale)
{
    struct Case
    {
        int sourceWidth, sourceHeight;
        int width, height;
        double span;
        const char* what;
    };
    const Case cases[] = {
        {2480, 3508, 827, 1169, 3.0, "300-dpi A4 to 100 dpi: last column two pixels wide"},
        {1001, 703, 501, 352, 2.0, "odd width, short last box both ways"},
        {82, 85, 27, 28, 3.0, "a spare source column and row left out"},
        {1003, 1001, 251, 250, 4.0, "400 to 100 dpi"},
        {603, 400, 101, 67, 6.0, "600 to 100 dpi"},
        {250, 170, 16, 11, 16.0, "the widest whole block: counts beyond a byte"},
        {301, 211, 201, 141, 1.5, "300 to 200 dpi"},
        {999, 500, 416, 208, 2.4, "240 to 100 dpi"},
        {123, 45, 164, 60, 0.75, "150 to 200 dpi, enlarged"},
    };
    for (const Case& c : cases) {
        for (bool zeroIsBlack : {true, false}) {
            const OneBitPage page(c.sourceWidth, c.sourceHeight, zeroIsBlack);
            const GreyImage grey = bitsToGrey(page.view);
            const RescaleTarget target{c.width, c.height, c.span};
            for (int threshold : {0, 1, 128, 200, 256}) {
                SCOPED_TRACE(::testing::Message()
                             << c.what << ", zero is black " << zeroIsBlack << ", threshold " << threshold);
                GreyImage counted, averaged;
                const SheetRaster fromBits = rescaleToRaster(page.view, target, threshold, &counted);
                const SheetRaster fromGrey = rescaleToRaster(viewOf(grey), target, threshold, &averaged);
                ASSERT_EQ(fromBits.width(), c.width);
                ASSERT_EQ(fromBits.height(), c.height);
                ASSERT_EQ(counted.width, c.width);
                ASSERT_EQ(counted.height, c.height);
                int otherInk = 0, otherGrey = 0, black = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        otherInk += fromBits.ink(x, y) != fromGrey.ink(x, y);
                        otherGrey += counted.row(y)[x] != averaged.row(y)[x];
                        black += fromBits.ink(x, y) == SheetRaster::Black;
                    }
                EXPECT_EQ(otherInk, 0);
                EXPECT_EQ(otherGrey, 0);
                if (threshold == 0) {
                    EXPECT_EQ(black, 0);
                } else if (threshold == 256) {
                    EXPECT_EQ(black, c.width * c.height);
                } else if (threshold == 128) {
                    EXPECT_GT(black, 0);
                    EXPECT_LT(black, c.width * c.height);
                }
            }
        }
    }
}

// One-bit pictures keep their pixels whichever palette entry is black.
TEST(RasterConversionTest, BitsMapToInksByPalette)
{
    const std::uint8_t rows[2][2] = {{0b10100000, 0b10000000}, {0b00000000, 0b00000000}};
    for (bool zeroIsBlack : {true, false}) {
        BitView view{&rows[0][0], 9, 2, 2, zeroIsBlack};
        const SheetRaster raster = bitsToRaster(view);
        const auto inkOfSet = zeroIsBlack ? SheetRaster::White : SheetRaster::Black;
        const auto inkOfClear = zeroIsBlack ? SheetRaster::Black : SheetRaster::White;
        EXPECT_EQ(raster.ink(0, 0), inkOfSet);
        EXPECT_EQ(raster.ink(1, 0), inkOfClear);
        EXPECT_EQ(raster.ink(2, 0), inkOfSet);
        EXPECT_EQ(raster.ink(8, 0), inkOfSet);
        EXPECT_EQ(raster.ink(8, 1), inkOfClear);
        const GreyImage grey = bitsToGrey(view);
        EXPECT_EQ(grey.row(0)[0], zeroIsBlack ? 255 : 0);
    }
}

TEST(RasterConversionTest, QImagesShowInkColoursAndGrey)
{
    SheetRaster raster(4, 1);
    raster.set(0, 0, SheetRaster::Black);
    raster.set(1, 0, SheetRaster::Green);
    raster.set(2, 0, SheetRaster::Red);
    raster.setDpi(100);
    const QImage image = toQImage(raster);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(255, 0, 0)); // 0x0000FF is red in 0x00BBGGRR
    EXPECT_EQ(image.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.dotsPerMeterX(), 3937);

    const GreyImage grey = test::squareImage(20, 10, 2, 2, 4, 200);
    const GreyImage back = greyFromQImage(toQImage(grey));
    EXPECT_EQ(back.pixels, grey.pixels);
    EXPECT_EQ(back.dpi, 200);
}

TEST(RasterConversionTest, FreeImageBitmapsRoundTrip)
{
    const GreyImage grey = test::squareImage(33, 17, 3, 4, 5, 300);
    FreeImageBitmap bitmap = bitmapFromGrey(grey);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(dpiOf(bitmap.get()), 300);
    Result<GreyImage> back = greyFromBitmap(bitmap.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, grey.pixels);
    EXPECT_EQ(back->dpi, 300);

    // A colour bitmap goes to grey by FreeImage's luma.
    FreeImageBitmap colour(FreeImage_ConvertTo24Bits(bitmap.get()));
    Result<GreyImage> fromColour = greyFromBitmap(colour.get());
    ASSERT_TRUE(fromColour);
    EXPECT_EQ(fromColour->pixels, grey.pixels);

    SheetRaster raster(10, 2);
    raster.set(0, 0, SheetRaster::Black);
    raster.set(1, 0, SheetRaster::Green); // light green: white once thresholded
    raster.set(2, 0, SheetRaster::Blue);
    FreeImageBitmap oneBit = oneBitBitmapFromRaster(raster);
    const SheetRaster again = bitsToRaster(bitView(oneBit.get()));
    EXPECT_EQ(again.ink(0, 0), SheetRaster::Black);
    EXPECT_EQ(again.ink(1, 0), SheetRaster::White);
    EXPECT_EQ(again.ink(2, 0), SheetRaster::Black);
    EXPECT_EQ(again.ink(3, 0), SheetRaster::White);
}

// The fixed threshold stands for a page it suits; grey paper, a faded scan
// take a threshold from their own ink and paper, a blank page does not.
TEST(RasterConversionTest, ThresholdFollowsThePageOnlyWhereTheFixedOneFails)
{
    struct Case
    {
        const char* what;
        int paper, ink, fixed;
        int threshold;
        bool followed;
    } cases[] = {
        {"white paper", 250, 5, 128, 128, false},
        {"paper just clear of the noise band", 152, 5, 128, 128, false},
        {"paper within the noise band", 151, 5, 128, 78, true},
        {"grey paper 120", 120, 5, 128, 63, true},
        {"grey paper 95, lifted black", 95, 20, 128, 58, true},
        {"paper darker than the threshold", 100, 0, 128, 50, true},
        {"a faded scan: ink lighter than the threshold", 250, 150, 128, 200, true},
        {"a blank grey page keeps the fixed one", 120, 80, 128, 128, false},
        {"a threshold set low for dark paper stands", 110, 5, 60, 60, false},
        {"a threshold set high for light paper stands", 250, 5, 200, 200, false},
    };
    for (const Case& c : cases) {
        const PageLevels levels = thresholdForPage(c.paper, c.ink, c.fixed);
        EXPECT_EQ(levels.threshold, c.threshold) << c.what;
        EXPECT_EQ(levels.followedPage, c.followed) << c.what;
    }
}

// A page on grey paper comes out black only where its ink is, whether the
// grey copy is kept or not; without following the page it is all black.
TEST(RasterConversionTest, GreyPaperPageIsMadeBlackAndWhiteAtItsOwnLevels)
{
    GreyImage page;
    page.width = 300;
    page.height = 200;
    page.pixels.assign(std::size_t(page.width) * page.height, 110);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (x >= 40 && x < 60 && y >= 40 && y < 60) page.row(y)[x] = 8;         // a mark
            if (x >= 100 && x < 260 && (y == 120 || y == 121)) page.row(y)[x] = 30; // a printed line
            if ((x * 7 + y * 13) % 17 == 0) page.row(y)[x] = std::uint8_t(100);     // paper grain
        }
    for (bool keepGrey : {true, false}) {
        SCOPED_TRACE(keepGrey ? "with the grey copy" : "without it");
        GreyImage copy;
        PageLevels levels;
        const SheetRaster raster = rescaleToRaster(viewOf(page), RescaleTarget{150, 100, 2.0}, 128,
                                                   keepGrey ? &copy : nullptr, &levels);
        EXPECT_TRUE(levels.followedPage);
        EXPECT_EQ(levels.paper, 110);
        EXPECT_LT(levels.threshold, 70);
        int black = 0;
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x)
                black += raster.ink(x, y) == SheetRaster::Black;
        EXPECT_EQ(raster.ink(25, 25), SheetRaster::Black);
        EXPECT_EQ(raster.ink(90, 60), SheetRaster::Black);
        EXPECT_EQ(raster.ink(90, 40), SheetRaster::White);
        EXPECT_LT(black, 200); // the mark (100) and the line (80 at most)
    }
    const SheetRaster fixed = rescaleToRaster(viewOf(page), RescaleTarget{150, 100, 2.0}, 128);
    EXPECT_EQ(fixed.ink(90, 40), SheetRaster::Black);
}
