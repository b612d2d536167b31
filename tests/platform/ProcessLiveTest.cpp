/*
 * Checks the process queries and ReadProcessSample against the running machine, with a shell
 * started by the test and the test process itself as subjects. The expected values come from
 * independent sources: the passwd entry of the effective UID, realpath of the shell, the Kthread
 * line of each status file and the number of online processors. Checks that depend on what the
 * machine has, such as a system process or a service manager, only run when one is found.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"

// The process queries on the real machine, with a child of the test as the subject.
namespace kestrin::platform {
namespace {

// A shell that waits on its standard input, started with an argument holding a blank.
test::ChildProcess WaitingShell() {
    // Both the -c script and the last argument hold blanks, so the expected command line quotes
    // each of them.
    return test::ChildProcess({"/bin/sh", "-c", "read line", "kestrin test"});
}

std::string RealPath(const char* path) {
    // realpath with a null buffer allocates its result, which is freed below; a failure gives an
    // empty string.
    char* real = ::realpath(path, nullptr);
    std::string result = real ? real : "";
    ::free(real);
    return result;
}

// What the kernel says in status, independent of the stat flags the queries use.
bool StatusSaysKernelThread(std::uint32_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Kthread:")) {
            // The field holds 1 for a kernel thread; a status file without the line counts as not
            // a kernel thread.
            return line.find('1') != std::string::npos;
        }
    }
    return false;
}

TEST(ProcessLiveTest, FindsAChildWithItsAttributes) {
    auto child = WaitingShell();
    const auto pids = EnumProcesses();
    ASSERT_TRUE(pids);
    ASSERT_FALSE(pids->empty());
    // The list is sorted and starts with the idle PID, so binary_search can find the child and
    // this process in it.
    EXPECT_EQ(pids->front(), kIdlePid);
    EXPECT_TRUE(std::is_sorted(pids->begin(), pids->end()));
    EXPECT_TRUE(std::binary_search(pids->begin(), pids->end(), child.Pid()));
    EXPECT_TRUE(std::binary_search(pids->begin(), pids->end(), ::getpid()));

    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(ProcessUserName(child.Pid()), me->pw_name);
    EXPECT_EQ(ProcessUid(child.Pid()), ::geteuid());
    // Arguments holding blanks are quoted, and the others are joined as they are.
    EXPECT_EQ(ProcessCommandLine(child.Pid()), "/bin/sh -c \"read line\" \"kestrin test\"");
    // /bin/sh is compared in resolved form, because the image path is expected to be the real
    // file.
    EXPECT_EQ(ProcessImagePath(child.Pid()), RealPath("/bin/sh"));
    EXPECT_EQ(ProcessCaption(child.Pid()), "sh");
    EXPECT_FALSE(ProcessIs32Bit(child.Pid()));
    // The child's priority class is expected to match the test's own.
    EXPECT_EQ(ProcessDepFlags(child.Pid()), 1u);
    EXPECT_EQ(ProcessPriorityClass(child.Pid()), ProcessPriorityClass(::getpid()));
    EXPECT_NE(ProcessPriorityClass(child.Pid()), PriorityClass::Unknown);
}

TEST(ProcessLiveTest, KernelThreadsStayHiddenExceptTheSystemProcess) {
    const auto pids = EnumProcesses();
    ASSERT_TRUE(pids);
    // A machine may lack a system process; its checks only run when one is found.
    const auto system = SystemProcessId();
    if (system) {
        EXPECT_TRUE(std::binary_search(pids->begin(), pids->end(), *system));
        EXPECT_EQ(ProcessUserName(*system), "root");
        const auto sample = ReadProcessSample(*system, kSampleTimes | kSampleThreads);
        ASSERT_TRUE(sample.threads);
        EXPECT_GE(*sample.threads, 1u);
    }
    // Apart from the idle PID and the system process, no listed PID may be a kernel thread by its
    // own status file.
    for (const std::uint32_t pid : *pids) {
        if (pid != kIdlePid && pid != system) {
            EXPECT_FALSE(StatusSaysKernelThread(pid)) << pid;
        }
    }
}

TEST(ProcessLiveTest, SamplesItself) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    const ProcessSample sample = ReadProcessSample(self, kSampleAll);
    ASSERT_TRUE(sample.times && sample.memory && sample.threads && sample.io);
    // The test process should use more than 1 MiB, and its peak cannot be below its current
    // working set.
    EXPECT_GT(sample.memory->workingSet, 1024u * 1024);
    EXPECT_GE(sample.memory->peakWorkingSet, sample.memory->workingSet);
    EXPECT_GT(sample.memory->pageFaults, 0u);
    EXPECT_GE(*sample.threads, 1u);
    EXPECT_GT(sample.io->readBytes, 0u);
    EXPECT_GE(sample.handles, 3u);
    ASSERT_TRUE(sample.privateWorkingSetBytes);
    EXPECT_GT(*sample.privateWorkingSetBytes, 0u);
    // Private pages are part of the working set, so they cannot exceed it.
    EXPECT_LE(*sample.privateWorkingSetBytes, sample.memory->workingSet);

    // The idle PID yields one thread per online processor and kernel time above zero.
    const ProcessSample idle = ReadProcessSample(kIdlePid, kSampleAll);
    ASSERT_TRUE(idle.times && idle.threads);
    EXPECT_EQ(*idle.threads, static_cast<std::uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(idle.times->kernel, 0u);
}

TEST(ProcessLiveTest, SystemAccountsOfThisMachine) {
    EXPECT_TRUE(IsSystemAccount(0));
    EXPECT_FALSE(IsSystemAccount(65534));
    const std::string host = ServiceHostPath();
    // Without a service manager the path is empty and nothing is checked; otherwise it must
    // already be canonical and end in systemd.
    if (!host.empty()) {
        EXPECT_EQ(host, RealPath(host.c_str()));
        EXPECT_TRUE(host.ends_with("/systemd"));
    }
}

}  // namespace
}  // namespace kestrin::platform
