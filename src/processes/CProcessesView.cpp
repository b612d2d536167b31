#include "processes/CProcessesView.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <thread>
#include <unordered_map>

#include "platform/NetworkLinks.h"
#include "platform/PackageOwners.h"
#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"
#include "processes/CCoolListCtrl.h"
#include "processes/CCoolheaderCtrl.h"
#include "processes/ProcessCellTexts.h"
#include "processes/ProcessRates.h"
#include "processes/ProcessRowCompare.h"
#include "procinfo/CpuUsage.h"
#include "procinfo/IconCache.h"
#include "procinfo/ProcessRecordEvent.h"
#include "procinfo/ProcessTable.h"
#include "ui/AppState.h"
#include "ui/CVelBtn.h"
#include "ui/DiskTimeCounter.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

constexpr unsigned kFirstHeaderString = 135;
constexpr int kShownWidth = 123;
const QString kIdleCpu = QStringLiteral("0.00%");
const QString kIdleDisk = QStringLiteral("0.00 MB/s");
const QString kIdleNetwork = QStringLiteral("0.00 KB/s");

ColumnSetting* Columns() {
    return KestrinApp().m_settings.processColumns.data();
}

bool Shown(int column) {
    return Columns()[column].visible != 0;
}

}  // namespace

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
    m_list->InsertColumns(app.m_settings.processColumns.data(), kFirstHeaderString,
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

// ---- rows ------------------------------------------------------------------

void CProcessesView::CountRow(std::uint8_t processType, int change) {
    if (processType == PT_APP) {
        m_nAppCount += change;
    } else if (processType == PT_WINDOWS) {
        m_nWindowsCount += change;
    } else {
        m_nBackgroundCount += change;
    }
}

RowData* CProcessesView::AddProcessRow(ProcessRecord* record, int position, bool quick) {
    return AddRow(record, position, quick, true);
}

RowData* CProcessesView::AddRow(ProcessRecord* record, int position, bool quick, bool counted) {
    CoolListModel::Row row = QuickRow(MakePassProcess(*record), kProcessColumns);
    RowData* data = row.data.get();
    if (counted)
        CountRow(record->processType, +1);
    if (!quick) {
        row.cells[kColPublisher] = PublisherOf(m_owners.get(), record->imagePath);
        row.cells[kColCommandLine] = record->commandLine;
        row.cells[kColCpu] = kIdleCpu;
        row.cells[kColMemory] = FormatMemoryKB(record->privateWorkingSetKB);
        row.cells[kColDisk] = kIdleDisk;
        row.cells[kColNetwork] = kIdleNetwork;
    }
    m_model->InsertRow(position, std::move(row));
    return data;
}

void CProcessesView::AddGroupRows() {
    const std::pair<std::uint8_t, int> groups[] = {
        {0, m_nAppCount}, {2, m_nBackgroundCount}, {4, m_nWindowsCount}};
    for (const auto& [group, count] : groups) {
        const int row = m_model->InsertRow(0, GroupHeaderText(group, count));
        auto data = std::make_unique<RowData>();
        data->group = group;
        data->state = RS_GROUP;
        data->iconIndex = -1;
        m_model->SetData(row, std::move(data));
    }
}

void CProcessesView::DeleteGroupRows() {
    for (int row = m_model->Count() - 1; row >= 0; --row) {
        const RowData* data = m_model->Data(row);
        if (!data || !data->record)
            m_list->DeleteRow(row);
    }
}

// Each header keeps its place above its group in the direction about to come.
void CProcessesView::RekeyGroupRows() {
    const std::uint8_t ascendingKeys[] = {2, 4, 6};
    const std::uint8_t descendingKeys[] = {4, 2, 0};
    const std::uint8_t* keys = m_bSortDescending ? descendingKeys : ascendingKeys;
    int next = 0;
    for (int row = 0; row < m_model->Count() && next < 3; ++row) {
        RowData* data = m_model->Data(row);
        if (data && !data->record)
            data->group = keys[next++];
    }
}

int CProcessesView::ExpandRow(int row, bool redraw) {
    RowData* parent = m_model->Data(row);
    if (!parent || !parent->record)
        return 0;
    if (redraw)
        m_list->SetRedraw(false);
    ProcessRecord* record = parent->record;
    const auto windows = RowWindows(m_windowList, record->pid, parent->group);
    int added = 0;
    for (const platform::TopLevelWindow* window : windows) {
        const int position = row + 1 + added;
        RowData* child = AddRow(record, position, false, false);
        const QString title = WindowTitle(*window);
        m_model->SetText(position, kColName, title);
        // Window rows sort with their process, so they carry its texts.
        for (int column : {kColStatus, kColPublisher, kColCommandLine}) {
            m_model->SetText(position, column, m_model->Text(row, column));
        }
        child->windowTitle = title;
        child->hWnd = window->handle;
        child->state = RS_CHILD;
        child->group = parent->group;
        ++added;
    }
    parent->state = RS_EXPANDED;
    parent->childCount = added;
    if (!m_bDeferSort)
        SortRows();
    if (redraw)
        m_list->SetRedraw(true);
    m_list->viewport()->update();
    return added;
}

void CProcessesView::CollapseRow(int row, bool redraw) {
    RowData* parent = m_model->Data(row);
    if (!parent)
        return;
    if (redraw)
        m_list->SetRedraw(false);
    while (row + 1 < m_model->Count()) {
        const RowData* next = m_model->Data(row + 1);
        if (!next || next->state != RS_CHILD)
            break;
        m_model->DeleteRow(row + 1);
    }
    parent->state = RS_COLLAPSED;
    if (redraw)
        m_list->SetRedraw(true);
    m_list->viewport()->update();
}

int CProcessesView::ReclassifyRow(int row, RowData* data) {
    if (!data || !data->record)
        return -1;
    ProcessRecord& record = *data->record;
    const WindowCount windows = CountMainWindows(m_windowList, record.pid);
    const bool app = windows.visible > 0;
    const std::uint8_t group = app ? PT_APP : PT_BACKGROUND;
    const int counted = app ? windows.visible : windows.hidden;
    if (data->group != group) {
        CollapseRow(row, false);
        m_model->SetText(row, kColType, TypeTextAfterMove(group));
        data->group = group;
    }
    if (data->state == RS_EXPANDED && counted != data->childCount) {
        CollapseRow(row, false);
        ExpandRow(row, false);
    }
    data->childCount = counted;
    if (data->group == PT_BACKGROUND && data->childCount == 0) {
        data->state = RS_LEAF;
    } else if (data->state != RS_EXPANDED) {
        data->state = RS_COLLAPSED;
    }
    record.processType = data->group;
    const QString name = DisplayName(record);
    m_model->SetText(
        row, kColName,
        data->childCount > 1 ? QString("%1 (%2)").arg(name).arg(data->childCount) : name);
    return 0;
}

bool CProcessesView::WindowsChanged(const WindowList& windows) {
    QString fingerprint = WindowFingerprint(windows);
    const bool changed = fingerprint != m_strWindowSnapshot;
    m_strWindowSnapshot = std::move(fingerprint);
    return changed;
}

void CProcessesView::SortRows() {
    const int column = m_nSortColumn;
    if (m_bSortDescending) {
        m_model->Sort([column](const CoolListModel::Row& a, const CoolListModel::Row& b) {
            return CompareRows(b, a, column, true) < 0;
        });
    } else {
        m_model->Sort([column](const CoolListModel::Row& a, const CoolListModel::Row& b) {
            return CompareRows(a, b, column, false) < 0;
        });
    }
}

void CProcessesView::OnHeaderClick(int column) {
    if (column < 0 || column >= kProcessColumns)
        return;
    m_list->SetRedraw(false);
    if (column != kColName) {
        DeleteGroupRows();
    } else if (m_nSortColumn != kColName) {
        AddGroupRows();
    } else {
        RekeyGroupRows();
    }
    m_bSortDescending = column == m_nSortColumn && m_bSortDescending == 0 ? 1 : 0;
    m_nSortColumn = column;
    SortRows();
    m_list->SetRedraw(true);
}

// ---- refresh tick ----------------------------------------------------------

void CProcessesView::OnRefresh() {
    if (!IsReady())
        return;
    m_windowList = m_windows.Snapshot();
    const bool changed = WindowsChanged(m_windowList);
    const QRect client = m_list->UpdateVisibleColumns();
    const bool networkShown = Shown(kColNetwork);
    if (networkShown)
        m_network.Collect();
    const std::uint64_t now = platform::MonotonicTime100ns();

    // A tick that keeps the rows repaints only the cells whose texts changed; one that
    // re-classifies redraws the whole list once.
    if (changed)
        m_list->SetRedraw(false);
    // Rows sort once at the end; window rows come and go below their process meanwhile.
    m_bDeferSort = true;
    if (changed) {
        // Re-classification needs every row, and may open or close rows as it goes.
        for (int row = 0; row < m_model->Count(); ++row) {
            const bool onScreen = m_list->RowRect(row).intersects(client);
            RefreshRow(row, onScreen, true, now, networkShown);
        }
    } else {
        // Nothing moves rows here, so the rows on screen are known up front.
        const auto [first, last] = m_list->VisibleRows(client);
        for (int row = first; row < last; ++row)
            RefreshRow(row, true, false, now, networkShown);
    }
    m_bDeferSort = false;
    SortRows();
    WriteTotals();
    if (changed)
        m_list->SetRedraw(true);
    m_list->Header()->viewport()->update();
}

void CProcessesView::RefreshRow(int row, bool onScreen, bool reclassify, std::uint64_t now,
                                bool networkShown) {
    RowData* data = m_model->Data(row);
    if (!data || !data->record)
        return;
    if (data->state == RS_CHILD) {
        if (onScreen && Shown(kColName)) {
            m_model->SetText(row, kColName, WindowTitle(m_windowList, data->hWnd));
        }
        return;
    }
    if (data->group != PT_WINDOWS && reclassify)
        ReclassifyRow(row, data);
    if (onScreen)
        SampleRow(row, *data->record, now, networkShown);
}

void CProcessesView::SampleRow(int row, ProcessRecord& record, std::uint64_t now,
                               bool networkShown) {
    unsigned what = platform::kSampleIo;
    if (Shown(kColCpu))
        what |= platform::kSampleTimes;
    if (Shown(kColMemory) && record.hProcess)
        what |= platform::kSampleMemory;
    const platform::ProcessSample sample = platform::ReadProcessSample(record.pid, what, m_paths);

    if (Shown(kColCpu)) {
        if (sample.times) {
            UpdateCpuUsage(record, now, sample.times->kernel, sample.times->user, m_nProcessors);
        }
        m_model->SetText(row, kColCpu, FormatCpuCell(record.cpuPercent));
    }
    if (Shown(kColMemory) && sample.memory) {
        const double before = record.workingSet;
        const platform::ProcessMemory& memory = *sample.memory;
        record.workingSet = static_cast<double>(memory.workingSet);
        record.peakWorkingSet = static_cast<double>(memory.peakWorkingSet);
        record.pageFaults = static_cast<double>(memory.pageFaults);
        record.commitSize = static_cast<double>(memory.privateUsage);
        record.nonPagedPool = static_cast<double>(memory.nonPagedPool);
        if (record.workingSet != before) {
            const auto priv = platform::ReadProcessSample(
                record.pid, platform::kSamplePrivateWorkingSet, m_paths);
            if (priv.privateWorkingSetBytes) {
                record.privateWorkingSetKB =
                    static_cast<double>(*priv.privateWorkingSetBytes >> 10);
            }
            m_model->SetText(row, kColMemory, FormatMemoryMB(record.privateWorkingSetKB));
        }
    }
    UpdateDiskRate(record, now, sample.storageBytes);
    if (Shown(kColDisk))
        m_model->SetText(row, kColDisk, FormatDiskRate(record.diskRate));
    if (networkShown) {
        UpdateNetworkRate(record, now, m_network.Bytes(record.pid));
        m_model->SetText(row, kColNetwork, FormatNetworkRate(record.networkRate));
    }
}

void CProcessesView::WriteTotals() {
    AppState& app = KestrinApp();
    ColumnSetting* columns = Columns();
    if (Shown(kColCpu)) {
        WriteTotal(columns[kColCpu], FormatPercentTotal(app.m_sysInfo.m_dCpuPercent));
    }
    if (Shown(kColMemory)) {
        WriteTotal(columns[kColMemory], FormatPercentTotal(app.m_sysInfo.m_dMemoryPercent));
    }
    if (Shown(kColDisk)) {
        double busy = 0.0;
        if (m_pDiskCounter && m_pDiskCounter->status == 0 && m_pDiskCounter->counter) {
            m_pDiskCounter->counter->Collect();
            busy = m_pDiskCounter->counter->Value();
        }
        WriteTotal(columns[kColDisk], FormatRoundedTotal(busy));
    }
    if (Shown(kColNetwork)) {
        const double share = m_networkTotal.Update(platform::ReadEthernetTraffic(m_paths),
                                                   platform::MonotonicTime100ns());
        WriteTotal(columns[kColNetwork], FormatRoundedTotal(share));
    }
}

// ---- messages --------------------------------------------------------------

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
    m_list->SetRedraw(true);
}

