#pragma once

// What counts as a mark on one sheet, judged against the sheet's own ink.
//
// Every bubble of the page is measured before any block is read: on the grey
// picture, each pixel's ink is its darkness between the paper round the
// bubble and the black of the index marks. The sheet's filled bubbles form a
// group of their own (dark on most sheets, light on a sheet filled in light
// pencil), and their ink sets the levels: a pixel inked like the sheet's
// marks, or on a thin dark stroke, belongs to a mark, and a bubble filled
// well beyond the paper but clearly lighter than the sheet's marks lies
// between the groups. An erasure, a stain or a crease is no mark on a sheet
// of firm marks, and light pencil is still a mark on a sheet filled with it.
//
// Settings 5 and 6 keep their meaning: the share of a bubble that must be
// inked like the sheet's marks (the floor), the upper limit and the
// probable band. A bubble between the groups is probable, routed as
// settings 64 and 65 say. A letter printed in every bubble darkens all
// bubbles of its place alike: the share and the fill are counted beyond
// that print, and beside it only a fill is a sure mark. A mark far lighter
// than its question's firmest mark is an erased answer: probable.
//
// Without a grey picture (or with one that holds only black and white) a
// bubble is its share of black pixels, as it always was, beyond its print.

#include "recognition/BlockReaders.h"

#include <map>
#include <tuple>
#include <vector>

namespace vendrel {

// The bubble blocks whose bubbles the decision measures.
bool isBubbleBlockType(int blockType);

// What one bubble is.
struct BubbleJudgement
{
    int percent = 0; // share of the bubble, beyond its print, inked like the sheet's marks
    BubbleState state = BubbleState::Faint;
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

    // Measures and judges every bubble of the bubble blocks among `rows`.
    SheetMarkDecision(const Picture& picture, const PageFields& page, const SheetTransform& transform,
                      const std::vector<TemplateRow>& rows);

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
