/*
 * Computes where the data window's controls go and how its picture scroll bars map to pixels,
 * without touching a widget. Layout runs from the outside in, later steps building on places set
 * by earlier ones.
 */
#include "datacheck/DataWindowLayout.h"

#include <algorithm>

namespace vendrel {

namespace {

// A negative size or place is refused the way the window's controls refuse
// it: the property keeps its value and the step reports the failure.
class Steps
{
public:
    explicit Steps(DataWindowLayoutOutcome& outcome) : m_outcome(outcome) {}

    void set(int& field, int value)
    {
        if (value < 0) {
            ++m_outcome.failedSteps;
            m_outcome.lastFailure = Error(380, QStringLiteral("Invalid property value"));
            return;
        }
        field = value;
    }

private:
    DataWindowLayoutOutcome& m_outcome;
};

} // namespace

DataWindowLayoutOutcome layOutDataWindow(bool visible, int width, int height, DataWindowPlaces& p)
{
    DataWindowLayoutOutcome outcome;
    if (!visible || width <= 0 || height <= 0) return outcome;
    outcome.laidOut = true;
    Steps step(outcome);

    // The tabs come first because the check frame is sized from them: a width of 15135 gives tabs
    // of 14895 and a frame of 14655.
    step.set(p.tabs.width, width - 2 * p.tabs.left);
    step.set(p.tabs.height, height - p.tabs.top * 12 / 10);
    step.set(p.buttonStrip.left, width - p.buttonStrip.width - 120);
    step.set(p.checkFrame.width, p.tabs.width - 240);
    step.set(p.checkFrame.height, p.tabs.height - 500);
    // Read after the frame's steps; if one was refused, the controls inside follow the size the
    // frame kept.
    const int cw = p.checkFrame.width;
    const int ch = p.checkFrame.height;

    step.set(p.recordList.height, ch - p.recordList.top - 120);
    step.set(p.valueGrid.height, ch - p.valueGrid.top - p.removeDigits.height - 240);
    step.set(p.blankValue.top, ch - p.blankValue.height - 120);
    step.set(p.removeDigits.top, p.blankValue.top);
    step.set(p.sheetPicture.width, cw - p.sheetPicture.left - p.verticalBar.width - 50);
    step.set(p.sheetPicture.height, ch - p.sheetPicture.top - p.horizontalBar.height - 40);
    step.set(p.horizontalBar.top, ch - p.horizontalBar.height - 40);
    step.set(p.horizontalBar.width, p.sheetPicture.width);
    step.set(p.verticalBar.left, cw - p.verticalBar.width - 40);
    step.set(p.verticalBar.height, p.sheetPicture.height);

    for (TwipRect& frame : p.otherFrames) {
        step.set(frame.width, cw);
        step.set(frame.height, ch);
    }
    return outcome;
}

namespace {
constexpr int PastTheEdge = 1000; // twips
} // namespace

int pictureBarMaximum(int picture, int box)
{
    // 64-bit arithmetic keeps a large picture from overflowing before the clamp.
    const qint64 reach = qint64(picture - box) * TwipsPerPixel + PastTheEdge;
    return int(std::clamp<qint64>(reach, 0, PictureBarLimit));
}

int pictureShift(int value, int maximum, int picture)
{
    // A maximum at the limit marks the stretched bar: with a picture of 4000 pixels, value 32767
    // moves it by 4000.
    if (maximum == PictureBarLimit) return int(qint64(value) * picture / PictureBarLimit);
    return value / TwipsPerPixel;
}

int pictureBarValue(int shift, int maximum, int picture)
{
    // The inverse of pictureShift(), rounded down: shift 1000 of 4000 gives 8191. An empty picture
    // gives 0, avoiding a division by zero.
    if (maximum == PictureBarLimit)
        return picture > 0 ? int(std::min<qint64>(qint64(shift) * PictureBarLimit / picture, maximum)) : 0;
    return std::min(shift * TwipsPerPixel, maximum);
}

} // namespace vendrel
