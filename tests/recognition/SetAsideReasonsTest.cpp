// Pages set aside say why: a page laid turned on a wide platen, beyond the
// skew tolerance, is a skewed sheet (102), not one without corner marks;
// a dog-eared page names the corner whose mark the fold hides, a page
// beyond the search windows the marks outside them, and a photo taken at a
// slant, all four marks found, how its sides differ from the layout's. Each row
// draws such a page with its own seed, writes it as a grey JPEG and reads
// it through the image layer as the batch does.

#include "PageDegradations.h"
#include "RecognitionTestSupport.h"
#include "platform/image/ImageLoader.h"
#include "recognition/SheetReader.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 30;
const FilledAnswerPage kPage{kQuestions, [](int q) { return (q * 3 + 1) % 6; }, "41726035", 1, 7};

// The page laid on a platen wider and longer than it, `padMm` of white lid
// round it, turned `degrees` about its centre.
void onWidePlaten(SheetDrawing& d, double degrees, double padMm = 12)
{
    const double pad = padMm / 25.4 * 300;
    d.layout.paperWidth += 2 * pad;
    d.layout.paperHeight += 2 * pad;
    d.layout.markLeft += pad;
    d.layout.markTop += pad;
    d.scan.rotationDeg = degrees;
}

// A corner folded over: its mark gone, the fold's crease a grey line
// across the corner.
void dogEared(SheetDrawing& d, int corner)
{
    d.missingCorners = {corner};
    const double spanW = (d.layout.sheet.gridColumns + 1) * d.layout.sheet.spacingH;
    const double spanH = (d.layout.sheet.gridRows + 1) * d.layout.sheet.spacingV;
    const double x = corner == 1 || corner == 3 ? 0 : spanW;
    const double y = corner == 1 || corner == 2 ? 0 : spanH;
    const double sx = corner == 1 || corner == 3 ? 1 : -1, sy = corner == 1 || corner == 2 ? 1 : -1;
    // Dots from the left-top mark: a crease 45 degrees across, 60 dots in from the mark.
    d.strokes.push_back({x + sx * 60, y - sy * 150, x - sx * 150, y + sy * 60, 150, 2});
}

// The search windows a new layout has (60 pixels from the margin lines),
// which hold the marks of a page fed straight; or a fifth of the page each.
enum class Windows
{
    NewLayout,
    Automatic
};

struct PageCase
{
    const char* name;
    std::function<void(SheetDrawing&)> draw;
    Windows windows = Windows::NewLayout;
    ReadMode mode = ReadMode::Auto;
    bool serverStore = false;
    int code = 0;
    const char* text = ""; // the issue text, the file's name as "%1"
    // A photo taken at a slant: the page's top this share narrower than
    // its bottom.
    double slant = 0;
};

// The picture of a page photographed from below its middle: each line
// narrower towards the top, about the page's middle.
GreyImage atASlant(const GreyImage& page, double slant)
{
    GreyImage out = page;
    const double middle = page.width / 2.0;
    for (int y = 0; y < page.height; ++y) {
        const double narrower = 1 - slant * (1 - double(y) / page.height);
        const std::uint8_t* from = page.row(y);
        std::uint8_t* to = out.row(y);
        for (int x = 0; x < page.width; ++x) {
            const int sx = int(std::lround(middle + (x - middle) / narrower));
            to[x] = sx >= 0 && sx < page.width ? from[sx] : 255;
        }
    }
    return out;
}

// What the reading window's bars are told as a sheet is read.
class StageLog : public AutoModePrompt
{
public:
    void readingStarted() override { log << QStringLiteral("start"); }
    void marksStage(int percent) override { log << QString::number(percent); }
    void rowsRead(int done, int total) override { log << QStringLiteral("%1/%2").arg(done).arg(total); }
    QStringList log;
};

