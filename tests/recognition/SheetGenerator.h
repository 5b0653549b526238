#pragma once

#include "platform/image/SheetRaster.h"
#include "recognition/ReadingTemplate.h"

#include <vector>

namespace vendrel::testing {

// A layout to draw: the sheet row, its blocks, and where the left-top index
// mark's centre lies on the paper (dots, 300 per inch).
struct TestLayout
{
    SheetRow sheet;
    std::vector<BlockRow> blocks;
    double markLeft = 150, markTop = 150;
    double paperWidth = 2480, paperHeight = 3508; // A4 in dots
};

// One filled bubble: block identifier, column and row from 1, the grey of
// the fill (0 black pencil, ~110 light pencil, ~160 an erasure), and the
// part of the bubble filled, from its left edge.
struct PencilMark
{
    int blockId = 0;
    int column = 1, row = 1;
    int level = 20;
    double coverage = 1.0;
    // The share of the fill's grain left as paper, as a pencil leaves it
    // on a rough sheet: specks of `speckleDots` across where the lead
    // skipped.
    double speckle = 0;
    double speckleDots = 4;
};

// What the scanner did to the paper.
struct ScanDistortion
{
    double shiftXmm = 0, shiftYmm = 0;
    double rotationDeg = 0;    // about the page centre
    double scale = 1.0;        // paper to image
    int background = 255;      // paper grey
    int outside = 255;         // grey of the scanner lid round the paper (0: a black bed)
    double noiseSigma = 0;     // grey noise on every pixel
    double speckleDensity = 0; // share of pixels turned into black specks
    double blurDots = 0;       // radius of the lens blur (Gaussian sigma, dots at 300 per inch)
    // A sheet feeder that slipped: the band of the paper from `bandTopDots`
    // to `bandBottomDots` (dots from the paper's top) comes out longer by
    // `bandStretch` (1.026: 2.6 %), and all below it lower by as much.
    double bandTopDots = 0, bandBottomDots = 0, bandStretch = 1.0;
    // A feeder whose speed wanders: down the page the paper's vertical
    // scale moves between 1 - `wanderScale` and 1 + `wanderScale` and back
    // every `wanderPeriodDots`, starting at `wanderPhase` (radians).
    double wanderScale = 0, wanderPeriodDots = 1800, wanderPhase = 0;
    unsigned seed = 1;
};

struct SheetDrawing
{
    TestLayout layout;
    std::vector<PencilMark> marks;
    int dpi = 100; // image resolution
    ScanDistortion scan;
    int outlineLevel = 60;           // grey of the printed bubble outlines
    std::vector<int> missingCorners; // corner numbers (1..4) left unprinted
    // Printed rectangles (a corner block of another shape), from (x0, y0)
    // to (x1, y1) in dots from the left-top mark, solid black or, with a
    // `coverage` below 1, a halftone screen of round black dots covering that
    // share of it.
    struct Patch
    {
        double x0, y0, x1, y1;
        double coverage = 1.0;
    };
    std::vector<Patch> patches;
    // The corner marks' share of black: below 1 they are printed as a
    // halftone screen of that coverage; `halftonePeriodDots` apart.
    double markCoverage = 1.0;
    double halftonePeriodDots = 5;
    // Each corner mark (1..4 at 0..3) printed this far (dots, x then y) from
    // where the layout has it, as on a layout made by eye over a scanned form.
    double markOffsets[4][2] = {};
    // Stray pencil lines: from (x0, y0) to (x1, y1) in dots from the left-top
    // mark, `width` dots wide (at least a pixel).
    struct Stroke
    {
        double x0, y0, x1, y1;
        int level;
        double width = 2;
    };
    std::vector<Stroke> strokes;
    // The character of every bubble printed inside it, as the designer's
    // "Text Label" prints it: general options A, B, ... by column, numeric
    // digits 1 to 9 and 0 by row. `level` is the grey of the print (0
    // black, 105 the magenta of "Two Color" scanned in grey, -1 none).
    struct BubbleLabels
    {
        int level = -1;
        double height = 0.75;    // share of the bubble's height
        double strokeDots = 3.5; // width of the strokes
    } labels;
    // A coffee ring: its rim, `rimDots` wide, of grey `rimLevel` on a circle
    // of `radius` dots round (x, y) (dots from the left-top mark), the inside
    // tinted to `insideLevel`.
    struct Stain
    {
        double x, y, radius;
        int rimLevel;
        double rimDots = 15;
        int insideLevel = 255;
    };
    std::vector<Stain> stains;
    // Bubbles printed as squares (their outline and a pen's fill), as some
    // forms have them, rather than ellipses.
    bool squareBubbles = false;
    // The question's number ("12.") printed in bold beside each row of a
    // general block, before its first bubble or after its last, ending (or
    // starting) `gapSteps` horizontal spacings from the bubble's centre;
    // `level` -1 prints none.
    struct RowNumbers
    {
        int level = -1;
        bool afterRow = false;
        double height = 0.9;   // share of the bubble's height
        double strokeDots = 7; // bold
        double gapSteps = 0.8;
    } rowNumbers;
};

// Draws the scanned sheet as a grey image.
GreyImage drawSheet(const SheetDrawing& drawing);

// Black where the grey is below the threshold.
SheetRaster thresholdImage(const GreyImage& image, int threshold = 128);

// Black and white by error diffusion (Floyd-Steinberg), as a fax or a
// scanner set to "halftone" makes greys: a grey becomes a share of black
// pixels.
SheetRaster ditheredImage(const GreyImage& image);

// Adds a block to the layout: its first bubble's centre (or a field's
// corner) at (x, y) dots from the left-top mark, `hor` x `ver` bubbles (a
// field: its size in dots).
void addBlock(TestLayout& layout, int id, const QString& name, int x, int y, int hor, int ver, int type);

// A4 answer sheet with a numeric candidate block ("Info", block 201, 8
// columns x 10 rows), a test block ("Info1", block 202, 2 x 10) and
// `questions` general blocks of 5 options (blocks 1.., in four columns).
TestLayout answerSheetLayout(int questions);

} // namespace vendrel::testing
