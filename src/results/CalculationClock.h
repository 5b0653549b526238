#pragma once

#include <QDateTime>
#include <QString>

namespace vendrel::results {

// The clock of a score calculation as the results window shows it beside
// its progress line: the time the calculation worked, as "hh:mm:ss". The
// time a question waited for the operator's Yes or No is no working time.
// The times come from the caller, so that a test can set them.
class CalculationClock
{
public:
    void start(const QDateTime& now);
    // A question opens: the clock stands until it is answered.
    void pause(const QDateTime& now);
    void resume(const QDateTime& now);
    // "" before the start, and when the start lies after `now` (the system
    // clock was set back meanwhile).
    QString text(const QDateTime& now) const;

private:
    QDateTime m_start; // moved on by every wait, so that now - start is the working time
    QDateTime m_pausedAt;
};

} // namespace vendrel::results
