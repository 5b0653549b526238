// Every kind of mark a person sees is read. Each row of the table draws a
// few answer sheets marked one way (pencil of mixed firmness beside
// erasures, a ball-point hatch over part of the bubble, red and blue pen on
// each print colour, uneven light, a fold, a fax), writes them as the
// scanner would and reads them as the batch does, with the settings a new
// layout has (a probable mark neither stops the sheet nor is tagged) unless
// the row says otherwise. A plain mark stored blank is a wrong value: no
// sheet may come back with one; a sheet may be set aside only where the
// row holds marks a person would doubt.

#include "MarkDegradations.h"
#include "PageDegradations.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/Picture.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string_view>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
constexpr int kTest = 7;

using Answers = RandomAnswers;

// How the candidate marks: pencil of a darkness (0 paper, 1 black) drawn
// for each mark, or a pen of a colour, filling its bubbles or hatching over
// a share of each drawn for each mark.
struct Marking
{
    std::function<double(std::mt19937&)> pencil; // darkness of a pencil fill
    QColor pen;                                  // a pen instead
    std::function<double(std::mt19937&)> hatch;  // the pen hatches this share of each bubble
};

Marking pencil(double low, double high)
{
    return {[low, high](std::mt19937& rng) { return between(rng, low, high); }, {}, {}};
}

// Most marks firm, a share of them lighter.
Marking pencilWithLighterMarks(double firmLow, double firmHigh, double lightLow, double lightHigh,
                               double lighterShare)
{
    return {[=](std::mt19937& rng) {
                return between(rng, 0, 1) < lighterShare ? between(rng, lightLow, lightHigh)
                                                         : between(rng, firmLow, firmHigh);
            },
            {},
            {}};
}

Marking penFill(const QColor& colour)
{
    return {{}, colour, {}};
}

Marking penHatch(const QColor& colour, double low, double high)
{
    return {{}, colour, [low, high](std::mt19937& rng) { return between(rng, low, high); }};
}

const QColor kDarkBlueBallPoint(25, 35, 110);
const QColor kRedPen(228, 30, 45);
const QColor kBluePen(30, 50, 170);
const QColor kBlackPrint(40, 40, 40);
const QColor kMagentaPrint(255, 0, 255); // the drop-out colour of "Two Color"
const QColor kRedPrint(220, 40, 50);

// What the form is printed in: its colour and whether each bubble holds its
// letter ("Text Label"; grey letters in black print).
struct Print
{
    QColor colour = kBlackPrint;
    bool letters = false;
};

enum class Scan
{
    GreyJpeg,   // a grey scanner
    ColourJpeg, // a colour scanner; the reader drops the print's colour
    DitheredG4, // a fax: error-diffused black and white, CCITT G4
};

struct MarkedSheets
{
    const char* name;
    Marking marking = pencil(0.78, 0.95);
    int dpi = 200;
    Scan scan = Scan::GreyJpeg;
    int quality = 80;
    Print print;
    // Erasures, folds: what else the sheet holds.
    std::function<void(SheetDrawing&, const Answers&, std::mt19937&)> more;
    UnevenLight light;
    double noise = 6, blurDots = 1.5;
    int probableSort = 0; // setting 64
    int maxSetAside = 0;  // sheets a person would doubt
};

// An eraser's residue of `low` to `high` darkness on one option of every
// blank question, and beside the answer of every fourth question.
auto erasures(double low, double high)
{
    return [low, high](SheetDrawing& d, const Answers& a, std::mt19937& rng) {
        for (int q = 1; q <= kQuestions; ++q) {
            const int answer = a.options[size_t(q)];
            if (answer != 0 && q % 4 != 0) continue;
            int erased = 1 + int(rng() % 5);
            if (erased == answer) erased = erased % 5 + 1;
            d.marks.push_back({q, erased, 1, greyOfInk(between(rng, low, high)), 1.0});
        }
    };
}

// A light fold (grey 150 to 200, 5 dots) across the sheet and one down it,
// both through bubbles.
void foldCreases(SheetDrawing& d, const Answers& a, std::mt19937& rng)
{
    erasures(0.1, 0.14)(d, a, rng);
    double x = 0, y = 0;
    bubbleCentreDots(d.layout, 5 + int(rng() % 40), 1 + int(rng() % 5), 1, x, y);
    d.strokes.push_back({-200, y, 2400, y + double(int(rng() % 60) - 30), 150 + int(rng() % 51), 5});
    bubbleCentreDots(d.layout, 1 + int(rng() % 60), 1 + int(rng() % 5), 1, x, y);
    d.strokes.push_back({x, -100, x + double(int(rng() % 40) - 20), 3300, 150 + int(rng() % 51), 5});
}

