/*
 * Exports scanned sheet images as JPEG files and checks which ones are written, under what names,
 * and at what size, depth and resolution. Each test writes BMP sheets into an "in" folder where it
 * needs them, describes them with a results recordset and a reads recordset, and calls
 * exportSheetImages with "out" as the target. The results give the identifiers and their order;
 * the reads tell in which folder, and under which test or layout, an identifier's image is found.
 * The tests then compare the returned summary, the folder listing or the progress steps.
 */
#include "export/SheetImageExport.h"

#include "ExportTestSupport.h"

#include "platform/image/Picture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

// A BMP of the given size and depth (a grey palette below 24 bits) with
// some ink on it, at `dpi` (0: none stated).
void writeSheet(const QString& path, int width, int height, int bpp, int dpi)
{
    // Starts all white; the loop below then darkens the left half of every second row.
    GreyImage grey{width, height, 0,
                   std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 255)};
    for (int y = 0; y < height; y += 2)
        std::fill_n(grey.row(y), width / 2, std::uint8_t(0x5A));
    // The ink value 0x5A is 90, below the threshold of 128, so it stays apart from the white in
    // the one-bit image too.
    Picture picture = bpp == 1   ? Picture::oneBitFromGrey(grey, 128)
                      : bpp == 8 ? Picture::fromGrey(grey)
                                 : Picture::fromGrey(grey).toBits(bpp);
    // ASSERT leaves this helper only; the calling test goes on, with the failure recorded.
    ASSERT_EQ(picture.bitsPerPixel(), bpp);
    picture.setDpi(dpi);
    ASSERT_TRUE(picture.save(path, PictureEncoding::bmp()).ok());
}

// The zeros stay when a file cannot be loaded, so a missing or broken JPEG fails the size checks
// instead of stopping the test.
struct JpegFacts
{
    std::optional<PictureFormat> format;
    int width = 0, height = 0, bpp = 0;
    int dpi = 0;
};

JpegFacts factsOf(const QString& path)
{
    JpegFacts facts;
    facts.format = Picture::formatOfFile(path);
    const auto picture = Picture::load(path);
    if (!picture) return facts;
    facts.width = picture->width();
    facts.height = picture->height();
    facts.bpp = picture->bitsPerPixel();
    facts.dpi = picture->dpi();
    return facts;
}

const QList<RecordsetField> ResultColumns{{"STID", FieldType::VarWChar, 20, true},
                                          {"TOTR", FieldType::Double, 8, true}};
// The order must match the values readRow lists: identifier, image file, test, layout.
const QList<RecordsetField> ReadColumns{{"FRMID", FieldType::VarWChar, 20, true},
                                        {"FILENM", FieldType::VarWChar, 255, true},
                                        {"C1N", FieldType::VarWChar, 20, true},
                                        {"SHEETID", FieldType::VarWChar, 20, true}};

class SheetImageExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sheets and exports have separate folders, so a listing of "out" shows exported files
        // alone.
        ASSERT_TRUE(QDir(scans.path()).mkpath("in"));
        ASSERT_TRUE(QDir(scans.path()).mkpath("out"));
        in = scans.filePath("in") + "/";
        // Both paths end in a slash because the tests append file names to them directly.
        out = scans.filePath("out") + "/";
    }
    // A read row of test 12 on layout 231001 whose image was read as scan.bmp.
    QVariantList readRow(const QString& id) { return {id, in + "scan.bmp", "12", "231001"}; }

    QTemporaryDir scans;
    QString in, out;
    NoProgress none;
};

} // namespace

