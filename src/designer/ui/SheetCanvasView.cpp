#include "designer/ui/SheetCanvasView.h"

#include "designer/CanvasFrame.h"
#include "designer/LayoutPictures.h"
#include "layout/SheetCanvas.h"
#include "layout/SheetDrawing.h"

#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

namespace vendrel {

namespace {
constexpr double kTwipsPerPixel = 15;
} // namespace

// The layout drawn as one item; the canvas elements of the layout take its
// place one by one as they become items of their own.
class LayoutSheetItem : public QGraphicsItem
{
public:
    void setLayout(const LayoutDocument& doc, PaperSize paper, const QRectF& extent)
    {
        prepareGeometryChange();
        m_doc = doc;
        m_paper = paper;
        m_extent = extent;
        update();
    }
    QRectF boundingRect() const override { return m_extent; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        painter->save();
        painter->setClipRect(option->exposedRect);
        painter->fillRect(option->exposedRect, Qt::white);
        SheetDrawing drawing(SheetUnits(float(kTwipsPerPixel)), m_doc.geometry);
        // Scene units are twips: the canvas maps them one to one.
        PainterCanvas canvas(*painter, 1, 1);
        canvas.setBackground(Qt::white);
        drawGridLines(drawing, canvas);
        const QSizeF edge = paperEdge(m_paper);
        if (!edge.isEmpty()) {
            const double extraX = (m_paper == PaperSize::A4 ? 4 : 3) * SheetUnits::TwipsPerDot;
            const double extraY = (m_paper == PaperSize::A4 ? 3 : 4) * SheetUnits::TwipsPerDot;
            canvas.box({0, 0}, {edge.width() + extraX, edge.height() + extraY}, QColor(Qt::black), false);
            canvas.box({0, 0}, {edge.width(), edge.height()}, QColor(255, 0, 255), false);
        }
        drawLayoutElements(canvas, drawing, m_doc, true);
        painter->restore();
    }

private:
    // The grid as SheetDrawing draws it, without clearing the whole device.
    void drawGridLines(const SheetDrawing& drawing, PainterCanvas& canvas) const
    {
        struct NoClear : SheetCanvas
        {
            explicit NoClear(PainterCanvas& c) : inner(c) {}
            void clear() override {}
            void line(const QPointF& a, const QPointF& b) override
            {
                inner.lineStyle = lineStyle;
                inner.penColor = penColor;
                inner.line(a, b);
            }
            void box(const QPointF& a, const QPointF& b, const std::optional<QColor>& c, bool f) override
            {
                inner.box(a, b, c, f);
            }
            void ellipse(const QPointF& c, double rx, double ry, const QColor& col) override
            {
                inner.ellipse(c, rx, ry, col);
            }
            PainterCanvas& inner;
        } grid(canvas);
        drawing.drawGrid(grid);
        canvas.lineStyle = SheetCanvas::SolidLine;
        canvas.penColor = Qt::black;
    }

    LayoutDocument m_doc;
    PaperSize m_paper = PaperSize::None;
    QRectF m_extent;
};

SheetCanvasView::SheetCanvasView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("picSheet"));
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    setBackgroundBrush(QColor(0xEE, 0xEE, 0xEE));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransform(QTransform::fromScale(1 / kTwipsPerPixel, 1 / kTwipsPerPixel));
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    m_sheet = new LayoutSheetItem;
    m_sheet->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    scene->addItem(m_sheet);
    m_handle = scene->addRect(QRectF(), QPen(Qt::NoPen), QBrush(QColor(0, 0, 255, 110)));
    m_handle->setZValue(1);
    m_handle->hide();
    verticalScrollBar()->setSingleStep(500 / int(kTwipsPerPixel));
    verticalScrollBar()->setPageStep(2000 / int(kTwipsPerPixel));
}

void SheetCanvasView::showLayout(const LayoutDocument& doc, PaperSize paper)
{
    const CanvasExtent e = canvasExtent(paper, doc.geometry);
    const QRectF extent(0, 0, e.width, e.height);
    m_sheet->setLayout(doc, paper, extent);
    m_handle->setRect(indexMarkHandle(doc.geometry, doc.indexWidth, doc.indexHeight));
    m_handle->show();
    scene()->setSceneRect(extent);
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void SheetCanvasView::clearLayout()
{
    m_sheet->setLayout(LayoutDocument{}, PaperSize::None, QRectF());
    m_handle->hide();
    scene()->setSceneRect(QRectF());
}

QRectF SheetCanvasView::indexHandle() const
{
    return m_handle->isVisible() ? m_handle->rect() : QRectF();
}

} // namespace vendrel
