#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/ProcessHandle.h"
#include "platform/ProcessQueries.h"
#include "platform/SysPaths.h"

namespace kestrin {

class IconCache;

// The cheap attributes read when a process enters the table.
struct ProcessEntry {
    std::uint32_t pid = 0;
    platform::ProcessHandle handle;
    QString imagePath;  // or the caption when the image cannot be read
    QString name;
    QString userName;
    bool systemAccount = false;
};

// The attributes that do not change while a process lives, read once off the
// user-interface thread.
struct ProcessDetails {
    QString imagePath;
    QString commandLine;
    QString description;  // "" when the desktop knows none
    std::uint64_t diskBytes = 0;
    std::uint32_t sessionId = 0;
    bool is32Bit = false;
    std::optional<std::uint32_t> depFlags;
    platform::PriorityClass priority = platform::PriorityClass::Unknown;
    double privateWorkingSetKB = 0.0;
    int iconIndex = 0;  // in the program's icon cache
};

// A valid `handle` (from the event source) is kept rather than opening another.
ProcessEntry ReadProcessEntry(std::uint32_t pid, std::optional<std::uint32_t> systemPid,
                              const platform::SysPaths& paths = {},
                              platform::ProcessHandle handle = {});
// With an icon cache, also the description and icon the desktop gives the program.
ProcessDetails ReadProcessDetails(std::uint32_t pid, const platform::SysPaths& paths = {},
                                  IconCache* icons = nullptr);

}  // namespace kestrin
