/*
 * Checks the two readers that turn a template row into a block's value. The first half marks
 * bubbles on a drawn sheet, has readAlphanumericGrid read them and looks at the text, the ink left
 * on the raster and the tallies. The second half puts a barcode or writing on a grey image and
 * follows it through SheetFieldBlockReader to a value, a failure carried with an empty value, or
 * an error that ends the sheet. Both take a BlockReadContext made from the Sheet, so marks,
 * settings and grey image are set before the context is asked for; character fields also need
 * setBatch first.
 */
#include "recognition/fields/SheetFieldBlockReader.h"
#include "recognition/fields/AlphanumericGrid.h"

#include "platform/barcode/ZXingBarcodeDecoder.h"

#include "../BubbleGridSheet.h"
#include "TestImages.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::fields;
namespace ti = vendrel::testimages;

namespace {

// The sheet of the field-block tests: 500 layout pixels between the marks,
// threshold 30 with a probable band from 15.
struct Sheet : vendrel::testing::BubbleGridSheet
{
    Sheet() : BubbleGridSheet(500)
    {
        settings.responseThreshold = 30;
        settings.probableThreshold = 15;
    }

    // Makes its own context at the moment of the read, so a test calls it after the marks and
    // settings are in place and then looks up paint and counts in the sheet's own raster and
    // tallies.
    BlockReadResult readGrid(const TemplateRow& r)
    {
        BlockReadContext ctx = context();
        return readAlphanumericGrid(ctx, r);
    }
};

TEST(AlphanumericSymbol, byRow)
{
    // Rows count from 1: 1 to 26 are the letters, 27 to 36 the digits (the digit is the row less
    // 27, so row 36 is "9") and 37 to 42 the signs. Rows 0 and 43 lie just outside and must give
    // an empty string, which the grid reader relies on to end a column.
    const std::pair<int, const char*> cases[] = {{1, "A"},  {26, "Z"}, {27, "0"}, {36, "9"},
                                                 {37, "."}, {38, "-"}, {39, "_"}, {40, "@"},
                                                 {41, ","}, {42, "/"}, {43, ""},  {0, ""}};
    for (const auto& [row, symbol] : cases)
        EXPECT_EQ(alphanumericSymbol(row), QString::fromLatin1(symbol)) << row;
}

TEST(AlphanumericGrid, oneCharacterPerColumnWithBlankColumnsAsSpacesInside)
{
    // Columns 1, 4 and 7 stay unmarked. Taken as spaces they make " A0 /. ", and trimming the two
    // ends leaves "A0 /.", so the inner blank still holds its place.
    Sheet s;
    s.mark(2, 1);  // A
    s.mark(3, 27); // 0
    s.mark(5, 42); // /
    s.mark(6, 37); // .
    const BlockReadResult r = s.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 7, 43));
    EXPECT_EQ(r.value, "A0 /.") << "blank first and last columns are dropped, the inner one is a space";
    EXPECT_FALSE(r.multiple);
    EXPECT_EQ(s.raster.ink(Sheet::centre(2), Sheet::centre(1)), SheetRaster::Green);
}

TEST(AlphanumericGrid, anOrdinaryBlockTakesTheUpperMarkAndARowWithoutSymbolEndsTheColumn)
{
    Sheet s;
    s.mark(1, 3);  // C
    s.mark(1, 5);  // E below it: never seen
    s.mark(2, 4);  // D
    s.mark(2, 43); // below the D: never seen
    s.mark(3, 44); // a row without symbol: the column reads as blank
    s.mark(4, 2);  // B
    const BlockReadResult r = s.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 4, 44));
    // Columns 1 to 4 give C, D, a blank and B. The mark in row 44 ends column 3 without a
    // character but not the block, or the B would be missing.
    EXPECT_EQ(r.value, "CD B");
    EXPECT_FALSE(r.multiple);
    EXPECT_EQ(s.raster.ink(Sheet::centre(1), Sheet::centre(5)), SheetRaster::Black) << "not sampled";
}

