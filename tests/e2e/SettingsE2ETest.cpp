#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <limits>
#include <memory>

#include "WaitScale.h"
#include "XvfbServer.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The real program in a private folder on a private display, optionally
// under a window manager.
class SettingsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", m_xvfb.Display());
        m_env.remove("QT_QPA_PLATFORM");
        m_env.remove("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        if (m_kestrin.state() != QProcess::NotRunning) {
            m_kestrin.kill();
            m_kestrin.waitForFinished(5000);
        }
        if (m_openbox.state() != QProcess::NotRunning) {
            m_openbox.terminate();
            m_openbox.waitForFinished(5000);
        }
    }

    QString Path() const { return m_dir.filePath(kSettingsFileName); }

    QString Run(const QString& program, const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(program, args);
        tool.waitForFinished(5000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // True once openbox manages the display.
    bool StartOpenbox() { return m_xvfb.StartOpenbox(m_openbox, Scaled(10000)); }

    void Start() {
        m_kestrin.setProcessEnvironment(m_env);
        m_kestrin.setWorkingDirectory(m_dir.path());
        m_kestrin.setProcessChannelMode(QProcess::SeparateChannels);
        // A window of its own even when another test's program still holds this
        // display number's instance (ctest runs test programs side by side).
        m_kestrin.start(KESTRIN_BINARY,
                        {"--new-window", "--config", m_dir.filePath("Kestrin.cfg")});
        ASSERT_TRUE(m_kestrin.waitForStarted(5000));
    }

    // The X window id of the main window, or empty after the time-out.
    QString WaitForMainWindow() const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Scaled(30000)) {
            const QString id =
                Run("xdotool", {"search", "--onlyvisible", "--name", "^Kestrin Task Manager$"})
                    .section('\n', 0, 0);
            if (!id.isEmpty())
                return id;
            QThread::msleep(100);
        }
        return {};
    }

    // Waits until the program catches SIGTERM: the first thing it does.
    bool WaitForSignalHandler() const {
        const QString status = QString("/proc/%1/status").arg(m_kestrin.processId());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Scaled(20000)) {
            QFile file(status);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.startsWith("SigCgt:") &&
                    (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1) & 1))
                    return true;
            }
            QThread::msleep(1);
        }
        return false;
    }

    // Waits until the window manager lists `window` among its clients. Its frame
    // extents are no sign: openbox answers the frame-extents request Qt sends
    // before mapping.
    void WaitUntilManaged(const QString& window) const {
        m_xvfb.WaitUntilManaged(window.toUInt(), Scaled(20000));
    }

    // Asks the window manager to close `window`, as a pager or taskbar does.
    void SendCloseRequest(xcb_window_t window) const {
        xcb_connection_t* connection =
            xcb_connect(m_xvfb.Display().toLatin1().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_CLOSE_WINDOW";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
                                  nullptr),
            &free);
        ASSERT_TRUE(atom);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom->atom;
        event.data.data32[1] = 2;  // a pager or other tool asks
        // Checked: waiting for the server to take the request before the
        // connection closes. A request written just before the close was now
        // and then lost on a loaded machine.
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_send_event_checked(connection, 0, root,
                                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                               reinterpret_cast<const char*>(&event)));
        EXPECT_EQ(error, nullptr);
        free(error);
        xcb_disconnect(connection);
    }

    void Signal(int signo) { ::kill(static_cast<pid_t>(m_kestrin.processId()), signo); }

    // The program ends by itself, normally, within the time-out.
    void ExpectCleanExit() {
        ASSERT_TRUE(m_kestrin.state() == QProcess::NotRunning ||
                    m_kestrin.waitForFinished(Scaled(20000)))
            << "still running";
        EXPECT_EQ(m_kestrin.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_kestrin.exitCode(), 0);
        m_stderr = QString::fromLocal8Bit(m_kestrin.readAllStandardError());
    }

    QByteArray FileBytes(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The record as the file holds it, uncleaned.
    SettingsRecord Stored() const {
        const QByteArray bytes = FileBytes(Path());
        EXPECT_EQ(bytes.size(), static_cast<qsizetype>(kSettingsFileSize));
        SettingsBytes image{};
        std::copy_n(bytes.constData() + kSettingsHeaderSize,
                    std::min<qsizetype>(image.size(), bytes.size() - kSettingsHeaderSize),
                    image.begin());
        return DeserializeSettings(image);
    }
    void Store(const SettingsRecord& record) { ASSERT_TRUE(WriteSettingsFile(Path(), record)); }
    static SettingsRecord FullWindow(WindowRect rect) {
        SettingsRecord record;
        ApplyDefaultSettings(record);
        record.windowRect = rect;
        record.fullDetails = 1;
        record.selectedTab = 4;
        return record;
    }

    // The geometry xdotool reports: position and size.
    QRect Geometry(const QString& window) const {
        const QString text = Run("xdotool", {"getwindowgeometry", window});
        const QString position = text.section("Position: ", 1).section(' ', 0, 0);
        const QString size = text.section("Geometry: ", 1).section('\n', 0, 0);
        return {position.section(',', 0, 0).toInt(), position.section(',', 1, 1).toInt(),
                size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt()};
    }

    // Where the window's own area is on the screen, as the X server says (xdotool adds
    // the frame's offset to the position it reports).
    QRect ScreenGeometry(const QString& window) const {
        const QString text = Run("xwininfo", {"-id", window});
        const auto value = [&text](const char* label) {
            return text.section(label, 1).section('\n', 0, 0).trimmed().toInt();
        };
        return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
                value("Height:")};
    }

    XvfbServer m_xvfb;
    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
    QProcessEnvironment m_env;
    QProcess m_kestrin;
    QProcess m_openbox;
    QString m_stderr;
};

