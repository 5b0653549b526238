// How light a pencil mark the reader still finds: folders of generated
// 300-dpi answer sheets (100 questions of 5 options, off-white paper with
// grain, turned and shifted a little, grey JPEG at quality 75), one folder per
// band of mark darkness, read as the batch reads them (working resolution,
// black and white with the grey copy kept). Every blank question carries an
// erasure of darkness 0.12. Prints, per band, the share of marks missed and
// the erasures read as marks; the timing is the whole read of a folder.

#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kSheets = 10;
constexpr int kQuestions = 100;
constexpr double kErasureInk = 0.12;

struct InkBand
{
    double lowest, highest; // darkness: 0 paper .. 1 black
};

const InkBand kBands[] = {{0.20, 0.25}, {0.25, 0.30}, {0.30, 0.35}, {0.45, 0.60}};

// The grey a mark of darkness `ink` leaves on white paper; the drawing makes
// it relative to the sheet's own paper.
int greyOfInk(double ink)
{
    return int(std::lround(255.0 * (1.0 - ink)));
}

struct BandFolder
{
    QTemporaryDir dir;
    QStringList files;
    std::vector<std::vector<int>> answers; // per sheet, per question: 0 blank (erased), 1..5
    int identifierMarks = 0;
};

struct BandTally
{
    long marks = 0, missed = 0, erasures = 0, erasuresRead = 0, unreadSheets = 0;
};

const TestLayout& layout()
{
    static const TestLayout l = answerSheetLayout(kQuestions);
    return l;
}

void drawBand(BandFolder& folder, const InkBand& band, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ink(band.lowest, band.highest);
    for (int i = 0; i < kSheets; ++i) {
        SheetDrawing d;
        d.layout = layout();
        d.dpi = 300;
        d.scan.rotationDeg = (int(rng() % 21) - 10) / 10.0;
        d.scan.shiftXmm = (int(rng() % 31) - 15) / 10.0;
        d.scan.shiftYmm = (int(rng() % 31) - 15) / 10.0;
        d.scan.background = 235 + int(rng() % 21);
        d.scan.noiseSigma = 8;
        d.scan.seed = seed * 100 + unsigned(i);
        std::vector<int> answers(kQuestions + 1, 0);
        for (int q = 1; q <= kQuestions; ++q) {
            const int a = int(rng() % 6); // 0: left blank after an erasure
            answers[q] = a;
            if (a > 0)
                d.marks.push_back({q, a, 1, greyOfInk(ink(rng)), 1.0});
            else
                d.marks.push_back({q, int(rng() % 5) + 1, 1, greyOfInk(kErasureInk), 1.0});
        }
        for (int c = 1; c <= 8; ++c)
            d.marks.push_back({201, c, int(rng() % 10) + 1, greyOfInk(ink(rng)), 1.0});
        d.marks.push_back({202, 1, 1, greyOfInk(ink(rng)), 1.0});
        d.marks.push_back({202, 2, 7, greyOfInk(ink(rng)), 1.0});
        const QString file = folder.dir.filePath(QStringLiteral("sheet%1.jpg").arg(i));
        JpegSaveOptions o;
        o.quality = 75;
        o.dpi = 300;
        if (!saveJpeg(drawSheet(d), file, o).ok()) std::abort();
        folder.files << file;
        folder.answers.push_back(std::move(answers));
    }
}

std::vector<BandFolder>& folders()
{
    static std::vector<BandFolder> all = [] {
        std::vector<BandFolder> f(std::size(kBands));
        for (size_t b = 0; b < f.size(); ++b)
            drawBand(f[b], kBands[b], unsigned(b + 1));
        return f;
    }();
    return all;
}

std::vector<BandTally> g_tallies(std::size(kBands));

void BM_ReadBand(benchmark::State& state)
{
    const size_t band = size_t(state.range(0));
    BandFolder& folder = folders()[band];
    TemplateSource src;
    src.sheets = {layout().sheet};
    src.blocks = layout().blocks;
    const ReadingTemplate tmpl = *buildReadingTemplate(src);
    const std::vector<TemplateRow> rows = tmpl.rowsOfPage(layout().sheet.sheetId);
    ReadingSettings settings; // as shipped: threshold 30, no probable band
    settings.maximumSkew = 40;
    SheetReadRequest req;
    req.settings = &settings;
    req.page = pageFieldsFor(settings, tmpl.pages[0]);
    req.mode = ReadMode::Auto;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    SheetLoadOptions load;
    load.workingDpi = int(settings.dpi);
    load.threshold = settings.blackWhiteThreshold;
    load.keepGreyCopy = true; // as the batch loads a sheet
    BandTally tally;
    for (auto _ : state) {
        tally = {};
        for (int i = 0; i < folder.files.size(); ++i) {
            auto sheet = loadSheetImage(folder.files[i], load);
            if (!sheet) {
                state.SkipWithError("load failed");
                return;
            }
            req.fileName = folder.files[i];
            req.grey = &sheet->greyCopy;
            const SheetReadResult res = reader.readSheet(sheet->raster, rows, req);
            const std::vector<int>& answers = folder.answers[size_t(i)];
            if (res.issueCode != 0) ++tally.unreadSheets;
            for (int q = 1; q <= kQuestions; ++q) {
                QString read;
                for (const BlockValue& v : res.values)
                    if (v.blockId == QString::number(q)) read = v.value;
                if (answers[size_t(q)] > 0) {
                    ++tally.marks;
                    if (read != QChar(QLatin1Char(char('A' + answers[size_t(q)] - 1)))) ++tally.missed;
                } else {
                    ++tally.erasures;
                    if (!read.isEmpty()) ++tally.erasuresRead;
                }
            }
        }
    }
    g_tallies[band] = tally;
    state.counters["missed %"] = tally.marks ? 100.0 * double(tally.missed) / double(tally.marks) : 0;
    state.counters["erasures read"] = double(tally.erasuresRead);
}

} // namespace

BENCHMARK(BM_ReadBand)
    ->DenseRange(0, int(std::size(kBands)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    folders(); // draw every folder before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-11s %7s %8s %9s %9s %8s\n", "ink band", "marks", "missed", "missed %", "erasures",
                "read");
    for (size_t b = 0; b < std::size(kBands); ++b) {
        const BandTally& t = g_tallies[b];
        std::printf("%.2f-%.2f  %7ld %8ld %8.1f%% %9ld %8ld%s\n", kBands[b].lowest, kBands[b].highest,
                    t.marks, t.missed, t.marks ? 100.0 * double(t.missed) / double(t.marks) : 0.0, t.erasures,
                    t.erasuresRead, t.unreadSheets ? "  (sheets set aside)" : "");
    }
    return 0;
}
