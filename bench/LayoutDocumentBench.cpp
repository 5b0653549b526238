// Loading and saving a large layout on SQLite: 300 blocks holding 20,000
// bubbles, with its page picture (GIF) and SVG text written by every save;
// the SVG text alone for growing bubble counts, which should take time in
// proportion to the bubbles; and the designer window offscreen on a layout
// of 200 questions (1,000 bubbles): OPEN until the canvas is painted, one
// step of a drag, and the drop.
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "designer/LayoutPictures.h"
#include "designer/LayoutStore.h"
#include "designer/LayoutSvgExport.h"
#include "designer/ui/CanvasItems.h"
#include "designer/ui/DesignerWindow.h"
#include "designer/ui/MessageBoxLayoutOperator.h"
#include "designer/ui/SheetCanvasView.h"
#include "layout/export/LayoutSvgWriter.h"
#include "platform/db/Connection.h"
#include "schema/BaseSchema.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
    // The large layout packs its blocks more tightly than a reader allows;
    // the save is measured as the operator who accepted that runs it.
    o.overlapsAccepted = true;
    return o;
}

// The saves here are quiet: the operator hears only of a failure or of misplaced index marks.
MessageBoxLayoutOperator messageBoxOperator;

void BM_SaveLayout(benchmark::State& state)
{
    BenchDatabase data;
    LayoutDocument doc = largeLayout(300, 20000);
    for (auto _ : state)
        must(saveLayout(data.db, doc, messageBoxOperator, quietSave()).outcome == SaveOutcome::Saved, "save");
    state.SetLabel("300 blocks, 20,000 bubbles: rows, GIF page and SVG in one transaction");
}
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMillisecond);

void BM_LoadLayout(benchmark::State& state)
{
    BenchDatabase data;
    LayoutDocument doc = largeLayout(300, 20000);
    must(saveLayout(data.db, doc, messageBoxOperator, quietSave()).outcome == SaveOutcome::Saved, "save");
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
        const QString svg = layoutSvgText(doc, {}).text;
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

// The operator's answers in the window benches: the default button, the
// text on standard error (nothing is expected to be asked).
class DefaultAnswers : public MessagePresenter
{
public:
    MessageAnswer present(const MessageRequest& request) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

// A stored layout of 200 question blocks of 5 bubbles (4 across, 50 down)
// and a FORM ID block, opened in the designer window as the operator opens it.
struct DesignerBench
{
    BenchDatabase data;
    DefaultAnswers answers;
    std::unique_ptr<DesignerWindow> window;
    qint64 sheetId = 0;

    DesignerBench()
    {
        setMessagePresenter(&answers);
        runState().dataConnection = data.db;
        runState().GDATAPATH = data.dir.path() + QLatin1Char('/');
        runState().install.siteCode = QStringLiteral("1234");
        LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
        doc.geometry.title = QStringLiteral("Two hundred questions");
        const SheetGeometry& g = doc.geometry;
        doc.blocks.push_back(
            {1, QStringLiteral("FORM ID"), 1, 0, 10, 7, g.marginLeft + 29 * 60.0, g.marginTop + 60.0});
        for (int q = 0; q < 200; ++q)
            doc.blocks.push_back({q + 2, QStringLiteral("QUESTION"), 0, 0, 1, 5,
                                  g.marginLeft + 60.0 + (q / 50) * 7 * 60.0,
                                  g.marginTop + (q % 50 + 2) * 60.0});
        must(saveLayout(data.db, doc, messageBoxOperator, quietSave()).outcome == SaveOutcome::Saved, "save");
        sheetId = doc.geometry.sheetId;
        window = std::make_unique<DesignerWindow>();
        window->resize(1280, 860);
        window->show();
        QApplication::processEvents();
        open();
        must(window->document().blocks.size() == 201, "opened");
    }
    ~DesignerBench()
    {
        window.reset();
        runState().dataConnection = Connection();
        setMessagePresenter(nullptr);
    }
    // OPEN of the layout chosen in the list, until the canvas is painted.
    void open()
    {
        auto* list = window->findChild<QComboBox*>(QStringLiteral("cmbLoadSheet"));
        list->setCurrentIndex(list->findData(sheetId));
        window->findChild<QPushButton*>(QStringLiteral("cmdLoad"))->click();
        QApplication::processEvents();
        window->canvas()->viewport()->repaint();
    }
    void mouse(QEvent::Type type, const QPointF& scenePos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        SheetCanvasView* view = window->canvas();
        const QPoint local = view->mapFromScene(scenePos);
        QMouseEvent event(type, QPointF(local), QPointF(view->viewport()->mapToGlobal(local)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    QPointF blockCentre(int position) const
    {
        return window->canvas()
            ->elementItem({CanvasElementKind::Block, position})
            ->sceneBoundingRect()
            .center();
    }
};

void BM_DesignerOpen(benchmark::State& state)
{
    DesignerBench bench;
    for (auto _ : state)
        bench.open();
    state.SetLabel("200 questions, 1,070 bubbles: load, canvas built and painted");
}
BENCHMARK(BM_DesignerOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DesignerDragStep(benchmark::State& state)
{
    DesignerBench bench;
    const QPointF from = bench.blockCentre(100);
    bench.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over a few cells, each step painted.
        const QPointF to = from + QPointF(37.0 * (step % 16), 23.0 * (step % 8));
        bench.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
        bench.window->canvas()->viewport()->repaint();
        ++step;
    }
    bench.mouse(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    state.SetLabel("one mouse move of a block, painted");
}
BENCHMARK(BM_DesignerDragStep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DesignerDrop(benchmark::State& state)
{
    DesignerBench bench;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QPointF from = bench.blockCentre(100);
        const QPointF to = from + QPointF(round++ % 2 ? -288 : 288, 0);
        bench.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        bench.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        state.ResumeTiming();
        bench.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        bench.window->canvas()->viewport()->repaint();
    }
    state.SetLabel("the release of a dragged block until the canvas has settled");
}
BENCHMARK(BM_DesignerDrop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window remembers the last layout in the user's settings: not the real user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
