#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppIdentity.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"
#include "platform/SysPaths.h"

namespace kestrin {

class IconCache;

// The cheap attributes read when a process enters the table.
struct ProcessEntry {
    std::uint32_t pid = 0;
    platform::ProcessHandle handle;
    QString imagePath;  // "" when neither the image nor the command line names the file
    QString name;
    QString userName;
    bool systemAccount = false;
    // Read with the cheap ones: it decides whether a process is an app before any window
    // is looked at.
    std::shared_ptr<const platform::AppIdentity> appUnit;
};

// The attributes that do not change while a process lives, read once off the
// user-interface thread. Those from the stamp to the DEP flags depend on the
// program it runs, and are read again when it starts another one.
struct ProcessDetails {
    // Read before the rest, so that a program started while they are read shows as
    // a change at the next sample. Empty when the process has gone.
    std::optional<platform::ProcessImageStamp> stamp;
    QString imagePath;  // "" as in ProcessEntry
    QString name;
    QString commandLine;
    QString userName;
    bool systemAccount = false;
    QString description;  // "" when the desktop knows none
    int iconIndex = 0;    // in the program's icon cache
    // The application unit, read again with the program: a launcher moves what it starts.
    // Where the image has no desktop entry, the unit's entry gives the description and
    // icon, and its program (appProgram) the publisher.
    std::shared_ptr<const platform::AppIdentity> appUnit;
    QString appProgram;
    bool is32Bit = false;
    std::optional<std::uint32_t> depFlags;

    std::uint64_t diskBytes = 0;
    std::uint32_t sessionId = 0;
    platform::PriorityClass priority = platform::PriorityClass::Unknown;
    double privateWorkingSetKB = 0.0;
};

// A valid `handle` (from the event source) is kept rather than opening another.
ProcessEntry ReadProcessEntry(std::uint32_t pid, std::optional<std::uint32_t> systemPid,
                              const platform::SysPaths& paths = {},
                              platform::ProcessHandle handle = {});
// The entries of `pids`, in their order; a process that has gone has no name.
// The reads are shared with a second thread: each one mostly waits for the
// kernel to write out the file, and a start-up scan reads thousands of them.
std::vector<ProcessEntry> ReadProcessEntries(const std::vector<std::uint32_t>& pids,
                                             std::optional<std::uint32_t> systemPid,
                                             const platform::SysPaths& paths = {});
// With an icon cache, also the description and icon the desktop gives the program;
// the first look-up waits for the desktop entries.
ProcessDetails ReadProcessDetails(std::uint32_t pid, const platform::SysPaths& paths = {},
                                  IconCache* icons = nullptr);
// Only the attributes that depend on the program the process runs.
ProcessDetails ReadProcessImage(std::uint32_t pid, const platform::SysPaths& paths = {},
                                IconCache* icons = nullptr);

}  // namespace kestrin
