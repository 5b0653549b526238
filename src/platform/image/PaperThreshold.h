#pragma once

#include "platform/image/RasterConversion.h"
#include "platform/image/SheetRaster.h"

#include <vector>

namespace vendrel {

// A box of pixels, both ends included.
struct PixelBox
{
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
};

// The paper round each pixel of a box: the grey a dark object narrower than
// 2 * reach + 1 pixels would have had without it (a closing of the grey:
// the lightest grey within reach, then the darkest of those within reach).
// A shadow or a lamp's fall-off over the page is followed as it runs; a
// mark, a line or a letter is filled in with the paper beside it. Rows of
// the box, top to bottom; an empty or outside box gives nothing.
GreyImage paperAround(GreyView grey, PixelBox box, int reach);

// Black and white against the paper round each pixel, inside `boxes` only
// (white elsewhere): a pixel is black when it is darker than `threshold`
// (the fixed threshold, on white paper) scaled to its own paper, i.e. when
// grey * 255 < threshold * paper, and that paper is light enough to hold a
// mark at all (a black scanner bed or lid round the sheet is no paper).
// On white paper this is the fixed threshold; in the shadow of an open lid,
// or on the darker side of a page lit unevenly, black marks stay marks and
// the paper stays white. `reach` is the paper's reach (paperAround). The
// raster has the grey's size.
SheetRaster thresholdToLocalPaper(GreyView grey, int threshold, int reach,
                                  const std::vector<PixelBox>& boxes);

} // namespace vendrel
