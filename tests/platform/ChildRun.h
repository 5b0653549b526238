#pragma once

// Runs a piece of work in a forked child, so that its time and its peak
// resident memory are the work's alone (a forked child starts with the
// parent's resident size as its peak, and the heap the parent freed is
// given back before the work starts), and a crash or a hang of the work
// does not take the test program with it.

#include "platform/Error.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vendrel::test {

// What one piece of work did, as the child saw it.
struct ChildOutcome
{
    bool succeeded = false;
    int errorNumber = 0;
    char description[512] = {};
    int numbers[4] = {}; // what the work wants to report besides
    // The processor time the work took: on a machine busy with other
    // builds and tests the clock on the wall says more about them.
    double seconds = 0;
    double wallSeconds = 0;
    long peakGrowthKb = 0; // growth of the child's peak resident memory
    bool finished = false;
};

inline long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Lowers the peak resident size to the present one (Linux 4.0 on).
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

inline void describe(ChildOutcome& o, const Error& error)
{
    o.errorNumber = error.number;
    std::strncpy(o.description, error.description.toUtf8().constData(), sizeof o.description - 1);
}

inline double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A child that takes more than `limitSeconds` of processor time is stopped,
// and so is one that waits on the wall clock for many times as long (a hang).
inline ChildOutcome runInChild(const std::function<void(ChildOutcome&)>& work, unsigned limitSeconds = 20)
{
    ChildOutcome outcome;
    int channel[2];
    if (pipe(channel) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit processorLimit{limitSeconds, limitSeconds + 1};
        setrlimit(RLIMIT_CPU, &processorLimit);
        alarm(limitSeconds * 10);
        ChildOutcome o;
        // The heap the parent freed but kept would serve the work's
        // allocations without their counting: it goes back first, and the
        // peak starts from what is left.
        malloc_trim(0);
        resetPeakResident();
        const long before = peakResidentKb();
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = processorSeconds();
        work(o);
        o.seconds = processorSeconds() - processorStart;
        o.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.peakGrowthKb = before < 0 ? -1 : peakResidentKb() - before;
        o.finished = true;
        const ssize_t written = write(channel[1], &o, sizeof o);
        _exit(written == ssize_t(sizeof o) ? 0 : 1);
    }
    close(channel[1]);
    if (child > 0) {
        const ssize_t got = read(channel[0], &outcome, sizeof outcome);
        if (got != ssize_t(sizeof outcome)) outcome.finished = false;
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(channel[0]);
    return outcome;
}

} // namespace vendrel::test
