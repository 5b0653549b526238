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

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace vendrel;
using vendrel::bench::exec;
using vendrel::bench::must;
using namespace vendrel::scoring;

namespace {

constexpr int kCandidates = 10000;
constexpr int kQuestions = 200;
constexpr qint64 kTest = 12;

QString keyOf(int question)
{
    return QString(QChar(u'A' + question % 4));
}

// What candidate c read for question q: mostly right, some wrong, some blank.
QString readOf(int candidate, int question)
{
    const unsigned h = unsigned(candidate) * 2654435761u ^ unsigned(question) * 40503u;
    switch (h % 10) {
    case 0:
        return {};
    case 1:
    case 2:
        return QString(QChar(u'A' + (question + 1) % 4));
    default:
        return keyOf(question);
    }
}

// A data database with the test's key and a value database with its read rows.
struct Files
{
    QTemporaryDir dir;
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    Connection db;

    Files()
    {
        db = Connection::openSqlite(folder() + QStringLiteral("DBOMR12.mdb"), nullptr, true);
        must(db.isOpen(), "data database");
        must(schema::createBaseSchema(db).ok(), "base schema");
        exec(db, QStringLiteral("CREATE TABLE T604LINKQ(EXID INTEGER, QNO INTEGER, LQNO INTEGER)"));
        exec(db, QStringLiteral("UPDATE T602QTYPE SET QTPOS=1, QTNEG=0.25 WHERE QTYPEID=0"));
        db.beginTransaction();
        for (const char* header : {"Info", "Info1"})
            exec(db,
                 QStringLiteral("INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,SUBID,QTYPEID,BLOCKTYPE) "
                                "VALUES(?,231,?,0,0,5)"),
                 {kTest, QString::fromLatin1(header)});
        for (int q = 1; q <= kQuestions; ++q)
            exec(db,
                 QStringLiteral(
                     "INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,BASICANS,SUBID,QTYPEID,BLOCKTYPE) "
                     "VALUES(?,231,?,?,?,0,0)"),
                 {kTest, QString::number(q), keyOf(q), q <= kQuestions / 2 ? 1 : 2});
        db.commitTransaction();

        Connection values =
            Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231.mdb"), nullptr, true);
        must(values.isOpen(), "value database");
        exec(values,
             QStringLiteral(
                 "CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                 "STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, "
                 "FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
        // The header-row indexes that the reading stations' store keeps.
        exec(values,
             QStringLiteral("CREATE INDEX TBLDATA_INFO_FORM ON TBLDATA (FRMID, SHEETID) WHERE BLKNM='Info'"));
        exec(values,
             QStringLiteral("CREATE INDEX TBLDATA_INFO_READ ON TBLDATA (SHEETREADID) WHERE BLKNM='Info'"));
        exec(values,
             QStringLiteral("CREATE UNIQUE INDEX TBLDATA_INFO_COPY ON TBLDATA (SHEETID, FRMID, C1N, STN) "
                            "WHERE BLKNM='Info'"));
        values.beginTransaction();
        QSqlQuery insert(values.database());
        must(insert.prepare(
                 QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
                                "VALUES(?,231,?,0,?,?,?,?,?)")),
             "prepare");
        qint64 id = 0;
        for (int c = 0; c < kCandidates; ++c) {
            const QString form = QString::number(100000 + c);
            for (int q = 0; q <= kQuestions; ++q) {
                const QString sts = QString::number(q);
                insert.bindValue(0, ++id);
                insert.bindValue(1, form);
                insert.bindValue(2, sts);
                insert.bindValue(3, kTest);
                insert.bindValue(4, q == 0 ? QStringLiteral("Info") : sts);
                insert.bindValue(5, q == 0 ? form : readOf(c, q));
                insert.bindValue(6, c + 1);
                must(insert.exec(), "insert");
            }
        }
        values.commitTransaction();
        values.close();
    }
};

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
void forgetResults(const Files& files)
{
    Connection values = Connection::openSqlite(files.folder() + QStringLiteral("OMRVALUE_231.mdb"));
    must(values.isOpen(), "value database");
    exec(values, QStringLiteral("UPDATE TBLDATA SET C1S=NULL, C2N=NULL, C3N=NULL, C2S=NULL, C3S=NULL"));
    values.close();
}

void wholeCalculation(benchmark::State& state, bool firstCalculation)
{
    static Files files;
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
