#pragma once

#include "designer/DesignerLists.h"
#include "designer/LayoutDocument.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vendrel {

// The kinds of a reading block the block panel offers, by their codes in the
// "BLOCK" and "QUESTION" lists.
namespace BlockKind {
inline constexpr int Block = 0;
inline constexpr int Question = 1;
inline constexpr int FormId = 2;
inline constexpr int Sorter = 3;
} // namespace BlockKind

// The kind a block's title gives it (exact comparison).
int blockKindOfTitle(const QString& title);
// The read-type list of a kind ("BLK", "QUE", "KEY", "KEY1"); empty for an unknown kind.
QString typeListOfKind(int kind);

// What choosing a kind leaves in the panel: the title box, the read-type
// list and the read type kept from before when the new list holds it (its
// default otherwise: DUZ NUMERIC for the identifier blocks, DUZ GENERAL for
// the others). A kind that is no list's gives nothing.
struct KindChoice
{
    QString title;
    bool titleEditable = false;
    QString typeList;
    qint64 type = 0;
};
std::optional<KindChoice> chooseBlockKind(int kind, const QString& loadedTitle,
                                          std::optional<qint64> shownType);

// What choosing a read type leaves in the panel: the size boxes captioned
// HEIGHT and WIDTH for box blocks, the type's proposed size (the block's
// own when its own type is chosen again; none for types without one), and
// whether the custom values box is open (ICR CUSTOM and HEADER blocks of a
// stored layout).
struct TypeChoice
{
    bool boxCaptions = false;
    std::optional<std::pair<QString, QString>> size; // rows (height), columns (width)
    bool customValues = false;
};
TypeChoice chooseBlockType(int type, int loadedType, const QString& loadedRows, const QString& loadedColumns,
                           const SheetGeometry& geometry);

// The characters the title box and the custom values box refuse, typed or pasted.
const QString& refusedTitleCharacters();
const QString& refusedCustomValueCharacters();
// The longest title and custom values text the boxes take.
constexpr int MaxBlockTitleLength = 50;

// The block panel's boxes as the operator left them, with what they held
// when the panel was filled.
struct BlockPanelValues
{
    QString title, loadedTitle;
    int kind = BlockKind::Block;
    int type = 0;
    int shape = 0;
    QString rows, columns;
    QString x, y, loadedX, loadedY;
};

enum class BlockPanelBox
{
    Title,
    Rows,
    Columns,
    X,
    Y
};
struct BlockPanelRefusal
{
    BlockPanelBox box = BlockPanelBox::Title;
    QString message;
};

// Apply's tests in their order: the title, the size against the sheet and
// the read type's limits, the reserved titles of a plain block, then the
// position boxes (any number, on the page or off it). Text that slipped
// past a box's character rule is refused too.
std::optional<BlockPanelRefusal> checkBlockPanel(const BlockPanelValues& values,
                                                 const SheetGeometry& geometry);

// Rebuilds the block at a position of doc.blocks from checked values: a
// block made FORM ID or SORTER turns the block that held the kind before
// into a plain "BLOCK"; a position box left as filled keeps its edge exactly.
void applyBlockPanel(LayoutDocument& doc, size_t position, const BlockPanelValues& values);

// The stored position a panel shows for an element's left and top edge
// (whole cell for bubble blocks, half a cell for the rest), as its boxes
// write it.
std::pair<QString, QString> positionBoxTexts(double left, double top, bool wholeCell,
                                             const SheetGeometry& geometry);
// The page position from a panel's X and Y boxes: an unchanged box keeps
// the edge as it is; a changed one must be a number, else the refusal's
// text. The place is neither snapped to the grid nor held on the page.
struct PlacedEdges
{
    double left = 0, top = 0;
};
Result<PlacedEdges> placeFromBoxes(const QString& x, const QString& loadedX, const QString& y,
                                   const QString& loadedY, double left, double top, bool wholeCell,
                                   const SheetGeometry& geometry);

// The custom values stored for a block (the 613 row of its number); empty when none.
Result<QString> storedCustomValues(const Connection& db, qint64 sheetId, int blockIndex);

// Copies of a block placed below it or to its right, touching it and one
// another; every block with a higher number moves up by the count first.
enum class CopyDirection
{
    Down,
    Right
};
struct BlockCopies
{
    size_t lastCopy = 0;                         // position of the last copy in doc.blocks
    std::vector<std::pair<int, int>> renumbered; // old number -> new number of the moved blocks
};
// Refuses a count that is no whole number of at least 1, or whose copies
// would leave the page. Copies of the FORM ID or SORTER block are plain
// "BLOCK" blocks, since a layout holds one of each.
Result<BlockCopies> insertBlockCopies(LayoutDocument& doc, size_t position, const QString& countText,
                                      CopyDirection direction);

// Moves the settings rows keyed by block number (611 and 612 by NAME, 613
// by ID) of a stored layout to the blocks' new numbers, in one transaction.
Status moveBlockSettingsRows(const Connection& db, qint64 sheetId,
                             const std::vector<std::pair<int, int>>& renumbered);

} // namespace vendrel
