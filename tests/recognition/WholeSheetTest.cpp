// A page is read only when it is one sheet of the layout the way it was
// printed: its bubble rows where its corner marks put them. A page printed
// two to a side (both copies turned and shrunk, their outermost marks close
// to the layout's rectangle), a sheet of another layout, a picture mirrored
// by a tool or a split that lost its orientation: each has four marks that
// fit, and each would store answers the candidate never gave. Each row draws
// three such pages with its own seed, writes them as the scanner would and
// reads them as the batch does, with setting 64 at 0 and at 3: the page is
// set aside with the text the row names, or (the rows of sheets that are
// what they should be) read right.

#include "MarkDegradations.h"
#include "PageDegradations.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ImageWriter.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
constexpr int kTest = 7;

// How a page comes to the reader.
enum class PageKind
{
    OneSheet,          // the sheet itself
    TwoUp,             // two copies at 70.7 %, each turned a quarter, on one paper
    OtherLayout,       // a sheet of another layout with the same corner marks
    MirroredLeftRight, // the picture mirrored across
    MirroredUpDown,    // the picture mirrored top to bottom
};

enum class FileKind
{
    GreyJpeg,
    DropOutColourJpeg, // the print in magenta, scanned in colour
    G4Tiff,
};

struct WholeSheetCase
{
    const char* name;
    PageKind page;
    FileKind file = FileKind::GreyJpeg;
    int dpi = 200;
    int autoId = 0;        // setting 39
    int expectedCode = 0;  // 0: read right
    const char* line = ""; // the text's line after the file's name
};

const char* const kNotTheLayout = "UNREADABLE FILE INDEX [%1]\r[THE LAYOUT'S BUBBLE ROWS ARE NOT WHERE ITS "
                                  "INDEX MARKS PUT THEM: NOT ONE SHEET OF THE LAYOUT]";
const char* const kMirrored = "SKEWED / ROTATED FILE SKIPPED [%1]";

// A school's own layout: the answers and the candidate number, no test
// number (which would stop many a page for the wrong reason).
TestLayout schoolLayout()
{
    TestLayout l = answerSheetLayout(kQuestions);
    l.blocks.erase(std::remove_if(l.blocks.begin(), l.blocks.end(),
                                  [](const BlockRow& b) { return b.name == QLatin1String("Info1"); }),
                   l.blocks.end());
    return l;
}

// The same answers on a layout of another grid (its bubbles half a step
// across and down from the school's) with the same corner marks.
TestLayout otherLayout()
{
    TestLayout l = answerSheetLayout(0);
    l.blocks.clear();
    const auto block = [&](int id, const char* name, int col, int row, int hor, int ver, int type) {
        addBlock(l, id, QString::fromLatin1(name), int((col + 1.5) * l.sheet.spacingH),
                 int((row + 1.5) * l.sheet.spacingV), hor, ver, type);
    };
    for (int q = 0; q < kQuestions; ++q)
        block(q + 1, "QUESTION", 2 + 9 * (q / 30), 14 + q % 30 + (q % 30) / 5, 5, 1, BlockType::General);
    block(201, "Info", 3, 1, 8, 10, BlockType::Numeric);
    return l;
}

// The page's answers on `layout`, drawn as a pencil hand fills them.
SheetDrawing filledSheet(const TestLayout& layout, const RandomAnswers& answers, int dpi, std::mt19937& rng,
                         unsigned seed)
{
    SheetDrawing d;
    d.layout = layout;
    d.dpi = dpi;
    for (const auto& [block, column, row] : filledBubbles(answers))
        d.marks.push_back({block, column, row, greyOfInk(between(rng, 0.85, 1.0)), 1.0});
    d.scan.rotationDeg = (int(rng() % 9) - 4) / 10.0;
    d.scan.shiftXmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.shiftYmm = (int(rng() % 21) - 10) / 10.0;
    d.scan.background = 245 + int(rng() % 9);
    d.scan.noiseSigma = 5;
    d.scan.blurDots = 1.2;
    d.scan.seed = seed;
    return d;
}