TEST(AlphanumericGrid, aDoubleMarkBlockReadsEveryMarkAndIsMultiple)
{
    Sheet s;
    // Listing the block's id is what lets a column give more than one character; in an ordinary
    // block the A would end column 1 and the B below it would not be looked at.
    s.doubleMarkBlocks << QStringLiteral("12");
    s.mark(1, 1);
    s.mark(1, 2);
    s.mark(2, 3);
    BlockReadResult r = s.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 2, 5));
    EXPECT_EQ(r.value, "ABC");
    EXPECT_TRUE(r.multiple);
    // Counted at the second mark of column 1 and again at the mark of column
    // 2: once multiple, every later mark of the block counts.
    EXPECT_EQ(s.tallies.multipleCount, 2);

    Sheet tagged;
    tagged.doubleMarkBlocks << QStringLiteral("12");
    // At 4 the block is tagged: column 1 gives A and B, column 2 is blank and trimmed away, and
    // the "#" follows the letters.
    tagged.settings.multipleSort = 4;
    tagged.mark(1, 1);
    tagged.mark(1, 2);
    EXPECT_EQ(tagged.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 2, 5)).value, "AB#");

    Sheet stops;
    stops.doubleMarkBlocks << QStringLiteral("12");
    // At 1 in Auto mode the double mark stops the sheet. The first sheet above keeps the mode of
    // the fixture and is read to its end.
    stops.settings.multipleSort = 1;
    stops.mode = ReadMode::Auto;
    stops.mark(1, 1);
    stops.mark(1, 2);
    r = stops.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 2, 5));
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.stopText, BlockStopText::MultipleMarked);

    // The block id "Info" is exempt: with the same marks and settings that stopped the sheet
    // before, the read goes on, keeps both letters and counts no double mark.
    Sheet identifier;
    identifier.doubleMarkBlocks << QStringLiteral("Info");
    identifier.settings.multipleSort = 1;
    identifier.mode = ReadMode::Auto;
    identifier.mark(1, 1);
    identifier.mark(1, 2);
    r = identifier.readGrid(Sheet::row("Info", BlockType::AlphaNumeric, 1, 5));
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.value, "AB");
    EXPECT_EQ(identifier.tallies.multipleCount, 0);
}

TEST(AlphanumericGrid, probableBubblesAreTaggedOrStopTheSheet)
{
    Sheet tagged;
    tagged.settings.probableSort = 4;
    tagged.probable(2, 2);
    tagged.mark(3, 1);
    // Column 1 is blank and trimmed. Column 2 gives the tag and, having no real mark, its blank as
    // well, which is the space before the A of column 3.
    EXPECT_EQ(tagged.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 3, 3)).value, "# A");
    EXPECT_EQ(tagged.tallies.probableCount, 1);

    Sheet stops;
    // The setting stops the sheet because the mode is Auto; in the table test below the same 1
    // without Auto mode counts the bubble and reads on.
    stops.settings.probableSort = 1;
    stops.mode = ReadMode::Auto;
    stops.probable(1, 1);
    const BlockReadResult r = stops.readGrid(Sheet::row("12", BlockType::AlphaNumeric, 3, 3));
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.stopText, BlockStopText::ProbableMarked);
}