TEST_F(SettingsE2ETest, SymlinkedSettingsLeaveTheLinkedFileByteForByte) {
    SettingsRecord outside = FullWindow({200, 100, 900, 700});
    const QString target = m_outside.filePath("precious.cfg");
    ASSERT_TRUE(WriteSettingsFile(target, outside));
    const QByteArray before = FileBytes(target);
    ASSERT_TRUE(QFile::link(target, Path()));

    Start();
    ASSERT_FALSE(WaitForMainWindow().isEmpty());
    Signal(SIGTERM);
    ExpectCleanExit();

    EXPECT_EQ(FileBytes(target), before);
    EXPECT_EQ(QFileInfo(Path()).symLinkTarget(), target);
    EXPECT_EQ(m_stderr.count(QString(kSettingsFileName) + " is a symbolic link"), 1)
        << m_stderr.toStdString();
}

TEST_F(SettingsE2ETest, NamedPipeAtTheSettingsPathDoesNotBlockStartUp) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0644), 0);
    Start();
    ASSERT_FALSE(WaitForMainWindow().isEmpty()) << "start-up waits for a writer";
    Signal(SIGTERM);
    ExpectCleanExit();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(m_stderr.contains("is a named pipe")) << m_stderr.toStdString();
}

TEST_F(SettingsE2ETest, ReadOnlySettingsFileKeepsItsMode) {
    Store(FullWindow({50, 60, 750, 660}));
    ASSERT_TRUE(
        QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Start();
    ASSERT_FALSE(WaitForMainWindow().isEmpty());
    Signal(SIGTERM);
    ExpectCleanExit();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Stored().windowRect, (WindowRect{50, 60, 750, 660}));
}

