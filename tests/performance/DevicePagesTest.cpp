// The disk and network pages of the real panel, on fixture trees: what the
// user sees after clicking a page, the tick's figures and ladders, devices
// that come and go, and counters that cannot be trusted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimerEvent>

#include "DeviceFixtures.h"
#include "app/CKestrinApp.h"
#include "performance/CInfoBox.h"
#include "performance/CNetworkDetailsDlg.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "performance/CWaveBox.h"
#include "performance/GraphHistory.h"
#include "performance/MemoryFigures.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

using platform::test::AdapterKind;
using platform::test::AddAdapter;
using platform::test::AddDisk;
using platform::test::DiskstatsLine;
using platform::test::SetAdapterBytes;

constexpr std::uint64_t kSectorsPerGiB = 2 * 1024 * 1024;

template <typename Done>
bool WaitFor(Done done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

class DevicePagesTest : public ::testing::Test {
protected:
    DevicePagesTest() {
        m_app.m_settings.updateInterval = 1.0f;
        m_app.m_settings.showItemGraphs = 1;
        // Disk 0: / and /home on two partitions; Disk 1: nothing mounted.
        AddDisk(m_tree,
                {"sda",
                 "8:0",
                 100 * kSectorsPerGiB,
                 {{"sda1", 1, "8:1", 30 * kSectorsPerGiB}, {"sda2", 2, "8:2", 70 * kSectorsPerGiB}},
                 "ATA",
                 "Samsung SSD 870",
                 false,
                 false});
        AddDisk(m_tree, {"sdb", "8:16", 8 * kSectorsPerGiB, {}, "SEAGATE", "ST8000", false, true});
        m_tree.Write(
            "proc/self/mountinfo",
            "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n21 20 8:2 / /home rw - ext4 /dev/sda2 rw\n");
        m_tree.Write("proc/swaps", "Filename Type Size Used Priority\n");
        AddAdapter(m_tree, "lo", 1, AdapterKind::Virtual, 0, 0, "772");
        AddAdapter(m_tree, "eth0", 2, AdapterKind::Wired, 0, 0, "1", "1000");
        AddAdapter(m_tree, "wlan0", 3, AdapterKind::Wireless, 0, 0, "1", "-1");
        AddAdapter(m_tree, "veth9", 4, AdapterKind::Virtual);
        m_tree.Write("run/udev/data/n2", "E:ID_MODEL_FROM_DATABASE=82540EM Gigabit Ethernet\n");
        m_tree.Write("proc/net/wireless", "h1\nh2\nwlan0: 0000   60.  -52.  -256  0 0 0 0 0 0\n");
        WriteDiskstats(0, 0, 0);
    }
    ~DevicePagesTest() override { m_app.m_bPerfReady.store(0); }

    void WriteDiskstats(std::uint64_t sdaRead, std::uint64_t sdaBusy, std::uint64_t sdbWritten) {
        m_tree.Write("proc/diskstats", DiskstatsLine("sda", sdaRead, 0, sdaBusy, 20, 10) +
                                           DiskstatsLine("sda1", 0, 0) +
                                           DiskstatsLine("sdb", 0, sdbWritten));
    }

    // The view as the program builds it, ready once its set-up has handed over.
    void Build() {
        m_view = std::make_unique<CPerformanceView>();
        m_view->resize(1000, 700);
        Panel().SetSysPaths(m_tree.Paths());
        Panel().SetClock([this] { return m_nowMs; });
        m_view->InitView();
        m_view->show();
        QCoreApplication::postEvent(&Panel(),
                                    new QEvent(static_cast<QEvent::Type>(UM_FIRST_PAINT)));
        ASSERT_TRUE(WaitFor([this] { return m_app.m_bPerfReady.load() != 0; }));
    }
    void Tick(std::uint64_t advanceMs = 1000) {
        m_nowMs += advanceMs;
        Panel().Sample();
    }
    CPerformanceBox& Panel() { return *m_view->Panel(); }
    CPItemList& List() { return *Panel().ItemList(); }
    QString Text(int id) { return Panel().Control(id)->text(); }
    QStringList Titles() {
        QStringList titles;
        for (int i = 0; i < List().GetItemCount(); ++i)
            titles << List().GetItemText(i, 0);
        return titles;
    }
    int RowOf(const QString& title) { return static_cast<int>(Titles().indexOf(title)); }
    void ClickRow(int row) {
        ASSERT_GE(row, 0);
        const QRect rect = List().visualItemRect(List().item(row));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(List().GetSelectedItem(), row);
    }
    PerformanceItem& Record(int row) { return *List().GetItemData(row); }
    CWaveBox& RateGraph(int row) { return *qobject_cast<CWaveBox*>(Record(row).pExtra); }

    CKestrinApp m_app;
    platform::test::FixtureTree m_tree;
    std::unique_ptr<CPerformanceView> m_view;
    std::uint64_t m_nowMs = 100'000;
};

TEST_F(DevicePagesTest, DiskAndAdapterPagesFollowMemoryAndShowTheirFacts) {
    Build();
    EXPECT_EQ(Titles(), (QStringList{"CPU", "Memory", "Disk 0", "Disk 1", "Ethernet", "Wi-Fi"}));

    ClickRow(2);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Disk 0 (/ /home)");
    EXPECT_EQ(CPItemList::TitleLine(List().GetItemText(3, 0), &Record(3)), "Disk 1");
    EXPECT_EQ(Text(CPerformanceBox::IDC_SUBTITLE), "Samsung SSD 870");
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION), "Active time");
    EXPECT_EQ(Text(CPerformanceBox::IDC_GRAPH_MAX), "100%");
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION2), "Disk transfer rate");
    EXPECT_EQ(Text(CPerformanceBox::IDC_MAX2), "100 KB/s");
    EXPECT_TRUE(Record(2).pGraph->isVisible());
    EXPECT_TRUE(Record(2).pExtra->isVisible());
    EXPECT_TRUE(Record(2).pInfo->isVisible());
    EXPECT_FALSE(Record(3).pInfo->isVisible());
    const auto& disk = Record(2).pInfo->m_entries;
    EXPECT_EQ(disk[1].strLabel, "Average response time");
    EXPECT_EQ(disk[6].strValue, "100.0 GB\n100.0 GB\nYes\nNo\nSSD");
    EXPECT_EQ(Record(3).pInfo->m_entries[6].strValue, "8.0 GB\n0.0 MB\nNo\nNo\nHDD");

    ClickRow(4);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Ethernet (eth0)");
    EXPECT_EQ(Text(CPerformanceBox::IDC_SUBTITLE), "82540EM Gigabit Ethernet");
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION), "Throughput");
    EXPECT_EQ(Text(CPerformanceBox::IDC_GRAPH_MAX), "100 Kbps");
    EXPECT_TRUE(Panel().Control(CPerformanceBox::IDC_CAPTION2)->isHidden());
    EXPECT_EQ(Record(4).pGraph->m_bShowSecond, 1);

    ClickRow(5);
    Tick();
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Wi-Fi (wlan0)");
    const auto& wifi = Record(5).pInfo->m_entries[6];
    EXPECT_TRUE(wifi.strLabel.endsWith("SSID:\nSignal strength:"));
    EXPECT_TRUE(wifi.strValue.startsWith("wlan0\nWi-Fi\n")) << wifi.strValue.toStdString();
    EXPECT_TRUE(wifi.strValue.endsWith("\n-52 dBm")) << wifi.strValue.toStdString();
}