// Two copies of the sheet printed at 70.7 % on one paper of the same size,
// each turned a quarter clockwise, one above the other, as a printer's
// "2 pages per sheet" lays them out; scanned at `dpi`.
GreyImage twoUp(SheetDrawing d)
{
    const int dpi = d.dpi;
    const double paperW = d.layout.paperWidth * dpi / 300, paperH = d.layout.paperHeight * dpi / 300;
    d.dpi = int(std::lround(dpi * 0.7071));
    const GreyImage copy = drawSheet(d);
    GreyImage page;
    page.width = int(std::lround(paperW));
    page.height = int(std::lround(paperH));
    page.dpi = dpi;
    page.pixels.assign(size_t(page.width) * size_t(page.height), std::uint8_t(d.scan.background));
    // Turned a quarter clockwise, the copy is copy.height wide and copy.width high.
    const int left = std::max(0, (page.width - copy.height) / 2);
    for (const int top : {0, std::max(0, page.height - copy.width)})
        for (int y = 0; y < copy.width && top + y < page.height; ++y)
            for (int x = 0; x < copy.height && left + x < page.width; ++x)
                page.row(top + y)[left + x] = copy.row(copy.height - 1 - x)[y];
    return page;
}

GreyImage mirrored(GreyImage page, bool leftRight)
{
    if (leftRight)
        for (int y = 0; y < page.height; ++y)
            std::reverse(page.row(y), page.row(y) + page.width);
    else
        for (int y = 0; y < page.height / 2; ++y)
            std::swap_ranges(page.row(y), page.row(y) + page.width, page.row(page.height - 1 - y));
    return page;
}

// Draws one page of the row and writes it to `path`.
bool writePage(const WholeSheetCase& c, const TestLayout& layout, const RandomAnswers& answers,
               std::mt19937& rng, unsigned seed, const QString& path)
{
    const TestLayout drawn = c.page == PageKind::OtherLayout ? otherLayout() : layout;
    SheetDrawing d = filledSheet(drawn, answers, c.dpi, rng, seed);
    GreyImage grey;
    switch (c.page) {
    case PageKind::TwoUp:
        grey = twoUp(d);
        break;
    case PageKind::MirroredLeftRight:
    case PageKind::MirroredUpDown:
        grey = mirrored(drawSheet(d), c.page == PageKind::MirroredLeftRight);
        break;
    case PageKind::OneSheet:
    case PageKind::OtherLayout:
        if (c.file == FileKind::DropOutColourJpeg) {
            InkLayer print{QColor(255, 0, 255), {}};
            InkLayer pen{QColor(35, 60, 165), {}};
            return saveColourJpeg(drawInkedSheet(d, print, pen), path, c.dpi);
        }
        grey = drawSheet(d);
        break;
    }
    grey.dpi = c.dpi;
    if (c.file == FileKind::G4Tiff) return saveG4Tiff(thresholdImage(grey), path).ok();
    return saveGreyJpeg(grey, path, c.dpi);
}

struct Tally
{
    int right = 0, silentlyWrong = 0, toOperator = 0;
    QStringList notes;
};

Tally readRow(const WholeSheetCase& c, const std::vector<GeneratedSheetFile>& files, const TestLayout& layout,
              const ReadingTemplate& tmpl, int probableSort)
{
    ReadingSettings settings;
    applySkipThreshold(settings, QStringLiteral("0,15"));
    settings.probableSort = probableSort;
    settings.autoId = c.autoId;
    settings.maximumSkew = 40;
    const SheetFolderReading folder = folderReading(layout, tmpl, settings, kTest);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    Tally t;
    for (const GeneratedSheetFile& file : files) {
        const std::optional<SheetReadResult> read =
            readAsTheBatchDoes(reader, folder, file.path, file.candidate);
        if (!read) continue;
        const QString name = QFileInfo(file.path).filePath();
        if (c.expectedCode != 0) {
            const QString text =
                QString::fromLatin1(c.expectedCode == IssueCode::Skewed ? kMirrored : kNotTheLayout)
                    .arg(file.path);
            if (read->issueCode == 0) {
                ++t.silentlyWrong;
                t.notes << QStringLiteral("sheet %1 stored").arg(file.number);
            } else if (read->issueCode == c.expectedCode && read->issueText == text) {
                ++t.right;
            } else {
                ++t.toOperator;
                t.notes << QStringLiteral("sheet %1: %2 %3")
                               .arg(file.number)
                               .arg(read->issueCode)
                               .arg(read->issueText);
            }
            continue;
        }
        if (read->issueCode != 0) {
            ++t.toOperator;
            t.notes << QStringLiteral("sheet %1: %2 %3")
                           .arg(file.number)
                           .arg(read->issueCode)
                           .arg(read->issueText);
            continue;
        }
        bool right = true;
        for (const BlockValue& v : read->values) {
            const QString want =
                v.blockId == QLatin1String("Info") && c.autoId ? QString() : file.expected.at(v.blockId);
            if (v.value == want) continue;
            right = false;
            t.notes << QStringLiteral("sheet %1 block %2: \"%3\" for \"%4\"")
                           .arg(file.number)
                           .arg(v.blockId, v.value, want);
        }
        right ? ++t.right : ++t.silentlyWrong;
    }
    return t;
}

} // namespace

