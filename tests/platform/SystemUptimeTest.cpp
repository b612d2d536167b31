#include <gtest/gtest.h>

#include <optional>

#include "FixtureTree.h"
#include "platform/SystemUptime.h"

namespace kestrin::platform {
namespace {

TEST(SystemUptimeTest, TheFirstFigureOfProcUptime) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2820.55 5000.00\n", 2820.55},
        {"0.00 0.00\n", 0.0},
        {"123456789.12 1.00", 123456789.12},
        {"  17.5\n", 17.5},
        {"", std::nullopt},
        {"abc 1.0\n", std::nullopt},
        {"12,5 1.0\n", std::nullopt},
        {"-3.0 1.0\n", std::nullopt},
        {"nan 1.0\n", std::nullopt},
        {"1e999 1.0\n", std::nullopt},
    };
    for (const auto& [contents, seconds] : cases) {
        test::FixtureTree tree;
        tree.Write("proc/uptime", contents);
        EXPECT_EQ(ReadSystemUptimeSeconds(tree.Paths()), seconds) << contents;
    }
    test::FixtureTree empty;
    EXPECT_EQ(ReadSystemUptimeSeconds(empty.Paths()), std::nullopt);
    // The machine's own file reads.
    EXPECT_GT(ReadSystemUptimeSeconds().value_or(-1), 0.0);
}

}  // namespace
}  // namespace kestrin::platform
