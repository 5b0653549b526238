// Black-box reading of generated sheets: each row of the table draws a
// scanned answer sheet (shifted, turned, stretched, noisy, lightly or
// partly marked ...) and says what the reader must make of it.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;

// The answer of question q: 0 blank, 1..5 options A..E.
int answerOf(int q)
{
    return (q * 7 + 3) % 6;
}

const char* const kCandidate = "20260413";
const char* const kTest = "07";

std::vector<PencilMark> filledAnswers(int level, double coverage)
{
    std::vector<PencilMark> marks;
    for (int q = 1; q <= kQuestions; ++q)
        if (answerOf(q) > 0) marks.push_back({q, answerOf(q), 1, level, coverage});
    auto digits = [&](int block, const char* text) {
        for (int c = 0; text[c]; ++c) {
            const int d = text[c] - '0';
            marks.push_back({block, c + 1, d == 0 ? 10 : d, level, coverage});
        }
    };
    digits(201, kCandidate);
    digits(202, kTest);
    return marks;
}

// The black, full marks of the first `questions` answers, with the
// candidate and test numbers.
std::vector<PencilMark> filledAnswersOfFirst(int questions)
{
    std::vector<PencilMark> marks = filledAnswers(20, 1.0);
    marks.erase(
        std::remove_if(marks.begin(), marks.end(),
                       [questions](const PencilMark& m) { return m.blockId > questions && m.blockId < 200; }),
        marks.end());
    return marks;
}

struct Reading
{
    SheetReadResult result;
    std::vector<TemplateRow> rows;
};

struct SheetCase
{
    const char* name;
    int dpi = 100;
    ScanDistortion scan;
    int level = 20;
    double coverage = 1.0;
    std::function<void(SheetDrawing&)> alter;       // extra marks, strokes, missing corners
    std::function<void(ReadingSettings&)> settings; // changes to the reading settings
    int expectedCode = 0;
    std::map<QString, QString> changedValues; // values that differ from the filled answers
    bool withGrey = false;                    // hand the reader the grey picture too
};

Reading readCase(const SheetCase& c)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(kQuestions);
    d.dpi = c.dpi;
    d.scan = c.scan;
    d.marks = filledAnswers(c.level, c.coverage);
    if (c.alter) c.alter(d);
    const GreyImage grey = drawSheet(d);
    SheetRaster raster = thresholdImage(grey);

    auto tmpl = templateOfLayout(d.layout);
    EXPECT_TRUE(tmpl.ok());

    ReadingSettings s;
    s.dpi = c.dpi;
    applySkipThreshold(s, QStringLiteral("0,15")); // probable band 15 to 29
    s.probableSort = 1;                            // skip doubtful sheets
    s.multipleSort = 1;
    s.maximumSkew = 40;
    if (c.settings) c.settings(s);

    SheetReadRequest req =
        readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("%1.tif").arg(QString::fromLatin1(c.name)));
    if (c.withGrey) req.grey = &grey;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    Reading r;
    r.rows = tmpl->rowsOfPage(d.layout.sheet.sheetId);
    r.result = reader.readSheet(raster, r.rows, req);
    return r;
}

std::map<QString, QString> expectedValues()
{
    std::map<QString, QString> v;
    for (int q = 1; q <= kQuestions; ++q)
        v[QString::number(q)] = answerOf(q) ? QString(QChar('A' + answerOf(q) - 1)) : QString();
    v[QStringLiteral("Info")] = QString::fromLatin1(kCandidate);
    v[QStringLiteral("Info1")] = QStringLiteral("7"); // leading zero dropped
    return v;
}

ScanDistortion scan(double dx, double dy, double rot, double scale = 1.0)
{
    ScanDistortion s;
    s.shiftXmm = dx;
    s.shiftYmm = dy;
    s.rotationDeg = rot;
    s.scale = scale;
    return s;
}

// A soft scan turned by about a degree: the blur leaves each mark a grey
// edge that thresholds into a ragged extra row or column.
ScanDistortion blurredTurn(double rot, double blurDots, unsigned seed, double dx = 0, double dy = 0)
{
    ScanDistortion s = scan(dx, dy, rot);
    s.blurDots = blurDots;
    s.noiseSigma = 8;
    s.seed = seed;
    return s;
}

ScanDistortion noisy(int background, double sigma, double speckle, unsigned seed)
{
    ScanDistortion s;
    s.background = background;
    s.noiseSigma = sigma;
    s.speckleDensity = speckle;
    s.seed = seed;
    return s;
}

} // namespace

