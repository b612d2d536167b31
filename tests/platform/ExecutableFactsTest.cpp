#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "FixtureTree.h"
#include "platform/ExecutableFacts.h"

namespace kestrin::platform {
namespace {

TEST(ExecutableFactsTest, NamesThePackageAndVersionUnderBothUsrSpellings) {
    test::FixtureTree tree;
    tree.Write("dpkg/info/coreutils.list", "/.\n/bin\n/bin/ls\n/usr/bin/env\n");
    tree.Write("dpkg/info/libc-bin:amd64.list", "/usr/sbin/ldconfig\n");
    tree.Write("dpkg/info/coreutils.md5sums", "0123  usr/bin/fake\n/usr/bin/fake\n");
    tree.Write("dpkg/info/noversion.list", "/usr/bin/noversion");
    tree.Write("dpkg/status",
               "Package: coreutils-extra\n"
               "Version: 0.1\n"
               "\n"
               "Package: coreutils\n"
               "Status: install ok installed\n"
               "Version: 9.1-1\n"
               "\n"
               "Package: libc-bin\n"
               "Architecture: amd64\n"
               "Version: 2.36-9\n");
    const struct {
        const char* path;
        const char* package;  // "" when none owns it
        const char* version;
    } cases[] = {
        {"/bin/ls", "coreutils", "9.1-1"},
        {"/usr/bin/ls", "coreutils", "9.1-1"},
        {"/bin/env", "coreutils", "9.1-1"},
        {"/sbin/ldconfig", "libc-bin", "2.36-9"},
        {"/usr/bin/noversion", "noversion", ""},
        {"/usr/bin/fake", "", ""},
        {"/usr/bin/l", "", ""},
        {"bin/ls", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto found = PackageOfFile(c.path, tree.Paths());
        EXPECT_EQ(found ? found->package : "", c.package) << c.path;
        EXPECT_EQ(found ? found->version : "", c.version) << c.path;
    }
}

TEST(ExecutableFactsTest, TheMachineBootedInThePast) {
    const auto boot = BootTimeSeconds();
    ASSERT_TRUE(boot.has_value());
    EXPECT_GT(*boot, 1'000'000'000);
    EXPECT_LE(*boot, static_cast<std::int64_t>(std::time(nullptr)));
    test::FixtureTree tree;
    tree.Write("proc/stat", "cpu 1 2 3\nbtime 1700000000\nprocesses 5\n");
    EXPECT_EQ(BootTimeSeconds(tree.Paths()), 1700000000);
    tree.Write("proc/stat", "cpu 1 2 3\n");
    EXPECT_EQ(BootTimeSeconds(tree.Paths()), std::nullopt);
}

}  // namespace
}  // namespace kestrin::platform
