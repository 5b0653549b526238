// Reading speed of a folder of generated 300-dpi A4 answer sheets (200
// questions of 5 options and two identifier blocks), written four ways: as
// grey JPEG (quality 85) on paper with a scanner's grain, as grey JPEG of a
// quieter scanner, as colour JPEG of the sheet printed in magenta (a
// drop-out form scanned in colour) and as CCITT G4 TIFF. For each the same
// run measures the bare FreeImage decode of the files at full size, a JPEG's
// decode at an eighth of its size (the floor of any reduced decode), the
// load into the reader (decode at the working resolution, rescale,
// threshold) and the whole read (load, index marks, skew and every block),
// and prints the median milliseconds per sheet, on the clock and in the
// thread's own processor time (which other work on a busy machine does not
// inflate), and the read over the decode.

#include "PageDegradations.h"
#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/JpegDecoder.h"
#include "platform/image/Picture.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kSheets = 10;
constexpr int kQuestions = 200;
// The working resolution (setting 47): 100 as shipped, or VENDREL_BENCH_DPI.
const int kWorkingDpi = qEnvironmentVariableIntValue("VENDREL_BENCH_DPI") > 0
                            ? qEnvironmentVariableIntValue("VENDREL_BENCH_DPI")
                            : 100;

enum Kind
{
    GreyJpeg,   // paper grain of sigma 6
    QuietJpeg,  // paper grain of sigma 2
    ColourJpeg, // the print magenta, with letters in the bubbles
    G4Tiff,
};
constexpr const char* kKindNames[] = {"jpeg", "quiet jpeg", "colour jpeg", "g4"};

struct Folder
{
    QTemporaryDir dir;
    std::map<Kind, QStringList> files;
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
            auto path = [&](const char* stem, const char* suffix) {
                return dir.filePath(
                    QStringLiteral("%1%2.%3").arg(QLatin1String(stem)).arg(i).arg(QLatin1String(suffix)));
            };
            JpegSaveOptions o;
            o.quality = 85;
            o.dpi = 300;
            SheetDrawing quiet = d;
            quiet.scan.noiseSigma = 2;
            const QString jpeg = path("sheet", "jpg"), tiff = path("sheet", "tif");
            const QString quietJpeg = path("quiet", "jpg"), colourJpeg = path("colour", "jpg");
            if (!saveJpeg(grey, jpeg, o).ok() || !saveG4Tiff(thresholdImage(grey), tiff).ok() ||
                !saveJpeg(drawSheet(quiet), quietJpeg, o).ok() ||
                !saveColourJpeg(drawColourSheet(d, bubbleLetters(layout, 0), QColor(255, 0, 255)), colourJpeg,
                                300))
                std::abort();
            files[GreyJpeg] << jpeg;
            files[QuietJpeg] << quietJpeg;
            files[ColourJpeg] << colourJpeg;
            files[G4Tiff] << tiff;
        }
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Milliseconds of each sheet under a figure's name: on the clock and in
// the thread's processor time.
struct Samples
{
    std::vector<double> wall, cpu;
};
std::map<std::string, Samples> g_samples;

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times one step of a sheet.
class Stopwatch
{
public:
    Stopwatch() : m_wall(std::chrono::steady_clock::now()), m_cpu(threadSeconds()) {}
    void record(const std::string& name) const
    {
        Samples& s = g_samples[name];
        s.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_wall).count());
        s.cpu.push_back((threadSeconds() - m_cpu) * 1000.0);
    }

private:
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu;
};

std::string nameOf(Kind kind, const char* step)
{
    return std::string(kKindNames[kind]) + " " + step;
}

// The bare decode of a file by FreeImage at its full size, as a picture of
// its own depth: a grey JPEG to grey, a colour one to colour.
void decodeFiles(benchmark::State& state, Kind kind)
{
    const QStringList& files = folder().files[kind];
    for (auto _ : state)
        for (const QString& f : files) {
            const Stopwatch watch;
            const Result<Picture> picture = Picture::load(f);
            watch.record(nameOf(kind, "decode"));
            if (!picture) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(picture.ok());
        }
}

