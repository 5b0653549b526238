#pragma once

#include <QString>

namespace vendrel {

// What long work (reading a folder of sheets, exporting, upgrading) reports
// to whoever started it, and how it learns that the operator pressed Stop.
// A window implements it over its progress bar and Stop button; work that
// nobody watches takes NoProgress. Work calls progress() between items and
// ends early, leaving consistent data, once stopRequested() is true.
class ProgressObserver
{
public:
    virtual ~ProgressObserver() = default;
    // done of total items finished; what names the item now being worked on.
    virtual void progress(int done, int total, const QString& what) {}
    // done of total, from inside a loop that lets nothing else run between
    // its items: a window moves its bar but handles none of its events.
    virtual void quietProgress(int done, int total) { progress(done, total, {}); }
    virtual bool stopRequested() const { return false; }
    // The work reports no more (done, stopped or failed): an indicator shown
    // only while work runs goes. Work that one observer follows through
    // several steps (the blocks of a layout export) says so after each.
    virtual void finished() {}
};

// Reports nowhere and never stops.
class NoProgress final : public ProgressObserver
{
};

// Stops once stop() was called; records the last report. Handy for callers
// that only need a stop flag, and for tests.
class StopFlag : public ProgressObserver
{
public:
    void progress(int done, int total, const QString& what) override
    {
        lastDone = done;
        lastTotal = total;
        lastWhat = what;
    }
    bool stopRequested() const override { return m_stop; }
    void stop() { m_stop = true; }

    int lastDone = 0;
    int lastTotal = 0;
    QString lastWhat;

private:
    bool m_stop = false;
};

} // namespace vendrel
