/*
 * Draws a layout document as a canvas of movable items and turns mouse, keyboard and menu input
 * into changes of that document. The scene is measured in twips while the document stores dots, so
 * positions are converted on the way in and out. rebuild deletes the element items and makes them
 * anew from the document, so item pointers do not outlive it; what has to last is kept as a kind
 * and position in m_focused, or as a kind and number in m_stacking. setDocument comes first, then
 * showLayout, which allows drawing until clearLayout. Edits are announced by signals after the
 * document has been changed.
 */
#include "designer/ui/SheetCanvasView.h"

#include "designer/CanvasEdits.h"
#include "designer/CanvasFrame.h"
#include "designer/CanvasRules.h"
#include "designer/ElementSizes.h"
#include "designer/ElementTexts.h"
#include "designer/ui/CanvasItems.h"
#include "layout/LayoutModel.h"
#include "layout/SheetUnits.h"
#include "shell/ShellMenus.h"

#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>

namespace vendrel {

namespace {

// Elements get z values counted up and down from 0 in steps of one, so these bounds keep the sheet
// below them, and the question numbers and then the index mark above them.
constexpr double kSheetZ = -1e12;
constexpr double kQuestionNumberZ = 1e11;
constexpr double kHandleZ = 1e12;
// How far in from the area's top left corner the unscrolled canvas stands.
constexpr double CanvasInset = 50; // twips

// The document's unit is the dot and the scene's is the twip; this and dots below are the two
// directions of that conversion.
double twips(double dots)
{
    return SheetUnits::dotsToTwips(float(dots));
}

double dots(double twips)
{
    return twips / SheetUnits::TwipsPerDot;
}

QString kindText(CanvasElementKind kind)
{
    switch (kind) {
    case CanvasElementKind::Label:
        return QStringLiteral("LABEL");
    case CanvasElementKind::Image:
        return QStringLiteral("IMAGE");
    case CanvasElementKind::Block:
        break;
    }
    return QStringLiteral("BLOCK");
}

} // namespace

SheetCanvasView::SheetCanvasView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("picSheet"));
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    setBackgroundBrush(QColor(0xEE, 0xEE, 0xEE));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // One scene unit is one twip, so the view shrinks the scene until CanvasTwipsPerPixel units
    // fill a pixel. Pixel distances therefore have to be multiplied by that constant before they
    // are used in the scene.
    setTransform(QTransform::fromScale(1 / CanvasTwipsPerPixel, 1 / CanvasTwipsPerPixel));
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setFocusPolicy(Qt::StrongFocus);
    m_sheet = new SheetBackgroundItem;
    // With this flag Qt passes the exposed rectangle to paint, so a large sheet can limit drawing
    // to the part that needs it.
    m_sheet->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    m_sheet->setZValue(kSheetZ);
    scene->addItem(m_sheet);
    m_handle = scene->addRect(QRectF(), QPen(Qt::NoPen), QBrush(QColor(0, 0, 255, 110)));
    m_handle->setZValue(kHandleZ);
    m_handle->setCursor(Qt::SizeAllCursor);
    m_handle->hide();
    // Scroll bars count pixels, so the steps of 500 and 2000 twips are converted.
    verticalScrollBar()->setSingleStep(500 / int(CanvasTwipsPerPixel));
    verticalScrollBar()->setPageStep(2000 / int(CanvasTwipsPerPixel));
    // Kept as a replaceable function because exec blocks until the menu closes.
    popUpMenu = [](QMenu* menu, const QPoint& at) { menu->exec(at); };
}

SheetCanvasView::~SheetCanvasView() = default;

// Just stores the pointers; nothing is drawn until showLayout. The state has to come with the
// document, since edits write to it without a null test.
void SheetCanvasView::setDocument(LayoutDocument* doc, DesignerState* state)
{
    m_doc = doc;
    m_state = state;
}

void SheetCanvasView::showLayout(PaperSize paper)
{
    m_paper = paper;
    m_shown = m_doc != nullptr;
    // A layout loaded afresh has its images behind everything else.
    m_stacking.clear();
    // Both counters start again together with the cleared stacking, so the first element in front
    // gets 1 and the first behind gets -1.
    m_top = m_bottom = 0;
    m_focused.reset();
    // The drag holds an item pointer that the rebuild inside refresh would leave dangling, so it
    // goes first.
    m_drag.reset();
    refresh();
    // Has to follow refresh, which puts the earlier scroll position back.
    showFromTopLeft();
}

