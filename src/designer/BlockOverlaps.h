#pragma once

#include "designer/LayoutDocument.h"

#include <QString>

#include <vector>

namespace vendrel {

// Two reading blocks whose read areas share ground: bubbles of one lie on
// bubbles of the other (or on a field block's rectangle), so that one mark
// would be read for both.
struct BlockOverlap
{
    const DesignBlock* first = nullptr;
    const DesignBlock* second = nullptr;
};

// Every pair of overlapping blocks, in block order. A bubble block reads from
// the outer edges of its outer bubbles, a header or field block its whole
// rectangle; areas that only touch, or share less than a dot, do not count.
std::vector<BlockOverlap> overlappingBlocks(const LayoutDocument& doc);

// The question a save asks before storing overlapping blocks, naming each
// pair by title, number and place on the grid.
QString overlapQuestion(const LayoutDocument& doc, const std::vector<BlockOverlap>& overlaps);

} // namespace vendrel
