/*
 * Runs BarProgress on a real progress bar and label and checks what they show. Most behaviour is
 * laid down in a table: each case gives options, a list of reports and two expected states, one
 * after the last report and one after the BarProgress is destroyed, since its end option takes
 * effect then. Separate tests cover showing a hidden bar, letting window events run between
 * reports, and quiet reports that let none run.
 */
#include "core/ui/BarProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace vendrel;
using Options = BarProgressOptions;

namespace {

// The arguments of one progress() call. By default an empty text leaves the label as it is, and a
// total of 0 gives a bar of one step standing at 0.
struct Report
{
    int done;
    int total;
    QString what;
};

// What the bar and label show.
struct Shown
{
    int maximum;
    int value;
    bool visible;
    QString label;
};

// The name also becomes the test's name once everything but letters and digits is dropped, so two
// cases must still differ after that.
struct Case
{
    const char* name;
    Options options;
    std::vector<Report> reports;
    Shown whileWorking; // after the last report
    Shown afterwards;   // once the work has ended
};

// The bar starts shown at 3 of 10 and the label at "before", so that every
// option has something to change.
const Case cases[] = {
    {"defaults follow the reports and leave the last figures",
     {},
     {{1, 4, "a.tif"}, {2, 4, ""}},
     {4, 2, true, "a.tif"},
     {4, 2, true, "a.tif"}},
    {"a report without a total is a bar of one step",
     {},
     {{0, 0, "none"}},
     {1, 0, true, "none"},
     {1, 0, true, "none"}},
    {"shown empty at the start and hidden at the end",
     {.atStart = Options::Start::ShowEmpty, .atEnd = Options::End::Hide},
     {},
     {10, 0, true, "before"},
     {10, 0, false, "before"}},
    {"shown with the old figures at the start",
     {.atStart = Options::Start::Show},
     {},
     {10, 3, true, "before"},
     {10, 3, true, "before"}},
    {"emptied at the end",
     {.atEnd = Options::End::Empty},
     {{5, 8, ""}},
     {8, 5, true, "before"},
     {8, 0, true, "before"}},
    {"kept bar: no total leaves the figures but not the label",
     {.withoutTotal = Options::NoTotal::KeepBar},
     {{0, 0, "nothing to send"}},
     {10, 3, true, "nothing to send"},
     {10, 3, true, "nothing to send"}},
    {"ignored: no total changes nothing",
     {.withoutTotal = Options::NoTotal::Ignore},
     {{0, 0, "nothing to send"}, {0, -1, ""}},
     {10, 3, true, "before"},
     {10, 3, true, "before"}},
    {"ignored: a report with a total still counts",
     {.withoutTotal = Options::NoTotal::Ignore},
     {{0, 0, ""}, {6, 7, "b"}},
     {7, 6, true, "b"},
     {7, 6, true, "b"}},
    {"a figure beyond the total is dropped without clamping",
     {},
     {{2, 5, ""}, {9, 5, ""}},
     {5, 2, true, "before"},
     {5, 2, true, "before"}},
    {"a figure beyond the total fills the bar with clamping",
     {.clampValue = true},
     {{2, 5, ""}, {9, 5, ""}},
     {5, 5, true, "before"},
     {5, 5, true, "before"}},
    {"an empty text clears the label when asked",
     {.emptyTextClearsLabel = true},
     {{1, 2, "a.tif"}, {2, 2, ""}},
     {2, 2, true, ""},
     {2, 2, true, ""}},
};

class BarProgressCases : public ::testing::TestWithParam<Case>
{
};

Shown shown(const QProgressBar& bar, const QLabel& label)
{
    return {bar.maximum(), bar.value(), bar.isVisible(), label.text()};
}

// Expectations rather than assertions, so that one run reports every figure that differs.
void expectShown(const Shown& seen, const Shown& expected, const char* when)
{
    EXPECT_EQ(seen.maximum, expected.maximum) << when;
    EXPECT_EQ(seen.value, expected.value) << when;
    EXPECT_EQ(seen.visible, expected.visible) << when;
    EXPECT_EQ(seen.label, expected.label) << when;
}

} // namespace

