/*
 * Checks how SheetFieldReader turns a block of a grey sheet into text. Each test draws a page,
 * places a FieldBlock on it and calls read with the settings, then looks at the value, outline,
 * kept picture or failure. Two kinds of engine stand behind the reader: ZXing and Tesseract prove
 * that drawn symbols and characters come back, while the scripted ones give fixed answers and
 * count their calls, which shows what the reader itself does before and after an engine. With
 * Tesseract, loadFieldEngines must run first, and its changed FieldEngineUse goes into the
 * settings.
 */
#include "recognition/fields/SheetFieldReader.h"
#include "recognition/fields/BarcodeFieldReader.h"
#include "recognition/fields/FieldGeometry.h"
#include "recognition/fields/FieldPicture.h"

#include "platform/barcode/ZXingBarcodeDecoder.h"
#include "platform/ocr/TesseractRecognizer.h"

#include "TestImages.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;
using namespace vendrel::fields;
namespace ti = vendrel::testimages;

namespace {

// A recognizer that answers what the test sets and notes what it was asked.
class ScriptedRecognizer : public CharacterRecognizer
{
public:
    QString line;
    // The default -1 stands for no character recognised; the reader turns it into "XX".
    int code = -1;
    int printedCalls = 0;
    int handPrintCalls = 0;
    HandPrintMode lastMode = HandPrintMode::AnyCharacter;
    QString lastAllowed;
    QSize lastSize;

    Status loadPrintedText() override { return {}; }
    bool printedTextLoaded() const override { return true; }
    void freePrintedText() override {}
    QString readPrintedLine(const GreyImage& field) override
    {
        ++printedCalls;
        // The size is that of the cut and turned picture, not of the block, so tests can check
        // margins and rotation by it.
        lastSize = QSize(field.width, field.height);
        return line;
    }
    Status loadHandPrint(HandPrintModel) override { return {}; }
    std::optional<HandPrintModel> handPrintModel() const override { return HandPrintModel::General; }
    void freeHandPrint() override {}
    int readHandPrintedCharacter(const GreyImage& box, HandPrintMode mode, const QString& allowed) override
    {
        ++handPrintCalls;
        lastMode = mode;
        lastAllowed = allowed;
        lastSize = QSize(box.width, box.height);
        return code;
    }
};

// A decoder that gives the same answer to every try and counts the tries.
class ScriptedDecoder : public BarcodeDecoder
{
public:
    // An empty text means nothing was found and sends the reader on to its next threshold; an
    // Error does the same but is remembered as a failure.
    Result<QString> answer = QString();
    // Mutable because decode is const in the interface, yet the tests need to know how many
    // thresholds were tried.
    mutable int calls = 0;
    Result<QString> decode(const GreyImage&, const BarcodeOptions&) const override
    {
        ++calls;
        return answer;
    }
};

// A letter-size sheet at the working resolution of 100 dpi.
GreyImage sheetImage()
{
    return ti::blank(850, 1100);
}

// A field block whose outline starts at (x, y) pixels and is w x h pixels.
FieldBlock block(const QString& id, int type, int x, int y, int w, int h)
{
    // Position and size have different units: the corner is in pixels of the working resolution,
    // the size in dots of 1/300 inch. At scale 1 (100 dpi) a pixel is 3 dots, so a width of 30
    // pixels is stored as 90. For another scale the caller must set size and scale itself.
    FieldBlock b;
    b.blockId = id;
    b.blockType = type;
    b.placement.blockX = x;
    b.placement.blockY = y;
    b.placement.width = w * 3;
    b.placement.height = h * 3;
    b.placement.scale = 1;
    return b;
}

// The first and last columns of a symbol's picture that hold a bar.
std::pair<int, int> barsOf(const GreyImage& symbol)
{
    // One row is enough because the bars run the full height. A bar is a pixel of exactly 0, so
    // this must be asked of the symbol as drawn, before noise or recolouring. A picture without
    // bars gives its last column twice.
    const std::uint8_t* middle = symbol.row(symbol.height / 2);
    int first = 0, last = symbol.width - 1;
    while (first < last && middle[first] != 0)
        ++first;
    while (last > first && middle[last] != 0)
        --last;
    return {first, last};
}

FieldReadingSettings allEngines()
{
    // Sets the engines and nothing else: scale, blank tests and data folder keep their defaults,
    // and a test that looks at kept pictures adds a folder.
    FieldReadingSettings s;
    s.engines.printedText = true;
    s.engines.handPrint = HandPrintUse::General;
    return s;
}

// ---- barcode fields --------------------------------------------------------

struct BarcodeCase
{
    ti::Symbology symbology;
    const char* content;
};

class BarcodeInSheet : public ::testing::TestWithParam<BarcodeCase>
{
};

TEST_P(BarcodeInSheet, isReadBackFromItsBlock)
{
    const BarcodeCase c = GetParam();
    GreyImage sheet = sheetImage();
    const GreyImage symbol = ti::barcode(c.symbology, c.content, 2, 50);
    ti::paste(sheet, symbol, 210, 310);
    // Other ink on the page outside the block: a second symbol and text.
    ti::paste(sheet, ti::barcode(ti::Symbology::Code128, "ELSEWHERE", 2, 50), 210, 600);
    ti::paste(sheet, ti::text(QStringLiteral("NAME 1234"), ti::testFont(18)), 210, 250);

    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(nullptr, &decoder);
    SheetRaster working(sheet.width, sheet.height);
    // The block begins 10 pixels left of and above the symbol and is 20 pixels wider and higher,
    // so the symbol sits in the middle with paper round it. The other symbol (y 600) and the text
    // (y 250) stay clear of its 300 to 370.
    const FieldBlock b = block(QStringLiteral("12"), blocktype::Barcode, 200, 300, symbol.width + 20, 70);
    const FieldReading reading = reader.read(b, sheet, &working, allEngines(), {});
    EXPECT_EQ(reading.value.toStdString(), c.content);
    // The outline is the block moved in by 2 pixels on each side: 200 + 2 = 202 for the left edge
    // and 70 - 4 = 66 for the height.
    EXPECT_EQ(reading.outline, QRect(202, 302, symbol.width + 16, 66));
    EXPECT_EQ(working.ink(202, 302), SheetRaster::Blue);
    EXPECT_FALSE(reading.failure);
}

INSTANTIATE_TEST_SUITE_P(Symbols, BarcodeInSheet,
                         ::testing::Values(BarcodeCase{ti::Symbology::Code39, "ABC123"},
                                           BarcodeCase{ti::Symbology::Code128, "VND-2026/x"},
                                           BarcodeCase{ti::Symbology::ITF, "40718263"}),
                         [](const auto& info) { return ti::symbologyName(info.param.symbology); });

// An operator draws a barcode block round the bars with a little room (3
// pixels, more than the 0.02 in the reader moves in): the quiet zone the
// decoder needs lies outside the block. Ink near the block (text above it,
// at the page's edge) stays out of the way.
TEST(BarcodeField, aBlockDrawnCloseRoundTheBarsIsRead)
{
    const struct
    {
        ti::Symbology symbology;
        const char* content;
        int module;
        int x, y; // where the bars start on the page
    } cases[] = {
        {ti::Symbology::Code128, "VND-2026/x", 1, 210, 310},
        {ti::Symbology::Code128, "TIGHT42", 2, 210, 310},
        {ti::Symbology::Code39, "ABC123", 1, 210, 310},
        {ti::Symbology::ITF, "40718263", 2, 210, 310},
        {ti::Symbology::EAN13, "0344989420856", 2, 210, 310},
        {ti::Symbology::Code128, "EDGE7", 1, 12, 1040}, // the cut runs off the page
    };
    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(nullptr, &decoder);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " module " + std::to_string(c.module));
        GreyImage sheet = sheetImage();
        const GreyImage symbol = ti::barcode(c.symbology, c.content, c.module, 50);
        const auto [first, last] = barsOf(symbol);
        // Shifts the picture left by its own quiet zone so that the first bar, not the picture's
        // edge, lands on c.x; the block below is measured from the bars.
        ti::paste(sheet, symbol, c.x - first, c.y);
        if (c.y > 100)
            ti::paste(sheet, ti::text(QStringLiteral("NAME 1234"), ti::testFont(18)), c.x, c.y - 40);
        // Three pixels of room less the 2 the reader moves in leave a single white pixel beside
        // the bars, far less than a quiet zone. The reader therefore has to take in paper from
        // outside the block.
        const int room = 3, width = last - first + 1 + 2 * room;
        const FieldBlock b =
            block(QStringLiteral("12"), blocktype::Barcode, c.x - room, c.y, width, symbol.height);
        SheetRaster working(sheet.width, sheet.height);
        const FieldReading reading = reader.read(b, sheet, &working, allEngines(), {});
        EXPECT_EQ(reading.value.toStdString(), c.content);
        EXPECT_EQ(reading.outline, QRect(c.x - room + 2, c.y + 2, width - 4, symbol.height - 4))
            << "the outline shown is the block's";
    }
}

