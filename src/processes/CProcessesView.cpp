#include "processes/CProcessesView.h"

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <thread>

#include "platform/ProcessQueries.h"
#include "processes/CCoolListCtrl.h"
#include "processes/CCoolheaderCtrl.h"
#include "processes/ProcessRowCompare.h"
#include "processes/ProcessesViewColumns.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecordEvent.h"
#include "ui/AppState.h"
#include "ui/CVelBtn.h"
#include "ui/KestrinEvent.h"

namespace kestrin {

CProcessesView::CProcessesView(QWidget* parent, platform::SysPaths paths)
    : CTabView(parent),
      m_paths(std::move(paths)),
      m_list(new CCoolListCtrl(this)),
      m_model(m_list->Model()),
      m_btnEndTask(new QPushButton(QStringLiteral("End task"), this)),
      m_nProcessors(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
      m_network(m_paths) {
    m_list->setObjectName(QStringLiteral("1000"));
    m_btnEndTask->setObjectName(QStringLiteral("1017"));
    connect(m_list, &CCoolListCtrl::headerClicked, this, &CProcessesView::OnHeaderClick);
    connect(m_list, &CCoolListCtrl::rowContextMenu, this, &CProcessesView::ShowRowMenu);
    connect(m_list, &CCoolListCtrl::headerContextMenu, this, &CProcessesView::ShowHeaderMenu);
}

CProcessesView::~CProcessesView() {
    m_pass.Stop();
}

void CProcessesView::InitView() {
    AppState& app = KestrinApp();
    m_list->InsertColumns(app.m_settings.processColumns.data(), kFirstProcessHeaderString,
                          kProcessColumns);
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
        settings.processColumns[i].width = m_list->Header()->sectionSize(i);
    }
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
            OnProcessDeleted(static_cast<ProcessRecordEvent*>(event)->Record().get());
            break;
        case UM_PROCESS_CREATED:
            OnProcessCreated(static_cast<ProcessRecordEvent*>(event)->Record().get());
            break;
        case UM_PROCESS_LIST_READY:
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

void CProcessesView::OnProcessDeleted(const ProcessRecord* record) {
    if (!record)
        return;
    int first = -1;
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record == record && data->state != RS_CHILD) {
            first = row;
            break;
        }
    }
    if (first >= 0)
        CountRow(m_model->Data(first)->group, -1);
    // Every row that shows the process goes, window rows included.
    m_list->SetRedraw(false);
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record == record)
            m_model->DeleteRow(row);
    }
    UpdateGroupHeaders();
    m_list->SetRedraw(true);
}

void CProcessesView::OnProcessCreated(ProcessRecord* record) {
    // Before the first list is in, the rebuild picks the process up from the table.
    if (!record || !IsReady() || record->pid == platform::kIdlePid)
        return;
    m_list->SetRedraw(false);
    AddProcessRow(record, 0, false);
    SortRows();
    UpdateGroupHeaders();
    m_list->SetRedraw(true);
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
