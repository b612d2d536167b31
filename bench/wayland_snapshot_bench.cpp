// Per-tick cost of the window snapshot where the compositor keeps the window list: a
// compositor of the bench's own with many windows (the list itself, and through the
// program's snapshotter with the session's choice of display), and a real headless sway
// with 20 terminal windows where sway and foot are installed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeCompositor.h"
#include "HeadlessCompositor.h"
#include "ScopedVariable.h"
#include "TestAccount.h"
#include "platform/WindowSnapshotter.h"
#include "platform/linux/wayland/WaylandToplevels.h"

namespace {

using namespace kestrin::platform;
using test::FakeCompositor;

// This program's own name, as the kernel keeps it: every window then has a process.
const char kAppId[] = "wayland_snapshot_bench";

bool WaitUntilListed(const std::function<std::size_t()>& listed, std::size_t count) {
    QElapsedTimer clock;
    clock.start();
    while (listed() < count) {
        if (clock.elapsed() > 30000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

std::unique_ptr<FakeCompositor> CompositorWith(int windows) {
    auto compositor = std::make_unique<FakeCompositor>(FakeCompositor::Options{});
    for (int i = 1; i <= windows; ++i)
        compositor->AddWindow(i, "Window " + std::to_string(i), kAppId);
    return compositor;
}

void BM_CompositorListSnapshot(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto compositor = CompositorWith(static_cast<int>(count));
    WaylandToplevels list(compositor->Socket());
    if (!WaitUntilListed([&] { return list.Snapshot().size(); }, count)) {
        state.SkipWithError("the windows were not listed");
        return;
    }
    for (auto _ : state) {
        const auto windows = list.Snapshot();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = static_cast<double>(list.Snapshot().size());
}
// Each run sets its compositor up anew: a fixed count of iterations keeps it to one run.
BENCHMARK(BM_CompositorListSnapshot)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The same through WindowSnapshotter, which asks the session which display answers.
void BM_SessionSnapshot(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto compositor = CompositorWith(static_cast<int>(count));
    const test::ScopedVariable wayland("WAYLAND_DISPLAY", compositor->Socket());
    WindowSnapshotter snapshotter;
    if (!WaitUntilListed([&] { return snapshotter.Snapshot().size(); }, count)) {
        state.SkipWithError("the windows were not listed");
        return;
    }
    for (auto _ : state) {
        const auto windows = snapshotter.Snapshot();
        benchmark::DoNotOptimize(windows.data());
    }
}
BENCHMARK(BM_SessionSnapshot)->Arg(20)->Arg(200)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SwaySnapshot(benchmark::State& state) {
    if (!HeadlessCompositor::IsInstalled() ||
        QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty()) {
        state.SkipWithError("sway and foot are needed");
        return;
    }
    const TestAccount account;
    HeadlessCompositor sway(account.Name());
    if (!sway.IsRunning()) {
        state.SkipWithError(sway.Failure().toStdString().c_str());
        return;
    }
    const std::size_t count = 20;
    for (std::size_t i = 0; i < count; ++i)
        sway.StartClient({QStringLiteral("foot"), QStringLiteral("sleep"), QStringLiteral("600")});
    WaylandToplevels list(sway.WaylandSocket().toStdString());
    const auto matched = [&list] {
        std::size_t withProcess = 0;
        for (const TopLevelWindow& window : list.Snapshot())
            withProcess += window.pid != 0 ? 1 : 0;
        return withProcess;
    };
    if (!WaitUntilListed(matched, count)) {
        state.SkipWithError("the terminals were not listed with their processes");
        return;
    }
    for (auto _ : state) {
        const auto windows = list.Snapshot();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = static_cast<double>(list.Snapshot().size());
}
BENCHMARK(BM_SwaySnapshot)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
