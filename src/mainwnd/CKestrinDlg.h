#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "mainwnd/CTaskList.h"
#include "platform/Sessions.h"
#include "platform/WindowSnapshotter.h"
#include "settings/SettingsRecord.h"
#include "ui/DiskTimeCounter.h"

class QPushButton;

namespace kestrin {

class CHelpDlg;
class CMyTabCtrl;
class CTrayIcon;
class ProcessActions;
struct ProcessRecord;
class CVelBtn;
class CTabView;
class CProcessesView;
class CPerformanceView;
class CDetailsView;
class CServicesView;
class CUsersView;

// The one top-level window: menu bar, tab control and the five views, or in
// compact mode the list of open application windows. It owns the refresh
// timer and hands each tick to the views that need it.
class CKestrinDlg : public QMainWindow {
    Q_OBJECT
public:
    enum Tab { kProcessesTab, kPerformanceTab, kUsersTab, kDetailsTab, kServicesTab, kTabCount };
    // The smallest window of the full view at which every tab keeps its list and buttons.
    static constexpr int kMinimumFullWidth = 560;
    static constexpr int kMinimumFullHeight = 460;

    explicit CKestrinDlg(QWidget* parent = nullptr);
    ~CKestrinDlg() override;

    // Takes what the window holds (column widths, its rectangle) into the settings.
    void CaptureSettings();

    CMyTabCtrl* TabCtrl() const { return m_tab; }
    CTaskList* TaskList() const { return m_taskList; }
    QPushButton* TaskEndButton() const { return m_btnEndTask; }
    CVelBtn* ToggleButton() const { return m_btnToggle; }
    CTabView* View(int tab) const { return m_views[tab]; }
    CProcessesView* ProcessesView() const { return m_pProcessesView; }
    CPerformanceView* PerformanceView() const { return m_pPerformanceView; }
    CDetailsView* DetailsView() const { return m_pDetailsView; }
    CServicesView* ServicesView() const { return m_pServicesView; }
    CUsersView* UsersView() const { return m_pUsersView; }
    // The login sessions whose changes the window relays to the Users view.
    platform::SessionSource* Sessions() const { return m_sessions.get(); }
    const QTimer& RefreshTimer() const { return m_timer; }
    const DiskTimeCounter& DiskCounter() const { return m_diskCounter; }

    // The selected tab's behaviour, as after a click on it.
    void OnTabChange();
    // One refresh tick.
    void OnTimer();
    // Switches between the full tabbed window and compact mode.
    void ToggleDetails();
    // A command of the menu bar or the window menu, by id.
    void OnCommand(unsigned id);
    // Check and radio marks of the menu items, as before a menu opens.
    void UpdateMenuMarks();
    // Shows the Details tab with the process selected, as "Go to Details" does.
    void ShowProcessInDetails(std::uint32_t pid);
    // Switches to the Services tab with the services whose main process is `pid` selected.
    void ShowServicesOfProcess(std::uint32_t pid);
    // The next (1) or previous (-1) tab, wrapping around, as a click on it.
    void SelectNeighbourTab(int step);
    // Brings the compact list up to the windows open now: rows of windows that are
    // gone leave, new windows come in at the top, titles follow.
    void FillTaskList();
    // One refresh of what is shown, at once, also while paused ("Refresh now", F5).
    void RefreshNow();
    // One tick for what is shown: the compact list, or the selected tab. The panel is
    // ticked only with `panelToo`, since every timer tick samples it anyway.
    void TickShownView(bool panelToo);
    CTrayIcon* TrayIcon() const { return m_tray; }

signals:
    // The close steps have run and the settings are saved.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr unsigned kStrAboutItem = 134;
    static constexpr unsigned kStrFourMinutes = 155;
    static constexpr unsigned kStrSixtySeconds = 156;
    static constexpr unsigned kStrThirtySeconds = 157;
    static constexpr unsigned kStrFewerDetails = 158;
    static constexpr unsigned kStrMoreDetails = 159;

    void CreateViews();
    void OnInitDialog();
    void LayoutChildren();
    void OnSize();
    void StartRefreshTimer();
    void StartDiskCounterThread();
    void SetUpdateSpeed(float interval, unsigned labelId);
    void SetTimeSpanLabels(unsigned labelId);
    void ApplyAlwaysOnTop();
    void ShowWindowMenu();
    void ShowHelp();
    // Hides the minimised window behind the tray icon when the user asked for that
    // and the desktop has a tray.
    void HideIfMinimizedToTray();
    void RefreshTaskIcons();
    // The compact list's commands on the window of a row and on its program.
    void SwitchToTask(int row);
    void EndTask(int row);
    void ShowTaskProperties(int row);
    void ShowTaskMenu(const QPoint& globalPos);
    // The compact list and its End task button, shown or hidden together.
    void ShowTaskList(bool shown);
    void UpdateTaskButtons();
    // The program of a row's window as the process table has it now; null when the
    // window's program is not known or has ended. Shared, so that it outlives a
    // question asked meanwhile.
    std::shared_ptr<ProcessRecord> TaskProcess(int row) const;

    QIcon TaskIcon(const CTaskList::Program& program) const;
    void MoveToWindowRect(const WindowRect& rect);
    void FitFrameOnScreen();
    WindowRect CurrentWindowRect() const;

    QWidget* m_client;
    CMyTabCtrl* m_tab = nullptr;
    CVelBtn* m_btnToggle = nullptr;
    CTaskList* m_taskList = nullptr;
    QPushButton* m_btnEndTask = nullptr;
    CProcessesView* m_pProcessesView = nullptr;
    CPerformanceView* m_pPerformanceView = nullptr;
    CDetailsView* m_pDetailsView = nullptr;
    CServicesView* m_pServicesView = nullptr;
    CUsersView* m_pUsersView = nullptr;
    std::array<CTabView*, kTabCount> m_views{};  // by tab index
    QIcon m_hIcon;
    QTimer m_timer;
    bool m_bFirstPaintDone = false;
    bool m_bTaskIconsAwaited = false;
    WindowRect m_rcRestore;
    bool m_bFrameFitted = false;
    DiskTimeCounter m_diskCounter;
    std::thread m_diskThread;
    platform::WindowSnapshotter m_windows;
    std::unique_ptr<platform::SessionSource> m_sessions;
    CTrayIcon* m_tray = nullptr;
    std::uint64_t m_nTimerTicks = 0;
    ProcessActions* m_actions = nullptr;  // the compact list's, on the main window
    CHelpDlg* m_help = nullptr;
};

}  // namespace kestrin
