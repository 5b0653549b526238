// The collecting installation's download: 2,000 forms of 120 blocks queued
// on a PostgreSQL exchange server (the test support's throw-away server)
// and downloaded into a fresh SQLite value database, then marked on the
// server. Reports forms per wall-clock second of the whole download.

#include "core/Scrambler.h"
#include "online/ExchangeQueue.h"
#include "online/FormDownload.h"
#include "reading/UploadQueue.h"
#include "support/PgServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace vendrel;

namespace {

constexpr int kForms = 2000;
// The 120 is also the number of values queued per form and of rows expected per form after the
// download, so layoutDatabase and queueForms both derive their question blocks from it.
constexpr int kBlocks = 120; // Info, Info1 and 118 question blocks
constexpr qint64 kSheet = 231;

void must(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "download benchmark: %s failed\n", what);
    std::exit(1);
}

// Ends the program on a failed statement, after printing the SQL and the driver's message.
void run(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    if (!runQuery(q, sql, params)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// The data database's layout: just the blocks the download reads.
Connection layoutDatabase(const QString& file)
{
    Connection db = Connection::openSqlite(file, nullptr, true);
    must(db.isOpen(), "the layout database");
    run(db, QStringLiteral("CREATE TABLE T600BLOCK (SHEETID INTEGER, BLOCKID INTEGER, BLKNM VARCHAR(50))"));
    run(db, QStringLiteral("INSERT INTO T600BLOCK VALUES (231, 1000, 'Info'), (231, 1001, 'Info1')"));
    for (int b = 1; b <= kBlocks - 2; ++b)
        run(db, QStringLiteral("INSERT INTO T600BLOCK VALUES (231, ?, 'QUESTION')"), {b});
    return db;
}

// The queue: kForms pending rows of one branch, some hundred to a statement.
std::vector<qint64> queueForms(const Connection& server)
{
    must(online::prepareUploadQueue(server).ok(), "the queue tables");
    // Each row binds two parameters, so a statement carries 400 of them, and 2,000 forms take ten
    // statements starting at forms 1, 201, ... 1801.
    constexpr int RowsPerStatement = 200;
    for (int first = 1; first <= kForms; first += RowsPerStatement) {
        QString sql =
            QStringLiteral("INSERT INTO T617UPLOAD (INSTID,TIMEST,SHEETID,FRMID,READVALS,STATUS) VALUES ");
        QVariantList params;
        for (int form = first; form < first + RowsPerStatement && form <= kForms; ++form) {
            // The order is Info, Info1, then the question blocks. Every 17th question (17, 34, ...
            // 102) has no value, six in a form; the others run through A to D, so question 1 of
            // form 1 is C.
            std::vector<std::optional<QString>> values{QString::number(form), QStringLiteral("12")};
            for (int b = 1; b <= kBlocks - 2; ++b)
                values.push_back(b % 17 == 0 ? std::nullopt
                                             : std::optional<QString>(QString(QChar(u'A' + (form + b) % 4))));
            if (form != first) sql += QLatin1Char(',');
            sql += QStringLiteral("(7, '2026-12-14 09:30:00', 231, ?, ?, 0)");
            // Scrambled with the same "k" that the timed download is given; the two must agree for
            // the values to be read back.
            params << QString::number(form)
                   << *Scrambler::windows1252Bytes(
                          Scrambler::scramble(encodeUploadValues(values), QStringLiteral("k")));
        }
        run(server, sql, params);
    }
    // The INSERT names no ID, so the numbers are read back from the table for the download
    // request.
    std::vector<qint64> ids;
    QSqlQuery q(server.database());
    must(runQuery(q, QStringLiteral("SELECT ID FROM T617UPLOAD ORDER BY ID")), "the queue's IDs");
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    return ids;
}

void BM_DownloadOf2000Forms(benchmark::State& state)
{
    test::PgServer& pg = test::PgServer::instance();
    // Without a server the benchmark is reported as skipped with the reason, and the program does
    // not end as it does in must().
    if (!pg.ok()) {
        state.SkipWithError(qPrintable(pg.error()));
        return;
    }
    QTemporaryDir dir;
    Connection server = pg.connect(pg.createDatabase(QStringLiteral("vbdown")));
    const std::vector<qint64> ids = queueForms(server);
    must(ids.size() == size_t(kForms), "queueing every form");
    Connection dataDb = layoutDatabase(dir.path() + QStringLiteral("/DBOMR12.mdb"));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous round left its rows marked as downloaded, so each round sets them back to
        // pending. Together with a new value database per round this gives every iteration the
        // same work.
        run(server, QStringLiteral("UPDATE T617UPLOAD SET STATUS=0"));
        Connection valueDb = Connection::openSqlite(
            dir.path() + QStringLiteral("/OMRVALUE_231_%1.mdb").arg(++round), nullptr, true);
        state.ResumeTiming();
        auto report = online::downloadForms(server, valueDb, dataDb,
                                            {kSheet, ids, dir.path() + '/', QStringLiteral("k")});
        state.PauseTiming();
        // Marking the rows on the server has a result of its own, so a download that succeeded can
        // still carry a marking failure; both are checked.
        must(report.ok() && report->downloaded == kForms && report->markingFailure.ok(), "the download");
        QSqlQuery count(valueDb.database());
        // 2,000 forms of 120 blocks make 240,000 rows; the questions without a value count as
        // well.
        must(runQuery(count, QStringLiteral("SELECT COUNT(*) FROM TBLDATA")) && count.next() &&
                 count.value(0).toInt() == kForms * kBlocks,
             "one row per block of every form");
        // Closed while the clock is stopped, so the time covers downloadForms alone.
        valueDb.close();
        state.ResumeTiming();
    }
    // Forms of one round; the library multiplies by the rounds and divides by the elapsed time, so
    // a download of 4 s shows as 500.
    state.counters["forms_per_second"] =
        benchmark::Counter(kForms, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_DownloadOf2000Forms)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    // Created before the benchmarks because Qt's database drivers are plugins loaded through the
    // application object. It also takes Qt's own options out of argv before the benchmark library
    // reads the rest.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
