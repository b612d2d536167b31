#include "mainwnd/CKestrinDlg.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <algorithm>
#include <limits>
#include <vector>

#include "actions/ProcessActions.h"
#include "details/CDetailsView.h"
#include "details/CVelListCtrl.h"
#include "mainwnd/CAboutDlg.h"
#include "mainwnd/CMyTabCtrl.h"
#include "mainwnd/CRunTaskDlg.h"
#include "mainwnd/CTaskList.h"
#include "mainwnd/CTrayIcon.h"
#include "mainwnd/WindowPlacement.h"
#include "performance/CPerformanceBox.h"
#include "performance/CPerformanceView.h"
#include "platform/HeapTuning.h"
#include "platform/OwnWindowLimits.h"
#include "platform/ProcessQueries.h"
#include "platform/SystemMemory.h"
#include "platform/WindowAbove.h"
#include "processes/CProcessesView.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"
#include "services/CServicesView.h"
#include "ui/AppState.h"
#include "ui/CVelBtn.h"
#include "ui/FailureBox.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"
#include "ui/PlainText.h"
#include "ui/ProgramIcon.h"
#include "ui/StringTable.h"
#include "users/CUsersView.h"

namespace kestrin {
namespace {

constexpr int kTaskListStrip = 50;
constexpr std::uint64_t kTicksToSettle = 5;
constexpr std::uint64_t kTicksBetweenHeapReturns = 60;

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// What the screens leave to windows (panels and docks excluded), primary first.
std::vector<WindowRect> AvailableAreas() {
    std::vector<WindowRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        const WindowRect area{r.x(), r.y(), ClampToInt32(std::int64_t{r.x()} + r.width()),
                              ClampToInt32(std::int64_t{r.y()} + r.height())};
        if (screen == primary)
            areas.insert(areas.begin(), area);
        else
            areas.push_back(area);
    }
    return areas;
}

}  // namespace

