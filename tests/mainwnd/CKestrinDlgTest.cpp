/*
 * Builds a real CKestrinDlg against a settings record loaded from a fresh temporary directory,
 * then checks what the window shows, which views each refresh reaches and what it writes back on
 * close. Every test sets fields of the shared SettingsRecord before it constructs the dialog, so
 * the window starts from those values. Settle gives the event loop 50 ms to finish showing, layout
 * and queued signals before any check. Tests that need the performance panel first wait for
 * m_bPerfReady to reach 1. The cases cover the compact and full views, the refresh timer, the
 * first paint, the minimum size and saving on close.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>

#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "mainwnd/CTaskList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "processes/CProcessesView.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CVelBtn.h"
#include "ui/CoolListModel.h"

namespace kestrin {
namespace {

// Calls back at the first paint of the widget it watches.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::function<void()> painted) : m_painted(std::move(painted)) {}
    // Returns false so the paint still reaches the watched widget. The callback runs at the first
    // Paint event and is then cleared, so later paints call nothing.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_painted) {
            m_painted();
            m_painted = nullptr;
        }
        return false;
    }

private:
    std::function<void()> m_painted;
};

class CKestrinDlgTest : public ::testing::Test {
protected:
    // The settings path points into this test's own empty temporary directory, so no test sees a
    // file another test left behind.
    CKestrinDlgTest() {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
    }
    SettingsRecord& Settings() { return m_app.m_settings; }
    // Fifty milliseconds of event processing lets show, resize and signal deliveries settle before
    // the checks read the widgets.
    static void Settle() { QTest::qWait(50); }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
};

TEST_F(CKestrinDlgTest, FirstStartOpensCompactAtTheDefaultRectangle) {
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    // The stored rectangle is the window's own area; this platform keeps the
    // frame around it on the screen.
    EXPECT_EQ(dlg.geometry().size(), QSize(690, 590));
    // The frame, not the client area, sits at the origin, so the default rectangle is measured
    // inside the frame.
    EXPECT_EQ(dlg.frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_TRUE(dlg.TabCtrl()->isHidden());
    EXPECT_FALSE(dlg.TaskList()->isHidden());
    EXPECT_TRUE(dlg.menuBar()->isHidden());
    EXPECT_EQ(dlg.ToggleButton()->text(), "More Details");
    // In the compact view the toggle button belongs to the central widget; in the full view it
    // moves into the selected tab's view, as the next test checks.
    EXPECT_EQ(dlg.ToggleButton()->parentWidget(), dlg.centralWidget());
    EXPECT_EQ(m_app.m_pCurrentView, dlg.View(CKestrinDlg::kProcessesTab));
    EXPECT_EQ(Settings().fullDetails, 0);
}

TEST_F(CKestrinDlgTest, ToggleRestoresTheSelectedTabWithItsMenuBar) {
    // This is set before construction because the window reads the stored tab when it is built.
    Settings().selectedTab = CKestrinDlg::kPerformanceTab;
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    ASSERT_TRUE(dlg.TabCtrl()->isHidden());

    // Clicking the toggle switches to the full view: the tab control appears, the compact task
    // list hides, the menu bar shows and fullDetails becomes 1.
    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(dlg.TabCtrl()->isHidden());
    EXPECT_TRUE(dlg.TaskList()->isHidden());
    EXPECT_FALSE(dlg.menuBar()->isHidden());
    EXPECT_TRUE(dlg.PerformanceView()->isVisible());
    EXPECT_EQ(dlg.ToggleButton()->text(), "Fewer Details");
    EXPECT_EQ(dlg.ToggleButton()->parentWidget(), dlg.PerformanceView());
    EXPECT_EQ(Settings().fullDetails, 1);

    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(dlg.TabCtrl()->isHidden());
    EXPECT_EQ(Settings().fullDetails, 0);
}

TEST_F(CKestrinDlgTest, StoredDetailsTabIsShownAndRefreshedAtOnce) {
    Settings().selectedTab = CKestrinDlg::kDetailsTab;
    Settings().fullDetails = 1;
    CKestrinDlg dlg;
    // The spy is attached before show, so a refresh made while the window first shows is counted.
    QSignalSpy refreshed(dlg.DetailsView(), &CTabView::refreshed);
    dlg.show();
    Settle();
    EXPECT_TRUE(dlg.DetailsView()->isVisible());
    EXPECT_FALSE(dlg.View(CKestrinDlg::kProcessesTab)->isVisible());
    EXPECT_EQ(dlg.TabCtrl()->GetCurSel(), CKestrinDlg::kDetailsTab);
    // Exactly one refresh: the stored tab is refreshed once at start, not once per event of
    // showing.
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(CKestrinDlgTest, EachTickFeedsThePanelAndOnlyTheSelectedTabsView) {
    Settings().fullDetails = 1;
    Settings().updateInterval = -1.0f;  // paused: only the test's ticks count
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_app.m_bPerfReady.load() == 1; },
                                5000));  // set on the first paint
    // The spies are made only after the first paint, so no tick from before that moment is
    // counted.
    QSignalSpy panel(dlg.PerformanceView()->Panel(), &CPerformanceBox::refreshed);
    std::vector<std::unique_ptr<QSignalSpy>> views;
    for (int t = 0; t < CKestrinDlg::kTabCount; ++t) {
        views.push_back(std::make_unique<QSignalSpy>(dlg.View(t), &CTabView::refreshed));
    }
    // Each tab is selected and the tab-change handler run, and only then are the spies cleared, so
    // any refresh the change itself brings is not counted against the tick.
    for (int tab = 0; tab < CKestrinDlg::kTabCount; ++tab) {
        dlg.TabCtrl()->SetCurSel(tab);
        dlg.OnTabChange();
        Settle();
        for (auto& spy : views)
            spy->clear();
        panel.clear();

        dlg.OnTimer();
        Settle();
        EXPECT_EQ(panel.count(), 1) << tab;
        // Only the Processes, Users and Details views are refreshed by a tick. On the Performance
        // tab, for example, the panel counts 1 and every view counts 0.
        const bool fed = tab == CKestrinDlg::kProcessesTab || tab == CKestrinDlg::kUsersTab ||
                         tab == CKestrinDlg::kDetailsTab;
        for (int t = 0; t < CKestrinDlg::kTabCount; ++t) {
            EXPECT_EQ(views[t]->count(), fed && t == tab ? 1 : 0) << "tab " << tab << " view " << t;
        }
    }
    // The compact list shows no tab: the panel keeps its history, no list works.
    dlg.TabCtrl()->SetCurSel(CKestrinDlg::kProcessesTab);
    // Back to Processes first, then the toggle to the compact view, so the tick below runs with no
    // tab shown.
    dlg.OnTabChange();
    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Settings().fullDetails, 0);
    for (auto& spy : views)
        spy->clear();
    panel.clear();
    dlg.OnTimer();
    Settle();
    EXPECT_EQ(panel.count(), 1);
    for (int t = 0; t < CKestrinDlg::kTabCount; ++t)
        EXPECT_EQ(views[t]->count(), 0) << "view " << t;
}

// The period is the stored interval in seconds times 1000: 0.5 gives 500 ms and 4.0 gives 4000 ms.
// A negative interval leaves the timer stopped. No show is needed, since the constructor sets the
// timer up.
TEST_F(CKestrinDlgTest, TimerFollowsTheStoredInterval) {
    struct Case {
        float interval;
        bool active;
        int period;
    } cases[] = {{0.5f, true, 500}, {1.0f, true, 1000}, {4.0f, true, 4000}, {-1.0f, false, 0}};
    for (const Case& c : cases) {
        Settings().updateInterval = c.interval;
        CKestrinDlg dlg;
        EXPECT_EQ(dlg.RefreshTimer().isActive(), c.active) << c.interval;
        if (c.active) {
            EXPECT_EQ(dlg.RefreshTimer().interval(), c.period);
        }
    }
}

TEST_F(CKestrinDlgTest, PausedWindowNeitherAgesNorRefreshes) {
    Settings().updateInterval = -1.0f;
    Settings().fullDetails = 1;
    CKestrinDlg dlg;
    QSignalSpy refreshed(dlg.View(CKestrinDlg::kProcessesTab), &CTabView::refreshed);
    dlg.show();
    // 1200 ms is longer than a normal period of 1000 ms, so a running clock would have ticked at
    // least once.
    QTest::qWait(1200);
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(m_app.m_uptime.seconds, 0.0f);
    EXPECT_EQ(m_app.m_uptime.minutes, 0);
}

TEST_F(CKestrinDlgTest, ClickingThePerformanceTabTakesNoSample) {
    Settings().updateInterval = -1.0f;  // no tick but the ones the test makes
    Settings().fullDetails = 1;
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_app.m_bPerfReady.load() == 1; }, 5000));
    CPerformanceBox* panel = dlg.PerformanceView()->Panel();
    QSignalSpy sampled(panel, &CPerformanceBox::refreshed);
    // The real tab bar inside the tab control is clicked, so the same path a user takes is tested.
    auto* bar = dlg.TabCtrl()->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    const auto click = [bar](int tab) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        Settle();
    };
    // Two round trips and a last click on Performance: no click may add a sample, because only
    // timer ticks feed the graph history.
    for (int round = 0; round < 2; ++round) {
        click(CKestrinDlg::kPerformanceTab);
        ASSERT_TRUE(dlg.PerformanceView()->isVisible());
        click(CKestrinDlg::kProcessesTab);
    }
    click(CKestrinDlg::kPerformanceTab);
    EXPECT_EQ(sampled.count(), 0);  // the history holds ticks only

    dlg.OnTimer();
    Settle();
    EXPECT_EQ(sampled.count(), 1);
}

// With the Processes tab in front, the window's first paint of the list already
// has the processes' rows: no empty list is drawn and then filled.
TEST_F(CKestrinDlgTest, TheFirstPaintOfTheProcessesListHasItsRows) {
    Settings().selectedTab = CKestrinDlg::kProcessesTab;
    Settings().fullDetails = 1;
    CKestrinDlg dlg;
    CCoolListCtrl* list = dlg.ProcessesView()->List();
    // -1 stands for no paint yet; the watcher replaces it with the row count at the viewport's
    // first paint.
    int rowsAtFirstPaint = -1;
    FirstPaintWatcher watcher([&] { rowsAtFirstPaint = list->Model()->Count(); });
    // The filter goes on the viewport, because that is the widget the list's rows are painted on.
    list->viewport()->installEventFilter(&watcher);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsAtFirstPaint >= 0; }, 5000));
    // The group headers and at least this test's own process.
    EXPECT_GT(rowsAtFirstPaint, 3);
}

TEST_F(CKestrinDlgTest, MinimiseAndRestoreDoNotRepeatTheFirstPaint) {
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_app.m_bPerfReady.load() == 1; }, 5000));
    // The flag is reset after the first paint so the test can see whether minimising and restoring
    // set it again.
    m_app.m_bPerfReady = 0;
    dlg.showMinimized();
    Settle();
    dlg.showNormal();
    dlg.update();
    Settle();
    EXPECT_EQ(m_app.m_bPerfReady.load(), 0);
}

TEST_F(CKestrinDlgTest, CloseWhileMaximisedKeepsTheRestoredRectangle) {
    Settings().windowRect = {40, 30, 740, 530};
    Settings().fullDetails = 1;
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    dlg.showMaximized();
    Settle();
    // m_nWindowState is 1 while the window is maximised. Closing in that state must still save the
    // rectangle from before maximising.
    ASSERT_EQ(m_app.m_nWindowState, 1);
    dlg.close();

    QFile file(m_app.m_strSettingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file has exactly the size of one settings record.
    ASSERT_EQ(file.size(), static_cast<qint64>(kSettingsFileSize));
    SettingsRecord saved;
    LoadSettingsRecord(m_app.m_strSettingsPath, saved);
    EXPECT_EQ(saved.windowRect, (WindowRect{40, 30, 740, 530}));
    EXPECT_EQ(saved.fullDetails, 1);
}

TEST_F(CKestrinDlgTest, DiskCounterAndTotalMemoryArriveFromTheWorker) {
    // Total memory is cleared before the window exists, so a non-zero value afterwards can only
    // have been written by the worker the window starts.
    m_app.m_sysInfo.m_ullTotalPhys = 0;
    CKestrinDlg dlg;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.DiskCounter().status != -1; }, 5000));
    EXPECT_GT(m_app.m_sysInfo.m_ullTotalPhys, 0u);
}

// The full view cannot be made smaller than a size at which every tab keeps its lists
// and buttons inside the window; the compact view keeps its own freedom.
TEST_F(CKestrinDlgTest, TheFullViewHasAMinimumSizeAtWhichEveryTabIsUsable) {
    Settings().fullDetails = 1;
    CKestrinDlg dlg;
    dlg.show();
    Settle();
    // 200 by 150 is below the minimum, so the window must stay at or above kMinimumFullWidth and
    // kMinimumFullHeight.
    dlg.resize(200, 150);
    Settle();
    EXPECT_GE(dlg.width(), CKestrinDlg::kMinimumFullWidth);
    EXPECT_GE(dlg.height(), CKestrinDlg::kMinimumFullHeight);
    EXPECT_LT(dlg.width(), 690) << "the minimum is below the default size";
    for (int tab = 0; tab < CKestrinDlg::kTabCount; ++tab) {
        SCOPED_TRACE(tab);
        dlg.TabCtrl()->SelectAsUser(tab);
        Settle();
        QWidget* view = dlg.View(tab);
        ASSERT_TRUE(view->isVisible());
        const QRect window = dlg.rect();
        int lists = 0;
        for (QWidget* child : view->findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const bool button = qobject_cast<QAbstractButton*>(child) != nullptr;
            // QHeaderView is itself an item view, so headers are left out and only real lists are
            // counted.
            const bool list = qobject_cast<QAbstractItemView*>(child) != nullptr &&
                              qobject_cast<QHeaderView*>(child) == nullptr;
            if (!button && !list)
                continue;
            // mapTo gives the child's top-left corner in the window's own coordinates, so it can
            // be compared with dlg.rect().
            const QRect at(child->mapTo(&dlg, QPoint(0, 0)), child->size());
            // Each side is shrunk by 2 px, so a border that overlaps the window edge by up to 2 px
            // still passes.
            EXPECT_TRUE(window.contains(at.adjusted(2, 2, -2, -2)))
                << child->metaObject()->className() << " at " << at.x() << "," << at.y() << " "
                << at.width() << "x" << at.height();
            if (list) {
                ++lists;
                EXPECT_GE(at.height(), 100) << "a list shows a few rows";
            }
        }
        // The Performance tab is allowed to have no list. Every other tab must show at least one.
        if (tab != CKestrinDlg::kPerformanceTab)
            EXPECT_GE(lists, 1);
    }
    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(dlg.TabCtrl()->isHidden());
    // Once the view is compact, the full view's minimum width no longer holds.
    EXPECT_LT(dlg.minimumWidth(), CKestrinDlg::kMinimumFullWidth) << "compact is not held";
}

}  // namespace
}  // namespace kestrin
