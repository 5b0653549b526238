// Generated 300-dpi sheets written as the scanner would (grey JPEG, CCITT G4
// TIFF), loaded by the image layer at the working resolution and read.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

// Marks on `d` a random answer (or none) to each of 200 questions, the
// candidate's digits and test 4; what the sheet then reads.
std::map<QString, QString> markAnswers(SheetDrawing& d, std::mt19937& rng, const char* candidate)
{
    // The map holds what the reader should return for each block: questions under their number as
    // text, the two number blocks under their names. A blank question is kept with an empty
    // string, so a bubble read there by mistake shows as a difference.
    std::map<QString, QString> expected;
    for (int q = 1; q <= 200; ++q) {
        // The remainder runs from 0 to 5: 0 draws no mark, 1 to 5 fill A to E, so 3 is expected as
        // 'A' + 3 - 1, which is C. One number is taken per question, blank or not.
        const int option = int(rng() % 6); // 0 blank
        if (option > 0) d.marks.push_back({q, option, 1, 40, 1.0});
        expected[QString::number(q)] = option ? QString(QChar('A' + option - 1)) : QString();
    }
    // Each character must be a digit, one per column of block 201, which has eight. Its rows run
    // from 1 to 9 and then 0, so the 0 in 73019264 fills column 3, row 10.
    for (int col = 0; candidate[col]; ++col) {
        const int digit = candidate[col] - '0';
        d.marks.push_back({201, col + 1, digit == 0 ? 10 : digit, 40, 1.0});
    }
    expected[QStringLiteral("Info")] = QString::fromLatin1(candidate);
    // Column 1 of this two-column block stays empty, and the value is still expected as a bare 4.
    d.marks.push_back({202, 2, 4, 40, 1.0});
    expected[QStringLiteral("Info1")] = QStringLiteral("4");
    return expected;
}

} // namespace

// Each case draws one sheet and saves it in both formats, so a failure under one file name alone
// points to that format and not to the drawing.
TEST(SheetFiles, JpegAndG4ThroughTheImageLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestLayout layout = answerSheetLayout(200);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    const std::vector<TemplateRow> rows = tmpl->rowsOfPage(layout.sheet.sheetId);

    struct Case
    {
        // Rotation is in degrees, the shifts in millimetres, the scale a factor; workingDpi is the
        // resolution the 300-dpi files are brought down to before reading.
        double rotation, shiftX, shiftY, scale;
        int workingDpi;
    } cases[] = {{0.8, -1.5, 2, 1.0, 100}, {-1.2, 2.5, -1, 0.99, 100}, {1.5, 1, 1, 1.01, 200}};
    // One generator runs through the cases, so each sheet gets its own answers, and the fixed seed
    // repeats them on each run.
    std::mt19937 rng(2026);
    int n = 0;
    for (const Case& c : cases) {
        SheetDrawing d;
        d.layout = layout;
        d.dpi = 300;
        d.scan.rotationDeg = c.rotation;
        d.scan.shiftXmm = c.shiftX;
        d.scan.shiftYmm = c.shiftY;
        d.scan.scale = c.scale;
        d.scan.background = 235;
        d.scan.noiseSigma = 6;
        d.scan.seed = unsigned(++n);
        const std::map<QString, QString> expected = markAnswers(d, rng, "73019264");

        const GreyImage grey = drawSheet(d);
        const QString jpeg = dir.filePath(QStringLiteral("s%1.jpg").arg(n));
        const QString tiff = dir.filePath(QStringLiteral("s%1.tif").arg(n));
        JpegSaveOptions jo;
        jo.quality = 85;
        jo.dpi = 300;
        ASSERT_TRUE(saveJpeg(grey, jpeg, jo).ok());
        // G4 holds one bit per pixel, so the noisy grey page is cut to black and white first.
        ASSERT_TRUE(saveG4Tiff(thresholdImage(grey), tiff).ok());

        for (const QString& file : {jpeg, tiff}) {
            SCOPED_TRACE(file.toStdString());
            ReadingSettings s;
            s.dpi = c.workingDpi;
            s.maximumSkew = 40;
            applySkipThreshold(s, QStringLiteral("0,15"));
            s.probableSort = 1;
            s.multipleSort = 1;
            SheetLoadOptions load;
            // This must agree with s.dpi above: the reader would otherwise look for marks and
            // bubbles at another scale than the raster's.
            load.workingDpi = c.workingDpi;
            auto sheet = loadSheetImage(file, load);
            ASSERT_TRUE(sheet.ok()) << sheet.error().description.toStdString();
            SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, file);
            AutoModePrompt prompt;
            EmptyFieldReader fields;
            const SheetReadResult res = SheetReader(prompt, fields).readSheet(sheet->raster, rows, req);
            ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
            for (const BlockValue& v : res.values)
                EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
        }
    }
}