// Stop requests at any moment of the run save the settings: right after the
// handler is in place (long before the window exists), and once it is shown.
TEST_F(SettingsE2ETest, StopRequestsFromTheFirstMomentOnSaveTheSettings) {
    struct Case {
        const char* name;
        int signo;
        bool early;
    };
    for (const Case& c : {Case{"SIGTERM during start-up", SIGTERM, true},
                          Case{"SIGHUP during start-up", SIGHUP, true},
                          Case{"SIGHUP with the window shown", SIGHUP, false}}) {
        QFile::remove(Path());
        Start();
        if (c.early)
            ASSERT_TRUE(WaitForSignalHandler()) << c.name;
        else
            ASSERT_FALSE(WaitForMainWindow().isEmpty()) << c.name;
        Signal(c.signo);
        ExpectCleanExit();
        ASSERT_EQ(FileBytes(Path()).size(), static_cast<qsizetype>(kSettingsFileSize)) << c.name;
        EXPECT_EQ(Stored().windowRect, (WindowRect{0, 0, 690, 590})) << c.name;
    }
}

// The close request a window manager sends (_NET_CLOSE_WINDOW, which openbox
// turns into WM_DELETE_WINDOW), and another client destroying the window, end
// the program with its settings saved.
TEST_F(SettingsE2ETest, WindowManagerCloseAndDestroyedWindowEndTheProgramAndSave) {
    ASSERT_TRUE(StartOpenbox()) << "openbox is needed (apt-get install openbox)";
    for (const bool destroy : {false, true}) {
        QFile::remove(Path());
        Start();
        const QString window = WaitForMainWindow();
        ASSERT_FALSE(window.isEmpty());
        // Openbox ignores a close request for a window it does not manage yet.
        WaitUntilManaged(window);
        if (destroy)
            Run("xdotool", {"windowclose", window});
        else
            SendCloseRequest(window.toUInt());
        ExpectCleanExit();
        EXPECT_EQ(FileBytes(Path()).size(), static_cast<qsizetype>(kSettingsFileSize))
            << (destroy ? "destroyed" : "closed");
    }
}

// A start and a stop in a plain session, full view and compact, write nothing on standard
// error: a warning there is a fault to mend.
TEST_F(SettingsE2ETest, APlainRunSaysNothingOnStandardError) {
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_env.insert("XDG_RUNTIME_DIR", runtime.path());
    for (const bool compact : {false, true}) {
        SettingsRecord record = FullWindow({120, 90, 820, 690});
        record.fullDetails = compact ? 0 : 1;
        Store(record);
        Start();
        ASSERT_FALSE(WaitForMainWindow().isEmpty());
        ASSERT_TRUE(WaitForSignalHandler());
        QThread::msleep(Scaled(1500));  // a few ticks
        Signal(SIGTERM);
        ExpectCleanExit();
        EXPECT_EQ(m_stderr, "") << (compact ? "compact" : "full view");
    }
}

// The display goes away under the program (its X server ends): the program leaves, as
// it must, but first saves what the user changed in this run.
TEST_F(SettingsE2ETest, ALostDisplayStillSavesTheSettings) {
    Store(FullWindow({120, 90, 820, 690}));
    Start();
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty());
    Run("xdotool", {"windowmove", window, "300", "200"});
    QElapsedTimer clock;
    clock.start();
    while (ScreenGeometry(window).topLeft() != QPoint(300, 200) && clock.elapsed() < Scaled(5000))
        QThread::msleep(50);
    ASSERT_EQ(ScreenGeometry(window).topLeft(), QPoint(300, 200));
    QThread::msleep(Scaled(300));  // the move reaches the program
    m_xvfb.Stop();
    ASSERT_TRUE(m_kestrin.waitForFinished(Scaled(20000)));
    EXPECT_EQ(Stored().windowRect, (WindowRect{300, 200, 1000, 800}));
}

