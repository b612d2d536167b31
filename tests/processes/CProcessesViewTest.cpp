#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "XvfbServer.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/DesktopEntries.h"
#include "processes/CProcessesView.h"
#include "processes/ProcessRowCompare.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessRecordEvent.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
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
        m_app.m_imlSystem = nullptr;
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
        // The scan's end may still be on its way to the view as a posted event.
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->PassPending(); }, 30000));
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
    // A click on a column's title, as the user makes it.
    void ClickHeader(int column) {
        QHeaderView* header = m_view->List()->Header();
        ASSERT_GT(header->sectionSize(column), 0) << "column " << column << " is hidden";
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The newest processes first, so the helpers' rows are on screen.
    void SortByPidDescending() {
        ClickHeader(kColPid);
        ClickHeader(kColPid);
    }
    // A click in the middle of a row, scrolled into view first.
    void ClickRow(int row, bool twice = false) {
        CCoolListCtrl& list = *m_view->List();
        list.scrollTo(Model().index(row, 0));
        const QPoint at(150, list.visualRect(Model().index(row, 0)).center().y());
        if (twice) {
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        }
        QCoreApplication::processEvents();
    }
    // The Name cells of a process's window rows.
    QStringList WindowRows(std::uint32_t pid) const {
        QStringList titles;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* data = Model().Data(row);
            if (data && data->record && data->record->pid == pid && data->state == RS_CHILD)
                titles.push_back(Model().Text(row, kColName));
        }
        return titles;
    }
    // Every group header's count equals the process rows of its group.
    void ExpectHeaderCounts(const char* when) {
        SCOPED_TRACE(when);
        int headers = 0;
        for (int row = 0; row < Model().Count(); ++row) {
            const RowData* header = Model().Data(row);
            if (header->record)
                continue;
            ++headers;
            const QString text = Model().Text(row, kColName);
            const std::uint8_t group = text.startsWith("Apps")         ? PT_APP
                                       : text.startsWith("Background") ? PT_BACKGROUND
                                                                       : PT_WINDOWS;
            int rows = 0;
            for (int other = 0; other < Model().Count(); ++other) {
                const RowData* data = Model().Data(other);
                rows += data->record && data->state != RS_CHILD && data->group == group;
            }
            EXPECT_TRUE(text.endsWith(QString(" (%1)").arg(rows))) << text.toStdString();
        }
        EXPECT_EQ(headers, 3);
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
    std::unique_ptr<IconCache> m_icons;  // outlives the views that use it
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
    m_app.m_settings.processColumns[kColPid].width = 80;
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

    ClickHeader(kColPid);
    EXPECT_TRUE(headers().empty());
    EXPECT_LT(Model().Data(0)->record->pid, Model().Data(1)->record->pid);
    ClickHeader(kColPid);
    EXPECT_GT(Model().Data(0)->record->pid, Model().Data(1)->record->pid);

    ClickHeader(kColName);
    EXPECT_EQ(headers().size(), 3u);
    EXPECT_EQ(m_view->m_bSortDescending, 0);
    checkGrouping();
    ClickHeader(kColName);
    EXPECT_EQ(m_view->m_bSortDescending, 1);
    EXPECT_TRUE(Model().Text(0, 0).startsWith("Windows processes"));
    checkGrouping();
    ClickHeader(kColName);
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
    EXPECT_TRUE(Model().Text(row, kColMemory).endsWith(" MB"));
    Tick();
    Toggle(RowOf(window->Pid()));
    ASSERT_EQ(RowsOf(window->Pid()), 2);

    const std::uint32_t pid = window->Pid();
    window->Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsOf(pid) == 0; }, 10000));
    EXPECT_EQ(m_view->m_nAppCount, apps);
}