namespace {

// `grey` as a fax page: G3 of its black and white, or 8-bit grey (LZW),
// stating `across` x `down` dpi.
QString writeFaxTiff(const QString& path, const GreyImage& grey, bool g3, float across, float down)
{
    // The path goes to libtiff in the file system's own encoding. An empty return tells the caller
    // that the file could not be opened.
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, grey.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, grey.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, g3 ? 1 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, g3 ? COMPRESSION_CCITTFAX3 : COMPRESSION_LZW);
    // With MINISWHITE a set bit is black, with MINISBLACK the byte 0 is black; the rows filled
    // below depend on this choice.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, g3 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, grey.height);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, across);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, down);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // A G3 row packs eight pixels to a byte, rounded up: 1734 pixels take 217 bytes, the last one
    // holding 6 pixels.
    std::vector<std::uint8_t> row(g3 ? std::size_t(grey.width + 7) / 8 : std::size_t(grey.width));
    for (int y = 0; y < grey.height; ++y) {
        // The packed branch just switches bits on, so without this the black of earlier rows would
        // run down the page.
        std::fill(row.begin(), row.end(), std::uint8_t(0));
        for (int x = 0; x < grey.width; ++x) {
            const std::uint8_t v = grey.row(y)[x];
            // In a packed row the leftmost pixel is the highest bit: a dark pixel at x = 10 sets
            // 0x20 in byte 1.
            if (!g3)
                row[std::size_t(x)] = v;
            else if (v < 128)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        }
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    // Closing writes out the file's directory, so it has to happen before the path is handed on
    // for loading.
    TIFFClose(t);
    return path;
}

} // namespace

// A fax in its standard mode: 204 dpi across, 98 down, as G3 and as grey.
// Read at the horizontal resolution alone, the page would be half its
// height and no mark found; read at each of its two, it reads right.
TEST(SheetFiles, AFaxIsReadAtItsTwoResolutions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestLayout layout = answerSheetLayout(200);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    const std::vector<TemplateRow> rows = tmpl->rowsOfPage(layout.sheet.sheetId);
    std::mt19937 rng(117);
    for (int sheet = 1; sheet <= 3; ++sheet) {
        SheetDrawing d;
        d.layout = layout;
        d.dpi = 204;
        // The three sheets are tilted by -0.3, 0 and 0.3 degrees.
        d.scan.rotationDeg = 0.3 * (sheet - 2);
        d.scan.background = 240;
        d.scan.noiseSigma = 4;
        d.scan.seed = unsigned(sheet);
        const std::map<QString, QString> expected = markAnswers(d, rng, "40817263");
        // The sheet is drawn with square pixels and then loses rows but no columns: an eleven-inch
        // page of 2244 rows becomes 1078.
        const GreyImage square = drawSheet(d);
        // The fax's rows: 98 to the inch.
        const GreyImage fax = rescaleGrey(viewOf(square), square.width, square.height * 98 / 204);
        for (const bool g3 : {true, false}) {
            const QString file = writeFaxTiff(dir.filePath(QStringLiteral("fax%1%2.tif").arg(sheet).arg(g3)),
                                              fax, g3, 204.0f, 98.0f);
            ASSERT_FALSE(file.isEmpty());
            SCOPED_TRACE(file.toStdString());
            ReadingSettings s;
            s.maximumSkew = 40;
            applySkipThreshold(s, QStringLiteral("0,15"));
            auto loaded = loadSheetImage(file, batchLoadOptions(s, *tmpl));
            ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
            // The resolution reported is the one across. For an eleven-inch page, 1078 rows at 98
            // to the inch make 1100 at 100 dpi; taken at 204 they would make 528.
            EXPECT_EQ(loaded->scanDpi, 204);
            // The page is as tall as it is at 100 dpi, within a row.
            EXPECT_NEAR(loaded->raster.height(), square.height * 100 / 204, 2);
            SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, file);
            // The request holds a pointer into the loaded sheet, which must therefore outlive the
            // reading.
            req.grey = &loaded->greyCopy;
            req.readAtDpi = loaded->scanDpi;
            AutoModePrompt prompt;
            EmptyFieldReader fields;
            const SheetReadResult res = SheetReader(prompt, fields).readSheet(loaded->raster, rows, req);
            ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
            // Wrong blocks are counted, so a page that fails to read gives one failure and not
            // hundreds.
            int wrong = 0;
            for (const BlockValue& v : res.values)
                wrong += v.value != expected.at(v.blockId);
            EXPECT_EQ(wrong, 0);
        }
    }
}
