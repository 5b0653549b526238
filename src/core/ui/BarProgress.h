#pragma once

#include "platform/ProgressObserver.h"

class QLabel;
class QProgressBar;

namespace vendrel {

// How a window's progress bar follows long work. The windows differ in what
// the operator is used to see: a bar that appears only while work runs, one
// that stays with the last figures, a label that keeps its text between
// named items, and whether the window repaints between reports.
struct BarProgressOptions
{
    enum class Start
    {
        Leave,    // the bar as it is
        Show,     // shown with its last figures until the first report
        ShowEmpty // emptied and shown
    };
    enum class End
    {
        Leave, // the last figures stay
        Hide,
        Empty // back to zero, still shown
    };
    // A report without a total (nothing to count yet).
    enum class NoTotal
    {
        OneStep, // a bar of one step, at the report's figure
        KeepBar, // the bar keeps its figures; the label and events still follow
        Ignore   // the report is dropped whole
    };
    // What runs between reports so that the window repaints.
    enum class Events
    {
        None,
        AllButInput, // painting and timers, but no click reaches the window
        All          // everything, so that a Stop button is seen
    };

    Start atStart = Start::Leave;
    End atEnd = End::Leave;
    NoTotal withoutTotal = NoTotal::OneStep;
    bool showOnReport = false;         // the bar appears with the first report that moves it
    bool showWithoutTotal = false;     // a report without a total shows the bar as it stands
    bool clampValue = false;           // a figure beyond the total fills the bar instead of being dropped
    bool emptyTextClearsLabel = false; // else a report without a text keeps the label's
    Events events = Events::AllButInput;
};

// A progress bar, and optionally a label showing what is worked on, as the
// progress of long work. Either may be null.
class BarProgress final : public ProgressObserver
{
public:
    explicit BarProgress(QProgressBar* bar, QLabel* label = nullptr, BarProgressOptions options = {});
    ~BarProgress() override;
    BarProgress(const BarProgress&) = delete;
    BarProgress& operator=(const BarProgress&) = delete;

    void progress(int done, int total, const QString& what) override;
    // The bar alone (it repaints itself), without the label or the events.
    void quietProgress(int done, int total) override;
    // The bar as `atEnd` says, at once rather than when this goes.
    void finished() override;

private:
    void moveBar(int done, int total);

    QProgressBar* m_bar;
    QLabel* m_label;
    BarProgressOptions m_options;
};

} // namespace vendrel
