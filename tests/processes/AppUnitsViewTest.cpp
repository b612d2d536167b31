// Processes without windows that a desktop started in systemd application units: real
// processes moved into units made directly in the control-group file system.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ProcessesViewFixture.h"
#include "platform/PackageOwners.h"
#include "procinfo/AppUnitRecheck.h"

namespace kestrin {
namespace {

// A control-group hierarchy of this machine: the named systemd one of a hybrid or
// legacy layout, or the unified one.
struct Hierarchy {
    std::string root;  // the mount point
    bool unified = false;
};

std::optional<Hierarchy> FindHierarchy(bool unified) {
    const auto has = [](const std::string& dir) {
        return ::access((dir + "/cgroup.procs").c_str(), F_OK) == 0;
    };
    if (!unified)
        return has("/sys/fs/cgroup/systemd") ? std::optional(Hierarchy{"/sys/fs/cgroup/systemd"})
                                             : std::nullopt;
    for (const char* root : {"/sys/fs/cgroup/unified", "/sys/fs/cgroup"}) {
        if (has(root) && ::access((std::string(root) + "/cgroup.controllers").c_str(), F_OK) == 0)
            return Hierarchy{root, true};
    }
    return std::nullopt;
}

// Removes the slices a run that crashed left behind: their processes have ended, and an
// empty group can go.
void RemoveStaleSlices(const Hierarchy& hierarchy) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(hierarchy.root, ec)) {
        const std::string name = entry.path().filename().string();
        const auto pid = name.starts_with("kestrin-test-") && name.ends_with(".slice")
                             ? name.substr(13, name.size() - 13 - 6)
                             : std::string();
        if (pid.empty() || ::access(("/proc/" + pid).c_str(), F_OK) == 0)
            continue;
        for (const fs::directory_entry& unit : fs::directory_iterator(entry.path(), ec)) {
            if (unit.is_directory(ec))
                ::rmdir(unit.path().c_str());
        }
        ::rmdir(entry.path().c_str());
    }
}

bool WriteLine(const std::string& path, const std::string& line) {
    std::ofstream file(path);
    file << line << '\n';
    file.flush();
    return static_cast<bool>(file);
}

// An application unit made as root under a slice of the test's own, for processes moved
// into it. They go back to the groups they came from, and the groups are removed, at
// the end.
class TestUnit {
public:
    TestUnit(const Hierarchy& hierarchy, const std::string& unit)
        : m_hierarchy(hierarchy),
          m_slice(hierarchy.root + "/kestrin-test-" + std::to_string(::getpid()) + ".slice"),
          m_dir(m_slice + "/" + unit) {
        if (::mkdir(m_slice.c_str(), 0755) != 0 && errno != EEXIST)
            m_error = std::strerror(errno);
        if (m_error.empty() && ::mkdir(m_dir.c_str(), 0755) != 0)
            m_error = std::strerror(errno);
    }
    ~TestUnit() {
        for (const auto& [pid, home] : m_moved)
            WriteLine(m_hierarchy.root + home + "/cgroup.procs", std::to_string(pid));
        ::rmdir(m_dir.c_str());
        ::rmdir(m_slice.c_str());  // once the last unit in it is gone
    }
    TestUnit(const TestUnit&) = delete;
    TestUnit& operator=(const TestUnit&) = delete;

    // Why the unit could not be made; empty when it was.
    const std::string& Error() const { return m_error; }

    bool Move(std::uint32_t pid) {
        const std::string home = GroupOf(pid);
        if (home.empty() || !WriteLine(m_dir + "/cgroup.procs", std::to_string(pid)))
            return false;
        m_moved.emplace_back(pid, home);
        return true;
    }

private:
    // The process's group in this hierarchy, from its cgroup file.
    std::string GroupOf(std::uint32_t pid) const {
        std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
        for (std::string line; std::getline(file, line);) {
            const auto first = line.find(':');
            const auto second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos)
                continue;
            const std::string controllers = line.substr(first + 1, second - first - 1);
            const bool match = m_hierarchy.unified
                                   ? line.starts_with("0::")
                                   : controllers.find("name=systemd") != std::string::npos;
            if (match)
                return line.substr(second + 1);
        }
        return {};
    }

    Hierarchy m_hierarchy;
    std::string m_slice;
    std::string m_dir;
    std::string m_error;
    std::vector<std::pair<std::uint32_t, std::string>> m_moved;
};

