// The results window's SEARCH of one calculated test of 10,000 candidates ×
// 200 questions on SQLite: the score search (work table, totals, ranks, the
// rows the window then holds). Timed on the wall clock over five
// repetitions; the median is the figure to quote.

#include "platform/ProgressObserver.h"
#include "reports/ResultSearch.h"
#include "scoring/ScoreCalculation.h"

#include "BenchSetup.h"
#include "ScoredTestFixture.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vendrel;
using namespace vendrel::bench;

namespace {

// The scored test with its candidates, subjects and score rows.
struct CalculatedTest
{
    // Built before the constructor body runs, so the body finds both databases already filled with
    // the key and the read rows.
    ScoredTestFiles files;
    scoring::CalculationOptions options;

    CalculatedTest()
    {
        Connection& db = files.db;
        exec(db, QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME) VALUES (?, 'BENCH TEST')"), {kTest});
        // IDs 1 and 2 are the SUBIDs the fixture gives its questions: 1 to 100 belong to subject
        // 1, 101 to 200 to subject 2.
        exec(db, QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES "
                                "(1, 'MATHS', 600, 0), (2, 'SCIENCE', 600, 0)"));
        // One transaction for the 10,000 inserts; outside one, SQLite would commit each insert
        // separately.
        db.beginTransaction();
        QSqlQuery student(db.database());
        must(student.prepare(
                 QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (?, ?, ?, ?)")),
             "prepare");
        for (int c = 0; c < kCandidates; ++c) {
            student.bindValue(0, c + 1);
            // Must be the same text as the fixture's form number, 100000 + c, so that student and
            // read rows name the same candidate: c = 7 is "100007" in both.
            student.bindValue(1, QString::number(100000 + c));
            student.bindValue(2, QStringLiteral("CANDIDATE %1").arg(c));
            // Twenty classes of 500 candidates.
            student.bindValue(3, QStringLiteral("G%1").arg(c % 20));
            must(student.exec(), "candidate");
        }
        db.commitTransaction();
        options.db = db;
        options.dataFolder = files.folder();
        scoring::CalculationRequest request;
        request.testIds = {kTest};
        NoProgress progress;
        // Runs once during construction, so its cost stays out of the timed searches, which need
        // the score rows it leaves.
        const scoring::CalculationOutcome out = scoring::calculateScores(request, options, progress);
        must(out.ending == scoring::CalculationOutcome::Ending::Done, "the calculation");
    }

    void search(benchmark::State& state) const
    {
        reports::ScoreSearchOptions o;
        o.selection.testIds = {kTest};
        o.selection.subjectIds = {1, 2};
        o.dataFolder = files.folder();
        NoProgress progress;
        const auto found = reports::searchScores(files.db, o, progress);
        // A search that returns too few or too many rows would give a meaningless time, so it is
        // reported as an error.
        if (!found || found->rows.recordCount() != kCandidates) state.SkipWithError("the search failed");
    }
};

// Built on the first call and then shared by the repetitions. BM_ScoreSearch calls it ahead of its
// timing loop, which keeps the set-up out of the figures.
CalculatedTest& calculatedTest()
{
    static CalculatedTest test;
    return test;
}

void BM_ScoreSearch(benchmark::State& state)
{
    const CalculatedTest& test = calculatedTest();
    for (auto _ : state)
        test.search(state);
    state.SetItemsProcessed(state.iterations() * kCandidates);
}

} // namespace

// Each repetition times a single search, so the median is taken over five separate searches.
BENCHMARK(BM_ScoreSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
