/*
 * Renders an A4 answer sheet into a QImage and reports where its marks, blocks and bubbles lie in
 * pixels. drawBuiltInSheetImage loads the rows and hands them to drawSheetImage, which validates,
 * centres the grid, works out the positions, checks the bubbles to fill and only then paints.
 * Reported positions are dots scaled by pixelsPerDot, while most shapes are painted through a
 * canvas that scales twips; both scales must come from the same resolution, or the report would
 * not match the picture.
 */
#include "layout/SheetImage.h"

#include "layout/BuiltInLayouts.h"
#include "layout/LayoutValidation.h"
#include "layout/SheetCanvas.h"
#include "layout/SheetDrawing.h"
#include "layout/SheetFrame.h"
#include "layout/SheetSettingsText.h"

#include <QPainter>

#include <cmath>

namespace vendrel {

namespace {

constexpr double kDotsPerInch = 300.0;
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

bool isFieldBlock(const LayoutBlock& b)
{
    return isBoxBlockType(b.Blocktype);
}

int positiveNumber(const QString& text, bool* ok)
{
    const int v = text.trimmed().toInt(ok);
    // toInt reports unreadable text through ok; zero and negative numbers are turned into the same
    // failure, so a caller needs only that one flag.
    if (*ok && v <= 0) *ok = false;
    return v;
}

} // namespace

QPointF DrawnBlock::bubbleCentre(int column, int row) const
{
    // The origin is the first bubble's centre instead of a cell corner, so cell() steps from
    // centre to centre: with a first centre at x 100 and cells 50 wide, column 3 lies at 250.
    const CellGrid<double> centres{firstBubbleCentre.x(), firstBubbleCentre.y(), cellSize.width(),
                                   cellSize.height(),     bubbleSize.width(),    bubbleSize.height()};
    const FramePoint<double> c = centres.cell(row, column);
    return {c.x, c.y};
}

const DrawnBlock* DrawnSheet::block(int blockId) const
{
    for (const DrawnBlock& b : blocks)
        if (b.blockId == blockId) return &b;
    return nullptr;
}

QSizeF a4PageDots()
{
    return {kA4WidthMm / 25.4 * kDotsPerInch, kA4HeightMm / 25.4 * kDotsPerInch};
}

QRectF blockRectInDots(const SheetGeometry& g, const LayoutBlock& b)
{
    // The stored position counts from the centre of the top-left index mark,
    // which lies half a cell left of and above the grid's corner.
    const FramePoint<double> mark = MarkFrame<double>::inDots(g).markCentres()[0];
    const double markX = mark.x, markY = mark.y;
    // A field block is placed and measured in dots directly. For the other blocks the half cell
    // taken off below matches the mark's own offset: with marginLeft 100 and spacingX 50 the mark
    // lies at 75, and BoxX 50 puts the left edge at 75 + 50 - 25 = 100, the grid's edge.
    if (isFieldBlock(b)) return {markX + b.BoxX, markY + b.BoxY, double(b.across), double(b.down)};
    // A bubble block's position is the centre of its first cell.
    return {markX + b.BoxX - g.spacingX / 2.0, markY + b.BoxY - g.spacingY / 2.0,
            b.across * double(g.spacingX), b.down * double(g.spacingY)};
}

QSizeF indexMarkSizeInDots(const QString& sheetDpi)
{
    const QStringList size = SheetSettingsText::sheetDpiParts(sheetDpi).at(1).split(QLatin1Char(','));
    bool okW = false, okH = false;
    const int w = size.size() == 2 ? positiveNumber(size.at(0), &okW) : 0;
    const int h = size.size() == 2 ? positiveNumber(size.at(1), &okH) : 0;
    // One bad number discards both, so a stored width is not mixed with the fallback height. A
    // second part of "8,10" gives 24 x 30 dots; "8" or "8,0" gives 21 x 21.
    if (!okW || !okH) return {21, 21};
    return {3.0 * w, 3.0 * h};
}

Result<SheetGeometry> centredOnA4(const LayoutSheet& sheet)
{
    // The grid's size does not depend on the margins and is needed to work them out, so the
    // geometry is first built with margins of 0. A grid 2000 dots wide on the page's 2480.3 gets a
    // left margin of 240; one several dots wider than the page gets a negative margin.
    auto geometry = SheetGeometry::fromSheet(sheet, 0, 0);
    if (!geometry) return geometry;
    SheetGeometry& g = *geometry;
    const QSizeF page = a4PageDots();
    g.marginLeft = int(std::lround((page.width() - g.gridWidth) / 2.0));
    g.marginTop = int(std::lround((page.height() - g.gridHeight) / 2.0));
    return g;
}

Result<DrawnSheet> drawSheetImage(const LayoutSheet& sheet, const std::vector<LayoutBlock>& blocks,
                                  const SheetImageOptions& options)
{
    const double dpi = options.dotsPerInch;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(dpi >= 50 && dpi <= 1200))
        return Error(-1,
                     QStringLiteral("A sheet image is drawn at 50 to 1200 dots per inch, not %1.").arg(dpi));
    if (Status s = validateLayout(sheet, blocks); !s) return s.error();
    auto geometry = centredOnA4(sheet);
    if (!geometry) return geometry.error();
    const SheetGeometry& g = *geometry;

