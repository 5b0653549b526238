#pragma once

#include "designer/DesignerSettings.h"
#include "designer/LayoutDocument.h"

#include <QString>

namespace vendrel {

// The reading blocks of a layout by kind, as the designer's counters show them.
struct BlockCounts
{
    int formId = 0;    // 1 while the layout holds its FORM ID block
    int sorter = 0;    // 1 while it holds its SORTER block
    int blocks = 0;    // other blocks
    int questions = 0; // QUESTION blocks
};
BlockCounts countBlocks(const LayoutDocument& doc);

// The designer window's state that its parts share, one name each.
struct DesignerState
{
    bool isSaved = true;       // the canvas shows the layout exactly as stored
    bool reloadGallery = true; // the gallery's tiles must be built again from the database
    int lastBlockIndex = 0;    // index of the newest reading block
    BlockCounts counts;
    // What the BLK and QUE counters hold beyond the blocks of their kinds
    // since the last load or clear: the element bar counts every element it
    // places under the chosen title, labels and images too, a load only the
    // stored blocks, and Apply on the block panel changes a block's kind
    // without touching either counter.
    BlockCounts placedWithoutBlock;
    // The counters again after the blocks changed; BLK and QUE never below 0.
    void recount(const LayoutDocument& doc);
    // The same after Apply on the block panel: ID and TID follow the kinds,
    // BLK and QUE stay as they were.
    void recountKeepingBlocksAndQuestions(const LayoutDocument& doc);
    DesignerSettings settings; // the designer settings, with the layout's own options
};

// The window caption: "SHEET LAYOUT DESIGN", with "(id-title)" for a
// loaded layout, "(id-title*)" once it is changed and "(Untitled*)" for one
// never stored, while the design view is shown and the name is asked for.
QString designerCaption(bool galleryShown, bool withName, const LayoutDocument& doc, bool isSaved);

} // namespace vendrel
