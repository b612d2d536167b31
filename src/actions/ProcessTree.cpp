#include "actions/ProcessTree.h"

#include <unordered_map>
#include <unordered_set>

namespace kestrin {

std::vector<std::uint32_t> TreeEndOrder(std::uint32_t root, const std::vector<ProcessLink>& links) {
    std::unordered_map<std::uint32_t, const ProcessLink*> byPid;
    std::unordered_multimap<std::uint32_t, const ProcessLink*> children;
    for (const ProcessLink& link : links) {
        byPid.emplace(link.pid, &link);
        if (link.pid != link.parent)
            children.emplace(link.parent, &link);
    }
    std::vector<std::uint32_t> order;
    const auto top = byPid.find(root);
    if (top == byPid.end())
        return order;

    // Depth first without recursion, so a deep chain cannot exhaust the stack; a
    // process is written once all its children are.
    struct Step {
        const ProcessLink* link;
        bool childrenDone;
    };
    std::vector<Step> stack = {{top->second, false}};
    std::unordered_set<std::uint32_t> seen = {root};
    while (!stack.empty()) {
        Step& step = stack.back();
        if (step.childrenDone) {
            order.push_back(step.link->pid);
            stack.pop_back();
            continue;
        }
        step.childrenDone = true;
        const ProcessLink* parent = step.link;
        const auto [first, last] = children.equal_range(parent->pid);
        for (auto it = first; it != last; ++it) {
            const ProcessLink* child = it->second;
            if (child->startTime >= parent->startTime && seen.insert(child->pid).second)
                stack.push_back({child, false});
        }
    }
    return order;
}

}  // namespace kestrin