TEST(SheetReading, GeneratedSheetsTable)
{
    const std::vector<SheetCase> cases = {
        {"clean"},
        {"clean-200dpi", 200},
        {"shifted-3mm", 100, scan(3, -3, 0)},
        {"rotated-2deg", 100, scan(0, 0, 2)},
        {"rotated-back-shrunk", 100, scan(-2, 1.5, -2, 0.98)},
        {"stretched-turned", 100, scan(1, 2, 1, 1.02)},
        {"rotated-200dpi", 200, scan(2.5, -1, -1.5, 1.01)},
        {"grey-speckled", 100, noisy(205, 18, 0.002, 11)},
        {"blurred-turned-0.95deg", 100, blurredTurn(0.95, 2.0, 31)},
        {"black-scanner-bed", 100,
         [] {
             ScanDistortion s = scan(3, 3, -1.5);
             s.outside = 0;
             return s;
         }()},
        {"light-pencil", 100, noisy(255, 15, 0, 12), 100},
        {"partial-marks", 100, {}, 20, 0.65},
        {"erased-and-stray-pencil", 100, noisy(255, 15, 0, 13), 20, 1.0,
         [](SheetDrawing& d) {
             // an erasure left on a blank question, and a pencil line across the sheet between two columns
             for (int q = 1; q <= kQuestions; ++q)
                 if (answerOf(q) == 0) {
                     d.marks.push_back({q, 3, 1, 180, 1.0});
                     break;
                 }
             d.strokes.push_back({430, 700, 480, 2600, 40});
         }},
        {"faint-mark", 200, noisy(255, 25, 0, 14), 20, 1.0,
         [](SheetDrawing& d) {
             d.marks.push_back({1, 2, 1, 147, 1.0});
         },
         nullptr, IssueCode::ProbableOrMultiple},
        {"double-mark",
         100,
         {},
         20,
         1.0,
         [](SheetDrawing& d) {
             d.marks.push_back({2, answerOf(2) == 1 ? 2 : 1, 1, 20, 1.0});
         },
         nullptr,
         IssueCode::ProbableOrMultiple},
        {"missing-corner-mark",
         100,
         {},
         20,
         1.0,
         [](SheetDrawing& d) { d.missingCorners = {3}; },
         nullptr,
         IssueCode::NoIndexMarks},
        {"too-skewed", 100, scan(0, 0, 2), 20, 1.0, nullptr, [](ReadingSettings& s) { s.maximumSkew = 10; },
         IssueCode::Skewed},
        [] {
            SheetCase c{"very-light-pencil-with-grey", 100, noisy(250, 10, 0, 21), 172};
            c.alter = [](SheetDrawing& d) {
                for (int q = 1; q <= kQuestions; ++q)
                    if (answerOf(q) == 0) {
                        d.marks.push_back({q, 4, 1, 218, 1.0}); // an erasure stays blank
                        break;
                    }
            };
            c.withGrey = true;
            return c;
        }(),
        [] {
            SheetCase c{"grey-background-with-grey", 100, noisy(200, 15, 0.001, 22), 120};
            c.withGrey = true;
            return c;
        }(),
        // A strong stray pencil line down the second options of questions 1
        // to 3: a second mark where it crosses a marked question.
        {"stray-line-double-mark", 100, noisy(255, 10, 0, 23), 20, 1.0,
         [](SheetDrawing& d) {
             d.strokes.push_back({197, 575, 203, 705, 30, 12});
         },
         nullptr, IssueCode::ProbableOrMultiple},
        {"stray-line-double-mark-kept",
         100,
         noisy(255, 10, 0, 23),
         20,
         1.0,
         [](SheetDrawing& d) {
             d.strokes.push_back({197, 575, 203, 705, 30, 12});
         },
         [](ReadingSettings& s) { s.multipleSort = 0; },
         0,
         {{QStringLiteral("1"), QStringLiteral("BD")},
          {QStringLiteral("2"), QStringLiteral("BE")},
          {QStringLiteral("3"), QStringLiteral("B")}}},
        {"faint-mark-without-probable-band", 200, noisy(255, 25, 0, 14), 20, 1.0,
         [](SheetDrawing& d) {
             d.marks.push_back({1, 2, 1, 147, 1.0});
         },
         [](ReadingSettings& s) { applySkipThreshold(s, QStringLiteral("0,0")); }},
    };
    const std::map<QString, QString> expected = expectedValues();
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = readCase(c);
        EXPECT_EQ(r.result.issueCode, c.expectedCode) << r.result.issueText.toStdString();
        if (c.expectedCode != 0) {
            EXPECT_TRUE(r.result.issueText.contains(QString::fromLatin1(c.name)))
                << r.result.issueText.toStdString();
            continue;
        }
        ASSERT_EQ(r.result.values.size(), r.rows.size());
        for (const BlockValue& v : r.result.values) {
            auto it = c.changedValues.find(v.blockId);
            const QString want = it != c.changedValues.end() ? it->second : expected.at(v.blockId);
            EXPECT_EQ(v.value, want) << "block " << v.blockId.toStdString();
        }
    }
}

// Soft scans turned by 0.9 to 1 degree, at the two working resolutions, must
// read right: the blur leaves each corner mark a ragged grey fringe, rounds
// its corners and shrinks it by a pixel.
TEST(SheetReading, BlurredTurnedMarksAreFound)
{
    const std::map<QString, QString> expected = expectedValues();
    unsigned seed = 40;
    for (int dpi : {100, 200})
        for (double blur : {1.5, 2.0, 2.5, 3.0})
            for (double turn : {0.9, 0.95, -1.0}) {
                SCOPED_TRACE(::testing::Message() << dpi << " dpi, blur " << blur << ", turned " << turn);
                SheetCase c{"blurred", dpi,
                            blurredTurn(turn, blur, ++seed, 0.3 * (seed % 5), -0.2 * (seed % 7))};
                const Reading r = readCase(c);
                EXPECT_EQ(r.result.issueCode, 0) << r.result.issueText.toStdString();
                for (const BlockValue& v : r.result.values)
                    EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
            }
}

namespace {

// An erasure (darkness 0.12) on one option of every blank question.
void eraseOnBlankQuestions(SheetDrawing& d)
{
    for (int q = 1; q <= kQuestions; ++q)
        if (answerOf(q) == 0) d.marks.push_back({q, 1 + q % 5, 1, greyOfInk(0.12), 1.0});
}

// The first blank question.
int firstBlankQuestion()
{
    int q = 1;
    while (answerOf(q) != 0)
        ++q;
    return q;
}

} // namespace

// Light pencil is judged by the sheet's own paper and ink in the grey copy:
// marks from darkness 0.25 up count on white and on grey paper, at either
// working resolution, erasures never do, and on a sheet filled in light
// pencil a light mark that fills only a part of its bubble stays a probable
// mark for the operator. On a sheet of firm marks the same light touch is
// far lighter than the sheet's marks: no mark.
TEST(SheetReading, LightPencilAgainstTheSheetsOwnLevels)
{
    auto withGrey = [](SheetCase c) {
        c.withGrey = true;
        return c;
    };
    const int blank = firstBlankQuestion();
    auto lightPartialMark = [blank](SheetDrawing& d) {
        eraseOnBlankQuestions(d);
        d.marks.push_back({blank, 2, 1, greyOfInk(0.27), 0.35}); // the inner quarter of the bubble
    };
    const std::vector<SheetCase> cases = {
        withGrey({"pencil-025-white-paper", 100, noisy(255, 8, 0, 31), greyOfInk(0.25), 1.0,
                  eraseOnBlankQuestions}),
        withGrey({"pencil-025-noisy", 100, noisy(250, 20, 0.0005, 32), greyOfInk(0.25), 1.0,
                  eraseOnBlankQuestions}),
        withGrey({"pencil-027-grey-paper-200dpi", 200,
                  [] {
                      ScanDistortion s = scan(1.5, -1, 1);
                      s.background = 225;
                      s.noiseSigma = 10;
                      s.seed = 33;
                      return s;
                  }(),
                  greyOfInk(0.27), 1.0, eraseOnBlankQuestions}),
        withGrey(
            {"pencil-030-turned", 100, scan(-2, 1, -1.5, 0.99), greyOfInk(0.30), 1.0, eraseOnBlankQuestions}),
        withGrey({"light-part-of-a-bubble", 100, noisy(250, 8, 0, 34), greyOfInk(0.27), 1.0, lightPartialMark,
                  nullptr, IssueCode::ProbableOrMultiple}),
        withGrey({"light-part-of-a-bubble-not-flagged", 100, noisy(250, 8, 0, 34), greyOfInk(0.27), 1.0,
                  lightPartialMark, [](ReadingSettings& s) { s.probableSort = 0; }}),
        withGrey(
            {"light-part-of-a-bubble-on-a-firm-sheet", 100, noisy(250, 8, 0, 34), 20, 1.0, lightPartialMark}),
    };
    const std::map<QString, QString> expected = expectedValues();
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = readCase(c);
        EXPECT_EQ(r.result.issueCode, c.expectedCode) << r.result.issueText.toStdString();
        if (c.expectedCode != 0) {
            EXPECT_EQ(
                r.result.issueText,
                QStringLiteral("PROBABLE MARKED BLOCK, SKIPPED [%1.tif]").arg(QString::fromLatin1(c.name)));
            continue;
        }
        ASSERT_EQ(r.result.values.size(), r.rows.size());
        for (const BlockValue& v : r.result.values)
            EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
    }
}