// Two symbols in one block: the field's text is the one the search finds
// last, not the one a search for a single symbol stops at; which of the two
// that is follows the library's order of search. The search also ends on
// its own once the symbols are used up.
TEST(BarcodeField, ofTwoSymbolsInOneBlockTheOneFoundLastIsTheText)
{
    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(nullptr, &decoder);
    BarcodeOptions firstOnly;
    firstOnly.multipleRead = false;
    // Tried with two symbols of one kind and with two of different kinds, since the library's
    // order of search may depend on the kind.
    for (const ti::Symbology second : {ti::Symbology::Code128, ti::Symbology::Code39}) {
        SCOPED_TRACE(ti::symbologyName(second));
        GreyImage sheet = sheetImage();
        const GreyImage left = ti::barcode(ti::Symbology::Code128, "LEFT-1", 2, 50);
        const GreyImage right = ti::barcode(second, "RIGHT2", 2, 50);
        ti::paste(sheet, left, 110, 310);
        ti::paste(sheet, right, 130 + left.width, 310);
        // The right symbol starts 20 pixels after the left one ends, and the rectangle leaves 10
        // pixels of paper before the left symbol and 20 after the right one.
        const QRect rect(100, 300, left.width + right.width + 50, 70);
        // Asks the library directly which symbol a search for one finds first. The expected value
        // below is then the other one, so the test does not depend on the library's order.
        const Result<QString> first = decoder.decode(thresholded(cutField(sheet, rect), 128), firstOnly);
        ASSERT_TRUE(first);
        // Guards the choice further down: with any third text, "not LEFT-1" would wrongly be taken
        // to mean that the right symbol came first.
        ASSERT_TRUE(*first == "LEFT-1" || *first == "RIGHT2") << first->toStdString();
        const FieldBlock b =
            block(QStringLiteral("12"), blocktype::Barcode, rect.x(), rect.y(), rect.width(), rect.height());
        const FieldReading both = reader.read(b, sheet, nullptr, allEngines(), {});
        EXPECT_EQ(both.value, *first == "LEFT-1" ? QStringLiteral("RIGHT2") : QStringLiteral("LEFT-1"));
        // Each alone is its own text.
        const FieldBlock leftOnly =
            block(QStringLiteral("12"), blocktype::Barcode, 100, 300, left.width + 20, 70);
        EXPECT_EQ(reader.read(leftOnly, sheet, nullptr, allEngines(), {}).value, QStringLiteral("LEFT-1"));
    }
}

