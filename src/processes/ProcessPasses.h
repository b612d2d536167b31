#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/SysPaths.h"
#include "ui/CoolListModel.h"

namespace kestrin::platform {
class PackageOwners;
}

namespace kestrin {

struct ProcessRecord;

// A process as the worker passes see it: copies of the record's fields, taken on
// the user-interface thread. `record` names the row's record and is never followed
// off that thread; with `serial` it finds the row again when the result comes back.
struct PassProcess {
    ProcessRecord* record = nullptr;
    std::uint64_t serial = 0;
    std::uint32_t pid = 0;
    std::uint8_t processType = 0;
    std::int32_t iconIndex = 0;
    QString name;
    QString displayName;
    QString imagePath;
    QString appProgram;
};

// A record whose names are not read yet is shown by the kernel's name for the process.
PassProcess MakePassProcess(const ProcessRecord& record, const platform::SysPaths& paths);

// A process row as first built (no publisher, command line or memory yet); the
// group count is the caller's.
CoolListModel::Row QuickRow(const PassProcess& process, int columns);

// The quick rows of every process, in name order within each group.
std::vector<CoolListModel::Row> BuildQuickRows(std::vector<PassProcess> processes, int columns,
                                               const std::atomic<bool>& stop);

// The slow attributes of a process, read off the user-interface thread. The command
// line is the record's: another copy of it per row would double the largest text held.
struct RefreshedProcess {
    ProcessRecord* record = nullptr;
    std::uint64_t serial = 0;
    QString publisher;
    std::optional<double> privateWorkingSetKB;
};

std::vector<RefreshedProcess> ReadSlowAttributes(const std::vector<PassProcess>& processes,
                                                 const platform::PackageOwners* owners,
                                                 const platform::SysPaths& paths,
                                                 const std::atomic<bool>& stop);

// The publisher of the image; where it has none, of the program of the process's
// application (appProgram, may be empty).
QString PublisherOf(const platform::PackageOwners* owners, const QString& imagePath,
                    const QString& appProgram = {});

}  // namespace kestrin
