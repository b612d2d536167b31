#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <string_view>

#include "FakeCompositor.h"
#include "NamedProcess.h"
#include "ScopedVariable.h"
#include "UiDriver.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CTaskList.h"
#include "mainwnd/CTrayIcon.h"
#include "platform/DesktopEntries.h"
#include "platform/SessionBus.h"
#include "platform/TopLevelWindows.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"
#include "ui/CVelBtn.h"

namespace kestrin {
namespace {

using platform::test::FakeCompositor;
using platform::test::NamedProcess;
using platform::test::ScopedVariable;
using platform::test::Spec;
using platform::test::XTestClient;

XvfbServer* g_xvfb = nullptr;

QStringList Titles(const QListWidget& list) {
    QStringList titles;
    for (int row = 0; row < list.count(); ++row)
        titles << list.item(row)->text();
    return titles;
}

class CompactModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_xvfb || !g_xvfb->IsRunning())
            GTEST_SKIP() << "no Xvfb";
        m_client = std::make_unique<XTestClient>(g_xvfb->Display().toStdString());
        ASSERT_TRUE(m_client->IsConnected());
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.InitIcons();
    }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<XTestClient> m_client;
};

TEST_F(CompactModeTest, FirstStartListsTheWindowsAUserCanSwitchToWithIcons) {
    m_client->CreateWindow(Spec().Named("Alpha editor"));
    m_client->CreateWindow(Spec().Named("Fixed dialog").SizeLimits(200, 100, 200, 100));
    m_client->CreateWindow(Spec().Named("Hidden").Unmapped());
    m_client->CreateWindow(Spec().Named("Panel").Typed("_NET_WM_WINDOW_TYPE_DOCK"));
    m_client->CreateWindow(Spec().Named("Gamma viewer"));
    m_client->Sync();

    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(100);
    const QStringList titles = Titles(*dlg.TaskList());
    EXPECT_TRUE(titles.contains("Alpha editor")) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains("Gamma viewer"));
    EXPECT_TRUE(titles.contains("Fixed dialog")) << "a dialog is a window to switch to";
    EXPECT_TRUE(titles.contains("Kestrin Task Manager"));
    EXPECT_FALSE(titles.contains("Hidden"));
    EXPECT_FALSE(titles.contains("Panel"));
    // Top of the stack first: the last window made sits above the earlier one.
    EXPECT_LT(titles.indexOf("Gamma viewer"), titles.indexOf("Alpha editor"));
    for (int row = 0; row < dlg.TaskList()->count(); ++row) {
        EXPECT_FALSE(dlg.TaskList()->item(row)->icon().isNull()) << row;
    }
    EXPECT_EQ(dlg.frameGeometry(), QRect(0, 0, 690, 590));
}

// Another program's window comes and goes while the list is shown; the row the user
// selected stays selected meanwhile.
TEST_F(CompactModeTest, TheListFollowsWindowsOpeningAndClosingOnEveryTick) {
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(50);
    CTaskList& list = *dlg.TaskList();
    const int own = Titles(list).indexOf("Kestrin Task Manager");
    ASSERT_GE(own, 0);
    list.setCurrentRow(own);

    QProcess xlogo;
    xlogo.start("xlogo", {"-display", g_xvfb->Display()});
    ASSERT_TRUE(xlogo.waitForStarted(5000));
    const auto stop = qScopeGuard([&xlogo] {
        xlogo.kill();
        xlogo.waitForFinished(3000);
    });
    // Within a tick of the refresh timer (one second).
    ASSERT_TRUE(QTest::qWaitFor([&] { return Titles(list).contains("xlogo"); }, 3000))
        << Titles(list).join('|').toStdString();
    EXPECT_EQ(list.currentItem()->text(), "Kestrin Task Manager");
    EXPECT_EQ(list.ProgramOf(Titles(list).indexOf("xlogo")).pid,
              static_cast<std::uint32_t>(xlogo.processId()));

    xlogo.terminate();
    ASSERT_TRUE(xlogo.waitForFinished(3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Titles(list).contains("xlogo"); }, 3000));
    EXPECT_EQ(list.currentItem()->text(), "Kestrin Task Manager");
}

