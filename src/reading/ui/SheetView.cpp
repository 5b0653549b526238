#include "reading/ui/SheetView.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vendrel {

// A small control over the picture (an index-mark box or a margin line)
// whose mouse events go to the view.
class SheetView::Handle final : public QFrame
{
public:
    Handle(QWidget* parent, std::function<void(QMouseEvent*)> onMouse)
        : QFrame(parent), m_onMouse(std::move(onMouse))
    {
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_onMouse(event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_onMouse(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_onMouse(event); }

private:
    std::function<void(QMouseEvent*)> m_onMouse;
};

// The sheet picture: its pixmap is the picture at its own size; it is
// painted at the view's zoom, only as far as it is exposed (a zoomed copy of
// a whole page would be large), with the frames of what a prompt is about.
class SheetView::Picture final : public QLabel
{
public:
    explicit Picture(const SheetView& view) : m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const double zoom = m_view.m_zoom;
        if (zoom == 1 && m_view.m_focusArea.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(backgroundRole()));
        const QImage& image = m_view.m_image;
        if (image.isNull()) return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 4);
        const QRectF exposed =
            QRectF(event->rect()).intersected(QRectF(QPointF(0, 0), QSizeF(image.size()) * zoom));
        const QRectF source(exposed.topLeft() / zoom, exposed.size() / zoom);
        painter.drawImage(exposed, image, source);
        const auto shown = [zoom](const QRect& r, int grow) {
            return QRectF(r.x() * zoom - grow, r.y() * zoom - grow, r.width() * zoom + 2 * grow,
                          r.height() * zoom + 2 * grow);
        };
        painter.setBrush(Qt::NoBrush);
        // The block in orange, each bubble in question in a red frame
        // standing clear of the bubble's own print.
        painter.setPen(QPen(QColor(255, 128, 0), 2, Qt::DashLine));
        painter.drawRect(shown(m_view.m_focusArea, 6));
        painter.setPen(QPen(QColor(230, 0, 0), 3));
        for (const QRect& bubble : m_view.m_focusBubbles)
            painter.drawRect(shown(bubble, 3));
    }

private:
    const SheetView& m_view;
};

// The scan as it came, over the sheet area in a box of its own; a drag with
// the left button moves it about in the box, so that any part of it can be
// seen. Shown at a zoom of its own.
class SheetView::ScanPicture final : public QLabel
{
public:
    explicit ScanPicture(QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("ImageSHEET"));
        setFrameShape(QFrame::Box);
        setCursor(Qt::OpenHandCursor);
        hide();
    }
    void setScan(const QImage& scan)
    {
        m_original = scan;
        setPixmap(QPixmap::fromImage(scan));
        setZoom(1);
    }
    const QImage& original() const { return m_original; }
    double zoom() const { return m_zoom; }
    // The pixmap stays the scan as given; the zoom is painted.
    void setZoom(double zoom)
    {
        m_zoom = std::clamp(zoom, 0.25, 6.0);
        resize(int(std::lround(m_original.width() * m_zoom)), int(std::lround(m_original.height() * m_zoom)));
        update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressPoint = event->position().toPoint();
        m_dragging = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging && (event->buttons() & Qt::LeftButton))
            move(pos() + event->position().toPoint() - m_pressPoint);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_dragging) {
            move(pos() + event->position().toPoint() - m_pressPoint);
            m_dragging = false;
        }
        event->accept();
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (m_zoom == 1 || m_original.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF exposed = QRectF(event->rect()).intersected(QRectF(rect()));
        painter.drawImage(exposed, m_original, QRectF(exposed.topLeft() / m_zoom, exposed.size() / m_zoom));
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QPoint m_pressPoint;
    bool m_dragging = false;
    QImage m_original;
    double m_zoom = 1;
};

