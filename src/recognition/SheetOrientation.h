#pragma once

#include "platform/image/SheetRaster.h"
#include "recognition/IndexMarks.h"
#include "recognition/PageFields.h"
#include "recognition/ReadingTemplate.h"

#include <vector>

namespace vendrel {

struct MarkDecisionSettings;
struct ReadingSettings;

// The four index marks are symmetric, so a sheet fed upside down shows them
// just as an upright one does; the sheet itself must tell which way it lies.
enum class SheetTurn
{
    Upright,
    HalfTurn, // turned by 180 degrees
    Unknown
};

// What one way round shows at the template's bubble places.
struct OrientationCue
{
    int printedBubbles = 0; // places where an ellipse is printed (or filled)
    int markedBubbles = 0;  // places holding a mark
    int singleColumns = 0;  // numeric header columns with exactly one mark
    int crowdedColumns = 0; // numeric header columns with two marks or more
};

struct OrientationVerdict
{
    SheetTurn turn = SheetTurn::Upright;
    int bubblePlaces = 0;
    OrientationCue upright, halfTurn;
};

struct OrientationInput
{
    const SheetRaster& raster; // only read
    const IndexMarks& marks;   // all four found
    const PageFields& page;
    const ReadingSettings& settings;
    // What a bubble is judged marked by: the threshold in force, as the mark
    // decision will be given it.
    const MarkDecisionSettings& decisionSettings;
    const GreyImage* grey = nullptr; // as for the block readers
    int greyDarkLevel = 0;
};

// Tells the sheet's way round from three cues, each taken both ways round,
// the first that tells deciding: the printed bubble outlines (the layout's
// bubbles are not where a turned sheet has them); where they do not tell
// (paper printed in a colour the scanner drops, outlines too thin for the
// working resolution), the marks, which sit on bubble places only the right
// way round; then the numeric header blocks, crowded one way round and one
// mark a column the other. A sheet is turned only when no cue says it lies
// upright. A sheet nothing tells is taken as it lies when it reads the same
// both ways round, and is Unknown otherwise.
OrientationVerdict tellOrientation(const OrientationInput& input, const std::vector<TemplateRow>& rows);

// The marks as a sheet turned by 180 degrees has them: its left-top mark is
// the image's right-bottom one, and so on.
IndexMarks halfTurnedMarks(const IndexMarks& marks);

// Turns a picture by 180 degrees in place.
void turnHalf(SheetRaster& raster);
void turnHalf(GreyImage& grey);

} // namespace vendrel
