#include "results/CalculationClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vendrel;
using namespace vendrel::results;

namespace {

const QDateTime Start(QDate(2026, 3, 4), QTime(10, 0, 0));

QDateTime at(int seconds)
{
    return Start.addSecs(seconds);
}

// What the clock shows after a run of events, each at a second after the start.
TEST(CalculationClock, ShowsTheWorkingTimeWithoutTheQuestionsWaits)
{
    enum Event
    {
        Pause,
        Resume
    };
    struct Case
    {
        const char* what;
        std::vector<std::pair<Event, int>> events;
        int readAt;
        QString shown;
    };
    const Case cases[] = {
        {"no question", {}, 3725, "01:02:05"},
        {"a question answered after a minute", {{Pause, 5}, {Resume, 65}}, 68, "00:00:08"},
        {"while the question waits the clock stands", {{Pause, 5}}, 400, "00:00:05"},
        {"two questions", {{Pause, 2}, {Resume, 30}, {Pause, 31}, {Resume, 90}}, 95, "00:00:08"},
        {"a second pause is no new wait", {{Pause, 5}, {Pause, 20}, {Resume, 25}}, 30, "00:00:10"},
        {"a resume without a pause changes nothing", {{Resume, 50}}, 60, "00:01:00"},
        {"the system clock set back", {}, -10, ""},
    };
    for (const Case& c : cases) {
        CalculationClock clock;
        clock.start(Start);
        for (const auto& [event, second] : c.events)
            event == Pause ? clock.pause(at(second)) : clock.resume(at(second));
        EXPECT_EQ(clock.text(at(c.readAt)), c.shown) << c.what;
    }
}

TEST(CalculationClock, ShowsNothingBeforeItsStart)
{
    CalculationClock clock;
    clock.pause(at(1));
    clock.resume(at(5));
    EXPECT_EQ(clock.text(at(10)), QString());
    clock.start(at(20));
    EXPECT_EQ(clock.text(at(20)), "00:00:00");
}

} // namespace