// Double-click and Enter bring a row's window to the top; Delete and the row menu's
// "End task" end its program after the confirmation; the menu offers the three
// commands and "Properties" shows the program's facts.
TEST_F(CompactModeTest, RowsSwitchToTheirWindowsAndEndTheirTasks) {
    m_client->CreateWindow(Spec().Named("Alpha editor"));
    m_client->CreateWindow(Spec().Named("Beta editor"));
    m_client->Sync();
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CTaskList& list = *dlg.TaskList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Titles(list).contains("Alpha editor"); }, 3000));
    const auto topTitle = [] {
        for (const platform::TopLevelWindow& window : platform::TopLevelWindows()) {
            if (window.switchable)
                return QString::fromStdString(window.title);
        }
        return QString();
    };
    const auto rowRect = [&](const QString& title) {
        return list.visualItemRect(list.item(Titles(list).indexOf(title)));
    };

    ASSERT_NE(topTitle(), "Alpha editor");
    // A double-click is a click and a second press that makes it double.
    const QPoint alpha = rowRect("Alpha editor").center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, alpha);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, alpha);
    EXPECT_TRUE(QTest::qWaitFor([&] { return topTitle() == "Alpha editor"; }, 3000));
    dlg.activateWindow();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowRect("Beta editor").center());
    ASSERT_EQ(topTitle(), "Alpha editor") << "a click only selects";
    QTest::keyClick(list.viewport(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return topTitle() == "Beta editor"; }, 3000));

    // Another program's window: Delete asks, and "End" ends it.
    QProcess xlogo;
    xlogo.start("xlogo", {"-display", g_xvfb->Display()});
    ASSERT_TRUE(xlogo.waitForStarted(5000));
    const auto stop = qScopeGuard([&xlogo] {
        xlogo.kill();
        xlogo.waitForFinished(3000);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Titles(list).contains("xlogo"); }, 3000));
    // The process table knows the program once its start has been seen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dlg.DetailsView()->Table()->FindRowByPid(
                       static_cast<std::uint32_t>(xlogo.processId())) >= 0;
        },
        5000));
    dlg.activateWindow();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowRect("xlogo").center());
    const auto answer = test::AnswerWhenShown("confirmBox", "End");
    QTest::keyClick(list.viewport(), Qt::Key_Delete);
    EXPECT_TRUE(answer->done);
    EXPECT_TRUE(answer->text.contains("xlogo")) << answer->text.toStdString();
    EXPECT_TRUE(xlogo.waitForFinished(8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Titles(list).contains("xlogo"); }, 3000));

    // The row menu, from the keyboard.
    QStringList offered;
    EXPECT_TRUE(test::ChooseFromMenu(list.viewport(), {"Switch to"}, [&](QWidget* menu) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                offered << action->text();
        }
    }));
    EXPECT_EQ(offered, (QStringList{"Switch to", "End task", "Properties"}));
}

// Where the compositor keeps the window list, the list shows its windows with their
// programs. A desktop that lets no program activate another's window has "Switch to"
// off, saying why; "End task" still ends the program.
TEST_F(CompactModeTest, ACompositorsWindowsAreListedAndSwitchToSaysWhyItIsOff) {
    // An ordinary user's compositor and program (nobody's, when the test runs as root).
    FakeCompositor compositor({3, false, 65534});
    ASSERT_TRUE(compositor.IsRunning());
    const ScopedVariable wayland("WAYLAND_DISPLAY", compositor.Socket());
    const QString name = NamedProcess::UniqueName(QStringLiteral("kwlcompact"));
    compositor.AddWindow(1, "Wayland editor", "org.example." + name.toStdString());
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CTaskList& list = *dlg.TaskList();
    // Listed before its program is known; the row takes the program once it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Titles(list).contains("Wayland editor"); }, 5000));
    EXPECT_EQ(list.ProgramOf(Titles(list).indexOf("Wayland editor")).pid, 0u);
    NamedProcess program(name, 65534);
    ASSERT_NE(program.Pid(), 0u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int row = Titles(list).indexOf("Wayland editor");
            return row >= 0 && list.ProgramOf(row).pid == program.Pid();
        },
        10000))
        << Titles(list).join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dlg.DetailsView()->Table()->FindRowByPid(program.Pid()) >= 0; }, 5000));
    list.setCurrentRow(Titles(list).indexOf("Wayland editor"));

    bool switchOff = false;
    QString tip;
    bool tipsShown = false;
    const auto answer = test::AnswerWhenShown("confirmBox", "End");
    ASSERT_TRUE(test::ChooseFromMenu(list.viewport(), {"End task"}, [&](QWidget* widget) {
        auto* menu = qobject_cast<QMenu*>(widget);
        ASSERT_NE(menu, nullptr);
        tipsShown = menu->toolTipsVisible();
        for (QAction* action : menu->actions()) {
            if (action->text() == "Switch to") {
                switchOff = !action->isEnabled();
                tip = action->toolTip();
            }
        }
    }));
    EXPECT_TRUE(switchOff);
    EXPECT_TRUE(tipsShown);
    EXPECT_EQ(tip,
              "This desktop does not let programs bring other programs' windows to the front.");
    ASSERT_TRUE(answer->done);
    ASSERT_TRUE(compositor.WaitForRequests(1, 5000));
    EXPECT_EQ(compositor.Requests(), std::vector<std::string>{"close 1"});
    // The window stays, so the grace period ends in the end signal.
    // (The run's timers need the event loop: no blocking wait here.)
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return program.Process().state() == QProcess::NotRunning; }, 10000));
}

