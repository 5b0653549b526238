// Marks judged against the sheet's own ink. Each row of the table draws a
// folder of answer sheets the way schools' scans degrade them (erasures, a
// coffee ring, a fold, a fax, light pencil, a letter printed in every
// bubble), writes them as the scanner would (grey JPEG, dithered G4 TIFF),
// and reads them as the batch does: loaded at the working resolution with
// the grey copy kept, in the automatic mode, doubtful sheets set aside.
// Every sheet must come back right or be set aside for its doubtful marks;
// none may store a wrong value.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "recognition/BubbleSampling.h"
#include "recognition/MarkDecisionSettings.h"
#include "recognition/PageFields.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetMarkDecision.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <tuple>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
constexpr int kTest = 7;

using Answers = RandomAnswers;

// How a sheet's marks are made: each filled bubble gets a darkness drawn by
// `ink` and covers `coverage` of its bubble from the left.
struct Pen
{
    std::function<double(std::mt19937&)> ink;
    double coverage = 1.0;
    bool crosses = false;  // the answers crossed out with two strokes instead of filled
    bool ticks = false;    // the answers ticked
    double strokeDots = 7; // crosses and ticks: 0.6 mm of pencil
    double tickSize = 1;   // ticks: 1 from the bubble's left to its top right, 0.5 a small one
};

Pen firmPencil()
{
    return {[](std::mt19937& rng) { return 0.78 + 0.17 * double(rng() % 100) / 100.0; }};
}

Pen lightPencil()
{
    return {[](std::mt19937& rng) { return 0.20 + 0.15 * double(rng() % 100) / 100.0; }};
}

Pen crossingPen()
{
    Pen pen = firmPencil();
    pen.crosses = true;
    return pen;
}

Pen tickingPen(double strokeDots, double size = 1)
{
    Pen pen = firmPencil();
    pen.ticks = true;
    pen.strokeDots = strokeDots;
    pen.tickSize = size;
    return pen;
}

Pen halfFillingPen()
{
    Pen pen = firmPencil();
    pen.coverage = 0.6;
    return pen;
}

// Dots from the left-top mark to the centre of option `option` of question `q`.
std::pair<double, double> optionCentre(const TestLayout& layout, int q, int option)
{
    for (const BlockRow& b : layout.blocks)
        if (b.blockId == q) return {b.boxX + (option - 1) * layout.sheet.spacingH, double(b.boxY)};
    return {0, 0};
}

void fillAnswers(SheetDrawing& d, const Answers& a, const Pen& pen, std::mt19937& rng)
{
    const double halfW = d.layout.sheet.spacingH * d.layout.sheet.bubbleWidth / 200.0;
    const double halfH = d.layout.sheet.spacingV * d.layout.sheet.bubbleHeight / 200.0;
    for (int q = 1; q <= kQuestions; ++q) {
        const int option = a.options[size_t(q)];
        if (option == 0) continue;
        if (!pen.crosses && !pen.ticks) {
            d.marks.push_back({q, option, 1, greyOfInk(pen.ink(rng)), pen.coverage});
            continue;
        }
        if (pen.ticks) {
            // A tick: a short stroke down to the bubble's lower middle, a
            // long one up to its right; a small one sits low left.
            const auto [cx, cy] = optionCentre(d.layout, q, option);
            const double w = pen.tickSize * halfW, h = pen.tickSize * halfH;
            const double x = cx - halfW + w, y = cy + halfH - h;
            const int level = greyOfInk(pen.ink(rng));
            d.strokes.push_back({x - 0.7 * w, y, x - 0.1 * w, y + 0.7 * h, level, pen.strokeDots});
            d.strokes.push_back({x - 0.1 * w, y + 0.7 * h, x + 0.9 * w, y - 0.9 * h, level, pen.strokeDots});
            continue;
        }
        // A pencil cross, 0.6 mm strokes corner to corner of the bubble.
        const auto [x, y] = optionCentre(d.layout, q, option);
        const int level = greyOfInk(pen.ink(rng));
        d.strokes.push_back({x - halfW, y - halfH, x + halfW, y + halfH, level, pen.strokeDots});
        d.strokes.push_back({x - halfW, y + halfH, x + halfW, y - halfH, level, pen.strokeDots});
    }
    for (int c = 0; c < a.candidate.size(); ++c) {
        const int digit = a.candidate[c].digitValue();
        d.marks.push_back({201, c + 1, digit == 0 ? 10 : digit, greyOfInk(pen.ink(rng)), 1.0});
    }
    d.marks.push_back({202, 2, a.test, greyOfInk(pen.ink(rng)), 1.0}); // "0" then the digit
    d.marks.push_back({202, 1, 10, greyOfInk(pen.ink(rng)), 1.0});
}

