// Loading and saving a large layout on SQLite: 300 blocks holding 20,000
// bubbles, with its page picture (GIF) and SVG text written by every save;
// and the SVG text alone for growing bubble counts, which should take time
// in proportion to the bubbles.
#include "designer/LayoutPictures.h"
#include "designer/LayoutStore.h"
#include "designer/LayoutSvgExport.h"
#include "layout/export/LayoutSvgWriter.h"
#include "platform/db/Connection.h"
#include "schema/BaseSchema.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace vendrel;

namespace {

void must(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench set-up failed: %s\n", what);
        std::exit(1);
    }
}

// Blocks of 5 x 16 bubbles until the bubbles are used up, then OCR boxes up
// to the block count; blocks are laid in rows over the grid.
LayoutDocument largeLayout(int blocks, int bubbles)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    doc.geometry.title = QStringLiteral("Bench");
    int left = bubbles;
    for (int i = 1; i <= blocks; ++i) {
        DesignBlock b;
        b.index = i;
        const int column = (i - 1) % 6, row = ((i - 1) / 6) % 3;
        b.left = 100 + column * 6 * 60.0;
        b.top = 100 + row * 17 * 60.0;
        if (left > 0) {
            b.title = QStringLiteral("QUESTION");
            b.blockType = 0;
            b.columns = 5;
            b.rows = std::min(16, (left + 4) / 5);
            left -= b.columns * b.rows;
        } else {
            b.title = QStringLiteral("FIELD%1").arg(i);
            b.blockType = 4;
            b.columns = 300;
            b.rows = 60;
        }
        doc.blocks.push_back(b);
    }
    return doc;
}

struct BenchDatabase
{
    QTemporaryDir dir;
    Connection db;
    BenchDatabase()
    {
        const QString file = dir.path() + QStringLiteral("/DBOMR12.mdb");
        must(schema::createUpgradedDataDatabase(file).ok(), "data database");
        db = Connection::openSqlite(file, nullptr, false);
        must(db.isOpen(), "open");
    }
};

LayoutSaveOptions quietSave()
{
    LayoutSaveOptions o;
    o.siteCode = 1234;
    o.quiet = true;
    return o;
}

void BM_SaveLayout(benchmark::State& state)
{
    BenchDatabase data;
    LayoutDocument doc = largeLayout(300, 20000);
    for (auto _ : state)
        must(saveLayout(data.db, doc, quietSave()).outcome == SaveOutcome::Saved, "save");
    state.SetLabel("300 blocks, 20,000 bubbles: rows, GIF page and SVG in one transaction");
}
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMillisecond);

void BM_LoadLayout(benchmark::State& state)
{
    BenchDatabase data;
    LayoutDocument doc = largeLayout(300, 20000);
    must(saveLayout(data.db, doc, quietSave()).outcome == SaveOutcome::Saved, "save");
    for (auto _ : state) {
        auto loaded = loadLayout(data.db, doc.geometry.sheetId, 100, 100);
        must(loaded.ok() && loaded->blocks.size() == 300, "load");
        benchmark::DoNotOptimize(loaded->blocks.data());
    }
    state.SetLabel("300 blocks");
}
BENCHMARK(BM_LoadLayout)->Unit(benchmark::kMillisecond);

void BM_PagePicture(benchmark::State& state)
{
    const LayoutDocument doc = largeLayout(300, 20000);
    for (auto _ : state) {
        auto gif = encodeGif(drawLayoutThumbnail(doc));
        must(gif.ok(), "gif");
        benchmark::DoNotOptimize(gif->data());
    }
    state.SetLabel("drawn and encoded as GIF");
}
BENCHMARK(BM_PagePicture)->Unit(benchmark::kMillisecond);

void BM_SvgText(benchmark::State& state)
{
    const int bubbles = int(state.range(0));
    const LayoutDocument doc = largeLayout(bubbles / 80, bubbles);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString svg = layoutSvgText(doc, {});
        must(!svg.isEmpty(), "svg");
        size = svg.size();
    }
    state.SetComplexityN(bubbles);
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_SvgText)
    ->RangeMultiplier(2)
    ->Range(2500, 40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