TEST(SheetReading, HighResolutionSheet)
{
    SheetCase c{"rotated-300dpi", 300, scan(-3, 3, 1.8, 0.99)};
    const Reading r = readCase(c);
    EXPECT_EQ(r.result.issueCode, 0) << r.result.issueText.toStdString();
    const std::map<QString, QString> expected = expectedValues();
    for (const BlockValue& v : r.result.values)
        EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
}

// Litho codes, matrices and number columns drawn on a turned, noisy scan:
// each block type turns its marks into its own value form, and a number
// column keeps its multiple-mark tag and leading-zero rule after the
// measurement of a real picture.
TEST(SheetReading, LithoMatrixAndNumberBlocksOfADrawnSheet)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(10);
    auto block = [&](int id, int col, int row, int hor, int ver, int type) {
        addBlock(d.layout, id, QStringLiteral("FIELD"), int((col + 1) * d.layout.sheet.spacingH),
                 int((row + 1) * d.layout.sheet.spacingV), hor, ver, type);
    };
    block(301, 20, 14, 8, 1, BlockType::Litho);
    block(302, 20, 17, 4, 2, BlockType::Litho);
    block(303, 20, 21, 4, 3, BlockType::XMatrix);
    block(304, 20, 26, 4, 3, BlockType::YMatrix);
    block(305, 30, 14, 3, 13, BlockType::NumericDecimal);
    block(306, 30, 30, 2, 10, BlockType::Numeric);
    block(307, 20, 32, 8, 1, BlockType::Litho);
    d.scan = noisy(240, 10, 0, 41);
    d.scan.rotationDeg = 1.2;
    d.dpi = 150;
    d.marks = filledAnswers(20, 1.0);
    d.marks.erase(std::remove_if(d.marks.begin(), d.marks.end(),
                                 [](const PencilMark& m) { return m.blockId > 10 && m.blockId < 200; }),
                  d.marks.end());
    const std::vector<PencilMark> extra = {
        {301, 2, 1}, {301, 7, 1}, {301, 8, 1}, // 01000011
        {302, 4, 1}, {302, 1, 2},              // 0001 1000
        {303, 2, 1}, {303, 1, 2}, {303, 4, 2}, // rows: Q, P and S, none
        {304, 2, 1}, {304, 1, 2}, {304, 4, 2}, // the same marks, read by column
        {305, 1, 3}, {305, 2, 2}, {305, 3, 8}, // 0 . 5
        {306, 1, 3}, {306, 1, 5}, {306, 2, 8}, // 3 and 5 in one column, then 8
    };
    d.marks.insert(d.marks.end(), extra.begin(), extra.end());
    SheetRaster raster = thresholdImage(drawSheet(d));
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    s.dpi = d.dpi;
    s.maximumSkew = 40;
    s.indicators = Indicators::Shown;
    s.multipleSort = DoubtfulMarkSort::Tag;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("blocks.jpg"));
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    const SheetReadResult res = reader.readSheet(raster, tmpl->rowsOfPage(7001), req);
    ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
    std::map<QString, QString> got;
    for (const BlockValue& v : res.values)
        got[v.blockId] = v.value;
    const std::map<QString, QString> want = {
        {"301", "67"},    {"302", "24"}, {"303", "XQXX-PXXS-XXXX"}, {"304", "XQX-PXX-XXX-XQX"}, {"305", ".5"},
        {"306", "35#8#"}, {"307", "0"}, // no mark: eight zeros
    };
    for (const auto& [id, value] : want)
        EXPECT_EQ(got[id], value) << "block " << id.toStdString();
    EXPECT_EQ(got["Info"], QString::fromLatin1(kCandidate));
}

// With the read indicators on, each corner mark's point is ringed on the
// sheet the operator sees: red for a mark that passed the exact test.
TEST(SheetReading, FoundCornerPointsAreRingedOnlyWithTheIndicatorsOn)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(kQuestions);
    d.marks = filledAnswers(20, 1.0);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    for (int indicators : {Indicators::None, Indicators::Shown}) {
        SCOPED_TRACE(indicators);
        SheetRaster raster = thresholdImage(drawSheet(d));
        ReadingSettings s;
        s.dpi = d.dpi;
        s.indicators = indicators;
        SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("ringed.jpg"));
        AutoModePrompt prompt;
        EmptyFieldReader fields;
        SheetReader reader(prompt, fields);
        const SheetReadResult res = reader.readSheet(raster, tmpl->rowsOfPage(7001), req);
        ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        ASSERT_TRUE(res.marks.allFound());
        for (const CornerMark& c : res.marks.corners) {
            const SheetRaster::Ink ring = c.kind == MarkKind::Exact ? SheetRaster::Red : SheetRaster::Blue;
            for (const auto& [dx, dy] : {std::pair{5, 0}, std::pair{-5, 0}, std::pair{0, 5}, std::pair{0, -5},
                                         std::pair{3, 4}, std::pair{-4, -3}}) {
                const std::uint8_t pixel = raster.row(c.y + dy)[c.x + dx];
                if (indicators == Indicators::None)
                    EXPECT_TRUE(pixel != SheetRaster::Red && pixel != SheetRaster::Blue) << dx << "," << dy;
                else
                    EXPECT_EQ(pixel, ring) << dx << "," << dy;
            }
        }
    }
}

namespace {

// An operator who accepts every alert and every verification.
class AcceptingPrompt : public OperatorPrompt
{
public:
    int alerts = 0, grids = 0;
    QString lastPrompt;
    PromptAnswer alert(const AlertRequest& r, SheetRaster&) override
    {
        ++alerts;
        lastPrompt = r.prompt;
        return PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        ++grids;
        return PromptAnswer::Accept;
    }
};

// A sheet answered in full, turned 2 degrees: more than the default
// maximum skew (setting 25, 10 pixels) lets pass without a word.
SheetDrawing turnedTwoDegrees()
{
    SheetDrawing d;
    d.layout = answerSheetLayout(kQuestions);
    d.scan = scan(0, 0, 2);
    d.marks = filledAnswers(20, 1.0);
    return d;
}

} // namespace

