#pragma once

// Where a sheet's bubble rows are printed, found from the bubbles
// themselves near the place the four corner marks give them. The marks'
// fit is one smooth map of the page; a sheet feeder that slips stretches one
// band of the page and moves every row below it, and marks printed a little
// off the layout (a layout made by eye over a scanned form) move the rows
// near one end. Read at the fitted place, such a row's marks fall between
// the bubbles and the row reads blank.

#include "recognition/IndexMarks.h"
#include "recognition/PageFields.h"
#include "recognition/ReadingTemplate.h"

#include <QRect>
#include <QString>

#include <memory>
#include <vector>

namespace vendrel {

struct PrintedRowSearch
{
    // The shifts to sample through; null when every row lies where the
    // marks put it, or when the sheet shows too little print to tell.
    std::shared_ptr<const LocalShifts> shifts;
    // A row lies off its fitted place (its neighbours were found moved) but
    // its own bubbles were not found: reading it there could store its
    // marks as blank.
    bool lost = false;
    QString lostBlock;    // the first such block
    int rowsFound = 0;    // block rows whose printed bubbles were found
    double largestDy = 0; // the largest shift down or up found, image pixels
    double largestDx = 0; // the same across
    // Too few rows showed their outlines near their places to go by: a
    // print the scan does not show (a drop-out colour), or no print of the
    // layout there at all.
    bool printNotFound = false;
};

// Searches each row of every bubble block for its printed outlines (the
// top and bottom of each bubble for the rows, the left and right for the
// block's columns) within about half a row of the place the tracking of the
// rows already found predicts. Reads `grey` when given (same size as the
// raster), else the raster.
PrintedRowSearch findPrintedRows(const SheetRaster& raster, const GreyImage* grey, const PageFields& page,
                                 const SheetTransform& transform, const std::vector<TemplateRow>& rows);

// Where the layout's blocks that are not bubbles (printed and hand-printed
// text, barcodes, pictures) lie in the picture: each block's rectangle
// through the marks' fit, `reach` image pixels beyond it. Their print and
// what is written in them is the layout's own, however it lies between or
// beside the bubbles.
std::vector<QRect> fieldBlockAreas(const std::vector<TemplateRow>& rows, const SheetTransform& transform,
                                   double reach);

// The share of the paper between the columns of the bubble blocks (the
// lines midway between neighbouring bubbles of a row, a row high) that is
// inked. On the layout's own sheet that is paper, whether its print shows or
// not, but for a line or a stain that crosses it; the print of something
// else whose corner marks happen to fit (two sheets printed small on one
// paper, a sheet of another layout) crosses it all over. What lies inside
// the layout's other blocks is left out.
double inkBetweenColumns(const SheetRaster& raster, const GreyImage* grey, const PageFields& page,
                         const SheetTransform& transform, const std::vector<TemplateRow>& rows);

} // namespace vendrel
