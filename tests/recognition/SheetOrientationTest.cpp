// Sheets the index marks alone cannot place: fed upside down, or with a
// corner mark cut off and a filled bubble near it. Each row draws the sheet,
// writes it as the scanner would where the row says so, and states what the
// reader must make of it; nothing may be stored as read with wrong values.

#include "recognition/ReadingSettings.h"
#include "recognition/SheetOrientation.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "recognition/SheetReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

const char* const kCandidate = "20260413";
const char* const kTest = "07";

// Random answers (0 blank), the candidate and the test, with what the
// reader must give back for them.
std::vector<PencilMark> fillSheet(int questions, unsigned seed, bool header,
                                  std::map<QString, QString>& expected)
{
    std::mt19937 rng(seed);
    std::vector<PencilMark> marks;
    for (int q = 1; q <= questions; ++q) {
        const int option = int(rng() % 6);
        if (option > 0) marks.push_back({q, option, 1, 30, 1.0});
        expected[QString::number(q)] = option ? QString(QChar('A' + option - 1)) : QString();
    }
    expected[QStringLiteral("Info")] = header ? QString::fromLatin1(kCandidate) : QString();
    expected[QStringLiteral("Info1")] = header ? QStringLiteral("7") : QString(); // leading zero dropped
    if (!header) return marks;
    auto digits = [&](int block, const char* text) {
        for (int c = 0; text[c]; ++c) {
            const int d = text[c] - '0';
            marks.push_back({block, c + 1, d == 0 ? 10 : d, 30, 1.0});
        }
    };
    digits(201, kCandidate);
    digits(202, kTest);
    return marks;
}

ReadingSettings readingSettings(int maximumSkew)
{
    ReadingSettings s;
    s.dpi = 100;
    applySkipThreshold(s, QStringLiteral("0,15"));
    s.probableSort = 1;
    s.multipleSort = 1;
    s.maximumSkew = maximumSkew;
    return s;
}

