// Reading speed of a folder of generated 300-dpi A4 answer sheets (200
// questions of 5 options and two identifier blocks), once as grey JPEG
// (quality 85) and once as CCITT G4 TIFF. For each format the same run
// measures the bare decode of the files and the whole read (decode at the
// working resolution, threshold, index marks, skew and every block), and
// prints milliseconds per sheet and the ratio of the two.

#include "SheetGenerator.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "recognition/SheetReader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kSheets = 10;
constexpr int kQuestions = 200;
// The working resolution (setting 47): 100 as shipped, or VENDREL_BENCH_DPI.
const int kWorkingDpi = qEnvironmentVariableIntValue("VENDREL_BENCH_DPI") > 0
                            ? qEnvironmentVariableIntValue("VENDREL_BENCH_DPI")
                            : 100;

struct Folder
{
    QTemporaryDir dir;
    QStringList jpegs, tiffs;
    TestLayout layout = answerSheetLayout(kQuestions);
    ReadingTemplate tmpl;

    Folder()
    {
        TemplateSource src;
        src.sheets = {layout.sheet};
        src.blocks = layout.blocks;
        tmpl = *buildReadingTemplate(src);
        std::mt19937 rng(2026);
        for (int i = 0; i < kSheets; ++i) {
            SheetDrawing d;
            d.layout = layout;
            d.dpi = 300;
            d.scan.rotationDeg = (i % 3 - 1) * 0.8;
            d.scan.shiftXmm = i % 4 - 1.5;
            d.scan.background = 235;
            d.scan.noiseSigma = 6;
            d.scan.seed = unsigned(i + 1);
            for (int q = 1; q <= kQuestions; ++q)
                d.marks.push_back({q, int(rng() % 5) + 1, 1, 30, 1.0});
            for (int c = 1; c <= 8; ++c)
                d.marks.push_back({201, c, int(rng() % 10) + 1, 30, 1.0});
            d.marks.push_back({202, 1, 1, 30, 1.0});
            d.marks.push_back({202, 2, 7, 30, 1.0});
            const GreyImage grey = drawSheet(d);
            const QString jpeg = dir.filePath(QStringLiteral("sheet%1.jpg").arg(i));
            const QString tiff = dir.filePath(QStringLiteral("sheet%1.tif").arg(i));
            JpegSaveOptions o;
            o.quality = 85;
            o.dpi = 300;
            if (!saveJpeg(grey, jpeg, o).ok() || !saveG4Tiff(thresholdImage(grey), tiff).ok()) std::abort();
            jpegs << jpeg;
            tiffs << tiff;
        }
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

std::map<std::string, double> g_msPerSheet;

void record(const std::string& name, double seconds, int sheets) // ms per sheet under `name`
{
    g_msPerSheet[name] = seconds * 1000.0 / sheets;
}

// The bare decode of a file by FreeImage, as fast as it goes (a JPEG
// straight to grey), into a bitmap at the file's own resolution.
void decodeFiles(benchmark::State& state, const QStringList& files, const char* name)
{
    const bool jpeg = files.value(0).endsWith(QLatin1String(".jpg"));
    int sheets = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (const QString& f : files) {
            const QByteArray path = QFile::encodeName(f);
            const auto t0 = std::chrono::steady_clock::now();
            FreeImageBitmap bitmap(jpeg ? FreeImage_Load(FIF_JPEG, path.constData(), JPEG_GREYSCALE)
                                        : FreeImage_Load(FIF_TIFF, path.constData(), 0));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!bitmap.get()) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(bitmap.get());
            ++sheets;
        }
    }
    record(name, seconds, sheets);
    state.counters["ms/sheet"] = seconds * 1000.0 / sheets;
}

