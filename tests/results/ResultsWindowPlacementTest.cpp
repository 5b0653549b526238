// The results window's parts placed for a window size by its rules, in twips.

#include "results/ResultsWindowPlacement.h"

#include <gtest/gtest.h>

// Found by argument lookup: QRect is in the global namespace.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.left() << ", " << r.top() << ", " << r.width() << " x " << r.height() << ")";
}

namespace vendrel::results {

namespace {

using Part = QRect ResultsWindowParts::*;

// The parts the rules place, by their controls' names.
const std::pair<const char*, Part> placedParts[] = {
    {"FrameOP", &ResultsWindowParts::commandPanel},    {"FramePRG", &ResultsWindowParts::progressFrame},
    {"FrameSCH", &ResultsWindowParts::processFrame},   {"FramePREVIEW", &ResultsWindowParts::printFrame},
    {"FrameEXPORT", &ResultsWindowParts::exportFrame}, {"FrameUPLOAD", &ResultsWindowParts::uploadFrame},
    {"ListViewTYPE", &ResultsWindowParts::seriesList}, {"ListViewSUB", &ResultsWindowParts::subjectList},
    {"FrameGRP", &ResultsWindowParts::groupFrame},     {"TextGRP", &ResultsWindowParts::groupFilter},
    {"ListViewGROUP", &ResultsWindowParts::groupList}, {"CheckALL", &ResultsWindowParts::allTests},
    {"ListViewEXAM", &ResultsWindowParts::testList},
};

// Every placed part where expected; with filterWidthOnly the group filter
// only as wide as the group frame expected.
void expectPlaced(const ResultsWindowParts& placed, const ResultsWindowParts& expected, bool filterWidthOnly)
{
    for (const auto& [name, part] : placedParts)
        if (!filterWidthOnly || part != &ResultsWindowParts::groupFilter) {
            EXPECT_EQ(placed.*part, expected.*part) << name;
        }
    if (filterWidthOnly) {
        EXPECT_EQ(placed.groupFilter.width(), expected.groupFrame.width());
    }
}

} // namespace

// At the design size the rules give back the parts as designed: the three
// left lists reach 120 above the foot, the test list 120 short of the panel.
TEST(ResultsWindowPlacement, TheDesignSizeKeepsTheDesignedParts)
{
    const ResultsWindowParts designed = designedResultsWindowParts();
    ResultsWindowParts placed = designed;
    EXPECT_TRUE(placeResultsWindowParts(placed, 15120, 10215));
    expectPlaced(placed, designed, false);
    EXPECT_EQ(placed.groupFrame.bottom() + 1, 10215 - 120);
    EXPECT_EQ(placed.testList.right() + 1, placed.commandPanel.left() - 120);
    EXPECT_EQ(placed.testColumns, designed.testColumns);
}

// 1024 by 720 and 1280 by 1024 pixels, worked by hand from the rules. The
// panel stands 120 from the right edge at its fixed width of 6000, full
// height, with the progress line at its foot and its four frames one gap
// (1.5% of the height) apart; the left lists start at 120 and 600, the
// subject list (1695 high) 120 below the series list and the group frame
// 120 below that; the test list starts 240 right of the left lists, 600 from
// the top and 120 from the foot, with its tick box above it.
TEST(ResultsWindowPlacement, TwoWindowSizesPlaceThePartsByTheRules)
{
    struct Case
    {
        int width, height;
        int listWidth;    // the three left lists and the group frame
        int seriesHeight; // the series list and the group list
        int groupHeight;  // the group frame
        int testWidth;
        int listColumn; // the series and group lists' column; the subject list's is 25 narrower
        std::array<int, 3> testColumns;
        int gap;
    };
    const Case cases[] = {
        // (10800 - 600 - 1695) / 2 - 480 = 3772.5, to the even 3772; the
        // test list 15360 - 1920 - 6000 - 480 wide; gap 0.015 x 10800 = 162
        {15360, 10800, 1920, 3772, 4372, 6960, 1570, {4174, 1392, 1044}, 162},
        // (15360 - 600 - 1695) / 2 - 480 = 6052.5; gap 0.015 x 15360 = 230.4
        {19200, 15360, 2400, 6052, 6652, 10320, 2050, {6358, 2064, 1548}, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ResultsWindowParts expected = designedResultsWindowParts();
        expected.commandPanel = QRect(c.width - 6000 - 120, 0, 6000, c.height);
        expected.progressFrame = QRect(0, c.height - 495, 6000, 495);
        expected.processFrame = QRect(60, 510, 5880, 2775);
        expected.printFrame = QRect(60, 510 + 2775 + c.gap, 5880, 2175);
        expected.exportFrame = QRect(60, expected.printFrame.top() + 2175 + c.gap, 5880, 2055);
        expected.uploadFrame = QRect(60, expected.exportFrame.top() + 2055 + c.gap, 5880, 1860);
        expected.seriesList = QRect(120, 600, c.listWidth, c.seriesHeight);
        expected.subjectList = QRect(120, 600 + c.seriesHeight + 120, c.listWidth, 1695);
        expected.groupFrame = QRect(120, expected.subjectList.top() + 1695 + 120, c.listWidth, c.groupHeight);
        expected.groupList = QRect(0, 600, c.listWidth, c.seriesHeight);
        expected.testList = QRect(c.listWidth + 240, 600, c.testWidth, c.height - 600 - 120);
        expected.allTests = QRect(c.listWidth + 240, 330, 2400, 255);

        ResultsWindowParts p = designedResultsWindowParts();
        EXPECT_TRUE(placeResultsWindowParts(p, c.width, c.height));
        expectPlaced(p, expected, true);
        EXPECT_EQ(p.seriesColumn, c.listColumn);
        EXPECT_EQ(p.subjectColumn, c.listColumn - 25);
        EXPECT_EQ(p.groupColumn, c.listColumn);
        EXPECT_EQ(p.testColumns, c.testColumns);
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
