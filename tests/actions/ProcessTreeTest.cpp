/*
 * Checks TreeEndOrder, which takes a root PID and a list of links (PID, parent PID, start time)
 * and gives the order in which to end that process and its descendants. For each root the test
 * checks the members, that none repeats, that the root comes last and that each child comes before
 * its parent. Further cases add self-loops, a two-process cycle, a repeated link and a chain
 * 200000 deep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "actions/ProcessTree.h"

namespace kestrin {
namespace {

using Order = std::vector<std::uint32_t>;

// 10 started 20 and 30; 20 started 21 and 22; 22 started 23. 40 is unrelated; 50 claims
// 20 as parent but started before it, so its parent was an earlier owner of PID 20.
const std::vector<ProcessLink> kLinks = {
    {1, 0, 0},     {10, 1, 100},  {20, 10, 110}, {30, 10, 120}, {21, 20, 130},
    {22, 20, 140}, {23, 22, 150}, {40, 1, 105},  {50, 20, 90},  {51, 50, 160},
};

// Every process comes before its parent.
void ExpectChildrenFirst(const Order& order, const std::vector<ProcessLink>& links) {
    // Links with either side outside the order are skipped, such as 10's link to 1 when the root
    // is 10.
    for (const ProcessLink& link : links) {
        const auto child = std::find(order.begin(), order.end(), link.pid);
        const auto parent = std::find(order.begin(), order.end(), link.parent);
        if (child != order.end() && parent != order.end()) {
            // Vector iterators compare by position, so this asserts that the child's index is
            // lower.
            EXPECT_LT(child, parent) << link.pid << " after its parent " << link.parent;
        }
    }
}

TEST(ProcessTreeTest, EndsEveryDescendantBeforeItsParentAndTheRootLast) {
    // Root 20 leaves out 50 and 51: 50 names 20 as parent, but its start time 90 is before 20's
    // 110. Root 99 is in no link, so its order is empty.
    const struct {
        std::uint32_t root;
        std::set<std::uint32_t> members;
    } cases[] = {
        {10, {10, 20, 30, 21, 22, 23}},
        {20, {20, 21, 22, 23}},
        {23, {23}},
        {40, {40}},
        {50, {50, 51}},
        {99, {}},
    };
    for (const auto& c : cases) {
        const Order order = TreeEndOrder(c.root, kLinks);
        EXPECT_EQ(std::set<std::uint32_t>(order.begin(), order.end()), c.members) << c.root;
        // A repeated PID would collapse in the set above, so only the size shows it.
        EXPECT_EQ(order.size(), c.members.size()) << "each process once, root " << c.root;
        // back() on an empty vector is undefined, hence the guard for root 99.
        if (!order.empty()) {
            EXPECT_EQ(order.back(), c.root);
        }
        ExpectChildrenFirst(order, kLinks);
    }
}

TEST(ProcessTreeTest, LinksThatLoopOrRepeatEndEachProcessOnce) {
    const std::vector<ProcessLink> links = {
        {5, 5, 10}, {6, 5, 10}, {5, 6, 10}, {7, 6, 11}, {7, 6, 11},
    };
    const Order order = TreeEndOrder(5, links);
    EXPECT_EQ(std::set<std::uint32_t>(order.begin(), order.end()),
              (std::set<std::uint32_t>{5, 6, 7}));
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), 5u);
}

TEST(ProcessTreeTest, ADeepChainNeedsNoDeepStack) {
    std::vector<ProcessLink> links;
    for (std::uint32_t pid = 1; pid <= 200000; ++pid)
        links.push_back({pid, pid - 1, pid});
    const Order order = TreeEndOrder(1, links);
    ASSERT_EQ(order.size(), 200000u);
    EXPECT_EQ(order.front(), 200000u);
    EXPECT_EQ(order.back(), 1u);
}

}  // namespace
}  // namespace kestrin
