#pragma once

#include "platform/image/SheetRaster.h"

#include <QString>

namespace vendrel::fields {

// The pixel counts of a field picture made black and white.
struct BlankFieldCounts
{
    int colours = 0; // distinct colours: 1 or 2 (0 for an empty picture)
    int black = 0;
    int other = 0;
};

// Counts the pixels of the field after the elimination threshold: darker than
// the threshold is black.
BlankFieldCounts countFieldPixels(const GreyImage& field, int threshold);

// Whether a field holds nothing worth reading: after the elimination threshold
// (settings 71 for hand-printed boxes, 72 for printed fields) it is of one
// colour, has at most 10 black pixels or no white pixel. A threshold of 0
// turns the test off (never blank).
bool isBlankField(const GreyImage& field, int threshold);

// The same test of a saved field picture. A file that does not exist or cannot
// be read counts as not blank, so that the field still goes to the engine.
bool isBlankFieldPicture(const QString& path, int threshold);

} // namespace vendrel::fields
