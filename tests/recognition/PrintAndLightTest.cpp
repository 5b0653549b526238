// Whole pages whose corner marks a person sees plainly but a scanner's
// light or a printout's scale moves or darkens: the shadow of a lid left
// open along an edge, a lamp that lights one side less, sheets printed
// "fit to page" and A4 fitted to Letter, corner blocks of other shapes.
// Each row draws such a page, writes it as a grey JPEG and reads it through
// the image layer as the batch does: it must read right, or be set aside
// for the reason the row names; never a wrong value in silence.

#include "PageDegradations.h"
#include "PrintAndLightDegradations.h"
#include "RecognitionTestSupport.h"
#include "platform/image/ImageLoader.h"
#include "recognition/SheetReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
const char* const kCandidate = "30716294";

const FilledAnswerPage kPage{kQuestions, [](int q) { return (q * 5 + 2) % 6; }, kCandidate, 1, 7};

// The search windows a new layout has: 60 pixels (at 100 dpi) from the
// margin lines inwards, which hold the marks of a sheet printed at its own
// size.
void newLayoutWindows(ReadingSettings& s)
{
    s.searchWindow = {60, 60, 60, 60, 60, 60, 60, 60};
}

struct PageCase
{
    const char* name;
    std::function<void(SheetDrawing&)> draw;   // before the scan
    std::function<GreyImage(GreyImage)> light; // the scanned page
    std::function<void(ReadingSettings&)> settings = newLayoutWindows;
    int expectedCode = 0;
};

SheetReadResult readPage(const PageCase& c, const QString& folder, unsigned seed)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(kQuestions);
    d.dpi = 150;
    d.marks = kPage.marks(25);
    d.scan.noiseSigma = 4;
    d.scan.seed = seed;
    // Each sheet fed a little differently: shifted up to 1.5 mm either way,
    // turned up to a quarter of a degree.
    d.scan.shiftXmm = (int(seed % 7) - 3) * 0.5;
    d.scan.shiftYmm = (int(seed * 3 % 7) - 3) * 0.5;
    d.scan.rotationDeg = (int(seed * 2 % 5) - 2) * 0.12;
    if (c.draw) c.draw(d);
    GreyImage page = drawSheet(d);
    if (c.light) page = c.light(std::move(page));
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".jpg");
    EXPECT_TRUE(saveGreyJpeg(page, file, d.dpi));

    ReadingSettings s;
    applySkipThreshold(s, QStringLiteral("0,15"));
    s.probableSort = 1; // a doubtful sheet is set aside, never read in silence
    s.multipleSort = 1;
    if (c.settings) c.settings(s);
    auto tmpl = templateOfLayout(d.layout);
    EXPECT_TRUE(tmpl.ok());
    if (!tmpl) return {};
    auto sheet = loadSheetImage(file, batchLoadOptions(s, *tmpl));
    EXPECT_TRUE(sheet.ok());
    if (!sheet) return {};
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, file);
    req.grey = &sheet->greyCopy;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    return SheetReader(prompt, fields)
        .readSheet(sheet->raster, tmpl->rowsOfPage(d.layout.sheet.sheetId), req);
}

auto shadow(PageEdge edge, int darkest, int bandInner)
{
    // The band reaches over the corner marks (12.7 mm in) but stops short
    // of the bubbles.
    return [=](GreyImage page) {
        addEdgeShadow(page, edge, darkest, bandInner, 15, 3);
        return page;
    };
}

auto printedAt(double scale, double turn = 0, double shiftMm = 0)
{
    return [=](SheetDrawing& d) {
        d.scan.scale = scale;
        d.scan.rotationDeg += turn;
        d.scan.shiftXmm += shiftMm;
        d.scan.shiftYmm -= shiftMm;
    };
}

void automaticWindows(ReadingSettings& s)
{
    s.searchWindow = {};
}

// A feeder that slipped: the band from `topDots` to `bottomDots` of the
// paper comes out `stretch` times as long, the rows below it lower.
auto slippedFeed(double topDots, double bottomDots, double stretch)
{
    return [=](SheetDrawing& d) {
        d.scan.bandTopDots = topDots;
        d.scan.bandBottomDots = bottomDots;
        d.scan.bandStretch = stretch;
    };
}

// Correction tape across the page: the image's lines from `top` to
// `bottom` (pixels) paper white, whatever was printed or marked there.
auto tapedOver(int top, int bottom)
{
    return [=](GreyImage page) {
        for (int y = std::max(0, top); y <= std::min(bottom, page.height - 1); ++y)
            std::fill_n(page.pixels.begin() + std::ptrdiff_t(y) * page.width, page.width, std::uint8_t(255));
        return page;
    };
}

// Corner marks printed off the layout's rectangle (a layout made by eye):
// the given corners (1..4) moved by (dx, dy) dots.
auto marksPrintedOff(std::initializer_list<int> corners, double dx, double dy)
{
    const std::vector<int> moved(corners);
    return [=](SheetDrawing& d) {
        for (const int c : moved) {
            d.markOffsets[c - 1][0] = dx;
            d.markOffsets[c - 1][1] = dy;
        }
    };
}

