/*
 * Supplies the clickable labels and self-painted panels of the home screen. TileLabel turns
 * pointer events into colour changes and the signals entered, left and clicked; a TilePanel with
 * pictures listens to the first two and swaps its normal picture for the hover one. placeContents
 * derives the picture size from the caption's wrapped height, and renderPictures redraws when that
 * size changes, so placeContents must run again after a caption or font change.
 */
#include "shell/HomeTiles.h"

#include "shell/ShellIcons.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vendrel {

namespace {
const QColor DisabledText(176, 176, 176);
const QColor DisabledFrame(221, 221, 221);
} // namespace

// ---- TileLabel ----

TileLabel::TileLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TileLabel::setColours(const QColor& resting, const QColor& hover)
{
    m_resting = resting;
    m_hover = hover;
    applyColour(resting);
}

QColor TileLabel::textColour() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

// Active and inactive get the same colour, so the text does not change when the window loses
// focus. Qt switches to the grey by itself while the label is disabled.
void TileLabel::applyColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    p.setColor(QPalette::Disabled, QPalette::WindowText, DisabledText);
    setPalette(p);
}

void TileLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (!isEnabled()) return;
    if (m_hover.isValid()) applyColour(m_hover);
    emit entered();
}

// Unlike enterEvent this does not test isEnabled: a label disabled under the pointer must still go
// back to rest.
void TileLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (m_resting.isValid()) applyColour(m_resting);
    emit left();
}

void TileLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) m_pressed = true;
    QLabel::mousePressEvent(event);
}

// A click is a left press and a release inside the label; dragging off it first cancels. The
// release of any button clears m_pressed, and does so before clicked is emitted, so slots find the
// state reset.
void TileLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // A disabled tile raises no click.
    if (click && isEnabled()) emit clicked();
}

void TileLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Without this, a label disabled under the pointer would come back in its hover colour when
    // enabled again. The palette change raises another change event, but of a different type, so
    // there is no loop.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_resting.isValid()) applyColour(m_resting);
}

// ---- TilePanel ----

TilePanel::TilePanel(const QString& name, const QColor& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("pic") + name);
    setAutoFillBackground(false);
    m_label = new TileLabel(this);
    m_label->setObjectName(QStringLiteral("lbl") + name);
    m_label->setWordWrap(true);
}

// Call it once per tile, as each call makes new labels and connections. The panel name "picSetO1"
// loses its first three letters and gives "imgSetO1" and "imgSetO1O". The pixmaps are drawn later,
// once placeContents knows the size.
void TilePanel::setPictures(const QString& pictureName, const QColor& normal, const QColor& hover)
{
    const QString name = objectName().mid(3);
    m_pictureName = pictureName;
    m_pictureNormal = normal;
    m_pictureHover = hover;
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("img") + name);
    m_hoverPicture = new QLabel(this);
    m_hoverPicture->setObjectName(QStringLiteral("img") + name + QLatin1Char('O'));
    for (QLabel* p : {m_picture, m_hoverPicture}) {
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
        p->setAlignment(Qt::AlignCenter);
    }
    m_hoverPicture->hide();
    m_label->raise();
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    connect(m_label, &TileLabel::entered, this, [this] { showHover(true); });
    connect(m_label, &TileLabel::left, this, [this] { showHover(false); });
}

void TilePanel::showHover(bool hover)
{
    if (!m_picture) return;
    m_picture->setVisible(!hover);
    m_hoverPicture->setVisible(hover);
}

void TilePanel::renderPictures(int size)
{
    if (!m_picture || size == m_pictureSize) return;
    m_pictureSize = size;
    const qreal ratio = devicePixelRatioF();
    m_picture->setPixmap(size > 0 ? shellPicture(m_pictureName, m_pictureNormal, size, ratio) : QPixmap());
    m_hoverPicture->setPixmap(size > 0 ? shellPicture(m_pictureName, m_pictureHover, size, ratio)
                                       : QPixmap());
    m_picture->resize(size, size);
    m_hoverPicture->resize(size, size);
}

void TilePanel::placeContents()
{
    constexpr int pixelsOf60Twips = 4;
    constexpr int pixelsOf120Twips = 8;
    if (!m_picture) {
        m_label->setGeometry(pixelsOf120Twips, 0, width() - pixelsOf120Twips, height() - pixelsOf60Twips);
        return;
    }
    // Settings tile: the caption low in the tile, the picture centred above it.
    constexpr int side = 4, top = 4, bottom = 6, gap = 4;
    m_label->setGeometry(0, 0, width(), height() - pixelsOf60Twips);
    m_label->setContentsMargins(side, top, side, bottom);
    const int textWidth = std::max(1, m_label->width() - 2 * side);
    const int textHeight =
        m_label->fontMetrics()
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, m_label->text())
            .height();
    // For a tile 200 wide and 150 high with a caption 54 high, the label is 146 high, room is 146
    // - 6 - 54 - 4 - 4 = 78 and the size is 150 * 2 / 5 = 60. Centred, the picture would start at
    // 45; it moves up to 4 + 78 - 60 = 22 and ends at 82, 4 pixels above the caption.
    const int room = m_label->height() - bottom - textHeight - gap - top;
    int size = std::clamp(std::min(height(), width()) * 2 / 5, 16, 72);
    size = std::min(size, room);
    // The lower limit of 16 gives way to room, which can even be negative; below 12 pixels the
    // tile shows no picture.
    if (size < 12) size = 0;
    renderPictures(size);
    // Centred in the panel, unless that would reach into the caption.
    const int x = (width() - size) / 2;
    const int y = std::max(top, std::min((height() - size) / 2, top + room - size));
    m_picture->move(x, y);
    m_hoverPicture->move(x, y);
}

void TilePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(m_label->isEnabled() ? m_frame : DisabledFrame, 1));
    // A one-pixel pen draws one pixel past the rectangle's width and height, so without the -1 the
    // right and bottom lines would fall outside the panel.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TilePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContents();
}

// ---- PlainPanel ----

PlainPanel::PlainPanel(const QString& name, const QColor& background, const QColor& frame, QWidget* parent)
    : QWidget(parent), m_background(background), m_frame(frame)
{
    setObjectName(name);
}

void PlainPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    // An invalid colour, which a default QColor is, means no frame.
    if (m_frame.isValid()) {
        p.setPen(QPen(m_frame, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace vendrel
