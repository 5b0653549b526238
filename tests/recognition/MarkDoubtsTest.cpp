// Marks a reader may doubt but a person reads: one pupil's light hand
// beside firm answers and erasures as dark as its lightest fills, small
// dots in the centre of a bubble, ball-point hatching of every colour on
// each print, thin gel-pen zig-zags, a scanner's streak down a column of
// bubbles. Each row draws a few sheets, writes them as the scanner would
// and reads every one as the batch does, three times:
//  - probable marks tagged (setting 64 at 4): no value may be wrong
//    without its tag;
//  - doubtful sheets set aside (64 at 3): no sheet is stored with a wrong
//    value, and no more sheets go to the operator than the row allows
//    (none where nothing on them is doubtful);
//  - probable marks left to the reader (64 at 0): where the row's marks
//    are plain, every value is right.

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
#include <set>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
constexpr int kTest = 7;
constexpr double kPi = 3.14159265358979323846;

// The values a block may be stored with: the first is what the candidate
// meant; a doubtful bubble may also be stored as the others.
using Acceptable = std::vector<QString>;

// One candidate's sheet while it is drawn: what goes on the paper in
// pencil and grey (the drawing), what in the pen's colour, and the values
// each block may be read as.
struct Filling
{
    SheetDrawing& drawing;
    InkLayer& pen;
    const RandomAnswers& answers;
    std::mt19937& rng;
    std::map<QString, Acceptable> acceptable;
    // Values a block may also be stored as when setting 64 is 0: a doubt
    // that the setting leaves to the reader, never one of plain ink.
    std::map<QString, Acceptable> alsoWithoutDoubts;
    // Stains of a tinted liquid on the paper.
    std::vector<TintedStain> stains;

    const TestLayout& layout() const { return drawing.layout; }
    // Also accept `value` for question `q`.
    void alsoAccept(int q, const QString& value) { acceptable[QString::number(q)].push_back(value); }
};

void pencilFill(Filling& f, int block, int column, int row, double ink)
{
    f.drawing.marks.push_back({block, column, row, greyOfInk(ink), 1.0});
}

// An eraser's residue of `low` to `high` on one option of every blank
// question, and beside the answer of every fourth question.
void eraseSome(Filling& f, double low, double high)
{
    for (int q = 1; q <= kQuestions; ++q) {
        const int answer = f.answers.options[size_t(q)];
        if (answer != 0 && q % 4 != 0) continue;
        int erased = 1 + int(f.rng() % 5);
        if (erased == answer) erased = erased % 5 + 1;
        pencilFill(f, q, erased, 1, between(f.rng, low, high));
    }
}

// A dark dot covering `share` of the bubble's area about its centre (a
// dot or two of the paper off it), drawn as close chords of grey `level`.
void centreDot(Filling& f, int block, int column, int row, double share, int level)
{
    double cx = 0, cy = 0;
    bubbleCentreDots(f.layout(), block, column, row, cx, cy);
    cx += double(int(f.rng() % 5) - 2);
    cy += double(int(f.rng() % 5) - 2);
    const double halfW = f.layout().sheet.spacingH * f.layout().sheet.bubbleWidth / 200.0;
    const double halfH = f.layout().sheet.spacingV * f.layout().sheet.bubbleHeight / 200.0;
    const double radius = std::sqrt(share * halfW * halfH);
    // A thin stroke darkens every pixel its path enters, half a pixel more
    // at either end than its length: the chords are drawn that much shorter.
    const double halfPixel = 150.0 / f.drawing.dpi;
    for (double dy = -radius + halfPixel; dy <= radius - halfPixel; dy += 0.5) {
        const double reach = std::sqrt(std::max(0.0, radius * radius - dy * dy)) - halfPixel;
        if (reach > 0) f.drawing.strokes.push_back({cx - reach, cy + dy, cx + reach, cy + dy, level, 1.5});
    }
}

// A pen's hatch: strokes `strokeDots` wide, `pitchDots` from one stroke's
// middle to the next, over `coverage` of the bubble, turned a little.
void penHatch(Filling& f, int block, int column, int row, double coverage, double strokeDots,
              double pitchDots)
{
    Hatch h{block, column, row, coverage, double(int(f.rng() % 5) * 15 - 30), strokeDots, pitchDots};
    const auto strokes = hatchStrokes(f.layout(), h, 0);
    f.pen.strokes.insert(f.pen.strokes.end(), strokes.begin(), strokes.end());
}

// A thin gel pen's zig-zag across the middle `coverage` of the bubble's
// width, up and down from near its top to near its bottom.
void zigZag(Filling& f, int block, int column, int row, double coverage, double stroke = 3, double pitch = 6)
{
    double cx = 0, cy = 0;
    bubbleCentreDots(f.layout(), block, column, row, cx, cy);
    const double halfW = f.layout().sheet.spacingH * f.layout().sheet.bubbleWidth / 200.0;
    const double halfH = f.layout().sheet.spacingV * f.layout().sheet.bubbleHeight / 200.0;
    const double left = cx - coverage * halfW, right = cx + coverage * halfW;
    const auto edge = [&](double x) {
        const double u = (x - cx) / halfW;
        return std::max(stroke, halfH * std::sqrt(std::max(0.0, 1 - u * u)) - stroke);
    };
    bool down = true;
    for (double x = left; x + pitch / 2 <= right; x += pitch / 2, down = !down) {
        const double x1 = x + pitch / 2;
        const double y0 = down ? cy - edge(x) : cy + edge(x), y1 = down ? cy + edge(x1) : cy - edge(x1);
        f.pen.strokes.push_back({x, y0, x1, y1, 0, stroke});
    }
}

enum class Scan
{
    GreyJpeg,
    ColourJpeg,
    DitheredFax, // error-diffused black and white, CCITT G4
};

const QColor kBlackPrint(40, 40, 40);
const QColor kMagentaPrint(255, 0, 255); // the drop-out colour of "Two Color"

struct Print
{
    const char* name;
    QColor colour;
    bool letters;
};
const Print kPrints[] = {
    {"plain", kBlackPrint, false},
    {"text-label", kBlackPrint, true},
    {"two-colour", kMagentaPrint, false},
    {"two-colour-text-label", kMagentaPrint, true},
};

struct Pen
{
    const char* name;
    QColor colour;
};
const Pen kPens[] = {
    {"red", QColor(215, 35, 50)},  {"violet", QColor(105, 45, 150)}, {"green", QColor(35, 125, 70)},
    {"blue", QColor(35, 60, 165)}, {"black", QColor(35, 35, 40)},
};

struct DoubtKind
{
    std::string name;
    std::function<void(Filling&)> fill;
    QColor pen; // the pen's colour; none for pencil
    Print print = kPrints[0];
    Scan scan = Scan::GreyJpeg;
    int dpi = 200;
    int quality = 80;
    double noise = 6, blurDots = 1.5;
    int maxToOperator = 0;   // sheets that may go to the operator with 64 = 3
    bool plainMarks = false; // every value right with 64 = 0
    double turnDeg = -1;     // the scan's turn; below 0 a little either way, drawn for each sheet
    int printedLabels = -1;  // grey of the designer's "Text Label" letters and digits; -1 none
    // What else the scan did to the page (a feeder's wander), and the
    // paper's colour (invalid: white).
    std::function<void(SheetDrawing&)> scanned;
    QColor paper;
    // The light over the page as it was taken (a shadow), on the colour page.
    std::function<void(ColourPage&, std::mt19937&)> light;
};

DoubtKind doubtKind(std::string name, std::function<void(Filling&)> fill, QColor pen, Print print, Scan scan,
                    int dpi)
{
    DoubtKind k;
    k.name = std::move(name);
    k.fill = std::move(fill);
    k.pen = pen;
    k.print = print;
    k.scan = scan;
    k.dpi = dpi;
    return k;
}

// The page on paper of `paper`'s colour: the paper filters the light under
// every ink, as the inks filter each other.
ColourPage onPaper(ColourPage page, const QColor& paper)
{
    const int tint[3] = {paper.red(), paper.green(), paper.blue()};
    for (size_t i = 0; i < page.rgb.size(); ++i)
        page.rgb[i] = std::uint8_t(std::lround(page.rgb[i] * tint[i % 3] / 255.0));
    return page;
}

// Answers in pencil: a share of them (chosen for each mark) `lightShare`
// light even fills of `lightLow` to `lightHigh`, the others firm.
std::function<void(Filling&)> lightHand(double lightShare, double lightLow, double lightHigh,
                                        double erasedLow, double erasedHigh)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            const bool light = between(f.rng, 0, 1) < lightShare;
            pencilFill(f, block, column, row,
                       light ? between(f.rng, lightLow, lightHigh) : between(f.rng, 0.9, 1.0));
        }
        eraseSome(f, erasedLow, erasedHigh);
    };
}

// Firm answers, and in every fourth answered question a dot of `low` to
// `high` of the bubble instead, alone in its question. A dot under
// setting 5's 30 % is no answer, one over it is; one within 3 % of it may
// be either.
std::function<void(Filling&)> centreDots(double low, double high)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            if (block <= kQuestions && block % 4 == 0) {
                const double share = between(f.rng, low, high);
                centreDot(f, block, column, row, share, 20 + int(f.rng() % 30));
                const QString answer = f.acceptable[QString::number(block)].front();
                if (share < 0.33) f.acceptable[QString::number(block)] = {QString(), answer};
                if (share < 0.27) f.acceptable[QString::number(block)] = {QString()};
                continue;
            }
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        }
    };
}

