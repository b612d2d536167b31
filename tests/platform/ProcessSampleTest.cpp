#include <gtest/gtest.h>
#include <unistd.h>

#include "FakeProcess.h"
#include "FixtureTree.h"
#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"

namespace kestrin::platform {
namespace {

using test::FakeProcess;
using test::FixtureTree;

std::uint64_t Ticks(std::uint64_t ticks) {
    return ticks * 10'000'000u / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
}

constexpr const char* kStatus =
    "Name:\tworker\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n"
    "VmPeak:\t  70380 kB\nVmHWM:\t    4096 kB\nVmRSS:\t    2048 kB\nRssAnon:\t    1000 kB\n"
    "RssFile:\t       8 kB\nVmPTE:\t      52 kB\nVmSwap:\t      24 kB\nThreads:\t3\n";

constexpr const char* kIo =
    "rchar: 6976\nwchar: 512\nsyscr: 10\nsyscw: 4\nread_bytes: 8192\nwrite_bytes: 4096\n"
    "cancelled_write_bytes: 0\n";

FakeProcess Worker() {
    FakeProcess fake;
    fake.pid = 300;
    fake.minorFaults = 10;
    fake.majorFaults = 2;
    fake.userTicks = 150;
    fake.systemTicks = 50;
    fake.threads = 3;
    return fake;
}

void WriteWorker(const FixtureTree& tree) {
    Worker().WriteStat(tree);
    tree.Write("proc/300/status", kStatus);
    tree.Write("proc/300/io", kIo);
    tree.Write("proc/300/smaps_rollup",
               "00400000-7fff00000000 ---p 00000000 00:00 0  [rollup]\nRss:  2048 kB\n"
               "Private_Clean:         8 kB\nPrivate_Dirty:       100 kB\n");
    for (const char* fd : {"0", "1", "2", "17"}) {
        tree.Symlink("/dev/null", std::string("proc/300/fd/") + fd);
    }
}

TEST(ProcessSampleTest, ReadsEveryFigureOfAProcess) {
    FixtureTree tree;
    WriteWorker(tree);
    const ProcessSample sample = ReadProcessSample(300, kSampleAll, tree.Paths());

    ASSERT_TRUE(sample.times);
    EXPECT_EQ(sample.times->user, Ticks(150));
    EXPECT_EQ(sample.times->kernel, Ticks(50));
    ASSERT_TRUE(sample.memory);
    EXPECT_EQ(sample.memory->workingSet, 2048u * 1024);
    EXPECT_EQ(sample.memory->peakWorkingSet, 4096u * 1024);
    EXPECT_EQ(sample.memory->privateUsage, (1000u + 24) * 1024);
    EXPECT_EQ(sample.memory->pageFaults, 12u);
    EXPECT_EQ(sample.memory->pagedPool, std::nullopt);
    EXPECT_EQ(sample.memory->nonPagedPool, 52u * 1024 + 3 * 16 * 1024);
    EXPECT_EQ(sample.threads, 3u);
    ASSERT_TRUE(sample.io);
    EXPECT_EQ(sample.io->readOperations, 10u);
    EXPECT_EQ(sample.io->writeOperations, 4u);
    EXPECT_EQ(sample.io->otherOperations, 0u);
    EXPECT_EQ(sample.io->readBytes, 6976u);
    EXPECT_EQ(sample.io->writeBytes, 512u);
    EXPECT_EQ(sample.io->otherBytes, 0u);
    EXPECT_EQ(sample.storageBytes, 8192u + 4096);
    EXPECT_EQ(sample.privateWorkingSetBytes, 108u * 1024);
    EXPECT_EQ(sample.handles, 4u);
}

TEST(ProcessSampleTest, ReadsOnlyWhatIsAsked) {
    FixtureTree tree;
    WriteWorker(tree);
    const ProcessSample times = ReadProcessSample(300, kSampleTimes, tree.Paths());
    EXPECT_TRUE(times.times);
    EXPECT_FALSE(times.memory || times.threads || times.io || times.privateWorkingSetBytes);
    EXPECT_EQ(times.handles, 0u);

    const ProcessSample io = ReadProcessSample(300, kSampleIo, tree.Paths());
    EXPECT_TRUE(io.io && io.storageBytes);
    EXPECT_FALSE(io.times || io.memory || io.threads);
    // The estimate takes the anonymous resident memory, not the map totals.
    EXPECT_EQ(ReadProcessSample(300, kSamplePrivateEstimate, tree.Paths()).privateWorkingSetBytes,
              1000u * 1024);
}

TEST(ProcessSampleTest, WithoutAccessFallsBack) {
    FixtureTree tree;
    Worker().WriteStat(tree);
    tree.Write("proc/300/status", kStatus);
    const ProcessSample sample = ReadProcessSample(300, kSampleAll, tree.Paths());
    EXPECT_TRUE(sample.memory);
    EXPECT_EQ(sample.privateWorkingSetBytes, 1000u * 1024);  // anonymous resident memory
    EXPECT_FALSE(sample.io);
    EXPECT_FALSE(sample.storageBytes);
    EXPECT_EQ(sample.handles, 0u);

    // The private working set alone still falls back.
    EXPECT_EQ(ReadProcessSample(300, kSamplePrivateWorkingSet, tree.Paths()).privateWorkingSetBytes,
              1000u * 1024);
}

TEST(ProcessSampleTest, MissingStatusLinesCountAsZero) {
    FixtureTree tree;
    Worker().WriteStat(tree);
    tree.Write("proc/300/status", "Name:\tworker\nState:\tZ (zombie)\nThreads:\t1\nVmRSS: lots\n");
    tree.Write("proc/300/io", "rchar: 1\nwchar: 2\n");  // no operation counts
    const ProcessSample sample = ReadProcessSample(300, kSampleAll, tree.Paths());
    ASSERT_TRUE(sample.memory);
    EXPECT_EQ(sample.memory->workingSet, 0u);
    EXPECT_EQ(sample.memory->privateUsage, 0u);
    EXPECT_EQ(sample.memory->pageFaults, 12u);
    EXPECT_EQ(sample.memory->nonPagedPool, 3u * 16 * 1024);
    EXPECT_EQ(sample.privateWorkingSetBytes, 0u);
    EXPECT_FALSE(sample.io);
    EXPECT_FALSE(sample.storageBytes);
}

TEST(ProcessSampleTest, StatusLargerThanOneReadIsReadWhole) {
    FixtureTree tree;
    Worker().WriteStat(tree);
    std::string groups = "Groups:\t";
    for (int gid = 100000; groups.size() < 40'000; ++gid) {
        groups += std::to_string(gid) + ' ';
    }
    tree.Write("proc/300/status", "Name:\tworker\n" + groups + "\n" + kStatus);
    const ProcessSample sample = ReadProcessSample(300, kSampleMemory, tree.Paths());
    ASSERT_TRUE(sample.memory);
    EXPECT_EQ(sample.memory->workingSet, 2048u * 1024);
    EXPECT_EQ(sample.memory->nonPagedPool, 52u * 1024 + 3 * 16 * 1024);
}

TEST(ProcessSampleTest, GoneOrGarbledProcessGivesNothing) {
    FixtureTree tree;
    tree.Write("proc/300/stat", "300 (worker) S 1 0 0 0 -1 4194560 10 0 2");
    tree.Write("proc/300/status", kStatus);
    const ProcessSample garbled = ReadProcessSample(300, kSampleAll, tree.Paths());
    EXPECT_FALSE(garbled.times || garbled.memory || garbled.threads);
    EXPECT_EQ(garbled.privateWorkingSetBytes, 1000u * 1024);  // from status alone

    const ProcessSample gone = ReadProcessSample(301, kSampleAll, tree.Paths());
    EXPECT_FALSE(gone.times || gone.memory || gone.threads || gone.io ||
                 gone.privateWorkingSetBytes || gone.storageBytes);
    EXPECT_EQ(gone.handles, 0u);
}

TEST(ProcessSampleTest, IdleRowIsTheMachineIdleTime) {
    FixtureTree tree;
    tree.Write("proc/stat",
               "cpu  100 5 200 1000 50 1 2 0 0 0\n"
               "cpu0 50 5 100 400 20 1 1 0 0 0\n"
               "cpu1 50 0 100 600 30 0 1 0 0 0\n"
               "intr 12345 0 0\nctxt 999\n");
    const ProcessSample sample = ReadProcessSample(kIdlePid, kSampleAll, tree.Paths());
    ASSERT_TRUE(sample.times);
    EXPECT_EQ(sample.times->kernel, Ticks(1050));
    EXPECT_EQ(sample.times->user, 0u);
    EXPECT_EQ(sample.threads, 2u);
    EXPECT_FALSE(sample.memory || sample.io || sample.privateWorkingSetBytes);

    FixtureTree none;
    const ProcessSample unknown = ReadProcessSample(kIdlePid, kSampleAll, none.Paths());
    EXPECT_FALSE(unknown.times || unknown.threads);
}

TEST(ProcessSampleTest, SystemRowSumsTheKernelThreads) {
    FixtureTree tree;
    auto thread = [&](std::uint32_t pid, std::uint32_t ppid, std::uint64_t user,
                      std::uint64_t system, std::uint64_t flags) {
        FakeProcess fake;
        fake.pid = pid;
        fake.ppid = ppid;
        fake.userTicks = user;
        fake.systemTicks = system;
        fake.flags = flags;
        fake.WriteStat(tree);
    };
    thread(2, 0, 1, 10, FakeProcess::kKernelThread);
    thread(3, 2, 2, 20, FakeProcess::kKernelThread);
    thread(4, 2, 4, 40, FakeProcess::kKernelThread);
    thread(9, 2, 800, 800, 0x00400100);  // a user-mode helper: not counted
    tree.Write("proc/2/task/2/children", "3 4 9 ");
    tree.Write("proc/2/status", "Name:\tkthreadd\nKthread:\t1\nThreads:\t1\n");

    const ProcessSample sample = ReadProcessSample(2, kSampleAll, tree.Paths());
    ASSERT_TRUE(sample.times);
    EXPECT_EQ(sample.times->user, Ticks(7));
    EXPECT_EQ(sample.times->kernel, Ticks(70));
    EXPECT_EQ(sample.threads, 3u);
    ASSERT_TRUE(sample.memory);
    EXPECT_EQ(sample.memory->workingSet, 0u);
    EXPECT_EQ(sample.memory->nonPagedPool, 3u * 16 * 1024);

    // A kernel thread that is not the daemon is sampled on its own.
    const ProcessSample single = ReadProcessSample(3, kSampleTimes, tree.Paths());
    ASSERT_TRUE(single.times);
    EXPECT_EQ(single.times->user, Ticks(2));
}

// The stamp of a process whose stat is `fake`, as a sample of its times reads it.
ProcessImageStamp StampOf(const FakeProcess& fake) {
    FixtureTree tree;
    fake.WriteStat(tree);
    const ProcessSample sample = ReadProcessSample(fake.pid, kSampleImage, tree.Paths());
    EXPECT_TRUE(sample.imageStamp);
    return sample.imageStamp.value_or(ProcessImageStamp{});
}

TEST(ProcessSampleTest, StampTellsAStartedProgramFromAProcessThatGoesOn) {
    constexpr std::uint64_t kForked = 0x00400140;
    constexpr std::uint64_t kExeced = 0x00400100;
    FakeProcess traced = Worker();  // ours: its code range and arguments can be read
    traced.startCode = 0x5600000000;
    traced.endCode = 0x5600040000;
    traced.argStart = 0x7ffd00001000;
    FakeProcess foreign = Worker();  // another user's: the kernel shows 1 and 1, no arguments
    foreign.startCode = 1;
    foreign.endCode = 1;
    const auto with = [](FakeProcess fake, auto change) {
        change(fake);
        return fake;
    };
    const struct {
        const char* what;
        FakeProcess before;
        FakeProcess after;
        bool started;
    } cases[] = {
        {"same reading", traced, traced, false},
        {"times and faults move", traced,
         with(traced,
              [](auto& f) {
                  f.userTicks += 500;
                  f.minorFaults += 9;
                  f.threads = 7;
              }),
         false},
        {"another name", foreign, with(foreign, [](auto& f) { f.comm = "sleep"; }), true},
        {"same name, other code", traced,
         with(traced,
              [](auto& f) {
                  f.startCode += 0x1000000;
                  f.endCode += 0x1000000;
              }),
         true},
        {"same name and code, other arguments", traced,
         with(traced, [](auto& f) { f.argStart = 0x7ffe00002000; }), true},
        {"a fork starts its parent's program", with(foreign, [&](auto& f) { f.flags = kForked; }),
         with(foreign, [&](auto& f) { f.flags = kExeced; }), true},
        {"a fork goes on without a program", with(foreign, [&](auto& f) { f.flags = kForked; }),
         with(foreign, [&](auto& f) { f.flags = kForked; }), false},
        {"ending: no memory left", traced,
         with(traced,
              [](auto& f) {
                  f.state = 'Z';
                  f.startCode = 0;
                  f.endCode = 0;
                  f.argStart = 0;
              }),
         false},
        {"rights lost", traced,
         with(traced,
              [](auto& f) {
                  f.startCode = 1;
                  f.endCode = 1;
                  f.argStart = 0;
              }),
         false},
        {"rights gained", foreign, traced, false},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(HasStartedProgramSince(StampOf(t.before), StampOf(t.after)), t.started) << t.what;
    }
}

TEST(ProcessSampleTest, StampComesWithTheTimesAndNotWithoutTheStat) {
    FixtureTree tree;
    WriteWorker(tree);
    EXPECT_TRUE(ReadProcessSample(300, kSampleTimes, tree.Paths()).imageStamp);
    EXPECT_FALSE(ReadProcessSample(300, kSampleIo, tree.Paths()).imageStamp);
    EXPECT_FALSE(ReadProcessSample(301, kSampleImage, tree.Paths()).imageStamp);
    EXPECT_FALSE(ReadProcessSample(kIdlePid, kSampleAll, tree.Paths()).imageStamp);
}

TEST(ProcessSampleTest, MonotonicClockMoves) {
    const std::uint64_t before = MonotonicTime100ns();
    ::usleep(2000);
    const std::uint64_t after = MonotonicTime100ns();
    EXPECT_GE(after - before, 20'000u);
    EXPECT_LT(after - before, 10'000'000u);
}

}  // namespace
}  // namespace kestrin::platform
