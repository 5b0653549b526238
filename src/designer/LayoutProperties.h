#pragma once

#include "layout/SheetGeometry.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace vendrel {

// The layout property panel's values as typed: title, spacing, grid size,
// bubble size in percent of the spacing, index mark size in units of three
// dots, and the digit order (never shown, carried through).
struct LayoutPanelText
{
    QString title;
    QString spacingX, spacingY;
    QString columns, rows;
    QString bubbleWidth, bubbleHeight;
    QString indexWidth, indexHeight;
    int numericStart = 1;
};

// The boxes of the panel in the order Apply tests them.
enum class LayoutPanelBox
{
    Title,
    SpacingX,
    SpacingY,
    Columns,
    Rows,
    BubbleWidth,
    BubbleHeight,
    IndexWidth,
    IndexHeight
};

// What Apply stores: the values converted as the panel converts them.
struct LayoutProperties
{
    QString title; // trimmed
    float spacingX = 0, spacingY = 0;
    int columns = 0, rows = 0;
    float bubbleWidth = 0, bubbleHeight = 0;
    int indexWidth = 7, indexHeight = 7;
    int numericStart = 1;
};

struct LayoutPanelRefusal
{
    LayoutPanelBox box = LayoutPanelBox::Title;
    QString message; // "ENTER SHEET LAYOUT TITLE!" or "VALUE SHOULD BE BETWEEN 1-999!" ...
};

// The longest title the panel takes.
constexpr int MaxLayoutTitleLength = 50;

// Tests the boxes in order and converts them: a number is the one the text
// starts with (0 when none); spacing and bubble size are taken as they are,
// grid and index sizes to whole numbers (halves to even). The first box out
// of range refuses with the language text and its range.
std::optional<LayoutPanelRefusal> checkLayoutPanel(const LayoutPanelText& text, LayoutProperties* out);

// A spacing box's text rewritten when the box is left: the leading whole
// number, or with a "." the leading number to two decimals (60.125 to 60.12).
QString spacingTextOnLeave(const QString& text);

// The width or height the grid spans in whole millimetres: spacing x
// (cells + 1) dots.
int spanMillimetres(float spacing, int cells);

// A number as the panel's boxes show it: a point, no trailing zeros.
QString panelNumberText(double value);

// The SHEETDPI text with a new index size and digit order; its first item
// (the search margins) stays.
QString sheetDpiWithIndex(const QString& storedSheetDpi, int indexWidth, int indexHeight, int numericStart);

// A block position edited in the panel's grid (BOXX and BOXY as typed).
struct BlockPositionEdit
{
    qint64 blockId = 0;
    int blockType = 0;
    QString x, y;
};

// The message that refuses a block grid cell as it is left: an empty cell,
// or a text the position column cannot hold as a number. Nothing when the
// cell takes the text.
std::optional<QString> blockGridCellRefusal(const QString& text);

// Stores Apply's values: the edited block positions and the layout's
// T600SHEET row (title, bubble size, grid, spacing to two decimals, type
// unchanged, SHEETDPI with the index size) in one transaction. The
// thumbnail, SVG and modification stamp wait for the next save. A failure
// leaves both tables as they were.
Status updateLayoutProperties(const Connection& db, qint64 sheetId, const LayoutProperties& properties,
                              const std::vector<BlockPositionEdit>& positions);

} // namespace vendrel
