// Per-tick cost of the window snapshot, on a private virtual display holding a
// given number of real top-level windows of this process, and the one-time cost
// of the desktop-entry and package indexes of this machine.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QProcess>
#include <QWindow>
#include <memory>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/PackageOwners.h"
#include "platform/TopLevelWindows.h"
#include "platform/WindowSnapshotter.h"

namespace {

using namespace kestrin::platform;

std::vector<std::unique_ptr<QWindow>> g_windows;

// Grows the set of shown windows to count and waits until the server has them.
void ShowWindows(int count) {
    while (static_cast<int>(g_windows.size()) < count) {
        auto window = std::make_unique<QWindow>();
        window->setTitle(QStringLiteral("Window %1").arg(g_windows.size()));
        window->resize(200, 120);
        window->show();
        g_windows.push_back(std::move(window));
    }
    QGuiApplication::sync();
}

void BM_Snapshot(benchmark::State& state) {
    ShowWindows(static_cast<int>(state.range(0)));
    WindowSnapshotter snapshotter;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto windows = snapshotter.Snapshot();
        listed = windows.size();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = static_cast<double>(listed);
}
BENCHMARK(BM_Snapshot)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

// The same while the windows are pinged (Qt's windows take part in the ping): the answers
// read from the event queue, a ping per window every few seconds.
void BM_SnapshotWithPings(benchmark::State& state) {
    ShowWindows(static_cast<int>(state.range(0)));
    WindowSnapshotter snapshotter;
    snapshotter.PingWindows(true);
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto windows = snapshotter.Snapshot();
        listed = windows.size();
        benchmark::DoNotOptimize(windows.data());
    }
    snapshotter.PingWindows(false);
    state.counters["windows"] = static_cast<double>(listed);
}
BENCHMARK(BM_SnapshotWithPings)->Arg(100)->Unit(benchmark::kMicrosecond);

// A connection per call, as the one-off function does: what a kept snapshotter saves.
void BM_OneOffSnapshot(benchmark::State& state) {
    ShowWindows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TopLevelWindows().data());
    }
}
BENCHMARK(BM_OneOffSnapshot)->Arg(100)->Unit(benchmark::kMicrosecond);

// The GDI and USER columns of the rows on screen: one batch against one call per row.
void BM_ResourceCounts(benchmark::State& state) {
    ShowWindows(10);
    const bool batched = state.range(0) != 0;
    std::vector<std::uint32_t> pids(40);
    for (std::size_t i = 0; i < pids.size(); ++i) {
        pids[i] = static_cast<std::uint32_t>(QCoreApplication::applicationPid()) + i;
    }
    WindowSnapshotter snapshotter;
    for (auto _ : state) {
        if (batched) {
            benchmark::DoNotOptimize(snapshotter.ResourceCounts(pids).data());
        } else {
            for (const std::uint32_t pid : pids) {
                benchmark::DoNotOptimize(snapshotter.ResourceCounts(pid));
            }
        }
    }
}
BENCHMARK(BM_ResourceCounts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DesktopEntriesIndex(benchmark::State& state) {
    const DesktopEntrySources sources = SessionDesktopEntrySources();
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = DesktopEntries(sources).Entries().size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_DesktopEntriesIndex)->Unit(benchmark::kMillisecond);

void BM_PackageOwnersIndex(benchmark::State& state) {
    for (auto _ : state) {
        const PackageOwners owners;
        benchmark::DoNotOptimize(owners.Publisher("/usr/bin/ls").size());
    }
}
BENCHMARK(BM_PackageOwnersIndex)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A display of our own, so that the figures do not depend on the session's windows.
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    QByteArray number;
    while (xvfb.waitForStarted(5000) && !number.contains('\n') && xvfb.waitForReadyRead(10000)) {
        number += xvfb.readAll();
    }
    if (number.trimmed().isEmpty()) {
        fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + number.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_windows.clear();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
