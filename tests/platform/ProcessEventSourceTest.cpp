#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "Descriptors.h"
#include "FakeProcess.h"
#include "FixtureTree.h"
#include "platform/ProcessEventSource.h"
#include "platform/ProcessQueries.h"

namespace kestrin::platform {
namespace {

using Clock = std::chrono::steady_clock;
using PollResult = ProcessEventSource::PollResult;

bool Contains(const std::vector<std::uint32_t>& pids, std::uint32_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

bool Contains(const std::vector<ProcessHandle>& handles, std::uint32_t pid) {
    return std::any_of(handles.begin(), handles.end(),
                       [pid](const ProcessHandle& handle) { return handle.Pid() == pid; });
}

std::vector<ProcessEventSource::Known> WithoutHandles(const std::vector<std::uint32_t>& pids) {
    std::vector<ProcessEventSource::Known> known;
    for (const std::uint32_t pid : pids)
        known.push_back({pid, {}});
    return known;
}

// A source seeded with the machine's processes, as the process table starts it;
// `seed` receives the PIDs it was given.
std::unique_ptr<ProcessEventSource> SeededSource(std::vector<std::uint32_t>* seed = nullptr) {
    auto source = std::make_unique<ProcessEventSource>();
    EXPECT_TRUE(source->Open());
    const auto pids = EnumProcesses();
    EXPECT_TRUE(pids);
    source->Seed(WithoutHandles(pids.value_or(std::vector<std::uint32_t>{})));
    if (seed)
        *seed = pids.value_or(std::vector<std::uint32_t>{});
    return source;
}

// Polls every 1,000 ms until `wanted` shows up in the chosen list; the time it took,
// or a very long time. `kept` receives the handles of the processes created meanwhile.
enum class In { Created, Exited };

Clock::duration PollUntil(ProcessEventSource& source, std::uint32_t wanted, In list,
                          std::vector<ProcessHandle>* kept = nullptr) {
    const auto start = Clock::now();
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        if (source.Poll(created, exited, 1000) != PollResult::Ok) {
            break;
        }
        if (kept) {
            for (ProcessHandle& handle : created)
                kept->push_back(handle.Share());
        }
        if (list == In::Created ? Contains(created, wanted) : Contains(exited, wanted)) {
            return Clock::now() - start;
        }
    }
    return std::chrono::hours(1);
}

TEST(ProcessEventSourceTest, ReportsAChildStartingAndEnding) {
    auto source = SeededSource();
    auto child = std::make_unique<test::ChildProcess>(std::vector<std::string>{"/bin/sleep", "30"});
    const std::uint32_t pid = child->Pid();
    const auto createdAfter = PollUntil(*source, pid, In::Created);
    EXPECT_LE(createdAfter, std::chrono::milliseconds(2100));

    child.reset();  // killed and reaped
    const auto exitedAfter = PollUntil(*source, pid, In::Exited);
    EXPECT_LE(exitedAfter, std::chrono::milliseconds(2100));
}

TEST(ProcessEventSourceTest, AnUnreapedChildIsReportedEndedOnce) {
    auto source = SeededSource();
    test::ChildProcess child({"/bin/sleep", "30"});
    ASSERT_LT(PollUntil(*source, child.Pid(), In::Created), std::chrono::seconds(3));
    ::kill(static_cast<pid_t>(child.Pid()), SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, child.Pid(), &info, WEXITED | WNOWAIT), 0);  // a zombie now
    ASSERT_LT(PollUntil(*source, child.Pid(), In::Exited), std::chrono::seconds(3));
    // The zombie is still listed, but it is not a new process.
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source->Poll(created, exited, 0), PollResult::Ok);
    EXPECT_FALSE(Contains(created, child.Pid()));
}