    DrawnSheet out;
    out.geometry = g;
    out.pixelsPerDot = dpi / kDotsPerInch;
    const double k = out.pixelsPerDot;
    const QSizeF markDots = indexMarkSizeInDots(sheet.SheetDPI);
    out.indexMarkSize = markDots * k;

    // Where everything goes, in pixels.
    const std::array<FramePoint<double>, 4> markCentres = MarkFrame<double>::inDots(g).markCentres();
    for (size_t i = 0; i < markCentres.size(); ++i)
        out.indexMarkCentres[i] = QPointF(markCentres[i].x, markCentres[i].y) * k;
    for (const LayoutBlock& b : blocks) {
        DrawnBlock d;
        d.blockId = b.BlockID;
        d.name = b.name;
        d.blockType = b.Blocktype;
        const QRectF r = blockRectInDots(g, b);
        d.rect = QRectF(r.topLeft() * k, r.size() * k);
        d.cellSize = QSizeF(g.spacingX, g.spacingY) * k;
        d.bubbleSize = QSizeF(g.bubbleWidth, g.bubbleHeight) * k;
        if (!isFieldBlock(b)) {
            d.columns = b.across;
            d.rows = b.down;
            const CellGrid<double> cells{d.rect.x(),          d.rect.y(),           d.cellSize.width(),
                                         d.cellSize.height(), d.bubbleSize.width(), d.bubbleSize.height()};
            const FramePoint<double> first = cells.centre(0, 0);
            d.firstBubbleCentre = QPointF(first.x, first.y);
        }
        out.blocks.push_back(d);
    }

    // The bubbles to fill, checked before anything is drawn.
    std::vector<std::vector<const FilledBubble*>> fills(blocks.size());
    // fills runs parallel to blocks and holds pointers into options.filledBubbles, which must stay
    // unchanged until the painting is done. If two blocks share an id, the first one takes the
    // bubble.
    for (const FilledBubble& f : options.filledBubbles) {
        size_t i = 0;
        while (i < blocks.size() && blocks[i].BlockID != f.blockId)
            ++i;
        if (i == blocks.size())
            return Error(-1, QStringLiteral("Layout %1 has no block %2 to fill a bubble in.")
                                 .arg(sheet.SheetID)
                                 .arg(f.blockId));
        const LayoutBlock& b = blocks[i];
        // Type 7 is the writing boxes: they have cells, and so got columns and rows above, but no
        // bubbles.
        if (isFieldBlock(b) || b.Blocktype == 7)
            return Error(-1, QStringLiteral("Block %1 (%2) of layout %3 has no bubbles to fill.")
                                 .arg(b.BlockID)
                                 .arg(b.name)
                                 .arg(sheet.SheetID));
        if (f.column < 0 || f.row < 0 || f.column >= b.across || f.row >= b.down)
            return Error(-1, QStringLiteral("Block %1 (%2) of layout %3 has no bubble at column %4, row %5.")
                                 .arg(b.BlockID)
                                 .arg(b.name)
                                 .arg(sheet.SheetID)
                                 .arg(f.column)
                                 .arg(f.row));
        fills[i].push_back(&f);
    }

