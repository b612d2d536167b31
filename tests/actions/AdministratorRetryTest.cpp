// "Retry as administrator" on another user's process, as an ordinary user: the test
// runs its own program again as that user, with a stand-in for pkexec first in PATH
// that records how it was called and, when it lets the request through, runs it as
// root the way pkexec does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "OwnDetailsView.h"
#include "TestAccount.h"
#include "UiDriver.h"
#include "actions/ProcessActions.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {
namespace {

constexpr char kTargetVariable[] = "KESTRIN_TEST_RETRY_PID";
constexpr char kLogVariable[] = "KESTRIN_FAKE_PKEXEC_LOG";
constexpr char kAnswerVariable[] = "KESTRIN_FAKE_PKEXEC_ANSWER";
// The stand-in runs nothing as root that names another process.
constexpr char kOnlyPidVariable[] = "KESTRIN_FAKE_PKEXEC_PID";
// The other user's name, handed to the run as the ordinary user.
constexpr char kOwnerVariable[] = "KESTRIN_TEST_OTHER_USER";

// The calls the stand-in recorded, each its argument vector.
QList<QStringList> RecordedCalls(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> calls{{}};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line == "--")
            calls.append(QStringList{});
        else if (!line.isEmpty())
            calls.last() << QString::fromLocal8Bit(line);
    }
    calls.removeLast();
    return calls;
}

// When the process started, as the program names it: 100-ns units since boot.
QString StartTime(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const qulonglong ticks = fields.value(19).toULongLong();  // field 22 of the line
    return QString::number(ticks * 10'000'000ull / static_cast<qulonglong>(::sysconf(_SC_CLK_TCK)));
}

bool Ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

