#pragma once

#include <cstdint>
#include <vector>

namespace kestrin {

// A process and its parent, as the parent links of the running processes give them.
struct ProcessLink {
    std::uint32_t pid = 0;
    std::uint32_t parent = 0;
    std::uint64_t startTime = 0;  // 100-ns units since boot
};

// The process `root` and all its descendants, in the order to end them: every process
// before its parent, `root` last. A child that started before its parent belongs to an
// earlier owner of the parent's PID and is left out, with its own children. Empty when
// `root` is not among the links.
std::vector<std::uint32_t> TreeEndOrder(std::uint32_t root, const std::vector<ProcessLink>& links);

}  // namespace kestrin
