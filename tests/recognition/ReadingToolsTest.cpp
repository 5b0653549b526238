// The read-again values with the custom index. (The pointer drags of the
// reading window are tested with the window, tests/reading/ui.)

#include "recognition/ReadingTools.h"
#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;
using namespace vendrel::testing;

// Each row goes through parseReadAgainValues. Message 0 means the three values are set, and any
// other number means none are returned. The first bad field decides the number, so "x", "y", "z"
// gives 581 for the threshold although all three are wrong.
TEST(ReadAgain, TypedValuesAreCheckedInOrder)
{
    struct Case
    {
        const char* thr;
        const char* y1;
        const char* y2;
        int message;
        // Compared only when message is 0, so the failing rows leave it empty.
        ReadAgainValues values;
    };
    const std::vector<Case> cases = {
        {"45", "5", "-3", 0, {45, 5, -3}},
        {" 44.6 ", "0", "2.4", 0, {45, 0, 2}},
        {"x", "y", "z", 581, {}},
        {"30", "", "1", 582, {}},
        {"30", "1", "1a", 583, {}},
        {"30", "1", "99999", 583, {}},           // beyond the 16-bit field
        {"30.5", "2.5", "-1.5", 0, {30, 2, -2}}, // halves to the even neighbour, as everywhere in the reader
    };
    for (const Case& c : cases) {
        const ReadAgainEntry e = parseReadAgainValues(c.thr, c.y1, c.y2);
        EXPECT_EQ(e.messageNumber, c.message) << c.thr << c.y1 << c.y2;
        if (c.message == 0) {
            // Stops the test here when no values came back, since the lines below dereference
            // them.
            ASSERT_TRUE(e.values);
            EXPECT_EQ(e.values->threshold, c.values.threshold);
            EXPECT_EQ(e.values->leftShift, c.values.leftShift);
            EXPECT_EQ(e.values->rightShift, c.values.rightShift);
        } else {
            EXPECT_FALSE(e.values);
        }
    }
    EXPECT_EQ(parseReadAgainValues("1", "2", "q").message, QStringLiteral("INVALID Y2 VALUE!"));
}

// The first shift moves both left marks and the second both right marks: 200 + 5 = 205 and 200 - 3
// = 197. The threshold is replaced, not added to, so 30 becomes 45.
TEST(ReadAgain, CustomIndexShiftsTheMarksAndSetsTheThreshold)
{
    IndexMarks m;
    for (CornerMark& c : m.corners) {
        c.x = 100;
        c.y = 200;
        // Set apart from y because the shift must move both; the last check reads centreY.
        c.centreY = 200;
    }
    int threshold = 30;
    applyCustomIndex(m, threshold, {45, 5, -3});
    EXPECT_EQ(threshold, 45);
    EXPECT_EQ(m.at(Corner::LeftTop).y, 205);
    EXPECT_EQ(m.at(Corner::LeftBottom).y, 205);
    EXPECT_EQ(m.at(Corner::RightTop).y, 197);
    EXPECT_EQ(m.at(Corner::RightBottom).centreY, 197);
}

TEST(HandPlacedMarks, SkippingTheCustomIndexVerificationGives104)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(4);
    auto tmpl = templateOfLayout(d.layout);
    ASSERT_TRUE(tmpl.ok());
    // Must outlive the readSheet call, as the request holds only a pointer to it.
    ReadingSettings s;
    SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Alert, QStringLiteral("c.tif"));
    // The one setting changed from what readRequest fills in; the read must then end as skipped,
    // with the request's file name in the text.
    req.customIndex = true;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetRaster image = thresholdImage(drawSheet(d));
    const SheetReadResult r = SheetReader(prompt, fields).readSheet(image, tmpl->rowsOfPage(7001), req);
    EXPECT_EQ(r.issueCode, IssueCode::SkippedAtPrompt);
    EXPECT_EQ(r.issueText, QStringLiteral("MANUAL VERIFICATION NEEDED, SKIPPED [c.tif]"));
}