TEST_F(CProcessesViewTest, DiskShowsTheBytesAProcessWritesToStorage) {
    m_app.m_settings.processColumns[kColPid].width = 80;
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
    m_app.m_settings.processColumns[kColPid].width = 80;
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

// Once the Performance panel samples the disks and adapters, the header shows
// the figures of its tick, so the two tabs agree.
TEST_F(CProcessesViewTest, HeaderTotalsTheDiskAndNetworkFiguresOfThePanel) {
    StartViews();
    m_app.m_sysInfo.m_dDiskPercent = 37.6;
    m_app.m_sysInfo.m_dNetworkPercent = 12.2;
    m_app.m_bPerfReady.store(1);
    Tick();
    const auto total = [this](int column) {
        return QString::fromUtf16(m_app.m_settings.processColumns[column].totalText.data());
    };
    EXPECT_EQ(total(kColDisk), "38%");
    EXPECT_EQ(total(kColNetwork), "12%");
    m_app.m_bPerfReady.store(0);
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

TEST_F(CProcessesViewTest, GroupHeaderCountsAlwaysEqualTheirRows) {
    StartViews();
    Tick();
    ExpectHeaderCounts("at start");
    Helper app({"--nobody", "window", "Counted", "resizable"});
    ASSERT_TRUE(WaitForRow(app.Pid()));
    ExpectHeaderCounts("after an app started");
    Tick();
    ExpectHeaderCounts("after a tick");
    ASSERT_EQ(app.Tell("hide"), "done");
    Tick();
    ASSERT_EQ(Model().Data(RowOf(app.Pid()))->group, PT_BACKGROUND);
    ExpectHeaderCounts("after the app became a background process");
    ASSERT_EQ(app.Tell("show"), "done");
    Tick();
    ExpectHeaderCounts("after it became an app again");
    ClickRow(RowOf(app.Pid()), true);
    ASSERT_EQ(WindowRows(app.Pid()).size(), 1);
    ExpectHeaderCounts("with a window row open");
    ClickHeader(kColName);
    ExpectHeaderCounts("sorted by name, descending");
    ClickHeader(kColName);
    const std::uint32_t pid = app.Pid();
    app.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsOf(pid) == 0; }, 10000));
    ExpectHeaderCounts("after the app ended");
}

TEST_F(CProcessesViewTest, EveryMemoryCellHasOneFormat) {
    const QRegularExpression megabytes(QStringLiteral("^\\d+\\.\\d MB$"));
    const auto expectFormat = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int row = 0; row < Model().Count(); ++row) {
            if (!Model().Data(row)->record)
                continue;
            const QString memory = Model().Text(row, kColMemory);
            EXPECT_TRUE(megabytes.match(memory).hasMatch())
                << Model().Text(row, kColName).toStdString() << ": " << memory.toStdString();
        }
    };
    StartViews();
    expectFormat("after the first fill");
    Helper later({"sink"});
    ASSERT_TRUE(WaitForRow(later.Pid()));
    expectFormat("after a process started");
    ScrollTo(m_app.m_dwOwnPid);
    Tick();
    expectFormat("after a tick");
}

TEST_F(CProcessesViewTest, TheWindowCountOutlivesTheFullRefresh) {
    Helper app({"--nobody", "window", "Pair", "resizable", "second"});
    ASSERT_EQ(app.FirstLine(), "ready");
    StartViews();
    Tick();
    ASSERT_TRUE(Model().Text(RowOf(app.Pid()), kColName).endsWith(" (2)"));
    // The full refresh that follows the end of the scan.
    PostKestrinEvent(m_view.get(), UM_PROCESS_SCAN_DONE);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->PassPending(); }, 30000));
    EXPECT_TRUE(Model().Text(RowOf(app.Pid()), kColName).endsWith(" (2)"))
        << Model().Text(RowOf(app.Pid()), kColName).toStdString();
}

