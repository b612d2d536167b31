/*
 * Pins down the text the process columns show, the CPU share kept between samples, and the rules
 * that sort a process into PT_APP, PT_BACKGROUND or PT_WINDOWS. Most tests feed fixed inputs to a
 * free function and compare its output. The CpuUsage test alone threads one ProcessRecord through
 * successive UpdateCpuUsage calls, so those calls must stay in their order.
 */
#include <gtest/gtest.h>

#include "procinfo/CpuUsage.h"
#include "procinfo/ProcessClassifier.h"
#include "procinfo/ProcessFormats.h"

namespace kestrin {
namespace {

// A fixed locale, so the group separators in the expected texts do not depend on the machine
// running the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(ProcessFormats, GroupedNumbersUseTheLocaleAndNeverWrap) {
    EXPECT_EQ(FormatGrouped(1234567, kEnglish), "1,234,567");
    EXPECT_EQ(FormatGrouped(10240, kEnglish), "10,240");
    // Fractions are cut toward zero, not rounded: 999.9 gives 999 and -12.7 gives -12. A NaN reads
    // as 0.
    EXPECT_EQ(FormatGrouped(999.9, kEnglish), "999");
    EXPECT_EQ(FormatGrouped(0, kEnglish), "0");
    EXPECT_EQ(FormatGrouped(-12.7, kEnglish), "-12");
    // A 5 GiB private set in KB is past 32 bits of bytes.
    EXPECT_EQ(FormatGrouped(5.0 * 1024 * 1024, kEnglish), "5,242,880");
    EXPECT_EQ(FormatGrouped(5e12, kEnglish), "5,000,000,000,000");
    EXPECT_EQ(FormatGrouped(1234567, QLocale(QLocale::German, QLocale::Germany)), "1.234.567");
    EXPECT_EQ(FormatGrouped(1234567, QLocale::c()), "1,234,567");
    EXPECT_EQ(FormatGrouped(std::numeric_limits<double>::quiet_NaN(), kEnglish), "0");
}

TEST(ProcessFormats, CpuPercentHasAtLeastTwoDigits) {
    // Values round to the nearest whole percent and are padded to two digits: 6.25 gives 06, 0.4
    // gives 00, and 99.6 gives 100, which keeps its third digit.
    const std::pair<double, const char*> cases[] = {{6.25, "06"},  {0.0, "00"},    {0.4, "00"},
                                                    {99.6, "100"}, {100.0, "100"}, {97.0, "97"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatCpuPercent(value), text) << value;
}

TEST(ProcessFormats, CpuTimeKeepsOnlyTheFractionDigits) {
    // 3725.5 s is 1 h 2 min 5.5 s. Hours do not wrap at a day, so 90061 s reads 25:01:01. 59.9996
    // s reads 0:00:59.000 because its fraction never carries into the seconds.
    const std::pair<double, const char*> cases[] = {
        {3725.5, "1:02:05.500"}, {0.25, "0:00:00.250"},     {59.9996, "0:00:59.000"},
        {0.0, "0:00:00.000"},    {90061.0, "25:01:01.000"}, {60.0, "0:01:00.000"},
        {3600.0, "1:00:00.000"},
    };
    for (const auto& [seconds, text] : cases) {
        // The formatter takes ticks of ten million to the second, the same unit the CpuUsage test
        // uses.
        EXPECT_EQ(FormatCpuTime(seconds * 1e7), text) << seconds;
    }
}

TEST(ProcessFormats, DeltasAreEmptyWhenNothingMoved) {
    EXPECT_EQ(FormatDelta(0), "");
    EXPECT_EQ(FormatDelta(17), "17");
    EXPECT_EQ(FormatDeltaKB(0), "");
    // FormatDeltaKB takes bytes and shows whole units of 1024: 8192 gives 8 KB and -12288 gives
    // -12 KB.
    EXPECT_EQ(FormatDeltaKB(8192), "8 KB");
    EXPECT_EQ(FormatDeltaKB(-12288), "-12 KB");
}

TEST(ProcessFormats, NamesAndCounterInstances) {
    EXPECT_EQ(GetFileNamePart("/usr/bin/python3"), "python3");
    EXPECT_EQ(GetFileNamePart("Registry"), "Registry");
    // Only the text after the last separator is kept, so a path ending in one gives empty text.
    // The optional second argument picks the separator, here the backslash of the Windows-style
    // path.
    EXPECT_EQ(GetFileNamePart("/usr/lib/"), "");
    EXPECT_EQ(GetFileNamePart(""), "");
    EXPECT_EQ(GetFileNamePart("C:\\Apps\\viewer.exe", QLatin1Char(0x5C)), "viewer.exe");

    // The extension is dropped whatever its case, a nonzero second argument is added as #n, and a
    // third argument of 0 gives Idle whatever the name.
    EXPECT_EQ(CounterInstanceName("x.exe", 0, 100), "x");
    EXPECT_EQ(CounterInstanceName("x.EXE", 2, 100), "x#2");
    EXPECT_EQ(CounterInstanceName("bash", 1, 100), "bash#1");
    EXPECT_EQ(CounterInstanceName("anything", 3, 0), "Idle");
}

TEST(CpuUsage, ShareOfTheWholeMachineSinceTheLastSample) {
    ProcessRecord record;
    // The first call only sets the baseline and gives 0. Usage is the growth of the last two times
    // over the growth of the first, divided by the processor count: 0.25 s in 1 s on 4 processors
    // is 6.25 %. The fourth call measures from the baseline the third call left alone: 2 s + 2 s
    // in 1 s on 4 processors is 100 %.
    const std::uint64_t second = 10'000'000;
    EXPECT_EQ(UpdateCpuUsage(record, 100 * second, 5 * second, 5 * second, 4), 0.0);
    // A quarter of one of four processors.
    EXPECT_DOUBLE_EQ(UpdateCpuUsage(record, 101 * second, 5 * second, 5 * second + second / 4, 4),
                     6.25);
    // No time passed: the figure stays, the baseline too.
    EXPECT_DOUBLE_EQ(UpdateCpuUsage(record, 101 * second, 9 * second, 9 * second, 4), 6.25);
    // All processors busy.
    EXPECT_DOUBLE_EQ(UpdateCpuUsage(record, 102 * second, 7 * second, 7 * second + second / 4, 4),
                     100.0);
    // Times that step back count as idle, never as a wrapped difference.
    EXPECT_DOUBLE_EQ(UpdateCpuUsage(record, 103 * second, 1 * second, 1 * second, 4), 0.0);
}

TEST(ProcessClassifier, SystemAccountsAndTheServiceManagerComeFirst) {
    using W = platform::TopLevelWindow;
    const std::vector<W> windows = {
        {11, 500, "editor", true, true, false, true, {}},
        {12, 600, "dialog", true, false, false, true, {}},
        {13, 700, "hidden", false, true, false, false, {}},
        {14, 710, "transient", true, true, true, true, {}},
        {15, 720, "", true, true, false, false, {}},  // a popup, panel or untitled helper
    };
    EXPECT_TRUE(IsAppProcess(500, 42, windows));
    EXPECT_TRUE(IsAppProcess(600, 42, windows)) << "a fixed-size dialog is one to switch to";
    EXPECT_TRUE(IsAppProcess(710, 42, windows)) << "so is a window with an owner";
    EXPECT_FALSE(IsAppProcess(700, 42, windows));  // not visible
    EXPECT_FALSE(IsAppProcess(720, 42, windows)) << "resizable, but not one to switch to";
    EXPECT_TRUE(IsAppProcess(42, 42, {}));  // the program itself, window or not

    // An application unit makes an app without a window, unless the session started it.
    platform::AppIdentity started;
    started.appId = "org.example.Tool";
    platform::AppIdentity autostarted = started;
    autostarted.background = true;
    EXPECT_TRUE(IsAppProcess(800, 42, windows, &started));
    EXPECT_FALSE(IsAppProcess(800, 42, windows, &autostarted));
    EXPECT_TRUE(IsAppProcess(500, 42, windows, &autostarted)) << "unless it shows a window";
    EXPECT_FALSE(IsAppProcess(800, 42, windows, nullptr));

    const QString host = "/usr/lib/systemd/systemd";
    // A true first argument gives PT_WINDOWS. Otherwise only an exact match of the path with the
    // host path does, so a file of the same name elsewhere is background. Past that, the last
    // argument picks PT_APP when true and PT_BACKGROUND when false.
    EXPECT_EQ(ClassifyProcess(true, "/usr/bin/editor", host, true), PT_WINDOWS);
    EXPECT_EQ(ClassifyProcess(false, host, host, false), PT_WINDOWS);
    EXPECT_EQ(ClassifyProcess(false, "/home/u/systemd", host, false), PT_BACKGROUND);
    EXPECT_EQ(ClassifyProcess(false, "/usr/bin/editor", host, true), PT_APP);
    EXPECT_EQ(ClassifyProcess(false, "/usr/bin/editor", "", false), PT_BACKGROUND);
    EXPECT_EQ(ClassifyProcess(false, "", "", false), PT_BACKGROUND);
}

}  // namespace
}  // namespace kestrin
