// Ranking and totals of the result search for 10,000 candidates with many
// tied totals: the ranking alone, the totals with all four rank phases, and
// the whole score-table search on an SQLite data database.

#include "core/Database.h"
#include "platform/ProgressObserver.h"
#include "reports/Ranking.h"
#include "reports/ResultSearch.h"
#include "reports/ScoreTotals.h"
#include "schema/BaseSchema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace vendrel;
using namespace vendrel::reports;

namespace {

constexpr int Candidates = 10000;

// Whole-mark totals between 0 and 100: about a hundred candidates share each.
std::vector<double> totals(unsigned seed)
{
    // A fixed seed repeats the same marks from run to run, so timings stay comparable. The
    // distribution's mapping belongs to the standard library, so another library may give other
    // marks.
    std::mt19937 random(seed);
    // Both ends are included: 101 possible values over 10,000 candidates, about 99 for each.
    std::uniform_int_distribution<int> mark(0, 100);
    std::vector<double> t(Candidates);
    for (double& v : t)
        v = mark(random);
    return t;
}

// Ranks on two keys. The second, i % 7, splits the 99 or so candidates who share a total into
// groups of about 14 that still tie on both keys, so ties remain to be handled.
void BM_RankCandidatesWithTies(benchmark::State& state)
{
    const std::vector<double> marks = totals(1);
    std::vector<RankInput> input(Candidates);
    for (int i = 0; i < Candidates; ++i) {
        input[size_t(i)].candidate = QString::number(100000 + i);
        input[size_t(i)].keys = {marks[size_t(i)], double(i % 7)};
    }
    // The benchmark argument picks the pattern: 0 is Regular, 1 is Skipped.
    const RankPattern pattern = state.range(0) ? RankPattern::Skipped : RankPattern::Regular;
    for (auto _ : state)
        benchmark::DoNotOptimize(rankInGroups(input, pattern));
    state.SetItemsProcessed(state.iterations() * Candidates);
}
BENCHMARK(BM_RankCandidatesWithTies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Builds unranked rows of one test with two subjects and twenty groups of 500. Seeds 2 and 3 are
// also used by BM_ScoreSearchSqlite, so both benchmarks work on the same marks.
std::vector<ScoreWorkRow> workRows()
{
    const std::vector<double> first = totals(2), second = totals(3);
    std::vector<ScoreWorkRow> rows(Candidates);
    for (int i = 0; i < Candidates; ++i) {
        ScoreWorkRow& r = rows[size_t(i)];
        r.candidateId = QString::number(100000 + i);
        r.testId = 1;
        r.group = QStringLiteral("G%1").arg(i % 20);
        r.subjects[0].marks = first[size_t(i)];
        r.subjects[1].marks = second[size_t(i)];
    }
    return rows;
}

void BM_TotalsAndFourRankPhases(benchmark::State& state)
{
    const std::vector<ScoreWorkRow> fresh = workRows();
    ScoreTotalsOptions o;
    o.rankPattern = RankPattern::Skipped;
    o.groupRanks = true;
    o.tickedTests = 1;
    o.nestedRun = true;
    for (auto _ : state) {
        state.PauseTiming();
        // completeScoreTotals fills in the rows it is given, so each iteration starts from a new
        // copy. Without it, later iterations would work on rows already completed. The clock is
        // stopped while copying.
        std::vector<ScoreWorkRow> rows = fresh;
        state.ResumeTiming();
        completeScoreTotals(rows, o);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * Candidates);
}
BENCHMARK(BM_TotalsAndFourRankPhases)->Unit(benchmark::kMillisecond);

// The whole search: 10,000 candidates with two subjects in one test
// (20,000 score rows) read, built, totalled, ranked, written to the work
// table and selected.
void BM_ScoreSearchSqlite(benchmark::State& state)
{
    // Declared before the connection, so it is destroyed after it and the folder is removed once
    // the database is no longer in use.
    QTemporaryDir dir;
    QString error;
    Connection db = Connection::openSqlite(dir.filePath(QStringLiteral("DBOMR12.mdb")), &error, true);
    if (!db.isOpen() || !schema::createBaseSchema(db)) {
        state.SkipWithError("cannot make the data database");
        return;
    }
    // SQLite then doesn't wait for the disk to flush, which is acceptable for a throwaway file. It
    // has to come before beginTransaction, as the setting cannot change inside a transaction.
    QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    database().execute(QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME) VALUES (1, 'BENCH [60]')"), db);
    database().execute(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES "
                                      "(1001, 'MATHS', 600, 0), (1002, 'SCIENCE', 600, 0)"),
                       db);
    {
        const std::vector<double> first = totals(2), second = totals(3);
        db.beginTransaction();
        QSqlQuery student(db.database());
        student.prepare(
            QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (?, ?, ?, ?)"));
        QSqlQuery score(db.database());
        score.prepare(
            QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, CORR, INCORR, UNATTMP, "
                           "CANC, CORRECT, QTYPEID) VALUES (?, 1, ?, ?, ?, 10, 5, 2, 0, '1,2,3', 0)"));
        // Runs on across candidates and subjects: candidate i gets IDs 2i + 1 and 2i + 2, ending
        // at 20,000.
        int id = 1;
        for (int i = 0; i < Candidates; ++i) {
            const QString candidate = QString::number(100000 + i);
            // Values bind by position, so these calls must keep the order of the column list.
            // After exec the next addBindValue starts again at the first placeholder.
            student.addBindValue(i + 1);
            student.addBindValue(candidate);
            student.addBindValue(QStringLiteral("CANDIDATE %1").arg(i));
            student.addBindValue(QStringLiteral("G%1").arg(i % 20));
            student.exec();
            for (int s = 0; s < 2; ++s) {
                score.addBindValue(id++);
                // Gives 1001 and 1002, which must match the T000MASTER rows above and the subjects
                // selected below.
                score.addBindValue(1001 + s);
                score.addBindValue(candidate);
                score.addBindValue(s == 0 ? first[size_t(i)] : second[size_t(i)]);
                score.exec();
            }
        }
        db.commitTransaction();
    }
    ScoreSearchOptions o;
    o.selection.testIds = {1};
    o.selection.subjectIds = {1001, 1002};
    o.groupRanks = true;
    o.rankPattern = RankPattern::Skipped;
    NoProgress progress;
    for (auto _ : state) {
        auto r = searchScores(db, o, progress);
        // One row per candidate is expected, although each has two score rows. SkipWithError does
        // not leave the loop by itself, hence the break.
        if (!r || r->rows.recordCount() != Candidates) {
            state.SkipWithError("the search failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Candidates);
    // Closes the file while its temporary folder still exists.
    db.close();
}
BENCHMARK(BM_ScoreSearchSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The application object comes first because Qt's SQL drivers are loaded as plugins, which need
// one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
