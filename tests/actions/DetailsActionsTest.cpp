// The process actions as a user reaches them in the Details tab, on real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <fstream>

#include "LiveDetailsViewTest.h"
#include "UiDriver.h"
#include "actions/CProcessPropertiesDlg.h"
#include "actions/CSetAffinityDlg.h"
#include "actions/ProcessActions.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "platform/ProcessQueries.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

using test::AnswerWhenShown;
using test::ChooseFromMenu;

// Reads a whole /proc/<pid>/<name> file as Latin-1 and returns an empty string when it cannot be
// opened. Callers use that empty result to tell that a process has gone, as the tree test does
// when it waits for each member's stat to read empty.
QString ProcFile(qint64 pid, const QString& name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Field n of a stat line, counted as proc(5) does.
QString StatField(qint64 pid, int n) {
    const QString stat = ProcFile(pid, "stat");
    // The command name in field 2 sits in parentheses and may itself hold spaces or ')', so the
    // split starts two characters past the last ')', skipping ") ". The first token is then field
    // 3, so field n is at index n - 3: field 19 (nice) is index 16 and field 41 (scheduling
    // policy) is index 38. A missing field gives an empty string.
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(n - 3);
}

class DetailsActionsTest : public test::LiveDetailsViewTest {
protected:
    // Every test in this fixture starts with a grace period of 400, so the processes that ignore
    // SIGTERM reach the killNowBox quickly. One test raises it to 1500 to show that the box waits
    // for the period.
    DetailsActionsTest() : LiveDetailsViewTest(true) { m_view.Actions()->SetGracePeriod(400); }

    // A copy of sleep under a name no other process on the machine has.
    QString UniqueSleep() {
        // The name is "kst" plus this test program's pid, so it differs between runs. The first
        // call copies sleep and later calls reuse the same file, which lets two processes share
        // one name. A failed copy is recorded, but the path is still returned.
        const QString path =
            m_dir.filePath(QStringLiteral("kst%1").arg(QCoreApplication::applicationPid()));
        if (!QFile::exists(path))
            EXPECT_TRUE(QFile::copy("/bin/sleep", path));
        return path;
    }
    // Clicks the process's row, as the user picks it.
    void Select(qint64 pid) {
        // Waits for the row, then scrolls it into view so its visualRect is on screen, then clicks
        // the centre of the row as a user would. The ASSERTs only leave this helper, not the
        // calling test.
        ASSERT_TRUE(WaitForRow(pid)) << pid;
        CVelListCtrl* list = m_view.List();
        const QModelIndex index = Table().index(RowOf(pid), 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        ASSERT_EQ(list->SelectedRow(), RowOf(pid));
    }
    // Walks path through the row's context menu on the list viewport, and hands each shown menu to
    // inspect. The tests read a false result as the entry not being chosen, for example when it is
    // disabled.
    bool ChooseFromRowMenu(const QStringList& path, std::function<void(QWidget*)> inspect = {}) {
        return ChooseFromMenu(m_view.List()->viewport(), path, std::move(inspect));
    }
    static bool Ended(QProcess* child) {
        // State is checked first because waitForFinished returns false at once when no process is
        // running, so a child that had already exited would otherwise count as still alive.
        return child->state() == QProcess::NotRunning || child->waitForFinished(5000);
    }
};

TEST_F(DetailsActionsTest, DeleteAsksFirstAndEndsTheProcessPolitely) {
    const QString program = UniqueSleep();
    QProcess* child = Spawn(program, {"600"});
    const qint64 pid = child->processId();
    Select(pid);

    // Cancel leaves it running.
    auto cancelled = AnswerWhenShown("confirmBox", "Cancel");
    // The answer is armed before the key press and checked as done right after it, so the box must
    // be shown and answered within the key press itself.
    QTest::keyClick(m_view.List(), Qt::Key_Delete);
    ASSERT_TRUE(cancelled->done);
    EXPECT_EQ(cancelled->text, QStringLiteral("End %1? Unsaved data in it may be lost.")
                                   .arg(QFileInfo(program).fileName()));
    // A false result here means the process is still alive 300 ms after Cancel.
    EXPECT_FALSE(child->waitForFinished(300));

    auto confirmed = AnswerWhenShown("confirmBox", "End");
    QTest::keyClick(m_view.List(), Qt::Key_Delete);
    ASSERT_TRUE(confirmed->done);
    ASSERT_TRUE(Ended(child));
    // QProcess reports death by a signal as a crash. The expected exit code of SIGTERM shows that
    // the polite signal ended the process, not SIGKILL.
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child->exitCode(), SIGTERM);
    // The row leaves through the exit watcher.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 5000));
}

TEST_F(DetailsActionsTest, AProcessThatIgnoresTheRequestIsOfferedKillNow) {
    // The shell ignores TERM, prints "ready", then blocks reading a stdin that stays open. Waiting
    // for its output makes sure the trap is in place before the end request arrives.
    QProcess* child = Spawn("/bin/sh", {"-c", "trap '' TERM; echo ready; read -r line"});
    ASSERT_TRUE(child->waitForReadyRead(5000));
    Select(child->processId());
    auto confirmed = AnswerWhenShown("confirmBox", "End");
    // Both answers are armed before the click. The confirmation is answered during the click,
    // while the kill-now box only appears after the grace period, hence the 10-second wait.
    auto killed = AnswerWhenShown("killNowBox", "Kill now");
    QTest::mouseClick(m_view.EndProcessButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmed->done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return killed->done; }, 10000));
    // The record is looked up while the process is still listed; the kill that follows removes its
    // row.
    EXPECT_EQ(killed->text, Table().Record(RowOf(child->processId()))->name + " has not ended.");
    ASSERT_TRUE(Ended(child));
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child->exitCode(), SIGKILL);
}

