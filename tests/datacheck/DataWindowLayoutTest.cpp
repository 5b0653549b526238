#include "datacheck/DataWindowLayout.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The places every size in twips leads to, as one line per control.
struct Expected
{
    TwipRect tabs, buttonStrip, checkFrame, recordList, valueGrid, blankValue, removeDigits, sheetPicture,
        horizontalBar, verticalBar;
};

void expectPlaces(const DataWindowPlaces& p, const Expected& e)
{
    EXPECT_EQ(p.tabs, e.tabs);
    EXPECT_EQ(p.buttonStrip, e.buttonStrip);
    EXPECT_EQ(p.checkFrame, e.checkFrame);
    for (const TwipRect& frame : p.otherFrames)
        EXPECT_EQ(frame, e.checkFrame);
    EXPECT_EQ(p.recordList, e.recordList);
    EXPECT_EQ(p.valueGrid, e.valueGrid);
    EXPECT_EQ(p.blankValue, e.blankValue);
    EXPECT_EQ(p.removeDigits, e.removeDigits);
    EXPECT_EQ(p.sheetPicture, e.sheetPicture);
    EXPECT_EQ(p.horizontalBar, e.horizontalBar);
    EXPECT_EQ(p.verticalBar, e.verticalBar);
}

} // namespace

