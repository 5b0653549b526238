// Schools bring answer sheets of other designs than the program's own: a
// letter or digit printed in every bubble, the question's number in bold
// beside each row, an L-shaped corner mark, ovals or squares, US Letter
// paper, 300-dpi grey scans and 200-dpi colour ones, filled in pencil that
// leaves the paper's grain showing. Such a sheet, read as it lies, must read
// right; mirrored by a tool, it must be set aside. The layouts below put the
// bold numbers where a mirrored picture has the last (or first) bubble of a
// row, so that print, not pencil, is what lies on the mirrored places.

#include "MarkDegradations.h"
#include "PageDegradations.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 75;
constexpr int kTest = 7;

enum class BubbleShape
{
    Circle,
    Oval,
    Square
};

enum class Paper
{
    Letter,
    A4
};

enum class Scan
{
    Grey300,   // grey JPEG at 300 dpi
    Colour200, // colour JPEG at 200 dpi, the bubbles printed in a drop-out colour
};

enum class Way
{
    AsPrinted,
    MirroredLeftRight,
    MirroredTopBottom,
};

struct DesignCase
{
    const char* name;
    BubbleShape shape;
    Paper paper;
    Scan scan;
    double labelHeight; // the printed character's share of the bubble's height; 0 none
    bool numbersAfterRow;
    bool lShapedMark;
    Way way = Way::AsPrinted;
    // The share of each pencil fill left as paper where the lead skipped.
    double speckleLow = 0.2, speckleHigh = 0.4;
    // Every fill black over setting 5's share: each sheet read right with
    // 64 at 0 too (a firm fill is never stored blank, nor taken for a dot).
    bool everyFillFirm = true;
};

// Three columns of 25 questions of five options and an eight-digit
// candidate number at the top right. The columns sit off the middle of the
// marks' rectangle by as much as puts each row's bold number where the
// mirrored picture has the row's last bubble (numbers before the rows) or
// its first (numbers after).
TestLayout designLayout(const DesignCase& c)
{
    TestLayout l;
    l.sheet.sheetId = 7101;
    l.sheet.sheetName = QStringLiteral("Answer sheet of another design");
    l.sheet.spacingH = 50;
    l.sheet.spacingV = 50;
    switch (c.shape) {
    case BubbleShape::Circle:
        l.sheet.bubbleWidth = l.sheet.bubbleHeight = 80;
        break;
    case BubbleShape::Oval:
        l.sheet.bubbleWidth = 84;
        l.sheet.bubbleHeight = 56;
        break;
    case BubbleShape::Square:
        l.sheet.bubbleWidth = l.sheet.bubbleHeight = 74;
        break;
    }
    l.sheet.gridColumns = 44;
    l.sheet.gridRows = 59;
    l.sheet.sheetDpi = QStringLiteral("10,10,10,10;7,7;1");
    if (c.paper == Paper::Letter) {
        l.paperWidth = 2550;
        l.paperHeight = 3300;
    }
    const double span = (l.sheet.gridColumns + 1) * l.sheet.spacingH, step = l.sheet.spacingH;
    // Mirrored, x becomes span - x: the number, its middle 1.5 steps before
    // the first bubble (or after the last), falls on the last (first) bubble
    // of its twin column, and the other bubbles midway between two. The rows
    // mirrored top to bottom lie midway between rows too.
    const double middle = c.numbersAfterRow ? (span - 5.5 * step) / 2 : (span - 2.5 * step) / 2;
    const double period = 10 * step;
    for (int q = 0; q < kQuestions; ++q) {
        const int column = q / 25, row = q % 25;
        addBlock(l, q + 1, QStringLiteral("QUESTION"), int(std::lround(middle + (column - 1) * period)),
                 667 + 90 * row, 5, 1, BlockType::General);
    }
    addBlock(l, 201, QStringLiteral("Info"), int(std::lround(middle + period)), 100, 8, 10,
             BlockType::Numeric);
    return l;
}

