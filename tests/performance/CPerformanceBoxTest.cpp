#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/CKestrinApp.h"
#include "performance/CInfoBox.h"
#include "performance/CMemCompBox.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "performance/CVelSplitterCtrl.h"
#include "performance/CWaveBox.h"
#include "performance/CpuTexts.h"
#include "performance/GraphHistory.h"
#include "performance/MemoryFigures.h"
#include "platform/MemoryStatus.h"
#include "ui/CVelBtn.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

class CPerformanceBoxTest : public ::testing::Test {
protected:
    CPerformanceBoxTest() { m_app.m_settings.updateInterval = 1.0f; }
    void Build() {
        m_view = std::make_unique<CPerformanceView>();
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
        QApplication::processEvents();
    }
    CPerformanceBox& Panel() { return *m_view->Panel(); }
    CPItemList& List() { return *Panel().ItemList(); }
    QString Text(int id) { return Panel().Control(id)->text(); }
    bool Shown(int id) { return !Panel().Control(id)->isHidden(); }

    CKestrinApp m_app;
    std::unique_ptr<CPerformanceView> m_view;
};

TEST_F(CPerformanceBoxTest, BuildsTheCpuAndMemoryPagesWithTheCpuPageShown) {
    m_app.m_sysInfo.m_ullTotalPhys = 8482560000ull;
    m_app.m_sysInfo.m_nInstalledMemoryKB = 8u * 1024 * 1024;
    Build();
    ASSERT_EQ(List().GetItemCount(), 2);
    const QString cpu[] = {"CPU", "0.00%   GHz", Panel().m_strCpuName, "% Utilization", "100%"};
    const QString memory[] = {"Memory", "0.0/7.9 GB (0.00%)",
                              "8 GB " + m_app.m_sysInfo.m_strMemoryType, "Memory useage", "7.9 GB"};
    for (int column = 0; column < CPItemList::kColumns; ++column) {
        EXPECT_EQ(List().GetItemText(0, column), cpu[column]) << column;
        EXPECT_EQ(List().GetItemText(1, column), memory[column]) << column;
    }
    EXPECT_EQ(List().GetSelectedItem(), 0);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "CPU");
    EXPECT_EQ(Text(CPerformanceBox::IDC_SUBTITLE), Panel().m_strCpuName);
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION), "% Utilization");
    EXPECT_EQ(Text(CPerformanceBox::IDC_TIME_SPAN), "60 Seconds");
    EXPECT_EQ(m_view->findChild<QLabel*>("1015"), Panel().Control(CPerformanceBox::IDC_TIME_SPAN2));
    EXPECT_TRUE(Panel().m_pCpuGraph->isVisible());
    EXPECT_TRUE(Panel().m_pCpuInfo->isVisible());
    EXPECT_FALSE(Panel().m_pMemGraph->isVisible());
    EXPECT_FALSE(Panel().m_pMemInfo->isVisible());
    EXPECT_FALSE(Shown(CPerformanceBox::IDC_CAPTION2));

    // The per-processor graph has a cell for every logical processor.
    const GridShape grid = ProcessorGrid(Panel().m_nProcessors);
    EXPECT_EQ(Panel().m_pCpuGridGraph->m_nRows, grid.rows);
    EXPECT_EQ(Panel().m_pCpuGridGraph->m_nCols, grid.cols);
    EXPECT_EQ(Panel().m_nProcessors, m_app.m_sysInfo.m_nLogicalProcessors);
    EXPECT_GT(Panel().m_nProcessors, 0);

    // Info box arrangement: Handles beside Threads, Up time from the left.
    EXPECT_EQ(Panel().m_pCpuInfo->m_entries[4].rcCell, QRect(160, 48, 80, 14));
    EXPECT_EQ(Panel().m_pCpuInfo->m_entries[5].rcCell.left(), 0);
    EXPECT_EQ(Panel().m_pCpuInfo->m_entries[6].rcCell.left(), 237);
    EXPECT_EQ(Panel().m_pMemInfo->m_entries[3].rcCell.left(), 110);
}