SheetReadResult readPage(const PageCase& c, const QString& folder, unsigned seed,
                         OperatorPrompt* asked = nullptr, const FilledAnswerPage& filled = kPage)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(filled.questions);
    d.dpi = 150;
    d.marks = filled.marks(greyOfInk(0.85));
    d.scan.noiseSigma = 4;
    d.scan.seed = seed;
    if (c.draw) c.draw(d);
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(c.name) + QStringLiteral(".jpg");
    const GreyImage page = drawSheet(d);
    EXPECT_TRUE(saveGreyJpeg(c.slant > 0 ? atASlant(page, c.slant) : page, file, d.dpi));

    ReadingSettings s;
    s.dpi = d.dpi;
    if (c.windows == Windows::NewLayout) s.searchWindow = {60, 60, 60, 60, 60, 60, 60, 60};
    auto tmpl = templateOfLayout(d.layout);
    EXPECT_TRUE(tmpl.ok());
    if (!tmpl) return {};
    auto sheet = loadSheetImage(file, batchLoadOptions(s, *tmpl));
    EXPECT_TRUE(sheet.ok());
    if (!sheet) return {};
    SheetReadRequest req = readRequest(s, *tmpl, c.mode, QFileInfo(file).fileName());
    req.grey = &sheet->greyCopy;
    req.serverStore = c.serverStore;
    AutoModePrompt automatic; // the operator skips every question
    OperatorPrompt& prompt = asked ? *asked : automatic;
    EmptyFieldReader fields;
    return SheetReader(prompt, fields)
        .readSheet(sheet->raster, tmpl->rowsOfPage(d.layout.sheet.sheetId), req);
}

auto turned(double degrees)
{
    return [degrees](SheetDrawing& d) { onWidePlaten(d, degrees); };
}

auto dogEar(int corner)
{
    return [corner](SheetDrawing& d) { dogEared(d, corner); };
}

} // namespace

