// A batch with load threads hands the reader the groundwork of each sheet
// (its marks, its way round, its rows and its bubbles' judgement), worked
// out from the picture on the thread that loaded it. The read must then
// come to what it comes to alone, wherever it leaves the way the groundwork
// took: an operator who accepts the estimated marks, marks painted in by
// setting 53, a page turned, the custom index. The reading tables check
// AUTO mode on every sheet they read (readAsTheBatchDoes); these rows are
// the operator's.

#include "recognition/SheetGroundwork.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 30;
const FilledAnswerPage kPage{kQuestions, [](int q) { return (q * 3 + 1) % 6; }, "41726035", 1, 7};

// An operator who answers each alert as told and writes down every call.
class ScriptedOperator : public OperatorPrompt
{
public:
    explicit ScriptedOperator(PromptAnswer placeMarks) : m_placeMarks(placeMarks) {}
    PromptAnswer alert(const AlertRequest& request, SheetRaster&) override
    {
        calls << QStringLiteral("alert %1: %2").arg(int(request.kind)).arg(request.prompt.simplified());
        return request.kind == AlertKind::PlaceMarks ? m_placeMarks : PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest& request, std::vector<BlockValue>&) override
    {
        calls << QStringLiteral("verify: ") + request.title;
        return PromptAnswer::Accept;
    }
    void readingStarted() override { calls << QStringLiteral("start"); }
    void marksStage(int percent) override { calls << QStringLiteral("marks %1").arg(percent); }
    void rowsRead(int done, int total) override
    {
        calls << QStringLiteral("rows %1/%2").arg(done).arg(total);
    }
    QStringList calls;

private:
    PromptAnswer m_placeMarks;
};

struct DrawnPage
{
    TestLayout layout;
    GreyImage grey;
    SheetRaster raster;
};

DrawnPage drawPage(const std::function<void(SheetDrawing&)>& change, int ink = greyOfInk(0.85))
{
    SheetDrawing d;
    d.layout = answerSheetLayout(kQuestions);
    d.dpi = 100;
    d.marks = kPage.marks(ink);
    d.scan.noiseSigma = 3;
    if (change) change(d);
    DrawnPage page{d.layout, drawSheet(d), {}};
    page.raster = thresholdImage(page.grey);
    return page;
}

struct GroundworkCase
{
    const char* name;
    std::function<void(SheetDrawing&)> draw;
    std::function<void(ReadingSettings&)> settings;
    ReadMode mode = ReadMode::Auto;
    bool serverStore = false;
    bool customIndex = false;
    PromptAnswer placeMarks = PromptAnswer::Skip;
    int code = 0; // what the read comes to
};

} // namespace

TEST(SheetGroundwork, ReadsWithTheGroundworkComeToWhatTheyComeToWithout)
{
    const auto missingCorner = [](SheetDrawing& d) { d.missingCorners = {2}; };
    const auto turned = [](double degrees) {
        return [degrees](SheetDrawing& d) { d.scan.rotationDeg = degrees; };
    };
    const std::vector<GroundworkCase> cases = {
        {"upright", nullptr, nullptr},
        {"upside-down", turned(180.4), nullptr},
        // The operator takes the estimated place of the missing mark: the
        // marks differ from those the groundwork found.
        {"corner-missing-operator-accepts", missingCorner, nullptr, ReadMode::Alert, true, false,
         PromptAnswer::Accept},
        {"corner-missing-operator-skips", missingCorner, nullptr, ReadMode::Alert, true, false,
         PromptAnswer::Skip, IssueCode::NoIndexMarks},
        // Setting 53 paints the estimated marks in and searches again.
        {"corner-missing-marks-painted-in", missingCorner, [](ReadingSettings& s) { s.autoAcceptSkew = 1; },
         ReadMode::Alert, true},
        // Beyond the skew tolerance, accepted after the blocks are read.
        {"skewed-note-accepted", turned(1.2), [](ReadingSettings& s) { s.maximumSkew = 2; }, ReadMode::Alert},
        {"custom-index", nullptr, nullptr, ReadMode::Alert, false, true},
    };
    for (const GroundworkCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnPage page = drawPage(c.draw);
        auto tmpl = templateOfLayout(page.layout);
        ASSERT_TRUE(tmpl.ok());
        ReadingSettings s;
        s.dpi = 100;
        s.maximumSkew = 40;
        if (c.settings) c.settings(s);
        const std::vector<TemplateRow> rows = tmpl->rowsOfPage(page.layout.sheet.sheetId);
        SheetReadRequest req = readRequest(s, *tmpl, c.mode, QString::fromLatin1(c.name));
        req.grey = &page.grey;
        req.serverStore = c.serverStore;
        req.customIndex = c.customIndex;

        SheetRaster alone = page.raster;
        ScriptedOperator first(c.placeMarks), second(c.placeMarks);
        EmptyFieldReader fields;
        const SheetReadResult withoutGroundwork = SheetReader(first, fields).readSheet(alone, rows, req);
        const SheetGroundwork groundwork = workOutGroundwork(page.raster, rows, req);
        req.groundwork = &groundwork;
        const SheetReadResult withGroundwork = SheetReader(second, fields).readSheet(page.raster, rows, req);

        EXPECT_EQ(withoutGroundwork.issueCode, c.code) << withoutGroundwork.issueText.toStdString();
        EXPECT_EQ(readingTrace(withGroundwork).toStdString(), readingTrace(withoutGroundwork).toStdString());
        EXPECT_EQ(second.calls.join('\n').toStdString(), first.calls.join('\n').toStdString());
        EXPECT_TRUE(samePixels(page.raster, alone));
    }
}