// Every answer in pen: hatched over 80 to 100 % of the bubble with strokes
// `strokeDots` wide, `pitchDots` apart, or a solid fill where `solidShare`
// of the marks are.
std::function<void(Filling&)> hatching(double strokeDots, double pitchDots, double solidShare = 0)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            if (between(f.rng, 0, 1) < solidShare)
                f.drawing.marks.push_back({block, column, row, 0, 1.0});
            else
                penHatch(f, block, column, row, between(f.rng, 0.8, 1.0), strokeDots, pitchDots);
        }
    };
}

std::function<void(Filling&)> zigZags(double low, double high)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            zigZag(f, block, column, row, between(f.rng, low, high));
    };
}

// Firm answers, and a dark line `width` dots wide straight down the page
// through option `option` of the first column of questions (and a column
// of the candidate number), a dot or two off its middle. A question
// answered there is still that answer.
std::function<void(Filling&)> streakDown(int option, double width, double fromDots = -200,
                                         double toDots = 3400)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        double x = 0, y = 0;
        bubbleCentreDots(f.layout(), 1, option, 1, x, y);
        x += double(int(f.rng() % 7) - 3);
        f.drawing.strokes.push_back({x, fromDots, x + 2, toDots, 30, width});
    };
}

// A line across the sheet through the options of question `q`.
std::function<void(Filling&)> streakAcross(int q, double width)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        double left = 0, y = 0;
        bubbleCentreDots(f.layout(), q, 1, 1, left, y);
        y += double(int(f.rng() % 5) - 2);
        f.drawing.strokes.push_back({-100, y, 2400, y + 1, 30, width});
    };
}

// A fold across the page: a straight crease `creaseDots` wide of grey
// `creaseLevel`, and beside it on one side the shadow of the fold's ridge,
// `shadowDots` wide of grey `shadowLevel` (none at 255), from edge to edge
// at `angleDeg` from the rows (90: straight down, negative: rising to the
// right), through the middle of a bubble of the first column of questions:
// a question's firm answer or, `throughEmpty`, one of its blank options.
// Every answer is firm: what the fold crosses reads as it would without it.
struct Fold
{
    double angleDeg;
    int creaseLevel;
    double creaseDots;
    int shadowLevel;
    double shadowDots;
    bool throughEmpty;
    // A dog-ear's crease: the shadow a band round the crease, `shadowDots`
    // wider than it, and the line drawn through a point 300 dots across and
    // 100 down (or up) from the corner mark `corner` (1 to 4) instead of at
    // `angleDeg`.
    int corner = 0;
};

std::function<void(Filling&)> foldAcross(Fold fold)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        int q = 5 + int(f.rng() % 40);
        while (f.answers.options[size_t(q)] == 0)
            ++q;
        int option = f.answers.options[size_t(q)];
        if (fold.throughEmpty) option = option % 5 + 1;
        double x = 0, y = 0;
        bubbleCentreDots(f.layout(), q, option, 1, x, y);
        x += double(int(f.rng() % 5) - 2);
        double a = fold.angleDeg * kPi / 180;
        if (fold.corner > 0) {
            const TestLayout& l = f.layout();
            const double spanW = (l.sheet.gridColumns + 1) * l.sheet.spacingH;
            const double spanH = (l.sheet.gridRows + 1) * l.sheet.spacingV;
            const bool left = fold.corner == 1 || fold.corner == 3, top = fold.corner <= 2;
            const double cx = left ? 300 : spanW - 300, cy = top ? 100 : spanH - 100;
            a = std::atan2(y - cy, x - cx);
        }
        const double dx = std::cos(a), dy = std::sin(a);
        const double reach = 4500;
        if (fold.corner > 0 && fold.shadowLevel < 255)
            f.drawing.strokes.push_back({x - reach * dx, y - reach * dy, x + reach * dx, y + reach * dy,
                                         fold.shadowLevel, fold.creaseDots + fold.shadowDots});
        f.drawing.strokes.push_back({x - reach * dx, y - reach * dy, x + reach * dx, y + reach * dy,
                                     fold.creaseLevel, fold.creaseDots});
        if (fold.shadowLevel >= 255 || fold.corner > 0) return;
        // The shadow lies against the crease, on the side away from the light.
        const double off = (fold.creaseDots + fold.shadowDots) / 2;
        const double sx = x - dy * off, sy = y + dx * off;
        f.drawing.strokes.push_back({sx - reach * dx, sy - reach * dy, sx + reach * dx, sy + reach * dy,
                                     fold.shadowLevel, fold.shadowDots});
    };
}

// Draws one candidate's sheet and writes it to `path`; returns the values
// each block may be read as.
struct SheetValues
{
    std::map<QString, Acceptable> acceptable, alsoWithoutDoubts;
};

SheetValues writeSheet(const DoubtKind& kind, const TestLayout& layout, const RandomAnswers& answers,
                       unsigned seed, std::mt19937& rng, const QString& path, const Frame& frame = {})
{
    SheetDrawing d;
    d.layout = layout;
    d.dpi = kind.dpi;
    d.scan.rotationDeg = (int(rng() % 9) - 4) / 10.0;
    if (kind.turnDeg >= 0) d.scan.rotationDeg = rng() % 2 ? kind.turnDeg : -kind.turnDeg;
    d.labels.level = kind.printedLabels;
    d.scan.shiftXmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.shiftYmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.background = 245 + int(rng() % 9);
    d.scan.noiseSigma = kind.noise;
    d.scan.blurDots = kind.blurDots;
    d.scan.seed = seed;
    InkLayer pen{kind.pen, {}};
    Filling f{d, pen, answers, rng, {}, {}};
    for (const auto& [block, value] : expectedValues(answers))
        f.acceptable[block] = {value};
    kind.fill(f);
    if (kind.scanned) kind.scanned(d);
    const bool inColour = kind.pen.isValid() || kind.print.colour != kBlackPrint || kind.paper.isValid() ||
                          !f.stains.empty() || kind.light;
    InkLayer print{kind.print.colour, {}};
    if (kind.print.letters) print.strokes = bubbleLetters(layout, kind.print.colour == kBlackPrint ? 128 : 0);
    if (!inColour) d.strokes.insert(d.strokes.end(), print.strokes.begin(), print.strokes.end());
    const auto inked = [&] {
        ColourPage page = drawInkedSheet(d, print, pen, f.stains);
        if (kind.paper.isValid()) page = onPaper(page, kind.paper);
        if (kind.light) kind.light(page, rng);
        return page;
    };
    bool written = false;
    if (kind.scan == Scan::ColourJpeg) {
        const ColourPage page = framed(inked(), frame);
        const QImage rgb(page.rgb.data(), page.width, page.height, qsizetype(page.width) * 3,
                         QImage::Format_RGB888);
        Picture picture = Picture::fromImage(rgb).toBits(24);
        picture.setDpi(kind.dpi);
        written = picture.save(path, PictureEncoding::jpeg(kind.quality)).ok();
    } else {
        GreyImage grey = framed(inColour ? greyScanOf(inked()) : drawSheet(d), frame);
        grey.dpi = kind.dpi;
        if (kind.scan == Scan::DitheredFax) {
            written = saveG4Tiff(ditheredImage(grey), path).ok();
        } else {
            JpegSaveOptions jpeg;
            jpeg.quality = kind.quality;
            jpeg.dpi = kind.dpi;
            written = saveJpeg(grey, path, jpeg).ok();
        }
    }
    EXPECT_TRUE(written) << path.toStdString();
    return {f.acceptable, f.alsoWithoutDoubts};
}

// How a row's sheets fared with one setting 64.
struct Outcome
{
    int right = 0, toOperator = 0, withoutCornerMarks = 0, silentlyWrong = 0, flagged = 0;
    QStringList wrongValues, reasons;
    QStringList sheets; // each sheet's issue code and values, in order
};

struct DrawnSheet
{
    QString path, candidate;
    SheetValues values;
};

// Reads the sheets with setting 64 at `probableSort` and 65 at
// `multipleSort` (0: a second mark is stored, a wrong value where the
// sheet holds none).
ReadingSettings doubtSettings(int probableSort, int multipleSort)
{
    ReadingSettings settings;
    applySkipThreshold(settings, QStringLiteral("0,15"));
    settings.probableSort = probableSort;
    settings.multipleSort = multipleSort;
    settings.maximumSkew = 40;
    return settings;
}

