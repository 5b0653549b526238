// Opening the designer's gallery on 300 stored layouts (SQLite): the rows
// with their page pictures, the tiles shown with their captions and the
// first slice of pictures (what the operator sees at once), and every
// picture decoded (the rest, which follows between window events).
#include "designer/LayoutGallery.h"
#include "designer/LayoutPictures.h"
#include "designer/ui/LayoutGalleryView.h"
#include "platform/db/Connection.h"
#include "schema/BaseSchema.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace vendrel;

namespace {

constexpr int kLayouts = 300;
constexpr int kSiteCode = 1234;

void must(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench set-up failed: %s\n", what);
        std::exit(1);
    }
}

// A data database holding 300 layouts of the site, each with the page
// picture of a layout of 40 question blocks and an identifier block.
struct GalleryDatabase
{
    QTemporaryDir dir;
    Connection db;
    GalleryDatabase()
    {
        const QString file = dir.path() + QStringLiteral("/DBOMR12.mdb");
        must(schema::createUpgradedDataDatabase(file).ok(), "data database");
        db = Connection::openSqlite(file, nullptr, false);
        must(db.isOpen(), "open");
        LayoutDocument page = newLayoutDocument(*pagePreset(0), 100, 100);
        page.blocks.push_back({1, QStringLiteral("FORM ID"), 1, 0, 10, 8, 160, 160});
        for (int i = 0; i < 40; ++i)
            page.blocks.push_back({i + 2, QStringLiteral("QUESTION"), 0, 0, 1, 5, 160 + (i % 4) * 420.0,
                                   900 + (i / 4) * 120.0});
        const auto gif = encodeGif(drawLayoutThumbnail(page));
        must(gif.ok(), "page picture");
        QSqlQuery q(db.database());
        must(q.exec(QStringLiteral("DELETE FROM T600SHEET")), "clear");
        must(q.prepare(
                 QStringLiteral("INSERT INTO T600SHEET(SHEETID,SHEETNM,BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,"
                                "BXDISTV,MAXBLOCK,SHEETTYPE,SHEETDPI,SHTIMG1) VALUES(?,?,70,70,37,54,60,60,"
                                "41,1,'10,10,10,10;7,7;1',?)")),
             "prepare");
        for (int i = 1; i <= kLayouts; ++i) {
            q.addBindValue(qint64(kSiteCode) * 1000 + i);
            q.addBindValue(QStringLiteral("Layout %1").arg(i));
            q.addBindValue(*gif);
            must(q.exec(), "insert");
        }
    }
};

GalleryDatabase& gallery()
{
    static GalleryDatabase data;
    return data;
}

void BM_GalleryRows(benchmark::State& state)
{
    for (auto _ : state) {
        auto rows = loadGalleryEntries(gallery().db, kSiteCode);
        must(rows.ok() && rows->size() == size_t(kLayouts), "rows");
        benchmark::DoNotOptimize(rows->data());
    }
    state.SetLabel("300 layouts with their page pictures");
}
BENCHMARK(BM_GalleryRows)->Unit(benchmark::kMillisecond);

void BM_DecodeOnePicture(benchmark::State& state)
{
    const auto rows = loadGalleryEntries(gallery().db, kSiteCode);
    must(rows.ok(), "rows");
    for (auto _ : state)
        must(!decodeThumbnail(rows->front().thumbnail).isNull(), "decode");
    state.SetLabel("GIF page picture to a quarter-size tile");
}
BENCHMARK(BM_DecodeOnePicture)->Unit(benchmark::kMillisecond);

// Opens the gallery on the 300 layouts as the window does. firstSlice: what
// the operator sees at once (every tile with its caption, and the pictures
// of the first slice of the event loop), the rest decoded untimed;
// otherwise every picture is decoded within the time.
void openGallery(benchmark::State& state, bool firstSlice)
{
    LayoutGalleryView view;
    view.resize(1280, 800);
    view.show();
    for (auto _ : state) {
        auto rows = loadGalleryEntries(gallery().db, kSiteCode);
        must(rows.ok(), "rows");
        view.showEntries(std::move(*rows));
        if (firstSlice) {
            QApplication::processEvents();
            state.PauseTiming();
        }
        view.finishDecoding();
        if (firstSlice) state.ResumeTiming();
    }
    state.SetLabel(firstSlice ? "rows, 300 captioned tiles, first pictures"
                              : "rows, 300 tiles and every picture decoded");
}
BENCHMARK_CAPTURE(openGallery, FirstTiles, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openGallery, AllPictures, false)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