TEST_F(CProcessesViewTest, RowsTakeTheIconTheirProgramIsGiven) {
    QDir(m_dir.path()).mkpath("applications");
    QFile entry(m_dir.filePath("applications/kestrin-helper.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Helper Program\nExec=" PROCESSES_HELPER
                " window\nIcon=utilities-terminal\n");
    entry.close();
    platform::DesktopEntrySources sources;
    sources.applicationDirs = {m_dir.filePath("applications").toStdString()};
    m_icons = std::make_unique<IconCache>(std::make_shared<const platform::DesktopEntries>(sources),
                                          std::string());
    m_app.m_imlSystem = m_icons.get();
    Helper app({"--nobody", "window", "Iconic", "resizable"});
    ASSERT_EQ(app.FirstLine(), "ready");

    StartViews();
    const RowData* data = Model().Data(RowOf(app.Pid()));
    ASSERT_NE(data->record->iconIndex, IconCache::kGenericIndex);
    EXPECT_EQ(data->iconIndex, data->record->iconIndex) << "the row of a program already running";
    EXPECT_EQ(Model().Text(RowOf(app.Pid()), kColName), "Helper Program");
}

TEST_F(CProcessesViewTest, AProcessWithoutNamesYetShowsTheKernelsName) {
    m_app.m_settings.processColumns[kColPid].width = 80;
    StartViews();
    Helper fresh({"sink"});
    ASSERT_TRUE(WaitForRow(fresh.Pid()));
    // A record as it may arrive before its attributes are read.
    auto record = std::make_shared<ProcessRecord>();
    record->pid = fresh.Pid();
    record->serial = ~std::uint64_t{0};
    record->processType = PT_BACKGROUND;
    QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(UM_PROCESS_CREATED, record));
    // The view applies a batch of starts and ends after the events that bring them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const auto rowOfRecord = [&] {
        for (int row = 0; row < Model().Count(); ++row) {
            if (Model().Data(row)->record == record.get())
                return row;
        }
        return -1;
    };
    ASSERT_GE(rowOfRecord(), 0);
    EXPECT_EQ(Model().Text(rowOfRecord(), kColName), QFileInfo(PROCESSES_HELPER).fileName());

    record->name = QStringLiteral("processes_helper");
    record->description = QStringLiteral("Filled In");
    SortByPidDescending();
    m_view->List()->scrollTo(Model().index(rowOfRecord(), 0));
    Tick();
    EXPECT_EQ(Model().Text(rowOfRecord(), kColName), "Filled In");
    QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(UM_PROCESS_DELETED, record));
    // The view applies a batch of starts and ends after the events that bring them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowOfRecord(), -1);
}

// A burst of starts and ends is applied at once: new rows land where the sort
// puts them, and a process that started and ended within the burst gets none.
TEST_F(CProcessesViewTest, ABurstOfStartsAndEndsKeepsTheSortAndTheCounts) {
    m_app.m_settings.processColumns[kColPid].width = 80;
    StartViews();
    SortByPidDescending();
    const auto pidAt = [this](int row) { return Model().Text(row, kColPid).toUInt(); };
    // PIDs no process has, between two rows of the list.
    std::vector<std::uint32_t> free;
    for (int row = 0; row + 1 < Model().Count() && free.size() < 3; ++row) {
        if (pidAt(row) > pidAt(row + 1) + 1)
            free.push_back(pidAt(row + 1) + 1);
    }
    ASSERT_EQ(free.size(), 3u);
    const int rowsBefore = Model().Count();
    const auto makeRecord = [](std::uint32_t pid) {
        auto record = std::make_shared<ProcessRecord>();
        record->pid = pid;
        record->name = QStringLiteral("burst");
        record->processType = PT_BACKGROUND;
        return record;
    };
    auto first = makeRecord(free[0]);
    auto second = makeRecord(free[2]);
    auto fleeting = makeRecord(free[1]);
    for (const auto& [record, type] :
         {std::pair{first, UM_PROCESS_CREATED}, std::pair{fleeting, UM_PROCESS_CREATED},
          std::pair{second, UM_PROCESS_CREATED}, std::pair{fleeting, UM_PROCESS_DELETED}}) {
        QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(type, record));
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().Count(), rowsBefore + 2);
    EXPECT_EQ(RowOf(free[1]), -1);
    for (const std::uint32_t pid : {free[0], free[2]}) {
        const int row = RowOf(pid);
        ASSERT_GT(row, 0);
        ASSERT_LT(row + 1, Model().Count());
        EXPECT_GT(pidAt(row - 1), pid);
        EXPECT_LT(pidAt(row + 1), pid);
    }
    // Back to the grouped Name sort: the background group counts the new rows.
    ClickHeader(kColName);
    QCoreApplication::postEvent(m_view.get(), new ProcessRecordEvent(UM_PROCESS_DELETED, first));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(RowOf(free[0]), -1);
    EXPECT_GE(RowOf(free[2]), 0);
    ExpectHeaderCounts("after a burst");
}

