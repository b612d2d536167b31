/*
 * Exercises ProcessHandle against real children of the test. Open ties a handle to a PID together
 * with that process's start time, Terminate kills it with SIGKILL, and HasExited reports when the
 * process is gone or its PID now names another one. Share lets copies hold one pidfd between them,
 * which test::PidfdsOf counts, and a move leaves its source null. While a test::ScarceDescriptors
 * lives, Open comes back without a descriptor. A stat file written into a FixtureTree lets a test
 * change the start time the handle reads.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "ChildProcess.h"
#include "Descriptors.h"
#include "FakeProcess.h"
#include "platform/ProcessHandle.h"
#include "platform/ProcessQueries.h"

namespace kestrin::platform {
namespace {

// A child that stays alive long enough for every test here to act on it while it runs.
test::ChildProcess Sleeper() {
    return test::ChildProcess({"/bin/sleep", "30"});
}

TEST(ProcessHandleTest, TerminateKillsTheProcess) {
    auto child = Sleeper();
    ProcessHandle handle = ProcessHandle::Open(child.Pid());
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle.Pid(), child.Pid());
    EXPECT_GT(handle.StartTime(), 0u);
    EXPECT_FALSE(handle.HasExited());

    // Terminate must succeed while the process runs; the wait status below shows the signal was
    // SIGKILL.
    EXPECT_TRUE(handle.Terminate());
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // Once the child is reaped, HasExited turns true and later calls refuse to signal.
    EXPECT_TRUE(handle.HasExited());
    EXPECT_FALSE(handle.Terminate());  // gone: silent failure
}

TEST(ProcessHandleTest, StartTimeTellsProcessesApart) {
    auto first = Sleeper();
    const ProcessHandle a = ProcessHandle::Open(first.Pid());
    const ProcessHandle again = ProcessHandle::Open(first.Pid());
    ::usleep(20'000);
    // The pause before the second child keeps the two starts from falling on the same start-time
    // reading, so the strict less-than below can hold.
    auto second = Sleeper();
    const ProcessHandle b = ProcessHandle::Open(second.Pid());
    ASSERT_TRUE(a && again && b);
    // Two opens of one process read the same start time; a later process reads a larger one.
    EXPECT_EQ(a.StartTime(), again.StartTime());
    EXPECT_LT(a.StartTime(), b.StartTime());
}

TEST(ProcessHandleTest, NullForIdleAndVanishedProcesses) {
    // The idle PID has no process to hold, so Open gives a null handle.
    EXPECT_FALSE(ProcessHandle::Open(kIdlePid));
    std::uint32_t reaped = 0;
    {
        auto child = test::ChildProcess({"/bin/true"});
        reaped = child.Pid();
        child.Wait();
    }
    // Once the child is reaped its PID names nothing, and Open gives null.
    EXPECT_FALSE(ProcessHandle::Open(reaped));

    // A default handle is null: it cannot terminate and counts as exited.
    ProcessHandle none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.Terminate());
    EXPECT_TRUE(none.HasExited());
}

TEST(ProcessHandleTest, AZombieCountsAsGone) {
    auto child = Sleeper();
    ::kill(static_cast<pid_t>(child.Pid()), SIGKILL);
    siginfo_t info{};
    // WNOWAIT leaves the killed child as an unreaped zombie, which Open must still refuse.
    ASSERT_EQ(::waitid(P_PID, child.Pid(), &info, WEXITED | WNOWAIT), 0);  // not reaped
    EXPECT_FALSE(ProcessHandle::Open(child.Pid()));
}

TEST(ProcessHandleTest, MovesKeepOneOwner) {
    auto child = Sleeper();
    ProcessHandle first = ProcessHandle::Open(child.Pid());
    ProcessHandle second = std::move(first);
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from is null by contract
    ASSERT_TRUE(second);
    EXPECT_EQ(second.Pid(), child.Pid());

    auto other = Sleeper();
    ProcessHandle third = ProcessHandle::Open(other.Pid());
    // Move assignment drops the handle third held on the other child and takes over the first
    // child's.
    third = std::move(second);
    EXPECT_EQ(third.Pid(), child.Pid());
    EXPECT_TRUE(third.Terminate());
    child.Wait();
    EXPECT_TRUE(third.HasExited());
}

TEST(ProcessHandleTest, SharedCopiesHoldOneDescriptorUntilTheLastGoes) {
    auto child = Sleeper();
    ProcessHandle first = ProcessHandle::Open(child.Pid());
    ASSERT_TRUE(first.HasDescriptor());
    {
        // Share adds a holder of the same pidfd rather than opening a new one, so the count stays
        // at one.
        ProcessHandle copy = first.Share();
        EXPECT_EQ(copy.StartTime(), first.StartTime());
        EXPECT_EQ(test::PidfdsOf(child.Pid()), 1);
        // Resetting the original leaves the copy's shared descriptor open.
        first = {};
        EXPECT_EQ(test::PidfdsOf(child.Pid()), 1);
        EXPECT_TRUE(copy.Terminate());
    }
    // The descriptor closes together with its last holder.
    EXPECT_EQ(test::PidfdsOf(child.Pid()), 0);
}

// Without a descriptor to spare the handle is still good: the start time read at the
// open tells its process from a later owner of the PID.
TEST(ProcessHandleTest, WithoutADescriptorTheStartTimeNamesTheProcess) {
    auto child = Sleeper();
    // Opened before descriptors run short, this handle keeps a pidfd and gives the start time to
    // compare against.
    const ProcessHandle described = ProcessHandle::Open(child.Pid());
    test::ScarceDescriptors scarce;
    // While scarce lives, Open still succeeds but gets no pidfd.
    ProcessHandle handle = ProcessHandle::Open(child.Pid());
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle.HasDescriptor());
    EXPECT_EQ(test::PidfdsOf(child.Pid()), 1);  // the described one's
    EXPECT_EQ(handle.StartTime(), described.StartTime());
    EXPECT_FALSE(handle.HasExited());

    // Without a pidfd, Terminate still kills the child, as the wait status shows.
    EXPECT_TRUE(handle.Terminate());
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(handle.HasExited());
    EXPECT_FALSE(handle.Terminate());
}

TEST(ProcessHandleTest, WithoutADescriptorAReusedPidIsNeverHit) {
    auto child = Sleeper();
    test::FixtureTree tree;
    test::FakeProcess listed;
    listed.pid = child.Pid();
    listed.startTicks = 1000;
    listed.WriteStat(tree);
    test::ScarceDescriptors scarce;
    // The handle reads its start time from the fixture's stat file, so the test can rewrite it
    // later.
    ProcessHandle handle = ProcessHandle::Open(child.Pid(), tree.Paths());
    ASSERT_TRUE(handle);
    ASSERT_FALSE(handle.HasDescriptor());
    EXPECT_FALSE(handle.HasExited());

    listed.startTicks = 2000;  // the PID now names a later process
    listed.WriteStat(tree);
    // A different start time under the same PID makes the handle treat its own process as gone.
    EXPECT_TRUE(handle.HasExited());
    EXPECT_FALSE(handle.Terminate());
    // Signal 0 only checks that the process exists: the real child is still alive, so the refused
    // Terminate sent it nothing.
    EXPECT_EQ(::kill(static_cast<pid_t>(child.Pid()), 0), 0);
}

}  // namespace
}  // namespace kestrin::platform