// A process chooses its own name: markup in it is shown as written, never obeyed.
// A process names itself: markup in its name is shown as written, and a control that
// reverses text is written out, so "gpj.exe" behind an override cannot pass for "exe.jpg";
// in its row, its command line and every box that names it.
TEST_F(DetailsActionsTest, AProcessIsNamedAsItIsInItsRowAndEveryBox) {
    // The pid modulo 1000 gives a short suffix, for example 48213 becomes "213", so each run's
    // file names differ.
    const QString tag = QString::number(QCoreApplication::applicationPid() % 1000);
    // U+202E is the right-to-left override. The expected text writes it out literally as
    // "<U+202E>", so no raw override reaches the screen.
    const QChar override(0x202E);
    const struct {
        QString file;
        QString shown;
    } cases[] = {
        {QStringLiteral("<b>k%1<i>").arg(tag), QStringLiteral("<b>k%1<i>").arg(tag)},
        {override + QStringLiteral("gpj%1.exe").arg(tag),
         QStringLiteral("<U+202E>gpj%1.exe").arg(tag)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const QString program = m_dir.filePath(c.file);
        // Each case copies /bin/sh under its own name in the fixture's folder. The copy fails, and
        // the case stops, if that name is already there.
        ASSERT_TRUE(QFile::copy("/bin/sh", program));
        QProcess* child = Spawn(program, {"-c", "trap '' TERM; echo ready; read -r line"});
        ASSERT_TRUE(child->waitForReadyRead(5000));
        Select(child->processId());
        const ProcessRecord& record = *Table().Record(RowOf(child->processId()));
        EXPECT_EQ(record.name, c.shown);
        // The command line must begin with the full path in its shown form, so the same escaping
        // covers the command line as well as the name.
        EXPECT_TRUE(record.commandLine.startsWith(m_dir.path() + "/" + c.shown))
            << record.commandLine.toStdString();
        auto confirmed = AnswerWhenShown("confirmBox", "End");
        auto killed = AnswerWhenShown("killNowBox", "Kill now");
        QTest::mouseClick(m_view.EndProcessButton(), Qt::LeftButton);
        ASSERT_TRUE(confirmed->done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return killed->done; }, 10000));
        // Both the confirmation and the kill-now box must contain the shown name, must not contain
        // the raw override, and must have plainText set.
        for (const auto* answered : {confirmed.get(), killed.get()}) {
            EXPECT_TRUE(answered->text.contains(c.shown)) << answered->text.toStdString();
            EXPECT_FALSE(answered->text.contains(override)) << answered->text.toStdString();
            EXPECT_TRUE(answered->plainText) << answered->text.toStdString();
        }
        // Each case's child must be gone before the next case starts another.
        ASSERT_TRUE(Ended(child));
    }
}

