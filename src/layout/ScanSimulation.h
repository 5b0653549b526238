#pragma once

#include "layout/SheetImage.h"

#include <QImage>

namespace vendrel {

// How the scanner turns the printed colours into the file's pixels.
enum class ScannerMode
{
    Grey,    // a grey scan: each colour by its luma (0.299 R + 0.587 G + 0.114 B, as
             // a scanner's grey mode and a JPEG's Y have it): magenta becomes mid-grey
    DropOut, // a drop-out scanner's red light: red, pink and magenta print as
             // light as the paper, black, grey and pencil stay as dark as they are
    Colour,  // a colour scan
};

// A drawn sheet made to look as it comes back from a scanner, for sample
// sheets, tests and benchmarks of the reader.
struct ScanDistortion
{
    double turnDegrees = 0; // about the page centre
    double shiftXmm = 0, shiftYmm = 0;
    double scale = 1;    // the scanner's slightly wrong size
    int dpi = 300;       // resolution of the scan
    int paperGrey = 255; // background of the page
    double speckle = 0;  // share of pixels turned dark or light at random
    unsigned seed = 1234;
    ScannerMode mode = ScannerMode::Grey;
};

// The page (drawn at pageDpi) turned, shifted and scaled about its centre
// onto paper of the given grey, at the scan's resolution, with speckle: a
// grey image, or an RGB32 one for a colour scan.
QImage simulateScan(const QImage& page, double pageDpi, const ScanDistortion& scan);

// A pencil mark of the given darkness (0 black .. 255 white) filling the
// bubble at column and row of a drawn block: faint and stray marks that the
// layout's own filling does not make.
void paintMark(QImage& page, const DrawnBlock& block, int column, int row, int grey);

} // namespace vendrel
