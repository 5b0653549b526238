// The pointer over the reading window's sheet picture: margin lines and
// index-mark boxes placed by hand, the boxes read back by the reader.

#include "reading/ui/SheetPointerDrags.h"

#include "../../recognition/RecognitionTestSupport.h"
#include "recognition/ReadingSettings.h"
#include "recognition/ReadingTools.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vendrel;
using namespace vendrel::testing;

TEST(MarginLines, DragTable)
{
    struct Step
    {
        enum Kind
        {
            Press,
            Move,
            Release
        } kind;
        Qt::MouseButton button;
        double x, y;
    };
    struct Case
    {
        const char* name;
        MarginBar bar;
        int start;
        std::vector<Step> steps;
        std::optional<MarginUpdate> update; // of the last release
        Margins margins;                    // after the update, from left 10, right 12, top 50, bottom 52
    };
    const int W = 850, H = 1100;
    const Margins before{10, 12, 50, 52};
    const std::vector<Case> cases = {
        {"left dragged right",
         MarginBar::Left,
         10,
         {{Step::Press, Qt::LeftButton, 1, 5},
          {Step::Move, Qt::LeftButton, 6, 40},
          {Step::Release, Qt::LeftButton, 1.4, 0}},
         MarginUpdate{15, 0, 0, 0},
         {15, 12, 50, 52}},
        {"right bar",
         MarginBar::Right,
         838,
         {{Step::Press, Qt::LeftButton, 0, 0}, {Step::Release, Qt::LeftButton, -8, 0}},
         MarginUpdate{0, 830, 0, 0},
         {10, 20, 50, 52}},
        {"top bar, y axis only",
         MarginBar::Top,
         50,
         {{Step::Press, Qt::LeftButton, 30, 1},
          {Step::Move, Qt::LeftButton, 99, 21},
          {Step::Release, Qt::LeftButton, 0, 1}},
         MarginUpdate{0, 0, 70, 0},
         {10, 12, 70, 52}},
        {"bottom bar",
         MarginBar::Bottom,
         1048,
         {{Step::Press, Qt::LeftButton, 0, 0}, {Step::Release, Qt::LeftButton, 0, -20}},
         MarginUpdate{0, 0, 0, 1028},
         {10, 12, 50, 72}},
        {"right button does nothing",
         MarginBar::Left,
         10,
         {{Step::Press, Qt::RightButton, 0, 0},
          {Step::Move, Qt::RightButton, 30, 0},
          {Step::Release, Qt::RightButton, 30, 0}},
         std::nullopt,
         before},
        {"click without moving stores the margin again",
         MarginBar::Left,
         10,
         {{Step::Press, Qt::LeftButton, 1, 1}, {Step::Release, Qt::LeftButton, 1, 1}},
         MarginUpdate{10, 0, 0, 0},
         before},
        {"left past the edge becomes 1",
         MarginBar::Left,
         10,
         {{Step::Press, Qt::LeftButton, 0, 0}, {Step::Release, Qt::LeftButton, -30, 0}},
         MarginUpdate{-20, 0, 0, 0},
         {1, 12, 50, 52}},
        {"left let go at 0 changes nothing",
         MarginBar::Left,
         10,
         {{Step::Press, Qt::LeftButton, 0, 0}, {Step::Release, Qt::LeftButton, -10, 0}},
         MarginUpdate{0, 0, 0, 0},
         before},
        {"right let go left of the picture changes nothing",
         MarginBar::Right,
         838,
         {{Step::Press, Qt::LeftButton, 0, 0}, {Step::Release, Qt::LeftButton, -900, 0}},
         MarginUpdate{0, -62, 0, 0},
         before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarginBarDrag bar(c.bar, c.start);
        std::optional<MarginUpdate> update;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Press) bar.press(s.button, s.x, s.y);
            if (s.kind == Step::Move) bar.move(s.button, s.x, s.y); // the button held alone
            if (s.kind == Step::Release) update = bar.release(s.button, s.x, s.y);
        }
        EXPECT_EQ(update, c.update);
        EXPECT_EQ(updateMargins(before, update.value_or(MarginUpdate{}), W, H), c.margins);
    }
}

