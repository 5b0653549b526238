#pragma once

#include <QDateTime>
#include <QString>

namespace vendrel::results {

// The clock of a score calculation as the results window shows it beside
// its progress line: the time since the current test's calculation started,
// as "hh:mm:ss". The times come from the caller, so that a test can set them.
class CalculationClock
{
public:
    void start(const QDateTime& now);
    // "" before the start, and when the start lies after `now` (the system
    // clock was set back meanwhile).
    QString text(const QDateTime& now) const;

private:
    QDateTime m_start;
};

} // namespace vendrel::results
