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
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <random>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;

// The grey a mark of darkness `ink` (0 paper, 1 black) leaves on white paper.
int greyOfInk(double ink)
{
    return int(std::lround(255.0 * (1.0 - ink)));
}

// One sheet's answers: 0 blank, 1..5 the options A..E; the candidate and test numbers.
struct Answers
{
    std::vector<int> options = std::vector<int>(kQuestions + 1, 0);
    QString candidate;
    int test = 0;
};

Answers randomAnswers(std::mt19937& rng)
{
    Answers a;
    for (int q = 1; q <= kQuestions; ++q)
        a.options[size_t(q)] = int(rng() % 6); // one question in six left blank
    for (int c = 0; c < 8; ++c)                // a leading zero would be dropped
        a.candidate += QChar(char16_t(c == 0 ? '1' + rng() % 9 : '0' + rng() % 10));
    a.test = 1 + int(rng() % 9);
    return a;
}

std::map<QString, QString> expectedValues(const Answers& a)
{
    std::map<QString, QString> v;
    for (int q = 1; q <= kQuestions; ++q)
        v[QString::number(q)] =
            a.options[size_t(q)] ? QString(QChar(char16_t('A' + a.options[size_t(q)] - 1))) : QString();
    v[QStringLiteral("Info")] = a.candidate;
    v[QStringLiteral("Info1")] = QString::number(a.test);
    return v;
}

// How a sheet's marks are made: each filled bubble gets a darkness drawn by
// `ink` and covers `coverage` of its bubble from the left.
struct Pen
{
    std::function<double(std::mt19937&)> ink;
    double coverage = 1.0;
    bool crosses = false; // the answers crossed out with two strokes instead of filled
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
        if (!pen.crosses) {
            d.marks.push_back({q, option, 1, greyOfInk(pen.ink(rng)), pen.coverage});
            continue;
        }
        // A pencil cross, 0.6 mm strokes corner to corner of the bubble.
        const auto [x, y] = optionCentre(d.layout, q, option);
        const int level = greyOfInk(pen.ink(rng));
        d.strokes.push_back({x - halfW, y - halfH, x + halfW, y + halfH, level, 7});
        d.strokes.push_back({x - halfW, y + halfH, x + halfW, y - halfH, level, 7});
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
    // Sheets whose corner marks the search may refuse: at 150 dpi a mark
    // comes out of the rescale with a ragged fringe.
    int maxWithoutCornerMarks = 0;
};

struct Tally
{
    int right = 0, setAside = 0, withoutCornerMarks = 0, silentlyWrong = 0;
    QStringList wrongValues, reasons;
};

Tally readFolder(const DegradedCase& c, int sheets, unsigned seed)
{
    QTemporaryDir folder;
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    EXPECT_TRUE(tmpl.ok());
    const std::vector<TemplateRow> rows = tmpl->rowsOfPage(layout.sheet.sheetId);
    ReadingSettings settings;                             // working resolution 100 dpi, threshold 30
    applySkipThreshold(settings, QStringLiteral("0,15")); // probable from 15
    settings.probableSort = 1;                            // doubtful sheets are set aside
    settings.multipleSort = 1;
    settings.maximumSkew = 40;
    SheetLoadOptions load; // as the batch loads a sheet
    load.workingDpi = int(settings.dpi);
    load.threshold = settings.blackWhiteThreshold;
    load.keepGreyCopy = true;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);

    std::mt19937 rng(seed);
    Tally tally;
    for (int i = 0; i < sheets; ++i) {
        const Answers answers = randomAnswers(rng);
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
        auto sheet = loadSheetImage(path, load);
        EXPECT_TRUE(sheet.ok()) << path.toStdString();
        if (!sheet) continue;
        SheetReadRequest req = readRequest(settings, *tmpl, ReadMode::Auto, path);
        req.grey = &sheet->greyCopy;
        const SheetReadResult res = reader.readSheet(sheet->raster, rows, req);
        if (res.issueCode == IssueCode::NoIndexMarks) {
            ++tally.withoutCornerMarks;
            continue;
        }
        if (res.issueCode != 0) {
            ++tally.setAside;
            tally.reasons << res.issueText;
            continue;
        }
        const std::map<QString, QString> expected = expectedValues(answers);
        bool right = true;
        for (const BlockValue& v : res.values)
            if (v.value != expected.at(v.blockId)) {
                right = false;
                tally.wrongValues << QStringLiteral("sheet %1 block %2: %3 for %4")
                                         .arg(i)
                                         .arg(v.blockId, v.value, expected.at(v.blockId));
            }
        right ? ++tally.right : ++tally.silentlyWrong;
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
    {"erasure-residue", 200, FileKind::GreyJpeg, firmPencil(), eraseSomeAnswers},
    {"coffee-ring", 200, FileKind::GreyJpeg, firmPencil(), coffeeRing},
    {"fold-crease", 200, FileKind::GreyJpeg, firmPencil(), foldCrease},
    {"dithered-fax-150dpi", 150, FileKind::DitheredG4, firmPencil(), eraseSomeAnswers, 1, 2},
    {"light-pencil", 200, FileKind::GreyJpeg, lightPencil()},
    {"crosses", 200, FileKind::GreyJpeg, crossingPen()},
    {"half-filled", 200, FileKind::GreyJpeg, halfFillingPen()},
    {"crosses-on-letters", 200, FileKind::GreyJpeg, crossingPen(),
     [](SheetDrawing& d, const Answers&, std::mt19937&) { lettersIn(d, 0); }},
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
    const Tally t = readFolder(c, 6, 100 + unsigned(GetParam()));
    EXPECT_EQ(t.silentlyWrong, 0) << t.wrongValues.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(t.setAside, c.maxSetAside) << t.reasons.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(t.withoutCornerMarks, c.maxWithoutCornerMarks);
    for (const QString& reason : t.reasons)
        EXPECT_TRUE(reason.startsWith(QLatin1String("PROBABLE MARKED BLOCK")) ||
                    reason.startsWith(QLatin1String("MULTIPLE MARKED BLOCK")))
            << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SheetInk, DegradedSheets, ::testing::Range<size_t>(0, std::size(kDegradedCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = kDegradedCases[info.param].name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });
