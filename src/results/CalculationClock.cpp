/*
 * Measures elapsed time from one stored moment, which each start() overwrites.
 */
#include "results/CalculationClock.h"

#include "core/Utilities.h"

namespace vendrel::results {

void CalculationClock::start(const QDateTime& now)
{
    m_start = now;
}

QString CalculationClock::text(const QDateTime& now) const
{
    // A default-constructed QDateTime is invalid, so it marks "not started".
    if (!m_start.isValid()) return {};
    return ElapsedTime::text(m_start, now);
}

} // namespace vendrel::results
