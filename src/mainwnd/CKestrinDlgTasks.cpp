// The main window's compact list: its rows follow the windows open on the display,
// and its commands act on the window and the process of a row.
#include <unordered_set>
#include <vector>

#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CTaskList.h"
#include "platform/ProcessQueries.h"
#include "procinfo/IconCache.h"
#include "ui/AppState.h"

namespace kestrin {

void CKestrinDlg::FillTaskList() {
    const std::uint32_t ownPid = KestrinApp().m_dwOwnPid;
    const std::vector<platform::TopLevelWindow> windows = m_windows.Snapshot();
    std::unordered_set<std::uint32_t> listed;
    for (const platform::TopLevelWindow& window : windows) {
        if (window.switchable)
            listed.insert(window.handle);
    }
    // Rows stay where they are while their windows live, so the selection and the
    // user's place in the list hold from tick to tick.
    for (int row = m_taskList->count() - 1; row >= 0; --row) {
        if (!listed.count(m_taskList->ProgramOf(row).window))
            m_taskList->RemoveTask(row);
    }
    int added = 0;
    for (const platform::TopLevelWindow& window : windows) {
        if (!window.switchable)
            continue;
        const QString title = QString::fromStdString(window.title);
        if (const int row = m_taskList->RowOfWindow(window.handle); row >= 0) {
            m_taskList->SetTaskTitle(row, title);
            continue;
        }
        // New windows come in at the top, in their stacking order, as a fresh list has them.
        CTaskList::Program program{window.pid, {}, {}, window.handle};
        if (window.pid != 0 && window.pid != ownPid) {
            program.imagePath = platform::ProcessImagePath(window.pid);
            program.commandLine = platform::ProcessCommandLine(window.pid);
        }
        const QIcon icon = TaskIcon(program);
        m_taskList->InsertTask(added++, title, icon, std::move(program));
    }
    IconCache* icons = KestrinApp().m_imlSystem;
    if (added > 0 && icons && !icons->IsReady() && !m_bTaskIconsAwaited) {
        m_bTaskIconsAwaited = true;
        icons->CallWhenReady(this, [this] {
            m_bTaskIconsAwaited = false;
            RefreshTaskIcons();
        });
    }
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

}  // namespace kestrin