SheetDrawing designDrawing(const DesignCase& c, const TestLayout& layout, const RandomAnswers& answers,
                           std::mt19937& rng, unsigned seed)
{
    SheetDrawing d;
    d.layout = layout;
    d.dpi = c.scan == Scan::Grey300 ? 300 : 200;
    d.squareBubbles = c.shape == BubbleShape::Square;
    // Thin light outlines, as such forms print them: at the working
    // resolution most of them do not show.
    d.outlineLevel = 180;
    if (c.labelHeight > 0) {
        d.labels.level = 40;
        d.labels.height = c.labelHeight;
        d.labels.strokeDots = 2.5;
    }
    d.rowNumbers.level = 0;
    d.rowNumbers.afterRow = c.numbersAfterRow;
    d.rowNumbers.gapSteps = 0.8;
    d.rowNumbers.strokeDots = 9;
    if (c.lShapedMark) {
        // The left-top mark's arm runs down and then right: an L.
        const auto geometry = pageGeometryFromSheet(layout.sheet);
        const double w = geometry->indexWidth * 3.0, h = geometry->indexHeight * 3.0;
        d.patches.push_back({-w / 2, h / 2, w / 2, 2.5 * h});
        d.patches.push_back({-w / 2, 1.5 * h, 2.5 * w, 2.5 * h});
    }
    // A hand with a pencil: dark, but the paper's grain shows through.
    for (const auto& [block, column, row] : filledBubbles(answers)) {
        PencilMark m{block, column, row, greyOfInk(between(rng, 0.72, 0.9)), 1.0};
        m.speckle = between(rng, c.speckleLow, c.speckleHigh);
        m.speckleDots = 6;
        d.marks.push_back(m);
    }
    d.scan.rotationDeg = (int(rng() % 9) - 4) / 10.0;
    d.scan.shiftXmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.shiftYmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.background = 240 + int(rng() % 12);
    d.scan.noiseSigma = 4;
    d.scan.blurDots = 1.0;
    d.scan.seed = seed;
    return d;
}

void mirror(int width, int height, int channels, std::uint8_t* pixels, Way way)
{
    const size_t rowBytes = size_t(width) * size_t(channels);
    if (way == Way::MirroredLeftRight) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + size_t(y) * rowBytes;
            for (int x = 0; x < width / 2; ++x)
                std::swap_ranges(row + size_t(x) * size_t(channels), row + size_t(x + 1) * size_t(channels),
                                 row + size_t(width - 1 - x) * size_t(channels));
        }
    } else if (way == Way::MirroredTopBottom) {
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(pixels + size_t(y) * rowBytes, pixels + size_t(y + 1) * rowBytes,
                             pixels + size_t(height - 1 - y) * rowBytes);
    }
}

bool writeDesignPage(const DesignCase& c, const SheetDrawing& d, const QString& path)
{
    if (c.scan == Scan::Colour200) {
        // The bubbles in a drop-out red; their letters, the numbers and the
        // marks in black; the pencil grey.
        ColourPage page = drawInkedSheet(d, InkLayer{QColor(235, 60, 70), {}}, InkLayer{});
        mirror(page.width, page.height, 3, page.rgb.data(), c.way);
        return saveColourJpeg(page, path, d.dpi);
    }
    GreyImage grey = drawSheet(d);
    mirror(grey.width, grey.height, 1, grey.pixels.data(), c.way);
    return saveGreyJpeg(grey, path, d.dpi);
}

struct Tally
{
    int right = 0, silentlyWrong = 0, toOperator = 0;
    int setAsideAsNoSheet = 0; // a sheet as printed set aside as mirrored, turned or no sheet of the layout
    QStringList notes;
};