class AppUnitsViewTest : public CProcessesViewTest {
protected:
    void SetUp() override {
        CProcessesViewTest::SetUp();
        if (IsSkipped())
            return;
        m_named = FindHierarchy(false);
        m_unified = FindHierarchy(true);
        if (!m_named && !m_unified)
            GTEST_SKIP() << "no control-group hierarchy to make units in";
        for (const auto& hierarchy : {m_named, m_unified}) {
            if (hierarchy)
                RemoveStaleSlices(*hierarchy);
        }
        // The desktop entries of the applications, in a data folder of the test's own.
        QDir(m_dir.path()).mkpath("applications");
        WriteEntry("org.example.Tool.desktop",
                   "Name=Example Tool\nExec=/bin/true --tool\nIcon=utilities-terminal\n");
        WriteEntry("org.example.Daemon.desktop", "Name=Example Daemon\nExec=/bin/true\n");
        platform::DesktopEntrySources sources;
        sources.applicationDirs = {m_dir.filePath("applications").toStdString()};
        sources.programDirs = {"/usr/bin", "/bin"};
        m_icons = std::make_unique<IconCache>(
            std::make_shared<const platform::DesktopEntries>(sources), std::string());
        m_app.m_imlSystem = m_icons.get();
    }
    void WriteEntry(const char* id, const char* body) {
        QFile entry(m_dir.filePath(QString("applications/") + id));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QByteArray("[Desktop Entry]\nType=Application\n") + body);
    }
    // A unit named for this test run, so that parallel runs never share one.
    std::unique_ptr<TestUnit> MakeUnit(const Hierarchy& hierarchy, const std::string& form) {
        std::string unit = form;
        if (const auto at = unit.find('%'); at != std::string::npos)
            unit.replace(at, 1, std::to_string(::getpid()) + std::to_string(++m_units));
        auto made = std::make_unique<TestUnit>(hierarchy, unit);
        if (!made->Error().empty()) {
            ADD_FAILURE() << "cannot make " << unit << ": " << made->Error();
            return nullptr;
        }
        return made;
    }
    bool Writable() {
        const Hierarchy& any = m_named ? *m_named : *m_unified;
        TestUnit probe(any, "app-kestrin\\x2dprobe-" + std::to_string(::getpid()) + ".scope");
        m_whyNot = probe.Error();
        return m_whyNot.empty();
    }
    const RowData* Row(std::uint32_t pid) const {
        const int row = RowOf(pid);
        return row < 0 ? nullptr : Model().Data(row);
    }
    // Re-classifies every row as when the windows change.
    void TickWithWindowsChanged() {
        m_view->m_strWindowSnapshot = QStringLiteral("changed");
        Tick();
    }

    std::optional<Hierarchy> m_named;
    std::optional<Hierarchy> m_unified;
    std::string m_whyNot;
    int m_units = 0;
};

TEST_F(AppUnitsViewTest, AProcessInAnAppUnitIsAnAppUnderItsEntrysName) {
    if (!Writable())
        GTEST_SKIP() << "the control-group file system is not writable: " << m_whyNot;
    Helper tool({"--nobody", "idle"});
    Helper unified({"--nobody", "idle"});
    Helper autostarted({"--nobody", "idle"});
    Helper outside({"--nobody", "idle"});
    for (const Helper* helper : {&tool, &unified, &autostarted, &outside})
        ASSERT_EQ(helper->FirstLine(), "ready");
    const Hierarchy& named = m_named ? *m_named : *m_unified;
    const auto toolUnit = MakeUnit(named, "app-test-org.example.Tool-%.scope");
    const auto daemonUnit = MakeUnit(named, "app-org.example.Daemon@autostart.service");
    ASSERT_TRUE(toolUnit && daemonUnit);
    ASSERT_TRUE(toolUnit->Move(tool.Pid()));
    ASSERT_TRUE(daemonUnit->Move(autostarted.Pid()));
    std::unique_ptr<TestUnit> unifiedUnit;
    if (m_unified) {
        unifiedUnit = MakeUnit(*m_unified, "app-gnome-org.example.Tool@%.service");
        ASSERT_TRUE(unifiedUnit && unifiedUnit->Move(unified.Pid()));
    }

    StartViews();
    const auto expectApp = [this](std::uint32_t pid, const char* when) {
        SCOPED_TRACE(when);
        const RowData* data = Row(pid);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->group, PT_APP);
        EXPECT_EQ(data->record->processType, PT_APP);
        EXPECT_EQ(Model().Text(RowOf(pid), kColName), "Example Tool");
        EXPECT_EQ(Model().Text(RowOf(pid), kColType), "App");
        EXPECT_NE(data->record->iconIndex, IconCache::kGenericIndex) << "the entry's icon";
    };
    const auto expectBackground = [this](std::uint32_t pid, const char* when) {
        SCOPED_TRACE(when);
        const RowData* data = Row(pid);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->group, PT_BACKGROUND);
        EXPECT_EQ(data->record->processType, PT_BACKGROUND);
        EXPECT_EQ(data->state, RS_LEAF);
    };
    expectApp(tool.Pid(), "named hierarchy, first rows");
    if (m_unified)
        expectApp(unified.Pid(), "unified hierarchy, first rows");
    expectBackground(autostarted.Pid(), "autostarted, first rows");
    EXPECT_EQ(Model().Text(RowOf(autostarted.Pid()), kColName), "Example Daemon")
        << "a helper of an application is still named after it";
    expectBackground(outside.Pid(), "outside any unit");
    // The publisher of the program the entry starts stands in for the helper's, which no
    // package owns.
    const platform::PackageOwners owners;
    ASSERT_FALSE(owners.Publisher("/usr/bin/true").empty());
    EXPECT_EQ(Model().Text(RowOf(tool.Pid()), kColPublisher),
              QString::fromStdString(owners.Publisher("/usr/bin/true")));
    EXPECT_EQ(Model().Text(RowOf(outside.Pid()), kColPublisher), "");

    // Windows come and go: what decides is the unit, not the lack of a window.
    TickWithWindowsChanged();
    expectApp(tool.Pid(), "after a change of windows");
    if (m_unified)
        expectApp(unified.Pid(), "unified, after a change of windows");
    expectBackground(autostarted.Pid(), "autostarted, after a change of windows");
    ExpectHeaderCounts("after a change of windows");
}

