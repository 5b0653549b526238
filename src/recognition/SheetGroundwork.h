#pragma once

// What reading a sheet works out from its picture alone, before an
// operator, a store or a character engine has any say: its index marks,
// its way round, where its rows are printed and what each bubble holds.
// That is most of a read's time, and it depends on nothing but the picture
// and the layout, so a batch can work it out on the thread that loaded the
// picture while its own thread still stores the sheets before. The read
// then takes each part only where it comes to that step with the same
// inputs (the same marks, the picture neither turned nor painted, the same
// threshold); anywhere else it works the step out itself, so what it reads
// is the same either way.

#include "recognition/IndexMarks.h"
#include "recognition/PrintedRows.h"
#include "recognition/SheetMarkDecision.h"
#include "recognition/SheetOrientation.h"

#include <optional>
#include <vector>

namespace vendrel {

struct SheetReadRequest;

struct SheetGroundwork
{
    // The search for the layout's four marks on the picture as loaded.
    bool marksSought = false;
    IndexMarks marks;
    std::vector<Corner> marksInsideMargins; // sought only when all four were found
    // Below, all for those marks: the threshold the bubbles were judged by
    // and their size at the scale the marks show the sheet printed at.
    int threshold = 0;
    double bubbleWidth = 0, bubbleHeight = 0;
    std::optional<OrientationVerdict> orientation;
    bool mirrored = false;
    std::optional<PrintedRowSearch> printedRows;
    std::optional<SheetMarkDecision> decision;
};

// The groundwork of one sheet: as far as the read would take the picture
// without asking anyone or changing it (a sheet upside down or with a
// mark missing stops it early). `request` is the one the read will be
// given, without identifier checks; nothing is painted into `workingImage`.
SheetGroundwork workOutGroundwork(const SheetRaster& workingImage, const std::vector<TemplateRow>& rows,
                                  const SheetReadRequest& request);

// Whether two searches found the same four marks.
bool sameMarks(const IndexMarks& a, const IndexMarks& b);

} // namespace vendrel