Tally readDesignRow(const DesignCase& c, const std::vector<GeneratedSheetFile>& files,
                    const TestLayout& layout, const ReadingTemplate& tmpl, int probableSort)
{
    ReadingSettings settings;
    applySkipThreshold(settings, QStringLiteral("0,15"));
    settings.probableSort = probableSort;
    settings.maximumSkew = 40;
    const SheetFolderReading folder = folderReading(layout, tmpl, settings, kTest);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    Tally t;
    const QString mirroredText = QStringLiteral("SKEWED / ROTATED FILE SKIPPED [%1]");
    for (const GeneratedSheetFile& file : files) {
        const std::optional<SheetReadResult> read =
            readAsTheBatchDoes(reader, folder, file.path, file.candidate);
        if (!read) continue;
        const QString said =
            QStringLiteral("sheet %1: %2 %3").arg(file.number).arg(read->issueCode).arg(read->issueText);
        if (c.way != Way::AsPrinted) {
            if (read->issueCode == 0) {
                ++t.silentlyWrong;
                t.notes << QStringLiteral("sheet %1 stored").arg(file.number);
            } else if (read->issueCode == IssueCode::Skewed &&
                       read->issueText == mirroredText.arg(file.path)) {
                ++t.right;
            } else {
                ++t.toOperator;
                t.notes << said;
            }
            continue;
        }
        if (read->issueCode != 0) {
            ++t.toOperator;
            if (read->issueCode == IssueCode::Skewed || read->issueCode == IssueCode::NoIndexMarks)
                ++t.setAsideAsNoSheet;
            t.notes << said << read->logLines.join(QLatin1Char('\n'));
            continue;
        }
        bool right = true;
        for (const BlockValue& v : read->values) {
            const auto want = file.expected.find(v.blockId);
            if (want == file.expected.end() || v.value == want->second) continue;
            right = false;
            t.notes << QStringLiteral("sheet %1 block %2: \"%3\" for \"%4\"")
                           .arg(file.number)
                           .arg(v.blockId, v.value, want->second);
        }
        right ? ++t.right : ++t.silentlyWrong;
    }
    return t;
}

} // namespace

