#pragma once

#include "platform/image/SheetRaster.h"
#include "recognition/IndexMarks.h"
#include "recognition/PageFields.h"
#include "recognition/ReadMode.h"
#include "recognition/ReadingTemplate.h"

#include <QString>
#include <QStringList>

namespace vendrel {

class SheetMarkDecision;
struct MarkDecisionSettings;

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

// What a bubble's darkness makes of it.
enum class BubbleState
{
    Marked,
    AboveUpper,
    Probable,
    Faint
};

// Darkness as a whole percentage, an exact half to the even neighbour
// (61 dark of 200 gives 30). No pixels give 0.
int darknessPercent(long dark, long light);

// A bubble's darkness against settings 5 and 6: the page's thresholds in
// force, or those the mark decision was given (one rule for both).
BubbleState judgeBubble(int percent, const PageFields& page);
BubbleState judgeBubble(int percent, const MarkDecisionSettings& settings);

// The dark (black or painted green) pixels of a rectangle, both ends
// included; pixels outside the image count as light.
struct PixelCount
{
    long dark = 0, light = 0;
};
PixelCount countDarkPixels(const SheetRaster& raster, int x0, int y0, int x1, int y1);
// The same, where a pixel also counts as dark when the grey picture of the
// sheet (same size as the raster) is below `greyDarkLevel` at most of the
// pixel and its neighbours inside the rectangle.
PixelCount countDarkPixels(const SheetRaster& raster, const GreyImage& grey, int greyDarkLevel, int x0,
                           int y0, int x1, int y1);

// The grey below which a pixel of the grey picture is part of a mark: about
// a fifth of the way from this sheet's paper (the median grey of the page) to
// its ink (the grey inside the index marks), so that light pencil counts and
// an erasure does not. 0 when the picture shows too little contrast to tell
// them apart.
int greyMarkLevel(const GreyImage& grey, const IndexMarks& marks);

// The black of a sheet: the mean grey of the 3 x 3 pixels at the centre of
// each index mark found; -1 when none was found.
int indexMarkGrey(const GreyImage& grey, const IndexMarks& marks);

// Read indicators painted into the working image.
void paintFilledRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink);
void paintRectOutline(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink);
void paintHatchedRect(SheetRaster& raster, int x0, int y0, int x1, int y1, SheetRaster::Ink ink);

// Everything a block reader reads and writes besides its template row.
struct BlockReadContext
{
    SheetRaster& raster; // working image; indicators are painted into it
    const PageFields& page;
    const ReadingSettings& settings;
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
};

// Bubble blocks by type; each places its bubbles through the sheet transform.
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