// What no reduced-scale decode can go below: libjpeg at 1/8 of the size,
// where the inverse DCT is all but gone and the entropy decoding of every
// coefficient is left.
void decodeEighth(benchmark::State& state, Kind kind)
{
    for (auto _ : state)
        for (const QString& f : folder().files[kind]) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
            const Stopwatch watch;
            const QByteArray bytes = file.readAll();
            JpegDecoder decoder(bytes);
            const bool colour = decoder.components() == 3;
            if (!decoder.start(8, colour ? JpegDecoder::Output::LumaAndDifferences
                                         : JpegDecoder::Output::Grey)) {
                state.SkipWithError("decode failed");
                break;
            }
            std::vector<std::uint8_t> row(std::size_t(decoder.width()) *
                                          std::size_t(decoder.bytesPerPixel()));
            for (int y = 0; y < decoder.height(); ++y)
                benchmark::DoNotOptimize(decoder.readRow(row.data()));
            watch.record(nameOf(kind, "decode 1/8"));
        }
}

SheetLoadOptions loadOptions()
{
    SheetLoadOptions load;
    load.workingDpi = kWorkingDpi;
    return load;
}

// The image layer alone: decode, rescale to the working resolution, threshold.
void loadFiles(benchmark::State& state, Kind kind)
{
    const SheetLoadOptions load = loadOptions();
    for (auto _ : state)
        for (const QString& file : folder().files[kind]) {
            const Stopwatch watch;
            auto sheet = loadSheetImage(file, load);
            watch.record(nameOf(kind, "load"));
            if (!sheet) state.SkipWithError("load failed");
            benchmark::DoNotOptimize(sheet);
        }
}

void readFiles(benchmark::State& state, Kind kind)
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
    SheetLoadOptions load = loadOptions();
    load.threshold = settings.blackWhiteThreshold;
    int unread = 0;
    for (auto _ : state) {
        for (const QString& file : f.files[kind]) {
            const Stopwatch watch;
            auto sheet = loadSheetImage(file, load);
            if (!sheet) {
                state.SkipWithError("load failed");
                break;
            }
            req.fileName = file;
            const Stopwatch engine;
            const SheetReadResult res = reader.readSheet(sheet->raster, rows, req);
            engine.record(nameOf(kind, "engine"));
            watch.record(nameOf(kind, "read"));
            if (res.issueCode != 0) {
                ++unread;
                std::fprintf(stderr, "%s: %d %s\n", qPrintable(file), res.issueCode,
                             qPrintable(res.issueText));
            }
        }
    }
    state.counters["unread"] = unread;
}

#define VENDREL_SHEET_BENCHMARKS(kind)                                                                       \
    BENCHMARK_CAPTURE(decodeFiles, kind, kind)->Unit(benchmark::kMillisecond)->Iterations(5);                \
    BENCHMARK_CAPTURE(decodeEighth, kind, kind)->Unit(benchmark::kMillisecond)->Iterations(5);               \
    BENCHMARK_CAPTURE(loadFiles, kind, kind)->Unit(benchmark::kMillisecond)->Iterations(5);                  \
    BENCHMARK_CAPTURE(readFiles, kind, kind)->Unit(benchmark::kMillisecond)->Iterations(5)

VENDREL_SHEET_BENCHMARKS(GreyJpeg);
VENDREL_SHEET_BENCHMARKS(QuietJpeg);
VENDREL_SHEET_BENCHMARKS(ColourJpeg);
BENCHMARK_CAPTURE(decodeFiles, G4Tiff, G4Tiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(loadFiles, G4Tiff, G4Tiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(readFiles, G4Tiff, G4Tiff)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // As the program does at start-up: a sheet's buffers are reused, not
    // handed back to the system and faulted in again for the next sheet.
    if (!qEnvironmentVariableIsSet("VENDREL_BENCH_DEFAULT_MALLOC")) vendrel::keepFreedMemoryForReuse();
    folder(); // draw the sheets before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nworking resolution %d dpi; medians of %d sheet runs, ms per sheet\n%-20s %8s %8s\n",
                kWorkingDpi, 5 * kSheets, "", "clock", "cpu");
    for (const auto& [name, s] : g_samples)
        std::printf("%-20s %8.2f %8.2f\n", name.c_str(), median(s.wall), median(s.cpu));
    for (int k = GreyJpeg; k <= G4Tiff; ++k) {
        const auto d = g_samples.find(nameOf(Kind(k), "decode"));
        const auto r = g_samples.find(nameOf(Kind(k), "read"));
        if (d == g_samples.end() || r == g_samples.end()) continue;
        const double dw = median(d->second.wall), dc = median(d->second.cpu);
        if (dw > 0 && dc > 0)
            std::printf("%-20s %8.2f %8.2f x decode\n", nameOf(Kind(k), "read/decode").c_str(),
                        median(r->second.wall) / dw, median(r->second.cpu) / dc);
    }
    return 0;
}