// An operator who accepts whatever is shown.
class AcceptingOperator : public OperatorPrompt
{
public:
    PromptAnswer alert(const AlertRequest&, SheetRaster&) override
    {
        ++alerts;
        return PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
    int alerts = 0;
};

enum class Format
{
    Memory, // thresholded in memory at 100 dpi
    Jpeg,   // 300-dpi grey JPEG through the image layer
    G4      // 300-dpi CCITT G4 TIFF through the image layer
};

const char* formatName(Format f)
{
    return f == Format::Memory ? "memory" : f == Format::Jpeg ? "jpeg" : "g4";
}

// The working image of a drawing in the given format.
SheetRaster workingImage(SheetDrawing d, Format format, const QTemporaryDir& dir, const QString& name)
{
    if (format == Format::Memory) {
        d.dpi = 100;
        return thresholdImage(drawSheet(d));
    }
    d.dpi = 300;
    const GreyImage grey = drawSheet(d);
    const QString path = dir.filePath(name + (format == Format::Jpeg ? ".jpg" : ".tif"));
    if (format == Format::Jpeg) {
        JpegSaveOptions jo;
        jo.quality = 80;
        jo.dpi = 300;
        EXPECT_TRUE(saveJpeg(grey, path, jo).ok());
    } else {
        EXPECT_TRUE(saveG4Tiff(thresholdImage(grey), path).ok());
    }
    SheetLoadOptions load;
    load.workingDpi = 100;
    auto sheet = loadSheetImage(path, load);
    EXPECT_TRUE(sheet.ok());
    return sheet.ok() ? std::move(sheet->raster) : SheetRaster{};
}

// Twenty questions, each of whose bubbles, turned by 180 degrees about the
// marks' centre, lands on a bubble of another: nothing in the print or the
// places of the marks tells such a sheet's way round.
TestLayout symmetricLayout()
{
    TestLayout l = answerSheetLayout(0);
    l.blocks.clear();
    auto question = [&](int id, int col, int row) {
        addBlock(l, id, QStringLiteral("QUESTION"), int((col + 1) * l.sheet.spacingH),
                 int((row + 1) * l.sheet.spacingV), 5, 1, BlockType::General);
    };
    for (int q = 0; q < 10; ++q) {
        question(q + 1, 2, 14 + q);
        question(q + 11, 37 - 2, 77 - 14 - q);
    }
    // The form number is written, not marked: a character field.
    addBlock(l, 201, QStringLiteral("Info"), 150, 80, 600, 120, BlockType::Ocr);
    return l;
}

// Answers on the symmetric layout that read the same either way round: each
// question of the first column and its turned twin in the second (options
// in reverse order) carry the same answer, and the twins of C are C.
std::vector<PencilMark> fillMirrored(std::map<QString, QString>& expected)
{
    std::vector<PencilMark> marks;
    for (int q = 1; q <= 10; ++q) {
        const int option = 1 + (q * 2) % 5;
        marks.push_back({q, option, 1, 30, 1.0});
        marks.push_back({q + 10, 6 - option, 1, 30, 1.0});
        expected[QString::number(q)] = QString(QChar('A' + option - 1));
        expected[QString::number(q + 10)] = QString(QChar('A' + 5 - option));
    }
    expected[QStringLiteral("Info")] = QString();
    return marks;
}

// A form like the built-in layout 231: 50 questions of 4 options in two
// columns, the form number in an 8-column numeric block and a 2-column one
// beside it at the foot. Its grid is close to its own turn: turned, the
// number blocks lie over the first answers and many answers over answers.
TestLayout numberedFormLayout()
{
    TestLayout l;
    l.sheet.sheetId = 7231;
    l.sheet.sheetName = QStringLiteral("Numbered form");
    l.sheet.bubbleWidth = 70;
    l.sheet.bubbleHeight = 70;
    l.sheet.gridColumns = 14;
    l.sheet.gridRows = 52;
    l.sheet.spacingH = 150;
    l.sheet.spacingV = 60;
    l.sheet.sheetDpi = QStringLiteral("10,10,10,10;7,7;1");
    const QString question = QStringLiteral("QUESTION");
    for (int q = 0; q < 24; ++q)
        addBlock(l, q + 1, question, 234, 510 + 63 * q, 4, 1, BlockType::General);
    addBlock(l, 25, question, 231, 2019, 4, 1, BlockType::General);
    for (int q = 0; q < 25; ++q)
        addBlock(l, q + 26, question, 984, 510 + 63 * q, 4, 1, BlockType::General);
    addBlock(l, 51, QStringLiteral("Info"), 684, 2538, 8, 10, BlockType::Numeric);
    addBlock(l, 52, QStringLiteral("Info1"), 234, 2538, 2, 10, BlockType::Numeric);
    return l;
}

// Form `index` filled as the batch of numbered forms fills it: the number
// 4700 + index right-aligned in "Info", "Info1" blank, and every question
// answered but each fifth.
std::vector<PencilMark> fillNumberedForm(int index, std::map<QString, QString>& expected)
{
    std::vector<PencilMark> marks;
    const QString number = QString::number(4700 + index);
    for (int c = 0; c < number.size(); ++c) {
        const int digit = number.at(c).digitValue();
        marks.push_back({51, 8 - int(number.size()) + c + 1, digit == 0 ? 10 : digit, 30, 1.0});
    }
    expected[QStringLiteral("Info")] = number;
    expected[QStringLiteral("Info1")] = QString();
    for (int q = 1; q <= 50; ++q) {
        const bool answered = (q + index) % 5 != 0;
        const int option = (q + index) % 4;
        if (answered) marks.push_back({q, option + 1, 1, 30, 1.0});
        expected[QString::number(q)] = answered ? QString(QChar('A' + option)) : QString();
    }
    return marks;
}

// The numbered form with a one-digit form number and one answer: too few
// marks for any cue to tell clearly.
std::vector<PencilMark> fillSparseNumberedForm(std::map<QString, QString>& expected)
{
    for (int q = 1; q <= 50; ++q)
        expected[QString::number(q)] = QString();
    expected[QStringLiteral("1")] = QStringLiteral("A");
    expected[QStringLiteral("Info")] = QStringLiteral("1");
    expected[QStringLiteral("Info1")] = QString();
    return {{51, 8, 1, 30, 1.0}, {1, 1, 1, 30, 1.0}};
}

} // namespace

