#pragma once

// What pens and scanners do to the marks themselves, beyond the pencil
// fills the sheet generator draws: a ball-point hatch over part of a
// bubble, pen colours on each print colour in colour and grey scans, paper
// lit unevenly across the page. Each helper says what it draws.

#include "PageDegradations.h"
#include "SheetGenerator.h"

#include <QColor>

#include <vector>

namespace vendrel::testing {

// Dots from the left-top mark to the centre of a bubble (column and row
// from 1) of a block of the layout; false when there is no such block.
bool bubbleCentreDots(const TestLayout& layout, int blockId, int column, int row, double& x, double& y);

// A ball-point hatch in a bubble: strokes `strokeDots` wide, `spacingDots`
// apart, at `angleDeg` (0 across), over a band through the bubble's centre
// that covers `coverage` of its area; the strokes stop at its outline.
struct Hatch
{
    int blockId = 0;
    int column = 1, row = 1;
    double coverage = 1.0;
    double angleDeg = 0;
    double strokeDots = 4;  // 0.34 mm
    double spacingDots = 5; // 0.42 mm: a hatch meant to fill
};
std::vector<SheetDrawing::Stroke> hatchStrokes(const TestLayout& layout, const Hatch& hatch, int level);

// A page printed in `print.colour` (its bubble outlines and `print.strokes`,
// letters say), marked with `pen.colour` (the drawing's fills and
// `pen.strokes`, hatches say); the corner marks and the drawing's own
// strokes stay grey. An invalid pen colour leaves the marks grey pencil.
struct InkLayer
{
    QColor colour;
    std::vector<SheetDrawing::Stroke> strokes;
};
// A stain of a tinted liquid (coffee, tea): the drawing's stain shape, its
// greys the share of `colour` it lays on the paper.
struct TintedStain
{
    SheetDrawing::Stain shape;
    QColor colour;
};
ColourPage drawInkedSheet(const SheetDrawing& drawing, const InkLayer& print, const InkLayer& pen,
                          const std::vector<TintedStain>& tinted = {});

// The grey a scanner's grey mode makes of a colour page: each pixel's luma
// (0.299 R + 0.587 G + 0.114 B).
GreyImage greyScanOf(const ColourPage& page);

// Light that falls off across the page, as from a failing lamp: the paper
// keeps `brightest` of its grey at one edge and `darkest` at the other,
// in a straight ramp left to right (or top to bottom), and every ink with it.
struct UnevenLight
{
    double brightest = 1.0, darkest = 1.0;
    bool topToBottom = false;
};
void lightUnevenly(GreyImage& page, const UnevenLight& light);
void lightUnevenly(ColourPage& page, const UnevenLight& light);

} // namespace vendrel::testing