TEST_F(DetailsActionsTest, KillNowIsOnlyOfferedAfterTheGracePeriodAndCanBeDeclined) {
    QProcess* child = Spawn("/bin/sh", {"-c", "trap '' TERM; echo ready; read -r line"});
    ASSERT_TRUE(child->waitForReadyRead(5000));
    // Raised to 1500 so that, 300 ms after the confirmation, the kill-now box is provably still
    // absent.
    m_view.Actions()->SetGracePeriod(1500);
    Select(child->processId());
    auto confirmed = AnswerWhenShown("confirmBox", "End");
    QTest::keyClick(m_view.List(), Qt::Key_Delete);
    ASSERT_TRUE(confirmed->done);
    QTest::qWait(300);
    EXPECT_EQ(test::ShownTopLevel("killNowBox"), nullptr) << "offered before the grace period";
    auto declined = AnswerWhenShown("killNowBox", "Cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return declined->done; }, 10000));
    // After Cancel on the kill-now box the process must still be alive 500 ms later.
    EXPECT_FALSE(child->waitForFinished(500)) << "never killed without the user's word";
}

TEST_F(DetailsActionsTest, TheIdleAndSystemRowsCannotBeEnded) {
    // If no system process id is found, the idle pid is used twice, so the loop checks the idle
    // row two times.
    const std::uint32_t special[] = {platform::kIdlePid,
                                     platform::SystemProcessId().value_or(platform::kIdlePid)};
    for (const std::uint32_t pid : special) {
        Select(pid);
        EXPECT_FALSE(m_view.EndProcessButton()->isEnabled()) << pid;
        bool disabled = false;
        // Both conditions are needed: choosing must fail, and the inspected menu must list End
        // Process as disabled. A missing entry would also make the choice fail.
        EXPECT_FALSE(ChooseFromRowMenu({"End Process"}, [&](QWidget* menu) {
            for (QAction* action : static_cast<QMenu*>(menu)->actions())
                disabled |= action->text() == "End Process" && !action->isEnabled();
        }));
        EXPECT_TRUE(disabled) << pid;
    }
    // An ordinary process enables the button, showing that the disabled state belongs to the
    // special rows only.
    QProcess* child = Spawn("/bin/sleep", {"600"});
    Select(child->processId());
    EXPECT_TRUE(m_view.EndProcessButton()->isEnabled());
}

// A three-level tree: sh starts sh, which starts two sleeps; a sleep beside the tree lives on.
TEST_F(DetailsActionsTest, EndProcessTreeEndsTheTreeAndNothingElse) {
    QProcess* beside = Spawn("/bin/sleep", {"600"});
    QProcess* top = Spawn("/bin/sh", {"-c",
                                      "/bin/sh -c '/bin/sleep 600 & /bin/sleep 601 & wait' "
                                      "& wait"});
    // Every member listed, so the tree is known through the table.
    const auto parentOf = [](std::uint32_t pid) {
        const QString stat = ProcFile(pid, "stat");
        return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    };
    std::vector<std::uint32_t> members;
    // The list is rebuilt from scratch on each poll. Pass 0 collects rows whose parent is top,
    // which is the inner sh. Pass 1 collects rows whose parent is already collected, which are the
    // two sleeps. The count check keeps duplicates out, and polling stops once all three are
    // listed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            members.clear();
            for (int level = 0; level < 2; ++level) {
                for (int row = 0; row < Table().Count(); ++row) {
                    const std::uint32_t pid = Table().Record(row)->pid;
                    const qint64 parent = parentOf(pid);
                    const bool child = level == 0 ? parent == top->processId()
                                                  : std::count(members.begin(), members.end(),
                                                               static_cast<std::uint32_t>(parent));
                    if (child && !std::count(members.begin(), members.end(), pid))
                        members.push_back(pid);
                }
            }
            return members.size() == 3;
        },
        10000));
    Select(top->processId());
    auto confirmed = AnswerWhenShown("confirmBox", "End process tree");
    ASSERT_TRUE(ChooseFromRowMenu({"End Process Tree"}));
    ASSERT_TRUE(confirmed->done);
    // Four is top plus the three members found above.
    EXPECT_TRUE(confirmed->text.contains("4 processes will end")) << confirmed->text.toStdString();
    ASSERT_TRUE(Ended(top));
    for (const std::uint32_t pid : members)
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcFile(pid, "stat").isEmpty(); }, 5000)) << pid;
    // The unrelated sleep must still run, so the tree action reached no process outside the tree.
    EXPECT_EQ(beside->state(), QProcess::Running);
}

