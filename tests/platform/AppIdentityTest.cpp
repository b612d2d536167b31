#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "platform/AppIdentity.h"
#include "platform/DesktopEntries.h"
#include "platform/linux/AppUnits.h"

namespace kestrin::platform {
namespace {

using appunits::AppIdentityOfCgroups;
using appunits::ParseAppUnit;
using Source = AppIdentity::Source;
using namespace std::string_literals;

constexpr char kUuid[] = "1d6c3c0e-8a3b-4f3a-9a5e-0123456789ab";

struct Expected {
    const char* appId;  // null: no identity
    Source source = Source::Unit;
    bool background = false;
    std::vector<std::string> otherIds = {};
};

void ExpectIdentity(const std::optional<AppIdentity>& identity, const Expected& expected,
                    const std::string& what) {
    SCOPED_TRACE(what);
    if (!expected.appId) {
        EXPECT_FALSE(identity) << "took it for " << identity->appId;
        return;
    }
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->appId, expected.appId);
    EXPECT_EQ(identity->source, expected.source);
    EXPECT_EQ(identity->background, expected.background);
    EXPECT_EQ(identity->otherIds, expected.otherIds);
}

TEST(AppUnitNameTest, ReadsEveryFormOfApplicationUnit) {
    const std::string snap = std::string("snap.firefox.firefox-") + kUuid + ".scope";
    const std::string snapOld = std::string("snap.foo_beta.bar-tool.") + kUuid + ".scope";
    const std::string snapHook = std::string("snap.core.hook.configure-") + kUuid + ".scope";
    const std::string snapBad = std::string("snap.Bad.app-") + kUuid + ".scope";
    const struct {
        std::string unit;
        Expected expected;
    } cases[] = {
        // Scopes end in the launcher's random part; the launcher is optional.
        {"app-gnome-org.gnome.Evince-12345.scope",
         {"org.gnome.Evince", Source::Unit, false, {"gnome-org.gnome.Evince"}}},
        {"app-org.gnome.Evince-12345.scope", {"org.gnome.Evince"}},
        {"app-KDE-org.kde.okular-5a2c.scope",
         {"org.kde.okular", Source::Unit, false, {"KDE-org.kde.okular"}}},
        // Services: "@<random>" or nothing after the id.
        {"app-gnome-org.gnome.Evince@12345.service",
         {"org.gnome.Evince", Source::Unit, false, {"gnome-org.gnome.Evince"}}},
        {"app-org.kde.amarok.service", {"org.kde.amarok"}},
        {"app-org.kde.dolphin@0a1b.service", {"org.kde.dolphin"}},
        // An id without dots: the first part is the launcher, unless the name has one part.
        {"app-firefox-1234.scope", {"firefox"}},
        {"app-gnome-firefox-1234.scope", {"firefox", Source::Unit, false, {"gnome-firefox"}}},
        // The id's own dashes are escaped; an old launcher that did not escape them leaves
        // two readings.
        {"app-gnome-google\\x2dchrome-4242.scope",
         {"google-chrome", Source::Unit, false, {"gnome-google-chrome"}}},
        {"app-google-chrome-4242.scope", {"chrome", Source::Unit, false, {"google-chrome"}}},
        {"app-gnome-org.example.My\\x2dTool-7.scope",
         {"org.example.My-Tool", Source::Unit, false, {"gnome-org.example.My-Tool"}}},
        // Flatpak's launcher.
        {"app-flatpak-org.mozilla.firefox-2201.scope", {"org.mozilla.firefox", Source::Flatpak}},
        {"app-flatpak-org.telegram.desktop@12345.service",
         {"org.telegram.desktop", Source::Flatpak}},
        // Started for the session: autostart and D-Bus activation.
        {"app-org.example.Daemon@autostart.service", {"org.example.Daemon", Source::Unit, true}},
        {"app-xdg\\x2duser\\x2ddirs@autostart.service", {"xdg-user-dirs", Source::Unit, true}},
        {"app-dbus-org.freedesktop.Notifications@:1.2-4.service",
         {"org.freedesktop.Notifications",
          Source::Unit,
          true,
          {"dbus-org.freedesktop.Notifications"}}},
        {"dbus-:1.2-org.kde.kdeconnect@7.service", {"org.kde.kdeconnect", Source::Unit, true}},
        {"dbus-:1.14-org.example.My\\x2dService@0.service",
         {"org.example.My-Service", Source::Unit, true}},
        {"dbus-org.example.Old@3.service", {"org.example.Old", Source::Unit, true}},
        // Snap: "<name>_<app>" entries; a second install's key; hooks run in the background.
        {snap, {"firefox_firefox", Source::Snap}},
        {snapOld, {"foo+beta_bar-tool", Source::Snap}},
        {snapHook, {"core_core", Source::Snap, true}},
        {snapBad, {nullptr}},
        {"snap.firefox.scope", {nullptr}},
        // No application.
        {"session-2.scope", {nullptr}},
        {"user@1000.service", {nullptr}},
        {"init.scope", {nullptr}},
        {"app.slice", {nullptr}},
        {"app-gnome-org.gnome.Terminal.slice", {nullptr}},
        {"run-u12.service", {nullptr}},
        {"dbus-broker.service", {nullptr}},
        {"dbus.service", {nullptr}},
        {"application.scope", {nullptr}},
        {"app-.scope", {nullptr}},
        {"app-.service", {nullptr}},
        {"app--tool-1.scope", {nullptr}},
        {"app-@x.service", {nullptr}},
        {"app-tool@.service", {nullptr}},
        {"dbus-:1.2@.service", {nullptr}},
        {"app-tool-1.socket", {nullptr}},
        {"", {nullptr}},
    };
    for (const auto& c : cases)
        ExpectIdentity(ParseAppUnit(c.unit), c.expected, c.unit);
    EXPECT_EQ(ParseAppUnit("app-org.gnome.Evince-12345.scope")->unit,
              "app-org.gnome.Evince-12345.scope");
}

TEST(AppUnitNameTest, UndoesEscapesAndKeepsMalformedOnesAsWritten) {
    const struct {
        const char* name;
        const char* plain;
    } cases[] = {
        {"org.example.My\\x2dTool", "org.example.My-Tool"},
        {"caf\\xc3\\xA9", "caf\xc3\xa9"},
        {"half\\x2", "half\\x2"},
        {"bad\\x2gend", "bad\\x2gend"},
        {"not\\y41", "not\\y41"},
        {"nul\\x00byte", "nul\\x00byte"},
        {"end\\", "end\\"},
        {"\\x41\\x42", "AB"},
        {"\\\\x41", "\\A"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appunits::UnescapeUnitName(c.name), c.plain) << c.name;
    // Through a unit name as well: the escape never splits the name.
    const auto identity = ParseAppUnit("app-gnome-bad\\x2gend-1.scope");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->appId, "bad\\x2gend");
}

TEST(AppUnitNameTest, LongNamesAreReadUpToTheLimitOfAPath) {
    const std::string id(4096, 'a');
    const std::string unit = "app-gnome-" + id + "-42.scope";
    const auto identity = AppIdentityOfCgroups("0::/user.slice/app.slice/" + unit + "\n");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->appId, id);
    EXPECT_EQ(identity->unit, unit);
    const std::string tooLong(appunits::kMaxCgroupPath, 'b');
    EXPECT_FALSE(AppIdentityOfCgroups("0::/user.slice/" + tooLong + "/" + unit + "\n"));
    // Kilobytes of dashes and escapes, good and broken, give a name no longer than written.
    std::string noisy = "app-";
    for (int i = 0; i < 1000; ++i)
        noisy += "x-\\x2d\\x";
    const auto parsed = ParseAppUnit(noisy + ".scope");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->appId.starts_with("-\\xx-")) << parsed->appId.substr(0, 20);
    EXPECT_LT(parsed->appId.size(), noisy.size());
}

