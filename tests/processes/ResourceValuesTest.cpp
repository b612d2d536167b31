#include <QMenu>
#include <algorithm>

#include "MenuPath.h"
#include "ProcessesViewFixture.h"

namespace kestrin {
namespace {

constexpr double kPhysicalBytes = 8.0 * 1024 * 1024 * 1024;
constexpr double kDiskBusy = 40.0;
constexpr double kDiskBytes = 10.0 * 1024 * 1024;
constexpr double kLinkBits = 1e9;

// "Resource values" of the Processes tab, chosen as a user does from the header's menu
// and the row menu, over the real processes of this machine.
class ProcessesResourceValuesTest : public CProcessesViewTest {
protected:
    // The Performance panel's figures of a tick, as it leaves them for the header.
    void SetMachineFigures() {
        SystemInfo& info = m_app.m_sysInfo;
        info.m_ullTotalPhys = static_cast<std::uint64_t>(kPhysicalBytes);
        info.m_ullInUseBytes = 3'758'096'384;  // 3.5 GB
        info.m_dMemoryPercent = 43.75;
        info.m_dDiskPercent = kDiskBusy;
        info.m_dDiskBytesPerSecond = kDiskBytes;
        info.m_dNetworkPercent = 2.0;
        info.m_dNetworkBytesPerSecond = 2'500'000.0;
        info.m_dLinkBitsPerSecond = kLinkBits;
        m_app.m_bPerfReady.store(1);
    }
    void TearDown() override {
        m_app.m_bPerfReady.store(0);
        CProcessesViewTest::TearDown();
    }
    QPoint TitleOf(int column) const {
        QHeaderView* header = m_view->List()->Header();
        return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2};
    }
    // A right-click on a column's title and a path through the menu that opens.
    bool ChooseInHeader(int column, const QStringList& path) {
        return test::RightClickAndChoose(m_view->List()->Header()->viewport(), TitleOf(column),
                                         path);
    }
    // The marked entries of the header menu's Memory, Disk and Network choices.
    QStringList Marks() {
        QStringList marks;
        for (const QString resource : {"Memory", "Disk", "Network"}) {
            test::RightClickAndChoose(m_view->List()->Header()->viewport(), TitleOf(kColName),
                                      {"Resource values", resource, "-"}, [&](QMenu* menu) {
                                          if (menu->title() == resource)
                                              marks << test::CheckedEntries(menu);
                                      });
        }
        return marks;
    }
    QString Total(int column) const { return m_view->List()->Header()->TotalText(column); }
    // The process rows (not window or group rows) in list order.
    std::vector<int> ProcessRows() const {
        std::vector<int> rows;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (data && data->record && data->state != RS_CHILD)
                rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::uint32_t> PidOrder() const {
        std::vector<std::uint32_t> pids;
        for (int row : ProcessRows())
            pids.push_back(Model().Data(row)->record->pid);
        return pids;
    }
    // The order of the processes that are in both lists (others start and end meanwhile).
    static std::vector<std::uint32_t> Common(const std::vector<std::uint32_t>& order,
                                             const std::vector<std::uint32_t>& other) {
        std::vector<std::uint32_t> common;
        for (std::uint32_t pid : order) {
            if (std::find(other.begin(), other.end(), pid) != other.end())
                common.push_back(pid);
        }
        return common;
    }
    // Checks every process row's cell of `column` against `expected` of its record.
    void ExpectCells(int column, const std::function<QString(const ProcessRecord&)>& expected) {
        int checked = 0;
        for (int row : ProcessRows()) {
            const ProcessRecord& record = *Model().Data(row)->record;
            if (Model().Text(row, column).isEmpty())
                continue;  // not filled yet
            ++checked;
            ASSERT_EQ(Model().Text(row, column), expected(record))
                << "pid " << record.pid << ", row " << row;
        }
        EXPECT_GT(checked, 10);
    }
};

QString Share(double percent) {
    return QString::asprintf("%.1f%%", std::min(percent, 100.0));
}

TEST_F(ProcessesResourceValuesTest, EachColumnSwitchesAtOnceEverywhereAndKeepsItsSort) {
    // Something that holds a visible share of the memory.
    QProcess hog;
    hog.start("python3", {"-c", "import sys; b = bytearray(300 << 20); sys.stdin.read()"});
    ASSERT_TRUE(hog.waitForStarted(5000));
    const auto hogPid = static_cast<std::uint32_t>(hog.processId());
    StartViews();
    SetMachineFigures();
    ASSERT_TRUE(WaitForRow(hogPid));
    ClickHeader(kColMemory);  // the largest first
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ScrollTo(hogPid);
            Tick();
            return Model().Data(RowOf(hogPid))->record->privateWorkingSetKB > (250 << 10);
        },
        10000))
        << "the hog's memory is read";
    EXPECT_EQ(Total(kColMemory), "3.5 GB");
    EXPECT_EQ(Total(kColDisk), "10.0 MB/s");
    EXPECT_EQ(Total(kColNetwork), "2.4 MB/s");
    EXPECT_EQ(Marks(), (QStringList{"Values", "Values", "Values"}));
    const std::vector<std::uint32_t> order = PidOrder();

    // Percents of memory: every row, on screen or not, and the header, before any tick.
    ASSERT_TRUE(ChooseInHeader(kColMemory, {"Resource values", "Memory", "Percents"}));
    EXPECT_EQ(m_app.m_settings.processShares, kShareMemory);
    ExpectCells(kColMemory, [](const ProcessRecord& r) {
        return Share(r.privateWorkingSetKB * 1024 / kPhysicalBytes * 100);
    });
    const int hogRow = RowOf(hogPid);
    const double hogShare = Model().Text(hogRow, kColMemory).chopped(1).toDouble();
    EXPECT_GT(hogShare, 3.0) << "300 MB of 8 GB";
    EXPECT_EQ(Total(kColMemory), "43%");
    EXPECT_EQ(Total(kColDisk), "10.0 MB/s") << "only the chosen column changes";
    EXPECT_EQ(Common(PidOrder(), order), Common(order, PidOrder())) << "the sort stays";
    EXPECT_EQ(m_view->m_nSortColumn, kColMemory);
    EXPECT_EQ(m_view->m_bSortDescending, 1);

    // Disk from any column's title; a share of the disks' active time by bytes moved.
    ASSERT_TRUE(ChooseInHeader(kColCpu, {"Resource values", "Disk", "Percents"}));
    ExpectCells(kColDisk, [](const ProcessRecord& r) {
        return Share(kDiskBusy * std::min(r.diskRate / kDiskBytes, 1.0));
    });
    EXPECT_EQ(Total(kColDisk), "40%");
    ASSERT_TRUE(ChooseInHeader(kColName, {"Resource values", "Network", "Percents"}));
    ExpectCells(kColNetwork,
                [](const ProcessRecord& r) { return Share(r.networkRate * 8 / kLinkBits * 100); });
    EXPECT_EQ(Total(kColNetwork), "2%");
    EXPECT_EQ(Marks(), (QStringList{"Percents", "Percents", "Percents"}));

    // Ticks keep the form and the numeric sort.
    Tick();
    double last = 1e300;
    for (int row : ProcessRows()) {
        const double kb = Model().Data(row)->record->privateWorkingSetKB;
        EXPECT_LE(kb, last) << "row " << row;
        last = kb;
        EXPECT_TRUE(Model().Text(row, kColMemory).endsWith('%'));
    }

    // Back to values: from the header, and from the row menu (its "Valuse" as shipped).
    ASSERT_TRUE(ChooseInHeader(kColDisk, {"Resource values", "Disk", "Values"}));
    ExpectCells(kColDisk, [](const ProcessRecord& r) {
        return QString::asprintf("%.2f MB/s", r.diskRate / 1048576);
    });
    EXPECT_EQ(Total(kColDisk), "10.0 MB/s");
    ClickRow(RowOf(hogPid));
    QWidget* rows = m_view->List()->viewport();
    const QPoint at(150, m_view->List()->visualRect(Model().index(RowOf(hogPid), 0)).center().y());
    ASSERT_TRUE(test::RightClickAndChoose(rows, at, {"Resource Values", "Network", "Valuse"}));
    ExpectCells(kColNetwork, [](const ProcessRecord& r) {
        return QString::asprintf("%0.2f KB/s", r.networkRate / 1024);
    });
    EXPECT_EQ(Total(kColNetwork), "2.4 MB/s");
    EXPECT_EQ(Marks(), (QStringList{"Percents", "Values", "Values"}));
    EXPECT_EQ(m_app.m_settings.processShares, kShareMemory);
    EXPECT_EQ(m_app.m_settings.userShares, 0) << "the Users tab has a choice of its own";
    hog.closeWriteChannel();
    hog.waitForFinished(3000);
}

TEST_F(ProcessesResourceValuesTest, TheChoiceIsSavedAndTheNextStartShowsIt) {
    StartViews();
    SetMachineFigures();
    ASSERT_TRUE(ChooseInHeader(kColMemory, {"Resource values", "Memory", "Percents"}));
    ASSERT_TRUE(WriteSettingsFile(m_app.m_strSettingsPath, m_app.m_settings));

    m_view.reset();
    m_details.reset();
    m_app.m_settings = SettingsRecord{};
    LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
    EXPECT_EQ(m_app.m_settings.processShares, kShareMemory);
    StartViews();
    // The rows come up as shares, before any tick.
    ExpectCells(kColMemory, [](const ProcessRecord& r) {
        return Share(r.privateWorkingSetKB * 1024 / kPhysicalBytes * 100);
    });
    EXPECT_EQ(Marks(), (QStringList{"Percents", "Values", "Values"}));
    Tick();
    EXPECT_EQ(Total(kColMemory), "43%");
}

}  // namespace
}  // namespace kestrin