Outcome readSheets(const std::vector<DrawnSheet>& sheets, const TestLayout& layout,
                   const ReadingTemplate& tmpl, int probableSort, int multipleSort = 0)
{
    const ReadingSettings settings = doubtSettings(probableSort, multipleSort);
    const SheetFolderReading folder = folderReading(layout, tmpl, settings, kTest);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    Outcome out;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const DrawnSheet& s = sheets[i];
        const std::optional<SheetReadResult> read = readAsTheBatchDoes(reader, folder, s.path, s.candidate);
        QString line = QString::number(read ? read->issueCode : -1);
        if (read)
            for (const BlockValue& v : read->values)
                line += QLatin1Char(' ') + v.blockId + QLatin1Char('=') + v.value;
        out.sheets << line;
        if (!read) continue;
        const SheetReadResult& res = *read;
        if (res.issueCode == IssueCode::NoIndexMarks) {
            ++out.withoutCornerMarks;
            continue;
        }
        if (res.issueCode != 0) {
            ++out.toOperator;
            out.reasons << QStringLiteral("sheet %1: %2").arg(i).arg(res.issueText) << res.logLines;
            continue;
        }
        bool right = true, silent = false;
        for (const BlockValue& v : res.values) {
            const Acceptable& ok = s.values.acceptable.at(v.blockId);
            if (std::find(ok.begin(), ok.end(), v.value) != ok.end()) continue;
            if (probableSort == 0) {
                const auto more = s.values.alsoWithoutDoubts.find(v.blockId);
                if (more != s.values.alsoWithoutDoubts.end() &&
                    std::find(more->second.begin(), more->second.end(), v.value) != more->second.end())
                    continue;
            }
            right = false;
            QString withoutTags = v.value;
            withoutTags.remove(QLatin1Char('#'));
            const bool tagged = withoutTags != v.value;
            if (tagged) {
                ++out.flagged;
                continue;
            }
            silent = true;
            out.wrongValues << QStringLiteral("sheet %1 block %2: \"%3\" for \"%4\"")
                                   .arg(i)
                                   .arg(v.blockId, v.value, ok.front());
        }
        if (silent) ++out.silentlyWrong;
        if (right) ++out.right;
    }
    return out;
}

// Draws `sheetCount` sheets of a row into `folder`.
std::vector<DrawnSheet> drawSheets(const DoubtKind& kind, const TestLayout& layout, int sheetCount,
                                   unsigned seed, const QTemporaryDir& folder)
{
    std::mt19937 rng(seed);
    std::vector<DrawnSheet> sheets;
    for (int i = 0; i < sheetCount; ++i) {
        const RandomAnswers answers = randomAnswers(rng, kQuestions, kTest);
        const QString path = folder.filePath(
            QStringLiteral("%1.%2").arg(i).arg(kind.scan == Scan::DitheredFax ? "tif" : "jpg"));
        sheets.push_back({path, answers.candidate,
                          writeSheet(kind, layout, answers, seed * 1000 + unsigned(i), rng, path)});
    }
    return sheets;
}

void checkKind(const DoubtKind& kind, int sheetCount, unsigned seed)
{
    SCOPED_TRACE(kind.name);
    QTemporaryDir folder;
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    const std::vector<DrawnSheet> sheets = drawSheets(kind, layout, sheetCount, seed, folder);
    const Outcome tagged = readSheets(sheets, layout, *tmpl, 4);
    EXPECT_TRUE(tagged.wrongValues.isEmpty()) << "64 = 4:\n"
                                              << tagged.wrongValues.join(QLatin1Char('\n')).toStdString();
    const Outcome setAside = readSheets(sheets, layout, *tmpl, 3);
    EXPECT_TRUE(setAside.wrongValues.isEmpty()) << "64 = 3:\n"
                                                << setAside.wrongValues.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(setAside.toOperator, kind.maxToOperator)
        << "64 = 3:\n"
        << setAside.reasons.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(setAside.withoutCornerMarks, 1);
    const Outcome plain = readSheets(sheets, layout, *tmpl, 0);
    if (kind.plainMarks) {
        EXPECT_EQ(plain.right + plain.withoutCornerMarks, sheetCount)
            << "64 = 0:\n"
            << plain.wrongValues.join(QLatin1Char('\n')).toStdString()
            << plain.reasons.join(QLatin1Char('\n')).toStdString();
    }
    if (qEnvironmentVariableIsSet("VENDREL_MARK_DOUBTS_REPORT"))
        std::printf("%-48s 64=0: right %d wrong %d aside %d | 64=3: right %d aside %d | 64=4: right %d "
                    "flagged values %d silent sheets %d\n",
                    kind.name.c_str(), plain.right, plain.silentlyWrong, plain.toOperator, setAside.right,
                    setAside.toOperator, tagged.right, tagged.flagged, tagged.silentlyWrong);
}

std::vector<DoubtKind> lightHandKinds()
{
    std::vector<DoubtKind> kinds;
    const auto add = [&](std::string name, std::function<void(Filling&)> fill, Scan scan, int dpi,
                         int maxToOperator, bool plainMarks) {
        DoubtKind k;
        k.name = std::move(name);
        k.fill = std::move(fill);
        k.scan = scan;
        k.dpi = dpi;
        if (scan == Scan::DitheredFax) k.blurDots = 0;
        k.maxToOperator = maxToOperator;
        k.plainMarks = plainMarks;
        kinds.push_back(k);
    };
    for (const auto& [scanName, scan, dpi] :
         {std::tuple{"grey-jpeg", Scan::GreyJpeg, 200}, std::tuple{"dithered-fax", Scan::DitheredFax, 150}}) {
        const std::string s = scanName;
        // A light hand's fills of 0.36 and more beside its firm ones are its
        // answers with 64 at 0 too.
        add("light-hand-0.36-to-0.45-" + s, lightHand(0.33, 0.36, 0.45, 0.1, 0.14), scan, dpi, 4, true);
        add("light-hand-0.40-to-0.45-" + s, lightHand(0.33, 0.40, 0.45, 0.1, 0.14), scan, dpi, 4, true);
        add("even-fills-0.36-to-0.40-" + s, lightHand(0.35, 0.36, 0.40, 0.1, 0.14), scan, dpi, 4, true);
        // A fax's grain over an erasure of 0.12 passes for a pen's strokes
        // on paper: probable (so before the band was drawn too), the sheet
        // to the operator with 64 at 3; never an answer.
        add("firm-marks-erasures-0.12-" + s, lightHand(0, 0, 0, 0.1, 0.14), scan, dpi,
            scan == Scan::DitheredFax ? 3 : 0, true);
        add("firm-marks-erasures-0.12-to-0.36-" + s, lightHand(0, 0, 0, 0.12, 0.36), scan, dpi, 4, true);
        add("firm-marks-no-erasures-" + s, lightHand(0, 0, 0, 0, 0), scan, dpi, 0, true);
    }
    return kinds;
}

} // namespace

TEST(MarkDoubts, LightHandsAndErasures)
{
    unsigned seed = 8800;
    for (const DoubtKind& kind : lightHandKinds()) {
        SCOPED_TRACE(kind.name);
        checkKind(kind, 3, ++seed);
    }
}

