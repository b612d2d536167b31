// Kestrin in a Wayland session as an ordinary user would run it: a headless sway with a
// native Wayland terminal (foot) and an X program through Xwayland (xlogo) open, Kestrin
// itself once natively and once through Xwayland. The compositor's own view of the
// windows (its IPC tree) is what the window commands are checked against.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "HeadlessCompositor.h"
#include "TestAccount.h"
#include "TestUnit.h"
#include "procinfo/ProcessRecord.h"
#include "ui/CCoolListCtrl.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

struct Row {
    int group = 0;
    int state = 0;
    qint64 pid = 0;
    QString name;
};

// The session probe (Kestrin driven through its standard input) run as the account.
class Probe {
public:
    Probe(const HeadlessCompositor& sway, const TestAccount& account, const QString& platform,
          const QString& folder) {
        QProcessEnvironment environment = sway.ClientEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments{QStringLiteral("--reuid=%1").arg(account.Uid()),
                              QStringLiteral("--regid=%1").arg(account.Gid()),
                              QStringLiteral("--clear-groups"), QStringLiteral(SESSION_PROBE)};
        m_process.start(QStringLiteral("setpriv"), arguments);
        m_ready = m_process.waitForStarted(5000) && ReadLine(60000) == "ready";
    }
    ~Probe() {
        m_process.closeWriteChannel();  // closes the window, as the user would
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool IsReady() const { return m_ready; }
    qint64 Pid() const { return m_process.processId(); }

    // The lines a command answers with, up to its "end" line (or its one line).
    QStringList Ask(const QByteArray& command, bool block) {
        m_process.write(command + "\n");
        QStringList lines;
        for (QString line = ReadLine(30000); !line.isNull(); line = ReadLine(30000)) {
            if (block && line == "end")
                break;
            lines << line;
            if (!block)
                break;
        }
        return lines;
    }
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        for (const QString& line : Ask("rows", true)) {
            const QStringList words = line.split(' ');
            if (words.size() >= 4 && words[0] == "row")
                rows.push_back({words[1].toInt(), words[2].toInt(), words[3].toLongLong(),
                                words.mid(4).join(' ')});
        }
        return rows;
    }

private:
    QString ReadLine(int patienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < patienceMs &&
               m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(200);
        if (!m_process.canReadLine())
            return {};
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    bool m_ready = false;
};

const Row* ProcessRow(const std::vector<Row>& rows, qint64 pid) {
    for (const Row& row : rows) {
        if (row.pid == pid && row.state != RS_CHILD)
            return &row;
    }
    return nullptr;
}

int WindowRows(const std::vector<Row>& rows, qint64 pid) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [pid](const Row& row) {
        return row.pid == pid && row.state == RS_CHILD;
    }));
}

// Ended: no such process, or one left for its parent to reap.
bool Gone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

QString Describe(const std::vector<Row>& rows) {
    QStringList lines;
    for (const Row& row : rows)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(row.group)
                     .arg(row.state)
                     .arg(row.pid)
                     .arg(row.name);
    return lines.join('\n');
}

class WaylandSessionTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!HeadlessCompositor::IsInstalled())
            GTEST_SKIP() << "sway is not installed";
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the session as an ordinary account";
        m_account = std::make_unique<TestAccount>();
        ASSERT_TRUE(m_account->IsValid());
        m_sway = std::make_unique<HeadlessCompositor>(m_account->Name());
        ASSERT_TRUE(m_sway->IsRunning()) << m_sway->Failure().toStdString();
        // The account has no login shell for the terminal to run.
        m_foot = m_sway->StartClient(
            {QStringLiteral("foot"), QStringLiteral("sleep"), QStringLiteral("600")});
        // Xwayland starts with the first X client; xlogo gives it a moment to listen.
        m_xlogo = m_sway->StartClient(
            {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("sleep 0.5; exec xlogo")});
        ASSERT_TRUE(m_foot > 0 && m_xlogo > 0);
        for (const qint64 pid : {m_foot, m_xlogo}) {
            ASSERT_TRUE(m_sway->WaitForView([pid](const auto& v) { return v.pid == pid; }, 20000))
                << "no window of " << pid << " (foot " << m_foot << "): "
                << m_sway->Message({QStringLiteral("-t"), QStringLiteral("get_tree")})
                       .toStdString();
        }
        // The probe keeps its settings in its working folder, which the account owns.
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_EQ(
            ::chown(m_folder.path().toLocal8Bit().constData(), m_account->Uid(), m_account->Gid()),
            0);
        m_probe = std::make_unique<Probe>(*m_sway, *m_account, GetParam(), m_folder.path());
        ASSERT_TRUE(m_probe->IsReady()) << "Kestrin did not list its processes";
    }
    void TearDown() override {
        m_probe.reset();
        m_sway.reset();
        if (m_account)
            m_account->EndItsProcesses();
    }
    // The probe's answer to a command on the first window row of a process.
    std::string Do(qint64 pid, unsigned command) {
        const QStringList answer = m_probe->Ask(
            "do " + QByteArray::number(pid) + " " + QByteArray::number(command), false);
        return answer.join('\n').toStdString();
    }
    bool Native() const { return QString::fromLatin1(GetParam()) == "wayland"; }

    // Waits until both programs are apps with one window row each; `rows` has the
    // last rows seen either way.
    bool WaitForBothApps(std::vector<Row>& rows) {
        return QTest::qWaitFor(
            [&] {
                rows = m_probe->Rows();
                for (const qint64 pid : {m_foot, m_xlogo}) {
                    const Row* row = ProcessRow(rows, pid);
                    if (!row || row->group != PT_APP || WindowRows(rows, pid) != 1)
                        return false;
                }
                return true;
            },
            20000);
    }

    std::unique_ptr<TestAccount> m_account;
    std::unique_ptr<HeadlessCompositor> m_sway;
    QTemporaryDir m_folder;
    std::unique_ptr<Probe> m_probe;
    qint64 m_foot = 0;
    qint64 m_xlogo = 0;
};

