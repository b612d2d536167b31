/*
 * Starts the program's probe build on a private Xvfb display alongside 3,000 idle child processes,
 * with at most 1,024 open files, and checks that it copes. The fixture points DISPLAY at the Xvfb
 * server. Run and WaitForMainWindow call xdotool to find the main window. The test then reads the
 * probe's standard output line by line until a report says every process was listed. It then
 * checks the table's row count, how many descriptors are open, that a screenshot of the window has
 * more than one colour, and that SIGTERM ends the program cleanly with a full-size settings file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <set>
#include <vector>

#include "Sleepers.h"
#include "WaitScale.h"
#include "XvfbServer.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

constexpr int kIdleProcesses = 3000;
// Set as both the soft and the hard limit, so the program cannot raise it for itself.
constexpr rlim_t kOpenFileLimit = 1024;

using kestrin::test::Sleepers;

class ManyProcessesE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", m_xvfb.Display());
        // Without these, an inherited platform or Wayland session could take the child away from
        // the Xvfb display named in DISPLAY.
        m_env.remove("QT_QPA_PLATFORM");
        m_env.remove("WAYLAND_DISPLAY");
    }

    // Blocks for up to 10 s; a tool that is missing or prints nothing yields an empty string.
    QString Run(const QString& program, const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(program, args);
        tool.waitForFinished(10000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    QString WaitForMainWindow() const {
        QElapsedTimer clock;
        clock.start();
        // Polls every 200 ms until the scaled bound (270 s at a wait scale of 3); the anchored
        // title and the first result line give a single id.
        while (clock.elapsed() < Scaled(90000)) {
            const QString id =
                Run("xdotool", {"search", "--onlyvisible", "--name", "^Kestrin Task Manager$"})
                    .section('\n', 0, 0);
            if (!id.isEmpty())
                return id;
            QThread::msleep(200);
        }
        return {};
    }

    XvfbServer m_xvfb;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

// System is in the filter so that links to sockets and pipes, whose targets are not files, are
// counted too; an unreadable directory gives 0.
int OpenDescriptors(qint64 pid) {
    return static_cast<int>(QDir(QString("/proc/%1/fd").arg(pid))
                                .entryList(QDir::NoDotAndDotDot | QDir::System)
                                .size());
}

// With 3,000 idle processes under a limit of 1,024 open files (hard and soft, so the
// program cannot raise it), the window draws, the Details table lists every one of
// them, descriptors are left over, and a stop request still saves the settings.
TEST_F(ManyProcessesE2ETest, ThousandsOfProcessesUnderALowOpenFileLimit) {
    Sleepers sleepers(kIdleProcesses);
    ASSERT_EQ(sleepers.Pids().size(), static_cast<std::size_t>(kIdleProcesses));
    QFile pids(m_dir.filePath("pids.txt"));
    ASSERT_TRUE(pids.open(QIODevice::WriteOnly));
    for (const pid_t pid : sleepers.Pids())
        pids.write(QByteArray::number(pid) + '\n');
    pids.close();

    QProcess kestrin;
    kestrin.setProcessEnvironment(m_env);
    kestrin.setWorkingDirectory(m_dir.path());
    // Standard error goes straight to the test's console, and standard output stays readable for
    // the probe's report lines.
    kestrin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child between fork and exec, so only the program gets the lower limit.
    kestrin.setChildProcessModifier([] {
        const rlimit limit{kOpenFileLimit, kOpenFileLimit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    kestrin.start(KESTRIN_PROBE_BINARY, {});
    ASSERT_TRUE(kestrin.waitForStarted(5000));

    const QString window = WaitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window titled Kestrin Task Manager";
    QString last;
    // With 3,000 processes this is "listed 3000 of 3000,", the prefix the loop waits for.
    const QString all = QString("listed %1 of %1,").arg(kIdleProcesses);
    QElapsedTimer clock;
    clock.start();
    while (!last.startsWith(all) && clock.elapsed() < Scaled(120000)) {
        // Each wait is capped at 500 ms so the clock is checked even when no output arrives; only
        // the latest complete line is kept.
        kestrin.waitForReadyRead(500);
        while (kestrin.canReadLine())
            last = QString::fromLocal8Bit(kestrin.readLine()).trimmed();
    }
    ASSERT_TRUE(last.startsWith(all)) << last.toStdString();
    const auto counts = QRegularExpression("rows (\\d+), count (\\d+)").match(last);
    ASSERT_TRUE(counts.hasMatch());
    EXPECT_EQ(counts.captured(1), counts.captured(2));
    // Leaves a margin of at least 128 below the limit, so fewer than 896 open descriptors.
    EXPECT_LT(OpenDescriptors(kestrin.processId()), static_cast<int>(kOpenFileLimit) - 128);

    // Drawn: a screenshot of the window is not one flat colour.
    QThread::msleep(1000);
    const QString shot = m_dir.filePath("shot.png");
    Run("import", {"-window", window, shot});
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    std::set<QRgb> colours;
    // Samples every fourth pixel in both directions; more than 8 distinct colours means the window
    // is not one flat fill.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8u);

    ::kill(static_cast<pid_t>(kestrin.processId()), SIGTERM);
    ASSERT_TRUE(kestrin.waitForFinished(Scaled(20000)));
    EXPECT_EQ(kestrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kestrin.exitCode(), 0);
    EXPECT_EQ(QFile(m_dir.filePath(kSettingsFileName)).size(),
              static_cast<qint64>(kSettingsFileSize));
}

}  // namespace
}  // namespace kestrin
