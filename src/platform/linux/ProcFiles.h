#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/ProcStat.h"

namespace kestrin::platform::proc {

// "<root>/<pid>/<name>".
std::string PidPath(const std::string& root, std::uint32_t pid, std::string_view name);

// Reads <root>/<pid>/<name> into `out`, reusing its storage; false when unreadable.
bool ReadPidFile(const std::string& root, std::uint32_t pid, std::string_view name,
                 std::string& out, std::size_t maxBytes = 1024 * 1024);

// Same for the files the kernel writes as one record (stat, status, io, smaps_rollup):
// a read into a larger buffer returns the whole record, so a short read is the end
// and the read that would return 0 is saved.
bool ReadPidRecord(const std::string& root, std::uint32_t pid, std::string_view name,
                   std::string& out);

// The parsed stat of a process; its name points into `buffer`.
std::optional<ProcStat> ReadPidStat(const std::string& root, std::uint32_t pid,
                                    std::string& buffer);

// The numeric entries of the process directory, ascending, into `pids`. False when
// the directory cannot be read.
bool ListPids(const std::string& root, std::vector<std::uint32_t>& pids);

// The kernel-thread daemon: PID 2 when it is, else the first task with parent 0 and
// the kernel-thread flag.
std::optional<std::uint32_t> FindSystemPid(const std::string& root);

// Calls visit for every kernel thread, the daemon included, with its parsed stat. The
// candidates are the daemon's children where the kernel lists them, else every process.
void VisitKernelThreads(const std::string& root, std::uint32_t systemPid,
                        const std::function<void(std::uint32_t, const ProcStat&)>& visit);

}  // namespace kestrin::platform::proc