// The box of the scan: no larger than half the sheet area's width and its
// height, scrolled with its bars or the wheel, zoomed with Ctrl and the wheel.
class SheetView::ScanBox final : public QScrollArea
{
public:
    ScanBox(QWidget* parent, ScanPicture* scan) : QScrollArea(parent), m_scan(scan)
    {
        setObjectName(QStringLiteral("ImageSHEETBOX"));
        setFrameShape(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setWidget(scan);
        scan->show(); // seen whenever the box is
        hide();
    }
    // Fits the box to the scan at its zoom, within the area.
    void fitInto(const QSize& area)
    {
        const QSize wanted = m_scan->size() + QSize(2, 2);
        resize(std::min(wanted.width(), std::max(80, area.width() / 2)),
               std::min(wanted.height(), std::max(80, area.height() - 8)));
    }
    void zoomBy(double factor, const QSize& area)
    {
        const QPointF middle((horizontalScrollBar()->value() + viewport()->width() / 2.0) / m_scan->zoom(),
                             (verticalScrollBar()->value() + viewport()->height() / 2.0) / m_scan->zoom());
        m_scan->setZoom(m_scan->zoom() * factor);
        fitInto(area);
        centreOn(middle);
    }
    // Scrolls so that the point (pixels of the scan at zoom 1) stands in the middle.
    void centreOn(const QPointF& point)
    {
        horizontalScrollBar()->setValue(
            int(std::lround(point.x() * m_scan->zoom() - viewport()->width() / 2.0)));
        verticalScrollBar()->setValue(
            int(std::lround(point.y() * m_scan->zoom() - viewport()->height() / 2.0)));
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            QScrollArea::wheelEvent(event);
            return;
        }
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0 && parentWidget()) zoomBy(std::pow(1.25, steps), parentWidget()->size());
        event->accept();
    }

private:
    ScanPicture* m_scan;
};

SheetView::SheetView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("PictureSHEETBASE"));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    m_picture = new Picture(*this);
    m_picture->setObjectName(QStringLiteral("PictureSHEET"));
    // The picture stands at its top left; the room the scroll bars reach
    // beyond it shows as the area does.
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picture->setBackgroundRole(QPalette::Dark);
    // A drag on the picture moves it like a drag beside it.
    m_picture->installEventFilter(this);
    setWidget(m_picture);
    const char* lineNames[] = {"picML", "picMR", "picMT", "picMB"};
    const MarginBar bars[] = {MarginBar::Left, MarginBar::Right, MarginBar::Top, MarginBar::Bottom};
    for (size_t i = 0; i < m_marginLines.size(); ++i) {
        const MarginBar bar = bars[i];
        auto* line = new Handle(m_picture, [this, bar](QMouseEvent* e) { marginLineEvent(bar, e); });
        line->setObjectName(QLatin1String(lineNames[i]));
        line->setStyleSheet(QStringLiteral("background: #ff0000;"));
        line->setCursor(i < 2 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        m_marginLines[i] = line;
    }
    // An arrow moves the sheet 100 twips, a click beside the handle 500
    // twips (7 and 33 pixels). The area sets a page of its own height
    // whenever the range changes, so the steps are set again after it.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        const auto steps = [bar] {
            bar->setSingleStep(7);
            bar->setPageStep(33);
        };
        steps();
        connect(bar, &QScrollBar::rangeChanged, this, steps, Qt::QueuedConnection);
    }
    // Over the area, not on the picture: it stays in sight when the sheet scrolls.
    m_scan = new ScanPicture(nullptr);
    m_scanBox = new ScanBox(viewport(), m_scan);
}

int SheetView::pictureHeight() const
{
    return m_image.isNull() ? viewport()->height() : m_image.height();
}

void SheetView::showScan(const QImage& scan)
{
    if (scan.isNull()) return;
    m_scan->setScan(scan);
    m_scanBox->fitInto(viewport()->size());
    m_scanBox->show();
    m_scanBox->raise();
    if (!m_focusArea.isNull()) focusOn(m_focusArea, m_focusBubbles);
}

void SheetView::hideScan()
{
    m_scanBox->hide();
    m_scan->clear();
}

bool SheetView::scanShown() const
{
    return !m_scanBox->isHidden();
}

double SheetView::scanZoom() const
{
    return m_scan->zoom();
}