TEST_F(CProcessesViewTest, AProcessThatEndsLeavesNoRowSelected) {
    m_app.m_settings.processColumns[kColPid].width = 80;
    auto chosen = std::make_unique<Helper>(QStringList{"sink"});
    Helper neighbour({"sink"});
    ASSERT_FALSE(neighbour.FirstLine().isEmpty());
    StartViews();
    ASSERT_TRUE(WaitForRow(chosen->Pid()));
    SortByPidDescending();
    ClickRow(RowOf(chosen->Pid()));
    ASSERT_EQ(m_view->List()->SelectedRow(), RowOf(chosen->Pid()));

    const std::uint32_t pid = chosen->Pid();
    chosen->Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsOf(pid) == 0; }, 10000));
    EXPECT_EQ(m_view->List()->SelectedRow(), -1) << "no neighbour is selected in its place";
    EXPECT_TRUE(m_view->List()->selectionModel()->selectedRows().isEmpty());
}

// Window rows are the windows a user can see and switch to, never a toolkit's helpers.
TEST_F(CProcessesViewTest, WindowRowsAreTheWindowsAUserCanSwitchTo) {
    Helper app({"--nobody", "window", "Working window", "resizable", "helpers"});
    ASSERT_EQ(app.FirstLine(), "ready");
    StartViews();
    Tick();
    ClickRow(RowOf(app.Pid()), true);
    EXPECT_EQ(WindowRows(app.Pid()), QStringList{"Working window"});
}

// A process that starts another program after its row was built (a wrapper script that
// ends in exec) shows the new program, while only the Processes tab is on screen.
TEST_F(CProcessesViewTest, ARowTakesTheProgramItsProcessStartsLater) {
    m_app.m_settings.processColumns[kColPid].width = 80;
    StartViews();
    QProcess child;
    child.start("sh", {"-c", "sleep 2; exec sleep 30"});
    ASSERT_TRUE(child.waitForStarted(5000));
    const auto pid = static_cast<std::uint32_t>(child.processId());
    ASSERT_TRUE(WaitForRow(pid));
    SortByPidDescending();
    Tick();
    const QString shell = Model().Text(RowOf(pid), kColProcessName);
    ASSERT_FALSE(shell.isEmpty());
    ASSERT_NE(shell, "sleep") << "exec came before the row";

    const bool followed = QTest::qWaitFor(
        [&] {
            ScrollTo(pid);
            Tick();
            return RowOf(pid) >= 0 && Model().Text(RowOf(pid), kColProcessName) == "sleep";
        },
        15000);
    ASSERT_TRUE(followed) << Model().Text(RowOf(pid), kColProcessName).toStdString();
    const int row = RowOf(pid);
    EXPECT_EQ(Model().Text(row, kColName), "sleep");
    EXPECT_EQ(Model().Text(row, kColCommandLine), "sleep 30");
    EXPECT_EQ(RowsOf(pid), 1);
    ClickHeader(kColName);
    ExpectHeaderCounts("after the exec");
    child.kill();
    child.waitForFinished(3000);
}

// "Background processes (61)" is wider than the Name column of a first start: a group
// header's label runs on over the columns beside it rather than being cut.
TEST_F(CProcessesViewTest, GroupHeaderLabelsRunPastTheNameColumn) {
    StartViews();
    CCoolListCtrl& list = *m_view->List();
    ASSERT_EQ(list.Header()->sectionSize(kColName), 123);
    int header = -1;
    for (int row = 0; row < Model().Count() && header < 0; ++row) {
        if (!Model().Data(row)->record && Model().Text(row, kColName).startsWith("Background"))
            header = row;
    }
    ASSERT_GE(header, 0);
    const QRect row = list.RowRect(header);
    const QImage image = list.viewport()->grab().toImage();
    const int nameRight = list.Header()->sectionViewportPosition(kColName) + 123;
    int inked = 0;  // pixels of the label's colour right of the Name column
    for (int x = nameRight; x < std::min(image.width(), nameRight + 80); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            inked += pixel.blue() > 150 && pixel.red() < 120;
        }
    }
    EXPECT_GT(inked, 20);
    EXPECT_FALSE(Model().Text(header, kColName).isEmpty());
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