// A dot in the centre of a bubble is read by the share of the bubble it
// covers: under setting 5's 30 % it is no answer, however dark.
TEST(MarkDoubts, CentreDotsByTheShareTheyCover)
{
    unsigned seed = 8850;
    for (const auto& [name, low, high] :
         {std::tuple{"centre-dots-15-to-26", 0.15, 0.26}, std::tuple{"centre-dots-20-to-35", 0.20, 0.35}}) {
        DoubtKind k;
        k.name = name;
        k.fill = centreDots(low, high);
        k.maxToOperator = 3;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

// A line is not a mark: a scanner's streak down a column of answered
// questions, or across one, leaves every answer as it was.
TEST(MarkDoubts, AScannersStreakIsNoSecondAnswer)
{
    unsigned seed = 8870;
    // 3 dots of a 200-dpi scan, and of the reader's 100 dpi.
    for (const auto& [name, fill] :
         {std::pair{"streak-down-option-3-thin", streakDown(3, 4.5)},
          std::pair{"streak-down-option-3", streakDown(3, 9)},
          std::pair{"streak-down-option-1", streakDown(1, 9)},
          std::pair{"streak-down-option-5", streakDown(5, 7)},
          // Through a dozen questions, ending inside a bubble.
          std::pair{"streak-down-option-2-part", streakDown(2, 9, 915, 1395)},
          std::pair{"streak-down-option-4-part-thin", streakDown(4, 4.5, 1100, 1500)},
          std::pair{"streak-across-question-20", streakAcross(20, 9)}}) {
        DoubtKind k;
        k.name = name;
        k.fill = fill;
        k.maxToOperator = 3;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

// A line is not a mark, at any angle: a fold across the page (a dark
// crease with the shadow of its ridge beside it, edge to edge) leaves every
// bubble it crosses as it was, a blank one blank and a firm answer that
// answer.
TEST(MarkDoubts, AFoldAcrossThePageIsNoMarkAndHidesNone)
{
    struct FoldedScan
    {
        const char* name;
        // angle, crease grey and width, shadow grey and width (dots at 300
        // per inch), through a blank option or an answer.
        Fold fold;
        int dpi = 200;
        Print print = kPrints[0];
        Scan scan = Scan::GreyJpeg;
    };
    const FoldedScan scans[] = {
        {"fold-4deg-dark-shadow-through-answer", {4, 70, 5, 200, 30, false}},
        {"fold-12deg-dark-shadow-through-blank", {12, 80, 5, 205, 24, true}},
        {"fold-25deg-light-crease-through-blank", {25, 150, 4, 220, 18, true}},
        {"fold-35deg-dark-wide-shadow-through-answer", {35, 60, 6, 195, 36, false}},
        {"fold-45deg-crease-alone-through-blank", {45, 100, 4, 255, 0, true}},
        {"fold-60deg-dark-shadow-through-answer", {60, 80, 5, 205, 30, false}},
        {"fold-80deg-dark-shadow-through-blank", {80, 90, 5, 210, 24, true}},
        {"fold-minus-20deg-light-crease-through-answer", {-20, 140, 3, 220, 15, false}},
        {"fold-minus-65deg-darkest-widest-through-blank", {-65, 45, 7, 190, 40, true}},
        {"fold-30deg-dark-shadow-150dpi-through-answer", {30, 70, 5, 200, 30, false}, 150},
        {"fold-minus-50deg-dark-shadow-300dpi-through-blank", {-50, 70, 5, 200, 30, true}, 300},
        {"fold-70deg-dark-shadow-two-colour-colour-scan-through-answer",
         {70, 80, 5, 205, 30, false},
         200,
         kPrints[2],
         Scan::ColourJpeg},
    };
    unsigned seed = 8890;
    for (const FoldedScan& scan : scans) {
        DoubtKind k;
        k.name = scan.name;
        k.fill = foldAcross(scan.fold);
        k.dpi = scan.dpi;
        k.print = scan.print;
        k.scan = scan.scan;
        k.maxToOperator = 1;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

// A dog-ear folded back leaves a crease from near a corner mark across the
// page at whatever angle the fold took: a dark core of 4 to 10 dots (at 300
// per inch) in a lighter band of its shadow 14 dots wider. It is no mark
// and hides none, in a 200-dpi grey JPEG as in a 300-dpi scan.
TEST(MarkDoubts, ADogEarsCreaseWithItsShadowIsNoMarkAndHidesNone)
{
    struct CreasedScan
    {
        const char* name;
        Fold fold;
        int dpi = 200;
        // The widest crease across the candidate number: a blank digit it
        // covers whole may be doubted (to the operator at 64 = 3); a fill
        // under it stays the answer.
        bool acrossTheNumber = false;
    };
    const CreasedScan scans[] = {
        {"dog-ear-core-4-grey-60-from-left-top-through-blank", {0, 60, 4, 190, 14, true, 1}},
        {"dog-ear-core-6-grey-90-from-right-top-through-answer", {0, 90, 6, 185, 14, false, 2}},
        {"dog-ear-core-8-grey-110-from-left-bottom-through-blank", {0, 110, 8, 200, 14, true, 3}},
        {"dog-ear-core-8-grey-70-from-right-bottom-through-answer", {0, 70, 8, 175, 14, false, 4}},
        {"dog-ear-core-10-grey-80-from-left-top-through-answer", {0, 80, 10, 180, 14, false, 1}, 200, true},
        {"dog-ear-core-10-grey-100-from-right-bottom-through-blank", {0, 100, 10, 195, 14, true, 4}},
        {"dog-ear-core-6-grey-60-from-left-bottom-300dpi-through-blank", {0, 60, 6, 180, 14, true, 3}, 300},
        {"dog-ear-core-10-grey-90-from-right-top-300dpi-through-answer", {0, 90, 10, 190, 14, false, 2}, 300},
    };
    unsigned seed = 11750;
    for (const CreasedScan& scan : scans) {
        DoubtKind k;
        k.name = scan.name;
        k.fill = foldAcross(scan.fold);
        k.dpi = scan.dpi;
        k.maxToOperator = scan.acrossTheNumber ? 3 : 0;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

// A feeder whose speed wanders moves the rows off the corner marks' fit by
// a quarter of a row and more (the page's vertical scale between 96.6 and
// 103.4 %), and pink paper lowers the print's contrast, alone and both
// together (the outlines, fainter and spread over two lines, on a stretched
// row whose neighbours lie off its fitted place): each row is found from its
// own outlines, and every answer reads, in a 200-dpi grey JPEG as in a
// 300-dpi scan.
TEST(MarkDoubts, RowsOfAnUnevenlyFedOrPinkPageAreFoundWhereTheyArePrinted)
{
    const auto wander = [](double scale, double periodDots, double phase) {
        return [=](SheetDrawing& d) {
            d.scan.wanderScale = scale;
            d.scan.wanderPeriodDots = periodDots;
            d.scan.wanderPhase = phase;
        };
    };
    const QColor pink(250, 190, 205);
    struct PageScan
    {
        const char* name;
        std::function<void(SheetDrawing&)> scanned;
        QColor paper;
        Scan scan = Scan::GreyJpeg;
        int dpi = 200;
    };
    const PageScan scans[] = {
        {"feed-wander-3.4-percent-period-1800", wander(0.034, 1800, 0)},
        {"feed-wander-3.4-percent-period-1800-late", wander(0.034, 1800, 1.6)},
        {"feed-wander-3-percent-period-1400", wander(0.03, 1400, 0.8)},
        {"feed-wander-3.4-percent-period-1200-300dpi", wander(0.034, 1200, 2.4), {}, Scan::GreyJpeg, 300},
        {"pink-paper-colour-scan", {}, pink, Scan::ColourJpeg},
        {"pink-paper-grey-scan", {}, pink},
        {"pink-paper-colour-scan-300dpi", {}, pink, Scan::ColourJpeg, 300},
        {"pink-paper-feed-wander-2.5-percent-colour-scan", wander(0.025, 1600, 1.6), pink, Scan::ColourJpeg},
        {"pink-paper-feed-wander-2.5-percent-grey-scan", wander(0.025, 1600, 1.6), pink},
        {"pink-paper-feed-wander-2.5-percent-colour-scan-300dpi", wander(0.025, 1600, 1.6), pink,
         Scan::ColourJpeg, 300},
    };
    unsigned seed = 11770;
    for (const PageScan& scan : scans) {
        DoubtKind k;
        k.name = scan.name;
        k.fill = [](Filling& f) {
            for (const auto& [block, column, row] : filledBubbles(f.answers))
                pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        };
        k.scanned = scan.scanned;
        k.paper = scan.paper;
        k.scan = scan.scan;
        k.dpi = scan.dpi;
        k.turnDeg = 0.8;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

// Answers in red or green pen on pink paper, on the black print and on the
// magenta one the scan drops, scanned in colour (a JPEG that keeps the
// colour at half the resolution each way) and turned under a degree. Pink
// paper is near white in red light and darker by its brightness, and a
// blurred outline's colour mixes the print's with the paper's: the magenta
// print must be dropped to the paper's grey, neither kept nor left as light
// rings, for the rows to be found where the marks put them. Firm fills, and
// a ball-point hatch on the magenta print at 300 dpi. Every answer reads,
// and no sheet is set aside, as on white paper.
TEST(MarkDoubts, PenAnswersOnPinkPaperReadAsOnWhite)
{
    const QColor pink(250, 190, 205);
    const auto firmFills = [](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
    };
    struct PenScan
    {
        const Pen& pen;
        const Print& print;
        int dpi;
        double turnDeg;
        bool hatched = false;
    };
    const PenScan scans[] = {
        {kPens[0], kPrints[0], 200, 0.3},       {kPens[0], kPrints[0], 300, 0.9},
        {kPens[0], kPrints[2], 200, 0.6},       {kPens[0], kPrints[2], 300, 0.3},
        {kPens[2], kPrints[0], 200, 0.9},       {kPens[2], kPrints[0], 300, 0.6},
        {kPens[2], kPrints[2], 200, 0.3},       {kPens[2], kPrints[2], 300, 0.9},
        {kPens[0], kPrints[2], 300, 0.6, true}, {kPens[2], kPrints[2], 300, 0.6, true},
    };
    unsigned seed = 11790;
    for (const PenScan& scan : scans) {
        DoubtKind k;
        k.name = std::string("pink-paper-") + scan.pen.name + (scan.hatched ? "-hatch-" : "-pen-") +
                 scan.print.name + "-colour-scan-" + std::to_string(scan.dpi) + "dpi-turned-" +
                 QString::number(scan.turnDeg).toStdString();
        // Strokes 3 dots wide at 200 dpi, 2.5 dots of paper between them.
        k.fill = scan.hatched ? hatching(4.5, 4.5 + 3.75) : std::function<void(Filling&)>(firmFills);
        k.pen = scan.pen.colour;
        k.print = scan.print;
        k.paper = pink;
        k.scan = Scan::ColourJpeg;
        k.dpi = scan.dpi;
        k.turnDeg = scan.turnDeg;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

namespace {

// Ball-point hatching of each pen on each print, scanned in colour, and in
// grey on the black and the magenta print: dense strokes (3 dots wide, 2.5
// dots of paper between them at 200 dpi) and sparse ones (4 dots of paper).
// Red pen fills half its bubbles solid. Whatever the reader makes of a
// hatch, it is at worst a doubt: never a blank stored without a word.
std::vector<DoubtKind> penKinds()
{
    std::vector<DoubtKind> kinds;
    for (const Pen& pen : kPens)
        for (const Print& print : kPrints)
            for (const Scan scan : {Scan::ColourJpeg, Scan::GreyJpeg})
                for (const bool sparse : {false, true}) {
                    if (scan == Scan::GreyJpeg && print.letters) continue;
                    DoubtKind k;
                    k.name = std::string(pen.name) + "-hatch-" + (sparse ? "sparse-" : "dense-") +
                             print.name + (scan == Scan::ColourJpeg ? "-colour-scan" : "-grey-scan");
                    // 3 dots at 200 dpi are 4.5 at 300; the gaps 2.5 and 4.
                    k.fill = hatching(4.5, sparse ? 4.5 + 6 : 4.5 + 3.75,
                                      pen.name == std::string("red") ? 0.5 : 0);
                    k.pen = pen.colour;
                    k.print = print;
                    k.scan = scan;
                    k.maxToOperator = 1;
                    kinds.push_back(k);
                }
    return kinds;
}

} // namespace

// Slow: it carries the label "slow".
TEST(MarkDoubtsOverManyPens, PensOfEveryColourOnEveryPrint)
{
    unsigned seed = 8900;
    for (const DoubtKind& kind : penKinds()) {
        SCOPED_TRACE(kind.name);
        checkKind(kind, 1, ++seed);
    }
}

TEST(MarkDoubts, ThinGelPenZigZags)
{
    DoubtKind k;
    k.name = "gel-pen-zig-zags-50-to-70";
    k.fill = zigZags(0.5, 0.7);
    k.pen = QColor(25, 30, 70);
    k.maxToOperator = 3;
    k.plainMarks = true;
    SCOPED_TRACE(k.name);
    checkKind(k, 3, 8990);
}

namespace {

// Every answer and digit hatched firmly in ball-point, the strokes
// `strokeDots` wide and `pitchLow` to `pitchHigh` dots apart over 90 to
// 100 % of the bubble at `angleDeg`, or at any angle where it is below 0.
std::function<void(Filling&)> ballPointFills(double strokeDots, double pitchLow, double pitchHigh,
                                             double angleDeg = -1)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            const double coverage = between(f.rng, 0.9, 1.0);
            const double anyAngle = double(int(f.rng() % 12) * 15);
            Hatch h{block,
                    column,
                    row,
                    coverage,
                    angleDeg >= 0 ? angleDeg : anyAngle,
                    strokeDots,
                    between(f.rng, pitchLow, pitchHigh)};
            const auto strokes = hatchStrokes(f.layout(), h, 0);
            f.pen.strokes.insert(f.pen.strokes.end(), strokes.begin(), strokes.end());
        }
    };
}

// Firm pencil answers, and a pale stain of `tint` (its inside laying
// `insideCover` of the tint on the paper, a rim twice as dark) `radiusLow`
// to `radiusHigh` dots round, over the candidate number or over the
// answers of the first column.
std::function<void(Filling&)> tintedStain(QColor tint, int insideCover, double radiusLow, double radiusHigh,
                                          bool overTheNumber)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        double x = 0, y = 0;
        if (overTheNumber)
            bubbleCentreDots(f.layout(), 201, 2 + int(f.rng() % 5), 5, x, y);
        else
            bubbleCentreDots(f.layout(), 5 + int(f.rng() % 35), 3, 1, x, y);
        x += double(int(f.rng() % 41) - 20);
        y += double(int(f.rng() % 41) - 20);
        f.stains.push_back(
            {{x, y, between(f.rng, radiusLow, radiusHigh), 255 - 2 * insideCover, 18, 255 - insideCover},
             tint});
    };
}

} // namespace

// A ball-point pen's hatch is judged by the share of its pen's ink it
// carries, in a grey scan as in a colour one, however light its strokes
// (from 0.6 of black) and however open: an answer.
TEST(MarkDoubts, ABallPointsFirmHatchIsAnAnswerInAGreyScanAsInAColourOne)
{
    // Blue ball-points whose strokes are 0.60 and 0.68 of black once grey.
    const QColor lightBlue(65, 100, 205), blue(45, 80, 190);
    struct HatchedScan
    {
        const char* name;
        QColor pen;
        double strokeDots, pitchLow, pitchHigh;
        Scan scan;
        double angleDeg = -1; // any where below 0
    };
    // Strokes 3 or 4 dots wide (0.25 to 0.34 mm), 5 to 16 dots apart.
    // Upright strokes lie along the columns of the reader's working
    // resolution: the blur leaves each of them split over two columns,
    // and no pixel of it as dark as a slanted stroke's.
    const HatchedScan scans[] = {
        {"blue-0.60-hatch-strokes-4-pitch-5-to-7-grey-scan", lightBlue, 4, 5, 7, Scan::GreyJpeg},
        {"blue-0.60-hatch-strokes-3-pitch-8-to-12-grey-scan", lightBlue, 3, 8, 12, Scan::GreyJpeg},
        {"blue-0.60-hatch-strokes-4-pitch-10-to-14-grey-scan", lightBlue, 4, 10, 14, Scan::GreyJpeg},
        {"blue-0.60-hatch-strokes-3-pitch-12-to-16-grey-scan", lightBlue, 3, 12, 16, Scan::GreyJpeg},
        {"blue-0.68-hatch-strokes-3.5-pitch-8-to-10-grey-scan", blue, 3.5, 8, 10, Scan::GreyJpeg},
        {"blue-0.60-hatch-strokes-3-pitch-8-to-12-colour-scan", lightBlue, 3, 8, 12, Scan::ColourJpeg},
        {"blue-0.60-hatch-strokes-4-pitch-6-to-8-colour-scan", lightBlue, 4, 6, 8, Scan::ColourJpeg},
        {"blue-0.60-upright-strokes-3-pitch-10-to-14-grey-scan", lightBlue, 3, 10, 14, Scan::GreyJpeg, 90},
        {"blue-0.60-upright-strokes-3-pitch-10-to-14-colour-scan", lightBlue, 3, 10, 14, Scan::ColourJpeg,
         90},
    };
    unsigned seed = 11790;
    for (const HatchedScan& scan : scans) {
        DoubtKind k;
        k.name = scan.name;
        k.fill = ballPointFills(scan.strokeDots, scan.pitchLow, scan.pitchHigh, scan.angleDeg);
        k.pen = scan.pen;
        k.scan = scan.scan;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

// A pale stain of coffee or tea (light, even, without strokes) tints the
// paper in a hue no print has: it is no pen's fill, over the candidate
// number as over the answers, in a colour scan as in a grey one.
TEST(MarkDoubts, APaleTintedStainIsNoPensFill)
{
    const QColor coffee(150, 95, 45), tea(190, 140, 60);
    struct StainedScan
    {
        const char* name;
        QColor tint;
        int insideCover;
        bool overTheNumber;
        Scan scan = Scan::ColourJpeg;
        int dpi = 200;
    };
    // The stain's inside 0.1 to 0.15 of black once grey, its rim 0.2 to 0.27.
    const StainedScan scans[] = {
        {"coffee-stain-over-the-number-colour-scan", coffee, 45, true},
        {"tea-stain-over-the-number-colour-scan", tea, 60, true},
        {"darker-tea-stain-over-the-number-colour-scan", tea, 90, true},
        {"coffee-stain-over-the-number-colour-scan-300dpi", coffee, 45, true, Scan::ColourJpeg, 300},
        {"coffee-stain-over-the-number-grey-scan", coffee, 45, true, Scan::GreyJpeg},
        {"coffee-stain-over-the-answers-colour-scan", coffee, 45, false},
        {"tea-stain-over-the-answers-colour-scan", tea, 60, false},
    };
    unsigned seed = 11810;
    for (const StainedScan& scan : scans) {
        DoubtKind k;
        k.name = scan.name;
        k.fill = tintedStain(scan.tint, scan.insideCover, 120, 220, scan.overTheNumber);
        k.scan = scan.scan;
        k.dpi = scan.dpi;
        k.plainMarks = true;
        SCOPED_TRACE(k.name);
        checkKind(k, 3, ++seed);
    }
}

namespace {

const QColor kRedPen(215, 35, 50), kOrangePen(245, 135, 30), kBlueBallPoint(35, 60, 165);

// Options `a` and `b` of one question, as a double mark is stored.
QString bothOptions(int a, int b)
{
    return QString(QChar(char16_t('A' + std::min(a, b) - 1))) + QChar(char16_t('A' + std::max(a, b) - 1));
}

// Every answer filled solid in pen, and a second option of every fifth
// answered question too: a true double mark, stored as both.
std::function<void(Filling&)> solidWithDoubles()
{
    return [](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            f.drawing.marks.push_back({block, column, row, 0, 1.0});
            if (block > kQuestions || block % 5 != 0) continue;
            const int second = column % 5 + 1;
            f.drawing.marks.push_back({block, second, 1, 0, 1.0});
            f.acceptable[QString::number(block)] = {bothOptions(column, second)};
        }
    };
}

// Every answer hatched corner to corner in pen with paper between the
// strokes: `strokeDots` wide, `pitchDots` from one to the next.
std::function<void(Filling&)> diagonalHatching(double strokeDots, double pitchDots)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            Hatch h{block,      column,   row, between(f.rng, 0.9, 1.0), f.rng() % 2 ? 45.0 : -45.0,
                    strokeDots, pitchDots};
            const auto strokes = hatchStrokes(f.layout(), h, 0);
            f.pen.strokes.insert(f.pen.strokes.end(), strokes.begin(), strokes.end());
        }
    };
}

// Every answer a dark oval over `low` to `high` of the bubble about its
// middle, over the letter printed there; the numbers filled firmly.
std::function<void(Filling&)> darkOvals(double low, double high)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            if (block <= kQuestions)
                centreDot(f, block, column, row, between(f.rng, low, high), 20 + int(f.rng() % 30));
            else
                pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
        }
    };
}

// Firm answers, and beside the answer of every fourth answered question a
// second mark of `low` to `high`: a true double mark. One under the plain
// level may be left to the reader with 64 at 0.
std::function<void(Filling&)> lightSecondMarks(double low, double high)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
            if (block > kQuestions || block % 4 != 0) continue;
            const int second = column % 5 + 1;
            const double ink = between(f.rng, low, high);
            pencilFill(f, block, second, 1, ink);
            const QString q = QString::number(block);
            const QString answer = f.acceptable[q].front();
            f.acceptable[q] = {bothOptions(column, second)};
            if (ink < 0.42) f.alsoWithoutDoubts[q] = {answer};
        }
    };
}

