#include "results/CalculationClock.h"

#include "core/Utilities.h"

namespace vendrel::results {

void CalculationClock::start(const QDateTime& now)
{
    m_start = now;
    m_pausedAt = QDateTime();
}

void CalculationClock::pause(const QDateTime& now)
{
    if (m_start.isValid() && !m_pausedAt.isValid()) m_pausedAt = now;
}

void CalculationClock::resume(const QDateTime& now)
{
    if (!m_pausedAt.isValid()) return;
    m_start = m_start.addMSecs(m_pausedAt.msecsTo(now));
    m_pausedAt = QDateTime();
}

QString CalculationClock::text(const QDateTime& now) const
{
    if (!m_start.isValid()) return {};
    return ElapsedTime::text(m_start, m_pausedAt.isValid() ? m_pausedAt : now);
}

} // namespace vendrel::results
