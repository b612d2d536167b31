#include "procinfo/ProcessWatcher.h"

#include <QMetaObject>
#include <QObject>

#include "platform/AppIdentity.h"
#include "platform/ProcessSample.h"
#include "platform/WindowSnapshotter.h"
#include "procinfo/ProcessClassifier.h"

namespace kestrin {
namespace {
constexpr std::size_t kFillBatch = 32;
constexpr int kPollMs = 1000;
// When after its start a process's unit is read again (100-ns units): a launcher moves
// it within milliseconds, unless the machine is very busy.
constexpr std::uint64_t kRecheckAfter[] = {10'000'000, 40'000'000};
}  // namespace

ProcessWatcher::ProcessWatcher(QObject* receiver, Callbacks callbacks, platform::SysPaths paths,
                               IconCache* icons)
    : m_receiver(receiver),
      m_callbacks(std::move(callbacks)),
      m_paths(paths),
      m_icons(icons),
      m_source(paths) {}

ProcessWatcher::~ProcessWatcher() {
    Stop();
}

void ProcessWatcher::Start(std::vector<RowToFill> rows,
                           std::vector<platform::ProcessEventSource::Known> known,
                           std::uint32_t ownPid) {
    m_thread = std::thread(&ProcessWatcher::Run, this, std::move(rows), std::move(known), ownPid);
}

void ProcessWatcher::Stop() {
    m_stop.store(true);
    m_source.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ProcessWatcher::Deliver(std::function<void()> call) {
    if (m_stop.load() || !m_receiver)
        return;
    QMetaObject::invokeMethod(m_receiver.data(), std::move(call), Qt::QueuedConnection);
}

void ProcessWatcher::Run(std::vector<RowToFill> rows,
                         std::vector<platform::ProcessEventSource::Known> known,
                         std::uint32_t ownPid) {
    const bool watching = m_source.Open();
    // Seeded before the slow fill, so processes that start meanwhile are
    // reported as starts rather than missed.
    if (watching)
        m_source.Seed(std::move(known));
    FillRows(rows);
    if (m_stop.load())
        return;
    if (!watching)
        Deliver([this] { m_callbacks.watchFailed(); });
    Deliver([this] { m_callbacks.scanDone(); });
    if (watching)
        Watch(ownPid);
}

void ProcessWatcher::FillRows(const std::vector<RowToFill>& rows) {
    auto batch = std::make_shared<std::vector<FilledRow>>();
    for (const RowToFill& row : rows) {
        if (m_stop.load())
            return;
        batch->push_back({row.serial, ReadProcessDetails(row.pid, m_paths, m_icons)});
        if (batch->size() == kFillBatch || &row == &rows.back()) {
            Deliver([this, batch] { m_callbacks.rowsFilled(*batch); });
            batch = std::make_shared<std::vector<FilledRow>>();
        }
    }
}

void ProcessWatcher::RecheckYoung(std::vector<Young>& young) {
    if (young.empty())
        return;
    const std::uint64_t now = platform::MonotonicTime100ns();
    std::vector<MovedProcess> moved;
    std::erase_if(young, [&](Young& process) {
        if (now - process.seenAt < kRecheckAfter[process.checks])
            return false;
        const std::uint32_t pid = process.handle.Pid();
        std::string unit = platform::ProcessAppUnit(pid, m_paths);
        // Read by PID: it counts only while the process itself still runs.
        if (process.handle.HasExited())
            return true;
        if (unit != process.unit) {
            moved.push_back({pid, process.handle.StartTime()});
            process.unit = std::move(unit);
        }
        return ++process.checks == std::size(kRecheckAfter);
    });
    if (!moved.empty() && m_callbacks.moved)
        Deliver([this, moved = std::move(moved)] { m_callbacks.moved(moved); });
}

void ProcessWatcher::Watch(std::uint32_t ownPid) {
    platform::WindowSnapshotter windows;
    const auto systemPid = platform::SystemProcessId(m_paths);
    std::vector<platform::ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    std::vector<Young> young;
    while (!m_stop.load()) {
        const auto result = m_source.Poll(created, exited, kPollMs);
        if (result != platform::ProcessEventSource::PollResult::Ok)
            break;
        RecheckYoung(young);
        // Exits first, so a reused PID loses its old row before it gets a new one.
        if (!exited.empty()) {
            Deliver([this, pids = exited] { m_callbacks.exited(pids); });
        }
        if (created.empty())
            continue;
        const auto snapshot = windows.Snapshot();
        auto started = std::make_shared<std::vector<StartedProcess>>();
        const std::uint64_t now = platform::MonotonicTime100ns();
        for (platform::ProcessHandle& handle : created) {
            const std::uint32_t pid = handle.Pid();
            platform::ProcessHandle shared = handle.Share();
            StartedProcess process;
            process.entry = ReadProcessEntry(pid, systemPid, m_paths, std::move(handle));
            process.details = ReadProcessDetails(pid, m_paths, m_icons);
            const platform::AppIdentity* unit = process.details.appUnit.get();
            process.isApp = IsAppProcess(pid, ownPid, snapshot, unit);
            if (shared)
                young.push_back({std::move(shared), unit ? unit->unit : std::string(), now});
            started->push_back(std::move(process));
        }
        Deliver([this, started] { m_callbacks.started(*started); });
    }
}

}  // namespace kestrin