// Every exit names a process reported before, and no process is created twice, while
// short-lived children come and go faster than the polls.
TEST(ProcessEventSourceTest, BurstOfShortLivedChildrenStaysConsistent) {
    // The source's own seed: processes of other tests come and go meanwhile.
    std::vector<std::uint32_t> seed;
    auto source = SeededSource(&seed);
    ASSERT_FALSE(seed.empty());
    std::set<std::uint32_t> known(seed.begin() + 1, seed.end());  // without the idle row
    std::set<std::uint32_t> children;
    std::atomic<bool> spawning{true};
    std::thread spawner([&children, &spawning] {
        for (int i = 0; i < 50; ++i) {
            test::ChildProcess child({"/bin/sleep", i % 2 ? "0.05" : "0"});
            children.insert(child.Pid());
            child.Wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 * 5));
        }
        spawning = false;
    });
    std::set<std::uint32_t> everCreated;
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    int pollsAfterSpawning = 0;
    while (pollsAfterSpawning < 2) {
        if (!spawning) {
            ++pollsAfterSpawning;
        }
        ASSERT_EQ(source->Poll(created, exited, 40), PollResult::Ok);
        for (const std::uint32_t pid : exited) {
            EXPECT_EQ(known.erase(pid), 1u) << "exit of an unknown process " << pid;
        }
        for (const ProcessHandle& handle : created) {
            EXPECT_TRUE(known.insert(handle.Pid()).second) << "created twice " << handle.Pid();
            everCreated.insert(handle.Pid());
        }
    }
    spawner.join();
    // Children that outlive a poll are seen; the others may slip through unseen.
    EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                            [&](std::uint32_t pid) { return everCreated.contains(pid); }));
    for (const std::uint32_t pid : children) {
        EXPECT_FALSE(known.contains(pid) && ::kill(static_cast<pid_t>(pid), 0) != 0)
            << "ended but never reported: " << pid;
    }
}

TEST(ProcessEventSourceTest, UnseededSourceReportsEverythingOnceWithoutKernelThreads) {
    ProcessEventSource source;
    ASSERT_TRUE(source.Open());
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_TRUE(std::is_sorted(created.begin(), created.end(),
                               [](const auto& a, const auto& b) { return a.Pid() < b.Pid(); }));
    EXPECT_TRUE(Contains(created, static_cast<std::uint32_t>(::getpid())));
    EXPECT_FALSE(Contains(created, kIdlePid));
    if (const auto system = SystemProcessId()) {
        EXPECT_FALSE(Contains(created, *system));
    }
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_FALSE(Contains(created, static_cast<std::uint32_t>(::getpid())));
}

TEST(ProcessEventSourceTest, ASeededProcessAlreadyGoneIsReportedEnded) {
    std::uint32_t gone = 0;
    {
        test::ChildProcess child({"/bin/true"});
        gone = child.Pid();
        child.Wait();
    }
    ProcessEventSource source;
    ASSERT_TRUE(source.Open());
    source.Seed(WithoutHandles({kIdlePid, gone, static_cast<std::uint32_t>(::getpid())}));
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_EQ(exited, std::vector<std::uint32_t>{gone});
    EXPECT_FALSE(Contains(created, static_cast<std::uint32_t>(::getpid())));
}

