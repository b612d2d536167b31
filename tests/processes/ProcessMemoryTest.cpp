// The Memory column of the Processes view follows the private working set the kernel
// reports, by the rule the Details list uses.
#include "ProcessesViewFixture.h"
#include "SharingProcess.h"
#include "platform/ProcessSample.h"
#include "procinfo/RecordSampling.h"

namespace kestrin {
namespace {

using test::SharingProcess;

// "12.3 MB" in kilobytes; -1 for any other text.
double MemoryKB(const QString& cell) {
    if (!cell.endsWith(QLatin1String(" MB")))
        return -1;
    return cell.section(QLatin1Char(' '), 0, 0).toDouble() * 1024;
}

double ExactKB(std::uint32_t pid) {
    const auto sample = platform::ReadProcessSample(pid, platform::kSamplePrivateWorkingSet, {});
    return sample.privateWorkingSetBytes ? static_cast<double>(*sample.privateWorkingSetBytes >> 10)
                                         : -1;
}

TEST_F(CProcessesViewTest, MemoryFollowsPagesThatBecomePrivate) {
    m_app.m_settings.processColumns[kColPid].width = 80;
    SharingProcess process;
    ASSERT_TRUE(process.Started());
    StartViews();
    SortByPidDescending();
    ASSERT_TRUE(WaitForRow(process.Pid()));
    const auto memory = [&] {
        ScrollTo(process.Pid());
        Tick();
        const int row = RowOf(process.Pid());
        return row < 0 ? -1.0 : MemoryKB(Model().Text(row, kColMemory));
    };
    const double shared = memory();
    EXPECT_GE(shared, 0);
    EXPECT_LT(shared, 16 * 1024) << "the pages are shared with the child";

    process.EndChild();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ExactKB(process.Pid()) > 40 * 1024; }, 5000));
    double shown = 0;
    for (int tick = 0; tick < kPrivateRereadSamples; ++tick)
        shown = memory();
    EXPECT_NEAR(shown, ExactKB(process.Pid()), 1024);
}

}  // namespace
}  // namespace kestrin