TEST(WholeSheet, APageThatIsNotOneSheetOfTheLayoutIsSetAsideWithWhatItIs)
{
    const WholeSheetCase cases[] = {
        {"one-sheet-grey-200dpi", PageKind::OneSheet},
        {"one-sheet-g4-300dpi", PageKind::OneSheet, FileKind::G4Tiff, 300},
        {"one-sheet-drop-out-print-colour-scan", PageKind::OneSheet, FileKind::DropOutColourJpeg},
        {"two-up-auto-id", PageKind::TwoUp, FileKind::GreyJpeg, 200, 1, IssueCode::NoIndexMarks},
        {"two-up", PageKind::TwoUp, FileKind::GreyJpeg, 200, 0, IssueCode::NoIndexMarks},
        {"two-up-300dpi-auto-id", PageKind::TwoUp, FileKind::GreyJpeg, 300, 1, IssueCode::NoIndexMarks},
        {"two-up-g4-auto-id", PageKind::TwoUp, FileKind::G4Tiff, 200, 1, IssueCode::NoIndexMarks},
        {"other-layout-auto-id", PageKind::OtherLayout, FileKind::GreyJpeg, 200, 1, IssueCode::NoIndexMarks},
        {"mirrored-left-right", PageKind::MirroredLeftRight, FileKind::GreyJpeg, 200, 0, IssueCode::Skewed},
        {"mirrored-left-right-auto-id", PageKind::MirroredLeftRight, FileKind::GreyJpeg, 200, 1,
         IssueCode::Skewed},
        {"mirrored-left-right-g4", PageKind::MirroredLeftRight, FileKind::G4Tiff, 300, 1, IssueCode::Skewed},
        {"mirrored-top-bottom", PageKind::MirroredUpDown, FileKind::GreyJpeg, 200, 1, IssueCode::Skewed},
    };
    const TestLayout layout = schoolLayout();
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    unsigned seed = 11700;
    for (const WholeSheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++seed;
        QTemporaryDir folder;
        std::mt19937 rng(seed);
        std::vector<GeneratedSheetFile> files;
        for (int i = 0; i < 3; ++i) {
            const RandomAnswers answers = randomAnswers(rng, kQuestions, kTest);
            const QString path = folder.filePath(QStringLiteral("%1-%2.%3")
                                                     .arg(QString::fromLatin1(c.name))
                                                     .arg(i)
                                                     .arg(c.file == FileKind::G4Tiff ? "tif" : "jpg"));
            ASSERT_TRUE(writePage(c, layout, answers, rng, seed * 10 + unsigned(i), path));
            files.push_back({i, path, answers.candidate, expectedValues(answers)});
        }
        for (const int probableSort : {0, 3}) {
            const Tally t = readRow(c, files, layout, *tmpl, probableSort);
            EXPECT_EQ(t.right, 3) << "64 = " << probableSort << ": right " << t.right << ", silent wrong "
                                  << t.silentlyWrong << ", operator " << t.toOperator << "\n"
                                  << t.notes.join(QLatin1Char('\n')).toStdString();
            if (qEnvironmentVariableIsSet("VENDREL_MARK_DOUBTS_REPORT"))
                std::printf("%-40s 64=%d: right %d silent wrong %d operator %d\n", c.name, probableSort,
                            t.right, t.silentlyWrong, t.toOperator);
        }
    }
}
