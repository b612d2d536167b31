#include "processes/CProcessesView.h"

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <thread>
#include <unordered_set>

#include "actions/ProcessActions.h"
#include "platform/ProcessQueries.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecordEvent.h"
#include "settings/ColumnOrder.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/CVelBtn.h"
#include "ui/ColumnPlacement.h"
#include "ui/KestrinEvent.h"

namespace kestrin {

CProcessesView::CProcessesView(QWidget* parent, platform::SysPaths paths)
    : CTabView(parent),
      m_paths(std::move(paths)),
      m_list(new CCoolListCtrl(this)),
      m_model(m_list->Model()),
      m_btnEndTask(new QPushButton(QStringLiteral("End task"), this)),
      m_actions(new ProcessActions(this, nullptr, m_paths)),
      m_nProcessors(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
      m_network(m_paths) {
    m_list->setObjectName(QStringLiteral("1000"));
    m_btnEndTask->setObjectName(QStringLiteral("1017"));
    connect(m_list, &CCoolListCtrl::headerClicked, this, &CProcessesView::OnHeaderClick);
    connect(m_list, &CCoolListCtrl::rowContextMenu, this, &CProcessesView::ShowRowMenu);
    connect(m_list, &CCoolListCtrl::headerContextMenu, this, &CProcessesView::ShowHeaderMenu);
    SetUpActionKeys();
}

CProcessesView::~CProcessesView() {
    m_pass.Stop();
}

void CProcessesView::InitView() {
    AppState& app = KestrinApp();
    m_list->Header()->setSortIndicatorShown(true);
    m_list->InsertColumns(app.m_settings.processColumns.data(), kFirstProcessHeaderString,
                          kProcessColumns);
    m_list->SetFirstColumnFills(true);
    m_list->SetRowImageList(
        [](int index) {
            IconCache* icons = KestrinApp().m_imlSystem;
            return icons ? icons->Icon(index) : QIcon();
        },
        app.m_imlDefaultIcon);
    LayoutChildren();
}

void CProcessesView::StoreColumnWidths(SettingsRecord& settings) const {
    for (int i = 0; i < kProcessColumns; ++i) {
        settings.processColumns[i].width = m_list->KeptWidth(i);
    }
    StoreColumnOrder(settings.processColumns.data(), kProcessColumns,
                     ColumnPositions(*m_list->Header()));
}

void CProcessesView::LayoutChildren() {
    const AppState& app = KestrinApp();
    // The list area is the client grown by one pixel, less a 50-pixel strip.
    const QRect area = rect().adjusted(-1, -1, 1, 1 - 50);
    const int right = area.left() + area.width();
    const int bottom = area.top() + area.height();
    m_list->setGeometry(area);
    m_btnEndTask->setGeometry(right - 110, bottom + 13, 90, 24);
    if (CVelBtn* button = app.m_pToggleButton) {
        const int top = bottom + 13 + (app.m_settings.fullDetails == 0 ? app.m_nViewTop : 0);
        button->setGeometry(area.left() + 15, top, 100, 25);
    }
}

void CProcessesView::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

bool CProcessesView::event(QEvent* event) {
    switch (static_cast<int>(event->type())) {
        case UM_PROCESS_DELETED:
        case UM_PROCESS_CREATED:
            QueueProcessChange(static_cast<ProcessRecordEvent*>(event)->Record(),
                               event->type() == static_cast<QEvent::Type>(UM_PROCESS_CREATED));
            break;
        case UM_PROCESS_LIST_READY:
            if (!IsReady())  // unless the first rows were built before the window showed
                RequestRebuild();
            break;
        case UM_PROCESS_SCAN_DONE:
            RequestRefresh();
            break;
        case UM_TOGGLE_EXPAND:
            OnToggleExpand();
            break;
        default:
            break;
    }
    return CTabView::event(event);
}

void CProcessesView::QueueProcessChange(std::shared_ptr<ProcessRecord> record, bool created) {
    if (!record)
        return;
    if (m_pendingChanges.empty()) {
        // Behind every change already posted, so one batch takes them all.
        QMetaObject::invokeMethod(this, &CProcessesView::ApplyProcessChanges, Qt::QueuedConnection);
    }
    m_pendingChanges.push_back({std::move(record), created});
}

void CProcessesView::ApplyProcessChanges() {
    std::vector<ProcessChange> changes;
    changes.swap(m_pendingChanges);
    // A process that started and ended within the batch never gets a row.
    std::unordered_set<const ProcessRecord*> ended;
    for (const ProcessChange& change : changes) {
        if (!change.created)
            ended.insert(change.record.get());
    }
    std::vector<const ProcessRecord*> gone;
    std::vector<ProcessRecord*> added;
    for (const ProcessChange& change : changes) {
        ProcessRecord* record = change.record.get();
        if (!change.created)
            gone.push_back(record);
        else if (!ended.count(record))
            added.push_back(record);
    }
    m_list->SetRedraw(false);
    DeleteProcessRows(gone);
    // Before the first list is in, the rebuild picks new processes up from the table.
    if (IsReady()) {
        for (ProcessRecord* record : added) {
            if (record->pid != platform::kIdlePid)
                InsertProcessRowSorted(record);
        }
    }
    RegroupUnits();
    UpdateGroupHeaders();
    m_list->SetRedraw(true);
}

// Every row that shows an ended process goes, window rows included, in one
// pass from the bottom.
void CProcessesView::DeleteProcessRows(const std::vector<const ProcessRecord*>& ended) {
    if (ended.empty())
        return;
    std::unordered_set<const ProcessRecord*> records(ended.begin(), ended.end());
    // The other processes of an application that ended, or lost one of them, wait under
    // no leader until the regrouping that follows.
    if (!m_members.empty()) {
        std::vector<ProcessRecord*> orphans;
        for (auto it = m_members.begin(); it != m_members.end();) {
            const bool leaderGone = it->first && records.count(it->first);
            const std::size_t before = it->second.size();
            std::erase_if(it->second, [&](const ProcessRecord* r) { return records.count(r); });
            if (!leaderGone && it->second.size() == before) {
                ++it;
                continue;
            }
            orphans.insert(orphans.end(), it->second.begin(), it->second.end());
            // A leader left with an empty list is seen as changed: its name is written again.
            if (leaderGone) {
                it = m_members.erase(it);
            } else {
                it->second.clear();
                ++it;
            }
        }
        if (!orphans.empty()) {
            std::vector<ProcessRecord*>& waiting = m_members[nullptr];
            waiting.insert(waiting.end(), orphans.begin(), orphans.end());
        }
    }
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (!data || (!records.count(data->record) && !records.count(data->process)))
            continue;
        if (data->state != RS_CHILD)
            CountRow(data->group, -1);
        m_model->DeleteRow(row);
    }
}

// The list is kept sorted, so a new row goes where a sort would put it: after
// the rows that do not sort after it, as a stable sort leaves a late-comer.
void CProcessesView::InsertProcessRowSorted(ProcessRecord* record) {
    CoolListModel::Row row = MakeProcessRow(record, false);
    CountRow(record->processType, +1);
    const int column = m_nSortColumn;
    const bool descending = m_bSortDescending != 0;
    const bool grouped = ProcessesGroupedByType();
    int low = 0;
    int high = m_model->Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const CoolListModel::Row& other = m_model->At(middle);
        const bool before = descending ? CompareRows(other, row, column, true, grouped) < 0
                                       : CompareRows(row, other, column, false, grouped) < 0;
        if (before)
            high = middle;
        else
            low = middle + 1;
    }
    m_model->InsertRow(low, std::move(row));
}

void CProcessesView::OnToggleExpand() {
    const int row = m_list->SelectedRow();
    const RowData* data = m_model->Data(row);
    if (!data)
        return;
    if (data->state == RS_COLLAPSED) {
        m_windowList = m_windows.Snapshot();
        ExpandRow(row, true);
    } else if (data->state == RS_EXPANDED) {
        CollapseRow(row, true);
    }
}

}  // namespace kestrin
