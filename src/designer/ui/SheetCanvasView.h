#pragma once

#include "designer/CanvasElement.h"
#include "designer/DesignerState.h"
#include "designer/LayoutDocument.h"

#include <QGraphicsView>

#include <functional>
#include <map>
#include <optional>

class QGraphicsRectItem;
class QMenu;

namespace vendrel {

class BlockItem;
class CanvasElementItem;
class QuestionNumberItem;
class SheetBackgroundItem;

// The designer's canvas: a scene in twips over the layout
// document, shown at 15 twips to a screen pixel. One item per reading
// block, label, image and question number over the sheet (grid, paper
// edge, index marks, trace background), and the blue handle over the
// top-left index mark.
//
// Editing: a left press on an element arms a drag; blocks stay inside the
// grid area, labels and images inside the canvas; a release that moved
// the element snaps it to the grid (while snapping is on) and marks the
// layout unsaved. A block pressed is selected (dashed outline): the arrow
// keys move it by a spacing (Shift two, Ctrl half), Delete removes it; a
// label clicked takes Delete too. A right press pops up the shell's design
// menu (Delete, Bring to Front, Send to Back). Dropping the index mark's
// handle is handed to the window, which moves the margins.
class SheetCanvasView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit SheetCanvasView(QWidget* parent = nullptr);
    ~SheetCanvasView() override;

    // The document and window state the canvas edits; they outlive it.
    void setDocument(LayoutDocument* doc, DesignerState* state);
    // Shows the document on the paper (None: no paper edge) from the
    // top-left corner.
    void showLayout(PaperSize paper);
    // Scrolls back to the canvas's top-left corner.
    void showFromTopLeft();
    // Draws the document again after a change made elsewhere (a panel),
    // keeping the scroll position, the stacking order and the selection.
    void refresh();
    void clearLayout();

    // The scene's extent in twips.
    QRectF extent() const;
    // The index mark handle in twips.
    QRectF indexHandle() const;

    bool snapsToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }

    // The trace background: a picture shown unscaled from the paper's
    // corner, and the file it came from (empty: none).
    void setTraceBackground(const QImage& picture, const QString& path);
    QString traceBackgroundPath() const { return m_tracePath; }
    QImage traceBackground() const;

    // Places an element of a read type from the element bar, at its default
    // size near the middle of the window's height below the scrolled-off
    // part of the canvas (nothing, a position of -1, while no layout is
    // shown). windowHeight and toolBarHeight in screen pixels.
    CanvasElementRef placeElement(int readType, const QString& title, int windowHeight, int toolBarHeight);
    // The context menu's commands on an element.
    void deleteElement(const CanvasElementRef& element);
    void bringToFront(const CanvasElementRef& element);
    void sendToBack(const CanvasElementRef& element);

    // The item of an element, the question number beside a block (by block
    // number), and the element that takes the keys (a selected block or a
    // clicked label).
    CanvasElementItem* elementItem(const CanvasElementRef& element) const;
    QuestionNumberItem* questionNumberItem(int blockNumber) const;
    std::optional<CanvasElementRef> focusedElement() const { return m_focused; }
    // Makes the element the selection: a block takes the outline and the
    // keys, a label the keys; a picture takes neither and clears both.
    void selectElement(const CanvasElementRef& element);

    // Pops a menu up at a point of the screen; tests replace it.
    std::function<void(QMenu* menu, const QPoint& globalPos)> popUpMenu;

signals:
    // A left click on an element (after a drag too): its panel is shown.
    void elementClicked(vendrel::CanvasElementKind kind, int position);
    // A click on the empty canvas: the selection is gone, panels close.
    void canvasClicked();
    // An element moved (its position boxes follow).
    void elementMoved(vendrel::CanvasElementKind kind, int position);
    // An element was removed from the document; panels close.
    void elementRemoved(vendrel::CanvasElementKind kind, int position);
    // The document changed: the caption gets its star, the counters change.
    void layoutEdited();
    // The index mark's handle was dropped with its top-left corner there (twips).
    void indexMarkDropped(const QPointF& handleTopLeft);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using ElementKey = std::pair<int, int>; // kind, element number
    void rebuild();
    void clearElements();
    CanvasElementItem* elementAt(const QPointF& scenePos) const;
    void selectBlock(BlockItem* item);
    void moveElementTo(CanvasElementItem* item, const QPointF& topLeft);
    QPointF heldPosition(const CanvasElementItem* item, const QPointF& topLeft) const;
    void openContextMenu(const CanvasElementRef& element, const QPoint& globalPos);
    void onDesignAction(int index, const QString& kind, const QString& tag);
    ElementKey keyOf(const CanvasElementRef& element) const;
    double topZ();
    double bottomZ();

    LayoutDocument* m_doc = nullptr;
    DesignerState* m_state = nullptr;
    PaperSize m_paper = PaperSize::None;
    bool m_shown = false;
    bool m_snap = true;
    QString m_tracePath;

    SheetBackgroundItem* m_sheet = nullptr;
    QGraphicsRectItem* m_handle = nullptr;
    std::vector<CanvasElementItem*> m_blocks, m_labels, m_images;
    std::map<int, QuestionNumberItem*> m_questionNumbers;
    std::map<ElementKey, double> m_stacking;
    double m_top = 0, m_bottom = 0;
    std::optional<CanvasElementRef> m_focused;

    // The one drag of the canvas: an element or the index mark's handle.
    struct Drag
    {
        CanvasElementItem* item = nullptr;
        bool handle = false;
        QPointF pressedAt; // scene
        QPointF startedAt; // the item's position at the press
    };
    std::optional<Drag> m_drag;
    bool m_pressedOnEmpty = false;
};

} // namespace vendrel
