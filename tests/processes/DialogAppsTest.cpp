// A program whose only window is a dialog is an app, with and without a window manager.
#include <QStandardPaths>

#include "ProcessesViewFixture.h"

namespace kestrin {
namespace {

struct DialogCase {
    const char* what;
    QStringList command;
};

class DialogAppsTest : public CProcessesViewTest,
                       public ::testing::WithParamInterface<bool> {  // with openbox
protected:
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
    const WindowManagerRun manager(m_xvfb, GetParam());
    ASSERT_EQ(manager.Started(), GetParam());
    StartViews();
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        UserProgram dialog(m_xvfb.Display(), c.command);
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
