// Signals, scheduling and affinity on real child processes, read back from /proc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "TestAccount.h"
#include "platform/ProcessControl.h"
#include "platform/linux/ProcessHandleNative.h"

namespace kestrin::platform {
namespace {

using test::ChildProcess;
namespace fs = std::filesystem;

// A child with two extra threads, so that per-thread settings are seen on all of them.
std::vector<std::string> ThreadedChild() {
    // Two daemon threads sleep and the main thread blocks on stdin, so the child keeps three tasks
    // until its input closes.
    return {
        "/usr/bin/python3", "-c",
        "import sys, threading, time\n"
        "for _ in range(2): threading.Thread(target=time.sleep, args=(600,), daemon=True).start()\n"
        "sys.stdin.read()\n"};
}

// Each entry under /proc/<pid>/task is a thread ID; directory_iterator throws if the process is
// gone.
std::vector<std::uint32_t> Tasks(std::uint32_t pid) {
    std::vector<std::uint32_t> tids;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        tids.push_back(static_cast<std::uint32_t>(std::stoul(entry.path().filename().string())));
    return tids;
}

void WaitForThreads(std::uint32_t pid, std::size_t count) {
    for (int i = 0; i < 500 && Tasks(pid).size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(Tasks(pid).size(), count);
}

// Field n (1-based, as proc(5) counts) of a task's stat line.
long long StatField(std::uint32_t pid, std::uint32_t tid, int n) {
    // Reading starts after the last ")" and its blank, so the first token is field 3; for n = 19
    // the loop reads 17 tokens and keeps field 19, and a ")" inside the name cannot shift the
    // count.
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(file, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= n; ++i)
        rest >> field;
    return std::stoll(field);
}

std::string StatusLine(std::uint32_t pid, std::uint32_t tid, const std::string& key) {
    // Returns the value of the first line that starts with key and a colon, with the blanks after
    // the colon removed, or an empty string when no line matches.
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(key + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", key.size() + 1));
    }
    return {};
}

// Waits until the process ignores the signal (a shell sets its trap a moment after exec).
void WaitForIgnored(std::uint32_t pid, int signal) {
    // SigIgn is a hex mask with signal s at bit s-1; for SIGTERM, 15, that is bit 14, 0x4000.
    const unsigned long long bit = 1ull << (signal - 1);
    for (int i = 0; i < 500; ++i) {
        const std::string mask = StatusLine(pid, pid, "SigIgn");
        if (!mask.empty() && (std::stoull(mask, nullptr, 16) & bit) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the signal was never ignored";
}

bool Alive(std::uint32_t pid) {
    // Signal 0 only checks that the PID exists and may be signalled; an unreaped zombie still
    // counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool IsRoot() {
    return ::geteuid() == 0;
}

TEST(ProcessControlTest, TerminateAndKillEndTheProcessWithThatSignal) {
    // Each signal gets a fresh child, and WIFSIGNALED shows that the end came from the signal and
    // not from sleep exiting.
    for (const EndSignal signal : {EndSignal::Terminate, EndSignal::Kill}) {
        ChildProcess child({"/bin/sleep", "600"});
        const ProcessHandle handle = ProcessHandle::Open(child.Pid());
        ASSERT_TRUE(SignalProcess(handle, signal).Ok());
        const int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal == EndSignal::Kill ? SIGKILL : SIGTERM);
    }
}

TEST(ProcessControlTest, AProcessThatTrapsTerminateOutlivesItButNotKill) {
    // The empty trap makes the shell ignore TERM, and the read loop keeps it alive until its input
    // closes.
    ChildProcess child({"/bin/sh", "-c", "trap '' TERM; while read -r line; do :; done"});
    WaitForIgnored(child.Pid(), SIGTERM);
    const ProcessHandle handle = ProcessHandle::Open(child.Pid());
    // MayEnd is Ok although TERM is ignored, so it answers whether the caller may signal, not
    // whether the signal would end the process.
    EXPECT_TRUE(MayEnd(handle).Ok());
    ASSERT_TRUE(SignalProcess(handle, EndSignal::Terminate).Ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(handle.HasExited());
    ASSERT_TRUE(SignalProcess(handle, EndSignal::Kill).Ok());
    EXPECT_EQ(WTERMSIG(child.Wait()), SIGKILL);
    // Once the child is reaped, the same handle finds no process.
    EXPECT_EQ(SignalProcess(handle, EndSignal::Kill).error, ControlError::NoSuchProcess);
}

// A handle names its process by PID and start time; when the PID belongs to another
// process, nothing reaches that one, with or without a descriptor.
TEST(ProcessControlTest, AHandleWhoseStartTimeNoLongerMatchesSignalsNothing) {
    ChildProcess other({"/bin/sleep", "600"});
    const ProcessHandle real = ProcessHandle::Open(other.Pid());
    // Same PID, a start time one tick earlier, no descriptor (-1) and /proc as the root: the
    // handle names a process that is not the running one.
    const ProcessHandle stale =
        ProcessHandleNative::Make(other.Pid(), real.StartTime() - 1, -1, "/proc");
    EXPECT_EQ(SignalProcess(stale, EndSignal::Kill).error, ControlError::NoSuchProcess);
    EXPECT_EQ(MayEnd(stale).error, ControlError::NoSuchProcess);
    EXPECT_EQ(SetPriorityClass(stale, PriorityClass::Low).error, ControlError::NoSuchProcess);
    EXPECT_EQ(SetProcessAffinity(stale, {0}).error, ControlError::NoSuchProcess);
    EXPECT_TRUE(ProcessAffinity(stale).empty());
    EXPECT_TRUE(Alive(other.Pid()));
    // Field 19 is the nice value; a 0 here shows that the refused Low priority left the live
    // process unchanged.
    EXPECT_EQ(StatField(other.Pid(), other.Pid(), 19), 0);
    EXPECT_EQ(SignalProcess({}, EndSignal::Kill).error, ControlError::NoSuchProcess);
}

// The real thing: the PID of an ended process is handed to a new one (forced through
// ns_last_pid, which needs root); the old handle must not hit it.
TEST(ProcessControlTest, AReusedPidIsNeverSignalled) {
    // Held in an optional so the first child can be ended and reaped while its handles live on.
    std::optional<ChildProcess> first(std::in_place, std::vector<std::string>{"/bin/sleep", "600"});
    const std::uint32_t pid = first->Pid();
    const ProcessHandle withDescriptor = ProcessHandle::Open(pid);
    ASSERT_TRUE(withDescriptor.HasDescriptor());
    const ProcessHandle withoutDescriptor =
        ProcessHandleNative::Make(pid, withDescriptor.StartTime(), -1, "/proc");
    first.reset();  // killed and reaped: the PID is free
    // Start times count clock ticks; a real reuse comes after the PID space wrapped,
    // never within the tick the first process started in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Writing pid - 1 to ns_last_pid makes the next PID handed out be pid, unless another process
    // starts first; hence up to 50 tries.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::ofstream lastPid("/proc/sys/kernel/ns_last_pid");
        // Without root the write fails and the stream goes bad, which skips the test instead of
        // failing it.
        if (!(lastPid << (pid - 1) << std::flush))
            GTEST_SKIP() << "cannot choose the next PID (needs root)";
        lastPid.close();
        ChildProcess second({"/bin/sleep", "600"});
        // Another process took the PID; this child ends with the iteration, and the next try
        // writes ns_last_pid again.
        if (second.Pid() != pid)
            continue;
        // Neither the handle with a descriptor nor the one with only the recorded start time may
        // reach the new holder of the PID.
        EXPECT_EQ(SignalProcess(withDescriptor, EndSignal::Kill).error,
                  ControlError::NoSuchProcess);
        EXPECT_EQ(SignalProcess(withoutDescriptor, EndSignal::Kill).error,
                  ControlError::NoSuchProcess);
        EXPECT_EQ(SetPriorityClass(withoutDescriptor, PriorityClass::Low).error,
                  ControlError::NoSuchProcess);
        // The new process is alive with nice 0, so neither the kill nor the priority change
        // reached it.
        EXPECT_TRUE(Alive(pid));
        EXPECT_EQ(StatField(pid, pid, 19), 0);
        return;
    }
    GTEST_SKIP() << "another process took the PID every time";
}

// The expected read-back for one class: nice from stat field 19 and policy from field 41.
struct PriorityCase {
    PriorityClass priority;
    long long nice;
    long long policy;  // 0 time-sharing, 2 round-robin
    // True where the change needs root: realtime, a negative nice, or a nice lower than the
    // child's current one.
    bool needsPrivilege;
};

TEST(ProcessControlTest, PriorityClassesReachEveryThread) {
    ChildProcess child(ThreadedChild());
    WaitForThreads(child.Pid(), 3);
    const ProcessHandle handle = ProcessHandle::Open(child.Pid());
    // The cases run in order on one child, so each starts from the one before. Without root, the
    // three cases before Normal are refused and the child stays at nice 19 from Low. Going back to
    // 0 then lowers nice, so Normal needs privilege too.
    const PriorityCase cases[] = {
        {PriorityClass::BelowNormal, 5, 0, false}, {PriorityClass::Low, 19, 0, false},
        {PriorityClass::Realtime, 0, 2, true},     {PriorityClass::High, -10, 0, true},
        {PriorityClass::AboveNormal, -5, 0, true}, {PriorityClass::Normal, 0, 0, true},
    };
    for (const PriorityCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.priority));
        const ControlResult result = SetPriorityClass(handle, c.priority);
        if (c.needsPrivilege && !IsRoot()) {
            EXPECT_EQ(result.error, ControlError::PermissionDenied);
            continue;
        }
        ASSERT_TRUE(result.Ok());
        // Every task is checked, because the setting must reach all three threads; nice is
        // compared only under time-sharing.
        for (const std::uint32_t tid : Tasks(child.Pid())) {
            EXPECT_EQ(StatField(child.Pid(), tid, 41), c.policy) << "thread " << tid;
            if (c.policy == 0) {
                EXPECT_EQ(StatField(child.Pid(), tid, 19), c.nice) << "thread " << tid;
            }
        }
        EXPECT_EQ(ProcessPriorityClass(child.Pid()), c.priority);
    }
    EXPECT_EQ(SetPriorityClass(handle, PriorityClass::Unknown).error, ControlError::InvalidValue);
}

TEST(ProcessControlTest, AffinityIsSetForEveryThreadAndReadBack) {
    const std::vector<unsigned> cpus = LogicalProcessors();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(cpus.size(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    ChildProcess child(ThreadedChild());
    WaitForThreads(child.Pid(), 3);
    const ProcessHandle handle = ProcessHandle::Open(child.Pid());
    // A fresh child is expected to be allowed on every listed processor.
    EXPECT_EQ(ProcessAffinity(handle), cpus);

    const unsigned last = cpus.back();
    ASSERT_TRUE(SetProcessAffinity(handle, {last}).Ok());
    for (const std::uint32_t tid : Tasks(child.Pid()))
        EXPECT_EQ(StatusLine(child.Pid(), tid, "Cpus_allowed_list"), std::to_string(last));
    EXPECT_EQ(ProcessAffinity(handle), std::vector<unsigned>{last});

    ASSERT_TRUE(SetProcessAffinity(handle, cpus).Ok());
    EXPECT_EQ(ProcessAffinity(handle), cpus);

    // Nothing, beyond what the system counts, and no online processor are refused.
    for (const std::vector<unsigned>& invalid :
         {std::vector<unsigned>{}, std::vector<unsigned>{100000}, std::vector<unsigned>{1000}}) {
        EXPECT_EQ(SetProcessAffinity(handle, invalid).error, ControlError::InvalidValue);
    }
    EXPECT_EQ(ProcessAffinity(handle), cpus);
}

TEST(ProcessControlTest, ParentLinksNameTheParent) {
    ChildProcess child({"/bin/sleep", "600"});
    EXPECT_EQ(ParentProcessId(child.Pid()), static_cast<std::uint32_t>(::getpid()));
    // PID 1 has no parent to name, so the answer is empty and not 0.
    EXPECT_EQ(ParentProcessId(1), std::nullopt);
}

// Another user's process: an unprivileged caller is refused, told whose it is, and the
// process lives on.
TEST(ProcessControlTest, AnotherUsersProcessGivesPermissionDeniedWithItsOwner) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root to create the other user";
    // An account of the test's own, removed with its processes after.
    const TestAccount account(QStringLiteral("kestrin-c"));
    ASSERT_TRUE(account.IsValid() && account.IsOther());
    const std::string user = account.Name().toStdString();
    ChildProcess target({"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups",
                         "/bin/sleep", "600"});
    // setpriv runs as root until it has changed user and started sleep.
    for (int i = 0; i < 500 && ProcessUserName(target.Pid()) != user; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above allows about five seconds; the handle is opened only once the account owns
    // the process, so the refusals concern that owner.
    ASSERT_EQ(ProcessUserName(target.Pid()), user);
    const ProcessHandle handle = ProcessHandle::Open(target.Pid());
    ASSERT_TRUE(handle);

    // The caller gives up root in a child of its own and reports what it was told.
    const pid_t caller = ::fork();
    if (caller == 0) {
        // The group is changed first, because after setuid the process could no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        const ControlResult asked = MayEnd(handle);
        const ControlResult signal = SignalProcess(handle, EndSignal::Kill);
        const ControlResult priority = SetPriorityClass(handle, PriorityClass::Low);
        const ControlResult affinity = SetProcessAffinity(handle, {0});
        const bool denied = asked.error == ControlError::PermissionDenied &&
                            signal.error == ControlError::PermissionDenied &&
                            priority.error == ControlError::PermissionDenied &&
                            affinity.error == ControlError::PermissionDenied;
        // Only the signal and priority results must carry the owner's name.
        const bool named = signal.owner == user && priority.owner == user;
        ::_exit(denied ? (named ? 0 : 2) : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not denied, 2: owner not named";
    // After all four refused calls the target still runs, and its nice is still 0.
    EXPECT_FALSE(handle.HasExited());
    EXPECT_EQ(StatField(target.Pid(), target.Pid(), 19), 0);
}

TEST(ProcessControlTest, TheAdministratorHelperChecksTheStartTimeAndItsArguments) {
    ChildProcess child({"/bin/sleep", "600"});
    const ProcessHandle handle = ProcessHandle::Open(child.Pid());
    const std::string pid = std::to_string(child.Pid());
    const std::string start = std::to_string(handle.StartTime());
    const std::string wrongStart = std::to_string(handle.StartTime() + 1);
    // Each request is kind, PID, start time and value; a start time one tick late gets the
    // NoSuchProcess code, and any malformed field gets kAdministratorBadArguments.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } refused[] = {
        {{"signal", pid, wrongStart, "KILL"}, static_cast<int>(ControlError::NoSuchProcess)},
        {{"signal", pid, start, "HUP"}, kAdministratorBadArguments},
        {{"signal", pid, start}, kAdministratorBadArguments},
        {{"priority", pid, start, "urgent"}, kAdministratorBadArguments},
        {{"affinity", pid, start, "0-"}, kAdministratorBadArguments},
        {{"affinity", pid, start, ""}, kAdministratorBadArguments},
        {{"reboot", pid, start, "now"}, kAdministratorBadArguments},
        {{"signal", "-1", start, "KILL"}, kAdministratorBadArguments},
        {{"signal", pid + "x", start, "KILL"}, kAdministratorBadArguments},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(RunAdministratorRequest(c.arguments), c.exitCode) << c.arguments[0];
        EXPECT_TRUE(Alive(child.Pid()));
    }
    EXPECT_EQ(RunAdministratorRequest({"priority", pid, start, "belownormal"}), 0);
    // belownormal gives nice 5, as in the priority table above.
    EXPECT_EQ(StatField(child.Pid(), child.Pid(), 19), 5);
    EXPECT_EQ(RunAdministratorRequest({"affinity", pid, start, "0"}), 0);
    EXPECT_EQ(ProcessAffinity(handle), std::vector<unsigned>{0});
    EXPECT_EQ(RunAdministratorRequest({"signal", pid, start, "TERM"}), 0);
    // TERM is accepted where HUP was refused, and it ends the child.
    EXPECT_EQ(WTERMSIG(child.Wait()), SIGTERM);
}

TEST(ProcessControlTest, TheAdministratorCommandIsAnArgumentVectorThroughPkexec) {
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // PATH points at a new empty directory, so no pkexec is found and retrying as administrator is
    // unavailable.
    const fs::path dir =
        fs::temp_directory_path() / ("kestrin-pkexec-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("PATH", dir.c_str(), 1);
    AdministratorRequest request;
    request.pid = 42;
    request.startTime = 7;
    EXPECT_FALSE(CanRetryAsAdministrator());
    EXPECT_TRUE(AdministratorCommand("/usr/bin/kestrin", request).empty());

    const fs::path pkexec = dir / "pkexec";
    // An empty file with owner permissions is enough for CanRetryAsAdministrator to find pkexec.
    std::ofstream(pkexec) << "";
    fs::permissions(pkexec, fs::perms::owner_all);
    EXPECT_TRUE(CanRetryAsAdministrator());
    const std::string p = pkexec.string();
    request.kind = AdministratorRequest::Kind::Affinity;
    request.cpus = {0, 2};
    // The vector holds pkexec's full path, the program, --process-control, the kind, PID, start
    // time and value; processors 0 and 2 are joined as "0,2".
    EXPECT_EQ(AdministratorCommand("/usr/bin/kestrin", request),
              (std::vector<std::string>{p, "/usr/bin/kestrin", "--process-control", "affinity",
                                        "42", "7", "0,2"}));
    request.kind = AdministratorRequest::Kind::Priority;
    request.priority = PriorityClass::AboveNormal;
    // Only the last element is compared: the priority value is spelled in lower case.
    EXPECT_EQ(AdministratorCommand("/usr/bin/kestrin", request).back(), "abovenormal");
    request.kind = AdministratorRequest::Kind::Signal;
    request.signal = EndSignal::Kill;
    EXPECT_EQ(AdministratorCommand("/usr/bin/kestrin", request),
              (std::vector<std::string>{p, "/usr/bin/kestrin", "--process-control", "signal", "42",
                                        "7", "KILL"}));
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrin::platform
