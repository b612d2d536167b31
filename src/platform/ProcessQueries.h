#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The synthetic "System Idle Process" row; no such process exists in the system.
inline constexpr std::uint32_t kIdlePid = 0;

// The process that plays "System": the kernel-thread daemon (PID 2 on a normal
// machine). Empty inside a PID namespace that hides it.
std::optional<std::uint32_t> SystemProcessId(const SysPaths& paths = {});

// Every process, ascending, kIdlePid first; kernel threads are left out except the
// system process. Empty when the process list cannot be read at all.
std::optional<std::vector<std::uint32_t>> EnumProcesses(const SysPaths& paths = {});

// One-time attributes of a process. None of them throws; a failed read gives the
// stated fallback.

// Effective user id of the process.
std::optional<std::uint32_t> ProcessUid(std::uint32_t pid, const SysPaths& paths = {});
// Account name of the process's effective user; "" when unknown.
std::string ProcessUserName(std::uint32_t pid, const SysPaths& paths = {});
// Account name of a user id from the password database, cached; "" without an entry.
std::string UserNameOfUid(std::uint32_t uid);

// Full path of the executable image; "" when it cannot be read.
std::string ProcessImagePath(std::uint32_t pid, const SysPaths& paths = {});
// Short name that needs no access rights: the program name the process was started
// with when that agrees with the kernel's name for it, else the kernel's name.
std::string ProcessCaption(std::uint32_t pid, const SysPaths& paths = {});
// The file the command line's first argument names, when that is an absolute path to an
// existing file; "" otherwise. Needs no rights over the process, so it stands in for
// the image path of other users' processes; a process may name itself anything.
std::string ProcessArgumentPath(std::uint32_t pid, const SysPaths& paths = {});
// Whole command line, arguments joined by blanks, an argument holding a blank in
// double quotes; "" when unreadable or empty.
std::string ProcessCommandLine(std::uint32_t pid, const SysPaths& paths = {});

// True for a 32-bit image; false for 64-bit and when unreadable.
bool ProcessIs32Bit(std::uint32_t pid, const SysPaths& paths = {});
// Execution-protection flags: 1 when data pages are not executable, 0 when they are;
// empty when unreadable.
std::optional<std::uint32_t> ProcessDepFlags(std::uint32_t pid, const SysPaths& paths = {});

enum class PriorityClass { Unknown, Low, BelowNormal, Normal, AboveNormal, High, Realtime };
PriorityClass ProcessPriorityClass(std::uint32_t pid, const SysPaths& paths = {});

// Login session of the process as a number (see SessionIdMap); 0 when it belongs to none.
std::uint32_t ProcessSessionId(std::uint32_t pid, const SysPaths& paths = {});

// The account shown for the idle and system rows.
std::string SystemAccountName();
// True for root and the system accounts (below UID_MIN of login.defs), not for nobody.
bool IsSystemAccount(std::uint32_t uid, const SysPaths& paths = {});
// Canonical path of the service manager's binary; "" when there is none.
std::string ServiceHostPath(const SysPaths& paths = {});

}  // namespace kestrin::platform