void SheetView::focusOn(const QRect& area, const std::vector<QRect>& bubbles)
{
    if (m_image.isNull() || area.isEmpty()) {
        clearFocus();
        return;
    }
    hideMarkBoxes();
    const QRect free = viewport()->rect().marginsRemoved(m_covered);
    const QSize room =
        free.isValid() && free.width() > 40 && free.height() > 40 ? free.size() : viewport()->size();
    // The block whole in the free part of the view, a bubble near 40 pixels
    // high, and never more than three times the picture's own size.
    double zoom = std::min({3.0, 0.8 * room.width() / std::max(1, area.width()),
                            0.85 * room.height() / std::max(1, area.height())});
    int bubbleHeight = 0;
    for (const QRect& b : bubbles)
        bubbleHeight = std::max(bubbleHeight, b.height());
    if (bubbleHeight > 0) zoom = std::min(zoom, 40.0 / bubbleHeight);
    m_zoom = std::max(0.4, zoom);
    m_focusArea = area;
    m_focusBubbles = bubbles;
    for (QWidget* line : m_marginLines)
        line->hide();
    m_lineDrag.reset();
    m_picture->update();
    fitScrollRange();
    centreOn(QRectF(area).center());
    if (scanShown() && m_plain.height() > 0) {
        const double scale = double(m_scan->original().height()) / m_plain.height();
        m_scan->setZoom(scale > 0 ? m_zoom / scale : 1);
        m_scanBox->fitInto(viewport()->size());
        m_scanBox->centreOn(QRectF(area).center() * scale);
    }
}

void SheetView::clearFocus()
{
    const bool zoomed = m_zoom != 1;
    m_focusArea = QRect();
    m_focusBubbles.clear();
    m_zoom = 1;
    if (zoomed && m_margins) {
        const Margins margins = *m_margins;
        const std::array<QRect, 4> windows = m_searchWindows;
        setMargins(margins, windows);
    }
    m_picture->update();
    fitScrollRange();
}

QRect SheetView::pictureInView() const
{
    const QPoint at = -m_picture->pos();
    const QRectF shown(QPointF(at) / m_zoom, QSizeF(viewport()->size()) / m_zoom);
    return shown.toAlignedRect().intersected(QRect(QPoint(0, 0), m_image.size()));
}

void SheetView::centreOn(const QPointF& picturePoint)
{
    const QRect free = viewport()->rect().marginsRemoved(m_covered);
    const QPointF middle = free.isValid() ? QPointF(free.center()) : QPointF(viewport()->rect().center());
    horizontalScrollBar()->setValue(int(std::lround(picturePoint.x() * m_zoom - middle.x())));
    verticalScrollBar()->setValue(int(std::lround(picturePoint.y() * m_zoom - middle.y())));
}

void SheetView::showImage(const QImage& image)
{
    if (image.isNull()) {
        clearImage();
        return;
    }
    m_plain = image.convertToFormat(QImage::Format_RGB32);
    m_outlines = {};
    m_focusArea = QRect();
    m_focusBubbles.clear();
    m_zoom = 1;
    hideMargins();
    redraw();
}

void SheetView::showView(const QImage& image)
{
    if (image.isNull()) return;
    hideMargins();
    m_plain = image.convertToFormat(QImage::Format_RGB32);
    m_outlines = {};
    m_focusArea = QRect();
    m_focusBubbles.clear();
    m_zoom = 1;
    m_image = m_plain;
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    fitScrollRange();
}

QImage withContrast(const QImage& image, int percent)
{
    const double factor = (100.0 + std::clamp(percent, -100, 100)) / 100.0;
    std::array<uchar, 256> level{};
    for (int v = 0; v < 256; ++v)
        level[size_t(v)] = uchar(std::clamp(int(std::lround(128 + (v - 128) * factor)), 0, 255));
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgb(level[size_t(qRed(c))], level[size_t(qGreen(c))], level[size_t(qBlue(c))]);
        }
    }
    return out;
}

void SheetView::redraw()
{
    m_image = m_plain;
    QPainter painter(&m_image);
    painter.setPen(QColor(0, 0, 255));
    for (const QRect& window : m_outlines)
        // A window's corners are both inside it; drawRect would draw one pixel past them.
        if (window.isValid()) painter.drawRect(window.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, m_image.width() - 1, m_image.height() - 1);
    painter.end();
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    fitScrollRange();
}