TEST(SheetReading, AlertModeAsksAndAutoModeSkips)
{
    const SheetDrawing d = turnedTwoDegrees();
    SheetRaster raster = thresholdImage(drawSheet(d));
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s; // maximum skew 10: a 2 degree turn is too much
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("turned.jpg"));
    AcceptingPrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    const SheetReadResult res = reader.readSheet(raster, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(res.issueCode, 0);
    EXPECT_EQ(prompt.alerts, 1);
    EXPECT_TRUE(prompt.lastPrompt.startsWith(
        QStringLiteral("SKEWED / ROTATED FILE, MANUAL VERIFICATION NEEDED? [turned.jpg]")))
        << prompt.lastPrompt.toStdString();
    int markedBlocks = 0;
    for (int q = 1; q <= kQuestions; ++q)
        markedBlocks += answerOf(q) > 0;
    EXPECT_TRUE(prompt.lastPrompt.contains(
        QStringLiteral("\rTHR (30) = %1\rTHR (25) = %1\rTHR (20) = %1").arg(markedBlocks)))
        << prompt.lastPrompt.toStdString();
    EXPECT_TRUE(res.issueText.startsWith(QStringLiteral("SKEWED / ROTATED FILE"))); // the accepted note

    // Manual mode always shows the verification grid; the automatic prompt skips it.
    SheetRaster again = thresholdImage(drawSheet(d));
    req.mode = ReadMode::Manual;
    s.maximumSkew = 40;
    AutoModePrompt skip;
    SheetReader manual(skip, fields);
    const SheetReadResult skipped = manual.readSheet(again, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(skipped.issueCode, IssueCode::ManualVerification);
    EXPECT_EQ(skipped.issueText, QStringLiteral("DATA VERIFICATION [MANUAL] [turned.jpg] SKIPPED"));
}

namespace {

class FailingFieldReader : public FieldBlockReader
{
public:
    Result<BlockReadResult> readField(const TemplateRow&, const SheetRaster&, const FieldContext&) override
    {
        return Error(-1, QStringLiteral("the character engine is not loaded"));
    }
};

} // namespace

namespace {

// Accepts every alert, noting which corner marks had been handed on to be
// ringed by the time it was asked.
class RingWatchingPrompt : public AcceptingPrompt
{
public:
    int acceptedCalls = 0;
    IndexMarks accepted;
    std::optional<IndexMarks> ringedAtAlert;
    void indexMarksAccepted(const IndexMarks& marks) override
    {
        ++acceptedCalls;
        accepted = marks;
    }
    PromptAnswer alert(const AlertRequest& r, SheetRaster& image) override
    {
        if (acceptedCalls > 0) ringedAtAlert = accepted;
        return AcceptingPrompt::alert(r, image);
    }
};

} // namespace

// With the indicators on, the corner marks are ringed for the operator as
// the search accepts them: a prompt of the same sheet (here the skew alert)
// shows them; without the indicators nothing is ringed.
TEST(SheetReading, AcceptedCornerMarksAreRingedBeforeThePrompts)
{
    const SheetDrawing d = turnedTwoDegrees();
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    for (int indicators : {Indicators::None, Indicators::Shown}) {
        SCOPED_TRACE(indicators);
        SheetRaster raster = thresholdImage(drawSheet(d));
        ReadingSettings s; // maximum skew 10: a 2 degree turn is too much
        s.indicators = indicators;
        SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("turned.jpg"));
        RingWatchingPrompt prompt;
        EmptyFieldReader fields;
        const SheetReadResult res =
            SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
        ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        ASSERT_EQ(prompt.alerts, 1);
        if (indicators == Indicators::None) {
            EXPECT_EQ(prompt.acceptedCalls, 0);
            continue;
        }
        ASSERT_TRUE(prompt.ringedAtAlert.has_value()) << "the rings were not handed on before the alert";
        ASSERT_TRUE(prompt.ringedAtAlert->allFound());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(prompt.ringedAtAlert->corners[i].x, res.marks.corners[i].x) << i;
            EXPECT_EQ(prompt.ringedAtAlert->corners[i].y, res.marks.corners[i].y) << i;
            EXPECT_EQ(prompt.ringedAtAlert->corners[i].kind, res.marks.corners[i].kind) << i;
        }
    }
}

TEST(SheetReading, AFailingBlockFailsOnlyThatSheet)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(4);
    addBlock(d.layout, 300, QStringLiteral("Name"), 1000, 100, 600, 100, BlockType::Ocr);
    d.marks = {{1, 2, 1, 20, 1.0}};
    SheetRaster raster = thresholdImage(drawSheet(d));
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("f.tif"));
    AutoModePrompt prompt;
    FailingFieldReader failing;
    const SheetReadResult res = SheetReader(prompt, failing).readSheet(raster, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(res.issueCode, IssueCode::ReadFailed);
    ASSERT_EQ(res.logLines.size(), 1);
    EXPECT_TRUE(res.logLines.at(0).contains(QStringLiteral("character engine")));

    EmptyFieldReader empty;
    SheetRaster again = thresholdImage(drawSheet(d));
    const SheetReadResult ok = SheetReader(prompt, empty).readSheet(again, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(ok.issueCode, 0);
    EXPECT_EQ(ok.values.at(2).value, QStringLiteral("B")); // block 1 after Info and Info1
}

// A block placed beyond the 16-bit range of a pixel coordinate ends the
// sheet as an overflow with a log line naming it; just inside the range it
// is read (as paper: it lies off the picture).
TEST(SheetReading, ABubbleBeyondTheCoordinateRangeEndsTheSheet)
{
    const struct
    {
        int boxX, boxY; // dots from the left-top mark; 3 dots a pixel at 100 dpi
        bool overflow;
    } cases[] = {
        {90000, 100, false}, {99000, 100, true},   {-99000, 100, true},
        {100, 99000, true},  {100, -90000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.boxX) + "," + std::to_string(c.boxY));
        SheetDrawing d;
        d.layout = answerSheetLayout(4);
        d.marks = {{1, 2, 1, 20, 1.0}};
        SheetRaster raster = thresholdImage(drawSheet(d));
        addBlock(d.layout, 300, QStringLiteral("Far"), c.boxX, c.boxY, 5, 2, BlockType::General);
        auto tmpl = templateOfLayout(d.layout);
        ASSERT_TRUE(tmpl.ok());
        ReadingSettings s;
        SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("far.tif"));
        AutoModePrompt prompt;
        EmptyFieldReader fields;
        const SheetReadResult res =
            SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
        if (!c.overflow) {
            EXPECT_EQ(res.issueCode, 0) << res.issueText.toStdString();
            EXPECT_EQ(res.values.back().value, "-");
            continue;
        }
        EXPECT_EQ(res.issueCode, IssueCode::ReadFailed);
        EXPECT_EQ(res.issueText, "UNREADABLE FILE [far.tif]");
        ASSERT_EQ(res.logLines.size(), 1);
        EXPECT_TRUE(res.logLines.at(0).startsWith("OMRFORM-READSHEET: block 300 of far.tif: [6] Overflow"))
            << res.logLines.at(0).toStdString();
        EXPECT_TRUE(res.values.empty()) << "no block is read";
    }
}

