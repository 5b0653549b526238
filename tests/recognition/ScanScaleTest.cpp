// Files read at another scale than they were scanned at, and pages whose
// marks lie where the search does not look. A phone app or a converter that
// writes no resolution, or 72 dpi, leaves a page the loader cannot size:
// its corner marks then form the layout's rectangle at one scale of the
// working image, and the sheet reads when loaded again at that scale. A
// page whose marks are at two scales, or inside the search margins, is set
// aside with a text that says so. Each row draws such a page with its own
// seed, writes it as a grey JPEG (in a white or black frame where the row
// says) and reads it through the image layer as the batch does.

#include "PageDegradations.h"
#include "RecognitionTestSupport.h"
#include "platform/ChildRun.h"
#include "platform/image/ImageLoader.h"
#include "recognition/SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 30;
const FilledAnswerPage kPage{kQuestions, [](int q) { return (q * 4 + 2) % 6; }, "30591784", 1, 6};

const Frame kNoFrame{0, 255}, kWhite12{12, 255}, kWhite50{50, 255}, kBlack50{50, 0};

struct Scan
{
    int realDpi = 100;
    int statedDpi = 0; // written into the file; 0: none
    Frame frame;
    std::function<void(SheetDrawing&)> draw;
};

// What one read gave: the result, and the resolution the page was read at.
struct PageRead
{
    SheetReadResult result;
    int readAtDpi = 0;
};

class ScanScale
{
public:
    explicit ScanScale(const QString& folder) : m_folder(folder) {}

    // Writes the page of `scan` drawn from `drawn` as `name`.jpg.
    QString write(const char* name, const Scan& scan, const TestLayout& drawn, unsigned seed) const
    {
        SheetDrawing d;
        d.layout = drawn;
        d.dpi = scan.realDpi;
        d.marks = kPage.marks(greyOfInk(0.85));
        d.scan.noiseSigma = 4;
        d.scan.seed = seed;
        if (scan.draw) scan.draw(d);
        const QString file = m_folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".jpg");
        EXPECT_TRUE(saveGreyJpeg(framed(drawSheet(d), scan.frame), file, scan.statedDpi));
        return file;
    }

    // Loads `file` as the batch does (at `knownScanDpi` when given) and
    // reads it against `layout`.
    PageRead read(const QString& file, const TestLayout& layout, int knownScanDpi = 0) const
    {
        ReadingSettings s;
        auto tmpl = templateOfLayout(layout);
        EXPECT_TRUE(tmpl.ok());
        if (!tmpl) return {};
        SheetLoadOptions load = batchLoadOptions(s, *tmpl);
        load.knownScanDpi = knownScanDpi;
        auto sheet = loadSheetImage(file, load);
        EXPECT_TRUE(sheet.ok());
        if (!sheet) return {};
        SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QFileInfo(file).fileName());
        req.grey = &sheet->greyCopy;
        req.readAtDpi = sheet->scanDpi;
        req.fileStatesResolution = sheet->fileDpi > 0;
        AutoModePrompt prompt;
        EmptyFieldReader fields;
        PageRead r;
        r.readAtDpi = sheet->scanDpi > 0 ? sheet->scanDpi : int(s.dpi);
        r.result =
            SheetReader(prompt, fields).readSheet(sheet->raster, tmpl->rowsOfPage(layout.sheet.sheetId), req);
        return r;
    }

private:
    QString m_folder;
};

int wrongValues(const SheetReadResult& res)
{
    const std::map<QString, QString> expected = kPage.expectedValues();
    int wrong = 0;
    for (const BlockValue& v : res.values)
        if (v.value != expected.at(v.blockId)) ++wrong;
    return wrong + std::abs(int(expected.size()) - int(res.values.size()));
}

// The layout with the search margins (100-dpi pixels) in its sheet's text.
TestLayout withMargins(TestLayout layout, int top, int bottom, int left, int right)
{
    layout.sheet.sheetDpi = QStringLiteral("%1,%2,%3,%4;7,7;1").arg(top).arg(bottom).arg(left).arg(right);
    return layout;
}

// A square of the index marks' size printed `below` dots under each top
// mark, as a form's rule or a row of its timing track may start there.
auto squaresBelowTopMarks(double below)
{
    return [below](SheetDrawing& d) {
        const double spanW = (d.layout.sheet.gridColumns + 1) * d.layout.sheet.spacingH, half = 10.5;
        d.patches.push_back({-half, below - half, half, below + half});
        d.patches.push_back({spanW - half, below - half, spanW + half, below + half});
    };
}

} // namespace

