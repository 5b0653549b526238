#pragma once

#include "layout/LayoutModel.h"
#include "layout/SheetGeometry.h"
#include "platform/Error.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <vector>

namespace vendrel {

// A whole answer sheet of a layout drawn onto an image, as a printed sheet
// that was filled in and scanned looks: for tests and benchmarks of the
// sheet reader, which read such images back.
//
// The page is A4 (210 x 297 mm), white, drawn at the resolution asked for
// (300 dots per inch unless set). The layout's grid is centred on the page,
// so the four index marks, centred half a grid cell outside the grid's
// corners, lie on the page for every layout that fits A4.
//
// What is drawn (colours as the printed layout has them):
// - the four index marks: solid black rectangles of the size the layout's
//   SHEETDPI text gives (its second part, in units of three dots; "7,7" is
//   21 x 21 dots at 300 dpi), at the top-left, top-right, bottom-left and
//   bottom-right;
// - every bubble of a bubble block: an outline one pixel wide in magenta
//   (255, 0, 255), bubbleWidth x bubbleHeight dots, centred in its grid cell; shape 0
//   an ellipse, 1 a circle, 2 a box;
// - writing boxes (block type 7): black cell outlines over whole grid cells;
// - field blocks (OCR, picture, barcode, ICR): a black outline of the field;
// - a filled bubble: the bubble's whole area solid black (an ellipse, circle
//   or box of the bubble's size), as a mark made with a soft pencil.
// No text, no grid lines, no antialiasing.
//
// Block positions follow the stored rule: BoxX and BoxY count in dots at 300
// per inch from the centre of the top-left index mark, to the centre of a
// bubble block's first bubble or to a field block's top-left corner.

// A bubble to fill: the block's BlockID, the column and row within it, both from 0.
struct FilledBubble
{
    int blockId = 0;
    int column = 0;
    int row = 0;
};

struct SheetImageOptions
{
    double dotsPerInch = 300;                // image resolution, 50 to 1200
    std::vector<FilledBubble> filledBubbles; // each must name a bubble of a bubble block
};

// A block as drawn, in pixels of the image.
struct DrawnBlock
{
    int blockId = 0;
    QString name; // BLKNM
    int blockType = 0;
    int columns = 0; // bubble and writing-box blocks: cells across; field blocks: 0
    int rows = 0;
    QRectF rect;               // the block's extent: whole grid cells, or the field
    QPointF firstBubbleCentre; // centre of the cell of column 0, row 0
    QSizeF cellSize;           // one grid cell
    QSizeF bubbleSize;         // bubbleWidth x bubbleHeight

    // Centre of the cell (bubble) at that column and row.
    QPointF bubbleCentre(int column, int row) const;
};

struct DrawnSheet
{
    QImage image;            // Format_RGB32, with its resolution set
    double pixelsPerDot = 1; // image pixels per dot of 1/300 inch
    SheetGeometry geometry;  // the layout's geometry in dots, with the margins used
    // Centres of the index marks in image pixels: top-left, top-right,
    // bottom-left, bottom-right.
    std::array<QPointF, 4> indexMarkCentres;
    QSizeF indexMarkSize;           // pixels
    std::vector<DrawnBlock> blocks; // in the order given

    const DrawnBlock* block(int blockId) const;
};

// The page's size in dots of 1/300 inch (A4).
QSizeF a4PageDots();

// Where a block lies on the page, in dots from the page's top-left corner,
// for the geometry's margins: a bubble block (and writing boxes) covers
// Hor x Ver grid cells, a field block Hor x Ver dots.
QRectF blockRectInDots(const SheetGeometry& geometry, const LayoutBlock& block);

// The index mark size in dots that a SHEETDPI text gives (second part, in
// units of three dots); 21 x 21 for a missing or unreadable part.
QSizeF indexMarkSizeInDots(const QString& sheetDpi);

// The geometry of a layout centred on an A4 page: the margins put the grid's
// centre on the page's centre. A sheet row with an impossible number is refused.
Result<SheetGeometry> centredOnA4(const LayoutSheet& sheet);

// Draws the sheet. Fails with a clear message for a layout with an
// impossible number (validateLayout), a resolution out of range, or a filled
// bubble that names no bubble of the layout.
Result<DrawnSheet> drawSheetImage(const LayoutSheet& sheet, const std::vector<LayoutBlock>& blocks,
                                  const SheetImageOptions& options = {});

// The same for one of the built-in layouts, by its SheetID (226, 231, 232,
// 234 or 999001).
Result<DrawnSheet> drawBuiltInSheetImage(int sheetId, const SheetImageOptions& options = {});

} // namespace vendrel
