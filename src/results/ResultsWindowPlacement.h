#pragma once

#include <QRect>

#include <array>

namespace vendrel::results {

// Where the results window's parts sit, in twips (15 to a pixel on a
// 96-dpi screen). The command panel's frames are placed inside the panel,
// the group filter and list inside the group frame; everything else inside
// the window.
struct ResultsWindowParts
{
    QRect commandPanel;  // FrameOP, anchored to the right edge, full height
    QRect buttonBar;     // FrameBTN, top of the panel
    QRect processFrame;  // FrameSCH, step 1
    QRect printFrame;    // FramePREVIEW, step 2
    QRect exportFrame;   // FrameEXPORT, step 3
    QRect uploadFrame;   // FrameUPLOAD, step 4
    QRect progressFrame; // FramePRG, at the panel's foot
    QRect title;         // Label2(4), along the top of the lists
    QRect seriesList;    // ListViewTYPE
    QRect subjectList;   // ListViewSUB, fixed height
    QRect groupFrame;    // FrameGRP
    QRect allGroups;     // CheckAllGRP, in the group frame
    QRect groupFilter;   // TextGRP, in the group frame
    QRect groupList;     // ListViewGROUP, in the group frame
    QRect allTests;      // CheckALL, above the test list
    QRect testList;      // ListViewEXAM
    int seriesColumn = 0;
    int subjectColumn = 0;
    int groupColumn = 0;
    std::array<int, 3> testColumns{}; // test, date, records
};

// The parts as designed for the window's design size of 15120 by 10215.
ResultsWindowParts designedResultsWindowParts();

// Places the parts for a window of the given inner width and height (twips)
// by the window's rules: the panel keeps its width at the right edge, the
// series list and the group frame share the height the subject list leaves,
// the test list takes the width between, and the panel's frames keep their
// heights with a gap of 1.5% of the panel's height between them. A window
// of no width or height (minimised) changes nothing. A size that would come
// out negative is not assigned (the part keeps the old one) and the rest
// are still placed; returns false when any was not.
bool placeResultsWindowParts(ResultsWindowParts& parts, int width, int height);

} // namespace vendrel::results