TEST_F(CPerformanceBoxTest, CpuGraphRisesWhileOneCoreIsBusy) {
    Build();
    Panel().Sample();
    std::atomic<bool> stop{false};
    std::thread burner([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    QTest::qWait(600);
    Panel().Sample();
    stop = true;
    burner.join();

    const float overall = Panel().m_pCpuGraph->m_pValues[kNewestSlot];
    EXPECT_GE(overall, 0.4f / static_cast<float>(Panel().m_nProcessors));
    EXPECT_LE(overall, 1.0f);
    // The shared figure is the average before it was stored as a float.
    EXPECT_NEAR(m_app.m_sysInfo.m_dCpuPercent, static_cast<double>(overall) * 100.0, 1e-4);
    EXPECT_EQ(List().GetItemText(0, 1), FormatCpuSummary(m_app.m_sysInfo.m_dCpuPercent));
    float busiest = 0;
    const auto& cells = Panel().m_pCpuGridGraph->m_pValues;
    for (int k = 0; k < Panel().m_nProcessors; ++k) {
        busiest = std::max(busiest, cells[k * kHistorySlots + kNewestSlot]);
    }
    EXPECT_GE(busiest, 0.4f);
    // The previous sample moved one slot left.
    Panel().Sample();
    EXPECT_FLOAT_EQ(Panel().m_pCpuGraph->m_pValues[kNewestSlot - 1], overall);
}

TEST_F(CPerformanceBoxTest, KernelTimesDrawASecondCurve) {
    Build();
    CWaveBox& graph = *Panel().m_pCpuGraph;
    std::fill(graph.m_pValues.begin(), graph.m_pValues.end(), 0.8f);
    std::fill(graph.m_pSecondValues.begin(), graph.m_pSecondValues.end(), 0.3f);
    const auto render = [&graph] {
        graph.m_fGridPhase = 0;
        return graph.grab().toImage();
    };
    const QImage without = render();
    Panel().OnCommand(cmd::kShowKernelTimes);
    EXPECT_EQ(m_app.m_settings.showKernelTimes, 1);
    EXPECT_EQ(Panel().m_pCpuGridGraph->m_bShowSecond, 1);
    const QImage with = render();
    // The dashed line runs at 30 % of the plot height.
    const int y = graph.height() - 2 - static_cast<int>((graph.height() - 4) * 0.3);
    int changed = 0;
    for (int x = 10; x < graph.width() - 10; ++x) {
        changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    }
    EXPECT_GT(changed, graph.width() / 4);
    Panel().OnCommand(cmd::kShowKernelTimes);
    EXPECT_EQ(graph.m_bShowSecond, 0);
}

TEST_F(CPerformanceBoxTest, LogicalProcessorModeSwapsTheGraphInPlace) {
    Build();
    const QRect place = Panel().m_pCpuGraph->geometry();
    Panel().OnCommand(cmd::kLogicalProcessors);
    EXPECT_EQ(m_app.m_settings.cpuGraphMode, 1);
    EXPECT_EQ(List().GetItemData(0)->pGraph, Panel().m_pCpuGridGraph);
    EXPECT_TRUE(Panel().m_pCpuGridGraph->isVisible());
    EXPECT_FALSE(Panel().m_pCpuGraph->isVisible());
    EXPECT_EQ(Panel().m_pCpuGridGraph->geometry(), place);
    EXPECT_FALSE(Shown(CPerformanceBox::IDC_TIME_SPAN));
    EXPECT_FALSE(Shown(CPerformanceBox::IDC_GRAPH_MIN));

    Panel().OnCommand(cmd::kOverallUtilization);
    EXPECT_EQ(m_app.m_settings.cpuGraphMode, 0);
    EXPECT_TRUE(Panel().m_pCpuGraph->isVisible());
    EXPECT_FALSE(Panel().m_pCpuGridGraph->isVisible());
    EXPECT_TRUE(Shown(CPerformanceBox::IDC_TIME_SPAN));
    EXPECT_TRUE(Shown(CPerformanceBox::IDC_GRAPH_MIN));
}

TEST_F(CPerformanceBoxTest, MemoryPageAgreesWithTheSystem) {
    m_app.m_sysInfo.m_ullTotalPhys = 0;  // filled while building
    Build();
    EXPECT_GT(m_app.m_sysInfo.m_ullTotalPhys, 0u);
    Panel().OnCommand(cmd::kViewMemory);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Memory");
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION2), "Memory composition");
    EXPECT_EQ(Text(CPerformanceBox::IDC_MAX2), "");
    EXPECT_TRUE(Panel().m_pMemComp->isVisible());
    EXPECT_FALSE(Shown(CPerformanceBox::IDC_TIME_SPAN2));

    Panel().Sample();
    const auto status = platform::ReadMemoryStatus();
    ASSERT_TRUE(status);
    const MemoryFigures now = ComputeMemoryFigures(*status, m_app.m_sysInfo.m_ullTotalPhys);
    const double tolerance = 64.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(m_app.m_sysInfo.m_ullInUseBytes),
                static_cast<double>(now.inUseBytes), tolerance);
    EXPECT_NEAR(m_app.m_sysInfo.m_dMemoryPercent, now.percent, 1.0);
    EXPECT_NEAR(Panel().m_pMemGraph->m_pValues[kNewestSlot], now.fraction, 0.01);
    const auto& cells = Panel().m_pMemInfo->m_entries;
    EXPECT_EQ(cells[2].strValue, FormatCommitted(status->commitTotal, status->commitLimit));
    EXPECT_EQ(cells[4].strValue,
              FormatMbOrGb(static_cast<double>(status->kernelPaged) / (1024.0 * 1024.0)));
    EXPECT_TRUE(cells[6].strValue.endsWith(" MB"));
    EXPECT_EQ(CInfoBox::DrawnLines(cells[6].strValue).size(), 4);  // no row lost
}

