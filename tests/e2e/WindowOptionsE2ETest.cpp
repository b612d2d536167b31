/*
 * Drives the real program with xdotool key presses on a private Xvfb display. It checks three
 * things: that Options > Always on top sets and clears _NET_WM_STATE_ABOVE, with openbox or
 * without it, and is saved; that a run with no session bus leaves no dbus-launch or dbus-daemon
 * behind for the display; and that Run new task, given a folder and a PATH holding no programs,
 * calls ShowFolders on a fake file manager on a private bus. SetUp writes the settings file for
 * the full view. Tests edit m_kestrinEnv before Start, and Stop sends SIGTERM.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <functional>
#include <memory>

#include "WaitScale.h"
#include "XvfbServer.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

// Checks the condition before the first wait, so a condition already true returns at once; returns
// false once more than `milliseconds` have passed, with each round taking about 50 to 100 ms.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        // Events are processed only when a QCoreApplication exists; the fake file manager on the
        // private bus receives its calls this way.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

// The real program on its own display, driven with the keyboard like a user.
class WindowOptionsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", m_xvfb.Display());
        m_env.remove("QT_QPA_PLATFORM");
        m_env.remove("WAYLAND_DISPLAY");
        // The program's environment is a copy, so a test can remove or replace its variables
        // without changing what the helper tools see.
        m_kestrinEnv = m_env;
        // The full window, with its menu bar.
        SettingsRecord record;
        ApplyDefaultSettings(record);
        record.fullDetails = 1;
        // Written into the program's working directory; fullDetails = 1 gives the menu bar that
        // the alt+o, alt+v and alt+f keys open.
        ASSERT_TRUE(WriteSettingsFile(m_dir.filePath(kSettingsFileName), record));
    }

    void TearDown() override {
        if (m_kestrin.state() != QProcess::NotRunning) {
            m_kestrin.kill();
            m_kestrin.waitForFinished(5000);
        }
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(5000);
        }
    }

    QString Tool(const QString& program, const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(program, args);
        tool.waitForFinished(5000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The title is anchored at both ends, so windows whose titles merely contain it do not match;
    // only the first id found is returned.
    QString FindWindow(const QString& title) const {
        return Tool("xdotool", {"search", "--onlyvisible", "--name", '^' + title + '$'})
            .section('\n', 0, 0);
    }

    QString WaitForWindow(const QString& title) const {
        QString id;
        // The assignment inside the lambda keeps the latest search result, which is empty if the
        // scaled 20 s pass without a match.
        WaitFor([&] { return !(id = FindWindow(title)).isEmpty(); }, Scaled(20000));
        return id;
    }

    // Openbox on the display, as a desktop session starts it.
    bool StartWindowManager() { return m_xvfb.StartOpenbox(m_windowManager, Scaled(10000), {}); }

    void Start() {
        m_kestrin.setProcessEnvironment(m_kestrinEnv);
        m_kestrin.setWorkingDirectory(m_dir.path());
        // The program's standard output and error go straight to the test's console.
        m_kestrin.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kestrin.start(KESTRIN_BINARY, {});
        ASSERT_TRUE(m_kestrin.waitForStarted(5000));
    }

    void Stop() {
        ::kill(static_cast<pid_t>(m_kestrin.processId()), SIGTERM);
        ASSERT_TRUE(m_kestrin.waitForFinished(Scaled(10000)));
        EXPECT_EQ(m_kestrin.exitCode(), 0);
    }

    // Gives the window the keyboard, then types the keys one after another.
    void Keys(const QString& window, const QStringList& keys) const {
        // With openbox running, the window manager is asked to activate the window; otherwise
        // input focus is set directly. --sync waits until this takes effect.
        Tool("xdotool",
             {m_windowManager.state() == QProcess::Running ? "windowactivate" : "windowfocus",
              "--sync", window});
        for (const QString& key : keys) {
            Tool("xdotool", {"key", key});
            // The scaled 300 ms pause after each key gives the program time to open a menu or
            // dialog before the next key arrives.
            QThread::msleep(Scaled(300));
        }
    }

    bool Above(const QString& window) const {
        return Tool("xprop", {"-id", window, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE");
    }

    // Toggles on, off and on, so the saved value must be 1, and checks after each change that the
    // same window id is still shown.
    void AlwaysOnTopKeepsTheWindow() {
        Start();
        const QString window = WaitForWindow("Kestrin Task Manager");
        ASSERT_FALSE(window.isEmpty());
        EXPECT_FALSE(Above(window));

        Keys(window, {"alt+o", "Return"});  // Options > Always on top
        EXPECT_TRUE(WaitFor([&] { return Above(window); }, Scaled(5000)));
        Keys(window, {"alt+o", "Return"});
        EXPECT_TRUE(WaitFor([&] { return !Above(window); }, Scaled(5000)));
        EXPECT_EQ(FindWindow("Kestrin Task Manager"), window);
        Keys(window, {"alt+o", "Return"});
        EXPECT_TRUE(WaitFor([&] { return Above(window); }, Scaled(5000)));
        EXPECT_EQ(FindWindow("Kestrin Task Manager"), window);
        Stop();

        SettingsRecord saved;
        LoadSettingsRecord(m_dir.filePath(kSettingsFileName), saved);
        EXPECT_EQ(saved.alwaysOnTop, 1);
    }

    XvfbServer m_xvfb;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcessEnvironment m_kestrinEnv;
    QProcess m_kestrin;
    QProcess m_windowManager;
};

TEST_F(WindowOptionsE2ETest, AlwaysOnTopAsksTheWindowManagerAndKeepsTheWindow) {
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(StartWindowManager());
    AlwaysOnTopKeepsTheWindow();
}

TEST_F(WindowOptionsE2ETest, AlwaysOnTopWithoutAWindowManagerSetsTheStateItself) {
    AlwaysOnTopKeepsTheWindow();
}

// Processes of a session bus started for this display.
QStringList BusProcessesOf(const QString& display) {
    QStringList found;
    // Entries that are not processes have no readable comm file and are skipped, as are processes
    // whose environment cannot be read.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name != "dbus-launch" && name != "dbus-daemon")
            continue;
        QFile environ("/proc/" + pid + "/environ");
        // The environment is NUL-separated, so an exact entry "DISPLAY=<display>" is matched and
        // other displays are ignored.
        if (environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains("DISPLAY=" + display.toLocal8Bit())) {
            found << pid + ' ' + name;
        }
    }
    return found;
}

TEST_F(WindowOptionsE2ETest, WithoutASessionBusNoneIsLaunchedOrLeftBehind) {
    if (QStandardPaths::findExecutable("dbus-launch").isEmpty())
        GTEST_SKIP() << "dbus-launch is not installed, so nothing could launch a bus";
    // Both variables are removed, so the program has no address for a session bus and no runtime
    // directory to find one in.
    m_kestrinEnv.remove("DBUS_SESSION_BUS_ADDRESS");
    m_kestrinEnv.remove("XDG_RUNTIME_DIR");
    Start();
    const QString window = WaitForWindow("Kestrin Task Manager");
    ASSERT_FALSE(window.isEmpty());
    Keys(window, {"alt+v", "Escape", "Escape"});
    QThread::msleep(1000);
    Stop();
    // Any bus processes found are sent SIGTERM after the check, so they do not outlive the test.
    QThread::msleep(500);
    const QStringList left = BusProcessesOf(m_xvfb.Display());
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    for (const QString& process : left)
        ::kill(process.section(' ', 0, 0).toInt(), SIGTERM);
}

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Records the member name and the first argument's string list joined with commas, sends an
    // empty reply, and claims every message by returning true.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        m_calls << message.member() + ' ' + message.arguments().value(0).toStringList().join(',');
        connection.send(message.createReply());
        return true;
    }
    QStringList m_calls;
};

TEST_F(WindowOptionsE2ETest, RunNewTaskOpensAFolderThroughTheFileManagerWithoutOpeners) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // Created once for the whole test program; argc and argv are static because QCoreApplication
    // needs them to outlive it.
    static int argc = 1;
    static char name[] = "e2e_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    QProcess bus;
    // --print-address=1 writes the bus address to standard output, which is read until the first
    // line ends.
    bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(5000));
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(5000))
        address += bus.readAllStandardOutput();
    address = address.trimmed();
    ASSERT_FALSE(address.isEmpty());
    FakeFileManager fileManager;
    {
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromLatin1(address), "fake-file-manager");
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(
            connection.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    }

    // Neither xdg-open nor gio can be found.
    QTemporaryDir emptyBin;
    m_kestrinEnv.insert("PATH", emptyBin.path());
    m_kestrinEnv.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(address));
    const QString folder = m_dir.filePath("Holiday photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    Start();
    const QString window = WaitForWindow("Kestrin Task Manager");
    ASSERT_FALSE(window.isEmpty());
    Keys(window, {"alt+f", "Return"});  // File > Run new task
    const QString dialog = WaitForWindow("Create new task");
    ASSERT_FALSE(dialog.isEmpty());
    // An empty key list only gives the dialog the keyboard.
    Keys(dialog, {});
    // Quoted because the folder name has a space in it.
    Tool("xdotool", {"type", "--delay", "20", "'" + folder + "'"});
    Keys(dialog, {"Return"});
    EXPECT_TRUE(WaitFor([&] { return !fileManager.m_calls.isEmpty(); }, Scaled(10000)));
    // Exactly one call is expected: ShowFolders with the folder as a file URL.
    EXPECT_EQ(fileManager.m_calls,
              QStringList{"ShowFolders " + QUrl::fromLocalFile(folder).toString()});
    EXPECT_TRUE(FindWindow("Create new task").isEmpty());
    Stop();

    QDBusConnection::disconnectFromBus("fake-file-manager");
    bus.terminate();
    bus.waitForFinished(5000);
}

}  // namespace
}  // namespace kestrin
