/*
 * Runs a list of image loads on worker threads ahead of one consumer, which collects them with
 * take(). Workers claim jobs in list order through m_next, but only inside a window m_ahead jobs
 * long that starts at m_consumer; take() and passOver() move it forward. One mutex guards the
 * states, the loads and both positions, and m_changed wakes whoever waits on them. Loading itself
 * runs with the mutex released, so the consumer can go on meanwhile.
 */
#include "reading/SheetPrefetch.h"

#include <QElapsedTimer>

#include <algorithm>

namespace vendrel {

// Has to compare each option that alters the picture: take() hands out a prefetched load on this
// answer, so a field left out would let through a load made with another setting.
bool sameLoad(const SheetLoadOptions& a, const SheetLoadOptions& b)
{
    return a.workingDpi == b.workingDpi && a.threshold == b.threshold && a.keepGreyCopy == b.keepGreyCopy &&
           a.page == b.page && a.reducedJpegDecode == b.reducedJpegDecode && a.followPage == b.followPage &&
           a.layoutMarks.width == b.layoutMarks.width && a.layoutMarks.height == b.layoutMarks.height &&
           a.dropOutColour == b.dropOutColour && a.knownScanDpi == b.knownScanDpi &&
           a.checkOtherPages == b.checkOtherPages;
}

SheetPrefetch::SheetPrefetch(std::vector<Job> jobs, int workers, int ahead, Groundwork groundwork)
    : m_jobs(std::move(jobs)), m_groundwork(std::move(groundwork)), m_states(m_jobs.size(), State::Waiting),
      m_loads(m_jobs.size()), m_ahead(size_t(std::max(1, ahead)))
{
    // With 0 workers nothing is loaded here and take() returns nothing, which leaves each load to
    // the caller.
    const int count = std::clamp(workers, 0, int(m_jobs.size()));
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

SheetPrefetch::~SheetPrefetch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void SheetPrefetch::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(
            lock, [this] { return m_stopping || (m_next < m_jobs.size() && m_next < m_consumer + m_ahead); });
        if (m_stopping) return;
        const size_t index = m_next++;
        if (m_states[index] != State::Waiting) continue; // taken by the batch itself meanwhile
        m_states[index] = State::Loading;
        const Job job = m_jobs[index];
        lock.unlock();
        QElapsedTimer clock;
        clock.start();
        Loaded loaded{loadSheetImage(job.path, job.options), 0};
        loaded.seconds = double(clock.nsecsElapsed()) / 1e9;
        if (job.groundwork && m_groundwork && loaded.sheet) {
            clock.restart();
            loaded.groundwork = m_groundwork(job, *loaded.sheet);
            loaded.groundworkSeconds = double(clock.nsecsElapsed()) / 1e9;
        }
        lock.lock();
        // A failed load is Done as well, so that take() passes its error on instead of waiting for
        // ever.
        m_states[index] = State::Done;
        // A sheet the batch has gone past is not kept.
        if (index >= m_consumer) m_loads[index] = std::move(loaded);
        m_changed.notify_all();
    }
}

bool SheetPrefetch::loaded(size_t index)
{
    std::lock_guard lock(m_mutex);
    return index < m_states.size() && m_states[index] == State::Done;
}

void SheetPrefetch::passOver(size_t index)
{
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = m_consumer; i < std::min(index, m_loads.size()); ++i)
            m_loads[i].reset();
        m_consumer = std::max(m_consumer, index);
    }
    m_changed.notify_all();
}

std::optional<SheetPrefetch::Loaded> SheetPrefetch::take(size_t index, const QString& path,
                                                         const SheetLoadOptions& options)
{
    if (index >= m_jobs.size() || m_jobs[index].path != path || !sameLoad(m_jobs[index].options, options)) {
        passOver(index + 1);
        return std::nullopt;
    }
    passOver(index);
    std::unique_lock lock(m_mutex);
    if (m_states[index] == State::Waiting && m_workers.empty()) return std::nullopt;
    // The wait ends because passOver() has brought m_consumer to at least index: with m_ahead at
    // least 1, job 5 lies inside the window as soon as m_consumer is 5.
    m_changed.wait(lock, [&] { return m_states[index] == State::Done || m_states[index] == State::Taken; });
    std::optional<Loaded> loaded = std::move(m_loads[index]);
    // Moving out of an optional leaves it engaged, so it is emptied here; a second take() of the
    // job then returns nothing.
    m_loads[index].reset();
    m_states[index] = State::Taken;
    m_consumer = std::max(m_consumer, index + 1);
    lock.unlock();
    m_changed.notify_all();
    return loaded;
}

} // namespace vendrel