TEST_F(CPerformanceBoxTest, MiniGraphsFollowTheHistories) {
    m_app.m_settings.showItemGraphs = 1;
    Build();
    Panel().OnCommand(cmd::kLogicalProcessors);  // the CPU row still shows the overall history
    QWidget* viewport = List().viewport();
    const QImage before = viewport->grab().toImage();
    std::fill(Panel().m_pCpuGraph->m_pValues.begin(), Panel().m_pCpuGraph->m_pValues.end(), 0.7f);
    std::fill(Panel().m_pMemGraph->m_pValues.begin(), Panel().m_pMemGraph->m_pValues.end(), 0.5f);
    const QImage after = viewport->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QRect rect = List().visualItemRect(List().item(row));
        const QPoint inside(40, rect.top() + rect.height() / 2 + 5);  // lower half of the graph
        EXPECT_NE(before.pixel(inside), after.pixel(inside)) << row;
    }
}

TEST_F(CPerformanceBoxTest, PanelMenuFitsThePage) {
    Build();
    auto menu = Panel().CreatePanelMenu(false);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kOverallUtilization));
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kShowKernelTimes));
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kViewNetworkDetails));
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kOverallUtilization)->isChecked());
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kViewCpu)->isChecked());

    m_app.m_settings.showKernelTimes = 1;
    menu = Panel().CreatePanelMenu(true);
    ASSERT_TRUE(FindMenuAction(menu.get(), cmd::kShowKernelTimes));
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kShowKernelTimes)->isChecked());

    Panel().OnCommand(cmd::kViewMemory);
    menu = Panel().CreatePanelMenu(true);
    EXPECT_EQ(menu->actions().first()->data().toUInt(), cmd::kGraphSummaryView);
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kLogicalProcessors));
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kViewMemory)->isChecked());
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kViewCpu)->isChecked());

    List().clearSelection();
    EXPECT_FALSE(Panel().CreatePanelMenu(true));
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Memory");  // the last page stays

    // The inert entries change nothing.
    const SettingsRecord before = m_app.m_settings;
    for (unsigned id : {cmd::kNumaNodes, cmd::kGraphSummaryView, cmd::kViewNetworkDetails,
                        cmd::kPerformanceCopy, cmd::kSummaryView, cmd::kPerformanceTypeCopy}) {
        Panel().OnCommand(id);
    }
    EXPECT_EQ(m_app.m_settings, before);
}

