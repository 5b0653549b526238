// The mark decision step by step: the paper round each bubble, what is
// measured in it, the print counted out, the sure marks, the sheet's own
// groups and the probable marks. Each step has its table of drawn sheets
// and the bubbles it decides; every row reads the step that settled the
// bubble, so that a change to one step shows in its own table.

#include "recognition/SheetMarkDecision.h"
#include "MarkDegradations.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/RasterConversion.h"
#include "recognition/IndexMarks.h"
#include "recognition/MarkDecisionSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

// A sheet of 60 questions scanned at 200 dpi, brought to the working
// 100 dpi and judged by the decision alone.
struct SheetSetup
{
    std::vector<PencilMark> marks;
    std::function<void(SheetDrawing&)> draw; // more on the paper
    std::function<void(GreyImage&)> scan;    // what the scanner did
    QString skipThreshold = QStringLiteral("0,15");
    int threshold = 30; // setting 5
    int dpi = 200;      // the scan's; read at 100
    // The level the picture is made black and white at: setting 42's, or
    // above it where a faded page's level follows its paper.
    int pictureLevel = 128;
};

struct DecidedSheet
{
    TestLayout layout = answerSheetLayout(60);
    std::vector<TemplateRow> rows;
    std::optional<SheetMarkDecision> decision;

    explicit DecidedSheet(const SheetSetup& setup)
    {
        SheetDrawing d;
        d.layout = layout;
        d.marks = setup.marks;
        d.dpi = setup.dpi;
        d.scan.noiseSigma = 4;
        d.scan.background = 250;
        if (setup.draw) setup.draw(d);
        GreyImage grey = drawSheet(d);
        if (setup.scan) setup.scan(grey);
        // The reader's working resolution is 100 dpi.
        if (setup.dpi != 100)
            grey = rescaleGrey(viewOf(grey), scaledLength(grey.width, setup.dpi, 100),
                               scaledLength(grey.height, setup.dpi, 100));
        const SheetRaster raster = thresholdImage(grey, setup.pictureLevel);
        auto tmpl = templateOfLayout(layout);
        EXPECT_TRUE(tmpl.ok());
        rows = tmpl->rowsOfPage(layout.sheet.sheetId);
        ReadingSettings settings;
        settings.responseThreshold = setup.threshold;
        applySkipThreshold(settings, setup.skipThreshold);
        const PageFields page = pageFieldsFor(settings, tmpl->pages[0]);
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
        decision.emplace(SheetMarkDecision::Picture{raster, &grey, found}, page,
                         markDecisionSettingsFor(settings), transform, rows);
    }

    BubbleJudgement bubble(int block, int column, int row = 1) const
    {
        for (const TemplateRow& r : rows)
            if (r.blockId == QString::number(block) || (block == 201 && r.blockId == QLatin1String("Info")) ||
                (block == 202 && r.blockId == QLatin1String("Info1")))
                return decision->blockJudgements(r)[size_t(row - 1) * size_t(r.hor) + size_t(column - 1)];
        ADD_FAILURE() << "no block " << block;
        return {};
    }
};

// Marks on questions 1 to 12 and the candidate number as answersOf, their
// darkness spread evenly from `lightest` to `darkest`.
std::vector<PencilMark> spreadAnswers(double lightest, double darkest)
{
    std::vector<PencilMark> marks = firmAnswers(0);
    for (size_t i = 0; i < marks.size(); ++i)
        marks[i].level = greyOfInk(lightest + (darkest - lightest) * double(i) / double(marks.size() - 1));
    return marks;
}

std::vector<PencilMark> with(std::vector<PencilMark> marks, std::initializer_list<PencilMark> more)
{
    marks.insert(marks.end(), more);
    return marks;
}

// A ball-point hatch (grey 50, as dark blue scans grey) over `coverage` of option `option` of question `q`.
std::function<void(SheetDrawing&)> hatched(int q, int option, double coverage, double angle = 0)
{
    return [=](SheetDrawing& d) {
        const auto strokes = hatchStrokes(d.layout, {q, option, 1, coverage, angle}, 50);
        d.strokes.insert(d.strokes.end(), strokes.begin(), strokes.end());
    };
}