MarkedSheets penOnPrint(const char* name, const QColor& pen, const Print& print, Scan scan)
{
    MarkedSheets k{name, penFill(pen)};
    k.print = print;
    k.scan = scan;
    return k;
}

const Print kPlain{kBlackPrint, false}, kTextLabel{kBlackPrint, true}, kTwoColour{kMagentaPrint, false},
    kBoth{kMagentaPrint, true};

const MarkedSheets kKinds[] = {
    // Pencil of different firmness on one sheet, erasures far lighter.
    [] {
        MarkedSheets k{"lighter-marks-rough-jpeg-150dpi", pencilWithLighterMarks(0.6, 1.0, 0.45, 0.5, 0.35),
                       150};
        k.quality = 30;
        k.noise = 8;
        k.blurDots = 2;
        k.more = erasures(0.1, 0.14);
        return k;
    }(),
    [] {
        MarkedSheets k{"lighter-marks-rough-jpeg-200dpi", pencilWithLighterMarks(0.6, 1.0, 0.45, 0.5, 0.35),
                       200};
        k.quality = 25;
        k.noise = 8;
        k.blurDots = 2;
        k.more = erasures(0.1, 0.14);
        return k;
    }(),
    [] {
        MarkedSheets k{"firmness-0.4-to-1.0", pencil(0.42, 1.0)};
        k.more = erasures(0.08, 0.15);
        return k;
    }(),
    [] {
        MarkedSheets k{"a-pupils-0.60-beside-0.65-to-1.0", pencilWithLighterMarks(0.65, 1.0, 0.6, 0.63, 0.3)};
        k.more = erasures(0.25, 0.35);
        return k;
    }(),
    // A sheet filled all in light pencil is its own group.
    [] {
        MarkedSheets k{"light-pencil", pencil(0.2, 0.35)};
        k.more = erasures(0.05, 0.08);
        return k;
    }(),
    [] {
        MarkedSheets k{"uneven-paper-253-to-172", pencilWithLighterMarks(0.6, 1.0, 0.45, 0.5, 0.35)};
        k.light = {1.0, 172.0 / 253.0};
        k.more = erasures(0.1, 0.14);
        return k;
    }(),
    [] {
        MarkedSheets k{"fold-creases-lighter-marks", pencilWithLighterMarks(0.6, 1.0, 0.45, 0.5, 0.35)};
        k.more = foldCreases;
        return k;
    }(),
    [] {
        MarkedSheets k{"dithered-fax-150dpi", pencilWithLighterMarks(0.6, 1.0, 0.45, 0.5, 0.35), 150,
                       Scan::DitheredG4};
        k.blurDots = 0;
        k.more = erasures(0.1, 0.14);
        return k;
    }(),
    // A ball-point hatch counts by the area it covers.
    [] {
        MarkedSheets k{"ball-point-hatch-40-to-100-grey-scan", penHatch(kDarkBlueBallPoint, 0.4, 1.0)};
        return k;
    }(),
    [] {
        MarkedSheets k{"ball-point-hatch-40-to-100-colour-scan", penHatch(kDarkBlueBallPoint, 0.4, 1.0)};
        k.scan = Scan::ColourJpeg;
        return k;
    }(),
    [] {
        MarkedSheets k{"ball-point-hatch-on-two-colour-print", penHatch(kDarkBlueBallPoint, 0.4, 1.0)};
        k.scan = Scan::ColourJpeg;
        k.print = kTwoColour;
        return k;
    }(),
    // With doubtful sheets set aside (setting 64 at 1), none of these is.
    [] {
        MarkedSheets k{"ball-point-hatch-doubtful-set-aside", penHatch(kDarkBlueBallPoint, 0.4, 1.0)};
        k.probableSort = 1;
        return k;
    }(),
    [] {
        MarkedSheets k{"lighter-marks-doubtful-set-aside", pencilWithLighterMarks(0.6, 1.0, 0.45, 0.5, 0.35),
                       150};
        k.quality = 30;
        k.noise = 8;
        k.blurDots = 2;
        k.more = erasures(0.1, 0.14);
        k.probableSort = 1;
        return k;
    }(),
    // Red and blue pen on each print, scanned in colour and in grey.
    penOnPrint("red-pen-plain-colour-scan", kRedPen, kPlain, Scan::ColourJpeg),
    penOnPrint("red-pen-plain-grey-scan", kRedPen, kPlain, Scan::GreyJpeg),
    penOnPrint("red-pen-text-label-colour-scan", kRedPen, kTextLabel, Scan::ColourJpeg),
    penOnPrint("red-pen-text-label-grey-scan", kRedPen, kTextLabel, Scan::GreyJpeg),
    penOnPrint("red-pen-two-colour-colour-scan", kRedPen, kTwoColour, Scan::ColourJpeg),
    penOnPrint("red-pen-two-colour-grey-scan", kRedPen, kTwoColour, Scan::GreyJpeg),
    penOnPrint("red-pen-both-colour-scan", kRedPen, kBoth, Scan::ColourJpeg),
    penOnPrint("red-pen-both-grey-scan", kRedPen, kBoth, Scan::GreyJpeg),
    penOnPrint("blue-pen-plain-colour-scan", kBluePen, kPlain, Scan::ColourJpeg),
    penOnPrint("blue-pen-plain-grey-scan", kBluePen, kPlain, Scan::GreyJpeg),
    penOnPrint("blue-pen-text-label-colour-scan", kBluePen, kTextLabel, Scan::ColourJpeg),
    penOnPrint("blue-pen-text-label-grey-scan", kBluePen, kTextLabel, Scan::GreyJpeg),
    penOnPrint("blue-pen-two-colour-colour-scan", kBluePen, kTwoColour, Scan::ColourJpeg),
    penOnPrint("blue-pen-two-colour-grey-scan", kBluePen, kTwoColour, Scan::GreyJpeg),
    penOnPrint("blue-pen-both-colour-scan", kBluePen, kBoth, Scan::ColourJpeg),
    penOnPrint("blue-pen-both-grey-scan", kBluePen, kBoth, Scan::GreyJpeg),
    // As a real office scan: 96 dpi colour, red print, dark blue pen, the
    // light falling off down the page.
    [] {
        MarkedSheets k{"real-like-96dpi-red-print-dark-blue-pen", penFill(QColor(20, 30, 90)), 96,
                       Scan::ColourJpeg, 70};
        k.print = {kRedPrint, false};
        k.light = {1.0, 0.72, true};
        k.noise = 5;
        return k;
    }(),
};