// The block is read moved in by 0.02 in (2 pixels at 100 dpi) from each edge:
// bars up to just inside its edges read, bars that stick out of it do not.
TEST(BarcodeField, onlyWhatLiesInsideTheBlockIsRead)
{
    const GreyImage symbol = ti::barcode(ti::Symbology::Code128, "EDGE-7", 2, 50);
    const auto [first, last] = barsOf(symbol);
    const int bars = last - first + 1;
    const struct
    {
        const char* what;
        // With bars from 103 there is one pixel left inside the read area, which starts at 102.
        // From 91, 11 pixels of bars are lost on the left; from 115 they end at 115 + bars against
        // a read area ending at 104 + bars, again 11. At 2 pixels a module that is half of a Code
        // 128 start or nearly half of its stop character.
        int barsFrom; // x of the first bar; the block spans 100 .. 100 + bars + 6
        const char* value;
    } cases[] = {
        {"bars 3 pixels inside both edges", 103, "EDGE-7"},
        {"bars sticking out on the left", 91, ""},
        {"bars sticking out on the right", 115, ""},
    };
    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(nullptr, &decoder);
    for (const auto& c : cases) {
        GreyImage sheet = sheetImage();
        ti::paste(sheet, symbol, c.barsFrom - first, 110);
        const FieldBlock b = block(QStringLiteral("7"), blocktype::Barcode, 100, 100, bars + 6, 70);
        EXPECT_EQ(reader.read(b, sheet, nullptr, allEngines(), {}).value, QLatin1String(c.value)) << c.what;
    }
}

// The same symbol is read twice under two block ids. The clean-up goes by the exact id "Info":
// "Info1" begins the same way but keeps the "/".
TEST(BarcodeField, theCandidateIdentifierLosesTheCharactersAFileNameCannotHold)
{
    GreyImage sheet = sheetImage();
    const GreyImage symbol = ti::barcode(ti::Symbology::Code128, "12/34", 2, 50);
    ti::paste(sheet, symbol, 110, 110);
    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(nullptr, &decoder);
    const int w = symbol.width + 20;
    EXPECT_EQ(reader
                  .read(block(QStringLiteral("Info"), blocktype::Barcode, 100, 100, w, 70), sheet, nullptr,
                        allEngines(), {})
                  .value,
              "1234");
    EXPECT_EQ(reader
                  .read(block(QStringLiteral("Info1"), blocktype::Barcode, 100, 100, w, 70), sheet, nullptr,
                        allEngines(), {})
                  .value,
              "12/34");
}

TEST(BarcodeField, anAbsentOrDamagedBarcodeReadsEmpty)
{
    GreyImage sheet = sheetImage();
    GreyImage damaged = ti::barcode(ti::Symbology::Code39, "DAMAGE1", 2, 50);
    // Blackens the middle third over the full height; damage that left some rows whole could still
    // be read through those rows.
    ti::fill(damaged, damaged.width / 3, 0, damaged.width / 3, damaged.height, 0);
    ti::paste(sheet, damaged, 110, 510);
    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(nullptr, &decoder);
    // White paper first, then the damaged symbol, then a block beyond the 850 by 1100 page and one
    // of no size: the last two have no pixels to cut and must still end in an empty value instead
    // of a bad access.
    EXPECT_TRUE(
        reader.read(block("6", blocktype::Barcode, 100, 100, 300, 70), sheet, nullptr, allEngines(), {})
            .value.isEmpty());
    EXPECT_TRUE(reader
                    .read(block("6", blocktype::Barcode, 100, 500, damaged.width + 20, 70), sheet, nullptr,
                          allEngines(), {})
                    .value.isEmpty());
    // A block off the page, and one of no size.
    EXPECT_TRUE(
        reader.read(block("6", blocktype::Barcode, 2000, 2000, 300, 70), sheet, nullptr, allEngines(), {})
            .value.isEmpty());
    EXPECT_TRUE(reader.read(block("6", blocktype::Barcode, 100, 100, 0, 0), sheet, nullptr, allEngines(), {})
                    .value.isEmpty());
}

// One grey for the bars, one for the paper and the first threshold to try. The reader tries the
// threshold, then 10 above it, then 10 below.
struct ThresholdCase
{
    std::uint8_t bars;
    std::uint8_t background;
    int threshold;
    bool read;
};

class BarcodeThresholdTries : public ::testing::TestWithParam<ThresholdCase>
{
};

TEST_P(BarcodeThresholdTries, aSymbolIsFoundAtTheThresholdThatSeparatesItsBarsFromThePaper)
{
    const ThresholdCase c = GetParam();
    GreyImage symbol = ti::barcode(ti::Symbology::Code128, "TRY-AGAIN", 2, 50);
    // Recolours the drawn symbol to the two greys of the case; pixels of 0 are bars, the others
    // become paper.
    for (auto& p : symbol.pixels)
        p = p == 0 ? c.bars : c.background;
    // The sheet has the same grey as the symbol's paper. Otherwise the picture's rim would turn
    // into an edge at some thresholds and disturb the quiet zone.
    GreyImage sheet = ti::blank(600, 200, 100, c.background);
    ti::paste(sheet, symbol, 20, 20);
    BarcodeFieldRequest request;
    request.rect = QRect(10, 10, symbol.width + 20, 70);
    request.threshold = c.threshold;
    // Calls the field function below the sheet reader, because the request lets the test choose
    // the first threshold.
    const BarcodeFieldReading reading = readBarcodeField(ZXingBarcodeDecoder(), sheet, request);
    EXPECT_EQ(reading.text, c.read ? QStringLiteral("TRY-AGAIN") : QString());
}