// One bubble of a drawn sheet and what the decision must make of it.
struct Expected
{
    int block, column;
    BubbleState state;
    MarkStep step;
};

void expectBubbles(const DecidedSheet& sheet, const std::vector<Expected>& bubbles)
{
    for (const Expected& e : bubbles) {
        const BubbleJudgement j = sheet.bubble(e.block, e.column);
        EXPECT_EQ(int(j.state), int(e.state)) << "block " << e.block << " option " << e.column << " percent "
                                              << j.percent << " plain " << j.plainPercent;
        EXPECT_EQ(int(j.step), int(e.step)) << "block " << e.block << " option " << e.column;
    }
}

} // namespace

// Step 1: each bubble's paper is the paper round it, wherever on the page.
TEST(SheetMarkDecision, LocalPaperIsThePaperRoundEachBubble)
{
    struct Case
    {
        const char* name;
        SheetSetup setup;
        int question, option;
        int paperLow, paperHigh;
    };
    // Paper 250 falling to 172 down the page: question 1 lies a fifth of
    // the way down (paper about 234), question 50 three quarters (about 190).
    const UnevenLight ramp{1.0, 172.0 / 250.0, true};
    const auto lit = [ramp](GreyImage& g) { lightUnevenly(g, ramp); };
    const Case cases[] = {
        {"white paper", {}, 3, 2, 244, 255},
        {"a failing lamp, high on the page", {{}, {}, lit}, 1, 2, 226, 242},
        {"a failing lamp, low on the page", {{}, {}, lit}, 50, 4, 182, 198},
        {"a stain under the cell",
         {{},
          [](SheetDrawing& d) {
              double x = 0, y = 0;
              bubbleCentreDots(d.layout, 6, 3, 1, x, y);
              d.stains.push_back({x, y, 40, 210, 4, 210});
          }},
         6,
         3,
         200,
         216},
        {"a pencil stroke across a corner",
         {{},
          [](SheetDrawing& d) {
              double x = 0, y = 0;
              bubbleCentreDots(d.layout, 7, 2, 1, x, y);
              d.strokes.push_back({x - 40, y - 30, x - 10, y - 15, 40, 5});
          }},
         7,
         2,
         244,
         255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecidedSheet sheet(c.setup);
        const int paper = sheet.bubble(c.question, c.option).paper;
        EXPECT_GE(paper, c.paperLow);
        EXPECT_LE(paper, c.paperHigh);
    }
}

// Step 2: what is measured. A bubble's plain share is the part of it
// inked 0.4 of black or more beyond its paper; a hatch counts by the area
// it covers.
TEST(SheetMarkDecision, MeasureCountsPlainInkByTheAreaItCovers)
{
    struct Case
    {
        const char* name;
        SheetSetup setup;
        int plainLow, plainHigh; // option 3 of question 15
    };
    const Case cases[] = {
        {"a fill of 0.45", {{{15, 3, 1, greyOfInk(0.45), 1.0}}}, 90, 100},
        {"a fill of 0.35", {{{15, 3, 1, greyOfInk(0.35), 1.0}}}, 0, 14},
        {"a fill of 0.45 on paper 175",
         {{{15, 3, 1, greyOfInk(0.45), 1.0}}, [](SheetDrawing& d) { d.scan.background = 175; }},
         90,
         100},
        {"a ball-point hatch over all of it", {{}, hatched(15, 3, 1.0)}, 85, 100},
        {"a ball-point hatch over half of it", {{}, hatched(15, 3, 0.5)}, 45, 90},
        {"a diagonal hatch over 40 %", {{}, hatched(15, 3, 0.4, 45)}, 30, 75},
        {"a light crease across it",
         {{},
          [](SheetDrawing& d) {
              double x = 0, y = 0;
              bubbleCentreDots(d.layout, 15, 3, 1, x, y);
              d.strokes.push_back({x - 60, y, x + 60, y + 3, 170, 5});
          }},
         0,
         10},
        {"a fill of 0.45 scanned at 100 dpi",
         {{{15, 3, 1, greyOfInk(0.45), 1.0}}, {}, {}, QStringLiteral("0,15"), 30, 100},
         90,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecidedSheet sheet(c.setup);
        const BubbleJudgement j = sheet.bubble(15, 3);
        EXPECT_GE(j.plainPercent, c.plainLow);
        EXPECT_LE(j.plainPercent, c.plainHigh);
    }
}

// Step 3: the print of each place is counted out: a letter printed in
// every bubble is no mark, a fill over it is, an erasure over it is not.
TEST(SheetMarkDecision, PrintInEveryBubbleIsCountedOut)
{
    struct Case
    {
        const char* name;
        int letterLevel; // grey of the printed letters
        std::vector<Expected> bubbles;
    };
    const auto sheetWith = [](int letterLevel) {
        SheetSetup s;
        s.marks = with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.5), 1.0}, {15, 3, 1, greyOfInk(0.3), 1.0}});
        s.draw = [letterLevel](SheetDrawing& d) { d.labels.level = letterLevel; };
        return s;
    };
    const Case cases[] = {
        {"black letters",
         0,
         {{13, 1, BubbleState::Faint, MarkStep::Paper},
          {1, 2, BubbleState::Marked, MarkStep::SureMark},
          {14, 2, BubbleState::Marked, MarkStep::SureMark},
          {15, 3, BubbleState::Faint, MarkStep::Paper}}},
        {"the magenta of \"Two Color\" scanned grey",
         105,
         {{13, 1, BubbleState::Faint, MarkStep::Paper},
          {1, 2, BubbleState::Marked, MarkStep::SureMark},
          {14, 2, BubbleState::Marked, MarkStep::SureMark},
          {15, 3, BubbleState::Faint, MarkStep::Paper}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecidedSheet sheet(sheetWith(c.letterLevel));
        expectBubbles(sheet, c.bubbles);
        for (int option = 1; option <= 5; ++option)
            EXPECT_LT(sheet.bubble(18, option).plainPercent, 15) << "option " << option;
    }
}

// Step 4: a bubble inked plainly over setting 5's share is marked,
// whatever else the sheet holds; setting 6's upper limit still stands.
TEST(SheetMarkDecision, SureMarksWhateverElseTheSheetHolds)
{
    struct Case
    {
        const char* name;
        SheetSetup setup;
        std::vector<Expected> bubbles;
    };
    const Case cases[] = {
        {"a mark of 0.45 beside marks of 0.9",
         {with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.45), 1.0}})},
         {{14, 2, BubbleState::Marked, MarkStep::SureMark}, {1, 2, BubbleState::Marked, MarkStep::SureMark}}},
        {"a double mark of 0.6 beside 1.0 in its question",
         {with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(1.0), 1.0}, {14, 4, 1, greyOfInk(0.6), 1.0}})},
         {{14, 2, BubbleState::Marked, MarkStep::SureMark},
          {14, 4, BubbleState::Marked, MarkStep::SureMark}}},
        {"a firm mark on a sheet of light pencil",
         {with(firmAnswers(0.27), {{14, 2, 1, greyOfInk(0.9), 1.0}})},
         {{14, 2, BubbleState::Marked, MarkStep::SureMark},
          {1, 2, BubbleState::Marked, MarkStep::SheetGroup}}},
        {"a ball-point hatch over 60 %",
         {firmAnswers(0.9), hatched(14, 2, 0.6)},
         {{14, 2, BubbleState::Marked, MarkStep::SureMark}}},
        {"a half fill at setting 5 of 70 is not sure",
         {with(firmAnswers(0.9), {{14, 2, 1, greyOfInk(0.9), 0.5}}), {}, {}, QStringLiteral("0,15"), 70},
         {{14, 2, BubbleState::Probable, MarkStep::ProbableMark}}},
        {"a pencil cross over a printed letter",
         {firmAnswers(0.9),
          [](SheetDrawing& d) {
              d.labels.level = 0;
              double x = 0, y = 0;
              bubbleCentreDots(d.layout, 14, 2, 1, x, y);
              d.strokes.push_back({x - 17, y - 14, x + 17, y + 14, 40, 5});
              d.strokes.push_back({x - 17, y + 14, x + 17, y - 14, 40, 5});
          }},
         {{14, 2, BubbleState::Marked, MarkStep::SureMark}}},
        {"darker than setting 6's upper limit",
         {firmAnswers(0.9), {}, {}, QStringLiteral("95,15")},
         {{1, 2, BubbleState::AboveUpper, MarkStep::SureMark}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBubbles(DecidedSheet(c.setup), c.bubbles);
    }
}

