#pragma once

#include "platform/Twips.h"

#include <array>

namespace vendrel {

// Placement of the home screen, in twips. Pure arithmetic, so that it can
// be checked without a window.
inline constexpr int MinWindowWidth = 15360;
inline constexpr int MinWindowHeight = 10800;

struct TwipSize
{
    int width = 0;
    int height = 0;
    bool operator==(const TwipSize&) const = default;
};

// The main window's outer size after the minimum-size rule.
TwipSize clampWindowSize(TwipSize outer);

// The sizes of the elements that size themselves to their contents.
struct HomeContent
{
    TwipSize window; // outer size of the main window
    TwipSize orgName;
    TwipSize cid;
    TwipSize help;
    TwipSize ansHeading;
    TwipSize frmHeading;
    TwipSize qpgHeading;
    TwipSize qpgSet;
    TwipSize contact;
    int statusLine = 0; // height of one status line
};

// Every placement of the home screen. Positions are relative to the
// element's container: picMain in picBody; the header and the halves in
// picMain; group elements in their half; headings' labels and icons in the
// heading panel; status lines in picSerial; lblContact in picLogoAds.
struct HomeGeometry
{
    TwipRect picBody, picMain;
    TwipRect lblOrgNm, imgHelp, lblCID;
    TwipRect picMainLeft, picMainRight;
    TwipRect picAnsH, lblAnsH;
    std::array<TwipRect, 4> picAnsO;
    TwipRect picFrmH, lblFrmH;
    std::array<TwipRect, 2> picFrmO;
    TwipRect picSerial;
    TwipRect picQpgH, lblQpgH, imgQPGSet;
    std::array<TwipRect, 2> picQpgO;
    TwipRect picLogoAds;
    std::array<TwipRect, 6> picSetO;
    TwipRect lblVersion, lblProgram, lblDatabase;
    TwipRect lblContact;
};

// The placement for a window of that size (already past the minimum-size rule).
HomeGeometry computeHomeLayout(const HomeContent& content);

// Inside a tile panel: the label of a group tile, the label of a settings
// tile, and a picture centred in the panel.
TwipRect groupTileLabel(TwipSize panel);
TwipRect settingsTileLabel(TwipSize panel);
TwipRect centredIn(TwipSize panel, TwipSize item);

// The status lines in a status panel of height panelHeight (top positions).
struct StatusLines
{
    int version = 0;
    int program = 0;
    int database = 0;
};
StatusLines statusLinePositions(int panelHeight, int lineHeight);

} // namespace vendrel
