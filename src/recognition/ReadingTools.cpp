#include "recognition/ReadingTools.h"

#include <cmath>
#include <limits>

namespace vendrel {

namespace {

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::round(v);
    if (r < std::numeric_limits<qint16>::min() || r > std::numeric_limits<qint16>::max()) return std::nullopt;
    return int(r);
}

} // namespace

ReadAgainEntry parseReadAgainValues(const QString& threshold, const QString& leftShift,
                                    const QString& rightShift)
{
    ReadAgainEntry entry;
    const auto thr = wholeNumber(threshold);
    const auto y1 = wholeNumber(leftShift);
    const auto y2 = wholeNumber(rightShift);
    if (!thr) {
        entry = {std::nullopt, 581, QStringLiteral("INVALID THR VALUE!"), 0};
    } else if (!y1) {
        entry = {std::nullopt, 582, QStringLiteral("INVALID Y1 VALUE!"), 1};
    } else if (!y2) {
        entry = {std::nullopt, 583, QStringLiteral("INVALID Y2 VALUE!"), 2};
    } else {
        entry.values = ReadAgainValues{*thr, *y1, *y2};
    }
    return entry;
}

void applyCustomIndex(IndexMarks& marks, PageFields& page, const ReadAgainValues& values)
{
    page.threshold = values.threshold;
    for (Corner c : {Corner::LeftTop, Corner::LeftBottom}) {
        marks.at(c).y += values.leftShift;
        marks.at(c).centreY += values.leftShift;
    }
    for (Corner c : {Corner::RightTop, Corner::RightBottom}) {
        marks.at(c).y += values.rightShift;
        marks.at(c).centreY += values.rightShift;
    }
}

double MarginBarDrag::along(double x, double y) const
{
    return m_bar == MarginBar::Left || m_bar == MarginBar::Right ? x : y;
}

void MarginBarDrag::press(int, double pointerX, double pointerY)
{
    m_press = int(std::lround(along(pointerX, pointerY)));
    m_dragging = true;
}

void MarginBarDrag::move(int buttons, double pointerX, double pointerY)
{
    if (buttons != LeftButton || !m_dragging) return;
    m_position += along(pointerX, pointerY) - m_press;
}

std::optional<MarginUpdate> MarginBarDrag::release(int button, double pointerX, double pointerY)
{
    if (button != LeftButton) return std::nullopt;
    m_dragging = false;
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

Margins updateMargins(const Margins& current, const MarginUpdate& u, int pictureWidth, int pictureHeight)
{
    Margins m = current;
    if (u.left != 0) m.left = u.left < 0 ? 1 : u.left;
    if (u.top != 0) m.top = u.top < 0 ? 1 : u.top;
    if (u.right > 0) m.right = pictureWidth - u.right;
    if (u.bottom > 0) m.bottom = pictureHeight - u.bottom;
    return m;
}

IndexBoxes indexBoxesAround(const IndexMarks& marks, int width, int height)
{
    IndexBoxes b;
    b.width = width;
    b.height = height;
    for (size_t i = 0; i < 4; ++i) {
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

void IndexBoxDrag::press(int button, double pointerX, double pointerY)
{
    if (button != LeftButton) return;
    m_pressX = int(std::lround(pointerX));
    m_pressY = int(std::lround(pointerY));
    m_dragging = true;
}

void IndexBoxDrag::follow(double pointerX, double pointerY)
{
    m_boxes.top[size_t(m_box)] += int(std::lround(pointerY - m_pressY));
    m_boxes.left[size_t(m_box)] += int(std::lround(pointerX - m_pressX));
}

void IndexBoxDrag::move(int buttons, double pointerX, double pointerY)
{
    if (buttons != LeftButton || !m_dragging) return;
    follow(pointerX, pointerY);
}

void IndexBoxDrag::release(int button, double pointerX, double pointerY)
{
    if (button != LeftButton) return;
    m_dragging = false;
    follow(pointerX, pointerY);
}

} // namespace vendrel