void SheetCanvasView::showFromTopLeft()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void SheetCanvasView::refresh()
{
    if (!m_shown || !m_doc) return;
    // Changing the scene rectangle can move the scroll bars, so their values are taken here and
    // restored at the end.
    const int across = horizontalScrollBar()->value(), down = verticalScrollBar()->value();
    CanvasExtent e = canvasExtent(m_paper, m_doc->geometry);
    // The canvas reaches the vertical scroll bar when the area is wider.
    const double area =
        (maximumViewportSize().width() - verticalScrollBar()->sizeHint().width()) * CanvasTwipsPerPixel -
        CanvasInset;
    // The paper's own width wins when it is larger. With, say, 15 twips a pixel, 800 pixels of
    // viewport and a 20 pixel bar, the area gives 780 * 15 - 50 = 11650 twips.
    e.width = std::max(e.width, area);
    const QRectF extent(0, 0, e.width, e.height);
    m_sheet->setSheet(m_doc->geometry, m_doc->indexWidth, m_doc->indexHeight, m_paper, extent);
    const QRectF handle = indexMarkHandle(m_doc->geometry, m_doc->indexWidth, m_doc->indexHeight);
    // The rectangle starts at the origin and the place goes into pos, because dragging and
    // indexHandle read and write the mark's place through pos.
    m_handle->setRect(QRectF(QPointF(), handle.size()));
    m_handle->setPos(handle.topLeft());
    m_handle->show();
    scene()->setSceneRect(extent);
    // The canvas stands 50 twips in from the area's top left corner; the
    // gap scrolls away with the canvas.
    setSceneRect(extent.adjusted(-CanvasInset, -CanvasInset, 0, 0));
    rebuild();
    horizontalScrollBar()->setValue(across);
    verticalScrollBar()->setValue(down);
}

// The canvas width depends on the viewport, so a resize runs the whole refresh, which replaces the
// element items too.
void SheetCanvasView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    refresh();
}

// The canvas alone: the view's own scene rectangle is larger by the inset at the left and top.
QRectF SheetCanvasView::extent() const
{
    return scene()->sceneRect();
}

// The drag and the focus are dropped along with the items they refer to. With m_shown false,
// refresh and the mouse handlers leave the canvas empty until showLayout runs again.
void SheetCanvasView::clearLayout()
{
    m_shown = false;
    m_drag.reset();
    m_focused.reset();
    m_stacking.clear();
    clearElements();
    m_sheet->setSheet(SheetGeometry{}, 7, 7, PaperSize::None, QRectF());
    m_handle->hide();
    scene()->setSceneRect(QRectF());
    setSceneRect(QRectF());
}

// A hidden mark gives a null rectangle, so callers need no separate visibility test.
QRectF SheetCanvasView::indexHandle() const
{
    return m_handle->isVisible() ? QRectF(m_handle->pos(), m_handle->rect().size()) : QRectF();
}

void SheetCanvasView::setTraceBackground(const QImage& picture, const QString& path)
{
    // A null picture clears the path as well, so no path stays behind without its picture.
    m_tracePath = picture.isNull() ? QString() : path;
    m_sheet->setTracePicture(picture);
}

QImage SheetCanvasView::traceBackground() const
{
    return m_sheet->tracePicture();
}

// Deleting a graphics item also takes it out of its scene, so no removeItem is needed. The lists
// are emptied at once because their pointers are dead.
void SheetCanvasView::clearElements()
{
    for (auto* list : {&m_blocks, &m_labels, &m_images}) {
        for (CanvasElementItem* item : *list)
            delete item;
        list->clear();
    }
    for (auto& [number, item] : m_questionNumbers)
        delete item;
    m_questionNumbers.clear();
}

// The key uses the element's number, not its position: positions after a deleted element shift
// down, and the stacking would then pass to the wrong element.
SheetCanvasView::ElementKey SheetCanvasView::keyOf(const CanvasElementRef& element) const
{
    return {int(element.kind), m_doc ? elementNumber(*m_doc, element) : -1};
}

double SheetCanvasView::topZ()
{
    return ++m_top;
}

double SheetCanvasView::bottomZ()
{
    return --m_bottom;
}