TEST(ProcessEventSourceTest, StopWakesAWaitingPoll) {
    ProcessEventSource source;
    ASSERT_TRUE(source.Open());
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    std::thread stopper([&source] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source.Stop();
    });
    const auto start = Clock::now();
    EXPECT_EQ(source.Poll(created, exited, 10'000), PollResult::Stopped);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    stopper.join();
    EXPECT_EQ(source.Poll(created, exited, 10'000), PollResult::Stopped);
    EXPECT_TRUE(created.empty() && exited.empty());
}

// The handles a source is seeded with and the ones it gives out share its descriptors:
// however many hold a process, it costs the program one descriptor.
TEST(ProcessEventSourceTest, OneDescriptorPerProcessWhoeverHoldsIt) {
    test::ChildProcess seeded({"/bin/sleep", "30"});
    ProcessHandle seededHandle = ProcessHandle::Open(seeded.Pid());
    ASSERT_TRUE(seededHandle.HasDescriptor());
    ProcessEventSource source;
    ASSERT_TRUE(source.Open());
    // The machine's other processes too; the child is listed with its handle first.
    auto known = WithoutHandles(EnumProcesses().value_or(std::vector<std::uint32_t>{}));
    known.insert(known.begin(), {seeded.Pid(), seededHandle.Share()});
    source.Seed(std::move(known));

    test::ChildProcess started({"/bin/sleep", "30"});
    std::vector<ProcessHandle> kept;
    ASSERT_LT(PollUntil(source, started.Pid(), In::Created, &kept), std::chrono::seconds(3));
    EXPECT_EQ(test::PidfdsOf(seeded.Pid()), 1);
    EXPECT_EQ(test::PidfdsOf(started.Pid()), 1);

    // Ended, and reported once although the handles still hold the descriptors.
    ::kill(static_cast<pid_t>(seeded.Pid()), SIGKILL);
    ::kill(static_cast<pid_t>(started.Pid()), SIGKILL);
    seeded.Wait();
    started.Wait();
    std::set<std::uint32_t> ended;
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    for (int poll = 0; poll < 4; ++poll) {
        ASSERT_EQ(source.Poll(created, exited, 100), PollResult::Ok);
        for (const std::uint32_t pid : exited) {
            if (pid == seeded.Pid() || pid == started.Pid()) {
                EXPECT_TRUE(ended.insert(pid).second) << "reported twice " << pid;
            }
        }
    }
    EXPECT_EQ(ended.size(), 2u);
    seededHandle = {};
    kept.clear();
    EXPECT_EQ(test::PidfdsOf(seeded.Pid()), 0);
    EXPECT_EQ(test::PidfdsOf(started.Pid()), 0);
}

// With no descriptor to spare, processes are followed by looking them up in each
// listing: starts and exits, zombies included, are still reported.
TEST(ProcessEventSourceTest, ProcessesWithoutADescriptorAreStillFollowed) {
    test::ScarceDescriptors scarce;
    test::ChildProcess seeded({"/bin/sleep", "30"});
    ProcessHandle seededHandle = ProcessHandle::Open(seeded.Pid());
    ASSERT_TRUE(seededHandle);
    ASSERT_FALSE(seededHandle.HasDescriptor());
    ProcessEventSource source;
    ASSERT_TRUE(source.Open());
    // The machine's other processes too; the child is listed with its handle first.
    auto known = WithoutHandles(EnumProcesses().value_or(std::vector<std::uint32_t>{}));
    known.insert(known.begin(), {seeded.Pid(), seededHandle.Share()});
    source.Seed(std::move(known));

    test::ChildProcess started({"/bin/sleep", "30"});
    std::vector<ProcessHandle> kept;
    ASSERT_LT(PollUntil(source, started.Pid(), In::Created, &kept), std::chrono::seconds(3));
    const auto handle = std::find_if(kept.begin(), kept.end(),
                                     [&](const auto& h) { return h.Pid() == started.Pid(); });
    ASSERT_NE(handle, kept.end());
    EXPECT_FALSE(handle->HasDescriptor());
    EXPECT_EQ(test::PidfdsOf(started.Pid()), 0);

    ::kill(static_cast<pid_t>(seeded.Pid()), SIGKILL);
    seeded.Wait();
    EXPECT_LT(PollUntil(source, seeded.Pid(), In::Exited), std::chrono::seconds(3));
    // Killed but not reaped: still listed, as a zombie.
    ::kill(static_cast<pid_t>(started.Pid()), SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, started.Pid(), &info, WEXITED | WNOWAIT), 0);
    EXPECT_LT(PollUntil(source, started.Pid(), In::Exited), std::chrono::seconds(3));
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_FALSE(Contains(exited, started.Pid()));
    EXPECT_FALSE(Contains(created, started.Pid()));
}

// The kernel hands PIDs out in rising order until it wraps: while its last handed-out
// PID has not wrapped, only the PIDs handed out since the last look can be new
// processes, and the process directory is not listed. Made-up entries stand for real
// children, so that their descriptors open.
TEST(ProcessEventSourceTest, LooksOnlyAtThePidsHandedOutSinceTheLastLook) {
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(
            std::make_unique<test::ChildProcess>(std::vector<std::string>{"/bin/sleep", "30"}));
    std::vector<std::uint32_t> pids;
    for (const auto& child : children)
        pids.push_back(child->Pid());
    std::sort(pids.begin(), pids.end());
    ASSERT_GT(pids.front(), 300u);

    test::FixtureTree tree;
    const auto writeLastPid = [&tree](std::uint32_t pid) {
        tree.Write("proc/loadavg", "0.10 0.05 0.01 1/120 " + std::to_string(pid) + "\n");
    };
    const auto addEntry = [&tree](std::uint32_t pid) {
        test::FakeProcess{.pid = pid, .comm = "sleep"}.WriteStat(tree);
    };
    writeLastPid(pids[0]);
    addEntry(pids[0]);
    ProcessEventSource source(tree.Paths());
    ASSERT_TRUE(source.Open());
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_TRUE(Contains(created, pids[0]));

    struct Step {
        std::optional<std::uint32_t> lastPid;  // empty: no loadavg
        int added;                             // index of a new entry, or -1
        bool reported;                         // whether the latest new entry is reported
    };
    const Step steps[] = {
        {pids[0], 1, false},       // nothing handed out: nothing looked at
        {pids[1] - 1, -1, false},  // the entry's PID not yet handed out
        {pids[1], -1, true},       // now it was
        {pids[1], 2, false},
        {pids[0] - 300, -1, true},  // wrapped: listed
        {pids[0] - 300, 3, false},
        {std::nullopt, -1, true},  // no signal to trust: listed every time
    };
    std::uint32_t latest = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.lastPid)
            writeLastPid(*step.lastPid);
        else
            tree.Remove("proc/loadavg");
        if (step.added >= 0) {
            latest = pids[static_cast<std::size_t>(step.added)];
            addEntry(latest);
        }
        ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
        EXPECT_EQ(Contains(created, latest), step.reported) << "step " << i;
        EXPECT_EQ(created.size(), step.reported ? 1u : 0u) << "step " << i;
        EXPECT_TRUE(exited.empty());
    }

    // Exits come from the descriptors, listing or not.
    writeLastPid(pids[3]);
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    for (const auto& child : children) {
        ::kill(static_cast<pid_t>(child->Pid()), SIGKILL);
        child->Wait();
    }
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_EQ(exited, pids);
    EXPECT_TRUE(created.empty());
}

