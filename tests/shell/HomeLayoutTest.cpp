#include "shell/HomeLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;

namespace {

HomeContent content(TwipSize window)
{
    HomeContent c;
    c.window = window;
    c.orgName = {3000, 480};
    c.cid = {2000, 480};
    c.help = {360, 360};
    c.ansHeading = {4000, 400};
    c.frmHeading = {4200, 400};
    c.qpgHeading = {4600, 400};
    c.qpgSet = {360, 360};
    c.contact = {2400, 420};
    c.statusLine = 285;
    return c;
}

void expectRect(const TwipRect& r, int left, int top, int width, int height, const char* what)
{
    EXPECT_EQ(r, (TwipRect{left, top, width, height}))
        << what << ": " << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

} // namespace

TEST(HomeLayout, MinimumWindowSize)
{
    struct Case
    {
        TwipSize in, out;
    } cases[] = {
        {{12000, 9000}, {15360, 10800}},  // restored to a small size
        {{20000, 9000}, {20000, 10800}},  // only the height is raised
        {{15000, 12000}, {15360, 12000}}, // only the width
        {{15360, 10800}, {15360, 10800}}, // the minimum itself stays
        {{24000, 16000}, {24000, 16000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampWindowSize(c.in), c.out) << c.in.width << "x" << c.in.height;
}

TEST(HomeLayout, PlacementOfTheSmallestWindow)
{
    const HomeGeometry g = computeHomeLayout(content({15360, 10800}));

    expectRect(g.picMain, 0, 0, 15120, 10200, "picMain");
    expectRect(g.lblOrgNm, 240, 240, 3000, 480, "lblOrgNm");
    expectRect(g.imgHelp, 14520, 270, 360, 360, "imgHelp");
    expectRect(g.lblCID, 12520, 240, 2000, 480, "lblCID"); // right edge on the help icon
    expectRect(g.picMainLeft, 240, 840, 7200, 9240, "picMainLeft");
    expectRect(g.picMainRight, 7680, 840, 7200, 9240, "picMainRight");

    expectRect(g.picAnsH, 0, 0, 7200, 550, "picAnsH");
    expectRect(g.lblAnsH, 120, 60, 4000, 400, "lblAnsH");
    expectRect(g.picAnsO[0], 0, 670, 3540, 1663, "picAnsO1");
    expectRect(g.picAnsO[1], 3660, 670, 3540, 1663, "picAnsO2");
    expectRect(g.picAnsO[2], 0, 2453, 3540, 1663, "picAnsO3");
    expectRect(g.picAnsO[3], 3660, 2453, 3540, 1663, "picAnsO4");
    expectRect(g.picFrmH, 0, 4356, 7200, 550, "picFrmH");
    expectRect(g.picFrmO[0], 0, 5026, 3540, 1663, "picFrmO1");
    expectRect(g.picFrmO[1], 3660, 5026, 3540, 1663, "picFrmO2");
    expectRect(g.picSerial, 0, 6929, 7200, 2071, "picSerial");

    expectRect(g.picQpgH, 0, 0, 7200, 550, "picQpgH");
    expectRect(g.imgQPGSet, 6720, 95, 360, 360, "imgQPGSet");
    expectRect(g.picQpgO[0], 0, 670, 3540, 1663, "picQpgO1");
    expectRect(g.picLogoAds, 0, 6929, 7200, 2071, "picLogoAds");
    expectRect(g.picSetO[0], 0, 2453, 2310, 2058, "picSetO1");
    expectRect(g.picSetO[1], 2430, 2453, 2310, 2058, "picSetO2");
    expectRect(g.picSetO[2], 4860, 2453, 2310, 2058, "picSetO3");
    expectRect(g.picSetO[3], 0, 4631, 2310, 2058, "picSetO4");
    expectRect(g.picSetO[5], 4860, 4631, 2310, 2058, "picSetO6");

    // Status lines with the wide spacing of a panel of 2000 twips or more.
    EXPECT_EQ(g.lblVersion.top, 60);
    EXPECT_EQ(g.lblDatabase.top, 2071 - 2 * 285 - 180);
    EXPECT_EQ(g.lblProgram.top, g.lblDatabase.top - 285 - 120);
    // 1035.5 - 210 = 825.5: a half goes to the even neighbour.
    expectRect(g.lblContact, 2400, 826, 2400, 420, "lblContact");
}

TEST(HomeLayout, ProportionsHoldForEverySize)
{
    for (TwipSize window :
         {TwipSize{15360, 10800}, TwipSize{19200, 12600}, TwipSize{28800, 16200}, TwipSize{20475, 11521}}) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
        const HomeGeometry g = computeHomeLayout(content(window));
        const int H = g.picMainLeft.height;

        // Both halves always have equal widths and heights, side by side 240 apart.
        EXPECT_EQ(g.picMainLeft.width, g.picMainRight.width);
        EXPECT_EQ(g.picMainLeft.height, g.picMainRight.height);
        EXPECT_EQ(g.picMainRight.left, g.picMainLeft.right() + 240);

        // The four checker tiles have the same size, 0.18 of the half's height.
        for (const TwipRect& r : g.picAnsO) {
            EXPECT_EQ(r.height, static_cast<int>(std::nearbyint(0.18 * H)));
            EXPECT_EQ(r.width, g.picAnsO[0].width);
        }
        // The status panel ends 240 above the half's bottom; the contact panel mirrors it.
        EXPECT_EQ(g.picSerial.bottom(), H - 240);
        EXPECT_EQ(g.picLogoAds, g.picSerial);
        // The two rows of settings tiles end 240 above the contact panel (within a twip of rounding).
        EXPECT_NEAR(g.picSetO[5].bottom() + 240, g.picLogoAds.top, 1);
        EXPECT_EQ(g.picSetO[3].top, g.picSetO[0].bottom() + 120);
        // The settings tiles stay inside their half.
        EXPECT_LE(g.picSetO[2].right(), g.picMainRight.width);
    }
}

TEST(HomeLayout, StatusLineSpacingChangesAt2000Twips)
{
    struct Case
    {
        int panel, version, program, database;
    } cases[] = {
        {1999, 30, 1999 - 3 * 285, 1999 - 2 * 285},                   // tight
        {2000, 60, 2000 - 3 * 285 - 180 - 120, 2000 - 2 * 285 - 180}, // spaced
        {3000, 60, 3000 - 3 * 285 - 300, 3000 - 570 - 180},
    };
    for (const Case& c : cases) {
        const StatusLines s = statusLinePositions(c.panel, 285);
        EXPECT_EQ(s.version, c.version) << c.panel;
        EXPECT_EQ(s.program, c.program) << c.panel;
        EXPECT_EQ(s.database, c.database) << c.panel;
    }
}

TEST(HomeLayout, InsideATilePanel)
{
    EXPECT_EQ(groupTileLabel({3540, 1663}), (TwipRect{120, 0, 3420, 1603}));
    EXPECT_EQ(settingsTileLabel({2310, 2058}), (TwipRect{0, 0, 2310, 1998}));
    EXPECT_EQ(centredIn({2310, 2058}, {720, 720}), (TwipRect{795, 669, 720, 720}));
}

TEST(HomeLayout, TwipsAndPixels)
{
    EXPECT_EQ(pixelsToTwips(1024), 15360);
    EXPECT_EQ(twipsToPixels(15360), 1024);
    EXPECT_EQ(twipsToPixels(10800), 720);
    EXPECT_EQ(twipsToPixels(22), 1); // rounds to the nearest pixel
    EXPECT_EQ(twipsToPixels(-22), -1);
}
