/*
 * Sorts the layout's blocks into counters by exact title and builds the window caption. A recount
 * takes the form and sorter flags straight from the document, while the block and question
 * counters also get the stored offset in placedWithoutBlock. That offset must be current before
 * recount runs.
 */
#include "designer/DesignerState.h"

#include <algorithm>

namespace vendrel {

BlockCounts countBlocks(const LayoutDocument& doc)
{
    BlockCounts c;
    for (const DesignBlock& b : doc.blocks) {
        if (b.title == BlockTitles::FormId)
            c.formId = 1;
        else if (b.title == BlockTitles::Sorter)
            c.sorter = 1;
        else if (b.title == BlockTitles::Question)
            ++c.questions;
        else
            ++c.blocks;
    }
    return c;
}

void DesignerState::recount(const LayoutDocument& doc)
{
    counts = countBlocks(doc);
    counts.blocks = std::max(0, counts.blocks + placedWithoutBlock.blocks);
    counts.questions = std::max(0, counts.questions + placedWithoutBlock.questions);
}

void DesignerState::recountKeepingBlocksAndQuestions(const LayoutDocument& doc)
{
    const BlockCounts before = counts;
    const BlockCounts found = countBlocks(doc);
    // With 5 shown and 3 blocks found the offset becomes 2, and recount gives 3 + 2 = 5 again. The
    // old offset is replaced, not added to, because the shown counter already includes it.
    placedWithoutBlock.blocks = before.blocks - found.blocks;
    placedWithoutBlock.questions = before.questions - found.questions;
    recount(doc);
}

QString designerCaption(bool galleryShown, bool withName, const LayoutDocument& doc, bool isSaved)
{
    const QString caption = QStringLiteral("SHEET LAYOUT DESIGN");
    if (galleryShown || !withName) return caption;
    if (doc.geometry.sheetId > 0)
        return caption + QStringLiteral(" (%1-%2%3)")
                             .arg(doc.geometry.sheetId)
                             .arg(doc.geometry.title, isSaved ? QString() : QStringLiteral("*"));
    return caption + QStringLiteral(" (Untitled*)");
}

} // namespace vendrel