// "View network details", offered on a network page's menu, lists every adapter with
// the rates of the last tick; the table follows the ticks while it is open.
TEST_F(DevicePagesTest, NetworkDetailsListEveryAdapterAndFollowTheTicks) {
    Build();
    ClickRow(RowOf("Ethernet"));
    Tick();
    const auto menu = Panel().CreatePanelMenu(false);
    QAction* details = FindMenuAction(menu.get(), cmd::kViewNetworkDetails);
    ASSERT_NE(details, nullptr);
    Panel().OnCommand(details->data().toUInt());
    CNetworkDetailsDlg* dialog = Panel().NetworkDetails();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QTableWidget& table = *dialog->Table();
    ASSERT_EQ(table.rowCount(), 2);
    const auto cell = [&table](int row, int column) { return table.item(row, column)->text(); };
    EXPECT_EQ(cell(0, 0), "eth0");
    EXPECT_EQ(cell(0, 1), "82540EM Gigabit Ethernet");
    EXPECT_EQ(cell(0, 3), "1 Gbps");
    EXPECT_EQ(cell(0, 4), "0 B/s");  // bytes, in a byte unit
    EXPECT_EQ(cell(1, 0), "wlan0");
    EXPECT_EQ(cell(1, 2), "-") << "no share of an unknown link speed";

    SetAdapterBytes(m_tree, "eth0", 62'500'000, 1000);
    m_nowMs += 1000;
    QTimerEvent tick(0);  // a tick of the main window
    QCoreApplication::sendEvent(&Panel(), &tick);
    EXPECT_EQ(cell(0, 5), "59.6 MB/s");  // 62,500,000 bytes in a second
    EXPECT_EQ(cell(0, 4), "0.98 KB/s");
    EXPECT_EQ(cell(0, 2), "50.00%");
    dialog->close();
}

