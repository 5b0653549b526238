/*
 * Builds a fixed-size bar with a BLOCK or QUESTION choice, a snap checkbox and a row of icon
 * buttons whose pictures are painted in code. The constructor makes one button per kind in the
 * BLOCK list and keeps it in a map by read type; after that, a change of choice just hides, places
 * and shows those same buttons. A click sends out the button's read type together with the title
 * of the radio button chosen at that moment. Sizes come in twips and are divided down to pixels.
 */
#include "designer/ui/ElementBar.h"

#include "designer/CanvasRules.h"
#include "designer/ElementTexts.h"
#include "designer/LayoutPictures.h"
#include "designer/ui/CanvasItems.h"

#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>

namespace vendrel {

namespace {

constexpr int kIconPixels = int(ElementBarIconSize / CanvasTwipsPerPixel);

// The picture of an element kind: what the element looks like on the canvas.
QIcon elementIcon(int readType)
{
    // Ten pixels less than the button, which leaves five on each side. The constructor's
    // setIconSize uses the same difference, so the picture is shown at the size it is drawn.
    const int side = kIconPixels - 10;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bubble(255, 0, 255);
    // Draws ellipses in square cells sized by the longer direction, so the grid fits both ways.
    // One row of four gets cells a quarter of the drawing width, and the last term of the y
    // position centres that row in the height.
    const auto bubbles = [&](int rows, int columns) {
        const double cell = double(side - 4) / std::max(rows, columns);
        p.setPen(QPen(bubble, 1.2));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                p.drawEllipse(QRectF(2 + c * cell + cell * 0.15,
                                     2 + r * cell + cell * 0.2 + (side - 4 - rows * cell) / 2, cell * 0.7,
                                     cell * 0.6));
    };
    const auto box = [&](const QString& text) {
        p.setPen(QPen(boxBlockColour(readType), 2));
        p.drawRect(QRectF(3, 6, side - 6, side - 12));
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(3, 6, side - 6, side - 12), Qt::AlignCenter, text);
    };
    switch (readType) {
    case 0:
        bubbles(1, 4);
        break;
    case 1:
        bubbles(4, 1);
        break;
    case 2:
        bubbles(3, 3);
        break;
    case 10:
        bubbles(1, 7);
        break;
    case 4:
        box(QStringLiteral("OCR"));
        break;
    case 5:
        box(QStringLiteral("PIC"));
        break;
    case 6:
        p.setPen(QPen(boxBlockColour(6), 2));
        p.drawRect(QRectF(3, 6, side - 6, side - 12));
        p.setPen(QPen(Qt::black, 1.5));
        for (int x = 7; x < side - 6; x += (x % 3) + 2)
            p.drawLine(QPointF(x, 10), QPointF(x, side - 10));
        break;
    case 45:
        box(QStringLiteral("ICR"));
        break;
    case 90: {
        QFont f(QStringLiteral("Times New Roman"));
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("Abc"));
        break;
    }
    case 91: {
        p.fillRect(QRectF(3, 6, side - 6, side - 12), QColor(200, 225, 240));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 140, 80));
        p.drawPolygon(QPolygonF({QPointF(4, side - 7), QPointF(14, side - 20), QPointF(22, side - 12),
                                 QPointF(28, side - 18), QPointF(side - 4, side - 7)}));
        p.setBrush(QColor(240, 200, 60));
        p.drawEllipse(QPointF(side - 12, 14), 4, 4);
        break;
    }
    // A read type without a picture here keeps the plain white square.
    default:
        break;
    }
    return QIcon(pixmap);
}

} // namespace

