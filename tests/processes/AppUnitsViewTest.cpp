// Processes without windows that a desktop started in systemd application units: real
// processes moved into units made directly in the control-group file system.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <QPushButton>
#include "ProcessesViewFixture.h"
#include "TestUnit.h"
#include "UiDriver.h"
#include "actions/ProcessActions.h"
#include "platform/PackageOwners.h"
#include "procinfo/AppUnitRecheck.h"
#include "procinfo/ResourceTexts.h"

namespace kestrin {
namespace {

using test::FindHierarchy;
using test::Hierarchy;
using test::RemoveStaleSlices;
using test::TestUnit;

class AppUnitsViewTest : public CProcessesViewTest {
protected:
    // As many ticks as a row on screen takes to read its unit again.
    void TicksWithRowOnScreen(std::uint32_t pid) {
        for (std::uint64_t tick = 0; tick < kAppUnitTicks; ++tick) {
            ScrollTo(pid);
            Tick();
            QCoreApplication::processEvents();
        }
    }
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

    // The top-level rows of these processes.
    std::vector<std::uint32_t> OwnRows(const std::vector<std::uint32_t>& pids) const {
        std::vector<std::uint32_t> rows;
        for (std::uint32_t pid : pids) {
            if (RowOf(pid) >= 0)
                rows.push_back(pid);
        }
        return rows;
    }
    // The processes below an app row, by their own PID.
    std::vector<std::uint32_t> MemberRows(std::uint32_t leader) const {
        std::vector<std::uint32_t> pids;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (data->state == RS_CHILD && data->record->pid == leader && data->process &&
                data->hWnd == 0) {
                pids.push_back(data->process->pid);
                EXPECT_EQ(Model().Text(row, kColPid), QString::number(data->process->pid));
            }
        }
        return pids;
    }
    // Running, not a zombie its parent has not reaped yet.
    static bool ProcessExists(std::uint32_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && text.mid(close + 2, 1) != "Z";
    }
    // "1.2 MB" -> 1.2
    static double Megabytes(const QString& cell) { return cell.section(' ', 0, 0).toDouble(); }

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
    TicksWithRowOnScreen(early.Pid());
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
    TicksWithRowOnScreen(early.Pid());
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

// The processes of one application unit are one app row, which opens into them.
TEST_F(AppUnitsViewTest, TheProcessesOfAnAppUnitAreOneRowWithTheirSums) {
    if (!Writable())
        GTEST_SKIP() << "the control-group file system is not writable: " << m_whyNot;
    const Hierarchy& hierarchy = m_named ? *m_named : *m_unified;
    Helper first({"--nobody", "idle"});
    Helper second({"--nobody", "idle"});
    Helper third({"--nobody", "idle"});
    Helper outside({"--nobody", "idle"});
    const std::vector<std::uint32_t> pids{first.Pid(), second.Pid(), third.Pid()};
    for (const Helper* helper : {&first, &second, &third, &outside})
        ASSERT_EQ(helper->FirstLine(), "ready");
    const auto unit = MakeUnit(hierarchy, "app-test-org.example.Tool-%.scope");
    ASSERT_TRUE(unit);
    for (std::uint32_t pid : pids)
        ASSERT_TRUE(unit->Move(pid));
    m_app.m_settings.processColumns[kColPid].width = 80;
    StartViews();

    // The oldest leads: none runs the entry's program.
    ASSERT_EQ(OwnRows(pids), std::vector<std::uint32_t>{first.Pid()});
    const int app = RowOf(first.Pid());
    EXPECT_EQ(Model().Text(app, kColName), "Example Tool (3)");
    EXPECT_EQ(Model().Data(app)->group, PT_APP);
    EXPECT_GE(RowOf(outside.Pid()), 0) << "a process outside the unit keeps its row";
    ExpectHeaderCounts("grouped");

    Toggle(app);
    EXPECT_EQ(MemberRows(first.Pid()), (std::vector<std::uint32_t>{second.Pid(), third.Pid()}));
    // The app's figures are the sums of its processes' own, as its child rows show them.
    ScrollTo(first.Pid());
    Tick();
    const int appRow = RowOf(first.Pid());
    double members = 0;
    double cpu = Row(first.Pid())->record->cpuPercent;
    for (int row = appRow + 1; row < Model().Count(); ++row) {
        const RowData* data = Model().Data(row);
        if (data->state != RS_CHILD || !data->process)
            break;
        EXPECT_GT(data->process->privateWorkingSetKB, 0);
        // Below the application's name, each process shows its own program.
        EXPECT_EQ(Model().Text(row, kColName), data->process->name);
        EXPECT_NE(Model().Text(row, kColName), "Example Tool");
        EXPECT_NEAR(Megabytes(Model().Text(row, kColMemory)),
                    data->process->privateWorkingSetKB / 1024, 0.051);
        members += data->process->privateWorkingSetKB;
        cpu += data->process->cpuPercent;
    }
    const double own = Row(first.Pid())->record->privateWorkingSetKB;
    ASSERT_GT(members, 0);
    EXPECT_NEAR(Megabytes(Model().Text(appRow, kColMemory)), (own + members) / 1024, 0.051);
    EXPECT_EQ(Model().Text(appRow, kColCpu), FormatCpuCell(cpu));

    // The leader ends: the next oldest leads the one row, which counts two.
    first.Kill();  // its PID reads 0 from now on
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsOf(pids[0]) == 0; }, 10000));
    EXPECT_EQ(OwnRows(pids), std::vector<std::uint32_t>{second.Pid()});
    EXPECT_EQ(Model().Text(RowOf(second.Pid()), kColName), "Example Tool (2)");
    ExpectHeaderCounts("after the leader ended");

    // A process moved out of the unit has its own row again.
    const auto away = MakeUnit(hierarchy, "session-%.scope");
    ASSERT_TRUE(away && away->Move(third.Pid()));
    TicksWithRowOnScreen(second.Pid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(third.Pid()) >= 0; }, 5000));
    EXPECT_EQ(Row(third.Pid())->group, PT_BACKGROUND);
    EXPECT_EQ(Model().Text(RowOf(second.Pid()), kColName), "Example Tool");
    EXPECT_TRUE(MemberRows(second.Pid()).empty());
    ExpectHeaderCounts("after a process left the unit");
}

