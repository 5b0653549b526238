#include "reading/ui/SheetView.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vendrel {

namespace {

// An index-mark box: a small red frame the operator drags with the mouse.
class MarkBox final : public QFrame
{
public:
    explicit MarkBox(QWidget* parent) : QFrame(parent)
    {
        setFrameShape(QFrame::Box);
        setLineWidth(2);
        setStyleSheet(QStringLiteral("QFrame { border: 2px solid red; background: rgba(255, 0, 0, 60); }"));
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_press = event->position().toPoint();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) return;
        move(pos() + event->position().toPoint() - m_press);
        event->accept();
    }

private:
    QPoint m_press;
};

} // namespace

SheetView::SheetView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("PictureSHEETBASE"));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("PictureSHEET"));
    m_picture->setBackgroundRole(QPalette::Base);
    // A drag on the picture moves it like a drag beside it.
    m_picture->installEventFilter(this);
    setWidget(m_picture);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void SheetView::showImage(const QImage& image)
{
    if (image.isNull()) {
        clearImage();
        return;
    }
    m_image = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&m_image);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, m_image.width() - 1, m_image.height() - 1);
    painter.end();
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    m_picture->resize(m_image.size());
}

void SheetView::clearImage()
{
    m_image = QImage();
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

void SheetView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_pressPoint = event->globalPosition().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void SheetView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->globalPosition().toPoint();
    const QPoint moved = now - m_pressPoint;
    m_pressPoint = now;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    event->accept();
}

void SheetView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    unsetCursor();
    event->accept();
}

void SheetView::showMarkBoxes(const std::array<QPoint, 4>& centres, QSize boxSize)
{
    // Large enough to grab, whatever the mark size at the working resolution.
    const QSize size(std::max(boxSize.width(), 12), std::max(boxSize.height(), 12));
    for (size_t i = 0; i < m_markBoxes.size(); ++i) {
        if (!m_markBoxes[i]) {
            m_markBoxes[i] = new MarkBox(m_picture);
            m_markBoxes[i]->setObjectName(QStringLiteral("pIdx_%1").arg(i));
        }
        m_markBoxes[i]->resize(size);
        m_markBoxes[i]->move(centres[i] - QPoint(size.width() / 2, size.height() / 2));
        m_markBoxes[i]->show();
        m_markBoxes[i]->raise();
    }
    ensureVisible(centres[0].x(), centres[0].y());
}

void SheetView::hideMarkBoxes()
{
    for (QWidget* box : m_markBoxes)
        if (box) box->hide();
}

std::array<QPoint, 4> SheetView::markBoxCentres() const
{
    std::array<QPoint, 4> out{};
    for (size_t i = 0; i < m_markBoxes.size(); ++i)
        if (m_markBoxes[i]) out[i] = m_markBoxes[i]->geometry().center();
    return out;
}

} // namespace vendrel