ElementBar::ElementBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fraBlockType"));
    // Radio buttons under one parent exclude each other, so no button group is needed. title()
    // reads the Tag and not the caption, so the title does not depend on the wording shown.
    m_blocks = new QRadioButton(QStringLiteral("Block"), this);
    m_blocks->setObjectName(QStringLiteral("optBlock(0)"));
    m_blocks->setProperty("Tag", QStringLiteral("BLOCK"));
    m_blocks->setChecked(true);
    m_questions = new QRadioButton(QStringLiteral("Question"), this);
    m_questions->setObjectName(QStringLiteral("optBlock(1)"));
    m_questions->setProperty("Tag", QStringLiteral("QUESTION"));
    const int choiceHeight = int(ElementBarIconTop / CanvasTwipsPerPixel);
    m_blocks->setGeometry(4, 2, 90, choiceHeight - 4);
    m_questions->setGeometry(100, 2, 110, choiceHeight - 4);
    m_snapTo = new QCheckBox(QStringLiteral("Snap To Grid"), this);
    m_snapTo->setObjectName(QStringLiteral("chkSnapTo"));
    m_snapTo->setChecked(true);
    m_snapTo->move(216, 2);
    fitSnapToGrid();

    // The buttons come from the BLOCK list, but layOutIcons looks up the QUESTION list in the same
    // map with at(), which throws for a missing key. A kind offered for QUESTION must therefore be
    // in the BLOCK list too.
    for (const ElementBarIcon& e : elementBarIcons(false)) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("imgBlockType(%1)").arg(e.blockType));
        b->setIcon(elementIcon(e.blockType));
        b->setIconSize(QSize(kIconPixels - 10, kIconPixels - 10));
        b->setAutoRaise(true);
        b->setToolTip(readTypeName(e.blockType));
        // title() runs at the click and so gives the choice in force then. The read type is
        // captured by value because the loop variable is gone by that time.
        connect(b, &QToolButton::clicked, this,
                [this, type = e.blockType] { emit elementChosen(type, title()); });
        m_icons[e.blockType] = b;
    }
    const auto iconsOf = elementBarIcons(false);
    // Ends the bar 60 twips past the last entry, which takes that entry to be the rightmost and
    // the list not to be empty.
    const int width = int((iconsOf.back().left + ElementBarIconSize + 60) / CanvasTwipsPerPixel);
    setFixedSize(width, choiceHeight + kIconPixels);
    for (QRadioButton* choice : {m_blocks, m_questions})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            // A switch toggles both buttons, one off and one on; answering just the one turned on
            // lays the icons out once.
            if (on) layOutIcons();
        });
    // BLOCK was ticked before the connections were made, so no signal has laid out the icons yet.
    layOutIcons();
}

bool ElementBar::event(QEvent* event)
{
    // The caption and the font of the snap choice are set after it is
    // built (the standard font, the language): it takes their width.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fitSnapToGrid();
    return QFrame::event(event);
}

// No layout manages the checkbox, so its width is set by hand from the size hint, which follows
// caption and font. The height matches the two radio buttons.
void ElementBar::fitSnapToGrid()
{
    const int choiceHeight = int(ElementBarIconTop / CanvasTwipsPerPixel);
    m_snapTo->resize(m_snapTo->sizeHint().width(), choiceHeight - 4);
}

// Works through the toggled signal: coming from QUESTION the icons are laid out again, and with
// BLOCK already chosen nothing happens.
void ElementBar::chooseBlock()
{
    m_blocks->setChecked(true);
}

QString ElementBar::title() const
{
    const QRadioButton* chosen = m_questions->isChecked() ? m_questions : m_blocks;
    return chosen->property("Tag").toString().trimmed().toUpper();
}

// Gives nullptr for a read type without a button; a button hidden under the present choice is
// still returned.
QToolButton* ElementBar::icon(int readType) const
{
    const auto found = m_icons.find(readType);
    return found == m_icons.end() ? nullptr : found->second;
}

// Hides the whole set first, because a kind missing from the new list would otherwise stay in view
// at its old place.
void ElementBar::layOutIcons()
{
    for (auto& [type, button] : m_icons)
        button->hide();
    const int top = int(ElementBarIconTop / CanvasTwipsPerPixel);
    for (const ElementBarIcon& e : elementBarIcons(m_questions->isChecked())) {
        QToolButton* b = m_icons.at(e.blockType);
        b->setGeometry(int(e.left / CanvasTwipsPerPixel), top, kIconPixels, kIconPixels);
        b->show();
    }
}

} // namespace vendrel
