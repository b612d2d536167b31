// Keeping the Details list sorted at a tick: 2,000 rows, of which the rows on screen
// (or fewer) had their figure change, by a figure and by a name. The case with no
// change is the cost every tick pays just to find the rows in order.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLocale>
#include <memory>
#include <random>
#include <vector>

#include "details/DetailsColumn.h"
#include "details/DetailsSort.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {
namespace {

using namespace details_column;
constexpr int kRows = 2000;

std::unique_ptr<ProcessTable> MakeTable(std::mt19937& random) {
    auto table = std::make_unique<ProcessTable>();
    std::vector<std::shared_ptr<ProcessRecord>> records;
    const char* names[] = {"bash",        "Xorg",  "systemd", "kworker/0:1", "at-spi-bus",
                           "GNOME Shell", "xterm", "sleep",   "Portal",      "python3"};
    for (int i = 0; i < kRows; ++i) {
        auto record = std::make_shared<ProcessRecord>();
        record->pid = static_cast<std::uint32_t>(100 + i);
        record->name = QString::fromLatin1(names[random() % 10]) + QString::number(random() % 50);
        record->cpuPercent = static_cast<double>(random() % 1000) / 10.0;
        records.push_back(std::move(record));
    }
    table->InsertAtTop(std::move(records));
    return table;
}

// args: the column, how many rows changed their figure this tick.
void BM_KeepSortedAtATick(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const int changed = static_cast<int>(state.range(1));
    std::mt19937 random(11);
    const auto table = MakeTable(random);
    DetailsSorter sorter;
    sorter.Click(column);
    std::vector<int> order;
    if (sorter.Plan(*table, order))
        table->Reorder(order);
    std::int64_t moves = 0;
    for (auto _ : state) {
        // The rows a tick samples are those on screen: a band of the list.
        const int first = static_cast<int>(random() % (kRows - 40));
        for (int i = 0; i < changed; ++i) {
            ProcessRecord& record = *table->Record(first + i);
            record.cpuPercent = static_cast<double>(random() % 1000) / 10.0;
        }
        if (sorter.Plan(*table, order)) {
            table->Reorder(order);
            ++moves;
        }
    }
    state.counters["moves"] =
        benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeepSortedAtATick)
    ->Args({kCpu, 0})
    ->Args({kCpu, 1})
    ->Args({kCpu, 30})
    ->Args({kName, 0})
    ->Unit(benchmark::kMicrosecond);

// A header click: every row placed by a name, in the C locale and in a collating one.
void BM_SortByNameOnClick(benchmark::State& state) {
    const QLocale before;
    QLocale::setDefault(state.range(0) ? QLocale(QLocale::English, QLocale::UnitedStates)
                                       : QLocale::c());
    std::mt19937 random(5);
    const auto table = MakeTable(random);
    std::vector<int> order;
    bool reverse = false;
    for (auto _ : state) {
        // Each click reverses the last one's order: every row moves.
        DetailsSorter sorter;
        sorter.Click(kName);
        if ((reverse = !reverse))
            sorter.Click(kName);
        if (sorter.Plan(*table, order))
            table->Reorder(order);
    }
    QLocale::setDefault(before);
}
BENCHMARK(BM_SortByNameOnClick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
