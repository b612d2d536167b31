#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "app/CKestrinApp.h"
#include "performance/CPerformanceView.h"
#include "performance/ResourceMonitorLauncher.h"
#include "platform/DesktopEntries.h"
#include "procinfo/IconCache.h"
#include "ui/CVelBtn.h"

namespace kestrin {
namespace {

using platform::test::FixtureTree;

// A session's application folders (the user's, then the system's) and program folder.
class MonitorTree {
public:
    // `name` in the applications folder of `folder` ("user" or "system").
    void Entry(const std::string& folder, const std::string& name, const std::string& body) {
        m_tree.Write(Folder(folder) + "/applications/" + name,
                     "[Desktop Entry]\nType=Application\nName=" + name + "\n" + body);
    }
    void Program(const std::string& name) { m_tree.Write("xdgData/bin/" + name, "#!/bin/sh\n"); }
    std::string Bin() const { return m_tree.Paths().xdgData + "/bin"; }

    platform::DesktopEntries Entries() const {
        const std::string data = m_tree.Paths().xdgData;
        platform::DesktopEntrySources sources;
        sources.applicationDirs = {data + "/user/applications", data + "/applications"};
        sources.programDirs = {Bin()};
        return platform::DesktopEntries(sources);
    }

private:
    static std::string Folder(const std::string& folder) {
        return folder == "user" ? "xdgData/user" : "xdgData";
    }

    FixtureTree m_tree;
};

// Which entry is chosen, by its program, for a set of entries and the current desktops.
TEST(ResourceMonitorLauncherTest, ChoosesAnInstalledGraphicalMonitorPreferringTheDesktopsOwn) {
    struct Case {
        const char* what;
        std::vector<std::string> desktops;
        const char* chosen;  // program name; nullptr for none
    };
    MonitorTree tree;
    for (const char* program : {"topview", "gmon", "kmon", "xmon", "plainmon", "ghostview"})
        tree.Program(program);
    // A terminal program first: it must not be started without a terminal.
    tree.Entry("system", "a-top.desktop",
               "Exec=topview\nTerminal=true\nCategories=System;Monitor;ConsoleOnly;\n");
    tree.Entry("system", "b-hidden-by-user.desktop",
               "Exec=ghostview\nCategories=System;Monitor;\n");
    tree.Entry("user", "b-hidden-by-user.desktop", "Hidden=true\n");
    tree.Entry("system", "c-nodisplay.desktop",
               "Exec=ghostview\nNoDisplay=true\nCategories=System;Monitor;\n");
    tree.Entry("system", "d-missing.desktop", "Exec=notinstalled\nCategories=System;Monitor;\n");
    tree.Entry("system", "e-tryexec.desktop",
               "Exec=ghostview\nTryExec=notinstalled\nCategories=System;Monitor;\n");
    tree.Entry("system", "f-editor.desktop", "Exec=ghostview %f\nCategories=Utility;\n");
    tree.Entry("system", "kestrin.desktop", "Exec=ghostview\nCategories=System;Monitor;\n");
    tree.Entry("system", "g-plain.desktop",
               "Exec=plainmon --tab=resources\nCategories=System;Monitor;\n");
    tree.Entry("system", "h-gnome.desktop", "Exec=gmon\nCategories=GNOME;GTK;System;Monitor;\n");
    tree.Entry("system", "i-kde.desktop",
               "Exec=kmon\nOnlyShowIn=KDE;\nCategories=Qt;KDE;System;Monitor;\n");
    tree.Entry("system", "j-xfce.desktop",
               "Exec=xmon\nOnlyShowIn=XFCE;\nNotShowIn=GNOME;\nCategories=System;Monitor;\n");
    const platform::DesktopEntries entries = tree.Entries();

    const Case cases[] = {
        {"no desktop: the first graphical, installed one", {}, "plainmon"},
        {"GNOME's own by category", {"ubuntu", "GNOME"}, "gmon"},
        {"KDE's own, shown only there", {"KDE"}, "kmon"},
        {"case does not matter", {"xfce"}, "xmon"},
        {"the desktop listed first wins", {"XFCE", "KDE"}, "xmon"},
        {"hidden from one of the desktops", {"XFCE", "GNOME"}, "gmon"},
        {"an unknown desktop", {"Sway"}, "plainmon"},
    };
    for (const Case& c : cases) {
        const auto monitor = FindResourceMonitor(entries, c.desktops);
        ASSERT_TRUE(monitor) << c.what;
        EXPECT_EQ(monitor->program.toStdString(), c.chosen) << c.what;
    }
    const auto plain = FindResourceMonitor(entries, {});
    EXPECT_EQ(plain->arguments, QStringList{"--tab=resources"});
}

TEST(ResourceMonitorLauncherTest, NoneWhenOnlyTerminalHiddenOrMissingMonitorsExist) {
    MonitorTree tree;
    tree.Program("topview");
    tree.Program("xmon");
    tree.Entry("system", "top.desktop",
               "Exec=topview\nTerminal=true\nCategories=System;Monitor;\n");
    tree.Entry("system", "gone.desktop", "Exec=notinstalled\nCategories=System;Monitor;\n");
    tree.Entry("system", "xfce.desktop", "Exec=xmon\nOnlyShowIn=XFCE;\nCategories=Monitor;\n");
    tree.Entry("system", "shown.desktop", "Exec=xmon\nCategories=Monitor;\n");
    tree.Entry("user", "shown.desktop", "Hidden=true\n");
    EXPECT_FALSE(FindResourceMonitor(tree.Entries(), {"GNOME"}));
    EXPECT_FALSE(FindResourceMonitor(platform::DesktopEntries(), {}));
}

// The button as the user sees it once the desktop entries are read.
class ResourceMonitorButtonTest : public ::testing::Test {
protected:
    CVelBtn* Build(const platform::DesktopEntries& entries) {
        m_icons = std::make_unique<IconCache>(
            std::make_shared<const platform::DesktopEntries>(entries), "");
        m_app.m_imlSystem = m_icons.get();
        m_view = std::make_unique<CPerformanceView>();
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
        QApplication::processEvents();
        return m_view->ResourceMonitorButton();
    }

    CKestrinApp m_app;
    std::unique_ptr<IconCache> m_icons;
    std::unique_ptr<CPerformanceView> m_view;
};

TEST_F(ResourceMonitorButtonTest, DisabledWithAReasonWhenNoMonitorIsInstalled) {
    MonitorTree tree;
    tree.Program("topview");
    tree.Entry("system", "top.desktop",
               "Exec=topview\nTerminal=true\nCategories=System;Monitor;\n");
    CVelBtn* button = Build(tree.Entries());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->toolTip().isEmpty(); }, 2000));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "No graphical system monitor is installed.");
}

TEST_F(ResourceMonitorButtonTest, AClickStartsTheMonitorFound) {
    MonitorTree tree;
    const std::string program = tree.Bin() + "/recorder";
    tree.Program("recorder");
    QFile script(QString::fromStdString(program));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tree.Entry("system", "mon.desktop",
               "Exec=" + program + " --resources\nCategories=System;Monitor;\n");

    CVelBtn* button = Build(tree.Entries());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 2000));
    EXPECT_TRUE(button->toolTip().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    QFile out(QString::fromStdString(program + ".out"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.exists() && out.size() > 0; }, 5000));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "--resources\n");
}

}  // namespace
}  // namespace kestrin