// A frozen display (its server stopped) holds the event loop for ever: a stop request
// still saves what the window held and ends the program within about a second.
TEST_F(SettingsE2ETest, AStopRequestEndsTheProgramAndSavesWhileTheDisplayIsFrozen) {
    Store(FullWindow({120, 90, 820, 690}));
    Start();
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(WaitForSignalHandler());
    Run("xdotool", {"windowmove", window, "300", "200"});
    QThread::msleep(Scaled(2500));  // the move reaches the program, a tick keeps it
    const auto server = static_cast<pid_t>(m_xvfb.Pid());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    Signal(SIGTERM);
    const bool ended = m_kestrin.waitForFinished(Scaled(10000));
    const qint64 took = clock.elapsed();
    ::kill(server, SIGCONT);
    ASSERT_TRUE(ended) << "still running while the display is frozen";
    EXPECT_LT(took, Scaled(3000));
    EXPECT_EQ(m_kestrin.exitCode(), 0);
    EXPECT_EQ(Stored().windowRect, (WindowRect{300, 200, 1000, 800}));
}

// Any X client may send a made-up DestroyNotify for the window: it is not the server's
// word that the window is gone, and the program runs on.
TEST_F(SettingsE2ETest, AForgedDestroyNotifyLeavesTheProgramRunning) {
    Start();
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(WaitForSignalHandler());
    xcb_connection_t* connection = xcb_connect(m_xvfb.Display().toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = window.toUInt();
    event.window = window.toUInt();
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_send_event_checked(connection, 0, window.toUInt(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&event)));
    EXPECT_EQ(error, nullptr);
    free(error);
    xcb_disconnect(connection);
    EXPECT_FALSE(m_kestrin.waitForFinished(Scaled(2000))) << "ended by a forged event";
    Signal(SIGTERM);
    ExpectCleanExit();
}

// A start and a close without moving leave the stored rectangle as it was,
// with a window manager's frame around the window or without one.
TEST_F(SettingsE2ETest, RestartsKeepTheStoredRectangle) {
    for (const bool managed : {false, true}) {
        if (managed) {
            ASSERT_TRUE(StartOpenbox()) << "openbox is needed (apt-get install openbox)";
        }
        for (const bool compact : {false, true}) {
            SettingsRecord record = FullWindow({120, 90, 820, 690});
            record.fullDetails = compact ? 0 : 1;
            Store(record);
            for (int run = 0; run < 2; ++run) {
                Start();
                const QString window = WaitForMainWindow();
                ASSERT_FALSE(window.isEmpty());
                if (managed)
                    WaitUntilManaged(window);
                QThread::msleep(Scaled(500));  // let the frame's position reach the program
                Signal(SIGTERM);
                ExpectCleanExit();
                EXPECT_EQ(Stored().windowRect, record.windowRect)
                    << (managed ? "openbox" : "no window manager") << (compact ? ", compact" : "")
                    << ", run " << run;
            }
        }
    }
}

// An ordinary user's settings file that cannot be read (mode 0000): the program runs on
// the defaults, says so once, and leaves the file as it was.
TEST_F(SettingsE2ETest, AnUnreadableSettingsFileIsNeverReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the program as another user, which needs root";
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(m_dir.path()).constData(), kNobody, kNobody), 0);
    Store(FullWindow({200, 100, 900, 700}));
    const QByteArray before = FileBytes(Path());
    const QByteArray name = QFile::encodeName(Path());
    ASSERT_EQ(::chown(name.constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(name.constData(), 0), 0);

    QProcessEnvironment env = m_env;
    env.insert("HOME", m_dir.path());
    m_kestrin.setProcessEnvironment(env);
    m_kestrin.setWorkingDirectory(m_dir.path());
    m_kestrin.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", KESTRIN_BINARY,
                                "--new-window", "--config", Path()});
    ASSERT_TRUE(m_kestrin.waitForStarted(5000));
    ASSERT_FALSE(WaitForMainWindow().isEmpty());
    ASSERT_TRUE(WaitForSignalHandler());
    Signal(SIGTERM);
    ExpectCleanExit();

    struct stat facts {};
    ASSERT_EQ(::stat(name.constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0u);
    EXPECT_EQ(FileBytes(Path()), before);
    EXPECT_EQ(m_stderr.count("cannot be read (Permission denied)"), 1) << m_stderr.toStdString();
}

