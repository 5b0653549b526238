#pragma once

#include "recognition/BlockReaders.h"

namespace vendrel::fields {

// The symbol of a row of an alphanumeric grid: rows 1 to 26 "A" to "Z", 27
// to 36 "0" to "9", then ".", "-", "_", "@", ",", "/"; empty from row 43 on.
QString alphanumericSymbol(int row);

// Reads an alphanumeric grid (block type 3): each column of the block is one
// character, its top-most marked bubble. A column without a mark is a space
// inside the value; spaces at the ends are dropped. In a double-mark block
// every marked row of a column is read, and a second one marks the block
// multiple ("#" when tagged, or the sheet stops in automatic mode).
BlockReadResult readAlphanumericGrid(BlockReadContext& ctx, const TemplateRow& row);

} // namespace vendrel::fields
