// A whole reading batch: 500 generated 300-dpi forms of the built-in layout
// 231 (grey JPEG, quality 85) read through the reading station's own run:
// loaded, read, each value written into its row of the reading template in
// the data database, checked against the store, stored into the layout's
// SQLite value database (one transaction per sheet, one TBLDATA row per
// block, no pictures with the default settings) and renamed by their read
// identifier. Reports sheets per minute, the share of the time spent outside
// loading and the sheet reader (storing, renaming, logging), and the peak
// resident memory after 50 sheets and at the end, which should be the same.

#include "BatchSheetDrawing.h"
#include "ProcessMemory.h"
#include "layout/BuiltInLayouts.h"
#include "platform/db/Connection.h"
#include "platform/db/TransactionGuard.h"
#include "platform/image/ImageLoader.h"
#include "reading/ReadingRun.h"
#include "schema/BaseSchema.h"
#include "support/PgServer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

using namespace vendrel;
using namespace vendrel::bench;

namespace {

constexpr int kSheets = 500;

ReadingTemplate builtInTemplate(int sheetId)
{
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    auto sheets = BuiltInLayouts::sheetRows(sheetId);
    for (sheets->moveFirst(); !sheets->eof(); sheets->moveNext()) {
        SheetRow r;
        r.sheetId = sheets->value("SheetID").toLongLong();
        r.sheetName = sheets->value("SheetNm").toString();
        r.bubbleWidth = sheets->value("BxWdth").toDouble();
        r.bubbleHeight = sheets->value("BxHght").toDouble();
        r.gridColumns = sheets->value("ShtWd").toInt();
        r.gridRows = sheets->value("ShtHt").toInt();
        r.spacingH = sheets->value("BxDistH").toDouble();
        r.spacingV = sheets->value("BxDistV").toDouble();
        r.sheetDpi = sheets->value("SheetDPI").toString();
        src.sheets.push_back(r);
    }
    auto blocks = BuiltInLayouts::blockRows(QString::number(sheetId));
    for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext()) {
        BlockRow b;
        b.sheetId = blocks->value("SheetID").toLongLong();
        b.blockId = blocks->value("BlockID").toInt();
        b.name = blocks->value("BLKNM").toString();
        b.boxX = blocks->value("BoxX").toInt();
        b.boxY = blocks->value("BoxY").toInt();
        b.hor = blocks->value("Hor").toInt();
        b.ver = blocks->value("Ver").toInt();
        b.blockType = blocks->value("Blocktype").toInt();
        src.blocks.push_back(b);
    }
    return *buildReadingTemplate(src);
}

class MemoryWatch : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override
    {
        ++finished;
        good += o.fate == SheetOutcome::Fate::Read;
        if (o.issueCode != 0) ++issues[o.issueCode];
        // Sheet scanNNNN carries form 4700 + NNNN (writeDistinctForm).
        const int drawn = 4700 + o.fileName.mid(4, 4).toInt();
        if (o.fate == SheetOutcome::Fate::Read && o.readId.toInt() != drawn) {
            if (misread < 5)
                std::printf("  %s read as form %s\n", qPrintable(o.fileName), qPrintable(o.readId));
            ++misread;
        }
        if (finished == 50) peakAfter50 = statusKb("VmHWM:");
    }
    int finished = 0, good = 0;
    std::map<int, int> issues; // issue code -> sheets
    int misread = 0;           // good reads of another form number than drawn
    long peakAfter50 = 0;
};

