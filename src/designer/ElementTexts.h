#pragma once

#include "designer/LayoutDocument.h"

#include <QString>

#include <utility>
#include <vector>

namespace vendrel {

// A single-precision number as its shortest decimal text (150, 149.32).
QString shortestNumberText(float value);

// The block tag: six fields joined by ",": rows and columns (bubble block)
// or height and width in dots (box block, shape always 0), type, shape,
// element number and title.
struct BlockTagValues
{
    float first = 0;  // rows, or height in dots
    float second = 0; // columns, or width in dots
    int blockType = 0;
    int shape = 0;
    int index = 0;
    QString title;
};
QString blockTag(const BlockTagValues& values);
QString blockTag(const DesignBlock& block);

// The caption printed in a block's corner: B3, Q12, F1, S2 for the four
// fixed titles (exact letters), else the title's first three characters,
// "-" and the number (NAM-4, Blo-5, AB-7, -7).
QString blockCaption(const QString& title, int index);

// The name of a read type in the read-type lists (the block list first);
// the number as text when no list names it.
QString readTypeName(int readType);

// The element tooltip: number, " - [", title, "][", type name, "]", and for
// a bubble block other than a header "[", shape name, "]". Type names come
// from the read-type lists (the question list first for a question block,
// else the block list first), shape names from the
// shape list; a code no list names stands as its number.
QString blockToolTip(int index, const QString& title, int blockType, int shape);
QString elementToolTip(int index, const QString& title, int elementType);

// The question numbers: every block whose title begins with "QUESTION", in
// ascending element number, numbered 1, 2, 3 ... (element number, question
// number).
std::vector<std::pair<int, int>> questionNumbers(const std::vector<DesignBlock>& blocks);

// Whether a block is numbered as a question.
bool isQuestionBlock(const DesignBlock& block);

} // namespace vendrel
