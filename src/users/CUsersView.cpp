#include "users/CUsersView.h"

#include <QPushButton>
#include <algorithm>
#include <thread>

#include "actions/ProcessActions.h"
#include "platform/ProcessQueries.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecordEvent.h"
#include "procinfo/ProcessTable.h"
#include "settings/ColumnOrder.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/ColumnPlacement.h"
#include "ui/KestrinEvent.h"
#include "users/UserRowCompare.h"
#include "users/UserRowData.h"
#include "users/UserTexts.h"

namespace kestrin {

namespace {
constexpr unsigned kFirstUserHeaderString = 146;
}

void CUsersView::SetProcessTable(ProcessTable* table) {
    if (m_pTable)
        disconnect(m_pTable, nullptr, this, nullptr);
    m_pTable = table;
    m_actions->SetTable(table);
    if (table)
        connect(table, &ProcessTable::recordRefilled, this, &CUsersView::OnRecordRefilled);
}

CUsersView::CUsersView(QWidget* parent, platform::SysPaths paths)
    : CTabView(parent),
      m_paths(std::move(paths)),
      m_list(new CCoolListCtrl(this)),
      m_model(m_list->Model()),
      m_btnDisconnect(new QPushButton(QStringLiteral("Disconnect"), this)),
      m_actions(new ProcessActions(this, nullptr, m_paths)),
      m_nProcessors(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
      m_network(m_paths) {
    m_list->setObjectName(QStringLiteral("1004"));
    m_btnDisconnect->setObjectName(QStringLiteral("1019"));
    m_btnDisconnect->setEnabled(false);
    connect(m_btnDisconnect, &QPushButton::clicked, this, &CUsersView::AskToDisconnect);
    connect(m_list, &CCoolListCtrl::headerClicked, this, &CUsersView::OnHeaderClick);
    connect(m_list, &CCoolListCtrl::rowContextMenu, this, &CUsersView::ShowRowMenu);
    connect(m_list, &CCoolListCtrl::headerContextMenu, this, &CUsersView::ShowHeaderMenu);
}

CUsersView::~CUsersView() = default;

void CUsersView::SetSessionSource(platform::SessionSource* source) {
    if (m_pSource)
        disconnect(m_pSource, nullptr, this, nullptr);
    m_pSource = source;
    if (!source)
        return;
    connect(source, &platform::SessionSource::listed, this, &CUsersView::OnSessionsListed);
    connect(source, &platform::SessionSource::actionFinished, this, &CUsersView::OnActionFinished);
}

void CUsersView::InitView() {
    AppState& app = KestrinApp();
    m_list->m_bAllChildColumns = 1;
    m_list->InsertColumns(app.m_settings.userColumns.data(), kFirstUserHeaderString, kColumns);
    m_list->SetFirstColumnFills(true);
    m_list->m_bFillToBottom = 0;
    m_list->SetRowImageList(
        [](int index) {
            IconCache* icons = KestrinApp().m_imlSystem;
            return icons ? icons->Icon(index) : QIcon();
        },
        // A user row stands for a person, not a program.
        QIcon::fromTheme(QStringLiteral("avatar-default-symbolic"),
                         QIcon::fromTheme(QStringLiteral("avatar-default"), app.m_imlDefaultIcon)));
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CUsersView::UpdateControls);
    LayoutChildren();
    EnumerateSessions();
}

void CUsersView::StoreColumnWidths(SettingsRecord& settings) const {
    for (int i = 0; i < kColumns; ++i)
        settings.userColumns[i].width = m_list->KeptWidth(i);
    StoreColumnOrder(settings.userColumns.data(), kColumns, ColumnPositions(*m_list->Header()));
}

void CUsersView::LayoutChildren() {
    // The list area is the client grown by one pixel, less a 50-pixel strip.
    const QRect area = rect().adjusted(-1, -1, 1, 1 - 50);
    m_list->setGeometry(area);
    const int right = area.left() + area.width();
    const int bottom = area.top() + area.height();
    m_btnDisconnect->setGeometry(right - 110, bottom + 13, 90, 24);
}

void CUsersView::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

bool CUsersView::event(QEvent* event) {
    switch (static_cast<int>(event->type())) {
        case UM_TOGGLE_EXPAND:
            OnToggleExpand();
            break;
        case UM_PROCESS_CREATED:
            OnProcessCreated(static_cast<ProcessRecordEvent*>(event)->Record().get());
            break;
        case UM_PROCESS_DELETED:
            OnProcessDeleted(static_cast<ProcessRecordEvent*>(event)->Record().get());
            break;
        default:
            break;
    }
    return CTabView::event(event);
}

int CUsersView::FindSessionRow(const std::string& sessionId) const {
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (data && data->state != RS_CHILD && UserRow(data)->session.id == sessionId)
            return row;
    }
    return -1;
}

