// The results window's parts placed for a window size by its rules, in twips.

#include "results/ResultsWindowPlacement.h"

#include <gtest/gtest.h>

// Found by argument lookup: QRect is in the global namespace.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.left() << ", " << r.top() << ", " << r.width() << " x " << r.height() << ")";
}

namespace vendrel::results {

// At the design size the rules give back the parts as designed: the three
// left lists reach 120 above the foot, the test list 120 short of the panel.
TEST(ResultsWindowPlacement, TheDesignSizeKeepsTheDesignedParts)
{
    const ResultsWindowParts designed = designedResultsWindowParts();
    ResultsWindowParts placed = designed;
    EXPECT_TRUE(placeResultsWindowParts(placed, 15120, 10215));
    const std::pair<const char*, QRect ResultsWindowParts::*> parts[] = {
        {"FrameOP", &ResultsWindowParts::commandPanel},    {"FramePRG", &ResultsWindowParts::progressFrame},
        {"FrameSCH", &ResultsWindowParts::processFrame},   {"FramePREVIEW", &ResultsWindowParts::printFrame},
        {"FrameEXPORT", &ResultsWindowParts::exportFrame}, {"FrameUPLOAD", &ResultsWindowParts::uploadFrame},
        {"ListViewTYPE", &ResultsWindowParts::seriesList}, {"ListViewSUB", &ResultsWindowParts::subjectList},
        {"FrameGRP", &ResultsWindowParts::groupFrame},     {"TextGRP", &ResultsWindowParts::groupFilter},
        {"ListViewGROUP", &ResultsWindowParts::groupList}, {"CheckALL", &ResultsWindowParts::allTests},
        {"ListViewEXAM", &ResultsWindowParts::testList},
    };
    for (const auto& [name, part] : parts)
        EXPECT_EQ(placed.*part, designed.*part) << name;
    EXPECT_EQ(placed.groupFrame.bottom() + 1, 10215 - 120);
    EXPECT_EQ(placed.testList.right() + 1, placed.commandPanel.left() - 120);
    EXPECT_EQ(placed.testColumns, designed.testColumns);
}

// 1024 by 720 and 1280 by 1024 pixels, worked by hand from the rules.
TEST(ResultsWindowPlacement, TwoWindowSizesPlaceThePartsByTheRules)
{
    struct Case
    {
        int width, height;
        QRect panel, progress, series, subject, group, groupList, tests, allTests;
        int seriesColumn, subjectColumn, groupColumn;
        std::array<int, 3> testColumns;
        int printTop, exportTop, uploadTop;
    };
    const Case cases[] = {
        {15360,
         10800,
         // panel at W - 6000 - 120, full height; progress line at its foot
         QRect(9240, 0, 6000, 10800),
         QRect(0, 10305, 6000, 495),
         // (10800 - 600 - 1695) / 2 - 480 = 3772.5, to the even 3772
         QRect(120, 600, 1920, 3772),
         QRect(120, 4492, 1920, 1695),
         QRect(120, 6307, 1920, 4372),
         QRect(0, 600, 1920, 3772),
         // 15360 - 1920 - 6000 - 480 wide, 10800 - 600 - 120 high
         QRect(2160, 600, 6960, 10080),
         QRect(2160, 330, 2400, 255),
         1570,
         1545,
         1570,
         {4174, 1392, 1044},
         // gap 0.015 x 10800 = 162
         510 + 2775 + 162,
         3447 + 2175 + 162,
         5784 + 2055 + 162},
        {19200,
         15360,
         QRect(13080, 0, 6000, 15360),
         QRect(0, 14865, 6000, 495),
         // (15360 - 600 - 1695) / 2 - 480 = 6052.5
         QRect(120, 600, 2400, 6052),
         QRect(120, 6772, 2400, 1695),
         QRect(120, 8587, 2400, 6652),
         QRect(0, 600, 2400, 6052),
         QRect(2640, 600, 10320, 14640),
         QRect(2640, 330, 2400, 255),
         2050,
         2025,
         2050,
         {6358, 2064, 1548},
         // gap 0.015 x 15360 = 230.4
         510 + 2775 + 230,
         3515 + 2175 + 230,
         5920 + 2055 + 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ResultsWindowParts p = designedResultsWindowParts();
        EXPECT_TRUE(placeResultsWindowParts(p, c.width, c.height));
        EXPECT_EQ(p.commandPanel, c.panel);
        EXPECT_EQ(p.progressFrame, c.progress);
        EXPECT_EQ(p.seriesList, c.series);
        EXPECT_EQ(p.subjectList, c.subject);
        EXPECT_EQ(p.groupFrame, c.group);
        EXPECT_EQ(p.groupList, c.groupList);
        EXPECT_EQ(p.groupFilter.width(), c.group.width());
        EXPECT_EQ(p.testList, c.tests);
        EXPECT_EQ(p.allTests, c.allTests);
        EXPECT_EQ(p.seriesColumn, c.seriesColumn);
        EXPECT_EQ(p.subjectColumn, c.subjectColumn);
        EXPECT_EQ(p.groupColumn, c.groupColumn);
        EXPECT_EQ(p.testColumns, c.testColumns);
        EXPECT_EQ(p.processFrame, QRect(60, 510, 5880, 2775));
        EXPECT_EQ(p.printFrame, QRect(60, c.printTop, 5880, 2175));
        EXPECT_EQ(p.exportFrame, QRect(60, c.exportTop, 5880, 2055));
        EXPECT_EQ(p.uploadFrame, QRect(60, c.uploadTop, 5880, 1860));
    }
}

// A minimised window (no width or no height) moves nothing.
TEST(ResultsWindowPlacement, AMinimisedWindowMovesNothing)
{
    for (const auto& [w, h] : {std::pair{0, 10800}, std::pair{15360, 0}, std::pair{-15, -15}}) {
        ResultsWindowParts p = designedResultsWindowParts();
        ASSERT_TRUE(placeResultsWindowParts(p, 15360, 10800));
        const ResultsWindowParts before = p;
        EXPECT_TRUE(placeResultsWindowParts(p, w, h)) << w << " x " << h;
        EXPECT_EQ(p.commandPanel, before.commandPanel);
        EXPECT_EQ(p.seriesList, before.seriesList);
        EXPECT_EQ(p.testList, before.testList);
        EXPECT_EQ(p.uploadFrame, before.uploadFrame);
    }
}

// A size that comes out negative keeps the old one; the other parts are
// placed all the same, from the sizes the parts then have.
TEST(ResultsWindowPlacement, ANegativeSizeKeepsTheOldOneAndTheRestArePlaced)
{
    // 2000 high: the series list would be (2000 - 600 - 1695) / 2 - 480 < 0.
    ResultsWindowParts low = designedResultsWindowParts();
    EXPECT_FALSE(placeResultsWindowParts(low, 15120, 2000));
    EXPECT_EQ(low.seriesList, QRect(120, 600, 1890, 3480));
    EXPECT_EQ(low.groupFrame, QRect(120, 6015, 1890, 4080));
    EXPECT_EQ(low.groupList.height(), 3480);
    EXPECT_EQ(low.commandPanel.height(), 2000);
    EXPECT_EQ(low.progressFrame.top(), 2000 - 495);
    EXPECT_EQ(low.testList.height(), 2000 - 600 - 120);
    EXPECT_EQ(low.printFrame.top(), 510 + 2775 + 30);

    // 5000 wide: the test list would be 5000 - 625 - 6000 - 480 wide; it and
    // its columns keep their widths, the left column narrows.
    ResultsWindowParts narrow = designedResultsWindowParts();
    EXPECT_FALSE(placeResultsWindowParts(narrow, 5000, 10215));
    EXPECT_EQ(narrow.testList, QRect(120 + 625 + 120, 600, 6750, 9495));
    EXPECT_EQ(narrow.testColumns, designedResultsWindowParts().testColumns);
    EXPECT_EQ(narrow.seriesList.width(), 625);
    EXPECT_EQ(narrow.seriesColumn, 275);
    EXPECT_EQ(narrow.commandPanel.left(), 5000 - 6000 - 120);

    // So narrow that the lists' first columns come out negative too.
    ResultsWindowParts thin = designedResultsWindowParts();
    EXPECT_FALSE(placeResultsWindowParts(thin, 2000, 10215));
    EXPECT_EQ(thin.seriesList.width(), 250);
    EXPECT_EQ(thin.seriesColumn, 1540);
    EXPECT_EQ(thin.subjectColumn, 1515);
    EXPECT_EQ(thin.groupColumn, 1540);
}

} // namespace vendrel::results
