/*
 * Drives the Performance tab through its context menus in a shown Qt window. A test right-clicks a
 * graph or the item list, picks a command, then checks the clipboard text, the CPU graph mode or
 * the summary window that replaces the main window. The fixture builds a CPerformanceView in a
 * plain widget. The helper queues the menu choice on a zero-delay timer before sending the
 * context-menu event, so the choice runs once the popup is open. One test checks PageFactsText
 * directly, without widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/CKestrinApp.h"
#include "performance/CInfoBox.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "performance/CSummaryWindow.h"
#include "performance/CWaveBox.h"
#include "performance/PageFactsText.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

// Right-clicks `target` at `pos` and picks the command from the menu that opens.
void ChooseFromContextMenu(QWidget* target, QPoint pos, unsigned id) {
    // Queued before the event is sent, the callback looks for the popup the right-click opened and
    // does nothing if there is none.
    QTimer::singleShot(0, [id] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            // A submenu entry is taken when the id is found anywhere under it; clicking it opens
            // the submenu, and the test waits up to 2 s for it to show before clicking the item.
            if (action->menu() && FindMenuAction(action->menu(), id)) {
                // Open the submenu, then choose in it.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                QMenu* sub = action->menu();
                EXPECT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000));
                QAction* item = FindMenuAction(sub, id);
                QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(item).center());
                return;
            }
            // Plain entries match by the command id held in their data.
            if (!action->menu() && action->data().toUInt() == id) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        // When no entry has the id, the menu is closed so it does not stay open over later tests.
        menu->close();
    });
    // The event carries the local position and its global counterpart, as a mouse-triggered
    // context menu needs.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
}

// The Performance tab in a window of its own, as the main window holds it.
class PerformanceMenusTest : public ::testing::Test {
protected:
    PerformanceMenusTest() {
        m_app.m_settings.updateInterval = 1.0f;
        m_window.resize(900, 600);
        m_view = new CPerformanceView(&m_window);
        m_view->resize(900, 600);
        m_view->InitView();
        m_window.show();
        // Lets pending show and layout events run before a test reads widgets or geometry.
        QApplication::processEvents();
    }
    CPerformanceBox& Panel() { return *m_view->Panel(); }
    CPItemList& List() { return *Panel().ItemList(); }
    // A right-click in the middle of the shown page's graph, and a choice in the menu
    // that opens; a submenu's entry is reached through its submenu.
    void ChooseOnGraph(unsigned id) {
        // The graph is the one stored for the selected item, which changes with the CPU graph
        // mode.
        CWaveBox* graph = List().GetItemData(List().GetSelectedItem())->pGraph;
        ChooseFromContextMenu(graph, graph->rect().center(), id);
    }

    CKestrinApp m_app;
    QWidget m_window;
    CPerformanceView* m_view;
};

TEST_F(PerformanceMenusTest, CopyPutsTheSelectedPagesFactsOnTheClipboard) {
    for (int item : {0, 1}) {
        List().SelectItem(item);
        // Clearing first keeps text from an earlier copy from passing the checks.
        QApplication::clipboard()->clear();
        ChooseOnGraph(cmd::kPerformanceCopy);
        const QString text = QApplication::clipboard()->text();
        const QString title = Panel().Control(CPerformanceBox::IDC_TITLE)->text();
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(text.startsWith(title + '\n')) << text.toStdString();
        EXPECT_TRUE(text.contains(Panel().Control(CPerformanceBox::IDC_SUBTITLE)->text().trimmed()))
            << text.toStdString() << "|"
            << Panel().Control(CPerformanceBox::IDC_SUBTITLE)->text().toStdString();
        // Every figure of the page's box, with its label.
        const CInfoBox& box = *List().GetItemData(item)->pInfo;
        // Only cells before kMultiLineCell are checked, each non-empty value as tab, value,
        // newline; the multi-line cell is covered by the PageFactsText test.
        for (int cell = 0; cell < CInfoBox::kMultiLineCell; ++cell) {
            const InfoEntry& entry = box.m_entries[cell];
            if (!entry.strValue.isEmpty()) {
                EXPECT_TRUE(text.contains('\t' + entry.strValue + '\n')) << cell;
            }
        }
    }
    // The item list's menu copies too.
    List().SelectItem(0);
    QApplication::clipboard()->clear();
    ChooseFromContextMenu(List().viewport(), QPoint(20, 20), cmd::kPerformanceTypeCopy);
    // Item 0 is the CPU page, so the list's copy starts with its title line.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("CPU\n"));
}

TEST(PageFactsText, PairsTheLinesOfTheMultiLineCellAndSkipsEmptyCells) {
    std::array<InfoEntry, 7> entries{};
    entries[0] = {"Utilization", "12%", {}, 0};
    entries[2] = {"Speed", "2.30 GHz", {}, 0};
    // Cell 6 holds labels and values as parallel lines; each label loses its colon and is paired
    // with the value on the same line, while empty cells 1, 3, 4 and 5 add nothing.
    entries[6] = {"Base speed:\nSockets:\nCores:", "2.30 GHz\n1\n2", {}, 0};
    EXPECT_EQ(PageFactsText("CPU", "Some processor", entries),
              "CPU\n\tSome processor\n\n\tUtilization\t12%\n\tSpeed\t2.30 GHz\n"
              "\tBase speed\t2.30 GHz\n\tSockets\t1\n\tCores\t2\n");
}

// One graph per node, each the mean of its processors; the choice is a third mode of
// the CPU page beside the overall and per-processor graphs.
TEST_F(PerformanceMenusTest, NumaNodesShowOneGraphPerNodeFromItsProcessors) {
    List().SelectItem(0);
    ChooseOnGraph(cmd::kNumaNodes);
    // Mode 2 makes the item's graph the NUMA graph and hides both other CPU graphs.
    EXPECT_EQ(m_app.m_settings.cpuGraphMode, 2);
    CWaveBox* numa = Panel().m_pNumaGraph;
    ASSERT_NE(numa, nullptr);
    EXPECT_EQ(List().GetItemData(0)->pGraph, numa);
    EXPECT_TRUE(numa->isVisible());
    EXPECT_FALSE(Panel().m_pCpuGraph->isVisible());
    EXPECT_FALSE(Panel().m_pCpuGridGraph->isVisible());
    const auto menu = Panel().CreatePanelMenu(true);
    EXPECT_TRUE(FindMenuAction(menu.get(), cmd::kNumaNodes)->isChecked());
    EXPECT_FALSE(FindMenuAction(menu.get(), cmd::kLogicalProcessors)->isChecked());

    // Three samples 120 ms apart fill the graphs with real values.
    for (int tick = 0; tick < 3; ++tick) {
        QTest::qWait(120);
        Panel().Sample();
    }
    // This machine's nodes, or one node of every processor.
    const int processors = static_cast<int>(Panel().m_pCpuGridGraph->m_pValues.size() / 61);
    const int nodes = static_cast<int>(numa->m_pValues.size() / 61);
    ASSERT_GE(nodes, 1);
    // With one node, its value must equal the mean over all processors, within 1e-5.
    if (nodes == 1) {
        double mean = 0;
        for (int cpu = 0; cpu < processors; ++cpu)
            mean += Panel().m_pCpuGridGraph->m_pValues[cpu * 61 + 60];
        EXPECT_NEAR(numa->m_pValues[60], mean / processors, 1e-5);
    }

    // Going back to overall utilization restores the CPU graph and hides the NUMA one.
    ChooseOnGraph(cmd::kOverallUtilization);
    EXPECT_EQ(List().GetItemData(0)->pGraph, Panel().m_pCpuGraph);
    EXPECT_FALSE(numa->isVisible());
}

TEST_F(PerformanceMenusTest, GraphSummaryShowsTheGraphAloneUntilEscape) {
    List().SelectItem(1);
    CWaveBox* graph = List().GetItemData(1)->pGraph;
    // The parent and geometry are kept to check that they come back after the summary closes.
    const QRect place = graph->geometry();
    QWidget* home = graph->parentWidget();

    ChooseOnGraph(cmd::kGraphSummaryView);
    CSummaryWindow* summary = Panel().Summary();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(summary->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(graph->window(), summary);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_FALSE(m_window.isVisible()) << "the summary stands in for the window";

    // Escape closes the summary; Summary() becomes null later, so the test waits up to 2 s, then
    // the graph must be back in its place and the main window shown.
    QTest::keyClick(summary, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panel().Summary() == nullptr; }, 2000));
    EXPECT_EQ(graph->parentWidget(), home);
    EXPECT_EQ(graph->geometry(), place);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(PerformanceMenusTest, SummaryViewShowsTheItemListUntilADoubleClick) {
    QWidget* home = List().parentWidget();
    const QRect place = List().geometry();
    ChooseFromContextMenu(List().viewport(), QPoint(20, 20), cmd::kSummaryView);
    CSummaryWindow* summary = Panel().Summary();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(List().window(), summary);
    EXPECT_FALSE(m_window.isVisible());

    // A double-click on the list ends this summary and puts the list back in its parent at its old
    // geometry.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panel().Summary() == nullptr; }, 2000));
    EXPECT_EQ(List().parentWidget(), home);
    EXPECT_EQ(List().geometry(), place);
    EXPECT_TRUE(m_window.isVisible());
}

}  // namespace
}  // namespace kestrin
