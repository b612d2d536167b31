// The panel's context menus and the commands they carry.
#include "performance/CPerformanceBox.h"

#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>

#include "performance/CInfoBox.h"
#include "performance/CNetworkDetailsDlg.h"
#include "performance/CPItemList.h"
#include "performance/CSummaryWindow.h"
#include "performance/CWaveBox.h"
#include "performance/PageFactsText.h"
#include "platform/NetworkLinks.h"
#include "ui/AppState.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {

// Builds the performance panel's two right-click menus, shows them and runs the command the user
// picks. The panel menu is loaded from a menu resource, then trimmed and checked to match the
// selected list row and the stored settings. The list menu is loaded as it is. ShowMenu runs
// either menu modally and passes the chosen action's data, a command id, to OnCommand. OnCommand
// changes settings, selection, row height or CPU graph mode, or copies the page, or opens the
// summary window or the network details dialog. Each of those two windows is created at most once
// while its member is set.
std::unique_ptr<QMenu> CPerformanceBox::CreatePanelMenu(bool overCpuGraph) {
    // No menu is built when no row is selected; ShowMenu receives the null menu and returns.
    const PerformanceItem* selected = m_list->GetItemData(m_list->GetSelectedItem());
    if (!selected)
        return nullptr;
    std::unique_ptr<QMenu> menu(
        BuildPopupMenu(MenuResource(kContextMenuId).items[kPerformancePopup], nullptr));
    // Removal accepts a null action, so an entry the resource lacks needs no check at each call.
    const auto remove = [&menu](QAction* action) {
        if (action)
            menu->removeAction(action);
    };
    // For any item other than CPU, the first three entries of the menu are dropped in resource
    // order. For the CPU item, only Show kernel times goes, and only when the click was off the
    // graph.
    if (selected->kind != PIK_CPU) {
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < 3 && i < actions.size(); ++i)
            remove(actions[i]);
    } else if (!overCpuGraph) {
        remove(FindMenuAction(menu.get(), cmd::kShowKernelTimes));
    }
    if (selected->kind != PIK_NETWORK)
        remove(FindMenuAction(menu.get(), cmd::kViewNetworkDetails));

    const SettingsRecord& settings = KestrinApp().m_settings;
    const int s = m_list->GetSelectedItem();
    // Marking makes an entry checkable, sets its state and adds it to a group when one is given.
    // An entry the menu lacks is skipped.
    const auto mark = [&menu](unsigned id, bool on, QActionGroup* group) {
        if (QAction* action = FindMenuAction(menu.get(), id)) {
            action->setCheckable(true);
            action->setChecked(on);
            if (group)
                group->addAction(action);
        }
    };
    // Both groups are children of the menu, so they are destroyed with it. Qt groups are exclusive
    // by default, so only one graph mode and one viewed item can show as checked.
    auto* graphGroup = new QActionGroup(menu.get());
    auto* viewGroup = new QActionGroup(menu.get());
    // The values 0, 1 and 2 are the same ones OnCommand passes to SetCpuGraphMode.
    mark(cmd::kOverallUtilization, settings.cpuGraphMode == 0, graphGroup);
    mark(cmd::kLogicalProcessors, settings.cpuGraphMode == 1, graphGroup);
    mark(cmd::kNumaNodes, settings.cpuGraphMode == 2, graphGroup);
    mark(cmd::kShowKernelTimes, settings.showKernelTimes != 0, nullptr);
    // View checks follow the selected row: row 0 is CPU and row 1 is Memory, as BuildPages inserts
    // them.
    mark(cmd::kViewCpu, s == 0, viewGroup);
    mark(cmd::kViewMemory, s == 1, viewGroup);
    // Every disk and adapter has its entry after Memory.
    QMenu* view = nullptr;
    // The submenu is the first QMenu among the Memory action's associated objects. If none is
    // found, the loop below adds nothing.
    if (QAction* memory = FindMenuAction(menu.get(), cmd::kViewMemory)) {
        for (QObject* owner : memory->associatedObjects()) {
            if ((view = qobject_cast<QMenu*>(owner)) != nullptr)
                break;
        }
    }
    // Rows from 2 on get entries, capped by the id range OnCommand accepts. For example, with 6
    // rows and kViewItemCount at least 4, rows 2 to 5 get ids kViewItemFirst to kViewItemFirst +
    // 3.
    const int last = std::min(m_list->GetItemCount(), 2 + static_cast<int>(cmd::kViewItemCount));
    for (int row = 2; view && row < last; ++row) {
        QAction* action =
            view->addAction(CPItemList::TitleLine(m_list->GetItemText(row, 0), nullptr));
        // The id is stored in the action's data, where ShowMenu reads it back; OnCommand maps it
        // back to row 2 plus the offset.
        action->setData(cmd::kViewItemFirst + static_cast<unsigned>(row - 2));
        action->setCheckable(true);
        action->setChecked(s == row);
        viewGroup->addAction(action);
    }
    return menu;
}

