#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "FixtureTree.h"
#include "performance/CpuMonitor.h"
#include "performance/GraphHistory.h"

namespace kestrin {
namespace {

using platform::ProcessorTimes;

TEST(CpuMonitorTest, ShareOfOneInterval) {
    const struct {
        std::int64_t idle, kernel, user;  // deltas; kernel includes idle
        float utilization, kernelShare;
    } cases[] = {
        {6000000, 8000000, 2000000, 0.40f, 0.20f},
        {376, 1000, 0, 0.63f, 0.63f},  // 37.6 % idle truncates to 37
        {1000, 1000, 0, 0.0f, 0.0f},   // idle throughout
        {0, 300, 700, 1.0f, 0.30f},    // never idle
        {0, 0, 1000, 1.0f, 0.0f},      // user time only
        {1200, 1000, 0, 0.0f, 0.0f},   // idle stepped past the total
        {-500, 1000, 0, 1.0f, 1.0f},   // idle stepped back
    };
    for (const auto& c : cases) {
        const ProcessorTimes prev{100, 200, 300};
        const ProcessorTimes cur{100 + c.idle, 200 + c.kernel, 300 + c.user};
        const auto share = ComputeProcessorShare(prev, cur);
        ASSERT_TRUE(share) << c.idle;
        EXPECT_FLOAT_EQ(share->utilization, c.utilization) << c.idle << "/" << c.kernel;
        EXPECT_FLOAT_EQ(share->kernel, c.kernelShare) << c.idle << "/" << c.kernel;
    }
    EXPECT_FALSE(ComputeProcessorShare({5, 5, 5}, {5, 5, 5}));
    EXPECT_FALSE(ComputeProcessorShare({5, 50, 50}, {5, 40, 50}));  // time ran backwards
}

std::string StatLine(int cpu, long user, long system, long idle) {
    return "cpu" + std::to_string(cpu) + " " + std::to_string(user) + " 0 " +
           std::to_string(system) + " " + std::to_string(idle) + " 0 0 0\n";
}

TEST(CpuMonitorTest, SampleAdvancesEachProcessorAndAverages) {
    platform::test::FixtureTree tree;
    tree.Write("proc/stat", StatLine(0, 0, 0, 0) + StatLine(1, 0, 0, 0));
    CpuMonitor monitor(2, tree.Paths());
    monitor.TakeBaseline();
    std::vector<float> busy(2 * kHistorySlots, 0.5f), kernel(2 * kHistorySlots, 0.5f);
    busy[kNewestSlot] = 0.9f;

    // cpu0: 60 idle, 20 system, 20 user; cpu1: all idle.
    tree.Write("proc/stat", StatLine(0, 20, 20, 60) + StatLine(1, 0, 0, 100));
    CpuAverages averages = monitor.Sample(busy, kernel);
    EXPECT_FLOAT_EQ(busy[kNewestSlot], 0.40f);
    EXPECT_FLOAT_EQ(kernel[kNewestSlot], 0.20f);
    EXPECT_FLOAT_EQ(busy[kNewestSlot - 1], 0.9f);  // shifted, not lost
    EXPECT_FLOAT_EQ(busy[kHistorySlots + kNewestSlot], 0.0f);
    EXPECT_NEAR(averages.utilization, 0.20, 1e-6);
    EXPECT_NEAR(averages.kernel, 0.10, 1e-6);

    // No time passed on either processor (two ticks within one clock tick):
    // each keeps its previous value.
    averages = monitor.Sample(busy, kernel);
    EXPECT_FLOAT_EQ(busy[kNewestSlot], 0.40f);
    EXPECT_FLOAT_EQ(busy[kNewestSlot - 1], 0.40f);
    EXPECT_FLOAT_EQ(kernel[kNewestSlot], 0.20f);
    EXPECT_NEAR(averages.utilization, 0.20, 1e-6);

    // cpu1 goes offline: it keeps its value while cpu0 moves on.
    tree.Write("proc/stat", StatLine(0, 120, 20, 60));
    monitor.Sample(busy, kernel);
    EXPECT_FLOAT_EQ(busy[kNewestSlot], 1.0f);
    EXPECT_FLOAT_EQ(busy[kHistorySlots + kNewestSlot], 0.0f);
}

TEST(CpuMonitorTest, SampleRefusesHistoriesTooShort) {
    CpuMonitor monitor(4);
    std::vector<float> busy(kHistorySlots, 0.25f), kernel(kHistorySlots, 0.25f);
    const CpuAverages averages = monitor.Sample(busy, kernel);
    EXPECT_EQ(averages.utilization, 0.0);
    EXPECT_FLOAT_EQ(busy[0], 0.25f);
}

TEST(CpuMonitorTest, ShiftMovesEveryCellOnItsOwn) {
    std::vector<float> values(2 * kHistorySlots);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    ShiftHistory(values);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[kNewestSlot - 1], 60.0f);
    EXPECT_EQ(values[kNewestSlot], 60.0f);
    EXPECT_EQ(values[kHistorySlots], 62.0f);  // the second cell never sees the first's
    EXPECT_EQ(values[2 * kHistorySlots - 1], 121.0f);
}

}  // namespace
}  // namespace kestrin