TEST(AppUnitCgroupTest, TakesTheUnifiedHierarchyWhenItNamesAUnit) {
    const std::string app = "/user.slice/user-1000.slice/user@1000.service/app.slice/";
    const struct {
        std::string file;
        Expected expected;
    } cases[] = {
        // The unified hierarchy alone.
        {"0::" + app + "app-gnome-org.example.Tool-42.scope\n",
         {"org.example.Tool", Source::Unit, false, {"gnome-org.example.Tool"}}},
        // A hybrid layout whose unified hierarchy holds nothing: the named one tells.
        {"12:pids:/user.slice\n4:memory:/x\n1:name=systemd:" + app +
             "app-org.example.Tool-42.scope\n0::/\n",
         {"org.example.Tool"}},
        {"0::/\n1:name=systemd:/user.slice/app-org.example.Tool-42.scope (deleted)\n",
         {"org.example.Tool"}},
        // Both name units: the unified one wins, also when it names no application.
        {"1:name=systemd:" + app + "app-org.example.Old-1.scope\n0::" + app +
             "app-org.example.New-2.scope\n",
         {"org.example.New"}},
        {"1:name=systemd:" + app + "app-org.example.Old-1.scope\n0::/user.slice/session-2.scope\n",
         {nullptr}},
        // The legacy layout: only the named hierarchy.
        {"3:cpu,cpuacct:/\n1:name=systemd:/user.slice/app-org.example.Tool-1.scope\n",
         {"org.example.Tool"}},
        {"1:cpu,name=systemd:/user.slice/app-org.example.Tool-1.scope\n", {"org.example.Tool"}},
        // Nested: the innermost application unit names the app.
        {"0::" + app + "app-gnome-firefox-1234.scope/tab.scope\n",
         {"firefox", Source::Unit, false, {"gnome-firefox"}}},
        {"0::" + app + "app-org.gnome.Foo@1.service/worker/deeper\n", {"org.gnome.Foo"}},
        {"0::" + app + "app-org.example.Term-1.scope/app-org.example.Editor-2.scope\n",
         {"org.example.Editor"}},
        {"0::" + app + "app-org.example.Tool@autostart.service/sub.scope\n",
         {"org.example.Tool", Source::Unit, true}},
        // Colons inside the path.
        {"0::/user.slice/dbus-:1.2-org.example.Svc@3.service\n",
         {"org.example.Svc", Source::Unit, true}},
        // Outside any application, and garbage.
        {"0::/user.slice/user-1000.slice/session-2.scope\n", {nullptr}},
        {"0::/user.slice/user-1000.slice/user@1000.service/init.scope\n", {nullptr}},
        {"0::/system.slice/cron.service\n", {nullptr}},
        {"0::/\n", {nullptr}},
        {"0::/app-tool-1.scope-but-no-unit\n", {nullptr}},
        {"0::app-org.example.Tool-1.scope\n", {"org.example.Tool"}},
        {"0:x:/user.slice/app-org.example.Tool-1.scope\n", {nullptr}},
        {"garbage\n::\n0:\n\n", {nullptr}},
        {"\xff\xfe\x00:\x01:/junk\n0::/x\x00y/app-\x80-1.scope"s, {"\x80"}},
        {"", {nullptr}},
    };
    for (const auto& c : cases)
        ExpectIdentity(AppIdentityOfCgroups(c.file), c.expected, c.file);
}