TEST(OtherDesigns, SheetsOfOtherDesignsReadAsTheyLieAndAreSetAsideMirrored)
{
    constexpr BubbleShape circle = BubbleShape::Circle, oval = BubbleShape::Oval,
                          square = BubbleShape::Square;
    constexpr Paper letter = Paper::Letter, a4 = Paper::A4;
    constexpr Scan grey = Scan::Grey300, colour = Scan::Colour200;
    const DesignCase cases[] = {
        {"letter-circles-large-letters-numbers-before-l-mark-grey", circle, letter, grey, 0.5, false, true},
        {"letter-circles-large-letters-numbers-before-square-mark-grey", circle, letter, grey, 0.5, false,
         false},
        {"letter-circles-small-letters-numbers-after-grey", circle, letter, grey, 0.3, true, true},
        {"a4-ovals-small-letters-numbers-before-colour", oval, a4, colour, 0.3, false, true},
        {"a4-squares-large-letters-numbers-after-grey", square, a4, grey, 0.5, true, false},
        {"letter-squares-no-letters-numbers-before-colour", square, letter, colour, 0, false, true},
        {"letter-circles-large-letters-numbers-before-l-mark-grey-mirrored", circle, letter, grey, 0.5, false,
         true, Way::MirroredLeftRight},
        {"letter-circles-small-letters-numbers-after-grey-mirrored", circle, letter, grey, 0.3, true, true,
         Way::MirroredLeftRight},
        {"a4-ovals-small-letters-numbers-before-colour-mirrored", oval, a4, colour, 0.3, false, true,
         Way::MirroredLeftRight},
        {"a4-squares-large-letters-numbers-after-grey-mirrored-top-bottom", square, a4, grey, 0.5, true,
         false, Way::MirroredTopBottom},
        {"letter-squares-no-letters-numbers-before-colour-mirrored", square, letter, colour, 0, false, true,
         Way::MirroredLeftRight},
        // A rougher paper: up to nearly half of a fill left as paper.
        {"letter-circles-large-letters-numbers-before-l-mark-grey-heavier-speckle", circle, letter, grey, 0.5,
         false, true, Way::AsPrinted, 0.25, 0.45},
        {"letter-circles-small-letters-numbers-after-grey-heavier-speckle", circle, letter, grey, 0.3, true,
         true, Way::AsPrinted, 0.25, 0.45},
        // Fills of 26 to 29 % black, under setting 5's share: doubts.
        {"letter-squares-no-letters-numbers-before-colour-heavier-speckle", square, letter, colour, 0, false,
         true, Way::AsPrinted, 0.25, 0.45, false},
        // One sheet's candidate number holds a doubted digit: 305.
        {"a4-squares-large-letters-numbers-after-grey-heavier-speckle", square, a4, grey, 0.5, true, false,
         Way::AsPrinted, 0.25, 0.45, false},
        // Small black digits in drop-out circles packed a few pixels apart
        // in the candidate number: a digit's top and the next row's faint
        // outline look like a row a gap lower (one sheet set aside as
        // skewed, its rows taken off their print).
        {"letter-circles-small-letters-numbers-after-colour-heavier-speckle", circle, letter, colour, 0.3,
         true, true, Way::AsPrinted, 0.25, 0.45},
        // Grainy pencil in ovals without letters: every fill a mark.
        {"a4-ovals-no-letters-numbers-before-grey-heavier-speckle", oval, a4, grey, 0, false, true,
         Way::AsPrinted, 0.25, 0.45},
    };
    unsigned seed = 12600;
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++seed;
        const TestLayout layout = designLayout(c);
        auto tmpl = templateOfLayout(layout);
        ASSERT_TRUE(tmpl.ok());
        QTemporaryDir folder;
        std::mt19937 rng(seed);
        std::vector<GeneratedSheetFile> files;
        for (int i = 0; i < 3; ++i) {
            const RandomAnswers answers = randomAnswers(rng, kQuestions, kTest);
            const QString path =
                folder.filePath(QStringLiteral("%1-%2.jpg").arg(QString::fromLatin1(c.name)).arg(i));
            const SheetDrawing d = designDrawing(c, layout, answers, rng, seed * 10 + unsigned(i));
            ASSERT_TRUE(writeDesignPage(c, d, path));
            auto expected = expectedValues(answers);
            expected.erase(QStringLiteral("Info1")); // the design has no test number
            files.push_back({i, path, answers.candidate, expected});
        }
        for (const int probableSort : {0, 3}) {
            const Tally t = readDesignRow(c, files, layout, *tmpl, probableSort);
            const std::string said =
                "64 = " + std::to_string(probableSort) + ": right " + std::to_string(t.right) +
                ", silent wrong " + std::to_string(t.silentlyWrong) + ", operator " +
                std::to_string(t.toOperator) + "\n" + t.notes.join(QLatin1Char('\n')).toStdString();
            if (qEnvironmentVariableIsSet("VENDREL_MARK_DOUBTS_REPORT"))
                std::printf("%-66s 64=%d: right %d silent wrong %d operator %d\n", c.name, probableSort,
                            t.right, t.silentlyWrong, t.toOperator);
            if (c.way != Way::AsPrinted) {
                EXPECT_EQ(t.right, 3) << said; // every mirrored page set aside as mirrored
                continue;
            }
            // A sheet that reads as it lies is never set aside for the page,
            // and with doubtful sheets set aside none is stored wrong. The
            // lightest pencil (four tenths of the fill left as paper) may be
            // a doubt: blank at 64 = 0, to the operator at 64 = 3.
            EXPECT_EQ(t.setAsideAsNoSheet, 0) << said;
            if (probableSort == 3) {
                EXPECT_EQ(t.silentlyWrong, 0) << said;
            }
            if (c.everyFillFirm) {
                EXPECT_EQ(t.right, 3) << said;
            }
        }
    }
}