void SheetView::clearImage()
{
    m_image = QImage();
    m_plain = QImage();
    m_outlines = {};
    m_focusArea = QRect();
    m_focusBubbles.clear();
    m_zoom = 1;
    hideMargins();
    m_picture->clear();
    m_picture->resize(0, 0);
}

bool SheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// A press of any button takes hold of the picture; moving with the left
// button held moves it by the pointer's way, past the scroll range too (the
// scroll bars put it back where they say when they move next); letting go of
// the left button moves it once more and lets go.
void SheetView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_pressPoint = event->globalPosition().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void SheetView::dragPictureTo(const QPoint& pointer)
{
    m_picture->move(m_picture->pos() + pointer - m_pressPoint);
    m_pressPoint = pointer;
}

void SheetView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    dragPictureTo(event->globalPosition().toPoint());
    event->accept();
}

void SheetView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    dragPictureTo(event->globalPosition().toPoint());
    m_dragging = false;
    unsetCursor();
    event->accept();
}

void SheetView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitScrollRange();
    if (!m_scanBox->isHidden()) m_scanBox->fitInto(viewport()->size());
}

// The scroll bars reach 1000 twips (67 pixels) past the picture's far
// edges; for a picture larger than the area by more than 31767 twips (their
// old limit of 32767) they reach until that edge stands at the area's near
// edge. A picture no wider than the area gets no horizontal bar.
void SheetView::fitScrollRange()
{
    if (m_image.isNull()) return;
    constexpr int twipsPerPixel = 15;
    const QSize area = viewport()->size();
    auto reach = [](int picture, int area) {
        const int over = picture - area;
        return over * twipsPerPixel + 1000 > 32767 ? area : 1000 / twipsPerPixel;
    };
    const QSize shown(int(std::lround(m_image.width() * m_zoom)),
                      int(std::lround(m_image.height() * m_zoom)));
    if (!m_focusArea.isNull()) {
        // Room to bring a block at the picture's edge into the middle.
        m_picture->resize(shown + area / 2);
        return;
    }
    const int width = shown.width() + (shown.width() > area.width() ? reach(shown.width(), area.width()) : 0);
    m_picture->resize(width, shown.height() + reach(shown.height(), area.height()));
}

void SheetView::showMarkBoxes(const std::array<QPoint, 4>& centres, QSize boxSize, bool bringIntoView)
{
    // The boxes are dragged over the picture at its own size.
    if (m_zoom != 1 || !m_focusArea.isNull()) clearFocus();
    // The mark's own size, so that a box laid over a printed mark covers it exactly.
    m_boxes.width = std::max(boxSize.width(), 1);
    m_boxes.height = std::max(boxSize.height(), 1);
    // Red, green, blue and magenta for the corners top-left, top-right,
    // bottom-left and bottom-right, so each box is told from the others.
    const char* colours[] = {"255, 0, 0", "0, 255, 0", "0, 0, 255", "255, 0, 255"};
    for (size_t i = 0; i < m_markBoxes.size(); ++i) {
        if (!m_markBoxes[i]) {
            const int box = int(i);
            m_markBoxes[i] = new Handle(m_picture, [this, box](QMouseEvent* e) { markBoxEvent(box, e); });
            m_markBoxes[i]->setObjectName(QStringLiteral("pIdx_%1").arg(i));
            m_markBoxes[i]->setStyleSheet(
                QStringLiteral("QFrame { border: 2px solid rgb(%1); background: rgba(%1, 60); }")
                    .arg(colours[i]));
        }
        m_boxes.left[i] = centres[i].x() - m_boxes.width / 2;
        m_boxes.top[i] = centres[i].y() - m_boxes.height / 2;
        m_markBoxes[i]->setGeometry(m_boxes.left[i], m_boxes.top[i], m_boxes.width, m_boxes.height);
        m_markBoxes[i]->show();
        m_markBoxes[i]->raise();
    }
    m_boxDrag.reset();
    if (bringIntoView) ensureVisible(centres[0].x(), centres[0].y());
}