TEST_F(DetailsActionsTest, PriorityIsSetFromTheMenuReadBackAndMarked) {
    QProcess* child = Spawn("/bin/sleep", {"600"});
    Select(child->processId());
    ASSERT_TRUE(ChooseFromRowMenu({"Set Priority", "Below Normal"}));
    // Below Normal gives nice 5. Low gives 19, and the menu shown before choosing Low marks the
    // current class, Below Normal.
    EXPECT_EQ(StatField(child->processId(), 19), "5");
    QString marked;
    ChooseFromRowMenu({"Set Priority", "Low"}, [&](QWidget* menu) {
        for (QAction* action : static_cast<QMenu*>(menu)->actions()) {
            if (action->isChecked())
                marked = action->text();
        }
    });
    EXPECT_EQ(marked, "Below Normal");
    EXPECT_EQ(StatField(child->processId(), 19), "19");
    EXPECT_EQ(Table().Cell(RowOf(child->processId()), 17), "Low");
    // Raising priority needs root, so the rest only runs as root.
    if (::geteuid() != 0)
        return;
    ASSERT_TRUE(ChooseFromRowMenu({"Set Priority", "High"}));
    EXPECT_EQ(StatField(child->processId(), 19), "-10");
    ASSERT_TRUE(ChooseFromRowMenu({"Set Priority", "Realtime"}));
    // Realtime is checked through policy field 41; 2 is SCHED_RR. Normal must return both the
    // policy and nice to 0.
    EXPECT_EQ(StatField(child->processId(), 41), "2");
    ASSERT_TRUE(ChooseFromRowMenu({"Set Priority", "Normal"}));
    EXPECT_EQ(StatField(child->processId(), 41), "0");
    EXPECT_EQ(StatField(child->processId(), 19), "0");
}