TEST(SetAsideReasons, ATurnedPageIsSkewedAndADogEarNamesItsCorner)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* const skewed = "SKEWED / ROTATED FILE SKIPPED [%1]";
    const char* const noMarks = "UNREADABLE FILE INDEX [%1]";
    const std::vector<PageCase> cases = {
        {"platen-straight", turned(0.1), Windows::Automatic},
        // Turned 4 to 6 degrees the marks lie outside the new layout's windows.
        {"platen-turned-4", turned(4), Windows::NewLayout, ReadMode::Auto, false, IssueCode::Skewed, skewed},
        {"platen-turned-5", turned(-5), Windows::NewLayout, ReadMode::Auto, false, IssueCode::Skewed, skewed},
        {"platen-turned-6", turned(6), Windows::NewLayout, ReadMode::Auto, false, IssueCode::Skewed, skewed},
        {"platen-turned-5-alert", turned(5), Windows::NewLayout, ReadMode::Alert, false, IssueCode::Skewed,
         skewed},
        // Inside the automatic windows the marks are found, as they always were.
        {"platen-turned-5-automatic-windows", turned(5), Windows::Automatic, ReadMode::Auto, false,
         IssueCode::Skewed, skewed},
        // With the read data on the server the operator may place the marks:
        // skipped, the page is one without marks, as the operator saw it.
        {"platen-turned-5-operator-skips", turned(5), Windows::NewLayout, ReadMode::Alert, true,
         IssueCode::NoIndexMarks, noMarks},
        // Straight but further off than the windows reach: each mark lies
        // outside its window.
        {"platen-straight-beyond-the-windows", turned(0.1), Windows::NewLayout, ReadMode::Auto, false,
         IssueCode::NoIndexMarks,
         "UNREADABLE FILE INDEX [%1]\r[OUTSIDE THE SEARCH WINDOWS: LEFT-TOP, RIGHT-TOP, LEFT-BOTTOM, "
         "RIGHT-BOTTOM]"},
        {"dog-eared-left-top", dogEar(1), Windows::NewLayout, ReadMode::Auto, false, IssueCode::NoIndexMarks,
         "UNREADABLE FILE INDEX [%1]\r[MISSING: LEFT-TOP]"},
        {"dog-eared-right-top", dogEar(2), Windows::NewLayout, ReadMode::Auto, false, IssueCode::NoIndexMarks,
         "UNREADABLE FILE INDEX [%1]\r[MISSING: RIGHT-TOP]"},
        {"dog-eared-left-bottom", dogEar(3), Windows::Automatic, ReadMode::Auto, false,
         IssueCode::NoIndexMarks, "UNREADABLE FILE INDEX [%1]\r[MISSING: LEFT-BOTTOM]"},
        {"dog-eared-right-bottom", dogEar(4), Windows::NewLayout, ReadMode::Alert, false,
         IssueCode::NoIndexMarks, "UNREADABLE FILE INDEX [%1]\r[MISSING: RIGHT-BOTTOM]"},
        {"two-corners-torn-off",
         [](SheetDrawing& d) {
             d.missingCorners = {1, 3};
         },
         Windows::NewLayout, ReadMode::Auto, false, IssueCode::NoIndexMarks,
         "UNREADABLE FILE INDEX [%1]\r[MISSING: LEFT-TOP, LEFT-BOTTOM]"},
        // A photo taken at a slant: all four marks found, the top side
        // shorter than the bottom; the text gives each side against the
        // layout's, at 150 dpi as at a phone's low 50.
        {"photo-at-a-slant",
         {},
         Windows::Automatic,
         ReadMode::Auto,
         false,
         IssueCode::NoIndexMarks,
         "UNREADABLE FILE INDEX [%1]\r[ALL FOUR FOUND, NOT WHERE THE LAYOUT PUTS THEM: TOP 90 %, BOTTOM 99 "
         "%, "
         "LEFT 100 %, RIGHT 100 % OF ITS SIDES]",
         0.1},
        {"photo-at-a-slant-low-resolution", [](SheetDrawing& d) { d.dpi = 50; }, Windows::Automatic,
         ReadMode::Auto, false, IssueCode::NoIndexMarks,
         "UNREADABLE FILE INDEX [%1]\r[ALL FOUR FOUND, NOT WHERE THE LAYOUT PUTS THEM: TOP 95 %, BOTTOM 100 "
         "%, "
         "LEFT 100 %, RIGHT 100 % OF ITS SIDES]",
         0.05},
    };
    const std::map<QString, QString> expected = kPage.expectedValues();
    unsigned seed = 8800;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetReadResult res = readPage(c, dir.path(), ++seed);
        EXPECT_EQ(res.issueCode, c.code) << res.issueText.toStdString();
        if (c.code != 0) {
            EXPECT_EQ(res.issueText, QString::fromLatin1(c.text).arg(QString::fromLatin1(c.name) + ".jpg"));
            EXPECT_TRUE(res.values.empty());
            continue;
        }
        for (const BlockValue& v : res.values)
            EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
        EXPECT_EQ(res.values.size(), expected.size());
    }
}

// How far a sheet came: the index marks' stage and then every row, or as
// far as the sheet was set aside.
TEST(SetAsideReasons, TheStagesSayHowFarTheSheetCame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        StageLog read;
        const SheetReadResult res =
            readPage({"stages-straight", turned(0.1), Windows::Automatic}, dir.path(), 9100, &read);
        ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        const int rows = int(res.values.size());
        ASSERT_GT(rows, 1);
        QStringList expected{"start", "50", "100"};
        for (int done = 0; done <= rows; ++done)
            expected << QStringLiteral("%1/%2").arg(done).arg(rows);
        EXPECT_EQ(read.log, expected);
    }
    {
        StageLog skewed;
        const SheetReadResult res = readPage(
            {"stages-turned", turned(5), Windows::Automatic, ReadMode::Auto, false, IssueCode::Skewed},
            dir.path(), 9101, &skewed);
        EXPECT_EQ(res.issueCode, IssueCode::Skewed);
        EXPECT_EQ(skewed.log, (QStringList{"start", "50"})) << "set aside at its skew, before any row";
    }
    {
        StageLog withoutMarks;
        const SheetReadResult res = readPage(
            {"stages-torn", dogEar(2), Windows::NewLayout, ReadMode::Auto, false, IssueCode::NoIndexMarks},
            dir.path(), 9102, &withoutMarks);
        EXPECT_EQ(res.issueCode, IssueCode::NoIndexMarks);
        EXPECT_EQ(withoutMarks.log, QStringList{"start"});
    }
}

