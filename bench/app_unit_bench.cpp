// Cost of knowing the application unit of every process at 2,000 processes: the one
// read of each process's control group when it enters the table, and the per-tick rule
// that reads it again for a few rows on screen only. Idle children top the machine up
// to 2,000 processes for the run. The counters show how many control-group files a
// tick reads: a handful, whatever the number of processes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Sleepers.h"
#include "platform/AppIdentity.h"
#include "platform/ProcessQueries.h"
#include "procinfo/AppUnitRecheck.h"
#include "procinfo/ProcessAttributes.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {
namespace {

constexpr std::size_t kProcesses = 2000;
constexpr int kRowsOnScreen = 30;

using kestrin::test::Sleepers;

std::vector<std::uint32_t> Processes() {
    return platform::EnumProcesses().value_or(std::vector<std::uint32_t>{});
}

// The table as the start-up scan and the fill leave it.
struct Table {
    Table() : sleepers(kProcesses - std::min(kProcesses, Processes().size())), pids(Processes()) {
        const auto systemPid = platform::SystemProcessId();
        std::vector<std::shared_ptr<ProcessRecord>> records;
        std::uint64_t serial = 1;
        for (ProcessEntry& entry : ReadProcessEntries(pids, systemPid)) {
            auto record = std::make_shared<ProcessRecord>();
            record->pid = entry.pid;
            record->serial = serial++;
            record->hProcess = std::move(entry.handle);
            record->appUnit = entry.appUnit;
            record->filled = true;
            records.push_back(std::move(record));
        }
        table.InsertAtTop(std::move(records));
    }

    Sleepers sleepers;
    std::vector<std::uint32_t> pids;
    ProcessTable table;
};

std::unique_ptr<Table> g_table;

Table& Shared() {
    if (!g_table)
        g_table = std::make_unique<Table>();
    return *g_table;
}

// The one-time read of every process's unit, as the scan makes it.
void BM_AppIdentityOfEveryProcess(benchmark::State& state) {
    Table& shared = Shared();
    for (auto _ : state) {
        for (const std::uint32_t pid : shared.pids)
            benchmark::DoNotOptimize(platform::ProcessAppIdentity(pid));
    }
    state.counters["processes"] = static_cast<double>(shared.pids.size());
    state.counters["reads_per_pass"] = static_cast<double>(shared.pids.size());
}
BENCHMARK(BM_AppIdentityOfEveryProcess)->Unit(benchmark::kMillisecond);

// A Processes tick's part: the rows on screen read their unit again when due; the
// rows off screen read nothing.
void BM_AppUnitTick(benchmark::State& state) {
    Table& shared = Shared();
    ProcessTable& table = shared.table;
    const int onScreen = std::min(kRowsOnScreen, table.Count());
    std::uint64_t tick = 0;
    std::uint64_t reads = 0;
    for (auto _ : state) {
        ++tick;
        for (int row = 0; row < onScreen; ++row)
            reads += RecheckAppUnit(table, *table.Record(row), tick, {}) ? 1 : 0;
    }
    const double ticks = static_cast<double>(std::max<std::uint64_t>(tick, 1));
    state.counters["processes"] = static_cast<double>(table.Count());
    state.counters["reads_per_tick"] = static_cast<double>(reads) / ticks;
    state.counters["reads_per_process_per_tick"] =
        static_cast<double>(reads) / ticks / static_cast<double>(table.Count());
}
BENCHMARK(BM_AppUnitTick)->Unit(benchmark::kMicrosecond);

// For comparison: what reading every process's unit on every tick would cost.
void BM_AppUnitEveryRowEveryTick(benchmark::State& state) {
    Table& shared = Shared();
    ProcessTable& table = shared.table;
    for (auto _ : state) {
        for (int row = 0; row < table.Count(); ++row)
            table.NoteAppUnit(*table.Record(row), platform::ProcessAppUnit(table.Record(row)->pid));
    }
    state.counters["processes"] = static_cast<double>(table.Count());
    state.counters["reads_per_tick"] = static_cast<double>(table.Count());
}
BENCHMARK(BM_AppUnitEveryRowEveryTick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kestrin::g_table.reset();
    return 0;
}
