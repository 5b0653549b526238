#pragma once

#include "designer/CanvasElement.h"
#include "layout/SheetGeometry.h"

#include <QImage>
#include <QString>

#include <vector>

namespace vendrel {

// Block titles as the designer shows them, and the names the layout tables
// store for the two identifier blocks.
namespace BlockTitles {
inline const QString FormId = QStringLiteral("FORM ID"); // stored as "Info"
inline const QString Sorter = QStringLiteral("SORTER");  // stored as "Info1"
inline const QString Question = QStringLiteral("QUESTION");
inline const QString Block = QStringLiteral("BLOCK"); // a block stored without a title
inline const QString StoredFormId = QStringLiteral("Info");
inline const QString StoredSorter = QStringLiteral("Info1");
} // namespace BlockTitles

// Printed-element types of T600DESIGN.
constexpr int LabelElementType = 90;
constexpr int ImageElementType = 91;

// The paper a layout is printed on. A stored layout keeps none: the
// designer takes the page preset chosen last, and the reader's checks an A4
// page when there is none.
enum class PaperSize
{
    None,
    A4, // 8.27 x 11.69 in
    B5  // 7.17 x 10.12 in
};
struct PaperInches
{
    double width = 0, height = 0;
};
// The paper's size; A4 for None.
PaperInches paperInches(PaperSize paper);

// The sheet is taken as a page of the layout's paper (A4 when it has none),
// and a scanned sheet may lie shifted by up to this much in any direction.
constexpr double IndexMarkShiftMillimetres = 3.0;

// When an element came onto the canvas: 0 for one that came with the layout
// (a load or a new layout), else its place in the order of the elements
// placed since. Documents write their elements in that order. It belongs to
// the editing session, not to the layout, so it never makes two elements
// differ.
struct PlacementOrder
{
    int value = 0;
    friend bool operator==(PlacementOrder, PlacementOrder) { return true; }
};

// A reading block of the layout. Its index is its element number on the
// canvas; after a load or a save it is the block's stored number.
struct DesignBlock
{
    int index = 0;
    QString title; // "FORM ID", "SORTER", "QUESTION" or the field's name
    int blockType = 0;
    int shape = 0;   // bubble blocks: 0 circle, 2 box
    int rows = 0;    // bubble block: bubbles down; box block: height in dots
    int columns = 0; // bubble block: bubbles across; box block: width in dots
    double left = 0; // the block's left edge on the page, dots
    double top = 0;  // its top edge
    PlacementOrder placed;

    bool isBoxBlock() const;
    // Width and height on the page in dots (bubble blocks: whole cells).
    double width(const SheetGeometry& geometry) const;
    double height(const SheetGeometry& geometry) const;
    friend bool operator==(const DesignBlock&, const DesignBlock&) = default;
};

// A printed text label: its text and options text (the look, items
// "|Name¡value"), its place and size on the page in dots.
struct DesignLabel
{
    int index = 0;
    QString text;
    QString options;
    double left = 0, top = 0, width = 0, height = 0;
    PlacementOrder placed;
    friend bool operator==(const DesignLabel&, const DesignLabel&) = default;
};

// A printed picture: its options text ("|Strech¡True|FileName¡...|"), the
// picture, its place on the page in dots and its size in pixels of 1/96 inch.
struct DesignImage
{
    int index = 0;
    QString options;
    QImage picture; // null when none is stored
    double left = 0, top = 0;
    double width = 0, height = 0; // pixels of 1/96 inch
    PlacementOrder placed;

    friend bool operator==(const DesignImage& a, const DesignImage& b)
    {
        return a.index == b.index && a.options == b.options && a.left == b.left && a.top == b.top &&
               a.width == b.width && a.height == b.height &&
               a.picture.convertToFormat(QImage::Format_ARGB32) ==
                   b.picture.convertToFormat(QImage::Format_ARGB32);
    }
};

// One sheet layout as the designer edits it: the geometry of its sheet row
// (identifier, title, margins, grid, spacing, bubble size, type and the
// SHEETDPI text), its index mark size and digit order, and its elements.
// Positions are page positions in dots; the stored positions (BOXX, BOXY)
// are measured from the index marks' centre lines and are converted on
// load and save (storedPosition, pagePosition).
struct LayoutDocument
{
    SheetGeometry geometry;
    int indexWidth = 7; // units of three dots
    int indexHeight = 7;
    int numericStart = 1; // 1: digit columns read 1 to 9, then 0
    PaperSize paper = PaperSize::None;
    // SHEETOPTS for a layout stored for the first time (its own default
    // settings); a stored layout's own text is never rewritten by a save.
    QString newSheetOptions;
    // DTMODIF of the stored layout as loaded, or as the last save here wrote
    // it: a save finding another text there would overwrite another station's.
    QString savedAt;
    // The margins the stored layout carries (its settings item 41), as
    // loaded or last saved: margins moved since are stored by the next save.
    int savedMarginLeft = 0, savedMarginTop = 0;