std::unique_ptr<QMenu> CPerformanceBox::CreateListMenu() {
    return std::unique_ptr<QMenu>(
        BuildPopupMenu(MenuResource(kContextMenuId).items[kPerformanceTypePopup], nullptr));
}

// Runs the menu modally at a screen position. A dismissed menu returns null and runs no command;
// otherwise the chosen action's data is the command id.
void CPerformanceBox::ShowMenu(QMenu* menu, const QPoint& globalPos) {
    if (!menu)
        return;
    if (QAction* chosen = menu->exec(globalPos))
        OnCommand(chosen->data().toUInt());
}

void CPerformanceBox::contextMenuEvent(QContextMenuEvent* event) {
    // Whether the click fell on the CPU graph decides whether Show kernel times stays in the menu.
    // The graph is a child of m_page, so the screen point is mapped into m_page before it is
    // compared with the graph's geometry.
    const PerformanceItem* cpu = m_list->GetItemData(0);
    const bool overGraph =
        cpu && cpu->pGraph && cpu->pGraph->isVisible() &&
        cpu->pGraph->geometry().contains(m_page->mapFromGlobal(event->globalPos()));
    const auto menu = CreatePanelMenu(overGraph);
    ShowMenu(menu.get(), event->globalPos());
}

void CPerformanceBox::OnListContextMenu(const QPoint& pos) {
    const auto menu = CreateListMenu();
    // The position arrives in list viewport coordinates and is mapped to the screen for exec.
    ShowMenu(menu.get(), m_list->viewport()->mapToGlobal(pos));
}

void CPerformanceBox::OnCommand(unsigned id) {
    SettingsRecord& settings = KestrinApp().m_settings;
    switch (id) {
        case cmd::kOverallUtilization:
            SetCpuGraphMode(0);
            break;
        case cmd::kLogicalProcessors:
            SetCpuGraphMode(1);
            break;
        case cmd::kNumaNodes:
            SetCpuGraphMode(2);
            break;
        case cmd::kShowKernelTimes:
            settings.showKernelTimes = settings.showKernelTimes ? 0 : 1;
            // All three CPU graphs follow the flag, hidden ones included, so a later change of
            // graph mode shows the same choice.
            for (CWaveBox* graph : {m_pCpuGraph, m_pCpuGridGraph, m_pNumaGraph}) {
                if (!graph)
                    continue;
                graph->m_bShowSecond = settings.showKernelTimes;
                graph->update();
            }
            break;
        case cmd::kViewCpu:
            m_list->SelectItem(0);
            break;
        case cmd::kViewMemory:
            m_list->SelectItem(1);
            break;
        case cmd::kHideGraphs:
            // The flag toggles between 0 and 1. MeasureItems and the viewport repaint then apply
            // the new row height.
            settings.showItemGraphs = settings.showItemGraphs ? 0 : 1;
            // The rows are as high as what they show, at once.
            m_list->m_nItemHeight = CPItemList::RowHeight(settings.showItemGraphs != 0);
            m_list->MeasureItems();
            m_list->viewport()->update();
            break;
        // The copy commands from both menus copy the same selected page.
        case cmd::kPerformanceCopy:
        case cmd::kPerformanceTypeCopy:
            CopyPage();
            break;
        case cmd::kGraphSummaryView:
            ShowSummary(true);
            break;
        case cmd::kSummaryView:
            ShowSummary(false);
            break;
        case cmd::kViewNetworkDetails:
            ShowNetworkDetails();
            break;
        default:
            // These ids come from the View entries built for rows 2 and on. A row that no longer
            // exists since the menu was built is ignored.
            if (id >= cmd::kViewItemFirst && id < cmd::kViewItemFirst + cmd::kViewItemCount) {
                const int row = 2 + static_cast<int>(id - cmd::kViewItemFirst);
                if (row < m_list->GetItemCount())
                    m_list->SelectItem(row);
            }
            break;
    }
}

CSummaryWindow* CPerformanceBox::Summary() const {
    return m_summary;
}

// Copies the title, the subtitle and the selected page's info cells as one text. A row without an
// info box copies nothing.
void CPerformanceBox::CopyPage() {
    const PerformanceItem* selected = m_list->GetItemData(m_list->GetSelectedItem());
    if (!selected || !selected->pInfo)
        return;
    QGuiApplication::clipboard()->setText(
        PageFactsText(Control(IDC_TITLE)->text(), m_strSubtitle, selected->pInfo->m_entries));
}

