#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform::text {
namespace {

struct UintCase {
    const char* text;
    int base;
    std::optional<std::uint64_t> expected;
};

TEST(TextFileTest, ParseUintAcceptsOnlyAWholeNumber) {
    const UintCase cases[] = {
        {"42", 10, 42},
        {" 42\n", 10, 42},
        {"8000000\n", 16, 0x8000000},
        {"18446744073709551615", 10, 18446744073709551615u},
        {"18446744073709551616", 10, std::nullopt},  // overflow
        {"", 10, std::nullopt},
        {" \n", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {"12 kB", 10, std::nullopt},
        {"4 2", 10, std::nullopt},
        {"0x10", 16, std::nullopt},
        {"ff", 10, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseUint(c.text, c.base), c.expected) << '"' << c.text << '"';
    }
}

TEST(TextFileTest, SplitsLinesAndFields) {
    EXPECT_EQ(SplitLines("a\nb c\n\nd"), (std::vector<std::string_view>{"a", "b c", "", "d"}));
    EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string_view>{"a"}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(SplitFields("  254 \t 0 vda  "), (std::vector<std::string_view>{"254", "0", "vda"}));
    EXPECT_TRUE(SplitFields(" \t ").empty());
}

TEST(TextFileTest, ReadSmallFileFailsOnMissingDirectoryAndOversizedFiles) {
    test::FixtureTree tree;
    tree.Write("proc/small", "one\ntwo\n");
    tree.Write("proc/big", std::string(5000, 'x'));
    const std::string proc = tree.Paths().proc;

    EXPECT_EQ(ReadSmallFile(proc + "/small"), "one\ntwo\n");
    EXPECT_EQ(ReadSmallFile(proc + "/big", 4999), std::nullopt);
    EXPECT_EQ(ReadSmallFile(proc + "/big", 5000)->size(), 5000u);
    EXPECT_EQ(ReadSmallFile(proc + "/missing"), std::nullopt);
    EXPECT_EQ(ReadSmallFile(proc), std::nullopt);
}

TEST(TextFileTest, ReadsProcFilesThatReportSizeZero) {
    const auto text = ReadSmallFile(SysPaths{}.proc + "/self/stat");
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->empty());
}

}  // namespace
}  // namespace kestrin::platform::text
