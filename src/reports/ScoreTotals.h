#pragma once

#include "reports/Ranking.h"
#include "reports/ScoreWorkTable.h"

#include <QString>

#include <functional>
#include <vector>

namespace vendrel::reports {

struct ScoreTotalsOptions
{
    RankPattern rankPattern = RankPattern::Regular;
    // The group-rank box of the results window: ranks within the candidates' groups.
    bool groupRanks = false;
    // How many tests are ticked; ranks over all tests need more than one,
    // unless the search runs for the question-response reports.
    int tickedTests = 0;
    bool nestedRun = false;
};

// What the totals step tells while it works: the text of the step it begins
// (empty when it keeps the last one) and how far the progress goes on.
using TotalsStep = std::function<void(const QString& text, int advance)>;

// Completes the rows of a score-table build: the number of candidates, each
// candidate's subject marks and total per test (all marking schemes of the
// test added) and over all tests, the number of candidates of each test, the
// highest, lowest and mean marks per test, and the rank phases:
//   1 ClassExRnk: in the test, within the group   (group ranks)
//   2 ExRnk:      in the test                     (always)
//   3 ClassRnk:   over all tests, within the group (group ranks, several tests or nested)
//   4 FinRnk:     over all tests                  (several tests or nested)
// Per test the test total decides and the subject marks order tied rows;
// over all tests the overall total decides. A candidate scored with several
// schemes counts once in a test's mean.
void completeScoreTotals(std::vector<ScoreWorkRow>& rows, const ScoreTotalsOptions& options,
                         const TotalsStep& step = {});

} // namespace vendrel::reports
