#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "XvfbServer.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "performance/CWaveBox.h"
#include "performance/PerformanceItem.h"
#include "processes/CProcessesView.h"
#include "procinfo/ProcessRecord.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

// A helper program with one resizable window, run as an ordinary user; it ends when
// the test does.
class WindowProgram {
public:
    explicit WindowProgram(const QString& title) {
        m_process.start(PROCESSES_HELPER, {"--nobody", "window", title, "resizable"});
        m_process.waitForStarted(5000);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_bReady = m_process.readLine().trimmed() == "ready";
    }
    ~WindowProgram() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    bool IsReady() const { return m_bReady; }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }

private:
    QProcess m_process;
    bool m_bReady = false;
};

// The full window of the program, its menus used with the mouse and keys as a user
// does. The windows its lists show are those of a private X server, where the test
// makes windows of its own process.
class MenuOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (m_xvfb.IsRunning()) {
            m_savedDisplay = qgetenv("DISPLAY");
            qputenv("DISPLAY", m_xvfb.Display().toLocal8Bit());
        }
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_settings.fullDetails = 1;
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    }
    void TearDown() override {
        m_dlg.reset();
        if (m_xvfb.IsRunning())
            qputenv("DISPLAY", m_savedDisplay);
    }

    void Open() {
        m_dlg = std::make_unique<CKestrinDlg>();
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    }
    // After an Exit: a new start of the program on the file it left.
    void Restart() {
        m_dlg.reset();
        m_app.m_settings = {};
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        Open();
    }
    // The actions that lead to `item`, from the menu bar's title down, and the item.
    static bool PathTo(const QWidget* menu, QAction* item, QList<QAction*>& path) {
        for (QAction* action : menu->actions()) {
            if (action == item) {
                path.append(action);
                return true;
            }
            if (action->menu() && PathTo(action->menu(), item, path)) {
                path.prepend(action);
                return true;
            }
        }
        return false;
    }
    // Clicks on the popup's title in the menu bar, on each submenu on the way, then
    // on the item.
    void Click(unsigned id) {
        QMenuBar* bar = m_dlg->menuBar();
        QAction* item = FindMenuAction(bar, id);
        ASSERT_NE(item, nullptr) << id;
        QList<QAction*> path;
        ASSERT_TRUE(PathTo(bar, item, path)) << id;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(path.front()).center());
        for (int i = 1; i < path.size(); ++i) {
            QMenu* popup = path[i - 1]->menu();
            ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 2000)) << id;
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(path[i]).center());
        }
        QCoreApplication::processEvents();
        // The window system gives the window back its focus when the menu closes; the
        // test platform leaves that to the test.
        if (m_dlg->isVisible()) {
            m_dlg->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        }
    }
    // The item's check mark as the menu shows it when it opens.
    bool Checked(unsigned id) {
        m_dlg->UpdateMenuMarks();
        QAction* item = FindMenuAction(m_dlg->menuBar(), id);
        return item->isCheckable() && item->isChecked();
    }
    void WaitForProcesses() {
        CProcessesView* view = m_dlg->ProcessesView();
        ASSERT_TRUE(
            QTest::qWaitFor([view] { return view->IsReady() && !view->PassPending(); }, 30000));
    }
    CoolListModel& Rows() const { return *m_dlg->ProcessesView()->List()->Model(); }
    int GroupHeaders() const {
        int headers = 0;
        for (int row = 0; row < Rows().Count(); ++row)
            headers += Rows().Data(row) && !Rows().Data(row)->record;
        return headers;
    }
    // The rows of a process in a state: its own row, or its window rows.
    int RowsOf(std::uint32_t pid, std::uint8_t state) const {
        int rows = 0;
        for (int row = 0; row < Rows().Count(); ++row) {
            const RowData* data = Rows().Data(row);
            rows += data && data->record && data->record->pid == pid && data->state == state;
        }
        return rows;
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CKestrinDlg> m_dlg;
};

TEST_F(MenuOptionsTest, ExitRunsTheCloseStepsAndSavesTheSettings) {
    Open();
    QSignalSpy closed(m_dlg.get(), &CKestrinDlg::closed);
    Click(cmd::kSpeedLow);
    m_dlg->TabCtrl()->SelectAsUser(CKestrinDlg::kDetailsTab);
    m_dlg->resize(777, 555);
    QCoreApplication::processEvents();
    ASSERT_FALSE(QFile::exists(m_app.m_strSettingsPath));

    Click(cmd::kExit);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(m_dlg->isVisible());
    SettingsRecord saved;
    ASSERT_EQ(ReadSettingsFile(m_app.m_strSettingsPath, saved), SettingsRead::kRead);
    EXPECT_EQ(saved.updateInterval, 4.0f);
    EXPECT_EQ(saved.selectedTab, CKestrinDlg::kDetailsTab);
    EXPECT_EQ(saved.windowRect.Width(), 777);
    EXPECT_EQ(saved.windowRect.Height(), 555);
}