    const QSizeF pageMm(kA4WidthMm, kA4HeightMm);
    // At 300 dots per inch this gives 2480 x 3508 pixels. The resolution is rounded as well, since
    // QImage keeps it in whole dots per metre: 300 becomes 11811.
    QImage image(int(std::lround(pageMm.width() / 25.4 * dpi)),
                 int(std::lround(pageMm.height() / 25.4 * dpi)), QImage::Format_RGB32);
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);

    // The canvas maps twips to pixels by the resolution asked for, exactly.
    const SheetDrawing drawing(SheetUnits(), g);
    QPainter painter(&image);
    PainterCanvas canvas(painter, dpi / SheetUnits::TwipsPerInch, dpi / SheetUnits::TwipsPerInch);
    drawing.drawIndexMarks(canvas, {int(markDots.width()), int(markDots.height()), false});

    for (size_t i = 0; i < blocks.size(); ++i) {
        const LayoutBlock& b = blocks[i];
        const QRectF r = blockRectInDots(g, b);
        if (isFieldBlock(b)) {
            canvas.penColor = Qt::black;
            drawing.drawOutline(canvas, {float(r.x()), float(r.y()), float(r.width()), float(r.height())});
            continue;
        }
        const float sx = drawing.dotsToTwips(float(r.x())), sy = drawing.dotsToTwips(float(r.y()));
        if (b.Blocktype == 7) {
            drawing.drawCellBoxes(canvas, {b.down, b.across, sx, sy}, b.Blocktype);
            continue;
        }
        drawing.drawBubbles(canvas, {b.down, b.across, sx, sy}, b.Shape);
        // A filled bubble is solid black over the bubble's whole area.
        const DrawnBlock& d = out.blocks[i];
        for (const FilledBubble* f : fills[i]) {
            // The fill is painted in pixels straight on the painter, after the outlines of its
            // block, and around the centre that the result reports to the caller.
            const QPointF c = d.bubbleCentre(f->column, f->row);
            const QRectF area(c.x() - d.bubbleSize.width() / 2, c.y() - d.bubbleSize.height() / 2,
                              d.bubbleSize.width(), d.bubbleSize.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            if (b.Shape == 2) {
                painter.drawRect(area);
            } else if (b.Shape == 1) {
                // A circle takes its radius from the bubble's height alone; the width plays no
                // part.
                const double radius = d.bubbleSize.height() / 2;
                painter.drawEllipse(c, radius, radius);
            } else {
                painter.drawEllipse(area);
            }
            // The canvas paints through the same painter, so the black brush is taken off before
            // the next shape.
            painter.setBrush(Qt::NoBrush);
        }
    }
    // Painting must end before the image is moved into the result, since the painter works on the
    // local image.
    painter.end();
    out.image = std::move(image);
    return out;
}

Result<DrawnSheet> drawBuiltInSheetImage(int sheetId, const SheetImageOptions& options)
{
    auto sheetRecords = BuiltInLayouts::sheetRows(sheetId);
    if (!sheetRecords) return sheetRecords.error();
    // An id of 0 is refused even if rows came back, and exactly one row is demanded, so the record
    // read next is unambiguous.
    if (sheetId == 0 || sheetRecords->recordCount() != 1)
        return Error(-1, QStringLiteral("There is no built-in layout %1.").arg(sheetId));
    sheetRecords->moveFirst();
    const LayoutSheet sheet = LayoutSheet::fromRecord(*sheetRecords);
    auto blockRecords = BuiltInLayouts::blockRows(QString::number(sheetId));
    if (!blockRecords) return blockRecords.error();
    std::vector<LayoutBlock> blocks;
    for (blockRecords->moveFirst(); !blockRecords->eof(); blockRecords->moveNext())
        blocks.push_back(LayoutBlock::fromRecord(*blockRecords));
    return drawSheetImage(sheet, blocks, options);
}

} // namespace vendrel