TEST_F(CPerformanceBoxTest, HideGraphsShowsDiscsInLowerRows) {
    m_app.m_settings.showItemGraphs = 1;
    Build();
    const auto list = Panel().CreateListMenu();
    EXPECT_TRUE(FindMenuAction(list.get(), cmd::kHideGraphs));
    EXPECT_EQ(List().visualItemRect(List().item(0)).height(), 60);
    Panel().OnCommand(cmd::kHideGraphs);
    EXPECT_EQ(m_app.m_settings.showItemGraphs, 0);
    EXPECT_EQ(List().visualItemRect(List().item(1)).height(), 40);
    Panel().OnCommand(cmd::kHideGraphs);
    EXPECT_EQ(List().visualItemRect(List().item(1)).height(), 60);
}

TEST_F(CPerformanceBoxTest, ViewLaysOutListSplitterPanelAndButton) {
    Build();
    // The list keeps its right edge at 187: splitter from 187, panel from 203.
    EXPECT_EQ(List().geometry(), QRect(3, 12, 184, 600 - 50 - 12));
    EXPECT_EQ(m_view->Splitter()->geometry(), QRect(187, 12, 16, 600 - 50 - 15));
    EXPECT_EQ(Panel().geometry(), QRect(203, 0, 900 - 203, 550));
    EXPECT_EQ(m_view->ResourceMonitorButton()->geometry(), QRect(125, 564, 200, 25));
    EXPECT_EQ(m_view->ResourceMonitorButton()->text(), "Open Resource Monitor");

    // The panel lays its page out from its client size.
    const QRect client = Panel().ClientRect();
    EXPECT_EQ(Panel().m_pCpuGraph->geometry(),
              QRect(22 + 1, 72 + 1, client.width() - 20 - 22, client.height() - 240 - 72));
    const QLabel* title = Panel().Control(CPerformanceBox::IDC_TITLE);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_SUBTITLE)->x(), title->geometry().right() + 6);

    m_view->Splitter()->MoveTo(250);
    EXPECT_EQ(List().geometry().right() + 1, 250);
    EXPECT_EQ(Panel().x(), 266);
    EXPECT_EQ(Panel().geometry().right(), 899);
    m_view->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(m_view->Splitter()->x(), 250);  // the split position is the list's edge
}

TEST_F(CPerformanceBoxTest, SetupHandsOverAndTicksBeforeItSkipNothingTheyHave) {
    Build();
    EXPECT_EQ(m_app.m_bPerfReady.load(), 0);
    PostRefreshTick(&Panel());  // a tick before the set-up samples all the same
    QApplication::processEvents();
    EXPECT_NE(List().GetItemText(0, 1), "0.00%   GHz");
    PostKestrinEvent(&Panel(), UM_FIRST_PAINT);
    for (int i = 0; i < 100 && m_app.m_bPerfReady.load() == 0; ++i)
        QTest::qWait(5);
    EXPECT_EQ(m_app.m_bPerfReady.load(), 1);

    // A panel closed while its set-up runs joins it.
    CPerformanceBox early;
    PostKestrinEvent(&early, UM_FIRST_PAINT);
    QApplication::sendPostedEvents(&early);
}

TEST(CPerformanceBoxAloneTest, TicksWithoutPagesDoNothing) {
    CKestrinApp app;
    CPerformanceBox panel;
    PostRefreshTick(&panel);
    QApplication::processEvents();
    EXPECT_EQ(app.m_sysInfo.m_dCpuPercent, 0.0);
    EXPECT_FALSE(panel.CreatePanelMenu(true));
}

}  // namespace
}  // namespace kestrin
