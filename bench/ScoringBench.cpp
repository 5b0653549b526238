// The score calculation of one test: 10,000 candidates × 200 option
// questions read into an SQLite value database, scored under one scheme
// into an SQLite data database. Reports candidates per CPU second for the
// scoring rules alone (the questions already in memory), and for the whole
// calculation (reading the rows and scoring them without a lock, then under
// the write lock replacing the score rows and writing the question rows
// back) the wall-clock time
// of one calculation and candidates per wall-clock second: the first
// calculation of the test, which writes all 2,000,000 question rows, and a
// recalculation, which finds them as they would be written.

#include "platform/db/Connection.h"
#include "schema/BaseSchema.h"
#include "scoring/GroupScoring.h"
#include "scoring/ScoreCalculation.h"

#include "BenchSetup.h"
#include "ScoredTestFixture.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace vendrel;
using namespace vendrel::bench;
using namespace vendrel::scoring;

namespace {

void BM_ScoringRulesOnly(benchmark::State& state)
{
    std::vector<std::vector<GroupQuestion>> sheets(kCandidates);
    for (int c = 0; c < kCandidates; ++c)
        for (int q = 1; q <= kQuestions; ++q)
            sheets[c].push_back(GroupQuestion{QString::number(q), keyOf(q), 0, readOf(c, q), {}});
    const SchemeNameRules rules = readSchemeName(QStringLiteral("BASIC_0"));
    const SchemeValues scheme{1, 0.25, 0, 0, 0, 0};
    double total = 0;
    for (auto _ : state) {
        for (const auto& sheet : sheets)
            total += scoreGroup(sheet, rules, scheme, Pass::First).totals.mark;
        benchmark::DoNotOptimize(total);
    }
    state.counters["candidates_per_second"] =
        benchmark::Counter(kCandidates, benchmark::Counter::kIsIterationInvariantRate);
}

// Empties the results of the last calculation from the question rows.
void forgetResults(const ScoredTestFiles& files)
{
    Connection values = Connection::openSqlite(files.folder() + QStringLiteral("OMRVALUE_231.mdb"));
    must(values.isOpen(), "value database");
    exec(values, QStringLiteral("UPDATE TBLDATA SET C1S=NULL, C2N=NULL, C3N=NULL, C2S=NULL, C3S=NULL"));
    values.close();
}

void wholeCalculation(benchmark::State& state, bool firstCalculation)
{
    static ScoredTestFiles files;
    CalculationOptions options;
    options.db = files.db;
    options.dataFolder = files.folder();
    CalculationRequest request;
    request.testIds = {kTest};
    NoProgress progress;
    if (!firstCalculation) calculateScores(request, options, progress); // the results to find again
    double wallSeconds = 0;
    for (auto _ : state) {
        if (firstCalculation) {
            state.PauseTiming();
            forgetResults(files);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        const CalculationOutcome out = calculateScores(request, options, progress);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        must(out.ending == CalculationOutcome::Ending::Done, qPrintable(out.message));
    }
    QSqlQuery count(files.db.database());
    must(runQuery(count, QStringLiteral("SELECT COUNT(*) FROM T601DATA")) && count.next() &&
             count.value(0).toInt() == 2 * kCandidates,
         "two score rows per candidate");
    // The time columns of the report are wall-clock (UseRealTime); these say the same in seconds.
    state.counters["wall_seconds"] = benchmark::Counter(wallSeconds, benchmark::Counter::kAvgIterations);
    state.counters["candidates_per_wall_second"] =
        benchmark::Counter(kCandidates, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FirstCalculation(benchmark::State& state)
{
    wholeCalculation(state, true);
}

void BM_Recalculation(benchmark::State& state)
{
    wholeCalculation(state, false);
}

} // namespace

BENCHMARK(BM_ScoringRulesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCalculation)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Recalculation)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