void CProcessesView::OnProcessCreated(ProcessRecord* record) {
    // Before the first list is in, the rebuild picks the process up from the table.
    if (!record || !IsReady() || record->pid == platform::kIdlePid)
        return;
    m_list->SetRedraw(false);
    AddProcessRow(record, 0, false);
    SortRows();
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

// ---- menus -----------------------------------------------------------------

void CProcessesView::ShowRowMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kContextMenuId);
    if (kProcessesListPopup >= menu.items.size())
        return;
    QMenu* popup = BuildPopupMenu(menu.items[kProcessesListPopup], this);
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CProcessesView::ShowHeaderMenu(const QPoint& globalPos) {
    const MenuResourceItem& menu = MenuResource(kHeaderMenuId);
    if (kProcessesHeaderPopup >= menu.items.size())
        return;
    QMenu* popup = BuildPopupMenu(menu.items[kProcessesHeaderPopup], this);
    const QList<QAction*> actions = popup->actions();
    if (actions.size() > 3 && actions.first()->data().toUInt() == cmd::kProcessColumnFirst) {
        for (unsigned id = cmd::kProcessColumnFirst; id <= cmd::kProcessColumnLast; ++id) {
            if (QAction* item = FindMenuAction(popup, id)) {
                item->setCheckable(true);
                item->setChecked(Columns()[id - cmd::kProcessColumnFirst + 1].width != 0);
            }
        }
    }
    if (QAction* chosen = popup->exec(globalPos))
        OnCommand(chosen->data().toUInt());
    popup->deleteLater();
}

