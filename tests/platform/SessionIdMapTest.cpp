#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/SessionIdMap.h"

namespace kestrin::platform {
namespace {

constexpr std::uint32_t kMapped = 0x80000000u;

TEST(SessionIdMapTest, NumbersStandForThemselves) {
    SessionIdMap map;
    EXPECT_EQ(map.NumberOf("3"), 3u);
    EXPECT_EQ(map.NumberOf("2147483647"), 2147483647u);
    EXPECT_EQ(map.SessionIdOf(3), "3");
    EXPECT_EQ(map.SessionIdOf(0), "");
    // Too large, signed or padded ids are names like any other.
    EXPECT_GE(map.NumberOf("2147483648"), kMapped);
    EXPECT_GE(map.NumberOf("-1"), kMapped);
    EXPECT_GE(map.NumberOf(" 4"), kMapped);
}

TEST(SessionIdMapTest, NamesGetStableNumbersOfTheirOwn) {
    SessionIdMap map;
    const std::uint32_t c1 = map.NumberOf("c1");
    const std::uint32_t c2 = map.NumberOf("c2");
    EXPECT_EQ(c1, kMapped);
    EXPECT_EQ(c2, kMapped + 1);
    EXPECT_EQ(map.NumberOf("c1"), c1);
    EXPECT_EQ(map.SessionIdOf(c1), "c1");
    EXPECT_EQ(map.SessionIdOf(c2), "c2");
    EXPECT_EQ(map.SessionIdOf(kMapped + 2), "");
}

TEST(SessionIdMapTest, ThreadsAgreeOnEveryNumber) {
    SessionIdMap map;
    constexpr int kThreads = 4;
    constexpr int kNames = 200;
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&map, &seen, t] {
            for (int i = 0; i < kNames; ++i) {
                seen[t].push_back(map.NumberOf("c" + std::to_string((i * (t + 1)) % kNames)));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::uint32_t> distinct;
    for (int i = 0; i < kNames; ++i) {
        const std::uint32_t number = map.NumberOf("c" + std::to_string(i));
        distinct.insert(number);
        EXPECT_EQ(map.SessionIdOf(number), "c" + std::to_string(i));
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(map.NumberOf("new"), kMapped + kNames);
}

}  // namespace
}  // namespace kestrin::platform
