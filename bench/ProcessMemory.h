#pragma once

// The resident memory of this process as Linux reports it, for the
// benchmarks' peak-memory figures.

#include <QByteArray>
#include <QFile>

#include <malloc.h>

#include <cstring>

namespace vendrel::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when unknown.
inline long statusKb(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The peak resident memory counts from here (Linux: "5" to clear_refs).
inline void resetPeakMemory()
{
    // The heap freed before (the drawn sheets) but kept by the allocator
    // would count as the measured work's: it goes back first.
    malloc_trim(0);
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace vendrel::bench