void CProcessesView::OnCommand(unsigned id) {
    if (id >= cmd::kProcessColumnFirst && id <= cmd::kProcessColumnLast) {
        ToggleColumn(static_cast<int>(id - cmd::kProcessColumnFirst) + 1);
    }
    // The row menu's commands are offered without behaviour.
}

void CProcessesView::ToggleColumn(int column) {
    ColumnSetting& setting = Columns()[column];
    QHeaderView* header = m_list->Header();
    m_list->SetRedraw(false);
    if (setting.width != 0) {
        setting.width = 0;
        setting.visible = 0;
        m_list->PlaceColumn(column, 0, 0);
    } else {
        setting.width = kShownWidth;
        setting.visible = 1;
        // Right after Name, counted once this column has left its old place.
        const int name = header->visualIndex(kColName);
        const int from = header->visualIndex(column);
        m_list->PlaceColumn(column, kShownWidth, from < name ? name : name + 1);
    }
    m_list->UpdateVisibleColumns();
    m_list->SetRedraw(true);
}

// ---- worker passes ---------------------------------------------------------

void CProcessesView::RequestRebuild() {
    m_bRebuildWanted = true;
    StartNextPass();
}

void CProcessesView::RequestRefresh() {
    m_bRefreshWanted = true;
    StartNextPass();
}