// Opens at most one summary window while m_summary is set. It holds either the selected item's
// graph or the whole list. A graph gets 360 by 200 pixels. The list gets at least 240 pixels of
// width, and a height of its rows plus 10, clamped to 120 through 600. For example, 5 rows of 40
// give 210.
void CPerformanceBox::ShowSummary(bool graphOnly) {
    if (m_summary)
        return;
    const PerformanceItem* selected = m_list->GetItemData(m_list->GetSelectedItem());
    QWidget* content = m_list;
    if (graphOnly)
        content = selected ? selected->pGraph : nullptr;
    if (!content)
        return;
    // The graph keeps its proportions; the list shows every row it has.
    const QSize size =
        graphOnly
            ? QSize(360, 200)
            : QSize(std::max(m_list->width(), 240),
                    std::clamp(m_list->GetItemCount() * m_list->m_nItemHeight + 10, 120, 600));
    // When the summary window emits returned, LayoutPage(-1) lays the page out again.
    m_summary = CSummaryWindow::Show(content, window(), size);
    connect(m_summary, &CSummaryWindow::returned, this, [this] { LayoutPage(-1); });
}

// Mode 2 falls back to the overall graph when no NUMA graph exists. Mode 1 gives the per-processor
// grid, and any other value gives the single overall graph.
CWaveBox* CPerformanceBox::CpuGraph(std::uint8_t mode) const {
    if (mode == 2 && m_pNumaGraph)
        return m_pNumaGraph;
    return mode == 1 ? m_pCpuGridGraph : m_pCpuGraph;
}

// The setting is saved even before the CPU row exists; the graphs are swapped only once it has a
// graph. Every CPU graph except the chosen one is hidden, the CPU record points at the chosen one,
// and the time span and graph minimum controls show only in overall mode.
void CPerformanceBox::SetCpuGraphMode(std::uint8_t mode) {
    SettingsRecord& settings = KestrinApp().m_settings;
    if (settings.cpuGraphMode == mode)
        return;
    settings.cpuGraphMode = mode;
    PerformanceItem* cpu = m_list->GetItemData(0);
    if (!cpu || !cpu->pGraph)
        return;
    CWaveBox* shown = CpuGraph(mode);
    for (CWaveBox* graph : {m_pCpuGraph, m_pCpuGridGraph, m_pNumaGraph}) {
        if (graph && graph != shown)
            graph->hide();
    }
    cpu->pGraph = shown;
    shown->show();
    shown->update();
    Control(IDC_TIME_SPAN)->setVisible(mode == 0);
    Control(IDC_GRAPH_MIN)->setVisible(mode == 0);
    LayoutPage(-1);
}

CNetworkDetailsDlg* CPerformanceBox::NetworkDetails() const {
    return m_networkDetails;
}

// Creates the dialog on first use and brings it to the front on every call. WA_DeleteOnClose
// deletes the dialog when it is closed.
void CPerformanceBox::ShowNetworkDetails() {
    if (!m_networkDetails) {
        m_networkDetails = new CNetworkDetailsDlg(this);
        m_networkDetails->setAttribute(Qt::WA_DeleteOnClose);
        // Refill builds one detail for each network row that has a non-negative index. Rates keep
        // their defaults when the index is past the monitor's count, and addresses are read again
        // on every refill.
        const auto refill = [this] {
            if (!m_networkDetails)
                return;
            std::vector<NetworkDetail> details;
            for (int item = 0; item < m_list->GetItemCount(); ++item) {
                const PerformanceItem* record = m_list->GetItemData(item);
                if (!record || record->kind != PIK_NETWORK || record->nIndex < 0)
                    continue;
                NetworkDetail detail;
                detail.name = QString::fromStdString(record->strDevice);
                detail.description = m_list->GetItemText(item, 2);
                const auto index = static_cast<std::size_t>(record->nIndex);
                if (index < m_netMonitor.Count()) {
                    const NetworkFigures& figures = m_netMonitor.Figures(index);
                    detail.sentBytesPerSecond = figures.sentBytesPerSecond;
                    detail.receivedBytesPerSecond = figures.receivedBytesPerSecond;
                    detail.linkBitsPerSecond = figures.linkBitsPerSecond;
                }
                const platform::AdapterAddresses addresses =
                    platform::ReadAdapterAddresses(record->strDevice);
                detail.ipv4 = QString::fromStdString(addresses.ipv4);
                detail.ipv6 = QString::fromStdString(addresses.ipv6);
                details.push_back(std::move(detail));
            }
            m_networkDetails->SetDetails(details);
        };
        // The dialog is the context object, so Qt drops this connection when the dialog is
        // destroyed. Each refreshed signal refills the dialog.
        connect(this, &CPerformanceBox::refreshed, m_networkDetails, refill);
        // Fills the dialog once now so it does not open empty.
        refill();
    }
    m_networkDetails->show();
    m_networkDetails->raise();
    m_networkDetails->activateWindow();
}

}  // namespace kestrin
