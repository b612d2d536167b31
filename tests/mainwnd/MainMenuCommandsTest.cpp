#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/CKestrinApp.h"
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
        m_app.m_settings.fullDetails = 1;
        m_dlg = std::make_unique<CKestrinDlg>();
    }
    QAction* Action(unsigned id) { return FindMenuAction(m_dlg->menuBar(), id); }
    float Interval() const { return m_app.m_settings.updateInterval; }

    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CKestrinDlg> m_dlg;
};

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
        for (unsigned id = cmd::kSpeedHigh; id <= cmd::kSpeedPaused; ++id) {
            EXPECT_EQ(Action(id)->isChecked(), id == step.command) << id;
        }
    }
}

TEST_F(MainMenuCommandsTest, PausedStopsTheUptimeAndNormalResumesIt) {
    Action(cmd::kSpeedPaused)->trigger();
    QTest::qWait(1200);
    EXPECT_EQ(m_app.m_uptime.seconds, 0.0f);
    Action(cmd::kSpeedNormal)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_app.m_uptime.seconds >= 1.0f; }, 3000));
}

TEST_F(MainMenuCommandsTest, TimeSpanLabelsFollowTheSpeedAndSurvivePaused) {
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

TEST_F(MainMenuCommandsTest, AlwaysOnTopTogglesFlagWindowAndCheckMark) {
    m_dlg->show();
    for (int expected : {1, 0, 1}) {
        Action(cmd::kAlwaysOnTop)->trigger();
        EXPECT_EQ(m_app.m_settings.alwaysOnTop, expected);
        EXPECT_EQ(m_dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint), expected == 1);
        EXPECT_TRUE(m_dlg->isVisible());
        m_dlg->UpdateMenuMarks();
        EXPECT_EQ(Action(cmd::kAlwaysOnTop)->isChecked(), expected == 1);
    }
}

TEST_F(MainMenuCommandsTest, StoredAlwaysOnTopIsAppliedAtStart) {
    m_app.m_settings.alwaysOnTop = 1;
    CKestrinDlg dlg;
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(MainMenuCommandsTest, ItemsWithoutBehaviourChangeNothing) {
    const SettingsBytes before = SerializeSettings(m_app.m_settings);
    for (unsigned id : {cmd::kExit, cmd::kHideWhenMinimized, cmd::kGroupByType, cmd::kExpandAll,
                        cmd::kCollapseAll, cmd::kHelpTopics, cmd::kRefreshNow}) {
        QAction* action = Action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
    EXPECT_EQ(SerializeSettings(m_app.m_settings), before);
    EXPECT_TRUE(m_dlg->RefreshTimer().isActive());
}

}  // namespace
}  // namespace kestrin