// One pass at a time: a rebuild first, then a full refresh.
void CProcessesView::StartNextPass() {
    if (m_bPassRunning || !m_pTable)
        return;
    if (m_bRebuildWanted) {
        m_bRebuildWanted = false;
        StartRebuild();
    } else if (m_bRefreshWanted && IsReady()) {
        m_bRefreshWanted = false;
        StartRefresh();
    }
}

void CProcessesView::StartRebuild() {
    const ProcessTable& table = *m_pTable;
    std::vector<PassProcess> processes;
    processes.reserve(table.Count());
    for (int row = 0; row < table.Count(); ++row) {
        const ProcessRecord& record = *table.Record(row);
        if (record.pid != platform::kIdlePid)
            processes.push_back(MakePassProcess(record));
    }
    m_bPassRunning = true;
    m_pass.Start([this, processes = std::move(processes)](const std::atomic<bool>& stop) mutable {
        auto rows = BuildQuickRows(std::move(processes), kProcessColumns, stop);
        if (stop.load())
            return;
        QMetaObject::invokeMethod(
            this, [this, rows = std::move(rows)]() mutable { OnRebuilt(std::move(rows)); },
            Qt::QueuedConnection);
    });
}

void CProcessesView::OnRebuilt(std::vector<CoolListModel::Row> rows) {
    m_bPassRunning = false;
    // The table may have changed while the rows were built: keep the rows of the
    // records it still holds and build the missing ones now.
    const ProcessTable& table = *m_pTable;
    std::unordered_map<const ProcessRecord*, std::uint64_t> current;
    for (int row = 0; row < table.Count(); ++row) {
        const ProcessRecord* record = table.Record(row);
        if (record->pid != platform::kIdlePid)
            current.emplace(record, record->serial);
    }
    std::vector<CoolListModel::Row> kept;
    kept.reserve(current.size() + 3);
    for (CoolListModel::Row& row : rows) {
        const auto found = current.find(row.data->record);
        if (found == current.end() || found->second != row.data->record->serial)
            continue;
        current.erase(found);
        kept.push_back(std::move(row));
    }
    for (int row = 0; row < table.Count(); ++row) {
        const ProcessRecord* record = table.Record(row);
        if (current.contains(record))
            kept.push_back(QuickRow(MakePassProcess(*record), kProcessColumns));
    }
    m_nAppCount = m_nBackgroundCount = m_nWindowsCount = 0;
    for (const CoolListModel::Row& row : kept)
        CountRow(row.data->group, +1);

    m_list->SetRedraw(false);
    m_model->ReplaceRows(std::move(kept));
    AddGroupRows();
    m_nSortColumn = kColName;
    m_bSortDescending = 0;
    SortRows();
    m_list->SetRedraw(true);
    m_bReady.store(1, std::memory_order_release);
    m_bRefreshWanted = true;
    StartNextPass();
}

