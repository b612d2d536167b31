#include <gtest/gtest.h>

#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "XvfbServer.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "processes/CCoolListCtrl.h"
#include "processes/CCoolheaderCtrl.h"
#include "processes/CProcessesView.h"
#include "processes/ProcessRowCompare.h"
#include "procinfo/ProcessRecord.h"
#include "settings/SettingsFile.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

// A program of the helper, ended when the test ends (its standard input closes).
class Helper {
public:
    explicit Helper(const QStringList& arguments) {
        m_process.start(PROCESSES_HELPER, arguments);
        m_process.waitForStarted(5000);
        m_firstLine = ReadLine();
    }
    ~Helper() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }
    const QString& FirstLine() const { return m_firstLine; }
    QString Tell(const QByteArray& line) {
        m_process.write(line + "\n");
        return ReadLine();
    }
    void Kill() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QString ReadLine() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    QProcess m_process;
    QString m_firstLine;
};

// The Processes view on a window-manager-less X server, fed by a real Details view.
class CProcessesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb.Display().toLocal8Bit());
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        m_app.m_settings.processColumns[kColType].width = 123;
    }
    void TearDown() override {
        m_view.reset();
        m_details.reset();
        if (m_xvfb.IsRunning())
            qputenv("DISPLAY", m_savedDisplay);
    }

    void StartViews() {
        m_details = std::make_unique<CDetailsView>();
        m_view = std::make_unique<CProcessesView>();
        m_details->SetProcessesTarget(m_view.get());
        m_view->SetProcessTable(m_details->Table());
        m_view->resize(1100, 700);
        m_details->InitView();
        m_view->InitView();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return m_details->IsScanDone() && m_view->IsReady() && !m_view->PassPending();
            },
            30000));
    }
    // One refresh tick, handled at once, so no other event moves rows before it.
    void Tick() {
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(m_view.get(), &tick);
    }
    CoolListModel& Model() const { return *m_view->List()->Model(); }
    // The process row of a PID, -1 when there is none.
    int RowOf(std::uint32_t pid) const {
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (data && data->record && data->record->pid == pid && data->state != RS_CHILD) {
                return row;
            }
        }
        return -1;
    }
    int RowsOf(std::uint32_t pid) const {
        int rows = 0;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            rows += data && data->record && data->record->pid == pid;
        }
        return rows;
    }
    bool WaitForRow(std::uint32_t pid) {
        return QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000);
    }
    void Toggle(int row) {
        m_view->List()->selectionModel()->select(
            Model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        PostKestrinEvent(m_view.get(), UM_TOGGLE_EXPAND, static_cast<quintptr>(row));
        QCoreApplication::processEvents();
    }
    // Only rows on screen are sampled.
    void ScrollTo(std::uint32_t pid) {
        m_view->List()->scrollTo(Model().index(std::max(0, RowOf(pid)), 0));
    }
    // The newest processes first, so the helpers' rows are on screen.
    void SortByPidDescending() {
        m_view->OnHeaderClick(kColPid);
        m_view->OnHeaderClick(kColPid);
    }
    // The figure of a cell like "3.98 MB/s", after ticks a second and a half apart.
    double SteadyFigure(std::uint32_t pid, int column) {
        double value = 0;
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(1500);
            ScrollTo(pid);
            Tick();
            const int row = RowOf(pid);
            if (row < 0)
                return -1;
            value = Model().Text(row, column).section(' ', 0, 0).toDouble();
        }
        return value;
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CDetailsView> m_details;
    std::unique_ptr<CProcessesView> m_view;
};

