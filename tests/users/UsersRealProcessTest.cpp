#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "LoginBus.h"
#include "UsersDriver.h"
#include "details/CDetailsView.h"
#include "platform/linux/LogindSessions.h"
#include "procinfo/ProcessTable.h"
#include "procinfo/ResourceTexts.h"
#include "ui/CCoolListCtrl.h"
#include "users/CUsersView.h"

namespace kestrin {
namespace {

using V = CUsersView;

const QString kUser = QStringLiteral("kestrin-usr");

// An account of its own for the test's processes, made when the test runs as root.
bool EnsureUser() {
    if (getpwnam(kUser.toLocal8Bit().constData()))
        return true;
    QProcess add;
    add.start(QStringLiteral("useradd"),
              {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
               QStringLiteral("/usr/sbin/nologin"), kUser});
    return add.waitForFinished(20000) && add.exitCode() == 0 &&
           getpwnam(kUser.toLocal8Bit().constData());
}

// A program run under the test's account, ended with the test.
class AsUser {
public:
    explicit AsUser(const QStringList& command) {
        m_process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + kUser,
                                                               QStringLiteral("--regid=") + kUser,
                                                               QStringLiteral("--clear-groups")} +
                                                       command);
        m_process.waitForStarted(5000);
    }
    ~AsUser() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }

private:
    QProcess m_process;
};

// A session of another user with real processes, through the Users tab over the real
// process table.
TEST(UsersRealProcessTest, AnOpenedUserShowsItsProcessesAndTheirSumOnTheSameTick) {
    if (geteuid() != 0)
        GTEST_SKIP() << "starting processes under another account needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    ASSERT_TRUE(EnsureUser());
    test::TestState state;
    test::LoginBus bus;
    ASSERT_TRUE(bus.StartFake()) << bus.Error().toStdString();

    AsUser busy(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    AsUser idle({QStringLiteral("sleep"), QStringLiteral("300")});
    ASSERT_NE(busy.Pid(), 0u);
    ASSERT_NE(idle.Pid(), 0u);

    CDetailsView details;
    details.resize(800, 400);
    details.InitView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return details.IsScanDone(); }, 30000));
    ProcessTable& table = *details.Table();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int a = table.FindRowByPid(busy.Pid());
            const int b = table.FindRowByPid(idle.Pid());
            return a >= 0 && b >= 0 && table.Record(a)->userName == kUser &&
                   table.Record(b)->userName == kUser;
        },
        15000));

    QTemporaryDir run;
    platform::SysPaths paths;
    paths.run = run.path().toStdString();
    platform::LogindSessions source(bus.Connection(), false, paths);
    CUsersView view;
    details.SetUsersView(&view);
    view.SetProcessTable(&table);
    view.SetSessionSource(&source);
    QObject::connect(&source, &platform::SessionSource::changed, &view, &V::OnSessionChange);
    view.resize(1100, 500);
    view.InitView();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.List()->Model()->Count() == 2; }, 15000));
    bus.Control("Add", {"21", kUser, "pts/5", ""});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.FindSessionRow("21") >= 0; }, 10000));
    const int userRow = view.FindSessionRow("21");
    EXPECT_EQ(test::Cell(view, userRow, V::kColUser), kUser + " (2)");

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
    const auto tick = [&view] {
        QTimerEvent event(0);
        QCoreApplication::sendEvent(&view, &event);
    };
    const int busyRow =
        model.Data(children[0])->record->pid == busy.Pid() ? children[0] : children[1];
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tick();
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
    EXPECT_EQ(model.Text(top, V::kColCpu), FormatCpuCell(cpu));
    EXPECT_NE(model.Text(top, V::kColCpu), "0.00%");
    EXPECT_EQ(model.Text(top, V::kColMemory), FormatMemoryMB(memory));
    EXPECT_EQ(model.Text(top, V::kColDisk), FormatDiskRate(disk));
    EXPECT_EQ(model.Text(top, V::kColNetwork), FormatNetworkRate(network));
    details.SetUsersView(nullptr);
}

}  // namespace
}  // namespace kestrin
