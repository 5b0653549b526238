#include "reading/ui/SheetView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vendrel {

SheetView::SheetView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("PictureSHEETBASE"));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("PictureSHEET"));
    m_picture->setBackgroundRole(QPalette::Base);
    // The picture takes the view's mouse presses, so that a drag anywhere moves it.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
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

void SheetView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_pressPoint = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void SheetView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->position().toPoint();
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

} // namespace vendrel