struct BatchFigures
{
    BatchCounts counts;
    double peakAfter50MB = 0, peakEndMB = 0;
    // The processor time of the batch's own thread over the run: its share
    // of a threaded batch, which no further load thread shortens.
    double batchThreadCpuSeconds = 0;
    QString failure;
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The 500 sheets copied to a new folder and read through the reading run
// into a new data folder: the layout's value database, or with `station`
// open, that database as a reading station's store.
BatchFigures readBatch(const ReadingSession& session, const QDir& sheets, int loadThreads,
                       const Connection& station)
{
    BatchFigures figures;
    QTemporaryDir folder, data;
    QStringList files;
    for (int i = 0; i < kSheets; ++i) {
        const QString name = QStringLiteral("scan%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile::copy(sheets.filePath(QStringLiteral("d%1.jpg").arg(i)), folder.filePath(name));
        files << name;
    }
    ReadingPlace place;
    if (station.isOpen()) {
        place.dataDb = station;
        place.station = true;
    } else {
        place.dataDb = Connection::openSqlite(data.filePath("DBOMR12.mdb"), nullptr, true);
    }
    if (!schema::createBaseSchema(place.dataDb).ok()) {
        figures.failure = QStringLiteral("no data database");
        return figures;
    }
    place.dataFolder = data.path() + QLatin1Char('/');
    // The reading template in the data database, as choosing the sheet in
    // the reading window leaves it: the batch writes each value read into
    // its row.
    ReadingSession withRows = session;
    {
        TransactionGuard rows(place.dataDb);
        qint64 id = 0;
        for (const TemplateRow& t : session.readingTemplate.rows) {
            QSqlQuery q(place.dataDb.database());
            q.prepare(
                QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (?, 0, ?, ?)"));
            q.addBindValue(++id);
            q.addBindValue(t.sheetId);
            q.addBindValue(t.blockId);
            if (!q.exec()) {
                figures.failure = QStringLiteral("no reading template: ") + q.lastError().text();
                return figures;
            }
            withRows.templateRowIds.push_back(id);
        }
        if (!rows.commit()) {
            figures.failure = QStringLiteral("no reading template: ") + rows.error().description;
            return figures;
        }
    }
    ReadingRun run(withRows);
    ReadingRunRequest batch;
    batch.folder = folder.path();
    batch.fileList = files;
    batch.selected = files;
    batch.loadThreads = loadThreads;
    ReadingOperator nobody; // AUTO mode
    MemoryWatch watch;
    resetPeakMemory();
    const double cpuBefore = threadCpuSeconds();
    auto outcome = run.read(place, batch, nobody, watch);
    figures.batchThreadCpuSeconds = threadCpuSeconds() - cpuBefore;
    if (!outcome) {
        figures.failure = outcome.error().description;
        return figures;
    }
    figures.counts = outcome->counts;
    // A generated sheet set aside is a fault of the reader or of the drawing.
    for (const auto& [code, sheets] : watch.issues)
        std::printf("  set aside with code %d: %d sheets\n", code, sheets);
    std::printf("  good reads whose form number is not the one drawn: %d\n", watch.misread);
    figures.peakAfter50MB = watch.peakAfter50 / 1024.0;
    figures.peakEndMB = statusKb("VmHWM:") / 1024.0;
    return figures;
}

void BM_BatchOf500Forms(benchmark::State& state)
{
    keepFreedMemoryForReuse();
    // Every sheet another candidate, as in a real batch: the store's
    // identifier checks would set a form read twice aside. Drawn on every
    // core once and kept for later runs; the peak memory is measured anew
    // from the start of the batch.
    const QDir sheets(QDir::tempPath() + QStringLiteral("/vendrel-bench-forms-1"));
    if (sheets.entryList({QStringLiteral("d*.jpg")}, QDir::Files).size() != kSheets) {
        sheets.mkpath(QStringLiteral("."));
        const int workers = std::max(1, QThread::idealThreadCount());
        std::vector<std::thread> drawing;
        for (int w = 0; w < workers; ++w)
            drawing.emplace_back([&, w] {
                for (int i = w; i < kSheets; i += workers)
                    writeDistinctForm(sheets.filePath(QStringLiteral("d%1.jpg").arg(i)), i);
            });
        for (std::thread& t : drawing)
            t.join();
    }
    ReadingSession session;
    session.request = {ReaderType::Forms, 0, 231, {}};
    session.sheetId = session.firstSheetId = 231;
    session.readingTemplate = builtInTemplate(231);
    session.settings.maximumSkew = 40;
    session.backSettings = session.settings;

    for (auto _ : state) {
        state.PauseTiming();
        // VENDREL_BENCH_THREADS: load threads of the second line (one a core unless set).
        const int cores = qEnvironmentVariableIntValue("VENDREL_BENCH_THREADS") > 0
                              ? qEnvironmentVariableIntValue("VENDREL_BENCH_THREADS")
                              : std::max(1, QThread::idealThreadCount());
        const BatchFigures single = readBatch(session, sheets, 1, {});
        const BatchFigures threaded = readBatch(session, sheets, cores, {});
        if (!single.failure.isEmpty() || !threaded.failure.isEmpty()) {
            state.SkipWithError((single.failure + threaded.failure).toUtf8().constData());
            break;
        }
        const BatchCounts& c = single.counts;
        const double outside = c.totalSeconds - c.loadSeconds - c.readSeconds;
        state.counters["sheets_per_min"] = kSheets / c.totalSeconds * 60.0;
        state.counters["outside_share"] = outside / (c.loadSeconds + c.readSeconds);
        state.counters["threaded_speedup"] = c.totalSeconds / threaded.counts.totalSeconds;
        std::printf("batch: %d sheets (%d good) in %.1f s: %.0f sheets/min; load %.1f s, reader %.1f s, "
                    "storing+renaming+log %.1f s (%.0f %% of load+reader); the batch %.2f x (load+reader); "
                    "peak RSS %.1f MB after 50, %.1f MB after %d\n",
                    c.done, c.good, c.totalSeconds, kSheets / c.totalSeconds * 60.0, c.loadSeconds,
                    c.readSeconds, outside, 100.0 * outside / (c.loadSeconds + c.readSeconds),
                    c.totalSeconds / (c.loadSeconds + c.readSeconds), single.peakAfter50MB, single.peakEndMB,
                    kSheets);
        const BatchCounts& t = threaded.counts;
        std::printf(
            "batch on %d threads: %d sheets (%d good) in %.1f s: %.0f sheets/min, %.2f x the one thread; "
            "peak RSS %.1f MB after 50, %.1f MB after %d\n",
            cores, t.done, t.good, t.totalSeconds, kSheets / t.totalSeconds * 60.0,
            c.totalSeconds / t.totalSeconds, threaded.peakAfter50MB, threaded.peakEndMB, kSheets);
        // What stays on the batch's thread bounds the threaded batch
        // whatever the cores: its clock time outside the waits for loads,
        // and its processor time (which a busy machine does not inflate).
        const double serial = t.totalSeconds - t.loadWaitSeconds;
        std::printf("batch thread on %d threads: %.2f s of its own work (%.0f %% of the run), %.2f s waiting "
                    "for loads; %.2f s of processor time (one thread: %.2f s); one thread's time over the "
                    "batch thread's processor time %.2f x\n",
                    cores, serial, 100.0 * serial / t.totalSeconds, t.loadWaitSeconds,
                    threaded.batchThreadCpuSeconds, single.batchThreadCpuSeconds,
                    c.totalSeconds / threaded.batchThreadCpuSeconds);
        // A reading station whose data database is a PostgreSQL server
        // stores its sheets there (VENDREL_BENCH_PG=1: a throw-away server
        // is started for it).
        if (qEnvironmentVariableIntValue("VENDREL_BENCH_PG") == 1) {
            test::PgServer& server = test::PgServer::instance();
            if (!server.ok()) {
                state.SkipWithError(server.error().toUtf8().constData());
                break;
            }
            const Connection pg = server.connect(server.createDatabase(QStringLiteral("bench")));
            const BatchFigures station = readBatch(session, sheets, 1, pg);
            const BatchCounts& p = station.counts;
            const double pgOutside = p.totalSeconds - p.loadSeconds - p.readSeconds;
            std::printf(
                "batch into a PostgreSQL station store: %d sheets (%d good) in %.1f s: %.0f sheets/min; "
                "load %.1f s, reader %.1f s, storing+renaming+log %.1f s (%.0f %% of load+reader)%s\n",
                p.done, p.good, p.totalSeconds, kSheets / p.totalSeconds * 60.0, p.loadSeconds, p.readSeconds,
                pgOutside, 100.0 * pgOutside / (p.loadSeconds + p.readSeconds),
                station.failure.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + station.failure + ')'));
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchOf500Forms)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