// The read takes the judgement the groundwork brings: given another
// picture's groundwork, drawn alike but filled otherwise, it reads that
// picture's answers. (A batch gives each read its own picture's.) A
// groundwork judged at another threshold is not taken.
TEST(SheetGroundwork, TheReadTakesTheJudgementOfItsGroundworkAtItsOwnThreshold)
{
    const auto otherAnswers = [](SheetDrawing& d) {
        const FilledAnswerPage other{kQuestions, [](int q) { return (q * 2) % 6; }, "41726035", 1, 7};
        d.marks = other.marks(greyOfInk(0.85));
    };
    DrawnPage page = drawPage(nullptr);
    DrawnPage otherPage = drawPage(otherAnswers);
    auto tmpl = templateOfLayout(page.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    s.dpi = 100;
    s.maximumSkew = 40;
    const std::vector<TemplateRow> rows = tmpl->rowsOfPage(page.layout.sheet.sheetId);
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, QStringLiteral("page"));
    req.grey = &otherPage.grey;
    const SheetGroundwork ofTheOther = workOutGroundwork(otherPage.raster, rows, req);
    ASSERT_TRUE(ofTheOther.decision.has_value());

    AutoModePrompt nobody;
    EmptyFieldReader fields;
    req.grey = &page.grey;
    SheetRaster alone = page.raster;
    const SheetReadResult own = SheetReader(nobody, fields).readSheet(alone, rows, req);
    ASSERT_EQ(own.issueCode, 0) << own.issueText.toStdString();
    SheetRaster again = page.raster;
    req.groundwork = &ofTheOther;
    const SheetReadResult taken = SheetReader(nobody, fields).readSheet(again, rows, req);
    ASSERT_EQ(taken.issueCode, 0) << taken.issueText.toStdString();
    int othersAnswers = 0;
    for (const BlockValue& v : taken.values)
        othersAnswers +=
            v.blockId.toInt() >= 1 && v.blockId.toInt() <= kQuestions &&
            v.value == (((v.blockId.toInt() * 2) % 6) ? QString(QChar('A' + (v.blockId.toInt() * 2) % 6 - 1))
                                                      : QString());
    EXPECT_EQ(othersAnswers, kQuestions);

    // At another setting 5 the groundwork's judgement is none of this read's.
    ReadingSettings stricter = s;
    stricter.responseThreshold = s.responseThreshold + 20;
    req.settings = &stricter;
    SheetRaster strictAlone = page.raster, strictTaken = page.raster;
    req.groundwork = nullptr;
    const SheetReadResult strictOwn = SheetReader(nobody, fields).readSheet(strictAlone, rows, req);
    req.groundwork = &ofTheOther;
    const SheetReadResult strictWith = SheetReader(nobody, fields).readSheet(strictTaken, rows, req);
    EXPECT_EQ(readingTrace(strictWith).toStdString(), readingTrace(strictOwn).toStdString());
}