// Every answer and every digit a pencil fill of `ink`, a little smaller
// than its bubble.
std::function<void(Filling&)> smallerPencilFills(double ink)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            centreDot(f, block, column, row, between(f.rng, 0.75, 0.85), greyOfInk(ink));
    };
}

// Every answer hatched in pen with paper between the strokes, `pitchLow`
// to `pitchHigh` mm from one stroke to the next, the strokes covering
// `low` to `high` of the bubble; every third question's answer a firm
// fill of the same pen instead. Beside the answer of every fifth question
// a second option the other way (a hatch beside a firm fill, a firm fill
// beside a hatch): a true double mark, stored as both. Beside the answer
// of every fourth question a pencil eraser's residue of 0.15 to 0.30,
// which stays an erasure.
std::function<void(Filling&)> penHatches(double low, double high, double pitchLow, double pitchHigh)
{
    return [=](Filling& f) {
        const double dotsPerMm = 300 / 25.4;
        const auto hatch = [&](int block, int column, int row) {
            const double pitch = between(f.rng, pitchLow, pitchHigh) * dotsPerMm;
            Hatch h{
                block, column, row, 1.0, double(int(f.rng() % 12) * 15), between(f.rng, low, high) * pitch,
                pitch};
            const auto strokes = hatchStrokes(f.layout(), h, 0);
            f.pen.strokes.insert(f.pen.strokes.end(), strokes.begin(), strokes.end());
        };
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            const bool firm = block <= kQuestions && block % 3 == 0;
            if (firm)
                f.drawing.marks.push_back({block, column, row, 0, 1.0});
            else
                hatch(block, column, row);
            if (block > kQuestions) continue;
            if (block % 5 == 0) {
                const int second = column % 5 + 1;
                if (firm)
                    hatch(block, second, 1);
                else
                    f.drawing.marks.push_back({block, second, 1, 0, 1.0});
                f.acceptable[QString::number(block)] = {bothOptions(column, second)};
            } else if (block % 4 == 0) {
                const int erased = (column + 1) % 5 + 1;
                centreDot(f, block, erased, 1, 0.85, greyOfInk(between(f.rng, 0.15, 0.30)));
            }
        }
    };
}