enum class FileKind
{
    GreyJpeg,   // grey JPEG, quality 80
    DitheredG4, // error-diffused black and white, CCITT G4 TIFF
};

struct DegradedCase
{
    const char* name;
    int dpi = 200;
    FileKind file = FileKind::GreyJpeg;
    Pen pen = firmPencil();
    std::function<void(SheetDrawing&, const Answers&, std::mt19937&)> degrade;
    int maxSetAside = 0; // sheets that may be set aside for doubtful marks
    // Sheets whose corner marks the search may refuse (a mark blurred by a
    // pixel, at 150 dpi one with a ragged fringe): set aside before any mark
    // is judged, so never a stored value.
    int maxWithoutCornerMarks = 1;
};

SheetTally readFolder(const DegradedCase& c, int sheets, unsigned seed)
{
    QTemporaryDir folder;
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    EXPECT_TRUE(tmpl.ok());
    ReadingSettings settings;                             // working resolution 100 dpi, threshold 30
    applySkipThreshold(settings, QStringLiteral("0,15")); // probable from 15
    settings.probableSort = 1;                            // doubtful sheets are set aside
    settings.multipleSort = 1;
    settings.maximumSkew = 40;
    const SheetFolderReading reading = folderReading(layout, *tmpl, settings, kTest);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);

    std::mt19937 rng(seed);
    SheetTally tally;
    for (int i = 0; i < sheets; ++i) {
        const Answers answers = randomAnswers(rng, kQuestions, kTest);
        SheetDrawing d;
        d.layout = layout;
        d.dpi = c.dpi;
        d.scan.rotationDeg = (int(rng() % 9) - 4) / 10.0; // the corner marks are not at stake here
        d.scan.shiftXmm = (int(rng() % 21) - 10) / 10.0;
        d.scan.shiftYmm = (int(rng() % 21) - 10) / 10.0;
        d.scan.background = 245 + int(rng() % 11);
        d.scan.noiseSigma = 6;
        // The dithered fax keeps its corner marks crisp: ragged marks are the
        // corner search's business, not the marks'.
        d.scan.blurDots = c.file == FileKind::DitheredG4 ? 0 : 1.5;
        d.scan.seed = seed * 1000 + unsigned(i);
        fillAnswers(d, answers, c.pen, rng);
        if (c.degrade) c.degrade(d, answers, rng);
        const GreyImage grey = drawSheet(d);
        const QString path = folder.filePath(QStringLiteral("%1-%2.%3")
                                                 .arg(QString::fromLatin1(c.name))
                                                 .arg(i)
                                                 .arg(c.file == FileKind::GreyJpeg ? "jpg" : "tif"));
        if (c.file == FileKind::GreyJpeg) {
            JpegSaveOptions jpeg;
            jpeg.quality = 80;
            jpeg.dpi = c.dpi;
            EXPECT_TRUE(saveJpeg(grey, path, jpeg).ok());
        } else {
            EXPECT_TRUE(saveG4Tiff(ditheredImage(grey), path).ok());
        }
        readAndTally(reader, reading, {i, path, answers.candidate, expectedValues(answers)}, tally);
    }
    return tally;
}