CKestrinDlg::CKestrinDlg(QWidget* parent) : QMainWindow(parent), m_client(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Kestrin Task Manager"));
    setCentralWidget(m_client);
    m_client->setAutoFillBackground(true);
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_client->setPalette(pal);
    m_client->installEventFilter(this);
    // The window's controls use the small dialog font; menus keep the system's.
    QFont font = m_client->font();
    font.setPointSize(8);
    m_client->setFont(font);

    m_tab = new CMyTabCtrl(m_client);
    m_taskList = new CTaskList(m_client);
    m_btnEndTask = new QPushButton(QStringLiteral("End task"), m_client);
    m_btnEndTask->setObjectName(QStringLiteral("compactEndTask"));
    m_btnToggle = new CVelBtn(m_client);
    FillMenuBar(menuBar(), MenuResource(kMainMenuId));
    connect(menuBar(), &QMenuBar::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toUInt()); });
    for (QAction* top : menuBar()->actions()) {
        if (QMenu* popup = top->menu()) {
            connect(popup, &QMenu::aboutToShow, this, &CKestrinDlg::UpdateMenuMarks);
        }
    }
    // The four speeds are one choice: radio marks, one of them at a time.
    auto* speeds = new QActionGroup(this);
    speeds->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (unsigned id : {cmd::kSpeedHigh, cmd::kSpeedNormal, cmd::kSpeedLow, cmd::kSpeedPaused}) {
        if (QAction* action = FindMenuAction(menuBar(), id)) {
            action->setCheckable(true);
            speeds->addAction(action);
        }
    }
    for (unsigned id : {cmd::kAlwaysOnTop, cmd::kGroupByType, cmd::kHideWhenMinimized}) {
        if (QAction* option = FindMenuAction(menuBar(), id))
            option->setCheckable(true);
    }
    // Where the desktop cannot keep a window on top, the option says why instead of
    // pretending; the stored choice stays for the sessions that can.
    const std::string aboveUnavailable =
        platform::OwnWindowLimitsOf(QGuiApplication::platformName().toStdString()).aboveUnavailable;
    if (QAction* onTop = FindMenuAction(menuBar(), cmd::kAlwaysOnTop);
        onTop && !aboveUnavailable.empty()) {
        onTop->setEnabled(false);
        onTop->setToolTip(PlainToolTip(QString::fromStdString(aboveUnavailable)));
        for (QObject* menu : onTop->associatedObjects()) {
            if (auto* popup = qobject_cast<QMenu*>(menu))
                popup->setToolTipsVisible(true);
        }
    }
    // The keys the menu items name; they work in compact mode too, without the menu bar.
    for (const auto& [key, id] :
         {std::pair{Qt::Key_F5, cmd::kRefreshNow}, std::pair{Qt::Key_F1, cmd::kHelpTopics}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
    // The window menu on Alt+Space carries the program's own about item.
    auto* windowMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(windowMenuKey, &QShortcut::activated, this, &CKestrinDlg::ShowWindowMenu);
    // Tabs change from the keyboard as in any tabbed window.
    for (const auto& [key, step] :
         {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
          std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* tabKey = new QShortcut(key, this);
        connect(tabKey, &QShortcut::activated, this, [this, step] { SelectNeighbourTab(step); });
    }

    m_tray = new CTrayIcon(this);
    connect(m_tray, &CTrayIcon::exitRequested, this, [this] { OnCommand(cmd::kExit); });
    connect(m_taskList, &CTaskList::switchRequested, this, &CKestrinDlg::SwitchToTask);
    connect(m_taskList, &CTaskList::endRequested, this, &CKestrinDlg::EndTask);
    connect(m_btnEndTask, &QPushButton::clicked, this,
            [this] { EndTask(m_taskList->currentRow()); });
    connect(m_taskList, &QListWidget::currentRowChanged, this, &CKestrinDlg::UpdateTaskButtons);
    connect(m_taskList, &CTaskList::menuRequested, this,
            [this](int, const QPoint& globalPos) { ShowTaskMenu(globalPos); });

    CreateViews();
    m_rcRestore = KestrinApp().m_settings.windowRect;
    OnInitDialog();
}

CKestrinDlg::~CKestrinDlg() {
    if (m_diskThread.joinable())
        m_diskThread.join();
    AppState& app = KestrinApp();
    app.m_pToggleButton = nullptr;
    app.m_pCurrentView = nullptr;
}

void CKestrinDlg::CreateViews() {
    m_pProcessesView = new CProcessesView(m_client);
    m_pPerformanceView = new CPerformanceView(m_client);
    m_pDetailsView = new CDetailsView(m_client);
    m_pServicesView = new CServicesView(m_client);
    m_pUsersView = new CUsersView(m_client);
    m_views = {m_pProcessesView, m_pPerformanceView, m_pUsersView, m_pDetailsView, m_pServicesView};
}

void CKestrinDlg::OnInitDialog() {
    AppState& app = KestrinApp();
    m_hIcon = ProgramIcon();
    setWindowIcon(m_hIcon);
    app.m_settings.windowRect = m_rcRestore;

    app.m_pToggleButton = m_btnToggle;
    m_btnToggle->m_bToggle = true;
    m_btnToggle->setText(LoadString(kStrFewerDetails));
    if (app.m_settings.fullDetails == 1) {
        ShowTaskList(false);
    } else {
        PostKestrinEvent(this, UM_TOGGLE_DETAILS);
    }

    // Session changes reach the Users view through this window.
    m_sessions = platform::CreateSessionSource();
    connect(m_sessions.get(), &platform::SessionSource::changed, this,
            [this](int event, const platform::SessionInfo& session) {
                m_pUsersView->OnSessionChange(event, session);
            });

    app.m_imlDefaultIcon = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                            style()->standardIcon(QStyle::SP_FileIcon));
    for (const char* text : {"Processes", "Performance", "Users", "Details", "Services"}) {
        m_tab->InsertItem(QString::fromLatin1(text));
    }

    // Every cross-view pointer is in place before the first worker starts.
    m_pDetailsView->SetProcessesTarget(m_pProcessesView);
    m_pDetailsView->SetUsersView(m_pUsersView);
    m_actions = new ProcessActions(this, m_pDetailsView->Table());
    m_pProcessesView->SetProcessTable(m_pDetailsView->Table());
    m_pProcessesView->SetDiskCounter(&m_diskCounter);
    m_pUsersView->SetProcessTable(m_pDetailsView->Table());
    m_pUsersView->SetSessionSource(m_sessions.get());
    for (CTabView* view :
         {static_cast<CTabView*>(m_pDetailsView), static_cast<CTabView*>(m_pProcessesView),
          static_cast<CTabView*>(m_pPerformanceView), static_cast<CTabView*>(m_pServicesView),
          static_cast<CTabView*>(m_pUsersView)}) {
        view->InitView();
    }
    for (CTabView* view : m_views) {
        view->setVisible(view == m_pProcessesView);
        connect(view, &CTabView::tabRequested, m_tab, &CMyTabCtrl::SelectAsUser);
    }
    connect(m_pServicesView, &CServicesView::processRequested, this,
            &CKestrinDlg::ShowProcessInDetails);
    connect(m_pProcessesView, &CProcessesView::processRequested, this,
            &CKestrinDlg::ShowProcessInDetails);
    connect(m_pUsersView, &CUsersView::processRequested, this, &CKestrinDlg::ShowProcessInDetails);
    connect(m_pDetailsView, &CDetailsView::servicesRequested, this,
            &CKestrinDlg::ShowServicesOfProcess);

    LayoutChildren();
    m_tab->SetCurSel(app.m_settings.selectedTab);
    OnTabChange();
    if (app.m_settings.fullDetails != 0 && m_tab->GetCurSel() == kProcessesTab)
        m_pProcessesView->BuildFirstRows();
    StartDiskCounterThread();
    MoveToWindowRect(m_rcRestore);
    StartRefreshTimer();
    ApplyAlwaysOnTop();
    const float interval = app.m_settings.updateInterval;
    if (interval == 0.5f)
        SetTimeSpanLabels(kStrThirtySeconds);
    if (interval == 1.0f)
        SetTimeSpanLabels(kStrSixtySeconds);
    if (interval == 4.0f)
        SetTimeSpanLabels(kStrFourMinutes);
    app.m_settings.diskColor = 0x000CA64D;
    app.m_settings.networkColor = 0x00014FA7;

    connect(m_tab, &CMyTabCtrl::selChange, this, &CKestrinDlg::OnTabChange);
    connect(&m_timer, &QTimer::timeout, this, &CKestrinDlg::OnTimer);
}

void CKestrinDlg::StartRefreshTimer() {
    m_timer.stop();
    const float interval = KestrinApp().m_settings.updateInterval;
    if (interval < 0)
        return;  // paused
    m_timer.start(static_cast<int>(static_cast<double>(interval) * 1000.0));
}

void CKestrinDlg::StartDiskCounterThread() {
    // Opening the counter and reading memory touch files; keep that off the
    // user-interface thread and hand the results over whole.
    m_diskThread = std::thread([this] {
        auto counter = std::make_unique<platform::SystemDiskTime>();
        const int status = counter->Open() ? 0 : 1;
        const auto total = platform::TotalPhysicalMemoryBytes();
        QMetaObject::invokeMethod(
            this,
            [this, counter = std::move(counter), status, total]() mutable {
                if (total)
                    KestrinApp().m_sysInfo.m_ullTotalPhys = *total;
                m_diskCounter.counter = std::move(counter);
                m_diskCounter.status = status;
            },
            Qt::QueuedConnection);
    });
}

void CKestrinDlg::LayoutChildren() {
    AppState& app = KestrinApp();
    const QRect client = m_client->rect();
    const QRect item = m_tab->GetItemRect(0);
    m_tab->setGeometry(0, 0, client.width() + 5, client.height() + 5);

    const int viewTop = item.height() + 3;
    for (CTabView* view : m_views) {
        view->setGeometry(client.left(), viewTop, client.width(),
                          std::max(0, client.height() - viewTop));
    }
    app.m_nViewTop = viewTop;
    // A hidden view gets its resize event only when shown, but the toggle
    // button it places is on screen now.
    m_pProcessesView->LayoutChildren();
    if (app.m_settings.fullDetails == 0)
        update();

    // The list's single column follows its width, scroll bar or not.
    const QRect list = client.adjusted(-1, -1, 1, 1 - kTaskListStrip);
    m_taskList->setGeometry(list);
    // Where the full view has its End task button.
    m_btnEndTask->setGeometry(list.left() + list.width() - 110, list.top() + list.height() + 13, 90,
                              24);
}

void CKestrinDlg::OnTabChange() {
    AppState& app = KestrinApp();
    const int k = m_tab->GetCurSel();
    if (k < 0 || k >= kTabCount)
        return;
    app.m_settings.selectedTab = static_cast<std::uint8_t>(k);
    // The panel samples on ticks only, so that its histories span exactly
    // the graphs' time.
    if (k == kPerformanceTab) {
        m_pPerformanceView->Panel()->update();
    } else if (k == kDetailsTab) {
        PostRefreshTick(m_pDetailsView);
    }
    for (int i = 0; i < kTabCount; ++i)
        m_views[i]->setVisible(i == k);

    const QPoint position = m_btnToggle->pos();
    m_btnToggle->setParent(m_views[k]);
    m_btnToggle->move(position);
    m_btnToggle->show();
    app.m_pCurrentView = m_views[k];
}

void CKestrinDlg::ShowProcessInDetails(std::uint32_t pid) {
    m_tab->SelectAsUser(kDetailsTab);
    const int row = m_pDetailsView->Table()->FindRowByPid(pid);
    if (row < 0)
        return;
    CVelListCtrl* list = m_pDetailsView->List();
    const QModelIndex index = list->model()->index(row, 0);
    list->setCurrentIndex(index);
    list->scrollTo(index);
}

void CKestrinDlg::ShowServicesOfProcess(std::uint32_t pid) {
    if (m_pServicesView->SelectServicesOfProcess(pid) == 0) {
        const ProcessTable* table = m_pDetailsView->Table();
        const int row = table->FindRowByPid(pid);
        const QString name = row >= 0 ? table->Record(row)->name : QString();
        ShowFailure(this, QStringLiteral("%1 (PID %2) hosts no services.")
                              .arg(name.isEmpty() ? QStringLiteral("This process") : name)
                              .arg(pid));
        return;
    }
    m_tab->SelectAsUser(kServicesTab);
}

void CKestrinDlg::SelectNeighbourTab(int step) {
    const int current = std::max(0, m_tab->GetCurSel());
    m_tab->SelectAsUser((current + step + kTabCount) % kTabCount);
}

void CKestrinDlg::OnTimer() {
    AppState& app = KestrinApp();
    // Kept each tick for a stop that the display keeps from reaching the close steps.
    CaptureSettings();
    app.KeepLastSave();
    AdvanceUptime(app.m_uptime, app.m_settings.updateInterval);
    if (app.m_bPerfReady.load(std::memory_order_acquire)) {
        PostRefreshTick(m_pPerformanceView->Panel());
    }
    // The panel's tick has not run yet: the icon shows the last tick's usage.
    m_tray->SetCpuUsage(app.m_sysInfo.m_dCpuPercent);
    TickShownView(false);
    // Once the start-up's indexes and scans are done, and every minute after for
    // the processes that ended, free pages inside the heap go back.
    if (++m_nTimerTicks % kTicksBetweenHeapReturns == kTicksToSettle)
        platform::ReturnFreeMemory();
}

void CKestrinDlg::TickShownView(bool panelToo) {
    // The compact list shows no tab: none of their lists is worth a pass, but the list
    // of windows follows the windows.
    if (KestrinApp().m_settings.fullDetails == 0) {
        FillTaskList();
        return;
    }
    QObject* target = nullptr;
    switch (m_tab->GetCurSel()) {
        case kProcessesTab:
            target = m_pProcessesView;
            break;
        case kPerformanceTab:
            // Refreshing by hand is no tick: the texts, and no graph sample.
            if (panelToo) {
                QMetaObject::invokeMethod(m_pPerformanceView->Panel(), &CPerformanceBox::RefreshNow,
                                          Qt::QueuedConnection);
            }
            break;
        case kUsersTab:
            target = m_pUsersView;
            break;
        case kDetailsTab:
            target = m_pDetailsView;
            break;
        default:
            break;
    }
    if (target)
        PostRefreshTick(target);
}

void CKestrinDlg::ToggleDetails() {
    AppState& app = KestrinApp();
    QWidget* view = app.m_pCurrentView;
    if (!m_tab->isHidden()) {
        m_tab->hide();
        if (view)
            view->hide();
        // Reparenting keeps the button's relative position; move it down by
        // the view's top so it stays where it was on screen.
        const QPoint position = m_btnToggle->pos() + QPoint(0, view ? view->y() : 0);
        m_btnToggle->setParent(m_client);
        m_btnToggle->move(position);
        m_btnToggle->show();
        menuBar()->hide();
        app.m_settings.fullDetails = 0;
        ShowTaskList(true);
        m_btnToggle->setText(LoadString(kStrMoreDetails));
        FillTaskList();
    } else {
        m_tab->show();
        ShowTaskList(false);
        m_btnToggle->setParent(view);
        if (view)
            m_btnToggle->show();
        menuBar()->show();
        app.m_settings.fullDetails = 1;
        if (view)
            view->show();
        m_btnToggle->setText(LoadString(kStrFewerDetails));
        m_pProcessesView->LayoutChildren();
    }
    update();
}

bool CKestrinDlg::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(UM_TOGGLE_DETAILS)) {
        ToggleDetails();
        return true;
    }
    return QMainWindow::event(event);
}

