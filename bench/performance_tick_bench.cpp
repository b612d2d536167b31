// Cost of the Performance tab's work on the user-interface thread: one tick
// of the panel, the per-tick system reads, and one paint of each graph.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <memory>
#include <vector>

#include "DeviceFixtures.h"
#include "WidgetBenchMain.h"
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
#include "ui/KestrinEvent.h"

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

// Kept between benchmarks; they hold widgets, so they go before the application.
std::unique_ptr<Fixture> g_shared;

Fixture& Shared() {
    if (!g_shared)
        g_shared = std::make_unique<Fixture>();
    return *g_shared;
}

// A second view over a machine with 8 disks (two partitions each, mounted)
// and 8 wired adapters, a disk page shown.
struct DeviceFixture {
    DeviceFixture() {
        using namespace platform::test;
        std::string diskstats;
        std::string mounts;
        for (int k = 0; k < 8; ++k) {
            const std::string name = std::string("sd") + static_cast<char>('a' + k);
            const std::string major = std::to_string(8 + k);
            AddDisk(tree, {name,
                           major + ":0",
                           1u << 30,
                           {{name + "1", 1, major + ":1", 1u << 28},
                            {name + "2", 2, major + ":2", 1u << 29}},
                           "ATA",
                           "Disk model",
                           false,
                           k % 2 == 0});
            diskstats += DiskstatsLine(name, 1000u * k, 2000u * k, 30, 40, 50) +
                         DiskstatsLine(name + "1", 0, 0) + DiskstatsLine(name + "2", 0, 0);
            mounts += "2" + std::to_string(k) + " 1 " + major + ":1 / /mnt/" + name +
                      " rw - ext4 /dev/" + name + "1 rw\n";
            AddAdapter(tree, "eth" + std::to_string(k), k + 2, AdapterKind::Wired, 1000u * k,
                       500u * k);
        }
        tree.Write("proc/diskstats", diskstats);
        tree.Write("proc/self/mountinfo", mounts);
        app.m_settings.updateInterval = 1.0f;
        app.m_settings.showItemGraphs = 1;
        view.resize(1000, 700);
        view.Panel()->SetSysPaths(tree.Paths());
        view.InitView();
        view.show();
        QCoreApplication::postEvent(view.Panel(),
                                    new QEvent(static_cast<QEvent::Type>(UM_FIRST_PAINT)));
        while (!app.m_bPerfReady.load())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        view.Panel()->ItemList()->SelectItem(2);
        for (int i = 0; i < kHistorySlots; ++i)
            view.Panel()->Sample();
    }
    platform::test::FixtureTree tree;
    CKestrinApp& app = Shared().app;
    CPerformanceView view;
};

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

std::unique_ptr<DeviceFixture> g_devices;  // kept between runs, like g_shared

// The whole tick with the CPU page shown, without the repaints it schedules.
void BM_PerformanceTick(benchmark::State& state) {
    CPerformanceBox& panel = *Shared().view.Panel();
    for (auto _ : state)
        panel.Sample();
}
BENCHMARK(BM_PerformanceTick);

// The tick of a machine with 8 disks and 8 adapters: one read of the disk
// counters, two files per adapter, the list's and the shown page's texts.
void BM_PerformanceTickEightDisksEightAdapters(benchmark::State& state) {
    if (!g_devices)
        g_devices = std::make_unique<DeviceFixture>();
    CPerformanceBox& panel = *g_devices->view.Panel();
    for (auto _ : state)
        panel.Sample();
    state.counters["pages"] = panel.ItemList()->GetItemCount();
}
BENCHMARK(BM_PerformanceTickEightDisksEightAdapters);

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
    return kestrin::RunWidgetBenchmarks(argc, argv, [] {
        kestrin::g_devices.reset();
        kestrin::g_shared.reset();
    });
}
