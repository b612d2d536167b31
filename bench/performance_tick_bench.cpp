// Cost of the Performance tab's work on the user-interface thread: one tick
// of the panel, the per-tick system reads, and one paint of each graph.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <memory>
#include <vector>

#include "app/CKestrinApp.h"
#include "performance/CInfoBox.h"
#include "performance/CMemCompBox.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "performance/CWaveBox.h"
#include "performance/GraphHistory.h"
#include "platform/CpuIdentity.h"
#include "platform/CpuTimes.h"
#include "platform/MemoryStatus.h"

namespace kestrin {
namespace {

// One application and one built Performance view for every benchmark.
struct Fixture {
    Fixture() {
        app.m_settings.updateInterval = 1.0f;
        app.m_settings.showItemGraphs = 1;
        app.m_settings.showKernelTimes = 1;
        view.resize(1000, 700);
        view.InitView();
        view.show();
        QApplication::processEvents();
        CPerformanceBox& panel = *view.Panel();
        for (int i = 0; i < kHistorySlots; ++i)
            panel.Sample();  // full histories
    }
    CKestrinApp app;
    CPerformanceView view;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_ReadProcStat(benchmark::State& state) {
    platform::CpuTimesReader reader;
    std::vector<platform::ProcessorTimes> times(
        static_cast<std::size_t>(platform::OnlineProcessorCount()));
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Read(times));
}
BENCHMARK(BM_ReadProcStat);

void BM_ReadMeminfo(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ReadMemoryStatus());
}
BENCHMARK(BM_ReadMeminfo);

void BM_CpuPageReads(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ReadTaskCounts());
        benchmark::DoNotOptimize(platform::CurrentClockMHz());
    }
}
BENCHMARK(BM_CpuPageReads);

// The whole tick with the CPU page shown, without the repaints it schedules.
void BM_PerformanceTick(benchmark::State& state) {
    CPerformanceBox& panel = *Shared().view.Panel();
    for (auto _ : state)
        panel.Sample();
}
BENCHMARK(BM_PerformanceTick);

void Paint(benchmark::State& state, QWidget& widget) {
    QPixmap target(widget.size());
    for (auto _ : state)
        widget.render(&target);
}

void BM_PaintCpuGraph(benchmark::State& state) {
    Paint(state, *Shared().view.Panel()->m_pCpuGraph);
}
BENCHMARK(BM_PaintCpuGraph);

void BM_PaintCpuGridGraph(benchmark::State& state) {
    CWaveBox& grid = *Shared().view.Panel()->m_pCpuGridGraph;
    grid.resize(Shared().view.Panel()->m_pCpuGraph->size());
    Paint(state, grid);
}
BENCHMARK(BM_PaintCpuGridGraph);

void BM_PaintMemoryGraph(benchmark::State& state) {
    CWaveBox& memory = *Shared().view.Panel()->m_pMemGraph;
    memory.resize(Shared().view.Panel()->m_pCpuGraph->size());
    Paint(state, memory);
}
BENCHMARK(BM_PaintMemoryGraph);

void BM_PaintItemList(benchmark::State& state) {
    Paint(state, *Shared().view.Panel()->ItemList()->viewport());
}
BENCHMARK(BM_PaintItemList);

void BM_PaintCpuInfoBox(benchmark::State& state) {
    Paint(state, *Shared().view.Panel()->m_pCpuInfo);
}
BENCHMARK(BM_PaintCpuInfoBox);

void BM_PaintCompositionBar(benchmark::State& state) {
    CMemCompBox& bar = *Shared().view.Panel()->m_pMemComp;
    bar.resize(700, 48);
    Paint(state, bar);
}
BENCHMARK(BM_PaintCompositionBar);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