TEST_F(DetailsActionsTest, AffinityDialogSetsTheProcessorsOfEveryThread) {
    // The extra sleeping thread gives the process at least two tasks, so affinity must be applied
    // to each thread and not only to the main one. Printing happens after that thread has started.
    QProcess* child =
        Spawn("/usr/bin/python3",
              {"-c",
               "import sys, threading, time\n"
               "threading.Thread(target=time.sleep, args=(600,), daemon=True).start()\n"
               "print('ready', flush=True)\nsys.stdin.read()\n"});
    ASSERT_TRUE(child->waitForReadyRead(5000));
    const int cpus = QThread::idealThreadCount();
    if (cpus < 2)
        GTEST_SKIP() << "needs two processors";
    Select(child->processId());
    // On the check mark itself: a box is wider than its label in the grid.
    const auto click = [](QWidget* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    };
    // Unchecking processor 0 leaves All partly checked. Clicking All checks every processor, and
    // clicking it again clears them all, which disables OK. Checking processor 1 then leaves only
    // CPU 1 set before OK is pressed.
    auto answered = AnswerWhenShown("affinityDialog", "OK", [click](QWidget* dialog) {
        auto* affinity = static_cast<CSetAffinityDlg*>(dialog);
        click(affinity->ProcessorBox(0));  // off
        EXPECT_EQ(affinity->AllBox()->checkState(), Qt::PartiallyChecked);
        click(affinity->AllBox());  // all on again
        EXPECT_EQ(affinity->AllBox()->checkState(), Qt::Checked);
        click(affinity->AllBox());  // all off: OK is refused
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Removing '&' strips a mnemonic marker, so "&OK" matches too.
            if (button->text().remove('&') == "OK")
                ok = button;
        }
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->isEnabled());
        click(affinity->ProcessorBox(1));
    });
    ASSERT_TRUE(ChooseFromRowMenu({"Set Affinity..."}));
    ASSERT_TRUE(answered->done);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(child->processId()));
    ASSERT_GE(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + "/status"));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        // Every task directory must list CPU 1 alone as allowed.
        EXPECT_TRUE(status.readAll().contains("Cpus_allowed_list:\t1\n")) << tid.toStdString();
    }
}

TEST_F(DetailsActionsTest, PropertiesNameTheProgramAndItsProcess) {
    QProcess* child = Spawn("/bin/sleep", {"600"});
    Select(child->processId());
    ASSERT_TRUE(ChooseFromRowMenu({"Properties"}));
    QWidget* shown = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (shown = test::ShownTopLevel("propertiesDialog")); }, 5000));
    auto* dialog = static_cast<CProcessPropertiesDlg*>(shown);
    EXPECT_EQ(dialog->Value("Name"), "sleep");
    EXPECT_TRUE(dialog->Value("Location").endsWith("/bin/sleep"));
    EXPECT_EQ(dialog->Value("Command line"), "/bin/sleep 600");
    EXPECT_EQ(dialog->Value("PID"), QString::number(child->processId()));
    // The parent is this test program, since Spawn starts the child from it.
    EXPECT_TRUE(dialog->Value("Parent process")
                    .endsWith(QStringLiteral("(PID %1)").arg(QCoreApplication::applicationPid())));
    EXPECT_EQ(dialog->Value("Owner"), "root") << "sleep belongs to root";
    // Package details are checked only where the dpkg list for coreutils exists, and are polled
    // for because they fill in later.
    if (QFile::exists("/var/lib/dpkg/info/coreutils.list")) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dialog->Value("Package") == "coreutils"; }, 10000));
        EXPECT_FALSE(dialog->Value("Version").isEmpty());
    }
    dialog->close();
}

// The browser is whatever the desktop opens addresses with; here a stand-in that notes them.
TEST_F(DetailsActionsTest, SearchOnlineOpensASearchForTheProgramsName) {
    QTemporaryDir bin;
    const QString opened = bin.filePath("opened");
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes each argument it receives on its own line to the file named opened.
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(opened).toUtf8());
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's folder is put first on PATH so it is found before any installed opener.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    QProcess* child = Spawn("/bin/sleep", {"600"});
    Select(child->processId());
    const bool chosen = ChooseFromRowMenu({"Search Online"});
    // PATH is restored before any ASSERT, because a failing ASSERT returns at once and would leave
    // PATH changed.
    qputenv("PATH", path);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, 5000));
    QFile file(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString url = QString::fromUtf8(file.readAll()).trimmed();
    EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
    EXPECT_TRUE(url.contains("q=sleep")) << url.toStdString();
}

TEST_F(DetailsActionsTest, GoToServicesNamesTheProcess) {
    QProcess* child = Spawn("/bin/sleep", {"600"});
    Select(child->processId());
    QSignalSpy asked(&m_view, &CDetailsView::servicesRequested);
    ASSERT_TRUE(ChooseFromRowMenu({"Go to Service(s)"}));
    // Exactly one request must be emitted, carrying the selected process's pid as its first
    // argument.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toUInt(), static_cast<std::uint32_t>(child->processId()));
}

