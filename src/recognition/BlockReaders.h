#pragma once

// The bubble blocks of a sheet read into their values: each bubble as the
// sheet's mark decision judged it, what a probable or a second mark does to
// the block and the sheet, and the tallies the skew note reports. Built on
// the bubble sampling (BubbleSampling.h), which the decision shares.

#include "platform/Error.h"
#include "recognition/BubbleSampling.h"
#include "recognition/ReadMode.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel {

class SheetMarkDecision;
struct BubbleJudgement;

// Per-sheet counts of the block readers: doubtful blocks and the tallies of
// blocks near the threshold that the deferred skew alert reports.
struct SheetTallies
{
    int probableCount = 0;      // PROBCNT
    int multipleCount = 0;      // MULTICNT
    QStringList probableBlocks; // block ids, in the order counted
    QStringList multipleBlocks;
    int nearCount = 0;   // blocks with a marked bubble (while a skew note is pending)
    int near5Count = 0;  // blocks with a bubble at threshold - 5 or darker
    int near10Count = 0; // ... threshold - 10

    void addProbable(const QString& blockId);
    void addMultiple(const QString& blockId);
    // The lists as stored: each id in single quotes, joined by commas ("'12','17'").
    static QString quotedList(const QStringList& ids);
};

// Everything a block reader reads and writes besides its template row.
struct BlockReadContext
{
    SheetRaster& raster; // working image; indicators are painted into it
    const PageFields& page;
    const ReadingSettings& settings;
    // Settings 5 and 6 as the mark decision was given them, at the threshold
    // in force: what a bubble the decision did not judge is judged by, and
    // the threshold the tallies count from.
    const MarkDecisionSettings& decisionSettings;
    const SheetTransform& transform;
    ReadMode mode = ReadMode::Alert;
    bool skewNotePending = false; // a skew note waits for the end of the sheet
    SheetTallies& tallies;
    QStringList doubleMarkBlocks; // blocks whose column stops at its first mark
    // The grey picture of the sheet and its mark level (greyMarkLevel): when
    // given, light pencil that the black-and-white threshold lost still counts.
    const GreyImage* grey = nullptr;
    int greyDarkLevel = 0;
    // Every bubble of the sheet judged against the sheet's own ink; when
    // given, the block readers take its judgements.
    const SheetMarkDecision* decision = nullptr;
};

// Language text numbers of a block reader's stop.
namespace BlockStopText {
constexpr int ProbableMarked = 620; // "PROBABLE MARKED BLOCK"
constexpr int MultipleMarked = 621; // "MULTIPLE MARKED BLOCK"
} // namespace BlockStopText

struct BlockReadResult
{
    QString value;
    bool multiple = false; // a row or column received a second character
    bool stopped = false;  // the sheet ends with issue 107
    int stopText = 0;      // BlockStopText number when stopped
    QString lineMarks;     // the characters of the last row (general blocks) or column (numeric blocks)
    // A numeric identifier block ("Info", "Info1") that lost a digit the
    // candidate wrote: a column without a mark between marked ones, or a
    // column whose only ink is a doubtful bubble. Its value holds the digits
    // left, which are not the number on the sheet.
    bool digitLost = false;
    // A printed-text or hand-printed field that went to its engine: the
    // window shows its value as the last character field read.
    bool characterField = false;
    // A step of the field's reading failed and was passed over (a barcode
    // the decoder broke on): the value stands, and the failure goes to the
    // error log under failureTag.
    std::optional<Error> failure;
    QString failureTag;
};

// The pieces every bubble-block reader shares, here and in the alphanumeric
// grid of the field readers: the bubbles of a block, the threshold tallies
// of a block, and what a probable or a second mark does to the block.

// "Info" and "Info1": never tagged, counted or stopped on.
bool isIdentifierBlock(const QString& blockId);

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
    // the context carries one, else its darkness against the decision's
    // settings.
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

// Bubble blocks by type; each places its bubbles through the sheet transform.
// What the bubble in `column` and `rowInBlock` (both from 1) of a general or
// numeric block gives when it is marked; empty for other blocks.
QString bubbleCharacter(const TemplateRow& row, const PageFields& page, int column, int rowInBlock);

BlockReadResult readGeneralBlock(BlockReadContext& ctx, const TemplateRow& row);
BlockReadResult readLithoBlock(BlockReadContext& ctx, const TemplateRow& row);
BlockReadResult readMatrixBlock(BlockReadContext& ctx, const TemplateRow& row);  // X (2) and Y (8)
BlockReadResult readNumericBlock(BlockReadContext& ctx, const TemplateRow& row); // 1 and 11

// A litho value ("01000011") as its number in decimal ("67"): the last digit
// is bit 0; a digit other than "0" counts as 1.
QString lithoNumber(const QString& digits);

// The leading-zero rule of numeric blocks after the last column.
QString applyLeadingZeroRule(const QString& value, const TemplateRow& row, int leadingZero);

} // namespace vendrel