TEST(SheetOrientation, UpsideDownSheetsReadTheRightWayRoundOrAreSetAside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    enum class Form
    {
        Answers,   // the generated answer sheet of `size` questions
        Symmetric, // the symmetric layout
        Mirrored,  // the symmetric layout, answered alike both ways round
        Numbered,  // the numbered form of index `size`
        Sparse     // the numbered form with two marks
    };
    struct Case
    {
        const char* name;
        Form form;
        int size;
        double rotation, shiftX, shiftY;
        bool outlinesPrinted; // false: bubbles printed in a colour the scanner drops
        bool headerFilled;
        int expectedCode; // 0: read right, the right way round
        bool turned;
    } cases[] = {
        {"upright-60", Form::Answers, 60, 0.8, 1, -1, true, true, 0, false},
        {"upright-200", Form::Answers, 200, -1.1, -1.5, 2, true, true, 0, false},
        {"turned-60", Form::Answers, 60, 180.7, 2, 1, true, true, 0, true},
        {"turned-200", Form::Answers, 200, 179.0, -1, -2, true, true, 0, true},
        {"turned-200-blank-header", Form::Answers, 200, 180.5, 0, 0, true, false, 0, true},
        // Without printed outlines the marks and the header blocks tell.
        {"dropout-upright-200", Form::Answers, 200, 0.5, 1, 1, false, true, 0, false},
        {"dropout-turned-200", Form::Answers, 200, 180.9, -2, 1, false, true, 0, true},
        {"dropout-turned-60", Form::Answers, 60, 179.4, 1, 2, false, true, 0, true},
        // Neither outlines nor header: the answer marks tell.
        {"dropout-turned-blank-header", Form::Answers, 200, 180.3, 0, 0, false, false, 0, true},
        {"dropout-upright-blank-header", Form::Answers, 200, 0.3, 0, 0, false, false, 0, false},
        // Outlines too thin to survive the working resolution: turned, the
        // number blocks of these two show more columns of one mark (the
        // answers') than the short form number upright; the answers' marks
        // must win.
        {"numbered-436-upright", Form::Numbered, 436, 0.2, 0, 0, false, true, 0, false},
        {"numbered-441-upright", Form::Numbered, 441, -0.3, 1, 0, false, true, 0, false},
        {"numbered-436-turned", Form::Numbered, 436, 180.2, 0, 1, false, true, 0, true},
        {"numbered-445-outlined-upright", Form::Numbered, 445, 0.4, 0, 0, true, true, 0, false},
        // Nothing tells the way round, but the sheet reads the same both
        // ways: read as it lies, which is right.
        {"mirrored-upright", Form::Mirrored, 0, -0.5, 0, 1, true, false, 0, false},
        {"mirrored-turned", Form::Mirrored, 0, 180.4, 1, 0, false, false, 0, false},
        // Nothing on the sheet tells its way round: set aside either way.
        {"symmetric-upright", Form::Symmetric, 0, 0.6, 1, 0, true, false, IssueCode::Skewed, false},
        {"symmetric-turned", Form::Symmetric, 0, 180.6, 1, 0, true, false, IssueCode::Skewed, false},
        {"symmetric-dropout-turned", Form::Symmetric, 0, 179.6, 0, 1, false, false, IssueCode::Skewed, false},
        // Two marks: upright they sit on places both, turned on one at most.
        // Upright is read; turned is doubtful.
        {"sparse-upright", Form::Sparse, 0, 0.3, 0, 0, false, true, 0, false},
        {"sparse-turned", Form::Sparse, 0, 180.3, 0, 0, false, true, IssueCode::Skewed, false},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SheetDrawing d;
        d.layout = c.form == Form::Answers                              ? answerSheetLayout(c.size)
                   : c.form == Form::Numbered || c.form == Form::Sparse ? numberedFormLayout()
                                                                        : symmetricLayout();
        d.scan.rotationDeg = c.rotation;
        d.scan.shiftXmm = c.shiftX;
        d.scan.shiftYmm = c.shiftY;
        d.scan.background = 240;
        d.scan.noiseSigma = 5;
        d.scan.seed = ++seed;
        if (!c.outlinesPrinted) d.outlineLevel = 255;
        std::map<QString, QString> expected;
        d.marks = c.form == Form::Numbered ? fillNumberedForm(c.size, expected)
                  : c.form == Form::Sparse ? fillSparseNumberedForm(expected)
                  : c.form == Form::Mirrored
                      ? fillMirrored(expected)
                      : fillSheet(c.form == Form::Answers ? c.size : 20, seed, c.headerFilled, expected);
        auto tmpl = templateOfLayout(d.layout);
        ASSERT_TRUE(tmpl.ok()) << tmpl.error().description.toStdString();
        const std::vector<TemplateRow> rows = tmpl->rowsOfPage(d.layout.sheet.sheetId);
        for (Format format : {Format::Memory, Format::Jpeg, Format::G4}) {
            const SheetRaster image = workingImage(d, format, dir, QString::fromLatin1(c.name));
            ASSERT_FALSE(image.isNull());
            for (ReadMode mode : {ReadMode::Auto, ReadMode::Alert}) {
                SCOPED_TRACE(std::string(c.name) + " " + formatName(format) +
                             (mode == ReadMode::Auto ? " auto" : " alert"));
                const ReadingSettings s = readingSettings(40);
                const SheetReadRequest req = readRequest(s, *tmpl, mode, QString::fromLatin1(c.name));
                AcceptingOperator prompt;
                EmptyFieldReader fields;
                SheetRaster working = image;
                const SheetReadResult res = SheetReader(prompt, fields).readSheet(working, rows, req);
                ASSERT_EQ(res.issueCode, c.expectedCode) << res.issueText.toStdString();
                if (c.expectedCode != 0) {
                    EXPECT_TRUE(res.values.empty());
                    EXPECT_EQ(res.issueText, QStringLiteral("SKEWED / ROTATED FILE SKIPPED [%1]")
                                                 .arg(QString::fromLatin1(c.name)));
                    continue;
                }
                EXPECT_EQ(res.halfTurned, c.turned);
                EXPECT_EQ(prompt.alerts, 0);
                ASSERT_EQ(res.values.size(), rows.size());
                for (const BlockValue& v : res.values)
                    EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
            }
        }
    }
}

