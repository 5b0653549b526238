#pragma once

#include "platform/image/SheetRaster.h"

#include <QRect>

namespace vendrel::fields {

// Where a field block lies on the sheet being read: its origin and the skew
// values of the page (from the index marks) and its size in sheet dots.
struct FieldPlacement
{
    double blockX = 0; // block origin, pixels of the working image
    double blockY = 0;
    double slopeX = 0;
    double slopeY = 0;
    double stretchX = 0;
    double stretchY = 0;
    int width = 0;    // field width in sheet dots (300 per inch)
    int height = 0;   // field height in sheet dots
    double scale = 1; // working resolution / 100
};

// How a field is cut: printed-text fields (and the outline shown of a
// barcode field) two 100-dpi pixels inside their outline, hand-printed boxes
// two pixels outside it (with their printed frame), and a barcode for the
// decoder ten pixels outside it: an operator draws the block tight to the
// bars, and the decoder finds no symbol without the quiet zone around it.
enum class FieldCut
{
    Inside,
    WithFrame,
    WithQuietZone
};

// The rectangle of the field in pixels of the working image, corrected for
// skew; coordinates rounded half to even.
QRect fieldRectangle(const FieldPlacement& placement, FieldCut cut);

// Where a picture block lies in the working image: from the top-left index
// mark (x1, y1), the block's position and size in sheet dots, the relative
// deviations of the measured index-mark distances and the working resolution.
struct PictureBlockPlacement
{
    int cornerX = 0;
    int cornerY = 0;
    int boxX = 0;
    int boxY = 0;
    int width = 0;  // sheet dots
    int height = 0; // sheet dots
    double deviationX = 0;
    double deviationY = 0;
    double dpi = 100;
};
QRect pictureBlockRectangle(const PictureBlockPlacement& placement);

// The rectangle of the image, copied unscaled; parts outside the image are white.
GreyImage cutField(const GreyImage& image, const QRect& rect);

// The field turned by `degrees` counter-clockwise (the read angle of printed
// fields): 0 or less leaves it as it is, 270 turns it by -90; angles that are
// not a multiple of 90 turn it about its centre onto a white field large
// enough to hold it.
GreyImage rotatedField(const GreyImage& field, int degrees);

// Draws the outline of a field from (left, top) to (left + width, top + height)
// into the working image.
void drawFieldOutline(SheetRaster& working, const QRect& rect, SheetRaster::Ink ink);

// Pixels darker than `threshold` black (0), the others white (255).
GreyImage thresholded(const GreyImage& image, int threshold);

} // namespace vendrel::fields
