/*
 * Turns a window size and the measured sizes of texts and pictures into the rectangles of the home
 * screen, in whole twips, with plain arithmetic and no state kept between calls. computeHomeLayout
 * works from the outside in: window, main area, two equal halves, then the headers, tiles and
 * panels inside each half. Later rectangles are built from earlier ones, so the order of the
 * assignments matters. It takes the window size as given; clampWindowSize is a separate step.
 */
#include "shell/HomeLayout.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {
// A computed position stored in a whole-twip property: halves go to the even neighbour.
int whole(double v)
{
    // nearbyint follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

TwipSize clampWindowSize(TwipSize outer)
{
    return {std::max(outer.width, MinWindowWidth), std::max(outer.height, MinWindowHeight)};
}

TwipRect groupTileLabel(TwipSize panel)
{
    return {120, 0, panel.width - 120, panel.height - 60};
}

TwipRect settingsTileLabel(TwipSize panel)
{
    return {0, 0, panel.width, panel.height - 60};
}

// An item larger than the panel gets a negative offset and so overhangs equally on both sides:
// width 1200 in 1000 starts at -100.
TwipRect centredIn(TwipSize panel, TwipSize item)
{
    return {whole(panel.width / 2.0 - item.width / 2.0), whole(panel.height / 2.0 - item.height / 2.0),
            item.width, item.height};
}

StatusLines statusLinePositions(int panelHeight, int lineHeight)
{
    // Below 2000 the gaps are dropped so that the lines still fit. With lines of 240, a panel of
    // 2400 gives version 60, program 1380, database 1740; one of 1500 gives 30, 780, 1020.
    const bool tight = panelHeight < 2000;
    StatusLines s;
    s.version = tight ? 30 : 60;
    s.database = panelHeight - 2 * lineHeight - (tight ? 0 : 180);
    s.program = s.database - lineHeight - (tight ? 0 : 120);
    return s;
}

HomeGeometry computeHomeLayout(const HomeContent& c)
{
    HomeGeometry g;
    const int W = c.window.width;
    const int H = c.window.height;

    g.picBody = {0, 0, W, H};
    g.picMain = {0, 0, W - 240, H - 600};

    // Header line.
    g.lblOrgNm = {240, 240, c.orgName.width, c.orgName.height};
    g.imgHelp = {g.picMain.width - c.help.width - 240, 270, c.help.width, c.help.height};
    g.lblCID = {g.imgHelp.left - c.cid.width, 240, c.cid.width, c.cid.height};

    // Two halves of equal size.
    const int halfTop = g.lblOrgNm.top + g.lblOrgNm.height + 120;
    // The 360 is half of three 240 gaps: left margin, middle and right margin.
    const int halfWidth = whole(g.picMain.width / 2.0 - 360);
    const int halfHeight = g.picMain.height - g.lblOrgNm.top - g.lblOrgNm.height - 240;
    // From here on, positions inside a half count from that half's own corner, not from picMain.
    g.picMainLeft = {240, halfTop, halfWidth, halfHeight};
    g.picMainRight = {g.picMainLeft.right() + 240, halfTop, halfWidth, halfHeight};

    const int tileHeight = whole(0.18 * halfHeight);
    const int halfTile = whole(halfWidth / 2.0 - 60);

    // Left half: answer-sheet checker, form reader, status panel.
    g.lblAnsH = {120, 60, c.ansHeading.width, c.ansHeading.height};
    g.picAnsH = {0, 0, halfWidth, g.lblAnsH.top + g.lblAnsH.height + 90};
    g.picAnsO[0] = {0, g.picAnsH.bottom() + 120, halfTile, tileHeight};
    g.picAnsO[1] = {g.picAnsO[0].right() + 120, g.picAnsO[0].top, halfTile, tileHeight};
    g.picAnsO[2] = {0, g.picAnsO[0].bottom() + 120, halfTile, tileHeight};
    g.picAnsO[3] = {g.picAnsO[1].left, g.picAnsO[2].top, halfTile, tileHeight};
    g.lblFrmH = {120, 60, c.frmHeading.width, c.frmHeading.height};
    g.picFrmH = {0, g.picAnsO[2].bottom() + 240, halfWidth, g.lblFrmH.top + g.lblFrmH.height + 90};
    g.picFrmO[0] = {0, g.picFrmH.bottom() + 120, halfTile, tileHeight};
    g.picFrmO[1] = {g.picFrmO[0].right() + 120, g.picFrmO[0].top, halfTile, tileHeight};
    // Takes the height left over, ending 240 above the bottom of the half.
    g.picSerial = {0, g.picFrmO[0].bottom() + 240, halfWidth, halfHeight - g.picFrmO[0].bottom() - 480};

    // Right half: question paper, settings, contact panel.
    g.lblQpgH = {120, 60, c.qpgHeading.width, c.qpgHeading.height};
    g.picQpgH = {0, 0, halfWidth, g.lblQpgH.top + g.lblQpgH.height + 90};
    g.imgQPGSet = {g.picQpgH.width - c.qpgSet.width - 120,
                   whole(g.picQpgH.height / 2.0 - c.qpgSet.height / 2.0), c.qpgSet.width, c.qpgSet.height};
    g.picQpgO[0] = {0, g.picQpgH.bottom() + 120, halfTile, tileHeight};
    g.picQpgO[1] = {g.picQpgO[0].right() + 120, g.picQpgO[0].top, halfTile, tileHeight};
    // Copies picSerial so both bottom panels line up; it must be set before setHeight, which
    // subtracts its height.
    g.picLogoAds = {0, g.picSerial.top, g.picSerial.width, g.picSerial.height};
    const int setWidth = whole(halfWidth / 3.0 - 90);
    // The 720 covers 120 above each of the two rows, 240 between the second row and picLogoAds,
    // and 240 below that panel.
    const int setHeight = whole((halfHeight - g.picQpgO[0].bottom() - g.picLogoAds.height - 720) / 2.0);
    g.picSetO[0] = {0, g.picQpgO[0].bottom() + 120, setWidth, setHeight};
    g.picSetO[1] = {g.picSetO[0].right() + 120, g.picSetO[0].top, setWidth, setHeight};
    g.picSetO[2] = {g.picSetO[1].right() + 120, g.picSetO[0].top, setWidth, setHeight};
    g.picSetO[3] = {0, g.picSetO[0].bottom() + 120, setWidth, setHeight};
    g.picSetO[4] = {g.picSetO[3].right() + 120, g.picSetO[3].top, setWidth, setHeight};
    g.picSetO[5] = {g.picSetO[4].right() + 120, g.picSetO[3].top, setWidth, setHeight};

    // Status lines; the lowest slot of the panel stays empty.
    const StatusLines lines = statusLinePositions(g.picSerial.height, c.statusLine);
    g.lblVersion = {120, lines.version, 0, c.statusLine};
    g.lblDatabase = {120, lines.database, 0, c.statusLine};
    g.lblProgram = {120, lines.program, 0, c.statusLine};

    g.lblContact = centredIn({g.picLogoAds.width, g.picLogoAds.height}, c.contact);
    return g;
}

} // namespace vendrel
