#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "ChildProcess.h"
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

// A source seeded with the machine's processes, as the process table starts it;
// `seed` receives the PIDs it was given.
std::unique_ptr<ProcessEventSource> SeededSource(std::vector<std::uint32_t>* seed = nullptr) {
    auto source = std::make_unique<ProcessEventSource>();
    EXPECT_TRUE(source->Open());
    const auto pids = EnumProcesses();
    EXPECT_TRUE(pids);
    source->Seed(pids.value_or(std::vector<std::uint32_t>{}));
    if (seed)
        *seed = pids.value_or(std::vector<std::uint32_t>{});
    return source;
}

// Polls every 1,000 ms until `wanted` shows up in the chosen list; the time it took,
// or a very long time.
template <typename Pick>
Clock::duration PollUntil(ProcessEventSource& source, std::uint32_t wanted, Pick pick) {
    const auto start = Clock::now();
    std::vector<std::uint32_t> created;
    std::vector<std::uint32_t> exited;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        if (source.Poll(created, exited, 1000) != PollResult::Ok) {
            break;
        }
        if (Contains(pick(created, exited), wanted)) {
            return Clock::now() - start;
        }
    }
    return std::chrono::hours(1);
}

TEST(ProcessEventSourceTest, ReportsAChildStartingAndEnding) {
    auto source = SeededSource();
    auto child = std::make_unique<test::ChildProcess>(std::vector<std::string>{"/bin/sleep", "30"});
    const std::uint32_t pid = child->Pid();
    const auto createdAfter =
        PollUntil(*source, pid, [](const auto& created, const auto&) { return created; });
    EXPECT_LE(createdAfter, std::chrono::milliseconds(2100));

    child.reset();  // killed and reaped
    const auto exitedAfter =
        PollUntil(*source, pid, [](const auto&, const auto& exited) { return exited; });
    EXPECT_LE(exitedAfter, std::chrono::milliseconds(2100));
}

TEST(ProcessEventSourceTest, AnUnreapedChildIsReportedEndedOnce) {
    auto source = SeededSource();
    test::ChildProcess child({"/bin/sleep", "30"});
    ASSERT_LT(PollUntil(*source, child.Pid(), [](const auto& c, const auto&) { return c; }),
              std::chrono::seconds(3));
    ::kill(static_cast<pid_t>(child.Pid()), SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, child.Pid(), &info, WEXITED | WNOWAIT), 0);  // a zombie now
    ASSERT_LT(PollUntil(*source, child.Pid(), [](const auto&, const auto& e) { return e; }),
              std::chrono::seconds(3));
    // The zombie is still listed, but it is not a new process.
    std::vector<std::uint32_t> created;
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
    std::vector<std::uint32_t> created;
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
        for (const std::uint32_t pid : created) {
            EXPECT_TRUE(known.insert(pid).second) << "created twice " << pid;
            everCreated.insert(pid);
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
    std::vector<std::uint32_t> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_TRUE(std::is_sorted(created.begin(), created.end()));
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
    source.Seed({kIdlePid, gone, static_cast<std::uint32_t>(::getpid())});
    std::vector<std::uint32_t> created;
    std::vector<std::uint32_t> exited;
    ASSERT_EQ(source.Poll(created, exited, 0), PollResult::Ok);
    EXPECT_EQ(exited, std::vector<std::uint32_t>{gone});
    EXPECT_FALSE(Contains(created, static_cast<std::uint32_t>(::getpid())));
}

TEST(ProcessEventSourceTest, StopWakesAWaitingPoll) {
    ProcessEventSource source;
    ASSERT_TRUE(source.Open());
    std::vector<std::uint32_t> created;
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

TEST(ProcessEventSourceTest, NoProcessListIsAFailure) {
    test::FixtureTree tree;
    ProcessEventSource source(tree.Paths());
    EXPECT_FALSE(source.Open());
    std::vector<std::uint32_t> created{1};
    std::vector<std::uint32_t> exited{1};
    EXPECT_EQ(source.Poll(created, exited, 0), PollResult::Failed);
    EXPECT_TRUE(created.empty() && exited.empty());
}

}  // namespace
}  // namespace kestrin::platform
