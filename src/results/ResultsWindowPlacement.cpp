/*
 * Computes the layout of the results window as plain rectangles and column widths. One function
 * gives the designed layout, the other changes a layout in place for a new window size. The layout
 * carries over between calls, so a size that the rules do not set, or that is refused as negative,
 * stays as it was. Within a call the order matters, since later parts are placed from the new
 * edges of earlier ones.
 */
#include "results/ResultsWindowPlacement.h"

#include <cmath>

namespace vendrel::results {

namespace {

// A size is a whole number of twips; halves go to the even one.
int twips(double value)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 for
    // the first.
    return int(std::nearbyint(value));
}

// The assignments of one placement: a negative size is refused and
// remembered, the part keeping the size it had.
class Placement
{
public:
    void width(QRect& r, double w)
    {
        size(w, [&](int v) { r.setWidth(v); });
    }
    void height(QRect& r, double h)
    {
        size(h, [&](int v) { r.setHeight(v); });
    }
    void column(int& c, double w)
    {
        size(w, [&](int v) { c = v; });
    }
    static void left(QRect& r, int x) { r.moveLeft(x); }
    static void top(QRect& r, int y) { r.moveTop(y); }
    bool held() const { return m_held; }

private:
    template <typename Assign> void size(double value, Assign assign)
    {
        // The test follows the rounding, so -0.5 becomes 0 and is still assigned. After one
        // refusal held() stays false for the rest of the placement.
        const int v = twips(value);
        if (v < 0) {
            m_held = false;
            return;
        }
        assign(v);
    }
    bool m_held = true;
};

} // namespace

ResultsWindowParts designedResultsWindowParts()
{
    // Placing these parts for 15120 by 10215 gives the same numbers again, so a change to a size
    // here and the rules in placeResultsWindowParts must be kept in step.
    ResultsWindowParts p;
    p.commandPanel = QRect(9000, 0, 6000, 10215);
    p.buttonBar = QRect(0, 0, 6000, 480);
    p.processFrame = QRect(60, 510, 5880, 2775);
    p.printFrame = QRect(60, 3438, 5880, 2175);
    p.exportFrame = QRect(60, 5766, 5880, 2055);
    p.uploadFrame = QRect(60, 7974, 5880, 1860);
    p.progressFrame = QRect(0, 9720, 6000, 495);
    p.title = QRect(120, 60, 8760, 270);
    p.seriesList = QRect(120, 600, 1890, 3480);
    p.subjectList = QRect(120, 4200, 1890, 1695);
    p.groupFrame = QRect(120, 6015, 1890, 4080);
    p.allGroups = QRect(0, 0, 1890, 240);
    p.groupFilter = QRect(0, 240, 1890, 315);
    p.groupList = QRect(0, 600, 1890, 3480);
    p.allTests = QRect(2130, 330, 2400, 255);
    p.testList = QRect(2130, 600, 6750, 9495);
    p.seriesColumn = 1540;
    p.subjectColumn = 1515;
    p.groupColumn = 1540;
    p.testColumns = {4038, 1350, 1012};
    return p;
}

bool placeResultsWindowParts(ResultsWindowParts& p, int width, int height)
{
    if (width <= 0 || height <= 0) return true;
    Placement set;
    const double w = width;
    const double h = height;

    set.left(p.commandPanel, width - p.commandPanel.width() - 120);
    set.height(p.commandPanel, h);
    set.top(p.progressFrame, p.commandPanel.height() - p.progressFrame.height());

    set.width(p.seriesList, w * 0.125);
    // At the design height this is (10215 - 600 - 1695) / 2 - 480 = 3480. At 3000 it is -127.5,
    // which is refused, and the lists below are then placed from the old height.
    set.height(p.seriesList, (h - p.seriesList.top() - p.subjectList.height()) / 2 - 480);
    set.column(p.seriesColumn, p.seriesList.width() - 350.0);

    set.width(p.groupFrame, p.seriesList.width());
    set.height(p.groupFrame, p.seriesList.height() + 600.0);

    set.top(p.subjectList, p.seriesList.top() + p.seriesList.height() + 120);
    set.width(p.subjectList, p.seriesList.width());
    set.column(p.subjectColumn, p.subjectList.width() - 375.0);

    set.top(p.groupFrame, p.subjectList.top() + p.subjectList.height() + 120);
    set.width(p.groupFilter, p.groupFrame.width());
    set.width(p.groupList, p.groupFrame.width());
    set.height(p.groupList, double(p.groupFrame.height()) - p.groupList.top());
    set.column(p.groupColumn, p.groupList.width() - 350.0);

    const int testLeft = p.seriesList.left() + p.seriesList.width() + 120;
    set.left(p.testList, testLeft);
    set.left(p.allTests, testLeft);
    set.width(p.testList, w - p.seriesList.width() - p.commandPanel.width() - 480);
    set.height(p.testList, h - p.testList.top() - 120);
    const double list = p.testList.width();
    // A list 6750 wide gives 4037.5, 1350 and 1012.5, rounded to 4038, 1350 and 1012. Together
    // they are 350 less than the list's width.
    set.column(p.testColumns[0], list * 0.65 - 350);
    set.column(p.testColumns[1], list * 0.2);
    set.column(p.testColumns[2], list * 0.15);

    // At the design height the gap is 153.225, rounded to 153, and the print frame starts at 510 +
    // 2775 + 153 = 3438. Each frame is placed from the one above it, so they must go from top to
    // bottom.
    const int gap = twips(p.commandPanel.height() * 0.015);
    set.top(p.printFrame, p.processFrame.top() + p.processFrame.height() + gap);
    set.top(p.exportFrame, p.printFrame.top() + p.printFrame.height() + gap);
    set.top(p.uploadFrame, p.exportFrame.top() + p.exportFrame.height() + gap);
    return set.held();
}

} // namespace vendrel::results