bool CKestrinDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client) {
        if (event->type() == QEvent::Resize) {
            LayoutChildren();
        } else if (event->type() == QEvent::Paint && !m_bFirstPaintDone && !isMinimized()) {
            m_bFirstPaintDone = true;
            PostKestrinEvent(m_pPerformanceView->Panel(), UM_FIRST_PAINT);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CKestrinDlg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    OnSize();
}

void CKestrinDlg::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FitFrameOnScreen();
}

void CKestrinDlg::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window manager puts its frame around the window some time after it
    // is shown, without necessarily moving it.
    for (int delay : {250, 1000})
        QTimer::singleShot(delay, this, &CKestrinDlg::FitFrameOnScreen);
}

void CKestrinDlg::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        OnSize();
        if (isMinimized()) {
            // Not while the state is changing: the window system is still at it.
            QMetaObject::invokeMethod(this, &CKestrinDlg::HideIfMinimizedToTray,
                                      Qt::QueuedConnection);
        }
    }
}

void CKestrinDlg::HideIfMinimizedToTray() {
    if (isMinimized() && isVisible() && KestrinApp().m_settings.hideWhenMinimized != 0 &&
        CTrayIcon::Available()) {
        m_tray->HideWindow();
    }
}

void CKestrinDlg::OnSize() {
    AppState& app = KestrinApp();
    if (isMinimized()) {
        app.m_nWindowState = 2;
    } else if (isMaximized()) {
        app.m_nWindowState = 1;
    } else {
        app.m_nWindowState = 0;
        app.m_settings.windowRect = CurrentWindowRect();
    }
}

