/*
 * Turns pointer events over a margin bar or an index-mark box into new positions, and converts
 * between mark centres and box edges. A press stores the point of hold, and later events add the
 * pointer's offset from it. Pointer positions are relative to the dragged item, so the caller must
 * move the item after each step, or the same offset is added again.
 */
#include "reading/ui/SheetPointerDrags.h"

#include <cmath>

namespace vendrel {

namespace {

// The left button held without the right or the middle one.
bool leftAlone(Qt::MouseButtons held)
{
    return (held & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) == Qt::LeftButton;
}

} // namespace

double MarginBarDrag::along(double x, double y) const
{
    return m_bar == MarginBar::Left || m_bar == MarginBar::Right ? x : y;
}

void MarginBarDrag::press(Qt::MouseButton, double pointerX, double pointerY)
{
    m_press = int(std::lround(along(pointerX, pointerY)));
    m_dragging = true;
}

void MarginBarDrag::move(Qt::MouseButtons held, double pointerX, double pointerY)
{
    if (!leftAlone(held) || !m_dragging) return;
    // Pressed at 2 and now at 7, the bar gains 5; once it is moved there, a still pointer reads 2
    // again and adds 0.
    m_position += along(pointerX, pointerY) - m_press;
}

std::optional<MarginUpdate> MarginBarDrag::release(Qt::MouseButton button, double pointerX, double pointerY)
{
    if (button != Qt::LeftButton) return std::nullopt;
    m_dragging = false;
    // The last offset goes into the result only, and m_position stays as it was. For every bar
    // this is a position, not yet a margin width.
    const int at = int(std::lround(m_position + along(pointerX, pointerY) - m_press));
    MarginUpdate u;
    switch (m_bar) {
    case MarginBar::Left:
        u.left = at;
        break;
    case MarginBar::Right:
        u.right = at;
        break;
    case MarginBar::Top:
        u.top = at;
        break;
    case MarginBar::Bottom:
        u.bottom = at;
        break;
    }
    return u;
}

IndexBoxes indexBoxesAround(const IndexMarks& marks, int width, int height)
{
    IndexBoxes b;
    b.width = width;
    b.height = height;
    for (size_t i = 0; i < 4; ++i) {
        // Halves are cut to whole pixels, and indexMarksOfBoxes adds the same half back: x 100
        // with width 15 gives 93, then 100 again.
        b.left[i] = marks.corners[i].x - width / 2;
        b.top[i] = marks.corners[i].y - height / 2;
    }
    return b;
}

IndexMarks indexMarksOfBoxes(const IndexBoxes& boxes)
{
    IndexMarks m;
    for (size_t i = 0; i < 4; ++i) {
        m.corners[i].x = boxes.left[i] + boxes.width / 2;
        m.corners[i].y = boxes.top[i] + boxes.height / 2;
        m.corners[i].centreX = m.corners[i].x;
        m.corners[i].centreY = m.corners[i].y;
    }
    return m;
}

void IndexBoxDrag::press(Qt::MouseButton button, double pointerX, double pointerY)
{
    if (button != Qt::LeftButton) return;
    m_pressX = int(std::lround(pointerX));
    m_pressY = int(std::lround(pointerY));
    m_dragging = true;
}

void IndexBoxDrag::follow(double pointerX, double pointerY)
{
    // Changes the caller's boxes through the reference, so they must outlive the drag; m_box must
    // be 0 to 3.
    m_boxes.top[size_t(m_box)] += int(std::lround(pointerY - m_pressY));
    m_boxes.left[size_t(m_box)] += int(std::lround(pointerX - m_pressX));
}

void IndexBoxDrag::move(Qt::MouseButtons held, double pointerX, double pointerY)
{
    if (!leftAlone(held) || !m_dragging) return;
    follow(pointerX, pointerY);
}

void IndexBoxDrag::release(Qt::MouseButton button, double pointerX, double pointerY)
{
    if (button != Qt::LeftButton) return;
    m_dragging = false;
    follow(pointerX, pointerY);
}

} // namespace vendrel
