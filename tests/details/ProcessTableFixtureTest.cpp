#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "FakeProcess.h"
#include "FixtureTree.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "details/DetailsColumn.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"
#include "ui/KestrinEvent.h"

namespace kestrin {
namespace {

using platform::test::FakeProcess;
using platform::test::FixtureTree;

// A made-up machine: the kernel thread daemon, one of its threads, three
// processes of one name and two others. None has a readable image, as other
// users' processes have none for an ordinary user; the daemon's command line
// names its file.
class ProcessTableFixtureTest : public ::testing::Test {
protected:
    ProcessTableFixtureTest() {
        m_tree.Write("proc/stat",
                     "cpu  100 0 100 5000 0 0 0 0 0 0\ncpu0 100 0 100 5000 0 0 0 0 0 0\n");
        FakeProcess{.pid = 2, .comm = "kthreadd", .ppid = 0, .flags = FakeProcess::kKernelThread}
            .WriteStat(m_tree);
        FakeProcess{.pid = 3, .comm = "kworker/0:0", .ppid = 2, .flags = FakeProcess::kKernelThread}
            .WriteStat(m_tree);
        for (std::uint32_t pid : {300u, 310u, 320u})
            AddProcess(pid, "worker");
        AddProcess(330, "editor");
        m_tree.Write("usr/sbin/daemon",
                     "\x7f"
                     "ELF");
        m_daemonPath = std::filesystem::path(m_tree.Paths().proc).parent_path() / "usr/sbin/daemon";
        AddProcess(340, "daemon", m_daemonPath.string());

        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_view = std::make_unique<CDetailsView>(nullptr, m_tree.Paths());
        m_view->InitView();
    }
    void AddProcess(std::uint32_t pid, const std::string& name, std::string argv0 = {}) {
        if (argv0.empty())
            argv0 = "/opt/" + name;
        FakeProcess{.pid = pid, .comm = name}.WriteStat(m_tree);
        const std::string dir = "proc/" + std::to_string(pid);
        m_tree.Write(dir + "/status", "Name:\t" + name +
                                          "\nUid:\t1000\t1000\t1000\t1000\n"
                                          "VmRSS:\t 2048 kB\nRssAnon:\t 1024 kB\nThreads:\t1\n");
        m_tree.Write(dir + "/cmdline", argv0 + '\0' + "--flag" + '\0');
        m_tree.Write(dir + "/smaps_rollup", "Private_Clean: 100 kB\nPrivate_Dirty: 28 kB\n");
        m_tree.Write(dir + "/comm", name + "\n");
    }
    const ProcessRecord& RecordOf(std::uint32_t pid) {
        const int row = m_view->Table()->FindRowByPid(pid);
        EXPECT_GE(row, 0) << pid;
        return *m_view->Table()->Record(std::max(row, 0));
    }

    FixtureTree m_tree;
    std::filesystem::path m_daemonPath;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CDetailsView> m_view;
};

TEST_F(ProcessTableFixtureTest, ScanNumbersSameNamedProcessesInEnumerationOrder) {
    ProcessTable& table = *m_view->Table();
    // The idle row, the system process and five processes; no kernel thread.
    ASSERT_EQ(table.Count(), 7);
    EXPECT_EQ(table.FindRowByPid(3), -1);
    EXPECT_EQ(RecordOf(300).instanceIndex, 0);
    EXPECT_EQ(RecordOf(310).instanceIndex, 1);
    EXPECT_EQ(RecordOf(320).instanceIndex, 2);
    EXPECT_EQ(RecordOf(330).instanceIndex, 0);
    // Later processes sit above earlier ones.
    EXPECT_LT(table.FindRowByPid(320), table.FindRowByPid(300));
    EXPECT_EQ(table.Record(table.Count() - 1)->pid, platform::kIdlePid);
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, 7);
}

TEST_F(ProcessTableFixtureTest, FillGivesTheSpecialRowsTheirNamesAndEveryRowItsCells) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->IsScanDone(); }, 10000));
    m_view->StopWatching();  // the made-up processes do not exist for the event source
    const ProcessRecord& idle = RecordOf(platform::kIdlePid);
    EXPECT_EQ(idle.name, "System Idle Process");
    EXPECT_EQ(idle.description, "Percentage of time the processor is idle");
    EXPECT_EQ(idle.processType, PT_WINDOWS);
    const ProcessRecord& system = RecordOf(2);
    EXPECT_EQ(system.name, "System");
    EXPECT_EQ(system.description, "Linux kernel");
    EXPECT_EQ(system.processType, PT_WINDOWS);

    ProcessTable& table = *m_view->Table();
    const int row = table.FindRowByPid(310);
    EXPECT_EQ(table.Cell(row, 2), "310");
    EXPECT_EQ(table.Cell(row, 29), "/opt/worker --flag");
    EXPECT_EQ(table.Cell(row, 31), "worker");  // no desktop entry: the name
    EXPECT_EQ(table.Record(row)->counterInstance, "worker#1");
    // The fill estimates the private working set without walking the memory map.
    EXPECT_EQ(table.Cell(row, 11), "1,024 KB");
}