// A fill black on the black-and-white picture over setting 5's share is a
// mark even where the grey of the bubble as a whole is as light as an
// erasure: pencil that left the paper's grain in specks over most of it.
// What is black only because a faded page's picture was made black and
// white at a level above setting 42's is no such fill.
TEST(SheetMarkDecision, AGrainyFillBlackOverTheShareIsAMark)
{
    const auto speckled = [](double ink, double speckle) {
        PencilMark m{14, 2, 1, greyOfInk(ink), 1.0};
        m.speckle = speckle;
        m.speckleDots = 6;
        return m;
    };
    struct Case
    {
        const char* name;
        SheetSetup setup;
        std::vector<Expected> bubbles;
    };
    SheetSetup grainy{with(firmAnswers(0.9), {speckled(0.8, 0.64)})};
    SheetSetup grainy300 = grainy;
    grainy300.dpi = 300;
    SheetSetup lightOnAFadedPage{with(firmAnswers(0.9), {speckled(0.3, 0.3)})};
    lightOnAFadedPage.pictureLevel = 200;
    const Case cases[] = {
        {"grain over 0.64 of a fill of 0.8, 32 % black",
         grainy,
         {{14, 2, BubbleState::Marked, MarkStep::SureMark}}},
        {"the same at 300 dpi", grainy300, {{14, 2, BubbleState::Marked, MarkStep::SureMark}}},
        {"a light grainy fill black only at a faded page's level",
         lightOnAFadedPage,
         {{14, 2, BubbleState::Faint, MarkStep::Paper}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBubbles(DecidedSheet(c.setup), c.bubbles);
    }
}

// Step 5: below a sure mark the sheet's own levels decide: light pencil
// is read on a sheet filled with it; residue, stains and creases far
// lighter than the marks are no marks; a mark far lighter than its
// question's firmest mark is an erasure.
TEST(SheetMarkDecision, TheSheetsGroupsDecideBelowASureMark)
{
    struct Case
    {
        const char* name;
        SheetSetup setup;
        std::vector<Expected> bubbles;
    };
    // Firm answers and four light even fills over the band, alone in their questions.
    const std::vector<PencilMark> lightHand = with(firmAnswers(0.9), {{16, 1, 1, greyOfInk(0.42), 1.0},
                                                                      {18, 2, 1, greyOfInk(0.43), 1.0},
                                                                      {20, 3, 1, greyOfInk(0.44), 1.0},
                                                                      {22, 4, 1, greyOfInk(0.45), 1.0}});
    const Case cases[] = {
        {"a sheet of light pencil and its erasures",
         {with(firmAnswers(0.27), {{15, 3, 1, greyOfInk(0.1), 1.0}})},
         {{1, 2, BubbleState::Marked, MarkStep::SheetGroup}, {15, 3, BubbleState::Faint, MarkStep::Paper}}},
        {"erasures of 0.25 beside firm marks",
         {with(firmAnswers(0.9), {{15, 3, 1, greyOfInk(0.25), 1.0}, {16, 1, 1, greyOfInk(0.28), 1.0}})},
         {{15, 3, BubbleState::Faint, MarkStep::Paper}, {16, 1, BubbleState::Faint, MarkStep::Paper}}},
        // Where light fills and erasures measure the same, an even grey is a
        // doubt, alone in its question or beside a firmer mark: a second
        // answer made lightly measures as an erasure does.
        {"0.35 alone in its question and beside a firm mark of its own",
         {with(firmAnswers(0.9), {{16, 1, 1, greyOfInk(0.35), 1.0},
                                  {5, 3, 1, greyOfInk(0.35), 1.0},
                                  {17, 1, 1, greyOfInk(0.37), 1.0},
                                  {17, 4, 1, greyOfInk(0.9), 1.0}})},
         {{16, 1, BubbleState::Probable, MarkStep::ProbableMark},
          {5, 3, BubbleState::Probable, MarkStep::Erasure},
          {17, 1, BubbleState::Probable, MarkStep::Erasure}}},
        {"0.35 beside a firm mark of its own, no probable band",
         {with(firmAnswers(0.9), {{5, 3, 1, greyOfInk(0.35), 1.0}}), {}, {}, QStringLiteral("0,0")},
         {{5, 3, BubbleState::Faint, MarkStep::Erasure}}},
        {"0.35 alone, no probable band",
         {with(firmAnswers(0.9), {{16, 1, 1, greyOfInk(0.35), 1.0}}), {}, {}, QStringLiteral("0,0")},
         {{16, 1, BubbleState::Faint, MarkStep::Paper}}},
        // A sheet answered in part by a light hand: its fills in the band
        // are that hand's, alone or beside a firmer mark, where the sheet's
        // erasures lie far below them; where its erasures reach up near the
        // band, a grey in it may be either.
        {"a light hand's fills in the band, even or not quite whole, its erasures far lighter",
         {with(lightHand, {{24, 2, 1, greyOfInk(0.365), 1.0},
                                  {5, 3, 1, greyOfInk(0.365), 1.0},
                                  {26, 3, 1, greyOfInk(0.38), 0.75},
                                  {6, 4, 1, greyOfInk(0.12), 1.0}})},
         {{24, 2, BubbleState::Marked, MarkStep::SheetGroup},
          {5, 3, BubbleState::Marked, MarkStep::SheetGroup},
          {26, 3, BubbleState::Marked, MarkStep::SheetGroup},
          {6, 4, BubbleState::Faint, MarkStep::Paper}}},
        {"a light hand's fill in the band, its erasures near the band",
         {with(lightHand, {{24, 2, 1, greyOfInk(0.365), 1.0},
                                  {6, 4, 1, greyOfInk(0.3), 1.0},
                                  {7, 1, 1, greyOfInk(0.3), 1.0}})},
         {{24, 2, BubbleState::Probable, MarkStep::ProbableMark}, {6, 4, BubbleState::Faint, MarkStep::Paper}}},
        {"light even fills over the band alone in their questions",
         {with(firmAnswers(0.95), {{16, 1, 1, greyOfInk(0.41), 1.0}, {18, 2, 1, greyOfInk(0.44), 1.0}})},
         {{16, 1, BubbleState::Marked, MarkStep::SureMark}, {18, 2, BubbleState::Marked, MarkStep::SureMark}}},
        {"light pencil beside a firm mark in its question",
         {with(firmAnswers(0.27), {{14, 1, 1, greyOfInk(0.9), 1.0}, {14, 2, 1, greyOfInk(0.27), 1.0}})},
         {{14, 1, BubbleState::Marked, MarkStep::SureMark},
          {14, 2, BubbleState::Probable, MarkStep::Erasure}}},
        {"light pencil beside a firm mark, no probable band",
         {with(firmAnswers(0.27), {{14, 1, 1, greyOfInk(0.9), 1.0}, {14, 2, 1, greyOfInk(0.27), 1.0}}),
          {},
          {},
          QStringLiteral("0,0")},
         {{14, 2, BubbleState::Faint, MarkStep::Erasure}}},
        // A sheet of light pencil whose marks run from 0.2 to 0.35: its
        // lightest is a mark, its erasures are not.
        {"the lightest mark of a light-pencil sheet that runs darker",
         {with(spreadAnswers(0.24, 0.35),
               {{14, 2, 1, greyOfInk(0.2), 1.0}, {15, 3, 1, greyOfInk(0.08), 1.0}})},
         {{1, 2, BubbleState::Marked, MarkStep::SheetGroup},
          {14, 2, BubbleState::Marked, MarkStep::SheetGroup},
          {15, 3, BubbleState::Faint, MarkStep::Paper}}},
        {"the lightest mark of a light-pencil sheet, no probable band",
         {with(spreadAnswers(0.24, 0.35),
               {{14, 2, 1, greyOfInk(0.2), 1.0}, {15, 3, 1, greyOfInk(0.08), 1.0}}),
          {},
          {},
          QStringLiteral("0,0")},
         {{14, 2, BubbleState::Marked, MarkStep::SheetGroup}, {15, 3, BubbleState::Faint, MarkStep::Paper}}},
        {"a coffee ring over bubbles of a firm sheet",
         {firmAnswers(0.9),
          [](SheetDrawing& d) {
              double x = 0, y = 0;
              bubbleCentreDots(d.layout, 16, 3, 1, x, y);
              d.stains.push_back({x, y, 60, 200, 15, 235});
          }},
         {{16, 3, BubbleState::Faint, MarkStep::Paper}, {16, 1, BubbleState::Faint, MarkStep::Paper}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBubbles(DecidedSheet(c.setup), c.bubbles);
    }
}

// Step 6: a bubble neither sure nor plainly empty is probable, for settings
// 64 and 65 to route; without a probable band it is not a mark.
TEST(SheetMarkDecision, ProbableMarksAreTheDoubtfulOnes)
{
    struct Case
    {
        const char* name;
        SheetSetup setup;
        std::vector<Expected> bubbles;
    };
    const Case cases[] = {
        {"a hatch over a fifth of the bubble",
         {firmAnswers(0.9), hatched(14, 2, 0.22)},
         {{14, 2, BubbleState::Probable, MarkStep::ProbableMark}}},
        {"a hatch over a fifth, no probable band",
         {firmAnswers(0.9), hatched(14, 2, 0.22), {}, QStringLiteral("0,0")},
         {{14, 2, BubbleState::Faint, MarkStep::Paper}}},
        {"two light marks only",
         {{{3, 1, 1, greyOfInk(0.3), 1.0}, {4, 2, 1, greyOfInk(0.3), 1.0}}},
         {{3, 1, BubbleState::Probable, MarkStep::ProbableMark},
          {4, 2, BubbleState::Probable, MarkStep::ProbableMark}}},
        {"an even grey in the band where light fills and erasures meet",
         {with(firmAnswers(0.9), {{15, 3, 1, greyOfInk(0.36), 1.0}})},
         {{15, 3, BubbleState::Probable, MarkStep::ProbableMark}}},
        {"an even grey under the band",
         {with(firmAnswers(0.9), {{15, 3, 1, greyOfInk(0.29), 1.0}})},
         {{15, 3, BubbleState::Faint, MarkStep::Paper}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBubbles(DecidedSheet(c.setup), c.bubbles);
    }
}

// The print's colour: a colour page is made grey with the print's own hue
// dropped, every other hue kept as ink. On pink paper the print is dropped
// to the paper's grey (pink is near white in red light, and darker by its
// brightness): its outlines neither stay dark nor turn into light rings.
TEST(SheetMarkDecision, OnlyThePrintsOwnHueIsDropped)
{
    const QColor pink(250, 190, 205);
    struct Case
    {
        const char* name;
        QColor print, pen;
        bool dropped;
        int penGreyAtMost; // the grey of a pen fill after the drop-out
        QColor paper = Qt::white;
    };
    const Case cases[] = {
        {"red pen on magenta print", QColor(255, 0, 255), QColor(228, 30, 45), true, 120},
        {"blue pen on magenta print", QColor(255, 0, 255), QColor(30, 50, 170), true, 90},
        {"black pen on magenta print", QColor(255, 0, 255), QColor(30, 30, 30), true, 60},
        {"dark blue pen on red print", QColor(220, 40, 50), QColor(20, 30, 90), true, 60},
        {"red pen on black print", QColor(40, 40, 40), QColor(228, 30, 45), false, 120},
        {"red pen on magenta print on pink paper", QColor(255, 0, 255), QColor(228, 30, 45), true, 120, pink},
        {"green pen on magenta print on pink paper", QColor(255, 0, 255), QColor(35, 125, 70), true, 100,
         pink},
        {"black pen on magenta print on pink paper", QColor(255, 0, 255), QColor(30, 30, 30), true, 60, pink},
        {"red pen on black print on pink paper", QColor(40, 40, 40), QColor(228, 30, 45), false, 120, pink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDrawing d;
        d.layout = answerSheetLayout(20);
        d.dpi = 100;
        d.scan.noiseSigma = 2;
        d.marks = firmAnswers(1.0);
        ColourPage page = drawInkedSheet(d, {c.print, {}}, {c.pen, {}});
        // The paper filters the light under every ink.
        const int tint[3] = {c.paper.red(), c.paper.green(), c.paper.blue()};
        for (size_t i = 0; i < page.rgb.size(); ++i)
            page.rgb[i] = std::uint8_t(std::lround(page.rgb[i] * tint[i % 3] / 255.0));
        ColourView view;
        view.top = page.rgb.data();
        view.width = page.width;
        view.height = page.height;
        view.stride = page.width * 3;
        const PrintColour print = printColourOf(view);
        EXPECT_EQ(print.dropOut, c.dropped);
        GreyImage grey;
        const RescaleTarget same{page.width, page.height, 1.0};
        rescaleToRaster(view, print, same, 128, &grey);
        std::vector<std::uint8_t> levels = grey.pixels;
        std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
        const int paper = levels[levels.size() / 2];
        // The centre of a filled bubble and of an unfilled one's outline.
        double x = 0, y = 0;
        bubbleCentreDots(d.layout, 1, 2, 1, x, y);
        const int cx = int((x + d.layout.markLeft) / 3), cy = int((y + d.layout.markTop) / 3);
        EXPECT_LE(grey.row(cy)[cx], c.penGreyAtMost) << "the pen's fill";
        bubbleCentreDots(d.layout, 1, 1, 1, x, y);
        const int outlineX = int((x + d.layout.markLeft) / 3);
        const int outlineY = int((y + d.layout.markTop - d.layout.sheet.spacingV * 0.35) / 3);
        int darkest = 255, lightest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            darkest = std::min<int>(darkest, grey.row(outlineY + dy)[outlineX]);
            lightest = std::max<int>(lightest, grey.row(outlineY + dy)[outlineX]);
        }
        if (c.dropped) {
            EXPECT_GE(darkest, paper - 50) << "the print's outline dropped, paper " << paper;
            EXPECT_LE(lightest, paper + 10) << "the print's outline no lighter than the paper " << paper;
        } else {
            EXPECT_LT(darkest, paper - 50) << "the black outline kept, paper " << paper;
        }
    }
}

// No mark where there is no ink: the soft shadow of a hand across the
// page, deep enough that the black-and-white picture is black under it,
// leaves every blank bubble blank and every answer an answer.
TEST(SheetMarkDecision, AShadowOverBlankBubblesIsNoMark)
{
    for (const double depth : {0.45, 0.55}) {
        SCOPED_TRACE(depth);
        SheetSetup setup{firmAnswers(0.9)};
        // A band across the middle of the page, fading over 30 dots at its edges.
        setup.scan = [depth](GreyImage& grey) {
            const double top = 0.35 * grey.height, bottom = 0.65 * grey.height, soft = 30;
            for (int y = 0; y < grey.height; ++y) {
                const double inside = std::min(y - top, bottom - y);
                const double t = std::clamp(0.5 + inside / soft, 0.0, 1.0);
                const double dark = 1 - depth * t * t * (3 - 2 * t);
                for (int x = 0; x < grey.width; ++x) {
                    std::uint8_t& p = grey.pixels[size_t(y) * size_t(grey.width) + size_t(x)];
                    p = std::uint8_t(std::lround(p * dark));
                }
            }
        };
        const DecidedSheet sheet(setup);
        int blankUnderTheShadow = 0;
        for (int q = 13; q <= 60; ++q)
            for (int c = 1; c <= 5; ++c) {
                const BubbleJudgement j = sheet.bubble(q, c);
                EXPECT_NE(int(j.state), int(BubbleState::Marked)) << "question " << q << " option " << c;
                blankUnderTheShadow += j.paper < 160;
            }
        EXPECT_GT(blankUnderTheShadow, 20); // the shadow lies over blank bubbles
        for (int q = 1; q <= 12; ++q)
            EXPECT_EQ(int(sheet.bubble(q, q % 5 + 1).state), int(BubbleState::Marked)) << "question " << q;
    }
}
