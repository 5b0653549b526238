// Whole pages as schools' scanners deliver them: paper that is not white, a
// form printed in a drop-out colour and scanned in colour, corner marks
// turned, blurred or of another shape, files that state the wrong
// resolution. Each row draws such a page from a layout, writes it as the
// scanner would and reads it through the image layer as the batch does; it
// must read right, or be set aside for the reason the row names: never a
// wrong value in silence.

#include "PageDegradations.h"
#include "RecognitionTestSupport.h"
#include "platform/image/ImageLoader.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
const char* const kCandidate = "48150623";

const FilledAnswerPage kPage{kQuestions, [](int q) { return (q * 7 + 3) % 6; }, kCandidate, 2, 5};

enum class FileKind
{
    GreyJpeg,
    ColourJpeg,
};

struct PageCase
{
    const char* name;
    std::function<void(SheetDrawing&)> draw; // the page's degradation
    FileKind kind = FileKind::GreyJpeg;
    QColor printColour = Qt::black; // colour JPEG: colour of outlines and letters
    bool letters = false;           // colour JPEG: option letters printed in every bubble
    int taggedDpi = -1;             // resolution written into the file; -1: the page's own
    std::function<void(ReadingSettings&)> settings;
    int expectedCode = 0;
    QColor penColour = QColor(); // colour JPEG: the marks' colour (invalid: grey pencil)
    bool colourDropped = false;  // colour JPEG: read with the print's colour dropped
};

struct PageRead
{
    SheetReadResult result;
    int scanDpi = 0;
    bool colourDropped = false;
};

PageRead readPage(const PageCase& c, const QString& folder)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(kQuestions);
    d.dpi = 200;
    d.marks = kPage.marks(30);
    d.scan.noiseSigma = 4;
    d.scan.seed = 5;
    if (c.draw) c.draw(d);

    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".jpg");
    const int tag = c.taggedDpi >= 0 ? c.taggedDpi : d.dpi;
    if (c.kind == FileKind::ColourJpeg) {
        const auto letters = c.letters ? bubbleLetters(d.layout, 0) : std::vector<SheetDrawing::Stroke>{};
        EXPECT_TRUE(saveColourJpeg(drawColourSheet(d, letters, c.printColour, c.penColour), file, tag));
    } else {
        EXPECT_TRUE(saveGreyJpeg(drawSheet(d), file, tag));
    }

    ReadingSettings s;
    applySkipThreshold(s, QStringLiteral("0,15"));
    s.probableSort = 1; // a doubtful sheet is set aside, never read in silence
    s.multipleSort = 1;
    if (c.settings) c.settings(s);
    auto tmpl = templateOfLayout(d.layout);
    EXPECT_TRUE(tmpl.ok());
    auto sheet = loadSheetImage(file, batchLoadOptions(s, *tmpl));
    EXPECT_TRUE(sheet.ok());
    if (!sheet) return {};
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, file);
    req.grey = &sheet->greyCopy;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    PageRead r;
    r.scanDpi = sheet->scanDpi;
    r.colourDropped = sheet->colourDropped;
    r.result =
        SheetReader(prompt, fields).readSheet(sheet->raster, tmpl->rowsOfPage(d.layout.sheet.sheetId), req);
    return r;
}

ScanDistortion paper(int grey)
{
    ScanDistortion s;
    s.background = grey;
    s.noiseSigma = 4;
    s.seed = unsigned(grey);
    return s;
}

// A colour scan of a form printed in `print` (with its letters in every
// bubble or not), marked in grey pencil or in `pen`.
PageCase colourScan(const char* name, QColor print, bool letters, QColor pen, bool dropped,
                    std::function<void(SheetDrawing&)> draw = nullptr)
{
    PageCase c{name, std::move(draw), FileKind::ColourJpeg, print, letters};
    c.penColour = pen;
    c.colourDropped = dropped;
    return c;
}

} // namespace

TEST(PageConditions, EachPageReadRightOrSetAsideForItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<PageCase> cases = {
        {"white"},
        {"grey-paper-95", [](SheetDrawing& d) { d.scan = paper(95); }},
        {"grey-paper-110", [](SheetDrawing& d) { d.scan = paper(110); }},
        {"grey-paper-125", [](SheetDrawing& d) { d.scan = paper(125); }},
        {"grey-paper-140", [](SheetDrawing& d) { d.scan = paper(140); }},
        colourScan("magenta-letters", QColor(255, 0, 255), true, QColor(), true),
        colourScan("pink-letters", QColor(250, 140, 190), true, QColor(), true),
        colourScan("red-letters", QColor(225, 35, 40), true, QColor(), true),
        colourScan("magenta-letters-on-grey-paper", QColor(255, 0, 255), true, QColor(), true,
                   [](SheetDrawing& d) { d.scan = paper(150); }),
        colourScan("blue-pen-on-magenta-print", QColor(255, 0, 255), true, QColor(30, 50, 170), true),
        colourScan("red-pen-on-black-print", QColor(40, 40, 40), false, QColor(200, 30, 40), false),
        colourScan("black-print", QColor(40, 40, 40), false, QColor(), false),
        {"turned-0.6",
         [](SheetDrawing& d) { d.scan.rotationDeg = 0.6; },
         FileKind::GreyJpeg,
         {},
         false,
         -1,
         [](ReadingSettings& s) { s.autoAcceptSkew = 1; }},
        {"turned-0.8",
         [](SheetDrawing& d) { d.scan.rotationDeg = -0.8; },
         FileKind::GreyJpeg,
         {},
         false,
         -1,
         [](ReadingSettings& s) { s.autoAcceptSkew = 1; }},
        {"turned-1.0",
         [](SheetDrawing& d) { d.scan.rotationDeg = 1.0; },
         FileKind::GreyJpeg,
         {},
         false,
         -1,
         [](ReadingSettings& s) { s.autoAcceptSkew = 1; }},
        {"turned-0.8-not-accepted",
         [](SheetDrawing& d) { d.scan.rotationDeg = 0.8; },
         FileKind::GreyJpeg,
         {},
         false,
         -1,
         nullptr,
         IssueCode::Skewed},
        {"bar-marks-blurred",
         [](SheetDrawing& d) {
             setIndexMarkSize(d.layout, 20, 6);
             d.scan.blurDots = 3;
         }},
        {"small-marks-turned",
         [](SheetDrawing& d) {
             setIndexMarkSize(d.layout, 7, 7);
             d.scan.rotationDeg = 0.9;
             d.scan.blurDots = 2;
         },
         FileKind::GreyJpeg,
         {},
         false,
         -1,
         [](ReadingSettings& s) { s.autoAcceptSkew = 1; }},
        {"l-block-left-top", [](SheetDrawing& d) { addLeftTopLBlock(d, 90); }},
        {"tagged-72", nullptr, FileKind::GreyJpeg, {}, false, 72},
        {"tagged-300", nullptr, FileKind::GreyJpeg, {}, false, 300},
        {"untagged", nullptr, FileKind::GreyJpeg, {}, false, 0},
    };
    const std::map<QString, QString> expected = kPage.expectedValues();
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRead r = readPage(c, dir.path());
        const SheetReadResult& res = r.result;
        EXPECT_EQ(res.issueCode, c.expectedCode) << res.issueText.toStdString() << " scan dpi " << r.scanDpi;
        EXPECT_EQ(r.colourDropped, c.colourDropped);
        if (res.issueCode != 0) continue;
        int wrong = 0;
        for (const BlockValue& v : res.values)
            if (v.value != expected.at(v.blockId)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}
