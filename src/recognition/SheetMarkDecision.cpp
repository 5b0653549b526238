/*
 * Judges the bubbles of a page once, in the constructor, and afterwards only looks the results up.
 * The bubbles are placed, measured against the paper and the index marks' black, compared with the
 * print of their places and with the sheet's own groups, then judged. Placing also fills the map
 * from block to first judgement, which the lookups rely on. With a usable grey picture further
 * passes revise the first judgements; without one the first pass is final.
 */
#include "recognition/SheetMarkDecision.h"

#include "recognition/MarkDecisionSettings.h"
#include "recognition/MarkDecisionStages.h"

namespace vendrel {

using namespace markdecision;

bool isBubbleBlockType(int type)
{
    return type == BlockType::General || type == BlockType::Numeric || type == BlockType::NumericDecimal ||
           type == BlockType::Litho || type == BlockType::XMatrix || type == BlockType::YMatrix ||
           type == BlockType::AlphaNumeric;
}

// The key holds neither the sheet nor the block identifier, so rows of equal position, size and
// type share one entry.
SheetMarkDecision::BlockKey SheetMarkDecision::keyOf(const TemplateRow& row)
{
    return {row.boxX, row.boxY, row.hor, row.ver, row.blockType};
}

// The pointer leads into this object's own vector and must not outlive it. With hor 5, column 2 of
// row 3 lies at offset 11.
const BubbleJudgement* SheetMarkDecision::blockJudgements(const TemplateRow& row) const
{
    const auto it = m_blockStart.find(keyOf(row));
    return it == m_blockStart.end() ? nullptr : m_judgements.data() + it->second;
}

SheetMarkDecision::SheetMarkDecision(const Picture& picture, const PageFields& page,
                                     const MarkDecisionSettings& settings, const SheetTransform& transform,
                                     const std::vector<TemplateRow>& rows)
{
    const SheetRaster& raster = picture.raster;
    // A grey picture of another size would put its pixels under the wrong bubbles, so it is
    // ignored and the raster alone decides.
    const GreyImage* grey = picture.grey && picture.grey->width == raster.width() &&
                                    picture.grey->height == raster.height() && !picture.grey->isNull()
                                ? picture.grey
                                : nullptr;
    // A black-and-white file's grey copy holds nothing the raster does not.
    if (grey && onlyBlackAndWhite(*grey, raster, page, transform, rows)) grey = nullptr;
    const int black = grey ? blackOf(*grey, picture.marks) : 0;
    // Truncating after adding 0.25 rounds up only from .75: a scale of 1.74 gives 1, 1.75 gives 2,
    // and 0.5 is lifted to 1.
    const int cell = std::max(1, int(page.scale + 0.25));

    SheetBubbles sheet = placeBubbles(page, transform, rows, m_blockStart);
    m_judgements.resize(sheet.bubbles.size());
    // 1. The local paper; 2. measure: the inks, the plain share, dots and lines.
    if (grey) findLocalPaper(*grey, page, transform, sheet);
    measureBubbles(raster, grey, black, cell, page, sheet);
    if (grey) {
        countPlainPixels(sheet);
        // A line is left out of every bubble it crosses before anything
        // else is measured of them.
        if (findLines(*grey, black, cell, page, transform, sheet)) {
            // Counted again because the first count still held the pixels of the lines just found.
            countPlainPixels(sheet);
            measureBlackBesideLines(raster, page, sheet);
        }
        measurePenHues(*grey, page, cell, sheet);
        measureDots(*grey, black, page, cell, sheet);
    }
    if (sheet.bubbles.empty()) {
        m_levels = findSheetGroups(sheet, grey != nullptr);
        return;
    }
    // 3. The print of each place, and 5. the sheet's groups, whose mark
    // pixels the print is counted out of too.
    const std::vector<double> printBodies = findPrintBodies(sheet);
    if (grey) findInkBeyondLetters(sheet, printBodies);
    m_levels = findSheetGroups(sheet, grey != nullptr);
    if (grey) countGroupMarkPixels(m_levels, sheet);
    // This level comes from the groups, so they must be found before the print shares below that
    // take it.
    const double nearlyFilled = m_levels.betweenLevel;
    if (grey) keepDotsInsideTheirBands(findPrintShares(sheet, &MeasuredBubble::ringInk, nearlyFilled), sheet);
    const std::vector<double> markPrint = findPrintShares(sheet, &MeasuredBubble::markShare, nearlyFilled);
    const std::vector<double> plainPrint = findPrintShares(sheet, &MeasuredBubble::plainShare, nearlyFilled);

    // 4. Sure marks, else 5. the sheet's groups and its erasures; 6. probable marks.
    const std::vector<double> lightMarkPrint =
        findPrintShares(sheet, &MeasuredBubble::lightMarkShare, nearlyFilled);
    const SheetPrints prints{printBodies, markPrint, plainPrint, lightMarkPrint};
    judgeBubbles(sheet, prints, m_levels, settings, grey != nullptr, grey && grey->fromOneBit, m_judgements);
    // Black and white ends here, as the passes below need the grey measurements. They all work on
    // the same judgements, so their order matters.
    if (!grey) return;
    markLines(sheet, cell, settings, m_judgements);
    markErasures(sheet, settings, m_judgements);
    markDoubts(sheet, prints, settings, m_judgements);
    markProbable(sheet, prints, m_levels, settings, m_judgements);
    // A grey picture made from a one-bit file skips this last pass.
    if (!grey->fromOneBit)
        keepFirmFills(sheet, prints, findPrintShares(sheet, &MeasuredBubble::blackShare, nearlyFilled),
                      findPrintShares(sheet, &MeasuredBubble::droppedDarkShare, nearlyFilled),
                      FirmBlackPictures{raster, *grey, settings.blackLevel, page, black}, settings,
                      m_judgements);
}

} // namespace vendrel