// Bars of 133 are white at 128 and black at 138 (second try); paper of 122 is
// black at 128 and 138 and white at 118 (third try); bars of 133 are never
// black with the tries 100, 110, 90.
INSTANTIATE_TEST_SUITE_P(Tries, BarcodeThresholdTries,
                         ::testing::Values(ThresholdCase{0, 255, 128, true},
                                           ThresholdCase{133, 255, 128, true},
                                           ThresholdCase{0, 122, 128, true},
                                           ThresholdCase{133, 255, 100, false}),
                         [](const auto& info) {
                             return "bars" + std::to_string(info.param.bars) + "paper" +
                                    std::to_string(info.param.background) + "first" +
                                    std::to_string(info.param.threshold);
                         });

TEST(BarcodeField, textsOfTheDecoderAreCutAtNullAndTriesStopAtTheFirstText)
{
    ScriptedDecoder decoder;
    BarcodeFieldRequest request;
    request.rect = QRect(0, 0, 100, 40);
    const GreyImage sheet = sheetImage();

    // The text ends at the first null character, so the second null and the spaces behind it go
    // too. One call shows that a text found at the first threshold ends the search.
    decoder.answer = QStringLiteral("ABC") + QChar(0) + QChar(0) + QStringLiteral("   ");
    EXPECT_EQ(readBarcodeField(decoder, sheet, request).text, "ABC");
    EXPECT_EQ(decoder.calls, 1);

    decoder.calls = 0;
    // Without keepCharacters both slashes are removed and nothing is left. What counts for the
    // tries is that the decoder found something, not what remains of it.
    decoder.answer = QStringLiteral("//");
    request.keepCharacters = false;
    EXPECT_EQ(readBarcodeField(decoder, sheet, request).text, "");
    EXPECT_EQ(decoder.calls, 1) << "a text left empty by the clean-up ends the tries";

    decoder.calls = 0;
    // An empty answer is a miss, so all three thresholds are used up; the page is blank, yet
    // barcode fields get no blank test before the decoder.
    decoder.answer = QString();
    EXPECT_EQ(readBarcodeField(decoder, sheet, request).text, "");
    EXPECT_EQ(decoder.calls, 3);

    decoder.calls = 0;
    // An error does not end the tries either: a later threshold might still succeed, so the field
    // counts as failed after the third.
    decoder.answer = Error(-1, QStringLiteral("decoder broke"));
    const BarcodeFieldReading failed = readBarcodeField(decoder, sheet, request);
    EXPECT_TRUE(failed.text.isEmpty());
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(decoder.calls, 3);

    // The same broken decoder behind the sheet reader: the error comes out as the reading's
    // failure, with the log tag that goes with it.
    const SheetFieldReader reader(nullptr, &decoder);
    const FieldReading reading =
        reader.read(block("6", blocktype::Barcode, 0, 0, 100, 40), sheet, nullptr, allEngines(), {});
    EXPECT_EQ(reading.logTag, QString::fromLatin1(BarcodeReadLogTag));
    ASSERT_TRUE(reading.failure);
    EXPECT_EQ(reading.failure->description, "decoder broke");
}

// ---- printed-text fields ---------------------------------------------------

TEST(PrintedTextField, aLineOfDigitsAndCapitalsIsReadBack)
{
    GreyImage sheet = sheetImage();
    const GreyImage line = ti::text(QStringLiteral("AB12CD34"), ti::testFont(18));
    ti::paste(sheet, line, 305, 405);
    TesseractRecognizer recognizer;
    // loadFieldEngines takes this by reference and switches off what it cannot load, so the
    // settings get their copy after the call.
    FieldEngineUse use{true, HandPrintUse::None};
    ASSERT_TRUE(loadFieldEngines(recognizer, use).ok());
    FieldReadingSettings settings;
    settings.engines = use;
    QTemporaryDir dataFolder;
    // Given with a trailing slash on purpose of the path check below: the picture's path must come
    // out with a single slash before FRMPHOTO.
    settings.dataFolder = dataFolder.path() + QLatin1Char('/');
    const SheetFieldReader reader(&recognizer, nullptr);
    SheetRaster working(sheet.width, sheet.height);
    const FieldReading reading =
        reader.read(block("5", blocktype::PrintedText, 300, 400, line.width + 10, line.height + 10), sheet,
                    &working, settings, {QStringLiteral("1001"), 0});
    EXPECT_EQ(reading.value, "AB12CD34");
    EXPECT_FALSE(reading.blank);
    EXPECT_EQ(reading.picturePath, dataFolder.path() + QStringLiteral("/FRMPHOTO/1001-5.jpg"));
    EXPECT_TRUE(QFileInfo::exists(reading.picturePath));
    EXPECT_EQ(working.ink(302, 402), SheetRaster::Blue);
    freeFieldEngines(recognizer);
    EXPECT_FALSE(recognizer.printedTextLoaded());
}