    std::vector<DesignBlock> blocks;
    std::vector<DesignLabel> labels;
    std::vector<DesignImage> images;
    // The last PlacementOrder given out.
    int lastPlaced = 0;

    bool isStored() const { return geometry.sheetId > 0; }
    // A stored layout whose margins were moved since it was loaded or saved.
    bool marginsMoved() const
    {
        return isStored() && (geometry.marginLeft != savedMarginLeft || geometry.marginTop != savedMarginTop);
    }
    // The SHEETDPI text the save writes: the stored search margins, the
    // index mark size and the digit order.
    QString sheetDpiText() const;
    // Sets the geometry's margins (the designer's margin setting) keeping
    // every element in its place relative to the grid.
    void moveMargins(int marginLeft, int marginTop);
    // The PlacementOrder of an element placed now.
    PlacementOrder nextPlacement() { return {++lastPlaced}; }
};

// The elements in the order they came onto the canvas, the order in which
// the layout's documents write them: the layout's own blocks, then its
// labels and pictures in the order of their numbers (as a load places
// them), then the elements placed since, in the order of placing.
std::vector<CanvasElementRef> elementsInCanvasOrder(const LayoutDocument& doc);

// The page presets of a new layout.
struct PagePreset
{
    int code = 0;
    QString text; // as the template list shows it
    int gridColumns = 0, gridRows = 0;
    float spacingX = 0, spacingY = 0;
    PaperSize paper = PaperSize::A4;
};
const std::vector<PagePreset>& pagePresets();
// The preset of a code, or none.
const PagePreset* pagePreset(int code);

// The margins (whole dots from the paper's edges to the grid) that put a
// preset's grid, and so its corner marks, in the middle of its paper: the
// marks lie as far from the left edge as from the right, and from the top
// as from the bottom (within a dot).
struct CentredMargins
{
    int left = 0, top = 0;
};
CentredMargins centredMargins(const PagePreset& preset);

// An empty, unsaved layout of a preset, its grid in the middle of its paper
// (centredMargins) unless the designer's margins are larger: type 1,
// bubbles 70 % of the spacing both ways, index marks 7 x 7, digits from 1,
// "10,10,10,10;7,7;1" (a search margin moved where the margins put a side's
// marks beyond the reader's default window, placedSearchMargins) and the
// built-in per-sheet settings for its first save.
LayoutDocument newLayoutDocument(const PagePreset& preset, int marginLeft, int marginTop);

// The smallest margin (whole dots from the paper's edge to the grid) at
// which the corner marks of that side, half a spacing outside the grid,
// stay in the reader's default window at the default search margin on a
// sheet shifted by up to 3 mm: 85 dots at a spacing of 60, 90 at 70.
int smallestMarkMargin(float spacing, int indexUnits);

// The search margins (top, bottom, left, right in 100-dpi pixels: the first
// item of SHEETDPI) for a new layout on its paper: the default margin of 10
// where the reader's default window (60 pixels, the built-in setting 60)
// holds the side's marks, else the margin that centres the window on them.
QString placedSearchMargins(const LayoutDocument& doc);

// The stored position of an element from its page position, and back:
// bubble blocks are stored from the centre of their first cell (a whole
// spacing from the grid's edge), box blocks, labels and images from their
// edge (half a spacing).
struct StoredPosition
{
    double x = 0, y = 0;
};
StoredPosition storedPosition(double left, double top, bool wholeCell, const SheetGeometry& geometry);
StoredPosition pagePosition(double boxX, double boxY, bool wholeCell, const SheetGeometry& geometry);

// A label options text with old positional items (bare values in the
// order FontName … AutoSize) turned into named ones; a text the designer
// wrote comes back unchanged.
QString namedLabelOptions(const QString& options);
// An image options text with old positional items (the stretch flag, then
// the file name) turned into named ones; a text the designer wrote comes
// back unchanged.
QString namedImageOptions(const QString& options);

} // namespace vendrel