TEST(SheetReading, SortAndKeyReadingReadOnlyTheGivenRowsAndDoubleMarksGetTheirSuffix)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(6);
    d.marks = filledAnswersOfFirst(6);
    d.marks.push_back({2, answerOf(2) == 5 ? 1 : 5, 1, 20, 1.0}); // question 2 marked twice
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("k.tif"));
    req.doubleMarkSuffixes = {{QStringLiteral("2"), QStringLiteral("*")}};
    AcceptingPrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);

    SheetRaster raster = thresholdImage(drawSheet(d));
    const SheetReadResult read = reader.readSheet(raster, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(read.issueCode, 0);
    ASSERT_EQ(read.values.size(), size_t(8));
    EXPECT_EQ(read.values[3].blockId, QStringLiteral("2"));
    EXPECT_TRUE(read.values[3].multiple);
    EXPECT_TRUE(read.values[3].value.endsWith(QLatin1Char('*')));
    EXPECT_EQ(read.tallies.multipleCount, 1);
    EXPECT_EQ(prompt.grids, 0); // multiple marks are counted, not shown, with setting 65 at 0

    std::vector<TemplateRow> testRow;
    for (const TemplateRow& r : tmpl->rows)
        if (r.blockId == QLatin1String("Info1")) testRow.push_back(r);
    req.purpose = ReadPurpose::Sort;
    SheetRaster again = thresholdImage(drawSheet(d));
    const SheetReadResult sorted = reader.readSheet(again, testRow, req);
    EXPECT_EQ(sorted.issueCode, 0);
    ASSERT_EQ(sorted.values.size(), size_t(1));
    EXPECT_EQ(sorted.values[0].value, QStringLiteral("7"));

    req.purpose = ReadPurpose::KeyReading;
    SheetRaster key = thresholdImage(drawSheet(d));
    const SheetReadResult keyRead = reader.readSheet(key, tmpl->rowsOfPage(7001), req);
    EXPECT_FALSE(keyRead.values[3].value.endsWith(QLatin1Char('*'))); // no suffixes in key reading
}

TEST(SheetReading, AnEmptyImageHasNoIndexMarks)
{
    ReadingSettings s;
    SheetReadRequest req;
    req.settings = &s;
    req.fileName = QStringLiteral("empty.bmp");
    SheetRaster none;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    const SheetReadResult res = SheetReader(prompt, fields).readSheet(none, {}, req);
    EXPECT_EQ(res.issueCode, IssueCode::NoIndexMarks);
    EXPECT_EQ(res.issueText, QStringLiteral("UNREADABLE FILE INDEX [empty.bmp]"));
}