// Pages scanned at 100 to 150 dpi whose files state no resolution, or 72
// dpi, in frames of 0, 12 and 50 pixels: each read right, at once when the
// loader sizes the page right, else set aside for its marks' scale, which
// read again at that scale reads right. A scale set aside names itself.
TEST(ScanScale, MarksShowTheResolutionAFileDoesNotState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ScanScale pages(dir.path());
    const TestLayout layout = answerSheetLayout(kQuestions);
    struct Row
    {
        std::string name;
        Scan scan;
    };
    std::vector<Row> rows;
    for (int stated : {0, 72})
        for (int real : {100, 116, 125, 150})
            for (const Frame& frame : {kNoFrame, kWhite12, kWhite50, kBlack50}) {
                // A black frame is a phone app's or an open lid's: without a resolution only.
                if (frame.grey == 0 && stated != 0) continue;
                rows.push_back({(stated ? "stated-72-" : "none-") + std::to_string(real) + "-dpi-" +
                                    (frame.grey == 0 ? "black-" : "white-") + std::to_string(frame.pixels),
                                {real, stated, frame}});
            }
    unsigned seed = 4100;
    int readAgain = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = pages.write(row.name.c_str(), row.scan, layout, ++seed);
        PageRead r = pages.read(file, layout);
        if (r.result.issueCode == IssueCode::NoIndexMarks && r.result.markScale > 0) {
            ++readAgain;
            const double scale = r.result.markScale;
            EXPECT_TRUE(r.result.issueText.endsWith(
                QStringLiteral("\r[MARKS AT %1 % OF THE LAYOUT'S SIZE]").arg(std::lround(100 * scale))))
                << r.result.issueText.toStdString();
            EXPECT_TRUE(r.result.values.empty());
            r = pages.read(file, layout, int(std::lround(r.readAtDpi * scale)));
        }
        EXPECT_EQ(r.result.issueCode, 0) << r.result.issueText.toStdString();
        EXPECT_NEAR(r.readAtDpi, row.scan.realDpi, 0.02 * row.scan.realDpi);
        EXPECT_EQ(wrongValues(r.result), 0);
    }
    // The pages the loader cannot size (no standard paper, a frame round it)
    // are most of the table: the marks' scale is what reads them.
    EXPECT_GE(readAgain, int(rows.size()) / 2);
}

// Pages set aside for marks the search did not take, each with the text
// that says why: four marks at two scales (a sheet of another layout, or
// one stretched out of shape), and marks inside the search margins of a
// straight page, whatever lies below them (before: "MISSING" corners, a
// skewed sheet, or values read from a square under each mark). Never a
// value read.
TEST(ScanScale, MarksTheSearchDoesNotTakeAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ScanScale pages(dir.path());
    const TestLayout drawn = answerSheetLayout(kQuestions);
    // The layout read against: the drawn one with 8 grid rows fewer, so its
    // marks' rectangle is shorter by a tenth.
    TestLayout shorter = drawn;
    shorter.sheet.gridRows -= 8;
    const char* const twoScales =
        "UNREADABLE FILE INDEX [%1]\r[MARKS AT A SCALE THE LAYOUT DOES NOT HAVE: %2]";
    const char* const inMargin =
        "UNREADABLE FILE INDEX [%1]\r[MARKS INSIDE THE SEARCH MARGIN: LEFT-TOP, RIGHT-TOP]";
    struct Row
    {
        const char* name;
        Scan scan;
        TestLayout readAs;
        const char* text;
        const char* scales = "";
    };
    // The top marks lie 50 pixels (at 100 dpi) below the paper's edge, and
    // below the frame: a top margin 40 pixels further in holds them.
    auto marginsOver = [&](const Frame& f) { return withMargins(drawn, f.pixels + 90, 10, 10, 10); };
    const std::vector<Row> rows = {
        {"other-layout", {100, 100, kNoFrame}, shorter, twoScales, "100 % ACROSS, 111 % DOWN"},
        {"other-layout-white-12", {100, 0, kWhite12}, shorter, twoScales, "100 % ACROSS, 111 % DOWN"},
        {"other-layout-black-50", {100, 0, kBlack50}, shorter, twoScales, "100 % ACROSS, 111 % DOWN"},
        {"other-layout-116-dpi-untagged", {116, 0, kNoFrame}, shorter, twoScales, "116 % ACROSS, 129 % DOWN"},
        {"other-layout-116-dpi-white-12", {116, 0, kWhite12}, shorter, twoScales, "116 % ACROSS, 129 % DOWN"},
        // A page the loader takes for a 150-dpi scan of the layout's size:
        // the spans are the page's at that resolution.
        {"other-layout-116-dpi-white-50", {116, 0, kWhite50}, shorter, twoScales, "77 % ACROSS, 86 % DOWN"},
        {"margin-over-marks", {100, 100, kNoFrame}, marginsOver(kNoFrame), inMargin},
        {"margin-over-marks-white-12", {100, 100, kWhite12}, marginsOver(kWhite12), inMargin},
        {"margin-over-marks-white-50", {100, 100, kWhite50}, marginsOver(kWhite50), inMargin},
        {"margin-over-marks-black-50", {100, 100, kBlack50}, marginsOver(kBlack50), inMargin},
        // A square 20 pixels under each top mark was taken for it: every
        // row placed off, the sheet set aside as skewed.
        {"margin-over-marks-square-20-below",
         {100, 100, kNoFrame, squaresBelowTopMarks(60)},
         marginsOver(kNoFrame),
         inMargin},
        {"margin-over-marks-square-20-below-white-50",
         {100, 100, kWhite50, squaresBelowTopMarks(60)},
         marginsOver(kWhite50),
         inMargin},
        // 40 to 50 pixels under, the sheet was read with its answers off by
        // three or four rows, in silence.
        {"margin-over-marks-square-40-below",
         {100, 100, kNoFrame, squaresBelowTopMarks(120)},
         marginsOver(kNoFrame),
         inMargin},
        {"margin-over-marks-square-50-below-white-12",
         {100, 100, kWhite12, squaresBelowTopMarks(150)},
         marginsOver(kWhite12),
         inMargin},
        {"margin-over-marks-square-50-below-black-50",
         {100, 100, kBlack50, squaresBelowTopMarks(150)},
         marginsOver(kBlack50),
         inMargin},
        {"margin-over-marks-150-dpi", {150, 150, kNoFrame}, marginsOver(kNoFrame), inMargin},
    };
    unsigned seed = 5200;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = pages.write(row.name, row.scan, drawn, ++seed);
        const PageRead r = pages.read(file, row.readAs);
        EXPECT_EQ(r.result.issueCode, IssueCode::NoIndexMarks);
        QString text = QString::fromLatin1(row.text).arg(QString::fromLatin1(row.name) + ".jpg");
        if (*row.scales) text = text.arg(QString::fromLatin1(row.scales));
        EXPECT_EQ(r.result.issueText, text);
        EXPECT_EQ(r.result.markScale, 0.0);
        EXPECT_TRUE(r.result.values.empty());
    }
}

