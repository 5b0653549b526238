#pragma once

#include "layout/LayoutModel.h"

namespace vendrel {

// A question block a test can use: named QUESTION and neither alphanumeric
// (3), picture (5), barcode (6) nor header (7); a block of no type is none.
inline bool isUsableQuestionBlock(const LayoutBlock& block)
{
    return block.nameIsOneOf({u"QUESTION"}) && !block.isNull(QStringLiteral("BLOCKTYPE")) &&
           block.Blocktype != 3 && block.Blocktype != 5 && block.Blocktype != 6 && block.Blocktype != 7;
}

} // namespace vendrel
