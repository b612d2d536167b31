#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessHandle.h"
#include "platform/ProcessQueries.h"
#include "platform/SysPaths.h"

namespace kestrin::platform {

// Why a request on a process did not go through.
enum class ControlError {
    None,
    NoSuchProcess,     // it has ended (or the handle is null)
    PermissionDenied,  // the process belongs to someone this program may not touch
    InvalidValue,      // the system refused the value itself
    Failed,            // anything else
};

struct ControlResult {
    ControlError error = ControlError::None;
    std::string owner;  // with PermissionDenied: the account the process runs as
    bool Ok() const { return error == ControlError::None; }
};

// Signals the user may send: a polite request to end, and the end without a choice.
enum class EndSignal { Terminate, Kill };

// Every request below names the process by its handle, so it reaches that process or
// none: the PID is only used while the process is proven to still hold it (its
// descriptor, or its start time read before and its descriptor still open after).

ControlResult SignalProcess(const ProcessHandle& process, EndSignal signal,
                            const SysPaths& paths = {});
// Whether this program may end the process, asked without sending anything. Windows on
// the display can be closed by anyone, so this is asked before a window is.
ControlResult MayEnd(const ProcessHandle& process, const SysPaths& paths = {});

// Niceness the priority classes are set with.
inline constexpr int kNiceHigh = -10;
inline constexpr int kNiceAboveNormal = -5;
inline constexpr int kNiceNormal = 0;
inline constexpr int kNiceBelowNormal = 5;
inline constexpr int kNiceLow = 19;

// Gives every thread of the process the class: Realtime is round-robin scheduling
// (where the caller may grant it), the others the time-sharing policy with their
// niceness. Unknown is an invalid value.
ControlResult SetPriorityClass(const ProcessHandle& process, PriorityClass priority,
                               const SysPaths& paths = {});

// Whether this program may give the process `priority` after it has been set
// lower: an ordinary user may lower a priority, but raise it only as far as
// the process's limits allow (none, by default).
bool MayRaisePriorityTo(const ProcessHandle& process, PriorityClass priority,
                        const SysPaths& paths = {});

// The logical processors the process may run on, ascending; empty when unreadable.
std::vector<unsigned> ProcessAffinity(const ProcessHandle& process, const SysPaths& paths = {});
// Sets the processors of every thread; an empty set or one without an online processor
// is an invalid value.
ControlResult SetProcessAffinity(const ProcessHandle& process, const std::vector<unsigned>& cpus,
                                 const SysPaths& paths = {});
// The logical processors of the machine, online ones, ascending (at least one).
std::vector<unsigned> LogicalProcessors(const SysPaths& paths = {});

// Parent process of a process; empty when it has ended or has none.
std::optional<std::uint32_t> ParentProcessId(std::uint32_t pid, const SysPaths& paths = {});

// What the administrator's retry does, in the terms of the command line of its helper.
struct AdministratorRequest {
    enum class Kind { Signal, Priority, Affinity } kind = Kind::Signal;
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;  // the handle's, so the helper hits the same process
    EndSignal signal = EndSignal::Terminate;
    PriorityClass priority = PriorityClass::Normal;
    std::vector<unsigned> cpus;
};

// True when a graphical privilege prompt (pkexec) is installed.
bool CanRetryAsAdministrator();
// The argument vector that runs `helperProgram` (this program) through pkexec to carry
// out the request as the administrator; empty when pkexec is not installed. Never a
// shell: every value is one argument.
std::vector<std::string> AdministratorCommand(const std::string& helperProgram,
                                              const AdministratorRequest& request);
// The first argument that makes the program act as that helper.
inline constexpr const char* kAdministratorHelperOption = "--process-control";
// The helper's side: the arguments after the option. Opens the process by PID, checks
// its start time and carries the request out. Returns the exit code: the ControlError's
// value (0 on success), or kAdministratorBadArguments.
inline constexpr int kAdministratorBadArguments = 64;
int RunAdministratorRequest(const std::vector<std::string>& arguments, const SysPaths& paths = {});

}  // namespace kestrin::platform