TEST_F(SheetImageExportTest, SheetsAreRescaledToOneHundredDpiAndBroughtToAJpegDepth)
{
    // 2480 * 100 / 300 = 826.7, rounded to 827; the height goes from 30 to 10.
    writeSheet(in + "12_A.bmp", 2480, 30, 24, 300);   // 827 wide at 100 dpi
    writeSheet(in + "12_B.bmp", 200, 40, 1, 100);     // one-bit: 8-bit grey
    writeSheet(in + "12_C.bmp", 300, 50, 24, 0);      // no resolution: own size
    writeSheet(in + "231001_D.bmp", 90, 20, 24, 100); // found only under the sheet's name
    writeSheet(in + "12_E.bmp", 600, 60, 4, 200);     // four-bit at 200 dpi
    // This file is there but cannot be decoded, so its sheet must count as failed.
    writeFileBytes(in + "12_F.bmp", "BM not really an image");
    writeSheet(in + "12_G.bmp", 300, 30, 1, 300); // one-bit at 300 dpi

    const Recordset results = exportTable(
        ResultColumns,
        {{"A", 90.0}, {"B", 80.0}, {"C", 70.0}, {"D", 60.0}, {"E", 50.0}, {"F", 40.0}, {"G", 30.0}});
    // The rows name scan.bmp, which is not on disk. Its folder is what matters: the sheet is found
    // there as the test or the layout, an underscore and the identifier.
    const Recordset reads = exportTable(ReadColumns, {readRow("A"), readRow("B"), readRow("C"), readRow("D"),
                                                      readRow("E"), readRow("F"), readRow("G")});
    // The options are the identifier column, the sort order, the top count (0 takes all) and the
    // target folder.
    const SheetImageSummary summary = exportSheetImages(results, reads, {"STID", "TOTR DESC", 0, out}, none);
    // Seven identifiers are visited: six are written and F fails without stopping G after it.
    EXPECT_EQ(summary.visited, 7);
    EXPECT_EQ(summary.written.size(), 6);
    EXPECT_EQ(summary.failed.size(), 1) << summary.failed.join('\n').toStdString();
    EXPECT_EQ(folderEntries(out),
              (QStringList{"12_A.jpg", "12_B.jpg", "12_C.jpg", "12_E.jpg", "12_G.jpg", "231001_D.jpg"}));

    // Sheets are brought down to 100 dpi: E goes from 600x60 at 200 dpi to 300x30, G from 300x30
    // at 300 dpi to 100x10. One-bit images come out as 8-bit grey, the four-bit one as 24-bit.
    struct Expected
    {
        const char* file;
        int width, height, bpp;
        int dpi;
    } expected[] = {
        {"12_A.jpg", 827, 10, 24, 100},    {"12_B.jpg", 200, 40, 8, 100},  {"12_C.jpg", 300, 50, 24, 0},
        {"231001_D.jpg", 90, 20, 24, 100}, {"12_E.jpg", 300, 30, 24, 100}, {"12_G.jpg", 100, 10, 8, 100},
    };
    for (const Expected& e : expected) {
        const JpegFacts facts = factsOf(out + e.file);
        EXPECT_EQ(facts.format, PictureFormat::Jpeg) << e.file;
        EXPECT_EQ(facts.width, e.width) << e.file;
        EXPECT_EQ(facts.height, e.height) << e.file;
        EXPECT_EQ(facts.bpp, e.bpp) << e.file;
        // C's source states no resolution, so there is no value to hold its JPEG to.
        if (e.dpi) {
            EXPECT_EQ(facts.dpi, e.dpi) << e.file;
        }
    }
}

