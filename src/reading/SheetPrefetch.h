#pragma once

#include "platform/Error.h"
#include "platform/image/ImageLoader.h"
#include "recognition/SheetGroundwork.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vendrel {

// Loads the next image files of a batch on worker threads while the batch
// reads, stores and renames the earlier ones on its own thread. Loading
// (decode, rescale, threshold) is most of a sheet's time and depends on
// nothing but the file, so it is the part that runs ahead; everything whose
// outcome depends on the sheets before it stays in file order on the batch's
// thread. At most `ahead` sheets wait loaded, so memory stays flat however
// long the batch.
class SheetPrefetch
{
public:
    struct Job
    {
        QString path;
        SheetLoadOptions options;
        bool groundwork = false; // the reader's groundwork is worked out beside the load
    };
    struct Loaded
    {
        Result<LoadedSheet> sheet = Error(-1, QString());
        double seconds = 0; // the load's own time on its thread
        std::optional<SheetGroundwork> groundwork;
        double groundworkSeconds = 0;
    };
    // The reader's groundwork of a loaded picture (workOutGroundwork), run
    // on the worker that loaded it.
    using Groundwork = std::function<SheetGroundwork(const Job& job, const LoadedSheet& sheet)>;

    // Starts `workers` threads on the jobs, in order.
    SheetPrefetch(std::vector<Job> jobs, int workers, int ahead, Groundwork groundwork = {});
    // Stops the workers; loads not taken are dropped.
    ~SheetPrefetch();
    SheetPrefetch(const SheetPrefetch&) = delete;
    SheetPrefetch& operator=(const SheetPrefetch&) = delete;

    // The load of job `index` (taken once, in any order), waiting for it
    // when it is not done yet. Nothing when the job was made with other
    // options, or was passed over: the caller loads it itself.
    std::optional<Loaded> take(size_t index, const QString& path, const SheetLoadOptions& options);
    // Whether the load of job `index` is done (without waiting for it).
    bool loaded(size_t index);
    // The jobs before `index` will not be taken: their loads are dropped
    // and the workers may run further ahead.
    void passOver(size_t index);

private:
    enum class State
    {
        Waiting,
        Loading,
        Done,
        Taken
    };
    void work();

    std::vector<Job> m_jobs;
    const Groundwork m_groundwork;
    std::vector<State> m_states;
    std::vector<std::optional<Loaded>> m_loads;
    size_t m_next = 0;     // the next job a worker starts
    size_t m_consumer = 0; // jobs before it are taken or passed over
    size_t m_ahead;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};

// Whether two load requests give the same picture.
bool sameLoad(const SheetLoadOptions& a, const SheetLoadOptions& b);

} // namespace vendrel