// An eraser leaves 25 to 35 % of the mark's darkness: on one option of
// every blank question, and beside the answer of every fourth question (an
// answer changed).
void eraseSomeAnswers(SheetDrawing& d, const Answers& a, std::mt19937& rng)
{
    for (int q = 1; q <= kQuestions; ++q) {
        const int answer = a.options[size_t(q)];
        if (answer != 0 && q % 4 != 0) continue;
        int erased = 1 + int(rng() % 5);
        if (erased == answer) erased = erased % 5 + 1;
        d.marks.push_back({q, erased, 1, greyOfInk(0.25 + 0.10 * double(rng() % 100) / 100.0), 1.0});
    }
}

// A pale coffee ring (grey 205 to 220 on paper 250) with its rim across
// the options of questions.
void coffeeRing(SheetDrawing& d, const Answers&, std::mt19937& rng)
{
    const int q = 3 + int(rng() % 40);
    const auto [x, y] = optionCentre(d.layout, q, 3);
    d.scan.background = 250;
    const int rim = 209 + int(rng() % 16); // 205 to 220 once on paper of 250
    d.stains.push_back({x + 60, y, 230.0 + double(rng() % 60), rim, 18, 240});
}

// A light fold (grey 150 to 200) across the sheet and one down it, both
// through the options.
void foldCrease(SheetDrawing& d, const Answers&, std::mt19937& rng)
{
    const auto [ax, ay] = optionCentre(d.layout, 5 + int(rng() % 40), 1 + int(rng() % 5));
    d.strokes.push_back({-200, ay, 2400, ay + double(int(rng() % 60) - 30), 150 + int(rng() % 51), 5});
    const auto [dx, dy] = optionCentre(d.layout, 1 + int(rng() % 60), 1 + int(rng() % 5));
    d.strokes.push_back({dx, -100, dx + double(int(rng() % 40) - 20), 3300, 150 + int(rng() % 51), 5});
    (void)dy;
}

void lettersIn(SheetDrawing& d, int level)
{
    d.labels.level = level;
}

const DegradedCase kDegradedCases[] = {
    {"clean", 200},
    // Erasures of 0.33 to 0.35 alone in a blank question measure as light
    // fills do: probable, and such a sheet is set aside with 64 at 1.
    {"erasure-residue", 200, FileKind::GreyJpeg, firmPencil(), eraseSomeAnswers, 6},
    {"coffee-ring", 200, FileKind::GreyJpeg, firmPencil(), coffeeRing},
    {"fold-crease", 200, FileKind::GreyJpeg, firmPencil(), foldCrease},
    {"dithered-fax-150dpi", 150, FileKind::DitheredG4, firmPencil(), eraseSomeAnswers, 6, 2},
    {"light-pencil", 200, FileKind::GreyJpeg, lightPencil()},
    {"crosses", 200, FileKind::GreyJpeg, crossingPen()},
    {"half-filled", 200, FileKind::GreyJpeg, halfFillingPen()},
    {"pencil-ticks", 200, FileKind::GreyJpeg, tickingPen(7), nullptr, 6},
    {"pen-ticks", 200, FileKind::GreyJpeg, tickingPen(3.5), nullptr, 6},
    {"small-pencil-ticks", 200, FileKind::GreyJpeg, tickingPen(7, 0.6), nullptr, 6},
    {"pencil-ticks-on-letters", 200, FileKind::GreyJpeg, tickingPen(7),
     [](SheetDrawing& d, const Answers&, std::mt19937&) { lettersIn(d, 0); }, 6},
    // Beside a printed letter only a fill is sure: a cross there is probable.
    {"crosses-on-letters", 200, FileKind::GreyJpeg, crossingPen(),
     [](SheetDrawing& d, const Answers&, std::mt19937&) { lettersIn(d, 0); }, 6},
    {"letters-black", 200, FileKind::GreyJpeg, firmPencil(),
     [](SheetDrawing& d, const Answers&, std::mt19937&) { lettersIn(d, 0); }},
    {"letters-grey", 200, FileKind::GreyJpeg, firmPencil(),
     [](SheetDrawing& d, const Answers&, std::mt19937&) { lettersIn(d, 128); }},
    {"two-colour-scanned-grey", 200, FileKind::GreyJpeg, firmPencil(),
     [](SheetDrawing& d, const Answers&, std::mt19937&) {
         lettersIn(d, 105);
         d.outlineLevel = 105;
     }},
    // At the working resolution a black letter blurs into a grey as dark as
    // light pencil or an erasure beside it: these sheets go to the operator.
    {"letters-black-light-pencil", 200, FileKind::GreyJpeg, lightPencil(),
     [](SheetDrawing& d, const Answers&, std::mt19937&) { lettersIn(d, 0); }, 6},
    {"erasure-residue-with-letters", 200, FileKind::GreyJpeg, firmPencil(),
     [](SheetDrawing& d, const Answers& a, std::mt19937& rng) {
         lettersIn(d, 0);
         eraseSomeAnswers(d, a, rng);
     },
     6},
};