// Draws one candidate's sheet as `kind` says and writes it to `path`.
bool writeSheet(const MarkedSheets& kind, const TestLayout& layout, const Answers& answers, unsigned seed,
                std::mt19937& rng, const QString& path)
{
    SheetDrawing d;
    d.layout = layout;
    d.dpi = kind.dpi;
    d.scan.rotationDeg = (int(rng() % 9) - 4) / 10.0;
    d.scan.shiftXmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.shiftYmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.background = 245 + int(rng() % 9);
    d.scan.noiseSigma = kind.noise;
    d.scan.blurDots = kind.blurDots;
    d.scan.seed = seed;
    InkLayer pen{kind.marking.pen, {}};
    for (const auto& [block, column, row] : filledBubbles(answers)) {
        if (kind.marking.pencil) {
            d.marks.push_back({block, column, row, greyOfInk(kind.marking.pencil(rng)), 1.0});
        } else if (kind.marking.hatch) {
            Hatch h{block, column, row, kind.marking.hatch(rng), double(int(rng() % 3) * 30 - 30)};
            const auto strokes = hatchStrokes(layout, h, 0);
            pen.strokes.insert(pen.strokes.end(), strokes.begin(), strokes.end());
        } else {
            d.marks.push_back({block, column, row, 0, 1.0});
        }
    }
    if (kind.more) kind.more(d, answers, rng);
    const bool inColour = kind.marking.pen.isValid() || kind.print.colour != kBlackPrint;
    InkLayer print{kind.print.colour, {}};
    if (kind.print.letters) {
        // "Text Label" prints grey letters in black bubbles; with "Two Color"
        // the letters are magenta too.
        print.strokes = bubbleLetters(layout, kind.print.colour == kBlackPrint ? 128 : 0);
    }
    if (!inColour) {
        d.outlineLevel = 60;
        d.strokes.insert(d.strokes.end(), print.strokes.begin(), print.strokes.end());
    }
    if (kind.scan == Scan::ColourJpeg) {
        ColourPage page = drawInkedSheet(d, print, pen);
        lightUnevenly(page, kind.light);
        const QImage rgb(page.rgb.data(), page.width, page.height, qsizetype(page.width) * 3,
                         QImage::Format_RGB888);
        Picture picture = Picture::fromImage(rgb).toBits(24);
        picture.setDpi(kind.dpi);
        return picture.save(path, PictureEncoding::jpeg(kind.quality)).ok();
    }
    GreyImage grey = inColour ? greyScanOf(drawInkedSheet(d, print, pen)) : drawSheet(d);
    grey.dpi = kind.dpi;
    lightUnevenly(grey, kind.light);
    if (kind.scan == Scan::DitheredG4) return saveG4Tiff(ditheredImage(grey), path).ok();
    JpegSaveOptions jpeg;
    jpeg.quality = kind.quality;
    jpeg.dpi = kind.dpi;
    return saveJpeg(grey, path, jpeg).ok();
}

