// A program whose only window is a dialog is an app, with and without a window manager.
#include <QStandardPaths>

#include "ProcessesViewFixture.h"

namespace kestrin {
namespace {

// A real dialog program as an ordinary user would start it (root's are the system's own).
class DialogProgram {
public:
    DialogProgram(const QString& display, const QStringList& command) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("HOME", QDir::tempPath());
        environment.insert("NO_AT_BRIDGE", "1");
        m_process.setProcessEnvironment(environment);
        if (::geteuid() == 0) {
            m_process.start(
                "setpriv",
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command);
        } else {
            m_process.start(command.front(), command.mid(1));
        }
        m_process.waitForStarted(5000);
    }
    ~DialogProgram() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }

private:
    QProcess m_process;
};

struct DialogCase {
    const char* what;
    QStringList command;
};

class DialogAppsTest : public CProcessesViewTest,
                       public ::testing::WithParamInterface<bool> {  // with openbox
protected:
    void SetUp() override {
        CProcessesViewTest::SetUp();
        if (IsSkipped())
            return;
        if (GetParam())
            ASSERT_TRUE(m_xvfb.StartOpenbox(m_openbox, 20000));
    }
    void TearDown() override {
        if (m_openbox.state() != QProcess::NotRunning) {
            m_openbox.terminate();
            if (!m_openbox.waitForFinished(3000))
                m_openbox.kill();
            m_openbox.waitForFinished(1000);
        }
        CProcessesViewTest::TearDown();
    }
    // The group of the process's row once a tick has seen its window; 0 when it has no row.
    std::uint8_t GroupOnceShown(std::uint32_t pid) {
        std::uint8_t group = 0;
        QTest::qWaitFor(
            [&] {
                Tick();
                const int row = RowOf(pid);
                group = row < 0 ? 0 : Model().Data(row)->group;
                return group == PT_APP;
            },
            15000);
        return group;
    }

    QProcess m_openbox;
};

TEST_P(DialogAppsTest, ADialogOnScreenIsAnApp) {
    if (QStandardPaths::findExecutable("zenity").isEmpty() ||
        QStandardPaths::findExecutable("xmessage").isEmpty())
        GTEST_SKIP() << "zenity or xmessage is not installed";
    const std::vector<DialogCase> cases = {
        {"an information box (titled, fixed size)",
         {"zenity", "--info", "--title=Kestrin dialog test", "--text=Done."}},
        {"a question box", {"zenity", "--question", "--text=Go on?"}},
        {"a message window of the X toolkit", {"xmessage", "-center", "Done."}},
    };
    StartViews();
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        DialogProgram dialog(m_xvfb.Display(), c.command);
        ASSERT_TRUE(WaitForRow(dialog.Pid()));
        EXPECT_EQ(GroupOnceShown(dialog.Pid()), PT_APP);
        const int row = RowOf(dialog.Pid());
        ASSERT_GE(row, 0);
        EXPECT_EQ(Model().Text(row, kColType).toStdString(), "App");
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogAppsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("None");
                         });

}  // namespace
}  // namespace kestrin