// The tick's figures, and the rate graphs' scales: every tick the smallest rung
// that holds every rate still on the graph, so no point is ever drawn clipped.
TEST_F(DevicePagesTest, TickFiguresLaddersAndHeaderTotals) {
    Build();
    ClickRow(2);
    Tick();                        // the base sample
    WriteDiskstats(4096, 500, 0);  // 2 MB read, 500 ms busy
    SetAdapterBytes(m_tree, "eth0", 62'500'000, 1000);
    Tick();
    EXPECT_EQ(List().GetItemText(2, 1), "50.00%");
    EXPECT_EQ(List().GetItemText(3, 1), "0.00%");
    const auto& cells = Record(2).pInfo->m_entries;
    EXPECT_EQ(cells[0].strValue, "50%");
    EXPECT_EQ(cells[2].strValue, "2.0 MB/s");
    EXPECT_EQ(cells[3].strValue, "0.0 KB/s");
    EXPECT_EQ(cells[1].strValue, "0.0 ms");
    // 2 MB/s on the rung that holds it, at once: 5 MB/s.
    EXPECT_EQ(Record(2).strScaleLabel, "5 MB/s");
    EXPECT_EQ(Text(CPerformanceBox::IDC_MAX2), "5 MB/s");
    EXPECT_FLOAT_EQ(RateGraph(2).m_pValues[kNewestSlot], 0.4f);
    EXPECT_FLOAT_EQ(Record(2).pGraph->m_pValues[kNewestSlot], 0.5f);
    EXPECT_EQ(List().GetItemText(4, 1), "S: 8.00 Kbps R: 500 Mbps");
    EXPECT_EQ(List().GetItemText(4, 4), "500 Mbps");  // 500,000,000 bits: within 500 x 2^20
    EXPECT_FLOAT_EQ(Record(4).pGraph->m_pValues[kNewestSlot], 62.5e6f / 65536000.0f);
    // The header's totals from the same tick.
    EXPECT_DOUBLE_EQ(m_app.m_sysInfo.m_dDiskPercent, 25.0);
    EXPECT_NEAR(m_app.m_sysInfo.m_dNetworkPercent, 50.0, 0.01);
    EXPECT_NEAR(m_app.m_sysInfo.m_dDiskBytesPerSecond.value_or(-1), 2'097'152.0, 1.0);
    EXPECT_NEAR(m_app.m_sysInfo.m_dNetworkBytesPerSecond.value_or(-1), 62'501'000.0, 1.0);
    EXPECT_EQ(m_app.m_sysInfo.m_dLinkBitsPerSecond, 1e9) << "the Wi-Fi adapter has no speed";

    WriteDiskstats(8192, 1000, 0);
    SetAdapterBytes(m_tree, "eth0", 125'000'000, 2000);
    Tick(500);  // half a second: the rates double
    EXPECT_EQ(cells[2].strValue, "4.0 MB/s");
    EXPECT_EQ(Record(2).strScaleLabel, "5 MB/s");
    EXPECT_FLOAT_EQ(RateGraph(2).m_pValues[kNewestSlot - 1], 0.4f);
    EXPECT_FLOAT_EQ(RateGraph(2).m_pValues[kNewestSlot], 0.8f);
    // The adapter's page is not shown: its label changes, the caption does not; the
    // earlier sample is drawn again against the new top.
    EXPECT_EQ(List().GetItemText(4, 4), "1000 Mbps");
    EXPECT_EQ(Text(CPerformanceBox::IDC_GRAPH_MAX), "100%");
    EXPECT_FLOAT_EQ(Record(4).pGraph->m_pValues[kNewestSlot], 125e6f / 131072000.0f);
    EXPECT_FLOAT_EQ(Record(4).pGraph->m_pValues[kNewestSlot - 1], 62.5e6f / 131072000.0f);

    // Quiet again: the scales hold while the burst is still on the graph (60 more
    // ticks take it to the oldest slot) and come down the tick it leaves.
    for (int tick = 0; tick < kNewestSlot; ++tick)
        Tick();
    EXPECT_FLOAT_EQ(RateGraph(2).m_pValues[0], 0.8f);
    EXPECT_EQ(Record(2).strScaleLabel, "5 MB/s");
    EXPECT_EQ(List().GetItemText(4, 4), "1000 Mbps");
    Tick();
    EXPECT_EQ(Record(2).strScaleLabel, "100 KB/s");
    EXPECT_EQ(Text(CPerformanceBox::IDC_MAX2), "100 KB/s");
    EXPECT_EQ(List().GetItemText(4, 4), "100 Kbps");
    ClickRow(4);
    EXPECT_EQ(Text(CPerformanceBox::IDC_GRAPH_MAX), "100 Kbps");
}