std::vector<DoubtKind> inkedShareKinds()
{
    std::vector<DoubtKind> kinds;
    const auto add = [&](std::string name, std::function<void(Filling&)> fill, QColor pen, Print print,
                         Scan scan, int dpi) -> DoubtKind& {
        DoubtKind k = doubtKind(std::move(name), std::move(fill), pen, print, scan, dpi);
        k.plainMarks = true;
        kinds.push_back(k);
        return kinds.back();
    };
    // A red or orange pen on the magenta print, as the designer gives it,
    // as a colour printer's ink lays it down (bluer or redder) and as a
    // scanner renders it (paler, towards pink, some 30 degrees of colour
    // difference from a red pen): the eye tells their hues apart.
    const Print magentas[] = {kPrints[2],
                              {"printed-magenta", QColor(230, 50, 150), false},
                              {"purple-magenta", QColor(200, 40, 220), false},
                              {"scanned-magenta", QColor(225, 70, 160), false}};
    for (const Print& magenta : magentas)
        for (const auto& [name, pen] : {std::pair{"red", kRedPen}, std::pair{"orange", kOrangePen}}) {
            const std::string on = std::string("-on-") + magenta.name + "-colour-scan";
            add(std::string(name) + "-solid" + on, solidWithDoubles(), pen, magenta, Scan::ColourJpeg, 200);
            add(std::string(name) + "-hatch" + on, diagonalHatching(4.5, 7.5), pen, magenta, Scan::ColourJpeg,
                200);
        }
    // Ball-point hatching with paper between the strokes: 70, 60 and 50 %
    // of the bubble inked.
    for (const double pitch : {6.5, 7.5, 9.0})
        for (const Scan scan : {Scan::ColourJpeg, Scan::GreyJpeg})
            add("blue-diagonal-hatch-pitch-" + std::to_string(int(pitch * 10)) +
                    (scan == Scan::ColourJpeg ? "-colour-scan" : "-grey-scan"),
                diagonalHatching(4.5, pitch), kBlueBallPoint, kPrints[0], scan, 200);
    // Dark ovals over half the bubble, over its printed letter.
    for (const int dpi : {100, 116, 150})
        add("dark-ovals-over-letters-" + std::to_string(dpi) + "dpi", darkOvals(0.45, 0.6), {}, kPrints[0],
            Scan::GreyJpeg, dpi)
            .printedLabels = 0;
    add("dark-ovals-over-two-colour-letters-colour-scan", darkOvals(0.45, 0.6), {}, kPrints[3],
        Scan::ColourJpeg, 150);
    // A light second mark beside a firm one.
    for (const int dpi : {96, 200}) {
        DoubtKind& k = add("light-second-marks-0.35-to-0.5-" + std::to_string(dpi) + "dpi",
                           lightSecondMarks(0.35, 0.5), {}, kPrints[0], Scan::GreyJpeg, dpi);
        k.maxToOperator = 3;
        k.plainMarks = false;
    }
    // A pencil fill of 0.45 a little smaller than the bubble, on a rough
    // 200-dpi JPEG turned 1.3 degrees: alone in its question, and in the
    // candidate number's columns.
    DoubtKind& rough = add("pencil-0.45-smaller-rough-jpeg-turned", smallerPencilFills(0.45), {}, kPrints[0],
                           Scan::GreyJpeg, 200);
    rough.quality = 30;
    rough.noise = 8;
    rough.blurDots = 2;
    rough.turnDeg = 1.3;
    // Hatches whose strokes lie about a millimetre apart with paper between
    // them, covering 45 to 70 % of the bubble: blurred at the working
    // resolution they measure as an even grey as light as an erasure. An
    // orange pen's solid fill is itself as light in grey as a pencil
    // erasure of 0.3 to 0.4; its hue, on either print, tells it from the
    // pencil erasures beside it.
    const Print scannedMagenta{"scanned-magenta", QColor(225, 70, 160), false};
    for (const auto& [name, pen, print, scan] :
         {std::tuple{"red", kRedPen, kPrints[2], Scan::ColourJpeg},
          std::tuple{"red", kRedPen, scannedMagenta, Scan::ColourJpeg},
          std::tuple{"blue", kBlueBallPoint, kPrints[0], Scan::ColourJpeg},
          std::tuple{"blue", kBlueBallPoint, kPrints[0], Scan::GreyJpeg},
          std::tuple{"blue", kBlueBallPoint, kPrints[2], Scan::GreyJpeg},
          std::tuple{"black", QColor(35, 35, 40), kPrints[0], Scan::GreyJpeg},
          std::tuple{"orange", kOrangePen, kPrints[2], Scan::ColourJpeg},
          std::tuple{"orange", kOrangePen, kPrints[0], Scan::ColourJpeg}})
        for (const auto& [pitchLow, pitchHigh] : {std::pair{0.8, 1.1}, std::pair{1.1, 1.5}})
            add(std::string(name) + "-hatch-" + std::to_string(int(pitchLow * 10)) + "-to-" +
                    std::to_string(int(pitchHigh * 10)) + "-tenths-mm-on-" + print.name +
                    (scan == Scan::ColourJpeg ? "-colour-scan" : "-grey-scan"),
                penHatches(0.45, 0.7, pitchLow, pitchHigh), pen, print, scan, 200);
    return kinds;
}

} // namespace

// A bubble inked over setting 5's share beyond its print is an answer,
// whatever the pen's colour, the print's colour or the letter under it.
TEST(MarkDoubts, TheInkedShareDecidesWhateverThePenAndThePrint)
{
    unsigned seed = 9100;
    for (const DoubtKind& kind : inkedShareKinds()) {
        ++seed;
        checkKind(kind, 3, seed);
    }
}

