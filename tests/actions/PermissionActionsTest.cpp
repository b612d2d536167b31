// Another user's process, as an ordinary user tries to end it: the test runs its own
// program again as that user to drive the Details tab there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "OwnDetailsView.h"
#include "TestAccount.h"
#include "UiDriver.h"
#include "XvfbServer.h"
#include "actions/ProcessActions.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "platform/ProcessQueries.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {
namespace {

constexpr char kTargetVariable[] = "KESTRIN_TEST_OTHER_USERS_PID";
// The other user's name, handed to the run as the ordinary user.
constexpr char kOwnerVariable[] = "KESTRIN_TEST_OTHER_USER";

TEST(PermissionActionsTest, AnotherUsersProcessGivesThePermissionMessageAndLivesOn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create the users";
    // The other user: an account of the test's own, removed with its processes after.
    const TestAccount other(QStringLiteral("kestrin-o"));
    ASSERT_TRUE(other.IsValid() && other.IsOther());
    const QString owner = other.Name();
    // The other user's program has a window on the display: the display would close it
    // for anyone who asks, so Kestrin must not ask.
    XvfbServer xvfb;
    if (!xvfb.IsRunning())
        GTEST_SKIP() << "Xvfb is not available";
    QProcess target;
    QProcessEnvironment targetEnv = QProcessEnvironment::systemEnvironment();
    targetEnv.insert("DISPLAY", xvfb.Display());
    target.setProcessEnvironment(targetEnv);
    target.start("setpriv",
                 {QStringLiteral("--reuid=%1").arg(owner), QStringLiteral("--regid=%1").arg(owner),
                  "--clear-groups", ACTIONS_WINDOW_CLIENT, "Other user's window"});
    ASSERT_TRUE(target.waitForStarted(5000));
    ASSERT_TRUE(target.waitForReadyRead(10000));
    ASSERT_TRUE(target.readLine().startsWith("window "));
    const auto pid = static_cast<std::uint32_t>(target.processId());
    ASSERT_EQ(platform::ProcessUserName(pid), owner.toStdString());

    // This very test program, as nobody, with the other test below selected.
    QProcess user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kTargetVariable, QString::number(pid));
    env.insert(kOwnerVariable, owner);
    env.insert("HOME", "/tmp");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DISPLAY", xvfb.Display());
    user.setProcessEnvironment(env);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                           QCoreApplication::applicationFilePath(),
                           "--gtest_filter=PermissionActionsAsUserTest.*"});
    ASSERT_TRUE(user.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(user.readAll());
    EXPECT_EQ(user.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] PermissionActionsAsUserTest"))
        << output.toStdString();
    EXPECT_EQ(target.state(), QProcess::Running) << "the other user's process was ended";
    EXPECT_FALSE(target.waitForReadyRead(500)) << "its window was asked to close";
    target.kill();
    target.waitForFinished(3000);
}

// Runs only inside the test above, as the ordinary user.
TEST(PermissionActionsAsUserTest, EndingIsRefusedWithTheOwnersName) {
    const QByteArray target = qgetenv(kTargetVariable);
    if (target.isEmpty())
        GTEST_SKIP() << "started by the test above";
    const qint64 pid = target.toLongLong();
    const QString owner = qEnvironmentVariable(kOwnerVariable);
    ASSERT_NE(::geteuid(), 0u);
    test::OwnDetailsView shown;
    CDetailsView& view = shown.View();
    ASSERT_TRUE(shown.WaitForScan());
    const int row = view.Table()->FindRowByPid(static_cast<std::uint32_t>(pid));
    ASSERT_GE(row, 0);
    CVelListCtrl* list = view.List();
    const QModelIndex index = view.Table()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());

    auto confirmed = test::AnswerWhenShown("confirmBox", "End");
    auto refused = test::AnswerWhenShown("failureBox", "Close");
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(confirmed->done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused->done; }, 10000));
    EXPECT_TRUE(refused->text.startsWith("Unable to end ")) << refused->text.toStdString();
    EXPECT_TRUE(refused->informative.contains("Access is denied"));
    EXPECT_TRUE(refused->informative.contains(owner)) << refused->informative.toStdString();
    QTest::qWait(300);
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM, true);
    EXPECT_EQ(platform::ProcessUserName(static_cast<std::uint32_t>(pid)), owner.toStdString());
}

// An ordinary user may lower the priority of a process but not raise it again: the
// question comes before the change, and Cancel changes nothing.
TEST(PermissionActionsAsUserTest, LoweringAPriorityForGoodIsAskedFirst) {
    if (qgetenv(kTargetVariable).isEmpty())
        GTEST_SKIP() << "started by the test above";
    ASSERT_NE(::geteuid(), 0u);
    QProcess own;
    own.start("/bin/sleep", {"600"});
    ASSERT_TRUE(own.waitForStarted(5000));
    const auto pid = static_cast<std::uint32_t>(own.processId());
    test::OwnDetailsView shown;
    CDetailsView& view = shown.View();
    ASSERT_TRUE(shown.WaitForScan());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Table()->FindRowByPid(pid) >= 0; }, 10000));
    CVelListCtrl* list = view.List();
    const QModelIndex index = view.Table()->index(view.Table()->FindRowByPid(pid), 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());

    auto cancelled = test::AnswerWhenShown("confirmBox", "Cancel");
    ASSERT_TRUE(test::ChooseFromMenu(list->viewport(), {"Set Priority", "Low"}));
    ASSERT_TRUE(cancelled->done);
    // Named "sleep", or "sleep (PID n)" where other sleeps run.
    EXPECT_TRUE(cancelled->text.startsWith("Lower the priority of sleep"))
        << cancelled->text.toStdString();
    EXPECT_TRUE(
        cancelled->text.endsWith(" to Low? Only an administrator can raise it back to Normal."))
        << cancelled->text.toStdString();
    EXPECT_EQ(platform::ProcessPriorityClass(pid), platform::PriorityClass::Normal);

    auto lowered = test::AnswerWhenShown("confirmBox", "Lower priority");
    ASSERT_TRUE(test::ChooseFromMenu(list->viewport(), {"Set Priority", "Low"}));
    ASSERT_TRUE(lowered->done);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return platform::ProcessPriorityClass(pid) == platform::PriorityClass::Low; }, 5000));
    own.kill();
    own.waitForFinished(3000);
}

}  // namespace
}  // namespace kestrin