TEST(AdministratorRetryTest, TheRetryRunsThroughPkexecWithAnArgumentVectorAndEndsTheProcess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create the users and install the stand-in";
    // The other user: an account of the test's own, removed with its processes after.
    const TestAccount other(QStringLiteral("kestrin-o"));
    ASSERT_TRUE(other.IsValid() && other.IsOther());
    const QString owner = other.Name();
    QProcess target;
    target.start("setpriv",
                 {QStringLiteral("--reuid=%1").arg(owner), QStringLiteral("--regid=%1").arg(owner),
                  "--clear-groups", "sleep", "300"});
    ASSERT_TRUE(target.waitForStarted(5000));
    const qint64 pid = target.processId();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile status(QStringLiteral("/proc/%1/comm").arg(pid));
        return status.open(QIODevice::ReadOnly) && status.readAll().trimmed() == "sleep";
    }));
    const QString startTime = StartTime(pid);

    // pkexec is installed set-user-id root; so is its stand-in, in a folder of its own.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    const QString pkexec = dir.filePath("pkexec");
    ASSERT_TRUE(QFile::copy(ACTIONS_FAKE_PKEXEC, pkexec));
    ASSERT_EQ(::chmod(pkexec.toLocal8Bit().constData(), 04755), 0);
    const QString log = dir.filePath("calls");

    QProcess user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", dir.path() + ":/usr/sbin:/usr/bin:/sbin:/bin");
    env.insert(kTargetVariable, QString::number(pid));
    env.insert(kOwnerVariable, owner);
    env.insert(kLogVariable, log);
    env.insert(kOnlyPidVariable, QString::number(pid));
    env.insert("HOME", "/tmp");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    user.setProcessEnvironment(env);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                           QCoreApplication::applicationFilePath(),
                           "--gtest_filter=AdministratorRetryAsUserTest.*"});
    const bool finished = user.waitForFinished(90000);
    if (!finished)
        user.kill();
    const QString output = QString::fromLocal8Bit(user.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(user.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] AdministratorRetryAsUserTest"))
        << output.toStdString();

    // Each retry asked pkexec for the same thing: this program, acting on the process
    // by its PID and start time, every value one argument.
    const QStringList expected = {pkexec,   KESTRIN_PATH,         "--process-control",
                                  "signal", QString::number(pid), startTime,
                                  "TERM"};
    const QList<QStringList> calls = RecordedCalls(log);
    ASSERT_EQ(calls.size(), 3) << output.toStdString();
    for (const QStringList& call : calls)
        EXPECT_EQ(call, expected) << call.join(' ').toStdString();
    ASSERT_TRUE(target.waitForFinished(10000));
    EXPECT_EQ(target.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(target.exitCode(), SIGTERM);
}

// Runs only inside the test above, as the ordinary user: the prompt refused (no agent),
// dismissed, then allowed.
TEST(AdministratorRetryAsUserTest, RefusedDismissedAndAllowed) {
    const QByteArray target = qgetenv(kTargetVariable);
    if (target.isEmpty())
        GTEST_SKIP() << "started by the test above";
    const qint64 pid = target.toLongLong();
    const QString owner = qEnvironmentVariable(kOwnerVariable);
    ASSERT_NE(::geteuid(), 0u);
    test::OwnDetailsView shown;
    CDetailsView& view = shown.View();
    // Where the program is this test program; the real one carries the request out.
    view.Actions()->SetHelperProgram(KESTRIN_PATH);
    ASSERT_TRUE(shown.WaitForScan());
    CVelListCtrl* list = view.List();
    // Processes that start meanwhile come in at the top and move the rows: the click is
    // made again until the target's row is the selected one.
    const auto selectTarget = [&] {
        return QTest::qWaitFor([&] {
            const int row = view.Table()->FindRowByPid(static_cast<std::uint32_t>(pid));
            if (row < 0)
                return false;
            const QModelIndex index = view.Table()->index(row, 0);
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(index).center());
            const QModelIndexList selected = list->selectionModel()->selectedRows();
            return selected.size() == 1 && view.Table()->Record(selected.first().row())->pid == pid;
        });
    };
    const QString log = qEnvironmentVariable(kLogVariable);

    for (const char* answer : {"refuse", "dismiss", "allow"}) {
        SCOPED_TRACE(answer);
        const qsizetype before = RecordedCalls(log).size();
        qputenv(kAnswerVariable, answer);
        ASSERT_TRUE(selectTarget());
        auto confirmed = test::AnswerWhenShown("confirmBox", "End");
        // Ready before the key: the refusal may come while the test still waits.
        auto told = test::AnswerWhenShown("administratorRefusalBox", "Close");
        auto refused = test::AnswerWhenShown("failureBox", "Retry as administrator");
        QTest::keyClick(list, Qt::Key_Delete);
        ASSERT_TRUE(confirmed->done);
        // "End sleep?", or "End sleep (PID n)?" where other sleeps run.
        EXPECT_TRUE(confirmed->text.startsWith("End sleep")) << confirmed->text.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return refused->done; }, 10000));
        EXPECT_TRUE(refused->informative.contains(owner));
        ASSERT_TRUE(QTest::qWaitFor([&] { return RecordedCalls(log).size() == before + 1; }));
        if (QByteArray(answer) == "refuse") {
            // Without a prompt the request cannot go through: the user is told why.
            ASSERT_TRUE(QTest::qWaitFor([&] { return told->done; }, 10000));
            EXPECT_TRUE(told->text.startsWith("Unable to end ")) << told->text.toStdString();
            EXPECT_TRUE(told->informative.contains("No authentication agent found"))
                << told->informative.toStdString();
        } else if (QByteArray(answer) == "dismiss") {
            // The user closed the prompt: nothing more to say.
            QTest::qWait(1000);
            EXPECT_FALSE(told->done);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Ended(pid); }, 10000));
            QTest::qWait(500);
            EXPECT_FALSE(told->done);
            continue;
        }
        EXPECT_FALSE(Ended(pid));
    }
}

}  // namespace
}  // namespace kestrin