SheetTally readKind(const MarkedSheets& kind, int sheets, unsigned seed)
{
    QTemporaryDir folder;
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    EXPECT_TRUE(tmpl.ok());
    ReadingSettings settings;
    applySkipThreshold(settings, QStringLiteral("0,15"));
    settings.probableSort = kind.probableSort;
    settings.multipleSort = 0; // a second mark is stored: a wrong value here
    settings.maximumSkew = 40;
    SheetFolderReading reading = folderReading(layout, *tmpl, settings, kTest);
    reading.quoteWrongValues = true;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);

    std::mt19937 rng(seed);
    SheetTally tally;
    for (int i = 0; i < sheets; ++i) {
        const Answers answers = randomAnswers(rng, kQuestions, kTest);
        const QString path = folder.filePath(QStringLiteral("%1-%2.%3")
                                                 .arg(QString::fromLatin1(kind.name))
                                                 .arg(i)
                                                 .arg(kind.scan == Scan::DitheredG4 ? "tif" : "jpg"));
        EXPECT_TRUE(writeSheet(kind, layout, answers, seed * 1000 + unsigned(i), rng, path));
        readAndTally(reader, reading, {i, path, answers.candidate, expectedValues(answers)}, tally);
    }
    return tally;
}

class MarkKinds : public ::testing::TestWithParam<size_t>
{
};

} // namespace

TEST_P(MarkKinds, EveryPlainMarkReadNoValueSilentlyWrong)
{
    const MarkedSheets& kind = kKinds[GetParam()];
    constexpr int sheets = 4;
    const SheetTally t = readKind(kind, sheets, 500 + unsigned(GetParam()));
    EXPECT_TRUE(t.wrongValues.isEmpty()) << t.wrongValues.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(t.setAside, kind.maxSetAside) << t.reasons.join(QLatin1Char('\n')).toStdString();
    // The corner marks are not at stake here; a sheet without them is never a stored value.
    EXPECT_LE(t.withoutCornerMarks, 1);
    EXPECT_EQ(t.right + t.setAside + t.withoutCornerMarks, sheets);
}

INSTANTIATE_TEST_SUITE_P(MarkKinds, MarkKinds, ::testing::Range<size_t>(0, std::size(kKinds)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = kKinds[info.param].name;
                             for (char& ch : name)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return name;
                         });

// Light pencil over many more sheets: now and then a sheet's marks run
// darker than most, which leaves its lightest marks far below the rest.
// Every one must still be read. Slow: it carries the label "slow".
TEST(MarkKindsOverManySheets, LightPencilEveryMarkRead)
{
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [](const MarkedSheets& k) {
        return std::string_view(k.name) == "light-pencil";
    });
    ASSERT_NE(kind, std::end(kKinds));
    constexpr int sheets = 10;
    for (unsigned seed = 1004; seed <= 12004; seed += 1000) {
        SCOPED_TRACE(seed);
        const SheetTally t = readKind(*kind, sheets, seed);
        EXPECT_TRUE(t.wrongValues.isEmpty()) << t.wrongValues.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(t.setAside, 0) << t.reasons.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(t.right + t.withoutCornerMarks, sheets);
    }
}
