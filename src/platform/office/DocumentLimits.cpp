/*
 * Turns a document's file size into a capped memory allowance and words the refusal for when that
 * allowance is spent.
 */
#include "platform/office/DocumentLimits.h"

#include <algorithm>

namespace vendrel::office {

namespace {

constexpr qint64 kMemoryFloor = 128ll * 1024 * 1024;
constexpr qint64 kMemoryPerFileByte = 64;
constexpr qint64 kMemoryCap = 2048ll * 1024 * 1024;

} // namespace

qint64 documentMemoryBudget(qint64 fileSize)
{
    // Clamping first keeps the multiplication below from overflowing and makes a negative size
    // count as zero.
    const qint64 size = std::clamp<qint64>(fileSize, 0, kMemoryCap);
    return std::min(kMemoryCap, kMemoryFloor + kMemoryPerFileByte * size);
}

QString MemoryBudget::refusal() const
{
    return QStringLiteral("it needs more than %1 MB of memory").arg(m_limit / (1024 * 1024));
}

} // namespace vendrel::office