class AppIdentityTreeTest : public ::testing::Test {
protected:
    void WriteCgroup(std::uint32_t pid, const std::string& unit) {
        m_tree.Write("proc/" + std::to_string(pid) + "/cgroup",
                     "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/" +
                         unit + "\n0::/\n");
    }
    test::FixtureTree m_tree;
};

TEST_F(AppIdentityTreeTest, ReadsTheUnitOfAProcess) {
    WriteCgroup(100, "app-gnome-org.example.Tool-42.scope");
    const auto identity = ProcessAppIdentity(100, m_tree.Paths());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->appId, "org.example.Tool");
    EXPECT_EQ(ProcessAppUnit(100, m_tree.Paths()), "app-gnome-org.example.Tool-42.scope");

    WriteCgroup(101, "session-2.scope");
    EXPECT_FALSE(ProcessAppIdentity(101, m_tree.Paths()));
    EXPECT_EQ(ProcessAppUnit(101, m_tree.Paths()), "");
    // Gone, unreadable, empty, or too large to be a real one.
    EXPECT_FALSE(ProcessAppIdentity(102, m_tree.Paths()));
    EXPECT_EQ(ProcessAppUnit(102, m_tree.Paths()), "");
    m_tree.Write("proc/103/cgroup", "");
    EXPECT_FALSE(ProcessAppIdentity(103, m_tree.Paths()));
    m_tree.MakeDir("proc/104/cgroup");
    EXPECT_FALSE(ProcessAppIdentity(104, m_tree.Paths()));
    m_tree.Write("proc/105/cgroup",
                 "0::/user.slice/app-org.example.Tool-1.scope\n" + std::string(300000, '\n'));
    EXPECT_FALSE(ProcessAppIdentity(105, m_tree.Paths()));
    EXPECT_FALSE(ProcessAppIdentity(0, m_tree.Paths())) << "the idle process is no process";
}