TEST_F(SheetImageExportTest, RepeatedIdentifiersCountOnceAndTheTopCountVisitsIdentifiers)
{
    // Identifiers 1 and 2 have read rows but no image on disk; they still use up places in the top
    // count.
    writeSheet(in + "12_3.bmp", 50, 10, 24, 100);
    writeSheet(in + "12_9.bmp", 50, 10, 24, 100);
    // Best first: 1 (twice, one image export), 2, 3, then 9 which the top three never reach.
    const Recordset results =
        exportTable(ResultColumns, {{"9", 10.0}, {"2", 80.0}, {"1", 90.0}, {"3", 70.0}, {"1", 90.0}});
    const Recordset reads =
        exportTable(ReadColumns, {readRow("1"), readRow("2"), readRow("3"), readRow("9")});

    const SheetImageSummary top3 = exportSheetImages(results, reads, {"STID", "TOTR DESC", 3, out}, none);
    // The visits are 1, 2 and 3. Were the repeated 1 counted twice, the count would be used up at
    // 2 and 12_3.jpg would be missing.
    EXPECT_EQ(top3.visited, 3);
    EXPECT_EQ(folderEntries(out), QStringList{"12_3.jpg"});

    const SheetImageSummary all = exportSheetImages(results, reads, {"STID", "TOTR DESC", 0, out}, none);
    // Five rows hold four different identifiers.
    EXPECT_EQ(all.visited, 4);
    EXPECT_EQ(folderEntries(out), (QStringList{"12_3.jpg", "12_9.jpg"}));

    const SheetImageSummary none0 =
        exportSheetImages(exportTable(ResultColumns, {}), reads, {"STID", "TOTR DESC", 0, out}, none);
    EXPECT_EQ(none0.visited, 0);

    // An identifier without a read row, and one whose read row names no
    // file, export nothing but count towards the top two: 3 is not reached.
    QDir(out).removeRecursively();
    // The folder was removed with the earlier exports and must exist again, or the listing below
    // would prove nothing.
    ASSERT_TRUE(QDir().mkpath(out));
    const Recordset unread = exportTable(ResultColumns, {{"7", 99.0}, {"8", 98.0}, {"3", 70.0}});
    // 7 has no row here at all, and 8 has one whose file name is null.
    const Recordset nameless = exportTable(ReadColumns, {{"8", QVariant(), "12", "231001"}, readRow("3")});
    const SheetImageSummary twoUnread =
        exportSheetImages(unread, nameless, {"STID", "TOTR DESC", 2, out}, none);
    EXPECT_EQ(twoUnread.visited, 2);
    EXPECT_EQ(folderEntries(out), QStringList());
    // One more place is enough to reach 3, the first of them with an image.
    const SheetImageSummary threeUnread =
        exportSheetImages(unread, nameless, {"STID", "TOTR DESC", 3, out}, none);
    EXPECT_EQ(threeUnread.visited, 3);
    EXPECT_EQ(folderEntries(out), QStringList{"12_3.jpg"});
}

// The bar runs over the rows plus one, from 0, one step after each row
// (a repeated identifier too); the row that reaches the top count stops the
// work before its step.
TEST_F(SheetImageExportTest, TheBarStepsAfterEachRowOverTheRowsPlusOne)
{
    struct Steps : ProgressObserver
    {
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList seen;
    };
    // Four rows give a total of 5. No sheets are written to disk here: the steps must come even
    // when no image is found.
    const Recordset results =
        exportTable(ResultColumns, {{"1", 90.0}, {"1", 90.0}, {"2", 80.0}, {"3", 70.0}});
    const Recordset reads = exportTable(ReadColumns, {readRow("1"), readRow("2"), readRow("3")});
    const struct
    {
        // With a top count of 2 the repeated 1 still makes its step, giving 2/5; the row of
        // identifier 2 then reaches the count, and 3/5 is not reported.
        int top;
        QStringList steps;
    } cases[] = {{0, {"0/5", "1/5", "2/5", "3/5", "4/5"}}, {2, {"0/5", "1/5", "2/5"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        Steps steps;
        exportSheetImages(results, reads, {"STID", "TOTR DESC", c.top, out}, steps);
        EXPECT_EQ(steps.seen, c.steps);
    }
}

TEST_F(SheetImageExportTest, IdentifiersCannotLeadOutOfTheFolder)
{
    // The sheet is stored without the "../" of its identifier, so finding it shows that the path
    // part is dropped for reading as well as for writing.
    writeSheet(in + "12_x.bmp", 50, 10, 24, 100);
    const Recordset results = exportTable(ResultColumns, {{"../x", 1.0}});
    const Recordset reads = exportTable(ReadColumns, {readRow("../x")});
    const SheetImageSummary summary = exportSheetImages(results, reads, {"STID", "TOTR DESC", 0, out}, none);
    EXPECT_EQ(summary.written, QStringList{out + "12_x.jpg"});
    // A file written through "../" would appear here, beside the two folders.
    EXPECT_EQ(folderEntries(scans.path()), (QStringList{"in", "out"}));
}