// "Hide When Minimized" hides the window only where a tray can show the icon that
// brings it back; a click on that icon does.
TEST_F(CompactModeTest, HideWhenMinimizedHidesBehindATrayIconOnlyWhereThereIsATray) {
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (trayer.isEmpty())
        GTEST_SKIP() << "trayer is not installed";
    m_app.m_settings.fullDetails = 1;
    m_app.m_settings.hideWhenMinimized = 1;
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());

    dlg.showMinimized();
    QTest::qWait(300);
    EXPECT_TRUE(dlg.isVisible()) << "without a tray it behaves as unchecked";
    EXPECT_FALSE(dlg.TrayIcon()->IsShown());
    dlg.showNormal();
    QTest::qWait(100);

    QProcess tray;
    tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                        "120", "--heighttype", "pixel", "--height", "32"});
    ASSERT_TRUE(tray.waitForStarted(5000));
    const auto stop = qScopeGuard([&tray] {
        tray.terminate();
        if (!tray.waitForFinished(3000))
            tray.kill();
    });
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));

    dlg.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 3000));
    ASSERT_TRUE(dlg.TrayIcon()->IsShown());
    EXPECT_TRUE(dlg.TrayIcon()->Icon()->toolTip().startsWith("CPU Usage: "));
    // The icon has its place on the screen once the tray has taken it in.
    QRect icon;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            icon = dlg.TrayIcon()->Icon()->geometry();
            return icon.isValid() && icon.topLeft() != QPoint(0, 0);
        },
        5000));
    QProcess click;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", g_xvfb->Display());
    click.setProcessEnvironment(env);
    click.start("xdotool", {"mousemove", QString::number(icon.center().x()),
                            QString::number(icon.center().y()), "click", "1"});
    ASSERT_TRUE(click.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isVisible() && !dlg.isMinimized(); }, 3000));
    EXPECT_FALSE(dlg.TrayIcon()->IsShown());
}