class DegradedSheets : public ::testing::TestWithParam<size_t>
{
};

} // namespace

TEST_P(DegradedSheets, ReadRightOrSetAsideNeverWrong)
{
    const DegradedCase& c = kDegradedCases[GetParam()];
    const SheetTally t = readFolder(c, 6, 100 + unsigned(GetParam()));
    EXPECT_EQ(t.silentlyWrong, 0) << t.wrongValues.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(t.setAside, c.maxSetAside) << t.reasons.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(t.withoutCornerMarks, c.maxWithoutCornerMarks);
    // Set aside for a doubtful or double mark, or by the identifier checks
    // for a doubtful mark in the candidate or test number (whose marks are
    // never counted as probable, and which the checks catch).
    for (qsizetype i = 0; i < t.codes.size(); ++i)
        EXPECT_TRUE(t.codes[i] == IssueCode::ProbableOrMultiple ||
                    (t.codes[i] >= IssueCode::BlankTest && t.codes[i] <= IssueCode::InvalidTest) ||
                    (t.codes[i] >= IssueCode::BlankId && t.codes[i] <= IssueCode::IdLength))
            << t.reasons[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(SheetInk, DegradedSheets, ::testing::Range<size_t>(0, std::size(kDegradedCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = kDegradedCases[info.param].name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

namespace {

// A drawn sheet judged by the decision alone, with the marks where the
// search finds them.
struct JudgedSheet
{
    TestLayout layout = answerSheetLayout(20);
    std::vector<TemplateRow> rows;
    PageFields page;
    std::optional<SheetMarkDecision> decision;

    JudgedSheet(const std::vector<PencilMark>& marks, bool withGrey, const QString& skipThreshold)
    {
        SheetDrawing d;
        d.layout = layout;
        d.marks = marks;
        d.scan.noiseSigma = 4;
        const GreyImage grey = drawSheet(d);
        const SheetRaster raster = thresholdImage(grey);
        auto tmpl = templateOfLayout(layout);
        EXPECT_TRUE(tmpl.ok());
        rows = tmpl->rowsOfPage(layout.sheet.sheetId);
        ReadingSettings settings;
        applySkipThreshold(settings, skipThreshold);
        page = pageFieldsFor(settings, tmpl->pages[0]);
        IndexSearchOptions search;
        search.markWidth = page.indexWidth;
        search.markHeight = page.indexHeight;
        search.marginTop = page.marginTop;
        search.marginBottom = page.marginBottom;
        search.marginLeft = page.marginLeft;
        search.marginRight = page.marginRight;
        const IndexMarks found = IndexMarkFinder::findIndexMarks(raster, search);
        EXPECT_TRUE(found.allFound());
        const SheetTransform transform(found, page.sheetWidth, page.sheetHeight);
        decision.emplace(SheetMarkDecision::Picture{raster, withGrey ? &grey : nullptr, found}, page,
                         markDecisionSettingsFor(settings), transform, rows);
    }

    // Option `option` of question `q`.
    BubbleJudgement option(int q, int option) const
    {
        for (const TemplateRow& row : rows)
            if (row.blockId == QString::number(q)) return decision->blockJudgements(row)[option - 1];
        ADD_FAILURE() << "no question " << q;
        return {};
    }
};

std::vector<PencilMark> with(std::vector<PencilMark> marks, std::initializer_list<PencilMark> more)
{
    marks.insert(marks.end(), more);
    return marks;
}

} // namespace

// The levels a sheet's own bubbles give, and what they make of the bubbles
// that are neither filled nor empty.
TEST(SheetInk, TheSheetsOwnLevelsDecide)
{
    struct Case
    {
        const char* name;
        std::vector<PencilMark> marks;
        QString skipThreshold = QStringLiteral("0,15");
        double filledLow = 0, filledHigh = 0; // the filled ink found; both 0: no filled group
        bool fewLightMarks = false;
        std::vector<std::tuple<int, int, BubbleState>> bubbles; // question, option, state
    };
    const Case cases[] = {
        {"firm marks and an erasure",
         with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.3), 1.0}}),
         QStringLiteral("0,15"),
         0.8,
         1.0,
         false,
         {{1, 2, BubbleState::Marked}, {14, 2, BubbleState::Faint}, {13, 1, BubbleState::Faint}}},
        {"light pencil, its lightest mark and an erasure",
         with(firmAnswers(0.28), {{14, 2, 1, greyOfInk(0.22), 1.0}, {15, 3, 1, greyOfInk(0.12), 1.0}}),
         QStringLiteral("0,15"),
         0.2,
         0.35,
         false,
         {{1, 2, BubbleState::Marked}, {14, 2, BubbleState::Marked}, {15, 3, BubbleState::Faint}}},
        {"no marks at all", {}, QStringLiteral("0,15"), 0, 0, false, {{1, 2, BubbleState::Faint}}},
        {"two light marks only",
         {{3, 1, 1, greyOfInk(0.3), 1.0}, {4, 2, 1, greyOfInk(0.3), 1.0}},
         QStringLiteral("0,15"),
         0.2,
         0.4,
         true,
         {{3, 1, BubbleState::Probable}, {4, 2, BubbleState::Probable}}},
        {"two light marks only, no probable band",
         {{3, 1, 1, greyOfInk(0.3), 1.0}, {4, 2, 1, greyOfInk(0.3), 1.0}},
         QStringLiteral("0,0"),
         0.2,
         0.4,
         true,
         {{3, 1, BubbleState::Faint}}},
        // Lighter than the sheet's marks but plainly inked: a mark, with or
        // without a probable band.
        {"a lighter mark beside firm ones",
         with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.64), 1.0}}),
         QStringLiteral("0,15"),
         0.8,
         1.0,
         false,
         {{14, 2, BubbleState::Marked}}},
        {"a lighter mark beside firm ones, no probable band",
         with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.64), 1.0}}),
         QStringLiteral("0,0"),
         0.8,
         1.0,
         false,
         {{14, 2, BubbleState::Marked}}},
        {"light pencil beside a firm mark in its question",
         with(firmAnswers(0.28), {{14, 1, 1, greyOfInk(0.9), 1.0}, {14, 2, 1, greyOfInk(0.28), 1.0}}),
         QStringLiteral("0,15"),
         0.2,
         0.35,
         false,
         {{14, 1, BubbleState::Marked}, {14, 2, BubbleState::Probable}, {1, 2, BubbleState::Marked}}},
        {"a firm fill of 60 % of its bubble",
         with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.9), 0.6}}),
         QStringLiteral("0,15"),
         0.8,
         1.0,
         false,
         {{14, 2, BubbleState::Marked}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JudgedSheet sheet(c.marks, true, c.skipThreshold);
        const SheetInkLevels& levels = sheet.decision->levels();
        EXPECT_TRUE(levels.fromGrey);
        if (c.filledHigh == 0) {
            EXPECT_EQ(levels.filledBubbles, 0);
        } else {
            EXPECT_GE(levels.filledInk, c.filledLow);
            EXPECT_LE(levels.filledInk, c.filledHigh);
        }
        EXPECT_EQ(levels.fewLightMarks, c.fewLightMarks);
        for (const auto& [q, option, state] : c.bubbles)
            EXPECT_EQ(int(sheet.option(q, option).state), int(state))
                << "question " << q << " option " << option;
    }
}