// Lines of 12-point text (a sixth of an inch) on a sheet read at 150 and
// 200 dpi, turned by 2 degrees either way and scanned with blur, noise and
// JPEG artefacts: each reads exactly.
TEST(PrintedTextField, noisyScansAtHigherWorkingResolutionsReadExactly)
{
    const char* const lines[] = {"AB12CD34", "K7Q9X2M5", "PX4417RD", "20260413", "HX93KT", "MARTIN12"};
    TesseractRecognizer recognizer;
    FieldEngineUse use{true, HandPrintUse::None};
    ASSERT_TRUE(loadFieldEngines(recognizer, use).ok());
    for (int dpi : {150, 200}) {
        const double scale = dpi / 100.0;
        FieldReadingSettings settings;
        settings.engines = use;
        settings.scale = scale;
        // A blank threshold of 0 turns the blank test off.
        settings.printedBlankThreshold = 0; // every field goes to the engine, no picture kept
        const SheetFieldReader reader(&recognizer, nullptr);
        // Starts over at each resolution, so a line has the same seed and turn at both: odd seeds
        // turn the page by 2 degrees, even ones by 358, which is 2 the other way.
        unsigned seed = 1;
        for (const char* text : lines) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(dpi) + " dpi");
            // Twelve points are a sixth of an inch, hence dpi / 6: 25 pixels at 150 dpi and 33 at
            // 200.
            const GreyImage line = ti::text(QString::fromLatin1(text), ti::testFont(int(dpi / 6.0)), dpi);
            GreyImage page = ti::blank(line.width + 60, line.height + 60, dpi);
            ti::paste(page, line, 30, 30);
            const GreyImage sheet = ti::scanned(rotatedField(page, seed % 2 ? 2 : 358), 8, 70, seed);
            ++seed;
            // Size 0 at first, because block() reckons 3 dots a pixel, which holds at 100 dpi
            // only.
            FieldBlock b = block(QStringLiteral("5"), blocktype::PrintedText, 20, 20, 0, 0);
            // Pixels to dots of 1/300 inch: a width of 300 pixels at 150 dpi (scale 1.5) is 300 /
            // 1.5 * 3 = 600 dots, or 2 inches. The 20 pixels added leave 10 round the text, as the
            // block starts at 20 and the text at 30.
            b.placement.width = int(std::lround((line.width + 20) / scale * 3));
            b.placement.height = int(std::lround((line.height + 20) / scale * 3));
            b.placement.scale = scale;
            const FieldReading reading = reader.read(b, sheet, nullptr, settings, {});
            EXPECT_EQ(reading.value.toStdString(), text);
        }
    }
    freeFieldEngines(recognizer);
}

TEST(PrintedTextField, blankFieldsAreNotHandedToTheEngineUnlessTheTestIsOff)
{
    const GreyImage sheet = sheetImage();
    ScriptedRecognizer recognizer;
    // A text that must not turn up: if it does, the blank field went to the engine after all.
    recognizer.line = QStringLiteral("JUNK");
    const SheetFieldReader reader(&recognizer, nullptr);
    FieldReadingSettings settings = allEngines();
    QTemporaryDir dataFolder;
    settings.dataFolder = dataFolder.path();
    const FieldBlock b = block("5", blocktype::PrintedText, 100, 100, 200, 30);
    FieldReading reading = reader.read(b, sheet, nullptr, settings, {});
    EXPECT_TRUE(reading.blank);
    EXPECT_EQ(reading.value, "");
    EXPECT_EQ(recognizer.printedCalls, 0);
    EXPECT_TRUE(QFileInfo::exists(reading.picturePath)) << "the picture is kept all the same";
    // The name is form id, dash, block id; without a form id it begins with the dash.
    EXPECT_TRUE(reading.picturePath.endsWith(QStringLiteral("/FRMPHOTO/-5.jpg")));

    // Off now, so the same white field goes to the engine and its text is believed.
    settings.printedBlankThreshold = 0;
    reading = reader.read(b, sheet, nullptr, settings, {});
    EXPECT_EQ(recognizer.printedCalls, 1);
    EXPECT_EQ(reading.value, "JUNK");
    // The first read left a picture named -5.jpg; the second must not overwrite it, so "_1" is put
    // in before the dash.
    EXPECT_TRUE(reading.picturePath.endsWith(QStringLiteral("/FRMPHOTO/_1-5.jpg")));

    settings.engines.printedText = false;
    reading = reader.read(b, sheet, nullptr, settings, {});
    EXPECT_EQ(recognizer.printedCalls, 1) << "without the engine in use the field is not read";
    EXPECT_EQ(reading.value, "");
    EXPECT_TRUE(reading.outline.isNull());
}

