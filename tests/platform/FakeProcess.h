#pragma once

#include <cstdint>
#include <string>

#include "FixtureTree.h"

namespace kestrin::platform::test {

// The stat line of a made-up process; fields not listed here are written as 0.
struct FakeProcess {
    std::uint32_t pid = 100;
    std::string comm = "worker";
    char state = 'S';
    std::uint32_t ppid = 1;
    std::uint64_t flags = 0x00400100;
    std::uint64_t minorFaults = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    int nice = 0;
    std::uint32_t threads = 1;
    std::uint64_t startTicks = 1000;
    int policy = 0;  // below 0: the line ends before the policy field
    std::uint64_t startCode = 0;
    std::uint64_t endCode = 0;
    std::uint64_t argStart = 0;  // written only with a policy

    static constexpr std::uint64_t kKernelThread = 0x00208040;

    std::string StatLine() const;
    // Writes proc/<pid>/stat into the tree.
    void WriteStat(const FixtureTree& tree) const;
};

}  // namespace kestrin::platform::test
