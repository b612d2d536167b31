// Cost of one Processes refresh tick with 1,000 processes on the machine: the
// window snapshot, sampling the rows on screen, the sort and the totals. Idle
// children top the machine up to 1,000 processes for the run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <memory>
#include <vector>

#include "WidgetBenchMain.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/ProcessQueries.h"
#include "processes/CProcessesView.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"

extern char** environ;

namespace kestrin {
namespace {

constexpr std::size_t kProcesses = 1000;

class Sleepers {
public:
    explicit Sleepers(std::size_t count) {
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
        for (std::size_t i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) {
                m_pids.push_back(pid);
            }
        }
    }
    ~Sleepers() {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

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

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    return kestrin::RunWidgetBenchmarks(argc, argv, [] { kestrin::g_views.reset(); });
}