namespace {

// An operator who answers "marks placed", painting the boxes where told.
class PlacingPrompt : public OperatorPrompt
{
public:
    bool paint = true;
    int alerts = 0;
    AlertRequest last;
    IndexMarks placeAt;
    PromptAnswer alert(const AlertRequest& r, SheetRaster& image) override
    {
        ++alerts;
        last = r;
        if (paint) paintHandPlacedMarks(image, placeAt, r.boxWidth, r.boxHeight);
        return PromptAnswer::Retry;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
};

} // namespace

TEST(SheetReading, OperatorPlacesMissingMarksWhenReadDataIsOnTheServer)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(10);
    d.marks = filledAnswersOfFirst(10);
    d.missingCorners = {1, 3};
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("m.tif"));
    req.serverStore = true;
    EmptyFieldReader fields;

    // Painting nothing: the second failed search ends the sheet without another question.
    PlacingPrompt idle;
    idle.paint = false;
    SheetRaster a = thresholdImage(drawSheet(d));
    const SheetReadResult failed = SheetReader(idle, fields).readSheet(a, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(failed.issueCode, IssueCode::NoIndexMarks);
    EXPECT_EQ(idle.alerts, 1);
    EXPECT_TRUE(idle.last.prompt.endsWith(QStringLiteral("[1,3]"))) << idle.last.prompt.toStdString();
    EXPECT_EQ(idle.last.boxes.at(Corner::LeftTop).x, req.page.marginLeft);
    EXPECT_EQ(idle.last.boxes.at(Corner::LeftBottom).x, req.page.marginLeft);
    EXPECT_EQ(idle.last.kind, AlertKind::PlaceMarks);

    // Marks painted where the printed ones belong: the sheet reads.
    PlacingPrompt placing;
    placing.placeAt = idle.last.boxes;
    placing.placeAt.at(Corner::LeftTop).x = 50;
    placing.placeAt.at(Corner::LeftTop).y = 50;
    placing.placeAt.at(Corner::LeftBottom).x = 50;
    placing.placeAt.at(Corner::LeftBottom).y =
        50 + int(std::lround((d.layout.sheet.gridRows + 1) * d.layout.sheet.spacingV / 3));
    SheetRaster b = thresholdImage(drawSheet(d));
    const SheetReadResult placed = SheetReader(placing, fields).readSheet(b, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(placed.issueCode, 0) << placed.issueText.toStdString();
    // The placement prompt stood as the sheet's issue text while asked; the
    // skew step starts afresh, and a sheet within the tolerance carries no
    // note to be listed.
    EXPECT_EQ(placed.issueText, QString());
    EXPECT_TRUE(placed.marksPlacedByHand);
    EXPECT_EQ(placed.values.at(2).value, answerOf(1) ? QString(QChar('A' + answerOf(1) - 1)) : QString());
}

namespace {

// Keeps what the reader gave the window to show of the marks it found.
class MarksShownPrompt : public PlacingPrompt
{
public:
    struct Shown
    {
        IndexMarks marks;
        int boxWidth, boxHeight;
    };
    std::vector<Shown> shown;
    void indexMarksFound(const IndexMarks& marks, int boxWidth, int boxHeight) override
    {
        shown.push_back({marks, boxWidth, boxHeight});
    }
};

} // namespace

// Marks found are shown where they were found, each with a box of the
// mark's size; a sheet whose marks are not found shows none, and marks the
// operator painted show once the search finds them.
TEST(SheetReading, TheMarksFoundAreShownWithBoxesOfTheMarksSize)
{
    struct Case
    {
        const char* name;
        std::vector<int> missing;
        ReadMode mode;
        bool serverStore;
        bool paint;
        int code;
        size_t shownTimes;
    };
    const Case cases[] = {
        {"four marks, auto", {}, ReadMode::Auto, false, false, 0, 1},
        {"four marks, alert", {}, ReadMode::Alert, false, false, 0, 1},
        {"corner 4 missing, auto", {4}, ReadMode::Auto, false, false, IssueCode::NoIndexMarks, 0},
        {"corners 1, 3 missing, unpainted", {1, 3}, ReadMode::Alert, true, false, IssueCode::NoIndexMarks, 0},
        {"corners 1 and 3 missing, painted", {1, 3}, ReadMode::Alert, true, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDrawing d;
        d.layout = answerSheetLayout(10);
        d.marks = filledAnswersOfFirst(10);
        d.missingCorners = c.missing;
        auto tmpl = templateOfLayout(d.layout);
        ASSERT_TRUE(tmpl.ok());
        ReadingSettings s;
        SheetReadRequest req = readRequest(s, *tmpl, c.mode, QStringLiteral("m.tif"));
        req.serverStore = c.serverStore;
        ASSERT_GT(req.page.indexWidth, 0);
        EmptyFieldReader fields;
        MarksShownPrompt prompt;
        prompt.paint = c.paint;
        if (c.paint) {
            // The boxes as the operator is first shown them (the right ones
            // on the found marks), the two left ones dragged onto the places
            // of the printed marks.
            PlacingPrompt idle;
            idle.paint = false;
            SheetRaster first = thresholdImage(drawSheet(d));
            SheetReader(idle, fields).readSheet(first, tmpl->rowsOfPage(7001), req);
            ASSERT_EQ(idle.alerts, 1);
            prompt.placeAt = idle.last.boxes;
            prompt.placeAt.at(Corner::LeftTop).x = 50;
            prompt.placeAt.at(Corner::LeftTop).y = 50;
            prompt.placeAt.at(Corner::LeftBottom).x = 50;
            prompt.placeAt.at(Corner::LeftBottom).y =
                50 + int(std::lround((d.layout.sheet.gridRows + 1) * d.layout.sheet.spacingV / 3));
        }
        SheetRaster raster = thresholdImage(drawSheet(d));
        const SheetReadResult res =
            SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
        EXPECT_EQ(res.issueCode, c.code) << res.issueText.toStdString();
        ASSERT_EQ(prompt.shown.size(), c.shownTimes);
        if (c.shownTimes == 0) continue;
        const MarksShownPrompt::Shown& last = prompt.shown.back();
        EXPECT_EQ(last.boxWidth, req.page.indexWidth);
        EXPECT_EQ(last.boxHeight, req.page.indexHeight);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(last.marks.corners[i].x, res.marks.corners[i].x) << "corner " << i + 1;
            EXPECT_EQ(last.marks.corners[i].y, res.marks.corners[i].y) << "corner " << i + 1;
            EXPECT_TRUE(last.marks.corners[i].found()) << "corner " << i + 1;
        }
    }
}

namespace {

// Keeps the verification grids the reader asks for and accepts them.
class GridPrompt : public OperatorPrompt
{
public:
    std::vector<VerificationRequest> grids;
    bool skip = false;
    PromptAnswer alert(const AlertRequest&, SheetRaster&) override { return PromptAnswer::Accept; }
    PromptAnswer verifyValues(const VerificationRequest& r, std::vector<BlockValue>&) override
    {
        grids.push_back(r);
        return skip ? PromptAnswer::Skip : PromptAnswer::Accept;
    }
    PromptAnswer askIdentifiers(IdentifierPromptRequest&) override { return PromptAnswer::Accept; }
};

} // namespace

// A second mark in question 2: the grid shows that block alone when
// multiple marks are to show as marked, every block when they are to show
// all, and opens in ALERT mode only when there is something to show.
TEST(SheetReading, TheGridShowsTheMultiplyMarkedBlocksWhenAskedTo)
{
    struct Case
    {
        const char* name;
        ReadMode mode;
        int multipleSort;
        bool asked;
        const char* title;
        QStringList shown;
    };
    const Case cases[] = {
        {"alert, show marked",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowMarked,
         true,
         "Data Verification [Multiple Marked]",
         {"2"}},
        {"alert, show all",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowAll,
         true,
         "Data Verification [Multiple Marked]",
         {}},
        {"alert, not sorted", ReadMode::Alert, DoubtfulMarkSort::None, false, "", {}},
        {"manual, show marked",
         ReadMode::Manual,
         DoubtfulMarkSort::ShowMarked,
         true,
         "Data Verification [Manual]",
         {"2"}},
        {"manual, not sorted",
         ReadMode::Manual,
         DoubtfulMarkSort::None,
         true,
         "Data Verification [Manual]",
         {}},
    };
    SheetDrawing d;
    d.layout = answerSheetLayout(10);
    d.marks = filledAnswersOfFirst(10);
    ASSERT_NE(answerOf(2), 1);
    d.marks.push_back({2, 1, 1, 20, 1.0});
    const GreyImage grey = drawSheet(d);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingSettings s;
        s.indicators = Indicators::Shown;
        s.multipleSort = c.multipleSort;
        const SheetReadRequest req = readRequest(s, *tmpl, c.mode, QStringLiteral("two.tif"));
        GridPrompt prompt;
        EmptyFieldReader fields;
        SheetRaster raster = thresholdImage(grey);
        const SheetReadResult res =
            SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
        EXPECT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        ASSERT_EQ(prompt.grids.size(), size_t(c.asked ? 1 : 0));
        if (!c.asked) continue;
        EXPECT_EQ(prompt.grids[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(prompt.grids[0].shownBlocks, c.shown);
    }
}

// A light second fill in question 2 (probable) and a firm second mark in
// question 5 (multiple), in ALERT mode: "SHOW MARKED" (3) of either kind
// narrows the grid to the blocks of that kind, "SHOW ALL" (2) adds no
// filter of its own, and the title and the code of a skip follow the kinds
// to show, probable first. MANUAL mode keeps its own title and code with
// the same filter.
TEST(SheetReading, TheGridFollowsTheProbableAndMultipleMarksToShow)
{
    struct Case
    {
        const char* name;
        ReadMode mode;
        int probableSort, multipleSort;
        const char* title;
        QStringList shown;
        int skipCode;
    };
    const Case cases[] = {
        {"probable and multiple marked",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowMarked,
         DoubtfulMarkSort::ShowMarked,
         "Data Verification [Probable & Multiple]",
         {"2", "5"},
         IssueCode::ProbableOrMultiple},
        {"probable marked, multiple all",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowMarked,
         DoubtfulMarkSort::ShowAll,
         "Data Verification [Probable & Multiple]",
         {"2"},
         IssueCode::ProbableOrMultiple},
        {"probable all, multiple marked",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowAll,
         DoubtfulMarkSort::ShowMarked,
         "Data Verification [Probable & Multiple]",
         {"5"},
         IssueCode::ProbableOrMultiple},
        {"both all",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowAll,
         DoubtfulMarkSort::ShowAll,
         "Data Verification [Probable & Multiple]",
         {},
         IssueCode::ProbableOrMultiple},
        {"probable marked alone",
         ReadMode::Alert,
         DoubtfulMarkSort::ShowMarked,
         DoubtfulMarkSort::None,
         "Data Verification [Probable Marked]",
         {"2"},
         IssueCode::ProbableOrMultiple},
        {"multiple all alone",
         ReadMode::Alert,
         DoubtfulMarkSort::None,
         DoubtfulMarkSort::ShowAll,
         "Data Verification [Multiple Marked]",
         {},
         IssueCode::MultipleVerification},
        {"manual, both marked",
         ReadMode::Manual,
         DoubtfulMarkSort::ShowMarked,
         DoubtfulMarkSort::ShowMarked,
         "Data Verification [Manual]",
         {"2", "5"},
         IssueCode::ManualVerification},
    };
    SheetDrawing d;
    d.layout = answerSheetLayout(10);
    d.marks = filledAnswersOfFirst(10);
    d.marks.push_back({2, 1, answerOf(2) == 1 ? 2 : 1, 20, 0.3}); // a light second fill
    d.marks.push_back({5, 1, answerOf(5) == 1 ? 2 : 1, 20, 1.0}); // a firm second mark
    const GreyImage grey = drawSheet(d);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingSettings s;
        s.indicators = Indicators::Shown;
        s.probableSort = c.probableSort;
        s.multipleSort = c.multipleSort;
        ASSERT_TRUE(applySkipThreshold(s, QStringLiteral("0,10")).ok());
        const SheetReadRequest req = readRequest(s, *tmpl, c.mode, QStringLiteral("pm.tif"));
        for (const bool skip : {false, true}) {
            GridPrompt prompt;
            prompt.skip = skip;
            EmptyFieldReader fields;
            SheetRaster raster = thresholdImage(grey);
            const SheetReadResult res =
                SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
            ASSERT_EQ(prompt.grids.size(), 1u);
            EXPECT_EQ(prompt.grids[0].title, QString::fromLatin1(c.title));
            EXPECT_EQ(prompt.grids[0].shownBlocks, c.shown);
            EXPECT_EQ(res.issueCode, skip ? c.skipCode : 0) << res.issueText.toStdString();
            if (skip) {
                EXPECT_EQ(res.issueText, QString::fromLatin1(c.title).toUpper() + " [pm.tif] SKIPPED");
            }
        }
    }
}

TEST(SheetReading, OneReaderPerThread)
{
    const std::vector<SheetCase> cases = {{"thread-a", 100, scan(2, 1, 1)},
                                          {"thread-b", 100, scan(-2, -1, -1, 1.01)},
                                          {"thread-c", 100, noisy(215, 12, 0.001, 5)},
                                          {"thread-d", 200, scan(0, 2, 0.5)}};
    std::vector<Reading> results(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i)
        threads.emplace_back([&, i] { results[i] = readCase(cases[i]); });
    for (std::thread& t : threads)
        t.join();
    const std::map<QString, QString> expected = expectedValues();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].result.issueCode, 0) << results[i].result.issueText.toStdString();
        for (const BlockValue& v : results[i].result.values)
            EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
    }
}

