/*
 * Tests for the performance view: the list of items (CPU and Memory rows), the splitter and the
 * panel with its graphs and info boxes, driven through OnCommand, Sample, posted events and
 * synthetic mouse input. Checks read back texts, visibility, geometry, the fixture app's settings
 * and system figures, and the pixels of grabbed renderings. TextInk and CellInk grab a widget with
 * and without chosen texts, and the bounding box of the differing pixels marks where those texts
 * are drawn. Tests change m_app settings before Build, so the view is created with them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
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

// The bounding box of what differs between two renderings.
QRect Difference(const QImage& a, const QImage& b) {
    // A default QRect is null, so uniting a 1x1 rect into it grows a bounding box from the first
    // differing pixel; if nothing differs the result stays empty. Only the area both images share
    // is compared.
    QRect changed;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
        }
    }
    return changed;
}

// Where the list draws one text of a row: the pixels that change with it.
QRect TextInk(CPItemList& list, int row, int column, const QString& text) {
    // The current text is kept so the row is restored after both grabs; callers can measure
    // several texts in turn on an unchanged list.
    const QString kept = list.GetItemText(row, column);
    // The blank rendering is the reference: only the ink of `text` differs between it and the next
    // grab.
    list.SetItemText(row, column, QString());
    const QImage without = list.viewport()->grab().toImage();
    list.SetItemText(row, column, text);
    const QImage with = list.viewport()->grab().toImage();
    list.SetItemText(row, column, kept);
    return Difference(without, with);
}

// Where the box draws the chosen texts alone: the others are blanked for the
// rendering.
QRect CellInk(CInfoBox& box, const std::vector<int>& cells, bool labels, bool values) {
    // A copy of all entries, restored once both renderings and both placements are done.
    const auto kept = box.m_entries;
    for (int cell = 0; cell < static_cast<int>(kept.size()); ++cell) {
        const bool chosen = std::find(cells.begin(), cells.end(), cell) != cells.end();
        // A cell that is not chosen loses both texts; a chosen cell keeps its label only when
        // `labels` is set and its value only when `values` is set.
        if (!chosen || !labels)
            box.m_entries[cell].strLabel.clear();
        if (!chosen || !values)
            box.m_entries[cell].strValue.clear();
    }
    // The reference rendering has every text cleared. The chosen-only texts are put back
    // afterwards so the next grab draws them.
    const QImage blank = [&box] {
        const auto texts = box.m_entries;
        for (auto& entry : box.m_entries) {
            entry.strLabel.clear();
            entry.strValue.clear();
        }
        const QImage image = box.grab().toImage();
        box.m_entries = texts;
        return image;
    }();
    // Only the chosen texts are drawn here, so the difference from `blank` is their ink.
    const QImage drawn = box.grab().toImage();
    // Drawn alone, a cell may sit further left than among the others: move its
    // ink to where the whole layout puts it.
    const CInfoBox::Placement alone = box.PlaceCells();
    box.m_entries = kept;
    const CInfoBox::Placement whole = box.PlaceCells();
    const int first = cells.front();
    // The offset of the first chosen cell between the full layout and the reduced one is applied
    // to the whole ink rectangle, including every other chosen cell.
    QPoint shift = whole.at[first] - alone.at[first];
    // When only the values of the multi-line cell are drawn, the value column also moves by the
    // change in multiValueOffset between the two layouts.
    if (first == CInfoBox::kMultiLineCell && !labels)
        shift.rx() += whole.multiValueOffset - alone.multiValueOffset;
    return Difference(blank, drawn).translated(shift);
}

// Right-clicks `target` at `pos` and picks the command from the menu that opens.
void ChooseFromContextMenu(QWidget* target, QPoint pos, unsigned id) {
    // The timer is armed before the event is sent so that it fires from the event loop that runs
    // while the opened menu is showing. It clicks the centre of the action with `id`; if no popup
    // is active or the action is absent, nothing is clicked.
    QTimer::singleShot(0, [id] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (QAction* action = menu ? FindMenuAction(menu, id) : nullptr)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    // The event carries the target-relative position and the same point mapped to global
    // coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
}

class CPerformanceBoxTest : public ::testing::Test {
protected:
    // Set before any view exists, so every test's view starts with this interval.
    CPerformanceBoxTest() { m_app.m_settings.updateInterval = 1.0f; }
    // The 900x600 size is what the geometry checks below are computed from. processEvents lets
    // layout and pending events settle before any assertion.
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
    // isHidden reports the widget's own hidden flag, not whether a parent is hidden too.
    bool Shown(int id) { return !Panel().Control(id)->isHidden(); }

    // Declared before m_view, so the app is constructed first and destroyed after the view.
    CKestrinApp m_app;
    std::unique_ptr<CPerformanceView> m_view;
};

TEST_F(CPerformanceBoxTest, BuildsTheCpuAndMemoryPagesWithTheCpuPageShown) {
    // 8482560000 bytes / 2^30 is about 7.89999996, shown as "7.9 GB"; 8 * 1024 * 1024 KB is 8 GiB
    // installed, shown as "8 GB".
    m_app.m_sysInfo.m_ullTotalPhys = 8482560000ull;
    m_app.m_sysInfo.m_nInstalledMemoryKB = 8u * 1024 * 1024;
    Build();
    ASSERT_EQ(List().GetItemCount(), 2);
    // One expected text per list column, in column order, for the CPU row and the Memory row.
    const QString cpu[] = {"CPU", "0.00%   GHz", Panel().m_strCpuName, "% Utilization", "100%"};
    const QString memory[] = {"Memory", "0.0/7.9 GB (0.00%)",
                              "8 GB " + m_app.m_sysInfo.m_strMemoryType, "Memory usage", "7.9 GB"};
    for (int column = 0; column < CPItemList::kColumns; ++column) {
        EXPECT_EQ(List().GetItemText(0, column), cpu[column]) << column;
        EXPECT_EQ(List().GetItemText(1, column), memory[column]) << column;
    }
    EXPECT_EQ(List().GetSelectedItem(), 0);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "CPU");
    EXPECT_EQ(Text(CPerformanceBox::IDC_SUBTITLE), Panel().m_strCpuName);
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION), "% Utilization");
    EXPECT_EQ(Text(CPerformanceBox::IDC_TIME_SPAN), "60 Seconds");
    // The second time span label is found by its object name and must be the same widget Control
    // returns.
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
    // Spins on one core until told to stop, so that core is busy throughout the 600 ms between the
    // two samples.
    std::thread burner([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    QTest::qWait(600);
    Panel().Sample();
    stop = true;
    burner.join();

    const float overall = Panel().m_pCpuGraph->m_pValues[kNewestSlot];
    // One busy core out of N gives about 1/N overall; 0.4 leaves slack. With 8 processors the
    // floor is 0.05.
    EXPECT_GE(overall, 0.4f / static_cast<float>(Panel().m_nProcessors));
    EXPECT_LE(overall, 1.0f);
    // The shared figure is the average before it was stored as a float.
    EXPECT_NEAR(m_app.m_sysInfo.m_dCpuPercent, static_cast<double>(overall) * 100.0, 1e-4);
    EXPECT_EQ(List().GetItemText(0, 1), FormatCpuSummary(m_app.m_sysInfo.m_dCpuPercent));
    float busiest = 0;
    const auto& cells = Panel().m_pCpuGridGraph->m_pValues;
    for (int k = 0; k < Panel().m_nProcessors; ++k) {
        // Each processor's history occupies its own kHistorySlots-long block, so processor k's
        // newest value is at k * kHistorySlots + kNewestSlot.
        busiest = std::max(busiest, cells[k * kHistorySlots + kNewestSlot]);
    }
    EXPECT_GE(busiest, 0.4f);
    // The previous sample moved one slot left.
    Panel().Sample();
    // After a third sample, the second sample's value sits one slot before the newest.
    EXPECT_FLOAT_EQ(Panel().m_pCpuGraph->m_pValues[kNewestSlot - 1], overall);
}

TEST_F(CPerformanceBoxTest, KernelTimesDrawASecondCurve) {
    Build();
    CWaveBox& graph = *Panel().m_pCpuGraph;
    std::fill(graph.m_pValues.begin(), graph.m_pValues.end(), 0.8f);
    std::fill(graph.m_pSecondValues.begin(), graph.m_pSecondValues.end(), 0.3f);
    // Each paint advances the grid phase, so it is reset before each grab to make both renderings
    // differ only by the second curve.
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
    // Ten pixels at each side are skipped; more than a quarter of the width must change along that
    // row.
    for (int x = 10; x < graph.width() - 10; ++x) {
        changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    }
    EXPECT_GT(changed, graph.width() / 4);
    // A second kShowKernelTimes command toggles the second curve off again.
    Panel().OnCommand(cmd::kShowKernelTimes);
    EXPECT_EQ(graph.m_bShowSecond, 0);
}

TEST_F(CPerformanceBoxTest, LogicalProcessorModeSwapsTheGraphInPlace) {
    Build();
    const QRect place = Panel().m_pCpuGraph->geometry();
    // The grid graph takes over the CPU list item's graph and the exact place of the overall
    // graph; the time span and minimum labels are hidden in this mode.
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
    // Zeroed here so the check below shows that Build fills in the total physical memory.
    m_app.m_sysInfo.m_ullTotalPhys = 0;  // filled while building
    Build();
    EXPECT_GT(m_app.m_sysInfo.m_ullTotalPhys, 0u);
    Panel().OnCommand(cmd::kViewMemory);
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Memory");
    EXPECT_EQ(Text(CPerformanceBox::IDC_CAPTION2), "Memory composition");
    EXPECT_EQ(Text(CPerformanceBox::IDC_MAX2), "");
    EXPECT_TRUE(Panel().m_pMemComp->isVisible());
    EXPECT_FALSE(Shown(CPerformanceBox::IDC_TIME_SPAN2));

    // Other programs move the commit charge between two reads: the panel's
    // figure must lie between the one read before its sample and the one after.
    const auto before = platform::ReadMemoryStatus();
    Panel().Sample();
    const auto status = platform::ReadMemoryStatus();
    ASSERT_TRUE(before && status);
    const MemoryFigures now = ComputeMemoryFigures(*status, m_app.m_sysInfo.m_ullTotalPhys);
    // 64 MiB of slack for memory that other programs allocate or free between the reads.
    const double tolerance = 64.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(m_app.m_sysInfo.m_ullInUseBytes),
                static_cast<double>(now.inUseBytes), tolerance);
    EXPECT_NEAR(m_app.m_sysInfo.m_dMemoryPercent, now.percent, 1.0);
    EXPECT_NEAR(Panel().m_pMemGraph->m_pValues[kNewestSlot], now.fraction, 0.01);
    const auto& cells = Panel().m_pMemInfo->m_entries;
    {
        const QString shown = cells[2].strValue;  // "0.4/23.5 GB"
        const QString expected = FormatCommitted(status->commitTotal, status->commitLimit);
        // Only the limit after the slash is compared exactly; the charge before it can move
        // between reads.
        EXPECT_EQ(shown.section('/', 1), expected.section('/', 1)) << shown.toStdString();
        // The suffix fixes the unit: " GB" means 2^30 bytes, otherwise 2^20. With "0.4/23.5 GB"
        // the charge is 0.4 * 2^30 bytes.
        const double unit = shown.endsWith(" GB") ? 1024.0 * 1024 * 1024 : 1024.0 * 1024;
        const double charge = shown.section('/', 0, 0).toDouble() * unit;
        const auto [low, high] = std::minmax(before->commitTotal, status->commitTotal);
        // The bounds widen by 0.05 units because the shown figure has one decimal, plus the same
        // tolerance for other programs' activity.
        EXPECT_GE(charge, static_cast<double>(low) - 0.05 * unit - tolerance)
            << shown.toStdString();
        EXPECT_LE(charge, static_cast<double>(high) + 0.05 * unit + tolerance)
            << shown.toStdString();
    }
    // The paged kernel memory, from the second read, formatted from megabytes.
    EXPECT_EQ(cells[4].strValue,
              FormatMbOrGb(static_cast<double>(status->kernelPaged) / (1024.0 * 1024.0)));
    EXPECT_TRUE(cells[6].strValue.endsWith(" MB"));
    // Every fact shown has its label; none the firmware did not give reads as zero.
    const QStringList facts = CInfoBox::DrawnLines(cells[6].strValue);
    EXPECT_EQ(facts.size(), CInfoBox::DrawnLines(cells[6].strLabel).size());
    for (const QString& fact : facts) {
        EXPECT_NE(fact, "0 MHz");
        EXPECT_FALSE(fact.startsWith("0 of 0")) << fact.toStdString();
        EXPECT_NE(fact.trimmed(), "");
    }
}

TEST_F(CPerformanceBoxTest, MiniGraphsFollowTheHistories) {
    m_app.m_settings.showItemGraphs = 1;
    Build();
    // Even in logical processor mode the CPU row's mini graph draws from the overall history.
    Panel().OnCommand(cmd::kLogicalProcessors);  // the CPU row still shows the overall history
    QWidget* viewport = List().viewport();
    const QImage before = viewport->grab().toImage();
    std::fill(Panel().m_pCpuGraph->m_pValues.begin(), Panel().m_pCpuGraph->m_pValues.end(), 0.7f);
    std::fill(Panel().m_pMemGraph->m_pValues.begin(), Panel().m_pMemGraph->m_pValues.end(), 0.5f);
    const QImage after = viewport->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QRect rect = List().visualItemRect(List().item(row));
        // A point at x 40 in the lower half of each row's graph; it must change once the histories
        // are filled.
        const QPoint inside(40, rect.top() + rect.height() / 2 + 5);  // lower half of the graph
        EXPECT_NE(before.pixel(inside), after.pixel(inside)) << row;
    }
}

TEST_F(CPerformanceBoxTest, PanelMenuFitsThePage) {
    Build();
    // On the CPU page in overall mode with kernel times off, the menu built with false offers the
    // mode choice but not the kernel-times or network entries.
    auto menu = Panel().CreatePanelMenu(false);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kOverallUtilization));
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kShowKernelTimes));
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kViewNetworkDetails));
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kOverallUtilization)->isChecked());
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kViewCpu)->isChecked());

    m_app.m_settings.showKernelTimes = 1;
    // Built with true and kernel times on, the kernel-times entry appears and is checked.
    menu = Panel().CreatePanelMenu(true);
    ASSERT_TRUE(FindMenuAction(menu.get(), cmd::kShowKernelTimes));
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kShowKernelTimes)->isChecked());

    Panel().OnCommand(cmd::kViewMemory);
    menu = Panel().CreatePanelMenu(true);
    // On the Memory page the menu starts with the summary-view entry and offers no
    // logical-processor mode.
    EXPECT_EQ(menu->actions().first()->data().toUInt(), cmd::kGraphSummaryView);
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kLogicalProcessors));
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kViewMemory)->isChecked());
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kViewCpu)->isChecked());

    List().clearSelection();
    // With no selected row no menu is built, and the panel keeps showing the last page.
    EXPECT_FALSE(Panel().CreatePanelMenu(true));
    EXPECT_EQ(Text(CPerformanceBox::IDC_TITLE), "Memory");  // the last page stays
}

TEST_F(CPerformanceBoxTest, HideGraphsShowsDiscsInLowerRows) {
    m_app.m_settings.showItemGraphs = 1;
    Build();
    const auto list = Panel().CreateListMenu();
    EXPECT_TRUE(FindMenuAction(list.get(), cmd::kHideGraphs));
    // Rows are 60 pixels high with mini graphs and 40 without; a second kHideGraphs command
    // restores 60.
    EXPECT_EQ(List().visualItemRect(List().item(0)).height(), 60);
    Panel().OnCommand(cmd::kHideGraphs);
    EXPECT_EQ(m_app.m_settings.showItemGraphs, 0);
    EXPECT_EQ(List().visualItemRect(List().item(1)).height(), 40);
    Panel().OnCommand(cmd::kHideGraphs);
    EXPECT_EQ(List().visualItemRect(List().item(1)).height(), 60);
}

TEST_F(CPerformanceBoxTest, ViewLaysOutListSplitterPanelAndButton) {
    Build();
    // The list keeps its right edge where its widest summary fits (at least 187): the
    // splitter from there, the panel 16 pixels on.
    const int edge = List().DefaultWidth();
    EXPECT_GE(edge, 187);
    EXPECT_EQ(List().geometry(), QRect(3, 12, edge - 3, 600 - 50 - 12));
    EXPECT_EQ(m_view->Splitter()->geometry(), QRect(edge, 12, 16, 600 - 50 - 15));
    EXPECT_EQ(Panel().geometry(), QRect(edge + 16, 0, 900 - edge - 16, 550));
    EXPECT_EQ(m_view->ResourceMonitorButton()->geometry(), QRect(125, 564, 200, 25));
    EXPECT_EQ(m_view->ResourceMonitorButton()->text(), "Open Resource Monitor");

    // The panel lays its page out from the size it shows (a page made wider for a long
    // fact scrolls to it, the graph staying in view).
    const QRect client = Panel().ClientRect();
    // The graph is laid out for the width actually visible, the smaller of the client width and
    // the viewport width: 22 pixels from the left, 20 short of the right, 72 from the top and 240
    // short of the bottom.
    const int shown = std::min(client.width(), Panel().viewport()->width());
    EXPECT_EQ(Panel().m_pCpuGraph->geometry(),
              QRect(22, 72, shown - 20 - 22, client.height() - 240 - 72));
    const QLabel* title = Panel().Control(CPerformanceBox::IDC_TITLE);
    EXPECT_EQ(Panel().Control(CPerformanceBox::IDC_SUBTITLE)->x(), title->geometry().right() + 6);

    // Moving the splitter to 250 ends the list at pixel 249 and starts the panel at 250 + 16 =
    // 266, still reaching the view's right edge at 899.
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
    // Right after Build the set-up has not finished.
    EXPECT_EQ(m_app.m_bPerfReady.load(), 0);
    // The CPU summary leaves its initial "0.00%   GHz" once this tick is handled, though the
    // set-up has not run.
    PostRefreshTick(&Panel());  // a tick before the set-up samples all the same
    QApplication::processEvents();
    EXPECT_NE(List().GetItemText(0, 1), "0.00%   GHz");
    PostKestrinEvent(&Panel(), UM_FIRST_PAINT);
    // Waits up to 100 x 5 ms for the set-up started by the first-paint event to mark the app
    // ready.
    for (int i = 0; i < 100 && m_app.m_bPerfReady.load() == 0; ++i)
        QTest::qWait(5);
    EXPECT_EQ(m_app.m_bPerfReady.load(), 1);

    // A panel closed while its set-up runs joins it.
    CPerformanceBox early;
    PostKestrinEvent(&early, UM_FIRST_PAINT);
    QApplication::sendPostedEvents(&early);
}

TEST_F(CPerformanceBoxTest, ItemTextsStayInTheirRowsWithAndWithoutGraphs) {
    m_app.m_settings.showItemGraphs = 1;
    Build();
    // The first pass runs with graphs shown; at its end the context menu hides them, so the second
    // pass measures 40-pixel rows.
    for (const int height : {60, 40}) {
        const QRect row = List().visualItemRect(List().item(1));
        ASSERT_EQ(row.height(), height);
        const QRect title = TextInk(List(), 1, 0, "Memory");
        // A summary long enough to show where the second text line is drawn.
        const QRect summary = TextInk(List(), 1, 1, "12.4/15.9 GB (78.12%)");
        ASSERT_FALSE(title.isEmpty());
        ASSERT_FALSE(summary.isEmpty());
        EXPECT_GT(summary.top(), title.bottom()) << height;
        EXPECT_GE(title.top(), row.top()) << height;
        EXPECT_LT(summary.bottom(), row.bottom()) << height;  // not cut by the row's end
        if (height == 60) {
            // Right under the title, not half a row lower.
            EXPECT_LT(summary.top() - row.top(), row.height() * 2 / 3);
        }
        if (height == 60) {
            const QPoint inList = List().visualItemRect(List().item(0)).center();
            ChooseFromContextMenu(List().viewport(), inList, cmd::kHideGraphs);
            ASSERT_EQ(m_app.m_settings.showItemGraphs, 0);
        }
    }
}

TEST_F(CPerformanceBoxTest, ASmallPanelScrollsToEveryFact) {
    Build();
    // At 540x330 the panel is smaller than its page, so both of its scroll bars appear.
    m_view->resize(540, 330);  // the panel is far smaller than its page
    QApplication::processEvents();
    ASSERT_LT(Panel().width(), 420);
    QScrollBar* bars[2] = {};
    for (QScrollBar* bar : Panel().findChildren<QScrollBar*>()) {
        if (bar->isVisible())
            bars[bar->orientation() == Qt::Vertical ? 1 : 0] = bar;
    }
    ASSERT_TRUE(bars[0] && bars[1]);
    // Click each bar's track near its end until it is scrolled all the way.
    for (QScrollBar* bar : bars) {
        // A point in the track two bar thicknesses from the far end; each click moves the bar
        // toward its end, up to 100 clicks.
        const QPoint nearEnd = bar->orientation() == Qt::Vertical
                                   ? QPoint(bar->width() / 2, bar->height() - bar->width() * 2)
                                   : QPoint(bar->width() - bar->height() * 2, bar->height() / 2);
        for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i)
            QTest::mouseClick(bar, Qt::LeftButton, {}, nearEnd);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    // The info box's far corner is now on screen, left of and above the bars.
    const CInfoBox* info = Panel().m_pCpuInfo;
    const QPoint corner = info->mapTo(&Panel(), QPoint(info->width() - 1, info->height() - 1));
    EXPECT_GT(corner.x(), 0);
    EXPECT_GT(corner.y(), 0);
    // The info box's bottom-right corner must lie left of the vertical bar and above the
    // horizontal bar.
    EXPECT_LT(corner.x(), bars[1]->mapTo(&Panel(), QPoint(0, 0)).x());
    EXPECT_LT(corner.y(), bars[0]->mapTo(&Panel(), QPoint(0, 0)).y());
    // The page keeps the least size the graph layout needs.
    EXPECT_GE(Panel().m_pCpuGraph->width(), 400 - 22);
    EXPECT_GE(Panel().m_pCpuGraph->height(), 80);
}

TEST_F(CPerformanceBoxTest, TheGraphFitsTheVisibleWidthAndEveryFactHasItsLabel) {
    Build();
    m_view->resize(700, 560);  // the panel of a window of the first start's width
    QApplication::processEvents();
    const int visible = Panel().viewport()->width();
    ASSERT_GE(visible, 420);
    // A page made wider for a long fact scrolls to it; the graph and title stay in view.
    const QRect graph = Panel().m_pCpuGraph->geometry();
    // The graph and the maximum label end inside the visible width, even when the page is wider.
    EXPECT_LE(graph.right(), visible - 1) << graph.right() << " of " << visible;
    EXPECT_LE(Panel().Control(CPerformanceBox::IDC_GRAPH_MAX)->geometry().right(), visible - 1);

    // A fact the machine does not tell is left out, not shown as a blank line.
    const InfoEntry& facts = Panel().m_pCpuInfo->m_entries[6];
    const QStringList values = CInfoBox::DrawnLines(facts.strValue);
    EXPECT_EQ(values.size(), CInfoBox::DrawnLines(facts.strLabel).size());
    for (const QString& value : values)
        EXPECT_NE(value.trimmed(), "") << facts.strLabel.toStdString();
}

TEST_F(CPerformanceBoxTest, InfoTextsNeverRunIntoEachOther) {
    Build();
    // Clicking the second row selects it and shows the Memory page.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {},
                      List().visualItemRect(List().item(1)).center());
    ASSERT_EQ(Text(CPerformanceBox::IDC_TITLE), "Memory");
    Panel().Sample();
    CInfoBox& memory = *Panel().m_pMemInfo;
    // A wider commit charge than sampled, to check that the longer text still fits its cell.
    memory.m_entries[2].strValue = "12.4/19.6 GB";  // a commit charge of many digits
    for (CInfoBox* box : {&memory, Panel().m_pCpuInfo}) {
        box->show();
        // Each grid cell ends before the next one in its row begins.
        for (const auto& [first, second] :
             {std::pair{0, 1}, std::pair{2, 3}, std::pair{3, 4}, std::pair{4, 5}}) {
            const QRect a = CellInk(*box, {first}, true, true);
            const QRect b = CellInk(*box, {second}, true, true);
            // Two cells are compared only when both draw ink and their ink overlaps vertically;
            // then the first must end left of where the second begins.
            if (!a.isEmpty() && !b.isEmpty() && a.top() < b.bottom() && b.top() < a.bottom()) {
                EXPECT_LT(a.right(), b.left()) << first << " " << second;
            }
        }
        // The multi-line cell: labels, then values, right of every grid cell beside it.
        const QRect labels = CellInk(*box, {6}, true, false);
        const QRect values = CellInk(*box, {6}, false, true);
        ASSERT_FALSE(labels.isEmpty());
        ASSERT_FALSE(values.isEmpty());
        EXPECT_LT(labels.right(), values.left());
        // Every grid cell whose ink shares rows with the multi-line labels must end left of them.
        for (int cell = 0; cell < CInfoBox::kMultiLineCell; ++cell) {
            const QRect ink = CellInk(*box, {cell}, true, true);
            if (!ink.isEmpty() && ink.top() < labels.bottom() && labels.top() < ink.bottom()) {
                EXPECT_LT(ink.right(), labels.left()) << cell;
            }
        }
        // Nothing is cut at the box's right edge.
        const QRect all = CellInk(*box, {0, 1, 2, 3, 4, 5, 6}, true, true);
        // All cells drawn together must stop short of the box's last pixel column.
        EXPECT_LT(all.right(), box->width() - 1);
    }
}

TEST(CPerformanceBoxAloneTest, TicksWithoutPagesDoNothing) {
    CKestrinApp app;
    // A panel with no view and no pages: a refresh tick leaves the CPU figure at zero, and no
    // panel menu is built.
    CPerformanceBox panel;
    PostRefreshTick(&panel);
    QApplication::processEvents();
    EXPECT_EQ(app.m_sysInfo.m_dCpuPercent, 0.0);
    EXPECT_FALSE(panel.CreatePanelMenu(true));
}

}  // namespace
}  // namespace kestrin