// End task on an app row ends every process of its unit; on a child row, that process only.
TEST_F(AppUnitsViewTest, EndTaskOnAnAppRowEndsItsUnit) {
    if (!Writable())
        GTEST_SKIP() << "the control-group file system is not writable: " << m_whyNot;
    Helper first({"--nobody", "idle"});
    Helper second({"--nobody", "idle"});
    Helper third({"--nobody", "idle"});
    Helper outside({"--nobody", "idle"});
    const std::vector<std::uint32_t> pids{first.Pid(), second.Pid(), third.Pid()};
    for (const Helper* helper : {&first, &second, &third, &outside})
        ASSERT_EQ(helper->FirstLine(), "ready");
    const auto unit = MakeUnit(m_named ? *m_named : *m_unified, "app-org.example.Tool-%.scope");
    ASSERT_TRUE(unit);
    for (std::uint32_t pid : pids)
        ASSERT_TRUE(unit->Move(pid));
    StartViews();
    m_view->Actions()->SetGracePeriod(200);
    ASSERT_EQ(OwnRows(pids), std::vector<std::uint32_t>{pids[0]});
    Toggle(RowOf(pids[0]));

    // The child row of the third process: it alone ends.
    int child = -1;
    for (int row = 0; row < Model().Count(); ++row) {
        const RowData* data = Model().Data(row);
        if (data->state == RS_CHILD && data->process && data->process->pid == pids[2])
            child = row;
    }
    ASSERT_GE(child, 0);
    ClickRow(child);
    auto confirmed = test::AnswerWhenShown("confirmBox", "End");
    QTest::mouseClick(m_view->EndTaskButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmed->done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessExists(pids[2]); }, 10000));
    EXPECT_TRUE(ProcessExists(pids[0]) && ProcessExists(pids[1]));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Model().Text(RowOf(pids[0]), kColName) == "Example Tool (2)"; }, 10000));

    // The app row: one question, and both that are left end.
    ClickRow(RowOf(pids[0]));
    confirmed = test::AnswerWhenShown("confirmBox", "End");
    QTest::mouseClick(m_view->EndTaskButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmed->done);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !ProcessExists(pids[0]) && !ProcessExists(pids[1]); }, 10000));
    EXPECT_TRUE(ProcessExists(outside.Pid()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return OwnRows(pids).empty(); }, 10000));
    ExpectHeaderCounts("after the app ended");
}

}  // namespace
}  // namespace kestrin