// Light pencil vanishes from the black-and-white picture; only the grey one
// shows it. A sheet answered in light pencil alone, its outlines dropped,
// must still be told by its marks, not taken as blank both ways round.
TEST(SheetOrientation, ASheetInLightPencilIsToldByItsGreyMarks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (double rotation : {0.4, 180.4}) {
        SCOPED_TRACE(rotation > 90 ? "fed upside down" : "upright");
        SheetDrawing d;
        d.layout = answerSheetLayout(200);
        d.dpi = 300;
        d.outlineLevel = 255;
        d.scan.rotationDeg = rotation;
        d.scan.background = 245;
        d.scan.noiseSigma = 4;
        d.scan.seed = 7;
        std::map<QString, QString> expected;
        d.marks = fillSheet(200, 77, true, expected);
        for (PencilMark& m : d.marks)
            m.level = 170; // about 0.3 of the way from the paper to black
        const QString path = dir.filePath(QStringLiteral("light.jpg"));
        JpegSaveOptions jo;
        jo.quality = 85;
        jo.dpi = 300;
        ASSERT_TRUE(saveJpeg(drawSheet(d), path, jo).ok());
        SheetLoadOptions load;
        load.workingDpi = 100;
        load.keepGreyCopy = true;
        auto sheet = loadSheetImage(path, load);
        ASSERT_TRUE(sheet.ok());
        auto tmpl = templateOfLayout(d.layout);
        ASSERT_TRUE(tmpl.ok());
        const ReadingSettings s = readingSettings(40);
        SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("light.jpg"));
        req.grey = &sheet->greyCopy;
        AutoModePrompt prompt;
        EmptyFieldReader fields;
        const SheetReadResult res =
            SheetReader(prompt, fields)
                .readSheet(sheet->raster, tmpl->rowsOfPage(d.layout.sheet.sheetId), req);
        ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        EXPECT_EQ(res.halfTurned, rotation > 90);
        for (const BlockValue& v : res.values)
            EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
    }
}

TEST(SheetOrientation, TurningTwiceGivesThePictureBack)
{
    SheetRaster r(5, 3);
    r.set(0, 0, SheetRaster::Black);
    r.set(4, 1, SheetRaster::Green);
    SheetRaster turned = r;
    turnHalf(turned);
    EXPECT_EQ(turned.ink(4, 2), SheetRaster::Black);
    EXPECT_EQ(turned.ink(0, 1), SheetRaster::Green);
    EXPECT_EQ(turned.ink(0, 0), SheetRaster::White);
    turnHalf(turned);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(turned.ink(x, y), r.ink(x, y));
}

