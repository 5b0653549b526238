/*
 * Checks the elapsed-time text of a CalculationClock by passing in fixed times for both start and
 * reading, so no result depends on the real time.
 */
#include "results/CalculationClock.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

const QDateTime Start(QDate(2026, 3, 4), QTime(10, 0, 0));

QDateTime at(int seconds)
{
    // Negative seconds give a moment before Start, as the set-back case needs.
    return Start.addSecs(seconds);
}

// What the clock shows a while after its start, and after a new start.
TEST(CalculationClock, ShowsTheTimeSinceItsLastStart)
{
    struct Case
    {
        const char* what;
        int restartAt; // -1: started once
        int readAt;
        QString shown;
    };
    const Case cases[] = {
        {"an hour, two minutes and five seconds", -1, 3725, "01:02:05"},
        {"the next test starts it again", 100, 103, "00:00:03"},
        {"the system clock set back", -1, -10, ""},
    };
    for (const Case& c : cases) {
        CalculationClock clock;
        clock.start(Start);
        // Started at 0 and again at 100, then read at 103, the clock must show 3 seconds, not 103.
        if (c.restartAt >= 0) clock.start(at(c.restartAt));
        EXPECT_EQ(clock.text(at(c.readAt)), c.shown) << c.what;
    }
}

TEST(CalculationClock, ShowsNothingBeforeItsStart)
{
    CalculationClock clock;
    EXPECT_EQ(clock.text(at(10)), QString());
    clock.start(at(20));
    // Zero elapsed time is still shown, unlike a reading before the start, which gives empty text.
    EXPECT_EQ(clock.text(at(20)), "00:00:00");
}

} // namespace