void CKestrinDlg::CaptureSettings() {
    AppState& app = KestrinApp();
    for (CTabView* view : m_views)
        view->StoreColumnWidths(app.m_settings);
    if (app.m_nWindowState == 0)
        app.m_settings.windowRect = CurrentWindowRect();
}

void CKestrinDlg::closeEvent(QCloseEvent* event) {
    CaptureSettings();
    KestrinApp().SaveSettings();
    event->accept();
    emit closed();
}

// The stored rectangle is the restored window's own area, without the frame
// a window manager adds: that is what Qt places and reports the same way
// before and after the frame exists, so a restart never grows the window.
void CKestrinDlg::MoveToWindowRect(const WindowRect& rect) {
    const WindowRect fitted = FitWindowRect(rect, AvailableAreas());
    setGeometry(fitted.left, fitted.top, static_cast<int>(fitted.Width()),
                static_cast<int>(fitted.Height()));
}

// Once the frame is known: a window whose frame (its title bar above all)
// would leave the screens is moved, or shrunk, so that the frame fits. A
// rectangle that fits is left alone, so a restart does not move the window.
void CKestrinDlg::FitFrameOnScreen() {
    if (m_bFrameFitted || !isVisible() || windowState() != Qt::WindowNoState)
        return;
    const QRect frame = frameGeometry();
    const QRect area = geometry();
    if (frame == area)
        return;  // no frame yet, or none at all
    m_bFrameFitted = true;
    const WindowRect outer{frame.x(), frame.y(), frame.x() + frame.width(),
                           frame.y() + frame.height()};
    const WindowRect fitted = FitWindowRect(outer, AvailableAreas());
    if (fitted == outer)
        return;
    setGeometry(fitted.left + (area.x() - frame.x()), fitted.top + (area.y() - frame.y()),
                static_cast<int>(fitted.Width()) - (frame.width() - area.width()),
                static_cast<int>(fitted.Height()) - (frame.height() - area.height()));
}

WindowRect CKestrinDlg::CurrentWindowRect() const {
    const QRect area = geometry();
    const WindowRect current{area.x(), area.y(),
                             ClampToInt32(std::int64_t{area.x()} + area.width()),
                             ClampToInt32(std::int64_t{area.y()} + area.height())};
    const bool positionKnown =
        platform::OwnWindowLimitsOf(QGuiApplication::platformName().toStdString()).positionKnown;
    return RectToStore(current, KestrinApp().m_settings.windowRect, positionKnown);
}

}  // namespace kestrin
