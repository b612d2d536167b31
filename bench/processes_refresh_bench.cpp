// Cost of one Processes refresh tick with 1,000 processes on the machine: the
// window snapshot, sampling the rows on screen, the sort and the totals. Idle
// children top the machine up to 1,000 processes for the run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <memory>
#include <vector>

#include "Sleepers.h"
#include "WidgetBenchMain.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/AppIdentity.h"
#include "platform/ProcessQueries.h"
#include "processes/CProcessesView.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"

namespace kestrin {
namespace {

constexpr std::size_t kProcesses = 1000;

using kestrin::test::Sleepers;

std::size_t RunningProcesses() {
    return platform::EnumProcesses().value_or(std::vector<std::uint32_t>{}).size();
}

// The two views as the main window wires them, with their first list built.
struct Views {
    Views() : sleepers(kProcesses - std::min(kProcesses, RunningProcesses())) {
        app.m_strSettingsPath = dir.filePath(kSettingsFileName);
        LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
        details.SetProcessesTarget(&processes);
        processes.SetProcessTable(details.Table());
        processes.resize(1000, 700);
        details.InitView();
        processes.InitView();
        processes.show();
        QElapsedTimer clock;
        clock.start();
        while ((!details.IsScanDone() || !processes.IsReady() || processes.PassPending()) &&
               clock.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    void Tick() {
        QTimerEvent tick(0);
        QApplication::sendEvent(&processes, &tick);
    }

    Sleepers sleepers;
    QTemporaryDir dir;
    CKestrinApp app;
    CDetailsView details;
    CProcessesView processes;
};

// Made on first use; freed before the application object goes.
std::unique_ptr<Views> g_views;

Views& Shared() {
    if (!g_views)
        g_views = std::make_unique<Views>();
    return *g_views;
}

void BM_ProcessesRefresh(benchmark::State& state) {
    Views& views = Shared();
    views.Tick();
    for (auto _ : state)
        views.Tick();
    state.counters["rows"] = views.processes.List()->Model()->Count();
}
BENCHMARK(BM_ProcessesRefresh)->Unit(benchmark::kMillisecond);

// The same tick when the set of windows changed, so every row is re-evaluated.
void BM_ProcessesRefreshWindowsChanged(benchmark::State& state) {
    Views& views = Shared();
    for (auto _ : state) {
        views.processes.m_strWindowSnapshot = QStringLiteral("changed");
        views.Tick();
    }
    state.counters["rows"] = views.processes.List()->Model()->Count();
}
BENCHMARK(BM_ProcessesRefreshWindowsChanged)->Unit(benchmark::kMillisecond);

// Sorting the whole list by a text column, as a tick does after a header click.
void BM_ProcessesSortByName(benchmark::State& state) {
    Views& views = Shared();
    for (auto _ : state) {
        views.processes.m_bSortDescending ^= 1;
        views.processes.SortRows();
    }
    views.processes.m_bSortDescending = 0;
    views.processes.SortRows();
}
BENCHMARK(BM_ProcessesSortByName)->Unit(benchmark::kMillisecond);

// The tick when the idle children are one application of several hundred processes, its
// row on screen: the row's sums read every process of the unit.
void BM_ProcessesRefreshOneLargeApp(benchmark::State& state) {
    Views& views = Shared();
    ProcessTable& table = *views.details.Table();
    auto unit = std::make_shared<platform::AppIdentity>();
    unit->appId = "org.example.Sleeper";
    unit->unit = "app-org.example.Sleeper-1.scope";
    std::vector<std::shared_ptr<ProcessRecord>> grouped;
    for (int row = 0; row < table.Count(); ++row) {
        std::shared_ptr<ProcessRecord> record = table.SharedRecord(row);
        if (record->name == QLatin1String("sleep")) {
            // Ours run as root, which makes them system processes: as a user's they group.
            record->appUnit = unit;
            record->processType = PT_APP;
            grouped.push_back(std::move(record));
        }
    }
    if (grouped.empty()) {
        state.SkipWithError("no idle children");
        return;
    }
    table.NotifyRefilled(grouped.front());  // regroups the rows
    // The app row on screen.
    CoolListModel& model = *views.processes.List()->Model();
    for (int row = 0; row < model.Count(); ++row) {
        const RowData* data = model.Data(row);
        if (data && data->record && data->record->appUnit == unit && data->state != RS_CHILD)
            views.processes.List()->scrollTo(model.index(row, 0));
    }
    views.Tick();
    for (auto _ : state)
        views.Tick();
    state.counters["rows"] = views.processes.List()->Model()->Count();
    state.counters["processes"] = static_cast<double>(grouped.size());
    for (const auto& record : grouped) {
        record->appUnit.reset();
        record->processType = PT_WINDOWS;
    }
    table.NotifyRefilled(grouped.front());
    views.processes.List()->scrollTo(model.index(0, 0));
}
BENCHMARK(BM_ProcessesRefreshOneLargeApp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    return kestrin::RunWidgetBenchmarks(argc, argv, [] { kestrin::g_views.reset(); });
}