// Corner marks of 30 dots, as the layout of another program's sheet has them.
void marksOf30Dots(SheetDrawing& d)
{
    d.layout.sheet.sheetDpi = QStringLiteral("10,10,10,10;10,10;1");
}

// That sheet's corners: the left top a thick L of 88 dots notched 43 dots
// at its lower right, the other three squares; solid, or every one a grey
// halftone screen, scanned at 300 dpi with a scanner's grain.
auto otherProgramsCorners(double coverage, bool notchedL = true)
{
    return [=](SheetDrawing& d) {
        marksOf30Dots(d);
        d.dpi = 300;
        d.scan.noiseSigma = 7;
        d.scan.blurDots = 0.7;
        d.markCoverage = coverage;
        if (notchedL) replaceLeftTopMarkWithNotchedL(d, 88, 43, coverage);
    };
}

void readAt300Dpi(ReadingSettings& s)
{
    newLayoutWindows(s);
    s.dpi = 300;
}

} // namespace

TEST(PrintAndLight, EachPageReadRightOrSetAsideForItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<PageCase> cases = {
        {"plain"},
        // The shadow of a lid left open: the band black at the page's
        // threshold, the marks in it plain to see.
        {"shadow-left-110-125", nullptr, shadow(PageEdge::Left, 110, 125)},
        {"shadow-right-120-128", nullptr, shadow(PageEdge::Right, 120, 128)},
        {"shadow-top-115-130", nullptr, shadow(PageEdge::Top, 115, 130)},
        {"shadow-bottom-110-135", nullptr, shadow(PageEdge::Bottom, 110, 135)},
        {"shadow-bottom-automatic-windows", nullptr, shadow(PageEdge::Bottom, 112, 128), automaticWindows},
        {"shadow-left-with-a-turn", [](SheetDrawing& d) { d.scan.rotationDeg = 0.3; },
         shadow(PageEdge::Left, 115, 125)},
        // A lamp that lights one side of the page less.
        {"lighter-right", nullptr,
         [](GreyImage page) {
             addUnevenLight(page, 172, 253);
             return page;
         }},
        {"lighter-bottom", nullptr,
         [](GreyImage page) {
             addUnevenLight(page, 253, 172, true);
             return page;
         }},
        // "Fit to page": the bottom and right marks outside their windows.
        {"printed-at-94", printedAt(0.94)},
        {"printed-at-95", printedAt(0.95)},
        {"printed-at-96", printedAt(0.96)},
        {"printed-at-97", printedAt(0.97)},
        {"printed-at-94-turned-and-shifted", printedAt(0.94, 0.3, 1.5)},
        {"printed-at-94-automatic-windows", printedAt(0.94), nullptr, automaticWindows},
        {"printed-at-90", printedAt(0.90), nullptr, automaticWindows},
        {"printed-at-103", printedAt(1.03)},
        {"a4-fitted-to-letter", nullptr, [](GreyImage page) { return fittedToLetter(page); }},
        {"a4-fitted-to-letter-shadow-bottom", nullptr,
         [](GreyImage page) {
             GreyImage letter = fittedToLetter(page);
             addEdgeShadow(letter, PageEdge::Bottom, 115, 130, 24, 3);
             return letter;
         }},
        // Smaller than any print scale: the marks are not the layout's.
        {"printed-at-80", printedAt(0.80), nullptr, automaticWindows, IssueCode::NoIndexMarks},
        // Corner blocks of other shapes at the left top.
        {"l-block", [](SheetDrawing& d) { replaceLeftTopMark(d, CornerBlock::L, 90, 21); }},
        {"l-block-thick-long-arms", [](SheetDrawing& d) { replaceLeftTopMark(d, CornerBlock::L, 240, 30); }},
        {"l-block-automatic-windows", [](SheetDrawing& d) { replaceLeftTopMark(d, CornerBlock::L, 150, 24); },
         nullptr, automaticWindows},
        {"l-block-under-a-printed-rule",
         [](SheetDrawing& d) {
             replaceLeftTopMark(d, CornerBlock::L, 150, 24);
             d.strokes.push_back({-60, -25, 600, -25, 0, 2});
         },
         nullptr, automaticWindows},
        {"l-block-beside-a-dark-scanner-edge",
         [](SheetDrawing& d) {
             replaceLeftTopMark(d, CornerBlock::L, 150, 24);
             d.scan.outside = 40;
             d.scan.shiftXmm += 4;
         },
         nullptr, automaticWindows},
        {"bar-block", [](SheetDrawing& d) { replaceLeftTopMark(d, CornerBlock::Bar, 63, 21); }},
        {"l-block-printed-at-95",
         [](SheetDrawing& d) {
             replaceLeftTopMark(d, CornerBlock::L, 120, 24);
             printedAt(0.95)(d);
         }},
        {"l-block-in-a-shadow", [](SheetDrawing& d) { replaceLeftTopMark(d, CornerBlock::L, 120, 24); },
         shadow(PageEdge::Left, 115, 130)},
        // A feeder that slipped: the rows below the band lie up to half a
        // row (20 dots) below where the marks put them.
        {"band-stretched-1-percent", slippedFeed(200, 1700, 1.01)},
        {"band-stretched-2-percent", slippedFeed(500, 1500, 1.02)},
        {"band-stretched-2.6-percent", slippedFeed(150, 1150, 1.026)},
        {"band-stretched-3-percent", slippedFeed(150, 1150, 1.03)},
        {"band-stretched-3-percent-low-on-the-page", slippedFeed(1400, 2300, 1.03)},
        {"band-stretched-2.6-percent-at-300-dpi",
         [](SheetDrawing& d) {
             d.dpi = 300;
             slippedFeed(150, 1150, 1.026)(d);
         },
         nullptr, readAt300Dpi},
        // The marks' fit off at one end: the top marks printed 15 dots high,
        // the bottom ones 15 low, the left ones 12 dots further left.
        {"marks-high-at-the-top", marksPrintedOff({1, 2}, 0, -15)},
        {"marks-low-at-the-bottom", marksPrintedOff({3, 4}, 0, 15)},
        {"marks-out-to-the-left", marksPrintedOff({1, 3}, -12, 0)},
        {"marks-high-at-the-top-at-300-dpi",
         [](SheetDrawing& d) {
             d.dpi = 300;
             marksPrintedOff({1, 2}, 0, -18)(d);
         },
         nullptr, readAt300Dpi},
        // Another program's corners: a thick notched L and grey halftone squares.
        {"notched-l-block", otherProgramsCorners(1.0)},
        {"notched-l-block-read-at-300-dpi", otherProgramsCorners(1.0), nullptr, readAt300Dpi},
        {"halftone-squares", otherProgramsCorners(0.5, false)},
        {"halftone-squares-read-at-300-dpi", otherProgramsCorners(0.5, false), nullptr, readAt300Dpi},
        {"halftone-notched-l-and-squares", otherProgramsCorners(0.55)},
        {"halftone-notched-l-and-squares-read-at-300-dpi", otherProgramsCorners(0.55), nullptr, readAt300Dpi},
        {"light-halftone-notched-l-and-squares", otherProgramsCorners(0.4)},
        {"halftone-notched-l-in-a-shadow", otherProgramsCorners(0.55), shadow(PageEdge::Left, 120, 135)},
        // Fed turned by a quarter: no way round the reader can read.
        {"fed-at-90-degrees", nullptr, [](GreyImage page) { return turnedQuarter(page); }, newLayoutWindows,
         IssueCode::NoIndexMarks},
        {"fed-at-90-degrees-automatic-windows", nullptr, [](GreyImage page) { return turnedQuarter(page); },
         automaticWindows, IssueCode::NoIndexMarks},
        // Tape over one row below a stretched band (question 21's: 1550 dots
        // down the paper, 1580 in the scan, line 790 at 150 dpi): the row
        // lies off the marks' fit and none of its outlines show, so the page
        // is set aside rather than read blank there.
        {"band-stretched-3-percent-a-row-taped-over",
         [](SheetDrawing& d) {
             slippedFeed(150, 1150, 1.03)(d);
             d.scan.shiftXmm = d.scan.shiftYmm = d.scan.rotationDeg = 0;
         },
         tapedOver(790 - 10, 790 + 10), newLayoutWindows, IssueCode::Skewed},
    };
    const std::map<QString, QString> expected = kPage.expectedValues();
    unsigned seed = 81;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetReadResult res = readPage(c, dir.path(), ++seed);
        EXPECT_EQ(res.issueCode, c.expectedCode) << res.issueText.toStdString();
        if (res.issueCode != 0) {
            EXPECT_TRUE(res.values.empty());
            continue;
        }
        int wrong = 0;
        for (const BlockValue& v : res.values)
            if (v.value != expected.at(v.blockId)) ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(res.values.size(), expected.size());
    }
}

// Corner marks printed off at one end, the sheet fed a little differently
// each time (every shift up to 1.5 mm either way): the blocks nearest the
// marks that are off are placed from the blocks found round them, and read
// right.
TEST(PrintAndLight, MarksOffAtOneEndReadRightHoweverTheSheetIsFed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::map<QString, QString> expected = kPage.expectedValues();
    const PageCase c{"marks-out-to-the-left", marksPrintedOff({1, 3}, -12, 0)};
    for (unsigned seed = 113; seed < 120; ++seed) {
        SCOPED_TRACE(seed);
        const SheetReadResult res = readPage(c, dir.path(), seed);
        ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        for (const BlockValue& v : res.values)
            EXPECT_EQ(v.value, expected.at(v.blockId)) << v.blockId.toStdString();
    }
}
