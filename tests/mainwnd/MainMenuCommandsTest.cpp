/*
 * Opens a full-details CKestrinDlg in the fixture and drives its menu bar by command id through
 * FindMenuAction. It either triggers actions directly or opens menus with the keyboard as a user
 * would. The tests then check the stored settings, the single refresh timer, the time-span labels,
 * window flags and check marks. Check marks are read only after UpdateMenuMarks has run.
 * MarkRecorder, a proxy style set on the Update speed menu, records how each item is actually
 * drawn, so the radio marks are checked as shown on screen.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/CKestrinApp.h"
#include "mainwnd/CAboutDlg.h"
#include "mainwnd/CKestrinDlg.h"
#include "performance/CPerformanceView.h"
#include "settings/SettingsFile.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

class MainMenuCommandsTest : public ::testing::Test {
protected:
    MainMenuCommandsTest() {
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        // Full details are set before the window is built, so it opens in the full view whose menu
        // bar these tests use.
        m_app.m_settings.fullDetails = 1;
        m_dlg = std::make_unique<CKestrinDlg>();
    }
    QAction* Action(unsigned id) { return FindMenuAction(m_dlg->menuBar(), id); }
    float Interval() const { return m_app.m_settings.updateInterval; }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CKestrinDlg> m_dlg;
};

// High is given twice to show that repeating a speed keeps the same timer state. Paused stores -1
// and stops the timer; each other speed gives a period of its interval times 1000 ms.
TEST_F(MainMenuCommandsTest, SpeedsRestartTheOneTimerAndPausedStopsIt) {
    struct Step {
        unsigned command;
        float interval;
        bool active;
        int period;
    } steps[] = {
        {cmd::kSpeedHigh, 0.5f, true, 500},   {cmd::kSpeedHigh, 0.5f, true, 500},
        {cmd::kSpeedPaused, -1.0f, false, 0}, {cmd::kSpeedNormal, 1.0f, true, 1000},
        {cmd::kSpeedLow, 4.0f, true, 4000},
    };
    for (const Step& step : steps) {
        Action(step.command)->trigger();
        EXPECT_EQ(Interval(), step.interval) << step.command;
        EXPECT_EQ(m_dlg->RefreshTimer().isActive(), step.active) << step.command;
        if (step.active) {
            EXPECT_EQ(m_dlg->RefreshTimer().interval(), step.period);
        }

        m_dlg->UpdateMenuMarks();
        // The loop walks the ids from kSpeedHigh to kSpeedPaused, so it relies on the four speed
        // ids being consecutive. Exactly one of them, the last command, is checked.
        for (unsigned id = cmd::kSpeedHigh; id <= cmd::kSpeedPaused; ++id) {
            EXPECT_EQ(Action(id)->isChecked(), id == step.command) << id;
        }
    }
}

TEST_F(MainMenuCommandsTest, PausedStopsTheUptimeAndNormalResumesIt) {
    Action(cmd::kSpeedPaused)->trigger();
    // A paused window waits 1200 ms without its uptime moving. Normal must then bring it to one
    // second within 3 s.
    QTest::qWait(1200);
    EXPECT_EQ(m_app.m_uptime.seconds, 0.0f);
    Action(cmd::kSpeedNormal)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_app.m_uptime.seconds >= 1.0f; }, 3000));
}

TEST_F(MainMenuCommandsTest, TimeSpanLabelsFollowTheSpeedAndSurvivePaused) {
    // The two labels sit under the Performance view with the object names the window looks up. The
    // expected texts are 30 Seconds for High, 4 Minutes for Low, 60 Seconds for Normal, and Paused
    // keeps whatever was shown last.
    auto* first = new QLabel(m_dlg->PerformanceView());
    first->setObjectName("1011");
    auto* second = new QLabel(m_dlg->PerformanceView());
    second->setObjectName("1015");

    Action(cmd::kSpeedHigh)->trigger();
    EXPECT_EQ(first->text(), "30 Seconds");
    EXPECT_EQ(second->text(), "30 Seconds");
    Action(cmd::kSpeedLow)->trigger();
    EXPECT_EQ(first->text(), "4 Minutes");
    Action(cmd::kSpeedPaused)->trigger();
    EXPECT_EQ(first->text(), "4 Minutes");
    Action(cmd::kSpeedNormal)->trigger();
    EXPECT_EQ(second->text(), "60 Seconds");
}

// The window itself stays: a new native window at each toggle would lose its
// place among the windows (the X state is checked with the real program).
TEST_F(MainMenuCommandsTest, AlwaysOnTopTogglesFlagAndCheckMarkOnTheSameWindow) {
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    // Keeping the native window id shows that each toggle changes the flag without building a new
    // native window.
    const WId window = m_dlg->winId();
    // The setting starts at 0, so three toggles give 1, 0 and 1.
    for (int expected : {1, 0, 1}) {
        Action(cmd::kAlwaysOnTop)->trigger();
        EXPECT_EQ(m_app.m_settings.alwaysOnTop, expected);
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_EQ(m_dlg->winId(), window);
        m_dlg->UpdateMenuMarks();
        EXPECT_EQ(Action(cmd::kAlwaysOnTop)->isChecked(), expected == 1);
    }
}

TEST_F(MainMenuCommandsTest, StoredAlwaysOnTopIsAppliedAtStart) {
    // Set before construction: the stay-on-top flag must already be in place on a window that has
    // not been shown.
    m_app.m_settings.alwaysOnTop = 1;
    CKestrinDlg dlg;
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Records how the menu items it draws are marked.
class MarkRecorder : public QProxyStyle {
public:
    struct Mark {
        QStyleOptionMenuItem::CheckType type = QStyleOptionMenuItem::NotCheckable;
        bool checked = false;
    };

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Only menu items are recorded, keyed by their text, so a later draw of the same item
        // overwrites the earlier mark. The map is mutable because drawControl is const.
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                m_marks[item->text] = {item->checkType, item->checked};
        }
        // The call is forwarded so the menu still draws normally.
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable QHash<QString, Mark> m_marks;
};

TEST_F(MainMenuCommandsTest, UpdateSpeedsShowOneRadioMarkInTheOpenedMenu) {
    QMenu* speeds = nullptr;
    for (QMenu* menu : m_dlg->menuBar()->findChildren<QMenu*>()) {
        if (menu->title() == "Update speed")
            speeds = menu;
    }
    ASSERT_NE(speeds, nullptr);
    MarkRecorder recorder;
    // The style is set only on the speeds menu, so only its four items are recorded. It is removed
    // again at the end, before the recorder on the stack is destroyed.
    speeds->setStyle(&recorder);
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));

    // View > Update speed, opened and walked with the keyboard.
    const auto openSpeeds = [&] {
        recorder.m_marks.clear();
        // Alt+V opens the View menu. The 50 ms wait lets the popup appear before it is looked up.
        QTest::keyClick(m_dlg.get(), Qt::Key_V, Qt::AltModifier);
        QTest::qWait(50);
        QWidget* view = QApplication::activePopupWidget();
        if (!view)
            return false;
        QTest::keyClick(view, Qt::Key_Down);  // "Refresh now" -> "Update speed"
        QTest::keyClick(view, Qt::Key_Right);
        // Waits until all four speed items have been drawn, so every mark is on record.
        return QTest::qWaitFor([&] { return speeds->isVisible() && recorder.m_marks.size() == 4; },
                               2000);
    };
    ASSERT_TRUE(openSpeeds());
    EXPECT_EQ(QApplication::activePopupWidget(), speeds);
    for (const char* text : {"High", "Normal", "Low", "Paused"}) {
        EXPECT_EQ(recorder.m_marks[text].type, QStyleOptionMenuItem::Exclusive) << text;
        // Normal is the speed a fresh settings record gives, so it alone carries the mark.
        EXPECT_EQ(recorder.m_marks[text].checked, QString(text) == "Normal") << text;
    }

    // Down to "Low" (the menu opens on "High") and Enter.
    QTest::keyClick(speeds, Qt::Key_Down);
    QTest::keyClick(speeds, Qt::Key_Down);
    // Return triggers Low, which stores 4.0 and closes every popup.
    QTest::keyClick(speeds, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(Interval(), 4.0f);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    ASSERT_TRUE(openSpeeds());
    for (const char* text : {"High", "Normal", "Low", "Paused"}) {
        EXPECT_EQ(recorder.m_marks[text].type, QStyleOptionMenuItem::Exclusive) << text;
        EXPECT_EQ(recorder.m_marks[text].checked, QString(text) == "Low") << text;
    }
    // The first Escape closes the speeds menu and the second closes the View menu that is still
    // open.
    QTest::keyClick(speeds, Qt::Key_Escape);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    speeds->setStyle(nullptr);
}

// The window and its Help menu name the program; About Kestrin, opened from the menu
// with the keyboard, gives its version, licence and the system it runs on.
TEST_F(MainMenuCommandsTest, HelpNamesKestrinAndAboutGivesVersionLicenceAndSystem) {
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    EXPECT_EQ(m_dlg->windowTitle(), "Kestrin Task Manager");
    QMenu* help = nullptr;
    for (QAction* top : m_dlg->menuBar()->actions()) {
        if (top->text() == "&Help")
            help = top->menu();
    }
    ASSERT_NE(help, nullptr);
    QStringList texts;
    for (QAction* item : help->actions())
        texts << item->text();
    // The F1 shortcut is part of the item text, after a tab.
    EXPECT_EQ(texts, (QStringList{"Kestrin Help\tF1", "About Kestrin"}));

    QString shown;
    // The About dialog runs modally, so the key click that opens it does not return until the
    // dialog closes. This zero-delay timer fires inside that modal loop, reads the dialog's text
    // and accepts it to end the loop.
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            shown = about->Text();
            about->accept();
        }
    });
    // The window is activated first so that Alt+H reaches its menu bar.
    m_dlg->activateWindow();
    QTest::keyClick(m_dlg.get(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([help] { return help->isVisible(); }, 3000));
    QTest::keyClick(help, Qt::Key_Down);
    QTest::keyClick(help, Qt::Key_Return);
    // Because the modal loop blocked the key click, the text is already filled in when the key
    // click returns.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(
        shown.startsWith("Kestrin Task Manager\nVersion " + QApplication::applicationVersion()))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("GNU General Public License"));
    EXPECT_TRUE(shown.contains(QSysInfo::prettyProductName()));
    EXPECT_TRUE(shown.contains(QSysInfo::kernelVersion()));
}

}  // namespace
}  // namespace kestrin
