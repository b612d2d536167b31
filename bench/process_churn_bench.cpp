// The user-interface thread's work under a storm of process starts and exits: 4,000
// processes on the machine, 500 new ones and 500 ends a second, both tabs that follow
// the table shown. Reports the UI thread's CPU time per second of wall time
// ("ui_ms_per_s"); the starts and ends happen on another thread, the reading of the
// new processes on the watcher's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "WidgetBenchMain.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/ProcessQueries.h"
#include "processes/CProcessesView.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"

extern char** environ;

namespace kestrin {
namespace {

constexpr std::size_t kProcesses = 4000;
constexpr int kChurnPerSecond = 500;
constexpr int kChurnThreads = 8;

pid_t SpawnSleeper() {
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Reaped later, in bulk: waiting for each death would hold the pace down.
void EndSleeper(pid_t pid) {
    ::kill(pid, SIGKILL);
}

void ReapEnded() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Idle processes that top the machine up to `kProcesses`; while churning, a thread
// starts one and ends the oldest at an even pace.
class Sleepers {
public:
    explicit Sleepers(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (const pid_t pid = SpawnSleeper(); pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~Sleepers() {
        StopChurn();
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    // Several threads, since one start waits for the new process's exec.
    void StartChurn(int perSecond) {
        m_churning = true;
        for (int t = 0; t < kChurnThreads; ++t) {
            m_threads.emplace_back([this, perSecond] {
                const auto step = std::chrono::microseconds(1'000'000 * kChurnThreads / perSecond);
                auto next = std::chrono::steady_clock::now();
                while (m_churning) {
                    const pid_t started = SpawnSleeper();
                    pid_t oldest = -1;
                    {
                        std::lock_guard lock(m_mutex);
                        if (started > 0)
                            m_pids.push_back(started);
                        if (!m_pids.empty()) {
                            oldest = m_pids.front();
                            m_pids.pop_front();
                        }
                    }
                    if (oldest > 0)
                        EndSleeper(oldest);
                    ReapEnded();
                    ++m_cycles;
                    next += step;
                    std::this_thread::sleep_until(next);
                }
            });
        }
    }
    void StopChurn() {
        m_churning = false;
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    std::uint64_t Cycles() const { return m_cycles; }

private:
    std::deque<pid_t> m_pids;
    std::atomic<bool> m_churning{false};
    std::atomic<std::uint64_t> m_cycles{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

std::size_t RunningProcesses() {
    return platform::EnumProcesses().value_or(std::vector<std::uint32_t>{}).size();
}

double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Sleeps in the event loop as the program does: a polling loop here would
// count its own spinning as the views' work.
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The two views as the main window wires them, with their first lists built.
struct Views {
    Views() : sleepers(kProcesses - std::min(kProcesses, RunningProcesses())) {
        app.m_strSettingsPath = dir.filePath(kSettingsFileName);
        LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
        details.SetProcessesTarget(&processes);
        processes.SetProcessTable(details.Table());
        details.resize(1000, 700);
        processes.resize(1000, 700);
        details.InitView();
        processes.InitView();
        details.show();
        processes.show();
        QElapsedTimer clock;
        clock.start();
        while ((!details.IsScanDone() || !processes.IsReady() || processes.PassPending()) &&
               clock.elapsed() < 120000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

    Sleepers sleepers;
    QTemporaryDir dir;
    CKestrinApp app;
    CDetailsView details;
    CProcessesView processes;
};

void BM_ProcessChurn(benchmark::State& state) {
    Views views;
    const int seconds = static_cast<int>(state.range(0));
    views.sleepers.StartChurn(kChurnPerSecond);
    RunEvents(2000);  // into the steady state
    for (auto _ : state) {
        const std::uint64_t cyclesBefore = views.sleepers.Cycles();
        const double cpuBefore = ThreadCpuMs();
        RunEvents(seconds * 1000);
        const double uiMs = ThreadCpuMs() - cpuBefore;
        const auto cycles = static_cast<double>(views.sleepers.Cycles() - cyclesBefore);
        state.counters["ui_ms_per_s"] = uiMs / seconds;
        state.counters["churn_per_s"] = cycles / seconds;
        // The machine may not reach the asked pace; the cost of one start and
        // one end is what carries over to a faster one.
        state.counters["ui_us_per_churn"] = cycles > 0 ? uiMs * 1000.0 / cycles : 0.0;
    }
    views.sleepers.StopChurn();
    state.counters["rows"] = views.details.Table()->Count();
}
BENCHMARK(BM_ProcessChurn)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
    return kestrin::RunWidgetBenchmarks(argc, argv);
}
