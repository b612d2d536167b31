#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <algorithm>
#include <functional>
#include <memory>

#include "LoginBus.h"
#include "TestAccount.h"
#include "UsersDriver.h"
#include "details/CDetailsView.h"
#include "platform/linux/LogindSessions.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/ResourceTexts.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"
#include "users/UserRowData.h"

namespace kestrin {
namespace {

using V = CUsersView;

// A program run under the test's account, ended with the test.
class AsUser {
public:
    AsUser(const QStringList& command, const QString& user) {
        m_process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + user,
                                                               QStringLiteral("--regid=") + user,
                                                               QStringLiteral("--clear-groups")} +
                                                       command);
        m_process.waitForStarted(5000);
        // setpriv changes the user before it runs the command: wait for that, so the
        // scan never lists the process as root's.
        const QString proc = QStringLiteral("/proc/%1").arg(m_process.processId());
        static_cast<void>(
            QTest::qWaitFor([&proc] { return QFileInfo(proc).ownerId() != 0; }, 5000));
    }
    ~AsUser() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }

private:
    QProcess m_process;
};

// Sessions of other users with real processes, through the Users tab over the real
// process table.
class UsersRealProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "starting processes under another account needs root";
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv is not installed";
        ASSERT_TRUE(account.IsValid() && account.IsOther());
        ASSERT_TRUE(bus.StartFake()) << bus.Error().toStdString();
    }
    void TearDown() override {
        if (view)
            details.SetUsersView(nullptr);
    }
    // The tabs over the live table, once `ready` says the table holds what the test needs.
    void StartViews(const std::function<bool()>& ready) {
        details.resize(800, 400);
        details.InitView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return details.IsScanDone(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor(ready, 15000));
        paths.run = run.path().toStdString();
        source = std::make_unique<platform::LogindSessions>(
            withoutLogins ? QDBusConnection(QString()) : bus.Connection(), false, paths);
        view = std::make_unique<CUsersView>();
        details.SetUsersView(view.get());
        view->SetProcessTable(details.Table());
        view->SetSessionSource(source.get());
        QObject::connect(source.get(), &platform::SessionSource::changed, view.get(),
                         &V::OnSessionChange);
        view->resize(1100, 500);
        view->InitView();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        if (!withoutLogins)
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return view->List()->Model()->Count() == 2; }, 15000));
    }
    bool RunsAs(std::uint32_t pid, const QString& user) {
        const int row = details.Table()->FindRowByPid(pid);
        return row >= 0 && details.Table()->Record(row)->userName == user;
    }
    void Tick() {
        QTimerEvent event(0);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    // The user (by session) whose open row lists the process.
    QStringList ListedUnder(std::uint32_t pid) const {
        QStringList sessions;
        const CoolListModel& model = *view->List()->Model();
        for (int row = 0; row < model.Count(); ++row) {
            const RowData* data = model.Data(row);
            if (data->state == RS_CHILD && data->record && data->record->pid == pid)
                sessions << QString::fromStdString(UserRow(data)->session.id);
        }
        return sessions;
    }

    // The test's processes run as an account of its own, removed with them at the end.
    const TestAccount account{QStringLiteral("kestrin-u")};
    const QString user = account.Name();
    // Neither logind nor login records: the run folder has no utmp.
    bool withoutLogins = false;
    test::TestState state;
    test::LoginBus bus;
    CDetailsView details;
    QTemporaryDir run;
    platform::SysPaths paths;
    std::unique_ptr<platform::LogindSessions> source;
    std::unique_ptr<CUsersView> view;
};

