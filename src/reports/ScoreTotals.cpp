/*
 * Adds up marks per candidate and test, writes the sums and the statistics drawn from them back
 * onto the rows, then ranks the rows in two to four phases at most, depending on the options. The
 * order of the steps matters: the statistics and the rank keys read the totals from the rows, so
 * these must be filled in first. The phases share one routine that differs only in how it groups
 * rows, which keys it ranks by and which field receives the rank.
 */
#include "reports/ScoreTotals.h"

#include "reports/ScoreStatistics.h"

#include <QHash>
#include <QSet>

#include <map>

namespace vendrel::reports {

namespace {

struct CandidateTest
{
    std::array<double, SubjectPositions> subjectMarks{};
    double total = 0;
};

QString testGroup(qint64 testId)
{
    return QString::number(testId);
}

void announce(const TotalsStep& step, const QString& text, int advance)
{
    // The step is optional, and calling an empty std::function would throw.
    if (step) step(text, advance);
}

// The keys are the test total, then the subject marks in position order. Both are read from the
// completed columns, so this must not run before step 3c.
std::vector<double> testKeys(const ScoreWorkRow& r)
{
    std::vector<double> keys{r.testTotal};
    for (const SubjectColumns& s : r.subjects)
        keys.push_back(s.testMarks);
    return keys;
}

} // namespace

void completeScoreTotals(std::vector<ScoreWorkRow>& rows, const ScoreTotalsOptions& options,
                         const TotalsStep& step)
{
    // 1. Candidates in the table, all tests together.
    QSet<QString> candidates;
    for (const ScoreWorkRow& r : rows)
        candidates.insert(r.candidateId);
    // A candidate with several rows counts once: three rows of two candidates give 2 on every row.
    for (ScoreWorkRow& r : rows)
        r.candidateCount = int(candidates.size());

    announce(step, QStringLiteral("CALCULATING..."), 20);

    // 3a. Per candidate and test: subject marks over the test's schemes;
    // per candidate: every subject mark of every row.
    std::map<std::pair<qint64, QString>, CandidateTest> perTest;
    QHash<QString, double> allTests;
    for (const ScoreWorkRow& r : rows) {
        // The first row of a pair creates a zeroed entry and later rows add to it, so 10 marks
        // under one scheme and 5 under another make 15.
        CandidateTest& ct = perTest[{r.testId, r.candidateId}];
        // Sums the row's own marks, not the test totals. Those repeat on every row of a candidate
        // and test and would be added more than once.
        double& all = allTests[r.candidateId];
        for (int n = 0; n < SubjectPositions; ++n) {
            ct.subjectMarks[size_t(n)] += r.subjects[size_t(n)].marks;
            all += r.subjects[size_t(n)].marks;
        }
    }
    // 3b. Candidates per test.
    std::map<qint64, int> candidatesOfTest;
    for (auto& [key, ct] : perTest) {
        for (double m : ct.subjectMarks)
            ct.total += m;
        // The map holds one entry per test and candidate, so this counts candidates, not rows.
        ++candidatesOfTest[key.first];
    }
    // 3c. Every row of a candidate and test carries the same totals.
    for (ScoreWorkRow& r : rows) {
        const CandidateTest& ct = perTest[{r.testId, r.candidateId}];
        for (int n = 0; n < SubjectPositions; ++n)
            r.subjects[size_t(n)].testMarks = ct.subjectMarks[size_t(n)];
        r.testTotal = ct.total;
        r.allTestsTotal = allTests.value(r.candidateId);
        r.testCandidateCount = candidatesOfTest[r.testId];
    }
    // 3d, 3e. Highest, lowest and mean per test, over the test's rows: a
    // candidate scored under two schemes has two rows and counts twice.
    struct TestFigures
    {
        std::array<MarkSummary, SubjectPositions> subjects;
        MarkSummary total;
    };
    std::map<qint64, TestFigures> figures;
    {
        // The extra last slot, at index SubjectPositions, collects the test totals.
        std::map<qint64, std::array<QList<double>, SubjectPositions + 1>> values;
        for (const ScoreWorkRow& r : rows) {
            auto& v = values[r.testId];
            for (int n = 0; n < SubjectPositions; ++n)
                v[size_t(n)].append(r.subjects[size_t(n)].testMarks);
            v[SubjectPositions].append(r.testTotal);
        }
        for (const auto& [test, v] : values) {
            TestFigures& f = figures[test];
            for (int n = 0; n < SubjectPositions; ++n)
                f.subjects[size_t(n)] = summarizeMarks(v[size_t(n)]);
            f.total = summarizeMarks(v[SubjectPositions]);
        }
    }
    for (ScoreWorkRow& r : rows) {
        const TestFigures& f = figures[r.testId];
        for (int n = 0; n < SubjectPositions; ++n) {
            SubjectColumns& s = r.subjects[size_t(n)];
            // Each test here has at least one row, so its figures are present; the 0 only turns
            // the optional into a plain number.
            s.highest = f.subjects[size_t(n)].highest.value_or(0);
            s.lowest = f.subjects[size_t(n)].lowest.value_or(0);
            s.mean = f.subjects[size_t(n)].mean.value_or(0);
        }
        r.testHighest = f.total.highest.value_or(0);
        r.testLowest = f.total.lowest.value_or(0);
        r.testMean = f.total.mean.value_or(0);
    }
    announce(step, {}, 20);

    // 5. Rank phases.
    const bool overAllTests = options.tickedTests > 1 || options.nestedRun;
    // Builds one input per row in row order, since the ranks are matched back to the rows by
    // index. groupOf sets the group, keysOf supplies the keys and assign stores the rank.
    const auto runPhase = [&](const QString& text, auto groupOf, auto keysOf, auto assign) {
        announce(step, text, 0);
        std::vector<RankInput> input;
        input.reserve(rows.size());
        for (const ScoreWorkRow& r : rows) {
            RankInput in;
            in.candidate = r.candidateId;
            groupOf(r, in);
            in.keys = keysOf(r);
            input.push_back(std::move(in));
        }
        const std::vector<std::optional<int>> ranks = rankInGroups(input, options.rankPattern);
        // A row without a rank keeps its field as it was, which is Null in the table if nothing
        // has set it.
        for (size_t i = 0; i < rows.size(); ++i)
            if (ranks[i]) assign(rows[i], *ranks[i]);
        announce(step, {}, 20);
    };
    // A group name that is Null belongs to no group: such rows get no group rank.
    const auto inGroupOf = [](const ScoreWorkRow& r, RankInput& in, const QString& prefix) {
        in.inGroup = !r.group.isNull();
        // The separator keeps prefix and group name apart: test 1 with group "23" and test 12 with
        // group "3" would otherwise both read "123".
        in.group = prefix + QChar(0x1f) + r.group.toString();
    };
    // One key only, so subject marks do not separate candidates with equal overall totals.
    const auto overall = [](const ScoreWorkRow& r) { return std::vector<double>{r.allTestsTotal}; };

    if (options.groupRanks && options.tickedTests >= 1)
        runPhase(
            QStringLiteral("RANKING PHASE 1..."),
            [&](const ScoreWorkRow& r, RankInput& in) { inGroupOf(r, in, testGroup(r.testId)); }, testKeys,
            [](ScoreWorkRow& r, int rank) { r.groupTestRank = rank; });
    runPhase(
        QStringLiteral("RANKING PHASE 2..."),
        [](const ScoreWorkRow& r, RankInput& in) { in.group = testGroup(r.testId); }, testKeys,
        [](ScoreWorkRow& r, int rank) { r.testRank = rank; });
    if (options.groupRanks && overAllTests)
        runPhase(
            QStringLiteral("RANKING PHASE 3..."),
            [&](const ScoreWorkRow& r, RankInput& in) { inGroupOf(r, in, QString()); }, overall,
            [](ScoreWorkRow& r, int rank) { r.groupRank = rank; });
    // The empty group function leaves every row with the same default group, so all rows are
    // ranked together.
    if (overAllTests)
        runPhase(
            QStringLiteral("RANKING PHASE 4..."), [](const ScoreWorkRow&, RankInput&) {}, overall,
            [](ScoreWorkRow& r, int rank) { r.finalRank = rank; });
}

} // namespace vendrel::reports
