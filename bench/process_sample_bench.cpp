// Per-tick cost of reading processes on the real machine. Each case can add idle
// child processes so the machine holds more processes than a quiet VM does. The
// "vs_floor" counter divides a pass by the floor: a bare loop reading stat, status and
// io of every process with plain read() calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Sleepers.h"
#include "platform/ProcessEventSource.h"
#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"

namespace {

using namespace kestrin::platform;

using kestrin::test::Sleepers;

std::vector<std::uint32_t> Processes() {
    auto pids = EnumProcesses().value_or(std::vector<std::uint32_t>{});
    return pids;
}

std::size_t ReadRaw(const std::string& path, char* buffer, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const ssize_t n = ::read(fd, buffer, size);
    ::close(fd);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// One pass of the floor loop, in seconds.
double FloorPass(const std::vector<std::uint32_t>& pids) {
    char buffer[8192];
    std::size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::uint32_t pid : pids) {
        const std::string dir = "/proc/" + std::to_string(pid) + "/";
        total += ReadRaw(dir + "stat", buffer, sizeof buffer);
        total += ReadRaw(dir + "status", buffer, sizeof buffer);
        total += ReadRaw(dir + "io", buffer, sizeof buffer);
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor for the current set of processes: the best of several passes.
double Floor(const std::vector<std::uint32_t>& pids) {
    double best = FloorPass(pids);
    for (int i = 0; i < 20; ++i) {
        best = std::min(best, FloorPass(pids));
    }
    return best;
}

// Counters of a case that ran `elapsed` seconds over all its iterations.
void Report(benchmark::State& state, std::size_t processes, double floor, double elapsed) {
    const double perPass =
        elapsed / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["vs_floor"] = perPass / floor;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Floor(benchmark::State& state) {
    const Sleepers sleepers(static_cast<std::size_t>(state.range(0)));
    const auto pids = Processes();
    for (auto _ : state) {
        FloorPass(pids);
    }
    state.counters["processes"] = static_cast<double>(pids.size());
}

// What the Details view reads per visible row and tick for its default columns.
void SampleEveryProcess(benchmark::State& state, unsigned what) {
    const Sleepers sleepers(static_cast<std::size_t>(state.range(0)));
    const auto pids = Processes();
    const double floor = Floor(pids);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::uint32_t pid : pids) {
            benchmark::DoNotOptimize(ReadProcessSample(pid, what));
        }
    }
    Report(state, pids.size(), floor, Seconds(start));
}

void BM_SampleTick(benchmark::State& state) {
    SampleEveryProcess(state, kSampleTimes | kSampleMemory | kSampleThreads | kSampleIo);
}

void BM_SampleCpuOnly(benchmark::State& state) {
    SampleEveryProcess(state, kSampleTimes);
}

void BM_SampleAll(benchmark::State& state) {
    SampleEveryProcess(state, kSampleAll);
}

// The watcher's poll: a listing of the process directory, nothing per known process.
void BM_EventSourcePoll(benchmark::State& state) {
    const Sleepers sleepers(static_cast<std::size_t>(state.range(0)));
    const auto pids = Processes();
    const double floor = Floor(pids);
    ProcessEventSource source;
    source.Open();
    std::vector<ProcessEventSource::Known> known;
    for (const std::uint32_t pid : pids)
        known.push_back({pid, {}});
    source.Seed(std::move(known));
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    source.Poll(created, exited, 0);  // kernel threads are looked at once
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        source.Poll(created, exited, 0);
    }
    Report(state, pids.size(), floor, Seconds(start));
}

void BM_EnumProcesses(benchmark::State& state) {
    const Sleepers sleepers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EnumProcesses());
    }
}

void BM_OneTimeAttributes(benchmark::State& state) {
    const Sleepers sleepers(static_cast<std::size_t>(state.range(0)));
    const auto pids = Processes();
    for (auto _ : state) {
        for (const std::uint32_t pid : pids) {
            benchmark::DoNotOptimize(ProcessUserName(pid));
            benchmark::DoNotOptimize(ProcessImagePath(pid));
            benchmark::DoNotOptimize(ProcessCommandLine(pid));
            benchmark::DoNotOptimize(ProcessSessionId(pid));
            benchmark::DoNotOptimize(ProcessPriorityClass(pid));
        }
    }
    state.counters["processes"] = static_cast<double>(pids.size());
}

constexpr int kExtraProcesses = 2000;

BENCHMARK(BM_Floor)->Arg(0)->Arg(kExtraProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleTick)
    ->Arg(0)
    ->Arg(kExtraProcesses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SampleCpuOnly)
    ->Arg(0)
    ->Arg(kExtraProcesses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SampleAll)->Arg(0)->Arg(kExtraProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventSourcePoll)
    ->Arg(0)
    ->Arg(kExtraProcesses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EnumProcesses)
    ->Arg(0)
    ->Arg(kExtraProcesses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OneTimeAttributes)
    ->Arg(0)
    ->Arg(kExtraProcesses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
