#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CSelColumnsDlg.h"
#include "details/CVelListCtrl.h"
#include "mainwnd/CMyTabCtrl.h"
#include "platform/ProcessQueries.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

constexpr int kPidColumn = 2;
constexpr int kStatusColumn = 3;
constexpr int kCommandLineColumn = 29;

class CDetailsViewTest : public ::testing::Test {
protected:
    CDetailsViewTest() {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        m_app.m_settings.detailsColumns[kCommandLineColumn].width = 300;
        m_view.resize(900, 600);
        m_view.InitView();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_view.IsScanDone(); }, 10000));
    }
    ~CDetailsViewTest() override {
        for (QProcess* child : m_children) {
            child->kill();
            child->waitForFinished(2000);
            delete child;
        }
    }

    QProcess* Spawn(const QString& program, const QStringList& args) {
        auto* child = new QProcess;
        child->start(program, args);
        EXPECT_TRUE(child->waitForStarted(3000));
        m_children.push_back(child);
        return child;
    }
    ProcessTable& Table() { return *m_view.Table(); }
    int RowOf(qint64 pid) { return Table().FindRowByPid(static_cast<std::uint32_t>(pid)); }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    CDetailsView m_view;
    std::vector<QProcess*> m_children;
};

TEST_F(CDetailsViewTest, ScanListsEveryProcessOnceWithItsAttributes) {
    const auto pids = platform::EnumProcesses();
    ASSERT_TRUE(pids.has_value());
    std::set<std::uint32_t> listed;
    for (int row = 0; row < Table().Count(); ++row) {
        EXPECT_TRUE(listed.insert(Table().Record(row)->pid).second) << "duplicate row";
    }
    for (std::uint32_t pid : *pids) {
        // A process may end between the two enumerations; ours are all alive.
        if (pid == m_app.m_dwOwnPid || pid == platform::kIdlePid) {
            EXPECT_TRUE(listed.count(pid)) << pid;
        }
    }
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, Table().Count());

    const int idle = Table().FindRowByPid(platform::kIdlePid);
    ASSERT_GE(idle, 0);
    EXPECT_EQ(Table().Cell(idle, 0), "System Idle Process");
    EXPECT_EQ(Table().Record(idle)->description, "Percentage of time the processor is idle");
    EXPECT_EQ(Table().Record(idle)->processType, PT_WINDOWS);

    const int own = Table().FindRowByPid(m_app.m_dwOwnPid);
    ASSERT_GE(own, 0);
    // Our own process is an app, unless it runs under a system account.
    const auto uid = platform::ProcessUid(m_app.m_dwOwnPid);
    ASSERT_TRUE(uid.has_value());
    EXPECT_EQ(Table().Record(own)->processType,
              platform::IsSystemAccount(*uid) ? PT_WINDOWS : PT_APP);
    EXPECT_EQ(Table().Cell(own, kPidColumn), QString::number(m_app.m_dwOwnPid));
    EXPECT_FALSE(Table().Cell(own, kCommandLineColumn).isEmpty());
}

TEST_F(CDetailsViewTest, StartedChildAppearsOnTopFilledAndLeavesWhenItEnds) {
    QProcess* child = Spawn("sh", {"-c", "sleep 30; :", "with blank"});
    const qint64 pid = child->processId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000));
    const int row = RowOf(pid);
    // Above every row of the start-up scan, ours among them.
    EXPECT_LT(row, RowOf(m_app.m_dwOwnPid));
    const std::string image = platform::ProcessImagePath(static_cast<std::uint32_t>(pid));
    EXPECT_EQ(Table().Cell(row, 0).toStdString(), image.substr(image.rfind('/') + 1));
    EXPECT_TRUE(
        Table().Cell(row, kCommandLineColumn).endsWith("sh -c \"sleep 30; :\" \"with blank\""))
        << Table().Cell(row, kCommandLineColumn).toStdString();
    EXPECT_EQ(Table().Record(row)->userName,
              QString::fromStdString(platform::ProcessUserName(static_cast<std::uint32_t>(pid))));

    child->kill();
    child->waitForFinished(3000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, Table().Count());
}

TEST_F(CDetailsViewTest, CountMatchesRowsAfterABurstOfShortLivedChildren) {
    std::vector<qint64> pids;
    for (int i = 0; i < 40; ++i) {
        pids.push_back(Spawn("sh", {"-c", i % 2 ? "exit 0" : "sleep 0.3"})->processId());
    }
    for (QProcess* child : m_children)
        child->waitForFinished(3000);
    QTest::qWait(2500);
    EXPECT_EQ(m_app.m_sysInfo.m_nProcessCount, Table().Count());
    std::set<std::uint32_t> listed;
    for (int row = 0; row < Table().Count(); ++row) {
        EXPECT_TRUE(listed.insert(Table().Record(row)->pid).second);
    }
    for (qint64 pid : pids) {
        if (pid > 0) {
            EXPECT_LT(RowOf(pid), 0) << pid;
        }
    }
}

TEST_F(CDetailsViewTest, RefreshWritesTheCellsOfRowsOnScreen) {
    m_view.show();
    QTest::qWait(50);
    QCoreApplication::postEvent(&m_view, new QTimerEvent(0));
    QTest::qWait(50);
    EXPECT_EQ(Table().Cell(0, kStatusColumn), "Running");
    const QString cpu = Table().Cell(0, 6);
    EXPECT_GE(cpu.size(), 2);
    bool number = false;
    cpu.toInt(&number);
    EXPECT_TRUE(number) << cpu.toStdString();
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

std::vector<int> ShownColumnsInOrder(const QHeaderView& header) {
    std::vector<int> order;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int column = header.logicalIndex(visual);
        if (header.sectionSize(column) > 0)
            order.push_back(column);
    }
    return order;
}