// Of two processes of one name, the question says which one it is about.
TEST_F(DetailsActionsTest, AQuestionAboutOneOfTwoSameNamedProcessesNamesItsPid) {
    const QString program = UniqueSleep();
    Spawn(program, {"600"});
    QProcess* second = Spawn(program, {"601"});
    // Waiting for the first child's row too means both same-named processes are listed when the
    // question is asked.
    ASSERT_TRUE(WaitForRow(m_children.front()->processId()));
    Select(second->processId());
    const QString name = QFileInfo(program).fileName();
    // Both End Process and End Process Tree must say which process they mean, by name and pid.
    // Cancel leaves the process running.
    for (const QStringList& path : {QStringList{"End Process"}, QStringList{"End Process Tree"}}) {
        auto cancelled = AnswerWhenShown("confirmBox", "Cancel");
        ASSERT_TRUE(ChooseFromRowMenu(path));
        ASSERT_TRUE(cancelled->done);
        EXPECT_TRUE(cancelled->text.startsWith(
            QStringLiteral("End %1 (PID %2)").arg(name).arg(second->processId())))
            << cancelled->text.toStdString();
    }
    EXPECT_EQ(second->state(), QProcess::Running);
}

// Stand-ins for the desktop's openers that refuse as the real ones do: a message on
// standard error and a failing exit code.
void WriteRefusingOpeners(const QTemporaryDir& bin) {
    const struct {
        const char* name;
        const char* said;
        int code;
    } openers[] = {
        {"xdg-open", "xdg-open: no method available for opening it", 3},
        {"gio", "gio: Operation not supported", 2},
        {"sensible-browser", "Couldn't find a suitable web browser!", 1},
    };
    for (const auto& opener : openers) {
        // Each script prints its message on standard error and exits with its own code. A failing
        // ASSERT only leaves this function, so the caller wraps it in ASSERT_NO_FATAL_FAILURE to
        // stop the test.
        QFile file(bin.filePath(opener.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"%1\" >&2\nexit %2\n")
                       .arg(opener.said)
                       .arg(opener.code)
                       .toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
}

// Search Online and Open File Location that nothing on the desktop takes say what was
// tried and what each opener said, instead of doing nothing.
TEST_F(DetailsActionsTest, OpenersThatRefuseAreReportedWithWhatEachSaid) {
    QTemporaryDir bin;
    ASSERT_NO_FATAL_FAILURE(WriteRefusingOpeners(bin));
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QProcess* child = Spawn("/bin/sleep", {"600"});
    Select(child->processId());
    const struct {
        const char* entry;
        const char* text;
        QStringList tried;
    } cases[] = {
        {"Search Online",
         "Unable to open the web browser.",
         {"xdg-open: ended with exit code 3 (xdg-open: no method available for opening it)",
          "sensible-browser: ended with exit code 1 (Couldn't find a suitable web browser!)"}},
        {"Open File Location",
         "Unable to open the file location.",
         {"xdg-open: ended with exit code 3 (xdg-open: no method available for opening it)",
          "gio open: ended with exit code 2 (gio: Operation not supported)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // PATH holds only the refusing scripts, and the session bus address is replaced, for the
        // length of the menu choice only.
        qputenv("PATH", bin.path().toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        auto told = AnswerWhenShown("failureBox", "OK");
        const bool chosen = ChooseFromRowMenu({c.entry});
        qputenv("PATH", path);
        // A variable that was unset beforehand is unset again rather than set to empty, which
        // keeps the environment exactly as it was before each case.
        if (bus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return told->done; }, 10000));
        EXPECT_EQ(told->text, c.text);
        // The informative text must hold one line per opener tried, with its exit code and what it
        // printed. Search Online tries xdg-open and sensible-browser; Open File Location tries
        // xdg-open and gio open.
        for (const QString& line : c.tried)
            EXPECT_TRUE(told->informative.contains(line)) << told->informative.toStdString();
    }
}

}  // namespace
}  // namespace kestrin