TEST_F(AppUnitsViewTest, AProcessMovedIntoAnAppUnitLaterBecomesAnApp) {
    if (!Writable())
        GTEST_SKIP() << "the control-group file system is not writable: " << m_whyNot;
    const Hierarchy& hierarchy = m_named ? *m_named : *m_unified;
    Helper early({"--nobody", "idle"});
    ASSERT_EQ(early.FirstLine(), "ready");
    m_app.m_settings.processColumns[kColPid].width = 80;
    StartViews();
    ASSERT_EQ(Row(early.Pid())->group, PT_BACKGROUND);

    // A process that has run for a while, moved by hand: its row on screen reads its
    // unit again within a few ticks.
    const auto unit = MakeUnit(hierarchy, "app-org.example.Tool-%.scope");
    ASSERT_TRUE(unit && unit->Move(early.Pid()));
    for (std::uint64_t tick = 0; tick < kAppUnitTicks; ++tick) {
        ScrollTo(early.Pid());
        Tick();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row(early.Pid())->group == PT_APP; }, 5000));
    EXPECT_EQ(Model().Text(RowOf(early.Pid()), kColName), "Example Tool");
    ExpectHeaderCounts("after a move by hand");

    // A process a launcher moves just after it started, after the program first read
    // it: no tick is needed.
    Helper launched({"--nobody", "idle"});
    ASSERT_TRUE(WaitForRow(launched.Pid()));
    const auto later = MakeUnit(hierarchy, "app-gnome-org.example.Tool-%.scope");
    ASSERT_TRUE(later && later->Move(launched.Pid()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const RowData* data = Row(launched.Pid());
            return data && data->group == PT_APP;
        },
        10000));
    EXPECT_EQ(Model().Text(RowOf(launched.Pid()), kColName), "Example Tool");

    // Back out of every unit: a background process again.
    const auto back = MakeUnit(hierarchy, "session-%.scope");
    ASSERT_TRUE(back && back->Move(early.Pid()));
    for (std::uint64_t tick = 0; tick < kAppUnitTicks; ++tick) {
        ScrollTo(early.Pid());
        Tick();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row(early.Pid())->group == PT_BACKGROUND; }, 5000));
    ExpectHeaderCounts("after the move back");
}

// The program itself is an app whether or not the window system shows its window.
TEST_F(AppUnitsViewTest, TheProgramItselfStaysAnAppWithoutAWindow) {
    Helper self({"--nobody", "idle"});
    ASSERT_EQ(self.FirstLine(), "ready");
    m_app.m_dwOwnPid = self.Pid();  // stands for the program's own process
    StartViews();
    ASSERT_EQ(Row(self.Pid())->group, PT_APP);
    TickWithWindowsChanged();
    EXPECT_EQ(Row(self.Pid())->group, PT_APP);
    EXPECT_EQ(Model().Text(RowOf(self.Pid()), kColType), "App");
}

}  // namespace
}  // namespace kestrin
