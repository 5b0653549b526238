/*
 * Draws barcodes into grey images and checks what the decoder reads from them. Each test builds a
 * symbol, usually places it in a larger white field, and compares the decoded text; options narrow
 * or widen the symbologies, the directions and the text length. Finding nothing is not an error
 * but an empty text, so tests for unreadable input look for emptiness. No scanned samples are
 * needed, because the images are generated on the spot.
 */
#include "platform/barcode/ZXingBarcodeDecoder.h"

#include "../../recognition/fields/TestImages.h"

#include <gtest/gtest.h>

#include <random>

using namespace vendrel;
namespace ti = vendrel::testimages;

namespace {

// A field of a scanned sheet holding the symbol with some white around it.
GreyImage inField(const GreyImage& symbol)
{
    // The margins are even: 20 pixels left and right, 15 above and below. Linear codes need such a
    // quiet zone for their ends to be recognised.
    GreyImage field = ti::blank(symbol.width + 40, symbol.height + 30);
    ti::paste(field, symbol, 20, 15);
    return field;
}

struct SymbolCase
{
    ti::Symbology symbology;
    std::string content;
};

class DecodeSymbol : public ::testing::TestWithParam<SymbolCase>
{
};

// Runs with default options, so it also shows that these symbologies are read without asking for
// them.
TEST_P(DecodeSymbol, readsTheTextOfAGeneratedSymbol)
{
    const SymbolCase c = GetParam();
    const ZXingBarcodeDecoder decoder;
    const Result<QString> text = decoder.decode(inField(ti::barcode(c.symbology, c.content, 2, 40)));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->toStdString(), c.content);
}

INSTANTIATE_TEST_SUITE_P(LinearCodes, DecodeSymbol,
                         ::testing::Values(SymbolCase{ti::Symbology::Code39, "ABC-123"},
                                           SymbolCase{ti::Symbology::Code128, "Vendrel 42/7"},
                                           SymbolCase{ti::Symbology::ITF, "12345678"}),
                         [](const auto& info) { return ti::symbologyName(info.param.symbology); });

// An EAN-13 code with a leading zero has the same bars as the UPC-A code of its other 12 digits.
// The decoder therefore has to choose by the symbologies asked for: 0344989420856 keeps its zero
// by default and loses it when UPC-A alone is wanted.
TEST(ZXingBarcodeDecoder, anEan13WithALeadingZeroKeepsItsThirteenDigits)
{
    const ZXingBarcodeDecoder decoder;
    const struct
    {
        const char* content;
        // A bit mask of BarcodeSymbology values; the first two rows use the default set.
        unsigned symbologies;
        const char* read;
    } cases[] = {
        {"0344989420856", BarcodeOptions{}.symbologies, "0344989420856"},
        {"4006381333931", BarcodeOptions{}.symbologies, "4006381333931"},
        {"0344989420856", unsigned(BarcodeSymbology::Ean13), "0344989420856"},
        // A field that asks for UPC-A alone gets the symbol's own 12 digits.
        {"0344989420856", unsigned(BarcodeSymbology::UpcA), "344989420856"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        BarcodeOptions options;
        options.symbologies = c.symbologies;
        const Result<QString> text =
            decoder.decode(inField(ti::barcode(ti::Symbology::EAN13, c.content, 2, 40)), options);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text->toStdString(), c.read);
    }
}

TEST(ZXingBarcodeDecoder, readsASymbolTurnedUpsideDownOrOnItsSide)
{
    const GreyImage upright = inField(ti::barcode(ti::Symbology::Code128, "SIDE7", 2, 40));
    // Width and height swap for a quarter turn clockwise: the pixel in column x of row y goes to
    // row x, column height - 1 - y, so the top left corner lands at the top right.
    GreyImage turned = ti::blank(upright.height, upright.width);
    for (int y = 0; y < upright.height; ++y)
        for (int x = 0; x < upright.width; ++x)
            turned.row(x)[upright.height - 1 - y] = upright.row(y)[x];
    const ZXingBarcodeDecoder decoder;
    EXPECT_EQ(decoder.decode(turned)->toStdString(), "SIDE7");
    // With one direction, scan lines run along the turned bars instead of across them and meet no
    // pattern. This shows that the first read depended on trying other directions.
    BarcodeOptions oneDirection;
    oneDirection.allDirections = false;
    EXPECT_TRUE(decoder.decode(turned, oneDirection)->isEmpty());
}

TEST(ZXingBarcodeDecoder, findsNothingInAnEmptyANoisyOrADamagedField)
{
    const ZXingBarcodeDecoder decoder;
    EXPECT_TRUE(decoder.decode(ti::blank(300, 80))->isEmpty());
    EXPECT_TRUE(decoder.decode(ti::blank(300, 80, 100, 0))->isEmpty());

    GreyImage noise = ti::blank(300, 80);
    // The fixed seed gives the same noise on every run, so a chance match cannot come and go.
    std::mt19937 random(7);
    for (auto& p : noise.pixels)
        p = (random() % 2) ? 0 : 255;
    EXPECT_TRUE(decoder.decode(noise)->isEmpty());

    // The middle third of the bars wiped out, as by a pen stroke across all lines.
    GreyImage damaged = inField(ti::barcode(ti::Symbology::Code128, "DAMAGED1", 2, 40));
    // The wiped band runs over the full height, so no scan line higher or lower still crosses all
    // the bars.
    ti::fill(damaged, damaged.width / 3, 0, damaged.width / 3, damaged.height, 0);
    EXPECT_TRUE(decoder.decode(damaged)->isEmpty());

    // Only the left half of the symbol in the field.
    const GreyImage whole = inField(ti::barcode(ti::Symbology::Code39, "HALF99", 2, 40));
    // The cut removes the stop pattern along with half the characters; a partial text must not be
    // returned as if it were the whole.
    GreyImage half = ti::blank(whole.width / 2, whole.height);
    for (int y = 0; y < half.height; ++y)
        std::copy_n(whole.row(y), half.width, half.row(y));
    EXPECT_TRUE(decoder.decode(half)->isEmpty());
}