// A window the user moved under a window manager comes back where it was left, start
// after start, when it is closed the way a user closes it.
TEST_F(SettingsE2ETest, AMovedWindowComesBackWhereItWasLeftAtEveryStart) {
    ASSERT_TRUE(StartOpenbox()) << "openbox is needed (apt-get install openbox)";
    Store(FullWindow({120, 90, 820, 690}));
    QRect left;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Start();
        const QString window = WaitForMainWindow();
        ASSERT_FALSE(window.isEmpty());
        WaitUntilManaged(window);
        QThread::msleep(Scaled(500));
        if (run == 0) {
            // Moved through the window manager.
            Run("xdotool", {"windowmove", window, "300", "50"});
            QThread::msleep(Scaled(500));
            left = ScreenGeometry(window);
            ASSERT_NE(left.topLeft(), QPoint(120, 90));
        } else {
            EXPECT_EQ(ScreenGeometry(window), left);
        }
        SendCloseRequest(window.toUInt());
        ExpectCleanExit();
        EXPECT_EQ(Stored().windowRect, (WindowRect{left.x(), left.y(), left.x() + left.width(),
                                                   left.y() + left.height()}));
    }
}

// Stored rectangles from damaged files start a window that fits the 1280 x 800
// screen, at any scale.
TEST_F(SettingsE2ETest, HugeOrFarAwayRectanglesStartAWindowThatFitsTheScreen) {
    struct Case {
        const char* name;
        WindowRect stored;
        const char* scale;
        QRect screen;
    };
    const Case cases[] = {
        {"32767 x 32767", {0, 0, 32767, 32767}, "1", {0, 0, 1280, 800}},
        {"INT_MIN to INT_MAX", {kMin, kMin, kMax, kMax}, "1", {0, 0, 1280, 800}},
        {"INT_MAX corner", {kMax - 700, kMax - 600, kMax, kMax}, "1", {0, 0, 1280, 800}},
        {"beyond the screen", {4000, 3000, 4690, 3590}, "1", {0, 0, 1280, 800}},
        {"default size at scale 2", {0, 0, 690, 590}, "2", {0, 0, 640, 400}},
    };
    for (const Case& c : cases) {
        Store(FullWindow(c.stored));
        m_env.insert("QT_SCALE_FACTOR", c.scale);
        Start();
        const QString window = WaitForMainWindow();
        ASSERT_FALSE(window.isEmpty()) << c.name;
        const QRect onScreen = Geometry(window);
        EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(onScreen)) << c.name;
        Signal(SIGTERM);
        ExpectCleanExit();
        const WindowRect saved = Stored().windowRect;
        EXPECT_TRUE(c.screen.contains(
            QRect(saved.left, saved.top, int(saved.Width()), int(saved.Height()))))
            << c.name << ": " << saved.left << "," << saved.top << " " << saved.right << ","
            << saved.bottom;
    }
}

// A file whose lists lost their widths: the Details list shows its default
// columns again, and they are saved.
TEST_F(SettingsE2ETest, DetailsListOfADamagedFileShowsItsDefaultColumns) {
    SettingsRecord record = FullWindow({0, 0, 900, 600});
    record.selectedTab = 3;
    for (auto& column : record.detailsColumns)
        column = {};
    Store(record);
    Start();
    ASSERT_FALSE(WaitForMainWindow().isEmpty());
    QThread::msleep(500);
    Signal(SIGTERM);
    ExpectCleanExit();
    SettingsRecord defaults;
    ApplyDefaultSettings(defaults);
    const SettingsRecord saved = Stored();
    for (std::size_t i = 0; i < kDetailsColumnCount; ++i)
        EXPECT_EQ(saved.detailsColumns[i].width, defaults.detailsColumns[i].width) << i;
}

}  // namespace
}  // namespace kestrin