// Without the grey picture the black-and-white one is judged as ever: a
// bubble's share of black pixels against the thresholds.
TEST(SheetInk, WithoutTheGreyPictureTheShareOfBlackDecides)
{
    const std::vector<PencilMark> marks =
        with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.9), 0.5}, {15, 3, 1, greyOfInk(0.3), 1.0}});
    const JudgedSheet sheet(marks, false, QStringLiteral("0,15"));
    EXPECT_FALSE(sheet.decision->levels().fromGrey);
    EXPECT_EQ(sheet.option(1, 2).state, BubbleState::Marked);
    EXPECT_EQ(sheet.option(1, 2).percent, 100);
    const BubbleJudgement half = sheet.option(14, 2);
    EXPECT_EQ(half.state, BubbleState::Marked);
    EXPECT_GT(half.percent, 30);
    EXPECT_LT(half.percent, 70);
    // A grey of 0.3 is white at the black-and-white threshold.
    EXPECT_EQ(sheet.option(15, 3).state, BubbleState::Faint);
    EXPECT_LT(sheet.option(15, 3).percent, 15);
}

// A bubble is measured inside its printed outline. Over the whole bubble
// (the rectangle of its size round its centre) the outline of an empty
// bubble, printed as the layout prints it, counts as ink: measured 30 to 34
// % at 100 dpi (at or over the response threshold of 30: every empty bubble
// a mark) and 23 to 26 % at 200 and 300 dpi (probable under the skip
// threshold "0,15" the settings start with). Its inner part, which the
// reader samples, holds at most 4 % there.
TEST(SheetInk, AnEmptyBubblesOutlineIsNotCountedAsInk)
{
    const TestLayout layout = answerSheetLayout(20);
    const double bw = layout.sheet.spacingH * layout.sheet.bubbleWidth / 100.0; // dots
    const double bh = layout.sheet.spacingV * layout.sheet.bubbleHeight / 100.0;
    const struct
    {
        int dpi;
        int wholeAtLeast; // the whole bubble's share, at least
    } cases[] = {{100, 30}, {200, 15}, {300, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        SheetDrawing drawing;
        drawing.layout = layout;
        drawing.dpi = c.dpi;
        const SheetRaster image = thresholdImage(drawSheet(drawing));
        const double k = c.dpi / 300.0;
        PageFields page;
        page.bubbleWidth = bw * k;
        page.bubbleHeight = bh * k;
        int wholeLeast = 100, innerMost = 0, bubbles = 0;
        for (const BlockRow& b : layout.blocks) {
            if (b.name != QLatin1String("QUESTION")) continue;
            for (int col = 1; col <= b.hor; ++col, ++bubbles) {
                // The bubble's centre in pixel coordinates (pixel x spans x-0.5..x+0.5).
                const double x = (layout.markLeft + b.boxX + (col - 1) * layout.sheet.spacingH) * k - 0.5;
                const double y = (layout.markTop + b.boxY) * k - 0.5;
                const PixelCount whole = countDarkPixels(
                    image, roundEven(x - page.bubbleWidth / 2), roundEven(y - page.bubbleHeight / 2),
                    roundEven(x + page.bubbleWidth / 2), roundEven(y + page.bubbleHeight / 2));
                const BubbleRect r = innerRect(page, x, y);
                const PixelCount inner = countDarkPixels(image, r.x0, r.y0, r.x1, r.y1);
                wholeLeast = std::min(wholeLeast, darknessPercent(whole.dark, whole.light));
                innerMost = std::max(innerMost, darknessPercent(inner.dark, inner.light));
            }
        }
        ASSERT_EQ(bubbles, 100);
        EXPECT_GE(wholeLeast, c.wholeAtLeast) << "the outline over the whole bubble";
        EXPECT_LE(innerMost, 4) << "the inner part of an empty bubble";
    }
}