TEST(ZXingBarcodeDecoder, badInputReadsNothing)
{
    const ZXingBarcodeDecoder decoder;
    EXPECT_TRUE(decoder.decode(GreyImage{})->isEmpty());
    EXPECT_TRUE(decoder.decode(ti::blank(5, 5))->isEmpty());
    // The image still claims 100 by 100 pixels while its buffer holds 10. Trusting the dimensions
    // would read beyond the end of the buffer.
    GreyImage shortOfPixels = ti::blank(100, 100);
    shortOfPixels.pixels.resize(10);
    EXPECT_TRUE(decoder.decode(shortOfPixels)->isEmpty());
}

TEST(ZXingBarcodeDecoder, readsOnlyTheSymbologiesAndLengthsAskedFor)
{
    const ZXingBarcodeDecoder decoder;
    const GreyImage qr = inField(ti::barcode(ti::Symbology::QRCode, "QR-CODE", 4, 0));
    EXPECT_TRUE(decoder.decode(qr)->isEmpty()) << "the sheet's fields read linear codes only";
    BarcodeOptions withQr;
    // Adds QR to the default set instead of replacing it, so linear codes stay enabled.
    withQr.symbologies |= unsigned(BarcodeSymbology::QrCode);
    EXPECT_EQ(decoder.decode(qr, withQr)->toStdString(), "QR-CODE");

    const GreyImage code39 = inField(ti::barcode(ti::Symbology::Code39, "CODE39", 2, 40));
    BarcodeOptions only128;
    // Replaces the whole set, so a perfectly readable Code 39 symbol is passed over.
    only128.symbologies = unsigned(BarcodeSymbology::Code128);
    EXPECT_TRUE(decoder.decode(code39, only128)->isEmpty());
    BarcodeOptions none;
    // ZXing takes an empty set of formats to mean all of them, so an empty mask needs handling of
    // its own to read nothing.
    none.symbologies = 0;
    EXPECT_TRUE(decoder.decode(code39, none)->isEmpty());

    // Sixty digits lie above the default limit of 50 and below the 80 set further down. The same
    // image is decoded both times, so the limit alone makes the difference.
    const std::string sixty(60, '7');
    const GreyImage longCode = inField(ti::barcode(ti::Symbology::Code128, sixty, 1, 40));
    EXPECT_TRUE(decoder.decode(longCode)->isEmpty()) << "longer than 50 characters";
    BarcodeOptions longer;
    longer.maxLength = 80;
    EXPECT_EQ(decoder.decode(longCode, longer)->toStdString(), sixty);
}

TEST(ZXingBarcodeDecoder, aCode128AmongTextOnAFieldSizedImageDoesNotStopTheProcess)
{
    // The search that aborts ZXing 1.4 looks for many symbols on a page; a
    // field holding a Code 128 and other marks is read for one symbol.
    GreyImage field = ti::blank(900, 300);
    ti::paste(field, ti::barcode(ti::Symbology::Code128, "PAGE-128", 2, 60), 40, 30);
    ti::paste(field, ti::barcode(ti::Symbology::Code128, "SECOND-128", 2, 60), 40, 180);
    ti::fill(field, 600, 20, 200, 250, 0);
    const Result<QString> text = ZXingBarcodeDecoder().decode(field);
    ASSERT_TRUE(text.ok());
    // Which of the two symbols is met first is left open; what matters is one complete text and
    // not a mixture or nothing.
    EXPECT_TRUE(*text == QStringLiteral("PAGE-128") || *text == QStringLiteral("SECOND-128"))
        << text->toStdString();
}

TEST(ZXingBarcodeDecoder, aBlockAsLargeAsAPageWithCode128sIsReadForOneSymbol)
{
    // A 300-dpi A4 page: two Code 128 symbols, a QR code, text-like blocks.
    GreyImage page = ti::blank(2480, 3508, 300);
    ti::paste(page, ti::barcode(ti::Symbology::Code128, "PAGE-ONE", 4, 150), 200, 300);
    ti::paste(page, ti::barcode(ti::Symbology::Code128, "PAGE-TWO", 3, 120), 1200, 2600);
    ti::paste(page, ti::barcode(ti::Symbology::QRCode, "QR", 8, 0), 1800, 300);
    // Draws 40 dark bars, 14 pixels high and 40 apart, from y = 800 to 2360. They lie between the
    // two Code 128 symbols and give the search plenty of edges that belong to no barcode.
    for (int y = 800; y < 2400; y += 40)
        ti::fill(page, 200, y, 1800, 14, 30);
    const Result<QString> text = ZXingBarcodeDecoder().decode(page);
    ASSERT_TRUE(text.ok());
    // The QR text is no valid answer, because the default options leave that symbology out.
    EXPECT_TRUE(*text == QStringLiteral("PAGE-ONE") || *text == QStringLiteral("PAGE-TWO"))
        << text->toStdString();
}

} // namespace
