#pragma once

// The pieces every bubble-block reader shares: where a bubble lies and how
// dark it is, the threshold tallies of a block, and what a probable or a
// second mark does to the block. Used by the block readers of the engine and
// by the alphanumeric grid of the field readers; not part of the public API.

#include "recognition/BlockReaders.h"
#include "recognition/SheetMarkDecision.h"

#include <QString>

namespace vendrel {

// "Info" and "Info1": never tagged, counted or stopped on.
bool isIdentifierBlock(const QString& blockId);

// The centre of the bubble in column `column` and row `row` (from 1) of a
// block, in image pixels.
void bubbleCentre(const SheetTransform& transform, const PageFields& page, const TemplateRow& row, int column,
                  int rowInBlock, double& x, double& y);

// The part of a bubble centred on (x, y) that is measured: its inner 60 %,
// which lies inside a printed ellipse or circle with room to spare, so the
// printed outline never counts as a mark. Both ends included.
struct BubbleRect
{
    int x0, y0, x1, y1;
};
BubbleRect innerRect(const PageFields& page, double x, double y);

// The bubbles of one block: centres through the sheet transform, darkness
// from the bubble's inner area, indicators over the whole bubble.
class BlockBubble
{
public:
    BlockBubble(BlockReadContext& ctx, const TemplateRow& row);

    // Bubble in column `column` and row `row`, both from 1.
    void place(int column, int row);
    // Darkness of the placed bubble, in percent, from its own pixels alone.
    int measure() const;
    // What the placed bubble is: as the sheet's mark decision judged it when
    // the context carries one, else its darkness against the thresholds.
    BubbleJudgement judge() const;

    void fill(SheetRaster::Ink ink);
    void outline(SheetRaster::Ink ink);
    void hatch(SheetRaster::Ink ink);

private:
    BubbleRect rect() const; // the whole bubble, for the indicators

    BlockReadContext& m_ctx;
    const TemplateRow& m_row;
    const BubbleJudgement* m_judged = nullptr; // the block's bubbles, when the sheet was judged
    int m_column = 1, m_rowInBlock = 1;
    double m_x = 0, m_y = 0;
};

// The per-block flags of the threshold tallies: each tally counts a block
// once, and only while a skew note waits.
struct BlockTallyFlags
{
    bool marked = false, near5 = false, near10 = false;

    void update(BlockReadContext& ctx, const QString& blockId, int percent, bool hasCharacter);
};

// Handles a probable bubble: tagged ("#"), stops the sheet, counted, or only
// shown. `outlineTagged` also outlines a tagged bubble. Returns false when
// the sheet stops.
bool handleProbableBubble(BlockReadContext& ctx, const QString& blockId, BlockBubble& bubble,
                          BlockReadResult& out, bool outlineTagged);

// Handles a second mark in a column of a numeric block or alphanumeric grid
// once `out.multiple` is set: tagged ("#"), stops the sheet, or counted.
// Identifier blocks are left alone. Returns false when the sheet stops.
bool handleColumnMultiple(BlockReadContext& ctx, const QString& blockId, const QString& columnText,
                          BlockBubble& bubble, BlockReadResult& out);

} // namespace vendrel