// A photo taken at a slight slant, its sides' drift within the skew
// tolerance (15 pixels at 150 dpi): every bubble is found where it lies,
// also in the column a quarter of the way across. Placing that column by
// the right-hand marks' slope alone (what a block beyond 21 % of the width
// would get from the three-slope choice with a bubble-width factor of 0.7)
// puts its lower bubbles' centres more than half a bubble off the printed
// ones, so a filled bubble there would read as empty.
TEST(SetAsideReasons, APhotoAtASlantWithinTheToleranceIsReadWhereEachBubbleLies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FilledAnswerPage page{100, [](int q) { return (q * 3 + 1) % 6; }, "41726035", 1, 7};
    constexpr double slant = 0.03;
    const SheetReadResult res =
        readPage({"slant-within-tolerance", {}, Windows::Automatic, ReadMode::Auto, false, 0, "", slant},
                 dir.path(), 9200, nullptr, page);
    ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
    ASSERT_TRUE(res.skew.valid);
    EXPECT_TRUE(res.skew.withinTolerance()) << res.skew.details.toStdString();
    EXPECT_LE(res.skew.driftLeft, -12) << "the sides drift apart, the left one inwards";
    EXPECT_GE(res.skew.driftRight, 12);
    const std::map<QString, QString> expected = page.expectedValues();
    for (const BlockValue& v : res.values)
        EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
    EXPECT_EQ(res.values.size(), expected.size());

    // Where the printed bubble of question q, option c lies in the picture:
    // drawn at 150 dpi, then each line narrowed about the middle as the
    // slant narrows it.
    const TestLayout layout = answerSheetLayout(page.questions);
    const double k = 150 / 300.0, width = std::lround(layout.paperWidth * k),
                 height = std::lround(layout.paperHeight * k), middle = width / 2;
    auto printed = [&](const BlockRow& b, int c, double& x, double& y) {
        y = (layout.markTop + b.boxY) * k;
        const double drawnX = (layout.markLeft + b.boxX + (c - 1) * layout.sheet.spacingH) * k;
        x = middle + (drawnX - middle) * (1 - slant * (1 - y / height));
    };
    ReadingSettings s;
    s.dpi = 150;
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    const PageFields fields = pageFieldsFor(s, tmpl->pages[0]);
    const CornerMark& lt = res.marks.at(Corner::LeftTop);
    const SkewMeasure& m = res.skew;
    double worstThreeSlope = 0, worstProgram = 0;
    for (const BlockRow& b : layout.blocks) {
        const int q = b.blockId;
        if (q < 51 || q > 100 || page.answerOf(q) == 0) continue;
        const int c = page.answerOf(q);
        double px, py;
        printed(b, c, px, py);
        // The three-slope placement: the block's origin from the left-top
        // mark and the stretches, the right-hand slope for a block this far
        // across, each centre skewed by the previous one's place.
        const double blockX = lt.centreX + b.boxX / 3.0 * (1 + m.stretchX);
        const double blockY = lt.centreY + b.boxY / 3.0 * (1 + m.stretchY);
        ASSERT_LE(0.3 * width * fields.bubbleWidthFactor, blockX);
        double xLast = blockX, yLast = blockY, x = 0, y = 0;
        for (int col = 1; col <= c; ++col) {
            x = fields.hStep * (col - 1) * (1 + m.stretchX) + blockX +
                yLast * m.slopeXRight * (1 + m.stretchY);
            y = blockY + xLast * m.slopeYBottom * (1 + m.stretchX);
            xLast = x;
            yLast = y;
        }
        worstThreeSlope = std::max(worstThreeSlope, std::abs(x - px));
        double ox, oy;
        SheetTransform(res.marks, fields.sheetWidth, fields.sheetHeight)
            .mapByMarks(b.boxX / 3.0 + fields.hStep * (c - 1), b.boxY / 3.0, ox, oy);
        worstProgram = std::max(worstProgram, std::hypot(ox - px, oy - py));
    }
    EXPECT_LE(worstProgram, 2.0);
    EXPECT_GT(worstThreeSlope, fields.bubbleWidth / 2) << "bubble width " << fields.bubbleWidth;
}