TEST_F(CProcessesViewTest, AppsAndBackgroundProcessesFollowTheirWindows) {
    Helper resizable({"--nobody", "window", "Resizable test", "resizable"});
    Helper fixed({"--nobody", "window", "Fixed test", "fixed"});
    ASSERT_EQ(resizable.FirstLine(), "ready");
    ASSERT_EQ(fixed.FirstLine(), "ready");
    StartViews();
    ASSERT_GE(RowOf(resizable.Pid()), 0);
    ASSERT_GE(RowOf(fixed.Pid()), 0);
    EXPECT_EQ(RowOf(0), -1) << "the idle process is never listed";

    Tick();
    int app = RowOf(resizable.Pid());
    EXPECT_EQ(Model().Data(app)->group, PT_APP);
    EXPECT_EQ(Model().Data(app)->state, RS_COLLAPSED);
    EXPECT_EQ(Model().Text(app, kColType), "App");
    const int background = RowOf(fixed.Pid());
    EXPECT_EQ(Model().Data(background)->group, PT_BACKGROUND);
    EXPECT_EQ(Model().Data(background)->state, RS_LEAF) << "a background row without windows";
    EXPECT_EQ(Model().Text(background, kColType), "Background process");

    Toggle(app);
    app = RowOf(resizable.Pid());
    ASSERT_EQ(Model().Data(app)->state, RS_EXPANDED);
    ASSERT_EQ(RowsOf(resizable.Pid()), 2) << "one row per window";
    EXPECT_EQ(Model().Data(app + 1)->state, RS_CHILD);
    EXPECT_EQ(Model().Text(app + 1, kColName), "Resizable test");

    ASSERT_EQ(resizable.Tell("hide"), "done");
    Tick();
    app = RowOf(resizable.Pid());
    EXPECT_EQ(Model().Data(app)->group, PT_BACKGROUND);
    EXPECT_EQ(Model().Data(app)->record->processType, PT_BACKGROUND);
    EXPECT_EQ(Model().Text(app, kColType), "Background Process");
    EXPECT_EQ(Model().Data(app)->state, RS_COLLAPSED) << "one hidden window keeps the expander";
    EXPECT_EQ(RowsOf(resizable.Pid()), 1) << "its window rows went with the move";
    EXPECT_GT(app, RowOf(fixed.Pid()) - 2) << "it now sorts among the background processes";

    ASSERT_EQ(resizable.Tell("show"), "done");
    Tick();
    app = RowOf(resizable.Pid());
    EXPECT_EQ(Model().Data(app)->group, PT_APP);
    EXPECT_EQ(Model().Text(app, kColType), "App");
}

TEST_F(CProcessesViewTest, HeaderClicksKeepGroupHeadersAboveTheirGroups) {
    StartViews();
    const auto headers = [this] {
        std::vector<int> rows;
        for (int row = 0; row < Model().Count(); ++row) {
            if (!Model().Data(row)->record)
                rows.push_back(row);
        }
        return rows;
    };
    // Each header directly precedes the rows of its group.
    const auto checkGrouping = [this] {
        int group = -1;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (!data->record) {
                group = data->group;
                continue;
            }
            ASSERT_NE(group, -1) << "a process above every header";
            ASSERT_EQ(std::abs(int{data->group} - group), 1) << "row " << row;
        }
    };
    ASSERT_EQ(headers().size(), 3u);
    EXPECT_EQ(Model().Text(headers()[0], 0), QString("Apps (%1)").arg(m_view->m_nAppCount));
    checkGrouping();

    m_view->OnHeaderClick(kColPid);
    EXPECT_TRUE(headers().empty());
    EXPECT_LT(Model().Data(0)->record->pid, Model().Data(1)->record->pid);
    m_view->OnHeaderClick(kColPid);
    EXPECT_GT(Model().Data(0)->record->pid, Model().Data(1)->record->pid);

    m_view->OnHeaderClick(kColName);
    EXPECT_EQ(headers().size(), 3u);
    EXPECT_EQ(m_view->m_bSortDescending, 0);
    checkGrouping();
    m_view->OnHeaderClick(kColName);
    EXPECT_EQ(m_view->m_bSortDescending, 1);
    EXPECT_TRUE(Model().Text(0, 0).startsWith("Windows processes"));
    checkGrouping();
    m_view->OnHeaderClick(kColName);
    EXPECT_TRUE(Model().Text(0, 0).startsWith("Apps"));
    checkGrouping();
}

TEST_F(CProcessesViewTest, AnEndedProcessLeavesWithAllItsRowsAndOneCount) {
    StartViews();
    Tick();
    const int apps = m_view->m_nAppCount;
    auto window = std::make_unique<Helper>(QStringList{"--nobody", "window", "Short", "resizable"});
    ASSERT_TRUE(WaitForRow(window->Pid()));
    EXPECT_EQ(m_view->m_nAppCount, apps + 1);
    const int row = RowOf(window->Pid());
    EXPECT_EQ(Model().Text(row, kColCpu), "0.00%");
    EXPECT_EQ(Model().Text(row, kColDisk), "0.00 MB/s");
    EXPECT_EQ(Model().Text(row, kColNetwork), "0.00 KB/s");
    EXPECT_TRUE(Model().Text(row, kColMemory).endsWith(" KB"));
    Tick();
    Toggle(RowOf(window->Pid()));
    ASSERT_EQ(RowsOf(window->Pid()), 2);

    const std::uint32_t pid = window->Pid();
    window->Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsOf(pid) == 0; }, 10000));
    EXPECT_EQ(m_view->m_nAppCount, apps);
}

TEST_F(CProcessesViewTest, DiskShowsTheBytesAProcessWritesToStorage) {
    constexpr double kRate = 4 * 1048576.0;
    Helper writer({"write", m_dir.filePath("written"), QString::number(qint64(kRate))});
    ASSERT_EQ(writer.FirstLine(), "ready");
    StartViews();
    ASSERT_TRUE(WaitForRow(writer.Pid()));
    SortByPidDescending();
    const double shown = SteadyFigure(writer.Pid(), kColDisk);
    EXPECT_NEAR(shown, kRate / 1048576.0, 0.2 * kRate / 1048576.0);
}