TEST_F(UsersRealProcessTest, AnOpenedUserShowsItsProcessesAndTheirSumOnTheSameTick) {
    AsUser busy({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("while :; do :; done")},
                user);
    AsUser idle({QStringLiteral("sleep"), QStringLiteral("300")}, user);
    ASSERT_NE(busy.Pid(), 0u);
    ASSERT_NE(idle.Pid(), 0u);
    ASSERT_NO_FATAL_FAILURE(
        StartViews([&] { return RunsAs(busy.Pid(), user) && RunsAs(idle.Pid(), user); }));
    CUsersView& view = *this->view;
    bus.Control("Add", {"21", user, "pts/5", ""});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.FindSessionRow("21") >= 0; }, 10000));
    const int userRow = view.FindSessionRow("21");
    EXPECT_EQ(test::Cell(view, userRow, V::kColUser), user + " (2)");

    test::DoubleClickRow(view, userRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.List()->Model()->Count() == 5; }, 10000));
    const CoolListModel& model = *view.List()->Model();
    const int top = view.FindSessionRow("21");
    std::vector<int> children;
    for (int row = top + 1; row < model.Count() && model.Data(row)->state == RS_CHILD; ++row)
        children.push_back(row);
    ASSERT_EQ(children.size(), 2u);
    std::vector<std::uint32_t> pids;
    for (int row : children)
        pids.push_back(model.Data(row)->record->pid);
    EXPECT_TRUE(std::find(pids.begin(), pids.end(), busy.Pid()) != pids.end());
    EXPECT_TRUE(std::find(pids.begin(), pids.end(), idle.Pid()) != pids.end());

    // Ticks until the busy loop shows its share; then every figure of the user row is
    // the sum of what its process rows show on that same tick.
    const int busyRow =
        model.Data(children[0])->record->pid == busy.Pid() ? children[0] : children[1];
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Tick();
            return model.Data(busyRow)->record->cpuPercent > 1.0;
        },
        15000));
    double cpu = 0, memory = 0, disk = 0, network = 0;
    for (int row : children) {
        const ProcessRecord& record = *model.Data(row)->record;
        EXPECT_EQ(model.Text(row, V::kColCpu), FormatCpuCell(record.cpuPercent));
        EXPECT_EQ(model.Text(row, V::kColMemory), FormatMemoryMB(record.privateWorkingSetKB));
        EXPECT_EQ(model.Text(row, V::kColDisk), FormatDiskRate(record.diskRate));
        EXPECT_EQ(model.Text(row, V::kColNetwork), FormatNetworkRate(record.networkRate));
        EXPECT_GT(record.privateWorkingSetKB, 0.0);
        cpu += record.cpuPercent;
        memory += record.privateWorkingSetKB;
        disk += record.diskRate;
        network += record.networkRate;
    }
    // A share of the whole machine: quick ticks on a loaded machine can sum above it.
    EXPECT_EQ(model.Text(top, V::kColCpu), FormatCpuCell(std::min(cpu, 100.0)));
    EXPECT_NE(model.Text(top, V::kColCpu), "0.00%");
    EXPECT_EQ(model.Text(top, V::kColMemory), FormatMemoryMB(memory));
    EXPECT_EQ(model.Text(top, V::kColDisk), FormatDiskRate(disk));
    EXPECT_EQ(model.Text(top, V::kColNetwork), FormatNetworkRate(network));
}

// A process of one user that starts a program running as another (as a set-user-ID
// program does) leaves the first user's open row for the second's.
TEST_F(UsersRealProcessTest, AProcessThatBecomesAnotherUserMovesToThatUsersRow) {
    QProcess child;
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("sleep 2; exec setpriv --reuid=%1 --regid=%1 --clear-groups "
                                "sleep 300")
                     .arg(user)});
    ASSERT_TRUE(child.waitForStarted(5000));
    const auto pid = static_cast<std::uint32_t>(child.processId());
    ASSERT_NO_FATAL_FAILURE(StartViews([&] { return RunsAs(pid, QStringLiteral("root")); }));
    bus.Control("Add", {"21", user, "pts/5", ""});
    bus.Control("Add", {"22", "root", "pts/6", ""});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->FindSessionRow("21") >= 0 && view->FindSessionRow("22") >= 0; }, 10000));
    test::DoubleClickRow(*view, view->FindSessionRow("21"));
    test::DoubleClickRow(*view, view->FindSessionRow("22"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListedUnder(pid) == QStringList{"22"}; }, 10000));

    const bool moved = QTest::qWaitFor(
        [&] {
            Tick();
            return ListedUnder(pid) == QStringList{"21"};
        },
        15000);
    EXPECT_TRUE(moved) << ListedUnder(pid).join(',').toStdString();
    child.kill();
    child.waitForFinished(3000);
}

// Without logind or login records the accounts that run processes still get a row each,
// following their processes, and nothing offers to act on a session that is not known.
TEST_F(UsersRealProcessTest, WithoutSessionsTheAccountsThatRunProcessesAreListed) {
    auto idle = std::make_unique<AsUser>(QStringList{QStringLiteral("sleep"), "300"}, user);
    ASSERT_NE(idle->Pid(), 0u);
    withoutLogins = true;
    ASSERT_NO_FATAL_FAILURE(StartViews([&] { return RunsAs(idle->Pid(), user); }));
    const auto rowOf = [this](const QString& name) {
        const CoolListModel& model = *view->List()->Model();
        for (int row = 0; row < model.Count(); ++row) {
            const RowData* data = model.Data(row);
            if (data->state != RS_CHILD && UserRow(data)->session.userName == name.toStdString())
                return row;
        }
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(user) >= 0 && rowOf("root") >= 0; }, 15000));
    EXPECT_TRUE(view->List()->EmptyText().isEmpty());
    EXPECT_EQ(test::Cell(*view, rowOf(user), V::kColUser), user + " (1)");
    EXPECT_EQ(test::Cell(*view, rowOf(user), V::kColStatus), "No session information");
    EXPECT_EQ(test::Cell(*view, rowOf(user), V::kColId), "");

    test::ClickRow(*view, rowOf(user));
    EXPECT_FALSE(view->DisconnectButton()->isEnabled());
    test::DoubleClickRow(*view, rowOf(user));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListedUnder(idle->Pid()).size() == 1; }, 10000));

    // The account's last process ends: its row goes with it.
    idle.reset();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Tick();
            return rowOf(user) < 0;
        },
        15000));
    EXPECT_GE(rowOf("root"), 0);
}

}  // namespace
}  // namespace kestrin