TEST_F(CDetailsViewTest, ClickingPidSortsAscendingEveryTime) {
    m_view.show();
    QHeaderView* header = m_view.List()->header();
    for (int click = 0; click < 2; ++click) {
        const QPoint inside(header->sectionViewportPosition(kPidColumn) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
        for (int row = 1; row < Table().Count(); ++row) {
            ASSERT_LT(Table().Record(row - 1)->pid, Table().Record(row)->pid) << "click " << click;
        }
    }
}

TEST_F(CDetailsViewTest, EndProcessEndsTheSelectedChildAndItsRowGoes) {
    QProcess* child = Spawn("sleep", {"60"});
    const qint64 pid = child->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) >= 0; }, 10000));
    m_view.List()->selectionModel()->select(
        Table().index(RowOf(pid), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    m_view.OnCommand(cmd::kEndProcess);
    EXPECT_TRUE(child->waitForFinished(3000));
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
}

TEST_F(CDetailsViewTest, EndProcessWithoutSelectionOrOnTheIdleRowDoesNothing) {
    QProcess* child = Spawn("sleep", {"60"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(child->processId()) >= 0; }, 10000));
    std::vector<std::shared_ptr<ProcessRecord>> before;
    for (int row = 0; row < Table().Count(); ++row)
        before.push_back(Table().SharedRecord(row));
    m_view.List()->clearSelection();
    m_view.OnCommand(cmd::kEndProcess);
    m_view.List()->selectionModel()->select(
        Table().index(Table().FindRowByPid(platform::kIdlePid), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view.OnCommand(cmd::kEndProcess);
    QTest::qWait(1500);  // a poll of the watcher
    EXPECT_GE(Table().FindRowByPid(platform::kIdlePid), 0);
    EXPECT_EQ(child->state(), QProcess::Running);
    // Other processes of the machine come and go meanwhile: a row may only have left
    // with its process.
    for (const auto& record : before) {
        if (Table().FindRow(record.get()) < 0) {
            EXPECT_TRUE(record->hProcess.HasExited()) << record->pid;
        }
    }
}

TEST_F(CDetailsViewTest, SelectColumnsPlacesCheckedColumnsAfterNameInReverseOrder) {
    auto& columns = m_app.m_settings.detailsColumns;
    columns[kCommandLineColumn].width = 0;  // back to the defaults
    CVelListCtrl* list = m_view.List();
    list->SetColumnWidth(kCommandLineColumn, 0);
    CSelColumnsDlg defaults(list, columns.data());
    ASSERT_EQ(defaults.Items()->count(), 32);
    defaults.accept();
    EXPECT_EQ(ShownColumnsInOrder(*list->header()), (std::vector<int>{0, 31, 11, 6, 4, 3, 2, 1}));

    CSelColumnsDlg onlyCpu(list, columns.data());
    for (int k = 0; k < onlyCpu.Items()->count(); ++k) {
        onlyCpu.Items()->item(k)->setCheckState(k + 1 == 6 ? Qt::Checked : Qt::Unchecked);
    }
    onlyCpu.accept();
    EXPECT_EQ(ShownColumnsInOrder(*list->header()), (std::vector<int>{0, 6}));
    for (int c = 1; c < 33; ++c)
        EXPECT_EQ(columns[c].width, c == 6 ? 123 : 0) << c;
    EXPECT_EQ(list->header()->logicalIndex(list->header()->count() - 1), 6);
}

TEST_F(CDetailsViewTest, CancelInSelectColumnsChangesNothing) {
    CVelListCtrl* list = m_view.List();
    const SettingsBytes before = SerializeSettings(m_app.m_settings);
    const auto order = ShownColumnsInOrder(*list->header());
    CSelColumnsDlg dialog(list, m_app.m_settings.detailsColumns.data());
    for (int k = 0; k < dialog.Items()->count(); ++k) {
        dialog.Items()->item(k)->setCheckState(Qt::Unchecked);
    }
    dialog.reject();
    EXPECT_EQ(SerializeSettings(m_app.m_settings), before);
    EXPECT_EQ(ShownColumnsInOrder(*list->header()), order);
}

TEST_F(CDetailsViewTest, HiddenColumnsCannotBeDraggedOpen) {
    CVelListCtrl* list = m_view.List();
    ASSERT_EQ(m_app.m_settings.detailsColumns[5].width, 0);
    list->header()->resizeSection(5, 80);
    EXPECT_EQ(list->header()->sectionSize(5), 0);
    EXPECT_EQ(list->header()->sectionResizeMode(5), QHeaderView::Fixed);
}

TEST_F(CDetailsViewTest, GoToServicesSwitchesTabsLikeAClick) {
    CMyTabCtrl tabs;
    for (const char* text : {"Processes", "Performance", "Users", "Details", "Services"}) {
        tabs.InsertItem(text);
    }
    tabs.SetCurSel(3);
    // Wired as the main window wires every view to its tab control.
    QObject::connect(&m_view, &CTabView::tabRequested, &tabs, &CMyTabCtrl::SelectAsUser);
    QSignalSpy changed(&tabs, &CMyTabCtrl::selChange);
    m_view.OnCommand(cmd::kGoToServices);
    EXPECT_EQ(tabs.GetCurSel(), 4);
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace kestrin