TEST_F(MenuOptionsTest, RefreshNowAndF5RefreshTheSelectedTabAtOnceWhilePaused) {
    Open();
    Click(cmd::kSpeedPaused);
    ASSERT_FALSE(m_dlg->RefreshTimer().isActive());
    // A slow start may have seen a tick before the pause.
    const float ticked = m_app.m_uptime.seconds;
    struct Case {
        int tab;
        CTabView* view;
    } cases[] = {{CKestrinDlg::kDetailsTab, m_dlg->DetailsView()},
                 {CKestrinDlg::kProcessesTab, m_dlg->ProcessesView()}};
    for (const Case& c : cases) {
        m_dlg->TabCtrl()->SelectAsUser(c.tab);
        QTest::qWait(100);  // the tick a tab change may bring has come
        QSignalSpy refreshed(c.view, &CTabView::refreshed);
        QTest::keyClick(m_dlg.get(), Qt::Key_F5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.count() == 1; }, 1000)) << c.tab;
        Click(cmd::kRefreshNow);
        EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.count() == 2; }, 1000)) << c.tab;
    }
    // Refreshing by hand is not a tick of the clock.
    EXPECT_EQ(m_app.m_uptime.seconds, ticked);
    EXPECT_FALSE(m_dlg->RefreshTimer().isActive());
}

// F5 on the Performance tab refreshes its texts and lists, and gives the graphs no
// sample: thirty presses move no graph by a slot.
TEST_F(MenuOptionsTest, RefreshNowOnThePerformanceTabMovesNoGraph) {
    Open();
    m_dlg->TabCtrl()->SelectAsUser(CKestrinDlg::kPerformanceTab);
    CPerformanceBox* panel = m_dlg->PerformanceView()->Panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_app.m_bPerfReady.load() != 0; }, 10000));
    // Two ticks of the clock give the graphs samples to move, then the clock stops.
    QSignalSpy ticks(panel, &CPerformanceBox::refreshed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 10000));
    Click(cmd::kSpeedPaused);
    QTest::qWait(100);
    CPItemList* list = panel->ItemList();
    const auto graphs = [&] {
        std::vector<std::vector<float>> all;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (const PerformanceItem* record = list->GetItemData(row); record && record->pGraph)
                all.push_back(record->pGraph->m_pValues);
        }
        return all;
    };
    const auto before = graphs();
    ASSERT_GE(before.size(), 2u);
    list->SetItemText(1, 1, QString());  // the memory row's summary, to see it refilled
    const int seen = ticks.count();
    for (int press = 0; press < 30; ++press)
        QTest::keyClick(m_dlg.get(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() == seen + 30; }, 5000));
    EXPECT_EQ(graphs(), before);
    EXPECT_TRUE(list->GetItemText(1, 1).contains("GB")) << "the texts were refreshed";
}

TEST_F(MenuOptionsTest, GroupByTypeAndHideWhenMinimizedSurviveARestart) {
    Open();
    WaitForProcesses();
    EXPECT_TRUE(Checked(cmd::kGroupByType));
    EXPECT_FALSE(Checked(cmd::kHideWhenMinimized));
    EXPECT_EQ(GroupHeaders(), 3);

    Click(cmd::kGroupByType);
    EXPECT_FALSE(Checked(cmd::kGroupByType));
    EXPECT_EQ(GroupHeaders(), 0);
    Click(cmd::kHideWhenMinimized);
    EXPECT_TRUE(Checked(cmd::kHideWhenMinimized));
    Click(cmd::kExit);

    Restart();
    EXPECT_FALSE(Checked(cmd::kGroupByType));
    EXPECT_TRUE(Checked(cmd::kHideWhenMinimized));
    WaitForProcesses();
    EXPECT_EQ(GroupHeaders(), 0) << "the list is built flat";
    // One list in name order, without regard to case, whatever group a row would be in.
    for (int row = 1; row < Rows().Count(); ++row) {
        EXPECT_LE(
            QString::compare(Rows().Text(row - 1, 0), Rows().Text(row, 0), Qt::CaseInsensitive), 0)
            << row << ": " << Rows().Text(row - 1, 0).toStdString() << " before "
            << Rows().Text(row, 0).toStdString();
    }

    Click(cmd::kGroupByType);
    EXPECT_EQ(GroupHeaders(), 3);
    EXPECT_TRUE(Checked(cmd::kGroupByType));
    Click(cmd::kExit);
    Restart();
    EXPECT_TRUE(Checked(cmd::kGroupByType));
    EXPECT_TRUE(Checked(cmd::kHideWhenMinimized));
}

TEST_F(MenuOptionsTest, ExpandAllOpensEveryAppAndCollapseAllClosesThem) {
    if (!m_xvfb.IsRunning())
        GTEST_SKIP() << "Xvfb is not available";
    // Two programs of an ordinary user, each with a window: two apps.
    WindowProgram first("First editor");
    WindowProgram second("Second editor");
    ASSERT_TRUE(first.IsReady());
    ASSERT_TRUE(second.IsReady());
    Open();
    WaitForProcesses();
    QTimerEvent tick(0);  // windows are counted at a refresh
    QCoreApplication::sendEvent(m_dlg->ProcessesView(), &tick);
    const std::uint32_t pids[] = {first.Pid(), second.Pid()};
    for (std::uint32_t pid : pids)
        ASSERT_EQ(RowsOf(pid, RS_COLLAPSED), 1) << pid;

    Click(cmd::kExpandAll);
    for (std::uint32_t pid : pids) {
        EXPECT_EQ(RowsOf(pid, RS_EXPANDED), 1) << pid;
        EXPECT_EQ(RowsOf(pid, RS_CHILD), 1) << pid;
    }
    Click(cmd::kExpandAll);
    EXPECT_EQ(RowsOf(first.Pid(), RS_CHILD), 1) << "an open row is not opened twice";
    Click(cmd::kCollapseAll);
    for (std::uint32_t pid : pids) {
        EXPECT_EQ(RowsOf(pid, RS_COLLAPSED), 1) << pid;
        EXPECT_EQ(RowsOf(pid, RS_CHILD), 0) << pid;
    }
}

}  // namespace
}  // namespace kestrin
