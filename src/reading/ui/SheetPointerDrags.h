#pragma once

#include "reading/SheetMargins.h"
#include "recognition/IndexMarks.h"

#include <Qt>

#include <array>
#include <optional>

namespace vendrel {

// What the pointer does over the sheet picture of the reading window: the
// margin lines and the index-mark boxes placed by hand. Positions are in
// pixels of the working image. Only the left button drags, and only while it
// is held alone (the side buttons aside); the others do nothing.

enum class MarginBar
{
    Left,   // vertical, its left edge is the left margin
    Right,  // vertical, right margin = picture width - its left edge
    Top,    // horizontal, its top edge is the top margin
    Bottom, // horizontal, bottom margin = picture height - its top edge
};

// One margin bar being dragged over the sheet picture; pointer positions
// are relative to the bar.
class MarginBarDrag
{
public:
    MarginBarDrag(MarginBar bar, int position) : m_bar(bar), m_position(position) {}

    int position() const { return int(m_position); }
    bool dragging() const { return m_dragging; }

    // Any button: remembers where the bar was taken on its axis.
    void press(Qt::MouseButton button, double pointerX, double pointerY);
    // The left button held: the bar follows the pointer on its axis.
    void move(Qt::MouseButtons held, double pointerX, double pointerY);
    // The left button: the margin update to make (the bar stays where it is
    // until the margins are shown again). Another button: nothing.
    std::optional<MarginUpdate> release(Qt::MouseButton button, double pointerX, double pointerY);

private:
    double along(double x, double y) const;

    MarginBar m_bar;
    double m_position;
    bool m_dragging = false;
    int m_press = 0;
};

// The four index-mark boxes (top-left, top-right, bottom-left, bottom-right)
// by their left and top edges.
struct IndexBoxes
{
    std::array<int, 4> left{}, top{};
    int width = 0, height = 0;
};

// The boxes centred on the marks (found or estimated) of a search.
IndexBoxes indexBoxesAround(const IndexMarks& marks, int width, int height);
// The mark centres the boxes stand for, as paintHandPlacedMarks takes them.
IndexMarks indexMarksOfBoxes(const IndexBoxes& boxes);

// One index-mark box dragged with the left button.
class IndexBoxDrag
{
public:
    IndexBoxDrag(IndexBoxes& boxes, int box) : m_boxes(boxes), m_box(box) {}

    void press(Qt::MouseButton button, double pointerX, double pointerY);
    void move(Qt::MouseButtons held, double pointerX, double pointerY);
    void release(Qt::MouseButton button, double pointerX, double pointerY);

private:
    void follow(double pointerX, double pointerY);

    IndexBoxes& m_boxes;
    int m_box;
    bool m_dragging = false;
    int m_pressX = 0, m_pressY = 0;
};

} // namespace vendrel