TEST_P(WaylandSessionTest, NativeAndXProgramsAndKestrinItselfAreAppsWithTheirWindows) {
    std::vector<Row> rows;
    EXPECT_TRUE(WaitForBothApps(rows)) << Describe(rows).toStdString();
    for (const qint64 pid : {m_foot, m_xlogo, m_probe->Pid()}) {
        const Row* row = ProcessRow(rows, pid);
        ASSERT_NE(row, nullptr) << pid << "\n" << Describe(rows).toStdString();
        EXPECT_EQ(row->group, PT_APP) << row->name.toStdString() << "\n"
                                      << Describe(rows).toStdString();
    }
    EXPECT_EQ(WindowRows(rows, m_foot), 1) << Describe(rows).toStdString();
    EXPECT_EQ(WindowRows(rows, m_xlogo), 1) << Describe(rows).toStdString();

    // The compact list has the same windows.
    const QStringList tasks = m_probe->Ask("tasks", true);
    for (const qint64 pid : {m_foot, m_xlogo}) {
        EXPECT_TRUE(std::any_of(tasks.begin(), tasks.end(),
                                [pid](const QString& line) {
                                    return line.startsWith(QStringLiteral("task %1 ").arg(pid));
                                }))
            << pid << ": " << tasks.join('\n').toStdString();
    }

    // "Always on top" works through Xwayland only; natively it says why not.
    const QStringList above = m_probe->Ask("above", false);
    ASSERT_EQ(above.size(), 1);
    EXPECT_EQ(above[0].startsWith("above 1"), !Native()) << above[0].toStdString();
}

TEST_P(WaylandSessionTest, SwitchToAndEndTaskActOnTheNativeWindow) {
    std::vector<Row> rows;
    ASSERT_TRUE(WaitForBothApps(rows)) << Describe(rows).toStdString();
    // xlogo, started last, has the focus; Switch to gives it to the terminal.
    m_sway->Message({QStringLiteral("[pid=%1] focus").arg(m_xlogo)});
    ASSERT_EQ(Do(m_foot, cmd::kTaskSwitchTo), "done 1");
    const qint64 foot = m_foot;
    EXPECT_TRUE(
        m_sway->WaitForView([foot](const auto& v) { return v.pid == foot && v.focused; }, 10000))
        << "the terminal did not get the focus";

    // End task asks the window to close; the terminal closes and ends.
    ASSERT_EQ(Do(m_foot, cmd::kTaskEndTask), "done 1");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto views = m_sway->Views();
            return std::none_of(views.begin(), views.end(),
                                [foot](const auto& v) { return v.pid == foot; }) &&
                   Gone(foot);
        },
        15000))
        << "the terminal is still there";
}

// A compositor that shows its clients no window list (weston here; GNOME alike): the
// programs the desktop started in application units are apps all the same, without
// window rows, and nothing is listed in the compact list.
TEST(WestonSessionTest, AppsComeFromTheirUnitsWithoutWindowRows) {
    using Kind = HeadlessCompositor::Kind;
    if (!HeadlessCompositor::IsInstalled(Kind::Weston))
        GTEST_SKIP() << "weston is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make application units";
    std::optional<test::Hierarchy> hierarchy = test::FindHierarchy(false);
    if (!hierarchy)
        hierarchy = test::FindHierarchy(true);
    if (!hierarchy)
        GTEST_SKIP() << "no control-group hierarchy of the service manager to make units in";
    TestAccount account;
    ASSERT_TRUE(account.IsValid());
    HeadlessCompositor weston(account.Name(), Kind::Weston);
    ASSERT_TRUE(weston.IsRunning()) << weston.Failure().toStdString();
    // A native client that needs no seat (headless weston has none).
    const qint64 client = weston.StartClient({QStringLiteral("weston-simple-shm")});
    ASSERT_GT(client, 0);
    // As a desktop's launcher starts it: in a scope named after its application.
    test::TestUnit unit(*hierarchy, "app-kestrintest-org.kestrin.SimpleShm-42.scope");
    ASSERT_EQ(unit.Error(), "");
    ASSERT_TRUE(unit.Move(static_cast<std::uint32_t>(client)));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_EQ(::chown(folder.path().toLocal8Bit().constData(), account.Uid(), account.Gid()), 0);
    Probe probe(weston, account, QStringLiteral("wayland"), folder.path());
    ASSERT_TRUE(probe.IsReady()) << "Kestrin did not list its processes";
    std::vector<Row> rows;
    const bool listed = QTest::qWaitFor(
        [&] {
            rows = probe.Rows();
            const Row* row = ProcessRow(rows, client);
            return row && row->group == PT_APP;
        },
        20000);
    EXPECT_TRUE(listed) << Describe(rows).toStdString();
    const Row* own = ProcessRow(rows, probe.Pid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->group, PT_APP) << "Kestrin itself";
    EXPECT_EQ(WindowRows(rows, client), 0) << Describe(rows).toStdString();
    for (const QString& task : probe.Ask("tasks", true))
        EXPECT_FALSE(task.startsWith(QStringLiteral("task %1 ").arg(client))) << task.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kestrin, WaylandSessionTest, ::testing::Values("wayland", "xcb"),
                         [](const auto& info) {
                             return std::string(info.param == std::string("wayland") ? "Native"
                                                                                     : "Xwayland");
                         });

}  // namespace
}  // namespace kestrin
