/*
 * Builds stat lines from a fake process, parses them with ParseProcStat, and checks the parsed
 * fields, the kernel-thread and fork-without-exec tests, the refusal of malformed or out-of-range
 * lines, and the tick conversion. Every line comes from FakeProcess::StatLine, and the malformed
 * cases splice pieces of a good line around its ") S" marker.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "FakeProcess.h"
#include "platform/linux/ProcStat.h"

namespace kestrin::platform::proc {
namespace {

TEST(ProcStatTest, ReadsTheFieldsAfterTheName) {
    test::FakeProcess fake;
    fake.pid = 4242;
    fake.comm = "a) b (c) d";  // a name can hold ") " and blanks
    fake.state = 'R';
    fake.ppid = 77;
    fake.flags = test::FakeProcess::kKernelThread;
    fake.minorFaults = 11;
    fake.majorFaults = 3;
    fake.userTicks = 1500;
    fake.systemTicks = 250;
    fake.nice = -7;
    fake.threads = 9;
    fake.startTicks = 123456789012ull;
    fake.policy = 2;
    fake.startCode = 0x55d0c0a00000;
    fake.endCode = 0x55d0c0a3f000;
    fake.argStart = 0x7ffd1e2f3000;
    const std::string line = fake.StatLine();

    // The name must run to the last ") ", so the inner ") " and " (" of this name stay part of
    // comm instead of ending it.
    const auto stat = ParseProcStat(line);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->comm, "a) b (c) d");
    EXPECT_EQ(stat->state, 'R');
    EXPECT_EQ(stat->ppid, 77u);
    EXPECT_TRUE(stat->IsKernelThread());
    EXPECT_EQ(stat->minorFaults, 11u);
    EXPECT_EQ(stat->majorFaults, 3u);
    EXPECT_EQ(stat->userTicks, 1500u);
    EXPECT_EQ(stat->systemTicks, 250u);
    EXPECT_EQ(stat->nice, -7);
    EXPECT_EQ(stat->threads, 9u);
    EXPECT_EQ(stat->startTicks, 123456789012ull);
    EXPECT_EQ(stat->policy, 2u);
    EXPECT_EQ(stat->startCode, 0x55d0c0a00000u);
    EXPECT_EQ(stat->endCode, 0x55d0c0a3f000u);
    EXPECT_EQ(stat->argStart, 0x7ffd1e2f3000u);
    EXPECT_TRUE(stat->IsForkWithoutExec());  // kernel threads never start a program
}

TEST(ProcStatTest, EmptyNameAndMissingPolicy) {
    test::FakeProcess fake;
    fake.comm = "";
    fake.policy = -1;
    fake.flags = 0x00400140;  // forked, no program of its own yet
    fake.argStart = 0x7ffd1e2f3000;
    const std::string line = fake.StatLine();
    const auto stat = ParseProcStat(line);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->comm, "");
    // A default fake gives a non-empty line that is not fork without exec, so the true result at
    // the end of this test comes from the flags set here.
    EXPECT_FALSE(test::FakeProcess{}.StatLine().empty() ||
                 ParseProcStat(test::FakeProcess{}.StatLine())->IsForkWithoutExec());
    // With policy -1 the line stops short, and the fields past its end come back as an empty
    // policy and a zero argStart, not as a failed parse.
    EXPECT_FALSE(stat->policy);
    EXPECT_EQ(stat->argStart, 0u);  // the line ends before it
    EXPECT_FALSE(stat->IsKernelThread());
    EXPECT_TRUE(stat->IsForkWithoutExec());
}

TEST(ProcStatTest, RejectsMalformedLines) {
    const std::string good = test::FakeProcess{}.StatLine();
    // Each case must parse to nothing: no fields after the name, a missing bracket, a cut line, a
    // two-letter state, a bad or negative ppid, or no blank after ")".
    const std::string cases[] = {
        "",
        "garbage",
        "100 (worker)",
        "100 (worker) ",
        "100 worker) S 1",
        "100 (worker S 1 0 0 0 -1 0",
        good.substr(0, good.size() / 3),                           // cut inside the fields
        "100 (worker) SS" + good.substr(good.find(") S") + 3),     // state of two letters
        "100 (worker) S x" + good.substr(good.find(") S 1") + 5),  // ppid not a number
        "100 (worker) S -1" + good.substr(good.find(") S 1") + 5),
        "100 (worker)S" + good.substr(good.find(") S") + 3),
    };
    for (const auto& line : cases) {
        EXPECT_FALSE(ParseProcStat(line)) << line;
    }
}

TEST(ProcStatTest, RejectsNumbersOutOfRange) {
    test::FakeProcess fake;
    std::string line = fake.StatLine();
    // 2^64 start ticks.
    line.replace(line.find(" 1000 "), 6, " 18446744073709551616 ");
    EXPECT_FALSE(ParseProcStat(line));
}

TEST(ProcStatTest, TicksBecomeHundredNanoseconds) {
    const std::uint64_t perSecond = 10'000'000;
    // One second of ticks is one second, whatever the tick rate.
    const auto hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(TicksTo100ns(hz), perSecond);
    // At 100 ticks a second this is 360,050 ticks, expected as 36,005,000,000 units.
    EXPECT_EQ(TicksTo100ns(hz * 3600 + hz / 2), 3600 * perSecond + perSecond / 2);
    EXPECT_EQ(TicksTo100ns(0), 0u);
    // A century of ticks does not overflow.
    const std::uint64_t century = hz * 3600 * 24 * 36525;
    // The expected value is 3,155,760,000 seconds times 10,000,000, about 3.2e16, far below 2^64.
    EXPECT_EQ(TicksTo100ns(century), 3600ull * 24 * 36525 * perSecond);
}

}  // namespace
}  // namespace kestrin::platform::proc