void CProcessesView::StartRefresh() {
    std::vector<PassProcess> processes;
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (data && data->record && data->state != RS_CHILD) {
            processes.push_back(MakePassProcess(*data->record));
        }
    }
    m_bPassRunning = true;
    m_pass.Start([this, processes = std::move(processes), owners = m_owners,
                  paths = m_paths](const std::atomic<bool>& stop) mutable {
        // The package index is read once, by the first pass that needs it.
        if (!owners)
            owners = std::make_shared<const platform::PackageOwners>(paths);
        auto results = ReadSlowAttributes(processes, owners.get(), paths, stop);
        if (stop.load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, results = std::move(results), owners = std::move(owners)]() mutable {
                OnRefreshed(std::move(results), std::move(owners));
            },
            Qt::QueuedConnection);
    });
}

void CProcessesView::OnRefreshed(std::vector<RefreshedProcess> results,
                                 std::shared_ptr<const platform::PackageOwners> owners) {
    m_bPassRunning = false;
    m_owners = std::move(owners);
    std::unordered_map<const ProcessRecord*, const RefreshedProcess*> byRecord;
    for (const RefreshedProcess& result : results)
        byRecord.emplace(result.record, &result);

    m_list->SetRedraw(false);
    for (int row = 0; row < m_model->Count(); ++row) {
        const RowData* data = m_model->Data(row);
        if (!data || !data->record)
            continue;
        const auto found = byRecord.find(data->record);
        // A record that went meanwhile may have been followed by another at its address.
        if (found == byRecord.end() || found->second->serial != data->record->serial)
            continue;
        const RefreshedProcess& result = *found->second;
        ProcessRecord& record = *data->record;
        if (data->state != RS_CHILD)
            m_model->SetText(row, kColName, DisplayName(record));
        m_model->SetText(row, kColProcessName, record.name);
        m_model->SetText(row, kColStatus, QString());
        m_model->SetText(row, kColPid, QString::number(record.pid));
        m_model->SetText(row, kColPublisher, result.publisher);
        m_model->SetText(row, kColCommandLine, result.commandLine);
        m_model->SetText(row, kColCpu, kIdleCpu);
        if (result.privateWorkingSetKB)
            record.privateWorkingSetKB = *result.privateWorkingSetKB;
        m_model->SetText(row, kColMemory, FormatMemoryKB(record.privateWorkingSetKB));
        m_model->SetText(row, kColDisk, kIdleDisk);
        m_model->SetText(row, kColNetwork, kIdleNetwork);
    }
    SortRows();
    m_list->SetRedraw(true);
    StartNextPass();
}

}  // namespace kestrin