TEST_F(AppIdentityTreeTest, AFlatpakSandboxNamesItsAppWhereItCanBeRead) {
    const std::string unit = "app-flatpak-org.example.Unit\\x2dName-3.scope";
    const struct {
        const char* what;
        std::function<void(const std::string& info)> make;
        const char* appId;
    } cases[] = {
        {"readable",
         [this](const std::string& info) {
             m_tree.Write(info,
                          "[Instance]\nname=org.example.Wrong\n\n[Application]\n"
                          "runtime=runtime/x\nname = org.example.Real\n");
         },
         "org.example.Real"},
        {"missing", [](const std::string&) {}, "org.example.Unit-Name"},
        {"no name", [this](const std::string& info) { m_tree.Write(info, "[Application]\n"); },
         "org.example.Unit-Name"},
        {"not an id",
         [this](const std::string& info) {
             m_tree.Write(info, "[Application]\nname=<b>bold</b>\n");
         },
         "org.example.Unit-Name"},
        {"a link",
         [this](const std::string& info) {
             m_tree.Write("elsewhere", "[Application]\nname=org.example.Linked\n");
             m_tree.Symlink(m_tree.Paths().proc + "/../elsewhere", info);
         },
         "org.example.Unit-Name"},
        {"a pipe",
         [this](const std::string& info) {
             m_tree.MakeDir("proc/200/root");
             ASSERT_EQ(::mkfifo((m_tree.Paths().proc + "/../" + info).c_str(), 0600), 0);
         },
         "org.example.Unit-Name"},
        {"unreadable root",
         [this](const std::string&) {
             m_tree.Write("proc/200/root", "a file where the root should be");
         },
         "org.example.Unit-Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_tree.Remove("proc/200");
        m_tree.Remove("elsewhere");
        WriteCgroup(200, unit);
        c.make("proc/200/root/.flatpak-info");
        const auto identity = ProcessAppIdentity(200, m_tree.Paths());
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->appId, c.appId);
        EXPECT_EQ(identity->source, Source::Flatpak);
    }
    // Only a Flatpak unit's sandbox is asked.
    m_tree.Remove("proc/200");
    WriteCgroup(200, "app-gnome-org.example.Plain-3.scope");
    m_tree.Write("proc/200/root/.flatpak-info", "[Application]\nname=org.example.Other\n");
    EXPECT_EQ(ProcessAppIdentity(200, m_tree.Paths())->appId, "org.example.Plain");
}

TEST_F(AppIdentityTreeTest, TheDesktopEntryDecidesBetweenTwoReadings) {
    m_tree.Write("xdgData/applications/google-chrome.desktop",
                 "[Desktop Entry]\nType=Application\nName=Chrome\nExec=/bin/sh -c chrome\n");
    m_tree.Write("xdgData/applications/org.example.Tool.desktop",
                 "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool-that-is-not-here\n");
    m_tree.Write("home/applications/org.example.Tool.desktop",
                 "[Desktop Entry]\nType=Application\nName=My Tool\nExec=sh -c tool\n");
    DesktopEntrySources sources;
    sources.applicationDirs = {m_tree.Paths().xdgData + "/../home/applications",
                               m_tree.Paths().xdgData + "/applications"};
    sources.programDirs = {"/bin", "/usr/bin"};
    const DesktopEntries entries(sources);

    const struct {
        const char* unit;
        const char* name;  // null: no entry
    } cases[] = {
        {"app-google-chrome-4242.scope", "Chrome"},         // the reading without a launcher fits
        {"app-gnome-org.example.Tool-1.scope", "My Tool"},  // the user's own entry first
        {"app-org.example.Tool@autostart.service", "My Tool"},
        {"app-gnome-org.example.Missing-1.scope", nullptr},
    };
    for (const auto& c : cases) {
        const auto identity = ParseAppUnit(c.unit);
        ASSERT_TRUE(identity) << c.unit;
        const DesktopEntry* entry = FindAppEntry(entries, *identity);
        if (!c.name) {
            EXPECT_EQ(entry, nullptr) << c.unit;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.unit;
        EXPECT_EQ(entry->name, c.name) << c.unit;
    }
    ASSERT_NE(entries.FindById("google-chrome.desktop"), nullptr);
    EXPECT_EQ(entries.FindById("google-chrome.desktop"), entries.FindById("google-chrome"));
    EXPECT_EQ(entries.FindById(""), nullptr);
    // The program an entry starts, where it is installed.
    EXPECT_FALSE(entries.ProgramPath(*entries.FindById("google-chrome")).empty());
    EXPECT_EQ(entries.ProgramPath(*entries.FindById("google-chrome")),
              entries.ProgramPath(*entries.FindById("org.example.Tool")));
    m_tree.Write("xdgData/applications/missing.desktop",
                 "[Desktop Entry]\nType=Application\nName=M\nExec=tool-that-is-not-here\n");
    const DesktopEntries more(sources);
    EXPECT_EQ(more.ProgramPath(*more.FindById("missing")), "");
}

}  // namespace
}  // namespace kestrin::platform
