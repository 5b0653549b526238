#pragma once

#include "designer/CanvasElement.h"
#include "designer/LayoutDocument.h"

#include <QGraphicsItem>
#include <QGraphicsSimpleTextItem>
#include <QImage>

namespace vendrel {

// The canvas is a scene in twips shown at 15 twips a screen pixel; texts
// and pictures are drawn in screen pixels scaled by this.
constexpr double CanvasTwipsPerPixel = 15;

// An element of the layout on the canvas: a reading block, a label or an
// image, at its position in the document's list of its kind. The item's
// position is the element's top-left corner in twips.
class CanvasElementItem : public QGraphicsItem
{
public:
    CanvasElementItem(CanvasElementKind kind, int position) : m_element{kind, position} {}
    const CanvasElementRef& element() const { return m_element; }
    virtual QSizeF size() const = 0;
    QRectF boundingRect() const override { return QRectF(QPointF(), size()); }

private:
    CanvasElementRef m_element;
};

// A reading block drawn by SheetDrawing: its bubbles (header cells as
// boxes) or a box block's outline in its kind's colour, its caption in the
// top-left corner, and the dashed outline while it is selected.
class BlockItem : public CanvasElementItem
{
public:
    BlockItem(int position, const DesignBlock& block, const SheetGeometry& geometry);
    QSizeF size() const override { return m_size; }
    void setSelectedOutline(bool on);
    bool hasSelectedOutline() const { return m_selected; }
    QString caption() const { return m_caption; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    DesignBlock m_block;
    SheetGeometry m_geometry;
    QSizeF m_size;
    QString m_caption;
    bool m_selected = false;
};

// A printed label drawn with the look of its options text.
class LabelItem : public CanvasElementItem
{
public:
    LabelItem(int position, const DesignLabel& label);
    QSizeF size() const override { return m_size; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    DesignLabel m_label;
    QSizeF m_size;
};

// The size a label takes when it is sized to its text, in dots; none when
// its options do not size it so.
std::optional<QSizeF> labelTextSize(const DesignLabel& label);

// A printed image: its picture stretched to its size in screen pixels.
class ImageItem : public CanvasElementItem
{
public:
    ImageItem(int position, const DesignImage& image);
    QSizeF size() const override { return m_size; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    DesignImage m_image;
    QSizeF m_size;
};

// The running number left of a question block, centred on its height.
class QuestionNumberItem : public QGraphicsSimpleTextItem
{
public:
    QuestionNumberItem(int blockNumber, int questionNumber);
    int blockNumber() const { return m_blockNumber; }
    // Puts the number just left of the block's rectangle (twips).
    void placeBeside(const QRectF& block);

private:
    int m_blockNumber;
};

// What lies under the elements: white paper, the trace background picture
// (unscaled at 96 pixels an inch, cut at the canvas's edge), the grid, the
// paper's edge and the corner index marks with the grid's frame.
class SheetBackgroundItem : public QGraphicsItem
{
public:
    void setSheet(const SheetGeometry& geometry, int indexWidth, int indexHeight, PaperSize paper,
                  const QRectF& extent);
    void setTracePicture(const QImage& picture);
    const QImage& tracePicture() const { return m_trace; }
    QRectF boundingRect() const override { return m_extent; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    SheetGeometry m_geometry;
    int m_indexWidth = 7, m_indexHeight = 7;
    PaperSize m_paper = PaperSize::None;
    QRectF m_extent;
    QImage m_trace;
    bool m_shown = false;
};

} // namespace vendrel
