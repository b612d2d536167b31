#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin::platform::proc {

// The kernel sets this in a task's flags for kernel threads.
inline constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
// Set by fork, cleared by exec.
inline constexpr std::uint64_t kForkNoExecFlag = 0x00000040;

// The fields of a /proc/PID/stat line that the process queries use.
struct ProcStat {
    std::string_view comm;  // points into the parsed text
    char state = '?';
    std::uint32_t ppid = 0;
    std::uint64_t flags = 0;
    std::uint64_t minorFaults = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::int64_t nice = 0;
    std::uint32_t threads = 0;
    std::uint64_t startTicks = 0;
    std::optional<std::uint32_t> policy;  // older kernels end the line before it
    // Where the program's code and arguments lie. 0 for a task without memory and
    // without the right to trace it (the code range then reads 1 and 1).
    std::uint64_t startCode = 0;
    std::uint64_t endCode = 0;
    std::uint64_t argStart = 0;

    bool IsKernelThread() const { return (flags & kKernelThreadFlag) != 0; }
    // A copy made by fork that has not started a program of its own yet.
    bool IsForkWithoutExec() const { return (flags & kForkNoExecFlag) != 0; }
    bool IsDead() const { return state == 'Z' || state == 'X' || state == 'x'; }
};

// Empty when the text is not a stat line (no parentheses, too few or malformed fields).
// The name may hold blanks and parentheses, so it ends at the last ')'.
std::optional<ProcStat> ParseProcStat(std::string_view text);

// Clock ticks of /proc to 100-ns units.
std::uint64_t TicksTo100ns(std::uint64_t ticks);

}  // namespace kestrin::platform::proc