// The same sheets with white paper or a black scanner bed round them go
// to the operator alike (64 and 65 at 3) and read to the same values; with
// 64 at 0 no framed sheet stores a value its marks do not allow. (A frame
// moves the page by a fraction of a working pixel when the scan is
// resampled, which may tip a light mark just at the plain level from a
// doubt to an answer: both are allowed there with 64 at 0.)
TEST(MarkDoubts, NothingOutsideTheSheetChangesADecision)
{
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    // One row of each kind of mark above.
    const std::set<std::string> framedKinds = {
        "red-solid-on-printed-magenta-colour-scan", "orange-hatch-on-two-colour-colour-scan",
        "blue-diagonal-hatch-pitch-75-grey-scan",   "dark-ovals-over-letters-100dpi",
        "light-second-marks-0.35-to-0.5-96dpi",     "pencil-0.45-smaller-rough-jpeg-turned"};
    size_t framed = 0;
    unsigned seed = 9300;
    for (const DoubtKind& kind : inkedShareKinds()) {
        ++seed;
        if (!framedKinds.count(kind.name)) continue;
        ++framed;
        SCOPED_TRACE(kind.name);
        QTemporaryDir folder;
        const Frame frames[] = {{0, 255}, {12, 255}, {50, 255}, {12, 0}, {50, 0}};
        QStringList unframed;
        for (const Frame& frame : frames) {
            std::mt19937 rng(seed);
            std::vector<DrawnSheet> sheets;
            for (int i = 0; i < 2; ++i) {
                const RandomAnswers answers = randomAnswers(rng, kQuestions, kTest);
                const QString path =
                    folder.filePath(QStringLiteral("%1-%2-%3.jpg").arg(i).arg(frame.pixels).arg(frame.grey));
                sheets.push_back(
                    {path, answers.candidate,
                     writeSheet(kind, layout, answers, seed * 1000 + unsigned(i), rng, path, frame)});
            }
            const QStringList atThree = readSheets(sheets, layout, *tmpl, 3, 3).sheets;
            if (frame.pixels == 0)
                unframed = atThree;
            else
                EXPECT_EQ(atThree, unframed) << "frame " << frame.pixels << " px of grey " << frame.grey;
            const Outcome plain = readSheets(sheets, layout, *tmpl, 0);
            EXPECT_TRUE(plain.wrongValues.isEmpty())
                << "64 = 0, frame " << frame.pixels << " px of grey " << frame.grey << ":\n"
                << plain.wrongValues.join(QLatin1Char('\n')).toStdString();
        }
    }
    EXPECT_EQ(framed, framedKinds.size());
}

namespace {

// Every answer and digit filled firmly in pencil whose lead skipped over
// `low` to `high` of the fill in specks 6 dots across.
std::function<void(Filling&)> speckledPencil(double low, double high)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            PencilMark m{block, column, row, greyOfInk(between(f.rng, 0.72, 0.9)), 1.0};
            m.speckle = between(f.rng, low, high);
            m.speckleDots = 6;
            f.drawing.marks.push_back(m);
        }
    };
}

// Every answer and digit scribbled over in gel pen: a zig-zag of strokes
// `strokeDots` wide, `pitchDots` from one turn to the next, over 85 to 100 %
// of the bubble's width.
std::function<void(Filling&)> gelScribbles(double strokeDots, double pitchDots)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            zigZag(f, block, column, row, between(f.rng, 0.85, 1.0), strokeDots, pitchDots);
    };
}

// Gel ink lies thick and glossy: each stroke of a scribble from `from` on
// dark at its edges and lighter along its middle, where the scanner's lamp
// glints off it (a core of `coreShare` of its width at grey `sheenLevel`).
void glossy(Filling& f, size_t from, int sheenLevel, double coreShare)
{
    std::vector<SheetDrawing::Stroke> strokes;
    for (size_t i = from; i < f.pen.strokes.size(); ++i) {
        const SheetDrawing::Stroke s = f.pen.strokes[i];
        const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        if (length <= 0) continue;
        const double nx = -(s.y1 - s.y0) / length, ny = (s.x1 - s.x0) / length;
        const double edge = s.width * (1 - coreShare) / 2, off = (s.width - edge) / 2;
        for (const double side : {-1.0, 1.0})
            strokes.push_back({s.x0 + side * off * nx, s.y0 + side * off * ny, s.x1 + side * off * nx,
                               s.y1 + side * off * ny, 0, edge});
        strokes.push_back({s.x0, s.y0, s.x1, s.y1, sheenLevel, s.width * coreShare});
    }
    f.pen.strokes.resize(from);
    f.pen.strokes.insert(f.pen.strokes.end(), strokes.begin(), strokes.end());
}

// Every answer and digit scribbled over in a gel pen: a few thick glossy
// strokes `strokeDots` wide, `pitchDots` from one turn to the next, with
// paper between them.
std::function<void(Filling&)> glossyGelScribbles(double strokeDots, double pitchDots)
{
    return [=](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers)) {
            const size_t from = f.pen.strokes.size();
            zigZag(f, block, column, row, between(f.rng, 0.85, 1.0), strokeDots, pitchDots);
            glossy(f, from, 110, 0.4);
        }
    };
}

} // namespace

// A fill that the black-and-white picture shows black over most of the
// bubble is an answer, whatever pen, stroke or paper made it: the hatch,
// stain, line and erasure rules may doubt it (the sheet to the operator),
// never store it blank. Every fill below is black at setting 42's level
// over six tenths of its bubble or more (a speckled one over half).
TEST(MarkDoubts, AFirmFillIsAnAnswerWhateverPenMadeIt)
{
    const QColor violet(105, 45, 150), gel(25, 30, 70);
    const auto row = [](std::string name, std::function<void(Filling&)> fill, QColor pen, Print print,
                        Scan scan, int dpi = 200) {
        DoubtKind k = doubtKind(std::move(name), std::move(fill), pen, print, scan, dpi);
        if (dpi == 300) {
            k.noise = 4;
            k.blurDots = 1;
        }
        return k;
    };
    // A fold 4 degrees off the rows through a speckled answer, its crease
    // nearly as wide as the bubble's middle at the working resolution.
    const auto foldOverSpeckled = [](Filling& f) {
        foldAcross({4, 70, 5, 200, 30, false})(f);
        for (PencilMark& m : f.drawing.marks) {
            m.speckle = 0.3;
            m.speckleDots = 6;
        }
    };
    const std::pair<DoubtKind, unsigned> rows[] = {
        {row("violet-ball-point-hatch-on-two-colour-colour-scan", ballPointFills(4, 5, 7), violet, kPrints[2],
             Scan::ColourJpeg),
         12701},
        {row("gel-pen-scribbles-grey-scan", gelScribbles(4, 7), gel, kPrints[0], Scan::GreyJpeg), 12702},
        {row("red-pen-hatch-on-magenta-colour-scan", ballPointFills(4.5, 5, 7), kRedPen, kPrints[2],
             Scan::ColourJpeg),
         12703},
        {row("blue-ball-point-hatch-grey-scan", ballPointFills(4, 5, 7), kBlueBallPoint, kPrints[0],
             Scan::GreyJpeg),
         12704},
        {row("blue-ball-point-hatch-on-two-colour-grey-scan", ballPointFills(4, 5, 7), kBlueBallPoint,
             kPrints[2], Scan::GreyJpeg),
         12705},
        {row("blue-ball-point-hatch-colour-scan", ballPointFills(4, 5, 7), kBlueBallPoint, kPrints[0],
             Scan::ColourJpeg),
         12706},
        {row("fold-across-a-firm-answer-grey-scan", foldAcross({8, 70, 5, 200, 30, false}), {}, kPrints[0],
             Scan::GreyJpeg),
         12707},
        {row("fold-across-a-speckled-answer-300dpi-grey-scan", foldOverSpeckled, {}, kPrints[0],
             Scan::GreyJpeg, 300),
         13025},
        {row("pencil-speckled-0.25-to-0.45-300dpi-grey-scan", speckledPencil(0.25, 0.45), {}, kPrints[0],
             Scan::GreyJpeg, 300),
         12708},
        {row("glossy-gel-pen-scribbles-grey-scan", glossyGelScribbles(9, 16), gel, kPrints[0],
             Scan::GreyJpeg),
         20008},
        {row("crimson-pen-fills-on-scanned-magenta-colour-scan", hatching(4.5, 7, 1.0), QColor(210, 30, 80),
             {"scanned-magenta", QColor(225, 70, 160), false}, Scan::ColourJpeg),
         20043},
    };
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    for (const auto& [kind, seed] : rows) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir folder;
        const std::vector<DrawnSheet> sheets = drawSheets(kind, layout, 3, seed, folder);
        const Outcome plain = readSheets(sheets, layout, *tmpl, 0);
        const Outcome setAside = readSheets(sheets, layout, *tmpl, 3);
        if (qEnvironmentVariableIsSet("VENDREL_MARK_DOUBTS_REPORT"))
            std::printf("%-48s 64=0: right %d silent wrong %d operator %d | 64=3: right %d silent wrong %d "
                        "operator %d\n",
                        kind.name.c_str(), plain.right, plain.silentlyWrong, plain.toOperator, setAside.right,
                        setAside.silentlyWrong, setAside.toOperator);
        EXPECT_EQ(plain.right, 3) << "64 = 0:\n"
                                  << plain.wrongValues.join(QLatin1Char('\n')).toStdString()
                                  << plain.reasons.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(setAside.silentlyWrong, 0) << "64 = 3:\n"
                                             << setAside.wrongValues.join(QLatin1Char('\n')).toStdString();
    }
}