TEST_F(CProcessesViewTest, NetworkShowsTheTrafficOfTheProcessesSockets) {
    constexpr double kRate = 200 * 1024.0;
    Helper sink({"sink"});
    ASSERT_FALSE(sink.FirstLine().isEmpty());
    Helper stream({"stream", sink.FirstLine(), QString::number(qint64(kRate))});
    ASSERT_EQ(stream.FirstLine(), "ready");
    StartViews();
    ASSERT_TRUE(WaitForRow(stream.Pid()));
    SortByPidDescending();
    const double shown = SteadyFigure(stream.Pid(), kColNetwork);
    EXPECT_NEAR(shown, kRate / 1024.0, 0.2 * kRate / 1024.0);
    const int row = RowOf(sink.Pid());
    ASSERT_GE(row, 0);
    const double received = Model().Text(row, kColNetwork).section(' ', 0, 0).toDouble();
    EXPECT_NEAR(received, kRate / 1024.0, 0.2 * kRate / 1024.0);
}

TEST_F(CProcessesViewTest, RefreshWritesCellsAndHeaderTotals) {
    StartViews();
    m_app.m_sysInfo.m_dCpuPercent = 7.9;
    m_app.m_sysInfo.m_dMemoryPercent = 42.2;
    ScrollTo(m_app.m_dwOwnPid);
    Tick();
    const auto total = [this](int column) {
        const auto& text = m_app.m_settings.processColumns[column].totalText;
        return QString::fromUtf16(text.data());
    };
    EXPECT_EQ(total(kColCpu), "7%");
    EXPECT_EQ(total(kColMemory), "42%");
    EXPECT_EQ(total(kColDisk), "0%") << "no disk counter";
    EXPECT_TRUE(total(kColNetwork).endsWith('%'));
    const int own = RowOf(m_app.m_dwOwnPid);
    ASSERT_GE(own, 0);
    EXPECT_TRUE(Model().Text(own, kColCpu).endsWith('%'));
    EXPECT_TRUE(Model().Text(own, kColMemory).endsWith(" MB")) << "after its working set moved";
    for (int row = 0; row < Model().Count(); ++row) {
        EXPECT_TRUE(Model().Text(row, kColStatus).isEmpty());
    }
}

TEST_F(CProcessesViewTest, ColumnsHideAndComeBackRightAfterName) {
    StartViews();
    QHeaderView* header = m_view->List()->Header();
    ColumnSetting& publisher = m_app.m_settings.processColumns[kColPublisher];
    publisher.width = 123;
    m_view->OnCommand(cmd::kProcessColumnFirst + kColPublisher - 1);
    EXPECT_EQ(publisher.width, 0);
    EXPECT_EQ(publisher.visible, 0);
    EXPECT_EQ(header->sectionSize(kColPublisher), 0);
    EXPECT_EQ(header->visualIndex(kColPublisher), 0);

    m_view->OnCommand(cmd::kProcessColumnFirst + kColPublisher - 1);
    EXPECT_EQ(publisher.width, 123);
    EXPECT_EQ(header->sectionSize(kColPublisher), 123);
    EXPECT_EQ(header->visualIndex(kColPublisher), header->visualIndex(kColName) + 1);
    m_view->OnCommand(cmd::kProcessExpand);  // offered without behaviour
    EXPECT_EQ(publisher.width, 123);

    // At close the list's widths go back into the settings.
    header->resizeSection(kColCpu, 77);
    SettingsRecord stored = m_app.m_settings;
    m_view->StoreColumnWidths(stored);
    EXPECT_EQ(stored.processColumns[kColCpu].width, 77);
    EXPECT_EQ(stored.processColumns[kColPublisher].width, 123);
    EXPECT_EQ(stored.processColumns[kColPid].width, 0);
}

TEST(CProcessesViewAloneTest, TicksDoNothingUntilTheListIsBuilt) {
    QTemporaryDir dir;
    CKestrinApp app;
    app.m_strSettingsPath = dir.filePath(kSettingsFileName);
    LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
    CProcessesView view;
    view.InitView();
    PostRefreshTick(&view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.IsReady());
    EXPECT_EQ(view.List()->Model()->Count(), 0);
    EXPECT_EQ(view.List()->Header()->sizeHint().height(), 56);

    // The list fills the view grown by a pixel, above a 50-pixel strip for the buttons.
    view.resize(800, 600);
    view.LayoutChildren();
    EXPECT_EQ(view.List()->geometry(), QRect(-1, -1, 802, 552));
    const auto* endTask = view.findChild<QWidget*>(QStringLiteral("1017"));
    ASSERT_NE(endTask, nullptr);
    EXPECT_EQ(endTask->geometry(), QRect(801 - 110, 551 + 13, 90, 24));
}

}  // namespace
}  // namespace kestrin