// What a grid paints and counts for a probable bubble, by setting 64: tagged,
// "#" and no paint; counted, a magenta outline; otherwise a red hatch. A
// bubble darker than the upper limit is a probable one here; faint bubbles
// are hatched yellow only with the indicators at 2.
TEST(AlphanumericGrid, probableAndFaintBubblesArePaintedBySettingTable)
{
    // An upper limit of 0 is no limit, since the full mark still reads as B with it. At 90 the
    // full mark lies above the limit and turns into a second probable bubble: the value is empty
    // and the count is 2 rather than 1.
    struct Case
    {
        const char* what;
        const char* block;
        int indicators, probableSort, upper;
        const char* value;
        // Ink expected at the marked bubble of column 1, the probable one of column 2 and an
        // untouched one in column 3.
        SheetRaster::Ink markCorner, probableCorner, faintCorner;
        int probableCount;
    } cases[] = {
        {"tagged", "12", 1, 4, 0, "B#", SheetRaster::Green, SheetRaster::White, SheetRaster::White, 1},
        {"counted", "12", 1, 1, 0, "B", SheetRaster::Green, SheetRaster::Magenta, SheetRaster::White, 1},
        {"not sorted: shown", "12", 1, 0, 0, "B", SheetRaster::Green, SheetRaster::Red, SheetRaster::White,
         0},
        {"diagnostic", "12", 2, 0, 0, "B", SheetRaster::Green, SheetRaster::Red, SheetRaster::Yellow, 0},
        {"above the upper limit: probable", "12", 1, 1, 90, "", SheetRaster::Magenta, SheetRaster::Magenta,
         SheetRaster::White, 2},
        {"the candidate identifier is never tagged", "Info", 1, 4, 0, "B", SheetRaster::Green,
         SheetRaster::Red, SheetRaster::White, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet s;
        s.settings.upperThreshold = c.upper;
        s.settings.indicators = c.indicators;
        s.settings.probableSort = c.probableSort;
        s.mark(1, 2);     // B
        s.probable(2, 3); // column 2
        const BlockReadResult r = s.readGrid(Sheet::row(c.block, BlockType::AlphaNumeric, 3, 5));
        EXPECT_EQ(r.value, QString::fromLatin1(c.value));
        EXPECT_FALSE(r.stopped);
        // The ink is taken 4 pixels up and left of the centre because an outline or a hatch need
        // not cover the centre itself.
        EXPECT_EQ(s.raster.ink(Sheet::centre(1) - 4, Sheet::centre(2) - 4), c.markCorner);
        EXPECT_EQ(s.raster.ink(Sheet::centre(2) - 4, Sheet::centre(3) - 4), c.probableCorner);
        EXPECT_EQ(s.raster.ink(Sheet::centre(3) - 4, Sheet::centre(1) - 4), c.faintCorner);
        EXPECT_EQ(s.tallies.probableCount, c.probableCount);
    }
}

// While a skew note waits: the mark that ends a column of an ordinary block
// is not tallied (the column ends before its tallies); in a double-mark
// block every mark is.
TEST(AlphanumericGrid, thresholdTalliesWhileASkewNoteWaitsTable)
{
    // The counters are steps below the threshold of 30. A full mark reaches all three; the bubble
    // at 20 % is 10 short of the threshold and so reaches just near10Count.
    struct Case
    {
        const char* what;
        bool doubleMark, marked, probable;
        int near, near5, near10;
    } cases[] = {
        {"ordinary block, one mark", false, true, false, 0, 0, 0},
        {"double-mark block, one mark", true, true, false, 1, 1, 1},
        {"a bubble at 20 %", false, false, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet s;
        if (c.doubleMark) s.doubleMarkBlocks << QStringLiteral("12");
        if (c.marked) s.mark(1, 2);
        if (c.probable) s.probable(2, 2);
        // readGrid would make a context of its own, so the waiting skew note has to be set on one
        // made here and handed to the reader directly.
        BlockReadContext ctx = s.context();
        ctx.skewNotePending = true;
        readAlphanumericGrid(ctx, Sheet::row("12", BlockType::AlphaNumeric, 2, 4));
        EXPECT_EQ(s.tallies.nearCount, c.near);
        EXPECT_EQ(s.tallies.near5Count, c.near5);
        EXPECT_EQ(s.tallies.near10Count, c.near10);
    }
}

// ---- the sheet reader's field blocks --------------------------------------

FieldContext fieldContext(BlockReadContext& ctx, const AllowedCharacters* allowed, const QString& formId = {})
{
    // The form id is empty unless a test gives one; with "1001" it becomes the first part of the
    // kept picture's name, as in 1001-15.jpg.
    return FieldContext{ctx, allowed, QStringLiteral("scan1.tif"), formId, 0};
}

TEST(SheetFieldBlockReader, readsBarcodesFromTheGreySheetAndOutlinesThem)
{
    Sheet s;
    GreyImage grey = ti::blank(600, 600);
    const GreyImage symbol = ti::barcode(ti::Symbology::Code128, "12/34", 2, 50);
    ti::paste(grey, symbol, 130, 130); // the block starts at (120, 120)
    const ZXingBarcodeDecoder decoder;
    SheetFieldBlockReader reader(nullptr, &decoder);
    s.grey = &grey;
    BlockReadContext ctx = s.context();
    // The box is given in dots of 1/300 inch counted from the marks, which puts 300 at pixel 300 /
    // 3 + 20 = 120. The symbol pasted at 130 thus has 10 pixels of paper on each side. Being the
    // "Info" block, it loses the "/" from its text.
    TemplateRow row = Sheet::row("Info", BlockType::Barcode, 0, 0);
    row.boxX = 300;
    row.boxY = 300;
    row.hor = (symbol.width + 20) * 3;
    row.ver = 70 * 3;
    const Result<BlockReadResult> read = reader.readField(row, s.raster, fieldContext(ctx, nullptr));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->value, "1234");
    EXPECT_EQ(s.raster.ink(122, 122), SheetRaster::Blue);
    EXPECT_FALSE(read->failure);

    s.grey = nullptr;
    // A new context is made after the grey image is taken away; the reader and the row are the
    // same, so the empty value comes from the missing image alone.
    BlockReadContext withoutGrey = s.context();
    EXPECT_EQ(reader.readField(row, s.raster, fieldContext(withoutGrey, nullptr))->value, "")
        << "without the grey image no field is read";
}

// A decoder that breaks on every try.
class BrokenDecoder : public BarcodeDecoder
{
public:
    Result<QString> decode(const GreyImage&, const BarcodeOptions&) const override
    {
        // An error differs from an empty text, which means that no barcode was found; the odd
        // number and wording let the test recognise this very error in the field's failure.
        return Error(-7, QStringLiteral("the decoder broke"));
    }
};

// The failure does not end the sheet: the field reads empty and the sheet
// reader is handed the failure with its error-log tag.
TEST(SheetFieldBlockReader, aBarcodeTheDecoderBreaksOnReadsEmptyAndCarriesItsFailure)
{
    Sheet s;
    GreyImage grey = ti::blank(600, 600);
    const BrokenDecoder decoder;
    SheetFieldBlockReader reader(nullptr, &decoder);
    s.grey = &grey;
    BlockReadContext ctx = s.context();
    // The block is 200 by 70 pixels and lies wholly on the page, so the read gets as far as the
    // decoder.
    TemplateRow row = Sheet::row("12", BlockType::Barcode, 0, 0);
    row.boxX = 300;
    row.boxY = 300;
    row.hor = 600;
    row.ver = 210;
    const Result<BlockReadResult> read = reader.readField(row, s.raster, fieldContext(ctx, nullptr));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->value, "");
    ASSERT_TRUE(read->failure);
    EXPECT_EQ(read->failure->number, -7);
    EXPECT_EQ(read->failure->description, "the decoder broke");
    EXPECT_EQ(read->failureTag, "MBC-READBC");
}

