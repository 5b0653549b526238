#include "platform/image/PaperThreshold.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace vendrel;

namespace {

// A page of `width` x `height` whose paper grey at each column is `paper(x)`,
// with grain, and 7 x 7 marks of a tenth of the paper's light at the given
// left-top corners.
GreyImage litPage(int width, int height, const std::function<int(int)>& paper,
                  const std::vector<std::pair<int, int>>& marks)
{
    GreyImage g;
    g.width = width;
    g.height = height;
    g.pixels.resize(std::size_t(width) * std::size_t(height));
    std::mt19937 rng(7);
    std::normal_distribution<double> grain(0, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool inMark = false;
            for (const auto& [mx, my] : marks)
                inMark = inMark || (x >= mx && x < mx + 7 && y >= my && y < my + 7);
            const double light = paper(x) * (inMark ? 0.1 : 1.0) + grain(rng);
            g.row(y)[x] = std::uint8_t(std::clamp(int(std::lround(light)), 0, 255));
        }
    return g;
}

int blackIn(const SheetRaster& r, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += r.ink(x, y) == SheetRaster::Black;
    return n;
}

} // namespace

// Each row lights a page some way, with three marks across it; read against
// its local paper, each mark is black whole and the paper round it white,
// wherever the page's one threshold would have made the paper black.
TEST(PaperThreshold, MarksStayMarksAndPaperStaysPaperTable)
{
    struct Case
    {
        const char* name;
        std::function<int(int)> paper;
    } cases[] = {
        {"white paper", [](int) { return 250; }},
        {"grey paper", [](int) { return 100; }},
        {"a lid's shadow falling to 110 at the left edge",
         [](int x) { return x < 60 ? 110 + x / 4 : std::min(250, 125 + (x - 60) * 6); }},
        {"a lamp lighting the left side less", [](int x) { return 172 + x * 81 / 199; }},
    };
    const std::vector<std::pair<int, int>> marks = {{10, 20}, {96, 20}, {180, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GreyImage page = litPage(200, 50, c.paper, marks);
        const SheetRaster r = thresholdToLocalPaper(viewOf(page), 128, 7, {{0, 0, 199, 49}});
        for (const auto& [mx, my] : marks) {
            EXPECT_EQ(blackIn(r, mx, my, mx + 6, my + 6), 49) << "mark at " << mx;
            // A ring of paper two pixels wide round the mark.
            EXPECT_EQ(blackIn(r, mx - 3, my - 3, mx + 9, my + 9), 49) << "paper round the mark at " << mx;
        }
        EXPECT_EQ(blackIn(r, 0, 0, 199, 49), 3 * 49);
    }
}

TEST(PaperThreshold, OnWhitePaperItIsTheFixedThresholdAndOutsideTheBoxesWhite)
{
    GreyImage page = litPage(120, 40, [](int x) { return x < 60 ? 255 : 90 + x; }, {{20, 10}});
    page.row(30)[30] = 127; // a grey just below the threshold on white paper is black
    page.row(30)[31] = 128;
    const SheetRaster r = thresholdToLocalPaper(viewOf(page), 128, 7, {{0, 0, 59, 39}});
    const SheetRaster fixed = thresholdToRaster(viewOf(page), 128);
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            differ += r.ink(x, y) != fixed.ink(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(r.ink(30, 30), SheetRaster::Black);
    EXPECT_EQ(r.ink(31, 30), SheetRaster::White);
    EXPECT_EQ(blackIn(r, 60, 0, 119, 39), 0);
}

TEST(PaperThreshold, ABlackScannerBedIsNoPaperToHoldAMark)
{
    const GreyImage page = litPage(80, 40, [](int x) { return x < 30 ? 25 : 240; }, {{4, 10}, {50, 10}});
    const SheetRaster r = thresholdToLocalPaper(viewOf(page), 128, 7, {{0, 0, 79, 39}});
    EXPECT_EQ(blackIn(r, 0, 0, 29, 39), 0);
    EXPECT_EQ(blackIn(r, 50, 10, 56, 16), 49);
}

TEST(PaperThreshold, ThePaperUnderAMarkIsThePaperBesideIt)
{
    const GreyImage page = litPage(100, 30, [](int x) { return 120 + x; }, {{40, 10}});
    const GreyImage paper = paperAround(viewOf(page), {30, 5, 60, 25}, 7);
    ASSERT_EQ(paper.width, 31);
    ASSERT_EQ(paper.height, 21);
    // Under the mark (columns 40 to 46 of the page) the paper follows the ramp.
    for (int x = 40; x <= 46; ++x)
        EXPECT_NEAR(paper.row(8)[x - 30], 120 + x, 12) << x;
}
