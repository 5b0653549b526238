// The loads that run ahead of a batch: whatever order the batch takes them
// in, skips or passes them over, and wherever STOP drops the prefetch, every
// wait ends. A lost wake-up here would hang the reading window's STOP.

#include "reading/SheetPrefetch.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace vendrel;

namespace {

// Small grey pages, enough to keep the loading threads busy.
std::vector<SheetPrefetch::Job> pageJobs(const QTemporaryDir& dir, int count)
{
    std::vector<SheetPrefetch::Job> jobs;
    for (int i = 0; i < count; ++i) {
        QImage page(170 + i % 7, 220, QImage::Format_Grayscale8);
        page.fill(240 - i);
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        EXPECT_TRUE(page.save(path));
        jobs.push_back({path, SheetLoadOptions{}});
    }
    return jobs;
}

} // namespace

TEST(SheetPrefetch, TakenInOrderEveryLoadArrives)
{
    QTemporaryDir dir;
    const std::vector<SheetPrefetch::Job> jobs = pageJobs(dir, 12);
    SheetPrefetch prefetch(jobs, 3, 4);
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto loaded = prefetch.take(i, jobs[i].path, jobs[i].options);
        ASSERT_TRUE(loaded.has_value()) << i;
        ASSERT_TRUE(loaded->sheet.ok()) << loaded->sheet.error().description.toStdString();
        EXPECT_EQ(loaded->sheet->fileWidth, 170 + int(i) % 7);
    }
    // Taken once: the second time the caller loads it itself.
    EXPECT_FALSE(prefetch.take(0, jobs[0].path, jobs[0].options).has_value());
}

// Runs of a batch in many orders, each dropped at a random point as STOP
// drops it; the test would hang on a wait that never ends.
TEST(SheetPrefetch, EveryOrderOfTakesSkipsAndStopsEnds)
{
    QTemporaryDir dir;
    const std::vector<SheetPrefetch::Job> jobs = pageJobs(dir, 16);
    std::mt19937 rng(7);
    SheetLoadOptions other;
    other.workingDpi = 150;
    for (int run = 0; run < 150; ++run) {
        const int workers = int(rng() % 4); // none: the batch loads every sheet itself
        SheetPrefetch prefetch(jobs, workers, 1 + int(rng() % 4));
        const size_t stopAt = rng() % (jobs.size() + 1);
        for (size_t i = 0; i < stopAt; ++i) {
            switch (rng() % 6) {
            case 0: // stored before, or not selected: passed over
                prefetch.passOver(i + 1);
                break;
            case 1: // a back page read with other settings
                EXPECT_FALSE(prefetch.take(i, jobs[i].path, other).has_value());
                break;
            case 2: // the window looks whether the next sheet is loaded
                (void)prefetch.loaded(i);
                [[fallthrough]];
            default: {
                auto loaded = prefetch.take(i, jobs[i].path, jobs[i].options);
                if (workers > 0 && loaded) {
                    EXPECT_TRUE(loaded->sheet.ok());
                }
                if (workers == 0) {
                    EXPECT_FALSE(loaded.has_value());
                }
            }
            }
        }
        // The prefetch goes out of scope here with loads in flight: STOP.
    }
}