void readFiles(benchmark::State& state, const QStringList& files, const char* name)
{
    Folder& f = folder();
    ReadingSettings settings;
    settings.dpi = kWorkingDpi;
    settings.maximumSkew = 40;
    SheetReadRequest req;
    req.settings = &settings;
    req.page = pageFieldsFor(settings, f.tmpl.pages[0]);
    req.mode = ReadMode::Auto;
    const std::vector<TemplateRow> rows = f.tmpl.rowsOfPage(f.layout.sheet.sheetId);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    SheetLoadOptions load;
    load.workingDpi = kWorkingDpi;
    load.threshold = settings.blackWhiteThreshold;
    int sheets = 0, unread = 0;
    double seconds = 0, engineSeconds = 0;
    for (auto _ : state) {
        for (const QString& file : files) {
            const auto t0 = std::chrono::steady_clock::now();
            auto sheet = loadSheetImage(file, load);
            if (!sheet) {
                state.SkipWithError("load failed");
                break;
            }
            req.fileName = file;
            const auto t1 = std::chrono::steady_clock::now();
            const SheetReadResult res = reader.readSheet(sheet->raster, rows, req);
            const auto t2 = std::chrono::steady_clock::now();
            seconds += std::chrono::duration<double>(t2 - t0).count();
            engineSeconds += std::chrono::duration<double>(t2 - t1).count();
            if (res.issueCode != 0) {
                ++unread;
                std::fprintf(stderr, "%s: %d %s\n", qPrintable(file), res.issueCode,
                             qPrintable(res.issueText));
            }
            ++sheets;
        }
    }
    record(name, seconds, sheets);
    record(std::string(name).replace(std::string(name).find("read"), 4, "engine"), engineSeconds, sheets);
    state.counters["ms/sheet"] = seconds * 1000.0 / sheets;
    state.counters["unread"] = unread;
}

// The image layer alone: decode, rescale to the working resolution, threshold.
void loadFiles(benchmark::State& state, const QStringList& files, const char* name)
{
    SheetLoadOptions load;
    load.workingDpi = kWorkingDpi;
    int sheets = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (const QString& file : files) {
            const auto t0 = std::chrono::steady_clock::now();
            auto sheet = loadSheetImage(file, load);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!sheet) state.SkipWithError("load failed");
            benchmark::DoNotOptimize(sheet);
            ++sheets;
        }
    }
    record(name, seconds, sheets);
    state.counters["ms/sheet"] = seconds * 1000.0 / sheets;
}

void BM_LoadJpeg(benchmark::State& s)
{
    loadFiles(s, folder().jpegs, "jpeg load");
}
void BM_LoadG4Tiff(benchmark::State& s)
{
    loadFiles(s, folder().tiffs, "g4 load");
}
void BM_DecodeJpeg(benchmark::State& s)
{
    decodeFiles(s, folder().jpegs, "jpeg decode");
}
void BM_ReadJpeg(benchmark::State& s)
{
    readFiles(s, folder().jpegs, "jpeg read");
}
void BM_DecodeG4Tiff(benchmark::State& s)
{
    decodeFiles(s, folder().tiffs, "g4 decode");
}
void BM_ReadG4Tiff(benchmark::State& s)
{
    readFiles(s, folder().tiffs, "g4 read");
}

} // namespace

BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeG4Tiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadG4Tiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadG4Tiff)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // As the program does at start-up: a sheet's buffers are reused, not
    // handed back to the system and faulted in again for the next sheet.
    if (!qEnvironmentVariableIsSet("VENDREL_BENCH_DEFAULT_MALLOC")) vendrel::keepFreedMemoryForReuse();
    folder(); // draw the sheets before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nworking resolution %d dpi\n%-14s %10s\n", kWorkingDpi, "", "ms/sheet");
    for (const auto& [name, ms] : g_msPerSheet)
        std::printf("%-14s %10.2f\n", name.c_str(), ms);
    for (const char* kind : {"jpeg", "g4"}) {
        const auto d = g_msPerSheet.find(std::string(kind) + " decode");
        const auto r = g_msPerSheet.find(std::string(kind) + " read");
        if (d != g_msPerSheet.end() && r != g_msPerSheet.end() && d->second > 0)
            std::printf("%-14s %10.2f x decode\n", (std::string(kind) + " ratio").c_str(),
                        r->second / d->second);
    }
    return 0;
}