// A burst far above what came before is drawn whole at once, whatever second of
// the run it comes in; a rate between 100 and 200 K is not cut off at the top.
TEST_F(DevicePagesTest, BurstsAndSteadyRatesAreNeverDrawnClipped) {
    Build();
    ClickRow(2);
    Tick();
    struct Step {
        std::uint64_t sectorsPerSecond;  // read by sda
        std::uint64_t rxPerSecond;       // received by eth0
        const char* diskRung;
        const char* networkRung;
    };
    const Step steps[] = {
        {300, 18'750, "500 KB/s", "500 Kbps"},  // 150 KB/s and 150 Kbps, steady
        {300, 18'750, "500 KB/s", "500 Kbps"},
        {266'240, 100'000'000, "250 MB/s", "1000 Mbps"},     // a 130 MB/s burst
        {1'638'400, 1'100'000'000, "1000 MB/s", "10 Gbps"},  // 800 MB/s, 8.8 Gb/s
        {8192, 125'000, "1000 MB/s", "10 Gbps"},             // quiet: the burst is still shown
    };
    std::uint64_t sectors = 0;
    std::uint64_t rx = 0;
    for (const Step& step : steps) {
        sectors += step.sectorsPerSecond;
        rx += step.rxPerSecond;
        WriteDiskstats(sectors, 0, 0);
        SetAdapterBytes(m_tree, "eth0", rx, 0);
        Tick();
        EXPECT_EQ(Record(2).strScaleLabel, step.diskRung) << step.sectorsPerSecond;
        EXPECT_EQ(Text(CPerformanceBox::IDC_MAX2), step.diskRung);
        EXPECT_EQ(List().GetItemText(4, 4), step.networkRung) << step.rxPerSecond;
        // Every point drawn lies inside the graph, and the newest is the rate itself.
        for (const CWaveBox* graph : {&RateGraph(2), Record(4).pGraph}) {
            for (const float value : graph->m_pValues)
                ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << value;
        }
        const double read = step.sectorsPerSecond * 512.0;
        EXPECT_NEAR(RateGraph(2).m_pValues[kNewestSlot] * Record(2).fScale, read, read * 1e-6);
        const double received = static_cast<double>(step.rxPerSecond);
        EXPECT_NEAR(Record(4).pGraph->m_pValues[kNewestSlot] * Record(4).fScale, received,
                    received * 1e-6);
    }
}

// An adapter's small graph in the item list follows the larger of send and
// receive: an upload alone reaches the top of its row's graph.
TEST_F(DevicePagesTest, AnAdaptersRowGraphShowsAnUpload) {
    Build();
    const int row = RowOf("Ethernet");
    ASSERT_GE(row, 0);
    Tick();
    for (int second = 1; second <= 30; ++second) {
        SetAdapterBytes(m_tree, "eth0", 0, second * 100'000'000ull);  // sent only
        Tick();
    }
    ASSERT_GT(Record(row).pGraph->m_pSecondValues[kNewestSlot], 0.7f);
    ASSERT_EQ(Record(row).pGraph->m_pValues[kNewestSlot], 0.0f);
    const QImage image = List().viewport()->grab().toImage();
    const QRect bounds = List().visualItemRect(List().item(row));
    // The plot is 10 pixels in from the row's left, top and bottom, 60 wide;
    // count the curve's pixels in its upper half.
    const QColor line = Record(row).pGraph->m_crLine;
    int curve = 0;
    for (int y = bounds.top() + 11; y < bounds.top() + bounds.height() / 2; ++y) {
        for (int x = 11; x < 69; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - line.red()) < 40 &&
                std::abs(pixel.green() - line.green()) < 40 &&
                std::abs(pixel.blue() - line.blue()) < 40)
                ++curve;
        }
    }
    EXPECT_GT(curve, 20) << "the row's graph lies flat during an upload";
}

TEST_F(DevicePagesTest, DevicesThatComeAndGoGainAndLosePagesWithinTwoTicks) {
    Build();
    ClickRow(5);  // the Wi-Fi page, about to go
    Tick();
    // A USB stick and a USB Ethernet dongle come; Wi-Fi is switched off; a VPN comes.
    AddDisk(m_tree, {"sdc",
                     "8:32",
                     4 * kSectorsPerGiB,
                     {{"sdc1", 1, "8:33", 4 * kSectorsPerGiB}},
                     "Generic",
                     "Flash Disk",
                     true,
                     false});
    m_tree.Write("proc/self/mountinfo",
                 "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n21 20 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                 "22 20 8:33 / /media/stick rw - vfat /dev/sdc1 rw\n");
    m_tree.Write("proc/diskstats", DiskstatsLine("sda", 0, 0) + DiskstatsLine("sdb", 0, 0) +
                                       DiskstatsLine("sdc", 0, 0) + DiskstatsLine("sdc1", 0, 0));
    AddAdapter(m_tree, "enx00e04c", 7, AdapterKind::Wired);
    AddAdapter(m_tree, "tun0", 8, AdapterKind::Virtual, 0, 0, "65534");
    m_tree.Remove("sys/class/net/wlan0");
    Tick();
    ASSERT_TRUE(WaitFor([this] { return List().GetItemCount() == 7; }));
    Tick();
    EXPECT_EQ(Titles(), (QStringList{"CPU", "Memory", "Disk 0", "Disk 1", "Disk 2", "Ethernet",
                                     "Ethernet 2"}));
    EXPECT_EQ(Record(4).strInstance, "/media/stick");
    EXPECT_EQ(Record(4).pInfo->m_entries[6].strValue.section('\n', 4), "Removable");
    EXPECT_EQ(Record(6).strDevice, "enx00e04c");
    // The shown page went with its adapter; another page is shown whole.
    const int shown = List().GetSelectedItem();
    ASSERT_GE(shown, 0);
    EXPECT_TRUE(Record(shown).pGraph->isVisible());
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE),
              CPItemList::PageTitle(List().GetItemText(shown, 0), &Record(shown)));

    // The stick goes again; the pages that stay keep their histories.
    Record(2).pGraph->m_pValues[30] = 0.25f;
    m_tree.Remove("sys/block/sdc");
    WriteDiskstats(0, 0, 0);
    Tick();
    ASSERT_TRUE(WaitFor([this] { return List().GetItemCount() == 6; }));
    EXPECT_EQ(Titles(),
              (QStringList{"CPU", "Memory", "Disk 0", "Disk 1", "Ethernet", "Ethernet 2"}));
    ClickRow(5);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Ethernet 2 (enx00e04c)");
    EXPECT_FLOAT_EQ(Record(2).pGraph->m_pValues[29], 0.25f);  // one tick older
}

// A disk that the kernel's order puts first, plugged in while running, takes the
// next number: the others keep theirs, in the list and on their pages, and so does
// a disk that goes and comes back. A second Wi-Fi adapter is "Wi-Fi 2".
TEST_F(DevicePagesTest, NumbersAndTitlesHoldForTheSession) {
    Build();
    ClickRow(2);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Disk 0 (/ /home)");
    AddDisk(m_tree, {"nvme0n1", "259:0", 4 * kSectorsPerGiB, {}, "", "Fast NVMe", false, false});
    AddAdapter(m_tree, "wlan1", 9, AdapterKind::Wireless, 0, 0, "1", "-1");
    m_tree.Write("proc/diskstats", DiskstatsLine("nvme0n1", 0, 0) + DiskstatsLine("sda", 0, 0) +
                                       DiskstatsLine("sdb", 0, 0));
    Tick();
    ASSERT_TRUE(WaitFor([this] { return List().GetItemCount() == 8; }));
    EXPECT_EQ(Titles(), (QStringList{"CPU", "Memory", "Disk 0", "Disk 1", "Disk 2", "Ethernet",
                                     "Wi-Fi", "Wi-Fi 2"}));
    EXPECT_EQ(Record(2).strDevice, "sda");
    EXPECT_EQ(Record(4).strDevice, "nvme0n1");
    EXPECT_EQ(Record(7).strDevice, "wlan1");
    EXPECT_EQ(List().GetSelectedItem(), 2);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Disk 0 (/ /home)");
    ClickRow(4);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Disk 2");
    EXPECT_EQ(Text(CPerformanceBox::IDC_SUBTITLE), "Fast NVMe");

    // sdb goes and comes back: Disk 1 again, not a new number.
    m_tree.Remove("sys/block/sdb");
    m_tree.Write("proc/diskstats", DiskstatsLine("nvme0n1", 0, 0) + DiskstatsLine("sda", 0, 0));
    Tick();
    ASSERT_TRUE(WaitFor([this] { return List().GetItemCount() == 7; }));
    EXPECT_EQ(Titles(),
              (QStringList{"CPU", "Memory", "Disk 0", "Disk 2", "Ethernet", "Wi-Fi", "Wi-Fi 2"}));
    AddDisk(m_tree, {"sdb", "8:16", 8 * kSectorsPerGiB, {}, "SEAGATE", "ST8000", false, true});
    m_tree.Write("proc/diskstats", DiskstatsLine("nvme0n1", 0, 0) + DiskstatsLine("sda", 0, 0) +
                                       DiskstatsLine("sdb", 0, 0));
    Tick();
    ASSERT_TRUE(WaitFor([this] { return List().GetItemCount() == 8; }));
    EXPECT_EQ(Titles(), (QStringList{"CPU", "Memory", "Disk 0", "Disk 1", "Disk 2", "Ethernet",
                                     "Wi-Fi", "Wi-Fi 2"}));
}

// "Up time" on the CPU page is the machine's time since boot, not how long
// Kestrin has run, and it has gone on while Kestrin was paused.
TEST_F(DevicePagesTest, UpTimeIsTheMachinesTimeSinceBoot) {
    m_tree.Write("proc/uptime", "2820.55 5000.00\n");  // 47 minutes
    m_app.m_uptime.minutes = 11;                       // Kestrin's own running time
    m_app.m_uptime.seconds = 51;
    Build();
    ClickRow(0);
    Tick();
    const auto& cells = Panel().m_pCpuInfo->m_entries;
    EXPECT_EQ(cells[5].strLabel, "Up time");
    EXPECT_EQ(cells[5].strValue, "0:00:47:00");
    // Paused for an hour and a day: the first tick after shows the whole time.
    m_tree.Write("proc/uptime", "92420.00 5000.00\n");
    Tick();
    EXPECT_EQ(cells[5].strValue, "1:01:40:20");
    m_tree.Remove("proc/uptime");
    Tick();
    EXPECT_EQ(cells[5].strValue, "") << "no figure rather than a wrong one";
}

// The graph's View submenu has an entry for every page, checked on the shown one;
// choosing one shows its page.
TEST_F(DevicePagesTest, TheViewSubmenuListsEveryItem) {
    Build();
    ClickRow(3);
    const auto menu = Panel().CreatePanelMenu(false);
    QAction* memory = FindMenuAction(menu.get(), cmd::kViewMemory);
    ASSERT_NE(memory, nullptr);
    QMenu* view = nullptr;
    for (QObject* owner : memory->associatedObjects()) {
        if (auto* submenu = qobject_cast<QMenu*>(owner); submenu && submenu != menu.get())
            view = submenu;
    }
    ASSERT_NE(view, nullptr);
    QStringList entries;
    QString checked;
    for (QAction* action : view->actions()) {
        entries << action->text();
        if (action->isChecked())
            checked = action->text();
    }
    EXPECT_EQ(entries, Titles());
    EXPECT_EQ(checked, "Disk 1");
    const QAction* wifi = view->actions().value(5);
    ASSERT_NE(wifi, nullptr);
    Panel().OnCommand(wifi->data().toUInt());
    EXPECT_EQ(List().GetSelectedItem(), 5);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Wi-Fi (wlan0)");
    EXPECT_TRUE(Record(5).pGraph->isVisible());
}

// Graphs hidden at the end of the last run: the rows come back as low as the
// list without graphs has them, and as high again when the graphs are shown.
TEST_F(DevicePagesTest, RowHeightFollowsTheSavedGraphsSetting) {
    for (const bool graphs : {false, true}) {
        m_app.m_settings.showItemGraphs = graphs ? 1 : 0;
        Build();
        const int height = graphs ? 60 : 40;
        for (int row = 0; row < List().GetItemCount(); ++row)
            EXPECT_EQ(List().visualItemRect(List().item(row)).height(), height) << row;
        m_view.reset();
        m_app.m_bPerfReady.store(0);
    }
}

// Every row's summary fits the item list at its default width, at real speeds: a
// 10 Gb/s adapter, a disk and memory figures at their widest.
TEST_F(DevicePagesTest, EverySummaryFitsTheListsDefaultWidth) {
    Build();
    Tick();
    SetAdapterBytes(m_tree, "eth0", 1'099'766'625, 1'099'766'625);  // 8.8 Gb/s both ways
    SetAdapterBytes(m_tree, "wlan0", 111'000'000, 111'000'000);     // 888 Mb/s both ways
    WriteDiskstats(0, 999, 0);
    Tick();
    const QFontMetrics metrics(List().font());
    const int room = List().viewport()->width() - 80;  // right of the row's small graph
    QStringList summaries;
    for (int row = 0; row < List().GetItemCount(); ++row)
        summaries << List().GetItemText(row, 1);
    EXPECT_EQ(summaries[4], "S: 8.80 Gbps R: 8.80 Gbps");
    EXPECT_EQ(summaries[5], "S: 888 Mbps R: 888 Mbps");
    // The widest memory figures a machine shows: hundreds of GB, nearly full.
    summaries << FormatMemorySummary(987ull << 30, 1000ull << 30, 98.7)
              << FormatMemorySummary(15ull << 30, 15ull << 30, 100.0);
    for (const QString& summary : summaries) {
        EXPECT_LE(metrics.horizontalAdvance(summary), room) << summary.toStdString();
    }
}

// A long description beside a long title, in the window's default size: it keeps its
// start and ends in an ellipsis instead of sliding under the title; Copy has it whole.
TEST_F(DevicePagesTest, ALongDescriptionIsCutAtItsEndNotUnderTheTitle) {
    const QString model = "Virtio 1.0 network device of a make with a long name";
    m_tree.Write("run/udev/data/n2", "E:ID_MODEL_FROM_DATABASE=" + model.toStdString() + "\n");
    Build();
    m_view->resize(680, 500);
    ClickRow(RowOf("Ethernet"));
    QLabel* title = Panel().Control(CPerformanceBox::IDC_TITLE);
    QLabel* subtitle = Panel().Control(CPerformanceBox::IDC_SUBTITLE);
    EXPECT_EQ(title->text(), "Ethernet (eth0)");
    EXPECT_GT(subtitle->x(), title->geometry().right());
    const QString shown = subtitle->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(model.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(subtitle->fontMetrics().horizontalAdvance(shown), subtitle->width());
    Panel().CopyPage();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("\t" + model + "\n"));
    // Wide again: the whole description.
    m_view->resize(1400, 700);
    EXPECT_EQ(subtitle->text(), model);
}

TEST_F(DevicePagesTest, BadCountersKeepThePageWithoutFiguresAndNeverShowNonsense) {
    Build();
    ClickRow(2);
    WriteDiskstats(1'000'000, 5000, 1'000'000);
    SetAdapterBytes(m_tree, "eth0", 5'000'000, 5'000'000);
    Tick();
    m_app.m_uptime.seconds = 6;
    // sda's line cut short, sdb's counters back near zero after a reset, eth0's
    // counters jumping by more than any link carries, wlan0's unreadable.
    m_tree.Write("proc/diskstats", "   8       0 sda 10 1 2000\n" + DiskstatsLine("sdb", 0, 3));
    SetAdapterBytes(m_tree, "eth0", 18'000'000'000'000'000'000u, 5'000'001);
    m_tree.Remove("sys/class/net/wlan0/statistics");
    Tick();
    EXPECT_EQ(List().GetItemCount(), 6);
    EXPECT_EQ(List().GetItemText(2, 1), "");
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(Record(2).pInfo->m_entries[cell].strValue, "") << cell;
    EXPECT_EQ(Record(2).pInfo->m_entries[6].strValue.section('\n', 0, 0), "100.0 GB");
    EXPECT_EQ(List().GetItemText(3, 1), "0.00%");
    EXPECT_EQ(List().GetItemText(4, 1), "S: 8 bps R: 0 bps");  // the jump counts as nothing
    EXPECT_EQ(List().GetItemText(5, 1), "");
    EXPECT_EQ(Record(4).strScaleLabel, "100 Kbps");  // the ladder saw no traffic: the first rung
    EXPECT_EQ(List().GetItemText(4, 4), "100 Kbps");
    for (int row = 2; row < List().GetItemCount(); ++row) {
        for (const float value : Record(row).pGraph->m_pValues)
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << row;
    }
    // The counters come back: figures again from the next tick on.
    WriteDiskstats(2048, 10, 3);
    Tick();
    WriteDiskstats(4096, 20, 3);
    Tick();
    EXPECT_EQ(List().GetItemText(2, 1), "1.00%");
    EXPECT_EQ(Record(2).pInfo->m_entries[2].strValue, "1024.0 KB/s");
}

}  // namespace
}  // namespace kestrin