namespace {

// The operator drags each box from where the reader put it onto the
// printed mark, then presses "&MARK INDEX && RE-READ".
class DraggingPrompt : public OperatorPrompt
{
public:
    IndexMarks printed; // where the marks are on the image
    int alerts = 0, verifications = 0;
    ReadAgainValues typed{30, 0, 0};
    PromptAnswer alert(const AlertRequest& r, SheetRaster& image) override
    {
        ++alerts;
        if (r.kind == AlertKind::ReadAgain) {
            // Read again with the typed values when the count reaches 0; otherwise accept.
            if (++verifications == 0) {
                *r.readAgain = typed;
                return PromptAnswer::Retry;
            }
            return PromptAnswer::Accept;
        }
        if (r.kind != AlertKind::PlaceMarks) return PromptAnswer::Accept;
        IndexBoxes boxes = indexBoxesAround(r.boxes, r.boxWidth, r.boxHeight);
        for (int i = 0; i < 4; ++i) {
            const CornerMark& target = printed.corners[size_t(i)];
            if (target.x == 0) continue; // the printed mark is there: the box stays where it was found
            IndexBoxDrag drag(boxes, i);
            const int dx = target.x - (boxes.left[size_t(i)] + r.boxWidth / 2);
            const int dy = target.y - (boxes.top[size_t(i)] + r.boxHeight / 2);
            drag.press(Qt::LeftButton, 3, 3);
            drag.move(Qt::LeftButton, 3 + dx / 2, 3 + dy / 2); // half way
            drag.release(Qt::LeftButton, 3 + dx - dx / 2,
                         3 + dy - dy / 2);     // the rest, measured from the moved box
            drag.press(Qt::RightButton, 0, 0); // the right button moves nothing
            drag.release(Qt::RightButton, 50, 50);
        }
        paintHandPlacedMarks(image, indexMarksOfBoxes(boxes), r.boxWidth, r.boxHeight);
        return PromptAnswer::Retry;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
};

} // namespace

TEST(HandPlacedMarks, ATornCornerIsReadWithTheBoxDraggedOntoIt)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(8);
    d.marks = {{1, 2, 1, 20, 1.0}, {2, 4, 1, 20, 1.0}, {8, 5, 1, 20, 1.0}};
    d.missingCorners = {2}; // the top-right corner is torn off
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("torn.tif"));
    req.serverStore = true;
    req.customIndex = true;
    EmptyFieldReader fields;

    // Where the torn mark was printed: the generator puts the marks half a
    // cell outside the grid, the left-top one at (50, 50) at 100 dpi.
    DraggingPrompt prompt;
    CornerMark& rt = prompt.printed.at(Corner::RightTop);
    rt.x = 50 + int(std::lround((d.layout.sheet.gridColumns + 1) * d.layout.sheet.spacingH / 3));
    rt.y = 50;
    SheetRaster image = thresholdImage(drawSheet(d));
    const SheetReadResult r = SheetReader(prompt, fields).readSheet(image, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(r.issueCode, 0) << r.issueText.toStdString();
    EXPECT_TRUE(r.marksPlacedByHand);
    EXPECT_NEAR(r.marks.at(Corner::RightTop).centreX, rt.x, 2);
    EXPECT_EQ(r.values.at(2).value, QStringLiteral("B"));
    EXPECT_EQ(r.values.at(3).value, QStringLiteral("D"));
    EXPECT_EQ(r.values.at(9).value, QStringLiteral("E"));
    EXPECT_EQ(prompt.alerts, 2); // the placement, and the custom-index verification accepted
    EXPECT_TRUE(r.issueText.endsWith(QStringLiteral("MANUAL VERIFICATION NEEDED! [torn.tif]")));

    // Reading again starts from the image as scanned, without the painted
    // mark, and the operator is not asked to place it twice: code 101.
    DraggingPrompt again;
    again.printed = prompt.printed;
    again.verifications = -1; // the first verification reads again
    SheetRaster image2 = thresholdImage(drawSheet(d));
    const SheetReadResult r2 = SheetReader(again, fields).readSheet(image2, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(r2.issueCode, IssueCode::NoIndexMarks);
    EXPECT_EQ(again.alerts, 2);
}

TEST(HandPlacedMarks, CustomIndexReadsAgainWithTheTypedThreshold)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(4);
    d.marks = {{1, 3, 1, 20, 1.0}};
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings s;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("c.tif"));
    req.customIndex = true;
    DraggingPrompt prompt;
    prompt.verifications = -1;
    prompt.typed = {45, 2, -1};
    EmptyFieldReader fields;
    SheetRaster image = thresholdImage(drawSheet(d));
    const SheetReadResult r = SheetReader(prompt, fields).readSheet(image, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(r.issueCode, 0) << r.issueText.toStdString();
    EXPECT_EQ(prompt.verifications, 1);
    EXPECT_EQ(r.readAgain.threshold, 45);
    EXPECT_EQ(r.readAgain.leftShift, 2);
    EXPECT_EQ(r.values.at(2).value, QStringLiteral("C"));
    // The typed shifts move the left marks 2 down and the right marks 1 up
    // from where the search found them.
    SheetReadRequest plainReq = req;
    plainReq.customIndex = false;
    SheetRaster plainImage = thresholdImage(drawSheet(d));
    const SheetReadResult plain =
        SheetReader(prompt, fields).readSheet(plainImage, tmpl->rowsOfPage(7001), plainReq);
    ASSERT_EQ(plain.issueCode, 0) << plain.issueText.toStdString();
    const struct
    {
        Corner corner;
        int shift;
    } shifts[] = {
        {Corner::LeftTop, 2}, {Corner::LeftBottom, 2}, {Corner::RightTop, -1}, {Corner::RightBottom, -1}};
    for (const auto& c : shifts) {
        EXPECT_EQ(r.marks.at(c.corner).y, plain.marks.at(c.corner).y + c.shift) << int(c.corner);
        EXPECT_EQ(r.marks.at(c.corner).x, plain.marks.at(c.corner).x) << int(c.corner);
    }

    // The marks are judged by the typed threshold: at one no bubble reaches,
    // the firm answer is gone.
    DraggingPrompt unreachable;
    unreachable.verifications = -1;
    unreachable.typed = {101, 0, 0};
    SheetRaster again = thresholdImage(drawSheet(d));
    const SheetReadResult r2 = SheetReader(unreachable, fields).readSheet(again, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(r2.issueCode, 0) << r2.issueText.toStdString();
    EXPECT_EQ(r2.readAgain.threshold, 101);
    EXPECT_EQ(r2.values.at(2).value, QString());
}

TEST(MarginLines, OnlyTheLeftButtonHeldAloneDrags)
{
    struct Case
    {
        const char* name;
        Qt::MouseButtons held;
        int position; // of a bar taken at 10 and moved 20 to the right
    };
    const Case cases[] = {
        {"left alone", Qt::LeftButton, 30},
        {"left with a side button", Qt::LeftButton | Qt::XButton1, 30},
        {"left with the right", Qt::LeftButton | Qt::RightButton, 10},
        {"left with the middle", Qt::LeftButton | Qt::MiddleButton, 10},
        {"right alone", Qt::RightButton, 10},
        {"none", Qt::NoButton, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarginBarDrag bar(MarginBar::Left, 10);
        bar.press(Qt::LeftButton, 0, 0);
        bar.move(c.held, 20, 0);
        EXPECT_EQ(bar.position(), c.position);
    }
}
