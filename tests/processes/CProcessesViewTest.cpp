#include "ProcessesViewFixture.h"

#include <QProcess>
#include <QStandardPaths>

namespace kestrin {
namespace {

TEST_F(CProcessesViewTest, AppsAndBackgroundProcessesFollowTheirWindows) {
    Helper resizable({"--nobody", "window", "Resizable test", "resizable"});
    Helper fixed({"--nobody", "window", "Fixed test", "fixed"});
    Helper idle({"--nobody", "idle"});
    ASSERT_EQ(resizable.FirstLine(), "ready");
    ASSERT_EQ(fixed.FirstLine(), "ready");
    ASSERT_EQ(idle.FirstLine(), "ready");
    StartViews();
    ASSERT_GE(RowOf(resizable.Pid()), 0);
    ASSERT_GE(RowOf(fixed.Pid()), 0);
    EXPECT_EQ(RowOf(0), -1) << "the idle process is never listed";

    Tick();
    int app = RowOf(resizable.Pid());
    EXPECT_EQ(Model().Data(app)->group, PT_APP);
    EXPECT_EQ(Model().Data(app)->state, RS_COLLAPSED);
    EXPECT_EQ(Model().Text(app, kColType), "App");
    EXPECT_EQ(Model().Data(RowOf(fixed.Pid()))->group, PT_APP)
        << "a shown window of fixed size, like a dialog, is one to switch to";
    const int background = RowOf(idle.Pid());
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
    EXPECT_GT(app, RowOf(idle.Pid()) - 2) << "it now sorts among the background processes";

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
    EXPECT_TRUE(Model().Text(0, 0).startsWith("System processes"));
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
    m_app.m_sysInfo.m_ullInUseBytes = 3'758'096'384;  // 3.5 GB
    ScrollTo(m_app.m_dwOwnPid);
    Tick();
    const auto stored = [this](int column) {
        const auto& text = m_app.m_settings.processColumns[column].totalText;
        return QString::fromUtf16(text.data());
    };
    CCoolheaderCtrl& header = *m_view->List()->Header();
    EXPECT_EQ(header.TotalText(kColCpu), "7%");
    EXPECT_EQ(stored(kColCpu), "7%");
    EXPECT_EQ(header.TotalText(kColMemory), "3.5 GB") << "the figure, as the cells show figures";
    EXPECT_EQ(stored(kColMemory), "") << "too long to keep: no number without its unit";
    EXPECT_EQ(header.TotalText(kColDisk), "-") << "no disk figures before the panel reads them";
    const int own = RowOf(m_app.m_dwOwnPid);
    ASSERT_GE(own, 0);
    EXPECT_TRUE(Model().Text(own, kColCpu).endsWith('%'));
    EXPECT_TRUE(Model().Text(own, kColMemory).endsWith(" MB")) << "after its working set moved";
    for (int row = 0; row < Model().Count(); ++row) {
        EXPECT_TRUE(Model().Text(row, kColStatus).isEmpty());
    }

    // With shares in the cells, the header shows the machine's share in use.
    m_app.m_settings.processShares = kShareMemory | kShareDisk;
    Tick();
    EXPECT_EQ(header.TotalText(kColMemory), "42%");
    EXPECT_EQ(stored(kColMemory), "42%");
    EXPECT_EQ(header.TotalText(kColDisk), "-") << "no disk counter";
}

// Once the Performance panel samples the disks and adapters, the header shows
// the figures of its tick, so the two tabs agree, in the form the cells have.
TEST_F(CProcessesViewTest, HeaderTotalsTheDiskAndNetworkFiguresOfThePanel) {
    StartViews();
    SystemInfo& info = m_app.m_sysInfo;
    info.m_dDiskPercent = 37.6;
    info.m_dDiskBytesPerSecond = 13'107'200.0;  // 12.5 MB/s
    info.m_dNetworkPercent = 12.2;
    m_app.m_bPerfReady.store(1);
    const struct {
        const char* name;
        std::uint8_t shares;
        std::optional<double> networkBytes;
        std::optional<double> linkBits;
        const char* disk;
        const char* network;
    } cases[] = {
        {"values", 0, 840'089.6, 1e9, "12.5 MB/s", "820.4 KB/s"},
        {"values over a megabyte", 0, 1'572'864.0, 1e9, "12.5 MB/s", "1.5 MB/s"},
        {"no adapter read yet", 0, std::nullopt, std::nullopt, "12.5 MB/s", "-"},
        {"percents", kShareDisk | kShareNetwork, 840'089.6, 1e9, "38%", "12%"},
        {"no link speed known", kShareDisk | kShareNetwork, 840'089.6, std::nullopt, "38%", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_app.m_settings.processShares = c.shares;
        info.m_dNetworkBytesPerSecond = c.networkBytes;
        info.m_dLinkBitsPerSecond = c.linkBits;
        Tick();
        EXPECT_EQ(m_view->List()->Header()->TotalText(kColDisk), c.disk);
        EXPECT_EQ(m_view->List()->Header()->TotalText(kColNetwork), c.network);
    }
    m_app.m_bPerfReady.store(0);
}

TEST_F(CProcessesViewTest, ColumnsHideAndComeBackAtTheirPlace) {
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
    // After Status, the nearest shown column before it, not right after Name.
    ASSERT_GT(header->sectionSize(kColStatus), 0);
    EXPECT_EQ(header->visualIndex(kColPublisher), header->visualIndex(kColStatus) + 1);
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

// Window rows are the windows a user can see and switch to, never a toolkit's helpers,
// with a window manager and without one.
class CProcessesViewWindowRowsTest : public CProcessesViewTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(CProcessesViewWindowRowsTest, AreTheWindowsAUserCanSwitchTo) {
    QProcess openbox;
    if (GetParam()) {
        if (QStandardPaths::findExecutable("openbox").isEmpty())
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(m_xvfb.StartOpenbox(openbox, 10000));
    }
    Helper app({"--nobody", "window", "Working window", "resizable", "helpers"});
    ASSERT_EQ(app.FirstLine(), "ready");
    if (GetParam()) {
        ASSERT_TRUE(m_xvfb.WaitUntilManaged("Working window", 10000));
    }
    StartViews();
    Tick();
    ClickRow(RowOf(app.Pid()), true);
    EXPECT_EQ(WindowRows(app.Pid()), QStringList{"Working window"});
    openbox.kill();
    openbox.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, CProcessesViewWindowRowsTest,
                         ::testing::Bool());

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
    // Narrower than the label, as the user may size it (it fills the free room else).
    list.Header()->resizeSection(kColName, 123);
    QCoreApplication::processEvents();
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
