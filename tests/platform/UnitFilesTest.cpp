#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "FixtureTree.h"
#include "platform/linux/SystemdStates.h"
#include "platform/linux/UnitFiles.h"

namespace kestrin::platform {
namespace {

using units::ParseUnitFile;

TEST(UnitFileParseTest, ReadsDescriptionAndFirstCommandAsSystemdDoes) {
    const struct {
        const char* text;
        const char* description;
        const char* execStart;
    } cases[] = {
        {"[Unit]\nDescription=Plain\n[Service]\nExecStart=/usr/bin/plain -f\n", "Plain",
         "/usr/bin/plain -f"},
        // Keys of another section do not count; the last Description wins.
        {"[Install]\nDescription=No\n[Unit]\nDescription=One\nDescription = Two \n", "Two", ""},
        // No [Service] section at all.
        {"[Unit]\nDescription=Only a unit\nExecStart=/not/here\n", "Only a unit", ""},
        // Continuation lines, with a comment inside the continuation.
        {"[Unit]\nDescription=first \\\nsecond\n[Service]\nExecStart=/usr/lib/host \\\n"
         "# dropped\n-k \\\nnetsvcs\n",
         "first  second", "/usr/lib/host  -k  netsvcs"},
        // A file that ends inside a continuation.
        {"[Unit]\nDescription=cut \\", "cut", ""},
        // Prefixes say how to run the command; an empty assignment clears the list.
        {"[Service]\nExecStart=-@/bin/a b\nExecStart=\nExecStart=+/bin/c d ; /bin/e\n", "",
         "/bin/c d"},
        {"[Service]\nExecStart=/bin/first\nExecStart=/bin/second\n", "", "/bin/first"},
        // Comments, CR LF line ends, junk lines, an unterminated section header.
        {"; c\r\n# c\r\n[Unit]\r\nDescription=Dos\r\njunk\r\n[Service\r\nExecStart=/x\r\n", "Dos",
         ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const units::UnitFileFacts facts = ParseUnitFile(c.text);
        EXPECT_EQ(facts.description, c.description) << c.text;
        EXPECT_EQ(facts.execStart, c.execStart) << c.text;
    }
}

TEST(UnitFileParseTest, CutsVeryLongValuesAndKeepsReadingAfterThem) {
    const std::string longLine(300000, 'x');
    const units::UnitFileFacts facts =
        ParseUnitFile("[Unit]\nDescription=" + longLine + "\n[Service]\nExecStart=/bin/after\n");
    EXPECT_EQ(facts.description.size(), units::kMaxUnitValue);
    EXPECT_EQ(facts.execStart, "/bin/after");
}

TEST(UnitFileParseTest, KeepsBytesThatAreNotUtf8) {
    const units::UnitFileFacts facts = ParseUnitFile("[Unit]\nDescription=Caf\xe9 \xff\xfe\n");
    EXPECT_EQ(facts.description, "Caf\xe9 \xff\xfe");
}

TEST(SystemdStatesTest, MapsActiveAndFreezerStates) {
    const struct {
        const char* active;
        const char* freezer;
        int state;
    } cases[] = {
        {"active", "running", kServiceRunning},
        {"reloading", "", kServiceRunning},
        {"inactive", "", kServiceStopped},
        {"failed", "running", kServiceStopped},
        {"activating", "", kServiceStartPending},
        {"deactivating", "", kServiceStopPending},
        {"active", "frozen", kServicePaused},
        {"active", "freezing", kServicePausePending},
        {"active", "thawing", kServiceContinuePending},
        {"maintenance", "", kServiceStateOther},
        {"", "", kServiceStateOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemd::ServiceStateOf(c.active, c.freezer), c.state) << c.active << c.freezer;
}

TEST(SystemdStatesTest, MapsUnitFileStatesToStartTypes) {
    const std::map<std::string, int> cases = {
        {"enabled", kServiceAutoStart},       {"enabled-runtime", kServiceAutoStart},
        {"linked", kServiceAutoStart},        {"alias", kServiceAutoStart},
        {"generated", kServiceAutoStart},     {"disabled", kServiceDemandStart},
        {"static", kServiceDemandStart},      {"indirect", kServiceDemandStart},
        {"transient", kServiceDemandStart},   {"masked", kServiceDisabled},
        {"masked-runtime", kServiceDisabled}, {"bad", kServiceDisabled},
        {"", kServiceStartTypeUnknown},       {"something-new", kServiceStartTypeUnknown},
    };
    for (const auto& [state, type] : cases)
        EXPECT_EQ(systemd::StartTypeOf(state), type) << state;
}

// A machine's unit directories with every kind of entry the reader meets.
class UnitTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string vendor = "usrLib/systemd/system/";
        const std::string admin = "etc/systemd/system/";
        m_tree.Write(vendor + "alpha.service",
                     "[Unit]\nDescription=Vendor alpha\n[Service]\nExecStart=/usr/bin/alpha\n");
        m_tree.Write(admin + "alpha.service",
                     "[Unit]\nDescription=Admin alpha\n[Service]\nExecStart=/usr/bin/alpha -k "
                     "web\n");
        m_tree.Write(vendor + "beta.service", "[Unit]\nDescription=Beta\n");
        m_tree.Symlink("/" + vendor + "beta.service",
                       admin + "multi-user.target.wants/beta.service");
        m_tree.Write(vendor + "gamma.service", "[Unit]\nDescription=Gamma\n");
        m_tree.Symlink("/dev/null", admin + "gamma.service");
        m_tree.Symlink("/dev/null", vendor + "hwclock.service");
        m_tree.Write(vendor + "empty.service", "");
        m_tree.Write(vendor + "blank.service", "\n  \n");  // no settings, but not masked
        m_tree.Symlink("alpha.service", vendor + "alias.service");
        m_tree.Write(vendor + "getty@.service", "[Unit]\nDescription=Getty on %I\n");
        m_tree.Symlink("/" + vendor + "getty@.service",
                       admin + "getty.target.wants/getty@tty1.service");
        // Vendor wants links are static dependencies, not the administrator's enablement.
        m_tree.Write(vendor + "delta.service", "[Unit]\nDescription=Delta\n");
        m_tree.Symlink("../delta.service", vendor + "multi-user.target.wants/delta.service");
        m_tree.Write(vendor + "epsilon.service", "[Unit]\nDescription=Epsilon\n");
        m_tree.Symlink("/x", "run/systemd/system/foo.target.wants/epsilon.service");
        m_tree.Write(vendor + "odd.service", "[Unit]\nDescription=Caf\xe9\n");
        m_tree.Write(vendor + "basic.target", "[Unit]\nDescription=Not a service\n");
        // Links that loop: a wants folder onto itself, a unit onto itself.
        m_tree.Symlink("loop.target.wants", admin + "loop.target.wants");
        m_tree.Symlink("self.service", admin + "self.target.wants/self.service");
        m_tree.Symlink("self.service", vendor + "self.service");
        m_tree.Symlink(".", admin + "dot.target.wants");
        // A FIFO must not be read: the read would block.
        m_tree.MakeDir(vendor);
        ::mkfifo((m_tree.Paths().usrLib + "/systemd/system/fifo.service").c_str(), 0644);
    }

    std::map<std::string, ServiceInfo> Read() const {
        std::map<std::string, ServiceInfo> byName;
        for (ServiceInfo& info : units::ReadUnitFileServices(units::SystemUnitDirs(m_tree.Paths())))
            byName.emplace(info.name, std::move(info));
        return byName;
    }

    test::FixtureTree m_tree;
};

TEST_F(UnitTreeTest, ListsEveryServiceStoppedWithItsStartType) {
    const auto services = Read();
    const struct {
        const char* name;
        const char* description;
        int startType;
    } expected[] = {
        {"alpha", "Admin alpha", kServiceDemandStart},  // /etc overrides the vendor file
        {"beta", "Beta", kServiceAutoStart},
        {"gamma", "", kServiceDisabled},    // masked by the administrator
        {"hwclock", "", kServiceDisabled},  // masked by the vendor
        {"empty", "", kServiceDisabled},
        {"getty@tty1", "Getty on tty1", kServiceAutoStart},
        {"delta", "Delta", kServiceDemandStart},
        {"epsilon", "Epsilon", kServiceAutoStart},
        {"odd", "Caf\xe9", kServiceDemandStart},
        {"blank", "", kServiceDemandStart},
        {"self", "", kServiceAutoStart},  // unreadable, but there
    };
    for (const auto& e : expected) {
        const auto it = services.find(e.name);
        ASSERT_NE(it, services.end()) << e.name;
        EXPECT_EQ(it->second.description, e.description) << e.name;
        EXPECT_EQ(it->second.startType, e.startType) << e.name;
        EXPECT_EQ(it->second.state, kServiceStateUnread) << e.name;
        EXPECT_EQ(it->second.pid, 0u) << e.name;
    }
    EXPECT_EQ(services.at("alpha").binaryPath, "/usr/bin/alpha -k web");
    EXPECT_EQ(services.size(), std::size(expected));
    for (const char* absent : {"alias", "getty@", "getty", "basic", "fifo", "loop"})
        EXPECT_FALSE(services.contains(absent)) << absent;
}

TEST_F(UnitTreeTest, ReturnsTheServicesSortedByName) {
    m_tree.Write("usrLib/systemd/system/delta-extra.service", "[Unit]\n");
    const auto list = units::ReadUnitFileServices(units::SystemUnitDirs(m_tree.Paths()));
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].name, list[i].name);
}

TEST(UnitDirsTest, ListsAMergedLibOnce) {
    test::FixtureTree tree;
    tree.MakeDir("usrLib/systemd/system");
    EXPECT_EQ(units::SystemUnitDirs(tree.Paths()).size(), 4u);
    tree.Symlink(tree.Paths().usrLib, "lib");
    const auto dirs = units::SystemUnitDirs(tree.Paths());
    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_TRUE(dirs[0].enablement);
    EXPECT_TRUE(dirs[1].enablement);
    EXPECT_FALSE(dirs[2].enablement);
}

TEST(UnitDirsTest, MissingDirectoriesGiveNoServices) {
    test::FixtureTree tree;
    EXPECT_TRUE(units::ReadUnitFileServices(units::SystemUnitDirs(tree.Paths())).empty());
}

}  // namespace
}  // namespace kestrin::platform