TEST(PrintedTextField, aFieldPictureThatCannotBeSavedIsAFailureOfTheSheet)
{
    GreyImage sheet = sheetImage();
    // Ink inside the block, so that the field passes the blank test and is really read.
    ti::fill(sheet, 120, 110, 60, 10, 0);
    ScriptedRecognizer recognizer;
    recognizer.line = QStringLiteral("AB1");
    const SheetFieldReader reader(&recognizer, nullptr);
    QTemporaryDir dataFolder;
    // The photo folder's name is taken by a file.
    QFile blocker(dataFolder.filePath(QStringLiteral("FRMPHOTO")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FieldReadingSettings settings = allEngines();
    settings.dataFolder = dataFolder.path();
    const FieldReading reading =
        reader.read(block("5", blocktype::PrintedText, 100, 100, 200, 30), sheet, nullptr, settings, {});
    // The three results are independent: the status reports the failed save, the path stays empty
    // and the text is kept. A caller has to look at the status, as the value alone seems fine.
    EXPECT_FALSE(reading.status.ok());
    EXPECT_TRUE(reading.picturePath.isEmpty());
    EXPECT_EQ(reading.value, "AB1") << "what could be read is still there";
}

TEST(PrintedTextField, aFieldSmallerThanItsMarginsReadsEmptyWithoutFailing)
{
    ScriptedRecognizer recognizer;
    recognizer.line = QStringLiteral("AB1");
    recognizer.code = 'A';
    const SheetFieldReader reader(&recognizer, nullptr);
    QTemporaryDir dataFolder;
    FieldReadingSettings settings = allEngines();
    settings.dataFolder = dataFolder.path();
    // 9 dots are 3 pixels: less than the 2 + 2 pixels of margin.
    const FieldReading printed =
        reader.read(block("5", blocktype::PrintedText, 100, 100, 3, 3), sheetImage(), nullptr, settings, {});
    EXPECT_TRUE(printed.status.ok());
    // 3 - 4 leaves nothing to cut, so there is no picture to save or hand to the engine; that
    // counts as an empty field and not as a failure.
    EXPECT_EQ(printed.value, "");
    EXPECT_TRUE(printed.picturePath.isEmpty());
    EXPECT_EQ(recognizer.printedCalls, 0);
}

TEST(PrintedTextField, whatTheEngineReadsKeepsOnlyLettersAndDigits)
{
    GreyImage sheet = sheetImage();
    ti::fill(sheet, 120, 110, 60, 10, 0);
    ScriptedRecognizer recognizer;
    const SheetFieldReader reader(&recognizer, nullptr);
    const FieldBlock b = block("5", blocktype::PrintedText, 100, 100, 200, 30);
    // Case is kept here, unlike in hand-print boxes: "Ab" stays "Ab". Signs, spaces and line ends
    // are dropped, a null character ends the text, and 5000 digits are cut to 255.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Ab 12-3.x"), QStringLiteral("Ab123x")},
        {QStringLiteral("O'Brien \"7\" /\\ 1\t2\r\n"), QStringLiteral("OBrien712")},
        {QStringLiteral("AB") + QChar(0) + QStringLiteral("CD"), QStringLiteral("AB")},
        {QStringLiteral("  "), QString()},
        {QString(5000, QLatin1Char('7')), QString(255, QLatin1Char('7'))},
    };
    for (const auto& [line, value] : cases) {
        recognizer.line = line;
        EXPECT_EQ(reader.read(b, sheet, nullptr, allEngines(), {}).value, value)
            << line.left(40).toStdString();
    }
}

TEST(PrintedTextField, isTurnedByTheReadAngle)
{
    GreyImage sheet = sheetImage();
    ti::fill(sheet, 120, 110, 60, 10, 0);
    ScriptedRecognizer recognizer;
    const SheetFieldReader reader(&recognizer, nullptr);
    const FieldBlock b = block("5", blocktype::PrintedText, 100, 100, 200, 30);
    FieldReadingSettings settings = allEngines();
    // The block of 200 by 30 loses 2 pixels a side, so the engine sees 196 by 26. An angle of -90
    // leaves the field unturned, like 0; it is not taken for 270.
    for (int angle : {0, -90}) {
        settings.printedTextAngle = angle;
        reader.read(b, sheet, nullptr, settings, {});
        EXPECT_EQ(recognizer.lastSize, QSize(196, 26)) << angle;
    }
    // A quarter turn either way swaps the sides. The size cannot tell 90 from 270, so the
    // direction of the turn is not checked here.
    for (int angle : {90, 270}) {
        settings.printedTextAngle = angle;
        reader.read(b, sheet, nullptr, settings, {});
        EXPECT_EQ(recognizer.lastSize, QSize(26, 196)) << angle;
    }
}

// ---- hand-printed boxes ----------------------------------------------------

struct BoxCase
{
    int blockType;
    char character;
    const char* list;
};

class HandPrintBoxInSheet : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(HandPrintBoxInSheet, isReadBack)
{
    const BoxCase c = GetParam();
    GreyImage sheet = sheetImage();
    // A box of 30 pixels (a little over a quarter inch) with a drop-out frame.
    ti::paste(sheet, ti::handPrintBox(30, QLatin1Char(c.character), ti::testFont(20, true), 200), 400, 500);
    TesseractRecognizer recognizer;
    // The printed-text model is left out, as these boxes need the hand-print one alone.
    FieldEngineUse use{false, HandPrintUse::General};
    ASSERT_TRUE(loadFieldEngines(recognizer, use).ok());
    FieldReadingSettings settings;
    settings.engines = use;
    const SheetFieldReader reader(&recognizer, nullptr);
    FieldBlock b = block(QStringLiteral("9"), c.blockType, 400, 500, 30, 30);
    b.allowedCharacters = QString::fromLatin1(c.list);
    SheetRaster working(sheet.width, sheet.height);
    const FieldReading reading = reader.read(b, sheet, &working, settings, {});
    EXPECT_EQ(reading.value, QString(QLatin1Char(c.character)));
    // The outline lies 2 pixels outside the box on each side (400 - 2 = 398, 30 + 4 = 34), so it
    // does not run over the box's frame.
    EXPECT_EQ(reading.outline, QRect(398, 498, 34, 34));
    EXPECT_EQ(working.ink(398, 498), SheetRaster::Green);
}

// Type 45 appears with a list and without one. The "5" can be read without a list because such a
// box falls back on the ten digits.
INSTANTIATE_TEST_SUITE_P(Boxes, HandPrintBoxInSheet,
                         ::testing::Values(BoxCase{41, 'A', ""}, BoxCase{41, 'K', ""}, BoxCase{42, 'R', ""},
                                           BoxCase{43, '7', ""}, BoxCase{43, '3', ""}, BoxCase{44, 'N', ""},
                                           BoxCase{45, 'C', "A,B,C"}, BoxCase{45, '5', ""}),
                         [](const auto& info) {
                             return "type" + std::to_string(info.param.blockType) + "_" +
                                    info.param.character;
                         });

// Hand-printed digits in boxes of a scanned sheet: every digit in a clean
// box, with specks of dirt of one to three pixels beside it, and scanned with
// blur, noise and JPEG artefacts. Each row says how many of the ten digits
// must read back (the engine itself takes the scanned "0" for a quote mark).
TEST(HandPrintBox, digitsWithSpecksAndScanNoiseAreReadBack)
{
    TesseractRecognizer recognizer;
    FieldEngineUse use{false, HandPrintUse::General};
    ASSERT_TRUE(loadFieldEngines(recognizer, use).ok());
    FieldReadingSettings settings;
    settings.engines = use;
    const SheetFieldReader reader(&recognizer, nullptr);
    enum class Soiling
    {
        Clean,
        Specks,
        Scanned
    };
    const struct
    {
        Soiling soiling;
        const char* name;
        int mustRead;
    } rows[] = {
        {Soiling::Clean, "clean", 10}, {Soiling::Specks, "specks", 10}, {Soiling::Scanned, "scanned", 9}};
    for (const auto& row : rows) {
        int read = 0;
        QString misread;
        for (char digit = '0'; digit <= '9'; ++digit) {
            GreyImage page = ti::blank(100, 100);
            ti::paste(page, ti::handPrintBox(30, QLatin1Char(digit), ti::testFont(20, true), 200), 30, 30);
            // The specks lie inside the 30 pixel box (30 to 60 on the page) near its corners,
            // clear of the digit in the middle, so the reader has to drop them rather than cut
            // them off with the margin.
            if (row.soiling == Soiling::Specks) {
                ti::fill(page, 32, 32, 1, 1, 0);  // one pixel at the top left
                ti::fill(page, 56, 33, 2, 1, 20); // two at the top right
                ti::fill(page, 32, 55, 1, 3, 0);  // three at the bottom left
            }
            // The digit's character code is the seed, so each digit has its own noise.
            const GreyImage sheet =
                row.soiling == Soiling::Scanned ? ti::scanned(page, 6, 75, unsigned(digit)) : page;
            const FieldBlock b = block(QStringLiteral("9"), 43, 30, 30, 30, 30);
            const QString value = reader.read(b, sheet, nullptr, settings, {}).value;
            if (value == QString(QLatin1Char(digit)))
                ++read;
            else
                misread += QStringLiteral(" %1 as \"%2\"").arg(QLatin1Char(digit)).arg(value);
        }
        EXPECT_GE(read, row.mustRead) << row.name << ":" << misread.toStdString();
    }
}

TEST(HandPrintBox, aBlankBoxIsXXWithoutTheEngine)
{
    GreyImage sheet = sheetImage();
    ti::paste(sheet, ti::handPrintBox(30, QChar(), ti::testFont(20), 200), 400, 500);
    // A single dark pixel inside the box: the blank test must tolerate a little ink, or each speck
    // would cost an engine call and a false character.
    sheet.row(510)[410] = 0; // a speck of dirt
    ScriptedRecognizer recognizer;
    recognizer.code = 'Q';
    const SheetFieldReader reader(&recognizer, nullptr);
    FieldReadingSettings settings = allEngines();
    const FieldBlock b = block("9", 43, 400, 500, 30, 30);
    FieldReading reading = reader.read(b, sheet, nullptr, settings, {});
    EXPECT_TRUE(reading.blank);
    EXPECT_EQ(reading.value, "XX");
    EXPECT_EQ(recognizer.handPrintCalls, 0);
    // With the test off the box goes to the engine, and its "Q" is taken although type 43 is a
    // digits box: the answer is not checked against the box's type.
    settings.handPrintBlankThreshold = 0;
    EXPECT_EQ(reader.read(b, sheet, nullptr, settings, {}).value, "Q");
    EXPECT_EQ(recognizer.handPrintCalls, 1);
    // Not in use gives an empty value, which keeps "not read" apart from "read and blank", the
    // "XX" above. The call count stays at 1.
    settings.engines.handPrint = HandPrintUse::None;
    EXPECT_EQ(reader.read(b, sheet, nullptr, settings, {}).value, "");
    EXPECT_EQ(recognizer.handPrintCalls, 1);
}

TEST(HandPrintBox, codesModesAndListsReachTheEngine)
{
    GreyImage sheet = sheetImage();
    // A stroke well inside the box of 400 to 430 by 500 to 530, enough to pass the blank test.
    ti::fill(sheet, 408, 505, 8, 18, 0);
    ScriptedRecognizer recognizer;
    const SheetFieldReader reader(&recognizer, nullptr);
    FieldReadingSettings settings = allEngines();
    // Code 97 is "a" and comes out as a capital, 57 is "9". A code that is no letter or digit is
    // written as X and its number, so 10 gives "X10"; -1, no answer, gives "XX" like a blank box.
    const std::pair<int, const char*> codes[] = {
        {97, "A"}, {57, "9"}, {10, "X10"}, {200, "X200"}, {-1, "XX"}};
    for (const auto& [code, value] : codes) {
        recognizer.code = code;
        EXPECT_EQ(reader.read(block("9", 41, 400, 500, 30, 30), sheet, nullptr, settings, {}).value, value);
    }
    const std::pair<int, HandPrintMode> modes[] = {{41, HandPrintMode::Letters},
                                                   {42, HandPrintMode::LettersAndDigits},
                                                   {43, HandPrintMode::Digits},
                                                   {44, HandPrintMode::AnyCharacter},
                                                   {45, HandPrintMode::Listed}};
    for (const auto& [type, mode] : modes) {
        FieldBlock b = block("9", type, 400, 500, 30, 30);
        b.allowedCharacters = QStringLiteral("A,B,C");
        reader.read(b, sheet, nullptr, settings, {});
        EXPECT_EQ(recognizer.lastMode, mode) << type;
        // Every box here carries a list, but it is passed on for type 45 alone; the other types
        // must hand over an empty one.
        EXPECT_EQ(recognizer.lastAllowed, type == 45 ? QStringLiteral("A,B,C") : QString()) << type;
        // The numeric model overrides the box's type, so even a letters box (41) maps to digits.
        EXPECT_EQ(handPrintModeOf(type, HandPrintUse::Numeric), HandPrintMode::Digits);
    }
    reader.read(block("9", 45, 400, 500, 30, 30), sheet, nullptr, settings, {});
    EXPECT_EQ(recognizer.lastAllowed, "0,1,2,3,4,5,6,7,8,9") << "a box without a list";
    settings.engines.handPrint = HandPrintUse::Numeric;
    reader.read(block("9", 41, 400, 500, 30, 30), sheet, nullptr, settings, {});
    EXPECT_EQ(recognizer.lastMode, HandPrintMode::Digits) << "the numeric model reads every box as digits";
}

// ---- other blocks and the engines of a batch ------------------------------

TEST(FieldBlocks, pictureAndHeaderBlocksGiveNoValue)
{
    GreyImage sheet = sheetImage();
    // Ink fills the block and both engines have an answer ready, so an empty value can come only
    // from the block's type; 99 is a type the reader does not know.
    ti::fill(sheet, 100, 100, 200, 200, 0);
    ScriptedRecognizer recognizer;
    recognizer.line = QStringLiteral("X");
    ScriptedDecoder decoder;
    decoder.answer = QStringLiteral("Y");
    const SheetFieldReader reader(&recognizer, &decoder);
    for (int type : {blocktype::Picture, blocktype::Header, 99}) {
        const FieldReading reading =
            reader.read(block("P1", type, 100, 100, 200, 200), sheet, nullptr, allEngines(), {});
        EXPECT_EQ(reading.value, "");
        EXPECT_TRUE(reading.outline.isNull());
    }
    // One sum for three counters: as none can go below 0, a total of 0 means that no engine was
    // asked.
    EXPECT_EQ(recognizer.printedCalls + recognizer.handPrintCalls + decoder.calls, 0);
    EXPECT_TRUE(isFieldBlockType(5));
    EXPECT_TRUE(isFieldBlockType(45));
    EXPECT_FALSE(isFieldBlockType(3));
}

TEST(FieldEngines, aMissingModelFolderIsReportedOnceAndTheOtherBlocksAreStillRead)
{
    QTemporaryDir empty;
    // The folder named here is never made, so both the printed and the numeric model fail to load.
    TesseractRecognizer recognizer(empty.filePath(QStringLiteral("tessdata")));
    FieldEngineUse use{true, HandPrintUse::Numeric};
    const Status loaded = loadFieldEngines(recognizer, use);
    ASSERT_FALSE(loaded.ok());
    // One status covers both models and names the folder and the setting that points to it, so a
    // user can put it right.
    EXPECT_TRUE(loaded.error().description.contains(empty.filePath(QStringLiteral("tessdata"))));
    EXPECT_TRUE(loaded.error().description.contains(QString::fromLatin1(OcrModelFolderSetting)));
    // What could not be loaded is switched off in the caller's own struct; reading goes on with
    // what is left.
    EXPECT_FALSE(use.printedText);
    EXPECT_EQ(use.handPrint, HandPrintUse::None);

    GreyImage sheet = sheetImage();
    ti::paste(sheet, ti::text(QStringLiteral("AB12"), ti::testFont(18)), 105, 105);
    const GreyImage symbol = ti::barcode(ti::Symbology::Code39, "STILL1", 2, 50);
    ti::paste(sheet, symbol, 110, 310);
    const ZXingBarcodeDecoder decoder;
    const SheetFieldReader reader(&recognizer, &decoder);
    FieldReadingSettings settings;
    // Uses the struct as the load left it. The printed field is empty because its engine is off,
    // while the barcode needs no model and is still read.
    settings.engines = use;
    EXPECT_EQ(reader.read(block("5", blocktype::PrintedText, 100, 100, 200, 40), sheet, nullptr, settings, {})
                  .value,
              "");
    EXPECT_EQ(reader
                  .read(block("6", blocktype::Barcode, 100, 300, symbol.width + 20, 70), sheet, nullptr,
                        settings, {})
                  .value,
              "STILL1");
}

TEST(FieldEngines, loadedModelsStayUntilTheNeedChanges)
{
    TesseractRecognizer recognizer;
    FieldEngineUse use{false, HandPrintUse::Numeric};
    ASSERT_TRUE(loadFieldEngines(recognizer, use).ok());
    EXPECT_EQ(recognizer.handPrintModel(), HandPrintModel::Numeric);
    EXPECT_FALSE(recognizer.printedTextLoaded());
    // Changes both needs at once: the numeric hand-print model has to give way to the general one,
    // and the printed-text model, not loaded so far, has to be added.
    use = {true, HandPrintUse::General};
    ASSERT_TRUE(loadFieldEngines(recognizer, use).ok());
    EXPECT_EQ(recognizer.handPrintModel(), HandPrintModel::General);
    EXPECT_TRUE(recognizer.printedTextLoaded());
    // Must release both models, whichever load brought them in.
    freeFieldEngines(recognizer);
    EXPECT_FALSE(recognizer.handPrintModel().has_value());
    EXPECT_FALSE(recognizer.printedTextLoaded());
}

} // namespace