// Each list is filled in document order, so an item's index equals its element's position;
// elementItem depends on that.
void SheetCanvasView::rebuild()
{
    clearElements();
    if (!m_shown || !m_doc) return;
    QGraphicsScene* s = scene();
    const auto stack = [this](CanvasElementItem* item, bool behind) {
        // A known element keeps its z value over rebuilds, and a new one gets the next value at
        // its end of the stack. With nothing known, images get -1, -2 and so on, which puts later
        // images behind earlier ones, while blocks and then labels count up from 1.
        const ElementKey key = keyOf(item->element());
        auto known = m_stacking.find(key);
        if (known == m_stacking.end()) known = m_stacking.emplace(key, behind ? bottomZ() : topZ()).first;
        item->setZValue(known->second);
    };
    for (size_t i = 0; i < m_doc->images.size(); ++i) {
        auto* item = new ImageItem(int(i), m_doc->images[i]);
        item->setPos(twips(m_doc->images[i].left), twips(m_doc->images[i].top));
        stack(item, true);
        s->addItem(item);
        m_images.push_back(item);
    }
    for (size_t i = 0; i < m_doc->blocks.size(); ++i) {
        const DesignBlock& b = m_doc->blocks[i];
        auto* item = new BlockItem(int(i), b, m_doc->geometry);
        item->setPos(twips(b.left), twips(b.top));
        stack(item, false);
        s->addItem(item);
        m_blocks.push_back(item);
    }
    for (size_t i = 0; i < m_doc->labels.size(); ++i) {
        DesignLabel& l = m_doc->labels[i];
        // A label sized to its text takes the text's size, as the saved row will.
        if (const auto size = labelTextSize(l)) {
            // This writes to the document during drawing, so the stored size agrees with what
            // LabelItem is given next.
            l.width = size->width();
            l.height = size->height();
        }
        auto* item = new LabelItem(int(i), l);
        item->setPos(twips(l.left), twips(l.top));
        stack(item, false);
        s->addItem(item);
        m_labels.push_back(item);
    }
    // Question numbers are keyed by block number while items are kept by position, so this map
    // joins the two. Each number returned has to belong to a block of the document, as the item
    // found is used without a null test.
    std::map<int, const CanvasElementItem*> blockOfNumber;
    for (CanvasElementItem* item : m_blocks)
        blockOfNumber[m_doc->blocks[size_t(item->element().position)].index] = item;
    for (const auto& [number, question] : questionNumbers(m_doc->blocks)) {
        auto* item = new QuestionNumberItem(number, question);
        item->setZValue(kQuestionNumberZ);
        item->placeBeside(blockOfNumber[number]->sceneBoundingRect());
        s->addItem(item);
        m_questionNumbers[number] = item;
    }
    // The new items have no outline yet, so a focused block gets its outline back here.
    if (m_focused && m_focused->kind == CanvasElementKind::Block)
        if (auto* block = static_cast<BlockItem*>(elementItem(*m_focused))) block->setSelectedOutline(true);
}

// A position outside the list gives null, so a reference to an element that has gone can be passed
// in.
CanvasElementItem* SheetCanvasView::elementItem(const CanvasElementRef& element) const
{
    const std::vector<CanvasElementItem*>& list = element.kind == CanvasElementKind::Block   ? m_blocks
                                                  : element.kind == CanvasElementKind::Label ? m_labels
                                                                                             : m_images;
    if (element.position < 0 || size_t(element.position) >= list.size()) return nullptr;
    return list[size_t(element.position)];
}

QuestionNumberItem* SheetCanvasView::questionNumberItem(int blockNumber) const
{
    const auto found = m_questionNumbers.find(blockNumber);
    return found == m_questionNumbers.end() ? nullptr : found->second;
}

// Descending order gives the topmost item first. Items that are not elements, such as the index
// mark's rectangle, fail the cast and are passed over.
CanvasElementItem* SheetCanvasView::elementAt(const QPointF& scenePos) const
{
    for (QGraphicsItem* item : scene()->items(scenePos, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder))
        if (auto* element = dynamic_cast<CanvasElementItem*>(item)) return element;
    return nullptr;
}

// Changes outlines and leaves m_focused alone. The old block is found through m_focused, so this
// has to be called before m_focused gets its new value, or the old outline would stay.
void SheetCanvasView::selectBlock(BlockItem* item)
{
    if (m_focused && m_focused->kind == CanvasElementKind::Block)
        if (auto* old = static_cast<BlockItem*>(elementItem(*m_focused))) old->setSelectedOutline(false);
    if (item) item->setSelectedOutline(true);
}

