// The data view of one layout: 10,000 forms × 100 blocks read into an
// SQLite value database (1,010,000 value rows with the Info block), shown
// as the wide table in one forward pass with every value translated through
// the layout's field value maps. Reports the wall-clock seconds of a show
// and value rows per second.

#include "core/RunState.h"
#include "dataview/SheetDataView.h"
#include "platform/db/Connection.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include "BenchSetup.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace vendrel;
using vendrel::bench::exec;
using vendrel::bench::must;

namespace {

constexpr int kForms = 10000;
constexpr int kBlocks = 100;
constexpr qint64 kSheet = 1000001;

// The mark read for block b of form f: mostly one letter, some blank, some doubled.
QString markOf(int form, int block)
{
    // Unsigned arithmetic wraps, so a form and block give the same mark on every run. For form 0,
    // block 1 gives 40503, whose last digit 3 leads to the default case and 40503 % 4 = 3 to the
    // letter D; block 7 gives 283521 and so AB, block 10 gives 405030 and so a blank.
    const unsigned h = unsigned(form) * 2654435761u ^ unsigned(block) * 40503u;
    switch (h % 10) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("AB");
    default:
        return QString(QChar(u'A' + h % 4));
    }
}

// The databases are built by the constructor, in order: schema, upgrade, layout rows, then the
// read values. Members are destroyed in reverse order, so dir has to stay declared first: the
// folder is removed only after both Connection members are gone.
struct Files
{
    QTemporaryDir dir;
    // Ends in a slash because file names are appended to it directly.
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    Connection db;
    Connection values;

    Files()
    {
        db = Connection::openSqlite(folder() + QStringLiteral("DBOMR12.mdb"), nullptr, true);
        must(db.isOpen(), "data database");
        // SQLite then does not wait for the disk at each commit. A power cut could damage the
        // file, which does not matter in a temporary folder.
        exec(db, QStringLiteral("PRAGMA synchronous=OFF"));
        must(schema::createBaseSchema(db).ok(), "base schema");
        // The upgrader is handed no database, so the run state gets the connection and the folder
        // before upgrade() is called.
        runState().dataConnection = db;
        runState().GDATAPATH = folder();
        schema::SchemaUpgrader upgrader;
        must(upgrader.upgrade(), "upgrade");
        // One transaction around all the layout rows; otherwise SQLite would commit each INSERT on
        // its own.
        db.beginTransaction();
        exec(db, QStringLiteral("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (?, 'Wide')"), {kSheet});
        exec(db,
             QStringLiteral(
                 "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BLOCKTYPE) VALUES (?, 0, 'Info', 7)"),
             {kSheet});
        // All question blocks share the name QUESTION and differ only in BLOCKID; their value rows
        // further down carry that number in BLKNM instead.
        for (int b = 1; b <= kBlocks; ++b)
            exec(db,
                 QStringLiteral("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BLOCKTYPE) VALUES (?, ?, "
                                "'QUESTION', 0)"),
                 {kSheet, b});
        // Half the blocks translate their marks; block 1 has a title.
        int id = 0;
        // Blocks 1, 3, ... 99 get five rows each, 250 in all. CRIT4 holds the mark and CRIT5 its
        // translation, so mark B of block 3 becomes B3. The doubled mark AB has no row here, and
        // neither has an even block.
        for (int b = 1; b <= kBlocks; b += 2)
            for (const char* mark : {"A", "B", "C", "D", "LEN0"})
                exec(db,
                     QStringLiteral(
                         "INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5, CRIT2, CRIT3) "
                         "VALUES (?, 611, ?, ?, ?, ?, ?, 0, 0)"),
                     {++id, kSheet, QString::number(b), b == 1 ? QStringLiteral("FIRST") : QString(),
                      QString::fromLatin1(mark), QStringLiteral("%1%2").arg(QLatin1String(mark)).arg(b)});
        db.commitTransaction();

        // The file name carries the sheet number, here OMRVALUE_1000001.mdb.
        values =
            Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_%1.mdb").arg(kSheet), nullptr, true);
        must(values.isOpen(), "value database");
        exec(values, QStringLiteral("PRAGMA synchronous=OFF"));
        exec(values,
             QStringLiteral(
                 "CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                 "STN INTEGER, STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, "
                 "C3S TEXT, FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
        values.beginTransaction();
        // Prepared once and executed 1,010,000 times, so the SQL is parsed a single time; only the
        // bound values change between rows.
        QSqlQuery insert(values.database());
        must(insert.prepare(
                 QStringLiteral("INSERT INTO TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,FILENM,READTIME,BLKNM,"
                                "READVAL,SHEETREADID) VALUES (?,?,?,0,'0',0,?,'2026-12-14 08:00:00',?,?,?)")),
             "prepare");
        qint64 row = 0;
        for (int f = 0; f < kForms; ++f) {
            const QString form = QString::number(100000 + f);
            const QString file = QStringLiteral("/scans/batch/IMG%1.jpg").arg(f);
            for (int b = 0; b <= kBlocks; ++b) {
                // The positions count the question marks, not the columns: STN, STS, C1N and
                // READTIME are literals, which makes BLKNM position 4 although it is the ninth
                // column listed.
                insert.bindValue(0, ++row);
                insert.bindValue(1, kSheet);
                insert.bindValue(2, form);
                insert.bindValue(3, file);
                insert.bindValue(4, b == 0 ? QStringLiteral("Info") : QString::number(b));
                // Block 0 is the Info row and repeats the form number as its value: form 0 stores
                // 100000 both there and in FRMID.
                insert.bindValue(5, b == 0 ? form : markOf(f, b));
                insert.bindValue(6, f + 1);
                must(insert.exec(), "insert");
            }
        }
        values.commitTransaction();
    }
};

void BM_WideTableFromSqlite(benchmark::State& state)
{
    // Static, so the million rows are inserted once, however often the library enters this
    // function.
    static Files files;
    OpenedValueStore store;
    store.db = files.values;
    ShowRequest request;
    request.sheetId = kSheet;
    request.dataFolder = files.folder();
    NoProgress progress;
    must(static_cast<bool>(showSheetData(files.db, store, request, progress)),
         "first show"); // makes the output rows
    double wallSeconds = 0;
    int rows = 0;
    for (auto _ : state) {
        // Only the call itself lies between the two clock readings; the checks after it stay out
        // of wallSeconds, though not out of the library's own time.
        const auto start = std::chrono::steady_clock::now();
        auto shown = showSheetData(files.db, store, request, progress);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        must(static_cast<bool>(shown), shown ? "" : qPrintable(shown.error().description));
        rows = shown->table.recordCount();
        // A show that dropped forms or values would look fast, so each pass must return 10,000
        // rows made from 1,010,000 values.
        must(rows == kForms && shown->valueRows == kForms * (kBlocks + 1), "one row per form");
    }
    // kAvgIterations divides the sum by the number of passes, giving the seconds of one show.
    state.counters["wall_seconds"] = benchmark::Counter(wallSeconds, benchmark::Counter::kAvgIterations);
    // The count is for one pass; the library multiplies it by the passes and divides by the
    // measured time. A show of 2 s would report 505,000 rows per second.
    state.counters["value_rows_per_second"] =
        benchmark::Counter(double(kForms) * (kBlocks + 1), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// UseRealTime bases the rate on elapsed time instead of processor time, so waits for the disk
// count too.
BENCHMARK(BM_WideTableFromSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