// A thread's ID is handed out like a PID and answers under the process directory,
// but it is no process.
TEST(ProcessEventSourceTest, AStartedThreadIsNoNewProcess) {
    auto source = SeededSource();
    std::vector<ProcessHandle> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source->Poll(created, exited, 0), PollResult::Ok);
    std::atomic<std::uint32_t> tid{0};
    std::atomic<bool> done{false};
    std::thread thread([&] {
        tid = static_cast<std::uint32_t>(::gettid());
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (tid == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test::ChildProcess child({"/bin/sleep", "30"});  // started after the thread
    std::vector<ProcessHandle> kept;
    const bool childSeen =
        PollUntil(*source, child.Pid(), In::Created, &kept) < std::chrono::seconds(3);
    done = true;
    thread.join();
    EXPECT_TRUE(childSeen);
    EXPECT_FALSE(Contains(kept, tid.load()));
}

TEST(ProcessEventSourceTest, NoProcessListIsAFailure) {
    test::FixtureTree tree;
    ProcessEventSource source(tree.Paths());
    EXPECT_FALSE(source.Open());
    std::vector<ProcessHandle> created;
    created.push_back(ProcessHandle::Open(static_cast<std::uint32_t>(::getpid())));
    std::vector<std::uint32_t> exited{1};
    EXPECT_EQ(source.Poll(created, exited, 0), PollResult::Failed);
    EXPECT_TRUE(created.empty() && exited.empty());
}

}  // namespace
}  // namespace kestrin::platform