TEST_F(ProcessTableFixtureTest, WithoutTheImageThePathIsTheCommandLinesFileOrNothing) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->IsScanDone(); }, 10000));
    m_view->StopWatching();
    ProcessTable& table = *m_view->Table();
    constexpr int kImagePath = 28;
    const int daemon = table.FindRowByPid(340);
    ASSERT_GE(daemon, 0);
    EXPECT_EQ(table.Cell(daemon, kImagePath).toStdString(), m_daemonPath.string());
    EXPECT_EQ(table.Cell(daemon, 0), "daemon");
    // /opt/worker is no file here: no path rather than a name posing as one.
    const int worker = table.FindRowByPid(310);
    EXPECT_EQ(table.Cell(worker, kImagePath), "");
    EXPECT_EQ(table.Record(worker)->imagePath, "");
    EXPECT_EQ(table.Cell(worker, 0), "worker");
}

TEST_F(ProcessTableFixtureTest, ClickingNameSortsWithoutRegardToCase) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->IsScanDone(); }, 10000));
    m_view->StopWatching();
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    m_view->resize(900, 600);
    m_view->show();
    QHeaderView* header = m_view->List()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 40, header->height() / 2));
    QLocale::setDefault(before);

    ProcessTable& table = *m_view->Table();
    QStringList names;
    for (int row = 0; row < table.Count(); ++row)
        names << table.Cell(row, 0);
    EXPECT_EQ(names, QStringList({"daemon", "editor", "System", "System Idle Process", "worker",
                                  "worker", "worker"}));
    EXPECT_EQ(table.Record(4)->pid, 300u);  // same names by PID
    EXPECT_EQ(table.Record(6)->pid, 320u);
}

// The private working set walks the process's memory map: it is read again only when
// the resident size moved. Open handles walk the descriptor directory: they are
// counted again every fourth tick.
TEST_F(ProcessTableFixtureTest, CostlyFiguresAreReadAgainOnlyWhenTheyMayHaveChanged) {
    using namespace details_column;
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->IsScanDone(); }, 10000));
    m_view->StopWatching();
    const auto writeMemory = [this](int residentKB, int privateKB) {
        m_tree.Write("proc/300/status", "Name:\tworker\nUid:\t1000\t1000\t1000\t1000\nVmRSS:\t" +
                                            std::to_string(residentKB) +
                                            " kB\nRssAnon:\t 1024 kB\nThreads:\t1\n");
        m_tree.Write("proc/300/smaps_rollup",
                     "Rss: 4000 kB\nPrivate_Clean: " + std::to_string(privateKB) +
                         " kB\nPrivate_Dirty: 0 kB\n");
    };
    m_tree.Write("proc/300/fd/0", "");
    m_tree.Write("proc/300/fd/1", "");
    writeMemory(2048, 128);
    m_view->resize(900, 600);
    m_view->show();
    QCoreApplication::processEvents();
    // The name, the private working set and the handles on screen, as the column
    // dialog leaves them.
    QHeaderView* header = m_view->List()->header();
    for (int column = 1; column < header->count(); ++column) {
        const int width = column == kPrivateWorkingSet || column == kHandles ? 80 : 0;
        m_app.m_settings.detailsColumns[column].width = width;
        m_view->List()->SetColumnWidth(column, width);
    }

    struct Tick {
        int residentKB;
        int privateKB;
        int openFiles;
        const char* privateCell;
        const char* handlesCell;
    };
    const Tick ticks[] = {
        {2048, 128, 2, "128 KB", "2"},  // first sight: both read
        {2048, 300, 3, "128 KB", "2"},  // same resident size: the map is not read
        {2100, 300, 3, "300 KB", "2"}, {2100, 400, 3, "300 KB", "2"},
        {2100, 400, 4, "300 KB", "4"},  // the fourth tick after the last count
        {2100, 400, 5, "300 KB", "4"},
    };
    ProcessTable& table = *m_view->Table();
    int tick = 0;
    for (const Tick& step : ticks) {
        writeMemory(step.residentKB, step.privateKB);
        for (int fd = 0; fd < step.openFiles; ++fd)
            m_tree.Write("proc/300/fd/" + std::to_string(fd), "");
        PostRefreshTick(m_view.get());
        QCoreApplication::processEvents();
        const int row = table.FindRowByPid(300);
        ASSERT_GE(row, 0);
        EXPECT_EQ(table.Cell(row, kPrivateWorkingSet), step.privateCell) << "tick " << tick;
        EXPECT_EQ(table.Cell(row, kHandles), step.handlesCell) << "tick " << tick;
        ++tick;
    }
}

}  // namespace
}  // namespace kestrin
