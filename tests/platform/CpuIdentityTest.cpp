/*
 * Tests the CPU identity readers against a fixture tree of /proc and /sys files: the processor
 * name, the package, core, NUMA and cache counts, virtualization support and the maximum clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "FixtureTree.h"
#include "platform/CpuIdentity.h"

namespace kestrin::platform {
namespace {

TEST(CpuIdentityTest, ProcessorNameIsTheFirstKnownKeyWhole) {
    const std::string longName(80, 'x');
    // Each case pairs a cpuinfo text with the name expected, or nullopt when no known key is
    // present.
    const struct {
        std::string cpuinfo;
        std::optional<std::string> name;
    } cases[] = {
        {"processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Processor\n",
         "Intel(R) Xeon(R) Processor"},
        {"model name\t: " + longName + "\n", longName},
        {"model name\t:   leading blanks kept\n", "  leading blanks kept"},
        {"Processor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n",
         "ARMv7 Processor rev 4 (v7l)"},
        {"Hardware\t: BCM2835\n", "BCM2835"},
        {"model name\t:\n", ""},
        {"processor\t: 0\nflags\t: fpu\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh tree per case, so no file from an earlier case can answer.
        test::FixtureTree tree;
        tree.Write("proc/cpuinfo", c.cpuinfo);
        EXPECT_EQ(ProcessorName(tree.Paths()), c.name) << c.cpuinfo;
    }
    // Without any cpuinfo file there is no name.
    test::FixtureTree empty;
    EXPECT_EQ(ProcessorName(empty.Paths()), std::nullopt);
}

// Writes one CPU's topology files with a newline, as sysfs does; die_id is always 0 here.
void WriteCpu(const test::FixtureTree& tree, int cpu, int package, int core) {
    const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    tree.Write(dir + "physical_package_id", std::to_string(package) + "\n");
    tree.Write(dir + "die_id", "0\n");
    tree.Write(dir + "core_id", std::to_string(core) + "\n");
}

// Writes one cache index folder; `shared` is the kernel's list syntax, such as "0,2" or "0-2".
void WriteCache(const test::FixtureTree& tree, int cpu, int index, int level, const char* type,
                const char* size, const char* shared) {
    const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index" +
                            std::to_string(index) + "/";
    tree.Write(dir + "level", std::to_string(level) + "\n");
    tree.Write(dir + "type", std::string(type) + "\n");
    tree.Write(dir + "size", std::string(size) + "\n");
    tree.Write(dir + "shared_cpu_list", std::string(shared) + "\n");
}

TEST(CpuIdentityTest, TopologyCountsPackagesCoresAndEachCacheOnce) {
    test::FixtureTree tree;
    // Two packages; cpus 0 and 2 are hyper-threads of one core; cpu 3 is offline.
    tree.Write("sys/devices/system/cpu/online", "0-2,4\n");
    // CPUs 0 and 2 share package 0 and core 0, so they count as one core.
    WriteCpu(tree, 0, 0, 0);
    WriteCpu(tree, 1, 0, 1);
    WriteCpu(tree, 2, 0, 0);
    WriteCpu(tree, 4, 1, 0);
    WriteCache(tree, 0, 0, 1, "Data", "48K", "0,2");
    WriteCache(tree, 0, 1, 1, "Instruction", "32K", "0,2");
    WriteCache(tree, 0, 2, 2, "Unified", "2048K", "0,2");
    WriteCache(tree, 0, 3, 3, "Unified", "30M", "0-2");
    WriteCache(tree, 2, 0, 1, "Data", "48K", "0,2");  // the same caches again
    WriteCache(tree, 2, 3, 3, "Unified", "30M", "0-2");
    WriteCache(tree, 4, 0, 1, "Data", "48K", "4");
    tree.MakeDir("sys/devices/system/node/node0");
    tree.MakeDir("sys/devices/system/node/node1");
    tree.Write("sys/devices/system/node/online", "0-1\n");

    // Online "0-2,4" gives CPUs 0, 1, 2 and 4, so 4 logical processors. The (package, core) pairs
    // are (0,0), (0,1) and (1,0), so 3 cores in 2 packages.
    const auto topology = ReadProcessorTopology(tree.Paths());
    ASSERT_TRUE(topology);
    EXPECT_EQ(topology->logicalProcessors, 4);
    EXPECT_EQ(topology->packages, 2);
    EXPECT_EQ(topology->cores, 3);
    EXPECT_EQ(topology->numaNodes, 2);
    // CPU 0's four caches, then CPU 4's L1 with its own shared list "4". CPU 2's copies repeat CPU
    // 0's lists and add nothing. "30M" reads as 30 << 20 bytes.
    const std::vector<CacheDescriptor> expected = {
        {1, 48 * 1024}, {1, 32 * 1024}, {2, 2048 * 1024}, {3, 30u << 20}, {1, 48 * 1024}};
    EXPECT_EQ(topology->caches, expected);
}

TEST(CpuIdentityTest, TopologyWithoutCacheFoldersOrOnlineList) {
    test::FixtureTree tree;
    tree.Write("sys/devices/system/cpu/online", "0\n");
    WriteCpu(tree, 0, 0, 0);
    const auto topology = ReadProcessorTopology(tree.Paths());
    ASSERT_TRUE(topology);
    EXPECT_EQ(topology->cores, 1);
    // With no cache folders the list may come from elsewhere, so only level and size are checked.
    for (const auto& cache : topology->caches) {  // whatever the C library knows
        EXPECT_GE(cache.level, 1);
        EXPECT_GT(cache.sizeBytes, 0u);
    }
    // An empty list, a descending range and a non-number each make the whole topology fail, not
    // just the count.
    for (const char* online : {"", "3-1\n", "a\n"}) {
        tree.Write("sys/devices/system/cpu/online", online);
        EXPECT_FALSE(ReadProcessorTopology(tree.Paths())) << online;
    }
}

// vmx or svm means Enabled even beside "hypervisor". "hypervisor" alone means a virtual machine.
// "vmxx" shows the flags are matched as whole words. No flags line means Unknown.
TEST(CpuIdentityTest, VirtualizationAndMaximumClock) {
    const struct {
        const char* cpuinfo;
        Virtualization state;
    } cases[] = {
        {"flags\t: fpu vmx sse\n", Virtualization::Enabled},
        {"flags\t: fpu svm hypervisor\n", Virtualization::Enabled},
        {"flags\t: fpu hypervisor\n", Virtualization::VirtualMachine},
        {"flags\t: fpu vmxx\n", Virtualization::NotCapable},
        {"processor\t: 0\n", Virtualization::Unknown},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree;
        tree.Write("proc/cpuinfo", c.cpuinfo);
        EXPECT_EQ(ReadVirtualization(tree.Paths()), c.state) << c.cpuinfo;
    }
    test::FixtureTree tree;
    // Without a cpufreq file there is no maximum; the file is in kHz, so 4200000 gives 4200 MHz.
    EXPECT_EQ(MaximumClockMHz(tree.Paths()), std::nullopt);
    tree.Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4200000\n");
    EXPECT_EQ(MaximumClockMHz(tree.Paths()), 4200.0);
}

}  // namespace
}  // namespace kestrin::platform