void CUsersView::OnProcessCreated(ProcessRecord* record) {
    if (!record || record->pid == platform::kIdlePid || record->userName.isEmpty())
        return;
    const std::string user = record->userName.toStdString();
    bool counted = false;
    m_list->SetRedraw(false);
    for (int row = 0; row < m_model->Count(); ++row) {
        RowData* data = m_model->Data(row);
        if (!data || data->state == RS_CHILD || UserRow(data)->session.userName != user)
            continue;
        counted = true;
        // Every open row of the user shows it, right below; the next sort places it.
        if (data->state == RS_EXPANDED)
            AddUserProcessRow(record, row + 1, *UserRow(data));
    }
    if (counted)
        AdjustProcessCount(record->userName, +1);
    m_list->SetRedraw(true);
}

void CUsersView::OnProcessDeleted(const ProcessRecord* record) {
    if (!record)
        return;
    // Every row that shows it goes: a user with two open sessions shows it twice.
    m_list->SetRedraw(false);
    bool listed = false;
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (data && data->state == RS_CHILD && data->record == record) {
            m_model->DeleteRow(row);
            listed = true;
        }
    }
    if (record->pid != platform::kIdlePid && !record->userName.isEmpty()) {
        const std::string user = record->userName.toStdString();
        for (int row = 0; row < m_model->Count(); ++row) {
            const RowData* data = m_model->Data(row);
            if (data && data->state != RS_CHILD && UserRow(data)->session.userName == user) {
                AdjustProcessCount(record->userName, -1);
                break;
            }
        }
    }
    m_list->SetRedraw(true);
    if (listed)
        UpdateControls();
}

void CUsersView::OnRecordRefilled(const std::shared_ptr<ProcessRecord>& record) {
    if (!record || record->pid == platform::kIdlePid)
        return;
    const std::string user = record->userName.toStdString();
    QStringList formerUsers;
    m_list->SetRedraw(false);
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        RowData* data = m_model->Data(row);
        if (!data || data->state != RS_CHILD || data->record != record.get())
            continue;
        const std::string& under = UserRow(data)->session.userName;
        if (under == user) {
            data->iconIndex = record->iconIndex;
            m_model->SetText(row, kColUser,
                             record->description.isEmpty() ? record->name : record->description);
        } else {
            const QString former = QString::fromStdString(under);
            if (!formerUsers.contains(former))
                formerUsers << former;
            m_model->DeleteRow(row);
        }
    }
    // Every open row of its user lists it, whether or not its old user's row was open.
    for (int row = 0; row < m_model->Count(); ++row) {
        RowData* data = m_model->Data(row);
        if (!data || data->state != RS_EXPANDED || UserRow(data)->session.userName != user)
            continue;
        int below = row + 1;
        bool listed = false;
        for (; below < m_model->Count(); ++below) {
            const RowData* child = m_model->Data(below);
            if (!child || child->state != RS_CHILD)
                break;
            listed = listed || child->record == record.get();
        }
        if (!listed)
            AddUserProcessRow(record.get(), row + 1, *UserRow(data));
    }
    m_list->SetRedraw(true);
    // The counts of users off screen follow here; those on screen are summed every tick.
    if (!formerUsers.isEmpty()) {
        for (const QString& former : formerUsers)
            AdjustProcessCount(former, -1);
        AdjustProcessCount(record->userName, +1);
    }
    UpdateControls();
}

void CUsersView::AdjustProcessCount(const QString& userName, int change) {
    const std::string user = userName.toStdString();
    for (int row = 0; row < m_model->Count(); ++row) {
        RowData* data = m_model->Data(row);
        if (!data || data->state == RS_CHILD || UserRow(data)->session.userName != user)
            continue;
        UserRowData& userRow = *UserRow(data);
        userRow.processCount = std::max(0, userRow.processCount + change);
        m_model->SetText(row, kColUser, UserRowName(userName, userRow.processCount));
    }
}

void CUsersView::OnToggleExpand() {
    const int row = m_list->SelectedRow();
    const RowData* data = m_model->Data(row);
    if (!data)
        return;
    if (data->state == RS_COLLAPSED)
        ExpandUser(row);
    else if (data->state == RS_EXPANDED)
        CollapseUser(row);
}

void CUsersView::OnHeaderClick(int column) {
    if (column != m_nSortColumn || m_bSortDescending != 0)
        m_bSortDescending = 0;
    else
        m_bSortDescending = 1;
    m_nSortColumn = column;
    SortRows();
}

void CUsersView::SortRows() {
    const bool descending = m_bSortDescending != 0;
    m_model->Sort([descending](const CoolListModel::Row& a, const CoolListModel::Row& b) {
        return UserRowLess(a, b, descending);
    });
}

}  // namespace kestrin