// Plays one case of the table. In the clamping pair, 2 of 5 is followed by 9 of 5: QProgressBar
// ignores a value outside its range, so the bar stays at 2, while with clamping 9 is cut to 5 and
// fills it.
TEST_P(BarProgressCases, BarAndLabelFollowTheWork)
{
    const Case& c = GetParam();
    QProgressBar bar;
    bar.setRange(0, 10);
    bar.setValue(3);
    bar.show();
    QLabel label("before");
    {
        // The block bounds the life of the BarProgress. Hiding or emptying the bar at the end
        // happens on its destruction, so the second check has to stand after the brace.
        BarProgress progress(&bar, &label, c.options);
        for (const Report& r : c.reports)
            progress.progress(r.done, r.total, r.what);
        expectShown(shown(bar, label), c.whileWorking, "while working");
    }
    expectShown(shown(bar, label), c.afterwards, "afterwards");
}

INSTANTIATE_TEST_SUITE_P(Options, BarProgressCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // GoogleTest does not accept spaces or punctuation in a test name:
                             // "emptied at the end" becomes "emptiedattheend". The cast is needed
                             // because isalnum is undefined for a negative char.
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(BarProgress, ShowsAHiddenBarOnAReportOnlyWhenAsked)
{
    QProgressBar bar;
    bar.hide();
    {
        // A label is optional, and by default a report moves a hidden bar without showing it.
        BarProgress quiet(&bar, nullptr, {});
        quiet.progress(1, 2, {});
        EXPECT_FALSE(bar.isVisible());
    }
    BarProgress showing(&bar, nullptr, {.withoutTotal = Options::NoTotal::KeepBar, .showOnReport = true});
    showing.progress(0, 0, {});
    EXPECT_FALSE(bar.isVisible()) << "a report without a total does not move the kept bar";
    showing.progress(1, 2, {});
    EXPECT_TRUE(bar.isVisible());
}

TEST(BarProgress, RunsTheWindowsEventsBetweenReportsUnlessTold)
{
    struct Row
    {
        Options::Events events;
        bool timerRuns;
    };
    for (const Row& row : {Row{Options::Events::None, false}, Row{Options::Events::AllButInput, true},
                           Row{Options::Events::All, true}}) {
        // A timer of 0 ms fires on the next pass through the events. The test runs no event loop,
        // so the flag can turn true only if progress() processes events itself. Destroying the
        // context at the end of the round cancels a timer that has not fired, before the flag it
        // writes to is gone.
        bool ran = false;
        QObject context;
        QTimer::singleShot(0, &context, [&ran] { ran = true; });
        // No bar and no label: only the events remain.
        BarProgress progress(nullptr, nullptr, {.events = row.events});
        progress.progress(1, 2, {});
        EXPECT_EQ(ran, row.timerRuns) << int(row.events);
    }
}

// A loop that lets nothing else run between its items moves the bar alone:
// the label keeps its text and no event of the window runs, whatever the
// options say of events.
TEST(BarProgress, AQuietReportMovesTheBarAndRunsNoEvents)
{
    // Both settings that would run events on an ordinary report are tried, as a quiet one must
    // override them.
    for (Options::Events events : {Options::Events::AllButInput, Options::Events::All}) {
        QProgressBar bar;
        bar.setRange(0, 10);
        bar.setValue(3);
        QLabel label("before");
        bool ran = false;
        QObject context;
        QTimer::singleShot(0, &context, [&ran] { ran = true; });
        BarProgress progress(&bar, &label, {.clampValue = true, .events = events});
        progress.quietProgress(4, 7);
        EXPECT_EQ(bar.maximum(), 7);
        EXPECT_EQ(bar.value(), 4);
        progress.quietProgress(9, 7);
        EXPECT_EQ(bar.value(), 7) << "clamped as a report is";
        EXPECT_EQ(label.text(), "before");
        EXPECT_FALSE(ran) << int(events);
        // The timer is still waiting, so its firing now proves that the quiet reports held it back
        // and that it was not simply dead.
        progress.progress(5, 7, {});
        EXPECT_TRUE(ran) << "an ordinary report still runs them";
    }
}
