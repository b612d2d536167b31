#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FixtureTree.h"
#include "platform/PackageOwners.h"

namespace kestrin::platform {
namespace {

TEST(PackageOwnersTest, NamesPackageAndMaintainerUnderBothUsrSpellings) {
    test::FixtureTree tree;
    // Programs in odd places and with odd suffixes beside data files, which are
    // never a process's image.
    tree.Write("dpkg/info/coreutils.list",
               "/.\n/bin\n/bin/ls\n/usr/bin/env\n/usr/share/coreutils/helper\n"
               "/usr/lib/x86_64-linux-gnu/libc.so.6\n/usr/libexec/run.sh\n"
               "/usr/share/doc/coreutils/copyright\n/usr/share/coreutils/ls.py\n");
    tree.Write("dpkg/info/python3.11-minimal:amd64.list", "/usr/bin/python3.11\n/lib64/ld.so\n");
    tree.Write("dpkg/info/orphan.list", "/usr/bin/orphan");
    tree.Write("dpkg/info/coreutils.md5sums", "0123  usr/bin/fake\n/usr/bin/fake\n");
    tree.Write("dpkg/status",
               "Package: coreutils\n"
               "Status: install ok installed\n"
               "Maintainer: Michael Stone <mstone@debian.org>\n"
               "Description: GNU core utilities\n"
               " Maintainer: a continuation line, not a field\n"
               "\n"
               "Package: python3.11-minimal\n"
               "Architecture: amd64\n"
               "Maintainer:   Matthias Klose  \n"
               "\n"
               "Package: orphan\n"
               "Maintainer: <nobody@example.org>\n");
    const PackageOwners owners(tree.Paths());

    const struct {
        const char* path;
        const char* package;
        const char* publisher;
    } cases[] = {
        {"/bin/ls", "coreutils", "Michael Stone"},
        {"/usr/bin/ls", "coreutils", "Michael Stone"},
        {"/bin/env", "coreutils", "Michael Stone"},
        {"/usr/share/coreutils/helper", "coreutils", "Michael Stone"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "coreutils", "Michael Stone"},
        {"/usr/libexec/run.sh", "coreutils", "Michael Stone"},
        {"/usr/share/doc/coreutils/copyright", "", ""},
        {"/usr/share/coreutils/ls.py", "", ""},
        {"/usr/bin/python3.11", "python3.11-minimal", "Matthias Klose"},
        {"/bin/python3.11", "python3.11-minimal", "Matthias Klose"},
        {"/usr/lib64/ld.so", "python3.11-minimal", "Matthias Klose"},
        {"/usr/bin/orphan", "orphan", ""},
        {"/usr/bin/fake", "", ""},
        {"/usr/lib/ls", "", ""},
        {"/usr/bin/l", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(owners.PackageOf(c.path), c.package) << c.path;
        EXPECT_EQ(owners.Publisher(c.path), c.publisher) << c.path;
    }
}

TEST(PackageOwnersTest, WithoutPackageDatabaseKnowsNoPublisher) {
    test::FixtureTree tree;
    const PackageOwners owners(tree.Paths());
    EXPECT_EQ(owners.Publisher("/usr/bin/ls"), "");
    tree.Write("dpkg/info/coreutils.list", "/usr/bin/ls\n");  // but no status file
    EXPECT_EQ(PackageOwners(tree.Paths()).Publisher("/usr/bin/ls"), "");
}

TEST(PackageOwnersTest, FindsThePublisherOfAnInstalledProgram) {
    if (!std::filesystem::exists("/var/lib/dpkg/info/coreutils.list")) {
        GTEST_SKIP() << "no dpkg database";
    }
    const PackageOwners owners;
    EXPECT_EQ(owners.PackageOf("/usr/bin/ls"), "coreutils");
    const std::string publisher = owners.Publisher("/usr/bin/ls");
    EXPECT_FALSE(publisher.empty());
    EXPECT_EQ(publisher.find('<'), std::string::npos) << publisher;
}

}  // namespace
}  // namespace kestrin::platform