TEST(SheetReading, WithoutSettingsTheSheetFailsWithALogLine)
{
    SheetReadRequest req;
    req.fileName = QStringLiteral("x.tif");
    SheetRaster raster(100, 100);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    const SheetReadResult res = SheetReader(prompt, fields).readSheet(raster, {}, req);
    EXPECT_EQ(res.issueCode, IssueCode::ReadFailed);
    EXPECT_EQ(res.logLines.size(), 1);

    // An image at another resolution than the settings' is refused too.
    ReadingSettings s; // 100 dpi
    req.settings = &s;
    raster.setDpi(200);
    const SheetReadResult other = SheetReader(prompt, fields).readSheet(raster, {}, req);
    EXPECT_EQ(other.issueCode, IssueCode::ReadFailed);
    ASSERT_EQ(other.logLines.size(), 1);
    EXPECT_TRUE(other.logLines.at(0).contains(QStringLiteral("200 dpi")));
}

TEST(SheetReading, DeferredSkewNoteTable)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(20);
    d.scan = scan(0, 0, 2);
    d.marks = filledAnswersOfFirst(20);
    const GreyImage grey = drawSheet(d);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    struct Case
    {
        int threshold;
        int autoAccept;
        int thrLines; // -1: accepted without asking
    } cases[] = {{5, 0, 1}, {8, 0, 2}, {10, 0, 2}, {11, 0, 3}, {30, 0, 3}, {30, 1, -1}};
    for (const Case& c : cases) {
        ReadingSettings s; // maximum skew 10: the 2 degree turn raises a note
        s.responseThreshold = c.threshold;
        applySkipThreshold(s, QString());
        s.autoAcceptSkew = c.autoAccept;
        SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("n.tif"));
        AcceptingPrompt prompt;
        EmptyFieldReader fields;
        SheetRaster raster = thresholdImage(grey);
        const SheetReadResult res =
            SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
        EXPECT_EQ(res.issueCode, 0) << c.threshold;
        if (c.thrLines < 0) {
            EXPECT_EQ(prompt.alerts, 0);
            EXPECT_TRUE(
                res.issueText.startsWith(QStringLiteral("SKEWED / ROTATED / MISSING INDEX FILE [n.tif]\r[")))
                << res.issueText.toStdString();
            EXPECT_TRUE(res.issueText.endsWith(QStringLiteral("[n.tif]")));
        } else {
            EXPECT_EQ(prompt.alerts, 1);
            EXPECT_EQ(prompt.lastPrompt.count(QStringLiteral("THR (")), c.thrLines) << c.threshold;
        }
    }
}