// Phone-app pictures that state no resolution, of a page framed wider than
// its paper (on its sides only, or all round), so that its size suggests
// another resolution than the scan's, or none: each reads right at the scale
// its marks show (read again once, as the batch does), from 100 to 300 dpi.
// A page with no four marks at any scale says so in its text; with a
// resolution stated, the text is as before.
TEST(ScanScale, APageFramedWiderThanItsPaperIsReadAtTheScaleItsMarksShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ScanScale pages(dir.path());
    const TestLayout layout = answerSheetLayout(kQuestions);
    const QString noScale =
        QStringLiteral("\r[THE FILE STATES NO RESOLUTION: NO MARKS AT ANY SCALE FROM 72 TO 300 DPI]");
    struct Row
    {
        std::string name;
        int realDpi = 100, statedDpi = 0;
        double wider = 0; // the picture's width over the paper's, less 1
        bool allRound = false;
        int grey = 255; // of the frame
        std::vector<int> missingCorners;
        bool readable = true;
    };
    std::vector<Row> rows;
    int grey = 255;
    for (int real : {100, 116, 125, 150})
        for (double wider : {0.05, 0.10, 0.15}) {
            grey = grey == 255 ? 60 : 255;
            rows.push_back(
                {"sides-" + std::to_string(real) + "-dpi-" + std::to_string(int(100 * wider)) + "-pc", real,
                 0, wider, false, grey});
        }
    for (int real : {200, 240, 300})
        for (double wider : {0.10, 0.15})
            for (bool allRound : {false, true})
                rows.push_back({std::string(allRound ? "round-" : "sides-") + std::to_string(real) + "-dpi-" +
                                    std::to_string(int(100 * wider)) + "-pc",
                                real, 0, wider, allRound, allRound ? 255 : 90});
    rows.push_back({"no-marks-116-dpi", 116, 0, 0.10, false, 255, {1, 2, 3, 4}, false});
    rows.push_back({"torn-corner-116-dpi", 116, 0, 0.10, false, 255, {3}, false});
    rows.push_back({"torn-corner-300-dpi", 300, 0, 0.15, true, 255, {3}, false});
    rows.push_back({"torn-corner-116-dpi-stated", 116, 116, 0.10, false, 255, {3}, false});

    unsigned seed = 7300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SheetDrawing d;
        d.layout = layout;
        d.dpi = row.realDpi;
        d.marks = kPage.marks(greyOfInk(0.85));
        d.missingCorners = row.missingCorners;
        d.scan.noiseSigma = 4;
        d.scan.seed = ++seed;
        const GreyImage page = drawSheet(d);
        const int round = int(std::lround(page.width * row.wider / 2));
        const QString file = dir.path() + QLatin1Char('/') + QString::fromStdString(row.name) + ".jpg";
        ASSERT_TRUE(saveGreyJpeg(row.allRound ? framed(page, {round, row.grey})
                                              : framedWider(page, row.wider, row.grey),
                                 file, row.statedDpi));
        PageRead r = pages.read(file, layout);
        if (r.result.issueCode == IssueCode::NoIndexMarks && r.result.markScale > 0)
            r = pages.read(file, layout, int(std::lround(r.readAtDpi * r.result.markScale)));
        if (row.readable) {
            EXPECT_EQ(r.result.issueCode, 0) << r.result.issueText.toStdString();
            EXPECT_NEAR(r.readAtDpi, row.realDpi, 0.02 * row.realDpi);
            EXPECT_EQ(wrongValues(r.result), 0);
            continue;
        }
        EXPECT_EQ(r.result.issueCode, IssueCode::NoIndexMarks);
        EXPECT_EQ(r.result.markScale, 0.0);
        EXPECT_TRUE(r.result.values.empty());
        const QString text = r.result.issueText;
        EXPECT_TRUE(text.startsWith(QStringLiteral("UNREADABLE FILE INDEX [%1.jpg]").arg(row.name.c_str())))
            << text.toStdString();
        EXPECT_EQ(text.endsWith(noScale), row.statedDpi == 0) << text.toStdString();
    }
}

