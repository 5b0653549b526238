#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"

#include <QString>

namespace vendrel::bench {

// A synthetic scanned answer sheet on A4 at `dpi`: off-white paper with a
// little grain, four index marks in the corners, a header of text-like
// strokes and four blocks of 50 rows of 5 bubbles, about one in five filled.
GreyImage drawSyntheticSheet(int dpi = 300);

struct SheetFixtureFiles
{
    QString jpeg;   // 300-dpi grey JPEG, quality 85
    QString g4Tiff; // the same sheet thresholded at 128, CCITT G4 TIFF at 300 dpi
};

// Writes (over any earlier ones) the two fixture files into `folder`, so
// benchmarks of the reader share the same sheets.
Result<SheetFixtureFiles> writeSheetFixtures(const QString& folder);

} // namespace vendrel::bench
