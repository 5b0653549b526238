#pragma once

#include "recognition/IndexMarks.h"
#include "recognition/PageFields.h"
#include "recognition/SheetReader.h"

#include <QString>

#include <array>
#include <optional>

namespace vendrel {

// --- Reading again ------------------------------------------------------------

// What "RE-READ" makes of the three typed values: the values, or the
// message for the first box that does not hold a number.
struct ReadAgainEntry
{
    std::optional<ReadAgainValues> values;
    int messageNumber = 0; // 581 THR, 582 Y1, 583 Y2
    QString message;       // English text of that message
    int field = -1;        // 0 THR, 1 Y1, 2 Y2: the box to focus
};

// Checks the read-again panel's boxes in the order THR, Y1, Y2. A value is
// a decimal number (blanks around it allowed), rounded to the nearest whole
// number; one that does not fit the 16-bit fields counts as not a number.
ReadAgainEntry parseReadAgainValues(const QString& threshold, const QString& leftShift,
                                    const QString& rightShift);

// The custom index: the threshold to read with, and the left marks moved
// down by Y1 and the right marks by Y2 (negative: up), before the skew test.
void applyCustomIndex(IndexMarks& marks, PageFields& page, const ReadAgainValues& values);

// --- Margin lines and index-mark boxes ---------------------------------------------

// The mouse button value of an event: the left button alone is 1.
constexpr int LeftButton = 1;

enum class MarginBar
{
    Left,   // picML: vertical, its left edge is the left margin
    Right,  // picMR: vertical, right margin = picture width - its left edge
    Top,    // picMT: horizontal, its top edge is the top margin
    Bottom, // picMB: horizontal, bottom margin = picture height - its top edge
};

// The four arguments of a margin update: the new bar position for the bar
// let go, 0 ("unchanged") for the others.
struct MarginUpdate
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const MarginUpdate&) const = default;
};

struct Margins
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Margins&) const = default;
};

// One margin bar being dragged over the sheet picture. Positions are in
// pixels of the working image; pointer positions are relative to the bar.
class MarginBarDrag
{
public:
    MarginBarDrag(MarginBar bar, int position) : m_bar(bar), m_position(position) {}

    int position() const { return m_position; }
    bool dragging() const { return m_dragging; }

    // Any button: remembers where the bar was taken on its axis.
    void press(int button, double pointerX, double pointerY);
    // The left button held: the bar follows the pointer on its axis.
    void move(int buttons, double pointerX, double pointerY);
    // The left button: the margin update to make (the bar stays where it is
    // until the margins are shown again). Another button: nothing.
    std::optional<MarginUpdate> release(int button, double pointerX, double pointerY);

private:
    double along(double x, double y) const;

    MarginBar m_bar;
    double m_position;
    bool m_dragging = false;
    int m_press = 0;
};

// The margins after a margin update: each changed bar position turned into
// its margin. A negative left or top margin becomes 1; a left or top bar let
// go at 0, or a right or bottom bar let go at 0 or less, changes nothing.
Margins updateMargins(const Margins& current, const MarginUpdate& update, int pictureWidth,
                      int pictureHeight);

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

    void press(int button, double pointerX, double pointerY);
    void move(int buttons, double pointerX, double pointerY);
    void release(int button, double pointerX, double pointerY);

private:
    void follow(double pointerX, double pointerY);

    IndexBoxes& m_boxes;
    int m_box;
    bool m_dragging = false;
    int m_pressX = 0, m_pressY = 0;
};

} // namespace vendrel
