// Time to draw one answer sheet (index marks and 1000 bubbles) into a
// 300-dpi A4 image, as printing a batch of sheets does for every page.
#include "layout/BuiltInLayouts.h"
#include "layout/SheetCanvas.h"
#include "layout/SheetDrawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace vendrel;

namespace {

SheetGeometry a4Grid()
{
    SheetGeometry g;
    g.marginLeft = 120;
    g.marginTop = 120;
    g.gridColumns = 44; // 44 x 64 cells of 50 dots fill an A4 page at 300 dpi
    g.gridRows = 64;
    g.spacingX = 50;
    g.spacingY = 50;
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    return g;
}

void BM_DrawAnswerSheet(benchmark::State& state)
{
    SheetDrawing drawing(SheetUnits(15));
    drawing.setGeometry(a4Grid());
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811); // 300 dpi
    page.setDotsPerMeterY(11811);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter p(&page);
        PainterCanvas canvas(p);
        drawing.drawIndexMarks(canvas, {21, 21, false});
        // Four blocks of 50 questions with 5 options each.
        for (int block = 0; block < 4; ++block)
            drawing.drawBubbles(
                canvas,
                {50, 5, drawing.dotsToTwips(120 + 50 * (2 + 10 * block)), drawing.dotsToTwips(120 + 50 * 8)},
                0, nullptr);
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.SetLabel("one A4 sheet at 300 dpi");
}
BENCHMARK(BM_DrawAnswerSheet)->Unit(benchmark::kMillisecond);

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