namespace {

// An operator who accepts every alert, noting each prompt and its kind.
class NotingPrompt : public OperatorPrompt
{
public:
    struct Asked
    {
        QString prompt;
        AlertKind kind;
    };
    std::vector<Asked> asked;
    PromptAnswer alert(const AlertRequest& r, SheetRaster&) override
    {
        asked.push_back({r.prompt, r.kind});
        return PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
};

// The drift a skew detail names, e.g. -16 of "RIGHT-X:-16"; none when absent.
std::optional<int> detailDrift(const QString& text, const QString& label)
{
    const int at = text.indexOf(label + QLatin1Char(':'));
    if (at < 0) return std::nullopt;
    int end = at + int(label.size()) + 1;
    const int start = end;
    while (end < text.size() && (text.at(end).isDigit() || (end == start && text.at(end) == '-')))
        ++end;
    bool ok = false;
    const int drift = text.mid(start, end - start).toInt(&ok);
    return ok ? std::optional<int>(drift) : std::nullopt;
}

} // namespace

// Four marks found, one of them 12 to 20 pixels out of line with the
// others (at 100 dpi, beyond the 10 of setting 25): a skewed sheet, told
// by its drifts as a turned one is, not a sheet without index marks.
TEST(SheetReading, AMarkOutOfLineIsSkewNotAMissingMark)
{
    struct Case
    {
        const char* name;
        int corner;       // 1 left-top, 2 right-top, 3 left-bottom, 4 right-bottom
        double dx, dy;    // dots at 300 per inch the mark is printed off its place
        const char* side; // the drift the skew details name
        int drift;        // in pixels at 100 dpi
        // Whether the rows are found where the marks put them; every row
        // counts from the left-top mark, so that one moved loses them and
        // the sheet is set aside as skewed once it is read on.
        bool rowsFound = true;
    } cases[] = {
        {"right-bottom-12-left", 4, -36, 0, "RIGHT-X", -12},
        {"left-bottom-16-low", 3, 0, 48, "BOTTOM-Y", -16},
        {"right-top-20-right", 2, 60, 0, "RIGHT-X", -20},
        {"left-top-18-high", 1, 0, -54, "TOP-Y", 18, false},
    };
    const auto readOnOrSkewed = [](const SheetReadResult& res, const Case& c, const QString& file) {
        if (c.rowsFound) {
            EXPECT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        } else {
            EXPECT_EQ(res.issueCode, IssueCode::Skewed);
            EXPECT_EQ(res.issueText, QStringLiteral("SKEWED / ROTATED FILE SKIPPED [%1]").arg(file));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDrawing d;
        d.layout = answerSheetLayout(20);
        d.marks = filledAnswersOfFirst(20);
        d.markOffsets[c.corner - 1][0] = c.dx;
        d.markOffsets[c.corner - 1][1] = c.dy;
        const GreyImage grey = drawSheet(d);
        auto tmpl = templateOfLayout(d.layout);
        ASSERT_TRUE(tmpl.ok());
        ReadingSettings s; // maximum skew 10, auto accept 0
        const QString file = QString::fromLatin1(c.name) + QStringLiteral(".tif");
        EmptyFieldReader fields;

        AutoModePrompt automatic;
        SheetRaster a = thresholdImage(grey);
        const SheetReadResult skipped =
            SheetReader(automatic, fields)
                .readSheet(a, tmpl->rowsOfPage(7001), readRequest(s, *tmpl, ReadMode::Auto, file));
        EXPECT_EQ(skipped.issueCode, IssueCode::Skewed) << skipped.issueText.toStdString();
        EXPECT_EQ(skipped.issueText, QStringLiteral("SKEWED / ROTATED FILE SKIPPED [%1]").arg(file));
        const std::optional<int> measured = detailDrift(skipped.skew.details, QLatin1String(c.side));
        ASSERT_TRUE(measured.has_value()) << skipped.skew.details.toStdString();
        EXPECT_NEAR(*measured, c.drift, 1) << skipped.skew.details.toStdString();

        // ALERT with the value databases: read on, the note asked about at the end.
        NotingPrompt alert;
        SheetRaster b = thresholdImage(grey);
        const SheetReadResult noted =
            SheetReader(alert, fields)
                .readSheet(b, tmpl->rowsOfPage(7001), readRequest(s, *tmpl, ReadMode::Alert, file));
        readOnOrSkewed(noted, c, file);
        if (c.rowsFound) {
            ASSERT_EQ(alert.asked.size(), size_t(1));
            EXPECT_EQ(alert.asked[0].kind, AlertKind::Plain);
            EXPECT_TRUE(alert.asked[0].prompt.startsWith(
                QStringLiteral("SKEWED / ROTATED FILE, MANUAL VERIFICATION NEEDED? [%1]\rTHR (").arg(file)))
                << alert.asked[0].prompt.toStdString();
        } else {
            EXPECT_TRUE(alert.asked.empty());
        }

        // ALERT with the server store: the note with its drifts is the
        // placement prompt; accepted as they stand, the sheet reads on.
        NotingPrompt placement;
        SheetRaster e = thresholdImage(grey);
        SheetReadRequest server = readRequest(s, *tmpl, ReadMode::Alert, file);
        server.serverStore = true;
        const SheetReadResult placed =
            SheetReader(placement, fields).readSheet(e, tmpl->rowsOfPage(7001), server);
        readOnOrSkewed(placed, c, file);
        ASSERT_GE(placement.asked.size(), size_t(1));
        EXPECT_EQ(placement.asked[0].kind, AlertKind::PlaceMarks);
        EXPECT_TRUE(placement.asked[0].prompt.startsWith(
            QStringLiteral("SKEWED / ROTATED / MISSING INDEX FILE, MANUAL VERIFICATION NEEDED? [%1]\r[%2:")
                .arg(file, QLatin1String(c.side))))
            << placement.asked[0].prompt.toStdString();
    }

    // Something four times the tolerance out of line is no mark of the sheet.
    SheetDrawing far;
    far.layout = answerSheetLayout(20);
    far.marks = filledAnswersOfFirst(20);
    far.markOffsets[3][0] = -120;
    auto tmpl = templateOfLayout(far.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    AutoModePrompt automatic;
    EmptyFieldReader fields;
    SheetRaster raster = thresholdImage(drawSheet(far));
    const SheetReadResult res =
        SheetReader(automatic, fields)
            .readSheet(raster, tmpl->rowsOfPage(7001),
                       readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("far.tif")));
    EXPECT_EQ(res.issueCode, IssueCode::NoIndexMarks) << res.issueText.toStdString();
}

// With setting 53 at 1 and the read data on the server, ALERT mode paints
// the missing marks where the others put them and searches again without a
// question; AUTO mode still sets the sheet aside without its marks.
TEST(SheetReading, AutoAcceptPaintsMissingMarksWithoutAsking)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(10);
    d.marks = filledAnswersOfFirst(10);
    d.missingCorners = {4};
    const GreyImage grey = drawSheet(d);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    s.autoAcceptSkew = 1;
    EmptyFieldReader fields;

    NotingPrompt alert;
    SheetRaster a = thresholdImage(grey);
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("p.tif"));
    req.serverStore = true;
    const SheetReadResult painted = SheetReader(alert, fields).readSheet(a, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(painted.issueCode, 0) << painted.issueText.toStdString();
    EXPECT_TRUE(alert.asked.empty());
    EXPECT_TRUE(painted.marksPlacedByHand);
    EXPECT_TRUE(painted.marks.allFound());
    EXPECT_EQ(painted.values.at(2).value, answerOf(1) ? QString(QChar('A' + answerOf(1) - 1)) : QString());

    NotingPrompt none;
    SheetRaster b = thresholdImage(grey);
    req.mode = ReadMode::Auto;
    const SheetReadResult skipped = SheetReader(none, fields).readSheet(b, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(skipped.issueCode, IssueCode::NoIndexMarks);
    EXPECT_TRUE(skipped.issueText.startsWith(QStringLiteral("UNREADABLE FILE INDEX [p.tif]")))
        << skipped.issueText.toStdString();
    EXPECT_TRUE(none.asked.empty());
}

// With the read data in the value databases of the data folder the operator
// never places marks: a sheet with a mark missing is set aside in every
// mode, with or without setting 53, and nothing is asked or painted.
TEST(SheetReading, WithTheValueDatabasesAMissingMarkEndsTheSheetInEveryMode)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(10);
    d.marks = filledAnswersOfFirst(10);
    d.missingCorners = {2};
    const GreyImage grey = drawSheet(d);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    EmptyFieldReader fields;
    for (const ReadMode mode : {ReadMode::Auto, ReadMode::Alert, ReadMode::Manual})
        for (const int autoAccept : {0, 1}) {
            SCOPED_TRACE(std::to_string(int(mode)) + " setting 53 = " + std::to_string(autoAccept));
            ReadingSettings s;
            s.autoAcceptSkew = autoAccept;
            NotingPrompt prompt;
            SheetRaster r = thresholdImage(grey);
            const SheetReadResult res = SheetReader(prompt, fields)
                                            .readSheet(r, tmpl->rowsOfPage(7001),
                                                       readRequest(s, *tmpl, mode, QStringLiteral("p.tif")));
            EXPECT_EQ(res.issueCode, IssueCode::NoIndexMarks);
            EXPECT_EQ(res.issueText, QStringLiteral("UNREADABLE FILE INDEX [p.tif]\r[MISSING: RIGHT-TOP]"));
            EXPECT_TRUE(prompt.asked.empty());
            EXPECT_FALSE(res.marksPlacedByHand);
            EXPECT_TRUE(res.values.empty());
        }
}