// A pen whose hue lies within a few degrees of the magenta print's: the
// print's colour is taken out of the grey where its strokes lie too. A
// violet hatch is then left as light as an eraser's residue (on the grey,
// and on the black-and-white picture at setting 42's level; the page then
// looks faded, and its black-and-white level follows its paper). A deep
// pink ball-point's hatch on a magenta print the scanner renders pink is
// black by its brightness along the middles of its strokes alone: a
// fourth of the bubble or so. No firm fill, but an answer all the same: at
// worst a doubt, never a blank stored without a word, with the doubts set
// aside (64 = 3) or tagged (64 = 4).
TEST(MarkDoubts, APenNearThePrintsHueIsAtWorstADoubt)
{
    const QColor violetOfPrintHue(130, 20, 150), deepPink(200, 30, 110);
    const Print scannedMagenta{"scanned-magenta", QColor(225, 70, 160), false};
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    const std::pair<DoubtKind, unsigned> rows[] = {
        {doubtKind("violet-of-the-print-hue-hatch-on-two-colour-colour-scan", ballPointFills(3, 4, 5),
                   violetOfPrintHue, kPrints[2], Scan::ColourJpeg, 200),
         20017},
        {doubtKind("violet-of-the-print-hue-open-hatch-on-two-colour-colour-scan",
                   ballPointFills(3, 5.5, 6.5), violetOfPrintHue, kPrints[2], Scan::ColourJpeg, 200),
         20019},
        {doubtKind("deep-pink-ball-point-hatch-on-scanned-magenta-colour-scan", ballPointFills(4, 5, 7),
                   deepPink, scannedMagenta, Scan::ColourJpeg, 200),
         20055},
        {doubtKind("deep-pink-wide-ball-point-hatch-on-scanned-magenta-colour-scan",
                   ballPointFills(4.5, 5, 7), deepPink, scannedMagenta, Scan::ColourJpeg, 200),
         20054},
    };
    for (const auto& [kind, seed] : rows) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir folder;
        const std::vector<DrawnSheet> sheets = drawSheets(kind, layout, 3, seed, folder);
        const Outcome setAside = readSheets(sheets, layout, *tmpl, 3);
        const Outcome tagged = readSheets(sheets, layout, *tmpl, 4);
        if (qEnvironmentVariableIsSet("VENDREL_MARK_DOUBTS_REPORT")) {
            const Outcome plain = readSheets(sheets, layout, *tmpl, 0);
            std::printf("%-48s 64=0: right %d silent wrong %d operator %d | 64=3: right %d silent wrong %d "
                        "operator %d | 64=4: silent wrong %d\n",
                        kind.name.c_str(), plain.right, plain.silentlyWrong, plain.toOperator, setAside.right,
                        setAside.silentlyWrong, setAside.toOperator, tagged.silentlyWrong);
        }
        EXPECT_EQ(setAside.silentlyWrong, 0) << "64 = 3:\n"
                                             << setAside.wrongValues.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(setAside.right + setAside.toOperator, 3);
        EXPECT_EQ(tagged.silentlyWrong, 0) << "64 = 4:\n"
                                           << tagged.wrongValues.join(QLatin1Char('\n')).toStdString();
    }
}

namespace {

// The soft shadow of a hand and arm held over the page as it was taken
// from above: the arm in from the page's left edge, the palm over the
// middle of the answers and four fingers spread from it, everything under
// them `depth` darker, fading over `softDots` at their edge.
std::function<void(ColourPage&, std::mt19937&)> handShadow(double depth, double softDots)
{
    return [=](ColourPage& page, std::mt19937& rng) {
        const double w = page.width, h = page.height;
        const double px = w * between(rng, 0.35, 0.55), py = h * between(rng, 0.4, 0.6);
        const double palm = 0.1 * w, armHalf = 0.08 * w, fingerHalf = 0.018 * w, fingerLength = 0.2 * w;
        // How far a point lies outside a band from (x0, y0) to (x1, y1) of half width `half`.
        const auto band = [](double x, double y, double x0, double y0, double x1, double y1, double half) {
            const double dx = x1 - x0, dy = y1 - y0;
            const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            return std::hypot(x - x0 - t * dx, y - y0 - t * dy) - half;
        };
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                double outside =
                    std::min(std::hypot(x - px, y - py) - palm, band(x, y, -w, py, px, py, armHalf));
                for (int k = 0; k < 4; ++k) {
                    const double a = (k - 1.5) * 0.3;
                    outside = std::min(outside, band(x, y, px, py, px + fingerLength * std::cos(a),
                                                     py + fingerLength * std::sin(a), fingerHalf));
                }
                const double t = std::clamp(0.5 - outside / softDots, 0.0, 1.0);
                const double dark = 1 - depth * t * t * (3 - 2 * t);
                std::uint8_t* rgb = page.rgb.data() + (size_t(y) * size_t(page.width) + size_t(x)) * 3;
                for (int c = 0; c < 3; ++c)
                    rgb[c] = std::uint8_t(std::lround(rgb[c] * dark));
            }
    };
}

// An operator who accepts what each prompt shows as it stands; after a few
// prompts on one sheet (a check that refuses what is shown) it skips.
class AcceptingOperator : public OperatorPrompt
{
public:
    int prompts = 0;
    PromptAnswer alert(const AlertRequest&, SheetRaster&) override { return answer(); }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return answer();
    }
    PromptAnswer askIdentifiers(IdentifierPromptRequest&) override { return answer(); }

private:
    PromptAnswer answer()
    {
        ++prompts;
        return prompts % 8 == 0 ? PromptAnswer::Skip : PromptAnswer::Accept;
    }
};

// Reads the sheets in the alert mode with settings 64 and 65 at 3 (doubts
// to the operator); the values stored wrong on sheets the operator never
// saw, one line each.
QStringList storedWrongWithoutAPrompt(const std::vector<DrawnSheet>& sheets, const TestLayout& layout,
                                      const ReadingTemplate& tmpl)
{
    const ReadingSettings settings = doubtSettings(3, 3);
    const SheetFolderReading folder = folderReading(layout, tmpl, settings, kTest);
    AcceptingOperator operatorAtTheWindow;
    EmptyFieldReader fields;
    SheetReader reader(operatorAtTheWindow, fields);
    QStringList wrong;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const DrawnSheet& s = sheets[i];
        const int promptsBefore = operatorAtTheWindow.prompts;
        const std::optional<SheetReadResult> read =
            readAsTheBatchDoes(reader, folder, s.path, s.candidate, ReadMode::Alert);
        if (!read || read->issueCode != 0 || operatorAtTheWindow.prompts != promptsBefore) continue;
        for (const BlockValue& v : read->values) {
            const Acceptable& ok = s.values.acceptable.at(v.blockId);
            if (std::find(ok.begin(), ok.end(), v.value) == ok.end())
                wrong << QStringLiteral("sheet %1 block %2: \"%3\" for \"%4\"")
                             .arg(i)
                             .arg(v.blockId, v.value, ok.front());
        }
    }
    return wrong;
}

} // namespace

// In the alert mode every value the reader is not sure of reaches the
// operator: an operator who accepts whatever is shown stores no wrong
// value that no prompt showed, on sheets of a light hand, of even light
// fills, of a red pen on blue paper, and in the shadow of a hand.
TEST(MarkDoubts, InTheAlertModeEveryDoubtReachesTheOperator)
{
    const QColor bluePaper(165, 200, 235);
    const auto firmPencil = [](Filling& f) {
        for (const auto& [block, column, row] : filledBubbles(f.answers))
            pencilFill(f, block, column, row, between(f.rng, 0.85, 1.0));
    };
    DoubtKind lightHandKind =
        doubtKind("light-hand-0.36-to-0.45-grey-jpeg", lightHand(0.33, 0.36, 0.45, 0.1, 0.14), {}, kPrints[0],
                  Scan::GreyJpeg, 200);
    DoubtKind evenFills =
        doubtKind("even-fills-0.36-to-0.40-grey-jpeg", lightHand(0.35, 0.36, 0.40, 0.1, 0.14), {}, kPrints[0],
                  Scan::GreyJpeg, 200);
    DoubtKind redOnBlue = doubtKind("red-pen-hatch-on-blue-paper-two-colour-colour-scan",
                                    ballPointFills(4.5, 5, 7), kRedPen, kPrints[2], Scan::ColourJpeg, 200);
    redOnBlue.paper = bluePaper;
    DoubtKind shadowGrey =
        doubtKind("hand-shadow-grey-jpeg", firmPencil, {}, kPrints[0], Scan::GreyJpeg, 200);
    shadowGrey.light = handShadow(0.5, 30);
    DoubtKind shadowColour =
        doubtKind("deep-hand-shadow-colour-jpeg", firmPencil, {}, kPrints[0], Scan::ColourJpeg, 200);
    shadowColour.light = handShadow(0.6, 20);
    const std::pair<DoubtKind, unsigned> rows[] = {
        {lightHandKind, 21001}, {evenFills, 21002},    {redOnBlue, 21003},
        {shadowGrey, 21004},    {shadowColour, 21005},
    };
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    for (const auto& [kind, seed] : rows) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir folder;
        const std::vector<DrawnSheet> sheets = drawSheets(kind, layout, 3, seed, folder);
        const QStringList wrong = storedWrongWithoutAPrompt(sheets, layout, *tmpl);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    }
}
