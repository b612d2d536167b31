// The main window's commands: the menu bar, the window menu and the keys that stand for
// menu items.
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "details/CDetailsView.h"
#include "mainwnd/CAboutDlg.h"
#include "mainwnd/CHelpDlg.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "mainwnd/CRunTaskDlg.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "platform/WindowAbove.h"
#include "processes/CProcessesView.h"
#include "ui/AppState.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/StringTable.h"
#include "users/CUsersView.h"

namespace kestrin {

void CKestrinDlg::OnCommand(unsigned id) {
    AppState& app = KestrinApp();
    switch (id) {
        case cmd::kSpeedHigh:
            return SetUpdateSpeed(0.5f, kStrThirtySeconds);
        case cmd::kSpeedNormal:
            return SetUpdateSpeed(1.0f, kStrSixtySeconds);
        case cmd::kSpeedLow:
            return SetUpdateSpeed(4.0f, kStrFourMinutes);
        case cmd::kSpeedPaused:
            m_timer.stop();
            app.m_settings.updateInterval = -1.0f;
            return;
        case cmd::kAlwaysOnTop:
            app.m_settings.alwaysOnTop = app.m_settings.alwaysOnTop ? 0 : 1;
            return ApplyAlwaysOnTop();
        case cmd::kRunNewTask: {
            CRunTaskDlg dialog(this);
            dialog.exec();
            return;
        }
        case cmd::kAboutTaskManager:
        case cmd::kSystemAbout: {
            CAboutDlg dialog(this);
            dialog.exec();
            return;
        }
        case cmd::kExit:
            // The same close steps as the window's close button.
            close();
            return;
        case cmd::kRefreshNow:
            return RefreshNow();
        case cmd::kExpandAll:
            return m_pProcessesView->ExpandAll();
        case cmd::kCollapseAll:
            return m_pProcessesView->CollapseAll();
        case cmd::kGroupByType:
            return m_pProcessesView->SetGroupByType(app.m_settings.flatProcessList != 0);
        case cmd::kHideWhenMinimized:
            app.m_settings.hideWhenMinimized = app.m_settings.hideWhenMinimized ? 0 : 1;
            return;
        case cmd::kHelpTopics:
            return ShowHelp();
        default:
            return;
    }
}

void CKestrinDlg::RefreshNow() {
    // What is shown, at once; the up-time counts timer ticks only.
    TickShownView(true);
}

void CKestrinDlg::ShowHelp() {
    if (!m_help)
        m_help = new CHelpDlg(this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void CKestrinDlg::SetUpdateSpeed(float interval, unsigned labelId) {
    KestrinApp().m_settings.updateInterval = interval;
    StartRefreshTimer();
    SetTimeSpanLabels(labelId);
}

// The performance panel's two time-span labels carry the ids of their
// controls as object names.
void CKestrinDlg::SetTimeSpanLabels(unsigned labelId) {
    const QString text = LoadString(labelId);
    for (const char* name : {"1011", "1015"}) {
        if (auto* label = m_pPerformanceView->findChild<QLabel*>(QLatin1String(name))) {
            label->setText(text);
        }
    }
}

void CKestrinDlg::UpdateMenuMarks() {
    const SettingsRecord& settings = KestrinApp().m_settings;
    const std::pair<unsigned, bool> checks[] = {
        {cmd::kAlwaysOnTop, settings.alwaysOnTop != 0},
        {cmd::kGroupByType, settings.flatProcessList == 0},
        {cmd::kHideWhenMinimized, settings.hideWhenMinimized != 0},
    };
    for (const auto& [id, checked] : checks) {
        if (QAction* action = FindMenuAction(menuBar(), id))
            action->setChecked(checked);
    }
    const std::pair<unsigned, float> speeds[] = {{cmd::kSpeedHigh, 0.5f},
                                                 {cmd::kSpeedNormal, 1.0f},
                                                 {cmd::kSpeedLow, 4.0f},
                                                 {cmd::kSpeedPaused, -1.0f}};
    for (const auto& [id, interval] : speeds) {
        if (interval != settings.updateInterval)
            continue;
        // The group clears the other marks.
        if (QAction* action = FindMenuAction(menuBar(), id))
            action->setChecked(true);
    }
}

void CKestrinDlg::ApplyAlwaysOnTop() {
    const bool onTop = KestrinApp().m_settings.alwaysOnTop != 0;
    if (!testAttribute(Qt::WA_WState_Created)) {
        // The flag goes with the window when it is made.
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        return;
    }
    // Changing the flags of an existing window would destroy it and make a new
    // one; ask the window system to change the state of this one instead.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        platform::SetWindowAbove(static_cast<std::uint32_t>(winId()), onTop);
    // Elsewhere the flag given at creation is all there is; Wayland ignores it.
}

void CKestrinDlg::ShowWindowMenu() {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Restore"), this, &QWidget::showNormal)
        ->setEnabled(isMaximized() || isMinimized());
    menu.addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
    menu.addAction(QStringLiteral("Ma&ximize"), this, &QWidget::showMaximized)
        ->setEnabled(!isMaximized());
    menu.addAction(QStringLiteral("&Close"), this, &QWidget::close);
    const QString about = LoadString(kStrAboutItem);
    if (!about.isEmpty()) {
        menu.addSeparator();
        menu.addAction(about, this, [this] { OnCommand(cmd::kSystemAbout); });
    }
    menu.exec(mapToGlobal(QPoint(0, 0)));
}

}  // namespace kestrin
