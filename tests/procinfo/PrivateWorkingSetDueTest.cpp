#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ProcessSample.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/RecordSampling.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kSecond = 10'000'000;

platform::ProcessMemory Counters() {
    platform::ProcessMemory memory;
    memory.workingSet = 8 << 20;
    memory.peakWorkingSet = 9 << 20;
    memory.privateUsage = 3 << 20;
    memory.pageFaults = 1200;
    memory.nonPagedPool = 64 << 10;
    return memory;
}

// One sample after the record has read the private working set at its first sample.
struct Case {
    std::string what;
    void (*change)(platform::ProcessMemory&, ProcessRecord&);
    std::uint64_t after;  // time since the previous sample
    bool due;
};

TEST(PrivateWorkingSetDueTest, AnyCounterThatMovesOrAGapCallsForAReading) {
    const std::vector<Case> cases = {
        {"nothing moved", [](platform::ProcessMemory&, ProcessRecord&) {}, kSecond, false},
        {"working set", [](platform::ProcessMemory& m, ProcessRecord&) { m.workingSet += 4096; },
         kSecond, true},
        {"peak", [](platform::ProcessMemory& m, ProcessRecord&) { m.peakWorkingSet += 4096; },
         kSecond, true},
        {"anonymous and swapped",
         [](platform::ProcessMemory& m, ProcessRecord&) { m.privateUsage -= 4096; }, kSecond, true},
        {"page faults", [](platform::ProcessMemory& m, ProcessRecord&) { ++m.pageFaults; }, kSecond,
         true},
        {"page tables", [](platform::ProcessMemory& m, ProcessRecord&) { m.nonPagedPool += 4096; },
         kSecond, true},
        {"estimate from a fill",
         [](platform::ProcessMemory&, ProcessRecord& r) { SetPrivateEstimate(r, 1760); }, kSecond,
         true},
        {"back in view after a while", [](platform::ProcessMemory&, ProcessRecord&) {},
         kPrivateRereadGap, true},
        {"just short of the gap", [](platform::ProcessMemory&, ProcessRecord&) {},
         kPrivateRereadGap - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRecord record;
        platform::ProcessMemory memory = Counters();
        const std::uint64_t start = 100 * kSecond;
        ASSERT_TRUE(PrivateWorkingSetDue(record, memory, start)) << "the first sample reads";
        record.privateAge = 0;  // as a successful reading leaves it
        c.change(memory, record);
        EXPECT_EQ(PrivateWorkingSetDue(record, memory, start + c.after), c.due);
    }
}

TEST(PrivateWorkingSetDueTest, StillCountersAreReadAgainEverySoManySamples) {
    ProcessRecord record;
    const platform::ProcessMemory memory = Counters();
    std::uint64_t now = 5 * kSecond;
    std::vector<int> dueAt;
    for (int sample = 0; sample < 3 * kPrivateRereadSamples + 1; ++sample, now += kSecond) {
        if (PrivateWorkingSetDue(record, memory, now)) {
            dueAt.push_back(sample);
            record.privateAge = 0;
        }
    }
    const int n = kPrivateRereadSamples;
    EXPECT_EQ(dueAt, (std::vector<int>{0, n, 2 * n, 3 * n}));
}

// A real process: the reading is the map totals' figure and resets the count.
TEST(PrivateWorkingSetDueTest, AReadingTakesTheExactFigureOfTheProcess) {
    ProcessRecord record;
    record.pid = static_cast<std::uint32_t>(::getpid());
    SetPrivateEstimate(record, 1);
    // This process's memory moves while it runs: the reading lies between one taken
    // just before it and one just after.
    const auto exactKB = [&record] {
        const auto sample =
            platform::ReadProcessSample(record.pid, platform::kSamplePrivateWorkingSet, {});
        EXPECT_TRUE(sample.privateWorkingSetBytes);
        return static_cast<double>(sample.privateWorkingSetBytes.value_or(0) >> 10);
    };
    const double before = exactKB();
    ASSERT_TRUE(ReadPrivateWorkingSet(record, {}));
    const double after = exactKB();
    EXPECT_GE(record.privateWorkingSetKB, std::min(before, after) - 256.0);
    EXPECT_LE(record.privateWorkingSetKB, std::max(before, after) + 256.0);
    EXPECT_GT(record.privateWorkingSetKB, 1.0);
    EXPECT_EQ(record.privateAge, 0);

    record.pid = 0x7ffffff0;  // no such process
    SetPrivateEstimate(record, 5);
    EXPECT_FALSE(ReadPrivateWorkingSet(record, {}));
    EXPECT_EQ(record.privateWorkingSetKB, 5.0);
    EXPECT_EQ(record.privateAge, ProcessRecord::kPrivateUnread);
}

}  // namespace
}  // namespace kestrin