// Says that both models are loaded, so the reader goes ahead without an OCR engine. Its answers
// need cleaning, which shows the reader's part: "AB 12" must lose its space and "b" must become a
// capital.
class ListingRecognizer : public CharacterRecognizer
{
public:
    QString allowed;
    Status loadPrintedText() override { return {}; }
    bool printedTextLoaded() const override { return true; }
    void freePrintedText() override {}
    QString readPrintedLine(const GreyImage&) override { return QStringLiteral("AB 12"); }
    Status loadHandPrint(HandPrintModel) override { return {}; }
    std::optional<HandPrintModel> handPrintModel() const override { return HandPrintModel::General; }
    void freeHandPrint() override {}
    int readHandPrintedCharacter(const GreyImage&, HandPrintMode, const QString& list) override
    {
        allowed = list;
        return 'b';
    }
};

TEST(SheetFieldBlockReader, characterFieldsUseTheBatchEnginesListsAndPhotoFolder)
{
    Sheet s;
    GreyImage grey = ti::blank(600, 600);
    ti::fill(grey, 125, 125, 12, 16, 0); // something written in the box at (120, 120)
    ti::fill(grey, 230, 125, 60, 12, 0); // and in the printed field at (220, 120)
    ListingRecognizer recognizer;
    SheetFieldBlockReader reader(&recognizer, nullptr);
    s.grey = &grey;
    QTemporaryDir dataFolder;
    reader.setBatch(FieldEngineUse{true, HandPrintUse::General}, dataFolder.path());
    AllowedCharacters lists;
    // The list is filed under block id 15, the id of the box read next; it has to arrive at the
    // recognizer unchanged.
    lists.set(7, QStringLiteral("15"), QStringLiteral("A,B,C"));
    BlockReadContext ctx = s.context();

    TemplateRow box = Sheet::row("15", BlockType::IcrCustom, 0, 0);
    box.boxX = box.boxY = 300;
    box.hor = box.ver = 90;
    Result<BlockReadResult> read =
        reader.readField(box, s.raster, fieldContext(ctx, &lists, QStringLiteral("1001")));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->value, "B");
    EXPECT_TRUE(read->characterField);
    EXPECT_EQ(recognizer.allowed, "A,B,C");
    EXPECT_TRUE(QFile::exists(dataFolder.filePath(QStringLiteral("FRMPHOTO/1001-15.jpg"))));
    // The kept picture is a 24-bit JPEG at the working resolution.
    const QImage kept(dataFolder.filePath(QStringLiteral("FRMPHOTO/1001-15.jpg")));
    EXPECT_EQ(kept.format(), QImage::Format_RGB32);
    EXPECT_EQ(qRound(kept.dotsPerMeterX() * 0.0254), qRound(s.settings.scale() * 100));
    // A hand-print box is outlined 2 pixels outside its edge (120 - 2 = 118), while a barcode
    // block is outlined 2 pixels inside.
    EXPECT_EQ(s.raster.ink(118, 118), SheetRaster::Green);

    TemplateRow printed = Sheet::row("16", BlockType::Ocr, 0, 0);
    printed.boxX = 600;
    printed.boxY = 300;
    printed.hor = 300;
    printed.ver = 90;
    read = reader.readField(printed, s.raster, fieldContext(ctx, &lists, QStringLiteral("1001")));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->value, "AB12");
    EXPECT_EQ(reader.lastCharacterValue(), "AB12");

    // With no engine in use even the box with writing in it gives an empty value, not the "XX" of
    // a blank box.
    reader.setBatch(FieldEngineUse{}, dataFolder.path());
    EXPECT_FALSE(reader.readField(printed, s.raster, fieldContext(ctx, &lists))->characterField)
        << "no engine, nothing read to show";
    EXPECT_EQ(reader.readField(printed, s.raster, fieldContext(ctx, &lists))->value, "");
    EXPECT_EQ(reader.readField(box, s.raster, fieldContext(ctx, &lists))->value, "");

    // A photo folder that cannot be made fails the sheet.
    QFile blocker(dataFolder.filePath(QStringLiteral("taken/FRMPHOTO")));
    // The parent folder must exist before the blocking file can be opened in it. That file then
    // holds the name FRMPHOTO, so no folder of that name can be made.
    QDir().mkpath(dataFolder.filePath(QStringLiteral("taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    reader.setBatch(FieldEngineUse{true, HandPrintUse::General},
                    dataFolder.filePath(QStringLiteral("taken")));
    // Here the result itself is an error, unlike a broken decoder, whose failure travels inside a
    // good result and lets the sheet go on.
    EXPECT_FALSE(reader.readField(printed, s.raster, fieldContext(ctx, &lists)).ok());
}

TEST(SheetFieldBlockReader, pictureAndHeaderBlocksAndOtherTypesGiveNoValue)
{
    Sheet s;
    // The page is black all over, so a block wrongly handed to the recognizer would not pass for
    // blank and would come back as "AB12" or "B".
    GreyImage grey = ti::blank(600, 600, 100, 0);
    ListingRecognizer recognizer;
    SheetFieldBlockReader reader(&recognizer, nullptr);
    s.grey = &grey;
    reader.setBatch(FieldEngineUse{true, HandPrintUse::General}, {});
    BlockReadContext ctx = s.context();
    for (int type : {BlockType::Picture, BlockType::Header, 99}) {
        TemplateRow row = Sheet::row("P1", type, 300, 300);
        const Result<BlockReadResult> read = reader.readField(row, s.raster, fieldContext(ctx, nullptr));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->value, "");
    }
}

} // namespace