void SheetCanvasView::selectElement(const CanvasElementRef& element)
{
    // A negative number means the document has no such element.
    if (!m_doc || elementNumber(*m_doc, element) < 0) return;
    CanvasElementItem* item = elementItem(element);
    selectBlock(element.kind == CanvasElementKind::Block ? static_cast<BlockItem*>(item) : nullptr);
    // An image does not take the keyboard focus, so the Delete key does not act on it.
    if (element.kind == CanvasElementKind::Image)
        m_focused.reset();
    else
        m_focused = element;
}

QPointF SheetCanvasView::heldPosition(const CanvasElementItem* item, const QPointF& topLeft) const
{
    if (item->element().kind == CanvasElementKind::Block)
        return clampToGridArea(topLeft, item->size(), m_doc->geometry);
    // Labels and images may leave the grid and the page, not the canvas.
    const QRectF canvas = scene()->sceneRect();
    // The last pixel's width of canvas is kept free: with a canvas 12000 twips wide and, say, 15
    // twips a pixel, the left edge stops at 11985. The inner max keeps the upper bound from
    // falling below the lower one on a tiny canvas, which std::clamp does not allow.
    return {
        std::clamp(topLeft.x(), canvas.left(), std::max(canvas.left(), canvas.right() - CanvasTwipsPerPixel)),
        std::clamp(topLeft.y(), canvas.top(), std::max(canvas.top(), canvas.bottom() - CanvasTwipsPerPixel))};
}

// Moves the item and its document element together, without limiting the place, marking the
// document unsaved or sending a signal; callers do those parts.
void SheetCanvasView::moveElementTo(CanvasElementItem* item, const QPointF& topLeft)
{
    item->setPos(topLeft);
    const CanvasElementRef& e = item->element();
    const size_t at = size_t(e.position);
    switch (e.kind) {
    case CanvasElementKind::Block: {
        DesignBlock& b = m_doc->blocks[at];
        b.left = dots(topLeft.x());
        b.top = dots(topLeft.y());
        // The question number is a separate item and would stay behind unless it is placed again.
        if (QuestionNumberItem* number = questionNumberItem(b.index))
            number->placeBeside(item->sceneBoundingRect());
        break;
    }
    case CanvasElementKind::Label:
        m_doc->labels[at].left = dots(topLeft.x());
        m_doc->labels[at].top = dots(topLeft.y());
        break;
    case CanvasElementKind::Image:
        m_doc->images[at].left = dots(topLeft.x());
        m_doc->images[at].top = dots(topLeft.y());
        break;
    }
}

void SheetCanvasView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressedOnEmpty = false;
    if (!m_shown || !m_doc) return;
    const QPointF at = mapToScene(event->position().toPoint());
    // Any button arms the index mark; only the left one moves and drops it.
    if (m_handle->isVisible() && indexHandle().contains(at)) {
        // Drag holds the item, whether it is the index mark, where the press was and where the
        // dragged thing stood. The mark is tested before the elements because it lies above them.
        m_drag = Drag{nullptr, true, at, m_handle->pos()};
        return;
    }
    CanvasElementItem* item = elementAt(at);
    if (!item) {
        if (event->button() == Qt::LeftButton) m_pressedOnEmpty = true;
        return;
    }
    const CanvasElementRef element = item->element();
    // A block takes the focus on press, a label not until the button is released.
    if (element.kind == CanvasElementKind::Block) {
        selectBlock(static_cast<BlockItem*>(item));
        m_focused = element;
    }
    // The right button arms no drag. The menu may delete the element and rebuild the canvas, so
    // the item must not be used after this call; the element reference is a copy.
    if (event->button() == Qt::RightButton) {
        openContextMenu(element, event->globalPosition().toPoint());
        return;
    }
    m_drag = Drag{item, false, at, item->pos()};
}

void SheetCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    // The comparison needs the left button to be the sole one held; a second button pauses the
    // drag without ending it.
    if (!m_drag || event->buttons() != Qt::LeftButton) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // Measured from the start of the drag, not from the last move, so limiting the place adds up
    // no error. Started at 1000, pressed at 1040 and now at 1300 gives 1260.
    const QPointF target = m_drag->startedAt + (mapToScene(event->position().toPoint()) - m_drag->pressedAt);
    if (m_drag->handle) {
        m_handle->setPos(target);
        return;
    }
    moveElementTo(m_drag->item, heldPosition(m_drag->item, target));
    emit elementMoved(m_drag->item->element().kind, m_drag->item->element().position);
}

void SheetCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    // Another button's release leaves a drag armed.
    if (event->button() != Qt::LeftButton) return;
    // A press and release on empty canvas clears the selection; the outline goes first, while
    // m_focused still names the block.
    if (m_pressedOnEmpty) {
        m_pressedOnEmpty = false;
        selectBlock(nullptr);
        m_focused.reset();
        emit canvasClicked();
        return;
    }
    if (!m_drag) return;
    // Copied and cleared before signals go out, so a slot that rebuilds the canvas meets no armed
    // drag.
    const Drag drag = *m_drag;
    m_drag.reset();
    const QPointF target = drag.startedAt + (mapToScene(event->position().toPoint()) - drag.pressedAt);
    if (drag.handle) {
        m_handle->setPos(target);
        emit indexMarkDropped(target);
        return;
    }
    CanvasElementItem* item = drag.item;
    const CanvasElementRef element = item->element();
    // The mouse moves have already placed the item, so an unchanged place means a plain click: no
    // snapping and no unsaved mark. Snapping waits for the drop and comes after the limits.
    if (item->pos() != drag.startedAt) {
        QPointF to = heldPosition(item, target);
        if (m_snap) to = snapToGrid(to, m_doc->geometry);
        moveElementTo(item, to);
        m_state->isSaved = false;
        emit elementMoved(element.kind, element.position);
        emit layoutEdited();
    }
    if (element.kind == CanvasElementKind::Label) m_focused = element;
    // Sent after a drag as well as after a plain click.
    emit elementClicked(element.kind, element.position);
}

void SheetCanvasView::keyPressEvent(QKeyEvent* event)
{
    CanvasElementItem* item = m_focused ? elementItem(*m_focused) : nullptr;
    if (!item || !m_doc) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    const CanvasElementRef element = item->element();
    // The mask drops flags such as the keypad one, so a numeric pad key still compares equal to no
    // modifier.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        deleteElement(element);
        return;
    }
    // A focused label answers to Delete alone; its other keys end here.
    if (element.kind != CanvasElementKind::Block) return;
    const KeyStep step =
        keyboardStep(m_doc->geometry, modifiers == Qt::ShiftModifier, modifiers == Qt::ControlModifier);
    QPointF to = item->pos();
    bool moved = true;
    switch (event->key()) {
    case Qt::Key_Down:
        to.ry() += step.y;
        break;
    case Qt::Key_Up:
        to.ry() -= step.y;
        break;
    case Qt::Key_Left:
        to.rx() -= step.x;
        break;
    case Qt::Key_Right:
        to.rx() += step.x;
        break;
    default:
        moved = false;
        break;
    }
    // For a key that is no arrow, the target is the present place: the block is held to the grid
    // area again and reported, but the document is not marked unsaved.
    moveElementTo(item, heldPosition(item, to));
    emit elementMoved(element.kind, element.position);
    if (moved) {
        m_state->isSaved = false;
        emit layoutEdited();
        ensureVisible(item, 20, 20);
    } else {
        QGraphicsView::keyPressEvent(event);
    }
}

CanvasElementRef SheetCanvasView::placeElement(int readType, const QString& title, int windowHeight,
                                               int toolBarHeight)
{
    if (!m_shown || !m_doc) return {};
    const SheetGeometry& g = m_doc->geometry;
    // The first number of the size is the height and the second the width; a bubble block's height
    // is multiplied by the cell height below, so it counts cells.
    const ElementSize size = defaultElementSize(readType, g).value_or(ElementSize{1, 1});
    // Half the window's height below the canvas's scrolled-off part, moved
    // by the top margin (down near the top of the canvas, up further on);
    // a bubble block centred there, every other element a cell's height
    // higher and less the tool bar.
    const double scrolled = std::max(0.0, mapToScene(viewport()->rect().topLeft()).y());
    const double margin = twips(g.marginTop), cell = twips(g.spacingY);
    // With a top margin of 300 twips, 600 or less scrolled off adds 300 and more than that
    // subtracts 300.
    const double marginTerm = scrolled <= twips(2.0 * g.marginTop) ? margin : -margin;
    const double middle = scrolled + windowHeight * CanvasTwipsPerPixel / 2 + marginTerm;
    const bool printed = readType == LabelElementType || readType == ImageElementType;
    const bool bubbles = !printed && !isBoxBlockType(readType);
    const double top =
        bubbles ? middle - cell * size.first / 2 : middle - toolBarHeight * CanvasTwipsPerPixel - cell / 2;
    // Whole twips, so that a later drop snaps the edge onto the grid itself.
    const QPointF at(printed ? 0 : roundHalfEven(twips(g.marginLeft + double(g.gridWidth)) / 2),
                     roundHalfEven(top));
    QImage picture;
    if (readType == ImageElementType) {
        // The placeholder gets one more than the highest image number, so gaps are not filled: 1,
        // 2 and 5 give 6.
        int number = 0;
        for (const DesignImage& i : m_doc->images)
            number = std::max(number, i.index);
        picture = imagePlaceholder(number + 1, int(size.second), int(size.first),
                                   placeholderColour(*QRandomGenerator::global()));
    }
    const CanvasElementRef element = vendrel::placeElement(*m_doc, *m_state, readType, title,
                                                           QPointF(dots(at.x()), dots(at.y())), picture);
    // Set before rebuild, which would otherwise put a new image behind everything instead of in
    // front.
    m_stacking[keyOf(element)] = topZ();
    // The new element is the selection: no outline stays on the one before.
    selectBlock(nullptr);
    if (element.kind == CanvasElementKind::Image)
        m_focused.reset();
    else
        m_focused = element;
    rebuild();
    emit layoutEdited();
    return element;
}

