#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "XvfbServer.h"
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
    }

    QString Tool(const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start("xdotool", args);
        tool.waitForFinished(5000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The X window id of the main window, or empty after the time-out.
    QString WaitForMainWindow() const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            const QString id = Tool({"search", "--onlyvisible", "--name", "^Windows Task Manager$"})
                                   .section('\n', 0, 0);
            if (!id.isEmpty())
                return id;
            QThread::msleep(100);
        }
        return {};
    }

    void Start(QProcess& kestrin) const {
        kestrin.setProcessEnvironment(m_env);
        kestrin.setWorkingDirectory(m_dir.path());
        kestrin.setProcessChannelMode(QProcess::ForwardedChannels);
        kestrin.start(KESTRIN_BINARY, {});
        ASSERT_TRUE(kestrin.waitForStarted(5000));
    }

    static void Stop(QProcess& kestrin) {
        ::kill(static_cast<pid_t>(kestrin.processId()), SIGTERM);
        ASSERT_TRUE(kestrin.waitForFinished(10000));
        EXPECT_EQ(kestrin.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kestrin.exitCode(), 0);
    }

    QByteArray Settings() const {
        QFile file(m_dir.filePath(kSettingsFileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    XvfbServer m_xvfb;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

TEST_F(KestrinE2ETest, FirstRunShowsTheWindowAndSavesTheSettingsOnSigterm) {
    QProcess kestrin;
    Start(kestrin);
    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window titled Windows Task Manager";
    const QString geometry = Tool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.contains("Position: 0,0")) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains("Geometry: 690x590")) << geometry.toStdString();
    Stop(kestrin);

    const QByteArray saved = Settings();
    ASSERT_EQ(saved.size(), static_cast<qsizetype>(kSettingsFileSize));
    EXPECT_EQ(saved.left(32), QByteArray("K\0E\0S\0T\0R\0I\0N\0S\0T\0A\0T\0E\0F\0I\0L\0E\0", 32));
    SettingsRecord record;
    LoadSettingsRecord(m_dir.filePath(kSettingsFileName), record);
    EXPECT_EQ(record.windowRect, (WindowRect{0, 0, 690, 590}));
    EXPECT_EQ(record.fullDetails, 0);
    EXPECT_EQ(record.updateInterval, 1.0f);
    EXPECT_EQ(record.detailsColumns[31].width, 123);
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

    // The colours are rewritten at every start; everything else comes back as stored.
    SettingsRecord expected = record;
    expected.diskColor = 0x000CA64D;
    expected.networkColor = 0x00014FA7;
    QByteArray expectedFile = before;
    const SettingsBytes image = SerializeSettings(expected);
    expectedFile.replace(kSettingsHeaderSize, image.size(),
                         QByteArray(reinterpret_cast<const char*>(image.data()), image.size()));
    EXPECT_EQ(Settings(), expectedFile);
}

}  // namespace
}  // namespace kestrin
