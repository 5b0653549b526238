#pragma once

// What counts as a mark on one sheet. The decision runs in named steps,
// in this order (SheetMarkDecision.cpp calls them; MarkDecisionStages.h
// names the file of each):
//
//  1. Local paper: the paper round each bubble, from the gaps between the
//     bubbles of its cell and its neighbourhood (a stain under a cell, a page
//     lighter on one side, a failing lamp: 170 to 255 across one page).
//  2. Measure: each pixel's ink is its darkness between that paper and the
//     black of the index marks (0 paper, 1 black); a bubble keeps the ink
//     most of it reaches, the share of it inked plainly (0.4 or more, as a
//     pen, firm pencil or a light but clear pencil mark) and so on. A dot
//     in the middle of a bubble counts by the share of the whole bubble it
//     covers; a straight line that runs on through the gaps beside a
//     bubble (a scanner's streak) is found there too.
//  3. Print: what the bubbles of each place (the same printed letter) show
//     unfilled, which every share and fill is counted beyond. Where a
//     letter is printed in the bubbles, its spread of inks too: a pen's
//     oval over or beside the letter is the share of the room the letter
//     leaves that it inks plainly, wherever in the bubble the letter lies.
//  4. Sure marks: a bubble inked plainly over setting 5's share beyond its
//     print (or its letter) is marked, whatever else the sheet holds: a
//     lighter answer beside firm ones, a ball-point hatch by the area it
//     covers. An even grey is marked by its ink, over the band where light
//     fills and erasures measure the same.
//  5. The sheet's groups: below that, the sheet's own filled bubbles set
//     the levels, so that a sheet filled all in light pencil is read, while
//     erasures, stains and creases far lighter than the marks are no marks;
//     a mark far lighter than the firmest mark of its question is an
//     erasure beside the answer. A mark alone in its question is never
//     judged against the firmest marks of other questions.
//  6. Probable marks: a bubble neither sure nor plainly empty (a partial
//     plain fill in setting 6's band, a fill between the sheet's groups, an
//     even grey in the band where light fills and erasures meet that is the
//     only mark of its question, a bubble marked only by a line through it)
//     is probable, and settings 64 and 65 route it. An even grey in that
//     band beside a firmer mark of its question is probable too: a second
//     answer made lightly measures as an erasure does.
//
// The print's own colour is dropped before any of this, when the colour
// scan is made grey (colourToGreyFor in the image library). What colour of
// another hue a bubble holds is kept beside the grey (GreyImage::
// offPrintHue): a fill of it is a pen's, judged by the share of that pen's
// ink it carries in steps 4 to 6, never an erasure; beside it, a grey
// without its hue under the band is an eraser's.
//
// Without a grey picture (or with one that holds only black and white) a
// bubble is its share of black pixels, as it always was, beyond its print.

#include "recognition/BubbleSampling.h"

#include <map>
#include <tuple>
#include <vector>

namespace vendrel {

struct MarkDecisionSettings;

// The bubble blocks whose bubbles the decision measures.
bool isBubbleBlockType(int blockType);

// The step of the decision that settled a bubble.
enum class MarkStep
{
    Paper,        // nothing on it beyond its print
    SureMark,     // inked plainly over setting 5's share
    SheetGroup,   // judged by the sheet's own levels (marked or not)
    Erasure,      // far lighter than a firmer mark of its question
    ProbableMark, // neither sure nor plainly empty
    Line,         // marked only by a line running on through the gaps beside it
    BlackAndWhite // no grey picture: its share of black pixels
};

// What one bubble is.
struct BubbleJudgement
{
    int percent = 0; // share of the bubble, beyond its print, inked as a mark
    BubbleState state = BubbleState::Faint;
    MarkStep step = MarkStep::Paper;
    int plainPercent = 0; // share, beyond its print, inked plainly (0.4 of black or more)
    int paper = 255;      // the grey of the paper round it (255 without a grey picture)
};

// The levels the sheet's own bubbles gave. Inks run from 0 (the paper round
// a bubble) to 1 (the black of the index marks).
struct SheetInkLevels
{
    bool fromGrey = false;      // judged on the grey picture; otherwise on the black-and-white one
    double filledInk = 0;       // the lighter quarter of the sheet's filled bubbles; 0 when none
    int filledBubbles = 0;      // bubbles in the sheet's filled group
    bool fewLightMarks = false; // a handful of light fills only: too few to stand for the sheet's ink
    double markLevel = 0;       // a pixel inked at least this much is part of a mark
    double betweenLevel = 0;    // a bubble filled this much beyond its print, but not marked, lies between
    double plainLevel = 0;      // a pixel inked this much is plain ink, whatever the sheet's groups
    double lightMarkLevel =
        0; // on a sheet of light pencil, a pixel inked this much is part of its lightest marks; else 0
};

class SheetMarkDecision
{
public:
    struct Picture
    {
        const SheetRaster& raster;
        const GreyImage* grey = nullptr; // same size as the raster, or none
        const IndexMarks& marks;
    };

    // Measures and judges every bubble of the bubble blocks among `rows`:
    // placed by the page's geometry, judged by the sheet's settings.
    SheetMarkDecision(const Picture& picture, const PageFields& page, const MarkDecisionSettings& settings,
                      const SheetTransform& transform, const std::vector<TemplateRow>& rows);

    // The judgements of a block's bubbles, column c and row r (from 1) at
    // (r - 1) * hor + (c - 1); nullptr for a block that was not measured.
    const BubbleJudgement* blockJudgements(const TemplateRow& row) const;

    const SheetInkLevels& levels() const { return m_levels; }

private:
    using BlockKey = std::tuple<int, int, int, int, int>; // boxX, boxY, hor, ver, type
    static BlockKey keyOf(const TemplateRow& row);

    std::map<BlockKey, size_t> m_blockStart;
    std::vector<BubbleJudgement> m_judgements;
    SheetInkLevels m_levels;
};

} // namespace vendrel