// The desktop entries arrive after the list was filled (a slow start, many
// entries): the rows that showed the generic icon take their program's icon.
TEST_F(CompactModeTest, RowsTakeTheirProgramsIconWhenTheIconIndexArrives) {
    QTemporaryDir applications;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString iconFile = applications.filePath("red.png");
    ASSERT_TRUE(red.save(iconFile));
    {
        QFile entry(applications.filePath("tests.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Tests\nExec=" +
                    QFileInfo("/proc/self/exe").canonicalFilePath().toUtf8() +
                    "\nIcon=" + iconFile.toUtf8() + "\n");
    }
    std::promise<std::shared_ptr<const platform::DesktopEntries>> entries;
    IconCache icons(entries.get_future().share(), "");
    m_app.m_imlSystem = &icons;
    // The cache waits for its entries when it goes: never leave them unset.
    auto arrive = [&entries](std::shared_ptr<const platform::DesktopEntries> read) {
        try {
            entries.set_value(std::move(read));
        } catch (const std::future_error&) {
        }
    };
    const auto onExit = qScopeGuard([&] {
        arrive(std::make_shared<const platform::DesktopEntries>());
        m_app.m_imlSystem = nullptr;
    });

    m_client->CreateWindow(Spec().Named("Alpha editor"));  // a window of this process
    m_client->Sync();
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(50);
    const int row = Titles(*dlg.TaskList()).indexOf("Alpha editor");
    ASSERT_GE(row, 0);
    const auto centre = [&] {
        return dlg.TaskList()->item(row)->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_NE(centre(), QColor(Qt::red));

    platform::DesktopEntrySources sources;
    sources.applicationDirs = {applications.path().toStdString()};
    arrive(std::make_shared<const platform::DesktopEntries>(sources));
    EXPECT_TRUE(QTest::qWaitFor([&] { return centre() == QColor(Qt::red); }, 3000));
    EXPECT_EQ(Titles(*dlg.TaskList()).indexOf("Alpha editor"), row);  // same rows, new icons
}

// Runs openbox on the shared display for the length of a test, or none.
class WindowManager {
public:
    explicit WindowManager(bool run) {
        if (run)
            m_started = g_xvfb->StartOpenbox(m_process, 20000);
    }
    ~WindowManager() { Stop(); }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    bool Started() const { return m_started; }
    void Stop() {
        if (!Running())
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    QProcess m_process;
    bool m_started = false;
};

class CompactTasksTest : public CompactModeTest, public ::testing::WithParamInterface<bool> {};

// The program's own confirmation is no task of the list, and the End task button ends
// the selected row's program through that same confirmation.
TEST_P(CompactTasksTest, OwnDialogsAreNoTasksAndTheEndTaskButtonEndsTheSelectedProgram) {
    WindowManager manager(GetParam());
    ASSERT_EQ(manager.Started(), GetParam());
    m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CTaskList& list = *dlg.TaskList();
    QPushButton& end = *dlg.TaskEndButton();
    ASSERT_TRUE(end.isVisible());
    QProcess xlogo;
    xlogo.start("xlogo", {"-display", g_xvfb->Display()});
    ASSERT_TRUE(xlogo.waitForStarted(5000));
    const auto stop = qScopeGuard([&xlogo] {
        xlogo.kill();
        xlogo.waitForFinished(3000);
    });
    const auto pid = static_cast<std::uint32_t>(xlogo.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Titles(list).contains("xlogo"); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg.DetailsView()->Table()->FindRowByPid(pid) >= 0; }, 5000));
    list.setCurrentRow(-1);
    EXPECT_FALSE(end.isEnabled()) << "nothing selected";
    list.setCurrentRow(Titles(list).indexOf("xlogo"));
    ASSERT_TRUE(end.isEnabled());

    // While the question is on screen the list goes on ticking.
    QStringList whileAsked;
    auto answer = test::AnswerWhenShown("confirmBox", "Cancel", [&](QWidget*) {
        QTest::qWait(2500);
        whileAsked = Titles(list);
    });
    QTest::mouseClick(&end, Qt::LeftButton);
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(whileAsked.count("Kestrin Task Manager"), 1) << whileAsked.join('|').toStdString();
    EXPECT_TRUE(whileAsked.contains("xlogo"));
    for (int row = 0; row < list.count(); ++row) {
        if (list.ProgramOf(row).pid == m_app.m_dwOwnPid)
            EXPECT_EQ(list.ProgramOf(row).window, static_cast<std::uint32_t>(dlg.winId()));
    }
    EXPECT_EQ(xlogo.state(), QProcess::Running) << "Cancel ends nothing";

    list.setCurrentRow(Titles(list).indexOf("xlogo"));
    answer = test::AnswerWhenShown("confirmBox", "End");
    QTest::mouseClick(&end, Qt::LeftButton);
    ASSERT_TRUE(answer->done);
    EXPECT_TRUE(answer->text.contains("xlogo")) << answer->text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return xlogo.state() == QProcess::NotRunning; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Titles(list).contains("xlogo"); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, CompactTasksTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("None");
                         });

// A window manager that exits leaves its client lists on the root window: the list goes
// on showing the windows on screen, and follows the next manager that starts.
TEST_F(CompactModeTest, TheListOutlivesTheWindowManager) {
    WindowManager manager(true);
    ASSERT_TRUE(manager.Started());
    m_client->CreateWindow(Spec().Named("Alpha editor"));
    m_client->Sync();
    ASSERT_TRUE(g_xvfb->WaitUntilManaged("Alpha editor", 5000));
    CKestrinDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CTaskList& list = *dlg.TaskList();
    const auto shows = [&] {
        const QStringList titles = Titles(list);
        return titles.contains("Alpha editor") && titles.contains("Kestrin Task Manager");
    };
    ASSERT_TRUE(QTest::qWaitFor(shows, 5000)) << Titles(list).join('|').toStdString();

    manager.Stop();
    QTest::qWait(2500);  // two ticks of the list
    EXPECT_TRUE(shows()) << Titles(list).join('|').toStdString();

    m_client->CreateWindow(Spec().Named("Beta editor"));
    m_client->Sync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Titles(list).contains("Beta editor"); }, 3000));

    WindowManager next(true);
    ASSERT_TRUE(next.Started());
    QTest::qWait(2500);
    EXPECT_TRUE(shows()) << Titles(list).join('|').toStdString();
    EXPECT_TRUE(Titles(list).contains("Beta editor"));
}

}  // namespace
}  // namespace kestrin

// The display must exist before the application object connects to it.
int main(int argc, char** argv) {
    kestrin::platform::PreventSessionBusAutolaunch();
    const bool listing = std::any_of(argv, argv + argc, [](const char* arg) {
        return std::string_view(arg) == "--gtest_list_tests";
    });
    std::optional<XvfbServer> xvfb;
    if (!listing)
        xvfb.emplace();
    kestrin::g_xvfb = xvfb ? &*xvfb : nullptr;
    if (xvfb && xvfb->IsRunning()) {
        qputenv("DISPLAY", xvfb->Display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
