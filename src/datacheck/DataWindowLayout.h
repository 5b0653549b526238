#pragma once

#include "platform/Error.h"
#include "platform/Twips.h"

#include <array>
#include <optional>

namespace vendrel {

// The places of the data window's controls that follow its size, starting
// from their design places. Tops are where the window put each control; the
// rules keep them.
struct DataWindowPlaces
{
    TwipRect tabs{120, 360, 14895, 9735};          // SSTab1, in the window
    TwipRect buttonStrip{12360, 120, 2670, 465};   // FrameBTN, in the window
    TwipRect checkFrame{120, 360, 14655, 9255};    // FrameCHECK, in SSTab1
    TwipRect recordList{120, 1920, 3495, 7215};    // ListViewDATA, in FrameCHECK
    TwipRect valueGrid{3720, 360, 3975, 8415};     // DataGridVAL
    TwipRect blankValue{5640, 8805, 2055, 375};    // CommandCHECKDATA(2)
    TwipRect removeDigits{3720, 8805, 1695, 375};  // CommandCHECKDATA(3)
    TwipRect sheetPicture{7780, 360, 6600, 8625};  // PictureSHEETBASE
    TwipRect horizontalBar{7800, 8985, 6615, 255}; // HScroll1
    TwipRect verticalBar{14380, 360, 255, 8775};   // VScroll1
    // FrameDATA, FrameUPLOAD, FrameFIELDS, FrameOUTPUT, FrameMergeData.
    std::array<TwipRect, 5> otherFrames{{{120, 360, 14655, 9255},
                                         {120, 360, 14655, 9255},
                                         {120, 360, 14655, 9255},
                                         {120, 360, 14655, 9255},
                                         {120, 360, 14655, 9255}}};
};

// What one resize did: nothing (the window is hidden or has no size), or
// each step tried, with the last step that could not be done.
struct DataWindowLayoutOutcome
{
    bool laidOut = false;
    int failedSteps = 0;
    std::optional<Error> lastFailure;
};

// Fits the places to a window of the given inner size in twips. Each step is
// tried on its own: a size or place that would come out negative leaves that
// control where it was, and the next step is still tried.
DataWindowLayoutOutcome layOutDataWindow(bool visible, int width, int height, DataWindowPlaces& places);

// The sheet picture's own scroll bars (HScroll1, VScroll1) count twips. Not
// stretched, a bar reaches 1000 twips past the picture's far edge, at most
// the bar's limit of 32767 (never below 0). Picture and box in pixels.
inline constexpr int PictureBarLimit = 32767;
int pictureBarMaximum(int picture, int box);
// How many pixels the picture has moved at a bar's value: one twip a unit,
// or, on a bar held at its limit, the picture's whole size over the range.
int pictureShift(int value, int maximum, int picture);
// The bar's value for a picture moved by that many pixels (the picture was
// moved another way, by the wheel).
int pictureBarValue(int shift, int maximum, int picture);

} // namespace vendrel
