#pragma once

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessEventSource.h"
#include "platform/SysPaths.h"
#include "procinfo/ProcessAttributes.h"

class QObject;

namespace kestrin {

class IconCache;

// The one-time attributes of a row already in the table, by the row's serial.
struct FilledRow {
    std::uint64_t serial = 0;
    ProcessDetails details;
};

// A process that started, with everything its row needs.
struct StartedProcess {
    ProcessEntry entry;
    ProcessDetails details;
    bool isApp = false;
};

// A process that has moved to another application unit since it was reported started;
// with the start time it names that process only.
struct MovedProcess {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;
};

// The worker behind the process table: it first reads the attributes of every
// row of the start-up scan, then follows process starts and exits. It never
// touches the table: results reach the user-interface thread through the
// callbacks, called there in the order the worker produced them.
class ProcessWatcher {
public:
    struct Callbacks {
        std::function<void(std::vector<FilledRow>&)> rowsFilled;
        std::function<void()> scanDone;
        std::function<void(const std::vector<std::uint32_t>&)> exited;
        std::function<void(std::vector<StartedProcess>&)> started;
        std::function<void(const std::vector<MovedProcess>&)> moved;
        std::function<void()> watchFailed;
    };
    struct RowToFill {
        std::uint64_t serial = 0;
        std::uint32_t pid = 0;
    };

    ProcessWatcher(QObject* receiver, Callbacks callbacks, platform::SysPaths paths = {},
                   IconCache* icons = nullptr);
    ~ProcessWatcher();
    ProcessWatcher(const ProcessWatcher&) = delete;
    ProcessWatcher& operator=(const ProcessWatcher&) = delete;

    // Starts the worker with the scanned rows and every process the table knows,
    // with the records' handles, whose descriptors the worker shares.
    void Start(std::vector<RowToFill> rows, std::vector<platform::ProcessEventSource::Known> known,
               std::uint32_t ownPid);
    // Stops and joins the worker; callbacks not yet delivered are dropped.
    void Stop();

private:
    void Run(std::vector<RowToFill> rows, std::vector<platform::ProcessEventSource::Known> known,
             std::uint32_t ownPid);
    void FillRows(const std::vector<RowToFill>& rows);
    void Watch(std::uint32_t ownPid);
    // A launcher moves what it starts into the application's unit a moment after the
    // start, maybe after the process was read: each new process's unit is read twice more
    // in its first seconds.
    struct Young {
        platform::ProcessHandle handle;
        std::string unit;
        std::uint64_t seenAt = 0;  // monotonic, 100-ns units
        std::size_t checks = 0;
    };
    void RecheckYoung(std::vector<Young>& young);
    void Deliver(std::function<void()> call);

    QPointer<QObject> m_receiver;
    Callbacks m_callbacks;
    platform::SysPaths m_paths;
    IconCache* m_icons;
    platform::ProcessEventSource m_source;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace kestrin