void SheetView::markBoxEvent(int box, QMouseEvent* event)
{
    const QPointF at = event->position();
    event->accept();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton) return;
        m_boxDrag.emplace(m_boxes, box);
        m_boxDrag->press(event->button(), at.x(), at.y());
        return;
    case QEvent::MouseMove:
        if (!m_boxDrag) return;
        m_boxDrag->move(event->buttons(), at.x(), at.y());
        break;
    case QEvent::MouseButtonRelease:
        if (!m_boxDrag || event->button() != Qt::LeftButton) return;
        m_boxDrag->release(event->button(), at.x(), at.y());
        m_boxDrag.reset();
        break;
    default:
        return;
    }
    const auto i = size_t(box);
    m_markBoxes[i]->move(m_boxes.left[i], m_boxes.top[i]);
}

void SheetView::hideMarkBoxes()
{
    m_boxDrag.reset();
    for (QWidget* box : m_markBoxes)
        if (box) box->hide();
}

std::array<QPoint, 4> SheetView::markBoxCentres() const
{
    std::array<QPoint, 4> out{};
    const IndexMarks marks = indexMarksOfBoxes(m_boxes);
    for (size_t i = 0; i < m_markBoxes.size(); ++i)
        if (m_markBoxes[i]) out[i] = QPoint(marks.corners[i].x, marks.corners[i].y);
    return out;
}

void SheetView::setMargins(const Margins& margins, const std::array<QRect, 4>& searchWindows)
{
    hideMargins();
    if (m_plain.isNull()) return;
    m_margins = margins;
    m_searchWindows = searchWindows;
    const int w = m_plain.width(), h = m_plain.height();
    const int innerW = w - margins.left - margins.right, innerH = h - margins.top - margins.bottom;
    if (margins.left > 0) m_marginLines[0]->setGeometry(margins.left, margins.top, 2, innerH);
    if (margins.right > 0) m_marginLines[1]->setGeometry(w - margins.right, margins.top, 2, innerH);
    if (margins.top > 0) m_marginLines[2]->setGeometry(margins.left, margins.top, innerW, 2);
    if (margins.bottom > 0) m_marginLines[3]->setGeometry(margins.left, h - margins.bottom, innerW + 2, 2);
    const int values[] = {margins.left, margins.right, margins.top, margins.bottom};
    for (size_t i = 0; i < m_marginLines.size(); ++i)
        if (values[i] > 0 && m_zoom == 1) {
            m_marginLines[i]->show();
            m_marginLines[i]->raise();
        }
    if (margins.left >= 1 && margins.right >= 1 && margins.top >= 1 && margins.bottom >= 1) {
        m_outlines = searchWindows;
        redraw();
    }
}

void SheetView::hideMargins()
{
    m_lineDrag.reset();
    m_margins.reset();
    for (QWidget* line : m_marginLines)
        line->hide();
}

int SheetView::marginLinePosition(MarginBar bar) const
{
    const QWidget* line = m_marginLines[size_t(bar)];
    if (line->isHidden()) return -1;
    return bar == MarginBar::Left || bar == MarginBar::Right ? line->x() : line->y();
}

void SheetView::marginLineEvent(MarginBar bar, QMouseEvent* event)
{
    QWidget* line = m_marginLines[size_t(bar)];
    const bool across = bar == MarginBar::Left || bar == MarginBar::Right;
    const QPointF at = event->position();
    event->accept();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_lineDrag.emplace(bar, across ? line->x() : line->y());
        m_lineDrag->press(event->button(), at.x(), at.y());
        return;
    case QEvent::MouseMove:
        if (!m_lineDrag) return;
        m_lineDrag->move(event->buttons(), at.x(), at.y());
        if (across)
            line->move(m_lineDrag->position(), line->y());
        else
            line->move(line->x(), m_lineDrag->position());
        return;
    case QEvent::MouseButtonRelease: {
        if (!m_lineDrag) return;
        const std::optional<MarginUpdate> update = m_lineDrag->release(event->button(), at.x(), at.y());
        if (!update) return;
        m_lineDrag.reset();
        emit marginLineReleased(*update);
        return;
    }
    default:
        return;
    }
}

} // namespace vendrel
