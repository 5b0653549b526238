#pragma once

// A bubble on the sheet: where it lies (its centre through the sheet
// transform, the part of it that is measured), how dark it is on the
// black-and-white picture and the grey one, what its darkness makes of it
// against settings 5 and 6, and the read indicators painted over it. The
// mark decision and the block readers both build on these.

#include "platform/image/SheetRaster.h"
#include "recognition/IndexMarks.h"
#include "recognition/PageFields.h"
#include "recognition/ReadingTemplate.h"

namespace vendrel {

struct MarkDecisionSettings;

// What a bubble's darkness makes of it.
enum class BubbleState
{
    Marked,
    AboveUpper,
    Probable,
    Faint
};

// Darkness as a whole percentage, an exact half to the even neighbour
// (61 dark of 200 gives 30). No pixels give 0.
int darknessPercent(long dark, long light);

// A bubble's darkness against settings 5 and 6 as the mark decision was
// given them: the one rule of the decision, the block readers and the
// orientation check.
BubbleState judgeBubble(int percent, const MarkDecisionSettings& settings);

// The dark (black or painted green) pixels of a rectangle, both ends
// included; pixels outside the image count as light.
struct PixelCount
{
    long dark = 0, light = 0;
};
PixelCount countDarkPixels(const SheetRaster& raster, int x0, int y0, int x1, int y1);
// The same, where a pixel also counts as dark when the grey picture of the
// sheet (same size as the raster) is below `greyDarkLevel` at most of the
// pixel and its neighbours inside the rectangle.
PixelCount countDarkPixels(const SheetRaster& raster, const GreyImage& grey, int greyDarkLevel, int x0,
                           int y0, int x1, int y1);

// The grey below which a pixel of the grey picture is part of a mark: about
// a fifth of the way from this sheet's paper (the median grey of the page) to
// its ink (the grey inside the index marks), so that light pencil counts and
// an erasure does not. 0 when the picture shows too little contrast to tell
// them apart.
int greyMarkLevel(const GreyImage& grey, const IndexMarks& marks);

// The black of a sheet: the mean grey of the 3 x 3 pixels at the centre of
// each index mark found; -1 when none was found.
int indexMarkGrey(const GreyImage& grey, const IndexMarks& marks);

// Read indicators painted into the working image.
void paintFilledRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink);
void paintRectOutline(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink);
void paintHatchedRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink);

// The centre of the bubble in column `column` and row `row` (from 1) of a
// block, in image pixels.
void bubbleCentre(const SheetTransform& transform, const PageFields& page, const TemplateRow& row, int column,
                  int rowInBlock, double& x, double& y);

// The part of a bubble centred on (x, y) that is measured: its inner 60 %,
// which lies inside a printed ellipse or circle with room to spare, so the
// printed outline never counts as a mark. Both ends included.
struct BubbleRect
{
    int x0, y0, x1, y1;
};
BubbleRect innerRect(const PageFields& page, double x, double y);

} // namespace vendrel
