#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FixtureTree.h"
#include "platform/PackageOwners.h"

namespace kestrin::platform {
namespace {

// The publisher is who made the program: the developer its AppStream data names, else
// the host of its home page, else the package with the distribution it came from; never
// the distribution's packager.
TEST(PackageOwnersTest, NamesPackageAndMakerUnderBothUsrSpellings) {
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
    tree.Write("dpkg/info/gedit.list",
               "/usr/bin/gedit\n/usr/share/metainfo/org.gnome.gedit.metainfo.xml\n");
    tree.Write("dpkg/info/oldapp.list", "/usr/bin/oldapp\n/usr/share/appdata/oldapp.appdata.xml\n");
    tree.Write("dpkg/info/broken.list", "/usr/bin/broken\n/usr/share/metainfo/broken.xml\n");
    tree.Write("xdgData/metainfo/org.gnome.gedit.metainfo.xml",
               "<?xml version='1.0'?><component type='desktop-application'>"
               "<name>Text Editor</name><developer id='org.gnome'>"
               "<name xml:lang='de'>GNOME-Projekt</name><name> The GNOME\n Project </name>"
               "</developer></component>");
    tree.Write("xdgData/appdata/oldapp.appdata.xml",
               "<component><developer_name xml:lang='fr'>Vieux</developer_name>"
               "<developer_name>Old &amp; Co</developer_name></component>");
    tree.Write("xdgData/metainfo/broken.xml", "<component><developer_name>Never clo");
    tree.Write("etc/dpkg/origins/default", "Vendor: Debian\nVendor-URL: https://www.debian.org/\n");
    tree.Write("dpkg/status",
               "Package: coreutils\n"
               "Status: install ok installed\n"
               "Maintainer: Michael Stone <mstone@debian.org>\n"
               "Homepage: https://www.gnu.org/software/coreutils/\n"
               "Description: GNU core utilities\n"
               " Homepage: http://continuation.example/ is not a field\n"
               "\n"
               "Package: python3.11-minimal\n"
               "Architecture: amd64\n"
               "Maintainer:   Matthias Klose  \n"
               "\n"
               "Package: orphan\n"
               "Origin: Ubuntu\n"
               "Homepage: not a url\n"
               "\n"
               "Package: gedit\n"
               "Homepage: https://wiki.gnome.org/Apps/Gedit\n"
               "\n"
               "Package: oldapp\n"
               "\n"
               "Package: broken\n"
               "Homepage: http://broken.example:8080/x\n");
    const PackageOwners owners(tree.Paths());

    const struct {
        const char* path;
        const char* package;
        const char* publisher;
    } cases[] = {
        {"/bin/ls", "coreutils", "gnu.org"},
        {"/usr/bin/ls", "coreutils", "gnu.org"},
        {"/bin/env", "coreutils", "gnu.org"},
        {"/usr/share/coreutils/helper", "coreutils", "gnu.org"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "coreutils", "gnu.org"},
        {"/usr/libexec/run.sh", "coreutils", "gnu.org"},
        {"/usr/share/doc/coreutils/copyright", "", ""},
        {"/usr/share/coreutils/ls.py", "", ""},
        {"/usr/bin/python3.11", "python3.11-minimal", "python3.11-minimal (Debian)"},
        {"/bin/python3.11", "python3.11-minimal", "python3.11-minimal (Debian)"},
        {"/usr/lib64/ld.so", "python3.11-minimal", "python3.11-minimal (Debian)"},
        {"/usr/bin/orphan", "orphan", "orphan (Ubuntu)"},
        {"/usr/bin/gedit", "gedit", "The GNOME Project"},
        {"/usr/bin/oldapp", "oldapp", "Old & Co"},
        {"/usr/bin/broken", "broken", "broken.example"},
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
    // coreutils names its home page at gnu.org.
    EXPECT_EQ(owners.Publisher("/usr/bin/ls"), "gnu.org");
}

}  // namespace
}  // namespace kestrin::platform
