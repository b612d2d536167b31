// The main window's compact list: its rows follow the windows open on the display,
// and its commands act on the window and the process of a row.
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "actions/ProcessActions.h"
#include "details/CDetailsView.h"
#include "mainwnd/CKestrinDlg.h"

#include <QScreen>
#include "mainwnd/CTaskList.h"
#include "platform/ProcessQueries.h"
#include "platform/WindowControl.h"
#include "procinfo/IconCache.h"
#include "procinfo/OutsideText.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"
#include "ui/PlainText.h"

namespace kestrin {

void CKestrinDlg::FillTaskList() {
    const std::uint32_t ownPid = KestrinApp().m_dwOwnPid;
    std::vector<platform::TopLevelWindow> windows = m_windows.Snapshot();
    // Of the program's own windows only the main window is a task, never its dialogs.
    // Where the display names windows by numbers of its own, the main window is the
    // one without an owner.
    const auto mainHandle = static_cast<std::uint32_t>(winId());
    const bool mainNamed = std::any_of(windows.begin(), windows.end(), [&](const auto& window) {
        return window.pid == ownPid && window.handle == mainHandle;
    });
    std::erase_if(windows, [&](const platform::TopLevelWindow& window) {
        return !window.switchable ||
               (ownPid != 0 && window.pid == ownPid &&
                (mainNamed ? window.handle != mainHandle : window.hasParentOrOwner));
    });
    std::unordered_set<std::uint32_t> listed;
    for (const platform::TopLevelWindow& window : windows)
        listed.insert(window.handle);
    // Rows stay where they are while their windows live, so the selection and the
    // user's place in the list hold from tick to tick.
    for (int row = m_taskList->count() - 1; row >= 0; --row) {
        if (!listed.count(m_taskList->ProgramOf(row).window))
            m_taskList->RemoveTask(row);
    }
    int added = 0;
    for (const platform::TopLevelWindow& window : windows) {
        const QString title = OutsideText(window.title);
        const auto programOf = [ownPid](const platform::TopLevelWindow& shown) {
            CTaskList::Program program{shown.pid, {}, {}, shown.handle};
            if (shown.pid != 0 && shown.pid != ownPid) {
                program.imagePath = platform::ProcessImagePath(shown.pid);
                program.commandLine = platform::ProcessCommandLine(shown.pid);
            }
            return program;
        };
        if (const int row = m_taskList->RowOfWindow(window.handle); row >= 0) {
            m_taskList->SetTaskTitle(row, title);
            // A compositor may name a window's process a moment after it lists the window.
            if (m_taskList->ProgramOf(row).pid != window.pid) {
                CTaskList::Program program = programOf(window);
                m_taskList->SetTaskIcon(row, TaskIcon(program));
                m_taskList->SetTaskProgram(row, std::move(program));
            }
            continue;
        }
        // New windows come in at the top, in their stacking order, as a fresh list has them.
        CTaskList::Program program = programOf(window);
        const QIcon icon = TaskIcon(program);
        m_taskList->InsertTask(added++, title, icon, std::move(program));
    }
    UpdateTaskButtons();
    IconCache* icons = KestrinApp().m_imlSystem;
    if (added > 0 && icons && !icons->IsReady() && !m_bTaskIconsAwaited) {
        m_bTaskIconsAwaited = true;
        icons->CallWhenReady(this, [this] {
            m_bTaskIconsAwaited = false;
            RefreshTaskIcons();
        });
    }
}

void CKestrinDlg::ShowTaskList(bool shown) {
    // The full view cannot be made so small that a tab loses its list or buttons, nor
    // asks for more than the screen has.
    const QSize smallest(kMinimumFullWidth, kMinimumFullHeight);
    setMinimumSize(shown      ? QSize(0, 0)
                   : screen() ? smallest.boundedTo(screen()->availableGeometry().size())
                              : smallest);
    m_taskList->setVisible(shown);
    m_btnEndTask->setVisible(shown);
    UpdateTaskButtons();
}

// End task needs a row whose program may be ended, or whose program is unknown (its
// window is then asked to close).
void CKestrinDlg::UpdateTaskButtons() {
    const int row = m_taskList->currentRow();
    const std::shared_ptr<ProcessRecord> record = TaskProcess(row);
    m_btnEndTask->setEnabled(row >= 0 &&
                             (!record || (m_actions && m_actions->CanEnd(record.get()))));
}

void CKestrinDlg::RefreshTaskIcons() {
    for (int row = 0; row < m_taskList->count(); ++row)
        m_taskList->SetTaskIcon(row, TaskIcon(m_taskList->ProgramOf(row)));
}

QIcon CKestrinDlg::TaskIcon(const CTaskList::Program& program) const {
    // The program's own window carries the program's icon.
    if (program.pid != 0 && program.pid == KestrinApp().m_dwOwnPid)
        return m_hIcon;
    IconCache* icons = KestrinApp().m_imlSystem;
    if (!icons)
        return {};
    // The look-up would wait for the desktop entries; until they are read,
    // rows get the generic program icon and take their own when they arrive.
    int index = IconCache::kGenericIndex;
    if (icons->IsReady())
        index = icons->IconIndexForImage(program.imagePath, program.commandLine);
    return icons->Icon(index);
}

void CKestrinDlg::ShowTaskMenu(const QPoint& globalPos) {
    const int row = m_taskList->currentRow();
    if (row < 0)
        return;
    const std::uint32_t window = m_taskList->ProgramOf(row).window;
    QMenu menu(this);
    QAction* switchTo = menu.addAction(QStringLiteral("Switch to"));
    // Where the desktop keeps other programs' windows to itself, say so on the entry.
    const platform::WindowCommandSupport support =
        platform::SupportFor(platform::WindowCommand::SwitchTo);
    if (!support.works) {
        switchTo->setEnabled(false);
        switchTo->setToolTip(PlainToolTip(QString::fromStdString(support.reason)));
        menu.setToolTipsVisible(true);
    }
    QAction* endTask = menu.addAction(QStringLiteral("End task"));
    menu.addSeparator();
    QAction* properties = menu.addAction(QStringLiteral("Properties"));
    const std::shared_ptr<ProcessRecord> record = TaskProcess(row);
    endTask->setEnabled(!record || m_actions->CanEnd(record.get()));
    properties->setEnabled(record != nullptr);
    if (switchTo->isEnabled())
        menu.setDefaultAction(switchTo);
    QAction* chosen = menu.exec(globalPos);
    // The row may have left while the menu was open: act on its window, if still listed.
    const int now = m_taskList->RowOfWindow(window);
    if (!chosen || now < 0)
        return;
    if (chosen == switchTo)
        SwitchToTask(now);
    else if (chosen == endTask)
        EndTask(now);
    else if (chosen == properties)
        ShowTaskProperties(now);
}

std::shared_ptr<ProcessRecord> CKestrinDlg::TaskProcess(int row) const {
    if (row < 0 || row >= m_taskList->count())
        return nullptr;
    const std::uint32_t pid = m_taskList->ProgramOf(row).pid;
    const ProcessTable* table = m_pDetailsView->Table();
    const int index = pid != 0 && table ? table->FindRowByPid(pid) : -1;
    return index >= 0 ? table->SharedRecord(index) : nullptr;
}

void CKestrinDlg::SwitchToTask(int row) {
    if (row < 0 || row >= m_taskList->count())
        return;
    // A window of a known process is switched to only while it is still that process's.
    std::optional<platform::WindowOwner> owner;
    if (const std::shared_ptr<ProcessRecord> record = TaskProcess(row))
        owner = platform::WindowOwner{record->pid, record->hProcess.StartTime()};
    platform::ControlWindow(m_taskList->ProgramOf(row).window, platform::WindowCommand::SwitchTo,
                            owner);
}

void CKestrinDlg::EndTask(int row) {
    if (const std::shared_ptr<ProcessRecord> record = TaskProcess(row)) {
        if (m_actions->CanEnd(record.get()))
            m_actions->EndTask(*record, false);
    } else if (row >= 0 && row < m_taskList->count()) {
        // A window whose program is unknown can still be asked to close.
        platform::ControlWindow(m_taskList->ProgramOf(row).window, platform::WindowCommand::Close);
    }
}

void CKestrinDlg::ShowTaskProperties(int row) {
    if (const std::shared_ptr<ProcessRecord> record = TaskProcess(row))
        m_actions->ShowProperties(*record);
}

}  // namespace kestrin