void SheetCanvasView::deleteElement(const CanvasElementRef& element)
{
    if (!m_doc || elementNumber(*m_doc, element) < 0) return;
    // The key needs the element's number, so it has to be read before removeElement takes the
    // element out of the document.
    m_stacking.erase(keyOf(element));
    // Later positions of the same kind move down by one: with the label at 4 focused, deleting the
    // one at 2 makes it 3.
    if (m_focused && m_focused->kind == element.kind) {
        if (m_focused->position == element.position)
            m_focused.reset();
        else if (m_focused->position > element.position)
            --m_focused->position;
    }
    // rebuild below deletes the item a drag may point to.
    m_drag.reset();
    removeElement(*m_doc, *m_state, element);
    rebuild();
    // The position sent is the one the element had before its removal.
    emit elementRemoved(element.kind, element.position);
    emit layoutEdited();
}

// Storing the value in m_stacking lets the order survive a rebuild. The document is not touched
// and no edit is announced; showLayout forgets the order.
void SheetCanvasView::bringToFront(const CanvasElementRef& element)
{
    if (CanvasElementItem* item = elementItem(element)) {
        const double z = topZ();
        m_stacking[keyOf(element)] = z;
        item->setZValue(z);
    }
}

// Mirrors bringToFront with the downward counter, so the element also goes behind images placed at
// the back earlier.
void SheetCanvasView::sendToBack(const CanvasElementRef& element)
{
    if (CanvasElementItem* item = elementItem(element)) {
        const double z = bottomZ();
        m_stacking[keyOf(element)] = z;
        item->setZValue(z);
    }
}

void SheetCanvasView::openContextMenu(const CanvasElementRef& element, const QPoint& globalPos)
{
    ShellMenus* menus = ShellMenus::instance();
    if (!menus) return;
    const QString kind = kindText(element.kind);
    const QString name =
        element.kind == CanvasElementKind::Block ? m_doc->blocks[size_t(element.position)].title : kind;
    // The menu carries the kind and the number as text, and onDesignAction gets them back when an
    // entry is chosen.
    menus->translateDesignMenu(kind, QString::number(elementNumber(*m_doc, element)), name);
    // Runs at each opening of the menu; without UniqueConnection, one choice would be handled as
    // many times as the menu had been opened.
    connect(menus, &ShellMenus::onDesignAction, this, &SheetCanvasView::onDesignAction, Qt::UniqueConnection);
    popUpMenu(menus->designMenu(0), globalPos);
}

void SheetCanvasView::onDesignAction(int index, const QString& kind, const QString& tag)
{
    if (!m_shown || !m_doc) return;
    const CanvasElementKind k = kind == QLatin1String("IMAGE")   ? CanvasElementKind::Image
                                : kind == QLatin1String("LABEL") ? CanvasElementKind::Label
                                                                 : CanvasElementKind::Block;
    // The element is looked up afresh by its number, as its position may have changed; if it is
    // gone, the action is ignored. A kind other than IMAGE or LABEL counts as a block.
    const auto element = elementWithNumber(*m_doc, k, int(roundHalfEven(tag.toDouble())));
    if (!element) return;
    switch (index) {
    case 0:
        deleteElement(*element);
        break;
    case 1:
        bringToFront(*element);
        break;
    case 2:
        sendToBack(*element);
        break;
    default:
        break;
    }
}

} // namespace vendrel
