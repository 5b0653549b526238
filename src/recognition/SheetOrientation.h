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

// The marks as a mirrored picture has them: left and right (or top and
// bottom) exchanged.
IndexMarks mirroredMarks(const IndexMarks& marks, bool leftRight);

// Whether the picture is mirrored (a tool flipped it, or a page split from
// a multi-page file lost the orientation its file gave it): its printed
// bubbles, or else its marks, sit on the layout's places clearly more often
// mirrored (across, or top to bottom) than as it lies or turned. A layout
// as wide one way as the other shows them both ways and tells nothing.
// `told`: what tellOrientation made of the sheet (its print both ways).
bool fitsOnlyMirrored(const OrientationInput& input, const std::vector<TemplateRow>& rows,
                      const OrientationVerdict& told);

// Whether the page's filled bubbles lie off the layout's places: solid
// blots of ink the size of a bubble's middle between the marks, away from
// every place of the layout, more of them than the places it holds marked.
// On the layout's own sheet, printed or in a drop-out colour, a pen's fills
// sit on its places; on two sheets printed small on one paper, or a sheet
// of another layout, they lie anywhere.
bool marksLieOffTheLayout(const OrientationInput& input, const std::vector<TemplateRow>& rows);

// Turns a picture by 180 degrees in place.
void turnHalf(SheetRaster& raster);
void turnHalf(GreyImage& grey);

} // namespace vendrel