namespace {

// The largest page the loader takes, 7,200 x 10,200 pixels (12 x 17 inches
// at 600 dpi), as a G4 file that states no resolution, of squares of index
// marks' sizes (40 to 100 pixels) scattered over it, one in each cell of 140
// (82 KB).
QString writeLargestPageOfSquares(const QString& folder)
{
    const int width = 7200, height = 10200, cell = 140;
    const QString path = folder + QStringLiteral("/squares.tif");
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    // Each cell's square: its side and its place in the cell.
    const auto square = [](int cellX, int cellY) {
        const std::uint32_t h = std::uint32_t(cellX) * 2654435761u ^ std::uint32_t(cellY) * 40503u;
        const int side = 40 + int(h % 61);
        return std::array<int, 3>{side, int((h >> 8) % std::uint32_t(cell - side)),
                                  int((h >> 16) % std::uint32_t(cell - side))};
    };
    std::vector<std::uint8_t> row(std::size_t(width + 7) / 8);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), std::uint8_t(0));
        for (int cx = 0; cx < width / cell; ++cx) {
            const auto [side, left, top] = square(cx, y / cell);
            if (y % cell < top || y % cell >= top + side) continue;
            for (int x = cx * cell + left; x < cx * cell + left + side; ++x)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        }
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(t);
    return path;
}

} // namespace

// A page without a resolution is sought for its marks at every scale a
// scan may be: on the largest page the loader takes that search runs on one
// copy of the page reduced to the largest sheet at the working resolution,
// within the 300 MB the largest page keeps to and a few seconds of
// processor time, and a scale found is loaded once.
TEST(ScanScale, TheLargestPageWithoutAResolutionIsSearchedOnOneReducedCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeLargestPageOfSquares(dir.path());
    ASSERT_FALSE(path.isEmpty());
    const TestLayout layout = answerSheetLayout(kQuestions);
    const test::ChildOutcome o = test::runInChild(
        [&](test::ChildOutcome& outcome) {
            ScanScale scans(dir.path());
            PageRead read = scans.read(path, layout);
            if (read.result.markScale > 0)
                read = scans.read(path, layout, int(std::lround(read.readAtDpi * read.result.markScale)));
            outcome.succeeded = true;
            outcome.numbers[0] = read.readAtDpi;
            outcome.numbers[1] = read.result.issueCode;
        },
        90);
    ASSERT_TRUE(o.finished) << "the read did not finish";
    std::printf("%lld bytes: %.2f s of processor time, %ld MB; read at %d dpi, issue %d\n",
                QFileInfo(path).size(), o.seconds, o.peakGrowthKb / 1024, o.numbers[0], o.numbers[1]);
    EXPECT_LT(o.peakGrowthKb, 300 * 1024);
    EXPECT_LT(o.seconds, 6.0);
    // No sheet: its squares are no layout's marks.
    EXPECT_NE(o.numbers[1], 0);
}
