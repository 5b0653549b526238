#pragma once

#include "layout/LayoutModel.h"
#include "layout/SheetGeometry.h"
#include "platform/Error.h"

#include <vector>

namespace vendrel {

// Checks that keep impossible numbers (not a number, infinite, negative or
// huge) out of the geometry, the drawing and the exported files. Each check
// names the layout, the block and the value it refuses.
//
// Limits, in dots of 1/300 inch unless said otherwise:
// - grid: 1 to 199 cells across and down; spacing above 0 and at most 999;
//   bubble size 1 to 100 percent of the spacing; margins 0 to 9999;
// - blocks: position within -9999 to 9999 from the top-left index mark's
//   centre; a bubble block 1 to 999 cells across and down, a field block
//   1 to 9999 dots wide and high.
namespace LayoutLimits {
constexpr int MaxGridCells = 199;
constexpr double MaxSpacing = 999;
constexpr double MaxBubblePercent = 100;
constexpr int MaxMargin = 9999;
constexpr double MaxPosition = 9999;
constexpr int MaxBlockCells = 999;
constexpr int MaxFieldSize = 9999;
constexpr int MaxIndexMarkSize = 999;
} // namespace LayoutLimits

// The sheet row of a layout as it is read.
Status validateSheet(const LayoutSheet& sheet);
// One block row of the layout.
Status validateBlock(const LayoutBlock& block);
// The sheet row and every block row.
Status validateLayout(const LayoutSheet& sheet, const std::vector<LayoutBlock>& blocks);
// A geometry about to be drawn or exported (one set by hand as well as one read).
Status validateGeometry(const SheetGeometry& geometry);

// The text of a number for a message: "nan", "inf", or the value.
QString numberText(double value);

} // namespace vendrel
