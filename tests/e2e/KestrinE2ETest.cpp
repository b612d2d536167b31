#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "WaitScale.h"
#include "XvfbServer.h"
#include "settings/ColumnOrder.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

class KestrinE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", m_xvfb.Display());
        m_env.remove("QT_QPA_PLATFORM");
        m_env.remove("WAYLAND_DISPLAY");
        // The user's folders, so a run never touches the real ones.
        m_env.insert("XDG_CONFIG_HOME", m_config.path());
        m_env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    }

    QString Run(const QString& program, const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(program, args);
        tool.waitForFinished(5000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    QString Tool(const QStringList& args) const { return Run("xdotool", args); }

    // The X window ids of the main windows on screen.
    QStringList MainWindows() const {
        return Tool({"search", "--onlyvisible", "--name", "^Kestrin Task Manager$"})
            .split('\n', Qt::SkipEmptyParts);
    }

    // Waits until that many main windows are on screen; the first one's id,
    // or empty after the time-out.
    QString WaitForMainWindow(qsizetype count = 1) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Scaled(20000)) {
            const QStringList ids = MainWindows();
            if (ids.size() == count)
                return ids.first();
            QThread::msleep(100);
        }
        return {};
    }

    // A window manager on the display, so windows can be minimised.
    bool StartWindowManager(QProcess& manager) const {
        return m_xvfb.StartOpenbox(manager, Scaled(10000));
    }

    void Start(QProcess& kestrin, const QStringList& args = {}) const {
        kestrin.setProcessEnvironment(m_env);
        kestrin.setWorkingDirectory(m_dir.path());
        kestrin.setProcessChannelMode(QProcess::ForwardedChannels);
        kestrin.start(KESTRIN_BINARY, args);
        ASSERT_TRUE(kestrin.waitForStarted(5000));
    }

    static void Stop(QProcess& kestrin) {
        ::kill(static_cast<pid_t>(kestrin.processId()), SIGTERM);
        ASSERT_TRUE(kestrin.waitForFinished(Scaled(10000)));
        EXPECT_EQ(kestrin.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kestrin.exitCode(), 0);
    }

    QByteArray Settings() const {
        QFile file(m_dir.filePath(kSettingsFileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString UserSettingsPath() const { return m_config.filePath("kestrin/Kestrin.cfg"); }

    XvfbServer m_xvfb;
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
};

TEST_F(KestrinE2ETest, FirstRunShowsTheWindowAndSavesTheSettingsOnSigterm) {
    QProcess kestrin;
    Start(kestrin);
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window titled Kestrin Task Manager";
    const QString geometry = Tool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.contains("Position: 0,0")) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains("Geometry: 690x590")) << geometry.toStdString();
    // The class that docks match with the desktop entry's StartupWMClass.
    EXPECT_EQ(Run("xprop", {"-id", window, "WM_CLASS"}),
              "WM_CLASS(STRING) = \"kestrin\", \"Kestrin\"");
    Stop(kestrin);

    // With no Kestrin.cfg where it started, the settings go to the user's
    // configuration folder, and nowhere else.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(kSettingsFileName)));
    QFile file(UserSettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    ASSERT_EQ(saved.size(), static_cast<qsizetype>(kSettingsFileSize));
    EXPECT_EQ(saved.left(32), QByteArray("K\0E\0S\0T\0R\0I\0N\0S\0T\0A\0T\0E\0F\0I\0L\0E\0", 32));
    SettingsRecord record;
    LoadSettingsRecord(UserSettingsPath(), record);
    EXPECT_EQ(record.windowRect, (WindowRect{0, 0, 690, 590}));
    EXPECT_EQ(record.fullDetails, 0);
    EXPECT_EQ(record.updateInterval, 1.0f);
    EXPECT_EQ(record.detailsColumns[31].width, 123);
}

// The display order a list builds when the file keeps none, as positions kept at
// close: hidden columns at the left edge (the last one first), then the shown ones in
// their order.
template <typename Columns>
void DefaultPositions(Columns& columns) {
    std::uint8_t visual = 0;
    for (int i = static_cast<int>(columns.size()) - 1; i >= 0; --i) {
        if (columns[static_cast<std::size_t>(i)].width == 0)
            PositionByte(columns[static_cast<std::size_t>(i)]) = ++visual;
    }
    for (auto& column : columns) {
        if (column.width != 0)
            PositionByte(column) = ++visual;
    }
}

TEST_F(KestrinE2ETest, StoredPlacementSurvivesARestartByteForByte) {
    SettingsRecord record;
    ApplyDefaultSettings(record);
    record.windowRect = {120, 80, 920, 680};
    // Not the Details tab: its list owns the columns' visible flags and
    // recomputes them from what the window shows.
    record.selectedTab = 4;
    record.fullDetails = 1;
    record.updateInterval = 0.5f;
    ASSERT_TRUE(WriteSettingsFile(m_dir.filePath(kSettingsFileName), record));
    const QByteArray before = Settings();

    QProcess kestrin;
    Start(kestrin);
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty());
    const QString geometry = Tool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.contains("Position: 120,80")) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains("Geometry: 800x600")) << geometry.toStdString();
    QThread::msleep(1200);  // a few ticks
    Stop(kestrin);

    // The colours are rewritten at every start and the column order is kept at close;
    // everything else comes back as stored.
    SettingsRecord expected = record;
    expected.diskColor = 0x000CA64D;
    expected.networkColor = 0x00014FA7;
    DefaultPositions(expected.processColumns);
    DefaultPositions(expected.detailsColumns);
    DefaultPositions(expected.userColumns);
    QByteArray expectedFile = before;
    const SettingsBytes image = SerializeSettings(expected);
    expectedFile.replace(kSettingsHeaderSize, image.size(),
                         QByteArray(reinterpret_cast<const char*>(image.data()), image.size()));
    EXPECT_EQ(Settings(), expectedFile);
    EXPECT_FALSE(QFile::exists(m_config.filePath("kestrin"))) << "the local file is the only one";
}

TEST_F(KestrinE2ETest, ConfigOptionNamesTheSettingsFile) {
    QProcess kestrin;
    Start(kestrin, {"--config", "mine.cfg"});
    ASSERT_FALSE(WaitForMainWindow().isEmpty());
    Stop(kestrin);
    EXPECT_EQ(QFileInfo(m_dir.filePath("mine.cfg")).size(), static_cast<qint64>(kSettingsFileSize));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(kSettingsFileName)));
    EXPECT_FALSE(QFile::exists(m_config.filePath("kestrin")));
}

TEST_F(KestrinE2ETest, SecondStartShowsTheFirstWindowUnlessANewOneIsAsked) {
    QProcess manager;
    ASSERT_TRUE(StartWindowManager(manager)) << "openbox did not start";
    QProcess first;
    Start(first);
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty());
    Tool({"windowminimize", "--sync", window});
    ASSERT_TRUE(MainWindows().isEmpty()) << "the window did not minimise";

    QProcess second;
    Start(second);
    ASSERT_TRUE(second.waitForFinished(Scaled(15000)));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(WaitForMainWindow(), window) << "the first window did not come back";
    EXPECT_EQ(Run("xprop", {"-root", "_NET_ACTIVE_WINDOW"})
                  .section(QLatin1Char(' '), -1)
                  .toUInt(nullptr, 0),
              window.toUInt());

    QProcess third;
    Start(third, {"--new-window"});
    EXPECT_FALSE(WaitForMainWindow(2).isEmpty()) << "--new-window opened no second window";
    Stop(third);
    Stop(first);
    manager.terminate();
    manager.waitForFinished(5000);
}

}  // namespace
}  // namespace kestrin
