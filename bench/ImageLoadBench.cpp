// Time to bring one scanned 300-dpi A4 sheet into the reader: bare decoding
// by FreeImage, and the whole load (decode, rescale to the working
// resolution, threshold into the sheet raster) at 300, 200 and 100 dpi, for
// a grey JPEG and a CCITT G4 TIFF.
#include "SheetImageFixtures.h"

#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"
#include "platform/image/Picture.h"
#include "platform/image/RasterConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace vendrel;

namespace {

// Empty while the benchmarks are registered, which happens before main; main fills in the paths
// before it runs them.
bench::SheetFixtureFiles fixtures;

void BM_DecodeJpeg(benchmark::State& state)
{
    // The picture is released at the end of each pass, so freeing its memory is part of the time.
    for (auto _ : state) {
        const Result<Picture> picture = Picture::load(fixtures.jpeg);
        benchmark::DoNotOptimize(picture.ok());
    }
    state.SetLabel("FreeImage decode, grey JPEG q85, ms per sheet");
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeG4(benchmark::State& state)
{
    for (auto _ : state) {
        const Result<Picture> picture = Picture::load(fixtures.g4Tiff);
        benchmark::DoNotOptimize(picture.ok());
    }
    state.SetLabel("FreeImage decode, CCITT G4 TIFF, ms per sheet");
}
BENCHMARK(BM_DecodeG4)->Unit(benchmark::kMillisecond);

// Rescale and threshold alone, from the decoded 300-dpi grey sheet.
void BM_RescaleToRaster(benchmark::State& state)
{
    // Drawn once outside the loop, so neither drawing nor decoding enters the figure.
    const GreyImage sheet = bench::drawSyntheticSheet(300);
    const int working = int(state.range(0));
    const int width = scaledLength(sheet.width, 300, working),
              height = scaledLength(sheet.height, 300, working);
    for (auto _ : state) {
        // The factor is source pixels per working pixel: 1 at 300 dpi, 1.5 at 200 and 3 at 100. It
        // is written 300.0 because integer division would turn the 1.5 into 1.
        SheetRaster raster =
            rescaleToRaster(viewOf(sheet), RescaleTarget{width, height, 300.0 / working}, 128);
        benchmark::DoNotOptimize(raster.row(0));
    }
    state.SetLabel(
        QStringLiteral("300-dpi grey to SheetRaster at %1 dpi, ms per sheet").arg(working).toStdString());
}
// Each Arg is a separate run and reaches the function as state.range(0), the working resolution.
BENCHMARK(BM_RescaleToRaster)->Arg(300)->Arg(200)->Arg(100)->Unit(benchmark::kMillisecond);

// Shared body of the two load benchmarks. The file is opened and decoded anew in each pass, so the
// difference from the decode benchmarks is the cost of rescaling and thresholding.
void loadSheet(benchmark::State& state, const QString& path, const char* what)
{
    SheetLoadOptions options;
    options.workingDpi = int(state.range(0));
    for (auto _ : state) {
        Result<LoadedSheet> sheet = loadSheetImage(path, options);
        if (!sheet) {
            // SkipWithError only marks the run as failed; the break is needed to leave the loop
            // before the missing sheet is used.
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(sheet->raster.row(0));
    }
    state.SetLabel(QStringLiteral("%1 to SheetRaster at %2 dpi, ms per sheet")
                       .arg(QLatin1String(what))
                       .arg(options.workingDpi)
                       .toStdString());
}

void BM_LoadSheetJpeg(benchmark::State& state)
{
    loadSheet(state, fixtures.jpeg, "grey JPEG");
}
BENCHMARK(BM_LoadSheetJpeg)->Arg(300)->Arg(200)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_LoadSheetG4(benchmark::State& state)
{
    loadSheet(state, fixtures.g4Tiff, "G4 TIFF");
}
BENCHMARK(BM_LoadSheetG4)->Arg(300)->Arg(200)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installImageMessageHandlers();
    // As the program does at start-up; VENDREL_BENCH_DEFAULT_MALLOC=1 measures
    // without it.
    if (!qEnvironmentVariableIsSet("VENDREL_BENCH_DEFAULT_MALLOC") && !keepFreedMemoryForReuse())
        std::fprintf(stderr, "the C library did not take the memory settings\n");
    // Deletes the fixture files when main returns, so it has to outlive RunSpecifiedBenchmarks.
    QTemporaryDir folder;
    Result<bench::SheetFixtureFiles> files = bench::writeSheetFixtures(folder.path());
    if (!files) {
        std::fprintf(stderr, "cannot write the fixture sheets: %s\n", qPrintable(files.error().description));
        return EXIT_FAILURE;
    }
    // Must come before the benchmarks run, since they read the paths from this global.
    fixtures = *files;
    std::printf("fixtures: %s (%lld bytes), %s (%lld bytes)\n", qPrintable(fixtures.jpeg),
                QFileInfo(fixtures.jpeg).size(), qPrintable(fixtures.g4Tiff),
                QFileInfo(fixtures.g4Tiff).size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