namespace {

// Whites out the paper from the image's edges to a corner mark's centre
// across the mark's rows (a left or right corner) or columns, as a page
// edge cutting the mark in half leaves it.
void cutCornerInHalf(GreyImage& g, int corner, double markX, double markY, double markSize, bool acrossRows)
{
    const bool right = corner == 2 || corner == 4, bottom = corner == 3 || corner == 4;
    const int reach = int(3 * markSize);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const bool beyond = acrossRows ? (right ? x > markX : x < markX) && std::abs(y - markY) <= reach
                                           : (bottom ? y > markY : y < markY) && std::abs(x - markX) <= reach;
            if (beyond) g.row(y)[x] = 255;
        }
}

} // namespace

TEST(SheetOrientation, AFilledBubbleNeverStandsForACutOffCornerMark)
{
    // Bubbles inside each corner's search window of the generated layout:
    // the identifier block and question 1 by the left-top mark, questions
    // 151, 50 and 200 by the others. Each is the only mark of its column
    // or question, so a sheet read with the right marks reads right.
    struct Near
    {
        int corner;
        int block, column, row; // the filled bubble by that corner
    } nears[] = {{1, 201, 1, 1}, {1, 1, 1, 1}, {2, 151, 5, 1}, {3, 50, 1, 1}, {4, 200, 5, 1}};
    int n = 0;
    for (const Near& near : nears)
        for (int skew : {10, 60})
            for (int markPx : {8, 10, 12})
                for (bool acrossRows : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << "corner " << near.corner << " block " << near.block
                                                      << " skew " << skew << " mark " << markPx << "px"
                                                      << (acrossRows ? " cut sideways" : " cut lengthways"));
                    SheetDrawing d;
                    d.layout = answerSheetLayout(200);
                    d.layout.sheet.sheetDpi = QStringLiteral("10,10,10,10;%1,%1;1").arg(markPx);
                    d.dpi = 100;
                    d.scan.rotationDeg = (n % 3 - 1) * 0.2;
                    d.scan.seed = unsigned(++n);
                    std::map<QString, QString> expected;
                    d.marks = fillSheet(200, unsigned(n), true, expected);
                    std::erase_if(d.marks, [&](const PencilMark& m) {
                        return m.blockId == near.block && (near.block < 200 || m.column == near.column);
                    });
                    d.marks.push_back({near.block, near.column, near.row, 20, 1.0});
                    if (near.block < 200)
                        expected[QString::number(near.block)] = QString(QChar('A' + near.column - 1));
                    else
                        expected[QStringLiteral("Info")].replace(near.column - 1, 1,
                                                                 QString::number(near.row % 10));
                    GreyImage grey = drawSheet(d);
                    // Where the mark's centre lies on the image (turns are small).
                    const double spanW = (d.layout.sheet.gridColumns + 1) * d.layout.sheet.spacingH / 3.0;
                    const double spanH = (d.layout.sheet.gridRows + 1) * d.layout.sheet.spacingV / 3.0;
                    const bool right = near.corner == 2 || near.corner == 4;
                    const bool bottom = near.corner == 3 || near.corner == 4;
                    const double mx = d.layout.markLeft / 3.0 + (right ? spanW : 0);
                    const double my = d.layout.markTop / 3.0 + (bottom ? spanH : 0);
                    cutCornerInHalf(grey, near.corner, mx, my, markPx, acrossRows);
                    SheetRaster raster = thresholdImage(grey);

                    auto tmpl = templateOfLayout(d.layout);
                    ASSERT_TRUE(tmpl.ok());
                    const ReadingSettings s = readingSettings(skew);
                    const SheetReadRequest req =
                        readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("cut.tif"));
                    AutoModePrompt prompt;
                    EmptyFieldReader fields;
                    const SheetReadResult res =
                        SheetReader(prompt, fields).readSheet(raster, tmpl->rowsOfPage(7001), req);
                    if (res.issueCode == IssueCode::None) {
                        // Half a mark may still pass for the mark; then every value must be right.
                        for (const BlockValue& v : res.values)
                            EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
                    } else {
                        EXPECT_EQ(res.issueCode, IssueCode::NoIndexMarks) << res.issueText.toStdString();
                    }
                }
}