TEST(DataWindowLayout, ControlsFollowTheWindowSize)
{
    const struct
    {
        int width, height;
        Expected places;
    } cases[] = {
        // A large window: the tab control ends 72 twips above the bottom, the
        // strip 120 twips from the right; the check tab's list and grid keep
        // their widths and the picture takes the rest.
        {20000,
         12000,
         {{120, 360, 19760, 11568},
          {17210, 120, 2670, 465},
          {120, 360, 19520, 11068},
          {120, 1920, 3495, 9028},
          {3720, 360, 3975, 10093},
          {5640, 10573, 2055, 375},
          {3720, 10573, 1695, 375},
          {7780, 360, 11435, 10413},
          {7800, 10773, 11435, 255},
          {19225, 360, 255, 10413}}},
        // The design size gives back the design places of the tab control.
        {15135,
         10167,
         {{120, 360, 14895, 9735},
          {12345, 120, 2670, 465},
          {120, 360, 14655, 9235},
          {120, 1920, 3495, 7195},
          {3720, 360, 3975, 8260},
          {5640, 8740, 2055, 375},
          {3720, 8740, 1695, 375},
          {7780, 360, 6570, 8580},
          {7800, 8940, 6570, 255},
          {14360, 360, 255, 8580}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        DataWindowPlaces places;
        const DataWindowLayoutOutcome outcome = layOutDataWindow(true, c.width, c.height, places);
        EXPECT_TRUE(outcome.laidOut);
        EXPECT_EQ(outcome.failedSteps, 0);
        EXPECT_FALSE(outcome.lastFailure);
        expectPlaces(places, c.places);
    }
}

TEST(DataWindowLayout, AHiddenOrIconicWindowIsNotLaidOutAndARestoredOneIsAgain)
{
    const struct
    {
        bool visible;
        int width, height;
    } idle[] = {{false, 20000, 12000}, {true, 0, 12000}, {true, 20000, 0}, {true, 0, 0}, {true, -15, 9000}};
    for (const auto& c : idle) {
        SCOPED_TRACE(testing::Message() << c.visible << " " << c.width << " x " << c.height);
        DataWindowPlaces places;
        const DataWindowLayoutOutcome outcome = layOutDataWindow(c.visible, c.width, c.height, places);
        EXPECT_FALSE(outcome.laidOut);
        EXPECT_EQ(outcome.failedSteps, 0);
        EXPECT_EQ(places.tabs, DataWindowPlaces().tabs);
        EXPECT_EQ(places.sheetPicture, DataWindowPlaces().sheetPicture);
    }
    DataWindowPlaces places;
    ASSERT_TRUE(layOutDataWindow(true, 20000, 12000, places).laidOut);
    EXPECT_FALSE(layOutDataWindow(true, 0, 0, places).laidOut);
    EXPECT_EQ(places.tabs, (TwipRect{120, 360, 19760, 11568}));
    ASSERT_TRUE(layOutDataWindow(true, 18000, 12000, places).laidOut);
    EXPECT_EQ(places.tabs, (TwipRect{120, 360, 17760, 11568}));
    EXPECT_EQ(places.verticalBar.left, 17520 - 295);
}

TEST(DataWindowLayout, ASizeThatWouldComeOutNegativeLeavesItsControlAndTheOtherStepsStillRun)
{
    DataWindowPlaces places;
    ASSERT_TRUE(layOutDataWindow(true, 20000, 12000, places).laidOut);
    // 3000 x 2000: the check frame is 2520 x 1068, too short for the record
    // list below its top of 1920 and too narrow for the picture at 7780.
    const DataWindowLayoutOutcome small = layOutDataWindow(true, 3000, 2000, places);
    EXPECT_TRUE(small.laidOut);
    EXPECT_EQ(small.failedSteps, 2);
    ASSERT_TRUE(small.lastFailure);
    EXPECT_EQ(small.lastFailure->number, 380);
    EXPECT_EQ(small.lastFailure->description, "Invalid property value");
    expectPlaces(places, {{120, 360, 2760, 1568},
                          {210, 120, 2670, 465},
                          {120, 360, 2520, 1068},
                          {120, 1920, 3495, 9028},
                          {3720, 360, 3975, 93},
                          {5640, 573, 2055, 375},
                          {3720, 573, 1695, 375},
                          {7780, 360, 11435, 413},
                          {7800, 773, 11435, 255},
                          {2225, 360, 255, 413}});

    // Narrower than the tab control's margins: its width and the strip's
    // left stay, and the frames follow the width the tab control kept.
    const DataWindowLayoutOutcome tiny = layOutDataWindow(true, 200, 2000, places);
    EXPECT_EQ(tiny.failedSteps, 4);
    EXPECT_EQ(places.tabs.width, 2760);
    EXPECT_EQ(places.buttonStrip.left, 210);
    EXPECT_EQ(places.checkFrame.width, 2520);

    // A large size again lays every control out anew.
    const DataWindowLayoutOutcome large = layOutDataWindow(true, 20000, 12000, places);
    EXPECT_EQ(large.failedSteps, 0);
    EXPECT_EQ(places.recordList.height, 9028);
    EXPECT_EQ(places.sheetPicture.width, 11435);
}

// The picture's bars in twips: 1000 past the far edge, capped at 32767 (a
// capped bar spans the whole picture), never below 0.
TEST(DataWindowLayout, ThePictureBarsReachPastThePictureAndACappedOneSpansIt)
{
    const struct
    {
        int picture, box, maximum, shiftAtEnd;
    } cases[] = {
        {1100, 575, 8875, 591},   // 525 pixels over the box, and 66 more
        {500, 575, 0, 0},         // 75 pixels short: 1000 - 1125 is below 0
        {600, 575, 1375, 91},     // a little over: the reach alone
        {2692, 575, 32755, 2183}, // 2117 over: 32755 stays below the cap
        {2693, 575, 32767, 2693}, // 2118 over: capped, its end moves the whole picture
        {4000, 575, 32767, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const int maximum = pictureBarMaximum(c.picture, c.box);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(pictureShift(maximum, maximum, c.picture), c.shiftAtEnd);
    }
    // Between: a twip a unit, or the picture's share of the capped range;
    // a picture moved by pixels gives the bar's value back.
    EXPECT_EQ(pictureShift(1500, 8875, 1100), 100);
    EXPECT_EQ(pictureBarValue(100, 8875, 1100), 1500);
    EXPECT_EQ(pictureBarValue(600, 8875, 1100), 8875);
    EXPECT_EQ(pictureShift(16384, 32767, 4000), 2000);
    EXPECT_EQ(pictureBarValue(2000, 32767, 4000), 16383);
}
